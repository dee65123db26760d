// Menu commands that open dialogs; the dialogs are not built yet.

#include "app/commands.h"

void dialogs_lc_cmd_callback (GtkWidget *, gpointer) {}
void dialogs_tools_options_cmd_callback (GtkWidget *, gpointer) {}
void dialogs_palette_cmd_callback (GtkWidget *, gpointer) {}
void dialogs_brushes_cmd_callback (GtkWidget *, gpointer) {}
void dialogs_patterns_cmd_callback (GtkWidget *, gpointer) {}
void dialogs_gradient_editor_cmd_callback (GtkWidget *, gpointer) {}
void dialogs_device_status_cmd_callback (GtkWidget *, gpointer) {}
void dialogs_error_console_cmd_callback (GtkWidget *, gpointer) {}
