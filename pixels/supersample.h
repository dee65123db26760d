#pragma once

// Adaptive supersampling of a procedurally defined image (the blend tool's
// gradients): each pixel is sampled at its four corners and split into
// quarters, recursively up to a maximum depth, where the corner colours
// differ by at least a threshold.  Samples are shared between neighbouring
// pixels and rows, so no sample position is rendered twice.

#include <glib.h>

struct SupersampleColor
{
  double r, g, b, a;
};

struct SupersampleSample
{
  bool ready;
  SupersampleColor color;
};

// The colour of the image at a point.
using SupersampleRenderFunc = void (*) (double x, double y, SupersampleColor *color,
                                        gpointer render_data);
// One finished pixel.
using SupersamplePutPixelFunc = void (*) (int x, int y, const SupersampleColor *color,
                                          gpointer put_pixel_data);
// Called after each row y with y mod 16 = 0.
using SupersampleProgressFunc = void (*) (int y1, int y2, int curr_y, gpointer progress_data);

// The deepest split allowed; each level doubles the samples kept per side.
inline constexpr int SUPERSAMPLE_MAX_DEPTH = 10;

// Renders every pixel of x1..x2 × y1..y2 (inclusive) on a grid of
// 2^max_depth steps per pixel side, top to bottom, left to right.  The
// put-pixel and progress functions may be none.  Answers the number of
// render calls; 0 for an empty rectangle or a depth outside
// 0..SUPERSAMPLE_MAX_DEPTH.
gulong adaptive_supersample_area (int x1, int y1, int x2, int y2, int max_depth,
                                  double threshold,
                                  SupersampleRenderFunc render_func, gpointer render_data,
                                  SupersamplePutPixelFunc put_pixel_func,
                                  gpointer put_pixel_data,
                                  SupersampleProgressFunc progress_func,
                                  gpointer progress_data);

// The colour of the square (x1, y1)–(x3, y3) of the pixel (x, y) at split
// depth `depth`, in sub-sample units of the (sub + 1)² block (row-major,
// block[row · (sub + 1) + column]).  Renders the corners not yet ready and
// answers the number of render calls.
gulong render_sub_pixel (int max_depth, int depth, SupersampleSample *block, int x, int y,
                         int x1, int y1, int x3, int y3, double threshold, int sub,
                         SupersampleRenderFunc render_func, SupersampleColor *color,
                         gpointer render_data);

// |Δr| + |Δg| + |Δb| + |Δa|.
double calc_color_distance (const SupersampleColor *c1, const SupersampleColor *c2);
