// Every toolbox tool on an image window, chosen with a double click on its
// toolbox button (which also opens its options) and used with the pointer:
// the change it makes, and ctrl+z and ctrl+r giving back exactly the state
// before and after.  The paint tools also run on grey, indexed and alpha
// images.

#include "editor/editor_host.h"

#include "display/vdisplay.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "paint/airbrush.h"
#include "resources/palette.h"
#include "tools/iscissors.h"
#include "tools/path_tool.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace editor_test;

using Gesture = void (*) (Session &s, VDisplay *d);
// Changes the tool's options in the Tool Options dialog.
using Options = void (*) (Session &s, GtkWidget *dialog);
// An empty answer when the gesture had the expected effect.
using Effect = std::string (*) (const Seen &seen);

// Undo must give the state before in both cases; the value decides what ctrl+r is compared with,
// the state after for STEP and the state before for NONE.
enum class History
{
  STEP,        // one undoable step
  NONE,        // the image does not change, so undo has nothing to give back
};

// Gesture, effect and options are plain function pointers, so their lambdas cannot capture; what
// they share has to travel through Seen, the display or a global. The name is not owned and must
// outlive the case. The last two members have defaults, so an entry may end at its history.
struct ToolCase
{
  const char *name;
  int tool;
  Kind kind;
  // The high byte is the screen side and the low byte the image side of the ratio: 0x0201 is 2:1,
  // zoomed in, and 0x0102 is 1:2, zoomed out.
  unsigned scale;
  Gesture gesture;
  Effect effect;
  History history;
  const char *message = nullptr;   // a message the case is expected to report
  Options options = nullptr;
};

// GoogleTest uses this to print a parameter, which gives the case's name in place of raw bytes.
std::ostream &operator<< (std::ostream &out, const ToolCase &c)
{
  return out << c.name;
}

// Cases are written in image pixels; this turns them into pointer positions for the display's
// current zoom and scrolling, so it has to be called after any change of view.
Point at (Session &s, VDisplay *d, int x, int y)
{
  return s.canvas_point (d, x, y);
}

// The pixel at (x, y) differs from before, and the one at (fx, fy), far
// from the gesture, does not.
std::string changed_at (const Seen &v, int x, int y, int fx, int fy)
{
  // The near pixel proves that the tool worked, the far one that it did not flood the whole layer,
  // and the size and layer count that it did nothing structural.
  const auto was = state_pixel (v.before, x, y), is = state_pixel (v.after, x, y);
  if (was == is)
    return "pixel " + std::to_string (x) + "," + std::to_string (y) + " stays " + pixel_text (is);
  if (state_pixel (v.before, fx, fy) != state_pixel (v.after, fx, fy))
    return "pixel " + std::to_string (fx) + "," + std::to_string (fy) + " far away changed";
  if (v.before.width != v.after.width || v.before.layers.size () != v.after.layers.size ())
    return "the image's size or layers changed";
  return "";
}

std::string unchanged (const Seen &v)
{
  const std::string d = state_differences (v.before, v.after);
  return d.empty () ? "" : "the image changed: " + d;
}

// The bounds come from the live image and not from the snapshots, so this has to run before the
// undo. The upper corner is exclusive: a red rectangle whose last column is 69 gives x2 = 70.
std::string selection_bounds (const Seen &v, int x1, int y1, int x2, int y2)
{
  int a, b, c, d;
  if (!vimage_mask_bounds (v.image, &a, &b, &c, &d))
    return "no selection";
  if (a != x1 || b != y1 || c != x2 || d != y2)
    return "selection bounds " + std::to_string (a) + "," + std::to_string (b) + " "
           + std::to_string (c) + "," + std::to_string (d);
  return "";
}

// Narrower than unchanged: the selection itself may differ, as it must after a selection tool, but
// the layers may not.
std::string unchanged_layers (const Seen &v)
{
  if (v.before.layers != v.after.layers)
    return "a selection tool changed the layers";
  return "";
}

// Selected inside, not selected outside.
std::string selects (const Seen &v, Point inside, Point outside)
{
  // Inside, half coverage is enough, which leaves room for soft edges; outside, the mask must be
  // exactly zero.
  if (state_selected (v.after, inside.x, inside.y) < 128)
    return "the inside is not selected";
  if (state_selected (v.after, outside.x, outside.y) != 0)
    return "the outside is selected";
  return unchanged_layers (v);
}

