// The Color procedures: argument checks, the area they change and their one
// undo step.

#include "procedure_test_support.h"

#include "model/image_support.h"

#include "model/channel_mask.h"
#include "model/undo.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <cmath>
#include <vector>

namespace {

using namespace procedure_test;

// Returns the channel bytes of one pixel in layer coordinates, alpha last for the RGBA layers used
// here.
std::vector<guchar> pixel_at (VeskLayer *layer, int x, int y)
{
  return image_test::pixel (VESK_DRAWABLE (layer), x, y);
}

void fill_layer (VeskLayer *layer, std::vector<guchar> colour)
{
  image_test::fill (VESK_DRAWABLE (layer), std::move (colour));
}

// Callback for undo_map_over_undo_stack: data points to the caller's int counter. Returning FALSE
// lets the walk go on to the next step, so the whole stack is counted.
gboolean count_step (const char *, void *data)
{
  ++*static_cast<int *> (data);
  return FALSE;
}

// Counts what is on the undo stack now. A test that wants the steps of one operation must empty
// the stack with undo_free beforehand.
int undo_steps (VeskImage *image)
{
  int n = 0;
  undo_map_over_undo_stack (image, count_step, &n);
  return n;
}

class ColorProcedures : public ProcedureTest
{
protected:
  // Builds a fresh RGB image with one uniformly filled RGBA layer and makes it the current img_.
  // The undo stack is emptied last, so setting up the layer leaves no step behind and a later
  // undo_steps (img_) counts just the operation under test.
  VeskLayer *rgba_layer (std::vector<guchar> colour, int w = 90, int h = 70)
  {
    img_ = image (w, h, RGB);
    VeskLayer *layer = add_layer (img_, w, h, RGBA_IMAGE);
    fill_layer (layer, std::move (colour));
    undo_free (img_);
    return layer;
  }

