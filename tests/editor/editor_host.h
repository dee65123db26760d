#pragma once

// The editor started as a host program starts it, in a child process of
// its own, and used only through the X server: pointer and keys go out as
// XTest requests, and a script that runs on the editor's main loop waits
// until the editor has handled them before it looks at the images.  A
// crash, a hang or a stray warning ends or fails that run alone.

#include "support/forked_child.h"
#include "support/x_test_main.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

struct VDisplay;
typedef struct _XDisplay Display;
struct VeskDrawable;
struct VeskImage;

namespace editor_test {

// What a case compares before and after a gesture.
struct DrawableState
{
  std::string name;
  int type = -1;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = true;
  int opacity = 0;
  std::vector<guchar> pixels;
  bool operator== (const DrawableState &) const = default;
};

struct ImageState
{
  int width = 0, height = 0, base_type = -1;
  std::vector<DrawableState> layers;     // top first
  std::vector<DrawableState> channels;
  std::vector<DrawableState> masks;      // the layers' masks, in layer order
  DrawableState selection;
  int active_layer = -1;                 // index in layers
  bool floating = false;
  bool quick_mask = false;
  std::vector<guchar> colormap;
  bool operator== (const ImageState &) const = default;
};

DrawableState drawable_state (VeskDrawable *drawable);
ImageState image_state (VeskImage *image);
// What differs between two states, one line per difference; empty when
// they are equal.
std::string state_differences (const ImageState &a, const ImageState &b);

// The bytes of one pixel of a drawable, in its own coordinates.
std::vector<guchar> pixel_at (VeskDrawable *drawable, int x, int y);
// "(b0 b1 ...)".
std::string pixel_text (const std::vector<guchar> &pixel);

struct Point
{
  int x = 0, y = 0;
};

// One started editor, seen from the script that drives it.
class Session
{
public:
  explicit Session (Display *display);

  // Failures of the run, one line each.
  void fail (const std::string &what);
  bool check (bool ok, const std::string &what);
  const std::string &failures () const { return failures_; }
  // Names what the following failures belong to.
  void begin (const std::string &what);

  // Log records and routed messages.  A warning, a critical or an error
  // fails the run unless a fragment of its text was allowed; a message is
  // routed as the editor routes it and is a failure unless expected.
  void allow_log (const std::string &fragment);
  void expect_message (const std::string &fragment);
  void record_log (GLogLevelFlags level, const char *domain, const char *message);
  // Checks and forgets what was logged since the last call.
  void check_log ();

  // Input, in root-window coordinates.  Keys are X keysym names; held
  // lists keys pressed before and released after.
  void move (Point p);
  void press (int button);
  void release (int button);
  void click (Point p, int button = 1, const std::vector<const char *> &held = {});
  void double_click (Point p);
  // Button down at the first point, through the others, up at the last.
  void drag (const std::vector<Point> &points, int button = 1,
             const std::vector<const char *> &held = {});
  void key (const char *keysym, const std::vector<const char *> &held = {});
  void type (const std::string &text);

  // Waits until the X server has handled every request and the editor
  // every event and idle task that they caused.
  void settle ();
  // Settles until the condition holds, for at most ms milliseconds.
  bool wait_until (const std::function<bool ()> &condition, int ms = 4000);

  // Widgets.
  Point centre (GtkWidget *widget);
  bool point_at (GtkWidget *widget);
  void click_widget (GtkWidget *widget, int button = 1);
  void double_click_widget (GtkWidget *widget);
  // The root-window position of a row of a tree view (its first column),
  // given as a tree path ("0", "2:1").
  Point tree_row (GtkWidget *view, const char *row);
  // Clears the entry and types the text into it.
  void fill_entry (GtkWidget *entry, const std::string &text);
  // The shown window of that title, waiting for it to appear.
  GtkWidget *window_titled (const std::string &title, int ms = 4000);
  bool window_gone (const std::string &title, int ms = 4000);
  // Clicks the button of that label in the window and waits until the
  // window is gone (or only until the click was handled, with keep_open).
  bool press_button (GtkWidget *window, const std::string &label, bool keep_open = false);

