// The kinds of undo record: what each push keeps, how its pop puts it back
// (one record serves undo and redo: each pop leaves the record holding what
// it replaced) and what its free releases.
//
// Records that name a drawable without holding a reference on it keep its
// ID too, and their pops answer FALSE once the drawable is gone: history
// kept while undo was frozen need not match the image any more.

#include "model/undo.h"

#include "config/vesk_check.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/dialog_hooks.h"
#include "model/display_hooks.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "model/tool_hooks.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/fast_paths.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"

#include <algorithm>
#include <cstring>

namespace {

// The pixels of a drawable area: a copy of the area, or (sparse) a
// drawable-sized plane whose valid tiles hold saved pixels.
struct ImageUndo
{
  // Owned by the record. After a pop it holds the pixels the pop replaced, so the same manager
  // serves the next pop in the other direction.
  TileManager *tiles;
  VeskDrawable *drawable;
  // Compared with the pointer before the drawable is read, because the record holds no reference
  // that would keep the drawable alive.
  int drawable_ID;
  // Half-open: x2 and y2 lie one past the last column and row. The rectangle is clamped to the
  // drawable when the record is made.
  int x1, y1, x2, y2;
  gboolean sparse;
};

// The layer's offsets from the other side of the move. No layer pointer is kept: the pop looks the
// layer up by ID, so a layer that is gone simply makes it answer FALSE.
struct LayerDisplaceUndo
{
  int layer_ID;
  int offset_x, offset_y;
};

// The layer's tiles (their x, y hold its offsets) and type.
struct LayerModUndo
{
  VeskLayer *layer;
  int layer_ID;
  TileManager *tiles;
  int type;
};

// The caller's mask record with the layer's ID added. The record has a reference on the mask but
// none on the layer, so the pop needs the ID to tell whether the layer still exists.
struct LayerMaskRecord
{
  LayerMaskUndo u;
  int layer_ID;
};

// The tiles a channel had on the other side of a change. Width and height are not stored, because
// the pop reads them from the tile manager.
struct ChannelModUndo
{
  VeskChannel *channel;
  int channel_ID;
  TileManager *tiles;
};

// A floating selection turned into a layer; one reference on the layer.
struct FsToLayerUndo
{
  VeskLayer *layer;
  VeskDrawable *drawable;   // the target it floated over
  int drawable_ID;
};

// A layer's name before a rename.
struct LayerRenameUndo
{
  VeskLayer *layer;
  int layer_ID;
  char *name;
};

// The image-wide values that a resize or a colour-mode conversion changes. A pop swaps all of them
// with the image's, so at any moment the record holds the state that is not in force.
struct VimageUndo
{
  int width, height;
  int base_type;
  // A colour-mode conversion replaces the colormap: the indices of the
  // recorded layers refer to this one.
  guchar *cmap;                // owned, or none
  int num_cols;
};

// A guide's values from the other side of a change. The guide is shared with the image and with
// other records, and its undo_refs decides when the last of them may free it.
struct GuideUndo
{
  VeskImage *image;
  Guide *guide;
  Guide orig;   // position, orientation and ID to put back; undo_refs unused
};

// A parasite of the image (no drawable) or of a drawable.
struct ParasiteUndo
{
  VeskImage *image;
  VeskDrawable *drawable;
  int drawable_ID;
  char *name;
  Parasite *parasite;   // the owner's parasite of that name to put back, or none
};

} // namespace

// ---------------------------------------------------------------------------
// Helpers.

// The step takes the record; answers TRUE.
static gboolean undo_attach (Undo *undo, void *record, UndoPopFunc pop, UndoFreeFunc free_func)
{
  undo->data = record;
  undo->pop_func = pop;
  undo->free_func = free_func;
  return TRUE;
}

// A step for the record, which it then owns; without one (no image, undo
// off, no room) the record is freed and the answer is FALSE.
static gboolean undo_push_record (VeskImage *image, std::int64_t size, int type,
                                  gboolean dirties_image, void *record, UndoPopFunc pop,
                                  UndoFreeFunc free_func)
{
  // An invalid image counts as having no step, so ownership of the record is settled in the one
  // branch below.
  Undo *undo = VESK_IS_IMAGE (image) ? undo_push (image, size, type, dirties_image) : nullptr;
  if (!undo)
    {
      // The free functions that come through here ignore the state, so UNDO is just a value to
      // pass. Callers may hand over their record and forget it whatever the answer.
      free_func (UNDO, record);
      return FALSE;
    }
  return undo_attach (undo, record, pop, free_func);
}

// Looks the ID up and compares addresses without reading through the pointer, so it can be asked
// about a drawable that has been freed. If the memory was reused for a new drawable, that one is
// listed under another ID and the comparison fails.
static bool drawable_alive (VeskDrawable *drawable, int ID)
{
  return vesk_drawable_get_by_ID (ID) == drawable;
}

// The product is widened before multiplying: 30000 x 30000 pixels of 4 bytes make 3,600,000,000,
// more than a 32-bit int holds.
static std::int64_t plane_bytes (TileManager *tiles)
{
  return std::int64_t (tiles->width) * tiles->height * tiles->bpp;
}

// The drawable's dirty count follows its records: down on undo, up on redo.
static void drawable_follow (VeskDrawable *drawable, int state)
{
  // This matches the dirty call each push of such a record makes: the count goes up by one at the
  // push, back down at undo and up again at redo.
  if (state == UNDO)
    vesk_drawable_clean (drawable);
  else
    vesk_drawable_dirty (drawable);
}

// Repaints the drawable at its present size and place. Pops that move or resize a drawable call it
// before and after the change, so that both the old and the new area are redrawn.
static void drawable_update_all (VeskDrawable *drawable)
{
  drawable_update (drawable, 0, 0, drawable->width, drawable->height);
}

// A step for an object added to a stack or taken out of one, the drawable
// marked changed.  The record keeps a reference of its own on the object:
// taken here for one added; for one removed the stack's is handed over, and
// without a step nobody holds it any more.
static Undo *undo_push_stack_change (VeskImage *image, VeskDrawable *changed, std::int64_t size,
                                     int type, int kind, gpointer object)
{
  // Making room for the step can free the oldest ones, and an object put
  // back into its image may be held by nothing else: it is held meanwhile.
  g_object_ref (object);
  // Reference count, traced: an added object gets +1 here, +1 from the sink and -1 at the end, so
  // the record keeps one. A removed object gets +1 and -1, and the stack's former reference is now
  // the record's. Without a step a removed object loses that one too and may be destroyed.
  Undo *undo = nullptr;
  if (VESK_IS_IMAGE (image))
    {
      // Marked changed before the push and whether or not a step results, since the edit takes
      // place even with undo off.
      vesk_drawable_dirty (changed);
      undo = undo_push (image, size, type, TRUE);
    }
  // The sink takes over a floating reference when the object still has one and otherwise adds a
  // normal one, so a freshly created object is handled like any other.
  if (undo && kind == STACK_ADDED)
    g_object_ref_sink (object);
  g_object_unref (object);
  if (!undo && kind == STACK_REMOVED)
    g_object_unref (object);
  // When this is null, the references are already settled; the caller has just its own record
  // structure left to free.
  return undo;
}

// Estimates what a layer record keeps alive: pixels, structure and name of the layer, and the same
// for its mask if it has one. The figure is taken once at the push and charged to the step.
static std::int64_t layer_memsize (VeskLayer *layer)
{
  const VeskDrawable *d = &layer->drawable;
  std::int64_t size = std::int64_t (d->width) * d->height * d->bytes
                      + std::int64_t (sizeof (VeskLayer)) + (d->name ? std::strlen (d->name) : 0);
  if (VeskLayerMask *mask = layer->mask)
    {
      const VeskDrawable *md = &mask->channel.drawable;
      size += std::int64_t (md->width) * md->height * md->bytes
              + std::int64_t (sizeof (VeskLayerMask)) + (md->name ? std::strlen (md->name) : 0);
    }
  return size;
}

