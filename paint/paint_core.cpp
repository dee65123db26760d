// The paint core: dab placement along a stroke, brush masks, lazy
// pre-stroke tiles, dab compositing and the stroke's undo step.

#include "paint/paint_core.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "config/veskunit.h"
#include "display/disp_callbacks.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/context.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"
#include "resources/brush_scale.h"
#include "resources/brushes.h"
#include "resources/gradient.h"
#include "resources/palette.h"
#include "resources/veskbrush.h"
#include "resources/veskbrushpipe.h"
#include "tools/draw_core.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Runs a brush stroke from the first pointer or procedure coordinate to one undo step.
// paint_core_init prepares the tiles and brush, paint_core_interpolate turns movement into evenly
// spaced calls of the core's paint_func, and the area, colour and paste functions serve one such
// dab. A dab takes its area from paint_core_get_paint_area, which sets the canvas_buffer that the
// paste functions need. The stroke tiles, buffers and mask caches are file statics shared by the
// tools' cores and this procedure core, so one stroke runs at a time. paint_core_finish has to
// come before paint_core_cleanup, because it hands the undo tiles over to the undo step.
PaintCore static_paint_core;

namespace {

// The stroke in progress.
TileManager *undo_tiles;     // pre-stroke tiles the stroke touched
// Filled by CONTINUOUS dabs only; an INCREMENTAL dab goes straight from the brush mask to the
// drawable and leaves these tiles as paint_core_init made them.
TileManager *canvas_tiles;   // coverage of the stroke, one byte
TempBuf *canvas_buffer;      // the dab area
TempBuf *orig_buffer;        // result of paint_core_get_orig_image

// The brush of the last stroke, with one reference and one "dirty" handler.
VeskBrush *held_brush;
gulong held_brush_handler;

// Mask caches.  A cache knows its source by the source's serial, never by
// its address, which a new mask may take over once the old one is freed.
// cache_invalid marks every mask derived from the source of the subsample
// cache stale; the solid mask keeps its own copy of that flag so that hard
// dabs after a brush change rebuild it once, not at every dab, until a soft
// dab clears the shared flag.
MaskBuf *kernel_brushes[5][5];
guint64 last_brush_mask;
bool cache_invalid;

MaskBuf *solid_brush;
guint64 last_solid_brush;
bool solid_invalid;

// A brush mask or pixmap scaled for the current device, kept while its
// source and size stay.
struct ScaledBrush
{
  // Owned by the cache: sized_brush frees it before storing the next one, so a caller may use the
  // pointer only until another source or size is asked for.
  TempBuf *scaled;
  guint64 source;
  int width, height;
};
// The mask and the pixmap of one brush have serials of their own and are asked for in the same
// dab, so each needs its own slot; a shared one would be rebuilt at every call.
ScaledBrush scaled_mask;
ScaledBrush scaled_pixmap;

// A scratch result, not a cache: each call of paint_core_pressurize_mask overwrites the buffer
// and, through it, any mask returned earlier.
MaskBuf *pressure_brush;
guchar pressure_table[256];

// The INCREMENTAL replace mask (brush mask times opacity), reused.
std::vector<guchar> replace_mask;

// A stroke segment never paints more dabs than this, so that a far-away
// point cannot stall the editor.
constexpr double MAX_DABS_PER_SEGMENT = 4.0e6;

inline int trunc_coord (double v)
{
  return paint_core_coord (v);
}

// W(k) of the subsample kernels, in quarters.
constexpr int subsample_weights[5][3] = {
  { 2, 2, 0 }, { 1, 3, 0 }, { 0, 4, 0 }, { 0, 3, 1 }, { 0, 2, 2 },
};

// K[iy][ix][r][c] = 256 · W(iy)[r] · W(ix)[c].
constexpr auto make_subsample_kernels ()
{
  // Each weight row sums to 4, so a kernel sums to 16 · 4 · 4 = 256 and the shift by 8 in
  // paint_core_subsample_mask keeps the total coverage. Phase (2, 2) puts all 256 into the centre
  // cell; phase (0, 0) spreads 16 · 2 · 2 = 64 over each of four cells.
  struct Table
  {
    int k[5][5][3][3];
  } t{};
  for (int iy = 0; iy < 5; iy++)
    for (int ix = 0; ix < 5; ix++)
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
          t.k[iy][ix][r][c] = 16 * subsample_weights[iy][r] * subsample_weights[ix][c];
  return t;
}
constexpr auto subsample_kernels = make_subsample_kernels ();

// With no hook installed the core pointer counts as current. The scale arguments then have no
// effect on the brush size, and brushes are used at their own width and height.
bool on_core_pointer ()
{
  return !canvas_hooks.core_pointer_current || canvas_hooks.core_pointer_current ();
}

// A change in a brush matters only if its mask is the source of the subsample cache; a signal from
// a brush whose mask has another serial leaves the caches alone.
void on_brush_dirty (VeskBrush *brush, gpointer)
{
  if (brush && brush->mask && brush->mask->serial == last_brush_mask)
    {
      cache_invalid = true;
      solid_invalid = true;
    }
}

void set_cache_invalid ()
{
  cache_invalid = true;
  solid_invalid = true;
}

// The handler goes before the reference, since dropping the last reference would destroy the
// object that the handler id belongs to.
void forget_held_brush ()
{
  if (!held_brush)
    return;
  g_signal_handler_disconnect (held_brush, held_brush_handler);
  g_object_unref (held_brush);
  held_brush = nullptr;
  held_brush_handler = 0;
}

// A brush class without the hook, or a hook that returns null, keeps the current brush, so the
// result can be assigned to core->brush without a test.
VeskBrush *choose_brush (PaintCore *core)
{
  VeskBrushClass *klass = VESK_BRUSH_GET_CLASS (core->brush);
  VeskBrush *brush = klass->choose_brush ? klass->choose_brush (core) : nullptr;
  return brush ? brush : core->brush;
}

// The scaled mask of the current device: no mask at scale 0, the mask
// itself at 1.
static TempBuf *sized_brush (ScaledBrush &cache, TempBuf *source, double scale,
                             TempBuf *(*scale_to) (TempBuf *, int, int))
{
  int width, height;
  // The lookup compares the rounded size, not the scale, so small pressure changes can share one
  // scaled mask: for a 20 × 20 source, scales 0.25 and 0.26 both round to 10 × 10.
  paint_core_get_brush_size (source, scale, &width, &height);
  if (cache.scaled && source->serial == cache.source && width == cache.width
      && height == cache.height && !cache_invalid)
    return cache.scaled;
  if (cache.scaled)
    temp_buf_free (cache.scaled);
  cache.scaled = scale_to (source, width, height);
  cache.source = source->serial;
  cache.width = width;
  cache.height = height;
  // Kernels and solid masks made from the freed buffer are stale now. The flag also keeps this
  // function from reusing its result until paint_core_subsample_mask clears it.
  set_cache_invalid ();
  return cache.scaled;
}

// The null for scale 0 passes through paint_core_get_brush_mask to the paste functions, which
// return without painting, so a pen whose pressure sets the size leaves nothing at pressure 0.
MaskBuf *paint_core_sized_mask (MaskBuf *mask, double scale)
{
  if (scale == 0.0)
    return nullptr;
  if (scale == 1.0)
    return mask;
  return sized_brush (scaled_mask, mask, scale, brush_scale_mask);
}

// Scale 0 is no special case here, unlike for the mask: paint_core_get_brush_size never goes below
// 1 × 1 for a nonempty or empty source on a scaled device, so the colouring still gets a pixmap.
TempBuf *paint_core_sized_pixmap (TempBuf *pixmap, double scale)
{
  if (scale == 1.0)
    return pixmap;
  return sized_brush (scaled_pixmap, pixmap, scale, brush_scale_pixmap);
}

// Whatever the mode, the prepared mask is two pixels wider and higher than its source. This
// matches the one-pixel margin of paint_core_get_paint_area, and mask_offsets relies on it. The
// result belongs to a cache or scratch buffer and must not be freed by the caller.
MaskBuf *paint_core_get_brush_mask (PaintCore *core, int mode, double scale)
{
  MaskBuf *source = on_core_pointer () ? core->brush->mask
                                       : paint_core_sized_mask (core->brush->mask, scale);
  if (!source)
    return nullptr;
  switch (mode)
    {
    case HARD:
      return paint_core_solidify_mask (source);
    case PRESSURE:
      return paint_core_pressurize_mask (source, core->cur_x, core->cur_y, core->cur_pressure);
    default:
      return paint_core_subsample_mask (source, core->cur_x, core->cur_y);
    }
}

// Offset into a prepared mask of the canvas area's first pixel: the area
// was clipped at the drawable's left or top edge by as much.
void mask_offsets (PaintCore *core, MaskBuf *mask, int *xoff, int *yoff)
{
  // The mask is centred just as the paint area is. With a prepared mask 12 wide and the dab at
  // column 3, mx is 3 - 6 = -3; the area was clipped to start at 0, so its first pixel matches
  // mask column 3.
  const int mx = trunc_coord (core->cur_x) - (mask->width >> 1);
  const int my = trunc_coord (core->cur_y) - (mask->height >> 1);
  *xoff = mx < 0 ? -mx : 0;
  *yoff = my < 0 ? -my : 0;
}

// The canvas area of the mask as a buffer region.
void mask_region (PaintCore *core, MaskBuf *mask, PixelRegion *PR)
{
  int xoff, yoff;
  mask_offsets (core, mask, &xoff, &yoff);
  // The region borrows the mask's memory and keeps its full row stride. Clipping at the right or
  // bottom needs no offset, because only the canvas buffer's width and height are read.
  pixel_region_init_data (PR, mask_buf_data (mask) + yoff * mask->width + xoff, 1, mask->width,
                          0, 0, canvas_buffer->width, canvas_buffer->height);
}

void canvas_region (PixelRegion *PR)
{
  pixel_region_init_data (PR, temp_buf_data (canvas_buffer), canvas_buffer->bytes,
                          canvas_buffer->width * canvas_buffer->bytes, 0, 0,
                          canvas_buffer->width, canvas_buffer->height);
}

// Visits the 64×64 grid over (x, y, w, h): the start, then every following
// multiple of 64 below the end.
template <typename Visit>
void for_each_tile (int x, int y, int w, int h, Visit visit)
{
  // Starting at 50 with a length of 100, the visited columns are 50, 64 and 128. Stepping by 64
  // from the start would visit 50 and 114 and miss the tile at 128. The start must not be
  // negative, which the clamped paint area ensures.
  for (int i = y; i < y + h; i = (i / TILE_HEIGHT + 1) * TILE_HEIGHT)
    for (int j = x; j < x + w; j = (j / TILE_WIDTH + 1) * TILE_WIDTH)
      visit (j, i);
}

// Has to run before the dab changes any pixel of the area, since it takes the drawable's tiles as
// they are at this moment.
void set_undo_tiles (VeskDrawable *drawable, int x, int y, int w, int h)
{
  if (!undo_tiles)
    {
      g_warning ("set_undo_tiles: undo_tiles is null");
      return;
    }
  for_each_tile (x, y, w, h, [drawable] (int j, int i) {
    Tile *tile = tile_manager_get_tile (undo_tiles, j, i, FALSE, FALSE);
    // A valid tile was saved by an earlier dab of this stroke. Mapping it again would replace the
    // pre-stroke pixels with painted ones, and undo would then restore those.
    if (!tile || tile_is_valid (tile))
      return;
    Tile *src = tile_manager_get_tile (drawable->tiles, j, i, TRUE, FALSE);
    if (!src)
      return;
    tile_manager_map_tile (undo_tiles, j, i, src);
    tile_release (src, FALSE);
  });
}

void set_canvas_tiles (int x, int y, int w, int h)
{
  for_each_tile (x, y, w, h, [] (int j, int i) {
    // This lookup only asks whether the stroke has been here; the tile is fetched for writing
    // further down. Clearing a tile that is already valid would wipe the coverage of earlier dabs.
    Tile *tile = tile_manager_get_tile (canvas_tiles, j, i, FALSE, FALSE);
    if (!tile || tile_is_valid (tile))
      return;
    tile = tile_manager_get_tile (canvas_tiles, j, i, TRUE, TRUE);
    std::memset (tile->data, 0, size_t (tile_size (tile)));
    tile_release (tile, TRUE);
  });
}

// The coverage tiles under the canvas start clear on their first dab.
void dab_to_coverage_tiles (PaintCore *core, MaskBuf *mask, int brush_opacity)
{
  // The clearing comes before the region is opened, because the combine below reads the coverage
  // already there as well as writing it.
  set_canvas_tiles (canvas_buffer->x, canvas_buffer->y, canvas_buffer->width,
                    canvas_buffer->height);
  PixelRegion coveragePR, maskPR;
  pixel_region_init (&coveragePR, canvas_tiles, canvas_buffer->x, canvas_buffer->y,
                     canvas_buffer->width, canvas_buffer->height, TRUE);
  mask_region (core, mask, &maskPR);
  combine_mask_and_region (&coveragePR, &maskPR, brush_opacity);
}

void canvas_coverage_to_buffer ()
{
  PixelRegion srcPR, coveragePR;
  canvas_region (&srcPR);
  pixel_region_init (&coveragePR, canvas_tiles, canvas_buffer->x, canvas_buffer->y,
                     canvas_buffer->width, canvas_buffer->height, FALSE);
  // The buffer's alpha takes the coverage of the whole stroke so far, not just this dab's. The
  // opacity is 255 because brush_opacity already went into the coverage; applying it here again
  // would count it twice.
  apply_mask_to_region (&srcPR, &coveragePR, 255);
}

// The INCREMENTAL counterpart of the two coverage steps: only this dab's mask and opacity shape
// the alpha, and nothing is remembered for the next dab, so overlapping dabs build up.
void dab_to_buffer_alpha (PaintCore *core, MaskBuf *mask, int brush_opacity)
{
  PixelRegion srcPR, maskPR;
  canvas_region (&srcPR);
  mask_region (core, mask, &maskPR);
  apply_mask_to_region (&srcPR, &maskPR, brush_opacity);
}

// The box is kept in drawable coordinates for the undo step, while the displays are told in image
// coordinates, hence the layer offsets. It is called after the pixels have changed, so that the
// displays redraw the new ones.
void grow_dirty_box_and_update (PaintCore *core, VeskDrawable *drawable)
{
  const int x = canvas_buffer->x, y = canvas_buffer->y;
  const int w = canvas_buffer->width, h = canvas_buffer->height;
  core->x1 = std::min (core->x1, x);
  core->y1 = std::min (core->y1, y);
  core->x2 = std::max (core->x2, x + w);
  core->y2 = std::max (core->y2, y + h);
  vdisplays_update_area (drawable->image, x + drawable->offset_x, y + drawable->offset_y, w, h);
}

} // namespace