// Where the view stood before a stroke that scrolls it.
int scrolled_from = 0;

// A stroke across the white top of the pattern, and one across the red
// rectangle's left edge.
void stroke_top (Session &s, VDisplay *d)
{
  // The middle point is the one painted_top samples, so the stroke is sure to have passed through
  // it.
  s.drag ({ at (s, d, 10, 8), at (s, d, 55, 8), at (s, d, 100, 8) });
}

void stroke_across_red (Session &s, VDisplay *d)
{
  // The stroke crosses the edge at x = 30, where painted_across_red samples. Tools that blur or
  // smear need such a colour change, since on a flat area they would leave the pixels as they
  // were.
  s.drag ({ at (s, d, 20, 40), at (s, d, 45, 40) });
}

std::string painted_top (const Seen &v)
{
  return changed_at (v, 55, 8, 55, 75);
}

std::string painted_across_red (const Seen &v)
{
  return changed_at (v, 30, 40, 100, 8);
}

std::string paint_black_top (const Seen &v)
{
  // The colour is looked at only once the stroke is known to have landed, and only on RGB images;
  // on other base types a change of the pixel is enough.
  std::string e = painted_top (v);
  if (e.empty () && v.after.base_type == RGB && state_pixel (v.after, 55, 8)[0] != 0)
    e = "the stroke is not black: " + pixel_text (state_pixel (v.after, 55, 8));
  return e;
}

