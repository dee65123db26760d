// Intelligent scissors: seeds snapped to edges, segments searched over a
// gradient cost map computed tile by tile from the image's composite.

#include "tools/iscissors.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "tools/draw_core.h"
#include "tools/rect_select.h"
#include "tools/tools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// Greatest offset, in image pixels on each axis, at which near still counts two points as the same
// seed.
static constexpr int SEED_DISTANCE = 3;
// Half the snapping window. The window spans at most 2 x 16 = 32 pixels a side, which is exactly
// the size of edge_weight, so the two must change together.
static constexpr int SEARCH_RADIUS = 16;
// Marks the start of a search. Other filled cells carry a move of 0..7 in their low byte, so a
// whole cell equal to 9 (cost 0, move 9) can't be mistaken for one of them.
static constexpr int SEED_CELL = 9;
static constexpr int MAX_DRAWN_POINTS = 2048;
// Direction byte of a pixel with no usable edge direction. It doubles as an index: row 255 of
// direction_cost holds the flat penalty for it.
static constexpr int NO_DIRECTION = 255;
// Costs are kept in the upper 24 bits of a cell.
static constexpr std::uint32_t COST_MAX = 0xffffff;

static IscissorsOptions *iscissors_options = nullptr;

// Magnitude costs scaled by the square root of 2 for diagonal links, truncated: 255 becomes 360.
static int diagonal_weight[256];
// Indexed by direction byte, then by kind of link (move % 4): horizontal, vertical, and the two
// diagonals. Low values mean the link runs along the edge.
static int direction_cost[256][4];
static bool tables_made = false;
// Falls off with distance from the centre cell [16][16], which weighs 1. Filled by the first
// gradient tile computed, so it holds zeros until then.
static float edge_weight[32][32];
static bool weights_made = false;

// The gradient lookup's held tile.
static TileManager *held_map = nullptr;
// Stays fetched between lookups and is valid only together with held_map, held_col and held_row.
// There is one hold for the whole process, not one per map.
static Tile *held_tile = nullptr;
static int held_col = -1, held_row = -1;

// Moves are numbered so that (move + 4) % 8 is the opposite move and move % 4 is the kind of link,
// with kinds 0 and 1 straight. The search and the cost function both rely on this.
static const int move_dx[8] = { 1, 0, -1, 1, -1, 0, 1, -1 };
static const int move_dy[8] = { 0, 1, 1, 1, 0, -1, -1, -1 };

// ---------------------------------------------------------------------------
// Tables and the gradient map.

static void make_tables ()
{
  for (int i = 0; i < 256; i++)
    {
      diagonal_weight[i] = static_cast<int> (i * G_SQRT2);
      // A direction byte of 127 means the brightness changes horizontally, so the edge is
      // vertical: a horizontal link then costs 254 and a vertical one 2 * |127 - 127| = 0.
      direction_cost[i][0] = 2 * (127 - std::abs (127 - i));
      direction_cost[i][1] = 2 * std::abs (127 - i);
      direction_cost[i][2] = 2 * std::abs (191 - i);
      direction_cost[i][3] = 2 * std::abs (63 - i);
    }
  // Must follow the loop, whose formulas give row 255 meaningless values, such as 2 * (127 - 128)
  // = -2 for a horizontal link.
  for (int k = 0; k < 4; k++)
    direction_cost[255][k] = 255;
  tables_made = true;
}

// Does nothing unless the hold belongs to this map, so it can be called for any map at any time.
// Needed before a map is destroyed or walked by a pixel region.
static void release_held_tile (TileManager *map)
{
  if (held_map == map && held_tile)
    tile_release (held_tile, FALSE);
  if (held_map == map)
    {
      held_map = nullptr;
      held_tile = nullptr;
      held_col = held_row = -1;
    }
}

// The strongest signed response over the colour channels, the first
// channel winning ties.
static int strongest (const guchar *p, int channels)
{
  int best = 0;
  for (int c = 0; c < channels; c++)
    {
      // Removes the 128 offset of the filtered bytes: 128 becomes 0, 255 becomes 127 and 0 becomes
      // -128. The sign is kept because the direction depends on it.
      int v = static_cast<signed char> (static_cast<guchar> (p[c] - 128));
      if (std::abs (v) > std::abs (best))
        best = v;
    }
  return best;
}

