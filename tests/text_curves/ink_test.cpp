// Span blobs and the ink tool: blob shapes and hulls, coverage of a pixel
// row, the pen's size rules, and strokes on a layer.

#include "paint/blob.h"
#include "paint/ink.h"

#include "display/vdisplay.h"
#include "model/context.h"
#include "model/context_manager.h"
#include "model/undo.h"
#include "resources/palette.h"
#include "tools/tools.h"

#include "model/image_support.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

using image_test::ImageTest;

// Checks span blobs and the ink tool bottom up: first the shapes and their hull, then the share of
// a pixel a blob covers, then the size the pen asks for, and last whole strokes on a layer. Blobs
// are drawn in sub-cells, eight to a pixel each way, and both ends of a span belong to it. The pen
// test swaps the nib's shape function for one that records its arguments. Stroke state and context
// opacity live outside the fixture, which therefore resets both.
struct BlobDeleter { void operator() (InkBlob *b) const { blob_free (b); } };
using BlobPtr = std::unique_ptr<InkBlob, BlobDeleter>;

std::vector<std::array<int, 2>> spans (const InkBlob *b)
{
  std::vector<std::array<int, 2>> out;
  for (const BlobSpan &s : b->data)
    out.push_back ({ s.left, s.right });
  return out;
}

TEST (Blob, SquareAndDiamond)
{
  // The corners lie at the centre plus or minus both half axes, 10 - 4 = 6 to 10 + 4 = 14, which
  // makes nine rows because both ends count.
  BlobPtr square (blob_square (10, 10, 4, 0, 0, 4));
  EXPECT_EQ (square->y, 6);
  EXPECT_EQ (spans (square.get ()), (std::vector<std::array<int, 2>> (9, { 6, 14 })));

  // q the other way round gives the same shape.
  BlobPtr flipped (blob_square (10, 10, 4, 0, 0, -4));
  EXPECT_EQ (spans (flipped.get ()), spans (square.get ()));

  BlobPtr diamond (blob_diamond (10, 10, 4, 0, 0, 4));
  EXPECT_EQ (diamond->y, 6);
  const std::vector<std::array<int, 2>> expected = {
    { 10, 10 }, { 9, 11 }, { 8, 12 }, { 7, 13 }, { 6, 14 }, { 7, 13 }, { 8, 12 }, { 9, 11 }, { 10, 10 }
  };
  EXPECT_EQ (spans (diamond.get ()), expected);

  int x, y, w, h;
  blob_bounds (diamond.get (), &x, &y, &w, &h);
  EXPECT_EQ ((std::array<int, 4> { x, y, w, h }), (std::array<int, 4> { 6, 6, 9, 9 }));
  // Four rows exist but none has been given a span, so the bounds are all zero and do not even
  // report the blob's y of 3.
  BlobPtr empty (blob_new (3, 4));
  blob_bounds (empty.get (), &x, &y, &w, &h);
  EXPECT_EQ ((std::array<int, 4> { x, y, w, h }), (std::array<int, 4> { 0, 0, 0, 0 }));
}

TEST (Blob, EllipseIsASymmetricConvexDisc)
{
  BlobPtr disc (blob_ellipse (10, 10, 4, 0, 0, 4));
  ASSERT_EQ (disc->y, 6);
  ASSERT_EQ (disc->height, 9);
  EXPECT_EQ (disc->data[4].left, 6);
  EXPECT_EQ (disc->data[4].right, 14);
  for (int i = 0; i < disc->height; i++)
    {
      const BlobSpan &s = disc->data[i];
      ASSERT_LE (s.left, s.right) << i;
      EXPECT_EQ (s.left + s.right, 20) << i;
      if (i > 0 && i <= 4)
        {
          EXPECT_LE (s.left, disc->data[i - 1].left) << i;
        }
    }
}

