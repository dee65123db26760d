// The levels tool and the levels file.

#include "colour/levels.h"

#include "colour/color_dialog.h"
#include "colour/color_region.h"
#include "colour/histogram_tool.h"
#include "colour/image_map.h"
#include "platform/intl.h"
#include "config/vesk_dirs.h"
#include "display/vdisplay.h"
#include "model/veskdrawable.h"
#include "widgets/histogram_widget.h"
#include "pixels/histogram.h"
#include "pixels/lut_funcs.h"
#include "platform/regular_file.h"
#include "platform/safe_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Adjusts the levels of a drawable: five slots (value, red, green, blue, alpha) each hold input
// limits, a gamma and output limits, set by fields, sliders, an automatic cut or a file. Handlers
// change the shown slot of the single dialog record and call levels_refresh, which rebuilds the
// transfer arrays and the look-up table and updates the flagged widgets. levels_preview then hands
// the table to the image map, which works in idle time. levels_initialize must have set the
// drawable and the image map before a preview can run. OK commits the map; Cancel, a halt or
// freeing the tool withdraws it.
static constexpr char LEVELS_FILE_HEADER[] = "# VESK Levels File\n";
// Longest line a levels file needs: four levels and a gamma, with room.
static constexpr int LEVELS_LINE_MAX = 256;

// Gives each slot the identity: input 0 to 255 at gamma 1 onto output 0 to 255.
void levels_reset_slots (LevelsDialog *dialog)
{
  for (int i = 0; i < 5; i++)
    {
      dialog->low_input[i] = 0;
      dialog->gamma[i] = 1.0;
      dialog->high_input[i] = 255;
      dialog->low_output[i] = 0;
      dialog->high_output[i] = 255;
    }
}

// Fills the input half of the mapping only, which the input bar draws; the output levels enter in
// levels_build_lut. With low 50, high 200 and gamma 1, value 125 gives t = 0.5 and the entry 128;
// with gamma 2, t becomes 0.707 and the entry 180. A low above high makes the ramp fall instead of
// rise.
void levels_calculate_transfers (LevelsDialog *dialog)
{
  for (int i = 0; i < 5; i++)
    {
      const int low = dialog->low_input[i], high = dialog->high_input[i];
      const double gamma = dialog->gamma[i];
      for (int j = 0; j < 256; j++)
        {
          // Equal limits would divide by zero. The difference j - high, once clamped, makes a step
          // instead: with both at 100, values up to 100 give 0 and those from 101 on give 255.
          double t = high != low ? double (j - low) / double (high - low) : double (j - high);
          t = std::clamp (t, 0.0, 1.0);
          // A gamma below 0 (from a file) raises t above 1, up to infinity.
          if (gamma != 0.0)
            t = std::min (std::pow (t, 1.0 / gamma), 1.0);
          dialog->input[i][j] = guchar (255.0 * t + 0.5);
        }
    }
}

// Rebuilds the table that is applied to the pixels. It works on copies of the slots, so that the
// change for grey drawables below does not reach the values being edited.
void levels_build_lut (LevelsDialog *dialog)
{
  if (!dialog->lut)
    dialog->lut = vesk_lut_new ();
  // A record without a drawable gets a table for three colour channels.
  int bytes = dialog->drawable ? vesk_drawable_bytes (dialog->drawable) : 3;
  double gamma[5];
  int low_input[5], high_input[5], low_output[5], high_output[5];
  for (int i = 0; i < 5; i++)
    {
      gamma[i] = dialog->gamma[i];
      low_input[i] = dialog->low_input[i];
      high_input[i] = dialog->high_input[i];
      low_output[i] = dialog->low_output[i];
      high_output[i] = dialog->high_output[i];
    }
  // A grey drawable's alpha is edited in the Alpha slot, while the table
  // takes a two-channel drawable's alpha from the second colour slot.
  if (bytes == 2)
    {
      gamma[2] = gamma[4];
      low_input[2] = low_input[4];
      high_input[2] = high_input[4];
      low_output[2] = low_output[4];
      high_output[2] = high_output[4];
    }
  levels_lut_setup (dialog->lut, gamma, low_input, high_input, low_output, high_output, bytes);
}

// Where the running share of the histogram from one end first moves away
// from 0.6 %, the input level is cut.
void levels_auto (LevelsDialog *dialog, Histogram *histogram, int slot)
{
  dialog->gamma[slot] = 1.0;
  dialog->low_output[slot] = 0;
  dialog->high_output[slot] = 255;

  // The shares below are divided by this count, so an empty histogram has to leave before them.
  const double count = histogram_get_count (histogram, 0, 255);
  if (count == 0.0)
    {
      dialog->low_input[slot] = 0;
      dialog->high_input[slot] = 0;
      return;
    }

  const int old_low = dialog->low_input[slot], old_high = dialog->high_input[slot];
  double sum = 0.0;
  for (int i = 0; i < 255; i++)
    {
      sum += histogram_get_value (histogram, slot, i);
      double p = sum / count;
      double q = (sum + histogram_get_value (histogram, slot, i + 1)) / count;
      // Example with 1000 pixels, 5 of value 10 and 10 of value 11: at i = 10 the share is 0.005,
      // and the next would be 0.015, which is farther from 0.006, so low becomes 11. The
      // comparison is strict, so a run of empty values, where both shares are equal, is passed
      // over.
      if (std::fabs (q - 0.006) > std::fabs (p - 0.006))
        {
          dialog->low_input[slot] = i + 1;
          break;
        }
    }
  sum = 0.0;
  // The same search from the bright end, with a sum of its own; the cut falls one value below the
  // last one counted.
  for (int i = 255; i > 0; i--)
    {
      sum += histogram_get_value (histogram, slot, i);
      double p = sum / count;
      double q = (sum + histogram_get_value (histogram, slot, i - 1)) / count;
      if (std::fabs (q - 0.006) > std::fabs (p - 0.006))
        {
          dialog->high_input[slot] = i - 1;
          break;
        }
    }
  // A channel of one value would cut low and high at that value, which maps
  // it to black: keep the range it had.
  if (dialog->low_input[slot] >= dialog->high_input[slot])
    {
      dialog->low_input[slot] = old_low;
      dialog->high_input[slot] = old_high;
    }
}

