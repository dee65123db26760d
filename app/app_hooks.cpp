// Fills the hooks through which lower folders reach higher ones.  The
// adapters below stand under the folder whose hooks they fill, in the order
// app_install_hooks fills them.

#include "app/app_hooks.h"

#include "app/app_procs.h"
#include "app/commands.h"
#include "app/error_console.h"
#include "app/file_open_dialog.h"
#include "app/fileops.h"
#include "app/indicator_area.h"
#include "app/interface.h"
#include "app/menus.h"
#include "app/message_box.h"
#include "config/errors.h"
#include "config/session.h"
#include "config/veskrc_keywords.h"
#include "dialogs/brush_select.h"
#include "dialogs/color_area.h"
#include "dialogs/color_notebook.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "dialogs/docindex.h"
#include "dialogs/gradient_select.h"
#include "dialogs/image_new.h"
#include "dialogs/info_window.h"
#include "dialogs/layer_select.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/palette_dialog.h"
#include "dialogs/palette_import.h"
#include "dialogs/paths_dialog.h"
#include "display/disp_callbacks.h"
#include "display/menu_hooks.h"
#include "display/vdisplay.h"
#include "display/veskprogress.h"
#include "model/dialog_hooks.h"
#include "model/display_hooks.h"
#include "model/palette_hooks.h"
#include "model/parasite.h"
#include "model/tool_hooks.h"
#include "model/undo.h"
#include "paint/bucket_fill.h"
#include "paint/paint_core.h"
#include "paint/selection_stroke.h"
#include "procedure_defs/misc_cmds.h"
#include "procedures/plug_in.h"
#include "resources/palette.h"
#include "resources/resource_hooks.h"
#include "tools/by_color_select.h"
#include "tools/color_picker.h"
#include "tools/draw_core.h"
#include "tools/move.h"
#include "tools/paint_options.h"
#include "tools/tools.h"
#include "tools/transform_core.h"
#include "widgets/color_pixel.h"
#include "widgets/color_swatch.h"
#include "widgets/dialog_handler.h"

#include <algorithm>
#include <utility>

// config

static void message_window (MessageHandlerType handler, const char *message)
{
  // ERROR_CONSOLE is the one handler told apart; any other value ends in a message box.
  if (handler == ERROR_CONSOLE)
    error_console_add (message);
  else
    message_box (message, nullptr, nullptr);
}

static void fatal_error_shutdown ()
{
  // TRUE skips the question about unsaved images, so a fatal error goes straight to
  // app_exit_finish, which returns at once when an exit is already under way.
  app_exit (TRUE);
}

// The session's windows open through their menu commands, which take the
// item factory's arguments.
template <void (*command) (GtkWidget *, gpointer, guint)>
static void open_session_window ()
{
  // The command is a template argument, so each instance is a plain function without parameters
  // that fits open_callback. The command gets a null widget, null data and action 0 and must
  // manage with them.
  command (nullptr, nullptr, 0);
}

// model

static VeskImage *display_image (VDisplay *display)
{
  return display->image;
}