// ---------------------------------------------------------------------------
// Image pixels.

// Exchanges the tiles at (x, y) of a and (dx, dy) of b; both are locked
// meanwhile, so that neither is freed while it changes places.
static void exchange_tiles (TileManager *a, int x, int y, TileManager *b, int dx, int dy)
{
  Tile *ta = tile_manager_get_tile (a, x, y, TRUE, FALSE);
  Tile *tb = tile_manager_get_tile (b, dx, dy, TRUE, FALSE);
  // Both tiles are already in hand, so mapping the first over the second's place loses nothing.
  // The locks are released once both managers point at their new tiles.
  tile_manager_map_tile (b, dx, dy, ta);
  tile_manager_map_tile (a, x, y, tb);
  tile_release (ta, FALSE);
  tile_release (tb, FALSE);
}

// Exchanges two equally large areas pixel by pixel, wherever they lie on their tile grids. Both
// regions are opened for writing, since each is source and destination at once.
static void swap_area (TileManager *a, int x, int y, TileManager *b, int dx, int dy, int w, int h)
{
  PixelRegion aPR, bPR;
  pixel_region_init (&aPR, a, x, y, w, h, TRUE);
  pixel_region_init (&bPR, b, dx, dy, w, h, TRUE);
  swap_region (&aPR, &bPR);
}

// Swaps the kept plane with the drawable's area at (x1, y1).  Where the
// area lies on the drawable's tile grid, tiles that cover the same pixels
// on both sides change places whole instead.
static void swap_kept_pixels (TileManager *kept, TileManager *plane, int x1, int y1)
{
  const int w = kept->width;
  const int h = kept->height;
  // The kept plane starts at its own tile corner, so the two grids coincide just when x1 and y1
  // are multiples of the tile size. With 64-pixel tiles, x1 = 128 qualifies and x1 = 100 does not.
  // Otherwise, or with the fast path switched off, all pixels are swapped one by one with the same
  // result.
  if (x1 % TILE_WIDTH != 0 || y1 % TILE_HEIGHT != 0 || !fast_path_enabled ("undo_tile_exchange"))
    {
      swap_area (kept, 0, 0, plane, x1, y1, w, h);
      return;
    }

  for (int y = 0; y < h; y += TILE_HEIGHT)
    for (int x = 0; x < w; x += TILE_WIDTH)
      {
        // These lookups serve to compare sizes and are not paired with a release; exchange_tiles
        // fetches the tiles again with a lock when it moves them.
        const Tile *a = tile_manager_get_tile (kept, x, y, FALSE, FALSE);
        const Tile *b = tile_manager_get_tile (plane, x1 + x, y1 + y, FALSE, FALSE);
        // Tiles at the right and bottom edge are cut to their plane. With 64-pixel tiles, a
        // 100-wide area at x1 = 0 of a 200-wide drawable has kept tiles 64 and 36 wide against 64
        // and 64: the first pair moves whole, the second swaps 36 columns. The kept tile is never
        // the larger one, because the caller has checked that the area fits.
        if (a->ewidth == b->ewidth && a->eheight == b->eheight)
          exchange_tiles (kept, x, y, plane, x1 + x, y1 + y);
        else
          swap_area (kept, x, y, plane, x1 + x, y1 + y, a->ewidth, a->eheight);
      }
}

// Serves both pixel kinds, undo and redo alike: it exchanges pixels between record and drawable,
// so running it twice restores the starting state.
static gboolean undo_pop_image (VeskImage *, int state, int, void *data)
{
  auto *rec = static_cast<ImageUndo *> (data);
  VeskDrawable *d = rec->drawable;
  // Every test comes before the first change, so a refused pop leaves record and drawable as they
  // were. The pixel size is compared because tiles with another number of bytes per pixel cannot
  // be moved into the drawable.
  if (!drawable_alive (d, rec->drawable_ID) || !d->tiles || rec->tiles->bpp != d->bytes)
    return FALSE;

  if (!rec->sparse)
    {
      const int w = rec->tiles->width;
      const int h = rec->tiles->height;
      // The drawable may have another size than when the record was made, and an area reaching
      // past its edge would address tiles that do not exist. x1 and y1 need no lower test, since
      // the push clamped them to 0 or more.
      if (rec->x1 + w > d->width || rec->y1 + h > d->height)
        return FALSE;

      swap_kept_pixels (rec->tiles, d->tiles, rec->x1, rec->y1);
    }
  else
    {
      // In a sparse record a tile sits at the same coordinates as in the drawable, which means
      // something only while the two planes are equally large.
      if (rec->tiles->width != d->width || rec->tiles->height != d->height)
        return FALSE;

      // The step goes to the start of the next tile, not one tile height further. With 64-pixel
      // tiles and y1 = 70 the rows visited are 70, then 70 / 64 + 1 = 2 times 64 = 128, then 192.
      // Each tile the rectangle touches is thus visited once, although the rectangle may begin
      // inside one.
      for (int y = rec->y1; y < rec->y2; y = (y / TILE_HEIGHT + 1) * TILE_HEIGHT)
        for (int x = rec->x1; x < rec->x2; x = (x / TILE_WIDTH + 1) * TILE_WIDTH)
          {
            const Tile *kept = tile_manager_get_tile (rec->tiles, x, y, FALSE, FALSE);
            // A place without a valid tile was not saved, so the drawable's tile there stays.
            // Where tiles do change places, the drawable's goes to the same spot in the record,
            // where the next pop looks for it.
            if (kept && tile_is_valid (kept))
              exchange_tiles (rec->tiles, x, y, d->tiles, x, y);
          }
    }

  drawable_follow (d, state);
  channel_pixels_changed (d);
  drawable_update (d, rec->x1, rec->y1, rec->x2 - rec->x1, rec->y2 - rec->y1);
  return TRUE;
}

// The record owns its tiles on either stack, so the state makes no difference.
static void undo_free_image (int, void *data)
{
  auto *rec = static_cast<ImageUndo *> (data);
  tile_manager_destroy (rec->tiles);
  g_free (rec);
}

// Takes over the tiles and notes the drawable's ID while the drawable is known to exist. The
// rectangle must already be clamped.
static ImageUndo *image_record (VeskDrawable *drawable, int x1, int y1, int x2, int y2,
                                TileManager *tiles, gboolean sparse)
{
  ImageUndo *rec = g_new (ImageUndo, 1);
  rec->tiles = tiles;
  rec->drawable = drawable;
  rec->drawable_ID = drawable->ID;
  rec->x1 = x1;
  rec->y1 = y1;
  rec->x2 = x2;
  rec->y2 = y2;
  rec->sparse = sparse;
  return rec;
}

// The rectangle clamped to the drawable; FALSE when nothing is left of it.
static bool clamp_to_drawable (VeskDrawable *drawable, int *x1, int *y1, int *x2, int *y2)
{
  *x1 = std::clamp (*x1, 0, drawable->width);
  *y1 = std::clamp (*y1, 0, drawable->height);
  *x2 = std::clamp (*x2, 0, drawable->width);
  *y2 = std::clamp (*y2, 0, drawable->height);
  // In a drawable 100 wide, columns 90 to 150 become 90 to 100 and 10 remain. Columns 120 to 150
  // become 100 to 100, which is empty and gives FALSE.
  return *x2 > *x1 && *y2 > *y1;
}

