// Size entry: its layout, conversions between values and pixels across
// units, resolutions and percentages, bounds in both directions, typed
// input and the signals it emits, two entries chained the way the new-image
// dialog chains its size and resolutions, and its refusals.

#include "widgets/vesksizeentry.h"
#include "widget_test_support.h"

#include "config/veskunit.h"
#include "support/test_support.h"
#include "widgets/vesk_chain_button.h"
#include "widgets/veskunitmenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using widget_test::Owned;
using widget_test::SignalCounter;

namespace {

// Checks the size entry, in which every field pairs a value shown in a chosen unit with a
// reference value, the refval: pixels for REFVAL_SIZE, pixels per inch for REFVAL_RESOLUTION, and
// an unrelated number for REFVAL_NONE. Tests set one side through the setters or by typing, then
// compare the other side, the spin buttons, the digits and the signal counts. Conversions depend
// on the field's resolution and, for percentages, on its size range, so tests set these before the
// numbers that rely on them. The fixture registers two user units for each test and removes them
// afterwards. NewImageEntries joins two entries by a signal handler to test them working together.
class SizeEntry : public testing::Test
{
protected:
  void SetUp () override
  {
    // The order of registration matters: the tests reach this unit as UNIT_END and the next one as
    // UNIT_END + 1.
    cm = vesk_unit_new_user_unit ("centimeters", 2.54, 2, "cm", "cm", "centimeter",
                                  "centimeters");
    // A factor of 0 cannot be used in a division; SizeConversions expects such a unit to convert
    // as inches do.
    broken = vesk_unit_new_user_unit ("broken", 0.0, 2, "b", "b", "broken", "broken");
  }
  // Removing the units lets the next test's SetUp register its own from UNIT_END again.
  void TearDown () override { vesk_unit_free_user_units (); }

