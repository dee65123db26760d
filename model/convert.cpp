// Colour-mode conversion: the RGB and grey converters, the colour and grey
// histograms, median cut and the fixed palettes, the nearest-colour cache,
// the second passes with their dithers, and palette compaction.

#include "model/convert.h"

#include "config/vesk_check.h"
#include "model/display_hooks.h"
#include "model/floating_sel.h"
#include "model/layer.h"
#include "model/palette_hooks.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>

// Not owned, and possibly stale: listed_palette_colours asks the palette list about it before its
// colours are used. Each new quantizer copies the pointer.
Palette *convert_custom_palette = nullptr;

namespace {

// The number of entries of a listed palette, of which the first 256 are
// copied into rgb when it is given; -1 for none or one no longer listed.
int listed_palette_colours (const Palette *palette, guchar (*rgb)[3])
{
  // The palette is not looked into here, so a pointer to one that has been deleted can still be
  // passed in; the hook decides whether it is listed.
  if (!palette || !palette_hooks.listed_colours)
    return -1;
  // With no array to fill the limit is 0, which leaves just the count. The count may exceed the
  // number of entries copied, so callers have to cap it.
  return palette_hooks.listed_colours (palette, rgb, rgb ? CONVERT_MAX_COLORS : 0);
}

// Cell shifts and the weights of colour distances (they scale differences
// of 8-bit values before squaring).
constexpr int R_SHIFT = 2, G_SHIFT = 2, B_SHIFT = 3;
// As these are applied before squaring, they weigh squared differences by 900, 3481 and 121.
// Median cut below applies 30, 59 and 11 to differences already squared, so the two measures are
// not interchangeable.
constexpr int R_SCALE = 30, G_SCALE = 59, B_SCALE = 11;

// The nearest-colour fill works on update boxes of 8 × 8 × 4 cells.
constexpr int BOX_R_LOG = 3, BOX_G_LOG = 3, BOX_B_LOG = 2;
constexpr int BOX_R_ELEMS = 1 << BOX_R_LOG;
constexpr int BOX_G_ELEMS = 1 << BOX_G_LOG;
constexpr int BOX_B_ELEMS = 1 << BOX_B_LOG;
// All three sums are 5, so an update box spans 32 levels on every axis: 8 cells of 4 levels for
// red and green, 4 cells of 8 levels for blue.
constexpr int BOX_R_SHIFT = R_SHIFT + BOX_R_LOG;
constexpr int BOX_G_SHIFT = G_SHIFT + BOX_G_LOG;
constexpr int BOX_B_SHIFT = B_SHIFT + BOX_B_LOG;

constexpr int R_STRIDE = HIST_G_ELEMS * HIST_B_ELEMS;   // 2048
constexpr int G_STRIDE = HIST_B_ELEMS;                  // 32

inline int color_cell (int r, int g, int b)
{
  // Red varies slowest and blue fastest. For (255, 128, 8) the cell is 63 * 2048 + 32 * 32 + 1 =
  // 130049; the largest is 131071.
  return (r >> R_SHIFT) * R_STRIDE + (g >> G_SHIFT) * G_STRIDE + (b >> B_SHIFT);
}

// The ordered-dither matrix: a 128 × 128 Bayer matrix brought to 0..63,
// whose first column of x = 0 starts with these values.
struct DitherMatrix
{
  guchar m[128][128];
};

constexpr DitherMatrix make_dither_matrix ()
{
  DitherMatrix dm {};
  for (int x = 0; x < 128; x++)
    for (int y = 0; y < 128; y++)
      {
        int v = 0;
        for (int bit = 6; bit >= 0; bit--)
          {
            const int bx = (x >> bit) & 1, by = (y >> bit) & 1;
            v = (v << 2) | ((bx ^ by) << 1) | by;
          }
        dm.m[x][y] = guchar (v >> 8);
      }
  constexpr guchar first[16] = { 0, 41, 23, 5, 17, 39, 7, 15, 62, 23, 40, 51, 31, 47, 9, 32 };
  for (int y = 0; y < 16; y++)
    dm.m[0][y] = first[y];
  return dm;
}

constexpr DitherMatrix DM = make_dither_matrix ();

inline int dm_at (int x, int y)
{
  // The mask wraps negative coordinates too, so a layer that starts left of or above the image
  // still indexes within the matrix: -1 becomes 127.
  return DM.m[x & 127][y & 127];
}

// Whether a pixel with alpha a at image position (x, y) counts as opaque.
inline bool pixel_opaque (int a, bool alpha_dither, int x, int y)
{
  // With dithering, alpha 0 is transparent everywhere (0 > 0 fails) and alpha 255 opaque
  // everywhere (16320 exceeds 63 * 255 = 16065). Alpha 128 gives 8192, so it is opaque where the
  // matrix holds 32 or less.
  return alpha_dither ? a * 64 > dm_at (x, y) * 255 : a >= 128;
}

// Floyd-Steinberg tables: the error limit per error freedom, the three
// sixteenths and the remainder of an error, and the clamp of a sum.
struct FsTables
{
  int limit[2][511];
  int seven[511], three[511], five[511], rest[511];
  guchar clamp[256 + 2 * 256];   // index value + 256
};

// Errors from -255 to 255 are stored at index error + 255, which is why each error table has 511
// entries.
FsTables make_fs_tables ()
{
  FsTables t {};
  for (int a = -255; a <= 255; a++)
    {
      const int m = a < 0 ? -a : a;
      const int s = a < 0 ? -1 : 1;
      // Row 0 passes errors up to 190 unchanged and caps the rest. Row 1 keeps errors up to 23,
      // halves the growth from 24 to 71 and stops at 48, so 60 becomes 24 + 18 = 42 and -60
      // becomes -42.
      t.limit[0][a + 255] = s * std::min (m, 190);
      int reduced;
      if (m <= 23)
        reduced = m;
      else if (m <= 71)
        reduced = 24 + (m - 24) / 2;
      else
        reduced = 48;
      t.limit[1][a + 255] = s * reduced;
      t.seven[a + 255] = (7 * a) / 16;
      t.three[a + 255] = (3 * a) / 16;
      t.five[a + 255] = (5 * a) / 16;
      // The divisions truncate towards zero, so the last share is what is left, not a sixteenth;
      // that way no error is lost. An error of 10 splits into 4, 1, 3 and 2.
      t.rest[a + 255] = a - t.seven[a + 255] - t.three[a + 255] - t.five[a + 255];
    }
  // A level of 0 to 255 plus a limited error of at most 190 either way lies between -190 and 445,
  // well inside the table.
  for (int v = -256; v < 512; v++)
    t.clamp[v + 256] = guchar (std::clamp (v, 0, 255));
  return t;
}

const FsTables &fs_tables ()
{
  // Built on the first call and shared from then on; the tables are never written again.
  static const FsTables tables = make_fs_tables ();
  return tables;
}

inline int fs_limit (const int *limit, int a)
{
  // Several neighbours add to one error entry, so the sum is brought into the table's range before
  // it is used as an index.
  return limit[std::clamp (a, -255, 255) + 255];
}

// ---------------------------------------------------------------------------
// Histograms.

// The distinct opaque colours met while building the colour histogram, in
// the order met, with a hash of them so a pixel costs no linear search.
struct FoundColors
{
  // Goes from false to true once and is never reset. It is shared by all layers of a conversion,
  // so the limit applies to the whole image.
  bool needs_quantize = false;
  int count = 0;
  guchar colors[CONVERT_MAX_COLORS][3] {};
  std::array<std::uint32_t, 1024> slots {};   // colour + 1, 0 empty