// One integer field 0..255 followed by white space or the end of the text.
static bool read_level (const char *&p, int &value)
{
  char *end;
  // strtol reports overflow only through errno and does not clear it on success, so an older error
  // would make a good field fail.
  errno = 0;
  long v = std::strtol (p, &end, 10);
  if (end == p || errno != 0 || v < 0 || v > 255)
    return false;
  // Refuses a number with something attached, such as 12.5 or 12x, instead of taking the 12.
  if (*end != '\0' && !g_ascii_isspace (*end))
    return false;
  value = int (v);
  // The position moves on only after success, so the next call starts right behind this field.
  p = end;
  return true;
}

// Reads one slot in the order low input, high input, low output, high output, gamma. The
// references may already be partly written when it fails, so callers pass scratch variables.
// Anything behind the gamma is ignored.
static bool read_slot_line (FILE *file, int &low_input, int &high_input, int &low_output,
                            int &high_output, double &gamma)
{
  char line[LEVELS_LINE_MAX];
  if (!std::fgets (line, sizeof line, file))
    return false;
  size_t length = std::strlen (line);
  // A line longer than the buffer, or one with a NUL byte inside, is no
  // levels line.
  if (length + 1 == sizeof line && line[length - 1] != '\n')
    return false;
  const char *p = line;
  if (!read_level (p, low_input) || !read_level (p, high_input) || !read_level (p, low_output)
      || !read_level (p, high_output))
    return false;
  while (*p == ' ' || *p == '\t')
    p++;
  // Any finite gamma is taken as it stands: every use of it copes.
  char *end;
  // Reads the point as the decimal sign in every locale, to match what levels_write_to_file puts
  // out.
  double g = g_ascii_strtod (p, &end);
  if (end == p || !std::isfinite (g))
    return false;
  gamma = g;
  return true;
}

gboolean levels_read_from_file (LevelsDialog *dialog, FILE *file)
{
  // One byte more than the header and its NUL need, so that a longer first line shows up as a
  // mismatch and is not cut to fit.
  char header[sizeof LEVELS_FILE_HEADER + 1];
  if (!std::fgets (header, sizeof header, file) || std::strcmp (header, LEVELS_FILE_HEADER) != 0)
    return FALSE;

  // All five slots are read into local arrays first; a file that breaks off at the fourth line
  // leaves the record as it was.
  int low_input[5], high_input[5], low_output[5], high_output[5];
  double gamma[5];
  for (int i = 0; i < 5; i++)
    if (!read_slot_line (file, low_input[i], high_input[i], low_output[i], high_output[i],
                         gamma[i]))
      return FALSE;

  for (int i = 0; i < 5; i++)
    {
      dialog->low_input[i] = low_input[i];
      dialog->high_input[i] = high_input[i];
      dialog->low_output[i] = low_output[i];
      dialog->high_output[i] = high_output[i];
      dialog->gamma[i] = gamma[i];
    }
  return TRUE;
}

// Writes the header and one line per slot, stopping at the first failure. The gamma is formatted
// separately because a plain %f in fprintf would follow the locale and could write a comma.
gboolean levels_write_to_file (LevelsDialog *dialog, FILE *file)
{
  bool ok = std::fputs (LEVELS_FILE_HEADER, file) >= 0;
  for (int i = 0; i < 5 && ok; i++)
    {
      char gamma[G_ASCII_DTOSTR_BUF_SIZE];
      g_ascii_formatd (gamma, sizeof gamma, "%f", dialog->gamma[i]);
      ok = std::fprintf (file, "%d %d %d %d %s\n", dialog->low_input[i], dialog->high_input[i],
                         dialog->low_output[i], dialog->high_output[i], gamma)
           > 0;
    }
  // Buffered output can fail as late as the flush, so success is reported only after it.
  return ok && std::fflush (file) == 0 && !std::ferror (file);
}

gboolean levels_load_file (LevelsDialog *dialog, const char *filename)
{
  // The name is converted for the messages only; the file is opened with the original bytes.
  char *shown = g_filename_display_name (filename);
  FILE *file = regular_file_open (filename, "r");
  // The file is read into a copy of the record, and only the five level arrays are copied back, so
  // widgets, drawable and image map are untouched by a load. The caller still has to refresh the
  // dialog.
  LevelsDialog read = *dialog;
  gboolean done = FALSE;
  if (!file)
    g_message (_("Unable to open file %s"), shown);
  else if (levels_read_from_file (&read, file))
    {
      std::memcpy (dialog->low_input, read.low_input, sizeof dialog->low_input);
      std::memcpy (dialog->high_input, read.high_input, sizeof dialog->high_input);
      std::memcpy (dialog->low_output, read.low_output, sizeof dialog->low_output);
      std::memcpy (dialog->high_output, read.high_output, sizeof dialog->high_output);
      std::memcpy (dialog->gamma, read.gamma, sizeof dialog->gamma);
      done = TRUE;
    }
  else
    g_message (_("Error in reading file %s"), shown);
  if (file)
    std::fclose (file);
  g_free (shown);
  return done;
}

