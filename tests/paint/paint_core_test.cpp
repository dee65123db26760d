// The paint core: mask preparation, dab spacing, pasting and the stroke's
// undo step.

#include "paint/paint_core.h"

#include "model/undo.h"
#include "paint/paintbrush.h"
#include "paint/pencil.h"
#include "paint_support.h"
#include "resources/gradient.h"
#include "support/test_support.h"

#include <vector>

using namespace paint_test;

namespace {

std::vector<guchar> bytes_of (TempBuf *buf)
{
  const guchar *d = temp_buf_data (buf);
  return std::vector<guchar> (d, d + size_t (buf->width) * buf->height * buf->bytes);
}

TempBuf *one_pixel_mask (guchar value)
{
  TempBuf *mask = mask_buf_new (1, 1);
  mask_buf_data (mask)[0] = value;
  return mask;
}

} // namespace

// Fractions pick the kernel at the nearest quarter; a 1×1 mask shows the
// kernel's columns directly.
TEST (PaintCoreMasks, SubsampleIndexFollowsTheFraction)
{
  struct Case
  {
    double x;
    std::vector<guchar> row1;   // the middle row of the 3×3 result (y fraction 0.5)
  };
  const Case cases[] = {
    { 10.0, { 128, 128, 0 } },     // index 0: (1/2, 1/2, 0)
    { 10.2, { 64, 191, 0 } },      // index 1
    { 10.62, { 0, 255, 0 } },      // index 2 up to the fraction 0.625
    { 10.63, { 0, 191, 64 } },     // index 3
    { 10.9, { 0, 128, 128 } },     // index 4
  };
  TempBuf *mask = one_pixel_mask (255);
  for (const Case &c : cases)
    {
      TempBuf *sub = paint_core_subsample_mask (mask, c.x, 0.5);
      ASSERT_EQ (sub->width, 3);
      const std::vector<guchar> all = bytes_of (sub);
      EXPECT_EQ (std::vector<guchar> (all.begin () + 3, all.begin () + 6), c.row1) << c.x;
    }
  // K[0][0]: 64 in the four top-left cells.
  EXPECT_EQ (bytes_of (paint_core_subsample_mask (mask, 3.0, 7.0)),
             (std::vector<guchar>{ 64, 64, 0, 64, 64, 0, 0, 0, 0 }));
  mask_buf_free (mask);
}

TEST (PaintCoreMasks, PressureAndSolidMasks)
{
  TempBuf *mask = one_pixel_mask (100);
  TempBuf *sub = paint_core_subsample_mask (mask, 0.5, 0.5);
  const std::vector<guchar> plain = bytes_of (sub);
  EXPECT_EQ (paint_core_pressurize_mask (mask, 0.5, 0.5, 0.495), sub);
  EXPECT_EQ (paint_core_pressurize_mask (mask, 0.5, 0.5, 0.5049), sub);
  std::vector<guchar> doubled = plain;
  for (guchar &b : doubled)
    b = guchar (std::min (255, 2 * b));
  EXPECT_EQ (bytes_of (paint_core_pressurize_mask (mask, 0.5, 0.5, 1.0)), doubled);

  EXPECT_EQ (bytes_of (paint_core_solidify_mask (mask)),
             (std::vector<guchar>{ 0, 0, 0, 0, 255, 0, 0, 0, 0 }));
  mask_buf_free (mask);
}

// The caches keep what they made from a mask until another mask comes; a
// new mask that takes over a freed one's address is another mask.
TEST (PaintCoreMasks, ANewMaskIsNeverTakenForAFreedOne)
{
  TempBuf *first = one_pixel_mask (255);
  paint_core_subsample_mask (first, 0.5, 0.5);
  paint_core_solidify_mask (first);
  // Blocks of a record's size freed first leave the allocator's quick
  // per-thread list full, so the record freed last is the next one made.
  std::vector<void *> blocks (16);
  for (void *&block : blocks)
    block = g_malloc (sizeof (TempBuf));
  for (void *block : blocks)
    g_free (block);
  mask_buf_free (first);

  TempBuf *second = one_pixel_mask (0);
  const std::vector<guchar> nothing (9, 0);
  EXPECT_EQ (bytes_of (paint_core_subsample_mask (second, 0.5, 0.5)), nothing);
  EXPECT_EQ (bytes_of (paint_core_solidify_mask (second)), nothing);
  mask_buf_free (second);
}

