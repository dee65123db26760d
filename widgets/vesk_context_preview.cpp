// The context preview of brushes, patterns and gradients.

#include "widgets/vesk_context_preview.h"

#include "widgets/shared_tooltips.h"
#include "config/vesk_check.h"
#include "resources/brush_scale.h"
#include "resources/gradient.h"
#include "resources/patterns.h"
#include "resources/veskbrush.h"
#include "resources/veskbrushpipe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Draws a brush, pattern or gradient into a GtkPreview and runs its popup, drag and tooltip. The
// owner makes the widget with a kind and size, then calls vesk_context_preview_update, which draws
// at once. The draw functions fill a Picture and copy it to a target: the widget itself, the popup
// or the drag icon. The popup and drag windows are static and shared by the previews. The data is
// borrowed: a brush is watched through its signals, while patterns and gradients are looked up in
// their lists before a popup or drag.
enum
{
  CLICKED,
  LAST_SIGNAL
};

static guint vesk_context_preview_signals[LAST_SIGNAL];

// The entries stand in PreviewDataKind order, since vesk_context_preview_update uses the preview's
// type as the index: type 2 offers "VESK_GRADIENT" alone. The zero flags leave the drag open to
// other applications.
static const GtkTargetEntry context_preview_targets[] = {
  { const_cast<gchar *> ("VESK_BRUSH"), 0, 10 },
  { const_cast<gchar *> ("VESK_PATTERN"), 0, 11 },
  { const_cast<gchar *> ("VESK_GRADIENT"), 0, 12 },
};

// Popup and drag-icon sizes of gradients; brushes and patterns pop up at
// their own size and drag as 32 × 32.
static const gint GRADIENT_POPUP_WIDTH = 128;
static const gint GRADIENT_POPUP_HEIGHT = 32;
static const gint DRAG_SIZE = 32;
static const gint GRADIENT_DRAG_WIDTH = 64;
static const gint GRADIENT_DRAG_HEIGHT = 16;

static const double CHECK_DARK = 1.0 / 3.0;
static const double CHECK_LIGHT = 2.0 / 3.0;

// Shared by every context preview, made at first use.
static GtkWidget *popup_window = nullptr;
static GtkWidget *popup_preview = nullptr;
static GtkWidget *drag_window = nullptr;
static GtkWidget *drag_preview = nullptr;

G_DEFINE_TYPE (VeskContextPreview, vesk_context_preview, GTK_TYPE_PREVIEW)

// A picture being made: width × height RGB pixels.
struct Picture
{
  // Rows are packed without padding, so pixel (x, y) starts at byte (y * width + x) * 3; in a
  // 32-wide picture (2, 1) is at byte 102. at() checks no bounds, so callers keep within the size.
  gint width, height;
  std::vector<guchar> pixels;

  // White is what shows around a small brush. Widening to size_t before multiplying keeps the
  // product out of gint overflow.
  Picture (gint w, gint h) : width (w), height (h), pixels (size_t (w) * size_t (h) * 3, 255) {}
  guchar *at (gint x, gint y) { return pixels.data () + (size_t (y) * size_t (width) + size_t (x)) * 3; }
};

// A channel value 0..1 as a byte, truncated; gradients from files may
// hold anything.
static guchar
channel_byte (double value)
{
  const double scaled = value * 255.0;
  // NaN fails both comparisons and ends as 0, so the cast only sees values above 0 and below 255;
  // 0.5 gives 127.5 and then 127.
  return scaled >= 255.0 ? 255 : scaled > 0.0 ? guchar (scaled) : 0;
}

static void
show_picture (GtkPreview *target, Picture &picture)
{
  gtk_preview_size (target, picture.width, picture.height);
  for (gint y = 0; y < picture.height; y++)
    gtk_preview_draw_row (target, picture.at (0, y), 0, y, picture.width);
}

// The marker of a reduced brush: a black plus on a white 7 × 7 square.
static void
draw_scaled_marker (Picture &picture)
{
  // Leaves one pixel free at the right and bottom: in a 32 × 32 picture the square covers 24 to 30
  // both ways. Under 8 pixels these turn negative, and the loop skips what falls outside.
  const gint left = picture.width - 8;
  const gint top = picture.height - 8;
  for (gint j = 0; j < 7; j++)
    for (gint i = 0; i < 7; i++)
      {
        const gint x = left + i, y = top + j;
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
          continue;
        const bool black = (j == 3 && i >= 1 && i <= 5) || (i == 3 && j >= 1 && j <= 5);
        std::fill_n (picture.at (x, y), 3, black ? 0 : 255);
      }
}

