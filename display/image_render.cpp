// Display rendering: nearest-neighbour stepping through the projection with
// per-chunk x-step tables and a per-row error term, and compositing over
// checks by two table lookups per channel.

#include "display/image_render.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "display/scale.h"
#include "display/vdisplay.h"
#include "model/image_enums.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/fast_paths.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "pixels/vector_target.h"
#include "widgets/color_pixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#define VESK_X86 1
#include <immintrin.h>
#endif

struct RenderBuffer
{
  GdkVisual *visual;
  GdkGC *gc;                 // made at the first draw, with graphics exposures
  guchar *data;
  int width, height;
};

guchar *blend_dark_check = nullptr;
guchar *blend_light_check = nullptr;
int check_mod = 7;
int check_shift = 3;
guchar *render_check_buf = nullptr;
guchar *render_empty_buf = nullptr;
guchar *render_temp_buf = nullptr;

gboolean standard_colors_allocated = FALSE;
gulong g_black_pixel, g_gray_pixel, g_white_pixel, g_yellow_pixel;
gulong g_normal_guide_pixel, g_active_guide_pixel;
gulong foreground_pixel, background_pixel;
gulong old_color_pixel, new_color_pixel;

static int tile_shift = 0;
static guchar *tile_buf = nullptr;
static RenderBuffer *render_buffer = nullptr;

// The x steps are ints, not bytes: a large zoom-out of a high-resolution
// image steps over more than 255 pixels.
static int xstep_table[RENDER_BUFFER_SIZE + 1];

static int alpha_table[256];
static int alpha_table_opacity = -1;

static constexpr guchar check_pairs[6][2] = {
  { 204, 255 }, { 102, 153 }, { 0, 51 }, { 255, 255 }, { 127, 127 }, { 0, 0 },
};

static constexpr int RENDER_BYTES = 3;
static constexpr int RENDER_ROWSTRIDE = RENDER_BUFFER_SIZE * RENDER_BYTES;
static constexpr int RENDER_BYTE_ORDER = 1;

// ---------------------------------------------------------------------------
// Source rows.

// Copies info->w pixels of row src_y, stepping by the x-step table, into
// tile_buf; none when the first tile is missing.  A row at 1:1 (every step
// 1) is copied in spans, one per tile.
template <int BPP>
static const guchar *render_source_row (RenderInfo *info, bool unit_steps)
{
  TileManager *tm = info->src_tiles;
  int x = info->src_x;
  const int y = info->src_y;
  const int width = tile_manager_width (tm);

  Tile *tile = tile_manager_get_tile (tm, x, y, TRUE, FALSE);
  if (!tile)
    return nullptr;
  const guchar *s = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
  guchar *d = tile_buf;

  static const bool spans_enabled = fast_path_enabled ("render_row_spans");
  if (unit_steps && spans_enabled)
    {
      int i = 0;
      for (;;)
        {
          int n = TILE_WIDTH - x % TILE_WIDTH;
          if (n > info->w - i)
            n = info->w - i;
          if (n > width - x)
            n = width - x;
          std::memcpy (d, s, size_t (n) * BPP);
          d += n * BPP;
          i += n;
          x += n;
          tile_release (tile, FALSE);
          if (i >= info->w || x >= width)
            return tile_buf;
          tile = tile_manager_get_tile (tm, x, y, TRUE, FALSE);
          if (!tile)
            return tile_buf;
          s = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
        }
    }

  int column = x >> tile_shift;
  for (int i = 0; i < info->w; i++)
    {
      std::memcpy (d, s, BPP);
      d += BPP;
      const int step = info->scale[i];
      if (step <= 0)
        continue;
      x += step;
      s += step * BPP;
      if ((x >> tile_shift) != column)
        {
          tile_release (tile, FALSE);
          column = x >> tile_shift;
          tile = x < width ? tile_manager_get_tile (tm, x, y, TRUE, FALSE) : nullptr;
          if (!tile)
            return tile_buf;
          s = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
        }
    }
  tile_release (tile, FALSE);
  return tile_buf;
}

static const guchar *render_source_row (RenderInfo *info, bool unit_steps)
{
  switch (info->src_bpp)
    {
    case 1:
      return render_source_row<1> (info, unit_steps);
    case 2:
      return render_source_row<2> (info, unit_steps);
    case 3:
      return render_source_row<3> (info, unit_steps);
    default:
      return render_source_row<4> (info, unit_steps);
    }
}