// Validate procedure of the gradient map, run when one of its tiles is needed. It takes the
// composite tile at the same position, blurs it, runs a horizontal and a vertical Sobel filter
// over the result, and stores a magnitude byte and a direction byte for each pixel.
static void iscissors_gradient_tile_fill (TileManager *map, Tile *tile)
{
  if (!weights_made)
    {
      for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++)
          {
            float d2 = float ((c - 16) * (c - 16) + (r - 16) * (r - 16));
            edge_weight[r][c] = 1.0f / (std::sqrt (d2) + 1.0f);
          }
      weights_made = true;
    }
  VeskImage *image = static_cast<VeskImage *> (tile_manager_get_user_data (map));
  int x, y;
  tile_manager_get_tile_coordinates (map, tile, &x, &y);
  TileManager *composite = vesk_image_composite (image);
  Tile *src = composite ? tile_manager_get_tile (composite, x, y, TRUE, FALSE) : nullptr;
  if (!src)
    {
      g_warning ("bad tile coords?");
      return;
    }
  int dw = tile_ewidth (tile), dh = tile_eheight (tile);
  int sw = tile_ewidth (src), sh = tile_eheight (src);
  if (dw != sw || dh != sh)
    g_warning ("dw:%d sw:%d  dh:%d sh:%d\n", dw, sw, dh, sh);
  // Both tiles normally have the same size; after a mismatch only the common area is computed.
  const int w = std::min (dw, sw), h = std::min (dh, sh);
  const int bytes = tile_bpp (src);
  // With 2 or 4 bytes the last one is alpha, which is left out so that a change in opacity alone
  // doesn't count as an edge.
  const int channels = (bytes == 2 || bytes == 4) ? bytes - 1 : bytes;

  // Scratch for one full tile of up to 4 bytes a pixel. Being static, the buffers keep large
  // arrays off the stack but make this function non-reentrant.
  static guchar blurred[TILE_WIDTH * TILE_HEIGHT * 4];
  static guchar horizontal[TILE_WIDTH * TILE_HEIGHT * 4];
  static guchar vertical[TILE_WIDTH * TILE_HEIGHT * 4];
  // The weights add up to 32, the divisor passed below, so flat areas keep their value. The
  // centre's 24 keeps the blur light.
  static const int blur[9] = { 1, 1, 1, 1, 24, 1, 1, 1, 1 };
  static const int sobel_h[9] = { 1, 0, -1, 2, 0, -2, 1, 0, -1 };
  static const int sobel_v[9] = { 1, 2, 1, 0, 0, 0, -1, -2, -1 };

  PixelRegion src_pr, blur_pr, h_pr, v_pr;
  pixel_region_init_data (&src_pr, tile_data_pointer (src, 0, 0), bytes, sw * bytes, 0, 0, w, h);
  pixel_region_init_data (&blur_pr, blurred, bytes, TILE_WIDTH * bytes, 0, 0, w, h);
  convolve_region (&src_pr, &blur_pr, blur, 3, 32, CONVOLVE_NORMAL);
  // The Sobel passes read the blurred copy, so the source tile can go back here.
  tile_release (src, FALSE);
  pixel_region_init_data (&blur_pr, blurred, bytes, TILE_WIDTH * bytes, 0, 0, w, h);
  pixel_region_init_data (&h_pr, horizontal, bytes, TILE_WIDTH * bytes, 0, 0, w, h);
  convolve_region (&blur_pr, &h_pr, sobel_h, 3, 1, CONVOLVE_NEGATIVE);
  pixel_region_init_data (&blur_pr, blurred, bytes, TILE_WIDTH * bytes, 0, 0, w, h);
  pixel_region_init_data (&v_pr, vertical, bytes, TILE_WIDTH * bytes, 0, 0, w, h);
  convolve_region (&blur_pr, &v_pr, sobel_v, 3, 1, CONVOLVE_NEGATIVE);

  guchar *out = tile_data_pointer (tile, 0, 0);
  std::memset (out, 0, size_t (tile_size (tile)));
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++)
      {
        guchar *cell = out + (j * dw + i) * 2;
        // Tiles are filtered one at a time, so border pixels lack a full 3 x 3 neighbourhood. They
        // get no magnitude and no direction, which makes tile seams as costly to cross as flat
        // areas.
        if (i == 0 || j == 0 || i == w - 1 || j == h - 1)
          {
            cell[0] = 0;
            cell[1] = NO_DIRECTION;
            continue;
          }
        const int hv = strongest (horizontal + (j * TILE_WIDTH + i) * bytes, channels);
        const int vv = strongest (vertical + (j * TILE_WIDTH + i) * bytes, channels);
        const float g = std::sqrt (float (hv * hv + vv * vv));
        // The cap is needed: responses of -128 both ways give g = 181.0, which scales to 257 and
        // would wrap to 1 in a byte.
        cell[0] = static_cast<guchar> (std::min (255, static_cast<int> (255.0 * g / 179.606)));
        // Weaker gradients keep their magnitude but get no direction, since their angle would be
        // mostly noise.
        if (g > 63.0f)
          {
            // A zero horizontal response would divide by zero, so the angle is set to plus or
            // minus a quarter turn. The vertical response can't be zero as well, because g is
            // above 63.
            float theta = hv != 0 ? std::atan (float (vv) / float (hv))
                                  : (vv > 0 ? float (G_PI / 2) : float (-G_PI / 2));
            // Maps -90..90 degrees onto 0..254 and leaves 255 free for NO_DIRECTION. An angle of 0
            // gives 127, and 45 degrees gives 190.
            cell[1] = static_cast<guchar> (int (254.0 * (theta + G_PI / 2) / G_PI));
          }
        else
          cell[1] = NO_DIRECTION;
      }
}

