// The "Paths" page of the Layers & Channels window: one row per path of the
// shown image with a picture of its curve and a padlock, the path actions
// and the edit modes of the Bezier select tool.

#include "dialogs/paths_dialog.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "dialogs/channels_paths_icons.h"
#include "display/menu_hooks.h"
#include "display/vdisplay.h"
#include "model/pdb_id.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "platform/intl.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"
#include "tools/bezier_select.h"
#include "widgets/ops_buttons.h"
#include "widgets/query_box.h"
#include "widgets/shared_tooltips.h"

#include <gdk/gdkkeysyms.h>

#include <cstring>
#include <initializer_list>

// Shows the paths of one image as list rows and keeps the rows, the image's path list and the
// Bezier select tool in step. A row and its path sit at the same index, so an action that inserts
// or removes one does the same to the other. Choosing a row loads its path into the tool. Drawing
// goes to the row named by the list's last_selected_row, so helpers move that field while they
// draw and then put it back. Rows borrow their paths from the image's list and must be cleared
// when that list goes away. The shared state is the paths_dialog record, null while no page
// exists.
PathsDialog *paths_dialog = nullptr;

namespace {

// The data of one list row.
struct PathWidget
{
  // Owned by the row only when it is a preview; the shared icon belongs to the page and is
  // released in paths_dialog_destroy.
  GdkPixmap *paths_pixmap;   // own preview, or the shared path icon
  // Borrowed from the image's path list: freeing the row leaves the path alone, and the row must
  // not outlive it.
  Path *bzp;
};

// The one-path clipboard, shared by all images.
Path *copy_pp = nullptr;

// One-bit pictures: the path icon (21 × 21) and the padlock (20 × 20).
constexpr int path_icon_size = 21;
// Bitmap rows are padded to whole bytes, so 21 pixels take 3 bytes and the table holds 21 × 3 = 63
// bytes.
const unsigned char path_icon_bits[] = {
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x10,
  0x00, 0x40, 0x08, 0x00, 0x20, 0x08, 0x00, 0x10, 0x04, 0x00, 0x08, 0x04, 0xe0, 0x07, 0x02,
  0x10, 0x00, 0x02, 0x08, 0x00, 0x01, 0x08, 0x80, 0x00, 0x04, 0x40, 0x00, 0x04, 0x20, 0x00,
  0x04, 0x18, 0x00, 0x38, 0x07, 0x00, 0xc4, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00,
  0x00, 0x00, 0x00,
};
constexpr int lock_icon_size = 20;
const unsigned char lock_bits[] = {
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x3f, 0x00,
  0x60, 0x60, 0x00, 0x20, 0x40, 0x00, 0x20, 0x40, 0x00, 0x20, 0x40, 0x00, 0x20, 0x40, 0x00,
  0xf8, 0xff, 0x01, 0xf8, 0xff, 0x01, 0xf8, 0xf9, 0x01, 0xf8, 0xf9, 0x01, 0xf8, 0xfd, 0x01,
  0xf8, 0xff, 0x01, 0xf8, 0xff, 0x01, 0xf8, 0xff, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

void paths_dialog_new_point_callback (GtkWidget *, gpointer);
void paths_dialog_add_point_callback (GtkWidget *, gpointer);
void paths_dialog_delete_point_callback (GtkWidget *, gpointer);
void paths_dialog_edit_point_callback (GtkWidget *, gpointer);

// Shift+click turns the selection into a path the advanced way; the other
// modifiers do nothing.
void do_nothing (GtkWidget *, gpointer)
{
}

OpsButtonCallback to_path_ext_callbacks[] = {
  paths_dialog_advanced_to_path_callback, do_nothing, do_nothing, do_nothing,
};

// paths_ops_button_set_sensitive finds these rows by index, for example 5 for Delete Path, so a
// reordering must be repeated in its entries table.
OpsButtonRow paths_ops_buttons[] = {
  { new_xpm, paths_dialog_new_path_callback, nullptr, N_("New Path"), nullptr, OPS_MOD_NONE },
  { duplicate_xpm, paths_dialog_dup_path_callback, nullptr, N_("Duplicate Path"), nullptr,
    OPS_MOD_NONE },
  { toselection_xpm, paths_dialog_path_to_sel_callback, nullptr, N_("Path to Selection"),
    nullptr, OPS_MOD_NONE },
  { topath_xpm, paths_dialog_sel_to_path_callback, to_path_ext_callbacks,
    N_("Selection to Path"), nullptr, OPS_MOD_NONE },
  { stroke_xpm, paths_dialog_stroke_path_callback, nullptr, N_("Stroke Path"), nullptr,
    OPS_MOD_NONE },
  { delete_xpm, paths_dialog_delete_path_callback, nullptr, N_("Delete Path"), nullptr,
    OPS_MOD_NONE },
  { nullptr, nullptr, nullptr, nullptr, nullptr, OPS_MOD_NONE },
};

// The order matches ids 1 to 4 of point_ops_button_set_sensitive, which uses id - 1 as the index
// here.
OpsButtonRow point_ops_buttons[] = {
  { pennorm_xpm, paths_dialog_new_point_callback, nullptr, N_("New Point"), nullptr,
    OPS_MOD_NONE },
  { penadd_xpm, paths_dialog_add_point_callback, nullptr, N_("Add Point"), nullptr,
    OPS_MOD_NONE },
  { pendel_xpm, paths_dialog_delete_point_callback, nullptr, N_("Delete Point"), nullptr,
    OPS_MOD_NONE },
  { penedit_xpm, paths_dialog_edit_point_callback, nullptr, N_("Edit Point"), nullptr,
    OPS_MOD_NONE },
  { nullptr, nullptr, nullptr, nullptr, nullptr, OPS_MOD_NONE },
};

// The record of a preview walk: the walker counts the sub-curves in the
// first field.
struct SegmentWalk
{
  // Must stay the first field, because the curve walker writes its count there without knowing the
  // rest of the record.
  int curve_index;
  // The number of points that begin a further sub-curve, which is also the index of the last
  // sub-curve: a path with two such points has sub-curves 0, 1 and 2.
  int further_curves;
  int last_curve;            // the sub-curve of the last kept point, -1: none
  // The last pixel of the previous batch; it means something only once last_curve is no longer -1.
  GdkPoint last;
};

GdkWindow *drawing_window ()
{
  return gdk_get_default_root_window ();
}

// The previews' graphics context, made on first use; short dashes for
// small previews.
GdkGC *preview_gc ()
{
  // The context needs the list widget for its colormap, so the first call must come after
  // paths_list has been made.
  if (!paths_dialog->gc)
    {
      paths_dialog->gc = gdk_gc_new (drawing_window ());
      static gint8 long_dashes[] = { 3, 3 }, short_dashes[] = { 3, 1 };
      // The dash pattern is chosen once, when the context is made: a preview size of 63 gives 3 on
      // and 1 off, 64 gives 3 on and 3 off.
      gdk_gc_set_dashes (paths_dialog->gc, 2, preview_size > 63 ? long_dashes : short_dashes, 2);
      gdk_color_parse ("black", &paths_dialog->black);
      gdk_colormap_alloc_color (gtk_widget_get_colormap (paths_dialog->paths_list),
                                &paths_dialog->black, FALSE, TRUE);
    }
  return paths_dialog->gc;
}

GtkCList *paths_clist ()
{
  return GTK_CLIST (paths_dialog->paths_list);
}

// Derives the preview size from the image, with the longer side taking preview_size pixels. At
// preview_size 64, an image of 512 × 256 has ratio 0.125 and a preview of 64 × 32. Without an
// image the earlier values stay.
void paths_dialog_preview_extents ()
{
  VeskImage *image = paths_dialog->vimage;
  if (!image)
    return;
  // Remembered so that paths_dialog_flush can tell when the image has been resized.
  paths_dialog->image_width = image->width;
  paths_dialog->image_height = image->height;
  // With previews off the rows show the 21-pixel icon, so its size replaces the scaled one and the
  // ratio is left as it was.
  if (preview_size == 0)
    {
      paths_dialog->vbox_width = paths_dialog->vbox_height = 21;
      return;
    }
  paths_dialog->ratio = double (preview_size) / MAX (image->width, image->height);
  // The lower bound keeps very narrow images drawable: at ratio 0.0625 a width of 4 scales to
  // 0.25, which truncates to 0 and is raised to 1.
  paths_dialog->vbox_width = MAX (1, int (paths_dialog->ratio * image->width));
  paths_dialog->vbox_height = MAX (1, int (paths_dialog->ratio * image->height));
}

// Returns a new pixmap whose reference the caller owns; the depth of -1 takes the depth of the
// root window.
GdkPixmap *bitmap_pixmap (const unsigned char *bits, int size, const GdkColor *fg,
                          const GdkColor *bg)
{
  return gdk_pixmap_create_from_data (drawing_window (), reinterpret_cast<const gchar *> (bits),
                                      size, size, -1, fg, bg);
}

void make_lock_icons ()
{
  if (paths_dialog->pixmap_locked_normal)
    return;
  // The colours are baked into the pixmaps here, which is why a padlock needs two versions and has
  // to be swapped when its row is selected or unselected.
  GtkStyle *style = gtk_widget_get_style (paths_dialog->paths_list);
  paths_dialog->pixmap_locked_normal =
    bitmap_pixmap (lock_bits, lock_icon_size, &style->fg[GTK_STATE_NORMAL], &style->white);
  paths_dialog->pixmap_locked_selected = bitmap_pixmap (
    lock_bits, lock_icon_size, &style->fg[GTK_STATE_SELECTED], &style->bg[GTK_STATE_SELECTED]);
}

void clear_pixmap (GdkPixmap *pixmap)
{
  GdkGC *gc = preview_gc ();
  // Pictures are 4 pixels larger than the preview each way, leaving 2 pixels per side for the
  // frame. The extents must still be those the pixmap was made with.
  const int w = paths_dialog->vbox_width + 4, h = paths_dialog->vbox_height + 4;
  gdk_gc_set_foreground (gc, &gtk_widget_get_style (paths_dialog->paths_list)->white);
  gdk_draw_rectangle (pixmap, gc, TRUE, 0, 0, w, h);
  // The last curve drawn may have left the lines dashed.
  gdk_gc_set_line_attributes (gc, 0, GDK_LINE_SOLID, GDK_CAP_BUTT, GDK_JOIN_ROUND);
  gdk_gc_set_foreground (gc, &paths_dialog->black);
  // An unfilled rectangle reaches one pixel beyond its given width, hence the subtraction. For w =
  // 68 the outer outline runs from 0 to 67 and the inner one from 1 to 66, giving a frame two
  // pixels thick.
  gdk_draw_rectangle (pixmap, gc, FALSE, 0, 0, w - 1, h - 1);
  gdk_draw_rectangle (pixmap, gc, FALSE, 1, 1, w - 3, h - 3);
}

// The list calls this for a row that is removed or cleared, as registered in paths_dialog_add_row.
// It frees the row's record and its own preview, but not the path.
void path_widget_free (gpointer data)
{
  PathWidget *pwidget = static_cast<PathWidget *> (data);
  // Many rows can hold the shared icon without a reference of their own, so dropping one here
  // would release it under the others. The comparison needs paths_dialog to be still set.
  if (pwidget->paths_pixmap && pwidget->paths_pixmap != paths_dialog_shared_icon ())
    g_object_unref (pwidget->paths_pixmap);
  g_free (pwidget);
}

// GtkCList gives null for a row outside the list, so callers that are unsure of the row test the
// result.
PathWidget *row_data (int row)
{
  return static_cast<PathWidget *> (gtk_clist_get_row_data (paths_clist (), row));
}

// Shows the name and the picture in column 1.
void set_name_column (int row, const char *name, GdkPixmap *pixmap)
{
  if (pixmap)
    gtk_clist_set_pixtext (paths_clist (), row, 1, name, 2, pixmap, nullptr);
  else
    gtk_clist_set_text (paths_clist (), row, 1, name);
}

// Moves the highlight without running paths_select_row, so no path is loaded into the tool and
// been_selected does not change. The unselect_row handler is not blocked and still repaints the
// padlock of the row that loses the selection.
void select_row_quietly (int row)
{
  g_signal_handler_block (paths_dialog->paths_list, paths_dialog->selsigid);
  gtk_clist_select_row (paths_clist (), row, 1);
  g_signal_handler_unblock (paths_dialog->paths_list, paths_dialog->selsigid);
}

void show_lock (int row, bool selected)
{
  make_lock_icons ();
  gtk_clist_set_pixmap (paths_clist (), row, 0,
                        selected ? paths_dialog->pixmap_locked_selected
                                 : paths_dialog->pixmap_locked_normal,
                        nullptr);
}

// The path's curve drawn into the picture of row, the list's last selected
// row pointing at it meanwhile.
void preview_path_at (Path *path, int row)
{
  PathList *list = paths_dialog->current_path_list;
  if (!list || !path)
    return;
  // The drawing functions take no row argument but read this field, so it is pointed at the wanted
  // row and restored before returning. Otherwise drawing a picture would change the image's
  // remembered selection.
  const int saved = list->last_selected_row;
  list->last_selected_row = row;
  BezierSelect *bezier = path_to_beziersel (path);
  paths_update_preview (bezier);
  path_bezier_free (bezier);
  list->last_selected_row = saved;
}

void no_path_rule ()
{
  // Id 1, New Path, is left alone so that a first path can still be made when the image has none.
  for (int id : { 2, 3, 4, 5, 8, 9 })
    paths_ops_button_set_sensitive (id, FALSE);
  for (int id = 1; id <= 4; id++)
    point_ops_button_set_sensitive (id, FALSE);
}

// The result can be null, and callers allow for it: load_into_tool gives up and run_sel_to_path
// passes -1 as the display number.
VDisplay *image_display ()
{
  return vdisplays_check_valid (nullptr, paths_dialog->vimage);
}

// Loads the path into the Bezier select tool on the image's display and
// redraws its picture at row; FALSE without a display.
bool load_into_tool (Path *path, int row)
{
  VDisplay *display = image_display ();
  if (!display)
    return false;
  // One curve record serves both the tool and the picture, so it is freed only after
  // paths_update_preview has drawn from it.
  BezierSelect *bezier = path_to_beziersel (path);
  bezier_select_load (display, bezier);
  // Callers must already have a current list; both paths_select_row and the paste action check for
  // it before they get here.
  PathList *list = paths_dialog->current_path_list;
  const int saved = list->last_selected_row;
  list->last_selected_row = row;
  paths_update_preview (bezier);
  list->last_selected_row = saved;
  path_bezier_free (bezier);
  return true;
}

// The path at the selected row of the current list, after the action's
// check that there is a list.
Path *selected_path (const char *function)
{
  // Null covers a missing page, a missing list, no selected row and a row past the end of the
  // list, so callers need a single test. Only the missing list is reported, under the caller's
  // name.
  if (!paths_dialog)
    return nullptr;
  if (!paths_dialog->current_path_list)
    {
      vesk_check_failed ("paths_dialog", __LINE__, function, "paths_dialog->current_path_list != NULL");
      return nullptr;
    }
  if (paths_dialog->selected_row_num < 0)
    return nullptr;
  return static_cast<Path *> (g_slist_nth_data (paths_dialog->current_path_list->paths,
                                                paths_dialog->selected_row_num));
}

void rename_path_callback (GtkWidget *, gpointer, gpointer value)
{
  char *text = static_cast<char *> (value);
  // The callback owns the text and frees it on both ways out; the path keeps its own duplicate.
  if (!paths_dialog || !text)
    {
      g_free (text);
      return;
    }
  // The row is looked up when the query is answered, so the new name goes to the row selected at
  // that moment, which may differ from the one selected when the query opened.
  const int row = paths_dialog->selected_row_num;
  PathWidget *pwidget = paths_clist ()->rows > 0 && row >= 0 ? row_data (row) : nullptr;
  if (pwidget)
    {
      // The picture is handed over again because setting the cell replaces the text and the pixmap
      // together.
      set_name_column (row, text, pwidget->paths_pixmap);
      g_free (pwidget->bzp->name);
      pwidget->bzp->name = g_strdup (text);
    }
  g_free (text);
}

void paths_dialog_rename_query ()
{
  const int row = paths_dialog->selected_row_num;
  PathWidget *pwidget = row >= 0 ? row_data (row) : nullptr;
  if (!pwidget)
    return;
  GtkWidget *query = string_query_dialog (_("Rename path"), _("Enter a new name for the path"),
                                          pwidget->bzp->name, nullptr, nullptr,
                                          rename_path_callback, nullptr);
  gtk_widget_show (query);
}

gboolean paths_list_events (GtkWidget *widget, GdkEvent *event, gpointer)
{
  // The row of the latest press if that row was selected already, else -1. The double-click branch
  // reads it, so a press elsewhere cancels a rename.
  static int clicked_row = -1;
  switch (event->type)
    {
    case GDK_BUTTON_PRESS:
      {
        GdkEventButton *bevent = &event->button;
        int row, column;
        clicked_row = -1;
        if (gtk_clist_get_selection_info (GTK_CLIST (widget), int (bevent->x), int (bevent->y),
                                          &row, &column)
            && row == paths_dialog->selected_row_num)
          clicked_row = row;
        if ((bevent->button == 2 || bevent->button == 3) && paths_dialog->ops_menu)
          gtk_menu_popup (GTK_MENU (paths_dialog->ops_menu), nullptr, nullptr, nullptr, nullptr,
                          bevent->button, bevent->time);
        // Returning FALSE lets the list handle the press as well, so the ordinary selection still
        // happens, even when the menu was opened.
        return FALSE;
      }
    case GDK_2BUTTON_PRESS:
      {
        GdkEventButton *bevent = &event->button;
        int row, column;
        // Only column 1, the name, starts a rename; clicks in column 0 toggle the padlock instead.
        // TRUE then keeps the double click from the list.
        if (clicked_row != -1
            && gtk_clist_get_selection_info (GTK_CLIST (widget), int (bevent->x),
                                             int (bevent->y), &row, &column)
            && column == 1)
          {
            paths_dialog_rename_query ();
            return TRUE;
          }
        return FALSE;
      }
    case GDK_KEY_PRESS:
      // Swallows the Up and Down keys, so the list does not move its selection with them; other
      // keys pass through.
      return event->key.keyval == GDK_Up || event->key.keyval == GDK_Down;
    default:
      return FALSE;
    }
}

void paths_dialog_destroy (GtkWidget *, gpointer)
{
  if (!paths_dialog)
    return;
  // The rows' data still refers to the shared icon.
  gtk_clist_clear (paths_clist ());
  if (paths_dialog->gc)
    g_object_unref (paths_dialog->gc);
  // These are made on demand, so some may still be null, for example the icon when previews were
  // on all along.
  for (GdkPixmap *pixmap : { paths_dialog->pixmap_normal, paths_dialog->pixmap_locked_normal,
                             paths_dialog->pixmap_locked_selected })
    if (pixmap)
      g_object_unref (pixmap);
  g_free (paths_dialog);
  // Clearing the pointer makes later calls return early and lets paths_dialog_create build a new
  // page.
  paths_dialog = nullptr;
}

void paths_dialog_map (GtkWidget *widget, gpointer)
{
  GtkWidget *toplevel = gtk_widget_get_toplevel (widget);
  // The shortcuts are attached to the window only while the page is mapped; paths_dialog_unmap
  // takes them away again, so they do not act while the page is hidden.
  if (paths_dialog->accel_group && GTK_IS_WINDOW (toplevel))
    gtk_window_add_accel_group (GTK_WINDOW (toplevel), paths_dialog->accel_group);
  paths_dialog_preview_extents ();
}

void paths_dialog_unmap (GtkWidget *widget, gpointer)
{
  GtkWidget *toplevel = gtk_widget_get_toplevel (widget);
  if (paths_dialog->accel_group && GTK_IS_WINDOW (toplevel))
    gtk_window_remove_accel_group (GTK_WINDOW (toplevel), paths_dialog->accel_group);
}

void paths_dialog_new_point_callback (GtkWidget *, gpointer)
{
  bezier_select_mode (EXTEND_NEW);
}

void paths_dialog_add_point_callback (GtkWidget *, gpointer)
{
  bezier_select_mode (EXTEND_ADD);
}

void paths_dialog_delete_point_callback (GtkWidget *, gpointer)
{
  bezier_select_mode (EXTEND_REMOVE);
}

void paths_dialog_edit_point_callback (GtkWidget *, gpointer)
{
  bezier_select_mode (EXTEND_EDIT);
}

void run_sel_to_path (const char *procedure, const char *missing)
{
  if (!paths_dialog || !paths_dialog->vimage)
    return;
  // The procedure is found by name at run time and may not be installed, in which case the user
  // gets the message and nothing runs.
  ProcRecord *proc = procedural_db_lookup (procedure);
  if (!proc)
    {
      g_message ("%s", missing);
      return;
    }
  VeskDrawable *drawable = vesk_image_active_drawable (paths_dialog->vimage);
  if (!drawable)
    return;
  // The run belongs to the image's display, not to a display that happens
  // to carry the drawable's number.
  VDisplay *display = image_display ();
  Argument *args = g_new0 (Argument, 3);
  args[0].arg_type = PDB_INT32;
  args[0].value.pdb_int = 0;   // interactive
  args[1].arg_type = PDB_IMAGE;
  args[1].value.pdb_int = pdb_image_to_id (paths_dialog->vimage);
  args[2].arg_type = PDB_DRAWABLE;
  args[2].value.pdb_int = drawable_ID (drawable);
  plug_in_run (proc, args, 3, FALSE, TRUE, display ? display->ID : -1);
  g_free (args);
}

} // namespace

// Used by the Bezier and transform hooks of the path records.
void paths_dialog_path_present_rule ()
{
  for (int id : { 2, 3, 4, 5, 8 })
    paths_ops_button_set_sensitive (id, TRUE);
  // Pasting needs a filled clipboard as well as a path to paste into, so it is decided separately
  // from the others.
  paths_ops_button_set_sensitive (9, copy_pp != nullptr);
  for (int id = 1; id <= 4; id++)
    point_ops_button_set_sensitive (id, TRUE);
}

void paths_dialog_preview_path (Path *path, int row)
{
  if (paths_dialog)
    preview_path_at (path, row);
}

void paths_dialog_refresh_previews (VeskImage *image)
{
  if (!paths_dialog || paths_dialog->vimage != image || !paths_dialog->current_path_list)
    return;
  PathList *list = paths_dialog->current_path_list;
  // The counter turns list order into row numbers, which works because rows are kept in the same
  // order as the paths.
  int i = 0;
  for (GSList *l = list->paths; l; l = l->next, i++)
    preview_path_at (static_cast<Path *> (l->data), i);
  paths_dialog->selected_row_num = list->last_selected_row;
  if (bezier_tool_selected () && list->last_selected_row >= 0)
    {
      // Selecting again through the list reloads the path into the tool.
      paths_dialog->been_selected = FALSE;
      gtk_clist_select_row (paths_clist (), list->last_selected_row, 1);
    }
}

void paths_dialog_forget_list (PathList *list)
{
  if (!paths_dialog || paths_dialog->current_path_list != list)
    return;
  // Cleared before the rows go, so that a selection signal raised by the clearing finds no list
  // and paths_select_row returns without touching paths that are about to be freed.
  paths_dialog->current_path_list = nullptr;
  paths_dialog->been_selected = FALSE;
  gtk_clist_freeze (paths_clist ());
  gtk_clist_clear (paths_clist ());
  gtk_clist_thaw (paths_clist ());
}

// Null until a row has been added with previews off, as the icon is made at that point.
GdkPixmap *paths_dialog_shared_icon ()
{
  return paths_dialog ? paths_dialog->pixmap_normal : nullptr;
}

GtkWidget *paths_dialog_create ()
{
  if (paths_dialog)
    return paths_dialog->vbox;

  paths_dialog = g_new0 (PathsDialog, 1);
  // The zeroed record would name row 0 as selected; -1 means that there is none.
  paths_dialog->selected_row_num = -1;
  paths_dialog->vbox_width = paths_dialog->vbox_height = 21;

  GtkWidget *vbox = paths_dialog->vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);

