// Cut, copy, paste, clear and fill, the edit buffer and the named buffers,
// and the menu commands that act on a display's image.

#include "model/edit_buffer.h"

#include "config/vesk_check.h"
#include "model/channel_mask.h"
#include "model/context.h"
#include "model/dialog_hooks.h"
#include "model/display_hooks.h"
#include "model/floating_sel.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/tool_hooks.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"

#include <algorithm>

// Moves pixels between drawables and a single clipboard buffer, and brings them back as floating
// layers. Cut and copy share one extraction path, which crops the result to a selection's content
// and installs it as the clipboard, freeing the buffer it replaces; when nothing was extracted,
// the old clipboard stays. Pastes leave the buffer in place, so it can be pasted again. The
// display commands find the image through the display hooks and hand its active drawable to the
// editing functions; cut and paste then flush the displays.
TileManager *edit_buffer = nullptr;
GSList *named_buffers = nullptr;

// A selection over the drawable that leaves nothing of it: extraction
// refuses it with its message, before anything is recorded.
static bool selected_area_is_empty (VeskDrawable *drawable)
{
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // A false return from the bounds call makes the answer false whatever the box holds. The far
  // edges are exclusive, so a box with x1 = x2 = 20 is zero pixels wide and counts as empty.
  return vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2) && (x2 == x1 || y2 == y1);
}

// Takes ownership of the buffer and destroys the one held before, so pointers that an earlier
// edit_cut or edit_copy returned are dead afterwards. Handing in the buffer already held does not
// destroy it.
static void edit_buffer_replace (TileManager *buffer)
{
  if (edit_buffer && edit_buffer != buffer)
    tile_manager_destroy (edit_buffer);
  edit_buffer = buffer;
}

// Extraction for cut and copy; a selection's buffer is cropped to what it
// holds.
static TileManager *edit_extract (VeskImage *image, VeskDrawable *drawable, gboolean cut)
{
  // Read before the extraction, so that cropping depends on the selection as it stood when the
  // command began.
  const gboolean empty = vimage_mask_is_empty (image);
  TileManager *buffer = vimage_mask_extract (image, drawable, cut, FALSE);
  if (buffer && !empty)
    {
      // The crop returns the same pointer when there is nothing to trim, and none when every pixel
      // is transparent. In the second case the extracted buffer is still freed and the clipboard
      // is not replaced.
      TileManager *cropped = edit_crop_buffer (buffer, 0);
      if (cropped != buffer)
        tile_manager_destroy (buffer);
      buffer = cropped;
    }
  if (buffer)
    {
      edit_buffer_replace (buffer);
      if (dialog_hooks.use_cut_buffer_size)
        dialog_hooks.use_cut_buffer_size ();
    }
  return buffer;
}

// The result stays owned by the clipboard: a caller may read it or test it, but must not destroy
// it.
TileManager *edit_cut (VeskImage *image, VeskDrawable *drawable)
{
  if (!image || !drawable)
    return nullptr;
  vesk_return_val_if_fail (VESK_IS_IMAGE (image) && VESK_IS_DRAWABLE (drawable), nullptr);

  // An empty cut leaves no step in the history.
  const bool group = !selected_area_is_empty (drawable);
  if (group)
    undo_push_group_start (image, EDIT_CUT_UNDO);
  // Also runs for an empty area, so that the refusal message appears. The flag was computed
  // beforehand because the cut may change the state it tests, and the group's start and end must
  // stay paired.
  TileManager *buffer = edit_extract (image, drawable, TRUE);
  if (group)
    undo_push_group_end (image);
  return buffer;
}

TileManager *edit_copy (VeskImage *image, VeskDrawable *drawable)
{
  if (!image || !drawable)
    return nullptr;
  vesk_return_val_if_fail (VESK_IS_IMAGE (image) && VESK_IS_DRAWABLE (drawable), nullptr);
  return edit_extract (image, drawable, FALSE);
}