TEST (Blob, ConvexUnionIsTheHull)
{
  BlobPtr a (blob_square (10, 10, 4, 0, 0, 4));
  BlobPtr b (blob_square (30, 30, 4, 0, 0, 4));
  BlobPtr hull (blob_convex_union (a.get (), b.get ()));
  ASSERT_EQ (hull->y, 6);
  ASSERT_EQ (hull->height, 29);
  // On the hull's tangents, not on the line between the squares' corners.
  EXPECT_EQ (hull->data[20 - 6].left, 12);
  // The right tangent runs from (14, 6) to (34, 26) and passes y 20 at 28; the left one runs from
  // (6, 14) to (26, 34) and passes it at 12.
  EXPECT_EQ (hull->data[20 - 6].right, 28);
  for (int row = 0; row < hull->height; row++)
    for (const InkBlob *part : { a.get (), b.get () })
      {
        // Turns a hull row into the part's own row: hull row 20 is y 26, which is row 0 of the
        // second square and beyond the nine rows of the first.
        int r = hull->y + row - part->y;
        if (r >= 0 && r < part->height)
          {
            EXPECT_LE (hull->data[row].left, part->data[r].left);
            EXPECT_GE (hull->data[row].right, part->data[r].right);
          }
      }
  BlobPtr empty_a (blob_new (0, 0)), empty_b (blob_new (0, 0));
  BlobPtr none (blob_convex_union (empty_a.get (), empty_b.get ()));
  EXPECT_EQ (none->height, 0);
}

TEST (Blob, LineAndDump)
{
  BlobPtr blob (blob_new (0, 5));
  blob_line (blob.get (), 0, 0, 4, 4);
  // A row holds one span, so a second line can only widen it: row 2 goes from 2..2 to 2..6, with
  // the units between filled in.
  blob_line (blob.get (), 6, 2, 6, 2);
  EXPECT_EQ (spans (blob.get ()),
             (std::vector<std::array<int, 2>> { { 0, 0 }, { 1, 1 }, { 2, 6 }, { 3, 3 }, { 4, 4 } }));

  BlobPtr small (blob_square (2, 1, 1, 0, 0, 1));
  testing::internal::CaptureStdout ();
  blob_dump (small.get ());
  EXPECT_EQ (testing::internal::GetCapturedStdout (), " ***\n ***\n ***\n");
}

// A blob of eight unit rows per pixel row, each the same span.
BlobPtr band (int pixel_row, int left, int right, int rows = 8)
{
  BlobPtr b (blob_new (8 * pixel_row, rows));
  for (BlobSpan &s : b->data)
    s = { left, right };
  return b;
}

TEST (InkCoverage, ShareOfSubCells)
{
  struct Case { int left, right, rows, x; std::vector<int> expected; };
  // The value is the covered sub-cells out of 64, times 255, rounded down: 1 gives 3 and 32 give
  // 127. With x at 1 the first byte stands for sub-cells 8 to 15, so the row starts with the full
  // pixel.
  const Case cases[] = {
    { 8, 15, 8, 0, { 0, 255, 0 } },        // one whole pixel
    { 3, 3, 1, 0, { 3, 0, 0 } },           // one unit of 64
    { 0, 3, 8, 0, { 127, 0, 0 } },         // half a pixel
    { 4, 19, 8, 0, { 127, 255, 127 } },
    { 4, 19, 8, 1, { 255, 127, 0 } },      // entered left of the row
    { 0, 40, 4, 0, { 127, 127, 127 } },    // half the rows, running on
  };
  for (const Case &c : cases)
    {
      BlobPtr b = band (2, c.left, c.right, c.rows);
      std::vector<guchar> row (3, 0);
      ink_render_blob_line (b.get (), row.data (), c.x, 2, 3);
      EXPECT_EQ (std::vector<int> (row.begin (), row.end ()), c.expected) << c.left << " " << c.x;
      // Other pixel rows are not touched.
      std::vector<guchar> other (3, 0);
      ink_render_blob_line (b.get (), other.data (), c.x, 3, 3);
      EXPECT_EQ (std::vector<int> (other.begin (), other.end ()), (std::vector<int> { 0, 0, 0 }));
    }
  // Coverage only grows.
  BlobPtr half = band (0, 0, 3);
  std::vector<guchar> row = { 200, 200 };
  ink_render_blob_line (half.get (), row.data (), 0, 0, 2);
  EXPECT_EQ (std::vector<int> (row.begin (), row.end ()), (std::vector<int> { 200, 200 }));
}

