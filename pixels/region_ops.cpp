// Region operations: fill, blend, copy with tile sharing, alpha, masks, cut
// and copy rows, premultiplication and convolution.

#include "pixels/region_ops.h"

#include "config/vesk_check.h"
#include "pixels/fast_paths.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_processor.h"
#include "pixels/pixel_region.h"
#include "pixels/stream_copy.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Fast path "color_pixels_vector": n bytes of the colour repeated, sixteen
// at a time from the first sixteen-byte boundary.  The repeat of 1, 2 and
// 4 bytes divides 16, that of 3 bytes divides 48: three vectors.
void pattern_fill (guchar *dest, std::size_t n, const guchar *colour, int bytes, bool stream)
{
  // One repeated byte has no phase to keep, so memset does the whole job; a streamed fill goes on
  // to the vector stores below.
  if (bytes == 1 && !stream)
    {
      std::memset (dest, colour[0], n);
      return;
    }
  // Bytes up to the next sixteen-byte boundary, at most n. An address ending in 5 gives (16 - 5) &
  // 15 = 11, an aligned one 16 & 15 = 0.
  std::size_t head = std::min<std::size_t> ((16 - (reinterpret_cast<std::uintptr_t> (dest) & 15)) & 15, n);
  for (std::size_t k = 0; k < head; k++)
    dest[k] = colour[k % bytes];

  guchar pattern[64];
  for (int k = 0; k < 64; k++)
    pattern[k] = colour[k % bytes];
  // How many different vectors follow one another before the pattern repeats.
  const int period = bytes == 3 ? 3 : 1;
  guchar vectors[3][16];
  // Each vector starts at the colour byte due at its place. With head 11 and 3 bytes per pixel the
  // three start at colour bytes 2, 0 and 1, and after 48 bytes the order begins anew.
  for (int v = 0; v < period; v++)
    std::memcpy (vectors[v], pattern + (head + 16 * v) % bytes, 16);

  guchar *d = dest + head;
  std::size_t left = n - head;
  // The vector due next. The loops over whole groups leave it at 0, as a group ends where the
  // pattern starts again.
  int v = 0;
#ifdef __SSE2__
  // The stores below need sixteen-byte alignment, which the head has provided; the vectors array
  // itself has no such guarantee and is loaded unaligned.
  const __m128i v0 = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (vectors[0]));
  if (period == 1)
    {
      // 64 bytes a step: a whole cache line for the write combiner.
      if (stream)
        for (; left >= 64; left -= 64, d += 64)
          for (int k = 0; k < 4; k++)
            _mm_stream_si128 (reinterpret_cast<__m128i *> (d + 16 * k), v0);
      else
        for (; left >= 64; left -= 64, d += 64)
          for (int k = 0; k < 4; k++)
            _mm_store_si128 (reinterpret_cast<__m128i *> (d + 16 * k), v0);
      for (; left >= 16; left -= 16, d += 16)
        _mm_store_si128 (reinterpret_cast<__m128i *> (d), v0);
    }
  else
    {
      const __m128i v1 = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (vectors[1]));
      const __m128i v2 = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (vectors[2]));
      if (stream)
        for (; left >= 48; left -= 48, d += 48)
          {
            _mm_stream_si128 (reinterpret_cast<__m128i *> (d), v0);
            _mm_stream_si128 (reinterpret_cast<__m128i *> (d + 16), v1);
            _mm_stream_si128 (reinterpret_cast<__m128i *> (d + 32), v2);
          }
      else
        for (; left >= 48; left -= 48, d += 48)
          {
            _mm_store_si128 (reinterpret_cast<__m128i *> (d), v0);
            _mm_store_si128 (reinterpret_cast<__m128i *> (d + 16), v1);
            _mm_store_si128 (reinterpret_cast<__m128i *> (d + 32), v2);
          }
      // Up to two vectors remain after the groups of three. v moves along with them, so the tail
      // picks the right one.
      for (; left >= 16; left -= 16, d += 16)
        {
          std::memcpy (d, vectors[v], 16);
          v = v + 1 == period ? 0 : v + 1;
        }
    }
#else
  for (; left >= 16; left -= 16, d += 16)
    {
      std::memcpy (d, vectors[v], 16);
      v = v + 1 == period ? 0 : v + 1;
    }
#endif
  // The tail continues the phase of the last vector.
  std::memcpy (d, vectors[v], left);
}

