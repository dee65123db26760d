// The per-user installation: the explanation dialog, the script and its log.

#include "app/user_install.h"

#include "app/app_procs.h"
#include "platform/intl.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "platform/regular_file.h"
#include "widgets/button_row.h"

#include <glib-unix.h>
#include <glib/gstdio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

// Font codes of the installation text.
enum InstallFont
{
  // The codes index install_font_descriptions, and user_install_dialog loops from FONT_BODY to
  // FONT_TITLE, so they must stay consecutive from 0 and in the order of that table.
  FONT_BODY = 0,      // medium upright
  FONT_NAME = 1,      // medium oblique
  FONT_TITLE = 2      // bold, larger
};

// Each string serves as a tag's name in the dialog's text buffer as well as its font, so no two
// may be equal: tag names in a buffer are unique.
static const char *const install_font_descriptions[] = {
  "Helvetica 10",
  "Helvetica Oblique 10",
  "Helvetica Bold 12",
};

// A stretch of the explanation in a single font. Stretches are joined without anything between
// them, so spaces and line breaks have to be part of the texts.
struct InstallText
{
  InstallFont font;
  const char *text;   // untranslated; none stands for the personal directory
};

// Shown from top to bottom by user_install_dialog. The texts are only marked for translation here
// and are looked up when the dialog is filled; the bare line breaks need no translation. A file or
// folder name in the oblique font comes before the indented body text that explains it.
static const InstallText install_text[] = {
  { FONT_TITLE, N_("The VESK - an image editor for X11\n") },
  { FONT_NAME, N_("Copyright (C) the VESK authors\n") },
  { FONT_BODY, "\n" },
  { FONT_BODY, N_("This program is free software; you can redistribute it and/or modify\n"
                  "it under the terms of the GNU General Public License as published by\n"
                  "the Free Software Foundation; either version 2 of the License, or\n"
                  "(at your option) any later version.\n") },
  { FONT_BODY, "\n" },
  { FONT_BODY, N_("This program is distributed in the hope that it will be useful,\n"
                  "but WITHOUT ANY WARRANTY; without even the implied warranty of\n"
                  "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n"
                  "See the GNU General Public License for more details.\n") },
  { FONT_BODY, "\n" },
  { FONT_BODY, N_("You should have received a copy of the GNU General Public License\n"
                  "along with this program; if not, write to the Free Software\n"
                  "Foundation, Inc., 51 Franklin Street, Fifth Floor, Boston, MA 02110-1301, USA.\n") },
  { FONT_BODY, "\n" },
  { FONT_TITLE, N_("Personal VESK Installation\n\n") },
  { FONT_BODY, N_("For a proper VESK installation, a subdirectory called\n") },
  { FONT_NAME, nullptr },
  { FONT_BODY, N_(" needs to be created.  This\n"
                  "subdirectory will contain a number of important files:\n\n") },
  { FONT_NAME, N_("veskrc\n") },
  { FONT_BODY, N_("\t\tThe veskrc is used to store personal preferences\n"
                  "\t\tsuch as default VESK behaviors & plug-in hotkeys.\n"
                  "\t\tPaths to search for brushes, palettes, gradients\n"
                  "\t\tpatterns, plug-ins and modules are also configured here.\n") },
  { FONT_NAME, N_("unitrc\n") },
  { FONT_BODY, N_("\t\tThe unitrc is used to store your user units database.\n"
                  "\t\tYou can define additional units and use them just\n"
                  "\t\tlike you use the built-in units inches, millimeters,\n"
                  "\t\tpoints and picas. This file is overwritten each time\n"
                  "\t\tyou quit the VESK.\n") },
  { FONT_NAME, N_("pluginrc\n") },
  { FONT_BODY, N_("\t\tPlug-ins and extensions are external programs run by\n"
                  "\t\tthe VESK which provide additional functionality.\n"
                  "\t\tThese programs are searched for at run-time and\n"
                  "\t\tinformation about their functionality and mod-times\n"
                  "\t\tis cached in this file.  This file is intended to\n"
                  "\t\tbe VESK-readable only, and should not be edited.\n") },
  { FONT_NAME, N_("brushes\n") },
  { FONT_BODY, N_("\t\tThis is a subdirectory which can be used to store\n"
                  "\t\tuser defined brushes.  The default veskrc file\n"
                  "\t\tchecks this subdirectory in addition to the system-\n"
                  "\t\twide vesk brushes installation when searching for\n"
                  "\t\tbrushes.\n") },
  { FONT_NAME, N_("gradients\n") },
  { FONT_BODY, N_("\t\tThis is a subdirectory which can be used to store\n"
                  "\t\tuser defined gradients.  The default veskrc file\n"
                  "\t\tchecks this subdirectory in addition to the system-\n"
                  "\t\twide vesk gradients installation when searching for\n"
                  "\t\tgradients.\n") },
  { FONT_NAME, N_("drafton\n") },
  { FONT_BODY, N_("\t\tThis is a subdirectory which can be used to store\n"
                  "\t\tuser defined figures to be used by the drafton plug-in.\n"
                  "\t\tThe default veskrc file checks this subdirectory in\n"
                  "\t\taddition to the systemwide vesk drafton installation\n"
                  "\t\twhen searching for drafton figures.\n") },
  { FONT_NAME, N_("glintors\n") },
  { FONT_BODY, N_("\t\tThis is a subdirectory which can be used to store\n"
                  "\t\tuser defined glintors to be used by the glintor plug-in.\n"
                  "\t\tThe default veskrc file checks this subdirectory in\n"
                  "\t\taddition to the systemwide vesk glintors installation\n"
                  "\t\twhen searching for glintors.\n") },
  { FONT_NAME, N_("spiralwright\n") },
  { FONT_BODY, N_("\t\tThis is a subdirectory which can be used to store\n"
                  "\t\tuser defined fractals to be used by the spiralwright\n"
                  "\t\tplug-in. The default veskrc file checks this subdirectory in\n"
                  "\t\taddition to the systemwide vesk spiralwright installation\n"
                  "\t\twhen searching for fractals.\n") },
  { FONT_NAME, N_("palettes\n") },
  { FONT_BODY, N_("\t\tThis is a subdirectory which can be used to store\n"
                  "\t\tuser defined palettes.  The default veskrc file\n"
                  "\t\tchecks only this subdirectory (not the system-wide\n"
                  "\t\tinstallation) when searching for palettes.  During\n"
                  "\t\tinstallation, the system palettes will be copied\n"
                  "\t\there.  This is done to allow modifications made to\n"
                  "\t\tpalettes during VESK execution to persist across\n"
                  "\t\tsessions.\n") },
  { FONT_NAME, N_("patterns\n") },
  { FONT_BODY, N_("\t\tThis is a subdirectory which can be used to store\n"
                  "\t\tuser defined patterns.  The default veskrc file\n"
                  "\t\tchecks this subdirectory in addition to the system-\n"
                  "\t\twide vesk patterns installation when searching for\n"
                  "\t\tpatterns.\n") },
  { FONT_NAME, N_("plug-ins\n") },
  { FONT_BODY, N_("\t\tThis is a subdirectory which can be used to store\n"
                  "\t\tuser created, temporary, or otherwise non-system-\n"
                  "\t\tsupported plug-ins.  The default veskrc file\n"
                  "\t\tchecks this subdirectory in addition to the system-\n"
                  "\t\twide VESK plug-in directories when searching for\n"
                  "\t\tplug-ins.\n") },
  { FONT_NAME, N_("modules\n") },
  { FONT_BODY, N_("\t\tThis subdirectory can be used to store user created,\n"
                  "\t\ttemporary, or otherwise non-system-supported DLL modules.\n"
                  "\t\tThe default veskrc file checks this subdirectory\n"
                  "\t\tin addition to the system-wide VESK module directory\n"
                  "\t\twhen searching for modules to load when initialising.\n") },
  { FONT_NAME, N_("scripts\n") },
  { FONT_BODY, N_("\t\tThis subdirectory is used by the VESK to store \n"
                  "\t\tuser created and installed scripts. The default veskrc\n"
                  "\t\tfile checks this subdirectory in addition to the system\n"
                  "\t\t-wide vesk scripts subdirectory when searching for scripts\n") },
  { FONT_NAME, N_("tmp\n") },
  { FONT_BODY, N_("\t\tThis subdirectory is used by the VESK to temporarily\n"
                  "\t\tstore undo buffers to reduce memory usage.  If VESK is\n"
                  "\t\tunceremoniously killed, files may persist in this directory\n"
                  "\t\tof the form: vesk<#>.<#>.  These files are useless across\n"
                  "\t\tVESK sessions and can be destroyed with impunity.\n") },
};
// Adding or dropping an item stops the build until this count is changed to match.
static_assert (G_N_ELEMENTS (install_text) == 41);

