#pragma once

// Input on an image window: the canvas's events, the two rulers and the
// two drops the window takes.

#include <gtk/gtk.h>

struct PixelRegion;
struct TempBuf;
struct Tool;
struct VDisplay;
struct VeskContext;
struct VeskDrawable;
struct VeskImage;

// What the input of an image window asks of the tool table, the paint
// tools, the input devices and the layer selector, which stand above the
// display; the active tool itself it reaches through the tool record's
// handlers (display/active_tool.h).  Unset, there is nothing above to ask:
// no tool to make again or select, no guide to start, no device but the
// core pointer, no selector, and a dropped colour has nothing to fill with.
struct CanvasHooks
{
  // tools_initialize: the tool of that type made again for the display.
  void (*tools_initialize) (int tool_type, VDisplay *display);
  // Presses the toolbox button of the tool type, as a click does; nothing
  // without a toolbox.
  void (*press_tool_button) (int tool_type);
  // move_tool_start_hguide and move_tool_start_vguide.
  void (*start_hguide) (Tool *tool, VDisplay *display);
  void (*start_vguide) (Tool *tool, VDisplay *display);
  // The own paint context of the tool type's row, or none.
  VeskContext *(*tool_context) (int tool_type);
  // bucket_fill_region.
  void (*bucket_fill_region) (int fill_mode, PixelRegion *bufPR, PixelRegion *maskPR,
                              const guchar *col, TempBuf *pattern, int off_x, int off_y,
                              int has_alpha);
  // devices_check_change.
  gboolean (*devices_check_change) (GdkEvent *event);
  // The current input device is the core pointer.
  gboolean (*core_pointer_current) ();
  // layer_select_init.
  void (*layer_select_init) (VeskImage *image, int move, guint32 time);
};
extern CanvasHooks canvas_hooks;

// Modifier and button bits of an event's state as the handlers read them.
enum
{
  VDISPLAY_SHIFT_MASK = 1 << 0,
  VDISPLAY_CONTROL_MASK = 1 << 2,
  VDISPLAY_ALT_MASK = 1 << 3,
  VDISPLAY_BUTTON1_MASK = 1 << 8,
  VDISPLAY_BUTTON2_MASK = 1 << 9,
  VDISPLAY_BUTTON3_MASK = 1 << 10,
  VDISPLAY_BUTTON4_MASK = 1 << 11,
  VDISPLAY_BUTTON5_MASK = 1 << 12
};

// The state bit of a modifier key: Shift 1, Control 4, Alt 8, any other
// key (Meta and the locks among them) 0.
int vdisplay_modifier_key_state (guint keysym);

// The canvas's "event" handler; TRUE when the event is consumed.
gint vdisplay_canvas_events (GtkWidget *canvas, GdkEvent *event);
// Paints the canvas rectangle at once, clamped to the canvas.
void vdisplay_canvas_expose (VDisplay *display, int x, int y, int w, int h);
// The cross cursor is drawn for a current device without a pointer of its
// own.
void vdisplay_check_device_cursor (VDisplay *display);

// Button 1 on a ruler starts dragging a new guide with the move tool.
gint vdisplay_hruler_button_press (GtkWidget *widget, GdkEventButton *event, gpointer data);
gint vdisplay_vruler_button_press (GtkWidget *widget, GdkEventButton *event, gpointer data);

// A layer, channel or layer mask dropped on the window becomes a new layer
// "Pasted Layer" centred in the image; TRUE when something was dropped.
gboolean vdisplay_drag_drop (GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                             guint time, gpointer data);
// The drop's work: the drawable (of any image) becomes a new layer of the
// display's image, of the active layer's type with alpha, centred, above
// the active layer, in one undo step.  FALSE, with nothing changed, when
// the image has no active layer or the layer cannot be made.
gboolean vdisplay_drop_drawable (VDisplay *display, VeskDrawable *src);
// A colour dropped on the window fills the selection (or the drawable).
void vdisplay_drop_color_or_pattern (GtkWidget *widget, guchar r, guchar g, guchar b,
                                     VDisplay *display);
