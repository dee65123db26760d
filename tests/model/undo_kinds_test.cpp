// Each kind of undo record, undone and redone to the exact pixels and
// state, and freed from either stack.

#include "image_support.h"

#include "config/settings.h"
#include "model/channel_mask.h"
#include "model/guides.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "model/undo.h"
#include "paint/paint_core.h"
#include "support/test_support.h"
#include "tools/tools.h"
#include "tools/transform_core.h"

#include <cstring>
#include <string>
#include <vector>

using namespace image_test;

namespace {

// Exercises undo records by taking a snapshot, making a change, then calling undo_pop and
// undo_redo and comparing pixels, geometry, flags, names or counts with the snapshots. A record
// has to be pushed before the change it covers, since it keeps the old state, and each undo or
// redo exchanges that state with the current one. Object lifetime is followed with flags set
// through weak references, and undo_free drops the history to show what only the records were
// keeping alive.
class UndoKindsTest : public UndoImageTest
{
protected:
  UndoKindsTest () : UndoImageTest (20) {}

  // Sets *flag when the object is finalized.
  static void watch (gpointer object, bool *flag)
  {
    *flag = false;
    // The notifier writes through the flag when the object goes, so the flag must still exist
    // then. The unary plus turns the lambda into a plain function pointer.
    g_object_weak_ref (
      G_OBJECT (object), +[] (gpointer f, GObject *) { *static_cast<bool *> (f) = true; }, flag);
  }
};

TEST_F (UndoKindsTest, ImagePixelsExchangedBothWays)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 130, 70, RGBA_IMAGE, "l");
  pattern (D (layer), 1);
  const std::vector<guchar> before = pixels_of (D (layer));
  const int dirty = D (layer)->dirty;
  const gint64 bytes = img->undo_bytes;

  // The rectangle is given by two corners, the second exclusive: 10 to 120 and 5 to 66 make the
  // 110 by 61 pixels that pattern_rect changes below.
  ASSERT_TRUE (undo_push_image (img, D (layer), 10, 5, 120, 66));
  EXPECT_EQ (D (layer)->dirty, dirty + 1);
  // The charge must cover 110 * 61 * 4 = 26840 bytes of saved pixels plus the record itself, with
  // less than 256 bytes above the pixels.
  const gint64 charged = img->undo_bytes - bytes;
  EXPECT_GE (charged, 110 * 61 * 4 + gint64 (sizeof (Undo)));
  EXPECT_LT (charged, 110 * 61 * 4 + 256);

  pattern_rect (D (layer)->tiles, 10, 5, 110, 61, 2);
  const std::vector<guchar> after = pixels_of (D (layer));
  ASSERT_NE (after, before);

  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (layer)), before);
  EXPECT_EQ (D (layer)->dirty, dirty);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (pixels_of (D (layer)), after);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (layer)), before);

  // On the tile grid whole tiles change places where they cover the same
  // pixels; the bytes are the same.
  struct Rect
  {
    int x1, y1, x2, y2;
  };
  // The 130 by 70 layer has tile edges at 64 and 128 across and at 64 down. The first and third
  // rectangles cover whole tiles up to the layer's edge, while the second ends inside tiles, at
  // 100 and 50.
  for (Rect r : { Rect{ 64, 0, 130, 70 }, Rect{ 0, 0, 100, 50 }, Rect{ 0, 64, 64, 70 } })
    {
      ASSERT_TRUE (undo_push_image (img, D (layer), r.x1, r.y1, r.x2, r.y2));
      pattern_rect (D (layer)->tiles, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, 5);
      const std::vector<guchar> edited = pixels_of (D (layer));
      ASSERT_TRUE (undo_pop (img));
      EXPECT_EQ (pixels_of (D (layer)), before) << r.x1 << "," << r.y1;
      ASSERT_TRUE (undo_redo (img));
      EXPECT_EQ (pixels_of (D (layer)), edited) << r.x1 << "," << r.y1;
      // Leaves the layer at its first pixels again, so that "before" also holds for the next
      // rectangle.
      ASSERT_TRUE (undo_pop (img));
    }

  // A rectangle beyond the drawable records the drawable.
  ASSERT_TRUE (undo_push_image (img, D (layer), -5, -5, 500, 500));
  // Changes all the pixels, so the comparison fails if clipping the record to the layer lost a
  // part of it.
  pattern (D (layer), 3);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (layer)), before);
  // The left edge at 200 is past the width of 130, so clipping leaves no pixels and no record is
  // made.
  EXPECT_FALSE (undo_push_image (img, D (layer), 200, 0, 300, 10));   // nothing of it is there
}

