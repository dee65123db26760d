// Drag and drop of colours and drawables.

#include "widgets/vesk_dnd.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "model/channel.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/temp_buf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

// Carries colours and drawables through GTK's selection data and turns dropped text into file
// names. For colours, a widget is given a callback under an object key, and signal handlers look
// it up to fill a drag or to apply a drop; a colour travels as four 16-bit values. A drawable
// travels as its ID in decimal text, and the target name tells its kind, which is checked both
// when sending and when receiving. The parsers at the receiving end take raw bytes and a length,
// and refuse data that doesn't have the expected form.
const GtkTargetEntry vesk_dnd_color_target = {
  const_cast<gchar *> ("application/x-color"), 0, VESK_DND_TYPE_COLOR
};
// The data is an ID, which has a meaning only in the process that gave it out, so the drawable
// targets stay inside this application.
const GtkTargetEntry vesk_dnd_layer_target = {
  const_cast<gchar *> ("VESK_LAYER"), GTK_TARGET_SAME_APP, VESK_DND_TYPE_LAYER
};
const GtkTargetEntry vesk_dnd_channel_target = {
  const_cast<gchar *> ("VESK_CHANNEL"), GTK_TARGET_SAME_APP, VESK_DND_TYPE_CHANNEL
};
const GtkTargetEntry vesk_dnd_layer_mask_target = {
  const_cast<gchar *> ("VESK_LAYER_MASK"), GTK_TARGET_SAME_APP, VESK_DND_TYPE_LAYER_MASK
};

static constexpr int COLOR_ICON_SIZE = 32;
static constexpr int DRAWABLE_ICON_SIZE = 32;
// Longest decimal ID: G_MAXINT has ten digits.
static constexpr gint ID_DIGITS = 10;

// Null when no function was stored for the widget; the handlers then do nothing.
static VeskDndGetColorFunc
get_color_func (GtkWidget *widget)
{
  return reinterpret_cast<VeskDndGetColorFunc> (
    g_object_get_data (G_OBJECT (widget), VESK_DND_GET_COLOR_FUNC_KEY));
}

static VeskDndSetColorFunc
set_color_func (GtkWidget *widget)
{
  return reinterpret_cast<VeskDndSetColorFunc> (
    g_object_get_data (G_OBJECT (widget), VESK_DND_SET_COLOR_FUNC_KEY));
}

static void
destroy_widget (gpointer widget)
{
  gtk_widget_destroy (GTK_WIDGET (widget));
}

static void
vesk_dnd_color_drag_begin (GtkWidget *widget, GdkDragContext *context, gpointer data)
{
  VeskDndGetColorFunc get_color = get_color_func (widget);
  if (!get_color)
    return;

  GtkWidget *window = gtk_window_new (GTK_WINDOW_POPUP);
  gtk_widget_set_app_paintable (window, TRUE);
  gtk_widget_set_size_request (window, COLOR_ICON_SIZE, COLOR_ICON_SIZE);
  // Realizing creates window->window, which gdk_window_set_background below needs.
  gtk_widget_realize (window);
  // The widget owns the icon window through this key. It is destroyed when the drag end handler
  // clears the key, when another drag replaces it, or when the widget itself is finalized.
  g_object_set_data_full (G_OBJECT (widget), VESK_DND_COLOR_DRAG_WINDOW_KEY, window,
                          destroy_widget);

  guchar r = 0, g = 0, b = 0;
  get_color (widget, &r, &g, &b, data);
  GdkColor bg {};
  bg.red = guint16 (r * 255);
  bg.green = guint16 (g * 255);
  bg.blue = guint16 (b * 255);
  // Fills in bg.pixel, the value that the window background is really set from.
  gdk_colormap_alloc_color (gtk_widget_get_colormap (window), &bg, FALSE, TRUE);
  gdk_window_set_background (window->window, &bg);

  gtk_drag_set_icon_widget (context, window, -2, -2);
}

static void
vesk_dnd_color_drag_end (GtkWidget *widget, GdkDragContext *, gpointer)
{
  g_object_set_data (G_OBJECT (widget), VESK_DND_COLOR_DRAG_WINDOW_KEY, nullptr);
}

static void
vesk_dnd_get_color_data (GtkWidget *widget, GdkDragContext *, GtkSelectionData *selection,
                         guint, guint, gpointer data)
{
  VeskDndGetColorFunc get_color = get_color_func (widget);
  if (!get_color)
    return;

  guchar r = 0, g = 0, b = 0;
  get_color (widget, &r, &g, &b, data);
  // Scaling by 255 is undone exactly by the division in vesk_dnd_color_from_data: 128 becomes
  // 32640 and returns as 128. The fourth value is full opacity.
  const guint16 values[4] = { guint16 (r * 255), guint16 (g * 255), guint16 (b * 255), 0xffff };
  gtk_selection_data_set (selection, gdk_atom_intern_static_string ("application/x-color"), 16,
                          reinterpret_cast<const guchar *> (values), sizeof values);
}

