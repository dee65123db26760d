// Channels: the bounds and emptiness caches, copies, properties, resizing
// and scaling, and previews.

#include "image_support.h"

#include "model/channel_mask.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "model/preview_cache.h"
#include "support/test_support.h"

using namespace image_test;

namespace {

class ChannelTest : public ImageTest
{
};

std::vector<int> bounds (VeskChannel *c, gboolean *found = nullptr)
{
  int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  gboolean f = channel_bounds (c, &x1, &y1, &x2, &y2);
  if (found)
    *found = f;
  return { x1, y1, x2, y2 };
}

} // namespace

TEST_F (ChannelTest, NewChannelsAnswerFromTheirCaches)
{
  VeskImage *img = image (100, 80);
  VeskChannel *channel = add_channel (img, "c");

  // Pixels written behind the caches' back are not read: the cache answers.
  fill_rect (D (channel), 10, 10, 5, 5, { 255 });
  channel->bounds_known = TRUE;
  channel->empty = TRUE;
  gboolean found = TRUE;
  EXPECT_EQ (bounds (channel, &found), (std::vector<int>{ 0, 0, 100, 80 }));
  EXPECT_FALSE (found);
  EXPECT_TRUE (channel_is_empty (channel));
  EXPECT_EQ (channel_value (channel, 12, 12), 0);

  // Once invalidated the pixels are scanned and the box cached.
  channel_invalidate_bounds (channel);
  EXPECT_EQ (channel_value (channel, 12, 12), 255);
  EXPECT_FALSE (channel_is_empty (channel));
  EXPECT_FALSE (channel->bounds_known);   // the emptiness scan caches nothing then
  EXPECT_EQ (bounds (channel, &found), (std::vector<int>{ 10, 10, 15, 15 }));
  EXPECT_TRUE (found);
  EXPECT_TRUE (channel->bounds_known);
  EXPECT_EQ (channel_value (channel, 9, 12), 0);
  EXPECT_EQ (channel_value (channel, -1, -1), 0);

  // An all-zero scan makes the mask known empty with the whole box.
  fill (D (channel), { 0 });
  channel_invalidate_bounds (channel);
  channel->boundary_known = FALSE;
  EXPECT_TRUE (channel_is_empty (channel));
  EXPECT_TRUE (channel->bounds_known);
  EXPECT_TRUE (channel->boundary_known);
  EXPECT_EQ (bounds (channel), (std::vector<int>{ 0, 0, 100, 80 }));
}

TEST_F (ChannelTest, BoundsAcrossTilesAndTheCornerShortcut)
{
  VeskImage *img = image (200, 150);
  VeskChannel *channel = add_channel (img, "c");

  struct Case
  {
    int x, y, w, h;
    std::vector<int> expected;
  };
  const Case cases[] = {
    { 0, 0, 1, 1, { 0, 0, 1, 1 } },
    { 199, 149, 1, 1, { 199, 149, 200, 150 } },
    { 60, 60, 10, 10, { 60, 60, 70, 70 } },       // across four tiles
    { 3, 70, 190, 2, { 3, 70, 193, 72 } },
    { 0, 0, 200, 150, { 0, 0, 200, 150 } },
  };
  for (const Case &c : cases)
    {
      fill (D (channel), { 0 });
      fill_rect (D (channel), c.x, c.y, c.w, c.h, { 1 });
      channel_invalidate_bounds (channel);
      EXPECT_EQ (bounds (channel), c.expected);
    }

  // Two non-zero corners of a portion take the whole portion: the box
  // still holds every non-zero pixel.
  fill (D (channel), { 0 });
  fill_rect (D (channel), 64, 64, 1, 1, { 9 });
  fill_rect (D (channel), 127, 127, 1, 1, { 9 });
  channel_invalidate_bounds (channel);
  EXPECT_EQ (bounds (channel), (std::vector<int>{ 64, 64, 128, 128 }));
}

