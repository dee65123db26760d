// The clone tool and its non-interactive stroke.

#include "paint/clone.h"

#include "platform/intl.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "paint/paint_core.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_region.h"
#include "pixels/temp_buf.h"
#include "resources/patterns.h"
#include "tools/tools.h"
#include "model/vimage_mask.h"
#include "model/layer.h"
#include "display/vdisplay_ops.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay.h"
#include "tools/draw_core.h"
#include "tools/paint_options.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Paints dabs whose pixels come from another spot of a drawable or from a tiled pattern. The paint
// core drives clone_paint_func through init, motion and finish; Control picks the source, while a
// plain dab turns source point minus brush position into an offset that clone_motion applies. The
// non-interactive entry points reach the same clone_motion through statics of their own, with one
// offset for the whole stroke. Source, offset and cross position are shared state that outlives a
// tool, and the options exist only once clone_tool_new has run.
CloneOptions *clone_options;

// The clone source, one for the whole program.
VeskDrawable *src_drawable;
// Zero while no source is connected.
gulong src_destroy_handler;
int src_x, src_y;

int src_display_ID = -1;   // the source's display, looked up by ID
int first = TRUE;          // the next dab sets the offset from the source point
// Added to a drawable position to get the source position. Aligned strokes keep it from one stroke
// to the next, because first then stays FALSE.
int offset_x, offset_y;
// The source point at the start of a non-aligned stroke, put back at its end.
int saved_x, saved_y;
// Canvas position of the source cross, written by place_cross and read by clone_draw.
int cross_x, cross_y;

// Nothing here writes to this, so non-interactive strokes ignore the pressure settings chosen in
// the tool options.
PressureOptions non_gui_pressure_options;
VeskDrawable *non_gui_source;
int non_gui_type;
int non_gui_offset_x, non_gui_offset_y;

// Forgets the source when its drawable is destroyed, so later image dabs find none and paint
// nothing instead of following a dangling pointer.
void on_source_destroyed (gpointer, gpointer)
{
  src_drawable = nullptr;
  src_destroy_handler = 0;
}

void set_source (VeskDrawable *drawable)
{
  if (src_drawable == drawable)
    return;
  // The handler id belongs to the old drawable, so it goes before the pointer changes. Left
  // connected, the old drawable's destruction would clear the new source.
  if (src_drawable && src_destroy_handler)
    g_signal_handler_disconnect (src_drawable, src_destroy_handler);
  src_drawable = drawable;
  src_destroy_handler = drawable ? g_signal_connect (drawable, "destroy",
                                                     G_CALLBACK (on_source_destroyed), nullptr)
                                 : 0;
}

// The C++ remainder takes the sign of v, so n is added before a second remainder: wrap (-3, 8)
// goes through -3 and 5 to 5. n must be above zero.
inline int wrap (int v, int n)
{
  return ((v % n) + n) % n;
}

void clone_image_area (PaintCore *core, VeskDrawable *drawable, VeskDrawable *source,
                       TempBuf *area, int ox, int oy, bool *painted)
{
  // Clips the shifted area to the source. With area->x 10, width 20 and ox -15, the wanted columns
  // are -5 to 15, so x1 is 0, x2 is 15 and dx below becomes 5: the first five columns of the area
  // are left as the caller cleared them.
  const int x1 = std::clamp (area->x + ox, 0, source->width);
  const int x2 = std::clamp (area->x + ox + area->width, 0, source->width);
  const int y1 = std::clamp (area->y + oy, 0, source->height);
  const int y2 = std::clamp (area->y + oy + area->height, 0, source->height);
  if (x2 <= x1 || y2 <= y1)
    return;
  *painted = true;

  const int w = x2 - x1, h = y2 - y1;
  const int sbytes = source->bytes;
  const guchar *src;
  int src_stride;
  // The other drawable's pixels, in a buffer kept between dabs.
  static std::vector<guchar> copy;
  if (source == drawable)
    {
      // Cloning within one drawable takes the paint core's original image instead of the live
      // tiles. The stride comes from the returned buffer's own width.
      TempBuf *orig = paint_core_get_orig_image (core, drawable, x1, y1, x2, y2);
      src = temp_buf_data (orig);
      src_stride = orig->width * sbytes;
    }
  else
    {
      // Rows are packed without padding, and the vector keeps its capacity, so dabs of similar
      // size need no new allocation.
      copy.resize (size_t (w) * size_t (h) * size_t (sbytes));
      PixelRegion srcPR;
      pixel_region_init (&srcPR, source->tiles, x1, y1, w, h, FALSE);
      for (int r = 0; r < h; r++)
        pixel_region_get_row (&srcPR, x1, y1 + r, w, copy.data () + size_t (r) * w * sbytes, 1);
      src = copy.data ();
      src_stride = w * sbytes;
    }

  const int dx = x1 - (area->x + ox), dy = y1 - (area->y + oy);
  const int dbytes = area->bytes;
  guchar *dest = temp_buf_data (area);
  VeskImage *src_image = source->image;
  for (int r = 0; r < h; r++)
    {
      const guchar *s = src + size_t (r) * src_stride;
      guchar *d = dest + (size_t (dy + r) * area->width + dx) * dbytes;
      for (int i = 0; i < w; i++, s += sbytes, d += dbytes)
        {
          guchar rgb[3];
          // Colours go through RGB because source and destination may differ in type: the source
          // image decodes the pixel, then the destination's image encodes it into d.
          vesk_image_get_color (src_image, source->type, rgb, s);
          vesk_image_transform_color (drawable->image, drawable, rgb, d, COLOR_RGB);
          // The last byte of an area pixel is its alpha. It follows the source's alpha, so
          // transparent parts clone as transparent; a source without alpha counts as opaque.
          d[dbytes - 1] = source->has_alpha ? s[sbytes - 1] : 255;
        }
    }
}