  // The image made by the latest rgba_layer call; an earlier image is no longer reachable through
  // it.
  VeskImage *img_ = nullptr;
};

// Wraps a layer as a drawable argument. Procedures receive the drawable's ID, not its pointer.
Argument drawable (void *layer)
{
  return arg_int (drawable_ID (VESK_DRAWABLE (layer)), PDB_DRAWABLE);
}

TEST_F (ColorProcedures, ArgumentChecks)
{
  // One layer of each base type, since several procedures accept a channel number or a drawable on
  // one type and refuse it on another.
  VeskLayer *layer = rgba_layer ({ 10, 20, 30, 255 });
  VeskImage *grey = image (8, 8, GRAY);
  VeskLayer *grey_layer = add_layer (grey, 8, 8, GRAY_IMAGE);
  VeskImage *indexed = image (8, 8, INDEXED);
  VeskLayer *indexed_layer = add_layer (indexed, 8, 8, INDEXED_IMAGE);
  // Three pairs of input and output. The count is passed as a separate argument, so the rows below
  // can claim 4, 5 or 34 bytes over the same six; the call claiming 34 has to be refused before
  // that many are read.
  guint8 points[6] = { 0, 0, 128, 200, 255, 255 };
  // The contents do not matter: both rows that use this curve are refused, one for a count of 255
  // instead of 256 and one for channel 5.
  guint8 curve[256] = {};

  struct Case
  {
    const char *name;
    std::vector<Argument> args;
    bool ok;
  };
  // Most rows sit just beyond a limit. Threshold refuses equal bounds of 128 and 128 but takes 127
  // and 128. Levels refuses a gamma of 0.09 and a NaN, which has to be caught even though it
  // compares false with every limit. A spline count of 5 is refused because points come in pairs,
  // while 4 passes. Grey layers take channel 0 in levels but not channel 1, and the colour-only
  // operations refuse them outright.
  const Case cases[] = {
    { "vesk_threshold", { drawable (layer), arg_int (128), arg_int (128) }, false },
    { "vesk_threshold", { drawable (layer), arg_int (127), arg_int (128) }, true },
    { "vesk_threshold", { drawable (layer), arg_int (-1), arg_int (128) }, false },
    { "vesk_levels", { drawable (grey_layer), arg_int (1), arg_int (0), arg_int (255), arg_float (1.0), arg_int (0), arg_int (255) }, false },
    { "vesk_levels", { drawable (grey_layer), arg_int (0), arg_int (0), arg_int (255), arg_float (1.0), arg_int (0), arg_int (255) }, true },
    { "vesk_levels", { drawable (layer), arg_int (4), arg_int (0), arg_int (255), arg_float (1.0), arg_int (0), arg_int (255) }, false },
    { "vesk_levels", { drawable (layer), arg_int (0), arg_int (0), arg_int (255), arg_float (std::nan ("")), arg_int (0), arg_int (255) }, false },
    { "vesk_levels", { drawable (layer), arg_int (0), arg_int (0), arg_int (255), arg_float (0.09), arg_int (0), arg_int (255) }, false },
    { "vesk_curves_spline", { drawable (layer), arg_int (0), arg_int (5), arg_pointer (PDB_INT8ARRAY, points) }, false },
    { "vesk_curves_spline", { drawable (layer), arg_int (0), arg_int (4), arg_pointer (PDB_INT8ARRAY, points) }, true },
    { "vesk_curves_spline", { drawable (layer), arg_int (0), arg_int (34), arg_pointer (PDB_INT8ARRAY, points) }, false },
    { "vesk_curves_explicit", { drawable (layer), arg_int (0), arg_int (255), arg_pointer (PDB_INT8ARRAY, curve) }, false },
    { "vesk_curves_explicit", { drawable (layer), arg_int (5), arg_int (256), arg_pointer (PDB_INT8ARRAY, curve) }, false },
    { "vesk_brightness_contrast", { drawable (layer), arg_int (128), arg_int (0) }, false },
    { "vesk_brightness_contrast", { drawable (indexed_layer), arg_int (0), arg_int (0) }, false },
    { "vesk_posterize", { drawable (layer), arg_int (256) }, false },
    { "vesk_posterize", { drawable (layer), arg_int (1) }, false },
    { "vesk_color_balance", { drawable (layer), arg_int (3), arg_int (1), arg_float (0), arg_float (0), arg_float (0) }, false },
    { "vesk_color_balance", { drawable (layer), arg_int (0), arg_int (1), arg_float (std::nan ("")), arg_float (0), arg_float (0) }, false },
    { "vesk_color_balance", { drawable (grey_layer), arg_int (0), arg_int (1), arg_float (10), arg_float (0), arg_float (0) }, false },
    { "vesk_hue_saturation", { drawable (layer), arg_int (7), arg_float (0), arg_float (0), arg_float (0) }, false },
    { "vesk_hue_saturation", { drawable (layer), arg_int (0), arg_float (180.5), arg_float (0), arg_float (0) }, false },
    { "vesk_hue_saturation", { drawable (grey_layer), arg_int (0), arg_float (10), arg_float (0), arg_float (0) }, false },
    { "vesk_desaturate", { drawable (grey_layer) }, false },
    { "vesk_invert", { drawable (indexed_layer) }, false },
    { "vesk_equalize", { drawable (indexed_layer), arg_int (0) }, false },
    { "vesk_histogram", { drawable (layer), arg_int (0), arg_int (0), arg_int (256) }, false },
    { "vesk_histogram", { drawable (grey_layer), arg_int (2), arg_int (0), arg_int (255) }, false },
  };
  // The accepted rows change the shared layers, which is harmless because only the status is
  // compared here and no row depends on pixel values.
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      EXPECT_EQ (Result (c.name, c.args).ok (), c.ok);
    }
}