// n bytes of pixels of the colour (n a multiple of bytes).
void fill_bytes (guchar *dest, std::size_t n, const guchar *colour, int bytes, bool stream)
{
  // Decided on the first call and kept. Both ways write the same bytes; color_pixels takes a pixel
  // count, hence the division, and has no streamed form.
  static const bool vector = fast_path_enabled ("color_pixels_vector");
  if (vector)
    pattern_fill (dest, n, colour, bytes, stream);
  else
    color_pixels (dest, colour, int (n / bytes), bytes);
}

// What one destination cell (the part of one dest tile the copy covers)
// reads: up to four source tiles, split at sx's and sy's next tile
// boundaries.
struct CellSource
{
  // The cell's first pixel in the source plane, and its size in pixels.
  int sx, sy, w, h;
  // Columns taken from the left tile and rows taken from the upper one; equal to w or h when no
  // boundary is crossed. If tiles were 64 wide, a cell of 64 columns starting at source column 50
  // would split after 14, leaving 50 for the right tile.
  int split_x, split_y;
  Tile *tiles[2][2];      // locked for reading while the cell is copied

  // A cell is no larger than one tile, so it crosses at most one boundary each way and two by two
  // tiles are enough.
  CellSource (TileManager *tm, int sx_, int sy_, int w_, int h_)
    : sx (sx_), sy (sy_), w (w_), h (h_),
      split_x (std::min (w_, TILE_WIDTH - sx_ % TILE_WIDTH)),
      split_y (std::min (h_, TILE_HEIGHT - sy_ % TILE_HEIGHT)),
      tiles{ { nullptr, nullptr }, { nullptr, nullptr } }
  {
    // The second row or column of tiles is asked for only when the cell reaches it; otherwise its
    // entries stay none, and the position asked for could even lie outside the plane.
    for (int r = 0; r < (split_y < h ? 2 : 1); r++)
      for (int c = 0; c < (split_x < w ? 2 : 1); c++)
        tiles[r][c] = tile_manager_get_tile (tm, sx + c * split_x, sy + r * split_y, TRUE, FALSE);
  }
  ~CellSource ()
  {
    // Gives back just the locks that were taken, as unchanged tiles.
    for (auto &row : tiles)
      for (Tile *t : row)
        if (t)
          tile_release (t, FALSE);
  }
  // A copy would release the same locks a second time.
  CellSource (const CellSource &) = delete;
  CellSource &operator= (const CellSource &) = delete;

  // Row j's bytes from the left (c 0) or right (c 1) source tile; none
  // when the cell has no right tile.
  const guchar *row (int j, int c) const
  {
    const Tile *t = tiles[j < split_y ? 0 : 1][c];
    if (!t)
      return nullptr;
    // The split falls on the right tile's left edge, so its bytes start at column 0, while the
    // left tile starts at sx's column. The row length is the tile's own, as the two may differ in
    // width.
    return t->data + (std::size_t ((sy + j) % TILE_HEIGHT) * t->ewidth
                      + (c ? 0 : sx % TILE_WIDTH)) * t->bpp;
  }
};

// The rows a cell copies from one source tile row (the upper or the lower
// one), as streamed parts: its left tile gives left_bytes of each row, its
// right one (when there is one) the rest.
StreamCopyPart cell_part (const CellSource &cell, Tile *dtile, int x, int y, int j0, int j1)
{
  // The tiles are picked by j0 alone, so the rows j0 to j1 - 1 must all lie on one side of
  // split_y. copy_tiled calls this once for each side.
  const Tile *left = cell.tiles[j0 < cell.split_y ? 0 : 1][0];
  const Tile *right = cell.tiles[j0 < cell.split_y ? 0 : 1][1];
  StreamCopyPart p;
  p.dest = tile_data_pointer (dtile, x % TILE_WIDTH, (y + j0) % TILE_HEIGHT);
  p.dest_stride = std::size_t (dtile->ewidth) * dtile->bpp;
  p.a = cell.row (j0, 0);
  // The lo and hi pointers bound the whole tile's data, hi being one past its last byte, while a
  // itself points at the first byte the cell needs.
  p.a_lo = left->data;
  p.a_hi = left->data + tile_size (left);
  p.a_stride = std::size_t (left->ewidth) * left->bpp;
  // Without a right tile these fields are none and 0, and the right byte count that goes with them
  // is 0 as well.
  p.b = right ? cell.row (j0, 1) : nullptr;
  p.b_lo = right ? right->data : nullptr;
  p.b_hi = right ? right->data + tile_size (right) : nullptr;
  p.b_stride = right ? std::size_t (right->ewidth) * right->bpp : 0;
  p.rows = j1 - j0;
  return p;
}

