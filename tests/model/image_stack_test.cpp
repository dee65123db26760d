// The image stacks: reordering layers and channels with their refusals,
// layer masks at the image level, and merging and flattening to the
// composites the layer-mode rules give, each as one undo step.

#include "image_support.h"

#include "config/settings.h"
#include "model/channel.h"
#include "model/undo.h"
#include "resources/palette.h"
#include "support/test_support.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace image_test;

namespace {

// Runs one stack operation on a small image and compares the resulting order, pixels, log messages
// and undo count with what is expected. Most fixtures end with undo_free, so the steps that built
// the image do not count towards the operation under test. Refusals must leave the image as it was
// and say why in the log. Merges are checked against composite, which works out the same pixels
// from copies of the layers, and those copies have to be taken before the merge removes the
// layers.
class ImageStackTest : public UndoImageTest
{
protected:
  ImageStackTest () : UndoImageTest (20) {}

  // Layers named by the letters of `letters`, top first: an upper-case letter
  // has no alpha.  Each is 10 × 10 at (0, 0).
  VeskImage *stack (const std::string &letters)
  {
    VeskImage *img = image (40, 40);
    // A new layer lands above the earlier ones, so the letters are added from last to first:
    // "tmnB" adds B, n, m and then t.
    for (auto it = letters.rbegin (); it != letters.rend (); ++it)
      {
        const char name[2] = { *it, 0 };
        add_layer (img, 10, 10, g_ascii_isupper (*it) ? RGB_IMAGE : RGBA_IMAGE, name);
      }
    undo_free (img);
    return img;
  }

  static VeskLayer *named (VeskImage *img, char name)
  {
    // Compares just the first character and answers the topmost match, which is enough for the
    // one-letter names that stack gives.
    for (GSList *l = img->layers; l; l = l->next)
      if (D (l->data)->name[0] == name)
        return VESK_LAYER (l->data);
    return nullptr;
  }

  // add_layer on the image, for fixtures outside the test class.
  std::function<VeskLayer *(int, int, int, const char *)> adder (VeskImage *img)
  {
    // Holds plain pointers to the test and the image, so the function must not be called after
    // either is gone.
    return [this, img] (int w, int h, int type, const char *name) {
      return add_layer (img, w, h, type, name);
    };
  }

