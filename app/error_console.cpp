// The error console window.

#include "app/error_console.h"

#include "app/app_procs.h"
#include "config/errors.h"
#include "platform/intl.h"
#include "config/session.h"
#include "widgets/button_row.h"
#include "widgets/dialog_handler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// The console is built once, by the first message, and is null until then. Weak pointers reset
// console and text when their widgets are destroyed, so a null test is enough before using either.
// popup_menu has no such pointer and is only read by the button handler of text.
static GtkWidget *console = nullptr;
static GtkWidget *text = nullptr;
static GtkWidget *popup_menu = nullptr;

static void
error_console_close_callback (GtkWidget *, gpointer)
{
  error_console_close ();
}

static void
error_console_clear_callback (GtkWidget *, gpointer)
{
  error_console_clear ();
}

// Returning TRUE keeps GTK from destroying the window on a window manager close. It is only
// hidden, so the collected messages are still there when it is next shown.
static gboolean
error_console_delete_callback (GtkWidget *, GdkEvent *, gpointer)
{
  error_console_close ();
  return TRUE;
}

static void
write_all_callback (GtkWidget *, gpointer)
{
  error_console_write_dialog (FALSE);
}

static void
write_selection_callback (GtkWidget *, gpointer)
{
  error_console_write_dialog (TRUE);
}

// The text's vertical adjustment, shared with the scroll bar.
static GtkAdjustment *
text_vadjustment ()
{
  return text ? GTK_TEXT_VIEW (text)->vadjustment : nullptr;
}

// Half a page up (-1) or down (1), never past either end.
static void
error_console_scroll (int direction)
{
  GtkAdjustment *vadj = text_vadjustment ();
  if (!vadj)
    return;
  double value = vadj->value + direction * vadj->page_increment / 2;
  // The inner max matters when the text is shorter than a page: upper - page_size then falls below
  // lower, and std::clamp is undefined if its bounds are reversed. With lower 0, upper 1000,
  // page_size 200 and page_increment 180, a step down from 750 asks for 840 and stops at 800.
  value = std::clamp (value, vadj->lower, std::max (vadj->lower, vadj->upper - vadj->page_size));
  gtk_adjustment_set_value (vadj, value);
}

// This toolkit reports the wheel as scroll events, not as buttons 4 and 5.
static gboolean
error_console_scroll_event (GtkWidget *, GdkEventScroll *event, gpointer)
{
  if (event->direction == GDK_SCROLL_UP)
    error_console_scroll (-1);
  else if (event->direction == GDK_SCROLL_DOWN)
    error_console_scroll (1);
  // Sideways scrolling is swallowed too, so the text view's own scroll handling never runs on top
  // of this.
  return TRUE;
}