gboolean paint_core_init (PaintCore *core, VeskDrawable *drawable, double x, double y)
{
  vesk_return_val_if_fail (core != nullptr, FALSE);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), FALSE);

  core->cur_x = x;
  core->cur_y = y;
  // Only the procedure core is reset here, as no event gives it pressure or tilt. A tool's core
  // keeps its last values, which the press handler needs as the start of a Shift line.
  if (core == &static_paint_core)
    {
      core->cur_pressure = core->last_pressure = core->start_pressure = 0.5;
      core->cur_xtilt = core->cur_ytilt = 0;
      core->last_xtilt = core->last_ytilt = 0;
      core->start_xtilt = core->start_ytilt = 0;
    }

  VeskBrush *brush = get_active_brush ();
  if (held_brush && held_brush != brush)
    forget_held_brush ();
  if (!brush)
    {
      g_message ("%s", _("No brushes available for use with this tool."));
      return FALSE;
    }
  if (!held_brush)
    {
      // The reference keeps the brush alive between strokes until another one becomes active.
      // Connecting only when nothing is held keeps it to one handler, however many strokes use the
      // same brush.
      held_brush = static_cast<VeskBrush *> (g_object_ref (brush));
      held_brush_handler = g_signal_connect (brush, "dirty", G_CALLBACK (on_brush_dirty), nullptr);
    }

  // A spacing below 1 % (possible through the procedures) would make the
  // stroke stand still.
  core->spacing = std::max (brush->spacing, 1) / 100.0;
  core->brush = brush;

  // A finished tool stroke leaves its coverage tiles behind, and one that painted nothing leaves
  // its undo tiles too. Fresh managers are needed anyway, since validity marks what this stroke
  // has touched and the drawable may differ in size.
  if (undo_tiles)
    tile_manager_destroy (undo_tiles);
  if (canvas_tiles)
    tile_manager_destroy (canvas_tiles);
  undo_tiles = tile_manager_new (drawable->width, drawable->height, drawable->bytes);
  canvas_tiles = tile_manager_new (drawable->width, drawable->height, 1);

  // Equal edges mean an empty dirty box, which is how paint_core_finish recognises a stroke that
  // painted nothing. last_x and last_y stay untouched here, because a Shift line starts from them.
  core->x1 = core->x2 = trunc_coord (core->cur_x);
  core->y1 = core->y2 = trunc_coord (core->cur_y);
  core->distance = 0;
  return TRUE;
}