// To be called before the pixels are changed, since it copies what the drawable holds at that
// moment. The copy has the size of the clamped rectangle, not of the one asked for.
gboolean undo_push_image (VeskImage *image, VeskDrawable *drawable, int x1, int y1, int x2,
                          int y2)
{
  // A missing image is an accepted case and is answered before the argument checks.
  if (!image)
    return FALSE;
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable) && drawable->tiles, FALSE);

  // An area wholly outside the drawable neither dirties it nor makes a step.
  if (!clamp_to_drawable (drawable, &x1, &y1, &x2, &y2))
    return FALSE;

  const int w = x2 - x1;
  const int h = y2 - y1;
  // The drawable is marked changed even if no step follows, because the caller goes on to edit it
  // in either case.
  vesk_drawable_dirty (drawable);
  // The pixels are copied only once the record exists.
  const std::int64_t size = std::int64_t (w) * h * drawable->bytes;
  Undo *undo = undo_push (image, size + std::int64_t (sizeof (ImageUndo)), IMAGE_UNDO, TRUE);
  if (!undo)
    return FALSE;

  // Copied after the push, so no pixels are duplicated when undo is off. The caller has not
  // started its edit yet, so the copy still shows the old contents.
  TileManager *tiles = copy_region_to_new (drawable->tiles, x1, y1, w, h);

  return undo_attach (undo, image_record (drawable, x1, y1, x2, y2, tiles, FALSE),
                      undo_pop_image, undo_free_image);
}

gboolean undo_push_image_mod (VeskImage *image, VeskDrawable *drawable, int x1, int y1,
                              int x2, int y2, TileManager *tiles, gboolean sparse)
{
  // Nothing was handed over, so there is nothing to dispose of.
  if (!tiles)
    return FALSE;
  if (!VESK_IS_IMAGE (image) || !VESK_IS_DRAWABLE (drawable)
      || !clamp_to_drawable (drawable, &x1, &y1, &x2, &y2))
    {
      // The tiles belong to this function from the call on, so a rejected request has to destroy
      // them too.
      tile_manager_destroy (tiles);
      return FALSE;
    }

  vesk_drawable_dirty (drawable);
  // The whole plane is charged even for a sparse record, in which perhaps a few tiles hold pixels.
  // If no step results, undo_push_record frees the tiles along with the record.
  return undo_push_record (image, plane_bytes (tiles) + std::int64_t (sizeof (ImageUndo)),
                           IMAGE_MOD_UNDO, TRUE,
                           image_record (drawable, x1, y1, x2, y2, tiles, sparse),
                           undo_pop_image, undo_free_image);
}

// ---------------------------------------------------------------------------
// Selection mask.

static gboolean undo_pop_mask (VeskImage *image, int, int, void *data)
{
  auto *rec = static_cast<MaskUndo *> (data);
  VeskChannel *mask = rec->channel;
  // A record without a channel means the image's selection mask as it is at the time of the pop,
  // so there is no pointer that could go stale and no ID to check.
  if (!mask)
    mask = vesk_image_get_mask (image);
  else if (!drawable_alive (&mask->drawable, rec->channel_ID))
    return FALSE;
  if (!mask)
    return FALSE;
  // Also true for a record that names the selection channel explicitly, so both forms get the
  // selection's extra invalidation and dialog update.
  const bool selection = mask == image->selection;
  VeskDrawable *md = &mask->drawable;

  // What the mask holds now goes into the record, then the record's part
  // comes back.
  int x1, y1, x2, y2;
  // Stays null when the mask is empty; the next pop takes a record without tiles to mean that the
  // mask becomes empty.
  TileManager *now = nullptr;
  // Only the bounds are saved and cleared, as the pixels outside them are taken to be zero
  // already. After this block the mask is blank and the record's part can be copied in without
  // mixing with the old one.
  if (channel_bounds (mask, &x1, &y1, &x2, &y2))
    {
      now = copy_region_to_new (md->tiles, x1, y1, x2 - x1, y2 - y1);

      // One byte is enough, because a mask has a single byte per pixel.
      static const guchar zero[1] = { 0 };
      PixelRegion destPR;
      pixel_region_init (&destPR, md->tiles, x1, y1, x2 - x1, y2 - y1, TRUE);
      color_region (&destPR, zero);
    }
  else
    x1 = y1 = 0;

  int bx1 = 0, by1 = 0, bx2 = md->width, by2 = md->height;
  // Remembered here because the record's tiles are destroyed below, while the bounds are set after
  // that.
  const bool restored = rec->tiles != nullptr;
  if (restored)
    {
      // The mask may have changed size since the record was made, so the kept part is cut to it. A
      // part 40 wide at x = 80 in a mask 100 wide gives 80 to 100, and 20 columns come back.
      bx1 = std::clamp (rec->x, 0, md->width);
      by1 = std::clamp (rec->y, 0, md->height);
      bx2 = std::clamp (rec->x + rec->tiles->width, 0, md->width);
      by2 = std::clamp (rec->y + rec->tiles->height, 0, md->height);
      if (bx2 > bx1 && by2 > by1)
        {
          PixelRegion srcPR, destPR;
          // The source starts as far inside the kept tiles as the clamp cut off: with x = -10 the
          // destination starts at 0 and the source at column 10.
          pixel_region_init (&srcPR, rec->tiles, bx1 - rec->x, by1 - rec->y, bx2 - bx1,
                             by2 - by1, FALSE);
          pixel_region_init (&destPR, md->tiles, bx1, by1, bx2 - bx1, by2 - by1, TRUE);
          copy_region (&srcPR, &destPR);
        }
      tile_manager_destroy (rec->tiles);
    }

  if (selection)
    vimage_mask_invalidate (image);
  mask->boundary_known = FALSE;
  vesk_drawable_invalidate_preview (md);

  // The bounds are written directly instead of being found by a scan, since the restored part was
  // itself cut to the mask's old bounds.
  if (restored && bx2 > bx1 && by2 > by1)
    {
      mask->empty = FALSE;
      mask->x1 = bx1;
      mask->y1 = by1;
      mask->x2 = bx2;
      mask->y2 = by2;
    }
  else
    {
      // An empty mask carries the full mask area as its bounds, with the empty flag telling it
      // apart from one that is filled.
      mask->empty = TRUE;
      mask->x1 = 0;
      mask->y1 = 0;
      mask->x2 = md->width;
      mask->y2 = md->height;
    }
  // Set after the invalidation calls above, so that the bounds just written stand whatever those
  // calls reset.
  mask->bounds_known = TRUE;

  // The record now describes the mask as it was before this pop. When that mask was empty, tiles
  // is null and the position is 0, 0.
  rec->tiles = now;
  rec->x = x1;
  rec->y = y1;

  if (selection && image->colour_select_dialog_open && dialog_hooks.by_color_select_image)
    dialog_hooks.by_color_select_image (image);
  return TRUE;
}

// A record of an empty mask has no tiles, hence the test.
static void undo_free_mask (int, void *data)
{
  auto *rec = static_cast<MaskUndo *> (data);
  if (rec->tiles)
    tile_manager_destroy (rec->tiles);
  g_free (rec);
}

// The caller's structure becomes the record itself, with its tiles inside, so the caller must not
// touch it after the call.
gboolean undo_push_mask (VeskImage *image, MaskUndo *mask)
{
  if (!mask)
    return FALSE;
  // Mask pixels take one byte each, so width times height is the byte count. The step is pushed as
  // one that does not dirty the image.
  std::int64_t size = std::int64_t (sizeof (MaskUndo));
  if (mask->tiles)
    size += std::int64_t (mask->tiles->width) * mask->tiles->height;
  return undo_push_record (image, size, MASK_UNDO, FALSE, mask, undo_pop_mask,
                           undo_free_mask);
}

// ---------------------------------------------------------------------------
// Layer offsets.

