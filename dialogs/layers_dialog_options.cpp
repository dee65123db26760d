// The option dialogs of the layers page: new layer, layer attributes, add
// and apply mask, merge, and the layer scale and resize dialogs.

#include "dialogs/layers_dialog.h"

#include "platform/intl.h"
#include "config/veskunit.h"
#include "config/vesk_check.h"
#include "dialogs/resize.h"
#include "display/vdisplay.h"
#include "model/floating_sel.h"
#include "model/image_enums.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "widgets/button_row.h"
#include "widgets/vesksizeentry.h"

// Builds the small option windows of the layers page and carries out what the user accepts. A
// query function fills a zeroed record, opens a window around it and hands the record to the
// button callbacks as user data. An OK callback reads the widgets and the record, works on the
// image or layer, then closes the window, which frees the record. Scale and resize go another way:
// a ResizeWidget supplies the window, and the callbacks free it and the record by hand. The last
// accepted name and fill type stay in the two globals and fill in the next new layer window.
char *new_layer_name = nullptr;
// The fill radio buttons open on this value. OK replaces it, while Cancel leaves it as it was.
int new_layer_fill_type = TRANS_IMAGE_FILL;

// Lives as long as its window. The shell must stay the first field, because destroy_shell reads
// the record's first pointer as the window.
struct NewLayerOptions
{
  GtkWidget *shell;
  GtkWidget *name_entry;
  GtkWidget *size_se;
  int fill_type;
  // Zero until OK is pressed, which works them out from the size entry.
  int width, height;
  VeskImage *image;
};

// Both layer and image are borrowed from the row at opening time; the row itself is not kept, so
// it may be rebuilt while the window is open.
struct EditLayerOptions
{
  GtkWidget *shell;
  GtkWidget *name_entry;
  VeskLayer *layer;
  VeskImage *image;
};

// The shell has to remain first here too. add_mask_type is written directly by the radio buttons,
// so OK finds the current choice without asking a widget.
struct AddMaskOptions
{
  GtkWidget *shell;
  VeskLayer *layer;
  int add_mask_type;
};

// Holds no choice field, since the button pressed decides between applying and discarding.
struct LayerMaskOptions
{
  GtkWidget *shell;
  VeskLayer *layer;
};

// The image is kept rather than a layer, so the window closes with the image and not with one of
// its layers.
struct LayerMergeOptions
{
  GtkWidget *shell;
  VeskImage *image;
  int merge_visible;
  int merge_type;
};

// Has no shell field, as the window belongs to the ResizeWidget. It therefore can't be used with
// destroy_shell or option_dialog_new, and scale_layer_free must release it.
struct ScaleLayerOptions
{
  VeskLayer *layer;
  ResizeWidget *resize;
};

// ---------------------------------------------------------------------------
// Common parts.

static gboolean delete_as_destroy (GtkWidget *widget, GdkEvent *, gpointer)
{
  // This sets off the "destroy" handler that frees the record, so the record must not be used
  // afterwards. Returning TRUE tells GTK the event is handled, which keeps it from destroying the
  // window a second time.
  gtk_widget_destroy (widget);
  return TRUE;
}

// Cancel button of the windows made by option_dialog_new. It needs no knowledge of the record's
// type, only that a window pointer comes first.
static void destroy_shell (GtkWidget *, gpointer data)
{
  // Every record starts with its shell.
  gtk_widget_destroy (*static_cast<GtkWidget **> (data));
}

// A dialog window at the mouse whose record is freed with it, and which
// closes when the object it works on is destroyed (nothing is told of
// that otherwise, and OK would reach a freed object).
static GtkWidget *option_dialog_new (const char *title, const char *wmclass, gpointer record,
                                     gpointer watched)
{
  GtkWidget *shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (shell), wmclass, "Vesk");
  gtk_window_set_title (GTK_WINDOW (shell), title);
  gtk_window_set_position (GTK_WINDOW (shell), GTK_WIN_POS_MOUSE);
  g_signal_connect (shell, "delete_event", G_CALLBACK (delete_as_destroy), record);
  // The swapped connection passes the record, not the window, as the first argument, which is what
  // g_free needs. The record must come from GLib's allocator, as g_new0 gives.
  g_signal_connect_swapped (shell, "destroy", G_CALLBACK (g_free), record);
  // The connection is bound to the shell, so it goes away with the window. If the user cancels and
  // the image is destroyed later, nothing is called on the dead window.
  if (watched)
    g_signal_connect_object (watched, "destroy", G_CALLBACK (gtk_widget_destroy), shell,
                             G_CONNECT_SWAPPED);
  return shell;
}

