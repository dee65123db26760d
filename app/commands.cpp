// The callbacks of the menu entries.

#include "app/commands.h"

#include "app/about_dialog.h"
#include "app/app_procs.h"
#include "app/error_console.h"
#include "app/file_open_dialog.h"
#include "app/file_save_dialog.h"
#include "app/fileops.h"
#include "app/interface.h"
#include "app/module_db_browser.h"
#include "app/tips_dialog.h"
#include "colour/desaturate.h"
#include "colour/equalize.h"
#include "colour/invert.h"
#include "config/veskunit.h"
#include "dialogs/brush_select.h"
#include "dialogs/channel_ops_dialog.h"
#include "dialogs/color_area.h"
#include "dialogs/colormap_dialog.h"
#include "dialogs/convert_dialog.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "dialogs/display_filters.h"
#include "dialogs/edit_buffer_dialogs.h"
#include "dialogs/gradient_select.h"
#include "dialogs/info_window.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/palette_dialog.h"
#include "dialogs/pattern_select.h"
#include "dialogs/resize.h"
#include "dialogs/undo_history.h"
#include "display/nav_window.h"
#include "display/scale.h"
#include "display/selection.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/channel_ops.h"
#include "model/convert.h"
#include "model/edit_buffer.h"
#include "model/floating_sel.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "platform/intl.h"
#include "procedures/plug_in.h"
#include "resources/brushes.h"
#include "resources/palette.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/info_dialog.h"
#include "widgets/query_box.h"

#include <algorithm>

// Turns menu choices into calls on the active display, its image, layer or drawable, or into
// dialogs. The display is looked up when the entry is chosen, so nothing here keeps a current
// image between calls. Selection sizes travel from a menu callback through select_query_open to a
// dialog, then through select_query_callback to select_query_apply, which changes the mask and
// stores the size in select_query_values as the next dialog's starting value. Resize and scale
// share an ImageResize record that lives from image_resize_open until a successful OK, a cancel or
// the closing of the window frees it.
SelectQueryValues select_query_values = { 5.0, 5, 1, 1, FALSE };

// The one colormap dialog, kept between menu choices. A weak pointer sets this back to null when
// the dialog is destroyed, so a non-null value can be shown or raised again.
static GtkWidget *indexed_palette_dialog = nullptr;

// The active display's image, or none.
static VeskImage *
active_image ()
{
  // Looked up afresh on each call, since the user may have changed or closed displays since the
  // last menu choice. The null result is what callers test to do nothing.
  VDisplay *display = vdisplay_active ();
  return display ? display->image : nullptr;
}

// The state of a toggle item, or FALSE for a widget that is not one.
static gboolean
toggle_state (GtkWidget *widget)
{
  // The && chain yields exactly 0 or 1. Callers depend on that when they compare the result with
  // another truth value or with a flag stored earlier.
  return widget && GTK_IS_CHECK_MENU_ITEM (widget)
         && GTK_CHECK_MENU_ITEM (widget)->active;
}

// Raising needs the GDK window, which a widget has only once it is realized, hence the test before
// the raise. A hidden window is shown instead, as raising it would not make it appear.
static void
show_or_raise (GtkWidget *window)
{
  if (!gtk_widget_get_visible (window))
    gtk_widget_show (window);
  else if (window->window)
    gdk_window_raise (window->window);
}

// File

void file_open_cmd_callback (GtkWidget *widget, gpointer data, guint)
{
  // The menu hands over three arguments; the file functions take only the widget and the data, so
  // the action number is dropped here and in the next three wrappers that do the same.
  file_open_dialog (widget, data);
}

void file_save_cmd_callback (GtkWidget *widget, gpointer data, guint)
{
  file_save_cmd (widget, data);
}

void file_save_as_cmd_callback (GtkWidget *widget, gpointer data, guint)
{
  file_save_dialog (widget, data);
}

void file_revert_cmd_callback (GtkWidget *widget, gpointer data, guint)
{
  file_revert (widget, data);
}

void file_close_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    vdisplay_close_window (display, FALSE);
}

void file_quit_cmd_callback (GtkWidget *, gpointer, guint)
{
  // FALSE leaves room for the question about dirty images; TRUE would start the shutdown without
  // asking.
  app_exit (FALSE);
}

// An operation on the active display's image, then the displays are
// brought up to date; what the operation answers is of no use to a menu.
template <typename Result>
static void
on_active_image_flush (Result (*operation) (VeskImage *))
{
  if (VeskImage *image = active_image ())
    {
      // Result is deduced from the function passed in, so operations with different return types
      // can share this helper without casting the function pointer. The flush comes after the
      // operation so that it covers the changes just made.
      operation (image);
      vdisplays_flush ();
    }
}