// The nib's shape call, recorded.
std::array<double, 6> last_call;
InkBlob *record_nib (double xc, double yc, double xp, double yp, double xq, double yq)
{
  last_call = { xc, yc, xp, yp, xq, yq };
  return blob_new (0, 0);
}

// Takes the options by value, so the recording function is set in a copy and the caller's options
// stay as they are. The pen is at pixel (2, 3), which reaches the nib as sub-cells (16, 24).
std::array<double, 6> nib (InkOptions o, double pressure, double xtilt, double ytilt,
                           double velocity)
{
  o.function = record_nib;
  blob_free (ink_pen_blob (&o, 2, 3, pressure, xtilt, ytilt, velocity));
  return last_call;
}

TEST (InkPen, SizeTiltAndSpeed)
{
  InkOptions o {};
  o.size = 10;
  o.sensitivity = 1;
  o.vel_sensitivity = 0;
  o.aspect = 1;
  using A = std::array<double, 6>;
  // Half pressure leaves the size as set: 10 pixels * 2 * 0.5 * 8 sub-cells = 80. The arrays are
  // compared with ==, for which -0.0 and 0 are equal.
  EXPECT_EQ (nib (o, 0.5, 0, 0, 10), (A { 16, 24, 80, 0, -0.0, 80 }));
  EXPECT_EQ (nib (o, 1.0, 0, 0, 10), (A { 16, 24, 160, 0, -0.0, 160 }));
  // No size at all still leaves one unit.
  EXPECT_EQ (nib (o, 0.0, 0, 0, 10), (A { 16, 24, 1, 0, -0.0, 1 }));

  // Tilt stretches the nib, its aspect capped at 10.
  o.tilt_sensitivity = 1;
  A tilted = nib (o, 0.5, 1, 0, 10);
  EXPECT_DOUBLE_EQ (tilted[2], 80);
  EXPECT_DOUBLE_EQ (tilted[5], 8);
  A turned = nib (o, 0.5, 0, 1, 10);
  // The long half axis now points along (1, 10), whose length is the root of 101. Its own length
  // is still 80, split into about 7.96 across and 79.6 down.
  EXPECT_NEAR (turned[2], 80 * 1 / std::sqrt (101.0), 1e-9);
  EXPECT_NEAR (turned[3], 80 * 10 / std::sqrt (101.0), 1e-9);

  // Speed thins the stroke; below 3 pixels per millisecond counts as 3.
  o.tilt_sensitivity = 0;
  o.vel_sensitivity = 0.8;
  EXPECT_EQ (nib (o, 0.5, 0, 0, 0), nib (o, 0.5, 0, 0, 3));
  EXPECT_LT (nib (o, 0.5, 0, 0, 30)[2], nib (o, 0.5, 0, 0, 3)[2]);
}

class InkStrokeTest : public ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    tool_test::paint_in_black ();
    // An opacity below one lets the tests tell a pixel painted once, 128, from one painted twice,
    // about 64.
    vesk_context_set_opacity (vesk_context_get_current (), 0.5);
    img_ = image (32, 32);
    layer_ = add_layer (img_, 32, 32, RGB_IMAGE, "Background", { 255, 255, 255 });
  }
  void TearDown () override
  {
    ink_cleanup ();
    vesk_context_set_opacity (vesk_context_get_current (), 1.0);
    ImageTest::TearDown ();
  }
  VeskDrawable *d () { return VESK_DRAWABLE (layer_); }
  int red (int x, int y) { return image_test::byte_at (d (), x, y, 0); }

  VeskImage *img_ = nullptr;
  VeskLayer *layer_ = nullptr;
};