// Fills the whole area, so it needs no clearing first. Tiles are anchored at the drawable's origin
// and shifted by the offset: area->x 10, ox 5 and a pattern 8 wide start at pattern column 7. That
// keeps neighbouring dabs seamless.
void clone_pattern_area (VeskDrawable *drawable, VPattern *pattern, TempBuf *area, int ox, int oy)
{
  TempBuf *pixels = pattern->pixels;
  const int pw = pixels->width, ph = pixels->height, pbytes = pixels->bytes;
  const guchar *p = temp_buf_data (pixels);
  guchar *d = temp_buf_data (area);
  const int dbytes = area->bytes;
  const int type = pbytes == 3 ? COLOR_RGB : COLOR_GRAY;
  for (int r = 0; r < area->height; r++)
    {
      const guchar *row = p + size_t (wrap (area->y + r + oy, ph)) * pw * pbytes;
      for (int i = 0; i < area->width; i++, d += dbytes)
        {
          vesk_image_transform_color (drawable->image, drawable,
                                      row + wrap (area->x + ox + i, pw) * pbytes, d, type);
          d[dbytes - 1] = 255;
        }
    }
}

bool pattern_usable (VPattern *pattern)
{
  // A zero width or height would make wrap divide by zero, and clone_pattern_area can only read
  // one byte as grey or three as RGB.
  return pattern && pattern->pixels && pattern->pixels->width > 0 && pattern->pixels->height > 0
         && (pattern->pixels->bytes == 1 || pattern->pixels->bytes == 3);
}

void clone_motion (PaintCore *core, VeskDrawable *drawable, VeskDrawable *source,
                   PressureOptions *pressure_options, int type, int ox, int oy)
{
  // Only image clones need a source; pattern clones go on without one.
  if (type == IMAGE_CLONE && (!source || !source->image))
    return;
  if (!drawable->image)
    return;
  const double scale = paint_core_pressure_scale (core, pressure_options);
  TempBuf *area = paint_core_get_paint_area (core, drawable, scale);
  if (!area)
    return;

  if (type == IMAGE_CLONE)
    {
      // Pixels that fall outside the source are never written, so they must start with zero alpha.
      std::memset (temp_buf_data (area), 0,
                   size_t (area->width) * size_t (area->height) * size_t (area->bytes));
      bool painted = false;
      clone_image_area (core, drawable, source, area, ox, oy, &painted);
      // The dab lies wholly outside the source, so there is nothing to composite.
      if (!painted)
        return;
    }
  else
    {
      VPattern *pattern = get_active_pattern ();
      if (!pattern_usable (pattern))
        return;
      clone_pattern_area (drawable, pattern, area, ox, oy);
    }

  const int opacity = paint_core_stroke_opacity (core, pressure_options);
  paint_core_paste_canvas (core, drawable, opacity, paint_core_context_opacity (),
                           paint_core_context_paint_mode (),
                           pressure_options->pressure ? PRESSURE : SOFT, scale, CONTINUOUS);
}

