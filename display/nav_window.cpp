// The navigator: a preview of the whole image over checks, with an
// inverted rectangle marking the part a display shows.  Dragging the
// marker, clicking beside it or the arrow keys scroll the display; keys and
// the zoom row change its zoom.

#include "display/nav_window.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "display/scale.h"
#include "display/scroll.h"
#include "display/vdisplay.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/temp_buf.h"
#include "widgets/dialog_handler.h"
#include "widgets/info_dialog.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cstdlib>

// Keeps a small picture of an image in an RGB buffer, as a lasting dialog or as a popup under the
// pointer, and ties its marker to the display's scroll position. The buffer is filled with checks
// or with the composed image, then copied to the screen, and the marker is inverted on top. The
// stored marker box must match what is on screen, since erasing means inverting the same box
// again. Image changes start a timer and then an idle call that composes anew. Drags and arrow
// keys scroll the display, with the marker callback blocked meanwhile.
enum
{
  NAV_WINDOW = 0,
  NAV_POPUP = 1
};

// In milliseconds. The composing waits this long, so that a run of changes costs one new preview
// instead of many.
static constexpr guint REFRESH_DELAY = 1100;
static constexpr int DEFAULT_PREVIEW_SIZE = 112;


// A setting above 256 falls back to the default instead of being cut to 256, and one below 1
// becomes 1: 300 gives 112, 200 stays 200 and 0 gives 1.
static int
max_preview_size ()
{
  return nav_preview_size > 256 ? DEFAULT_PREVIEW_SIZE : std::max (nav_preview_size, 1);
}

// Bit 2 of x ^ y changes every four pixels, which makes squares of 4 x 4: (0, 0) is dark, (4, 0)
// light and (4, 4) dark again. The callers use 64 and 96 for a picture still to be composed,
// darker than the 128 and 192 behind a finished one.
static void
checks_into (NavWinDialog *nav, int dark, int light)
{
  for (int y = 0; y < nav->pheight; y++)
    for (int x = 0; x < nav->pwidth; x++)
      {
        guchar *p = nav->rgb + (gsize (y) * nav->pwidth + x) * 3;
        p[0] = p[1] = p[2] = guchar (((x ^ y) & 4) ? light : dark);
      }
}

// Does nothing while the preview is not on screen. The buffer keeps its contents, and the next
// expose draws them.
static void
draw_rgb (NavWinDialog *nav)
{
  GtkWidget *w = nav->preview;
  if (!w || !w->window || !gtk_widget_is_drawable (w) || !nav->rgb)
    return;
  // Rows follow each other without padding, so the row stride is exactly three bytes a pixel.
  gdk_draw_rgb_image (w->window, w->style->fg_gc[GTK_STATE_NORMAL], 0, 0, nav->pwidth,
                      nav->pheight, GDK_RGB_DITHER_MAX, nav->rgb, nav->pwidth * 3);
}

// Inverting twice gives the old pixels back, so the same call both draws and erases. A dispx below
// 0 means that there is no marker, and nothing is drawn.
static void
draw_marker (NavWinDialog *nav, gboolean undraw)
{
  GtkWidget *w = nav->preview;
  if (!w || !w->window || !gtk_widget_is_drawable (w))
    return;
  // Made on first use because it needs the preview's window; nav_record_free gives it up.
  if (!nav->gc)
    {
      nav->gc = gdk_gc_new (w->window);
      gdk_gc_set_function (nav->gc, GDK_INVERT);
      gdk_gc_set_line_attributes (nav->gc, 3, GDK_LINE_SOLID, GDK_CAP_BUTT, GDK_JOIN_ROUND);
    }
  // The line is three pixels wide and centred on the rectangle's edge: a box at 10 with width 20
  // covers columns 9 to 29.
  if (undraw && nav->dispx >= 0)
    gdk_draw_rectangle (w->window, nav->gc, FALSE, nav->dispx, nav->dispy, nav->dispwidth - 2,
                        nav->dispheight - 2);
}

static void
set_marker_box (NavWinDialog *nav, int x, int y, int w, int h)
{
  nav->dispx = x;
  nav->dispy = y;
  nav->dispwidth = w;
  nav->dispheight = h;
}

// The first call erases the marker at its stored box and the second draws it at the new one.
// Changing the box anywhere else while a marker is on screen would leave the old outline behind.
static void
draw_new_marker (NavWinDialog *nav, int x, int y, int w, int h)
{
  draw_marker (nav, TRUE);
  set_marker_box (nav, x, y, w, h);
  draw_marker (nav, TRUE);
}

// Replaces the buffer by a zeroed one of the new size, so the old picture is lost and the caller
// has to fill it again. The ratio set here is preview pixels per image pixel, which the marker
// calculations rely on.
static void
set_preview_size (NavWinDialog *nav)
{
  VeskImage *image = nav->display->image;
  nav_window_preview_size (image->width, image->height, nav->max_width, nav->max_height,
                           &nav->pwidth, &nav->pheight, &nav->ratio);
  g_free (nav->rgb);
  nav->rgb = g_new0 (guchar, gsize (nav->pwidth) * nav->pheight * 3);
  if (nav->preview)
    gtk_widget_set_size_request (nav->preview, nav->pwidth, nav->pheight);
}

