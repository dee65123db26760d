// The image map of the dialog-style colour tools.

#include "colour/image_map.h"

#include "platform/intl.h"
#include "display/vdisplay.h"
#include "model/image_enums.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/paint_funcs.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/vesk_lut.h"
#include "pixels/tile_manager.h"

// Runs a pixel operation over the selected area in portions from an idle handler, so a preview
// builds up between other events. image_map_apply saves the area, then registers a walk over the
// saved tiles and a result buffer; image_map_do computes one portion per call and composites it
// into the drawable. Since a run reads the saved tiles and not the drawable, repeated previews do
// not add up. The map ends with commit, which drains the walk and hands the saved tiles to undo,
// or with abort, which copies them back; both free it.
static void stop_work (ImageMap *map)
{
  if (map->idle_id)
    g_source_remove (map->idle_id);
  map->idle_id = 0;
  if (map->walk)
    pixel_regions_process_stop (map->walk);
  map->walk = nullptr;
  map->working = FALSE;
}

// Copies the saved pixels back over their area and queues it.
static void restore_saved (ImageMap *map)
{
  TileManager *saved = map->undo_tiles;
  // The drawable's pixel size can change while the map lives. Saved rows of another pixel size
  // cannot be copied over its pixels, so nothing is restored then.
  if (saved->bpp != vesk_drawable_bytes (map->drawable))
    return;
  PixelRegion src, dest;
  pixel_region_init (&src, saved, 0, 0, saved->width, saved->height, FALSE);
  pixel_region_init (&dest, vesk_drawable_data (map->drawable), saved->x, saved->y,
                     saved->width, saved->height, TRUE);
  copy_region (&src, &dest);
  drawable_update (map->drawable, saved->x, saved->y, saved->width, saved->height);
}

// The caller has already handed on or destroyed undo_tiles; only the result buffer is still the
// map's own here.
static void free_map (ImageMap *map)
{
  if (map->dest_tiles)
    tile_manager_destroy (map->dest_tiles);
  g_free (map);
}

void image_map_apply_lut (PixelRegion *srcPR, PixelRegion *destPR, void *lut)
{
  vesk_lut_process_swapped (srcPR, destPR, static_cast<VeskLut *> (lut));
}

ImageMap *image_map_create (VDisplay *display, VeskDrawable *drawable)
{
  // The zeroed record means no tiles, no walk and no idle source, which is what the other
  // functions test for.
  ImageMap *map = g_new0 (ImageMap, 1);
  map->display = display;
  map->drawable = drawable;
  return map;
}

void image_map_apply (ImageMap *map, ImageMapApplyFunc apply_func, void *user_data)
{
  map->apply_func = apply_func;
  map->user_data = user_data;
  // An unfinished run is dropped before its two regions are set up again; the tiles stay for
  // reuse.
  if (map->working)
    stop_work (map);
  if (!vesk_drawable_vimage (map->drawable))
    return;

  int x1, y1, x2, y2;
  vesk_drawable_mask_bounds (map->drawable, &x1, &y1, &x2, &y2);
  const int w = x2 - x1, h = y2 - y1;
  // An area that lies wholly outside the drawable has nothing to work.
  if (w <= 0 || h <= 0)
    return;

  const int bytes = vesk_drawable_bytes (map->drawable);
  TileManager *saved = map->undo_tiles;
  bool copy = !saved;
  // The selection changed since the last run. If the corner moves from (0, 0) to (10, 0) at the
  // same size, the old pixels go back and the same tiles are filled from the new place. Restoring
  // first keeps adjusted pixels out of the new copy where the two areas overlap.
  if (saved && (saved->x != x1 || saved->y != y1 || saved->width != w || saved->height != h))
    {
      restore_saved (map);
      if (saved->width != w || saved->height != h || saved->bpp != bytes)
        {
          tile_manager_destroy (saved);
          map->undo_tiles = saved = nullptr;
        }
      copy = true;
    }
  if (!saved)
    saved = map->undo_tiles = tile_manager_new (w, h, bytes);
  if (copy)
    {
      PixelRegion src, dest;
      pixel_region_init (&src, vesk_drawable_data (map->drawable), x1, y1, w, h, FALSE);
      pixel_region_init (&dest, saved, 0, 0, w, h, TRUE);
      copy_region (&src, &dest);
      saved->x = x1;
      saved->y = y1;
    }

  if (map->dest_tiles
      && (map->dest_tiles->width != w || map->dest_tiles->height != h
          || map->dest_tiles->bpp != bytes))
    {
      tile_manager_destroy (map->dest_tiles);
      map->dest_tiles = nullptr;
    }
  if (!map->dest_tiles)
    map->dest_tiles = tile_manager_new (w, h, bytes);

  pixel_region_init (&map->src_region, map->undo_tiles, 0, 0, w, h, FALSE);
  pixel_region_init (&map->dest_region, map->dest_tiles, 0, 0, w, h, TRUE);
  map->walk = pixel_regions_register (2, &map->src_region, &map->dest_region);
  if (!map->walk)
    return;
  map->working = TRUE;
  map->idle_id = g_idle_add (image_map_do, map);
}

