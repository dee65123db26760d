#pragma once

// The "Offset" dialog.

#include <gtk/gtk.h>

struct VeskImage;

// Opens the "Offset" dialog for the image's active drawable; its OK runs
// channel_ops_offset with the values entered.  The dialog, which closes by
// itself, is answered; none when the image has no active drawable.
GtkWidget *channel_ops_offset_dialog (VeskImage *image);