  // FALSE once the colour is one more than `limit` allows.
  void add (std::uint32_t rgb, int limit)
  {
    // The product wraps at 32 bits and its top ten bits pick one of 1024 slots. At most 256
    // colours are ever stored, so there is always an empty slot to end the probing.
    std::uint32_t h = (rgb * 2654435761u) >> 22;
    while (slots[h])
      {
        if (slots[h] == rgb + 1)
          return;
        h = (h + 1) & 1023;
      }
    // Tested only after the search, so a further pixel of a known colour does not count against
    // the limit when the list is exactly full.
    if (count >= limit)
      {
        needs_quantize = true;
        return;
      }
    // Stored plus one, because black is 0 and would otherwise look like an empty slot.
    slots[h] = rgb + 1;
    colors[count][0] = guchar (rgb >> 16);
    colors[count][1] = guchar (rgb >> 8);
    colors[count][2] = guchar (rgb);
    count++;
  }
};

inline void hist_increment (std::uint32_t &cell)
{
  // A full cell stays at its maximum. Wrapping to 0 would make a heavily used colour look absent
  // to the median cut.
  if (cell != std::numeric_limits<std::uint32_t>::max ())
    cell++;
}

// Adds to the counts already in hist, so calling it for one layer after another gives the
// histogram of the whole image. Just the level byte is read; alpha plays no part in the counts.
void generate_histogram_gray (std::uint32_t *hist, VeskLayer *layer)
{
  VeskDrawable *d = &layer->drawable;
  PixelRegion srcPR;
  pixel_region_init (&srcPR, d->tiles, 0, 0, d->width, d->height, FALSE);
  for (PixelRegionIterator *pr = pixel_regions_register (1, &srcPR); pr;
       pr = pixel_regions_process (pr))
    for (int j = 0; j < srcPR.h; j++)
      {
        const guchar *s = srcPR.data + j * srcPR.rowstride;
        for (int i = 0; i < srcPR.w; i++, s += srcPR.bytes)
          hist_increment (hist[s[0]]);
      }
}

void generate_histogram_rgb (std::uint32_t *hist, VeskLayer *layer, int col_limit,
                             bool alpha_dither, FoundColors *found)
{
  VeskDrawable *d = &layer->drawable;
  const bool has_alpha = d->has_alpha;
  const int bytes = d->bytes;
  PixelRegion srcPR;
  pixel_region_init (&srcPR, d->tiles, 0, 0, d->width, d->height, FALSE);
  // No 24-bit colour has this value, so the first opaque pixel always reaches the lookup.
  std::uint32_t last = 0xffffffffu;
  for (PixelRegionIterator *pr = pixel_regions_register (1, &srcPR); pr;
       pr = pixel_regions_process (pr))
    for (int j = 0; j < srcPR.h; j++)
      {
        const guchar *s = srcPR.data + j * srcPR.rowstride;
        // Image coordinates, not layer ones: the alpha dither must judge a pixel here exactly as
        // the second pass will, or colours of pixels drawn as opaque could be missing from the
        // palette.
        const int y = d->offset_y + srcPR.y + j;
        for (int i = 0; i < srcPR.w; i++, s += bytes)
          {
            if (has_alpha
                && !pixel_opaque (s[bytes - 1], alpha_dither, d->offset_x + srcPR.x + i, y))
              continue;
            hist_increment (hist[color_cell (s[0], s[1], s[2])]);
            // Once there are too many colours the list is of no use and is left as it stands,
            // while the histogram goes on counting for the median cut.
            if (!found->needs_quantize)
              {
                const std::uint32_t rgb = (std::uint32_t (s[0]) << 16) | (s[1] << 8) | s[2];
                // Runs of one colour are common, and comparing with the previous opaque pixel
                // spares them the hash lookup.
                if (rgb != last)
                  {
                    found->add (rgb, col_limit);
                    last = rgb;
                  }
              }
          }
      }
}

// ---------------------------------------------------------------------------
// Grey median cut.

struct GrayBox
{
  int Rmin, Rmax;
  long volume;
  long colorcount;
};

// Pulls both ends in to levels that occur and measures what is left. The squared width is 0 for a
// single level as well as for an empty box, and that keeps either from being split.
void update_box_gray (const std::uint32_t *hist, GrayBox *box)
{
  int lo = box->Rmin, hi = box->Rmax;
  while (lo <= hi && hist[lo] == 0)
    lo++;
  while (hi >= lo && hist[hi] == 0)
    hi--;
  if (lo > hi)
    {
      box->volume = 0;
      box->colorcount = 0;
      return;
    }
  box->Rmin = lo;
  box->Rmax = hi;
  box->volume = long (hi - lo) * (hi - lo);
  long count = 0;
  for (int i = lo; i <= hi; i++)
    count += hist[i] != 0;
  box->colorcount = count;
}

QuantizerColor compute_color_gray (const std::uint32_t *hist, const GrayBox &box)
{
  std::uint64_t total = 0, sum = 0;
  for (int i = box.Rmin; i <= box.Rmax; i++)
    {
      total += hist[i];
      sum += std::uint64_t (i) * hist[i];
    }
  // The mean level, rounded to nearest by adding half the divisor. Three pixels of level 10 and
  // one of 13 give (43 + 2) / 4 = 11. A box without pixels comes out black.
  const int v = total ? int ((sum + total / 2) / total) : 0;
  return { v, v, v };
}

// Repeatedly halves the widest box by level range, whatever its pixel count, and then gives each
// box the mean of its pixels.
void median_cut_pass1_gray (Quantizer *q)
{
  const std::uint32_t *hist = q->histogram.data ();
  std::vector<GrayBox> boxes;
  boxes.reserve (size_t (q->desired_number_of_colors));
  boxes.push_back ({ 0, 255, 0, 0 });
  update_box_gray (hist, &boxes[0]);
  while (int (boxes.size ()) < q->desired_number_of_colors)
    {
      int which = -1;
      long best = 0;
      for (size_t i = 0; i < boxes.size (); i++)
        if (boxes[i].volume > best)
          {
            best = boxes[i].volume;
            which = int (i);
          }
      // Each box is down to one level, so the palette ends up with fewer entries than were asked
      // for.
      if (which < 0)
        break;
      GrayBox b1 = boxes[size_t (which)];
      GrayBox b2 = b1;
      // Both ends of a shrunken box are occupied levels, so each half keeps at least one: 0..255
      // becomes 0..127 and 128..255, and each is then trimmed in turn.
      const int half = (b1.Rmin + b1.Rmax) / 2;
      b1.Rmax = half;
      b2.Rmin = half + 1;
      update_box_gray (hist, &b1);
      update_box_gray (hist, &b2);
      boxes[size_t (which)] = b1;
      boxes.push_back (b2);
    }
  for (size_t i = 0; i < boxes.size (); i++)
    q->cmap[i] = compute_color_gray (hist, boxes[i]);
  q->actual_number_of_colors = int (boxes.size ());
}

// ---------------------------------------------------------------------------
// Colour median cut.

struct ColorBox
{
  int Rmin, Rmax, Gmin, Gmax, Bmin, Bmax;
  // The last plane of the lower half for a cut along each axis, worked out in advance by
  // update_box_rgb so that median_cut_rgb only has to choose the axis.
  int Rhalf, Ghalf, Bhalf;
  std::int64_t volume;
  std::uint64_t population;
  // The axis errors are sums of squared distances times pixel counts, still without the colour
  // weights; median_cut_rgb multiplies those in when it compares.
  std::uint64_t error, rerror, gerror, berror;
  QuantizerColor color;
};

inline std::uint32_t hist_at (const std::uint32_t *hist, int r, int g, int b)
{
  return hist[r * R_STRIDE + g * G_STRIDE + b];
}

// Looks just within the box's present green and blue limits, so it answers whether this plane of
// the box is occupied, not the whole plane of the histogram. The green and blue versions work
// alike.
bool red_plane_used (const std::uint32_t *hist, const ColorBox &b, int r)
{
  for (int g = b.Gmin; g <= b.Gmax; g++)
    for (int bl = b.Bmin; bl <= b.Bmax; bl++)
      if (hist_at (hist, r, g, bl))
        return true;
  return false;
}

bool green_plane_used (const std::uint32_t *hist, const ColorBox &b, int g)
{
  for (int r = b.Rmin; r <= b.Rmax; r++)
    for (int bl = b.Bmin; bl <= b.Bmax; bl++)
      if (hist_at (hist, r, g, bl))
        return true;
  return false;
}

bool blue_plane_used (const std::uint32_t *hist, const ColorBox &b, int bl)
{
  for (int r = b.Rmin; r <= b.Rmax; r++)
    for (int g = b.Gmin; g <= b.Gmax; g++)
      if (hist_at (hist, r, g, bl))
        return true;
  return false;
}

// Cell centres on the 8-bit scale.
inline int r_centre (int r) { return 4 * r + 2; }
inline int g_centre (int g) { return 4 * g + 2; }
inline int b_centre (int b) { return 8 * b + 4; }

// Averages cell centres, as the exact pixel values are not in the histogram. A box holding only
// white, cell (63, 63, 31), therefore yields 254, 254, 252. Palettes that must be exact come from
// FoundColors.
QuantizerColor compute_color_rgb (const std::uint32_t *hist, const ColorBox &b)
{
  std::uint64_t total = 0, rsum = 0, gsum = 0, bsum = 0;
  for (int r = b.Rmin; r <= b.Rmax; r++)
    for (int g = b.Gmin; g <= b.Gmax; g++)
      {
        const std::uint32_t *p = hist + r * R_STRIDE + g * G_STRIDE;
        for (int bl = b.Bmin; bl <= b.Bmax; bl++)
          if (const std::uint64_t n = p[bl])
            {
              total += n;
              rsum += std::uint64_t (r_centre (r)) * n;
              gsum += std::uint64_t (g_centre (g)) * n;
              bsum += std::uint64_t (b_centre (bl)) * n;
            }
      }
  if (!total)
    return { 0, 0, 0 };
  return { int ((rsum + total / 2) / total), int ((gsum + total / 2) / total),
           int ((bsum + total / 2) / total) };
}

inline std::uint64_t sq (int d)
{
  // Widened before multiplying because the results are multiplied by pixel counts and summed over
  // whole boxes.
  return std::uint64_t (std::int64_t (d) * d);
}

// The plane of the last cell that still keeps twice the running sum of the
// axis's error part within that axis's error.  cells (plane, visit) walks
// the non-zero cells of one plane in order and calls visit (n, d²).
template <typename WalkPlane>
int split_point (int min, int max, std::uint64_t axis_error, WalkPlane walk_plane)
{
  // Starting at min and stopping short of max leaves at least one plane on either side of the cut.
  // With four planes of error 10 each, twice the running sum is 20, then 40, then 60 against 40,
  // so the split is plane 1.
  int split = min;
  std::uint64_t sum = 0;
  bool stop = false;
  for (int p = min; p < max && !stop; p++)
    walk_plane (p, [&] (std::uint64_t part) {
      // The plane walkers cannot be left early from in here, so the visits that remain after the
      // stop just fall through.
      if (stop)
        return;
      if (2 * (sum + part) > axis_error)
        {
          stop = true;
          return;
        }
      sum += part;
      split = p;
    });
  return split;
}

// Brings everything stored in the box up to date after its limits change: trimmed limits, colour,
// errors and split planes. The order matters, since errors are measured from the new colour and
// the splits from the new errors.
void update_box_rgb (const std::uint32_t *hist, ColorBox *box)
{
  ColorBox &b = *box;
  if (b.Rmin < b.Rmax)
    {
      // The test against the other end stops at one plane even in an empty box, so the limits
      // never cross.
      while (b.Rmin < b.Rmax && !red_plane_used (hist, b, b.Rmin))
        b.Rmin++;
      while (b.Rmax > b.Rmin && !red_plane_used (hist, b, b.Rmax))
        b.Rmax--;
    }
  if (b.Gmin < b.Gmax)
    {
      while (b.Gmin < b.Gmax && !green_plane_used (hist, b, b.Gmin))
        b.Gmin++;
      while (b.Gmax > b.Gmin && !green_plane_used (hist, b, b.Gmax))
        b.Gmax--;
    }
  if (b.Bmin < b.Bmax)
    {
      while (b.Bmin < b.Bmax && !blue_plane_used (hist, b, b.Bmin))
        b.Bmin++;
      while (b.Bmax > b.Bmin && !blue_plane_used (hist, b, b.Bmax))
        b.Bmax--;
    }

  // The factors are cell size times colour weight: 4 * 30, 4 * 59 and 8 * 11. The result is 0
  // exactly when the box is a single cell, and median_cut_rgb tests it for that alone.
  const std::int64_t dr = std::int64_t (b.Rmax - b.Rmin) * 120;
  const std::int64_t dg = std::int64_t (b.Gmax - b.Gmin) * 236;
  const std::int64_t db = std::int64_t (b.Bmax - b.Bmin) * 88;
  b.volume = dr * dr + dg * dg + db * db;

  b.color = compute_color_rgb (hist, b);
  const int cr = b.color.red, cg = b.color.green, cb = b.color.blue;

  // The sums have to start at zero because the same box is measured again after every cut.
  b.population = b.error = b.rerror = b.gerror = b.berror = 0;
  for (int r = b.Rmin; r <= b.Rmax; r++)
    for (int g = b.Gmin; g <= b.Gmax; g++)
      {
        const std::uint32_t *p = hist + r * R_STRIDE + g * G_STRIDE;
        for (int bl = b.Bmin; bl <= b.Bmax; bl++)
          if (const std::uint64_t n = p[bl])
            {
              const std::uint64_t er = sq (r_centre (r) - cr);
              const std::uint64_t eg = sq (g_centre (g) - cg);
              const std::uint64_t eb = sq (b_centre (bl) - cb);
              b.rerror += er * n;
              b.gerror += eg * n;
              b.berror += eb * n;
              b.error += (59 * eg + 30 * er + 11 * eb) * n;
              b.population += n;
            }
      }
  // An empty box (nothing opaque at all) is never split.
  if (!b.population)
    b.volume = 0;

  // The walkers visit the same non-empty cells that made up the axis error, so the parts add up to
  // that error and its half is a meaningful place to stop.
  b.Rhalf = split_point (b.Rmin, b.Rmax, b.rerror, [&] (int r, auto visit) {
    for (int g = b.Gmin; g <= b.Gmax; g++)
      for (int bl = b.Bmin; bl <= b.Bmax; bl++)
        if (const std::uint64_t n = hist_at (hist, r, g, bl))
          visit (sq (r_centre (r) - cr) * n);
  });
  b.Ghalf = split_point (b.Gmin, b.Gmax, b.gerror, [&] (int g, auto visit) {
    for (int r = b.Rmin; r <= b.Rmax; r++)
      for (int bl = b.Bmin; bl <= b.Bmax; bl++)
        if (const std::uint64_t n = hist_at (hist, r, g, bl))
          visit (sq (g_centre (g) - cg) * n);
  });
  b.Bhalf = split_point (b.Bmin, b.Bmax, b.berror, [&] (int bl, auto visit) {
    for (int r = b.Rmin; r <= b.Rmax; r++)
      for (int g = b.Gmin; g <= b.Gmax; g++)
        if (const std::uint64_t n = hist_at (hist, r, g, bl))
          visit (sq (b_centre (bl) - cb) * n);
  });
}

// Expects boxes to hold at least one box already measured by update_box_rgb, and grows the list
// until it has the desired size or no box can be cut.
void median_cut_rgb (const std::uint32_t *hist, std::vector<ColorBox> &boxes, int desired)
{
  while (int (boxes.size ()) < desired)
    {
      int which = -1;
      std::uint64_t best = 0;
      for (size_t i = 0; i < boxes.size (); i++)
        {
          const ColorBox &b = boxes[i];
          if (b.volume <= 0)
            continue;
          // A box is judged by its worst single axis after weighting, so one long streak of colour
          // is cut before a box with the same total spread over three axes.
          const std::uint64_t m =
            std::max ({ b.gerror * 59, b.rerror * 30, b.berror * 11 });
          if (m > best)
            {
              best = m;
              which = int (i);
            }
        }
      // Nothing has any error left: each remaining box is one cell, and the palette stays smaller
      // than asked for.
      if (which < 0)
        return;

      // This pointer leads into the vector, so the work on it must be finished before push_back at
      // the end of the loop, which could move the elements. The upper half is built in a local
      // copy for that reason.
      ColorBox *b1 = &boxes[size_t (which)];
      ColorBox nb = *b1;
      ColorBox *b2 = &nb;
      const std::uint64_t rw = b1->rerror * 30, gw = b1->gerror * 59, bw = b1->berror * 11;
      // Green wins a tie with red, and blue is taken only when it is strictly worse than both.
      int axis = rw > gw ? 0 : 1;
      if (bw > std::max (rw, gw))
        axis = 2;
      switch (axis)
        {
        case 0:
          b1->Rmax = b1->Rhalf;
          b2->Rmin = b1->Rhalf + 1;
          // Holds because the chosen axis has an error above 0, which takes at least two occupied
          // planes, and split_point then returns a plane below the upper limit.
          vesk_assert_or_return (b1->Rmax >= b1->Rmin);
          vesk_assert_or_return (b2->Rmax >= b2->Rmin);
          break;
        case 1:
          b1->Gmax = b1->Ghalf;
          b2->Gmin = b1->Ghalf + 1;
          vesk_assert_or_return (b1->Gmax >= b1->Gmin);
          vesk_assert_or_return (b2->Gmax >= b2->Gmin);
          break;
        default:
          b1->Bmax = b1->Bhalf;
          b2->Bmin = b1->Bhalf + 1;
          vesk_assert_or_return (b1->Bmax >= b1->Bmin);
          vesk_assert_or_return (b2->Bmax >= b2->Bmin);
          break;
        }
      // Both halves need new colours, errors and split planes before the next round compares them.
      update_box_rgb (hist, b1);
      update_box_rgb (hist, b2);
      boxes.push_back (nb);
    }
}

void median_cut_pass1_rgb (Quantizer *q)
{
  const std::uint32_t *hist = q->histogram.data ();
  std::vector<ColorBox> boxes;
  boxes.reserve (size_t (q->desired_number_of_colors));
  // Starts with the full histogram; update_box_rgb trims it to the colours in use. If there are
  // none, the single box stays and gives one black entry.
  ColorBox first {};
  first.Rmax = HIST_R_ELEMS - 1;
  first.Gmax = HIST_G_ELEMS - 1;
  first.Bmax = HIST_B_ELEMS - 1;
  update_box_rgb (hist, &first);
  boxes.push_back (first);
  median_cut_rgb (hist, boxes, q->desired_number_of_colors);
  for (size_t i = 0; i < boxes.size (); i++)
    q->cmap[i] = boxes[i].color;
  q->actual_number_of_colors = int (boxes.size ());
}

// ---------------------------------------------------------------------------
// Fixed palettes.

void monopal_pass1 (Quantizer *q)
{
  // Always two entries, whatever number was asked for.
  q->actual_number_of_colors = 2;
  q->cmap[0] = { 0, 0, 0 };
  q->cmap[1] = { 255, 255, 255 };
}

void webpal_pass1 (Quantizer *q)
{
  static constexpr int gb_levels[6] = { 255, 204, 153, 102, 51, 0 };
  static constexpr int r_levels[6] = { 0, 255, 204, 153, 102, 51 };
  // Red runs fastest, then blue, and green slowest. Entry 1 is white, entry 43 is (255, 204, 204)
  // and black sits at 210. The requested number of colours is not consulted, so there are always
  // 216.
  for (int i = 0; i < 216; i++)
    q->cmap[i] = { r_levels[i % 6], gb_levels[i / 36], gb_levels[(i / 6) % 6] };
  q->actual_number_of_colors = 216;
}

void custompal_pass1 (Quantizer *q)
{
  guchar rgb[CONVERT_MAX_COLORS][3];
  // An unlisted palette gives -1: the loop then copies nothing and the count below becomes 0. The
  // upper cap matches what was copied into rgb when the palette is longer.
  const int n = std::min (listed_palette_colours (q->custom_palette, rgb), CONVERT_MAX_COLORS);
  for (int i = 0; i < n; i++)
    q->cmap[i] = { rgb[i][0], rgb[i][1], rgb[i][2] };
  q->actual_number_of_colors = std::max (n, 0);
}

// ---------------------------------------------------------------------------
// Nearest colour: the grey search, and the inverse-colormap fill of a whole
// update box of the colour cache.

int find_nearest_gray (const Quantizer *q, int level)
{
  // Starts above 255 * 255 = 65025, so the first entry is always accepted. Later entries must be
  // strictly nearer, and ties therefore go to the lowest index.
  int best = 65536, index = 0;
  for (int i = 0; i < q->actual_number_of_colors; i++)
    {
      const int d = (level - q->cmap[i].red) * (level - q->cmap[i].red);
      if (d < best)
        {
          best = d;
          index = i;
        }
    }
  return index;
}

inline int gray_cached (Quantizer *q, int level)
{
  // The histogram serves as a lookup cache during the second pass. Cells hold index + 1, so 0
  // means not looked up yet and entry 0 is stored as 1. It relies on second_pass_init having wiped
  // the counts.
  std::uint32_t &cell = q->histogram[size_t (level)];
  if (!cell)
    cell = std::uint32_t (find_nearest_gray (q, level) + 1);
  return int (cell) - 1;
}

// The entries that can be nearest to some point of the box whose first
// cell centre is (minR, minG, minB): those whose least distance to the box
// is within the smallest greatest distance of any entry.
int find_nearby_colors (const Quantizer *q, int minR, int minG, int minB, int *colorlist)
{
  // The bounds are centres of the first and last cells, not the edges of the box: from 2 the red
  // range ends at 2 + 32 - 4 = 30, with its middle at 16.
  const int maxR = minR + ((1 << BOX_R_SHIFT) - (1 << R_SHIFT));
  const int centerR = (minR + maxR) >> 1;
  const int maxG = minG + ((1 << BOX_G_SHIFT) - (1 << G_SHIFT));
  const int centerG = (minG + maxG) >> 1;
  const int maxB = minB + ((1 << BOX_B_SHIFT) - (1 << B_SHIFT));
  const int centerB = (minB + maxB) >> 1;

  int mindist[CONVERT_MAX_COLORS];
  int minmaxdist = 0x7FFFFFFF;
  // Gives the least and greatest weighted squared distance from x to the range on one axis. Inside
  // the range the least is 0 and the greatest is to the farther end: for x = 10 in 2..30 that is
  // (20 * 30) squared, 360000.
  auto axis = [] (int x, int lo, int hi, int centre, int scale, int &min_d, int &max_d) {
    int t;
    if (x < lo)
      {
        t = (x - lo) * scale;
        min_d = t * t;
        t = (x - hi) * scale;
        max_d = t * t;
      }
    else if (x > hi)
      {
        t = (x - hi) * scale;
        min_d = t * t;
        t = (x - lo) * scale;
        max_d = t * t;
      }
    else
      {
        min_d = 0;
        t = (x <= centre ? x - hi : x - lo) * scale;
        max_d = t * t;
      }
  };
  for (int i = 0; i < q->actual_number_of_colors; i++)
    {
      int min_d, max_d, min_sum, max_sum;
      axis (q->cmap[i].red, minR, maxR, centerR, R_SCALE, min_d, max_d);
      min_sum = min_d;
      max_sum = max_d;
      axis (q->cmap[i].green, minG, maxG, centerG, G_SCALE, min_d, max_d);
      min_sum += min_d;
      max_sum += max_d;
      axis (q->cmap[i].blue, minB, maxB, centerB, B_SCALE, min_d, max_d);
      min_sum += min_d;
      max_sum += max_d;
      mindist[i] = min_sum;
      // Some entry is within this distance of every cell in the box, so an entry whose least
      // distance is greater cannot be the nearest anywhere in it.
      if (max_sum < minmaxdist)
        minmaxdist = max_sum;
    }
  // Entries are listed in index order, which is what makes the lowest index win ties in
  // find_best_colors.
  int n = 0;
  for (int i = 0; i < q->actual_number_of_colors; i++)
    if (mindist[i] <= minmaxdist)
      colorlist[n++] = i;
  return n;
}

// The nearest of the listed entries for every cell of the box, by
// incremental distances; the first listed entry wins ties.
void find_best_colors (const Quantizer *q, int minR, int minG, int minB, int numcolors,
                       const int *colorlist, guchar *bestcolor)
{
  constexpr int N = BOX_R_ELEMS * BOX_G_ELEMS * BOX_B_ELEMS;
  int bestdist[N];
  // Larger than any possible distance, so the first listed entry claims every cell and later ones
  // have to beat it.
  std::fill (bestdist, bestdist + N, 0x7FFFFFFF);

  // Weighted distance between neighbouring cell centres: 120 for red, 236 for green, 88 for blue.
  constexpr int STEP_R = (1 << R_SHIFT) * R_SCALE;
  constexpr int STEP_G = (1 << G_SHIFT) * G_SCALE;
  constexpr int STEP_B = (1 << B_SHIFT) * B_SCALE;

  for (int i = 0; i < numcolors; i++)
    {
      const int icolor = colorlist[i];
      int incR = (minR - q->cmap[icolor].red) * R_SCALE;
      int dist0 = incR * incR;
      int incG = (minG - q->cmap[icolor].green) * G_SCALE;
      dist0 += incG * incG;
      int incB = (minB - q->cmap[icolor].blue) * B_SCALE;
      dist0 += incB * incB;
      // From here on these hold the change in squared distance for one step, since (d + s)² - d² =
      // 2ds + s². With red 4 and a first centre of 2, d is -60 and s is 120: the change is 0, and
      // the next centre, 6, is indeed 3600 away as well.
      incR = incR * (2 * STEP_R) + STEP_R * STEP_R;
      incG = incG * (2 * STEP_G) + STEP_G * STEP_G;
      incB = incB * (2 * STEP_B) + STEP_B * STEP_B;

      int *bptr = bestdist;
      guchar *cptr = bestcolor;
      int xx0 = incR;
      for (int ir = 0; ir < BOX_R_ELEMS; ir++)
        {
          int dist1 = dist0;
          int xx1 = incG;
          for (int ig = 0; ig < BOX_G_ELEMS; ig++)
            {
              int dist2 = dist1;
              int xx2 = incB;
              for (int ib = 0; ib < BOX_B_ELEMS; ib++)
                {
                  // The strict comparison is what leaves a tie with the entry listed first.
                  if (dist2 < *bptr)
                    {
                      *bptr = dist2;
                      *cptr = guchar (icolor);
                    }
                  dist2 += xx2;
                  // Each step's change exceeds the one before by twice the squared step, so the
                  // inner loop needs additions only. Green and red advance the same way further
                  // out.
                  xx2 += 2 * STEP_B * STEP_B;
                  bptr++;
                  cptr++;
                }
              dist1 += xx1;
              xx1 += 2 * STEP_G * STEP_G;
            }
          dist0 += xx0;
          xx0 += 2 * STEP_R * STEP_R;
        }
    }
}

// Fills every cell of the update box holding cell (r, g, b) with its
// nearest entry + 1.
void fill_inverse_cmap_rgb (Quantizer *q, int r, int g, int b)
{
  // Dropping the low bits finds the box and shifting back later gives its first cell. Cell (13, 5,
  // 6) is in box (1, 0, 1), which starts at cell (8, 0, 4) with centres 34, 2 and 36.
  r >>= BOX_R_LOG;
  g >>= BOX_G_LOG;
  b >>= BOX_B_LOG;
  const int minR = (r << BOX_R_SHIFT) + ((1 << R_SHIFT) >> 1);
  const int minG = (g << BOX_G_SHIFT) + ((1 << G_SHIFT) >> 1);
  const int minB = (b << BOX_B_SHIFT) + ((1 << B_SHIFT) >> 1);

  int colorlist[CONVERT_MAX_COLORS];
  const int numcolors = find_nearby_colors (q, minR, minG, minB, colorlist);
  guchar bestcolor[BOX_R_ELEMS * BOX_G_ELEMS * BOX_B_ELEMS];
  find_best_colors (q, minR, minG, minB, numcolors, colorlist, bestcolor);

  r <<= BOX_R_LOG;
  g <<= BOX_G_LOG;
  b <<= BOX_B_LOG;
  // bestcolor was filled with red outermost and blue innermost, and must be read in that same
  // order here.
  const guchar *cptr = bestcolor;
  for (int ir = 0; ir < BOX_R_ELEMS; ir++)
    for (int ig = 0; ig < BOX_G_ELEMS; ig++)
      {
        std::uint32_t *cache = &q->histogram[size_t ((r + ir) * R_STRIDE + (g + ig) * G_STRIDE + b)];
        for (int ib = 0; ib < BOX_B_ELEMS; ib++)
          *cache++ = std::uint32_t (*cptr++) + 1;
      }
}

// The answer is the entry nearest to the centre of the colour's cell, so all colours in a cell
// share it. A miss fills 128 times two, that is 256 cells at once, since neighbouring colours are
// likely to be asked for next.
inline int color_cached (Quantizer *q, int r, int g, int b)
{
  const int cell = color_cell (r, g, b);
  std::uint32_t *hist = q->histogram.data ();
  if (!hist[cell])
    fill_inverse_cmap_rgb (q, r >> R_SHIFT, g >> G_SHIFT, b >> B_SHIFT);
  return int (hist[cell]) - 1;
}

// ---------------------------------------------------------------------------
// Second passes.  A source of one byte (grey) reads as red, green and blue.

void second_pass_init_rgb (Quantizer *q)
{
  // The first pass leaves pixel counts in these cells, and color_cached and gray_cached would take
  // any non-zero count for a finished lookup.
  std::fill (q->histogram.begin (), q->histogram.end (), 0u);
  std::fill (std::begin (q->index_used_count), std::end (q->index_used_count), 0u);
}

void second_pass_init_gray (Quantizer *q)
{
  second_pass_init_rgb (q);
}

// Calls fn (src, dest, x, y) for every pixel of the layer and its new
// plane, walked in lockstep; x and y are image coordinates.
template <typename Fn>
void walk_layer (VeskLayer *layer, TileManager *tiles, Fn fn)
{
  // Both regions cover the same rectangle and are registered together, so each portion has
  // matching positions in source and destination even though their pixels differ in size.
  VeskDrawable *d = &layer->drawable;
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, d->tiles, 0, 0, d->width, d->height, FALSE);
  pixel_region_init (&destPR, tiles, 0, 0, d->width, d->height, TRUE);
  for (PixelRegionIterator *pr = pixel_regions_register (2, &srcPR, &destPR); pr;
       pr = pixel_regions_process (pr))
    for (int j = 0; j < srcPR.h; j++)
      {
        const guchar *s = srcPR.data + j * srcPR.rowstride;
        guchar *t = destPR.data + j * destPR.rowstride;
        const int y = d->offset_y + srcPR.y + j;
        int x = d->offset_x + srcPR.x;
        for (int i = 0; i < srcPR.w; i++, s += srcPR.bytes, t += destPR.bytes, x++)
          fn (s, t, x, y);
      }
}

