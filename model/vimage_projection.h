#pragma once

// The projection of an image (the composite of its visible layers and
// channels that displays render from), compositing pixels into drawables
// through the selection, and the composite preview.
//
// So far the projection is stored, sized and handed out, but its tiles are
// not composited yet: a tile read is transparent black.  Applying pixels to
// a drawable and the preview flags work in full.

#include <glib.h>

struct PixelRegion;
struct TempBuf;
struct TileManager;
struct VeskDrawable;
struct VeskImage;

// Projection storage.
void vesk_image_allocate_projection (VeskImage *image);
void vesk_image_free_projection (VeskImage *image);
void vesk_image_projection_realloc (VeskImage *image);
// The projection, reallocated first when it is missing or of another size.
TileManager *vesk_image_projection (VeskImage *image);
TileManager *vesk_image_composite (VeskImage *image);
int vesk_image_projection_type (VeskImage *image);
int vesk_image_composite_type (VeskImage *image);
int vesk_image_projection_bytes (VeskImage *image);
int vesk_image_composite_bytes (VeskImage *image);
int vesk_image_projection_opacity (VeskImage *image);

// Composites src (1 to 4 bytes) onto the drawable at (x, y) in drawable
// coordinates, through the selection, at the opacity and mode.  src1_tiles
// replaces the drawable's own pixels as the lower source when given.  With
// undo, the changed area is recorded first.
void vesk_image_apply_image (VeskImage *image, VeskDrawable *drawable, PixelRegion *src2PR,
                             gboolean undo, int opacity, int mode, TileManager *src1_tiles,
                             int x, int y);

// Composite preview validity: one flag per component slot.
gboolean vesk_image_preview_valid (VeskImage *image, int type);
// The floating selection's preview data and the three flags are dropped.
void vesk_image_invalidate_preview (VeskImage *image);
