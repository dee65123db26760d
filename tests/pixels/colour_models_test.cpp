// RGB to and from HSV and HLS: pinned values in the system's single
// precision and truncation, and the wrap of hue 255.

#include "pixels/colour_models.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Triple = std::array<int, 3>;

// The converters work in place on three ints; taking the triple by value leaves the table's input
// intact for the failure message.
Triple hsv (Triple c) { rgb_to_hsv (&c[0], &c[1], &c[2]); return c; }
Triple rgb_from_hsv (Triple c) { hsv_to_rgb (&c[0], &c[1], &c[2]); return c; }
Triple hls (Triple c) { rgb_to_hls (&c[0], &c[1], &c[2]); return c; }
Triple rgb_from_hls (Triple c) { hls_to_rgb (&c[0], &c[1], &c[2]); return c; }

struct Case
{
  Triple from, to;
};

TEST (ColourModels, RgbToHsv)
{
  // Hue spreads the full circle over 255, so a sixth of it is 42.5. For (10, 200, 90) hue is (2 +
  // 80 / 190) * 42.5 = 102.9, cut to 102, and saturation is 190 * 255 / 200 = 242.25, cut to 242.
  const Case cases[] = {
    { { 255, 0, 0 }, { 0, 255, 255 } },
    { { 0, 255, 0 }, { 85, 255, 255 } },
    { { 0, 0, 255 }, { 170, 255, 255 } },
    { { 255, 255, 0 }, { 42, 255, 255 } },       // 42.5 truncated
    { { 255, 0, 255 }, { 212, 255, 255 } },      // −42.5 wrapped by 255
    { { 128, 64, 32 }, { 14, 191, 128 } },
    { { 10, 200, 90 }, { 102, 242, 200 } },
    { { 17, 34, 51 }, { 148, 170, 51 } },
    { { 90, 90, 90 }, { 0, 0, 90 } },
    { { 0, 0, 0 }, { 0, 0, 0 } },
  };
  for (const Case &c : cases)
    EXPECT_EQ (hsv (c.from), c.to) << c.from[0] << "," << c.from[1] << "," << c.from[2];
}

TEST (ColourModels, HsvToRgb)
{
  // The way back is not exact: (14, 191, 128) came from (128, 64, 32) and gives green 63, because
  // hue and saturation had lost their fractions.
  const Case cases[] = {
    { { 0, 255, 255 }, { 255, 0, 0 } },
    { { 85, 255, 255 }, { 0, 255, 0 } },
    { { 42, 255, 255 }, { 255, 252, 0 } },
    { { 128, 128, 200 }, { 99, 198, 200 } },
    { { 43, 10, 250 }, { 249, 250, 240 } },
    { { 14, 191, 128 }, { 128, 63, 32 } },
    { { 77, 0, 33 }, { 33, 33, 33 } },
    // Hue 255 is red again, not the end of the table.
    { { 255, 255, 255 }, { 255, 0, 0 } },
    { { 255, 100, 200 }, { 200, 121, 121 } },
    // A hue beyond the circle leaves the values alone.
    { { 300, 100, 100 }, { 300, 100, 100 } },
  };
  for (const Case &c : cases)
    EXPECT_EQ (rgb_from_hsv (c.from), c.to) << c.from[0] << "," << c.from[1] << "," << c.from[2];
}

TEST (ColourModels, RgbToHlsAndBack)
{
  // The order here is hue, lightness, saturation. (128, 64, 32) has lightness (128 + 32) / 2 = 80
  // and saturation 255 * 96 / 160 = 153.
  const Case to_hls[] = {
    { { 255, 0, 0 }, { 0, 127, 255 } },
    { { 128, 64, 32 }, { 14, 80, 153 } },
    { { 10, 200, 90 }, { 102, 105, 230 } },
    { { 250, 240, 10 }, { 40, 130, 243 } },      // lightness above 128
    { { 17, 34, 51 }, { 148, 34, 127 } },
    { { 100, 100, 100 }, { 0, 100, 0 } },
  };
  for (const Case &c : to_hls)
    EXPECT_EQ (hls (c.from), c.to) << c.from[0] << "," << c.from[1] << "," << c.from[2];

  // Lightness 127 has lost the half of 127.5, so pure red comes back as 254.
  const Case to_rgb[] = {
    { { 0, 127, 255 }, { 254, 0, 0 } },
    { { 14, 80, 153 }, { 128, 63, 32 } },
    { { 40, 130, 243 }, { 249, 235, 10 } },
    { { 200, 180, 90 }, { 190, 153, 206 } },
    { { 30, 60, 200 }, { 107, 79, 12 } },
    { { 0, 100, 0 }, { 100, 100, 100 } },
  };
  for (const Case &c : to_rgb)
    EXPECT_EQ (rgb_from_hls (c.from), c.to) << c.from[0] << "," << c.from[1] << "," << c.from[2];

  // The mean of the largest and the smallest channel, cut to a whole number: (250 + 11) / 2 =
  // 130.5 gives 130.
  EXPECT_EQ (rgb_to_l (250, 240, 11), 130);
  EXPECT_EQ (rgb_to_l (0, 0, 1), 0);
}

} // namespace
