// By-colour selection: the colour mask, the tool and its dialog.

#include "tools/by_color_select.h"

#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/image_enums.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/combine_regions.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/scale_region.h"
#include "pixels/temp_buf.h"
#include "platform/intl.h"
#include "tools/fuzzy_select.h"
#include "tools/rect_select.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/cursorutil.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Turns a picked colour into a selection of similarly coloured pixels. A canvas press records
// position and operation, and the release samples the colour there. A press in the dialog's
// preview does both at once, after scaling its position back to image size. Both routes end in
// by_color_select, which builds a mask with by_color_select_mask and combines it into the image's
// selection, after which the preview is rendered again. The dialog and the options are shared by
// every tool instance through two file-level pointers, so tools_new_by_color_select must have run
// before the event handlers, which read the options without testing them.
struct ByColorSelect
{
  int x, y;                  // canvas position of the press
  int operation;             // a ChannelOp
};

// One for the whole program, made with the first tool.
struct ByColorDialog
{
  GtkWidget *shell;
  GtkWidget *preview;        // greyscale, up to 256 x 256
  GtkWidget *status;
  // Largest colour difference that still counts as a match, 0 to 255, kept in step with the scale
  // by by_color_select_threshold_update.
  int threshold;
  // Used when a press carries neither Shift nor Control.
  int operation;
  int image_ID;              // the image shown, -1 for none; an ID cannot be reused
  GtkObject *threshold_w;
};

// Both pointers are set by the first tools_new_by_color_select and then kept. Freeing a tool only
// hides the dialog, so its threshold and mode carry over to the next tool.
ByColorDialog *fsel_dialog = nullptr;
SelectionOptions *by_color_options = nullptr;

constexpr int PREVIEW_SIZE = 256;

// Looks the image up afresh on each call instead of keeping a pointer, so callers must be ready
// for a null result, which also covers a missing dialog and the ID -1.
VeskImage *dialog_image ()
{
  return fsel_dialog && fsel_dialog->image_ID >= 0 ? vimage_get_by_ID (fsel_dialog->image_ID)
                                                   : nullptr;
}

// Shows the image, moving the by-colour flag from the image shown before.
void dialog_show_image (VeskImage *image)
{
  // The old flag is cleared before the new one is set. When the same image is shown again, the
  // opposite order would leave it with its flag off.
  if (VeskImage *old = dialog_image ())
    old->colour_select_dialog_open = FALSE;
  fsel_dialog->image_ID = image ? pdb_image_to_id (image) : -1;
  if (image)
    image->colour_select_dialog_open = TRUE;
}

// Shift alone adds, Control alone subtracts, both intersect.
int operation_from_state (guint state, int fallback)
{
  // The pair is tested first because with both keys down either single test would match as well.
  // The fallback is the mode chosen in the dialog.
  const bool shift = state & GDK_SHIFT_MASK, ctrl = state & GDK_CONTROL_MASK;
  if (shift && ctrl)
    return INTERSECT;
  if (shift)
    return ADD;
  if (ctrl)
    return SUB;
  return fallback;
}

} // namespace

// The preview's size for a mask: unreduced up to 256 on both sides, else
// the longer side 256 and the other in proportion (at least 1).
void by_color_select_preview_size (int mask_width, int mask_height, int *width, int *height)
{
  // A 1000 x 500 mask gives 256 x 128. For 2000 x 3 the height works out as 3 * 256 / 2000 = 0 and
  // is raised to 1, so the preview never loses a side of a non-empty mask. A large square mask
  // takes the last branch and becomes 256 x 256.
  if (mask_width <= PREVIEW_SIZE && mask_height <= PREVIEW_SIZE)
    {
      *width = mask_width;
      *height = mask_height;
    }
  else if (mask_width > mask_height)
    {
      *width = PREVIEW_SIZE;
      *height = std::max (1, mask_height * PREVIEW_SIZE / mask_width);
    }
  else
    {
      *height = PREVIEW_SIZE;
      *width = std::max (1, mask_width * PREVIEW_SIZE / mask_height);
    }
}

// The distance is the biggest single-channel difference, not a sum: colour (100, 50, 20) against
// pixel (110, 45, 20) gives 10. select_membership then turns that distance into the mask value.
int by_color_select_pixel_value (const guchar *col, const guchar *pixel, int antialias,
                                 int threshold, int bytes, int has_alpha)
{
  if (has_alpha)
    {
      // Tested before any colour is compared, so a fully transparent pixel stays out even if its
      // hidden colour bytes match exactly.
      if (pixel[bytes - 1] == 0)
        return 0;
      // Leaves alpha out of the loop below, which also means that col is never read at the alpha
      // position.
      bytes--;
    }
  int d = 0;
  for (int b = 0; b < bytes; b++)
    d = std::max (d, std::abs (col[b] - pixel[b]));
  return select_membership (d, antialias, threshold);
}

