// Free-hand selection and the even-odd polygon scan converter.

#include "tools/free_select.h"

#include "config/errors.h"
#include "platform/intl.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/image_enums.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/pixel_region.h"
#include "tools/draw_core.h"
#include "tools/edit_selection.h"
#include "tools/rect_select.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The drag path, in 16-bit canvas coordinates, shared by every Free Select
// tool.  It only grows.
struct FreeSelectCanvasPoint
{
  // add_point narrows positions to these with a plain cast, so the range is -32768 to 32767.
  gint16 x, y;
};
static FreeSelectCanvasPoint *global_pts = nullptr;
// The number of points global_pts has room for; how many are in use is the tool's num_pts.
static int max_segs = 0;

static constexpr int POINTS_GROWTH = 1024;

// The tool's private record; it starts like every selection tool's.
struct FreeSelect
{
  DrawCore *core;            // draws the polyline
  int op;                    // a SelectOp
  int num_pts;               // points of the path recorded so far
};

static SelectionOptions *free_options = nullptr;

static constexpr int GRAB_EVENTS
    = GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK | GDK_BUTTON_RELEASE_MASK;

// Vertices further out than this cannot change a row inside any mask the
// channel code can make, and keep the grid arithmetic far from overflow.
static constexpr double VERTEX_LIMIT = 1.0e8;

// Rows outside the grid are stepped one by one (as the crossings' single
// precision sums require) up to this many; beyond, the start is jumped to.
static constexpr std::int64_t MAX_STEPPED_ROWS = 65536;

static std::int64_t grid_coordinate (double v, int s)
{
  // Written as a negated comparison because NaN compares false with everything and so ends up here
  // too; casting it to an integer would be undefined.
  if (!(v >= -VERTEX_LIMIT))   // also NaN
    v = -VERTEX_LIMIT;
  if (v > VERTEX_LIMIT)
    v = VERTEX_LIMIT;
  // The fraction is cut off before scaling, so vertices sit on whole pixels in the finer grid too:
  // 2.7 with s = 3 gives 6, not 8.
  return static_cast<std::int64_t> (v) * s;
}

// Adds the crossings of one edge to the rows of the grid it passes.
static void add_edge (std::vector<std::vector<int>> &rows, std::int64_t x1, std::int64_t y1,
                      std::int64_t x2, std::int64_t y2, int grid_width)
{
  // A horizontal edge adds no crossing; the edges that meet its ends bound the row.
  if (y1 == y2)
    return;
  // Edges run downwards and cover the rows y1 to y2 - 1. Leaving out the last row makes a vertex
  // shared by two edges count once where the outline passes on through it, which keeps the
  // crossings of a row paired.
  if (y1 > y2)
    {
      std::swap (x1, x2);
      std::swap (y1, y2);
    }
  const std::int64_t grid_height = static_cast<std::int64_t> (rows.size ());
  float slope = static_cast<float> (x2 - x1) / static_cast<float> (y2 - y1);
  // Half a slope step moves the sample to the middle of the row. For an edge from (0, 0) to (4,
  // 4), x starts at 0.5 and the rows 0 to 3 get the crossings 1, 2, 3 and 4.
  float x = static_cast<float> (x1) + slope / 2.0f;
  std::int64_t y = y1;
  if (y < 0 && -y > MAX_STEPPED_ROWS)
    {
      x = static_cast<float> (static_cast<double> (x) + static_cast<double> (slope) * static_cast<double> (-y));
      y = 0;
    }
  const std::int64_t end = std::min (y2, grid_height);
  const float lo = -1.0f;
  const float hi = static_cast<float> (grid_width) + 1.0f;
  for (; y < end; y++, x += slope)
    if (y >= 0)
      {
        // Crossings beside the grid are pulled to just outside it instead of being dropped, since
        // a missing one would shift the pairing of all that follow in the row. The clamp also
        // keeps the cast to int within range.
        float c = x + 0.5f;
        c = std::isnan (c) ? lo : std::clamp (c, lo, hi);
        rows[static_cast<size_t> (y)].push_back (static_cast<int> (c));
      }
}

// Whole row of the even-odd fill: calls span (start, end) for each pair of
// crossings clamped into 0..limit with a positive length.
template <typename Span>
static void fill_row (std::vector<int> &crossings, int limit, Span span)
{
  // Edges arrive in any order, so sorting is what makes neighbours into pairs. Crossings 7, 2, 9,
  // 5 become 2, 5, 7, 9 and fill the columns 2 to 4 and 7 to 8.
  std::sort (crossings.begin (), crossings.end ());
  size_t n = crossings.size ();
  for (size_t i = 0; i + 1 < n; i += 2)
    {
      int start = std::clamp (crossings[i], 0, limit);
      int end = std::clamp (crossings[i + 1], 0, limit);
      if (end > start)
        span (start, end);
    }
  if (n % 2)
    g_message ("%s", _("Cannot properly scanline convert polygon!\n"));
  // Swapping with an empty vector gives the memory back at once, where clear would keep the
  // capacity. A row can therefore be filled only once.
  std::vector<int> ().swap (crossings);
}