// The marker from the display's offsets, canvas and zoom.
static void
update_marker_position (NavWinDialog *nav, int *x, int *y, int *w, int *h, gboolean *rebuilt)
{
  // The offsets and canvas size are in screen pixels: dividing by the zoom gives image pixels, and
  // the ratio turns those into preview pixels. At ratio 0.25 and zoom 2, an offset of 200 puts the
  // marker at 25 and a canvas 400 wide makes it 50 wide.
  VDisplay *display = nav->display;
  VeskImage *image = display->image;
  const double xscale = vdisplay_zoom_factor_x (display);
  const double yscale = vdisplay_zoom_factor_y (display);
  *x = int (nav->ratio * display->offset_x / xscale);
  *y = int (nav->ratio * display->offset_y / yscale);
  *w = int (nav->ratio * display->canvas_width / xscale);
  *h = int (nav->ratio * display->canvas_height / yscale);

  *rebuilt = FALSE;
  // The first call finds -1 for both sizes and does not count as a change. Later, a different
  // image size rebuilds the buffer, and the marker is worked out again because the ratio has
  // changed with it.
  if ((nav->imagewidth > 0 && nav->imagewidth != image->width)
      || (nav->imageheight > 0 && nav->imageheight != image->height))
    {
      set_preview_size (nav);
      *x = int (nav->ratio * display->offset_x / xscale);
      *y = int (nav->ratio * display->offset_y / yscale);
      *w = int (nav->ratio * display->canvas_width / xscale);
      *h = int (nav->ratio * display->canvas_height / yscale);
      // The old marker belongs to the old picture and must not be erased from the new one.
      nav->dispx = -1;
      *rebuilt = TRUE;
    }
  nav->imagewidth = image->width;
  nav->imageheight = image->height;
  *w = std::min (std::max (*w, 2), nav->pwidth);
  *h = std::min (std::max (*h, 2), nav->pheight);
}

static gboolean refresh_idle (gpointer data);

// The timer only hands over to an idle call, so the slow composing waits until pending events are
// dealt with. Returning FALSE ends the source, so its id is cleared first; otherwise
// nav_record_free would try to remove a source that no longer exists.
static gboolean
refresh_timeout (gpointer data)
{
  auto *nav = static_cast<NavWinDialog *> (data);
  nav->timer_id = 0;
  nav->idle_id = g_idle_add (refresh_idle, nav);
  return FALSE;
}

// A timer already waiting is replaced, so the delay counts from the latest call. The pending flag
// stays set until refresh_idle is through, and image_changed does nothing in the meantime.
static void
schedule_refresh (NavWinDialog *nav)
{
  if (nav->timer_id)
    g_source_remove (nav->timer_id);
  nav->refresh_pending = TRUE;
  nav->timer_id = g_timeout_add (REFRESH_DELAY, refresh_timeout, nav);
}

// Moves the marker box to the view without drawing it, for a popup that is
// not on screen.
static void
take_marker_position (NavWinDialog *nav)
{
  int x, y, w, h;
  gboolean rebuilt;
  update_marker_position (nav, &x, &y, &w, &h, &rebuilt);
  set_marker_box (nav, x, y, w, h);
}

// After a rebuild the popup composes its picture at once because it is only up for a short while.
// The window shows checks and leaves the composing to the timer.
static void
update_marker (NavWinDialog *nav)
{
  int x, y, w, h;
  gboolean rebuilt;
  update_marker_position (nav, &x, &y, &w, &h, &rebuilt);
  if (rebuilt)
    {
      checks_into (nav, 64, 96);
      draw_rgb (nav);
      if (nav->ptype == NAV_POPUP)
        nav_window_update_preview (nav);
      else
        {
          if (nav->preview)
            gtk_widget_grab_focus (nav->preview);
          schedule_refresh (nav);
        }
    }
  draw_new_marker (nav, x, y, w, h);
}

// Turns a preview position back into a screen offset: 25 at ratio 0.25 and zoom 2 is 200.
// vdisplay_scroll is given the distance from the present offset, not the offset itself.
static void
scroll_display_to (NavWinDialog *nav, int x, int y)
{
  // A marker touching the far edge asks for the full preview extent instead of its own corner. The
  // ratio is rounded, so the corner alone could stop a few pixels short of the image's end.
  if (x + nav->dispwidth >= nav->pwidth)
    x = nav->pwidth;
  if (y + nav->dispheight >= nav->pheight)
    y = nav->pheight;
  VDisplay *display = nav->display;
  // Scrolling can come back through nav_window_update_window_marker, which would place the marker
  // from the rounded offsets while the caller is about to draw it where the user put it.
  nav->block_window_marker = TRUE;
  vdisplay_scroll (display, int (vdisplay_zoom_factor_x (display) * x / nav->ratio) - display->offset_x,
                   int (vdisplay_zoom_factor_y (display) * y / nav->ratio) - display->offset_y);
  nav->block_window_marker = FALSE;
}

