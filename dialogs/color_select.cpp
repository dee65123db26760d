// The built-in colour selector: the stand-alone dialog and the notebook page.

#include "dialogs/color_select.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "widgets/button_row.h"
#include "widgets/vesk_dnd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Runs the colour chooser, either in its own dialog or as a notebook page whose changes this glue
// forwards. The shared state is a ColorSelect: values holds the six channels, pos the marker
// positions in 0..255, and the strip fill says which channel is active. Pointer events change pos
// and derive values from it; sliders and entries change values and derive pos. Either way one
// colour trio is edited, the other is computed from it, and color_select_refresh repaints and
// reports. The markers are drawn by inversion, so code that moves one erases it at the old
// position first, unless a full repaint follows.
struct BuiltinSelectorGlue
{
  SelectorUpdateFunc update;
  gpointer update_data;
  ColorSelect *csp;
  GtkWidget *top;
};

// The label and slider range of one channel; the lower bound is 0 for all of them.
struct ChannelRow
{
  const char *label;
  double upper;
  // A step of 0.1 lets a slider rest between whole numbers, while slider_update stores only the
  // integer part.
  double step;
  double page;
};

// Indexed by channel number, so the rows must stay in the order of the COLOR_SELECT constants.
constexpr ChannelRow channel_rows[COLOR_SELECT_N_CHANNELS] = {
  { "H", 360, 0.1, 1 }, { "S", 100, 0.1, 1 }, { "V", 100, 0.1, 1 },
  { "R", 255, 1, 1 },   { "G", 255, 1, 1 },   { "B", 255, 1, 1 },
};

// Per active channel: the strip and plane fills and the channels of the
// plane's x and y axes.
struct ChannelLayout
{
  PreviewFill strip;
  PreviewFill plane;
  int x_channel;
  int y_channel;
};

// Indexed by the active channel. With hue active, the strip shows hue and the plane shows value
// along x and saturation along y. The strip and both axes of a row belong to one trio, HSV or RGB,
// which color_select_update_values relies on.
constexpr ChannelLayout channel_layouts[COLOR_SELECT_N_CHANNELS] = {
  { FILL_HUE, FILL_SATURATION_VALUE, COLOR_SELECT_VALUE, COLOR_SELECT_SATURATION },
  { FILL_SATURATION, FILL_HUE_VALUE, COLOR_SELECT_VALUE, COLOR_SELECT_HUE },
  { FILL_VALUE, FILL_HUE_SATURATION, COLOR_SELECT_SATURATION, COLOR_SELECT_HUE },
  { FILL_RED, FILL_GREEN_BLUE, COLOR_SELECT_BLUE, COLOR_SELECT_GREEN },
  { FILL_GREEN, FILL_RED_BLUE, COLOR_SELECT_BLUE, COLOR_SELECT_RED },
  { FILL_BLUE, FILL_RED_GREEN, COLOR_SELECT_GREEN, COLOR_SELECT_RED },
};

// The strip fill names the active channel.
int active_channel (const ColorSelect *csp)
{
  // The cast holds only while the six strip fills have the same numbers as the channels they show.
  return int (csp->z_color_fill);
}

// Scales a channel value to a marker position. Both this and pos_to_value truncate, so a round
// trip can lose one: hue 180 gives 180 * 255 / 360 = 127, and 127 gives back 179. Nothing is
// clamped, so a typed value beyond the channel's range gives a position outside 0..255.
int value_to_pos (int channel, int value)
{
  switch (channel)
    {
    case COLOR_SELECT_HUE: return value * 255 / 360;
    case COLOR_SELECT_SATURATION:
    case COLOR_SELECT_VALUE: return value * 255 / 100;
    default: return value;
    }
}

int pos_to_value (int channel, int pos)
{
  switch (channel)
    {
    // The top position, 255, gives hue 360 rather than 0; the code that turns a hue into a colour
    // treats the two alike.
    case COLOR_SELECT_HUE: return pos * 360 / 255;
    case COLOR_SELECT_SATURATION:
    case COLOR_SELECT_VALUE: return pos * 100 / 255;
    default: return pos;
    }
}

int clamp_byte (int v)
{
  return std::clamp (v, 0, 255);
}

// The pixel of an HSV plane from hue sector k, f 0..255, saturation s and
// brightness b.  A sector outside 0..5 (a typed hue beyond 360) gives black.
void hsv_plane_pixel (int k, int f, float s, float b, guchar *p)
{
  float full = 255 * b;
  float low = 255 * b * (1 - s);
  // rise climbs from low at f = 0 to full at f = 255, and fall does the reverse. With s and b at 1
  // and f at 127, rise is 127 and fall is 128.
  float rise = b * (255 - s * (255 - f));
  float fall = b * (255 - s * f);
  float r, g, bl;
  switch (k)
    {
    case 0: r = full, g = rise, bl = low; break;
    case 1: r = fall, g = full, bl = low; break;
    case 2: r = low, g = full, bl = rise; break;
    case 3: r = low, g = fall, bl = full; break;
    case 4: r = rise, g = low, bl = full; break;
    case 5: r = full, g = low, bl = fall; break;
    default: r = g = bl = 0; break;
    }
  // A saturation or brightness summed up along a row can round slightly past 1; the clamp keeps
  // such a result from wrapping around in the cast.
  p[0] = guchar (clamp_byte (int (r)));
  p[1] = guchar (clamp_byte (int (g)));
  p[2] = guchar (clamp_byte (int (bl)));
}

// Hue of a plane or strip row, 0..359.
int row_hue (int y, int height)
{
  // The top row would be 360 and is held at 359. With a height of 256, row 128 gives 360 - 180 =
  // 180.
  return std::clamp (360 - y * 360 / height, 0, 359);
}

void color_select_fill_preview (GtkWidget *preview, PreviewFill fill, const int *values)
{
  int width = GTK_PREVIEW (preview)->buffer_width;
  int height = GTK_PREVIEW (preview)->buffer_height;
  // The row fills divide by both sizes.
  if (width <= 0 || height <= 0)
    return;
  std::vector<guchar> row (gsize (width) * 3);
  for (int y = 0; y < height; y++)
    {
      color_select_fill_row (fill, values, y, width, height, row.data ());
      gtk_preview_draw_row (GTK_PREVIEW (preview), row.data (), 0, y, width);
    }
  // The rows above go only into the preview's buffer. The queued redraw brings them to the screen,
  // and the expose handler then puts the marker on top.
  gtk_widget_queue_draw (preview);
}

