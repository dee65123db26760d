// Desaturate.

#include "colour/desaturate.h"

#include "colour/color_region.h"
#include "platform/intl.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"

#include <algorithm>

// Greys each RGB pixel by the mean of its largest and smallest component; the menu entry checks
// the drawable, and desaturate then runs desaturate_region over it.
void image_desaturate (VeskImage *image)
{
  VeskDrawable *drawable
    = color_region_drawable (image, COLOR_DRAWABLE_RGB,
                             _("Desaturate operates only on RGB color drawables."));
  if (!drawable)
    return;
  desaturate (drawable);
}

void desaturate_region (PixelRegion *srcPR, PixelRegion *destPR, void *)
{
  color_region_map_rgb (srcPR, destPR, [] (const guchar *s, guchar *d) {
    // The sum is an int and cannot wrap: 200, 100, 50 gives 250 / 2 = 125.
    d[0] = d[1] = d[2]
      = guchar ((std::max ({ s[0], s[1], s[2] }) + std::min ({ s[0], s[1], s[2] })) / 2);
  });
}

void desaturate (VeskDrawable *drawable)
{
  if (!drawable || !vesk_drawable_color (drawable))
    return;
  color_region_apply (drawable, desaturate_region, nullptr);
}