  // Image windows.  Places the display's window where nothing covers it.
  VDisplay *open_display (VeskImage *image, unsigned scale = 0x0101);
  // The root-window position of image pixel (x, y)'s centre.
  Point canvas_point (VDisplay *display, double x, double y);
  // Chooses the item of that path ("/Edit/Undo") from the display's popup,
  // or from the toolbox's menu bar ("/File/Preferences...").
  bool popup (VDisplay *display, const std::string &path);
  bool toolbox_menu (const std::string &path);
  // Clicks the tool's toolbox button (or, for a tool without one, chooses
  // its item from the popup of the display).
  bool choose_tool (int tool, VDisplay *display = nullptr);
  // ctrl+z and ctrl+r on the display's window.
  void undo (VDisplay *display);
  void redo (VDisplay *display);

  Display *xdisplay () const { return display_; }

private:
  bool choose_items (const char *factory_name, const std::string &path);
  void wait_placed (GtkWidget *window, int ms);
  void place_new_windows ();
  void keep_clear (GtkWidget *window);
  void sync ();
  void drain ();
  Display *display_;
  std::string failures_;
  std::string context_;
  std::vector<std::string> allowed_;
  std::vector<std::string> expected_messages_;
  std::vector<std::string> messages_;
  std::vector<std::string> logged_;
  bool placing_ = false;
};

// The n-th widget (from 0, in depth-first order) of that type below root.
GtkWidget *nth_widget (GtkWidget *root, GType type, int n);
// The spin button of a field of the n-th size entry below root: the one in
// pixels where the entry shows both.
GtkWidget *size_entry_field (GtkWidget *root, int entry, int field);
// The button (check, radio or plain, by type) of that label below root.
GtkWidget *find_labelled (GtkWidget *root, GType type, const std::string &label);

// Fixtures: images made as the editor makes a new one (opaque white
// background unless said otherwise), not yet shown.
enum class Kind { RGB, GRAY, INDEXED, RGBA_LAYER };
const char *kind_name (Kind kind);
VeskImage *make_image (Kind kind, int width, int height);

// The pattern most cases work on: 120 x 90, white, with a red, a blue and
// a mid-grey rectangle (x, y, width, height below); an indexed image's
// colormap holds white, black, red, green, blue and grey.
constexpr int PATTERN_WIDTH = 120, PATTERN_HEIGHT = 90;
struct Rect
{
  int x, y, width, height;
};
constexpr Rect RED_RECT = { 30, 20, 40, 40 };
constexpr Rect BLUE_RECT = { 80, 50, 30, 30 };
constexpr Rect GREY_RECT = { 5, 65, 20, 20 };
VeskImage *make_pattern (Kind kind);

// The bytes of pixel (x, y) of a layer of a state (the active one when
// layer is -1); empty outside it.
std::vector<guchar> state_pixel (const ImageState &state, int x, int y, int layer = -1);
// The selection value at (x, y) of a state.
int state_selected (const ImageState &state, int x, int y);
// A transparent layer "Top" of half the image's size at its origin, made
// the active layer; and a selection of the rectangle given.
void add_top_layer (VeskImage *image);
void select_rectangle (VeskImage *image, int x, int y, int width, int height);
// Paints an opaque rectangle of the colour into the drawable (no undo).
void paint_rectangle (VeskDrawable *drawable, int x, int y, int width, int height,
                      const guchar colour[3]);

// How one run ended; the answer holds what the script found.
using RunResult = vesk_test::ForkedResult;

struct RunOptions
{
  std::string personal;   // the personal folder; made fresh when empty
  bool install = false;   // the folder does not exist yet: go through the installation
  int seconds = 150;      // the run is killed after that long
};

// Starts the editor in a child process and runs the script once the start
// function has returned; the script's end quits the editor.
RunResult run_editor (const RunOptions &options, const std::function<void (Session &)> &script);

// What a case sees once its gesture is done.
struct Seen
{
  Session &s;
  VDisplay *display;
  VeskImage *image;
  const ImageState &before, &after;
  int displays_before = 0;
};

// The failures of a run as one text, empty when it passed.
std::string run_failures (const RunResult &result);

// Runs the script in a fresh editor on the RGB pattern shown at 1:1 and
// answers the failures.
std::string on_pattern (const std::function<void (Session &, VeskImage *, VDisplay *)> &script);

} // namespace editor_test
