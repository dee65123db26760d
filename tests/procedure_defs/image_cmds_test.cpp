// The image procedures, run by name.

#include "procedure_test_support.h"

#include "model/channel.h"
#include "model/image_stack.h"
#include "model/undo.h"
#include "support/test_support.h"

#include <cstring>

using namespace procedure_test;

namespace {

class ImageProcedures : public ProcedureTest
{
};

TEST_F (ImageProcedures, NewImagesAreListedOldestFirst)
{
  // Images from elsewhere may exist already, so the later checks compare with this count instead
  // of assuming zero.
  Result before ("vesk_list_images", {});
  Result a ("vesk_image_new", { arg_int (30), arg_int (20), arg_int (GRAY) });
  Result b ("vesk_image_new", { arg_int (5), arg_int (6), arg_int (INDEXED) });
  ASSERT_TRUE (a.ok () && b.ok ());
  // The procedures answer with IDs; the lookup turns one back into the object so that its fields
  // can be checked directly. A new image has a size and a type but no layers yet.
  VeskImage *first = VESK_IMAGE (pdb_id_to_image (a.i (1)));
  EXPECT_EQ (first->width, 30);
  EXPECT_EQ (first->base_type, GRAY);
  EXPECT_EQ (first->layers, nullptr);

  Result list ("vesk_list_images", {});
  ASSERT_TRUE (list.ok ());
  ASSERT_EQ (list.i (1), before.i (1) + 2);
  // The two new images take the last two places in the order they were made.
  EXPECT_EQ (list.ints (2)[list.i (1) - 2], a.i (1));
  EXPECT_EQ (list.ints (2)[list.i (1) - 1], b.i (1));

  // An image shown in a window stays.
  first->display_count = 1;
  EXPECT_FALSE (Result ("vesk_image_delete", { arg_image (a.i (1)) }).ok ());
  EXPECT_EQ (pdb_id_to_image (a.i (1)), G_OBJECT (first));
  // Set back to 0, or the deletion further down would be refused as well.
  first->display_count = 0;

  // Deleting drops the creation reference: the image leaves the set.
  EXPECT_TRUE (Result ("vesk_image_delete", { arg_image (b.i (1)) }).ok ());
  EXPECT_EQ (pdb_id_to_image (b.i (1)), nullptr);
  EXPECT_TRUE (Result ("vesk_image_delete", { arg_image (a.i (1)) }).ok ());
  Result after ("vesk_list_images", {});
  EXPECT_EQ (after.i (1), before.i (1));
  // The null array can be checked only when no other image is left over in the process.
  if (after.i (1) == 0)
    {
      EXPECT_EQ (after.cell (2).value.pdb_pointer, nullptr);
    }
}

TEST_F (ImageProcedures, StacksAreListedTopFirstAndMoveByName)
{
  VeskImage *img = image (10, 10, RGB);
  // Each added layer goes on top of the ones before it, so the second one heads the list.
  VeskLayer *bottom = add_layer (img, 10, 10, RGBA_IMAGE, "bottom");
  VeskLayer *top = add_layer (img, 10, 10, RGBA_IMAGE, "top");
  Result layers ("vesk_image_get_layers", { arg_image (id (img)) });
  ASSERT_EQ (layers.i (1), 2);
  EXPECT_EQ (layers.ints (2)[0], id (top));
  EXPECT_EQ (layers.ints (2)[1], id (bottom));

  // The top layer cannot rise further; lowering it works.
  EXPECT_FALSE (Result ("vesk_image_raise_layer", { arg_image (id (img)), arg_layer (id (top)) }).ok ());
  // Despite the word channel in its name, this procedure takes a layer and moves it in the layer
  // stack.
  EXPECT_TRUE (Result ("vesk_image_lower_channel", { arg_image (id (img)), arg_layer (id (top)) }).ok ());
  // The refused raise changed nothing, so one step down is enough to put the other layer at the
  // head.
  EXPECT_EQ (img->layers->data, bottom);

  Result channels ("vesk_image_get_channels", { arg_image (id (img)) });
  EXPECT_EQ (channels.i (1), 0);
  // An empty stack is answered with a count of 0 and a null array.
  EXPECT_EQ (channels.cell (2).value.pdb_pointer, nullptr);

  Result selection ("vesk_image_get_selection", { arg_image (id (img)) });
  // The selection is the image's own mask channel, and it has an ID even when nothing has been
  // selected.
  EXPECT_EQ (selection.i (1), id (vesk_image_get_mask (img)));
  Result active ("vesk_image_get_active_channel", { arg_image (id (img)) });
  ASSERT_TRUE (active.ok ());
  // Having no active channel is not an error: the call succeeds and answers -1. The two floating
  // selection queries below use the same value for none.
  EXPECT_EQ (active.i (1), -1);
  Result floating ("vesk_image_floating_selection", { arg_image (id (img)) });
  EXPECT_EQ (floating.i (1), -1);
  Result attached ("vesk_image_floating_sel_attached_to", { arg_image (id (img)) });
  EXPECT_EQ (attached.i (1), -1);
}

TEST_F (ImageProcedures, AddLayerWantsTheImageBaseType)
{
  VeskImage *rgb = image (8, 8, RGB);
  VeskLayer *grey = layer_new (rgb, 8, 8, GRAYA_IMAGE, "grey", 255, NORMAL_MODE);
  // Takes over the floating reference. The image is going to refuse this layer and so never owns
  // it, which leaves the test to release it below.
  g_object_ref_sink (grey);
  {
    vesk_test::LogCapture log;
    EXPECT_FALSE (Result ("vesk_image_add_layer",
                          { arg_image (id (rgb)), arg_layer (id (grey)), arg_int (0) }).ok ());
    // The refusal has to come from the argument check. No logged message shows that the layer
    // never got as far as the stack's own complaint.
    EXPECT_TRUE (log.messages ().empty ());
  }
  EXPECT_EQ (rgb->layers, nullptr);
  g_object_unref (grey);

  // No reference is taken here, because the image adopts the layer when it is added. The position
  // of -7 is out of range and still accepted.
  VeskLayer *colour = layer_new (rgb, 8, 8, RGBA_IMAGE, "colour", 255, NORMAL_MODE);
  EXPECT_TRUE (Result ("vesk_image_add_layer",
                       { arg_image (id (rgb)), arg_layer (id (colour)), arg_int (-7) }).ok ());
  EXPECT_EQ (rgb->layers->data, colour);
  Result active ("vesk_image_get_active_layer", { arg_image (id (rgb)) });
  // Adding a layer also makes it the active one.
  EXPECT_EQ (active.i (1), id (colour));
  // The same layer twice is refused by the stack.
  vesk_test::LogCapture log;
  EXPECT_FALSE (Result ("vesk_image_add_layer",
                        { arg_image (id (rgb)), arg_layer (id (colour)), arg_int (0) }).ok ());
}

TEST_F (ImageProcedures, PickOutsideEveryLayerAnswersNone)
{
  VeskImage *img = image (50, 50, RGB);
  // The layer covers only the corner from 0 to 9 of a 50 by 50 canvas, so (40, 40) lies on the
  // canvas but on no layer. That is a successful call with the answer -1.
  VeskLayer *layer = add_layer (img, 10, 10, RGB_IMAGE);
  Result inside ("vesk_image_pick_correlate_layer", { arg_image (id (img)), arg_int (5), arg_int (5) });
  ASSERT_TRUE (inside.ok ());
  EXPECT_EQ (inside.i (1), id (layer));
  Result outside ("vesk_image_pick_correlate_layer", { arg_image (id (img)), arg_int (40), arg_int (40) });
  ASSERT_TRUE (outside.ok ());
  EXPECT_EQ (outside.i (1), -1);
}

TEST_F (ImageProcedures, ColormapIsReplacedAndCleared)
{
  VeskImage *img = image (4, 4, INDEXED);
  // Seven bytes make two whole colours and one byte over: 7 / 3 = 2.
  guchar cmap[7] = { 10, 20, 30, 40, 50, 60, 70 };
  // A trailing partial triple is copied but not counted.
  ASSERT_TRUE (Result ("vesk_image_set_cmap",
                       { arg_image (id (img)), arg_int (7), arg_pointer (PDB_INT8ARRAY, cmap) }).ok ());
  EXPECT_EQ (img->num_cols, 2);
  ASSERT_NE (img->cmap, nullptr);
  EXPECT_EQ (img->cmap[6], 70);
  Result got ("vesk_image_get_cmap", { arg_image (id (img)) });
  // The answer is built from the colour count, 2 * 3 = 6 bytes, so the extra seventh byte does not
  // come back.
  ASSERT_EQ (got.i (1), 6);
  EXPECT_EQ (std::memcmp (got.bytes (2), cmap, 6), 0);

  // A length of 0 clears the colormap, and in that case the null array is accepted.
  ASSERT_TRUE (Result ("vesk_image_set_cmap",
                       { arg_image (id (img)), arg_int (0), arg_pointer (PDB_INT8ARRAY, nullptr) }).ok ());
  EXPECT_EQ (img->num_cols, 0);
  Result empty ("vesk_image_get_cmap", { arg_image (id (img)) });
  EXPECT_EQ (empty.i (1), 0);
  EXPECT_EQ (empty.cell (2).value.pdb_pointer, nullptr);

  // The pixels still index a colormap: cleared, it is all black, and the
  // image converts to RGB.
  ASSERT_NE (img->cmap, nullptr);
  EXPECT_EQ (img->cmap[0], 0);
  // This byte held 70 before, so a zero shows that the old contents are gone and not merely hidden
  // by the count.
  EXPECT_EQ (img->cmap[6], 0);
  add_layer (img, 4, 4, INDEXED_IMAGE);
  EXPECT_TRUE (Result ("vesk_convert_rgb", { arg_image (id (img)) }).ok ());
  EXPECT_EQ (img->base_type, RGB);
}

TEST_F (ImageProcedures, ThumbnailFitsOneSideAndRefusesLargeBoxes)
{
  VeskImage *wide = image (200, 100, RGB);
  add_layer (wide, 200, 100, RGB_IMAGE);
  // The width is the limiting side: 200 shrinks to 64, and the height follows as 100 * 64 / 200 =
  // 32.
  Result thumb ("vesk_image_thumbnail", { arg_image (id (wide)), arg_int (64), arg_int (64) });
  ASSERT_TRUE (thumb.ok ());
  EXPECT_EQ (thumb.i (1), 64);
  EXPECT_EQ (thumb.i (2), 32);
  // The answer has four bytes a pixel although the layer has no alpha channel, which makes 64 * 32
  // * 4 = 8192 bytes in total.
  EXPECT_EQ (thumb.i (3), 4);
  EXPECT_EQ (thumb.i (4), 64 * 32 * 4);
  EXPECT_NE (thumb.cell (5).value.pdb_pointer, nullptr);

  VeskImage *tall = image (10, 40, GRAY);
  // Here the height limits: 40 shrinks to 20, and the width becomes 10 * 20 / 40 = 5 even though
  // the box would allow 100. Grey gives two bytes a pixel, and an image without layers still gets
  // a thumbnail.
  Result grey ("vesk_image_thumbnail", { arg_image (id (tall)), arg_int (100), arg_int (20) });
  ASSERT_TRUE (grey.ok ());
  EXPECT_EQ (grey.i (1), 5);
  EXPECT_EQ (grey.i (2), 20);
  EXPECT_EQ (grey.i (3), 2);

  // A box side of 129 is too large. The call still succeeds, so a caller has to recognize the
  // refusal by the zero sizes and the null data.
  Result large ("vesk_image_thumbnail", { arg_image (id (wide)), arg_int (129), arg_int (10) });
  ASSERT_TRUE (large.ok ());
  for (int k = 1; k <= 5; k++)
    EXPECT_EQ (large.i (k), 0);
  EXPECT_EQ (large.cell (5).value.pdb_pointer, nullptr);

  // A side that would shrink to nothing keeps one pixel.
  VeskImage *thin = image (300, 1, RGB);
  // The height would come to 1 * 64 / 300, which rounds down to 0.
  Result line ("vesk_image_thumbnail", { arg_image (id (thin)), arg_int (64), arg_int (64) });
  ASSERT_TRUE (line.ok ());
  EXPECT_EQ (line.i (2), 1);
}

TEST_F (ImageProcedures, UndoSwitchesAnswerOne)
{
  VeskImage *img = image (4, 4, RGB);
  // The order leaves undo switched on at the end: each call that turns it off is followed by the
  // one that turns it on again.
  for (const char *name : { "vesk_image_disable_undo", "vesk_image_enable_undo",
                            "vesk_image_freeze_undo", "vesk_image_thaw_undo" })
    {
      SCOPED_TRACE (name);
      Result result (name, { arg_image (id (img)) });
      ASSERT_TRUE (result.ok ());
      // The answer is 1 for switching off as well as for switching on, so it does not tell the
      // resulting state; undo_on does.
      EXPECT_EQ (result.i (1), 1);
    }
  EXPECT_TRUE (img->undo_on);
  Result ("vesk_image_freeze_undo", { arg_image (id (img)) });
  EXPECT_FALSE (img->undo_on);
}

TEST_F (ImageProcedures, ComponentsFollowTheBaseType)
{
  VeskImage *grey = image (4, 4, GRAY);
  ASSERT_TRUE (Result ("vesk_image_set_component_visible",
                       { arg_image (id (grey)), arg_int (GRAY_CHANNEL), arg_int (0) }).ok ());
  Result visible ("vesk_image_get_component_visible", { arg_image (id (grey)), arg_int (GRAY_CHANNEL) });
  ASSERT_TRUE (visible.ok ());
  EXPECT_EQ (visible.i (1), 0);
  // Any non-zero value is stored as TRUE.
  ASSERT_TRUE (Result ("vesk_image_set_component_active",
                       { arg_image (id (grey)), arg_int (GRAY_CHANNEL), arg_int (42) }).ok ());
  Result active ("vesk_image_get_component_active", { arg_image (id (grey)), arg_int (GRAY_CHANNEL) });
  EXPECT_EQ (active.i (1), 1);
  // A grey image has no red component, so the same call that worked for the grey one is refused.
  EXPECT_FALSE (Result ("vesk_image_set_component_visible",
                        { arg_image (id (grey)), arg_int (RED_CHANNEL), arg_int (0) }).ok ());
}

TEST_F (ImageProcedures, FileNameResolutionAndUnit)
{
  VeskImage *img = image (4, 4, RGB);
  Result untitled ("vesk_image_get_filename", { arg_image (id (img)) });
  ASSERT_TRUE (untitled.ok ());
  // An image without a file name answers with this placeholder instead of a null string.
  EXPECT_STREQ (untitled.s (1), "Untitled");

  // An array rather than a literal, because the text is overwritten after the call.
  char name[] = "pictures/picture.kel";
  ASSERT_TRUE (Result ("vesk_image_set_filename", { arg_image (id (img)), arg_string (name) }).ok ());
  name[0] = 'X';     // the image keeps its own copy
  Result named ("vesk_image_get_filename", { arg_image (id (img)) });
  EXPECT_STREQ (named.s (1), "pictures/picture.kel");

  // Stored as given, even when no file format could hold it.
  ASSERT_TRUE (Result ("vesk_image_set_resolution",
                       { arg_image (id (img)), arg_float (-3.5), arg_float (1e9) }).ok ());
  Result res ("vesk_image_get_resolution", { arg_image (id (img)) });
  // Both numbers can be held exactly in floating point and are stored without clamping, so they
  // are compared without a tolerance.
  EXPECT_EQ (res.f (1), -3.5);
  EXPECT_EQ (res.f (2), 1e9);

  ASSERT_TRUE (Result ("vesk_image_set_unit", { arg_image (id (img)), arg_int (1) }).ok ());
  Result unit ("vesk_image_get_unit", { arg_image (id (img)) });
  EXPECT_EQ (unit.i (1), 1);
  Result size ("vesk_image_width", { arg_image (id (img)) });
  EXPECT_EQ (size.i (1), 4);
}

TEST_F (ImageProcedures, MergeAndFlattenAnswerTheNewLayer)
{
  VeskImage *img = image (10, 10, RGB);
  add_layer (img, 10, 10, RGBA_IMAGE, "one");
  {
    vesk_test::LogCapture log;
    // One visible layer is not enough for a merge, so the call fails. The capture is closed before
    // the merges that should succeed.
    EXPECT_FALSE (Result ("vesk_image_merge_visible_layers",
                          { arg_image (id (img)), arg_int (CLIP_TO_IMAGE) }).ok ());
  }
  VeskLayer *two = add_layer (img, 10, 10, RGBA_IMAGE, "two");
  // Merging the upper layer into the one below leaves a single layer. The answer is the ID of that
  // remaining layer, which a caller must use from now on instead of the old IDs.
  Result down ("vesk_image_merge_down", { arg_image (id (img)), arg_layer (id (two)), arg_int (EXPAND_AS_NECESSARY) });
  ASSERT_TRUE (down.ok ());
  EXPECT_EQ (g_slist_length (img->layers), 1u);
  EXPECT_EQ (down.i (1), id (img->layers->data));

  Result flat ("vesk_image_flatten", { arg_image (id (img)) });
  ASSERT_TRUE (flat.ok ());
  EXPECT_EQ (flat.i (1), id (img->layers->data));
  Result drawable ("vesk_image_active_drawable", { arg_image (id (img)) });
  // The flattened layer also becomes the active drawable, so both calls name the same ID.
  EXPECT_EQ (drawable.i (1), flat.i (1));
}

TEST_F (ImageProcedures, ChannelsAndTattoos)
{
  VeskImage *img = image (6, 6, RGB);
  VeskLayer *layer = add_layer (img, 6, 6, RGB_IMAGE);
  static const guchar red[3] = { 255, 0, 0 };
  // Like a new layer, the channel is handed to the image without a reference of its own, and the
  // out-of-range position of -9 is accepted.
  VeskChannel *channel = channel_new (img, 6, 6, "mask", 128, red);
  ASSERT_TRUE (Result ("vesk_image_add_channel",
                       { arg_image (id (img)), arg_channel (id (channel)), arg_int (-9) }).ok ());
  Result channels ("vesk_image_get_channels", { arg_image (id (img)) });
  ASSERT_EQ (channels.i (1), 1);
  EXPECT_EQ (channels.ints (2)[0], id (channel));

  // A tattoo is a separate number from the ID. Looking it up must lead back to the same object,
  // for channels here and for layers below.
  Result by_tattoo ("vesk_image_get_channel_by_tattoo",
                    { arg_image (id (img)), arg_int (vesk_drawable_get_tattoo (VESK_DRAWABLE (channel))) });
  EXPECT_EQ (by_tattoo.i (1), id (channel));
  Result layer_tattoo ("vesk_image_get_layer_by_tattoo",
                       { arg_image (id (img)), arg_int (vesk_drawable_get_tattoo (VESK_DRAWABLE (layer))) });
  EXPECT_EQ (layer_tattoo.i (1), id (layer));

  ASSERT_TRUE (Result ("vesk_image_set_active_channel",
                       { arg_image (id (img)), arg_channel (id (channel)) }).ok ());
  EXPECT_EQ (img->active_channel, channel);
  // Unsetting only clears the choice of active channel; the channel is still in the image until it
  // is removed below.
  ASSERT_TRUE (Result ("vesk_image_unset_active_channel", { arg_image (id (img)) }).ok ());
  EXPECT_EQ (img->active_channel, nullptr);
  // The image held the channel, so the pointer is not used again once it has been removed.
  ASSERT_TRUE (Result ("vesk_image_remove_channel",
                       { arg_image (id (img)), arg_channel (id (channel)) }).ok ());
  EXPECT_EQ (img->channels, nullptr);
}

} // namespace

