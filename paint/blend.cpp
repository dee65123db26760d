// Blend: gradient shapes, repeat functions, colours, the shapeburst
// distance map and the fill.

#include "paint/blend.h"

#include "config/errors.h"
#include "config/vesk_check.h"
#include "config/veskunit.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "display/veskprogress.h"
#include "model/channel.h"
#include "model/context.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/mask_region.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/supersample.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"
#include "resources/gradient.h"
#include "resources/palette.h"
#include "tools/draw_core.h"
#include "tools/paint_options.h"
#include "tools/tools.h"
#include "widgets/cursorutil.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// All that one fill needs to turn a position into a colour. gradient_fill_region sets it up once;
// after that only the two tile cache fields change. Positions are relative to the fill area, not
// to the drawable.
struct RenderBlendData
{
  double offset;             // percent, unscaled
  double sx, sy;
  int blend_mode;
  int gradient_type;
  // Red, green, blue and alpha in 0..1, except for FG_BG_HSV, where the first three hold hue,
  // saturation and value.
  double fg[4];
  double bg[4];
  // The length that maps to a factor of 1. It is 0 when start and end coincide, and the shapes
  // that divide by it then return 0.
  double dist;
  // Unit vector from start to end, left at zero when dist is 0 and for the shapes that need no
  // direction.
  double vec[2];
  int repeat;
  // The distance map of the shapeburst types and the tile of it last read.
  TileManager *dist_tiles;
  // A held tile reference, null until the first read. It must be released before another tile is
  // fetched and before dist_tiles is destroyed.
  Tile *dist_tile;
  int dist_tile_num;
};

// Collects one row of supersampled pixels, so that the region is written a row at a time. row_data
// is borrowed from the vector in gradient_fill_region and holds width * bytes bytes.
struct PutPixelData
{
  PixelRegion *PR;
  guchar *row_data;
  int bytes;
  int width;
};

// The offset rule of the bi-linear, radial and square shapes.
inline double offset_rule (double r, double f)
{
  // Keeps everything nearer than f at the first colour and stretches the rest over the full range:
  // with f = 0.25, r = 0.4 gives 0.15 / 0.75 = 0.2. Values of r above 1 stay above 1 for the
  // repeat step to handle.
  if (r < f)
    return 0.0;
  // At f = 1 the remaining range has no width and the division below would be by zero.
  if (f == 1.0)
    return r >= 1.0 ? 1.0 : 0.0;
  return (r - f) / (1.0 - f);
}

// θ(v) = atan2 (v.x, v.y) + π.
inline double angle_of (double x, double y)
{
  // Because x is the first argument, the angle is measured from the y axis and lies in 0..2π.
  // Callers use only differences of two such angles, so the choice of axis cancels out.
  return std::atan2 (x, y) + G_PI;
}

// Reads the depth of the pixel that holds the position, without interpolation. Neighbouring
// positions mostly share a tile, so the last one stays referenced between calls and is swapped
// only when the tile number changes.
float distance_map_value (RenderBlendData *rbd, double x, double y)
{
  int w = tile_manager_width (rbd->dist_tiles);
  int h = tile_manager_height (rbd->dist_tiles);
  // Corner samples of supersampling reach the right and bottom edges.
  int ix = std::isnan (x) ? 0 : static_cast<int> (std::clamp (x, 0.0, static_cast<double> (w - 1)));
  // NaN passes through std::clamp unchanged, and casting it to int is undefined, so it is mapped
  // to 0 first. A sample at y = h is pulled back to the last row, h - 1.
  int iy = std::isnan (y) ? 0 : static_cast<int> (std::clamp (y, 0.0, static_cast<double> (h - 1)));
  int num = tile_manager_get_tile_num (rbd->dist_tiles, ix, iy);
  if (!rbd->dist_tile || num != rbd->dist_tile_num)
    {
      if (rbd->dist_tile)
        tile_release (rbd->dist_tile, FALSE);
      rbd->dist_tile = tile_manager_get_tile (rbd->dist_tiles, ix, iy, TRUE, FALSE);
      rbd->dist_tile_num = num;
    }
  float value;
  // The tile holds raw bytes, so the float is copied out instead of being read through a cast
  // pointer. The remainders give the pixel's place inside its own tile.
  memcpy (&value, tile_data_pointer (rbd->dist_tile, ix % TILE_WIDTH, iy % TILE_HEIGHT),
          sizeof value);
  return value;
}

