// The document index window and its file "ideas".

#include "dialogs/docindex.h"

#include "config/vesk_dirs.h"
#include "model/veskimage.h"
#include "platform/intl.h"
#include "platform/regular_file.h"
#include "platform/safe_file.h"
#include "widgets/vesk_dnd.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Keeps an ordered list of file names without duplicates, shows it in a window and stores it with
// the window's geometry in "ideas". While the window is open, its list store holds the names;
// while it is closed, saved_entries and the saved geometry do. Opening the window moves the names
// from memory, or else from the file, into the store, and closing it writes the file and copies
// them back. Helpers such as row_count and find_row use document_index directly, so it must be set
// when they run. Opening files is left to the hooks.
DocumentIndex *document_index = nullptr;
DocumentIndexHooks document_index_hooks = {};

namespace {

void open_file (const char *name)
{
  if (document_index_hooks.file_open)
    document_index_hooks.file_open (name, name);
}

// The list and geometry for the time the window is closed. The list stays empty while the window
// is open, since additions then go to the store.
std::vector<std::string> saved_entries;
int saved_x = 0, saved_y = 0, saved_width = 0, saved_height = 0;

const GtkTargetEntry uri_list_target = { const_cast<gchar *> ("text/uri-list"), 0, 0 };

void index_insert_entry (const char *text, int position, gboolean select);

void index_skip_space (FILE *fp)
{
  int c;
  while ((c = std::getc (fp)) != EOF && g_ascii_isspace (c))
    ;
  // At the end of the file nothing is put back, so the stream's end-of-file flag stays set;
  // document_index_file_read_name relies on it to stop after the last entry.
  if (c != EOF)
    std::ungetc (c, fp);
}

// Reads "ideas" into memory: geometry and every entry.
void index_read_saved ()
{
  FILE *fp = document_index_file_open (&saved_x, &saved_y, &saved_width, &saved_height);
  if (!fp)
    return;
  while (char *name = document_index_file_read_name (fp))
    {
      // A name that the file lists twice is kept once, at its first place, as index_insert_entry
      // would do.
      if (std::find (saved_entries.begin (), saved_entries.end (), name) == saved_entries.end ())
        saved_entries.emplace_back (name);
      g_free (name);
    }
  std::fclose (fp);
}

int row_count ()
{
  return gtk_tree_model_iter_n_children (GTK_TREE_MODEL (document_index->store), nullptr);
}

// Returns the index of the first row with exactly this text, or -1. The model hands out a copy of
// each label, which has to be freed on every round.
int find_row (const char *text)
{
  GtkTreeModel *model = GTK_TREE_MODEL (document_index->store);
  GtkTreeIter iter;
  int i = 0;
  for (gboolean ok = gtk_tree_model_get_iter_first (model, &iter); ok;
       ok = gtk_tree_model_iter_next (model, &iter), i++)
    {
      char *label = nullptr;
      gtk_tree_model_get (model, &iter, 0, &label, -1);
      bool same = label && std::strcmp (label, text) == 0;
      g_free (label);
      if (same)
        return i;
    }
  return -1;
}

// The selected row's index, or -1.
int selected_row ()
{
  GtkTreeSelection *sel = gtk_tree_view_get_selection (GTK_TREE_VIEW (document_index->entry_tree));
  GtkTreeModel *model;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected (sel, &model, &iter))
    return -1;
  GtkTreePath *path = gtk_tree_model_get_path (model, &iter);
  int index = gtk_tree_path_get_indices (path)[0];
  gtk_tree_path_free (path);
  return index;
}

void select_row (int index)
{
  GtkTreeIter iter;
  if (!gtk_tree_model_iter_nth_child (GTK_TREE_MODEL (document_index->store), &iter, nullptr,
                                      index))
    return;
  gtk_tree_selection_select_iter (
    gtk_tree_view_get_selection (GTK_TREE_VIEW (document_index->entry_tree)), &iter);
}

std::string row_text (int index)
{
  GtkTreeIter iter;
  std::string out;
  if (gtk_tree_model_iter_nth_child (GTK_TREE_MODEL (document_index->store), &iter, nullptr,
                                     index))
    {
      char *label = nullptr;
      gtk_tree_model_get (GTK_TREE_MODEL (document_index->store), &iter, 0, &label, -1);
      out = label ? label : "";
      g_free (label);
    }
  return out;
}