gboolean levels_save_file (LevelsDialog *dialog, const char *filename)
{
  // Written beside the old file and renamed over it, so a failed save keeps
  // the levels saved before.
  SafeFile file;
  if (!safe_file_open (&file, filename))
    {
      char *shown = g_filename_display_name (filename);
      g_message (_("Unable to open file %s"), shown);
      g_free (shown);
      return FALSE;
    }
  // A write error is noted in the SafeFile together with errno, which has to be taken before
  // another call can change it; the commit below then decides the result.
  if (!levels_write_to_file (dialog, file.fp))
    safe_file_fail (&file, SAFE_FILE_WRITE, errno);
  if (safe_file_commit (&file))
    return TRUE;
  safe_file_report (&file);
  return FALSE;
}

// The one record, shared by every use of the tool. It outlives Cancel and is destroyed only by
// levels_free.
static LevelsDialog *levels_dlg = nullptr;
static ToolOptions *levels_options = nullptr;
// One chooser serves loading and saving; it is built on first use and then hidden and shown.
static GtkWidget *levels_file_dialog = nullptr;
// What the chooser is open for at the moment: TRUE loads, FALSE saves. levels_file_response reads
// it when the user accepts.
static gboolean levels_file_load = TRUE;

// The shared dialog templates take the handler as a template argument, so each of these is a plain
// function that can be connected as a signal handler.
static constexpr auto levels_delete_event = color_dialog_delete_event<levels_cancel_clicked>;
static constexpr auto levels_preview_toggled = color_dialog_preview_toggled<levels_preview>;

// The bars are 256 pixels wide, one column per value, so x serves directly as a table index and as
// a grey level.
static constexpr int BAR_W = 256, BAR_H = 15, SLIDER_H = 10;

// Brings the table up to date, then starts the walk over the saved pixels. The image map keeps the
// pointer to ld->lut and reads it in later idle steps, so the table has to stay allocated while
// the map lives.
static void levels_apply (LevelsDialog *ld)
{
  levels_build_lut (ld);
  image_map_apply (ld->image_map, image_map_apply_lut, ld->lut);
}

static void levels_ok_clicked (GtkWidget *, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  // The lambda captures nothing and gets the record through its argument, so it can be passed as a
  // plain function with user data.
  color_dialog_commit (ld->shell, &ld->image_map, ld->preview, [] (gpointer d) {
    auto *ld = static_cast<LevelsDialog *> (d);
    levels_apply (ld);
  }, ld);
}

// On a colour drawable the value slot goes back to the identity and red, green and blue are each
// cut by their own histogram channel; a grey one uses slot 0 alone. The alpha slot is left as it
// is. The histogram is the one taken in levels_initialize, so a second press does not cut the
// previewed result further.
static void levels_auto_clicked (GtkWidget *, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  if (ld->color)
    {
      ld->low_input[0] = 0;
      ld->gamma[0] = 1.0;
      ld->high_input[0] = 255;
      ld->low_output[0] = 0;
      ld->high_output[0] = 255;
      for (int slot = 1; slot < 4; slot++)
        levels_auto (ld, ld->histogram, slot);
    }
  else
    levels_auto (ld, ld->histogram, 0);
  levels_refresh (ld, LEVELS_ALL);
  if (ld->preview)
    levels_preview (ld);
}

// The common end of the field handlers: the caller has stored its value, this shows it and
// restarts the preview if that is switched on. The flags leave out the field being edited, so its
// text is not rewritten under the user.
static void levels_changed (LevelsDialog *ld, int flags)
{
  levels_refresh (ld, flags);
  if (ld->preview)
    levels_preview (ld);
}

static int spin_value (GtkAdjustment *adjustment)
{
  return int (gtk_adjustment_get_value (adjustment));
}

static void levels_low_input_changed (GtkAdjustment *adjustment, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  // The low input may not pass the high one of the same slot. With high at 200, typing 210 gives
  // 200.
  int value = std::clamp (spin_value (adjustment), 0, ld->high_input[ld->channel]);
  // Writing the bounded value back runs this handler again from inside the call. That inner run
  // stores 200 and refreshes; the outer one then finds the value already stored and does nothing
  // more.
  if (value != spin_value (adjustment))
    gtk_adjustment_set_value (adjustment, value);
  // This test also ends the loop when levels_refresh sets the adjustment: the record already holds
  // the value, so no new refresh or preview starts.
  if (value != ld->low_input[ld->channel])
    {
      ld->low_input[ld->channel] = value;
      levels_changed (ld, INPUT_LEVELS | INPUT_SLIDERS | DRAW);
    }
}

static void levels_high_input_changed (GtkAdjustment *adjustment, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  // The mirror of the low handler: the lower bound is the slot's low input, so with low at 50 an
  // entry of 20 becomes 50.
  int value = std::clamp (spin_value (adjustment), ld->low_input[ld->channel], 255);
  if (value != spin_value (adjustment))
    gtk_adjustment_set_value (adjustment, value);
  if (value != ld->high_input[ld->channel])
    {
      ld->high_input[ld->channel] = value;
      levels_changed (ld, INPUT_LEVELS | INPUT_SLIDERS | DRAW);
    }
}

static void levels_low_output_changed (GtkAdjustment *adjustment, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  // The output levels are bounded only by 0 and 255, not by each other, so low may be set above
  // high. No value is written back, since the spin button has the same range.
  int value = std::clamp (spin_value (adjustment), 0, 255);
  if (value != ld->low_output[ld->channel])
    {
      ld->low_output[ld->channel] = value;
      levels_changed (ld, OUTPUT_LEVELS | OUTPUT_SLIDERS | DRAW);
    }
}

static void levels_high_output_changed (GtkAdjustment *adjustment, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  // As for the low output: no order between the two is enforced.
  int value = std::clamp (spin_value (adjustment), 0, 255);
  if (value != ld->high_output[ld->channel])
    {
      ld->high_output[ld->channel] = value;
      levels_changed (ld, OUTPUT_LEVELS | OUTPUT_SLIDERS | DRAW);
    }
}