// Creating the map computes nothing; tiles are filled on first use. The image is reached through
// the user data, so it has to stay alive while the map can still be read.
TileManager *iscissors_gradient_map_new (VeskImage *image)
{
  TileManager *map = tile_manager_new (vesk_image_get_width (image),
                                       vesk_image_get_height (image), 2);
  tile_manager_set_user_data (map, image);
  tile_manager_set_validate_proc (map, iscissors_gradient_tile_fill);
  return map;
}

// Returns FALSE outside the map or without a tile, and then leaves both outputs untouched. The
// tile stays held afterwards, so a run of lookups in one tile fetches it once; release_held_tile
// ends the hold.
gboolean iscissors_gradient_value (TileManager *map, int x, int y, guchar *magnitude,
                                   guchar *direction)
{
  if (x < 0 || y < 0 || x >= map->width || y >= map->height)
    return FALSE;
  int col = x / TILE_WIDTH, row = y / TILE_HEIGHT;
  if (held_map != map || col != held_col || row != held_row || !held_tile)
    {
      // Releasing first also clears the hold, so a failed fetch below leaves no stale map or
      // position behind and the next lookup tries again.
      if (held_map)
        release_held_tile (held_map);
      held_tile = tile_manager_get_tile (map, x, y, TRUE, FALSE);
      if (!held_tile)
        return FALSE;
      held_map = map;
      held_col = col;
      held_row = row;
    }
  const guchar *cell = tile_data_pointer (held_tile, x % TILE_WIDTH, y % TILE_HEIGHT);
  *magnitude = cell[0];
  *direction = cell[1];
  return TRUE;
}

// The hold is dropped before the map goes away. Otherwise a later map allocated at the same
// address could match it and read a dead tile.
static void gradient_map_free (TileManager *map)
{
  if (!map)
    return;
  release_held_tile (map);
  tile_manager_destroy (map);
}

// ---------------------------------------------------------------------------
// The search.

static int iscissors_link_cost (TileManager *map, int x, int y, int move, int kind)
{
  // Adds the direction costs at both ends of the link to the inverted magnitude at (x, y). Between
  // two flat pixels without direction a straight link costs 0.2 * 510 + 204 = 306 and a diagonal
  // one 102 + 288 = 390. A link along a full-strength edge can cost 0.
  guchar m0 = 0, d0 = NO_DIRECTION, m1 = 0, d1 = NO_DIRECTION;
  if (!iscissors_gradient_value (map, x, y, &m0, &d0))
    {
      m0 = 0;
      d0 = NO_DIRECTION;
    }
  // A neighbour beyond the map counts as having no direction rather than ruling out the link.
  if (!iscissors_gradient_value (map, x + move_dx[move], y + move_dy[move], &m1, &d1))
    d1 = NO_DIRECTION;
  const int m = 255 - m0;
  const int gradient = kind < 2 ? static_cast<int> (0.8 * m)
                                : static_cast<int> (0.8 * diagonal_weight[m]);
  return static_cast<int> (0.2 * (direction_cost[d0][kind] + direction_cost[d1][kind]) + gradient);
}

// Fills dp_buf with the cost of reaching the start (xs, ys) from each cell and the move that leads
// towards it. The rectangle excludes x2 and y2, the start must be one of its corners, and the
// buffer needs 4 bytes for each cell. The sweep runs row by row away from the start, so the
// neighbours a cell looks at are already filled. iscissors_trace_path reads the result.
void find_optimal_path (TileManager *gradient_map, TempBuf *dp_buf, int x1, int y1, int x2,
                        int y2, int xs, int ys)
{
  const int w = x2 - x1, h = y2 - y1;
  auto *table = reinterpret_cast<std::uint32_t *> (temp_buf_data (dp_buf));
  std::fill (table, table + std::size_t (w) * h, 0u);
  // Sweep direction, away from the start corner on each axis.
  const int dx = xs == x1 ? 1 : -1;
  const int dy = ys == y1 ? 1 : -1;
  auto cell = [&] (int x, int y) -> std::uint32_t & { return table[(y - y1) * w + (x - x1)]; };

  for (int r = 0, y = ys; r < h; r++, y += dy)
    for (int c = 0, x = xs; c < w; c++, x += dx)
      {
        struct Candidate { int x, y, move; };
        Candidate candidates[4];
        int n = 0;
        // Up to four visited neighbours: the previous cell in this row and three in the previous
        // row. The move given with each leads from (x, y) to that neighbour, hence back towards
        // the start.
        if (c > 0)
          candidates[n++] = { x - dx, y, dx == 1 ? 4 : 0 };
        if (r > 0)
          candidates[n++] = { x, y - dy, dy == 1 ? 5 : 1 };
        if (r > 0 && c > 0)
          candidates[n++] = { x - dx, y - dy,
                              dx == 1 ? (dy == 1 ? 7 : 2) : (dy == 1 ? 6 : 3) };
        if (r > 0 && c < w - 1)
          candidates[n++] = { x + dx, y - dy,
                              dx == 1 ? (dy == 1 ? 6 : 3) : (dy == 1 ? 7 : 2) };
        // Only the start corner has no visited neighbour.
        if (n == 0)
          {
            cell (x, y) = SEED_CELL;
            continue;
          }
        // Sorted by move number so that ties, which the strict comparison below gives to the first
        // candidate, go to the lowest move whichever way the sweep runs.
        for (int i = 1; i < n; i++)
          for (int j = i; j > 0 && candidates[j - 1].move > candidates[j].move; j--)
            std::swap (candidates[j - 1], candidates[j]);
        int links[4];
        std::uint32_t best = 0;
        int winner = -1;
        for (int i = 0; i < n; i++)
          {
            links[i] = iscissors_link_cost (gradient_map, x, y, candidates[i].move,
                                            candidates[i].move % 4);
            // Capped at 24 bits, because the shift that packs the cost would otherwise lose its
            // top bits.
            std::uint32_t total = std::min<std::uint32_t> (
              COST_MAX, (cell (candidates[i].x, candidates[i].y) >> 8) + std::uint32_t (links[i]));
            if (winner < 0 || total < best)
              {
                best = total;
                winner = i;
              }
          }
        // A cell one flat straight link to the right of the start, for instance, stores cost 306
        // and move 4: (306 << 8) | 4 = 78340.
        cell (x, y) = (best << 8) | std::uint32_t (candidates[winner].move);
        // The new cell may offer an earlier neighbour a cheaper way, in which case that neighbour
        // is redirected here with the opposite move. The start has cost 0, so it is never
        // overwritten. The change isn't carried on to cells that already used the old cost.
        for (int i = 0; i < n; i++)
          {
            if (i == winner)
              continue;
            std::uint32_t through =
              std::min<std::uint32_t> (COST_MAX, best + std::uint32_t (links[i]));
            std::uint32_t &other = cell (candidates[i].x, candidates[i].y);
            if ((other >> 8) > through)
              other = (through << 8) | std::uint32_t ((candidates[i].move + 4) % 8);
          }
      }
}