// Walks the source and a new mask in step, expands each pixel through the image's colour lookup
// and stores its membership. Returns null when a check fails or no mask can be made. A source that
// cannot be read still yields a mask, just an unfilled one.
VeskChannel *by_color_select_mask (VeskImage *image, VeskDrawable *drawable, const guchar *col,
                                   int antialias, int threshold, int sample_merged)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  // With sample_merged the drawable may be null here, as only the image is checked.
  if (!sample_merged)
    vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), nullptr);
  const SelectSource src = select_source (image, drawable, sample_merged);
  TileManager *tiles = src.tiles;
  const int width = src.width, height = src.height, bytes = src.bytes, type = src.type;
  const int has_alpha = src.has_alpha, indexed = src.indexed;
  // An indexed pixel is stored as an index but compared as colour, so its compared length is that
  // of the expanded form, 3 bytes or 4 with alpha. Other types keep their own byte count: grey
  // with alpha has compared 2 and colour_bytes 1.
  const int compared = indexed ? (has_alpha ? 4 : 3) : bytes;
  const int colour_bytes = has_alpha ? compared - 1 : compared;

  VeskChannel *mask = channel_new_mask (image, width, height);
  if (!mask)
    return nullptr;
  // This reference belongs to the caller; by_color_select gives it up with channel_delete.
  mask = channel_ref (mask);
  // Stops before the pixel walk when there are no tiles or the pixel size is outside 1 to
  // MAX_CHANNELS.
  if (!tiles || bytes < 1 || bytes > MAX_CHANNELS)
    return mask;

  PixelRegion srcPR, maskPR;
  pixel_region_init (&srcPR, tiles, 0, 0, width, height, FALSE);
  pixel_region_init (&maskPR, mask->drawable.tiles, 0, 0, width, height, TRUE);
  // Each pass of the iterator presents another matching portion of both regions, so data, size and
  // rowstride have to be read again inside the loop.
  for (PixelRegionIterator *pr = pixel_regions_register (2, &srcPR, &maskPR); pr;
       pr = pixel_regions_process (pr))
    {
      const guchar *srow = srcPR.data;
      guchar *mrow = maskPR.data;
      for (int j = 0; j < srcPR.h; j++, srow += srcPR.rowstride, mrow += maskPR.rowstride)
        {
          // The source pointer advances by the stored pixel size, bytes, which for indexed data
          // differs from compared.
          const guchar *s = srow;
          for (int i = 0; i < srcPR.w; i++, s += bytes)
            {
              guchar rgba[4] = { 0, 0, 0, 0 };
              vesk_image_get_color (image, type, rgba, s);
              // Alpha is copied after the colour conversion and put right behind the compared
              // colour bytes, where by_color_select_pixel_value looks for it. For grey with alpha
              // that is rgba[1], overwriting whatever the conversion left there.
              if (has_alpha)
                rgba[colour_bytes] = s[bytes - 1];
              mrow[i] = static_cast<guchar> (
                  by_color_select_pixel_value (col, rgba, antialias, threshold, compared, has_alpha));
            }
        }
    }
  // The mask was written through its tiles, so bounds remembered by the channel can no longer be
  // relied on.
  channel_invalidate_bounds (mask);
  return mask;
}

// The mask is built before the selection is touched, so a failure to build it leaves the selection
// and its undo history as they were.
void by_color_select (VeskImage *image, VeskDrawable *drawable, const guchar *col,
                      int threshold, int op, int antialias, int feather, double feather_radius,
                      int sample_merged)
{
  // This applies with sample_merged too, although the mask itself could then be built without a
  // drawable.
  if (!drawable)
    return;
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  VeskChannel *mask = by_color_select_mask (image, drawable, col, antialias, threshold,
                                            sample_merged);
  if (!mask)
    return;

  // Has to precede the combining below, as it prepares the selection for the operation and takes
  // care of undo.
  selection_start_change (image, op);

  // A drawable's mask starts at the drawable's own corner and must be shifted into the image. The
  // composite already has the image's origin, so its offsets stay 0.
  int off_x = 0, off_y = 0;
  if (!sample_merged)
    vesk_drawable_offsets (drawable, &off_x, &off_y);

  selection_combine_mask (image, mask, op, feather, feather_radius, off_x, off_y);
  channel_delete (mask);
}