// Text that is no number reads as 0, which the bounds make 0.1.
static void levels_gamma_text_changed (GtkWidget *entry, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  double value = g_ascii_strtod (gtk_entry_get_text (GTK_ENTRY (entry)), nullptr);
  // strtod also accepts words such as inf and nan. A NaN would pass through clamp unchanged and
  // reach the tables, so it is replaced before.
  if (!std::isfinite (value))
    value = 0.0;
  value = std::clamp (value, 0.1, 10.0);
  if (value != ld->gamma[ld->channel])
    {
      // The entry's text is not corrected to the bounded value. While 0.5 is being typed, the text
      // 0 already counts as 0.1, and rewriting it would spoil the input.
      ld->gamma[ld->channel] = value;
      levels_changed (ld, INPUT_LEVELS | INPUT_SLIDERS | DRAW);
    }
}

static void levels_channel_activate (GtkWidget *item, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  // levels_dialog_new stored the slot number on each menu item.
  int channel = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (item), "channel"));
  if (channel == ld->channel)
    return;
  // The slot has to change before the refresh: setting the adjustments runs their handlers, which
  // compare with and store into the current slot. No preview is needed, as no level changes.
  ld->channel = channel;
  // A grey drawable's alpha is the histogram's channel 1.
  int shown = !ld->color && channel == 4 ? 1 : channel;
  histogram_widget_channel (HISTOGRAM_WIDGET (ld->histogram_widget), shown);
  levels_refresh (ld, LEVELS_ALL);
}

static void levels_histogram_range (HistogramWidget *widget, int, int, gpointer data)
{
  // The levels dialog has no use for a selected range, so a drag over the histogram is undone at
  // once. Resetting the range from within its own signal would call this handler again, so the
  // handlers are held off meanwhile.
  ColorHandlersBlocked quiet (widget, data);
  histogram_widget_range (widget, -1, -1);
}

// The bars' pixels: rows 0-6 of the input bar show the slot's transfer,
// rows 7-14 a grey ramp; the output bar is a ramp in the slot's colour.
static void fill_input_bar (const LevelsDialog *ld, guchar *buf)
{
  const int c = ld->channel;
  for (int y = 0; y < BAR_H; y++)
    for (int x = 0; x < BAR_W; x++)
      {
        guchar *p = buf + (y * BAR_W + x) * 3;
        if (y >= 7)
          p[0] = p[1] = p[2] = guchar (x);
        else if (c >= 1 && c <= 3)
          {
            p[0] = ld->input[1][x];
            p[1] = ld->input[2][x];
            p[2] = ld->input[3][x];
          }
        else
          p[0] = p[1] = p[2] = ld->input[c >= 0 && c <= 4 ? c : 0][x];
      }
}

static void fill_output_bar (const LevelsDialog *ld, guchar *buf)
{
  const int c = ld->channel;
  for (int y = 0; y < BAR_H; y++)
    for (int x = 0; x < BAR_W; x++)
      {
        guchar *p = buf + (y * BAR_W + x) * 3;
        if (c >= 1 && c <= 3)
          {
            p[0] = p[1] = p[2] = 0;
            // Slots 1 to 3 stand for the pixel's bytes 0 to 2, so slot 2 writes a green ramp.
            p[c - 1] = guchar (x);
          }
        else
          p[0] = p[1] = p[2] = guchar (x);
      }
}

// Serves both bars. The image is built afresh for each expose from the current tables, so a change
// needs nothing but a queued redraw.
static gint levels_bar_expose (GtkWidget *widget, GdkEventExpose *, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  guchar buf[BAR_W * BAR_H * 3];
  if (widget == ld->input_bar)
    fill_input_bar (ld, buf);
  else
    fill_output_bar (ld, buf);
  gdk_draw_rgb_image (widget->window, widget->style->black_gc, 0, 0, BAR_W, BAR_H,
                      GDK_RGB_DITHER_NONE, buf, BAR_W * 3);
  return FALSE;
}

// Draws a triangle with its tip at x in the top row. Half the row number goes to each side, so the
// last row, 9, spans x - 4 to x + 4, which is where the border lines meet.
static void draw_slider (GdkWindow *window, GdkGC *fill, GdkGC *border, int x)
{
  for (int i = 0; i < SLIDER_H; i++)
    gdk_draw_line (window, fill, x - i / 2, i, x + i / 2, i);
  gdk_draw_line (window, border, x, 0, x - 4, SLIDER_H - 1);
  gdk_draw_line (window, border, x, 0, x + 4, SLIDER_H - 1);
  gdk_draw_line (window, border, x - 4, SLIDER_H - 1, x + 4, SLIDER_H - 1);
}

static gint levels_sliders_expose (GtkWidget *widget, GdkEventExpose *, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  GtkStyle *style = widget->style;
  // The window still shows the triangles at their earlier places, so it is cleared first.
  gdk_window_clear (widget->window);
  // Positions 0 to 2 are low, gamma and high of the input strip, 3 and 4 low and high of the
  // output strip. levels_drag_to and the event handler use the same numbers.
  if (widget == ld->input_sliders)
    {
      draw_slider (widget->window, style->black_gc, style->black_gc, ld->slider_pos[0]);
      draw_slider (widget->window, style->dark_gc[GTK_STATE_NORMAL], style->black_gc,
                   ld->slider_pos[1]);
      draw_slider (widget->window, style->white_gc, style->black_gc, ld->slider_pos[2]);
    }
  else
    {
      draw_slider (widget->window, style->black_gc, style->black_gc, ld->slider_pos[3]);
      draw_slider (widget->window, style->white_gc, style->black_gc, ld->slider_pos[4]);
    }
  return FALSE;
}

