#pragma once

// The rectangle selection tool, the private record it shares with the
// ellipse selection, the operation every selection tool derives from the
// modifiers, and the non-interactive rectangle selection.

#include "model/image_enums.h"

#include <gtk/gtk.h>

struct DrawCore;
struct Tool;
struct VDisplay;
struct VeskChannel;
struct VeskImage;

// The operation of a selection tool: a channel operation (ADD 0, SUB 1,
// REPLACE 2, INTERSECT 3) or one of the two moves that hand a drag over to
// the interactive move.
enum SelectOp
{
  SELECTION_MOVE_MASK = 4,   // the selection outline only
  SELECTION_MOVE_PIXELS = 5  // the selected pixels
};

struct RectSelect
{
  DrawCore *core;            // the outline; draws a rectangle or an ellipse
  int op;                    // a SelectOp, for the next or current drag
  int x, y;                  // anchor corner, image coordinates
  int w, h;                  // signed extent from (x, y)
  int center;                // the rectangle is centred on the press point
  int fixed_size;            // taken from the options at the press
  int fixed_width, fixed_height;  // in pixels, each at least 1
  int context_id;            // status-bar context "selection"
};

Tool *tools_new_rect_select ();
void tools_free_rect_select (Tool *tool);

// Sets the record's op from the modifiers and the pointer (canvas
// coordinates); nothing while the active tool is ACTIVE.  Every selection
// tool's private record starts like RectSelect up to op.
void select_op_from_modifiers (RectSelect *rect_sel, int x, int y, int state, VDisplay *display);
// A press of a selection tool whose op is one of the moves starts the
// interactive move of the mask or of the selected pixels; TRUE when it did.
gboolean selection_tool_start_move (Tool *tool, VDisplay *display, GdkEventButton *bevent,
                                    int op);
// The operation from the event, then its cursor.
void selection_tool_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display);

// What every selection tool does to the image's selection: before a
// change, REPLACE clears it (with undo) and the other operations record it
// for undo; the change combines mask into it with op at (off_x, off_y),
// feathered with the radius when feather is set.
void selection_start_change (VeskImage *image, int op);
void selection_combine_mask (VeskImage *image, VeskChannel *mask, int op, int feather,
                             double feather_radius, int off_x, int off_y);

// Applies the rectangle to the image's selection with op (0 to 3), after
// recording undo; feathered with the radius when feather is set.  Queues
// nothing on the displays.
void rect_select (VeskImage *image, int x, int y, int w, int h, int op, int feather,
                  double feather_radius);

// The handlers both tools share.
void rect_select_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display);
void rect_select_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display);
void rect_select_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display);
void rect_select_control (Tool *tool, int action, VDisplay *display);
void rect_select_draw (Tool *tool);

// What the rectangle and ellipse tools share: a tool of that type whose
// outline uses draw_func, its destructor, and the normalised rectangle in
// canvas coordinates.
Tool *rect_select_tool_new (int type, void (*draw_func) (Tool *tool));
void rect_select_tool_free (Tool *tool);
void rect_select_canvas_box (Tool *tool, int *x1, int *y1, int *x2, int *y2);

// The status text label, a, separator, b: pixel counts on a dot-for-dot
// display, else the distances in the image's unit.
void tools_status_extent (VDisplay *display, char *buf, gsize size, const char *label, int a,
                          const char *separator, int b);