// The same on the image's active drawable.
template <typename Result>
static void
on_active_drawable_flush (Result (*operation) (VeskImage *, VeskDrawable *))
{
  if (VeskImage *image = active_image ())
    {
      // The drawable is fetched from the same image that is passed along, so the two arguments
      // belong together even when several images are open.
      operation (image, vesk_image_active_drawable (image));
      vdisplays_flush ();
    }
}

// Edit

void edit_cut_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    edit_display_cut (display);
}

void edit_copy_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    edit_display_copy (display);
}

void edit_paste_cmd_callback (GtkWidget *, gpointer, guint)
{
  // The last argument is all that separates the two paste entries: FALSE here, TRUE in
  // edit_paste_into_cmd_callback.
  if (VDisplay *display = vdisplay_active ())
    edit_display_paste (display, FALSE);
}

void edit_paste_into_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    edit_display_paste (display, TRUE);
}

void edit_paste_as_new_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    edit_display_paste_as_new (display);
}

void edit_clear_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_drawable_flush (edit_clear);
}

void edit_fill_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_drawable_flush (edit_fill);
}

void edit_stroke_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_drawable_flush (vimage_mask_stroke);
}

void edit_undo_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VeskImage *image = active_image ())
    undo_pop (image);
}

void edit_redo_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VeskImage *image = active_image ())
    undo_redo (image);
}

void edit_undo_history_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VeskImage *image = active_image ())
    undo_history_show (image);
}

void edit_cut_named_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    edit_display_cut_named (display);
}

void edit_copy_named_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    edit_display_copy_named (display);
}

void edit_paste_named_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    edit_display_paste_named (display);
}

// Select

void select_invert_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_image_flush (vimage_mask_invert);
}

void select_all_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_image_flush (vimage_mask_all);
}

void select_none_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_image_flush (vimage_mask_none);
}

void select_sharpen_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_image_flush (vimage_mask_sharpen);
}

void select_float_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VeskImage *image = active_image ())
    {
      // The two extra offsets keep this call from fitting on_active_drawable_flush, so the lookup
      // and the flush are written out. Both offsets are zero.
      vimage_mask_float (image, vesk_image_active_drawable (image), 0, 0);
      vdisplays_flush ();
    }
}

void select_save_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_image_flush (vimage_mask_save);
}

// Works in two passes over the query: the first remembers the size as entered, the second applies
// it after any correction for unequal resolutions. The remembered value must stay uncorrected, or
// reopening the dialog and accepting its value would scale the size again each time.
void select_query_apply (VeskImage *image, SelectQuery query, double size, int unit,
                         gboolean edge_lock)
{
  switch (query)
    {
    // Feathering keeps its fraction; the other three round to the nearest whole pixel by adding a
    // half and truncating, so 4.6 becomes 5 and 4.4 becomes 4. This relies on sizes not being
    // negative.
    case SELECT_QUERY_FEATHER: select_query_values.feather_radius = size; break;
    case SELECT_QUERY_BORDER: select_query_values.border_radius = int (size + 0.5); break;
    case SELECT_QUERY_GROW: select_query_values.grow_radius = int (size + 0.5); break;
    case SELECT_QUERY_SHRINK:
      select_query_values.shrink_radius = int (size + 0.5);
      // Only a shrink stores the edge lock, so the other queries leave the user's last choice for
      // the shrink dialog untouched.
      select_query_values.shrink_edge_lock = edge_lock;
      break;
    }

  // Reads the rounded values back rather than using size again, so what is applied agrees with
  // what the next dialog will offer. The last branch serves the shrink query.
  double radius = query == SELECT_QUERY_FEATHER ? size
                  : query == SELECT_QUERY_BORDER ? select_query_values.border_radius
                  : query == SELECT_QUERY_GROW  ? select_query_values.grow_radius
                                                : select_query_values.shrink_radius;
  // Both axes start out equal and stay so for a size given in pixels, where the user asked for a
  // pixel count and not a physical distance.
  double radius_x = radius, radius_y = radius;
  // The size was taken at the smaller resolution; the other axis needs
  // proportionally more pixels for the same distance.
  if (unit != UNIT_PIXEL && image->xresolution != image->yresolution)
    {
      // With resolutions of 300 across and 150 down, a grow radius of 5 becomes 5 * 300 / 150 = 10
      // pixels across and stays 5 down. Only the axis with the higher resolution is enlarged; the
      // other already has the right count.
      if (image->xresolution > image->yresolution)
        radius_x *= image->xresolution / image->yresolution;
      else
        radius_y *= image->yresolution / image->xresolution;
    }

  switch (query)
    {
    // Feathering receives the radii with their fractions. The casts in the other cases truncate
    // after the correction: at 100 by 72, a radius of 5 gives 6.94 across, which is applied as 6.
    case SELECT_QUERY_FEATHER: vimage_mask_feather (image, radius_x, radius_y); break;
    case SELECT_QUERY_BORDER: vimage_mask_border (image, int (radius_x), int (radius_y)); break;
    case SELECT_QUERY_GROW: vimage_mask_grow (image, int (radius_x), int (radius_y)); break;
    case SELECT_QUERY_SHRINK:
      vimage_mask_shrink (image, int (radius_x), int (radius_y), edge_lock);
      break;
    }
  vdisplays_flush ();
}