VeskLayer *edit_paste (VeskImage *image, VeskDrawable *drawable, TileManager *buffer,
                       gboolean paste_into)
{
  // A missing buffer ends the paste quietly; edit_display_paste relies on this when nothing has
  // been cut or copied yet.
  if (!image || !drawable || !buffer)
    return nullptr;
  vesk_return_val_if_fail (VESK_IS_IMAGE (image) && VESK_IS_DRAWABLE (drawable), nullptr);
  vesk_return_val_if_fail (drawable->image == image, nullptr);

  // Made before the undo group opens, so that a failure can return without leaving a group
  // unclosed.
  VeskLayer *layer =
    layer_from_tiles (image, drawable, buffer, _("Pasted Layer"), 255, NORMAL_MODE);
  if (!layer)
    return nullptr;

  undo_push_group_start (image, EDIT_PASTE_UNDO);

  int x1 = 0, y1 = 0, x2 = drawable->width, y2 = drawable->height;
  vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2);
  // The box is in drawable coordinates and the centre in image coordinates. With a drawable at
  // offset 10 and a selection from 20 to 60, cx is 10 + 40 = 50, and a layer 30 wide lands at 50 -
  // 15 = 35.
  const int cx = drawable->offset_x + ((x1 + x2) >> 1);
  const int cy = drawable->offset_y + ((y1 + y2) >> 1);
  layer->drawable.offset_x = cx - (layer->drawable.width >> 1);
  layer->drawable.offset_y = cy - (layer->drawable.height >> 1);

  // Comes after the bounds were read, because the float is centred on the very selection that is
  // cleared here.
  if (!paste_into && !vimage_mask_is_empty (image))
    channel_clear (vesk_image_get_mask (image));

  floating_sel_attach (layer, drawable);

  undo_push_group_end (image);
  return layer;
}

gboolean edit_paste_as_new (VeskImage *source, TileManager *buffer)
{
  if (!buffer || !source)
    return FALSE;
  vesk_return_val_if_fail (VESK_IS_IMAGE (source), FALSE);

  // An indexed image would need a colormap the buffer's colours fit; RGB
  // keeps them all.
  const int base_type = source->base_type == GRAY ? GRAY : RGB;
  VeskImage *image = vimage_new (buffer->width, buffer->height, base_type);
  if (!image)
    return FALSE;
  vesk_image_set_resolution (image, source->xresolution, source->yresolution);
  vesk_image_set_unit (image, source->unit);

  // The layer has alpha whatever the source had, so it can start out transparent and keep the
  // buffer's transparent parts.
  VeskLayer *layer =
    layer_new (image, image->width, image->height, base_type == GRAY ? GRAYA_IMAGE : RGBA_IMAGE,
               _("Pasted Layer"), 255, NORMAL_MODE);
  if (!layer)
    {
      g_object_unref (image);
      return FALSE;
    }

  // The image is built with undo off, so that its construction does not become steps a user could
  // undo.
  vesk_image_disable_undo (image);
  vesk_image_add_layer (image, layer, 0);
  VeskDrawable *drawable = vesk_image_active_drawable (image);
  drawable_fill (drawable, TRANS_IMAGE_FILL);

  VeskLayer *floating =
    layer_from_tiles (image, drawable, buffer, _("Pasted Layer"), 255, NORMAL_MODE);
  if (floating)
    {
      // The image has exactly the buffer's size, so the float belongs at the origin. The x and y
      // that cropping leaves in the buffer play no part here.
      floating->drawable.offset_x = 0;
      floating->drawable.offset_y = 0;
      // Attaching and at once anchoring merges the pixels into the transparent layer, which leaves
      // one ordinary layer.
      floating_sel_attach (floating, drawable);
      floating_sel_anchor (floating);
    }
  vesk_image_enable_undo (image);

  // Without a display the image stays open, as one a procedure made.
  if (VDisplay *display = display_hooks.open ? display_hooks.open (image, 0x0101) : nullptr)
    vesk_context_set_display (vesk_context_get_user (), display);
  return TRUE;
}

