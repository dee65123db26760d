// The image object, the set of open images, and resizing and scaling.

#include "model/veskimage.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "model/channel.h"
#include "model/dialog_hooks.h"
#include "model/display_hooks.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/layer.h"
#include "model/palette_hooks.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "model/pdb_id.h"
#include "model/tool_hooks.h"
#include "model/undo.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/combine_regions.h"
#include "pixels/temp_buf.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Creates and tears down images, keeps the set of open ones, and changes their size, colours,
// active layer or channel, dirty count and parasites. vimage_new builds on vesk_image_new: it
// connects the editor's handlers and adds the image to open_images, so an image made by
// vesk_image_new alone has neither. Many changes are announced by signals, and the handlers pass
// them on to display, dialog and tool hooks that may be null. Resizing and scaling put their steps
// in one undo group and emit "resize" only after closing it. When the last display lets go,
// vimage_release drops the reference from construction.
enum
{
  CLEAN,
  DIRTY,
  REPAINT,
  RENAME,
  RESIZE,
  RESTRUCTURE,
  COLORMAP_CHANGED,
  UNDO_EVENT,
  LAST_SIGNAL
};

// Filled in vesk_image_class_init and indexed by the enum above. Any existing image implies that
// the class is set up, so methods that take an image can emit without checking.
static guint vesk_image_signals[LAST_SIGNAL];

// Null before vimage_init and again after vimage_free, so code that uses the set directly has to
// test it first.
VeskSet *open_images = nullptr;

static void vesk_image_class_init (VeskImageClass *klass);
static void vesk_image_init (VeskImage *image);

// The macro defines vesk_image_get_type and vesk_image_parent_class, through which
// vesk_image_destroy chains up. It refers to the class and instance init functions by name, hence
// the declarations above.
G_DEFINE_TYPE (VeskImage, vesk_image, VESK_TYPE_OBJECT)

// ---------------------------------------------------------------------------
// Class.

static void unref_member (gpointer data, gpointer)
{
  // Shaped as a GFunc for g_slist_foreach: gives back the image's reference on one layer or
  // channel.
  g_object_unref (data);
}

// Destroy may run more than once: everything goes on the first run.
static void vesk_image_destroy (GtkObject *object)
{
  VeskImage *image = VESK_IMAGE (object);

  // The editor's images have freed their history in the "destroy" handler;
  // other images free it here, while what the records refer to is there.
  if (image->undo_stack || image->redo_stack)
    undo_free (image);

  // The projection and shadow buffers are derived from the image and freed after the undo history
  // but before the layers go.
  vesk_image_free_projection (image);
  vesk_image_free_shadow (image);

  g_free (image->cmap);
  image->cmap = nullptr;
  // map_rgb_to_indexed is given the image along with the colormap, so answers remembered for this
  // image must go together with its colormap.
  map_rgb_to_indexed_forget (image);

  // The flag, not the pointer, decides ownership: filename is an allocated copy only while
  // filename_set is TRUE.
  if (image->filename_set)
    g_free (image->filename);
  image->filename = nullptr;
  image->filename_set = FALSE;

  // The list and the pointers into it are cleared before any layer is released. Code that runs
  // while a layer goes away then finds an image without layers, not a list with dead entries.
  // Channels are handled the same way below.
  GSList *layers = image->layers;
  image->layers = nullptr;
  image->active_layer = nullptr;
  image->floating_sel = nullptr;
  // The history holds plain pointers without references, so only its links are freed.
  g_slist_free (image->layer_history);
  image->layer_history = nullptr;
  g_slist_foreach (layers, unref_member, nullptr);
  g_slist_free (layers);

  GSList *channels = image->channels;
  image->channels = nullptr;
  image->active_channel = nullptr;
  g_slist_foreach (channels, unref_member, nullptr);
  g_slist_free (channels);

  if (image->selection)
    {
      // Taken out of the field before the release, so the image never points at a selection that
      // is going away. This gives back the reference taken with channel_ref in vesk_image_new.
      VeskChannel *selection = image->selection;
      image->selection = nullptr;
      channel_unref (selection);
    }

  if (image->parasites)
    {
      g_object_unref (image->parasites);
      image->parasites = nullptr;
    }

  if (image->guides)
    vesk_image_free_guides (image);

  if (image->composite_preview)
    {
      temp_buf_free (image->composite_preview);
      image->composite_preview = nullptr;
    }

  // The parent's destroy comes last, when the image has already let go of its own members.
  GTK_OBJECT_CLASS (vesk_image_parent_class)->destroy (object);
}

