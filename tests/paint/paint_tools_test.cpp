// The brush tools' dabs and their stroke procedures.

#include "model/undo.h"
#include "paint/clone.h"
#include "paint/convolve.h"
#include "paint/dodgeburn.h"
#include "paint/paint_core.h"
#include "paint/paintbrush.h"
#include "paint/smudge.h"
#include "paint_support.h"
#include "pixels/vesk_lut.h"
#include "resources/patterns.h"
#include "support/test_support.h"
#include "procedure_defs/tools_paint_cmds.h"
#include "procedures/procedural_db.h"
#include "../procedure_defs/procedure_call.h"

#include <cmath>

using namespace paint_test;
using namespace procedure_test;

namespace {

class PaintToolsTest : public PaintTest
{
};

} // namespace

TEST_F (PaintToolsTest, DodgeBurnTables)
{
  VeskImage *img = image (4, 4);
  VeskLayer *layer = add_layer (img, 4, 4, RGBA_IMAGE, "l");
  VeskLut *lut = vesk_lut_new ();
  struct Case
  {
    double exposure;
    int type, mode, in, out;
  };
  const Case cases[] = {
    { 100, BURN, DODGEBURN_SHADOWS, 85, 0 },
    { 100, BURN, DODGEBURN_SHADOWS, 86, 2 },
    { 100, DODGE, DODGEBURN_HIGHLIGHTS, 100, 133 },
    { 100, DODGE, DODGEBURN_HIGHLIGHTS, 191, 255 },
    { 0, BURN, DODGEBURN_MIDTONES, 77, 77 },
    { 0, DODGE, DODGEBURN_SHADOWS, 200, 200 },
  };
  for (const Case &c : cases)
    {
      dodgeburn_make_luts (c.exposure, c.type, c.mode, lut, D (layer));
      EXPECT_EQ (lut->luts[0][c.in], c.out) << c.in;
      EXPECT_EQ (lut->luts[3][c.in], c.in);   // alpha is never changed
    }
  vesk_lut_free (lut);
}

TEST (ConvolveMatrix, CentreFollowsRateAndPressure)
{
  int m[25], divisor;
  convolve_calculate_matrix (BLUR_CONVOLVE, 50, 1.0, m, &divisor);
  EXPECT_EQ (m[12], 321250);
  EXPECT_EQ (m[6], 10000);
  EXPECT_EQ (m[0], 0);
  EXPECT_EQ (divisor, 8 * 10000 + 321250);
  convolve_calculate_matrix (SHARPEN_CONVOLVE, 0, 1.0, m, &divisor);
  EXPECT_EQ (m[12], -5120000);
  EXPECT_EQ (divisor, 8 * 10000 - 5120000);
}

// Tools that read the pixels under the brush leave indexed drawables alone
// and record nothing; smudging at rate 0 changes nothing.
TEST_F (PaintToolsTest, NoChangeCases)
{
  solid_brush (5);
  double points[] = { 8, 8, 20, 12 };
  VeskImage *indexed = image (32, 32, INDEXED);
  VeskLayer *il = add_layer (indexed, 32, 32, INDEXED_IMAGE, "i");
  pattern (D (il), 1);
  undo_free (indexed);
  const std::vector<guchar> ibefore = pixels_of (D (il));
  EXPECT_TRUE (convolve_non_gui (D (il), 50, BLUR_CONVOLVE, 2, points));
  EXPECT_TRUE (dodgeburn_non_gui (D (il), 50, DODGE, DODGEBURN_MIDTONES, 2, points));
  EXPECT_EQ (pixels_of (D (il)), ibefore);
  EXPECT_EQ (undo_get_undo_name (indexed), nullptr);

  VeskImage *img = image (32, 32);
  VeskLayer *layer = add_layer (img, 32, 32, RGB_IMAGE, "l");
  pattern (D (layer), 2);
  const std::vector<guchar> before = pixels_of (D (layer));
  EXPECT_TRUE (smudge_non_gui (D (layer), 0, 2, points));
  EXPECT_EQ (pixels_of (D (layer)), before);
  EXPECT_TRUE (clone_non_gui (D (layer), nullptr, IMAGE_CLONE, 0, 0, 2, points));
  EXPECT_EQ (pixels_of (D (layer)), before);
}

