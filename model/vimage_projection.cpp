// The image projection, compositing into drawables through the selection,
// and composite previews.

#include "model/vimage_projection.h"

#include "config/vesk_check.h"
#include "model/channel.h"
#include "model/display_hooks.h"
#include "model/floating_sel.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/combine_regions.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Any old tiles are freed first, so nothing already composited survives this call. The new manager
// starts without composited pixels; the user data and the validate procedure set at the end let
// vesk_image_validate find the image and fill a tile on demand, so both must be in place before
// anything reads the projection.
void vesk_image_allocate_projection (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  vesk_image_free_projection (image);

  switch (image->base_type)
    {
    case RGB:
    case INDEXED:
      image->projection_type = RGBA_IMAGE;
      image->projection_bytes = 4;
      break;
    case GRAY:
      image->projection_type = GRAYA_IMAGE;
      image->projection_bytes = 2;
      break;
    default:
      vesk_not_reached ();
    }

  image->projection = tile_manager_new (image->width, image->height, image->projection_bytes);
  tile_manager_set_user_data (image->projection, image);
  tile_manager_set_validate_proc (image->projection, vesk_image_validate);
}

void vesk_image_free_projection (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  if (image->projection)
    tile_manager_destroy (image->projection);
  // The null pointer makes vesk_image_projection allocate again at the next request, and makes a
  // second call here harmless.
  image->projection = nullptr;
}

void vesk_image_projection_realloc (VeskImage *image)
{
  vesk_image_allocate_projection (image);
}

// A resized image is noticed here, by comparing sizes, and gets new storage. A pointer obtained
// before that is then stale, so fetch the manager again rather than keeping it. A change of
// base_type alone is not noticed; it needs vesk_image_projection_realloc.
TileManager *vesk_image_projection (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  if (!image->projection || tile_manager_width (image->projection) != image->width
      || tile_manager_height (image->projection) != image->height)
    vesk_image_allocate_projection (image);
  return image->projection;
}

TileManager *vesk_image_composite (VeskImage *image)
{
  return vesk_image_projection (image);
}

// The type and bytes are those of the projection the image has or gets.
int vesk_image_projection_type (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), -1);
  // Called for its side effect: projection_type and projection_bytes are filled in by the
  // allocation, so they mean nothing until a projection exists.
  vesk_image_projection (image);
  return image->projection_type;
}

int vesk_image_composite_type (VeskImage *image)
{
  return vesk_image_projection_type (image);
}

int vesk_image_projection_bytes (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), -1);
  vesk_image_projection (image);
  return image->projection_bytes;
}

int vesk_image_composite_bytes (VeskImage *image)
{
  return vesk_image_projection_bytes (image);
}

int vesk_image_projection_opacity (VeskImage *)
{
  return 255;
}

// ---------------------------------------------------------------------------
// Construction.