static void vesk_image_class_init (VeskImageClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  object_class->destroy = vesk_image_destroy;

  GType type = G_TYPE_FROM_CLASS (klass);
  // The last argument gives the types a handler receives: four ints for "repaint", one for
  // "colormap_changed" and "undo_event", none for the others. The compiler does not check the
  // values passed to g_signal_emit against this, so signal, emission and handler have to be
  // changed together.
  vesk_image_signals[CLEAN] =
    vesk_signal_new ("clean", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_none);
  vesk_image_signals[DIRTY] =
    vesk_signal_new ("dirty", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_none);
  vesk_image_signals[REPAINT] =
    vesk_signal_new ("repaint", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_int_int_int_int);
  vesk_image_signals[RENAME] =
    vesk_signal_new ("rename", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_none);
  vesk_image_signals[RESIZE] =
    vesk_signal_new ("resize", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_none);
  vesk_image_signals[RESTRUCTURE] =
    vesk_signal_new ("restructure", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_none);
  vesk_image_signals[COLORMAP_CHANGED] =
    vesk_signal_new ("colormap_changed", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_int);
  vesk_image_signals[UNDO_EVENT] =
    vesk_signal_new ("undo_event", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_int);
}

// Runs inside g_object_new, before vesk_image_new can pass a size or type. The null pointers and
// empty lists set here let vesk_image_destroy handle an image that was never set up further.
static void vesk_image_init (VeskImage *image)
{
  image->filename = nullptr;
  image->filename_set = FALSE;
  image->last_save_procedure = nullptr;
  image->width = image->height = 0;
  // Resolution and unit are copied from the settings at creation, so a later change of the
  // settings leaves existing images as they are.
  image->xresolution = default_xresolution;
  image->yresolution = default_yresolution;
  image->unit = default_units;
  image->base_type = RGB;
  image->cmap = nullptr;
  image->num_cols = 0;
  // A new image counts as changed from the start: the count is 1 until vesk_image_clean lowers it
  // or vesk_image_clean_all sets it to 0.
  image->dirty = 1;
  image->undo_on = TRUE;
  image->display_serial = 0;
  image->display_count = 0;
  image->last_tattoo = 0;
  image->shadow = nullptr;
  image->projection_started = -1;
  image->projection_type = -1;
  image->projection_bytes = 0;
  image->projection = nullptr;
  image->guides = nullptr;
  image->layers = nullptr;
  image->channels = nullptr;
  image->layer_history = nullptr;
  image->active_layer = nullptr;
  image->active_channel = nullptr;
  image->floating_sel = nullptr;
  image->selection = nullptr;
  // Sinking leaves the image holding a reference of its own on the list, which vesk_image_destroy
  // gives back.
  image->parasites = PARASITE_LIST (g_object_ref_sink (parasite_list_new ()));
  image->paths = nullptr;
  // component_slot yields only 0 to 2, so the component setters never reach slot 3 and it stays
  // TRUE there. vesk_image_get_active_channels still copies it, as the flag for the fourth byte of
  // a pixel.
  for (int i = 0; i < 4; i++)
    {
      image->component_visible[i] = TRUE;
      image->component_active[i] = TRUE;
    }
  image->colour_select_dialog_open = FALSE;
  image->quick_mask_on = FALSE;
  image->quick_mask_opacity = 50.0;
  image->quick_mask_colour[0] = 255;
  image->quick_mask_colour[1] = 0;
  image->quick_mask_colour[2] = 0;
  image->undo_stack = nullptr;
  image->redo_stack = nullptr;
  image->undo_bytes = 0;
  image->undo_levels = 0;
  image->group_count = 0;
  image->pushing_undo_group = 0;
  image->undo_history_dialog = nullptr;
  image->composite_preview = nullptr;
  for (int &valid : image->composite_preview_valid)
    valid = FALSE;
}

// ---------------------------------------------------------------------------
// The set of open images.

void vimage_init ()
{
  // vimage_new calls this for each image, so later calls must keep the existing set.
  if (open_images)
    return;
  open_images = VESK_SET (g_object_ref_sink (vesk_set_new (VESK_TYPE_IMAGE, TRUE)));
  // Connected while the set is still empty, before vimage_new adds its first image.
  pdb_id_connect_images (open_images);
}

void vimage_free ()
{
  if (!open_images)
    return;
  // The global is cleared before the reference is dropped: anything that asks for the open images
  // during the teardown finds none, and a second call returns at once.
  VeskSet *set = open_images;
  open_images = nullptr;
  g_object_unref (set);
}

// ---------------------------------------------------------------------------
// Construction.

VeskImage *vesk_image_new (int width, int height, int base_type)
{
  // Both checks come before the object is made, so a refused size or type returns null with
  // nothing to clean up.
  vesk_return_val_if_fail (vesk_size_is_valid (width, height), nullptr);
  vesk_return_val_if_fail (image_base_type_is_valid (base_type), nullptr);

  // The caller gets an owned reference, not a floating one. For an image shown on displays,
  // vimage_release is what drops it.
  VeskImage *image = VESK_IMAGE (g_object_ref_sink (g_object_new (VESK_TYPE_IMAGE, nullptr)));

  image->filename = nullptr;
  image->width = width;
  image->height = height;
  image->base_type = base_type;

  // The colormap starts zeroed, and with num_cols at 0 nearest_index answers 0 until colours are
  // entered.
  if (base_type == INDEXED)
    image->cmap = g_new0 (guchar, COLORMAP_SIZE);
  image->num_cols = 0;

  image->active_layer = nullptr;
  image->active_channel = nullptr;
  image->floating_sel = nullptr;

  // Made at the image's full size, which vesk_image_resize and vesk_image_scale then keep in step.
  // Both use the selection without testing for null, so an image has to have one from here on.
  image->selection = channel_ref (channel_new_mask (image, width, height));

  image->quick_mask_on = FALSE;
  image->quick_mask_opacity = 50.0;
  image->quick_mask_colour[0] = 255;
  image->quick_mask_colour[1] = 0;
  image->quick_mask_colour[2] = 0;
  return image;
}