static void
draw_brush (VeskContextPreview *gcp, GtkPreview *target, gint width, gint height)
{
  vesk_return_if_fail (gcp != NULL && VESK_IS_BRUSH (gcp->data));

  VeskBrush *brush = VESK_BRUSH (gcp->data);
  TempBuf *mask = brush->mask;
  TempBuf *pixmap = nullptr;
  if (VESK_IS_BRUSH_PIXMAP (brush))
    pixmap = VESK_BRUSH_PIXMAP (brush)->pixmap;
  // The drawing loop steps through mask and pixmap together, one byte against three, so a pixmap
  // of another size or depth would run out of step or past its end. Such a brush is drawn from its
  // mask alone.
  if (pixmap && (pixmap->bytes != 3 || !mask || pixmap->width != mask->width
                 || pixmap->height != mask->height))
    pixmap = nullptr;

  Picture picture (width, height);
  if (!mask)
    {
      show_picture (target, picture);
      return;
    }

  gint bw = mask->width, bh = mask->height;
  bool scaled = false;
  if (bw > width || bh > height)
    {
      // The larger ratio fits both sides and keeps the shape: a 100 × 40 mask in 32 × 32 gives
      // 3.125, so 32 × 12, placed at offset (0, 10). The lower limit of 1 keeps a long thin brush
      // from losing its short side.
      const double ratio = std::max (double (bw) / width, double (bh) / height);
      bw = std::max (1, gint (bw / ratio));
      bh = std::max (1, gint (bh / ratio));
      mask = brush_scale_mask (mask, bw, bh);
      if (pixmap)
        pixmap = brush_scale_pixmap (pixmap, bw, bh);
      // From here mask and any pixmap are copies this function owns, not the brush's buffers, and
      // the flag has them freed at the end.
      scaled = true;
    }

  const gint offset_x = (width - bw) / 2;
  const gint offset_y = (height - bh) / 2;
  const guchar *m = temp_buf_data (mask);
  const guchar *p = pixmap ? temp_buf_data (pixmap) : nullptr;
  for (gint y = 0; y < bh; y++)
    {
      guchar *out = picture.at (offset_x, offset_y + y);
      for (gint x = 0; x < bw; x++, out += 3, m++)
        {
          // The mask acts as the ink's opacity over white: 255 gives full ink, 0 leaves white. For
          // a pixmap channel of 100 and a mask value of 128 the byte is 100 * 128 / 255 + 127 = 50
          // + 127 = 177. Without a pixmap the ink is black.
          const int value = *m;
          if (p)
            {
              for (int c = 0; c < 3; c++)
                out[c] = guchar (*p++ * value / 255 + (255 - value));
            }
          else
            std::fill_n (out, 3, guchar (255 - value));
        }
    }

  if (scaled)
    {
      draw_scaled_marker (picture);
      temp_buf_free (mask);
      temp_buf_free (pixmap);
    }
  show_picture (target, picture);
}

static void
draw_pattern (VeskContextPreview *gcp, GtkPreview *target, gint width, gint height)
{
  vesk_return_if_fail (gcp != NULL && gcp->data != NULL);

  const VPattern *pattern = static_cast<const VPattern *> (gcp->data);
  Picture picture (width, height);
  TempBuf *tile = pattern->pixels;
  if (tile)
    {
      const guchar *src = temp_buf_data (tile);
      const size_t bytes = size_t (tile->bytes);
      for (gint y = 0; y < height; y++)
        {
          // The modulo repeats the tile over the whole picture: with a 20-pixel tile, column 45
          // reads tile column 5. A tile larger than the picture shows its top left part, not a
          // reduced copy.
          const guchar *row = src + size_t (y % tile->height) * size_t (tile->width) * bytes;
          guchar *out = picture.at (0, y);
          for (gint x = 0; x < width; x++, out += 3)
            {
              const guchar *pixel = row + size_t (x % tile->width) * bytes;
              if (bytes >= 3)
                std::copy_n (pixel, 3, out);
              else
                std::fill_n (out, 3, pixel[0]);
            }
        }
    }
  show_picture (target, picture);
}

