#pragma once

// Plug-in programs: the plug-in manager.  At start-up it finds the programs
// on the plug-in path, learns their procedures from "pluginrc" or by asking
// the program ("-query"), and registers them as procedures, file handlers
// and menu entries.  Running a procedure starts its program as a child
// process over two pipes and serves what the program asks for (tiles,
// procedure calls, progress, temporary procedures) in a nested main loop
// until it returns.
//
// Everything a plug-in sends is checked before it is used; a plug-in that
// breaks the protocol, dies or hangs is closed and reaped, and whoever
// waited for it gets an execution error.  The editor goes on.

#include "procedures/procedural_db.h"
#include "procedures/proto.h"

#include <gtk/gtk.h>

#include <sys/types.h>

#include <ctime>

struct Progress;
struct PlugInWait;

// One procedure a plug-in provides; also the record of a load or save
// handler.  Owned by the plug-in manager.
struct PlugInProcDef
{
  char *prog;                // program path; "none" for temporary procedures
  char *menu_path;           // or none
  char *accelerator;         // or none
  char *extensions;          // file-handler texts as the plug-in gave them, or none
  char *prefixes;
  char *magics;
  char *image_types;         // or none
  int image_types_val;       // mask: RGB 1, GRAY 2, INDEXED 4, RGBA 8, GRAYA 16, INDEXEDA 32
  ProcRecord db_info;        // registered in the procedure database; owns its texts and rows
  GSList *extensions_list;   // the three texts split at blanks, tabs and commas
  GSList *prefixes_list;
  GSList *magics_list;
  time_t mtime;              // modification time of the program (or install time)
};

// One plug-in program, during start-up only.
struct PlugInDef
{
  char *prog;                // full path
  GSList *proc_defs;         // PlugInProcDef
  time_t mtime;
  gboolean query;            // must be asked for its procedures
};

inline constexpr int PLUG_IN_WRITE_BUFFER_SIZE = 512;
// What one read from a plug-in may take ahead of what is asked for.
inline constexpr int PLUG_IN_READ_BUFFER_SIZE = 65536;

// One running (or queried) plug-in program.
struct PlugIn
{
  guint open : 1;            // the process runs and its channels are open
  guint query : 1;           // started with "-query"
  guint synchronous : 1;     // messages are read by the caller, not by an input watch
  guint recurse : 1;         // a nested main loop waits for it
  guint busy : 1;            // one of its temporary procedures is running
  guint destroy_pending : 1; // destroyed once the last frame holding it lets go
  guint killing : 1;         // being killed: writes do not wait
  pid_t pid;                 // 0 when none
  char *args[7];             // argument vector, NULL-terminated
  GIOChannel *my_read, *my_write;
  GIOChannel *his_read, *his_write;
  guint input_id;            // input watch on my_read, 0 when none
  char write_buffer[PLUG_IN_WRITE_BUFFER_SIZE];
  int write_buffer_index;
  GSList *temp_proc_defs;    // PlugInProcDef it installed
  Progress *progress;
  PlugInDef *plug_in_def;    // the program being queried
  GSList *waits;             // PlugInWait, innermost first
  int holds;                 // frames that have it current (push without pop)
  gint64 deadline;           // monotonic milliseconds a query must end by, 0 for none
  // Bytes read from my_read ahead of the messages read so far:
  // read_buffer[read_start .. read_end), allocated on first use.
  guint8 *read_buffer;
  int read_start, read_end;
  gboolean answer_due;       // sent something since the last read: its answer is awaited
  int answers_at_once;       // answers lately there as soon as it was written to, less those not
};

// Bounds of the waits for a plug-in, in milliseconds.  A query, or an
// extension's acknowledgement, that takes longer ends the plug-in; so does
// a message that stalls halfway, or a plug-in that does not read what it is
// sent.  A plug-in that does not exit this long after its return or a
// quit message is killed.
extern int plug_in_query_timeout;
extern int plug_in_stall_timeout;
extern int plug_in_exit_timeout;

// How many runs that wait for a plug-in may be under way at once, one
// inside the other: a plug-in that runs a plug-in procedure (its own, say)
// while the editor waits for it nests one more.  A run beyond this fails
// with an execution error instead of starting another process.
inline constexpr int PLUG_IN_MAX_NESTING = 16;

// Program-wide state.
extern GSList *plug_in_def_list;         // PlugInDef of this start-up, in scan order
extern GSList *plug_in_proc_def_list;    // every PlugInProcDef, in menu-path order
extern GSList *rc_menu_entry_list;       // PlugInProcDef of "plug-in" statements
extern gboolean pluginrc_dirty;          // "pluginrc" must be rewritten
extern GSList *running_plug_ins;         // PlugIn with an input watch
extern PlugIn *active_plug_in;           // the plug-in the wire talks to, or none
extern ProcRecord *repeat_plug_in_proc;  // last procedure run from its menu entry

// Start-up and exit.

