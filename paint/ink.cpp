// The ink tool: pen nibs as span blobs, their convex hulls between pointer
// samples, and an antialiased coverage mask composited over the pixels as
// they were before the stroke.

#include "paint/ink.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/context.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "paint/paint_core.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "tools/draw_core.h"
#include "tools/paint_options.h"
#include "tools/tools.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Blob units per pixel on each axis.
static constexpr int SUBSAMPLE = 8;
// Length of the ring buffers of times and distances that ink_motion averages.
static constexpr int SMOOTHER = 10;

static constexpr int PENCIL_CURSOR = 86;
static constexpr int TOP_LEFT_ARROW_CURSOR = 132;

// On the core pointer, which reports no pressure.
static constexpr double CORE_POINTER_PRESSURE = 0.5;

// Made on the first call of ink_options and then shared by all ink tools. Callbacks that can fire
// while the dialog is being built must allow for null.
static InkOptions *the_ink_options = nullptr;

// The stroke's state, shared by every ink tool.
static StrokeBuffers buffers {};

// ---------------------------------------------------------------------------
// Rasterising.

namespace {

// A point on one subsample row where coverage begins or ends, in blob units from the drawable's
// left edge.
struct Edge
{
  int unit;
  int delta;     // +1 entering, -1 leaving
};

} // namespace

// Keeps the larger of the old and new coverage. Successive hulls overlap, and adding them up would
// thicken the antialiased edges at each pointer sample.
static inline void combine_max (guchar *p, int value)
{
  value = std::clamp (value, 0, 255);
  if (value > *p)
    *p = static_cast<guchar> (value);
}

// The mask lies in tiles, so the region arrives in pieces. For each piece dest gives its own
// origin, size and stride, and the blob is rendered row by row at those drawable coordinates.
static void render_blob (PixelRegion *dest, const void *data)
{
  const auto *blob = static_cast<const InkBlob *> (data);
  for (PixelRegionIterator *it = pixel_regions_register (1, dest); it;
       it = pixel_regions_process (it))
    for (int row = 0; row < dest->h; row++)
      ink_render_blob_line (blob, dest->data + row * dest->rowstride, dest->x, dest->y + row,
                            dest->w);
}

// ---------------------------------------------------------------------------
// Stroke helpers.

void stroke_map_undo_tiles (TileManager *undo_tiles, VeskDrawable *drawable, int x, int y,
                            int w, int h)
{
  // The last tile is the one holding pixel y + h - 1, so an area ending exactly on a tile edge
  // does not reach into the next tile. The area must be non-empty and start at 0 or above.
  for (int ty = y / TILE_HEIGHT; ty <= (y + h - 1) / TILE_HEIGHT; ty++)
    for (int tx = x / TILE_WIDTH; tx <= (x + w - 1) / TILE_WIDTH; tx++)
      {
        int px = tx * TILE_WIDTH, py = ty * TILE_HEIGHT;
        // Fetched without read or write access, just to see whether the tile has been saved
        // already.
        Tile *undo = tile_manager_get_tile (undo_tiles, px, py, FALSE, FALSE);
        // Only the first touch of a tile in a stroke saves it. Mapping it again later would
        // replace the original pixels with painted ones, and both undo and compositing depend on
        // the originals.
        if (undo && !tile_is_valid (undo))
          {
            Tile *src = tile_manager_get_tile (drawable->tiles, px, py, TRUE, FALSE);
            tile_manager_map_tile (undo_tiles, px, py, src);
            tile_release (src, FALSE);
          }
      }
}

// Zeroes each mask tile the first time the stroke reaches it. Tiles that are already valid hold
// coverage from earlier in the stroke and must be kept, since combine_max builds on it.
void stroke_clear_canvas_tiles (TileManager *canvas_tiles, int x, int y, int w, int h)
{
  for (int ty = y / TILE_HEIGHT; ty <= (y + h - 1) / TILE_HEIGHT; ty++)
    for (int tx = x / TILE_WIDTH; tx <= (x + w - 1) / TILE_WIDTH; tx++)
      {
        int px = tx * TILE_WIDTH, py = ty * TILE_HEIGHT;
        Tile *tile = tile_manager_get_tile (canvas_tiles, px, py, FALSE, FALSE);
        if (tile && !tile_is_valid (tile))
          {
            // Fetched again, this time for writing, because the first fetch was only a test of
            // validity.
            tile = tile_manager_get_tile (canvas_tiles, px, py, TRUE, TRUE);
            std::memset (tile_data_pointer (tile, 0, 0), 0, size_t (tile_size (tile)));
            tile_release (tile, TRUE);
          }
      }
}

// Drops whatever an earlier stroke left and makes empty tile managers of the drawable's size: one
// for the saved pixels and a one-byte mask for the coverage. Tiles are filled on demand by the two
// functions above.
void stroke_buffers_start (StrokeBuffers *buffers, VeskDrawable *drawable)
{
  if (buffers->undo_tiles)
    tile_manager_destroy (buffers->undo_tiles);
  buffers->undo_tiles = tile_manager_new (drawable->width, drawable->height, drawable->bytes);
  if (buffers->canvas_tiles)
    tile_manager_destroy (buffers->canvas_tiles);
  buffers->canvas_tiles = tile_manager_new (drawable->width, drawable->height, 1);
}