// Image-wide handlers of the editor's images.

static void vimage_dirty_handler (VeskImage *image, gpointer)
{
  // The count has already risen when this runs, because vesk_image_dirty increments before it
  // emits.
  if (tool_hooks.image_dirtied)
    tool_hooks.image_dirtied (image);
}

static void vimage_count_one (gpointer, gpointer data)
{
  ++*static_cast<int *> (data);
}

static void vimage_destroy_handler (VeskImage *image, gpointer)
{
  // GTK runs connected "destroy" handlers before the class's own, so the history goes while the
  // layers and channels its records refer to still exist.
  undo_free (image);
  if (dialog_hooks.image_destroyed)
    dialog_hooks.image_destroyed (image);

  // The image is still in the set at this point, so a count of 1 means the last one is closing,
  // and the toolbox is brought up. With two open images the count is 2 and nothing happens. An
  // image outside the set does not trigger it either.
  if (open_images && vesk_set_have (open_images, image) && vimage_count () == 1
      && dialog_hooks.show_toolbox)
    dialog_hooks.show_toolbox ();
}

static void vimage_rename_handler (VeskImage *image, gpointer)
{
  if (display_hooks.update_title)
    display_hooks.update_title (image);
  if (dialog_hooks.update_image_list)
    dialog_hooks.update_image_list ();
  if (dialog_hooks.image_renamed)
    dialog_hooks.image_renamed (image);
}

static void vimage_resize_handler (VeskImage *image, gpointer)
{
  // Resize and scale close their undo group themselves: an image made
  // without these handlers must not keep the group open for good.
  channel_invalidate_previews (image);
  // The previews are marked stale before the hooks redraw and refit the displays, so nothing
  // redrawn below relies on a preview of the old size.
  layer_invalidate_previews (image);
  vesk_image_invalidate_preview (image);
  if (display_hooks.resize_cursor_label)
    display_hooks.resize_cursor_label (image);
  if (display_hooks.update_full)
    display_hooks.update_full (image);
  if (display_hooks.shrink_wrap)
    display_hooks.shrink_wrap (image);
}

static void vimage_restructure_handler (VeskImage *image, gpointer)
{
  if (display_hooks.update_title)
    display_hooks.update_title (image);
}

static void vimage_repaint_handler (VeskImage *image, int x, int y, int w, int h, gpointer)
{
  if (display_hooks.update_area)
    display_hooks.update_area (image, x, y, w, h);
}

static void vimage_colormap_changed_handler (VeskImage *image, int, gpointer)
{
  // The colormap index is ignored: any pixel of an indexed image may use the changed entry, so
  // everything is redrawn.
  if (display_hooks.update_full)
    display_hooks.update_full (image);
}

VeskImage *vimage_new (int width, int height, int base_type)
{
  VeskImage *image = vesk_image_new (width, height, base_type);
  if (!image)
    return nullptr;

  // The handlers are connected before the image joins the set and before image_created is called,
  // so changes made from there on already reach the displays and dialogs.
  g_signal_connect (image, "dirty", G_CALLBACK (vimage_dirty_handler), nullptr);
  g_signal_connect (image, "destroy", G_CALLBACK (vimage_destroy_handler), nullptr);
  g_signal_connect (image, "rename", G_CALLBACK (vimage_rename_handler), nullptr);
  g_signal_connect (image, "resize", G_CALLBACK (vimage_resize_handler), nullptr);
  g_signal_connect (image, "restructure", G_CALLBACK (vimage_restructure_handler), nullptr);
  g_signal_connect (image, "repaint", G_CALLBACK (vimage_repaint_handler), nullptr);
  g_signal_connect (image, "colormap_changed", G_CALLBACK (vimage_colormap_changed_handler),
                    nullptr);

  vimage_init ();
  vesk_set_add (open_images, image);
  // Called last, so the hook sees an image that is complete and already counted by vimage_count.
  if (dialog_hooks.image_created)
    dialog_hooks.image_created (image);
  return image;
}

VeskImage *vimage_get_by_ID (int ID)
{
  // An ID that is unknown or belongs to an object of another type gives null.
  GObject *object = pdb_id_to_image (ID);
  return (object && VESK_IS_IMAGE (object)) ? VESK_IMAGE (object) : nullptr;
}

void vimage_foreach (GFunc func, gpointer user_data)
{
  // Without a set this does nothing, which is why vimage_count gives 0 before vimage_init and
  // after vimage_free.
  if (open_images)
    vesk_set_foreach (open_images, func, user_data);
}

int vimage_count ()
{
  int count = 0;
  vimage_foreach (vimage_count_one, &count);
  return count;
}

