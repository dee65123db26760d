// The curves tool.

#include "colour/curves.h"

#include "colour/color_dialog.h"
#include "colour/color_region.h"
#include "colour/image_map.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/vesk_lut.h"
#include "platform/intl.h"
#include "widgets/cursorutil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Edits a 256-entry tone curve for each of five slots (value, red, green, blue, alpha) and maps
// the active drawable through them. Mouse events on the graph change the spline points or, in free
// mode, the curve bytes; the bytes are sampled into a lookup table, which the image map applies
// for preview or OK. An edit has to reach the table before it is applied. One static dialog serves
// the widget handlers and the tool's handlers on the image, which mark picked colours on the
// graph. Cancelling keeps it, hidden, and curves_initialize resets the curves.
static const CRMatrix CR_basis = {
  { -0.5, 1.5, -1.5, 0.5 },
  { 1.0, -2.5, 2.0, -0.5 },
  { -0.5, 0.0, 0.5, 0.0 },
  { 0.0, 1.0, 0.0, 0.0 },
};

// The product is written entry by entry while a and b are still being read, so ab must be neither
// of them; curves_plot_curve uses two temporaries for this.
static void curves_compose_matrix (const CRMatrix a, const CRMatrix b, CRMatrix ab)
{
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      ab[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
}

// An x of -1 marks a point as unset. Only the ends stay set, (0, 0) at index 0 and (255, 255) at
// index 16, which gives the straight line.
static void reset_slot_points (CurvesDialog *dialog, int slot)
{
  for (int j = 0; j < 17; j++)
    dialog->points[slot][j][0] = dialog->points[slot][j][1] = -1;
  dialog->points[slot][0][0] = 0;
  dialog->points[slot][0][1] = 0;
  dialog->points[slot][16][0] = 255;
  dialog->points[slot][16][1] = 255;
}

// Leaves the lookup table, the curve type and the shown channel alone, so a caller that wants the
// reset applied must build the table afterwards, as curves_initialize does.
void curves_reset_all (CurvesDialog *dialog)
{
  for (int i = 0; i < 5; i++)
    {
      for (int j = 0; j < 256; j++)
        dialog->curve[i][j] = guchar (j);
      reset_slot_points (dialog, i);
    }
  dialog->grab_point = -1;
}

void curves_build_lut (CurvesDialog *dialog)
{
  if (!dialog->lut)
    dialog->lut = vesk_lut_new ();
  // The byte count tells curves_lut_func how many channels there are and whether the last is
  // alpha, so the drawable has to be current here; without one, three are assumed.
  int bytes = dialog->drawable ? vesk_drawable_bytes (dialog->drawable) : 3;
  vesk_lut_setup (dialog->lut, curves_lut_func, dialog, bytes);
}

// Turns the set points of the shown channel into its curve bytes. In free mode the bytes are the
// curve already, and only the table is rebuilt.
void curves_calculate_curve (CurvesDialog *dialog)
{
  if (dialog->curve_type == SMOOTH)
    {
      const int c = dialog->channel;
      int points[17];
      int n = 0;
      for (int i = 0; i < 17; i++)
        if (dialog->points[c][i][0] != -1)
          points[n++] = i;
      // The curve runs flat outside the outermost points. A single point at (100, 50) sets entries
      // 0 to 99 in the first loop and 100 to 255 in the second, all to 50; with no point the old
      // bytes stay.
      if (n > 0)
        {
          const int (*pts)[2] = dialog->points[c];
          for (int i = 0; i < pts[points[0]][0]; i++)
            dialog->curve[c][i] = guchar (pts[points[0]][1]);
          for (int i = pts[points[n - 1]][0]; i < 256; i++)
            dialog->curve[c][i] = guchar (pts[points[n - 1]][1]);
        }
      for (int k = 0; k < n - 1; k++)
        {
          // The outer control points shape the slope at the segment's ends, and at either end of
          // the curve the end point is used twice. Set points 0, 8 and 16 give the calls (0, 0, 8,
          // 16) and (0, 8, 16, 16).
          int p1 = k == 0 ? points[k] : points[k - 1];
          int p4 = k == n - 2 ? points[n - 1] : points[k + 2];
          curves_plot_curve (dialog, p1, points[k], points[k + 1], p4);
        }
    }
  curves_build_lut (dialog);
}

// Draws the Catmull-Rom segment from point p2 to p3 by forward differences: once the matrices give
// the start and the first three differences, a step of 0.001 in the parameter takes just three
// additions per coordinate, and 1000 steps reach p3.
void curves_plot_curve (CurvesDialog *dialog, int p1, int p2, int p3, int p4)
{
  const int c = dialog->channel;
  const int (*pts)[2] = dialog->points[c];
  CRMatrix geometry = {
    { double (pts[p1][0]), double (pts[p1][1]), 0, 0 },
    { double (pts[p2][0]), double (pts[p2][1]), 0, 0 },
    { double (pts[p3][0]), double (pts[p3][1]), 0, 0 },
    { double (pts[p4][0]), double (pts[p4][1]), 0, 0 },
  };
  const double d = 0.001, d2 = d * d, d3 = d * d2;
  // For a cubic a*t^3 + b*t^2 + c*t + e the rows yield, at t = 0, the value e, the first
  // difference a*d3 + b*d2 + c*d, the second 6*a*d3 + 2*b*d2 and the constant third 6*a*d3.
  const CRMatrix deltas = {
    { 0, 0, 0, 1 },
    { d3, d2, d, 0 },
    { 6 * d3, 2 * d2, 0, 0 },
    { 6 * d3, 0, 0, 0 },
  };
  CRMatrix tmp1, tmp2;
  curves_compose_matrix (CR_basis, geometry, tmp1);
  curves_compose_matrix (deltas, tmp1, tmp2);

  double x = tmp2[0][0], dx = tmp2[1][0], dx2 = tmp2[2][0], dx3 = tmp2[3][0];
  double y = tmp2[0][1], dy = tmp2[1][1], dy2 = tmp2[2][1], dy3 = tmp2[3][1];

  // The spline can overshoot its points, so both coordinates are held to 0..255; x is an index
  // into the curve.
  auto clamp_trunc = [] (double v) { return v > 255.0 ? 255 : v < 0.0 ? 0 : int (v); };
  int lastx = clamp_trunc (x), lasty = clamp_trunc (y);
  dialog->curve[c][lastx] = guchar (lasty);
  for (int i = 0; i < 1000; i++)
    {
      x += dx;
      dx += dx2;
      dx2 += dx3;
      y += dy;
      dy += dy2;
      dy2 += dy3;
      int newx = clamp_trunc (x + 0.5), newy = clamp_trunc (y + 0.5);
      // Several steps can fall in one column, and the last y written there stays. Between (0, 0)
      // and (255, 255) alone x moves at most about 0.32 a step, so no column is missed.
      if (newx != lastx || newy != lasty)
        dialog->curve[c][newx] = guchar (newy);
      lastx = newx;
      lasty = newy;
    }
}

static float apply_slot (const CurvesDialog *dialog, int slot, float value)
{
  const guchar *curve = dialog->curve[slot];
  if (value < 0.0f)
    return curve[0] / 255.0f;
  if (value >= 1.0f)
    return curve[255] / 255.0f;
  // The tests above keep value below 1, so i is at most 254 and i + 1 stays inside the curve. For
  // 0.5 the position is 127.5, and the result is halfway between entries 127 and 128.
  int i = int (std::floor (255.0f * value));
  float r = 255.0f * value - float (i);
  return (r * curve[i + 1] + (1.0f - r) * curve[i]) / 255.0f;
}

// A colour channel goes through its own curve first and the value curve second: channel 2 of an
// RGB drawable uses slot 3, then slot 0. A lone grey channel uses slot 0 only, and alpha uses slot
// 4 only.
float curves_lut_func (void *data, int nchannels, int channel, float value)
{
  const CurvesDialog *dialog = static_cast<const CurvesDialog *> (data);
  bool alpha = (nchannels == 2 || nchannels == 4) && channel == nchannels - 1;
  // A grey drawable's alpha is edited in the Alpha slot too.
  int slot = nchannels == 1 ? 0 : alpha ? 4 : channel + 1;
  value = apply_slot (dialog, slot, value);
  if (slot != 0 && !alpha)
    value = apply_slot (dialog, 0, value);
  return value;
}

// Null until curves_initialize first opens the dialog and again after curves_free, so the tool's
// handlers test it before use.
static CurvesDialog *curves_dlg = nullptr;
static ToolOptions *curves_options = nullptr;

static constexpr auto curves_delete_event = color_dialog_delete_event<curves_cancel_clicked>;
static constexpr auto curves_preview_toggled = color_dialog_preview_toggled<curves_preview>;

// The graph is the 256 by 256 curve area plus a margin of RADIUS on each side (256 + 2 * 3 = 262),
// so that a point's disc at the edge is drawn whole.
static constexpr int GRAPH_SIZE = 262, RADIUS = 3, BAR_SIZE = 256, BAR_WIDTH = 16;

static void curves_refresh (CurvesDialog *cd, int flags);

static void curves_apply (CurvesDialog *cd)
{
  image_map_apply (cd->image_map, image_map_apply_lut, cd->lut);
}

static void curves_ok_clicked (GtkWidget *, gpointer data)
{
  auto *cd = static_cast<CurvesDialog *> (data);
  color_dialog_commit (cd->shell, &cd->image_map, cd->preview, [] (gpointer d) {
    auto *cd = static_cast<CurvesDialog *> (d);
    curves_build_lut (cd);
    curves_apply (cd);
  }, cd);
}

static void curves_reset_clicked (GtkWidget *, gpointer data)
{
  auto *cd = static_cast<CurvesDialog *> (data);
  const int c = cd->channel;
  // The bytes are reset here as well as the points, because in free mode curves_calculate_curve
  // does not derive them from the points.
  for (int i = 0; i < 256; i++)
    cd->curve[c][i] = guchar (i);
  cd->grab_point = -1;
  reset_slot_points (cd, c);
  curves_calculate_curve (cd);
  curves_refresh (cd, GRAPH | XRANGE_TOP | CURVES_DRAW);
  if (cd->preview)
    curves_preview (cd);
}

static void curves_channel_activate (GtkWidget *item, gpointer data)
{
  auto *cd = static_cast<CurvesDialog *> (data);
  int channel = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (item), "channel"));
  if (channel != cd->channel)
    {
      cd->channel = channel;
      curves_refresh (cd, GRAPH | XRANGE_TOP | YRANGE | CURVES_DRAW);
    }
}

