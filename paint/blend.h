#pragma once

// Blend: fills the selected part of a drawable with a gradient of one of
// eleven shapes, coloured from the foreground and background colours or
// the active gradient, optionally with adaptive supersampling.

#include <glib.h>

struct PixelRegion;
struct SupersampleColor;
struct Tool;
struct VeskDrawable;
struct VeskImage;

enum BlendMode
{
  FG_BG_RGB = 0,
  FG_BG_HSV = 1,
  FG_TRANS = 2,
  CUSTOM = 3
};

enum GradientType
{
  LINEAR = 0,
  BILINEAR = 1,
  RADIAL = 2,
  SQUARE = 3,
  CONICAL_SYMMETRIC = 4,
  CONICAL_ASYMMETRIC = 5,
  SHAPEBURST_ANGULAR = 6,
  SHAPEBURST_SPHERICAL = 7,
  SHAPEBURST_DIMPLED = 8,
  SPIRAL_CLOCKWISE = 9,
  SPIRAL_ANTICLOCKWISE = 10
};

enum RepeatMode
{
  REPEAT_NONE = 0,
  REPEAT_SAWTOOTH = 1,
  REPEAT_TRIANGULAR = 2
};

inline constexpr int BLEND_MODE_COUNT = 4;
inline constexpr int GRADIENT_TYPE_COUNT = 11;
inline constexpr int REPEAT_MODE_COUNT = 3;

// (min, max, current, data) after each portion of a fill.
using BlendProgressFunc = void (*) (int min, int max, int current, gpointer data);

Tool *blend_tool_new ();
void blend_tool_free (Tool *tool);

// Fills the drawable's selected area with the gradient from (startx,
// starty) to (endx, endy) in drawable coordinates and composites it with
// undo at opacity (percent) in the paint mode.  progress may be none.
void blend (VeskImage *image, VeskDrawable *drawable, int blend_mode, int paint_mode,
            int gradient_type, double opacity, double offset, int repeat, int supersample,
            int max_depth, double threshold, double startx, double starty, double endx,
            double endy, BlendProgressFunc progress_callback, gpointer progress_data);

// Fills a writable region of width x height pixels with 2 or 4 bytes per
// pixel; the points are in region coordinates.  An unknown blend mode,
// gradient type or repeat mode is fatal.
void gradient_fill_region (VeskImage *image, VeskDrawable *drawable, PixelRegion *PR,
                           int width, int height, int blend_mode, int gradient_type,
                           double offset, int repeat, int supersample, int max_depth,
                           double threshold, double sx, double sy, double ex, double ey,
                           BlendProgressFunc progress_callback, gpointer progress_data);

// The colour at (x, y) in region coordinates for the render data of a
// fill; the render function of the adaptive supersampling.
void gradient_render_pixel (double x, double y, SupersampleColor *color, gpointer render_data);

// In place, on values 0..1: RGB to hue, saturation, value and back.
void blend_rgb_to_hsv (double *r, double *g, double *b);
void blend_hsv_to_rgb (double *h, double *s, double *v);
