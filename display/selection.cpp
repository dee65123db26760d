// Marching ants: the inside boundary of the selection drawn as points in
// runs of four white and four black along diagonals, the runs shifting one
// pixel per tick; the outside boundary and the active layer's boundary are
// drawn once per start with stippled lines.

#include "display/selection.h"

#include "config/settings.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/boundary.h"
#include "widgets/color_pixel.h"

#include <cstdlib>
#include <initializer_list>

// Turns the selection's boundaries into canvas segments, sorts the inside ones into eight buckets
// of points, and animates them by redrawing two buckets a tick. One timer per outline drives it: a
// start leads after a short delay to selection_start_marching, which refetches stale boundaries,
// draws everything at phase 0 and installs the repeating timer. Pausing, hiding from view and
// freeing all go through remove_timer. The converted segments depend on zoom, scroll offsets and
// canvas size, so a change of these needs a start with recalc. The stipples, the cycle table and
// the cycle pixmap are shared by all outlines.
static constexpr int BUCKET_STEP = 2048;
// Milliseconds. A new start replaces a pending one, so a burst of starts costs a single fetch of
// the boundaries.
static constexpr guint START_DELAY = 15;

static GdkBitmap *stipples[8] = {};
static gulong cycle_table[8];
static GdkPixmap *shared_cycle_pixmap = nullptr;

static gboolean selection_start_marching (gpointer data);
static gboolean selection_march_timeout (gpointer data);

// Leaves the outline with no timer and state 0. The held id is current because
// selection_start_marching stores the marching timer's id over its own before its one-shot source
// ends.
static void
remove_timer (Selection *select)
{
  if (select->timer)
    g_source_remove (select->timer);
  select->timer = 0;
  select->state = 0;
}

static void
schedule_start (Selection *select)
{
  // Dropping the old timer first keeps it to one per outline; two would advance the phases twice
  // as fast, and only one could be removed later.
  remove_timer (select);
  select->state = 1;
  select->timer = g_timeout_add (START_DELAY, selection_start_marching, select);
}

static void
make_stipples (GdkWindow *win)
{
  // The eight are made together, so the first one stands for the whole set.
  if (stipples[0])
    return;
  for (int k = 0; k < 8; k++)
    {
      // Eight rows of one byte each; the bitmap takes over the contents, so a buffer on the stack
      // will do.
      gchar bits[8];
      for (int r = 0; r < 8; r++)
        bits[r] = gchar (selection_stipple_row (k, r));
      stipples[k] = gdk_bitmap_create_from_data (win, bits, 8, 8);
    }
}

static void
selection_cycle_colormap (Selection *select)
{
  for (int i = 0; i < 8; i++)
    {
      // The % operator keeps the sign of the dividend, hence the added 8. With index_in 1, entry 0
      // gives -1, then 7, and is white, while entries 1 to 4 give 0 to 3 and are black.
      const int d = ((i - select->index_in) % 8 + 8) % 8;
      cycle_table[i] = d <= 3 ? get_color_pixel (0, 0, 0) : get_color_pixel (255, 255, 255);
    }
}

// Made once and handed to later outlines. The colours are read from cycle_table at that moment, so
// selection_cycle_colormap must have run before.
static GdkPixmap *
selection_cycle_pixmap (GdkWindow *win)
{
  if (shared_cycle_pixmap)
    return shared_cycle_pixmap;
  shared_cycle_pixmap = gdk_pixmap_new (win, 8, 8, -1);
  GdkGC *gc = gdk_gc_new (shared_cycle_pixmap);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      {
        GdkColor c = {};
        // The table holds finished pixel values, so only the pixel field counts and no colour is
        // allocated here.
        c.pixel = guint32 (cycle_table[(x + y) % 8]);
        gdk_gc_set_foreground (gc, &c);
        gdk_draw_point (shared_cycle_pixmap, gc, x, y);
      }
  g_object_unref (gc);
  return shared_cycle_pixmap;
}

static GdkGC *
make_gc (GdkWindow *win, gulong fg, gulong bg, gboolean stippled)
{
  GdkGC *gc = gdk_gc_new (win);
  GdkColor c = {};
  c.pixel = guint32 (fg);
  gdk_gc_set_foreground (gc, &c);
  c.pixel = guint32 (bg);
  gdk_gc_set_background (gc, &c);
  gdk_gc_set_line_attributes (gc, 1, GDK_LINE_SOLID, GDK_CAP_BUTT, GDK_JOIN_MITER);
  // An opaque stipple paints set bits in the foreground and clear bits in the background colour,
  // which gives the two-coloured line from one drawing call.
  if (stippled)
    gdk_gc_set_fill (gc, GDK_OPAQUE_STIPPLED);
  return gc;
}

