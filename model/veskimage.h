#pragma once

// One open image: canvas size, resolution and unit, base type and
// colormap, its stacks of layers and channels (top first) with the
// selection mask, the active layer and channel, the floating selection,
// guides, parasites, paths, the shown and edited colour components, the
// quick-mask settings, the projection, the shadow buffer filters write
// into, the undo state and the composite preview.
//
// Signals (all run first, without class handlers):
//   "clean", "dirty"        the dirty count fell or rose
//   "repaint" (x, y, w, h)  an area of the image needs redrawing
//   "rename"                the file name changed
//   "resize"                the canvas was resized or scaled
//   "restructure"           layers were merged or gained alpha
//   "colormap_changed" (i)  colormap entry i changed, -1: all
//   "undo_event" (code)     0 pushed, 1 expired, 2 popped, 3 redone, 4 freed

#include "model/image_enums.h"
#include "model/veskobject.h"
#include "model/veskset.h"

#include <gtk/gtk.h>

struct BoundSeg;
struct Parasite;
struct ParasiteList;
struct PlugInProcDef;
struct TempBuf;
struct TileManager;
struct VeskChannel;
struct VeskDrawable;
struct VeskLayer;

// Colormap size: 256 entries of R, G, B.
inline constexpr int COLORMAP_SIZE = 768;

struct VeskImage
{
  VeskObject object;

  char *filename;                 // owned, valid while filename_set
  int filename_set;
  PlugInProcDef *last_save_procedure;   // not owned

  int width, height;
  double xresolution, yresolution;      // pixels per inch
  int unit;
  int base_type;                  // an ImageBaseType

  guchar *cmap;                   // COLORMAP_SIZE bytes, only for INDEXED
  int num_cols;                   // colormap entries in use

  int dirty;                      // changes since the last save; 1 at creation
  int undo_on;

  int display_serial;             // displays ever opened on the image
  int display_count;              // displays that show it now

  int last_tattoo;

  TileManager *shadow;            // owned, or none

  int projection_started;         // -1 at creation
  int projection_type;
  int projection_bytes;
  TileManager *projection;        // owned, or none

  GList *guides;                  // of Guide, newest first, owned
  GSList *layers;                 // of VeskLayer, top first, one reference each
  GSList *channels;               // of VeskChannel, top first, one reference each
  GSList *layer_history;          // of VeskLayer, most recently active first, no references

  VeskLayer *active_layer;
  VeskChannel *active_channel;
  VeskLayer *floating_sel;
  VeskChannel *selection;         // the selection mask, owned, not in channels

  ParasiteList *parasites;        // owned
  gpointer paths;                 // the image's path list, or none

  int component_visible[4];       // component visible flags
  int component_active[4];        // component active (editable) flags

  int colour_select_dialog_open;
  int quick_mask_on;
  double quick_mask_opacity;
  guchar quick_mask_colour[3];

  GSList *undo_stack;             // undo state
  GSList *redo_stack;
  gint64 undo_bytes;              // bytes charged by the records of both stacks
  int undo_levels;
  int group_count;
  int pushing_undo_group;
  GtkWidget *undo_history_dialog;

  TempBuf *composite_preview;     // owned, or none
  int composite_preview_valid[3]; // one flag per component slot
};

struct VeskImageClass
{
  VeskObjectClass parent_class;
};

#define VESK_TYPE_IMAGE (vesk_image_get_type ())
#define VESK_IMAGE(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_IMAGE, VeskImage))
#define VESK_IS_IMAGE(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_IMAGE))

GType vesk_image_get_type ();

// The weak set of open images; its "add" and "remove" signals number and
// forget the images' procedure IDs.
extern VeskSet *open_images;
// Makes open_images (once); start-up calls it before any image exists.
void vimage_init ();
// Drops open_images (at exit and in tests; open images stay as they are).
void vimage_free ();

// Construction.  A new image: the caller owns one reference.  None for an
// impossible size or base type.
VeskImage *vesk_image_new (int width, int height, int base_type);
// The image as the editor uses it: the image-wide handlers connected, a
// member of open_images.
VeskImage *vimage_new (int width, int height, int base_type);
VeskImage *vimage_get_by_ID (int ID);
void vimage_foreach (GFunc func, gpointer user_data);
int vimage_count ();
void vimage_invalidate_previews ();
// A display stops showing the image; the last one drops the image.
void vimage_release (VeskImage *image);

