#pragma once

// The ellipse selection tool (the rectangle tool's handlers with an
// elliptic outline and shape) and the non-interactive ellipse selection.

struct SelectionOptions;
struct Tool;
struct VeskImage;

Tool *tools_new_ellipse_select ();
void tools_free_ellipse_select (Tool *tool);

// Applies the ellipse inscribed in the rectangle to the image's selection,
// as rect_select does.
void ellipse_select (VeskImage *image, int x, int y, int w, int h, int op, int antialias,
                     int feather, double feather_radius);
void ellipse_select_draw (Tool *tool);

// Made at the first construction.
extern SelectionOptions *ellipse_options;
