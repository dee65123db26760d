// The path editor.

#include "widgets/vesk_path_editor.h"

#include "config/vesk_check.h"
#include "widgets/vesk_file_selection.h"

#include <cstring>

// Edits a string of folders separated by ";" as a list, with buttons to add, move and delete and
// one shared entry for the folder text. The state is the list items with their folder strings,
// selected_item and number_of_items. Selecting an item loads its folder into the entry; an
// accepted name goes back into the selected item, or into a new one when none is selected. List
// and entry also signal changes made by code, so handlers are blocked around those. Moving,
// deleting and accepting a name end with "path_changed", and vesk_path_editor_get_path joins the
// strings again.
enum
{
  PATH_CHANGED,
  LAST_SIGNAL
};

static guint vesk_path_editor_signals[LAST_SIGNAL] = { 0 };

// Each list item carries its folder (owned) under this key.
static const char folder_key[] = "vesk_path_editor";

// The button pictures.
static const char *path_editor_new_xpm[] = {
  "16 16 4 1",
  "  c None",
  ". c #000000",
  "+ c #FFFFFF",
  "@ c #A0A0A0",
  "                ",
  "   ......       ",
  "   .++++..      ",
  "   .++++.@.     ",
  "   .++++.@@.    ",
  "   .++++.....   ",
  "   .++++++++.   ",
  "   .++++++++.   ",
  "   .++++++++.   ",
  "   .++++++++.   ",
  "   .++++++++.   ",
  "   .++++++++.   ",
  "   .++++++++.   ",
  "   .++++++++.   ",
  "   ..........   ",
  "                "
};

static const char *path_editor_up_xpm[] = {
  "16 16 3 1",
  "  c None",
  ". c #000000",
  "+ c #7090C0",
  "                ",
  "                ",
  "       ..       ",
  "      .++.      ",
  "     .++++.     ",
  "    .++++++.    ",
  "   .++++++++.   ",
  "  .++++++++++.  ",
  " ....++++++.... ",
  "     .++++.     ",
  "     .++++.     ",
  "     .++++.     ",
  "     .++++.     ",
  "     ......     ",
  "                ",
  "                "
};

// At 22 pixels this is the widest of the four pictures. The button box is homogeneous, so it sets
// the width of all four buttons.
static const char *path_editor_down_xpm[] = {
  "22 18 3 1",
  "  c None",
  ". c #000000",
  "+ c #7090C0",
  "                      ",
  "                      ",
  "       ........       ",
  "       .++++++.       ",
  "       .++++++.       ",
  "       .++++++.       ",
  "       .++++++.       ",
  "       .++++++.       ",
  "       .++++++.       ",
  "  .....++++++++.....  ",
  "   .++++++++++++++.   ",
  "    .++++++++++++.    ",
  "     .++++++++++.     ",
  "      .++++++++.      ",
  "       .++++++.       ",
  "        .++++.        ",
  "         ....         ",
  "                      "
};

static const char *path_editor_delete_xpm[] = {
  "16 16 9 1",
  "  c None",
  ". c #FFE0E0",
  "+ c #FFB0B0",
  "@ c #F07070",
  "# c #E04040",
  "$ c #C02020",
  "% c #A01010",
  "& c #700808",
  "* c #400000",
  "                ",
  "                ",
  "  #+.      .+#  ",
  "  +#+.    .+#+  ",
  "  .+#+.  .+#+.  ",
  "   .+#+..+#+.   ",
  "    .+#++#+.    ",
  "     .+##+.     ",
  "     .@$$@.     ",
  "    .@$@@$@.    ",
  "   .@$@..@$@.   ",
  "  .$&$.  .$&$.  ",
  "  $&$.    .$&$  ",
  "  &$.      .$&  ",
  "                ",
  "                "
};

static void vesk_path_editor_select_callback (GtkWidget *item, gpointer data);
static void vesk_path_editor_deselect_callback (GtkWidget *item, gpointer data);
static void vesk_path_editor_filesel_callback (GtkWidget *filesel, gpointer data);

// Matching by data alone catches both the select and the deselect handler, since new_item connects
// them with gpe as data. Handlers that the toolkit connects with other data keep running. Blocks
// are counted, so calls with true and false have to pair up for an item that lives on.
static void
block_item (VeskPathEditor *gpe, GtkWidget *item, bool block)
{
  const auto mask = GSignalMatchType (G_SIGNAL_MATCH_DATA);
  if (block)
    g_signal_handlers_block_matched (item, mask, 0, 0, nullptr, nullptr, gpe);
  else
    g_signal_handlers_unblock_matched (item, mask, 0, 0, nullptr, nullptr, gpe);
}