// Common end of the four size dialogs. The query function type has no room for the kind of query,
// so each dialog gets a small callback of its own that adds it. The data pointer is the image that
// select_query_open passed to the dialog.
static void
select_query_callback (GtkWidget *dialog, gpointer data, gpointer value, SelectQuery query)
{
  // The size arrives in allocated memory that this callback owns, so it is copied out before the
  // block is freed. Every query comes through here, which keeps the release in one place.
  double size = *static_cast<gdouble *> (value);
  g_free (value);
  // The unit is stored as an integer inside the pointer value itself, so there is nothing to
  // dereference or free.
  int unit = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (dialog), SIZE_QUERY_UNIT_KEY));
  gboolean edge_lock = FALSE;
  if (query == SELECT_QUERY_SHRINK)
    {
      // The check button was attached to the dialog under this key by select_shrink_cmd_callback;
      // the two strings must stay the same.
      auto *toggle = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (dialog),
                                                                  "edge_lock_toggle"));
      // The button and the flag have opposite senses: ticking "Shrink from image border" means the
      // edge is not locked. Without a button the flag stays FALSE.
      edge_lock = toggle && !gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (toggle));
    }
  select_query_apply (static_cast<VeskImage *> (data), query, size, unit, edge_lock);
}

static void
select_feather_callback (GtkWidget *dialog, gpointer data, gpointer value)
{
  select_query_callback (dialog, data, value, SELECT_QUERY_FEATHER);
}

static void
select_border_callback (GtkWidget *dialog, gpointer data, gpointer value)
{
  select_query_callback (dialog, data, value, SELECT_QUERY_BORDER);
}

static void
select_grow_callback (GtkWidget *dialog, gpointer data, gpointer value)
{
  select_query_callback (dialog, data, value, SELECT_QUERY_GROW);
}

static void
select_shrink_callback (GtkWidget *dialog, gpointer data, gpointer value)
{
  select_query_callback (dialog, data, value, SELECT_QUERY_SHRINK);
}

// Builds the dialog for the active image and returns it still to be shown, or null when there is
// no display. Leaving the showing to the caller lets the shrink entry add its check button first.
// The lower bound and the digits differ by query: feathering accepts 0 and three decimals, the
// others start at 1 with whole numbers.
static GtkWidget *
select_query_open (const char *title, const char *prompt, double initial, double lower,
                   int digits, QueryFunc callback)
{
  VDisplay *display = vdisplay_active ();
  if (!display)
    return nullptr;
  VeskImage *image = display->image;
  // Callers mark their texts with N_ so that they are collected for translation, and the
  // translation itself happens here. The smaller of the two resolutions is passed because
  // select_query_apply corrects upwards from it; choosing the larger here would make both axes
  // wrong for unequal resolutions.
  GtkWidget *dialog =
    size_query_dialog (_(title), _(prompt), initial, lower, 32767, digits, image->unit,
                       std::min (image->xresolution, image->yresolution),
                       display->dot_for_dot, G_OBJECT (image), "destroy", callback, image);
  return dialog;
}

void select_feather_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (GtkWidget *dialog = select_query_open (N_("Feather Selection"),
                                             N_("Feather selection by:"),
                                             select_query_values.feather_radius, 0, 3,
                                             select_feather_callback))
    gtk_widget_show (dialog);
}

void select_border_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (GtkWidget *dialog = select_query_open (N_("Border Selection"),
                                             N_("Border selection by:"),
                                             select_query_values.border_radius, 1, 0,
                                             select_border_callback))
    gtk_widget_show (dialog);
}