  GtkWidget *point_box =
    ops_button_box_new (nullptr, shared_tooltips, point_ops_buttons, OPS_KIND_RADIO);
  gtk_container_set_border_width (GTK_CONTAINER (point_box), 7);
  gtk_box_pack_start (GTK_BOX (vbox), point_box, FALSE, TRUE, 2);
  gtk_widget_show (point_box);

  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_ALWAYS);
  gtk_box_pack_start (GTK_BOX (vbox), scrolled, TRUE, TRUE, 0);
  GtkWidget *vscrollbar = gtk_scrolled_window_get_vscrollbar (GTK_SCROLLED_WINDOW (scrolled));
  gtk_widget_set_can_focus (vscrollbar, FALSE);

  GtkWidget *list = paths_dialog->paths_list = gtk_clist_new (2);
  gtk_clist_set_column_width (GTK_CLIST (list), 0, 20);
  // Browse mode keeps a row selected while there are any, so removing the selected row makes the
  // list choose a neighbour and emit signals. paths_dialog_delete_path_callback prepares for that.
  gtk_clist_set_selection_mode (GTK_CLIST (list), GTK_SELECTION_BROWSE);
  gtk_container_add (GTK_CONTAINER (scrolled), list);
  gtk_container_set_focus_vadjustment (
    GTK_CONTAINER (list), gtk_scrolled_window_get_vadjustment (GTK_SCROLLED_WINDOW (scrolled)));
  g_signal_connect (list, "event", G_CALLBACK (paths_list_events), nullptr);
  // The handler id is kept so that select_row_quietly can block just this connection.
  paths_dialog->selsigid =
    g_signal_connect (list, "select_row", G_CALLBACK (paths_select_row), nullptr);
  g_signal_connect (list, "unselect_row", G_CALLBACK (paths_unselect_row), nullptr);
  gtk_widget_show (list);
  gtk_widget_show (scrolled);

  g_signal_connect (vbox, "destroy", G_CALLBACK (paths_dialog_destroy), nullptr);
  g_signal_connect (vbox, "map", G_CALLBACK (paths_dialog_map), nullptr);
  g_signal_connect (vbox, "unmap", G_CALLBACK (paths_dialog_unmap), nullptr);

  GtkWidget *button_box =
    ops_button_box_new (nullptr, shared_tooltips, paths_ops_buttons, OPS_KIND_PLAIN);
  gtk_box_pack_start (GTK_BOX (vbox), button_box, FALSE, FALSE, 2);
  gtk_widget_show (button_box);

  if (menu_hooks.get_paths_menu)
    menu_hooks.get_paths_menu (&paths_dialog->ops_menu, &paths_dialog->accel_group);

  // Comes after both button boxes and the menu hook, so that the disabled state reaches the
  // buttons as well as the menu entries.
  no_path_rule ();
  gtk_widget_show (vbox);
  return vbox;
}