// The marker lines, inverted so that a second drawing erases them.  With an
// exposed area they are clipped to it and drawn only when they cross it.
void draw_plane_marker (ColorSelect *csp, const GdkRectangle *area)
{
  GtkWidget *w = csp->xy_color;
  // The graphics context is made at the first exposure; until then there is no marker on screen to
  // draw or erase.
  if (!csp->gc || !w->window)
    return;
  int last = COLOR_SELECT_PLANE_SIZE - 1;
  // Window rows count downwards while positions count upwards, so position 255 is row 0 and
  // position 0 is the last row.
  int y = last - last * csp->pos[COLOR_SELECT_PLANE_Y] / 255;
  int x = last * csp->pos[COLOR_SELECT_PLANE_X] / 255;
  // Only the exposed part has been repainted. Outside it the old line is still on screen, and
  // inverting it again would erase it.
  if (area)
    {
      if (y >= area->y && y < area->y + area->height)
        gdk_draw_line (w->window, csp->gc, area->x, y, area->x + area->width - 1, y);
      if (x >= area->x && x < area->x + area->width)
        gdk_draw_line (w->window, csp->gc, x, area->y, x, area->y + area->height - 1);
    }
  else
    {
      gdk_draw_line (w->window, csp->gc, 0, y, last, y);
      gdk_draw_line (w->window, csp->gc, x, 0, x, last);
    }
}

// Works like draw_plane_marker, with a single horizontal line. Each unclipped call toggles the
// line, so calls have to come in pairs around a change of pos.
void draw_strip_marker (ColorSelect *csp, const GdkRectangle *area)
{
  GtkWidget *w = csp->z_color;
  if (!csp->gc || !w->window)
    return;
  int last = COLOR_SELECT_PLANE_SIZE - 1;
  int y = last - last * csp->pos[COLOR_SELECT_STRIP] / 255;
  if (area)
    {
      if (y >= area->y && y < area->y + area->height)
        gdk_draw_line (w->window, csp->gc, area->x, y, area->x + area->width - 1, y);
    }
  else
    gdk_draw_line (w->window, csp->gc, 0, y, COLOR_SELECT_STRIP_WIDTH - 1, y);
}

// Creates the one inverting context that both markers share. It needs a realised window, so the
// expose handlers call this rather than the construction code.
void ensure_gc (ColorSelect *csp, GtkWidget *widget)
{
  if (csp->gc || !widget->window)
    return;
  csp->gc = gdk_gc_new (widget->window);
  gdk_gc_set_function (csp->gc, GDK_INVERT);
}

void paint_swatch (ColorSelect *csp, GtkWidget *swatch, int r, int g, int b)
{
  // Before the first exposure there is nothing to paint on; swatch_events paints the swatch when
  // it is exposed. The context is tested here but the drawing uses the style's own.
  if (!swatch->window || !csp->gc)
    return;
  int width = 0, height = 0;
  gdk_drawable_get_size (swatch->window, &width, &height);
  if (width <= 0 || height <= 0)
    return;
  // Three bytes per pixel without row padding, which matches the row stride of width * 3 below.
  // The cast makes the whole product a gsize.
  std::vector<guchar> buf (gsize (width) * height * 3);
  for (gsize i = 0; i < buf.size (); i += 3)
    {
      buf[i] = guchar (r);
      buf[i + 1] = guchar (g);
      buf[i + 2] = guchar (b);
    }
  gdk_draw_rgb_image (swatch->window, swatch->style->black_gc, 0, 0, width, height,
                      GDK_RGB_DITHER_MAX, buf.data (), width * 3);
}

// The current colour as the hex entry shows it, "#rrggbb".
void hex_triplet (const int *values, char *text, std::size_t size)
{
  // The masks keep each channel to two digits, so the text is seven characters and a terminator.
  // Red 255, green 128 and blue 0 give "#ff8000".
  std::snprintf (text, size, "#%.2x%.2x%.2x", values[COLOR_SELECT_RED] & 0xff,
                 values[COLOR_SELECT_GREEN] & 0xff, values[COLOR_SELECT_BLUE] & 0xff);
}

void paint_new_swatch (ColorSelect *csp)
{
  paint_swatch (csp, csp->new_color, csp->values[COLOR_SELECT_RED] & 0xff,
                csp->values[COLOR_SELECT_GREEN] & 0xff, csp->values[COLOR_SELECT_BLUE] & 0xff);
}

// Declared ahead because the resync functions block these handlers by their addresses.
void slider_update (GtkAdjustment *adjustment, gpointer data);
void entry_update (GtkWidget *entry, gpointer data);

// Moves the sliders to match values, except the one numbered skip, which the user is moving; -1
// skips none.
void resync_sliders (ColorSelect *csp, int skip)
{
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++)
    {
      if (i == skip)
        continue;
      GtkAdjustment *adj = csp->slider_data[i];
      // With the handler active, each slider moved here would start another round of
      // slider_update. Blocking matches on function and data, so both must be the ones used in
      // build_widgets.
      g_signal_handlers_block_by_func (adj, reinterpret_cast<gpointer> (slider_update), csp);
      adj->value = csp->values[i];
      // The value is assigned directly to the field, so the signal has to be emitted by hand for
      // the scale to follow.
      gtk_adjustment_value_changed (adj);
      g_signal_handlers_unblock_by_func (adj, reinterpret_cast<gpointer> (slider_update), csp);
    }
}

// Rewrites the entries from values. The skipped one is the entry being typed in, whose text must
// not change under the cursor.
void resync_entries (ColorSelect *csp, int skip)
{
  char text[32];
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++)
    {
      if (i == skip)
        continue;
      GtkWidget *entry = csp->entries[i];
      g_signal_handlers_block_by_func (entry, reinterpret_cast<gpointer> (entry_update), csp);
      std::snprintf (text, sizeof text, "%d", csp->values[i]);
      gtk_entry_set_text (GTK_ENTRY (entry), text);
      g_signal_handlers_unblock_by_func (entry, reinterpret_cast<gpointer> (entry_update), csp);
    }
  hex_triplet (csp->values, text, sizeof text);
  // The hex entry has no "changed" handler, so nothing needs blocking here.
  gtk_entry_set_text (GTK_ENTRY (csp->hex_entry), text);
}