TEST_F (UndoKindsTest, SparseRecordsExchangeOnlyTheirValidTiles)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 130, 70, RGB_IMAGE, "l");
  pattern (D (layer), 1);
  const std::vector<guchar> original = pixels_of (D (layer));

  // Only the tile at (64, 0) holds saved pixels.
  TileManager *saved = tile_manager_new (130, 70, 3);
  {
    PixelRegion srcPR, destPR;
    pixel_region_init (&srcPR, D (layer)->tiles, 64, 0, 64, 64, FALSE);
    // Opened for writing, which makes this one tile of the new manager valid. The other tiles are
    // never touched and stay invalid, which is how the record knows to skip them.
    pixel_region_init (&destPR, saved, 64, 0, 64, 64, TRUE);
    copy_region (&srcPR, &destPR);
  }
  // Painted after the copy, so the saved tile holds the first pattern and the layer the second.
  pattern (D (layer), 2);
  const std::vector<guchar> painted = pixels_of (D (layer));

  // The record takes the tiles over; the test must not destroy them afterwards.
  ASSERT_TRUE (undo_push_image_mod (img, D (layer), 0, 0, 130, 70, saved, TRUE));
  EXPECT_STREQ (undo_get_undo_name (img), "image mod");
  ASSERT_TRUE (undo_pop (img));
  for (int y : { 0, 63, 64, 69 })
    for (int x : { 0, 63, 64, 127, 128, 129 })
      {
        // The sample points lie on both sides of the tile edges: (127, 63) is the saved tile's
        // last pixel and comes back, while (128, 63) and (127, 64) keep the paint.
        const bool restored = x >= 64 && x < 128 && y < 64;
        // Offset of the pixel in the row by row copy, three bytes a pixel: (64, 1) is at (130 +
        // 64) * 3 = 582.
        const size_t at = (size_t (y) * 130 + x) * 3;
        EXPECT_EQ (pixel (D (layer), x, y),
                   std::vector<guchar> (&(restored ? original : painted)[at],
                                        &(restored ? original : painted)[at] + 3))
          << x << "," << y;
      }
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (pixels_of (D (layer)), painted);

  // Without tiles nothing is recorded; with undo off the tiles go.
  EXPECT_FALSE (undo_push_image_mod (img, D (layer), 0, 0, 1, 1, nullptr, FALSE));
  vesk_image_freeze_undo (img);
  TileManager *unused = tile_manager_new (1, 1, 3);
  // The refused call still disposes of the tiles, so there is no destroy for them here.
  EXPECT_FALSE (undo_push_image_mod (img, D (layer), 0, 0, 1, 1, unused, FALSE));
  vesk_image_thaw_undo (img);
}

TEST_F (UndoKindsTest, SelectionMaskComesBackWithItsBounds)
{
  VeskImage *img = image ();
  VeskChannel *mask = img->selection;
  fill_rect (D (mask), 10, 10, 20, 20, { 255 });
  // A patch of partly selected pixels, to show that values between 0 and 255 survive as well as
  // the outline.
  fill_rect (D (mask), 12, 12, 2, 2, { 77 });
  // The mask caches its bounds, so they have to be dropped after its pixels are written directly;
  // otherwise a later request could answer for the old pixels.
  channel_invalidate_bounds (mask);
  const std::vector<guchar> before = pixels_of (D (mask));

  channel_push_undo (mask);
  // Clears the old square completely, so that the new bounds come from the 5 by 5 square alone.
  fill_rect (D (mask), 0, 0, 100, 100, { 0 });
  fill_rect (D (mask), 50, 50, 5, 5, { 200 });
  channel_invalidate_bounds (mask);
  const std::vector<guchar> after = pixels_of (D (mask));
  EXPECT_EQ (img->dirty, 1);   // the mask kind leaves the count alone

  // Puts the result and the four edges in one vector to compare them at once. The far edges are
  // exclusive: 20 pixels from 10 end at 30.
  auto bounds = [&] {
    int x1, y1, x2, y2;
    bool full = channel_bounds (mask, &x1, &y1, &x2, &y2);
    return std::vector<int>{ full, x1, y1, x2, y2 };
  };
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (mask)), before);
  // Has to be checked before bounds () is called, because that call may work the bounds out itself
  // and hide that undo did not restore them.
  EXPECT_TRUE (mask->bounds_known);
  EXPECT_EQ (bounds (), (std::vector<int>{ 1, 10, 10, 30, 30 }));
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (pixels_of (D (mask)), after);
  EXPECT_EQ (bounds (), (std::vector<int>{ 1, 50, 50, 55, 55 }));

  // From an empty mask: undo empties it again.
  VeskImage *other = image ();
  channel_push_undo (other->selection);
  fill_rect (D (other->selection), 3, 4, 5, 6, { 255 });
  channel_invalidate_bounds (other->selection);
  ASSERT_TRUE (undo_pop (other));
  EXPECT_TRUE (channel_is_empty (other->selection));
  EXPECT_EQ (byte_at (D (other->selection), 5, 5), 0);
}