// Composites one piece of the stroke. The foreground colour fills a buffer, the mask accumulated
// so far becomes its alpha, and the result is applied over the saved pixels, not the current ones.
// Repainting an area therefore replaces its earlier result and opacity does not pile up. The
// rectangle must be non-empty and inside the drawable.
void stroke_buffers_paste (StrokeBuffers *buffers, VeskDrawable *drawable, int x1, int y1,
                           int x2, int y2, StrokeRenderFunc render, const void *data)
{
  VeskImage *image = vesk_drawable_vimage (drawable);
  const int w = x2 - x1, h = y2 - y1;
  // The colour buffer needs an alpha byte to carry the mask, so a drawable without alpha gets one
  // more byte: 3 becomes 4.
  const int bytes = drawable->has_alpha ? drawable->bytes : drawable->bytes + 1;
  TempBuf *&canvas_buf = buffers->canvas_buf;
  canvas_buf = canvas_buf ? temp_buf_resize (canvas_buf, bytes, x1, y1, w, h)
                          : temp_buf_new (w, h, bytes, x1, y1, nullptr);

  guchar colour[MAX_CHANNELS] = { 0, 0, 0, 0 };
  vesk_image_get_foreground (image, drawable, colour);
  colour[bytes - 1] = 255;
  PixelRegion buf_pr;
  pixel_region_init_data (&buf_pr, temp_buf_data (canvas_buf), bytes, w * bytes, 0, 0, w, h);
  color_region (&buf_pr, colour);

  // The originals must be saved before the image is written to below, and the mask tiles cleared
  // before render merges coverage into them.
  stroke_map_undo_tiles (buffers->undo_tiles, drawable, x1, y1, w, h);
  stroke_clear_canvas_tiles (buffers->canvas_tiles, x1, y1, w, h);

  PixelRegion mask_pr;
  pixel_region_init (&mask_pr, buffers->canvas_tiles, x1, y1, w, h, TRUE);
  render (&mask_pr, data);

  // Filling and rendering have moved both regions along, so they are set up again from the corner,
  // the mask now for reading only.
  pixel_region_init_data (&buf_pr, temp_buf_data (canvas_buf), bytes, w * bytes, 0, 0, w, h);
  pixel_region_init (&mask_pr, buffers->canvas_tiles, x1, y1, w, h, FALSE);
  apply_mask_to_region (&buf_pr, &mask_pr, 255);

  VeskContext *context = vesk_context_get_current ();
  pixel_region_init_data (&buf_pr, temp_buf_data (canvas_buf), bytes, w * bytes, 0, 0, w, h);
  vesk_image_apply_image (image, drawable, &buf_pr, FALSE,
                          static_cast<int> (255 * vesk_context_get_opacity (context)),
                          vesk_context_get_paint_mode (context), buffers->undo_tiles, x1, y1);
  // The display works in image coordinates, so the drawable's offset is added.
  vdisplays_update_area (image, x1 + drawable->offset_x, y1 + drawable->offset_y, w, h);
}

// Turns the saved tiles into one undo step for the given box. Does nothing if no stroke is open,
// for example after the buffers were freed by a halt.
void stroke_buffers_finish (StrokeBuffers *buffers, VeskDrawable *drawable, int x1, int y1,
                            int x2, int y2)
{
  if (!buffers->undo_tiles)
    return;
  // The undo record takes over the tiles.
  drawable_push_undo (drawable, x1, y1, x2, y2, buffers->undo_tiles, TRUE);
  // Cleared without destroying, because the tiles now belong to the undo record. The mask stays
  // until the next start or free.
  buffers->undo_tiles = nullptr;
  vesk_drawable_invalidate_preview (drawable);
}

// Each pointer is cleared after its release, so calling this twice, or with no stroke ever
// started, does no harm.
void stroke_buffers_free (StrokeBuffers *buffers)
{
  if (buffers->undo_tiles)
    tile_manager_destroy (buffers->undo_tiles);
  buffers->undo_tiles = nullptr;
  if (buffers->canvas_tiles)
    tile_manager_destroy (buffers->canvas_tiles);
  buffers->canvas_tiles = nullptr;
  if (buffers->canvas_buf)
    temp_buf_free (buffers->canvas_buf);
  buffers->canvas_buf = nullptr;
}

// Marks the tool active, pauses the selection outline and grabs the pointer, so motion and release
// arrive even outside the canvas. stroke_tool_end undoes all three.
void stroke_tool_begin (Tool *tool, GdkEventButton *bevent, VDisplay *display,
                        VeskDrawable *drawable)
{
  tool->state = ACTIVE;
  tool->display = display;
  tool->drawable = drawable;
  tool->paused_count = 0;
  vdisplays_selection_visibility (display->image, SELECTION_PAUSE);

  if (display->canvas && gtk_widget_get_window (display->canvas))
    {
      // Motion hints let the server send fewer events, which is cheaper but gives a coarser path.
      // The perfectmouse setting turns them off, and holding Alt reverses that choice for one
      // stroke.
      bool hints = !perfectmouse;
      if (bevent->state & GDK_MOD1_MASK)
        hints = !hints;
      int mask = GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK
                 | (hints ? GDK_POINTER_MOTION_HINT_MASK : 0);
      gdk_pointer_grab (gtk_widget_get_window (display->canvas), FALSE, GdkEventMask (mask),
                        nullptr, nullptr, bevent->time);
    }
}

