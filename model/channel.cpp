// Channels: construction, copying, properties, geometry and previews.

#include "model/channel.h"

#include "config/vesk_check.h"
#include "model/display_hooks.h"
#include "model/parasite_list.h"
#include "model/preview_cache.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "pixels/boundary.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/scale_region.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

static void vesk_channel_class_init (VeskChannelClass *klass);
static void vesk_channel_init (VeskChannel *channel);

G_DEFINE_TYPE (VeskChannel, vesk_channel, VESK_TYPE_DRAWABLE)

static void vesk_channel_destroy (GtkObject *object)
{
  vesk_return_if_fail (object != NULL);
  vesk_return_if_fail (VESK_IS_CHANNEL (object));

  VeskChannel *channel = VESK_CHANNEL (object);
  // A GtkObject may be destroyed more than once before it is finalized, so the pointers are
  // cleared after freeing and a second pass frees null, which does nothing.
  g_free (channel->segs_in);
  g_free (channel->segs_out);
  channel->segs_in = channel->segs_out = nullptr;
  channel->num_segs_in = channel->num_segs_out = 0;

  GTK_OBJECT_CLASS (vesk_channel_parent_class)->destroy (object);
}

static void vesk_channel_class_init (VeskChannelClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  object_class->destroy = vesk_channel_destroy;
}

static void vesk_channel_init (VeskChannel *)
{
}

// ---------------------------------------------------------------------------
// Construction and references.

// The caches of a channel whose pixels are all 0.
static void channel_set_empty_caches (VeskChannel *channel)
{
  // Overwrites the segment pointers without freeing them, so it is meant for a channel that holds
  // none yet. An empty channel's bounds are the whole plane: 48 by 40 gives 0, 0, 48, 40, with the
  // empty flag telling it from a full one.
  channel->boundary_known = TRUE;
  channel->segs_in = channel->segs_out = nullptr;
  channel->num_segs_in = channel->num_segs_out = 0;
  channel->empty = TRUE;
  channel->bounds_known = TRUE;
  channel->x1 = 0;
  channel->y1 = 0;
  channel->x2 = channel->drawable.width;
  channel->y2 = channel->drawable.height;
}

// Makes a one-byte-per-pixel channel, or gives null when the size, opacity or colour is not
// acceptable. Opacity is on the 0 to 255 scale here, unlike in channel_set_opacity, which takes a
// percentage.
VeskChannel *channel_new (VeskImage *image, int width, int height, const char *name,
                          int opacity, const guchar *col)
{
  vesk_return_val_if_fail (vesk_size_is_valid (width, height), nullptr);
  vesk_return_val_if_fail (opacity >= 0 && opacity <= 255, nullptr);
  vesk_return_val_if_fail (col != NULL, nullptr);

  VeskChannel *channel = VESK_CHANNEL (g_object_new (VESK_TYPE_CHANNEL, nullptr));
  if (!vesk_drawable_configure (&channel->drawable, image, width, height, GRAY_IMAGE, name))
    {
      // A new object may still have a floating reference; sinking it first makes the unref release
      // the object for good.
      g_object_unref (g_object_ref_sink (channel));
      return nullptr;
    }

  std::memcpy (channel->colour, col, 3);
  channel->opacity = opacity;
  channel->show_masked = TRUE;
  // Needs the width and height that configuring the drawable has set, so it comes last.
  channel_set_empty_caches (channel);
  return channel;
}

// New tiles of the selection mask come out zero-filled.
static void channel_validate_tile (TileManager *, Tile *tile)
{
  std::memset (tile->data, 0, size_t (tile_size (tile)));
}

// Builds the mask as an ordinary channel, then sets a procedure that clears tiles when they are
// first needed, so the pixels agree with the empty caches without the whole plane being filled
// here.
VeskChannel *channel_new_mask (VeskImage *image, int width, int height)
{
  static const guchar black[3] = { 0, 0, 0 };

  VeskChannel *mask = channel_new (image, width, height, _("Selection Mask"), 127, black);
  if (mask)
    tile_manager_set_validate_proc (mask->drawable.tiles, channel_validate_tile);
  return mask;
}