void remove_row (int index)
{
  GtkTreeIter iter;
  if (gtk_tree_model_iter_nth_child (GTK_TREE_MODEL (document_index->store), &iter, nullptr,
                                     index))
    gtk_list_store_remove (document_index->store, &iter);
}

void status (const char *text)
{
  // Removing the previous message first keeps a single message in this context instead of a
  // growing stack.
  gtk_statusbar_pop (GTK_STATUSBAR (document_index->status_bar), document_index->status_context);
  gtk_statusbar_push (GTK_STATUSBAR (document_index->status_bar), document_index->status_context,
                      text);
}

void index_insert_entry (const char *text, int position, gboolean select)
{
  if (document_index)
    {
      // A name that is already listed keeps its place and the selection does not change.
      if (find_row (text) >= 0)
        return;
      GtkTreeIter iter;
      gtk_list_store_insert_with_values (document_index->store, &iter, position, 0, text, -1);
      if (select)
        gtk_tree_selection_select_iter (
          gtk_tree_view_get_selection (GTK_TREE_VIEW (document_index->entry_tree)), &iter);
      return;
    }
  // The file has to be read before the first addition: otherwise the next save would replace all
  // its entries by the new one. With A and B in the file, adding C at position 0 gives C, A, B.
  if (saved_entries.empty ())
    index_read_saved ();
  if (std::find (saved_entries.begin (), saved_entries.end (), text) != saved_entries.end ())
    return;
  // A negative position or one at or past the end appends. This also covers position 0 in an empty
  // list.
  if (position < 0 || size_t (position) >= saved_entries.size ())
    saved_entries.emplace_back (text);
  else
    saved_entries.insert (saved_entries.begin () + position, text);
}

struct OpenSearch
{
  const char *name;
  bool found;
};

// Opens the file unless an image with exactly the same file name is already open, in which case
// nothing happens. The lambda captures nothing, so that it can be passed as a plain function
// pointer; the search travels through the data argument.
void index_open_entry (const char *text)
{
  OpenSearch search{ text, false };
  vimage_foreach (
    [] (gpointer image, gpointer data) {
      auto *s = static_cast<OpenSearch *> (data);
      const char *name = static_cast<VeskImage *> (image)->filename;
      if (name && std::strcmp (name, s->name) == 0)
        s->found = true;
    },
    &search);
  if (!search.found)
    open_file (text);
}

void index_row_activated (GtkTreeView *, GtkTreePath *path, GtkTreeViewColumn *, gpointer)
{
  // The text is a copy, so it stays valid whatever opening the file does to the list.
  std::string text = row_text (gtk_tree_path_get_indices (path)[0]);
  index_open_entry (text.c_str ());
}

// Returns how far the entry really moved, which the callers compare with the offset they asked
// for. In a list of three, moving row 2 by 1 is clamped to target 2 and returns 0, so the "Down"
// button reports that the file cannot be moved.
int index_move_entry (int index, int offset)
{
  int last = row_count () - 1;
  int target = std::clamp (index + offset, 0, std::max (last, 0));
  if (target != index)
    {
      std::string text = row_text (index);
      // The row must go before it is inserted again, or the duplicate check would find it and
      // insert nothing. The target needs no correction: moving A down in A, B, C leaves B, C, and
      // inserting at 1 gives B, A, C.
      remove_row (index);
      index_insert_entry (text.c_str (), target, TRUE);
    }
  return target - index;
}

void index_up_clicked (GtkWidget *, gpointer)
{
  int index = selected_row ();
  if (index < 0)
    status (_("There's no selection to move up."));
  else if (index_move_entry (index, -1) != -1)
    status (_("This file cannot be moved up."));
}

void index_down_clicked (GtkWidget *, gpointer)
{
  int index = selected_row ();
  if (index < 0)
    status (_("There's no selection to move down."));
  else if (index_move_entry (index, 1) != 1)
    status (_("This file cannot be moved down."));
}

void index_remove_clicked (GtkWidget *, gpointer)
{
  int index = selected_row ();
  if (index < 0)
    {
      status (_("There's no selection to remove."));
      return;
    }
  remove_row (index);
  int n = row_count ();
  // The next row has moved up into the freed index and gets selected. After removing row 4 of
  // five, the last, min (4, 3) selects the new last row.
  if (n > 0)
    select_row (std::min (index, n - 1));
}

void index_open_clicked (GtkWidget *widget, gpointer)
{
  if (document_index_hooks.file_open_dialog)
    document_index_hooks.file_open_dialog (widget, nullptr);
}

void index_close_clicked (GtkWidget *, gpointer)
{
  document_index_free (document_index);
}