static void
set_stipples (Selection *select)
{
  gdk_gc_set_stipple (select->gc_in, stipples[select->index_in % 8]);
  gdk_gc_set_stipple (select->gc_out, stipples[select->index_out % 8]);
  gdk_gc_set_stipple (select->gc_layer, stipples[select->index_layer % 8]);
}

// Buckets grow by 2048 points when full. A bucket emptied by selection_free_segments works too:
// its count and room are both 0, so the first point allocates it.
static void
selection_add_point (Selection *select, int x, int y)
{
  const int j = selection_point_bucket (x, y);
  if (select->num_points_in[j] == select->max_points_in[j])
    {
      select->max_points_in[j] += BUCKET_STEP;
      select->points_in[j] = g_renew (GdkPoint, select->points_in[j], select->max_points_in[j]);
    }
  GdkPoint &p = select->points_in[j][select->num_points_in[j]++];
  p.x = x;
  p.y = y;
}

// Canvas segments from image-space boundary segments.  Closed segments lie
// one pixel further up or left.  The ends are kept within one pixel of the
// canvas: boundary segments run along an axis, so nothing visible changes,
// and far-off parts at high zoom are neither walked nor narrowed into the
// window system's 16-bit coordinates.
GdkSegment *
selection_transform_segments (Selection *select, const BoundSeg *src, int count)
{
  VDisplay *display = select->display;
  GdkSegment *segs = g_new (GdkSegment, count);
  // On a canvas 500 wide, x stays within -1..501. A horizontal segment from 600 to 900 thus
  // shrinks to the single position 501, beyond the visible edge.
  const int max_x = display->canvas_width + 1;
  const int max_y = display->canvas_height + 1;
  for (int i = 0; i < count; i++)
    {
      int x1, y1, x2, y2;
      vdisplay_transform_coords (display, src[i].x1, src[i].y1, &x1, &y1, FALSE);
      vdisplay_transform_coords (display, src[i].x2, src[i].y2, &x2, &y2, FALSE);
      if (!src[i].open)
        {
          if (x1 == x2)
            {
              x1--;
              x2--;
            }
          else
            {
              y1--;
              y2--;
            }
        }
      segs[i].x1 = CLAMP (x1, -1, max_x);
      segs[i].y1 = CLAMP (y1, -1, max_y);
      segs[i].x2 = CLAMP (x2, -1, max_x);
      segs[i].y2 = CLAMP (y2, -1, max_y);
    }
  return segs;
}

// Overwrites the bucket pointers, so selection_free_segments must have released the old ones
// first.
static void
selection_render_points (Selection *select)
{
  for (int j = 0; j < 8; j++)
    {
      select->max_points_in[j] = BUCKET_STEP;
      select->num_points_in[j] = 0;
      select->points_in[j] = g_new (GdkPoint, BUCKET_STEP);
    }
  for (int i = 0; i < select->num_segs_in; i++)
    {
      const GdkSegment &s = select->segs_in[i];
      selection_render_segment_points (select, s.x1, s.y1, s.x2, s.y2);
    }
}

static void
draw_bucket (Selection *select, int j, GdkGC *gc)
{
  if (select->num_points_in[j] > 0)
    gdk_draw_points (select->win, gc, select->points_in[j], select->num_points_in[j]);
}

static gboolean
selection_start_marching (gpointer data)
{
  auto *select = static_cast<Selection *> (data);
  // Freed before fetching, because selection_generate_segments assigns the arrays without looking
  // at what they held.
  if (select->recalc)
    {
      selection_free_segments (select);
      selection_generate_segments (select);
      select->recalc = FALSE;
    }
  // Phase 0 is what makes selection_draw paint the whole outline rather than just the two buckets
  // that change.
  select->index_in = select->index_out = select->index_layer = 0;
  select->state = 2;
  if (!select->cycle)
    set_stipples (select);
  else
    selection_cycle_colormap (select);
  selection_draw (select);
  // A speed of 0 or less becomes 1 ms, so the timer is not permanently due. Returning FALSE then
  // ends the start timer alone, not this new one.
  select->timer = g_timeout_add (guint (MAX (select->speed, 1)), selection_march_timeout, select);
  return FALSE;
}

static gboolean
selection_march_timeout (gpointer data)
{
  selection_march_ants (static_cast<Selection *> (data));
  return TRUE;
}