void *clone_non_gui_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  if (state == PAINT_MOTION)
    clone_motion (core, drawable, non_gui_source, &non_gui_pressure_options, non_gui_type,
                  non_gui_offset_x, non_gui_offset_y);
  return nullptr;
}

} // namespace

// Before the tool exists there is no source, so clone_motion skips each dab of such a stroke.
gboolean clone_non_gui_default (VeskDrawable *drawable, int num_points, double *points)
{
  if (!clone_options)
    return clone_non_gui (drawable, nullptr, IMAGE_CLONE, 0, 0, num_points, points);
  return clone_non_gui (drawable, src_drawable, clone_options->type, src_x, src_y, num_points,
                        points);
}

gboolean clone_non_gui (VeskDrawable *drawable, VeskDrawable *source, int clone_type,
                        double sx, double sy, int num_points, double *points)
{
  // The count is tested first because points[0] and points[1], the first x and y, are read below.
  if (num_points < 1 || !paint_core_non_gui_begin (drawable, points, clone_non_gui_paint_func))
    return FALSE;
  // Set before the stroke runs, since the paint function receives no arguments for them. The
  // offset is fixed from the first point: source (100, 50) and first point (30, 20) give (70, 30)
  // for every dab.
  non_gui_source = source;
  non_gui_type = clone_type;
  non_gui_offset_x = paint_core_coord (sx - points[0]);
  non_gui_offset_y = paint_core_coord (sy - points[1]);
  paint_core_non_gui_stroke (drawable, num_points, points, TRUE);
  return TRUE;
}

namespace {

constexpr int CONTROL = GDK_CONTROL_MASK;

// Works through the global, so clone_options must be assigned before this runs. The button arrays
// are indexed by enum value, which ties their order to CloneType and CloneAlignment.
void clone_options_reset ()
{
  CloneOptions *o = clone_options;
  paint_options_reset (&o->paint_options);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->type_w[o->type_d]), TRUE);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->aligned_w[o->aligned_d]), TRUE);
}

CloneOptions *clone_options_new ()
{
  auto *o = g_new0 (CloneOptions, 1);
  paint_options_init (&o->paint_options, CLONE, clone_options_reset);
  o->paint_options.tool_options.title = _("Clone Tool Options");
  o->type = o->type_d = IMAGE_CLONE;
  o->aligned = o->aligned_d = NON_ALIGNED;
  GtkWidget *vbox = o->paint_options.tool_options.main_vbox;
  const char *sources[] = { _("Image Source"), _("Pattern Source") };
  // Static, so the addresses handed to the radio buttons stay valid after this function returns.
  static int source_values[] = { IMAGE_CLONE, PATTERN_CLONE };
  GtkWidget *frame = tool_options_radio_buttons_new (_("Source"), &o->type, o->type_w, sources,
                                                     source_values, 2);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show (frame);
  const char *alignments[] = { _("Non Aligned"), _("Aligned"), _("Registered") };
  static int alignment_values[] = { NON_ALIGNED, ALIGNED, REGISTERED };
  frame = tool_options_radio_buttons_new (_("Alignment"), &o->aligned, o->aligned_w, alignments,
                                          alignment_values, 3);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show (frame);
  return o;
}

// The source display, or this display when it has gone.
VDisplay *source_display (VDisplay *display)
{
  // Looking the display up by ID gives null once it has closed, where a stored pointer would
  // dangle. The fallback is remembered, so later calls stay with the new display.
  VDisplay *source = src_display_ID >= 0 ? vdisplay_get_by_ID (src_display_ID) : nullptr;
  if (!source)
    {
      source = display;
      src_display_ID = display ? display->ID : -1;
    }
  return source;
}

void place_cross (VDisplay *display)
{
  if (VDisplay *source = source_display (display))
    vdisplay_transform_coords (source, src_x, src_y, &cross_x, &cross_y, TRUE);
}

void clone_draw (Tool *tool)
{
  auto *core = static_cast<PaintCore *> (tool->private_data);
  DrawCore *draw = core->draw_core;
  // Pattern clones have no source point to mark.
  if (!draw || !draw->gc || !clone_options || clone_options->type != IMAGE_CLONE)
    return;
  gdk_draw_line (draw->win, draw->gc, cross_x - 7, cross_y, cross_x + 7, cross_y);
  gdk_draw_line (draw->win, draw->gc, cross_x, cross_y - 7, cross_x, cross_y + 7);
}