// Goes into the dialog's upper area and is shown at once, so callers need to show just what they
// pack into it.
static GtkWidget *option_dialog_vbox (GtkWidget *shell)
{
  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (shell)->vbox), vbox, TRUE, TRUE, 0);
  gtk_widget_show (vbox);
  return vbox;
}

// One choice of a radio group. The label is the untranslated text marked with N_(); radio_group
// translates it when the button is made.
struct RadioItem
{
  const char *label;
  int value;
};

// A change of choice emits "toggled" twice, for the button switched off and for the one switched
// on. The test lets just the second store its number. The value is found in two steps: "key" gives
// the name under which the button holds its number, and that name gives the number.
static void radio_toggled (GtkWidget *widget, gpointer data)
{
  if (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)))
    *static_cast<int *> (data) = GPOINTER_TO_INT (
      g_object_get_data (G_OBJECT (widget), static_cast<const char *> (
                                              g_object_get_data (G_OBJECT (widget), "key"))));
}

// Writes the chosen number straight into *value, so value must point into something that lives as
// long as the buttons, such as the window's record. The key string is stored by pointer and not
// copied, so it must outlive them too; the callers pass literals. It must not be "key" itself,
// which is in use for the lookup.
static void radio_group (GtkWidget *vbox, const char *frame_label, const char *key,
                         const RadioItem *items, int n, int *value)
{
  GtkWidget *frame = gtk_frame_new (frame_label);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  GtkWidget *box = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (box), 2);
  gtk_container_add (GTK_CONTAINER (frame), box);
  GSList *group = nullptr;
  // Kept aside because the handlers connected in the loop write to *value while the group is still
  // being built.
  const int start = *value;
  for (int i = 0; i < n; i++)
    {
      GtkWidget *button = gtk_radio_button_new_with_label (group, _(items[i].label));
      // The group list changes with each button added, so it is fetched again before the next one.
      // The null group of the first pass starts a new set.
      group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (button));
      gtk_box_pack_start (GTK_BOX (box), button, FALSE, FALSE, 0);
      // A number of 0 is stored as a null pointer, which reads back as 0, so zero is a usable
      // choice.
      g_object_set_data (G_OBJECT (button), key, GINT_TO_POINTER (items[i].value));
      g_object_set_data (G_OBJECT (button), "key", const_cast<char *> (key));
      g_signal_connect (button, "toggled", G_CALLBACK (radio_toggled), value);
      // GTK makes the first button of a group active. With items White, Black, Alpha and a start
      // of Black, the second pass switches White off and Black on, and radio_toggled runs for
      // both.
      if (items[i].value == start)
        gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (button), TRUE);
      gtk_widget_show (button);
    }
  *value = start;
  gtk_widget_show (box);
  gtk_widget_show (frame);
}

// ---------------------------------------------------------------------------
// New layer.

static void new_layer_query_ok_callback (GtkWidget *, gpointer data)
{
  NewLayerOptions *options = static_cast<NewLayerOptions *> (data);
  // The old name is freed before the new one is stored. The entry owns the text it returns, so a
  // copy is needed to outlast the window. This happens before the layer is made, so the name is
  // remembered even if that fails.
  g_free (new_layer_name);
  new_layer_name = g_strdup (gtk_entry_get_text (GTK_ENTRY (options->name_entry)));
  VeskSizeEntry *se = VESK_SIZE_ENTRY (options->size_se);
  // Adding 0.5 before the cut to int rounds to the nearest pixel: 99.6 becomes 100 and 99.4
  // becomes 99. Field 0 is the width and field 1 the height, as set up in the query.
  options->width = int (vesk_size_entry_get_refval (se, 0) + 0.5);
  options->height = int (vesk_size_entry_get_refval (se, 1) + 0.5);
  new_layer_fill_type = options->fill_type;

  if (VeskImage *image = options->image)
    {
      // The group makes adding the layer one undo step. It is closed in both branches below, since
      // a group left open would swallow later steps.
      undo_push_group_start (image, EDIT_PASTE_UNDO);
      VeskLayer *layer = layer_new (image, options->width, options->height,
                                    vesk_image_base_type_with_alpha (image), new_layer_name,
                                    255, NORMAL_MODE);
      if (!layer)
        {
          g_message (_("new_layer_query_ok_callback():\ncould not allocate new layer"));
          undo_push_group_end (image);
        }
      else
        {
          // The fill comes before the layer joins the image, so the image receives it with its
          // contents in place.
          drawable_fill (&layer->drawable, options->fill_type);
          vesk_image_add_layer (image, layer, -1);
          undo_push_group_end (image);
          vdisplays_flush ();
        }
    }
  // Frees options as well, so this has to be the last use of it.
  gtk_widget_destroy (options->shell);
}