void select_grow_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (GtkWidget *dialog = select_query_open (N_("Grow Selection"), N_("Grow selection by:"),
                                             select_query_values.grow_radius, 1, 0,
                                             select_grow_callback))
    gtk_widget_show (dialog);
}

void select_shrink_cmd_callback (GtkWidget *, gpointer, guint)
{
  GtkWidget *dialog = select_query_open (N_("Shrink Selection"), N_("Shrink selection by:"),
                                         select_query_values.shrink_radius, 1, 0,
                                         select_shrink_callback);
  if (!dialog)
    return;
  GtkWidget *toggle = gtk_check_button_new_with_label (_("Shrink from image border"));
  // The list is newly allocated and is freed below, while the widgets in it still belong to the
  // container. The first child of the dialog's box takes the check button; if there is no child,
  // the box itself does.
  GList *children = gtk_container_get_children (GTK_CONTAINER (GTK_DIALOG (dialog)->vbox));
  GtkWidget *box = children ? GTK_WIDGET (children->data) : GTK_DIALOG (dialog)->vbox;
  g_list_free (children);
  gtk_box_pack_start (GTK_BOX (box), toggle, FALSE, FALSE, 0);
  // Packing appends the button at the end, so it is moved to position 0 to stand above the size
  // entry.
  gtk_box_reorder_child (GTK_BOX (box), toggle, 0);
  // Inverted like the reading in select_query_callback, so a stored edge lock of TRUE opens with
  // the button unticked. Changing only one of the two places would flip the setting on each use.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (toggle),
                                !select_query_values.shrink_edge_lock);
  // Must be set before the dialog can answer, because select_query_callback finds the button only
  // through this key.
  g_object_set_data (G_OBJECT (dialog), "edge_lock_toggle", toggle);
  gtk_widget_show (toggle);
  gtk_widget_show (dialog);
}

// View

void view_zoomin_cmd_callback (GtkWidget *, gpointer, guint)
{
  // Zooming in and out use the codes 0 and 1 in the same argument that otherwise carries a ratio
  // code, so a ratio code must never take either value.
  if (VDisplay *display = vdisplay_active ())
    vdisplay_change_zoom (display, 0);
}

void view_zoomout_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    vdisplay_change_zoom (display, 1);
}

void view_zoom_cmd_callback (GtkWidget *, gpointer, guint action)
{
  if (VDisplay *display = vdisplay_active ())
    vdisplay_change_zoom (display, int (action));
}

// Each fixed entry ignores its own action number and passes a code made of 100 times the first
// number plus the second: 16 and 1 give 1601, 1 and 16 give 116. A new entry must follow the same
// pattern.
void view_zoom_16_1_cmd_callback (GtkWidget *w, gpointer d, guint) { view_zoom_cmd_callback (w, d, 1601); }
void view_zoom_8_1_cmd_callback (GtkWidget *w, gpointer d, guint) { view_zoom_cmd_callback (w, d, 801); }
void view_zoom_4_1_cmd_callback (GtkWidget *w, gpointer d, guint) { view_zoom_cmd_callback (w, d, 401); }
void view_zoom_2_1_cmd_callback (GtkWidget *w, gpointer d, guint) { view_zoom_cmd_callback (w, d, 201); }
void view_zoom_1_1_cmd_callback (GtkWidget *w, gpointer d, guint) { view_zoom_cmd_callback (w, d, 101); }
void view_zoom_1_2_cmd_callback (GtkWidget *w, gpointer d, guint) { view_zoom_cmd_callback (w, d, 102); }
void view_zoom_1_4_cmd_callback (GtkWidget *w, gpointer d, guint) { view_zoom_cmd_callback (w, d, 104); }
void view_zoom_1_8_cmd_callback (GtkWidget *w, gpointer d, guint) { view_zoom_cmd_callback (w, d, 108); }
void view_zoom_1_16_cmd_callback (GtkWidget *w, gpointer d, guint) { view_zoom_cmd_callback (w, d, 116); }

void view_dot_for_dot_cmd_callback (GtkWidget *widget, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    vdisplay_set_dot_for_dot (display, toggle_state (widget));
}

void view_window_info_cmd_callback (GtkWidget *, gpointer, guint)
{
  VDisplay *display = vdisplay_active ();
  if (!display)
    return;
  // The window is made on first use and kept in the display, so later choices bring back the same
  // one. The second test covers a creation that returned nothing.
  if (!display->info_window)
    display->info_window = info_window_create (display);
  if (display->info_window)
    info_dialog_popup (static_cast<InfoDialog *> (display->info_window));
}