static void free_select_options_reset ()
{
  selection_options_reset (free_options);
}

static void free_select_draw (Tool *tool)
{
  auto *free_sel = static_cast<FreeSelect *> (tool->private_data);
  for (int i = 1; i < free_sel->num_pts; i++)
    gdk_draw_line (free_sel->core->win, free_sel->core->gc, global_pts[i - 1].x,
                   global_pts[i - 1].y, global_pts[i].x, global_pts[i].y);
}

static void free_select_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *free_sel = static_cast<FreeSelect *> (tool->private_data);
  // The grab and the ACTIVE state come before selection_tool_start_move, because a move begun at
  // the press relies on both.
  gdk_pointer_grab (display->canvas->window, FALSE, GdkEventMask (GRAB_EVENTS), nullptr,
                    nullptr, bevent->time);
  tool->state = ACTIVE;
  tool->display = display;

  if (selection_tool_start_move (tool, display, bevent, free_sel->op))
    return;
  // Each drag starts again at index 0 and overwrites the previous path. The point and num_pts are
  // in place before draw_core_start, as the draw function reads them.
  add_point (0, static_cast<int> (bevent->x), static_cast<int> (bevent->y));
  free_sel->num_pts = 1;
  draw_core_start (free_sel->core, display->canvas->window, tool);
}

static void free_select_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *)
{
  auto *free_sel = static_cast<FreeSelect *> (tool->private_data);
  if (tool->state != ACTIVE)
    return;
  int n = free_sel->num_pts;
  add_point (n, static_cast<int> (mevent->x), static_cast<int> (mevent->y));
  // Only the new segment is drawn. num_pts grows after that, so a full redraw by free_select_draw
  // includes it.
  if (free_sel->core->gc)
    gdk_draw_line (free_sel->core->win, free_sel->core->gc, global_pts[n - 1].x,
                   global_pts[n - 1].y, global_pts[n].x, global_pts[n].y);
  free_sel->num_pts++;
}

static void free_select_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *free_sel = static_cast<FreeSelect *> (tool->private_data);
  gdk_pointer_ungrab (bevent->time);
  gdk_flush ();
  draw_core_stop (free_sel->core, tool);
  tool->state = INACTIVE;

  // Button 3 held down at the release cancels: the path is dropped and the selection stays as it
  // was.
  if (bevent->state & GDK_BUTTON3_MASK)
    return;
  // The path is kept in canvas coordinates during the drag and turned into image coordinates here,
  // in one go.
  std::vector<FreeSelectPoint> points (static_cast<size_t> (free_sel->num_pts));
  for (int i = 0; i < free_sel->num_pts; i++)
    vdisplay_untransform_coords_f (display, global_pts[i].x, global_pts[i].y,
                                   &points[static_cast<size_t> (i)].x,
                                   &points[static_cast<size_t> (i)].y, FALSE);
  free_select (display->image, free_sel->num_pts, points.data (), free_sel->op,
               free_options->antialias, free_options->feather, free_options->feather_radius);
  vdisplays_flush ();
}

static void free_select_control (Tool *tool, int action, VDisplay *)
{
  auto *free_sel = static_cast<FreeSelect *> (tool->private_data);
  draw_core_control (free_sel->core, tool, action);
}

Tool *tools_new_free_select ()
{
  if (!free_options)
    {
      free_options = selection_options_new (FREE_SELECT, free_select_options_reset);
      tools_register (FREE_SELECT, &free_options->tool_options);
    }

  Tool *tool = tools_new_tool (FREE_SELECT);
  auto *free_sel = g_new0 (FreeSelect, 1);
  free_sel->core = draw_core_new (free_select_draw);
  free_sel->op = REPLACE;
  tool->private_data = free_sel;
  tool->scroll_lock = TRUE;
  tool->button_press_func = free_select_button_press;
  tool->button_release_func = free_select_button_release;
  tool->motion_func = free_select_motion;
  tool->cursor_update_func = selection_tool_cursor_update;
  tool->control_func = free_select_control;
  return tool;
}

void tools_free_free_select (Tool *tool)
{
  // Only the tool's own record goes; global_pts and free_options stay for the next Free Select
  // tool.
  auto *free_sel = static_cast<FreeSelect *> (tool->private_data);
  draw_core_free (free_sel->core);
  g_free (free_sel);
}