const std::vector<ToolCase> &tool_cases ()
{
  // The lambda runs once, on the first call, and the static vector keeps the cases for the rest of
  // the program.
  static const std::vector<ToolCase> cases = [] {
    std::vector<ToolCase> c = {
      { "RectSelect", RECT_SELECT, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) { s.drag ({ at (s, d, 10, 10), at (s, d, 50, 40) }); },
        [] (const Seen &v) -> std::string { return selection_bounds (v, 10, 10, 50, 40) + unchanged_layers (v); },
        History::STEP },
      { "RectSelectZoomedIn", RECT_SELECT, Kind::RGB, 0x0201,
        [] (Session &s, VDisplay *d) { s.drag ({ at (s, d, 5, 6), at (s, d, 40, 30) }); },
        [] (const Seen &v) -> std::string { return selection_bounds (v, 5, 6, 40, 30); }, History::STEP },
      { "RectSelectZoomedOut", RECT_SELECT, Kind::RGB, 0x0102,
        [] (Session &s, VDisplay *d) { s.drag ({ at (s, d, 20, 20), at (s, d, 100, 80) }); },
        [] (const Seen &v) -> std::string { return selection_bounds (v, 20, 20, 100, 80); }, History::STEP },
      { "EllipseSelect", ELLIPSE_SELECT, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) { s.drag ({ at (s, d, 20, 20), at (s, d, 100, 80) }); },
        [] (const Seen &v) -> std::string {
          // An effect returns an empty string on success, so joining two results passes only if
          // both do. The point 22,22 lies inside the bounding box but outside the ellipse, which
          // tells the ellipse from a plain rectangle.
          return selection_bounds (v, 20, 20, 100, 80) + selects (v, { 60, 50 }, { 22, 22 });
        },
        History::STEP },
      { "FreeSelect", FREE_SELECT, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) {
          // The last point repeats the first, closing a triangle. At y = 70 its left edge is near
          // x = 53, so 25,70 is outside it though within its bounding box.
          s.drag ({ at (s, d, 20, 20), at (s, d, 100, 20), at (s, d, 60, 80), at (s, d, 20, 20) });
        },
        [] (const Seen &v) -> std::string { return selects (v, { 60, 35 }, { 25, 70 }); }, History::STEP },
      { "FuzzySelect", FUZZY_SELECT, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) { s.click (at (s, d, 50, 40)); },
        [] (const Seen &v) -> std::string {
          // One click has to take the whole red rectangle and stop at its borders: the bounds are
          // those of the rectangle, and 20,40 is ten pixels to its left.
          return selection_bounds (v, 30, 20, 70, 60) + selects (v, { 50, 40 }, { 20, 40 });
        },
        History::STEP },
      // Three anchors, a click on the first closes the curve, a click
      // inside makes it the selection.
      { "BezierSelect", BEZIER_SELECT, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) {
          // The order matters: the fourth point repeats the first and closes the curve, and only
          // then can the fifth, inside it, act on a closed shape.
          for (Point p : { Point { 20, 20 }, { 100, 20 }, { 60, 80 }, { 20, 20 }, { 60, 40 } })
            s.click (at (s, d, p.x, p.y));
        },
        [] (const Seen &v) -> std::string { return selects (v, { 60, 40 }, { 25, 70 }); }, History::STEP },
      // The outline follows the red rectangle and closes on its first seed;
      // it is not made a selection.
      { "IntelligentScissors", ISCISSORS, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) {
          // Four corners and a return to the first give four segments, the number the effect
          // expects. The corners stop at 69 and 59, the last red column and row.
          for (Point p : { Point { 30, 20 }, { 69, 20 }, { 69, 59 }, { 30, 59 }, { 30, 20 } })
            s.click (at (s, d, p.x, p.y), 1, { "Shift_L" });
        },
        [] (const Seen &v) -> std::string {
          // The outline lives in the tool and not in the image, so it is read from the private
          // data. The cast holds because the test has already checked that the active tool is the
          // one of this case.
          auto *record = static_cast<Iscissors *> (active_tool->private_data);
          if (!record->connected || g_slist_length (record->curves) != 4)
            return std::string ("the outline did not close over four segments");
          return unchanged (v);
        },
        History::NONE },
      { "Move", MOVE, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) { s.drag ({ at (s, d, 50, 40), at (s, d, 60, 45) }); },
        [] (const Seen &v) -> std::string {
          const DrawableState &l = v.after.layers[0];
          // The drag goes from 50,40 to 60,45, so the layer's offset must become 10,5. Equal
          // pixels show that the layer was moved and not redrawn.
          return l.x == 10 && l.y == 5 && l.pixels == v.before.layers[0].pixels
                   ? std::string ()
                   : "the layer is at " + std::to_string (l.x) + "," + std::to_string (l.y);
        },
        History::STEP },
      { "Magnify", MAGNIFY, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) { s.click (at (s, d, 60, 45)); },
        [] (const Seen &v) -> std::string {
          // The zoom belongs to the display, so the image state cannot show it; one click takes
          // the scale from 1:1 to 2:1.
          if (v.display->scale != 0x0201)
            return "the scale is " + std::to_string (v.display->scale);
          return unchanged (v);
        },
        History::NONE },
      // A box, and a click inside it crops.
      { "Crop", CROP, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) {
          // The box from 10,10 to 60,50 leaves an image of 50 by 40. Pixel 20,10 of the result was
          // 30,20 before, the red rectangle's top left corner, so a crop with the wrong origin
          // shows up there.
          s.drag ({ at (s, d, 10, 10), at (s, d, 60, 50) });
          s.click (at (s, d, 35, 30));
        },
        [] (const Seen &v) -> std::string {
          if (v.after.width != 50 || v.after.height != 40)
            return "the image is " + std::to_string (v.after.width) + "x"
                   + std::to_string (v.after.height);
          return state_pixel (v.after, 20, 10) == std::vector<guchar> { 255, 0, 0 }
                   ? std::string ()
                   : std::string ("the red rectangle did not move with the crop");
        },
        History::STEP },
      { "Rotate", ROTATE, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) {
          // The transform tools share this order: a click on the layer starts the transform, a
          // drag adjusts it, and the dialog's button carries it out. The effect asks only that the
          // layer differs, not by what angle.
          s.click (at (s, d, 60, 45));
          s.drag ({ at (s, d, 1, 1), at (s, d, 40, 1) });
          s.press_button (s.window_titled ("Rotation Information"), "Rotate");
        },
        [] (const Seen &v) -> std::string {
          return v.after.layers == v.before.layers ? "the layer did not turn" : "";
        },
        History::STEP },
      { "Scale", SCALE, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) {
          s.click (at (s, d, 60, 45));
          // The bottom right corner is dragged 20 pixels inwards both ways, so the 120 by 90 layer
          // must become 100 by 70.
          s.drag ({ at (s, d, 119, 89), at (s, d, 99, 69) });
          s.press_button (s.window_titled ("Scaling Information"), "Scale");
        },
        [] (const Seen &v) -> std::string {
          const DrawableState &l = v.after.layers[0];
          return l.width == 100 && l.height == 70
                   ? std::string ()
                   : "the layer is " + std::to_string (l.width) + "x" + std::to_string (l.height);
        },
        History::STEP },
      { "Shear", SHEAR, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) {
          s.click (at (s, d, 60, 45));
          // The drag is purely horizontal.
          s.drag ({ at (s, d, 60, 45), at (s, d, 80, 45) });
          s.press_button (s.window_titled ("Shear Information"), "Shear");
        },
        [] (const Seen &v) -> std::string {
          return v.after.layers == v.before.layers ? "the layer was not sheared" : "";
        },
        History::STEP },
      { "Perspective", PERSPECTIVE, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) {
          s.click (at (s, d, 60, 45));
          // Only one corner is pulled in, which makes the layer a general quadrilateral and not a
          // smaller rectangle.
          s.drag ({ at (s, d, 119, 89), at (s, d, 100, 80) });
          s.press_button (s.window_titled ("Perspective Transform Information"), "Transform");
        },
        [] (const Seen &v) -> std::string {
          return v.after.layers == v.before.layers ? "the layer kept its shape" : "";
        },
        History::STEP },
      { "Flip", FLIP, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) { s.click (at (s, d, 60, 45)); },
        [] (const Seen &v) -> std::string {
          // The columns are chosen so that a layer left as it was would fail: at y = 40, x = 35 is
          // red, but its mirror, 119 - 35 = 84, lies outside the red rectangle.
          for (int y : { 10, 40, 70 })
            for (int x : { 0, 35, 85, 119 })
              {
                // The flipped layer has gained an alpha channel.
                auto is = state_pixel (v.after, x, y);
                auto mirror = state_pixel (v.before, PATTERN_WIDTH - 1 - x, y);
                // The snapshot from before has no alpha, so an opaque value is added to make the
                // two pixels comparable.
                mirror.push_back (255);
                if (is != mirror)
                  return "pixel " + std::to_string (x) + "," + std::to_string (y) + " is "
                         + pixel_text (is) + ", its mirror " + pixel_text (mirror) + "; "
                         + state_differences (v.before, v.after);
              }
          return std::string ();
        },
        History::STEP },
      // The X server has bitmap fonts only, which antialiasing would scale.
      { "Text", TEXT, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) {
          s.click (at (s, d, 10, 10));
          GtkWidget *dialog = s.window_titled ("Text Tool");
          // The font name starts empty, the preview text does not.
          GtkWidget *a = nth_widget (dialog, GTK_TYPE_ENTRY, 0);
          GtkWidget *b = nth_widget (dialog, GTK_TYPE_ENTRY, 1);
          if (!s.check (a && b, "no font and preview entries"))
            return;
          // Which entry comes first in the widget tree is not relied on. The answer is kept in a
          // variable because filling the first entry would change what a second look finds.
          const bool a_is_font = !*gtk_entry_get_text (GTK_ENTRY (a));
          s.fill_entry (a_is_font ? a : b, "fixed");
          s.fill_entry (a_is_font ? b : a, "Hi");
          s.press_button (dialog, "OK");
        },
        [] (const Seen &v) -> std::string {
          // The text arrives as a floating layer above the original one, hence two layers.
          return v.after.floating && v.after.layers.size () == 2 ? std::string ()
                                                                 : std::string ("no text layer");
        },
        History::STEP, nullptr,
        [] (Session &s, GtkWidget *dialog) {
          // Options are applied while the tool is being chosen, so the box is already toggled when
          // the gesture opens the text dialog.
          s.click_widget (find_labelled (dialog, GTK_TYPE_CHECK_BUTTON, "Antialiasing"));
        } },
      { "ColorPicker", COLOR_PICKER, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) { s.click (at (s, d, 50, 40)); },
        [] (const Seen &v) -> std::string {
          // The colour goes to the palette, outside the image, so there is no undo step; the click
          // at 50,40 falls on pure red.
          guchar r, g, b;
          palette_get_foreground (&r, &g, &b);
          if (r != 255 || g != 0 || b != 0)
            return "the foreground is " + pixel_text ({ r, g, b });
          return unchanged (v);
        },
        History::NONE },
      { "Measure", MEASURE, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) { s.drag ({ at (s, d, 10, 10), at (s, d, 40, 50) }); },
        [] (const Seen &v) -> std::string {
          const char *status = nullptr;
          // The list is newly made and freed here, but the labels in it belong to the container,
          // so the status text stays valid after the list is gone.
          GList *children = gtk_container_get_children (
            GTK_CONTAINER (gtk_statusbar_get_message_area (GTK_STATUSBAR (v.display->statusbar))));
          if (children && GTK_IS_LABEL (children->data))
            status = gtk_label_get_text (GTK_LABEL (children->data));
          g_list_free (children);
          // The drag covers 30 pixels across and 40 down, and the root of 900 + 1600 is 50.
          if (!status || !std::strstr (status, "50"))
            return std::string ("the status does not give the distance 50: ")
                   + (status ? status : "none");
          return unchanged (v);
        },
        History::NONE },
      { "Path", PATH_TOOL, Kind::RGB, 0x0101,
        [] (Session &s, VDisplay *d) {
          for (Point p : { Point { 20, 20 }, { 60, 20 }, { 60, 60 } })
            s.click (at (s, d, p.x, p.y));
        },
        [] (const Seen &v) -> std::string {
          auto *record = static_cast<PathTool *> (active_tool->private_data);
          int anchors = 0;
          // The callback cannot capture, so the counter goes through the data pointer. Each of the
          // three clicks should have added one anchor, and the path stays in the tool, leaving the
          // image as it was.
          path_tool_foreach_curve (record->cur_path, nullptr,
                                   [] (PathToolPath *, PathToolCurve *, PathToolSegment *,
                                       gpointer data) { ++*static_cast<int *> (data); },
                                   &anchors);
          if (anchors != 3)
            return "the path has " + std::to_string (anchors) + " anchors";
          return unchanged (v);
        },
        History::NONE },
    };

    // The paint tools on every kind of image.
    struct Paint
    {
      const char *name;
      int tool;
      Gesture gesture;
      Effect effect;
      // When set, the indexed variant of the case expects an unchanged image and no undo step, in
      // place of the effect above.
      bool indexed_refused;   // leaves indexed drawables alone
      // Used for the indexed variant alone; the other kinds run with the tool's options as they
      // stand.
      Options indexed_options = nullptr;
    };
    static const Paint paint[] = {
      { "BucketFill", BUCKET_FILL,
        [] (Session &s, VDisplay *d) { s.click (at (s, d, 50, 40)); },
        [] (const Seen &v) -> std::string { return changed_at (v, 35, 25, 10, 10); }, false },
      { "Blend", BLEND,
        [] (Session &s, VDisplay *d) { s.drag ({ at (s, d, 10, 45), at (s, d, 110, 45) }); },
        [] (const Seen &v) -> std::string {
          // The samples lie just beyond the ends of the drag, at 5 and 115 against 10 and 110,
          // where the gradient should have reached its end colours. A tolerance of 10 allows for
          // rounding, and the first channel is enough for grey as well as colour.
          const auto left = state_pixel (v.after, 5, 45), right = state_pixel (v.after, 115, 45);
          if (left[0] > 10 || right[0] < 245)
            return "no gradient from " + pixel_text (left) + " to " + pixel_text (right);
          return std::string ();
        },
        true },
      { "Pencil", PENCIL, stroke_top, paint_black_top, false },
      { "Paintbrush", PAINTBRUSH, stroke_top, painted_top, false },
      { "Eraser", ERASER, stroke_across_red, painted_across_red, false },
      // An indexed pixel takes the paint only where a dab covers more than
      // half of it, which the default pressure never does.
      { "Airbrush", AIRBRUSH, stroke_top, painted_top, false,
        [] (Session &s, GtkWidget *dialog) {
          auto *o = reinterpret_cast<AirbrushOptions *> (tool_info[AIRBRUSH].options);
          // The dialog may hold several sliders, so the right one is recognised by sharing its
          // adjustment with the pressure option.
          GtkWidget *scale = vesk_test::first_widget (dialog, [o] (GtkWidget *w) {
            return GTK_IS_RANGE (w)
                   && G_OBJECT (gtk_range_get_adjustment (GTK_RANGE (w))) == G_OBJECT (o->pressure_w);
          });
          // The click gives the slider the keyboard focus; wherever it leaves the value, End then
          // takes it to the maximum of 100.
          s.click_widget (scale);
          s.key ("End");
          // The scale passes its value on after a delay.
          s.check (s.wait_until ([o] { return o->pressure == 100.0; }), "the pressure did not rise");
        } },
      // The source is set with Control on the red rectangle.
      { "Clone", CLONE,
        [] (Session &s, VDisplay *d) {
          // The source must be set before the stroke. The stroke runs over white from x = 10 to
          // 30, so red copied from the source shows at its middle, 20,8.
          s.click (at (s, d, 40, 30), 1, { "Control_L" });
          s.drag ({ at (s, d, 10, 8), at (s, d, 30, 8) });
        },
        [] (const Seen &v) -> std::string { return changed_at (v, 20, 8, 100, 8); }, false },
      { "Convolve", CONVOLVE, stroke_across_red, painted_across_red, true },
      { "Ink", INK, stroke_top, painted_top, false },
      { "DodgeBurn", DODGEBURN,
        [] (Session &s, VDisplay *d) { s.drag ({ at (s, d, 8, 75), at (s, d, 22, 75) }); },
        [] (const Seen &v) -> std::string { return changed_at (v, 15, 75, 100, 8); }, true },
      { "Smudge", SMUDGE, stroke_across_red, painted_across_red, true },
      { "XinputAirbrush", XINPUT_AIRBRUSH, stroke_top, painted_top, false },
    };
    static const struct
    {
      Kind kind;
      const char *suffix;
    } kinds[] = { { Kind::RGB, "" }, { Kind::GRAY, "OnGrey" }, { Kind::INDEXED, "OnIndexed" },
                  { Kind::RGBA_LAYER, "OnAlpha" } };
    // The cases keep only pointers to these names, so the strings must live as long as the cases
    // do.
    static std::vector<std::string> names;
    // Without room reserved for all 12 × 4 = 48 names, a push_back could move the strings. Short
    // ones hold their characters inside the object, so the pointers already handed out would
    // dangle. A new tool or kind is counted automatically.
    names.reserve (std::size (paint) * std::size (kinds));
    for (const Paint &p : paint)
      for (const auto &k : kinds)
        {
          names.push_back (std::string (p.name) + k.suffix);
          // Only the pairing of an indexed image with a tool that leaves it alone counts as
          // refused, and that swaps both the effect and the history. Blend also reports a message
          // then, which has to be announced or it would count as unexpected.
          const bool refused = k.kind == Kind::INDEXED && p.indexed_refused;
          c.push_back ({ names.back ().c_str (), p.tool, k.kind, 0x0101, p.gesture,
                         refused ? unchanged : p.effect,
                         refused ? History::NONE : History::STEP,
                         refused && p.tool == BLEND ? "Blend: Invalid for indexed images." : nullptr,
                         k.kind == Kind::INDEXED ? p.indexed_options : nullptr });
        }
    // A pencil stroke on a zoomed-in view lands where the pointer went.
    c.push_back ({ "PencilZoomedIn", PENCIL, Kind::RGB, 0x0201,
                   [] (Session &s, VDisplay *d) { s.drag ({ at (s, d, 10, 8), at (s, d, 50, 8) }); },
                   [] (const Seen &v) -> std::string { return changed_at (v, 30, 8, 30, 30); }, History::STEP });
    // Out of the canvas with the button held the view follows the pointer;
    // the stroke goes on into the part of the image scrolled in.  Zoomed
    // in from 1:1, the window stays smaller than the image, and the view
    // stands at its right end.
    c.push_back ({ "PencilOutOfTheCanvas", PENCIL, Kind::RGB, 0x0101,
                   [] (Session &s, VDisplay *d) {
                     s.popup (d, "/View/Zoom/2:1");
                     // Read after the zoom, which moves the view, and before the drag, which
                     // scrolls it. It sits in a global because the effect receives only what Seen
                     // carries.
                     scrolled_from = d->offset_x;
                     const Point centre = s.centre (d->canvas);
                     // These are screen pixels, not image pixels: the pointer leaves the canvas on
                     // the left, so the offset must become smaller than it was.
                     s.drag ({ centre, { centre.x - 200, centre.y } });
                   },
                   [] (const Seen &v) -> std::string {
                     if (v.display->offset_x >= scrolled_from)
                       return "the view did not scroll";
                     return v.after.layers[0].pixels != v.before.layers[0].pixels
                              ? std::string ()
                              : std::string ("nothing was painted");
                   },
                   History::STEP });
    // A box dragged past the image's corner selects up to the edge.
    c.push_back ({ "RectSelectPastTheEdge", RECT_SELECT, Kind::RGB, 0x0102,
                   [] (Session &s, VDisplay *d) {
                     // At 1:2 the 30 screen pixels are 60 image pixels, so the box would end at
                     // 160,130. The image ends at 120,90, and the selection must be cut there.
                     const Point start = at (s, d, 100, 70);
                     s.drag ({ start, { start.x + 30, start.y + 30 } });
                   },
                   [] (const Seen &v) -> std::string { return selection_bounds (v, 100, 70, 120, 90); },
                   History::STEP });
    return c;
  }();
  return cases;
}