// Cloning within one drawable copies the pixels as they were before the
// stroke, never the stroke's own paint.
TEST_F (PaintToolsTest, SelfCloneReadsPreStrokePixels)
{
  VeskImage *img = image (40, 10);
  VeskLayer *layer = add_layer (img, 40, 10, RGB_IMAGE, "l", { 10, 10, 10 });
  fill_rect (D (layer), 0, 0, 2, 10, { 200, 200, 200 });
  solid_brush (1, 1);
  vesk_context_set_opacity (vesk_context_get_current (), 1.0);
  // Source 1 pixel to the left of each dab, along the row.
  double points[] = { 2, 5, 30, 5 };
  ASSERT_TRUE (clone_non_gui (D (layer), D (layer), IMAGE_CLONE, 1, 5, 2, points));
  EXPECT_EQ (byte_at (D (layer), 2, 5), 200);   // copied from the bright column
  EXPECT_EQ (byte_at (D (layer), 20, 5), 10);   // no smear of the stroke's own paint
}

class PaintProcedures : public PaintTest
{
protected:
  void SetUp () override
  {
    PaintTest::SetUp ();
    procedural_db_init ();
    register_paint_tools_procedures ();
  }
  void TearDown () override
  {
    procedural_db_free ();
    PaintTest::TearDown ();
  }
};

TEST_F (PaintProcedures, StrokeArgumentsAreChecked)
{
  VeskImage *img = image (32, 32);
  VeskLayer *layer = add_layer (img, 32, 32, RGB_IMAGE, "l", { 255, 255, 255 });
  solid_brush (3);
  const int id = D (layer)->ID;
  double strokes[] = { 4, 4, 20, 20, 7 };
  EXPECT_FALSE (Result ("vesk_pencil", { arg_int (id, PDB_DRAWABLE), arg_int (1),
                                         arg_pointer (PDB_FLOATARRAY, strokes) }).ok ());
  EXPECT_EQ (byte_at (D (layer), 4, 4), 255);
  double bad[] = { 4, 4, NAN, 20 };
  EXPECT_FALSE (Result ("vesk_pencil", { arg_int (id, PDB_DRAWABLE), arg_int (4),
                                         arg_pointer (PDB_FLOATARRAY, bad) }).ok ());
  EXPECT_FALSE (Result ("vesk_smudge", { arg_int (id, PDB_DRAWABLE), arg_float (101), arg_int (4),
                                         arg_pointer (PDB_FLOATARRAY, strokes) }).ok ());
  EXPECT_FALSE (Result ("vesk_pencil", { arg_int (-5, PDB_DRAWABLE), arg_int (4),
                                         arg_pointer (PDB_FLOATARRAY, strokes) }).ok ());
  EXPECT_TRUE (Result ("vesk_pencil", { arg_int (id, PDB_DRAWABLE), arg_int (5),
                                        arg_pointer (PDB_FLOATARRAY, strokes) }).ok ());
  EXPECT_EQ (byte_at (D (layer), 4, 4), 0);
  EXPECT_EQ (byte_at (D (layer), 20, 20), 0);
}

// "vesk_eraser" with HARD (0) erases with the hard mask; SOFT (1) spreads
// a one-pixel brush at x.1 over its neighbours.
TEST_F (PaintProcedures, EraserHardIsHard)
{
  VeskImage *img = image (16, 16);
  VeskLayer *layer = add_layer (img, 16, 16, RGB_IMAGE, "l", { 0, 0, 0 });
  use_brush (1, 1, { 255 });
  auto erase = [&] (int hardness) {
    fill (D (layer), { 0, 0, 0 });
    double two[] = { 8.1, 8.1, 8.1, 8.1 };
    return Result ("vesk_eraser", { arg_int (D (layer)->ID, PDB_DRAWABLE), arg_int (4),
                                    arg_pointer (PDB_FLOATARRAY, two), arg_int (hardness),
                                    arg_int (0) }).ok ();
  };
  ASSERT_TRUE (erase (0));
  EXPECT_EQ (byte_at (D (layer), 8, 8), 255);   // the background, fully
  EXPECT_EQ (byte_at (D (layer), 7, 7), 0);
  ASSERT_TRUE (erase (1));
  EXPECT_EQ (byte_at (D (layer), 8, 8), 64);   // a quarter on each of four pixels
  EXPECT_EQ (byte_at (D (layer), 7, 7), 64);
}

// Fade-out 10: the dab opacity falls as 255·exp(−d²/200) with the stroke
// distance d in brush widths, and no dab is painted once that truncates
// to 0 (from d ≈ 33.3).
TEST_F (PaintToolsTest, PaintbrushFadesOut)
{
  VeskImage *img = image (64, 8);
  VeskLayer *layer = add_layer (img, 64, 8, RGB_IMAGE, "l", { 255, 255, 255 });
  use_brush (1, 1, { 255 }, 100);   // one dab per pixel, one brush width each
  double points[] = { 0.5, 4.5, 60.5, 4.5 };
  ASSERT_TRUE (paintbrush_non_gui (D (layer), 2, points, 10, CONTINUOUS, 0));
  struct Case
  {
    int x, value;
  };
  for (const Case c : { Case { 10, 255 - 154 }, Case { 33, 254 }, Case { 34, 255 },
                        Case { 50, 255 } })
    EXPECT_NEAR (byte_at (D (layer), c.x, 4), c.value, 1) << c.x;
}

