// Fuzzy selection and the contiguous-region search.

#include "tools/fuzzy_select.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/image_enums.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/boundary.h"
#include "pixels/combine_regions.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "tools/draw_core.h"
#include "tools/edit_selection.h"
#include "tools/rect_select.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Grows a region of similar, connected pixels from the pressed point and combines it into the
// selection at the release. Press and motion both go through fuzzy_select_calculate, which stores
// the mask from find_contiguous_region here and returns its outline for segs; a motion first
// adjusts the threshold. The release calls fuzzy_select, which uses up the mask. Mask, outline and
// options are shared by all fuzzy tools, so they describe one drag at a time.
VeskChannel *fuzzy_mask = nullptr;

// The tool's private record; it starts like every selection tool's.
struct FuzzySelect
{
  DrawCore *core;            // draws segs
  int op;                    // a SelectOp
  // The seed of the region for the whole drag; motion changes only last_x and last_y.
  int x, y;                  // canvas position of the press
  int last_x, last_y;        // canvas position of the previous motion
};

struct FuzzyOptions
{
  SelectionOptions selection_options;
  double threshold;
  double threshold_d;
  GtkObject *threshold_w;
};

static FuzzyOptions *fuzzy_options = nullptr;

// The outline of fuzzy_mask in canvas coordinates.
static GdkSegment *segs = nullptr;
static int num_segs = 0;

static constexpr int GRAB_EVENTS
    = GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK | GDK_BUTTON_RELEASE_MASK;

namespace {

// One locked tile of a plane, kept until a pixel of another tile is asked
// for: runs stay inside one tile for up to 64 pixels.
class TileCursor
{
public:
  TileCursor (TileManager *tiles, gboolean write) : tiles_ (tiles), write_ (write) {}
  ~TileCursor () { release (); }
  TileCursor (const TileCursor &) = delete;
  TileCursor &operator= (const TileCursor &) = delete;

  // The coordinates must lie inside the plane. The pointer holds only until a pixel of another
  // tile is asked for, since that releases the current tile.
  guchar *pixel (int x, int y)
  {
    int col = x / TILE_WIDTH, row = y / TILE_HEIGHT;
    if (!tile_ || col != col_ || row != row_)
      {
        release ();
        tile_ = tile_manager_get_tile (tiles_, x, y, TRUE, write_);
        col_ = col;
        row_ = row;
      }
    return tile_data_pointer (tile_, x % TILE_WIDTH, y % TILE_HEIGHT);
  }

private:
  void release ()
  {
    // The tile is released with the same write flag it was fetched with.
    if (tile_)
      tile_release (tile_, write_);
    tile_ = nullptr;
  }

  TileManager *tiles_;
  gboolean write_;
  Tile *tile_ = nullptr;
  int col_ = -1, row_ = -1;
};

struct RegionSearch
{
  // Separate cursors let the search alternate between source and mask at one position without
  // giving up either tile.
  TileCursor src;
  TileCursor mask;
  int width, height, bytes, has_alpha, antialias, threshold;
  guchar seed[MAX_CHANNELS];

  // Answers the mask value of a pixel, 0 meaning outside. A member is never 0, so the mask doubles
  // as the record of visited pixels.
  int membership (int x, int y)
  {
    return pixel_difference (seed, src.pixel (x, y), antialias, threshold, bytes, has_alpha);
  }
};

struct Run
{
  int y, x1, x2;   // x2 inclusive
};

// Grows a run through (x, y) when that pixel is an unmarked member; marks
// it and answers TRUE with its ends.
bool grow_run (RegionSearch &s, int x, int y, Run *run)
{
  if (*s.mask.pixel (x, y))
    return false;
  int value = s.membership (x, y);
  if (!value)
    return false;
  *s.mask.pixel (x, y) = static_cast<guchar> (value);
  int x1 = x, x2 = x;
  // The edge test comes first, as it guards the reads at x1 - 1; then the mask is tested, which
  // spares comparing a pixel already taken. The value found in the condition is the one stored.
  while (x1 > 0 && !*s.mask.pixel (x1 - 1, y) && (value = s.membership (x1 - 1, y)))
    *s.mask.pixel (--x1, y) = static_cast<guchar> (value);
  while (x2 + 1 < s.width && !*s.mask.pixel (x2 + 1, y) && (value = s.membership (x2 + 1, y)))
    *s.mask.pixel (++x2, y) = static_cast<guchar> (value);
  *run = { y, x1, x2 };
  return true;
}

} // namespace

