// Images: the eight signals and the set of open images, properties and
// colours, components, active drawables, tattoos, guides, and resizing and
// scaling of layers, channels and the selection.

#include "image_support.h"

#include "model/channel_mask.h"
#include "model/guides.h"
#include "model/parasite.h"
#include "model/pdb_id.h"
#include "support/test_support.h"

#include <cstring>
#include <map>
#include <string>

using namespace image_test;

namespace {

// Tests the image object by calling its functions and then reading its fields, tiles and signals
// directly. Images made with image () are released by the fixture after the test body, so anything
// connected to them from a local variable must be disconnected before that variable ends. Pixels
// are written straight into tiles, which leaves cached values such as channel bounds out of date
// until they are invalidated. Many expected numbers depend on the steps before them, so the order
// of calls within a test matters.
class ImageObjectTest : public ImageTest
{
};

// Counts every signal of an image, with the last arguments.
struct Signals
{
  // Reading a missing name gives 0, so a signal that was not emitted compares like any other
  // count.
  std::map<std::string, int> count;
  std::vector<int> last_repaint;
  // Shared by the two signals that carry one int. The start value is one the tests do not emit, so
  // it cannot pass for a real argument.
  int last_int = -99;

  // A signal without arguments does not tell its handler which one it was, so the lambdas in
  // listen pass the name in.
  static void none (VeskImage *, gpointer data, const char *name)
  {
    static_cast<Signals *> (data)->count[name]++;
  }

  static void on_repaint (VeskImage *, int x, int y, int w, int h, gpointer d)
  {
    auto *s = static_cast<Signals *> (d);
    s->count["repaint"]++;
    s->last_repaint = { x, y, w, h };
  }
  static void on_colormap (VeskImage *, int i, gpointer d)
  {
    auto *s = static_cast<Signals *> (d);
    s->count["colormap_changed"]++;
    s->last_int = i;
  }
  static void on_undo_event (VeskImage *, int i, gpointer d)
  {
    auto *s = static_cast<Signals *> (d);
    s->count["undo_event"]++;
    s->last_int = i;
  }

  // Holds one image, so a Signals object can follow one image at a time. It stays null until
  // listen is called.
  VeskImage *listened = nullptr;

  // The image outlives the counts: its destruction still emits.
  ~Signals ()
  {
    // The handlers were connected with this as their data, so one call removes all eight. For the
    // same reason the object must not be copied or moved once it listens.
    if (listened)
      g_signal_handlers_disconnect_matched (listened, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                            nullptr, this);
  }

  void listen (VeskImage *image)
  {
    listened = image;
    auto connect_none = [&] (const char *signal, GCallback cb) {
      g_signal_connect (image, signal, cb, this);
    };
    // The plus sign turns a lambda without captures into a plain function pointer, which
    // G_CALLBACK can cast. That is why the name is written out in each one and not captured.
    connect_none ("clean", G_CALLBACK (+[] (VeskImage *i, gpointer d) { none (i, d, "clean"); }));
    connect_none ("dirty", G_CALLBACK (+[] (VeskImage *i, gpointer d) { none (i, d, "dirty"); }));
    connect_none ("rename",
                  G_CALLBACK (+[] (VeskImage *i, gpointer d) { none (i, d, "rename"); }));
    connect_none ("resize",
                  G_CALLBACK (+[] (VeskImage *i, gpointer d) { none (i, d, "resize"); }));
    connect_none ("restructure",
                  G_CALLBACK (+[] (VeskImage *i, gpointer d) { none (i, d, "restructure"); }));
    g_signal_connect (image, "repaint", G_CALLBACK (on_repaint), this);
    g_signal_connect (image, "colormap_changed", G_CALLBACK (on_colormap), this);
    g_signal_connect (image, "undo_event", G_CALLBACK (on_undo_event), this);
  }
};

// The second corner lies just outside the area: a 10 × 10 selection at (50, 50) gives 50, 50, 60,
// 60.
std::vector<int> bounds_of (VeskChannel *c)
{
  int x1, y1, x2, y2;
  channel_bounds (c, &x1, &y1, &x2, &y2);
  return { x1, y1, x2, y2 };
}

} // namespace