// Pattern cloning tiles the pattern from the drawable's origin shifted by
// the offset, across negative coordinates too.
TEST_F (PaintToolsTest, PatternCloneTilesFromTheOrigin)
{
  VPattern pattern;
  pattern.pixels = temp_buf_new (3, 1, 1, 0, 0, nullptr);
  const guchar greys[3] = { 10, 20, 30 };
  std::copy (greys, greys + 3, temp_buf_data (pattern.pixels));
  VPattern *saved = current_pattern;
  current_pattern = &pattern;

  VeskImage *img = image (16, 4, GRAY);
  VeskLayer *layer = add_layer (img, 16, 4, GRAY_IMAGE, "l", { 255 });
  solid_brush (16, 100);
  double points[] = { 8, 1.5 };
  // Source point 4 left of the first point: offset -4, so pixel x shows
  // pattern column (x - 4) mod 3, negative columns wrapped.
  ASSERT_TRUE (clone_non_gui (D (layer), nullptr, PATTERN_CLONE, 4, 1.5, 1, points));
  for (int x = 0; x < 6; x++)
    EXPECT_EQ (byte_at (D (layer), x, 1), greys[((x - 4) % 3 + 3) % 3]) << x;

  current_pattern = saved;
  temp_buf_free (pattern.pixels);
}

// Smudging at full rate stamps the pixels of the stroke's start along it;
// where the first dab lay outside the drawable it smudges black in.
TEST_F (PaintToolsTest, SmudgeCarriesTheStartAlong)
{
  VeskImage *img = image (40, 9);
  VeskLayer *layer = add_layer (img, 40, 9, RGB_IMAGE, "l", { 200, 200, 200 });
  fill_rect (D (layer), 0, 0, 6, 9, { 50, 50, 50 });
  solid_brush (3, 10);
  double points[] = { 3, 4, 30, 4 };
  ASSERT_TRUE (smudge_non_gui (D (layer), 100, 2, points));
  EXPECT_LT (byte_at (D (layer), 28, 4), 120);   // the dark start carried along
  EXPECT_EQ (byte_at (D (layer), 28, 0), 200);   // off the stroke

  fill (D (layer), { 200, 200, 200 });
  double outside[] = { 0, 4, 20, 4 };
  ASSERT_TRUE (smudge_non_gui (D (layer), 100, 2, outside));
  EXPECT_LT (byte_at (D (layer), 18, 4), 200);   // black from beyond the left edge
}

// Blur premultiplies by alpha: a transparent neighbour's colour does not
// bleed into an opaque pixel.
TEST_F (PaintToolsTest, BlurDoesNotBleedTransparentColour)
{
  VeskImage *img = image (16, 16);
  VeskLayer *layer = add_layer (img, 16, 16, RGBA_IMAGE, "l", { 255, 0, 0, 0 });
  fill_rect (D (layer), 0, 0, 8, 16, { 0, 0, 255, 255 });
  solid_brush (9, 100);
  double points[] = { 8, 8 };
  ASSERT_TRUE (convolve_non_gui (D (layer), 100, BLUR_CONVOLVE, 1, points));
  const std::vector<guchar> p = pixel (D (layer), 7, 8);
  EXPECT_EQ (p[0], 0);     // no red from the transparent side
  EXPECT_EQ (p[2], 255);
  EXPECT_LT (p[3], 255);   // the alpha itself is blurred
}

TEST (PaintCoreMasks, ColourFromAPixmapNeedsAPixmapBrush)
{
  PaintCore core {};
  auto *brush = static_cast<VeskBrush *> (g_object_new (VESK_TYPE_BRUSH, nullptr));
  core.brush = brush;
  TempBuf *area = temp_buf_new (2, 2, 4, 0, 0, nullptr);
  vesk_test::LogCapture log;
  paint_core_color_area_with_pixmap (&core, nullptr, nullptr, area, 1.0, SOFT);
  EXPECT_TRUE (log.contains ("VESK_IS_BRUSH_PIXMAP (paint_core->brush)"));
  temp_buf_free (area);
  g_object_ref_sink (brush);
  g_object_unref (brush);
}