// ---------------------------------------------------------------------------
// Row kernels.  Each writes info->w RGB pixels of one destination row.

enum class Kind
{
  RGB,
  RGB_A,
  GRAY,
  GRAY_A,
  INDEXED,
  INDEXED_A
};

static constexpr bool kind_has_alpha (Kind k)
{
  return k == Kind::RGB_A || k == Kind::GRAY_A || k == Kind::INDEXED_A;
}

template <Kind K>
static void render_row (const RenderInfo *info, int row, const guchar *cmap, bool opaque_fast)
{
  const guchar *src = info->src;
  guchar *dest = info->dest;
  const int w = info->w;

  if constexpr (!kind_has_alpha (K))
    {
      for (int i = 0; i < w; i++, dest += 3)
        {
          if constexpr (K == Kind::RGB)
            {
              dest[0] = src[0];
              dest[1] = src[1];
              dest[2] = src[2];
              src += 3;
            }
          else if constexpr (K == Kind::GRAY)
            {
              dest[0] = dest[1] = dest[2] = src[0];
              src += 1;
            }
          else
            {
              const guchar *c = cmap + 3 * src[0];
              dest[0] = c[0];
              dest[1] = c[1];
              dest[2] = c[2];
              src += 1;
            }
        }
    }
  else
    {
      // Check squares: the counter is odd on dark squares; a run of
      // check_mod + 1 columns shares one table.
      constexpr int bpp = K == Kind::RGB_A ? 4 : 2;
      const int *alpha = info->alpha;
      int column = info->x;
      int parity = ((row >> check_shift) + (column >> check_shift)) & 1;
      int i = 0;
      while (i < w)
        {
          int run = check_mod + 1 - (column & check_mod);
          if (run > w - i)
            run = w - i;
          const guchar *table = parity ? blend_dark_check : blend_light_check;
          for (int k = 0; k < run; k++, src += bpp, dest += 3)
            {
              const guchar a = src[bpp - 1];
              guchar r, g, b;
              if constexpr (K == Kind::RGB_A)
                r = src[0], g = src[1], b = src[2];
              else if constexpr (K == Kind::GRAY_A)
                r = g = b = src[0];
              else
                {
                  const guchar *c = cmap + 3 * src[0];
                  r = c[0], g = c[1], b = c[2];
                }
              // At full opacity an opaque pixel blends to itself and a
              // transparent one to the check.
              if (opaque_fast && (a == 255 || a == 0))
                {
                  if (a == 0)
                    r = g = b = table[0];
                  dest[0] = r;
                  dest[1] = g;
                  dest[2] = b;
                  continue;
                }
              const guchar *t = table + alpha[a];
              dest[0] = t[r];
              dest[1] = t[g];
              dest[2] = t[b];
            }
          i += run;
          column += run;
          parity ^= 1;
        }
    }
}

// The common row loop: rows that map to the same source row (and, with
// alpha, lie in the same check band) are copied from the row above.
// render (row) renders the destination row from the source row src_y
// (FALSE: the source row is missing, and the chunk stops there);
// next_source () follows each advance of src_y.
template <class Render, class NextSource>
static gboolean render_row_loop (RenderInfo *info, bool alpha, Render render,
                                 NextSource next_source)
{
  const float stepy = 1.0f / info->scaley;
  const int y0 = info->y;
  double error = double (y0) * stepy - std::trunc (double (y0) * stepy) + stepy;
  bool initial = true;
  for (int row = y0; row < y0 + info->h; row++)
    {
      const bool band = alpha && (row & check_mod) == 0;
      if (initial || error >= 1.0 || band)
        {
          if (!render (row))
            {
              vesk_assertion_failed (__FILE__, __LINE__, __func__, "src != NULL");
              return FALSE;
            }
        }
      else
        std::memcpy (info->dest, info->dest - info->dest_rowstride, size_t (info->dest_width));
      info->dest += info->dest_rowstride;
      initial = false;

      if (error >= 1.0)
        {
          const int advance = int (std::trunc (error));
          info->src_y += advance;
          error -= advance;
          next_source ();
          initial = true;
        }
      error += stepy;
    }
  return TRUE;
}