Selection *
selection_create (GdkWindow *win, VDisplay *display, int speed)
{
  auto *select = g_new0 (Selection, 1);
  // The window and the display are borrowed: no reference is taken, and selection_free releases
  // neither.
  select->win = win;
  select->display = display;
  select->recalc = TRUE;
  select->speed = speed;
  select->cycle = cycled_marching_ants;

  make_stipples (win);
  const gulong white = vdisplay_white (display);
  const gulong black = vdisplay_black (display);
  select->gc_in = make_gc (win, white, black, !select->cycle);
  select->gc_out = make_gc (win, white, vdisplay_gray (display), TRUE);
  select->gc_layer = make_gc (win, black, vdisplay_yellow (display), TRUE);
  select->gc_white = make_gc (win, white, white, FALSE);
  select->gc_black = make_gc (win, black, black, FALSE);
  // In this mode the inside boundary's context is tiled with the shared pixmap instead of
  // stippled. The table is filled first because the pixmap is painted from it.
  if (select->cycle)
    {
      selection_cycle_colormap (select);
      select->cycle_pix = selection_cycle_pixmap (win);
      gdk_gc_set_fill (select->gc_in, GDK_TILED);
      gdk_gc_set_tile (select->gc_in, select->cycle_pix);
    }
  return select;
}

void
selection_free (Selection *select)
{
  if (!select)
    return;
  // The timer goes first, since its callback holds this record. The stipples and the cycle pixmap
  // are shared with other outlines and stay.
  remove_timer (select);
  for (GdkGC *gc : { select->gc_in, select->gc_out, select->gc_layer, select->gc_white,
                     select->gc_black })
    if (gc)
      g_object_unref (gc);
  selection_free_segments (select);
  g_free (select);
}

void
selection_start (Selection *select, gboolean recalc)
{
  if (!select)
    return;
  // A request is only ever added here; a later start with FALSE does not cancel it. It is kept
  // even while paused, and served once resuming schedules a start.
  if (recalc)
    select->recalc = TRUE;
  if (select->paused > 0)
    return;
  schedule_start (select);
}

void
selection_pause (Selection *select)
{
  if (!select)
    return;
  remove_timer (select);
  select->paused++;
}

void
selection_resume (Selection *select)
{
  if (!select)
    return;
  // An unmatched resume would leave the count below zero, after which a
  // pause no longer holds the ants back while a tool draws its outline.
  if (select->paused <= 0)
    {
      select->paused = 0;
      return;
    }
  // Calls schedule_start directly because the count is still 1 here, and selection_start would
  // return at once. Inner resumes of a nested pause only lower the count.
  if (select->paused == 1)
    schedule_start (select);
  select->paused--;
}

void
selection_invisible (Selection *select)
{
  if (!select)
    return;
  remove_timer (select);
  int x1, y1, x2, y2;
  // With bounds, the repaint of the queued area restarts the ants through
  // vdisplay_draw_display_areas. Without them nothing is queued, so the start is requested here.
  if (vdisplay_mask_bounds (select->display, &x1, &y1, &x2, &y2))
    vdisplay_expose_area (select->display, x1, y1, x2 - x1, y2 - y1);
  else
    selection_start (select, TRUE);
}

void
selection_layer_invisible (Selection *select)
{
  if (!select)
    return;
  remove_timer (select);
  // The strips below take the first segment's start and the last one's end as opposite corners,
  // which needs the four sides of a rectangle.
  if (select->num_segs_layer != 4)
    return;
  const GdkSegment *s = select->segs_layer;
  // Each strip is three pixels wide, centred on its side. For corners (10, 20) and (110, 70), the
  // top strip starts at (9, 19) and measures 103 by 3; the left one starts at (9, 21) and measures
  // 3 by 49.
  const int x1 = s[0].x1 - 1, y1 = s[0].y1 - 1;
  const int x2 = s[3].x2 + 1, y2 = s[3].y2 + 1;
  const int x3 = s[0].x1 + 1, y3 = s[0].y1 + 1;
  const int x4 = s[3].x2 - 1, y4 = s[3].y2 - 1;
  VDisplay *display = select->display;
  vdisplay_expose_area (display, x1, y1, x2 - x1 + 1, y3 - y1 + 1);
  vdisplay_expose_area (display, x1, y3, x3 - x1 + 1, y4 - y3 + 1);
  vdisplay_expose_area (display, x1, y4, x2 - x1 + 1, y2 - y4 + 1);
  vdisplay_expose_area (display, x4, y3, x2 - x4 + 1, y4 - y3 + 1);
}

void
selection_toggle (Selection *select)
{
  if (!select)
    return;
  // The old outline is queued for repainting before the flag flips. While hidden the timer still
  // runs, but selection_draw returns early.
  selection_invisible (select);
  selection_layer_invisible (select);
  select->hidden = !select->hidden;
  selection_start (select, TRUE);
}

guchar
selection_stipple_row (int k, int r)
{
  // For k = 1, r = 0 the shift is 1: 0xF0 becomes 0xE0 plus the bit carried round, 0xE1. Each
  // further row turns once more, which makes the diagonal.
  const int n = (r + k) % 8;
  const unsigned v = 0xF0u;
  return guchar (((v << n) | (v >> (8 - n))) & 0xFF);
}