TEST_F (ColorProcedures, OneUndoStepOverTheSelectionBounds)
{
  VeskLayer *layer = rgba_layer ({ 200, 100, 50, 99 });
  // Selects x and y from 10 up to but not including 30. The undo stack is emptied again
  // afterwards, so that the count below covers the desaturation alone.
  channel_combine_rect (vesk_image_get_mask (img_), REPLACE, 10, 10, 20, 20);
  undo_free (img_);
  ASSERT_TRUE (Result ("vesk_desaturate", { drawable (layer) }).ok ());
  // The grey value is the middle of the largest and smallest channel: (200 + 50) / 2 = 125. Alpha
  // stays at 99.
  EXPECT_EQ (pixel_at (layer, 15, 15), (std::vector<guchar> { 125, 125, 125, 99 }));
  EXPECT_EQ (pixel_at (layer, 5, 5), (std::vector<guchar> { 200, 100, 50, 99 }));
  // The first pixel past the far corner, 10 + 20 = 30, is already outside the selection and must
  // keep its colour.
  EXPECT_EQ (pixel_at (layer, 30, 30), (std::vector<guchar> { 200, 100, 50, 99 }));
  EXPECT_EQ (undo_steps (img_), 1);
  // A single pop has to bring back the whole area, which is what makes the operation one step for
  // the user.
  ASSERT_TRUE (undo_pop (img_));
  EXPECT_EQ (pixel_at (layer, 15, 15), (std::vector<guchar> { 200, 100, 50, 99 }));
}

TEST_F (ColorProcedures, EachOperationChangesThePixels)
{
  // A falling line through (0, 255) and (255, 0), so the spline acts as an inversion: 0 becomes
  // 255 and 100 becomes 155.
  guint8 points[4] = { 0, 255, 255, 0 };
  // A table that halves its input. It is applied to channel 2, green, so 200 becomes 100 while the
  // blue value of 100 stays.
  guint8 curve[256];
  for (int i = 0; i < 256; i++)
    curve[i] = guchar (i / 2);
  // The tail holds the arguments after the drawable, because the layer is created only inside the
  // loop.
  struct Case
  {
    const char *name;
    std::vector<Argument> tail;
    std::vector<guchar> before, after;
  };
  // Alpha is 9 in most rows and must come through unchanged. Posterizing to 2 levels splits
  // between 127 and 128. Threshold judges a pixel by its largest channel: 200 lies within 127 to
  // 255, so all three turn white although their mean is only 73. Levels with equal input bounds of
  // 100 sends a red of 100 to 0 and leaves the other channels alone. A saturation of -100 gives
  // (200 + 50) / 2 = 125, as desaturating does. Equalizing a uniform layer takes each colour
  // channel to 255.
  const Case cases[] = {
    { "vesk_invert", {}, { 10, 20, 30, 40 }, { 245, 235, 225, 40 } },
    { "vesk_brightness_contrast", { arg_int (-127), arg_int (0) }, { 0, 64, 255, 9 }, { 0, 32, 128, 9 } },
    { "vesk_posterize", { arg_int (2) }, { 127, 128, 0, 9 }, { 0, 255, 0, 9 } },
    { "vesk_threshold", { arg_int (127), arg_int (255) }, { 200, 10, 10, 9 }, { 255, 255, 255, 9 } },
    { "vesk_levels", { arg_int (1), arg_int (100), arg_int (100), arg_float (1.0), arg_int (0), arg_int (255) }, { 100, 101, 101, 9 }, { 0, 101, 101, 9 } },
    { "vesk_curves_spline", { arg_int (0), arg_int (4), arg_pointer (PDB_INT8ARRAY, points) }, { 0, 255, 100, 9 }, { 255, 0, 155, 9 } },
    { "vesk_curves_explicit", { arg_int (2), arg_int (256), arg_pointer (PDB_INT8ARRAY, curve) }, { 0, 200, 100, 9 }, { 0, 100, 100, 9 } },
    { "vesk_hue_saturation", { arg_int (0), arg_float (0), arg_float (0), arg_float (-100) }, { 200, 100, 50, 9 }, { 125, 125, 125, 9 } },
    { "vesk_color_balance", { arg_int (2), arg_int (0), arg_float (100), arg_float (0), arg_float (0) }, { 0, 0, 0, 9 }, { 7, 0, 0, 9 } },
    { "vesk_equalize", { arg_int (0) }, { 10, 20, 30, 255 }, { 255, 255, 255, 255 } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      // A new image for each row gives it untouched pixels and an empty undo stack, which the
      // count of exactly one step relies on.
      VeskLayer *layer = rgba_layer (c.before, 8, 8);
      std::vector<Argument> args = { drawable (layer) };
      args.insert (args.end (), c.tail.begin (), c.tail.end ());
      ASSERT_TRUE (Result (c.name, args).ok ());
      EXPECT_EQ (pixel_at (layer, 3, 3), c.after);
      EXPECT_EQ (undo_steps (img_), 1);
    }
}

TEST_F (ColorProcedures, HistogramStatistics)
{
  // Ten equal pixels, 5 by 2, make the statistics exact: the mean is 7, the deviation 0, and both
  // pixel counts are 10.
  VeskLayer *layer = rgba_layer ({ 7, 7, 7, 255 }, 5, 2);
  Result all ("vesk_histogram", { drawable (layer), arg_int (0), arg_int (0), arg_int (255) });
  ASSERT_TRUE (all.ok ());
  EXPECT_DOUBLE_EQ (all.f (1), 7.0);
  EXPECT_DOUBLE_EQ (all.f (2), 0.0);
  EXPECT_DOUBLE_EQ (all.f (3), 7.0);
  EXPECT_DOUBLE_EQ (all.f (4), 10.0);
  EXPECT_DOUBLE_EQ (all.f (5), 10.0);
  EXPECT_DOUBLE_EQ (all.f (6), 1.0);

  // A start above the end is accepted as an empty range rather than refused. No pixel falls into
  // it, so the count and its share are 0 and the third value, 7 above, becomes -1.
  Result reversed ("vesk_histogram", { drawable (layer), arg_int (0), arg_int (200), arg_int (100) });
  ASSERT_TRUE (reversed.ok ());
  EXPECT_DOUBLE_EQ (reversed.f (5), 0.0);
  EXPECT_DOUBLE_EQ (reversed.f (3), -1.0);
  EXPECT_DOUBLE_EQ (reversed.f (6), 0.0);
}

} // namespace