// Lines of the script longer than this reach the log in pieces.
static constexpr size_t LOG_LINE_MAX = 2047;

// One run of the script and its log window.
struct InstallRun
{
  UserInstallContinuation continuation;
  GtkWidget *log;              // none once destroyed
  // Keeps the text alive apart from the log window, so that output arriving after the window is
  // destroyed still has somewhere to go.
  GtkTextBuffer *buffer;       // a reference of our own
  GtkWidget *buttons[2];       // Continue, Quit
  // install_output adds what it reads here and takes whole lines off the front.
  std::string pending;         // output not yet ending in a line break
  // The read end of the script's output pipe, or -1 when none is open.
  int output_fd = -1;
  GPid pid = 0;
  // The end of the output and the exit of the script are reported by separate main loop sources in
  // either order; the run is over when both are set.
  bool output_done = false, child_done = false;
  // Meaningful once child_done is set.
  int wait_status = 0;
};

static gpointer continuation_data (UserInstallContinuation continuation)
{
  // The continuation itself travels as the button's callback data, not a pointer to a record, so
  // there is nothing to free and it stays usable after the dialog or the InstallRun is gone.
  // data_continuation turns it back.
  return reinterpret_cast<gpointer> (continuation);
}

static UserInstallContinuation data_continuation (gpointer data)
{
  return reinterpret_cast<UserInstallContinuation> (data);
}