// Writes the index (and alpha) of one pixel; answers whether it is opaque.
template <bool ALPHA>
inline bool transparent_out (const Quantizer *q, const guchar *s, guchar *t, int sbytes,
                             int x, int y)
{
  // True means the pixel is transparent and already written in full as index 0, alpha 0, so the
  // caller moves on without counting an index. False leaves the index to the caller, with alpha,
  // if there is one, set to 255: an indexed pixel is either fully opaque or fully transparent.
  if constexpr (ALPHA)
    {
      if (!pixel_opaque (s[sbytes - 1], q->alpha_dither, x, y))
        {
          t[0] = 0;
          t[1] = 0;
          return true;
        }
      t[1] = 255;
    }
  return false;
}

template <int CH, bool ALPHA>
void nodither_rgb (Quantizer *q, VeskLayer *layer, TileManager *tiles)
{
  const int sbytes = CH + ALPHA;
  walk_layer (layer, tiles, [&] (const guchar *s, guchar *t, int x, int y) {
    if (transparent_out<ALPHA> (q, s, t, sbytes, x, y))
      return;
    // A grey source passes its one level three times, so it can be matched against a coloured
    // palette.
    const int idx = color_cached (q, s[0], s[CH == 3 ? 1 : 0], s[CH == 3 ? 2 : 0]);
    t[0] = guchar (idx);
    // compact_palette keeps only entries with a count here, so each kernel must count every index
    // it writes for an opaque pixel.
    q->index_used_count[idx]++;
  });
}

