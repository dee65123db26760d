// The free, fuzzy and by-colour selection, blend and bucket fill procedures.

#include "procedure_test_support.h"

#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/vimage_mask.h"
#include "paint/blend.h"
#include "paint/bucket_fill.h"
#include "resources/palette.h"
#include "tools/fuzzy_select.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace procedure_test;

namespace {

// NaN compares false with every number, so a range check written as "below the minimum or above
// the maximum" would let it through; the tests below therefore try it separately.
const double NaN = std::numeric_limits<double>::quiet_NaN ();

// Wraps each procedure in a helper that takes just the arguments the tests vary and tells whether
// the call succeeded. The effect is then read from the image's mask or from the layer's pixels.
class RegionToolsCmds : public ProcedureTest
{
protected:
  void SetUp () override
  {
    img_ = image (20, 20, RGB);
    layer_ = add_layer (img_, 20, 20, RGB_IMAGE);
    // The layer has one colour, so fuzzy selection and bucket fill can spread over all of it. Its
    // red of 50 also differs from the foreground's 255 and the background's 0, so red alone tells
    // what was painted.
    vesk_drawable_fill (VESK_DRAWABLE (layer_), 50, 60, 70, 255);
    palette_set_foreground (255, 0, 0);
    palette_set_background (0, 0, 255);
  }

  // The colour comes back as an allocated array that has to be freed here; -1 stands for no colour
  // and cannot be mistaken for a byte.
  int red_at (int x, int y)
  {
    guchar *c = vesk_drawable_get_color_at (VESK_DRAWABLE (layer_), x, y);
    int red = c ? c[0] : -1;
    g_free (c);
    return red;
  }

  Argument drawable () { return arg_int (id (layer_), PDB_DRAWABLE); }

  // num_segs counts doubles, not points, and must not exceed the size of segs. Feathering is on
  // only for a radius above 0, so a NaN radius is passed with feathering off and still has to be
  // refused.
  bool free_select (std::vector<double> segs, int num_segs, int op = REPLACE, double radius = 0)
  {
    Result r ("vesk_free_select", { arg_image (id (img_)), arg_int (num_segs),
                                    arg_pointer (PDB_FLOATARRAY, segs.data ()), arg_int (op),
                                    arg_int (0), arg_int (radius > 0), arg_float (radius) });
    return r.ok ();
  }

  // Both end points lie on row 0, so a linear blend runs from left to right, by default across the
  // full width of the layer.
  bool blend (int blend_mode, int gradient, double opacity, double offset, int repeat,
              int supersample, int max_depth, double threshold, double x1 = 0, double x2 = 19)
  {
    Result r ("vesk_blend", { drawable (), arg_int (blend_mode), arg_int (NORMAL_MODE),
                              arg_int (gradient), arg_float (opacity), arg_float (offset),
                              arg_int (repeat), arg_int (supersample), arg_int (max_depth),
                              arg_float (threshold), arg_float (x1), arg_float (0),
                              arg_float (x2), arg_float (0) });
    return r.ok ();
  }

  bool bucket_fill (int fill_mode, double opacity, double threshold, double x, double y)
  {
    Result r ("vesk_bucket_fill", { drawable (), arg_int (fill_mode), arg_int (NORMAL_MODE),
                                    arg_float (opacity), arg_float (threshold), arg_int (0),
                                    arg_float (x), arg_float (y) });
    return r.ok ();
  }

  bool fuzzy (double x, double y, int threshold, int op, int sample_merged = 0)
  {
    Result r ("vesk_fuzzy_select", { drawable (), arg_float (x), arg_float (y),
                                     arg_int (threshold), arg_int (op), arg_int (0), arg_int (0),
                                     arg_float (0), arg_int (sample_merged) });
    return r.ok ();
  }

  bool by_color (const guchar *rgb, int threshold, int op)
  {
    Result r ("vesk_by_color_select", { drawable (), arg_pointer (PDB_COLOR, rgb),
                                        arg_int (threshold), arg_int (op), arg_int (0),
                                        arg_int (0), arg_float (0), arg_int (0) });
    return r.ok ();
  }

  VeskImage *img_ = nullptr;
  VeskLayer *layer_ = nullptr;
};

} // namespace