void view_window_nav_cmd_callback (GtkWidget *, gpointer, guint)
{
  VDisplay *display = vdisplay_active ();
  if (!display)
    return;
  // Same scheme as the info window: created once per display, kept there, and shown only if
  // creation gave a window.
  if (!display->nav_window)
    display->nav_window = nav_window_create (display);
  if (display->nav_window)
    nav_window_show (static_cast<InfoDialog *> (display->nav_window));
}

void view_toggle_selection_cmd_callback (GtkWidget *widget, gpointer, guint)
{
  VDisplay *display = vdisplay_active ();
  if (!display || !display->select)
    return;
  gboolean show = toggle_state (widget);
  // The selection offers only a toggle, so it is called just when the item and the display
  // disagree. An item ticked while hidden is set gives TRUE == TRUE and toggles; one ticked while
  // the selection is already visible gives TRUE == FALSE and leaves it alone.
  if (show == (display->select->hidden != 0))
    {
      selection_toggle (display->select);
      vdisplays_flush ();
    }
}

void view_toggle_rulers_cmd_callback (GtkWidget *widget, gpointer, guint)
{
  VDisplay *display = vdisplay_active ();
  if (!display || !display->hruler)
    return;
  // The horizontal ruler's visibility stands for all three widgets, so they must be shown and
  // hidden together. The other two may be missing and are tested one by one.
  GtkWidget *rulers[] = { display->hruler, display->origin, display->vruler };
  if (!toggle_state (widget))
    {
      if (gtk_widget_get_visible (display->hruler))
        for (GtkWidget *ruler : rulers)
          if (ruler)
            {
              gtk_widget_unmap (ruler);
              gtk_widget_hide (ruler);
            }
    }
  else if (!gtk_widget_get_visible (display->hruler))
    for (GtkWidget *ruler : rulers)
      if (ruler)
        {
          gtk_widget_show (ruler);
          gtk_widget_map (ruler);
        }
  // The parent has to lay out its children again so that the space of the rulers is given up or
  // taken back.
  if (display->hruler->parent)
    gtk_widget_queue_resize (display->hruler->parent);
}

void view_toggle_guides_cmd_callback (GtkWidget *widget, gpointer, guint)
{
  VDisplay *display = vdisplay_active ();
  if (!display)
    return;
  // The old value is kept to avoid a full redraw when nothing changes. An image without guides
  // looks the same either way, so then only the flag is stored.
  int old_value = display->draw_guides;
  display->draw_guides = toggle_state (widget);
  if (old_value != display->draw_guides && display->image->guides)
    {
      vdisplay_expose_full (display);
      vdisplays_flush ();
    }
}

void view_snap_to_guides_cmd_callback (GtkWidget *widget, gpointer, guint)
{
  // Only the flag is stored, with no redraw: snapping changes nothing that is already drawn.
  if (VDisplay *display = vdisplay_active ())
    display->snap_to_guides = toggle_state (widget);
}

void view_toggle_statusbar_cmd_callback (GtkWidget *widget, gpointer, guint)
{
  VDisplay *display = vdisplay_active ();
  if (!display || !display->status_area)
    return;
  // The visibility is read once before acting, so a call with the item and the status area already
  // in agreement does nothing.
  gboolean shown = gtk_widget_get_visible (display->status_area);
  if (!toggle_state (widget) && shown)
    gtk_widget_hide (display->status_area);
  else if (toggle_state (widget) && !shown)
    gtk_widget_show (display->status_area);
}

void view_new_view_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    vdisplay_new_view (display);
}

void view_shrink_wrap_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VDisplay *display = vdisplay_active ())
    vdisplay_shrink_wrap (display);
}

// Image

void image_equalize_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_image_flush (image_equalize);
}

void image_invert_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_image_flush (image_invert);
}

void image_desaturate_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_image_flush (image_desaturate);
}

void channel_ops_duplicate_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VeskImage *image = active_image ())
    channel_ops_duplicate_and_display (image);
}

void channel_ops_offset_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VeskImage *image = active_image ())
    channel_ops_offset_dialog (image);
}

void image_convert_rgb_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VeskImage *image = active_image ())
    convert_to_rgb (image);
}

void image_convert_grayscale_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VeskImage *image = active_image ())
    convert_to_grayscale (image);
}

void image_convert_indexed_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VeskImage *image = active_image ())
    convert_to_indexed (image);
}