template <bool ALPHA>
void nodither_gray (Quantizer *q, VeskLayer *layer, TileManager *tiles)
{
  walk_layer (layer, tiles, [&] (const guchar *s, guchar *t, int x, int y) {
    if (transparent_out<ALPHA> (q, s, t, 1 + ALPHA, x, y))
      return;
    const int idx = gray_cached (q, s[0]);
    t[0] = guchar (idx);
    q->index_used_count[idx]++;
  });
}

inline int positioned (int v, int c, int dm)
{
  // Moves from the palette value c through the wanted value v and as far again beyond it as the
  // matrix value goes from 0 to 63. With v = 100, c = 90 and a matrix value of 42 this gives 90 +
  // 840 / 63 = 103.
  return std::clamp (c + (2 * (v - c) * dm) / 63, 0, 255);
}

template <int CH, bool ALPHA>
void fixed_dither_rgb (Quantizer *q, VeskLayer *layer, TileManager *tiles)
{
  const int sbytes = CH + ALPHA;
  walk_layer (layer, tiles, [&] (const guchar *s, guchar *t, int x, int y) {
    if (transparent_out<ALPHA> (q, s, t, sbytes, x, y))
      return;
    const int r = s[0], g = s[CH == 3 ? 1 : 0], b = s[CH == 3 ? 2 : 0];
    // First find the nearest entry, then look up again at a point pushed away from it by the
    // matrix. Over an area the result alternates between that entry and one on the far side of the
    // wanted colour.
    const QuantizerColor &c = q->cmap[color_cached (q, r, g, b)];
    const int dm = dm_at (x, y);
    const int idx = color_cached (q, positioned (r, c.red, dm), positioned (g, c.green, dm),
                                  positioned (b, c.blue, dm));
    t[0] = guchar (idx);
    q->index_used_count[idx]++;
  });
}

