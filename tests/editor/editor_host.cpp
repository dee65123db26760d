// The started editor in a child process, its input through XTest, and the
// image states that cases compare.

#include "editor/editor_host.h"

#include "app/app_procs.h"
#include "config/errors.h"
#include "app/interface.h"
#include "app/user_install.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/context.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/pixel_region.h"
#include "support/forked_child.h"
#include "support/test_support.h"
#include "support/x_test_main.h"
#include "tools/tools.h"
#include "widgets/vesksizeentry.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace editor_test {

// The image windows stand right of the toolbox, dialogs further right.
static const Point image_window_place = { 260, 40 };
// Where keep_clear moves windows that cover something: free_place is for dialogs, free_image_place
// for image windows.
static const Point free_place = { 760, 40 };
static const Point free_image_place = { 760, 560 };

// ---------------------------------------------------------------------------
// Image states.

DrawableState drawable_state (VeskDrawable *drawable)
{
  // A null drawable gives a default state, so a caller may pass on what it was given without a
  // check.
  DrawableState s;
  if (!drawable)
    return s;
  s.name = vesk_drawable_get_name (drawable) ? vesk_drawable_get_name (drawable) : "";
  s.type = vesk_drawable_type (drawable);
  vesk_drawable_offsets (drawable, &s.x, &s.y);
  s.width = vesk_drawable_width (drawable);
  s.height = vesk_drawable_height (drawable);
  s.visible = vesk_drawable_visible (drawable) != 0;
  const int bytes = vesk_drawable_bytes (drawable);
  // Rows are packed without padding, so byte b of pixel x, y is at (y * width + x) * bytes + b.
  // state_pixel and state_selected depend on this layout.
  s.pixels.resize (size_t (s.width) * size_t (s.height) * size_t (bytes));
  PixelRegion pr;
  // FALSE because the region is only read; paint_rectangle passes TRUE for the region it writes.
  pixel_region_init (&pr, vesk_drawable_data (drawable), 0, 0, s.width, s.height, FALSE);
  for (int row = 0; row < s.height; row++)
    pixel_region_get_row (&pr, 0, row, s.width,
                          s.pixels.data () + size_t (row) * size_t (s.width) * size_t (bytes), 1);
  return s;
}

// Coordinates are the drawable's own, without its offset in the image, and must lie inside it. The
// result has one value per byte, so an alpha channel is included and an indexed drawable gives its
// index.
std::vector<guchar> pixel_at (VeskDrawable *drawable, int x, int y)
{
  const int bytes = vesk_drawable_bytes (drawable);
  std::vector<guchar> pixel (size_t (bytes), 0);
  PixelRegion pr;
  pixel_region_init (&pr, vesk_drawable_data (drawable), x, y, 1, 1, FALSE);
  pixel_region_get_row (&pr, x, y, 1, pixel.data (), 1);
  return pixel;
}

// Gives text such as "(255 0 0)" for failure messages; an empty pixel reads "()".
std::string pixel_text (const std::vector<guchar> &pixel)
{
  std::string out = "(";
  for (size_t i = 0; i < pixel.size (); i++)
    out += (i ? " " : "") + std::to_string (pixel[i]);
  return out + ")";
}

// Copies everything out of the image, so a state taken before an edit can still be compared after
// the image has changed or gone. A null image gives a default state.
ImageState image_state (VeskImage *image)
{
  ImageState s;
  if (!image)
    return s;
  s.width = image->width;
  s.height = image->height;
  s.base_type = image->base_type;
  int index = 0;
  for (GSList *l = image->layers; l; l = l->next, index++)
    {
      auto *layer = static_cast<VeskLayer *> (l->data);
      DrawableState d = drawable_state (VESK_DRAWABLE (layer));
      // drawable_state sees a plain drawable and cannot know the opacity, so it is added here for
      // layers.
      d.opacity = layer->opacity;
      s.layers.push_back (d);
      // Masks are gathered in layer order but only from layers that have one, so the index of a
      // mask is not the index of its layer.
      if (VeskLayerMask *mask = layer_get_mask (layer))
        s.masks.push_back (drawable_state (VESK_DRAWABLE (mask)));
      if (layer == image->active_layer)
        s.active_layer = index;
    }
  for (GSList *l = image->channels; l; l = l->next)
    s.channels.push_back (drawable_state (VESK_DRAWABLE (l->data)));
  s.selection = drawable_state (VESK_DRAWABLE (vesk_image_get_mask (image)));
  s.floating = vesk_image_floating_sel (image) != nullptr;
  s.quick_mask = image->quick_mask_on != 0;
  // Only the colours in use are copied, three bytes each: 201 colours give 603 bytes. Leftovers
  // behind them cannot make two states differ.
  if (image->cmap)
    s.colormap.assign (image->cmap, image->cmap + 3 * image->num_cols);
  return s;
}

// Appends a line for each kind of difference and nothing for equal drawables. The parameter what
// names the drawable in the text, such as "layer 0".
static void drawable_differences (std::string &out, const std::string &what,
                                  const DrawableState &a, const DrawableState &b)
{
  if (a.name != b.name)
    out += what + " name \"" + a.name + "\" became \"" + b.name + "\"\n";
  if (a.type != b.type)
    out += what + " type " + std::to_string (a.type) + " became " + std::to_string (b.type) + "\n";
  if (a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height)
    out += what + " geometry " + std::to_string (a.width) + "x" + std::to_string (a.height) + "+"
           + std::to_string (a.x) + "+" + std::to_string (a.y) + " became "
           + std::to_string (b.width) + "x" + std::to_string (b.height) + "+"
           + std::to_string (b.x) + "+" + std::to_string (b.y) + "\n";
  if (a.visible != b.visible || a.opacity != b.opacity)
    out += what + " visibility or opacity changed\n";
  if (a.pixels != b.pixels)
    {
      // Counts only over the length both have in common. When the sizes differ the count leaves
      // out the surplus, and the geometry line tells the rest.
      size_t changed = 0;
      const size_t n = std::min (a.pixels.size (), b.pixels.size ());
      for (size_t i = 0; i < n; i++)
        changed += a.pixels[i] != b.pixels[i];
      out += what + " pixels differ (" + std::to_string (changed) + " bytes)\n";
    }
}

