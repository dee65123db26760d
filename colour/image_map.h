#pragma once

// The image map: one per-pixel colour operation applied to the selected
// area of a drawable piece by piece from an idle handler, always from a
// private copy of the area as it was before the first application, then
// committed as one undo step or withdrawn.

#include "pixels/pixel_region.h"

#include <glib.h>

struct TileManager;
struct VDisplay;
struct VeskDrawable;

// Writes every pixel of the destination portion from the source portion;
// both describe the same rectangle.
using ImageMapApplyFunc = void (*) (PixelRegion *srcPR, PixelRegion *destPR, void *user_data);

// The apply function of a look-up table (user data a VeskLut):
// vesk_lut_process_swapped with the pointer types of an apply function.
void image_map_apply_lut (PixelRegion *srcPR, PixelRegion *destPR, void *lut);

struct ImageMap
{
  VDisplay *display;            // each portion is painted here at once; none: not painted
  VeskDrawable *drawable;
  TileManager *undo_tiles;      // the saved area; its x, y hold the area's corner
  ImageMapApplyFunc apply_func;
  void *user_data;
  PixelRegion src_region;       // over undo_tiles
  PixelRegion dest_region;      // over dest_tiles
  PixelRegionIterator *walk;
  gboolean working;
  guint idle_id;
  // The results of the walk, the area's size.  The map keeps its own rather
  // than the image's shadow buffer, which any procedure or one-shot
  // operation may take over or free between two idle steps.
  TileManager *dest_tiles;
};

// A map with nothing saved yet.  commit or abort ends it.
ImageMap *image_map_create (VDisplay *display, VeskDrawable *drawable);
// Starts (or restarts from the saved pixels) the application to the whole
// area; the idle step does the work.
void image_map_apply (ImageMap *image_map, ImageMapApplyFunc apply_func, void *user_data);
// Finishes the work at once, records one undo step and frees the map.
void image_map_commit (ImageMap *image_map);
// Stops, puts the saved pixels back and frees the map.  Does not flush.
void image_map_abort (ImageMap *image_map);
// The colour (R, G, B, alpha, index; g_free it) that (x, y) had before the
// adjustment, or none.
guchar *image_map_get_color_at (ImageMap *image_map, int x, int y);
// The idle step: one portion.  TRUE while portions remain.
gboolean image_map_do (gpointer data);