static void
vesk_dnd_set_color_data (GtkWidget *widget, GdkDragContext *, gint, gint,
                         GtkSelectionData *selection, guint, guint, gpointer data)
{
  VeskDndSetColorFunc set_color = set_color_func (widget);
  if (!set_color || gtk_selection_data_get_length (selection) < 0)
    return;

  guchar r, g, b;
  if (!vesk_dnd_color_from_data (gtk_selection_data_get_data (selection),
                                 gtk_selection_data_get_length (selection),
                                 gtk_selection_data_get_format (selection), &r, &g, &b))
    {
      g_warning ("%s", _("Received invalid color data\n"));
      return;
    }
  set_color (widget, r, g, b, data);
}

// The check tone under a preview pixel: 4 × 4 squares, light where the
// band and column parities differ.
static double
check_tone (int x, int y)
{
  return ((x / 4) % 2 != (y / 4) % 2) ? 2.0 / 3.0 : 1.0 / 3.0;
}

static guchar
over_check (double value, double alpha, double tone)
{
  // Alpha 0 leaves the check tone and 1 the value itself. A grey of 200 with alpha 128 over the
  // dark tone gives 142.
  return guchar (std::trunc ((tone + (value - tone) * alpha) * 255));
}

// The preview composited over the checks, as RGB rows.
static void
composite_preview (TempBuf *preview, std::vector<guchar> &rgb)
{
  const int width = preview->width, height = preview->height, bytes = preview->bytes;
  const guchar *src = temp_buf_data (preview);
  rgb.resize (size_t (width) * size_t (height) * 3);
  guchar *dest = rgb.data ();

  // One byte is grey, two grey and alpha, three RGB, four RGB and alpha. A preview without alpha
  // hides the checks.
  const bool colour = bytes >= 3;
  const bool alpha = bytes == 2 || bytes == 4;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++, src += bytes, dest += 3)
      {
        const double a = alpha ? src[bytes - 1] / 255.0 : 1.0;
        const double tone = check_tone (x, y);
        for (int c = 0; c < 3; c++)
          dest[c] = over_check ((colour ? src[c] : src[0]) / 255.0, a, tone);
      }
}

void
vesk_dnd_make_color_source (GtkWidget *widget, VeskDndGetColorFunc get_color_func, gpointer data)
{
  vesk_return_if_fail (GTK_IS_WIDGET (widget));

  // The callback data is bound to the connection while the function sits under the key. Call this
  // once per widget, since a second call would connect the handlers again.
  g_signal_connect (widget, "drag_begin", G_CALLBACK (vesk_dnd_color_drag_begin), data);
  g_signal_connect (widget, "drag_end", G_CALLBACK (vesk_dnd_color_drag_end), data);
  g_signal_connect (widget, "drag_data_get", G_CALLBACK (vesk_dnd_get_color_data), data);
  g_object_set_data (G_OBJECT (widget), VESK_DND_GET_COLOR_FUNC_KEY,
                     reinterpret_cast<gpointer> (get_color_func));
}

void
vesk_dnd_make_color_target (GtkWidget *widget, VeskDndSetColorFunc set_color_func, gpointer data)
{
  vesk_return_if_fail (GTK_IS_WIDGET (widget));

  g_signal_connect (widget, "drag_data_received", G_CALLBACK (vesk_dnd_set_color_data), data);
  g_object_set_data (G_OBJECT (widget), VESK_DND_SET_COLOR_FUNC_KEY,
                     reinterpret_cast<gpointer> (set_color_func));
}

gboolean
vesk_dnd_color_from_data (const guchar *bytes, gint length, gint format, guchar *r, guchar *g,
                          guchar *b)
{
  if (!bytes || format != 16 || length != 8)
    return FALSE;

  guint16 values[4];
  // Copied because bytes need not be aligned for guint16. Each value is divided by 255 and capped:
  // 65535 gives 257, which is cut to 255, while 65025 gives 255. The fourth, the opacity, is
  // ignored.
  std::memcpy (values, bytes, sizeof values);
  *r = guchar (std::min (values[0] / 255, 255));
  *g = guchar (std::min (values[1] / 255, 255));
  *b = guchar (std::min (values[2] / 255, 255));
  return TRUE;
}

