// The tool table and the active tool, the Tool Options dialog, the
// selection and paint options, the outline core, and the rectangle,
// ellipse, move and magnify tools driven by events on a display without a
// window.

#include "widget_test_support.h"

#include "support/test_support.h"

#include "config/settings.h"
#include "config/veskunit.h"
#include "display/vdisplay.h"
#include "model/channel_mask.h"
#include "model/context.h"
#include "model/context_manager.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/paint_funcs.h"
#include "tools/draw_core.h"
#include "tools/edit_selection.h"
#include "tools/ellipse_select.h"
#include "tools/magnify.h"
#include "tools/move.h"
#include "tools/paint_options.h"
#include "tools/rect_select.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/veskunitmenu.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using widget_test::ensure_contexts;

// A view of the image at 1:1 without a window: canvas coordinates are
// image coordinates.
struct Display
{
  // Zero-filled, so the canvas, the offsets and the cursor start null or 0. A test that needs a
  // canvas widget sets that field itself.
  VDisplay d = {};
  // The canvas size matters to the magnify tests, which centre on half of it and measure a zoom
  // box against it. They pass 100 x 100 to keep that arithmetic short.
  explicit Display (VeskImage *image, int width = 200, int height = 200)
  {
    d.image = image;
    // The high byte is the screen part of the zoom and the low byte the image part: 0x0201 is 2:1
    // and 0x0110 is 1:16. Both bytes at 1 make canvas and image coordinates equal.
    d.scale = 0x0101;
    d.dot_for_dot = TRUE;
    d.canvas_width = width;
    d.canvas_height = height;
  }
};

// Builds a left-button press. For a release the caller overwrites the type and passes the held
// buttons or modifiers in state. The window stays null.
GdkEventButton button (double x, double y, guint state = 0)
{
  GdkEventButton event = {};
  event.type = GDK_BUTTON_PRESS;
  event.x = x;
  event.y = y;
  event.state = state;
  event.button = 1;
  return event;
}

// Builds a pointer motion with a null window. The guide test fills the window in, because there it
// decides whether the pointer is over the canvas.
GdkEventMotion motion (double x, double y, guint state = 0)
{
  GdkEventMotion event = {};
  event.type = GDK_MOTION_NOTIFY;
  event.x = x;
  event.y = y;
  event.state = state;
  return event;
}

// Tests share process-wide state: the active tool, the tool table and the option records hung on
// it. SetUp gives each test a new rectangle select tool, but option values carry over from one
// test to the next, so tests that depend on them reset them or put the old value back.
class ToolsTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    ensure_contexts ();
    tools_select (RECT_SELECT);
  }

  // Drops the one reference that image() kept per image. The active tool stays as the test left it
  // until the next SetUp selects again.
  void TearDown () override
  {
    for (VeskImage *image : images_)
      g_object_unref (image);
  }

  // The fixture owns the result, so a test may make several images and must not unref them.
  VeskImage *image (int width = 100, int height = 100)
  {
    VeskImage *img = vimage_new (width, height, RGB);
    images_.push_back (img);
    return img;
  }

  // Adds an opaque single-colour layer. The fill gives the move tool visible pixels to find under
  // the pointer, and the offset is set before the layer joins the image, without an undo step. A
  // layer added later lies above an earlier one, which the layer picking test needs.
  VeskLayer *add_layer (VeskImage *img, int width, int height, int ox = 0, int oy = 0,
                        const char *name = "Layer")
  {
    VeskLayer *layer = layer_new (img, width, height, RGBA_IMAGE, name, 255, NORMAL_MODE);
    vesk_drawable_fill (&layer->drawable, 200, 100, 50, 255);
    layer_translate_no_undo (layer, ox, oy);
    vesk_image_add_layer (img, layer, -1);
    return layer;
  }

  // Reads the selection at an image pixel: 255 is fully selected and 0 is outside.
  static int mask_value (VeskImage *img, int x, int y)
  {
    return channel_value (vesk_image_get_mask (img), x, y);
  }

  // Bounding box of the selection. x2 and y2 lie one past the last pixel, so x2 - x1 is the width.
  // Callers assert the result before they use the numbers.
  static bool mask_box (VeskImage *img, int *x1, int *y1, int *x2, int *y2)
  {
    return channel_bounds (vesk_image_get_mask (img), x1, y1, x2, y2);
  }

  // A press, motions and a release on the active tool, through the
  // handlers the canvas would call.
  void drag (VDisplay *display, int x, int y, std::initializer_list<std::pair<int, int>> moves,
             guint press_state = 0, guint motion_state = 0, guint release_state = 0)
  {
    // The hover comes first because the selection tools pick their operation from its modifiers
    // and position, and the press then acts on that choice. It carries the press modifiers for
    // this reason.
    GdkEventMotion hover = motion (x, y, press_state);
    active_tool->cursor_update_func (active_tool, &hover, display);
    GdkEventButton press = button (x, y, press_state);
    active_tool->button_press_func (active_tool, &press, display);
    // The handler is looked up on the tool for each move, since a press can swap the tool's
    // handlers for those of an outline or pixel move.
    for (auto [mx, my] : moves)
      {
        GdkEventMotion move = motion (mx, my, motion_state);
        // A press may leave the tool inactive, as when nothing can be picked under the pointer.
        // Motions are then not delivered.
        if (active_tool->state == ACTIVE)
          active_tool->motion_func (active_tool, &move, display);
      }
    // The release is sent at the press position, not at the last move. The expected shapes and
    // offsets therefore come from the motions: a drag from 50,50 to 53,52 still yields its 7 x 5
    // box although the release says 50,50.
    GdkEventButton release = button (x, y, release_state);
    release.type = GDK_BUTTON_RELEASE;
    if (active_tool->state == ACTIVE)
      active_tool->button_release_func (active_tool, &release, display);
  }

  // One owned reference per entry, released in TearDown.
  std::vector<VeskImage *> images_;
};

// Counts the control handler's calls.
int control_calls[3];
// The display handed over with each call, in call order, to show which one a HALT was passed on
// for.
std::vector<VDisplay *> control_displays;
// Stands in for a tool's control handler. It is a plain function with global counters because
// control_func is a function pointer and can hold no captured state.
void counting_control (Tool *, int action, VDisplay *display)
{
  // The action doubles as the array index, so the range is checked first. The display is logged
  // even for an action outside it.
  if (action >= 0 && action < 3)
    control_calls[action]++;
  control_displays.push_back (display);
}