// Learns and registers every plug-in procedure (see the top of this file),
// then starts the extensions that take no arguments.
void plug_in_init ();
// Destroys every open plug-in (at exit); none is left running.
void plug_in_kill ();
// Forgets every plug-in procedure: database records, menu items and
// definitions, and the menu entries of "plug-in" statements (tests and
// tools; the editor keeps them for the process).  Definitions the editor
// added itself stay its own.
void plug_in_proc_defs_free ();

// The scanner loader of the plug-in path.
void plug_in_init_file (const char *filename);
// Runs the program with "-query" and records what it installs in def.
void plug_in_query (const char *filename, PlugInDef *def);
// A program's record read from "pluginrc": kept when the program was
// scanned at the same path and time, dropped otherwise.  Takes def over.
void plug_in_def_add (PlugInDef *def);
// A menu entry from a "plug-in" statement; takes the three strings over.
void plug_in_add_rc_proc_def (char *name, char *menu_path, char *accelerator);
// Forgets the menu entries of "plug-in" statements not yet applied.
void plug_in_rc_proc_defs_free ();
// Writes the plug-in records of this start-up to filename (the old file
// survives when writing fails).  TRUE when written.
gboolean plug_in_write_rc (const char *filename);
// Writes a text between double quotes, escaped for the resource-file
// tokenizer; none and "" as "".  A text longer than the tokenizer reads
// back is cut to fit.
void plug_in_write_rc_string (GString *out, const char *text);

// Inserts a definition into plug_in_proc_def_list in menu-path order.  A definition of
// the same name is replaced (its menu path and accelerator are kept) and
// handed to superseded, when given, before it is destroyed.
void plug_in_proc_def_insert (PlugInProcDef *proc_def, void (*superseded) (PlugInProcDef *));
void plug_in_proc_def_remove_duplicate (PlugInProcDef *proc_def);
// Registers the procedures and the file handlers.
void plug_in_add_to_db ();
// Sets the file-handler texts of the definition of that name (during a
// query, the queried program's first) and answers it, or none.
PlugInProcDef *plug_in_file_handler (const char *name, const char *extensions,
                                     const char *prefixes, const char *magics);
// The words of the text split at blanks, tabs and commas, as new strings.
GSList *plug_in_extensions_parse (const char *extensions);
// Adds a definition made by the editor itself (the native file's handlers).
void plug_in_add_internal (PlugInProcDef *proc_def);
// The image-types text and menu path of the definition of that name, or none.
const char *plug_in_proc_image_types (const char *name);
const char *plug_in_proc_menu_path (const char *name);
// The image-type mask of a text: bits OR-ed; none gives 7.
int plug_in_image_types_parse (const char *image_types);

// Processes.

// A plug-in record for the program (a relative name is looked up on the
// plug-in path), or none with a message.
PlugIn *plug_in_new (const char *name);
// Closes the plug-in (killing it) and frees the record once no frame holds
// it any more.
void plug_in_destroy (PlugIn *plug_in);
// Starts the program over two pipes.  TRUE when the child runs.  A
// program that is not guarded (plug_in_program_guarded) is not started.
gboolean plug_in_open (PlugIn *plug_in);
// Whether the program may be run: neither it nor the folder that holds it
// may be written by the group or others, who could otherwise put code of
// their own in its place.  FALSE with a message naming it otherwise.
gboolean plug_in_program_guarded (const char *filename);
// Ends the conversation: with kill_it the plug-in is asked to quit and
// killed at once; without, it is given plug_in_exit_timeout to exit.  The
// child is reaped, its temporary procedures retired and every wait for it
// ended.
void plug_in_close (PlugIn *plug_in, gboolean kill_it);
// Adds a function that plug_in_close calls once a plug-in's temporary
// procedures are gone: the selection dialogs close the popups whose
// callback procedure went with them.  A function is added once however
// often it is given.
void plug_in_add_close_notify (void (*notify) ());

// Runs the procedure's plug-in with argc cells.  Synchronous: waits in a
// nested main loop for the plug-in's return and answers its values
// (num_values + 1 cells; an execution error when it fails).  Otherwise the
// plug-in runs on its own and none is answered.  destroy_values: the
// values are freed and none answered.  vdisplay_ID: the display the run
// belongs to, -1 for none.  A run that would wait deeper than
// PLUG_IN_MAX_NESTING is refused with a message.
Argument *plug_in_run (ProcRecord *proc_rec, Argument *args, gint argc,
                       gboolean synchronous, gboolean destroy_values, gint vdisplay_ID);

// The input-watch callback of an open plug-in.
gboolean plug_in_recv_message (GIOChannel *channel, GIOCondition cond, gpointer data);
// Dispatches one message of the current plug-in.
void plug_in_handle_message (WireMessage *msg);

// The current plug-in stack: every push is matched by a pop.
void plug_in_push (PlugIn *plug_in);
void plug_in_pop ();