// Gives the raw gradient factor, before any repeat. Linear, bi-linear, radial and square shapes
// can leave 0..1: a linear point behind the start is negative, and one half a length past the end
// gives 1.5. The shape is a template argument, so the choice costs nothing per pixel. The
// shapeburst types ignore start and end and read the distance map, which must exist by then.
template <int Type>
inline double gradient_factor (RenderBlendData *rbd, double x, double y)
{
  const double px = x - rbd->sx, py = y - rbd->sy;
  const double d = rbd->dist;
  const double ux = rbd->vec[0], uy = rbd->vec[1];
  const double o = rbd->offset;
  if constexpr (Type == LINEAR)
    return d == 0.0 ? 0.0 : (ux * px + uy * py) / d;
  else if constexpr (Type == BILINEAR)
    return d == 0.0 ? 0.0 : offset_rule (std::fabs ((ux * px + uy * py) / d), o / 100.0);
  else if constexpr (Type == RADIAL)
    return d == 0.0 ? 0.0 : offset_rule (std::sqrt (px * px + py * py) / d, o / 100.0);
  else if constexpr (Type == SQUARE)
    {
      if (d == 0.0)
        return 0.0;
      // Distances are cut to whole pixels, so the bands are square steps: px = 3.7 and py = -6.2
      // become 3 and 6, which with dist 10 and offset 0 gives 0.6.
      double ax = std::fabs (std::trunc (px)), ay = std::fabs (std::trunc (py));
      return offset_rule (std::max (ax, ay) / d, o / 100.0);
    }
  else if constexpr (Type == CONICAL_SYMMETRIC)
    {
      if (d == 0.0)
        return 0.0;
      // The start point has no angle, and normalising its zero vector would divide by zero, so it
      // gets the middle colour.
      if (px == 0.0 && py == 0.0)
        return 0.5;
      // The cosine of the angle to the drawn line. Rounding can carry it just past 1 or -1, where
      // acos would return NaN.
      double c = std::clamp ((ux * px + uy * py) / std::sqrt (px * px + py * py), -1.0, 1.0);
      // The angle is taken as 0..π on either side of the line, which makes the shape symmetric.
      // The offset bends the curve: at a right angle the factor is 0.5 with offset 0, but with
      // offset 10 the exponent is 2 and the factor 0.25.
      double t = std::pow (std::acos (c) / G_PI, o / 10.0 + 1.0);
      return std::clamp (t, 0.0, 1.0);
    }
  else if constexpr (Type == CONICAL_ASYMMETRIC)
    {
      if (d == 0.0)
        return 0.0;
      if (px == 0.0 && py == 0.0)
        return 0.5;
      // The difference lies between -2π and 2π. Adding a full turn to negative values makes the
      // angle run once round from the drawn line, so the colours meet in a hard edge there.
      double a = angle_of (px, py) - angle_of (ux, uy);
      if (a < 0.0)
        a += 2.0 * G_PI;
      double t = std::pow (a / (2.0 * G_PI), o / 10.0 + 1.0);
      return std::clamp (t, 0.0, 1.0);
    }
  else if constexpr (Type == SHAPEBURST_ANGULAR)
    return static_cast<float> (1.0 - distance_map_value (rbd, x, y));
  else if constexpr (Type == SHAPEBURST_SPHERICAL)
    return static_cast<float> (1.0 - std::sin (distance_map_value (rbd, x, y) * G_PI / 2.0));
  else if constexpr (Type == SHAPEBURST_DIMPLED)
    return static_cast<float> (std::cos (distance_map_value (rbd, x, y) * G_PI / 2.0));
  else if constexpr (Type == SPIRAL_CLOCKWISE || Type == SPIRAL_ANTICLOCKWISE)
    {
      if (d == 0.0)
        return 0.0;
      if (px == 0.0 && py == 0.0)
        return 0.5;
      // The two directions differ only in which angle is subtracted from which.
      double a = Type == SPIRAL_CLOCKWISE ? angle_of (px, py) - angle_of (ux, uy)
                                          : angle_of (ux, uy) - angle_of (px, py);
      if (a < 0.0)
        a += 2.0 * G_PI;
      // Each full turn counts as much as one dist of radius, which winds the bands into a spiral.
      // With dist 10 and offset 0, a point at radius 25 and a quarter turn gives 2.5 + 0.25 =
      // 2.75, so 0.75.
      return std::fmod (std::sqrt (px * px + py * py) / d + a / (2.0 * G_PI) + o, 1.0);
    }
  else
    static_assert (Type == LINEAR, "unknown gradient type");
}

// Compile-time twin of apply_repeat, used by the plain fill. Both must stay in step, or the same
// gradient would look different with supersampling on.
template <int Repeat>
inline double apply_repeat_of (double t)
{
  if constexpr (Repeat == REPEAT_SAWTOOTH)
    return t >= 0.0 ? std::fmod (t, 1.0) : 1.0 - std::fmod (-t, 1.0);
  else if constexpr (Repeat == REPEAT_TRIANGULAR)
    {
      // Even periods rise and odd ones fall, mirrored about 0: 0.25 and -0.25 give 0.25, 1.25
      // gives 0.75 and 2.25 gives 0.25 again. Neighbouring periods therefore meet without a jump.
      t = std::fabs (t);
      double n = std::trunc (t);
      return std::fmod (n, 2.0) == 0.0 ? std::fmod (t, 1.0) : 1.0 - std::fmod (t, 1.0);
    }
  else
    return std::clamp (t, 0.0, 1.0);
}

// Chooses the repeat at run time, for render_pixel without a fixed mode, which is what the
// supersampler calls.
inline double apply_repeat (int repeat, double t)
{
  switch (repeat)
    {
    case REPEAT_SAWTOOTH:
      // Negative factors count down from 1 so that the wave keeps its direction across 0: 2.25
      // gives 0.25 and -0.25 gives 0.75. Whole numbers differ by sign, as 1.0 gives 0 but -1.0
      // gives 1.
      return t >= 0.0 ? std::fmod (t, 1.0) : 1.0 - std::fmod (-t, 1.0);
    case REPEAT_TRIANGULAR:
      {
        t = std::fabs (t);
        double n = std::trunc (t);
        return std::fmod (n, 2.0) == 0.0 ? std::fmod (t, 1.0) : 1.0 - std::fmod (t, 1.0);
      }
    default:
      // Without repetition, everything before the start takes the first colour and everything past
      // the end the last. NaN is not caught here; render_pixel does that afterwards.
      return std::clamp (t, 0.0, 1.0);
    }
}

// Expects t in 0..1, as the repeat step leaves it. At 0 the result is fg and at 1 it is bg,
// whereas CUSTOM takes its colour and alpha from the gradient resource and ignores both.
inline void factor_color (const RenderBlendData *rbd, double t, SupersampleColor *color)
{
  if (rbd->blend_mode == CUSTOM)
    {
      color->r = color->g = color->b = color->a = 0.0;
      grad_get_color_at (t, &color->r, &color->g, &color->b, &color->a);
      return;
    }
  color->r = rbd->fg[0] + (rbd->bg[0] - rbd->fg[0]) * t;
  color->g = rbd->fg[1] + (rbd->bg[1] - rbd->fg[1]) * t;
  color->b = rbd->fg[2] + (rbd->bg[2] - rbd->fg[2]) * t;
  color->a = rbd->fg[3] + (rbd->bg[3] - rbd->fg[3]) * t;
  // In this mode the interpolation ran on hue, saturation and value, and the conversion happens
  // last. Hue is mixed as a plain number and does not take the short way round: halfway from 0.9
  // to 0.1 it is 0.5.
  if (rbd->blend_mode == FG_BG_HSV)
    blend_hsv_to_rgb (&color->r, &color->g, &color->b);
}

// Repeat -1: the repeat mode of the render data.
template <int Type, int Repeat = -1>
void render_pixel (double x, double y, SupersampleColor *color, RenderBlendData *rbd)
{
  // Factor, repeat and colour must follow in this order. The NaN test stands after the repeat
  // because fmod of an infinite factor is itself NaN, so an earlier test would miss that case.
  double t = gradient_factor<Type> (rbd, x, y);
  if constexpr (Repeat < 0)
    t = apply_repeat (rbd->repeat, t);
  else
    t = apply_repeat_of<Repeat> (t);
  // Points at infinity give no number; the bytes must stay defined.
  if (std::isnan (t))
    t = 0.0;
  factor_color (rbd, t, color);
}