// Walks the whole table, selecting one tool after another, so that a selection replaces the tool
// made in the pass before.
TEST_F (ToolsTest, EveryRowMakesAndFreesItsTool)
{
  ASSERT_EQ (num_tools, 39);
  for (int i = 0; i < num_tools; i++)
    {
      SCOPED_TRACE (i);
      // The rest of the tests index the table by tool id, as in tool_info[MOVE], which works only
      // while row and id agree.
      EXPECT_EQ (tool_info[i].id, i);
      ASSERT_NE (tool_info[i].new_func, nullptr);
      ASSERT_NE (tool_info[i].free_func, nullptr);
      // Rows from BY_COLOR_SELECT on have an init function and the rows before it have none, so
      // the order of the ids carries meaning.
      EXPECT_EQ (tool_info[i].init_func != nullptr, i >= BY_COLOR_SELECT);
      tools_select (i);
      ASSERT_NE (active_tool, nullptr);
      EXPECT_EQ (active_tool->state, INACTIVE);
    }
  // The transform tools from ROTATE to PERSPECTIVE share one constructor.
  for (int i = ROTATE; i <= PERSPECTIVE; i++)
    EXPECT_EQ (tool_info[i].new_func, tool_info[ROTATE].new_func);
}

TEST_F (ToolsTest, ToolboxRowsCarryWellFormedIcons)
{
  for (int i = 0; i < num_tools; i++)
    {
      SCOPED_TRACE (i);
      // Rows between ROTATE and FLIP, and those after PATH_TOOL, carry no icon. A tool added to
      // the table has to fit these ranges or change them.
      const bool has_icon = i <= ROTATE || (i >= FLIP && i <= PATH_TOOL);
      ASSERT_EQ (tool_info[i].icon_data != nullptr, has_icon);
      if (!has_icon)
        continue;
      for (int row = 0; row < 22; row++)
        {
          const char *text = tool_info[i].icon_data[row];
          // Asserted before the character check, because a span of 22 proves a row well formed
          // only when the row is exactly 22 long.
          ASSERT_EQ (std::strlen (text), 22u) << row;
          EXPECT_EQ (std::strspn (text, ".acdefgh"), 22u) << text;
        }
    }
}

TEST_F (ToolsTest, SelectingAgainMakesANewRecordWithTheNextId)
{
  // Selecting the tool that is already active still builds a new record, so a pointer to the old
  // one must not be kept. The test saves the number instead.
  tools_select (MOVE);
  const int first = active_tool->ID;
  tools_select (MOVE);
  EXPECT_EQ (active_tool->ID, first + 1);
  EXPECT_EQ (active_tool->type, MOVE);
  EXPECT_EQ (active_tool->auto_snap_to, FALSE);

  active_tool_free ();
  EXPECT_EQ (active_tool, nullptr);
  // A second free with no active tool does nothing.
  active_tool_free ();
  tools_select (RECT_SELECT);
  // Freeing uses up no number: the two Move records had first and first + 1, so this one gets
  // first + 2.
  EXPECT_EQ (active_tool->ID, first + 2);
}

// Follows paused_count and state side by side. The handler is swapped for the counting one on this
// record, which the next selection replaces.
TEST_F (ToolsTest, PausesNestAndReachTheHandlerOnlyAtTheOutermostLevel)
{
  VDisplay display = {}, other = {};
  active_tool->display = &display;
  active_tool->control_func = counting_control;
  // The counters are global, so they are cleared before the first control call.
  std::memset (control_calls, 0, sizeof control_calls);

  // Only counts while inactive.
  active_tool_control (PAUSE, &display);
  EXPECT_EQ (active_tool->paused_count, 1);
  EXPECT_EQ (control_calls[PAUSE], 0);
  active_tool_control (RESUME, &display);

  // From here the count matters. The first PAUSE takes it from 0 to 1 and calls the handler, the
  // second goes to 2 silently. The first RESUME returns to 1 silently, and the second reaches 0
  // and calls the handler.
  active_tool->state = ACTIVE;
  active_tool_control (PAUSE, &display);
  active_tool_control (PAUSE, &display);
  EXPECT_EQ (active_tool->state, PAUSED);
  active_tool_control (RESUME, &display);
  EXPECT_EQ (active_tool->state, PAUSED);
  active_tool_control (RESUME, &display);
  EXPECT_EQ (active_tool->state, ACTIVE);
  EXPECT_EQ (control_calls[PAUSE], 1);
  EXPECT_EQ (control_calls[RESUME], 1);

  // An unbalanced resume goes below zero; the next pause only evens it.
  active_tool_control (RESUME, &display);
  EXPECT_EQ (active_tool->paused_count, -1);
  active_tool_control (PAUSE, &display);
  EXPECT_EQ (active_tool->paused_count, 0);
  EXPECT_EQ (active_tool->state, ACTIVE);
  // The count went from -1 to 0 and did not rise above 0, so the handler was not called and the
  // tool stayed active.
  EXPECT_EQ (control_calls[PAUSE], 1);

  // Another display's HALT halts the tool on its own display.
  control_displays.clear ();
  active_tool_control (HALT, &other);
  EXPECT_EQ (active_tool->state, INACTIVE);
  EXPECT_EQ (control_calls[HALT], 1);
  // The handler received the tool's own display, not the one the HALT was sent for.
  EXPECT_EQ (control_displays, std::vector<VDisplay *>{ &display });
  active_tool_control (HALT, &display);
  // A HALT reaches the handler even though the tool is already inactive, so a handler has to cope
  // with being halted twice.
  EXPECT_EQ (control_calls[HALT], 2);
  // A tool without a display has nothing to halt there.
  active_tool->display = nullptr;
  active_tool_control (HALT, &other);
  EXPECT_EQ (control_calls[HALT], 2);
}

// Both calls pass a null display. LEVELS cannot run without one and gives way to the rectangle
// tool, while MAGNIFY is selected as asked.
TEST_F (ToolsTest, ADialogToolWithoutDisplayFallsBackToRectSelect)
{
  tools_select (MOVE);
  tools_initialize (LEVELS, nullptr);
  ASSERT_NE (active_tool, nullptr);
  EXPECT_EQ (active_tool->type, RECT_SELECT);
  tools_initialize (MAGNIFY, nullptr);
  EXPECT_EQ (active_tool->type, MAGNIFY);
}