static void curves_type_activate (GtkWidget *item, gpointer data)
{
  auto *cd = static_cast<CurvesDialog *> (data);
  int type = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (item), "type"));
  // Choosing the current type again must stop here, or Smooth would resample the curve and drop
  // the points the user placed.
  if (type == cd->curve_type)
    return;
  const int c = cd->channel;
  cd->curve_type = type;
  if (type == SMOOTH)
    {
      // Sample the hand-drawn curve into every other point; the points
      // between are cleared rather than kept from an older smooth curve.
      for (int i = 0; i < 17; i++)
        cd->points[c][i][0] = cd->points[c][i][1] = -1;
      for (int i = 0; i < 9; i++)
        {
          // Sample i lands in slot 2 * i: i = 2 gives slot 4 at x = 64, and i = 8 gives slot 16 at
          // x = 255, since 256 would be outside the curve.
          const int x = i < 8 ? i * 32 : 255;
          cd->points[c][i * 2][0] = x;
          cd->points[c][i * 2][1] = cd->curve[c][x];
        }
      curves_calculate_curve (cd);
    }
  else
    curves_build_lut (cd);
  curves_refresh (cd, GRAPH | CURVES_DRAW);
  if (cd->preview)
    curves_preview (cd);
}

// The set point nearest to x (the lowest index on ties), or when it lies
// farther than 8 away the slot (x + 8) / 16.
static int nearest_point (const CurvesDialog *cd, int x)
{
  const int c = cd->channel;
  int closest = 0, distance = G_MAXINT;
  for (int i = 0; i < 17; i++)
    if (cd->points[c][i][0] != -1 && std::abs (x - cd->points[c][i][0]) < distance)
      {
        distance = std::abs (x - cd->points[c][i][0]);
        closest = i;
      }
  // With points at 0 and 255 alone, x = 100 is 100 away from the nearer one, so the answer is slot
  // 108 / 16 = 6. With no set point, distance stays G_MAXINT and the slot is used too.
  return distance > 8 ? (x + 8) / 16 : closest;
}