static gboolean undo_pop_layer_displace (VeskImage *, int, int, void *data)
{
  auto *rec = static_cast<LayerDisplaceUndo *> (data);
  // Looked up afresh, so the layer returned is the one now carrying that ID, or none.
  VeskLayer *layer = layer_get_by_ID (rec->layer_ID);
  if (!layer)
    return FALSE;

  VeskDrawable *d = &layer->drawable;
  // Repaints the place the layer is about to leave; the second call after the swap repaints the
  // place it arrives at. Without the first, the layer's old image would stay on the display.
  drawable_update_all (d);
  std::swap (d->offset_x, rec->offset_x);
  std::swap (d->offset_y, rec->offset_y);
  drawable_update_all (d);

  // A mask lies exactly over its layer, so its offsets are taken from the layer and need no place
  // in the record.
  if (layer->mask)
    {
      VeskDrawable *md = &layer->mask->channel.drawable;
      md->offset_x = d->offset_x;
      md->offset_y = d->offset_y;
      drawable_update_all (md);
    }

  layer_invalidate_boundary (layer);
  return TRUE;
}

// For records that own nothing beyond their own block: layer offsets, paint points, the layer ID
// of a rigor or relax, the quick-mask flag and the text of a change that cannot be undone.
static void undo_free_plain (int, void *data)
{
  g_free (data);
}

// To be called before the layer moves, because the record takes the offsets the layer has at the
// call.
gboolean undo_push_layer_displace (VeskImage *image, VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), FALSE);

  auto *rec = g_new (LayerDisplaceUndo, 1);
  rec->layer_ID = layer->drawable.ID;
  rec->offset_x = layer->drawable.offset_x;
  rec->offset_y = layer->drawable.offset_y;
  return undo_push_record (image, sizeof (LayerDisplaceUndo), LAYER_DISPLACE_UNDO, TRUE, rec,
                           undo_pop_layer_displace, undo_free_plain);
}

// ---------------------------------------------------------------------------
// Tool state.  A record belongs to the tool instance that pushed it: only
// while that tool is active is there anything to exchange.

static gboolean undo_pop_transform (VeskImage *image, int state, int, void *data)
{
  auto *rec = static_cast<TransformUndo *> (data);
  // A negative type means that no tool is active. The step still counts as done, so the rest of
  // its group goes on, and the record stays unchanged.
  if (tool_hooks_active_tool_type () < 0)
    return TRUE;

  if (dialog_hooks.paths_transform_restore)
    dialog_hooks.paths_transform_restore (image, rec->path_undo);
  // The hook gets the record itself and may exchange its contents, which is what makes the same
  // record usable for the opposite direction.
  if (tool_hooks.exchange_transform)
    tool_hooks.exchange_transform (state, rec);
  return TRUE;
}

// The paths belong to code behind the dialog hooks, so they are released through the matching hook
// and not freed here.
static void undo_free_transform (int, void *data)
{
  auto *rec = static_cast<TransformUndo *> (data);
  tile_manager_destroy (rec->original);
  if (dialog_hooks.paths_transform_free)
    dialog_hooks.paths_transform_free (rec->path_undo);
  g_free (rec);
}

gboolean undo_push_transform (VeskImage *image, TransformUndo *record)
{
  if (!record)
    return FALSE;
  // Charged with the saved pixels when there are any. The step does not dirty the image, because
  // it holds the tool's state and not image content.
  return undo_push_record (image,
                           std::int64_t (sizeof (TransformUndo))
                             + (record->original ? plane_bytes (record->original) : 0),
                           TRANSFORM_UNDO, FALSE, record, undo_pop_transform,
                           undo_free_transform);
}

// Without a hook there is no tool state to exchange, and the pop still answers TRUE so that the
// stroke's other records are undone.
static gboolean undo_pop_paint (VeskImage *, int, int, void *data)
{
  if (tool_hooks.exchange_paint)
    tool_hooks.exchange_paint (static_cast<PaintUndo *> (data));
  return TRUE;
}

// The structure filled by the caller becomes the record. Like the transform record it leaves the
// image's dirty state alone.
gboolean undo_push_paint (VeskImage *image, PaintUndo *record)
{
  if (!record)
    return FALSE;
  return undo_push_record (image, sizeof (PaintUndo), PAINT_UNDO, FALSE, record, undo_pop_paint,
                           undo_free_plain);
}

// ---------------------------------------------------------------------------
// Layers added and removed.  The record holds one reference of its own on
// the layer; the image's list holds another while the layer is in it.

static gboolean undo_pop_layer (VeskImage *image, int state, int, void *data)
{
  auto *rec = static_cast<LayerUndo *> (data);
  VeskLayer *layer = rec->layer;
  VeskDrawable *d = &layer->drawable;
  // Undoing an addition and redoing a removal both take the layer out; the other two combinations
  // put it in.
  const bool take_out = (state == UNDO && rec->kind == STACK_ADDED)
                        || (state == REDO && rec->kind == STACK_REMOVED);
  // The record's reference keeps the layer valid, so no ID check is needed. What can differ is
  // whether the layer is in the image: taking out needs it there and putting in needs it absent,
  // or else it would be listed twice or removed for nothing.
  const bool present = g_slist_find (image->layers, layer) != nullptr;
  if (take_out != present)
    return FALSE;

  drawable_follow (d, state);

  if (take_out)
    {
      // Read before the layer leaves the list, so a later pop can put it back there. With layers
      // A, B, C, taking out B stores 1, and inserting at 1 gives A, B, C again.
      rec->prev_position = vesk_image_get_layer_index (image, layer);
      vesk_image_set_active_layer (image, rec->prev_layer);

      image->layers = g_slist_remove (image->layers, layer);
      image->layer_history = g_slist_remove (image->layer_history, layer);
      // The layer undone here may have been the one made active.
      if (image->active_layer == layer)
        image->active_layer = image->layer_history
                                ? static_cast<VeskLayer *> (image->layer_history->data)
                                : nullptr;

      // The image must not keep pointing at a floating selection it no longer contains.
      if (layer_is_floating_sel (layer))
        {
          image->floating_sel = nullptr;
          floating_sel_reset (layer);
        }

      drawable_update_all (d);
      // Gives up the list's reference. The record's own keeps the layer alive for the next pop,
      // and the repaint above is done while both are still held.
      layer_unref (layer);
    }
  else
    {
      // The layer active right now is what the opposite pop should make active again, so it is
      // recorded before being replaced.
      rec->prev_layer = image->active_layer;
      if (image->active_layer)
        layer_invalidate_boundary (image->active_layer);

      if (layer_is_floating_sel (layer))
        image->floating_sel = layer;

      // The list gets a new reference and the record keeps its own, so freeing the step later does
      // not destroy a layer that is still in the image.
      image->layers = g_slist_insert (image->layers, layer_ref (layer), rec->prev_position);
      image->layer_history = g_slist_prepend (image->layer_history, layer);
      image->active_layer = layer;

      drawable_update_all (d);
    }
  vesk_image_invalidate_preview (image);
  return TRUE;
}

// Drops the record's reference. A layer that is in the image lives on through the list's
// reference; one that was held by nothing else is destroyed here.
static void undo_free_layer (int, void *data)
{
  auto *rec = static_cast<LayerUndo *> (data);
  layer_unref (rec->layer);
  g_free (rec);
}

gboolean undo_push_layer (VeskImage *image, LayerUndo *record)
{
  if (!record)
    return FALSE;
  vesk_return_val_if_fail (VESK_IS_LAYER (record->layer), FALSE);

  VeskLayer *layer = record->layer;
  Undo *undo = undo_push_stack_change (image, &layer->drawable,
                                       layer_memsize (layer) + std::int64_t (sizeof (LayerUndo)),
                                       LAYER_UNDO, record->kind, layer);
  if (!undo)
    {
      // Just the structure is freed, since undo_push_stack_change has already dealt with the
      // reference on the layer.
      g_free (record);
      return FALSE;
    }
  return undo_attach (undo, record, undo_pop_layer, undo_free_layer);
}