// Stores alpha in both branches, so bytes must count an alpha channel: 4 for colour, 2 for gray. A
// layout of 3 bytes would be written one byte past its pixel.
inline void write_pixel (guchar *d, int bytes, const SupersampleColor &c)
{
  if (bytes >= 3)
    {
      // The cast cuts off the fraction and does not round: 0.5 * 255 = 127.5 is stored as 127.
      d[0] = static_cast<guchar> (c.r * 255.0);
      d[1] = static_cast<guchar> (c.g * 255.0);
      d[2] = static_cast<guchar> (c.b * 255.0);
      d[3] = static_cast<guchar> (c.a * 255.0);
    }
  else
    {
      d[0] = static_cast<guchar> ((0.30 * c.r + 0.59 * c.g + 0.11 * c.b) * 255.0);
      d[1] = static_cast<guchar> (c.a * 255.0);
    }
}

// The plain fill: every pixel evaluated once at its integer position.
template <int Type, int Repeat>
void fill_plain (PixelRegion *PR, int width, int height, RenderBlendData *rbd,
                 BlendProgressFunc progress_callback, gpointer progress_data)
{
  // The work is done on a local copy of the render data. It may end up holding a different
  // distance tile from the one it began with, so it has to be copied back for the caller to
  // release the right one.
  const int bytes = PR->bytes;
  const int total = width * height;
  int done = 0;
  // A copy the pixel stores cannot alias, so that its fields stay in
  // registers across the row.
  RenderBlendData local = *rbd;
  // The region is handed over in portions. On every pass data, x, y, w, h and rowstride describe
  // the current portion, so none of them may be kept from one pass to the next.
  for (PixelRegionIterator *pr = pixel_regions_register (1, PR); pr;
       pr = pixel_regions_process (pr))
    {
      guchar *row = PR->data;
      for (int j = 0; j < PR->h; j++, row += PR->rowstride)
        {
          guchar *d = row;
          // The region starts at 0, 0 of the buffer, so its positions are in the same area
          // coordinates as sx and sy.
          const double y = PR->y + j;
          for (int i = 0; i < PR->w; i++, d += bytes)
            {
              SupersampleColor c;
              render_pixel<Type, Repeat> (PR->x + i, y, &c, &local);
              write_pixel (d, bytes, c);
            }
        }
      // Progress is reported per portion and not per pixel. The callback may run pending events,
      // so it is called only between portions.
      done += PR->w * PR->h;
      if (progress_callback)
        progress_callback (0, total, done, progress_data);
    }
  *rbd = local;   // the distance map's tile cache
}

using FillPlainFunc = void (*) (PixelRegion *, int, int, RenderBlendData *, BlendProgressFunc,
                                gpointer);
using RenderFunc = void (*) (double, double, SupersampleColor *, RenderBlendData *);

// Instantiates the kernels once for each listed type, so that shape and repeat are chosen by one
// table lookup and not tested per pixel.
template <int... Types>
struct KernelTable
{
  // By gradient type, then repeat mode.
  static constexpr FillPlainFunc fill[][REPEAT_MODE_COUNT] = {
    { fill_plain<Types, REPEAT_NONE>, fill_plain<Types, REPEAT_SAWTOOTH>,
      fill_plain<Types, REPEAT_TRIANGULAR> }...
  };
  // These entries leave the repeat at -1 and so read it from the render data; one function per
  // type is enough for the supersampler.
  static constexpr RenderFunc render[] = { render_pixel<Types>... };
};
using Kernels = KernelTable<LINEAR, BILINEAR, RADIAL, SQUARE, CONICAL_SYMMETRIC,
                            CONICAL_ASYMMETRIC, SHAPEBURST_ANGULAR, SHAPEBURST_SPHERICAL,
                            SHAPEBURST_DIMPLED, SPIRAL_CLOCKWISE, SPIRAL_ANTICLOCKWISE>;
// Catches a type that was added to the enum but not to the list. It compares only the count, so
// the order of the list must be kept equal to the enum values by hand.
static_assert (G_N_ELEMENTS (Kernels::fill) == GRADIENT_TYPE_COUNT);

void gradient_put_pixel (int x, int y, const SupersampleColor *color, gpointer put_pixel_data)
{
  auto *ppd = static_cast<PutPixelData *> (put_pixel_data);
  // Relies on the supersampler delivering each row completely, with its last column at the end:
  // that pixel triggers the write, and the next row then reuses the same buffer.
  write_pixel (ppd->row_data + x * ppd->bytes, ppd->bytes, *color);
  if (x == ppd->width - 1)
    pixel_region_set_row (ppd->PR, 0, y, ppd->width, ppd->row_data);
}

// The distance of every pixel of the fill area from the edge of the
// selection (or of the drawable's alpha, or of the area itself), scaled
// so that the deepest point is 1.
TileManager *make_distance_map (VeskImage *image, VeskDrawable *drawable, int width, int height)
{
  // The map holds one float per pixel and passes to the caller, who must destroy it. The one-byte
  // mask is needed only while the distances are computed.
  TileManager *dist_tiles = tile_manager_new (width, height, sizeof (float));
  TileManager *mask_tiles = tile_manager_new (width, height, 1);
  PixelRegion maskPR;
  pixel_region_init (&maskPR, mask_tiles, 0, 0, width, height, TRUE);

  int x1, y1, x2, y2;
  vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2);
  // A selection wins over the drawable's alpha, and an opaque mask is the last resort, where depth
  // is measured from the border of the area. Only one of the three sources is used.
  if (!vimage_mask_is_empty (image))
    {
      int off_x, off_y;
      vesk_drawable_offsets (drawable, &off_x, &off_y);
      PixelRegion selPR;
      // The selection mask is in image coordinates, so the drawable's offsets are added: with x1 =
      // 10 and off_x = 30, reading begins at column 40.
      pixel_region_init (&selPR, vesk_image_get_mask (image)->drawable.tiles, x1 + off_x,
                         y1 + off_y, width, height, FALSE);
      copy_region (&selPR, &maskPR);
    }
  else if (vesk_drawable_has_alpha (drawable))
    {
      PixelRegion drawPR;
      pixel_region_init (&drawPR, vesk_drawable_data (drawable), x1, y1, width, height, FALSE);
      extract_alpha_region (&drawPR, nullptr, &maskPR);
    }
  else
    {
      const guchar opaque = 255;
      color_region (&maskPR, &opaque);
    }

  PixelRegion distPR;
  // Walking a region changes its own position and size fields, so the mask that was just filled
  // needs a fresh setup before it can be read from the start.
  pixel_region_init (&maskPR, mask_tiles, 0, 0, width, height, FALSE);
  pixel_region_init (&distPR, dist_tiles, 0, 0, width, height, TRUE);
  double max = shapeburst_region (&maskPR, &distPR);
  // With nothing inside the shape the maximum is 0, and dividing by it would fill the map with
  // NaN. The distances are then left as they are.
  if (max > 0.0)
    {
      pixel_region_init (&distPR, dist_tiles, 0, 0, width, height, TRUE);
      for (PixelRegionIterator *pr = pixel_regions_register (1, &distPR); pr;
           pr = pixel_regions_process (pr))
        {
          guchar *row = distPR.data;
          for (int j = 0; j < distPR.h; j++, row += distPR.rowstride)
            for (int i = 0; i < distPR.w; i++)
              {
                float v;
                memcpy (&v, row + i * sizeof v, sizeof v);
                // With a maximum depth of 40, a pixel 10 deep becomes 0.25. This is what lets the
                // shapeburst formulas treat the depth as a fraction.
                v = static_cast<float> (v / max);
                memcpy (row + i * sizeof v, &v, sizeof v);
              }
        }
    }
  tile_manager_destroy (mask_tiles);
  return dist_tiles;
}

} // namespace