  gint cm = -1, broken = -1;
};

// The pointer is borrowed: it is good only as long as the Owned that holds the widget.
VeskSizeEntry *
gse_of (const Owned &owned)
{
  return VESK_SIZE_ENTRY (owned.get ());
}

// The list order is the field order, with field 0 at the head. An index past the end gives null,
// so callers stay below number_of_fields.
SizeField *
field_of (VeskSizeEntry *gse, int i)
{
  return static_cast<SizeField *> (g_slist_nth_data (gse->fields, guint (i)));
}

// Setting the text alone leaves the adjustment as it was. Activating the widget, as the Enter key
// does, makes the spin button parse the text and change its value, which is what the entry reacts
// to.
void
type_into (GtkWidget *spinbutton, const char *text)
{
  gtk_entry_set_text (GTK_ENTRY (spinbutton), text);
  gtk_widget_activate (spinbutton);
}

// Reads the adjustment and not the text, because the text is rounded to the digits shown and would
// hide small conversion errors.
gdouble
shown (GtkWidget *spinbutton)
{
  return gtk_adjustment_get_value (gtk_spin_button_get_adjustment (GTK_SPIN_BUTTON (spinbutton)));
}

guint
digits (GtkWidget *spinbutton)
{
  return gtk_spin_button_get_digits (GTK_SPIN_BUTTON (spinbutton));
}

struct Attach
{
  guint left, top;
};

// Child properties are written through untyped pointers, so the fields of Attach must be guint as
// the table's attach properties are, and the list must end with null.
Attach
attach_of (GtkWidget *table, GtkWidget *child)
{
  Attach a {};
  gtk_container_child_get (GTK_CONTAINER (table), child, "left-attach", &a.left, "top-attach",
                           &a.top, nullptr);
  return a;
}

TEST_F (SizeEntry, Layout)
{
  // Both menu options are asked for together with a row of reference values; the checks below show
  // which of these requests is honoured.
  Owned two (vesk_size_entry_new (2, UNIT_INCH, "%a", TRUE, TRUE, TRUE, 75, REFVAL_SIZE));
  VeskSizeEntry *gse = gse_of (two);
  ASSERT_EQ (gse->number_of_fields, 2);
  guint rows = 0, columns = 0;
  g_object_get (two.get (), "n-rows", &rows, "n-columns", &columns, nullptr);
  EXPECT_EQ (rows, 4u);
  EXPECT_EQ (columns, 6u);
  for (int i = 0; i < 2; i++)
    {
      SizeField *gsf = field_of (gse, i);
      // Field i stands in column i + 1, its pixels on row 1 directly above its value on row 2. The
      // unit menu shares the value row, to the right of the last field.
      EXPECT_EQ (attach_of (two.get (), gsf->value_spinbutton).left, guint (i) + 1);
      EXPECT_EQ (attach_of (two.get (), gsf->value_spinbutton).top, 2u);
      EXPECT_EQ (attach_of (two.get (), gsf->refval_spinbutton).left, guint (i) + 1);
      EXPECT_EQ (attach_of (two.get (), gsf->refval_spinbutton).top, 1u);
      gint width = 0;
      gtk_widget_get_size_request (gsf->value_spinbutton, &width, nullptr);
      EXPECT_EQ (width, 75);
      EXPECT_EQ (digits (gsf->value_spinbutton), 3u) << "inches: 2 digits shown with 3";
      EXPECT_EQ (digits (gsf->refval_spinbutton), 0u);
    }
  EXPECT_EQ (attach_of (two.get (), gse->unitmenu).left, 4u);
  EXPECT_EQ (attach_of (two.get (), gse->unitmenu).top, 2u);
  // A row of pixel values leaves pixels out of the menu.
  EXPECT_FALSE (gse->menu_show_pixels);
  EXPECT_TRUE (gse->menu_show_percent);
  EXPECT_FALSE (VESK_UNIT_MENU (gse->unitmenu)->show_pixels);
  EXPECT_TRUE (VESK_UNIT_MENU (gse->unitmenu)->show_percent);

  // Resolutions come in neither pixels nor percent.
  Owned resolution (vesk_size_entry_new (1, UNIT_INCH, "%a", TRUE, TRUE, FALSE, 75,
                                         REFVAL_RESOLUTION));
  EXPECT_FALSE (gse_of (resolution)->menu_show_pixels);
  EXPECT_FALSE (gse_of (resolution)->menu_show_percent);
  // Reference values of a resolution start with 3 digits, whereas pixels of a size start with 0.
  EXPECT_EQ (field_of (gse_of (resolution), 0)->refval_digits, 3);

  // Without fields there is only the unit menu, and nothing to focus.
  Owned none (vesk_size_entry_new (0, UNIT_MM, "%a", TRUE, TRUE, FALSE, 75, REFVAL_SIZE));
  GList *children = gtk_container_get_children (GTK_CONTAINER (none.get ()));
  EXPECT_EQ (g_list_length (children), 1u);
  EXPECT_EQ (children->data, gse_of (none)->unitmenu);
  // gtk_container_get_children returns a new list of borrowed widgets, so the list is freed and
  // the children are not.
  g_list_free (children);
  // There is no result to compare: the call only has to return when no field exists.
  vesk_size_entry_grab_focus (gse_of (none));

  // Capturing starts here so that the messages of the two refused constructions below are
  // collected.
  vesk_test::LogCapture log;
  EXPECT_EQ (vesk_size_entry_new (17, UNIT_INCH, "%a", TRUE, TRUE, FALSE, 75, REFVAL_SIZE),
             nullptr);
  EXPECT_TRUE (log.contains (
    "assertion `(number_of_fields >= 0) && (number_of_fields <= 16)' failed."));
  // The fixture registers only two user units, so UNIT_END + 7 names no unit.
  EXPECT_EQ (vesk_size_entry_new (1, UNIT_END + 7, "%a", TRUE, TRUE, FALSE, 75, REFVAL_SIZE),
             nullptr);
}

// Runs each unit in both directions. Lengths convert as pixels = value / units per inch *
// resolution, for example 25.4 mm / 25.4 * 72 = 72. Percentages ignore the resolution and use the
// size range instead.
TEST_F (SizeEntry, SizeConversions)
{
  struct Case
  {
    const char *name;
    gint unit;
    // The size bounds are the pixels that 0 % and 100 % stand for. With 100 to 300, 50 % is 100 +
    // 0.5 * 200 = 200 pixels, and 150 pixels are (150 - 100) / 200 = 25 %.
    gdouble resolution, size_lower, size_upper;
    gdouble value, refval;          // a value set and the pixels it gives
    gdouble refval_in, value_out;   // pixels set and the value they give
    // Decimals the value must show in this unit; for pixels these are the reference digits, 0 by
    // default for a size.
    guint digits;
  };
  const Case cases[] = {
    { "inches", UNIT_INCH, 72, 0, 100, 2, 144, 36, 0.5, 3 },
    { "millimeters", UNIT_MM, 72, 0, 100, 25.4, 72, 144, 50.8, 2 },
    { "points", UNIT_POINT, 144, 0, 100, 72, 144, 36, 18, 1 },
    { "picas", UNIT_PICA, 72, 0, 100, 6, 72, 12, 1, 2 },
    { "pixels", UNIT_PIXEL, 300, 0, 100, 37, 37, 12.5, 12.5, 0 },
    { "percent", UNIT_PERCENT, 72, 0, 200, 50, 100, 150, 75, 2 },
    { "percent of an offset range", UNIT_PERCENT, 72, 100, 300, 50, 200, 150, 25, 2 },
    { "user unit", UNIT_END, 100, 0, 100, 2.54, 100, 50, 1.27, 3 },
    { "user unit of factor 0, as inches", UNIT_END + 1, 72, 0, 100, 2, 144, 36, 0.5, 3 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      // No row of reference values is requested, since that would take pixels out of the menu and
      // make the pixel case impossible.
      Owned owned (vesk_size_entry_new (1, UNIT_PIXEL, "%a", TRUE, TRUE, FALSE, 75, REFVAL_SIZE));
      VeskSizeEntry *gse = gse_of (owned);
      SizeField *gsf = field_of (gse, 0);
      vesk_size_entry_set_unit (gse, c.unit);
      ASSERT_EQ (vesk_size_entry_get_unit (gse), c.unit);
      // Resolution and size range come before the numbers, because changing either afterwards
      // would alter the pair just set.
      vesk_size_entry_set_resolution (gse, 0, c.resolution, FALSE);
      vesk_size_entry_set_size (gse, 0, c.size_lower, c.size_upper);

      vesk_size_entry_set_value (gse, 0, c.value);
      EXPECT_NEAR (vesk_size_entry_get_refval (gse, 0), c.refval, 1e-9);
      EXPECT_NEAR (shown (gsf->value_spinbutton), c.value, 1e-9);
      // The reverse direction starts from different pixels than the value above gave, so a field
      // that failed to update would be noticed.
      vesk_size_entry_set_refval (gse, 0, c.refval_in);
      EXPECT_NEAR (vesk_size_entry_get_value (gse, 0), c.value_out, 1e-9);
      EXPECT_NEAR (shown (gsf->value_spinbutton), c.value_out, 1e-9);
      EXPECT_EQ (digits (gsf->value_spinbutton), c.digits);
    }
}

TEST_F (SizeEntry, ChangingTheUnitKeepsThePixels)
{
  widget_test::Toplevel top;
  GtkWidget *widget = vesk_size_entry_new (1, UNIT_INCH, "%p", FALSE, FALSE, TRUE, 75,
                                           REFVAL_SIZE);
  auto *gse = VESK_SIZE_ENTRY (widget);
  gtk_container_add (GTK_CONTAINER (top.widget ()), widget);
  top.show_and_wait ();
  SizeField *gsf = field_of (gse, 0);
  // With 72 pixels per inch, the 2 inches set next are 144 pixels, the amount that must survive
  // each change of unit.
  vesk_size_entry_set_resolution (gse, 0, 72, FALSE);
  vesk_size_entry_set_value (gse, 0, 2);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 144);
  EXPECT_DOUBLE_EQ (shown (gsf->refval_spinbutton), 144);

  // Connected after the setup, so the counts cover only what the menu and the later calls cause.
  SignalCounter units, values, refvals;
  units.connect (widget, "unit_changed");
  values.connect (widget, "value_changed");
  refvals.connect (widget, "refval_changed");

  // The user picks millimeters in the menu: in, mm, pt, pc, -, More...
  GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (gse->unitmenu));
  GList *items = gtk_container_get_children (GTK_CONTAINER (menu));
  GtkWidget *mm = GTK_WIDGET (g_list_nth_data (items, 1));
  g_list_free (items);
  // Selecting and then activating the item follows the path of a real choice in the menu, which is
  // what makes the entry emit unit_changed.
  gtk_menu_shell_select_item (GTK_MENU_SHELL (menu), mm);
  gtk_menu_shell_activate_item (GTK_MENU_SHELL (menu), mm, TRUE);
  EXPECT_EQ (units.count, 1);
  EXPECT_EQ (vesk_size_entry_get_unit (gse), UNIT_MM);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 144);
  EXPECT_NEAR (vesk_size_entry_get_value (gse, 0), 50.8, 1e-9);
  EXPECT_NEAR (shown (gsf->value_spinbutton), 50.8, 1e-9);
  EXPECT_EQ (digits (gsf->value_spinbutton), 2u);
  // The shown number went from 2 to 50.8, yet no length or pixel count changed, so neither of the
  // other signals may fire.
  EXPECT_EQ (values.count, 0);
  EXPECT_EQ (refvals.count, 0);

  // From the program: no signal.
  vesk_size_entry_set_unit (gse, UNIT_POINT);
  EXPECT_EQ (units.count, 1);
  // This 144 is in points, 2 inches of 72 points each; that it equals the pixel count is due to
  // the resolution of 72.
  EXPECT_NEAR (vesk_size_entry_get_value (gse, 0), 144, 1e-9);
  EXPECT_EQ (digits (gsf->value_spinbutton), 1u);
  EXPECT_EQ (vesk_unit_menu_get_unit (VESK_UNIT_MENU (gse->unitmenu)), UNIT_POINT);
}

