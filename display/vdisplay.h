#pragma once

// Image displays: the record of one view in its own window, the list of
// all views, and the queues through which changed pixels reach the screen.
// Whoever changes pixels queues image rectangles (update areas); whoever
// needs a canvas repainted from the composited image queues canvas
// rectangles (display areas).  Nothing is painted before a flush.

#include "model/display_hooks.h"

#include <gtk/gtk.h>

struct Guide;
struct VeskImage;

struct Selection;

// A rectangle queued for painting; x2 and y2 are exclusive.
struct DisplayArea
{
  int x1, y1, x2, y2;
};

// Deferred painting of queued areas, a chunk per idle call.
struct IdleRenderState
{
  int width, height;         // of the rectangle being painted
  int x, y;                  // top-left of the next chunk
  int base_x, base_y;        // top-left of the rectangle
  int idle_id;               // -1 while no handler runs
  int active;
  GSList *update_areas;      // DisplayArea still to paint
};

// One view of an image in its own window.
struct VDisplay
{
  int ID;                    // unique per display; procedures name displays by it

  GtkWidget *shell;          // the image window, one reference held here
  GtkWidget *canvas;         // the drawing area
  GtkWidget *hsb, *vsb;      // scrollbars
  GtkWidget *qmask_off_button, *qmask_on_button;
  GtkWidget *hruler, *vruler;
  GtkWidget *origin;         // shown while the rulers are
  GtkWidget *popup;          // the shared image menu
  GtkWidget *status_area;    // shown while the status area is
  GtkWidget *statusbar;
  GtkWidget *progressbar;
  GtkWidget *cursor_label;
  char cursor_label_format[32];
  GtkWidget *cancel_button;
  int progress_count;        // progress reports using the status area

  void *info_window;
  void *nav_window;
  void *nav_popup;

  int is_gray;

  GtkAdjustment *hscroll_adjustment;
  GtkAdjustment *vscroll_adjustment;

  VeskImage *image;          // one display reference held here
  int instance;              // the image's instance count at creation

  int depth;                 // of the program's visual
  int canvas_width, canvas_height;
  int canvas_xoffset, canvas_yoffset;  // the image's edge when smaller than the canvas
  int offset_x, offset_y;    // scroll offsets
  int scale;                 // 256 x destination + source

  int dot_for_dot;
  gint16 draw_guides;
  gint16 snap_to_guides;

  Selection *select;         // marching ants, from the canvas's first event
  GdkGC *scroll_gc;

  GSList *update_areas;      // DisplayArea, image coordinates
  GSList *display_areas;     // DisplayArea, canvas coordinates

  int current_cursor;
  int override_cursor;
  gint16 draw_cursor;
  gint16 using_override_cursor;
  int cursor_x, cursor_y;
  gint16 proximity;
  gint16 have_cursor;

  IdleRenderState idle_render;

  GList *color_filters;
};

// Creation and lookup.
// A new display window showing the image at the scale (256 x destination +
// source: 0x0101 is 1:1).  The first display takes over the caller's
// reference on the image; every display counts itself in display_count and
// the last one to go drops the image.  None when there is no user
// interface (the reference stays with the caller).
VDisplay *vdisplay_new (VeskImage *image, unsigned int scale);
// Tears a display down; it must have left display_list already.
void vdisplay_delete (VDisplay *display);
// Takes the display out of display_list and deletes it; the window's
// destruction calls it.
void vdisplay_remove_and_delete (VDisplay *display);
// Shows another image in the display: the display takes a display
// reference on the new image and releases the old one (vimage_release).
void vdisplay_reconnect (VDisplay *display, VeskImage *image);
VDisplay *vdisplay_get_by_ID (int ID);
// The display that has the user's attention: the user context's, or none.
VDisplay *vdisplay_active ();
// The IDs of the active display, of its image and of that image's active
// drawable (-1 when the image has none).  FALSE, with nothing stored, when
// no image window is active.
gboolean vdisplay_active_ids (gint *display_ID, gint *image_ID, gint *drawable_ID);
// The display when it is still open, else the first open display of the
// image, else none.
VDisplay *vdisplays_check_valid (VDisplay *display, VeskImage *image);
// TRUE when the image of some display is dirty.
gboolean vdisplays_dirty ();
// Destroys every display's window (at exit).
void vdisplays_delete ();

// Every display, in the order they were made.
extern GSList *display_list;

