// The tip of the day and the tips file.

#include "app/tips_dialog.h"

#include "app/tips_picture.h"
#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "config/veskrc_writer.h"
#include "platform/regular_file.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// A tips file is a few kilobytes; a larger one is read this far.
static constexpr size_t TIPS_FILE_MAX = 1024 * 1024;

// Grows through tips_read_file and is emptied by tips_dialog_free; last_tip is an index into it.
static std::vector<std::string> tips;
static GtkWidget *tips_dialog = nullptr;
static GtkWidget *tip_label = nullptr;
static GtkWidget *tip_step_buttons[2] = {};
// The show_tips value at the time the window was built or the setting was last saved; hiding the
// window compares against it.
static int old_show_tips = FALSE;

// Separator lines end the tip being collected; the tip then loses its last
// character, the line break of its last line.  A line end is "\n" or
// "\r\n", as a text-mode read takes it.
static void tips_parse (const std::string &text)
{
  // For example, "#x\nA\nB\n\n\nC\n" gives the two tips "A\nB" and "C\n".
  std::string tip;
  bool collecting = false;
  size_t start = 0;
  while (start < text.size ())
    {
      size_t end = text.find ('\n', start);
      const bool has_break = end != std::string::npos;
      if (!has_break)
        end = text.size ();
      size_t content_end = end;
      // The "\r" goes before the emptiness test, so a line holding just "\r\n" counts as a
      // separator.
      if (has_break && content_end > start && text[content_end - 1] == '\r')
        content_end--;
      const bool separator = content_end == start || text[start] == '#';
      if (separator)
        {
          // Several separators in a row add no empty tips, because the first one has already
          // turned collecting off.
          if (collecting)
            {
              // The tip cannot be empty here and does end in a line break: a line without one is
              // the last of the text, so no separator can follow it.
              tip.pop_back ();
              tips.push_back (tip);
              tip.clear ();
              collecting = false;
            }
        }
      else
        {
          tip.append (text, start, content_end - start);
          if (has_break)
            tip.push_back ('\n');
          collecting = true;
        }
      // After a last line without a break this is one past the size, which also ends the loop.
      start = end + 1;
    }
  if (collecting)
    tips.push_back (tip);
}

static void tips_show_current ()
{
  // The text index needs last_tip in range; tips_dialog_create and tips_step see to that before
  // calling.
  if (!tip_label)
    return;
  const char *text = tips.empty () ? _("There are no tips in the VESK tips file.")
                                   : tips[size_t (last_tip)].c_str ();
  // The file may be in any encoding; the label shows UTF-8 only.
  char *valid = g_utf8_make_valid (text, -1);
  gtk_label_set_text (GTK_LABEL (tip_label), valid);
  g_free (valid);
}

static gboolean tips_dialog_hide (GtkWidget *, GdkEvent *, gpointer)
{
  // Serves both the window manager's close request and the Close button; the widgets stay alive
  // for the next opening.
  gtk_widget_hide (tips_dialog);
  if (show_tips != old_show_tips)
    {
      old_show_tips = show_tips;
      // The setting has two opposite spellings, so one is listed for writing and the other for
      // removal. The list nodes point at string literals, so freeing the lists alone is enough.
      GList *update = g_list_append (nullptr, const_cast<char *> ("show-tips"));
      GList *remove = g_list_append (nullptr, const_cast<char *> ("dont-show-tips"));
      save_veskrc (&update, &remove);
      g_list_free (update);
      g_list_free (remove);
    }
  return TRUE;
}

static void tips_close_callback (GtkWidget *, gpointer)
{
  tips_dialog_hide (nullptr, nullptr, nullptr);
}

// Previous (-1) or next (+1), wrapping at both ends.
static void tips_step (GtkWidget *, gpointer data)
{
  const int count = int (tips.size ());
  if (count == 0)
    return;
  // Adding count keeps the remainder from going negative: with 5 tips, Previous from 0 gives (0 -
  // 1 + 5) % 5 = 4, and Next from 4 gives 10 % 5 = 0.
  last_tip = (last_tip + GPOINTER_TO_INT (data) + count) % count;
  tips_show_current ();
}