  static std::string order (VeskImage *img)
  {
    // Names are joined without a separator, so one-letter names give the clearest result.
    std::string out;
    for (GSList *l = img->layers; l; l = l->next)
      out += D (l->data)->name;
    return out;
  }
};

TEST_F (ImageStackTest, ReorderingLayersWithItsRefusals)
{
  using Op = std::function<VeskLayer *(VeskImage *)>;
  struct Case
  {
    const char *what;
    Op op;
    const char *order;      // afterwards, from "tmnB"
    const char *message;    // "" for none
    char answer;            // the layer answered, 0 for none
  };
  using Move = VeskLayer *(*) (VeskImage *, VeskLayer *);
  auto on = [] (Move move) {
    // Works in two stages: on (move) gives a function that turns a letter into an Op. The letter
    // is looked up when the Op runs, because every case has an image of its own and no layer
    // exists yet when the table is built.
    return [move] (char n) -> Op { return [=] (VeskImage *i) { return move (i, named (i, n)); }; };
  };
  auto raise = on (vesk_image_raise_layer);
  auto lower = on (vesk_image_lower_layer);
  auto top = on (vesk_image_raise_layer_to_top);
  auto bottom = on (vesk_image_lower_layer_to_bottom);
  auto place = [] (char n, int p) -> Op {
    return [=] (VeskImage *i) { return vesk_image_position_layer (i, named (i, n), p); };
  };

  const char *no_raise = "Layer cannot be raised any further";
  const char *no_lower = "Layer cannot be lowered any further";
  const char *bg = "BG has no alpha, layer was placed above";
  // Raise and lower answer the neighbour that was passed: raising n in "tmnB" gives "tnmB" and
  // answers m. The other moves answer the moved layer itself. A position is clamped first, so 99
  // means the last place, and B, having no alpha, then keeps the bottom and t ends just above it.
  const Case cases[] = {
    { "raise the top", raise ('t'), "tmnB", no_raise, 0 },
    { "raise without alpha", raise ('B'), "tmnB", no_raise, 0 },
    { "raise", raise ('n'), "tnmB", "", 'm' },
    { "lower onto no alpha", lower ('n'), "tmnB", no_lower, 0 },
    { "lower the bottom", lower ('B'), "tmnB", no_lower, 0 },
    { "lower", lower ('t'), "mtnB", "", 'm' },
    { "to top on top", top ('t'), "tmnB", "Layer is already on top", 0 },
    { "to top without alpha", top ('B'), "tmnB", "Can't raise Layer without alpha", 0 },
    { "to top", top ('n'), "ntmB", "", 'n' },
    { "to bottom on bottom", bottom ('B'), "tmnB", "Layer is already on bottom", 0 },
    { "to bottom over alpha layers", bottom ('t'), "mntB", bg, 't' },
    { "to bottom right above", bottom ('n'), "tmnB", bg, 'n' },
    { "position past the end", place ('t', 99), "mntB", bg, 't' },
    { "position clamped to the top", place ('n', -5), "ntmB", "", 'n' },
    { "position where it is", place ('m', 1), "tmnB", "", 0 },
  };
  for (const Case &c : cases)
    {
      VeskImage *img = stack ("tmnB");
      vesk_test::LogCapture log;
      VeskLayer *answer = c.op (img);
      EXPECT_EQ (order (img), c.order) << c.what;
      // The expected layer is looked up by letter after the move; a name stays with its layer
      // wherever it goes.
      EXPECT_EQ (answer, c.answer ? named (img, c.answer) : nullptr) << c.what;
      if (*c.message)
        EXPECT_TRUE (log.contains (c.message)) << c.what;
      else
        EXPECT_TRUE (log.messages ().empty ()) << c.what;
      // A move is a change that undo cannot take back.
      const bool moved = std::string (c.order) != "tmnB";
      // Judged by the order and not by the answer: sending n to the bottom answers n and logs a
      // message, but n was already right above B, so no step is expected.
      EXPECT_EQ (img->undo_levels, moved ? 1 : 0) << c.what;
      if (moved)
        {
          // Drops what the move itself logged, so the match below can only come from undo_pop.
          log.clear ();
          undo_pop (img);
          EXPECT_TRUE (log.contains ("Can't undo ")) << c.what;
          EXPECT_EQ (order (img), c.order) << c.what;
        }
    }
}

TEST_F (ImageStackTest, SwappingRepaintsWhereBothLie)
{
  VeskImage *img = image (40, 40);
  VeskLayer *a = add_layer (img, 10, 10, RGBA_IMAGE, "a");
  VeskLayer *b = add_layer (img, 10, 12, RGBA_IMAGE, "b");
  // b now covers x 6 to 16 and y 4 to 16, while a covers 0 to 10 both ways. They share the 4 × 6
  // area at (6, 4), which is the single repaint expected below.
  layer_translate_no_undo (b, 6, 4);
  std::vector<std::vector<int>> repaints;
  // Connected after the layers are in place, so nothing from building the image is recorded.
  g_signal_connect (img, "repaint",
                    G_CALLBACK (+[] (VeskImage *, int x, int y, int w, int h, gpointer d) {
                      static_cast<std::vector<std::vector<int>> *> (d)->push_back ({ x, y, w, h });
                    }),
                    &repaints);

  EXPECT_EQ (vesk_image_raise_layer (img, a), b);
  EXPECT_EQ (repaints, (std::vector<std::vector<int>>{ { 6, 4, 4, 6 } }));
  layer_translate_no_undo (b, 20, 0);
  // The raise put a above b, so lowering it passes b again, and b is again the answer.
  EXPECT_EQ (vesk_image_lower_layer (img, a), b);
  EXPECT_EQ (repaints.size (), 1u);   // apart: nothing to repaint
  // The image lives until TearDown but the vector ends with this test, so the handler has to go
  // first. It is found by its data pointer because the lambda has no name.
  g_signal_handlers_disconnect_matched (img, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                        &repaints);
}

TEST_F (ImageStackTest, LayerMaskRefusalsInTheirOrder)
{
  const char *has_one = "Unable to add a layer mask since\nthe layer already has one.";
  const char *indexed = "Unable to add a layer mask to a\nlayer in an indexed image.";
  const char *no_alpha = "Cannot add layer mask to a layer\nwith no alpha channel.";
  const char *size = "Cannot add layer mask of different dimensions than specified layer.";
  struct Case
  {
    int base, type;
    bool with_mask;
    int mask_width;
    const char *message;
  };
  // Most rows break more than one rule, so the message shows which check comes first. The first
  // row has a mask already, no alpha and a wrong width, and must report the existing mask. The
  // indexed rows put that refusal before size and before alpha, and the GRAY row puts alpha before
  // size. The last row breaks none.
  for (Case c : { Case{ RGB, RGB_IMAGE, true, 5, has_one },
                  Case{ INDEXED, INDEXEDA_IMAGE, false, 5, indexed },
                  Case{ INDEXED, INDEXED_IMAGE, false, 10, indexed },
                  Case{ GRAY, GRAY_IMAGE, false, 5, no_alpha },
                  Case{ RGB, RGBA_IMAGE, false, 5, size },
                  Case{ GRAY, GRAYA_IMAGE, false, 10, nullptr } })
    {
      VeskImage *img = image (20, 20, c.base);
      VeskLayer *layer = add_layer (img, 10, 10, c.type, "l");
      VeskLayerMask *old = nullptr;
      if (c.with_mask)
        {
          old = layer_create_mask (layer, WHITE_MASK);
          // Attached at the layer level, because the image-level call would refuse this layer for
          // its missing alpha.
          layer_add_mask (layer, old);
        }
      static const guchar black[3] = { 0, 0, 0 };
      // The test holds a reference of its own, so the mask can be compared and released in the
      // same way whether it was added or refused.
      VeskLayerMask *mask =
        layer_mask_ref (layer_mask_new (img, c.mask_width, 10, "m", 255, black));
      // Building the image may already have recorded steps, so the checks compare against this
      // count and not against zero.
      const int levels = img->undo_levels;

      vesk_test::LogCapture log;
      VeskLayerMask *added = vesk_image_add_layer_mask (img, layer, mask);
      if (c.message)
        {
          EXPECT_EQ (added, nullptr) << c.message;
          EXPECT_TRUE (log.contains (c.message)) << c.message;
          // The earlier mask must still be there, or nullptr in the rows that began without one.
          EXPECT_EQ (layer->mask, old);
          EXPECT_EQ (img->undo_levels, levels);
        }
      else
        {
          EXPECT_EQ (added, mask);
          EXPECT_EQ (layer->mask, mask);
          EXPECT_EQ (img->undo_levels, levels + 1);
        }
      layer_mask_unref (mask);
    }
}

TEST_F (ImageStackTest, MaskTogglesAndEditFlag)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 10, 10, RGBA_IMAGE, "l");
  // Without a mask there is nothing for the flags to act on, so both calls must leave them off.
  vimage_set_layer_mask_apply (img, layer);   // no mask: nothing
  vimage_set_layer_mask_edit (img, layer, TRUE);
  EXPECT_FALSE (layer->apply_mask || layer->edit_mask);

  vesk_image_add_layer_mask (img, layer, layer_create_mask (layer, WHITE_MASK));
  // The apply and show calls take no value and flip their flag: apply is on once a mask is added
  // and ends off, show starts off and ends on. The edit call sets the value it is given.
  vimage_set_layer_mask_apply (img, layer);
  vimage_set_layer_mask_show (img, layer);
  vimage_set_layer_mask_edit (img, layer, FALSE);
  EXPECT_FALSE (layer->apply_mask);
  EXPECT_TRUE (layer->show_mask);
  EXPECT_FALSE (layer->edit_mask);

  vesk_test::LogCapture log;
  // A null layer is caught by the precondition check, which logs and returns.
  vimage_set_layer_mask_show (img, nullptr);
  EXPECT_TRUE (log.contains ("assertion `layer != NULL' failed"));
}

