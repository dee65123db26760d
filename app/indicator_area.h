#pragma once

// The toolbox's indicators of the active brush, pattern and gradient.

#include <gtk/gtk.h>

// The indicator table: brush and pattern previews over the gradient
// preview, each opening its dialog when clicked, shown up to date.
GtkWidget *indicator_area_create ();
// Show the active brush, pattern or gradient; nothing without indicators.
void indicator_area_brush_update ();
void indicator_area_pattern_update ();
void indicator_area_gradient_update ();