// Keeps the whole marker inside the preview: with a preview of 112 and a marker of 40, a request
// for 90 ends at 72. The display scrolls first, then the marker is drawn at that position.
static void
move_marker_to (NavWinDialog *nav, int x, int y)
{
  x = std::clamp (x, 0, nav->pwidth);
  y = std::clamp (y, 0, nav->pheight);
  if (x + nav->dispwidth >= nav->pwidth)
    x = nav->pwidth - nav->dispwidth;
  if (y + nav->dispheight >= nav->pheight)
    y = nav->pheight - nav->dispheight;
  scroll_display_to (nav, x, y);
  draw_new_marker (nav, x, y, nav->dispwidth, nav->dispheight);
}

// From here the preview gets the motion and the release even when the pointer leaves it. With the
// motion hint, GDK sends one event and then waits until the position is asked for, so a slow
// scroll does not pile up old positions.
static void
grab_pointer (NavWinDialog *nav, guint32 time)
{
  GtkWidget *w = nav->preview;
  // Without a window there is nothing to grab, and the dragging flag stays unset.
  if (!w->window)
    return;
  nav->dragging = TRUE;
  gtk_grab_add (w);
  GdkCursor *cursor = gdk_cursor_new (GDK_CROSSHAIR);
  gdk_pointer_grab (w->window, TRUE,
                    GdkEventMask (GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON_MOTION_MASK
                                  | GDK_BUTTON_RELEASE_MASK),
                    w->window, cursor, time);
  gdk_cursor_unref (cursor);
}

// Undoes both grabs and the flag together; grab_pointer sets all three.
static void
ungrab_pointer (NavWinDialog *nav, guint32 time)
{
  nav->dragging = FALSE;
  gtk_grab_remove (nav->preview);
  gdk_pointer_ungrab (time);
}

// Only the window has a zoom row. The label is brought up to date in any case, but the slider
// stays put while the user's own move of it is being handled.
static void
update_zoom_row (NavWinDialog *nav)
{
  if (nav->ptype != NAV_WINDOW || !nav->zoom_label)
    return;
  const int dest = (nav->display->scale >> 8) & 0xff;
  const int src = std::max (nav->display->scale & 0xff, 1);
  char text[32];
  g_snprintf (text, sizeof text, "%d:%d", dest, src);
  gtk_label_set_text (GTK_LABEL (nav->zoom_label), text);
  if (nav->frozen)
    return;
  // The slider shows the zoom the way it sets it: d:1 at d - 1 and 1:s at
  // -(s - 1).
  const double ratio = double (dest) / src;
  // So 3:1 stands at 2, 1:1 at 0 and 1:3 at -2, giving equal steps to both sides of the middle.
  const double value = ratio >= 1 ? ratio - 1 : -(1 / ratio - 1);
  GtkAdjustment *adj = GTK_ADJUSTMENT (nav->zoom_adjustment);
  if (adj->value != value)
    {
      // Setting the value emits "value_changed"; the flag makes zoom_slider_changed ignore it
      // instead of zooming the display again.
      nav->frozen = TRUE;
      gtk_adjustment_set_value (adj, value);
      nav->frozen = FALSE;
    }
}