namespace {

TEST_F (ImageProcedures, ResizeAndScaleChangeTheCanvas)
{
  VeskImage *img = image (10, 10, RGB);
  VeskLayer *layer = add_layer (img, 10, 10, RGB_IMAGE);
  // The canvas becomes 20 by 6 and the layer moves by (3, -2). A negative offset is allowed, so
  // the layer may reach beyond the canvas.
  ASSERT_TRUE (Result ("vesk_image_resize", { arg_image (id (img)), arg_int (20), arg_int (6),
                                              arg_int (3), arg_int (-2) }).ok ());
  EXPECT_EQ (img->width, 20);
  EXPECT_EQ (img->height, 6);
  EXPECT_EQ (VESK_DRAWABLE (layer)->offset_x, 3);
  EXPECT_EQ (VESK_DRAWABLE (layer)->offset_y, -2);
  ASSERT_TRUE (Result ("vesk_image_scale", { arg_image (id (img)), arg_int (40), arg_int (12) }).ok ());
  Result height ("vesk_image_height", { arg_image (id (img)) });
  EXPECT_EQ (height.i (1), 12);
  // Scaling from 20 by 6 to 40 by 12 doubles the layer along with the canvas. Its width was still
  // 10 after the resize, which moves layers without changing their size, so it is now 20.
  EXPECT_EQ (VESK_DRAWABLE (layer)->width, 20);
}

} // namespace