void paths_dialog_update (VeskImage *image)
{
  if (!paths_dialog || !image)
    return;
  PathList *new_list = static_cast<PathList *> (vesk_image_get_paths (image));
  if (!new_list)
    no_path_rule ();
  // The same image with the same list keeps its rows. To force a rebuild, paths_dialog_flush
  // clears vimage and paths_load_store clears current_path_list before calling.
  if (paths_dialog->vimage == image && paths_dialog->current_path_list == new_list)
    return;

  paths_dialog->vimage = image;
  paths_dialog_preview_extents ();
  gtk_clist_freeze (paths_clist ());
  gtk_clist_clear (paths_clist ());
  gtk_clist_thaw (paths_clist ());

  // Must be set before the loop, since preview_path_at draws through the current list and does
  // nothing without one.
  paths_dialog->current_path_list = new_list;
  paths_dialog->been_selected = FALSE;
  if (!new_list)
    {
      no_path_rule ();
      return;
    }
  paths_dialog_path_present_rule ();
  if (new_list->image != image)
    g_warning ("%s", _("paths list: internal list error"));

  const int last = new_list->last_selected_row;
  int i = 0;
  for (GSList *l = new_list->paths; l; l = l->next, i++)
    {
      Path *path = static_cast<Path *> (l->data);
      // A position of -1 appends, so the new row gets number i, and the picture and padlock that
      // follow are put on that row.
      paths_dialog_add_row (path, -1);
      preview_path_at (path, i);
      if (path->locked)
        show_lock (i, i == last);
    }
  paths_dialog->selected_row_num = last;
  if (last >= 0 && last < paths_clist ()->rows)
    {
      // Showing another image only highlights its remembered row; the path is not loaded into the
      // Bezier tool.
      select_row_quietly (last);
      gtk_clist_moveto (paths_clist (), last, 0, 0.5, 0.0);
    }
}