// Most events return FALSE and go on to GTK. The arrow keys return TRUE, because GTK would
// otherwise use them to move the focus to another widget.
static gboolean
preview_events (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  auto *nav = static_cast<NavWinDialog *> (data);
  VDisplay *display = nav->display;
  if (!display || !display->image)
    return FALSE;

  switch (event->type)
    {
    case GDK_MAP:
      // The popup has its real picture composed before it is first drawn and takes the pointer
      // straight away. The window puts up checks and composes after the delay.
      if (nav->ptype == NAV_POPUP)
        {
          nav_window_update_preview (nav);
          grab_pointer (nav, GDK_CURRENT_TIME);
        }
      else
        {
          checks_into (nav, 64, 96);
          draw_rgb (nav);
          schedule_refresh (nav);
        }
      break;

    case GDK_BUTTON_PRESS:
      {
        GdkEventButton *bevent = &event->button;
        if (bevent->button != 1)
          break;
        const int px = int (bevent->x);
        const int py = int (bevent->y);
        // A press beside the marker centres it there first. With a preview of 112 and a marker of
        // 40, a press at 100 asks for 80 and gets 72.
        if (!(px > nav->dispx && px < nav->dispx + nav->dispwidth && py > nav->dispy
              && py < nav->dispy + nav->dispheight))
          {
            int x = px - nav->dispwidth / 2;
            int y = py - nav->dispheight / 2;
            // The inner max keeps the upper bound from falling below 0, which std::clamp does not
            // allow.
            x = std::clamp (x, 0, std::max (nav->pwidth - nav->dispwidth, 0));
            y = std::clamp (y, 0, std::max (nav->pheight - nav->dispheight, 0));
            scroll_display_to (nav, x, y);
            draw_new_marker (nav, x, y, nav->dispwidth, nav->dispheight);
            nav->motion_offsetx = nav->dispwidth / 2;
            nav->motion_offsety = nav->dispheight / 2;
          }
        else
          {
            // Remembers where in the marker it was gripped, so that it follows the pointer without
            // jumping.
            nav->motion_offsetx = px - nav->dispx;
            nav->motion_offsety = py - nav->dispy;
          }
        grab_pointer (nav, bevent->time);
      }
      break;

    case GDK_BUTTON_RELEASE:
      if (event->button.button == 1)
        {
          ungrab_pointer (nav, event->button.time);
          // The popup lasts as long as the button is held. It is only hidden, and
          // nav_popup_click_handler shows the same one again next time.
          if (nav->ptype == NAV_POPUP && display->nav_popup)
            gtk_widget_hide (static_cast<GtkWidget *> (display->nav_popup));
        }
      break;

    case GDK_MOTION_NOTIFY:
      if (nav->dragging)
        {
          int mx = int (event->motion.x), my = int (event->motion.y);
          // A hint's position may be out of date. Asking for the pointer gives the current one and
          // lets GDK send the next motion event.
          if (event->motion.is_hint)
            {
              GdkModifierType mask;
              gdk_window_get_pointer (widget->window, &mx, &my, &mask);
            }
          move_marker_to (nav, mx - nav->motion_offsetx, my - nav->motion_offsety);
        }
      break;

    case GDK_KEY_PRESS:
      switch (event->key.keyval)
        {
        // An arrow key moves the marker by one preview pixel, which at ratio 0.25 and zoom 1
        // scrolls the display by about four screen pixels.
        case GDK_Left:
          move_marker_to (nav, nav->dispx - 1, nav->dispy);
          return TRUE;
        case GDK_Right:
          move_marker_to (nav, nav->dispx + 1, nav->dispy);
          return TRUE;
        case GDK_Up:
          move_marker_to (nav, nav->dispx, nav->dispy - 1);
          return TRUE;
        case GDK_Down:
          move_marker_to (nav, nav->dispx, nav->dispy + 1);
          return TRUE;
        case GDK_minus:
          vdisplay_change_zoom (display, ZOOM_OUT);
          break;
        case GDK_equal:
          vdisplay_change_zoom (display, ZOOM_IN);
          break;
        case GDK_space:
          if (display->shell && display->shell->window)
            gdk_window_raise (display->shell->window);
          break;
        default:
          break;
        }
      break;

    default:
      break;
    }
  return FALSE;
}

// Connected to run after the default handler. It redraws the whole preview whatever part was
// exposed, which covers the whole marker too.
static gboolean
preview_after_expose (GtkWidget *, GdkEventExpose *, gpointer data)
{
  auto *nav = static_cast<NavWinDialog *> (data);
  g_signal_handler_block (nav->preview, nav->expose_id);
  draw_rgb (nav);
  g_signal_handler_unblock (nav->preview, nav->expose_id);
  // The marker was drawn over by the expose; draw it once, not erase it.
  const int x = nav->dispx;
  // If there was no marker before, x is -1 as well and draw_new_marker draws none.
  nav->dispx = -1;
  draw_new_marker (nav, x, nav->dispy, nav->dispwidth, nav->dispheight);
  // A popup on screen without a drag takes the pointer here, since grab_pointer does nothing while
  // the preview has no window.
  if (nav->ptype == NAV_POPUP && !nav->dragging && gtk_widget_get_visible (nav->preview))
    grab_pointer (nav, GDK_CURRENT_TIME);
  return FALSE;
}

// The marker is read after composing, so it shows the view of that moment. It is set to -1 before
// drawing because draw_rgb paints over the old outline. The pending flag goes last, so that the
// next image change can start a refresh again.
static gboolean
refresh_idle (gpointer data)
{
  auto *nav = static_cast<NavWinDialog *> (data);
  nav->idle_id = 0;
  nav_window_update_preview (nav);
  int x, y, w, h;
  gboolean rebuilt;
  update_marker_position (nav, &x, &y, &w, &h, &rebuilt);
  nav->dispx = -1;
  draw_rgb (nav);
  draw_new_marker (nav, x, y, w, h);
  nav->refresh_pending = FALSE;
  return FALSE;
}

// Runs on both "dirty" and "clean". A closed window ignores the change, since nav_window_show
// refreshes when it opens again. With a refresh already pending there is nothing to add, as it
// composes from the image as it is then.
static void
image_changed (VeskImage *, gpointer data)
{
  auto *nav = static_cast<NavWinDialog *> (data);
  if (!nav->showing || nav->refresh_pending)
    return;
  checks_into (nav, 64, 96);
  draw_rgb (nav);
  schedule_refresh (nav);
}

// Turns the slider into a zoom request of 100 x destination + source: 2 gives 301 for 3:1, 0 gives
// 101 for 1:1 and -2 gives 103 for 1:3. The value is cut towards zero, so -0.5 still gives 101.
static void
zoom_slider_changed (GtkAdjustment *adj, gpointer data)
{
  auto *nav = static_cast<NavWinDialog *> (data);
  if (nav->frozen)
    return;
  const int v = int (adj->value);
  const int request = adj->value >= 0 ? std::abs (v + 1) * 100 + 1 : 100 + std::abs (v - 1);
  // While the display zooms, update_zoom_row may run and change the label, but it must not move
  // the slider under the user's hand.
  nav->frozen = TRUE;
  vdisplay_change_zoom (nav->display, request);
  nav->frozen = FALSE;
}