gboolean stroke_tool_end (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  // The return value tells the caller whether a stroke was really open, so a stray release does
  // not finish one.
  if (tool->state != ACTIVE)
    return FALSE;
  vdisplays_selection_visibility (display->image, SELECTION_RESUME);
  // There may be no event to take a time from, and then the current time is used.
  gdk_pointer_ungrab (bevent ? bevent->time : GDK_CURRENT_TIME);
  gdk_flush ();
  tool->state = INACTIVE;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Options and the shape editor.

static InkBlob *editor_blob (BlobFunc function, double cx, double cy, double r, double aspect,
                             double angle)
{
  // Passes two perpendicular half axes: one of length r along the angle and one of length r /
  // aspect across it. With r = 27 and aspect 3 they are 27 and 9.
  return function (cx, cy, r * std::cos (angle), r * std::sin (angle),
                   -(r / aspect) * std::sin (angle), (r / aspect) * std::cos (angle));
}

static void draw_blob_rows (GdkDrawable *window, GdkGC *gc, const InkBlob *blob)
{
  // Rows whose left edge is beyond their right edge are empty and are skipped.
  for (int i = 0; i < blob->height; i++)
    if (blob->data[i].left <= blob->data[i].right)
      gdk_draw_line (window, gc, blob->data[i].left, blob->y + i, blob->data[i].right + 1,
                     blob->y + i);
}

// Finds the top left corner of the 10 pixel handle; the 5 taken off centres it on its point. The
// distance from the middle stands for the aspect: with r = 30 and aspect 4 it is 0.85 * 30 * 4 /
// 10 = 10.2 pixels.
static void blob_editor_handle (GtkWidget *widget, const InkOptions *options, int *hx, int *hy)
{
  GtkAllocation a;
  gtk_widget_get_allocation (widget, &a);
  int r = std::min (a.width, a.height) / 2;
  const double reach = 0.85 * r * options->aspect / 10;
  *hx = static_cast<int> (a.width / 2 + reach * std::cos (options->angle) - 5);
  *hy = static_cast<int> (a.height / 2 + reach * std::sin (options->angle) - 5);
}

static gboolean blob_editor_expose (GtkWidget *widget, GdkEventExpose *, gpointer data)
{
  auto *options = static_cast<InkOptions *> (data);
  GtkAllocation a;
  gtk_widget_get_allocation (widget, &a);
  int r = std::min (a.width, a.height) / 2;
  // The widget is too small to hold a useful shape, and a radius of 0 would give the blob no
  // extent.
  if (r <= 1)
    return TRUE;
  GdkWindow *window = gtk_widget_get_window (widget);
  gdk_window_clear (window);
  GtkStyle *style = gtk_widget_get_style (widget);
  InkBlob *blob = editor_blob (options->function, a.width / 2, a.height / 2, 0.9 * r,
                               options->aspect, options->angle);
  draw_blob_rows (window, style->fg_gc[gtk_widget_get_state (widget)], blob);
  blob_free (blob);

  int hx, hy;
  blob_editor_handle (widget, options, &hx, &hy);
  gtk_paint_box (style, window, GTK_STATE_NORMAL, GTK_SHADOW_OUT, nullptr, widget, nullptr, hx,
                 hy, 10, 10);
  return TRUE;
}

// The background can be set only now, because the widget has no window before it is realized.
static void blob_editor_realize (GtkWidget *widget, gpointer)
{
  GtkStyle *style = gtk_widget_get_style (widget);
  gdk_window_set_background (gtk_widget_get_window (widget), &style->bg[GTK_STATE_ACTIVE]);
}

static gboolean blob_editor_press (GtkWidget *widget, GdkEventButton *event, gpointer data)
{
  auto *options = static_cast<InkOptions *> (data);
  int hx, hy;
  blob_editor_handle (widget, options, &hx, &hy);
  // A drag starts only on the handle. The grab keeps the motion and release events coming to the
  // preview while the pointer is over other widgets.
  if (event->x >= hx && event->x < hx + 10 && event->y >= hy && event->y < hy + 10)
    {
      options->blob_editor->active = TRUE;
      gtk_grab_add (widget);
    }
  return TRUE;
}

static gboolean blob_editor_release (GtkWidget *widget, GdkEventButton *, gpointer data)
{
  auto *options = static_cast<InkOptions *> (data);
  // The grab was taken only if the press hit the handle, so only then is it removed.
  if (options->blob_editor->active)
    gtk_grab_remove (widget);
  options->blob_editor->active = FALSE;
  return TRUE;
}

static gboolean blob_editor_motion (GtkWidget *widget, GdkEventMotion *event, gpointer data)
{
  auto *options = static_cast<InkOptions *> (data);
  if (!options->blob_editor->active)
    return TRUE;
  GtkAllocation a;
  gtk_widget_get_allocation (widget, &a);
  int r = std::min (a.width, a.height) / 2;
  int x = static_cast<int> (event->x - a.width / 2);
  int y = static_cast<int> (event->y - a.height / 2);
  // The exact centre has no direction, so the old angle and aspect stay.
  if (x * x + y * y > 0 && r > 0)
    {
      options->angle = std::atan2 (double (y), double (x));
      // Reverses the distance used by blob_editor_handle, so the handle follows the pointer. With
      // r = 30, a drag to 12 pixels gives 10 * 0.4 / 0.85, about 4.7. The limits keep the handle
      // from collapsing into the centre or leaving the preview.
      options->aspect = std::clamp (10.0 * std::sqrt (double (x * x + y * y) / (r * r)) / 0.85,
                                    1.0, 10.0);
      gtk_widget_queue_draw (widget);
    }
  return TRUE;
}

// A 22 × 21 icon of the shape: white box, black border, the blob in black.
static GtkWidget *blob_icon (BlobFunc function)
{
  GdkPixbuf *pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, FALSE, 8, 22, 21);
  gdk_pixbuf_fill (pixbuf, 0xffffffff);
  int stride = gdk_pixbuf_get_rowstride (pixbuf);
  guchar *pixels = gdk_pixbuf_get_pixels (pixbuf);
  // Ignores points outside the icon, so a blob that reaches past the border cannot write outside
  // the pixel data.
  auto black = [&] (int x, int y) {
    if (x >= 0 && x < 22 && y >= 0 && y < 21)
      std::memset (pixels + y * stride + 3 * x, 0, 3);
  };
  for (int x = 0; x < 22; x++)
    {
      black (x, 0);
      black (x, 20);
    }
  for (int y = 0; y < 21; y++)
    {
      black (0, y);
      black (21, y);
    }
  InkBlob *blob = function (10.0, 10.0, 8.0, 0.0, 0.0, 8.0);
  for (int i = 0; i < blob->height; i++)
    for (int x = blob->data[i].left; x <= blob->data[i].right; x++)
      black (x, blob->y + i);
  blob_free (blob);
  GtkWidget *image = gtk_image_new_from_pixbuf (pixbuf);
  // The image widget holds its own reference, so the local one is dropped here.
  g_object_unref (pixbuf);
  return image;
}