// Sets the entry's name without the editor hearing of it.
static void
set_entry_quietly (VeskPathEditor *gpe, const gchar *folder)
{
  // vesk_file_selection_set_filename emits even when called from code. The handler would take that
  // for an edit by the user and write the text into selected_item, or add an item when there is
  // none.
  g_signal_handlers_block_by_func (gpe->file_selection,
                                   gpointer (vesk_path_editor_filesel_callback), gpe);
  vesk_file_selection_set_filename (gpe->file_selection, folder);
  g_signal_handlers_unblock_by_func (gpe->file_selection,
                                     gpointer (vesk_path_editor_filesel_callback), gpe);
}

// The folder is stored twice: the label shows it, and the object data is what
// vesk_path_editor_get_path reads. Both handlers need gpe as their data, because block_item and
// destroy find them by it.
static GtkWidget *
new_item (VeskPathEditor *gpe, const gchar *folder)
{
  GtkWidget *item = gtk_list_item_new_with_label (folder);
  g_object_set_data_full (G_OBJECT (item), folder_key, g_strdup (folder), g_free);
  g_signal_connect (item, "select", G_CALLBACK (vesk_path_editor_select_callback), gpe);
  g_signal_connect (item, "deselect", G_CALLBACK (vesk_path_editor_deselect_callback), gpe);
  gtk_widget_show (item);
  return item;
}

static void
emit_path_changed (VeskPathEditor *gpe)
{
  g_signal_emit (gpe, vesk_path_editor_signals[PATH_CHANGED], 0);
}

// Makes the item the one that the entry and the buttons act on. With three items, position 0 turns
// up off and down on (0 < 2), and position 2 turns up on and down off (2 < 2 fails).
// number_of_items therefore has to be right before an item is selected.
static void
vesk_path_editor_select_callback (GtkWidget *item, gpointer data)
{
  VeskPathEditor *gpe = VESK_PATH_EDITOR (data);
  const gint position = gtk_list_child_position (GTK_LIST (gpe->dir_list), item);

  // selected_item still names the former item here, so without the quiet call this folder would
  // overwrite the former item's.
  set_entry_quietly (gpe, static_cast<const gchar *> (g_object_get_data (G_OBJECT (item), folder_key)));
  // From here on a deselect of the former item no longer matches in the deselect callback, so it
  // is allowed to stand.
  gpe->selected_item = item;
  gtk_widget_set_sensitive (gpe->delete_button, TRUE);
  gtk_widget_set_sensitive (gpe->up_button, position > 0);
  gtk_widget_set_sensitive (gpe->down_button, position < gpe->number_of_items - 1);
  gtk_widget_set_sensitive (gpe->file_selection, TRUE);
}

// The list never loses its selection by a click.
static void
vesk_path_editor_deselect_callback (GtkWidget *item, gpointer data)
{
  VeskPathEditor *gpe = VESK_PATH_EDITOR (data);
  // Selects the item again when it is still the current one. Code that really means to deselect or
  // remove it has to block the handlers or clear selected_item first.
  if (item == gpe->selected_item)
    gtk_list_select_child (GTK_LIST (gpe->dir_list), item);
}

static void
vesk_path_editor_new_callback (GtkWidget *, gpointer data)
{
  VeskPathEditor *gpe = VESK_PATH_EDITOR (data);

  if (gpe->selected_item)
    {
      GtkWidget *item = gpe->selected_item;
      // Unblocked, the deselect callback would select the item again at once, as selected_item
      // still names it.
      block_item (gpe, item, true);
      gtk_list_unselect_child (GTK_LIST (gpe->dir_list), item);
      block_item (gpe, item, false);
    }
  // A null selected_item is what makes the next accepted name add an item instead of changing one.
  gpe->selected_item = nullptr;
  gtk_widget_set_sensitive (gpe->up_button, FALSE);
  gtk_widget_set_sensitive (gpe->down_button, FALSE);
  gtk_widget_set_sensitive (gpe->delete_button, FALSE);
  // Has to come before the focus is grabbed, because an insensitive widget cannot take it.
  gtk_widget_set_sensitive (gpe->file_selection, TRUE);

  // The entry keeps its text; the next accepted name adds an item.
  GtkWidget *entry = VESK_FILE_SELECTION (gpe->file_selection)->entry;
  gtk_widget_grab_focus (entry);
  gtk_editable_set_position (GTK_EDITABLE (entry), -1);
}