int
selection_point_bucket (int x, int y)
{
  // For (2, 5) the difference -3 becomes 5. Points on one diagonal share a bucket, so they change
  // colour together.
  return ((x - y) % 8 + 8) % 8;
}

void
selection_render_segment_points (Selection *select, int x1, int y1, int x2, int y2)
{
  const int dx = std::abs (x2 - x1);
  const int dy = std::abs (y2 - y1);
  const int incx = x2 - x1 > 0 ? 1 : -1;
  const int incy = y2 - y1 > 0 ? 1 : -1;
  int x = x1, y = y1;
  if (dx > dy)
    {
      // Starting at half the threshold rounds to the nearest row. The loop ends because x moves
      // towards x2 and dx is at least 1 here; leaving out the end keeps a corner shared by two
      // segments from being added twice.
      int error = dy;
      do
        {
          selection_add_point (select, x, y);
          x += incx;
          error += dy;
          if (error >= 2 * dx)
            {
              y += incy;
              error -= 2 * dx;
            }
        }
      while (x != x2);
    }
  else if (dy > dx)
    {
      int error = dx;
      do
        {
          selection_add_point (select, x, y);
          y += incy;
          error += dx;
          if (error >= 2 * dy)
            {
              x += incx;
              error -= 2 * dy;
            }
        }
      while (y != y2);
    }
  else
    selection_add_point (select, x, y);
}

void
selection_generate_segments (Selection *select)
{
  VeskImage *image = select->display->image;
  // Without an image the outline stays empty, as selection_free_segments left it.
  if (!image)
    return;

  BoundSeg *segs_in = nullptr, *segs_out = nullptr;
  int num_in = 0, num_out = 0;
  vimage_mask_boundary (image, &segs_in, &segs_out, &num_in, &num_out);
  select->num_segs_in = num_in;
  select->num_segs_out = num_out;
  if (num_in)
    {
      select->segs_in = selection_transform_segments (select, segs_in, num_in);
      selection_render_points (select);
    }
  if (num_out)
    select->segs_out = selection_transform_segments (select, segs_out, num_out);

  BoundSeg *segs_layer = nullptr;
  int num_layer = 0;
  vesk_image_layer_boundary (image, &segs_layer, &num_layer);
  select->num_segs_layer = num_layer;
  if (num_layer)
    select->segs_layer = selection_transform_segments (select, segs_layer, num_layer);
  g_free (segs_layer);
}

void
selection_free_segments (Selection *select)
{
  g_free (select->segs_in);
  g_free (select->segs_out);
  g_free (select->segs_layer);
  // Clearing pointers and counts together lets this run again at any time and keeps selection_draw
  // from touching freed arrays.
  select->segs_in = select->segs_out = select->segs_layer = nullptr;
  select->num_segs_in = select->num_segs_out = select->num_segs_layer = 0;
  for (int j = 0; j < 8; j++)
    {
      g_free (select->points_in[j]);
      select->points_in[j] = nullptr;
      select->num_points_in[j] = 0;
      select->max_points_in[j] = 0;
    }
}

void
selection_march_ants (Selection *select)
{
  // The phases grow without wrapping; the users take them modulo 8. After the first tick the outer
  // and layer phases are no longer 0, so those lines are not redrawn.
  select->index_in++;
  select->index_out++;
  select->index_layer++;
  if (select->cycle)
    selection_cycle_colormap (select);
  else
    selection_draw (select);
}

void
selection_draw (Selection *select)
{
  if (!select)
    return;
  if (select->hidden)
    return;
  if (select->segs_layer && select->index_layer == 0)
    gdk_draw_segments (select->win, select->gc_layer, select->segs_layer,
                       select->num_segs_layer);
  if (select->segs_in)
    {
      if (select->index_in == 0)
        {
          for (int j = 0; j < 4; j++)
            draw_bucket (select, j, select->gc_white);
          for (int j = 4; j < 8; j++)
            draw_bucket (select, j, select->gc_black);
        }
      else
        {
          // At phase 0 buckets 0 to 3 are white. Phase 1 paints bucket 4 white and bucket 0 black,
          // leaving 1 to 4 white: the pattern moves one pixel although only two buckets are drawn.
          // Phase 8 restores the starting picture.
          draw_bucket (select, (select->index_in + 3) % 8, select->gc_white);
          draw_bucket (select, (select->index_in + 7) % 8, select->gc_black);
        }
    }
  if (select->segs_out && select->index_out == 0)
    gdk_draw_segments (select->win, select->gc_out, select->segs_out, select->num_segs_out);
}