static void ink_type_update (GtkWidget *button, gpointer data)
{
  // Changing the choice fires this for the button going off as well as for the one going on, and
  // only the latter counts. The options are null while the dialog is being built.
  if (!gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (button)) || !the_ink_options)
    return;
  the_ink_options->function = reinterpret_cast<BlobFunc> (data);
  gtk_widget_queue_draw (the_ink_options->blob_editor->preview);
}

static void double_adjustment_update (GtkAdjustment *adjustment, gpointer data)
{
  *static_cast<double *> (data) = gtk_adjustment_get_value (adjustment);
}

static void ink_options_reset ()
{
  InkOptions *options = the_ink_options;
  paint_options_reset (&options->paint_options);
  stroke_pen_settings_reset (options);
  const BlobFunc functions[3] = { blob_ellipse, blob_square, blob_diamond };
  for (int i = 0; i < 3; i++)
    if (functions[i] == options->function_d)
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->function_w[i]), TRUE);
  // Set directly as well, because activating a button that is already active emits no signal.
  // Aspect and angle have no widget of their own and depend on the redraw below to show.
  options->function = options->function_d;
  options->aspect = options->aspect_d;
  options->angle = options->angle_d;
  gtk_widget_queue_draw (options->blob_editor->preview);
}

// Adds a labelled slider that writes straight to value, so value must live as long as the
// adjustment. With a title the entry takes two rows, the title above the label, and the slider
// spans both; otherwise it takes one.
GtkObject *stroke_options_scale (GtkWidget *table, int row, const char *title,
                                const char *label, double *value, double lower, double upper,
                                double step, double page)
{
  GtkObject *adjustment = gtk_adjustment_new (*value, lower, upper, step, page, 0.0);
  g_signal_connect (adjustment, "value_changed", G_CALLBACK (double_adjustment_update), value);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (adjustment));
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  // The value is passed on after the slider has rested for a moment, not at each step of a drag.
  gtk_range_set_update_policy (GTK_RANGE (scale), GTK_UPDATE_DELAYED);
  if (title)
    {
      GtkWidget *t = gtk_label_new (title);
      gtk_misc_set_alignment (GTK_MISC (t), 1.0, 1.0);
      gtk_table_attach (GTK_TABLE (table), t, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
      row++;
    }
  GtkWidget *l = gtk_label_new (label);
  gtk_misc_set_alignment (GTK_MISC (l), 1.0, title ? 0.0 : 1.0);
  gtk_table_attach (GTK_TABLE (table), l, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_table_attach_defaults (GTK_TABLE (table), scale, 1, 2, title ? row - 1 : row, row + 1);
  return adjustment;
}

// Builds the dialog and stores the defaults, but does not touch the global pointer. ink_options
// sets that afterwards and then resets, since the reset works through it.
static InkOptions *ink_options_new ()
{
  InkOptions *options = g_new0 (InkOptions, 1);
  paint_options_init (&options->paint_options, INK, ink_options_reset);
  options->paint_options.tool_options.title = _("Ink Options");
  options->function = options->function_d = blob_ellipse;
  options->aspect = options->aspect_d = 1.0;
  options->angle = options->angle_d = 0.0;

  GtkWidget *table = gtk_table_new (9, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_box_pack_start (GTK_BOX (options->paint_options.tool_options.main_vbox), table, FALSE,
                      FALSE, 0);
  stroke_pen_settings_new (options, table, 2);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
  gtk_table_attach (GTK_TABLE (table), hbox, 0, 2, 8, 9, GTK_FILL, GTK_FILL, 0, 0);

  GtkWidget *type_frame = gtk_frame_new (_("Type"));
  gtk_box_pack_start (GTK_BOX (hbox), type_frame, FALSE, FALSE, 0);
  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_container_add (GTK_CONTAINER (type_frame), vbox);
  const BlobFunc functions[3] = { blob_ellipse, blob_square, blob_diamond };
  GSList *group = nullptr;
  for (int i = 0; i < 3; i++)
    {
      GtkWidget *button = gtk_radio_button_new (group);
      // Read back after each button, so the next one joins the same group and only one shape can
      // be chosen.
      group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (button));
      gtk_toggle_button_set_mode (GTK_TOGGLE_BUTTON (button), FALSE);
      gtk_container_add (GTK_CONTAINER (button), blob_icon (functions[i]));
      g_signal_connect (button, "toggled", G_CALLBACK (ink_type_update),
                        reinterpret_cast<gpointer> (functions[i]));
      gtk_box_pack_start (GTK_BOX (vbox), button, FALSE, FALSE, 0);
      options->function_w[i] = button;
    }

  GtkWidget *shape_frame = gtk_frame_new (_("Shape"));
  gtk_box_pack_start (GTK_BOX (hbox), shape_frame, TRUE, TRUE, 0);
  GtkWidget *aspect_frame = gtk_aspect_frame_new (nullptr, 0.0, 0.5, 1.0, FALSE);
  gtk_frame_set_shadow_type (GTK_FRAME (aspect_frame), GTK_SHADOW_IN);
  gtk_container_add (GTK_CONTAINER (shape_frame), aspect_frame);
  // Allocated before the signals are connected, because the preview's handlers use it.
  options->blob_editor = g_new0 (BlobEditor, 1);
  GtkWidget *preview = gtk_drawing_area_new ();
  options->blob_editor->preview = preview;
  gtk_widget_set_size_request (preview, 60, 60);
  gtk_widget_set_events (preview, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK
                                    | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect (preview, "realize", G_CALLBACK (blob_editor_realize), options);
  g_signal_connect (preview, "expose_event", G_CALLBACK (blob_editor_expose), options);
  g_signal_connect (preview, "button_press_event", G_CALLBACK (blob_editor_press), options);
  g_signal_connect (preview, "button_release_event", G_CALLBACK (blob_editor_release), options);
  g_signal_connect (preview, "motion_notify_event", G_CALLBACK (blob_editor_motion), options);
  gtk_container_add (GTK_CONTAINER (aspect_frame), preview);

  gtk_widget_show_all (table);
  return options;
}

// ---------------------------------------------------------------------------
// Tool events.

static void event_axes (GdkEvent *event, double *pressure, double *xtilt, double *ytilt)
{
  *pressure = CORE_POINTER_PRESSURE;
  *xtilt = *ytilt = 0.0;
  // Motion and button events keep the device in different fields, so the type decides which to
  // read. The caller must pass one of these kinds.
  GdkDevice *device =
    event->type == GDK_MOTION_NOTIFY ? event->motion.device : event->button.device;
  if (!device)
    return;
  // An axis the device does not report leaves its default in place: half pressure and no tilt.
  double v;
  if (gdk_event_get_axis (event, GDK_AXIS_PRESSURE, &v))
    *pressure = std::clamp (v, 0.0, 1.0);
  if (gdk_event_get_axis (event, GDK_AXIS_XTILT, &v))
    *xtilt = v;
  if (gdk_event_get_axis (event, GDK_AXIS_YTILT, &v))
    *ytilt = v;
}

// Opens the stroke and paints its first dab. The buffers must be started before ink_paste, which
// does nothing without them. The dab becomes last_blob, the starting shape for the first hull in
// ink_motion.
static void ink_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  VeskDrawable *drawable = vesk_image_active_drawable (display->image);
  if (!drawable)
    return;
  InkTool *ink_tool = static_cast<InkTool *> (tool->private_data);
  double x, y;
  vdisplay_untransform_coords_f (display, bevent->x, bevent->y, &x, &y, TRUE);
  ink_stroke_start (ink_tool, drawable, x, y);
  stroke_tool_begin (tool, bevent, display, drawable);

  double pressure, xtilt, ytilt;
  event_axes (reinterpret_cast<GdkEvent *> (bevent), &pressure, &xtilt, &ytilt);
  // There is no movement to measure yet, so a fixed velocity is used.
  InkBlob *blob = ink_pen_blob (the_ink_options, x, y, pressure, xtilt, ytilt, 10.0);
  ink_paste (ink_tool, drawable, blob);
  blob_free (ink_tool->last_blob);
  ink_tool->last_blob = blob;

  // Filling the whole ring with the press time keeps the average meaningful from the first motion;
  // zeros would drag it far below the real time.
  for (guint32 &t : ink_tool->ts_buffer)
    t = bevent->time;
  ink_tool->ts_index = 0;
  ink_tool->last_time = bevent->time;
  for (double &d : ink_tool->dt_buffer)
    d = 0.0;
  ink_tool->dt_index = 0;
  // Tells the first motion to fill the distance ring with its own distance, as the zeros would
  // make the pen seem almost still.
  ink_tool->init_velocity = TRUE;
  ink_tool->lastx = x;
  ink_tool->lasty = y;
  vdisplay_flush_now (display);
}

// Ends the stroke: the last shape is freed and the saved tiles go to the undo stack. If the tool
// was not active, nothing is touched.
static void ink_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  InkTool *ink_tool = static_cast<InkTool *> (tool->private_data);
  if (!stroke_tool_end (tool, bevent, display))
    return;
  blob_free (ink_tool->last_blob);
  ink_tool->last_blob = nullptr;
  if (VeskDrawable *drawable = vesk_image_active_drawable (display->image))
    ink_stroke_finish (ink_tool, drawable);
  vdisplays_flush ();
}

