// Channels as masks: cached bounds and emptiness, values, mask undo.

#include "model/channel_mask.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/layer.h"
#include "model/vimage_mask.h"
#include "pixels/boundary.h"
#include "pixels/lut_funcs.h"
#include "pixels/mask_region.h"
#include "pixels/pixel_processor.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/vesk_lut.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// First and last non-zero byte of a row, or -1: whole words at a time.
static int first_nonzero (const guchar *row, int n)
{
  // The words are tested only for being non-zero, so byte order does not matter, and memcpy lets
  // row start at an unaligned address. With n = 20 and only byte 13 set, the word at 0 is zero,
  // the word at 8 breaks the loop, and the byte loop walks from 8 and returns 13.
  int i = 0;
  for (; i + 8 <= n; i += 8)
    {
      std::uint64_t word;
      std::memcpy (&word, row + i, 8);
      if (word)
        break;
    }
  // Starts either at the word that holds a non-zero byte or at the tail of fewer than 8 bytes that
  // no whole word covers.
  for (; i < n; i++)
    if (row[i])
      return i;
  return -1;
}

static int last_nonzero (const guchar *row, int n)
{
  // i is the exclusive end of the part still to search. With n = 20 and only byte 13 set, the
  // first word covers bytes 12 to 19 and breaks at once; the byte loop then steps down from 20 and
  // returns 13 when i is 14.
  int i = n;
  for (; i >= 8; i -= 8)
    {
      std::uint64_t word;
      std::memcpy (&word, row + i - 8, 8);
      if (word)
        break;
    }
  for (; i > 0; i--)
    if (row[i - 1])
      return i - 1;
  return -1;
}

// TRUE when n bytes are all 0: 32 bytes a step, which the compiler turns
// into vector loads.
static bool all_zero (const guchar *p, size_t n)
{
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    {
      std::uint64_t w[4];
      std::memcpy (w, p + i, 32);
      if (w[0] | w[1] | w[2] | w[3])
        return false;
    }
  // The last n % 32 bytes, one at a time; a block shorter than 32 bytes is tested here alone.
  for (; i < n; i++)
    if (p[i])
      return false;
  return true;
}

// TRUE when the portion of the walk is all 0; whole tiles are one block.
static bool portion_is_zero (const PixelRegion &pr)
{
  // Rows that follow each other without a gap can be tested as one block. Otherwise the bytes
  // between pr.w and the rowstride are not part of the portion and must not influence the answer,
  // so each row is tested on its own.
  if (pr.rowstride == pr.w)
    return all_zero (pr.data, size_t (pr.w) * size_t (pr.h));
  const guchar *row = pr.data;
  for (int y = 0; y < pr.h; y++, row += pr.rowstride)
    if (!all_zero (row, size_t (pr.w)))
      return false;
  return true;
}

// The cached bounds: the whole channel, all 0 or all selected.
static void cache_whole (VeskChannel *mask, gboolean empty)
{
  // An empty mask gets the full channel as its box too, so the box alone does not tell "nothing"
  // from "everything": code that reads it has to look at empty as well.
  mask->bounds_known = TRUE;
  mask->empty = empty;
  mask->x1 = 0;
  mask->y1 = 0;
  mask->x2 = mask->drawable.width;
  mask->y2 = mask->drawable.height;
}

// The cached bounds: the pixels lie in the box, which holds some.
static void cache_box (VeskChannel *mask, int x1, int y1, int x2, int y2)
{
  mask->bounds_known = TRUE;
  mask->empty = FALSE;
  mask->x1 = x1;
  mask->y1 = y1;
  mask->x2 = x2;
  mask->y2 = y2;
}