int pixel_difference (const guchar *seed, const guchar *pixel, int antialias, int threshold,
                      int bytes, int has_alpha)
{
  // Fully transparent pixels match nothing, whatever their colour bytes hold. A seed on such a
  // pixel therefore gives an empty region.
  if (has_alpha && pixel[bytes - 1] == 0)
    return 0;
  // The largest difference of a single channel decides, alpha included: seed 10, 20, 30 against
  // 12, 50, 29 gives 30.
  int d = 0;
  for (int b = 0; b < bytes; b++)
    d = std::max (d, std::abs (seed[b] - pixel[b]));
  return select_membership (d, antialias, threshold);
}

int select_membership (int d, int antialias, int threshold)
{
  // A threshold of 0 must not get here, as it is the divisor.
  if (antialias && threshold > 0)
    {
      // Full membership up to the threshold, then a fade to nothing at one and a half times it.
      // With threshold 20, d = 20 gives a = 0.5 and 255, d = 25 gives 0.25 and 128, and d = 30
      // gives 0. Below 0.5 the product stays under 256, so it fits a mask byte.
      float a = 1.5f - static_cast<float> (d) / static_cast<float> (threshold);
      if (a <= 0.0f)
        return 0;
      if (a >= 0.5f)
        return 255;
      return static_cast<int> (a * 512.0f);
    }
  return d <= threshold ? 255 : 0;
}

SelectSource select_source (VeskImage *image, VeskDrawable *drawable, int sample_merged)
{
  SelectSource src;
  if (sample_merged)
    {
      // The merged source has the size of the image, the other one that of the drawable;
      // coordinates passed on must belong to the same choice.
      src.tiles = vesk_image_composite (image);
      src.type = vesk_image_composite_type (image);
      src.bytes = vesk_image_composite_bytes (image);
      src.has_alpha = src.type == RGBA_IMAGE || src.type == GRAYA_IMAGE
                      || src.type == INDEXEDA_IMAGE;
      src.indexed = src.type == INDEXED_IMAGE || src.type == INDEXEDA_IMAGE;
      src.width = vesk_image_get_width (image);
      src.height = vesk_image_get_height (image);
    }
  else
    {
      src.tiles = vesk_drawable_data (drawable);
      src.type = vesk_drawable_type (drawable);
      src.bytes = vesk_drawable_bytes (drawable);
      src.has_alpha = vesk_drawable_has_alpha (drawable);
      src.indexed = vesk_drawable_indexed (drawable);
      src.width = vesk_drawable_width (drawable);
      src.height = vesk_drawable_height (drawable);
    }
  return src;
}