// Extends the stroke to a new sample. The smoothed speed sizes the new nib shape, and the convex
// hull of the previous and new shapes is painted, which fills the gap that fast movement leaves
// between them.
static void ink_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  InkTool *ink_tool = static_cast<InkTool *> (tool->private_data);
  VeskDrawable *drawable = vesk_image_active_drawable (display->image);
  // last_blob exists only between press and release, and the hull needs it.
  if (tool->state != ACTIVE || !drawable || !ink_tool->last_blob)
    return;
  double x, y;
  vdisplay_untransform_coords_f (display, mevent->x, mevent->y, &x, &y, TRUE);

  // Times and distances are smoothed over the last ten samples.
  ink_tool->ts_buffer[ink_tool->ts_index] = mevent->time;
  ink_tool->ts_index = (ink_tool->ts_index + 1) % SMOOTHER;
  // Times are in milliseconds and large, so ten of them can overflow 32 bits; the sum is kept in
  // 64.
  std::uint64_t sum = 0;
  for (guint32 t : ink_tool->ts_buffer)
    sum += t;
  double this_time = static_cast<double> (sum / SMOOTHER);
  double last_time = ink_tool->last_time;
  ink_tool->last_time = this_time;
  // Samples can share an average time, and the speed below divides by the difference. Only the
  // local value is raised, after the true average has been stored.
  if (this_time == last_time)
    this_time += 1;

  double dist = std::hypot (ink_tool->lastx - x, ink_tool->lasty - y);
  if (ink_tool->init_velocity)
    {
      for (double &d : ink_tool->dt_buffer)
        d = dist;
      ink_tool->init_velocity = FALSE;
    }
  else
    {
      ink_tool->dt_buffer[ink_tool->dt_index] = dist;
      ink_tool->dt_index = (ink_tool->dt_index + 1) % SMOOTHER;
      double total = 0.0;
      for (double d : ink_tool->dt_buffer)
        total += d;
      dist = total / SMOOTHER;
    }
  // Pixels per millisecond. Steps of 4 pixels while the average time advances by 8 give 0.5.
  double velocity = dist / (this_time - last_time);
  ink_tool->lastx = x;
  ink_tool->lasty = y;

  double pressure, xtilt, ytilt;
  event_axes (reinterpret_cast<GdkEvent *> (mevent), &pressure, &xtilt, &ytilt);
  // The square root evens out the range of speeds: 0.25 becomes 5 and 4 becomes 20.
  InkBlob *blob = ink_pen_blob (the_ink_options, x, y, pressure, xtilt, ytilt,
                                10.0 * std::sqrt (velocity));
  InkBlob *hull = blob_convex_union (ink_tool->last_blob, blob);
  ink_paste (ink_tool, drawable, hull);
  blob_free (ink_tool->last_blob);
  // The new nib shape is kept, not the hull. Joining onto the hull would take in the whole stroke
  // so far and fill in its curves.
  ink_tool->last_blob = blob;
  blob_free (hull);
  vdisplay_flush_now (display);
}