// ---------------------------------------------------------------------------
// Merging.

// What a layer brings to a merge, read before the merge takes it.
struct Source
{
  // Offsets are in image coordinates, and bytes is the distance from one pixel to the next in
  // pixels. The mask has one byte per pixel over the same w × h.
  int x, y, w, h, bytes, opacity, mode;
  std::vector<guchar> pixels, mask;   // mask empty without one
};

Source source_of (VeskLayer *layer)
{
  VeskDrawable *d = D (layer);
  Source s{ d->offset_x, d->offset_y, d->width, d->height, d->bytes, layer->opacity, layer->mode,
            pixels_of (d), {} };
  // Copied whenever the layer has a mask, whatever apply_mask says, to match what the merge does.
  if (layer->mask)
    s.mask = pixels_of (&layer->mask->channel.drawable);
  return s;
}

// The layer mode's output pixel (colour bytes, then alpha) for a lower
// pixel of `bytes1` bytes.
void mode_pixel (int mode, const guchar *lower, int bytes1, const guchar *upper, guchar *out)
{
  // The upper pixel must have four bytes, since its alpha is read below. The lower one's alpha is
  // read only when bytes1 is 4.
  for (int b = 0; b < 3; b++)
    switch (mode)
      {
      case MULTIPLY_MODE:
        out[b] = guchar (mul8 (lower[b], upper[b]));
        break;
      case SCREEN_MODE:
        out[b] = guchar (255 - mul8 (255 - lower[b], 255 - upper[b]));
        break;
      // Normal takes the upper colour as it is. Any other mode number would land here too, so a
      // new mode in the fixture needs its own case.
      default:
        out[b] = upper[b];
        break;
      }
  // Over a plane with alpha, Multiply and Screen give no more alpha than the weaker of the two
  // pixels. Where the plane is still transparent the output alpha is 0, so such a layer adds
  // nothing there.
  out[3] = (mode != NORMAL_MODE && bytes1 == 4) ? std::min (lower[3], upper[3]) : upper[3];
}