static void set_cursor (CurvesDialog *cd, int cursor)
{
  if (cd->cursor != cursor && cd->graph->window)
    {
      change_win_cursor (cd->graph->window, GdkCursorType (cursor));
      cd->cursor = cursor;
    }
}

static void draw_position (CurvesDialog *cd, int x, int y)
{
  GtkWidget *graph = cd->graph;
  if (!graph->window)
    return;
  char text[32];
  g_snprintf (text, sizeof text, "x:%d y:%d", x, 255 - y);
  PangoLayout *layout = gtk_widget_create_pango_layout (graph, "x:888 y:888");
  if (cd->label_width < 0)
    {
      PangoRectangle ink, logical;
      pango_layout_get_pixel_extents (layout, &ink, &logical);
      cd->label_width = logical.width;
      cd->label_height = logical.height;
      cd->label_ascent = pango_layout_get_baseline (layout) / PANGO_SCALE;
    }
  pango_layout_set_text (layout, text, -1);
  gdk_draw_rectangle (graph->window, graph->style->bg_gc[GTK_STATE_ACTIVE], TRUE, 8, 8,
                      cd->label_width + 4, cd->label_height + 5);
  gdk_draw_rectangle (graph->window, graph->style->black_gc, FALSE, 8, 8, cd->label_width + 3,
                      cd->label_height + 4);
  gdk_draw_layout (graph->window, graph->style->black_gc, 10, 11, layout);
  g_object_unref (layout);
}