int add_point (int index, int x, int y)
{
  if (index >= max_segs)
    {
      // Grows in whole steps until index fits: with room for 1024 points, index 3000 leads to 2048
      // and then 3072.
      int new_max = max_segs + POINTS_GROWTH;
      while (index >= new_max)
        new_max += POINTS_GROWTH;
      // g_try_realloc answers null on failure where g_realloc would abort, which leaves room for
      // the program's own message.
      auto *grown = static_cast<FreeSelectCanvasPoint *> (
          g_try_realloc (global_pts, sizeof (FreeSelectCanvasPoint) * static_cast<size_t> (new_max)));
      if (!grown)
        vesk_fatal_error ("add_point(): Unable to reallocate points array in free_select.");
      global_pts = grown;
      max_segs = new_max;
    }
  global_pts[index].x = static_cast<gint16> (x);
  global_pts[index].y = static_cast<gint16> (y);
  return TRUE;
}

void free_select (VeskImage *image, int n, const FreeSelectPoint *points, int op,
                  int antialias, int feather, double feather_radius)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  // Runs before the polygon is looked at, so a click without a drag under REPLACE still clears the
  // selection, although its single point yields no mask.
  selection_start_change (image, op);

  VeskChannel *mask = scan_convert_polygon (image, n, points, vesk_image_get_width (image),
                                            vesk_image_get_height (image), antialias);
  if (!mask)
    return;

  selection_combine_mask (image, mask, op, feather, feather_radius, 0, 0);
  // Gives up the reference that scan_convert_polygon took for its caller.
  channel_delete (mask);
}

VeskChannel *scan_convert_polygon (VeskImage *image, int n, const FreeSelectPoint *points,
                                   int width, int height, int antialias)
{
  if (n < 3 || !points)
    return nullptr;
  VeskChannel *mask = channel_new_mask (image, width, height);
  if (!mask)
    return nullptr;
  mask = channel_ref (mask);

  // Antialiasing splits each pixel into 3 by 3 cells: a mask of 10 by 5 is scanned on a grid of 30
  // by 15.
  const int s = antialias ? 3 : 1;
  const int grid_width = s * width;
  const int grid_height = s * height;
  std::vector<std::vector<int>> rows (static_cast<size_t> (grid_height));

  const FreeSelectPoint &first = points[0];
  const FreeSelectPoint &last = points[n - 1];
  for (int i = 0; i < n; i++)
    {
      int j = i + 1;
      if (j == n)
        {
          // The path is closed unless it already ends where it began.
          if (last.x == first.x && last.y == first.y)
            break;
          j = 0;
        }
      add_edge (rows, grid_coordinate (points[i].x, s), grid_coordinate (points[i].y, s),
                grid_coordinate (points[j].x, s), grid_coordinate (points[j].y, s), grid_width);
    }

  PixelRegion maskPR;
  pixel_region_init (&maskPR, mask->drawable.tiles, 0, 0, width, height, TRUE);
  std::vector<guchar> out (static_cast<size_t> (width));

  if (!antialias)
    {
      for (int y = 0; y < height; y++)
        {
          bool any = false;
          std::fill (out.begin (), out.end (), 0);
          fill_row (rows[static_cast<size_t> (y)], width, [&] (int start, int end) {
            std::memset (out.data () + start, 255, static_cast<size_t> (end - start));
            any = true;
          });
          // Rows without a span are skipped and keep what channel_new_mask put there.
          if (any)
            pixel_region_set_row (&maskPR, 0, y, width, out.data ());
        }
    }
  else
    {
      // Sums each grid column over the three grid rows of one pixel row. Spans within a row do not
      // overlap, so a column reaches at most 3 * 255.
      std::vector<int> acc (static_cast<size_t> (grid_width));
      bool any = false;
      for (int gy = 0; gy < grid_height; gy++)
        {
          if (gy % 3 == 0)
            {
              std::fill (acc.begin (), acc.end (), 0);
              any = false;
            }
          fill_row (rows[static_cast<size_t> (gy)], grid_width, [&] (int start, int end) {
            for (int k = start; k < end; k++)
              acc[static_cast<size_t> (k)] += 255;
            any = true;
          });
          // The third grid row completes a pixel row. Each of the nine cells counts 255, so the
          // sum divided by 9 is the coverage: 5 covered cells give 1275 / 9 = 141, all nine give
          // 255.
          if (gy % 3 == 2 && any)
            {
              for (int j = 0; j < width; j++)
                out[static_cast<size_t> (j)] = static_cast<guchar> (
                    (acc[3 * j] + acc[3 * j + 1] + acc[3 * j + 2]) / 9);
              pixel_region_set_row (&maskPR, 0, gy / 3, width, out.data ());
            }
        }
    }

  channel_invalidate_bounds (mask);
  return mask;
}