static void invalidate_one_preview (gpointer image, gpointer)
{
  vesk_image_invalidate_preview (VESK_IMAGE (image));
}

void vimage_invalidate_previews ()
{
  vimage_foreach (invalidate_one_preview, nullptr);
}

void vimage_release (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  // With two displays the first call goes from 2 to 1 and keeps the image, and the second reaches
  // 0 and drops the reference. An image that was never displayed goes from 0 to -1 and is released
  // at once. The caller must not use the image afterwards unless it holds a reference of its own.
  image->display_count--;
  if (image->display_count <= 0)
    g_object_unref (image);
}

// ---------------------------------------------------------------------------
// Properties.

void vesk_image_set_filename (VeskImage *image, const char *filename)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  // The old name is freed only after the new one is copied, so the caller may pass the string it
  // got from vesk_image_filename. Null and an empty string both make the image untitled.
  char *old = image->filename_set ? image->filename : nullptr;
  if (filename && filename[0])
    {
      image->filename = g_strdup (filename);
      image->filename_set = TRUE;
    }
  else
    {
      image->filename = nullptr;
      image->filename_set = FALSE;
    }
  g_free (old);

  // Emitted even when the name stays the same, so titles and lists are refreshed on every call.
  g_signal_emit (image, vesk_image_signals[RENAME], 0);
}

const char *vesk_image_filename (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  // The result belongs to the image and is valid only until the next vesk_image_set_filename. An
  // untitled image gives translated text, which must not be freed either.
  if (image->filename_set)
    return image->filename;
  return _("Untitled");
}

void vesk_image_set_resolution (VeskImage *image, double xres, double yres)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  image->xresolution = xres;
  image->yresolution = yres;
}

void vesk_image_get_resolution (VeskImage *image, double *xres, double *yres)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (xres && yres);
  *xres = image->xresolution;
  *yres = image->yresolution;
}

void vesk_image_set_unit (VeskImage *image, int unit)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  image->unit = unit;
}

int vesk_image_get_unit (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), 0);
  return image->unit;
}

void vesk_image_set_save_proc (VeskImage *image, PlugInProcDef *proc)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  image->last_save_procedure = proc;
}

PlugInProcDef *vesk_image_get_save_proc (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  return image->last_save_procedure;
}

void vesk_image_set_paths (VeskImage *image, gpointer paths)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  // Only the pointer is kept. vesk_image_destroy does not free it, so its lifetime is managed
  // outside the image.
  image->paths = paths;
}

gpointer vesk_image_get_paths (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  return image->paths;
}

int vesk_image_get_width (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), -1);
  return image->width;
}

int vesk_image_get_height (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), -1);
  return image->height;
}

int vesk_image_base_type (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), -1);
  return image->base_type;
}

int vesk_image_base_type_with_alpha (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), -1);
  switch (image->base_type)
    {
    case RGB:
      return RGBA_IMAGE;
    case GRAY:
      return GRAYA_IMAGE;
    case INDEXED:
      return INDEXEDA_IMAGE;
    default:
      return RGBA_IMAGE;
    }
}

VeskChannel *vesk_image_get_mask (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  return image->selection;
}

VeskLayer *vesk_image_floating_sel (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  return image->floating_sel;
}

gboolean vesk_image_is_empty (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), TRUE);
  return image->layers == nullptr;
}

guchar *vesk_image_cmap (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  // Goes through the active drawable instead of reading image->cmap, so an image without an active
  // layer or channel gives null here even when it is indexed.
  VeskDrawable *drawable = vesk_image_active_drawable (image);
  return drawable ? vesk_drawable_cmap (drawable) : nullptr;
}

void vesk_image_colormap_changed (VeskImage *image, int col)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  // Together with the next check this admits -1 to num_cols - 1: with 16 colours, 15 passes and 16
  // is refused. In an image without colours only -1 gets through.
  vesk_return_if_fail (col < image->num_cols);
  vesk_return_if_fail (col >= -1);

  // Nearest-colour answers of the old colormap are stale now.
  map_rgb_to_indexed_forget (image);
  g_signal_emit (image, vesk_image_signals[COLORMAP_CHANGED], 0, col);
}

// ---------------------------------------------------------------------------
// Dirty count and undo switches.

int vesk_image_dirty (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), 0);
  image->dirty++;
  g_signal_emit (image, vesk_image_signals[DIRTY], 0);
  return image->dirty;
}

int vesk_image_clean (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), 0);
  // Not held at 0, unlike vesk_drawable_clean. From 0 this gives -1 and a following
  // vesk_image_dirty returns to 0, so equal numbers of steps back and forth end at the same count.
  image->dirty--;
  g_signal_emit (image, vesk_image_signals[CLEAN], 0);
  return image->dirty;
}

void vesk_image_clean_all (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  image->dirty = 0;
  g_signal_emit (image, vesk_image_signals[CLEAN], 0);
}

void vesk_image_freeze_undo (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  // A plain switch, not a counter: a single vesk_image_thaw_undo ends any number of freezes. The
  // existing history is kept.
  image->undo_on = FALSE;
}

void vesk_image_thaw_undo (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  image->undo_on = TRUE;
}