// Copies src's rectangle to dest's when both are tiled planes: one dest tile
// at a time, each row put together from the (up to four) source tiles it
// draws on, and whole tiles that line up shared instead of copied.
void copy_tiled (PixelRegion *src, PixelRegion *dest)
{
  const int bytes = src->bytes;
  // Added to a destination position, these give the source position; they hold for the whole
  // rectangle.
  const int dx = src->x - dest->x;
  const int dy = src->y - dest->y;
  const int x_end = dest->x + dest->w, y_end = dest->y + dest->h;
  // Judged on the whole rectangle, not on a cell, so one copy is either streamed throughout or not
  // at all.
  const bool stream = stream_copy_wanted (std::size_t (src->w) * std::size_t (src->h) * bytes);

  for (int y = dest->y; y < y_end; )
    {
      // Up to the next tile boundary of the destination, or the end of the rectangle. The first
      // and last bands may be lower than a tile.
      const int h = std::min (TILE_HEIGHT - y % TILE_HEIGHT, y_end - y);
      for (int x = dest->x; x < x_end; )
        {
          const int w = std::min (TILE_WIDTH - x % TILE_WIDTH, x_end - x);
          const int sx = x + dx, sy = y + dy;

          // Sharing replaces a whole tile, so the cell has to begin at a tile corner in both
          // planes.
          if (x % TILE_WIDTH == 0 && y % TILE_HEIGHT == 0 && sx % TILE_WIDTH == 0
              && sy % TILE_HEIGHT == 0)
            {
              Tile *stile = tile_manager_get_tile (src->tiles, sx, sy, FALSE, FALSE);
              Tile *dtile = tile_manager_get_tile (dest->tiles, x, y, FALSE, FALSE);
              // Both tiles must be exactly as large as the cell. Edge tiles can be shared too when
              // they match: two tiles 20 wide and a cell 20 wide pass, but a wider source tile
              // does not, and the cell is copied.
              if (stile->ewidth == w && stile->eheight == h && dtile->ewidth == w
                  && dtile->eheight == h)
                {
                  tile_manager_map_over_tile (dest->tiles, dtile, stile);
                  x += w;
                  // A shared cell takes no lock in this loop, so it skips the copy and the release
                  // below.
                  continue;
                }
            }

          Tile *dtile = tile_manager_get_tile (dest->tiles, x, y, TRUE, TRUE);
          // Built for this cell and destroyed at the end of the loop body, which releases the
          // source tiles once the rows have been copied.
          const CellSource cell (src->tiles, sx, sy, w, h);
          const std::size_t left_bytes = std::size_t (cell.split_x) * bytes;
          // 0 when the cell draws on no right tile.
          const std::size_t right_bytes = std::size_t (w - cell.split_x) * bytes;
          if (stream)
            {
              // The right tile's whole rows are fetched: the next cell
              // along reads the rest of them.
              const Tile *right = cell.tiles[0][1];
              StreamCopyPart parts[2];
              int nparts = 0;
              // The rows above the split and, if there are any, those below it come from different
              // tiles and so make separate parts.
              parts[nparts++] = cell_part (cell, dtile, x, y, 0, cell.split_y);
              if (cell.split_y < h)
                parts[nparts++] = cell_part (cell, dtile, x, y, cell.split_y, h);
              stream_copy_parts (parts, nparts, left_bytes, right_bytes,
                                 right ? std::size_t (right->ewidth) * bytes : 0);
            }
          else
            for (int j = 0; j < h; j++)
              {
                guchar *d = tile_data_pointer (dtile, x % TILE_WIDTH, (y + j) % TILE_HEIGHT);
                std::memcpy (d, cell.row (j, 0), left_bytes);
                // Without a right tile cell.row answers none, which must not reach memcpy.
                if (right_bytes)
                  std::memcpy (d + left_bytes, cell.row (j, 1), right_bytes);
              }
          tile_release (dtile, TRUE);
          x += w;
        }
      y += h;
    }
  if (stream)
    stream_copy_fence ();
}

// Row-function drivers over the region processor: each gets the caller's
// data and the portion's regions.

struct MaskAlphaOp
{
  // From 0 to 255; at 255 the row functions use the mask value by itself.
  int opacity;
  // True raises the alpha by the mask, false scales it down.
  bool combine;
};