// After channel i changed (its slider or its entry): redraw what moved.
void channel_changed (ColorSelect *csp, int i, const int *old_values)
{
  // The plane's colours depend on the active channel. If that changed, the plane is refilled;
  // otherwise moving its marker is enough.
  int strip = active_channel (csp);
  gboolean strip_changed = csp->values[strip] != old_values[strip];
  gboolean plane_changed = FALSE;
  // This also counts channels that lie on neither axis. The marker is then erased and redrawn in
  // the same place.
  for (int c = 0; c < COLOR_SELECT_N_CHANNELS; c++)
    if (c != strip && csp->values[c] != old_values[c])
      plane_changed = TRUE;
  (void) i;

  if (strip_changed)
    {
      // Erases the line while pos still holds the old position; the refresh then updates pos, and
      // the second call draws the new line. The plane marker needs no such pair here, because
      // refilling the plane repaints it and plane_expose draws the marker again.
      draw_strip_marker (csp, nullptr);
      color_select_refresh (csp, REFRESH_MARKERS | REFRESH_PLANE);
      draw_strip_marker (csp, nullptr);
    }
  else
    {
      if (plane_changed)
        draw_plane_marker (csp, nullptr);
      color_select_refresh (csp, REFRESH_MARKERS);
      if (plane_changed)
        draw_plane_marker (csp, nullptr);
    }
  color_select_refresh (csp, REFRESH_NEW_SWATCH);
}

// Derives the trio that was not edited, so the edited one keeps exactly the numbers entered. Going
// both ways would drift: green 128 in (255, 128, 0) comes back from HSV as 127.
void convert_after (ColorSelect *csp, int i)
{
  if (i <= COLOR_SELECT_VALUE)
    color_select_hsv_to_rgb (csp->values);
  else
    color_select_rgb_to_hsv (csp->values);
}

void slider_update (GtkAdjustment *adjustment, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  int i = 0;
  // One handler serves all six sliders and finds its channel by comparing pointers.
  while (i < COLOR_SELECT_N_CHANNELS && csp->slider_data[i] != adjustment)
    i++;
  if (i == COLOR_SELECT_N_CHANNELS)
    return;

  int old_values[COLOR_SELECT_N_CHANNELS];
  // channel_changed needs the values from before the edit to tell which markers must move.
  std::copy (csp->values, csp->values + COLOR_SELECT_N_CHANNELS, old_values);
  csp->values[i] = int (adjustment->value);
  convert_after (csp, i);
  // The moved slider keeps its fractional position, while all the entries, its own included, show
  // the integer.
  resync_sliders (csp, i);
  resync_entries (csp, -1);
  channel_changed (csp, i, old_values);
}

void entry_update (GtkWidget *entry, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  int i = 0;
  while (i < COLOR_SELECT_N_CHANNELS && csp->entries[i] != entry)
    i++;
  if (i == COLOR_SELECT_N_CHANNELS)
    return;

  int old_values[COLOR_SELECT_N_CHANNELS];
  std::copy (csp->values, csp->values + COLOR_SELECT_N_CHANNELS, old_values);
  // The leading integer, 0 without one; kept within int so that a long run
  // of digits cannot overflow the conversions.
  long v = std::strtol (gtk_entry_get_text (GTK_ENTRY (entry)), nullptr, 10);
  // The largest product in value_to_pos is then 100000 * 255, well within int.
  csp->values[i] = int (std::clamp (v, -100000L, 100000L));
  // An edit that leaves the number as it was, such as "7" to "07", ends here, before a conversion
  // could shift the other trio by rounding.
  if (csp->values[i] == old_values[i])
    return;
  convert_after (csp, i);
  resync_entries (csp, i);
  resync_sliders (csp, -1);
  channel_changed (csp, i, old_values);
}

void toggle_update (GtkWidget *widget, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  // Choosing a radio button also toggles the one it replaces; only the button that became active
  // is handled.
  if (!gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)))
    return;
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++)
    if (csp->toggles[i] == widget)
      {
        // Setting the strip fill is what changes the active channel.
        csp->z_color_fill = channel_layouts[i].strip;
        csp->xy_color_fill = channel_layouts[i].plane;
      }
  // The axes now stand for other channels, so the positions are recomputed first. The old markers
  // are not erased by hand, as both previews are refilled and repainted whole.
  color_select_refresh (csp, REFRESH_MARKERS);
  color_select_refresh (csp, REFRESH_PLANE | REFRESH_STRIP);
}

// Makes an RGB colour the current one and leaves orig_values alone. HSV has to be derived before
// the positions, which may be read from it, and the fills come last because they use the new
// values.
void take_color (ColorSelect *csp, int r, int g, int b)
{
  csp->values[COLOR_SELECT_RED] = r;
  csp->values[COLOR_SELECT_GREEN] = g;
  csp->values[COLOR_SELECT_BLUE] = b;
  color_select_rgb_to_hsv (csp->values);
  color_select_update_pos (csp);
  resync_sliders (csp, -1);
  resync_entries (csp, -1);
  paint_new_swatch (csp);
  color_select_refresh (csp, REFRESH_STRIP);
  color_select_refresh (csp, REFRESH_PLANE);
}