static void
error_console_create ()
{
  console = gtk_dialog_new ();
  dialog_registry_add (console);
  gtk_window_set_wmclass (GTK_WINDOW (console), "error_console", "Vesk");
  gtk_window_set_title (GTK_WINDOW (console), _("VESK Error console"));
  session_place_window (console, &error_console_session_info, TRUE);
  gtk_widget_set_size_request (console, 250, 300);
  gtk_window_set_policy (GTK_WINDOW (console), TRUE, TRUE, FALSE);
  g_signal_connect (console, "delete_event", G_CALLBACK (error_console_delete_callback),
                    nullptr);
  gtk_container_set_border_width (GTK_CONTAINER (GTK_DIALOG (console)->action_area), 2);
  g_object_add_weak_pointer (G_OBJECT (console), reinterpret_cast<gpointer *> (&console));

  popup_menu = gtk_menu_new ();
  // N_ only marks the labels for translation; the lookup happens through _() when each item is
  // made.
  struct
  {
    const char *label;
    GCallback callback;
  } items[] = {
    { N_("Write all errors to file..."), G_CALLBACK (write_all_callback) },
    { N_("Write selection to file..."), G_CALLBACK (write_selection_callback) },
  };
  for (const auto &item : items)
    {
      GtkWidget *menu_item = gtk_menu_item_new_with_label (_(item.label));
      gtk_menu_shell_append (GTK_MENU_SHELL (popup_menu), menu_item);
      g_signal_connect (menu_item, "activate", item.callback, nullptr);
      gtk_widget_show (menu_item);
    }
  // The menu lives as long as the console.
  gtk_menu_attach_to_widget (GTK_MENU (popup_menu), console, nullptr);

  GtkWidget *table = gtk_table_new (2, 2, FALSE);
  gtk_table_set_row_spacing (GTK_TABLE (table), 0, 2);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 2);
  gtk_container_set_border_width (GTK_CONTAINER (table), 0);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (console)->vbox), table, TRUE, TRUE, 0);

  text = gtk_text_view_new ();
  g_object_add_weak_pointer (G_OBJECT (text), reinterpret_cast<gpointer *> (&text));
  gtk_text_view_set_editable (GTK_TEXT_VIEW (text), FALSE);
  gtk_text_view_set_wrap_mode (GTK_TEXT_VIEW (text), GTK_WRAP_WORD);
  // The text view sits in a plain table, not in a scrolled window, so it has to be given its
  // adjustments by hand. The numbers are only starting values, which the view replaces once it
  // knows its size.
  GtkObject *vadj = gtk_adjustment_new (0, 0, 1, 1, 1, 1);
  GtkObject *hadj = gtk_adjustment_new (0, 0, 1, 1, 1, 1);
  gtk_widget_set_scroll_adjustments (text, GTK_ADJUSTMENT (hadj), GTK_ADJUSTMENT (vadj));
  gtk_table_attach (GTK_TABLE (table), text, 0, 1, 0, 1,
                    GtkAttachOptions (GTK_EXPAND | GTK_SHRINK | GTK_FILL),
                    GtkAttachOptions (GTK_EXPAND | GTK_SHRINK | GTK_FILL), 0, 0);
  gtk_widget_add_events (text, GDK_BUTTON_PRESS_MASK);
  g_signal_connect (text, "button_press_event", G_CALLBACK (error_console_button_press),
                    nullptr);
  g_signal_connect (text, "scroll_event", G_CALLBACK (error_console_scroll_event), nullptr);

  // This must come after the adjustments are set, because the bar takes the view's own vertical
  // one. That sharing keeps the bar, the wheel and the text in step.
  GtkWidget *vscrollbar = gtk_vscrollbar_new (text_vadjustment ());
  gtk_table_attach (GTK_TABLE (table), vscrollbar, 1, 2, 0, 1, GTK_FILL,
                    GtkAttachOptions (GTK_EXPAND | GTK_SHRINK | GTK_FILL), 0, 0);

  ButtonRowItem buttons[] = {
    { N_("Clear"), error_console_clear_callback, nullptr, nullptr },
    { N_("Close"), error_console_close_callback, nullptr, nullptr },
  };
  make_button_row (console, buttons, 2, 0);

  gtk_widget_show_all (console);
}

static void
error_console_file_ok (GtkWidget *, gpointer data)
{
  GtkWidget *filesel = GTK_WIDGET (data);
  const char *filename = gtk_file_selection_get_filename (GTK_FILE_SELECTION (filesel));
  gboolean selection_only =
    GPOINTER_TO_INT (g_object_get_data (G_OBJECT (filesel), "selection_only"));
  // On failure the file dialog stays open, so another name can be tried.
  if (error_console_write_file (filename, selection_only))
    gtk_widget_destroy (filesel);
  else
    {
      // errno is copied first because the translation and message calls below may change it.
      int error = errno;
      g_message (_("Error opening file %s: %s"), filename, g_strerror (error));
    }
}

static void
error_console_file_cancel (GtkWidget *, gpointer data)
{
  gtk_widget_destroy (GTK_WIDGET (data));
}

static gboolean
error_console_file_delete (GtkWidget *widget, GdkEvent *, gpointer)
{
  gtk_widget_destroy (widget);
  return TRUE;
}

// Shows the console if needed and appends the message as one line. A null message just brings the
// window up. Whenever the console is created or shown again, current_message_handler is switched
// to it; error_console_close switches back to message boxes.
void error_console_add (const char *message)
{
  if (run_without_interface)
    {
      if (message)
        std::fprintf (stderr, "%s: %s\n", program_name, message);
      return;
    }
  if (!console)
    {
      error_console_create ();
      current_message_handler = ERROR_CONSOLE;
    }
  else if (!gtk_widget_get_visible (console))
    {
      gtk_widget_show (console);
      current_message_handler = ERROR_CONSOLE;
    }
  // The GDK window exists only once the widget is realized.
  if (console->window)
    gdk_window_raise (console->window);

  if (message && text)
    {
      GtkTextBuffer *buffer = gtk_text_view_get_buffer (GTK_TEXT_VIEW (text));
      GtkTextIter end;
      gtk_text_buffer_get_end_iter (buffer, &end);
      gtk_text_buffer_insert (buffer, &end, message, -1);
      gtk_text_buffer_get_end_iter (buffer, &end);
      gtk_text_buffer_insert (buffer, &end, "\n", 1);
    }
}

