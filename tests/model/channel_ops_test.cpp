// Offsets with wrap-around and with each fill, their single undo step, and
// duplicated images with everything they carry over (and leave behind).

#include "image_support.h"

#include "config/settings.h"
#include "model/channel_mask.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/parasite.h"
#include "model/undo.h"
#include "model/vimage_projection.h"
#include "resources/palette.h"

#include <memory>
#include <string>
#include <vector>

using namespace image_test;

namespace {

// Shifts drawables and duplicates images, then compares the outcome with pixels and state noted
// beforehand. The offset tests mostly take a snapshot with pixels_of, run channel_ops_offset in
// place and let expect_offset work out, through expected_at, what a position should now hold. The
// duplication tests give an image distinctive state, copy it and look for the same values in
// objects that belong to the copy. The background colour is shared by the whole process, so SetUp
// saves it and TearDown puts it back. Duplicates handed to keep are released with the fixture's
// members, after TearDown has run.
class ChannelOpsTest : public UndoImageTest
{
protected:
  ChannelOpsTest () : UndoImageTest (20) {}

  void SetUp () override
  {
    UndoImageTest::SetUp ();
    palette_get_background (&saved_bg_[0], &saved_bg_[1], &saved_bg_[2]);
  }

  void TearDown () override
  {
    palette_set_background (saved_bg_[0], saved_bg_[1], saved_bg_[2]);
    UndoImageTest::TearDown ();
  }

  // Keeps a duplicate until the test ends.
  VeskImage *keep (VeskImage *copy)
  {
    // Takes over the caller's reference. A null copy is harmless here, as unique_ptr does not call
    // its deleter for null, so tests can check for null after this call.
    copies_.emplace_back (copy);
    return copy;
  }

  struct Unref
  {
    void operator() (VeskImage *image) const { g_object_unref (image); }
  };

private:
  guchar saved_bg_[3] = {};
  std::vector<std::unique_ptr<VeskImage, Unref>> copies_;
};

// The pixel an offset should put at (x, y): the source pixel it came from,
// or the fill when it came from outside.
std::vector<guchar> expected_at (const std::vector<guchar> &before, int w, int h, int bpp,
                                 int x, int y, int ox, int oy, bool wrap,
                                 const std::vector<guchar> &fill)
{
  // Works backwards from the destination: the pixel now at x came from x - ox.
  int sx = x - ox, sy = y - oy;
  if (wrap)
    {
      // The remainder takes the sign of sx, so w is added and the remainder taken again. With w =
      // 100, ox = 10 and x = 3, sx is -7, stays -7 after the first remainder and ends as column
      // 93.
      sx = ((sx % w) + w) % w;
      sy = ((sy % h) + h) % h;
    }
  else if (sx < 0 || sx >= w || sy < 0 || sy >= h)
    return fill;
  auto p = before.begin () + (std::ptrdiff_t (sy) * w + sx) * bpp;
  return std::vector<guchar> (p, p + bpp);
}

// Compares the drawable with the snapshot moved by (ox, oy). The fill needs one byte per channel
// of the drawable, because the comparison runs over the length of the expected pixel; with wrap
// set it is not used and may be empty.
void expect_offset (VeskDrawable *d, const std::vector<guchar> &before, int ox, int oy,
                    bool wrap, const std::vector<guchar> &fill)
{
  const std::vector<guchar> after = pixels_of (d);
  int wrong = 0;
  // Both loops stop after five wrong pixels, so that a wholly wrong result does not flood the log.
  for (int y = 0; y < d->height && wrong < 5; y++)
    for (int x = 0; x < d->width && wrong < 5; x++)
      {
        auto want = expected_at (before, d->width, d->height, d->bytes, x, y, ox, oy, wrap, fill);
        auto p = after.begin () + (std::ptrdiff_t (y) * d->width + x) * d->bytes;
        if (!std::equal (want.begin (), want.end (), p))
          {
            ADD_FAILURE () << "pixel (" << x << ", " << y << ") for offset (" << ox << ", "
                           << oy << ")";
            wrong++;
          }
      }
}

struct WrapCase
{
  int width, height, ox, oy;   // ox, oy as given
  // The remainder of the given offset by the size, with its sign kept: for -237 over a width of
  // 130 it is -107, and for 361 over a height of 150 it is 61.
  int eff_x, eff_y;            // the offset that takes effect
};

TEST_F (ChannelOpsTest, WrapAroundMovesEveryPixelModuloTheSize)
{
  const WrapCase cases[] = {
    { 100, 3, 10, 0, 10, 0 },      // columns 90..99 come back as 0..9
    { 100, 3, 250, 0, 50, 0 },
    { 100, 3, -30, 0, -30, 0 },
    { 130, 150, 37, -61, 37, -61 },
    { 130, 150, -237, 361, -107, 61 },
    { 192, 128, 64, -64, 64, -64 }, // whole tiles
  };
  for (const WrapCase &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.width << "x" << c.height << " by " << c.ox << ", "
                                        << c.oy);
      VeskImage *img = image (c.width, c.height);
      VeskLayer *layer = add_layer (img, c.width, c.height, RGBA_IMAGE, "L");
      pattern (D (layer), 3);
      // The offset changes the layer in place, so the snapshot has to be taken first.
      const auto before = pixels_of (D (layer));

      channel_ops_offset (img, D (layer), TRUE, OFFSET_TRANSPARENT, c.ox, c.oy);
      expect_offset (D (layer), before, c.eff_x, c.eff_y, true, {});
    }
}