VeskChannel *channel_ref (VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), nullptr);
  // The first call takes over a new channel's floating reference and later ones add a reference,
  // so a new channel needs just one matching unref.
  return VESK_CHANNEL (g_object_ref_sink (channel));
}

void channel_unref (VeskChannel *channel)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (channel));
  g_object_unref (channel);
}

void channel_delete (VeskChannel *channel)
{
  // Drops a single reference; the channel lives on while others hold it.
  channel_unref (channel);
}

// Gives a new channel with the same pixels, properties and parasites, but with an ID and tiles of
// its own. Returns null if the channel cannot be made.
VeskChannel *channel_copy (VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), nullptr);

  VeskDrawable *src = &channel->drawable;
  // A name already recognised as a copy's is kept, so repeated copying does not pile up suffixes:
  // "sky" becomes "sky copy", and a copy of that keeps its name.
  char *name = vesk_drawable_name_is_copy (src->name) ? g_strdup (src->name)
                                                      : g_strdup_printf (_("%s copy"), src->name);
  VeskChannel *copy =
    channel_new (src->image, src->width, src->height, name, channel->opacity, channel->colour);
  g_free (name);
  if (!copy)
    return nullptr;

  // channel_new has no parameters for these two, so they are carried over separately.
  copy->drawable.visible = src->visible;
  copy->show_masked = channel->show_masked;

  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, src->tiles, 0, 0, src->width, src->height, FALSE);
  pixel_region_init (&destPR, copy->drawable.tiles, 0, 0, src->width, src->height, TRUE);
  copy_region (&srcPR, &destPR);

  // The copy has the source's pixels: its caches say what the source's do
  // (not the "empty" of a new channel).
  copy->bounds_known = channel->bounds_known;
  copy->empty = channel->empty;
  copy->x1 = channel->x1;
  copy->y1 = channel->y1;
  copy->x2 = channel->x2;
  copy->y2 = channel->y2;
  // The outline is not shared, because each channel frees its own segment arrays when destroyed.
  // The copy keeps the null arrays of a new channel and works its outline out when needed.
  copy->boundary_known = FALSE;

  // The list made with the new channel is released before the pointer is replaced, and the copied
  // list's floating reference is sunk so that the channel owns it.
  g_object_unref (copy->drawable.parasites);
  copy->drawable.parasites =
    PARASITE_LIST (g_object_ref_sink (parasite_list_copy (src->parasites)));
  return copy;
}

VeskChannel *channel_get_by_ID (int ID)
{
  VeskDrawable *drawable = vesk_drawable_get_by_ID (ID);
  // The ID may belong to another kind of drawable, such as a layer; that gives null as well.
  return (drawable && VESK_IS_CHANNEL (drawable)) ? VESK_CHANNEL (drawable) : nullptr;
}

// ---------------------------------------------------------------------------
// Properties.

const char *channel_get_name (VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), nullptr);
  return vesk_drawable_get_name (&channel->drawable);
}

void channel_set_name (VeskChannel *channel, const char *name)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (channel));
  vesk_drawable_set_name (&channel->drawable, name);
}

guchar *channel_get_color (VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), nullptr);
  // Points into the channel itself, so it is valid just as long as the channel, and writing
  // through it changes the colour.
  return channel->colour;
}

void channel_set_color (VeskChannel *channel, const guchar *color)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (channel));
  if (color)
    std::memcpy (channel->colour, color, 3);
}

int channel_get_opacity (VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), 0);
  return channel->opacity;
}

void channel_set_opacity (VeskChannel *channel, int opacity)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (channel));
  // Takes a percentage and stores 0 to 255, rounding down: 50 becomes 127, which is also what
  // channel_get_opacity then returns. Values outside 0 to 100 leave the opacity as it was.
  if (opacity >= 0 && opacity <= 100)
    channel->opacity = opacity * 255 / 100;
}

int channel_toggle_visibility (VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), 0);
  // Just flips the flag: no undo record is pushed and no redraw is asked for here.
  channel->drawable.visible = !channel->drawable.visible;
  return channel->drawable.visible;
}