// A resolution is a number per unit, so it converts the opposite way to a length: the refval per
// inch is divided by the units in an inch. 72 per inch is 72 / 72 = 1 per point.
TEST_F (SizeEntry, ResolutionsInUnits)
{
  Owned owned (vesk_size_entry_new (1, UNIT_INCH, "pixels/%a", FALSE, FALSE, FALSE, 75,
                                    REFVAL_RESOLUTION));
  VeskSizeEntry *gse = gse_of (owned);
  SizeField *gsf = field_of (gse, 0);
  vesk_size_entry_set_value (gse, 0, 72);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 72);

  // The smaller the unit, the smaller the number per unit and the more digits it takes to show it:
  // 3 per inch, 4 per millimeter, 5 per point.
  struct Case { gint unit; gdouble value; guint digits; };
  const Case cases[] = {
    { UNIT_MM, 72 / 25.4, 4 },
    { UNIT_POINT, 1, 5 },
    { UNIT_PICA, 12, 4 },
    { UNIT_END, 72 / 2.54, 3 },
    { UNIT_INCH, 72, 3 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.unit);
      vesk_size_entry_set_unit (gse, c.unit);
      EXPECT_NEAR (vesk_size_entry_get_value (gse, 0), c.value, 1e-9);
      // The refval has to stay exactly 72 through the whole chain of units, so switching back and
      // forth may not add up rounding errors.
      EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 72);
      EXPECT_EQ (digits (gsf->value_spinbutton), c.digits);
    }

  // A value in pixels per millimeter gives pixels per inch.
  vesk_size_entry_set_unit (gse, UNIT_MM);
  // 10 pixels in each millimeter make 10 * 25.4 = 254 in an inch.
  vesk_size_entry_set_value (gse, 0, 10);
  EXPECT_NEAR (vesk_size_entry_get_refval (gse, 0), 254, 1e-9);

  // Made in millimeters, the field shows as many digits as after a change.
  Owned in_mm (vesk_size_entry_new (1, UNIT_MM, "pixels/%a", FALSE, FALSE, FALSE, 75,
                                    REFVAL_RESOLUTION));
  // The constructor and vesk_size_entry_set_unit must agree on the digits; the loop above expects
  // 4 for millimeters too.
  EXPECT_EQ (digits (field_of (gse_of (in_mm), 0)->value_spinbutton), 4u);
}