static void
draw_gradient (VeskContextPreview *gcp, GtkPreview *target, gint width, gint height)
{
  vesk_return_if_fail (gcp != NULL && gcp->data != NULL);

  Gradient *gradient = static_cast<Gradient *> (gcp->data);
  // Each column over the light and over the dark check.
  std::vector<guchar> light (size_t (width) * 3), dark (size_t (width) * 3);
  // Spreads the columns so that the first is at 0 and the last at about 1; with 5 columns the step
  // is 0.25. A single column would divide by zero and takes position 0.
  const double step = width > 1 ? 1.0 / (width - 1) : 0.0;
  double position = 0.0;
  for (gint x = 0; x < width; x++, position += step)
    {
      double rgba[4] = { 0.0, 0.0, 0.0, 1.0 };
      grad_get_gradient_color_at (gradient, position, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
      const double a = rgba[3];
      for (int c = 0; c < 3; c++)
        {
          // Blends the colour over each check tone by its alpha. A channel of 1.0 at alpha 0.25
          // gives 0.75 over light, byte 191, and 0.5 over dark, byte 127.
          light[size_t (x) * 3 + c] = channel_byte (CHECK_LIGHT + (rgba[c] - CHECK_LIGHT) * a);
          dark[size_t (x) * 3 + c] = channel_byte (CHECK_DARK + (rgba[c] - CHECK_DARK) * a);
        }
    }

  Picture picture (width, height);
  for (gint y = 0; y < height; y++)
    {
      guchar *out = picture.at (0, y);
      for (gint x = 0; x < width; x++, out += 3)
        {
          const bool is_light = ((x / 4) + (y / 4)) % 2 == 1;
          std::copy_n ((is_light ? light : dark).data () + size_t (x) * 3, 3, out);
        }
    }
  show_picture (target, picture);
}

static void
draw_data (VeskContextPreview *gcp, GtkPreview *target, gint width, gint height)
{
  switch (gcp->type)
    {
    case GCP_TYPE_BRUSH:
      draw_brush (gcp, target, width, height);
      break;
    case GCP_TYPE_PATTERN:
      draw_pattern (gcp, target, width, height);
      break;
    case GCP_TYPE_GRADIENT:
      draw_gradient (gcp, target, width, height);
      break;
    default:
      break;
    }
}

// Patterns and gradients are not watched: a preview whose pattern or
// gradient left its list (a refresh, a deletion) shows the old picture and
// no longer pops it up or drags it.
static gboolean
data_still_there (VeskContextPreview *gcp)
{
  if (!gcp->data)
    return FALSE;
  switch (gcp->type)
    {
    case GCP_TYPE_PATTERN:
      // Compares addresses without reading through the pointer, since the object may be gone
      // already.
      return std::find (loaded_patterns.begin (), loaded_patterns.end (), gcp->data)
             != loaded_patterns.end ();
    case GCP_TYPE_GRADIENT:
      return std::find (gradient_list.begin (), gradient_list.end (), gcp->data)
             != gradient_list.end ();
    default:
      // brush_destroyed clears data when a shown brush goes, so a brush pointer that is still set
      // needs no lookup.
      return TRUE;
    }
}

static const char *
data_name (VeskContextPreview *gcp)
{
  switch (gcp->type)
    {
    case GCP_TYPE_BRUSH:
      return VESK_BRUSH (gcp->data)->name;
    case GCP_TYPE_PATTERN:
      return static_cast<VPattern *> (gcp->data)->name.c_str ();
    case GCP_TYPE_GRADIENT:
      return static_cast<Gradient *> (gcp->data)->name.c_str ();
    default:
      return nullptr;
    }
}

static void
set_tooltip (VeskContextPreview *gcp)
{
  const char *name = gcp->data ? data_name (gcp) : nullptr;
  if (!shared_tooltips || !name)
    return;
  // A name may not be valid UTF-8, which GTK expects of its text. The tooltip keeps its own copy,
  // so this one is freed at once.
  gchar *text = g_utf8_make_valid (name, -1);
  gtk_tooltips_set_tip (shared_tooltips, GTK_WIDGET (gcp), text, nullptr);
  g_free (text);
}

// The size the data shows at in the popup.
static void
popup_size (VeskContextPreview *gcp, gint *width, gint *height)
{
  *width = *height = 0;
  switch (gcp->type)
    {
    case GCP_TYPE_BRUSH:
      if (TempBuf *mask = VESK_BRUSH (gcp->data)->mask)
        *width = mask->width, *height = mask->height;
      break;
    case GCP_TYPE_PATTERN:
      if (TempBuf *tile = static_cast<VPattern *> (gcp->data)->pixels)
        *width = tile->width, *height = tile->height;
      break;
    case GCP_TYPE_GRADIENT:
      *width = GRADIENT_POPUP_WIDTH;
      *height = GRADIENT_POPUP_HEIGHT;
      break;
    default:
      break;
    }
}

static void
popup_open (VeskContextPreview *gcp, gint x, gint y)
{
  if (!data_still_there (gcp))
    return;
  gint width, height;
  popup_size (gcp, &width, &height);
  // No popup when both sides already fit. A 48 × 20 brush in a 32 × 32 preview still pops up,
  // because its width doesn't.
  if (width <= 0 || height <= 0 || (gcp->width >= width && gcp->height >= height))
    return;

  if (!popup_window)
    {
      popup_window = gtk_window_new (GTK_WINDOW_POPUP);
      gtk_window_set_resizable (GTK_WINDOW (popup_window), FALSE);
      // gtk_widget_destroyed sets the static pointer to null, so the next press builds a new
      // window and doesn't touch a dead one.
      g_signal_connect (popup_window, "destroy", G_CALLBACK (gtk_widget_destroyed), &popup_window);
      GtkWidget *frame = gtk_frame_new (nullptr);
      gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_OUT);
      gtk_container_add (GTK_CONTAINER (popup_window), frame);
      gtk_widget_show (frame);
      popup_preview = gtk_preview_new (GTK_PREVIEW_COLOR);
      g_signal_connect (popup_preview, "destroy", G_CALLBACK (gtk_widget_destroyed),
                        &popup_preview);
      gtk_container_add (GTK_CONTAINER (frame), popup_preview);
      gtk_widget_show (popup_preview);
    }
  else if (gtk_widget_get_visible (popup_window))
    gtk_widget_hide (popup_window);

  gint origin_x = 0, origin_y = 0;
  gdk_window_get_origin (GTK_WIDGET (gcp)->window, &origin_x, &origin_y);
  // Centres the popup on the pointer in root window coordinates, then moves it inside the screen.
  // On a 1024-pixel wide screen a gradient, 128 wide, pressed at x 1020 would start at 956 and is
  // moved to 896.
  gint left = std::max (0, x + origin_x - width / 2);
  gint top = std::max (0, y + origin_y - height / 2);
  GdkScreen *screen = gtk_widget_get_screen (GTK_WIDGET (gcp));
  left = std::min (left, gdk_screen_get_width (screen) - width);
  top = std::min (top, gdk_screen_get_height (screen) - height);

  gtk_preview_size (GTK_PREVIEW (popup_preview), width, height);
  gtk_window_move (GTK_WINDOW (popup_window), left, top);
  gtk_widget_show (popup_window);
  draw_data (gcp, GTK_PREVIEW (popup_preview), width, height);
  gtk_widget_queue_draw (popup_preview);
}