// Shows the pencil only where painting on the active layer would have an effect.
void stroke_cursor_update (Tool *, GdkEventMotion *mevent, VDisplay *display)
{
  int cursor = TOP_LEFT_ARROW_CURSOR;
  if (VeskLayer *layer = vesk_image_get_active_layer (display->image))
    {
      double fx, fy;
      vdisplay_untransform_coords_f (display, mevent->x, mevent->y, &fx, &fy, FALSE);
      int x = static_cast<int> (fx), y = static_cast<int> (fy);
      if (paint_core_paints_at (display->image, VESK_DRAWABLE (layer), x, y))
        cursor = PENCIL_CURSOR;
    }
  vdisplay_install_tool_cursor (display, cursor);
}

// A halt throws away the stroke buffers without an undo step. Later pastes and the finish find
// them null and do nothing.
static void ink_control (Tool *tool, int action, VDisplay *)
{
  InkTool *ink_tool = static_cast<InkTool *> (tool->private_data);
  if (action == PAUSE)
    draw_core_pause (ink_tool->core, tool);
  else if (action == RESUME)
    draw_core_resume (ink_tool->core, tool);
  else if (action == HALT)
    ink_cleanup ();
}

// The draw core requires a drawing callback, but ink has no outline to show on the canvas.
static void outline_draws_nothing (Tool *)
{
}