TEST_F (SizeEntry, Bounds)
{
  // Percent is allowed in the menu because the later part of the test switches to it.
  Owned owned (vesk_size_entry_new (1, UNIT_INCH, "%a", FALSE, TRUE, TRUE, 75, REFVAL_SIZE));
  VeskSizeEntry *gse = gse_of (owned);
  SizeField *gsf = field_of (gse, 0);
  // 100 pixels per inch makes the derived bounds easy to follow: 1 to 10 inches are 100 to 1000
  // pixels.
  vesk_size_entry_set_resolution (gse, 0, 100, FALSE);

  vesk_size_entry_set_value_boundaries (gse, 0, 1, 10);
  EXPECT_DOUBLE_EQ (gsf->refval_lower, 100);
  EXPECT_DOUBLE_EQ (gsf->refval_upper, 1000);
  GtkAdjustment *refval_adj = GTK_ADJUSTMENT (gsf->refval_adjustment);
  EXPECT_DOUBLE_EQ (gtk_adjustment_get_lower (refval_adj), 100);
  EXPECT_DOUBLE_EQ (gtk_adjustment_get_upper (refval_adj), 1000);
  // New bounds also correct the current number: the field still held 0, which is raised to the
  // lower bound.
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 1) << "0 is below the new bounds";

  // A number out of range is limited and not refused, and the other side follows the limited
  // number: 1000 pixels are 10 inches.
  vesk_size_entry_set_refval (gse, 0, 5000);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 1000);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 10);
  vesk_size_entry_set_value (gse, 0, 0.5);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 1);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 100);

  // Pixel bounds give value bounds; both follow a change of unit.
  vesk_size_entry_set_refval_boundaries (gse, 0, 50, 200);
  EXPECT_DOUBLE_EQ (gsf->value_lower, 0.5);
  EXPECT_DOUBLE_EQ (gsf->value_upper, 2);
  // The current 100 pixels lie within 50 to 200, so the new bounds leave them alone.
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 100);
  vesk_size_entry_set_unit (gse, UNIT_MM);
  // The pixel bounds stay and the value bounds are converted: 0.5 inch is 12.7 mm and 2 inches are
  // 50.8 mm.
  EXPECT_NEAR (gsf->value_lower, 12.7, 1e-9);
  EXPECT_NEAR (gsf->value_upper, 50.8, 1e-9);
  EXPECT_NEAR (vesk_size_entry_get_value (gse, 0), 25.4, 1e-9);
  GtkAdjustment *value_adj = GTK_ADJUSTMENT (gsf->value_adjustment);
  EXPECT_NEAR (gtk_adjustment_get_upper (value_adj), 50.8, 1e-9);

  // In percent, the bounds follow the size that 100 % stands for.
  vesk_size_entry_set_unit (gse, UNIT_PERCENT);
  vesk_size_entry_set_size (gse, 0, 0, 400);
  // The pixels stay at 100 with bounds 50 and 200, so of 400 pixels these are 25 %, 12.5 % and 50
  // %.
  EXPECT_DOUBLE_EQ (gsf->value_lower, 12.5);
  EXPECT_DOUBLE_EQ (gsf->value_upper, 50);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 25);
  vesk_size_entry_set_size (gse, 0, 0, 100);
  // The same 200 pixels are 200 % once 100 % means 100 pixels; a percentage may exceed 100.
  EXPECT_DOUBLE_EQ (gsf->value_upper, 200);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 100);

  // 0 % and 100 % meeting leave every number finite.
  vesk_size_entry_set_size (gse, 0, 150, 150);
  vesk_size_entry_set_refval (gse, 0, 120);
  // The plain formula would divide 120 - 150 by a range of 0; the value is expected to be 0
  // instead.
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 0);
  EXPECT_TRUE (std::isfinite (gsf->value_lower) && std::isfinite (gsf->value_upper));
  vesk_size_entry_set_value (gse, 0, 30);
  // With an empty range any percentage lands on the same spot: 150 + 30 % of 0 = 150.
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 150);

  vesk_test::LogCapture log;
  vesk_size_entry_set_value_boundaries (gse, 0, 5, 1);
  vesk_size_entry_set_refval_boundaries (gse, 0, 5, 1);
  vesk_size_entry_set_size (gse, 0, 5, 1);
  // One message for each of the three calls, as each passes a lower bound of 5 above an upper
  // bound of 1.
  EXPECT_EQ (log.messages ().size (), 3u);
  EXPECT_TRUE (log.contains ("assertion `lower <= upper' failed."));
  // A refused call changes nothing: the lower pixel bound is still the 50 set earlier.
  EXPECT_DOUBLE_EQ (gsf->refval_lower, 50);
}