// ---------------------------------------------------------------------------
// Fast path "render_check_lanes": the alpha renderers blend spans of rows in
// vector lanes (display/render_rows.inc), reading the projection's tiles in
// place, built per vector level and chosen at run time.

// The vector helpers take and give vectors wider than the baseline's; they
// live inside functions built for those vectors, so the calling convention
// GCC warns about never applies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#ifdef VESK_X86
#define VESK_KERNEL_FILE "display/render_rows.inc"
#define VESK_KERNEL_NAMESPACE(level) render_##level
#include "pixels/vector_builds.inc"
#undef VESK_KERNEL_FILE
#undef VESK_KERNEL_NAMESPACE

#define VESK_SPAN_BUILDS(ns)                                                                     \
  { { ns::render_span<2, false>, ns::render_span<2, true> },                                    \
    { ns::render_span<4, false>, ns::render_span<4, true> } }

// Indexed by level, four bytes per pixel (else two), stepped.
static const RenderSpanFunc render_span_kernels[N_VECTOR_LEVELS][2][2] = {
  VESK_SPAN_BUILDS (render_sse2),
  VESK_SPAN_BUILDS (render_ssse3),
  VESK_SPAN_BUILDS (render_sse41),
  VESK_SPAN_BUILDS (render_avx2),
  VESK_SPAN_BUILDS (render_avx512),
};
#undef VESK_SPAN_BUILDS
#endif

// The row loop of render_rows for the alpha renderers at full opacity,
// with every rendered row blended span by span from the tiles: a span is a
// run of destination pixels that read one tile column, its source pixels
// one after the other (at 1:1) or wherever the x steps put them.  -1 where
// this does not apply: fast path off, another opacity, or a row reaching
// past the image, which the plain loop leaves partly unwritten.
template <int BPP>
static int render_rows_lanes (RenderInfo *info)
{
  static const bool enabled = fast_path_enabled ("render_check_lanes");
  const RenderSpanFunc run_span = render_span_kernel (vector_level (), BPP, false);
  const RenderSpanFunc stepped_span = render_span_kernel (vector_level (), BPP, true);
  if (!enabled || !run_span || !stepped_span || !info->alpha)
    return -1;
  for (int a = 0; a < 256; a++)
    if (info->alpha[a] != a * 256)
      return -1;

  TileManager *tm = info->src_tiles;
  const int w = info->w;
  int column[RENDER_BUFFER_SIZE];
  int x = info->src_x;
  for (int i = 0; i < w; i++)
    {
      column[i] = x;
      x += info->scale[i];
    }
  if (info->src_x < 0 || column[w - 1] >= tile_manager_width (tm))
    return -1;

  struct Span
  {
    int first, count, tile_x;
    bool unit;       // source pixels one after the other
  };
  Span spans[RENDER_BUFFER_SIZE];
  int offsets[RENDER_BUFFER_SIZE];    // source pixel in its tile row
  int n_spans = 0;
  for (int i = 0; i < w; i++)
    {
      const int tile_x = column[i] - column[i] % TILE_WIDTH;
      offsets[i] = column[i] - tile_x;
      if (n_spans > 0 && spans[n_spans - 1].tile_x == tile_x)
        {
          Span &span = spans[n_spans - 1];
          span.unit = span.unit && offsets[i] == offsets[i - 1] + 1;
          span.count++;
        }
      else
        spans[n_spans++] = { i, 1, tile_x, true };
    }

  // The check colour under each destination pixel, in rows of even and of
  // odd check bands.
  guint32 under[2][RENDER_BUFFER_SIZE];
  const guint32 dark = blend_dark_check[0] * 0x010101u;
  const guint32 light = blend_light_check[0] * 0x010101u;
  for (int i = 0; i < w; i++)
    {
      const bool odd = ((info->x + i) >> check_shift) & 1;
      under[0][i] = odd ? dark : light;
      under[1][i] = odd ? light : dark;
    }

  // The tiles of the spans in the tile row last rendered from, held
  // across its rows.
  Tile *tiles[RENDER_BUFFER_SIZE];
  int held = 0;
  int tile_row = -1;
  auto release = [&] {
    for (int k = 0; k < held; k++)
      tile_release (tiles[k], FALSE);
    held = 0;
    tile_row = -1;
  };

  // Source rows between one rendered row and the next.
  const int ahead = std::max (1, int (1.0f / info->scaley));
  const gboolean result = render_row_loop (info, true, [&] (int row) {
    const int y = info->src_y;
    if (y < 0 || y >= tile_manager_height (tm))
      return false;
    if (y / TILE_HEIGHT != tile_row)
      {
        release ();
        for (; held < n_spans; held++)
          if (!(tiles[held] = tile_manager_get_tile (tm, spans[held].tile_x, y, TRUE, FALSE)))
            {
              release ();
              return false;
            }
        tile_row = y / TILE_HEIGHT;
      }
    const guint32 *checks = under[(row >> check_shift) & 1];
    for (int k = 0; k < n_spans; k++)
      {
        const Span &span = spans[k];
        Tile *tile = tiles[k];
        const guchar *src = tile_data_pointer (tile, 0, y % TILE_HEIGHT);
        guchar *dest = info->dest + 3 * span.first;
        if (span.unit)
          run_span (src + BPP * offsets[span.first], nullptr, 0, checks + span.first, dest,
                    span.count);
        else
          stepped_span (src, offsets + span.first,
                        tile_ewidth (tile) * (tile_eheight (tile) - y % TILE_HEIGHT),
                        checks + span.first, dest, span.count);
        // The span of the source row that comes next is asked for ahead:
        // a row reads a little of many tiles, too little for the
        // processor's own look-ahead.
        const int next = y % TILE_HEIGHT + ahead;
        if (next < tile_eheight (tile))
          {
            const guchar *next_row = tile_data_pointer (tile, 0, next);
            const int last = BPP * offsets[span.first + span.count - 1];
            for (int at = BPP * offsets[span.first]; at < last; at += 64)
              __builtin_prefetch (next_row + at);
            __builtin_prefetch (next_row + last);
          }
      }
    return true;
  }, [] {});
  release ();
  return result;
}