static gboolean ignore_delete (GtkWidget *, GdkEvent *, gpointer)
{
  // TRUE keeps the window open, so that the user has to choose one of its buttons.
  return TRUE;
}

// A read-only text area beside its vertical scroll bar.
static GtkWidget *text_area_new (int width, int height, GtkWidget **text_view)
{
  GtkWidget *table = gtk_table_new (1, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 2);
  gtk_container_set_border_width (GTK_CONTAINER (table), 2);

  GtkWidget *text = gtk_text_view_new ();
  gtk_text_view_set_editable (GTK_TEXT_VIEW (text), FALSE);
  gtk_text_view_set_cursor_visible (GTK_TEXT_VIEW (text), FALSE);
  // Lines break between words, and inside a word only where it is wider than the area by itself.
  gtk_text_view_set_wrap_mode (GTK_TEXT_VIEW (text), GTK_WRAP_WORD_CHAR);
  gtk_widget_set_size_request (text, width, height);
  gtk_table_attach (GTK_TABLE (table), text, 0, 1, 0, 1,
                    GtkAttachOptions (GTK_EXPAND | GTK_SHRINK | GTK_FILL),
                    GtkAttachOptions (GTK_EXPAND | GTK_SHRINK | GTK_FILL), 0, 0);

  GtkWidget *vscrollbar = gtk_vscrollbar_new (nullptr);
  // The text view and the scroll bar share one adjustment, so moving either moves the other; no
  // horizontal adjustment is given because long lines wrap.
  gtk_widget_set_scroll_adjustments (text, nullptr,
                                     gtk_range_get_adjustment (GTK_RANGE (vscrollbar)));
  gtk_table_attach (GTK_TABLE (table), vscrollbar, 1, 2, 0, 1, GTK_FILL,
                    GtkAttachOptions (GTK_EXPAND | GTK_SHRINK | GTK_FILL), 0, 0);

  *text_view = text;
  // The caller packs the table; the text view handed back through text_view belongs to the table
  // and lives as long as it does.
  return table;
}

// The width at which the text's longest line needs no wrapping (in its body
// font, beside the scrollbar), but no more than most of the screen: the
// area wraps whatever is longer.
static int install_text_width (GtkWidget *text_view, const std::string &text)
{
  PangoLayout *layout = gtk_widget_create_pango_layout (text_view, nullptr);
  PangoFontDescription *font = pango_font_description_from_string (
    install_font_descriptions[FONT_BODY]);
  pango_layout_set_font_description (layout, font);
  pango_font_description_free (font);
  int widest = 0;
  // The test is <= so that an empty text or an empty last line still gets its pass. For "ab\ncd"
  // the passes start at 0 and 3, and then start is 6, past the size of 5.
  for (size_t start = 0; start <= text.size ();)
    {
      size_t end = text.find ('\n', start);
      if (end == std::string::npos)
        end = text.size ();
      int width = 0;
      // The length is passed because the line is not null-terminated inside the whole text.
      pango_layout_set_text (layout, text.data () + start, int (end - start));
      pango_layout_get_pixel_size (layout, &width, nullptr);
      widest = MAX (widest, width);
      start = end + 1;
    }
  g_object_unref (layout);
  GdkScreen *screen = gtk_widget_get_screen (text_view);
  // Eight pixels are added as a margin. With a widest line of 900 on a screen 1024 wide, the
  // result is the smaller of 908 and 768, so 768.
  return MIN (widest + 8, gdk_screen_get_width (screen) * 3 / 4);
}