template <bool ALPHA>
void fixed_dither_gray (Quantizer *q, VeskLayer *layer, TileManager *tiles)
{
  walk_layer (layer, tiles, [&] (const guchar *s, guchar *t, int x, int y) {
    if (transparent_out<ALPHA> (q, s, t, 1 + ALPHA, x, y))
      return;
    // A grey palette has equal components, so red stands for the level.
    const int c = q->cmap[gray_cached (q, s[0])].red;
    const int idx = gray_cached (q, positioned (s[0], c, dm_at (x, y)));
    t[0] = guchar (idx);
    q->index_used_count[idx]++;
  });
}

// Exact mapping onto a colormap that holds every opaque colour; a colour
// that is missing after all takes its nearest entry.
template <bool ALPHA>
void nodestruct_rgb (Quantizer *q, VeskLayer *layer, TileManager *tiles)
{
  // Colour + 1 → first entry of that colour.
  std::array<std::uint32_t, 1024> keys {};
  std::array<guchar, 1024> values {};
  // With duplicate colours only the first index is kept. At most 256 keys in 1024 slots also
  // guarantee that the probing here and below ends at an empty slot.
  for (int i = 0; i < q->actual_number_of_colors; i++)
    {
      const std::uint32_t rgb = (std::uint32_t (q->cmap[i].red & 255) << 16)
                                | ((q->cmap[i].green & 255) << 8) | (q->cmap[i].blue & 255);
      std::uint32_t h = (rgb * 2654435761u) >> 22;
      while (keys[h] && keys[h] != rgb + 1)
        h = (h + 1) & 1023;
      if (!keys[h])
        {
          keys[h] = rgb + 1;
          values[h] = guchar (i);
        }
    }

  const int sbytes = 3 + ALPHA;
  // A value no 24-bit colour can have, so last_index is not used before a first lookup has set it.
  std::uint32_t last_rgb = 0xffffffffu;
  int last_index = 0;
  walk_layer (layer, tiles, [&] (const guchar *s, guchar *t, int x, int y) {
    if (transparent_out<ALPHA> (q, s, t, sbytes, x, y))
      return;
    const std::uint32_t rgb = (std::uint32_t (s[0]) << 16) | (s[1] << 8) | s[2];
    if (rgb != last_rgb)
      {
        std::uint32_t h = (rgb * 2654435761u) >> 22;
        while (keys[h] && keys[h] != rgb + 1)
          h = (h + 1) & 1023;
        // The colormap was gathered with the same opacity test on the same layers, so the fallback
        // is rarely needed; it uses the ordinary cell cache and is approximate.
        last_index = keys[h] ? values[h] : color_cached (q, s[0], s[1], s[2]);
        last_rgb = rgb;
      }
    t[0] = guchar (last_index);
    q->index_used_count[last_index]++;
  });
}