void index_drop (GtkWidget *, GdkDragContext *context, gint, gint, GtkSelectionData *data,
                 guint, guint time, gpointer)
{
  gboolean ok = FALSE;
  if (data && data->data && data->length > 0)
    {
      ok = TRUE;
      // Dropped files are opened through the hook; they are not put into the list here.
      for (const std::string &name :
           vesk_dnd_file_names (reinterpret_cast<const char *> (data->data),
                                size_t (data->length)))
        open_file (name.c_str ());
    }
  gtk_drag_finish (context, ok, FALSE, time);
}

// Must run while the window exists and document_index still points to it, because the rows are
// read through that global.
void index_remember_state (DocumentIndex *docindex)
{
  gtk_window_get_position (GTK_WINDOW (docindex->window), &saved_x, &saved_y);
  gtk_window_get_size (GTK_WINDOW (docindex->window), &saved_width, &saved_height);
  std::vector<std::string> entries;
  for (int i = 0, n = row_count (); i < n; i++)
    entries.push_back (row_text (i));
  saved_entries = std::move (entries);
}

gboolean index_window_delete (GtkWidget *, GdkEvent *, gpointer data)
{
  auto *docindex = static_cast<DocumentIndex *> (data);
  document_index_save (docindex);
  index_remember_state (docindex);
  document_index = nullptr;
  g_free (docindex);
  // FALSE lets GTK go on and destroy the window. The rows and geometry have been taken by then,
  // and the cleared global lets the next command build a new window.
  return FALSE;
}

gboolean index_release_size (gpointer data)
{
  auto *window = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (data), "window"));
  // The window may have been destroyed before the idle moment came, so the stored pointer is only
  // compared until it proves to be the open window.
  if (document_index && window == document_index->window)
    gtk_widget_set_size_request (window, -1, -1);
  g_object_unref (G_OBJECT (data));
  // FALSE removes the idle handler after this one run; the token was made for it alone and is
  // released above.
  return FALSE;
}

void document_index_load ()
{
  FILE *fp = nullptr;
  // A list in memory already includes the file's entries and any later additions, so the file is
  // opened only when memory holds none.
  if (saved_entries.empty ())
    fp = document_index_file_open (&saved_x, &saved_y, &saved_width, &saved_height);
  GtkWidget *window = document_index->window;
  if (saved_entries.empty () && !fp)
    {
      gtk_widget_show (window);
      return;
    }
  if (saved_width > 0 && saved_height > 0)
    {
      // The cap keeps an absurd number in the file from becoming the window's size: a width of
      // 2000000000 is requested as 10000.
      gtk_widget_set_size_request (window, std::min (saved_width, 10000),
                                   std::min (saved_height, 10000));
      // The forced size goes in the next idle moment, so the user can
      // shrink the window again.
      GObject *token = G_OBJECT (g_object_new (G_TYPE_OBJECT, nullptr));
      g_object_set_data (token, "window", window);
      g_idle_add (index_release_size, token);
    }
  gtk_widget_show (window);
  gtk_window_move (GTK_WINDOW (window), saved_x, saved_y);

  if (fp)
    {
      index_skip_space (fp);
      while (char *name = document_index_file_read_name (fp))
        {
          index_insert_entry (name, -1, TRUE);
          g_free (name);
        }
      std::fclose (fp);
    }
  else
    {
      // Emptying saved_entries leaves the store as the only list while the window is open. Each
      // insertion selects its row, so the last one added ends up selected.
      std::vector<std::string> entries = std::move (saved_entries);
      saved_entries.clear ();
      for (const std::string &text : entries)
        index_insert_entry (text.c_str (), -1, TRUE);
    }
}