class PaintCoreTest : public PaintTest
{
};

namespace {

std::vector<double> dab_xs;

void *record_dab (PaintCore *core, VeskDrawable *, int state)
{
  if (state == PAINT_MOTION)
    dab_xs.push_back (core->cur_x);
  return nullptr;
}

} // namespace

// Dabs fall on the multiples of the spacing counted from the stroke's
// start, however the stroke is cut into events.
TEST_F (PaintCoreTest, DabsFallOnMultiplesOfTheSpacing)
{
  VeskImage *img = image (64, 32);
  VeskLayer *layer = add_layer (img, 64, 32, RGBA_IMAGE, "l", { 0, 0, 0, 0 });
  solid_brush (10);   // one brush unit = 10 pixels, spacing 2.5 pixels
  PaintCore *core = &static_paint_core;
  ASSERT_TRUE (paint_core_init (core, D (layer), 5.0, 5.0));
  core->paint_func = record_dab;
  core->last_x = core->start_x = 5.0;
  core->last_y = core->start_y = 5.0;
  dab_xs.clear ();
  for (int i = 1; i <= 10; i++)   // 0.1 brush unit per event
    {
      core->cur_x = 5.0 + i;
      core->cur_y = 5.0;
      paint_core_interpolate (core, D (layer));
      core->last_x = core->cur_x;
      if (i == 2)
        {
          EXPECT_TRUE (dab_xs.empty ());   // 0.2 < 0.25
        }
    }
  ASSERT_EQ (dab_xs.size (), 4u);
  for (size_t k = 0; k < dab_xs.size (); k++)
    EXPECT_NEAR (dab_xs[k], 5.0 + 2.5 * double (k + 1), 1e-9);
  EXPECT_DOUBLE_EQ (core->cur_x, 15.0);
  paint_core_cleanup ();
}

TEST_F (PaintCoreTest, NoBrushNoStroke)
{
  VeskImage *img = image (16, 16);
  VeskLayer *layer = add_layer (img, 16, 16, RGBA_IMAGE, "l", { 9, 9, 9, 255 });
  select_brush (nullptr);
  undo_free (img);
  vesk_test::LogCapture log;
  double points[] = { 4, 4, 8, 8 };
  EXPECT_FALSE (pencil_non_gui (D (layer), 2, points));
  EXPECT_TRUE (log.contains ("No brushes available for use with this tool."));
  EXPECT_EQ (undo_get_undo_name (img), nullptr);
}

// A stroke is one undo step that restores the pixels byte for byte.
TEST_F (PaintCoreTest, PencilStrokeIsOneUndoStep)
{
  VeskImage *img = image (100, 70);
  VeskLayer *layer = add_layer (img, 100, 70, RGBA_IMAGE, "l");
  pattern (D (layer), 3);
  undo_free (img);
  const std::vector<guchar> before = pixels_of (D (layer));
  solid_brush (3);
  double points[] = { 10, 10, 90, 60 };   // across tile boundaries
  ASSERT_TRUE (pencil_non_gui (D (layer), 2, points));
  const std::vector<guchar> after = pixels_of (D (layer));
  EXPECT_EQ (pixel (D (layer), 10, 10), (std::vector<guchar>{ 0, 0, 0, 255 }));
  EXPECT_EQ (pixel (D (layer), 90, 60), (std::vector<guchar>{ 0, 0, 0, 255 }));
  EXPECT_NE (after, before);
  EXPECT_EQ (byte_at (D (layer), 95, 5, 0), before[(5 * 100 + 95) * 4]);   // off the line

  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (layer)), before);
  EXPECT_FALSE (undo_pop (img));   // one step only
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (pixels_of (D (layer)), after);
}