// Scans the mask for the box of its non-zero pixels.
static void scan_bounds (VeskChannel *mask)
{
  const int width = mask->drawable.width;
  const int height = mask->drawable.height;
  // The running box; tx2 and ty2 are inclusive.
  int tx1 = width, ty1 = height, tx2 = 0, ty2 = 0;

  PixelRegion maskPR;
  pixel_region_init (&maskPR, mask->drawable.tiles, 0, 0, width, height, FALSE);
  for (PixelRegionIterator *pr = pixel_regions_register (1, &maskPR); pr;
       pr = pixel_regions_process (pr))
    {
      const int x = maskPR.x, y = maskPR.y;
      const int w = maskPR.w, h = maskPR.h;
      // A portion that lies wholly inside the running box cannot widen it, so its pixels are not
      // read. The test cannot succeed before a pixel has been found, because the box starts inside
      // out.
      if (x >= tx1 && x + w - 1 <= tx2 && y >= ty1 && y + h - 1 <= ty2)
        continue;

      const guchar *data = maskPR.data;
      // Non-zero pixels in the top left and bottom right corners already make the box of this
      // portion the whole portion, whatever lies between them, so no row needs scanning.
      if (data[0] && data[(h - 1) * maskPR.rowstride + (w - 1)])
        {
          tx1 = std::min (tx1, x);
          ty1 = std::min (ty1, y);
          tx2 = std::max (tx2, x + w - 1);
          ty2 = std::max (ty2, y + h - 1);
          continue;
        }
      // Cheap rejection of blank portions before the search row by row.
      if (portion_is_zero (maskPR))
        continue;

      for (int row = 0; row < h; row++, data += maskPR.rowstride)
        {
          int first = first_nonzero (data, w);
          if (first < 0)
            continue;
          // The row is known to hold a non-zero byte here, so last cannot be -1.
          int last = last_nonzero (data, w);
          tx1 = std::min (tx1, x + first);
          tx2 = std::max (tx2, x + last);
          ty1 = std::min (ty1, y + row);
          ty2 = std::max (ty2, y + row);
        }
    }

  // From inclusive to exclusive ends: pixels found in columns 3 to 9 leave tx2 = 9 and give x2 =
  // 10.
  tx2 = std::clamp (tx2 + 1, 0, width);
  ty2 = std::clamp (ty2 + 1, 0, height);

  // Any pixel found pulls tx1 down to at most width - 1 and ty1 to at most height - 1, so both
  // still at their start values means that no pixel was found.
  if (tx1 == width && ty1 == height)
    cache_whole (mask, TRUE);
  else
    cache_box (mask, tx1, ty1, tx2, ty2);
}

// Hands out the cached box, scanning the pixels only when the cache is stale, and returns TRUE
// when the mask holds pixels. For an empty mask the result is FALSE and the box is the whole
// channel, so callers must check the result before they treat the box as the extent of a shape.
gboolean channel_bounds (VeskChannel *mask, int *x1, int *y1, int *x2, int *y2)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (mask), FALSE);
  vesk_return_val_if_fail (x1 && y1 && x2 && y2, FALSE);

  if (!mask->bounds_known)
    scan_bounds (mask);
  *x1 = mask->x1;
  *y1 = mask->y1;
  *x2 = mask->x2;
  *y2 = mask->y2;
  return !mask->empty;
}

// Answers from the cache when it can. Otherwise it walks the pixels and stops at the first portion
// that is not blank, which is cheaper than a full bounds scan; the box is then still unknown and
// bounds_known stays FALSE. Only the answer "empty" is cached, since it settles the bounds
// completely.
gboolean channel_is_empty (VeskChannel *mask)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (mask), FALSE);

  if (mask->bounds_known)
    return mask->empty;

  PixelRegion maskPR;
  pixel_region_init (&maskPR, mask->drawable.tiles, 0, 0, mask->drawable.width,
                     mask->drawable.height, FALSE);
  for (PixelRegionIterator *pr = pixel_regions_register (1, &maskPR); pr;
       pr = pixel_regions_process (pr))
    {
      if (!portion_is_zero (maskPR))
        {
          // The walk is left before its end, so it has to be stopped explicitly rather than run
          // out through pixel_regions_process.
          pixel_regions_process_stop (pr);
          return FALSE;
        }
    }

  // A mask without pixels has no outlines, so empty lists are the correct cached result and
  // channel_boundary need not compute them. The old lists are owned by the channel and are freed
  // before their pointers are cleared.
  g_free (mask->segs_in);
  g_free (mask->segs_out);
  mask->segs_in = mask->segs_out = nullptr;
  mask->num_segs_in = mask->num_segs_out = 0;
  mask->boundary_known = TRUE;
  cache_whole (mask, TRUE);
  return TRUE;
}

// The value of one pixel, 0 for a position outside the channel. Known bounds also answer for
// positions outside the box without fetching a tile.
int channel_value (VeskChannel *mask, int x, int y)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (mask), 0);

  // The cached box lies inside the channel, so testing against it covers the channel's limits as
  // well. One of the two tests must pass before the tile lookup, which needs a position within the
  // channel.
  if (mask->bounds_known)
    {
      if (mask->empty || x < mask->x1 || x >= mask->x2 || y < mask->y1 || y >= mask->y2)
        return 0;
    }
  else if (x < 0 || x >= mask->drawable.width || y < 0 || y >= mask->drawable.height)
    return 0;

  Tile *tile = tile_manager_get_tile (mask->drawable.tiles, x, y, TRUE, FALSE);
  // The value is copied out before the release, as the pointer into the tile must not be used
  // after it.
  int value = *tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
  tile_release (tile, FALSE);
  return value;
}

// ---------------------------------------------------------------------------
// Outlines.