// The composite of the sources (bottom first) over a plane of bytes1 = 4
// (transparent) or 3 (the colour), at (x1, y1) of w × h, by the rules of
// the general and the no-alpha combinations.
std::vector<guchar> composite (const std::vector<Source> &bottom_up, int x1, int y1, int w, int h,
                               int bytes1, std::vector<guchar> start, bool bottom_normal)
{
  std::vector<guchar> plane (size_t (w) * h * bytes1);
  // Repeats the start pixel over the plane, so start needs at least bytes1 values.
  for (size_t i = 0; i < plane.size (); i++)
    plane[i] = start[i % size_t (bytes1)];

  for (size_t k = 0; k < bottom_up.size (); k++)
    {
      const Source &s = bottom_up[k];
      // On a transparent plane a bottom layer in Screen mode would vanish, because its output
      // alpha is limited by the plane's 0. A merge therefore takes its bottom layer as Normal,
      // while flattening has a real colour underneath and keeps the layer's own mode.
      const int mode = (k == 0 && bottom_normal) ? int (NORMAL_MODE) : s.mode;
      // Visits the overlap of the source and the area, which keeps both indexes below in range. A
      // source outside the area is skipped without a special case.
      for (int y = std::max (s.y, y1); y < std::min (s.y + s.h, y1 + h); y++)
        for (int x = std::max (s.x, x1); x < std::min (s.x + s.w, x1 + w); x++)
          {
            guchar *d = &plane[(size_t (y - y1) * w + (x - x1)) * bytes1];
            const guchar *u = &s.pixels[(size_t (y - s.y) * s.w + (x - s.x)) * s.bytes];
            // -1 stands for no mask, because 0 is a real mask value that hides the pixel.
            const int m = s.mask.empty () ? -1 : s.mask[size_t (y - s.y) * s.w + (x - s.x)];
            guchar out[4];
            mode_pixel (mode, d, bytes1, u, out);

            if (bytes1 == 3)
              {
                // An opaque plane has no alpha to update, so the colour just moves towards the
                // output by a2. The difference can be negative, as from 200 down to 10, so it has
                // to stay a signed int.
                const int a2 = m < 0 ? mul8 (s.opacity, out[3]) : mul8x3 (s.opacity, out[3], m);
                for (int b = 0; b < 3; b++)
                  d[b] = guchar (d[b] + mul8 (a2, out[b] - d[b]));
                continue;
              }

            // At full opacity the masked case leaves opacity out of the product and does not
            // multiply by 255. The fixture's masked top layer takes that form; its two other
            // sources have no mask and take the first.
            const int a2 = m < 0 ? mul8 (s.opacity, out[3])
                           : s.opacity == 255 ? mul8 (out[3], m)
                                              : mul8x3 (out[3], m, s.opacity);
            const int a1 = d[3];
            // The alpha of both together: a2 fills part of what a1 leaves open. An opaque plane
            // pixel gives 255 + 0 = 255 whatever a2 is.
            const int n = a1 + mul8 (255 - a1, a2);
            // With a2 at 0 the colour stays as it is. This also keeps the division below away from
            // n = 0, which happens when both alphas are 0.
            if (a2 != 0)
              {
                // When the two are equal the new pixel accounts for the whole result, so its
                // colour is copied without going through floats.
                if (a2 == n)
                  for (int b = 0; b < 3; b++)
                    d[b] = out[b];
                else
                  {
                    // The share of the new colour in the result. With a1 = 255 and a2 = 51, n is
                    // 255 and r is 0.2, so 200 over 100 gives 40 + 80 = 120.
                    const float r = float (a2) / float (n);
                    const float c = 1.0f - r;
                    // The conversion to int cuts off the fraction. The small addition keeps a sum
                    // that comes out just under a whole number, such as 119.99999, from losing
                    // one.
                    for (int b = 0; b < 3; b++)
                      d[b] = guchar (int (float (out[b]) * r + float (d[b]) * c + 0.0001f));
                  }
              }
            // Only Normal raises the plane's alpha. The other modes recolour what is there and
            // keep a1, unless it is 0.
            const bool affects_alpha = mode == NORMAL_MODE;
            d[3] = guchar (affects_alpha ? n : (a1 ? a1 : n));
          }
    }
  return plane;
}