// Frees the dialog and then the record, in that order, since the dialog is reached through the
// record. The pointer is invalid afterwards, so callers make this their last step.
static void
image_resize_close (ImageResize *image_resize)
{
  resize_widget_free (image_resize->resize);
  g_free (image_resize);
}

// OK handler of the resize dialog. A width or height of zero or less gives a message and returns
// with the dialog and its record still alive, so the user can correct the numbers and press OK
// again. A valid size is applied and the dialog closed.
void image_resize_callback (GtkWidget *, gpointer client_data)
{
  auto *image_resize = static_cast<ImageResize *> (client_data);
  ResizeWidget *resize = image_resize->resize;
  if (image_resize->image)
    {
      if (resize->width <= 0 || resize->height <= 0)
        {
          g_message (_("Resize Error: Both width and height must be greater than zero."));
          return;
        }
      vesk_image_resize (image_resize->image, resize->width, resize->height,
                         resize->offset_x, resize->offset_y);
      vdisplays_flush ();
    }
  image_resize_close (image_resize);
}

// OK handler of the scale dialog. Resolution, unit and size are each compared with the image and
// set only when they differ, so pressing OK without changes leaves the image alone. The flag
// gathers the need for a redraw into one flush at the end.
void image_scale_callback (GtkWidget *, gpointer client_data)
{
  auto *image_resize = static_cast<ImageResize *> (client_data);
  ResizeWidget *resize = image_resize->resize;
  VeskImage *image = image_resize->image;
  if (image)
    {
      gboolean flush = FALSE;
      if (resize->resolution_x != image->xresolution
          || resize->resolution_y != image->yresolution)
        {
          vesk_image_set_resolution (image, resize->resolution_x, resize->resolution_y);
          flush = TRUE;
        }
      // A changed unit goes straight to the cursor labels of the image's displays, whose text
      // depends on it, and does not set the flag.
      if (resize->unit != image->unit)
        {
          vesk_image_set_unit (image, resize->unit);
          vdisplays_resize_cursor_label (image);
        }
      if (resize->width != image->width || resize->height != image->height)
        {
          // The size is checked after the resolution and the unit have been set, so those stay
          // changed when the size is refused. That is why a pending flush is done before
          // returning, with the dialog left open for another try.
          if (resize->width <= 0 || resize->height <= 0)
            {
              g_message (_("Scale Error: Both width and height must be greater than zero."));
              if (flush)
                vdisplays_flush ();
              return;
            }
          vesk_image_scale (image, resize->width, resize->height);
          flush = TRUE;
        }
      if (flush)
        vdisplays_flush ();
    }
  image_resize_close (image_resize);
}

void image_resize_scale_cancel_callback (GtkWidget *, gpointer client_data)
{
  image_resize_close (static_cast<ImageResize *> (client_data));
}

// Closing the window counts as a cancel. TRUE tells GTK that the event is handled; otherwise it
// would go on to destroy a window that the cancel has already dealt with.
static gboolean
image_resize_scale_delete_callback (GtkWidget *widget, GdkEvent *, gpointer client_data)
{
  image_resize_scale_cancel_callback (widget, client_data);
  return TRUE;
}

// Starts either dialog with the image's current size, resolution and unit. The same record is the
// data of the OK, cancel and delete callbacks, and whichever ends the dialog frees it, so nothing
// here may release it.
static void
image_resize_open (ResizeKind kind, GCallback ok_callback)
{
  VDisplay *display = vdisplay_active ();
  if (!display)
    return;
  VeskImage *image = display->image;
  auto *image_resize = g_new0 (ImageResize, 1);
  // The dialog watches the image: its going runs the cancel, which frees
  // the record.
  image_resize->image = image;
  image_resize->resize =
    resize_widget_new (kind, RESIZE_TARGET_IMAGE, GTK_OBJECT (image), image->width,
                       image->height, image->xresolution, image->yresolution, image->unit,
                       display->dot_for_dot, ok_callback,
                       G_CALLBACK (image_resize_scale_cancel_callback),
                       G_CALLBACK (image_resize_scale_delete_callback), image_resize);
  // Shown only after the widget has been stored in the record, because the callbacks reach the
  // widget through that field.
  gtk_widget_show (image_resize->resize->shell);
}

void image_resize_cmd_callback (GtkWidget *, gpointer, guint)
{
  image_resize_open (RESIZE_KIND_RESIZE, G_CALLBACK (image_resize_callback));
}