TEST_F (ImageObjectTest, EightSignals)
{
  VeskImage *img = image (10, 10, INDEXED);
  // Makes 3 the last valid colour index and 4 the first that is refused.
  img->num_cols = 4;
  Signals s;
  s.listen (img);

  vesk_image_set_filename (img, "a.kel");
  EXPECT_STREQ (vesk_image_filename (img), "a.kel");
  vesk_image_set_filename (img, "");
  EXPECT_STREQ (vesk_image_filename (img), "Untitled");
  vesk_image_set_filename (img, nullptr);
  // Every call emits, including the one that clears the name with a null pointer.
  EXPECT_EQ (s.count["rename"], 3);

  // A new image starts with a dirty count of 1, so one more gives 2. The three calls to clean then
  // step down through 1 and 0 to -1.
  EXPECT_EQ (vesk_image_dirty (img), 2);
  EXPECT_EQ (vesk_image_clean (img), 1);
  EXPECT_EQ (vesk_image_clean (img), 0);
  EXPECT_EQ (vesk_image_clean (img), -1);   // may go negative
  vesk_image_clean_all (img);
  EXPECT_EQ (img->dirty, 0);
  EXPECT_EQ (s.count["dirty"], 1);
  // Three single steps and clean_all, which emits once however far it moves the count.
  EXPECT_EQ (s.count["clean"], 4);

  vesk_image_colormap_changed (img, 3);
  EXPECT_EQ (s.last_int, 3);
  // -1 is accepted beside the real indexes and reaches the handler unchanged.
  vesk_image_colormap_changed (img, -1);
  EXPECT_EQ (s.last_int, -1);
  {
    vesk_test::LogCapture log;
    vesk_image_colormap_changed (img, 4);
    EXPECT_TRUE (log.contains ("col < image->num_cols"));
  }
  // The refused index must stop before the signal, so the count stays at the two valid calls.
  EXPECT_EQ (s.count["colormap_changed"], 2);

  vesk_image_undo_event (img, 4);
  EXPECT_EQ (s.count["undo_event"], 1);
  EXPECT_EQ (s.last_int, 4);

  VeskLayer *layer = add_layer (img, 3, 3, INDEXED_IMAGE, "l");
  layer_add_alpha (layer);
  EXPECT_EQ (s.count["restructure"], 1);

  layer_translate_no_undo (layer, 2, 1);
  vesk_image_remove_layer (img, layer);
  // A total of one also shows that adding the layer, giving it alpha and moving it sent no
  // repaint. The removal reports the layer's own area at its moved place.
  EXPECT_EQ (s.count["repaint"], 1);
  EXPECT_EQ (s.last_repaint, (std::vector<int>{ 2, 1, 3, 3 }));

  EXPECT_TRUE (vesk_image_resize (img, 12, 12, 0, 0));
  EXPECT_TRUE (vesk_image_scale (img, 6, 6));
  EXPECT_EQ (s.count["resize"], 2);
}

TEST_F (ImageObjectTest, OpenImagesForgetDestroyedImages)
{
  // Made without the fixture's image (), because this test destroys it and TearDown would
  // otherwise release it a second time.
  VeskImage *img = vimage_new (5, 5, RGB);
  const int id = pdb_image_to_id (img);
  const int count = vimage_count ();
  ASSERT_EQ (vimage_get_by_ID (id), img);

  int destroyed = 0;
  // The swapped form hands the data over as the first argument, so the callback needs nothing but
  // the counter.
  g_signal_connect_swapped (img, "destroy", G_CALLBACK (+[] (gpointer data) {
                              ++*static_cast<int *> (data);
                            }),
                            &destroyed);

  // The last display's release destroys the image.
  img->display_count = 2;
  // The first release takes the count from 2 to 1 and must leave the image alone; the second takes
  // it to 0.
  vimage_release (img);
  EXPECT_EQ (destroyed, 0);
  vimage_release (img);
  EXPECT_EQ (destroyed, 1);
  EXPECT_EQ (vimage_count (), count - 1);
  // The image is gone by now, so it is looked up by the ID saved earlier and its pointer is not
  // used.
  EXPECT_EQ (vimage_get_by_ID (id), nullptr);
}