void mask_alpha_portion (MaskAlphaOp *op, PixelRegion *src, PixelRegion *mask)
{
  // Works on the region copies that the processor passes in; the pixels behind src are changed in
  // place.
  for (int j = 0; j < src->h; j++)
    {
      guchar *s = src->data + j * src->rowstride;
      const guchar *m = mask->data + j * mask->rowstride;
      if (op->combine)
        combine_mask_and_alpha_channel (s, m, op->opacity, src->w, src->bytes);
      else
        apply_mask_to_alpha_channel (s, m, op->opacity, src->w, src->bytes);
    }
}

// A walk of one to four regions calling `row` (j = the row of the portion)
// for every row of every portion.
template <typename Row>
void walk_rows (Row row, PixelRegion *a, PixelRegion *b = nullptr, PixelRegion *c = nullptr,
                int n = 0)
{
  // The last region given decides the count, so a none in the middle still has its slot: with a
  // and c given and b none, n is 3.
  if (n == 0)
    n = c ? 3 : b ? 2 : 1;
  // a sets the size of the walk and the number of rows in each portion, so it must be given. The
  // regions' fields change with each portion, and `row` therefore has to read them afresh through
  // row_of.
  for (PixelRegionIterator *pr = pixel_regions_register (n, a, b, c); pr;
       pr = pixel_regions_process (pr))
    for (int j = 0; j < a->h; j++)
      row (j);
}

inline guchar *row_of (PixelRegion *PR, int j)
{
  return PR->data + j * PR->rowstride;
}

} // namespace

// ---------------------------------------------------------------------------
// Region operations.

void color_region (PixelRegion *dest, const guchar *colour)
{
  vesk_return_if_fail (dest != nullptr && colour != nullptr);
  const int bytes = dest->bytes;
  // Taken before the walk, which replaces w and h with the size of a portion.
  const bool stream = stream_copy_wanted (std::size_t (dest->w) * std::size_t (dest->h) * bytes);

  for (PixelRegionIterator *pr = pixel_regions_register (1, dest); pr;
       pr = pixel_regions_process (pr))
    {
      const std::size_t row = std::size_t (dest->w) * bytes;
      // With no gap between rows the portion is filled in a single run. For 64 pixels of 3 bytes
      // that means a rowstride of 192; a row holds whole pixels, so the colour stays in phase from
      // one row to the next.
      if (row == std::size_t (dest->rowstride))
        fill_bytes (dest->data, row * dest->h, colour, bytes, stream);
      else
        for (int j = 0; j < dest->h; j++)
          fill_bytes (row_of (dest, j), row, colour, bytes, stream);
    }
  // Streamed stores are weakly ordered, so a fence has to follow the last one before other code
  // relies on the pixels. One for the whole walk is enough.
  if (stream)
    stream_copy_fence ();
}

void blend_region (PixelRegion *src1, PixelRegion *src2, PixelRegion *dest, int blend)
{
  vesk_return_if_fail (src1 && src2 && dest);
  // The pixel size is taken from src1 and used for all three regions, so they must agree in it.
  walk_rows ([&] (int j) {
               blend_pixels (row_of (src1, j), row_of (src2, j), row_of (dest, j), blend, src1->w,
                             src1->bytes);
             },
             src1, src2, dest);
}

void copy_region (PixelRegion *src, PixelRegion *dest)
{
  vesk_return_if_fail (src != nullptr && dest != nullptr);
  vesk_return_if_fail (src->bytes == dest->bytes);
  // An empty rectangle is a normal case and passes without a message.
  if (src->w <= 0 || src->h <= 0)
    return;

  // Two planes go through copy_tiled, which can share whole tiles; the walk below handles copies
  // with a plain buffer on one or both sides.
  if (src->tiles && dest->tiles)
    {
      // Nothing is clipped: a rectangle that leaves either plane is refused as a whole.
      vesk_return_if_fail (src->x >= 0 && src->y >= 0 && src->x + src->w <= src->tiles->width
                           && src->y + src->h <= src->tiles->height);
      vesk_return_if_fail (dest->x >= 0 && dest->y >= 0
                           && dest->x + src->w <= dest->tiles->width
                           && dest->y + src->h <= dest->tiles->height);
      // The destination rectangle is the source's size.
      PixelRegion sized = *dest;
      // Set on a copy, so the caller's dest keeps its own size.
      sized.w = src->w;
      sized.h = src->h;
      copy_tiled (src, &sized);
      return;
    }

  const bool stream = stream_copy_wanted (std::size_t (src->w) * std::size_t (src->h) * src->bytes);
  for (PixelRegionIterator *pr = pixel_regions_register (2, src, dest); pr;
       pr = pixel_regions_process (pr))
    {
      const std::size_t row = std::size_t (src->w) * src->bytes;
      // Both sides need gapless rows before the portion may be copied as one block; a gap on one
      // side would shift the rows against each other.
      if (row == std::size_t (src->rowstride) && row == std::size_t (dest->rowstride))
        stream_copy_bytes (dest->data, src->data, row * src->h, stream);
      else
        for (int j = 0; j < src->h; j++)
          stream_copy_bytes (row_of (dest, j), row_of (src, j), row, stream);
    }
  if (stream)
    stream_copy_fence ();
}

