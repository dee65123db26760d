#pragma once

// The gradient editor's control strip: the handles of the active
// gradient's segments under the preview, the selection of a run of
// segments, dragging of handles and runs, and the right-click segment menu
// whose entries drive the segment operations.

#include "dialogs/gradient_editor.h"

// Time between a press and its release below which the press is a click.
inline constexpr guint32 GRAD_CLICK_TIME = 150;

// Sets up the strip's state, the ten saved colours and the segment menu
// (its keys attached to the editor window).
void control_init ();
// Pointer x on the strip and gradient positions, through the editor's
// scroll adjustment.
double control_pos_from_x (int x);
int control_x_from_pos (double pos);
// Whether (x, y) lies in the triangle of the handle (kind 1 at seg's left,
// or at the end at 1 when seg is NULL; kind 2 at seg's midpoint).
gboolean control_point_in_handle (int x, int y, GradSegment *seg, int kind);
void control_select_single (GradSegment *seg);
void control_extend_selection (GradSegment *seg, double pos);
// Redraws the strip; with reset_selection the selection becomes the first
// segment (it is also reset when the strip changes width).
void control_update (gboolean reset_selection);
void control_button_press (int x, int y, guint button, guint state);
void control_motion (int x);
void control_do_hint (int x, int y);
// Brings the segment menu up to date with the selection and pops it up.
void control_popup_menu (guint button, guint32 time);
void control_menu_update ();
// The 24x16 swatch of a colour: a black frame, the colour over 8x8 checks.
void control_render_swatch (const double rgba[4], guchar *rgb);
// Opens the colour dialog of the selection's left (side 0) or right end.
void control_open_color_dialog (int side);
// Opens the split (uniformly) or replicate dialog.
void control_open_split_dialog ();
void control_open_replicate_dialog ();