// Moves the selected item by step places by taking it out of the list and inserting it again. Does
// nothing without a selection or when the target lies outside the list. number_of_items stays as
// it is, since the item count is the same afterwards.
static void
vesk_path_editor_move (VeskPathEditor *gpe, gint step)
{
  GtkWidget *item = gpe->selected_item;
  if (!item)
    return;
  GtkList *list = GTK_LIST (gpe->dir_list);
  const gint position = gtk_list_child_position (list, item);
  const gint target = position + step;
  if (position < 0 || target < 0 || target >= gpe->number_of_items)
    return;

  // The list's reference goes to us while the item is out of it.
  block_item (gpe, item, true);
  GList *items = g_list_append (nullptr, item);
  gtk_list_remove_items_no_unref (list, items);
  g_list_free (items);
  // The target is an index into the shortened list, which fits both directions: with A, B, C,
  // moving B down removes it to leave A, C, and inserting at 2 gives A, C, B. The list keeps the
  // GList node passed here, so unlike the one for removal it is not freed.
  gtk_list_insert_items (list, g_list_append (nullptr, item), target);
  // Drops the reference kept by the no_unref removal; the list holds its own again since the
  // insertion.
  g_object_unref (item);
  block_item (gpe, item, false);

  // Done after unblocking, so that the select callback runs and sets the arrow buttons for the new
  // position.
  gtk_list_select_child (list, item);
  emit_path_changed (gpe);
}

static void
vesk_path_editor_up_callback (GtkWidget *, gpointer data)
{
  vesk_path_editor_move (VESK_PATH_EDITOR (data), -1);
}

static void
vesk_path_editor_down_callback (GtkWidget *, gpointer data)
{
  vesk_path_editor_move (VESK_PATH_EDITOR (data), +1);
}

static void
vesk_path_editor_delete_callback (GtkWidget *, gpointer data)
{
  VeskPathEditor *gpe = VESK_PATH_EDITOR (data);
  GtkWidget *item = gpe->selected_item;
  if (!item)
    return;
  GtkList *list = GTK_LIST (gpe->dir_list);
  const gint position = gtk_list_child_position (list, item);

  // Removing the item frees it and its folder.
  gpe->selected_item = nullptr;
  // No matching unblock follows, because the item is gone after the removal.
  block_item (gpe, item, true);
  GList *items = g_list_append (nullptr, item);
  gtk_list_remove_items (list, items);
  g_list_free (items);
  // Lowered before the next selection, because the select callback compares positions with it.
  gpe->number_of_items--;

  if (gpe->number_of_items > 0)
    gtk_list_select_item (list, MIN (position, gpe->number_of_items - 1));
  else
    {
      set_entry_quietly (gpe, "");
      gtk_widget_set_sensitive (gpe->up_button, FALSE);
      gtk_widget_set_sensitive (gpe->down_button, FALSE);
      gtk_widget_set_sensitive (gpe->delete_button, FALSE);
      // The whole entry, as at the start, so that "new" enables it again.
      gtk_widget_set_sensitive (gpe->file_selection, FALSE);
    }
  emit_path_changed (gpe);
}

// Takes over a name that the entry has accepted, whether by Enter, by loss of focus or from its
// dialog.
static void
vesk_path_editor_filesel_callback (GtkWidget *filesel, gpointer data)
{
  VeskPathEditor *gpe = VESK_PATH_EDITOR (data);
  gchar *folder = vesk_file_selection_get_filename (filesel);
  // An empty name changes nothing: clearing the entry neither deletes the selected item nor blanks
  // its folder.
  if (!*folder)
    {
      g_free (folder);
      return;
    }

  if (!gpe->selected_item)
    {
      GtkWidget *item = new_item (gpe, folder);
      // The list takes over both the item and the GList node, so neither is released here.
      gtk_list_append_items (GTK_LIST (gpe->dir_list), g_list_append (nullptr, item));
      gpe->number_of_items++;
      // The select callback sets selected_item, so accepting the same text again changes this item
      // instead of adding a second. The count is already raised, so the new last item gets its
      // down button switched off.
      gtk_list_select_child (GTK_LIST (gpe->dir_list), item);
    }
  else
    {
      GtkWidget *label = gtk_bin_get_child (GTK_BIN (gpe->selected_item));
      gtk_label_set_text (GTK_LABEL (label), folder);
      // Replacing the data frees the former string through the g_free given with it. Label and
      // data have to change together, or the list would show something other than the path
      // returned.
      g_object_set_data_full (G_OBJECT (gpe->selected_item), folder_key, g_strdup (folder),
                              g_free);
    }
  g_free (folder);
  emit_path_changed (gpe);
}