// Compares by position. A layer inserted at the front therefore shows up as a changed count and
// also as differences in the layers it pushed down.
static void list_differences (std::string &out, const std::string &what,
                              const std::vector<DrawableState> &a,
                              const std::vector<DrawableState> &b)
{
  if (a.size () != b.size ())
    out += what + " count " + std::to_string (a.size ()) + " became " + std::to_string (b.size ())
           + "\n";
  for (size_t i = 0; i < std::min (a.size (), b.size ()); i++)
    drawable_differences (out, what + " " + std::to_string (i), a[i], b[i]);
}

// Takes a as the state before and b as the state after. An empty result means that the two are
// equal, which makes it usable directly in an expectation.
std::string state_differences (const ImageState &a, const ImageState &b)
{
  std::string out;
  if (a.width != b.width || a.height != b.height)
    out += "image size " + std::to_string (a.width) + "x" + std::to_string (a.height) + " became "
           + std::to_string (b.width) + "x" + std::to_string (b.height) + "\n";
  if (a.base_type != b.base_type)
    out += "base type changed\n";
  list_differences (out, "layer", a.layers, b.layers);
  list_differences (out, "channel", a.channels, b.channels);
  list_differences (out, "layer mask", a.masks, b.masks);
  drawable_differences (out, "selection", a.selection, b.selection);
  if (a.active_layer != b.active_layer)
    out += "active layer changed\n";
  if (a.floating != b.floating)
    out += "floating selection appeared or went\n";
  if (a.quick_mask != b.quick_mask)
    out += "quick mask state changed\n";
  if (a.colormap != b.colormap)
    out += "colormap changed\n";
  return out;
}

// ---------------------------------------------------------------------------
// The session.

Session::Session (Display *display) : display_ (display) {}

// Collects failures instead of stopping, so a script can go on and report several at once. The
// text is what child_main returns at the end.
void Session::fail (const std::string &what)
{
  failures_ += (context_.empty () ? "" : context_ + ": ") + what + "\n";
}

// Passes ok through, so a caller can record a failure and leave in the same statement.
bool Session::check (bool ok, const std::string &what)
{
  if (!ok)
    fail (what);
  return ok;
}

// The context stands before every later failure until the next call; an empty one removes the
// prefix.
void Session::begin (const std::string &what)
{
  context_ = what;
}

// Holds until the next check_log, which forgets the allowed fragments again. Unlike expect_message
// it does not demand that the line appears.
void Session::allow_log (const std::string &fragment)
{
  allowed_.push_back (fragment);
}

// Works both ways at the next check_log: a message with this text is accepted, and its absence is
// a failure.
void Session::expect_message (const std::string &fragment)
{
  expected_messages_.push_back (fragment);
}

void Session::record_log (GLogLevelFlags level, const char *domain, const char *message)
{
  const std::string text = message ? message : "";
  // Messages to the user are kept apart from warnings and still go on to message_route. The return
  // keeps them out of logged_, where they would have to be allowed a second time.
  if (level & G_LOG_LEVEL_MESSAGE)
    {
      messages_.push_back (text);
      message_route (message);
      return;
    }
  // Lower levels such as info and debug are dropped.
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    logged_.push_back (std::string (domain ? domain : "") + ": " + text);
}

// Settles the account for the time since the last call. Warnings need an allowed fragment,
// messages an expected one, and each expectation needs a message; then all lists are emptied, so
// allowances do not leak into the next step.
void Session::check_log ()
{
  for (const std::string &line : logged_)
    {
      bool allowed = false;
      for (const std::string &fragment : allowed_)
        allowed = allowed || line.find (fragment) != std::string::npos;
      if (!allowed)
        fail ("logged: " + line);
    }
  logged_.clear ();
  for (const std::string &message : messages_)
    {
      // Matching is by substring and nothing is used up: one expectation can cover several
      // messages, and one message can meet several expectations.
      auto it = std::find_if (expected_messages_.begin (), expected_messages_.end (),
                              [&] (const std::string &f) {
                                return message.find (f) != std::string::npos;
                              });
      if (it == expected_messages_.end ())
        fail ("message: " + message);
    }
  for (const std::string &fragment : expected_messages_)
    if (std::none_of (messages_.begin (), messages_.end (),
                      [&] (const std::string &m) { return m.find (fragment) != std::string::npos; }))
      fail ("no message \"" + fragment + "\"");
  messages_.clear ();
  expected_messages_.clear ();
  allowed_.clear ();
}

// Waits until the server has handled all requests sent so far, faked input included. False keeps
// the events that arrived in the queue for GTK.
void Session::sync ()
{
  XSync (display_, False);
}

void Session::drain ()
{
  // A limit of three seconds, since an editor that keeps producing events, for example from an
  // animation, would otherwise hold the loop forever.
  const gint64 end = g_get_monotonic_time () + 3 * G_USEC_PER_SEC;
  int quiet = 0;
  // One empty look is not enough, because the server may still be sending. Four quiet rounds with
  // pauses of 2 ms are needed, and an event handled in between starts the count again.
  while (quiet < 4 && g_get_monotonic_time () < end)
    {
      if (gtk_events_pending ())
        {
          gtk_main_iteration_do (FALSE);
          quiet = 0;
          continue;
        }
      // Handlers that just ran may have sent requests of their own; their events must have arrived
      // before the queue is judged empty.
      sync ();
      if (!XPending (display_))
        {
          quiet++;
          g_usleep (2000);
        }
    }
}

// The input methods end here, so a script sees the editor after it has reacted. The order matters:
// input reaches the server, its events are handled, and only then do the windows they opened exist
// to be placed.
void Session::settle ()
{
  sync ();
  drain ();
  place_new_windows ();
}

