// Cut, copy and paste: cropping buffers to their opaque pixels, where a
// paste lands and what it does to the selection, paste as new, clear and
// fill through the selection, and named buffers.

#include "image_support.h"

#include "config/settings.h"
#include "model/channel_mask.h"
#include "model/edit_buffer.h"
#include "model/undo.h"
#include "model/vimage_mask.h"
#include "resources/palette.h"
#include "support/test_support.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace image_test;

namespace {

// Drives the edit functions on small images and hand-filled buffers, then checks the pointers they
// return, the geometry, the pixel bytes and the name of the top undo step. Buffers made through
// buffer() stay with the fixture until TearDown, while a new buffer from edit_crop_buffer is
// destroyed by the test that asked for it. The result of edit_copy is the global edit buffer
// itself, so tests leave it alone and TearDown frees it. Many tests empty the undo history after
// their setup, so that the step name read afterwards comes from the operation under test.
class EditBufferTest : public UndoImageTest
{
protected:
  EditBufferTest () : UndoImageTest (20) {}

  void SetUp () override
  {
    UndoImageTest::SetUp ();
    // The background is global state, so the old colour is saved before the fixed one goes in, and
    // TearDown puts it back for later tests.
    palette_get_background (&saved_bg_[0], &saved_bg_[1], &saved_bg_[2]);
    palette_set_background (40, 120, 200);
  }

  void TearDown () override
  {
    // The edit buffer and the named buffers are globals that outlive a test. Without these two
    // calls the next test would start with this one's leftovers.
    edit_buffer_free ();
    named_buffers_free ();
    for (TileManager *tm : buffers_)
      tile_manager_destroy (tm);
    palette_set_background (saved_bg_[0], saved_bg_[1], saved_bg_[2]);
    UndoImageTest::TearDown ();
  }

  // A buffer the fixture destroys, all zero bytes.
  TileManager *buffer (int width, int height, int bpp)
  {
    TileManager *tm = tile_manager_new (width, height, bpp);
    // The zero fill makes each pixel transparent to begin with, so whatever a test draws
    // afterwards is the sole content a crop can find.
    fill_rect (tm, 0, 0, width, height, std::vector<guchar> (size_t (bpp), 0));
    buffers_.push_back (tm);
    return tm;
  }