// Turns the shown slot's levels into strip positions. A level of 255 lands at 256 and one of 128
// at 128. The gamma sits on a logarithmic scale between low and high: with these at 0 and 256,
// gamma 1 falls at 128, gamma 10 at 0 and gamma 0.1 at 256.
static void slider_positions (LevelsDialog *ld)
{
  const int c = ld->channel;
  const int low = int (ld->low_input[c] / 255.0 * 256), high = int (ld->high_input[c] / 255.0 * 256);
  const double d = 0.5 * (high - low);
  ld->slider_pos[0] = low;
  // Gammas from 0.1 to 10 fall between the two ends; any other that a file
  // brought stays at the nearer end, and one below 0, which has no place,
  // at the low one.
  const double gamma_pos = low + d + d * std::log10 (1.0 / ld->gamma[c]) + 0.5;
  // The logarithm for a negative gamma is a NaN, which fails both comparisons and so ends at low
  // without being converted to int.
  ld->slider_pos[1] = gamma_pos >= high ? high : gamma_pos >= low ? int (gamma_pos) : low;
  ld->slider_pos[2] = high;
  ld->slider_pos[3] = int (ld->low_output[c] / 255.0 * 256);
  ld->slider_pos[4] = int (ld->high_output[c] / 255.0 * 256);
}

// Moves the active slider to x (0..255 of the strip).
static void levels_drag_to (LevelsDialog *ld, int x)
{
  const int c = ld->channel;
  // The reverse of the scale in slider_positions: x = 256 gives 255 and x = 128 gives 127. A
  // pointer outside the strip gives values beyond the range, which the clamps below catch.
  const int value = int (x * 255.0 / 256.0);
  switch (ld->active_slider)
    {
    case 0:
      // A dragged input slider stops at its partner, so low stays at or below high.
      ld->low_input[c] = std::clamp (value, 0, ld->high_input[c]);
      break;
    case 1:
      {
        const int low = ld->slider_pos[0], high = ld->slider_pos[2];
        // Coinciding sliders leave no room for a gamma: it stays.
        if (high == low)
          break;
        const double d = 0.5 * (high - low);
        const double gx = std::clamp (double (x), double (low), double (high));
        // The inverse of the formula in slider_positions. With low 0, high 256 and x = 64 the
        // exponent is -0.5, so gamma is 3.16.
        const double gamma = 1.0 / std::pow (10.0, (gx - (low + d)) / d);
        char text[G_ASCII_DTOSTR_BUF_SIZE];
        // Rounds to the two decimals that the entry shows. When the release writes the entry, its
        // text then stands for exactly the stored gamma.
        g_ascii_formatd (text, sizeof text, "%2.2f", gamma);
        ld->gamma[c] = std::clamp (g_ascii_strtod (text, nullptr), 0.1, 10.0);
        break;
      }
    case 2:
      ld->high_input[c] = std::clamp (value, ld->low_input[c], 255);
      break;
    case 3:
      ld->low_output[c] = std::clamp (value, 0, 255);
      break;
    case 4:
      ld->high_output[c] = std::clamp (value, 0, 255);
      break;
    }
  // During the drag only the strips are redrawn, at once; the number fields and the preview wait
  // for the release. The output bar is a fixed ramp that does not depend on the levels, so only
  // its sliders are redrawn.
  levels_refresh (ld, ld->active_slider < 3 ? INPUT_LEVELS | INPUT_SLIDERS | DRAW
                                            : OUTPUT_SLIDERS | DRAW);
}

// Handles the mouse for all four strips; a bar acts on the sliders beneath it. A press picks a
// slider, motion drags it, and the release brings the fields up to date and starts the preview.
static gint levels_slider_event (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  const bool input = widget == ld->input_bar || widget == ld->input_sliders;
  switch (event->type)
    {
    case GDK_BUTTON_PRESS:
      {
        // The grab keeps the motion and release events coming to this strip until the button goes
        // up.
        gtk_grab_add (widget);
        const int x = int (event->button.x);
        const int first = input ? 0 : 3, last = input ? 2 : 4;
        int best = first;
        // The nearest slider of the strip is taken. At equal distance the lower number wins,
        // because the comparison is strict.
        for (int i = first + 1; i <= last; i++)
          if (std::abs (x - ld->slider_pos[i]) < std::abs (x - ld->slider_pos[best]))
            best = i;
        ld->active_slider = best;
        levels_drag_to (ld, x);
        return TRUE;
      }
    case GDK_MOTION_NOTIFY:
      {
        int x = int (event->motion.x);
        // With motion hints GDK sends one event and then waits until the pointer is queried. The
        // query supplies the current position and lets the next event come, so a slow redraw does
        // not pile up old positions.
        if (event->motion.is_hint)
          gdk_window_get_pointer (widget->window, &x, nullptr, nullptr);
        levels_drag_to (ld, x);
        return TRUE;
      }
    case GDK_BUTTON_RELEASE:
      {
        gtk_grab_remove (widget);
        // Indexed by the active slider: the number fields to bring up to date after the drag. The
        // record already holds the values, so the spin buttons' handlers find nothing to change.
        static const int fields[5] = { LOW_INPUT | GAMMA | DRAW, GAMMA,
                                       GAMMA | HIGH_INPUT | DRAW, LOW_OUTPUT | DRAW,
                                       HIGH_OUTPUT | DRAW };
        levels_refresh (ld, fields[ld->active_slider]);
        if (ld->preview)
          levels_preview (ld);
        return TRUE;
      }
    default:
      // The event signal comes before the specific one; FALSE lets an expose go on to its own
      // handler.
      return FALSE;
    }
}