TEST_F (ImageObjectTest, NewImagesAndTheirProperties)
{
  VeskImage *rgb = image (30, 20, RGB);
  EXPECT_EQ (rgb->cmap, nullptr);
  EXPECT_EQ (rgb->dirty, 1);
  EXPECT_TRUE (rgb->undo_on);
  EXPECT_EQ (rgb->projection_started, -1);
  EXPECT_EQ (vesk_image_base_type_with_alpha (rgb), RGBA_IMAGE);
  EXPECT_TRUE (vesk_image_is_empty (rgb));
  EXPECT_EQ (D (vesk_image_get_mask (rgb))->width, 30);
  EXPECT_EQ (rgb->quick_mask_opacity, 50.0);
  EXPECT_EQ (rgb->quick_mask_colour[0], 255);
  for (int i = 0; i < 4; i++)
    {
      EXPECT_TRUE (rgb->component_active[i]);
      EXPECT_TRUE (rgb->component_visible[i]);
    }

  VeskImage *indexed = image (4, 4, INDEXED);
  ASSERT_NE (indexed->cmap, nullptr);
  // The whole map is cleared at the start, although num_cols says that no entry is in use yet.
  EXPECT_EQ (std::vector<guchar> (indexed->cmap, indexed->cmap + COLORMAP_SIZE),
             std::vector<guchar> (COLORMAP_SIZE, 0));
  EXPECT_EQ (indexed->num_cols, 0);
  EXPECT_EQ (vesk_image_base_type_with_alpha (indexed), INDEXEDA_IMAGE);
  EXPECT_EQ (vesk_image_cmap (indexed), nullptr);   // no active drawable yet
  add_layer (indexed, 2, 2, INDEXED_IMAGE, "l");
  // The map is answered by way of the active drawable, and adding the layer made it active.
  EXPECT_EQ (vesk_image_cmap (indexed), indexed->cmap);

  vesk_image_set_resolution (rgb, 300.0, 150.0);
  double xr = 0, yr = 0;
  vesk_image_get_resolution (rgb, &xr, &yr);
  EXPECT_EQ (xr, 300.0);
  EXPECT_EQ (yr, 150.0);
  vesk_image_set_unit (rgb, 2);
  EXPECT_EQ (vesk_image_get_unit (rgb), 2);
}