// Paints the dabs due between the last and the current position, with pressure and tilt
// interpolated linearly. The caller has to copy the current values to the last ones afterwards, or
// the next segment would start from the old point again.
void paint_core_interpolate (PaintCore *core, VeskDrawable *drawable)
{
  vesk_return_if_fail (core != nullptr && core->brush != nullptr && core->paint_func != nullptr);
  const double dx = core->cur_x - core->last_x;
  const double dy = core->cur_y - core->last_y;
  const double dpressure = core->cur_pressure - core->last_pressure;
  const double dxtilt = core->cur_xtilt - core->last_xtilt;
  const double dytilt = core->cur_ytilt - core->last_ytilt;
  if (dx == 0 && dy == 0 && dpressure == 0 && dxtilt == 0 && dytilt == 0)
    return;

  // Distance in brush units; a degenerate axis counts as half a pixel.
  const Vector2d &X = core->brush->x_axis;
  const Vector2d &Y = core->brush->y_axis;
  const double xx = std::max (X.x * X.x + X.y * X.y, 0.25);
  const double yy = std::max (Y.x * Y.x + Y.y * Y.y, 0.25);
  // The movement is projected onto the brush axes and measured in multiples of them; the half
  // below turns that into brush widths. With axes (5, 0) and (0, 5), moving 20 pixels right gives
  // xd = 100 / 25 = 4 and dist = 2, so a spacing of 0.2 makes ten dabs.
  const double xd = (dx * X.x + dy * X.y) / xx;
  const double yd = (dx * Y.x + dy * Y.y) / yy;
  const double dist = 0.5 * std::sqrt (xd * xd + yd * yd);
  const double total = core->distance + dist;
  const double initial = core->distance;

  // A change of pressure or tilt alone has dist 0 and paints nothing, and t below would divide by
  // zero. The finite test is needed because the loop could not reach an infinite total. A refused
  // segment still moves the core to its end point.
  if (dist > 0 && std::isfinite (total) && dist / core->spacing < MAX_DABS_PER_SEGMENT)
    while (core->distance < total)
      {
        // Goes to the next multiple of the spacing: from 0.5 with spacing 0.2, floor (2.5 +
        // 1.00001) = 3 gives 0.6. The small addend covers a distance stored just below a multiple,
        // say 0.5999999, which would otherwise yield 0.6 again and double the dab.
        const double n = std::floor (core->distance / core->spacing + 1.0 + 0.00001);
        core->distance = core->spacing * n;
        // The last step usually lands beyond the segment and paints nothing. The tolerance lets a
        // dab due exactly at the end through despite rounding.
        if (core->distance <= total + 0.00001)
          {
            const double t = (core->distance - initial) / dist;
            core->cur_x = core->last_x + dx * t;
            core->cur_y = core->last_y + dy * t;
            core->cur_pressure = core->last_pressure + dpressure * t;
            core->cur_xtilt = core->last_xtilt + dxtilt * t;
            core->cur_ytilt = core->last_ytilt + dytilt * t;
            // The brush may change at each dab, but dist and the spacing remain those worked out
            // before the loop, so the dab positions do not depend on the choice.
            if (core->flags & PAINT_CORE_SELECT_BRUSH)
              core->brush = choose_brush (core);
            core->paint_func (core, drawable, PAINT_MOTION);
          }
      }

  // Back from the overshoot to the distance really covered, so that the remainder counts towards
  // the next segment: ending at 0.5 with spacing 0.2, its first dab is due at 0.6. The current
  // values, overwritten by the dabs, return to the segment's end.
  core->distance = total;
  core->cur_x = core->last_x + dx;
  core->cur_y = core->last_y + dy;
  core->cur_pressure = core->last_pressure + dpressure;
  core->cur_xtilt = core->last_xtilt + dxtilt;
  core->cur_ytilt = core->last_ytilt + dytilt;
}

void paint_core_finish (PaintCore *core, VeskDrawable *drawable, int tool_ID)
{
  vesk_return_if_fail (core != nullptr);
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));
  VeskImage *image = drawable->image;
  if (!image || core->x2 == core->x1 || core->y2 == core->y1)
    return;

  // The group makes the tool's record and the saved pixels a single step for the user.
  undo_push_group_start (image, PAINT_CORE_UNDO);

  // The record holds the state at the stroke's start: for a Shift line the end of the stroke
  // before it, otherwise the press point.
  auto *record = g_new (PaintUndo, 1);
  record->tool_ID = tool_ID;
  record->lastx = core->start_x;
  record->lasty = core->start_y;
  record->lastpressure = core->start_pressure;
  record->lastxtilt = core->start_xtilt;
  record->lastytilt = core->start_ytilt;
  undo_push_paint (image, record);

  drawable_push_undo (drawable, core->x1, core->y1, core->x2, core->y2, undo_tiles, TRUE);
  // The undo step has the tiles now. Left in place, the pointer would make paint_core_cleanup or
  // the next paint_core_init destroy tiles that the undo step still uses.
  undo_tiles = nullptr;

  undo_push_group_end (image);
  vesk_drawable_invalidate_preview (drawable);
}

