// Drives the tile store with a byte-coded sequence of operations (writes and
// reads through region walks and row copies, tile sharing, cache bounds,
// pre-swap ticks, failing writes) against a plain model of every plane, and
// checks that no pixel is lost and that the swap file's bookkeeping stays
// sound.

#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"
#include "pixels/tile_swap.h"
#include "platform/private_files.h"

#include <glib.h>

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Several planes let tiles be copied and shared between different managers, while the operation
// limit bounds the time of a run.
constexpr int max_planes = 3;
constexpr size_t max_ops = 200;

void check (bool ok, const char *what)
{
  if (!ok)
    {
      std::fprintf (stderr, "tile store check failed: %s\n", what);
      std::abort ();
    }
}

void quiet (const gchar *, GLogLevelFlags, const gchar *, gpointer)
{
}

// Owns the temporary folder and the swap file for the life of the process. The destructor shuts
// the swap down before rmdir, which removes only an empty folder.
struct SwapFolder
{
  std::string path;
  SwapFolder ()
  {
    g_log_set_default_handler (quiet, nullptr);
    path = std::string (g_get_tmp_dir ()) + "/vesk-fuzz-XXXXXX";
    // mkdtemp replaces the X's inside path itself, so the swap file name must be built after it.
    // The number 1 returned next is the one the later bookkeeping checks ask for.
    check (mkdtemp (path.data ()) != nullptr, "mkdtemp");
    check (tile_swap_add ((path + "/veskswap.fuzz").c_str (), nullptr, nullptr) == 1, "swap 1");
  }
  ~SwapFolder ()
  {
    tile_swap_exit ();
    rmdir (path.c_str ());
  }
};

// Decodes the input one byte at a time. Past the end byte gives 0, so pick gives lo and an
// operation cut short still gets valid arguments. pick needs hi >= lo.
struct Input
{
  const uint8_t *data;
  size_t size;
  size_t pos = 0;
  bool more () const { return pos < size; }
  int byte () { return pos < size ? data[pos++] : 0; }
  // A number in [lo, hi].
  int pick (int lo, int hi) { return lo + byte () % (hi - lo + 1); }
};

// A tile manager beside a plain array of the same pixels; each change to one must be made to the
// other. The model is stored by rows with the bytes of a pixel together: for w 10 and bpp 3, at
// (2, 1, 1) is index (10 + 2) * 3 + 1 = 37.
struct Plane
{
  TileManager *tm = nullptr;
  int w = 0, h = 0, bpp = 0;
  std::vector<guchar> model;
  guchar &at (int x, int y, int b) { return model[(size_t (y) * w + x) * bpp + b]; }
};

void plane_new (Plane &p, Input &in)
{
  tile_manager_destroy (p.tm);
  p.w = in.pick (1, 200);
  p.h = in.pick (1, 200);
  p.bpp = in.pick (1, 4);
  p.tm = tile_manager_new (p.w, p.h, p.bpp);
  p.model.assign (size_t (p.w) * p.h * p.bpp, 0);
  // The tiles are zeroed explicitly so that they start equal to the model. During the walk r
  // describes the current portion, not the whole plane.
  PixelRegion r;
  pixel_region_init (&r, p.tm, 0, 0, p.w, p.h, TRUE);
  for (PixelRegionIterator *pr = pixel_regions_register (1, &r); pr; pr = pixel_regions_process (pr))
    for (int j = 0; j < r.h; j++)
      std::fill_n (r.data + j * r.rowstride, r.w * r.bytes, 0);
}

// A rectangle inside the plane.
void pick_rect (Plane &p, Input &in, int &x, int &y, int &w, int &h)
{
  // The position is picked first because it limits the size. In a plane 200 wide, x 199 leaves a
  // width of exactly 1.
  x = in.pick (0, p.w - 1);
  y = in.pick (0, p.h - 1);
  w = in.pick (1, p.w - x);
  h = in.pick (1, p.h - y);
}

void write_rect (Plane &p, Input &in)
{
  int x, y, w, h;
  pick_rect (p, in, x, y, w, h);
  const guchar seed = guchar (in.byte ());
  PixelRegion r;
  pixel_region_init (&r, p.tm, x, y, w, h, TRUE);
  for (PixelRegionIterator *pr = pixel_regions_register (1, &r); pr; pr = pixel_regions_process (pr))
    for (int j = 0; j < r.h; j++)
      for (int i = 0; i < r.w; i++)
        for (int b = 0; b < r.bytes; b++)
          {
            // The value depends on plane coordinates, not on the portion, so a portion written in
            // the wrong place shows up. Seed 10 at x 5, y 2, byte 1 gives 10 + 5 + 6 + 7 = 28;
            // larger sums wrap to a byte.
            const guchar v = guchar (seed + r.x + i + 3 * (r.y + j) + 7 * b);
            r.data[j * r.rowstride + i * r.bytes + b] = v;
            p.at (r.x + i, r.y + j, b) = v;
          }
}