TEST_F (ToolsTest, OptionsDialogPacksEachBoxOnceAndFollowsTheActiveTool)
{
  tools_options_dialog_new ();
  ASSERT_NE (options_shell, nullptr);

  // Options records live to the end of the program.
  static ToolOptions *transform = tool_options_new ("Transform Tool Options");
  // Registers the same record for several tools. Its box may have one parent only, so the later
  // registrations must not pack it again.
  for (int i = ROTATE; i <= PERSPECTIVE; i++)
    tools_register (i, transform);
  GList *children = gtk_container_get_children (GTK_CONTAINER (options_vbox));
  int packed = 0;
  // The comparison adds 1 for a match, so the sum counts how often the shared box is among the
  // children.
  for (GList *l = children; l; l = l->next)
    packed += l->data == transform->main_vbox;
  // The children list is a new list owned by the caller. The widgets in it are not.
  g_list_free (children);
  EXPECT_EQ (packed, 1);
  // Takes the test's record out of the table again, since the table outlives this test.
  for (int i = ROTATE; i <= PERSPECTIVE; i++)
    tool_info[i].options = nullptr;

  tools_select (MOVE);
  // The Reset button follows the active tool: greyed for MOVE, usable for RECT_SELECT below.
  EXPECT_FALSE (gtk_widget_get_sensitive (options_reset_button));
  EXPECT_TRUE (gtk_widget_get_visible (tool_info[MOVE].options->main_vbox));
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (options_label)), "Move Tool Options");

  tools_select (RECT_SELECT);
  EXPECT_FALSE (gtk_widget_get_visible (tool_info[MOVE].options->main_vbox));
  EXPECT_TRUE (gtk_widget_get_sensitive (options_reset_button));

  // Reset puts the active tool's options back.
  auto *options = reinterpret_cast<SelectionOptions *> (tool_info[RECT_SELECT].options);
  // The change goes through the widget, not the field, so that the toggle's callback is tested as
  // well.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->feather_w), TRUE);
  EXPECT_TRUE (options->feather);
  gtk_button_clicked (GTK_BUTTON (options_reset_button));
  EXPECT_FALSE (options->feather);

  // The window manager's close hides the dialog, which stays usable.
  tools_options_dialog_show ();
  widget_test::process_events ();
  EXPECT_TRUE (gtk_widget_get_visible (options_shell));
  GdkEvent *event = gdk_event_new (GDK_DELETE);
  // Freeing the event drops a reference on its window, so the event must hold one of its own.
  event->any.window = GDK_WINDOW (g_object_ref (options_shell->window));
  gtk_main_do_event (event);
  gdk_event_free (event);
  EXPECT_FALSE (gtk_widget_get_visible (options_shell));
  // The shell pointer survives the close, so the dialog was hidden and not destroyed. Only the
  // explicit free below clears it.
  ASSERT_NE (options_shell, nullptr);
  tools_options_dialog_show ();
  EXPECT_TRUE (gtk_widget_get_visible (options_shell));

  tools_options_dialog_free ();
  EXPECT_EQ (options_shell, nullptr);
  // The boxes outlive the dialog and go into the next one.
  tools_options_dialog_new ();
  // The box has the new dialog as its parent, so freeing the old dialog did not destroy the box
  // with it.
  EXPECT_EQ (gtk_widget_get_parent (tool_info[MOVE].options->main_vbox), options_vbox);
  tools_options_dialog_free ();
}

// The refusal is a logged precondition failure. The options registered before stay in the table.
TEST_F (ToolsTest, RegisteringNoOptionsIsRefused)
{
  tools_select (MOVE);
  vesk_test::LogCapture log;
  tools_register (MOVE, nullptr);
  EXPECT_TRUE (log.contains ("tool_options != NULL"));
  EXPECT_NE (tool_info[MOVE].options, nullptr);
}

TEST_F (ToolsTest, SelectionOptionsBindTheirControls)
{
  SelectionOptions *rect = selection_options_new (RECT_SELECT, nullptr);
  SelectionOptions *fuzzy = selection_options_new (FUZZY_SELECT, nullptr);
  SelectionOptions *other = selection_options_new (MOVE, nullptr);
  EXPECT_STREQ (rect->tool_options.title, "Rectangular Select Options");
  // An id without selection options still gives a usable record, marked by its title, rather than
  // null.
  EXPECT_STREQ (other->tool_options.title, "ERROR: Unknown Selection Type");
  // Controls that a tool does not offer are null pointers: no antialias switch for the rectangle,
  // no fixed size for the fuzzy select. Code that touches these widgets has to test for null.
  EXPECT_EQ (rect->antialias_w, nullptr);
  EXPECT_NE (fuzzy->antialias_w, nullptr);
  EXPECT_NE (fuzzy->sample_merged_w, nullptr);
  EXPECT_EQ (fuzzy->fixed_size_w, nullptr);
  EXPECT_EQ (rect->feather_radius, 10.0);

  // A fractional size is stored truncated.
  gtk_adjustment_set_value (GTK_ADJUSTMENT (rect->fixed_width_w), 2.9);
  EXPECT_EQ (rect->fixed_width, 2);

  // Feather greys and ungreys the slider and its label.
  auto *slider = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (rect->feather_w), "set_sensitive"));
  // The widgets form a chain through their "set_sensitive" data: the toggle names the slider and
  // the slider names the label. Breaking a link would leave the rest of the chain unchanged by the
  // toggle.
  ASSERT_NE (slider, nullptr);
  auto *label = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (slider), "set_sensitive"));
  ASSERT_NE (label, nullptr);
  EXPECT_FALSE (gtk_widget_get_sensitive (slider));
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (rect->feather_w), TRUE);
  EXPECT_TRUE (gtk_widget_get_sensitive (slider));
  EXPECT_TRUE (gtk_widget_get_sensitive (label));
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (rect->feather_w), FALSE);
  EXPECT_FALSE (gtk_widget_get_sensitive (slider));
  EXPECT_FALSE (gtk_widget_get_sensitive (label));

  // Millimetres give the spin buttons at least 3 digits.
  auto *width_spin = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (rect->fixed_unit_w), "set_digits"));
  // Digits travel along a similar chain, from the unit menu to the width button and from there to
  // the height button.
  auto *height_spin = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (width_spin), "set_digits"));
  vesk_unit_menu_set_unit (VESK_UNIT_MENU (rect->fixed_unit_w), UNIT_MM);
  // Copies the menu's unit into the field and passes the digits down the chain, as the checks that
  // follow show.
  tool_options_unit_update (rect->fixed_unit_w, &rect->fixed_unit);
  EXPECT_EQ (rect->fixed_unit, UNIT_MM);
  EXPECT_EQ (gtk_spin_button_get_digits (GTK_SPIN_BUTTON (width_spin)), 3u);
  EXPECT_EQ (gtk_spin_button_get_digits (GTK_SPIN_BUTTON (height_spin)), 3u);
  EXPECT_EQ (tool_options_unit_digits (UNIT_PIXEL), 0);
  EXPECT_EQ (tool_options_unit_digits (UNIT_PERCENT), 2);
  // A made-up unit with 9 digits shows the upper limit: the spin buttons get 6 at most.
  const int fine = vesk_unit_new_user_unit ("fine", 10000, 9, "f", "f", "fine", "fines");
  EXPECT_EQ (tool_options_unit_digits (fine), 6);
  // User units are registered for the whole program, so they are removed before other tests run.
  vesk_unit_free_user_units ();

  selection_options_reset (rect);
  EXPECT_EQ (rect->fixed_width, 1);
  EXPECT_EQ (rect->fixed_unit, UNIT_PIXEL);
  // Reset puts the digits back too, as they follow from the unit: pixels take none.
  EXPECT_EQ (gtk_spin_button_get_digits (GTK_SPIN_BUTTON (width_spin)), 0u);
}