namespace {

// Full opacity for the mask multiplication in vesk_image_replace_image; the stroke's own opacity
// is applied later, when the pixels are combined.
constexpr int OPAQUE_OPACITY = 255;

// The layers of the image bottom up, as the composite stacks them.
template <typename Func> void for_each_layer_bottom_up (VeskImage *image, Func func)
{
  // g_slist_reverse relinks the list in place, so it works on a copy and image->layers keeps its
  // order. The copy is shallow: g_slist_free releases the list nodes and leaves the layers alone.
  GSList *reversed = g_slist_reverse (g_slist_copy (image->layers));
  for (GSList *l = reversed; l; l = l->next)
    func (static_cast<VeskLayer *> (l->data));
  g_slist_free (reversed);
}

// A floating selection reaches the projection through floating_sel_composite, inside its target's
// pixels, so drawing it as a layer as well would apply it twice.
bool layer_is_projected (VeskLayer *layer)
{
  return layer->drawable.visible && !layer_is_floating_sel (layer);
}

// The part of (x, y, w, h) that the rectangle (rx, ry, rw, rh) covers.
struct Area
{
  int x1, y1, x2, y2;
  bool empty () const { return x2 <= x1 || y2 <= y1; }
  int w () const { return x2 - x1; }
  int h () const { return y2 - y1; }
};

// Both corners are clamped into the first rectangle, so the result lies within it even when the
// two don't meet. With x 10 and w 20, a second rectangle from 0 to 15 gives 10..15, while one from
// 40 to 60 gives 30..30, which empty() reports.
Area clip_area (int x, int y, int w, int h, int rx, int ry, int rw, int rh)
{
  return { std::clamp (rx, x, x + w), std::clamp (ry, y, y + h), std::clamp (rx + rw, x, x + w),
           std::clamp (ry + rh, y, y + h) };
}

// Step 1.  The area needs no clearing when the layer composited first
// covers it without alpha: its pixels then replace every byte there.  (A
// covering layer higher in the stack would leave the area's uncovered
// bytes below it to be read by its mode and opacity.)
void vesk_image_initialize_projection (VeskImage *image, int x, int y, int w, int h)
{
  // image->layers runs from the top down, so the last projected layer found is the one composited
  // first.
  VeskLayer *lowest = nullptr;
  for (GSList *l = image->layers; l; l = l->next)
    if (layer_is_projected (static_cast<VeskLayer *> (l->data)))
      lowest = static_cast<VeskLayer *> (l->data);

  if (lowest && !lowest->drawable.has_alpha)
    {
      // The edges are half-open, so touching counts as covered: a layer from 0 to 100 covers an
      // area from 64 to 100, but one from 0 to 90 does not, and the whole area is then cleared.
      const VeskDrawable *d = &lowest->drawable;
      if (x >= d->offset_x && y >= d->offset_y && x + w <= d->offset_x + d->width
          && y + h <= d->offset_y + d->height)
        return;
    }

  static const guchar transparent[MAX_CHANNELS] = {};
  PixelRegion PR;
  // Layers after the first read the projection as their lower source, so what the first one leaves
  // uncovered has to be transparent rather than the remains of an earlier composite.
  pixel_region_init (&PR, vesk_image_projection (image), x, y, w, h, TRUE);
  color_region (&PR, transparent);
}

// Step 2, one layer over the part of the area it covers.
void vesk_image_project_layer (VeskImage *image, VeskLayer *layer, int x, int y, int w, int h)
{
  VeskDrawable *d = &layer->drawable;
  // The clipped area is in image coordinates. The projection uses it as it is, while the layer's
  // tiles and its mask need the layer's offsets subtracted.
  const Area a = clip_area (x, y, w, h, d->offset_x, d->offset_y, d->width, d->height);
  if (a.empty ())
    return;

  PixelRegion projPR, srcPR, maskPR;
  pixel_region_init (&projPR, vesk_image_projection (image), a.x1, a.y1, a.w (), a.h (), TRUE);

  VeskDrawable *mask = layer->mask ? &layer->mask->channel.drawable : nullptr;
  if (mask)
    pixel_region_init (&maskPR, mask->tiles, a.x1 - d->offset_x, a.y1 - d->offset_y, a.w (),
                       a.h (), FALSE);
  // With show_mask the mask is copied as grey in place of the layer's pixels, and the layer's
  // opacity, mode and apply_mask have no part in the result.
  if (mask && layer->show_mask)
    {
      copy_gray_to_region (&maskPR, &projPR);
      return;
    }

  pixel_region_init (&srcPR, d->tiles, a.x1 - d->offset_x, a.y1 - d->offset_y, a.w (), a.h (),
                     FALSE);
  // A mask that exists but is not applied is passed as null, so the layer is composited as if it
  // had none.
  PixelRegion *maskp = mask && layer->apply_mask ? &maskPR : nullptr;
  const LayerMode mode = LayerMode (layer->mode);
  const int *affect = image->component_visible;
  // The first layer has nothing below it and is written by initial_region. Later ones go through
  // combine_regions with projPR as both lower source and destination, so they build on what is
  // already there.
  const bool first = image->projection_started == 0;

  switch (d->type)
    {
    case RGB_IMAGE:
    case GRAY_IMAGE:
      if (first)
        initial_region (&srcPR, &projPR, maskp, nullptr, layer->opacity, mode, affect,
                        INITIAL_INTENSITY);
      else
        combine_regions (&projPR, &srcPR, &projPR, maskp, nullptr, layer->opacity, mode, affect,
                         COMBINE_INTEN_A_INTEN);
      break;
    case RGBA_IMAGE:
    case GRAYA_IMAGE:
      if (first)
        initial_region (&srcPR, &projPR, maskp, nullptr, layer->opacity, mode, affect,
                        INITIAL_INTENSITY_A);
      else
        combine_regions (&projPR, &srcPR, &projPR, maskp, nullptr, layer->opacity, mode, affect,
                         COMBINE_INTEN_A_INTEN_A);
      break;
    // Indexed pixels need the colormap to become colours. Without alpha such a layer can only be
    // the first one composited; higher in the stack it produces the message and leaves the
    // projection's pixels as they were.
    case INDEXED_IMAGE:
      if (first)
        initial_region (&srcPR, &projPR, maskp, image->cmap, layer->opacity, mode, affect,
                        INITIAL_INDEXED);
      else
        g_message ("%s", _("Unable to project indexed image."));
      break;
    case INDEXEDA_IMAGE:
      if (first)
        initial_region (&srcPR, &projPR, maskp, image->cmap, layer->opacity, mode, affect,
                        INITIAL_INDEXED_A);
      else
        combine_regions (&projPR, &srcPR, &projPR, maskp, image->cmap, layer->opacity, mode,
                         affect, COMBINE_INTEN_A_INDEXED_A);
      break;
    default:
      break;
    }
}

// Step 2: the layers bottom up.
void vesk_image_construct_layers (VeskImage *image, int x, int y, int w, int h)
{
  // This must come before the loop, because the loop reads the target's pixels and they have to
  // include the floating selection by then.
  if (VeskLayer *floating = image->floating_sel)
    floating_sel_composite (floating, x, y, w, h, FALSE);

  for_each_layer_bottom_up (image, [&] (VeskLayer *layer) {
    if (!layer_is_projected (layer))
      return;
    vesk_image_project_layer (image, layer, x, y, w, h);
    // Set even when the layer covers none of the area. That is sound because the lowest layer then
    // failed the covering test and the area was cleared, so the next layer combines with
    // transparent pixels and not with leftovers.
    image->projection_started = 1;
  });
}

// Step 3: the visible channels bottom up, in their colours.
void vesk_image_construct_channels (VeskImage *image, int x, int y, int w, int h)
{
  GSList *reversed = g_slist_reverse (g_slist_copy (image->channels));
  for (GSList *l = reversed; l; l = l->next)
    {
      VeskChannel *channel = static_cast<VeskChannel *> (l->data);
      VeskDrawable *d = &channel->drawable;
      if (!d->visible)
        continue;
      // Channels have no offset of their own here: they are clipped from the image's origin, and
      // the same coordinates serve both the projection and the channel's tiles.
      const Area a = clip_area (x, y, w, h, 0, 0, d->width, d->height);
      if (a.empty ())
        continue;

      PixelRegion projPR, srcPR;
      pixel_region_init (&projPR, vesk_image_projection (image), a.x1, a.y1, a.w (), a.h (),
                         TRUE);
      pixel_region_init (&srcPR, d->tiles, a.x1, a.y1, a.w (), a.h (), FALSE);
      // Reached with the flag still 0 when no layer was projected. The area was cleared in that
      // case, and the first channel that covers part of it starts the composite.
      if (image->projection_started == 0)
        initial_region (&srcPR, &projPR, nullptr, channel->colour, channel->opacity,
                        NORMAL_MODE, image->component_visible,
                        channel->show_masked ? INITIAL_CHANNEL_MASK : INITIAL_CHANNEL_SELECTION);
      else
        combine_regions (&projPR, &srcPR, &projPR, nullptr, channel->colour, channel->opacity,
                         NORMAL_MODE, image->component_visible,
                         channel->show_masked ? COMBINE_INTEN_A_CHANNEL_MASK
                                              : COMBINE_INTEN_A_CHANNEL_SELECTION);
      // Unlike the layers, a channel that misses the area has already been skipped and does not
      // count as the start.
      image->projection_started = 1;
    }
  g_slist_free (reversed);
}

} // namespace