TEST_F (UndoKindsTest, LayersAddedAndRemovedKeepPlaceActiveLayerAndLife)
{
  VeskImage *img = image ();
  VeskLayer *bg = add_layer (img, 100, 100, RGB_IMAGE, "bg");
  VeskLayer *a = add_layer (img, 10, 10, RGBA_IMAGE, "a");
  VeskLayer *b = layer_new (img, 20, 20, RGBA_IMAGE, "b", 255, NORMAL_MODE);
  bool b_gone, a_gone;
  // Watched from before it enters the image, so the flag covers its stay in the layer list and in
  // either history.
  watch (b, &b_gone);
  watch (a, &a_gone);

  vesk_image_add_layer (img, b, 1);   // between a and bg
  // Makes the active layer differ from the one just added, so undo must leave a active, while redo
  // must activate b as the addition did.
  vesk_image_set_active_layer (img, a);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (g_slist_index (img->layers, b), -1);
  EXPECT_EQ (img->active_layer, a);
  EXPECT_FALSE (b_gone);   // the redo history keeps it
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (g_slist_index (img->layers, b), 1);
  EXPECT_EQ (img->active_layer, b);

  // Removing: undo puts it back at its place; redo takes it out again and
  // the layer active before it comes back.
  vesk_image_set_active_layer (img, bg);
  // Activating bg and then a makes bg the previously active layer, the one that removing a falls
  // back to.
  vesk_image_set_active_layer (img, a);
  vesk_image_remove_layer (img, a);
  EXPECT_EQ (img->active_layer, bg);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (g_slist_index (img->layers, a), 0);
  EXPECT_EQ (img->active_layer, a);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (g_slist_index (img->layers, a), -1);
  EXPECT_EQ (img->active_layer, bg);
  EXPECT_FALSE (a_gone);

  // b's addition undone and discarded by a new step: b goes then, and a's
  // removal goes with the undo history.
  ASSERT_TRUE (undo_pop (img));   // a back
  ASSERT_TRUE (undo_pop (img));   // b out
  EXPECT_FALSE (b_gone);
  // A new step discards the redo history, and with it the record that held the last reference to
  // b. Layer a is back in the layer list, so it isn't affected.
  undo_push_cantundo (img, "something");
  EXPECT_TRUE (b_gone);
  vesk_image_remove_layer (img, a);
  EXPECT_FALSE (a_gone);
  // With a out of the layer list, its removal record is all that keeps it; only bg is left in the
  // image afterwards.
  undo_free (img);
  EXPECT_TRUE (a_gone);
  EXPECT_EQ (g_slist_length (img->layers), 1u);
}

TEST_F (UndoKindsTest, ChannelsAddedAndRemoved)
{
  VeskImage *img = image ();
  VeskChannel *c1 = add_channel (img, "c1", 10);
  VeskChannel *c2 = add_channel (img, "c2", 20);   // on top, active
  bool c2_gone;
  watch (c2, &c2_gone);

  // add_channel recorded the addition, so this takes c2 out and makes c1 active again.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (g_slist_length (img->channels), 1u);
  EXPECT_EQ (img->active_channel, c1);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (img->channels->data, c2);
  EXPECT_EQ (img->active_channel, c2);

  vesk_image_remove_channel (img, c1);
  ASSERT_TRUE (undo_pop (img));
  // New channels go on top, so c2 is at 0 and c1 belongs at 1.
  EXPECT_EQ (g_slist_index (img->channels, c1), 1);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (g_slist_index (img->channels, c1), -1);

  vesk_image_remove_channel (img, c2);   // the active one
  EXPECT_EQ (img->active_channel, nullptr);
  ASSERT_TRUE (undo_pop (img));
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (img->active_channel, nullptr);   // not the channel just taken out
  EXPECT_FALSE (c2_gone);
  // c2 is out of the list and held by its removal record alone, so it goes with the history.
  undo_free (img);
  EXPECT_TRUE (c2_gone);
}

