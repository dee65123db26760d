// Bucket fill: the fill itself and the rows it writes.

#include "paint/bucket_fill.h"

#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/context.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "paint/paint_core.h"
#include "pixels/combine_regions.h"
#include "pixels/pixel_region.h"
#include "pixels/temp_buf.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"
#include "procedures/procedural_db.h"
#include "resources/patterns.h"
#include "tools/fuzzy_select.h"
#include "tools/paint_options.h"
#include "tools/tools.h"
#include "widgets/cursorutil.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cmath>

// Fills the selection, or the contiguous area around a clicked point, with a flat colour or a
// tiled pattern. The tool's press handler stores the target point in its private data, and release
// passes it with the shared options to the procedure database. bucket_fill finds the bounds and,
// without a selection, a mask; bucket_fill_region then writes colour and alpha into a temporary
// tile buffer, which is composited onto the drawable. The options are created with the first tool
// and outlive it.
struct BucketTool
{
  int target_x, target_y;    // drawable coordinates, image ones with sample merged
};

// Each setting comes as a triple: the current value, the default with suffix _d that a reset
// restores, and the widget with suffix _w that shows it. The fill_mode_w array is indexed directly
// by fill mode, so its order has to match the mode values.
struct BucketOptions
{
  PaintOptions paint_options;
  double threshold;
  double threshold_d;
  GtkObject *threshold_w;
  int sample_merged;
  int sample_merged_d;
  GtkWidget *sample_merged_w;
  int fill_mode;
  int fill_mode_d;
  GtkWidget *fill_mode_w[3];  // FG, BG, pattern
};

// Shared by the bucket tools and null until bucket_fill_tool_new runs; the press, release and key
// handlers use it without a check.
static BucketOptions *bucket_options = nullptr;

static constexpr int GRAB_EVENTS
    = GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK | GDK_BUTTON_RELEASE_MASK;

// Truncation toward zero that stays defined for any double.
static int trunc_to_int (double v)
{
  // NaN passes through clamp unchanged and cannot be converted, so it is caught first.
  // Out-of-range values end at the int limits: 1e12 becomes INT_MAX, while 15.7 simply becomes 15.
  if (std::isnan (v))
    return 0;
  return static_cast<int> (std::clamp (v, static_cast<double> (INT_MIN), static_cast<double> (INT_MAX)));
}

static int positive_mod (int v, int n)
{
  // The remainder takes the sign of v, so n is added and the remainder taken again: -3 with n = 8
  // gives -3, then 5. n must be positive.
  return ((v % n) + n) % n;
}

// A pattern a fill can tile: some pixels of one to four bytes.
static bool pattern_usable (const VPattern *pattern)
{
  const TempBuf *buf = pattern ? pattern->pixels : nullptr;
  return buf && buf->width > 0 && buf->height > 0 && buf->bytes >= 1 && buf->bytes <= 4;
}

// The pattern in the drawable's colour kind: a grey pattern for an RGB
// drawable, an RGB one for a grey or indexed drawable.  None when the
// pattern can be used as it is.
static TempBuf *pattern_converted (VeskImage *image, VeskDrawable *drawable, TempBuf *pat)
{
  // Only patterns of 1 or 3 bytes are ever converted; those of 2 or 4 bytes are used as they are,
  // with bucket_fill_region adapting the byte count.
  bool rgb_to_other = pat->bytes == 3 && !vesk_drawable_color (drawable);
  bool grey_to_other = pat->bytes == 1 && !vesk_drawable_gray (drawable);
  if (!rgb_to_other && !grey_to_other)
    return nullptr;
  // Only a grey pattern on a colour drawable grows to 3 bytes; the other conversions yield 1 byte
  // per pixel. The caller owns the copy and frees it.
  int bytes = (pat->bytes == 1 && vesk_drawable_color (drawable)) ? 3 : 1;
  TempBuf *copy = temp_buf_new (pat->width, pat->height, bytes, 0, 0, nullptr);
  const guchar *s = temp_buf_data (pat);
  guchar *d = temp_buf_data (copy);
  int type = pat->bytes == 3 ? COLOR_RGB : COLOR_GRAY;
  for (int i = 0; i < pat->width * pat->height; i++, s += pat->bytes, d += bytes)
    vesk_image_transform_color (image, drawable, s, d, type);
  return copy;
}