void
vesk_dnd_drawable_drag_icon (GtkWidget *widget, GdkDragContext *context, VeskDrawable *drawable,
                             GdkGC *gc)
{
  vesk_return_if_fail (GTK_IS_WIDGET (widget));
  vesk_return_if_fail (context != NULL);

  if (preview_size <= 0 || !drawable
      || !(VESK_IS_LAYER (drawable) || VESK_IS_LAYER_MASK (drawable) || VESK_IS_CHANNEL (drawable)))
    return;
  VeskImage *image = vesk_drawable_vimage (drawable);
  if (!image || !widget->window || !gc)
    return;

  const int image_width = vesk_image_get_width (image);
  const int image_height = vesk_image_get_height (image);
  // Scales the image's longer side to 32 and the drawable by the same ratio, so the icon shows
  // where it lies. A 1024 × 768 image gives 32 × 24, and a layer at (256, 128) lands at (8, 4).
  // The 1 prevents a division by zero.
  const double ratio = double (DRAWABLE_ICON_SIZE) / std::max ({ image_width, image_height, 1 });
  auto scaled = [ratio] (int length) { return int (std::trunc (ratio * length)); };
  const int width = std::max (scaled (image_width), 1);
  const int height = std::max (scaled (image_height), 1);

  int offset_x = 0, offset_y = 0;
  vesk_drawable_offsets (drawable, &offset_x, &offset_y);
  offset_x = scaled (offset_x);
  offset_y = scaled (offset_y);
  const int drawable_width = std::max (scaled (vesk_drawable_width (drawable)), 1);
  const int drawable_height = std::max (scaled (vesk_drawable_height (drawable)), 1);

  GdkPixmap *pixmap = gdk_pixmap_new (widget->window, width + 2, height + 2, -1);
  gdk_draw_rectangle (pixmap, widget->style->bg_gc[GTK_STATE_NORMAL], TRUE, 0, 0, width + 2,
                      height + 2);
  // An unfilled rectangle covers one pixel more than its width and height, so width + 1 puts the
  // frame on the outermost pixels of the width + 2 pixmap.
  gdk_draw_rectangle (pixmap, gc, FALSE, 0, 0, width + 1, height + 1);

  TempBuf *preview = nullptr;
  if (VESK_IS_LAYER (drawable))
    preview = layer_preview (VESK_LAYER (drawable), drawable_width, drawable_height);
  else if (VESK_IS_LAYER_MASK (drawable))
    {
      // A mask's preview comes through its layer; a mask taken off its
      // layer shows the frame only.
      if (VeskLayer *layer = layer_mask_get_layer (VESK_LAYER_MASK (drawable)))
        preview = layer_mask_preview (layer, drawable_width, drawable_height);
    }
  else
    preview = channel_preview (VESK_CHANNEL (drawable), drawable_width, drawable_height);

  if (preview)
    {
      std::vector<guchar> rgb;
      composite_preview (preview, rgb);
      gdk_draw_rgb_image (pixmap, gc, offset_x + 1, offset_y + 1, preview->width, preview->height,
                          GDK_RGB_DITHER_NORMAL, rgb.data (), preview->width * 3);
    }

  // The drag context takes its own reference, so the one from gdk_pixmap_new is given up here.
  gtk_drag_set_icon_pixmap (context, gtk_widget_get_colormap (widget), pixmap, nullptr, -8, -8);
  g_object_unref (pixmap);
}

// The kind of drawable that a drag type carries.
static bool
drawable_fits_target (VeskDrawable *drawable, GdkAtom target)
{
  if (target == gdk_atom_intern_static_string (vesk_dnd_layer_target.target))
    return VESK_IS_LAYER (drawable);
  if (target == gdk_atom_intern_static_string (vesk_dnd_layer_mask_target.target))
    return VESK_IS_LAYER_MASK (drawable);
  // A mask can pass the channel test as well, and is kept out so that it travels under its own
  // target alone.
  if (target == gdk_atom_intern_static_string (vesk_dnd_channel_target.target))
    return VESK_IS_CHANNEL (drawable) && !VESK_IS_LAYER_MASK (drawable);
  return false;
}

void
vesk_dnd_set_drawable_data (GtkSelectionData *selection, VeskDrawable *drawable)
{
  vesk_return_if_fail (selection != NULL);
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));

  const GdkAtom target = gtk_selection_data_get_target (selection);
  if (!drawable_fits_target (drawable, target))
    return;
  gchar text[16];
  const int length = g_snprintf (text, sizeof text, "%d", drawable_get_ID (drawable));
  gtk_selection_data_set (selection, target, 8, reinterpret_cast<const guchar *> (text), length);
}