// Only records the window for the session; the widget itself is not destroyed.
void error_console_free ()
{
  if (console)
    session_record_window (console, &error_console_session_info);
}

GtkWidget *error_console_text ()
{
  return text;
}

void error_console_close ()
{
  if (console)
    gtk_widget_hide (console);
  current_message_handler = MESSAGE_BOX;
}

void error_console_clear ()
{
  if (text)
    gtk_text_buffer_set_text (gtk_text_view_get_buffer (GTK_TEXT_VIEW (text)), "", 0);
}

// Opens the file dialog and returns it without waiting for an answer; the writing happens in
// error_console_file_ok. Returns null if there is no console text, or if the selection is wanted
// and empty. Only the existence of a selection is checked here; its bounds are read when OK is
// pressed.
GtkWidget *error_console_write_dialog (gboolean selection_only)
{
  if (!text)
    return nullptr;
  GtkTextBuffer *buffer = gtk_text_view_get_buffer (GTK_TEXT_VIEW (text));
  if (selection_only && !gtk_text_buffer_get_selection_bounds (buffer, nullptr, nullptr))
    {
      g_message (_("Can't save, nothing selected!"));
      return nullptr;
    }
  GtkWidget *filesel = gtk_file_selection_new (_("Save error log to file..."));
  gtk_window_set_position (GTK_WINDOW (filesel), GTK_WIN_POS_MOUSE);
  gtk_window_set_wmclass (GTK_WINDOW (filesel), "save_errors", "Vesk");
  // The choice travels with the dialog, so the OK handler can read it back from there.
  g_object_set_data (G_OBJECT (filesel), "selection_only", GINT_TO_POINTER (selection_only));
  GtkFileSelection *fs = GTK_FILE_SELECTION (filesel);
  g_signal_connect (fs->cancel_button, "clicked", G_CALLBACK (error_console_file_cancel),
                    filesel);
  g_signal_connect (filesel, "delete_event", G_CALLBACK (error_console_file_delete), nullptr);
  g_signal_connect (fs->ok_button, "clicked", G_CALLBACK (error_console_file_ok), filesel);
  gtk_widget_show (filesel);
  return filesel;
}

gboolean error_console_write_file (const char *filename, gboolean selection_only)
{
  // Appending keeps what an existing file already holds. A new file is readable and writable by
  // its owner only.
  int fd = open (filename, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return FALSE;

  // Stays null if there is no text view or no selection at this moment; the file is then opened,
  // nothing is written and the result is TRUE.
  char *contents = nullptr;
  if (text)
    {
      GtkTextBuffer *buffer = gtk_text_view_get_buffer (GTK_TEXT_VIEW (text));
      // For the whole text the comma expression below supplies TRUE, since
      // gtk_text_buffer_get_bounds returns nothing.
      GtkTextIter start, end;
      // The bounds come in text order whichever way the selection was made.
      if (selection_only ? gtk_text_buffer_get_selection_bounds (buffer, &start, &end)
                         : (gtk_text_buffer_get_bounds (buffer, &start, &end), TRUE))
        contents = gtk_text_buffer_get_text (buffer, &start, &end, TRUE);
    }

  gboolean ok = TRUE;
  size_t length = contents ? std::strlen (contents) : 0;
  size_t written = 0;
  // write may take fewer bytes than asked: of 1000 it may accept 600, and the next round sends the
  // remaining 400. An interrupted call is repeated; a result of zero counts as failure, so the
  // loop cannot spin forever.
  while (written < length)
    {
      ssize_t n = write (fd, contents + written, length - written);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        {
          ok = FALSE;
          break;
        }
      written += size_t (n);
    }
  g_free (contents);
  // close may overwrite errno, which the caller needs for its error message.
  int saved = errno;
  close (fd);
  errno = saved;
  return ok;
}

gboolean error_console_button_press (GtkWidget *, GdkEventButton *event, gpointer)
{
  // A double click also delivers GDK_2BUTTON_PRESS besides the plain presses; letting it pass
  // avoids acting twice.
  if (event->type != GDK_BUTTON_PRESS)
    return FALSE;
  switch (event->button)
    {
    case 3:
      gtk_menu_popup (GTK_MENU (popup_menu), nullptr, nullptr, nullptr, nullptr, event->button,
                      event->time);
      return TRUE;
    case 4:
    case 5:
      error_console_scroll (event->button == 4 ? -1 : 1);
      return TRUE;
    // Other buttons go on to the text view, which needs them for selecting text.
    default:
      return FALSE;
    }
}