void vesk_image_disable_undo (VeskImage *image)
{
  vesk_image_freeze_undo (image);
}

void vesk_image_enable_undo (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  // Unlike vesk_image_thaw_undo, this empties the history before switching undo on, since records
  // from before the pause may no longer fit an image that was changed during it.
  undo_free (image);
  image->undo_on = TRUE;
}

void vesk_image_undo_event (VeskImage *image, int event)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  g_signal_emit (image, vesk_image_signals[UNDO_EVENT], 0, event);
}

// ---------------------------------------------------------------------------
// Colours.

static int nearest_index (VeskImage *image, int r, int g, int b)
{
  // Without colours there is nothing to compare with, so index 0 is the answer. The limit of 256
  // below matches the entries a colormap has room for.
  if (!image->cmap || image->num_cols <= 0)
    return 0;
  return map_rgb_to_indexed (image->cmap, std::min (image->num_cols, 256), image, r, g, b);
}

static guchar intensity (int r, int g, int b)
{
  // The cast cuts off the fraction, and 0.001 offsets rounding errors in the products. White gives
  // 76.5 + 150.45 + 28.05 = 255, which could come out a hair lower and be cut to 254. The largest
  // sum is 255.001, which still fits a byte.
  return guchar (0.30 * r + 0.59 * g + 0.11 * b + 0.001);
}

void vesk_image_transform_color (VeskImage *image, VeskDrawable *drawable, const guchar *src,
                                 guchar *dest, int type)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (src != NULL && dest != NULL);

  // Without a drawable the colour is converted for the image's own base type. Only colour bytes
  // are written, three for RGB and one for grey or indexed, so an alpha byte remains the caller's
  // job.
  int d_type = drawable ? vesk_drawable_type (drawable) : vesk_image_base_type_with_alpha (image);

  int r, g, b;
  switch (type)
    {
    case COLOR_RGB:
      r = src[0];
      g = src[1];
      b = src[2];
      break;
    case COLOR_GRAY:
      r = g = b = src[0];
      break;
    default:
      // An unknown source type leaves dest as it was, so the caller cannot count on it being
      // filled.
      return;
    }

  switch (d_type)
    {
    case RGB_IMAGE:
    case RGBA_IMAGE:
      dest[0] = guchar (r);
      dest[1] = guchar (g);
      dest[2] = guchar (b);
      break;
    case GRAY_IMAGE:
    case GRAYA_IMAGE:
      // A grey source is passed on as it is; only a colour source is weighted into a grey value.
      dest[0] = (type == COLOR_GRAY) ? guchar (r) : intensity (r, g, b);
      break;
    case INDEXED_IMAGE:
    case INDEXEDA_IMAGE:
      dest[0] = guchar (nearest_index (image, r, g, b));
      break;
    default:
      break;
    }
}

void vesk_image_get_foreground (VeskImage *image, VeskDrawable *drawable, guchar *fg)
{
  guchar rgb[3];
  // The palette colour is RGB whatever the drawable is, and the conversion below brings it into
  // the drawable's format. fg needs room for three bytes when that format is RGB.
  palette_hooks_foreground (&rgb[0], &rgb[1], &rgb[2]);
  vesk_image_transform_color (image, drawable, rgb, fg, COLOR_RGB);
}

void vesk_image_get_background (VeskImage *image, VeskDrawable *drawable, guchar *bg)
{
  guchar rgb[3];
  palette_hooks_background (&rgb[0], &rgb[1], &rgb[2]);
  vesk_image_transform_color (image, drawable, rgb, bg, COLOR_RGB);
}

void vesk_image_get_color (VeskImage *image, int drawable_type, guchar *rgb,
                           const guchar *src)
{
  vesk_return_if_fail (rgb != NULL && src != NULL);

  switch (drawable_type)
    {
    case RGB_IMAGE:
    case RGBA_IMAGE:
      map_to_color (COLOR_BASE_RGB, nullptr, src, rgb);
      break;
    case GRAY_IMAGE:
    case GRAYA_IMAGE:
      map_to_color (COLOR_BASE_GRAY, nullptr, src, rgb);
      break;
    case INDEXED_IMAGE:
    case INDEXEDA_IMAGE:
      // The image matters only for indexed pixels, so it may be null for the other types. An index
      // without a colormap has no colour to look up and gives black.
      if (image && image->cmap)
        map_to_color (COLOR_BASE_INDEXED, image->cmap, src, rgb);
      else
        rgb[0] = rgb[1] = rgb[2] = 0;
      break;
    default:
      break;
    }
}

guchar *vesk_image_get_color_at (VeskImage *image, int x, int y)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  if (x < 0 || y < 0 || x >= image->width || y >= image->height)
    return nullptr;

  TileManager *projection = vesk_image_projection (image);
  // Five bytes in the layout of vesk_drawable_get_color_at: R, G, B, alpha and colormap index. The
  // caller frees them with g_free.
  guchar *dest = g_new (guchar, 5);
  Tile *tile = tile_manager_get_tile (projection, x, y, TRUE, FALSE);
  // The remainders turn image coordinates into a position within the tile. src points into the
  // tile's own data, so it is read in full before tile_release below.
  const guchar *src = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);

  vesk_image_get_color (image, vesk_image_projection_type (image), dest, src);
  // Alpha is the last byte of a projection pixel: src[3] with four bytes per pixel, src[1] with
  // two.
  dest[3] = src[vesk_image_projection_bytes (image) - 1];
  dest[4] = 0;

  tile_release (tile, FALSE);
  return dest;
}

