// Channels as masks: cached bounds and emptiness, values, mask undo.

#include "model/channel_mask.h"

#include "config/vesk_check.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// First and last non-zero byte of a row, or -1: whole words at a time.
static int first_nonzero (const guchar *row, int n)
{
  int i = 0;
  for (; i + 8 <= n; i += 8)
    {
      std::uint64_t word;
      std::memcpy (&word, row + i, 8);
      if (word)
        break;
    }
  for (; i < n; i++)
    if (row[i])
      return i;
  return -1;
}

static int last_nonzero (const guchar *row, int n)
{
  int i = n;
  for (; i >= 8; i -= 8)
    {
      std::uint64_t word;
      std::memcpy (&word, row + i - 8, 8);
      if (word)
        break;
    }
  for (; i > 0; i--)
    if (row[i - 1])
      return i - 1;
  return -1;
}

// TRUE when n bytes are all 0: 32 bytes a step, which the compiler turns
// into vector loads.
static bool all_zero (const guchar *p, size_t n)
{
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    {
      std::uint64_t w[4];
      std::memcpy (w, p + i, 32);
      if (w[0] | w[1] | w[2] | w[3])
        return false;
    }
  for (; i < n; i++)
    if (p[i])
      return false;
  return true;
}

// TRUE when the portion of the walk is all 0; whole tiles are one block.
static bool portion_is_zero (const PixelRegion &pr)
{
  if (pr.rowstride == pr.w)
    return all_zero (pr.data, size_t (pr.w) * size_t (pr.h));
  const guchar *row = pr.data;
  for (int y = 0; y < pr.h; y++, row += pr.rowstride)
    if (!all_zero (row, size_t (pr.w)))
      return false;
  return true;
}

gboolean channel_bounds (VeskChannel *mask, int *x1, int *y1, int *x2, int *y2)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (mask), FALSE);
  vesk_return_val_if_fail (x1 && y1 && x2 && y2, FALSE);

  if (mask->bounds_known)
    {
      *x1 = mask->x1;
      *y1 = mask->y1;
      *x2 = mask->x2;
      *y2 = mask->y2;
      return !mask->empty;
    }

  const int width = mask->drawable.width;
  const int height = mask->drawable.height;
  // The running box; tx2 and ty2 are inclusive.
  int tx1 = width, ty1 = height, tx2 = 0, ty2 = 0;

  PixelRegion maskPR;
  pixel_region_init (&maskPR, mask->drawable.tiles, 0, 0, width, height, FALSE);
  for (PixelRegionIterator *pr = pixel_regions_register (1, &maskPR); pr;
       pr = pixel_regions_process (pr))
    {
      const int x = maskPR.x, y = maskPR.y;
      const int w = maskPR.w, h = maskPR.h;
      if (x >= tx1 && x + w - 1 <= tx2 && y >= ty1 && y + h - 1 <= ty2)
        continue;

      const guchar *data = maskPR.data;
      if (data[0] && data[(h - 1) * maskPR.rowstride + (w - 1)])
        {
          tx1 = std::min (tx1, x);
          ty1 = std::min (ty1, y);
          tx2 = std::max (tx2, x + w - 1);
          ty2 = std::max (ty2, y + h - 1);
          continue;
        }
      if (portion_is_zero (maskPR))
        continue;

      for (int row = 0; row < h; row++, data += maskPR.rowstride)
        {
          int first = first_nonzero (data, w);
          if (first < 0)
            continue;
          int last = last_nonzero (data, w);
          tx1 = std::min (tx1, x + first);
          tx2 = std::max (tx2, x + last);
          ty1 = std::min (ty1, y + row);
          ty2 = std::max (ty2, y + row);
        }
    }

  tx2 = std::clamp (tx2 + 1, 0, width);
  ty2 = std::clamp (ty2 + 1, 0, height);

  if (tx1 == width && ty1 == height)
    {
      mask->empty = TRUE;
      mask->x1 = 0;
      mask->y1 = 0;
      mask->x2 = width;
      mask->y2 = height;
    }
  else
    {
      mask->empty = FALSE;
      mask->x1 = tx1;
      mask->y1 = ty1;
      mask->x2 = tx2;
      mask->y2 = ty2;
    }
  mask->bounds_known = TRUE;

  *x1 = mask->x1;
  *y1 = mask->y1;
  *x2 = mask->x2;
  *y2 = mask->y2;
  return !mask->empty;
}

gboolean channel_is_empty (VeskChannel *mask)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (mask), FALSE);

  if (mask->bounds_known)
    return mask->empty;

  PixelRegion maskPR;
  pixel_region_init (&maskPR, mask->drawable.tiles, 0, 0, mask->drawable.width,
                     mask->drawable.height, FALSE);
  for (PixelRegionIterator *pr = pixel_regions_register (1, &maskPR); pr;
       pr = pixel_regions_process (pr))
    {
      if (!portion_is_zero (maskPR))
        {
          pixel_regions_process_stop (pr);
          return FALSE;
        }
    }

  g_free (mask->segs_in);
  g_free (mask->segs_out);
  mask->segs_in = mask->segs_out = nullptr;
  mask->num_segs_in = mask->num_segs_out = 0;
  mask->empty = TRUE;
  mask->boundary_known = TRUE;
  mask->bounds_known = TRUE;
  mask->x1 = 0;
  mask->y1 = 0;
  mask->x2 = mask->drawable.width;
  mask->y2 = mask->drawable.height;
  return TRUE;
}

int channel_value (VeskChannel *mask, int x, int y)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (mask), 0);

  if (mask->bounds_known)
    {
      if (mask->empty || x < mask->x1 || x >= mask->x2 || y < mask->y1 || y >= mask->y2)
        return 0;
    }
  else if (x < 0 || x >= mask->drawable.width || y < 0 || y >= mask->drawable.height)
    return 0;

  Tile *tile = tile_manager_get_tile (mask->drawable.tiles, x, y, TRUE, FALSE);
  int value = *tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
  tile_release (tile, FALSE);
  return value;
}

void channel_invalidate_bounds (VeskChannel *mask)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));
  mask->bounds_known = FALSE;
}

void channel_push_undo (VeskChannel *mask)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (mask));

  VeskImage *image = mask->drawable.image;
  if (image)
    {
      MaskUndo *record = g_new (MaskUndo, 1);
      record->tiles = nullptr;
      record->x = 0;
      record->y = 0;

      int x1, y1, x2, y2;
      if (channel_bounds (mask, &x1, &y1, &x2, &y2))
        {
          record->tiles = tile_manager_new (x2 - x1, y2 - y1, 1);
          PixelRegion srcPR, destPR;
          pixel_region_init (&srcPR, mask->drawable.tiles, x1, y1, x2 - x1, y2 - y1, FALSE);
          pixel_region_init (&destPR, record->tiles, 0, 0, x2 - x1, y2 - y1, TRUE);
          copy_region (&srcPR, &destPR);
          record->x = x1;
          record->y = y1;
        }
      undo_push_mask (image, record);
      vimage_mask_invalidate (image);
    }

  vesk_drawable_invalidate_preview (&mask->drawable);
}