static GtkWidget *install_window_new (const char *title, const char *wmclass)
{
  // Shared by the explanation dialog and the log; the caller adds the contents and shows the
  // window.
  GtkWidget *dialog = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (dialog), wmclass, "Vesk");
  gtk_window_set_title (GTK_WINDOW (dialog), title);
  gtk_window_set_position (GTK_WINDOW (dialog), GTK_WIN_POS_CENTER);
  g_signal_connect (dialog, "delete_event", G_CALLBACK (ignore_delete), nullptr);
  return dialog;
}

static void log_insert (InstallRun *run, const char *text, const char *tag = "body")
{
  // Text is added at the end, whatever the cursor position. The tag must already exist in the
  // buffer: user_install_run_in makes "heading" and "body" before the first call.
  GtkTextIter end;
  gtk_text_buffer_get_end_iter (run->buffer, &end);
  // Script output may be in any encoding; the log shows UTF-8 only.
  char *valid = g_utf8_make_valid (text, -1);
  gtk_text_buffer_insert_with_tags_by_name (run->buffer, &end, valid, -1, tag, nullptr);
  g_free (valid);
}

static void log_insert_bytes (InstallRun *run, const std::string &bytes)
{
  // log_insert takes a null-terminated string, so a piece is logged up to its first zero byte.
  log_insert (run, std::string (bytes.c_str ()).c_str ());
}

static void install_run_free (InstallRun *run)
{
  // The log may outlive the record. Without this, its destroy handler would later write into freed
  // memory.
  if (run->log)
    g_signal_handlers_disconnect_matched (run->log, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                          nullptr, run);
  // Gives up the record's own reference; a log that is still open keeps the buffer through its
  // text view.
  g_object_unref (run->buffer);
  delete run;
}

// The end of a run: the outcome line, then the buttons.
static void install_finish (InstallRun *run, bool success)
{
  log_insert (run, success ? _("\nInstallation successful!\n")
                           : _("\nInstallation failed.  Contact system administrator.\n"));
  // Both buttons become usable whatever the outcome, so the user can go on after a failed
  // installation too.
  for (GtkWidget *button : run->buttons)
    if (button)
      gtk_widget_set_sensitive (button, TRUE);
}

static void install_check_done (InstallRun *run)
{
  // Called at the end of the output and again at the exit of the script; the first of the two
  // calls returns here. Waiting for both keeps the outcome line below the last of the output.
  if (!run->output_done || !run->child_done)
    return;
  GError *error = nullptr;
  // Success means a normal exit with status 0; another status or a signal fills error with a
  // description, which is logged before the outcome line.
  const bool success = g_spawn_check_wait_status (run->wait_status, &error);
  if (error)
    {
      log_insert (run, error->message);
      log_insert (run, "\n");
      g_error_free (error);
    }
  install_finish (run, success);
  // The log keeps the buttons; the record of the run is no longer needed.
  if (run->log)
    g_object_set_data (G_OBJECT (run->log), "install-run", nullptr);
  else
    install_run_free (run);
}

