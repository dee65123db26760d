// The histogram tool.

#include "colour/histogram_tool.h"

#include "colour/color_dialog.h"
#include "colour/color_region.h"
#include "platform/intl.h"
#include "display/vdisplay.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/histogram.h"
#include "pixels/pixel_region.h"
#include "widgets/button_row.h"
#include "widgets/histogram_widget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Counts a drawable's pixels into a histogram and derives the mean, deviation, median and share of
// an intensity range from it. The tool fills the dialog's histogram on initialization and hands it
// to the widget; the widget's range signal leads back to the statistics, which go into the record
// and, with a shell, into the labels. One static dialog serves the tool and is hidden rather than
// destroyed, so its channel choice lasts between uses. The histogram must be calculated before the
// statistics are asked for.
void histogram_calculate_drawable (Histogram *histogram, VeskDrawable *drawable)
{
  int x1, y1, x2, y2;
  gboolean has_selection = vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2);
  // Bounds that come out reversed become an empty region instead of giving a negative width or
  // height.
  if (x2 < x1)
    x2 = x1;
  if (y2 < y1)
    y2 = y1;
  PixelRegion region;
  pixel_region_init (&region, vesk_drawable_data (drawable), x1, y1, x2 - x1, y2 - y1, FALSE);
  VeskImage *image = vesk_drawable_vimage (drawable);
  if (has_selection && image)
    {
      int off_x, off_y;
      vesk_drawable_offsets (drawable, &off_x, &off_y);
      PixelRegion mask;
      // The bounds are the drawable's own coordinates while the mask lies in image coordinates, so
      // the offset is added: with x1 = 10 in a drawable at offset 30 the mask is read from column
      // 40.
      pixel_region_init (&mask, vesk_drawable_data (VESK_DRAWABLE (vesk_image_get_mask (image))),
                         x1 + off_x, y1 + off_y, x2 - x1, y2 - y1, FALSE);
      histogram_calculate (histogram, &region, &mask);
    }
  else
    histogram_calculate (histogram, &region, nullptr);
}

static void set_label (GtkWidget *label, const char *format, double value)
{
  // g_snprintf cuts the text at eleven characters and always ends it with a null.
  char text[12];
  g_snprintf (text, sizeof text, format, value);
  gtk_label_set_text (GTK_LABEL (label), text);
}

void histogram_tool_histogram_range (GtkWidget *, int start, int end,
                                     HistogramToolDialog *dialog)
{
  // Leaving early keeps the previous figures in both the record and the labels.
  if (!dialog || !dialog->histogram || dialog->histogram->n_channels < 2)
    return;
  Histogram *h = dialog->histogram;
  const int channel = dialog->channel;
  // Keeps the bin index inside 0..255. If start lies above end the loops below do not run, and the
  // result is count 0, mean 0 and median -1.
  const int first = std::max (start, 0), last = std::min (end, 255);

  // The counts are the value channel's; the sums weigh the chosen channel.
  double pixels = 0.0, count = 0.0, sum = 0.0;
  // The total runs over all bins whatever the range, since it is the base of the percentile.
  for (int i = 0; i < 256; i++)
    pixels += histogram_get_value (h, 0, i);
  for (int i = first; i <= last; i++)
    {
      count += histogram_get_value (h, 0, i);
      sum += histogram_get_value (h, channel, i) * i;
    }
  // With 3 pixels in bin 10 and 1 in bin 20 the sum is 50 and the mean 50 / 4 = 12.5. An empty
  // count skips the division.
  const double mean = count > 0.0 ? sum / count : sum;
  double dev = 0.0;
  for (int i = first; i <= last; i++)
    dev += histogram_get_value (h, channel, i) * (i - mean) * (i - mean);
  // The median is the first bin at which the running count passes half of count: with 3 pixels in
  // bin 10 and 1 in bin 20, 2 * 3 > 4 already holds at 10. It stays -1 when no bin gets there.
  double median = -1.0, running = 0.0;
  for (int i = first; i <= last; i++)
    {
      running += histogram_get_value (h, channel, i);
      if (2.0 * running > count)
        {
          median = i;
          break;
        }
    }
  dialog->pixels = pixels;
  dialog->count = count;
  dialog->mean = mean;
  // For the same four pixels dev is 3 * 6.25 + 56.25 = 75, giving the root of 75 / 4, about 4.33.
  // The divisor 1 stands in for an empty count.
  dialog->std_dev = std::sqrt (dev / (count > 0.0 ? count : 1.0));
  dialog->median = median;
  // No pixels at all: no share either, rather than 0/0.
  dialog->percentile = pixels > 0.0 ? count / pixels : 0.0;

  // Without a shell there are no labels to write; the caller reads the results from the record.
  if (!dialog->shell)
    return;
  set_label (dialog->info_labels[0], "%3.1f", dialog->mean);
  set_label (dialog->info_labels[1], "%3.1f", dialog->std_dev);
  set_label (dialog->info_labels[2], "%3.1f", dialog->median);
  set_label (dialog->info_labels[3], "%8.1f", dialog->pixels);
  char text[12];
  // A range of one bin is shown as a single number. The text has start and end as passed, not the
  // clamped bounds.
  if (start == end)
    g_snprintf (text, sizeof text, "%d", start);
  else
    g_snprintf (text, sizeof text, "%d..%d", start, end);
  gtk_label_set_text (GTK_LABEL (dialog->info_labels[4]), text);
  set_label (dialog->info_labels[5], "%8.1f", dialog->count);
  set_label (dialog->info_labels[6], "%2.2f", dialog->percentile * 100);
}