// What the displays ask of the dialogs that follow them (a display's window
// information, the Layers & Channels window), which stand above the
// display; filled at start-up.  Unset, no such dialog is open: there is
// nothing to bring up to date or to free.
struct VDisplayDialogHooks
{
  // info_window_update, info_window_update_rgb and info_window_free on a
  // display's info_window.
  void (*info_window_update) (void *info_window, VDisplay *display);
  void (*info_window_update_rgb) (void *info_window, VDisplay *display, double x, double y);
  void (*info_window_free) (void *info_window);
  // lc_dialog_flush and lc_dialog_invalidate_previews.
  void (*lc_dialog_flush) ();
  void (*lc_dialog_invalidate_previews) (VeskImage *image);
};
extern VDisplayDialogHooks vdisplay_dialog_hooks;

// Queuing.  Nothing is painted until a flush.
// (x, y, w, h) in image coordinates, clamped to the image.
void vdisplay_add_update_area (VDisplay *display, int x, int y, int w, int h);
// (x, y, w, h) in canvas coordinates, clamped to the canvas.
void vdisplay_add_display_area (VDisplay *display, int x, int y, int w, int h);
void vdisplay_expose_area (VDisplay *display, int x, int y, int w, int h);
void vdisplay_expose_full (VDisplay *display);
// Frees every rectangle of the list; answers the empty list.
GSList *vdisplay_free_area_list (GSList *list);
// Merges the new rectangle (taken over) into the list, absorbing every old
// one whose bounding box with it costs at most 25 pixels more than the two
// apart; the grown rectangle goes last.  Answers the new list.
GSList *vdisplay_add_area_merged (GSList *list, DisplayArea *area);

// The canvas's window; none without a display, a canvas or its window.
GdkWindow *vdisplay_canvas_window (VDisplay *display);

// Painting.
// Paints the queued areas: deferred in idle-time chunks, or at once.
void vdisplay_flush (VDisplay *display);
void vdisplay_flush_now (VDisplay *display);
// The same for every display (after nearly every editing operation).
void vdisplays_flush ();
void vdisplays_flush_now ();
// Completes every running idle painting at once.
void vdisplays_finish_draw ();
// Re-composites an image rectangle and queues its canvas rectangle.
void vdisplay_paint_area (VDisplay *display, int x, int y, int w, int h);
// Paints a canvas rectangle now, from the projection.
void vdisplay_display_area (VDisplay *display, int x, int y, int w, int h);
// Paints all queued canvas rectangles now.
void vdisplay_draw_display_areas (VDisplay *display);

// Title.
// Expands the "image-title-format" setting; always terminated within size.
void vdisplay_format_title (VDisplay *display, char *buffer, int size);
// Sets the window title and the status bar's title message.
void vdisplay_update_title (VDisplay *display);
// "dirty" and "clean" of the image.
void vdisplay_title_changed (VeskImage *image, VDisplay *display);

// Messages on the status bar, each under a context of the bar (the title,
// progress, one per tool); nothing without a display or a status bar.
// The id of the context of that name on the display's status bar; 0
// without one.
guint vdisplay_status_context (VDisplay *display, const char *context);
// Shows the text as the context's latest message; with replace, the
// context's previous latest message goes first.
void vdisplay_status_push (VDisplay *display, guint context_id, const char *text,
                           gboolean replace = FALSE);
// Takes the context's latest message off.
void vdisplay_status_pop (VDisplay *display, guint context_id);

// Per-image operations: each acts on the displays of the image, in order.
void vdisplays_update_title (VeskImage *image);
void vdisplays_resize_cursor_label (VeskImage *image);
// Queues (x, y, w, h), in image coordinates, on every display of the image.
void vdisplays_update_area (VeskImage *image, int x, int y, int w, int h);
// The whole image: re-composited through its first display that has been
// shown, the others repaint from the projection.
void vdisplays_update_full (VeskImage *image);
void vdisplays_shrink_wrap (VeskImage *image);
void vdisplays_expose_guides (VeskImage *image);
void vdisplays_expose_guide (VeskImage *image, Guide *guide);

// Modes: SelectionControl.
void vdisplays_selection_visibility (VeskImage *image, SelectionControl mode);

// Operations on every display.
void vdisplays_expose_full ();
void vdisplays_nav_preview_resized ();

// Sets the image-menu items' sensitivity from the state of the display's
// image (most items insensitive for none).
void vdisplay_set_menu_sensitivity (VDisplay *display);

// The X server's resolution in dots per inch per axis, 25.4 x screen pixels
// / screen millimetres.  FALSE, with nothing stored, while no display
// connection is open or the screen reports no size.
gboolean vdisplay_xserver_resolution (double *xres, double *yres);

// Installs the RGB visual and colormap as the widgets' defaults.
void get_standard_colormaps ();

// The watch cursor on every display and every registered dialog, and its
// removal.  The "until idle" form removes it from an idle handler once the
// main loop has nothing else to do.
void vesk_add_busy_cursors ();
gboolean vesk_remove_busy_cursors ();
void vesk_add_busy_cursors_until_idle ();

// Paints the queued areas of one display.
void vdisplay_flush (VDisplay *display);
