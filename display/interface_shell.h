#pragma once

// The image window of a display: its widget tree and the handlers that live
// with the window itself (close box, destruction, becoming current).

#include <gtk/gtk.h>

struct VDisplay;

// Fits the display's zoom to the screen, then builds and shows its window
// with menu access, rulers, canvas, scrollbars, quick-mask and navigation
// buttons and the status row.  The base type is passed along, unused.
void vdisplay_shell_create (VDisplay *display, int width, int height, const char *title,
                            int type);

// The fitted scale (256 x destination + source) of an image of that size
// requested at the scale on a screen of that size: the destination goes
// down to 1 first, then the source up to at most 255.
unsigned int vdisplay_shell_fit_scale (unsigned int scale, int width, int height,
                                       int screen_width, int screen_height);

// "delete_event" of the window: asks the display to close; never lets the
// toolkit destroy the window itself.
gint vdisplay_shell_delete (GtkWidget *widget, GdkEvent *event, gpointer data);
// "destroy" of the window: removes and deletes the display.
gint vdisplay_shell_destroy (GtkWidget *widget, gpointer data);
// A button or key press makes the window's display current; the event
// always goes on.
gint vdisplay_shell_events (GtkWidget *widget, GdkEvent *event, VDisplay *display);
// Button 1 on the ruler origin pops the image menu up.
gint vdisplay_origin_button_press (GtkWidget *widget, GdkEventButton *event, gpointer data);