TEST_F (UndoKindsTest, LayerMasksAddedAppliedAndDiscarded)
{
  struct Case
  {
    int mode;
    int alpha_after;
  };
  // Applying the half mask scales the alpha, 255 * 128 / 255 = 128; discarding it leaves the alpha
  // at 255.
  for (Case c : { Case{ APPLY, 128 }, Case{ DISCARD, 255 } })
    {
      VeskImage *img = image ();
      VeskLayer *layer = add_layer (img, 70, 10, RGBA_IMAGE, "l", { 10, 20, 30, 255 });
      VeskLayerMask *mask = layer_create_mask (layer, WHITE_MASK);
      // Filled before the mask is added, so this change needs no record of its own.
      fill (&mask->channel.drawable, { 128 });
      bool mask_gone;
      watch (mask, &mask_gone);

      ASSERT_EQ (vesk_image_add_layer_mask (img, layer, mask), mask);
      ASSERT_TRUE (undo_pop (img));
      EXPECT_EQ (layer->mask, nullptr);
      // Undoing the addition must clear the flags too, or the layer would still claim to use a
      // mask it no longer has.
      EXPECT_FALSE (layer->apply_mask || layer->edit_mask || layer->show_mask);
      ASSERT_TRUE (undo_redo (img));
      EXPECT_EQ (layer->mask, mask);
      EXPECT_EQ (mask->layer, layer);
      EXPECT_TRUE (layer->apply_mask && layer->edit_mask && !layer->show_mask);

      // Set by hand to differ from what adding a mask gives. After the removal is undone,
      // show_mask can then be TRUE only if the record saved the flags.
      layer->show_mask = TRUE;
      vesk_image_remove_layer_mask (img, layer, c.mode);
      EXPECT_EQ (layer->mask, nullptr);
      // Column 65 is past the first tile edge at 64, so this checks that the whole width was
      // handled and not just the first tile.
      EXPECT_EQ (pixel (D (layer), 65, 9),
                 (std::vector<guchar>{ 10, 20, 30, guchar (c.alpha_after) }));
      EXPECT_STREQ (undo_get_undo_name (img), "apply layer mask");

      ASSERT_TRUE (undo_pop (img));   // one step
      EXPECT_EQ (layer->mask, mask);
      EXPECT_TRUE (layer->apply_mask && layer->edit_mask && layer->show_mask);
      EXPECT_EQ (pixel (D (layer), 65, 9), (std::vector<guchar>{ 10, 20, 30, 255 }));
      ASSERT_TRUE (undo_redo (img));
      EXPECT_EQ (layer->mask, nullptr);
      // Byte 3 of an RGBA pixel is its alpha.
      EXPECT_EQ (byte_at (D (layer), 0, 0, 3), c.alpha_after);

      // The mask is off the layer, but the records still hold it until the history is freed.
      EXPECT_FALSE (mask_gone);
      undo_free (img);
      EXPECT_TRUE (mask_gone);
    }
}

TEST_F (UndoKindsTest, LayerMovesTakeTheMaskAlong)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 10, 10, RGBA_IMAGE, "l");
  vesk_image_add_layer_mask (img, layer, layer_create_mask (layer, WHITE_MASK));
  // Stays valid through the moves because undo and redo shift this same mask and don't replace it.
  VeskDrawable *md = &layer->mask->channel.drawable;

  layer_translate (layer, 5, -3);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (D (layer)->offset_x, 0);
  EXPECT_EQ (D (layer)->offset_y, 0);
  EXPECT_EQ (md->offset_x, 0);
  // The redo has to move both drawables again; layer and mask must keep the same offset, or the
  // mask would cover other pixels than before.
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (D (layer)->offset_x, 5);
  EXPECT_EQ (D (layer)->offset_y, -3);
  EXPECT_EQ (md->offset_y, -3);
}

// History kept while undo was frozen may name drawables that are gone
// since: their records step aside.
TEST_F (UndoKindsTest, RecordsOfDestroyedDrawablesStepAside)
{
  VeskImage *img = image ();
  VeskLayer *keep = add_layer (img, 10, 10, RGBA_IMAGE, "keep", { 1, 1, 1, 1 });
  undo_push_image (img, D (keep), 0, 0, 10, 10);
  // Differs from the recorded pixels, so finding ones at the end proves that this oldest record
  // was the one undone.
  fill (D (keep), { 2, 2, 2, 2 });
  // Added without a record, so no record keeps it alive.
  vesk_image_freeze_undo (img);
  VeskLayer *doomed = add_layer (img, 10, 10, RGBA_IMAGE, "doomed");
  vesk_image_thaw_undo (img);
  // Gives the history a move record and, with the next line, a pixel record that both name the
  // doomed layer.
  layer_translate (doomed, 1, 1);
  undo_push_image (img, D (doomed), 0, 0, 10, 10);

  vesk_image_freeze_undo (img);
  bool gone;
  watch (doomed, &gone);
  // Without a removal record nothing takes over the layer, so it is destroyed here. The flag
  // confirms that the two records above name it without holding a reference.
  vesk_image_remove_layer (img, doomed);
  ASSERT_TRUE (gone);
  vesk_image_thaw_undo (img);

  // A single undo has to skip two records and still carry out a third; stopping at a skipped one
  // would leave the twos in place.
  ASSERT_TRUE (undo_pop (img));   // passes both records of the doomed layer
  EXPECT_EQ (pixel (D (keep), 0, 0), (std::vector<guchar>{ 1, 1, 1, 1 }));
}