// Runs the chosen load or save. After a failure the chooser stays open, so another name can be
// tried.
static void levels_file_response (GtkWidget *dialog, gint response, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  if (response != GTK_RESPONSE_ACCEPT)
    {
      gtk_widget_hide (dialog);
      return;
    }
  char *filename = gtk_file_chooser_get_filename (GTK_FILE_CHOOSER (dialog));
  if (!filename)
    return;
  const gboolean done = levels_file_load ? levels_load_file (ld, filename)
                                         : levels_save_file (ld, filename);
  if (done)
    {
      gtk_widget_hide (dialog);
      if (levels_file_load)
        {
          // A load replaces the levels of all slots but updates no widget, so the whole display is
          // refreshed for the shown slot before the preview.
          levels_refresh (ld, LEVELS_ALL);
          if (ld->preview)
            levels_preview (ld);
        }
    }
  g_free (filename);
}

static void levels_file_dialog_show (LevelsDialog *ld, gboolean load)
{
  if (!levels_file_dialog)
    {
      levels_file_dialog = gtk_file_chooser_dialog_new (
        _("Load/Save Levels"), GTK_WINDOW (ld->shell), GTK_FILE_CHOOSER_ACTION_OPEN,
        GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OK, GTK_RESPONSE_ACCEPT, nullptr);
      gtk_window_set_position (GTK_WINDOW (levels_file_dialog), GTK_WIN_POS_MOUSE);
      char *folder = g_strdup_printf ("%s/levels/", vesk_directory ());
      gtk_file_chooser_set_current_folder (GTK_FILE_CHOOSER (levels_file_dialog), folder);
      g_free (folder);
      g_signal_connect (levels_file_dialog, "response", G_CALLBACK (levels_file_response), ld);
      // Closing the window hides it instead of destroying it, so the static pointer stays good for
      // the next use.
      g_signal_connect (levels_file_dialog, "delete_event",
                        G_CALLBACK (gtk_widget_hide_on_delete), nullptr);
    }
  // This has to come before the mode is set: pressing Save while the chooser is open for loading
  // must not turn the pending load into a save.
  if (gtk_widget_get_visible (levels_file_dialog))
    return;
  levels_file_load = load;
  gtk_file_chooser_set_action (GTK_FILE_CHOOSER (levels_file_dialog),
                               load ? GTK_FILE_CHOOSER_ACTION_OPEN
                                    : GTK_FILE_CHOOSER_ACTION_SAVE);
  gtk_window_set_title (GTK_WINDOW (levels_file_dialog),
                        load ? _("Load Levels") : _("Save Levels"));
  gtk_widget_show (levels_file_dialog);
}

static void levels_load_clicked (GtkWidget *, gpointer data)
{
  levels_file_dialog_show (static_cast<LevelsDialog *> (data), TRUE);
}

static void levels_save_clicked (GtkWidget *, gpointer data)
{
  levels_file_dialog_show (static_cast<LevelsDialog *> (data), FALSE);
}

// Builds a spin button for a level from 0 to 255 and hands out its adjustment, which
// levels_refresh later sets. The page size is 0, since GTK ends the range at the upper bound minus
// the page size and 255 has to be reachable.
static GtkWidget *levels_spin (LevelsDialog *ld, GtkAdjustment **adjustment, double value,
                               GCallback changed)
{
  *adjustment = GTK_ADJUSTMENT (gtk_adjustment_new (value, 0, 255, 1, 10, 0));
  GtkWidget *spin = gtk_spin_button_new (*adjustment, 0.5, 0);
  gtk_spin_button_set_numeric (GTK_SPIN_BUTTON (spin), TRUE);
  gtk_widget_set_size_request (spin, 75, -1);
  // The adjustment already has its start value here, so building the field does not call the
  // handler.
  g_signal_connect (*adjustment, "value_changed", changed, ld);
  gtk_widget_show (spin);
  return spin;
}

// Makes one bar or slider strip of the common width, so that a bar and the sliders below it share
// their x scale. Both kinds use the same mouse handler and differ in how they are drawn.
static GtkWidget *levels_strip (LevelsDialog *ld, GtkWidget *vbox, int height, bool bar)
{
  GtkWidget *area = gtk_drawing_area_new ();
  gtk_widget_set_size_request (area, BAR_W, height);
  gtk_widget_set_events (area, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK
                                 | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK
                                 | GDK_POINTER_MOTION_HINT_MASK);
  g_signal_connect (area, "expose_event",
                    bar ? G_CALLBACK (levels_bar_expose) : G_CALLBACK (levels_sliders_expose), ld);
  g_signal_connect (area, "event", G_CALLBACK (levels_slider_event), ld);
  gtk_box_pack_start (GTK_BOX (vbox), area, FALSE, FALSE, 0);
  gtk_widget_show (area);
  return area;
}

// Adds a row that begins with a label and returns its box, into which the caller packs the fields
// from left to right.
static GtkWidget *labelled_row (GtkWidget *vbox, const char *text)
{
  GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  GtkWidget *label = gtk_label_new (text);
  gtk_box_pack_start (GTK_BOX (hbox), label, FALSE, FALSE, 0);
  gtk_widget_show (label);
  gtk_widget_show (hbox);
  return hbox;
}

