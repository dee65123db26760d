// Fills the hooks through which lower folders reach higher ones.

#include "app/app_hooks.h"

#include "app/app_procs.h"
#include "app/error_console.h"
#include "app/message_box.h"
#include "config/errors.h"
#include "dialogs/image_new.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/paths_dialog.h"
#include "display/vdisplay.h"
#include "model/dialog_hooks.h"
#include "model/display_hooks.h"
#include "model/palette_hooks.h"
#include "model/tool_hooks.h"
#include "model/undo.h"
#include "paint/paint_core.h"
#include "paint/selection_stroke.h"
#include "resources/palette.h"
#include "resources/palette_import.h"
#include "tools/by_color_select.h"
#include "tools/draw_core.h"
#include "tools/paint_options.h"
#include "tools/tools.h"
#include "tools/transform_core.h"
#include "widgets/dialog_handler.h"

#include <algorithm>
#include <utility>

static void message_window (MessageHandlerType handler, const char *message)
{
  if (handler == ERROR_CONSOLE)
    error_console_add (message);
  else
    message_box (message, nullptr, nullptr);
}

static void fatal_error_shutdown ()
{
  app_exit (TRUE);
}

// model

static VeskImage *display_image (VDisplay *display)
{
  return display->image;
}

static void expose_active_border (VeskImage *image)
{
  VDisplay *display = vdisplay_active ();
  if (!display || display->image != image)
    return;
  if (display->canvas_xoffset > 0)
    {
      vdisplay_expose_area (display, 0, 0, display->canvas_xoffset, display->canvas_height);
      vdisplay_expose_area (display, display->canvas_width - display->canvas_xoffset, 0,
                            display->canvas_xoffset, display->canvas_height);
    }
  if (display->canvas_yoffset > 0)
    {
      vdisplay_expose_area (display, 0, 0, display->canvas_width, display->canvas_yoffset);
      vdisplay_expose_area (display, 0, display->canvas_height - display->canvas_yoffset,
                            display->canvas_width, display->canvas_yoffset);
    }
}

static gboolean tool_table_row (int row, ToolRow *out)
{
  if (row < 0 || row >= num_tools)
    return FALSE;
  *out = { tool_info[row].id, tool_info[row].help_page, &tool_info[row].context };
  return TRUE;
}

static int active_tool_type ()
{
  return active_tool ? active_tool->type : -1;
}

static void halt_active_tool (VDisplay *display)
{
  active_tool_control (HALT, display);
}

static void remake_active_tool (VeskImage *image)
{
  if (!active_tool || active_tool->preserve)
    return;
  VDisplay *display = active_tool->display;
  if (!display)
    return;
  tools_initialize (active_tool->type, display->image == image ? display : nullptr);
}

// The active tool when it is the tool instance that pushed the record.
static Tool *record_tool (int tool_ID)
{
  Tool *tool = active_tool;
  return tool && tool->ID == tool_ID && tool->private_data ? tool : nullptr;
}

static void exchange_transform (int state, TransformUndo *rec)
{
  Tool *tool = record_tool (rec->tool_ID);
  if (!tool)
    return;
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  for (int i = 0; i < TRAN_INFO_SIZE; i++)
    std::swap (tc->transform_values[i], rec->trans_info[i]);
  std::swap (tc->cut_tiles, rec->original);
  // Redone into a transform in progress: the tool carries on with it.
  if (state == REDO && tc->cut_tiles)
    {
      tool->state = ACTIVE;
      draw_core_draw (tc->core, tool);
    }
}

// A paint tool's private data is its paint core.
static void exchange_paint (PaintUndo *rec)
{
  Tool *tool = record_tool (rec->tool_ID);
  if (!tool)
    return;
  auto *core = static_cast<PaintCore *> (tool->private_data);
  std::swap (core->last_x, rec->lastx);
  std::swap (core->last_y, rec->lasty);
  std::swap (core->last_pressure, rec->lastpressure);
  std::swap (core->last_xtilt, rec->lastxtilt);
  std::swap (core->last_ytilt, rec->lastytilt);
}

static int listed_palette_colours (const Palette *palette, guchar (*rgb)[3], int max)
{
  if (palette_list_position_of (palette) < 0)
    return -1;
  const int n = int (palette->entries.size ());
  for (int i = 0; i < std::min (n, max); i++)
    std::copy (palette->entries[i]->color, palette->entries[i]->color + 3, rgb[i]);
  return n;
}

void app_install_hooks ()
{
  // config
  message_window_hook = message_window;
  fatal_error_shutdown_hook = fatal_error_shutdown;

  // pixels

  // model
  display_hooks.flush = vdisplays_flush;
  display_hooks.finish_draw = vdisplays_finish_draw;
  display_hooks.update_title = vdisplays_update_title;
  display_hooks.resize_cursor_label = vdisplays_resize_cursor_label;
  display_hooks.update_area = vdisplays_update_area;
  display_hooks.update_full = vdisplays_update_full;
  display_hooks.shrink_wrap = vdisplays_shrink_wrap;
  display_hooks.expose_guide = vdisplays_expose_guide;
  display_hooks.selection_visibility = vdisplays_selection_visibility;
  display_hooks.expose_border = expose_active_border;
  display_hooks.open = vdisplay_new;
  display_hooks.image_of = display_image;
  display_hooks.set_menu_sensitivity = vdisplay_set_menu_sensitivity;
  display_hooks.add_busy_cursors = vesk_add_busy_cursors;
  display_hooks.remove_busy_cursors = vesk_remove_busy_cursors;
  display_hooks.add_busy_cursors_until_idle = vesk_add_busy_cursors_until_idle;

  tool_hooks.tool_row = tool_table_row;
  tool_hooks.active_tool_type = active_tool_type;
  tool_hooks.halt_active_tool = halt_active_tool;
  tool_hooks.image_dirtied = remake_active_tool;
  tool_hooks.set_global_paint_options = paint_options_set_global;
  tool_hooks.exchange_transform = exchange_transform;
  tool_hooks.exchange_paint = exchange_paint;
  tool_hooks.stroke_selection = selection_stroke_paint;

  dialog_hooks.update_image_list = lc_dialog_update_image_list;
  dialog_hooks.show_toolbox = dialog_registry_show_toolbox;
  dialog_hooks.image_created = palette_import_image_new;
  dialog_hooks.image_destroyed = palette_import_image_destroyed;
  dialog_hooks.image_renamed = palette_import_image_renamed;
  dialog_hooks.use_cut_buffer_size = image_new_use_cut_buffer_size;
  dialog_hooks.by_color_select_image = by_color_select_set_image;
  dialog_hooks.paths_transform_restore = paths_transform_restore;
  dialog_hooks.paths_transform_free = paths_transform_free;

  palette_hooks.get_foreground = palette_get_foreground;
  palette_hooks.get_background = palette_get_background;
  palette_hooks.listed_colours = listed_palette_colours;

  // procedures

  // resources

  // widgets

  // display

  // tools

  // paint

  // colour

  // dialogs

  // procedure_defs
}