static void
zoom_out_clicked (GtkWidget *, gpointer data)
{
  vdisplay_change_zoom (static_cast<NavWinDialog *> (data)->display, ZOOM_OUT);
}

static void
zoom_in_clicked (GtkWidget *, gpointer data)
{
  vdisplay_change_zoom (static_cast<NavWinDialog *> (data)->display, ZOOM_IN);
}

// Hides the dialog but keeps it and its record for nav_window_show. Clearing the flag stops marker
// and preview updates until then.
static void
close_clicked (GtkWidget *, gpointer data)
{
  auto *nav = static_cast<NavWinDialog *> (data);
  nav->showing = FALSE;
  info_dialog_popdown (nav->info_win);
}

static const char *const zoom_out_xpm[] = {
  "24 24 3 1", ". c None", "# c #000000", "w c #FFFFFF",
  "........................", "........................", "........................",
  "........................", "........................", "........................",
  "........................", "........................", "........................",
  "....################....", "....#wwwwwwwwwwwwww#....", "....#wwwwwwwwwwwwww#....",
  "....#wwwwwwwwwwwwww#....", "....#wwwwwwwwwwwwww#....", "....################....",
  "........................", "........................", "........................",
  "........................", "........................", "........................",
  "........................", "........................", "........................",
};

static const char *const zoom_in_xpm[] = {
  "24 24 3 1", ". c None", "# c #000000", "w c #FFFFFF",
  "........................", "........................", "........................",
  "..........####..........", "..........#ww#..........", "..........#ww#..........",
  "..........#ww#..........", "..........#ww#..........", "..........#ww#..........",
  "....#######ww#######....", "....#wwwwwwwwwwwwww#....", "....#wwwwwwwwwwwwww#....",
  "....#wwwwwwwwwwwwww#....", "....#wwwwwwwwwwwwww#....", "....#######ww#######....",
  "..........#ww#..........", "..........#ww#..........", "..........#ww#..........",
  "..........#ww#..........", "..........#ww#..........", "..........####..........",
  "........................", "........................", "........................",
};

// The parent is realized first because the pixmap needs its window. If no pixmap can be made, the
// button stays without a picture but still works.
static GtkWidget *
icon_button (GtkWidget *parent, const char *const *xpm, GCallback callback, gpointer data)
{
  GtkWidget *button = gtk_button_new ();
  gtk_widget_realize (parent);
  GdkBitmap *mask = nullptr;
  GdkPixmap *pixmap = gdk_pixmap_create_from_xpm_d (parent->window, &mask, nullptr,
                                                    const_cast<gchar **> (xpm));
  if (pixmap)
    {
      // The image keeps its own references to pixmap and mask, so both are given up here.
      gtk_container_add (GTK_CONTAINER (button), gtk_image_new_from_pixmap (pixmap, mask));
      g_object_unref (pixmap);
      if (mask)
        g_object_unref (mask);
    }
  g_signal_connect (button, "clicked", callback, data);
  return button;
}

// Zeroed memory means no timer, no handler and no widget, which nav_record_free tests for. The
// marker and the image size start at -1, for not drawn and not yet known.
static NavWinDialog *
nav_record_new (VDisplay *display, int ptype)
{
  auto *nav = g_new0 (NavWinDialog, 1);
  nav->ptype = ptype;
  nav->showing = ptype == NAV_WINDOW;
  nav->display = display;
  nav->dispx = nav->dispy = nav->dispwidth = nav->dispheight = -1;
  nav->imagewidth = nav->imageheight = -1;
  nav->ratio = 1.0;
  nav->max_width = nav->max_height = max_preview_size ();
  return nav;
}

// Used by both kinds. The alignment centres the preview without stretching it, so widget pixels
// match buffer pixels. The widget has to exist before set_preview_size, which requests its size,
// and the checks then fill the zeroed buffer.
static GtkWidget *
create_preview_area (NavWinDialog *nav)
{
  nav->preview_box = gtk_vbox_new (FALSE, 0);
  nav->preview_align = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start (GTK_BOX (nav->preview_box), nav->preview_align, TRUE, TRUE, 0);

  nav->preview = gtk_drawing_area_new ();
  gtk_widget_set_can_focus (nav->preview, TRUE);
  gtk_widget_set_events (nav->preview, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK
                                         | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK
                                         | GDK_POINTER_MOTION_HINT_MASK | GDK_KEY_PRESS_MASK
                                         | GDK_STRUCTURE_MASK);
  // The marker is inverted on the window directly, outside any expose, so what is on screen must
  // be exactly what was last drawn.
  gtk_widget_set_double_buffered (nav->preview, FALSE);
  gtk_container_add (GTK_CONTAINER (nav->preview_align), nav->preview);
  set_preview_size (nav);
  checks_into (nav, 64, 96);
  g_signal_connect (nav->preview, "event", G_CALLBACK (preview_events), nav);
  // The id is kept so that the handler can block itself while it draws.
  nav->expose_id = g_signal_connect_after (nav->preview, "expose_event",
                                           G_CALLBACK (preview_after_expose), nav);
  return nav->preview_box;
}