// The row renderers' loop, through spans in vector lanes where they apply.
template <Kind K>
static gboolean render_rows (RenderInfo *info)
{
  if constexpr (K == Kind::RGB_A || K == Kind::GRAY_A)
    {
      const int done = render_rows_lanes<K == Kind::RGB_A ? 4 : 2> (info);
      if (done >= 0)
        return gboolean (done);
    }

  const guchar *cmap = nullptr;
  if constexpr (K == Kind::INDEXED || K == Kind::INDEXED_A)
    {
      VeskImage *image = info->display->image;
      static const guchar empty_cmap[COLORMAP_SIZE] = {};
      cmap = image->cmap ? image->cmap : empty_cmap;
    }
  static const bool opaque_fast_enabled = fast_path_enabled ("render_opaque_transparent");
  const bool opaque_fast = opaque_fast_enabled && info->alpha && info->alpha[255] == 255 * 256;

  bool unit_steps = true;
  for (int i = 0; i < info->w && unit_steps; i++)
    unit_steps = info->scale[i] == 1;
  info->src = render_source_row (info, unit_steps);
  return render_row_loop (info, kind_has_alpha (K), [&] (int row) {
    if (!info->src)
      return false;
    render_row<K> (info, row, cmap, opaque_fast);
    return true;
  }, [&] { info->src = render_source_row (info, unit_steps); });
}

gboolean render_image_rgb (RenderInfo *info)
{
  return render_rows<Kind::RGB> (info);
}

gboolean render_image_rgb_a (RenderInfo *info)
{
  return render_rows<Kind::RGB_A> (info);
}

gboolean render_image_gray (RenderInfo *info)
{
  return render_rows<Kind::GRAY> (info);
}

gboolean render_image_gray_a (RenderInfo *info)
{
  return render_rows<Kind::GRAY_A> (info);
}

gboolean render_image_indexed (RenderInfo *info)
{
  return render_rows<Kind::INDEXED> (info);
}

gboolean render_image_indexed_a (RenderInfo *info)
{
  return render_rows<Kind::INDEXED_A> (info);
}

// ---------------------------------------------------------------------------
// Tables.

RenderSpanFunc render_span_kernel (VectorLevel level, int src_bpp, bool stepped)
{
#ifdef VESK_X86
  if (level >= 0 && level < N_VECTOR_LEVELS && (src_bpp == 2 || src_bpp == 4))
    return render_span_kernels[level][src_bpp == 4][stepped];
#else
  (void) level, (void) src_bpp, (void) stepped;
#endif
  return nullptr;
}