// The stored number comes from the values array and not from the button's index: the third button
// stores 9, the second 7.
TEST_F (ToolsTest, RadioButtonsStoreTheirValues)
{
  int value = 0;
  GtkWidget *buttons[3];
  const char *labels[] = { "A", "B", "C" };
  const int values[] = { 5, 7, 9 };
  widget_test::Owned frame (tool_options_radio_buttons_new ("Pick", &value, buttons, labels, values, 3));
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (buttons[2]), TRUE);
  EXPECT_EQ (value, 9);
  // Switching radio buttons emits a toggle for the one going off as well as the one coming on. The
  // variable must end with the value of the latter.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (buttons[1]), TRUE);
  EXPECT_EQ (value, 7);

  vesk_test::LogCapture log;
  widget_test::Owned empty (tool_options_radio_buttons_new ("Pick", nullptr, buttons, labels, values, 3));
  EXPECT_TRUE (log.contains ("toggle_val != NULL"));
  // With no variable to write to, the caller still gets a frame, but with no buttons inside.
  EXPECT_EQ (gtk_bin_get_child (GTK_BIN (empty.get ())), nullptr);
}

// Each row lists which controls the tool's options have. The last row shows that an id without
// paint options still yields a complete record with an error title.
TEST_F (ToolsTest, PaintOptionsFollowTheirToolKind)
{
  struct Case { int id; const char *title; bool mode; bool incremental; int switches; };
  const Case cases[] = {
    { BUCKET_FILL, "Bucket Fill Options", true, false, 0 },
    { PENCIL, "Pencil Options", true, true, 3 },
    { PAINTBRUSH, "Paintbrush Options", true, true, 4 },
    { ERASER, "Erazer Options", false, true, 3 },
    { CONVOLVE, "Convolver Options", false, false, 1 },
    { DODGEBURN, "Dodge or Burn Options", false, false, 2 },
    { SMUDGE, "Smudge Options", false, false, 1 },
    { XINPUT_AIRBRUSH, "Xinput Airbrush Options", false, false, 0 },
    { MOVE, "ERROR: Unknown Paint Type", false, false, 0 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.title);
      PaintOptions *options = paint_options_new (c.id, nullptr);
      EXPECT_STREQ (options->tool_options.title, c.title);
      EXPECT_EQ (options->paint_mode_w != nullptr, c.mode);
      EXPECT_EQ (options->incremental_w != nullptr, c.incremental);
      PressureOptions *p = options->pressure_options;
      // Counts the pressure switches that exist; a kind the tool lacks is a null pointer.
      const int switches = (p->opacity_w != nullptr) + (p->pressure_w != nullptr)
                           + (p->size_w != nullptr) + (p->color_w != nullptr);
      EXPECT_EQ (switches, c.switches);
      // The frame is made only when it would hold at least one switch. The pressure record itself
      // exists even for BUCKET_FILL, which has none.
      EXPECT_EQ (p->frame != nullptr, c.switches > 0);
      // New records go to the front of the list.
      EXPECT_EQ (paint_options_list->data, options);
    }
}

TEST_F (ToolsTest, ModeMenuSelectsByModeValue)
{
  VeskContext *context = tool_info[PAINTBRUSH].context;
  ASSERT_NE (context, nullptr);
  // Set before the options are made, so the menu has to take its starting row from the context.
  vesk_context_set_paint_mode (context, SCREEN_MODE);
  PaintOptions *options = paint_options_new (PAINTBRUSH, nullptr);
  // 5, like 15 below, is a row in the menu and not the value of the mode, so adding or moving a
  // menu row changes both numbers.
  EXPECT_EQ (gtk_option_menu_get_history (GTK_OPTION_MENU (options->paint_mode_w)), 5);

  GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (options->paint_mode_w));
  GList *items = gtk_container_get_children (GTK_CONTAINER (menu));
  gtk_menu_item_activate (GTK_MENU_ITEM (g_list_nth_data (items, 15)));
  g_list_free (items);
  EXPECT_EQ (vesk_context_get_paint_mode (context), VALUE_MODE);

  gtk_adjustment_set_value (GTK_ADJUSTMENT (options->opacity_w), 40.0);
  // The slider runs in percent and the context in fractions: 40 becomes 0.4.
  EXPECT_DOUBLE_EQ (vesk_context_get_opacity (context), 0.4);
  paint_options_reset (options);
  // Reset takes the mode from the default context rather than from a fixed constant.
  EXPECT_EQ (vesk_context_get_paint_mode (context), vesk_context_get_paint_mode (vesk_context_get_default ()));
}

TEST_F (ToolsTest, GlobalPaintOptionsHideThePerToolControls)
{
  // The switch is a program-wide setting, so its old value is kept and set again at the end.
  const int saved = global_paint_options;
  paint_options_set_global (FALSE);
  PaintOptions *before = paint_options_new (PENCIL, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (before->paint_vbox));
  paint_options_set_global (TRUE);
  // The switch reaches records that exist already, while the AIRBRUSH record made afterwards picks
  // the state up when it is created. Both paths are needed, or some boxes would show the wrong
  // state.
  EXPECT_FALSE (gtk_widget_get_visible (before->paint_vbox));
  PaintOptions *later = paint_options_new (AIRBRUSH, nullptr);
  EXPECT_FALSE (gtk_widget_get_visible (later->paint_vbox));
  paint_options_set_global (FALSE);
  EXPECT_TRUE (gtk_widget_get_visible (later->paint_vbox));
  paint_options_set_global (saved);
}

// The outline core: the draw function's calls are the inversions.
int draws = 0;
// The count is global because the draw function receives nothing but the tool.
void count_draw (Tool *)
{
  draws++;
}

// Inverting twice restores the pixels, so the core must know whether the outline is on screen. One
// call too many or too few would leave a stray outline behind. The test follows the number of
// calls and the visible flag together.
TEST_F (ToolsTest, OutlineCoreInvertsOncePerChange)
{
  DrawCore *core = draw_core_new (count_draw);
  // The inversions so far, and whether the core counts the outline shown.
  auto expect = [&] (int inversions, bool shown, int line) {
    // Failures inside the lambda would be reported at this place, so the caller's line number is
    // passed in and printed.
    EXPECT_EQ (draws, inversions) << "line " << line;
    EXPECT_EQ (bool (core->visible), shown) << "line " << line;
  };
  draws = 0;
  // Stopping a core that was never started draws nothing, as there is no outline to remove.
  draw_core_stop (core, nullptr);
  expect (0, false, __LINE__);

  draw_core_start (core, nullptr, active_tool);
  expect (1, true, __LINE__);
  draw_core_start (core, nullptr, active_tool);   // removes, then draws
  expect (3, true, __LINE__);

  // The count restarts while the outline is shown, so from here 1 means removed and 2 means shown
  // again.
  draws = 0;
  // The first pause inverts the outline away and the second only counts. The first resume then
  // lowers the count to 1 without drawing, and the second reaches 0 and draws.
  draw_core_pause (core, active_tool);
  draw_core_pause (core, active_tool);
  expect (1, false, __LINE__);
  draw_core_resume (core, active_tool);
  expect (1, false, __LINE__);
  draw_core_resume (core, active_tool);
  expect (2, true, __LINE__);

  // A resume without a pause leaves the shown outline alone, and one after
  // a stop leaves it off.
  draw_core_resume (core, active_tool);
  expect (2, true, __LINE__);
  // The count stops at 0 here. The tool's own paused_count differs and goes to -1 on an unbalanced
  // resume.
  EXPECT_EQ (core->paused_count, 0);
  // The stop makes the third inversion. The resume after it must not make a fourth, which would
  // show an outline of a stopped core.
  draw_core_stop (core, active_tool);
  draw_core_resume (core, active_tool);
  expect (3, false, __LINE__);

  // Drawing on purpose forgets the pauses.
  draw_core_pause (core, active_tool);
  draw_core_pause (core, active_tool);
  draws = 0;
  draw_core_draw (core, active_tool);
  expect (1, true, __LINE__);
  EXPECT_EQ (core->paused_count, 0);
  draw_core_stop (core, active_tool);
  expect (2, false, __LINE__);
  // No window was passed in this test, so no graphics context was made. The next test checks the
  // opposite case.
  EXPECT_EQ (core->gc, nullptr);
  draw_core_free (core);
  draw_core_free (nullptr);
}