// Follows the stored moves from (x, y) to the start, so the points run from the end of the segment
// to its beginning, both included. The caller owns the vector.
static std::vector<std::uint32_t> *iscissors_trace_path (TempBuf *dp_buf, int x1, int y1, int w,
                                                         int h, int x, int y)
{
  auto *table = reinterpret_cast<std::uint32_t *> (temp_buf_data (dp_buf));
  auto *points = new std::vector<std::uint32_t> ();
  // Every cell is visited at most once on a path to the seed.
  for (long steps = 0; steps <= long (w) * h; steps++)
    {
      // Packs x in the low and y in the high 16 bits: (3, 2) becomes 131075. Stored before the
      // bounds check, so the result has at least one point.
      points->push_back (std::uint32_t (x & 0xffff) | (std::uint32_t (y & 0xffff) << 16));
      if (x < x1 || y < y1 || x >= x1 + w || y >= y1 + h)
        break;
      std::uint32_t value = table[(y - y1) * w + (x - x1)];
      if (value == SEED_CELL)
        break;
      int move = int (value & 0xff) % 8;
      x += move_dx[move];
      y += move_dy[move];
    }
  return points;
}

// ---------------------------------------------------------------------------
// Segments.

static Iscissors *record_of (Tool *tool)
{
  return static_cast<Iscissors *> (tool->private_data);
}

static VeskImage *tool_image (Tool *tool)
{
  return tool->display ? tool->display->image : nullptr;
}

static void free_curve (ICurve *curve)
{
  // The struct comes from g_new0 but its points from new, so each needs its own way of freeing. A
  // segment without points is fine here.
  delete curve->points;
  g_free (curve);
}

static ICurve *curve_new (int x1, int y1, int x2, int y2)
{
  // Zeroed memory leaves points null, meaning that no path has been computed yet; calculate_curve
  // sets it.
  ICurve *curve = g_new0 (ICurve, 1);
  curve->x1 = x1;
  curve->y1 = y1;
  curve->x2 = x2;
  curve->y2 = y2;
  return curve;
}

// Recomputes the path of a segment after either end has changed. The ends are clamped into the
// image and written back, the gradient map is made on demand, and the previous points are
// replaced. Without an image the segment stays as it was.
void calculate_curve (Tool *tool, ICurve *curve)
{
  Iscissors *iscissors = record_of (tool);
  VeskImage *image = tool_image (tool);
  if (!image)
    return;
  const int width = vesk_image_get_width (image), height = vesk_image_get_height (image);
  int x1 = curve->x1 = std::clamp (curve->x1, 0, width - 1);
  int y1 = curve->y1 = std::clamp (curve->y1, 0, height - 1);
  int x2 = curve->x2 = std::clamp (curve->x2, 0, width - 1);
  int y2 = curve->y2 = std::clamp (curve->y2, 0, height - 1);

  int left = std::min (x1, x2), right = std::max (x1, x2) + 1;
  int top = std::min (y1, y2), bottom = std::max (y1, y2) + 1;
  // Room for the path to swing past the end point, added on that side only, because the search
  // needs the start in a corner. From x1 = 10 to x2 = 60 the width is 51, the margin int (15.2) =
  // 15, and the box runs from 10 to 76, or to the image edge if that is nearer.
  const int ex = static_cast<int> (0.2 * (right - left) + 5.0);
  const int ey = static_cast<int> (0.2 * (bottom - top) + 5.0);
  if (x2 < x1)
    left = std::max (0, left - ex);
  else
    right = std::min (width, right + ex);
  if (y2 < y1)
    top = std::max (0, top - ey);
  else
    bottom = std::min (height, bottom + ey);

  delete curve->points;
  curve->points = nullptr;
  if (!iscissors->gradient_map)
    iscissors->gradient_map = iscissors_gradient_map_new (image);
  const int w = right - left, h = bottom - top;
  // One cost table serves all segments; the search clears it before use, so leftovers don't
  // matter.
  iscissors->dp_buf = iscissors->dp_buf ? temp_buf_resize (iscissors->dp_buf, 4, left, top, w, h)
                                        : temp_buf_new (w, h, 4, left, top, nullptr);
  find_optimal_path (iscissors->gradient_map, iscissors->dp_buf, left, top, right, bottom, x1, y1);
  curve->points = iscissors_trace_path (iscissors->dp_buf, left, top, w, h, x2, y2);
}

