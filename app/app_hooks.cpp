// Fills the hooks through which lower folders reach higher ones.

#include "app/app_hooks.h"

#include "app/app_procs.h"
#include "app/error_console.h"
#include "app/file_open_dialog.h"
#include "app/fileops.h"
#include "app/indicator_area.h"
#include "app/interface.h"
#include "app/menus.h"
#include "app/message_box.h"
#include "config/errors.h"
#include "dialogs/brush_select.h"
#include "dialogs/color_area.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "dialogs/docindex.h"
#include "dialogs/gradient_select.h"
#include "dialogs/info_window.h"
#include "dialogs/layer_select.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/palette_dialog.h"
#include "display/color_pixel.h"
#include "display/disp_callbacks.h"
#include "display/menu_hooks.h"
#include "display/vdisplay.h"
#include "paint/bucket_fill.h"
#include "resources/resource_hooks.h"
#include "tools/color_picker.h"
#include "tools/move.h"
#include "tools/paint_options.h"
#include "tools/tools.h"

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

// display

static bool valid_tool_type (int tool_type)
{
  return tool_type >= 0 && tool_type < num_tools;
}

static void press_tool_button (int tool_type)
{
  if (GtkWidget *button = valid_tool_type (tool_type) ? tool_info[tool_type].button : nullptr)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (button), TRUE);
}

static VeskContext *tool_context (int tool_type)
{
  return valid_tool_type (tool_type) ? tool_info[tool_type].context : nullptr;
}

static gboolean core_pointer_current ()
{
  return current_device == DEVICE_CORE_POINTER;
}

static gboolean menus_have_item (const char *path)
{
  return menus_find_item (path) != nullptr;
}

// resources

static void brush_dialog_select (VeskBrush *brush)
{
  if (brush_select_dialog)
    brush_select_select (brush_select_dialog, brush);
}

static void brush_dialog_paint_options (gboolean show)
{
  brush_select_show_paint_options (nullptr, show);
}

static void current_device_status_update ()
{
  device_status_update (current_device);
}

void app_install_hooks ()
{
  // config
  message_window_hook = message_window;
  fatal_error_shutdown_hook = fatal_error_shutdown;

  // pixels

  // model

  // procedures

  // resources
  resource_window_hooks.brush_dialog_select = brush_dialog_select;
  resource_window_hooks.device_status_update = current_device_status_update;
  resource_window_hooks.color_area_update = color_area_update;
  resource_window_hooks.color_pixel = get_color_pixel;

  // widgets

  // display
  canvas_hooks.tools_initialize = tools_initialize;
  canvas_hooks.press_tool_button = press_tool_button;
  canvas_hooks.start_hguide = move_tool_start_hguide;
  canvas_hooks.start_vguide = move_tool_start_vguide;
  canvas_hooks.tool_context = tool_context;
  canvas_hooks.bucket_fill_region = bucket_fill_region;
  canvas_hooks.devices_check_change = devices_check_change;
  canvas_hooks.core_pointer_current = core_pointer_current;
  canvas_hooks.layer_select_init = layer_select_init;
  vdisplay_dialog_hooks.info_window_update = info_window_update;
  vdisplay_dialog_hooks.info_window_update_rgb = info_window_update_rgb;
  vdisplay_dialog_hooks.info_window_free = info_window_free;
  vdisplay_dialog_hooks.lc_dialog_flush = lc_dialog_flush;
  vdisplay_dialog_hooks.lc_dialog_invalidate_previews = lc_dialog_invalidate_previews;
  menu_hooks.get_image_menu = menus_get_image_menu;
  menu_hooks.get_layers_menu = menus_get_layers_menu;
  menu_hooks.get_channels_menu = menus_get_channels_menu;
  menu_hooks.get_paths_menu = menus_get_paths_menu;
  menu_hooks.has_item = menus_have_item;
  menu_hooks.set_sensitive_in_factory = menus_set_sensitive_in_factory;
  menu_hooks.set_state_in_factory = menus_set_state_in_factory;

  // tools
  paint_options_brush_dialog_hook = brush_dialog_paint_options;
  color_picker_active_color_hook = palette_set_active_color;

  // paint

  // colour

  // dialogs
  device_status_hooks.create_tool_pixmap = create_tool_pixmap;
  device_status_hooks.indicator_area_brush_update = indicator_area_brush_update;
  device_status_hooks.indicator_area_pattern_update = indicator_area_pattern_update;
  document_index_hooks.file_open = file_open;
  document_index_hooks.file_open_dialog = file_open_dialog;
  gradient_select_indicator_hook = indicator_area_gradient_update;

  // procedure_defs
}
