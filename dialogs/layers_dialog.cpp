// The layers page: rows kept in step with the image at each flush, the
// active layer's controls, and the <Layers> operations.

#include "dialogs/layers_dialog.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "dialogs/layers_dialog_icons.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/render_preview.h"
#include "display/menu_hooks.h"
#include "display/vdisplay.h"
#include "model/floating_sel.h"
#include "model/image_enums.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/temp_buf.h"
#include "platform/intl.h"
#include "widgets/color_pixel.h"
#include "widgets/menu_table.h"
#include "widgets/ops_buttons.h"
#include "widgets/shared_tooltips.h"
#include "widgets/vesk_dnd.h"

#include <algorithm>

// Keeps one page with a row for each layer of the current image, and carries out the operations on
// the active layer. layers_dialog_update rebuilds the rows for another image, while
// layers_dialog_flush compares the existing rows with the image's layer list and then lets each
// row refresh itself. User actions change the image and call vdisplays_flush instead of editing
// the rows themselves, apart from the eye and link marks. List changes made by the code are
// wrapped in suspend_layer_notify, so that they are not taken for a user's selection.
LayersDialog *layersD = nullptr;

// While non-zero, selection changes in the list leave the active layer.
static int suspend_layer_notify = 0;

// Eye and link pressing.
static GtkWidget *click_widget = nullptr;
// These three describe one press on an eye or link area and are shared by all rows. They are set
// on the press, used while the pointer crosses the area's edge, and settled on the release.
static gboolean button_down = FALSE;
// The flag's value at the press. The release compares it with the present value, so a press that
// ends where it began redraws no display.
static int old_state = 0;
// Shift was held when an eye was pressed; it then applies to the whole press, even if Shift is let
// go.
static gboolean exclusive = FALSE;

// Draws drop indicators, inverting.
static GdkGC *drop_gc = nullptr;

static const char *const layers_factory = "<Layers>";

// ---------------------------------------------------------------------------
// Tables.

static void paint_mode_menu_callback (GtkWidget *widget, gpointer data);