VeskChannel *find_contiguous_region (VeskImage *image, VeskDrawable *drawable, int antialias,
                                     int threshold, int x, int y, int sample_merged)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  // The drawable may be null when sampling merged, because select_source does not touch it then.
  if (!sample_merged)
    vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), nullptr);
  const SelectSource src = select_source (image, drawable, sample_merged);
  TileManager *tiles = src.tiles;
  const int width = src.width, height = src.height, bytes = src.bytes;
  const int has_alpha = src.has_alpha;

  // The mask is as large as the source, so for a layer it is in layer coordinates and needs the
  // layer's offsets when it is combined.
  VeskChannel *mask = channel_new_mask (image, width, height);
  if (!mask)
    return nullptr;
  mask = channel_ref (mask);
  // A start outside the source gives an empty mask rather than none. The upper limit on bytes
  // protects the fixed seed array.
  if (!tiles || x < 0 || y < 0 || x >= width || y >= height || bytes < 1 || bytes > MAX_CHANNELS)
    return mask;

  {
    // The cursors cannot be copied; these temporaries initialise the members in place. The
    // threshold is raised to at least 1, so a setting of 0 still accepts a difference of 1.
    RegionSearch s { TileCursor (tiles, FALSE), TileCursor (mask->drawable.tiles, TRUE),
                     width, height, bytes, has_alpha, antialias, std::max (threshold, 1), {} };
    // Copied out because the pointer goes stale once the cursor moves to another tile.
    std::copy_n (s.src.pixel (x, y), bytes, s.seed);

    // Pending runs go on an explicit list: large regions hold millions.
    std::vector<Run> pending;
    Run run;
    if (grow_run (s, x, y, &run))
      pending.push_back (run);
    while (!pending.empty ())
      {
        Run r = pending.back ();
        pending.pop_back ();
        // Looks only straight above and below the run, so pixels that touch at a corner do not
        // connect. A run over columns 3 to 6 of row 10 checks 3 to 6 in rows 9 and 11. Runs found
        // there may reach further and later check row 10 again beyond those columns.
        for (int ny : { r.y - 1, r.y + 1 })
          {
            if (ny < 0 || ny >= height)
              continue;
            for (int px = r.x1; px <= r.x2; px++)
              if (grow_run (s, px, ny, &run))
                {
                  pending.push_back (run);
                  // The loop's own increment skips one more column: a run ending at 8 continues
                  // the scan at 10.
                  px = run.x2 + 1;   // its right neighbour failed already
                }
          }
      }
  }
  // The search's block has ended, so both cursors have released their tiles by now.
  channel_invalidate_bounds (mask);
  return mask;
}

void fuzzy_select (VeskImage *image, VeskDrawable *drawable, int op, int feather,
                   double feather_radius)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  if (!fuzzy_mask)
    return;

  selection_start_change (image, op);

  // A null drawable stands for a merged mask, which is already in image coordinates and needs no
  // offset.
  int off_x = 0, off_y = 0;
  if (drawable)
    vesk_drawable_offsets (drawable, &off_x, &off_y);

  selection_combine_mask (image, fuzzy_mask, op, feather, feather_radius, off_x, off_y);
  channel_delete (fuzzy_mask);
  // Cleared so that the next fuzzy_select_calculate does not delete the same channel again.
  fuzzy_mask = nullptr;
}

// X narrows segment ends to 16 bits: keep them where that changes nothing.
static gint16 canvas_clamp (int v)
{
  return static_cast<gint16> (std::clamp (v, -16384, 16383));
}

// The region under the press and its outline on the canvas.
static GdkSegment *fuzzy_select_calculate (Tool *tool, VDisplay *display, int *nsegs)
{
  auto *fuzzy_sel = static_cast<FuzzySelect *> (tool->private_data);
  // Layer coordinates are used unless sampling merged. The same flag serves the way in and the way
  // back, so the outline lands over the pixels searched.
  const int use_offsets = !fuzzy_options->selection_options.sample_merged;
  *nsegs = 0;

  vesk_add_busy_cursors ();
  int x, y;
  vdisplay_untransform_coords (display, fuzzy_sel->x, fuzzy_sel->y, &x, &y, FALSE, use_offsets);
  // The cast drops the fraction of the threshold: 15.5 searches with 15.
  VeskChannel *new_mask = find_contiguous_region (
      display->image, vesk_image_active_drawable (display->image),
      fuzzy_options->selection_options.antialias, static_cast<int> (fuzzy_options->threshold), x,
      y, fuzzy_options->selection_options.sample_merged);
  if (fuzzy_mask)
    channel_delete (fuzzy_mask);
  fuzzy_mask = new_mask;

  GdkSegment *result = nullptr;
  if (fuzzy_mask)
    {
      PixelRegion maskPR;
      int w = fuzzy_mask->drawable.width, h = fuzzy_mask->drawable.height;
      pixel_region_init (&maskPR, fuzzy_mask->drawable.tiles, 0, 0, w, h, FALSE);
      int n = 0;
      BoundSeg *bsegs = find_mask_boundary (&maskPR, &n, BOUNDARY_WITHIN_BOUNDS, 0, 0, w, h);
      if (n > 0)
        {
          result = g_new (GdkSegment, n);
          for (int i = 0; i < n; i++)
            {
              int x1, y1, x2, y2;
              vdisplay_transform_coords (display, bsegs[i].x1, bsegs[i].y1, &x1, &y1, use_offsets);
              vdisplay_transform_coords (display, bsegs[i].x2, bsegs[i].y2, &x2, &y2, use_offsets);
              result[i] = { canvas_clamp (x1), canvas_clamp (y1), canvas_clamp (x2),
                            canvas_clamp (y2) };
            }
          *nsegs = n;
        }
      g_free (bsegs);
    }
  vesk_remove_busy_cursors ();
  return result;
}

