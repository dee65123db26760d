// Palette selection dialogs.

#include "dialogs/palette_select.h"

#include "dialogs/palette_dialog.h"
#include "platform/intl.h"
#include "widgets/button_row.h"
#include "widgets/widget_size.h"

#include <algorithm>
#include <cstring>

// Builds palette selection dialogs and keeps every open one in step with the palette list.
// palette_select_new creates the widgets, fills the rows and then registers the dialog here. The
// set-count, rebuild and insert functions walk this vector to refresh each dialog. Closing by
// button or by window manager ends in chooser_free, which unregisters the dialog before releasing
// it. A pointer in this vector therefore refers to a dialog whose list and GC exist.
std::vector<PaletteChooser *> palette_chooser_dialogs;

namespace {

void chooser_free (PaletteChooser *chooser)
{
  // Unregistering comes first, so no later update pass can reach a chooser whose widgets are gone.
  auto it = std::find (palette_chooser_dialogs.begin (), palette_chooser_dialogs.end (), chooser);
  if (it != palette_chooser_dialogs.end ())
    palette_chooser_dialogs.erase (it);
  if (chooser->gc)
    g_object_unref (chooser->gc);
  gtk_widget_destroy (chooser->shell);
  g_free (chooser);
}

void close_callback (GtkWidget *, gpointer data)
{
  PaletteChooser *chooser = static_cast<PaletteChooser *> (data);
  if (gtk_widget_get_visible (chooser->shell))
    gtk_widget_hide (chooser->shell);
  chooser_free (chooser);
}

gboolean delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  // The close path has already destroyed the shell, so TRUE is returned to stop GTK from running
  // its own destroy for the delete event.
  close_callback (nullptr, data);
  return TRUE;
}

void edit_callback (GtkWidget *, gpointer data)
{
  PaletteChooser *chooser = static_cast<PaletteChooser *> (data);
  GtkCList *clist = GTK_CLIST (chooser->list);
  // Each selection entry holds a row number packed into a pointer. Only the head is read, and an
  // empty selection makes Edit do nothing.
  if (!clist->selection)
    return;
  auto *palette = static_cast<Palette *> (
    gtk_clist_get_row_data (clist, GPOINTER_TO_INT (clist->selection->data)));
  if (palette)
    palette_edit_open (palette);
}

// The row of the last palette whose name is less than or equal to the
// initial name; -1 when there is none.
int initial_row (const char *initial)
{
  if (!initial || !*initial)
    return -1;
  int row = -1;
  for (size_t i = 0; i < palette_list.size (); i++)
    {
      // Stopping at the first greater name relies on palette_list being sorted in strcmp order.
      // With Blues, Golds and Reds, the initial name Greens gives row 1 (Golds), while Aqua sorts
      // before them all and gives -1.
      if (std::strcmp (palette_list[i]->name.c_str (), initial) > 0)
        break;
      row = int (i);
    }
  return row;
}

} // namespace

// The caller does not own the result: closing the dialog frees it, after which the pointer is
// dangling.
PaletteChooser *palette_select_new (const char *title, const char *initial_palette)
{
  palette_edit_window_get ();

  PaletteChooser *chooser = g_new0 (PaletteChooser, 1);
  chooser->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (chooser->shell), "paletteselection", "Vesk");
  gtk_window_set_resizable (GTK_WINDOW (chooser->shell), TRUE);
  gtk_window_set_title (GTK_WINDOW (chooser->shell), title ? title : _("Palette Selection"));
  g_signal_connect (chooser->shell, "delete_event", G_CALLBACK (delete_callback), chooser);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 1);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (chooser->shell)->vbox), vbox, TRUE, TRUE, 0);
  gtk_widget_show (vbox);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 8);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, TRUE, TRUE, 0);
  gtk_widget_show (hbox);

  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_ALWAYS);
  gtk_box_pack_start (GTK_BOX (hbox), scrolled, TRUE, TRUE, 0);
  gtk_widget_show (scrolled);

  const char *titles[] = { _("Palette"), _("Ncols"), _("Name") };
  chooser->list = gtk_clist_new_with_titles (3, const_cast<gchar **> (titles));
  GtkCList *clist = GTK_CLIST (chooser->list);
  gtk_clist_set_shadow_type (clist, GTK_SHADOW_IN);
  gtk_clist_set_row_height (clist, 37);
  gtk_clist_set_column_width (clist, 0, 100);
  gtk_clist_column_titles_show (clist);
  gtk_container_add (GTK_CONTAINER (scrolled), chooser->list);
  // On the scrolled window, which passes on only the list's width.
  widget_size_set_minimum (scrolled, 203, 200);
  widget_size_fit_list (scrolled, clist, { 1, 2 });
  gtk_widget_show (chooser->list);

  ButtonRowItem buttons[] = {
    { N_("Edit"), edit_callback, chooser, nullptr },
    { N_("Close"), close_callback, chooser, nullptr },
  };
  make_button_row (chooser->shell, buttons, G_N_ELEMENTS (buttons), 0);

  int row = initial_row (initial_palette);

  // The shell has no GDK window until it is realized, and the GC is created from that window. The
  // GC must in turn exist before the rows are filled, since it is passed along for their previews.
  gtk_widget_realize (chooser->shell);
  chooser->gc = gdk_gc_new (chooser->shell->window);
  palette_list_fill (chooser->list, chooser->gc);
  gtk_widget_show (chooser->shell);
  // The row was computed as an index into palette_list, so the filled rows must be in the same
  // order. An empty list selects nothing.
  if (row >= 0)
    {
      gtk_clist_select_row (clist, row, -1);
      gtk_clist_moveto (clist, row, -1, 0.0, 0.0);
    }
  else if (clist->rows > 0)
    gtk_clist_select_row (clist, 0, -1);

  palette_chooser_dialogs.push_back (chooser);
  return chooser;
}

void palette_select_set_count (Palette *palette)
{
  // Sixteen bytes hold any 32-bit int: the longest, -2147483648, takes eleven characters and a
  // terminator.
  char count[16];
  g_snprintf (count, sizeof count, "%d", palette->entry_count);
  for (PaletteChooser *chooser : palette_chooser_dialogs)
    {
      int row = gtk_clist_find_row_from_data (GTK_CLIST (chooser->list), palette);
      // A list without a row for this palette yields -1 and is left alone.
      if (row >= 0)
        gtk_clist_set_text (GTK_CLIST (chooser->list), row, 1, count);
    }
}

void palette_select_rebuild_all ()
{
  for (PaletteChooser *chooser : palette_chooser_dialogs)
    palette_list_fill (chooser->list, chooser->gc);
}

void palette_select_insert (Palette *palette)
{
  // The palette's own place: a palette made with the name of a listed one
  // goes after it, not at the first of that name.
  int position = palette_list_position_of (palette);
  // A palette that is not in the palette list has no place to show, so no dialog changes.
  if (position < 0)
    return;
  for (PaletteChooser *chooser : palette_chooser_dialogs)
    palette_list_insert_row (chooser->list, chooser->gc, position, palette);
}