void
nav_window_preview_size (int w, int h, int max_w, int max_h, int *pw, int *ph, double *ratio)
{
  w = std::max (w, 1);
  h = std::max (h, 1);
  max_w = std::max (max_w, 1);
  max_h = std::max (max_h, 1);
  // The long side fits its bound; the short side follows, rounded down, and
  // the ratio is the short side's own.
  auto fit = [] (int along, int across, int max_along, int *p_along, int *p_across) {
    // For 1000 x 600 within 112 the first ratio is 0.112 and the short side int (67.2) = 67. That
    // makes the final ratio 67 / 600, about 0.1117, and the long side 111. An image smaller than
    // the bound keeps ratio 1 and is not enlarged.
    double r = double (std::min (along, max_along)) / along;
    const int rest = int (r * across);
    // For 11200 x 10 within 112 the short side would be int (0.1) = 0, so the result is 112 x 1 at
    // ratio 0.01. A ratio of 0 would break the division in scroll_display_to.
    if (rest < 1)
      {
        // A long thin image: keep the long side's ratio instead of one
        // that the rounded short side would bring to zero.
        *p_along = std::max (int (along * r), 1);
        *p_across = 1;
        return r;
      }
    r = double (rest) / across;
    *p_along = std::max (int (along * r), 1);
    *p_across = rest;
    return r;
  };
  *ratio = h < w ? fit (w, h, max_w, pw, ph) : fit (h, w, max_h, ph, pw);
}

// Mixes one color value over a grey by its alpha. Alpha 0 gives the grey itself, and value 200 at
// alpha 128 over 192 gives 50111 / 255, which is 196.
guchar
nav_preview_blend (int value, int alpha, int grey)
{
  // Rounded in integers: an opaque pixel keeps its value exactly.
  return guchar (((value - grey) * alpha + 255 * grey + 127) / 255);
}

// Fills the buffer only; the caller has to draw it. If no composite can be made, the buffer keeps
// what it had.
void
nav_window_update_preview (NavWinDialog *nav)
{
  VeskImage *image = nav->display->image;
  if (!image || !nav->rgb)
    return;
  vesk_add_busy_cursors ();
  TempBuf *buf = vesk_image_construct_composite_preview (image, std::max (nav->pwidth, 2),
                                                         std::max (nav->pheight, 2));
  if (buf)
    {
      const guchar *src = temp_buf_data (buf);
      const int bytes = buf->bytes;
      // Two bytes are grey and alpha, four are red, green, blue and alpha. With any other layout
      // the alpha could not be found, so the picture is left alone.
      if (bytes != 2 && bytes != 4)
        g_message ("UNKNOWN TempBuf bpp in nav_window_update_preview()");
      else
        {
          // At least 2 x 2 is asked for, so the composite can be larger than a preview one pixel
          // wide or high; only the part that both have is copied.
          const int w = std::min (buf->width, nav->pwidth);
          const int h = std::min (buf->height, nav->pheight);
          for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
              {
                // Source and target rows are stepped by their own widths, which need not be equal.
                const guchar *s = src + (gsize (y) * buf->width + x) * bytes;
                guchar *d = nav->rgb + (gsize (y) * nav->pwidth + x) * 3;
                const int g = ((x ^ y) & 4) ? 192 : 128;
                const int a = s[bytes - 1];
                for (int c = 0; c < 3; c++)
                  {
                    const int v = bytes == 2 ? s[0] : s[c];
                    d[c] = nav_preview_blend (v, a, g);
                  }
              }
        }
      temp_buf_free (buf);
    }
  // Reached on every path after the cursors were added, so the two calls stay paired.
  vesk_remove_busy_cursors ();
}