// Both modes share grab_point: in smooth mode it is the slot of the dragged point, in free mode
// the x of the last drawn column, and -1 means no drag.
static gint curves_graph_events (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  auto *cd = static_cast<CurvesDialog *> (data);
  const int c = cd->channel;
  int px = 0, py = 0;
  // The graph asks for motion hints, and GDK sends further motion only after the pointer is
  // queried, so this call is needed although button events and full motion events override its
  // result.
  gdk_window_get_pointer (widget->window, &px, &py, nullptr);
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE)
    {
      px = int (event->button.x);
      py = int (event->button.y);
    }
  else if (event->type == GDK_MOTION_NOTIFY && !event->motion.is_hint)
    {
      px = int (event->motion.x);
      py = int (event->motion.y);
    }
  // Window coordinates lose the margin and are clamped, so a drag outside the graph still indexes
  // the curve. y counts downward, hence 255 - y below: the window position (131, 67) gives x =
  // 128, y = 64 and curve value 191.
  const int x = std::clamp (px - RADIUS, 0, 255), y = std::clamp (py - RADIUS, 0, 255);
  const int closest = nearest_point (cd, x);

  switch (event->type)
    {
    case GDK_EXPOSE:
      // The pixmap needs the widget's window, so it is made at the first expose; until then
      // curves_refresh skips the graph.
      if (!cd->pixmap)
        cd->pixmap = gdk_pixmap_new (widget->window, GRAPH_SIZE, GRAPH_SIZE, -1);
      curves_refresh (cd, GRAPH | CURVES_DRAW);
      break;
    case GDK_BUTTON_PRESS:
      gtk_grab_add (widget);
      if (cd->curve_type == SMOOTH)
        {
          // The x of the set neighbours bounds the drag, both exclusive. With neighbours at 0 and
          // 255 the point may move over 1..254; without a neighbour, -1 and 256 leave the range
          // open to the edge.
          cd->leftmost = -1;
          for (int i = closest - 1; i >= 0; i--)
            if (cd->points[c][i][0] != -1)
              {
                cd->leftmost = cd->points[c][i][0];
                break;
              }
          cd->rightmost = 256;
          for (int i = closest + 1; i < 17; i++)
            if (cd->points[c][i][0] != -1)
              {
                cd->rightmost = cd->points[c][i][0];
                break;
              }
          cd->grab_point = closest;
          cd->points[c][closest][0] = x;
          cd->points[c][closest][1] = 255 - y;
        }
      else
        {
          cd->curve[c][x] = guchar (255 - y);
          cd->grab_point = x;
          cd->last = y;
        }
      curves_calculate_curve (cd);
      curves_refresh (cd, GRAPH | XRANGE_TOP | CURVES_DRAW);
      break;
    case GDK_BUTTON_RELEASE:
      cd->grab_point = -1;
      // The image is previewed when the drag ends; during it just the graph and the horizontal bar
      // follow.
      if (cd->preview)
        curves_preview (cd);
      gtk_grab_remove (widget);
      break;
    case GDK_MOTION_NOTIFY:
      if (cd->curve_type == SMOOTH)
        {
          if (cd->grab_point == -1)
            set_cursor (cd, cd->points[c][closest][0] != -1 ? GDK_FLEUR : GDK_TCROSS);
          else
            {
              set_cursor (cd, GDK_TCROSS);
              // The point is lifted first and put back only between its neighbours, so dragging it
              // past one removes it from the curve. grab_point survives, and moving back in range
              // sets it again.
              cd->points[c][cd->grab_point][0] = -1;
              if (x > cd->leftmost && x < cd->rightmost)
                {
                  // The point moves to the slot that matches its x when that is free, for example
                  // slot 6 at x = 100; otherwise it keeps the slot it has.
                  const int slot = (x + 8) / 16;
                  if (cd->points[c][slot][0] == -1)
                    cd->grab_point = slot;
                  cd->points[c][cd->grab_point][0] = x;
                  cd->points[c][cd->grab_point][1] = 255 - y;
                }
              curves_calculate_curve (cd);
              curves_refresh (cd, GRAPH | XRANGE_TOP | CURVES_DRAW);
            }
        }
      else
        {
          if (cd->grab_point != -1)
            {
              // The mouse may skip columns between two motions, so a line from the last position
              // fills them. From (10, 200) to (20, 100), column 15 gets y = 200 + 5 * -100 / 10 =
              // 150, stored as 105. Equal x is handled apart, as it would divide by zero.
              int x1 = cd->grab_point, y1 = cd->last, x2 = x, y2 = y;
              if (x1 > x2)
                {
                  std::swap (x1, x2);
                  std::swap (y1, y2);
                }
              if (x1 == x2)
                cd->curve[c][x] = guchar (255 - y);
              else
                for (int i = x1; i <= x2; i++)
                  cd->curve[c][i] = guchar (255 - (y1 + (i - x1) * (y2 - y1) / (x2 - x1)));
              cd->grab_point = x;
              cd->last = y;
              curves_build_lut (cd);
              curves_refresh (cd, GRAPH | XRANGE_TOP | CURVES_DRAW);
            }
          set_cursor (cd, (event->motion.state & GDK_BUTTON1_MASK) ? GDK_TCROSS : GDK_PENCIL);
        }
      // Comes after the refresh above, whose copy of the pixmap would cover the label.
      draw_position (cd, x, y);
      break;
    default:
      break;
    }
  return FALSE;
}