gboolean hex_entry_focus_out (GtkWidget *entry, GdkEventFocus *, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  const char *text = gtk_entry_get_text (GTK_ENTRY (entry));
  char current[16];
  hex_triplet (csp->values, current, sizeof current);
  unsigned int hex = 0;
  int consumed = 0;
  // Leaving the entry with the colour it already shows, in either letter case, changes nothing.
  // The test of text[1] is there because %x would also accept a blank or a sign, and consumed must
  // be 7 so that trailing characters are refused. "#ff8000" splits into 255, 128 and 0.
  if (std::strlen (text) == 7 && g_ascii_strcasecmp (text, current) != 0
      && g_ascii_isxdigit (text[1]) && std::sscanf (text, "#%x%n", &hex, &consumed) == 1
      && consumed == 7 && hex <= 0xffffff)
    color_select_set_color (csp, (hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff, TRUE);
  // FALSE lets the entry do its own focus handling as well.
  return FALSE;
}

// The position of a pointer event on a preview, 0..255 from the bottom.
int pointer_pos (int coordinate, gboolean from_bottom)
{
  // Dividing by the size less one makes the last pixel 255. The clamp matters during a drag, when
  // the grabbed pointer can be outside the preview.
  int p = coordinate * 255 / (COLOR_SELECT_PLANE_SIZE - 1);
  return clamp_byte (from_bottom ? 255 - p : p);
}

void event_point (GtkWidget *widget, GdkEvent *event, int *x, int *y)
{
  // A hint only says that the pointer moved, so its position is queried. The query also makes GDK
  // deliver the next hint.
  if (event->type == GDK_MOTION_NOTIFY && event->motion.is_hint)
    {
      gdk_window_get_pointer (widget->window, x, y, nullptr);
      return;
    }
  *x = int (event->button.x);
  *y = int (event->button.y);
  if (event->type == GDK_MOTION_NOTIFY)
    {
      *x = int (event->motion.x);
      *y = int (event->motion.y);
    }
}

// The "event" signal carries other events of the widget too, such as exposures and crossings; the
// preview handlers let those pass.
bool is_drag_event (const GdkEvent *event)
{
  return event->type == GDK_BUTTON_PRESS || event->type == GDK_MOTION_NOTIFY
         || event->type == GDK_BUTTON_RELEASE;
}

// A press holds the pointer for the drag, so that motion outside the
// preview still moves the marker; the release lets it go.
void follow_drag (GtkWidget *widget, const GdkEvent *event)
{
  if (event->type == GDK_BUTTON_PRESS)
    gdk_pointer_grab (widget->window, FALSE,
                      GdkEventMask (GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK
                                    | GDK_BUTTON_RELEASE_MASK),
                      nullptr, nullptr, event->button.time);
  else if (event->type == GDK_BUTTON_RELEASE)
    gdk_pointer_ungrab (event->button.time);
}

gboolean plane_events (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  if (!is_drag_event (event))
    return FALSE;
  int x = 0, y = 0;
  event_point (widget, event, &x, &y);
  // The marker is erased at the old position, pos is changed, and the marker is drawn again below.
  // Leaving out either call would put a stale line on screen.
  draw_plane_marker (csp, nullptr);
  csp->pos[COLOR_SELECT_PLANE_X] = pointer_pos (x, FALSE);
  csp->pos[COLOR_SELECT_PLANE_Y] = pointer_pos (y, TRUE);
  follow_drag (widget, event);
  draw_plane_marker (csp, nullptr);
  // Derives the colour from pos. The plane keeps its picture, since its colours follow the strip
  // channel and not the two axes.
  color_select_refresh (csp, REFRESH_VALUES);
  return FALSE;
}

// Only the height of the pointer counts. The marker is erased and redrawn around the change of
// pos, as in plane_events.
gboolean strip_events (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  if (!is_drag_event (event))
    return FALSE;
  int x = 0, y = 0;
  event_point (widget, event, &x, &y);
  draw_strip_marker (csp, nullptr);
  csp->pos[COLOR_SELECT_STRIP] = pointer_pos (y, TRUE);
  follow_drag (widget, event);
  draw_strip_marker (csp, nullptr);
  // The plane is refilled once, when the drag ends.
  color_select_refresh (csp, event->type == GDK_BUTTON_RELEASE
                               ? REFRESH_VALUES | REFRESH_PLANE
                               : REFRESH_VALUES);
  return FALSE;
}

// Connected to run after the preview's own handler, so the picture is already painted when the
// marker is inverted over it.
gboolean plane_expose (GtkWidget *widget, GdkEventExpose *event, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  ensure_gc (csp, widget);
  draw_plane_marker (csp, &event->area);
  return FALSE;
}

gboolean strip_expose (GtkWidget *widget, GdkEventExpose *event, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  ensure_gc (csp, widget);
  draw_strip_marker (csp, &event->area);
  return FALSE;
}

gboolean swatch_events (GtkWidget *widget, GdkEvent *event, gpointer)
{
  auto *csp = static_cast<ColorSelect *> (g_object_get_data (G_OBJECT (widget), "user_data"));
  if (!csp || event->type != GDK_EXPOSE)
    return FALSE;
  // A swatch may be exposed before either preview, and paint_swatch does nothing without the
  // context.
  ensure_gc (csp, widget);
  color_select_refresh (csp, widget == csp->new_color ? REFRESH_NEW_SWATCH : REFRESH_OLD_SWATCH);
  return FALSE;
}

void drag_new_color (GtkWidget *, guchar *r, guchar *g, guchar *b, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  *r = guchar (csp->values[COLOR_SELECT_RED]);
  *g = guchar (csp->values[COLOR_SELECT_GREEN]);
  *b = guchar (csp->values[COLOR_SELECT_BLUE]);
}

void drag_old_color (GtkWidget *, guchar *r, guchar *g, guchar *b, gpointer data)
{
  // orig_values holds just red, green and blue at 0..2, whereas values is indexed by the
  // COLOR_SELECT constants.
  auto *csp = static_cast<ColorSelect *> (data);
  *r = guchar (csp->orig_values[0]);
  *g = guchar (csp->orig_values[1]);
  *b = guchar (csp->orig_values[2]);
}

void drop_color (GtkWidget *, guchar r, guchar g, guchar b, gpointer data)
{
  // A dropped colour becomes the current one; the original stays as it was, so Cancel still
  // reports it.
  take_color (static_cast<ColorSelect *> (data), r, g, b);
}

GtkWidget *make_preview (ColorSelect *csp, int width, GCallback events, GCallback expose)
{
  GtkWidget *preview = gtk_preview_new (GTK_PREVIEW_COLOR);
  gtk_preview_set_dither (GTK_PREVIEW (preview), GDK_RGB_DITHER_MAX);
  gtk_preview_size (GTK_PREVIEW (preview), width, COLOR_SELECT_PLANE_SIZE);
  // Motion is delivered only while the first button is held, so merely passing over the preview
  // changes nothing.
  gtk_widget_set_events (preview, GDK_EXPOSURE_MASK | GDK_BUTTON1_MOTION_MASK
                                    | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK
                                    | GDK_ENTER_NOTIFY_MASK);
  // If the marker were drawn before the default handler, the preview's picture would cover it.
  g_signal_connect_after (preview, "expose_event", expose, csp);
  g_signal_connect (preview, "event", events, csp);
  return preview;
}

GtkWidget *make_swatch (ColorSelect *csp, VeskDndGetColorFunc get_color)
{
  GtkWidget *area = gtk_drawing_area_new ();
  gtk_widget_set_size_request (area, 74, 20);
  gtk_widget_set_events (area, GDK_EXPOSURE_MASK);
  // swatch_events is connected without data and finds the ColorSelect under this key.
  g_object_set_data (G_OBJECT (area), "user_data", csp);
  g_signal_connect (area, "event", G_CALLBACK (swatch_events), nullptr);
  gtk_drag_source_set (area, GdkModifierType (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK),
                       &vesk_dnd_color_target, 1,
                       GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
  vesk_dnd_make_color_source (area, get_color, csp);
  return area;
}

// Both previews are filled once the widgets exist: the strip, then the plane.
void fill_previews (ColorSelect *csp)
{
  color_select_fill_preview (csp->z_color, csp->z_color_fill, csp->values);
  color_select_fill_preview (csp->xy_color, csp->xy_color_fill, csp->values);
}

GtkWidget *frame_with (GtkWidget *child)
{
  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_IN);
  gtk_container_add (GTK_CONTAINER (frame), child);
  return frame;
}

// Builds the controls for both uses, dialog and page, and returns the top box for the caller to
// pack. The values must be set beforehand, because the sliders and entries start from them.
GtkWidget *build_widgets (ColorSelect *csp)
{
  GtkWidget *top = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (top), 2);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (top), hbox, TRUE, TRUE, 2);

  csp->xy_color = make_preview (csp, COLOR_SELECT_PLANE_SIZE, G_CALLBACK (plane_events),
                                G_CALLBACK (plane_expose));
  gtk_drag_dest_set (csp->xy_color, GTK_DEST_DEFAULT_ALL, &vesk_dnd_color_target, 1,
                     GDK_ACTION_COPY);
  vesk_dnd_make_color_target (csp->xy_color, drop_color, csp);
  gtk_box_pack_start (GTK_BOX (hbox), frame_with (csp->xy_color), FALSE, FALSE, 2);

  csp->z_color = make_preview (csp, COLOR_SELECT_STRIP_WIDTH, G_CALLBACK (strip_events),
                               G_CALLBACK (strip_expose));
  gtk_box_pack_start (GTK_BOX (hbox), frame_with (csp->z_color), FALSE, FALSE, 2);

  GtkWidget *right = gtk_vbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (hbox), right, TRUE, TRUE, 0);

  GtkWidget *swatches = gtk_hbox_new (TRUE, 2);
  csp->new_color = make_swatch (csp, drag_new_color);
  gtk_drag_dest_set (csp->new_color, GTK_DEST_DEFAULT_ALL, &vesk_dnd_color_target, 1,
                     GDK_ACTION_COPY);
  vesk_dnd_make_color_target (csp->new_color, drop_color, csp);
  // The old colour can be dragged out, but no drop target is set on it.
  csp->orig_color = make_swatch (csp, drag_old_color);
  gtk_box_pack_start (GTK_BOX (swatches), csp->new_color, TRUE, TRUE, 0);
  gtk_box_pack_start (GTK_BOX (swatches), csp->orig_color, TRUE, TRUE, 0);
  gtk_box_pack_start (GTK_BOX (right), frame_with (swatches), FALSE, FALSE, 0);

  GtkWidget *table = gtk_table_new (COLOR_SELECT_N_CHANNELS, 3, FALSE);
  gtk_table_set_row_spacings (GTK_TABLE (table), 3);
  gtk_table_set_col_spacings (GTK_TABLE (table), 3);
  gtk_container_set_border_width (GTK_CONTAINER (table), 2);
  gtk_box_pack_start (GTK_BOX (right), table, TRUE, TRUE, 0);

  GSList *group = nullptr;
  char text[32];
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++)
    {
      const ChannelRow &row = channel_rows[i];
      guint top_row = guint (i), bottom_row = guint (i + 1);

      csp->toggles[i] = gtk_radio_button_new_with_label (group, row.label);
      // Each new button joins the group of the one before; the null group at the start opens a new
      // one.
      group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (csp->toggles[i]));
      gtk_table_attach (GTK_TABLE (table), csp->toggles[i], 0, 1, top_row, bottom_row,
                        GTK_FILL, GtkAttachOptions (GTK_EXPAND | GTK_FILL), 0, 0);

      // The page size of 0 lets the slider reach its upper bound.
      csp->slider_data[i] = GTK_ADJUSTMENT (
        gtk_adjustment_new (csp->values[i], 0, row.upper, row.step, row.page, 0));
      GtkWidget *slider = gtk_hscale_new (csp->slider_data[i]);
      gtk_scale_set_draw_value (GTK_SCALE (slider), FALSE);
      gtk_table_attach (GTK_TABLE (table), slider, 1, 2, top_row, bottom_row,
                        GtkAttachOptions (GTK_EXPAND | GTK_FILL),
                        GtkAttachOptions (GTK_EXPAND | GTK_FILL), 0, 0);

      csp->entries[i] = gtk_entry_new ();
      gtk_widget_set_size_request (csp->entries[i], 40, -1);
      std::snprintf (text, sizeof text, "%d", csp->values[i]);
      gtk_entry_set_text (GTK_ENTRY (csp->entries[i]), text);
      gtk_table_attach (GTK_TABLE (table), csp->entries[i], 2, 3, top_row, bottom_row,
                        GTK_FILL, GtkAttachOptions (GTK_EXPAND | GTK_FILL), 0, 0);
    }
  // The active channel starts at H; signals are connected after the first
  // button is active, so building reports nothing.
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++)
    {
      // The handlers look their channel up in these arrays, which the first loop has filled by
      // now.
      g_signal_connect (csp->toggles[i], "toggled", G_CALLBACK (toggle_update), csp);
      g_signal_connect (csp->slider_data[i], "value_changed", G_CALLBACK (slider_update), csp);
      g_signal_connect (csp->entries[i], "changed", G_CALLBACK (entry_update), csp);
    }

  GtkWidget *hex_box = gtk_hbox_new (FALSE, 3);
  gtk_box_pack_start (GTK_BOX (right), hex_box, FALSE, FALSE, 0);
  csp->hex_entry = gtk_entry_new ();
  hex_triplet (csp->values, text, sizeof text);
  gtk_entry_set_text (GTK_ENTRY (csp->hex_entry), text);
  gtk_widget_set_size_request (csp->hex_entry, 75, -1);
  // The text is read when the entry loses the focus, so a half-typed triplet is not applied.
  g_signal_connect (csp->hex_entry, "focus_out_event", G_CALLBACK (hex_entry_focus_out), csp);
  gtk_box_pack_end (GTK_BOX (hex_box), csp->hex_entry, FALSE, FALSE, 2);
  gtk_box_pack_end (GTK_BOX (hex_box), gtk_label_new (_("Hex Triplet:")), FALSE, FALSE, 0);

  gtk_widget_show_all (top);
  csp->top = top;
  return top;
}