void bucket_fill (VeskImage *image, VeskDrawable *drawable, int fill_mode, int paint_mode,
                  double opacity, double threshold, int sample_merged, double x, double y)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));

  guchar col[MAX_CHANNELS] = { 0, 0, 0, 0 };
  TempBuf *pattern = nullptr;
  TempBuf *pattern_copy = nullptr;
  if (fill_mode == FG_BUCKET_FILL)
    vesk_image_get_foreground (image, drawable, col);
  else if (fill_mode == BG_BUCKET_FILL)
    vesk_image_get_background (image, drawable, col);
  else if (fill_mode == PATTERN_BUCKET_FILL)
    {
      // This check comes before the busy cursors are set and anything is allocated, so the early
      // return has nothing to undo.
      VPattern *active = get_active_pattern ();
      if (!pattern_usable (active))
        {
          g_message ("%s", _("No available patterns for this operation."));
          return;
        }
      pattern = active->pixels;
      pattern_copy = pattern_converted (image, drawable, pattern);
      if (pattern_copy)
        pattern = pattern_copy;
    }

  vesk_add_busy_cursors ();
  int bytes = vesk_drawable_bytes (drawable);
  int has_alpha = vesk_drawable_has_alpha (drawable);

  VeskChannel *mask = nullptr;
  PixelRegion maskPR;
  int x1, y1, x2, y2;
  bool empty = false;
  // With a selection, its bounds are filled whole and no mask is made. Otherwise the region around
  // (x, y) supplies both the bounds and, through maskPR, the coverage of each pixel.
  if (!vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2))
    {
      mask = find_contiguous_region (image, drawable, TRUE, trunc_to_int (threshold),
                                     trunc_to_int (x), trunc_to_int (y), sample_merged);
      // An empty region fills nothing (and records nothing).
      empty = !mask || !channel_bounds (mask, &x1, &y1, &x2, &y2);
      if (!empty && !sample_merged)
        pixel_region_init (&maskPR, mask->drawable.tiles, x1, y1, x2 - x1, y2 - y1, FALSE);
      else if (!empty)
        {
          int off_x, off_y;
          vesk_drawable_offsets (drawable, &off_x, &off_y);
          int w = vesk_drawable_width (drawable), h = vesk_drawable_height (drawable);
          // With sample merged the mask lies in image coordinates. The bounds are cut to the
          // drawable's area, the mask region is set up in those coordinates, and only then are the
          // offsets subtracted. For a layer of width 100 at offset 10, a mask from 5 to 50 is read
          // from 10 to 50 and fills 0 to 40 of the layer.
          x1 = std::clamp (x1, off_x, off_x + w);
          y1 = std::clamp (y1, off_y, off_y + h);
          x2 = std::clamp (x2, off_x, off_x + w);
          y2 = std::clamp (y2, off_y, off_y + h);
          empty = x2 <= x1 || y2 <= y1;
          if (!empty)
            pixel_region_init (&maskPR, mask->drawable.tiles, x1, y1, x2 - x1, y2 - y1, FALSE);
          x1 -= off_x;
          y1 -= off_y;
          x2 -= off_x;
          y2 -= off_y;
        }
      // The mask travels in the alpha byte, so a drawable without alpha gets a buffer one byte
      // wider, such as 4 bytes for RGB.
      if (!has_alpha)
        {
          bytes++;
          has_alpha = TRUE;
        }
    }

  if (!empty && x2 > x1 && y2 > y1)
    {
      TileManager *buf_tiles = tile_manager_new (x2 - x1, y2 - y1, bytes);
      PixelRegion bufPR;
      pixel_region_init (&bufPR, buf_tiles, 0, 0, x2 - x1, y2 - y1, TRUE);
      // The mask pointer is passed only when maskPR was initialised: a mask with no usable bounds
      // sets empty and never gets this far.
      bucket_fill_region (fill_mode, &bufPR, mask ? &maskPR : nullptr, col, pattern, x1, y1,
                          has_alpha);

      // The fill has walked bufPR across its tiles, so it is set up again from the start, this
      // time for reading.
      pixel_region_init (&bufPR, buf_tiles, 0, 0, x2 - x1, y2 - y1, FALSE);
      // The opacity goes from percent to 0..255 with truncation: 50 gives 127.
      vesk_image_apply_image (image, drawable, &bufPR, TRUE,
                              static_cast<int> (opacity * 255.0 / 100.0), paint_mode, nullptr,
                              x1, y1);
      drawable_update (drawable, x1, y1, x2 - x1, y2 - y1);
      tile_manager_destroy (buf_tiles);
    }

  // The clean-up also runs when nothing was filled, since a mask without bounds or a converted
  // pattern may still be held here.
  if (mask)
    channel_delete (mask);
  if (pattern_copy)
    temp_buf_free (pattern_copy);
  vesk_remove_busy_cursors ();
}