// Floyd-Steinberg, serpentine, whole rows at a time.  The error rows hold
// one entry per column plus one on each side.
template <int CH, bool ALPHA, bool GRAY_FUNCS>
void fs_dither (Quantizer *q, VeskLayer *layer, TileManager *tiles)
{
  // The grey functions carry one error per pixel. A grey source matched against a coloured palette
  // still needs three, because the entry can miss the level differently in each component.
  constexpr int NC = GRAY_FUNCS ? 1 : 3;   // error channels
  constexpr int SB = CH + ALPHA;
  constexpr int DB = 1 + ALPHA;
  VeskDrawable *d = &layer->drawable;
  const int width = d->width, height = d->height;
  const FsTables &T = fs_tables ();
  const int *limit = T.limit[q->error_freedom ? 1 : 0];
  const guchar *clamp = T.clamp + 256;

  std::vector<guchar> src (size_t (width) * SB), dest (size_t (width) * DB);
  // The spare entry at each end takes the errors pushed past the row's edges, which saves a bounds
  // test per pixel; those shares are lost.
  std::vector<int> err_a (size_t (width + 2) * NC), err_b (size_t (width + 2) * NC);
  int *cur = err_a.data (), *next = err_b.data ();

  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, d->tiles, 0, 0, width, height, FALSE);
  pixel_region_init (&destPR, tiles, 0, 0, width, height, TRUE);

  for (int row = 0; row < height; row++)
    {
      pixel_region_get_row (&srcPR, 0, row, width, src.data (), 1);
      // After the swap this buffer still holds the errors of the row just finished, so it must be
      // cleared before new ones are added.
      std::fill (next, next + size_t (width + 2) * NC, 0);
      // Odd rows run right to left, so errors are not always pushed the same way and do not build
      // up into slanted patterns.
      const bool odd = row & 1;
      const int step = odd ? -1 : 1;
      int col = odd ? width - 1 : 0;
      const int y = d->offset_y + row;
      for (int n = 0; n < width; n++, col += step)
        {
          const guchar *s = &src[size_t (col) * SB];
          guchar *t = &dest[size_t (col) * DB];
          // A transparent pixel neither uses the error that has reached it nor passes any on, so
          // colour does not leak through holes in a layer.
          if (transparent_out<ALPHA> (q, s, t, SB, d->offset_x + col, y))
            continue;
          int *ce = cur + (col + 1) * NC;
          int *ne = next + (col + 1) * NC;
          int v[3], idx;
          if constexpr (GRAY_FUNCS)
            {
              // The error is limited before it is added and the sum is clamped, so the lookup
              // always receives a valid level.
              v[0] = clamp[s[0] + fs_limit (limit, ce[0])];
              idx = gray_cached (q, v[0]);
            }
          else
            {
              for (int c = 0; c < 3; c++)
                v[c] = clamp[s[CH == 3 ? c : 0] + fs_limit (limit, ce[c])];
              idx = color_cached (q, v[0], v[1], v[2]);
            }
          const QuantizerColor &e = q->cmap[idx];
          const int entry[3] = { e.red, e.green, e.blue };
          for (int c = 0; c < NC; c++)
            {
              // Both values lie in 0..255, so the shifted difference lies in 0..510 and can index
              // the tables directly. The error is taken against the clamped value, so whatever
              // clamping cut off is not passed on.
              const int err = v[c] - entry[c] + 255;
              // Shares go to the next pixel in walking direction, then to the row below: behind,
              // straight under and ahead. The sign of step mirrors this on odd rows. An error of
              // 10 sends 4, 1, 3 and 2.
              ce[step * NC + c] += T.seven[err];
              ne[-step * NC + c] += T.three[err];
              ne[c] += T.five[err];
              // Assigned, not added: this pixel is the first in the row to reach the entry ahead
              // below, and the next two pixels add their shares to it.
              ne[step * NC + c] = T.rest[err];
            }
          t[0] = guchar (idx);
          q->index_used_count[idx]++;
        }
      pixel_region_set_row (&destPR, 0, row, width, dest.data ());
      // The errors gathered for the row below become the current ones; just the pointers change
      // places.
      std::swap (cur, next);
    }
}

void quantizer_delete (Quantizer *q)
{
  delete q;
}

// Kernel tables, indexed by [source channels == 3][alpha].
using Kernel = QuantizerSecondPassFunc;

struct QuantizerKernels
{
  Kernel k[2][2];
};

constexpr QuantizerKernels nodither_rgb_k { { { nodither_rgb<1, false>, nodither_rgb<1, true> },
                                              { nodither_rgb<3, false>, nodither_rgb<3, true> } } };
constexpr QuantizerKernels fixed_rgb_k { { { fixed_dither_rgb<1, false>, fixed_dither_rgb<1, true> },
                                           { fixed_dither_rgb<3, false>, fixed_dither_rgb<3, true> } } };
constexpr QuantizerKernels fs_rgb_k { { { fs_dither<1, false, false>, fs_dither<1, true, false> },
                                        { fs_dither<3, false, false>, fs_dither<3, true, false> } } };
// The exact mapping reads three colour bytes, so the one-channel row falls back to the plain
// nearest-colour kernels.
constexpr QuantizerKernels nodestruct_k { { { nodither_rgb<1, false>, nodither_rgb<1, true> },
                                            { nodestruct_rgb<false>, nodestruct_rgb<true> } } };
// Both rows are the same since the grey functions are chosen for grey sources alone, which never
// have three channels.
constexpr QuantizerKernels nodither_gray_k { { { nodither_gray<false>, nodither_gray<true> },
                                               { nodither_gray<false>, nodither_gray<true> } } };
constexpr QuantizerKernels fixed_gray_k { { { fixed_dither_gray<false>, fixed_dither_gray<true> },
                                            { fixed_dither_gray<false>, fixed_dither_gray<true> } } };
constexpr QuantizerKernels fs_gray_k { { { fs_dither<1, false, true>, fs_dither<1, true, true> },
                                         { fs_dither<1, false, true>, fs_dither<1, true, true> } } };

// Runs the quantizer's second pass on the layer with the kernel that fits
// its bytes.  The stored second_pass is the table's dispatcher.
template <const QuantizerKernels &K>
void dispatch (Quantizer *q, VeskLayer *layer, TileManager *tiles)
{
  VeskDrawable *d = &layer->drawable;
  // The choice is made per layer, as layers of one image may differ in having alpha.
  const int channels = d->has_alpha ? d->bytes - 1 : d->bytes;
  K.k[channels == 3][d->has_alpha ? 1 : 0](q, layer, tiles);
}

