#pragma once

// The callbacks of the menu entries.  Nearly all act on the active display
// (nothing without one), on its image or on the image's active drawable,
// then flush the displays.  Every callback has the item-factory form
// (widget, data, action); only the toggles read the widget and only the
// zoom, tool and repeat commands read the action.  The session file
// reopens the dialogs of the last session through the dialogs' commands.

#include <gtk/gtk.h>

struct VeskImage;

#define VESK_COMMAND(name) void name (GtkWidget *widget, gpointer data, guint action = 0)

// File
VESK_COMMAND (file_open_cmd_callback);
VESK_COMMAND (file_save_cmd_callback);
VESK_COMMAND (file_save_as_cmd_callback);
VESK_COMMAND (file_revert_cmd_callback);
VESK_COMMAND (file_close_cmd_callback);
VESK_COMMAND (file_quit_cmd_callback);

// Edit
VESK_COMMAND (edit_cut_cmd_callback);
VESK_COMMAND (edit_copy_cmd_callback);
VESK_COMMAND (edit_paste_cmd_callback);
VESK_COMMAND (edit_paste_into_cmd_callback);
VESK_COMMAND (edit_paste_as_new_cmd_callback);
VESK_COMMAND (edit_clear_cmd_callback);
VESK_COMMAND (edit_fill_cmd_callback);
VESK_COMMAND (edit_stroke_cmd_callback);
VESK_COMMAND (edit_undo_cmd_callback);
VESK_COMMAND (edit_redo_cmd_callback);
VESK_COMMAND (edit_undo_history_cmd_callback);
VESK_COMMAND (edit_cut_named_cmd_callback);
VESK_COMMAND (edit_copy_named_cmd_callback);
VESK_COMMAND (edit_paste_named_cmd_callback);

// Select
VESK_COMMAND (select_invert_cmd_callback);
VESK_COMMAND (select_all_cmd_callback);
VESK_COMMAND (select_none_cmd_callback);
VESK_COMMAND (select_float_cmd_callback);
VESK_COMMAND (select_sharpen_cmd_callback);
VESK_COMMAND (select_feather_cmd_callback);
VESK_COMMAND (select_border_cmd_callback);
VESK_COMMAND (select_grow_cmd_callback);
VESK_COMMAND (select_shrink_cmd_callback);
VESK_COMMAND (select_save_cmd_callback);

// View
VESK_COMMAND (view_zoomin_cmd_callback);
VESK_COMMAND (view_zoomout_cmd_callback);
VESK_COMMAND (view_zoom_16_1_cmd_callback);
VESK_COMMAND (view_zoom_8_1_cmd_callback);
VESK_COMMAND (view_zoom_4_1_cmd_callback);
VESK_COMMAND (view_zoom_2_1_cmd_callback);
VESK_COMMAND (view_zoom_1_1_cmd_callback);
VESK_COMMAND (view_zoom_1_2_cmd_callback);
VESK_COMMAND (view_zoom_1_4_cmd_callback);
VESK_COMMAND (view_zoom_1_8_cmd_callback);
VESK_COMMAND (view_zoom_1_16_cmd_callback);
// action: destination x 100 + source (1:4 is 104).
VESK_COMMAND (view_zoom_cmd_callback);
VESK_COMMAND (view_dot_for_dot_cmd_callback);
VESK_COMMAND (view_window_info_cmd_callback);
VESK_COMMAND (view_window_nav_cmd_callback);
VESK_COMMAND (view_toggle_selection_cmd_callback);
VESK_COMMAND (view_toggle_rulers_cmd_callback);
VESK_COMMAND (view_toggle_guides_cmd_callback);
VESK_COMMAND (view_snap_to_guides_cmd_callback);
VESK_COMMAND (view_toggle_statusbar_cmd_callback);
VESK_COMMAND (view_new_view_cmd_callback);
VESK_COMMAND (view_shrink_wrap_cmd_callback);