void bucket_fill_region (int fill_mode, PixelRegion *bufPR, PixelRegion *maskPR,
                         const guchar *col, TempBuf *pattern, int off_x, int off_y,
                         int has_alpha)
{
  // An unknown mode, or a pattern mode without usable pixels, leaves the region untouched. This
  // also keeps the modulo by the pattern's size away from zero.
  if (fill_mode != FG_BUCKET_FILL && fill_mode != BG_BUCKET_FILL
      && fill_mode != PATTERN_BUCKET_FILL)
    return;
  if (fill_mode == PATTERN_BUCKET_FILL
      && (!pattern || pattern->width <= 0 || pattern->height <= 0 || pattern->bytes < 1))
    return;

  const int bytes = bufPR->bytes;
  // The last byte is reserved for alpha when there is one; the colour loops write just the bytes
  // before it.
  const int colour_bytes = has_alpha ? bytes - 1 : bytes;
  const guchar *pat = pattern ? temp_buf_data (pattern) : nullptr;

  // The regions are processed in matching portions, and bufPR's x, y, w, h and data describe the
  // current one. A null mask is registered as well and is tested for before each use.
  for (PixelRegionIterator *pr = pixel_regions_register (2, bufPR, maskPR); pr;
       pr = pixel_regions_process (pr))
    {
      guchar *row = bufPR->data;
      const guchar *mrow = maskPR ? maskPR->data : nullptr;
      for (int r = 0; r < bufPR->h; r++, row += bufPR->rowstride)
        {
          guchar *d = row;
          const guchar *prow = nullptr;
          // The pattern is anchored to the drawable's origin and not to the filled area or the
          // current portion, so neighbouring fills join without a seam. With off_y = 10, a portion
          // at y = 64 and a pattern 16 high, the first row is 74 mod 16 = 10.
          if (fill_mode == PATTERN_BUCKET_FILL)
            prow = pat + static_cast<size_t> (positive_mod (off_y + bufPR->y + r, pattern->height))
                             * pattern->width * pattern->bytes;
          for (int i = 0; i < bufPR->w; i++, d += bytes)
            {
              if (prow)
                {
                  const guchar *p = prow + positive_mod (off_x + bufPR->x + i, pattern->width)
                                               * pattern->bytes;
                  // A pattern with fewer bytes repeats its last one.
                  for (int b = 0; b < colour_bytes; b++)
                    d[b] = p[std::min (b, pattern->bytes - 1)];
                }
              else
                for (int b = 0; b < colour_bytes; b++)
                  d[b] = col[b];
              // Coverage from the mask becomes the alpha; without a mask each pixel is opaque.
              if (has_alpha)
                d[bytes - 1] = mrow ? mrow[i] : 255;
            }
          if (mrow)
            mrow += maskPR->rowstride;
        }
    }
}