TEST_F (ImageObjectTest, ColoursIntoEveryFormat)
{
  VeskImage *grey = image (4, 4, GRAY);
  VeskLayer *gl = add_layer (grey, 2, 2, GRAYA_IMAGE, "g");
  struct Case
  {
    std::vector<guchar> rgb;
    int expected;
  };
  // Grey is a weighted sum cut to a whole number: blue gives 0.11 × 255 = 28.05, so 28, and red
  // gives 0.30 × 255 = 76.5, so 76 and not 77.
  for (const Case &c : { Case{ { 255, 255, 255 }, 255 }, Case{ { 0, 0, 255 }, 28 },
                         Case{ { 255, 0, 0 }, 76 }, Case{ { 0, 0, 0 }, 0 } })
    {
      // The 9s are markers that show which bytes the call wrote.
      guchar out[4] = { 9, 9, 9, 9 };
      vesk_image_transform_color (grey, D (gl), c.rgb.data (), out, COLOR_RGB);
      EXPECT_EQ (out[0], c.expected);
      EXPECT_EQ (out[1], 9);   // alpha bytes are never written
    }
  guchar g = 77, out[4] = { 0, 0, 0, 0 };
  vesk_image_transform_color (grey, D (gl), &g, out, COLOR_GRAY);
  EXPECT_EQ (out[0], 77);

  VeskImage *rgb = image (4, 4, RGB);
  // Without a drawable the image's base type decides the format, so the grey value goes into three
  // bytes and the fourth stays 0.
  vesk_image_transform_color (rgb, nullptr, &g, out, COLOR_GRAY);
  EXPECT_EQ (std::vector<guchar> (out, out + 4), (std::vector<guchar>{ 77, 77, 77, 0 }));
  out[0] = 5;
  vesk_image_transform_color (rgb, nullptr, &g, out, 7);   // unknown colour type
  EXPECT_EQ (out[0], 5);

  VeskImage *indexed = image (4, 4, INDEXED);
  const guchar cmap[] = { 0, 0, 0, 77, 77, 77, 255, 255, 255 };
  std::memcpy (indexed->cmap, cmap, sizeof cmap);
  indexed->num_cols = 3;
  // For an indexed image the answer is the index of the matching entry, not a colour: 77 is entry
  // 1.
  vesk_image_transform_color (indexed, nullptr, &g, out, COLOR_GRAY);
  EXPECT_EQ (out[0], 1);
  // A changed colormap is looked at again.
  indexed->cmap[3 * 1] = 0;
  indexed->cmap[3 * 1 + 1] = 0;
  indexed->cmap[3 * 1 + 2] = 0;
  vesk_image_colormap_changed (indexed, -1);
  // Entry 1 is black now, so 77 is 77 away from black and 178 away from white. Entries 0 and 1 are
  // equally near, and the first one wins.
  vesk_image_transform_color (indexed, nullptr, &g, out, COLOR_GRAY);
  EXPECT_EQ (out[0], 0);

  guchar px[2] = { 2, 200 }, col[3];
  // The pixel holds an index and an alpha, while col has room for three bytes, so the alpha of 200
  // is left out.
  vesk_image_get_color (indexed, INDEXEDA_IMAGE, col, px);
  EXPECT_EQ (std::vector<guchar> (col, col + 3), (std::vector<guchar>{ 255, 255, 255 }));

  // The projection of an image is RGBA or grey-alpha, read point by point.
  guchar *at = vesk_image_get_color_at (rgb, 3, 3);
  ASSERT_NE (at, nullptr);
  // The buffer is longer than an RGBA pixel: a fifth byte follows, which is 0 here. The caller
  // owns the buffer and frees it.
  EXPECT_EQ (at[4], 0);
  g_free (at);
  // The canvas is 4 wide, so x runs from 0 to 3 and 4 is the first column outside.
  EXPECT_EQ (vesk_image_get_color_at (rgb, 4, 0), nullptr);
}

TEST_F (ImageObjectTest, ComponentsAndActiveDrawables)
{
  VeskImage *img = image ();
  VeskChannel *channel = add_channel (img, "c");
  ASSERT_EQ (img->active_channel, channel);

  // This component is not one of the four flags, so the call changes none of them and leaves the
  // channel active.
  vesk_image_set_component_active (img, AUXILLARY_CHANNEL, 0);
  EXPECT_EQ (img->active_channel, channel);
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE (img->component_active[i]);

  vesk_image_set_component_active (img, GREEN_CHANNEL, 0);
  // Switching a colour component gives up the active channel, unlike the call above.
  EXPECT_EQ (img->active_channel, nullptr);
  EXPECT_EQ (vesk_image_get_component_active (img, GREEN_CHANNEL), 0);
  EXPECT_EQ (vesk_image_get_component_active (img, RED_CHANNEL), 1);
  vesk_image_set_component_visible (img, INDEXED_CHANNEL, 0);
  EXPECT_EQ (vesk_image_get_component_visible (img, RED_CHANNEL), 0);   // one slot
  // Numbers outside the known components read as off and do not index the array.
  EXPECT_EQ (vesk_image_get_component_visible (img, 5), 0);
  EXPECT_EQ (vesk_image_get_component_active (img, -1), 0);

  // Edits of a channel never touch slot 1; a layer that keeps its
  // transparency keeps its alpha byte.
  vesk_image_set_component_active (img, GREEN_CHANNEL, 1);
  int active[4];
  // Green was switched on again just before, so the 0 in slot 1 comes from the drawable being a
  // channel and not from the component flags.
  vesk_image_get_active_channels (img, D (channel), active);
  EXPECT_EQ ((std::vector<int> (active, active + 4)), (std::vector<int>{ 1, 0, 1, 1 }));
  VeskLayer *layer = add_layer (img, 2, 2, GRAYA_IMAGE, "l");
  layer->preserve_trans = TRUE;
  vesk_image_get_active_channels (img, D (layer), active);
  // Grey-alpha keeps its alpha in the second byte, so slot 1 is the one switched off here. For
  // RGBA below it is slot 3.
  EXPECT_EQ ((std::vector<int> (active, active + 4)), (std::vector<int>{ 1, 0, 1, 1 }));
  VeskLayer *rgba = add_layer (img, 2, 2, RGBA_IMAGE, "l2");
  rgba->preserve_trans = TRUE;
  vesk_image_get_active_channels (img, D (rgba), active);
  EXPECT_EQ ((std::vector<int> (active, active + 4)), (std::vector<int>{ 1, 1, 1, 0 }));

  EXPECT_EQ (vesk_image_active_drawable (img), D (rgba));
  vesk_image_set_active_channel (img, nullptr);   // the top channel
  EXPECT_EQ (vesk_image_active_drawable (img), D (channel));
  EXPECT_EQ (vesk_image_unset_active_channel (img), channel);
  // The active layer was remembered while the channel was active, and it is the drawable again
  // once the channel is given up.
  EXPECT_EQ (vesk_image_active_drawable (img), D (rgba));

  // A layer of another image makes the top layer active.
  VeskImage *other = image ();
  VeskLayer *foreign = add_layer (other, 2, 2, RGBA_IMAGE, "f");
  // Made active first so that the next answer means something: rgba can then only come from
  // falling back to the top layer, not from keeping the current one.
  vesk_image_set_active_layer (img, layer);
  EXPECT_EQ (vesk_image_set_active_layer (img, foreign), rgba);
  EXPECT_EQ (img->layer_history->data, rgba);

  EXPECT_EQ (vesk_image_get_layer_by_tattoo (img, D (layer)->tattoo), layer);
  EXPECT_EQ (vesk_image_get_layer_by_tattoo (img, 9999), nullptr);
}