gboolean channel_boundary (VeskChannel *mask, BoundSeg **segs_in, BoundSeg **segs_out,
                           int *num_segs_in, int *num_segs_out, int x1, int y1, int x2,
                           int y2)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (mask), FALSE);
  vesk_return_val_if_fail (segs_in && segs_out && num_segs_in && num_segs_out, FALSE);

  // The lists handed out stay owned by the channel: callers must not free them, and the pointers
  // go stale when a later call rebuilds the outlines and frees them here.
  if (!mask->boundary_known)
    {
      g_free (mask->segs_in);
      g_free (mask->segs_out);
      mask->segs_in = mask->segs_out = nullptr;
      mask->num_segs_in = mask->num_segs_out = 0;

      int bx1, by1, bx2, by2;
      // Without pixels both lists stay null with counts of 0, and that result is cached like any
      // other.
      if (channel_bounds (mask, &bx1, &by1, &bx2, &by2))
        {
          PixelRegion bPR;
          // Outside the cached box every pixel is 0, so the outer outline needs only the box as
          // its region.
          pixel_region_init (&bPR, mask->drawable.tiles, bx1, by1, bx2 - bx1, by2 - by1,
                             FALSE);
          mask->segs_out = find_mask_boundary (&bPR, &mask->num_segs_out,
                                               BOUNDARY_IGNORE_BOUNDS, x1, y1, x2, y2);

          const int ix1 = std::max (x1, bx1);
          const int iy1 = std::max (y1, by1);
          const int ix2 = std::min (x2, bx2);
          const int iy2 = std::min (y2, by2);
          // The inner outline is sought only where the caller's rectangle and the box of the
          // pixels overlap; without an overlap it stays an empty list. The region given is the
          // whole channel, with the overlap passed as the limits.
          if (ix2 > ix1 && iy2 > iy1)
            {
              pixel_region_init (&bPR, mask->drawable.tiles, 0, 0, mask->drawable.width,
                                 mask->drawable.height, FALSE);
              mask->segs_in = find_mask_boundary (&bPR, &mask->num_segs_in,
                                                  BOUNDARY_WITHIN_BOUNDS, ix1, iy1, ix2, iy2);
            }
        }
      // Set after both lists are stored, so that the following calls return them until a pixel
      // change clears the flag.
      mask->boundary_known = TRUE;
    }

  *segs_in = mask->segs_in;
  *segs_out = mask->segs_out;
  *num_segs_in = mask->num_segs_in;
  *num_segs_out = mask->num_segs_out;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Shapes.

// The span [x, x + width) of row y clamped to the channel; FALSE when
// nothing is left.
static bool clamp_span (VeskChannel *mask, int x, int y, int width, int *x1, int *x2)
{
  // The end is summed in 64 bits, so a large x plus width cannot overflow before it is clamped. In
  // a channel 100 wide, x = -5 and width = 8 give [0, 3). A width of 0 or less ends at or before
  // its start and is refused.
  const VeskDrawable *d = &mask->drawable;
  if (y < 0 || y >= d->height)
    return false;
  *x1 = int (std::clamp<gint64> (x, 0, d->width));
  *x2 = int (std::clamp<gint64> (gint64 (x) + width, 0, d->width));
  return *x2 > *x1;
}

// Writes row spans of a mask.  The tiles of the current band of rows stay
// locked until a span of another band comes, so that a shape drawn row by
// row looks each tile up once per band rather than once per row.
class SpanWriter
{
public:
  // One slot per tile column, rounded up so that a partly filled last column has one: with tiles
  // 64 wide, a channel 130 wide gets (130 + 63) / 64 = 3 slots.
  explicit SpanWriter (VeskChannel *mask)
    : mask_ (mask),
      held_ (size_t ((mask->drawable.width + TILE_WIDTH - 1) / TILE_WIDTH), nullptr)
  {
  }
  // The tiles of the last band are given back here. Copying is deleted because two writers holding
  // the same tiles would release them twice.
  ~SpanWriter () { release (); }
  SpanWriter (const SpanWriter &) = delete;
  SpanWriter &operator= (const SpanWriter &) = delete;