void vesk_image_validate (TileManager *tm, Tile *tile)
{
  // The image is the user data stored by vesk_image_allocate_projection; without it there is
  // nothing to composite from and the tile is left as it is.
  VeskImage *image = static_cast<VeskImage *> (tile_manager_get_user_data (tm));
  if (!image)
    return;

  if (display_hooks.add_busy_cursors_until_idle)
    display_hooks.add_busy_cursors_until_idle ();

  int x, y;
  tile_manager_get_tile_coordinates (tm, tile, &x, &y);
  // The effective sizes are used because tiles at the right and bottom edges can be smaller than a
  // full tile.
  vesk_image_construct (image, x, y, tile_ewidth (tile), tile_eheight (tile));
}

void vesk_image_construct (VeskImage *image, int x, int y, int w, int h)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  const Area a = clip_area (0, 0, image->width, image->height, x, y, w, h);
  if (a.empty ())
    return;

  // projection_started is state on the image shared by the layer and channel steps. It has to be
  // reset for each construction, or the first layer would be combined with the area's old pixels
  // instead of replacing them. The three steps depend on this order: clear, then layers, then
  // channels over them.
  image->projection_started = 0;
  vesk_image_initialize_projection (image, a.x1, a.y1, a.w (), a.h ());
  vesk_image_construct_layers (image, a.x1, a.y1, a.w (), a.h ());
  vesk_image_construct_channels (image, a.x1, a.y1, a.w (), a.h ());
}