// Moves (x, y) to the pixel with the strongest distance-weighted gradient nearby. If no magnitude
// is above zero, the point stays where it was clamped. That may be equal to the width or height,
// so callers follow up with clamp_to_image.
void find_max_gradient (Iscissors *iscissors, VeskImage *image, int *x, int *y)
{
  if (!iscissors->gradient_map)
    iscissors->gradient_map = iscissors_gradient_map_new (image);
  const int width = vesk_image_get_width (image), height = vesk_image_get_height (image);
  *x = std::clamp (*x, 0, width);
  *y = std::clamp (*y, 0, height);
  const int left = std::clamp (*x - SEARCH_RADIUS, 0, width);
  const int top = std::clamp (*y - SEARCH_RADIUS, 0, height);
  const int right = std::clamp (*x + SEARCH_RADIUS, 0, width);
  const int bottom = std::clamp (*y + SEARCH_RADIUS, 0, height);
  if (right <= left || bottom <= top)
    return;
  // The held lookup tile must not stay locked across the region walk.
  release_held_tile (iscissors->gradient_map);
  PixelRegion pr;
  pixel_region_init (&pr, iscissors->gradient_map, left, top, right - left, bottom - top, FALSE);
  int best = 0;
  for (PixelRegionIterator *it = pixel_regions_register (1, &pr); it;
       it = pixel_regions_process (it))
    for (int j = 0; j < pr.h; j++)
      {
        const guchar *row = pr.data + j * pr.rowstride;
        for (int i = 0; i < pr.w; i++)
          {
            const int px = pr.x + i, py = pr.y + j;
            // The first byte of a cell is the magnitude. In a full window a magnitude of 200 four
            // pixels beside the centre scores 200 / 5 = 40 and beats 30 at the centre itself.
            float value = edge_weight[py - top][px - left] * row[i * 2];
            if (value > best)
              {
                best = static_cast<int> (value);
                *x = px;
                *y = py;
              }
          }
      }
}

// Returns the tool to its state before the first seed and frees the segments, gradient map and
// cost table. The next use builds a new map, so it sees the image as it is then.
void iscissors_reset (Iscissors *iscissors)
{
  for (GSList *l = iscissors->curves; l; l = l->next)
    free_curve (static_cast<ICurve *> (l->data));
  g_slist_free (iscissors->curves);
  iscissors->curves = nullptr;
  gradient_map_free (iscissors->gradient_map);
  iscissors->gradient_map = nullptr;
  // These point into the list just freed.
  iscissors->curve1 = iscissors->curve2 = nullptr;
  iscissors->first_point = TRUE;
  iscissors->connected = FALSE;
  iscissors->state = 0;
  if (iscissors->dp_buf)
    temp_buf_free (iscissors->dp_buf);
  iscissors->dp_buf = nullptr;
  // Creating a tool goes through here, so the cost tables exist before any search it starts.
  if (!tables_made)
    make_tables ();
}

// ---------------------------------------------------------------------------
// Events.

static void image_position (VDisplay *display, double ex, double ey, int *x, int *y)
{
  vdisplay_untransform_coords (display, int (ex), int (ey), x, y, FALSE, FALSE);
}

static void clamp_to_image (VeskImage *image, int *x, int *y)
{
  *x = std::clamp (*x, 0, vesk_image_get_width (image) - 1);
  *y = std::clamp (*y, 0, vesk_image_get_height (image) - 1);
}

static bool near (int ax, int ay, int bx, int by)
{
  // A square test, not a circular one: offsets of 3 on both axes still match, 4 on either doesn't.
  return std::abs (ax - bx) < SEED_DISTANCE + 1 && std::abs (ay - by) < SEED_DISTANCE + 1;
}