TEST_F (RegionToolsCmds, FreeSelectNeedsTwoCoordinatesAndAnOperation)
{
  std::vector<double> square = { 2, 2, 8, 2, 8, 8, 2, 8, 5 };   // odd trailing value ignored
  // One double is not even a whole point, so there is nothing to select with.
  EXPECT_FALSE (free_select (square, 1));
  EXPECT_FALSE (free_select (square, 8, 4));
  EXPECT_FALSE (free_select (square, 8, REPLACE, NaN));
  EXPECT_TRUE (vimage_mask_is_empty (img_));

  // Nine doubles are four corners and a lone 5, which is dropped. The square from 2 to 8 remains,
  // with (5, 5) inside it and (9, 5) outside.
  EXPECT_TRUE (free_select (square, 9));
  EXPECT_EQ (vimage_mask_value (img_, 5, 5), 255);
  EXPECT_EQ (vimage_mask_value (img_, 9, 5), 0);
  // Two coordinates are one point: accepted, and REPLACE clears.
  EXPECT_TRUE (free_select (square, 2));
  EXPECT_TRUE (vimage_mask_is_empty (img_));
  // A feather radius far beyond the image is held at its size.
  EXPECT_TRUE (free_select (square, 8, REPLACE, 1e12));
}

TEST_F (RegionToolsCmds, FuzzySelectKeepsTheToolsRegion)
{
  vesk_drawable_fill (VESK_DRAWABLE (layer_), 50, 60, 70, 255);
  VeskChannel *tools_region = channel_ref (channel_new_mask (img_, 4, 4));
  // The global holds the region of the interactive tool. The procedure must leave it alone whether
  // it fails or succeeds, so a known mask is put there and its pointer compared afterwards.
  fuzzy_mask = tools_region;
  EXPECT_FALSE (fuzzy (3, 3, 256, REPLACE));
  EXPECT_FALSE (fuzzy (NaN, 3, 10, REPLACE));
  EXPECT_FALSE (fuzzy (3, 3, 10, -1));
  EXPECT_TRUE (fuzzy (3.9, 3.9, 10, REPLACE));
  EXPECT_EQ (fuzzy_mask, tools_region);
  // The layer has a single colour, so the region grown from (3, 3) reaches the opposite corner.
  EXPECT_EQ (vimage_mask_value (img_, 19, 19), 255);
  // Cleared before the mask is deleted, so that the global does not keep pointing to it.
  fuzzy_mask = nullptr;
  channel_delete (tools_region);

  // Far outside: an empty region, so REPLACE leaves nothing selected.
  EXPECT_TRUE (fuzzy (1e300, 5, 10, REPLACE));
  EXPECT_TRUE (vimage_mask_is_empty (img_));
}

TEST_F (RegionToolsCmds, ByColourSelectChecksThresholdAndOperation)
{
  const guchar colour[3] = { 50, 60, 70 };
  EXPECT_FALSE (by_color (colour, -1, REPLACE));
  EXPECT_FALSE (by_color (colour, 10, 4));
  EXPECT_FALSE (by_color (nullptr, 10, REPLACE));
  // The colour equals the layer's fill exactly, so even a threshold of 0 selects every pixel.
  EXPECT_TRUE (by_color (colour, 0, REPLACE));
  EXPECT_EQ (vimage_mask_value (img_, 0, 0), 255);
  const guchar other[3] = { 52, 60, 70 };
  // Red differs by 2, more than the threshold of 1, so no pixel matches and REPLACE removes the
  // earlier selection. The call still succeeds.
  EXPECT_TRUE (by_color (other, 1, REPLACE));
  EXPECT_TRUE (vimage_mask_is_empty (img_));
}