// Creates the state without widgets. The zeroed memory leaves shell and gc null, and
// color_select_free tests both.
ColorSelect *color_select_alloc (int r, int g, int b, ColorSelectCallback callback,
                                 gpointer client_data, gboolean wants_updates)
{
  ColorSelect *csp = g_new0 (ColorSelect, 1);
  csp->callback = callback;
  csp->client_data = client_data;
  csp->wants_updates = wants_updates;
  // The active channel must be set before the positions are computed, since it selects the
  // channels they stand for. Hue matches the radio button that starts active.
  csp->z_color_fill = FILL_HUE;
  csp->xy_color_fill = FILL_SATURATION_VALUE;
  csp->values[COLOR_SELECT_RED] = csp->orig_values[0] = r;
  csp->values[COLOR_SELECT_GREEN] = csp->orig_values[1] = g;
  csp->values[COLOR_SELECT_BLUE] = csp->orig_values[2] = b;
  color_select_rgb_to_hsv (csp->values);
  color_select_update_pos (csp);
  return csp;
}

void color_select_ok_callback (GtkWidget *, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  if (csp->callback)
    csp->callback (csp->values[COLOR_SELECT_RED], csp->values[COLOR_SELECT_GREEN],
                   csp->values[COLOR_SELECT_BLUE], COLOR_RESULT_OK, csp->client_data);
}