void image_scale_cmd_callback (GtkWidget *, gpointer, guint)
{
  image_resize_open (RESIZE_KIND_SCALE, G_CALLBACK (image_scale_callback));
}

void layers_add_alpha_channel_cmd_callback (GtkWidget *, gpointer, guint)
{
  VeskImage *image = active_image ();
  if (!image || !image->active_layer)
    return;
  // Takes the layer alone, without the image, so on_active_layer_flush cannot be used and the
  // lookup and flush are repeated here.
  layer_add_alpha (image->active_layer);
  vdisplays_flush ();
}

// Layers

static void
layers_step (int step)
{
  // Moves the active layer by one place in the image's list, where index 0 is the first entry. The
  // step is -1 for the previous layer and 1 for the next.
  VeskImage *image = active_image ();
  if (!image || !image->active_layer)
    return;
  int index = vesk_image_get_layer_index (image, image->active_layer) + step;
  // From layer 0 a step of -1 gives -1, which must be stopped before the cast to unsigned makes it
  // a huge index. At the other end, a step from index 2 in a list of three asks for index 3, which
  // yields null, so the choice does not wrap around.
  if (index < 0)
    return;
  if (auto *layer = static_cast<VeskLayer *> (g_slist_nth_data (image->layers, guint (index))))
    {
      vesk_image_set_active_layer (image, layer);
      vdisplays_flush ();
    }
}

void layers_previous_cmd_callback (GtkWidget *, gpointer, guint)
{
  layers_step (-1);
}

void layers_next_cmd_callback (GtkWidget *, gpointer, guint)
{
  layers_step (1);
}

// An operation on the active image's active layer, then the displays are
// brought up to date.
template <typename Result>
static void
on_active_layer_flush (Result (*operation) (VeskImage *, VeskLayer *))
{
  VeskImage *image = active_image ();
  if (!image || !image->active_layer)
    return;
  // The active layer is read from the image once more at the time of the call, so the operation
  // gets a layer and the image that holds it.
  operation (image, image->active_layer);
  vdisplays_flush ();
}

void layers_raise_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_layer_flush (vesk_image_raise_layer);
}

void layers_lower_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_layer_flush (vesk_image_lower_layer);
}

void layers_raise_to_top_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_layer_flush (vesk_image_raise_layer_to_top);
}

void layers_lower_to_bottom_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_layer_flush (vesk_image_lower_layer_to_bottom);
}

void layers_anchor_cmd_callback (GtkWidget *, gpointer, guint)
{
  VeskImage *image = active_image ();
  if (!image || !image->active_layer)
    return;
  floating_sel_anchor (image->active_layer);
  vdisplays_flush ();
}

void layers_merge_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (VeskImage *image = active_image ())
    layers_dialog_layer_merge_query (image, TRUE);
}

void layers_flatten_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_image_flush (vesk_image_flatten);
}

void layers_alpha_select_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_layer_flush (vimage_mask_layer_alpha);
}

void layers_mask_select_cmd_callback (GtkWidget *, gpointer, guint)
{
  on_active_layer_flush (vimage_mask_layer_mask);
}

// Tools

void tools_default_colors_cmd_callback (GtkWidget *, gpointer, guint)
{
  palette_set_default_colors ();
}

void tools_swap_colors_cmd_callback (GtkWidget *, gpointer, guint)
{
  palette_swap_colors ();
}

void tools_select_cmd_callback (GtkWidget *, gpointer, guint action)
{
  // The action number is the index into tool_info, so it is checked against num_tools before any
  // table access.
  int tool_type = int (action);
  if (tool_type < 0 || tool_type >= num_tools)
    return;
  VDisplay *display = vdisplay_active ();

  // The button's handler makes the tool current; without a toolbox (or
  // with the tool current already) it is selected directly.
  GtkWidget *button = tool_info[tool_type].button;
  // With the tool current and its button already down, neither branch runs and the active tool is
  // kept as it is. With a button in any other state the tool is chosen through it, which keeps the
  // toolbox and the active tool in step.
  if (button && !(active_tool && active_tool->type == tool_type
                  && gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (button))))
    {
      // Setting a button that is already down emits no "toggled" signal, so its handler would not
      // run; in that case the tool is selected directly.
      if (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (button)))
        tools_select (tool_type);
      else
        gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (button), TRUE);
    }
  else if (!button)
    tools_select (tool_type);

  if (!active_tool)
    return;
  // Cleared first so that the tool does not hold a drawable from an earlier display while its init
  // function runs, or when there is no display at all.
  active_tool->drawable = nullptr;
  // Dialog-style tools work on a display; without one there is nothing to
  // open them on.
  if (tool_info[tool_type].init_func && display)
    {
      tool_info[tool_type].init_func (display);
      // The init function may replace or drop the active tool, so the global is tested again here
      // and once more below instead of relying on the earlier check.
      if (active_tool)
        active_tool->drawable = vesk_image_active_drawable (display->image);
    }
  if (active_tool)
    active_tool->display = display;
}