TEST_F (UndoKindsTest, LayerScaleAndResizeUndoneWithTheirMasks)
{
  struct Case
  {
    const char *what;
    int group;
    gboolean (*change) (VeskLayer *);
  };
  // Between them the cases grow and shrink each axis: the scale takes 90 by 70 to 37 by 101, the
  // resize to 150 by 40.
  const Case cases[] = {
    { "scale", LAYER_SCALE_UNDO,
      [] (VeskLayer *l) { return layer_scale (l, 37, 101, TRUE); } },
    { "resize", LAYER_RESIZE_UNDO,
      [] (VeskLayer *l) { return layer_resize (l, 150, 40, -20, 30); } },
  };
  for (const Case &c : cases)
    {
      VeskImage *img = image (200, 200);
      VeskLayer *layer = add_layer (img, 90, 70, RGBA_IMAGE, "l");
      pattern (D (layer), 4);
      // Offsets other than zero, so that a restored position can be told from one that was merely
      // reset.
      layer_translate_no_undo (layer, 7, 9);
      vesk_image_add_layer_mask (img, layer, layer_create_mask (layer, BLACK_MASK));
      VeskDrawable *md = &layer->mask->channel.drawable;
      pattern (md, 5);
      const Geometry g0 = geometry (D (layer)), m0 = geometry (md);
      const auto p0 = pixels_of (D (layer)), q0 = pixels_of (md);

      // The change touches layer and mask; the group makes it one step, so a single undo_pop must
      // bring both back.
      undo_push_group_start (img, c.group);
      ASSERT_TRUE (c.change (layer)) << c.what;
      undo_push_group_end (img);
      const Geometry g1 = geometry (D (layer)), m1 = geometry (md);
      const auto p1 = pixels_of (D (layer)), q1 = pixels_of (md);
      // Guards the checks below, which would pass without proving anything if the change had done
      // nothing.
      ASSERT_NE (g1, g0) << c.what;

      ASSERT_TRUE (undo_pop (img));
      EXPECT_EQ (geometry (D (layer)), g0) << c.what;
      EXPECT_EQ (geometry (md), m0) << c.what;
      EXPECT_EQ (pixels_of (D (layer)), p0) << c.what;
      EXPECT_EQ (pixels_of (md), q0) << c.what;
      ASSERT_TRUE (undo_redo (img));
      EXPECT_EQ (geometry (D (layer)), g1) << c.what;
      EXPECT_EQ (geometry (md), m1) << c.what;
      EXPECT_EQ (pixels_of (D (layer)), p1) << c.what;
      EXPECT_EQ (pixels_of (md), q1) << c.what;
    }
}

TEST_F (UndoKindsTest, AddingAlphaIsUndoneToTheOldType)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 30, 30, RGB_IMAGE, "l");
  pattern (D (layer), 6);
  const auto before = pixels_of (D (layer));
  // Makes its own record. The pixels grow from three to four bytes, so type, alpha flag and tiles
  // have to be exchanged together.
  layer_add_alpha (layer);
  const auto after = pixels_of (D (layer));
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (D (layer)->type, RGB_IMAGE);
  EXPECT_FALSE (D (layer)->has_alpha);
  EXPECT_EQ (pixels_of (D (layer)), before);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (D (layer)->type, RGBA_IMAGE);
  EXPECT_EQ (D (layer)->bytes, 4);
  EXPECT_EQ (pixels_of (D (layer)), after);
}

// Values copied out of a guide, so that snapshots stay as they were while the guide itself
// changes. The listed flag is separate because a removed guide can live on in a record without
// being in the image's list.
struct GuideState
{
  int id, position, orientation;
  bool listed;
  bool operator== (const GuideState &) const = default;
};

// Walks the caller's pointers instead of the image's list, so removed guides are reported too.
// Those guides must still be alive, which here their undo records see to.
std::vector<GuideState> guides_of (VeskImage *img, const std::vector<Guide *> &guides)
{
  std::vector<GuideState> out;
  for (Guide *g : guides)
    out.push_back ({ g->guide_id, g->position, g->orientation,
                     g_list_find (img->guides, g) != nullptr });
  return out;
}

// Everything an image resize or scale changes, for comparing.
struct ImageState
{
  int width, height;
  Geometry layer;
  std::vector<guchar> layer_pixels, channel_pixels, selection_pixels;
  std::vector<GuideState> guides;
  bool operator== (const ImageState &) const = default;
};