// Clearing each pointer allows repeated calls. The held brush and the mask caches stay, because
// they serve later strokes as well.
void paint_core_cleanup ()
{
  if (undo_tiles)
    {
      tile_manager_destroy (undo_tiles);
      undo_tiles = nullptr;
    }
  if (canvas_tiles)
    {
      tile_manager_destroy (canvas_tiles);
      canvas_tiles = nullptr;
    }
  temp_buf_free (orig_buffer);
  orig_buffer = nullptr;
  temp_buf_free (canvas_buffer);
  canvas_buffer = nullptr;
}

void paint_core_get_brush_size (TempBuf *mask, double scale, int *width, int *height)
{
  if (on_core_pointer ())
    {
      *width = mask->width;
      *height = mask->height;
      return;
    }
  // The scale is a factor of area, so each side takes its square root: at 0.25 a 20-pixel side
  // becomes 10. Negative scales count as 0, and the minimum of 1 keeps the result usable as a
  // buffer size.
  const double r = scale >= 0 ? std::sqrt (scale) : 0.0;
  *width = std::max (1, int (r * mask->width + 0.5));
  *height = std::max (1, int (r * mask->height + 0.5));
}

TempBuf *paint_core_get_paint_area (PaintCore *core, VeskDrawable *drawable, double scale)
{
  vesk_return_val_if_fail (core != nullptr && core->brush != nullptr, nullptr);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), nullptr);

  // The area always carries alpha, even for a drawable without it, because the dab's shape is laid
  // into that channel: a three-byte drawable gets a four-byte area.
  const int bytes = drawable->has_alpha ? drawable->bytes : drawable->bytes + 1;
  int w, h;
  paint_core_get_brush_size (core->brush->mask, scale, &w, &h);
  // A brush 10 wide at column 100 starts at 95; with a margin of one the area runs from 94 to 106,
  // the 12 columns of the prepared mask. cur_x and cur_y must not change before the paste, which
  // works out the mask's place from them again.
  const int x = trunc_coord (core->cur_x) - (w >> 1);
  const int y = trunc_coord (core->cur_y) - (h >> 1);
  const int x1 = std::clamp (x - 1, 0, drawable->width);
  const int y1 = std::clamp (y - 1, 0, drawable->height);
  const int x2 = std::clamp (x + w + 1, 0, drawable->width);
  const int y2 = std::clamp (y + h + 1, 0, drawable->height);
  // The dab lies wholly outside the drawable. A caller has to stop here, because canvas_buffer
  // still holds the area of an earlier dab.
  if (x1 == x2 || y1 == y2)
    return nullptr;
  canvas_buffer = temp_buf_resize (canvas_buffer, bytes, x1, y1, x2 - x1, y2 - y1);
  return canvas_buffer;
}

TempBuf *paint_core_get_orig_image (PaintCore *, VeskDrawable *drawable, int x1, int y1, int x2,
                                    int y2)
{
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), nullptr);
  const int bytes = drawable->bytes;
  // The buffer has the requested size even where the request reaches past the drawable; only the
  // part inside is filled below.
  orig_buffer = temp_buf_resize (orig_buffer, bytes, x1, y1, std::max (x2 - x1, 1),
                                 std::max (y2 - y1, 1));
  x1 = std::clamp (x1, 0, drawable->width);
  y1 = std::clamp (y1, 0, drawable->height);
  x2 = std::clamp (x2, 0, drawable->width);
  y2 = std::clamp (y2, 0, drawable->height);
  if (x2 <= x1 || y2 <= y1)
    return orig_buffer;

  guchar *orig = temp_buf_data (orig_buffer);
  const int orig_stride = orig_buffer->width * bytes;
  PixelRegion srcPR;
  pixel_region_init (&srcPR, drawable->tiles, x1, y1, x2 - x1, y2 - y1, FALSE);
  for (PixelRegionIterator *pr = pixel_regions_register (1, &srcPR); pr;
       pr = pixel_regions_process (pr))
    {
      // The drawable's own tile holds the original pixels until the stroke first touches it; after
      // that they are in undo_tiles. This lookup only tests which of the two applies, and the tile
      // is fetched for reading just when it is needed.
      Tile *saved = undo_tiles ? tile_manager_get_tile (undo_tiles, srcPR.x, srcPR.y, FALSE, FALSE)
                               : nullptr;
      const guchar *s = srcPR.data;
      int stride = srcPR.rowstride;
      if (saved && tile_is_valid (saved))
        {
          saved = tile_manager_get_tile (undo_tiles, srcPR.x, srcPR.y, TRUE, FALSE);
          s = tile_data_pointer (saved, srcPR.x % TILE_WIDTH, srcPR.y % TILE_HEIGHT);
          stride = tile_ewidth (saved) * tile_bpp (saved);
        }
      else
        saved = nullptr;
      // Measured from the buffer's unclipped origin: if the request began at column -5, the
      // drawable's column 0 lands in buffer column 5.
      guchar *d = orig + (srcPR.y - orig_buffer->y) * orig_stride + (srcPR.x - orig_buffer->x) * bytes;
      for (int row = 0; row < srcPR.h; row++, s += stride, d += orig_stride)
        std::memcpy (d, s, size_t (srcPR.w) * size_t (bytes));
      if (saved)
        tile_release (saved, FALSE);
    }
  return orig_buffer;
}

void paint_core_paste_canvas (PaintCore *core, VeskDrawable *drawable, int brush_opacity,
                              int image_opacity, int paint_mode, int brush_mask_mode,
                              double scale, int application_mode)
{
  vesk_return_if_fail (core != nullptr && canvas_buffer != nullptr);
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));
  MaskBuf *mask = paint_core_get_brush_mask (core, brush_mask_mode, scale);
  VeskImage *image = drawable->image;
  if (!image || !mask)
    return;

  // Before any compositing, so that undo gets the unpainted tiles; the CONTINUOUS branch also
  // composes against them.
  set_undo_tiles (drawable, canvas_buffer->x, canvas_buffer->y, canvas_buffer->width,
                  canvas_buffer->height);

  TileManager *pre_stroke = nullptr;
  // The accumulated coverage is composed with the image as it was before the stroke, so going over
  // a spot again does not apply the image opacity twice. In the other mode pre_stroke stays null
  // and each dab goes on top of what is there.
  if (application_mode == CONTINUOUS)
    {
      dab_to_coverage_tiles (core, mask, brush_opacity);
      canvas_coverage_to_buffer ();
      pre_stroke = undo_tiles;
    }
  else
    dab_to_buffer_alpha (core, mask, brush_opacity);

  PixelRegion srcPR;
  canvas_region (&srcPR);
  vesk_image_apply_image (image, drawable, &srcPR, FALSE, image_opacity, paint_mode, pre_stroke,
                          canvas_buffer->x, canvas_buffer->y);
  grow_dirty_box_and_update (core, drawable);
}

