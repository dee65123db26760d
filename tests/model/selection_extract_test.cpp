// Extracting the selected pixels of a drawable (copy and cut), floating
// them as a floating selection, and stroking the selection outline.

#include "image_support.h"

#include "config/settings.h"
#include "model/channel_mask.h"
#include "model/floating_sel.h"
#include "model/undo.h"
#include "model/vimage_mask.h"
#include "resources/brushes.h"
#include "resources/palette.h"
#include "support/test_support.h"

#include <string>
#include <utility>
#include <vector>

using namespace image_test;

namespace {

// Each test builds a small image with a layer and, in most cases, a rectangle in img->selection,
// runs one of the vimage_mask calls on it, and reads back pixels, undo levels, lists and logged
// messages. vimage_mask_extract returns a tile buffer that the caller owns, while
// vimage_mask_float turns the selected pixels into a layer held in img->floating_sel. Cuts and
// floats that succeed are undone step by step to prove that both the drawable and the selection
// come back; refused calls must leave both as they were. The palette colours and the current brush
// live outside the images, so tests that change them affect later ones unless they are set again.
class SelectionExtractTest : public UndoImageTest
{
protected:
  SelectionExtractTest () : UndoImageTest (50) {}

  void SetUp () override
  {
    UndoImageTest::SetUp ();
    // The palette is shared by all tests, and one of them sets the background to (200, 100, 0).
    // Setting white before each test keeps the results independent of the order they run in.
    palette_set_background (255, 255, 255);
  }
};

// Owns an extracted buffer.
struct Buffer
{
  // Stays null when the extraction was refused, so the tests assert on it before they read any
  // field.
  TileManager *tiles;
  explicit Buffer (TileManager *t) : tiles (t) {}
  // Runs at the end of the scope, also when a failing ASSERT returns early from the test.
  ~Buffer () { tile_manager_destroy (tiles); }
  // A copy would have two owners destroying the same tile manager.
  Buffer (const Buffer &) = delete;
  Buffer &operator= (const Buffer &) = delete;
};

} // namespace

// The third argument of vimage_mask_extract is FALSE here, which copies instead of cutting. The
// buffer has an alpha byte in each case: 255 is added for types without alpha, and an existing
// alpha such as 40 or 7 is kept.
TEST_F (SelectionExtractTest, WithoutSelectionTheWholeDrawableInItsBufferFormat)
{
  struct Case
  {
    // The first is the type of the image, the second that of the layer put into it.
    int base_type, type;
    // TRUE leaves the colormap index in the buffer (5 stays 5); FALSE replaces it by the three
    // colour bytes of that entry.
    gboolean keep_indexed;
    std::vector<guchar> colour;     // the drawable's pixel
    std::vector<guchar> expected;   // the buffer's pixel
  };
  const Case cases[] = {
    { RGB, RGB_IMAGE, FALSE, { 10, 20, 30 }, { 10, 20, 30, 255 } },
    { RGB, RGBA_IMAGE, FALSE, { 10, 20, 30, 40 }, { 10, 20, 30, 40 } },
    { GRAY, GRAY_IMAGE, FALSE, { 90 }, { 90, 255 } },
    { GRAY, GRAYA_IMAGE, FALSE, { 90, 7 }, { 90, 7 } },
    { INDEXED, INDEXED_IMAGE, TRUE, { 5 }, { 5, 255 } },
    { INDEXED, INDEXEDA_IMAGE, TRUE, { 5, 9 }, { 5, 9 } },
    { INDEXED, INDEXED_IMAGE, FALSE, { 5 }, { 11, 22, 33, 255 } },
    { INDEXED, INDEXEDA_IMAGE, FALSE, { 5, 9 }, { 11, 22, 33, 9 } },
  };
  for (const Case &c : cases)
    {
      // Both indexed types occur twice in the table, so the type alone would not tell which case
      // failed; the flag in the last digit does.
      SCOPED_TRACE (c.type * 10 + c.keep_indexed);
      VeskImage *img = image (50, 50, c.base_type);
      if (img->cmap)
        {
          // Entry 5 of the colormap starts at byte 3 * 5 = 15. These are the colours that the last
          // two cases expect for index 5.
          img->cmap[15] = 11;
          img->cmap[16] = 22;
          img->cmap[17] = 33;
        }
      VeskLayer *layer = add_layer (img, 12, 7, c.type, "l", c.colour);
      // An offset that is neither zero nor the same on both axes shows that the buffer's x and y
      // come from the layer's place in the image, and that they are not swapped.
      layer_translate_no_undo (layer, 3, 4);

      Buffer buf (vimage_mask_extract (img, D (layer), FALSE, c.keep_indexed));
      ASSERT_TRUE (buf.tiles);
      EXPECT_EQ (buf.tiles->bpp, int (c.expected.size ()));
      EXPECT_EQ (buf.tiles->width, 12);
      EXPECT_EQ (buf.tiles->height, 7);
      EXPECT_EQ (buf.tiles->x, 3);
      EXPECT_EQ (buf.tiles->y, 4);
      EXPECT_EQ (pixel (buf.tiles, 0, 0), c.expected);
      // The last pixel of a 12 × 7 buffer, so that both ends of the copy are checked.
      EXPECT_EQ (pixel (buf.tiles, 11, 6), c.expected);
      EXPECT_EQ (pixel (D (layer), 5, 5), c.colour);
    }
}