// Converts in place: the arguments hold red, green and blue on entry, and hue, saturation and
// value on return, all in 0..1.
void blend_rgb_to_hsv (double *r, double *g, double *b)
{
  double v = std::max ({ *r, *g, *b });
  double mn = std::min ({ *r, *g, *b });
  // Black has no saturation to compute, and the test avoids dividing by a value of 0.
  double s = v == 0.0 ? 0.0 : (v - mn) / v;
  double h = 0.0;
  // Grays keep hue 0, since delta would be 0 for them. Otherwise the largest channel picks the
  // third of the colour circle and the other two the place within it.
  if (s != 0.0)
    {
      double delta = v - mn;
      if (v == *r)
        h = (*g - *b) / delta;
      else if (v == *g)
        h = 2.0 + (*b - *r) / delta;
      else
        h = 4.0 + (*r - *g) / delta;
      h /= 6.0;
      // Hues between magenta and red come out negative and are wrapped: (1, 0, 0.5) gives -0.5 / 6
      // = -0.083, which becomes 0.917.
      if (h < 0.0)
        h += 1.0;
      else if (h > 1.0)
        h -= 1.0;
    }
  *r = h;
  *g = s;
  *b = v;
}

// The reverse conversion, also in place: on return the arguments h, s and v hold red, green and
// blue. Hue is expected in 0..1.
void blend_hsv_to_rgb (double *h, double *s, double *v)
{
  if (*s == 0.0)
    {
      *h = *v;
      *s = *v;
      return;
    }
  double h6 = *h * 6.0;
  // Hue 1 is the same colour as hue 0. Without this it would fall into the last sector with i = 6
  // instead of the first.
  if (h6 == 6.0)
    h6 = 0.0;
  int i = static_cast<int> (h6);
  double f = h6 - i;
  // Copies are needed because the assignments below overwrite the inputs.
  double val = *v, sat = *s;
  double p = val * (1.0 - sat);
  double q = val * (1.0 - sat * f);
  double w = val * (1.0 - sat * (1.0 - f));
  // Each sector keeps one channel at the full value, one at the lowest and lets the third move.
  // Hue 0.75 with saturation and value 1 gives h6 = 4.5, so sector 4 with f = 0.5, w = 0.5 and p =
  // 0: the colour (0.5, 0, 1).
  switch (i)
    {
    case 0: *h = val; *s = w; *v = p; break;
    case 1: *h = q; *s = val; *v = p; break;
    case 2: *h = p; *s = val; *v = w; break;
    case 3: *h = p; *s = q; *v = val; break;
    case 4: *h = w; *s = p; *v = val; break;
    default: *h = val; *s = p; *v = q; break;
    }
}

// The form of the pixel function that the supersampler can call, with the render data behind an
// untyped pointer. x and y may be fractional.
void gradient_render_pixel (double x, double y, SupersampleColor *color, gpointer render_data)
{
  auto *rbd = static_cast<RenderBlendData *> (render_data);
  // The type is checked first because it is used directly as a table index.
  if (rbd->gradient_type < 0 || rbd->gradient_type >= GRADIENT_TYPE_COUNT)
    vesk_fatal_error ("gradient_render_pixel(): Unknown gradient type %d", rbd->gradient_type);
  Kernels::render[rbd->gradient_type] (x, y, color, rbd);
}

