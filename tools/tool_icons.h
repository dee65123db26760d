/*
 * Gives the rest of the program the toolbox pictures as arrays of row pointers, defined in
 * tools/tool_icons.cpp. That file includes this header before its definitions, because a const
 * array without an earlier extern declaration would stay private to it. The pointers and the keys
 * are both const, and the rows have static storage, so a picture may be kept for the whole run and
 * is not freed.
 */
#pragma once

// Toolbox pictures of the tools that have a button: 22 rows of exactly 22
// keys, "." the background.

extern const char *const rect_select_icon[22];
extern const char *const ellipse_select_icon[22];
extern const char *const free_select_icon[22];
extern const char *const fuzzy_select_icon[22];
extern const char *const bezier_select_icon[22];
extern const char *const iscissors_icon[22];
extern const char *const move_icon[22];
extern const char *const magnify_icon[22];
extern const char *const crop_icon[22];
extern const char *const transform_icon[22];
extern const char *const flip_icon[22];
extern const char *const text_icon[22];
extern const char *const color_picker_icon[22];
extern const char *const bucket_fill_icon[22];
extern const char *const blend_icon[22];
extern const char *const pencil_icon[22];
extern const char *const paintbrush_icon[22];
extern const char *const eraser_icon[22];
extern const char *const airbrush_icon[22];
extern const char *const clone_icon[22];
extern const char *const convolve_icon[22];
extern const char *const ink_icon[22];
extern const char *const dodgeburn_icon[22];
extern const char *const smudge_icon[22];
extern const char *const measure_icon[22];
extern const char *const xinput_airbrush_icon[22];
extern const char *const path_icon[22];