void index_window_create (int x, int y)
{
  // Set before anything is loaded: the helpers reach the store through this global, and without it
  // index_insert_entry would add to saved_entries instead.
  document_index = g_new0 (DocumentIndex, 1);
  DocumentIndex *d = document_index;
  d->title = _("Document Index");

  d->store = gtk_list_store_new (1, G_TYPE_STRING);
  d->entry_tree = gtk_tree_view_new_with_model (GTK_TREE_MODEL (d->store));
  // The tree view holds its own reference, so the store now lives as long as the view and goes
  // away with the window.
  g_object_unref (d->store);
  gtk_tree_view_set_headers_visible (GTK_TREE_VIEW (d->entry_tree), FALSE);
  gtk_tree_view_insert_column_with_attributes (GTK_TREE_VIEW (d->entry_tree), -1, "",
                                               gtk_cell_renderer_text_new (), "text", 0,
                                               nullptr);
  // At most one row is selected in this mode, which selected_row depends on.
  gtk_tree_selection_set_mode (gtk_tree_view_get_selection (GTK_TREE_VIEW (d->entry_tree)),
                               GTK_SELECTION_BROWSE);
  g_signal_connect (d->entry_tree, "row-activated", G_CALLBACK (index_row_activated), nullptr);
  gtk_drag_dest_set (d->entry_tree, GTK_DEST_DEFAULT_ALL, &uri_list_target, 1,
                     GDK_ACTION_COPY);
  g_signal_connect (d->entry_tree, "drag_data_received", G_CALLBACK (index_drop), nullptr);

  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_ALWAYS);
  gtk_container_add (GTK_CONTAINER (scrolled), d->entry_tree);

  d->window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
  gtk_container_set_border_width (GTK_CONTAINER (d->window), 0);
  gtk_window_set_title (GTK_WINDOW (d->window), d->title);
  g_signal_connect (d->window, "delete_event", G_CALLBACK (index_window_delete), d);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (d->window), vbox);

  GtkWidget *toolbar = gtk_toolbar_new ();
  gtk_toolbar_set_orientation (GTK_TOOLBAR (toolbar), GTK_ORIENTATION_HORIZONTAL);
  gtk_toolbar_set_style (GTK_TOOLBAR (toolbar), GTK_TOOLBAR_BOTH);
  struct { const char *label, *tooltip, *private_tip; GCallback callback; } buttons[] = {
    { N_("Open"), N_("Open a file"), "Toolbar/Open", G_CALLBACK (index_open_clicked) },
    { N_("Up"), N_("Move the selected entry up in the index"), "Toolbar/Up",
      G_CALLBACK (index_up_clicked) },
    { N_("Down"), N_("Move the selected entry down in the index"), "Toolbar/Down",
      G_CALLBACK (index_down_clicked) },
    { N_("Remove"), N_("Remove the selected entry from the index"), "Toolbar/Remove",
      G_CALLBACK (index_remove_clicked) },
    { N_("Close"), N_("Close the Document Index"), "Toolbar/Hide",
      G_CALLBACK (index_close_clicked) },
  };
  for (const auto &b : buttons)
    {
      GtkWidget *item = gtk_toolbar_append_item (GTK_TOOLBAR (toolbar), _(b.label), _(b.tooltip),
                                                 b.private_tip, nullptr, b.callback, nullptr);
      gtk_button_set_relief (GTK_BUTTON (item), GTK_RELIEF_NONE);
    }
  gtk_box_pack_start (GTK_BOX (vbox), toolbar, FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (vbox), scrolled, TRUE, TRUE, 0);

  d->status_bar = gtk_statusbar_new ();
  d->status_context =
    gtk_statusbar_get_context_id (GTK_STATUSBAR (d->status_bar), "main context");
  gtk_statusbar_push (GTK_STATUSBAR (d->status_bar), d->status_context,
                      _("GTK successfully started"));
  gtk_box_pack_start (GTK_BOX (vbox), d->status_bar, FALSE, FALSE, 0);
  gtk_widget_show_all (vbox);

  document_index_load ();
  // A given position overrides the stored one that loading has just applied. Negative values, as
  // the menu command passes, keep the stored one.
  if (x >= 0 && y >= 0)
    gtk_window_move (GTK_WINDOW (d->window), x, y);
}

bool write_index (const std::vector<std::string> &entries, int x, int y, int width, int height)
{
  GString *text = g_string_new (nullptr);
  g_string_append_printf (text, "%d %d %d %d\n", x, y, width, height);
  // The length in bytes goes in front, so a name may contain spaces: "/a b.png" is written as "8
  // /a b.png".
  for (const std::string &e : entries)
    g_string_append_printf (text, "%d %s\n", int (e.size ()), e.c_str ());
  char *path = vesk_personal_rc_file ("ideas");
  // Written aside and renamed, so a failed write keeps the old index.
  gboolean ok = safe_file_write_all (path, std::string_view (text->str, text->len), false);
  g_free (path);
  g_string_free (text, TRUE);
  return ok;
}

} // namespace