static gint curves_bar_expose (GtkWidget *widget, GdkEventExpose *, gpointer data)
{
  auto *cd = static_cast<CurvesDialog *> (data);
  const int c = cd->channel;
  if (widget == cd->xrange)
    {
      guchar buf[BAR_SIZE * BAR_WIDTH * 3];
      // The upper 8 rows show the output of the curve, the lower 8 the input ramp. For red, green
      // or blue the upper rows combine the three colour curves in one strip.
      for (int y = 0; y < BAR_WIDTH; y++)
        for (int x = 0; x < BAR_SIZE; x++)
          {
            guchar *p = buf + (y * BAR_SIZE + x) * 3;
            if (y >= 8)
              p[0] = p[1] = p[2] = guchar (x);
            else if (c >= 1 && c <= 3)
              {
                p[0] = cd->curve[1][x];
                p[1] = cd->curve[2][x];
                p[2] = cd->curve[3][x];
              }
            else
              p[0] = p[1] = p[2] = cd->curve[c][x];
          }
      gdk_draw_rgb_image (widget->window, widget->style->black_gc, 0, 0, BAR_SIZE, BAR_WIDTH,
                          GDK_RGB_DITHER_NONE, buf, BAR_SIZE * 3);
    }
  else
    {
      guchar buf[BAR_WIDTH * BAR_SIZE * 3];
      for (int y = 0; y < BAR_SIZE; y++)
        for (int x = 0; x < BAR_WIDTH; x++)
          {
            guchar *p = buf + (y * BAR_WIDTH + x) * 3;
            const guchar v = guchar (255 - y);
            if (c >= 1 && c <= 3)
              {
                p[0] = p[1] = p[2] = 0;
                // Channel 1, 2 or 3 fills byte 0, 1 or 2, which tints the bar red, green or blue.
                p[c - 1] = v;
              }
            else
              p[0] = p[1] = p[2] = v;
          }
      gdk_draw_rgb_image (widget->window, widget->style->black_gc, 0, 0, BAR_WIDTH, BAR_SIZE,
                          GDK_RGB_DITHER_NONE, buf, BAR_WIDTH * 3);
    }
  return FALSE;
}

static void curves_draw_graph (CurvesDialog *cd)
{
  GtkWidget *graph = cd->graph;
  GtkStyle *style = graph->style;
  GdkPixmap *pm = cd->pixmap;
  const int c = cd->channel;
  gdk_draw_rectangle (pm, style->bg_gc[GTK_STATE_NORMAL], TRUE, 0, 0, GRAPH_SIZE, GRAPH_SIZE);
  for (int k = 0; k < 5; k++)
    {
      const int at = RADIUS + 64 * k;
      gdk_draw_line (pm, style->dark_gc[GTK_STATE_NORMAL], RADIUS, at, RADIUS + 256, at);
      gdk_draw_line (pm, style->dark_gc[GTK_STATE_NORMAL], at, RADIUS, at, RADIUS + 256);
    }
  for (int i = 0; i < 256; i++)
    gdk_draw_point (pm, style->black_gc, i + RADIUS, 255 - cd->curve[c][i] + RADIUS);
  // The arc call takes the corner of its box, so leaving out the margin centres the disc on (x +
  // RADIUS, 255 - y + RADIUS). 23040 is 360 degrees in GDK's units of 1/64 degree.
  if (cd->curve_type == SMOOTH)
    for (int i = 0; i < 17; i++)
      if (cd->points[c][i][0] != -1)
        gdk_draw_arc (pm, style->black_gc, TRUE, cd->points[c][i][0],
                      255 - cd->points[c][i][1], RADIUS * 2, RADIUS * 2, 0, 23040);
  const int picked = cd->picked[c];
  gdk_draw_line (pm, style->black_gc, picked + RADIUS, RADIUS, picked + RADIUS, 256 + RADIUS);
  char text[16];
  g_snprintf (text, sizeof text, "x:%d", picked);
  PangoLayout *layout = gtk_widget_create_pango_layout (graph, text);
  int width, height;
  pango_layout_get_pixel_size (layout, &width, &height);
  const int baseline = pango_layout_get_baseline (layout) / PANGO_SCALE;
  // The label goes right of the line in the left half and left of it otherwise, to stay inside the
  // graph: picked = 100 puts it at 107, picked = 200 at 198 - width.
  const int left = picked + RADIUS < 127 ? picked + 7 : picked - width - 2;
  gdk_draw_layout (pm, style->black_gc, left, 256 - baseline, layout);
  g_object_unref (layout);
}

