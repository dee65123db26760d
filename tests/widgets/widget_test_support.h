#pragma once

// Small helpers of the widget tests: owning toplevels and widgets, running
// the main loop until the toolkit is idle, and reading window pixels.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace widget_test {

// Runs every pending event and idle handler.
void process_events ();

// Runs the main loop until the condition holds or about two seconds pass;
// answers the condition.
template <typename Condition>
bool
wait_for (Condition condition)
{
  for (int i = 0; i < 2000 && !condition (); i++)
    {
      process_events ();
      if (!condition ())
        g_usleep (1000);
    }
  return condition ();
}

// A toplevel window destroyed with the object.
class Toplevel
{
public:
  Toplevel ();
  ~Toplevel ();
  Toplevel (const Toplevel &) = delete;
  Toplevel &operator= (const Toplevel &) = delete;

  GtkWidget *widget () const { return window_; }
  GtkWindow *window () const { return GTK_WINDOW (window_); }
  // Shows the window and waits until it is mapped and drawn.
  void show_and_wait ();

private:
  GtkWidget *window_;
};

// Takes over a floating widget; destroys and releases it with the object.
class Owned
{
public:
  explicit Owned (GtkWidget *widget);
  ~Owned ();
  Owned (const Owned &) = delete;
  Owned &operator= (const Owned &) = delete;

  GtkWidget *get () const { return widget_; }

private:
  GtkWidget *widget_;
};

// Counts the emissions of a signal; connected swapped, so the counter comes
// first whatever the signal passes.
struct SignalCounter
{
  int count = 0;
  void connect (gpointer instance, const char *signal)
  {
    g_signal_connect_swapped (instance, signal, G_CALLBACK (+[] (gpointer data) {
                                static_cast<SignalCounter *> (data)->count++;
                              }),
                              this);
  }
};

// Pointer grabs are global to the X server that the test programmes share:
// a test that pops up a menu holds this lock (a file lock in the build
// tree) for as long as its menu is up.
class PointerGrabLock
{
public:
  PointerGrabLock ();
  ~PointerGrabLock ();
  PointerGrabLock (const PointerGrabLock &) = delete;
  PointerGrabLock &operator= (const PointerGrabLock &) = delete;

private:
  int fd_;
};

// A widget that requests exactly this size.
GtkWidget *fixed_size_child (gint width, gint height);

// The pixel at (x, y) of a toplevel as 0xRRGGBB, drawn afresh off the
// screen, so that other windows on the shared test screen cannot cover it.
uint32_t window_pixel (GtkWidget *toplevel, gint x, gint y);

// Sends a button press (or release) with the modifier state to the widget,
// as the toolkit's event dispatch would.
gboolean send_button_event (GtkWidget *widget, GdkEventType type, guint button,
                            guint state);

// Queues a press and a release of button 1 at (x, y) of the window and lets
// the toolkit dispatch them as it would from the X server.
void put_click (GdkWindow *window, gint x, gint y, guint state = 0);

// Sends a key press and its release to the widget.
void send_key (GtkWidget *widget, guint keyval, guint state = 0);

// What of a shown window's content is cut, one line for each: a label, a
// list column, a list or a tree given less room than it asks for, or a line
// of a text area that runs past its right edge.  Empty when all of it
// shows.  Lays the window out first.
std::string cut_content (GtkWidget *window);

// The first widget of the type below root (root included), or NULL.
GtkWidget *find_widget (GtkWidget *root, GType type);

// The first button below root (root included) whose label reads label, or
// NULL.
GtkWidget *find_button (GtkWidget *root, const std::string &label);

// Makes the set of open images and the contexts, once for the whole
// programme: tools and commands read the user context.
void ensure_contexts ();

// Sends the window manager's close request to a realised toplevel; answers
// whether a handler consumed it.
gboolean send_delete (GtkWidget *window);

// The test programme's message catalogue: every text listed in it is
// translated to "xx:" followed by the text, so a test sees whether a label
// went through the catalogue.  Installed once by main.
void install_test_catalogue (const std::string &folder, const std::vector<std::string> &texts);
std::string translated (const std::string &text);

} // namespace widget_test
