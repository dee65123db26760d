#pragma once

// Rendering of display canvases: the image's projection through a
// display's zoom and scroll position, composited over a checkerboard into
// one shared 256 x 256 RGB buffer that is then drawn with dithering fixed
// to the image.  Also the program's visual, colormap and named pixels.

#include "pixels/vector_levels.h"

#include <gtk/gtk.h>

struct TileManager;
struct VDisplay;

// Side of the shared render buffer; chunks are never larger.
inline constexpr int RENDER_BUFFER_SIZE = 256;

// What one render_image call works on.
struct RenderInfo
{
  VDisplay *display;
  TileManager *src_tiles;    // the projection
  const int *alpha;          // alpha table, or none for opaque types
  const int *scale;          // x-step table: source pixels to advance after each
  const guchar *src;         // current expanded source row
  guchar *dest;              // next destination row
  int x, y;                  // first destination pixel, scaled-image coordinates
  int w, h;
  float scalex, scaley;
  int src_x, src_y;
  int src_bpp;
  int dest_bpp, dest_rowstride, dest_width;
  int byte_order;
};

struct RenderBuffer;

// The checkerboard behind transparency: blend tables per check value,
// indexed by alpha x 256 + value.
extern guchar *blend_dark_check;
extern guchar *blend_light_check;
extern int check_mod, check_shift;
// Preview rows for the layer dialogs (while "preview-size" is not 0).
extern guchar *render_check_buf;
extern guchar *render_empty_buf;
extern guchar *render_temp_buf;

// Builds the tables for the check type (0..5) and size (0..2); may be
// called again at any time.  An out-of-range value is reported and the
// tables are left as they were.
void render_setup (int check_type, int check_size);
// Frees the source row and the preview rows (exit).
void render_free ();

// Renders the canvas rectangle, relative to the display's canvas offsets,
// into the render buffer's top-left w x h pixels (w, h at most 256).
// FALSE when nothing could be rendered (an unknown projection type, or a
// missing source row): the buffer is then not to be shown.
gboolean render_image (VDisplay *display, int x, int y, int w, int h);

// The row renderers by projection type; FALSE when a source row is missing.
gboolean render_image_rgb (RenderInfo *info);
gboolean render_image_rgb_a (RenderInfo *info);
gboolean render_image_gray (RenderInfo *info);
gboolean render_image_gray_a (RenderInfo *info);
gboolean render_image_indexed (RenderInfo *info);
gboolean render_image_indexed_a (RenderInfo *info);

// The x-step table for width destination pixels starting at scaled x
// start: entry i is how many source pixels follow destination pixel i.
// table has width + 1 entries.
void render_xstep_table (int *table, int width, int start, float scalex);

// One span of a rendered row in vector lanes: n destination pixels, source
// pixel k at src + src_bpp·k or, stepped, at src + src_bpp·offsets[k] with
// limit pixels from src that may be read, blended at its alpha over the
// check colour under[k] (the check value in the three low bytes) and
// written as RGB to dest.  Per channel (v·a + c·(255 − a))/255 with integer
// division, as the blend tables.
using RenderSpanFunc = void (*) (const guchar *src, const int *offsets, int limit,
                                 const guint32 *under, guchar *dest, int n);
// The build of a vector level for 4 (RGBA) or 2 (grey with alpha) source
// bytes; none where it is not built.  It runs where vector_level_runs
// (level); render_image takes the build of vector_level ().
RenderSpanFunc render_span_kernel (VectorLevel level, int src_bpp, bool stepped);

// Render buffers.  The program has one, made at start-up for its visual.
RenderBuffer *render_buffer_new (GdkVisual *visual, int width, int height);
void render_buffer_free (RenderBuffer *buffer);
void render_buffer_init ();
void render_buffer_exit ();
guchar *render_buffer_data ();
int render_buffer_bytes ();
int render_buffer_rowstride ();
int render_buffer_byte_order ();
// Draws the buffer's top-left w x h pixels at (x, y) of the window, with
// the dither pattern aligned to (xdith, ydith).
void render_buffer_put (GdkWindow *window, int x, int y, int w, int h, int xdith, int ydith);

// Makes the RGB visual and colormap the widgets' defaults, then
// get_standard_colors.  Once at start-up with an interface.
void get_standard_colormaps ();
// Turns colormap cycling off and allocates the named pixels.
void get_standard_colors ();

// The named pixels of get_standard_colors; standard_colors_allocated is
// FALSE until it has run.
extern gboolean standard_colors_allocated;
extern gulong g_black_pixel, g_gray_pixel, g_white_pixel, g_yellow_pixel;
extern gulong g_normal_guide_pixel, g_active_guide_pixel;
extern gulong foreground_pixel, background_pixel;
extern gulong old_color_pixel, new_color_pixel;