void paint_core_replace_canvas (PaintCore *core, VeskDrawable *drawable, int brush_opacity,
                                int image_opacity, int brush_mask_mode, double scale,
                                int application_mode)
{
  vesk_return_if_fail (core != nullptr && canvas_buffer != nullptr);
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));
  // Without an alpha channel there is no transparency to replace, so the dab is pasted in normal
  // mode instead.
  if (!drawable->has_alpha)
    {
      paint_core_paste_canvas (core, drawable, brush_opacity, image_opacity, NORMAL_MODE,
                               brush_mask_mode, scale, application_mode);
      return;
    }
  MaskBuf *mask = paint_core_get_brush_mask (core, brush_mask_mode, scale);
  VeskImage *image = drawable->image;
  if (!image || !mask)
    return;

  set_undo_tiles (drawable, canvas_buffer->x, canvas_buffer->y, canvas_buffer->width,
                  canvas_buffer->height);

  PixelRegion maskPR;
  if (application_mode == CONTINUOUS)
    {
      dab_to_coverage_tiles (core, mask, brush_opacity);
      pixel_region_init (&maskPR, canvas_tiles, canvas_buffer->x, canvas_buffer->y,
                         canvas_buffer->width, canvas_buffer->height, FALSE);
    }
  else
    {
      // The region points into a cached mask that later dabs use again. An opacity below 255 is
      // therefore scaled into replace_mask, since scaling in place would fade the cached mask
      // further with every dab.
      mask_region (core, mask, &maskPR);
      if (brush_opacity != 255)
        {
          const int w = canvas_buffer->width, h = canvas_buffer->height;
          replace_mask.resize (size_t (w) * size_t (h));
          for (int row = 0; row < h; row++)
            scale_pixels (maskPR.data + row * maskPR.rowstride, replace_mask.data () + row * w, w,
                          brush_opacity);
          // Points the region at the scaled copy, whose rows are exactly w wide. It stays valid
          // through the replace below, as nothing resizes the vector before that.
          pixel_region_init_data (&maskPR, replace_mask.data (), 1, w, 0, 0, w, h);
        }
    }

  PixelRegion srcPR;
  canvas_region (&srcPR);
  vesk_image_replace_image (image, drawable, &srcPR, FALSE, image_opacity, &maskPR,
                            canvas_buffer->x, canvas_buffer->y);
  grow_dirty_box_and_update (core, drawable);
}

void paint_core_color_area_with_pixmap (PaintCore *core, VeskImage *image,
                                        VeskDrawable *drawable, TempBuf *area, double scale,
                                        int brush_mask_mode)
{
  vesk_return_if_fail (core != nullptr && area != nullptr);
  if (!core->brush || !VESK_IS_BRUSH_PIXMAP (core->brush))
    {
      g_log (nullptr, G_LOG_LEVEL_CRITICAL, "file %s: line %d (%s): assertion `%s' failed.",
             "paint_core", __LINE__, "paint_core_color_area_with_pixmap",
             "VESK_IS_BRUSH_PIXMAP (paint_core->brush)");
      return;
    }
  TempBuf *pixmap = paint_core_sized_pixmap (VESK_BRUSH_PIXMAP (core->brush)->pixmap, scale);
  // Only SOFT dabs take their alpha from the brush mask here; for the other modes the pixmap is
  // laid on opaque and the paste alone shapes the dab.
  MaskBuf *mask = brush_mask_mode == SOFT ? paint_core_sized_mask (core->brush->mask, scale)
                                          : nullptr;
  if (!pixmap || pixmap->width <= 0 || pixmap->height <= 0 || pixmap->bytes < 3)
    return;
  if (mask && (mask->width <= 0 || mask->height <= 0))
    mask = nullptr;

  const int pw = pixmap->width, ph = pixmap->height;
  const int ox = trunc_coord (core->cur_x) - (pw >> 1);
  const int oy = trunc_coord (core->cur_y) - (ph >> 1);
  const guchar *colours = temp_buf_data (pixmap);
  const guchar *mask_data = mask ? mask_buf_data (mask) : nullptr;
  guchar *d = temp_buf_data (area);
  const int bytes = area->bytes;
  // The area is a pixel larger than the pixmap on each side, so offsets may be -1 or equal to the
  // size. The remainder in C++ keeps the sign of the dividend; adding n makes -1 with n = 10 read
  // column 9.
  auto wrap = [] (int v, int n) { return ((v % n) + n) % n; };
  for (int r = 0; r < area->height; r++)
    {
      const int sy = wrap (area->y + r - oy, ph);
      const guchar *row = colours + size_t (sy) * size_t (pw) * size_t (pixmap->bytes);
      for (int i = 0; i < area->width; i++, d += bytes)
        {
          const int sx = wrap (area->x + i - ox, pw);
          d[bytes - 1] = mask_data
                           ? mask_data[(sy % mask->height) * mask->width + sx % mask->width]
                           : 255;
          vesk_image_transform_color (image, drawable, row + sx * pixmap->bytes, d, COLOR_RGB);
        }
    }
}

// The caller has to pass the returned mode on to the paste. Pixmap and gradient colours change
// from dab to dab, and CONTINUOUS would repaint the overlapped part of earlier dabs in the newest
// colour, since it lays the whole coverage over the pre-stroke image.
int paint_core_color_area (PaintCore *core, VeskImage *image, VeskDrawable *drawable,
                           TempBuf *area, double scale, int brush_mask_mode,
                           gboolean gradient_colour, int mode)
{
  if (VESK_IS_BRUSH_PIXMAP (core->brush))
    {
      paint_core_color_area_with_pixmap (core, image, drawable, area, scale, brush_mask_mode);
      return INCREMENTAL;
    }
  guchar col[MAX_CHANNELS] = { 0, 0, 0, 0 };
  if (!gradient_colour)
    {
      vesk_image_get_foreground (image, drawable, col);
      col[area->bytes - 1] = 255;
    }
  else
    {
      double r = 0, g = 0, b = 0, a = 1;
      // The pressure is the position in the gradient, and the gradient's own alpha becomes the
      // dab's.
      grad_get_color_at (core->cur_pressure, &r, &g, &b, &a);
      const guchar rgb[3] = { guchar (r * 255), guchar (g * 255), guchar (b * 255) };
      vesk_image_transform_color (image, drawable, rgb, col, COLOR_RGB);
      col[area->bytes - 1] = guchar (a * 255);
      mode = INCREMENTAL;
    }
  color_pixels (temp_buf_data (area), col, area->width * area->height, area->bytes);
  return mode;
}

void paint_core_get_color_from_gradient (PaintCore *core, double gradient_length, double *r,
                                         double *g, double *b, double *a, int mode)
{
  const double distance = core->distance;
  const double y = distance / gradient_length;
  const double q = y / gradient_length;
  double pos;
  if (q <= 1.0)
    pos = (mode == ONCE_FORWARD || mode == LOOP_TRIANGLE) ? 1.0 - q : q;
  else
    {
      // For LOOP_TRIANGLE odd passes rise and even ones fall, continuing the falling first pass: q
      // = 0.25 gives 0.75, q = 1.25 gives 0.25 and q = 2.25 gives 0.75, so the colours meet
      // without a jump at each turn.
      const double n = std::floor (q);
      const bool odd = std::fmod (n, 2.0) == 1.0;
      if (mode == LOOP_SAWTOOTH || odd)
        pos = q - n;
      else if (mode == LOOP_TRIANGLE)
        pos = 1.0 - std::fmod (y, gradient_length) / gradient_length;
      else
        pos = q;
    }
  // Without an active gradient the lookup writes nothing: opaque black.
  *r = *g = *b = 0.0;
  *a = 1.0;
  grad_get_color_at (pos, r, g, b, a);
  if ((mode == ONCE_FORWARD || mode == ONCE_BACKWARD) && q > 1.0)
    *a = 0.0;
}