static gboolean install_output (gint fd, GIOCondition, gpointer data)
{
  InstallRun *run = static_cast<InstallRun *> (data);
  char chunk[4096];
  // Reads once per call, since the source fires again while data remains; that keeps the interface
  // responsive during long output.
  ssize_t n = read (fd, chunk, sizeof chunk);
  // Nothing is wrong in these cases, so the source is kept and the read is tried again at the next
  // event.
  if (n < 0 && (errno == EINTR || errno == EAGAIN))
    return TRUE;
  if (n > 0)
    {
      run->pending.append (chunk, size_t (n));
      // Offset in pending of the first byte not yet logged.
      size_t start = 0;
      for (;;)
        {
          size_t end = run->pending.find ('\n', start);
          if (end == std::string::npos)
            {
              // An unfinished line shorter than the limit waits for more output. A line whose
              // break has already arrived is logged whole, even beyond the limit.
              if (run->pending.size () - start < LOG_LINE_MAX)
                break;
              // Cuts a piece of exactly LOG_LINE_MAX bytes, as end is its last byte. With 5000
              // bytes and no break, two pieces of 2047 are logged and the remaining 906 wait.
              end = start + LOG_LINE_MAX - 1;
            }
          log_insert_bytes (run, run->pending.substr (start, end + 1 - start));
          start = end + 1;
        }
      // Erasing once after the loop keeps the offsets used inside it valid.
      run->pending.erase (0, start);
      return TRUE;
    }

  // The end of the output, or an error reading it.
  if (!run->pending.empty ())
    log_insert_bytes (run, run->pending);
  // A last line without a break has just been logged, as nothing more can complete it.
  run->pending.clear ();
  close (fd);
  run->output_fd = -1;
  run->output_done = true;
  // This may free the record, so run must not be touched afterwards. Returning FALSE then removes
  // the source of the closed descriptor.
  install_check_done (run);
  return FALSE;
}

static void install_child_exited (GPid pid, gint status, gpointer data)
{
  InstallRun *run = static_cast<InstallRun *> (data);
  g_spawn_close_pid (pid);
  // The status is stored before install_check_done reads it. As in install_output, that call may
  // free the record and so comes last.
  run->wait_status = status;
  run->child_done = true;
  install_check_done (run);
}

static void install_log_destroyed (GtkWidget *, gpointer data)
{
  // A null log tells install_check_done that it has to free the record itself, and
  // install_run_free that no handlers are left to disconnect.
  static_cast<InstallRun *> (data)->log = nullptr;
}

// Starts the script; FALSE after writing the reason into the log.
static bool install_start (InstallRun *run, const char *data_dir, const char *personal_dir)
{
  char *script = g_strdup_printf ("%s/user_install.cmd", data_dir);

  struct stat st;
  // g_stat follows symbolic links, so the checks below apply to the file a link leads to.
  if (g_stat (script, &st) != 0)
    {
      log_insert (run, script);
      log_insert (run, _(" does not exist.  Cannot install.\n"));
      g_free (script);
      return false;
    }
  // Only a script that no one but its owner may change is run.
  if (!S_ISREG (st.st_mode) || (st.st_mode & (S_IRUSR | S_IXUSR)) != (S_IRUSR | S_IXUSR)
      || !regular_file_mode_guarded (st.st_mode))
    {
      // Reached for anything but a regular file, for a mode without owner read and execute, and
      // for one that regular_file_mode_guarded turns down. Mode 0644, for example, fails for want
      // of the owner's execute bit.
      log_insert (run, script);
      log_insert (run, _(" has invalid permissions.\nCannot install."));
      g_free (script);
      return false;
    }

  int fds[2];
  GError *error = nullptr;
  // Close-on-exec keeps the two descriptors themselves out of the script; it gets the write end
  // only as its standard output and error.
  if (!g_unix_open_pipe (fds, FD_CLOEXEC, &error))
    {
      log_insert (run, error->message);
      log_insert (run, "\n");
      g_error_free (error);
      g_free (script);
      return false;
    }

  // The script receives the data directory as its first argument and the personal directory as its
  // second.
  const char *argv[] = { script, data_dir, personal_dir, nullptr };
  // Standard output and error share the write end, so the log shows them in the order written. The
  // child watch below needs G_SPAWN_DO_NOT_REAP_CHILD to obtain the exit status, and input from
  // /dev/null gives a script that asks a question an end of file instead of a wait.
  const gboolean started = g_spawn_async_with_pipes_and_fds (
    nullptr, argv, nullptr, GSpawnFlags (G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL),
    nullptr, nullptr, -1, fds[1], fds[1], nullptr, nullptr, 0, &run->pid, nullptr, nullptr,
    nullptr, &error);
  // The parent's copy has to be closed whether or not the start succeeded: while it is open, the
  // reading end sees no end of file and the run would not finish.
  close (fds[1]);
  g_free (script);
  if (!started)
    {
      // No source has taken over the read end yet, so it is closed here.
      close (fds[0]);
      log_insert (run, error->message);
      log_insert (run, "\n");
      g_error_free (error);
      return false;
    }

  run->output_fd = fds[0];
  // G_IO_HUP is watched too, so that the end of the output is noticed when no data comes with it.
  g_unix_fd_add (fds[0], GIOCondition (G_IO_IN | G_IO_HUP | G_IO_ERR), install_output, run);
  // Both callbacks run from the main loop, after this function has returned. A script that has
  // already exited is still reported.
  g_child_watch_add (run->pid, install_child_exited, run);
  return true;
}