// The last argument of vesk_size_entry_set_resolution picks what survives a new resolution: TRUE
// keeps the pixels and recomputes the length, FALSE keeps the length and recomputes the pixels.
TEST_F (SizeEntry, ResolutionKeepsLengthOrPixels)
{
  Owned owned (vesk_size_entry_new (1, UNIT_INCH, "%a", TRUE, TRUE, FALSE, 75, REFVAL_SIZE));
  VeskSizeEntry *gse = gse_of (owned);
  vesk_size_entry_set_resolution (gse, 0, 72, FALSE);
  vesk_size_entry_set_value (gse, 0, 2);
  ASSERT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 144);

  // Pixels are kept: 144 pixels at 144 per inch are 1 inch instead of 2.
  vesk_size_entry_set_resolution (gse, 0, 144, TRUE);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 144);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 1);

  // The length is kept: 1 inch at 72 per inch is 72 pixels, so going back to the first resolution
  // does not restore the first state of 2 inches and 144 pixels.
  vesk_size_entry_set_resolution (gse, 0, 72, FALSE);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 1);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 72);

  vesk_test::LogCapture log;
  vesk_size_entry_set_resolution (gse, 0, 0.0, FALSE);
  EXPECT_TRUE (log.contains ("assertion `resolution > 0.0' failed."));
  // The refused 0 must not be stored, since turning pixels into lengths divides by the resolution.
  EXPECT_DOUBLE_EQ (field_of (gse, 0)->resolution, 72);
}

TEST_F (SizeEntry, TypedNumbersAndSignals)
{
  widget_test::Toplevel top;
  GtkWidget *widget = vesk_size_entry_new (1, UNIT_INCH, "%a", FALSE, FALSE, TRUE, 75,
                                           REFVAL_SIZE);
  auto *gse = VESK_SIZE_ENTRY (widget);
  gtk_container_add (GTK_CONTAINER (top.widget ()), widget);
  top.show_and_wait ();
  SizeField *gsf = field_of (gse, 0);
  vesk_size_entry_set_resolution (gse, 0, 72, FALSE);

  SignalCounter values, refvals;
  values.connect (widget, "value_changed");
  refvals.connect (widget, "refval_changed");

  type_into (gsf->value_spinbutton, "3");
  // Only the side that was typed into signals, although the pixels moved as well, to 3 * 72 = 216.
  EXPECT_EQ (values.count, 1);
  EXPECT_EQ (refvals.count, 0);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 216);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (gsf->refval_spinbutton)), "216");

  type_into (gsf->refval_spinbutton, "36");
  EXPECT_EQ (refvals.count, 1);
  EXPECT_EQ (values.count, 1);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 0.5);
  // The text is checked besides the number, to show that the other spin button was redrawn with
  // its 3 digits.
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (gsf->value_spinbutton)), "0.500");

  // The setters signal only what changes what is shown.
  vesk_size_entry_set_value (gse, 0, 0.5);
  vesk_size_entry_set_refval (gse, 0, 36);
  EXPECT_EQ (values.count, 1);
  EXPECT_EQ (refvals.count, 1);
  // Setters that do change the number signal just like typing does; 2 inches are 144 pixels, so
  // the 288 set afterwards is a change again.
  vesk_size_entry_set_value (gse, 0, 2);
  EXPECT_EQ (values.count, 2);
  vesk_size_entry_set_refval (gse, 0, 288);
  EXPECT_EQ (refvals.count, 2);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 4);

  vesk_size_entry_grab_focus (gse);
  // With a row of reference values the focus goes to the pixels of the first field, not to its
  // value.
  EXPECT_EQ (gtk_window_get_focus (top.window ()), gsf->refval_spinbutton);

  // The spin buttons draw no shadow around their arrows.
  GtkShadowType shadow = GTK_SHADOW_ETCHED_OUT;
  gtk_widget_style_get (gsf->value_spinbutton, "shadow-type", &shadow, nullptr);
  EXPECT_EQ (shadow, GTK_SHADOW_NONE);
}

// In pixels the value and the refval are the same number, so the value has to show as many digits
// as the reference digits say.
TEST_F (SizeEntry, PixelsShowReferenceDigits)
{
  Owned owned (vesk_size_entry_new (1, UNIT_PIXEL, "%a", TRUE, TRUE, FALSE, 75, REFVAL_SIZE));
  VeskSizeEntry *gse = gse_of (owned);
  SizeField *gsf = field_of (gse, 0);
  EXPECT_EQ (digits (gsf->value_spinbutton), 0u);
  vesk_size_entry_set_refval_digits (gse, 0, 2);
  EXPECT_EQ (digits (gsf->value_spinbutton), 2u);
  // No resolution was set, and none matters here: 12.25 must reach both sides unconverted.
  type_into (gsf->value_spinbutton, "12.25");
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 12.25);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse, 0), 12.25);

  // Another unit shows its own digits; back in pixels the reference digits
  // return.
  vesk_size_entry_set_unit (gse, UNIT_MM);
  EXPECT_EQ (digits (gsf->value_spinbutton), 2u);
  vesk_size_entry_set_unit (gse, UNIT_INCH);
  // Millimeters show 2 digits, the same as the reference digits; inches with 3 prove that the
  // unit's own digits are in use.
  EXPECT_EQ (digits (gsf->value_spinbutton), 3u);
  vesk_size_entry_set_unit (gse, UNIT_PIXEL);
  EXPECT_EQ (digits (gsf->value_spinbutton), 2u);

  // Independent numbers keep their own digits and do not follow each other.
  Owned none (vesk_size_entry_new (1, UNIT_PIXEL, "%a", TRUE, TRUE, FALSE, 75, REFVAL_NONE));
  SizeField *plain = field_of (gse_of (none), 0);
  EXPECT_EQ (digits (plain->value_spinbutton), 3u);
  vesk_size_entry_set_value (gse_of (none), 0, 7);
  vesk_size_entry_set_unit (gse_of (none), UNIT_MM);
  // With REFVAL_NONE a change of unit converts nothing: 7 stays 7 and the refval keeps its own 0.
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse_of (none), 0), 7);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (gse_of (none), 0), 0);
  EXPECT_EQ (digits (plain->value_spinbutton), 3u);
}