TEST_F (ToolsTest, OutlineCoreInvertsTheWindowPixels)
{
  widget_test::Toplevel top;
  gtk_window_resize (top.window (), 40, 40);
  // The widget has a GdkWindow only once it is realized, so it is shown before the window is read.
  top.show_and_wait ();
  GdkWindow *win = top.widget ()->window;
  DrawCore *core = draw_core_new ([] (Tool *) {});
  draw_core_start (core, win, nullptr);
  ASSERT_NE (core->gc, nullptr);
  GdkGCValues values;
  gdk_gc_get_values (core->gc, &values);
  // This function is what makes drawing the same outline twice leave the pixels as they were.
  EXPECT_EQ (values.function, GDK_INVERT);
  draw_core_free (core);
}

// Zooming in lowers src until it is 1 and then raises dest up to 16; zooming out does the reverse.
// 1:3 out by 5 spends 2 steps to reach 1:1 and 3 more to reach 4:1. 2:1 in by 20 needs 1 step to
// 1:1 and 15 to 1:16, and the remaining 4 have no effect.
TEST_F (ToolsTest, ZoomStepsRunFromOneToSixteenOnEitherSide)
{
  struct Case { int src, dest, count; bool in; int src2, dest2; };
  const Case cases[] = {
    { 1, 1, 1, true, 1, 2 },   { 1, 1, 1, false, 2, 1 },  { 3, 1, 2, true, 1, 1 },
    { 1, 16, 1, true, 1, 16 }, { 16, 1, 3, false, 16, 1 }, { 1, 1, 4, true, 1, 5 },
    { 2, 1, 20, true, 1, 16 }, { 1, 3, 5, false, 4, 1 },
  };
  for (const Case &c : cases)
    {
      int src = c.src, dest = c.dest;
      if (c.in)
        zoom_in (&src, &dest, c.count);
      else
        zoom_out (&src, &dest, c.count);
      EXPECT_EQ (src, c.src2) << c.src << ":" << c.dest << " by " << c.count;
      EXPECT_EQ (dest, c.dest2) << c.src << ":" << c.dest << " by " << c.count;
    }
}

TEST_F (ToolsTest, MagnifyZoomsAndCentres)
{
  VeskImage *img = image (400, 400);
  tools_select (MAGNIFY);
  EXPECT_TRUE (active_tool->scroll_lock);

  struct Case { int scale; int x, y; std::initializer_list<std::pair<int, int>> moves; guint state, release; int want_scale; };
  // The box from 10 to 35 is 25 wide, and the 100 wide view holds it 4 times, so 1:1 goes up 4
  // steps to 5:1. The 300 wide box fits 0 whole times and gives no step.
  const Case cases[] = {
    { 0x0101, 50, 60, {}, 0, 0, 0x0201 },                       // click in
    { 0x0101, 50, 60, {}, GDK_SHIFT_MASK, 0, 0x0102 },          // Shift-click out
    { 0x1001, 50, 60, {}, 0, 0, 0x1001 },                       // 16:1 stays
    { 0x0110, 50, 60, {}, GDK_SHIFT_MASK, 0, 0x0110 },          // 1:16 stays
    { 0x0101, 10, 10, { { 35, 35 } }, 0, 0, 0x0501 },           // a quarter box: 4 steps
    { 0x0101, 0, 0, { { 300, 300 } }, 0, 0, 0x0101 },           // larger than the view
    { 0x0101, 50, 60, {}, 0, GDK_BUTTON3_MASK, 0x0101 },        // cancelled
  };
  for (const Case &c : cases)
    {
      // A new display for each row, so that offsets and scale from one case do not leak into the
      // next.
      Display display (img, 100, 100);
      display.d.scale = c.scale;
      drag (&display.d, c.x, c.y, c.moves, c.state, 0, c.release);
      EXPECT_EQ (display.d.scale, c.want_scale) << std::hex << c.scale;
      EXPECT_EQ (active_tool->state, INACTIVE);
    }

  // No view beyond 65534 pixels: 5000 wide stops at 13:1.
  VeskImage *wide = image (5000, 10);
  Display big (wide, 100, 100);
  // At 13:1 the image is 5000 * 13 = 65000 pixels wide. 14:1 would need 70000, past the limit, so
  // the click changes nothing.
  big.d.scale = 0x0d01;
  drag (&big.d, 10, 5, {});
  EXPECT_EQ (big.d.scale, 0x0d01);

  // A click at 1:1 centres the clicked pixel at 2:1.
  Display display (img, 100, 100);
  drag (&display.d, 100, 120, {});
  // At 2:1 the clicked pixel lies at 200,240. Taking off half the 100 pixel canvas puts it in the
  // middle, which gives offsets of 150 and 190.
  EXPECT_EQ (display.d.offset_x, 100 * 2 - 50);
  EXPECT_EQ (display.d.offset_y, 120 * 2 - 50);
}

TEST_F (ToolsTest, AllowWindowResizingIsTheProgramSetting)
{
  tools_select (MAGNIFY);
  const int saved = allow_resize_windows;
  GtkWidget *box = tool_info[MAGNIFY].options->main_vbox;
  GList *children = gtk_container_get_children (GTK_CONTAINER (box));
  ASSERT_NE (children, nullptr);
  // Relies on the check button being the first child of the options box; a widget packed before it
  // would break this test.
  GtkWidget *check = GTK_WIDGET (children->data);
  g_list_free (children);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (check), !saved);
  EXPECT_EQ (allow_resize_windows, !saved);
  tool_info[MAGNIFY].options->reset_func ();
  // Reset leaves a plain TRUE or FALSE, while the saved integer might be another non-zero number,
  // hence the conversion.
  EXPECT_EQ (allow_resize_windows, saved ? TRUE : FALSE);
  allow_resize_windows = saved;
}