void render_xstep_table (int *table, int width, int start, float scalex)
{
  const float step = 1.0f / scalex;
  double error = double (start) * step - std::trunc (double (start) * step) + step;
  for (int i = 0; i <= width; i++)
    {
      const double whole = std::trunc (error);
      table[i] = int (whole);
      error = error + step - whole;
    }
}

static const int *render_alpha_table (int opacity)
{
  if (opacity != alpha_table_opacity)
    {
      for (int i = 0; i < 256; i++)
        alpha_table[i] = ((i * opacity) / 255) * 256;
      alpha_table_opacity = opacity;
    }
  return alpha_table;
}

void render_setup (int check_type, int check_size)
{
  tile_shift = 1;
  while ((1 << tile_shift) < TILE_WIDTH)
    tile_shift++;
  if (!tile_buf)
    tile_buf = g_new (guchar, RENDER_BUFFER_SIZE * 4);

  if (check_type < 0 || check_type > 5)
    {
      g_message ("invalid check_type argument to render_setup: %d", check_type);
      return;
    }
  if (check_size < 0 || check_size > 2)
    {
      g_message ("invalid check_size argument to render_setup: %d", check_size);
      return;
    }

  if (!blend_dark_check)
    blend_dark_check = g_new (guchar, 65536);
  if (!blend_light_check)
    blend_light_check = g_new (guchar, 65536);
  const int dark = check_pairs[check_type][0], light = check_pairs[check_type][1];
  for (int a = 0; a < 256; a++)
    for (int v = 0; v < 256; v++)
      {
        blend_dark_check[a * 256 + v] = guchar ((v * a + dark * (255 - a)) / 255);
        blend_light_check[a * 256 + v] = guchar ((v * a + light * (255 - a)) / 255);
      }

  check_mod = (4 << check_size) - 1;
  check_shift = 2 + check_size;

  g_free (render_check_buf);
  g_free (render_empty_buf);
  g_free (render_temp_buf);
  render_check_buf = render_empty_buf = render_temp_buf = nullptr;
  if (preview_size > 0)
    {
      const int n = (preview_size + 4) * 3;
      render_check_buf = g_new (guchar, n);
      render_empty_buf = g_new0 (guchar, n);
      render_temp_buf = g_new (guchar, n);
      for (int i = 0; i < preview_size + 4; i++)
        {
          const guchar c = (i & 4) ? guchar (dark) : guchar (light);
          render_check_buf[i * 3] = render_check_buf[i * 3 + 1] = render_check_buf[i * 3 + 2] = c;
        }
    }
}

void render_free ()
{
  g_free (tile_buf);
  tile_buf = nullptr;
  g_free (render_check_buf);
  render_check_buf = nullptr;
}

// ---------------------------------------------------------------------------
// Rendering a chunk.

gboolean render_image (VDisplay *display, int x, int y, int w, int h)
{
  vesk_return_val_if_fail (display != nullptr && display->image != nullptr, FALSE);
  vesk_return_val_if_fail (w > 0 && h > 0 && w <= RENDER_BUFFER_SIZE
                               && h <= RENDER_BUFFER_SIZE, FALSE);
  if (!tile_buf || !blend_dark_check)
    render_setup (transparency_type, transparency_size);
  if (!render_buffer)
    render_buffer_init ();

  VeskImage *image = display->image;
  RenderInfo info {};
  info.display = display;
  info.src_tiles = vesk_image_projection (image);
  info.x = x + display->offset_x;
  info.y = y + display->offset_y;
  info.w = w;
  info.h = h;
  const double zx = vdisplay_zoom_factor_x (display);
  const double zy = vdisplay_zoom_factor_y (display);
  info.scalex = float (zx);
  info.scaley = float (zy);
  info.src_x = int (std::trunc (info.x / zx));
  info.src_y = int (std::trunc (info.y / zy));
  info.src_bpp = vesk_image_projection_bytes (image);
  info.dest = render_buffer->data;
  info.dest_bpp = RENDER_BYTES;
  info.dest_rowstride = RENDER_ROWSTRIDE;
  info.dest_width = w * RENDER_BYTES;
  info.byte_order = RENDER_BYTE_ORDER;
  render_xstep_table (xstep_table, w, info.x, info.scalex);
  info.scale = xstep_table;

  const int type = vesk_image_projection_type (image);
  if (type == RGBA_IMAGE || type == GRAYA_IMAGE || type == INDEXEDA_IMAGE)
    info.alpha = render_alpha_table (vesk_image_projection_opacity (image));

  if (type < RGB_IMAGE || type > INDEXEDA_IMAGE)
    {
      g_message ("unknown vimage projection type: %d", type);
      return FALSE;
    }
  if (info.dest_bpp < 1 || info.dest_bpp > 4)
    {
      g_message ("unsupported destination bytes per pixel: %d", info.dest_bpp);
      return FALSE;
    }
  if (type != RGBA_IMAGE && type != GRAYA_IMAGE)
    g_warning ("using untested projection type %d", type);

  switch (type)
    {
    case RGB_IMAGE:
      return render_image_rgb (&info);
    case RGBA_IMAGE:
      return render_image_rgb_a (&info);
    case GRAY_IMAGE:
      return render_image_gray (&info);
    case GRAYA_IMAGE:
      return render_image_gray_a (&info);
    case INDEXED_IMAGE:
      return render_image_indexed (&info);
    default:
      return render_image_indexed_a (&info);
    }
}