// Top first: a Normal layer with mixed alpha and a mask (not applied: a
// merge takes it all the same), a Multiply layer, a hidden layer, and a
// Screen layer at the bottom.
struct MergeFixture
{
  VeskLayer *top, *multiply, *hidden, *bottom;

  using AddLayer = std::function<VeskLayer *(int, int, int, const char *)>;
  MergeFixture (VeskImage *img, const AddLayer &add)
  {
    // Added from the bottom up, because a new layer goes on top. Each pattern has its own seed, so
    // pixels taken from the wrong layer would show, and the patterns fill the alpha bytes as well.
    bottom = add (12, 12, RGBA_IMAGE, "bottom");
    pattern (D (bottom), 1);
    bottom->mode = SCREEN_MODE;
    bottom->opacity = 200;
    hidden = add (20, 20, RGBA_IMAGE, "hidden");
    D (hidden)->visible = FALSE;
    multiply = add (10, 10, RGBA_IMAGE, "multiply");
    pattern (D (multiply), 2);
    // The visible layers reach to (12, 12), (12, 13) and (14, 14), which is why the merged layer
    // is 14 × 14. The hidden 20 × 20 layer must not widen it.
    layer_translate_no_undo (multiply, 2, 3);
    multiply->mode = MULTIPLY_MODE;
    multiply->opacity = 180;
    top = add (8, 8, RGBA_IMAGE, "top");
    pattern (D (top), 3);
    layer_translate_no_undo (top, 6, 6);
    VeskLayerMask *mask = layer_create_mask (top, WHITE_MASK);
    pattern (&mask->channel.drawable, 4);
    vesk_image_add_layer_mask (img, top, mask);
    // Has to follow the add, which leaves the mask applied.
    top->apply_mask = FALSE;
    undo_free (img);
  }
};

struct LayerState
{
  // Equality covers just these fields. A layer's mask is not among them and needs a check of its
  // own.
  std::string name;
  Geometry g;
  int mode, opacity, visible;
  std::vector<guchar> pixels;
  bool operator== (const LayerState &) const = default;
};

std::vector<LayerState> layers_of (VeskImage *img)
{
  std::vector<LayerState> out;
  for (GSList *l = img->layers; l; l = l->next)
    {
      VeskLayer *layer = VESK_LAYER (l->data);
      VeskDrawable *d = D (layer);
      out.push_back (
        { d->name, geometry (d), layer->mode, layer->opacity, d->visible, pixels_of (d) });
    }
  return out;
}