static void fuzzy_select_draw (Tool *tool)
{
  auto *fuzzy_sel = static_cast<FuzzySelect *> (tool->private_data);
  if (segs && num_segs)
    gdk_draw_segments (fuzzy_sel->core->win, fuzzy_sel->core->gc, segs, num_segs);
}

static void fuzzy_select_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *fuzzy_sel = static_cast<FuzzySelect *> (tool->private_data);
  fuzzy_sel->x = fuzzy_sel->last_x = static_cast<int> (bevent->x);
  fuzzy_sel->y = fuzzy_sel->last_y = static_cast<int> (bevent->y);
  gdk_pointer_grab (display->canvas->window, FALSE, GdkEventMask (GRAB_EVENTS), nullptr,
                    nullptr, bevent->time);
  tool->state = ACTIVE;
  tool->display = display;

  // When a move starts instead, it has its own motion and release handlers, so no region is
  // searched.
  if (selection_tool_start_move (tool, display, bevent, fuzzy_sel->op))
    return;
  g_free (segs);
  // Fills segs and num_segs before draw_core_start, whose draw function reads both.
  segs = fuzzy_select_calculate (tool, display, &num_segs);
  draw_core_start (fuzzy_sel->core, display->canvas->window, tool);
}

static void fuzzy_select_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  auto *fuzzy_sel = static_cast<FuzzySelect *> (tool->private_data);
  if (tool->state != ACTIVE)
    return;

  // The axis with the larger movement counts, at half its distance; right and down widen the
  // region, left and up narrow it. With dx = 9 and dy = -4, 9 / 2 adds 4, and a threshold of 15
  // becomes 19.
  int dx = static_cast<int> (mevent->x) - fuzzy_sel->last_x;
  int dy = static_cast<int> (mevent->y) - fuzzy_sel->last_y;
  int diff = (std::abs (dx) > std::abs (dy) ? dx : dy) / 2;
  double threshold = std::clamp (fuzzy_options->threshold + diff, 0.0, 255.0);
  // The adjustment's value_changed handler, connected in fuzzy_options_new, writes the new value
  // into threshold, so slider and field stay equal.
  if (fuzzy_options->threshold_w)
    gtk_adjustment_set_value (GTK_ADJUSTMENT (fuzzy_options->threshold_w), threshold);
  else
    fuzzy_options->threshold = threshold;
  fuzzy_sel->last_x = static_cast<int> (mevent->x);
  fuzzy_sel->last_y = static_cast<int> (mevent->y);

  int n = 0;
  // The search runs before the pause, and the array is exchanged between pause and resume: the
  // pause still finds the old outline and the resume the new one.
  GdkSegment *new_segs = fuzzy_select_calculate (tool, display, &n);
  draw_core_pause (fuzzy_sel->core, tool);
  g_free (segs);
  segs = new_segs;
  num_segs = n;
  draw_core_resume (fuzzy_sel->core, tool);
}