// Null until the dialog is first made, hence the tests before each use outside the initialization.
static HistogramToolDialog *histogram_tool_dlg = nullptr;
static ToolOptions *histogram_tool_options = nullptr;

// Only hides the shell; the record and its histogram stay for the next time.
static void histogram_tool_close (GtkWidget *, gpointer data)
{
  color_dialog_hide (static_cast<HistogramToolDialog *> (data)->shell);
}

static constexpr auto histogram_tool_delete_event = color_dialog_delete_event<histogram_tool_close>;

// Adapts the widget's signal, which passes its data last as a plain pointer, to the public
// statistics function.
static void histogram_tool_range_changed (HistogramWidget *widget, int start, int end,
                                          gpointer data)
{
  histogram_tool_histogram_range (GTK_WIDGET (widget), start, end,
                                  static_cast<HistogramToolDialog *> (data));
}

static void histogram_tool_channel_toggled (GtkWidget *widget, gpointer data)
{
  auto *htd = static_cast<HistogramToolDialog *> (data);
  int channel = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (widget), "channel"));
  if (htd->channel != channel)
    {
      // The channel is stored before the widget is told, so that a range signal raised by the
      // change would find the new channel in the record.
      htd->channel = channel;
      histogram_widget_channel (HISTOGRAM_WIDGET (htd->histogram_widget), channel);
    }
}

static HistogramToolDialog *histogram_tool_dialog_new ()
{
  auto *htd = new HistogramToolDialog;
  htd->histogram = histogram_new ();
  GtkWidget *vbox;
  htd->shell = color_dialog_shell (_("Histogram"), "histogram",
                                   G_CALLBACK (histogram_tool_delete_event), htd, &vbox);

  htd->channel_menu = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), htd->channel_menu, FALSE, FALSE, 0);
  GtkWidget *label = gtk_label_new (_("Information on Channel:"));
  gtk_box_pack_start (GTK_BOX (htd->channel_menu), label, FALSE, FALSE, 0);
  gtk_widget_show (label);
  GtkWidget *option_menu = gtk_option_menu_new ();
  GtkWidget *menu = gtk_menu_new ();
  // The position in this list is the histogram's channel number and is stored on the menu item. N_
  // only marks the text; the translation happens where the item is made.
  static const char *const channels[4] = { N_("Value"), N_("Red"), N_("Green"), N_("Blue") };
  for (int i = 0; i < 4; i++)
    {
      GtkWidget *item = gtk_menu_item_new_with_label (_(channels[i]));
      g_object_set_data (G_OBJECT (item), "channel", GINT_TO_POINTER (i));
      g_signal_connect (item, "activate", G_CALLBACK (histogram_tool_channel_toggled), htd);
      gtk_menu_shell_append (GTK_MENU_SHELL (menu), item);
      gtk_widget_show (item);
    }
  gtk_option_menu_set_menu (GTK_OPTION_MENU (option_menu), menu);
  gtk_box_pack_start (GTK_BOX (htd->channel_menu), option_menu, FALSE, FALSE, 0);
  gtk_widget_show (option_menu);
  gtk_widget_show (htd->channel_menu);

  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_ETCHED_IN);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  htd->histogram_widget = GTK_WIDGET (histogram_widget_new (256, 150));
  g_signal_connect (htd->histogram_widget, "rangechanged",
                    G_CALLBACK (histogram_tool_range_changed), htd);
  gtk_container_add (GTK_CONTAINER (frame), htd->histogram_widget);
  gtk_widget_show (htd->histogram_widget);
  gtk_widget_show (frame);

  // The order must match the info_labels indices that histogram_tool_histogram_range writes to.
  static const char *const names[7] = { N_("Mean:"),      N_("Std Dev:"), N_("Median:"),
                                        N_("Pixels:"),    N_("Intensity:"), N_("Count:"),
                                        N_("Percentile:") };
  GtkWidget *table = gtk_table_new (4, 4, TRUE);
  gtk_table_set_col_spacings (GTK_TABLE (table), 6);
  gtk_box_pack_start (GTK_BOX (vbox), table, FALSE, FALSE, 0);
  for (int i = 0; i < 7; i++)
    {
      // The first four names fill the left pair of columns and the other three the right: i = 5
      // goes to column 2, row 1, with its figure in column 3.
      const int col = i < 4 ? 0 : 2, row = i < 4 ? i : i - 4;
      GtkWidget *name = gtk_label_new (_(names[i]));
      gtk_misc_set_alignment (GTK_MISC (name), 1.0, 0.5);
      gtk_table_attach (GTK_TABLE (table), name, col, col + 1, row, row + 1, GTK_FILL, GTK_FILL,
                        2, 2);
      gtk_widget_show (name);
      htd->info_labels[i] = gtk_label_new ("0");
      gtk_misc_set_alignment (GTK_MISC (htd->info_labels[i]), 0.0, 0.5);
      gtk_table_attach (GTK_TABLE (table), htd->info_labels[i], col + 1, col + 2, row, row + 1,
                        GTK_FILL, GTK_FILL, 2, 2);
      gtk_widget_show (htd->info_labels[i]);
    }
  gtk_widget_show (table);

  auto *rows = g_new0 (ButtonRowItem, 1);
  rows[0] = { N_("Close"), histogram_tool_close, htd, nullptr };
  color_dialog_button_row (htd->shell, rows, 1, 0);
  gtk_widget_show (htd->shell);
  return htd;
}