// Redraws the preview's buffer from the image's selection mask: first all black, then the mask,
// copied or reduced to fit. It does not ask for a repaint, so callers follow it with
// by_color_select_draw.
static void by_color_select_render (ByColorDialog *dialog, VeskImage *image)
{
  VeskChannel *mask = vesk_image_get_mask (image);
  const int mw = mask->drawable.width, mh = mask->drawable.height;
  int width, height;
  by_color_select_preview_size (mw, mh, &width, &height);
  const bool scaled = width != mw || height != mh;

  GtkPreview *preview = GTK_PREVIEW (dialog->preview);
  // Resized only when the mask's proportions or size call for other dimensions.
  if (preview->buffer_width != width || preview->buffer_height != height)
    gtk_preview_size (preview, width, height);
  // The vector starts zeroed, so drawing this row everywhere wipes the previous selection from the
  // preview.
  std::vector<guchar> row (static_cast<size_t> (width));
  for (int y = 0; y < height; y++)
    gtk_preview_draw_row (preview, row.data (), 0, y, width);
  // With nothing selected the black rows just drawn are already the right picture.
  if (vimage_mask_is_empty (image))
    return;

  MaskBuf *buf = mask_buf_new (width, height);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, mask->drawable.tiles, 0, 0, mw, mh, FALSE);
  // Wraps the buffer as a region of one byte per pixel whose rows are exactly width bytes apart;
  // the row loop below relies on the same layout.
  pixel_region_init_data (&destPR, mask_buf_data (buf), 1, width, 0, 0, width, height);
  if (!scaled)
    copy_region (&srcPR, &destPR);
  else
    {
      // Raises the subsampling while both sides of the mask remain well above the preview's. For a
      // 2000 x 2000 mask and a 256 x 256 preview, 2000 exceeds 1024 and then 1536 but not 2048, so
      // it ends at 3. A 1000 x 1000 mask stays at 1.
      int subsample = 1;
      while (mw > 2 * (subsample + 1) * width && mh > 2 * (subsample + 1) * height)
        subsample++;
      subsample_region (&srcPR, &destPR, subsample);
    }
  // The cast below is needed only because gtk_preview_draw_row takes a non-const pointer.
  const guchar *data = mask_buf_data (buf);
  for (int y = 0; y < height; y++)
    gtk_preview_draw_row (preview, const_cast<guchar *> (data + y * width), 0, y, width);
  mask_buf_free (buf);
}

// Queues the repaint of what by_color_select_render put in the buffer and names the image in the
// status label. The label keeps its own copy of the text, so base is freed at once.
static void by_color_select_draw (ByColorDialog *dialog, VeskImage *image)
{
  gtk_widget_queue_draw (dialog->preview);
  const char *filename = vesk_image_filename (image);
  char *base = g_path_get_basename (filename ? filename : "");
  gtk_label_set_text (GTK_LABEL (dialog->status), base);
  g_free (base);
}

// Hides the shell instead of destroying it, as the dialog is reused. The flag must be cleared
// before image_ID becomes -1, because dialog_image finds the image through that ID.
static void by_color_select_close (ByColorDialog *dialog)
{
  if (gtk_widget_get_visible (dialog->shell))
    gtk_widget_hide (dialog->shell);
  if (VeskImage *image = dialog_image ())
    image->colour_select_dialog_open = FALSE;
  dialog->image_ID = -1;
}

// The colour at an image or drawable position, R, G, B, alpha; none
// outside.
static guchar *color_at (VeskImage *image, VeskDrawable *drawable, int x, int y,
                         int sample_merged)
{
  if (sample_merged)
    return vesk_image_get_color_at (image, x, y);
  return drawable ? vesk_drawable_get_color_at (drawable, x, y) : nullptr;
}

