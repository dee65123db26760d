// Floating selections: attaching, the backing store, rigor and relax,
// compositing into the target, anchoring, removing, turning into a layer,
// and each with its undo.

#include "image_support.h"

#include "config/settings.h"
#include "model/channel_mask.h"
#include "model/floating_sel.h"
#include "model/undo.h"
#include "model/vimage_mask.h"
#include "pixels/boundary.h"
#include "support/test_support.h"

#include <string>
#include <vector>

using namespace image_test;

namespace {

// Attaches small coloured floats to layers and channels and follows the target's pixels through
// the life of a float. Rigor saves the covered target pixels in the backing store, composite draws
// the float over them, and relax puts the saved ones back, so the three share the store, the
// float's offsets and the initial flag. Anchoring or turning the float into a layer ends that
// cycle, and popping the undo history has to bring it back. The tests change offsets, size and
// visibility directly, which is why the order of calls around such changes matters.
class FloatingSelTest : public UndoImageTest
{
protected:
  FloatingSelTest () : UndoImageTest (50) {}

  // A float of the colour at (x, y) over the drawable.
  VeskLayer *attach (VeskDrawable *target, int x, int y, int w, int h,
                     std::vector<guchar> colour)
  {
    VeskLayer *layer = layer_new (target->image, w, h, RGBA_IMAGE, "float", 255, NORMAL_MODE);
    fill (D (layer), std::move (colour));
    // The offsets have to be set before attaching, because attaching already saves the target
    // pixels that lie under the float.
    D (layer)->offset_x = x;
    D (layer)->offset_y = y;
    floating_sel_attach (layer, target);
    return layer;
  }
};

std::vector<std::string> undo_names (VeskImage *img)
{
  std::vector<std::string> names;
  undo_map_over_undo_stack (
    img,
    [] (const char *name, void *data) {
      // Returning FALSE keeps the walk going to the next step. A null name becomes an empty
      // string, as a std::string cannot be built from null.
      static_cast<std::vector<std::string> *> (data)->push_back (name ? name : "");
      return FALSE;
    },
    &names);
  return names;
}

// Pixel (x, y) of a plane of RGBA rows `width` wide.
std::vector<guchar> at (const std::vector<guchar> &plane, int width, int x, int y)
{
  // Rows follow each other without padding, four bytes to a pixel. In a plane 20 wide, (17, 13)
  // starts at (13 * 20 + 17) * 4 = 1108. The caller has to keep x and y inside the plane, as
  // nothing is checked here.
  const auto first = plane.begin () + (y * width + x) * 4;
  return std::vector<guchar> (first, first + 4);
}

// All three colours are opaque, so a composited pixel equals the float's colour exactly and needs
// no tolerance.
const std::vector<guchar> grey = { 50, 50, 50, 255 };
const std::vector<guchar> red = { 255, 0, 0, 255 };
const std::vector<guchar> blue = { 0, 0, 255, 255 };

} // namespace