static void tips_toggle_update (GtkWidget *widget, gpointer)
{
  // This changes the value in memory; tips_dialog_hide writes it to the veskrc.
  show_tips = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget));
}

static void tips_dialog_destroyed (GtkWidget *, gpointer)
{
  // Runs however the window is destroyed, also at the end of the main loop, so that
  // tips_dialog_create sees a null pointer and builds a new one.
  tips_dialog = nullptr;
  tip_label = nullptr;
  tip_step_buttons[0] = tip_step_buttons[1] = nullptr;
}

static GtkWidget *tips_picture_new ()
{
  GtkWidget *preview = gtk_preview_new (GTK_PREVIEW_COLOR);
  gtk_preview_size (GTK_PREVIEW (preview), TIPS_PICTURE_WIDTH, TIPS_PICTURE_HEIGHT);
  guchar row[TIPS_PICTURE_WIDTH * 3];
  const char *src = tips_picture_data;
  for (int y = 0; y < TIPS_PICTURE_HEIGHT; y++)
    {
      for (int x = 0; x < TIPS_PICTURE_WIDTH; x++, src += 4)
        {
          // Values 32, 5, 10 and 7, for instance, give red 32 * 4 + 0 = 128, green 5 * 16 + 2 = 82
          // and blue 2 * 64 + 7 = 135.
          const int c0 = src[0] - 33, c1 = src[1] - 33, c2 = src[2] - 33, c3 = src[3] - 33;
          row[x * 3] = guchar (c0 * 4 + c1 / 16);
          row[x * 3 + 1] = guchar ((c1 % 16) * 16 + c2 / 4);
          row[x * 3 + 2] = guchar ((c2 % 4) * 64 + c3);
        }
      gtk_preview_draw_row (GTK_PREVIEW (preview), row, 0, y, TIPS_PICTURE_WIDTH);
    }
  return preview;
}

static void tips_dialog_build ()
{
  tips_dialog = gtk_window_new (GTK_WINDOW_TOPLEVEL);
  gtk_window_set_type_hint (GTK_WINDOW (tips_dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_wmclass (GTK_WINDOW (tips_dialog), "tip_of_the_day", "Vesk");
  gtk_window_set_title (GTK_WINDOW (tips_dialog), _("VESK Tip of the day"));
  gtk_window_set_position (GTK_WINDOW (tips_dialog), GTK_WIN_POS_CENTER);
  g_signal_connect (tips_dialog, "delete_event", G_CALLBACK (tips_dialog_hide), nullptr);
  g_signal_connect (tips_dialog, "destroy", G_CALLBACK (tips_dialog_destroyed), nullptr);
  // Destroys the window when the outermost main loop ends, since closing it merely hides it.
  gtk_quit_add_destroy (1, GTK_OBJECT (tips_dialog));

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (tips_dialog), vbox);

  GtkWidget *top = gtk_hbox_new (FALSE, 5);
  gtk_container_set_border_width (GTK_CONTAINER (top), 10);
  gtk_box_pack_start (GTK_BOX (vbox), top, TRUE, TRUE, 0);

  tip_label = gtk_label_new ("");
  gtk_label_set_justify (GTK_LABEL (tip_label), GTK_JUSTIFY_LEFT);
  gtk_misc_set_alignment (GTK_MISC (tip_label), 0.0, 0.5);
  gtk_box_pack_start (GTK_BOX (top), tip_label, TRUE, TRUE, 3);

  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_IN);
  gtk_box_pack_end (GTK_BOX (top), frame, FALSE, TRUE, 3);
  gtk_container_add (GTK_CONTAINER (frame), tips_picture_new ());

  GtkWidget *bottom = gtk_hbox_new (FALSE, 5);
  gtk_container_set_border_width (GTK_CONTAINER (bottom), 10);
  gtk_box_pack_start (GTK_BOX (vbox), bottom, FALSE, TRUE, 0);

  GtkWidget *check = gtk_check_button_new_with_label (_("Show tip next time"));
  // Set before the handler is connected, so that the initial state does not count as a click.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (check), show_tips);
  g_signal_connect (check, "toggled", G_CALLBACK (tips_toggle_update), nullptr);
  gtk_box_pack_start (GTK_BOX (bottom), check, FALSE, FALSE, 0);

  GtkWidget *button_box = gtk_hbutton_box_new ();
  gtk_box_pack_end (GTK_BOX (bottom), button_box, FALSE, FALSE, 0);
  GtkWidget *close = gtk_button_new_with_label (_("Close"));
  gtk_widget_set_can_default (close, TRUE);
  g_signal_connect (close, "clicked", G_CALLBACK (tips_close_callback), nullptr);
  gtk_container_add (GTK_CONTAINER (button_box), close);
  gtk_widget_grab_default (close);

  GtkWidget *steps = gtk_hbox_new (TRUE, 5);
  gtk_box_pack_end (GTK_BOX (bottom), steps, FALSE, FALSE, 15);
  // N_ marks the labels for translation, which a static initializer cannot do itself; _ looks them
  // up when the buttons are made.
  static const char *const step_labels[2] = { N_("Previous Tip"), N_("Next Tip") };
  static const int step_directions[2] = { -1, +1 };
  for (int i = 0; i < 2; i++)
    {
      GtkWidget *button = gtk_button_new_with_label (_(step_labels[i]));
      gtk_widget_set_can_default (button, FALSE);
      g_signal_connect (button, "clicked", G_CALLBACK (tips_step),
                        GINT_TO_POINTER (step_directions[i]));
      gtk_box_pack_start (GTK_BOX (steps), button, TRUE, TRUE, 0);
      tip_step_buttons[i] = button;
    }

  // The window itself stays hidden until tips_dialog_create has put the current tip into the
  // label.
  gtk_widget_show_all (vbox);
  old_show_tips = show_tips;
}