// Picks from the image shown in the dialog, using its active drawable. Returns FALSE when no pick
// takes place and TRUE once the selection has been changed.
static gboolean by_color_select_preview_press (GtkWidget *, GdkEventButton *bevent,
                                               gpointer data)
{
  auto *dialog = static_cast<ByColorDialog *> (data);
  // GDK reports a double click as additional events of other types; ignoring those keeps one click
  // from selecting twice.
  if (bevent->type != GDK_BUTTON_PRESS)
    return FALSE;
  VeskImage *image = dialog_image ();
  if (!image)
    return FALSE;
  VeskDrawable *drawable = vesk_image_active_drawable (image);
  if (!drawable || !vesk_drawable_vimage (drawable))
    return FALSE;

  int operation = operation_from_state (bevent->state, dialog->operation);
  GtkPreview *preview = GTK_PREVIEW (dialog->preview);
  // Both sizes are divisors in the scaling below.
  if (preview->buffer_width <= 0 || preview->buffer_height <= 0)
    return FALSE;
  const int sample_merged = by_color_options->sample_merged;
  // The preview shows the image-sized mask: scale by the image, then
  // move into the drawable.
  int x = static_cast<int> (bevent->x * vesk_image_get_width (image) / preview->buffer_width);
  int y = static_cast<int> (bevent->y * vesk_image_get_height (image) / preview->buffer_height);
  if (!sample_merged)
    {
      // For a 1024 x 512 image shown at 256 x 128, a press at (100, 50) means image position (400,
      // 200). With the drawable at offset (300, 150) the colour is read at (100, 50) inside it.
      int off_x, off_y;
      vesk_drawable_offsets (drawable, &off_x, &off_y);
      x -= off_x;
      y -= off_y;
      // The preview covers the whole image, so a press can land beside the active drawable; it is
      // then ignored.
      if (x < 0 || y < 0 || x >= vesk_drawable_width (drawable)
          || y >= vesk_drawable_height (drawable))
        return FALSE;
    }
  // The colour is a new array and is freed once the selection has been made.
  guchar *col = color_at (image, drawable, x, y, sample_merged);
  if (!col)
    return FALSE;
  by_color_select (image, drawable, col, dialog->threshold, operation,
                   by_color_options->antialias, by_color_options->feather,
                   by_color_options->feather_radius, sample_merged);
  g_free (col);
  // The selection shows both on the canvases and in the preview, so both are refreshed after a
  // change.
  vdisplays_flush ();
  by_color_select_render (dialog, image);
  by_color_select_draw (dialog, image);
  return TRUE;
}

// Switching modes toggles two radio buttons, the one going off and the one going on. Only the
// active one may store its operation. fsel_dialog is still null while the dialog is being built.
static void by_color_select_type_callback (GtkWidget *widget, gpointer data)
{
  if (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)) && fsel_dialog)
    fsel_dialog->operation = GPOINTER_TO_INT (data);
}

static void by_color_select_threshold_update (GtkAdjustment *adjustment, gpointer data)
{
  static_cast<ByColorDialog *> (data)->threshold
      = static_cast<int> (gtk_adjustment_get_value (adjustment));
}

// Response 1 is the Reset button, which clears the image's selection but keeps threshold and mode.
// Every other response closes the dialog.
static void by_color_select_response (GtkDialog *, int response, gpointer data)
{
  auto *dialog = static_cast<ByColorDialog *> (data);
  if (response == 1)   // Reset
    {
      if (VeskImage *image = dialog_image ())
        {
          vimage_mask_clear (image);
          vdisplays_flush ();
          by_color_select_render (dialog, image);
          by_color_select_draw (dialog, image);
        }
    }
  else
    by_color_select_close (dialog);
}

// Returning TRUE stops GTK from destroying the window, which fsel_dialog goes on pointing to.
static gboolean by_color_select_delete (GtkWidget *, GdkEvent *, gpointer data)
{
  by_color_select_close (static_cast<ByColorDialog *> (data));
  return TRUE;
}