TEST_F (FloatingSelTest, AttachingAnchorsTheOldFloatFirst)
{
  VeskImage *img = image (40, 40);
  VeskLayer *bg = add_layer (img, 40, 40, RGBA_IMAGE, "bg", grey);
  // Drops the steps of the setup, so the lists of names below hold those of the attaching alone.
  undo_free (img);

  VeskLayer *first = attach (D (bg), 5, 5, 10, 10, red);
  EXPECT_EQ (img->floating_sel, first);
  EXPECT_EQ (img->layers->data, first);
  EXPECT_TRUE (first->preserve_trans);
  // The flag is set while the float has not been drawn into its target since its pixels were last
  // saved.
  EXPECT_TRUE (first->fs.initial);
  EXPECT_EQ (undo_names (img), (std::vector<std::string>{ "FS rigor", "layer" }));

  VeskLayer *second = attach (D (bg), 20, 20, 5, 5, blue);
  EXPECT_EQ (img->floating_sel, second);
  // An index of -1 means that the first float has left the layer stack.
  EXPECT_EQ (g_slist_index (img->layers, first), -1);
  EXPECT_EQ (pixel (D (bg), 7, 7), red);     // anchored into the target
  EXPECT_EQ (pixel (D (bg), 21, 21), grey);  // the new float is not composited yet
  // The anchoring of the first float sits between the two pairs that the attachings left.
  EXPECT_EQ (undo_names (img), (std::vector<std::string>{ "FS rigor", "layer", "FS anchor",
                                                          "FS rigor", "layer" }));

  // Attaching over the float itself anchors it into its target, which
  // becomes the target of the new one.
  VeskLayer *third = attach (D (second), 0, 0, 3, 3, red);
  EXPECT_EQ (third->fs.drawable, D (bg));
  // (21, 21) lay under the second float, which covered 20 to 24, so blue shows that it was
  // anchored on the way.
  EXPECT_EQ (pixel (D (bg), 21, 21), blue);

  // Undone step by step, back to the plain layer.
  while (undo_pop (img))
    ;
  EXPECT_EQ (img->floating_sel, nullptr);
  EXPECT_EQ (pixel (D (bg), 7, 7), grey);
  EXPECT_EQ (pixel (D (bg), 21, 21), grey);
  EXPECT_EQ (g_slist_length (img->layers), 1u);
}

TEST_F (FloatingSelTest, StoreAndRestoreTouchOnlyTheOverlap)
{
  VeskImage *img = image (40, 40);
  VeskLayer *target = add_layer (img, 20, 20, RGBA_IMAGE, "t");
  pattern (D (target), 1);
  // The float covers 15 to 24 across and 12 to 21 down, but the target ends at 19, so they share 5
  // × 8 pixels. Store pixel (4, 7) is thus target pixel (19, 19).
  VeskLayer *layer = attach (D (target), 15, 12, 10, 10, red);
  TileManager *store = layer->fs.backing_store;
  ASSERT_TRUE (store);
  EXPECT_EQ (store->width, 10);
  EXPECT_EQ (store->bpp, 4);

  // Rigor stored the overlap (15..19, 12..19) at float coordinates.
  EXPECT_EQ (pixel (store, 0, 0), pixel (D (target), 15, 12));
  EXPECT_EQ (pixel (store, 4, 7), pixel (D (target), 19, 19));

  // The marker value shows which store pixels the next call writes.
  fill_rect (store, 0, 0, 10, 10, { 9, 9, 9, 9 });
  floating_sel_store (layer, 0, 0, 40, 40);
  EXPECT_EQ (pixel (store, 4, 7), pixel (D (target), 19, 19));
  // Store column 5 would be target column 20 and store row 8 target row 20, both just outside, so
  // the marker stays.
  EXPECT_EQ (pixel (store, 5, 0), (std::vector<guchar>{ 9, 9, 9, 9 }));
  EXPECT_EQ (pixel (store, 0, 8), (std::vector<guchar>{ 9, 9, 9, 9 }));

  // A rectangle limits the copy further.
  const std::vector<guchar> target_before = pixels_of (D (target));
  fill_rect (store, 0, 0, 10, 10, { 7, 7, 7, 7 });
  // One column and two rows in image coordinates, so two pixels change and their neighbours keep
  // the pattern.
  floating_sel_restore (layer, 16, 13, 1, 2);
  EXPECT_EQ (pixel (D (target), 16, 13), (std::vector<guchar>{ 7, 7, 7, 7 }));
  EXPECT_EQ (pixel (D (target), 16, 14), (std::vector<guchar>{ 7, 7, 7, 7 }));
  EXPECT_EQ (pixel (D (target), 17, 13), at (target_before, 20, 17, 13));
  EXPECT_EQ (pixel (D (target), 15, 12), at (target_before, 20, 15, 12));

  // A store of another size is replaced.
  D (layer)->width = 4;
  D (layer)->height = 3;
  floating_sel_store (layer, 0, 0, 40, 40);
  // Read through the layer again, because the pointer taken earlier belongs to the store that was
  // replaced.
  EXPECT_EQ (layer->fs.backing_store->width, 4);
  EXPECT_EQ (layer->fs.backing_store->height, 3);
}

