// The session records and the "sessionrc" file.

#include "config/session.h"

#include "config/rc_file_writer.h"
#include "config/settings.h"
#include "config/startup.h"
#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "platform/intl.h"

#include <cstring>
#include <vector>

namespace {

// Keeps the geometry of the editor's windows in fixed records and carries it from one run to the
// next through a list of the records to save. Loading parses "sessionrc" and lists what it finds,
// windows then update their records and join the list, and writing goes through that list alone. A
// record that was read must therefore stay listed, or the next rewrite would drop it. The list is
// allocated once and never deleted, so it remains usable during static destruction.
std::vector<SessionRecord *> &save_list ()
{
  static auto *list = new std::vector<SessionRecord *>;
  return *list;
}

void list_record (SessionRecord *record)
{
  save_list ().push_back (record);
}

// Compares addresses, not names, which is enough because each window has one fixed record.
bool is_listed (const SessionRecord *record)
{
  for (const SessionRecord *listed : save_list ())
    if (listed == record)
      return true;
  return false;
}

// A sub-statement's two numbers.
bool two_ints (int *a, int *b)
{
  if (peek_next_token () != TOKEN_NUMBER)
    return false;
  consume_token ();
  *a = token_int;
  if (peek_next_token () != TOKEN_NUMBER)
    return false;
  consume_token ();
  *b = token_int;
  return true;
}

} // namespace

// The windows are the application's: it fills in the open callbacks at
// start-up.
SessionRecord toolbox_session_info = { "toolbox", nullptr, 0, 0, 0, 0, FALSE };
SessionRecord lc_dialog_session_info = { "lc-dialog", nullptr, 0, 400, 0, 0, FALSE };
SessionRecord info_dialog_session_info = { "info-dialog", nullptr, 165, 0, 0, 0, FALSE };
SessionRecord tool_options_session_info = { "tool-options", nullptr, 0, 345, 0, 0, FALSE };
SessionRecord palette_session_info = { "palette", nullptr, 140, 180, 0, 0, FALSE };
SessionRecord brush_select_session_info = { "brush-select", nullptr, 150, 180, 0, 0, FALSE };
SessionRecord pattern_select_session_info = { "pattern-select", nullptr, 160, 180, 0, 0, FALSE };
// This name has 15 characters, so with its NUL it exactly fills name[16]; a longer one would not
// compile.
SessionRecord gradient_editor_session_info = { "gradient-editor", nullptr, 170, 180, 0, 0, FALSE };
SessionRecord device_status_session_info = { "device-status", nullptr, 0, 600, 0, 0, FALSE };
// The only record with a built-in size, so session_place_window can apply 250 by 300 before any
// size has been saved.
SessionRecord error_console_session_info = { "error-console", nullptr, 400, 0, 250, 300, FALSE };

// parse_session_info looks names up here, so a record left out would have its statement skipped.
// Fewer entries than N_SESSION_RECORDS would leave null pointers, which that lookup dereferences.
SessionRecord *const session_records[N_SESSION_RECORDS] = {
  &toolbox_session_info, &lc_dialog_session_info, &info_dialog_session_info,
  &tool_options_session_info, &palette_session_info, &brush_select_session_info,
  &pattern_select_session_info, &gradient_editor_session_info,
  &device_status_session_info, &error_console_session_info,
};

int session_save_list_length ()
{
  return int (save_list ().size ());
}

SessionRecord *session_save_list_nth (int index)
{
  // The negative test comes before the cast, which would turn -1 into a huge index.
  if (index < 0 || size_t (index) >= save_list ().size ())
    return nullptr;
  return save_list ()[size_t (index)];
}

void session_clear_save_list ()
{
  save_list ().clear ();
}

void session_record_window (GtkWidget *window, SessionRecord *record)
{
  if (!save_session_info || !record || !window)
    return;
  GdkWindow *gdk_window = gtk_widget_get_window (window);
  if (!gtk_widget_get_realized (window) || !gdk_window)
    return;

  gdk_window_get_root_origin (gdk_window, &record->x, &record->y);
  gdk_drawable_get_size (GDK_DRAWABLE (gdk_window), &record->width, &record->height);
  // Before closing, the mark is left alone, so a window closed earlier in the run does not count
  // as open at exit.
  if (session_closing)
    record->open_on_exit = gtk_widget_get_visible (window);
  if (!is_listed (record))
    list_record (record);
}