TEST_F (UndoKindsTest, ImageResizeAndScaleAreOneStepGuidesIncluded)
{
  VeskImage *img = image (100, 100);
  VeskLayer *layer = add_layer (img, 30, 20, RGBA_IMAGE, "l");
  pattern (D (layer), 7);
  layer_translate_no_undo (layer, 5, 5);
  VeskChannel *channel = add_channel (img, "c");
  pattern (D (channel), 8);
  fill_rect (D (img->selection), 0, 0, 40, 40, { 255 });
  channel_invalidate_bounds (img->selection);

  std::vector<Guide *> guides;
  // Orientation 1 is horizontal and 2 vertical. The positions are chosen so that one guide of each
  // kind stays on the canvas after the resize and one falls off.
  for (auto [orientation, position] : { std::pair{ 1, 60 }, { 2, 100 }, { 1, 10 }, { 2, 0 } })
    {
      Guide *g = orientation == 1 ? vesk_image_add_hguide (img) : vesk_image_add_vguide (img);
      g->position = position;
      guides.push_back (g);
    }

  // Reads everything afresh at each call, so snapshots can be taken after each step, undo and redo
  // and compared whole.
  auto state = [&] {
    return ImageState{ img->width,
                       img->height,
                       geometry (D (layer)),
                       pixels_of (D (layer)),
                       pixels_of (D (channel)),
                       pixels_of (D (img->selection)),
                       guides_of (img, guides) };
  };
  // Drops the records made by the set-up, so that undo_levels counts just the two steps below.
  undo_free (img);
  const ImageState s0 = state ();

  struct Step
  {
    const char *what;
    gboolean (*run) (VeskImage *);
  };
  // The resize shifts by -3 and -31, so the guides at 60 and 100 move to 29 and 97. The scale then
  // halves both sides, 100 by 50 to 50 by 25.
  const Step steps[] = {
    { "resize", [] (VeskImage *i) { return vesk_image_resize (i, 100, 50, -3, -31); } },
    { "scale", [] (VeskImage *i) { return vesk_image_scale (i, 50, 25); } },
  };
  std::vector<ImageState> states{ s0 };
  for (const Step &step : steps)
    {
      ASSERT_TRUE (step.run (img)) << step.what;
      states.push_back (state ());
    }
  EXPECT_EQ (img->undo_levels, 2);
  EXPECT_STREQ (undo_get_undo_name (img), "vimage mod");

  // The resize took the guides at 10 (to -21) and 0 (to -3) off the canvas.
  EXPECT_EQ (states[1].guides,
             (std::vector<GuideState>{ { guides[0]->guide_id, 29, 1, true },
                                       { guides[1]->guide_id, 97, 2, true },
                                       { guides[2]->guide_id, -1, 1, false },
                                       { guides[3]->guide_id, -1, 2, false } }));
  // 29 * 25 / 50 = 14.5, and the fraction is dropped.
  EXPECT_EQ (states[2].guides[0].position, 14);

  // Undoing step i must give the state before it: the first round compares with states[1], the
  // second with states[0].
  for (int i = 2; i > 0; i--)
    {
      ASSERT_TRUE (undo_pop (img));
      EXPECT_EQ (state (), states[size_t (i - 1)]) << "undo to " << i - 1;
    }
  EXPECT_EQ (g_list_length (img->guides), 4u);
  EXPECT_FALSE (channel->bounds_known);   // the next request scans the old pixels again
  for (int i = 1; i <= 2; i++)
    {
      ASSERT_TRUE (undo_redo (img));
      EXPECT_EQ (state (), states[size_t (i)]) << "redo to " << i;
    }
  EXPECT_EQ (g_list_length (img->guides), 2u);

  // The removed guides live as long as their records: no record is left to
  // bring them back once the history goes.
  undo_free (img);
  // Looks only at the two guides still in the image; the other two may be gone with the records
  // that held them.
  for (Guide *g : { guides[0], guides[1] })
    EXPECT_EQ (g->undo_refs, 0);
}

TEST_F (UndoKindsTest, ImageSizeAndTypeRecord)
{
  VeskImage *img = image (100, 80);
  // A value the signal isn't expected to send, so a handler that never ran can be told from one
  // that was given -1.
  int colormap = -99;
  auto note = +[] (VeskImage *, int i, gpointer d) { *static_cast<int *> (d) = i; };
  g_signal_connect (img, "colormap_changed", G_CALLBACK (note), &colormap);

  ASSERT_TRUE (undo_push_vimage_mod (img));
  // Written directly after the push, so the record alone knows the old width and type.
  img->width = 50;
  img->base_type = GRAY;
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (img->width, 100);
  EXPECT_EQ (img->base_type, RGB);
  // The projection must be rebuilt to follow the image: width 100 again, with four bytes a pixel
  // for RGB and two for gray.
  EXPECT_EQ (tile_manager_width (img->projection), 100);
  EXPECT_EQ (img->projection_bytes, 4);
  EXPECT_EQ (colormap, -1);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (img->width, 50);
  EXPECT_EQ (img->height, 80);
  EXPECT_EQ (img->base_type, GRAY);
  EXPECT_EQ (img->projection_bytes, 2);
  // The handler writes to a local variable, so it has to be disconnected before the test returns,
  // in case the image outlives it.
  g_signal_handlers_disconnect_matched (img, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                        &colormap);
}

// The data of the owner's parasite of that name, or "-" without one.
std::string parasite_text (ParasiteList *list, const char *name)
{
  Parasite *p = parasite_list_find (list, name);
  if (!p)
    return "-";
  // Built from the stored size because the data has no closing zero: the parasites below store
  // three bytes, just the letters of "old" or "new".
  return std::string (static_cast<const char *> (p->data), p->size);
}