// Clear and fill are the same operation and differ only in the mode. A plane the size of the
// selected box is painted with the background colour, then applied to the drawable at the box's
// corner with undo.
static gboolean edit_fill_selection (VeskImage *image, VeskDrawable *drawable, int mode)
{
  if (!image || !drawable)
    return FALSE;
  vesk_return_val_if_fail (VESK_IS_IMAGE (image) && VESK_IS_DRAWABLE (drawable), FALSE);

  guchar colour[4] = { 0, 0, 0, 0 };
  vesk_image_get_background (image, drawable, colour);
  // Alpha is the last byte of a pixel: colour[3] with four bytes, colour[1] for grey with alpha.
  // It is set to opaque so that the plane acts at full strength.
  if (drawable->has_alpha)
    colour[drawable->bytes - 1] = 255;

  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2);
  const int width = x2 - x1;
  const int height = y2 - y1;
  if (width <= 0 || height <= 0)
    return FALSE;

  TileManager *fill = tile_manager_new (width, height, drawable->bytes);
  PixelRegion fillPR;
  pixel_region_init (&fillPR, fill, 0, 0, width, height, TRUE);
  color_region (&fillPR, colour);

  // The region is set up again, now for reading, because the plane turns from destination into
  // source.
  pixel_region_init (&fillPR, fill, 0, 0, width, height, FALSE);
  vesk_image_apply_image (image, drawable, &fillPR, TRUE, 255, mode, nullptr, x1, y1);
  // Listeners and displays are told only once the new pixels are in place.
  channel_pixels_changed (drawable);
  drawable_update (drawable, x1, y1, width, height);

  tile_manager_destroy (fill);
  return TRUE;
}

gboolean edit_clear (VeskImage *image, VeskDrawable *drawable)
{
  return edit_fill_selection (image, drawable, ERASE_MODE);
}

gboolean edit_fill (VeskImage *image, VeskDrawable *drawable)
{
  return edit_fill_selection (image, drawable, NORMAL_MODE);
}

TileManager *edit_crop_buffer (TileManager *buffer, int border)
{
  if (!buffer)
    return nullptr;
  vesk_return_val_if_fail (border >= 0, nullptr);

  const int width = buffer->width;
  const int height = buffer->height;
  const int bytes = buffer->bpp;

  // The box of the pixels whose alpha is not 0.
  int x1 = width, y1 = height, x2 = -1, y2 = -1;
  PixelRegion PR;
  // The region is visited piece by piece, and PR.x and PR.y place each piece in the buffer. A
  // piece starting at x = 64 with visible pixels in columns 3 to 9 widens the box to take in 67 to
  // 73.
  pixel_region_init (&PR, buffer, 0, 0, width, height, FALSE);
  for (PixelRegionIterator *pr = pixel_regions_register (1, &PR); pr;
       pr = pixel_regions_process (pr))
    for (int j = 0; j < PR.h; j++)
      {
        const guchar *alpha = PR.data + std::size_t (j) * PR.rowstride + (bytes - 1);
        int first = -1, last = -1;
        for (int i = 0; i < PR.w; i++, alpha += bytes)
          if (*alpha)
            {
              if (first < 0)
                first = i;
              last = i;
            }
        if (first < 0)
          continue;
        x1 = std::min (x1, PR.x + first);
        x2 = std::max (x2, PR.x + last);
        y1 = std::min (y1, PR.y + j);
        y2 = std::max (y2, PR.y + j);
      }
  // x2 starts at -1 and only a pixel with nonzero alpha raises it, so a negative value means the
  // buffer is wholly transparent.
  if (x2 < 0)
    return nullptr;
  // Turns the inclusive far edges into exclusive ones. Visible columns 3 to 6 give x2 = 7 and a
  // box 4 wide, which a border of 2 makes 8 wide.
  x2 = std::min (x2 + 1, width);
  y2 = std::min (y2 + 1, height);

  if (x1 == 0 && y1 == 0 && x2 == width && y2 == height && border == 0)
    return buffer;

  const int box_w = x2 - x1;
  const int box_h = y2 - y1;
  TileManager *cropped = tile_manager_new (box_w + 2 * border, box_h + 2 * border, bytes);
  if (border)
    {
      static const guchar zero[4] = { 0, 0, 0, 0 };
      const int new_w = box_w + 2 * border;
      const int new_h = box_h + 2 * border;
      const int strips[4][4] = {
        { 0, 0, new_w, border },
        { 0, new_h - border, new_w, border },
        { 0, border, border, box_h },
        { new_w - border, border, border, box_h },
      };
      // Top and bottom strips span the full width and the side strips only the box's height, so no
      // corner is painted twice. A 4 x 5 box with border 2 gives an 8 x 9 buffer, with side strips
      // 2 x 5 at x = 0 and x = 6.
      for (const auto &s : strips)
        {
          PixelRegion stripPR;
          pixel_region_init (&stripPR, cropped, s[0], s[1], s[2], s[3], TRUE);
          color_region (&stripPR, zero);
        }
    }

  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, buffer, x1, y1, box_w, box_h, FALSE);
  pixel_region_init (&destPR, cropped, border, border, box_w, box_h, TRUE);
  copy_region (&srcPR, &destPR);

  // The box's corner in the old buffer, not reduced by the border.
  cropped->x = x1;
  cropped->y = y1;
  return cropped;
}