// Builds the record and its widgets once. The fields start at the identity levels;
// levels_initialize sets up the drawable, the image map and the histogram afterwards, each time
// the tool is started.
static LevelsDialog *levels_dialog_new ()
{
  auto *ld = new LevelsDialog;
  ld->histogram = histogram_new ();
  ld->lut = vesk_lut_new ();
  GtkWidget *vbox;
  ld->shell = color_dialog_shell (_("Levels"), "levels", G_CALLBACK (levels_delete_event), ld,
                                  &vbox);

  GtkWidget *hbox = labelled_row (vbox, _("Modify Levels for Channel: "));
  ld->channel_menu = gtk_option_menu_new ();
  GtkWidget *menu = gtk_menu_new ();
  // The order is the slot order, as the index is stored on the item as its channel. N_ only marks
  // the names for translation; the lookup happens in the loop.
  static const char *const channels[5] = { N_("Value"), N_("Red"), N_("Green"), N_("Blue"),
                                           N_("Alpha") };
  for (int i = 0; i < 5; i++)
    {
      GtkWidget *item = gtk_menu_item_new_with_label (_(channels[i]));
      g_object_set_data (G_OBJECT (item), "channel", GINT_TO_POINTER (i));
      g_signal_connect (item, "activate", G_CALLBACK (levels_channel_activate), ld);
      gtk_menu_shell_append (GTK_MENU_SHELL (menu), item);
      gtk_widget_show (item);
      ld->channel_items[i] = item;
    }
  gtk_option_menu_set_menu (GTK_OPTION_MENU (ld->channel_menu), menu);
  gtk_box_pack_start (GTK_BOX (hbox), ld->channel_menu, FALSE, FALSE, 0);
  gtk_widget_show (ld->channel_menu);

  hbox = labelled_row (vbox, _("Input Levels: "));
  ld->low_input_spin = levels_spin (ld, &ld->low_input_adjustment, 0,
                                    G_CALLBACK (levels_low_input_changed));
  gtk_box_pack_start (GTK_BOX (hbox), ld->low_input_spin, FALSE, FALSE, 0);
  ld->gamma_entry = color_dialog_entry (45, 25, "1.0", G_CALLBACK (levels_gamma_text_changed),
                                        ld);
  gtk_box_pack_start (GTK_BOX (hbox), ld->gamma_entry, FALSE, FALSE, 0);
  ld->high_input_spin = levels_spin (ld, &ld->high_input_adjustment, 255,
                                     G_CALLBACK (levels_high_input_changed));
  gtk_box_pack_start (GTK_BOX (hbox), ld->high_input_spin, FALSE, FALSE, 0);

  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  ld->histogram_widget = GTK_WIDGET (histogram_widget_new (256, 150));
  g_signal_connect (ld->histogram_widget, "rangechanged", G_CALLBACK (levels_histogram_range),
                    ld);
  gtk_container_add (GTK_CONTAINER (frame), ld->histogram_widget);
  gtk_widget_show (ld->histogram_widget);
  gtk_widget_show (frame);

  frame = gtk_frame_new (nullptr);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  GtkWidget *strips = gtk_vbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (frame), strips);
  ld->input_bar = levels_strip (ld, strips, BAR_H, true);
  ld->input_sliders = levels_strip (ld, strips, SLIDER_H, false);
  gtk_widget_show (strips);
  gtk_widget_show (frame);

  hbox = labelled_row (vbox, _("Output Levels: "));
  ld->low_output_spin = levels_spin (ld, &ld->low_output_adjustment, 0,
                                     G_CALLBACK (levels_low_output_changed));
  gtk_box_pack_start (GTK_BOX (hbox), ld->low_output_spin, FALSE, FALSE, 0);
  ld->high_output_spin = levels_spin (ld, &ld->high_output_adjustment, 255,
                                      G_CALLBACK (levels_high_output_changed));
  gtk_box_pack_start (GTK_BOX (hbox), ld->high_output_spin, FALSE, FALSE, 0);

  frame = gtk_frame_new (nullptr);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  strips = gtk_vbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (frame), strips);
  ld->output_bar = levels_strip (ld, strips, BAR_H, true);
  ld->output_sliders = levels_strip (ld, strips, SLIDER_H, false);
  gtk_widget_show (strips);
  gtk_widget_show (frame);

  GtkWidget *buttons = gtk_hbutton_box_new ();
  gtk_box_pack_start (GTK_BOX (vbox), buttons, FALSE, FALSE, 0);
  GtkWidget *toggle = gtk_check_button_new_with_label (_("Preview"));
  // The state is set before the handler is connected; otherwise it could ask for a preview while
  // there is no image map yet.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (toggle), ld->preview);
  g_signal_connect (toggle, "toggled", G_CALLBACK (levels_preview_toggled), ld);
  gtk_container_add (GTK_CONTAINER (buttons), toggle);
  GtkWidget *load = gtk_button_new_with_label (_("Load"));
  g_signal_connect (load, "clicked", G_CALLBACK (levels_load_clicked), ld);
  gtk_container_add (GTK_CONTAINER (buttons), load);
  GtkWidget *save = gtk_button_new_with_label (_("Save"));
  g_signal_connect (save, "clicked", G_CALLBACK (levels_save_clicked), ld);
  gtk_container_add (GTK_CONTAINER (buttons), save);
  gtk_widget_show_all (buttons);

  auto *rows = g_new0 (ButtonRowItem, 3);
  rows[0] = { N_("Auto Levels"), levels_auto_clicked, ld, nullptr };
  rows[1] = { N_("OK"), levels_ok_clicked, ld, nullptr };
  rows[2] = { N_("Cancel"), levels_cancel_clicked, ld, nullptr };
  color_dialog_button_row (ld->shell, rows, 3, 0);
  gtk_widget_show (ld->shell);
  return ld;
}

Tool *levels_tool_new ()
{
  Tool *tool = color_tool_new (LEVELS, &levels_options, _("Levels Options"),
                               levels_tool_control);
  tool->private_data = g_malloc0 (8);
  return tool;
}

// Withdraws a pending preview before the tool goes. The dialog record itself stays for the next
// tool.
void levels_tool_free (Tool *tool)
{
  if (levels_dlg)
    levels_cancel_clicked (nullptr, levels_dlg);
  g_free (tool->private_data);
  tool->private_data = nullptr;
}