// A seed under (x, y): sets curve1 (starting there) and curve2 (ending
// there); a click on a segment splits it there.
static bool seed_under_pointer (Tool *tool, int x, int y)
{
  Iscissors *iscissors = record_of (tool);
  iscissors->curve1 = iscissors->curve2 = nullptr;
  int matches = 0;
  for (GSList *l = iscissors->curves; l && matches < 2; l = l->next)
    {
      ICurve *curve = static_cast<ICurve *> (l->data);
      if (near (curve->x1, curve->y1, x, y))
        {
          iscissors->curve1 = curve;
          matches++;
        }
      else if (near (curve->x2, curve->y2, x, y))
        {
          iscissors->curve2 = curve;
          matches++;
        }
    }
  if (matches == 2)
    return true;
  // A single match is a loose end of the chain and counts as no seed, so a press on the first seed
  // can go on to close the outline.
  if (matches == 1)
    return false;
  for (GSList *l = iscissors->curves; l; l = l->next)
    {
      ICurve *curve = static_cast<ICurve *> (l->data);
      if (!curve->points)
        continue;
      for (std::uint32_t packed : *curve->points)
        {
          int px = int (packed & 0xffff), py = int (packed >> 16);
          if (!near (px, py, x, y))
            continue;
          // The drawing callback walks the segment list, so the overlay is paused while the list
          // changes.
          draw_core_pause (iscissors->core, tool);
          ICurve *half = curve_new (x, y, curve->x2, curve->y2);
          // Inserted right after the segment it was cut from, which keeps the list in order along
          // the outline. The paths of both halves are computed on release.
          iscissors->curves = g_slist_insert_before (iscissors->curves, l->next, half);
          curve->x2 = x;
          curve->y2 = y;
          iscissors->curve1 = half;
          iscissors->curve2 = curve;
          draw_core_resume (iscissors->core, tool);
          return true;
        }
    }
  return false;
}

// Drives iscissors->state: 0 before the first seed, 1 while a new seed is placed, 2 while an
// existing one is dragged, 3 at rest between gestures. Each accepted press grabs the pointer until
// the release.
static void iscissors_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  Iscissors *iscissors = record_of (tool);
  int x, y;
  image_position (display, bevent->x, bevent->y, &x, &y);
  iscissors->x = x;
  iscissors->y = y;
  // The old overlay has to be stopped while tool->display still names the display it was drawn on.
  if (tool->state == ACTIVE && tool->display != display)
    {
      draw_core_stop (iscissors->core, tool);
      iscissors_reset (iscissors);
    }
  tool->state = ACTIVE;
  tool->display = display;

  if (iscissors->state == 0)
    {
      iscissors->state = 1;
      iscissors->draw = 1;
      // Shift turns off snapping, here and during motion.
      if (!(bevent->state & GDK_SHIFT_MASK))
        find_max_gradient (iscissors, display->image, &iscissors->x, &iscissors->y);
      clamp_to_image (display->image, &iscissors->x, &iscissors->y);
      iscissors->ix = iscissors->x;
      iscissors->iy = iscissors->y;
      draw_core_start (iscissors->core, vdisplay_canvas_window (display), tool);
      tools_grab_pointer (display, bevent->time);
      return;
    }
  if (!seed_under_pointer (tool, iscissors->x, iscissors->y))
    {
      // A closed outline takes no further seeds. State stays at 3 and nothing is grabbed, so the
      // matching release returns at once.
      if (iscissors->connected)
        return;
      iscissors->state = 1;
      iscissors->draw = 1;
      draw_core_draw (iscissors->core, tool);
    }
  else
    {
      iscissors->nx = iscissors->x;
      iscissors->ny = iscissors->y;
      iscissors->state = 2;
      iscissors->draw = 4;
      draw_core_draw (iscissors->core, tool);
    }
  tools_grab_pointer (display, bevent->time);
}

static void iscissors_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  Iscissors *iscissors = record_of (tool);
  if (tool->state != ACTIVE || iscissors->state == 0)
    return;
  iscissors->draw = iscissors->state == 1 ? 1 : 4;
  // The drawing callback works from the positions changed below, so they may change only between
  // the pause and the resume.
  draw_core_pause (iscissors->core, tool);
  int x, y;
  image_position (display, mevent->x, mevent->y, &x, &y);
  if ((iscissors->state == 1 || iscissors->state == 2) && !(mevent->state & GDK_SHIFT_MASK))
    find_max_gradient (iscissors, display->image, &x, &y);
  clamp_to_image (display->image, &x, &y);
  iscissors->x = x;
  iscissors->y = y;
  // Until the first seed is set, it travels with the pointer.
  if (iscissors->state == 1 && iscissors->first_point)
    {
      iscissors->ix = x;
      iscissors->iy = y;
    }
  if (iscissors->state == 2)
    {
      iscissors->nx = x;
      iscissors->ny = y;
    }
  draw_core_resume (iscissors->core, tool);
}