TEST_F (FloatingSelTest, MovingAFloatKeepsTheTargetAndAnchorsAtTheNewPlace)
{
  VeskImage *img = image (40, 40);
  VeskLayer *target = add_layer (img, 40, 40, RGBA_IMAGE, "t");
  pattern (D (target), 2);
  // A copy of the target before any float touched it, against which each later state is compared.
  const std::vector<guchar> truth = pixels_of (D (target));
  VeskLayer *layer = attach (D (target), 2, 2, 6, 6, red);

  floating_sel_composite (layer, 0, 0, 40, 40, FALSE);
  EXPECT_FALSE (layer->fs.initial);
  EXPECT_EQ (pixel (D (target), 3, 3), red);

  // Relax has to come before the move: the offsets tell where the saved pixels belong, so moving
  // first would put them back in the wrong place and leave the red square behind.
  floating_sel_relax (layer, TRUE);
  EXPECT_EQ (pixels_of (D (target)), truth);
  D (layer)->offset_x = 20;
  D (layer)->offset_y = 25;
  // Saves the pixels under the new position, which must happen before compositing draws over them.
  floating_sel_rigor (layer, TRUE);
  floating_sel_composite (layer, 0, 0, 40, 40, FALSE);
  EXPECT_EQ (pixel (D (target), 3, 3), at (truth, 40, 3, 3));
  EXPECT_EQ (pixel (D (target), 21, 26), red);
  // FALSE does the same work without recording an undo step.
  floating_sel_relax (layer, FALSE);
  EXPECT_EQ (pixels_of (D (target)), truth);

  floating_sel_anchor (layer);
  EXPECT_EQ (img->floating_sel, nullptr);
  EXPECT_EQ (pixel (D (target), 20, 25), red);
  // The float covers 20 to 25 and 25 to 30, so this is its last pixel and (19, 25) lies just
  // outside.
  EXPECT_EQ (pixel (D (target), 25, 30), red);
  EXPECT_EQ (pixel (D (target), 19, 25), at (truth, 40, 19, 25));
  EXPECT_EQ (pixel (D (target), 3, 3), at (truth, 40, 3, 3));
  EXPECT_STREQ (undo_get_undo_name (img), "FS anchor");

  // Undo of the anchor brings the float back over the true pixels.
  ASSERT_TRUE (undo_pop (img));
  // The same layer object returns, so pointers held to it are good again.
  EXPECT_EQ (img->floating_sel, layer);
  EXPECT_EQ (pixels_of (D (target)), truth);
}

TEST_F (FloatingSelTest, CompositingAnInvisibleFloatOnlyRestores)
{
  VeskImage *img = image (20, 20);
  VeskLayer *target = add_layer (img, 20, 20, RGBA_IMAGE, "t", grey);
  VeskLayer *layer = attach (D (target), 0, 0, 5, 5, red);
  floating_sel_composite (layer, 0, 0, 20, 20, FALSE);
  ASSERT_EQ (pixel (D (target), 1, 1), red);

  D (layer)->visible = FALSE;
  floating_sel_composite (layer, 0, 0, 20, 20, FALSE);
  // The flag was clear, meaning that the float was drawn in the target, so the saved pixels are
  // put back and nothing is drawn on top.
  EXPECT_EQ (pixel (D (target), 1, 1), grey);
  EXPECT_FALSE (layer->fs.initial);   // restoring leaves the flag to relax
  floating_sel_relax (layer, FALSE);
  EXPECT_TRUE (layer->fs.initial);
  // Now the flag is set and the float is still hidden, so there is nothing to put back or draw and
  // the flag stays as it was.
  floating_sel_composite (layer, 0, 0, 20, 20, FALSE);
  EXPECT_TRUE (layer->fs.initial);
  EXPECT_EQ (pixel (D (target), 1, 1), grey);
}