TEST_F (ChannelOpsTest, OffsetThatMovesNothingRecordsNothing)
{
  VeskImage *img = image (100, 40);
  VeskLayer *layer = add_layer (img, 100, 40, RGB_IMAGE, "L");
  pattern (D (layer), 1);
  const auto before = pixels_of (D (layer));
  // Empties the history, so that an undo name found at the end could only come from the three
  // calls below.
  undo_free (img);

  // Both offsets are whole multiples of the size, 1 x 100 and -2 x 40, so wrapping brings the
  // pixels back to where they were. The next two calls cover a zero offset without wrapping and a
  // null drawable.
  channel_ops_offset (img, D (layer), TRUE, OFFSET_BACKGROUND, 100, -80);
  channel_ops_offset (img, D (layer), FALSE, OFFSET_BACKGROUND, 0, 0);
  channel_ops_offset (img, nullptr, FALSE, OFFSET_BACKGROUND, 5, 5);

  EXPECT_EQ (pixels_of (D (layer)), before);
  EXPECT_EQ (undo_get_undo_name (img), nullptr);
}

struct FillCase
{
  const char *what;
  int base_type, type, fill_type, ox, oy;
  // One byte per channel of the drawable type, alpha last where there is one.
  std::vector<guchar> fill;    // with the background colour (40, 120, 200)
};

