#pragma once

// Quick mask: the selection edited as the paintable channel "Qmask", shown
// as a coloured overlay, toggled by two buttons of the image window.

#include <gtk/gtk.h>

struct VDisplay;

// Brings the buttons in line with the image's state without running their
// handlers.
void qmask_buttons_update (VDisplay *display);
// The "on" and "off" buttons' handlers: the selection becomes the channel
// "Qmask", and back; one undo step each.
void qmask_activate (GtkWidget *widget, VDisplay *display);
void qmask_deactivate (GtkWidget *widget, VDisplay *display);
// A double click of button 1 opens the attributes dialog.
gint qmask_click_handler (GtkWidget *widget, GdkEventButton *event, VDisplay *display);
// The dialog for the overlay's colour and opacity.
void qmask_query (VDisplay *display);
