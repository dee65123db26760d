// Fills the hooks through which lower folders reach higher ones.

#include "app/app_hooks.h"

#include "app/app_procs.h"
#include "app/commands.h"
#include "app/error_console.h"
#include "app/file_open_dialog.h"
#include "app/menus.h"
#include "app/message_box.h"
#include "config/errors.h"
#include "config/session.h"
#include "config/veskrc_keywords.h"
#include "dialogs/color_notebook.h"
#include "dialogs/devices.h"
#include "dialogs/paths_dialog.h"
#include "display/vdisplay.h"
#include "display/veskprogress.h"
#include "model/parasite.h"
#include "procedure_defs/misc_cmds.h"
#include "procedures/plug_in.h"
#include "tools/tools.h"
#include "widgets/color_swatch.h"
#include "widgets/dialog_handler.h"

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

// The session's windows open through their menu commands, which take the
// item factory's arguments.
template <void (*command) (GtkWidget *, gpointer, guint)>
static void open_session_window ()
{
  command (nullptr, nullptr, 0);
}

static void plug_in_menu_add_item (const char *path, const char *accelerator,
                                   void (*callback) (GtkWidget *, gpointer), gpointer data)
{
  MenuItemEntry entry = { path, accelerator, callback, data };
  menus_create_items (&entry, 1);
}

static Progress *plug_in_progress_start (gint display_ID, const char *message,
                                         PlugInProgressCancel cancel, gpointer cancel_data)
{
  VDisplay *display = display_ID > 0 ? vdisplay_get_by_ID (display_ID) : nullptr;
  return progress_start (display, message, TRUE, cancel, cancel_data);
}

static bool device_on_core_pointer ()
{
  return current_device == DEVICE_CORE_POINTER;
}

static void device_update_current_status ()
{
  device_status_update (current_device);
}

void app_install_hooks ()
{
  // config
  message_window_hook = message_window;
  fatal_error_shutdown_hook = fatal_error_shutdown;
  veskrc_statement_hooks = { parse_plug_in, parse_plug_in_def, parse_menu_path, parse_device,
                             parse_parasite };
  lc_dialog_session_info.open_callback = open_session_window<dialogs_lc_cmd_callback>;
  tool_options_session_info.open_callback
    = open_session_window<dialogs_tools_options_cmd_callback>;
  palette_session_info.open_callback = open_session_window<dialogs_palette_cmd_callback>;
  brush_select_session_info.open_callback = open_session_window<dialogs_brushes_cmd_callback>;
  pattern_select_session_info.open_callback = open_session_window<dialogs_patterns_cmd_callback>;
  gradient_editor_session_info.open_callback
    = open_session_window<dialogs_gradient_editor_cmd_callback>;
  device_status_session_info.open_callback
    = open_session_window<dialogs_device_status_cmd_callback>;
  error_console_session_info.open_callback
    = open_session_window<dialogs_error_console_cmd_callback>;

  // pixels

  // model

  // procedures
  plug_in_menu_hooks = { plug_in_menu_add_item, menus_delete_entry, menus_set_sensitive,
                         menus_set_sensitive_in_factory };
  plug_in_display_hooks = { vdisplay_active_ids, plug_in_progress_start, progress_restart,
                            progress_update, progress_end };

  // resources

  // widgets
  color_swatch_notebook_hooks = { color_notebook_new, color_notebook_show, color_notebook_hide,
                                  color_notebook_free, color_notebook_set_color };
  dialog_registry_open_dialog_hook = file_open_dialog_window;

  // display

  // tools
  tool_device_hooks = { device_on_core_pointer, device_update_current_status };
  tool_path_hooks = { paths_transform_start, paths_transform_locked_paths,
                      paths_transform_draw_current, paths_transform_free,
                      paths_bezier_store, paths_bezier_modified,
                      paths_dialog_clear_selection_flag };

  // paint

  // colour

  // dialogs

  // procedure_defs
  quit_exit_hook = app_exit;
}
