// Built-in defaults of the settings, in force before any resource file is read.

#include "config/settings.h"

// Plain global variables with constant initialisers, so the values are in place before any code
// runs and other files can read them directly. Numbers and switches start with concrete values,
// while strings start as null, meaning not set. A search path that is still null makes
// datafiles_scan_path do nothing.
char *temp_path = nullptr;
char *swap_path = nullptr;
char *brush_path = nullptr;
char *brush_vbr_path = nullptr;
char *pattern_path = nullptr;
char *plug_in_path = nullptr;
char *palette_path = nullptr;
char *gradient_path = nullptr;
char *pluginrc_path = nullptr;
char *module_path = nullptr;
char *module_db_load_inhibit = nullptr;

char *default_brush_name = nullptr;
char *default_pattern_name = nullptr;
char *default_palette_name = nullptr;
char *default_gradient_name = nullptr;

double gamma_val = 1.0;
int color_cube_shades[4] = { 6, 7, 4, 24 };
int install_cmap = 0;

// 4194304 is 4 * 1024 * 1024, and the 33554432 below is 32 * 1024 * 1024.
int tile_cache_size = 4194304;
int max_new_image_size = 33554432;
int stingy_memory_use = 0;
int levels_of_undo = 2;
int num_processors = 1;

int marching_speed = 150;
int cycled_marching_ants = 0;
int transparency_type = 1;
int transparency_size = 1;
int perfectmouse = 0;
int allow_resize_windows = 0;
int no_cursor_updating = 0;
int preview_size = 64;
int nav_preview_size = 112;
int show_rulers = 1;
int show_statusbar = 1;
int confirm_on_close = 1;
int show_tool_tips = 1;
int show_indicators = 1;
int global_paint_options = 1;
double monitor_xres = 72.0;
double monitor_yres = 72.0;
int monitor_res_from_xserver = 0;
char *image_title_format = nullptr;

int default_width = 256;
int default_height = 256;
int default_type = 0;
double default_xresolution = 72.0;
double default_yresolution = 72.0;
int default_resolution_units = 1;
int default_units = 1;
int interpolation_type = 0;
int default_threshold = 15;

int auto_save = 1;
// While 0, session_record_window stores nothing and session_load marks no dialogs for a first
// start.
int save_session_info = 1;
int save_device_status = 0;
int always_restore_session = 0;
int show_tips = 1;
// session_write_file saves this plus one, so -1 is stored as 0.
int last_tip = -1;
int last_opened_size = 4;
int thumbnail_mode = 1;
