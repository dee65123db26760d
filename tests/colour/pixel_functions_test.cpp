// The tables and per-pixel functions of the colour tools, checked against
// values worked out by hand from their formulas.

#include "colour/color_balance.h"
#include "colour/curves.h"
#include "colour/desaturate.h"
#include "colour/hue_saturation.h"
#include "colour/threshold.h"
#include "pixels/colour_models.h"
#include "pixels/pixel_region.h"
#include "pixels/vesk_lut.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs a portion function over one row of pixels given as bytes.
std::vector<guchar> run_row (void (*func) (PixelRegion *, PixelRegion *, void *), void *data,
                             std::vector<guchar> src, int bytes)
{
  // Filled with a marker, so a byte that the function does not write shows up as 0xAA.
  std::vector<guchar> dest (src.size (), 0xAA);
  const int w = int (src.size ()) / bytes;
  PixelRegion s, d;
  // The regions point into the two vectors, one row of w pixels with no padding. The source length
  // must be a multiple of bytes, or the last partial pixel is dropped from w.
  pixel_region_init_data (&s, src.data (), bytes, w * bytes, 0, 0, w, 1);
  pixel_region_init_data (&d, dest.data (), bytes, w * bytes, 0, 0, w, 1);
  func (&s, &d, data);
  return dest;
}

TEST (ColorBalance, TransfersAndTables)
{
  // Fills the shared curves that the next three checks read.
  color_transfer_init ();
  EXPECT_DOUBLE_EQ (highlights_add[255], 1.075 - 1 / (255 / 16.0 + 1));
  // The shadow curve is the highlight curve read backwards: index i matches index 255 - i.
  EXPECT_DOUBLE_EQ (shadows_sub[0], highlights_add[255]);
  EXPECT_DOUBLE_EQ (midtones_add[127], 0.667);

  ColorBalanceDialog cb;
  color_balance_create_lookup_tables (&cb);
  for (int i = 0; i < 256; i++)
    ASSERT_EQ (cb.r_lookup[i], i);

  // Highlights cyan-red +100: 0 moves by 7.5 (truncated), 255 is clamped.
  cb.cyan_red[HIGHLIGHTS] = 100;
  // At 0 the highlight formula gives 1.075 - 1 / (0 / 16 + 1) = 0.075, and 100 times that is the
  // 7.5. Green stays at 0 because its own slider was not moved.
  color_balance_create_lookup_tables (&cb);
  EXPECT_EQ (cb.r_lookup[0], 7);
  EXPECT_EQ (cb.r_lookup[255], 255);
  EXPECT_EQ (cb.g_lookup[0], 0);

  // Shadows -100 takes the mirrored curve: dark values fall most.
  ColorBalanceDialog dark;
  dark.cyan_red[SHADOWS] = -100;
  color_balance_create_lookup_tables (&dark);
  EXPECT_EQ (dark.r_lookup[0], 0);
  // The mirrored curve is about 1.0137 here, so 10 - 101.37 falls below zero and is clamped.
  EXPECT_EQ (dark.r_lookup[10], 0);
  EXPECT_EQ (dark.r_lookup[250], 218);   // 250 - 100·0.3131, truncated
}

TEST (ColorBalance, PreserveLuminosityKeepsTheSourceLightnessAndAlpha)
{
  ColorBalanceDialog cb;
  cb.cyan_red[MIDTONES] = 60;
  cb.preserve_luminosity = FALSE;
  color_balance_create_lookup_tables (&cb);
  // Two RGBA pixels with different alpha values, so a mixed-up or overwritten alpha byte would
  // show.
  std::vector<guchar> src = { 100, 50, 20, 77, 0, 0, 0, 3 };
  auto plain = run_row (color_balance, &cb, src, 4);
  EXPECT_EQ (plain[0], cb.r_lookup[100]);
  EXPECT_EQ (plain[1], 50);
  EXPECT_EQ (plain[3], 77);
  EXPECT_EQ (plain[7], 3);

  // The lookup tables are not made again: the flag takes effect when the pixels are worked.
  cb.preserve_luminosity = TRUE;
  auto kept = run_row (color_balance, &cb, src, 4);
  // The expected pixel is built by hand: balance the channels, convert to HLS, put the source's
  // lightness in, convert back. Both conversions work in place, so h, l and s hold red, green and
  // blue before the first and after the second.
  int h = cb.r_lookup[100], l = 50, s = 20;
  rgb_to_hls (&h, &l, &s);
  l = rgb_to_l (100, 50, 20);
  hls_to_rgb (&h, &l, &s);
  EXPECT_EQ (kept[0], h);
  EXPECT_EQ (kept[1], l);
  EXPECT_EQ (kept[2], s);
  EXPECT_EQ (kept[3], 77);
}