// Redraws the margins between the canvas edge and the image, and only in the active display when
// it shows this image. The offsets are the margin widths, taken as equal on opposite sides.
static void expose_active_border (VeskImage *image)
{
  VDisplay *display = vdisplay_active ();
  if (!display || display->image != image)
    return;
  // With a canvas 400 wide and an x offset of 50 the strips start at x = 0 and x = 350, both at
  // full height. An offset of 0 means that there is no margin on these sides.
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

// A caller can walk the table by counting up from 0 until FALSE comes back; out is left as it was
// for a row out of range. The context is handed out as the address of the table's own slot, so
// later changes to it show through.
static gboolean tool_table_row (int row, ToolRow *out)
{
  if (row < 0 || row >= num_tools)
    return FALSE;
  *out = { tool_info[row].id, tool_info[row].help_page, &tool_info[row].context };
  return TRUE;
}

// -1 stands for no active tool. valid_tool_type refuses it, so tool_context and press_tool_button
// can be given this result unchecked.
static int active_tool_type ()
{
  return active_tool ? active_tool->type : -1;
}

static void halt_active_tool (VDisplay *display)
{
  active_tool_control (HALT, display);
}

// Serves as the image_dirtied hook: sets the active tool up afresh after an image has changed. A
// tool marked preserve or without a display is left alone.
static void remake_active_tool (VeskImage *image)
{
  if (!active_tool || active_tool->preserve)
    return;
  VDisplay *display = active_tool->display;
  if (!display)
    return;
  // The tool type stays the same; the display is passed on only if it shows the changed image,
  // otherwise the tool starts without one.
  tools_initialize (active_tool->type, display->image == image ? display : nullptr);
}

// The active tool when it is the tool instance that pushed the record.
static Tool *record_tool (int tool_ID)
{
  // Compares the instance's ID and not its type, so another tool of the same type does not receive
  // values that belong to an older one. Private data is checked too, because both callers cast it
  // and use it unchecked.
  Tool *tool = active_tool;
  return tool && tool->ID == tool_ID && tool->private_data ? tool : nullptr;
}

// Undo and redo run the same code: values are swapped, so the record then holds what the next call
// must bring back. If the tool has 30 and the record 0, undo leaves 0 in the tool and 30 in the
// record, and redo turns them round again. Without a matching tool the record stays unchanged.
static void exchange_transform (int state, TransformUndo *rec)
{
  Tool *tool = record_tool (rec->tool_ID);
  if (!tool)
    return;
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  for (int i = 0; i < TRAN_INFO_SIZE; i++)
    std::swap (tc->transform_values[i], rec->trans_info[i]);
  // The tiles change hands with the swap: nothing is copied or freed, and tool and record each
  // hold one pointer, which may be null.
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
  // The swapped values are the last position, pressure and tilt that the tool remembers; as in
  // exchange_transform, one record serves both directions.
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

// Copies at most max colours but returns the full number of entries, so a caller can tell that its
// buffer was too small: 300 entries with a max of 256 fill 256 rows and return 300. -1 means that
// the palette is not in the list, and rgb is then untouched.
static int listed_palette_colours (const Palette *palette, guchar (*rgb)[3], int max)
{
  if (palette_list_position_of (palette) < 0)
    return -1;
  const int n = int (palette->entries.size ());
  for (int i = 0; i < std::min (n, max); i++)
    std::copy (palette->entries[i]->color, palette->entries[i]->color + 3, rgb[i]);
  return n;
}

// procedures

static void plug_in_menu_add_item (const char *path, const char *accelerator,
                                   void (*callback) (GtkWidget *, gpointer), gpointer data)
{
  MenuItemEntry entry = { path, accelerator, callback, data };
  menus_create_items (&entry, 1);
}

static Progress *plug_in_progress_start (gint display_ID, const char *message,
                                         PlugInProgressCancel cancel, gpointer cancel_data)
{
  // An ID of 0 or less means no display, and the progress is started with a null one.
  VDisplay *display = display_ID > 0 ? vdisplay_get_by_ID (display_ID) : nullptr;
  return progress_start (display, message, TRUE, cancel, cancel_data);
}

// resources

static void brush_dialog_select (VeskBrush *brush)
{
  if (brush_select_dialog)
    brush_select_select (brush_select_dialog, brush);
}

static void current_device_status_update ()
{
  // The device is looked up at each call, so the hook needs no argument and follows a change of
  // device.
  device_status_update (current_device);
}

// display

static bool valid_tool_type (int tool_type)
{
  return tool_type >= 0 && tool_type < num_tools;
}

static void press_tool_button (int tool_type)
{
  // A type out of range or a tool without a button is passed over. Setting a button that is
  // already active emits no signal, so repeating the call has no further effect.
  if (GtkWidget *button = valid_tool_type (tool_type) ? tool_info[tool_type].button : nullptr)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (button), TRUE);
}

static VeskContext *tool_context (int tool_type)
{
  // Null can mean a type out of range or a tool whose context is not set; the caller cannot tell
  // the two apart.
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

// tools

static void brush_dialog_paint_options (gboolean show)
{
  brush_select_show_paint_options (nullptr, show);
}

// The assignments do not depend on each other, so their order is free. Code that calls a hook must
// run later than this function.
void app_install_hooks ()
{
  // config
  message_window_hook = message_window;
  fatal_error_shutdown_hook = fatal_error_shutdown;
  // Filled by position, as are the other brace lists here: the functions must stand in the order
  // of the struct's members. Where two members have the same type, the compiler would not notice a
  // swap.
  veskrc_statement_hooks = { parse_plug_in, parse_plug_in_def, parse_menu_path, parse_device,
                             parse_parasite };
  // app_init installs these before session_load and session_open_saved_dialogs run, so the
  // callbacks are in place when saved dialogs are opened.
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
  plug_in_menu_hooks = { plug_in_menu_add_item, menus_delete_entry, menus_set_sensitive,
                         menus_set_sensitive_in_factory };
  // plug_in_progress_start stands in for progress_start because this hook names the display by ID
  // and not by pointer.
  plug_in_display_hooks = { vdisplay_active_ids, plug_in_progress_start, progress_restart,
                            progress_update, progress_end };

  // resources
  resource_window_hooks.brush_dialog_select = brush_dialog_select;
  resource_window_hooks.device_status_update = current_device_status_update;
  resource_window_hooks.color_area_update = color_area_update;
  resource_window_hooks.color_pixel = get_color_pixel;

  // widgets
  color_swatch_notebook_hooks = { color_notebook_new, color_notebook_show, color_notebook_hide,
                                  color_notebook_free, color_notebook_set_color };
  dialog_registry_open_dialog_hook = file_open_dialog_window;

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
  tool_path_hooks = { paths_transform_start, paths_transform_locked_paths,
                      paths_transform_draw_current, paths_bezier_store, paths_bezier_modified,
                      paths_dialog_clear_selection_flag };

  // paint

  // colour

  // dialogs
  device_status_hooks.create_tool_pixmap = create_tool_pixmap;
  device_status_hooks.indicator_area_brush_update = indicator_area_brush_update;
  device_status_hooks.indicator_area_pattern_update = indicator_area_pattern_update;
  // The same function with which app_start_session opens the files named at start.
  document_index_hooks.file_open = file_open;
  document_index_hooks.file_open_dialog = file_open_dialog;
  gradient_select_indicator_hook = indicator_area_gradient_update;

  // procedure_defs
  quit_exit_hook = app_exit;
}