// Fills PR with the bare gradient, without selection, opacity or paint mode; those are applied by
// blend. sx, sy, ex and ey must be relative to the fill area, and PR must have an alpha channel.
void gradient_fill_region (VeskImage *image, VeskDrawable *drawable, PixelRegion *PR,
                           int width, int height, int blend_mode, int gradient_type,
                           double offset, int repeat, int supersample, int max_depth,
                           double threshold, double sx, double sy, double ex, double ey,
                           BlendProgressFunc progress_callback, gpointer progress_data)
{
  // The zeroed start matters: the cleanup at the end tells by the null pointers whether a distance
  // map and a tile exist.
  RenderBlendData rbd {};
  guchar r, g, b;
  palette_get_foreground (&r, &g, &b);
  rbd.fg[0] = r / 255.0;
  rbd.fg[1] = g / 255.0;
  rbd.fg[2] = b / 255.0;
  rbd.fg[3] = 1.0;
  palette_get_background (&r, &g, &b);
  rbd.bg[0] = r / 255.0;
  rbd.bg[1] = g / 255.0;
  rbd.bg[2] = b / 255.0;
  rbd.bg[3] = 1.0;
  switch (blend_mode)
    {
    case FG_BG_RGB:
    case CUSTOM:
      break;
    case FG_BG_HSV:
      // Both ends have to be converted, since factor_color mixes them component by component and
      // converts the mixture back.
      blend_rgb_to_hsv (&rbd.fg[0], &rbd.fg[1], &rbd.fg[2]);
      blend_rgb_to_hsv (&rbd.bg[0], &rbd.bg[1], &rbd.bg[2]);
      break;
    case FG_TRANS:
      // The transparent end keeps the foreground colour, so only alpha changes along the gradient
      // and the background does not tint the fading part.
      std::copy_n (rbd.fg, 3, rbd.bg);
      rbd.bg[3] = 0.0;
      break;
    default:
      vesk_fatal_error ("gradient_fill_region(): Unknown blend mode %d", blend_mode);
    }

  const double dx = ex - sx, dy = ey - sy;
  bool shapeburst = false;
  switch (gradient_type)
    {
    case LINEAR:
    case BILINEAR:
    case CONICAL_SYMMETRIC:
    case CONICAL_ASYMMETRIC:
    case SPIRAL_CLOCKWISE:
    case SPIRAL_ANTICLOCKWISE:
      rbd.dist = std::sqrt (dx * dx + dy * dy);
      // A zero length has no direction. For example, dx = 30 and dy = 40 give dist 50 and the
      // vector (0.6, 0.8).
      if (rbd.dist > 0.0)
        {
          rbd.vec[0] = dx / rbd.dist;
          rbd.vec[1] = dy / rbd.dist;
        }
      break;
    case RADIAL:
      rbd.dist = std::sqrt (dx * dx + dy * dy);
      break;
    case SQUARE:
      // The larger of the two axis distances, the same measure gradient_factor uses for this
      // shape, so the square with factor 1 passes through the end point.
      rbd.dist = std::max (std::fabs (dx), std::fabs (dy));
      break;
    case SHAPEBURST_ANGULAR:
    case SHAPEBURST_SPHERICAL:
    case SHAPEBURST_DIMPLED:
      rbd.dist = std::sqrt (dx * dx + dy * dy);
      shapeburst = true;
      break;
    default:
      vesk_fatal_error ("gradient_fill_region(): Unknown gradient type %d", gradient_type);
    }

  // The repeat mode later picks a column of the kernel table, so an unknown value has to be caught
  // before the lookup.
  if (repeat != REPEAT_NONE && repeat != REPEAT_SAWTOOTH && repeat != REPEAT_TRIANGULAR)
    vesk_fatal_error ("gradient_fill_region(): Unknown repeat mode %d", repeat);

  rbd.offset = offset;
  rbd.sx = sx;
  rbd.sy = sy;
  rbd.blend_mode = blend_mode;
  rbd.gradient_type = gradient_type;
  rbd.repeat = repeat;
  // No tile has this number, so the first read fetches one.
  rbd.dist_tile_num = -1;
  // The map serves this fill only: keeping it would hold width x height
  // floats until the next shapeburst fill.
  if (shapeburst)
    rbd.dist_tiles = make_distance_map (image, drawable, width, height);

  if (!supersample)
    Kernels::fill[gradient_type][repeat] (PR, width, height, &rbd, progress_callback,
                                          progress_data);
  else
    {
      // One row is enough because gradient_put_pixel writes it out before the next begins. The
      // vector must live until the supersampler returns, as ppd points into it.
      std::vector<guchar> row (static_cast<size_t> (width) * PR->bytes);
      PutPixelData ppd { PR, row.data (), PR->bytes, width };
      // The bounds are inclusive, hence width - 1 and height - 1.
      adaptive_supersample_area (0, 0, width - 1, height - 1, max_depth, threshold,
                                 gradient_render_pixel, &rbd, gradient_put_pixel, &ppd,
                                 progress_callback, progress_data);
    }

  // The tile is released first because it belongs to the manager destroyed after it.
  if (rbd.dist_tile)
    tile_release (rbd.dist_tile, FALSE);
  if (rbd.dist_tiles)
    tile_manager_destroy (rbd.dist_tiles);
}

// Renders into a buffer of its own and then composites that onto the drawable in a single step.
// Positions are in drawable coordinates and opacity is a percentage.
void blend (VeskImage *image, VeskDrawable *drawable, int blend_mode, int paint_mode,
            int gradient_type, double opacity, double offset, int repeat, int supersample,
            int max_depth, double threshold, double startx, double starty, double endx,
            double endy, BlendProgressFunc progress_callback, gpointer progress_data)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));

  int x1, y1, x2, y2;
  vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2);
  // When the selection misses the drawable there is nothing to fill, so the function leaves before
  // it takes references or changes the cursor.
  const int width = x2 - x1, height = y2 - y1;
  if (width <= 0 || height <= 0)
    return;

  // The progress runs pending events during the fill, which may close the
  // image: hold both until the fill is composited.
  g_object_ref (image);
  g_object_ref (drawable);
  vesk_add_busy_cursors ();

  // write_pixel always stores alpha, so a drawable without it gets one more byte: 3 becomes 4 for
  // RGB and 1 becomes 2 for gray.
  int bytes = vesk_drawable_bytes (drawable) + (vesk_drawable_has_alpha (drawable) ? 0 : 1);
  TileManager *buf_tiles = tile_manager_new (width, height, bytes);
  PixelRegion bufPR;
  pixel_region_init (&bufPR, buf_tiles, 0, 0, width, height, TRUE);
  // The line is moved into area coordinates: with x1 = 20, a start at 50 becomes 30.
  gradient_fill_region (image, drawable, &bufPR, width, height, blend_mode, gradient_type,
                        offset, repeat, supersample, max_depth, threshold, startx - x1,
                        starty - y1, endx - x1, endy - y1, progress_callback, progress_data);

  // Events run by the progress may have taken the drawable out of the image. The finished buffer
  // is then dropped, while the cleanup below still runs.
  if (vesk_drawable_vimage (drawable) == image)
    {
      pixel_region_init (&bufPR, buf_tiles, 0, 0, width, height, FALSE);
      // Percent becomes 0..255 with the fraction cut off: an opacity of 50 gives 127.
      vesk_image_apply_image (image, drawable, &bufPR, TRUE,
                              static_cast<int> (255.0 * opacity / 100.0), paint_mode, nullptr,
                              x1, y1);
      drawable_update (drawable, x1, y1, width, height);
    }
  tile_manager_destroy (buf_tiles);

  vesk_remove_busy_cursors ();
  // The references go last, after the final use of either object.
  g_object_unref (drawable);
  g_object_unref (image);
}

// ---------------------------------------------------------------------------
// The tool.

