#pragma once

// Message windows: one non-modal window per user message.

#include <gtk/gtk.h>

using MessageBoxCallback = void (*) (GtkWidget *widget, gpointer data);

// Opens a message window and returns at once; the callback, when given, runs
// when the window closes.  NULL for a NULL message.  Until message windows
// are built the message goes to standard error ("%s: %s\n" with the program
// name), so it is never lost, and NULL is answered.
GtkWidget *message_box (const char *message, MessageBoxCallback callback, gpointer data);
