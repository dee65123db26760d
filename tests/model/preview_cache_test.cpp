// Preview caches: order, the limit, exact hits and reductions.

#include "model/preview_cache.h"
#include "pixels/temp_buf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A one-byte preview whose every pixel is the value.
TempBuf *preview (int size, guchar value)
{
  return temp_buf_new (size, size, 1, 0, 0, &value);
}

std::vector<int> widths (GSList *cache)
{
  std::vector<int> out;
  for (GSList *l = cache; l; l = l->next)
    out.push_back (static_cast<PreviewCache *> (l->data)->width);
  return out;
}

} // namespace

TEST (PreviewCache, LargerPreviewsGoFirst)
{
  GSList *cache = nullptr;
  vesk_preview_cache_add (&cache, preview (112, 1));
  vesk_preview_cache_add (&cache, preview (50, 2));
  vesk_preview_cache_add (&cache, preview (80, 3));
  EXPECT_EQ (widths (cache), (std::vector<int>{ 112, 80, 50 }));

  // Not strictly taller: a 120 × 50 preview does not go before 112 × 112.
  vesk_preview_cache_add (&cache, temp_buf_new (120, 50, 1, 0, 0, nullptr));
  EXPECT_EQ (widths (cache), (std::vector<int>{ 112, 80, 50, 120 }));
  vesk_preview_cache_invalidate (&cache);
  EXPECT_EQ (cache, nullptr);
}

TEST (PreviewCache, ExactHitsAndReductionsOfTheBestLargerPreview)
{
  GSList *cache = nullptr;
  TempBuf *big = preview (112, 1);
  vesk_preview_cache_add (&cache, big);
  vesk_preview_cache_add (&cache, preview (50, 2));

  EXPECT_EQ (vesk_preview_cache_get (&cache, 112, 112), big);

  // 40 × 40 comes from the 112 × 112 preview: the later 50 × 50 one does
  // not replace a choice that is strictly larger than it.
  TempBuf *small = vesk_preview_cache_get (&cache, 40, 40);
  ASSERT_NE (small, nullptr);
  EXPECT_EQ (small->width, 40);
  EXPECT_EQ (small->bytes, 1);
  EXPECT_EQ (temp_buf_data (small)[0], 1);
  EXPECT_EQ (widths (cache), (std::vector<int>{ 112, 50, 40 }));
  EXPECT_EQ (vesk_preview_cache_get (&cache, 40, 40), small);

  // A later candidate that the choice is not strictly larger than in both
  // directions replaces it.
  vesk_preview_cache_add (&cache, temp_buf_new (120, 50, 1, 0, 0, (const guchar *) "\x07"));
  TempBuf *wide = vesk_preview_cache_get (&cache, 50, 45);
  ASSERT_NE (wide, nullptr);
  EXPECT_EQ (temp_buf_data (wide)[0], 7);

  EXPECT_EQ (vesk_preview_cache_get (&cache, 200, 200), nullptr);
  EXPECT_EQ (vesk_preview_cache_get (&cache, 121, 10), nullptr);

  vesk_preview_cache_invalidate (&cache);
  EXPECT_EQ (vesk_preview_cache_get (&cache, 10, 10), nullptr);
}

TEST (PreviewCache, NearestPixelReduction)
{
  // A 4 × 2 RGB preview reduced to 2 × 1 takes source (0, 0) and (2, 0).
  const guchar pixels[] = { 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4,
                            5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8 };
  TempBuf *src = temp_buf_new (4, 2, 3, 0, 0, nullptr);
  std::memcpy (temp_buf_data (src), pixels, sizeof pixels);
  GSList *cache = nullptr;
  vesk_preview_cache_add (&cache, src);
  TempBuf *out = vesk_preview_cache_get (&cache, 2, 1);
  ASSERT_NE (out, nullptr);
  const guchar *d = temp_buf_data (out);
  EXPECT_EQ ((std::vector<guchar> (d, d + 6)), (std::vector<guchar>{ 1, 1, 1, 3, 3, 3 }));
  vesk_preview_cache_invalidate (&cache);
}

TEST (PreviewCache, AtMostSixPreviewsSmallestGoesFirst)
{
  GSList *cache = nullptr;
  for (int size : { 100, 90, 10, 70, 60, 50 })
    vesk_preview_cache_add (&cache, preview (size, 0));
  EXPECT_EQ (widths (cache), (std::vector<int>{ 100, 90, 70, 60, 50, 10 }));

  vesk_preview_cache_add (&cache, preview (20, 0));
  EXPECT_EQ (widths (cache), (std::vector<int>{ 100, 90, 70, 60, 50, 20 }));

  // Of equal areas, the one nearest the end goes.
  vesk_preview_cache_invalidate (&cache);
  for (int i = 0; i < 6; i++)
    vesk_preview_cache_add (&cache, preview (30, guchar (i)));
  vesk_preview_cache_add (&cache, preview (30, 9));
  ASSERT_EQ (g_slist_length (cache), 6u);
  std::vector<int> values;
  for (GSList *l = cache; l; l = l->next)
    values.push_back (temp_buf_data (static_cast<PreviewCache *> (l->data)->preview)[0]);
  EXPECT_EQ (values, (std::vector<int>{ 0, 1, 2, 3, 4, 9 }));

  // Reductions are held to the same limit: asking for ever new sizes does
  // not grow the cache.
  vesk_preview_cache_invalidate (&cache);
  vesk_preview_cache_add (&cache, preview (112, 0));
  for (int size = 1; size <= 40; size++)
    ASSERT_NE (vesk_preview_cache_get (&cache, size, size), nullptr);
  EXPECT_EQ (g_slist_length (cache), 6u);
  EXPECT_EQ (widths (cache).front (), 112);
  vesk_preview_cache_invalidate (&cache);
}
