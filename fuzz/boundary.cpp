// Traces the outline of a byte-coded mask (size, pixel size, boundary type
// and rectangle, then the mask bytes), from a buffer or a tiled plane, and
// checks what every outline must be: the segments cover each exposed pixel
// edge once, and sorting chains them into closed groups.

#include "pixels/boundary.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Compares find_mask_boundary with a brute-force count over the same mask. LLVMFuzzerTestOneInput
// counts the pixel edges where inside changes, requires the traced segments to add up to the same
// lengths, then walks the output of sort_boundary group by group. A failed check aborts, which is
// how the fuzzer learns of it. Complaints that reach only the log are caught through note_message
// and the unconnected flag, which must be cleared just before sorting.
void check (bool ok, const char *what)
{
  if (!ok)
    {
      std::fprintf (stderr, "boundary check failed: %s\n", what);
      std::abort ();
    }
}

// Set when a logged message contains "Unconnected"; other messages are dropped while note_message
// is the handler.
bool unconnected = false;

void note_message (const gchar *, GLogLevelFlags, const gchar *message, gpointer)
{
  if (std::strstr (message, "Unconnected"))
    unconnected = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  // Seven bytes are parameters, so at least one mask byte is left and the modulo by nbytes below
  // never divides by zero.
  if (size < 8 || size > 20000)
    return 0;
  g_log_set_default_handler (note_message, nullptr);

  const int w = 1 + data[0] % 100;
  const int h = 1 + data[1] % 100;
  const int bpp = 1 + (data[2] & 3);
  const BoundaryType type = (data[2] & 4) ? BOUNDARY_IGNORE_BOUNDS : BOUNDARY_WITHIN_BOUNDS;
  const bool tiled = data[2] & 8;
  // The rectangle may reach past the mask on any side.
  const int x1 = int (data[3] % (w + 4)) - 2, y1 = int (data[4] % (h + 4)) - 2;
  // Coordinates run from -2 to w + 1 or h + 1. The second corner may lie before the first, which
  // makes the rectangle empty.
  const int x2 = int (data[5] % (w + 4)) - 2, y2 = int (data[6] % (h + 4)) - 2;
  const uint8_t *bytes = data + 7;
  const size_t nbytes = size - 7;

  std::vector<guchar> pixels (size_t (w) * h * bpp);
  for (size_t i = 0; i < pixels.size (); i++)
    pixels[i] = bytes[i % nbytes];

  PixelRegion pr;
  TileManager *tm = nullptr;
  if (tiled)
    {
      tm = tile_manager_new (w, h, bpp);
      pixel_region_init (&pr, tm, 0, 0, w, h, TRUE);
      for (int y = 0; y < h; y++)
        pixel_region_set_row (&pr, 0, y, w, pixels.data () + size_t (y) * w * bpp);
      pixel_region_init (&pr, tm, 0, 0, w, h, FALSE);
    }
  else
    pixel_region_init_data (&pr, pixels.data (), bpp, w * bpp, 0, 0, w, h);

  auto inside = [&] (int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h)
      return false;
    const bool in_rect = x >= x1 && x < x2 && y >= y1 && y < y2;
    if (type == BOUNDARY_WITHIN_BOUNDS ? !in_rect : in_rect)
      return false;
    // The last byte of a pixel decides, and 128 or more counts as selected.
    return pixels[(size_t (y) * w + x) * bpp + bpp - 1] >= 128;
  };
  long horizontal = 0, vertical = 0;
  // The loops include w and h to reach the right and bottom borders of the mask, beyond which
  // inside is false. A lone selected pixel gives 2 horizontal and 2 vertical edges.
  for (int y = 0; y <= h; y++)
    for (int x = 0; x <= w; x++)
      {
        horizontal += x < w && inside (x, y - 1) != inside (x, y);
        vertical += y < h && inside (x - 1, y) != inside (x, y);
      }

  int n = -1;
  BoundSeg *segs = find_mask_boundary (&pr, &n, type, x1, y1, x2, y2);
  check ((n == 0) == (segs == nullptr), "count and array agree");
  long seg_h = 0, seg_v = 0;
  for (int i = 0; i < n; i++)
    {
      const BoundSeg &s = segs[i];
      check (s.x1 == s.x2 || s.y1 == s.y2, "axis-aligned");
      check (s.x1 <= s.x2 && s.y1 <= s.y2 && (s.x1 != s.x2 || s.y1 != s.y2), "ordered, not empty");
      // A segment from (2,5) to (6,5) adds 4 to seg_h and 0 to seg_v. The ordering checked above
      // keeps lengths from cancelling out.
      seg_h += s.x2 - s.x1;
      seg_v += s.y2 - s.y1;
    }
  check (seg_h == horizontal, "horizontal edges covered once");
  check (seg_v == vertical, "vertical edges covered once");

  unconnected = false;
  int groups = -1;
  BoundSeg *sorted = sort_boundary (segs, n, &groups);
  check (!unconnected, "every group closes");
  int g = 0, start = 0;
  // The sorted array has one extra entry per group, an end marker with x1 of -1: 8 segments in 2
  // groups take 10 entries.
  for (int i = 0; i < n + groups; i++)
    if (sorted[i].x1 == -1)
      {
        // This must hold before the next check, which takes sorted[i - 1] as the last segment of
        // this group.
        check (i > start, "no empty group");
        check (sorted[i - 1].x2 == sorted[start].x1 && sorted[i - 1].y2 == sorted[start].y1,
               "group returns to its start");
        g++;
        start = i + 1;
      }
    else if (i > start)
      check (sorted[i - 1].x2 == sorted[i].x1 && sorted[i - 1].y2 == sorted[i].y1, "chained");
  // start is past the end only if the last entry was a marker, so no segment trails outside a
  // group.
  check (g == groups && start == n + groups, "groups counted");

  g_free (segs);
  g_free (sorted);
  if (tm)
    tile_manager_destroy (tm);
  g_log_set_default_handler (g_log_default_handler, nullptr);
  return 0;
}
