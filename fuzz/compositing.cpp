// Drives the compositor and the mask operations with sizes, kinds, modes,
// opacities, affect flags and pixels taken from the input, on plain buffers
// of any width (previews combine no tiles): nothing may read or write
// outside its rows, and every fast row kernel must give the plain kernel's
// bytes.

#include "pixels/combine_regions.h"
#include "pixels/layer_modes.h"
#include "pixels/mask_region.h"
#include "pixels/pixel_region.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Turns the input into a single run of either composite or mask_operation, chosen by the low bit
// of the first byte. Both draw their sizes, flags and pixels from one Input in sequence, so
// changing the order of the reads changes what a saved input means. composite combines whole
// regions, compares two row kernels byte for byte, and for some kinds also runs initial_region.
// The pixel buffers hold just the rows they need, so an access past the last row leaves the
// allocation.
struct Input
{
  const uint8_t *data;
  size_t size, pos = 0;
  // Past the end of the input this gives 0, so a short input still describes a complete run.
  int byte () { return pos < size ? data[pos++] : 0; }
  int range (int n) { return n > 0 ? byte () % n : 0; }
};

// bytes1 is the pixel size of the first source and also of the destination; bytes2 is that of the
// second source.
struct KindLayout
{
  CombinationMode kind;
  int bytes1, bytes2;
};

// Several kinds are listed twice, with different pixel sizes, so that kernels which depend on the
// size are reached for both.
const KindLayout layouts[] = {
  { COMBINE_INDEXED_INDEXED, 1, 1 },     { COMBINE_INDEXED_INDEXED_A, 1, 2 },
  { COMBINE_INDEXED_A_INDEXED_A, 2, 2 }, { COMBINE_INTEN_A_INDEXED_A, 4, 2 },
  { COMBINE_INTEN_A_CHANNEL_MASK, 4, 1 }, { COMBINE_INTEN_A_CHANNEL_SELECTION, 2, 1 },
  { COMBINE_INTEN_INTEN, 3, 3 },         { COMBINE_INTEN_INTEN, 1, 1 },
  { COMBINE_INTEN_INTEN_A, 3, 4 },       { COMBINE_INTEN_INTEN_A, 1, 2 },
  { COMBINE_INTEN_A_INTEN, 4, 3 },       { COMBINE_INTEN_A_INTEN, 2, 1 },
  { COMBINE_INTEN_A_INTEN_A, 4, 4 },     { COMBINE_INTEN_A_INTEN_A, 2, 2 },
};

// Mixing in the position varies repeated bytes. Once the input is used up pos stands still, so the
// rest is one value: after a 40-byte input, 40.
std::vector<uint8_t> bytes_from (Input &in, size_t n)
{
  std::vector<uint8_t> v (n);
  for (uint8_t &b : v)
    b = uint8_t (in.byte () ^ in.pos);
  return v;
}

// Rows are packed without padding, so the vector must hold w * h * bytes bytes and outlive the
// region.
PixelRegion buffer_region (std::vector<uint8_t> &v, int bytes, int w, int h)
{
  PixelRegion PR;
  pixel_region_init_data (&PR, v.data (), bytes, w * bytes, 0, 0, w, h);
  return PR;
}

