#pragma once

// The "Indexed Color Conversion" dialog.

#include <gtk/gtk.h>

struct VeskImage;

// Opens the "Indexed Color Conversion" dialog of the image and answers its
// window (destroyed when it closes); none for no image.
GtkWidget *convert_to_indexed (VeskImage *image);