// The tool chosen as a person chooses it: a double click on its toolbox
// button, which also shows its options; the transform family is one
// button whose options choose the kind.
void choose (Session &s, const ToolCase &c)
{
  const int tool = c.tool;
  // The range test relies on SCALE, SHEAR and PERSPECTIVE being consecutive in the tool numbering,
  // and so does the table of labels below: SHEAR - SCALE is 1, which gives "Shearing".
  const int button_row = tool >= SCALE && tool <= PERSPECTIVE ? ROTATE : tool;
  s.double_click_widget (tool_info[button_row].button);
  GtkWidget *options = s.window_titled ("Tool Options");
  if (!options)
    return;
  if (button_row != tool)
    {
      static const char *const kinds[] = { "Scaling", "Shearing", "Perspective" };
      GtkWidget *radio = find_labelled (options, GTK_TYPE_RADIO_BUTTON, kinds[tool - SCALE]);
      if (s.check (radio != nullptr, "no transform kind in the options"))
        s.click_widget (radio);
    }
  const ToolOptions *o = tool_info[tool].options;
  // The title comes from the tool wanted and not from the button pressed, so for the transform
  // family this also proves that the radio button switched the tool.
  s.check (o && o->title && std::string (gtk_label_get_text (GTK_LABEL (options_label))) == o->title,
           "the options show another tool");
  // Runs only after the right options are known to be showing, and before the dialog is closed.
  if (c.options)
    c.options (s, options);
  s.press_button (options, "Close");
}