TEST_F (ChannelOpsTest, VacatedPixelsTakeTheFillInTheDrawablesOwnType)
{
  palette_set_background (40, 120, 200);
  // The grey sum is 12 + 70.8 + 22 + 0.001 = 104.801, so rounding to the nearest would give 105
  // and fail. Types with alpha expect the background to be opaque, while the transparent fill
  // clears the colour bytes too.
  const FillCase cases[] = {
    { "transparent", RGB, RGBA_IMAGE, OFFSET_TRANSPARENT, 7, -5, { 0, 0, 0, 0 } },
    { "background with alpha", RGB, RGBA_IMAGE, OFFSET_BACKGROUND, -70, 9,
      { 40, 120, 200, 255 } },
    { "background", RGB, RGB_IMAGE, OFFSET_BACKGROUND, 0, 66, { 40, 120, 200 } },
    // Luminance: trunc (0.30·40 + 0.59·120 + 0.11·200 + 0.001).
    { "grey luminance", GRAY, GRAY_IMAGE, OFFSET_BACKGROUND, 3, 3, { 104 } },
    { "grey with alpha", GRAY, GRAYA_IMAGE, OFFSET_BACKGROUND, -3, 0, { 104, 255 } },
    // The nearest colormap entry, which is entry 1.
    { "indexed", INDEXED, INDEXED_IMAGE, OFFSET_BACKGROUND, 20, 1, { 1 } },
    { "clamped: all vacated", RGB, RGB_IMAGE, OFFSET_BACKGROUND, -150, 0, { 40, 120, 200 } },
  };
  for (const FillCase &c : cases)
    {
      SCOPED_TRACE (c.what);
      VeskImage *img = image (100, 80, c.base_type);
      if (c.base_type == INDEXED)
        {
          // Entry 1 differs from the background by one in green and in blue, so a search for an
          // exact match would not find it.
          const guchar cmap[9] = { 0, 0, 0, 40, 121, 199, 255, 255, 255 };
          std::copy (cmap, cmap + 9, img->cmap);
          img->num_cols = 3;
        }
      VeskLayer *layer = add_layer (img, 100, 80, c.type, "L");
      pattern (D (layer), 2);
      // Replaces the pattern with index 2, which lies within the three colours and differs from
      // the expected fill of 1, so that kept and vacated pixels can be told apart.
      if (c.base_type == INDEXED)
        fill (D (layer), { 2 });
      const auto before = pixels_of (D (layer));

      channel_ops_offset (img, D (layer), FALSE, c.fill_type, c.ox, c.oy);
      // An offset beyond the size counts as the size. For -150 over 100 columns it is -100, and
      // the source column x + 100 is then outside for any x, which leaves only fill.
      expect_offset (D (layer), before, std::clamp (c.ox, -100, 100), std::clamp (c.oy, -80, 80),
                     false, c.fill);
    }
}

TEST_F (ChannelOpsTest, OffsetIsOneImageModStepBothWays)
{
  VeskImage *img = image (90, 70);
  VeskLayer *layer = add_layer (img, 90, 70, RGBA_IMAGE, "L");
  pattern (D (layer), 5);
  const auto before = pixels_of (D (layer));
  // Starts from an empty history; otherwise the null name after one undo below would not show that
  // the offset was a single step.
  undo_free (img);

  channel_ops_offset (img, D (layer), FALSE, OFFSET_TRANSPARENT, 12, 30);
  const auto after = pixels_of (D (layer));
  EXPECT_STREQ (undo_get_undo_name (img), "image mod");

  // One undo must both restore the pixels and leave nothing more to undo.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (layer)), before);
  EXPECT_EQ (undo_get_undo_name (img), nullptr);
  ASSERT_TRUE (undo_redo (img));
  EXPECT_EQ (pixels_of (D (layer)), after);
}

TEST_F (ChannelOpsTest, OffsetChannelReportsItsNewBounds)
{
  VeskImage *img = image (80, 80);
  add_layer (img, 80, 80, RGB_IMAGE, "L");
  VeskChannel *channel = add_channel (img, "C", 0);
  fill_rect (D (channel), 0, 0, 10, 10, { 255 });
  // The rectangle was written straight into the pixels, so the cached box is marked stale to force
  // a scan.
  channel->bounds_known = FALSE;
  int x1, y1, x2, y2;
  // This call also caches the old box. If the offset left that cache standing, the second query
  // would still answer with the box that ends at 10.
  ASSERT_TRUE (channel_bounds (channel, &x1, &y1, &x2, &y2));
  EXPECT_EQ (x2, 10);

  channel_ops_offset (img, D (channel), FALSE, OFFSET_TRANSPARENT, 20, 30);
  ASSERT_TRUE (channel_bounds (channel, &x1, &y1, &x2, &y2));
  // The right and lower edges are exclusive: the 10 x 10 square moved to (20, 30) ends at (30,
  // 40). Vacated pixels must be 0, or the box would be larger.
  EXPECT_EQ ((std::vector<int>{ x1, y1, x2, y2 }), (std::vector<int>{ 20, 30, 30, 40 }));
}

// ---------------------------------------------------------------------------
// Duplication.