// The new-image dialog's arrangement: a size entry of adopted spin buttons
// (width and height, pixels on the row above) and a resolution entry whose
// X field is adopted, linked by a chain button.
struct NewImageEntries
{
  GtkWidget *size = nullptr;
  GtkWidget *resolution = nullptr;
  GtkWidget *chain = nullptr;
  // Index 0 is the spin button for the value in the unit, index 1 the one for the pixels.
  GtkWidget *width[2] {}, *height[2] {}, *xres = nullptr;
  // The resolutions after the last synchronisation. Comparing with them tells which of the two
  // fields was edited.
  gdouble last_xres = 0, last_yres = 0;
  // Above 0 while resolution_changed sets fields itself, so that a signal caused by its own
  // setters returns at once.
  int updating = 0;

  // Returns a spin button with a floating reference, which a container takes over or the caller
  // sinks. The page size is 0, as any other would lower the highest value that can be reached.
  static GtkWidget *spin (gdouble value, gdouble lower, gdouble upper)
  {
    GtkObject *adj = gtk_adjustment_new (value, lower, upper, 1, 10, 0);
    return gtk_spin_button_new (GTK_ADJUSTMENT (adj), 1, 2);
  }

  // Equal resolutions while chained; the image keeps its pixels.
  static void resolution_changed (GtkWidget *, gpointer data)
  {
    auto *self = static_cast<NewImageEntries *> (data);
    if (self->updating)
      return;
    self->updating++;
    auto *res = VESK_SIZE_ENTRY (self->resolution);
    gdouble xres = vesk_size_entry_get_refval (res, 0);
    gdouble yres = vesk_size_entry_get_refval (res, 1);
    if (vesk_chain_button_get_active (VESK_CHAIN_BUTTON (self->chain)))
      {
        // If X differs from its last known number it was the edited one and Y copies it; otherwise
        // X copies Y. Starting from 72 and 144, typing 300 into X finds 300 != 72 and sets Y to
        // 300.
        if (xres != self->last_xres)
          vesk_size_entry_set_refval (res, 1, yres = xres);
        else
          vesk_size_entry_set_refval (res, 0, xres = yres);
      }
    // Stored after the copying, so the next call compares with what the fields really hold.
    self->last_xres = xres;
    self->last_yres = yres;
    auto *size = VESK_SIZE_ENTRY (self->size);
    // TRUE keeps the pixels of the image, so a new resolution shows up as different lengths.
    vesk_size_entry_set_resolution (size, 0, xres, TRUE);
    vesk_size_entry_set_resolution (size, 1, yres, TRUE);
    self->updating--;
  }