// Builds the dialog around a new record and returns it without storing it in the display. The
// dialog's user_data leads back to the record, which is how the functions that take the dialog
// find it. Without a display or an image it returns null.
InfoDialog *
nav_window_create (VDisplay *display)
{
  if (!display || !display->image)
    return nullptr;
  NavWinDialog *nav = nav_record_new (display, NAV_WINDOW);

  gchar *base = g_path_get_basename (vesk_image_filename (display->image));
  gchar *title = g_strdup_printf (_("%s: Window Navigation"), base);
  InfoDialog *info = info_dialog_new (title);
  g_free (title);
  g_free (base);
  nav->info_win = info;
  info->user_data = nav;
  dialog_registry_add (info->shell);
  g_signal_connect (info->shell, "destroy", G_CALLBACK (dialog_registry_remove), nullptr);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_box_pack_start (GTK_BOX (vbox), create_preview_area (nav), TRUE, TRUE, 0);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 0);
  gtk_box_pack_start (GTK_BOX (hbox),
                      icon_button (info->shell, zoom_out_xpm, G_CALLBACK (zoom_out_clicked), nav),
                      FALSE, FALSE, 0);
  GtkWidget *column = gtk_vbox_new (FALSE, 0);
  nav->zoom_label = gtk_label_new ("1:1");
  gtk_box_pack_start (GTK_BOX (column), nav->zoom_label, FALSE, FALSE, 0);
  // The range runs from 1:16 at -15 to 17:1 at 16. The page size is 0, so the slider can reach its
  // upper end.
  nav->zoom_adjustment = gtk_adjustment_new (0.0, -15.0, 16.0, 1.0, 1.0, 0.0);
  GtkWidget *slider = gtk_hscale_new (GTK_ADJUSTMENT (nav->zoom_adjustment));
  gtk_scale_set_draw_value (GTK_SCALE (slider), FALSE);
  g_signal_connect (nav->zoom_adjustment, "value_changed", G_CALLBACK (zoom_slider_changed),
                    nav);
  gtk_box_pack_start (GTK_BOX (column), slider, FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (hbox), column, TRUE, TRUE, 0);
  gtk_box_pack_start (GTK_BOX (hbox),
                      icon_button (info->shell, zoom_in_xpm, G_CALLBACK (zoom_in_clicked), nav),
                      FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  gtk_table_attach_defaults (GTK_TABLE (info->info_table), vbox, 0, 2, 0, 1);

  GtkWidget *close = gtk_button_new_with_label (_("Close"));
  g_signal_connect (close, "clicked", G_CALLBACK (close_clicked), nav);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (info->shell)->action_area), close, TRUE, TRUE, 0);
  g_object_set_data (G_OBJECT (info->shell), "close_button", close);
  // The contents are shown but not the shell, so the dialog does not appear until it is popped up.
  gtk_widget_show_all (info->vbox);
  gtk_widget_show_all (GTK_DIALOG (info->shell)->action_area);

  // The image that the handlers are connected to is remembered apart from the display's. The weak
  // pointer turns null when that image goes away, so nav_record_free does not disconnect from a
  // dead object.
  nav->connected_image = display->image;
  g_object_add_weak_pointer (G_OBJECT (nav->connected_image),
                             reinterpret_cast<gpointer *> (&nav->connected_image));
  nav->dirty_id = g_signal_connect_after (display->image, "dirty", G_CALLBACK (image_changed), nav);
  nav->clean_id = g_signal_connect_after (display->image, "clean", G_CALLBACK (image_changed), nav);

  // Gives the marker its first box and records the image size, against which later size changes
  // are noticed.
  update_marker (nav);
  update_zoom_row (nav);
  return info;
}

// A dialog already on screen is left as it is. One that was hidden missed the changes in between,
// so it shows checks, takes the current view and has its picture composed after the delay.
void
nav_window_show (InfoDialog *idialog)
{
  if (!idialog)
    return;
  auto *nav = static_cast<NavWinDialog *> (idialog->user_data);
  nav->showing = TRUE;
  if (!gtk_widget_get_visible (idialog->shell))
    {
      info_dialog_popup (idialog);
      checks_into (nav, 64, 96);
      draw_rgb (nav);
      update_marker (nav);
      schedule_refresh (nav);
    }
}

// Does nothing for a null or closed navigator, nor while the scroll comes from the navigator
// itself.
void
nav_window_update_window_marker (void *data)
{
  auto *idialog = static_cast<InfoDialog *> (data);
  if (!idialog)
    return;
  auto *nav = static_cast<NavWinDialog *> (idialog->user_data);
  if (!nav || !nav->showing || nav->block_window_marker)
    return;
  update_marker (nav);
  update_zoom_row (nav);
}

static void
nav_record_free (NavWinDialog *nav)
{
  // The widgets are destroyed after the record and still get events then
  // (the popup's grab ends with a focus change): none may reach it.
  if (nav->preview)
    g_signal_handlers_disconnect_matched (nav->preview, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                          nullptr, nav);
  if (nav->zoom_adjustment)
    g_signal_handlers_disconnect_matched (nav->zoom_adjustment, G_SIGNAL_MATCH_DATA, 0, 0,
                                          nullptr, nullptr, nav);
  // A source left running would call back with a freed record.
  if (nav->timer_id)
    g_source_remove (nav->timer_id);
  if (nav->idle_id)
    g_source_remove (nav->idle_id);
  // Null for a popup, which connects to no image, and also once the image is gone.
  if (nav->connected_image)
    {
      g_signal_handler_disconnect (nav->connected_image, nav->dirty_id);
      g_signal_handler_disconnect (nav->connected_image, nav->clean_id);
      g_object_remove_weak_pointer (G_OBJECT (nav->connected_image),
                                    reinterpret_cast<gpointer *> (&nav->connected_image));
    }
  if (nav->gc)
    g_object_unref (nav->gc);
  g_free (nav->rgb);
  g_free (nav);
}