void named_buffer_add (TileManager *buffer, const char *name)
{
  if (!buffer)
    return;

  NamedBuffer *nb = g_new (NamedBuffer, 1);
  // A copy is needed because the next cut or copy may destroy the clipboard buffer this was made
  // from.
  nb->buffer = copy_region_to_new (buffer, 0, 0, buffer->width, buffer->height);
  nb->name = g_strdup (name ? name : "");
  named_buffers = g_slist_append (named_buffers, nb);
}

static void named_buffer_free (NamedBuffer *nb)
{
  tile_manager_destroy (nb->buffer);
  g_free (nb->name);
  g_free (nb);
}

void named_buffer_delete (NamedBuffer *nb)
{
  // The lookup compares pointers without reading the record, so one that is no longer in the list
  // is ignored rather than freed again.
  if (!nb || !g_slist_find (named_buffers, nb))
    return;
  named_buffers = g_slist_remove (named_buffers, nb);
  named_buffer_free (nb);
}

// ---------------------------------------------------------------------------
// Menu commands.

static VeskImage *display_image (VDisplay *display)
{
  return display_hooks.image_of ? display_hooks.image_of (display) : nullptr;
}

static void halt_active_tool (VDisplay *display)
{
  if (tool_hooks.halt_active_tool)
    tool_hooks.halt_active_tool (display);
}

gboolean edit_display_cut (VDisplay *display)
{
  vesk_return_val_if_fail (display != NULL, FALSE);
  // Halted before the image and its active drawable are looked up, so that the cut works on the
  // state the tool leaves behind.
  halt_active_tool (display);
  VeskImage *image = display_image (display);
  if (!image || !edit_cut (image, vesk_image_active_drawable (image)))
    return FALSE;
  if (display_hooks.flush)
    display_hooks.flush ();
  return TRUE;
}

gboolean edit_display_copy (VDisplay *display)
{
  vesk_return_val_if_fail (display != NULL, FALSE);
  VeskImage *image = display_image (display);
  // The image does not change, so no tool is halted and nothing is flushed.
  return image && edit_copy (image, vesk_image_active_drawable (image)) != nullptr;
}

gboolean edit_display_paste (VDisplay *display, gboolean paste_into)
{
  vesk_return_val_if_fail (display != NULL, FALSE);
  halt_active_tool (display);
  VeskImage *image = display_image (display);
  if (!image || !edit_paste (image, vesk_image_active_drawable (image), edit_buffer, paste_into))
    return FALSE;
  if (display_hooks.flush)
    display_hooks.flush ();
  return TRUE;
}

gboolean edit_display_paste_as_new (VDisplay *display)
{
  vesk_return_val_if_fail (display != NULL, FALSE);
  // Tested before the tool is halted, so that an empty clipboard does not interrupt the user's
  // work.
  if (!edit_buffer)
    return FALSE;
  halt_active_tool (display);
  return edit_paste_as_new (display_image (display), edit_buffer);
}

// ---------------------------------------------------------------------------
// At exit.

void edit_buffer_free ()
{
  if (edit_buffer)
    tile_manager_destroy (edit_buffer);
  // Reset so that a second call, or a later cut, does not destroy the same buffer again.
  edit_buffer = nullptr;
}

void named_buffers_free ()
{
  // Frees the records but not the list nodes, which keeps l->next valid. named_buffer_delete would
  // unlink the nodes under this loop.
  for (GSList *l = named_buffers; l; l = l->next)
    named_buffer_free (static_cast<NamedBuffer *> (l->data));
  g_slist_free (named_buffers);
  named_buffers = nullptr;
}