// ---------------------------------------------------------------------------
// Layer pixels and type.

// A step of the type for the drawable's tiles and a record of record_size
// bytes.  The drawable gives up its tiles either way (the caller replaces
// them); without a step they are destroyed.
static Undo *undo_take_tiles (VeskImage *image, VeskDrawable *d, std::int64_t record_size,
                              int type)
{
  // Kept in a local because the drawable's pointer is cleared below, before the failure case
  // destroys the tiles.
  TileManager *tiles = d->tiles;
  Undo *undo = nullptr;
  if (VESK_IS_IMAGE (image) && tiles)
    {
      vesk_drawable_dirty (d);
      undo = undo_push (image, plane_bytes (tiles) + record_size, type, TRUE);
    }
  // From here until the caller installs new tiles the drawable has none, so nothing may read its
  // pixels in between.
  d->tiles = nullptr;
  if (!undo && tiles)
    tile_manager_destroy (tiles);
  return undo;
}

static gboolean undo_pop_layer_mod (VeskImage *image, int state, int, void *data)
{
  auto *rec = static_cast<LayerModUndo *> (data);
  VeskLayer *layer = rec->layer;
  // The record holds no reference on the layer, so its ID is checked before its tiles are looked
  // at. A layer without tiles has nothing to exchange.
  if (!drawable_alive (&layer->drawable, rec->layer_ID) || !layer->drawable.tiles)
    return FALSE;

  VeskDrawable *d = &layer->drawable;
  drawable_follow (d, state);
  drawable_update_all (d);

  // The outgoing tiles take the present offsets with them, as the record has no fields of its own
  // for these. That is how the opposite pop also returns the layer to where it was.
  TileManager *current = d->tiles;
  current->x = d->offset_x;
  current->y = d->offset_y;
  const int current_type = d->type;

  TileManager *kept = rec->tiles;
  // Size and pixel depth come from the tile manager and alpha follows from the type, so these
  // fields cannot disagree with the pixels now in place.
  d->tiles = kept;
  d->offset_x = kept->x;
  d->offset_y = kept->y;
  d->width = kept->width;
  d->height = kept->height;
  d->bytes = kept->bpp;
  d->type = rec->type;
  d->has_alpha = drawable_type_alpha[rec->type];

  if (layer->mask)
    {
      VeskDrawable *md = &layer->mask->channel.drawable;
      md->offset_x = d->offset_x;
      md->offset_y = d->offset_y;
    }
  // The title is refreshed just when the layer's type changes; a plain pixel or size change leaves
  // it alone.
  if (current_type != rec->type && display_hooks.update_title)
    display_hooks.update_title (image);

  rec->tiles = current;
  rec->type = current_type;

  drawable_update_all (d);
  return TRUE;
}

static void undo_free_layer_mod (int, void *data)
{
  auto *rec = static_cast<LayerModUndo *> (data);
  tile_manager_destroy (rec->tiles);
  g_free (rec);
}

gboolean undo_push_layer_mod (VeskImage *image, VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), FALSE);

  VeskDrawable *d = &layer->drawable;
  // Read before undo_take_tiles, which clears the drawable's pointer. The local may be used once a
  // step exists, because without one the tiles have been destroyed.
  TileManager *tiles = d->tiles;
  Undo *undo = undo_take_tiles (image, d, sizeof (LayerModUndo), LAYER_MOD_UNDO);
  if (!undo)
    return FALSE;

  tiles->x = d->offset_x;
  tiles->y = d->offset_y;
  auto *rec = g_new (LayerModUndo, 1);
  rec->layer = layer;
  rec->layer_ID = d->ID;
  rec->tiles = tiles;
  // Offsets and type are read here, so the push has to come before the caller changes them.
  rec->type = d->type;
  return undo_attach (undo, rec, undo_pop_layer_mod, undo_free_layer_mod);
}

// ---------------------------------------------------------------------------
// Layer masks attached and taken off.  The record holds one reference of
// its own on the mask; the layer holds another while the mask is on it.

static gboolean undo_pop_layer_mask (VeskImage *image, int state, int, void *data)
{
  auto *rec = static_cast<LayerMaskRecord *> (data);
  LayerMaskUndo *u = &rec->u;
  VeskLayer *layer = u->layer;
  if (!drawable_alive (&layer->drawable, rec->layer_ID))
    return FALSE;

  const bool take_off = (state == UNDO && u->kind == STACK_ADDED)
                        || (state == REDO && u->kind == STACK_REMOVED);
  // Taking off requires exactly the recorded mask to be on the layer, and attaching requires the
  // layer to have none. Otherwise a different mask would be dropped or overwritten.
  if (take_off ? layer->mask != u->mask : layer->mask != nullptr)
    return FALSE;

  drawable_follow (&layer->drawable, state);

  if (take_off)
    {
      // The flags describe how the mask is used, so they go off with it. Their present values are
      // not saved: a later attach sets those the record was pushed with.
      layer->mask = nullptr;
      layer->apply_mask = FALSE;
      layer->edit_mask = FALSE;
      layer->show_mask = FALSE;
      // Releases the layer's reference; the record's own keeps the mask for a later attach.
      layer_mask_unref (u->mask);
      // One case is left without a repaint here: redoing a removal whose mode was not DISCARD.
      // Undoing an addition always repaints.
      if (state == UNDO || u->mode == DISCARD)
        drawable_update_all (&layer->drawable);
    }
  else
    {
      // The layer takes a reference of its own, balanced by the unref when the mask is taken off.
      layer->mask = layer_mask_ref (u->mask);
      layer_mask_set_layer (u->mask, layer);
      layer->apply_mask = u->apply_mask;
      layer->show_mask = u->show_mask;
      // The edit flag goes through a function that is given the image as well, unlike the two
      // flags above, which are assigned directly.
      vimage_set_layer_mask_edit (image, layer, u->edit_mask);
      if (state == REDO || u->mode == DISCARD)
        drawable_update_all (&layer->drawable);
    }
  return TRUE;
}

static void undo_free_layer_mask (int, void *data)
{
  auto *rec = static_cast<LayerMaskRecord *> (data);
  layer_mask_unref (rec->u.mask);
  g_free (rec);
}

gboolean undo_push_layer_mask (VeskImage *image, LayerMaskUndo *record)
{
  if (!record)
    return FALSE;
  vesk_return_val_if_fail (VESK_IS_LAYER (record->layer), FALSE);
  vesk_return_val_if_fail (VESK_IS_LAYER_MASK (record->mask), FALSE);

  const VeskDrawable *md = &record->mask->channel.drawable;
  // The changed drawable is the layer, while the reference being counted is on the mask. Mask
  // pixels are charged at one byte each.
  Undo *undo = undo_push_stack_change (
    image, &record->layer->drawable,
    std::int64_t (md->width) * md->height
      + std::int64_t (sizeof (VeskLayerMask) + sizeof (LayerMaskRecord)),
    LAYER_MASK_UNDO, record->kind, record->mask);
  if (!undo)
    {
      g_free (record);
      return FALSE;
    }

  auto *rec = g_new (LayerMaskRecord, 1);
  // The caller's structure has no room for the layer's ID, so it is copied into a larger record
  // and freed. The mask reference passes along with the copy.
  rec->u = *record;
  rec->layer_ID = record->layer->drawable.ID;
  g_free (record);
  return undo_attach (undo, rec, undo_pop_layer_mask, undo_free_layer_mask);
}

// ---------------------------------------------------------------------------
// Channels added and removed, held as layers are.