std::vector<std::string> layer_names (VeskImage *image)
{
  std::vector<std::string> names;
  for (GSList *l = image->layers; l; l = l->next)
    names.emplace_back (D (l->data)->name);
  return names;
}

std::vector<std::string> channel_names (VeskImage *image)
{
  std::vector<std::string> names;
  for (GSList *l = image->channels; l; l = l->next)
    names.emplace_back (D (l->data)->name);
  return names;
}

// Builds an image in which most properties differ from their neighbours, so that a mixed-up or
// forgotten copy shows.
TEST_F (ChannelOpsTest, DuplicateCopiesStacksNamesAndImageState)
{
  VeskImage *img = image (70, 50);
  // The two resolutions differ, so swapped axes would be noticed.
  vesk_image_set_resolution (img, 300, 150);

  VeskLayer *bottom = add_layer (img, 70, 50, RGB_IMAGE, "Background");
  pattern (D (bottom), 1);
  VeskLayer *top = add_layer (img, 30, 20, RGBA_IMAGE, "Top");
  pattern (D (top), 2);
  D (top)->offset_x = 5;
  D (top)->offset_y = -4;
  VeskLayerMask *mask = layer_create_mask (top, WHITE_MASK);
  vesk_image_add_layer_mask (img, top, mask);
  // Overwrites the white mask with a pattern; a newly made white mask in the copy would not match
  // it.
  pattern (&top->mask->channel.drawable, 3);
  Parasite *lp = parasite_new ("layer-note", 0, 3, "abc");
  vesk_drawable_attach_parasite (D (top), lp);
  parasite_free (lp);
  Parasite *ip = parasite_new ("image-note", 0, 3, "xyz");
  vesk_image_attach_parasite (img, ip);
  parasite_free (ip);

  VeskChannel *red = add_channel (img, "Red", 9);
  VeskChannel *green = add_channel (img, "Green", 0);
  pattern (D (green), 4);
  // Neither active item is the one added last, so a copy that just activates its latest layer or
  // channel fails.
  vesk_image_set_active_layer (img, bottom);
  vesk_image_set_active_channel (img, red);
  fill_rect (D (img->selection), 10, 10, 20, 5, { 255 });
  // The selection was painted directly, and its cached box must not be what the duplicate goes by.
  img->selection->bounds_known = FALSE;

  Guide *g1 = vesk_image_add_hguide (img);
  g1->position = 12;
  Guide *g2 = vesk_image_add_vguide (img);
  g2->position = 33;
  img->component_visible[1] = FALSE;
  img->component_active[2] = FALSE;
  img->quick_mask_on = TRUE;
  img->quick_mask_opacity = 0.25;
  img->quick_mask_colour[1] = 77;

  VeskImage *copy = keep (channel_ops_duplicate (img));
  ASSERT_NE (copy, nullptr);
  EXPECT_NE (copy, img);
  EXPECT_EQ (copy->base_type, RGB);
  EXPECT_EQ (copy->width, 70);
  EXPECT_EQ (copy->xresolution, 300);
  EXPECT_EQ (copy->yresolution, 150);

  // The same names in the same order, no "copy" suffix; each layer, mask
  // and channel belongs to the copy and holds the same pixels.
  EXPECT_EQ (layer_names (copy), layer_names (img));
  EXPECT_EQ (channel_names (copy), (std::vector<std::string>{ "Green", "Red" }));
  // The layer added last heads the list, so the first entry is Top and the next is Background.
  VeskLayer *top_dup = VESK_LAYER (copy->layers->data);
  VeskLayer *bottom_dup = VESK_LAYER (copy->layers->next->data);
  EXPECT_EQ (geometry (D (top_dup)), geometry (D (top)));
  EXPECT_EQ (pixels_of (D (top_dup)), pixels_of (D (top)));
  EXPECT_EQ (pixels_of (D (bottom_dup)), pixels_of (D (bottom)));
  ASSERT_NE (top_dup->mask, nullptr);
  EXPECT_STREQ (top_dup->mask->channel.drawable.name, top->mask->channel.drawable.name);
  // The mask's links must lead to the copy and its own layer. Links to the original would tie the
  // duplicate to objects with a separate lifetime.
  EXPECT_EQ (top_dup->mask->channel.drawable.image, copy);
  EXPECT_EQ (top_dup->mask->layer, top_dup);
  EXPECT_EQ (pixels_of (&top_dup->mask->channel.drawable),
             pixels_of (&top->mask->channel.drawable));
  // Walks both lists in step. The loop ends with the shorter one, so it relies on the name checks
  // above to show that the lengths agree.
  for (GSList *l = copy->channels, *m = img->channels; l && m; l = l->next, m = m->next)
    {
      EXPECT_EQ (D (l->data)->image, copy);
      EXPECT_EQ (pixels_of (D (l->data)), pixels_of (D (m->data)));
    }
  EXPECT_EQ (copy->active_layer, bottom_dup);
  ASSERT_NE (copy->active_channel, nullptr);
  EXPECT_STREQ (D (copy->active_channel)->name, "Red");

  // Selection pixels, with fresh caches.
  int x1, y1, x2, y2;
  EXPECT_TRUE (channel_bounds (copy->selection, &x1, &y1, &x2, &y2));
  // The 20 x 5 rectangle at (10, 10) has its exclusive corner at (30, 15).
  EXPECT_EQ ((std::vector<int>{ x1, y1, x2, y2 }), (std::vector<int>{ 10, 10, 30, 15 }));

  EXPECT_EQ (copy->component_visible[1], FALSE);
  EXPECT_EQ (copy->component_active[2], FALSE);
  EXPECT_EQ (copy->quick_mask_on, TRUE);
  EXPECT_EQ (copy->quick_mask_opacity, 0.25);
  EXPECT_EQ (copy->quick_mask_colour[1], 77);

  // Guides in reverse order.
  ASSERT_EQ (g_list_length (copy->guides), 2u);
  // The length was asserted first because both entries are read without a null check. The
  // horizontal guide, added first, leads the copy's list.
  const Guide *c1 = static_cast<const Guide *> (copy->guides->data);
  const Guide *c2 = static_cast<const Guide *> (copy->guides->next->data);
  EXPECT_EQ (c1->orientation, GUIDE_HORIZONTAL);
  EXPECT_EQ (c1->position, 12);
  EXPECT_EQ (c2->orientation, GUIDE_VERTICAL);
  EXPECT_EQ (c2->position, 33);

  // Drawable parasites come along, image parasites do not; no history.
  EXPECT_NE (vesk_drawable_find_parasite (D (top_dup), "layer-note"), nullptr);
  EXPECT_EQ (vesk_image_find_parasite (copy, "image-note"), nullptr);
  // Filling the copy with layers and channels must leave nothing to undo, yet recording has to be
  // on for later edits.
  EXPECT_EQ (undo_get_undo_name (copy), nullptr);
  EXPECT_TRUE (copy->undo_on);
  (void) green;
}