TEST_F (ImageStackTest, MergeVisibleGivesTheCompositeAndUndoesInOneStep)
{
  VeskImage *img = image (20, 20);
  MergeFixture f (img, adder (img));
  // Bottom first, as composite expects, and without the hidden layer, which takes no part in the
  // merge.
  const std::vector<Source> sources{ source_of (f.bottom), source_of (f.multiply),
                                     source_of (f.top) };
  const auto before = layers_of (img);

  VeskLayer *merged = vesk_image_merge_visible_layers (img, EXPAND_AS_NECESSARY);
  ASSERT_NE (merged, nullptr);
  EXPECT_EQ (geometry (D (merged)), (Geometry{ 14, 14, 0, 0, 4, RGBA_IMAGE }));
  EXPECT_EQ (merged->mode, NORMAL_MODE);
  EXPECT_TRUE (D (merged)->visible);
  EXPECT_EQ (pixels_of (D (merged)), composite (sources, 0, 0, 14, 14, 4, { 0, 0, 0, 0 }, true));
  // The merged layer takes the bottom one's place, under the hidden layer.
  ASSERT_EQ (g_slist_length (img->layers), 2u);
  // The hidden layer is now first, so the merged one is the second of the two.
  EXPECT_EQ (img->layers->next->data, merged);
  // Several layers went and one came, yet it all counts as a single step.
  EXPECT_EQ (img->undo_levels, 1);
  EXPECT_STREQ (undo_get_undo_name (img), "layer merge");
  const auto after = layers_of (img);

  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (layers_of (img), before);   // the bottom layer's Screen mode included
  // Undo puts back the same layer object, so f.top can be used again. Its mask is looked at here
  // because LayerState leaves it out.
  EXPECT_EQ (f.top->mask->channel.drawable.width, 8);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (layers_of (img), after);
}

TEST_F (ImageStackTest, MergeExtents)
{
  struct Case
  {
    int type;
    Geometry g;
  };
  // The low layer covers 20 to 30 and the high one 0 to 10, on a canvas of 25. Their union is 30
  // wide, the canvas cuts it to 25, and the bottom layer alone gives 10 × 10 at (20, 20). The
  // point (22, 22) lies inside all three results, at (2, 2) in the last. The result has alpha
  // although the bottom layer has none.
  for (Case c : { Case{ EXPAND_AS_NECESSARY, { 30, 30, 0, 0, 4, RGBA_IMAGE } },
                  Case{ CLIP_TO_IMAGE, { 25, 25, 0, 0, 4, RGBA_IMAGE } },
                  Case{ CLIP_TO_BOTTOM_LAYER, { 10, 10, 20, 20, 4, RGBA_IMAGE } } })
    {
      VeskImage *img = image (25, 25);
      VeskLayer *low = add_layer (img, 10, 10, RGB_IMAGE, "low", { 9, 8, 7 });
      layer_translate_no_undo (low, 20, 20);
      add_layer (img, 10, 10, RGBA_IMAGE, "high", { 1, 2, 3, 255 });
      VeskLayer *merged = vesk_image_merge_visible_layers (img, c.type);
      ASSERT_NE (merged, nullptr);
      EXPECT_EQ (geometry (D (merged)), c.g) << c.type;
      // The opaque bottom layer is copied in: its pixel at (22, 22).
      EXPECT_EQ (pixel (D (merged), 22 - c.g.offset_x, 22 - c.g.offset_y),
                 (std::vector<guchar>{ 9, 8, 7, 255 }));
    }
}