namespace {

// State of one tool and its current drag. The press sets both points, motion moves only the end,
// and the release passes both to blend.
struct BlendTool
{
  DrawCore *core;            // the line and the two crosses
  int startx, starty;        // drawable coordinates
  int endx, endy;
  guint context_id;          // status bar context "blend"
};

// Each setting comes in three parts: the current value, the default with _d that a reset restores,
// and the widget with _w. The menu settings are plain ints because menu_item_store writes through
// an int pointer.
struct BlendOptions
{
  PaintOptions paint_options;
  double offset;
  double offset_d;
  GtkObject *offset_w;
  int blend_mode;
  int blend_mode_d;
  GtkWidget *blend_mode_w;
  int gradient_type;
  int gradient_type_d;
  GtkWidget *gradient_type_w;
  int repeat;
  int repeat_d;
  GtkWidget *repeat_w;
  int supersample;
  int supersample_d;
  GtkWidget *supersample_w;
  int max_depth;
  int max_depth_d;
  GtkObject *max_depth_w;
  double threshold;
  double threshold_d;
  GtkObject *threshold_w;
};

// One object shared by all blend tools. The widget callbacks reach it through this pointer and not
// through their arguments.
BlendOptions *blend_options = nullptr;

constexpr int GRAB_EVENTS
    = GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK | GDK_BUTTON_RELEASE_MASK;
constexpr int CROSS_REACH = 7;

// The position of a label is the value stored when it is chosen, so the order here and in the next
// two tables must match the enums. N_ only marks the text; option_menu_new translates it.
const char *const blend_mode_labels[] = { N_("FG to BG (RGB)"), N_("FG to BG (HSV)"),
                                          N_("FG to Transparent"), N_("Custom from editor") };
const char *const gradient_type_labels[] = {
  N_("Linear"), N_("Bi-Linear"), N_("Radial"), N_("Square"), N_("Conical (symmetric)"),
  N_("Conical (asymmetric)"), N_("Shapeburst (angular)"), N_("Shapeburst (spherical)"),
  N_("Shapeburst (dimpled)"), N_("Spiral (clockwise)"), N_("Spiral (anticlockwise)")
};
const char *const repeat_labels[] = { N_("None"), N_("Sawtooth wave"), N_("Triangular wave") };

bool drawable_is_indexed (VDisplay *display)
{
  VeskDrawable *drawable = vesk_image_active_drawable (display->image);
  int type = vesk_drawable_type (drawable);
  return type == INDEXED_IMAGE || type == INDEXEDA_IMAGE;
}

// Computes the window positions anew at each call, so the line stays on its drawable points when
// the zoom or scroll position changes.
void blend_draw (Tool *tool)
{
  auto *blend_tool = static_cast<BlendTool *> (tool->private_data);
  VDisplay *display = tool->display;
  int sx, sy, ex, ey;
  vdisplay_transform_coords (display, blend_tool->startx, blend_tool->starty, &sx, &sy, TRUE);
  vdisplay_transform_coords (display, blend_tool->endx, blend_tool->endy, &ex, &ey, TRUE);
  GdkWindow *win = blend_tool->core->win;
  GdkGC *gc = blend_tool->core->gc;
  for (auto [x, y] : { std::pair (sx, sy), std::pair (ex, ey) })
    {
      gdk_draw_line (win, gc, x - CROSS_REACH, y, x + CROSS_REACH, y);
      gdk_draw_line (win, gc, x, y - CROSS_REACH, x, y + CROSS_REACH);
    }
  gdk_draw_line (win, gc, sx, sy, ex, ey);
}

void blend_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *blend_tool = static_cast<BlendTool *> (tool->private_data);
  // Leaving here keeps the tool from becoming ACTIVE, so the motion handler ignores the drag that
  // follows.
  if (drawable_is_indexed (display))
    {
      g_message ("%s", _("Blend: Invalid for indexed images."));
      return;
    }
  vdisplay_untransform_coords (display, static_cast<int> (bevent->x),
                               static_cast<int> (bevent->y), &blend_tool->startx,
                               &blend_tool->starty, FALSE, TRUE);
  // The end starts out on the start, so a click without motion counts as an empty line and fills
  // nothing.
  blend_tool->endx = blend_tool->startx;
  blend_tool->endy = blend_tool->starty;

  // The grab keeps motion and the release coming when the pointer leaves the canvas; otherwise a
  // release outside could be lost and the drag would not end.
  gdk_pointer_grab (display->canvas->window, FALSE, GdkEventMask (GRAB_EVENTS), nullptr,
                    nullptr, bevent->time);
  tool->display = display;
  tool->state = ACTIVE;

  blend_tool->context_id = vdisplay_status_context (display, "blend");
  vdisplay_status_push (display, blend_tool->context_id, _("Blend: 0, 0"));
  // Starting the draw core comes last, because blend_draw reads the tool's display and both
  // points.
  draw_core_start (blend_tool->core, display->canvas->window, tool);
}

// The 45-degree snap: both axes at the mean of the two distances.
void snap_diagonal (BlendTool *b, int dx, int dy)
{
  // dx = 10 and dy = -6 give r = 8 and an end at +8, -8. A distance of 0 counts as negative, so dx
  // = 0 and dy = 10 lead to -5, +5.
  int r = (std::abs (dx) + std::abs (dy)) >> 1;
  b->endx = b->startx + (dx > 0 ? r : -r);
  b->endy = b->starty + (dy > 0 ? r : -r);
}

void blend_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  auto *blend_tool = static_cast<BlendTool *> (tool->private_data);
  if (tool->state != ACTIVE)
    return;
  // Pausing must come before the end point moves and resuming after it, so that the old line is
  // taken away at the position where it was drawn.
  draw_core_pause (blend_tool->core, tool);
  vdisplay_untransform_coords (display, static_cast<int> (mevent->x),
                               static_cast<int> (mevent->y), &blend_tool->endx,
                               &blend_tool->endy, FALSE, TRUE);

  if (mevent->state & GDK_SHIFT_MASK)
    {
      int dx = blend_tool->endx - blend_tool->startx, dy = blend_tool->endy - blend_tool->starty;
      int ax = std::abs (dx), ay = std::abs (dy);
      // Shift snaps to the nearest kind of line, diagonal when neither distance is twice the other
      // or more. 10 by 6 passes, as 5 < 6 and 3 < 10; 10 by 4 fails, as 5 is not below 4, and
      // becomes horizontal.
      if ((ax >> 1) < ay && (ay >> 1) < ax)
        snap_diagonal (blend_tool, dx, dy);
      else if (ay < ax)
        blend_tool->endy = blend_tool->starty;
      else
        blend_tool->endx = blend_tool->startx;
    }
  // These keys work on the point that Shift may already have changed: Alt makes the line vertical,
  // Ctrl horizontal, and both together force the diagonal.
  const bool alt = mevent->state & GDK_MOD1_MASK, ctrl = mevent->state & GDK_CONTROL_MASK;
  if (alt && ctrl)
    snap_diagonal (blend_tool, blend_tool->endx - blend_tool->startx,
                   blend_tool->endy - blend_tool->starty);
  else if (alt)
    blend_tool->endx = blend_tool->startx;
  else if (ctrl)
    blend_tool->endy = blend_tool->starty;

  if (display->statusbar)
    {
      // g_snprintf cuts longer text to this size, which matters because the unit's symbol can have
      // any length.
      char text[128];
      const int dx = blend_tool->endx - blend_tool->startx;
      const int dy = blend_tool->endy - blend_tool->starty;
      VeskImage *image = display->image;
      if (display->dot_for_dot)
        g_snprintf (text, sizeof text, "%s%d%s%d", _("Blend: "), dx, ", ", dy);
      else
        {
          // The unit's symbol and digits come from resource and image files:
          // they are arguments here, never part of the format.
          int unit = vesk_image_get_unit (image);
          // The digit count is limited so that a unit definition cannot ask for a number that
          // fills the whole buffer.
          int digits = std::clamp (vesk_unit_get_digits (unit), 0, 6);
          double factor = vesk_unit_get_factor (unit);
          const char *symbol = vesk_unit_get_symbol (unit);
          // Pixels are divided by the resolution of their own axis and multiplied by the unit's
          // factor: 150 pixels at 300 per inch with a factor of 2.54 show as 1.27.
          g_snprintf (text, sizeof text, "%s%.*f%s%.*f %s", _("Blend: "), digits,
                      dx * factor / image->xresolution, ", ", digits,
                      dy * factor / image->yresolution, symbol ? symbol : "");
        }
      vdisplay_status_push (display, blend_tool->context_id, text, TRUE);
    }
  draw_core_resume (blend_tool->core, tool);
}

