// Layer modes on rows: pinned pixel values, the alpha and combination
// rules, the dissolve pattern, and every fast path against the plain
// kernels.

#include "pixels/layer_modes.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<guchar>;

// Runs the row mixer on small byte vectors and compares its output with literal bytes, with the
// plain kernels, or with a small model of the dissolve generator. Most whole-mode checks go
// through run_mode, which owns the scratch buffer, copies out the row the mixer points at and
// returns it with the chosen combination. The kernel checks skip that step: kernels_under_test
// collects the fast routines for a mode and byte pair, and each runs on the same input as the
// plain one from layer_mode_kernels. The dissolve checks depend on position, so x and y must
// describe where a row sits in the plane.
struct BytePair
{
  // Bytes per pixel of the lower row (bytes1) and of the upper row (bytes2). In the accepted pairs
  // the two differ by an alpha byte at most, never in the number of colour bytes.
  int bytes1, bytes2;
};

// Every pair of byte counts a layer mode accepts.
const BytePair valid_pairs[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 },
                                 { 3, 3 }, { 3, 4 }, { 4, 3 }, { 4, 4 } };

// Parity is enough because the counts in use are 1 to 4: grey is 1, grey with alpha 2, RGB 3, RGBA
// 4.
bool has_alpha (int bytes) { return bytes % 2 == 0; }

// Holds copies, so a result outlives the scratch buffer that run_mode mixed into.
struct ModeResult
{
  CombinationMode combine;
  Bytes output;          // the row the combination reads
  bool passed_through;   // that row is src2 itself
  bool mode_affect;
};

// The defaults give full opacity at the plane's origin, so a case that leaves them out pins the
// mode's arithmetic alone. Position matters only to tests that dissolve.
ModeResult run_mode (LayerMode mode, const Bytes &src1, const Bytes &src2, int bytes1,
                     int bytes2, int opacity = 255, int x = 0, int y = 0)
{
  // The pixel count comes from the upper row alone: 8 bytes at 4 per pixel make 2 pixels. src1
  // must hold at least as many pixels, since its size is not checked here.
  int length = int (src2.size ()) / bytes2;
  // Room for MAX_CHANNELS per pixel, whatever bytes2 is, because dissolve can write an alpha byte
  // the layer lacks. The 0xee fill makes a byte that was never written show up as 238 in the
  // output.
  Bytes buffer (size_t (length) * MAX_CHANNELS, 0xee);
  const guchar *out = nullptr;
  bool affect = false;
  ModeResult result;
  result.combine = apply_layer_mode (src1.data (), src2.data (), buffer.data (), &out, x, y,
                                     opacity, length, mode, bytes1, bytes2,
                                     has_alpha (bytes1), has_alpha (bytes2), &affect);
  // Compares addresses, not contents: a mode that copied src2 into the buffer would give equal
  // bytes and still not count as passing through.
  result.passed_through = out == src2.data ();
  // The output pixel can be wider than the input pixel, as with dissolve on RGB, where 3 bytes
  // become 4. Using bytes2 here would cut such a row short.
  int out_bytes = layer_mode_output_bytes (mode, bytes2, has_alpha (bytes2));
  // The copy has to happen before the return, because out may point into the local buffer.
  result.output.assign (out, out + size_t (length) * out_bytes);
  result.mode_affect = affect;
  return result;
}

// One pixel per case, mixed at full opacity. For example, multiply takes 200 and 128 to 200 * 128
// / 255 = 100.4, stored as 100, and with alphas 90 and 200 the result carries 90.
struct ModeCase
{
  const char *what;
  LayerMode mode;
  int bytes1, bytes2;
  // Their sizes must fit bytes1 and bytes2, and expected has the layer's byte count: an RGB layer
  // over RGBA expects three bytes, with no alpha.
  Bytes src1, src2;
  Bytes expected;        // empty: the upper row passes through unchanged
  CombinationMode combine;
};