// Ends a gesture: a new seed adds a segment from the last one, a dragged seed has its adjoining
// segments recomputed. The event may be null, which counts as a normal release at the current
// time.
static void iscissors_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *)
{
  Iscissors *iscissors = record_of (tool);
  if (iscissors->state == 3)
    return;
  gdk_pointer_ungrab (bevent ? bevent->time : GDK_CURRENT_TIME);
  gdk_flush ();
  // The overlay is stopped with the bits for the segments and for the gesture in progress set
  // together.
  iscissors->draw = iscissors->state == 1 ? 3 : 6;
  draw_core_stop (iscissors->core, tool);

  // With button 3 held the gesture is dropped: no segment is added or recomputed.
  if (!(bevent && (bevent->state & GDK_BUTTON3_MASK)))
    {
      if (iscissors->state == 1)
        {
          if (!iscissors->first_point)
            {
              if (iscissors->curves)
                {
                  ICurve *first = static_cast<ICurve *> (iscissors->curves->data);
                  // Ending near the very first seed closes the outline. The point is moved exactly
                  // onto that seed, so no gap of a few pixels remains.
                  if (near (first->x1, first->y1, iscissors->x, iscissors->y))
                    {
                      iscissors->x = first->x1;
                      iscissors->y = first->y1;
                      iscissors->connected = TRUE;
                    }
                }
              // A click on the last seed would give a segment of no length, so none is added.
              if (iscissors->x != iscissors->ix || iscissors->y != iscissors->iy)
                {
                  ICurve *curve = curve_new (iscissors->ix, iscissors->iy, iscissors->x,
                                             iscissors->y);
                  iscissors->curves = g_slist_append (iscissors->curves, curve);
                  iscissors->ix = iscissors->x;
                  iscissors->iy = iscissors->y;
                  calculate_curve (tool, curve);
                }
            }
          else
            iscissors->first_point = FALSE;
        }
      else if (iscissors->state == 2)
        {
          // curve1 begins at the dragged seed and curve2 ends there, so each gets the new position
          // at a different end.
          if (iscissors->curve1)
            {
              iscissors->curve1->x1 = iscissors->nx;
              iscissors->curve1->y1 = iscissors->ny;
              calculate_curve (tool, iscissors->curve1);
            }
          if (iscissors->curve2)
            {
              iscissors->curve2->x2 = iscissors->nx;
              iscissors->curve2->y2 = iscissors->ny;
              calculate_curve (tool, iscissors->curve2);
            }
        }
    }
  iscissors->state = 3;
  iscissors->draw = 2;
  draw_core_draw (iscissors->core, tool);
}

static void screen_position (VDisplay *display, int x, int y, int *sx, int *sy)
{
  vdisplay_transform_coords (display, x, y, sx, sy, FALSE);
}

static void iscissors_draw_curve (VDisplay *display, DrawCore *core, ICurve *curve)
{
  if (!curve->points)
    {
      g_critical ("file %s: line %d (%s): assertion `%s' failed.", __FILE__, __LINE__,
                  "iscissors_draw_curve", "curve->points != NULL");
      return;
    }
  // The screen buffer has a fixed size. A longer path is left undrawn but stays in the segment.
  if (curve->points->size () > std::size_t (MAX_DRAWN_POINTS))
    {
      g_warning ("too many points in ICurve segment!");
      return;
    }
  static GdkPoint screen[MAX_DRAWN_POINTS];
  int n = 0;
  for (std::uint32_t packed : *curve->points)
    {
      int sx, sy;
      screen_position (display, int (packed & 0xffff), int (packed >> 16), &sx, &sy);
      // The protocol carries 16-bit coordinates.
      screen[n].x = std::clamp (sx, -32768, 32767);
      screen[n].y = std::clamp (sy, -32768, 32767);
      n++;
    }
  gdk_draw_lines (core->win, core->gc, screen, n);
}

// Draws what the bits of iscissors->draw ask for: 1 the cross at the pointer and the line from the
// last seed, 2 the finished segments with their seeds, 4 the dragged seed with straight lines to
// its neighbours.
static void iscissors_draw (Tool *tool)
{
  Iscissors *iscissors = record_of (tool);
  DrawCore *core = iscissors->core;
  VDisplay *display = tool->display;
  if (!core || !core->gc || !core->win || !display)
    return;
  int sx, sy, px, py;
  screen_position (display, iscissors->ix, iscissors->iy, &sx, &sy);
  if (iscissors->draw & 1)
    {
      screen_position (display, iscissors->x, iscissors->y, &px, &py);
      // The arms are 12 screen pixels long, whatever the zoom.
      gdk_draw_line (core->win, core->gc, px - 12, py, px + 12, py);
      gdk_draw_line (core->win, core->gc, px, py - 12, px, py + 12);
      if (!iscissors->first_point)
        gdk_draw_line (core->win, core->gc, sx, sy, px, py);
    }
  if ((iscissors->draw & 2) && !iscissors->first_point)
    {
      // Each segment below marks only its own start, so the last seed of an open outline needs its
      // own dot; in a closed one it is the first seed. Arc angles are in 1/64 degree, so 23040 is
      // a full circle.
      if (!iscissors->connected)
        gdk_draw_arc (core->win, core->gc, TRUE, sx - 4, sy - 4, 8, 8, 0, 23040);
      for (GSList *l = iscissors->curves; l; l = l->next)
        {
          ICurve *curve = static_cast<ICurve *> (l->data);
          iscissors_draw_curve (display, core, curve);
          screen_position (display, curve->x1, curve->y1, &px, &py);
          gdk_draw_arc (core->win, core->gc, TRUE, px - 4, py - 4, 8, 8, 0, 23040);
        }
    }
  if (iscissors->draw & 4)
    {
      screen_position (display, iscissors->nx, iscissors->ny, &px, &py);
      // The line goes to the end that stays put; the real path replaces it once the button is
      // released.
      if (iscissors->curve1)
        {
          int ex, ey;
          screen_position (display, iscissors->curve1->x2, iscissors->curve1->y2, &ex, &ey);
          gdk_draw_line (core->win, core->gc, ex, ey, px, py);
        }
      if (iscissors->curve2)
        {
          int ex, ey;
          screen_position (display, iscissors->curve2->x1, iscissors->curve2->y1, &ex, &ey);
          gdk_draw_line (core->win, core->gc, ex, ey, px, py);
        }
      gdk_draw_arc (core->win, core->gc, TRUE, px - 4, py - 4, 8, 8, 0, 23040);
    }
}

