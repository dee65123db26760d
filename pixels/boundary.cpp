// Mask outlines: segments from per-row transition lists, chained by a point
// index.

#include "pixels/boundary.h"

#include "config/errors.h"
#include "platform/intl.h"
#include "config/vesk_check.h"
#include "pixels/fast_paths.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int SEGMENT_STEP = 2048;
// No vertical edge is open in a column.
constexpr int NO_EDGE = G_MININT;

// The working state shared by all calls.
struct BoundaryState
{
  BoundSeg *segs = nullptr;
  int num_segs = 0;
  int max_segs = 0;
  // Per column of the region (x − region x), the row at which a vertical
  // edge was opened, or NO_EDGE.
  std::vector<int> vert_segs;
  // Transition lists of the rows above, at and below the current one.
  std::vector<int> empty_segs[3];
  // The point index of sort_boundary.
  std::vector<std::uint64_t> point_keys;
  std::vector<int> point_ids;
  std::vector<int> end_ids, first, cursor, incident;
};

// Constant-initialised, so usable at any time.
BoundaryState boundary_state;

inline BoundaryState &state ()
{
  return boundary_state;
}

bool word_skip_enabled ()
{
  static const bool enabled = fast_path_enabled ("boundary_word_skip");
  return enabled;
}

void make_seg (int x1, int y1, int x2, int y2, int open)
{
  BoundaryState &s = state ();
  if (s.num_segs == s.max_segs)
    {
      // Grown by whole steps, doubling, so that long outlines cost linear
      // time.
      const int grow = std::max (SEGMENT_STEP, s.max_segs);
      BoundSeg *segs = s.max_segs <= G_MAXINT - grow
                         ? g_try_renew (BoundSeg, s.segs, gsize (s.max_segs) + grow)
                         : nullptr;
      if (!segs)
        vesk_fatal_error ("%s", _("make_seg(): Unable to reallocate segments array for mask boundary."));
      s.segs = segs;
      s.max_segs += grow;
    }
  s.segs[s.num_segs++] = BoundSeg{ x1, y1, x2, y2, open, 0 };
}

// Makes room in the three transition lists for a row of `width` pixels:
// the start, one transition per pixel, the end of an inside run that
// reaches the row's end, and INT_MAX.
void allocate_empty_segs (int width)
{
  BoundaryState &s = state ();
  const size_t need = size_t (width) + 4;
  try
    {
      for (std::vector<int> &list : s.empty_segs)
        if (list.size () < need)
          list.resize (need);
    }
  catch (const std::bad_alloc &)
    {
      vesk_fatal_error ("%s", _("allocate_empty_segs(): Unable to reallocate empty segments array for mask boundary."));
    }
}

// Appends the inside/outside transitions of pixels x..end − 1 (`p` is the
// first byte of pixel x, pixels `bpp` bytes apart) to `out`.  `last` is 1
// when the pixel before was inside, -1 when outside.
int *scan_span (const guchar *p, int bpp, int x, int end, int &last, int *out)
{
  const guchar *alpha = p + bpp - 1;
  // Whole words of pixels whose mask bytes all agree with the current
  // state are passed over without looking at each pixel.
  if (bpp != 3 && word_skip_enabled ())
    {
      const int per_word = 8 / bpp;
      guchar pattern[8] = {};
      for (int i = bpp - 1; i < 8; i += bpp)
        pattern[i] = 0x80;
      std::uint64_t top_bits;
      std::memcpy (&top_bits, pattern, 8);
      while (end - x >= per_word)
        {
          std::uint64_t word;
          std::memcpy (&word, alpha - (bpp - 1), 8);
          const std::uint64_t bits = word & top_bits;
          if (bits != (last > 0 ? top_bits : 0))
            for (int k = 0; k < per_word; k++, x++, alpha += bpp)
              {
                const int val = *alpha >= 128 ? 1 : -1;
                if (val != last)
                  *out++ = x;
                last = val;
              }
          else
            {
              x += per_word;
              alpha += 8;
            }
        }
    }
  for (; x < end; x++, alpha += bpp)
    {
      const int val = *alpha >= 128 ? 1 : -1;
      if (val != last)
        *out++ = x;
      last = val;
    }
  return out;
}