TEST_F (ChannelOpsTest, DuplicateOfAnIndexedImageKeepsItsColormap)
{
  VeskImage *img = image (20, 10, INDEXED);
  // Two entries of three bytes, 1, 11, 21 and 31, 41, 51. The values are distinct, so a shifted or
  // partly copied colormap would show.
  for (int i = 0; i < 6; i++)
    img->cmap[i] = guchar (10 * i + 1);
  img->num_cols = 2;
  VeskLayer *layer = add_layer (img, 20, 10, INDEXED_IMAGE, "Background", { 1 });

  VeskImage *copy = keep (channel_ops_duplicate (img));
  EXPECT_EQ (copy->base_type, INDEXED);
  EXPECT_EQ (copy->num_cols, 2);
  EXPECT_TRUE (std::equal (img->cmap, img->cmap + 6, copy->cmap));
  EXPECT_EQ (pixels_of (D (copy->layers->data)), pixels_of (D (layer)));
}

TEST_F (ChannelOpsTest, DuplicateFloatsTheFloatOverTheCopyOfItsTarget)
{
  VeskImage *img = image (60, 60);
  VeskLayer *base = add_layer (img, 60, 60, RGBA_IMAGE, "Base", { 10, 20, 30, 255 });
  // A second, fully transparent layer leaves the picture as it is but gives the float a wrong
  // target to land on, so the copy has to find the layer that matches Base.
  VeskLayer *other = add_layer (img, 60, 60, RGBA_IMAGE, "Other", { 0, 0, 0, 0 });
  VeskLayer *fl = layer_new (img, 10, 10, RGBA_IMAGE, "Float", 255, NORMAL_MODE);
  fill (D (fl), { 200, 0, 0, 255 });
  // The float covers columns and rows 5 to 14, which includes the pixel (7, 7) read below.
  D (fl)->offset_x = 5;
  D (fl)->offset_y = 5;
  floating_sel_attach (fl, D (base));
  ASSERT_EQ (img->floating_sel, fl);
  (void) other;

  // The projection as the original shows it, float composited.
  const auto shown = pixels_of (vesk_image_projection (img));

  VeskImage *copy = keep (channel_ops_duplicate (img));
  ASSERT_NE (copy->floating_sel, nullptr);
  VeskLayer *fl_dup = copy->floating_sel;
  EXPECT_STREQ (D (fl_dup)->name, "Float");
  ASSERT_NE (fl_dup->fs.drawable, nullptr);
  EXPECT_EQ (fl_dup->fs.drawable->image, copy);
  EXPECT_STREQ (fl_dup->fs.drawable->name, "Base");

  EXPECT_EQ (g_slist_length (copy->layers), g_slist_length (img->layers));
  // Counts how often the float stands in the copy's layer list; being copied as a layer and then
  // attached again would make it 2.
  int seen = 0;
  for (GSList *l = copy->layers; l; l = l->next)
    seen += l->data == fl_dup;
  EXPECT_EQ (seen, 1);
  EXPECT_EQ (layer_names (copy), layer_names (img));

  // The target holds its own pixels under the float; both show the same.
  EXPECT_EQ (pixel (fl_dup->fs.drawable, 7, 7), (std::vector<guchar>{ 10, 20, 30, 255 }));
  EXPECT_EQ (pixels_of (vesk_image_projection (copy)), shown);
  // The original is composited once more, since duplicating must not leave its float detached or
  // its pixels changed.
  EXPECT_EQ (pixels_of (vesk_image_projection (img)), shown);
}