void vesk_image_invalidate (VeskImage *image, int x, int y, int w, int h, int x1, int y1,
                            int x2, int y2)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  // Fetching the projection first also replaces one whose size no longer fits the image, so the
  // tiles visited below belong to the current size.
  TileManager *tm = vesk_image_projection (image);
  const Area area = clip_area (0, 0, image->width, image->height, x, y, w, h);
  if (area.empty ())
    return;

  // The construction rectangle shrinks past the tiles nobody shows and
  // grows over whole tiles that are shown but hold nothing yet.
  int startx = area.x1, starty = area.y1, endx = area.x2, endy = area.y2;
  // The spans are half-open, so neighbours that merely touch do not overlap: 0..64 against 64..128
  // gives 64 - 64 = 0.
  auto overlaps = [] (int from, int to, int lo, int hi) {
    return std::min (to, hi) - std::max (from, lo) > 0;
  };

  // The first step goes to the next tile boundary and later ones over whole tiles. If tiles were
  // 64 wide, c = 70 would advance by 64 - 6 = 58 to 128, then to 192.
  for (int r = area.y1; r < area.y2; r += TILE_HEIGHT - r % TILE_HEIGHT)
    for (int c = area.x1; c < area.x2; c += TILE_WIDTH - c % TILE_WIDTH)
      {
        Tile *tile = tile_manager_get_tile (tm, c, r, FALSE, FALSE);
        if (!tile)
          continue;
        const int ew = tile_ewidth (tile);
        const int eh = tile_eheight (tile);
        // The test depends on the column alone, so a column outside the displayed part is outside
        // it in each row and can be cut from the rectangle. For example, with 64-pixel tiles and
        // x1 = 100, the tile at 0 is dropped and startx becomes 64; with x2 = 200, the tile at 256
        // brings endx down to 256.
        if (!overlaps (c, c + ew, x1, x2))
          {
            tile_manager_invalidate_tile (&tile, tm, c, r);
            if (c < x1)
              startx = std::max (startx, c + ew);
            else
              endx = std::min (endx, c);
          }
        else if (!overlaps (r, r + eh, y1, y2))
          {
            tile_manager_invalidate_tile (&tile, tm, c, r);
            if (r < y1)
              starty = std::max (starty, r + eh);
            else
              endy = std::min (endy, r);
          }
        else if (!tile_is_valid (tile))
          {
            // c and r may start inside a tile, so the growth is measured from the tile's own
            // corner: with 64-pixel tiles, c = 70 gives tx = 64. The rectangle can thus reach
            // beyond the area the caller asked for.
            const int tx = c - c % TILE_WIDTH;
            const int ty = r - r % TILE_HEIGHT;
            startx = std::min (startx, tx);
            starty = std::min (starty, ty);
            endx = std::max (endx, tx + ew);
            endy = std::max (endy, ty + eh);
            tile_mark_valid (tile);
          }
      }

  // When no tile of the area is displayed, the shrinking leaves nothing: an area from 0 to 128
  // with x1 = 200 ends with startx and endx both at 128, and no construction is run.
  if (endx - startx > 0 && endy - starty > 0)
    vesk_image_construct (image, startx, starty, endx - startx, endy - starty);
}

// ---------------------------------------------------------------------------
// Applying pixels to a drawable.