void blend_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *blend_tool = static_cast<BlendTool *> (tool->private_data);
  // The pointer is freed and the request flushed before the fill, which can take long and would
  // otherwise leave the pointer grabbed all that time.
  gdk_pointer_ungrab (bevent->time);
  gdk_flush ();
  if (blend_tool->context_id)
    vdisplay_status_pop (display, blend_tool->context_id);
  // The line is removed and the tool set inactive before the canvas changes, also when the drag
  // turns out to be cancelled.
  draw_core_stop (blend_tool->core, tool);
  tool->state = INACTIVE;

  // Holding the third mouse button during the release cancels the blend, and so does a line of
  // zero length.
  if ((bevent->state & GDK_BUTTON3_MASK)
      || (blend_tool->startx == blend_tool->endx && blend_tool->starty == blend_tool->endy))
    return;
  VeskImage *image = display->image;
  VeskDrawable *drawable = vesk_image_active_drawable (image);
  if (!drawable)
    return;

  Progress *progress = progress_start (display, _("Blending..."), FALSE, nullptr, nullptr);
  VeskContext *context = vesk_context_get_current ();
  // The context keeps opacity as a fraction while blend takes a percentage, hence the factor of
  // 100. Without a progress display the callback is null as well, which the fill accepts.
  blend (image, drawable, blend_options->blend_mode, vesk_context_get_paint_mode (context),
         blend_options->gradient_type, vesk_context_get_opacity (context) * 100.0,
         blend_options->offset, blend_options->repeat, blend_options->supersample,
         blend_options->max_depth, blend_options->threshold, blend_tool->startx,
         blend_tool->starty, blend_tool->endx, blend_tool->endy,
         progress ? progress_update_and_flush : nullptr, progress);
  if (progress)
    progress_end (progress);
  vdisplays_flush ();
}

void blend_cursor_update (Tool *, GdkEventMotion *, VDisplay *display)
{
  vdisplay_install_tool_cursor (display, drawable_is_indexed (display) ? GDK_TOP_LEFT_ARROW
                                                                       : GDK_TCROSS);
}

void blend_control (Tool *tool, int action, VDisplay *)
{
  auto *blend_tool = static_cast<BlendTool *> (tool->private_data);
  if (action == PAUSE)
    draw_core_pause (blend_tool->core, tool);
  else if (action == RESUME)
    draw_core_resume (blend_tool->core, tool);
  else if (action == HALT)
    draw_core_stop (blend_tool->core, tool);
}

void menu_item_store (GtkWidget *item, gpointer data)
{
  *static_cast<int *> (data) = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (item), "value"));
}

// The new type is stored first, since the line that enables the repeat menu reads it. That test
// relies on the enum placing the repeatable shapes up to CONICAL_ASYMMETRIC before all others.
void gradient_type_chosen (GtkWidget *item, gpointer data)
{
  menu_item_store (item, data);
  // Repeating means nothing to the shapeburst and spiral shapes.
  gtk_widget_set_sensitive (blend_options->repeat_w,
                            blend_options->gradient_type <= CONICAL_ASYMMETRIC);
}

// value is handed to the callback of every item and written long after this function returns, so
// it must point into the options object and not at a local variable.
GtkWidget *option_menu_new (const char *const *labels, int count, int *value,
                            GCallback callback)
{
  GtkWidget *menu = gtk_menu_new ();
  for (int i = 0; i < count; i++)
    {
      GtkWidget *item = gtk_menu_item_new_with_label (gettext (labels[i]));
      g_object_set_data (G_OBJECT (item), "value", GINT_TO_POINTER (i));
      g_signal_connect (item, "activate", callback, value);
      gtk_menu_shell_append (GTK_MENU_SHELL (menu), item);
      gtk_widget_show (item);
    }
  GtkWidget *option_menu = gtk_option_menu_new ();
  gtk_option_menu_set_menu (GTK_OPTION_MENU (option_menu), menu);
  return option_menu;
}

GtkWidget *labelled_scale (GtkWidget *table, int row, const char *label, GtkObject *adjustment,
                           int digits)
{
  GtkWidget *l = gtk_label_new (gettext (label));
  gtk_misc_set_alignment (GTK_MISC (l), 1.0, 1.0);
  gtk_table_attach (GTK_TABLE (table), l, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (adjustment));
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  gtk_scale_set_digits (GTK_SCALE (scale), digits);
  // The value changes only after the slider has rested for a moment, not at each step of a drag.
  gtk_range_set_update_policy (GTK_RANGE (scale), GTK_UPDATE_DELAYED);
  gtk_table_attach_defaults (GTK_TABLE (table), scale, 1, 2, row, row + 1);
  return scale;
}