  // Builds the widgets, adopts the spin buttons, sets bounds and then numbers, and connects the
  // handler last.
  void build (GtkWidget *box)
  {
    size = vesk_size_entry_new (0, UNIT_INCH, "%a", FALSE, FALSE, TRUE, 75, REFVAL_SIZE);
    // The range of 0 to 1 is a placeholder; the bounds are set once the entries have adopted the
    // buttons.
    for (GtkWidget **pair : { width, height })
      for (int i = 0; i < 2; i++)
        pair[i] = spin (0, 0, 1);
    GtkTable *table = GTK_TABLE (size);
    gtk_table_attach_defaults (table, width[1], 1, 2, 0, 1);
    gtk_table_attach_defaults (table, height[1], 1, 2, 1, 2);
    gtk_table_attach_defaults (table, width[0], 2, 3, 0, 1);
    gtk_table_attach_defaults (table, height[0], 2, 3, 1, 2);
    // Height first, so that the width becomes field 0.
    vesk_size_entry_add_field (VESK_SIZE_ENTRY (size), GTK_SPIN_BUTTON (height[0]),
                               GTK_SPIN_BUTTON (height[1]));
    vesk_size_entry_add_field (VESK_SIZE_ENTRY (size), GTK_SPIN_BUTTON (width[0]),
                               GTK_SPIN_BUTTON (width[1]));

    // The single field made here is Y: adopting xres below puts X in front of it as field 0 and
    // moves Y to field 1.
    resolution = vesk_size_entry_new (1, UNIT_INCH, "pixels/%a", FALSE, FALSE, FALSE, 75,
                                      REFVAL_RESOLUTION);
    xres = spin (0, 0, 1);
    gtk_table_attach_defaults (GTK_TABLE (resolution), xres, 0, 1, 2, 3);
    // This entry has no row of reference values, so it accepts null for the second spin button.
    vesk_size_entry_add_field (VESK_SIZE_ENTRY (resolution), GTK_SPIN_BUTTON (xres), nullptr);

    chain = vesk_chain_button_new (SIDE_RIGHT);
    vesk_chain_button_set_active (VESK_CHAIN_BUTTON (chain), TRUE);
    for (GtkWidget *w : { size, resolution, chain })
      gtk_box_pack_start (GTK_BOX (box), w, FALSE, FALSE, 0);

    auto *res = VESK_SIZE_ENTRY (resolution);
    auto *sz = VESK_SIZE_ENTRY (size);
    // Bounds come before the numbers because the setters limit a number to the bounds in force.
    for (int i = 0; i < 2; i++)
      {
        vesk_size_entry_set_value_boundaries (res, i, 1.0 / 65536, 65536);
        vesk_size_entry_set_refval_boundaries (sz, i, 1, 16777216);
      }
    vesk_size_entry_set_value (res, 0, 72);
    vesk_size_entry_set_value (res, 1, 144);
    // Matches the numbers just set; otherwise the first edit of Y would look like an edit of X and
    // be overwritten.
    last_xres = 72;
    last_yres = 144;
    // The resolutions are needed before the pixels: 144 / 72 and 288 / 144 both come out as 2
    // inches.
    vesk_size_entry_set_resolution (sz, 0, 72, FALSE);
    vesk_size_entry_set_resolution (sz, 1, 144, FALSE);
    vesk_size_entry_set_refval (sz, 0, 144);
    vesk_size_entry_set_refval (sz, 1, 288);
    // Connected only now, since with the chain active the different starting resolutions 72 and
    // 144 would have been made equal.
    g_signal_connect (resolution, "value_changed", G_CALLBACK (resolution_changed), this);
  }
};

TEST_F (SizeEntry, ChainedResolutions)
{
  widget_test::Toplevel top;
  GtkWidget *box = gtk_vbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (top.widget ()), box);
  // The signal handler receives the address of this object, so it must stay in place while the
  // resolution fields are being changed.
  NewImageEntries entries;
  entries.build (box);
  top.show_and_wait ();
  auto *size = VESK_SIZE_ENTRY (entries.size);
  auto *res = VESK_SIZE_ENTRY (entries.resolution);

  // Adopted spin buttons: the last one added is field 0.
  ASSERT_EQ (size->number_of_fields, 2);
  EXPECT_EQ (field_of (size, 0)->value_spinbutton, entries.width[0]);
  EXPECT_EQ (field_of (size, 1)->refval_spinbutton, entries.height[1]);
  EXPECT_EQ (field_of (res, 0)->value_spinbutton, entries.xres);
  // The buttons were made with 2 digits; adoption replaced these with 3 for inches and 0 for
  // pixels.
  EXPECT_EQ (digits (entries.width[0]), 3u);
  EXPECT_EQ (digits (entries.width[1]), 0u);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (size, 0), 2);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (size, 1), 2);

  // Typing a new X resolution takes Y along; the pixels stay, the lengths
  // follow.
  type_into (entries.xres, "300");
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (res, 0), 300);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (res, 1), 300);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (size, 0), 144);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (size, 1), 288);
  // 144 / 300 = 0.48 and 288 / 300 = 0.96: the handler passed the new resolution on to both size
  // fields.
  EXPECT_NEAR (vesk_size_entry_get_value (size, 0), 0.48, 1e-9);
  EXPECT_NEAR (vesk_size_entry_get_value (size, 1), 0.96, 1e-9);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (entries.height[0])), "0.960");

  // Resolutions in pixels per millimeter: both fields, the same digits.
  vesk_size_entry_set_unit (res, UNIT_MM);
  for (int i = 0; i < 2; i++)
    {
      SizeField *gsf = field_of (res, i);
      EXPECT_NEAR (vesk_size_entry_get_value (res, i), 300 / 25.4, 1e-9);
      EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (res, i), 300);
      EXPECT_EQ (digits (gsf->value_spinbutton), 4u);
    }
  // 300 / 25.4 = 11.81102..., cut to the 4 digits of a resolution in millimeters.
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (entries.xres)), "11.8110");

  // Broken, the chain lets Y go its own way.
  gtk_button_clicked (GTK_BUTTON (VESK_CHAIN_BUTTON (entries.chain)->button));
  ASSERT_FALSE (vesk_chain_button_get_active (VESK_CHAIN_BUTTON (entries.chain)));
  type_into (field_of (res, 1)->value_spinbutton, "5");
  // 5 pixels per millimeter are 5 * 25.4 = 127 per inch.
  EXPECT_NEAR (vesk_size_entry_get_refval (res, 1), 127, 1e-9);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (res, 0), 300);
  // The handler still runs with the chain broken and passes each resolution on separately: the
  // height follows the 127, the width keeps its 144 / 300 inches.
  EXPECT_NEAR (vesk_size_entry_get_value (size, 1), 288 / 127.0, 1e-9);
  EXPECT_NEAR (vesk_size_entry_get_value (size, 0), 0.48, 1e-9);
}