static void
popup_close ()
{
  if (popup_window && gtk_widget_get_visible (popup_window))
    gtk_widget_hide (popup_window);
}

static void
brush_destroyed (GtkObject *object, gpointer data)
{
  VeskContextPreview *gcp = VESK_CONTEXT_PREVIEW (data);
  // Drops all three handlers that the update connected. The pointer is then cleared so that later
  // presses and drags find no data; the picture stays as it was.
  g_signal_handlers_disconnect_by_data (object, gcp);
  if (gcp->data == object)
    gcp->data = nullptr;
}

static void
brush_dirty (VeskBrush *, gpointer data)
{
  VeskContextPreview *gcp = VESK_CONTEXT_PREVIEW (data);
  draw_brush (gcp, GTK_PREVIEW (gcp), gcp->width, gcp->height);
  gtk_widget_queue_draw (GTK_WIDGET (gcp));
}

static void
brush_renamed (VeskBrush *, gpointer data)
{
  VeskContextPreview *gcp = VESK_CONTEXT_PREVIEW (data);
  if (gcp->show_tooltips)
    set_tooltip (gcp);
}

// Lets go of the shown data. Patterns and gradients have no handlers to remove, and they may be
// gone, so their pointer isn't read. A second call finds null and does nothing more, which matters
// because GTK can emit destroy more than once.
static void
forget_data (VeskContextPreview *gcp)
{
  if (gcp->type == GCP_TYPE_BRUSH && gcp->data)
    g_signal_handlers_disconnect_by_data (gcp->data, gcp);
  gcp->data = nullptr;
}