TEST_F (ToolsTest, RectangleDragsShapeTheSelection)
{
  VeskImage *img = image (101, 100);
  add_layer (img, 101, 100);
  Display display (img);
  auto *options = reinterpret_cast<SelectionOptions *> (tool_info[RECT_SELECT].options);
  // The options belong to the tool table and may hold values from an earlier test. They are reset
  // here and again at the end.
  selection_options_reset (options);
  int x1, y1, x2, y2;

  // Control centres: 2|w| + 1 by 2|h| + 1 around the press.
  drag (&display.d, 50, 50, { { 53, 52 } }, 0, GDK_CONTROL_MASK);
  ASSERT_TRUE (mask_box (img, &x1, &y1, &x2, &y2));
  EXPECT_EQ (x1, 47);
  EXPECT_EQ (y1, 48);
  EXPECT_EQ (x2 - x1, 7);
  EXPECT_EQ (y2 - y1, 5);

  // Fixed aspect ratio 50 x 25 with Shift: 40 wide, 20 up.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->fixed_size_w), TRUE);
  // The ratio is 2:1. The drag is 40 wide and only 10 high, so the width decides and the height
  // becomes 20. The pointer went up, so the box grows from row 60 to row 40.
  gtk_adjustment_set_value (GTK_ADJUSTMENT (options->fixed_width_w), 50);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (options->fixed_height_w), 25);
  drag (&display.d, 30, 60, { { 70, 50 } }, 0, GDK_SHIFT_MASK);
  ASSERT_TRUE (mask_box (img, &x1, &y1, &x2, &y2));
  EXPECT_EQ (x1, 30);
  EXPECT_EQ (y1, 40);
  EXPECT_EQ (x2, 70);
  EXPECT_EQ (y2, 60);

  // Percent of a 101 x 100 image: 50 % wide is 50, 25 % high is 25.
  vesk_unit_menu_set_unit (VESK_UNIT_MENU (options->fixed_unit_w), UNIT_PERCENT);
  tool_options_unit_update (options->fixed_unit_w, &options->fixed_unit);
  // Without Shift the fixed values are a size and the drag's length does not matter. Half of 101
  // is 50.5, cut to 50; the odd image width is there to show this.
  drag (&display.d, 10, 10, { { 20, 20 } });
  ASSERT_TRUE (mask_box (img, &x1, &y1, &x2, &y2));
  EXPECT_EQ (x2 - x1, 50);
  EXPECT_EQ (y2 - y1, 25);

  // With fixed size a click applies an empty shape: REPLACE empties.
  drag (&display.d, 10, 10, {});
  EXPECT_TRUE (channel_is_empty (vesk_image_get_mask (img)));
  selection_options_reset (options);
}

TEST_F (ToolsTest, ClicksAndCancelledDrags)
{
  VeskImage *img = image (60, 60);
  add_layer (img, 60, 60);
  Display display (img);
  auto *options = reinterpret_cast<SelectionOptions *> (tool_info[RECT_SELECT].options);
  selection_options_reset (options);

  drag (&display.d, 5, 5, { { 20, 20 } });
  EXPECT_EQ (mask_value (img, 10, 10), 255);

  // The right button held at the release keeps the selection.
  drag (&display.d, 30, 30, { { 50, 50 } }, GDK_SHIFT_MASK, 0, GDK_BUTTON3_MASK);
  // Shift at the press chose ADD, so a completed drag would have set this pixel. The first
  // selection is still there, too.
  EXPECT_EQ (mask_value (img, 40, 40), 0);
  EXPECT_EQ (mask_value (img, 10, 10), 255);

  // A click outside the selection clears it.
  drag (&display.d, 40, 40, {});
  EXPECT_TRUE (channel_is_empty (vesk_image_get_mask (img)));
  EXPECT_EQ (active_tool->state, INACTIVE);

  // A new ellipse tool replaces without a hover first.
  tools_select (ELLIPSE_SELECT);
  // Calls the handlers directly instead of using drag(), which would hover first. A new record
  // must therefore start out with REPLACE.
  GdkEventButton press = button (10, 10);
  active_tool->button_press_func (active_tool, &press, &display.d);
  GdkEventMotion move = motion (30, 30);
  active_tool->motion_func (active_tool, &move, &display.d);
  GdkEventButton release = button (30, 30);
  active_tool->button_release_func (active_tool, &release, &display.d);
  EXPECT_EQ (mask_value (img, 20, 20), 255);
  // The corner of the dragged box lies outside the ellipse, which tells it apart from a rectangle.
  EXPECT_EQ (mask_value (img, 10, 10), 0);
}

TEST_F (ToolsTest, OperationFollowsTheModifiersAndThePointer)
{
  VeskImage *img = image (60, 60);
  add_layer (img, 60, 60);
  Display display (img);
  // Selects from 10 to 30 both ways, so in the table 15,15 is inside and 50,50 outside.
  rect_select (img, 10, 10, 20, 20, REPLACE, FALSE, 0);
  auto *rect_sel = static_cast<RectSelect *> (active_tool->private_data);
  struct Case { int x, y; guint state; int op; };
  // Shift inside the selection still adds, and Alt moves the outline even from outside, so the
  // modifiers win over the position. The Alt row must stay last: the cursor and operation checks
  // after the loop read what it leaves behind.
  const Case cases[] = {
    { 50, 50, 0, REPLACE }, { 50, 50, GDK_SHIFT_MASK, ADD }, { 50, 50, GDK_CONTROL_MASK, SUB },
    { 50, 50, GDK_SHIFT_MASK | GDK_CONTROL_MASK, INTERSECT }, { 15, 15, 0, SELECTION_MOVE_PIXELS },
    { 15, 15, GDK_SHIFT_MASK, ADD }, { 50, 50, GDK_MOD1_MASK, SELECTION_MOVE_MASK },
  };
  for (const Case &c : cases)
    {
      GdkEventMotion hover = motion (c.x, c.y, c.state);
      selection_tool_cursor_update (active_tool, &hover, &display.d);
      EXPECT_EQ (rect_sel->op, c.op) << c.x << " " << c.state;
    }
  EXPECT_EQ (display.d.current_cursor, GDK_DIAMOND_CROSS);

  // Nothing changes during a drag.
  active_tool->state = ACTIVE;
  GdkEventMotion hover = motion (50, 50, 0);
  selection_tool_cursor_update (active_tool, &hover, &display.d);
  EXPECT_EQ (rect_sel->op, SELECTION_MOVE_MASK);
  // Ends the pretended drag, so the next selection of a tool finds an idle one.
  active_tool->state = INACTIVE;
}