// Each top-level window the editor shows for the first time is placed as
// a window manager would place it (image windows are placed when opened).
void Session::place_new_windows ()
{
  // wait_placed and keep_clear below call settle, which comes back here; the flag ends that
  // recursion.
  if (placing_)
    return;
  placing_ = true;
  // Placing runs the main loop, which may destroy windows of the list.
  GList *windows = gtk_window_list_toplevels ();
  for (GList *l = windows; l; l = l->next)
    g_object_ref (l->data);
  for (GList *l = windows; l; l = l->next)
    {
      GtkWidget *w = GTK_WIDGET (l->data);
      GdkWindow *gw = gtk_widget_get_window (w);
      // Menus and tooltips are popup windows and stay where GTK puts them. A window not yet
      // viewable is left unmarked, so a later settle picks it up.
      if (gtk_window_get_window_type (GTK_WINDOW (w)) != GTK_WINDOW_TOPLEVEL || !gw
          || !gdk_window_is_viewable (gw) || w == toolbox_window ()
          || g_object_get_data (G_OBJECT (w), "placed"))
        continue;
      // Marked before the wait, so each window is placed once and one moved later by a script
      // stays there.
      g_object_set_data (G_OBJECT (w), "placed", GINT_TO_POINTER (1));
      wait_placed (w, 2000);
      // The window may have been closed while the main loop ran in wait_placed.
      if (gtk_widget_get_mapped (w))
        keep_clear (w);
    }
  for (GList *l = windows; l; l = l->next)
    g_object_unref (l->data);
  g_list_free (windows);
  placing_ = false;
}

// The condition is tested before the clock, so one that already holds costs no time. It can be
// called twice in a round and should tolerate that. The limit is approximate, as a settle in
// progress is not cut short.
bool Session::wait_until (const std::function<bool ()> &condition, int ms)
{
  const gint64 end = g_get_monotonic_time () + gint64 (ms) * 1000;
  while (!condition ())
    {
      if (g_get_monotonic_time () > end)
        return false;
      settle ();
      if (!condition ())
        g_usleep (5000);
    }
  return true;
}

// Takes root window coordinates; screen -1 stands for the screen the pointer is on.
void Session::move (Point p)
{
  XTestFakeMotionEvent (display_, -1, p.x, p.y, CurrentTime);
  settle ();
}

// Leaves the button down, so a script can look at the editor in the middle of a drag. A call of
// release has to follow.
void Session::press (int button)
{
  XTestFakeButtonEvent (display_, unsigned (button), True, CurrentTime);
  settle ();
}

void Session::release (int button)
{
  XTestFakeButtonEvent (display_, unsigned (button), False, CurrentTime);
  settle ();
}

// Answers 0, which is no valid keycode, both for an unknown keysym name and for a keysym the
// keyboard lacks.
static unsigned keycode_of (Display *display, const char *keysym)
{
  const KeySym sym = XStringToKeysym (keysym);
  return sym == NoSymbol ? 0 : XKeysymToKeycode (display, sym);
}

// Only sends the events; the caller settles. Each call with down set needs a matching one without,
// or the keys stay pressed for all later input.
static void hold (Display *display, const std::vector<const char *> &keys, bool down)
{
  for (const char *key : keys)
    XTestFakeKeyEvent (display, keycode_of (display, key), down, CurrentTime);
}

// The keys go down after the move and come up after the button, so both button events carry the
// modifiers. Settling in between lets the editor handle the press, and any grab it makes, before
// the release arrives.
void Session::click (Point p, int button, const std::vector<const char *> &held)
{
  move (p);
  hold (display_, held, true);
  XTestFakeButtonEvent (display_, unsigned (button), True, CurrentTime);
  settle ();
  XTestFakeButtonEvent (display_, unsigned (button), False, CurrentTime);
  hold (display_, held, false);
  settle ();
}

// No settle between the two clicks: the pause could exceed the double-click time and make them two
// single clicks.
void Session::double_click (Point p)
{
  move (p);
  for (int i = 0; i < 2; i++)
    {
      XTestFakeButtonEvent (display_, 1, True, CurrentTime);
      XTestFakeButtonEvent (display_, 1, False, CurrentTime);
    }
  settle ();
}

// A single point gives a press and a release on the spot, an empty list nothing at all.
void Session::drag (const std::vector<Point> &points, int button,
                    const std::vector<const char *> &held)
{
  if (points.empty ())
    return;
  move (points.front ());
  hold (display_, held, true);
  XTestFakeButtonEvent (display_, unsigned (button), True, CurrentTime);
  settle ();
  // Several motions between two points, as a hand makes them.
  for (size_t i = 1; i < points.size (); i++)
    {
      const Point a = points[i - 1], b = points[i];
      // Integer steps from 100 to 110 give 102, 105, 107 and 110; the last step lands exactly on
      // b, so no rounding is carried into the next stretch.
      const int steps = 4;
      for (int s = 1; s <= steps; s++)
        {
          XTestFakeMotionEvent (display_, -1, a.x + (b.x - a.x) * s / steps,
                                a.y + (b.y - a.y) * s / steps, CurrentTime);
          // Settled after each motion, so that the editor handles them one by one and not just the
          // last of a bundle.
          settle ();
        }
    }
  XTestFakeButtonEvent (display_, unsigned (button), False, CurrentTime);
  hold (display_, held, false);
  settle ();
}

void Session::key (const char *keysym, const std::vector<const char *> &held)
{
  // Looked up before anything is sent, so an unknown key is recorded as a failure without leaving
  // modifiers pressed.
  const unsigned code = keycode_of (display_, keysym);
  if (!check (code != 0, std::string ("no key for ") + keysym))
    return;
  hold (display_, held, true);
  XTestFakeKeyEvent (display_, code, True, CurrentTime);
  XTestFakeKeyEvent (display_, code, False, CurrentTime);
  hold (display_, held, false);
  settle ();
}