// ---------------------------------------------------------------------------
// Converters to RGB and grey.

inline int luminance (int r, int g, int b)
{
  // trunc (0.30 R + 0.59 G + 0.11 B + 0.001), exactly.
  return (30 * r + 59 * g + 11 * b) / 100;
}

void convert_layer_direct (VeskLayer *layer, TileManager *tiles, int old_type, int new_type,
                           const guchar *cmap)
{
  VeskDrawable *d = &layer->drawable;
  const bool alpha = d->has_alpha;
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, d->tiles, 0, 0, d->width, d->height, FALSE);
  pixel_region_init (&destPR, tiles, 0, 0, d->width, d->height, TRUE);
  for (PixelRegionIterator *pr = pixel_regions_register (2, &srcPR, &destPR); pr;
       pr = pixel_regions_process (pr))
    for (int j = 0; j < srcPR.h; j++)
      {
        const guchar *s = srcPR.data + j * srcPR.rowstride;
        guchar *t = destPR.data + j * destPR.rowstride;
        for (int i = 0; i < srcPR.w; i++, s += srcPR.bytes, t += destPR.bytes)
          {
            int r, g, b;
            if (old_type == RGB)
              r = s[0], g = s[1], b = s[2];
            else if (old_type == GRAY)
              r = g = b = s[0];
            else
              {
                // The colormap has three bytes per entry and is needed for an indexed source only;
                // it must still be the one the old pixels refer to.
                const guchar *c = cmap + 3 * s[0];
                r = c[0], g = c[1], b = c[2];
              }
            if (new_type == RGB)
              {
                t[0] = guchar (r);
                t[1] = guchar (g);
                t[2] = guchar (b);
              }
            else
              t[0] = guchar (luminance (r, g, b));
            // Alpha is the last byte in source and destination alike, wherever that falls: from
            // RGBA to grey with alpha it moves from byte 3 to byte 1.
            if (alpha)
              t[destPR.bytes - 1] = s[srcPR.bytes - 1];
          }
      }
}

// Rewrites every index byte of the layer through the map; pixels with
// alpha 0 keep theirs.
void remap_indexed_layer (VeskLayer *layer, const guchar *map)
{
  // Works in place, so it must run once per layer and only on tiles already converted; a second
  // run would map indices that are new already.
  VeskDrawable *d = &layer->drawable;
  const bool alpha = d->has_alpha;
  PixelRegion pr;
  pixel_region_init (&pr, d->tiles, 0, 0, d->width, d->height, TRUE);
  for (PixelRegionIterator *it = pixel_regions_register (1, &pr); it;
       it = pixel_regions_process (it))
    for (int j = 0; j < pr.h; j++)
      {
        guchar *p = pr.data + j * pr.rowstride;
        for (int i = 0; i < pr.w; i++, p += pr.bytes)
          if (!alpha || p[1])
            p[0] = map[p[0]];
      }
}

// Drops unused entries, merges equal colours into the later entry and
// sorts by use, most used first; remaps the layers and fills cmap.
int compact_palette (Quantizer *q, VeskImage *image, guchar *cmap)
{
  // Say three used entries have counts 5, 7 and 4, and the first and third are the same colour.
  // The first merges into the third, making 9, which becomes index 0; the second becomes index 1,
  // and the palette shrinks to two.
  struct Entry
  {
    int index;
    std::uint64_t count;
  };
  std::vector<Entry> used;
  for (int i = 0; i < q->actual_number_of_colors; i++)
    if (q->index_used_count[i])
      used.push_back ({ i, q->index_used_count[i] });

  // merged_into[k]: the later used entry of the same colour, or k.
  std::vector<int> merged_into (used.size ());
  std::iota (merged_into.begin (), merged_into.end (), 0);
  for (size_t k = 0; k < used.size (); k++)
    for (size_t l = used.size (); l-- > k + 1;)
      {
        const QuantizerColor &a = q->cmap[used[k].index];
        const QuantizerColor &b = q->cmap[used[l].index];
        if (a.red == b.red && a.green == b.green && a.blue == b.blue)
          {
            merged_into[k] = int (l);
            break;
          }
      }
  // Follow chains to the last entry of each colour and add the counts up.
  for (size_t k = used.size (); k-- > 0;)
    if (merged_into[k] != int (k))
      {
        merged_into[k] = merged_into[size_t (merged_into[k])];
        used[size_t (merged_into[k])].count += used[k].count;
      }

  std::vector<size_t> order;
  for (size_t k = 0; k < used.size (); k++)
    if (merged_into[k] == int (k))
      order.push_back (k);
  // Stable, so entries used equally often keep their palette order and the result does not depend
  // on the sort.
  std::stable_sort (order.begin (), order.end (),
                    [&] (size_t a, size_t b) { return used[a].count > used[b].count; });

  std::vector<int> position (used.size (), 0);
  for (size_t n = 0; n < order.size (); n++)
    {
      position[order[n]] = int (n);
      const QuantizerColor &c = q->cmap[used[order[n]].index];
      cmap[3 * n] = guchar (c.red);
      cmap[3 * n + 1] = guchar (c.green);
      cmap[3 * n + 2] = guchar (c.blue);
    }
  // Entries never used map to 0, which is harmless as no opaque pixel carries them.
  guchar map[256] = {};
  // Goes through all used entries, merged ones included, so pixels of a dropped duplicate find the
  // position of the entry that took it over.
  for (size_t k = 0; k < used.size (); k++)
    map[used[k].index] = guchar (position[size_t (merged_into[k])]);

  for (GSList *l = image->layers; l; l = l->next)
    remap_indexed_layer (static_cast<VeskLayer *> (l->data), map);
  return int (order.size ());
}


} // namespace

// ---------------------------------------------------------------------------

int convert_error_limit (int error, int error_freedom)
{
  // Any error is accepted: those outside -255..255 count as the nearest end. An error of 300 gives
  // 190 in the first table and 48 in the second.
  return fs_limit (fs_tables ().limit[error_freedom ? 1 : 0], error);
}

int convert_dither_matrix (int x, int y)
{
  return dm_at (x, y);
}

// Prepares the passes without running any. The caller must run first_pass or fill the colormap
// itself, then second_pass_init, then second_pass for each layer, and finally release the object
// through delete_func.
Quantizer *quantizer_new (int old_type, int num_cols, int dither, int palette_type,
                          int alpha_dither)
{
  vesk_return_val_if_fail (old_type == RGB || old_type == GRAY, nullptr);
  vesk_return_val_if_fail (num_cols >= 1 && num_cols <= CONVERT_MAX_COLORS, nullptr);

  Quantizer *q = new Quantizer ();
  q->desired_number_of_colors = num_cols;
  q->alpha_dither = alpha_dither;
  // Low bleed uses the same error-diffusion kernels and differs only in the limit table this flag
  // selects.
  q->error_freedom = dither == FSLOWBLEED_DITHER ? 1 : 0;
  q->delete_func = quantizer_delete;
  q->custom_palette = convert_custom_palette;

  switch (palette_type)
    {
    case MAKE_PALETTE:
      q->first_pass = old_type == GRAY ? median_cut_pass1_gray : median_cut_pass1_rgb;
      break;
    case WEB_PALETTE:
      q->first_pass = webpal_pass1;
      break;
    case CUSTOM_PALETTE:
      q->first_pass = custompal_pass1;
      break;
    default:
      q->first_pass = monopal_pass1;
      break;
    }

  // Only a palette made from grey levels needs the small histogram. The colour functions index by
  // colour cell and need the full size, for a grey source too.
  const bool gray_hist = old_type == GRAY && palette_type == MAKE_PALETTE;
  q->histogram.assign (gray_hist ? GRAY_HIST_CELLS : COLOR_HIST_CELLS, 0u);

  // Grey sources keep the grey functions for a palette made from their
  // levels (and for black and white asked as REUSE_PALETTE).
  const bool color_funcs =
    old_type == RGB || (palette_type != MAKE_PALETTE && palette_type != REUSE_PALETTE);
  // A grey source with a web or custom palette comes this way, since those entries can be coloured
  // and a search by level alone would ignore that.
  if (color_funcs)
    {
      q->second_pass_init = second_pass_init_rgb;
      switch (dither)
        {
        case FS_DITHER:
        case FSLOWBLEED_DITHER:
          q->second_pass = dispatch<fs_rgb_k>;
          break;
        case FIXED_DITHER:
          q->second_pass = dispatch<fixed_rgb_k>;
          break;
        case NODESTRUCT_DITHER:
          // Exact mapping relies on a list of the colours found, which is only gathered for RGB
          // sources; grey ones get a warning and the nearest entry.
          if (old_type == RGB)
            q->second_pass = dispatch<nodestruct_k>;
          else
            {
              g_warning ("Uh-oh, bad dither type, W1");
              q->second_pass = dispatch<nodither_rgb_k>;
            }
          break;
        default:
          q->second_pass = dispatch<nodither_rgb_k>;
          break;
        }
    }
  else
    {
      q->second_pass_init = second_pass_init_gray;
      switch (dither)
        {
        case NO_DITHER:
          q->second_pass = dispatch<nodither_gray_k>;
          break;
        case FS_DITHER:
        case FSLOWBLEED_DITHER:
          q->second_pass = dispatch<fs_gray_k>;
          break;
        case FIXED_DITHER:
          q->second_pass = dispatch<fixed_gray_k>;
          break;
        // This includes the exact mapping, which has no grey version.
        default:
          g_warning ("Uh-oh, bad dither type, W2");
          q->second_pass = dispatch<nodither_gray_k>;
          break;
        }
    }
  return q;
}