TEST_F (ToolsTest, MovingTheOutlineLeavesThePixels)
{
  VeskImage *img = image (60, 60);
  VeskLayer *layer = add_layer (img, 60, 60);
  Display display (img);
  rect_select (img, 10, 10, 10, 10, REPLACE, FALSE, 0);

  // Alt-drag by 10: the outline moves, the pixels do not float.
  drag (&display.d, 15, 15, { { 20, 20 }, { 25, 25 } }, GDK_MOD1_MASK);
  int x1, y1, x2, y2;
  ASSERT_TRUE (mask_box (img, &x1, &y1, &x2, &y2));
  EXPECT_EQ (x1, 20);
  EXPECT_EQ (y1, 20);
  // Without a floating selection the pixels stayed in their layer, which is also still the active
  // one.
  EXPECT_EQ (vesk_image_floating_sel (img), nullptr);
  EXPECT_EQ (vesk_image_get_active_layer (img), layer);
  // The press opens an undo group for the move and the release has to close it.
  EXPECT_EQ (img->group_count, 0);
  // The move borrows the tool's handlers. If they were not given back, the next drag would move
  // the outline instead of drawing a rectangle.
  EXPECT_EQ (active_tool->button_release_func, rect_select_button_release);
  EXPECT_EQ (active_tool->motion_func, rect_select_motion);

  // A drag back to the start is still a move, not a click.
  drag (&display.d, 25, 25, { { 30, 30 }, { 25, 25 } }, GDK_MOD1_MASK);
  // The net distance is 0, yet motions arrived, so the release must not treat this as a click and
  // clear the selection.
  EXPECT_FALSE (channel_is_empty (vesk_image_get_mask (img)));

  // Pressing inside and releasing without moving deselects.
  drag (&display.d, 25, 25, {});
  EXPECT_TRUE (channel_is_empty (vesk_image_get_mask (img)));
}

TEST_F (ToolsTest, DraggingTheSelectedPixelsFloatsThemAndOneUndoRestores)
{
  VeskImage *img = image (60, 60);
  VeskLayer *layer = add_layer (img, 60, 60);
  Display display (img);
  rect_select (img, 10, 10, 10, 10, REPLACE, FALSE, 0);

  // Two motions show that offsets count from the press and do not add up: the second is 5 right
  // and 8 down of 15,15, so the float ends at 10 + 5 and 10 + 8.
  drag (&display.d, 15, 15, { { 17, 18 }, { 20, 23 } });
  VeskLayer *floating = vesk_image_floating_sel (img);
  ASSERT_NE (floating, nullptr);
  EXPECT_STREQ (floating->drawable.name, "Floated Layer");
  int ox, oy;
  vesk_drawable_offsets (&floating->drawable, &ox, &oy);
  EXPECT_EQ (ox, 15);
  EXPECT_EQ (oy, 18);
  EXPECT_EQ (img->group_count, 0);

  // Floating the pixels and moving them form one undo group, so a single step takes back both.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (vesk_image_floating_sel (img), nullptr);
  EXPECT_EQ (vesk_image_get_active_layer (img), layer);
  // The undo also brings the selection itself back.
  EXPECT_EQ (mask_value (img, 12, 12), 255);
}

TEST_F (ToolsTest, TheMiddleButtonAtTheReleaseUndoesTheMove)
{
  VeskImage *img = image (60, 60);
  add_layer (img, 60, 60);
  Display display (img);
  rect_select (img, 10, 10, 10, 10, REPLACE, FALSE, 0);
  drag (&display.d, 15, 15, { { 25, 25 } }, GDK_MOD1_MASK, 0, GDK_BUTTON2_MASK);
  int x1, y1, x2, y2;
  ASSERT_TRUE (mask_box (img, &x1, &y1, &x2, &y2));
  // The motion would have taken the outline to 20,20. The cancelling release leaves it at its
  // start.
  EXPECT_EQ (x1, 10);
  EXPECT_EQ (y1, 10);
}

// A halt from the tool's own display or from another one (a cut there)
// ends the move alike: no open undo group, no borrowed handlers.
TEST_F (ToolsTest, HaltDuringAMoveGivesTheToolItsHandlersBack)
{
  // Both passes use the same tool record, so the second one also depends on the first having
  // restored the handlers.
  for (bool from_other : { false, true })
    {
      VeskImage *img = image (60, 60);
      add_layer (img, 60, 60);
      Display display (img), other (image (60, 60));
      rect_select (img, 10, 10, 10, 10, REPLACE, FALSE, 0);
      // The hover with Alt sets the outline move, so that the following press borrows the
      // handlers. No release is sent, and the halt arrives in the middle of the move.
      GdkEventMotion hover = motion (15, 15, GDK_MOD1_MASK);
      active_tool->cursor_update_func (active_tool, &hover, &display.d);
      GdkEventButton press = button (15, 15, GDK_MOD1_MASK);
      active_tool->button_press_func (active_tool, &press, &display.d);
      // These two checks make sure that the move has really begun; otherwise the checks after the
      // halt would pass without proving anything.
      EXPECT_EQ (active_tool->motion_func, edit_selection_motion);
      EXPECT_EQ (img->group_count, 1);
      active_tool_control (HALT, from_other ? &other.d : &display.d);
      EXPECT_EQ (active_tool->state, INACTIVE) << from_other;
      EXPECT_EQ (active_tool->motion_func, rect_select_motion) << from_other;
      EXPECT_EQ (active_tool->control_func, rect_select_control) << from_other;
      EXPECT_EQ (img->group_count, 0) << from_other;
    }
}

TEST_F (ToolsTest, MoveToolPicksTheLayerUnderThePointer)
{
  VeskImage *img = image (100, 100);
  VeskLayer *bottom = add_layer (img, 100, 100, 0, 0, "Bottom");
  VeskLayer *top = add_layer (img, 20, 20, 50, 50, "Top");
  // The lower layer is made active so that the click on the upper one has something to change.
  vesk_image_set_active_layer (img, bottom);
  Display display (img);
  tools_select (MOVE);

  // A click on a layer that is not active activates it and moves it.
  drag (&display.d, 55, 55, { { 60, 58 } });
  EXPECT_EQ (vesk_image_get_active_layer (img), top);
  int ox, oy;
  vesk_drawable_offsets (&top->drawable, &ox, &oy);
  // The layer started at 50,50 and the drag was 5 right and 3 down, which gives 55,53.
  EXPECT_EQ (ox, 55);
  EXPECT_EQ (oy, 53);

  // Shift moves the active layer wherever the pointer is.
  drag (&display.d, 5, 5, { { 7, 5 } }, GDK_SHIFT_MASK);
  vesk_drawable_offsets (&top->drawable, &ox, &oy);
  // The press at 5,5 lies over the bottom layer only, yet the active top layer moved by 2, from 55
  // to 57.
  EXPECT_EQ (ox, 57);
  vesk_drawable_offsets (&bottom->drawable, &ox, &oy);
  EXPECT_EQ (ox, 0);

  // Cursors: another layer, the active one, nothing.
  GdkEventMotion over = motion (5, 5);
  active_tool->cursor_update_func (active_tool, &over, &display.d);
  EXPECT_EQ (display.d.current_cursor, GDK_HAND2);
  // After both drags the top layer covers 57 to 77 across and 53 to 73 down, so this point is on
  // it.
  over = motion (60, 56);
  active_tool->cursor_update_func (active_tool, &over, &display.d);
  EXPECT_EQ (display.d.current_cursor, GDK_FLEUR);
  EXPECT_EQ (img->group_count, 0);
}