// The starting threshold and mode are set before the widgets are made, because the adjustment
// takes its first value from the threshold.
static ByColorDialog *by_color_select_dialog_new ()
{
  auto *dialog = g_new0 (ByColorDialog, 1);
  dialog->threshold = 15;
  dialog->operation = REPLACE;
  dialog->image_ID = -1;

  dialog->shell = gtk_dialog_new_with_buttons (_("By Color Selection"), nullptr,
                                               GtkDialogFlags (0), _("Reset"), 1, _("Close"),
                                               GTK_RESPONSE_CLOSE, nullptr);
  gtk_window_set_wmclass (GTK_WINDOW (dialog->shell), "by_color_selection", "Vesk");
  gtk_dialog_set_default_response (GTK_DIALOG (dialog->shell), 1);
  g_signal_connect (dialog->shell, "delete_event", G_CALLBACK (by_color_select_delete), dialog);
  g_signal_connect (dialog->shell, "response", G_CALLBACK (by_color_select_response), dialog);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  gtk_container_set_border_width (GTK_CONTAINER (hbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (dialog->shell)->vbox), hbox, TRUE, TRUE, 0);

  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_IN);
  gtk_box_pack_start (GTK_BOX (hbox), frame, FALSE, FALSE, 0);
  dialog->preview = gtk_preview_new (GTK_PREVIEW_GRAYSCALE);
  gtk_preview_size (GTK_PREVIEW (dialog->preview), PREVIEW_SIZE, PREVIEW_SIZE);
  // Without GDK_BUTTON_PRESS_MASK the preview would receive no presses to pick from.
  gtk_widget_set_events (dialog->preview, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK
                                              | GDK_ENTER_NOTIFY_MASK);
  g_signal_connect (dialog->preview, "button_press_event",
                    G_CALLBACK (by_color_select_preview_press), dialog);
  gtk_container_add (GTK_CONTAINER (frame), dialog->preview);

  GtkWidget *column = gtk_vbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (hbox), column, TRUE, TRUE, 0);
  dialog->status = gtk_label_new (_("Inactive"));
  gtk_box_pack_start (GTK_BOX (column), dialog->status, FALSE, FALSE, 0);

  GtkWidget *mode_frame = gtk_frame_new (_("Selection Mode"));
  GtkWidget *mode_box = gtk_vbox_new (FALSE, 2);
  gtk_container_add (GTK_CONTAINER (mode_frame), mode_box);
  // Labels and operations are paired by index and must keep the same order. Replace comes first
  // because the first radio button of a group starts active, matching dialog->operation.
  static const char *labels[] = { N_("Replace"), N_("Add"), N_("Subtract"), N_("Intersect") };
  static const int ops[] = { REPLACE, ADD, SUB, INTERSECT };
  GSList *group = nullptr;
  for (int i = 0; i < 4; i++)
    {
      GtkWidget *button = gtk_radio_button_new_with_label (group, gettext (labels[i]));
      // The group has to be fetched again after each button, since adding a button changes the
      // list that the next one joins.
      group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (button));
      g_signal_connect (button, "toggled", G_CALLBACK (by_color_select_type_callback),
                        GINT_TO_POINTER (ops[i]));
      gtk_box_pack_start (GTK_BOX (mode_box), button, FALSE, FALSE, 0);
    }
  gtk_box_pack_start (GTK_BOX (column), mode_frame, FALSE, FALSE, 0);

  gtk_box_pack_start (GTK_BOX (column), gtk_label_new (_("Fuzziness Threshold")), FALSE,
                      FALSE, 0);
  // The page size is 0, so the slider can reach the full 255.
  dialog->threshold_w = gtk_adjustment_new (dialog->threshold, 0, 255, 1, 1, 0);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (dialog->threshold_w));
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  gtk_scale_set_digits (GTK_SCALE (scale), 0);
  // Delayed updating reports the threshold after a pause in the dragging, not at each step.
  gtk_range_set_update_policy (GTK_RANGE (scale), GTK_UPDATE_DELAYED);
  g_signal_connect (dialog->threshold_w, "value_changed",
                    G_CALLBACK (by_color_select_threshold_update), dialog);
  gtk_box_pack_start (GTK_BOX (column), scale, FALSE, FALSE, 0);

  gtk_widget_show_all (hbox);
  gtk_widget_show (dialog->shell);
  return dialog;
}

// Only records the press and points the dialog at the display's image; the colour is sampled on
// release. The preview's picture is likewise not redrawn until then.
static void by_color_select_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *by_color = static_cast<ByColorSelect *> (tool->private_data);
  tool->drawable = vesk_image_active_drawable (display->image);
  if (!fsel_dialog)
    return;
  by_color->x = static_cast<int> (bevent->x);
  by_color->y = static_cast<int> (bevent->y);
  tool->state = ACTIVE;
  tool->display = display;
  // The operation is fixed here, so letting go of Shift or Control before the button does not
  // change it.
  by_color->operation = operation_from_state (bevent->state, fsel_dialog->operation);
  if (!gtk_widget_get_visible (fsel_dialog->shell))
    gtk_widget_show (fsel_dialog->shell);
  dialog_show_image (display->image);
}