  // Saturating add (ADD, REPLACE) or subtract (SUB) of value; nothing for
  // other ops.
  void span (int op, int x, int y, int width, int value)
  {
    // The clamp makes 255 the largest amount, at which adding or subtracting always saturates. The
    // result then does not depend on the old pixel, so a constant is written instead of computing
    // a sum.
    value = std::clamp (value, 0, 255);
    if (op == ADD || op == REPLACE)
      {
        if (value == 255)
          apply (x, y, width, [] (guchar) { return guchar (255); });
        else
          apply (x, y, width, [value] (guchar v) { return guchar (std::min (255, v + value)); });
      }
    else if (op == SUB)
      {
        if (value == 255)
          apply (x, y, width, [] (guchar) { return guchar (0); });
        else
          apply (x, y, width, [value] (guchar v) { return guchar (std::max (0, v - value)); });
      }
  }

private:
  template <typename Fn>
  void apply (int x, int y, int width, Fn fn)
  {
    int x1, x2;
    if (!clamp_span (mask_, x, y, width, &x1, &x2))
      return;
    const int band = y / TILE_HEIGHT;
    // The slots are indexed by column only, so they can describe just one band. The tiles of the
    // old band must be released before band_ moves on, or a later span would write into rows of
    // the wrong band.
    if (band != band_)
      {
        release ();
        band_ = band;
      }
    while (x1 < x2)
      {
        // A reference into the slot: a tile fetched here stays held for the following rows of the
        // band.
        Tile *&tile = held_[size_t (x1 / TILE_WIDTH)];
        if (!tile)
          tile = tile_manager_get_tile (mask_->drawable.tiles, x1, y, TRUE, TRUE);
        const int xoff = x1 % TILE_WIDTH;
        // The last tile column can be narrower than TILE_WIDTH, so the run ends at the tile's
        // effective width or at the end of the span, whichever comes first. x1 lies inside the
        // tile, so n is at least 1 and the loop advances.
        const int n = std::min (x2 - x1, tile_ewidth (tile) - xoff);
        guchar *p = tile_data_pointer (tile, xoff, y % TILE_HEIGHT);
        for (int i = 0; i < n; i++)
          p[i] = fn (p[i]);
        x1 += n;
      }
  }

  void release ()
  {
    for (Tile *&tile : held_)
      if (tile)
        {
          // TRUE marks the tile as changed, since each held tile was fetched for writing. Clearing
          // the slot keeps a second release from touching it again.
          tile_release (tile, TRUE);
          tile = nullptr;
        }
  }

  VeskChannel *mask_;
  std::vector<Tile *> held_;   // per tile column of the current band
  int band_ = -1;
};

void channel_add_segment (VeskChannel *mask, int x, int y, int width, int value)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  SpanWriter (mask).span (ADD, x, y, width, value);
}

void channel_sub_segment (VeskChannel *mask, int x, int y, int width, int value)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  SpanWriter (mask).span (SUB, x, y, width, value);
}

// The cached bounds after a shape with the box (x1, y1)-(x2, y2) (already
// inside the channel) was combined with op.  Adding to a known box extends
// it and a shape on a mask known to be empty is the new box; REPLACE on a
// known non-empty mask left the old pixels in place, so the box is not
// known then, nor after SUB or INTERSECT.  The outlines are rebuilt.
static void shape_bounds (VeskChannel *mask, int op, int x1, int y1, int x2, int y2)
{
  // Any shape can change the outlines, even one that leaves the box as it was.
  mask->boundary_known = FALSE;
  if ((op == ADD || op == REPLACE) && mask->bounds_known && mask->empty)
    cache_box (mask, x1, y1, x2, y2);
  else if (op == ADD && mask->bounds_known)
    {
      mask->x1 = std::min (mask->x1, x1);
      mask->y1 = std::min (mask->y1, y1);
      mask->x2 = std::max (mask->x2, x2);
      mask->y2 = std::max (mask->y2, y2);
    }
  else
    mask->bounds_known = FALSE;
}

// (x, y, w, h) clamped to the channel; FALSE when nothing is left.
static bool clamp_rect (VeskChannel *mask, int x, int y, int w, int h, int *x1, int *y1,
                        int *x2, int *y2)
{
  // Works like clamp_span in both directions, with the far edges summed in 64 bits. Negative sizes
  // leave x2 or y2 at or below the start and count as nothing left.
  const VeskDrawable *d = &mask->drawable;
  *x1 = int (std::clamp<gint64> (x, 0, d->width));
  *y1 = int (std::clamp<gint64> (y, 0, d->height));
  *x2 = int (std::clamp<gint64> (gint64 (x) + w, 0, d->width));
  *y2 = int (std::clamp<gint64> (gint64 (y) + h, 0, d->height));
  return *x2 > *x1 && *y2 > *y1;
}

static void fill_area (VeskChannel *mask, int x, int y, int w, int h, guchar value)
{
  PixelRegion destPR;
  pixel_region_init (&destPR, mask->drawable.tiles, x, y, w, h, TRUE);
  // Writes value to every pixel of the area, which must lie inside the channel; callers clamp
  // first and look after the cached state themselves.
  color_region (&destPR, &value);
}

void channel_combine_rect (VeskChannel *mask, int op, int x, int y, int w, int h)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));

  int x1, y1, x2, y2;
  if (!clamp_rect (mask, x, y, w, h, &x1, &y1, &x2, &y2))
    return;

  fill_area (mask, x1, y1, x2 - x1, y2 - y1, (op == ADD || op == REPLACE) ? 255 : 0);
  shape_bounds (mask, op, x1, y1, x2, y2);
}