TEST_F (ChannelTest, CopiesKeepPixelsCachesAndNames)
{
  VeskImage *img = image (20, 20);
  add_layer (img, 20, 20, RGB_IMAGE, "bg");   // names are compared from now on

  struct Case
  {
    const char *name;
    const char *expected;
  };
  const Case cases[] = {
    { "Mask copy", "Mask copy#2" },
    { "Mask#3", "Mask#4" },
    { "Mask#03", "Mask#03 copy" },
    { "Mask#0", "Mask#0 copy" },
    // "Mask copy" is the first channel's name already.
    { "Mask", "Mask copy#2" },
  };
  for (const Case &c : cases)
    {
      VeskChannel *src = add_channel (img, c.name);
      VeskChannel *copy = channel_copy (src);
      EXPECT_STREQ (channel_get_name (copy), c.expected);
      g_object_unref (g_object_ref_sink (copy));
    }

  VeskChannel *src = add_channel (img, "Saved");
  src->drawable.visible = FALSE;
  src->show_masked = FALSE;
  channel_set_opacity (src, 40);
  fill_rect (D (src), 5, 6, 3, 2, { 200 });
  channel_invalidate_bounds (src);
  ASSERT_EQ (bounds (src), (std::vector<int>{ 5, 6, 8, 8 }));
  Parasite *p = parasite_new ("keep", 1, 1, "k");
  parasite_list_add (D (src)->parasites, p);
  parasite_free (p);

  VeskChannel *copy = channel_ref (channel_copy (src));
  EXPECT_EQ (byte_at (D (copy), 6, 7), 200);
  EXPECT_EQ (copy->opacity, src->opacity);
  EXPECT_FALSE (copy->drawable.visible);
  EXPECT_FALSE (copy->show_masked);
  EXPECT_NE (parasite_list_find (D (copy)->parasites, "keep"), nullptr);
  // Not the "empty" of a new channel: the copy has the source's pixels.
  EXPECT_FALSE (channel_is_empty (copy));
  EXPECT_EQ (bounds (copy), (std::vector<int>{ 5, 6, 8, 8 }));
  EXPECT_EQ (channel_value (copy, 5, 6), 200);
  channel_unref (copy);
}

TEST_F (ChannelTest, Properties)
{
  VeskImage *img = image ();
  VeskChannel *channel = add_channel (img, "c");
  channel->opacity = 10;

  struct Case
  {
    int percent;
    int stored;
  };
  for (const Case &c : { Case{ 50, 127 }, Case{ 101, 127 }, Case{ -1, 127 }, Case{ 100, 255 },
                         Case{ 0, 0 } })
    {
      channel_set_opacity (channel, c.percent);
      EXPECT_EQ (channel_get_opacity (channel), c.stored) << c.percent;
    }

  const guchar blue[3] = { 0, 0, 255 };
  channel_set_color (channel, blue);
  channel_set_color (channel, nullptr);
  EXPECT_EQ (channel_get_color (channel)[2], 255);
  EXPECT_EQ (channel_toggle_visibility (channel), FALSE);
  EXPECT_EQ (channel_toggle_visibility (channel), TRUE);
  EXPECT_GT (channel_get_tattoo (channel), 0);
  EXPECT_EQ (vesk_image_get_channel_by_tattoo (img, channel_get_tattoo (channel)), channel);
  EXPECT_EQ (vesk_image_get_channel_by_name (img, "c"), channel);
  EXPECT_EQ (vesk_image_get_channel_by_name (img, "C"), nullptr);

  VeskChannel *mask = img->selection;
  EXPECT_STREQ (channel_get_name (mask), "Selection Mask");
  EXPECT_EQ (mask->opacity, 127);
  EXPECT_EQ (vesk_image_get_channel_index (img, mask), -1);
  // Its tiles come out zero-filled.
  EXPECT_EQ (byte_at (D (mask), 99, 99), 0);
}