Tool *histogram_tool_new ()
{
  Tool *tool = color_tool_new (HISTOGRAM, &histogram_tool_options, _("Histogram Options"),
                               histogram_tool_control);
  tool->private_data = g_malloc0 (8);
  return tool;
}

void histogram_tool_free (Tool *tool)
{
  // The dialog outlives the tool, so it is hidden here and only the tool's private data is freed.
  if (histogram_tool_dlg)
    color_dialog_hide (histogram_tool_dlg->shell);
  g_free (tool->private_data);
  tool->private_data = nullptr;
}

void histogram_tool_control (Tool *, int action, VDisplay *)
{
  if (action == HALT && histogram_tool_dlg)
    color_dialog_hide (histogram_tool_dlg->shell);
}

void histogram_tool_initialize (VDisplay *display)
{
  VeskDrawable *drawable
    = color_region_drawable (display->image, COLOR_DRAWABLE_NOT_INDEXED,
                             _("Histogram does not operate on indexed drawables."));
  if (!drawable)
    return;
  HistogramToolDialog *htd = color_dialog_present (histogram_tool_dlg, histogram_tool_dialog_new);
  htd->drawable = drawable;
  htd->color = vesk_drawable_color (drawable);
  // Without colour there are no Red, Green and Blue channels to pick from, so the whole row is
  // hidden.
  if (htd->color)
    gtk_widget_show (htd->channel_menu);
  else
    gtk_widget_hide (htd->channel_menu);

  PixelRegion region;
  // Takes the whole drawable and no mask, unlike histogram_calculate_drawable, so the selection
  // does not affect what the dialog shows.
  pixel_region_init (&region, vesk_drawable_data (drawable), 0, 0, vesk_drawable_width (drawable),
                     vesk_drawable_height (drawable), FALSE);
  histogram_calculate (htd->histogram, &region, nullptr);
  // The full range first, so that the statistics the update reports are
  // those of the range the view then shows.
  HistogramWidget *widget = HISTOGRAM_WIDGET (htd->histogram_widget);
  {
    // The block lasts for the inner scope only: resetting the range stays silent, while the update
    // after it must reach histogram_tool_range_changed to refresh the labels.
    ColorHandlersBlocked quiet (widget, htd);
    histogram_widget_range (widget, 0, 255);
  }
  histogram_widget_update (widget, htd->histogram);
}

HistogramToolDialog *histogram_tool_dialog ()
{
  return histogram_tool_dlg;
}