static void iscissors_control (Tool *tool, int action, VDisplay *)
{
  Iscissors *iscissors = record_of (tool);
  // Picks the bits that match the current gesture before the core acts on the overlay.
  iscissors->draw = iscissors->state == 1 ? 3 : iscissors->state == 2 ? 6 : 2;
  draw_core_control (iscissors->core, tool, action);
  // Comes after the core has handled the action, because drawing still needs the segments.
  if (action == HALT)
    iscissors_reset (iscissors);
}

// ---------------------------------------------------------------------------
// The tool.

static void iscissors_options_reset ()
{
  IscissorsOptions *o = iscissors_options;
  selection_options_reset (&o->selection_options);
  // Setting an adjustment to a new value fires its value_changed handler, which is how the stored
  // option follows the slider back to its default.
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->resolution_w), o->resolution_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->threshold_w), o->threshold_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->elasticity_w), o->elasticity_d);
}

// Returns the adjustment so that the reset can set it later. The handler keeps the value pointer,
// so the double must live as long as the slider.
static GtkObject *option_slider (GtkWidget *vbox, const char *label, double *value, double lower,
                                 double upper, double step)
{
  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (hbox), gtk_label_new (label), FALSE, FALSE, 0);
  // The page size of 0 lets the slider reach its upper limit.
  GtkObject *adjustment = gtk_adjustment_new (*value, lower, upper, step, step, 0.0);
  g_signal_connect (adjustment, "value_changed",
                    G_CALLBACK (tool_options_double_adjustment_update), value);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (adjustment));
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  gtk_box_pack_start (GTK_BOX (hbox), scale, TRUE, TRUE, 0);
  return adjustment;
}

static IscissorsOptions *iscissors_options_new ()
{
  IscissorsOptions *o = g_new0 (IscissorsOptions, 1);
  selection_options_init (&o->selection_options, ISCISSORS, iscissors_options_reset);
  o->resolution = o->resolution_d = 40.0;
  o->threshold = o->threshold_d = 15.0;
  o->elasticity = o->elasticity_d = 0.3;
  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (o->selection_options.tool_options.main_vbox), vbox, FALSE, FALSE,
                      0);
  gtk_box_pack_start (GTK_BOX (vbox), gtk_label_new (_("Curve")), FALSE, FALSE, 0);
  o->resolution_w = option_slider (vbox, _("Resolution:"), &o->resolution, 1, 200, 1);
  gtk_box_pack_start (GTK_BOX (vbox), gtk_label_new (_("Edge Detect ")), FALSE, FALSE, 0);
  o->threshold_w = option_slider (vbox, _("Threshold:"), &o->threshold, 1, 255, 1);
  o->elasticity_w = option_slider (vbox, _("Elasticity:"), &o->elasticity, 0, 1, 0.05);
  gtk_widget_show_all (vbox);
  return o;
}

Tool *tools_new_iscissors ()
{
  // The options are built and registered once and shared by later instances of the tool.
  if (!iscissors_options)
    {
      iscissors_options = iscissors_options_new ();
      tools_register (ISCISSORS, &iscissors_options->selection_options.tool_options);
    }
  Tool *tool = tools_new_tool (ISCISSORS);
  Iscissors *iscissors = g_new0 (Iscissors, 1);
  iscissors->core = draw_core_new (iscissors_draw);
  tool->private_data = iscissors;
  tool->auto_snap_to = FALSE;
  tool->button_press_func = iscissors_button_press;
  tool->button_release_func = iscissors_button_release;
  tool->motion_func = iscissors_motion;
  tool->cursor_update_func = selection_tool_cursor_update;
  tool->control_func = iscissors_control;
  // Needed even on a zeroed record: it sets first_point and makes the cost tables on first use.
  iscissors_reset (iscissors);
  return tool;
}

void tools_free_iscissors (Tool *tool)
{
  vesk_return_if_fail (tool != nullptr);
  Iscissors *iscissors = record_of (tool);
  // The overlay is stopped while its segments still exist; the reset below frees them.
  if (tool->state == ACTIVE)
    draw_core_stop (iscissors->core, tool);
  draw_core_free (iscissors->core);
  iscissors_reset (iscissors);
  g_free (iscissors);
  tool->private_data = nullptr;
}