int channel_get_tattoo (VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), 0);
  return vesk_drawable_get_tattoo (&channel->drawable);
}

void channel_update (VeskChannel *channel)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (channel));
  drawable_update (&channel->drawable, 0, 0, channel->drawable.width, channel->drawable.height);
  // The hook may be unset, in which case the update is just queued as drawable_update leaves it.
  if (display_hooks.flush)
    display_hooks.flush ();
}

// ---------------------------------------------------------------------------
// Geometry.

// Hands the channel's old tiles to a "channel mod" record and installs the
// new ones; the caches describe old pixels no more.
static void channel_install_tiles (VeskChannel *channel, TileManager *tiles)
{
  VeskDrawable *drawable = &channel->drawable;

  // The record is pushed while the channel still has its old tiles and size, and takes those tiles
  // over, so they must not be freed. Without an image there is no history to own them, and they
  // are destroyed here.
  if (drawable->image)
    undo_push_channel_mod (drawable->image, channel);
  else
    tile_manager_destroy (drawable->tiles);

  drawable->tiles = tiles;
  drawable->width = tile_manager_width (tiles);
  drawable->height = tile_manager_height (tiles);
  channel->bounds_known = FALSE;
  channel->boundary_known = FALSE;
}

gboolean channel_scale (VeskChannel *channel, int new_width, int new_height)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), FALSE);
  // A zero side is turned down before the checks below, as an ordinary refusal and not a broken
  // precondition.
  if (new_width == 0 || new_height == 0)
    return FALSE;
  vesk_return_val_if_fail (vesk_size_is_valid (new_width, new_height), FALSE);

  VeskDrawable *drawable = &channel->drawable;
  // The area is updated before and after the change, because the old and the new size may cover
  // different parts of the display.
  drawable_update (drawable, 0, 0, drawable->width, drawable->height);

  TileManager *new_tiles = tile_manager_new (new_width, new_height, 1);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, drawable->tiles, 0, 0, drawable->width, drawable->height, FALSE);
  pixel_region_init (&destPR, new_tiles, 0, 0, new_width, new_height, TRUE);
  scale_region (&srcPR, &destPR);

  // Comes after scaling, since it gives up the old tiles that srcPR reads from.
  channel_install_tiles (channel, new_tiles);

  drawable_update (drawable, 0, 0, drawable->width, drawable->height);
  return TRUE;
}

// Changes the plane's size without scaling; the offset says where the old top left corner lands in
// the new plane and may be negative, which crops.
gboolean channel_resize (VeskChannel *channel, int new_width, int new_height, int offset_x,
                         int offset_y)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), FALSE);
  if (new_width == 0 || new_height == 0)
    return FALSE;
  vesk_return_val_if_fail (vesk_size_is_valid (new_width, new_height), FALSE);
  vesk_return_val_if_fail (vesk_offset_is_valid (offset_x) && vesk_offset_is_valid (offset_y),
                           FALSE);

  VeskDrawable *drawable = &channel->drawable;
  // The part of the new plane that old pixels cover. Old width 48, new width 30 and offset -10
  // give x1 0, x2 30 and w 30; offset 35 puts both ends at 30, so w is 0.
  const int x1 = std::clamp (offset_x, 0, new_width);
  const int y1 = std::clamp (offset_y, 0, new_height);
  const int x2 = std::clamp (offset_x + drawable->width, 0, new_width);
  const int y2 = std::clamp (offset_y + drawable->height, 0, new_height);
  const int w = x2 - x1;
  const int h = y2 - y1;

  drawable_update (drawable, 0, 0, drawable->width, drawable->height);

  TileManager *new_tiles = tile_manager_new (new_width, new_height, 1);

  // Whatever the old pixels do not cover starts as 0: the new plane has no
  // defined pixels of its own.
  PixelRegion srcPR, destPR;
  // Skipped when the old pixels cover the whole new plane, as each byte is then overwritten by the
  // copy.
  if (x1 != 0 || y1 != 0 || x2 != new_width || y2 != new_height)
    {
      static const guchar zero[1] = { 0 };
      pixel_region_init (&destPR, new_tiles, 0, 0, new_width, new_height, TRUE);
      color_region (&destPR, zero);
    }

  if (w > 0 && h > 0)
    {
      // Turns the covered part back into old coordinates: with offset -10 and x1 0, reading starts
      // at old column 10.
      pixel_region_init (&srcPR, drawable->tiles, x1 - offset_x, y1 - offset_y, w, h, FALSE);
      pixel_region_init (&destPR, new_tiles, x1, y1, w, h, TRUE);
      copy_region (&srcPR, &destPR);
    }

  channel_install_tiles (channel, new_tiles);

  drawable_update (drawable, 0, 0, drawable->width, drawable->height);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Previews.