namespace {

// What apply and replace share: the combination for the source's bytes
// and the drawable's type, and the rectangle of the drawable the source
// lands on, clipped to the drawable and to the selection's plane.  FALSE,
// with the message for a combination that is not allowed, when there is
// nothing to do.
bool apply_area (VeskDrawable *drawable, PixelRegion *src2PR, VeskChannel *mask, int x, int y,
                 int *operation, Area *area)
{
  *operation = -1;
  // The type and byte count index a table, so both are checked before the lookup. An entry of -1
  // marks a pair that can't be combined, which gets the same message as an index out of range.
  if (drawable_type_is_valid (drawable->type) && src2PR->bytes >= 0
      && src2PR->bytes <= MAX_CHANNELS)
    *operation = valid_combinations[drawable->type][src2PR->bytes];
  if (*operation == -1)
    {
      g_message ("%s", _("vesk_image_apply_image sent illegal parameters"));
      return false;
    }

  const int w = drawable->width;
  const int h = drawable->height;
  // The source is cut to the drawable: 30 pixels wide at x = -10 on a drawable of 100, it lands on
  // 0..20. The callers later move the source region on by the 10 pixels lost.
  Area a = { std::clamp (x, 0, w), std::clamp (y, 0, h), std::clamp (x + src2PR->w, 0, w),
             std::clamp (y + src2PR->h, 0, h) };
  if (mask)
    {
      // The selection's plane expressed in drawable coordinates. For a plane 200 wide and a
      // drawable at offset 50 it spans -50..150, so an area of 100..180 is cut to 100..150. This
      // keeps the mask region the callers open within the mask's own tiles.
      const int lo_x = -drawable->offset_x, hi_x = mask->drawable.width - drawable->offset_x;
      const int lo_y = -drawable->offset_y, hi_y = mask->drawable.height - drawable->offset_y;
      a = { std::clamp (a.x1, lo_x, hi_x), std::clamp (a.y1, lo_y, hi_y),
            std::clamp (a.x2, lo_x, hi_x), std::clamp (a.y2, lo_y, hi_y) };
    }
  *area = a;
  // Nothing of the source lands on the drawable: nothing to record or
  // combine.
  return !a.empty ();
}

} // namespace

void vesk_image_apply_image (VeskImage *image, VeskDrawable *drawable, PixelRegion *src2PR,
                             gboolean undo, int opacity, int mode, TileManager *src1_tiles,
                             int x, int y)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));
  vesk_return_if_fail (src2PR != NULL);
  vesk_return_if_fail (layer_mode_is_valid (mode));

  // An empty selection means no restriction, not that nothing may be painted, so the mask is left
  // out altogether.
  VeskChannel *mask = vimage_mask_is_empty (image) ? nullptr : image->selection;

  int active[MAX_CHANNELS];
  vesk_image_get_active_channels (image, drawable, active);

  int operation;
  Area a;
  // Returning here comes before the undo push, so a call that changes nothing leaves no undo step.
  if (!apply_area (drawable, src2PR, mask, x, y, &operation, &a))
    return;

  // The undo has to be taken before the combination overwrites the pixels. It takes the two
  // corners, not a corner and a size.
  if (undo)
    drawable_push_undo (drawable, a.x1, a.y1, a.x2, a.y2, nullptr, FALSE);

  PixelRegion src1PR, destPR, maskPR;
  // src1_tiles is read at the same coordinates as the drawable, so it must cover the drawable's
  // area. The result goes to the drawable's own tiles in either case.
  pixel_region_init (&src1PR, src1_tiles ? src1_tiles : drawable->tiles, a.x1, a.y1, a.w (),
                     a.h (), FALSE);
  pixel_region_init (&destPR, drawable->tiles, a.x1, a.y1, a.w (), a.h (), TRUE);
  // The caller's region itself is moved and shrunk to the part that lands, so it no longer
  // describes the whole source afterwards.
  pixel_region_resize (src2PR, src2PR->x + (a.x1 - x), src2PR->y + (a.y1 - y), a.w (), a.h ());

  // The selection is in image coordinates, hence the drawable's offsets are added.
  if (mask)
    pixel_region_init (&maskPR, mask->drawable.tiles, a.x1 + drawable->offset_x,
                       a.y1 + drawable->offset_y, a.w (), a.h (), FALSE);

  combine_regions (&src1PR, src2PR, &destPR, mask ? &maskPR : nullptr, nullptr, opacity,
                   LayerMode (mode), active, CombinationMode (operation));
}