// ---------------------------------------------------------------------------
// Public functions.

InkOptions *ink_options ()
{
  // The global must be set before the reset, which reads it. Later calls return the same record
  // with the user's settings intact.
  if (!the_ink_options)
    {
      the_ink_options = ink_options_new ();
      tools_register (INK, &the_ink_options->paint_options.tool_options);
      ink_options_reset ();
    }
  return the_ink_options;
}

// The options come first, because the event handlers read the global record without a test.
Tool *ink_tool_new ()
{
  ink_options ();
  Tool *tool = tools_new_tool (INK);
  InkTool *ink_tool = g_new0 (InkTool, 1);
  ink_tool->core = draw_core_new (outline_draws_nothing);
  tool->private_data = ink_tool;
  tool->button_press_func = ink_button_press;
  tool->button_release_func = ink_button_release;
  tool->motion_func = ink_motion;
  tool->cursor_update_func = stroke_cursor_update;
  tool->control_func = ink_control;
  return tool;
}

// The draw core is stopped before it is freed if a stroke is still open. The buffers are shared,
// so this also drops those of any other ink tool.
void ink_tool_free (Tool *tool)
{
  vesk_return_if_fail (tool != nullptr);
  InkTool *ink_tool = static_cast<InkTool *> (tool->private_data);
  if (ink_tool)
    {
      if (tool->state == ACTIVE)
        draw_core_stop (ink_tool->core, tool);
      draw_core_free (ink_tool->core);
      blob_free (ink_tool->last_blob);
    }
  ink_cleanup ();
  g_free (ink_tool);
  tool->private_data = nullptr;
}

// Turns one pointer sample into a nib shape in blob units, which the caller frees. Pressure and
// speed set the size; tilt and the chosen shape set direction and aspect.
InkBlob *ink_pen_blob (const InkOptions *options, double x, double y, double pressure,
                       double xtilt, double ytilt, double velocity)
{
  // Pressure 0.5 leaves the size as set. With sensitivity 1, full pressure doubles it and no
  // pressure brings it to 0.
  double size = options->size * (1.0 + options->sensitivity * (2.0 * pressure - 1.0));

  velocity = std::max (velocity, 3.0);
  double sv = options->vel_sensitivity;
  // Blends the plain size with one that shrinks with speed. For size 4 and sv 0.5, velocity 10
  // gives 2 + 9 / 11, about 2.8. At velocity 3 the sum is 4.25, which the next line cuts to 4 when
  // pressure sensitivity is 0.
  double size2 = (1.0 - sv) * size + sv * 4.5 * size / (1.0 + 2.0 * sv * velocity);
  size2 = std::min (size2, options->size * (1.0 + options->sensitivity));
  // Keeps the pen at least one blob unit in size, so light pressure cannot make the line vanish.
  if (SUBSAMPLE * size2 < 1.0)
    size2 = 1.0 / SUBSAMPLE;

  double ts = 10.0 * options->tilt_sensitivity;
  double alpha = options->tilt_angle * G_PI / 180.0;
  double tx = xtilt * ts, ty = ytilt * ts;
  // Adds the tilt, turned by alpha, to a vector along the nib's angle whose length is its aspect.
  // The direction of the sum is the new angle and its length the new aspect, so tilting along the
  // nib stretches it and tilting across turns it.
  double X = options->aspect * std::cos (options->angle) + tx * std::cos (alpha)
             - ty * std::sin (alpha);
  double Y = options->aspect * std::sin (options->angle) + ty * std::cos (alpha)
             + tx * std::sin (alpha);
  double L = std::sqrt (X * X + Y * Y);
  double c, s;
  // Tilt can cancel the vector exactly. It then has no direction, and dividing by its length would
  // fail, so the set angle is used.
  if (L == 0.0)
    {
      c = std::cos (options->angle);
      s = std::sin (options->angle);
    }
  else
    {
      c = X / L;
      s = Y / L;
    }
  double aspect = std::clamp (L, 1.0, 10.0);

  // r is the short half axis and r * aspect the long one. Size 4 with aspect 2 gives 16 and 32
  // units, or 2 and 4 pixels. The floor of 1 keeps a thin nib from slipping between subsample
  // rows.
  double r = std::max (SUBSAMPLE * size2 / aspect, 1.0);
  return options->function (SUBSAMPLE * x, SUBSAMPLE * y, r * aspect * c, r * aspect * s,
                            -r * s, r * c);
}

// The damage box begins as the single point of the press, and ink_paste widens it with each piece.
void ink_stroke_start (InkTool *ink_tool, VeskDrawable *drawable, double x, double y)
{
  stroke_buffers_start (&buffers, drawable);
  ink_tool->x1 = ink_tool->x2 = static_cast<int> (x);
  ink_tool->y1 = ink_tool->y2 = static_cast<int> (y);
}