// Reads a rectangle into a buffer region walked beside the plane.
void verify_rect (Plane &p, Input &in)
{
  int x, y, w, h;
  pick_rect (p, in, x, y, w, h);
  std::vector<guchar> buffer (size_t (w) * h * p.bpp);
  PixelRegion r, b;
  pixel_region_init (&r, p.tm, x, y, w, h, FALSE);
  // The buffer region starts at 0, 0 while the plane's starts at x, y, so the paired walk puts
  // plane pixel (x + i, y + j) at buffer pixel (i, j).
  pixel_region_init_data (&b, buffer.data (), p.bpp, w * p.bpp, 0, 0, w, h);
  for (PixelRegionIterator *pr = pixel_regions_register (2, &r, &b); pr; pr = pixel_regions_process (pr))
    for (int j = 0; j < r.h; j++)
      std::copy_n (r.data + j * r.rowstride, r.w * r.bytes, b.data + j * b.rowstride);
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++)
      for (int k = 0; k < p.bpp; k++)
        check (buffer[(size_t (j) * w + i) * p.bpp + k] == p.at (x + i, y + j, k), "pixel kept");
}

// Copies between two planes of one bpp at independent offsets.
void copy_between (Plane &src, Plane &dst, Input &in)
{
  if (&src == &dst || src.bpp != dst.bpp)
    return;
  // The size is limited by the smaller plane first, which keeps the upper bounds of all four
  // offsets at 0 or more.
  const int w = in.pick (1, std::min (src.w, dst.w));
  const int h = in.pick (1, std::min (src.h, dst.h));
  const int sx = in.pick (0, src.w - w), sy = in.pick (0, src.h - h);
  const int dx = in.pick (0, dst.w - w), dy = in.pick (0, dst.h - h);
  PixelRegion s, d;
  pixel_region_init (&s, src.tm, sx, sy, w, h, FALSE);
  pixel_region_init (&d, dst.tm, dx, dy, w, h, TRUE);
  for (PixelRegionIterator *pr = pixel_regions_register (2, &s, &d); pr; pr = pixel_regions_process (pr))
    {
      // Tile edges fall at different places in the two planes, so each portion must stop at the
      // nearer one. With 64-wide tiles, offset 0 in the source and 10 in the destination allow at
      // most 54 columns.
      check (s.w == d.w && s.h == d.h, "lockstep");
      check (s.offx + s.w <= tile_ewidth (s.curtile) && d.offx + d.w <= tile_ewidth (d.curtile),
             "portion inside its tiles");
      for (int j = 0; j < s.h; j++)
        std::copy_n (s.data + j * s.rowstride, s.w * s.bytes, d.data + j * d.rowstride);
    }
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++)
      for (int b = 0; b < src.bpp; b++)
        dst.at (dx + i, dy + j, b) = src.at (sx + i, sy + j, b);
}

// Shares a whole tile of one plane with a cell of another that fits it.
void share_tile (Plane &src, Plane &dst, Input &in)
{
  if (&src == &dst || src.bpp != dst.bpp)
    return;
  const int sn = in.pick (0, src.tm->ntile_rows * src.tm->ntile_cols - 1);
  const int dn = in.pick (0, dst.tm->ntile_rows * dst.tm->ntile_cols - 1);
  // No release follows these two gets, and the lock balance must be 0 after each operation, so
  // they must leave no lock behind.
  Tile *s = tile_manager_get (src.tm, sn, FALSE, FALSE);
  Tile *d = tile_manager_get (dst.tm, dn, FALSE, FALSE);
  // Edge tiles are smaller: a plane 200 wide has columns of 64, 64, 64 and 8, and an 8-wide tile
  // fits only a cell of the same size.
  if (tile_ewidth (s) != tile_ewidth (d) || tile_eheight (s) != tile_eheight (d))
    return;
  // From here both planes use one tile but keep separate models, so a later write to one plane
  // that leaks into the other is caught.
  tile_manager_map (dst.tm, dn, s);
  // Tile numbers run along rows. With 4 columns, tile 6 is column 2, row 1, and starts at pixel
  // (128, 64).
  const int sx = (sn % src.tm->ntile_cols) * 64, sy = (sn / src.tm->ntile_cols) * 64;
  const int dx = (dn % dst.tm->ntile_cols) * 64, dy = (dn / dst.tm->ntile_cols) * 64;
  for (int j = 0; j < tile_eheight (s); j++)
    for (int i = 0; i < tile_ewidth (s); i++)
      for (int b = 0; b < src.bpp; b++)
        dst.at (dx + i, dy + j, b) = src.at (sx + i, sy + j, b);
}