void vesk_image_replace_image (VeskImage *image, VeskDrawable *drawable, PixelRegion *src2PR,
                               gboolean undo, int opacity, PixelRegion *maskPR, int x, int y)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));
  vesk_return_if_fail (src2PR != NULL);
  // The mask is combined with the one-byte selection and shares its layout, so other depths are
  // refused.
  vesk_return_if_fail (maskPR != NULL && maskPR->bytes == 1);

  VeskChannel *mask = vimage_mask_is_empty (image) ? nullptr : image->selection;

  int active[MAX_CHANNELS];
  vesk_image_get_active_channels (image, drawable, active);

  int operation;
  Area a;
  if (!apply_area (drawable, src2PR, mask, x, y, &operation, &a))
    return;

  if (undo)
    drawable_push_undo (drawable, a.x1, a.y1, a.x2, a.y2, nullptr, FALSE);

  PixelRegion src1PR, destPR;
  pixel_region_init (&src1PR, drawable->tiles, a.x1, a.y1, a.w (), a.h (), FALSE);
  pixel_region_init (&destPR, drawable->tiles, a.x1, a.y1, a.w (), a.h (), TRUE);
  // The mask lies over the source: both are cut to the same rectangle.
  pixel_region_resize (src2PR, src2PR->x + (a.x1 - x), src2PR->y + (a.y1 - y), a.w (), a.h ());
  // Like the source, the caller's mask region is changed by this call. Cutting it by the same
  // amounts keeps each mask value over its own pixel.
  pixel_region_resize (maskPR, maskPR->x + (a.x1 - x), maskPR->y + (a.y1 - y), a.w (), a.h ());

  // Without a selection the given mask can be used directly and no buffer is needed.
  if (!mask)
    {
      combine_regions_replace (&src1PR, src2PR, &destPR, maskPR, nullptr, opacity, active,
                               CombinationMode (operation));
      return;
    }

  // With a selection the stroke's mask is the selection times the given
  // mask, in a buffer of the rectangle's size.
  std::vector<guchar> both (size_t (a.w ()) * size_t (a.h ()));
  PixelRegion selPR, bothPR;
  pixel_region_init (&selPR, mask->drawable.tiles, a.x1 + drawable->offset_x,
                     a.y1 + drawable->offset_y, a.w (), a.h (), FALSE);
  pixel_region_init_data (&bothPR, both.data (), 1, a.w (), 0, 0, a.w (), a.h ());
  // The selection is copied first because the next step works in place: multiplying must change
  // the buffer and not the selection's tiles. Half selected under a half-strength mask ends at
  // about a quarter. bothPR is set up again before each pass so that each starts at the buffer's
  // first byte.
  copy_region (&selPR, &bothPR);
  pixel_region_init_data (&bothPR, both.data (), 1, a.w (), 0, 0, a.w (), a.h ());
  apply_mask_to_region (&bothPR, maskPR, OPAQUE_OPACITY);
  pixel_region_init_data (&bothPR, both.data (), 1, a.w (), 0, 0, a.w (), a.h ());
  combine_regions_replace (&src1PR, src2PR, &destPR, &bothPR, nullptr, opacity, active,
                           CombinationMode (operation));
}

// ---------------------------------------------------------------------------
// Composite previews.

// Component slots: red, grey and indexed share slot 0.
static int preview_slot (int type)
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