void Session::type (const std::string &text)
{
  for (char c : text)
    {
      // Printable ASCII characters are their own keysyms.
      const KeySym sym = KeySym (static_cast<unsigned char> (c));
      const unsigned code = XKeysymToKeycode (display_, sym);
      // Only the character that has no key is skipped; the rest of the text is still typed.
      if (!check (code != 0, std::string ("no key for ") + c))
        continue;
      // A key whose keysym is the shifted one needs Shift held.
      const bool shifted = XkbKeycodeToKeysym (display_, KeyCode (code), 0, 0) != sym;
      // For "A" the key's unshifted keysym is "a", which differs, so Shift is held; for "a" they
      // are equal.
      if (shifted)
        hold (display_, { "Shift_L" }, true);
      XTestFakeKeyEvent (display_, code, True, CurrentTime);
      XTestFakeKeyEvent (display_, code, False, CurrentTime);
      if (shifted)
        hold (display_, { "Shift_L" }, false);
    }
  settle ();
}

// Gives root window coordinates, as the input methods need them. With a parent window at 300, 100
// and a windowless button of 40 x 30 at 10, 20 in it, the result is 330, 135. The widget must be
// realized.
Point Session::centre (GtkWidget *widget)
{
  // A widget without a window of its own is placed in its parent's.
  int x = 0, y = 0;
  gdk_window_get_origin (gtk_widget_get_window (widget), &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation (widget, &a);
  if (!gtk_widget_get_has_window (widget))
    x += a.x, y += a.y;
  return { x + a.width / 2, y + a.height / 2 };
}

static GdkRectangle frame_of (GtkWidget *window);

// Moves the pointer over the widget and answers whether it is the widget's
// window that the pointer is in (nothing covers it).
bool Session::point_at (GtkWidget *widget)
{
  if (!check (widget && gtk_widget_get_mapped (widget), "widget is not shown"))
    return false;
  move (centre (widget));
  // GDK answers null when the pointer is over a window of another program, which counts as covered
  // too.
  GdkWindow *under = gdk_window_at_pointer (nullptr, nullptr);
  GdkWindow *top = gtk_widget_get_window (gtk_widget_get_toplevel (widget));
  const bool ok = under && gdk_window_get_toplevel (under) == top;
  if (!ok)
    {
      // GTK keeps the widget in the user data of its GDK window. It is looked up just to name the
      // covering window in the failure.
      gpointer user = nullptr;
      if (under)
        gdk_window_get_user_data (gdk_window_get_toplevel (under), &user);
      const char *title = user && GTK_IS_WINDOW (user) ? gtk_window_get_title (GTK_WINDOW (user))
                                                       : nullptr;
      fail (std::string ("the pointer is not over the widget but over ")
            + (title ? "\"" + std::string (title) + "\"" : std::string ("another window")));
    }
  return ok;
}

// Clicks only when the widget is really under the pointer, so a covered one does not send the
// click into the window above it. point_at has recorded the failure by then.
void Session::click_widget (GtkWidget *widget, int button)
{
  if (point_at (widget))
    click (centre (widget), button);
}

void Session::double_click_widget (GtkWidget *widget)
{
  if (point_at (widget))
    double_click (centre (widget));
}

// The row is a tree path in text form, such as "0" or "2:1". Answers the middle of its cell in the
// first column, in root window coordinates, ready for click.
Point Session::tree_row (GtkWidget *view, const char *row)
{
  GtkTreePath *path = gtk_tree_path_new_from_string (row);
  GdkRectangle cell;
  gtk_tree_view_get_cell_area (GTK_TREE_VIEW (view), path,
                               gtk_tree_view_get_column (GTK_TREE_VIEW (view), 0), &cell);
  gtk_tree_path_free (path);
  int x = 0, y = 0;
  // Cell areas are relative to the bin window, which starts below the column headers; the origin
  // of the view's own window would be too high by their height.
  gdk_window_get_origin (gtk_tree_view_get_bin_window (GTK_TREE_VIEW (view)), &x, &y);
  return { x + cell.x + cell.width / 2, y + cell.y + cell.height / 2 };
}

// Replaces the text the way a user does, by keys alone, so the entry's own handlers run.
void Session::fill_entry (GtkWidget *entry, const std::string &text)
{
  if (!check (entry != nullptr, "no entry to fill"))
    return;
  click_widget (entry);
  // The click leaves the cursor somewhere in the text. From its end, as many BackSpaces as the
  // text is long remove all of it.
  key ("End");
  // Counts bytes, which is at least the number of characters; surplus BackSpaces in an empty entry
  // do nothing.
  const int length = int (std::strlen (gtk_entry_get_text (GTK_ENTRY (entry))));
  for (int i = 0; i < length; i++)
    XTestFakeKeyEvent (display_, keycode_of (display_, "BackSpace"), True, CurrentTime),
      XTestFakeKeyEvent (display_, keycode_of (display_, "BackSpace"), False, CurrentTime);
  settle ();
  type (text);
  // Leaving the entry makes widgets that take over their value on losing the focus do so.
  key ("Tab");
}

// Waits for the window to appear and then, with the same limit again, to stand still, so that its
// buttons can be clicked where they are. When none appears it records the failure and returns
// null, which press_button accepts quietly.
GtkWidget *Session::window_titled (const std::string &title, int ms)
{
  GtkWidget *window = nullptr;
  wait_until ([&] {
    window = vesk_test::shown_window_titled (title);
    return window && gtk_widget_get_mapped (window);
  }, ms);
  if (!check (window != nullptr, "no window \"" + title + "\""))
    return nullptr;
  wait_placed (window, ms);
  settle ();
  return window;
}

// Shown means placed and drawn: the same place and size twice in a row.
void Session::wait_placed (GtkWidget *window, int ms)
{
  // No real centre is expected here, so the first look does not already count as the second of two
  // equal ones.
  Point last = { -1, -1 };
  wait_until ([&] {
    GdkWindow *w = gtk_widget_get_window (window);
    if (!w || !gdk_window_is_viewable (w))
      return false;
    // The centre combines origin and half the size in one point, so comparing it notices both
    // moving and resizing.
    const Point now = centre (window);
    const bool same = now.x == last.x && now.y == last.y;
    last = now;
    return same;
  }, ms);
}

static GdkRectangle frame_of (GtkWidget *window)
{
  // A window not yet realized gives an empty rectangle, which intersects nothing and so does not
  // count as covered.
  GdkRectangle r = { 0, 0, 0, 0 };
  if (GdkWindow *w = gtk_widget_get_window (window))
    {
      gdk_window_get_origin (w, &r.x, &r.y);
      r.width = gdk_window_get_width (w);
      r.height = gdk_window_get_height (w);
    }
  return r;
}

// No window manager runs: a window that opens over the toolbox or an image
// window is moved aside and raised, as a manager would place it.
void Session::keep_clear (GtkWidget *window)
{
  std::vector<GtkWidget *> keep;
  if (GtkWidget *toolbox = toolbox_window ())
    keep.push_back (toolbox);
  for (GSList *l = display_list; l; l = l->next)
    keep.push_back (static_cast<VDisplay *> (l->data)->shell);
  const GdkRectangle mine = frame_of (window);
  bool covers = false;
  for (GtkWidget *other : keep)
    {
      const GdkRectangle r = frame_of (other);
      // An image window is itself in the list and would intersect its own frame, so it is left
      // out.
      covers = covers || (other != window && gdk_rectangle_intersect (&mine, &r, nullptr));
    }
  if (covers)
    {
      bool image_window = false;
      for (GtkWidget *other : keep)
        image_window = image_window || other == window;
      // Wide windows keep their right edge on the screen.
      Point to = image_window ? free_image_place : free_place;
      // On a screen 1280 wide, a window of 600 goes to min (760, 680) = 680. One of 1100 would
      // come to 180 and is held at 260, clear of the toolbox at the cost of its right edge.
      to.x = std::max (image_window_place.x,
                       std::min (to.x, gdk_screen_width () - mine.width));
      gtk_window_move (GTK_WINDOW (window), to.x, to.y);
      // The move is a request to the server; later clicks need the position it really has.
      wait_until ([&] {
        const GdkRectangle now = frame_of (window);
        return now.x == to.x && now.y == to.y;
      });
    }
  // Raised even when nothing was covered, since another dialog may lie above it.
  gdk_window_raise (gtk_widget_get_window (window));
  settle ();
}

// Looks the window up by title in each round instead of keeping a pointer, because closing may
// destroy it. A window that is merely hidden counts as gone.
bool Session::window_gone (const std::string &title, int ms)
{
  return wait_until ([&] {
    GtkWidget *window = vesk_test::shown_window_titled (title);
    return !window || !gtk_widget_get_mapped (window);
  }, ms);
}

// The shown button whose label (a stock item's label, mnemonics left out)
// reads the text.
static GtkWidget *find_button (GtkWidget *root, const std::string &label)
{
  return vesk_test::first_widget (root, [&label] (GtkWidget *widget) {
    if (!GTK_IS_BUTTON (widget) || !gtk_widget_get_mapped (widget))
      return false;
    const char *own = gtk_button_get_label (GTK_BUTTON (widget));
    GtkWidget *child = gtk_bin_get_child (GTK_BIN (widget));
    GtkStockItem stock;
    // A stock button's label is the stock ID: "gtk-close" stands for "_Close", which becomes
    // "Close" below.
    if (own && gtk_button_get_use_stock (GTK_BUTTON (widget)) && gtk_stock_lookup (own, &stock))
      own = stock.label;
    // Buttons built around a label widget have no label property of their own.
    if (!own && child && GTK_IS_LABEL (child))
      own = gtk_label_get_text (GTK_LABEL (child));
    // Stays empty when no label was found, so such a button matches only an empty text.
    std::string text;
    for (const char *c = own; c && *c; c++)
      if (*c != '_')
        text += *c;
    return text == label;
  });
}

// Takes a null window, so the result of window_titled can be passed on unchecked. With keep_open
// it does not wait for the window to close, and true then says just that the button was found.
bool Session::press_button (GtkWidget *window, const std::string &label, bool keep_open)
{
  if (!window)
    return false;
  GtkWidget *button = find_button (window, label);
  if (!check (button != nullptr, "no button \"" + label + "\""))
    return false;
  // Copied before the click, which may destroy the window together with its title.
  const std::string title = gtk_window_get_title (GTK_WINDOW (window))
                              ? gtk_window_get_title (GTK_WINDOW (window)) : "";
  click_widget (button);
  if (keep_open)
    return true;
  return check (window_gone (title), "window \"" + title + "\" stays open after " + label);
}


VDisplay *Session::open_display (VeskImage *image, unsigned scale)
{
  VDisplay *display = vdisplay_new (image, scale);
  if (!check (display != nullptr, "no display"))
    return nullptr;
  // Commands that work on the user's active display need to find this one.
  vesk_context_set_display (vesk_context_get_user (), display);
  // Marked before the first settle, or place_new_windows would move the window away from its fixed
  // place.
  g_object_set_data (G_OBJECT (display->shell), "placed", GINT_TO_POINTER (1));
  gtk_window_move (GTK_WINDOW (display->shell), image_window_place.x, image_window_place.y);
  // Ready means that the canvas is mapped, that its first event has created the selection outline,
  // and that the move has taken effect: the canvas lies inside the window, so its left edge is
  // then right of 260.
  wait_until ([display] {
    int x, y;
    gdk_window_get_origin (gtk_widget_get_window (display->canvas), &x, &y);
    return gtk_widget_get_mapped (display->canvas) && display->select && x > image_window_place.x;
  });
  settle ();
  return display;
}

// Turns image coordinates into root window coordinates under the display's current zoom and
// scroll. Fractions are cut off first. A point outside the canvas is recorded as a failure but
// still returned.
Point Session::canvas_point (VDisplay *display, double x, double y)
{
  int cx = 0, cy = 0, ox = 0, oy = 0;
  vdisplay_transform_coords (display, int (x), int (y), &cx, &cy, FALSE);
  check (cx >= 0 && cy >= 0 && cx < display->canvas_width && cy < display->canvas_height,
         "image point " + std::to_string (int (x)) + "," + std::to_string (int (y))
           + " is not on the canvas");
  gdk_window_get_origin (gtk_widget_get_window (display->canvas), &ox, &oy);
  return { ox + cx, oy + cy };
}

// Clicks the items of a path one after the other: each branch opens its
// submenu, the last item runs.
bool Session::choose_items (const char *factory_name, const std::string &path)
{
  GtkItemFactory *factory = gtk_item_factory_from_path (factory_name);
  if (!check (factory != nullptr, std::string ("no menu ") + factory_name))
    return false;
  // The search starts at 1 to pass the leading slash. "/File/New" gives "/File" and then, when no
  // further slash is found, the whole path, as substr with npos takes everything.
  for (size_t slash = path.find ('/', 1);; slash = path.find ('/', slash + 1))
    {
      const std::string part = path.substr (0, slash);
      GtkWidget *item = gtk_item_factory_get_item (factory, part.c_str ());
      if (!check (item != nullptr, "no menu item " + part))
        return false;
      // An item of a submenu is mapped only after the click on its branch in the round before.
      if (!check (wait_until ([item] { return gtk_widget_get_mapped (item); }),
                  "menu item " + part + " not shown"))
        {
          // An open menu grabs pointer and keyboard and would swallow the input of the following
          // steps.
          key ("Escape");
          return false;
        }
      click_widget (item);
      if (slash == std::string::npos)
        break;
    }
  settle ();
  return true;
}

bool Session::popup (VDisplay *display, const std::string &path)
{
  // Near the canvas's top-left corner, so the menu opens over the canvas.
  int ox, oy;
  gdk_window_get_origin (gtk_widget_get_window (display->canvas), &ox, &oy);
  click ({ ox + 4, oy + 4 }, 3);
  return choose_items ("<Image>", path);
}

// Needs no opening click, unlike popup: the first item of the path is in the menu bar and already
// shown.
bool Session::toolbox_menu (const std::string &path)
{
  return choose_items ("<Toolbox>", path);
}

// Entry and field both count from 0. Prefers the spin button of the reference value, where a field
// has one, to that of the value in units. Null when there is no such entry or field.
GtkWidget *size_entry_field (GtkWidget *root, int entry, int field)
{
  GtkWidget *found = nth_widget (root, vesk_size_entry_get_type (), entry);
  if (!found)
    return nullptr;
  auto *f = static_cast<SizeField *> (g_slist_nth_data (VESK_SIZE_ENTRY (found)->fields, guint (field)));
  if (!f)
    return nullptr;
  return f->refval_spinbutton ? f->refval_spinbutton : f->value_spinbutton;
}

// Prefers the tool's button in the toolbox and falls back to the image menu, so display may be
// null only for tools with a visible button. Either way the active tool is checked at the end.
bool Session::choose_tool (int tool, VDisplay *display)
{
  GtkWidget *button = tool_info[tool].button;
  if (button && gtk_widget_get_mapped (button))
    click_widget (button);
  else if (check (display && tool_info[tool].menu_path, "no way to choose the tool"))
    popup (display, tool_info[tool].menu_path);
  return check (active_tool && active_tool->type == tool,
                std::string ("tool ") + tool_info[tool].name + " not chosen");
}

void Session::undo (VDisplay *display)
{
  // Keys go to the window under the pointer, so it has to be over this display for the shortcut to
  // reach it.
  move (centre (display->canvas));
  key ("z", { "Control_L" });
}

void Session::redo (VDisplay *display)
{
  move (centre (display->canvas));
  key ("r", { "Control_L" });
}

GtkWidget *nth_widget (GtkWidget *root, GType type, int n)
{
  return vesk_test::first_widget (root, [&] (GtkWidget *w) {
    // The type test comes first, so n drops only for widgets of the type. With n = 1 the first
    // match sees 1 and makes it 0, and the second is taken. Derived types match as well.
    return G_TYPE_CHECK_INSTANCE_TYPE (w, type) && n-- == 0;
  });
}

// Compares the label as it was set, mnemonic underscores included, and accepts hidden widgets;
// find_button differs in both.
GtkWidget *find_labelled (GtkWidget *root, GType type, const std::string &label)
{
  return vesk_test::first_widget (root, [&] (GtkWidget *w) {
    if (!G_TYPE_CHECK_INSTANCE_TYPE (w, type) || !GTK_IS_BUTTON (w))
      return false;
    const char *own = gtk_button_get_label (GTK_BUTTON (w));
    return own && label == own;
  });
}

// ---------------------------------------------------------------------------
// Fixtures.

const char *kind_name (Kind kind)
{
  switch (kind)
    {
    case Kind::RGB: return "rgb";
    case Kind::GRAY: return "grey";
    case Kind::INDEXED: return "indexed";
    case Kind::RGBA_LAYER: return "rgb with alpha";
    }
  return "?";
}

VeskImage *make_image (Kind kind, int width, int height)
{
  // The base type belongs to the image, the other type to its layer. RGBA_LAYER is an RGB image
  // whose layer has alpha, so the two differ only in the layer.
  const int base = kind == Kind::GRAY ? GRAY : kind == Kind::INDEXED ? INDEXED : RGB;
  const int type = kind == Kind::GRAY      ? GRAY_IMAGE
                   : kind == Kind::INDEXED ? INDEXED_IMAGE
                   : kind == Kind::RGBA_LAYER ? RGBA_IMAGE
                                              : RGB_IMAGE;
  VeskImage *image = vimage_new (width, height, base);
  if (kind == Kind::INDEXED)
    {
      // White, black, red, green, blue and grey, far apart: regions of
      // indexed drawables are found by comparing indices.
      static const guchar colours[][3] = { { 255, 255, 255 }, { 0, 0, 0 },  { 255, 0, 0 },
                                           { 0, 255, 0 },     { 0, 0, 255 }, { 128, 128, 128 } };
      if (!image->cmap)
        image->cmap = static_cast<guchar *> (g_malloc0 (COLORMAP_SIZE));
      std::memset (image->cmap, 0, COLORMAP_SIZE);
      // The six colours land on the indices 0, 40, 80, 120, 160 and 200, and those in between stay
      // black. That needs 40 * 5 + 1 = 201 colours in use.
      for (size_t i = 0; i < std::size (colours); i++)
        std::memcpy (image->cmap + 3 * 40 * i, colours[i], 3);
      image->num_cols = int (40 * (std::size (colours) - 1) + 1);
    }
  VeskLayer *layer = layer_new (image, width, height, type, "Background", 255, NORMAL_MODE);
  // The set-up leaves no undo step, so the first undo in a script takes back the script's own
  // edit.
  vesk_image_disable_undo (image);
  vesk_image_add_layer (image, layer, 0);
  vesk_image_enable_undo (image);
  const guchar white[3] = { 255, 255, 255 };
  paint_rectangle (VESK_DRAWABLE (layer), 0, 0, width, height, white);
  // Comes last, because painting the background may mark the image dirty.
  vesk_image_clean_all (image);
  return image;
}

// Starts from the white image of make_image and paints red, blue and grey in this order. In a
// greyscale or indexed image paint_rectangle converts the colours, so one pattern serves all
// kinds.
VeskImage *make_pattern (Kind kind)
{
  VeskImage *image = make_image (kind, PATTERN_WIDTH, PATTERN_HEIGHT);
  VeskDrawable *layer = VESK_DRAWABLE (image->active_layer);
  static const guchar red[3] = { 255, 0, 0 }, blue[3] = { 0, 0, 255 },
                      grey[3] = { 128, 128, 128 };
  for (auto [rect, colour] : { std::pair (RED_RECT, red), std::pair (BLUE_RECT, blue),
                               std::pair (GREY_RECT, grey) })
    paint_rectangle (layer, rect.x, rect.y, rect.width, rect.height, colour);
  vesk_image_clean_all (image);
  return image;
}

// Takes image coordinates; a negative layer means the active one. The result is empty when there
// is no such layer or the point is outside it, so it compares unequal to any real pixel.
std::vector<guchar> state_pixel (const ImageState &state, int x, int y, int layer)
{
  if (layer < 0)
    layer = state.active_layer;
  if (layer < 0 || layer >= int (state.layers.size ()))
    return {};
  const DrawableState &d = state.layers[size_t (layer)];
  // From the image to the layer: with a layer at 10, 5 the image point 12, 6 is the layer's pixel
  // 2, 1.
  x -= d.x;
  y -= d.y;
  if (x < 0 || y < 0 || x >= d.width || y >= d.height)
    return {};
  // The state does not store the bytes per pixel, so they come from the sizes. The check above has
  // ruled out a width or height of 0, hence no division by zero.
  const size_t bytes = d.pixels.size () / (size_t (d.width) * size_t (d.height));
  const size_t at = (size_t (y) * size_t (d.width) + size_t (x)) * bytes;
  return std::vector<guchar> (d.pixels.begin () + long (at), d.pixels.begin () + long (at + bytes));
}

// The selection is a mask of one byte per pixel in image coordinates, so the index needs no
// factor. Points outside count as not selected.
int state_selected (const ImageState &state, int x, int y)
{
  const DrawableState &d = state.selection;
  if (x < 0 || y < 0 || x >= d.width || y >= d.height)
    return 0;
  return d.pixels[size_t (y) * size_t (d.width) + size_t (x)];
}

void add_top_layer (VeskImage *image)
{
  // The layer needs alpha even over an RGB background, so that the zero fill below leaves it
  // transparent and the image looks unchanged.
  const int type = vesk_drawable_type_with_alpha (VESK_DRAWABLE (image->active_layer));
  VeskLayer *layer = layer_new (image, image->width / 2, image->height / 2, type, "Top", 255,
                                NORMAL_MODE);
  vesk_image_disable_undo (image);
  vesk_image_add_layer (image, layer, 0);
  vesk_drawable_fill (VESK_DRAWABLE (layer), 0, 0, 0, 0);
  vesk_image_enable_undo (image);
  vesk_image_clean_all (image);
}

// Replaces any earlier selection, and as part of a fixture leaves no undo step.
void select_rectangle (VeskImage *image, int x, int y, int width, int height)
{
  vesk_image_disable_undo (image);
  channel_combine_rect (vesk_image_get_mask (image), REPLACE, x, y, width, height);
  vesk_image_enable_undo (image);
}

void paint_rectangle (VeskDrawable *drawable, int x, int y, int width, int height,
                      const guchar colour[3])
{
  const int bytes = vesk_drawable_bytes (drawable);
  // Large enough for the four bytes of RGBA; only the first bytes of it are copied, so the 255 is
  // used as alpha or ignored.
  guchar pixel[4] = { colour[0], colour[1], colour[2], 255 };
  // The weights add up to 100, so white stays 255, while pure red gives 255 * 30 / 100 = 76. Alpha
  // moves to the second byte.
  if (vesk_drawable_gray (drawable))
    pixel[0] = guchar ((colour[0] * 30 + colour[1] * 59 + colour[2] * 11) / 100), pixel[1] = 255;
  else if (vesk_drawable_indexed (drawable))
    {
      // The nearest colormap entry.
      const guchar *cmap = vesk_drawable_cmap (drawable);
      VeskImage *image = vesk_drawable_vimage (drawable);
      // The starting distance is above the greatest possible one, 3 * 255 * 255 = 195075, so the
      // first entry is taken whenever there is one.
      int best = 0, best_distance = 1 << 30;
      for (int i = 0; i < image->num_cols; i++)
        {
          int d = 0;
          for (int c = 0; c < 3; c++)
            d += (cmap[3 * i + c] - colour[c]) * (cmap[3 * i + c] - colour[c]);
          // Strictly less keeps the first of equally near entries. Red in the colormap of
          // make_image has distance 0 at index 80.
          if (d < best_distance)
            best = i, best_distance = d;
        }
      pixel[0] = guchar (best), pixel[1] = 255;
    }
  // Each row is the same, so it is built once and written height times. The rectangle is not
  // clipped here and must lie inside the drawable.
  std::vector<guchar> row (size_t (width) * size_t (bytes));
  for (int i = 0; i < width; i++)
    std::memcpy (row.data () + size_t (i) * size_t (bytes), pixel, size_t (bytes));
  PixelRegion pr;
  pixel_region_init (&pr, vesk_drawable_data (drawable), x, y, width, height, TRUE);
  for (int r = 0; r < height; r++)
    pixel_region_set_row (&pr, x, y + r, width, row.data ());
  // Reports the written area, as writing pixels through a region tells the displays nothing by
  // itself.
  drawable_update (drawable, x, y, width, height);
}

// ---------------------------------------------------------------------------
// The child process.

namespace {

// The callbacks below are plain functions without room for a session, so child_main leaves what
// they need in these variables.
Session *session = nullptr;
const std::function<void (Session &)> *script = nullptr;
bool started = false;
bool install = false;

void log_handler (const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
  // Null before child_main sets it and after the session has ended; lines logged then are dropped.
  if (session)
    session->record_log (level, domain, message);
}

// Handed to user_install_verify as the function that starts the editor. The flag is set only after
// the start has returned, and run_script waits for it.
void start_session ()
{
  app_start_session (0, nullptr);
  started = true;
}

// Runs the whole session inside one idle callback. The main loop goes on meanwhile through settle,
// which iterates it from within.
gboolean run_script (gpointer)
{
  Session &s = *session;
  // The installation dialogs come before the editor starts, so they are answered first. Both
  // presses keep the window open: they do not wait for it to close, as the next wait covers that.
  if (install)
    {
      s.begin ("installation");
      GtkWidget *dialog = s.window_titled ("VESK Installation");
      s.press_button (dialog, "Install", true);
      GtkWidget *log = s.window_titled ("Installation Log");
      s.wait_until ([log] { return gtk_widget_get_mapped (log); });
      s.press_button (log, "Continue", true);
    }
  s.begin ("start-up");
  // Allows 20 seconds, since a first start has much to set up. The toolbox is waited for as well,
  // because scripts click in it.
  s.check (s.wait_until ([] { return started && toolbox_window (); }, 20000),
           "the editor did not start");
  s.settle ();
  // Checked before the script, so that lines from starting are reported as "start-up" and not as
  // the script's.
  s.check_log ();
  // Without an editor the script is skipped, but the exit below still runs, so the child can end.
  if (started)
    {
      // The tips open at the first start; they are closed as a user closes them.
      if (GtkWidget *tips = s.window_titled ("VESK Tip of the day", 500))
        s.press_button (tips, "Close");
      s.begin ("");
      (*script) (s);
      s.check_log ();
    }
  s.begin ("exit");
  // child_main continues only when gtk_main returns, so the exit is part of the script's callback.
  app_exit (TRUE);
  return FALSE;
}

// Returns the failures as text, which the parent receives as the answer of the child; an empty
// text is success. A missing display or extension is reported the same way.
std::string child_main (const RunOptions &options, const std::function<void (Session &)> &body)
{
  if (!gtk_init_check (nullptr, nullptr))
    return "cannot open the X display\n";
  Display *display = GDK_DISPLAY_XDISPLAY (gdk_display_get_default ());
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension (display, &event_base, &error_base, &major, &minor))
    return "the X server has no XTest extension\n";
  // Keys go to the window under the pointer, as on a desktop without a
  // window manager, whatever focus an earlier program left; the pointer
  // starts where no window opens.
  XSetInputFocus (display, PointerRoot, RevertToPointerRoot, CurrentTime);
  XTestFakeMotionEvent (display, -1, 1200, 1000, CurrentTime);
  XSync (display, False);

  Session s (display);
  session = &s;
  script = &body;
  install = options.install;
  // Installed before the editor starts, so that start-up messages are recorded too.
  g_log_set_default_handler (log_handler, nullptr);
  // Messages without a domain get a handler of their own. The two flags are in the mask because a
  // handler set this way sees fatal and recursive messages only when asked for them.
  g_log_set_handler (nullptr, GLogLevelFlags (G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                     log_handler, nullptr);
  user_install_verify (start_session);
  // Queued before gtk_main, so the script begins once the loop runs, whether or not the
  // installation dialog is still waiting for an answer.
  g_idle_add (run_script, nullptr);
  gtk_main ();
  // Catches what was logged while the editor shut down, reported under "exit". The session is a
  // local variable, so the pointer to it is cleared before returning.
  s.check_log ();
  session = nullptr;
  return s.failures ();
}

} // namespace

// Each run gets a fresh home directory, so settings saved by one do not reach the next. A caller
// that names a personal directory can share it between runs.
RunResult run_editor (const RunOptions &options, const std::function<void (Session &)> &body)
{
  vesk_test::TempDir root;
  std::filesystem::create_directories (root.file ("home"));
  RunOptions o = options;
  if (o.personal.empty ())
    o.personal = root.file ("personal");
  // For an installation the directory is left for the editor to create.
  if (!o.install)
    std::filesystem::create_directories (o.personal);
  // The environment is set inside the child, before GTK and the editor start there, and so leaves
  // that of the test program alone.
  return vesk_test::run_forked ([&] {
    setenv ("HOME", root.file ("home").c_str (), 1);
    setenv ("VESK_DIRECTORY", o.personal.c_str (), 1);
    setenv ("VESK_DATADIR", VESK_BINARY_DIR "/share/vesk", 1);
    unsetenv ("X11ROOT");
    return child_main (o, body);
  }, o.seconds);
}

// Empty only when the child reported nothing, ended with status 0 and wrote nothing to standard
// error. Otherwise it joins all three, so one expectation shows them together.
std::string run_failures (const RunResult &result)
{
  std::string text = result.answer;
  if (result.status == -2)
    text += "the editor did not finish in time\n";
  else if (result.status != 0)
    text += "the editor ended with status " + std::to_string (result.status) + "\n";
  // Enough of it to show a sanitizer's report.
  if (!result.err.empty ())
    text += "standard error:\n" + result.err.substr (0, 6000);
  return text;
}

// Runs a script on a fresh RGB pattern that is already open. If the display cannot be opened the
// script is skipped, and the failure recorded by open_display is in the result.
std::string on_pattern (const std::function<void (Session &, VeskImage *, VDisplay *)> &script)
{
  return run_failures (run_editor ({}, [&script] (Session &s) {
    VeskImage *image = make_pattern (Kind::RGB);
    if (VDisplay *display = s.open_display (image))
      script (s, image, display);
  }));
}

} // namespace editor_test