// The pencil's opacity acts twice: at 50 % a dab on white lands at about
// 25 %.
TEST_F (PaintCoreTest, PencilAtHalfOpacity)
{
  VeskImage *img = image (20, 20);
  VeskLayer *layer = add_layer (img, 20, 20, RGB_IMAGE, "l", { 255, 255, 255 });
  solid_brush (3);
  vesk_context_set_opacity (vesk_context_get_current (), 0.5);
  double points[] = { 10, 10 };
  ASSERT_TRUE (pencil_non_gui (D (layer), 1, points));
  const int v = byte_at (D (layer), 10, 10, 0);
  EXPECT_NEAR (v, 255 - 255 / 4, 2);
}

// In CONTINUOUS mode the stroke's coverage is composited over the
// pre-stroke pixels, so dabs of one stroke at one place stay below the
// image opacity; INCREMENTAL dabs build up.
TEST_F (PaintCoreTest, ContinuousDoesNotBuildUpLikeIncremental)
{
  VeskImage *img = image (20, 20);
  VeskLayer *layer = add_layer (img, 20, 20, RGB_IMAGE, "l", { 255, 255, 255 });
  solid_brush (9, 1);
  vesk_context_set_opacity (vesk_context_get_current (), 0.5);
  double points[] = { 10, 10, 10.5, 10, 11, 10, 11.5, 10, 12, 10 };
  ASSERT_TRUE (paintbrush_non_gui (D (layer), 5, points, 0, CONTINUOUS, 0));
  const int continuous = byte_at (D (layer), 11, 10, 0);
  fill (D (layer), { 255, 255, 255 });
  ASSERT_TRUE (paintbrush_non_gui (D (layer), 5, points, 0, INCREMENTAL, 0));
  const int incremental = byte_at (D (layer), 11, 10, 0);
  EXPECT_EQ (continuous, 128);
  EXPECT_LT (incremental, 10);
}

// The position in the gradient along the stroke, on a black-to-white
// gradient whose red channel shows the position: q = distance / L².
TEST_F (PaintCoreTest, GradientPositionAlongTheStroke)
{
  Gradient *gradient = grad_new_gradient ();
  Gradient *saved = active_gradient;
  active_gradient = gradient;
  struct Case
  {
    double distance;
    int mode;
    double pos, alpha;
  };
  const double L = 2.0;   // q = distance / 4
  const Case cases[] = {
    { 1.0, ONCE_FORWARD, 0.75, 1 },   { 1.0, ONCE_BACKWARD, 0.25, 1 },
    { 1.0, LOOP_SAWTOOTH, 0.25, 1 },  { 1.0, LOOP_TRIANGLE, 0.75, 1 },
    { 5.0, LOOP_SAWTOOTH, 0.25, 1 },  { 5.0, LOOP_TRIANGLE, 0.25, 1 },   // n = 1 odd
    { 9.0, LOOP_TRIANGLE, 0.75, 1 },  // n = 2 even: 1 − (4.5 mod 2) / 2
    { 5.0, ONCE_FORWARD, 0.25, 0 },   { 9.0, ONCE_BACKWARD, 1.0, 0 },   // past the end
  };
  PaintCore core {};
  for (const Case &c : cases)
    {
      core.distance = c.distance;
      double r, g, b, a;
      paint_core_get_color_from_gradient (&core, L, &r, &g, &b, &a, c.mode);
      EXPECT_NEAR (r, c.pos, 1e-6) << c.distance << " " << c.mode;
      EXPECT_EQ (a, c.alpha) << c.distance << " " << c.mode;
    }
  active_gradient = saved;
  grad_free_gradient (gradient);
}