void paths_dialog_flush ()
{
  if (!paths_dialog || !paths_dialog->vimage)
    return;
  VeskImage *image = paths_dialog->vimage;
  if (!paths_dialog->current_path_list || image->width != paths_dialog->image_width
      || image->height != paths_dialog->image_height)
    {
      // Forgetting the image defeats the early return in paths_dialog_update, which would
      // otherwise keep previews of the old size when the list is unchanged.
      paths_dialog->vimage = nullptr;
      paths_dialog_update (image);
    }
}

void paths_dialog_add_row (Path *path, int position)
{
  if (!paths_dialog)
    return;
  // Sizes are refreshed before the pixmap is allocated, because clear_pixmap fills and frames it
  // by the same figures.
  paths_dialog_preview_extents ();
  GdkPixmap *pixmap;
  if (preview_size)
    {
      pixmap = gdk_pixmap_new (drawing_window (), paths_dialog->vbox_width + 4,
                               paths_dialog->vbox_height + 4, -1);
      clear_pixmap (pixmap);
    }
  else
    {
      if (!paths_dialog->pixmap_normal)
        {
          GtkStyle *style = gtk_widget_get_style (paths_dialog->paths_list);
          paths_dialog->pixmap_normal =
            bitmap_pixmap (path_icon_bits, path_icon_size, &style->fg[GTK_STATE_SELECTED],
                           &style->bg[GTK_STATE_SELECTED]);
        }
      pixmap = paths_dialog->pixmap_normal;
    }
  make_lock_icons ();
  // Leaves two pixels beyond the framed picture: a preview 32 high has a picture of 36 and a row
  // of 38.
  gtk_clist_set_row_height (paths_clist (), paths_dialog->vbox_height + 6);

  const gchar *texts[2] = { "", "" };
  const int row = position < 0 ? gtk_clist_append (paths_clist (), const_cast<gchar **> (texts))
                               : gtk_clist_insert (paths_clist (), position,
                                                   const_cast<gchar **> (texts));
  set_name_column (row, path->name ? path->name : "", pixmap);
  PathWidget *pwidget = g_new0 (PathWidget, 1);
  pwidget->paths_pixmap = pixmap;
  pwidget->bzp = path;
  // From here the list owns the record and frees it through path_widget_free when the row goes.
  gtk_clist_set_row_data_full (paths_clist (), row, pwidget, path_widget_free);

  // An insertion can shift the highlight, so the remembered row is selected again. While rows are
  // still being rebuilt that row may not exist yet, and GtkCList ignores such a request.
  if (paths_dialog->current_path_list)
    select_row_quietly (paths_dialog->current_path_list->last_selected_row);
}