void ink_paste (InkTool *ink_tool, VeskDrawable *drawable, const InkBlob *blob)
{
  VeskImage *image = vesk_drawable_vimage (drawable);
  if (!image || !buffers.undo_tiles || !buffers.canvas_tiles)
    return;

  // Blob units become pixels with a margin on both sides, since the division drops fractions. A
  // blob at 80 with width 16 covers pixels 10 and 11, and the box runs from 9 up to but not
  // including 14.
  int bx, by, bw, bh;
  blob_bounds (blob, &bx, &by, &bw, &bh);
  int x1 = std::clamp (bx / SUBSAMPLE - 1, 0, drawable->width);
  int y1 = std::clamp (by / SUBSAMPLE - 1, 0, drawable->height);
  int x2 = std::clamp ((bx + bw) / SUBSAMPLE + 2, 0, drawable->width);
  int y2 = std::clamp ((by + bh) / SUBSAMPLE + 2, 0, drawable->height);
  // The shape lies wholly outside the drawable, and the tile loops need at least one pixel.
  if (x2 <= x1 || y2 <= y1)
    return;
  stroke_buffers_paste (&buffers, drawable, x1, y1, x2, y2, render_blob, blob);

  // Widened only for pieces really painted, so the undo step covers their union.
  ink_tool->x1 = std::min (ink_tool->x1, x1);
  ink_tool->y1 = std::min (ink_tool->y1, y1);
  ink_tool->x2 = std::max (ink_tool->x2, x2);
  ink_tool->y2 = std::max (ink_tool->y2, y2);
}

void ink_stroke_finish (InkTool *ink_tool, VeskDrawable *drawable)
{
  stroke_buffers_finish (&buffers, drawable, ink_tool->x1, ink_tool->y1, ink_tool->x2,
                         ink_tool->y2);
}

void ink_cleanup ()
{
  stroke_buffers_free (&buffers);
}

// Adds one pixel row of the blob's coverage to dest, whose first byte is pixel x. Each of the 8
// subsample rows gives an entering and a leaving edge. A sweep from left to right tracks how many
// rows are inside, and a pixel's coverage is its covered units out of 64.
void ink_render_blob_line (const InkBlob *blob, guchar *dest, int x, int y, int width)
{
  // A row's span covers its left unit through its right unit, so it leaves
  // one unit after its right edge.
  Edge edges[2 * SUBSAMPLE];
  int n = 0;
  // Insertion sort by unit. There are at most 16 edges, so this is cheap, and the order of edges
  // at the same unit does not affect the result.
  auto insert = [&] (Edge e) {
    int i = n++;
    while (i > 0 && edges[i - 1].unit >= e.unit)
      {
        edges[i] = edges[i - 1];
        i--;
      }
    edges[i] = e;
  };
  for (int k = 0; k < SUBSAMPLE; k++)
    {
      // Computed in 64 bits, so that a far away y cannot overflow before the range test.
      std::int64_t row = std::int64_t (SUBSAMPLE) * y - blob->y + k;
      if (row < 0 || row >= blob->height)
        continue;
      const BlobSpan &span = blob->data[size_t (row)];
      if (span.left > span.right)
        continue;
      insert ({ span.left, 1 });
      insert ({ span.right + 1, -1 });
    }

  const std::int64_t start = std::int64_t (SUBSAMPLE) * x;
  const std::int64_t limit = std::int64_t (SUBSAMPLE) * (x + width);
  int count = 0;
  int i = 0;
  // Edges left of the row's first pixel are not drawn, but they set how many spans are already
  // open there.
  while (i < n && edges[i].unit < start)
    count += edges[i++].delta;

  int next_pixel = 0;
  while (i < n && edges[i].unit < limit)
    {
      int pixel = static_cast<int> (edges[i].unit / SUBSAMPLE - x);
      // Pixels between two edge pixels have the same rows open across their full width, so the
      // count alone gives their coverage: 4 of 8 rows give 127.
      if (count)
        for (int p = next_pixel; p < pixel; p++)
          combine_max (dest + p, count * 255 / SUBSAMPLE);
      // Starts as if the rows now open filled the whole pixel. Each edge then adds or removes the
      // units from itself to the pixel's right side. For one row spanning units 3 to 12, the edges
      // are 3 and 13: pixel 0 gets 8 - 3 = 5 and pixel 1 gets 8 - 3 = 5, each 5 * 255 / 64 = 19.
      int value = SUBSAMPLE * count;
      const int right = SUBSAMPLE * (pixel + x + 1);
      while (i < n && edges[i].unit < limit && edges[i].unit / SUBSAMPLE - x == pixel)
        {
          value += edges[i].delta * (right - edges[i].unit);
          count += edges[i].delta;
          i++;
        }
      combine_max (dest + pixel, value * 255 / (SUBSAMPLE * SUBSAMPLE));
      next_pixel = pixel + 1;
    }
  // Spans still open after the last edge in range continue to the end of the row.
  if (count)
    for (int p = next_pixel; p < width; p++)
      combine_max (dest + p, count * 255 / SUBSAMPLE);
}