gboolean convert_image (VeskImage *image, int new_type, int num_cols, int dither,
                        int alpha_dither, int remove_unused, int palette_type)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (image_base_type_is_valid (new_type), FALSE);
  vesk_return_val_if_fail (new_type != image->base_type, FALSE);
  const int old_type = image->base_type;
  // All refusals come before the first undo step, so a failed conversion leaves the image and its
  // undo history untouched.
  if (new_type == INDEXED)
    {
      vesk_return_val_if_fail (num_cols >= 1 && num_cols <= CONVERT_MAX_COLORS, FALSE);
      vesk_return_val_if_fail (dither >= NO_DITHER && dither <= NODESTRUCT_DITHER, FALSE);
      if (palette_type == CUSTOM_PALETTE)
        {
          const int n = listed_palette_colours (convert_custom_palette, nullptr);
          if (n < 0)
            {
              g_message (_("No custom palette is chosen for the conversion."));
              return FALSE;
            }
          // With remove_unused set the result could be smaller, but the full palette has to fit
          // first because indices are one byte.
          if (n < 1 || n > CONVERT_MAX_COLORS)
            {
              g_message (_("A palette of %d colours cannot be used: an indexed image holds 1 to 256 colours."),
                         n);
              return FALSE;
            }
        }
    }

  if (display_hooks.add_busy_cursors)
    display_hooks.add_busy_cursors ();
  VeskLayer *floating_layer = vesk_image_floating_sel (image);
  // Everything up to the matching end forms one group, so the whole conversion is undone in one
  // go.
  undo_push_group_start (image, VIMAGE_MOD_UNDO);
  if (floating_layer)
    floating_sel_relax (floating_layer, TRUE);
  // Pushed before base_type changes, so the step can still see the old type.
  undo_push_vimage_mod (image);
  image->base_type = new_type;

  Quantizer *quantobj = nullptr;
  if (new_type == INDEXED)
    {
      // With 256 entries the median cut gives every occurring level its own box, so each level
      // maps to itself and there is no error to dither.
      if (old_type == GRAY && num_cols == 256 && palette_type == MAKE_PALETTE)
        dither = NO_DITHER;
      quantobj = quantizer_new (old_type, num_cols, dither, palette_type, alpha_dither);

      FoundColors found;
      // Fixed and custom palettes do not depend on the pixels, so the scan is skipped. All layers
      // feed one histogram because they share one colormap.
      if (palette_type == MAKE_PALETTE)
        {
          std::uint32_t *hist = quantobj->histogram.data ();
          for (GSList *l = image->layers; l; l = l->next)
            {
              VeskLayer *layer = static_cast<VeskLayer *> (l->data);
              if (old_type == GRAY)
                generate_histogram_gray (hist, layer);
              else
                generate_histogram_rgb (hist, layer, num_cols, alpha_dither, &found);
            }
        }

      if (old_type == RGB && palette_type == MAKE_PALETTE && !found.needs_quantize)
        {
          // No more colours than asked for: no error to spread, so the
          // colours found become the colormap and map exactly.
          quantobj->delete_func (quantobj);
          // The replacement starts with an empty histogram, and its first pass is never run: the
          // colormap is filled below with exact colours, where median cut would give averaged cell
          // centres.
          quantobj = quantizer_new (old_type, num_cols, NODESTRUCT_DITHER, palette_type,
                                    alpha_dither);
          for (int i = 0; i < found.count; i++)
            quantobj->cmap[i] = { found.colors[i][0], found.colors[i][1], found.colors[i][2] };
          quantobj->actual_number_of_colors = found.count;
        }
      else
        quantobj->first_pass (quantobj);

      // Has to follow the first pass, which needs the counts that this clears, and come before any
      // layer, as the lookups build on the cleared cells.
      if (quantobj->second_pass_init)
        quantobj->second_pass_init (quantobj);
    }

  for (GSList *l = image->layers; l; l = l->next)
    {
      VeskLayer *layer = static_cast<VeskLayer *> (l->data);
      VeskDrawable *d = &layer->drawable;
      const bool alpha = d->has_alpha;
      int new_layer_type;
      switch (new_type)
        {
        case RGB:
          new_layer_type = alpha ? RGBA_IMAGE : RGB_IMAGE;
          break;
        case GRAY:
          new_layer_type = alpha ? GRAYA_IMAGE : GRAY_IMAGE;
          break;
        default:
          new_layer_type = alpha ? INDEXEDA_IMAGE : INDEXED_IMAGE;
          break;
        }
      // The new pixels get tiles of their own, since the pixel size changes and the old ones are
      // still being read.
      TileManager *new_tiles =
        tile_manager_new (d->width, d->height, drawable_type_bytes[new_layer_type]);
      if (new_type == INDEXED)
        quantobj->second_pass (quantobj, layer, new_tiles);
      else
        convert_layer_direct (layer, new_tiles, old_type, new_type, image->cmap);

      // The undo step must see the layer with its old tiles, type and byte count, so it comes
      // before the four assignments. The old tiles are not freed here.
      undo_push_layer_mod (image, layer);
      d->tiles = new_tiles;
      d->bytes = drawable_type_bytes[new_layer_type];
      d->type = new_layer_type;
      d->has_alpha = drawable_type_alpha[new_layer_type];
    }

  if (new_type == INDEXED)
    {
      // Not before all layers are done: convert_layer_direct may need the old colormap, and index
      // counts are complete only after the last layer.
      g_free (image->cmap);
      // Zeroed, so entries beyond num_cols are black and not leftover memory.
      image->cmap = static_cast<guchar *> (g_malloc0 (COLORMAP_SIZE));
      // Applies to the ready-made palettes only, which may hold many colours the image lacks. A
      // palette made from the image keeps its order and size.
      if (remove_unused && (palette_type == WEB_PALETTE || palette_type == CUSTOM_PALETTE))
        image->num_cols = compact_palette (quantobj, image, image->cmap);
      else
        {
          const int n = quantobj->actual_number_of_colors;
          for (int i = 0; i < n; i++)
            {
              image->cmap[3 * i] = guchar (quantobj->cmap[i].red);
              image->cmap[3 * i + 1] = guchar (quantobj->cmap[i].green);
              image->cmap[3 * i + 2] = guchar (quantobj->cmap[i].blue);
            }
          image->num_cols = n;
        }
      // compact_palette reads the quantizer's colormap and counts, so it can go only now.
      quantobj->delete_func (quantobj);
    }

  // Comes after base_type and the layers have changed, and before the floating selection is put
  // back, which is still inside the undo group.
  vesk_image_projection_realloc (image);
  if (floating_layer)
    floating_sel_rigor (floating_layer, TRUE);
  undo_push_group_end (image);

  layer_invalidate_previews (image);
  vesk_image_invalidate_preview (image);
  if (display_hooks.update_title)
    display_hooks.update_title (image);
  if (display_hooks.update_full)
    display_hooks.update_full (image);
  vesk_image_colormap_changed (image, -1);
  if (display_hooks.remove_busy_cursors)
    display_hooks.remove_busy_cursors ();
  return TRUE;
}

void convert_to_rgb (VeskImage *image)
{
  // The zeros are options that only an indexed target reads. An image that is RGB already is
  // refused by convert_image, and then nothing is flushed.
  if (convert_image (image, RGB, 0, 0, 0, 0, 0))
    if (display_hooks.flush)
      display_hooks.flush ();
}

void convert_to_grayscale (VeskImage *image)
{
  if (convert_image (image, GRAY, 0, 0, 0, 0, 0))
    if (display_hooks.flush)
      display_hooks.flush ();
}
