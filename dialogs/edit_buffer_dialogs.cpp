// The named buffers as the user meets them: "Cut Named" and "Copy Named"
// ask for a name, "Paste Named" opens a list of the buffers to paste from.

#include "dialogs/edit_buffer_dialogs.h"

#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "model/edit_buffer.h"
#include "model/veskimage.h"
#include "platform/intl.h"
#include "tools/tools.h"
#include "widgets/button_row.h"
#include "widgets/query_box.h"

// ---------------------------------------------------------------------------
// Cut Named and Copy Named.

// The box is tied to the image's "destroy", so the image is still there.
static void cut_named_buffer_callback (GtkWidget *, gpointer data, gpointer value)
{
  // The callback owns the name it is handed and frees it once the buffer has been added.
  VeskImage *image = VESK_IMAGE (data);
  char *name = static_cast<char *> (value);
  // The active drawable is looked up now, when the name is confirmed, not when the menu command
  // was chosen. If the cut yields no buffer, nothing is added, but the name is still freed.
  if (TileManager *buffer = edit_cut (image, vesk_image_active_drawable (image)))
    named_buffer_add (buffer, name);
  g_free (name);
  // The displays are flushed here because a cut alters the image; the copy callback below leaves
  // this out.
  vdisplays_flush ();
}

static void copy_named_buffer_callback (GtkWidget *, gpointer data, gpointer value)
{
  VeskImage *image = VESK_IMAGE (data);
  char *name = static_cast<char *> (value);
  if (TileManager *buffer = edit_copy (image, vesk_image_active_drawable (image)))
    named_buffer_add (buffer, name);
  g_free (name);
}

// Returns as soon as the box is shown. The cut or copy happens later, in the callback, which gets
// the image as its data.
static void ask_buffer_name (VeskImage *image, const char *title, QueryFunc callback)
{
  GtkWidget *qbox = string_query_dialog (title, _("Enter a name for this buffer"), nullptr,
                                         G_OBJECT (image), "destroy", callback, image);
  gtk_widget_show (qbox);
}

gboolean edit_display_cut_named (VDisplay *display)
{
  vesk_return_val_if_fail (display != NULL && VESK_IS_IMAGE (display->image), FALSE);
  // Halts the active tool on this display before the name is asked for; the copy command does not
  // do this.
  active_tool_control (HALT, display);
  ask_buffer_name (display->image, _("Cut Named"), cut_named_buffer_callback);
  // TRUE says that the box was opened, not that anything was cut: the user may still cancel, or
  // the cut may yield nothing.
  return TRUE;
}

gboolean edit_display_copy_named (VDisplay *display)
{
  vesk_return_val_if_fail (display != NULL && VESK_IS_IMAGE (display->image), FALSE);
  ask_buffer_name (display->image, _("Copy Named"), copy_named_buffer_callback);
  return TRUE;
}

// ---------------------------------------------------------------------------
// The named-buffer dialog.

enum
{
  COLUMN_NAME,
  // A plain pointer that the list store neither owns nor follows, so a row can outlive its buffer.
  // Read it through paste_named_selected, which checks it first.
  COLUMN_BUFFER,
  N_COLUMNS
};

// One open dialog; freed with its window.
struct PasteNamedDialog
{
  GtkWidget *shell;
  GtkWidget *list;            // a tree view of the buffers' names
  // The dialog keeps its own reference from creation until paste_named_free, next to the one the
  // tree view holds.
  GtkListStore *store;
  VeskImage *image;           // weak: none once the image is gone
};

// Rebuilds all rows from the global named_buffers list, in that list's order, then selects the
// first. With no buffers the list stays empty and nothing is selected.
static void paste_named_fill_list (PasteNamedDialog *pn)
{
  gtk_list_store_clear (pn->store);
  for (GSList *l = named_buffers; l; l = l->next)
    {
      NamedBuffer *nb = static_cast<NamedBuffer *> (l->data);
      GtkTreeIter iter;
      gtk_list_store_append (pn->store, &iter);
      gtk_list_store_set (pn->store, &iter, COLUMN_NAME, nb->name, COLUMN_BUFFER, nb, -1);
    }

  GtkTreeIter first;
  if (gtk_tree_model_get_iter_first (GTK_TREE_MODEL (pn->store), &first))
    gtk_tree_selection_select_iter (gtk_tree_view_get_selection (GTK_TREE_VIEW (pn->list)),
                                    &first);
}

