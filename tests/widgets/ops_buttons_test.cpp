// Ops button rows: presses with modifiers choose the extended action for
// the next click, keyboard activation and plain rows run the plain action,
// radio rows keep one button active.

#include "widgets/ops_buttons.h"
#include "widget_test_support.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using widget_test::send_button_event;
using widget_test::translated;

namespace {

// Builds a row of two buttons from a table, sends it presses, clicks and keyboard activation, and
// checks which callbacks ran. Each callback is an instance of one template that appends its name
// and the widget it got to two global lists, which OpsRow empties once the row is on screen. Tests
// then compare those lists, or the toggle state for radio rows. ops_button_box_new fills in the
// table's widget fields, so the table has to be read through the same OpsRow that built the row.
const char *picture_xpm[] = {
  "4 3 2 1",
  "  c None",
  "# c #000000",
  "#  #",
  " ## ",
  "#  #",
};

// Global because the callbacks are plain functions, and the template ignores its data argument.
// Entry i here belongs to entry i of call_widgets.
std::vector<std::string> calls;
std::vector<GtkWidget *> call_widgets;

// The name is a template argument, so each name yields a separate function whose address can go
// into the callback tables.
template <const char *Name>
void
action (GtkWidget *widget, gpointer)
{
  calls.push_back (Name);
  call_widgets.push_back (widget);
}

// Named arrays are needed because a string literal can't be a template argument.
constexpr char plain_name[] = "plain";
constexpr char shift_name[] = "shift";
constexpr char control_name[] = "control";
constexpr char shift_control_name[] = "shift+control";
constexpr char other_name[] = "other";

// The slots stand for Shift, Control, Alt and Shift+Control in that order. The Alt slot is left
// null to test the fallback to the plain action.
OpsButtonCallback extended[4] = { action<shift_name>, action<control_name>, nullptr,
                                  action<shift_control_name> };

// Owns the window, the tooltips and the button table for one test. The table ends with an all-null
// row, and its second row has no extended actions.
struct OpsRow
{
  widget_test::Toplevel top;
  GtkTooltips *tooltips = gtk_tooltips_new ();
  OpsButtonRow table[3] = {
    { picture_xpm, action<plain_name>, extended, "Raise layer", nullptr, OPS_MOD_NONE },
    { picture_xpm, action<other_name>, nullptr, "no such text", nullptr, OPS_MOD_NONE },
    { nullptr, nullptr, nullptr, nullptr, nullptr, OPS_MOD_NONE },
  };
  GtkWidget *box;

  explicit OpsRow (OpsButtonKind kind)
  {
    // GtkTooltips starts with a floating reference. Sinking it gives this struct a reference of
    // its own, which the destructor drops.
    g_object_ref_sink (tooltips);
    box = ops_button_box_new (top.widget (), tooltips, table, kind);
    gtk_container_add (GTK_CONTAINER (top.widget ()), box);
    top.show_and_wait ();
    // Anything recorded while the row was built and shown is dropped, so the lists hold just what
    // the test itself triggers.
    calls.clear ();
    call_widgets.clear ();
  }
  ~OpsRow () { g_object_unref (tooltips); }

