#pragma once

// The gradient editor: the one window where gradients are created, copied,
// renamed, deleted, exported and edited.  It lists every gradient with a
// small preview, shows the active one large (zoomed and scrolled at will)
// over the control strip of its segments, and pushes every change to the
// list previews, the selection dialogs, the toolbox indicator and the
// palette import.  Built once, then only shown, hidden or raised.

#include "resources/gradient.h"
#include "resources/gradient_segments.h"

#include <gtk/gtk.h>

inline constexpr int GRAD_LIST_PREVIEW_WIDTH = 48;
inline constexpr int GRAD_LIST_PREVIEW_HEIGHT = 16;
inline constexpr int GRAD_PREVIEW_WIDTH = 600;
inline constexpr int GRAD_PREVIEW_HEIGHT = 64;
inline constexpr int GRAD_CONTROL_HEIGHT = 10;
inline constexpr int GRAD_NUM_SAVED_COLORS = 10;

// The widgets of the control strip's segment menu that change with the
// selection.
struct GradientControlMenu
{
  GtkWidget *menu;
  GtkWidget *left_color_item, *right_color_item;
  GtkWidget *left_color_image, *right_color_image;
  GtkWidget *left_neighbor_image, *right_neighbor_image;  // "Load from" the neighbours
  GtkWidget *left_right_image, *right_left_image;          // "Load from" the other end
  GtkWidget *left_fg_image, *right_fg_image;
  GtkWidget *saved_images[4][GRAD_NUM_SAVED_COLORS];       // left load, left save, right load, right save
  GtkWidget *saved_labels[4][GRAD_NUM_SAVED_COLORS];
  GtkWidget *blending_item, *coloring_item;
  GtkWidget *blending_items[6], *coloring_items[4];        // the last: "(Varies)"
  GtkWidget *split_midpoint_item, *split_uniform_item, *delete_item;
  GtkWidget *recenter_item, *redistribute_item;
  GtkWidget *flip_item, *replicate_item, *blend_colors_item, *blend_opacity_item;
};

// Plain data; made once with new and kept for the life of the program.
struct GradientEditorWindow
{
  GtkWidget *shell;
  GdkGC *gc;                   // draws the list previews
  GdkColor black;              // their frames
  GtkWidget *hint;             // the status line
  GtkWidget *clist;
  GtkWidget *scrollbar;
  GtkAdjustment *scroll_data;  // the visible part of 0..1: value and page size
  GtkWidget *preview;
  GtkWidget *control;
  GtkWidget *instant_update_button;
  int zoom_factor;
  gboolean instant_update;
  guchar *preview_rows[2];     // dark-first and light-first check rows
  int preview_width, preview_height;
  int preview_last_x;
  gboolean preview_button_down;
  Gradient *row_gradient;      // the gradient whose list row is remembered
  int row;

  // The control strip.
  GradSegment *control_sel_l, *control_sel_r;
  int control_drag_mode;       // 0 none, 1 boundary, 2 midpoint, 3 a run of segments
  GradSegment *control_drag_segment;
  gboolean control_compress;
  guint32 control_click_time;
  int control_last_x;
  double control_last_gx, control_orig_pos;
  GdkPixmap *control_pixmap;
  int control_pixmap_width;
  GtkAccelGroup *accel_group;
  GradientControlMenu menu;
  gboolean menu_updating;      // the menu is being brought up to date
  double saved_colors[GRAD_NUM_SAVED_COLORS][4];
  int split_parts, replicate_times;
  GtkWidget *modal_dialog;     // the split, replicate or colour dialog while open
  GtkWidget *color_dialog;
  int color_side;              // 0 left end, 1 right end
  Gradient *color_gradient;    // what the colour dialog edits: the gradient and
  GradSegment *color_sel_l, *color_sel_r;   // the selection it had at opening
  guint color_timeout;
  GradSegment *saved_segments;
  int saved_dirty;
};

// The editor, or NULL before its first use.
extern GradientEditorWindow *gradient_editor;

// Builds the editor on the first call, showing it when asked; afterwards
// shows it (selecting the active gradient's row) or raises it.
void grad_create_gradient_editor (gboolean show);
// 1: the preview, recomputed; 2: the control strip; 4: the strip with its
// selection reset to the first segment.
void editor_refresh (int flags);
// The status line, drawn at once.
void editor_set_status (const char *text);
void editor_preview_update (gboolean recompute);

// Fills a list (the editor's or a dialog's) with every gradient, selecting
// the row of gradient (the active one when NULL); answers that row or -1.
// Filling and the rows' selection do not run the list's own handlers.
int gradient_list_fill (GdkGC *gc, GtkWidget *clist, Gradient *gradient);
void gradient_list_insert_row (GdkGC *gc, GtkWidget *clist, Gradient *gradient, int row,
                               gboolean select);
// Draws the gradient's 48x16 preview afresh and shows its name in the row.
void gradient_list_draw_row (GdkGC *gc, GtkWidget *clist, Gradient *gradient, int row);
// Selects the row without running the list's handlers; align as for
// gtk_clist_moveto (0.5 the middle, 0 the top).
void gradient_list_select_row (GtkWidget *clist, int row, float align);
// TRUE while the program changes the list: its selection handlers must
// not take that for a pick.
gboolean gradient_list_quiet (GtkWidget *clist);
void gradient_list_remove_row (GtkWidget *clist, int row);
void gradient_list_clear (GtkWidget *clist);
// A two-column list as the editor and the dialogs show it, in its scrolled
// window (answered in *scrolled).
GtkWidget *gradient_list_new (GtkWidget **scrolled);

// Renders the gradient over 4x4 checks into an RGB buffer of width x
// height, sampling left .. right across the width.
void gradient_render_rgb (Gradient *gradient, guchar *buffer, int width, int height,
                          double left, double right);
// The foreground colour as doubles, opacity 1.
void editor_foreground_rgba (double *r, double *g, double *b, double *a);

// The actions behind the editor's buttons, for a name already asked for
// (value is the query's answer, owned by the call).
void ed_do_new_gradient_callback (GtkWidget *widget, gpointer data, gpointer value);
void ed_do_copy_gradient_callback (GtkWidget *widget, gpointer data, gpointer value);
void ed_do_rename_gradient_callback (GtkWidget *widget, gpointer data, gpointer value);
void ed_do_delete_gradient_callback (GtkWidget *widget, gpointer data);
// Writes the active gradient as a POV-Ray colour map; reports a failure.
void ed_do_save_pov_callback (const char *filename);
