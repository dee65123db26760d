#pragma once

// The projection of an image (the composite of its visible layers and
// channels that displays render from), compositing pixels into drawables
// through the selection, and the composite preview.
//
// The projection is RGBA for RGB and indexed images and grey with alpha for
// grey ones, always with alpha and at opacity 255.  It is never built as a
// whole: a tile is composited when it is first read, and
// vesk_image_invalidate rebuilds a changed area only where displays show
// it, dropping the rest to be built when it is read.

#include <glib.h>

struct PixelRegion;
struct TempBuf;
struct Tile;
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

// Construction.
// The projection's validate procedure: composites the tile's area.
void vesk_image_validate (TileManager *tm, Tile *tile);
// Composites (x, y, w, h) of the projection: the layers bottom up (the
// floating selection into its target first), then the visible channels.
void vesk_image_construct (VeskImage *image, int x, int y, int w, int h);
// Recomputes (x, y, w, h) of the projection where (x1, y1)-(x2, y2), the
// part of the image the displays show, covers it, in one construction; the
// tiles outside that part are dropped and built again when read.
void vesk_image_invalidate (VeskImage *image, int x, int y, int w, int h, int x1, int y1,
                            int x2, int y2);

// Composites src (1 to 4 bytes) onto the drawable at (x, y) in drawable
// coordinates, through the selection, at the opacity and mode.  src1_tiles
// replaces the drawable's own pixels as the lower source when given.  With
// undo, the changed area is recorded first.  A source that lands wholly
// outside the drawable (or the selection's plane) changes and records
// nothing.
void vesk_image_apply_image (VeskImage *image, VeskDrawable *drawable, PixelRegion *src2PR,
                             gboolean undo, int opacity, int mode, TileManager *src1_tiles,
                             int x, int y);
// Replaces the drawable's pixels by src's at (x, y) under maskPR (one byte,
// the size of src) times the selection, at the opacity (the paint tools'
// strokes).  The same clipping, formats and undo as vesk_image_apply_image.
void vesk_image_replace_image (VeskImage *image, VeskDrawable *drawable, PixelRegion *src2PR,
                               gboolean undo, int opacity, PixelRegion *maskPR, int x, int y);

// Composite previews: the visible layers at width × height (the image's
// aspect taken from the width), 2 bytes for grey images and 4 otherwise.
// The caller owns the result of the constructor.
TempBuf *vesk_image_construct_composite_preview (VeskImage *image, int width, int height);
// The cached preview for a component (0..4), built when its slot is not
// valid or the cache has another size; owned by the image.  None for
// another component.
TempBuf *vesk_image_composite_preview (VeskImage *image, int type, int width, int height);
// Composite preview validity: one flag per component slot; TRUE for a
// component outside 0..4.
gboolean vesk_image_preview_valid (VeskImage *image, int type);
// The floating selection's preview data and the three flags are dropped.
void vesk_image_invalidate_preview (VeskImage *image);