// Calls f (first byte, x, end) for each run of row y, x from start to end,
// that is contiguous in memory.
template <typename F>
void for_each_run (PixelRegion *PR, int y, int start, int end, F &&f)
{
  if (!PR->tiles)
    {
      const guchar *row = PR->data + ptrdiff_t (y - PR->y) * PR->rowstride;
      if (start < end)
        f (row + ptrdiff_t (start - PR->x) * PR->bytes, start, end);
      return;
    }
  for (int x = start; x < end;)
    {
      Tile *tile = tile_manager_get_tile (PR->tiles, x, y, TRUE, FALSE);
      const int run_end = std::min (end, x - x % TILE_WIDTH + tile->ewidth);
      f (tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT), x, run_end);
      tile_release (tile, FALSE);
      x = run_end;
    }
}

// The transition list of row `scanline`: [start, t1, t2, ..., INT_MAX],
// whose pairs (list[0], list[1]), (list[2], list[3]), ... are the empty
// stretches and the pairs between them the inside stretches.  The list
// starts at INT_MIN rather than 0 so that buffer regions placed at negative
// coordinates work; for planes the outline is the same.  Answers the
// list's length.
int find_empty_segs (PixelRegion *PR, int scanline, int *list, BoundaryType type,
                     int x1, int y1, int x2, int y2)
{
  int n = 0;
  if (scanline < PR->y || scanline >= PR->y + PR->h
      || (type == BOUNDARY_WITHIN_BOUNDS && (scanline < y1 || scanline >= y2)))
    {
      list[n++] = G_MININT;
      list[n++] = G_MAXINT;
      return n;
    }

  int start, end;
  // Columns cut out (counted as outside): none unless ignoring bounds.
  int cut1 = 0, cut2 = 0;
  if (type == BOUNDARY_WITHIN_BOUNDS)
    {
      start = std::max (x1, PR->x);
      end = std::min (x2, PR->x + PR->w);
    }
  else
    {
      start = PR->x;
      end = PR->x + PR->w;
      if (scanline >= y1 && scanline < y2 && x1 < x2)
        {
          cut1 = std::clamp (x1, start, end);
          cut2 = std::clamp (x2, start, end);
        }
    }

  list[n++] = G_MININT;
  int *out = list + n;
  int last = -1;
  auto scan = [&] (int from, int to) {
    for_each_run (PR, scanline, from, to, [&] (const guchar *p, int x, int run_end) {
      out = scan_span (p, PR->bytes, x, run_end, last, out);
    });
  };
  if (cut1 < cut2)
    {
      scan (start, cut1);
      if (last > 0)
        *out++ = cut1;
      last = -1;
      scan (cut2, end);
    }
  else
    scan (start, end);
  if (last > 0)
    *out++ = end;
  *out++ = G_MAXINT;
  return int (out - list);
}

// Closes or opens the vertical edges at both ends of a horizontal segment,
// then makes the segment.
void process_horiz_seg (int x1, int y1, int x2, int y2, int open, int region_x)
{
  std::vector<int> &vert_segs = state ().vert_segs;
  int &left = vert_segs[x1 - region_x];
  if (left != NO_EDGE)
    {
      make_seg (x1, left, x1, y1, !open);
      left = NO_EDGE;
    }
  else
    left = y1;

  int &right = vert_segs[x2 - region_x];
  if (right != NO_EDGE)
    {
      make_seg (x2, right, x2, y2, open);
      right = NO_EDGE;
    }
  else
    right = y1;

  make_seg (x1, y1, x2, y2, open);
}

// The parts of the inside stretch [start, end) of a row that are empty in
// the neighbour row's list, as horizontal segments at `scanline`.  The
// empty stretches are sorted, so the scan resumes at `*cursor` (the first
// pair that may still overlap) instead of passing the whole list for every
// stretch; the pairs skipped could not overlap.
void make_horiz_segs (int start, int end, int scanline, const int *empty, int num_empty,
                      int top, int *cursor, int region_x)
{
  int i = *cursor;
  while (i < num_empty && empty[i + 1] <= start)
    i += 2;
  *cursor = i;
  for (; i < num_empty && empty[i] < end; i += 2)
    {
      const int e_s = empty[i];
      const int e_e = empty[i + 1];
      if (e_s <= start && e_e >= end)
        process_horiz_seg (start, scanline, end, scanline, top, region_x);
      else if ((e_s > start && e_s < end) || (e_e < end && e_e > start))
        process_horiz_seg (std::max (e_s, start), scanline, std::min (e_e, end), scanline,
                           top, region_x);
    }
}