TEST_F (UndoKindsTest, ParasitesAttachedAndDetachedOnImagesAndDrawables)
{
  struct Case
  {
    const char *what;
    bool on_drawable;
    const char *before;   // "-": none
    const char *attach;   // nullptr: detach
  };
  for (Case c : { Case{ "image attach", false, "-", "new" },
                  Case{ "image replace", false, "old", "new" },
                  Case{ "image detach", false, "old", nullptr },
                  Case{ "drawable attach", true, "-", "new" },
                  Case{ "drawable replace", true, "old", "new" },
                  Case{ "drawable detach", true, "old", nullptr } })
    {
      VeskImage *img = image ();
      VeskLayer *layer = add_layer (img, 4, 4, RGBA_IMAGE, "l");
      ParasiteList *list = c.on_drawable ? D (layer)->parasites : img->parasites;
      if (std::strcmp (c.before, "-") != 0)
        {
          Parasite *old = parasite_new ("p", PARASITE_UNDOABLE, 3, c.before);
          parasite_list_add (list, old);
          // The list keeps its own copy, so the one made here is still the test's to free.
          parasite_free (old);
        }
      // Drops the record of the added layer, leaving the parasite change as the only step;
      // undo_levels must then be 1 at the end.
      undo_free (img);

      if (c.attach)
        {
          Parasite *p = parasite_new ("p", PARASITE_UNDOABLE, 3, c.attach);
          if (c.on_drawable)
            vesk_drawable_attach_parasite (D (layer), p);
          else
            vesk_image_attach_parasite (img, p);
          parasite_free (p);
        }
      else if (c.on_drawable)
        vesk_drawable_detach_parasite (D (layer), "p");
      else
        vesk_image_detach_parasite (img, "p");
      const std::string after = parasite_text (list, "p");
      EXPECT_EQ (after, c.attach ? c.attach : "-") << c.what;

      ASSERT_TRUE (undo_pop (img)) << c.what;
      EXPECT_EQ (parasite_text (list, "p"), c.before) << c.what;
      ASSERT_TRUE (undo_redo (img)) << c.what;
      EXPECT_EQ (parasite_text (list, "p"), after) << c.what;
      EXPECT_EQ (img->undo_levels, 1) << c.what;
    }
}

TEST_F (UndoKindsTest, CantUndoSaysSoAndKeepsItsOwnText)
{
  VeskImage *img = image ();
  const int dirty = img->dirty;
  char text[] = "raise layer";
  ASSERT_TRUE (undo_push_cantundo (img, text));
  // Overwrites the caller's text after the push. The message below still says "raise layer", so
  // the record must hold a copy.
  std::strcpy (text, "XXXXX");
  // This one push raises the count by two, and undo must take both off again.
  EXPECT_EQ (img->dirty, dirty + 2);

  {
    // Captures the log in a scope of its own, around the one undo that has to report.
    vesk_test::LogCapture log;
    ASSERT_TRUE (undo_pop (img));
    EXPECT_TRUE (log.contains ("Can't undo raise layer"));
  }
  EXPECT_EQ (img->dirty, dirty);
  EXPECT_EQ (img->undo_stack, nullptr);
  EXPECT_STREQ (undo_get_redo_name (img), "vimage");
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (img->dirty, dirty + 2);
}

TEST_F (UndoKindsTest, QuickMaskStateToggledBack)
{
  VeskImage *img = image ();
  const int dirty = img->dirty;
  // Pushed with the state from before the toggle, which is what undo puts back.
  ASSERT_TRUE (undo_push_qmask (img, img->quick_mask_on));
  img->quick_mask_on = TRUE;
  EXPECT_EQ (img->dirty, dirty + 1);

  ASSERT_TRUE (undo_pop (img));
  EXPECT_FALSE (img->quick_mask_on);
  EXPECT_EQ (img->dirty, dirty);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_TRUE (img->quick_mask_on);
  EXPECT_STREQ (undo_get_undo_name (img), "vimage");
}

TEST_F (UndoKindsTest, RenamesUndoneTwiceEndWithTheOldNameAndCount)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 10, 10, RGBA_IMAGE, "old");
  const int dirty = img->dirty;
  // Has to come before layer_set_name, because the record keeps the name the layer has at this
  // moment.
  ASSERT_TRUE (undo_push_layer_rename (img, layer));
  layer_set_name (layer, "new");
  EXPECT_EQ (img->dirty, dirty + 2);
  EXPECT_STREQ (undo_get_undo_name (img), "layer change");

  ASSERT_TRUE (undo_pop (img));
  EXPECT_STREQ (D (layer)->name, "old");
  ASSERT_TRUE (undo_redo (img));
  EXPECT_STREQ (D (layer)->name, "new");
  EXPECT_EQ (img->dirty, dirty + 2);
  // The second undo shows that redo put the old name back into the record; a record that kept
  // "new" would pass the first round and fail here.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_STREQ (D (layer)->name, "old");
  EXPECT_EQ (img->dirty, dirty);
}

