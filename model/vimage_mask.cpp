// The image's selection mask as the image, its drawables and layers use it.

#include "model/vimage_mask.h"

#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "model/channel_mask.h"
#include "model/layer.h"
#include "model/veskimage.h"

gboolean vimage_mask_bounds (VeskImage *image, int *x1, int *y1, int *x2, int *y2)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  return channel_bounds (image->selection, x1, y1, x2, y2);
}

gboolean vimage_mask_is_empty (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), TRUE);
  return channel_is_empty (image->selection);
}

int vimage_mask_value (VeskImage *image, int x, int y)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), 0);
  return channel_value (image->selection, x, y);
}

void vimage_mask_invalidate (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  vdisplays_selection_visibility (image, SELECTION_OFF);
  if (image->selection)
    image->selection->boundary_known = FALSE;

  VeskLayer *layer = image->active_layer;
  if (layer && layer_is_floating_sel (layer))
    drawable_update (&layer->drawable, 0, 0, layer->drawable.width, layer->drawable.height);
}