// Lower pixel (200, 100, 50 | alpha 90), upper (128, 255, 0 | alpha 200)
// unless the case says otherwise.
const ModeCase mode_cases[] = {
  { "normal passes the layer through", NORMAL_MODE, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, {}, COMBINE_INTEN_A_INTEN_A },
  { "multiply, both with alpha: the smaller alpha", MULTIPLY_MODE, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, { 100, 100, 0, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "multiply, RGBA layer over RGB: three colour bytes, the layer's alpha", MULTIPLY_MODE, 3, 4,
    { 200, 100, 50 }, { 128, 255, 0, 77 }, { 100, 100, 0, 77 }, COMBINE_INTEN_INTEN_A },
  { "multiply, RGB layer over RGBA: no alpha written", MULTIPLY_MODE, 4, 3,
    { 200, 100, 50, 90 }, { 128, 255, 0 }, { 100, 100, 0 }, COMBINE_INTEN_A_INTEN },
  { "multiply on grey", MULTIPLY_MODE, 1, 1, { 200 }, { 128 }, { 100 }, COMBINE_INTEN_INTEN },
  { "screen", SCREEN_MODE, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, { 228, 255, 50, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "overlay", OVERLAY_MODE, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, { 200, 161, 10, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "difference", DIFFERENCE_MODE, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, { 72, 155, 50, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "addition saturates", ADDITION_MODE, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, { 255, 255, 50, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "subtraction stops at 0", SUBTRACT_MODE, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, { 72, 0, 50, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "darken only", DARKEN_ONLY_MODE, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, { 128, 100, 0, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "lighten only", LIGHTEN_ONLY_MODE, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, { 200, 255, 50, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "divide: 255 keeps s1, 0 under 255 gives 255", DIVIDE_MODE, 4, 4,
    { 200, 100, 255, 90 }, { 128, 255, 0, 200 }, { 255, 100, 255, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "divide by 255 keeps the lower byte", DIVIDE_MODE, 3, 3,
    { 7, 130, 254 }, { 255, 255, 255 }, { 7, 130, 254 }, COMBINE_INTEN_INTEN },
  { "hue from the layer", HUE_MODE, 4, 4,
    { 128, 64, 32, 90 }, { 10, 200, 90, 200 }, { 32, 128, 70, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "saturation from the layer", SATURATION_MODE, 4, 4,
    { 128, 64, 32, 90 }, { 10, 200, 90, 200 }, { 128, 46, 6, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "value from the layer", VALUE_MODE, 3, 4,
    { 128, 64, 32 }, { 10, 200, 90, 200 }, { 200, 99, 50, 200 }, COMBINE_INTEN_INTEN_A },
  { "colour: the layer's hue and saturation, the lower lightness", COLOR_MODE, 4, 4,
    { 128, 64, 32, 90 }, { 10, 200, 90, 200 }, { 7, 152, 65, 90 }, COMBINE_INTEN_A_INTEN_A },
  { "hue on grey is normal", HUE_MODE, 2, 2, { 10, 20 }, { 30, 40 }, {}, COMBINE_INTEN_A_INTEN_A },
  { "colour on grey is normal", COLOR_MODE, 1, 1, { 10 }, { 30 }, {}, COMBINE_INTEN_INTEN },
  { "behind needs a lower alpha", BEHIND_MODE, 4, 4,
    { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, {}, BEHIND_INTEN },
  { "behind over a plane without alpha combines nothing", BEHIND_MODE, 3, 4,
    { 1, 2, 3 }, { 5, 6, 7, 8 }, {}, NO_COMBINATION },
  { "erase with both alphas", ERASE_MODE, 2, 2, { 1, 2 }, { 5, 6 }, {}, ERASE_INTEN },
  { "erase over a plane without alpha combines normally", ERASE_MODE, 3, 4,
    { 1, 2, 3 }, { 5, 6, 7, 8 }, {}, COMBINE_INTEN_INTEN_A },
  { "replace always replaces", REPLACE_MODE, 3, 3, { 1, 2, 3 }, { 5, 6, 7 }, {}, REPLACE_INTEN },
  { "anti-erase with both alphas", ANTI_ERASE_MODE, 4, 4,
    { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, {}, ANTI_ERASE_INTEN },
  { "anti-erase with an RGB layer combines normally", ANTI_ERASE_MODE, 4, 3,
    { 1, 2, 3, 4 }, { 5, 6, 7 }, {}, COMBINE_INTEN_A_INTEN },
};

TEST (LayerModes, PinnedPixelsAndCombinations)
{
  for (const ModeCase &c : mode_cases)
    {
      SCOPED_TRACE (c.what);
      ModeResult result = run_mode (c.mode, c.src1, c.src2, c.bytes1, c.bytes2);
      EXPECT_EQ (result.combine, c.combine);
      // The flag must match the mode's table entry even when the row passes through and no pixel
      // is computed.
      EXPECT_EQ (result.mode_affect, layer_modes[c.mode].affect_alpha);
      if (c.expected.empty ())
        {
          EXPECT_TRUE (result.passed_through);
          // The address is already checked, so this mainly checks the reported output width: the
          // copied row equals src2 only if layer_mode_output_bytes gives bytes2.
          EXPECT_EQ (result.output, c.src2);
        }
      else
        {
          EXPECT_FALSE (result.passed_through);
          // Comparing vectors also compares their lengths, so a wrong output width fails here as
          // well as a wrong byte.
          EXPECT_EQ (result.output, c.expected);
        }
    }
}

// Indexed bytes are palette positions, so blending them as numbers would mean nothing. The
// function gets no length and no buffer, and out must be src2 in every case, even when nothing is
// to be combined.
TEST (LayerModes, IndexedModesOnlyChooseTheCombination)
{
  struct Case
  {
    LayerMode mode;
    bool alpha1, alpha2;
    CombinationMode combine;
  };
  // Multiply, dissolve and anti-erase fall back to the combination normal would use for the same
  // alphas. Behind needs a lower alpha, and erase without one combines normally.
  const Case cases[] = {
    { NORMAL_MODE, false, false, COMBINE_INDEXED_INDEXED },
    { MULTIPLY_MODE, false, true, COMBINE_INDEXED_INDEXED_A },
    { DISSOLVE_MODE, true, true, COMBINE_INDEXED_A_INDEXED_A },
    { NORMAL_MODE, true, false, NO_COMBINATION },
    { BEHIND_MODE, true, true, BEHIND_INDEXED },
    { BEHIND_MODE, false, true, NO_COMBINATION },
    { ERASE_MODE, true, true, ERASE_INDEXED },
    { ERASE_MODE, false, true, COMBINE_INDEXED_INDEXED_A },
    { REPLACE_MODE, false, false, REPLACE_INDEXED },
    { ANTI_ERASE_MODE, true, true, COMBINE_INDEXED_A_INDEXED_A },
  };
  // Two bytes serve both layouts: one pixel with alpha, or two without.
  const guchar src1[2] = { 1, 2 }, src2[2] = { 3, 4 };
  for (const Case &c : cases)
    {
      // The alpha flags print as digits, so a failing case reads as the mode's name followed by,
      // say, 01 for an upper alpha only.
      SCOPED_TRACE (std::string (layer_modes[c.mode].name) + " " + std::to_string (c.alpha1)
                    + std::to_string (c.alpha2));
      const guchar *out = nullptr;
      EXPECT_EQ (apply_indexed_layer_mode (src1, src2, &out, c.mode, c.alpha1, c.alpha2),
                 c.combine);
      EXPECT_EQ (out, src2);
    }
}

TEST (LayerModes, TableNamesTheModes)
{
  EXPECT_STREQ (layer_modes[MULTIPLY_MODE].name, "Multiply (Burn)");
  EXPECT_STREQ (layer_modes[DIVIDE_MODE].name, "Divide (Dodge)");
  EXPECT_STREQ (layer_modes[ANTI_ERASE_MODE].name, "Anti Erase");
  EXPECT_TRUE (layer_modes[ERASE_MODE].decrease_opacity);
  EXPECT_FALSE (layer_modes[ERASE_MODE].increase_opacity);
  EXPECT_TRUE (layer_modes[REPLACE_MODE].increase_opacity);
}

TEST (LayerModes, MismatchedRowsAreRefused)
{
  // Must exist before the calls, so that both complaints land in it and can be counted at the end.
  vesk_test::LogCapture log;
  const guchar src1[8] = {}, src2[8] = {};
  guchar buffer[8 * MAX_CHANNELS];
  const guchar *out = nullptr;
  // Three bytes against two differ in colour count as well as alpha, so the pair is not a valid
  // one. The second call has a valid pair but a mode one past the last, which must not be used to
  // index the tables.
  EXPECT_EQ (apply_layer_mode (src1, src2, buffer, &out, 0, 0, 255, 2, MULTIPLY_MODE, 3, 2,
                               false, true, nullptr),
             NO_COMBINATION);
  EXPECT_EQ (apply_layer_mode (src1, src2, buffer, &out, 0, 0, 255, 2,
                               LayerMode (N_LAYER_MODES), 4, 4, true, true, nullptr),
             NO_COMBINATION);
  EXPECT_EQ (log.messages ().size (), 2u);
}

// A row much wider than any tile is mixed whole, into a buffer the caller
// sized for it.
TEST (LayerModes, RowsOfAnyWidth)
{
  // 10000 pixels make 40000 bytes per row. The fills below wrap modulo 256, so neighbouring pixels
  // differ and a shifted result would be noticed.
  const int length = 10000;
  Bytes src1 (length * 4), src2 (length * 4);
  for (int i = 0; i < length * 4; i++)
    {
      src1[i] = guchar (i * 7);
      src2[i] = guchar (i * 13 + 5);
    }
  for (LayerMode mode : { MULTIPLY_MODE, HUE_MODE, DISSOLVE_MODE })
    {
      ModeResult wide = run_mode (mode, src1, src2, 4, 4, 180, 3, 9);
      // Mixes the last pixel again as a row of its own. Its plane position is 3 + 10000 - 1 =
      // 10002, and dissolve needs exactly that x to draw the same random value as the wide row did
      // there.
      ModeResult tail = run_mode (mode, Bytes (src1.end () - 4, src1.end ()),
                                  Bytes (src2.end () - 4, src2.end ()), 4, 4, 180,
                                  3 + length - 1, 9);
      EXPECT_EQ (Bytes (wide.output.end () - 4, wide.output.end ()), tail.output)
        << layer_modes[mode].name;
    }
}

// The kernels to check against the plain one for a mode and byte pair: the
// one chosen here, and for equal byte counts the vector build of every
// level this processor runs.
std::vector<std::pair<std::string, LayerModeKernel>>
kernels_under_test (LayerMode mode, int bytes1, int bytes2)
{
  // The chosen kernel is added even when it is null, so the caller can assert on it instead of
  // silently testing nothing.
  std::vector<std::pair<std::string, LayerModeKernel>> kernels = {
    { "chosen", layer_mode_kernel_for (mode, bytes1, bytes2, has_alpha (bytes1),
                                       has_alpha (bytes2)) }
  };
  // The byte-count test sits in the loop condition, so unequal pairs skip the vector builds
  // altogether. Levels the processor cannot run are left out, since calling them could stop the
  // program with an illegal instruction, and so are modes without a vector build.
  for (int l = 0; l < N_VECTOR_LEVELS && bytes1 == bytes2; l++)
    if (vector_level_runs (VectorLevel (l)))
      if (LayerModeKernel k = layer_mode_vector_kernel (VectorLevel (l), mode, bytes1))
        kernels.emplace_back (vector_level_name (VectorLevel (l)), k);
  return kernels;
}

// Every fast kernel gives the plain kernel's bytes: every mode, every byte
// pair, every width up to 70 and some beyond, random rows.
TEST (LayerModes, FastKernelsMatchThePlainOnes)
{
  // A fixed seed gives the same rows on every run, so a failure can be repeated.
  std::mt19937 random (20240521);
  std::vector<int> widths;
  // Starts at 0 so that empty rows are covered. Going through every small width meets each
  // possible remainder after whole vectors of up to 64 bytes.
  for (int w = 0; w <= 70; w++)
    widths.push_back (w);
  for (int w : { 127, 128, 129, 1000, 4099 })
    widths.push_back (w);

  for (int m = 0; m < N_LAYER_MODES; m++)
    {
      LayerMode mode = LayerMode (m);
      // Modes without a plain kernel have nothing to compare against.
      if (!layer_mode_kernels[mode])
        continue;
      for (const BytePair &pair : valid_pairs)
        {
          bool a1 = has_alpha (pair.bytes1), a2 = has_alpha (pair.bytes2);
          if ((mode == HUE_MODE || mode == SATURATION_MODE || mode == VALUE_MODE
               || mode == COLOR_MODE)
              && pair.bytes1 < 3)
            {
              // The table does hold a plain kernel for these modes, but the chooser must answer
              // null for grey rows, so the test checks that and never runs the plain kernel on
              // fewer than three bytes.
              EXPECT_EQ (layer_mode_kernel_for (mode, pair.bytes1, pair.bytes2, a1, a2), nullptr)
                << "grey rows have no hue";
              continue;
            }
          for (auto [name, fast] : kernels_under_test (mode, pair.bytes1, pair.bytes2))
            {
              // Stops the test here, because the next step calls through the pointer.
              ASSERT_NE (fast, nullptr) << name;
              for (int width : widths)
                {
                  Bytes src1 (size_t (width) * pair.bytes1), src2 (size_t (width) * pair.bytes2);
                  for (guchar &b : src1)
                    b = guchar (random ());
                  // The extremes that follow go to every ninth byte: offset 0 gets 0, 9 gets 255,
                  // 18 gets 0. With four bytes per pixel, offsets 0, 9, 18 and 27 fall on channels
                  // 0 to 3, so alpha gets extremes too.
                  for (guchar &b : src2)
                    b = guchar (random ());
                  // Some runs of the extremes, where rounding and saturation bite.
                  for (size_t i = 0; i < src2.size (); i += 9)
                    src2[i] = i % 2 ? 255 : 0;
                  // One byte more than the row needs, so a fast kernel that writes just past the
                  // end differs from plain there. Both buffers start with the same fill, so a byte
                  // that only one kernel writes also shows.
                  Bytes plain (size_t (width) * pair.bytes2 + 1, 0x5a);
                  Bytes quick (plain);
                  layer_mode_kernels[mode] (src1.data (), src2.data (), plain.data (), width,
                                            pair.bytes1, pair.bytes2, a1, a2);
                  fast (src1.data (), src2.data (), quick.data (), width, pair.bytes1,
                        pair.bytes2, a1, a2);
                  ASSERT_EQ (quick, plain) << layer_modes[mode].name << " " << pair.bytes1 << "/"
                                           << pair.bytes2 << " width " << width << " " << name;
                }
            }
        }
    }
}

// Every pair of byte values through every arithmetic mode, one and two
// bytes per pixel, every fast kernel against plain.
TEST (LayerModes, FastKernelsOnEveryBytePair)
{
  // 65536 pixels, one for each pair: the high byte of i is the lower value and the low byte the
  // upper. i = 0x1234 pairs 0x12 with 0x34.
  const int n = 256 * 256;
  Bytes grey1 (n), grey2 (n), greya1 (2 * n), greya2 (2 * n);
  for (int i = 0; i < n; i++)
    {
      grey1[i] = guchar (i >> 8);
      grey2[i] = guchar (i & 0xff);
      // Colour and alpha are crossed between the rows, so both run through every pair. For i =
      // 0x1234 the lower pixel is (0x12, 0x34) and the upper (0x34, 0x12).
      greya1[2 * i] = grey1[i];
      greya1[2 * i + 1] = grey2[i];
      greya2[2 * i] = grey2[i];
      greya2[2 * i + 1] = grey1[i];
    }
  // The range, and the skip inside it, rely on the order of the LayerMode enumerators. A mode
  // added between these ends joins the test by itself, and must accept grey rows.
  for (int m = MULTIPLY_MODE; m <= DIVIDE_MODE; m++)
    {
      LayerMode mode = LayerMode (m);
      if (mode >= HUE_MODE && mode <= VALUE_MODE)
        continue;
      for (int bytes : { 1, 2 })
        {
          const Bytes &s1 = bytes == 1 ? grey1 : greya1;
          const Bytes &s2 = bytes == 1 ? grey2 : greya2;
          Bytes plain (s2.size ());
          bool a = bytes == 2;
          layer_mode_kernels[mode] (s1.data (), s2.data (), plain.data (), n, bytes, bytes, a, a);
          for (auto [name, fast] : kernels_under_test (mode, bytes, bytes))
            {
              Bytes quick (s2.size ());
              fast (s1.data (), s2.data (), quick.data (), n, bytes, bytes, a, a);
              EXPECT_EQ (quick, plain) << layer_modes[mode].name << " " << bytes << " " << name;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Dissolve.

// The generator as the header documents it, stepped one value at a time.
struct ModelGenerator
{
  guint32 state;
  // The unsigned state wraps modulo 2^32, which the sequence depends on. Only bits 16 to 30 are
  // returned, so values run from 0 to 32767: state 1 becomes 1103527590 and gives 16838.
  int next ()
  {
    state = state * 1103515245u + 12345u;
    return int ((state >> 16) & 0x7fff);
  }
};

// Works out the expected row one pixel at a time. A source without alpha gains one, so the result
// then has sb + 1 bytes per pixel.
Bytes model_dissolve (const Bytes &src, int x, int y, int opacity, int sb, bool alpha)
{
  int db = alpha ? sb : sb + 1;
  int length = int (src.size ()) / sb;
  ModelGenerator g { dissolve_row_seed (y) };
  // Discards one value per pixel left of x, which ties the pattern to the plane's columns and not
  // to where the row happens to start.
  for (int i = 0; i < x; i++)
    g.next ();
  Bytes dest (size_t (length) * db);
  for (int p = 0; p < length; p++)
    {
      // The colour is copied for dropped pixels too; dissolving changes alpha alone.
      for (int b = 0; b < db - 1; b++)
        dest[p * db + b] = src[p * sb + b];
      // Drawn for every pixel, even one that is fully transparent, or the pixels after it would
      // get shifted values.
      int r = g.next () & 0xff;
      int source_alpha = alpha ? src[p * sb + sb - 1] : 255;
      int t = alpha ? mul8 (source_alpha, opacity) : opacity;
      // A kept pixel keeps its own alpha, not t: alpha 200 at opacity 128 gives t near 100, and
      // the pixel stays at 200 if r is no larger. The test for t == 0 is needed because r can be 0
      // as well, and 0 > 0 would keep a pixel at zero opacity.
      dest[p * db + db - 1] = guchar (r > t || t == 0 ? 0 : source_alpha);
    }
  return dest;
}

TEST (Dissolve, RowSeedsComeFromTheShuffledTable)
{
  // The table is filled from the seed 314159265, then shuffled: its first
  // entries are pinned so the pattern cannot drift.
  EXPECT_EQ (dissolve_row_seed (0), 5790u);
  EXPECT_EQ (dissolve_row_seed (1), 19593u);
  EXPECT_EQ (dissolve_row_seed (4095), 1910u);
  // Seeds repeat every 4096 rows. Row -1 must wrap to the last entry, where a plain C remainder
  // would give -1 and index before the table.
  EXPECT_EQ (dissolve_row_seed (4096), dissolve_row_seed (0));
  EXPECT_EQ (dissolve_row_seed (-1), dissolve_row_seed (4095));
}

TEST (Dissolve, PatternFollowsTheGeneratorAtAnyPosition)
{
  Bytes src (300 * 3);
  for (size_t i = 0; i < src.size (); i++)
    src[i] = guchar (i * 31);
  Bytes srca (300 * 4);
  for (size_t i = 0; i < srca.size (); i++)
    srca[i] = guchar (i * 17 + 3);

  for (int x : { 0, 1, 64, 4032, 100000 })
    for (int y : { 0, 7, 4095, 5000 })
      for (int opacity : { 0, 1, 128, 254, 255 })
        {
          SCOPED_TRACE (std::to_string (x) + "," + std::to_string (y) + " opacity "
                        + std::to_string (opacity));
          // Four bytes per pixel hold either result, since the RGB source gains an alpha. The
          // second call reuses the buffer and must overwrite all of it to match the model.
          Bytes dest (300 * 4);
          dissolve_pixels (src.data (), dest.data (), x, y, opacity, 300, 3, 4, false);
          ASSERT_EQ (dest, model_dissolve (src, x, y, opacity, 3, false));
          dissolve_pixels (srca.data (), dest.data (), x, y, opacity, 300, 4, 4, true);
          ASSERT_EQ (dest, model_dissolve (srca, x, y, opacity, 4, true));
        }
}

TEST (Dissolve, PinnedPattern)
{
  Bytes src (16 * 3, 9);
  Bytes dest (16 * 4);
  dissolve_pixels (src.data (), dest.data (), 0, 0, 128, 16, 3, 4, false);
  Bytes alphas;
  for (int p = 0; p < 16; p++)
    alphas.push_back (dest[p * 4 + 3]);
  // Fixed values, independent of the model above. The first follows from row 0's seed 5790: the
  // state becomes 2736911743, the value 8993, its low byte 33, and 33 does not exceed 128, so the
  // pixel is kept.
  EXPECT_EQ (alphas, (Bytes { 255, 255, 0, 255, 255, 0, 0, 255, 0, 255, 255, 255, 0, 255, 0, 255 }));
}

// Counts over 16384 pixels. At opacity 128 the values 0 to 128 are kept, 129 of 256, so the share
// is slightly above 128 / 256, well within the tolerance. The ends must be exact: nothing kept at
// 0, everything at 255.
TEST (Dissolve, OpacityBecomesTheShareOfPixelsKept)
{
  const int width = 256, height = 64;
  Bytes src (width * 3, 77);
  Bytes dest (width * 4);
  for (int opacity : { 0, 64, 128, 255 })
    {
      int kept = 0;
      for (int y = 0; y < height; y++)
        {
          dissolve_pixels (src.data (), dest.data (), 0, y, opacity, width, 3, 4, false);
          for (int p = 0; p < width; p++)
            {
              EXPECT_TRUE (dest[p * 4 + 3] == 0 || dest[p * 4 + 3] == 255);
              kept += dest[p * 4 + 3] == 255;
            }
        }
      double share = double (kept) / (width * height);
      if (opacity == 0)
        EXPECT_EQ (kept, 0);
      else if (opacity == 255)
        EXPECT_EQ (kept, width * height);
      else
        EXPECT_NEAR (share, opacity / 256.0, 0.03) << opacity;
    }
}

// The mode step keeps the pattern of the plane: one wide row gives the same
// bytes as the same row mixed in pieces at their positions, and the
// compositor then combines at full opacity.
TEST (Dissolve, ThroughTheModeStep)
{
  Bytes src1 (200 * 3, 1), src2 (200 * 3);
  for (size_t i = 0; i < src2.size (); i++)
    src2[i] = guchar (i);
  ModeResult whole = run_mode (DISSOLVE_MODE, src1, src2, 3, 3, 100, 40, 3);
  // Both inputs are RGB, yet the combination is the one for a layer with alpha, because dissolving
  // has added that alpha to the output.
  EXPECT_EQ (whole.combine, COMBINE_INTEN_INTEN_A);
  EXPECT_FALSE (whole.passed_through);
  // Checked before the pieces are compared: 200 pixels at four bytes each, though src2 has three.
  ASSERT_EQ (whole.output.size (), 200u * 4);

  ModeResult left = run_mode (DISSOLVE_MODE, Bytes (src1.begin (), src1.begin () + 64 * 3),
                              Bytes (src2.begin (), src2.begin () + 64 * 3), 3, 3, 100, 40, 3);
  // The second piece starts 64 pixels further on, so its x is 40 + 64 = 104. With x left at 40 it
  // would repeat the start of the pattern and the joined row would differ.
  ModeResult right = run_mode (DISSOLVE_MODE, Bytes (src1.begin () + 64 * 3, src1.end ()),
                               Bytes (src2.begin () + 64 * 3, src2.end ()), 3, 3, 100, 104, 3);
  Bytes pieces = left.output;
  pieces.insert (pieces.end (), right.output.begin (), right.output.end ());
  EXPECT_EQ (pieces, whole.output);

  EXPECT_EQ (run_mode (DISSOLVE_MODE, Bytes (4, 1), Bytes (4, 2), 4, 4).combine,
             COMBINE_INTEN_A_INTEN_A);
  // Opacity has already decided which pixels survive, so combining at 100 again would apply it
  // twice. Multiply ignores opacity in its pixel step and passes the 100 on.
  EXPECT_EQ (layer_mode_combine_opacity (DISSOLVE_MODE, 100), 255);
  EXPECT_EQ (layer_mode_combine_opacity (MULTIPLY_MODE, 100), 100);
}

} // namespace