void color_select_cancel_callback (GtkWidget *, gpointer data)
{
  auto *csp = static_cast<ColorSelect *> (data);
  if (csp->callback)
    csp->callback (csp->orig_values[0], csp->orig_values[1], csp->orig_values[2],
                   COLOR_RESULT_CANCEL, csp->client_data);
}

gboolean color_select_delete_callback (GtkWidget *widget, GdkEvent *, gpointer data)
{
  color_select_cancel_callback (widget, data);
  // TRUE keeps the window alive on a close request; color_select_free destroys it.
  return TRUE;
}

// Hands a change on a page to the update function that the selector's creator supplied. A page has
// no OK or Cancel button, so only the update state is expected here.
void builtin_selector_forward (int r, int g, int b, ColorResultState state, gpointer data)
{
  auto *glue = static_cast<BuiltinSelectorGlue *> (data);
  if (state != COLOR_RESULT_UPDATE)
    {
      g_warning ("state %d can't happen!", int (state));
      return;
    }
  glue->update (glue->update_data, r, g, b);
}

} // namespace

// Computes the HSV channels from the RGB ones in place, truncating each. (255, 128, 0) has max 255
// and min 0, so value and saturation are 100 and hue is 128 / 255 * 60, stored as 30.
void color_select_rgb_to_hsv (int *values)
{
  vesk_return_if_fail (values != NULL);
  int r = values[COLOR_SELECT_RED], g = values[COLOR_SELECT_GREEN],
      b = values[COLOR_SELECT_BLUE];
  int max = std::max ({ r, g, b });
  int min = std::min ({ r, g, b });
  float v = max * 100.0f / 255.0f;
  // The test for a zero maximum keeps black from dividing by zero.
  float s = max != 0 ? float (max - min) / float (max) : 0.0f;
  float h = 0;
  // A grey has no spread between its channels and thus no hue; it keeps 0, and the division by
  // delta is avoided.
  if (s != 0)
    {
      float delta = float (max - min);
      if (r == max)
        h = float (g - b) / delta;
      else if (g == max)
        h = 2 + float (b - r) / delta;
      else
        h = 4 + float (r - g) / delta;
      h *= 60;
      // Hues between magenta and red come out negative: (255, 0, 128) gives about -30.1, which
      // becomes 329.
      if (h < 0)
        h += 360;
    }
  values[COLOR_SELECT_HUE] = int (h);
  values[COLOR_SELECT_SATURATION] = int (s * 100);
  values[COLOR_SELECT_VALUE] = int (v);
}

// Computes the RGB channels from the HSV ones in place. The hue is split into a sector k and a
// fraction f; p is the lowest channel, q falls and t rises across the sector.
void color_select_hsv_to_rgb (int *values)
{
  vesk_return_if_fail (values != NULL);
  float s = values[COLOR_SELECT_SATURATION] / 100.0f;
  float v = values[COLOR_SELECT_VALUE] / 100.0f;
  float r, g, b;
  if (s == 0)
    r = g = b = v;
  else
    {
      // Hue 360 would fall into a seventh sector, so it is taken as 0.
      float h = (values[COLOR_SELECT_HUE] == 360 ? 0 : values[COLOR_SELECT_HUE]) / 60.0f;
      int k = int (h);
      float f = h - k;
      float p = v * (1 - s);
      float q = v * (1 - s * f);
      float t = v * (1 - s * (1 - f));
      switch (k)
        {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        case 5: r = v, g = p, b = q; break;
        default: return;   // a hue outside 0..360 leaves the colour as it was
        }
    }
  // The products are truncated: half intensity, 127.5, becomes 127.
  values[COLOR_SELECT_RED] = int (r * 255);
  values[COLOR_SELECT_GREEN] = int (g * 255);
  values[COLOR_SELECT_BLUE] = int (b * 255);
}