static gboolean undo_pop_channel (VeskImage *image, int state, int, void *data)
{
  auto *rec = static_cast<ChannelUndo *> (data);
  VeskChannel *channel = rec->channel;
  VeskDrawable *d = &channel->drawable;
  const bool take_out = (state == UNDO && rec->kind == STACK_ADDED)
                        || (state == REDO && rec->kind == STACK_REMOVED);
  // As with layers, the record's reference makes the channel safe to read, and the list decides
  // whether this pop still applies.
  const bool present = g_slist_find (image->channels, channel) != nullptr;
  if (take_out != present)
    return FALSE;

  drawable_follow (d, state);

  if (take_out)
    {
      rec->prev_position = vesk_image_get_channel_index (image, channel);
      image->channels = g_slist_remove (image->channels, channel);

      VeskChannel *prev = rec->prev_channel;
      // The record holds no reference on the previously active channel, so it is made active only
      // if the list still contains it. The search compares addresses and does not read through the
      // pointer.
      if (prev && !g_slist_find (image->channels, prev))
        prev = nullptr;
      vesk_image_set_active_channel (image, prev);
      // Still the active one if the call above did not replace it. The first channel in the list
      // then takes over, or none if the list is empty.
      if (image->active_channel == channel)
        image->active_channel =
          image->channels ? static_cast<VeskChannel *> (image->channels->data) : nullptr;

      drawable_update_all (d);
      // The list's reference goes last, after the repaint; the record's remains.
      channel_unref (channel);
    }
  else
    {
      rec->prev_channel = image->active_channel;
      image->channels =
        g_slist_insert (image->channels, channel_ref (channel), rec->prev_position);
      // The channel is inserted first, so it is already a member of the image when it becomes
      // active.
      vesk_image_set_active_channel (image, channel);
      drawable_update_all (d);
    }
  return TRUE;
}

// Releases the record's reference, which destroys the channel if neither the image nor anything
// else holds it.
static void undo_free_channel (int, void *data)
{
  auto *rec = static_cast<ChannelUndo *> (data);
  channel_unref (rec->channel);
  g_free (rec);
}

gboolean undo_push_channel (VeskImage *image, ChannelUndo *record)
{
  if (!record)
    return FALSE;
  vesk_return_val_if_fail (VESK_IS_CHANNEL (record->channel), FALSE);

  VeskDrawable *d = &record->channel->drawable;
  Undo *undo = undo_push_stack_change (
    image, d,
    std::int64_t (d->width) * d->height
      + std::int64_t (sizeof (VeskChannel) + sizeof (ChannelUndo))
      + (d->name ? std::int64_t (std::strlen (d->name)) : 0),
    CHANNEL_UNDO, record->kind, record->channel);
  if (!undo)
    {
      g_free (record);
      return FALSE;
    }
  return undo_attach (undo, record, undo_pop_channel, undo_free_channel);
}

// ---------------------------------------------------------------------------
// Channel pixels.

static gboolean undo_pop_channel_mod (VeskImage *, int state, int, void *data)
{
  auto *rec = static_cast<ChannelModUndo *> (data);
  VeskChannel *channel = rec->channel;
  VeskDrawable *d = &channel->drawable;
  if (!drawable_alive (d, rec->channel_ID) || !d->tiles)
    return FALSE;

  drawable_follow (d, state);
  // Repaints the old extent; the call at the end repaints the new one, which can differ when the
  // kept tiles have another size.
  drawable_update_all (d);

  TileManager *current = d->tiles;
  d->tiles = rec->tiles;
  d->width = rec->tiles->width;
  d->height = rec->tiles->height;
  // Bounds and boundary were worked out from the pixels just taken away, so both have to be found
  // anew.
  channel_invalidate_bounds (channel);
  channel->boundary_known = FALSE;
  rec->tiles = current;

  drawable_update_all (d);
  return TRUE;
}

static void undo_free_channel_mod (int, void *data)
{
  auto *rec = static_cast<ChannelModUndo *> (data);
  tile_manager_destroy (rec->tiles);
  g_free (rec);
}

// The channel is left without tiles, whether or not a step was made, and the caller must install
// new ones. The step takes over the old ones without copying any pixels.
gboolean undo_push_channel_mod (VeskImage *image, VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), FALSE);

  VeskDrawable *d = &channel->drawable;
  TileManager *tiles = d->tiles;
  Undo *undo = undo_take_tiles (image, d, sizeof (ChannelModUndo), CHANNEL_MOD_UNDO);
  if (!undo)
    return FALSE;

  auto *rec = g_new (ChannelModUndo, 1);
  rec->channel = channel;
  rec->channel_ID = d->ID;
  rec->tiles = tiles;
  return undo_attach (undo, rec, undo_pop_channel_mod, undo_free_channel_mod);
}

// ---------------------------------------------------------------------------
// Floating selections.

static void float_area (VeskLayer *layer, int *x, int *y, int *w, int *h)
{
  // The layer's rectangle in image coordinates, in the form floating_sel_store and
  // floating_sel_restore take it.
  const VeskDrawable *d = &layer->drawable;
  *x = d->offset_x;
  *y = d->offset_y;
  *w = d->width;
  *h = d->height;
}

// Undo turns the ordinary layer back into a floating selection and redo makes it ordinary again.
// Each direction first checks that the layer is in the opposite state and changes nothing if it is
// not.
static gboolean undo_pop_fs_to_layer (VeskImage *image, int state, int, void *data)
{
  auto *rec = static_cast<FsToLayerUndo *> (data);
  VeskLayer *layer = rec->layer;
  VeskDrawable *d = &layer->drawable;
  int x, y, w, h;
  float_area (layer, &x, &y, &w, &h);

  if (state == UNDO)
    {
      // The layer must still be in the image and its target alive.
      if (layer->fs.drawable || !drawable_alive (rec->drawable, rec->drawable_ID)
          || !g_slist_find (image->layers, layer) || image->floating_sel)
        return FALSE;
      // The target is set before the store, and redo restores before it clears the target, so both
      // calls run while the layer has the drawable it floats over.
      floating_sel_set_target (layer, rec->drawable);
      image->active_layer = layer;
      image->floating_sel = layer;
      floating_sel_store (layer, x, y, w, h);
      layer->fs.initial = TRUE;
    }
  else
    {
      // The layer must float over the very drawable recorded and be the image's floating
      // selection.
      if (layer->fs.drawable != rec->drawable || image->floating_sel != layer)
        return FALSE;
      floating_sel_restore (layer, x, y, w, h);
      floating_sel_set_target (layer, nullptr);
      image->floating_sel = nullptr;
    }

  drawable_follow (d, state);
  // The layer's outline differs between floating and ordinary, so the remembered one is discarded
  // along with the preview.
  layer->fs.boundary_known = FALSE;
  layer_invalidate_boundary (layer);
  vesk_drawable_invalidate_preview (d);
  drawable_update_all (d);
  return TRUE;
}

static void undo_free_fs_to_layer (int state, void *data)
{
  // A record freed from the redo stack has been undone, so its layer floats again and still needs
  // its backing store; just the reference is released then.
  auto *rec = static_cast<FsToLayerUndo *> (data);
  // From the undo stack the layer stays an ordinary layer for good.
  if (state == UNDO && !rec->layer->fs.drawable)
    {
      tile_manager_destroy (rec->layer->fs.backing_store);
      rec->layer->fs.backing_store = nullptr;
    }
  layer_unref (rec->layer);
  g_free (rec);
}