// The selected buffer, when it still exists (another dialog may have
// deleted it).
static NamedBuffer *paste_named_selected (PasteNamedDialog *pn)
{
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected (gtk_tree_view_get_selection (GTK_TREE_VIEW (pn->list)),
                                        &model, &iter))
    return nullptr;
  gpointer nb = nullptr;
  gtk_tree_model_get (model, &iter, COLUMN_BUFFER, &nb, -1);
  // g_slist_find compares addresses only, so a row left over from a deleted buffer is tested
  // without reading the buffer itself.
  return g_slist_find (named_buffers, nb) ? static_cast<NamedBuffer *> (nb) : nullptr;
}

static void paste_named_free (GtkWidget *, gpointer data)
{
  PasteNamedDialog *pn = static_cast<PasteNamedDialog *> (data);
  // Without this, the image's later end would write null into the freed record. When the field is
  // already null, the image has gone and the weak pointer went with it.
  if (pn->image)
    g_object_remove_weak_pointer (G_OBJECT (pn->image), reinterpret_cast<gpointer *> (&pn->image));
  // Gives up the creation reference; the tree view releases its own.
  g_object_unref (pn->store);
  g_free (pn);
}

// The first two kinds share edit_paste and differ only in its last argument: FALSE for PASTE_ONTO,
// TRUE for PASTE_INTO. PASTE_AS_NEW takes another function and needs no drawable.
enum PasteKind
{
  PASTE_ONTO,
  PASTE_INTO,
  PASTE_AS_NEW
};

static void paste_named_buffer (PasteNamedDialog *pn, PasteKind kind)
{
  NamedBuffer *nb = paste_named_selected (pn);
  // With no valid selection, or once the image is gone, nothing is pasted, yet the dialog still
  // closes.
  if (nb && pn->image)
    {
      if (kind == PASTE_AS_NEW)
        edit_paste_as_new (pn->image, nb->buffer);
      else
        edit_paste (pn->image, vesk_image_active_drawable (pn->image), nb->buffer,
                    kind == PASTE_INTO);
    }
  // Destroying the shell runs paste_named_free, so pn must not be touched after this line.
  gtk_widget_destroy (pn->shell);
  vdisplays_flush ();
}

static void paste_named_paste_callback (GtkWidget *, gpointer data)
{
  paste_named_buffer (static_cast<PasteNamedDialog *> (data), PASTE_ONTO);
}

static void paste_named_paste_into_callback (GtkWidget *, gpointer data)
{
  paste_named_buffer (static_cast<PasteNamedDialog *> (data), PASTE_INTO);
}

static void paste_named_paste_as_new_callback (GtkWidget *, gpointer data)
{
  paste_named_buffer (static_cast<PasteNamedDialog *> (data), PASTE_AS_NEW);
}

static void paste_named_delete_callback (GtkWidget *, gpointer data)
{
  PasteNamedDialog *pn = static_cast<PasteNamedDialog *> (data);
  named_buffer_delete (paste_named_selected (pn));
  // Refilling moves the selection back to the first row. Only this dialog is refilled; another
  // open one keeps its row for the deleted buffer until its own next refill.
  paste_named_fill_list (pn);
}

static void paste_named_cancel_callback (GtkWidget *, gpointer data)
{
  gtk_widget_destroy (static_cast<PasteNamedDialog *> (data)->shell);
}

static gboolean paste_named_delete_event (GtkWidget *, GdkEvent *, gpointer data)
{
  paste_named_cancel_callback (nullptr, data);
  // The window is already destroyed by now; TRUE stops GTK's default handler from destroying it
  // again.
  return TRUE;
}