// Computes the three marker positions from values for the current active channel. It draws
// nothing, so the caller must erase and redraw the markers around it.
void color_select_update_pos (ColorSelect *csp)
{
  if (!csp)
    return;
  const ChannelLayout &l = channel_layouts[active_channel (csp)];
  csp->pos[COLOR_SELECT_PLANE_X] = value_to_pos (l.x_channel, csp->values[l.x_channel]);
  csp->pos[COLOR_SELECT_PLANE_Y] = value_to_pos (l.y_channel, csp->values[l.y_channel]);
  int z = active_channel (csp);
  csp->pos[COLOR_SELECT_STRIP] = value_to_pos (z, csp->values[z]);
}

// The reverse of color_select_update_pos, used after a pointer event has changed pos.
void color_select_update_values (ColorSelect *csp)
{
  if (!csp)
    return;
  int z = active_channel (csp);
  const ChannelLayout &l = channel_layouts[z];
  csp->values[l.x_channel] = pos_to_value (l.x_channel, csp->pos[COLOR_SELECT_PLANE_X]);
  csp->values[l.y_channel] = pos_to_value (l.y_channel, csp->pos[COLOR_SELECT_PLANE_Y]);
  csp->values[z] = pos_to_value (z, csp->pos[COLOR_SELECT_STRIP]);
  // The strip and the two axes have just set one whole trio, so converting by the strip's channel
  // fills in the other.
  convert_after (csp, z);
}

// Carries out the requested steps in a fixed order: positions and values come first, because the
// fills and swatches below read them.
void color_select_refresh (ColorSelect *csp, int mask)
{
  if (!csp)
    return;
  if (mask & REFRESH_MARKERS)
    color_select_update_pos (csp);
  if (mask & REFRESH_VALUES)
    {
      color_select_update_values (csp);
      resync_sliders (csp, -1);
      resync_entries (csp, -1);
      // Values taken from the markers change the new swatch too; the test avoids painting it twice
      // when the mask also asks for it.
      if (!(mask & REFRESH_NEW_SWATCH))
        paint_new_swatch (csp);
    }
  if (mask & REFRESH_PLANE)
    color_select_fill_preview (csp->xy_color, csp->xy_color_fill, csp->values);
  if (mask & REFRESH_STRIP)
    color_select_fill_preview (csp->z_color, csp->z_color_fill, csp->values);
  if (mask & REFRESH_NEW_SWATCH)
    paint_new_swatch (csp);
  if (mask & REFRESH_OLD_SWATCH)
    paint_swatch (csp, csp->orig_color, csp->orig_values[0] & 0xff, csp->orig_values[1] & 0xff,
                  csp->orig_values[2] & 0xff);

  // Each call reports, whatever the mask. One slider move refreshes twice and so reports twice,
  // and exposing a swatch reports an unchanged colour; clients must cope with repeats.
  if (csp->wants_updates && csp->callback)
    csp->callback (csp->values[COLOR_SELECT_RED], csp->values[COLOR_SELECT_GREEN],
                   csp->values[COLOR_SELECT_BLUE], COLOR_RESULT_UPDATE, csp->client_data);
}

// Computes row y, counted from the top, as width * 3 bytes into the caller's buffer. It touches no
// widget.
void color_select_fill_row (PreviewFill fill, const int *values, int y, int width, int height,
                            guchar *row)
{
  if (width <= 0 || height <= 0)
    return;
  auto fill_row = [&] (guchar r, guchar g, guchar b) {
    for (int x = 0; x < width; x++)
      {
        row[x * 3] = r;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = b;
      }
  };

  switch (fill)
    {
    case FILL_HUE:
      {
        // The top row gives 360 and becomes 0, so the strip starts with pure red and runs down
        // through the falling hues.
        int h = 360 - y * 360 / height;
        if (h < 0 || h >= 360)
          h = 0;
        int k = h / 60;
        // f stays fractional in 255 - f: only the colour planes truncate.
        const float f = (h / 60.0f - k) * 255;
        // With a height of 256, row 64 has hue 270, so k is 4 and f is 127.5. Both up and down are
        // then 127; with f truncated first, down would be 128.
        const auto up = guchar (f), down = guchar (255 - f);
        switch (k)
          {
          case 0: fill_row (255, up, 0); break;
          case 1: fill_row (down, 255, 0); break;
          case 2: fill_row (0, 255, up); break;
          case 3: fill_row (0, down, 255); break;
          case 4: fill_row (up, 0, 255); break;
          default: fill_row (255, 0, down); break;
          }
        break;
      }
    case FILL_SATURATION:
    case FILL_VALUE:
      {
        // A grey ramp from 255 at the top downwards, the same for saturation and value whatever
        // the current colour.
        auto n = guchar (255 - clamp_byte (y * 255 / height));
        fill_row (n, n, n);
        break;
      }
    case FILL_RED:
    case FILL_GREEN:
    case FILL_BLUE:
      {
        // The added 1 can lift the top rows above 255, as with height 100, where row 0 gives 257;
        // hence the clamp.
        auto n = guchar (clamp_byte ((height - y + 1) * 255 / height));
        fill_row (fill == FILL_RED ? n : 0, fill == FILL_GREEN ? n : 0,
                  fill == FILL_BLUE ? n : 0);
        break;
      }
    // The first channel named grows towards the top, the second grows along the row, and the third
    // is the active channel, fixed at its current value.
    case FILL_RED_GREEN:
    case FILL_RED_BLUE:
    case FILL_GREEN_BLUE:
      {
        auto n = guchar (clamp_byte ((height - y + 1) * 255 / height));
        float step = 255.0f / float (width);
        float column = 0;
        for (int x = 0; x < width; x++, column += step)
          {
            auto c = guchar (clamp_byte (int (column)));
            guchar *p = row + x * 3;
            if (fill == FILL_RED_GREEN)
              p[0] = n, p[1] = c, p[2] = guchar (values[COLOR_SELECT_BLUE]);
            else if (fill == FILL_RED_BLUE)
              p[0] = n, p[1] = guchar (values[COLOR_SELECT_GREEN]), p[2] = c;
            else
              p[0] = guchar (values[COLOR_SELECT_RED]), p[1] = n, p[2] = c;
          }
        break;
      }
    // Along the row the saturation grows in the hue and saturation plane, and the brightness in
    // the other two. The row itself sets the hue, or the saturation when the hue is fixed.
    case FILL_HUE_SATURATION:
    case FILL_HUE_VALUE:
    case FILL_SATURATION_VALUE:
      {
        int hue;
        float s = 0, b = 0, step = 1.0f / float (width);
        if (fill == FILL_SATURATION_VALUE)
          {
            hue = values[COLOR_SELECT_HUE];
            // Hue 360 would give sector 6, which hsv_plane_pixel paints black instead of red.
            if (hue >= 360)
              hue -= 360;
            s = std::clamp (1.0f - float (y) / float (height), 0.0f, 1.0f);
          }
        else
          {
            hue = row_hue (y, height);
            if (fill == FILL_HUE_SATURATION)
              b = values[COLOR_SELECT_VALUE] / 100.0f;
            else
              s = values[COLOR_SELECT_SATURATION] / 100.0f;
          }
        int k = hue / 60;
        int f = int ((hue / 60.0f - k) * 255);
        // Integer division rounds towards zero, so a typed hue of -30 would pass for sector 0; -1
        // makes the row black.
        if (hue < 0)
          k = -1;
        for (int x = 0; x < width; x++)
          {
            hsv_plane_pixel (k, f, s, b, row + x * 3);
            if (fill == FILL_HUE_SATURATION)
              s += step;
            else
              b += step;
          }
        break;
      }
    }
}