TileManager *copy_region_to_new (TileManager *src, int x, int y, int width, int height)
{
  vesk_return_val_if_fail (src != nullptr, nullptr);
  // The new plane passes to the caller.
  TileManager *copy = tile_manager_new (width, height, src->bpp);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, src, x, y, width, height, FALSE);
  // The copy starts at (0, 0), so source tiles can be shared when x and y are multiples of the
  // tile size; with other offsets the pixels are copied.
  pixel_region_init (&destPR, copy, 0, 0, width, height, TRUE);
  copy_region (&srcPR, &destPR);
  return copy;
}

void add_alpha_region (PixelRegion *src, PixelRegion *dest)
{
  vesk_return_if_fail (src && dest);
  // src->bytes is the size without alpha; dest must have one byte more per pixel.
  walk_rows ([&] (int j) { add_alpha_pixels (row_of (src, j), row_of (dest, j), src->w, src->bytes); },
             src, dest);
}

void flatten_region (PixelRegion *src, PixelRegion *dest, const guchar *background)
{
  vesk_return_if_fail (src && dest && background);
  // The other way round from add_alpha_region: src->bytes includes the alpha, and dest has one
  // byte less per pixel.
  walk_rows ([&] (int j) {
               flatten_pixels (row_of (src, j), row_of (dest, j), background, src->w, src->bytes);
             },
             src, dest);
}

void extract_alpha_region (PixelRegion *src, PixelRegion *mask, PixelRegion *dest)
{
  vesk_return_if_fail (src && dest);
  // The mask is optional. Its slot in the walk stays empty then, and the row function is given
  // none. dest receives one byte per pixel.
  walk_rows ([&] (int j) {
               extract_alpha_pixels (row_of (src, j), mask ? row_of (mask, j) : nullptr,
                                     row_of (dest, j), src->w, src->bytes);
             },
             src, mask, dest, 3);
}

void extract_from_region (PixelRegion *src, PixelRegion *dest, PixelRegion *mask,
                          const guchar *colormap, const guchar *background, int base_type,
                          gboolean has_alpha, gboolean cut)
{
  vesk_return_if_fail (src && dest && background);
  // Relies on the base types lying in one run of values from EXTRACT_RGB to EXTRACT_INDEXED.
  vesk_return_if_fail (base_type >= EXTRACT_RGB && base_type <= EXTRACT_INDEXED);
  vesk_return_if_fail (base_type != EXTRACT_INDEXED || colormap);
  // With cut set the row functions also write to src, so a tiled src must then have been
  // initialised as dirty.
  walk_rows ([&] (int j) {
               const guchar *m = mask ? row_of (mask, j) : nullptr;
               if (base_type == EXTRACT_INDEXED)
                 extract_from_indexed_pixels (row_of (src, j), row_of (dest, j), m, colormap,
                                              background, cut, src->w, src->bytes, has_alpha);
               else
                 extract_from_inten_pixels (row_of (src, j), row_of (dest, j), m, background,
                                            cut, src->w, src->bytes, has_alpha);
             },
             src, dest, mask, 3);
}

void swap_region (PixelRegion *src, PixelRegion *dest)
{
  vesk_return_if_fail (src && dest && src->bytes == dest->bytes);
  // The swap works on bytes, hence the product. Both regions are written, so both need to be dirty
  // when tiled.
  walk_rows ([&] (int j) { swap_pixels (row_of (src, j), row_of (dest, j), src->w * src->bytes); },
             src, dest);
}

void apply_mask_to_region (PixelRegion *src, PixelRegion *mask, int opacity)
{
  vesk_return_if_fail (src && mask && mask->bytes == 1);
  // May live on the stack: without a progress function the run goes to its end before the call
  // returns.
  MaskAlphaOp op = { opacity, false };
  pixel_regions_process_parallel (mask_alpha_portion, &op, 2, src, mask);
}

void combine_mask_and_region (PixelRegion *src, PixelRegion *mask, int opacity)
{
  vesk_return_if_fail (src && mask && mask->bytes == 1);
  MaskAlphaOp op = { opacity, true };
  pixel_regions_process_parallel (mask_alpha_portion, &op, 2, src, mask);
}