TEST_F (FloatingSelTest, AFloatShowsOverTransparencyOfAPreservingLayer)
{
  VeskImage *img = image (20, 20);
  VeskLayer *target = add_layer (img, 20, 20, RGBA_IMAGE, "t", { 0, 0, 0, 0 });
  target->preserve_trans = TRUE;
  img->component_active[1] = FALSE;
  VeskLayer *layer = attach (D (target), 0, 0, 5, 5, red);

  // Both the preserved transparency and the inactive component would hold back ordinary painting.
  // A float has to show in full regardless, and the target's settings must read the same
  // afterwards.
  floating_sel_composite (layer, 0, 0, 20, 20, FALSE);
  EXPECT_EQ (pixel (D (target), 2, 2), red);   // every component, alpha too
  EXPECT_TRUE (target->preserve_trans);
  EXPECT_FALSE (img->component_active[1]);
  EXPECT_TRUE (img->component_active[0]);
}

TEST_F (FloatingSelTest, ToLayerRefusedOverChannelsAndUndoable)
{
  VeskImage *img = image (30, 30);
  VeskLayer *bg = add_layer (img, 30, 30, RGBA_IMAGE, "bg", grey);
  VeskChannel *channel = add_channel (img, "c", 10);
  VeskLayer *over_channel = attach (D (channel), 0, 0, 4, 4, red);
  {
    vesk_test::LogCapture log;
    floating_sel_to_layer (over_channel);
    EXPECT_TRUE (log.contains ("Cannot create a new layer from the floating\n"
                               "selection because it belongs to a\n"
                               "layer mask or channel."));
  }
  // The refusal leaves the float attached, so the test can go on to remove it.
  EXPECT_EQ (img->floating_sel, over_channel);

  // Reset makes the channel active with the top layer of the history.
  floating_sel_remove (over_channel);
  EXPECT_EQ (img->floating_sel, nullptr);
  EXPECT_EQ (img->active_channel, channel);
  EXPECT_EQ (img->active_layer, bg);
  EXPECT_EQ (byte_at (D (channel), 1, 1), 10);
  // Removing the float left the channel active, which is undone before the next part works on a
  // layer.
  vesk_image_unset_active_channel (img);

  VeskLayer *layer = attach (D (bg), 3, 3, 5, 5, red);
  // Drawing the float first gives the conversion something to restore. Otherwise the grey pixel
  // checked below would prove nothing.
  floating_sel_composite (layer, 0, 0, 30, 30, FALSE);
  const int dirty = D (layer)->dirty;
  floating_sel_to_layer (layer);
  EXPECT_EQ (img->floating_sel, nullptr);
  EXPECT_FALSE (layer_is_floating_sel (layer));
  EXPECT_EQ (pixel (D (bg), 4, 4), grey);    // the target's true pixels again
  EXPECT_EQ (img->layers->data, layer);
  // The conversion counts as one change to the layer, and its undo takes that count back to the
  // saved value.
  EXPECT_EQ (D (layer)->dirty, dirty + 1);
  EXPECT_STREQ (undo_get_undo_name (img), "channel mod");

  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (img->floating_sel, layer);
  EXPECT_EQ (layer->fs.drawable, D (bg));
  EXPECT_EQ (img->active_layer, layer);
  // After the undo the target holds its true pixels and the float is yet to be drawn.
  EXPECT_TRUE (layer->fs.initial);
  EXPECT_EQ (D (layer)->dirty, dirty);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (img->floating_sel, nullptr);
  EXPECT_FALSE (layer_is_floating_sel (layer));

  // Once the change is final the backing store goes with the history.
  ASSERT_TRUE (layer->fs.backing_store);
  undo_free (img);
  EXPECT_EQ (layer->fs.backing_store, nullptr);
}

TEST_F (FloatingSelTest, AnchoringALayerThatDoesNotFloatIsRefused)
{
  VeskImage *img = image (10, 10);
  VeskLayer *layer = add_layer (img, 10, 10, RGBA_IMAGE, "l");
  const int levels = img->undo_levels;
  vesk_test::LogCapture log;
  floating_sel_anchor (layer);
  EXPECT_TRUE (log.contains ("Cannot anchor this layer because\nit is not a floating selection."));
  // An unchanged level count shows that the refusal recorded no step.
  EXPECT_EQ (img->undo_levels, levels);
  EXPECT_EQ (img->layers->data, layer);
}