void channel_combine_ellipse (VeskChannel *mask, int op, int x, int y, int w, int h,
                              gboolean antialias)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  if (w <= 0 || h <= 0)
    return;

  // Nothing of the ellipse lies in the channel: nothing changes.
  int bx1, by1, bx2, by2;
  if (!clamp_rect (mask, x, y, w, h, &bx1, &by1, &bx2, &by2))
    return;

  // Single precision throughout: the edge pixels depend on it.
  const float a = float (w) / 2.0f;
  const float b = float (h) / 2.0f;
  const float a_sqr = a * a;
  const float b_sqr = b * b;
  const float aspect = a_sqr / b_sqr;
  const float cx = float (x) + a;
  const float cy = float (y) + b;

  // Along any ray from the centre the ellipse of semi-axes a + 4, b + 4
  // lies at least 4 further out than this one, so pixels whose centres lie
  // outside it are 0: the antialiased walk skips them.
  const double outer_a = double (a) + 4.0;
  const double outer_b = double (b) + 4.0;

  // INTERSECT draws nothing: only the bounds change.
  SpanWriter writer (mask);
  // Rows are clamped to the channel here, columns later in the writer. Going down row by row also
  // suits the writer, which keeps one band of tiles at a time.
  for (int i = by1; i < by2 && op != INTERSECT; i++)
    {
      // Distances are measured from pixel centres, hence the half added to the row.
      const float dy = float (i) + 0.5f - cy;
      const float y_sqr = dy * dy;
      if (!antialias)
        {
          // Half the width of the ellipse at this row, its ends rounded to whole pixels. For a 4 ×
          // 4 box at 0, row 0 has dy = -1.5 and r = sqrt (4 - 2.25), about 1.32, so it spans [1,
          // 3); row 1 has r about 1.94 and spans [0, 4).
          const float r = std::sqrt (a_sqr - a_sqr * y_sqr / b_sqr);
          const int x1 = int (cx - r + 0.5f);
          const int x2 = int (cx + r + 0.5f);
          if (x2 > x1)
            writer.span (op, x1, i, x2 - x1, 255);
          continue;
        }

      int first = x;
      int end = x + w;
      if (y_sqr != 0.0f)   // the centre row is selected throughout
        {
          const double ody = double (i) + 0.5 - double (cy);
          const double reach =
            outer_a * std::sqrt (std::max (0.0, 1.0 - ody * ody / (outer_b * outer_b)));
          // Subtracting 0.5 turns the position of a pixel centre into a column. On the right, 1 of
          // the added 2 makes the end exclusive and the other is a spare column against rounding.
          // Both ends stay within the ellipse's own box.
          first = int (std::max<double> (x, std::floor (double (cx) - reach - 0.5)));
          end = int (std::min<double> (x + w, std::floor (double (cx) + reach - 0.5) + 2.0));
        }

      // Pixels of equal value are gathered into runs: x0 is the start of the current run and last
      // its value. A run is written only when the value changes, so the writer gets spans rather
      // than single pixels.
      int x0 = first;
      int last = 0;
      int j;
      for (j = first; j < end; j++)
        {
          const float dx = float (j) + 0.5f - cx;
          const float x_sqr = dx * dx;
          float dist;
          // The centre row, present when h is odd, would divide by zero below; -1 puts it fully
          // inside.
          if (y_sqr == 0.0f)
            dist = -1.0f;
          else
            {
              // r is the distance from the centre to the ellipse along the ray through this pixel:
              // t1 is the squared height of the crossing point and t0 * t1 its squared width. For
              // a = b = 5 and a pixel at dx = 3, dy = 4, t0 = 0.5625 and t1 = 25 / 1.5625 = 16, so
              // r = sqrt (16 + 9) = 5 and dist = 0.
              const float t0 = x_sqr / y_sqr;
              const float t1 = a_sqr / (t0 + aspect);
              const float r = std::sqrt (t1 + t0 * t1);
              dist = std::sqrt (x_sqr + y_sqr) - r;
            }

          int val;
          // Coverage falls linearly over one pixel around the edge: 255 at half a pixel inside, 0
          // from half a pixel outside, and int (127.5) = 127 for a centre exactly on the edge.
          if (dist < -0.5f)
            val = 255;
          else if (dist < 0.5f)
            val = int (255.0f * (1.0f - (dist + 0.5f)));
          else
            val = 0;

          if (val != last)
            {
              if (last)
                writer.span (op, x0, i, j - x0, last);
              x0 = j;
              // With cx = 5 and the first full pixel at j = 2, j jumps to 10 - 2 - 1 = 7, the
              // mirror column, and the loop goes on at 8. The run still starts at x0 = 2, so the
              // skipped pixels are written with it.
              last = val;
              // The row is symmetric: the inner part is one run up to the
              // mirror of its first pixel.
              if (val == 255 && float (j) < cx)
                j = int (2.0f * cx - float (j) - 1.0f);
            }
        }
      // The run still open at the end of the row; j is declared outside the loop because it is the
      // exclusive end of this run.
      if (last)
        writer.span (op, x0, i, j - x0, last);
    }

  shape_bounds (mask, op, bx1, by1, bx2, by2);
}

