#pragma once

// Message windows: one non-modal window per user message.

#include <gtk/gtk.h>

using MessageBoxCallback = void (*) (GtkWidget *widget, gpointer data);

// Opens a "VESK Message" window with the text and an OK button and returns
// it at once; the callback, when given, runs once when the window is closed
// (by OK or by the window manager), with the widget that closed it.  NULL
// for a NULL message.  Without an interface, or while no display is open,
// no window can be shown: the message goes to standard error ("%s: %s\n"
// with the program name), so it is never lost, and NULL is answered.
GtkWidget *message_box (const char *message, MessageBoxCallback callback, gpointer data);