gboolean undo_push_fs_to_layer (VeskImage *image, VeskLayer *layer, VeskDrawable *drawable)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), FALSE);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), FALSE);

  Undo *undo = nullptr;
  if (VESK_IS_IMAGE (image))
    {
      vesk_drawable_dirty (&layer->drawable);
      undo = undo_push (image, sizeof (FsToLayerUndo), CHANNEL_MOD_UNDO, TRUE);
    }
  if (!undo)
    {
      // With no step the conversion can never be taken back, so the saved pixels under the layer
      // have no further use.
      tile_manager_destroy (layer->fs.backing_store);
      layer->fs.backing_store = nullptr;
      return FALSE;
    }

  auto *rec = g_new (FsToLayerUndo, 1);
  // The layer gets a reference, as its backing store is reached through it when the record is
  // freed. The target has none and is guarded by its ID.
  rec->layer = layer_ref (layer);
  rec->drawable = drawable;
  rec->drawable_ID = drawable->ID;
  return undo_attach (undo, rec, undo_pop_fs_to_layer, undo_free_fs_to_layer);
}

// The floating layer of the record, or none when it is gone or no longer
// floats.
static VeskLayer *fs_layer (void *data)
{
  // The record is a bare int with the layer's ID, so nothing is kept alive and the layer is looked
  // up for each pop.
  VeskLayer *layer = layer_get_by_ID (*static_cast<int *> (data));
  return layer && layer_is_floating_sel (layer) ? layer : nullptr;
}

// Undoing a rigor restores the pixels under the floating layer and redoing it stores them; relax
// below is the exact mirror of this.
static gboolean undo_pop_fs_rigor (VeskImage *, int state, int, void *data)
{
  VeskLayer *layer = fs_layer (data);
  if (!layer)
    return FALSE;

  int x, y, w, h;
  float_area (layer, &x, &y, &w, &h);
  if (state == UNDO)
    {
      // While the initial flag is set the restore is skipped. The pop leaves the flag set in both
      // directions.
      if (!layer->fs.initial)
        floating_sel_restore (layer, x, y, w, h);
    }
  else
    floating_sel_store (layer, x, y, w, h);
  layer->fs.initial = TRUE;
  return TRUE;
}

// The reverse of rigor: undo stores the covered pixels and redo restores them, again skipping the
// restore while the initial flag is set.
static gboolean undo_pop_fs_relax (VeskImage *, int state, int, void *data)
{
  VeskLayer *layer = fs_layer (data);
  if (!layer)
    return FALSE;

  int x, y, w, h;
  float_area (layer, &x, &y, &w, &h);
  if (state == UNDO)
    floating_sel_store (layer, x, y, w, h);
  else if (!layer->fs.initial)
    floating_sel_restore (layer, x, y, w, h);
  layer->fs.initial = TRUE;
  return TRUE;
}

// Shared by rigor and relax, which differ just in type and pop. The ID is copied to the heap, so
// undo_free_plain can release it, and the image is not dirtied.
static gboolean undo_push_fs_record (VeskImage *image, int layer_ID, int type,
                                     UndoPopFunc pop)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  return undo_push_record (image, sizeof (int), type, FALSE, g_memdup2 (&layer_ID, sizeof (int)),
                           pop, undo_free_plain);
}

gboolean undo_push_fs_rigor (VeskImage *image, int layer_ID)
{
  return undo_push_fs_record (image, layer_ID, FS_RIGOR_UNDO, undo_pop_fs_rigor);
}

gboolean undo_push_fs_relax (VeskImage *image, int layer_ID)
{
  return undo_push_fs_record (image, layer_ID, FS_RELAX_UNDO, undo_pop_fs_relax);
}

// ---------------------------------------------------------------------------
// Image size and type.

static gboolean undo_pop_vimage_mod (VeskImage *image, int, int, void *data)
{
  auto *rec = static_cast<VimageUndo *> (data);
  // Worked out before the swap, while the two sizes can still be told apart.
  const bool resized = rec->width != image->width || rec->height != image->height;

  std::swap (image->width, rec->width);
  std::swap (image->height, rec->height);
  std::swap (image->base_type, rec->base_type);
  // The pointers change places and ownership goes with them: the image gets the record's colormap
  // and the record will free the one it received.
  std::swap (image->cmap, rec->cmap);
  std::swap (image->num_cols, rec->num_cols);

  // Called after the swap, because the projection has to be built for the size and type now in
  // force. The previews and displays that follow depend on the same values.
  vesk_image_projection_realloc (image);
  vimage_mask_invalidate (image);
  channel_invalidate_previews (image);
  layer_invalidate_previews (image);
  vesk_image_invalidate_preview (image);
  if (display_hooks.update_full)
    display_hooks.update_full (image);
  if (display_hooks.update_title)
    display_hooks.update_title (image);
  vesk_image_colormap_changed (image, -1);

  // The displays are not resized here; the request is carried out after the current step, when its
  // other records have been dealt with.
  if (resized)
    undo_request_shrink_wrap ();
  return TRUE;
}

// Frees whichever colormap the last pop left in the record, never the one the image is using.
static void undo_free_vimage_mod (int, void *data)
{
  auto *rec = static_cast<VimageUndo *> (data);
  g_free (rec->cmap);
  g_free (rec);
}

// To be called before the image is changed. Layer pixels are not covered; a conversion needs
// records of their own for those.
gboolean undo_push_vimage_mod (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);

  auto *rec = g_new (VimageUndo, 1);
  rec->width = image->width;
  rec->height = image->height;
  rec->base_type = image->base_type;
  // The whole table is copied, not just the num_cols entries in use, so the copy can later stand
  // in for the image's own after a swap.
  rec->cmap = image->cmap
                ? static_cast<guchar *> (g_memdup2 (image->cmap, COLORMAP_SIZE))
                : nullptr;
  rec->num_cols = image->num_cols;
  return undo_push_record (image, sizeof (VimageUndo) + (image->cmap ? COLORMAP_SIZE : 0),
                           VIMAGE_UNDO, TRUE, rec, undo_pop_vimage_mod, undo_free_vimage_mod);
}

// ---------------------------------------------------------------------------
// Quick mask.

static gboolean undo_pop_qmask (VeskImage *image, int, int, void *data)
{
  // The flag in the record and the one in the image change places, so undo and redo need no
  // distinction.
  std::swap (image->quick_mask_on, *static_cast<int *> (data));
  return TRUE;
}

gboolean undo_push_qmask (VeskImage *image, gboolean qmask_state)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);

  // A gboolean is an int and may hold any nonzero value; it is reduced to TRUE or FALSE before
  // being stored. The state comes from the caller and is not read from the image.
  const int state = qmask_state ? TRUE : FALSE;
  return undo_push_record (image, sizeof (int), VIMAGE_UNDO, TRUE,
                           g_memdup2 (&state, sizeof (int)), undo_pop_qmask, undo_free_plain);
}

// ---------------------------------------------------------------------------
// Guides.  The image lists exactly its placed guides: one that a pop puts
// back from position -1 joins the list again, one it removes leaves it.

static gboolean undo_pop_guide (VeskImage *image, int, int, void *data)
{
  auto *rec = static_cast<GuideUndo *> (data);
  Guide *guide = rec->guide;

  if (display_hooks.expose_guide)
    {
      // Both places are exposed before the swap: the one the guide leaves and the one it goes to.
      display_hooks.expose_guide (image, guide);
      display_hooks.expose_guide (image, &rec->orig);
    }

  // Swapped field by field, not as whole structures, because undo_refs counts the records of the
  // live guide and must stay with it.
  std::swap (guide->position, rec->orig.position);
  std::swap (guide->orientation, rec->orig.orientation);
  std::swap (guide->guide_id, rec->orig.guide_id);

  // Undoing the placing of a new guide puts position -1 back, so the guide leaves the list; redo
  // brings the old position back and lists it again. A plain move from 40 to 90 changes no
  // membership.
  const bool listed = g_list_find (image->guides, guide) != nullptr;
  if (guide->position >= 0 && !listed)
    vesk_image_add_guide (image, guide);
  else if (guide->position < 0 && listed)
    vesk_image_remove_guide (image, guide);
  return TRUE;
}