TEST_F (ImageObjectTest, TattoosCountAndWarnWhenTheyRunOut)
{
  VeskImage *img = image ();
  int first = vesk_image_get_new_tattoo (img);
  EXPECT_EQ (vesk_image_get_new_tattoo (img), first + 1);

  // A drawable keeps its tattoo in its image and takes a new one elsewhere.
  VeskLayer *layer = add_layer (img, 2, 2, RGB_IMAGE, "l");
  int tattoo = D (layer)->tattoo;
  vesk_drawable_set_vimage (D (layer), img);
  EXPECT_EQ (D (layer)->tattoo, tattoo);
  VeskImage *other = image ();
  vesk_drawable_set_vimage (D (layer), other);
  EXPECT_NE (D (layer)->image, img);
  // last_tattoo is the number handed out most recently, so the layer took the newest one of its
  // new image.
  EXPECT_EQ (D (layer)->tattoo, other->last_tattoo);
  // The layer is still in the first image's stack, so it has to point back there before the images
  // are released.
  vesk_drawable_set_vimage (D (layer), img);

  // Puts the counter at its limit, where one more step would overflow. The call answers 0 with a
  // message, and counting starts again at 1.
  img->last_tattoo = G_MAXINT;
  vesk_test::LogCapture log;
  EXPECT_EQ (vesk_image_get_new_tattoo (img), 0);
  EXPECT_TRUE (log.contains ("Tattoo state has become corrupt (2.1 billion operation limit exceded)"));
  EXPECT_EQ (vesk_image_get_new_tattoo (img), 1);
}