class Tools : public testing::TestWithParam<ToolCase>
{
};

TEST_P (Tools, ChangeUndoRedo)
{
  const ToolCase c = GetParam ();
  RunResult result = run_editor ({}, [&c] (Session &s) {
    VeskImage *image = make_pattern (c.kind);
    VDisplay *display = s.open_display (image, c.scale);
    if (!display)
      return;
    s.begin ("choosing the tool");
    choose (s, c);
    // Checked before the gesture, because several effects cast the active tool's private data to
    // the type of the expected tool.
    if (!s.check (active_tool && active_tool->type == c.tool, "the tool is not chosen"))
      return;

    s.begin ("the gesture");
    // The message is announced before the gesture that provokes it, so that it is already expected
    // when it comes.
    if (c.message)
      s.expect_message (c.message);
    // Taken after the tool is chosen, so that only the gesture lies between the two snapshots;
    // settling first lets pending work finish before the second.
    const ImageState before = image_state (image);
    c.gesture (s, display);
    s.settle ();
    const ImageState after = image_state (image);
    // The effect has to run before the undo, since it may also look at the live image, the display
    // or the active tool, which the snapshots do not hold.
    const std::string wrong = c.effect ({ s, display, image, before, after });
    s.check (wrong.empty (), wrong);
    s.check_log ();

    s.begin ("ctrl+z");
    s.undo (display);
    const ImageState undone = image_state (image);
    // For a case without a step this shows that ctrl+z took nothing away; for the others, that one
    // undo covers the whole gesture.
    s.check (undone == before, state_differences (before, undone));
    s.begin ("ctrl+r");
    s.redo (display);
    const ImageState redone = image_state (image);
    s.check (redone == (c.history == History::STEP ? after : before),
             state_differences (after, redone));
  });
  EXPECT_EQ (run_failures (result), "");
}

INSTANTIATE_TEST_SUITE_P (Editor, Tools, testing::ValuesIn (tool_cases ()),
                          [] (const testing::TestParamInfo<ToolCase> &info) {
                            // The name becomes part of the test's name, as in
                            // Editor/Tools.ChangeUndoRedo/PencilOnGrey. GoogleTest wants such
                            // names unique and made of letters, digits and underscores, so a new
                            // case must keep to that.
                            return std::string (info.param.name);
                          });

} // namespace