// The wire layer's reader, writer and flusher while a plug-in is current:
// reads wait at most plug_in_stall_timeout; writes go through the plug-in's
// 512-byte buffer.
gboolean plug_in_read (GIOChannel *channel, guint8 *buf, gulong count);
gboolean plug_in_write (GIOChannel *channel, const guint8 *buf, gulong count);
gboolean plug_in_flush (GIOChannel *channel);

// The windows the plug-ins reach stand above them; the application fills
// these in at start-up.

// What the plug-ins ask of the menus: the items of their procedures come
// and go with them and follow the active image's type.  Unset, there are
// no menus to change.
struct PlugInMenuHooks
{
  // An item at the path (its first part names the menu), running callback
  // with data; the texts are copied.
  void (*add_item) (const char *path, const char *accelerator,
                    void (*callback) (GtkWidget *widget, gpointer data), gpointer data);
  void (*delete_item) (const char *path);
  void (*set_sensitive) (const char *path, gboolean sensitive);
  // The same for a path inside the named menu (such as "<Image>").
  void (*set_sensitive_in_menu) (const char *menu_name, const char *path, gboolean sensitive);
};
extern PlugInMenuHooks plug_in_menu_hooks;

// Runs when the user cancels a plug-in's progress report.
using PlugInProgressCancel = void (*) (GtkWidget *widget, gpointer data);

// What a plug-in's run asks of the image windows: the display that has the
// user's attention, and a progress report while the plug-in gives one.
// Unset, there is no display and no report.
struct PlugInDisplayHooks
{
  // The IDs of the active display, of its image and of that image's active
  // drawable; FALSE, with nothing stored, when there is none.
  gboolean (*active_ids) (gint *display_ID, gint *image_ID, gint *drawable_ID);
  // A report on the status area of the display of that ID, else in a
  // dialog of its own (a display ID of 0 or less names none).
  Progress *(*progress_start) (gint display_ID, const char *message,
                               PlugInProgressCancel cancel, gpointer cancel_data);
  // A new message, the bar back to 0, the cancel callback replaced.
  Progress *(*progress_restart) (Progress *progress, const char *message,
                                 PlugInProgressCancel cancel, gpointer cancel_data);
  // A fraction outside 0..1 is ignored.
  void (*progress_update) (Progress *progress, float fraction);
  // Removes the report and frees the record.
  void (*progress_end) (Progress *progress);
};
extern PlugInDisplayHooks plug_in_display_hooks;

// Progress of the current plug-in's run (the procedures that report
// progress call these).
void plug_in_progress_init (PlugIn *plug_in, const char *message, gint gdisp_ID);
void plug_in_progress_update (PlugIn *plug_in, gdouble percentage);

// Temporary procedures, menus and argument conversion.

void plug_in_handle_proc_install (ProtoProcInstall *proc_install);
void plug_in_handle_proc_uninstall (ProtoProcUninstall *proc_uninstall);
// Retires a temporary procedure: menu entry, database record and list
// entry go; the definition's contents are freed, the record itself stays.
void plug_in_proc_def_remove (PlugInProcDef *proc_def);
// Frees what the definition owns and, unless data_only, the definition.
void plug_in_proc_def_destroy (PlugInProcDef *proc_def, gboolean data_only);
// Runs a temporary procedure on its plug-in.
Argument *plug_in_temp_run (ProcRecord *proc_rec, Argument *args, gint argc);

// Converters between wire parameters and argument cells; count 0 gives
// none.  Without full_copy, strings and arrays are shared with the source;
// colours and parasites are always copies.
Argument *plug_in_params_to_args (ProtoParam *params, gint nparams, gboolean full_copy);
ProtoParam *plug_in_args_to_params (Argument *args, gint nargs, gboolean full_copy);
// Free the array; with full_destroy also what the elements own.  Colour and
// parasite cells are always freed.
void plug_in_params_destroy (ProtoParam *params, gint nparams, gboolean full_destroy);
void plug_in_args_destroy (Argument *args, gint nargs, gboolean full_destroy);

// Menu entries of every plug-in procedure with a menu path.
void plug_in_make_menu ();
// The menu callback; data is the procedure's record.
void plug_in_callback (GtkWidget *widget, gpointer data);
// "Re-show last" (with_interface) and "Repeat last".
void plug_in_repeat (gboolean with_interface);
// Sensitivity of the entries that list image types, for the active image's
// type (-1 for no image).
void plug_in_set_menu_sensitivity (gint type);

// Value handlers of the resource files.

// (plug-in-def "program" mtime (proc-def ...) ...), one program's record in
// "pluginrc".  A record that does not parse is reported as "error parsing
// pluginrc" and ends the file.
int parse_plug_in_def (void *val1p, void *val2p);
// (plug-in "procedure" ["menu path" ["accelerator"]]): a menu entry for a
// plug-in procedure.
int parse_plug_in (void *val1p, void *val2p);