TEST_F (SelectionExtractTest, CuttingFromALayerWithAlphaLeavesItTransparent)
{
  VeskImage *img = image (60, 60);
  VeskLayer *layer = add_layer (img, 40, 40, RGBA_IMAGE, "l", { 100, 150, 200, 255 });
  layer_translate_no_undo (layer, 10, 10);
  channel_combine_rect (img->selection, ADD, 20, 20, 10, 5);
  // The rectangle covers rows 20 to 24, and the segment adds row 25 below it with value 128.
  channel_add_segment (img->selection, 20, 25, 10, 128);   // one row half selected
  // The box cached for the rectangle ends above row 25. Without dropping it, the extraction could
  // measure an area that misses the half selected row.
  channel_invalidate_bounds (img->selection);
  const std::vector<guchar> layer_before = pixels_of (D (layer));
  const std::vector<guchar> mask_before = pixels_of (D (img->selection));

  Buffer buf (vimage_mask_extract (img, D (layer), TRUE, FALSE));
  ASSERT_TRUE (buf.tiles);
  EXPECT_EQ (buf.tiles->x, 20);
  EXPECT_EQ (buf.tiles->y, 20);
  EXPECT_EQ (buf.tiles->width, 10);
  // Five full rows and the half selected one.
  EXPECT_EQ (buf.tiles->height, 6);
  EXPECT_EQ (pixel (buf.tiles, 0, 0), (std::vector<guchar>{ 100, 150, 200, 255 }));
  EXPECT_EQ (pixel (buf.tiles, 0, 5), (std::vector<guchar>{ 100, 150, 200, 128 }));

  // Drawable coordinates: the area lies at (10, 10) of the layer.
  EXPECT_EQ (byte_at (D (layer), 10, 10, 3), 0);
  // The cut splits the alpha between the two sides: 128 of 255 went into the buffer, and 255 - 128
  // = 127 stays in the layer.
  EXPECT_EQ (byte_at (D (layer), 10, 15, 3), 127);
  // One column to the left of the selection, still opaque.
  EXPECT_EQ (byte_at (D (layer), 9, 10, 3), 255);
  // A cut empties the selection as well, which is why two undo steps follow below.
  EXPECT_TRUE (channel_is_empty (img->selection));

  // One step per record: the selection comes back, then the pixels.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (img->selection)), mask_before);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (layer)), layer_before);
}