static void curves_refresh (CurvesDialog *cd, int flags)
{
  // The graph needs both flags and a pixmap. Before the first expose there is none, and that
  // expose then draws the graph itself.
  if ((flags & GRAPH) && (flags & CURVES_DRAW) && cd->pixmap)
    {
      curves_draw_graph (cd);
      gdk_draw_drawable (cd->graph->window, cd->graph->style->black_gc, cd->pixmap, 0, 0, 0, 0,
                         GRAPH_SIZE, GRAPH_SIZE);
    }
  GtkWidget *bars[2] = { flags & (XRANGE_TOP | XRANGE_BOTTOM) ? cd->xrange : nullptr,
                         flags & YRANGE ? cd->yrange : nullptr };
  for (GtkWidget *bar : bars)
    if (bar)
      {
        gtk_widget_queue_draw (bar);
        if ((flags & CURVES_DRAW) && bar->window)
          gdk_window_process_updates (bar->window, FALSE);
      }
}

static GtkWidget *framed (GtkWidget *child)
{
  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_ETCHED_IN);
  gtk_container_add (GTK_CONTAINER (frame), child);
  gtk_widget_show (child);
  gtk_widget_show (frame);
  return frame;
}

static GtkWidget *option_menu (const char *const *labels, int n, const char *key,
                               GCallback activate, CurvesDialog *cd, GtkWidget **items)
{
  GtkWidget *menu_button = gtk_option_menu_new ();
  GtkWidget *menu = gtk_menu_new ();
  for (int i = 0; i < n; i++)
    {
      GtkWidget *item = gtk_menu_item_new_with_label (_(labels[i]));
      // The item carries its index under key, which the activate handler reads back to learn the
      // choice.
      g_object_set_data (G_OBJECT (item), key, GINT_TO_POINTER (i));
      g_signal_connect (item, "activate", activate, cd);
      gtk_menu_shell_append (GTK_MENU_SHELL (menu), item);
      gtk_widget_show (item);
      if (items)
        items[i] = item;
    }
  gtk_option_menu_set_menu (GTK_OPTION_MENU (menu_button), menu);
  gtk_widget_show (menu_button);
  return menu_button;
}