// Properties.
void vesk_image_set_filename (VeskImage *image, const char *filename);
// The file name, or "Untitled" (translated).
const char *vesk_image_filename (VeskImage *image);
void vesk_image_set_resolution (VeskImage *image, double xres, double yres);
void vesk_image_get_resolution (VeskImage *image, double *xres, double *yres);
void vesk_image_set_unit (VeskImage *image, int unit);
int vesk_image_get_unit (VeskImage *image);
void vesk_image_set_save_proc (VeskImage *image, PlugInProcDef *proc);
PlugInProcDef *vesk_image_get_save_proc (VeskImage *image);
void vesk_image_set_paths (VeskImage *image, gpointer paths);
gpointer vesk_image_get_paths (VeskImage *image);
int vesk_image_get_width (VeskImage *image);
int vesk_image_get_height (VeskImage *image);
int vesk_image_base_type (VeskImage *image);
int vesk_image_base_type_with_alpha (VeskImage *image);
VeskChannel *vesk_image_get_mask (VeskImage *image);
VeskLayer *vesk_image_floating_sel (VeskImage *image);
gboolean vesk_image_is_empty (VeskImage *image);
// The image's colormap, or none when it has no active drawable.
guchar *vesk_image_cmap (VeskImage *image);
// Emits "colormap_changed"; -1 means every entry.
void vesk_image_colormap_changed (VeskImage *image, int col);

// Dirty count and undo switches.
int vesk_image_dirty (VeskImage *image);
int vesk_image_clean (VeskImage *image);
void vesk_image_clean_all (VeskImage *image);
void vesk_image_freeze_undo (VeskImage *image);
void vesk_image_thaw_undo (VeskImage *image);
void vesk_image_disable_undo (VeskImage *image);
void vesk_image_enable_undo (VeskImage *image);
void vesk_image_undo_event (VeskImage *image, int event);

// Colours.  Colour types of vesk_image_transform_color.
enum ColorType
{
  COLOR_RGB = 0,    // three bytes R, G, B
  COLOR_GRAY = 1    // one grey byte
};
// The colour in the pixel format of the drawable (or of the image's base
// type with alpha); alpha bytes are not written.
void vesk_image_transform_color (VeskImage *image, VeskDrawable *drawable, const guchar *src,
                                 guchar *dest, int type);
void vesk_image_get_foreground (VeskImage *image, VeskDrawable *drawable, guchar *fg);
void vesk_image_get_background (VeskImage *image, VeskDrawable *drawable, guchar *bg);
// The RGB colour of one pixel of a drawable type.
void vesk_image_get_color (VeskImage *image, int drawable_type, guchar *rgb,
                           const guchar *src);
// A new 5-byte array of the projection pixel (R, G, B, alpha, 0), or none
// outside the image.
guchar *vesk_image_get_color_at (VeskImage *image, int x, int y);

// Components.
int vesk_image_get_component_active (VeskImage *image, int type);
int vesk_image_get_component_visible (VeskImage *image, int type);
void vesk_image_set_component_active (VeskImage *image, int type, int value);
void vesk_image_set_component_visible (VeskImage *image, int type, int value);
// The four active flags as edits of the drawable may use them.
void vesk_image_get_active_channels (VeskImage *image, VeskDrawable *drawable, int *active);

// Active layer, channel and drawable.
VeskLayer *vesk_image_set_active_layer (VeskImage *image, VeskLayer *layer);
VeskChannel *vesk_image_set_active_channel (VeskImage *image, VeskChannel *channel);
VeskChannel *vesk_image_unset_active_channel (VeskImage *image);
VeskLayer *vesk_image_get_active_layer (VeskImage *image);
VeskChannel *vesk_image_get_active_channel (VeskImage *image);
// Where edits go: the active channel, else the active layer's mask while it
// is edited, else the active layer; none without.
VeskDrawable *vesk_image_active_drawable (VeskImage *image);

// Look-ups.
int vesk_image_get_layer_index (VeskImage *image, VeskLayer *layer);
int vesk_image_get_channel_index (VeskImage *image, VeskChannel *channel);
VeskLayer *vesk_image_get_layer_by_tattoo (VeskImage *image, int tattoo);
VeskChannel *vesk_image_get_channel_by_tattoo (VeskImage *image, int tattoo);
VeskChannel *vesk_image_get_channel_by_name (VeskImage *image, const char *name);
VeskLayer *vesk_image_pick_correlate_layer (VeskImage *image, int x, int y);
gboolean vesk_image_layer_boundary (VeskImage *image, BoundSeg **segs, int *num_segs);

// Tattoos.
int vesk_image_get_new_tattoo (VeskImage *image);

// Shadow buffer.
TileManager *vesk_image_shadow (VeskImage *image, int width, int height, int bytes);
void vesk_image_free_shadow (VeskImage *image);

// Parasites.
Parasite *vesk_image_find_parasite (VeskImage *image, const char *name);
char **vesk_image_parasite_list (VeskImage *image, gint *count);
void vesk_image_attach_parasite (VeskImage *image, Parasite *parasite);
void vesk_image_detach_parasite (VeskImage *image, const char *name);

// Resize and scale, as one undo step.  FALSE (nothing done) for an
// impossible size or offset.
gboolean vesk_image_resize (VeskImage *image, int new_width, int new_height, int offset_x,
                            int offset_y);
gboolean vesk_image_scale (VeskImage *image, int new_width, int new_height);