  // A press with the modifiers held, the click, then the release.
  void click (int index, guint state)
  {
    GtkWidget *button = table[index].widget;
    // The press has to come before the click, because gtk_button_clicked carries no modifier
    // state. The tests expect one call per click, so the release must not run an action again.
    send_button_event (button, GDK_BUTTON_PRESS, 1, state);
    gtk_button_clicked (GTK_BUTTON (button));
    send_button_event (button, GDK_BUTTON_RELEASE, 1, state);
  }
};

TEST (OpsButtons, ModifiersChooseTheAction)
{
  OpsRow row (OPS_KIND_PLAIN);
  GtkWidget *button = row.table[0].widget;

  // Alt added to Shift or to Control changes nothing: Shift+Alt still runs the shift action. After
  // each click the row's modifier must be back at none, or it would leak into the next case.
  struct Case { guint state; const char *action; };
  const Case cases[] = {
    { 0, plain_name },
    { GDK_SHIFT_MASK, shift_name },
    { GDK_SHIFT_MASK | GDK_MOD1_MASK, shift_name },
    { GDK_CONTROL_MASK, control_name },
    { GDK_CONTROL_MASK | GDK_MOD1_MASK, control_name },
    { GDK_SHIFT_MASK | GDK_CONTROL_MASK, shift_control_name },
    // The Alt slot is empty: the plain action runs.
    { GDK_MOD1_MASK, plain_name },
  };
  for (const Case &c : cases)
    {
      calls.clear ();
      row.click (0, c.state);
      EXPECT_EQ (calls, std::vector<std::string> { c.action }) << "state " << c.state;
      EXPECT_EQ (row.table[0].modifier, OPS_MOD_NONE);
    }
  EXPECT_EQ (call_widgets.back (), button);

  // After a Control-click the next plain click is plain again, and keyboard
  // activation, which brings no press, always is.
  calls.clear ();
  row.click (0, GDK_CONTROL_MASK);
  row.click (0, 0);
  gtk_widget_activate (button);
  // GTK emits the clicked signal of a keyboard activation after a short timeout, so the third call
  // has to be waited for.
  ASSERT_TRUE (widget_test::wait_for ([] { return calls.size () == 3; }));
  EXPECT_EQ (calls, (std::vector<std::string> { control_name, plain_name, plain_name }));
}

TEST (OpsButtons, PlainRowsPicturesTipsAndSensitivity)
{
  OpsRow row (OPS_KIND_PLAIN);

  // A row without extended actions ignores modifiers; its callback is an
  // object slot without object.
  row.click (1, GDK_SHIFT_MASK);
  EXPECT_EQ (calls, std::vector<std::string> { other_name });
  EXPECT_EQ (call_widgets.back (), nullptr);

  for (int i = 0; i < 2; i++)
    {
      GtkWidget *button = row.table[i].widget;
      ASSERT_TRUE (GTK_IS_BUTTON (button));
      EXPECT_EQ (gtk_widget_get_parent (button), row.box);
      GtkWidget *inner = gtk_bin_get_child (GTK_BIN (button));
      GList *images = gtk_container_get_children (GTK_CONTAINER (inner));
      // The button's child is a container with just the picture in it, as this row has no labels.
      // The list is freed after use, but the image still belongs to the container.
      ASSERT_EQ (g_list_length (images), 1u);
      GdkPixbuf *pixbuf = gtk_image_get_pixbuf (GTK_IMAGE (images->data));
      g_list_free (images);
      ASSERT_NE (pixbuf, nullptr);
      EXPECT_EQ (gdk_pixbuf_get_width (pixbuf), 4);
      EXPECT_EQ (gdk_pixbuf_get_height (pixbuf), 3);
      // The picture's "None" colour becomes transparency, so the pixbuf must keep an alpha
      // channel.
      EXPECT_TRUE (gdk_pixbuf_get_has_alpha (pixbuf));
    }
  GtkTooltipsData *tip = gtk_tooltips_data_get (row.table[0].widget);
  ASSERT_NE (tip, nullptr);
  EXPECT_EQ (std::string (tip->tip_text), translated ("Raise layer"));

  ops_button_box_set_insensitive (row.table);
  EXPECT_FALSE (gtk_widget_get_sensitive (row.table[0].widget));
  EXPECT_FALSE (gtk_widget_get_sensitive (row.table[1].widget));

  vesk_test::LogCapture log;
  // A null table is refused with a logged assertion and a null result. The capture has to exist
  // before the call to catch the message.
  EXPECT_EQ (ops_button_box_new (nullptr, nullptr, nullptr, OPS_KIND_PLAIN), nullptr);
  EXPECT_TRUE (log.contains ("assertion `ops_button != NULL' failed."));
}

TEST (OpsButtons, RadioRowKeepsOneButtonActive)
{
  OpsRow row (OPS_KIND_RADIO);
  auto *first = GTK_TOGGLE_BUTTON (row.table[0].widget);
  auto *second = GTK_TOGGLE_BUTTON (row.table[1].widget);
  // Mode FALSE means that no radio indicator is drawn, so the buttons look like ordinary ones. The
  // first button of the row starts active.
  EXPECT_FALSE (gtk_toggle_button_get_mode (first));
  EXPECT_TRUE (gtk_toggle_button_get_active (first));
  EXPECT_FALSE (gtk_toggle_button_get_active (second));

  row.click (1, 0);
  EXPECT_FALSE (gtk_toggle_button_get_active (first));
  EXPECT_TRUE (gtk_toggle_button_get_active (second));
  row.click (1, 0);
  EXPECT_TRUE (gtk_toggle_button_get_active (second)) << "clicking the active one keeps it";
  EXPECT_FALSE (gtk_toggle_button_get_active (first));
}

} // namespace
