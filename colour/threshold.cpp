// The threshold tool.

#include "colour/threshold.h"

#include "colour/color_dialog.h"
#include "colour/color_region.h"
#include "colour/histogram_tool.h"
#include "colour/image_map.h"
#include "platform/intl.h"
#include "display/vdisplay.h"
#include "model/veskdrawable.h"
#include "pixels/histogram.h"
#include "pixels/pixel_region.h"
#include "widgets/histogram_widget.h"

#include <algorithm>

// Paints each pixel white or black depending on whether its value lies within a range, and leaves
// alpha as it was. This function does the pixel work and is handed to image_map_apply with the
// dialog as its data, so preview and OK share the same rule. The range can be changed in two text
// entries or on the histogram, and each way updates the other before previewing. Initializing must
// supply the drawable, its colour flag and the image map before a preview can run.
void threshold (PixelRegion *srcPR, PixelRegion *destPR, void *data)
{
  const ThresholdDialog *td = static_cast<const ThresholdDialog *> (data);
  const int sbytes = srcPR->bytes;
  // Two or four bytes mean that the last one is alpha: four bytes give three colour bytes, with
  // alpha at index 3.
  const bool alpha = sbytes == 2 || sbytes == 4;
  const int colour_bytes = alpha ? sbytes - 1 : sbytes;
  const bool color = td->color;
  const int low = td->low_threshold, high = td->high_threshold;
  color_region_each_pixel (srcPR, destPR, [=] (const guchar *s, guchar *d) {
    // A colour pixel is judged by its largest channel, so (10, 200, 30) counts as 200 and turns
    // white for the range 127 to 255. The color flag needs at least three bytes per pixel, or this
    // would read past the pixel.
    int value = color ? std::max ({ s[0], s[1], s[2] }) : s[0];
    // Both ends are inclusive, so equal thresholds still select one value.
    guchar out = (low <= value && value <= high) ? 255 : 0;
    for (int b = 0; b < colour_bytes; b++)
      d[b] = out;
    if (alpha)
      d[colour_bytes] = s[colour_bytes];
  });
}

void threshold_region (ThresholdDialog *dialog, PixelRegion *srcPR, PixelRegion *destPR)
{
  threshold (srcPR, destPR, dialog);
}

static ThresholdDialog *threshold_dlg = nullptr;
static ToolOptions *threshold_options = nullptr;

static constexpr auto threshold_delete_event = color_dialog_delete_event<threshold_cancel_clicked>;
static constexpr auto threshold_preview_toggled = color_dialog_preview_toggled<threshold_preview>;

static void threshold_apply (ThresholdDialog *td)
{
  // The dialog itself is passed rather than a copy of the range, so threshold reads the limits in
  // force when it is called.
  image_map_apply (td->image_map, threshold, td);
}

void threshold_ok_clicked (GtkWidget *, gpointer data)
{
  auto *td = static_cast<ThresholdDialog *> (data);
  // The callback applies the map with the dialog's current range; there is no table to prepare
  // first.
  color_dialog_commit (td->shell, &td->image_map, td->preview, [] (gpointer d) {
    auto *td = static_cast<ThresholdDialog *> (d);
    threshold_apply (td);
  }, td);
}

static void threshold_set_range (ThresholdDialog *td)
{
  // Keeps the handlers tied to td quiet until this function returns. Otherwise a range change made
  // here could come back through threshold_histogram_range and rewrite the entry being edited.
  ColorHandlersBlocked quiet (td->histogram_widget, td);
  histogram_widget_range (HISTOGRAM_WIDGET (td->histogram_widget), td->low_threshold,
                          td->high_threshold);
}

static void threshold_low_threshold_text_changed (GtkWidget *entry, gpointer data)
{
  auto *td = static_cast<ThresholdDialog *> (data);
  // The current high threshold is the upper bound, which keeps the range from being inverted: with
  // high at 200, the limits are 0 and 200.
  int value = color_entry_int (entry, 0, td->high_threshold);
  if (value != td->low_threshold)
    {
      td->low_threshold = value;
      threshold_set_range (td);
      if (td->preview)
        threshold_preview (td);
    }
}

static void threshold_high_threshold_text_changed (GtkWidget *entry, gpointer data)
{
  auto *td = static_cast<ThresholdDialog *> (data);
  // The mirror case, with the low threshold as the lower bound.
  int value = color_entry_int (entry, td->low_threshold, 255);
  if (value != td->high_threshold)
    {
      td->high_threshold = value;
      threshold_set_range (td);
      if (td->preview)
        threshold_preview (td);
    }
}

static void threshold_histogram_range (HistogramWidget *, int start, int end, gpointer data)
{
  auto *td = static_cast<ThresholdDialog *> (data);
  // Both ends are stored before either entry is rewritten, so code reached from the text updates
  // sees the complete new pair.
  td->low_threshold = start;
  td->high_threshold = end;
  // Twelve bytes hold the longest 32-bit int, "-2147483648", with its terminator.
  char text[12];
  g_snprintf (text, sizeof text, "%d", start);
  color_entry_set_text (td->low_threshold_entry, text, td);
  g_snprintf (text, sizeof text, "%d", end);
  color_entry_set_text (td->high_threshold_entry, text, td);
  // One preview after both entries are updated, so a range change costs a single pass over the
  // image.
  if (td->preview)
    threshold_preview (td);
}