void row_ops (Plane &p, Input &in)
{
  const int y = in.pick (0, p.h - 1);
  const int x = in.pick (0, p.w - 1);
  const int w = in.pick (1, p.w - x);
  const int sub = in.pick (1, 5);
  std::vector<guchar> row (size_t (w) * p.bpp);
  PixelRegion r;
  pixel_region_init (&r, p.tm, 0, 0, p.w, p.h, TRUE);
  // The region covers the whole plane, so x and y are plane coordinates. Every sub-th pixel is
  // packed at the front of row: w 10 and sub 3 give the pixels at x, x + 3, x + 6 and x + 9.
  pixel_region_get_row (&r, x, y, w, row.data (), sub);
  for (int k = 0; k * sub < w; k++)
    for (int b = 0; b < p.bpp; b++)
      check (row[size_t (k) * p.bpp + b] == p.at (x + k * sub, y, b), "row copy");
  for (size_t i = 0; i < row.size (); i++)
    row[i] = guchar (i * 5 + y);
  pixel_region_set_row (&r, x, y, w, row.data ());
  for (int i = 0; i < w; i++)
    for (int b = 0; b < p.bpp; b++)
      p.at (x + i, y, b) = row[size_t (i) * p.bpp + b];
}

// Runs after every operation, when no tile may still be locked. Gaps must be in order with used
// space between them: 0 to 100 followed by 100 to 200 fails, since touching gaps should be one.
// Starting last_end at -1 lets the first gap begin at 0.
void check_swap_bookkeeping ()
{
  const DefSwapFile *def = tile_swap_default_info (1);
  check (def != nullptr, "swap file registered");
  std::int64_t last_end = -1;
  for (const Gap &gap : def->gaps)
    {
      check (gap.start < gap.end, "gap not empty");
      check (gap.start > last_end, "gaps sorted and not touching");
      check (gap.end <= def->swap_file_end, "gap inside the file");
      last_end = gap.end;
    }
  check (tile_lock_balance () == 0, "no lock left");
  TileCacheUsage usage = tile_cache_usage ();
  check (usage.dirty <= usage.size, "dirty part of the cache");
  check (usage.size <= usage.max_size, "cache within its bound");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static SwapFolder folder;
  Input in{ data, size };
  Plane planes[max_planes];
  for (Plane &p : planes)
    plane_new (p, in);
  // The bound runs from 0 to 131072 bytes, while three planes of 200 by 200 by 4 need 480000, so
  // large planes cannot all stay cached.
  tile_cache_set_size (size_t (in.pick (0, 8)) * 16384);

  for (size_t op = 0; op < max_ops && in.more (); op++)
    {
      // Both may name the same plane; the copy and share operations then do nothing.
      Plane &a = planes[in.pick (0, max_planes - 1)];
      Plane &b = planes[in.pick (0, max_planes - 1)];
      switch (in.pick (0, 9))
        {
        case 0: write_rect (a, in); break;
        case 1: verify_rect (a, in); break;
        case 2: copy_between (a, b, in); break;
        case 3: share_tile (a, b, in); break;
        case 4: row_ops (a, in); break;
        case 5: tile_idle_preswap (nullptr); break;
        case 6: tile_cache_set_size (size_t (in.pick (0, 8)) * 16384); break;
        case 7: private_files_inject_errors (PRIVATE_FILE_WRITE, ENOSPC, in.pick (0, 6)); break;
        case 8: plane_new (a, in); break;
        case 9: write_rect (b, in); break;
        }
      check_swap_bookkeeping ();
    }

  // An injected write error may still be pending, so it is reset before the final pass and the
  // next run.
  private_files_inject_errors (PRIVATE_FILE_WRITE, 0, 0);
  for (Plane &p : planes)
    {
      PixelRegion r;
      pixel_region_init (&r, p.tm, 0, 0, p.w, p.h, FALSE);
      std::vector<guchar> row (size_t (p.w) * p.bpp);
      for (int y = 0; y < p.h; y++)
        {
          pixel_region_get_row (&r, 0, y, p.w, row.data (), 1);
          // A row is contiguous in the model, so it can be compared from its first byte on.
          check (std::equal (row.begin (), row.end (), &p.at (0, y, 0)), "plane kept at the end");
        }
      tile_manager_destroy (p.tm);
    }
  // Shared tiles can outlive one plane, so these totals are checked only after all planes are
  // destroyed. The folder is static, and anything left would carry into the next input.
  check (tile_swap_default_info (1)->swap_file_end == 0, "every slot given back");
  check (tile_cache_usage ().size == 0, "nothing cached");
  return 0;
}