// The display's pointer is cleared first, if it is this dialog, so nothing finds it half freed.
// The record goes before the dialog because its handlers must be off the widgets by the time those
// are destroyed.
void
nav_window_free (void *data)
{
  auto *idialog = static_cast<InfoDialog *> (data);
  if (!idialog)
    return;
  auto *nav = static_cast<NavWinDialog *> (idialog->user_data);
  if (nav && nav->display && nav->display->nav_window == idialog)
    nav->display->nav_window = nullptr;
  if (nav)
    nav_record_free (nav);
  idialog->user_data = nullptr;
  info_dialog_free (idialog);
}

void
nav_window_preview_resized (void *data)
{
  auto *idialog = static_cast<InfoDialog *> (data);
  if (!idialog)
    return;
  auto *nav = static_cast<NavWinDialog *> (idialog->user_data);
  // A size of 1 stands for a known size that differs from any larger image, so update_marker takes
  // it for a change and rebuilds the buffer with the new bounds. With -1 it would count as unknown
  // and nothing would be rebuilt.
  nav->imagewidth = nav->imageheight = 1;
  nav->max_width = nav->max_height = max_preview_size ();
  update_marker (nav);
}

// The popup is built on the first press and kept in the display for later ones. Either way its
// marker is brought to the current view before it is placed, because the placing depends on the
// marker.
gint
nav_popup_click_handler (GtkWidget *widget, GdkEventButton *event, gpointer data)
{
  auto *display = static_cast<VDisplay *> (data);
  if (!display || !display->image)
    return FALSE;

  GtkWidget *popup = static_cast<GtkWidget *> (display->nav_popup);
  NavWinDialog *nav;
  if (!popup)
    {
      nav = nav_record_new (display, NAV_POPUP);
      popup = gtk_window_new (GTK_WINDOW_POPUP);
      gtk_widget_set_events (popup, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK
                                      | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
      gtk_window_set_resizable (GTK_WINDOW (popup), FALSE);
      GtkWidget *frame = gtk_frame_new (nullptr);
      gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_OUT);
      gtk_container_add (GTK_CONTAINER (popup), frame);
      gtk_container_add (GTK_CONTAINER (frame), create_preview_area (nav));
      gtk_widget_set_extension_events (nav->preview, GDK_EXTENSION_EVENTS_ALL);
      g_object_set_data (G_OBJECT (popup), "navpop_prt", nav);
      display->nav_popup = popup;
      gtk_widget_show_all (frame);
      take_marker_position (nav);
    }
  else
    {
      nav = static_cast<NavWinDialog *> (g_object_get_data (G_OBJECT (popup), "navpop_prt"));
      // Hidden first, so that showing it below maps it anew at its new place.
      gtk_widget_hide (popup);
      take_marker_position (nav);
      nav_window_update_preview (nav);
    }

  int ox = 0, oy = 0;
  // The press is relative to the widget's window; adding that window's origin gives the screen
  // coordinates that gtk_window_move works in.
  if (widget->window)
    gdk_window_get_origin (widget->window, &ox, &oy);
  // Puts the middle of the marker under the pointer: for a press at screen column 500, a marker at
  // 30 and a width of 22, the popup goes to 500 - 30 - 10 - 2 = 458.
  const int px = int (event->x + ox - nav->dispx - 0.5 * (nav->dispwidth - 2) - 2);
  const int py = int (event->y + oy - nav->dispy - 0.5 * (nav->dispheight - 2) - 2);
  gtk_window_move (GTK_WINDOW (popup), px, py);
  gtk_widget_show (popup);

  // The grip is the middle of the marker, matching the placing above, so the first motion does not
  // make it jump.
  nav->motion_offsetx = int (0.5 * (nav->dispwidth - 2));
  nav->motion_offsety = int (0.5 * (nav->dispheight - 2));
  // The button is still down from the press that opened the popup, so the drag can start at once
  // and its release hides the popup.
  if (gtk_widget_get_visible (nav->preview) && nav->preview->window)
    grab_pointer (nav, event->time);
  return FALSE;
}

// Clears the display's pointer before the popup is destroyed, and only if it is this very popup.
void
nav_popup_free (void *data)
{
  auto *popup = static_cast<GtkWidget *> (data);
  if (!popup)
    return;
  auto *nav = static_cast<NavWinDialog *> (g_object_get_data (G_OBJECT (popup), "navpop_prt"));
  if (nav && nav->display && nav->display->nav_popup == popup)
    nav->display->nav_popup = nullptr;
  nav_popup_destroy (popup);
}

void
nav_popup_destroy (GtkWidget *popup)
{
  if (!popup)
    return;
  // The record is detached from the popup first, so that a later lookup finds null. The grab has
  // to be undone while the record can still name the preview, and the widgets go last, when no
  // handler refers to the record.
  if (auto *nav = static_cast<NavWinDialog *> (g_object_get_data (G_OBJECT (popup), "navpop_prt")))
    {
      g_object_set_data (G_OBJECT (popup), "navpop_prt", nullptr);
      if (nav->dragging)
        ungrab_pointer (nav, GDK_CURRENT_TIME);
      nav_record_free (nav);
    }
  gtk_widget_destroy (popup);
}
