// The flip tool.

#include "tools/flip_tool.h"

#include "platform/intl.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/layer.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"
#include "tools/tools.h"
#include "tools/transform_core.h"

#include <gdk/gdkkeysyms.h>

#include <cstring>
#include <vector>

// Mirrors a block of tiles left to right or top to bottom and offers that to the transform core as
// its transform function. At TRANSFORM_FINISH flip_tool_transform passes the core's cut tiles and
// the current direction to flip_tool_flip, which builds a new tile manager. The direction lives in
// these shared options: the radio buttons and the Control key change it, while the cursor and the
// transform read it through flip_type.
FlipOptions *flip_options = nullptr;

namespace {

constexpr int CURSOR_SB_H_DOUBLE_ARROW = 108;
constexpr int CURSOR_SB_V_DOUBLE_ARROW = 116;
constexpr int CURSOR_TOP_LEFT_ARROW = 132;

void flip_options_reset ()
{
  // Set directly so that the reset also works for a record without widgets; the button then
  // follows.
  flip_options->type = flip_options->type_d;
  if (flip_options->type_w[0])
    gtk_toggle_button_set_active (
      GTK_TOGGLE_BUTTON (flip_options->type_w[flip_options->type_d == ORIENTATION_HORIZONTAL ? 0 : 1]),
      TRUE);
}

FlipOptions *flip_options_new ()
{
  // The zero fill leaves type_w null, which flip_options_reset and flip_modifier_key test to tell
  // whether there are buttons.
  auto *options = g_new0 (FlipOptions, 1);
  options->type = options->type_d = ORIENTATION_HORIZONTAL;
  options->tool_options.title = _("Flip Tool Options");
  options->tool_options.reset_func = flip_options_reset;
  // Has to be set before the widgets are built, because flip_options_reset below works on the
  // global and not on options.
  flip_options = options;

  // Without a toolkit (the procedures' tests) the record has no widgets.
  if (!gdk_display_get_default ())
    return options;

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  options->tool_options.main_vbox = GTK_WIDGET (g_object_ref_sink (vbox));
  const char *labels[2] = { N_("Horizontal"), N_("Vertical") };
  const int values[2] = { ORIENTATION_HORIZONTAL, ORIENTATION_VERTICAL };
  GtkWidget *frame = tool_options_radio_buttons_new (N_("Tool Toggle"), &options->type,
                                                     options->type_w, labels, values, 2);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show_all (vbox);
  flip_options_reset ();
  return options;
}

int flip_type ()
{
  return flip_options ? flip_options->type : ORIENTATION_HORIZONTAL;
}

// Control, pressed or released, flips the other way while it is held.
void flip_modifier_key (Tool *, GdkEventKey *kevent, VDisplay *)
{
  if (kevent->keyval != GDK_KEY_Control_L && kevent->keyval != GDK_KEY_Control_R)
    return;
  if (!flip_options)
    return;
  const int other = flip_options->type == ORIENTATION_HORIZONTAL ? ORIENTATION_VERTICAL
                                                                  : ORIENTATION_HORIZONTAL;
  // The orientations are 1 and 2 and the buttons 0 and 1, so ORIENTATION_VERTICAL picks type_w[1].
  if (flip_options->type_w[other - 1])
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (flip_options->type_w[other - 1]), TRUE);
  else
    flip_options->type = other;
}

void flip_cursor_update (Tool *, GdkEventMotion *mevent, VDisplay *display)
{
  int x, y;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, TRUE, FALSE);

  int cursor = CURSOR_TOP_LEFT_ARROW;
  VeskImage *image = display->image;
  VeskLayer *layer = vesk_image_get_active_layer (image);
  if (layer)
    {
      // The far edges are exclusive: a layer at offset 10 with width 5 covers x from 10 to 14. An
      // empty selection mask counts as everything selected, so only a non-empty one is asked for
      // the pixel.
      const VeskDrawable *d = &layer->drawable;
      if (x >= d->offset_x && y >= d->offset_y && x < d->offset_x + d->width
          && y < d->offset_y + d->height
          && (vimage_mask_is_empty (image) || vimage_mask_value (image, x, y)))
        cursor = flip_type () == ORIENTATION_HORIZONTAL ? CURSOR_SB_H_DOUBLE_ARROW
                                                        : CURSOR_SB_V_DOUBLE_ARROW;
    }
  vdisplay_install_tool_cursor (display, cursor);
}

} // namespace

void *flip_tool_transform (Tool *tool, VDisplay *display, int action)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  switch (action)
    {
    case TRANSFORM_INIT:
      // Flip shows no info dialog.
      transform_info = nullptr;
      return nullptr;
    case TRANSFORM_FINISH:
      return flip_tool_flip (display ? display->image : nullptr, tool->drawable, tc->cut_tiles,
                             int (tc->transform_values[0]), flip_type ());
    default:
      return nullptr;
    }
}

Tool *tools_new_flip ()
{
  // The options outlive the tool, so a flip tool made later keeps the direction chosen earlier.
  if (!flip_options)
    tools_register (FLIP, &flip_options_new ()->tool_options);

  Tool *tool = transform_core_new (FLIP, FALSE);
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  tc->trans_func = flip_tool_transform;
  tc->transform_values[0] = -1.0;
  tool->modifier_key_func = flip_modifier_key;
  tool->cursor_update_func = flip_cursor_update;
  return tool;
}

void tools_free_flip (Tool *tool)
{
  transform_core_free (tool);
}

TileManager *flip_tool_flip (VeskImage *, VeskDrawable *, TileManager *tiles, int,
                             int orientation)
{
  if (!tiles)
    return nullptr;

  const int width = tile_manager_width (tiles);
  const int height = tile_manager_height (tiles);
  const int bytes = tile_manager_bpp (tiles);
  TileManager *result = tile_manager_new (width, height, bytes);
  // The copy keeps the position of the source, so the content is mirrored within its own bounds
  // and does not move. The source tiles are only read and not freed here.
  result->x = tiles->x;
  result->y = tiles->y;

  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, tiles, 0, 0, width, height, FALSE);
  pixel_region_init (&destPR, result, 0, 0, width, height, TRUE);

  // Whole rows at a time: the same bytes as copying one column (or row) of
  // pixels after the other, at the speed of a row copy.
  std::vector<guchar> row (size_t (width) * bytes);
  std::vector<guchar> mirrored (size_t (width) * bytes);
  // A vertical flip writes row y to height - 1 - y: with a height of 5, row 0 goes to row 4 and
  // row 2 stays.
  for (int y = 0; y < height; y++)
    {
      pixel_region_get_row (&srcPR, 0, y, width, row.data (), 1);
      if (orientation == ORIENTATION_HORIZONTAL)
        {
          // Pixels change places but the bytes within one keep their order. With width 4 and 3
          // bytes per pixel, pixel 0 (bytes 0 to 2) lands in bytes 9 to 11.
          for (int x = 0; x < width; x++)
            std::memcpy (&mirrored[size_t (width - 1 - x) * bytes], &row[size_t (x) * bytes],
                         size_t (bytes));
          pixel_region_set_row (&destPR, 0, y, width, mirrored.data ());
        }
      else
        pixel_region_set_row (&destPR, 0, height - 1 - y, width, row.data ());
    }
  return result;
}