gboolean image_map_do (gpointer data)
{
  ImageMap *map = static_cast<ImageMap *> (data);
  VeskImage *image = vesk_drawable_vimage (map->drawable);
  if (!image || !map->walk)
    {
      // Returning FALSE already removes this idle source, so the id is cleared first to keep
      // stop_work from removing it a second time.
      map->idle_id = 0;
      stop_work (map);
      return FALSE;
    }

  map->apply_func (&map->src_region, &map->dest_region, map->user_data);

  // The portion in area coordinates, then in drawable coordinates.
  const int px = map->dest_region.x, py = map->dest_region.y;
  const int w = map->dest_region.w, h = map->dest_region.h;
  // With the area's corner at (40, 20), a portion at (64, 0) of the tiles lands at (104, 20) of
  // the drawable.
  const int x = px + map->undo_tiles->x, y = py + map->undo_tiles->y;

  // The walk keeps the destination tile locked for writing; the composite
  // reads the same pixels through a region of its own.
  PixelRegion result;
  pixel_region_init_data (&result, map->dest_region.data, map->dest_region.bytes,
                          map->dest_region.rowstride, x, y, w, h);
  vesk_image_apply_image (image, map->drawable, &result, FALSE, 255, REPLACE_MODE, nullptr, x, y);

  if (map->display)
    {
      drawable_update (map->drawable, x, y, w, h);
      vdisplay_flush_now (map->display);
    }

  // Advancing the walk moves both regions to the next portion, so it has to wait until the
  // composite has read this one.
  map->walk = pixel_regions_process (map->walk);
  if (map->walk)
    return TRUE;
  map->working = FALSE;
  map->idle_id = 0;
  // Without a display the portions were not reported one by one, so the whole area is queued once
  // here.
  if (!map->display)
    drawable_update (map->drawable, map->undo_tiles->x, map->undo_tiles->y,
                     map->undo_tiles->width, map->undo_tiles->height);
  vdisplays_flush ();
  return FALSE;
}

void image_map_commit (ImageMap *map)
{
  if (!map)
    return;
  if (map->working)
    {
      // The source goes first, so that the loop below is the only caller of the step. The loop
      // ends after the last portion, or at once if the drawable has lost its image.
      if (map->idle_id)
        g_source_remove (map->idle_id);
      map->idle_id = 0;
      while (image_map_do (map))
        ;
    }
  if (map->undo_tiles)
    {
      TileManager *saved = map->undo_tiles;
      // The undo step takes the saved tiles over, so they are destroyed here only when there is no
      // image to record one in.
      if (vesk_drawable_vimage (map->drawable))
        drawable_push_undo (map->drawable, saved->x, saved->y, saved->x + saved->width,
                            saved->y + saved->height, saved, FALSE);
      else
        tile_manager_destroy (saved);
      map->undo_tiles = nullptr;
    }
  free_map (map);
}

void image_map_abort (ImageMap *map)
{
  if (!map)
    return;
  if (map->working)
    stop_work (map);
  if (map->undo_tiles)
    {
      if (vesk_drawable_vimage (map->drawable))
        {
          if (map->undo_tiles->bpp == vesk_drawable_bytes (map->drawable))
            restore_saved (map);
          else
            g_message ("%s", _("image depth change, unable to restore original image"));
        }
      tile_manager_destroy (map->undo_tiles);
      map->undo_tiles = nullptr;
    }
  free_map (map);
}

guchar *image_map_get_color_at (ImageMap *map, int x, int y)
{
  if (!map)
    return nullptr;
  if (!map->undo_tiles)
    return vesk_drawable_get_color_at (map->drawable, x, y);

  VeskImage *image = vesk_drawable_vimage (map->drawable);
  // An indexed pixel needs its image to be turned into a colour.
  if (!image && vesk_drawable_indexed (map->drawable))
    return nullptr;
  TileManager *saved = map->undo_tiles;
  const int sx = x - saved->x, sy = y - saved->y;
  if (sx < 0 || sy < 0 || sx >= saved->width || sy >= saved->height)
    return nullptr;

  guchar *dest = g_new (guchar, 5);
  Tile *tile = tile_manager_get_tile (saved, sx, sy, TRUE, FALSE);
  const guchar *src = tile_data_pointer (tile, sx % TILE_WIDTH, sy % TILE_HEIGHT);
  const int type = vesk_drawable_type (map->drawable);
  vesk_image_get_color (image, type, dest, src);
  const int bpp = tile_bpp (tile);
  // Where the type has alpha it is the pixel's last byte, byte 3 of RGBA or byte 1 of grey with
  // alpha; other types count as opaque.
  dest[3] = (type == RGBA_IMAGE || type == GRAYA_IMAGE || type == INDEXEDA_IMAGE)
              ? src[bpp - 1] : 255;
  dest[4] = (type == INDEXED_IMAGE || type == INDEXEDA_IMAGE) ? src[0] : 0;
  tile_release (tile, FALSE);
  return dest;
}
