// The shadow-buffer frame of the one-shot colour operations.

#include "colour/color_region.h"

#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/pixel_processor.h"
#include "pixels/pixel_region.h"
#include "pixels/vesk_lut.h"

namespace {

// Runs a pixel function or a lookup table over the selection bounds of a drawable, reading the
// drawable's tiles and writing the shadow buffer, so the source pixels stay as they were until the
// merge. Both entry points set up the two regions, hold the drawable, walk the regions, then merge
// and queue the redraw; when the setup fails they return false before anything is written. A
// separate check picks an image's active drawable and refuses the wrong kind with a message.
struct Area
{
  int x1, y1, x2, y2;
  PixelRegion src, dest;
};

bool area_init (VeskDrawable *drawable, Area &area)
{
  if (!drawable || !vesk_drawable_vimage (drawable))
    return false;
  vesk_drawable_mask_bounds (drawable, &area.x1, &area.y1, &area.x2, &area.y2);
  // The second corner is exclusive: x1 = 10 and x2 = 30 give a width of 20, and x2 = x1 is empty.
  if (area.x2 <= area.x1 || area.y2 <= area.y1)
    return false;
  TileManager *shadow = vesk_drawable_shadow (drawable);
  if (!shadow)
    return false;
  const int w = area.x2 - area.x1, h = area.y2 - area.y1;
  pixel_region_init (&area.src, vesk_drawable_data (drawable), area.x1, area.y1, w, h, FALSE);
  pixel_region_init (&area.dest, shadow, area.x1, area.y1, w, h, TRUE);
  return true;
}

void area_finish (VeskDrawable *drawable, const Area &area)
{
  // Merging comes before the update, so the redraw is queued for pixels already in the drawable.
  vesk_drawable_merge_shadow (drawable, TRUE);
  drawable_update (drawable, area.x1, area.y1, area.x2 - area.x1, area.y2 - area.y1);
}

} // namespace

// The undo step the merge pushes may free older steps, and with them the
// last other reference to a drawable that has left its image: the
// drawable is held until the work is done.
struct DrawableHold
{
  VeskDrawable *drawable;
  explicit DrawableHold (VeskDrawable *d) : drawable (d) { g_object_ref (d); }
  ~DrawableHold () { g_object_unref (drawable); }
  DrawableHold (const DrawableHold &) = delete;
  DrawableHold &operator= (const DrawableHold &) = delete;
};

bool color_region_apply (VeskDrawable *drawable, ColorRegionFunc func, void *data)
{
  Area area;
  if (!area_init (drawable, area))
    return false;
  // Taken only after area_init, which accepts a null drawable where g_object_ref does not.
  DrawableHold hold (drawable);
  for (PixelRegionIterator *pr = pixel_regions_register (2, &area.src, &area.dest); pr;
       pr = pixel_regions_process (pr))
    func (&area.src, &area.dest, data);
  area_finish (drawable, area);
  return true;
}

bool color_region_apply_lut (VeskDrawable *drawable, VeskLut *lut)
{
  Area area;
  if (!area_init (drawable, area))
    return false;
  DrawableHold hold (drawable);
  pixel_regions_process_parallel (vesk_lut_process, lut, 2, &area.src, &area.dest);
  area_finish (drawable, area);
  return true;
}

VeskDrawable *color_region_drawable (VeskImage *image, ColorDrawableKind kind,
                                     const char *refusal)
{
  VeskDrawable *drawable = vesk_image_active_drawable (image);
  if (!drawable)
    return nullptr;
  if (kind == COLOR_DRAWABLE_RGB ? !vesk_drawable_color (drawable)
                                 : vesk_drawable_indexed (drawable))
    {
      g_message ("%s", refusal);
      return nullptr;
    }
  return drawable;
}