TEST_F (RegionToolsCmds, BlendChecksSupersamplingOnlyWhenItIsOn)
{
  // Supersampling off: max depth and threshold are not looked at.
  EXPECT_TRUE (blend (FG_BG_RGB, LINEAR, 100, 0, REPEAT_NONE, FALSE, 0, -5));
  // With supersampling on, depths of 0 and 10 are outside the accepted range. The third call has a
  // good depth of 3 and fails on its threshold of 4.5; the fourth has both in range.
  EXPECT_FALSE (blend (FG_BG_RGB, LINEAR, 100, 0, REPEAT_NONE, TRUE, 0, 0.2));
  EXPECT_FALSE (blend (FG_BG_RGB, LINEAR, 100, 0, REPEAT_NONE, TRUE, 10, 0.2));
  EXPECT_FALSE (blend (FG_BG_RGB, LINEAR, 100, 0, REPEAT_NONE, TRUE, 3, 4.5));
  EXPECT_TRUE (blend (FG_BG_RGB, LINEAR, 100, 0, REPEAT_NONE, TRUE, 3, 0.2));

  struct Case
  {
    int blend_mode, gradient, repeat;
    double opacity, offset, x1;
  };
  // Each row has one bad value among good ones, so a refusal can be traced to it. Modes run from 0
  // to 3, gradient types from 0 to 10 and repeats from 0 to 2; the offset may not be negative.
  const Case bad[] = {
    { 4, LINEAR, 0, 100, 0, 0 },   { -1, LINEAR, 0, 100, 0, 0 }, { 0, 11, 0, 100, 0, 0 },
    { 0, LINEAR, 3, 100, 0, 0 },   { 0, LINEAR, 0, 100.5, 0, 0 }, { 0, LINEAR, 0, NaN, 0, 0 },
    { 0, LINEAR, 0, 100, -1, 0 },  { 0, LINEAR, 0, 100, NaN, 0 }, { 0, LINEAR, 0, 100, 0, NaN },
  };
  for (const Case &c : bad)
    EXPECT_FALSE (blend (c.blend_mode, c.gradient, c.opacity, c.offset, c.repeat, FALSE, 0, 0,
                         c.x1));

  // Every type and mode runs on the drawable, far-out points included.
  for (int type = 0; type < 11; type++)
    for (int mode = 0; mode < 4; mode++)
      EXPECT_TRUE (blend (mode, type, 100, 10, type % 3, FALSE, 0, 0, -1e300, 1e300));

  // The loop above has painted over the layer, so a plain blend is drawn again before looking: its
  // start at x = 0 carries the foreground's full red.
  EXPECT_TRUE (blend (FG_BG_RGB, LINEAR, 100, 0, REPEAT_NONE, FALSE, 0, 0, 0, 19));
  EXPECT_EQ (red_at (0, 0), 255);
}

TEST_F (RegionToolsCmds, BlendRefusesIndexedDrawables)
{
  VeskImage *indexed = image (8, 8, INDEXED);
  VeskLayer *layer = add_layer (indexed, 8, 8, INDEXED_IMAGE);
  // The numbers are all within range, with the end point on the last column of the 8-pixel layer,
  // so the indexed type is what gets the call refused.
  Result r ("vesk_blend", { arg_int (id (layer), PDB_DRAWABLE), arg_int (0), arg_int (0),
                            arg_int (0), arg_float (100), arg_float (0), arg_int (0),
                            arg_int (0), arg_int (0), arg_float (0), arg_float (0),
                            arg_float (0), arg_float (7), arg_float (0) });
  EXPECT_FALSE (r.ok ());
}

TEST_F (RegionToolsCmds, BucketFillChecksItsRanges)
{
  EXPECT_FALSE (bucket_fill (3, 100, 15, 1, 1));
  EXPECT_FALSE (bucket_fill (FG_BUCKET_FILL, 101, 15, 1, 1));
  EXPECT_FALSE (bucket_fill (FG_BUCKET_FILL, 100, 256, 1, 1));
  EXPECT_FALSE (bucket_fill (FG_BUCKET_FILL, 100, 15, NaN, 1));
  // The red is still that of the initial fill, so none of the four refused calls painted anything.
  EXPECT_EQ (red_at (1, 1), 50);

  EXPECT_TRUE (bucket_fill (FG_BUCKET_FILL, 100, 15, 1, 1));
  // The fill started at (1, 1) and must reach the far corner of the evenly coloured layer. Blue is
  // checked too, because 255 in red alone would not rule out a mixed colour.
  guchar *c = vesk_drawable_get_color_at (VESK_DRAWABLE (layer_), 19, 19);
  EXPECT_EQ (c[0], 255);
  EXPECT_EQ (c[2], 0);
  g_free (c);
}