TEST_F (ToolsTest, MoveToolAnchorsAFloatWhenAnotherLayerIsClicked)
{
  VeskImage *img = image (100, 100);
  VeskLayer *layer = add_layer (img, 100, 100);
  rect_select (img, 10, 10, 10, 10, REPLACE, FALSE, 0);
  // Floats the selected square in place at 10,10, so a click at 60,60 misses it and hits the layer
  // below.
  ASSERT_NE (vimage_mask_float (img, &layer->drawable, 0, 0), nullptr);
  Display display (img);
  tools_select (MOVE);
  drag (&display.d, 60, 60, {});
  EXPECT_EQ (vesk_image_floating_sel (img), nullptr);
  EXPECT_EQ (active_tool->state, INACTIVE);

  // Nothing visible under the pointer: nothing happens.
  VeskImage *empty = image (40, 40);
  VeskLayer *clear = layer_new (empty, 40, 40, RGBA_IMAGE, "Clear", 255, NORMAL_MODE);
  // The layer covers the pointer but is fully transparent: picking goes by visible pixels, not by
  // the layer's extent.
  vesk_drawable_fill (&clear->drawable, 0, 0, 0, 0);
  vesk_image_add_layer (empty, clear, -1);
  Display view (empty);
  GdkEventButton press = button (10, 10);
  // Only a press is sent, so the tool must be inactive right after it and not wait for a release.
  active_tool->button_press_func (active_tool, &press, &view.d);
  EXPECT_EQ (active_tool->state, INACTIVE);
}

TEST_F (ToolsTest, NewGuidesAreDroppedOnTheCanvasOrRemoved)
{
  widget_test::Toplevel top;
  // A real widget is needed here, because the move tool tells canvas from ruler by the window of
  // the motion event.
  GtkWidget *canvas = gtk_drawing_area_new ();
  gtk_widget_set_size_request (canvas, 100, 100);
  gtk_container_add (GTK_CONTAINER (top.widget ()), canvas);
  top.show_and_wait ();
  VeskImage *img = image (100, 100);
  add_layer (img, 100, 100);
  Display display (img, 100, 100);
  display.d.canvas = canvas;
  tools_select (MOVE);

  // Released over the canvas: the guide stays at the pointer's row.
  move_tool_start_hguide (active_tool, &display.d);
  // Pulling a guide from a ruler starts the drag without a press on the canvas, so the start
  // function makes the tool active itself.
  EXPECT_EQ (active_tool->state, ACTIVE);
  auto *move = static_cast<MoveTool *> (active_tool->private_data);
  Guide *kept = move->guide;
  ASSERT_NE (kept, nullptr);
  // -1 marks a guide that has no place on the image yet, or no longer has one.
  EXPECT_EQ (kept->position, -1);
  GdkEventMotion over = motion (10, 30.6);
  over.window = canvas->window;
  active_tool->motion_func (active_tool, &over, &display.d);
  // The pointer's 30.6 is cut to row 30, not rounded to 31.
  EXPECT_EQ (kept->position, 30);
  GdkEventButton release = button (10, 30);
  release.type = GDK_BUTTON_RELEASE;
  active_tool->button_release_func (active_tool, &release, &display.d);
  EXPECT_EQ (active_tool->state, INACTIVE);
  EXPECT_EQ (kept->position, 30);
  EXPECT_FALSE (active_tool->scroll_lock);

  // Released over another window (the ruler): removed, but listed for undo.
  move_tool_start_vguide (active_tool, &display.d);
  // Kept separately because the tool clears its own pointer at the release.
  Guide *dropped = move->guide;
  GdkEventMotion elsewhere = motion (10, 30);
  elsewhere.window = top.widget ()->window;
  active_tool->motion_func (active_tool, &elsewhere, &display.d);
  // The same release event as before now removes the guide. What decides is the window of the last
  // motion, not the release.
  active_tool->button_release_func (active_tool, &release, &display.d);
  EXPECT_EQ (dropped->position, -1);
  EXPECT_EQ (move->guide, nullptr);
  // The guide stays allocated in the image's list, so reading its position after the removal is
  // valid.
  EXPECT_NE (g_list_find (img->guides, dropped), nullptr);
  // The canvas belongs to the toplevel, so the display gives up its borrowed pointer.
  display.d.canvas = nullptr;
}

TEST_F (ToolsTest, ArrowKeysMoveTheLayerOrTheOutline)
{
  widget_test::Toplevel top;
  top.show_and_wait ();
  VeskImage *img = image (100, 100);
  VeskLayer *layer = add_layer (img, 50, 50);
  rect_select (img, 10, 10, 10, 10, REPLACE, FALSE, 0);
  Display display (img);
  tools_select (MOVE);

  auto key = [&] (guint keyval, guint state) {
    GdkEvent *event = gdk_event_new (GDK_KEY_PRESS);
    // The event owns a window reference, which gdk_event_free drops again.
    event->key.window = GDK_WINDOW (g_object_ref (top.widget ()->window));
    event->key.keyval = keyval;
    event->key.state = state;
    return event;
  };

  // Three queued Shift+Right presses and the current one: 100 at once.
  widget_test::process_events ();
  // Built after the event queue has been emptied, so that only the presses queued below are added
  // to it.
  GdkEvent *current = key (GDK_Right, GDK_SHIFT_MASK);
  for (int i = 0; i < 3; i++)
    {
      GdkEvent *queued = key (GDK_Right, GDK_SHIFT_MASK);
      gdk_event_put (queued);
      // Putting an event on the queue copies it, so the test still frees its own.
      gdk_event_free (queued);
    }
  // The handler takes the matching presses waiting in the queue together with this one. With Shift
  // a press counts 25 pixels, so 4 presses move the layer by 100 in one step.
  active_tool->arrow_keys_func (active_tool, &current->key, &display.d);
  gdk_event_free (current);
  int ox, oy;
  vesk_drawable_offsets (&layer->drawable, &ox, &oy);
  EXPECT_EQ (ox, 100);
  EXPECT_EQ (oy, 0);

  // Alt moves the outline; NumLock does not stop the keys.
  current = key (GDK_Down, GDK_MOD1_MASK | GDK_MOD2_MASK);
  active_tool->arrow_keys_func (active_tool, &current->key, &display.d);
  gdk_event_free (current);
  int x1, y1, x2, y2;
  ASSERT_TRUE (mask_box (img, &x1, &y1, &x2, &y2));
  // Without Shift a press moves by a single pixel, from 10 to 11.
  EXPECT_EQ (y1, 11);
  vesk_drawable_offsets (&layer->drawable, &ox, &oy);
  EXPECT_EQ (oy, 0);
  EXPECT_EQ (img->group_count, 0);

  // Unmatched keys move nothing.
  current = key (GDK_Left, GDK_CONTROL_MASK);
  // An entry holds a key, the modifiers it needs and its step. The key matches here, but Control
  // is held where none is wanted, so nothing is counted.
  const ArrowKeyDelta keys[] = { { GDK_Left, 0, -1 } };
  EXPECT_EQ (edit_selection_count_arrow_keys (&current->key, keys), 0);
  gdk_event_free (current);
}

} // namespace