// The tool records exchange state with the active tool when it is theirs.
TEST_F (UndoKindsTest, TransformAndPaintRecordsExchangeWithTheirTool)
{
  VeskImage *img = image ();
  TransformCore tc = {};
  // Distinct values far from those in the record: entry 3 is 103 in the tool and 3 in the record,
  // so each exchange can be seen.
  for (int i = 0; i < TRAN_INFO_SIZE; i++)
    tc.transform_values[i] = 100 + i;
  Tool transform = {};
  transform.type = ROTATE;
  transform.ID = 7;
  transform.private_data = &tc;
  // The active tool is global and is about to point at a local variable, so the old one is kept
  // and put back at the end.
  Tool *saved = active_tool;
  active_tool = &transform;

  TileManager *original = tile_manager_new (5, 5, 4);
  // Allocated on the heap because the undo history takes the record over and frees it.
  auto *rec = g_new0 (TransformUndo, 1);
  // Equal to the ID of the active tool, the condition for the two to exchange state; the later
  // record with 8 doesn't match.
  rec->tool_ID = 7;
  for (int i = 0; i < 8; i++)
    rec->trans_info[i] = i;
  rec->original = original;
  const gint64 bytes = img->undo_bytes;
  ASSERT_TRUE (undo_push_transform (img, rec));
  EXPECT_GE (img->undo_bytes - bytes, 5 * 5 * 4);
  EXPECT_EQ (img->dirty, 1);

  // The tool receives the values 0 to 7 and the original tiles, while the record takes the tool's
  // values and its null tiles for the redo.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (tc.transform_values[3], 3.0);
  EXPECT_EQ (tc.cut_tiles, original);
  EXPECT_EQ (transform.state, INACTIVE);
  tile_manager_destroy (tc.cut_tiles);   // the tool finished with the pixels
  tc.cut_tiles = nullptr;
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (tc.transform_values[3], 103.0);
  EXPECT_EQ (tc.cut_tiles, nullptr);
  EXPECT_EQ (transform.state, INACTIVE);   // nothing of a transform to carry on

  // Redone with pixels: the tool carries on.
  tc.cut_tiles = tile_manager_new (2, 2, 4);
  // Moves the 2 by 2 tiles into the record, leaving the tool with the null that was there; the
  // redo then hands the same tiles back.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (tc.cut_tiles, nullptr);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_NE (tc.cut_tiles, nullptr);
  EXPECT_EQ (transform.state, ACTIVE);
  tile_manager_destroy (tc.cut_tiles);
  tc.cut_tiles = nullptr;

  // Another tool's record leaves the active tool alone.
  auto *other = g_new0 (TransformUndo, 1);
  other->tool_ID = 8;
  other->original = tile_manager_new (1, 1, 1);
  ASSERT_TRUE (undo_push_transform (img, other));
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (tc.cut_tiles, nullptr);
  EXPECT_EQ (tc.transform_values[0], 100.0);

  // Paint records: the five last values.
  PaintCore core = {};
  core.last_x = 1;
  core.last_y = 2;
  core.last_pressure = 0.5;
  core.last_xtilt = -0.25;
  core.last_ytilt = 0.25;
  Tool paint = {};
  paint.type = PAINTBRUSH;
  paint.ID = 9;
  paint.state = ACTIVE;
  paint.private_data = &core;
  active_tool = &paint;
  // The fields in order are the tool ID, x, y, pressure and the two tilts; 9 matches the paint
  // tool.
  auto *p = g_new0 (PaintUndo, 1);
  *p = { 9, 10, 20, 1.0, 0.5, -0.5 };
  ASSERT_TRUE (undo_push_paint (img, p));
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ ((std::vector<double>{ core.last_x, core.last_y, core.last_pressure, core.last_xtilt,
                                   core.last_ytilt }),
             (std::vector<double>{ 10, 20, 1.0, 0.5, -0.5 }));
  ASSERT_TRUE (undo_redo (img));
  // The tool's own values return from the record, which took them in exchange during the undo.
  EXPECT_EQ (core.last_x, 1.0);
  EXPECT_EQ (core.last_ytilt, 0.25);

  // Without a tool the steps still pass; with undo off the records are
  // freed at once.
  active_tool = nullptr;
  // The paint record is passed without an exchange, since there is no tool to give the values to.
  ASSERT_TRUE (undo_pop (img));
  vesk_image_freeze_undo (img);
  auto *lost = g_new0 (TransformUndo, 1);
  lost->original = tile_manager_new (3, 3, 1);
  EXPECT_FALSE (undo_push_transform (img, lost));
  EXPECT_FALSE (undo_push_paint (img, g_new0 (PaintUndo, 1)));
  vesk_image_thaw_undo (img);

  undo_free (img);
  // Later tests in this process would otherwise start with no active tool.
  active_tool = saved;
}

} // namespace