TEST (HueSaturation, TransferPins)
{
  // One setting of the sliders and one table entry to look up. The first three sliders go to the
  // master slot, red_hue to the red slot alone; sector and j are the two indexes into the transfer
  // tables.
  struct Case
  {
    const char *what;
    double hue, lightness, saturation, red_hue;
    int sector, j;
    int hue_out, lightness_out, saturation_out;
  };
  // Hue degrees are scaled by 255 / 360, so 180 becomes 127.5: 100 goes to 227, and 200 goes to
  // 327.5, less 255 is 72. Master and red add up to 60 degrees, 42 in sector 0, while sector 1
  // gets the master's 30, which is 21. Lightness 100 moves a value by 127 / 255 of its distance to
  // white, so 0 gives 127 and 255 stays.
  const Case cases[] = {
    { "identity", 0, 0, 0, 0, 3, 77, 77, 77, 77 },
    { "saturation -100 greys", 0, 0, -100, 0, 0, 200, 200, 200, 0 },
    { "lightness 100 lifts black", 0, 100, 0, 0, 2, 0, 0, 127, 0 },
    { "lightness 100 keeps white", 0, 100, 0, 0, 2, 255, 255, 255, 255 },
    { "lightness -100", 0, -100, 0, 0, 2, 255, 255, 128, 255 },
    { "hue 180 wraps by 255", 180, 0, 0, 0, 4, 200, 72, 200, 200 },
    { "hue 180 forward", 180, 0, 0, 0, 2, 100, 227, 100, 100 },
    { "master plus red", 30, 0, 0, 30, 0, 0, 42, 0, 0 },
    { "master alone elsewhere", 30, 0, 0, 30, 1, 0, 21, 0, 0 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      // A new dialog for each case, so no slider carries over from the one before.
      HueSaturationDialog hs;
      hs.hue[ALL_HUES] = c.hue;
      hs.lightness[ALL_HUES] = c.lightness;
      hs.saturation[ALL_HUES] = c.saturation;
      hs.hue[RED_HUES] = c.red_hue;
      hue_saturation_calculate_transfers (&hs);
      EXPECT_EQ (hs.transfers.hue[c.sector][c.j], c.hue_out);
      EXPECT_EQ (hs.transfers.lightness[c.sector][c.j], c.lightness_out);
      EXPECT_EQ (hs.transfers.saturation[c.sector][c.j], c.saturation_out);
    }
}

TEST (HueSaturation, SectorsAndPixels)
{
  // A sixth of 255 is 42.5: 42 is still in sector 0, 43 is in sector 1, and 213 is just past 5 *
  // 42.5 = 212.5.
  EXPECT_EQ (hue_saturation_sector (42), 0);
  EXPECT_EQ (hue_saturation_sector (43), 1);
  EXPECT_EQ (hue_saturation_sector (127), 2);
  EXPECT_EQ (hue_saturation_sector (213), 5);

  // Only the yellow sector changes: a red pixel stays, a yellow-sector one
  // turns grey; alpha is kept.
  HueSaturationDialog hs;
  hs.saturation[YELLOW_HUES] = -100;
  hue_saturation_calculate_transfers (&hs);
  int h = 200, l = 255, s = 0;
  rgb_to_hls (&h, &l, &s);
  // Makes sure the first pixel really lies in the changed sector; otherwise the grey check below
  // would test the wrong thing. Its hue is about 51.
  ASSERT_EQ (hue_saturation_sector (h), 1);
  auto out = run_row (hue_saturation, &hs, { 200, 255, 0, 9, 200, 10, 10, 8 }, 4);
  EXPECT_EQ (out[0], out[1]);
  EXPECT_EQ (out[1], out[2]);
  EXPECT_EQ (out[3], 9);
  // The round trip through HLS can shift a channel by rounding, so the unchanged pixel is compared
  // with the same round trip and not with its source bytes.
  int r = 200, g = 10, b = 10;
  rgb_to_hls (&r, &g, &b);
  hls_to_rgb (&r, &g, &b);
  EXPECT_EQ (out[4], r);
  EXPECT_EQ (out[5], g);
  EXPECT_EQ (out[7], 8);
}

TEST (Threshold, ValueRangeAndAlpha)
{
  ThresholdDialog td;
  // In colour the largest channel decides: 200 is within 127 to 255, while 126 just misses. An
  // average would turn the first pixel black too, since (200 + 10 + 10) / 3 is 73.
  td.color = TRUE;
  td.low_threshold = 127;
  td.high_threshold = 255;
  auto out = run_row (threshold, &td, { 200, 10, 10, 100, 120, 126 }, 3);
  EXPECT_EQ (out, (std::vector<guchar> { 255, 255, 255, 0, 0, 0 }));

  ThresholdDialog grey;
  // Both limits are inclusive, so a range of one value still lets 50 through, and 49 and 51 fall
  // outside. The second byte of each pixel is alpha and is kept.
  grey.low_threshold = grey.high_threshold = 50;
  out = run_row (threshold, &grey, { 50, 7, 51, 8, 49, 9 }, 2);
  EXPECT_EQ (out, (std::vector<guchar> { 255, 7, 0, 8, 0, 9 }));
}

TEST (Desaturate, LightnessGreyKeepsAlpha)
{
  // The grey is the mean of the largest and smallest channel: (200 + 50) / 2 = 125, and (255 + 0)
  // / 2 = 127.5, cut to 127. There are no settings, hence the null data.
  auto out = run_row (desaturate_region, nullptr, { 200, 100, 50, 1, 255, 0, 0, 2 }, 4);
  EXPECT_EQ (out, (std::vector<guchar> { 125, 125, 125, 1, 127, 127, 127, 2 }));
}

TEST (Curves, EndPointsGiveTheIdentity)
{
  CurvesDialog cd;
  curves_reset_all (&cd);
  for (int c = 0; c < 5; c++)
    {
      cd.channel = c;
      // Wiped first, so the identity has to come from the calculation and not from what the reset
      // left there.
      for (int i = 0; i < 256; i++)
        cd.curve[c][i] = 0;
      curves_calculate_curve (&cd);
      for (int i = 0; i < 256; i++)
        ASSERT_EQ (cd.curve[c][i], i) << "slot " << c;
    }
  vesk_lut_free (cd.lut);
}

TEST (Curves, SplineThroughItsPointsAndFlatOutside)
{
  CurvesDialog cd;
  curves_reset_all (&cd);
  // A point is indexed by slot, position and then x or y. The three points set here are (40, 20),
  // (128, 200) and (220, 230).
  cd.points[0][0][0] = 40;
  cd.points[0][0][1] = 20;
  cd.points[0][8][0] = 128;
  cd.points[0][8][1] = 200;
  cd.points[0][16][0] = 220;
  cd.points[0][16][1] = 230;
  curves_calculate_curve (&cd);
  // Columns before the first point take its y, 20, and columns after the last one take its y, 230.
  EXPECT_EQ (cd.curve[0][0], 20);
  EXPECT_EQ (cd.curve[0][39], 20);
  // The walk rounds its steps, so a point's own column may be one off.
  EXPECT_NEAR (cd.curve[0][40], 20, 1);
  EXPECT_NEAR (cd.curve[0][128], 200, 1);
  EXPECT_EQ (cd.curve[0][255], 230);
  // Between the first two points the curve should rise; a fall of one is allowed for the same
  // rounding.
  for (int i = 41; i < 128; i++)
    ASSERT_LE (cd.curve[0][i - 1], cd.curve[0][i] + 1) << i;
  vesk_lut_free (cd.lut);
}

TEST (Curves, TableTakesTheChannelThenValueButNotForAlpha)
{
  CurvesDialog cd;
  curves_reset_all (&cd);
  for (int i = 0; i < 256; i++)
    {
      cd.curve[0][i] = guchar (255 - i);       // value inverts
      cd.curve[1][i] = guchar (i / 2);         // red halves
      // A step is easy to tell from the other slots, whose results here are neither 0 nor 255.
      cd.curve[4][i] = guchar (i < 128 ? 0 : 255);
    }
  VeskLut *lut = vesk_lut_new ();
  vesk_lut_setup (lut, curves_lut_func, &cd, 4);
  // Red 200 is halved to 100 and then inverted by the value slot to 155. Green has an untouched
  // curve and is just inverted. Alpha steps to 255 and stays there; the value slot would have made
  // it 0.
  EXPECT_EQ (lut->luts[0][200], 255 - 100);
  EXPECT_EQ (lut->luts[1][200], 255 - 200);
  EXPECT_EQ (lut->luts[3][200], 255);
  // With one channel the value slot is applied alone: 255 - 200 = 55.
  vesk_lut_setup (lut, curves_lut_func, &cd, 1);
  EXPECT_EQ (lut->luts[0][200], 55);
  // Grey with alpha: the alpha channel follows the Alpha slot.
  vesk_lut_setup (lut, curves_lut_func, &cd, 2);
  // Index 1 is alpha here, not red: the red slot followed by value would give 205 for 100.
  EXPECT_EQ (lut->luts[1][100], 0);
  EXPECT_EQ (lut->luts[1][200], 255);
  vesk_lut_free (lut);
}

} // namespace