static void fuzzy_select_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *fuzzy_sel = static_cast<FuzzySelect *> (tool->private_data);
  gdk_pointer_ungrab (bevent->time);
  gdk_flush ();
  draw_core_stop (fuzzy_sel->core, tool);
  tool->state = INACTIVE;

  // Button 3 held down at the release cancels. The mask then stays in fuzzy_mask until the next
  // search replaces it.
  if (!(bevent->state & GDK_BUTTON3_MASK))
    {
      // Has to follow the same choice as the search, since the drawable supplies the offsets for
      // the mask.
      VeskDrawable *drawable = fuzzy_options->selection_options.sample_merged
                                   ? nullptr
                                   : vesk_image_active_drawable (display->image);
      fuzzy_select (display->image, drawable, fuzzy_sel->op,
                    fuzzy_options->selection_options.feather,
                    fuzzy_options->selection_options.feather_radius);
      vdisplays_flush ();
    }
  // Freed only after draw_core_stop, which may still draw the outline.
  g_free (segs);
  segs = nullptr;
  num_segs = 0;
}

static void fuzzy_select_control (Tool *tool, int action, VDisplay *)
{
  auto *fuzzy_sel = static_cast<FuzzySelect *> (tool->private_data);
  draw_core_control (fuzzy_sel->core, tool, action);
}

static void fuzzy_options_reset ()
{
  selection_options_reset (&fuzzy_options->selection_options);
  if (fuzzy_options->threshold_w)
    gtk_adjustment_set_value (GTK_ADJUSTMENT (fuzzy_options->threshold_w),
                              fuzzy_options->threshold_d);
  else
    fuzzy_options->threshold = fuzzy_options->threshold_d;
}

static FuzzyOptions *fuzzy_options_new ()
{
  auto *options = g_new0 (FuzzyOptions, 1);
  selection_options_init (&options->selection_options, FUZZY_SELECT, fuzzy_options_reset);
  options->threshold = options->threshold_d = std::clamp (default_threshold, 0, 255);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  GtkWidget *label = gtk_label_new (_("Threshold:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 1.0);
  gtk_box_pack_start (GTK_BOX (hbox), label, FALSE, FALSE, 0);
  // The page size of 0 lets the slider reach the upper end, 255.
  options->threshold_w = gtk_adjustment_new (options->threshold_d, 0.0, 255.0, 1.0, 1.0, 0.0);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (options->threshold_w));
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  gtk_range_set_update_policy (GTK_RANGE (scale), GTK_UPDATE_DELAYED);
  gtk_box_pack_start (GTK_BOX (hbox), scale, TRUE, TRUE, 0);
  g_signal_connect (options->threshold_w, "value_changed",
                    G_CALLBACK (tool_options_double_adjustment_update), &options->threshold);
  gtk_widget_show_all (hbox);
  gtk_box_pack_start (GTK_BOX (options->selection_options.tool_options.main_vbox), hbox, FALSE,
                      FALSE, 0);
  return options;
}

Tool *tools_new_fuzzy_select ()
{
  if (!fuzzy_options)
    {
      fuzzy_options = fuzzy_options_new ();
      tools_register (FUZZY_SELECT, &fuzzy_options->selection_options.tool_options);
    }

  Tool *tool = tools_new_tool (FUZZY_SELECT);
  auto *fuzzy_sel = g_new0 (FuzzySelect, 1);
  fuzzy_sel->core = draw_core_new (fuzzy_select_draw);
  fuzzy_sel->op = REPLACE;
  tool->private_data = fuzzy_sel;
  tool->scroll_lock = TRUE;
  tool->button_press_func = fuzzy_select_button_press;
  tool->button_release_func = fuzzy_select_button_release;
  tool->motion_func = fuzzy_select_motion;
  tool->cursor_update_func = selection_tool_cursor_update;
  tool->control_func = fuzzy_select_control;
  return tool;
}

void tools_free_fuzzy_select (Tool *tool)
{
  // Frees the tool's own record only; options, mask and outline are shared and stay.
  auto *fuzzy_sel = static_cast<FuzzySelect *> (tool->private_data);
  draw_core_free (fuzzy_sel->core);
  g_free (fuzzy_sel);
}