TEST_F (ImageObjectTest, ResizeMovesLayersChannelsSelectionAndGuides)
{
  VeskImage *img = image (100, 100);
  VeskLayer *layer = add_layer (img, 30, 20, RGBA_IMAGE, "l", { 1, 2, 3, 255 });
  layer_translate_no_undo (layer, 5, 5);
  VeskChannel *channel = add_channel (img, "c", 255);
  fill_rect (D (img->selection), 0, 0, 10, 10, { 255 });
  // fill_rect writes tiles without telling the channel, so the bounds have to be marked out of
  // date before the resize relies on them.
  channel_invalidate_bounds (img->selection);

  Guide *h60 = vesk_image_add_hguide (img);
  h60->position = 60;
  Guide *v100 = vesk_image_add_vguide (img);
  // On the right edge: a guide may stand at the width itself, one past the last pixel column.
  v100->position = 100;
  Guide *h10 = vesk_image_add_hguide (img);
  h10->position = 10;
  // Horizontal and vertical guides share one run of IDs.
  EXPECT_EQ (v100->guide_id, h60->guide_id + 1);

  ASSERT_TRUE (vesk_image_resize (img, 200, 200, 50, 50));
  EXPECT_EQ (img->width, 200);
  // The layer moves by the offset, 5 + 50, and keeps its size and pixels. Channels and the
  // selection grow to the new canvas instead, with their old content shifted by 50.
  EXPECT_EQ (D (layer)->offset_x, 55);
  EXPECT_EQ (D (layer)->offset_y, 55);
  EXPECT_EQ (D (layer)->width, 30);
  EXPECT_EQ (pixel (D (layer), 29, 19), (std::vector<guchar>{ 1, 2, 3, 255 }));

  EXPECT_EQ (D (channel)->width, 200);
  EXPECT_EQ (bounds_of (channel), (std::vector<int>{ 50, 50, 150, 150 }));
  // One column left of the old content, in the part that the resize added.
  EXPECT_EQ (byte_at (D (channel), 49, 100), 0);
  EXPECT_EQ (D (img->selection)->width, 200);
  EXPECT_EQ (bounds_of (img->selection), (std::vector<int>{ 50, 50, 60, 60 }));
  EXPECT_EQ (tile_manager_width (img->projection), 200);

  EXPECT_EQ (h60->position, 110);
  EXPECT_EQ (v100->position, 150);
  EXPECT_EQ (g_list_length (img->guides), 3u);

  // Shrinking removes the guides that leave the canvas; one on the edge
  // stays.
  ASSERT_TRUE (vesk_image_resize (img, 100, 80, -50, -30));
  // 110 - 30 = 80 is exactly the new height, which still counts as on the canvas.
  EXPECT_EQ (h60->position, 80);
  EXPECT_EQ (v100->position, 100);
  EXPECT_EQ (g_list_length (img->guides), 3u);
  EXPECT_EQ (D (layer)->offset_x, 5);
  EXPECT_EQ (D (layer)->offset_y, 25);
  ASSERT_TRUE (vesk_image_resize (img, 100, 50, 0, -31));
  // h10 went from 10 to 60 and then to 30 in the first two resizes. Its pointer is not read after
  // this, while h60 stays at 80 - 31 = 49.
  EXPECT_EQ (g_list_length (img->guides), 2u);   // the guide at 30 would be at -1
  EXPECT_EQ (h60->position, 49);

  vesk_test::LogCapture log;
  // Sizes of zero or less are refused, and so is an offset so large that adding it to a position
  // would overflow. The width checked below shows that nothing was changed.
  EXPECT_FALSE (vesk_image_resize (img, 0, 50, 0, 0));
  EXPECT_FALSE (vesk_image_resize (img, 50, -1, 0, 0));
  EXPECT_FALSE (vesk_image_resize (img, 50, 50, G_MAXINT, 0));
  EXPECT_EQ (img->width, 100);
  (void) h10;
}

TEST_F (ImageObjectTest, ScaleScalesLayersChannelsSelectionAndGuides)
{
  VeskImage *img = image (100, 100);
  VeskLayer *layer = add_layer (img, 30, 20, RGBA_IMAGE, "l", { 7, 7, 7, 255 });
  layer_translate_no_undo (layer, 10, 40);
  VeskChannel *channel = add_channel (img, "c", 255);
  fill_rect (D (img->selection), 0, 0, 50, 100, { 255 });
  channel_invalidate_bounds (img->selection);
  Guide *v = vesk_image_add_vguide (img);
  v->position = 50;
  Guide *h = vesk_image_add_hguide (img);
  h->position = 1;

  ASSERT_TRUE (vesk_image_scale (img, 50, 50));
  // Both directions are halved, so size and offset follow: 30 × 20 at (10, 40) becomes 15 × 10 at
  // (5, 20).
  EXPECT_EQ (D (layer)->width, 15);
  EXPECT_EQ (D (layer)->height, 10);
  EXPECT_EQ (D (layer)->offset_x, 5);
  EXPECT_EQ (D (layer)->offset_y, 20);
  EXPECT_EQ (D (channel)->width, 50);
  EXPECT_EQ (D (img->selection)->height, 50);
  // The selected left half ran to x = 50 and now ends at 25, so 10 is inside it and 40 outside.
  EXPECT_EQ (byte_at (D (img->selection), 10, 10), 255);
  EXPECT_EQ (byte_at (D (img->selection), 40, 10), 0);
  EXPECT_EQ (v->position, 25);
  // Positions are cut, not rounded: 1 × 50 / 100 is 0.5 and gives 0.
  EXPECT_EQ (h->position, 0);

  // A layer that would shrink to nothing keeps its size.
  VeskLayer *tiny = add_layer (img, 1, 1, RGBA_IMAGE, "t");
  ASSERT_TRUE (vesk_image_scale (img, 10, 10));
  // One pixel at a fifth of the size would be 0 wide, so the layer is left as it was, while the
  // other goes from 15 to 3.
  EXPECT_EQ (D (tiny)->width, 1);
  EXPECT_EQ (D (layer)->width, 3);

  vesk_test::LogCapture log;
  EXPECT_FALSE (vesk_image_scale (img, VESK_MAX_IMAGE_SIZE + 1, 10));
}