void copy_gray_to_region (PixelRegion *src, PixelRegion *dest)
{
  vesk_return_if_fail (src && dest && src->bytes == 1);
  // dest->bytes counts the alpha: the gray value is repeated in the bytes before it.
  walk_rows ([&] (int j) {
               copy_gray_to_inten_a_pixels (row_of (src, j), row_of (dest, j), src->w, dest->bytes);
             },
             src, dest);
}

void multiply_alpha_region (PixelRegion *region)
{
  vesk_return_if_fail (region && (region->bytes == 2 || region->bytes == 4));
  const int alpha = region->bytes - 1;
  walk_rows ([&] (int j) {
               guchar *p = row_of (region, j);
               for (int i = 0; i < region->w; i++, p += region->bytes)
                 {
                   // The alpha as a fraction. Adding 0.5 before the cut to int rounds to nearest:
                   // a value of 200 at alpha 128 gives 100.39, stored as 100.
                   const double a = p[alpha] / 255.0;
                   for (int b = 0; b < alpha; b++)
                     p[b] = guchar (int (a * p[b] + 0.5));
                 }
             },
             region);
}

void separate_alpha_region (PixelRegion *region)
{
  vesk_return_if_fail (region && (region->bytes == 2 || region->bytes == 4));
  const int alpha = region->bytes - 1;
  walk_rows ([&] (int j) {
               guchar *p = row_of (region, j);
               for (int i = 0; i < region->w; i++, p += region->bytes)
                 {
                   // Alpha 0 would divide by zero, and at 255 the factor is 1 and nothing would
                   // change.
                   if (p[alpha] == 0 || p[alpha] == 255)
                     continue;
                   // Undoes multiply_alpha_region up to rounding: 100 at alpha 128 becomes 199,
                   // not the 200 it came from. A colour larger than its alpha would pass 255, such
                   // as 200 at alpha 128 giving 398, and is held at 255.
                   const double recip = 255.0 / p[alpha];
                   for (int b = 0; b < alpha; b++)
                     p[b] = guchar (std::min (int (recip * p[b] + 0.5), 255));
                 }
             },
             region);
}

void convolve_region (PixelRegion *src, PixelRegion *dest, const int *kernel, int size,
                      int divisor, int mode)
{
  vesk_return_if_fail (src && dest && kernel && size > 0);
  // The kernel reads rows and columns around each pixel, beyond what a portion would show, so both
  // regions must be plain buffers. They must not overlap either, as src is still read after
  // earlier rows of dest are written.
  vesk_return_if_fail (!src->tiles && !dest->tiles && src->data && dest->data);
  vesk_return_if_fail (src->bytes == dest->bytes);
  vesk_return_if_fail (divisor != 0);
  const int w = src->w, h = src->h, bytes = src->bytes;
  if (w < size - 1 || h < size - 1)
    return;

  // Pixels nearer to the edge than this are copied unfiltered. Size 5 gives 2, so in 10 rows the
  // rows 2 to 7 are filtered.
  const int margin = size / 2;
  const int offset = mode == CONVOLVE_NEGATIVE ? 128 : 0;
  const std::size_t row_bytes = std::size_t (w) * bytes;

  for (int y = 0; y < h; y++)
    {
      const guchar *s = src->data + std::size_t (y) * src->rowstride;
      guchar *d = dest->data + std::size_t (y) * dest->rowstride;
      if (y < margin || y >= h - margin)
        {
          std::memcpy (d, s, row_bytes);
          continue;
        }
      // Never less than margin, which together with the min below covers very narrow images: with
      // size 2 and w 1 the left copy takes the one pixel and the filter loop does not run.
      const int inner_end = std::max (w - margin, margin);
      std::memcpy (d, s, std::size_t (std::min (margin, w)) * bytes);
      for (int x = margin; x < inner_end; x++)
        for (int b = 0; b < bytes; b++)
          {
            long sum = 0;
            // Runs through the size·size kernel values row by row, starting over for each byte of
            // each pixel. An alpha byte is filtered like the colours.
            const int *k = kernel;
            for (int r = 0; r < size; r++)
              {
                // Points at byte b of the leftmost pixel in row r of the window; steps of `bytes`
                // then stay in the same channel.
                const guchar *window = src->data + std::size_t (y - margin + r) * src->rowstride
                                       + std::size_t (x - margin) * bytes + b;
                for (int c = 0; c < size; c++)
                  sum += long (*k++) * window[c * bytes];
              }
            // The division drops the fraction towards zero before the offset is added: a sum of
            // -10 with divisor 4 gives -2, and 126 in the negative mode.
            long value = sum / divisor + offset;
            if (mode == CONVOLVE_ABSOLUTE && value < 0)
              value = -value;
            d[std::size_t (x) * bytes + b] = guchar (std::clamp (value, 0L, 255L));
          }
      // The right edge, copied like the left one.
      if (inner_end < w)
        std::memcpy (d + std::size_t (inner_end) * bytes, s + std::size_t (inner_end) * bytes,
                     std::size_t (w - inner_end) * bytes);
    }
}