Tool *threshold_tool_new ()
{
  Tool *tool = color_tool_new (THRESHOLD, &threshold_options, _("Threshold Options"),
                               threshold_tool_control);
  color_dialog_present (threshold_dlg, threshold_dialog_new);
  return tool;
}

void threshold_tool_free (Tool *)
{
  // A dialog that was never created needs no cancelling.
  if (threshold_dlg)
    threshold_cancel_clicked (nullptr, threshold_dlg);
}

void threshold_tool_control (Tool *, int action, VDisplay *)
{
  if (action == HALT && threshold_dlg)
    threshold_cancel_clicked (nullptr, threshold_dlg);
}

void threshold_initialize (VDisplay *display)
{
  VeskDrawable *drawable
    = color_region_drawable (display->image, COLOR_DRAWABLE_NOT_INDEXED,
                             _("Threshold does not operate on indexed drawables."));
  // Leaving here keeps the dialog and its current state untouched when the drawable is refused.
  if (!drawable)
    return;
  ThresholdDialog *td = color_dialog_present (threshold_dlg, threshold_dialog_new);
  td->drawable = drawable;
  // Must be set before the preview, because it decides whether threshold compares the largest
  // channel or the first byte.
  td->color = vesk_drawable_color (drawable);
  td->image_map = image_map_create (display, drawable);
  histogram_calculate_drawable (td->histogram, drawable);
  {
    // The inner block ends this guard right after the update; threshold_set_range then makes its
    // own.
    ColorHandlersBlocked quiet (td->histogram_widget, td);
    histogram_widget_update (HISTOGRAM_WIDGET (td->histogram_widget), td->histogram);
  }
  // Puts the thresholds kept from earlier use back on the widget once it has the new histogram.
  threshold_set_range (td);
  if (td->preview)
    threshold_preview (td);
}

ThresholdDialog *threshold_dialog_new ()
{
  auto *td = new ThresholdDialog;
  td->histogram = histogram_new ();
  GtkWidget *vbox;
  td->shell = color_dialog_shell (_("Threshold"), "threshold",
                                  G_CALLBACK (threshold_delete_event), td, &vbox);
  GtkWidget *hbox = gtk_hbox_new (TRUE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  GtkWidget *label = gtk_label_new (_("Threshold Range: "));
  gtk_box_pack_start (GTK_BOX (hbox), label, FALSE, FALSE, 0);
  gtk_widget_show (label);
  td->low_threshold_entry = color_dialog_entry (
    45, 25, "127", G_CALLBACK (threshold_low_threshold_text_changed), td);
  gtk_box_pack_start (GTK_BOX (hbox), td->low_threshold_entry, FALSE, FALSE, 0);
  td->high_threshold_entry = color_dialog_entry (
    45, 25, "255", G_CALLBACK (threshold_high_threshold_text_changed), td);
  gtk_box_pack_start (GTK_BOX (hbox), td->high_threshold_entry, FALSE, FALSE, 0);
  gtk_widget_show (hbox);

  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_ETCHED_IN);
  gtk_box_pack_start (GTK_BOX (vbox), frame, TRUE, TRUE, 0);
  td->histogram_widget = GTK_WIDGET (histogram_widget_new (256, 150));
  gtk_container_add (GTK_CONTAINER (frame), td->histogram_widget);
  // td is the handler data here and also the value given to ColorHandlersBlocked, so the two must
  // stay the same for the blocking to find this handler.
  g_signal_connect (td->histogram_widget, "rangechanged", G_CALLBACK (threshold_histogram_range),
                    td);
  gtk_widget_show (td->histogram_widget);
  gtk_widget_show (frame);

  color_dialog_preview_toggle (vbox, td->preview, G_CALLBACK (threshold_preview_toggled), td);
  color_dialog_ok_cancel (td->shell, threshold_ok_clicked, threshold_cancel_clicked, td);
  gtk_widget_show (td->shell);
  // Marks the starting range on the histogram; this needs the widget to exist already.
  threshold_set_range (td);
  return td;
}

void threshold_preview (ThresholdDialog *td)
{
  // Edits or toggles made before a drawable has been set up arrive without a map and end here.
  if (!td->image_map)
    {
      g_warning ("threshold_preview(): No image map");
      return;
    }
  threshold_apply (td);
}

void threshold_cancel_clicked (GtkWidget *, gpointer data)
{
  auto *td = static_cast<ThresholdDialog *> (data);
  // The thresholds are not reset, so the next opening starts from the last range.
  color_dialog_abort (td->shell, &td->image_map);
}

ThresholdDialog *threshold_dialog ()
{
  return threshold_dlg;
}