TEST_F (SelectionExtractTest, CuttingWithoutAlphaLeavesTheBackgroundColour)
{
  VeskImage *img = image (30, 30);
  VeskLayer *layer = add_layer (img, 30, 30, RGB_IMAGE, "bg", { 10, 20, 30 });
  // Has to be set before the cut, which takes its fill colour from the palette.
  palette_set_background (200, 100, 0);
  channel_combine_rect (img->selection, ADD, 5, 5, 4, 4);

  Buffer buf (vimage_mask_extract (img, D (layer), TRUE, FALSE));
  ASSERT_TRUE (buf.tiles);
  // Buffer pixel (1, 1) is image pixel (6, 6), as the buffer starts at the selection's corner (5,
  // 5).
  EXPECT_EQ (pixel (buf.tiles, 1, 1), (std::vector<guchar>{ 10, 20, 30, 255 }));
  EXPECT_EQ (pixel (D (layer), 6, 6), (std::vector<guchar>{ 200, 100, 0 }));
  // Column 4 lies just left of the selected columns 5 to 8 and keeps its colour.
  EXPECT_EQ (pixel (D (layer), 4, 6), (std::vector<guchar>{ 10, 20, 30 }));
}

TEST_F (SelectionExtractTest, AnEmptySelectedAreaIsRefusedBeforeAnyRecord)
{
  VeskImage *img = image (100, 100);
  VeskLayer *layer = add_layer (img, 10, 10, RGBA_IMAGE, "l", { 1, 2, 3, 255 });
  // The layer covers (0, 0) to (10, 10), so this selection is not empty but selects nothing of the
  // layer.
  channel_combine_rect (img->selection, ADD, 50, 50, 10, 10);
  // Read after the setup, so that any difference found later comes from the refused calls.
  const int levels = img->undo_levels;
  const int dirty = img->dirty;

  vesk_test::LogCapture log;
  EXPECT_EQ (vimage_mask_extract (img, D (layer), TRUE, FALSE), nullptr);
  EXPECT_TRUE (log.contains ("Unable to cut/copy because the selected\nregion is empty."));
  EXPECT_EQ (img->undo_levels, levels);
  EXPECT_EQ (img->dirty, dirty);
  EXPECT_FALSE (channel_is_empty (img->selection));
  EXPECT_EQ (vimage_mask_extract (img, nullptr, TRUE, FALSE), nullptr);

  log.clear ();
  EXPECT_EQ (vimage_mask_float (img, D (layer), 0, 0), nullptr);
  EXPECT_TRUE (log.contains ("Float Selection: No selection to float."));
  EXPECT_EQ (img->undo_levels, levels);

  // This image has no selection at all; floating gives the same message as for one that misses the
  // layer.
  VeskImage *bare = image (20, 20);
  VeskLayer *l2 = add_layer (bare, 20, 20, RGBA_IMAGE, "l");
  log.clear ();
  EXPECT_EQ (vimage_mask_float (bare, D (l2), 0, 0), nullptr);
  EXPECT_TRUE (log.contains ("Float Selection: No selection to float."));
}