// ---------------------------------------------------------------------------
// Components.

// The flag slot of a component: red, grey and indexed share slot 0.
static int component_slot (int type)
{
  switch (type)
    {
    case GREEN_CHANNEL:
      return 1;
    case BLUE_CHANNEL:
      return 2;
    default:
      return 0;
    }
}

int vesk_image_get_component_active (VeskImage *image, int type)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), 0);
  if (!channel_type_is_valid (type))
    return 0;
  return image->component_active[component_slot (type)];
}

int vesk_image_get_component_visible (VeskImage *image, int type)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), 0);
  if (!channel_type_is_valid (type))
    return 0;
  return image->component_visible[component_slot (type)];
}

void vesk_image_set_component_active (VeskImage *image, int type, int value)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  if (channel_type_is_valid (type))
    image->component_active[component_slot (type)] = value;
  // Choosing a colour component ends the editing of a separate channel, whichever value is set, so
  // vesk_image_active_drawable falls back to the active layer or its mask.
  if (type != AUXILLARY_CHANNEL)
    vesk_image_unset_active_channel (image);
}

void vesk_image_set_component_visible (VeskImage *image, int type, int value)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  if (channel_type_is_valid (type))
    image->component_visible[component_slot (type)] = value;
}

void vesk_image_get_active_channels (VeskImage *image, VeskDrawable *drawable, int *active)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (active != NULL);

  // The caller's array must hold four ints. They are copies, so the adjustments below apply to
  // this drawable only and leave the image's flags alone.
  for (int i = 0; i < 4; i++)
    active[i] = image->component_active[i];

  if (!drawable)
    return;
  if (VESK_IS_CHANNEL (drawable))
    active[1] = 0;
  else if (VESK_IS_LAYER (drawable))
    {
      VeskLayer *layer = VESK_LAYER (drawable);
      // Alpha is the last byte of a pixel, so preserving transparency clears slot bytes - 1: slot
      // 3 for RGBA, slot 1 for grey with alpha. The range test keeps the index within the four
      // slots.
      if (drawable->has_alpha && layer->preserve_trans && drawable->bytes >= 1
          && drawable->bytes <= 4)
        active[drawable->bytes - 1] = 0;
    }
}

// ---------------------------------------------------------------------------
// Active layer, channel and drawable.

VeskLayer *vesk_image_set_active_layer (VeskImage *image, VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  // A null layer, or one that is not in this image, is replaced by the first in the list. With no
  // layers at all the function returns null and changes nothing.
  if (!layer || !g_slist_find (image->layers, layer))
    layer = image->layers ? static_cast<VeskLayer *> (image->layers->data) : nullptr;
  if (!layer)
    return nullptr;

  // Removing before prepending keeps each layer in the history at most once, most recent first:
  // choosing C in A, B, C gives C, A, B.
  image->layer_history = g_slist_remove (image->layer_history, layer);
  image->layer_history = g_slist_prepend (image->layer_history, layer);

  layer_invalidate_boundary (layer);
  image->active_layer = layer;
  // An active channel takes precedence in vesk_image_active_drawable, so it has to be cleared for
  // the layer to become the one that is edited.
  image->active_channel = nullptr;
  return layer;
}

VeskChannel *vesk_image_set_active_channel (VeskImage *image, VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  // While a floating selection exists no channel can become active; the call returns null and
  // leaves the current state alone.
  if (image->floating_sel)
    return nullptr;

  // Null picks the first channel. If the image has none, the active channel becomes null. The
  // active layer is kept, ready for when the channel is unset.
  if (!channel)
    channel = image->channels ? static_cast<VeskChannel *> (image->channels->data) : nullptr;
  image->active_channel = channel;
  return channel;
}

VeskChannel *vesk_image_unset_active_channel (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  VeskChannel *channel = image->active_channel;
  image->active_channel = nullptr;
  return channel;
}

VeskLayer *vesk_image_get_active_layer (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  return image->active_layer;
}

VeskChannel *vesk_image_get_active_channel (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  return image->active_channel;
}

VeskDrawable *vesk_image_active_drawable (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  // The order decides what gets edited: an active channel first, then the active layer's mask if
  // edit_mask is set, then the layer itself. Null means that neither a channel nor a layer is
  // active.
  if (image->active_channel)
    return &image->active_channel->drawable;
  if (VeskLayer *layer = image->active_layer)
    {
      if (layer->mask && layer->edit_mask)
        return &layer->mask->channel.drawable;
      return &layer->drawable;
    }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Look-ups.

int vesk_image_get_layer_index (VeskImage *image, VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), -1);
  // Counted from 0 at the head of the list; -1 for a layer that is not in it.
  return g_slist_index (image->layers, layer);
}