void generate_boundary (PixelRegion *PR, BoundaryType type, int x1, int y1, int x2, int y2)
{
  BoundaryState &s = state ();
  s.vert_segs.assign (size_t (PR->w) + 1, NO_EDGE);

  int start, end;
  if (type == BOUNDARY_WITHIN_BOUNDS)
    {
      // Rows outside the region are empty, so the clipped range makes the
      // same outline.
      start = std::max (y1, PR->y);
      end = std::min (y2, PR->y + PR->h);
    }
  else
    {
      start = PR->y;
      end = PR->y + PR->h;
    }
  if (start >= end)
    return;

  int *prev = s.empty_segs[0].data ();
  int *cur = s.empty_segs[1].data ();
  int *next = s.empty_segs[2].data ();
  int num_prev = find_empty_segs (PR, start - 1, prev, type, x1, y1, x2, y2);
  int num_cur = find_empty_segs (PR, start, cur, type, x1, y1, x2, y2);

  for (int scanline = start; scanline < end; scanline++)
    {
      const int num_next = find_empty_segs (PR, scanline + 1, next, type, x1, y1, x2, y2);

      int above = 0, below = 0;
      for (int i = 1; i < num_cur - 1; i += 2)
        {
          make_horiz_segs (cur[i], cur[i + 1], scanline, prev, num_prev, 1, &above, PR->x);
          make_horiz_segs (cur[i], cur[i + 1], scanline + 1, next, num_next, 0, &below, PR->x);
        }

      std::swap (prev, cur);
      num_prev = num_cur;
      std::swap (cur, next);
      num_cur = num_next;
    }
}

// Open-addressing index of the distinct end points of a segment array, in
// the shared working arrays.
class PointIndex
{
public:
  explicit PointIndex (size_t expected)
    : keys_ (state ().point_keys), ids_ (state ().point_ids)
  {
    size_t size = 16;
    shift_ = 60;
    while (size < expected * 2)
      {
        size *= 2;
        shift_--;
      }
    if (keys_.size () < size)
      keys_.resize (size);
    ids_.assign (size, -1);
    mask_ = size - 1;
  }

  // The id of the point, numbered from 0 in order of first sight.
  int id (int x, int y)
  {
    const std::uint64_t key = (std::uint64_t (std::uint32_t (x)) << 32) | std::uint32_t (y);
    // Multiplicative hashing: the top bits of the product mix all of the
    // key's bits.
    size_t slot = size_t ((key * 0x9E3779B97F4A7C15ull) >> shift_);
    while (ids_[slot] >= 0)
      {
        if (keys_[slot] == key)
          return ids_[slot];
        slot = (slot + 1) & mask_;
      }
    keys_[slot] = key;
    ids_[slot] = count_;
    return count_++;
  }

  int count () const { return count_; }

private:
  std::vector<std::uint64_t> &keys_;
  std::vector<int> &ids_;
  size_t mask_ = 0;
  int shift_ = 60;
  int count_ = 0;
};

} // namespace