void channel_combine_mask (VeskChannel *mask, VeskChannel *add_on, int op, int off_x,
                           int off_y)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  vesk_return_if_fail (VESK_IS_CHANNEL (add_on));

  // Cleared before any early return, so the cached state is dropped even when no pixel is changed.
  mask->bounds_known = FALSE;
  mask->boundary_known = FALSE;
  if (op != ADD && op != SUB && op != REPLACE && op != INTERSECT)
    {
      g_message ("%s", _("Error: unknown opperation type in channel_combine_mask\n"));
      return;
    }

  int x1, y1, x2, y2;
  if (!clamp_rect (mask, off_x, off_y, add_on->drawable.width, add_on->drawable.height, &x1,
                   &y1, &x2, &y2))
    return;

  PixelRegion srcPR, destPR;
  // The source starts where the clamped target begins in add_on's own coordinates: with off_x =
  // -10, x1 is 0 and reading starts at column 10. Both regions have the same size, so the walk
  // hands out matching portions and the width and height of srcPR serve for both.
  pixel_region_init (&srcPR, add_on->drawable.tiles, x1 - off_x, y1 - off_y, x2 - x1,
                     y2 - y1, FALSE);
  pixel_region_init (&destPR, mask->drawable.tiles, x1, y1, x2 - x1, y2 - y1, TRUE);
  for (PixelRegionIterator *pr = pixel_regions_register (2, &srcPR, &destPR); pr;
       pr = pixel_regions_process (pr))
    {
      const guchar *s = srcPR.data;
      guchar *d = destPR.data;
      for (int row = 0; row < srcPR.h; row++, s += srcPR.rowstride, d += destPR.rowstride)
        switch (op)
          {
          case ADD:
          case REPLACE:
            for (int i = 0; i < srcPR.w; i++)
              d[i] = guchar (std::min (255, d[i] + s[i]));
            break;
          case SUB:
            for (int i = 0; i < srcPR.w; i++)
              d[i] = guchar (std::max (0, d[i] - s[i]));
            break;
          // Only INTERSECT gets here, the other ops having been handled or refused above: the
          // smaller of the two values is kept.
          default:
            for (int i = 0; i < srcPR.w; i++)
              d[i] = std::min (d[i], s[i]);
            break;
          }
    }
}

// Blurs input in place, limited to the part that falls on output, and then combines it into output
// with op. The pixels of input are changed by this, so a caller that still needs them must keep a
// copy.
void channel_feather (VeskChannel *input, VeskChannel *output, double radius_x,
                      double radius_y, int op, int off_x, int off_y)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (input));
  vesk_return_if_fail (VESK_IS_CHANNEL (output));

  int x1, y1, x2, y2;
  if (clamp_rect (output, off_x, off_y, input->drawable.width, input->drawable.height, &x1,
                  &y1, &x2, &y2))
    {
      PixelRegion srcPR;
      pixel_region_init (&srcPR, input->drawable.tiles, x1 - off_x, y1 - off_y, x2 - x1,
                         y2 - y1, TRUE);
      gaussian_blur_region (&srcPR, radius_x, radius_y);
    }

  // When both are the same channel the blur has already changed the output, and combining it with
  // itself would apply the values twice. The flags are cleared below for this case, which
  // channel_combine_mask does not see.
  if (input != output)
    channel_combine_mask (output, input, op, off_x, off_y);
  output->bounds_known = FALSE;
  output->boundary_known = FALSE;
}

// Records the present pixels for undo and drops the state derived from them, so it has to run
// before the pixels are changed. A mask without an image gets no record, but its outlines and
// preview are still invalidated.
void channel_push_undo (VeskChannel *mask)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));

  VeskImage *image = mask->drawable.image;
  if (image)
    {
      MaskUndo *record = g_new (MaskUndo, 1);
      record->tiles = nullptr;
      record->x = 0;
      record->y = 0;
      // The image's selection is recorded as a null channel, other masks by their pointer; the
      // drawable's ID is kept in both cases.
      record->channel = mask == image->selection ? nullptr : mask;
      record->channel_ID = mask->drawable.ID;

      int x1, y1, x2, y2;
      // Only the box of non-zero pixels is saved, with its position; null tiles stand for a mask
      // that was empty. The call also leaves the bounds known for the old pixels, which
      // channel_clear uses.
      if (channel_bounds (mask, &x1, &y1, &x2, &y2))
        {
          record->tiles = copy_region_to_new (mask->drawable.tiles, x1, y1, x2 - x1, y2 - y1);
          record->x = x1;
          record->y = y1;
        }
      undo_push_mask (image, record);
      vimage_mask_invalidate (image);
    }
  // Callers such as channel_invert rely on this to have the outlines rebuilt, since they
  // themselves reset only the bounds.
  mask->boundary_known = FALSE;

  vesk_drawable_invalidate_preview (&mask->drawable);
}