void composite (Input &in)
{
  const KindLayout &l = layouts[in.range (int (sizeof layouts / sizeof layouts[0]))];
  const LayerMode mode = LayerMode (in.range (N_LAYER_MODES));
  const int opacity = in.byte ();
  // Widths are 1 to 256, or 301 to 556 when the second draw adds 300.
  const int w = 1 + in.range (256) + in.range (2) * 300;
  const int h = 1 + in.range (3);
  const bool masked = in.byte () & 1;
  int affect[4];
  for (int &a : affect)
    a = in.byte () & 1;

  std::vector<uint8_t> src1 = bytes_from (in, size_t (w) * h * l.bytes1);
  std::vector<uint8_t> src2 = bytes_from (in, size_t (w) * h * l.bytes2);
  std::vector<uint8_t> mask = bytes_from (in, size_t (w) * h);
  std::vector<uint8_t> dest = src1;
  uint8_t colormap[256 * 3];
  for (int i = 0; i < 256 * 3; i++)
    colormap[i] = uint8_t (i * 7);
  const uint8_t colour[3] = { 200, 10, 90 };
  // Only COMBINE_INTEN_A_INDEXED_A gets the 768-byte colormap here; the other kinds get a
  // three-byte colour.
  const uint8_t *data = l.kind == COMBINE_INTEN_A_INDEXED_A ? colormap : colour;

  PixelRegion r1 = buffer_region (src1, l.bytes1, w, h);
  PixelRegion r2 = buffer_region (src2, l.bytes2, w, h);
  PixelRegion rd = buffer_region (dest, l.bytes1, w, h);
  PixelRegion rm = buffer_region (mask, 1, w, h);
  combine_regions (&r1, &r2, &rd, masked ? &rm : nullptr, data, opacity, mode, affect, l.kind);

  // The row kernels on one row, fast against plain, the mask at any offset.
  const int offset = in.range (4);
  CombineRowFunc plain = combine_row_kernels[l.kind];
  // The fast kernel is picked for this affect and this presence of a mask, so it must be called
  // with the same ones.
  CombineRowFunc fast = combine_row_kernel_for (l.kind, l.bytes1, l.bytes2, affect, masked);
  // The offset is at most 3, so the 4 spare bytes keep the mask inside its buffer while its start
  // takes different alignments.
  std::vector<uint8_t> row_mask = bytes_from (in, size_t (w) + 4);
  // Both outputs start out equal, so bytes that neither kernel writes also compare equal.
  std::vector<uint8_t> a = bytes_from (in, size_t (w) * l.bytes1), b = a;
  const uint8_t *m = masked ? row_mask.data () + offset : nullptr;
  const bool mode_affect = in.byte () & 1;
  plain (src1.data (), src2.data (), a.data (), m, data, opacity, affect, mode_affect, w,
         l.bytes1, l.bytes2);
  fast (src1.data (), src2.data (), b.data (), m, data, opacity, affect, mode_affect, w,
        l.bytes1, l.bytes2);
  if (a != b)
    std::abort ();

  // The lowest layer of a composite of any width.
  if (l.kind == COMBINE_INTEN_INTEN_A || l.kind == COMBINE_INTEN_A_INTEN_A)
    {
      const int src_bytes = l.bytes2;
      const int dest_bytes = src_bytes % 2 ? src_bytes + 1 : src_bytes;
      std::vector<uint8_t> out (size_t (w) * h * dest_bytes);
      PixelRegion rs = buffer_region (src2, src_bytes, w, h);
      PixelRegion ro = buffer_region (out, dest_bytes, w, h);
      initial_region (&rs, &ro, masked ? &rm : nullptr, colormap, opacity, mode, affect,
                      src_bytes % 2 ? INITIAL_INTENSITY : INITIAL_INTENSITY_A);
    }
}

void mask_operation (Input &in)
{
  const int w = 1 + in.range (90), h = 1 + in.range (70);
  std::vector<uint8_t> mask = bytes_from (in, size_t (w) * h);
  // A pixel whose drawn byte is odd becomes 255 or 0 by its own low bit, the others keep their
  // value, so hard and soft edges mix. When the input has run out, the remaining pixels stay as
  // they are.
  for (size_t i = 0; i < mask.size (); i++)
    if (in.byte () & 1)
      mask[i] = mask[i] & 1 ? 255 : 0;
  PixelRegion PR = buffer_region (mask, 1, w, h);
  // Radii run from 0 to 11, so zero is covered; the blur gets at most 16.5 across and 8.25 down.
  const int xr = in.range (12), yr = in.range (12);
  switch (in.range (5))
    {
    case 0: gaussian_blur_region (&PR, xr * 1.5, yr * 0.75); break;
    case 1: fatten_region (&PR, xr, yr); break;
    case 2: thin_region (&PR, xr, yr, in.byte () & 1); break;
    case 3: border_region (&PR, xr, yr); break;
    default:
      {
        std::vector<float> dist (size_t (w) * h);
        PixelRegion dest;
        // The distances are floats, one per pixel, handed over as a region of 4-byte pixels.
        pixel_region_init_data (&dest, reinterpret_cast<guchar *> (dist.data ()), 4, w * 4, 0, 0, w, h);
        shapeburst_region (&PR, &dest);
      }
    }
}

// Refusals and warnings are expected here; the log would only slow the run.
void quiet (const gchar *, GLogLevelFlags, const gchar *, gpointer)
{
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  // The static initialiser runs on the first call only, so the handler is installed once for the
  // whole process.
  static const bool silenced = (g_log_set_default_handler (quiet, nullptr), true);
  (void) silenced;
  if (size > 4096)
    return 0;
  Input in{ data, size };
  if (in.byte () & 1)
    mask_operation (in);
  else
    composite (in);
  return 0;
}