TEST_F (ImageStackTest, FlattenOverTheBackgroundColour)
{
  guchar r, g, b;
  // The background colour is shared by the whole program, so it is read here and put back at the
  // end of the test.
  palette_get_background (&r, &g, &b);
  palette_set_background (10, 200, 90);

  VeskImage *img = image (20, 20);
  MergeFixture f (img, adder (img));
  const std::vector<Source> sources{ source_of (f.bottom), source_of (f.multiply),
                                     source_of (f.top) };
  const auto before = layers_of (img);

  VeskLayer *flat = vesk_image_flatten (img);
  ASSERT_NE (flat, nullptr);
  // Flattening covers the whole canvas, not the 14 × 14 extent of the layers, and drops alpha
  // because the colour fills every gap.
  EXPECT_EQ (geometry (D (flat)), (Geometry{ 20, 20, 0, 0, 3, RGB_IMAGE }));
  ASSERT_EQ (g_slist_length (img->layers), 1u);   // the hidden layer went too
  EXPECT_EQ (pixels_of (D (flat)), composite (sources, 0, 0, 20, 20, 3, { 10, 200, 90 }, false));
  EXPECT_EQ (img->undo_levels, 1);

  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (layers_of (img), before);
  ASSERT_TRUE (undo_redo (img));
  // Compares pointers: redo must bring back the same layer, not an equal one.
  EXPECT_EQ (img->layers->data, flat);

  // Nothing visible: one layer of the background colour.
  VeskImage *hidden = image (5, 5, GRAY);
  VeskLayer *l = add_layer (hidden, 5, 5, GRAYA_IMAGE, "l", { 0, 255 });
  D (l)->visible = FALSE;
  VeskLayer *plain = vesk_image_flatten (hidden);
  ASSERT_NE (plain, nullptr);
  EXPECT_EQ (D (plain)->type, GRAY_IMAGE);
  // A grey image gets the background as a weighted sum: 3 + 118 + 9.9 + 0.001 = 130.901, cut to
  // 130.
  EXPECT_EQ (byte_at (D (plain), 4, 4), int (0.30 * 10 + 0.59 * 200 + 0.11 * 90 + 0.001));
  EXPECT_EQ (g_slist_length (hidden->layers), 1u);

  EXPECT_EQ (vesk_image_flatten (image ()), nullptr);   // no layers: nothing to do
  palette_set_background (r, g, b);
}

TEST_F (ImageStackTest, RefusedMergesChangeNothing)
{
  VeskImage *img = image (20, 20);
  add_layer (img, 10, 10, RGBA_IMAGE, "bottom", { 1, 2, 3, 4 });
  add_layer (img, 10, 10, GRAYA_IMAGE, "grey", { 5, 6 });   // cannot go into RGBA
  add_layer (img, 10, 10, RGBA_IMAGE, "top", { 7, 8, 9, 10 });
  undo_free (img);
  const auto before = layers_of (img);
  // Kept because a merge that gave up halfway could restore the layers and still leave another one
  // active.
  VeskLayer *active = img->active_layer;

  struct Case
  {
    const char *what;
    std::function<VeskLayer *()> merge;
    const char *message;
  };
  // The first merge meets the grey layer while combining and must leave the stack whole. The
  // second starts from the last layer in the list, which has nothing beneath it.
  const Case cases[] = {
    { "incompatible", [&] { return vesk_image_merge_visible_layers (img, EXPAND_AS_NECESSARY); },
      "vesk_image_merge_layers attempting to merge incompatible layers\n" },
    { "down from the bottom",
      [&] { return vesk_image_merge_down (img, VESK_LAYER (g_slist_last (img->layers)->data), 0); },
      "There are not enough visible layers for a merge down." },
  };
  for (const Case &c : cases)
    {
      vesk_test::LogCapture log;
      EXPECT_EQ (c.merge (), nullptr) << c.what;
      EXPECT_TRUE (log.contains (c.message)) << c.what;
      EXPECT_EQ (layers_of (img), before) << c.what;
      EXPECT_EQ (img->active_layer, active) << c.what;
      // A refused merge must not leave an empty step behind either.
      EXPECT_EQ (img->undo_stack, nullptr) << c.what;
    }

  VeskImage *one = image ();
  add_layer (one, 4, 4, RGBA_IMAGE, "only");
  add_layer (one, 4, 4, RGBA_IMAGE, "off");
  // The list starts with the layer added last, so this hides "off" and leaves one visible layer.
  D (one->layers->data)->visible = FALSE;
  vesk_test::LogCapture log;
  EXPECT_EQ (vesk_image_merge_visible_layers (one, 0), nullptr);
  EXPECT_TRUE (log.contains (
    "There are not enough visible layers for a merge.\nThere must be at least two."));
  EXPECT_EQ (g_slist_length (one->layers), 2u);
}