static gboolean
vesk_context_preview_button_press (GtkWidget *widget, GdkEventButton *bevent)
{
  VeskContextPreview *gcp = VESK_CONTEXT_PREVIEW (widget);
  if (bevent->type == GDK_BUTTON_PRESS && bevent->button == 1)
    {
      if (gcp->show_popup)
        {
          // The grab sends the release to this widget even when the pointer is over the popup or
          // elsewhere; without it the popup could stay open.
          gdk_pointer_grab (widget->window, FALSE, GDK_BUTTON_RELEASE_MASK, nullptr, nullptr,
                            bevent->time);
          popup_open (gcp, gint (bevent->x), gint (bevent->y));
        }
      g_signal_emit (gcp, vesk_context_preview_signals[CLICKED], 0);
    }
  return FALSE;
}

static gboolean
vesk_context_preview_button_release (GtkWidget *widget, GdkEventButton *bevent)
{
  VeskContextPreview *gcp = VESK_CONTEXT_PREVIEW (widget);
  if (bevent->button == 1 && gcp->show_popup)
    {
      gdk_display_pointer_ungrab (gtk_widget_get_display (widget), bevent->time);
      popup_close ();
    }
  return FALSE;
}

static void
vesk_context_preview_drag_begin (GtkWidget *widget, GdkDragContext *context)
{
  VeskContextPreview *gcp = VESK_CONTEXT_PREVIEW (widget);
  if (!data_still_there (gcp))
    return;

  if (!drag_window)
    {
      drag_window = gtk_window_new (GTK_WINDOW_POPUP);
      gtk_widget_set_app_paintable (drag_window, TRUE);
      g_signal_connect (drag_window, "destroy", G_CALLBACK (gtk_widget_destroyed), &drag_window);
      drag_preview = gtk_preview_new (GTK_PREVIEW_COLOR);
      g_signal_connect (drag_preview, "destroy", G_CALLBACK (gtk_widget_destroyed),
                        &drag_preview);
      gtk_container_add (GTK_CONTAINER (drag_window), drag_preview);
      gtk_widget_show (drag_preview);
      gtk_widget_realize (drag_window);
    }

  const bool gradient = gcp->type == GCP_TYPE_GRADIENT;
  draw_data (gcp, GTK_PREVIEW (drag_preview), gradient ? GRADIENT_DRAG_WIDTH : DRAG_SIZE,
             gradient ? GRADIENT_DRAG_HEIGHT : DRAG_SIZE);
  // The negative hot spot puts the icon two pixels right of and below the pointer. The window is
  // lent for the drag and stays for the next one.
  gtk_drag_set_icon_widget (context, drag_window, -2, -2);
}

static void
vesk_context_preview_drag_data_get (GtkWidget *widget, GdkDragContext *, GtkSelectionData *selection,
                                    guint, guint)
{
  VeskContextPreview *gcp = VESK_CONTEXT_PREVIEW (widget);
  // Checked again here, since the data may have left its list between the start of the drag and
  // the drop. Without a name no data is set for the receiver.
  const char *name = data_still_there (gcp) ? data_name (gcp) : nullptr;
  if (!name)
    return;
  gtk_selection_data_set (selection, gtk_selection_data_get_target (selection), 8,
                          reinterpret_cast<const guchar *> (name), gint (std::strlen (name)));
}

static void
vesk_context_preview_destroy (GtkObject *object)
{
  // The handlers must go before the widget does, or a brush that outlives it would call them with
  // a dead pointer.
  forget_data (VESK_CONTEXT_PREVIEW (object));
  GTK_OBJECT_CLASS (vesk_context_preview_parent_class)->destroy (object);
}