void paths_draw_segment_points (BezierSelect *bezier, const BezierXY *points, int n,
                                gpointer data)
{
  SegmentWalk *walk = static_cast<SegmentWalk *> (data);
  GdkPoint kept[257];
  // Starting with the last pixel of the previous batch closes the gap between batches, but only
  // within one sub-curve; otherwise separate sub-curves would be joined by a line.
  int count = 0;
  // The walker hands a curve over in batches; they join within a sub-curve.
  if (walk->last_curve == walk->curve_index)
    kept[count++] = walk->last;
  for (int i = 0; i < n; i++)
    {
      // Scales image coordinates to the preview and shifts them by 2 past the frame: at ratio
      // 0.125, x = 100 gives 12.5, truncated to 12, and is drawn at 14.
      GdkPoint p = { gint (int (paths_dialog->ratio * points[i].x) + 2),
                     gint (int (paths_dialog->ratio * points[i].y) + 2) };
      // Neighbouring curve points often fall on the same pixel once scaled down; the repeats are
      // dropped.
      if (count > 0 && p.x == kept[count - 1].x && p.y == kept[count - 1].y)
        continue;
      kept[count++] = p;
    }
  if (count == 0)
    return;
  // Stored before the test for two points, so a batch that shrinks to a single pixel still links
  // up with the next one.
  walk->last = kept[count - 1];
  walk->last_curve = walk->curve_index;
  if (count < 2)
    return;
  PathWidget *pwidget = row_data (paths_dialog->current_path_list->last_selected_row);
  if (!pwidget)
    {
      vesk_check_failed ("paths_dialog", __LINE__, "paths_draw_segment_points", "pwidget != NULL");
      return;
    }
  GdkGC *gc = preview_gc ();
  // Only the last sub-curve can be open. With further_curves = 2, sub-curves 0 and 1 are solid and
  // sub-curve 2 is dashed unless the curve is closed.
  const bool dashed = walk->curve_index >= walk->further_curves && !bezier->closed;
  gdk_gc_set_line_attributes (gc, 0, dashed ? GDK_LINE_ON_OFF_DASH : GDK_LINE_SOLID,
                              GDK_CAP_BUTT, GDK_JOIN_ROUND);
  gdk_gc_set_foreground (gc, &paths_dialog->black);
  gdk_draw_lines (pwidget->paths_pixmap, gc, kept, count);
}