// ---------------------------------------------------------------------------
// Whole-mask operations.

void channel_clear (VeskChannel *mask)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));

  // Must come before the fill, while the old pixels are still there. For a mask with an image it
  // also brings the cached bounds up to date, so the test below can usually limit the fill to the
  // box.
  channel_push_undo (mask);
  // With the bounds known only the box can hold pixels.
  if (mask->bounds_known && !mask->empty)
    fill_area (mask, mask->x1, mask->y1, mask->x2 - mask->x1, mask->y2 - mask->y1, 0);
  else
    fill_area (mask, 0, 0, mask->drawable.width, mask->drawable.height, 0);
  cache_whole (mask, TRUE);
}

void channel_all (VeskChannel *mask)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));

  channel_push_undo (mask);
  fill_area (mask, 0, 0, mask->drawable.width, mask->drawable.height, 255);
  // Every pixel is 255 now, so the box is the whole channel and no scan is needed.
  cache_whole (mask, FALSE);
}

// Runs every pixel through the table and frees it, so callers pass a new table and must not use it
// afterwards. Only the bounds are reset here; the outlines were already dropped by the
// channel_push_undo that precedes each call.
static void apply_lut (VeskChannel *mask, VeskLut *lut)
{
  PixelRegion maskPR;
  pixel_region_init (&maskPR, mask->drawable.tiles, 0, 0, mask->drawable.width,
                     mask->drawable.height, TRUE);
  pixel_regions_process_parallel (vesk_lut_process_in_place, lut, 1, &maskPR);
  vesk_lut_free (lut);
  mask->bounds_known = FALSE;
}

void channel_invert (VeskChannel *mask)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));

  channel_push_undo (mask);
  apply_lut (mask, invert_lut_new (1));
}

void channel_sharpen (VeskChannel *mask)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));

  channel_push_undo (mask);
  apply_lut (mask, threshold_lut_new (0.5, 1));
}

// Runs the region operation over the mask's box widened by (dx, dy) on each
// side within the channel, the mask recorded for undo first; nothing for a
// mask without pixels.
template <typename RegionOperation>
static void process_widened (VeskChannel *mask, int dx, int dy, RegionOperation operation)
{
  int x1, y1, x2, y2;
  if (!channel_bounds (mask, &x1, &y1, &x2, &y2) || channel_is_empty (mask))
    return;
  // The box is widened in 64 bits so that a large radius cannot overflow, then cut to the channel.
  // The ring gives the operation room to write outside the old pixels.
  x1 = int (std::max<gint64> (0, gint64 (x1) - dx));
  y1 = int (std::max<gint64> (0, gint64 (y1) - dy));
  x2 = int (std::min<gint64> (mask->drawable.width, gint64 (x2) + dx));
  y2 = int (std::min<gint64> (mask->drawable.height, gint64 (y2) + dy));

  channel_push_undo (mask);
  PixelRegion maskPR;
  pixel_region_init (&maskPR, mask->drawable.tiles, x1, y1, x2 - x1, y2 - y1, TRUE);
  operation (&maskPR);
  // The operation can move the edges either way, so the box is scanned again when next needed.
  mask->bounds_known = FALSE;
}

void channel_border (VeskChannel *mask, int radius_x, int radius_y)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  if (radius_x < 0 || radius_y < 0)
    return;

  process_widened (mask, radius_x, radius_y,
                   [=] (PixelRegion *maskPR) { border_region (maskPR, radius_x, radius_y); });
}

// Widens the mask by the radii. Two radii of 0 change nothing, two that are 0 or negative become a
// shrink by their absolute values, and radii of opposite sign are ignored.
void channel_grow (VeskChannel *mask, int radius_x, int radius_y)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  if (radius_x == 0 && radius_y == 0)
    return;
  if (radius_x <= 0 && radius_y <= 0)
    {
      // The negated radii are 0 or more and not both 0, so channel_shrink does its own work and
      // does not call back here.
      channel_shrink (mask, -radius_x, -radius_y, FALSE);
      return;
    }
  if (radius_x < 0 || radius_y < 0)
    return;

  process_widened (mask, radius_x, radius_y,
                   [=] (PixelRegion *maskPR) { fatten_region (maskPR, radius_x, radius_y); });
}

// The counterpart of channel_grow with the same rules for signs: (-2, -3) grows by (2, 3), while
// (2, -3) does nothing.
void channel_shrink (VeskChannel *mask, int radius_x, int radius_y, gboolean edge_lock)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  if (radius_x == 0 && radius_y == 0)
    return;
  if (radius_x <= 0 && radius_y <= 0)
    {
      channel_grow (mask, -radius_x, -radius_y);
      return;
    }
  if (radius_x < 0 || radius_y < 0)
    return;

  // One pixel more on each side, so that the unselected ring around the
  // box erodes it and only the channel's own edge can be locked.
  process_widened (mask, 1, 1, [=] (PixelRegion *maskPR) {
    thin_region (maskPR, radius_x, radius_y, edge_lock);
  });
}