TEST_F (SelectionExtractTest, CuttingWithoutSelectionRemovesTheDrawable)
{
  VeskImage *img = image (40, 40);
  VeskLayer *bg = add_layer (img, 40, 40, RGB_IMAGE, "bg", { 9, 9, 9 });
  VeskLayer *top = add_layer (img, 10, 10, RGBA_IMAGE, "top", { 1, 2, 3, 255 });
  VeskChannel *channel = add_channel (img, "c", 200);
  vesk_image_unset_active_channel (img);

  // A layer.
  {
    // The inner scope releases the buffer before the undo, which shows that the undo does not
    // depend on it.
    Buffer buf (vimage_mask_extract (img, D (top), TRUE, FALSE));
    ASSERT_TRUE (buf.tiles);
    EXPECT_EQ (g_slist_index (img->layers, top), -1);
  }
  ASSERT_TRUE (undo_pop (img));
  // Undo returns the layer to its old position at the head of the list, not just somewhere in it.
  EXPECT_EQ (g_slist_index (img->layers, top), 0);

  // A channel.
  {
    Buffer buf (vimage_mask_extract (img, D (channel), TRUE, FALSE));
    ASSERT_TRUE (buf.tiles);
    // A channel is extracted as its value followed by an opaque alpha byte.
    EXPECT_EQ (buf.tiles->bpp, 2);
    EXPECT_EQ (pixel (buf.tiles, 3, 3), (std::vector<guchar>{ 200, 255 }));
    EXPECT_EQ (g_slist_index (img->channels, channel), -1);
  }
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (g_slist_index (img->channels, channel), 0);
  vesk_image_unset_active_channel (img);

  // A layer mask.
  VeskLayerMask *mask = layer_create_mask (top, WHITE_MASK);
  ASSERT_TRUE (vesk_image_add_layer_mask (img, top, mask));
  {
    Buffer buf (vimage_mask_extract (img, D (mask), TRUE, FALSE));
    ASSERT_TRUE (buf.tiles);
    // Cutting a mask detaches it from its layer.
    EXPECT_EQ (top->mask, nullptr);
  }

  // A floating selection.
  channel_combine_rect (img->selection, ADD, 0, 0, 5, 5);
  VeskLayer *floating = vimage_mask_float (img, D (bg), 0, 0);
  ASSERT_TRUE (floating);
  // The next cut must find no selection, or it would take only selected pixels instead of removing
  // the floating layer.
  vimage_mask_clear (img);
  {
    Buffer buf (vimage_mask_extract (img, D (floating), TRUE, FALSE));
    ASSERT_TRUE (buf.tiles);
    // Removing the floating layer from the list is not enough: the image must also forget it as
    // its floating selection.
    EXPECT_EQ (img->floating_sel, nullptr);
    EXPECT_EQ (g_slist_index (img->layers, floating), -1);
  }
}

TEST_F (SelectionExtractTest, FloatingTheSelectionIsOneStep)
{
  VeskImage *img = image (60, 60);
  VeskLayer *layer = add_layer (img, 50, 50, RGBA_IMAGE, "l");
  pattern (D (layer), 3);
  layer_translate_no_undo (layer, 4, 2);
  channel_combine_rect (img->selection, ADD, 10, 10, 20, 15);
  const std::vector<guchar> layer_before = pixels_of (D (layer));
  const std::vector<guchar> mask_before = pixels_of (D (img->selection));
  const std::vector<guchar> under = pixel (D (layer), 6, 8);   // image (10, 10)
  const int levels = img->undo_levels;

  VeskLayer *floating = vimage_mask_float (img, D (layer), 5, 5);
  ASSERT_TRUE (floating);
  // The cut, the emptied selection and the new layer count as a single level, unlike the plain cut
  // above, which takes two undo steps.
  EXPECT_EQ (img->undo_levels, levels + 1);
  EXPECT_STREQ (undo_get_undo_name (img), "float selection");
  EXPECT_EQ (std::string (D (floating)->name), "Floated Layer");
  EXPECT_EQ (img->floating_sel, floating);
  EXPECT_EQ (floating->fs.drawable, D (layer));
  EXPECT_EQ (img->layers->data, floating);
  // The size is that of the selection, 20 × 15. Its corner (10, 10) moved by the arguments (5, 5)
  // gives the offsets (15, 15).
  EXPECT_EQ (geometry (D (floating)), (Geometry{ 20, 15, 15, 15, 4, RGBA_IMAGE }));
  EXPECT_EQ (pixel (D (floating), 0, 0), under);
  EXPECT_TRUE (floating->preserve_trans);
  EXPECT_TRUE (channel_is_empty (img->selection));
  EXPECT_EQ (byte_at (D (layer), 6, 8, 3), 0);   // cut out of the layer

  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (img->floating_sel, nullptr);
  EXPECT_EQ (g_slist_index (img->layers, floating), -1);
  EXPECT_EQ (pixels_of (D (layer)), layer_before);
  EXPECT_EQ (pixels_of (D (img->selection)), mask_before);

  ASSERT_TRUE (undo_redo (img));
  // Redo brings back the very same layer object, not a copy, so pointers to it compare equal.
  EXPECT_EQ (img->floating_sel, floating);
  EXPECT_EQ (img->layers->data, floating);
  EXPECT_TRUE (channel_is_empty (img->selection));
}