TEST_F (FloatingSelTest, RigorAndRelaxRecordsPutTheTargetBack)
{
  VeskImage *img = image (20, 20);
  VeskLayer *target = add_layer (img, 20, 20, RGBA_IMAGE, "t", grey);
  VeskLayer *layer = attach (D (target), 0, 0, 5, 5, red);
  floating_sel_composite (layer, 0, 0, 20, 20, FALSE);

  // Relax restores the true pixels; its undo stores them again.
  floating_sel_relax (layer, TRUE);
  EXPECT_EQ (pixel (D (target), 1, 1), grey);
  ASSERT_TRUE (undo_pop (img));
  // The undo saved the target's pixels again but did not draw the float, so the flag is set.
  EXPECT_TRUE (layer->fs.initial);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (pixel (D (target), 1, 1), grey);

  // A rigor undone while composited restores the true pixels.
  floating_sel_rigor (layer, TRUE);
  floating_sel_composite (layer, 0, 0, 20, 20, FALSE);
  ASSERT_EQ (pixel (D (target), 1, 1), red);
  // The target is red at this moment, so undoing the rigor has to put the saved pixels back and
  // not merely drop the record.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixel (D (target), 1, 1), grey);
  EXPECT_TRUE (layer->fs.initial);

  // Records of a float that is gone step aside.
  ASSERT_TRUE (undo_redo (img));
  floating_sel_to_layer (layer);
  floating_sel_rigor (layer, FALSE);
  // Builds by hand a rigor record for a layer that has stopped floating. It names the layer by ID,
  // so whether it still applies is found out when it is popped.
  undo_push_fs_rigor (img, D (layer)->ID);
  const int levels = img->undo_levels;
  EXPECT_TRUE (undo_pop (img));   // the rigor steps aside, to-layer is undone
  // A single pop used up two levels, the rigor record that no longer applied and the conversion
  // beneath it.
  EXPECT_EQ (img->undo_levels, levels - 2);
  EXPECT_EQ (img->floating_sel, layer);
}

TEST_F (FloatingSelTest, OutlineInImageCoordinates)
{
  VeskImage *img = image (30, 30);
  VeskLayer *target = add_layer (img, 30, 30, RGBA_IMAGE, "t", grey);
  VeskLayer *layer = attach (D (target), 7, 4, 3, 2, red);

  int n = 0;
  BoundSeg *segs = floating_sel_boundary (layer, &n);
  ASSERT_EQ (n, 4);
  // The bounds start beyond reach, 100 for a 30 pixel image and 0 at the other end, so that the
  // segments pull them into place.
  int x1 = 100, y1 = 100, x2 = 0, y2 = 0;
  for (int i = 0; i < n; i++)
    {
      // Both ends of a segment are tried, so the result does not depend on its direction.
      x1 = std::min ({ x1, segs[i].x1, segs[i].x2 });
      y1 = std::min ({ y1, segs[i].y1, segs[i].y2 });
      x2 = std::max ({ x2, segs[i].x1, segs[i].x2 });
      y2 = std::max ({ y2, segs[i].y1, segs[i].y2 });
    }
  // Segments run along pixel edges, so the far sides are 7 + 3 = 10 and 4 + 2 = 6, one past the
  // last pixel.
  EXPECT_EQ ((std::vector<int>{ x1, y1, x2, y2 }), (std::vector<int>{ 7, 4, 10, 6 }));
  // The same pointer comes back on a second call, so the array belongs to the layer and callers
  // must not free it.
  EXPECT_EQ (floating_sel_boundary (layer, &n), segs);   // cached

  // The selection outline shows the float's.
  BoundSeg *in, *out;
  int n_in, n_out;
  ASSERT_TRUE (vimage_mask_boundary (img, &in, &out, &n_in, &n_out));
  // The inner outline is the float's cached array itself and not a copy, so it is valid for just
  // as long.
  EXPECT_EQ (in, segs);
  EXPECT_EQ (n_in, 4);

  floating_sel_invalidate (layer);
  EXPECT_FALSE (layer->fs.boundary_known);
}