#include "colour/desaturate.h"
#include "colour/equalize.h"
#include "colour/invert.h"
#include "support/test_support.h"

namespace {

// The menu entries refuse the wrong drawable types with a message and
// change nothing; invert goes through the database as a plug-in would.
TEST_F (ColorProcedures, MenuEntriesCheckTheDrawable)
{
  VeskImage *indexed = image (4, 4, INDEXED);
  VeskLayer *indexed_layer = add_layer (indexed, 4, 4, INDEXED_IMAGE);
  // Drops the step left by adding the layer, so that the later count of 0 shows that the refused
  // entries pushed nothing.
  undo_free (indexed);
  {
    // The capture lives in its own block, so the messages for the indexed image cannot satisfy the
    // check on the grey one.
    vesk_test::LogCapture log;
    image_invert (indexed);
    image_equalize (indexed);
    EXPECT_TRUE (log.contains ("Invert does not operate on indexed drawables."));
    EXPECT_TRUE (log.contains ("Equalize does not operate on indexed drawables."));
  }
  VeskImage *grey = image (4, 4, GRAY);
  add_layer (grey, 4, 4, GRAY_IMAGE);
  {
    vesk_test::LogCapture log;
    image_desaturate (grey);
    EXPECT_TRUE (log.contains ("Desaturate operates only on RGB color drawables."));
  }
  EXPECT_EQ (undo_steps (indexed), 0);
  (void) indexed_layer;

  VeskLayer *layer = rgba_layer ({ 10, 20, 30, 40 });
  // The menu entries take the image and not a drawable, so they work on the only layer img_ has.
  image_invert (img_);
  EXPECT_EQ (pixel_at (layer, 1, 1), (std::vector<guchar> { 245, 235, 225, 40 }));
  // Inverting twice restores the colours exactly, since 255 - (255 - v) = v, but it still leaves
  // two separate undo steps.
  image_invert (img_);
  EXPECT_EQ (pixel_at (layer, 1, 1), (std::vector<guchar> { 10, 20, 30, 40 }));
  EXPECT_EQ (undo_steps (img_), 2);
  image_desaturate (img_);
  // The middle of 30 and 10 is 20; alpha remains 40.
  EXPECT_EQ (pixel_at (layer, 1, 1), (std::vector<guchar> { 20, 20, 20, 40 }));
}

} // namespace