TEST_F (SizeEntry, AdoptedSpinButtonsOutliveTheEntry)
{
  GtkWidget *spin = NewImageEntries::spin (1, 0, 10);
  // The entry is not the parent of this button, so the test holds its own reference to keep it
  // alive past the entry.
  g_object_ref_sink (spin);
  {
    Owned owned (vesk_size_entry_new (0, UNIT_INCH, "%a", TRUE, TRUE, FALSE, 75, REFVAL_SIZE));
    vesk_size_entry_add_field (gse_of (owned), GTK_SPIN_BUTTON (spin), nullptr);
  }
  // The entry is gone by now. A handler it left on the button or its adjustment would run here
  // with a freed entry, so getting past this line is the check.
  gtk_spin_button_set_value (GTK_SPIN_BUTTON (spin), 5);
  gtk_widget_destroy (spin);
  g_object_unref (spin);
}

TEST_F (SizeEntry, Refusals)
{
  // Shows reference values, so pixels are not in its menu and adding a field requires a second
  // spin button; two of the cases rely on this.
  Owned owned (vesk_size_entry_new (1, UNIT_INCH, "%a", FALSE, TRUE, TRUE, 75, REFVAL_SIZE));
  VeskSizeEntry *gse = gse_of (owned);
  // A resolution entry, used for the percent case because its menu leaves percent out.
  Owned resolution (vesk_size_entry_new (1, UNIT_INCH, "%a", FALSE, FALSE, FALSE, 75,
                                         REFVAL_RESOLUTION));
  GtkWidget *spin = NewImageEntries::spin (1, 0, 10);
  g_object_ref_sink (spin);

  vesk_test::LogCapture log;
  // A refused getter still returns a number: 0 for a value, 1 for a refval and inches for the
  // unit.
  EXPECT_EQ (vesk_size_entry_get_value (nullptr, 0), 0.0);
  EXPECT_EQ (vesk_size_entry_get_refval (nullptr, 0), 1.0);
  EXPECT_EQ (vesk_size_entry_get_unit (nullptr), UNIT_INCH);
  EXPECT_TRUE (log.contains ("assertion `VESK_IS_SIZE_ENTRY (gse)' failed."));
  log.clear ();
  // With one field, index 1 is just past the end and -1 just before the start. Both getters and
  // the setter each log one message.
  EXPECT_EQ (vesk_size_entry_get_value (gse, 1), 0.0);
  EXPECT_EQ (vesk_size_entry_get_refval (gse, -1), 1.0);
  vesk_size_entry_set_value (gse, 1, 3);
  EXPECT_EQ (log.messages ().size (), 3u);
  EXPECT_TRUE (log.contains ("assertion `(field >= 0) && (field < gse->number_of_fields)' failed."));

  // Pairs the text of a check with a call that breaks it. The lambdas capture nothing, so they
  // convert to plain function pointers, and they get the size entry, the resolution entry and the
  // spare spin button as arguments.
  struct Case { const char *check; void (*call) (VeskSizeEntry *, VeskSizeEntry *, GtkWidget *); };
  const Case cases[] = {
    { "(digits >= 0) && (digits <= 6)",
      [] (VeskSizeEntry *g, VeskSizeEntry *, GtkWidget *) { vesk_size_entry_set_refval_digits (g, 0, 7); } },
    { "gse->menu_show_pixels || (unit != UNIT_PIXEL)",
      [] (VeskSizeEntry *g, VeskSizeEntry *, GtkWidget *) { vesk_size_entry_set_unit (g, UNIT_PIXEL); } },
    { "gse->menu_show_percent || (unit != UNIT_PERCENT)",
      [] (VeskSizeEntry *, VeskSizeEntry *r, GtkWidget *) { vesk_size_entry_set_unit (r, UNIT_PERCENT); } },
    { "value_spinbutton != NULL",
      [] (VeskSizeEntry *g, VeskSizeEntry *, GtkWidget *) { vesk_size_entry_add_field (g, nullptr, nullptr); } },
    { "refval_spinbutton != NULL",
      [] (VeskSizeEntry *g, VeskSizeEntry *, GtkWidget *s) { vesk_size_entry_add_field (g, GTK_SPIN_BUTTON (s), nullptr); } },
    { "((unit >= UNIT_PIXEL) && ((unit > UNIT_PIXEL) || gum->show_pixels)",
      [] (VeskSizeEntry *g, VeskSizeEntry *, GtkWidget *) { vesk_size_entry_set_unit (g, UNIT_END + 3); } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.check);
      log.clear ();
      c.call (gse, VESK_SIZE_ENTRY (resolution.get ()), spin);
      // Only the start of the message is compared, so a case may give just the beginning of a long
      // condition, as the last one does.
      EXPECT_TRUE (log.contains (std::string ("assertion `") + c.check));
      // Exactly one message shows that the call stopped at its first failed check and did not run
      // into others.
      EXPECT_EQ (log.messages ().size (), 1u);
    }
  // After all refusals the entry still has its one field, its unit and its reference digits.
  EXPECT_EQ (gse->number_of_fields, 1);
  EXPECT_EQ (vesk_size_entry_get_unit (gse), UNIT_INCH);
  EXPECT_EQ (field_of (gse, 0)->refval_digits, 0);
  gtk_widget_destroy (spin);
  g_object_unref (spin);
}

} // namespace