TEST_F (InkStrokeTest, RepeatedPastesLayColourOnceAndUndoAsOneStep)
{
  InkTool tool {};
  ink_stroke_start (&tool, d (), 16, 16);
  BlobPtr blob (blob_square (8 * 16, 8 * 16, 24, 0, 0, 24));   // pixels 13 .. 19
  ink_paste (&tool, d (), blob.get ());
  EXPECT_EQ (red (16, 16), 128);   // white at half opacity
  EXPECT_EQ (red (2, 2), 255);
  // The stroke already covers these pixels fully, so further pastes must not make them any darker.
  ink_paste (&tool, d (), blob.get ());
  ink_paste (&tool, d (), blob.get ());
  EXPECT_EQ (red (16, 16), 128);   // white at half opacity
  EXPECT_EQ (tool.x1, 12);
  EXPECT_EQ (tool.x2, 21);

  // Outside the drawable: nothing.
  BlobPtr outside (blob_square (-400, -400, 24, 0, 0, 24));
  ink_paste (&tool, d (), outside.get ());

  ink_stroke_finish (&tool, d ());
  ASSERT_TRUE (undo_pop (img_));
  EXPECT_EQ (red (16, 16), 255);
}

TEST_F (InkStrokeTest, HaltKeepsPixelsAndDropsTheStroke)
{
  InkTool tool {};
  ink_stroke_start (&tool, d (), 16, 16);
  BlobPtr blob (blob_square (8 * 16, 8 * 16, 24, 0, 0, 24));
  ink_paste (&tool, d (), blob.get ());
  // Drops the stroke without a finish call: what is painted stays, and the paste below finds no
  // stroke to add to.
  ink_cleanup ();
  EXPECT_EQ (red (16, 16), 128);   // white at half opacity
  // Sub-cells 16 to 48, that is pixels 2 to 6, so pixel 4 would turn dark if the paste still
  // worked.
  BlobPtr other (blob_square (8 * 4, 8 * 4, 16, 0, 0, 16));
  ink_paste (&tool, d (), other.get ());
  EXPECT_EQ (red (4, 4), 255);
}

TEST_F (InkStrokeTest, ToolPressMotionRelease)
{
  Tool *tool = ink_tool_new ();
  EXPECT_EQ (tool->type, INK);
  ASSERT_EQ (tool_info[INK].options, &ink_options ()->paint_options.tool_options);
  EXPECT_DOUBLE_EQ (ink_options ()->size, 4.4);
  EXPECT_EQ (ink_options ()->function, blob_ellipse);

  VDisplay display {};
  display.image = img_;
  display.scale = 0x0101;
  GdkEventButton press {};
  press.type = GDK_BUTTON_PRESS;
  press.x = 4;
  press.y = 16;
  press.time = 1000;
  tool->button_press_func (tool, &press, &display);
  EXPECT_EQ (tool->state, ACTIVE);
  // Two samples at the same smoothed time: no division by zero.
  for (double x : { 12.0, 20.0, 28.0 })
    {
      GdkEventMotion motion {};
      motion.type = GDK_MOTION_NOTIFY;
      motion.x = x;
      motion.y = 16;
      motion.time = 1000;
      tool->motion_func (tool, &motion, &display);
    }
  GdkEventButton release = press;
  release.type = GDK_BUTTON_RELEASE;
  tool->button_release_func (tool, &release, &display);
  EXPECT_EQ (tool->state, INACTIVE);
  for (int x = 6; x < 27; x++)
    EXPECT_LT (red (x, 16), 255) << x;
  EXPECT_EQ (red (16, 2), 255);

  ASSERT_TRUE (undo_pop (img_));
  for (int x = 6; x < 27; x++)
    EXPECT_EQ (red (x, 16), 255) << x;
  // Releases what the tool holds but not the record itself, which is why g_free follows.
  ink_tool_free (tool);
  g_free (tool);
}

} // namespace