// Several of these windows can be open together, each with its own record. The opening values come
// from the last accepted name and fill type, but the size comes from the image.
void layers_dialog_new_layer_query (VeskImage *image)
{
  vesk_return_if_fail (image != nullptr);
  NewLayerOptions *options = g_new0 (NewLayerOptions, 1);
  options->image = image;
  options->fill_type = new_layer_fill_type;
  options->shell = option_dialog_new (_("New Layer Options"), "new_layer_options", options,
                                      image);
  // The array is static and shared by later openings, so the record of this window is written into
  // it just before the row is made.
  static ButtonRowItem buttons[] = {{N_("OK"), new_layer_query_ok_callback, nullptr, nullptr},
                                    {N_("Cancel"), destroy_shell, nullptr, nullptr}};
  buttons[0].user_data = buttons[1].user_data = options;
  make_button_row (options->shell, buttons, 2, 0);
  GtkWidget *vbox = option_dialog_vbox (options->shell);

  GtkWidget *table = gtk_table_new (3, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_table_set_row_spacing (GTK_TABLE (table), 0, 4);
  gtk_box_pack_start (GTK_BOX (vbox), table, FALSE, FALSE, 0);
  const char *labels[] = {N_("Layer Name:"), N_("Layer Width:"), N_("Height:")};
  for (int row = 0; row < 3; row++)
    {
      GtkWidget *label = gtk_label_new (_(labels[row]));
      gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
      gtk_table_attach (GTK_TABLE (table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0,
                        row == 0 ? 1 : 0);
      gtk_widget_show (label);
    }
  options->name_entry = gtk_entry_new ();
  gtk_widget_set_size_request (options->name_entry, 75, -1);
  // Before a first OK in this run there is no remembered name, and the translated default is
  // shown.
  gtk_entry_set_text (GTK_ENTRY (options->name_entry),
                      new_layer_name ? new_layer_name : _("New Layer"));
  gtk_table_attach_defaults (GTK_TABLE (table), options->name_entry, 1, 2, 0, 1);
  gtk_widget_show (options->name_entry);

  options->size_se = vesk_size_entry_new (1, image->unit, "%a", TRUE, TRUE, FALSE, 75,
                                          REFVAL_SIZE);
  // The range of 1 to 1 is just a start; the bounds are given through the size entry below.
  GtkObject *adjustment = gtk_adjustment_new (1, 1, 1, 1, 10, 0);
  GtkWidget *spin = gtk_spin_button_new (GTK_ADJUSTMENT (adjustment), 1, 2);
  vesk_spin_button_set_flat (spin);
  gtk_spin_button_set_numeric (GTK_SPIN_BUTTON (spin), TRUE);
  gtk_widget_set_size_request (spin, 75, -1);
  VeskSizeEntry *se = VESK_SIZE_ENTRY (options->size_se);
  // The entry is made with one field, and this spin button brings it to two, for width and height.
  // It must be added before the calls below that address field 1.
  vesk_size_entry_add_field (se, GTK_SPIN_BUTTON (spin), nullptr);
  gtk_table_attach_defaults (GTK_TABLE (options->size_se), spin, 1, 2, 0, 1);
  gtk_widget_show (spin);
  vesk_size_entry_set_unit (se, UNIT_PIXEL);
  vesk_size_entry_set_resolution (se, 0, image->xresolution, TRUE);
  vesk_size_entry_set_resolution (se, 1, image->yresolution, TRUE);
  vesk_size_entry_set_refval_boundaries (se, 0, 1, 16777216);
  vesk_size_entry_set_refval_boundaries (se, 1, 1, 16777216);
  vesk_size_entry_set_size (se, 0, 0, image->width);
  vesk_size_entry_set_size (se, 1, 0, image->height);
  vesk_size_entry_set_refval (se, 0, image->width);
  vesk_size_entry_set_refval (se, 1, image->height);
  // Spans rows 1 and 2 of the table, so the two size fields stand beside the width and height
  // labels.
  gtk_table_attach_defaults (GTK_TABLE (table), options->size_se, 1, 2, 1, 3);
  gtk_widget_show (options->size_se);
  gtk_widget_show (table);

  static const RadioItem fills[] = {{N_("Foreground"), FG_IMAGE_FILL},
                                    {N_("Background"), BG_IMAGE_FILL},
                                    {N_("White"), WHITE_IMAGE_FILL},
                                    {N_("Transparent"), TRANS_IMAGE_FILL}};
  radio_group (vbox, _("Layer Fill Type"), "fill_type", fills, 4, &options->fill_type);
  gtk_widget_show (options->shell);
}

// ---------------------------------------------------------------------------
// Edit layer attributes.

static void edit_layer_query_ok_callback (GtkWidget *, gpointer data)
{
  EditLayerOptions *options = static_cast<EditLayerOptions *> (data);
  if (VeskLayer *layer = options->layer)
    {
      // A floating selection is turned into an ordinary layer instead of being renamed in place,
      // so no rename step is pushed for it. For other layers the step is pushed while the old name
      // is still set.
      if (layer_is_floating_sel (layer))
        floating_sel_to_layer (layer);
      else
        undo_push_layer_rename (options->image, layer);
      layer_set_name (layer, gtk_entry_get_text (GTK_ENTRY (options->name_entry)));
    }
  vdisplays_flush ();
  gtk_widget_destroy (options->shell);
}

void layers_dialog_edit_layer_query (LayerWidget *layer_widget)
{
  vesk_return_if_fail (layer_widget != nullptr);
  EditLayerOptions *options = g_new0 (EditLayerOptions, 1);
  options->layer = layer_widget->layer;
  options->image = layer_widget->image;
  options->shell = option_dialog_new (_("Edit Layer Attributes"), "edit_layer_attrributes",
                                      options, options->layer);
  static ButtonRowItem buttons[] = {{N_("OK"), edit_layer_query_ok_callback, nullptr, nullptr},
                                    {N_("Cancel"), destroy_shell, nullptr, nullptr}};
  buttons[0].user_data = buttons[1].user_data = options;
  make_button_row (options->shell, buttons, 2, 0);
  GtkWidget *vbox = option_dialog_vbox (options->shell);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  GtkWidget *label = gtk_label_new (_("Layer name:"));
  gtk_box_pack_start (GTK_BOX (hbox), label, FALSE, FALSE, 0);
  options->name_entry = gtk_entry_new ();
  gtk_box_pack_start (GTK_BOX (hbox), options->name_entry, TRUE, TRUE, 0);
  // This text is also what OK stores: accepting a floating selection unchanged names the new layer
  // "Floating Selection" in the user's language.
  gtk_entry_set_text (GTK_ENTRY (options->name_entry),
                      layer_is_floating_sel (options->layer) ? _("Floating Selection")
                                                             : layer_get_name (options->layer));
  gtk_widget_show_all (hbox);
  gtk_widget_show (options->shell);
}

// ---------------------------------------------------------------------------
// Add mask.

static void add_mask_query_ok_callback (GtkWidget *, gpointer data)
{
  AddMaskOptions *options = static_cast<AddMaskOptions *> (data);
  VeskLayer *layer = options->layer;
  // The image is looked up when OK is pressed, not when the window opens. A layer that belongs to
  // no image leaves nothing to do but close.
  VeskImage *image = layer ? vesk_drawable_vimage (&layer->drawable) : nullptr;
  if (image)
    {
      VeskLayerMask *mask = layer_create_mask (layer, options->add_mask_type);
      // A mask that could not be made is skipped, and the window closes as usual.
      if (mask)
        vesk_image_add_layer_mask (image, layer, mask);
      vdisplays_flush ();
    }
  gtk_widget_destroy (options->shell);
}

void layers_dialog_add_mask_query (VeskLayer *layer)
{
  vesk_return_if_fail (layer != nullptr);
  AddMaskOptions *options = g_new0 (AddMaskOptions, 1);
  options->layer = layer;
  // Set before radio_group runs, because the group takes its first active button from it. It
  // starts at white each time; this choice is not remembered.
  options->add_mask_type = WHITE_MASK;
  options->shell = option_dialog_new (_("Add Mask Options"), "add_mask_options", options, layer);
  static ButtonRowItem buttons[] = {{N_("OK"), add_mask_query_ok_callback, nullptr, nullptr},
                                    {N_("Cancel"), destroy_shell, nullptr, nullptr}};
  buttons[0].user_data = buttons[1].user_data = options;
  make_button_row (options->shell, buttons, 2, 0);
  GtkWidget *vbox = option_dialog_vbox (options->shell);
  static const RadioItem types[] = {{N_("White (Full Opacity)"), WHITE_MASK},
                                    {N_("Black (Full Transparency)"), BLACK_MASK},
                                    {N_("Layer's Alpha Channel"), ALPHA_MASK}};
  radio_group (vbox, _("Initialize Layer Mask to:"), "add_mask_type", types, 3,
               &options->add_mask_type);
  gtk_widget_show (options->shell);
}

// ---------------------------------------------------------------------------
// Apply mask.

static void apply_mask (LayerMaskOptions *options, int mode)
{
  VeskLayer *layer = options->layer;
  // The window doesn't block the rest of the program, so the mask may have gone since it opened.
  // In that case the window just closes.
  if (layer && layer->mask)
    if (VeskImage *image = vesk_drawable_vimage (&layer->drawable))
      vesk_image_remove_layer_mask (image, layer, mode);
  gtk_widget_destroy (options->shell);
}

// Keeps the mask's effect on the layer by passing APPLY; the discard callback differs just in the
// mode it passes.
static void apply_mask_apply_callback (GtkWidget *, gpointer data)
{
  apply_mask (static_cast<LayerMaskOptions *> (data), APPLY);
}

static void apply_mask_discard_callback (GtkWidget *, gpointer data)
{
  apply_mask (static_cast<LayerMaskOptions *> (data), DISCARD);
}

void layers_dialog_apply_mask_query (VeskLayer *layer)
{
  vesk_return_if_fail (layer != nullptr);
  LayerMaskOptions *options = g_new0 (LayerMaskOptions, 1);
  options->layer = layer;
  options->shell = option_dialog_new (_("Layer Mask Options"), "layer_mask_options", options,
                                      layer);
  static ButtonRowItem buttons[] = {{N_("Apply"), apply_mask_apply_callback, nullptr, nullptr},
                                    {N_("Discard"), apply_mask_discard_callback, nullptr, nullptr},
                                    {N_("Cancel"), destroy_shell, nullptr, nullptr}};
  buttons[0].user_data = buttons[1].user_data = buttons[2].user_data = options;
  make_button_row (options->shell, buttons, 3, 0);
  GtkWidget *vbox = option_dialog_vbox (options->shell);
  GtkWidget *label = gtk_label_new (_("Apply layer mask?"));
  gtk_box_pack_start (GTK_BOX (vbox), label, TRUE, FALSE, 0);
  gtk_widget_show (label);
  gtk_widget_show (options->shell);
}

// ---------------------------------------------------------------------------
// Merge.

static void layer_merge_query_ok_callback (GtkWidget *, gpointer data)
{
  LayerMergeOptions *options = static_cast<LayerMergeOptions *> (data);
  if (VeskImage *image = options->image)
    {
      if (options->merge_visible)
        vesk_image_merge_visible_layers (image, options->merge_type);
      vdisplays_flush ();
    }
  gtk_widget_destroy (options->shell);
}

void layers_dialog_layer_merge_query (VeskImage *image, gboolean merge_visible)
{
  vesk_return_if_fail (image != nullptr);
  LayerMergeOptions *options = g_new0 (LayerMergeOptions, 1);
  options->image = image;
  options->merge_visible = merge_visible;
  // Starting choice for each opening, and the value OK uses if no radio button is touched.
  options->merge_type = EXPAND_AS_NECESSARY;
  options->shell = option_dialog_new (_("Layer Merge Options"), "layer_merge_options", options,
                                      image);
  static ButtonRowItem buttons[] = {{N_("OK"), layer_merge_query_ok_callback, nullptr, nullptr},
                                    {N_("Cancel"), destroy_shell, nullptr, nullptr}};
  buttons[0].user_data = buttons[1].user_data = options;
  make_button_row (options->shell, buttons, 2, 0);
  GtkWidget *vbox = option_dialog_vbox (options->shell);
  static const RadioItem types[] = {{N_("Expanded as necessary"), EXPAND_AS_NECESSARY},
                                    {N_("Clipped to image"), CLIP_TO_IMAGE},
                                    {N_("Clipped to bottom layer"), CLIP_TO_BOTTOM_LAYER}};
  radio_group (vbox, _("Final, Merged Layer should be:"), "merge_type", types, 3,
               &options->merge_type);
  gtk_widget_show (options->shell);
}

// ---------------------------------------------------------------------------
// Scale and resize.

static void scale_layer_free (ScaleLayerOptions *options)
{
  resize_widget_free (options->resize);
  g_free (options);
}

static void scale_layer_cancel_callback (GtkWidget *, gpointer data)
{
  scale_layer_free (static_cast<ScaleLayerOptions *> (data));
}

// TRUE stops GTK's own handling of the close, as the resize widget has been released here already.
static gboolean scale_layer_delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  scale_layer_free (static_cast<ScaleLayerOptions *> (data));
  return TRUE;
}

// Shared by both OK buttons. The options stay in use until the end, because the new size and
// offsets are read from the resize widget while the layer is being changed.
static void scale_resize_ok (ScaleLayerOptions *options, gboolean scale)
{
  ResizeWidget *resize = options->resize;
  VeskLayer *layer = options->layer;
  // A width of 0 with a height of 50 ends here with the message. Returning without freeing keeps
  // the window open, so the user can correct the numbers and press OK again.
  if (resize->width < 1 || resize->height < 1 || !layer)
    {
      g_message (_("Invalid width or height.\nBoth must be positive."));
      return;
    }
  if (VeskImage *image = vesk_drawable_vimage (&layer->drawable))
    {
      undo_push_group_start (image, scale ? LAYER_SCALE_UNDO : LAYER_RESIZE_UNDO);
      // Asked once, before the change, so that the relax and rigor calls are made as a pair or not
      // at all.
      const gboolean floating = layer_is_floating_sel (layer);
      if (floating)
        floating_sel_relax (layer, TRUE);
      // Scaling needs just the new size; resizing also takes the offsets, which place the old
      // contents within the new bounds.
      if (scale)
        layer_scale (layer, resize->width, resize->height, TRUE);
      else
        layer_resize (layer, resize->width, resize->height, resize->offset_x, resize->offset_y);
      if (floating)
        floating_sel_rigor (layer, TRUE);
      // Closed after floating_sel_rigor, so the whole sequence falls in one undo group.
      undo_push_group_end (image);
      vdisplays_flush ();
    }
  scale_layer_free (options);
}

static void scale_layer_ok_callback (GtkWidget *, gpointer data)
{
  scale_resize_ok (static_cast<ScaleLayerOptions *> (data), TRUE);
}

static void resize_layer_ok_callback (GtkWidget *, gpointer data)
{
  scale_resize_ok (static_cast<ScaleLayerOptions *> (data), FALSE);
}

// The scale flag picks the kind of window and the matching OK callback together, so the two can't
// disagree. The size fields start from the layer's own width and height, while resolution and unit
// come from the image.
static void scale_resize_query (VeskImage *image, VeskLayer *layer, gboolean scale)
{
  vesk_return_if_fail (image != nullptr && layer != nullptr);
  ScaleLayerOptions *options = g_new0 (ScaleLayerOptions, 1);
  options->layer = layer;
  options->resize = resize_widget_new (
    scale ? RESIZE_KIND_SCALE : RESIZE_KIND_RESIZE, RESIZE_TARGET_LAYER, GTK_OBJECT (layer),
    layer->drawable.width, layer->drawable.height, image->xresolution, image->yresolution,
    image->unit, TRUE, scale ? G_CALLBACK (scale_layer_ok_callback)
                             : G_CALLBACK (resize_layer_ok_callback),
    G_CALLBACK (scale_layer_cancel_callback), G_CALLBACK (scale_layer_delete_callback), options);
  gtk_widget_show (options->resize->shell);
}

void layers_dialog_scale_layer_query (VeskImage *image, VeskLayer *layer)
{
  scale_resize_query (image, layer, TRUE);
}

void layers_dialog_resize_layer_query (VeskImage *image, VeskLayer *layer)
{
  scale_resize_query (image, layer, FALSE);
}