  // Selects the rectangle (x, y, w, h) of the image.
  static void select (VeskImage *img, int x, int y, int w, int h)
  {
    // REPLACE drops the previous selection, so a test can call this twice and be left with the
    // second rectangle alone.
    channel_combine_rect (img->selection, REPLACE, x, y, w, h);
  }

private:
  guchar saved_bg_[3] = {};
  std::vector<TileManager *> buffers_;
};

// ---------------------------------------------------------------------------
// Cropping.

TEST_F (EditBufferTest, CropKeepsTheBoxOfNonTransparentPixels)
{
  // A 4 × 4 opaque middle of a 10 × 10 buffer.
  TileManager *middle = buffer (10, 10, 4);
  pattern_rect (middle, 3, 3, 4, 4, 1);
  for (int y = 3; y < 7; y++)
    for (int x = 3; x < 7; x++)
      {
        auto p = pixel (middle, x, y);
        // Alpha becomes 4 in column 3 and rises to 7 in column 6, so even a nearly transparent
        // pixel has to count as content.
        p[3] = guchar (1 + x);
        fill_rect (middle, x, y, 1, 1, p);
      }
  TileManager *cropped = edit_crop_buffer (middle, 0);
  ASSERT_NE (cropped, nullptr);
  // A separate buffer matters here: the test destroys the cropped one itself and the fixture
  // destroys the source, so one shared pointer would be freed twice.
  ASSERT_NE (cropped, middle);
  EXPECT_EQ (cropped->width, 4);
  EXPECT_EQ (cropped->height, 4);
  // The result remembers where its box began in the source, here column 3 and row 3.
  EXPECT_EQ (cropped->x, 3);
  EXPECT_EQ (cropped->y, 3);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      EXPECT_EQ (pixel (cropped, x, y), pixel (middle, x + 3, y + 3));

  // A frame of zero pixels around the box.
  TileManager *framed = edit_crop_buffer (middle, 2);
  ASSERT_NE (framed, nullptr);
  // The border is added on both sides: 2 + 4 + 2 = 8.
  EXPECT_EQ (framed->width, 8);
  EXPECT_EQ (framed->height, 8);
  // The recorded origin is that of the content, so it stays at 3 and does not move out to 1 with
  // the border.
  EXPECT_EQ (framed->x, 3);
  EXPECT_EQ (pixel (framed, 0, 0), (std::vector<guchar>{ 0, 0, 0, 0 }));
  // Content fills columns 2 to 5 of the framed buffer, so column 7 lies in the right border
  // although row 4 crosses the content.
  EXPECT_EQ (pixel (framed, 7, 4), (std::vector<guchar>{ 0, 0, 0, 0 }));
  EXPECT_EQ (pixel (framed, 2, 2), pixel (middle, 3, 3));
  EXPECT_EQ (pixel (framed, 5, 5), pixel (middle, 6, 6));
  tile_manager_destroy (cropped);
  tile_manager_destroy (framed);
}

TEST_F (EditBufferTest, CropOfAFullEmptyOrWideBuffer)
{
  TileManager *full = buffer (5, 3, 2);
  // With two bytes per pixel the second is alpha, and the value 1 is enough to make the whole
  // buffer count as content.
  fill_rect (full, 0, 0, 5, 3, { 9, 1 });
  // The return value can be the argument itself, so a caller has to compare the two pointers
  // before destroying both.
  EXPECT_EQ (edit_crop_buffer (full, 0), full) << "nothing to crop: the same buffer";

  // A buffer with no visible pixel gives null rather than an empty buffer, and so does a null
  // buffer.
  EXPECT_EQ (edit_crop_buffer (buffer (20, 20, 4), 0), nullptr);
  EXPECT_EQ (edit_crop_buffer (nullptr, 0), nullptr);

  // Opaque pixels in tiles apart: the box spans them.
  TileManager *wide = buffer (150, 90, 2);
  fill_rect (wide, 70, 5, 1, 1, { 1, 255 });
  fill_rect (wide, 100, 80, 1, 1, { 2, 3 });
  TileManager *box = edit_crop_buffer (wide, 0);
  ASSERT_NE (box, nullptr);
  // The box runs from column 70 to 100 and from row 5 to 80, both ends included, which gives 100 -
  // 70 + 1 = 31 by 80 - 5 + 1 = 76. The lower right dot therefore lands at (30, 75).
  EXPECT_EQ ((std::vector<int>{ box->x, box->y, box->width, box->height }),
             (std::vector<int>{ 70, 5, 31, 76 }));
  EXPECT_EQ (pixel (box, 30, 75), (std::vector<guchar>{ 2, 3 }));
  tile_manager_destroy (box);
}

// ---------------------------------------------------------------------------
// Paste.

struct PasteCase
{
  const char *what;
  int layer_x, layer_y;          // the layer's offsets
  int sx, sy, sw, sh;            // the selection, none when sw is 0
  // Expected offsets of the float in image coordinates.
  int want_x, want_y;
};

TEST_F (EditBufferTest, PasteCentresTheFloatOnTheSelection)
{
  // The expected offset is the middle of the target area minus half the buffer, both halves
  // rounded down. Without a selection that is 100 / 2 - 5 / 2 = 48. For the selection from 10 to
  // 21 across it is 31 / 2 - 2 = 13, and from 10 to 31 down it is 41 / 2 - 2 = 18. Layer offsets
  // shift the unselected case to 48 + 7 = 55 and 48 - 3 = 45, but a selection is already in image
  // coordinates, so the last case gives 35 - 2 = 33 and 45 - 2 = 43.
  const PasteCase cases[] = {
    { "no selection", 0, 0, 0, 0, 0, 0, 48, 48 },
    { "selection (10, 10)-(21, 31)", 0, 0, 10, 10, 11, 21, 13, 18 },
    { "layer at offsets", 7, -3, 0, 0, 0, 0, 55, 45 },
    { "selection over an offset layer", 20, 20, 30, 40, 10, 10, 33, 43 },
  };
  for (const PasteCase &c : cases)
    {
      SCOPED_TRACE (c.what);
      VeskImage *img = image (100, 100);
      VeskLayer *layer = add_layer (img, 100, 100, RGBA_IMAGE, "L", { 0, 0, 0, 255 });
      D (layer)->offset_x = c.layer_x;
      D (layer)->offset_y = c.layer_y;
      if (c.sw)
        select (img, c.sx, c.sy, c.sw, c.sh);
      TileManager *five = buffer (5, 5, 4);
      fill_rect (five, 0, 0, 5, 5, { 1, 2, 3, 255 });

      VeskLayer *fl = edit_paste (img, D (layer), five, TRUE);
      ASSERT_NE (fl, nullptr);
      EXPECT_EQ (img->floating_sel, fl);
      // The float keeps a link to the drawable it was pasted onto, which is where anchoring will
      // write.
      EXPECT_EQ (fl->fs.drawable, D (layer));
      EXPECT_STREQ (D (fl)->name, "Pasted Layer");
      EXPECT_EQ (D (fl)->offset_x, c.want_x);
      EXPECT_EQ (D (fl)->offset_y, c.want_y);
      EXPECT_EQ (pixel (D (fl), 4, 4), (std::vector<guchar>{ 1, 2, 3, 255 }));
    }
}

TEST_F (EditBufferTest, PasteClearsTheSelectionAsOneStepPasteIntoKeepsIt)
{
  VeskImage *img = image (60, 60);
  VeskLayer *layer = add_layer (img, 60, 60, RGB_IMAGE, "L", { 9, 9, 9 });
  TileManager *buf = buffer (8, 8, 4);
  fill_rect (buf, 0, 0, 8, 8, { 200, 100, 0, 255 });
  select (img, 10, 10, 20, 20);
  // Adding the layer and selecting may leave steps of their own, and the check for a single paste
  // step needs an empty history.
  undo_free (img);

  // FALSE asks for a plain paste, which drops the selection. TRUE, further down, is the paste into
  // that keeps it.
  ASSERT_NE (edit_paste (img, D (layer), buf, FALSE), nullptr);
  EXPECT_TRUE (vimage_mask_is_empty (img));
  EXPECT_STREQ (undo_get_undo_name (img), "paste");

  // One pop has to take back both effects, the new float and the cleared selection.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (img->floating_sel, nullptr);
  EXPECT_EQ (g_slist_length (img->layers), 1u);
  EXPECT_FALSE (vimage_mask_is_empty (img));
  EXPECT_EQ (vimage_mask_value (img, 15, 15), 255);
  EXPECT_EQ (undo_get_undo_name (img), nullptr) << "one step";

  // The pop above restored the selection, so this second paste starts from the same state as the
  // first.
  ASSERT_NE (edit_paste (img, D (layer), buf, TRUE), nullptr);
  EXPECT_EQ (vimage_mask_value (img, 15, 15), 255);

  // A missing buffer or image is refused with a null result.
  EXPECT_EQ (edit_paste (img, D (layer), nullptr, FALSE), nullptr);
  EXPECT_EQ (edit_paste (nullptr, D (layer), buf, FALSE), nullptr);
}

TEST_F (EditBufferTest, PasteOntoTheFloatAnchorsItAndFloatsOverItsTarget)
{
  VeskImage *img = image (40, 40);
  VeskLayer *layer = add_layer (img, 40, 40, RGB_IMAGE, "L", { 0, 0, 0 });
  TileManager *buf = buffer (4, 4, 4);
  fill_rect (buf, 0, 0, 4, 4, { 50, 60, 70, 255 });

  VeskLayer *first = edit_paste (img, D (layer), buf, FALSE);
  ASSERT_NE (first, nullptr);
  // Pasting makes the float the active drawable, which is why an ordinary second paste arrives
  // with the float as its target.
  ASSERT_EQ (vesk_image_active_drawable (img), D (first));

  // The usual second paste: the active drawable is the float itself.
  VeskLayer *second = edit_paste (img, vesk_image_active_drawable (img), buf, FALSE);
  ASSERT_NE (second, nullptr);
  EXPECT_EQ (img->floating_sel, second);
  EXPECT_EQ (second->fs.drawable, D (layer));
  // The two layers are the original and the new float. A count of three would mean the first float
  // had been left in the stack.
  EXPECT_EQ (g_slist_length (img->layers), 2u);
  // The 4 × 4 buffer is centred on a 40 × 40 layer, so its first pixel lands at 20 - 2 = 18. The
  // layer has no alpha, hence three bytes.
  EXPECT_EQ (pixel (D (layer), 18, 18), (std::vector<guchar>{ 50, 60, 70 }))
    << "the first float was anchored into the layer";
}

// ---------------------------------------------------------------------------
// Paste as new.

// The open images other than those given.
std::vector<VeskImage *> images_besides (std::vector<VeskImage *> known)
{
  struct Walk
  {
    std::vector<VeskImage *> known, found;
  } walk{ std::move (known), {} };
  // The callback is a lambda without captures, turned into a plain function pointer by the unary
  // plus, so the known and found lists have to travel through the data pointer.
  vimage_foreach (
    +[] (gpointer image, gpointer data) {
      auto *w = static_cast<Walk *> (data);
      // Images are matched by address, not by content.
      if (std::find (w->known.begin (), w->known.end (), image) == w->known.end ())
        w->found.push_back (VESK_IMAGE (image));
    },
    &walk);
  return walk.found;
}

struct AsNewCase
{
  const char *what;
  int source_type;
  int bpp;                       // the buffer's
  int want_base, want_layer;
  // The pixel fills the buffer and want is what the new layer must hold. They are equal in each
  // case, as the bytes pass through unconverted.
  std::vector<guchar> pixel, want;
};

TEST_F (EditBufferTest, PasteAsNewMakesAnImageOfTheBuffer)
{
  const AsNewCase cases[] = {
    { "RGB", RGB, 4, RGB, RGBA_IMAGE, { 10, 20, 30, 255 }, { 10, 20, 30, 255 } },
    { "grey", GRAY, 2, GRAY, GRAYA_IMAGE, { 77, 128 }, { 77, 128 } },
    { "indexed makes RGB", INDEXED, 4, RGB, RGBA_IMAGE, { 0, 0, 255, 255 }, { 0, 0, 255, 255 } },
  };
  for (const AsNewCase &c : cases)
    {
      SCOPED_TRACE (c.what);
      VeskImage *source = image (30, 30, c.source_type);
      // Two different resolutions reveal a swap of the axes as well as a fall back to defaults.
      vesk_image_set_resolution (source, 300, 200);
      TileManager *buf = buffer (70, 9, c.bpp);
      fill_rect (buf, 0, 0, 70, 9, c.pixel);

      ASSERT_TRUE (edit_paste_as_new (source, buf));
      auto made = images_besides ({ source });
      // Earlier cases' images are still open: the newest is the last one.
      ASSERT_FALSE (made.empty ());
      // The wanted image is told from leftovers by its width of 70, which the 30 wide sources do
      // not have, and by the absence of the mark set below.
      VeskImage *img = nullptr;
      for (VeskImage *m : made)
        if (m->width == 70 && !g_object_get_data (G_OBJECT (m), "seen"))
          img = m;
      ASSERT_NE (img, nullptr);
      // Any non-null value would do as the mark. It is stored without a destroy function, so it
      // holds no reference.
      g_object_set_data (G_OBJECT (img), "seen", img);
      EXPECT_EQ (img->base_type, c.want_base);
      EXPECT_EQ (img->height, 9);
      EXPECT_EQ (img->xresolution, 300);
      EXPECT_EQ (img->yresolution, 200);
      ASSERT_EQ (g_slist_length (img->layers), 1u);
      EXPECT_EQ (img->floating_sel, nullptr);
      VeskDrawable *d = D (img->layers->data);
      EXPECT_STREQ (d->name, "Pasted Layer");
      EXPECT_EQ (d->type, c.want_layer);
      // The last pixel of the 70 × 9 buffer, which shows that the copy reached the far corner.
      EXPECT_EQ (pixel (d, 69, 8), c.want);
      EXPECT_EQ (undo_get_undo_name (img), nullptr);
      // The image may be gone after this, so the checks on it have to come first.
      g_object_unref (img);
    }

  VeskImage *source = image ();
  EXPECT_FALSE (edit_paste_as_new (source, nullptr)) << "checks the buffer it is given";
  // A null source is refused even with a good buffer.
  EXPECT_FALSE (edit_paste_as_new (nullptr, buffer (2, 2, 4)));
}

// ---------------------------------------------------------------------------
// Clear and fill.

struct FillCase
{
  const char *what;
  int type;
  // True runs edit_clear, false runs edit_fill.
  bool clear;
  std::vector<guchar> inside;    // the background colour is (40, 120, 200)
};

TEST_F (EditBufferTest, ClearAndFillPaintTheSelectedArea)
{
  // Clearing takes away alpha where there is some and paints the background where there is none.
  // Filling paints the background and leaves it opaque. A grey layer gets one byte derived from
  // the background colour, 104.
  const FillCase cases[] = {
    { "clear with alpha", RGBA_IMAGE, true, { 5, 6, 7, 0 } },
    { "clear without alpha", RGB_IMAGE, true, { 40, 120, 200 } },
    { "fill with alpha", RGBA_IMAGE, false, { 40, 120, 200, 255 } },
    { "fill grey", GRAY_IMAGE, false, { 104 } },
  };
  for (const FillCase &c : cases)
    {
      SCOPED_TRACE (c.what);
      VeskImage *img = image (50, 40, c.type == GRAY_IMAGE ? GRAY : RGB);
      const std::vector<guchar> start = c.type == RGBA_IMAGE ? std::vector<guchar>{ 5, 6, 7, 255 }
                                        : c.type == RGB_IMAGE ? std::vector<guchar>{ 5, 6, 7 }
                                                              : std::vector<guchar>{ 5 };
      VeskLayer *layer = add_layer (img, 50, 40, c.type, "L", start);
      // Covers columns 10 to 29 and rows 5 to 14, the limits that the pixel checks below probe.
      select (img, 10, 5, 20, 10);
      undo_free (img);

      EXPECT_TRUE ((c.clear ? edit_clear : edit_fill) (img, D (layer)));
      std::vector<guchar> inside = pixel (D (layer), 15, 10);
      if (c.clear && c.type == RGBA_IMAGE)
        inside[0] = 5, inside[1] = 6, inside[2] = 7;   // colour under alpha 0 is free
      EXPECT_EQ (inside, c.inside);
      // (29, 14) is the last selected pixel. With alpha that byte is compared, since the colour
      // beneath a cleared pixel is not fixed; otherwise the first byte is.
      EXPECT_EQ (pixel (D (layer), 29, 14)[c.type == RGBA_IMAGE ? 3 : 0],
                 c.inside[c.type == RGBA_IMAGE ? 3 : 0]);
      // Column 30 and row 15 are the first ones past the selection and must keep their start
      // value.
      EXPECT_EQ (pixel (D (layer), 30, 10), start);
      EXPECT_EQ (pixel (D (layer), 15, 15), start);

      ASSERT_TRUE (undo_pop (img));
      EXPECT_EQ (pixel (D (layer), 15, 10), start);
    }
}

TEST_F (EditBufferTest, ClearOutsideTheDrawableChangesNothing)
{
  VeskImage *img = image (100, 100);
  VeskLayer *layer = add_layer (img, 20, 20, RGBA_IMAGE, "L", { 1, 1, 1, 255 });
  // The layer covers 0 to 19 in both directions, so the selection does not touch it.
  select (img, 60, 60, 10, 10);
  undo_free (img);

  EXPECT_FALSE (edit_clear (img, D (layer)));
  EXPECT_FALSE (edit_fill (nullptr, D (layer)));
  // A refused call must not leave an empty step that the user would have to undo.
  EXPECT_EQ (undo_get_undo_name (img), nullptr);
  EXPECT_EQ (pixel (D (layer), 0, 0), (std::vector<guchar>{ 1, 1, 1, 255 }));
}

// ---------------------------------------------------------------------------
// Named buffers.

TEST_F (EditBufferTest, NamedBuffersHoldCopiesInOrder)
{
  TileManager *buf = buffer (3, 2, 4);
  fill_rect (buf, 0, 0, 3, 2, { 1, 2, 3, 4 });
  named_buffer_add (buf, "sky");
  // Changing the source after adding it shows whether the named buffer shares its pixels.
  fill_rect (buf, 0, 0, 3, 2, { 9, 9, 9, 9 });
  named_buffer_add (buf, "sky");
  named_buffer_add (nullptr, "none");

  // Two entries remain of three calls: a repeated name is accepted, and a null buffer adds
  // nothing.
  ASSERT_EQ (g_slist_length (named_buffers), 2u);
  auto *first = static_cast<NamedBuffer *> (named_buffers->data);
  auto *second = static_cast<NamedBuffer *> (named_buffers->next->data);
  EXPECT_STREQ (first->name, "sky");
  EXPECT_STREQ (second->name, "sky");
  EXPECT_NE (first->buffer, buf);
  EXPECT_EQ (pixel (first->buffer, 2, 1), (std::vector<guchar>{ 1, 2, 3, 4 }));
  EXPECT_EQ (pixel (second->buffer, 2, 1), (std::vector<guchar>{ 9, 9, 9, 9 }));

  // Deleting goes by entry and not by name, so the second "sky" survives. The pointer to the first
  // must not be used from here on.
  named_buffer_delete (first);
  ASSERT_EQ (g_slist_length (named_buffers), 1u);
  EXPECT_EQ (named_buffers->data, second);
  named_buffers_free ();
  // The list head is reset to null, which lets TearDown free the list a second time.
  EXPECT_EQ (named_buffers, nullptr);
}

// ---------------------------------------------------------------------------
// Cut and copy.

TEST_F (EditBufferTest, CopyCropsASelectionToItsOpaquePart)
{
  VeskImage *img = image (40, 40);
  VeskLayer *layer = add_layer (img, 40, 40, RGBA_IMAGE, "L", { 0, 0, 0, 0 });
  fill_rect (D (layer), 13, 13, 4, 4, { 9, 8, 7, 255 });
  select (img, 10, 10, 10, 10);

  TileManager *copied = edit_copy (img, D (layer));
  ASSERT_NE (copied, nullptr);
  // The returned pointer is the global buffer and not a copy, so the test must not destroy it.
  EXPECT_EQ (edit_buffer, copied);
  EXPECT_EQ (copied->width, 4);
  EXPECT_EQ (copied->height, 4);
  // The crop starts at the opaque square, so its first pixel is (13, 13) of the layer and not the
  // selection's corner (10, 10).
  EXPECT_EQ (pixel (copied, 0, 0), (std::vector<guchar>{ 9, 8, 7, 255 }));

  // Without a selection the whole drawable, transparent parts included.
  vimage_mask_clear (img);
  // This replaces the edit buffer, so the earlier pointer is not used again.
  TileManager *whole = edit_copy (img, D (layer));
  ASSERT_NE (whole, nullptr);
  EXPECT_EQ (edit_buffer, whole);
  EXPECT_EQ (whole->width, 40);
  EXPECT_EQ (whole->height, 40);
}

TEST_F (EditBufferTest, CutsThatGetNothingKeepTheEditBuffer)
{
  VeskImage *img = image (40, 40);
  VeskLayer *layer = add_layer (img, 20, 20, RGBA_IMAGE, "L", { 0, 0, 0, 0 });
  fill_rect (D (layer), 0, 0, 2, 2, { 1, 1, 1, 255 });
  // Gives the edit buffer a known content whose pointer the failing cuts below must leave in
  // place.
  TileManager *kept = edit_copy (img, D (layer));
  ASSERT_NE (kept, nullptr);
  undo_free (img);

  // All transparent: the pixels still go, the old buffer stays.
  select (img, 5, 5, 5, 5);
  undo_free (img);
  // Null here does not mean that nothing happened: the area was cut and a step was recorded, but
  // there was nothing visible to keep.
  EXPECT_EQ (edit_cut (img, D (layer)), nullptr);
  EXPECT_EQ (edit_buffer, kept);
  EXPECT_STREQ (undo_get_undo_name (img), "cut");
  undo_free (img);

  // A selection that misses the layer: a message, and no step at all.
  select (img, 30, 30, 5, 5);
  undo_free (img);
  // The capture has to exist before the call so that it catches the message.
  vesk_test::LogCapture log;
  EXPECT_EQ (edit_cut (img, D (layer)), nullptr);
  EXPECT_TRUE (log.contains ("Unable to cut/copy because the selected\nregion is empty."));
  EXPECT_EQ (edit_buffer, kept);
  EXPECT_EQ (undo_get_undo_name (img), nullptr);
}

TEST_F (EditBufferTest, CutWithoutSelectionTakesTheWholeLayerAsOneStep)
{
  VeskImage *img = image (30, 30);
  add_layer (img, 30, 30, RGB_IMAGE, "Background", { 1, 2, 3 });
  VeskLayer *top = add_layer (img, 10, 10, RGBA_IMAGE, "Top", { 4, 5, 6, 255 });
  undo_free (img);

  TileManager *cut = edit_cut (img, D (top));
  ASSERT_NE (cut, nullptr);
  EXPECT_EQ (cut->width, 10);
  // With no selection the layer itself is removed from the image, not merely emptied, so just the
  // background remains.
  EXPECT_EQ (g_slist_length (img->layers), 1u);
  EXPECT_STREQ (undo_get_undo_name (img), "cut");

  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (g_slist_length (img->layers), 2u);
  // An empty history after one pop shows that taking the pixels and removing the layer form a
  // single step.
  EXPECT_EQ (undo_get_undo_name (img), nullptr);

  // A float without a selection: the float goes, its target stays.
  TileManager *buf = buffer (3, 3, 4);
  fill_rect (buf, 0, 0, 3, 3, { 7, 7, 7, 255 });
  VeskLayer *fl = edit_paste (img, D (top), buf, FALSE);
  ASSERT_NE (fl, nullptr);
  TileManager *float_cut = edit_cut (img, D (fl));
  ASSERT_NE (float_cut, nullptr);
  // The width is the float's 3 and not the target's 10, so the cut took the float.
  EXPECT_EQ (float_cut->width, 3);
  EXPECT_EQ (img->floating_sel, nullptr);
  EXPECT_EQ (g_slist_length (img->layers), 2u);
}

} // namespace