static void bucket_fill_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *bucket = static_cast<BucketTool *> (tool->private_data);
  // The last argument follows the sampling choice: drawable coordinates normally, image
  // coordinates with sample merged, which is how bucket_fill reads the point.
  vdisplay_untransform_coords (display, static_cast<int> (bevent->x),
                               static_cast<int> (bevent->y), &bucket->target_x,
                               &bucket->target_y, FALSE, !bucket_options->sample_merged);
  gdk_pointer_grab (display->canvas->window, FALSE, GdkEventMask (GRAB_EVENTS), nullptr,
                    nullptr, bevent->time);
  tool->display = display;
  tool->state = ACTIVE;
}

static void bucket_fill_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *bucket = static_cast<BucketTool *> (tool->private_data);
  gdk_pointer_ungrab (bevent->time);
  gdk_flush ();

  VeskDrawable *drawable = vesk_image_active_drawable (display->image);
  // Releasing while button 3 is held cancels the fill. Otherwise the fill starts from the point
  // stored at the press, wherever the pointer is now.
  if (!(bevent->state & GDK_BUTTON3_MASK) && drawable)
    {
      VeskContext *context = vesk_context_get_current ();
      gint nreturn = 0;
      // The arguments are pairs of type tag and value closed by PDB_END. Variadic arguments are
      // not converted to the tagged type, so the integer target is cast to double to match
      // PDB_FLOAT. The context's opacity is scaled by 100 because bucket_fill takes percent.
      Argument *values = procedural_db_run_proc (
          "vesk_bucket_fill", &nreturn, PDB_DRAWABLE, drawable_ID (drawable), PDB_INT32,
          bucket_options->fill_mode, PDB_INT32, vesk_context_get_paint_mode (context), PDB_FLOAT,
          vesk_context_get_opacity (context) * 100.0, PDB_FLOAT, bucket_options->threshold,
          PDB_INT32, bucket_options->sample_merged, PDB_FLOAT,
          static_cast<double> (bucket->target_x), PDB_FLOAT,
          static_cast<double> (bucket->target_y), PDB_END);
      if (!values || values[0].value.pdb_int != PDB_SUCCESS)
        g_message ("%s", _("Bucket Fill operation failed."));
      else
        vdisplays_flush ();
      // The returned array holds the status in front of the nreturn values, hence the extra one
      // when it is destroyed. It is freed after a failure too.
      if (values)
        procedural_db_destroy_args (values, nreturn + 1);
    }
  tool->state = INACTIVE;
}

static void bucket_fill_modifier_key (Tool *, GdkEventKey *kevent, VDisplay *)
{
  if (kevent->keyval != GDK_Control_L && kevent->keyval != GDK_Control_R)
    return;
  // Control swaps foreground and background by pressing the other radio button, so the display and
  // fill_mode stay in step. Pattern mode is left alone. The else matters: without it, the first
  // switch could be reversed at once by the second test.
  if (bucket_options->fill_mode == FG_BUCKET_FILL && bucket_options->fill_mode_w[BG_BUCKET_FILL])
    gtk_toggle_button_set_active (
        GTK_TOGGLE_BUTTON (bucket_options->fill_mode_w[BG_BUCKET_FILL]), TRUE);
  else if (bucket_options->fill_mode == BG_BUCKET_FILL
           && bucket_options->fill_mode_w[FG_BUCKET_FILL])
    gtk_toggle_button_set_active (
        GTK_TOGGLE_BUTTON (bucket_options->fill_mode_w[FG_BUCKET_FILL]), TRUE);
}

static void bucket_fill_cursor_update (Tool *, GdkEventMotion *mevent, VDisplay *display)
{
  int x, y;
  // Image coordinates are asked for here, whatever the sampling option, because the test below
  // takes the image along with the layer.
  vdisplay_untransform_coords (display, static_cast<int> (mevent->x),
                               static_cast<int> (mevent->y), &x, &y, FALSE, FALSE);
  GdkCursorType cursor = GDK_TOP_LEFT_ARROW;
  if (VeskLayer *layer = vesk_image_get_active_layer (display->image))
    {
      if (paint_core_paints_at (display->image, VESK_DRAWABLE (layer), x, y))
        cursor = GDK_TCROSS;
    }
  vdisplay_install_tool_cursor (display, cursor);
}