// ---------------------------------------------------------------------------
// Row functions.

void color_pixels (guchar *dest, const guchar *colour, int length, int bytes)
{
  switch (bytes)
    {
    case 1:
      // A negative length would turn into a huge size_t; the loops of the other cases simply do
      // not run for one.
      std::memset (dest, colour[0], std::size_t (std::max (length, 0)));
      break;
    case 2:
      {
        guint16 word;
        // The pixel is moved as one word through memcpy, so neither colour nor dest needs to be
        // aligned.
        std::memcpy (&word, colour, 2);
        for (int i = 0; i < length; i++)
          std::memcpy (dest + 2 * i, &word, 2);
        break;
      }
    case 4:
      {
        guint32 word;
        std::memcpy (&word, colour, 4);
        for (int i = 0; i < length; i++)
          std::memcpy (dest + 4 * i, &word, 4);
        break;
      }
    // Byte by byte for the remaining sizes, 3 among them.
    default:
      for (int i = 0; i < length; i++, dest += bytes)
        for (int b = 0; b < bytes; b++)
          dest[b] = colour[b];
      break;
    }
}

void blend_pixels (const guchar *src1, const guchar *src2, guchar *dest, int blend, int length,
                   int bytes)
{
  // blend has to lie between 0 and 255: 0 gives src1, 255 gives src2.
  const int keep = 255 - blend;
  const int n = length * bytes;
  // The fraction is dropped: 10 and 20 at blend 128 give (1270 + 2560) / 255 = 15.
  for (int i = 0; i < n; i++)
    dest[i] = guchar ((src1[i] * keep + src2[i] * blend) / 255);
}

void shade_pixels (const guchar *src, guchar *dest, const guchar *colour, int blend, int length,
                   int bytes, gboolean has_alpha)
{
  const int keep = 255 - blend;
  // The alpha byte is left out of the blend and copied as it is, so colour needs no entry for it.
  const int colour_bytes = has_alpha ? bytes - 1 : bytes;
  for (int i = 0; i < length; i++, src += bytes, dest += bytes)
    {
      for (int b = 0; b < colour_bytes; b++)
        dest[b] = guchar ((src[b] * keep + colour[b] * blend) / 255);
      if (has_alpha)
        dest[bytes - 1] = src[bytes - 1];
    }
}

void extract_alpha_pixels (const guchar *src, const guchar *mask, guchar *dest, int length,
                           int bytes)
{
  const int alpha = bytes - 1;
  // No mask counts as 255 for all pixels.
  for (int i = 0; i < length; i++, src += bytes)
    dest[i] = guchar (mul8 (src[alpha], mask ? mask[i] : 255));
}

void swap_pixels (guchar *a, guchar *b, int n)
{
  for (int i = 0; i < n; i++)
    std::swap (a[i], b[i]);
}

void scale_pixels (const guchar *src, guchar *dest, int length, int scale)
{
  for (int i = 0; i < length; i++)
    dest[i] = guchar (mul8 (scale, src[i]));
}

void add_alpha_pixels (const guchar *src, guchar *dest, int length, int bytes)
{
  // dest runs ahead of src by one byte per pixel, so the buffers must not overlap: with 3 bytes,
  // the first alpha would land on the second source pixel.
  for (int i = 0; i < length; i++, src += bytes, dest += bytes + 1)
    {
      for (int b = 0; b < bytes; b++)
        dest[b] = src[b];
      dest[bytes] = 255;
    }
}

void flatten_pixels (const guchar *src, guchar *dest, const guchar *background, int length,
                     int bytes)
{
  const int alpha = bytes - 1;
  for (int i = 0; i < length; i++, src += bytes, dest += alpha)
    {
      const int a = src[alpha];
      // The two weights, a and 255 - a, add up to 255. background needs one entry per colour byte
      // and none for alpha.
      for (int b = 0; b < alpha; b++)
        dest[b] = guchar (mul8 (src[b], a) + mul8 (background[b], 255 - a));
    }
}