static CurvesDialog *curves_dialog_new ()
{
  auto *cd = new CurvesDialog;
  curves_reset_all (cd);
  GtkWidget *vbox;
  cd->shell = color_dialog_shell (_("Curves"), "curves", G_CALLBACK (curves_delete_event), cd,
                                  &vbox);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  GtkWidget *label = gtk_label_new (_("Modify Curves for Channel: "));
  gtk_box_pack_start (GTK_BOX (hbox), label, FALSE, FALSE, 0);
  gtk_widget_show (label);
  static const char *const channels[5] = { N_("Value"), N_("Red"), N_("Green"), N_("Blue"),
                                           N_("Alpha") };
  cd->channel_menu = option_menu (channels, 5, "channel", G_CALLBACK (curves_channel_activate),
                                  cd, cd->channel_items);
  gtk_box_pack_start (GTK_BOX (hbox), cd->channel_menu, FALSE, FALSE, 0);
  gtk_widget_show (hbox);

  GtkWidget *table = gtk_table_new (2, 2, FALSE);
  gtk_box_pack_start (GTK_BOX (vbox), table, TRUE, TRUE, 0);
  cd->yrange = gtk_drawing_area_new ();
  gtk_widget_set_size_request (cd->yrange, BAR_WIDTH, BAR_SIZE);
  g_signal_connect (cd->yrange, "expose_event", G_CALLBACK (curves_bar_expose), cd);
  gtk_table_attach (GTK_TABLE (table), framed (cd->yrange), 0, 1, 0, 1, GTK_FILL, GTK_FILL, 2, 2);
  cd->graph = gtk_drawing_area_new ();
  gtk_widget_set_size_request (cd->graph, GRAPH_SIZE, GRAPH_SIZE);
  // Events must be chosen before the widget is realized, and a drawing area gets no button or
  // motion events unless it asks for them.
  gtk_widget_set_events (cd->graph, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK
                                      | GDK_POINTER_MOTION_HINT_MASK | GDK_ENTER_NOTIFY_MASK
                                      | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK
                                      | GDK_BUTTON1_MOTION_MASK);
  g_signal_connect (cd->graph, "event", G_CALLBACK (curves_graph_events), cd);
  gtk_table_attach (GTK_TABLE (table), framed (cd->graph), 1, 2, 0, 1, GTK_FILL, GTK_FILL, 2, 2);
  cd->xrange = gtk_drawing_area_new ();
  gtk_widget_set_size_request (cd->xrange, BAR_SIZE, BAR_WIDTH);
  g_signal_connect (cd->xrange, "expose_event", G_CALLBACK (curves_bar_expose), cd);
  gtk_table_attach (GTK_TABLE (table), framed (cd->xrange), 1, 2, 1, 2, GTK_FILL, GTK_FILL, 2, 2);
  gtk_widget_show (table);

  hbox = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  label = gtk_label_new (_("Curve Type: "));
  gtk_box_pack_start (GTK_BOX (hbox), label, FALSE, FALSE, 0);
  gtk_widget_show (label);
  static const char *const types[2] = { N_("Smooth"), N_("Free") };
  GtkWidget *type_menu = option_menu (types, 2, "type", G_CALLBACK (curves_type_activate), cd,
                                      nullptr);
  gtk_box_pack_start (GTK_BOX (hbox), type_menu, FALSE, FALSE, 0);
  gtk_widget_show (hbox);

  color_dialog_preview_toggle (vbox, cd->preview, G_CALLBACK (curves_preview_toggled), cd);
  auto *rows = g_new0 (ButtonRowItem, 3);
  rows[0] = { N_("Reset"), curves_reset_clicked, cd, nullptr };
  rows[1] = { N_("OK"), curves_ok_clicked, cd, nullptr };
  rows[2] = { N_("Cancel"), curves_cancel_clicked, cd, nullptr };
  color_dialog_button_row (cd->shell, rows, 3, 0);
  gtk_widget_show (cd->shell);
  return cd;
}

// The unadjusted colour under (x, y) of the image.
static void curves_pick_color (CurvesDialog *cd, int x, int y)
{
  int off_x, off_y;
  // Image coordinates become the drawable's own: with an offset of 30, x = 100 reads column 70.
  vesk_drawable_offsets (cd->drawable, &off_x, &off_y);
  guchar *color = image_map_get_color_at (cd->image_map, x - off_x, y - off_y);
  if (!color)
    return;
  cd->picked[1] = color[0];
  cd->picked[2] = color[1];
  cd->picked[3] = color[2];
  if (vesk_drawable_has_alpha (cd->drawable))
    cd->picked[4] = color[3];
  else if (vesk_drawable_indexed (cd->drawable))
    cd->picked[4] = color[4];
  cd->picked[0] = std::max ({ color[0], color[1], color[2] });
  g_free (color);
}

// The picked value of a slot as a point of its curve (smooth mode only: a
// hand-drawn curve only shows the pick).
static void curves_add_point (CurvesDialog *cd, int slot)
{
  if (cd->curve_type != SMOOTH)
    return;
  const int v = cd->picked[slot];
  int closest = 0, distance = G_MAXINT;
  for (int i = 0; i < 17; i++)
    if (cd->points[slot][i][0] != -1 && std::abs (v - cd->points[slot][i][0]) < distance)
      {
        distance = std::abs (v - cd->points[slot][i][0]);
        closest = i;
      }
  if (distance > 8)
    closest = (v + 8) / 16;
  cd->points[slot][closest][0] = v;
  // The height is read from the present curve, so the new point lies on it; this has to precede
  // curves_calculate_curve.
  cd->points[slot][closest][1] = cd->curve[slot][v];
}

static void image_point (VDisplay *display, GdkEventButton *bevent, int *x, int *y)
{
  vdisplay_untransform_coords (display, int (bevent->x), int (bevent->y), x, y, FALSE, FALSE);
}

static void curves_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  CurvesDialog *cd = curves_dlg;
  VeskDrawable *drawable = vesk_image_active_drawable (display->image);
  tool->display = display;
  if (!cd || !drawable)
    return;
  // After a change of drawable, or once the tool has let its drawable go, the old map is aborted
  // and one is made for this drawable.
  if (drawable != tool->drawable)
    {
      color_tool_abort_map (&cd->image_map);
      tool->drawable = cd->drawable = drawable;
      cd->color = vesk_drawable_color (drawable);
      cd->image_map = image_map_create (display, drawable);
    }
  tool->state = ACTIVE;
  int x, y;
  image_point (display, bevent, &x, &y);
  curves_pick_color (cd, x, y);
  curves_refresh (cd, GRAPH | CURVES_DRAW);
}