TEST_F (ChannelTest, ResizeClearsWhatTheOldPixelsDoNotCover)
{
  VeskImage *img = image (10, 10);
  VeskChannel *channel = add_channel (img, "c", 255);

  ASSERT_TRUE (channel_resize (channel, 20, 20, 5, 5));
  EXPECT_EQ (D (channel)->width, 20);
  EXPECT_FALSE (channel->bounds_known);
  EXPECT_EQ (bounds (channel), (std::vector<int>{ 5, 5, 15, 15 }));
  for (int i : { 0, 4, 15, 19 })
    {
      EXPECT_EQ (byte_at (D (channel), i, 10), 0) << i;
      EXPECT_EQ (byte_at (D (channel), 10, i), 0) << i;
    }

  // Shrinking at negative offsets: every new pixel is old, nothing is left
  // undefined.
  VeskChannel *ramp = add_channel (img, "r");
  for (int x = 0; x < 10; x++)
    fill_rect (D (ramp), x, 0, 1, 10, { guchar (x * 10 + 1) });
  ASSERT_TRUE (channel_resize (ramp, 5, 5, -2, -2));
  for (int x = 0; x < 5; x++)
    EXPECT_EQ (byte_at (D (ramp), x, 4), (x + 2) * 10 + 1);

  // Shrinking where the old pixels fall short of the new plane: the rest
  // is 0, not whatever the new tiles held.
  VeskChannel *part = add_channel (img, "p", 255);
  ASSERT_TRUE (channel_resize (part, 8, 8, -5, -5));
  EXPECT_EQ (byte_at (D (part), 4, 4), 255);
  EXPECT_EQ (byte_at (D (part), 5, 5), 0);
  EXPECT_EQ (byte_at (D (part), 7, 0), 0);
  EXPECT_EQ (bounds (part), (std::vector<int>{ 0, 0, 5, 5 }));

  vesk_test::LogCapture log;
  EXPECT_FALSE (channel_resize (part, 0, 5, 0, 0));
  EXPECT_FALSE (channel_resize (part, 5, -5, 0, 0));
  EXPECT_FALSE (channel_resize (part, 5, 5, G_MININT, 0));
  EXPECT_EQ (D (part)->width, 8);
}

TEST_F (ChannelTest, ScaleResamplesAndForgetsTheBounds)
{
  VeskImage *img = image (40, 40);
  VeskChannel *channel = add_channel (img, "c");
  fill_rect (D (channel), 0, 0, 20, 40, { 255 });
  channel_invalidate_bounds (channel);
  ASSERT_EQ (bounds (channel), (std::vector<int>{ 0, 0, 20, 40 }));

  ASSERT_TRUE (channel_scale (channel, 20, 10));
  EXPECT_EQ (D (channel)->width, 20);
  EXPECT_EQ (D (channel)->height, 10);
  EXPECT_FALSE (channel->bounds_known);
  EXPECT_EQ (byte_at (D (channel), 2, 5), 255);
  EXPECT_EQ (byte_at (D (channel), 17, 5), 0);
  EXPECT_FALSE (channel_scale (channel, 0, 0));
}

TEST_F (ChannelTest, PreviewsPrimeTheCacheAtFullSize)
{
  VeskImage *img = image (100, 100);
  VeskChannel *channel = add_channel (img, "c", 0);
  fill_rect (D (channel), 0, 0, 50, 100, { 255 });

  MaskBuf *small = channel_preview (channel, 10, 10);
  ASSERT_NE (small, nullptr);
  EXPECT_EQ (small->width, 10);
  EXPECT_EQ (small->bytes, 1);
  const guchar *data = mask_buf_data (small);
  EXPECT_EQ (data[5 * 10 + 1], 255);
  EXPECT_EQ (data[5 * 10 + 8], 0);

  // The 112 × 112 preview came first and stays, the 10 × 10 beside it.
  GSList *cache = D (channel)->preview_cache;
  ASSERT_EQ (g_slist_length (cache), 2u);
  EXPECT_EQ (static_cast<PreviewCache *> (cache->data)->width, 112);
  EXPECT_EQ (static_cast<PreviewCache *> (cache->next->data)->width, 10);
  EXPECT_EQ (channel_preview (channel, 10, 10), small);

  // A change of pixels drops the cache at the next build.
  drawable_update (D (channel), 0, 0, 1, 1);
  MaskBuf *again = channel_preview (channel, 112, 112);
  ASSERT_NE (again, nullptr);
  EXPECT_EQ (g_slist_length (D (channel)->preview_cache), 1u);

  // A preview larger than the channel is one-to-one at least.
  MaskBuf *large = channel_make_preview (channel, 200, 200);
  EXPECT_EQ (large->width, 200);
}
