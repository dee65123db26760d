// Preview caches of drawables.

#include "model/preview_cache.h"

#include "config/errors.h"
#include "config/vesk_check.h"
#include "pixels/temp_buf.h"

#include <cstdint>
#include <cstring>

// a goes before b exactly when it is strictly wider and strictly taller.
static bool goes_before (const PreviewCache *a, const PreviewCache *b)
{
  return a->width > b->width && a->height > b->height;
}

static void preview_cache_insert (GSList **plist, PreviewCache *item)
{
  GSList *prev = nullptr;
  for (GSList *l = *plist; l; prev = l, l = l->next)
    if (goes_before (item, static_cast<PreviewCache *> (l->data)))
      break;
  if (!prev)
    *plist = g_slist_prepend (*plist, item);
  else
    prev->next = g_slist_prepend (prev->next, item);
}

static void preview_cache_item_free (PreviewCache *item)
{
  temp_buf_free (item->preview);
  g_free (item);
}

// Drops the entry of smallest area, the one nearest the end among equals.
static void preview_cache_remove_smallest (GSList **plist)
{
  GSList *smallest = nullptr;
  std::int64_t smallest_area = 0;
  for (GSList *l = *plist; l; l = l->next)
    {
      auto *item = static_cast<PreviewCache *> (l->data);
      std::int64_t area = std::int64_t (item->width) * item->height;
      if (!smallest || area <= smallest_area)
        {
          smallest = l;
          smallest_area = area;
        }
    }
  if (!smallest)
    return;
  preview_cache_item_free (static_cast<PreviewCache *> (smallest->data));
  *plist = g_slist_delete_link (*plist, smallest);
}

// The cache holds at most PREVIEW_CACHE_SIZE entries once the new one is in.
static void preview_cache_make_room (GSList **plist)
{
  while (g_slist_length (*plist) >= guint (PREVIEW_CACHE_SIZE))
    preview_cache_remove_smallest (plist);
}

void vesk_preview_cache_add (GSList **plist, TempBuf *preview)
{
  vesk_return_if_fail (plist != nullptr);
  vesk_return_if_fail (preview != nullptr);

  preview_cache_make_room (plist);

  PreviewCache *item = g_new (PreviewCache, 1);
  item->preview = preview;
  item->width = preview->width;
  item->height = preview->height;
  preview_cache_insert (plist, item);
}

// Nearest pixel: destination (x, y) takes source (x·sw/width, y·sh/height).
static TempBuf *preview_scale (TempBuf *src, int width, int height)
{
  const int bytes = src->bytes;
  const int sw = src->width;
  const int sh = src->height;
  TempBuf *dest = temp_buf_new (width, height, bytes, 0, 0, nullptr);
  const guchar *s = temp_buf_data (src);
  guchar *d = temp_buf_data (dest);

  for (int y = 0; y < height; y++)
    {
      const guchar *row = s + std::int64_t (std::int64_t (y) * sh / height) * sw * bytes;
      for (int x = 0; x < width; x++)
        {
          const guchar *p = row + std::int64_t (x) * sw / width * bytes;
          std::memcpy (d, p, bytes);
          d += bytes;
        }
    }
  return dest;
}

TempBuf *vesk_preview_cache_get (GSList **plist, int width, int height)
{
  vesk_return_val_if_fail (plist != nullptr, nullptr);
  vesk_return_val_if_fail (width > 0 && height > 0, nullptr);

  PreviewCache *chosen = nullptr;
  for (GSList *l = *plist; l; l = l->next)
    {
      auto *item = static_cast<PreviewCache *> (l->data);
      if (item->width == width && item->height == height)
        return item->preview;
    }

  for (GSList *l = *plist; l; l = l->next)
    {
      auto *item = static_cast<PreviewCache *> (l->data);
      if (item->width < width || item->height < height)
        continue;
      if (!chosen || !goes_before (chosen, item))
        chosen = item;
    }
  if (!chosen)
    return nullptr;
  if (!chosen->preview)
    vesk_fatal_error ("vesk_preview_cache_get:: Invalid cache item");

  TempBuf *preview = preview_scale (chosen->preview, width, height);
  // The reduction is cached like any other preview, within the same limit:
  // requests at ever new sizes must not grow the cache without end.
  vesk_preview_cache_add (plist, preview);
  return preview;
}

void vesk_preview_cache_invalidate (GSList **plist)
{
  vesk_return_if_fail (plist != nullptr);

  for (GSList *l = *plist; l; l = l->next)
    preview_cache_item_free (static_cast<PreviewCache *> (l->data));
  g_slist_free (*plist);
  *plist = nullptr;
}