void paths_update_preview (BezierSelect *bezier)
{
  if (!paths_dialog || !paths_dialog->current_path_list || !bezier)
    return;
  const int row = paths_dialog->current_path_list->last_selected_row;
  // With previews off the rows share one icon, and drawing here would put the curve into all of
  // them.
  if (row < 0 || preview_size == 0)
    return;
  PathWidget *pwidget = row < paths_clist ()->rows ? row_data (row) : nullptr;
  if (!pwidget)
    return;
  clear_pixmap (pwidget->paths_pixmap);
  // The walker counts the sub-curves in the first field.
  SegmentWalk walk = { 0, path_count_move_points (pwidget->bzp->points), -1, {} };
  // Points are asked for in image coordinates, since the callback does its own scaling to the
  // preview.
  bezier_draw_curve (bezier, paths_draw_segment_points, IMAGE_COORDS, &walk);
  // Setting the cell again makes the list repaint it; drawing into the pixmap alone does not tell
  // the list about the change.
  set_name_column (row, pwidget->bzp->name ? pwidget->bzp->name : "", pwidget->paths_pixmap);
}

void paths_select_row (GtkWidget *, gint row, gint column, GdkEventButton *, gpointer)
{
  if (!paths_dialog || !paths_dialog->current_path_list)
    return;
  PathList *list = paths_dialog->current_path_list;
  PathWidget *pwidget = row_data (row);
  // A repeated signal for the row the user already chose is ignored, so the path is not loaded
  // again. Column 0 goes on regardless, because every click there has to toggle the lock.
  if (!pwidget || (row == list->last_selected_row && paths_dialog->been_selected))
    if (column != 0)
      return;

  const int old_row = list->last_selected_row;
  Path *bzp = static_cast<Path *> (g_slist_nth_data (list->paths, row));
  if (!bzp)
    {
      vesk_check_failed ("paths_dialog", __LINE__, "paths_select_row", "bzp != NULL");
      return;
    }

  if (column == 0)
    {
      if (!bzp->locked)
        {
          bzp->locked = 1;
          show_lock (row, row == paths_dialog->selected_row_num);
        }
      else
        {
          bzp->locked = 0;
          // Setting an empty text replaces the padlock pixmap in the cell.
          gtk_clist_set_text (paths_clist (), row, 0, "");
          preview_path_at (bzp, row);
          paths_dialog->selected_row_num = old_row;
        }
      // A click on the padlock is not meant to change the current path, so the earlier row is
      // highlighted again without loading anything.
      if (old_row >= 0 && old_row < paths_clist ()->rows)
        select_row_quietly (old_row);
      return;
    }

  paths_dialog->selected_row_num = row;
  // Stored in the image's own list, so the choice is found again when the page returns to this
  // image.
  list->last_selected_row = row;
  paths_dialog->been_selected = TRUE;
  // The row has just taken the selected background, so its padlock needs the version in those
  // colours.
  if (bzp->locked)
    show_lock (row, true);

  if (!load_into_tool (bzp, row))
    {
      g_warning ("Lost image which bezier curve belonged to");
      return;
    }
  // Starting the tool forgets the choice; it still stands.
  paths_dialog->been_selected = TRUE;
}