static void
vesk_context_preview_class_init (VeskContextPreviewClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS (klass);

  object_class->destroy = vesk_context_preview_destroy;
  widget_class->button_press_event = vesk_context_preview_button_press;
  widget_class->button_release_event = vesk_context_preview_button_release;
  widget_class->drag_begin = vesk_context_preview_drag_begin;
  widget_class->drag_data_get = vesk_context_preview_drag_data_get;
  klass->clicked = nullptr;

  vesk_context_preview_signals[CLICKED] =
    g_signal_new ("clicked", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_FIRST,
                  G_STRUCT_OFFSET (VeskContextPreviewClass, clicked), nullptr, nullptr,
                  g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

static void
vesk_context_preview_init (VeskContextPreview *gcp)
{
  GtkPreview *preview = GTK_PREVIEW (gcp);
  preview->type = GTK_PREVIEW_COLOR;
  preview->bpp = 3;
  preview->dither = GDK_RGB_DITHER_NORMAL;

  gcp->data = nullptr;
  gcp->type = GCP_LAST;
  gcp->width = gcp->height = 0;
  gcp->show_popup = FALSE;
  gcp->show_tooltips = FALSE;
  gcp->drag_source = FALSE;
  gcp->drag_source_set = FALSE;

  gtk_widget_add_events (GTK_WIDGET (gcp), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK
                                             | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
}

GtkWidget *
vesk_context_preview_new (int type, gint width, gint height, gboolean show_popup,
                          gboolean show_tooltips, gboolean drag_source)
{
  vesk_return_val_if_fail (type >= 0 && type < GCP_LAST, nullptr);
  vesk_return_val_if_fail (width > 0 && height > 0, nullptr);

  VeskContextPreview *gcp =
    VESK_CONTEXT_PREVIEW (g_object_new (VESK_TYPE_CONTEXT_PREVIEW, nullptr));
  gcp->type = type;
  gcp->width = width;
  gcp->height = height;
  // Popup and drag both start from a held first button, and the popup's pointer grab would get in
  // the way of the drag.
  gcp->show_popup = show_popup && !drag_source;
  gcp->show_tooltips = show_tooltips;
  gcp->drag_source = drag_source;
  gtk_preview_size (GTK_PREVIEW (gcp), width, height);
  return GTK_WIDGET (gcp);
}

void
vesk_context_preview_update (VeskContextPreview *gcp, gpointer data)
{
  vesk_return_if_fail (vesk_context_preview_data_matches_type (gcp, data));

  if (gcp->drag_source && !gcp->drag_source_set)
    {
      // Waits for the first update because before it there is nothing to drag. The check above has
      // limited type to 0 to 2, which keeps the index inside the target table.
      gtk_drag_source_set (GTK_WIDGET (gcp), GDK_BUTTON1_MASK,
                           &context_preview_targets[gcp->type], 1, GDK_ACTION_COPY);
      gcp->drag_source_set = TRUE;
    }

  // The old data has to be forgotten before the new is stored, or its handlers would stay. Showing
  // the same brush again removes and reconnects them, so an edit isn't drawn twice.
  forget_data (gcp);
  gcp->data = data;
  if (gcp->type == GCP_TYPE_BRUSH)
    {
      g_signal_connect (data, "destroy", G_CALLBACK (brush_destroyed), gcp);
      g_signal_connect (data, "dirty", G_CALLBACK (brush_dirty), gcp);
      g_signal_connect (data, "rename", G_CALLBACK (brush_renamed), gcp);
    }
  draw_data (gcp, GTK_PREVIEW (gcp), gcp->width, gcp->height);

  gtk_widget_queue_draw (GTK_WIDGET (gcp));
  if (gcp->show_tooltips)
    set_tooltip (gcp);
}

gboolean
vesk_context_preview_data_matches_type (VeskContextPreview *gcp, gpointer data)
{
  if (!VESK_IS_CONTEXT_PREVIEW (gcp) || !data)
    return FALSE;
  switch (gcp->type)
    {
    case GCP_TYPE_BRUSH:
      return VESK_IS_BRUSH (data);
    case GCP_TYPE_PATTERN:
    case GCP_TYPE_GRADIENT:
      return TRUE;
    default:
      return FALSE;
    }
}
