// Fills the hooks through which lower folders reach higher ones.

#include "app/app_hooks.h"

#include "app/app_procs.h"
#include "app/error_console.h"
#include "app/indicator_area.h"
#include "app/message_box.h"
#include "config/errors.h"
#include "dialogs/brush_select.h"
#include "dialogs/color_area.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "dialogs/gradient_select.h"
#include "dialogs/palette_dialog.h"
#include "display/color_pixel.h"
#include "resources/resource_hooks.h"
#include "tools/color_picker.h"
#include "tools/paint_options.h"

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

  // tools
  paint_options_brush_dialog_hook = brush_dialog_paint_options;
  color_picker_active_color_hook = palette_set_active_color;

  // paint

  // colour

  // dialogs
  gradient_select_indicator_hook = indicator_area_gradient_update;

  // procedure_defs
}