TempBuf *vesk_image_construct_composite_preview (VeskImage *image, int width, int height)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (vesk_size_is_valid (width, height), nullptr);

  static const guchar transparent[MAX_CHANNELS] = {};
  // The same layouts as the projection, chosen from base_type directly, so a preview does not
  // cause a projection to be allocated.
  const int bytes = image->base_type == GRAY ? 2 : 4;
  TempBuf *comp = temp_buf_new (width, height, bytes, 0, 0, transparent);

  // All components take part here, whereas the projection follows the image's component_visible
  // flags.
  static const int all[MAX_CHANNELS] = { 1, 1, 1, 1 };
  // One ratio serves both directions, so a height that doesn't match the image's aspect cuts the
  // picture or leaves transparent space rather than stretching it.
  const double ratio = double (width) / double (image->width);
  bool first = true;

  for_each_layer_bottom_up (image, [&] (VeskLayer *layer) {
    if (!layer_is_projected (layer))
      return;
    VeskDrawable *d = &layer->drawable;
    // Adding 0.5 rounds to the nearest pixel. For an image 400 wide and a preview of 100 the ratio
    // is 0.25: an offset of 50 becomes 13 and a width of 101 becomes 25. A layer one pixel wide
    // rounds to 0 and is skipped by the empty test below.
    const int x = int (ratio * d->offset_x + 0.5);
    const int y = int (ratio * d->offset_y + 0.5);
    const int w = int (ratio * d->width + 0.5);
    const int h = int (ratio * d->height + 0.5);
    const Area a = { std::clamp (x, 0, width), std::clamp (y, 0, height),
                     std::clamp (x + w, 0, width), std::clamp (y + h, 0, height) };
    if (a.empty ())
      return;

    // The layer's preview is requested at its full scaled size, before clipping; the visible part
    // is picked out of it by the pointer offsets below. A layer that yields no preview is left
    // out.
    TempBuf *preview = layer_preview (layer, w, h);
    if (!preview)
      return;
    TempBuf *mask = layer->mask && layer->apply_mask ? layer_mask_preview (layer, w, h) : nullptr;

    PixelRegion srcPR, destPR, maskPR;
    // The data pointer starts at the first visible pixel: a layer at x = -5 has a.x1 = 0, so 5
    // pixels of each preview row are skipped. The row stride stays that of the whole preview.
    pixel_region_init_data (&srcPR,
                            temp_buf_data (preview)
                              + (size_t (a.y1 - y) * size_t (preview->width) + size_t (a.x1 - x))
                                  * size_t (preview->bytes),
                            preview->bytes, preview->width * preview->bytes, a.x1, a.y1, a.w (),
                            a.h ());
    pixel_region_init_data (&destPR,
                            temp_buf_data (comp)
                              + (size_t (a.y1) * size_t (width) + size_t (a.x1)) * size_t (bytes),
                            bytes, width * bytes, a.x1, a.y1, a.w (), a.h ());
    if (mask)
      pixel_region_init_data (&maskPR,
                              temp_buf_data (mask)
                                + size_t (a.y1 - y) * size_t (mask->width) + size_t (a.x1 - x),
                              1, mask->width, a.x1, a.y1, a.w (), a.h ());

    // Alpha is deduced from the depth of the preview and not from the layer's type: 2 and 4 bytes
    // have it, 1 and 3 do not.
    const bool alpha = preview->bytes == 2 || preview->bytes == 4;
    const LayerMode mode = LayerMode (layer->mode);
    if (first)
      initial_region (&srcPR, &destPR, mask ? &maskPR : nullptr, nullptr, layer->opacity, mode,
                      all, alpha ? INITIAL_INTENSITY_A : INITIAL_INTENSITY);
    else
      combine_regions (&destPR, &srcPR, &destPR, mask ? &maskPR : nullptr, nullptr,
                       layer->opacity, mode, all,
                       alpha ? COMBINE_INTEN_A_INTEN_A : COMBINE_INTEN_A_INTEN);
    // Cleared only after a layer has really been drawn, so layers that were hidden, outside or
    // without a preview do not take the place of the first one.
    first = false;
  });

  return comp;
}

TempBuf *vesk_image_composite_preview (VeskImage *image, int type, int width, int height)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  if (!channel_type_is_valid (type))
    return nullptr;

  const int slot = preview_slot (type);
  TempBuf *cached = image->composite_preview;
  // The flag says nothing about size, so the dimensions are compared as well before the cached
  // buffer is handed out.
  if (image->composite_preview_valid[slot] && cached && cached->width == width
      && cached->height == height)
    return cached;

  TempBuf *preview = vesk_image_construct_composite_preview (image, width, height);
  if (!preview)
    return nullptr;
  // A single buffer serves the three slots. Building for one component frees the buffer returned
  // earlier for another, so callers must not hold on to the pointer across calls.
  temp_buf_free (image->composite_preview);
  image->composite_preview = preview;
  // Only the requested slot is marked, so the first request for another component after an
  // invalidation builds the preview again, even at the same size.
  image->composite_preview_valid[slot] = TRUE;
  return preview;
}

// A TRUE answer covers the flag alone: vesk_image_composite_preview may still rebuild when it is
// asked for another size.
gboolean vesk_image_preview_valid (VeskImage *image, int type)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  if (!channel_type_is_valid (type))
    return TRUE;
  return image->composite_preview_valid[preview_slot (type)];
}

void vesk_image_invalidate_preview (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  if (VeskLayer *layer = vesk_image_floating_sel (image))
    floating_sel_invalidate (layer);

  // The buffer itself is kept until the next build replaces it; clearing the flags is what stops
  // it from being served.
  image->composite_preview_valid[0] = FALSE;
  image->composite_preview_valid[1] = FALSE;
  image->composite_preview_valid[2] = FALSE;
}
