#pragma once

// Layers and layer masks.  A layer is a drawable that takes part in the
// image's composite with its opacity and paint mode; it may carry a layer
// mask (one reference) that modulates its alpha, be linked to other layers
// for moves, keep its transparency while painted, and be the image's
// floating selection.  A layer mask is a one-byte channel that knows its
// layer (no reference).

#include "model/channel.h"
#include "pixels/paint_funcs.h"   // LayerMode

struct BoundSeg;
struct PixelRegion;
struct VeskLayerMask;

// The state of a layer that floats over a drawable (model/floating_sel.h).
struct FloatingSelState
{
  TileManager *backing_store;   // the target's pixels under the float
  VeskDrawable *drawable;       // the target; set exactly while the layer floats
  int initial;                  // the float has not been composited yet
  int boundary_known;           // segs describe the float's outline
  BoundSeg *segs;               // owned
  int num_segs;
};

struct VeskLayer
{
  VeskDrawable drawable;
  int linked;                   // moves with the other linked layers
  int preserve_trans;           // painting keeps the alpha
  VeskLayerMask *mask;          // one reference, or none
  int apply_mask;               // the mask modulates the composite
  int edit_mask;                // edits go to the mask
  int show_mask;                // the composite shows the mask in grey
  int opacity;                  // 0..255
  int mode;                     // a LayerMode
  FloatingSelState fs;
};

struct VeskLayerClass
{
  VeskDrawableClass parent_class;
};

struct VeskLayerMask
{
  VeskChannel channel;
  VeskLayer *layer;             // the owning layer, not a reference
};

struct VeskLayerMaskClass
{
  VeskChannelClass parent_class;
};

#define VESK_TYPE_LAYER (vesk_layer_get_type ())
#define VESK_LAYER(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_LAYER, VeskLayer))
#define VESK_IS_LAYER(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_LAYER))

#define VESK_TYPE_LAYER_MASK (vesk_layer_mask_get_type ())
#define VESK_LAYER_MASK(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_LAYER_MASK, VeskLayerMask))
#define VESK_IS_LAYER_MASK(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_LAYER_MASK))

GType vesk_layer_get_type ();
GType vesk_layer_mask_get_type ();

// Classes and references.  New layers and masks are floating: take them
// over with layer_ref / layer_mask_ref.
// None, after "Zero width or height layers not allowed.", for a zero size;
// none for another impossible size, type, opacity or mode.
VeskLayer *layer_new (VeskImage *image, int width, int height, int type, const char *name,
                      int opacity, int mode);
VeskLayer *layer_ref (VeskLayer *layer);
void layer_unref (VeskLayer *layer);
void layer_delete (VeskLayer *layer);
VeskLayer *layer_get_by_ID (int ID);
VeskLayerMask *layer_mask_new (VeskImage *image, int width, int height, const char *name,
                               int opacity, const guchar *col);
// A copy named "%s copy" on the same image, owning layer not set.
VeskLayerMask *layer_mask_copy (VeskLayerMask *mask);
VeskLayerMask *layer_mask_ref (VeskLayerMask *mask);
void layer_mask_unref (VeskLayerMask *mask);
void layer_mask_delete (VeskLayerMask *mask);
VeskLayerMask *layer_mask_get_by_ID (int ID);
void layer_mask_set_layer (VeskLayerMask *mask, VeskLayer *layer);
VeskLayer *layer_mask_get_layer (VeskLayerMask *mask);
// Emits "removed" on the layer: it has left its image.
void layer_removed (VeskLayer *layer, VeskImage *image);

// Properties.
void layer_set_name (VeskLayer *layer, const char *name);
const char *layer_get_name (VeskLayer *layer);
VeskLayerMask *layer_get_mask (VeskLayer *layer);
gboolean layer_has_alpha (VeskLayer *layer);
gboolean layer_is_floating_sel (VeskLayer *layer);
gboolean layer_linked (VeskLayer *layer);
int layer_get_tattoo (VeskLayer *layer);

// Copying.
// A copy on the same image, not yet in its list: name, type (with an alpha
// byte added when asked), pixels, mask and parasites.
VeskLayer *layer_copy (VeskLayer *layer, gboolean add_alpha);
// A layer without image of the drawable's type with alpha made from a
// buffer of 2 or 4 bytes (cut, copied or pasted pixels).
VeskLayer *layer_from_tiles (VeskImage *image, VeskDrawable *drawable, TileManager *tiles,
                             const char *name, int opacity, int mode);

// Masks.
// A new mask (not attached) of the layer's size and offsets, named "%s mask".
VeskLayerMask *layer_create_mask (VeskLayer *layer, int mask_type);
// Attaches the mask (taking a reference); none when the layer has one.
VeskLayerMask *layer_add_mask (VeskLayer *layer, VeskLayerMask *mask);
// APPLY multiplies the mask into the alpha (with undo), DISCARD drops it;
// both detach it and pass the layer's reference on it to the caller.
void layer_apply_mask (VeskLayer *layer, int mode);
// The selection-type channel becomes a copy of the layer's mask.
void channel_layer_mask (VeskChannel *channel, VeskLayer *layer);

// Geometry.  Each queues the old and new areas for redrawing.
gboolean layer_translate (VeskLayer *layer, int off_x, int off_y);
gboolean layer_translate_no_undo (VeskLayer *layer, int off_x, int off_y);
void layer_add_alpha (VeskLayer *layer);
// FALSE (nothing done) for a size of 0 or one out of range.  With
// local_origin the layer keeps its centre, else its offsets scale too.
gboolean layer_scale (VeskLayer *layer, int new_width, int new_height, gboolean local_origin);
// The old pixels placed at (offset_x, offset_y) of the new size; the rest
// transparent, or the background colour without alpha.
gboolean layer_resize (VeskLayer *layer, int new_width, int new_height, int offset_x,
                       int offset_y);
// A new array of four segments around the layer (g_free it), or none for a
// floating selection over a channel.
BoundSeg *layer_boundary (VeskLayer *layer, int *num_segs);
void layer_invalidate_boundary (VeskLayer *layer);
// TRUE when the image point (x, y) hits a visible pixel of the layer.
gboolean layer_pick_correlate (VeskLayer *layer, int x, int y);

// Previews, owned by the preview caches.
TempBuf *layer_preview (VeskLayer *layer, int width, int height);
TempBuf *layer_make_preview (VeskLayer *layer, int width, int height);
TempBuf *layer_mask_preview (VeskLayer *layer, int width, int height);
TempBuf *layer_mask_make_preview (VeskLayer *layer, int width, int height);
// Kinds of source of layer_preview_scale.
enum PreviewKind
{
  PREVIEW_RGB = 0,
  PREVIEW_GRAY = 1,
  PREVIEW_INDEXED = 2
};
// Area-averaged reduction of every subsample-th pixel of the source into
// dest (a buffer region); indexed sources are looked up in the colormap.
void layer_preview_scale (int kind, const guchar *cmap, PixelRegion *srcPR,
                          PixelRegion *destPR, int subsample);
void layer_invalidate_previews (VeskImage *image);