void session_place_window (GtkWidget *window, SessionRecord *record, gboolean set_size)
{
  if (!window || !record)
    return;
  gtk_widget_set_uposition (window, record->x, record->y);
  // A size of 0 means none recorded, and the window then keeps its own default size.
  if (set_size && record->width > 0 && record->height > 0)
    gtk_window_set_default_size (GTK_WINDOW (window), record->width, record->height);
}

void session_load ()
{
  char *path = vesk_personal_rc_file ("sessionrc");
  app_init_update_status (nullptr, path, -1);
  if (!parse_veskrc_file (path) && save_session_info)
    {
      // This only marks the two dialogs; session_open_saved_dialogs opens them later, if restoring
      // is requested. They must also be listed, because that function walks the save list and not
      // the table.
      lc_dialog_session_info.open_on_exit = TRUE;
      list_record (&lc_dialog_session_info);
      brush_select_session_info.open_on_exit = TRUE;
      list_record (&brush_select_session_info);
    }
  g_free (path);
}

void session_open_saved_dialogs ()
{
  if (restore_session_requested)
    for (SessionRecord *record : std::vector<SessionRecord *> (save_list ()))
      if (record->open_on_exit && record->open_callback)
        record->open_callback ();
  // Marks left from the last run would be written again for windows that are not open when this
  // run ends.
  for (SessionRecord *record : save_list ())
    record->open_on_exit = FALSE;
}

gboolean session_write_file ()
{
  char *path = vesk_personal_rc_file ("sessionrc");
  RcFileWriter writer;
  gboolean opened = rc_file_writer_open (&writer, path);
  // The writer holds its own path, which the commit uses, so this one can go now.
  g_free (path);
  if (!opened)
    return FALSE;

  rc_file_writer_puts (&writer,
    _("# VESK sessionrc\n"
      "# This file takes session-specific info (that is info,\n"
      "# you want to keep between two vesk-sessions). You are\n"
      "# not supposed to edit it manually, but of course you\n"
      "# can do. This file will be entirely rewritten every time\n"
      "# you quit the vesk. If this file isn't found, defaults\n"
      "# are used.\n\n"));

  // Write results are not checked here, because the writer remembers a failure and the commit
  // returns FALSE for it.
  for (const SessionRecord *record : save_list ())
    {
      rc_file_writer_printf (&writer, "(session-info \"%s\"\n", record->name);
      rc_file_writer_printf (&writer, "   (position %d %d)\n", record->x, record->y);
      // No newline yet: the closing parenthesis follows either the size or the open-on-exit line,
      // as in "(size 250 300))".
      rc_file_writer_printf (&writer, "   (size %d %d)", record->width, record->height);
      if (record->open_on_exit)
        rc_file_writer_puts (&writer, "\n   (open-on-exit)");
      rc_file_writer_puts (&writer, ")\n\n");
    }

  // With last_tip at its default of -1 this writes 0.
  rc_file_writer_printf (&writer, "(last-tip-shown %d)\n\n", last_tip + 1);
  return rc_file_writer_commit (&writer);
}

int parse_session_info (void *, void *)
{
  if (peek_next_token () != TOKEN_STRING)
    return PARSE_ERROR;
  consume_token ();

  SessionRecord *record = nullptr;
  for (SessionRecord *candidate : session_records)
    if (!std::strcmp (candidate->name, token_str))
      record = candidate;
  // A window of another version: the records after it still count.
  if (!record)
    return veskrc_skip_statement ();

  // Sub-statements are optional and may come in any order; values not given keep what the record
  // already held.
  while (peek_next_token () == TOKEN_LEFT_PAREN)
    {
      consume_token ();
      if (peek_next_token () != TOKEN_SYMBOL)
        return PARSE_ERROR;
      consume_token ();

      if (!std::strcmp (token_sym, "position"))
        {
          if (!two_ints (&record->x, &record->y))
            return PARSE_ERROR;
        }
      else if (!std::strcmp (token_sym, "size"))
        {
          if (!two_ints (&record->width, &record->height))
            return PARSE_ERROR;
        }
      else if (!std::strcmp (token_sym, "open-on-exit"))
        record->open_on_exit = TRUE;
      else
        return PARSE_ERROR;

      // Closes the sub-statement, as after "(position 400 0"; the check after the loop closes
      // session-info itself.
      if (peek_next_token () != TOKEN_RIGHT_PAREN)
        return PARSE_ERROR;
      consume_token ();
    }

  if (peek_next_token () != TOKEN_RIGHT_PAREN)
    return PARSE_ERROR;
  consume_token ();
  // Listed only once the statement is complete, so one that ends in an error adds nothing to the
  // list. Appending keeps the order of the file for the next rewrite.
  list_record (record);
  return PARSE_OK;
}