// Filters

void filters_repeat_cmd_callback (GtkWidget *, gpointer, guint action)
{
  // Reduces the action number to a flag: 0 gives FALSE and any other number TRUE.
  plug_in_repeat (action != 0);
}

// Dialogs

void dialogs_brushes_cmd_callback (GtkWidget *, gpointer, guint)
{
  create_brush_dialog ();
}

void dialogs_patterns_cmd_callback (GtkWidget *, gpointer, guint)
{
  create_pattern_dialog ();
}

void dialogs_palette_cmd_callback (GtkWidget *, gpointer, guint)
{
  create_palette_dialog ();
}

// The dialogs menu's gradient entry opens the "Gradients" dialog, from
// which "Edit" leads to the editor.
void dialogs_gradient_editor_cmd_callback (GtkWidget *, gpointer, guint)
{
  create_gradient_dialog ();
}

void dialogs_lc_cmd_callback (GtkWidget *, gpointer, guint)
{
  lc_dialog_create (active_image ());
}

void dialogs_indexed_palette_select_callback (GtkWidget *dialog, gpointer)
{
  // Runs when a colour is picked in the colormap dialog. The image and index are asked of the
  // dialog at that moment, and the pick is ignored if there is no image, no colormap, or the index
  // lies outside 0 to num_cols - 1.
  VeskImage *image = vesk_colormap_dialog_image (VESK_COLORMAP_DIALOG (dialog));
  int index = vesk_colormap_dialog_col_index (VESK_COLORMAP_DIALOG (dialog));
  if (!image || !image->cmap || index < 0 || index >= image->num_cols)
    return;
  // The colormap holds three bytes per colour in red, green, blue order, so index 4 starts at byte
  // 12 and uses bytes 12 to 14. The colour goes to whichever of foreground and background is
  // active.
  const guchar *c = image->cmap + 3 * index;
  if (active_color == 0)
    palette_set_foreground (c[0], c[1], c[2]);
  else
    palette_set_background (c[0], c[1], c[2]);
}

void dialogs_indexed_palette_cmd_callback (GtkWidget *, gpointer, guint)
{
  if (!indexed_palette_dialog)
    {
      indexed_palette_dialog = vesk_colormap_dialog_create (open_images);
      if (!indexed_palette_dialog)
        return;
      // Makes GLib set the static pointer to null when the dialog goes away, so the next choice
      // builds a new one instead of using a dead widget.
      g_object_add_weak_pointer (G_OBJECT (indexed_palette_dialog),
                                 reinterpret_cast<gpointer *> (&indexed_palette_dialog));
      // Connected only at creation. Doing it on each menu choice would add another handler every
      // time, and one pick would then run the callback repeatedly.
      vesk_colormap_dialog_connect_selected (G_CALLBACK (dialogs_indexed_palette_select_callback),
                                             nullptr,
                                             VESK_COLORMAP_DIALOG (indexed_palette_dialog));
    }
  show_or_raise (indexed_palette_dialog);
}

void dialogs_tools_options_cmd_callback (GtkWidget *, gpointer, guint)
{
  tools_options_dialog_show ();
}

void dialogs_input_devices_cmd_callback (GtkWidget *, gpointer, guint)
{
  input_dialog_create ();
}

void dialogs_device_status_cmd_callback (GtkWidget *, gpointer, guint)
{
  device_status_create ();
}

void dialogs_error_console_cmd_callback (GtkWidget *, gpointer, guint)
{
  error_console_add (nullptr);
}

void dialogs_display_filters_cmd_callback (GtkWidget *, gpointer, guint)
{
  display_filters_dialog_show (vdisplay_active ());
}

void dialogs_module_browser_cmd_callback (GtkWidget *, gpointer, guint)
{
  gtk_widget_show (module_db_browser_new ());
}

void about_dialog_cmd_callback (GtkWidget *, gpointer, guint)
{
  about_dialog_create ();
}

void tips_dialog_cmd_callback (GtkWidget *, gpointer, guint)
{
  tips_dialog_create ();
}