void paths_unselect_row (GtkWidget *, gint row, gint column, GdkEventButton *, gpointer)
{
  if (!paths_dialog || row < 0)
    return;
  PathWidget *pwidget = row_data (row);
  if (!pwidget || !pwidget->bzp)
    {
      vesk_check_failed ("paths_dialog", __LINE__, "paths_unselect_row", "bzp != NULL");
      return;
    }
  // Puts back the padlock in normal colours. A change through column 0 is skipped, as
  // paths_select_row then selects the old row again.
  if (column != 0 && pwidget->bzp->locked)
    show_lock (row, false);
}

void paths_ops_button_set_sensitive (int id, gboolean sensitive)
{
  static const struct
  {
    int id;
    const char *path;
    int button;      // index in the button table, or -1
  } entries[] = {
    { 1, "/New Path", 0 },       { 2, "/Duplicate Path", 1 }, { 3, "/Delete Path", 5 },
    { 4, "/Path to Selection", 2 }, { 5, "/Stroke Path", 4 }, { 8, "/Copy Path", -1 },
    { 9, "/Paste Path", -1 },
  };
  // The menu entry and the button are switched together. Copy and Paste have only a menu entry,
  // shown by -1, and ids without an entry, such as 6 and 7, end in the warning.
  for (const auto &entry : entries)
    if (entry.id == id)
      {
        if (menu_hooks.set_sensitive_in_factory)
          menu_hooks.set_sensitive_in_factory ("<Paths>", entry.path, sensitive);
        // The widget is null until the button box has been built, so early calls affect only the
        // menu.
        if (entry.button >= 0 && paths_ops_buttons[entry.button].widget)
          gtk_widget_set_sensitive (paths_ops_buttons[entry.button].widget, sensitive);
        return;
      }
  g_warning ("%s", _("paths_ops_button_set_sensitive:: invalid button specified"));
}

void point_ops_button_set_sensitive (int id, gboolean sensitive)
{
  if (id < 1 || id > 4)
    {
      g_warning ("%s", _("point_ops_button_set_sensitive:: invalid button specified"));
      return;
    }
  if (point_ops_buttons[id - 1].widget)
    gtk_widget_set_sensitive (point_ops_buttons[id - 1].widget, sensitive);
}

void paths_dialog_new_path_callback (GtkWidget *, gpointer)
{
  if (!paths_dialog || !paths_dialog->vimage)
    return;
  VeskImage *image = paths_dialog->vimage;
  PathList *list = static_cast<PathList *> (vesk_image_get_paths (image));
  // The new path takes the place of the selected one and pushes it down; with no selection it goes
  // first.
  const int position = MAX (paths_dialog->selected_row_num, 0);
  Path *path = paths_add_numbered_path (&list, nullptr, image, position);
  // The image may have had no list, in which case the call above made one and the page has to
  // adopt it before adding the row.
  if (paths_dialog->current_path_list != list)
    {
      paths_dialog->current_path_list = list;
      list->last_selected_row = position;
    }
  paths_dialog->selected_row_num = position;
  paths_dialog_add_row (path, position);
  paths_dialog_path_present_rule ();
}

void paths_dialog_dup_path_callback (GtkWidget *, gpointer)
{
  Path *path = selected_path ("paths_dialog_dup_path_callback");
  if (!path)
    return;
  const int row = paths_dialog->selected_row_num;
  Path *copy = path_copy (paths_dialog->vimage, path);
  // List and page receive the copy at the same index, one step ahead of the original, which keeps
  // rows and paths aligned.
  path_list_insert (paths_dialog->current_path_list, copy, paths_dialog->vimage, row);
  paths_dialog_add_row (copy, row);
  preview_path_at (copy, row);
}

void paths_dialog_path_to_sel_callback (GtkWidget *, gpointer)
{
  Path *path = selected_path ("paths_dialog_path_to_sel_callback");
  if (!path || !path->points)
    return;
  VDisplay *display = image_display ();
  if (!display)
    return;
  if (path->closed)
    {
      BezierSelect *bezier = path_to_beziersel (path);
      bezier_to_selection (bezier, display);
      path_bezier_free (bezier);
      return;
    }
  // Closing changes the path, so it is done on a temporary copy that never enters the image's list
  // and is freed here; the user's path stays open.
  Path *closed = path_copy (paths_dialog->vimage, path);
  path_close (closed);
  BezierSelect *bezier = path_to_beziersel (closed);
  bezier_to_selection (bezier, display);
  path_bezier_free (bezier);
  path_free (closed);
  // The tool goes on editing the open path, not its closed copy.
  bezier = path_to_beziersel (path);
  bezier_select_load (display, bezier);
  path_bezier_free (bezier);
}

void paths_dialog_sel_to_path_callback (GtkWidget *, gpointer)
{
  run_sel_to_path ("plug_in_sel2path", _("Selection to path procedure lookup failed"));
}

void paths_dialog_advanced_to_path_callback (GtkWidget *, gpointer)
{
  run_sel_to_path ("plug_in_sel2path_advanced",
                   _("Selection to path (advanced) procedure lookup failed"));
}

void paths_dialog_stroke_path_callback (GtkWidget *, gpointer)
{
  Path *path = selected_path ("paths_dialog_stroke_path_callback");
  if (path)
    paths_stroke (paths_dialog->vimage, paths_dialog->current_path_list, path);
}