void channel_translate (VeskChannel *mask, int off_x, int off_y)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));

  channel_push_undo (mask);

  int x1, y1, x2, y2;
  // An empty mask stays empty wherever it moves.
  if (!channel_bounds (mask, &x1, &y1, &x2, &y2))
    return;

  const VeskDrawable *d = &mask->drawable;
  // The moved box is cut to the channel; what would land outside is lost. With x1 = 10, x2 = 30
  // and off_x = -20 the box becomes [0, 10).
  const int nx1 = int (std::clamp<gint64> (gint64 (x1) + off_x, 0, d->width));
  const int ny1 = int (std::clamp<gint64> (gint64 (y1) + off_y, 0, d->height));
  const int nx2 = int (std::clamp<gint64> (gint64 (x2) + off_x, 0, d->width));
  const int ny2 = int (std::clamp<gint64> (gint64 (y2) + off_y, 0, d->height));
  const int w = nx2 - nx1;
  const int h = ny2 - ny1;

  // The whole box has moved outside, so the mask becomes empty.
  if (w <= 0 || h <= 0)
    {
      fill_area (mask, 0, 0, d->width, d->height, 0);
      cache_whole (mask, TRUE);
      return;
    }

  // The surviving part is read from its old place, nx1 - off_x: in the example above 0 + 20 = 20,
  // so columns 20 to 29 are kept. It goes into separate tiles because old and new place can
  // overlap and the fill below wipes the mask.
  TileManager *moved = copy_region_to_new (d->tiles, nx1 - off_x, ny1 - off_y, w, h);

  fill_area (mask, 0, 0, d->width, d->height, 0);

  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, moved, 0, 0, w, h, FALSE);
  pixel_region_init (&destPR, d->tiles, nx1, ny1, w, h, TRUE);
  copy_region (&srcPR, &destPR);
  tile_manager_destroy (moved);
  cache_box (mask, nx1, ny1, nx2, ny2);
}

void channel_layer_alpha (VeskChannel *mask, VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  vesk_return_if_fail (VESK_IS_LAYER (layer));

  channel_push_undo (mask);
  VeskDrawable *md = &mask->drawable;
  // The layer may cover only part of the mask, so everything it does not reach has to be 0 first.
  fill_area (mask, 0, 0, md->width, md->height, 0);

  VeskDrawable *ld = &layer->drawable;
  int x1, y1, x2, y2;
  if (clamp_rect (mask, ld->offset_x, ld->offset_y, ld->width, ld->height, &x1, &y1, &x2, &y2))
    {
      PixelRegion srcPR, destPR;
      // The overlap is in mask coordinates; subtracting the layer's offsets turns it into the
      // layer's own, in which its tiles are addressed.
      pixel_region_init (&srcPR, ld->tiles, x1 - ld->offset_x, y1 - ld->offset_y, x2 - x1,
                         y2 - y1, FALSE);
      pixel_region_init (&destPR, md->tiles, x1, y1, x2 - x1, y2 - y1, TRUE);
      extract_alpha_region (&srcPR, nullptr, &destPR);
    }
  mask->bounds_known = FALSE;
}

void channel_load (VeskChannel *mask, VeskChannel *channel)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  vesk_return_if_fail (VESK_IS_CHANNEL (channel));

  channel_push_undo (mask);
  // The copy is limited to the size both have in common, from the top left corner, so neither
  // channel is accessed beyond its edge.
  const int w = std::min (mask->drawable.width, channel->drawable.width);
  const int h = std::min (mask->drawable.height, channel->drawable.height);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, channel->drawable.tiles, 0, 0, w, h, FALSE);
  pixel_region_init (&destPR, mask->drawable.tiles, 0, 0, w, h, TRUE);
  copy_region (&srcPR, &destPR);
  mask->bounds_known = FALSE;
}

// Resets the bounds and emptiness only; code that changed pixels must clear boundary_known as
// well, as channel_pixels_changed does.
void channel_invalidate_bounds (VeskChannel *mask)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  mask->bounds_known = FALSE;
}

// Accepts any drawable and ignores those that are not channels, so callers need not check the
// type. Bounds and outlines are both dropped, and when the channel is its image's selection the
// image's own mask state is invalidated too.
void channel_pixels_changed (VeskDrawable *drawable)
{
  if (!VESK_IS_CHANNEL (drawable))
    return;
  VeskChannel *channel = VESK_CHANNEL (drawable);
  channel_invalidate_bounds (channel);
  channel->boundary_known = FALSE;
  if (drawable->image && channel == drawable->image->selection)
    vimage_mask_invalidate (drawable->image);
}