BoundSeg *find_mask_boundary (PixelRegion *maskPR, int *num_elems, BoundaryType type,
                              int x1, int y1, int x2, int y2)
{
  vesk_return_val_if_fail (maskPR != nullptr && num_elems != nullptr, nullptr);
  *num_elems = 0;
  vesk_return_val_if_fail (maskPR->tiles || maskPR->data, nullptr);
  vesk_return_val_if_fail (maskPR->bytes >= 1 && maskPR->bytes <= 4, nullptr);

  // A tiled region is read only where it lies in its plane.
  PixelRegion region = *maskPR;
  if (region.tiles)
    {
      const int rx1 = std::max (region.x, 0);
      const int ry1 = std::max (region.y, 0);
      const int rx2 = std::min (region.x + region.w, region.tiles->width);
      const int ry2 = std::min (region.y + region.h, region.tiles->height);
      region.x = rx1;
      region.y = ry1;
      region.w = std::max (rx2 - rx1, 0);
      region.h = std::max (ry2 - ry1, 0);
    }
  if (region.w <= 0 || region.h <= 0)
    return nullptr;

  BoundaryState &s = state ();
  s.num_segs = 0;
  allocate_empty_segs (region.w);
  generate_boundary (&region, type, x1, y1, x2, y2);

  if (s.num_segs == 0)
    return nullptr;
  *num_elems = s.num_segs;
  return static_cast<BoundSeg *> (g_memdup2 (s.segs, sizeof (BoundSeg) * gsize (s.num_segs)));
}

BoundSeg *sort_boundary (BoundSeg *segs, int num_segs, int *num_groups)
{
  vesk_return_val_if_fail (num_groups != nullptr, nullptr);
  *num_groups = 0;
  if (num_segs <= 0 || !segs)
    return nullptr;

  // Every segment's two ends as point ids, and per point the segments
  // that end there in array order: "the first unvisited segment with an
  // end at this point" is then the point's list from a cursor that only
  // moves forward, as visited flags are never cleared.
  BoundaryState &s = state ();
  PointIndex points (size_t (num_segs) * 2);
  std::vector<int> &end_ids = s.end_ids;
  end_ids.resize (size_t (num_segs) * 2);
  for (int i = 0; i < num_segs; i++)
    {
      segs[i].visited = 0;
      end_ids[2 * size_t (i)] = points.id (segs[i].x1, segs[i].y1);
      end_ids[2 * size_t (i) + 1] = points.id (segs[i].x2, segs[i].y2);
    }
  const int npoints = points.count ();
  std::vector<int> &first = s.first;
  first.assign (size_t (npoints) + 1, 0);
  for (int id : end_ids)
    first[size_t (id) + 1]++;
  for (int p = 0; p < npoints; p++)
    first[size_t (p) + 1] += first[size_t (p)];
  std::vector<int> &cursor = s.cursor;
  cursor.assign (first.begin (), first.end () - 1);
  std::vector<int> &incident = s.incident;
  incident.resize (end_ids.size ());
  for (size_t e = 0; e < end_ids.size (); e++)
    incident[size_t (cursor[size_t (end_ids[e])]++)] = int (e / 2);
  cursor.assign (first.begin (), first.end () - 1);
  auto find_segment = [&] (int point) {
    int &c = cursor[size_t (point)];
    const int stop = first[size_t (point) + 1];
    while (c < stop && segs[incident[size_t (c)]].visited)
      c++;
    return c < stop ? incident[size_t (c)] : -1;
  };

  s.num_segs = 0;
  int groups = 0;
  int next_start = 0;
  for (;;)
    {
      while (next_start < num_segs && segs[next_start].visited)
        next_start++;
      if (next_start == num_segs)
        break;

      BoundSeg &seg = segs[next_start];
      make_seg (seg.x1, seg.y1, seg.x2, seg.y2, seg.open);
      seg.visited = 1;
      const int start_point = end_ids[2 * size_t (next_start)];
      int point = end_ids[2 * size_t (next_start) + 1];

      int index;
      while ((index = find_segment (point)) != -1)
        {
          BoundSeg &next = segs[index];
          if (end_ids[2 * size_t (index)] == point)
            {
              make_seg (next.x1, next.y1, next.x2, next.y2, next.open);
              point = end_ids[2 * size_t (index) + 1];
            }
          else
            {
              make_seg (next.x2, next.y2, next.x1, next.y1, next.open);
              point = end_ids[2 * size_t (index)];
            }
          next.visited = 1;
        }
      if (point != start_point)
        g_message ("%s", _("sort_boundary(): Unconnected boundary group!"));

      groups++;
      make_seg (-1, -1, -1, -1, 0);
    }

  *num_groups = groups;
  return static_cast<BoundSeg *> (g_memdup2 (s.segs, sizeof (BoundSeg) * gsize (s.num_segs)));
}
