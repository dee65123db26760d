#pragma once

// The editor's configuration: plain global settings, each with its built-in
// default.  The keyword table of the resource files points at them; string
// and path settings own their strings (g_strdup / g_free).

// Folders and files.
extern char *temp_path;
extern char *swap_path;
extern char *brush_path;
extern char *brush_vbr_path;
extern char *pattern_path;
extern char *plug_in_path;
extern char *palette_path;
extern char *gradient_path;
extern char *pluginrc_path;
extern char *module_path;
extern char *module_db_load_inhibit;     // ";"-separated full module paths

// Names of the resources made active at start.
extern char *default_brush_name;
extern char *default_pattern_name;
extern char *default_palette_name;
extern char *default_gradient_name;

// Sent to plug-ins in their configuration.
extern double gamma_val;
extern int color_cube_shades[4];
extern int install_cmap;

extern int tile_cache_size;              // bytes
extern int max_new_image_size;           // bytes
extern int stingy_memory_use;
extern int levels_of_undo;
extern int num_processors;

// Display and interaction.
extern int marching_speed;
extern int cycled_marching_ants;
extern int transparency_type;
extern int transparency_size;
extern int perfectmouse;
extern int allow_resize_windows;
extern int no_cursor_updating;
extern int preview_size;
extern int nav_preview_size;
extern int show_rulers;
extern int show_statusbar;
extern int confirm_on_close;
extern int show_tool_tips;
extern int show_indicators;
extern int global_paint_options;
extern double monitor_xres;
extern double monitor_yres;
extern int monitor_res_from_xserver;     // no keyword: the resolution is the X server's
extern char *image_title_format;

// New images and scaling.
enum InterpolationType
{
  LINEAR_INTERPOLATION = 0,
  CUBIC_INTERPOLATION = 1,
  NEAREST_NEIGHBOR_INTERPOLATION = 2
};
extern int default_width;
extern int default_height;
extern int default_type;                 // 0 RGB, 1 grey
extern double default_xresolution;
extern double default_yresolution;
extern int default_resolution_units;
extern int default_units;
extern int interpolation_type;           // an InterpolationType
extern int default_threshold;

// Sessions, tips, files.
extern int auto_save;
extern int save_session_info;
extern int save_device_status;
extern int always_restore_session;
extern int show_tips;
extern int last_tip;
extern int last_opened_size;
extern int thumbnail_mode;