TEST_F (ChannelOpsTest, DuplicateOfAFloatOverAChannelFloatsOverTheChannelsCopy)
{
  VeskImage *img = image (30, 30);
  add_layer (img, 30, 30, RGB_IMAGE, "Base", { 1, 2, 3 });
  add_channel (img, "Upper", 0);
  VeskChannel *lower = add_channel (img, "Lower", 0);
  // The float is grey with alpha, two bytes per pixel, although the image is RGB, because its
  // target is a channel.
  VeskLayer *fl = layer_new (img, 5, 5, GRAYA_IMAGE, "Float", 255, NORMAL_MODE);
  fill (D (fl), { 90, 255 });
  floating_sel_attach (fl, D (lower));
  ASSERT_EQ (img->floating_sel, fl);

  VeskImage *copy = keep (channel_ops_duplicate (img));
  ASSERT_NE (copy->floating_sel, nullptr);
  // The target must be looked up among the copy's channels here, not its layers, and the second
  // channel makes a wrong choice visible by name.
  VeskDrawable *target = copy->floating_sel->fs.drawable;
  ASSERT_NE (target, nullptr);
  EXPECT_EQ (target->image, copy);
  EXPECT_STREQ (target->name, "Lower");
  EXPECT_EQ (channel_names (copy), channel_names (img));
  // Base and the float: the float counts as a layer even when it lies over a channel.
  EXPECT_EQ (g_slist_length (copy->layers), 2u);
}

} // namespace
