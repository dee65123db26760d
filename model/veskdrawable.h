#pragma once

// Drawables: anything that holds pixels (layers, layer masks, channels and
// selection masks).  A drawable owns its tile manager, name, parasite list
// and preview cache, knows its size, offsets in its image, pixel type, ID
// and tattoo, and offers the operations every pixel-changing part of the
// editor uses.  Drawables cross procedure and plug-in boundaries only as
// their ID: IDs count from 1 and are never handed out twice.

#include "model/image_enums.h"
#include "model/veskobject.h"

struct Parasite;
struct ParasiteList;
struct TileManager;
struct VeskImage;

struct VeskDrawable
{
  VeskObject data;
  char *name;                // owned; unique among the image's layers or channels
  TileManager *tiles;        // owned
  int visible;
  int width, height;
  int offset_x, offset_y;    // the origin's place in the image (channels keep 0, 0)
  int bytes;                 // bytes per pixel
  int dirty;                 // unsaved changes of this drawable
  int ID;
  int tattoo;                // image-unique tag, 0 = none
  VeskImage *image;          // the owning image, not a reference
  int type;                  // a DrawableType, -1 until configured
  int has_alpha;
  ParasiteList *parasites;   // owned
  GSList *preview_cache;     // of PreviewCache, owned
  int preview_valid;         // the cached previews show the current pixels
};

struct VeskDrawableClass
{
  VeskObjectClass parent_class;
  void (*invalidate_preview) (VeskDrawable *drawable);
};

#define VESK_TYPE_DRAWABLE (vesk_drawable_get_type ())
#define VESK_DRAWABLE(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_DRAWABLE, VeskDrawable))
#define VESK_IS_DRAWABLE(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_DRAWABLE))

GType vesk_drawable_get_type ();

// Type, construction and destruction.  Subclass constructors make the
// object (which gives it its ID) and then configure it.  An unknown type
// gives "Layer type %d not supported." and leaves the drawable as it was;
// an impossible size is refused with FALSE and the same state.
gboolean vesk_drawable_configure (VeskDrawable *drawable, VeskImage *image, int width,
                                  int height, int type, const char *name);
// Frees the tile manager.
void vesk_drawable_deallocate (VeskDrawable *drawable);

// The drawable of that ID, or none.
VeskDrawable *vesk_drawable_get_by_ID (int ID);
// The drawable's ID; 0 with a warning for none.
int drawable_ID (VeskDrawable *drawable);
inline int drawable_get_ID (VeskDrawable *drawable) { return drawable_ID (drawable); }
// The ID the next drawable will get.
int vesk_drawable_next_ID ();

// Accessors: for no drawable type -1, alpha 0, bytes, width and height -1,
// offsets (0, 0), data none, the colour-kind tests FALSE.
int vesk_drawable_type (VeskDrawable *drawable);
int vesk_drawable_has_alpha (VeskDrawable *drawable);
int vesk_drawable_bytes (VeskDrawable *drawable);
int vesk_drawable_width (VeskDrawable *drawable);
int vesk_drawable_height (VeskDrawable *drawable);
void vesk_drawable_offsets (VeskDrawable *drawable, int *offset_x, int *offset_y);
int vesk_drawable_visible (VeskDrawable *drawable);
const char *vesk_drawable_get_name (VeskDrawable *drawable);
int vesk_drawable_get_tattoo (VeskDrawable *drawable);
TileManager *vesk_drawable_data (VeskDrawable *drawable);
gboolean vesk_drawable_color (VeskDrawable *drawable);
gboolean vesk_drawable_gray (VeskDrawable *drawable);
gboolean vesk_drawable_indexed (VeskDrawable *drawable);
// The colormap of the drawable's image (256 × R, G, B), or none.
guchar *vesk_drawable_cmap (VeskDrawable *drawable);
VeskImage *vesk_drawable_vimage (VeskDrawable *drawable);
// The drawable's type with an alpha byte.
int vesk_drawable_type_with_alpha (VeskDrawable *drawable);
// Sets the owning image; a drawable that has no tattoo yet or moves to
// another image takes a new tattoo from it, none without an image.
void vesk_drawable_set_vimage (VeskDrawable *drawable, VeskImage *image);

// Stores the name (a copy), made unique among the image's layers (for a
// layer) or channels (for a channel or layer mask) by a "#n" suffix:
// Background becomes Background#2, Layer#7 Layer#8, Copy#07 Copy#07#2.
void vesk_drawable_set_name (VeskDrawable *drawable, const char *name);

// TRUE when a copy of a drawable of that name keeps the name: it ends in
// the word "copy" (translated) or in "#n" with n a positive number written
// without leading zeros.  Other copies are named "%s copy".
gboolean vesk_drawable_name_is_copy (const char *name);

// Pixels and areas.
// The whole drawable set to the colour (in the drawable's pixel format; the
// nearest colormap entry for indexed types).  No undo, no redraw.
void vesk_drawable_fill (VeskDrawable *drawable, guchar r, guchar g, guchar b, guchar a);
// Fills with a FillType and queues the whole drawable for redrawing.
// NO_IMAGE_FILL changes nothing; an unknown value warns and fills
// transparent.
void drawable_fill (VeskDrawable *drawable, int fill_type);
// Queues (x, y, w, h), in drawable coordinates, on the image's displays and
// invalidates the preview.
void drawable_update (VeskDrawable *drawable, int x, int y, int w, int h);
// An undo record of (x1, y1)-(x2, y2): without tiles the record saves the
// area itself; with tiles (taken over) they hold the saved pixels.
void drawable_push_undo (VeskDrawable *drawable, int x1, int y1, int x2, int y2,
                         TileManager *tiles, gboolean sparse);
// TRUE when the image has a selection: its bounds in drawable coordinates,
// clamped to the drawable.  FALSE and the whole drawable without one; FALSE
// and the outputs untouched without a drawable or image.
gboolean vesk_drawable_mask_bounds (VeskDrawable *drawable, int *x1, int *y1, int *x2,
                                    int *y2);
// The image's shadow buffer of this drawable's size and bytes, or none.
TileManager *vesk_drawable_shadow (VeskDrawable *drawable);
// Writes the shadow buffer back through the selection.
void vesk_drawable_merge_shadow (VeskDrawable *drawable, gboolean undo);
// A new 5-byte array (g_free it): R, G, B, alpha (255 without), colormap
// index (0 unless indexed); none outside the drawable.
guchar *vesk_drawable_get_color_at (VeskDrawable *drawable, int x, int y);

// State.
// A negative count becomes 2, any other rises by one; the new count.
int vesk_drawable_dirty (VeskDrawable *drawable);
// Falls by one, never below 0; the new count.
int vesk_drawable_clean (VeskDrawable *drawable);
// The cached previews no longer show the pixels; nor does the image's
// composite preview.
void vesk_drawable_invalidate_preview (VeskDrawable *drawable);

// Parasites.
Parasite *vesk_drawable_find_parasite (VeskDrawable *drawable, const char *name);
// A new NULL-terminated array of copies of the names (g_strfreev it).
char **vesk_drawable_parasite_list (VeskDrawable *drawable, gint *count);
// Stores a copy; the caller's parasite may be shifted and passed on to the
// image or the application when its flags ask for that.
void vesk_drawable_attach_parasite (VeskDrawable *drawable, Parasite *parasite);
void vesk_drawable_detach_parasite (VeskDrawable *drawable, const char *name);