void gray_to_rgb_pixels (const guchar *src, guchar *dest, int length, int bytes)
{
  // Two bytes mean gray with alpha, which gives 4 bytes per pixel in dest; otherwise it gets 3.
  const bool has_alpha = bytes == 2;
  for (int i = 0; i < length; i++, src += bytes)
    {
      *dest++ = src[0];
      *dest++ = src[0];
      *dest++ = src[0];
      if (has_alpha)
        *dest++ = src[1];
    }
}

void apply_mask_to_alpha_channel (guchar *src, const guchar *mask, int opacity, int length,
                                  int bytes)
{
  // The last byte of each pixel is taken as the alpha, so with bytes 1 the function works on a
  // bare channel.
  guchar *alpha = src + bytes - 1;
  for (int i = 0; i < length; i++, alpha += bytes)
    *alpha = guchar (opacity == 255 ? mul8 (*alpha, mask[i]) : mul8x3 (opacity, *alpha, mask[i]));
}

void combine_mask_and_alpha_channel (guchar *src, const guchar *mask, int opacity, int length,
                                     int bytes)
{
  guchar *alpha = src + bytes - 1;
  for (int i = 0; i < length; i++, alpha += bytes)
    {
      // The mask, weakened by opacity, is applied to what the alpha lacks up to 255. The alpha
      // therefore moves towards 255, and one that is already there gains nothing.
      const int m = opacity == 255 ? mask[i] : mul8 (opacity, mask[i]);
      *alpha = guchar (*alpha + mul8 (255 - *alpha, m));
    }
}

void copy_gray_to_inten_a_pixels (const guchar *src, guchar *dest, int length, int bytes)
{
  const int alpha = bytes - 1;
  for (int i = 0; i < length; i++, dest += bytes)
    {
      for (int b = 0; b < alpha; b++)
        dest[b] = src[i];
      // Gray has no alpha of its own, so the pixels come out opaque.
      dest[alpha] = 255;
    }
}

void extract_from_inten_pixels (guchar *src, guchar *dest, const guchar *mask,
                                const guchar *background, gboolean cut, int length, int bytes,
                                gboolean has_alpha)
{
  const int colour_bytes = has_alpha ? bytes - 1 : bytes;
  // dest has an alpha in both cases: src's own place for it, or one byte added.
  const int dest_bytes = has_alpha ? bytes : bytes + 1;
  for (int i = 0; i < length; i++, src += bytes, dest += dest_bytes)
    {
      const int m = mask ? mask[i] : 255;
      // The colours are taken before a cut can change src.
      for (int b = 0; b < colour_bytes; b++)
        dest[b] = src[b];
      if (has_alpha)
        {
          // Read once at the start, because dest and the cut both need the alpha as it was. The
          // mask m goes to dest and the rest, 255 - m, stays in src.
          const int a = src[bytes - 1];
          dest[colour_bytes] = guchar (mul8 (m, a));
          if (cut)
            src[bytes - 1] = guchar (mul8 (255 - m, a));
        }
      else
        {
          // An opaque source gives the mask itself as alpha. A cut cannot make src transparent, so
          // it moves the colours towards the background by m.
          dest[colour_bytes] = guchar (m);
          if (cut)
            for (int b = 0; b < colour_bytes; b++)
              src[b] = guchar (src[b] + mul8 (background[b] - src[b], m));
        }
    }
}

void extract_from_indexed_pixels (guchar *src, guchar *dest, const guchar *mask,
                                  const guchar *colormap, const guchar *background,
                                  gboolean cut, int length, int bytes, gboolean has_alpha)
{
  for (int i = 0; i < length; i++, src += bytes, dest += 4)
    {
      const int m = mask ? mask[i] : 255;
      // Three bytes per colour: index 5 reads bytes 15 to 17, so the map must reach the highest
      // index in use.
      const guchar *entry = colormap + src[0] * 3;
      dest[0] = entry[0];
      dest[1] = entry[1];
      dest[2] = entry[2];
      if (has_alpha)
        {
          const int a = src[bytes - 1];
          dest[3] = guchar (mul8 (m, a));
          if (cut)
            src[bytes - 1] = guchar (mul8 (255 - m, a));
        }
      else
        {
          dest[3] = guchar (m);
          // An index cannot be mixed with another, so the cut is all or nothing: a mask of 127
          // leaves the pixel, 128 sets it to the background index.
          if (cut && m >= 128)
            src[0] = background[0];
        }
    }
}