// Creates the stand-alone dialog and shows it. The client owns the result and ends it with
// color_select_free; the buttons only report.
ColorSelect *color_select_new (int r, int g, int b, ColorSelectCallback callback,
                               gpointer client_data, gboolean wants_updates)
{
  ColorSelect *csp = color_select_alloc (r, g, b, callback, client_data, wants_updates);

  csp->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (csp->shell), "color_selection", "Vesk");
  gtk_window_set_title (GTK_WINDOW (csp->shell), _("Color Selection"));
  gtk_window_set_policy (GTK_WINDOW (csp->shell), FALSE, FALSE, FALSE);
  g_signal_connect (csp->shell, "delete_event", G_CALLBACK (color_select_delete_callback), csp);

  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (csp->shell)->vbox), build_widgets (csp), TRUE, TRUE,
                      0);

  static ButtonRowItem update_rows[] = {
    { N_("Close"), color_select_ok_callback, nullptr, nullptr },
    { N_("Revert to Old Color"), color_select_cancel_callback, nullptr, nullptr },
  };
  static ButtonRowItem plain_rows[] = {
    { N_("OK"), color_select_ok_callback, nullptr, nullptr },
    { N_("Cancel"), color_select_cancel_callback, nullptr, nullptr },
  };
  ButtonRowItem *rows = wants_updates ? update_rows : plain_rows;
  // The static rows are shared by all dialogs, so they are pointed at this one before the buttons
  // are made.
  rows[0].user_data = rows[1].user_data = csp;
  make_button_row (csp->shell, rows, 2, 0);

  // The previews must exist before they can be filled, and filling them before the window is shown
  // gives the first exposure a picture.
  fill_previews (csp);
  gtk_widget_show (csp->shell);
  return csp;
}

void color_select_show (ColorSelect *csp)
{
  // A ColorSelect made for a notebook page has no shell, so showing and hiding do nothing for it.
  if (csp && csp->shell)
    gtk_widget_show (csp->shell);
}

void color_select_hide (ColorSelect *csp)
{
  if (csp && csp->shell)
    gtk_widget_hide (csp->shell);
}

void color_select_free (ColorSelect *csp)
{
  if (!csp)
    return;
  // The window is destroyed while csp still exists, because the widgets' handlers use it. For a
  // page shell is null, and the widgets are left to the notebook.
  if (csp->shell)
    gtk_widget_destroy (csp->shell);
  // Null if no preview or swatch has been exposed.
  if (csp->gc)
    g_object_unref (csp->gc);
  g_free (csp);
}

void color_select_set_color (ColorSelect *csp, int r, int g, int b, gboolean set_current)
{
  if (!csp)
    return;
  csp->orig_values[0] = r;
  csp->orig_values[1] = g;
  csp->orig_values[2] = b;
  // Painted directly and not through color_select_refresh, so changing only the original colour
  // sends no report. With set_current, take_color does refresh, and a client that wants updates is
  // called back with the colour it has just set.
  paint_swatch (csp, csp->orig_color, r & 0xff, g & 0xff, b & 0xff);
  if (set_current)
    take_color (csp, r, g, b);
}

void color_select_init ()
{
  // The entries must follow the field order of SelectorMethodTable: new_selector, free, setcolor.
  static const SelectorMethodTable methods = {
    builtin_selector_create, builtin_selector_destroy, builtin_selector_set_color
  };
  // The id is not kept, so the built-in selector is not unregistered from here. A second call
  // finds the name taken and changes nothing.
  vesk_color_selector_register ("VESK", &methods);
}

// Builds the same controls as color_select_new but without a shell; the returned box is packed by
// the notebook.
GtkWidget *builtin_selector_create (int r, int g, int b, SelectorUpdateFunc update,
                                    gpointer update_data, gpointer *selector_data)
{
  auto *glue = g_new0 (BuiltinSelectorGlue, 1);
  glue->update = update;
  glue->update_data = update_data;
  // The glue is the client data, so its update function is set first. Asking for updates makes
  // each refresh go through builtin_selector_forward.
  glue->csp = color_select_alloc (r, g, b, builtin_selector_forward, glue, TRUE);
  glue->top = build_widgets (glue->csp);
  fill_previews (glue->csp);
  *selector_data = glue;
  return glue->top;
}

// Frees the state but not the top widget, which color_notebook_free has already destroyed with its
// window.
void builtin_selector_destroy (gpointer data)
{
  auto *glue = static_cast<BuiltinSelectorGlue *> (data);
  if (!glue)
    return;
  color_select_free (glue->csp);
  g_free (glue);
}

// With set_current the new colour also comes back through the update function, since the page's
// ColorSelect wants updates.
void builtin_selector_set_color (gpointer data, int r, int g, int b, gboolean set_current)
{
  auto *glue = static_cast<BuiltinSelectorGlue *> (data);
  if (glue)
    color_select_set_color (glue->csp, r, g, b, set_current);
}

// Gives access to the ColorSelect behind a page handle. The glue keeps ownership, so the pointer
// is valid until builtin_selector_destroy; a null handle gives null.
ColorSelect *builtin_selector_color_select (gpointer data)
{
  auto *glue = static_cast<BuiltinSelectorGlue *> (data);
  return glue ? glue->csp : nullptr;
}