static GtkWidget *paste_named_dialog_new (VeskImage *image)
{
  PasteNamedDialog *pn = g_new0 (PasteNamedDialog, 1);
  pn->image = image;
  // GObject stores the address of this field and clears it when the image goes, so the record has
  // to stay at one place in memory until the weak pointer is removed.
  g_object_add_weak_pointer (G_OBJECT (image), reinterpret_cast<gpointer *> (&pn->image));

  pn->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (pn->shell), "paste_named_buffer", "Vesk");
  gtk_window_set_title (GTK_WINDOW (pn->shell), _("Paste Named Buffer"));
  gtk_window_set_position (GTK_WINDOW (pn->shell), GTK_WIN_POS_MOUSE);
  g_signal_connect (pn->shell, "delete_event", G_CALLBACK (paste_named_delete_event), pn);
  // Cancel, the window manager's close and the three pastes all end in "destroy", which makes this
  // the one place where the record is freed.
  g_signal_connect (pn->shell, "destroy", G_CALLBACK (paste_named_free), pn);

  ButtonRowItem action_items[] = {
    { N_("Delete"), paste_named_delete_callback, pn, nullptr },
    { N_("Cancel"), paste_named_cancel_callback, pn, nullptr },
  };
  make_button_row (pn->shell, action_items, G_N_ELEMENTS (action_items), -1);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 1);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (pn->shell)->vbox), vbox, TRUE, TRUE, 0);

  GtkWidget *label = gtk_label_new (_("Select a buffer to paste:"));
  gtk_box_pack_start (GTK_BOX (vbox), label, FALSE, FALSE, 0);

  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request (scrolled, 125, 150);
  gtk_box_pack_start (GTK_BOX (vbox), scrolled, TRUE, TRUE, 0);

  pn->store = gtk_list_store_new (N_COLUMNS, G_TYPE_STRING, G_TYPE_POINTER);
  pn->list = gtk_tree_view_new_with_model (GTK_TREE_MODEL (pn->store));
  gtk_tree_view_set_headers_visible (GTK_TREE_VIEW (pn->list), FALSE);
  gtk_tree_view_insert_column_with_attributes (GTK_TREE_VIEW (pn->list), -1, nullptr,
                                               gtk_cell_renderer_text_new (), "text",
                                               COLUMN_NAME, nullptr);
  // Browse mode keeps one row selected while the user clicks about, so the buttons find no
  // selection only when the list is empty.
  gtk_tree_selection_set_mode (gtk_tree_view_get_selection (GTK_TREE_VIEW (pn->list)),
                               GTK_SELECTION_BROWSE);
  gtk_container_add (GTK_CONTAINER (scrolled), pn->list);
  // Must come after the store and the view exist, since it fills the one and selects in the other.
  paste_named_fill_list (pn);

  GtkWidget *paste_row = gtk_hbox_new (TRUE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), paste_row, FALSE, FALSE, 0);
  // N_ only marks these labels for translation; the loop below translates them with _ when it
  // makes the buttons.
  struct
  {
    const char *label;
    GCallback callback;
  } const pastes[] = {
    { N_("Paste"), G_CALLBACK (paste_named_paste_callback) },
    { N_("Paste Into"), G_CALLBACK (paste_named_paste_into_callback) },
    { N_("Paste As New"), G_CALLBACK (paste_named_paste_as_new_callback) },
  };
  for (const auto &p : pastes)
    {
      GtkWidget *button = gtk_button_new_with_label (_(p.label));
      g_signal_connect (button, "clicked", p.callback, pn);
      gtk_box_pack_start (GTK_BOX (paste_row), button, TRUE, TRUE, 0);
    }

  gtk_widget_show_all (vbox);
  gtk_widget_show (pn->shell);
  return pn->shell;
}

gboolean edit_display_paste_named (VDisplay *display)
{
  vesk_return_val_if_fail (display != NULL && VESK_IS_IMAGE (display->image), FALSE);
  // Each call makes a new dialog, so several can be open at once, even for the same image.
  paste_named_dialog_new (display->image);
  vdisplays_flush ();
  return TRUE;
}