static void curves_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  CurvesDialog *cd = curves_dlg;
  if (!cd || !display || !vesk_image_active_drawable (display->image))
    return;
  (void) tool;
  int x, y;
  image_point (display, bevent, &x, &y);
  // The pick is taken again where the button is released, and with Shift that value becomes a
  // point of the shown channel.
  curves_pick_color (cd, x, y);
  if (bevent->state & GDK_SHIFT_MASK)
    {
      curves_add_point (cd, cd->channel);
      curves_calculate_curve (cd);
    }
  else if (bevent->state & GDK_CONTROL_MASK)
    {
      for (int slot = 0; slot < 5; slot++)
        curves_add_point (cd, slot);
      curves_calculate_curve (cd);
    }
  curves_refresh (cd, GRAPH | CURVES_DRAW);
}

static void curves_motion (Tool *, GdkEventMotion *mevent, VDisplay *display)
{
  CurvesDialog *cd = curves_dlg;
  if (!cd || !display || !vesk_image_active_drawable (display->image))
    return;
  int x, y;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, FALSE, FALSE);
  curves_pick_color (cd, x, y);
  curves_refresh (cd, GRAPH | CURVES_DRAW);
}

Tool *curves_tool_new ()
{
  Tool *tool = color_tool_new (CURVES, &curves_options, _("Curves Options"),
                               curves_tool_control);
  tool->private_data = g_malloc0 (8);
  tool->button_press_func = curves_button_press;
  tool->button_release_func = curves_button_release;
  tool->motion_func = curves_motion;
  return tool;
}

void curves_tool_free (Tool *tool)
{
  // Cancelling drops the image map but leaves the hidden dialog for the next use; curves_free is
  // what deletes it.
  if (curves_dlg)
    curves_cancel_clicked (nullptr, curves_dlg);
  g_free (tool->private_data);
  tool->private_data = nullptr;
}

void curves_tool_control (Tool *, int action, VDisplay *)
{
  if (action == HALT && curves_dlg)
    curves_cancel_clicked (nullptr, curves_dlg);
}

void curves_initialize (VDisplay *display)
{
  VeskDrawable *drawable
    = color_region_drawable (display->image, COLOR_DRAWABLE_NOT_INDEXED,
                             _("Curves for indexed drawables cannot be adjusted."));
  if (!drawable)
    return;
  if (!curves_dlg)
    curves_dlg = curves_dialog_new ();
  CurvesDialog *cd = curves_dlg;
  cd->channel = 0;
  curves_reset_all (cd);
  // The drawable has to be stored before curves_build_lut, which takes the channel count from it.
  cd->drawable = drawable;
  cd->color = vesk_drawable_color (drawable);
  cd->image_map = image_map_create (display, drawable);
  curves_build_lut (cd);
  // Channels the drawable lacks cannot be chosen: a grey one without alpha leaves only Value.
  gtk_widget_set_sensitive (cd->channel_items[4], vesk_drawable_has_alpha (drawable));
  for (int i = 1; i < 4; i++)
    gtk_widget_set_sensitive (cd->channel_items[i], cd->color);
  gtk_option_menu_set_history (GTK_OPTION_MENU (cd->channel_menu), 0);
  color_dialog_show (cd->shell);
  curves_refresh (cd, GRAPH | CURVES_DRAW);
}

void curves_free ()
{
  CurvesDialog *cd = curves_dlg;
  if (!cd)
    return;
  // The order matters: the map is aborted while the table given to it still exists, and the window
  // is destroyed before the dialog, which its handlers take as data.
  color_tool_abort_map (&cd->image_map);
  if (cd->pixmap)
    g_object_unref (cd->pixmap);
  gtk_widget_destroy (cd->shell);
  vesk_lut_free (cd->lut);
  delete cd;
  curves_dlg = nullptr;
}

// Applies the table without building it, so a caller has to run curves_calculate_curve or
// curves_build_lut after an edit.
void curves_preview (CurvesDialog *cd)
{
  if (!cd->image_map)
    {
      g_message ("curves_preview(): No image map");
      return;
    }
  color_tool_preserve (TRUE);
  curves_apply (cd);
  color_tool_preserve (FALSE);
}

// Also serves the window's close button, HALT and curves_tool_free, so the widget may be null and
// is not used.
void curves_cancel_clicked (GtkWidget *, gpointer data)
{
  auto *cd = static_cast<CurvesDialog *> (data);
  color_dialog_abort (cd->shell, &cd->image_map);
}

CurvesDialog *curves_dialog ()
{
  return curves_dlg;
}