static void bucket_options_reset ()
{
  // The reset works through the widgets, whose signal handlers write the new values back into the
  // options. It reads the global pointer, so that must be set before the first call.
  BucketOptions *options = bucket_options;
  paint_options_reset (&options->paint_options);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->sample_merged_w),
                                options->sample_merged_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (options->threshold_w), options->threshold_d);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->fill_mode_w[options->fill_mode_d]),
                                TRUE);
}

static BucketOptions *bucket_options_new ()
{
  auto *options = g_new0 (BucketOptions, 1);
  paint_options_init (&options->paint_options, BUCKET_FILL, bucket_options_reset);
  options->threshold = options->threshold_d = 15.0;
  options->sample_merged = options->sample_merged_d = FALSE;
  options->fill_mode = options->fill_mode_d = FG_BUCKET_FILL;

  GtkWidget *vbox = options->paint_options.tool_options.main_vbox;
  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  gtk_box_pack_start (GTK_BOX (hbox), gtk_label_new (_("Threshold:")), FALSE, FALSE, 0);
  // The page size is 0 because GTK limits the value to the upper bound minus the page size; this
  // way 255 itself can be reached.
  options->threshold_w = gtk_adjustment_new (options->threshold_d, 1.0, 255.0, 1.0, 1.0, 0.0);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (options->threshold_w));
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  // With the delayed policy the threshold is updated after a short pause in dragging rather than
  // at every movement.
  gtk_range_set_update_policy (GTK_RANGE (scale), GTK_UPDATE_DELAYED);
  gtk_box_pack_start (GTK_BOX (hbox), scale, TRUE, TRUE, 0);
  g_signal_connect (options->threshold_w, "value_changed",
                    G_CALLBACK (tool_options_double_adjustment_update), &options->threshold);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  gtk_widget_show_all (hbox);

  options->sample_merged_w = gtk_check_button_new_with_label (_("Sample Merged"));
  g_signal_connect (options->sample_merged_w, "toggled",
                    G_CALLBACK (tool_options_toggle_update), &options->sample_merged);
  gtk_box_pack_start (GTK_BOX (vbox), options->sample_merged_w, FALSE, FALSE, 0);
  gtk_widget_show (options->sample_merged_w);

  static const char *labels[] = { N_("FG Color Fill"), N_("BG Color Fill"), N_("Pattern Fill") };
  // The values are listed in the same order as the labels and must equal the button positions,
  // since other code picks buttons by fill mode.
  static const int values[] = { FG_BUCKET_FILL, BG_BUCKET_FILL, PATTERN_BUCKET_FILL };
  GtkWidget *frame = tool_options_radio_buttons_new (N_("Fill Type"), &options->fill_mode,
                                                     options->fill_mode_w, labels, values, 3);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->fill_mode_w[options->fill_mode_d]),
                                TRUE);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show (frame);
  return options;
}

Tool *bucket_fill_tool_new ()
{
  if (!bucket_options)
    {
      // The pointer is stored before the reset, which reads it. Later tools skip this block and
      // share the options with their current settings.
      bucket_options = bucket_options_new ();
      tools_register (BUCKET_FILL, &bucket_options->paint_options.tool_options);
      bucket_options_reset ();
    }
  Tool *tool = tools_new_tool (BUCKET_FILL);
  tool->private_data = g_new0 (BucketTool, 1);
  tool->scroll_lock = TRUE;
  tool->button_press_func = bucket_fill_button_press;
  tool->button_release_func = bucket_fill_button_release;
  tool->modifier_key_func = bucket_fill_modifier_key;
  tool->cursor_update_func = bucket_fill_cursor_update;
  return tool;
}

void bucket_fill_tool_free (Tool *tool)
{
  // Just the tool's own target point is released; the shared options stay for the next tool.
  g_free (tool->private_data);
}