TEST_F (ImageStackTest, MergeDownTakesTheNextVisibleLayer)
{
  VeskImage *img = image (20, 20);
  add_layer (img, 10, 10, RGB_IMAGE, "below", { 50, 60, 70 });
  VeskLayer *skipped = add_layer (img, 10, 10, RGBA_IMAGE, "skipped", { 1, 1, 1, 255 });
  D (skipped)->visible = FALSE;
  VeskLayer *top = add_layer (img, 4, 4, RGBA_IMAGE, "top", { 200, 100, 0, 255 });
  D (top)->visible = FALSE;   // the layer itself need not be visible

  VeskLayer *merged = vesk_image_merge_down (img, top, CLIP_TO_BOTTOM_LAYER);
  ASSERT_NE (merged, nullptr);
  // The merged layer takes the place of "below", so the skipped layer stays above it.
  EXPECT_EQ (order (img), std::string ("skipped") + D (merged)->name);
  // The top layer covers 0 to 3 both ways, so (3, 3) is its last pixel and (4, 4) the first that
  // shows the layer below. The skipped layer's colour must not appear in either.
  EXPECT_EQ (pixel (D (merged), 3, 3), (std::vector<guchar>{ 200, 100, 0, 255 }));
  EXPECT_EQ (pixel (D (merged), 4, 4), (std::vector<guchar>{ 50, 60, 70, 255 }));
}

TEST_F (ImageStackTest, ChannelsMoveWithoutUndo)
{
  VeskImage *img = image ();
  // add_channel inserts at position 0, so the channel added last is on top.
  VeskChannel *c = add_channel (img, "c");
  VeskChannel *b = add_channel (img, "b");
  VeskChannel *a = add_channel (img, "a");   // top first: a b c
  undo_free (img);
  auto names = [&] {
    std::string out;
    for (GSList *l = img->channels; l; l = l->next)
      out += D (l->data)->name;
    return out;
  };

  vesk_test::LogCapture log;
  EXPECT_EQ (vesk_image_raise_channel (img, a), nullptr);
  EXPECT_TRUE (log.contains ("Channel cannot be raised any further"));
  EXPECT_EQ (vesk_image_lower_channel (img, c), nullptr);
  EXPECT_TRUE (log.contains ("Channel cannot be lowered any further"));
  // As with layers, raise and lower answer the channel that was passed, while positioning answers
  // the one that moved.
  EXPECT_EQ (vesk_image_raise_channel (img, b), a);
  EXPECT_EQ (names (), "bac");
  EXPECT_EQ (vesk_image_lower_channel (img, b), a);
  EXPECT_EQ (names (), "abc");
  // Positions are clamped to the list: 7 becomes the last place and -1 the first.
  EXPECT_EQ (vesk_image_position_channel (img, a, 7), a);
  EXPECT_EQ (names (), "bca");
  EXPECT_EQ (vesk_image_position_channel (img, c, -1), c);
  EXPECT_EQ (names (), "cba");
  // Four moves were made and none was recorded.
  EXPECT_EQ (img->undo_stack, nullptr);
}

} // namespace

// Making room for a step frees the oldest ones; a layer or channel that
// only such a step kept alive must live on when it is put back.
TEST_F (ImageStackTest, PuttingBackWhatOnlyTheOldestStepHeldKeepsIt)
{
  VeskImage *img = stack ("ab");
  VeskLayer *a = named (img, 'a');
  static const guchar red[3] = { 255, 0, 0 };
  VeskChannel *channel = channel_new (img, 40, 40, "c", 128, red);
  vesk_image_add_channel (img, channel, 0);
  undo_free (img);

  // TearDown puts the setting back, so this does not reach other tests.
  levels_of_undo = 1;
  vesk_image_remove_layer (img, a);
  // After the removal the undo step is what keeps the layer alive. Adding it back records a step
  // of its own, and with room for one level that frees the removal step during the call, so the
  // layer must already be held by then.
  ASSERT_EQ (vesk_image_add_layer (img, a, 0), a);
  EXPECT_TRUE (VESK_IS_LAYER (a));
  EXPECT_EQ (order (img), "ab");

  vesk_image_remove_channel (img, channel);
  // The same sequence for a channel, which goes through its own add and remove calls.
  ASSERT_TRUE (vesk_image_add_channel (img, channel, 0));
  EXPECT_TRUE (VESK_IS_CHANNEL (channel));
  EXPECT_EQ (img->channels->data, channel);
}