static void
set_picture (GtkWidget *button, const char **xpm)
{
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_xpm_data (xpm);
  GtkWidget *image = gtk_image_new_from_pixbuf (pixbuf);
  // The image holds its own reference to the pixbuf, so ours can go at once.
  if (pixbuf)
    g_object_unref (pixbuf);
  gtk_container_add (GTK_CONTAINER (button), image);
  gtk_widget_show (image);
}

static void
vesk_path_editor_realize (GtkWidget *widget, gpointer)
{
  VeskPathEditor *gpe = VESK_PATH_EDITOR (widget);
  GtkWidget *parent = gtk_widget_get_parent (widget);
  // A button that already has its picture marks the work as done; a GtkBin holds one child, so a
  // second realisation must not add another.
  if (!parent || !gtk_widget_get_realized (parent) || gtk_bin_get_child (GTK_BIN (gpe->new_button)))
    return;

  set_picture (gpe->new_button, path_editor_new_xpm);
  set_picture (gpe->up_button, path_editor_up_xpm);
  set_picture (gpe->down_button, path_editor_down_xpm);
  set_picture (gpe->delete_button, path_editor_delete_xpm);
}

G_DEFINE_TYPE (VeskPathEditor, vesk_path_editor, GTK_TYPE_VBOX)

// The list deselects its items as it goes down; by then nothing of the
// editor may answer (its entry may be gone already).
static void
vesk_path_editor_destroy (GtkObject *object)
{
  VeskPathEditor *gpe = VESK_PATH_EDITOR (object);

  // With no current item, a late deselect finds no match and does not try to select in a list that
  // is going down.
  gpe->selected_item = nullptr;
  if (GtkWidget *list = gpe->dir_list)
    {
      // Cleared so that a repeated "destroy" skips this part and vesk_path_editor_get_path finds
      // no list and returns null.
      gpe->dir_list = nullptr;
      for (GList *l = GTK_LIST (list)->children; l; l = l->next)
        g_signal_handlers_disconnect_matched (l->data, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                              nullptr, gpe);
    }
  if (GtkWidget *filesel = gpe->file_selection)
    {
      gpe->file_selection = nullptr;
      // The entry is destroyed with the other children by the parent class below; a name accepted
      // on the way must not reach the editor any more.
      g_signal_handlers_disconnect_matched (filesel, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                            nullptr, gpe);
    }

  GTK_OBJECT_CLASS (vesk_path_editor_parent_class)->destroy (object);
}

static void
vesk_path_editor_class_init (VeskPathEditorClass *klass)
{
  GTK_OBJECT_CLASS (klass)->destroy = vesk_path_editor_destroy;

  // Carries no arguments; a listener fetches the new path with vesk_path_editor_get_path.
  vesk_path_editor_signals[PATH_CHANGED] =
    g_signal_new ("path_changed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_FIRST,
                  G_STRUCT_OFFSET (VeskPathEditorClass, path_changed), nullptr, nullptr,
                  g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
  klass->path_changed = nullptr;
}

// The button starts empty and gets its picture in vesk_path_editor_realize, which goes by the
// missing child.
static GtkWidget *
picture_button (GtkWidget *box, GCallback callback, VeskPathEditor *gpe, gboolean sensitive)
{
  GtkWidget *button = gtk_button_new ();
  gtk_box_pack_start (GTK_BOX (box), button, TRUE, TRUE, 0);
  gtk_widget_set_sensitive (button, sensitive);
  g_signal_connect (button, "clicked", callback, gpe);
  gtk_widget_show (button);
  return button;
}

static void
vesk_path_editor_init (VeskPathEditor *gpe)
{
  // Not made here because it needs the title, which only vesk_path_editor_new receives. upper_hbox
  // is kept in a field so that the entry can be packed there, after the buttons.
  gpe->file_selection = nullptr;
  gpe->selected_item = nullptr;
  gpe->number_of_items = 0;

  gpe->upper_hbox = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (gpe), gpe->upper_hbox, FALSE, TRUE, 0);
  gtk_widget_show (gpe->upper_hbox);

  GtkWidget *button_box = gtk_hbox_new (TRUE, 0);
  gtk_box_pack_start (GTK_BOX (gpe->upper_hbox), button_box, FALSE, TRUE, 0);
  gtk_widget_show (button_box);

  gpe->new_button = picture_button (button_box, G_CALLBACK (vesk_path_editor_new_callback), gpe, TRUE);
  gpe->up_button = picture_button (button_box, G_CALLBACK (vesk_path_editor_up_callback), gpe, FALSE);
  gpe->down_button = picture_button (button_box, G_CALLBACK (vesk_path_editor_down_callback), gpe, FALSE);
  gpe->delete_button = picture_button (button_box, G_CALLBACK (vesk_path_editor_delete_callback), gpe, FALSE);

  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start (GTK_BOX (gpe), scrolled, TRUE, TRUE, 2);
  gtk_widget_show (scrolled);

  gpe->dir_list = gtk_list_new ();
  // Single mode allows no selection at all, the state that the "new" button relies on.
  gtk_list_set_selection_mode (GTK_LIST (gpe->dir_list), GTK_SELECTION_SINGLE);
  gtk_scrolled_window_add_with_viewport (GTK_SCROLLED_WINDOW (scrolled), gpe->dir_list);
  gtk_widget_show (gpe->dir_list);

  g_signal_connect (gpe, "realize", G_CALLBACK (vesk_path_editor_realize), nullptr);
}