void clone_cursor_update (Tool *, GdkEventMotion *mevent, VDisplay *display)
{
  VeskImage *image = display->image;
  VeskLayer *layer = image ? vesk_image_get_active_layer (image) : nullptr;
  int cursor = 132;
  if (layer)
    {
      int x, y;
      vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, TRUE,
                                   FALSE);
      if (paint_core_paints_at (image, VESK_DRAWABLE (layer), x, y))
        cursor = 86;
    }
  // These choices override the ones above, even where the layer cannot be painted. Control comes
  // first because it can supply the missing source.
  if (clone_options && clone_options->type == IMAGE_CLONE)
    {
      if (mevent->state & CONTROL)
        cursor = 34;
      else if (!src_drawable)
        cursor = 167;
    }
  vdisplay_install_tool_cursor (display, cursor);
}

} // namespace

void *clone_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  CloneOptions *o = clone_options;
  if (!o)
    return nullptr;
  VDisplay *display = active_tool ? active_tool->display : nullptr;
  const int x = paint_core_coord (core->cur_x), y = paint_core_coord (core->cur_y);
  switch (state)
    {
    case PAINT_INIT:
      // Control makes this drawable and point the new source. first is set so that the next plain
      // dab measures a fresh offset.
      if (core->state & CONTROL)
        {
          src_display_ID = display ? display->ID : -1;
          set_source (drawable);
          src_x = x;
          src_y = y;
          first = TRUE;
        }
      else if (o->aligned == NON_ALIGNED)
        {
          first = TRUE;
          saved_x = src_x;
          saved_y = src_y;
        }
      // Only warns; the stroke continues and clone_motion drops its dabs.
      if (o->type == PATTERN_CLONE && !get_active_pattern ())
        g_message ("%s", _("No patterns available for this operation."));
      // The cross needs its position before draw_core_start, because clone_draw reads it. Drawing
      // happens on the source's display, which may not be the one being painted.
      place_cross (display);
      if (core->draw_core && active_tool)
        if (GdkWindow *win = vdisplay_canvas_window (source_display (display)))
          draw_core_start (core->draw_core, win, active_tool);
      break;
    case PAINT_MOTION:
      // Dragging with Control moves the source point without painting. The source drawable stays
      // the one chosen at init.
      if (core->state & CONTROL)
        {
          first = TRUE;
          src_x = x;
          src_y = y;
        }
      else
        {
          // Registered strokes copy from the same coordinates. Otherwise the first dab fixes the
          // offset: source (100, 50) and dab (30, 20) give (70, 30), so a dab at (32, 20) reads
          // around (102, 50).
          if (o->aligned == REGISTERED)
            offset_x = offset_y = 0;
          else if (first)
            {
              offset_x = src_x - x;
              offset_y = src_y - y;
              first = FALSE;
            }
          // Moves the source point along with the brush so that the cross follows it.
          src_x = x + offset_x;
          src_y = y + offset_y;
          clone_motion (core, drawable, src_drawable, o->paint_options.pressure_options, o->type,
                        offset_x, offset_y);
        }
      if (core->draw_core && active_tool)
        {
          // clone_draw reads the cross position, so it changes only while drawing is paused.
          draw_core_pause (core->draw_core, active_tool);
          place_cross (display);
          draw_core_resume (core->draw_core, active_tool);
        }
      break;
    case PAINT_FINISH:
      if (core->draw_core && active_tool)
        draw_core_stop (core->draw_core, active_tool);
      // first is still TRUE if no dab measured an offset, as after a stroke with Control held
      // throughout; the newly picked point must then stay. Otherwise the next non-aligned stroke
      // starts from the same source point again.
      if (o->aligned == NON_ALIGNED && !first)
        {
          src_x = saved_x;
          src_y = saved_y;
        }
      break;
    default:
      break;
    }
  return nullptr;
}

Tool *clone_tool_new ()
{
  // The options are built once and shared by later tools. The global is assigned before the reset,
  // which reads it.
  if (!clone_options)
    {
      clone_options = clone_options_new ();
      tools_register (CLONE, &clone_options->paint_options.tool_options);
      clone_options_reset ();
    }
  Tool *tool = paint_core_new (CLONE);
  auto *core = static_cast<PaintCore *> (tool->private_data);
  core->paint_func = clone_paint_func;
  if (core->draw_core)
    core->draw_core->draw_func = clone_draw;
  tool->cursor_update_func = clone_cursor_update;
  return tool;
}

// Options and source stay behind for the next clone tool.
void clone_tool_free (Tool *tool)
{
  paint_core_free (tool);
}