void labelled_widget (GtkWidget *table, int row, const char *label, GtkWidget *widget)
{
  GtkWidget *l = gtk_label_new (gettext (label));
  gtk_misc_set_alignment (GTK_MISC (l), 1.0, 0.5);
  gtk_table_attach (GTK_TABLE (table), l, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_table_attach_defaults (GTK_TABLE (table), widget, 1, 2, row, row + 1);
}

// The menus and the sliders need different treatment. Setting a menu's history does not activate
// an item, so the fields and the repeat menu's sensitivity are set by hand; the adjustments and
// the check button store their values through their own signals.
void blend_options_reset ()
{
  BlendOptions *o = blend_options;
  paint_options_reset (&o->paint_options);
  o->blend_mode = o->blend_mode_d;
  o->gradient_type = o->gradient_type_d;
  o->repeat = o->repeat_d;
  gtk_option_menu_set_history (GTK_OPTION_MENU (o->blend_mode_w), o->blend_mode_d);
  gtk_option_menu_set_history (GTK_OPTION_MENU (o->gradient_type_w), o->gradient_type_d);
  gtk_option_menu_set_history (GTK_OPTION_MENU (o->repeat_w), o->repeat_d);
  gtk_widget_set_sensitive (o->repeat_w, o->gradient_type_d <= CONICAL_ASYMMETRIC);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->offset_w), o->offset_d);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->supersample_w), o->supersample_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->max_depth_w), o->max_depth_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->threshold_w), o->threshold_d);
}

// data is the table with the depth and threshold sliders, which have an effect only while
// supersampling is on.
void supersample_toggled (GtkWidget *widget, gpointer data)
{
  tool_options_toggle_update (widget, &blend_options->supersample);
  gtk_widget_set_sensitive (GTK_WIDGET (data), blend_options->supersample);
}

BlendOptions *blend_options_new ()
{
  auto *o = g_new0 (BlendOptions, 1);
  paint_options_init (&o->paint_options, BLEND, blend_options_reset);
  o->offset = o->offset_d = 0.0;
  o->blend_mode = o->blend_mode_d = FG_BG_RGB;
  o->gradient_type = o->gradient_type_d = LINEAR;
  o->repeat = o->repeat_d = REPEAT_NONE;
  o->supersample = o->supersample_d = FALSE;
  o->max_depth = o->max_depth_d = 3;
  o->threshold = o->threshold_d = 0.2;
  // Set before the widgets are built, because their callbacks and the reset function work through
  // the global pointer.
  blend_options = o;

  GtkWidget *vbox = o->paint_options.tool_options.main_vbox;
  GtkWidget *table = gtk_table_new (4, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_table_set_row_spacings (GTK_TABLE (table), 2);
  o->offset_w = gtk_adjustment_new (o->offset_d, 0.0, 100.0, 1.0, 1.0, 0.0);
  labelled_scale (table, 0, N_("Offset:"), o->offset_w, 0);
  g_signal_connect (o->offset_w, "value_changed",
                    G_CALLBACK (tool_options_double_adjustment_update), &o->offset);
  o->blend_mode_w = option_menu_new (blend_mode_labels, BLEND_MODE_COUNT, &o->blend_mode,
                                     G_CALLBACK (menu_item_store));
  labelled_widget (table, 1, N_("Blend:"), o->blend_mode_w);
  o->gradient_type_w = option_menu_new (gradient_type_labels, GRADIENT_TYPE_COUNT,
                                        &o->gradient_type, G_CALLBACK (gradient_type_chosen));
  labelled_widget (table, 2, N_("Gradient:"), o->gradient_type_w);
  o->repeat_w = option_menu_new (repeat_labels, REPEAT_MODE_COUNT, &o->repeat,
                                 G_CALLBACK (menu_item_store));
  labelled_widget (table, 3, N_("Repeat:"), o->repeat_w);
  gtk_box_pack_start (GTK_BOX (vbox), table, FALSE, FALSE, 0);
  gtk_widget_show_all (table);

  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_ETCHED_IN);
  GtkWidget *fbox = gtk_vbox_new (FALSE, 2);
  gtk_container_add (GTK_CONTAINER (frame), fbox);
  o->supersample_w = gtk_check_button_new_with_label (_("Adaptive supersampling"));
  gtk_box_pack_start (GTK_BOX (fbox), o->supersample_w, FALSE, FALSE, 0);
  GtkWidget *ss_table = gtk_table_new (2, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (ss_table), 0, 4);
  o->max_depth_w = gtk_adjustment_new (o->max_depth_d, 1.0, 10.0, 1.0, 1.0, 1.0);
  labelled_scale (ss_table, 0, N_("Max depth:"), o->max_depth_w, 0);
  g_signal_connect (o->max_depth_w, "value_changed",
                    G_CALLBACK (tool_options_int_adjustment_update), &o->max_depth);
  o->threshold_w = gtk_adjustment_new (o->threshold_d, 0.0, 4.0, 0.01, 0.01, 0.0);
  labelled_scale (ss_table, 1, N_("Threshold:"), o->threshold_w, 2);
  g_signal_connect (o->threshold_w, "value_changed",
                    G_CALLBACK (tool_options_double_adjustment_update), &o->threshold);
  gtk_box_pack_start (GTK_BOX (fbox), ss_table, FALSE, FALSE, 0);
  // Matches the initial FALSE of supersample; the toggle handler keeps the two together from here
  // on.
  gtk_widget_set_sensitive (ss_table, FALSE);
  g_signal_connect (o->supersample_w, "toggled", G_CALLBACK (supersample_toggled), ss_table);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show_all (frame);
  return o;
}

} // namespace

Tool *blend_tool_new ()
{
  // The options outlive the tool, so settings survive switching to another tool and back.
  if (!blend_options)
    {
      blend_options_new ();
      tools_register (BLEND, &blend_options->paint_options.tool_options);
    }
  Tool *tool = tools_new_tool (BLEND);
  auto *blend_tool = g_new0 (BlendTool, 1);
  blend_tool->core = draw_core_new (blend_draw);
  tool->private_data = blend_tool;
  tool->scroll_lock = TRUE;
  tool->button_press_func = blend_button_press;
  tool->button_release_func = blend_button_release;
  tool->motion_func = blend_motion;
  tool->cursor_update_func = blend_cursor_update;
  tool->control_func = blend_control;
  return tool;
}

void blend_tool_free (Tool *tool)
{
  auto *blend_tool = static_cast<BlendTool *> (tool->private_data);
  // A tool can be freed in the middle of a drag; the line on the canvas must be stopped while the
  // tool and its points still exist.
  if (tool->state == ACTIVE)
    draw_core_stop (blend_tool->core, tool);
  // The core is freed before the structure that holds the only pointer to it here.
  draw_core_free (blend_tool->core);
  g_free (blend_tool);
}