void user_install_verify (UserInstallContinuation continuation)
{
  vesk_return_if_fail (continuation != nullptr);

  struct stat st;
  // Anything that exists at the personal directory's path counts as an installation; its contents
  // are not examined.
  if (g_stat (vesk_directory (), &st) == 0)
    {
      continuation ();
      return;
    }
  if (run_without_interface)
    {
      // The translated text is passed as an argument and not as the format, so a percent sign in
      // it does no harm.
      g_print ("%s", _("The VESK is not properly installed for the current user\n"));
      g_print ("%s", _("User installation was skipped because the '--nointerface' flag was encountered\n"));
      g_print ("%s", _("To perform user installation, run the VESK without the '--nointerface' flag\n"));
      // Start-up goes on without the personal directory, since there is nobody to ask.
      continuation ();
      return;
    }
  // Returns with the dialog open; the continuation is called later from a button, or not at all
  // after Quit.
  user_install_dialog (continuation);
}

void user_install_dialog (UserInstallContinuation continuation)
{
  vesk_return_if_fail (continuation != nullptr);

  GtkWidget *dialog = install_window_new (_("VESK Installation"), "vesk_installation");
  ButtonRowItem buttons[] = {
    { N_("Install"), user_install_install_callback, continuation_data (continuation), nullptr },
    { N_("Ignore"), user_install_ignore_callback, continuation_data (continuation), nullptr },
    { N_("Quit"), user_install_quit_callback, continuation_data (continuation), nullptr },
  };
  make_button_row (dialog, buttons, G_N_ELEMENTS (buttons), 0);

  GtkWidget *text = nullptr;
  // Both the requested width and the starting point for the widening computed below.
  constexpr int area_width = 450;
  GtkWidget *table = text_area_new (area_width, 475, &text);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (dialog)->vbox), table, TRUE, TRUE, 0);

  GtkTextBuffer *buffer = gtk_text_view_get_buffer (GTK_TEXT_VIEW (text));
  // Makes the tags that the insertions below refer to by font description.
  for (int font = FONT_BODY; font <= FONT_TITLE; font++)
    gtk_text_buffer_create_tag (buffer, install_font_descriptions[font], "font",
                                install_font_descriptions[font], nullptr);
  GtkTextIter end;
  std::string whole;
  for (const InstallText &item : install_text)
    {
      // The item without text is replaced by the actual personal directory, which is not
      // translated.
      const char *shown = item.text ? _(item.text) : vesk_directory ();
      char *valid = g_utf8_make_valid (shown, -1);
      gtk_text_buffer_get_end_iter (buffer, &end);
      gtk_text_buffer_insert_with_tags_by_name (buffer, &end, valid, -1,
                                                install_font_descriptions[item.font], nullptr);
      // Collects the text exactly as shown, translated and with the directory filled in, because
      // those are the lines to be measured.
      whole += valid;
      g_free (valid);
    }
  // The area is at least as large as asked above; it opens wide enough for
  // the lines as they are broken, where the screen allows.
  gtk_widget_show_all (GTK_DIALOG (dialog)->vbox);
  GtkRequisition asked;
  // Taken after the contents are shown, as hidden widgets add nothing to a size request.
  gtk_widget_size_request (dialog, &asked);
  // If the longest line needs 520 pixels, the function returns 528 on a wide enough screen and
  // wider is 78; a dialog asking for 480 then opens 558 wide. The height of -1 leaves that side
  // alone.
  const int wider = install_text_width (text, whole) - area_width;
  if (wider > 0)
    gtk_window_set_default_size (GTK_WINDOW (dialog), asked.width + wider, -1);
  // Inserting at the end has carried the cursor along; it is put back so that the dialog opens at
  // the top of the text.
  GtkTextIter start;
  gtk_text_buffer_get_start_iter (buffer, &start);
  gtk_text_buffer_place_cursor (buffer, &start);
  gtk_text_view_scroll_to_iter (GTK_TEXT_VIEW (text), &start, 0.0, FALSE, 0.0, 0.0);

  gtk_widget_show_all (dialog);
}