// Samples at the position stored by the press, so moving the pointer in between has no effect on
// the picked colour.
static void by_color_select_button_release (Tool *tool, GdkEventButton *bevent,
                                            VDisplay *display)
{
  auto *by_color = static_cast<ByColorSelect *> (tool->private_data);
  tool->state = INACTIVE;
  // A release with the third button down in its state drops the pick, after the tool has been made
  // inactive.
  if (bevent->state & GDK_BUTTON3_MASK)
    return;

  VeskImage *image = display->image;
  VeskDrawable *drawable = vesk_image_active_drawable (image);
  const int sample_merged = by_color_options->sample_merged;
  double fx, fy;
  // The last argument asks for drawable coordinates unless the composite is sampled, which is the
  // space color_at expects in each case.
  vdisplay_untransform_coords_f (display, by_color->x, by_color->y, &fx, &fy, !sample_merged);
  // Written as a negated range test so that NaN is refused too. The casts to int below would be
  // undefined for values that do not fit.
  if (!(fx > -1e9 && fx < 1e9 && fy > -1e9 && fy < 1e9))
    return;
  guchar *col = color_at (image, drawable, static_cast<int> (fx), static_cast<int> (fy),
                          sample_merged);
  if (!col)
    return;
  // Without a dialog the threshold is 15, the same value a new dialog starts with.
  by_color_select (image, drawable, col, fsel_dialog ? fsel_dialog->threshold : 15,
                   by_color->operation, by_color_options->antialias, by_color_options->feather,
                   by_color_options->feather_radius, sample_merged);
  g_free (col);
  vdisplays_flush ();
  if (fsel_dialog)
    {
      by_color_select_render (fsel_dialog, image);
      by_color_select_draw (fsel_dialog, image);
    }
}

// Shows the cross only where the layer found under the pointer is the active one, and the arrow
// elsewhere.
static void by_color_select_cursor_update (Tool *, GdkEventMotion *mevent, VDisplay *display)
{
  int x, y;
  vdisplay_untransform_coords (display, static_cast<int> (mevent->x),
                               static_cast<int> (mevent->y), &x, &y, FALSE, FALSE);
  VeskLayer *layer = vesk_image_pick_correlate_layer (display->image, x, y);
  vdisplay_install_tool_cursor (display, layer && layer == vesk_image_get_active_layer (display->image)
                                             ? GDK_TCROSS
                                             : GDK_TOP_LEFT_ARROW);
}

// The reset callback takes no argument, so it reaches the options through the file-level pointer.
static void by_color_options_reset ()
{
  selection_options_reset (by_color_options);
}

// The options and the dialog are made once and shared; each tool gets only its own press record.
// The options come first because the dialog's preview handler reads them. A dialog hidden by an
// earlier tool is shown again.
Tool *tools_new_by_color_select ()
{
  if (!by_color_options)
    {
      by_color_options = selection_options_new (BY_COLOR_SELECT, by_color_options_reset);
      tools_register (BY_COLOR_SELECT, &by_color_options->tool_options);
    }
  if (!fsel_dialog)
    fsel_dialog = by_color_select_dialog_new ();
  else if (!gtk_widget_get_visible (fsel_dialog->shell))
    gtk_widget_show (fsel_dialog->shell);

  Tool *tool = tools_new_tool (BY_COLOR_SELECT);
  tool->private_data = g_new0 (ByColorSelect, 1);
  tool->scroll_lock = TRUE;
  tool->button_press_func = by_color_select_button_press;
  tool->button_release_func = by_color_select_button_release;
  tool->cursor_update_func = by_color_select_cursor_update;
  tool->control_func = by_color_select_control;
  return tool;
}

// Frees the press record alone; the dialog is closed but kept for the next tool.
void tools_free_by_color_select (Tool *tool)
{
  if (fsel_dialog)
    by_color_select_close (fsel_dialog);
  g_free (tool->private_data);
}

void by_color_select_init (VDisplay *display)
{
  if (display)
    by_color_select_set_image (display->image);
}

// HALT is the one action handled here, and it also makes the dialog forget its image.
void by_color_select_control (Tool *, int action, VDisplay *)
{
  if (action == HALT && fsel_dialog)
    by_color_select_close (fsel_dialog);
}

void by_color_select_set_image (VeskImage *image)
{
  if (!fsel_dialog || !image)
    return;
  // The image becomes the dialog's own before rendering, so that later preview presses and Reset
  // act on the image being displayed.
  dialog_show_image (image);
  by_color_select_render (fsel_dialog, image);
  by_color_select_draw (fsel_dialog, image);
}

int by_color_select_dialog_image_ID ()
{
  return fsel_dialog ? fsel_dialog->image_ID : -1;
}

GtkWidget *by_color_select_dialog_preview ()
{
  return fsel_dialog ? fsel_dialog->preview : nullptr;
}