// The position in this table is the position in the option menu, and callback_data carries the
// mode. mode_menu_index searches it in the other direction, so a new mode needs just a new entry
// before the null one.
static MenuTableItem mode_items[] = {
  {N_("Normal"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (NORMAL_MODE), nullptr, nullptr},
  {N_("Dissolve"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (DISSOLVE_MODE), nullptr, nullptr},
  {N_("Multiply (Burn)"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (MULTIPLY_MODE), nullptr, nullptr},
  {N_("Divide (Dodge)"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (DIVIDE_MODE), nullptr, nullptr},
  {N_("Screen"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (SCREEN_MODE), nullptr, nullptr},
  {N_("Overlay"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (OVERLAY_MODE), nullptr, nullptr},
  {N_("Difference"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (DIFFERENCE_MODE), nullptr, nullptr},
  {N_("Addition"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (ADDITION_MODE), nullptr, nullptr},
  {N_("Subtract"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (SUBTRACT_MODE), nullptr, nullptr},
  {N_("Darken Only"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (DARKEN_ONLY_MODE), nullptr, nullptr},
  {N_("Lighten Only"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (LIGHTEN_ONLY_MODE), nullptr, nullptr},
  {N_("Hue"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (HUE_MODE), nullptr, nullptr},
  {N_("Saturation"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (SATURATION_MODE), nullptr, nullptr},
  {N_("Color"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (COLOR_MODE), nullptr, nullptr},
  {N_("Value"), 0, 0, paint_mode_menu_callback, GINT_TO_POINTER (VALUE_MODE), nullptr, nullptr},
  {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

static OpsButtonCallback raise_ext_callbacks[] = {layers_dialog_raise_layer_to_top_callback,
                                                  nullptr, nullptr, nullptr};
static OpsButtonCallback lower_ext_callbacks[] = {layers_dialog_lower_layer_to_bottom_callback,
                                                  nullptr, nullptr, nullptr};

// Indices into layers_ops_buttons; both lists must stay in the same order, because the drop
// targets and the sensitivity table pick their buttons by these values.
enum
{
  OPS_NEW,
  OPS_RAISE,
  OPS_LOWER,
  OPS_DUPLICATE,
  OPS_ANCHOR,
  OPS_DELETE
};

// The entry before OPS_MOD_NONE is the button widget. It is null until layers_dialog_create has
// built the button box, and layers_dialog_free resets it because this table outlives the page.
static OpsButtonRow layers_ops_buttons[] = {
  {new_xpm, layers_dialog_new_layer_callback, nullptr, N_("New Layer"), nullptr, OPS_MOD_NONE},
  {raise_xpm, layers_dialog_raise_layer_callback, raise_ext_callbacks,
   N_("Raise Layer    \n<Shift> To Top"), nullptr, OPS_MOD_NONE},
  {lower_xpm, layers_dialog_lower_layer_callback, lower_ext_callbacks,
   N_("Lower Layer       \n<Shift> To Bottom"), nullptr, OPS_MOD_NONE},
  {duplicate_xpm, layers_dialog_duplicate_layer_callback, nullptr, N_("Duplicate Layer"), nullptr,
   OPS_MOD_NONE},
  {anchor_xpm, layers_dialog_anchor_layer_callback, nullptr, N_("Anchor Layer"), nullptr,
   OPS_MOD_NONE},
  {delete_xpm, layers_dialog_delete_layer_callback, nullptr, N_("Delete Layer"), nullptr,
   OPS_MOD_NONE},
  {nullptr, nullptr, nullptr, nullptr, nullptr, OPS_MOD_NONE},
};

// Rows accept only the layer target, so a dragged mask cannot be dropped between layers. The
// targets are limited to this application, which is what lets the handlers ask GTK for the source
// widget and get one.
static const GtkTargetEntry layer_row_targets[] = {{(gchar *) "VESK_LAYER", GTK_TARGET_SAME_APP, 4}};
static const GtkTargetEntry layer_mask_targets[] = {
  {(gchar *) "VESK_LAYER_MASK", GTK_TARGET_SAME_APP, 6}};
static const GtkTargetEntry button_drop_targets[] = {
  {(gchar *) "VESK_LAYER", GTK_TARGET_SAME_APP, 4},
  {(gchar *) "VESK_LAYER_MASK", GTK_TARGET_SAME_APP, 6}};

// ---------------------------------------------------------------------------
// Small helpers.

static void layer_widget_free (LayerWidget *lw);
static LayerWidget *layer_widget_create (VeskImage *image, VeskLayer *layer);
static void layer_widget_layer_flush (GtkWidget *widget, gpointer data);
static void layers_dialog_set_menu_sensitivity ();

// Asks the image itself and not layersD->active_layer, which is a copy taken at the last flush and
// can lag behind.
static VeskLayer *active_layer ()
{
  return layersD && layersD->image ? vesk_image_get_active_layer (layersD->image) : nullptr;
}

// A linear search over the rows. Null means that the layer has no row yet, which is how
// layers_dialog_flush recognises new layers. The page must exist.
static LayerWidget *layer_widget_get (VeskLayer *layer)
{
  for (GSList *l = layersD->layer_widgets; l; l = l->next)
    if (static_cast<LayerWidget *> (l->data)->layer == layer)
      return static_cast<LayerWidget *> (l->data);
  return nullptr;
}

static void ops_menu_popup (guint button, guint32 time)
{
  if (layersD && layersD->ops_menu)
    gtk_menu_popup (GTK_MENU (layersD->ops_menu), nullptr, nullptr, nullptr, nullptr, button,
                    time);
}

// Clearing the list can change its selection and so emit row signals; the counter keeps these from
// setting an active layer. The items survive being removed, because each LayerWidget holds a
// reference of its own.
static void remove_all_items ()
{
  suspend_layer_notify++;
  gtk_list_clear_items (GTK_LIST (layersD->layer_list), 0, -1);
  suspend_layer_notify--;
}

// Releases the records and their list items. Callers empty the GtkList first, so that it does not
// keep children whose records are gone.
static void free_all_rows ()
{
  for (GSList *l = layersD->layer_widgets; l; l = l->next)
    layer_widget_free (static_cast<LayerWidget *> (l->data));
  g_slist_free (layersD->layer_widgets);
  layersD->layer_widgets = nullptr;
}

// Returns the row of the mode in the option menu, for example 2 for MULTIPLY_MODE. An unknown mode
// is reported and shown as the first entry, Normal.
int mode_menu_index (int mode)
{
  for (int i = 0; mode_items[i].label; i++)
    if (GPOINTER_TO_INT (mode_items[i].callback_data) == mode)
      return i;
  g_message (_("Unknown layer mode"));
  return 0;
}

// ---------------------------------------------------------------------------
// Picture geometry.

static void layers_dialog_preview_extents ()
{
  VeskImage *image = layersD->image;
  if (!image)
    return;
  // Remembered so that layers_dialog_flush can notice a resized image, which changes the picture
  // size of the rows.
  layersD->image_width = image->width;
  layersD->image_height = image->height;
  if (preview_size)
    {
      // The longer side becomes preview_size: 256 x 128 with a preview_size of 64 gives ratio 0.25
      // and 64 x 32. The lower bound of 1 keeps a very thin image from asking for an empty pixmap.
      layersD->ratio = double (preview_size) / std::max (image->width, image->height);
      layersD->preview_width = std::max (int (layersD->ratio * image->width), 1);
      layersD->preview_height = std::max (int (layersD->ratio * image->height), 1);
    }
  else
    {
      // With previews off the picture areas show an icon, and 21 is the side of those bitmaps.
      layersD->ratio = 0;
      layersD->preview_width = layersD->preview_height = 21;
    }
}

// ---------------------------------------------------------------------------
// The controls of the active layer.

static void paint_mode_menu_callback (GtkWidget *, gpointer data)
{
  VeskLayer *layer = active_layer ();
  if (!layer)
    return;
  const int mode = GPOINTER_TO_INT (data);
  // The mode of a layer without alpha is left alone. Choosing the mode it already has costs no
  // redraw; otherwise the whole layer area is marked for update and then flushed.
  if (layer_has_alpha (layer) && layer->mode != mode)
    {
      layer->mode = mode;
      VeskDrawable *d = &layer->drawable;
      drawable_update (d, 0, 0, d->width, d->height);
      vdisplays_flush ();
    }
}

static void opacity_scale_update (GtkAdjustment *adjustment, gpointer)
{
  VeskLayer *layer = active_layer ();
  if (!layer)
    return;
  // Maps 0 to 100 onto 0 to 255. The small addend makes up for binary rounding: 100 * 2.55 comes
  // out just below 255 and would be cut to 254 without it. A value of 50 gives 127.5 and so 127.
  const int opacity = int (gtk_adjustment_get_value (adjustment) * 2.55 + 0.001);
  if (layer->opacity != opacity)
    {
      layer->opacity = opacity;
      VeskDrawable *d = &layer->drawable;
      drawable_update (d, 0, 0, d->width, d->height);
      vdisplays_flush ();
    }
}

static void preserve_trans_update (GtkWidget *widget, gpointer)
{
  // The flag alters no existing pixel, so there is no update or flush.
  if (VeskLayer *layer = active_layer ())
    layer->preserve_trans = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)) ? 1 : 0;
}

static void layers_dialog_set_controls (VeskLayer *layer)
{
  // Writing the slider would otherwise call opacity_scale_update as if the user had moved it, and
  // that can start another flush from inside the running one. Blocking matches the function and
  // the null data used when connecting, so all three calls must agree with layers_dialog_create.
  g_signal_handlers_block_by_func (layersD->opacity_data, (gpointer) opacity_scale_update,
                                   nullptr);
  gtk_adjustment_set_value (layersD->opacity_data, layer->opacity / 2.55);
  g_signal_handlers_unblock_by_func (layersD->opacity_data, (gpointer) opacity_scale_update,
                                     nullptr);
  // Setting the history does not activate the menu item, so paint_mode_menu_callback is not called
  // and nothing needs blocking.
  gtk_option_menu_set_history (GTK_OPTION_MENU (layersD->mode_option_menu),
                               mode_menu_index (layer->mode));
  g_signal_handlers_block_by_func (layersD->preserve_trans, (gpointer) preserve_trans_update,
                                   nullptr);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (layersD->preserve_trans),
                                layer->preserve_trans != 0);
  g_signal_handlers_unblock_by_func (layersD->preserve_trans, (gpointer) preserve_trans_update,
                                     nullptr);
}

// ---------------------------------------------------------------------------
// The list's events.

static LayerWidget *row_of_event (GdkEvent *event)
{
  // Climbs from the widget under the event to the enclosing list item. The result is null for the
  // empty part of the list, and also while layer_widget_set_selected has the key cleared.
  for (GtkWidget *w = gtk_get_event_widget (event); w; w = w->parent)
    if (GTK_IS_LIST_ITEM (w))
      return static_cast<LayerWidget *> (g_object_get_data (G_OBJECT (w), "vesk_layer_widget"));
  return nullptr;
}

static gboolean layer_list_events (GtkWidget *, GdkEvent *event, gpointer)
{
  // A double click on a row opens its attributes; off a row it falls through unhandled. Buttons 2
  // and 3 open the operations menu wherever they land in the list.
  if (event->type == GDK_2BUTTON_PRESS)
    {
      if (LayerWidget *lw = row_of_event (event))
        {
          layers_dialog_edit_layer_query (lw);
          return TRUE;
        }
    }
  else if (event->type == GDK_BUTTON_PRESS
           && (event->button.button == 2 || event->button.button == 3))
    {
      ops_menu_popup (event->button.button, event->button.time);
      return TRUE;
    }
  return FALSE;
}

static void page_map (GtkWidget *widget, gpointer)
{
  // The accelerators are attached to whichever window holds the page at the moment it is mapped,
  // and page_unmap takes them away again, so they work only while the page is on screen. The type
  // check matters because a widget without a window is returned as its own toplevel.
  GtkWidget *top = gtk_widget_get_toplevel (widget);
  if (layersD && layersD->accel_group && GTK_IS_WINDOW (top))
    gtk_window_add_accel_group (GTK_WINDOW (top), layersD->accel_group);
}

static void page_unmap (GtkWidget *widget, gpointer)
{
  GtkWidget *top = gtk_widget_get_toplevel (widget);
  if (layersD && layersD->accel_group && GTK_IS_WINDOW (top))
    gtk_window_remove_accel_group (GTK_WINDOW (top), layersD->accel_group);
}

// ---------------------------------------------------------------------------
// Drops on the buttons.

static LayerWidget *dragged_row (GdkDragContext *context, VeskLayerMask **mask)
{
  GtkWidget *source = gtk_drag_get_source_widget (context);
  if (mask)
    *mask = nullptr;
  if (!source || !layersD)
    return nullptr;
  // Only a mask picture whose layer has a mask carries this key, so a null mask tells the caller
  // that a layer was dragged. The row is then found by comparing the source with both kinds of
  // drag source.
  if (mask && g_object_get_data (G_OBJECT (source), "vesk_layer_mask"))
    *mask = static_cast<VeskLayerMask *> (g_object_get_data (G_OBJECT (source), "vesk_layer_mask"));
  for (GSList *l = layersD->layer_widgets; l; l = l->next)
    {
      LayerWidget *lw = static_cast<LayerWidget *> (l->data);
      if (lw->list_item == source || lw->mask_picture == source)
        return lw;
    }
  return nullptr;
}

static gboolean layers_dialog_drop_new_layer_callback (GtkWidget *, GdkDragContext *context, gint,
                                                       gint, guint time, gpointer)
{
  LayerWidget *lw = dragged_row (context, nullptr);
  gboolean success = FALSE;
  // Only the active layer's row counts. The new layer copies its size, offset, opacity and mode,
  // but starts transparent.
  if (lw && lw->layer == active_layer ())
    {
      VeskImage *image = layersD->image;
      VeskLayer *layer = lw->layer;
      // The group turns the addition into one undo step. It is opened before the layer is
      // allocated, so both branches below have to close it.
      undo_push_group_start (image, EDIT_PASTE_UNDO);
      VeskLayer *new_layer = layer_new (image, layer->drawable.width, layer->drawable.height,
                                        vesk_image_base_type_with_alpha (image),
                                        _("Empty Layer Copy"), layer->opacity, layer->mode);
      if (!new_layer)
        {
          g_message (_("layers_dialog_drop_new_layer_callback():\ncould not allocate new layer"));
          undo_push_group_end (image);
        }
      else
        {
          // The layer is filled and moved into place before it joins the image, so the image does
          // not get it in an unfinished state.
          drawable_fill (&new_layer->drawable, TRANS_IMAGE_FILL);
          layer_translate (new_layer, layer->drawable.offset_x, layer->drawable.offset_y);
          vesk_image_add_layer (image, new_layer, -1);
          undo_push_group_end (image);
          vdisplays_flush ();
        }
      success = TRUE;
    }
  gtk_drag_finish (context, success, FALSE, time);
  return success;
}

static gboolean layers_dialog_drop_duplicate_callback (GtkWidget *, GdkDragContext *context,
                                                       gint, gint, guint time, gpointer)
{
  LayerWidget *lw = dragged_row (context, nullptr);
  gboolean success = FALSE;
  // A floating selection is refused here. The menu callback ignores its arguments and works on the
  // active layer, which the test has just shown to be the dragged one.
  if (lw && lw->layer == active_layer () && !layer_is_floating_sel (lw->layer))
    {
      layers_dialog_duplicate_layer_callback (nullptr, nullptr);
      success = TRUE;
    }
  gtk_drag_finish (context, success, FALSE, time);
  return success;
}

static gboolean layers_dialog_drop_delete_callback (GtkWidget *, GdkDragContext *context, gint,
                                                    gint, guint time, gpointer)
{
  VeskLayerMask *mask = nullptr;
  LayerWidget *lw = dragged_row (context, &mask);
  gboolean success = FALSE;
  VeskLayer *active = active_layer ();
  if (lw && active)
    {
      // The dragged mask must be the active layer's present mask, because the callback acts on
      // that one. Dropping a mask opens the question whether to apply it, while dropping a layer
      // row deletes the layer.
      if (mask && layer_get_mask (active) == mask)
        {
          layers_dialog_apply_layer_mask_callback (nullptr, nullptr);
          success = TRUE;
        }
      else if (!mask && lw->layer == active)
        {
          layers_dialog_delete_layer_callback (nullptr, nullptr);
          success = TRUE;
        }
    }
  gtk_drag_finish (context, success, FALSE, time);
  return success;
}

static void make_button_drop_target (GtkWidget *button, GCallback drop)
{
  // The buttons ask for a copy, whereas rows ask for a move. The drag sources offer both, so one
  // source serves the two kinds of target.
  gtk_drag_dest_set (button, GTK_DEST_DEFAULT_ALL, button_drop_targets, 2, GDK_ACTION_COPY);
  g_signal_connect (button, "drag_drop", drop, nullptr);
}

// ---------------------------------------------------------------------------
// Page construction.

GtkWidget *layers_dialog_create ()
{
  // There is one page at most; a second call hands out the existing one.
  if (layersD)
    return layersD->vbox;

  layersD = g_new0 (LayersDialog, 1);
  if (preview_size)
    {
      layersD->scratch_preview = gtk_preview_new (GTK_PREVIEW_COLOR);
      // The scratch preview is an off-screen drawing surface shared by the rows. It has no parent,
      // so it is held by this reference until layers_dialog_free.
      g_object_ref_sink (layersD->scratch_preview);
      gtk_preview_size (GTK_PREVIEW (layersD->scratch_preview), preview_size, preview_size);
    }

  layersD->vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (layersD->vbox), 2);
  if (menu_hooks.get_layers_menu)
    menu_hooks.get_layers_menu (&layersD->ops_menu, &layersD->accel_group);

  layersD->mode_box = gtk_hbox_new (FALSE, 1);
  gtk_box_pack_start (GTK_BOX (layersD->vbox), layersD->mode_box, FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (layersD->mode_box), gtk_label_new (_("Mode:")), FALSE, FALSE, 2);
  GtkWidget *menu = make_menu_from_table (mode_items, nullptr);
  layersD->mode_option_menu = gtk_option_menu_new ();
  gtk_option_menu_set_menu (GTK_OPTION_MENU (layersD->mode_option_menu), menu);
  gtk_box_pack_start (GTK_BOX (layersD->mode_box), layersD->mode_option_menu, FALSE, FALSE, 2);
  layersD->preserve_trans = gtk_check_button_new_with_label (_("Keep Trans."));
  gtk_box_pack_start (GTK_BOX (layersD->mode_box), layersD->preserve_trans, FALSE, FALSE, 2);
  g_signal_connect (layersD->preserve_trans, "toggled", G_CALLBACK (preserve_trans_update),
                    nullptr);
  gtk_widget_show_all (layersD->mode_box);

  layersD->opacity_box = gtk_hbox_new (FALSE, 1);
  gtk_box_pack_start (GTK_BOX (layersD->vbox), layersD->opacity_box, FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (layersD->opacity_box), gtk_label_new (_("Opacity:")), FALSE,
                      FALSE, 2);
  // The page size of 0 is needed for the slider to reach 100, since GTK limits the value to the
  // upper bound less the page size.
  layersD->opacity_data = GTK_ADJUSTMENT (gtk_adjustment_new (100.0, 0.0, 100.0, 1.0, 1.0, 0.0));
  GtkWidget *slider = gtk_hscale_new (layersD->opacity_data);
  gtk_range_set_update_policy (GTK_RANGE (slider), GTK_UPDATE_CONTINUOUS);
  gtk_scale_set_value_pos (GTK_SCALE (slider), GTK_POS_RIGHT);
  gtk_box_pack_start (GTK_BOX (layersD->opacity_box), slider, TRUE, TRUE, 0);
  g_signal_connect (layersD->opacity_data, "value_changed", G_CALLBACK (opacity_scale_update),
                    nullptr);
  gtk_widget_show_all (layersD->opacity_box);

  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_ALWAYS);
  gtk_widget_set_size_request (scrolled, 200, 150);
  gtk_box_pack_start (GTK_BOX (layersD->vbox), scrolled, TRUE, TRUE, 2);
  layersD->layer_list = gtk_list_new ();
  // Browse mode keeps a single row selected, in line with the single active layer.
  gtk_list_set_selection_mode (GTK_LIST (layersD->layer_list), GTK_SELECTION_BROWSE);
  gtk_scrolled_window_add_with_viewport (GTK_SCROLLED_WINDOW (scrolled), layersD->layer_list);
  // Moving the keyboard focus through the rows scrolls the list along. The scrollbar itself gives
  // up the focus so that it does not take it from the rows.
  gtk_container_set_focus_vadjustment (
    GTK_CONTAINER (layersD->layer_list),
    gtk_scrolled_window_get_vadjustment (GTK_SCROLLED_WINDOW (scrolled)));
  GTK_WIDGET_UNSET_FLAGS (GTK_SCROLLED_WINDOW (scrolled)->vscrollbar, GTK_CAN_FOCUS);
  g_signal_connect (layersD->layer_list, "event", G_CALLBACK (layer_list_events), nullptr);
  gtk_widget_show_all (scrolled);

  GtkWidget *buttons = ops_button_box_new (layersD->vbox, shared_tooltips, layers_ops_buttons,
                                           OPS_KIND_PLAIN);
  gtk_box_pack_start (GTK_BOX (layersD->vbox), buttons, FALSE, FALSE, 2);
  gtk_widget_show (buttons);
  // Possible only now, because ops_button_box_new has just stored the widgets in the table.
  make_button_drop_target (layers_ops_buttons[OPS_NEW].widget,
                           G_CALLBACK (layers_dialog_drop_new_layer_callback));
  make_button_drop_target (layers_ops_buttons[OPS_DUPLICATE].widget,
                           G_CALLBACK (layers_dialog_drop_duplicate_callback));
  make_button_drop_target (layers_ops_buttons[OPS_DELETE].widget,
                           G_CALLBACK (layers_dialog_drop_delete_callback));

  g_signal_connect (layersD->vbox, "map", G_CALLBACK (page_map), nullptr);
  g_signal_connect (layersD->vbox, "unmap", G_CALLBACK (page_unmap), nullptr);
  gtk_widget_show (layersD->vbox);
  return layersD->vbox;
}

void layers_dialog_free ()
{
  if (!layersD)
    return;
  // The items have to leave the list before their records are freed. The page widget itself is not
  // destroyed here.
  remove_all_items ();
  free_all_rows ();
  if (layersD->scratch_preview)
    {
      // Destroying breaks the widget's outside links, and the unref gives back the reference taken
      // at creation.
      gtk_widget_destroy (layersD->scratch_preview);
      g_object_unref (layersD->scratch_preview);
    }
  if (layersD->red_gc)
    g_object_unref (layersD->red_gc);
  if (layersD->green_gc)
    g_object_unref (layersD->green_gc);
  // The buttons go with the window.
  for (OpsButtonRow *row = layers_ops_buttons; row->xpm_data; row++)
    row->widget = nullptr;
  g_free (layersD);
  layersD = nullptr;
  click_widget = nullptr;
  button_down = FALSE;
}

void layers_dialog_update (VeskImage *image)
{
  // The same image again is no work; its changes are handled by layers_dialog_flush. A caller that
  // needs a full rebuild has to set layersD->image to null first.
  if (!layersD || layersD->image == image)
    return;
  layersD->image = image;
  suspend_layer_notify++;
  gtk_list_clear_items (GTK_LIST (layersD->layer_list), 0, -1);
  free_all_rows ();
  // The row pictures request their size from these extents, so they are computed before any row is
  // created. For a null image they keep their former values, and no rows follow.
  layers_dialog_preview_extents ();
  layersD->active_layer = nullptr;
  layersD->active_channel = nullptr;
  layersD->floating_sel = nullptr;

  GList *items = nullptr;
  if (image)
    for (GSList *l = image->layers; l; l = l->next)
      {
        LayerWidget *lw = layer_widget_create (image, VESK_LAYER (l->data));
        layersD->layer_widgets = g_slist_append (layersD->layer_widgets, lw);
        items = g_list_append (items, lw->list_item);
      }
  // GtkList takes over the chain of items, so it is not freed here. Inserting all of them at once
  // keeps the order of image->layers.
  if (items)
    gtk_list_insert_items (GTK_LIST (layersD->layer_list), items, 0);
  suspend_layer_notify--;
}

void layers_dialog_flush ()
{
  if (!layersD || !layersD->image)
    return;
  VeskImage *image = layersD->image;
  // The picture size depends on the image size, so a resized image gets new rows. Clearing the
  // pointer first gets layers_dialog_update past its test for the same image, and it then stores
  // the image again.
  if (image->width != layersD->image_width || image->height != layersD->image_height)
    {
      layersD->image = nullptr;
      layers_dialog_update (image);
    }

  // The rows are matched in three passes: add the missing ones, drop those whose layer is gone,
  // then fix the order. The visited mark links the first pass with the second.
  for (GSList *l = layersD->layer_widgets; l; l = l->next)
    static_cast<LayerWidget *> (l->data)->visited = FALSE;

  int pos = 0;
  for (GSList *l = image->layers; l; l = l->next, pos++)
    {
      VeskLayer *layer = VESK_LAYER (l->data);
      if (LayerWidget *lw = layer_widget_get (layer))
        lw->visited = TRUE;
      else
        {
          // A new row starts with visited set, so the next pass keeps it. It goes to the same
          // position in the GtkList and in layer_widgets, because the order pass reads one as
          // standing for the other.
          LayerWidget *nw = layer_widget_create (image, layer);
          layersD->layer_widgets = g_slist_insert (layersD->layer_widgets, nw, pos);
          GList *one = g_list_append (nullptr, nw->list_item);
          suspend_layer_notify++;
          gtk_list_insert_items (GTK_LIST (layersD->layer_list), one, pos);
          suspend_layer_notify--;
        }
    }

  for (GSList *l = layersD->layer_widgets; l;)
    {
      LayerWidget *lw = static_cast<LayerWidget *> (l->data);
      // Taken before the removal, which frees the node that lw came from.
      l = l->next;
      if (!lw->visited)
        {
          GList *one = g_list_append (nullptr, lw->list_item);
          suspend_layer_notify++;
          // Unlike insertion, removal leaves the one-node list to the caller, hence the
          // g_list_free. The row's own reference keeps the item alive until layer_widget_free
          // destroys it.
          gtk_list_remove_items (GTK_LIST (layersD->layer_list), one);
          suspend_layer_notify--;
          g_list_free (one);
          layersD->layer_widgets = g_slist_remove (layersD->layer_widgets, lw);
          layer_widget_free (lw);
        }
    }

  // Both lists now hold the same layers, so placing each position in turn is enough. With rows A B
  // C and image order C A B, C moves from 2 to 0, and A and B are then already in place.
  pos = 0;
  for (GSList *l = image->layers; l; l = l->next, pos++)
    {
      LayerWidget *lw = layer_widget_get (VESK_LAYER (l->data));
      if (g_slist_index (layersD->layer_widgets, lw) != pos)
        {
          suspend_layer_notify++;
          GList *one = g_list_append (nullptr, lw->list_item);
          gtk_list_remove_items_no_unref (GTK_LIST (layersD->layer_list), one);
          gtk_list_insert_items (GTK_LIST (layersD->layer_list), one, pos);
          suspend_layer_notify--;
          layersD->layer_widgets = g_slist_remove (layersD->layer_widgets, lw);
          layersD->layer_widgets = g_slist_insert (layersD->layer_widgets, lw, pos);
        }
    }

  // Copies of what this flush has shown; active_layer reads the image instead.
  layersD->active_layer = image->active_layer;
  layersD->active_channel = image->active_channel;
  layersD->floating_sel = image->floating_sel;

  layers_dialog_set_menu_sensitivity ();
  // Each row compares its stored state with its layer and redraws what differs. This runs after
  // the order is settled, because selecting a row looks up its position in the list.
  gtk_container_foreach (GTK_CONTAINER (layersD->layer_list), layer_widget_layer_flush, nullptr);
}

void layers_dialog_clear ()
{
  if (!layersD)
    return;
  ops_button_box_set_insensitive (layers_ops_buttons);
  // Only the list is emptied. The records stay in layer_widgets until layers_dialog_update gets
  // another image or the page is freed, and with the image null layers_dialog_flush does not touch
  // them.
  remove_all_items ();
  layersD->image = nullptr;
}

void layers_dialog_invalidate_layer_previews (VeskImage *image)
{
  vesk_return_if_fail (image != nullptr);
  // Draws nothing: the next flush finds the mark unset, and each row then renders its picture
  // again.
  for (GSList *l = image->layers; l; l = l->next)
    VESK_LAYER (l->data)->drawable.preview_valid = FALSE;
}

// ---------------------------------------------------------------------------
// Sensitivity.

static void layers_dialog_set_menu_sensitivity ()
{
  VeskImage *image = layersD->image;
  VeskLayer *layer = image ? image->active_layer : nullptr;
  const gboolean fs = image && image->floating_sel;
  const gboolean ac = image && image->active_channel;
  const gboolean have_image = image != nullptr;
  const gboolean layers = image && image->layers;
  const gboolean alpha = layer && layer_has_alpha (layer);
  const gboolean mask = layer && layer->mask;
  gboolean above = FALSE, below = FALSE, belowalpha = FALSE;
  if (layers)
    {
      // Layers are listed from the top down, so the first node has nothing above it and node->next
      // is the layer below.
      GSList *node = layer ? g_slist_find (image->layers, layer) : nullptr;
      if (!node)
        above = TRUE;  // the last layer counts as the one above
      else
        {
          above = node != image->layers;
          if (node->next)
            {
              below = TRUE;
              belowalpha = layer_has_alpha (VESK_LAYER (node->next->data));
            }
        }
    }
  // What most entries need: an image with layers, and neither a floating selection nor an active
  // channel in the way.
  const gboolean base = !fs && !ac && have_image && layers;

  // The button is an index into layers_ops_buttons, or -1 for an entry that exists only in the
  // menu.
  struct Entry
  {
    const char *path;
    gboolean sensitive;
    int button;
  };
  // Raising needs alpha in the layer itself, lowering needs it in the one below. With layers A, B
  // and a bottom one without alpha, and B active with alpha, B can be raised but not lowered.
  // Anchoring is the one entry that requires a floating selection. "New Layer" stays available
  // with one, since its callback then turns it into a layer.
  const Entry entries[] = {
    {"/Stack/Previous Layer", base && above, -1},
    {"/Stack/Next Layer", base && below, -1},
    {"/Stack/Raise Layer", base && alpha && above, OPS_RAISE},
    {"/Stack/Lower Layer", base && below && belowalpha, OPS_LOWER},
    {"/Stack/Layer to Top", base && alpha && above, -1},
    {"/Stack/Layer to Bottom", base && below && belowalpha, -1},
    {"/New Layer", have_image, OPS_NEW},
    {"/Duplicate Layer", base, OPS_DUPLICATE},
    {"/Anchor Layer", fs && !ac && have_image && layers, OPS_ANCHOR},
    {"/Delete Layer", !ac && have_image && layers, OPS_DELETE},
    {"/Scale Layer", !ac && have_image && layers, -1},
    {"/Resize Layer", !ac && have_image && layers, -1},
    {"/Merge Visible Layers", base, -1},
    {"/Merge Down", base, -1},
    {"/Flatten Image", base, -1},
    {"/Add Layer Mask", base && !mask && alpha, -1},
    {"/Apply Layer Mask", base && mask, -1},
    {"/Mask to Selection", base && mask, -1},
    {"/Alpha to Selection", base && alpha, -1},
    {"/Add Alpha Channel", !alpha, -1},
  };
  for (const Entry &e : entries)
    {
      // The menu may not be hooked up and the buttons may not be built, so each is tested by
      // itself.
      if (menu_hooks.set_sensitive_in_factory)
        menu_hooks.set_sensitive_in_factory (layers_factory, e.path, e.sensitive);
      if (e.button >= 0 && layers_ops_buttons[e.button].widget)
        gtk_widget_set_sensitive (layers_ops_buttons[e.button].widget, e.sensitive);
    }
  gtk_widget_set_sensitive (layersD->mode_box, layers);
  gtk_widget_set_sensitive (layersD->opacity_box, layers);
  gtk_widget_set_sensitive (layersD->preserve_trans, layers);
}

// ---------------------------------------------------------------------------
// Drawing the rows.

enum
{
  COLOURING_NORMAL,
  COLOURING_SELECTED,
  COLOURING_INSENSITIVE
};

// A 21 x 21 bitmap in one of three colourings, made on first use.
static GdkPixmap *row_bitmap (GtkWidget *widget, const guchar *bits, GdkPixmap **cache,
                              int colouring)
{
  if (!cache[colouring])
    {
      GtkStyle *style = gtk_widget_get_style (widget);
      const GdkColor *fg, *bg;
      switch (colouring)
        {
        case COLOURING_SELECTED:
          fg = &style->fg[GTK_STATE_SELECTED];
          bg = &style->bg[GTK_STATE_SELECTED];
          break;
        case COLOURING_INSENSITIVE:
          fg = &style->fg[GTK_STATE_INSENSITIVE];
          bg = &style->bg[GTK_STATE_INSENSITIVE];
          break;
        default:
          fg = &style->fg[GTK_STATE_NORMAL];
          bg = &style->white;
          break;
        }
      // A depth of -1 takes the depth of the window, so the widget must be realized. One-bits get
      // the foreground and the rest the background, which spares a mask.
      cache[colouring] = gdk_pixmap_create_from_data (
        widget->window, reinterpret_cast<const gchar *> (bits), row_bitmap_size, row_bitmap_size,
        -1, const_cast<GdkColor *> (fg), const_cast<GdkColor *> (bg));
    }
  return cache[colouring];
}

// One cache for each bitmap, indexed by the COLOURING values and shared by all rows.
static GdkPixmap *eye_pixmaps[3], *linked_pixmaps[3], *layer_icon_pixmaps[3],
  *mask_icon_pixmaps[3];

static GtkStateType row_state (LayerWidget *lw)
{
  // The drawing code takes its state from the list item and not from the small areas inside it, so
  // all parts of a row change colour together.
  return GtkStateType (GTK_WIDGET_STATE (lw->list_item));
}

// Sets the colour that gdk_window_clear paints with, so it has to come before the clear. An
// ordinary row is white and does not use the style's background.
static void set_row_background (GtkWidget *widget, LayerWidget *lw)
{
  GtkStyle *style = gtk_widget_get_style (widget);
  switch (row_state (lw))
    {
    case GTK_STATE_SELECTED:
      gdk_window_set_background (widget->window, &style->bg[GTK_STATE_SELECTED]);
      break;
    case GTK_STATE_INSENSITIVE:
      gdk_window_set_background (widget->window, &style->bg[GTK_STATE_INSENSITIVE]);
      break;
    default:
      gdk_window_set_background (widget->window, &style->white);
      break;
    }
}

static void layer_widget_eye_redraw (LayerWidget *lw, GtkWidget *widget, const guchar *bits,
                                     GdkPixmap **cache, gboolean shown)
{
  if (!widget->window)
    return;
  // The area is cleared even when the mark is off, because that is what erases a mark drawn
  // earlier.
  set_row_background (widget, lw);
  gdk_window_clear (widget->window);
  if (!shown)
    return;
  const GtkStateType state = row_state (lw);
  const int colouring = state == GTK_STATE_SELECTED    ? COLOURING_SELECTED
                        : state == GTK_STATE_INSENSITIVE ? COLOURING_INSENSITIVE
                                                         : COLOURING_NORMAL;
  GdkPixmap *pixmap = row_bitmap (widget, bits, cache, colouring);
  gdk_draw_drawable (widget->window, widget->style->black_gc, pixmap, 0, 0, 0, 0,
                     row_bitmap_size, row_bitmap_size);
}

static void layer_widget_draw_eye (LayerWidget *lw)
{
  layer_widget_eye_redraw (lw, lw->eye_widget, eye_bits, eye_pixmaps,
                           lw->layer->drawable.visible);
}

static void layer_widget_draw_linked (LayerWidget *lw)
{
  layer_widget_eye_redraw (lw, lw->linked_widget, linked_bits, linked_pixmaps,
                           lw->layer->linked);
}

static void layer_widget_draw_line (LayerWidget *lw)
{
  GtkWidget *w = lw->line_widget;
  if (!w->window)
    return;
  gdk_draw_rectangle (w->window, w->style->fg_gc[row_state (lw)], TRUE, 0, 0,
                      w->allocation.width, w->allocation.height);
}

static GdkGC *colour_gc (GdkGC **gc, GdkWindow *window, int r, int g, int b)
{
  // Made once and kept in layersD, which releases it when the page is freed. Only the pixel value
  // is filled in, as that is the field the foreground call reads.
  if (!*gc)
    {
      *gc = gdk_gc_new (window);
      GdkColor colour = {};
      colour.pixel = get_color_pixel (r, g, b);
      gdk_gc_set_foreground (*gc, &colour);
    }
  return *gc;
}

static void layer_widget_render (LayerWidget *lw, int type)
{
  GtkWidget *widget = type == MASK_PREVIEW ? lw->mask_picture : lw->layer_picture;
  GdkPixmap **pixmap = type == MASK_PREVIEW ? &lw->mask_pixmap : &lw->layer_pixmap;
  // Created at the first drawing. Its size cannot change during the row's life, since a new image
  // size makes new rows.
  if (!*pixmap)
    *pixmap = gdk_pixmap_new (widget->window, layersD->preview_width, layersD->preview_height,
                              -1);
  if (layer_is_floating_sel (lw->layer))
    render_fs_preview (widget, *pixmap);
  else if (layersD->scratch_preview)
    {
      VeskDrawable *d = &lw->layer->drawable;
      // The layer is scaled by the image's ratio, not fitted to the picture, so a small layer
      // stays small in it. A 40 x 2 layer at 0.25 becomes 10 x 0 and is raised to 10 x 1; the
      // offset is scaled alike.
      lw->width = std::max (int (layersD->ratio * d->width), 1);
      lw->height = std::max (int (layersD->ratio * d->height), 1);
      TempBuf *buf = type == MASK_PREVIEW ? layer_mask_preview (lw->layer, lw->width, lw->height)
                                          : layer_preview (lw->layer, lw->width, lw->height);
      if (buf)
        {
          buf->x = int (layersD->ratio * d->offset_x);
          buf->y = int (layersD->ratio * d->offset_y);
          render_preview (buf, layersD->scratch_preview, layersD->preview_width,
                          layersD->preview_height, -1);
          // The rendered picture is copied from the shared scratch preview into the row's own
          // pixmap, since the next row overwrites the scratch one. Later exposes then need only
          // the pixmap.
          gtk_preview_put (GTK_PREVIEW (layersD->scratch_preview), *pixmap,
                           widget->style->black_gc, 0, 0, 0, 0, layersD->preview_width,
                           layersD->preview_height);
          gdk_flush ();
        }
    }
  lc_dialog_menu_preview_dirty (lw->image, nullptr);
}

static void layer_widget_preview_redraw (LayerWidget *lw, int type, GdkRectangle *area)
{
  GtkWidget *widget = type == MASK_PREVIEW ? lw->mask_picture : lw->layer_picture;
  // A row that is not on screen is skipped; its expose draws it when it appears.
  if (!widget->window || !GTK_WIDGET_DRAWABLE (widget))
    return;
  if (type == MASK_PREVIEW && !lw->layer->mask)
    return;
  // A floating selection has its own rendering and gets no frame, so it is treated as a third type
  // from here on.
  if (layer_is_floating_sel (lw->layer))
    type = FS_PREVIEW;
  const int pw = layersD->preview_width, ph = layersD->preview_height;
  GtkStyle *style = widget->style;
  const GtkStateType state = row_state (lw);

  if (!preview_size && type != FS_PREVIEW)
    {
      set_row_background (widget, lw);
      gdk_window_clear (widget->window);
      // The icons' colours are the reverse of the eye's.
      const int colouring = state == GTK_STATE_SELECTED    ? COLOURING_NORMAL
                            : state == GTK_STATE_INSENSITIVE ? COLOURING_INSENSITIVE
                                                             : COLOURING_SELECTED;
      GdkPixmap *icon = type == MASK_PREVIEW
                          ? row_bitmap (widget, mask_bits, mask_icon_pixmaps, colouring)
                          : row_bitmap (widget, layer_bits, layer_icon_pixmaps, colouring);
      gdk_draw_drawable (widget->window, style->black_gc, icon, 0, 0, 2, 2, row_bitmap_size,
                         row_bitmap_size);
    }
  else
    {
      // The floating selection is drawn into the layer's pixmap, so for choosing the pixmap it
      // counts as the layer.
      const int drawn = type == MASK_PREVIEW ? MASK_PREVIEW : LAYER_PREVIEW;
      GdkPixmap *pixmap = drawn == MASK_PREVIEW ? lw->mask_pixmap : lw->layer_pixmap;
      const gboolean valid = drawn == MASK_PREVIEW
                               ? lw->layer->mask->channel.drawable.preview_valid
                               : lw->layer->drawable.preview_valid;
      // An outdated or missing picture is rendered and copied whole, whatever part was exposed. A
      // floating selection is rendered every time.
      if (!valid || !pixmap || type == FS_PREVIEW)
        {
          layer_widget_render (lw, drawn);
          pixmap = drawn == MASK_PREVIEW ? lw->mask_pixmap : lw->layer_pixmap;
          gdk_draw_drawable (widget->window, style->black_gc, pixmap, 0, 0, 2, 2, pw, ph);
        }
      else
        {
          // The picture sits 2 pixels in from the corner, so window coordinates are 2 ahead of
          // pixmap coordinates. An exposed 10 x 10 at (0, 0) meets the picture in 8 x 8 at (2, 2),
          // copied from (0, 0) of the pixmap.
          GdkRectangle whole = {2, 2, pw, ph}, part;
          GdkRectangle exposed = area ? *area : whole;
          if (gdk_rectangle_intersect (&exposed, &whole, &part))
            gdk_draw_drawable (widget->window, style->black_gc, pixmap, part.x - 2, part.y - 2,
                               part.x, part.y, part.width, part.height);
        }
    }

  if (type == FS_PREVIEW)
    return;
  const gboolean selected = state == GTK_STATE_SELECTED;
  const gboolean editing = lw->active_preview == type;
  // The frame shows which picture is being edited. On a plain white row that is black against
  // white, which vanishes; on a selected row it is white against the selection colour, which
  // vanishes there.
  GdkGC *outer = (!selected && editing)  ? style->black_gc
                 : (selected && !editing) ? style->bg_gc[GTK_STATE_SELECTED]
                                          : style->white_gc;
  // An unfilled rectangle covers one pixel more than its given width. With a picture 64 wide, the
  // area is 68: the outer frame spans 0 to 67, the inner one 1 to 66, and the picture 2 to 65.
  gdk_draw_rectangle (widget->window, outer, FALSE, 0, 0, pw + 3, ph + 3);
  GdkGC *inner = outer;
  if (type == MASK_PREVIEW)
    {
      // Green marks a mask shown in place of the layer, red one that is not applied. Showing is
      // tested first, so a mask that is both gets green; in other cases the inner frame repeats
      // the outer colour.
      if (lw->layer->show_mask)
        inner = colour_gc (&layersD->green_gc, widget->window, 0, 255, 0);
      else if (!lw->layer->apply_mask)
        inner = colour_gc (&layersD->red_gc, widget->window, 255, 0, 0);
    }
  gdk_draw_rectangle (widget->window, inner, FALSE, 1, 1, pw + 1, ph + 1);
}

static void layer_widget_redraw_pictures (LayerWidget *lw, gboolean layer, gboolean mask)
{
  if (layer)
    layer_widget_preview_redraw (lw, LAYER_PREVIEW, nullptr);
  if (mask)
    layer_widget_preview_redraw (lw, MASK_PREVIEW, nullptr);
}

// ---------------------------------------------------------------------------
// Row events.

static void layer_widget_exclusive_visible (LayerWidget *lw)
{
  // Switches between this layer alone and all layers. With A, B and C visible, the first call on B
  // hides A and C; the second finds no other visible layer and shows all three again.
  gboolean others = FALSE;
  for (GSList *l = layersD->layer_widgets; l; l = l->next)
    {
      LayerWidget *o = static_cast<LayerWidget *> (l->data);
      if (o != lw && o->layer->drawable.visible)
        others = TRUE;
    }
  for (GSList *l = layersD->layer_widgets; l; l = l->next)
    {
      LayerWidget *o = static_cast<LayerWidget *> (l->data);
      o->layer->drawable.visible = others ? (o == lw) : TRUE;
      layer_widget_draw_eye (o);
    }
}

static void eye_press_action (LayerWidget *lw, GtkWidget *widget)
{
  // Changes just the flag and the mark in the row. For the eye, the displays follow at the button
  // release, so crossing the edge back and forth stays cheap.
  if (widget == lw->eye_widget)
    {
      if (exclusive)
        layer_widget_exclusive_visible (lw);
      else
        {
          lw->layer->drawable.visible = !lw->layer->drawable.visible;
          layer_widget_draw_eye (lw);
        }
    }
  else if (widget == lw->linked_widget)
    {
      lw->layer->linked = !lw->layer->linked;
      layer_widget_draw_linked (lw);
    }
}

static gboolean layer_widget_button_events (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  LayerWidget *lw = static_cast<LayerWidget *> (data);
  switch (event->type)
    {
    case GDK_EXPOSE:
      if (widget == lw->eye_widget)
        layer_widget_draw_eye (lw);
      else if (widget == lw->linked_widget)
        layer_widget_draw_linked (lw);
      else
        layer_widget_draw_line (lw);
      return FALSE;
    case GDK_BUTTON_PRESS:
      if (event->button.button == 3)
        {
          ops_menu_popup (3, event->button.time);
          return TRUE;
        }
      // The separator line takes the click, so it does not reach the row and select it.
      if (widget == lw->line_widget)
        return TRUE;
      // The grab directs the following events to this area, so the release is seen even outside
      // it. The old value has to be stored before eye_press_action changes it.
      button_down = TRUE;
      click_widget = widget;
      gtk_grab_add (widget);
      if (widget == lw->eye_widget)
        {
          old_state = lw->layer->drawable.visible;
          exclusive = (event->button.state & GDK_SHIFT_MASK) != 0;
        }
      else
        {
          old_state = lw->layer->linked;
          exclusive = FALSE;
        }
      eye_press_action (lw, widget);
      return TRUE;
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      // Leaving the pressed area undoes the change and coming back makes it again. Press on a
      // visible eye, move out and release: visible goes off, then on, and equals old_state, so
      // nothing is updated.
      if (button_down && click_widget == widget)
        eye_press_action (lw, widget);
      return FALSE;
    case GDK_BUTTON_RELEASE:
      // A release whose press was not handled here, such as one on the separator line or with
      // button 3.
      if (!button_down)
        return TRUE;
      button_down = FALSE;
      gtk_grab_remove (widget);
      if (widget == lw->eye_widget)
        {
          if (exclusive)
            {
              // An exclusive press can change any layer, so the whole image is updated without
              // comparing. A single eye needs only its own layer's area, and a link changes
              // nothing that is visible in the image.
              vesk_image_invalidate_preview (lw->image);
              vdisplays_update_area (lw->image, 0, 0, lw->image->width, lw->image->height);
              vdisplays_flush ();
            }
          else if (old_state != lw->layer->drawable.visible)
            {
              vesk_image_invalidate_preview (lw->image);
              VeskDrawable *d = &lw->layer->drawable;
              drawable_update (d, 0, 0, d->width, d->height);
              vdisplays_flush ();
            }
        }
      click_widget = nullptr;
      return TRUE;
    default:
      return FALSE;
    }
}

static gboolean layer_widget_preview_events (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  LayerWidget *lw = static_cast<LayerWidget *> (data);
  const gboolean on_mask = widget == lw->mask_picture;
  switch (event->type)
    {
    case GDK_EXPOSE:
      layer_widget_preview_redraw (lw, on_mask ? MASK_PREVIEW : LAYER_PREVIEW,
                                   &event->expose.area);
      return FALSE;
    case GDK_BUTTON_PRESS:
      {
        if (event->button.button == 3)
          {
            ops_menu_popup (3, event->button.time);
            return TRUE;
          }
        const guint state = event->button.state;
        // The modifiers matter only on the mask: Control changes whether it is applied, Alt
        // whether it is shown. A plain click chooses the picture to edit, and does nothing if that
        // one is already active.
        int type = on_mask ? MASK_PREVIEW : LAYER_PREVIEW;
        if (layer_is_floating_sel (lw->layer))
          type = FS_PREVIEW;
        if (state & GDK_CONTROL_MASK)
          {
            if (on_mask)
              {
                vimage_set_layer_mask_apply (lw->image, lw->layer);
                vdisplays_flush ();
              }
          }
        else if (state & GDK_MOD1_MASK)
          {
            if (on_mask)
              {
                vimage_set_layer_mask_show (lw->image, lw->layer);
                vdisplays_flush ();
              }
          }
        else if (type != lw->active_preview)
          {
            vimage_set_layer_mask_edit (lw->image, lw->layer, on_mask);
            vdisplays_flush ();
          }
        // Passing the event on lets the list select the row, and lets a drag begin from the
        // picture.
        return FALSE;
      }
    default:
      return FALSE;
    }
}

static void layer_widget_select_update (GtkWidget *widget, gpointer data)
{
  LayerWidget *lw = static_cast<LayerWidget *> (data);
  if (!lw)
    return;
  // Connected to both signals, so the row is repainted when it loses the selection too. Only
  // gaining it, and only outside a suspended section, makes the layer active.
  gtk_widget_queue_draw (lw->list_item);
  if (widget->state != GTK_STATE_SELECTED || suspend_layer_notify)
    return;
  vesk_image_set_active_layer (lw->image, lw->layer);
  vdisplays_flush ();
}

// Selects or deselects the row without making its layer active.
static void layer_widget_set_selected (LayerWidget *lw, gboolean selected)
{
  const gboolean is = GTK_WIDGET_STATE (lw->list_item) == GTK_STATE_SELECTED;
  if (is == selected)
    return;
  // The list selects by position, so the item is looked up first; one that is not in the list
  // gives -1 and is left as it is.
  const int index = gtk_list_child_position (GTK_LIST (layersD->layer_list), lw->list_item);
  if (index < 0)
    return;
  suspend_layer_notify++;
  // While the key is cleared, row_of_event and layer_widget_layer_flush find no record for this
  // item and pass over it. It must be put back before the counter drops.
  g_object_set_data (G_OBJECT (lw->list_item), "vesk_layer_widget", nullptr);
  if (selected)
    gtk_list_select_item (GTK_LIST (layersD->layer_list), index);
  else
    gtk_list_unselect_item (GTK_LIST (layersD->layer_list), index);
  g_object_set_data (G_OBJECT (lw->list_item), "vesk_layer_widget", lw);
  suspend_layer_notify--;
}

// ---------------------------------------------------------------------------
// Moving rows by dragging.

// The index the dragged layer moves to when dropped on the target row at
// height y of its height, or -1 when no move results.
static int layer_widget_drop_index (LayerWidget *source, LayerWidget *target, int y, int height,
                                    int *drop_type)
{
  *drop_type = 0;
  if (!source || !target || source == target)
    return -1;
  VeskLayer *sl = source->layer;
  // Both layers need alpha, and only the active layer can be moved. A floating selection stays
  // where it is.
  if (!layer_has_alpha (target->layer) || !layer_has_alpha (sl) || layer_is_floating_sel (sl)
      || sl != vesk_image_get_active_layer (source->image))
    return -1;
  // The result is the index after the layer has been taken out of its old place. Moving 1 onto 3
  // gives 3 for the lower half and 2 for the upper; moving 3 onto 1 gives 2 and 1. Moving 1 onto
  // the upper half of 2 gives 1 again, so there is no move.
  const int src_index = vesk_image_get_layer_index (source->image, sl);
  const int dest_index = vesk_image_get_layer_index (target->image, target->layer);
  const gboolean above = y < height / 2;
  int index = dest_index;
  if (dest_index < src_index && !above)
    index++;
  else if (dest_index > src_index && above)
    index--;
  if (index == src_index)
    return -1;
  *drop_type = above ? 1 : 2;
  return index;
}

static void layer_widget_draw_drop_indicator (LayerWidget *lw, int type)
{
  GtkWidget *w = lw->list_item;
  // Type 0 draws nothing, so callers may erase without checking whether a line is there.
  if (!w->window || !type)
    return;
  if (!drop_gc)
    {
      drop_gc = gdk_gc_new (w->window);
      // Inverting makes a second drawing at the same place restore the row. Callers therefore draw
      // the old type to erase it before drawing a new one, and keep lw->drop_type equal to what is
      // on screen.
      gdk_gc_set_function (drop_gc, GDK_INVERT);
      gdk_gc_set_line_attributes (drop_gc, 5, GDK_LINE_SOLID, GDK_CAP_BUTT, GDK_JOIN_MITER);
    }
  // The line is 5 pixels wide, so a centre at 3 covers 1 to 5 and stays inside the row. At the
  // bottom of a row 40 high the centre is 36, covering 34 to 38.
  const int y = type == 1 ? 3 : w->allocation.height - 4;
  gdk_draw_line (w->window, drop_gc, 2, y, w->allocation.width - 3, y);
}

static LayerWidget *drag_source_row (GdkDragContext *context)
{
  GtkWidget *source = gtk_drag_get_source_widget (context);
  if (!source || !layersD)
    return nullptr;
  // Matches list items only, so a drag that began on a mask picture yields null and, through
  // layer_widget_drop_index, no move.
  for (GSList *l = layersD->layer_widgets; l; l = l->next)
    if (static_cast<LayerWidget *> (l->data)->list_item == source)
      return static_cast<LayerWidget *> (l->data);
  return nullptr;
}

static gboolean layer_widget_drag_motion (GtkWidget *widget, GdkDragContext *context, gint,
                                          gint y, guint time, gpointer data)
{
  LayerWidget *lw = static_cast<LayerWidget *> (data);
  int drop_type = 0;
  const int index = layer_widget_drop_index (drag_source_row (context), lw, y,
                                             widget->allocation.height, &drop_type);
  gdk_drag_status (context, index >= 0 ? GDK_ACTION_MOVE : context->suggested_action, time);
  // Motion events are frequent, so the line is touched only when it changes sides or disappears.
  if (drop_type != lw->drop_type)
    {
      layer_widget_draw_drop_indicator (lw, lw->drop_type);
      layer_widget_draw_drop_indicator (lw, drop_type);
      lw->drop_type = drop_type;
    }
  return index >= 0;
}

static gboolean layer_widget_drag_drop (GtkWidget *widget, GdkDragContext *context, gint, gint y,
                                        guint time, gpointer data)
{
  LayerWidget *lw = static_cast<LayerWidget *> (data);
  LayerWidget *source = drag_source_row (context);
  int drop_type = 0;
  // The index is worked out again from the drop position, and the indicator's type is used only
  // for erasing.
  const int index = layer_widget_drop_index (source, lw, y, widget->allocation.height,
                                             &drop_type);
  // The line is erased before the layer moves, because the flush can reorder the rows under it.
  layer_widget_draw_drop_indicator (lw, lw->drop_type);
  lw->drop_type = 0;
  gboolean moved = FALSE;
  if (index >= 0)
    {
      vesk_image_position_layer (source->image, source->layer, index);
      vdisplays_flush ();
      moved = TRUE;
    }
  gtk_drag_finish (context, moved, FALSE, time);
  return moved;
}

static void layer_widget_drag_leave (GtkWidget *, GdkDragContext *, guint, gpointer data)
{
  LayerWidget *lw = static_cast<LayerWidget *> (data);
  // If the drop handler has already erased the line, the type is 0 and this draws nothing.
  layer_widget_draw_drop_indicator (lw, lw->drop_type);
  lw->drop_type = 0;
}

static gboolean layer_widget_expose_after (GtkWidget *, GdkEventExpose *, gpointer data)
{
  LayerWidget *lw = static_cast<LayerWidget *> (data);
  // The expose has just painted over the line, so drawing it again makes it visible and does not
  // erase it. This relies on being connected to run after the row's own drawing.
  layer_widget_draw_drop_indicator (lw, lw->drop_type);
  return FALSE;
}

static void layer_widget_drag_begin (GtkWidget *widget, GdkDragContext *context, gpointer data)
{
  LayerWidget *lw = static_cast<LayerWidget *> (data);
  // The row and its mask picture share this handler. The mask is checked as well, since the
  // picture widget exists for layers without one; these use the layer. layer_widget_drag_data_get
  // makes the same choice, so icon and data agree.
  if (widget == lw->mask_picture && lw->layer->mask)
    vesk_dnd_drawable_drag_icon (widget, context, &lw->layer->mask->channel.drawable,
                                 widget->style->black_gc);
  else
    vesk_dnd_drawable_drag_icon (widget, context, &lw->layer->drawable, widget->style->black_gc);
}

static void layer_widget_drag_data_get (GtkWidget *widget, GdkDragContext *, GtkSelectionData *sel,
                                        guint, guint, gpointer data)
{
  LayerWidget *lw = static_cast<LayerWidget *> (data);
  if (widget == lw->mask_picture && lw->layer->mask)
    vesk_dnd_set_drawable_data (sel, &lw->layer->mask->channel.drawable);
  else
    vesk_dnd_set_drawable_data (sel, &lw->layer->drawable);
}

// ---------------------------------------------------------------------------
// Rows.

static GtkWidget *row_area (GtkWidget *box, int w, int h, int events, GCallback handler,
                            LayerWidget *lw, gboolean fill)
{
  // A scale of 0 keeps the drawing area at its requested size in the middle of the slot. The mask
  // column is hidden through this parent, which removes its padding as well. The event mask is set
  // here because GTK accepts it only before the widget is realized.
  GtkWidget *alignment = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start (GTK_BOX (box), alignment, FALSE, fill, 2);
  GtkWidget *area = gtk_drawing_area_new ();
  gtk_widget_set_size_request (area, w, h);
  gtk_widget_set_events (area, events);
  g_signal_connect (area, "event", handler, lw);
  g_object_set_data (G_OBJECT (area), "vesk_layer_widget", lw);
  gtk_container_add (GTK_CONTAINER (alignment), area);
  gtk_widget_show (area);
  gtk_widget_show (alignment);
  return area;
}

static LayerWidget *layer_widget_create (VeskImage *image, VeskLayer *layer)
{
  LayerWidget *lw = g_new0 (LayerWidget, 1);
  lw->image = image;
  lw->layer = layer;
  // The mask is the edited picture only if there is one and the layer says so.
  lw->active_preview = (layer->mask && layer->edit_mask) ? MASK_PREVIEW : LAYER_PREVIEW;
  lw->width = lw->height = -1;
  // A record of what the row shows. layer_widget_layer_flush compares it with the layer to find
  // what has to be redrawn.
  lw->layer_mask = layer->mask != nullptr;
  lw->apply_mask = layer->apply_mask;
  lw->edit_mask = layer->edit_mask;
  lw->show_mask = layer->show_mask;
  lw->visited = TRUE;

  lw->list_item = gtk_list_item_new ();
  // The row's own reference lets the item leave the list, to be moved or freed, without being
  // destroyed on the way.
  g_object_ref_sink (lw->list_item);
  g_object_set_data (G_OBJECT (lw->list_item), "vesk_layer_widget", lw);
  g_object_set_data (G_OBJECT (lw->list_item), "vesk_layer", layer);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_add (GTK_CONTAINER (lw->list_item), vbox);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 1);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 1);

  const int button_events = GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK
                            | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK;
  lw->eye_widget = row_area (hbox, 21, 21, button_events, G_CALLBACK (layer_widget_button_events),
                             lw, TRUE);
  lw->linked_widget = row_area (hbox, 21, 21, button_events,
                                G_CALLBACK (layer_widget_button_events), lw, TRUE);
  // Two pixels on each side leave room for the two frames around the picture.
  const int pw = layersD->preview_width + 4, ph = layersD->preview_height + 4;
  const int picture_events = GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK;
  lw->layer_picture = row_area (hbox, pw, ph, picture_events,
                                G_CALLBACK (layer_widget_preview_events), lw, FALSE);
  lw->mask_picture = row_area (hbox, pw, ph, picture_events,
                               G_CALLBACK (layer_widget_preview_events), lw, FALSE);
  // The mask area is built for each row and just hidden without a mask, so a mask added later
  // needs no new widgets. The key holds the mask for the drop handlers.
  if (!layer->mask)
    gtk_widget_hide (lw->mask_picture->parent);
  else
    g_object_set_data (G_OBJECT (lw->mask_picture), "vesk_layer_mask", layer->mask);
  gtk_drag_source_set (lw->mask_picture, GDK_BUTTON1_MASK, layer_mask_targets, 1,
                       GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
  g_signal_connect (lw->mask_picture, "drag_begin", G_CALLBACK (layer_widget_drag_begin), lw);
  g_signal_connect (lw->mask_picture, "drag_data_get", G_CALLBACK (layer_widget_drag_data_get),
                    lw);

  lw->label = gtk_label_new (layer_is_floating_sel (layer) ? _("Floating Selection")
                                                           : layer_get_name (layer));
  gtk_box_pack_start (GTK_BOX (hbox), lw->label, FALSE, FALSE, 2);
  gtk_widget_show (lw->label);
  gtk_widget_show (hbox);

  lw->line_widget = gtk_drawing_area_new ();
  gtk_widget_set_size_request (lw->line_widget, -1, 2);
  gtk_widget_set_events (lw->line_widget, button_events);
  g_signal_connect (lw->line_widget, "event", G_CALLBACK (layer_widget_button_events), lw);
  gtk_box_pack_start (GTK_BOX (vbox), lw->line_widget, FALSE, FALSE, 0);
  gtk_widget_show (lw->line_widget);
  gtk_widget_show (vbox);

  g_signal_connect (lw->list_item, "select", G_CALLBACK (layer_widget_select_update), lw);
  g_signal_connect (lw->list_item, "deselect", G_CALLBACK (layer_widget_select_update), lw);
  gtk_drag_dest_set (lw->list_item, GTK_DEST_DEFAULT_ALL, layer_row_targets, 1,
                     GDK_ACTION_MOVE);
  g_signal_connect (lw->list_item, "drag_leave", G_CALLBACK (layer_widget_drag_leave), lw);
  g_signal_connect (lw->list_item, "drag_motion", G_CALLBACK (layer_widget_drag_motion), lw);
  g_signal_connect (lw->list_item, "drag_drop", G_CALLBACK (layer_widget_drag_drop), lw);
  // Connected to run after the default handler, so that the drop line is drawn on top of the
  // painted row.
  g_signal_connect_after (lw->list_item, "expose_event", G_CALLBACK (layer_widget_expose_after),
                          lw);
  gtk_drag_source_set (lw->list_item, GDK_BUTTON1_MASK, layer_row_targets, 1,
                       GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
  g_signal_connect (lw->list_item, "drag_begin", G_CALLBACK (layer_widget_drag_begin), lw);
  g_signal_connect (lw->list_item, "drag_data_get", G_CALLBACK (layer_widget_drag_data_get), lw);

  gtk_widget_show (lw->list_item);
  return lw;
}

static void layer_widget_free (LayerWidget *lw)
{
  if (lw->layer_pixmap)
    g_object_unref (lw->layer_pixmap);
  if (lw->mask_pixmap)
    g_object_unref (lw->mask_pixmap);
  // A row can disappear while the button is held on one of its areas. The grab is released while
  // the widget still exists, and the shared press state is cleared so that it does not point at a
  // destroyed widget.
  if (click_widget && gtk_widget_is_ancestor (click_widget, lw->list_item))
    {
      gtk_grab_remove (click_widget);
      click_widget = nullptr;
      button_down = FALSE;
    }
  // Cleared first, so that a handler running during the destruction finds no record. The caller
  // takes lw out of layer_widgets.
  g_object_set_data (G_OBJECT (lw->list_item), "vesk_layer_widget", nullptr);
  gtk_widget_destroy (lw->list_item);
  g_object_unref (lw->list_item);
  g_free (lw);
}

static void layer_widget_layer_flush (GtkWidget *widget, gpointer)
{
  LayerWidget *lw = static_cast<LayerWidget *> (g_object_get_data (G_OBJECT (widget),
                                                                   "vesk_layer_widget"));
  if (!lw)
    return;
  VeskImage *image = layersD->image;
  VeskLayer *layer = lw->layer;

  const gboolean floating = layer_is_floating_sel (layer);
  // While a floating selection exists, only its own row can be used.
  gtk_widget_set_sensitive (lw->list_item, !image->floating_sel || floating);

  // With an active channel no layer row is selected. The mode, opacity and transparency controls
  // are filled from the active layer's row alone.
  if (!image->active_channel)
    {
      if (layer == image->active_layer)
        {
          layer_widget_set_selected (lw, TRUE);
          layers_dialog_set_controls (layer);
        }
      else
        layer_widget_set_selected (lw, FALSE);
    }
  else
    layer_widget_set_selected (lw, FALSE);

  const char *name = floating ? _("Floating Selection") : layer_get_name (layer);
  // Compared first, because setting a label makes GTK lay the row out again.
  if (g_strcmp0 (gtk_label_get_text (GTK_LABEL (lw->label)), name) != 0)
    gtk_label_set_text (GTK_LABEL (lw->label), name);

  gboolean redraw_layer = FALSE, redraw_mask = FALSE;
  // A mask that has appeared becomes the edited picture, and one that has gone hands that role
  // back to the layer. The layer picture is redrawn for its frame; the mask picture is drawn by
  // the expose that follows its showing.
  if (layer->mask && !lw->layer_mask)
    {
      lw->layer_mask = TRUE;
      gtk_widget_show (lw->mask_picture->parent);
      g_object_set_data (G_OBJECT (lw->mask_picture), "vesk_layer_mask", layer->mask);
      lw->active_preview = MASK_PREVIEW;
      redraw_layer = TRUE;
    }
  else if (!layer->mask && lw->layer_mask)
    {
      lw->layer_mask = FALSE;
      gtk_widget_hide (lw->mask_picture->parent);
      g_object_set_data (G_OBJECT (lw->mask_picture), "vesk_layer_mask", nullptr);
      lw->active_preview = LAYER_PREVIEW;
      redraw_layer = TRUE;
    }

  if (layer->mask)
    {
      // The frame colour depends on the first two flags, and the picture itself on the third
      // condition.
      if (layer->apply_mask != lw->apply_mask || layer->show_mask != lw->show_mask
          || !layer->mask->channel.drawable.preview_valid)
        redraw_mask = TRUE;
      if (layer->edit_mask != lw->edit_mask)
        {
          // The frames of both pictures change when editing passes from one to the other.
          lw->active_preview = layer->edit_mask == 1 ? MASK_PREVIEW : LAYER_PREVIEW;
          redraw_layer = redraw_mask = TRUE;
        }
      // Stored only after the comparisons, so that the next flush reports new changes only.
      lw->apply_mask = layer->apply_mask;
      lw->show_mask = layer->show_mask;
      lw->edit_mask = layer->edit_mask;
    }
  if (!layer->drawable.preview_valid)
    redraw_layer = TRUE;

  // A selection change repaints the row; the pictures follow their state.
  gtk_widget_queue_draw (lw->list_item);
  layer_widget_redraw_pictures (lw, redraw_layer, redraw_mask);
}

// ---------------------------------------------------------------------------
// The <Layers> operations.

static VeskImage *page_image ()
{
  return layersD ? layersD->image : nullptr;
}

void layers_dialog_new_layer_callback (GtkWidget *, gpointer)
{
  VeskImage *image = page_image ();
  if (!image)
    return;
  // A floating selection is turned into a layer at once; the dialog for a new layer opens only
  // without one.
  if (VeskLayer *fs = vesk_image_floating_sel (image))
    {
      floating_sel_to_layer (fs);
      vdisplays_flush ();
    }
  else
    layers_dialog_new_layer_query (image);
}

static void select_neighbour (gboolean previous)
{
  VeskImage *image = page_image ();
  VeskLayer *layer = active_layer ();
  if (!image || !layer)
    return;
  const int index = vesk_image_get_layer_index (image, layer);
  if (index < 0)
    return;
  // Index 0 is the top, so the previous layer is the one above. There is no wrapping: at index 0
  // the position becomes -1, which the test below rejects, and beyond the last layer the node is
  // null.
  GSList *node = g_slist_nth (image->layers, previous ? index - 1 : index + 1);
  if ((previous && index == 0) || !node)
    return;
  vesk_image_set_active_layer (image, VESK_LAYER (node->data));
  vdisplays_flush ();
}

void layers_dialog_previous_layer_callback (GtkWidget *, gpointer)
{
  select_neighbour (TRUE);
}

void layers_dialog_next_layer_callback (GtkWidget *, gpointer)
{
  select_neighbour (FALSE);
}

// Runs a stack operation on the active layer, when there is one.
template <typename Op>
static void with_active_layer (Op op)
{
  VeskImage *image = page_image ();
  VeskLayer *layer = active_layer ();
  if (!image || !layer)
    return;
  // The operation can rely on a non-null image and layer. The flush comes after it, so the
  // operations passed in do not flush themselves.
  op (image, layer);
  vdisplays_flush ();
}

void layers_dialog_raise_layer_callback (GtkWidget *, gpointer)
{
  with_active_layer ([] (VeskImage *i, VeskLayer *l) { vesk_image_raise_layer (i, l); });
}

void layers_dialog_lower_layer_callback (GtkWidget *, gpointer)
{
  with_active_layer ([] (VeskImage *i, VeskLayer *l) { vesk_image_lower_layer (i, l); });
}

void layers_dialog_raise_layer_to_top_callback (GtkWidget *, gpointer)
{
  with_active_layer ([] (VeskImage *i, VeskLayer *l) { vesk_image_raise_layer_to_top (i, l); });
}

void layers_dialog_lower_layer_to_bottom_callback (GtkWidget *, gpointer)
{
  with_active_layer (
    [] (VeskImage *i, VeskLayer *l) { vesk_image_lower_layer_to_bottom (i, l); });
}

void layers_dialog_duplicate_layer_callback (GtkWidget *, gpointer)
{
  with_active_layer ([] (VeskImage *image, VeskLayer *layer) {
    // Copying and adding form one undo step. The group is closed even if the copy fails, as an
    // open group would swallow later steps.
    undo_push_group_start (image, EDIT_PASTE_UNDO);
    if (VeskLayer *copy = layer_copy (layer, TRUE))
      vesk_image_add_layer (image, copy, -1);
    undo_push_group_end (image);
  });
}

void layers_dialog_anchor_layer_callback (GtkWidget *, gpointer)
{
  with_active_layer ([] (VeskImage *, VeskLayer *layer) { floating_sel_anchor (layer); });
}

void layers_dialog_delete_layer_callback (GtkWidget *, gpointer)
{
  with_active_layer ([] (VeskImage *image, VeskLayer *layer) {
    // A floating selection has its own way of being removed and is not taken out like an ordinary
    // layer.
    if (layer_is_floating_sel (layer))
      floating_sel_remove (layer);
    else
      vesk_image_remove_layer (image, layer);
  });
}

void layers_dialog_scale_layer_callback (GtkWidget *, gpointer)
{
  // Only opens the dialog, and nothing has changed yet, so there is no flush here; resizing and
  // adding a mask work the same way.
  if (VeskLayer *layer = active_layer ())
    layers_dialog_scale_layer_query (page_image (), layer);
}

void layers_dialog_resize_layer_callback (GtkWidget *, gpointer)
{
  if (VeskLayer *layer = active_layer ())
    layers_dialog_resize_layer_query (page_image (), layer);
}

void layers_dialog_merge_layers_callback (GtkWidget *, gpointer)
{
  if (VeskImage *image = page_image ())
    layers_dialog_layer_merge_query (image, TRUE);
}

void layers_dialog_merge_down_callback (GtkWidget *, gpointer)
{
  with_active_layer (
    [] (VeskImage *i, VeskLayer *l) { vesk_image_merge_down (i, l, EXPAND_AS_NECESSARY); });
}

void layers_dialog_flatten_image_callback (GtkWidget *, gpointer)
{
  // Flattening concerns the whole image and needs no active layer, so it does not go through
  // with_active_layer and flushes by itself.
  if (VeskImage *image = page_image ())
    {
      vesk_image_flatten (image);
      vdisplays_flush ();
    }
}

void layers_dialog_add_layer_mask_callback (GtkWidget *, gpointer)
{
  if (VeskLayer *layer = active_layer ())
    layers_dialog_add_mask_query (layer);
}

void layers_dialog_apply_layer_mask_callback (GtkWidget *, gpointer)
{
  VeskLayer *layer = active_layer ();
  // The mask is tested here because the drop on the delete button also arrives through this
  // callback.
  if (layer && layer->mask)
    layers_dialog_apply_mask_query (layer);
}

void layers_dialog_alpha_select_callback (GtkWidget *, gpointer)
{
  with_active_layer ([] (VeskImage *i, VeskLayer *l) { vimage_mask_layer_alpha (i, l); });
}

void layers_dialog_mask_select_callback (GtkWidget *, gpointer)
{
  with_active_layer ([] (VeskImage *i, VeskLayer *l) { vimage_mask_layer_mask (i, l); });
}

void layers_dialog_add_alpha_channel_callback (GtkWidget *, gpointer)
{
  with_active_layer ([] (VeskImage *, VeskLayer *l) { layer_add_alpha (l); });
}