// Reads one decimal number and the white space on both sides of it. Without digits the result is 0
// and the character that stopped it stays in the stream; at the end of the file it is 0 too, so an
// empty file gives a geometry of four zeros.
int index_read_int (FILE *fp)
{
  index_skip_space (fp);
  int c = std::getc (fp);
  bool negative = false;
  if (c == '-')
    {
      negative = true;
      index_skip_space (fp);
      c = std::getc (fp);
    }
  long long value = 0;
  while (c != EOF && g_ascii_isdigit (c))
    {
      // Digits past INT_MAX are consumed but no longer added, so value stays far below the limit
      // of long long. It is then cut to INT_MAX: "99999999999" gives 2147483647, and with a minus
      // sign -2147483647, which also fits an int.
      if (value < INT_MAX)
        value = value * 10 + (c - '0');
      c = std::getc (fp);
    }
  if (c != EOF)
    std::ungetc (c, fp);
  index_skip_space (fp);
  value = std::min<long long> (value, INT_MAX);
  return int (negative ? -value : value);
}

// On success the stream stands at the first entry's length and the caller must close it. When the
// file cannot be opened the four values are left as they were.
FILE *document_index_file_open (int *x, int *y, int *width, int *height)
{
  char *path = vesk_personal_rc_file ("ideas");
  FILE *fp = regular_file_open (path, "r");
  g_free (path);
  if (!fp)
    return nullptr;
  *x = index_read_int (fp);
  *y = index_read_int (fp);
  *width = index_read_int (fp);
  *height = index_read_int (fp);
  return fp;
}

char *document_index_file_read_name (FILE *fp)
{
  if (!fp || std::feof (fp) || std::ferror (fp))
    return nullptr;
  int length = index_read_int (fp);
  // A length that is zero, negative, not a number or above the limit ends the list, since the
  // start of the next entry can no longer be found.
  if (length <= 0 || length > DOCUMENT_INDEX_MAX_ENTRY)
    return nullptr;
  char *name = g_new (char, length + 1);
  size_t got = std::fread (name, 1, size_t (length), fp);
  // A file cut off in the middle of a name still gives the part that is there: with length 10 and
  // 4 bytes left, a name of 4 bytes. Only an entry without any bytes counts as the end.
  if (got == 0)
    {
      g_free (name);
      return nullptr;
    }
  name[got] = '\0';
  index_skip_space (fp);
  return name;
}

void document_index_add (const char *filename)
{
  if (!filename || !*filename)
    return;
  // New files go to the top. With the window closed this changes only the list in memory, which is
  // written by document_index_free.
  index_insert_entry (filename, 0, TRUE);
}

void document_index_cmd_callback (GtkWidget *, gpointer)
{
  if (document_index)
    gtk_window_present (GTK_WINDOW (document_index->window));
  else
    index_window_create (-1, -1);
}

void document_index_save (DocumentIndex *docindex)
{
  if (docindex)
    {
      int x, y, width, height;
      gtk_window_get_position (GTK_WINDOW (docindex->window), &x, &y);
      gtk_window_get_size (GTK_WINDOW (docindex->window), &width, &height);
      std::vector<std::string> entries;
      // The rows come from the global window, so a docindex that is given must be the one that is
      // open.
      for (int i = 0, n = row_count (); i < n; i++)
        entries.push_back (row_text (i));
      write_index (entries, x, y, width, height);
      return;
    }
  if (!saved_entries.empty ())
    write_index (saved_entries, saved_x, saved_y, saved_width, saved_height);
  else
    {
      char *path = vesk_personal_rc_file ("ideas");
      safe_file_write_all (path, "", false);
      g_free (path);
    }
}

void document_index_free (DocumentIndex *docindex)
{
  // With no window, no entries and no size, the index was never loaded or used in this session.
  // Saving would then empty the file and lose the entries it holds, so it is skipped.
  if (docindex || !saved_entries.empty () || saved_width != 0 || saved_height != 0)
    document_index_save (docindex);
  if (docindex)
    {
      // The state is read from the live window, so this has to come before the destruction.
      // Destroying it directly sends no "delete_event", so index_window_delete does not run as
      // well.
      index_remember_state (docindex);
      document_index = nullptr;
      gtk_widget_destroy (docindex->window);
      g_free (docindex);
    }
}

void document_index_exit ()
{
  document_index_free (document_index);
}

std::vector<std::string> document_index_entries ()
{
  // With the window closed this is the list in memory as it stands; the file is not read for it,
  // so the result can be empty although "ideas" has entries.
  if (!document_index)
    return saved_entries;
  std::vector<std::string> out;
  for (int i = 0, n = row_count (); i < n; i++)
    out.push_back (row_text (i));
  return out;
}