GtkWidget *
vesk_path_editor_new (const gchar *filesel_title, const gchar *path)
{
  vesk_return_val_if_fail ((filesel_title != NULL), nullptr);
  vesk_return_val_if_fail ((path != NULL), nullptr);

  VeskPathEditor *gpe = VESK_PATH_EDITOR (g_object_new (VESK_TYPE_PATH_EDITOR, nullptr));

  gpe->file_selection = vesk_file_selection_new (filesel_title, "", TRUE, TRUE);
  // Stays off until an item is selected or "new" is pressed, so that no name is accepted without
  // either.
  gtk_widget_set_sensitive (gpe->file_selection, FALSE);
  gtk_box_pack_start (GTK_BOX (gpe->upper_hbox), gpe->file_selection, TRUE, TRUE, 0);
  // Connected only now, so the emission for the initial empty name goes unheard.
  g_signal_connect (gpe->file_selection, "filename_changed",
                    G_CALLBACK (vesk_path_editor_filesel_callback), gpe);
  gtk_widget_show (gpe->file_selection);

  // Segments are taken while the rest is not empty: a trailing ";" adds
  // nothing, an empty segment between two adds an empty folder.
  GList *items = nullptr;
  // For "a;;b;" the segments are "a", "" and "b", and the count ends at 3. Nothing is selected and
  // "path_changed" is not emitted while the list is filled.
  for (const gchar *rest = path; *rest;)
    {
      const gchar *separator = std::strchr (rest, ';');
      const size_t length = separator ? size_t (separator - rest) : std::strlen (rest);
      gchar *folder = g_strndup (rest, length);
      items = g_list_append (items, new_item (gpe, folder));
      g_free (folder);
      gpe->number_of_items++;
      // An empty segment has length 0 and does not advance here; the skipped ";" below then moves
      // the loop on.
      rest += length;
      if (*rest == ';')
        rest++;
    }
  if (items)
    gtk_list_append_items (GTK_LIST (gpe->dir_list), items);

  return GTK_WIDGET (gpe);
}

// Joins the stored folders in list order into a string that the caller frees. An empty list gives
// null, not an empty string, so callers have to allow for both.
gchar *
vesk_path_editor_get_path (VeskPathEditor *gpe)
{
  vesk_return_val_if_fail (gpe != NULL, g_strdup (""));
  vesk_return_val_if_fail (VESK_IS_PATH_EDITOR (gpe), g_strdup (""));

  GString *path = nullptr;
  for (GList *l = gpe->dir_list ? GTK_LIST (gpe->dir_list)->children : nullptr; l; l = l->next)
    {
      auto *folder = static_cast<const gchar *> (g_object_get_data (G_OBJECT (l->data), folder_key));
      // Tests whether there is a string yet, not whether it has text, so a leading empty folder
      // keeps its place: "" and "b" give ";b", which splits into the same two folders again.
      if (path)
        g_string_append_c (path, ';');
      else
        path = g_string_new (nullptr);
      g_string_append (path, folder ? folder : "");
    }
  return path ? g_string_free (path, FALSE) : nullptr;
}