static void undo_free_guide (int, void *data)
{
  auto *rec = static_cast<GuideUndo *> (data);
  Guide *guide = rec->guide;
  // Each record counted itself once. With two records on an unplaced guide, the first free leaves
  // 1 and keeps it; the second reaches 0 and frees it. A placed guide is kept whatever the count,
  // as the image still uses it.
  guide->undo_refs--;
  if (guide->position < 0 && guide->undo_refs < 1)
    {
      // Taken off the list before its memory goes, so the image is left with no pointer to it.
      vesk_image_remove_guide (rec->image, guide);
      g_free (guide);
    }
  g_free (rec);
}

gboolean undo_push_guide (VeskImage *image, Guide *guide)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (guide != NULL, FALSE);

  Undo *undo = undo_push (image, sizeof (GuideUndo), VIMAGE_UNDO, TRUE);
  if (!undo)
    return FALSE;

  auto *rec = g_new (GuideUndo, 1);
  rec->image = image;
  rec->guide = guide;
  // Copies the values before the change, so the push has to come before the caller moves the
  // guide.
  rec->orig = *guide;
  rec->orig.undo_refs = 0;
  // Counted only once the step exists, and taken back by undo_free_guide.
  guide->undo_refs++;
  return undo_attach (undo, rec, undo_pop_guide, undo_free_guide);
}

// ---------------------------------------------------------------------------
// Parasites.

static ParasiteList *parasite_owner_list (ParasiteUndo *rec)
{
  // No drawable means that the image owns the parasite. For a drawable the ID is checked first,
  // and null tells the pop that the owner is gone.
  if (!rec->drawable)
    return rec->image->parasites;
  if (!drawable_alive (rec->drawable, rec->drawable_ID))
    return nullptr;
  return rec->drawable->parasites;
}

static gboolean undo_pop_parasite (VeskImage *, int, int, void *data)
{
  auto *rec = static_cast<ParasiteUndo *> (data);
  ParasiteList *list = parasite_owner_list (rec);
  if (!list)
    return FALSE;

  // Copied before the list changes, since the add or remove below replaces what was found. A first
  // attach shows the cycle: the record holds none, undo removes the parasite and keeps a copy,
  // redo adds it back and holds none again.
  Parasite *current = parasite_copy (parasite_list_find (list, rec->name));
  if (rec->parasite)
    parasite_list_add (list, rec->parasite);
  else
    parasite_list_remove (list, rec->name);
  // The old parasite stays the record's to free after the list call, and then the copy takes its
  // place.
  parasite_free (rec->parasite);
  rec->parasite = current;
  return TRUE;
}

static void undo_free_parasite (int, void *data)
{
  auto *rec = static_cast<ParasiteUndo *> (data);
  parasite_free (rec->parasite);
  g_free (rec->name);
  g_free (rec);
}

// Attaching and removing share this record, because both need the same thing: whatever the owner
// has under that name before the change. It must therefore run before the list is altered.
static gboolean undo_push_parasite_record (VeskImage *image, VeskDrawable *drawable,
                                           const char *name)
{
  ParasiteList *list = drawable ? drawable->parasites : image->parasites;
  const Parasite *current = parasite_list_find (list, name);

  auto *rec = g_new (ParasiteUndo, 1);
  rec->image = image;
  rec->drawable = drawable;
  // For an image record the ID is never looked at, because the null drawable is tested first.
  rec->drawable_ID = drawable ? drawable->ID : 0;
  rec->name = g_strdup (name);
  rec->parasite = parasite_copy (current);
  // The name is charged with its terminating zero, and the parasite with its own size when there
  // is one.
  return undo_push_record (image,
                           std::int64_t (sizeof (ParasiteUndo) + std::strlen (name) + 1
                                         + (current ? parasite_memsize (current) : 0)),
                           VIMAGE_UNDO, TRUE, rec, undo_pop_parasite, undo_free_parasite);
}

// Only the parasite's name is used; its data is not recorded, since a redo gets it from the copy
// made during undo.
gboolean undo_push_image_parasite (VeskImage *image, const Parasite *parasite)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (parasite != NULL && parasite->name != NULL, FALSE);
  return undo_push_parasite_record (image, nullptr, parasite->name);
}

gboolean undo_push_image_parasite_remove (VeskImage *image, const char *name)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (name != NULL, FALSE);
  return undo_push_parasite_record (image, nullptr, name);
}

// The drawable gets no reference; its ID goes into the record, and the pop refuses once the
// drawable is gone.
gboolean undo_push_drawable_parasite (VeskImage *image, VeskDrawable *drawable,
                                      const Parasite *parasite)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), FALSE);
  vesk_return_val_if_fail (parasite != NULL && parasite->name != NULL, FALSE);
  return undo_push_parasite_record (image, drawable, parasite->name);
}

gboolean undo_push_drawable_parasite_remove (VeskImage *image, VeskDrawable *drawable,
                                             const char *name)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), FALSE);
  vesk_return_val_if_fail (name != NULL, FALSE);
  return undo_push_parasite_record (image, drawable, name);
}

// ---------------------------------------------------------------------------
// Layer names.

static gboolean undo_pop_layer_rename (VeskImage *image, int state, int, void *data)
{
  auto *rec = static_cast<LayerRenameUndo *> (data);
  VeskDrawable *d = &rec->layer->drawable;
  // The pointer is formed from the layer's address and not followed until this test has passed.
  if (!drawable_alive (d, rec->layer_ID))
    return FALSE;

  // The two string pointers change places, so each side owns the name it ends up with and nothing
  // has to be copied.
  std::swap (d->name, rec->name);
  // The record marks the image changed once more than its push does.
  if (state == UNDO)
    vesk_image_clean (image);
  else
    vesk_image_dirty (image);
  return TRUE;
}

static void undo_free_layer_rename (int, void *data)
{
  auto *rec = static_cast<LayerRenameUndo *> (data);
  g_free (rec->name);
  g_free (rec);
}

gboolean undo_push_layer_rename (VeskImage *image, VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), FALSE);

  vesk_image_dirty (image);
  // A layer without a name is recorded with an empty one, so the record's name is never null, and
  // undoing such a rename leaves the layer with an empty string.
  const char *name = layer->drawable.name ? layer->drawable.name : "";
  auto *rec = g_new (LayerRenameUndo, 1);
  rec->layer = layer;
  rec->layer_ID = layer->drawable.ID;
  rec->name = g_strdup (name);
  return undo_push_record (image,
                           std::int64_t (sizeof (LayerRenameUndo) + std::strlen (name) + 1),
                           LAYER_CHANGE_UNDO, TRUE, rec, undo_pop_layer_rename,
                           undo_free_layer_rename);
}

// ---------------------------------------------------------------------------
// Changes that cannot be undone.

static gboolean undo_pop_cantundo (VeskImage *image, int state, int, void *data)
{
  if (state == UNDO)
    {
      // The record is the action text itself. Nothing is put back: undo reports this and adjusts
      // the dirty count, and redo raises the count again without a message.
      g_message (_("Can't undo %s"), static_cast<const char *> (data));
      vesk_image_clean (image);
    }
  else
    vesk_image_dirty (image);
  return TRUE;
}

gboolean undo_push_cantundo (VeskImage *image, const char *action)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  // A missing text is treated as an empty one, so the length and the copy below always have a
  // string to work on.
  if (!action)
    action = "";

  // The record marks the image changed once more than its push does, and
  // its pop takes that back.
  vesk_image_dirty (image);

  // Counts the terminating zero, so the copy is a complete string for the message: for "Crop" 5
  // bytes are copied and charged.
  const size_t length = std::strlen (action) + 1;
  return undo_push_record (image, std::int64_t (length), VIMAGE_UNDO, TRUE,
                           g_memdup2 (action, length), undo_pop_cantundo, undo_free_plain);
}