VeskDrawable *
vesk_dnd_get_drawable_data (GtkSelectionData *selection)
{
  vesk_return_val_if_fail (selection != NULL, nullptr);

  const int ID = vesk_dnd_drawable_ID_from_data (gtk_selection_data_get_data (selection),
                                                 gtk_selection_data_get_length (selection),
                                                 gtk_selection_data_get_format (selection));
  VeskDrawable *drawable = ID > 0 ? vesk_drawable_get_by_ID (ID) : nullptr;
  // The ID is only a number, so what it names is checked against the target: the ID of a channel
  // sent as a layer gives null.
  if (!drawable || !drawable_fits_target (drawable, gtk_selection_data_get_target (selection)))
    return nullptr;
  return drawable;
}

int
vesk_dnd_drawable_ID_from_data (const guchar *bytes, gint length, gint format)
{
  // At most ten digits keep the sum below 10 to the power of 10, which gint64 holds easily; a
  // negative length also fails here.
  if (!bytes || format != 8 || length < 1 || length > ID_DIGITS)
    return 0;

  gint64 ID = 0;
  for (gint i = 0; i < length; i++)
    {
      if (!g_ascii_isdigit (bytes[i]))
        return 0;
      ID = ID * 10 + (bytes[i] - '0');
    }
  // Ten digits can still exceed a gint: "2147483647" is returned, "2147483648" gives 0. Signs and
  // spaces were refused in the loop, and 0 serves as the failure value.
  return ID <= G_MAXINT ? int (ID) : 0;
}

// The scheme of a URI: a letter, then letters, digits, "+", "-" or ".",
// then ":".  Empty when the line begins with no scheme.
static std::string_view
uri_scheme (std::string_view line)
{
  size_t colon = line.find (':');
  // A path such as "/tmp/a:b" has a colon but begins with no letter, so it counts as a plain name.
  if (colon == std::string_view::npos || colon == 0 || !g_ascii_isalpha (line[0]))
    return {};
  for (size_t i = 1; i < colon; i++)
    if (!g_ascii_isalnum (line[i]) && line[i] != '+' && line[i] != '-' && line[i] != '.')
      return {};
  return line.substr (0, colon);
}

// The local file a "file:" URI names, or "" for another host or a name
// that does not decode.
static std::string
local_file (std::string_view rest)
{
  // Two slashes introduce a host, which ends at the next slash. "///tmp/a" has an empty host and
  // leaves "/tmp/a", "//localhost/tmp/a" gives the same, and "/tmp/a" passes through unchanged.
  if (rest.substr (0, 2) == "//")
    {
      size_t slash = rest.find ('/', 2);
      std::string_view host = rest.substr (2, slash == std::string_view::npos
                                                ? std::string_view::npos
                                                : slash - 2);
      if (!host.empty () && host != "localhost")
        return {};
      rest = slash == std::string_view::npos ? std::string_view () : rest.substr (slash);
    }
  if (rest.empty ())
    return {};
  std::string raw (rest);
  // An escaped slash is refused, as it would add a path separator that the URI did not show;
  // g_uri_unescape_string returns null for it, as for a broken escape.
  char *decoded = g_uri_unescape_string (raw.c_str (), "/");
  std::string name = decoded ? decoded : "";
  g_free (decoded);
  return name;
}

std::vector<std::string>
vesk_dnd_file_names (const char *data, std::size_t length)
{
  std::vector<std::string> names;
  if (!data)
    return names;
  std::string_view text (data, length);
  // Cuts at the first null byte, which a sender may have included in the length; with none, npos
  // keeps the whole text.
  text = text.substr (0, text.find ('\0'));
  while (!text.empty ())
    {
      size_t end = text.find ('\n');
      std::string_view line = text.substr (0, end);
      text = end == std::string_view::npos ? std::string_view () : text.substr (end + 1);
      if (!line.empty () && line.back () == '\r')
        line.remove_suffix (1);
      if (line.empty () || line[0] == '#')
        continue;
      // Measured on the line as it came, before escapes are decoded; one long line doesn't stop
      // those after it.
      if (line.size () > VESK_DND_NAME_MAX)
        {
          g_message (_("A dropped name of more than %d bytes was left out."),
                     int (VESK_DND_NAME_MAX));
          continue;
        }
      std::string_view scheme = uri_scheme (line);
      // Without a scheme the line is taken as it stands, with no unescaping, so a percent sign is
      // kept.
      if (scheme.empty ())
        names.emplace_back (line);
      else if (scheme.size () == 4 && g_ascii_strncasecmp (scheme.data (), "file", 4) == 0)
        {
          // Skips "file:", five bytes. Other schemes reach no branch and are dropped.
          std::string name = local_file (line.substr (5));
          if (!name.empty ())
            names.push_back (std::move (name));
        }
    }
  return names;
}