void paths_dialog_delete_path_callback (GtkWidget *, gpointer)
{
  Path *path = selected_path ("paths_dialog_delete_path_callback");
  if (!path)
    return;
  PathList *list = paths_dialog->current_path_list;
  VeskImage *image = paths_dialog->vimage;
  const int row = paths_dialog->selected_row_num;
  // The row goes first: removing it reselects a neighbour and its handlers
  // still read this path.  The neighbour must not take the deleted curve.
  list->paths = g_slist_remove (list->paths, path);
  paths_dialog->been_selected = FALSE;
  const int remaining = int (g_slist_length (list->paths));
  // The same row number then names the next path, or the new last one at the end: deleting row 2
  // of three leaves two and selects row 1. Deleting the only path gives -1.
  list->last_selected_row = MIN (row, remaining - 1);
  paths_dialog->selected_row_num = list->last_selected_row;
  gtk_clist_remove (paths_clist (), row);
  path_free (path);
  if (!list->paths)
    {
      // pathimagelist_free leaves the handler connected, so it is disconnected first; it would
      // otherwise still run when the image is destroyed.
      if (list->destroy_handler)
        g_signal_handler_disconnect (image, list->destroy_handler);
      // The image's slot is emptied before the list is freed, so it does not keep a dangling
      // pointer.
      vesk_image_set_paths (image, nullptr);
      pathimagelist_free (list);
      paths_dialog->current_path_list = nullptr;
      paths_dialog->selected_row_num = -1;
    }
  const gboolean any = paths_dialog->current_path_list != nullptr;
  // Paste goes into the selected path, so it needs both a remaining path and a filled clipboard.
  for (int id : { 2, 3, 4, 5, 8, 9 })
    paths_ops_button_set_sensitive (id, any && (id != 9 || copy_pp));
  for (int id = 1; id <= 4; id++)
    point_ops_button_set_sensitive (id, any);
}

void paths_dialog_copy_path_callback (GtkWidget *, gpointer)
{
  Path *path = selected_path ("paths_dialog_copy_path_callback");
  // Paths of five points or fewer are not copied, and the clipboard then keeps what it held.
  if (!path || g_slist_length (path->points) <= 5)
    return;
  if (copy_pp)
    path_free (copy_pp);
  copy_pp = path_copy (paths_dialog->vimage, path);
  // A paste puts these points ahead of the target's own, and a sub-curve that is not the last one
  // is treated as a loop, so the copy is closed beforehand.
  if (!copy_pp->closed)
    path_close (copy_pp);
  paths_ops_button_set_sensitive (9, TRUE);
}

void paths_dialog_paste_path_callback (GtkWidget *, gpointer)
{
  Path *target = selected_path ("paths_dialog_paste_path_callback");
  if (!target || !copy_pp)
    return;
  if (target->points)
    {
      // The target's old first point now begins a further sub-curve. It is marked before the lists
      // are joined, while it is still at the head.
      static_cast<PathPoint *> (target->points->data)->type = PATH_POINT_MOVE;
      // The pasted points go in front, so the target's own curve remains the last sub-curve and
      // its closed flag still applies to it.
      target->points = g_slist_concat (copy_pp->points, target->points);
    }
  else
    {
      target->closed = 1;
      target->points = copy_pp->points;
      target->state = copy_pp->state;
    }
  // The points now belong to the target; without this path_free would free them there. The
  // clipboard is used up, so each copy can be pasted once.
  copy_pp->points = nullptr;
  path_free (copy_pp);
  copy_pp = nullptr;
  paths_ops_button_set_sensitive (9, FALSE);
  load_into_tool (target, paths_dialog->selected_row_num);
}

// ---------------------------------------------------------------------------
// Import and export, through one file selection kept for the whole run that
// remembers whether it loads or stores.

namespace {

GtkWidget *paths_file_dialog = nullptr;
bool paths_file_loads = true;

void paths_file_dialog_open (const char *title, bool load)
{
  if (!paths_dialog)
    return;
  if (!paths_file_dialog)
    {
      paths_file_dialog = gtk_file_selection_new (_("Load/Store Bezier Curves"));
      gtk_window_set_position (GTK_WINDOW (paths_file_dialog), GTK_WIN_POS_MOUSE);
      GtkFileSelection *fs = GTK_FILE_SELECTION (paths_file_dialog);
      g_signal_connect (fs->ok_button, "clicked", G_CALLBACK (paths_load_store), nullptr);
      g_signal_connect_swapped (fs->cancel_button, "clicked", G_CALLBACK (gtk_widget_hide),
                                paths_file_dialog);
      // Closing the window only hides it, as Cancel does, so paths_file_dialog stays valid for the
      // next use.
      g_signal_connect (paths_file_dialog, "delete_event",
                        G_CALLBACK (gtk_widget_hide_on_delete), nullptr);
    }
  // An open selection keeps its title and mode.
  if (gtk_widget_get_visible (paths_file_dialog))
    return;
  gtk_window_set_title (GTK_WINDOW (paths_file_dialog), title);
  paths_file_loads = load;
  gtk_widget_show (paths_file_dialog);
}

} // namespace

void paths_load_store (GtkWidget *, gpointer)
{
  if (!paths_dialog || !paths_file_dialog)
    return;
  const char *filename =
    gtk_file_selection_get_filename (GTK_FILE_SELECTION (paths_file_dialog));
  // Read when OK is pressed, so the row selected at that moment is used, not the one selected when
  // the dialog was opened.
  const int row = paths_dialog->selected_row_num;
  if (paths_file_loads)
    {
      VeskImage *image = paths_dialog->vimage;
      if (!image)
        return;
      // A file that cannot be opened leaves the selection open.
      if (!paths_import_file (image, filename, row))
        return;
      // The list changed under the page: rebuild its rows and select the
      // inserted place again, which loads that path into the Bezier tool.
      if (PathList *list = static_cast<PathList *> (vesk_image_get_paths (image)))
        {
          list->last_selected_row = MAX (row, 0);
          // Makes paths_dialog_update see a changed list. The import can add to the existing list,
          // and then the pointer alone would not show that rows are missing.
          paths_dialog->current_path_list = nullptr;
          paths_dialog_update (image);
          paths_dialog_refresh_previews (image);
        }
    }
  else
    {
      PathList *list = paths_dialog->current_path_list;
      Path *path = list && row >= 0 ? static_cast<Path *> (g_slist_nth_data (list->paths, row))
                                    : nullptr;
      // With no list or no selected path there is nothing to store, and the selection stays open,
      // as it does when the export fails.
      if (!path)
        return;
      if (!paths_export_file (path, filename))
        return;
    }
  gtk_widget_hide (paths_file_dialog);
}

void paths_dialog_import_path_callback (GtkWidget *, gpointer)
{
  paths_file_dialog_open (_("Load Path"), true);
}

void paths_dialog_export_path_callback (GtkWidget *, gpointer)
{
  paths_file_dialog_open (_("Store Path"), false);
}