TempBuf *paint_core_subsample_mask (TempBuf *mask, double x, double y)
{
  if (x < 0)
    x += mask->width;
  if (y < 0)
    y += mask->height;
  // Rounds the fraction of the position to quarters: 10.5 gives int (4 · 0.625) = 2, the kernel
  // that leaves the mask unshifted, while 10.0 gives 0, half a pixel to the left. A fraction of
  // 0.9 reaches 4, which is why there are five phases and not four.
  const int ix = std::clamp (int (4.0 * (x - std::floor (x) + 0.125)), 0, 4);
  const int iy = std::clamp (int (4.0 * (y - std::floor (y) + 0.125)), 0, 4);

  if (mask->serial == last_brush_mask && kernel_brushes[iy][ix] && !cache_invalid)
    return kernel_brushes[iy][ix];

  // A new or changed source makes all 25 phases stale, not just the one wanted. They must go
  // before the serial is updated and the flag cleared, or old kernels would pass for current ones.
  if (mask->serial != last_brush_mask || cache_invalid)
    for (auto &row : kernel_brushes)
      for (MaskBuf *&entry : row)
        {
          mask_buf_free (entry);
          entry = nullptr;
        }
  last_brush_mask = mask->serial;
  cache_invalid = false;

  const int w = mask->width, h = mask->height;
  const int dw = w + 2;
  MaskBuf *dest = mask_buf_new (dw, h + 2);
  // The cache owns the mask; callers may use it until the source changes or is marked stale.
  kernel_brushes[iy][ix] = dest;
  const guchar *src = mask_buf_data (mask);
  const auto &k = subsample_kernels.k[iy][ix];
  // Sums of non-negative terms: clamping once at the end equals clamping
  // after every term.
  std::vector<int> sums (size_t (dw) * size_t (h + 2), 0);
  for (int i = 0; i < h; i++)
    for (int j = 0; j < w; j++)
      {
        // Each source pixel is spread over a 3 × 3 block, which is why the result is two larger.
        // The rounding can exceed a byte: four neighbours of 255 at weight 64 give (255 · 64 +
        // 128) >> 8 = 64 each, 256 together, hence the limit below.
        const int s = src[i * w + j];
        if (s == 0)
          continue;
        int *d = sums.data () + i * dw + j;
        for (int r = 0; r < 3; r++, d += dw)
          for (int c = 0; c < 3; c++)
            d[c] += (s * k[r][c] + 128) >> 8;
      }
  guchar *out = mask_buf_data (dest);
  for (size_t n = 0; n < sums.size (); n++)
    out[n] = guchar (std::min (255, sums[n]));
  return dest;
}

TempBuf *paint_core_solidify_mask (TempBuf *mask)
{
  if (mask->serial == last_solid_brush && solid_brush && !solid_invalid)
    return solid_brush;
  mask_buf_free (solid_brush);
  const int w = mask->width, h = mask->height;
  solid_brush = mask_buf_new (w + 2, h + 2);
  last_solid_brush = mask->serial;
  solid_invalid = false;
  const guchar *src = mask_buf_data (mask);
  // Skips the first row and one column, so the mask sits one pixel in, as the unshifted kernel
  // would put it. For a width of 10 the first pixel goes to index 12 + 1 = 13.
  guchar *d = mask_buf_data (solid_brush) + (w + 2) + 1;
  for (int i = 0; i < h; i++, d += w + 2)
    for (int j = 0; j < w; j++)
      d[j] = src[i * w + j] ? 255 : 0;
  return solid_brush;
}

TempBuf *paint_core_pressurize_mask (TempBuf *mask, double x, double y, double pressure)
{
  TempBuf *sub = paint_core_subsample_mask (mask, x, y);
  // At a rounded 50 % the factor 2 · pressure is 1 and the table would change next to nothing, so
  // the cached mask itself is returned. This is the usual path for the core pointer.
  if (int (100 * pressure + 0.5) == 50)
    return sub;
  // The table does the scaling once per value instead of once per pixel. At pressure 0.25 a mask
  // value of 200 becomes 100; at 0.8 it would be 320 and stops at 255.
  for (int i = 0; i < 256; i++)
    pressure_table[i] = guchar (std::clamp (std::trunc (2 * pressure * i), 0.0, 255.0));
  pressure_brush = temp_buf_resize (pressure_brush, 1, 0, 0, sub->width, sub->height);
  const guchar *s = mask_buf_data (sub);
  guchar *d = mask_buf_data (pressure_brush);
  const size_t n = size_t (sub->width) * size_t (sub->height);
  for (size_t i = 0; i < n; i++)
    d[i] = pressure_table[s[i]];
  return pressure_brush;
}

// Needs at least one coordinate pair. paint_core_non_gui_stroke relies on the paint function and
// last point set here, so it may follow only when the result is TRUE.
gboolean paint_core_non_gui_begin (VeskDrawable *drawable, const double *points,
                                   PaintFunc paint_func)
{
  PaintCore *core = &static_paint_core;
  if (!paint_core_init (core, drawable, points[0], points[1]))
    return FALSE;
  core->paint_func = paint_func;
  // Each entry sets the flag it wants, so that a stroke never depends on
  // the entry called before it.
  core->flags = 0;
  core->start_x = core->last_x = points[0];
  core->start_y = core->last_y = points[1];
  return TRUE;
}

void paint_core_non_gui_stroke (VeskDrawable *drawable, int num_points, const double *points,
                                gboolean first_dab)
{
  PaintCore *core = &static_paint_core;
  // The core already stands at the first point, which is why the loop below starts with the
  // second. A single point without this dab paints nothing and leaves no undo step.
  if (first_dab)
    core->paint_func (core, drawable, PAINT_MOTION);
  for (int i = 1; i < num_points; i++)
    {
      core->cur_x = points[i * 2];
      core->cur_y = points[i * 2 + 1];
      paint_core_interpolate (core, drawable);
      // Position is enough: pressure and tilt keep the constants of paint_core_init throughout a
      // procedure's stroke.
      core->last_x = core->cur_x;
      core->last_y = core->cur_y;
    }
  paint_core_finish (core, drawable, -1);
  paint_core_cleanup ();
}

// Takes image coordinates. The layer's right and bottom edges are exclusive, and an empty
// selection mask means that nothing is selected, which lets paint through everywhere.
bool paint_core_paints_at (VeskImage *image, VeskDrawable *layer, int x, int y)
{
  return x >= layer->offset_x && y >= layer->offset_y && x < layer->offset_x + layer->width
         && y < layer->offset_y + layer->height
         && (vimage_mask_is_empty (image) || vimage_mask_value (image, x, y));
}

int paint_core_context_opacity ()
{
  return int (255 * vesk_context_get_opacity (vesk_context_get_current ()));
}

int paint_core_context_paint_mode ()
{
  return vesk_context_get_paint_mode (vesk_context_get_current ());
}

int paint_core_pressure_opacity (int opacity, double pressure)
{
  // Pressure 0.5 leaves the opacity as it is. With an opacity of 200, pressure 0.25 gives 100, and
  // 0.8 would give 320 and is held at 255.
  return std::min (255, int (2 * opacity * pressure));
}

double paint_core_pressure_scale (const PaintCore *core, const PressureOptions *pressure_options)
{
  return pressure_options->size ? core->cur_pressure : 1.0;
}

int paint_core_stroke_opacity (const PaintCore *core, const PressureOptions *pressure_options)
{
  int opacity = paint_core_context_opacity ();
  if (pressure_options->opacity)
    opacity = paint_core_pressure_opacity (opacity, core->cur_pressure);
  return opacity;
}

// ---------------------------------------------------------------------------
// The tool side: the handlers every brush tool shares.

