#pragma once

// Desaturate: every pixel of an RGB drawable becomes the grey of its
// lightness, (max + min) / 2.

struct PixelRegion;
struct VeskDrawable;
struct VeskImage;

// The menu entry: refuses a drawable that is not RGB with a message.
void image_desaturate (VeskImage *image);
// The drawable must be RGB or RGBA; none does nothing.
void desaturate (VeskDrawable *drawable);
// One portion of an RGB or RGBA region pair.
void desaturate_region (PixelRegion *srcPR, PixelRegion *destPR, void *data);