// A float whose offsets would leave the range every coordinate sum fits in
// is refused before anything changes.
TEST_F (SelectionExtractTest, FloatingFarOffTheCanvasIsRefused)
{
  VeskImage *img = image (60, 60);
  VeskLayer *layer = add_layer (img, 50, 50, RGBA_IMAGE, "l");
  pattern (D (layer), 3);
  channel_combine_rect (img->selection, ADD, 10, 10, 20, 15);
  const std::vector<guchar> layer_before = pixels_of (D (layer));
  const int levels = img->undo_levels;

  // The selected area starts at (10, 10), and the float would land at that corner plus (dx, dy).
  // Adding 10 to G_MAXINT32 does not fit in 32 bits, and 10 + VESK_MAX_OFFSET passes the limit by
  // 10 although the argument alone does not. One image serves all three cases because a refusal
  // changes nothing.
  for (const auto &[dx, dy] : { std::pair{ G_MAXINT32, 0 }, std::pair{ 0, G_MININT32 },
                               std::pair{ VESK_MAX_OFFSET, 0 } })
    {
      EXPECT_EQ (vimage_mask_float (img, D (layer), dx, dy), nullptr) << dx << ',' << dy;
      EXPECT_EQ (img->floating_sel, nullptr);
      EXPECT_EQ (img->undo_levels, levels);
      EXPECT_EQ (pixels_of (D (layer)), layer_before);
      EXPECT_FALSE (channel_is_empty (img->selection));
    }
}

// Stroking needs a selection and a brush; the stroke paints the outline
// of the selection in the foreground colour as one undo step.
TEST_F (SelectionExtractTest, StrokingPaintsTheSelectionOutline)
{
  VeskImage *img = image (30, 30);
  VeskLayer *layer = add_layer (img, 30, 30, RGBA_IMAGE, "l", { 1, 2, 3, 255 });
  const std::vector<guchar> before = pixels_of (D (layer));

  vesk_test::LogCapture log;
  EXPECT_FALSE (vimage_mask_stroke (img, D (layer)));
  EXPECT_TRUE (log.contains ("No selection to stroke!"));

  // With a selection present, the next refusal can come only from the missing brush.
  channel_combine_rect (img->selection, ADD, 5, 5, 10, 10);
  select_brush (nullptr);
  log.clear ();
  EXPECT_FALSE (vimage_mask_stroke (img, D (layer)));
  EXPECT_TRUE (log.contains ("No brushes available for use with this tool."));
  EXPECT_EQ (pixels_of (D (layer)), before);

  brushes_create_default_brush ();
  palette_set_foreground (200, 100, 50);
  log.clear ();
  EXPECT_TRUE (vimage_mask_stroke (img, D (layer)));
  // The flag must be off again afterwards, since vimage_mask_is_empty reports an empty selection
  // for as long as it is set.
  EXPECT_FALSE (vimage_mask_stroking);
  EXPECT_NE (pixel (D (layer), 10, 5), (std::vector<guchar>{ 1, 2, 3, 255 }));   // on the edge
  EXPECT_EQ (pixel (D (layer), 25, 25), (std::vector<guchar>{ 1, 2, 3, 255 }));       // far off it
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (layer)), before);
  // Leaves no brush selected for the tests that follow.
  select_brush (nullptr);
}
