// Equalize.

#include "colour/equalize.h"

#include "colour/color_region.h"
#include "colour/histogram_tool.h"
#include "platform/intl.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/histogram.h"
#include "pixels/lut_funcs.h"

// Remaps a drawable through a table made from its own histogram: the values are counted first,
// then the table is built, applied and freed. The menu entry adds the check for indexed drawables.
void image_equalize (VeskImage *image)
{
  VeskDrawable *drawable
    = color_region_drawable (image, COLOR_DRAWABLE_NOT_INDEXED,
                             _("Equalize does not operate on indexed drawables."));
  if (!drawable)
    return;
  equalize (image, drawable, TRUE);
}

void equalize (VeskImage *, VeskDrawable *drawable, int)
{
  if (!drawable)
    return;
  // Owned here, and freed at the end whether or not a table was built.
  Histogram *histogram = histogram_new ();
  histogram_calculate_drawable (histogram, drawable);
  // Nothing counted (the selection lies outside the drawable): nothing to
  // spread.
  if (histogram_get_count (histogram, 0, 255) > 0.0)
    {
      VeskLut *lut = equalize_lut_new (histogram, vesk_drawable_bytes (drawable));
      color_region_apply_lut (drawable, lut);
      vesk_lut_free (lut);
    }
  histogram_free (histogram);
}