// Image
VESK_COMMAND (image_equalize_cmd_callback);
VESK_COMMAND (image_invert_cmd_callback);
VESK_COMMAND (image_desaturate_cmd_callback);
VESK_COMMAND (channel_ops_duplicate_cmd_callback);
VESK_COMMAND (channel_ops_offset_cmd_callback);
VESK_COMMAND (image_convert_rgb_cmd_callback);
VESK_COMMAND (image_convert_grayscale_cmd_callback);
VESK_COMMAND (image_convert_indexed_cmd_callback);
VESK_COMMAND (image_resize_cmd_callback);
VESK_COMMAND (image_scale_cmd_callback);
VESK_COMMAND (layers_add_alpha_channel_cmd_callback);

// Layers
VESK_COMMAND (layers_previous_cmd_callback);
VESK_COMMAND (layers_next_cmd_callback);
VESK_COMMAND (layers_raise_cmd_callback);
VESK_COMMAND (layers_lower_cmd_callback);
VESK_COMMAND (layers_raise_to_top_cmd_callback);
VESK_COMMAND (layers_lower_to_bottom_cmd_callback);
VESK_COMMAND (layers_anchor_cmd_callback);
VESK_COMMAND (layers_merge_cmd_callback);
VESK_COMMAND (layers_flatten_cmd_callback);
VESK_COMMAND (layers_alpha_select_cmd_callback);
VESK_COMMAND (layers_mask_select_cmd_callback);

// Tools; action: the tool's row.
VESK_COMMAND (tools_default_colors_cmd_callback);
VESK_COMMAND (tools_swap_colors_cmd_callback);
VESK_COMMAND (tools_select_cmd_callback);

// Filters; action 0 reruns the last plug-in with its values, 1 runs it
// interactively.
VESK_COMMAND (filters_repeat_cmd_callback);

// Dialogs
VESK_COMMAND (dialogs_brushes_cmd_callback);
VESK_COMMAND (dialogs_patterns_cmd_callback);
VESK_COMMAND (dialogs_palette_cmd_callback);
VESK_COMMAND (dialogs_gradient_editor_cmd_callback);
VESK_COMMAND (dialogs_lc_cmd_callback);
VESK_COMMAND (dialogs_indexed_palette_cmd_callback);
VESK_COMMAND (dialogs_tools_options_cmd_callback);
VESK_COMMAND (dialogs_input_devices_cmd_callback);
VESK_COMMAND (dialogs_device_status_cmd_callback);
VESK_COMMAND (dialogs_error_console_cmd_callback);
VESK_COMMAND (dialogs_display_filters_cmd_callback);
VESK_COMMAND (dialogs_module_browser_cmd_callback);
VESK_COMMAND (about_dialog_cmd_callback);
VESK_COMMAND (tips_dialog_cmd_callback);

#undef VESK_COMMAND

// "selected" of the indexed palette dialog: the chosen colormap entry
// becomes the colour the toolbox's colour area edits.
void dialogs_indexed_palette_select_callback (GtkWidget *dialog, gpointer data);

// The remembered values of the selection queries (for the run).
struct SelectQueryValues
{
  double feather_radius;
  int border_radius;
  int grow_radius;
  int shrink_radius;
  gboolean shrink_edge_lock;
};
extern SelectQueryValues select_query_values;

// Which selection query an answer belongs to.
enum SelectQuery
{
  SELECT_QUERY_FEATHER,
  SELECT_QUERY_BORDER,
  SELECT_QUERY_GROW,
  SELECT_QUERY_SHRINK
};

// Applies a selection query's answer: size is in pixels at the smaller of
// the image's two resolutions, unit the unit chosen in the dialog.  Stores
// the remembered value, scales the radius along the axis of larger
// resolution unless the unit is pixels, runs the operation and flushes.
void select_query_apply (VeskImage *image, SelectQuery query, double size, int unit,
                         gboolean edge_lock);

// What a Scale or Resize dialog works on; made when it opens, freed when it
// closes.
struct ResizeWidget;
struct ImageResize
{
  ResizeWidget *resize;
  VeskImage *image;  // none once the image is gone
};

// The dialogs' OK and cancel.
void image_resize_callback (GtkWidget *widget, gpointer client_data);
void image_scale_callback (GtkWidget *widget, gpointer client_data);
void image_resize_scale_cancel_callback (GtkWidget *widget, gpointer client_data);