namespace {

constexpr int SHIFT = GDK_SHIFT_MASK;
constexpr int CONTROL = GDK_CONTROL_MASK;
constexpr int ALT = GDK_MOD1_MASK;

constexpr int CURSOR_PENCIL = 86;
constexpr int CURSOR_TOP_LEFT_ARROW = 132;
constexpr int CURSOR_DROPPER = 160;

// Pressure and tilt of an event; the core pointer reports none.
void event_axes (GdkEvent *event, GdkDevice *device, double *pressure, double *xtilt,
                 double *ytilt)
{
  // Each axis falls back on its own, so a device without tilt still delivers pressure. The
  // substitute 0.5 is the neutral value of the pressure formulas, which double it.
  if (!device || !gdk_event_get_axis (event, GDK_AXIS_PRESSURE, pressure))
    *pressure = 0.5;
  if (!device || !gdk_event_get_axis (event, GDK_AXIS_XTILT, xtilt))
    *xtilt = 0;
  if (!device || !gdk_event_get_axis (event, GDK_AXIS_YTILT, ytilt))
    *ytilt = 0;
}

// The Shift line from the last point: 45 degrees with Control and Alt,
// vertical with Alt, horizontal with Control.
void constrain_line (PaintCore *core, int state)
{
  // Both keys are tested first, or the single-key cases would catch them. The two distances are
  // averaged and keep their signs: dx = 10 and dy = -4 become 7 and -7.
  if ((state & CONTROL) && (state & ALT))
    {
      const double dx = core->cur_x - core->last_x, dy = core->cur_y - core->last_y;
      const double l = 0.5 * (std::fabs (dx) + std::fabs (dy));
      core->cur_x = dx >= 0 ? core->last_x + l : core->last_x - l;
      core->cur_y = dy >= 0 ? core->last_y + l : core->last_y - l;
    }
  else if (state & ALT)
    core->cur_x = core->last_x;
  else if (state & CONTROL)
    core->cur_y = core->last_y;
}

void copy_cur_to_last (PaintCore *core)
{
  core->last_x = core->cur_x;
  core->last_y = core->cur_y;
  core->last_pressure = core->cur_pressure;
  core->last_xtilt = core->cur_xtilt;
  core->last_ytilt = core->cur_ytilt;
}

void paint_core_pick_color (VeskDrawable *drawable, int x, int y, int state)
{
  guchar *color = vesk_drawable_get_color_at (drawable, x, y);
  if (!color)
    return;
  // Control picks the foreground; otherwise the background is set, which is the case for Alt
  // alone.
  if (state & CONTROL)
    palette_set_foreground (color[0], color[1], color[2]);
  else
    palette_set_background (color[0], color[1], color[2]);
  g_free (color);
}

VeskDrawable *display_drawable (VDisplay *display)
{
  return display && display->image ? vesk_image_active_drawable (display->image) : nullptr;
}

void paint_core_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *core = static_cast<PaintCore *> (tool->private_data);
  VeskDrawable *drawable = display_drawable (display);
  // A second press while a stroke runs (two devices) would lose its undo.
  if (!drawable || tool->state == ACTIVE)
    return;

  double x, y;
  vdisplay_untransform_coords_f (display, bevent->x, bevent->y, &x, &y, TRUE);
  if (!paint_core_init (core, drawable, x, y))
    return;

  double pressure, xtilt, ytilt;
  event_axes (reinterpret_cast<GdkEvent *> (bevent), bevent->device, &pressure, &xtilt, &ytilt);
  core->cur_pressure = pressure;
  core->cur_xtilt = xtilt;
  core->cur_ytilt = ytilt;
  core->state = int (bevent->state);

  // Compared before tool->display is updated below: the status bar context belongs to a display
  // and has to be fetched again when the tool moves to another one.
  if (tool->display != display && display->statusbar)
    core->context_id = int (vdisplay_status_context (display, "paint"));

  // The last point is in the coordinates of the display's image, so a line can only continue a
  // stroke made on the same display; elsewhere Shift starts an ordinary stroke.
  const bool line = tool->display == display && (bevent->state & SHIFT);
  if (line)
    {
      core->start_x = core->last_x;
      core->start_y = core->last_y;
      core->start_pressure = core->last_pressure;
      core->start_xtilt = core->last_xtilt;
      core->start_ytilt = core->last_ytilt;
      constrain_line (core, int (bevent->state));
    }
  else
    {
      core->start_x = core->last_x = x;
      core->start_y = core->last_y = y;
      core->start_pressure = core->last_pressure = pressure;
      core->start_xtilt = core->last_xtilt = xtilt;
      core->start_ytilt = core->last_ytilt = ytilt;
    }

  tool->state = ACTIVE;
  tool->display = display;
  tool->paused_count = 0;
  vdisplays_selection_visibility (display->image, SELECTION_PAUSE);

  if (display->canvas && gtk_widget_get_window (display->canvas))
    gdk_pointer_grab (gtk_widget_get_window (display->canvas), FALSE,
                      GdkEventMask (perfectmouse ? 0x220 : 0x228), nullptr, nullptr,
                      bevent->time);

  core->paint_func (core, drawable, PAINT_INIT);

  // Picking comes after the grab and the state change, so that motion goes on picking and the
  // release ends it like a stroke. No dab is painted, so the dirty box stays empty and no undo
  // step results.
  if (core->pick_colors && !(bevent->state & SHIFT) && (bevent->state & (CONTROL | ALT)))
    {
      paint_core_pick_color (drawable, trunc_coord (x), trunc_coord (y), int (bevent->state));
      core->picking = TRUE;
      return;
    }
  core->picking = FALSE;

  if (line)
    {
      // The outline is taken off first, so that the stroke does not paint underneath it.
      if (core->draw_core)
        draw_core_pause (core->draw_core, tool);
      paint_core_interpolate (core, drawable);
      copy_cur_to_last (core);
    }
  else if (!(core->last_x == core->cur_x && core->last_y == core->cur_y
             && !VESK_BRUSH_GET_CLASS (core->brush)->want_null_motion (core)))
    {
      // Without a line the last and current points are equal here, so want_null_motion alone
      // decides whether the press itself leaves a dab. The brush is chosen at this place because
      // paint_core_interpolate, which does it for other dabs, is not involved.
      if (core->flags & PAINT_CORE_SELECT_BRUSH)
        core->brush = choose_brush (core);
      core->paint_func (core, drawable, PAINT_MOTION);
    }
  vdisplay_flush_now (display);
}

void paint_core_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *core = static_cast<PaintCore *> (tool->private_data);
  VeskDrawable *drawable = display_drawable (display);
  if (display->image)
    vdisplays_selection_visibility (display->image, SELECTION_RESUME);
  gdk_pointer_ungrab (bevent->time);
  gdk_flush ();
  // The paint function gets its last call while the undo tiles are still there; paint_core_finish
  // gives them away afterwards.
  if (drawable)
    core->paint_func (core, drawable, PAINT_FINISH);
  if (core->draw_core)
    draw_core_stop (core->draw_core, tool);
  tool->state = INACTIVE;
  core->picking = FALSE;
  if (drawable)
    paint_core_finish (core, drawable, tool->ID);
  vdisplays_flush ();
}