int vesk_image_get_channel_index (VeskImage *image, VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), -1);
  return g_slist_index (image->channels, channel);
}

VeskLayer *vesk_image_get_layer_by_tattoo (VeskImage *image, int tattoo)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  for (GSList *l = image->layers; l; l = l->next)
    {
      auto *layer = static_cast<VeskLayer *> (l->data);
      if (layer->drawable.tattoo == tattoo)
        return layer;
    }
  return nullptr;
}

VeskChannel *vesk_image_get_channel_by_tattoo (VeskImage *image, int tattoo)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  for (GSList *l = image->channels; l; l = l->next)
    {
      auto *channel = static_cast<VeskChannel *> (l->data);
      if (channel->drawable.tattoo == tattoo)
        return channel;
    }
  return nullptr;
}

VeskChannel *vesk_image_get_channel_by_name (VeskImage *image, const char *name)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  if (!name)
    return nullptr;
  for (GSList *l = image->channels; l; l = l->next)
    {
      auto *channel = static_cast<VeskChannel *> (l->data);
      // A drawable may still lack a name, so that is tested before the exact, case-sensitive
      // comparison.
      if (channel->drawable.name && std::strcmp (channel->drawable.name, name) == 0)
        return channel;
    }
  return nullptr;
}

VeskLayer *vesk_image_pick_correlate_layer (VeskImage *image, int x, int y)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  // The search starts at the head of the list, so where several layers match the point the first
  // in list order wins.
  for (GSList *l = image->layers; l; l = l->next)
    {
      auto *layer = static_cast<VeskLayer *> (l->data);
      if (layer_pick_correlate (layer, x, y))
        return layer;
    }
  return nullptr;
}

gboolean vesk_image_layer_boundary (VeskImage *image, BoundSeg **segs, int *num_segs)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (segs != NULL && num_segs != NULL, FALSE);

  if (!image->active_layer)
    {
      *segs = nullptr;
      *num_segs = 0;
      return FALSE;
    }
  *segs = layer_boundary (image->active_layer, num_segs);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Tattoos.

int vesk_image_get_new_tattoo (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), 0);

  // Counted without signed overflow: after the largest tattoo comes 0.
  image->last_tattoo = (image->last_tattoo == G_MAXINT) ? 0 : image->last_tattoo + 1;
  // 0 marks a drawable without a tattoo, so reaching it means the numbers have run out; the next
  // call would count from 1 again.
  if (image->last_tattoo == 0)
    g_warning ("Tattoo state has become corrupt (2.1 billion operation limit exceded)");
  return image->last_tattoo;
}

// ---------------------------------------------------------------------------
// Shadow buffer.

TileManager *vesk_image_shadow (VeskImage *image, int width, int height, int bytes)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (vesk_size_is_valid (width, height), nullptr);
  vesk_return_val_if_fail (bytes >= 1 && bytes <= 4, nullptr);

  // A buffer of the same size and depth is handed out again as it is, without clearing, so callers
  // must not expect empty pixels.
  if (image->shadow && tile_manager_width (image->shadow) == width
      && tile_manager_height (image->shadow) == height
      && tile_manager_bpp (image->shadow) == bytes)
    return image->shadow;

  // Any other size or depth destroys the old buffer, so a pointer from an earlier call is no
  // longer valid. The image owns the buffer in either case.
  vesk_image_free_shadow (image);
  image->shadow = tile_manager_new (width, height, bytes);
  return image->shadow;
}

void vesk_image_free_shadow (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  if (image->shadow)
    tile_manager_destroy (image->shadow);
  // Reset so that a repeated call, as when destroy runs again, finds nothing to free.
  image->shadow = nullptr;
}

// ---------------------------------------------------------------------------
// Parasites.

Parasite *vesk_image_find_parasite (VeskImage *image, const char *name)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  return parasite_list_find (image->parasites, name);
}

char **vesk_image_parasite_list (VeskImage *image, gint *count)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  return parasite_list_names (image->parasites, count);
}

void vesk_image_attach_parasite (VeskImage *image, Parasite *parasite)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (parasite != NULL && parasite->name != NULL);

  // Undo is recorded before the list changes, while a parasite of the same name that is about to
  // be replaced can still be found.
  if (parasite_is_undoable (parasite))
    undo_push_image_parasite (image, parasite);
  // Attaching a persistent parasite equal to the one already stored changes nothing, so it does
  // not add this entry.
  if (parasite_is_persistent (parasite)
      && !parasite_compare (parasite, vesk_image_find_parasite (image, parasite->name)))
    undo_push_cantundo (image, _("attach parasite to image"));

  parasite_list_add (image->parasites, parasite);

  if (parasite_has_flag (parasite, PARASITE_ATTACH_PARENT))
    {
      // This changes the flags of the caller's own parasite, so it comes after the image has
      // stored it and before it is passed on to the application.
      parasite_shift_parent (parasite);
      vesk_attach_parasite (parasite);
    }
}