// ---------------------------------------------------------------------------
// Render buffers.

RenderBuffer *render_buffer_new (GdkVisual *visual, int width, int height)
{
  vesk_return_val_if_fail (width > 0 && height > 0, nullptr);
  RenderBuffer *buffer = g_new0 (RenderBuffer, 1);
  buffer->visual = visual;
  buffer->width = width;
  buffer->height = height;
  buffer->data = g_new0 (guchar, size_t (width) * height * RENDER_BYTES);
  return buffer;
}

void render_buffer_free (RenderBuffer *buffer)
{
  if (!buffer)
    return;
  if (buffer->gc)
    g_object_unref (buffer->gc);
  g_free (buffer->data);
  g_free (buffer);
}

void render_buffer_init ()
{
  if (render_buffer)
    return;
  GdkVisual *visual = gdk_display_get_default () ? gdk_rgb_get_visual () : nullptr;
  render_buffer = render_buffer_new (visual, RENDER_BUFFER_SIZE, RENDER_BUFFER_SIZE);
}

void render_buffer_exit ()
{
  render_buffer_free (render_buffer);
  render_buffer = nullptr;
}

guchar *render_buffer_data ()
{
  if (!render_buffer)
    render_buffer_init ();
  return render_buffer->data;
}

int render_buffer_bytes ()
{
  return RENDER_BYTES;
}

int render_buffer_rowstride ()
{
  return RENDER_ROWSTRIDE;
}

int render_buffer_byte_order ()
{
  return RENDER_BYTE_ORDER;
}

void render_buffer_put (GdkWindow *window, int x, int y, int w, int h, int xdith, int ydith)
{
  vesk_return_if_fail (window != nullptr && render_buffer != nullptr);
  if (w <= 0 || h <= 0)
    return;
  if (!render_buffer->gc)
    {
      render_buffer->gc = gdk_gc_new (window);
      gdk_gc_set_exposures (render_buffer->gc, TRUE);
    }
  gdk_draw_rgb_image_dithalign (window, render_buffer->gc, x, y, w, h, GDK_RGB_DITHER_MAX,
                                render_buffer->data, RENDER_ROWSTRIDE, xdith, ydith);
}

// ---------------------------------------------------------------------------
// Visual, colormap and named pixels.

void get_standard_colormaps ()
{
  if (!gdk_display_get_default ())
    return;
  gtk_widget_set_default_colormap (gdk_rgb_get_colormap ());
  get_standard_colors ();
}

void get_standard_colors ()
{
  cycled_marching_ants = FALSE;
  g_black_pixel = get_color_pixel (0, 0, 0);
  g_gray_pixel = get_color_pixel (127, 127, 127);
  g_white_pixel = get_color_pixel (255, 255, 255);
  g_yellow_pixel = get_color_pixel (255, 255, 0);
  g_normal_guide_pixel = get_color_pixel (0, 127, 255);
  g_active_guide_pixel = get_color_pixel (255, 0, 0);
  foreground_pixel = get_color_pixel (0, 0, 0);
  background_pixel = get_color_pixel (255, 255, 255);
  old_color_pixel = get_color_pixel (0, 0, 0);
  new_color_pixel = get_color_pixel (255, 255, 255);
  standard_colors_allocated = gdk_display_get_default () != nullptr;
}