// Preview sides are checked so that the buffer's size fits an int.
static bool preview_size_is_valid (int width, int height)
{
  // The product is formed in 64 bits, since two large sides can overflow an int before the
  // comparison. Sides below 1 count as 1, matching what channel_make_preview turns them into.
  return width <= VESK_MAX_IMAGE_SIZE && height <= VESK_MAX_IMAGE_SIZE
         && std::int64_t (std::max (width, 1)) * std::max (height, 1) <= G_MAXINT / 4;
}

MaskBuf *channel_preview (VeskChannel *channel, int width, int height)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), nullptr);
  vesk_return_val_if_fail (preview_size_is_valid (width, height), nullptr);

  // When the cached previews are out of date and a small one is wanted, a preview of the priming
  // size is made first. It enters the cache and marks it valid, so this request and later small
  // ones can be looked up there before the channel's pixels are read again.
  if (!channel->drawable.preview_valid && width <= PREVIEW_CACHE_PRIME_WIDTH
      && height <= PREVIEW_CACHE_PRIME_HEIGHT)
    {
      MaskBuf *prime =
        channel_make_preview (channel, PREVIEW_CACHE_PRIME_WIDTH, PREVIEW_CACHE_PRIME_HEIGHT);
      if (width == PREVIEW_CACHE_PRIME_WIDTH && height == PREVIEW_CACHE_PRIME_HEIGHT)
        return prime;
    }
  return channel_make_preview (channel, width, height);
}

MaskBuf *channel_make_preview (VeskChannel *channel, int width, int height)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), nullptr);
  vesk_return_val_if_fail (preview_size_is_valid (width, height), nullptr);

  VeskDrawable *drawable = &channel->drawable;
  // The cache is asked just while it matches the pixels and just for real sizes; a side of 0 or
  // less skips it and is raised to 1 below.
  if (drawable->preview_valid && width > 0 && height > 0)
    if (MaskBuf *cached = vesk_preview_cache_get (&drawable->preview_cache, width, height))
      return cached;

  width = std::max (width, 1);
  height = std::max (height, 1);

  // Finds how finely to sample, growing while both sides of the drawable stay more than twice the
  // sampled size. For a 400 by 400 channel and a 50 by 50 preview, 200 and 300 are below 400 but
  // the next 400 is not, so it stops at 3.
  int subsample = 1;
  while (std::int64_t (width) * (subsample + 1) * 2 < drawable->width
         && std::int64_t (height) * (subsample + 1) * 2 < drawable->height)
    subsample++;

  MaskBuf *buf = mask_buf_new (width, height);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, drawable->tiles, 0, 0, drawable->width, drawable->height, FALSE);
  pixel_region_init_data (&destPR, mask_buf_data (buf), 1, width, 0, 0, width, height);
  subsample_region (&srcPR, &destPR, subsample);

  // Previews of older pixels are thrown out before the flag is set; otherwise the flag would make
  // them count as current.
  if (!drawable->preview_valid)
    vesk_preview_cache_invalidate (&drawable->preview_cache);
  drawable->preview_valid = TRUE;
  vesk_preview_cache_add (&drawable->preview_cache, buf);
  return buf;
}

void channel_invalidate_previews (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  // The cast from the list's plain pointer works because a channel's structure begins with its
  // drawable.
  for (GSList *l = image->channels; l; l = l->next)
    vesk_drawable_invalidate_preview (static_cast<VeskDrawable *> (l->data));
}
