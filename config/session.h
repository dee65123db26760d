#pragma once

// The session file.  Ten of the editor's windows remember their place and
// size between runs, and whether they were open when the editor quit.  Each
// has a fixed record; a window stores its geometry into its record when it
// is closed or the editor exits (session_record_window) and is placed from
// it when it is created (session_place_window).  The records touched are
// written to the personal "sessionrc" at exit, one "session-info" statement
// each, followed by the number of the next tip to show.

#include <gtk/gtk.h>

// Opens the record's window when the last session is restored.
using SessionOpenFunc = void (*) ();

struct SessionRecord
{
  char name[16];
  SessionOpenFunc open_callback;   // filled in by the application; NULL: not
                                   // reopened (the toolbox, the information
                                   // window, or no windows to open)
  int x, y;                        // root origin of the window
  int width, height;               // 0: none recorded
  int open_on_exit;                // the window was shown when the editor quit
};

extern SessionRecord toolbox_session_info;
extern SessionRecord lc_dialog_session_info;
extern SessionRecord info_dialog_session_info;
extern SessionRecord tool_options_session_info;
extern SessionRecord palette_session_info;
extern SessionRecord brush_select_session_info;
extern SessionRecord pattern_select_session_info;
extern SessionRecord gradient_editor_session_info;
extern SessionRecord device_status_session_info;
extern SessionRecord error_console_session_info;

// The ten records in table order.
inline constexpr int N_SESSION_RECORDS = 10;
extern SessionRecord *const session_records[N_SESSION_RECORDS];

// The save list: the records written at exit, in order (a record read twice
// from one file is listed twice).
int session_save_list_length ();
SessionRecord *session_save_list_nth (int index);
// Empties the save list (the preferences' "Clear Saved Window Positions").
void session_clear_save_list ();

// With "save-session-info" on and a realised window: stores the window's
// root origin and size (and, while the editor is closing, whether it is
// shown) and lists the record once.
void session_record_window (GtkWidget *window, SessionRecord *record);
// Moves the window to the record's place; with set_size and a recorded size,
// also makes that its default size.  Nothing when either is missing.
void session_place_window (GtkWidget *window, SessionRecord *record, gboolean set_size);

// Reads the personal "sessionrc".  When that fails and "save-session-info"
// is on, the layers-and-channels and brush dialogs are marked to open, so a
// first start shows them.
void session_load ();
// When restoring is requested, opens the listed windows marked open on exit;
// then clears every mark.
void session_open_saved_dialogs ();
// Writes the personal "sessionrc" through a temporary file renamed over the
// old one; FALSE when it could not be written.
gboolean session_write_file ();

// Handler of (session-info "name" (position X Y) (size W H) (open-on-exit)):
// the record of that name is listed; a name of none of the ten is reported
// and its statement skipped, so the file is read on.
int parse_session_info (void *val1p, void *val2p);
