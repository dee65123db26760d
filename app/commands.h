#pragma once

// Menu commands that open the editor's dialogs.  The session file reopens
// the dialogs of the last session through them.  Until the dialogs exist
// they do nothing.

#include <gtk/gtk.h>

void dialogs_lc_cmd_callback (GtkWidget *widget, gpointer data);
void dialogs_tools_options_cmd_callback (GtkWidget *widget, gpointer data);
void dialogs_palette_cmd_callback (GtkWidget *widget, gpointer data);
void dialogs_brushes_cmd_callback (GtkWidget *widget, gpointer data);
void dialogs_patterns_cmd_callback (GtkWidget *widget, gpointer data);
void dialogs_gradient_editor_cmd_callback (GtkWidget *widget, gpointer data);
void dialogs_device_status_cmd_callback (GtkWidget *widget, gpointer data);
void dialogs_error_console_cmd_callback (GtkWidget *widget, gpointer data);