TEST_F (ImageObjectTest, GuidesThatUndoStillNeedsLiveOn)
{
  VeskImage *img = image (10, 10);
  Guide *kept = vesk_image_add_hguide (img);
  kept->position = 5;
  // Stands in for an undo record that still refers to the guide. With it set, deleting takes the
  // guide off the list and marks it with position -1 but leaves the memory to the holder, which is
  // why the test frees it.
  kept->undo_refs = 1;
  vesk_image_delete_guide (img, kept);
  EXPECT_EQ (img->guides, nullptr);
  EXPECT_EQ (kept->position, -1);   // still valid memory for its record
  g_free (kept);

  Guide *g = vesk_image_add_vguide (img);
  g->position = 3;
  // Removing just unlinks the guide, so the same pointer can go back on the list.
  vesk_image_remove_guide (img, g);
  EXPECT_EQ (img->guides, nullptr);
  vesk_image_add_guide (img, g);
  EXPECT_EQ (img->guides->data, g);
}

TEST_F (ImageObjectTest, ShadowBufferFollowsTheAskedSize)
{
  VeskImage *img = image (10, 10);
  TileManager *a = vesk_image_shadow (img, 10, 10, 3);
  // The same size and depth must answer the buffer that is already there.
  EXPECT_EQ (vesk_image_shadow (img, 10, 10, 3), a);
  // A different depth asks for another buffer, and a is not used after this point.
  TileManager *b = vesk_image_shadow (img, 10, 10, 1);
  EXPECT_EQ (tile_manager_bpp (b), 1);
  vesk_image_free_shadow (img);
  EXPECT_EQ (img->shadow, nullptr);
}

TEST_F (ImageObjectTest, ImageParasitesPassTheirParentByteToTheApplication)
{
  // Clears what earlier tests may have left, because the application's parasites are shared by the
  // whole program.
  vesk_free_parasites ();
  vesk_init_parasites ();
  VeskImage *img = image ();
  Parasite *p = parasite_new ("comment", 0, 3, "abc");
  // Two sets of flags in one number: the low byte 0x01 is for the image and the next byte, 0x81,
  // for its parent, here the application.
  p->flags = 0x8101;
  vesk_image_attach_parasite (img, p);
  EXPECT_EQ (vesk_image_find_parasite (img, "comment")->flags, 1u);
  ASSERT_NE (vesk_find_parasite ("comment"), nullptr);
  EXPECT_EQ (vesk_find_parasite ("comment")->flags, 0x81u);
  // Attaching shifts the flags in the caller's own parasite, from 0x8101 to 0x81. The image still
  // reads 1 after that, so it holds a copy and p can be freed on its own.
  EXPECT_EQ (p->flags, 0x81u);
  parasite_free (p);

  gint count = 0;
  // The list belongs to the caller and ends with a null pointer, as g_strfreev needs.
  char **names = vesk_image_parasite_list (img, &count);
  EXPECT_EQ (count, 1);
  EXPECT_STREQ (names[0], "comment");
  g_strfreev (names);
  vesk_free_parasites ();
}