void levels_tool_control (Tool *, int action, VDisplay *)
{
  // Only a halt matters here; it has the same effect as the Cancel button.
  if (action == HALT && levels_dlg)
    levels_cancel_clicked (nullptr, levels_dlg);
}

// Starts the tool on the active drawable, reusing the dialog if it exists. An indexed drawable is
// refused before anything of the dialog changes.
void levels_initialize (VDisplay *display)
{
  VeskDrawable *drawable
    = color_region_drawable (display->image, COLOR_DRAWABLE_NOT_INDEXED,
                             _("Levels for indexed drawables cannot be adjusted."));
  if (!drawable)
    return;
  LevelsDialog *ld = color_dialog_present (levels_dlg, levels_dialog_new);
  // Levels, slot and drawable have to be in place before the first refresh: it builds the table
  // for the drawable's pixel size and shows the values of the current slot.
  levels_reset_slots (ld);
  ld->channel = 0;
  ld->drawable = drawable;
  ld->color = vesk_drawable_color (drawable);
  ld->image_map = image_map_create (display, drawable);

  // Only slots that the drawable has can be chosen: alpha needs an alpha channel, and red, green
  // and blue need a colour drawable.
  gtk_widget_set_sensitive (ld->channel_items[4], vesk_drawable_has_alpha (drawable));
  for (int i = 1; i < 4; i++)
    gtk_widget_set_sensitive (ld->channel_items[i], ld->color);
  gtk_option_menu_set_history (GTK_OPTION_MENU (ld->channel_menu), 0);

  levels_refresh (ld, LOW_INPUT | GAMMA | HIGH_INPUT | LOW_OUTPUT | HIGH_OUTPUT | DRAW);
  levels_refresh (ld, INPUT_LEVELS | OUTPUT_LEVELS);
  // Taken before any preview has changed the drawable, so both the display and Auto Levels refer
  // to the original pixels.
  histogram_calculate_drawable (ld->histogram, drawable);
  HistogramWidget *widget = HISTOGRAM_WIDGET (ld->histogram_widget);
  ColorHandlersBlocked quiet (widget, ld);
  histogram_widget_update (widget, ld->histogram);
  histogram_widget_range (widget, -1, -1);
}

void levels_free ()
{
  LevelsDialog *ld = levels_dlg;
  if (!ld)
    return;
  // The order matters. The map's idle step reads the table, so the map ends first; the widgets'
  // handlers hold the record, so both windows are destroyed before it is deleted.
  color_tool_abort_map (&ld->image_map);
  if (levels_file_dialog)
    gtk_widget_destroy (levels_file_dialog);
  levels_file_dialog = nullptr;
  gtk_widget_destroy (ld->shell);
  histogram_free (ld->histogram);
  vesk_lut_free (ld->lut);
  delete ld;
  // From here on levels_dialog returns null and the tool functions have nothing to cancel.
  levels_dlg = nullptr;
}

// Makes tables and widgets agree with the record. The tables are rebuilt on every call, whatever
// the flags say; the flags only choose which fields and strips of the current slot are updated.
void levels_refresh (LevelsDialog *ld, int flags)
{
  levels_calculate_transfers (ld);
  levels_build_lut (ld);
  const int c = ld->channel;
  if (flags & LOW_INPUT)
    gtk_adjustment_set_value (ld->low_input_adjustment, ld->low_input[c]);
  if (flags & GAMMA)
    {
      char text[G_ASCII_DTOSTR_BUF_SIZE];
      g_ascii_formatd (text, sizeof text, "%2.2f", ld->gamma[c]);
      color_entry_set_text (ld->gamma_entry, text, ld);
    }
  if (flags & HIGH_INPUT)
    gtk_adjustment_set_value (ld->high_input_adjustment, ld->high_input[c]);
  if (flags & LOW_OUTPUT)
    gtk_adjustment_set_value (ld->low_output_adjustment, ld->low_output[c]);
  if (flags & HIGH_OUTPUT)
    gtk_adjustment_set_value (ld->high_output_adjustment, ld->high_output[c]);
  // The positions have to be computed before the redraws below, since an immediate expose reads
  // them.
  if (flags & (INPUT_SLIDERS | OUTPUT_SLIDERS))
    slider_positions (ld);
  GtkWidget *redraw[4] = {
    flags & INPUT_LEVELS ? ld->input_bar : nullptr,
    flags & OUTPUT_LEVELS ? ld->output_bar : nullptr,
    flags & INPUT_SLIDERS ? ld->input_sliders : nullptr,
    flags & OUTPUT_SLIDERS ? ld->output_sliders : nullptr,
  };
  for (GtkWidget *widget : redraw)
    if (widget)
      {
        gtk_widget_queue_draw (widget);
        // DRAW paints now instead of waiting for the main loop, which keeps the sliders under the
        // pointer in a drag. A strip that is not realized has no window yet.
        if ((flags & DRAW) && widget->window)
          gdk_window_process_updates (widget->window, FALSE);
      }
}

// Restarts the image map with the current levels. It returns before the work is done, as the
// portions are computed in idle time.
void levels_preview (LevelsDialog *ld)
{
  if (!ld->image_map)
    {
      g_warning ("No image map");
      return;
    }
  // The flag is raised only while the run is being started; the idle steps come after it has been
  // lowered.
  color_tool_preserve (TRUE);
  levels_apply (ld);
  color_tool_preserve (FALSE);
}

// Also called by the window's close handler, by a halt and when the tool is freed, partly without
// a widget, so it relies on the record alone.
void levels_cancel_clicked (GtkWidget *, gpointer data)
{
  auto *ld = static_cast<LevelsDialog *> (data);
  color_dialog_abort (ld->shell, &ld->image_map);
}

// Null until the tool is first started, and again after levels_free.
LevelsDialog *levels_dialog ()
{
  return levels_dlg;
}