void paint_core_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  auto *core = static_cast<PaintCore *> (tool->private_data);
  VeskDrawable *drawable = display_drawable (display);
  if (!drawable || tool->state != ACTIVE)
    return;
  // Writes straight into the current position; the last one stays at the previous event until the
  // segment has been painted.
  vdisplay_untransform_coords_f (display, mevent->x, mevent->y, &core->cur_x, &core->cur_y,
                                 TRUE);
  if (core->picking)
    {
      paint_core_pick_color (drawable, trunc_coord (core->cur_x), trunc_coord (core->cur_y),
                             int (mevent->state));
      // Returns before the last point is updated, so dragging while picking does not move the
      // start of the next Shift line.
      return;
    }
  event_axes (reinterpret_cast<GdkEvent *> (mevent), mevent->device, &core->cur_pressure, &core->cur_xtilt,
              &core->cur_ytilt);
  core->state = int (mevent->state);
  paint_core_interpolate (core, drawable);
  vdisplay_flush_now (display);
  copy_cur_to_last (core);
}

void paint_core_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  auto *core = static_cast<PaintCore *> (tool->private_data);
  // Paused before cur_x and cur_y change below, since paint_core_draw takes its line from these
  // very fields.
  if (core->draw_core)
    draw_core_pause (core->draw_core, tool);
  if (core->context_id)
    vdisplay_status_pop (display, guint (core->context_id));
  VeskImage *image = display->image;
  VeskLayer *layer = image ? vesk_image_get_active_layer (image) : nullptr;
  if (!layer)
    return;

  int cursor;
  if (tool->display == display && (mevent->state & SHIFT))
    {
      cursor = CURSOR_PENCIL;
      vdisplay_untransform_coords_f (display, mevent->x, mevent->y, &core->cur_x, &core->cur_y,
                                     TRUE);
      constrain_line (core, int (mevent->state));
      const double dx = core->cur_x - core->last_x, dy = core->cur_y - core->last_y;
      char text[128];
      if (display->dot_for_dot)
        g_snprintf (text, sizeof text, "%.1f %s", std::sqrt (dx * dx + dy * dy), _("pixels"));
      else
        {
          // The unit's digits and symbol come from a user file: they are
          // arguments, never part of the format.
          const int unit = image->unit;
          const int digits = std::clamp (vesk_unit_get_digits (unit), 0, 6);
          const char *symbol = vesk_unit_get_symbol (unit);
          // Each axis is divided by its own resolution before the length is taken, as the two may
          // differ. With dx = 300, dy = 400 and a resolution of 100 both ways the root is 5, which
          // the unit's factor then converts.
          const double xr = dx / image->xresolution, yr = dy / image->yresolution;
          g_snprintf (text, sizeof text, "%.*f %s", digits,
                      vesk_unit_get_factor (unit) * std::sqrt (xr * xr + yr * yr),
                      symbol ? symbol : "");
        }
      vdisplay_status_push (display, guint (core->context_id), text);
      if (core->draw_core)
        {
          if (!core->draw_core->gc && display->canvas && gtk_widget_get_window (display->canvas))
            draw_core_start (core->draw_core, gtk_widget_get_window (display->canvas), tool);
          else
            draw_core_draw (core->draw_core, tool);   // paused above, however often
        }
    }
  else if (core->pick_colors && !(mevent->state & SHIFT) && (mevent->state & (CONTROL | ALT)))
    cursor = CURSOR_DROPPER;
  else
    {
      int x, y;
      vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, TRUE,
                                   FALSE);
      cursor = paint_core_paints_at (image, VESK_DRAWABLE (layer), x, y) ? CURSOR_PENCIL
                                                                        : CURSOR_TOP_LEFT_ARROW;
    }
  vdisplay_install_tool_cursor (display, cursor);
}

// A halt in the middle of a stroke keeps what was painted undoable and
// gives the selection outline back, as the release would have.
void paint_core_control (Tool *tool, int action, VDisplay *display)
{
  if (action != HALT)
    return;
  auto *core = static_cast<PaintCore *> (tool->private_data);
  // The halt may come with a display other than the one being painted on, so the tool's own
  // display takes precedence.
  VDisplay *stroke_display = tool->display ? tool->display : display;
  VeskDrawable *drawable = display_drawable (stroke_display);
  if (drawable)
    core->paint_func (core, drawable, PAINT_FINISH);
  if (core->draw_core)
    draw_core_stop (core->draw_core, tool);
  if (tool->state == ACTIVE)
    {
      gdk_pointer_ungrab (GDK_CURRENT_TIME);
      if (stroke_display && stroke_display->image)
        vdisplays_selection_visibility (stroke_display->image, SELECTION_RESUME);
      // Has to come before the cleanup at the end, which destroys the undo tiles; in the other
      // order the painted pixels could no longer be undone.
      if (drawable && !core->picking)
        paint_core_finish (core, drawable, tool->ID);
      tool->state = INACTIVE;
      core->picking = FALSE;
    }
  paint_core_cleanup ();
}

void paint_core_draw (Tool *tool)
{
  auto *core = static_cast<PaintCore *> (tool->private_data);
  VDisplay *display = tool->display;
  DrawCore *draw = core->draw_core;
  // Without a graphics context the outline has not been started and there is no window to draw in.
  if (!draw || !draw->gc || !display)
    return;
  int lx, ly, cx, cy;
  vdisplay_transform_coords (display, trunc_coord (core->last_x), trunc_coord (core->last_y),
                             &lx, &ly, TRUE);
  vdisplay_transform_coords (display, trunc_coord (core->cur_x), trunc_coord (core->cur_y), &cx,
                             &cy, TRUE);
  for (auto [x, y] : { std::pair{ lx, ly }, std::pair{ cx, cy } })
    {
      // The arms are measured after the transform, so the crosses at both ends keep their size on
      // the screen at every zoom.
      gdk_draw_line (draw->win, draw->gc, x - 7, y, x + 7, y);
      gdk_draw_line (draw->win, draw->gc, x, y - 7, x, y + 7);
    }
  gdk_draw_line (draw->win, draw->gc, lx, ly, cx, cy);
}

} // namespace

Tool *paint_core_new (int tool_type)
{
  Tool *tool = tools_new_tool (tool_type);
  // Zeroed, so paint_func is null and has to be set by the tool before the first press, as
  // paint_core_new_picking does.
  auto *core = g_new0 (PaintCore, 1);
  core->draw_core = draw_core_new (paint_core_draw);
  tool->private_data = core;
  tool->button_press_func = paint_core_button_press;
  tool->button_release_func = paint_core_button_release;
  tool->motion_func = paint_core_motion;
  tool->cursor_update_func = paint_core_cursor_update;
  tool->control_func = paint_core_control;
  return tool;
}

Tool *paint_core_new_picking (int tool_type, PaintFunc paint_func)
{
  Tool *tool = paint_core_new (tool_type);
  auto *core = static_cast<PaintCore *> (tool->private_data);
  core->paint_func = paint_func;
  core->pick_colors = TRUE;
  // Lets the brush class choose a brush for each dab; cores without the flag keep the brush that
  // was active when the stroke began.
  core->flags |= PAINT_CORE_SELECT_BRUSH;
  return tool;
}

void paint_core_free (Tool *tool)
{
  auto *core = static_cast<PaintCore *> (tool->private_data);
  if (!core)
    return;
  // The outline has to stop while both the draw core and the tool still exist, because both are
  // passed to it.
  if (tool->state == ACTIVE && core->draw_core)
    draw_core_stop (core->draw_core, tool);
  draw_core_free (core->draw_core);
  paint_core_cleanup ();
  g_free (core);
  // A second call finds the null pointer and returns early.
  tool->private_data = nullptr;
}