void tips_dialog_create ()
{
  // The message about a missing file is itself stored as a tip, so it is kept like the others and
  // the file is not tried again until tips_dialog_free.
  if (tips.empty ())
    {
      // The file name goes through translation, so a language can name a tips file of its own.
      char *name = g_strdup_printf ("%s/tips/%s", vesk_data_directory (), _("vesk_tips.txt"));
      tips_read_file (name);
      g_free (name);
    }
  if (last_tip >= int (tips.size ()) || last_tip < 0)
    last_tip = 0;

  if (!tips_dialog)
    tips_dialog_build ();
  // The buttons exist only after tips_dialog_build, so this has to follow it.
  for (GtkWidget *button : tip_step_buttons)
    gtk_widget_set_sensitive (button, !tips.empty ());
  tips_show_current ();

  if (!gtk_widget_get_visible (tips_dialog))
    gtk_widget_show (tips_dialog);
  else
    gdk_window_raise (tips_dialog->window);
}

void tips_read_file (const char *filename)
{
  vesk_return_if_fail (filename != nullptr);

  FILE *fp = regular_file_open (filename, "r");
  if (!fp)
    {
      tips.emplace_back (_("Your VESK tips file appears to be missing!\n"
                           "There should be a file called vesk_tips.txt in the\n"
                           "VESK data directory.  Please check your installation."));
      return;
    }
  std::string text;
  char buffer[8192];
  size_t n;
  while (text.size () < TIPS_FILE_MAX && (n = std::fread (buffer, 1, sizeof buffer, fp)) > 0)
    text.append (buffer, std::min (n, TIPS_FILE_MAX - text.size ()));
  // One more read tells a file of exactly the limit, which is complete, from a longer one.
  if (text.size () >= TIPS_FILE_MAX && std::fgetc (fp) != EOF)
    g_warning ("%s: only the first %zu bytes of the tips file are read", filename,
               TIPS_FILE_MAX);
  std::fclose (fp);
  tips_parse (text);
}

int tips_get_count ()
{
  return int (tips.size ());
}

const char *tips_get (int index)
{
  vesk_return_val_if_fail (index >= 0 && index < int (tips.size ()), nullptr);
  // The pointer belongs to the list and is good only until tips are added or cleared.
  return tips[size_t (index)].c_str ();
}

void tips_dialog_free ()
{
  // The destroy handler clears the widget pointers, so a later tips_dialog_create builds the
  // window and reads the tips again.
  if (tips_dialog)
    gtk_widget_destroy (tips_dialog);
  tips.clear ();
}