void user_install_run (UserInstallContinuation continuation)
{
  user_install_run_in (vesk_data_directory (), vesk_directory (), continuation);
}

void user_install_run_in (const char *data_dir, const char *personal_dir,
                          UserInstallContinuation continuation)
{
  vesk_return_if_fail (data_dir != nullptr && personal_dir != nullptr);
  vesk_return_if_fail (continuation != nullptr);

  // The parentheses zero the members without initializers, so log, buffer and buttons start out
  // null.
  InstallRun *run = new InstallRun ();
  run->continuation = continuation;
  run->log = install_window_new (_("Installation Log"), "installation_log");
  g_signal_connect (run->log, "destroy", G_CALLBACK (install_log_destroyed), run);
  // The record goes with the log, or with the end of the script if later.
  g_object_set_data_full (G_OBJECT (run->log), "install-run", run, [] (gpointer data) {
    // Runs when the log is destroyed or when install_check_done clears the data. While the script
    // is still running the record has to survive, because both main loop sources point to it;
    // install_check_done frees it later.
    InstallRun *run = static_cast<InstallRun *> (data);
    if (run->output_done && run->child_done)
      install_run_free (run);
  });

  ButtonRowItem buttons[] = {
    { N_("Continue"), user_install_continue_callback, continuation_data (continuation), nullptr },
    { N_("Quit"), user_install_log_quit_callback, continuation_data (continuation), nullptr },
  };
  make_button_row (run->log, buttons, G_N_ELEMENTS (buttons), 0);
  for (int i = 0; i < 2; i++)
    {
      // make_button_row has stored the widgets in the items. They stay insensitive until
      // install_finish, so the user cannot continue or quit halfway through the script.
      run->buttons[i] = buttons[i].widget;
      gtk_widget_set_sensitive (run->buttons[i], FALSE);
    }

  GtkWidget *text = nullptr;
  GtkWidget *table = text_area_new (384, 356, &text);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (run->log)->vbox), table, TRUE, TRUE, 0);
  // An own reference, released in install_run_free.
  run->buffer = GTK_TEXT_BUFFER (g_object_ref (gtk_text_view_get_buffer (GTK_TEXT_VIEW (text))));
  gtk_text_buffer_create_tag (run->buffer, "heading", "font", "Helvetica Bold 12", nullptr);
  gtk_text_buffer_create_tag (run->buffer, "body", "font", "Helvetica 12", nullptr);
  gtk_widget_show_all (run->log);

  log_insert (run, _("User Installation Log\n\n"), "heading");
  if (!install_start (run, data_dir, personal_dir))
    {
      // With no script there will be no callbacks. Setting both flags lets the record be freed
      // when the log is closed, and the log stays open to show the reason.
      run->output_done = run->child_done = true;
      install_finish (run, false);
    }
}

void user_install_install_callback (GtkWidget *widget, gpointer data)
{
  // The explanation goes away before the log opens; data holds the continuation itself and is not
  // affected.
  gtk_widget_destroy (gtk_widget_get_toplevel (widget));
  user_install_run (data_continuation (data));
}

void user_install_ignore_callback (GtkWidget *widget, gpointer data)
{
  gtk_widget_destroy (gtk_widget_get_toplevel (widget));
  // Goes on without creating the personal directory, so user_install_verify will ask again at the
  // next start if it is still absent.
  data_continuation (data) ();
}

void user_install_quit_callback (GtkWidget *widget, gpointer)
{
  gtk_widget_destroy (gtk_widget_get_toplevel (widget));
  std::exit (0);
}

void user_install_continue_callback (GtkWidget *widget, gpointer data)
{
  // After a failed start the record is still attached to the log and is freed along with it here.
  gtk_widget_destroy (gtk_widget_get_toplevel (widget));
  data_continuation (data) ();
}

void user_install_log_quit_callback (GtkWidget *widget, gpointer)
{
  gtk_widget_destroy (gtk_widget_get_toplevel (widget));
  // Ends the program without calling the continuation, leaving whatever the script has installed
  // in place.
  std::exit (0);
}