void vesk_image_detach_parasite (VeskImage *image, const char *name)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  Parasite *parasite = vesk_image_find_parasite (image, name);
  // An unknown name returns before anything is pushed, so no empty step enters the history.
  if (!parasite)
    return;

  // Pushed before the removal below, while the parasite and its name still exist.
  if (parasite_is_undoable (parasite))
    undo_push_image_parasite_remove (image, parasite_name (parasite));
  else if (parasite_is_persistent (parasite))
    undo_push_cantundo (image, _("detach parasite from image"));

  parasite_list_remove (image->parasites, name);
}

// ---------------------------------------------------------------------------
// Resize and scale.

gboolean vesk_image_resize (VeskImage *image, int new_width, int new_height, int offset_x,
                            int offset_y)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (vesk_size_is_valid (new_width, new_height), FALSE);
  vesk_return_val_if_fail (vesk_offset_is_valid (offset_x) && vesk_offset_is_valid (offset_y),
                           FALSE);

  // The arguments are checked above this point, so a refused call neither changes the cursor nor
  // opens an undo group. From here on the code runs through to the matching calls at the end.
  if (display_hooks.add_busy_cursors)
    display_hooks.add_busy_cursors ();

  undo_push_group_start (image, VIMAGE_MOD_UNDO);

  // The floating selection is relaxed before anything changes size and made rigid again once the
  // projection is reallocated. The local pointer makes sure that both calls deal with the same
  // layer.
  VeskLayer *floating_layer = image->floating_sel;
  if (floating_layer)
    floating_sel_relax (floating_layer, TRUE);

  // Must come before the new width and height are stored, while the image still has the size that
  // undo should bring back.
  undo_push_vimage_mod (image);

  image->width = new_width;
  image->height = new_height;

  for (GSList *l = image->channels; l; l = l->next)
    channel_resize (static_cast<VeskChannel *> (l->data), new_width, new_height, offset_x,
                    offset_y);

  vesk_image_resize_guides (image, new_width, new_height, offset_x, offset_y);

  // The selection is not in the channel list, so the loop above misses it and it needs its own
  // call. What was derived from the old mask is then invalidated.
  channel_resize (image->selection, new_width, new_height, offset_x, offset_y);
  vimage_mask_invalidate (image);

  // Layers keep their size and are only shifted: with offsets 5 and -5 a layer at (10, 20) ends up
  // at (15, 15).
  for (GSList *l = image->layers; l; l = l->next)
    layer_translate (static_cast<VeskLayer *> (l->data), offset_x, offset_y);

  // Placed after the new width and height are set, since the projection has to match them.
  vesk_image_projection_realloc (image);

  if (floating_layer)
    floating_sel_rigor (floating_layer, TRUE);

  undo_push_group_end (image);
  // Emitted after the group is closed, so handlers see the final size and a finished undo step.
  g_signal_emit (image, vesk_image_signals[RESIZE], 0);

  if (display_hooks.remove_busy_cursors)
    display_hooks.remove_busy_cursors ();
  return TRUE;
}

gboolean vesk_image_scale (VeskImage *image, int new_width, int new_height)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (vesk_size_is_valid (new_width, new_height), FALSE);

  if (display_hooks.add_busy_cursors)
    display_hooks.add_busy_cursors ();

  undo_push_group_start (image, VIMAGE_MOD_UNDO);

  VeskLayer *floating_layer = image->floating_sel;
  if (floating_layer)
    floating_sel_relax (floating_layer, TRUE);

  undo_push_vimage_mod (image);

  // Saved before they are overwritten, because the layers and guides below are scaled relative to
  // the old size.
  const int old_width = image->width;
  const int old_height = image->height;
  image->width = new_width;
  image->height = new_height;

  for (GSList *l = image->channels; l; l = l->next)
    channel_scale (static_cast<VeskChannel *> (l->data), new_width, new_height);

  channel_scale (image->selection, new_width, new_height);
  vimage_mask_invalidate (image);

  for (GSList *l = image->layers; l; l = l->next)
    {
      auto *layer = static_cast<VeskLayer *> (l->data);
      const VeskDrawable *d = &layer->drawable;
      // Layers keep their proportion to the image, with the fraction cut off: scaling an image
      // from 400 to 100 wide turns a layer 50 wide into 12. The product is formed in 64 bits
      // because two large widths, such as 100000 and 30000, exceed a 32-bit int before the
      // division.
      int layer_width = int (std::int64_t (new_width) * d->width / old_width);
      int layer_height = int (std::int64_t (new_height) * d->height / old_height);
      layer_scale (layer, layer_width, layer_height, FALSE);
    }

  // Only the old size is passed; the image already carries the new one, and the two together give
  // the scale.
  vesk_image_scale_guides (image, old_width, old_height);

  vesk_image_projection_realloc (image);

  if (floating_layer)
    floating_sel_rigor (floating_layer, TRUE);

  undo_push_group_end (image);
  // The same signal as for vesk_image_resize, so the displays and previews are refreshed the same
  // way.
  g_signal_emit (image, vesk_image_signals[RESIZE], 0);

  if (display_hooks.remove_busy_cursors)
    display_hooks.remove_busy_cursors ();
  return TRUE;
}
