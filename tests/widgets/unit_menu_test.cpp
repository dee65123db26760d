// Unit menu: label formats, the order and indices of its items with and
// without pixels, percent and user units, setting units from the program,
// choosing them with the pointer, and the unit selection dialog.

#include "widgets/veskunitmenu.h"
#include "widget_test_support.h"

#include "config/veskunit.h"
#include "support/test_support.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Last: Xlib defines names that the test framework uses.
#include <gdk/gdkx.h>

using widget_test::Owned;
using widget_test::SignalCounter;
using widget_test::translated;

namespace {

class UnitMenu : public testing::Test
{
protected:
  void SetUp () override
  {
    cm = vesk_unit_new_user_unit ("centimeters", 2.54, 2, "cm", "cm", "centimeter",
                                  "centimeters");
    furlong = vesk_unit_new_user_unit ("furlongs", 1.0 / 7920.0, 6, "fur", "fur", "furlong",
                                       "furlongs");
  }
  void TearDown () override { vesk_unit_free_user_units (); }

  gint cm = -1, furlong = -1;
};

std::vector<GtkWidget *>
items_of (GtkWidget *gum)
{
  GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (gum));
  GList *children = gtk_container_get_children (GTK_CONTAINER (menu));
  std::vector<GtkWidget *> items;
  for (GList *l = children; l; l = l->next)
    items.push_back (GTK_WIDGET (l->data));
  g_list_free (children);
  return items;
}

// The option menu shows the chosen item's label in its own place.
std::string
label_of (GtkWidget *gum, GtkWidget *item)
{
  if (GTK_IS_SEPARATOR_MENU_ITEM (item))
    return "-";
  GtkWidget *child = gtk_bin_get_child (GTK_BIN (item));
  if (!child)
    child = gtk_bin_get_child (GTK_BIN (gum));
  return GTK_IS_LABEL (child) ? gtk_label_get_text (GTK_LABEL (child)) : "?";
}

std::vector<std::string>
labels (GtkWidget *gum)
{
  std::vector<std::string> result;
  for (GtkWidget *item : items_of (gum))
    result.push_back (label_of (gum, item));
  return result;
}

gint
history (GtkWidget *gum)
{
  return gtk_option_menu_get_history (GTK_OPTION_MENU (gum));
}

// What the user picks through the menu: the item is selected, then activated.
void
choose (GtkWidget *gum, size_t index)
{
  GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (gum));
  GtkWidget *item = items_of (gum).at (index);
  gtk_menu_shell_select_item (GTK_MENU_SHELL (menu), item);
  gtk_menu_shell_activate_item (GTK_MENU_SHELL (menu), item, TRUE);
  widget_test::process_events ();
}

void
put_event (GdkEventType type, GdkWindow *window, guint32 time)
{
  GdkEvent *event = gdk_event_new (type);
  if (type == GDK_ENTER_NOTIFY)
    {
      event->crossing.window = GDK_WINDOW (g_object_ref (window));
      event->crossing.send_event = TRUE;
      event->crossing.time = time;
      event->crossing.x = event->crossing.y = 2;
      event->crossing.mode = GDK_CROSSING_NORMAL;
      event->crossing.detail = GDK_NOTIFY_NONLINEAR;
    }
  else
    {
      event->button.window = GDK_WINDOW (g_object_ref (window));
      event->button.send_event = TRUE;
      event->button.time = time;
      event->button.x = event->button.y = 2;
      event->button.button = 1;
      event->button.device = gdk_device_get_core_pointer ();
    }
  gdk_event_put (event);
  gdk_event_free (event);
  widget_test::process_events ();
}

// The same with real events: a press on the option menu pops the menu up,
// the pointer enters the item and Return picks it.  Another test programme
// on the shared server may hold the keyboard for a moment (a button
// activated from the keyboard grabs it for a quarter second).  The menu then
// cannot take its grabs and stays down, though still holding the toolkit's
// own grab: it is put down properly and the press is tried again.
void
pick_by_events (GtkWidget *gum, size_t index)
{
  widget_test::PointerGrabLock lock;
  GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (gum));
  GtkWidget *popup = GTK_MENU (menu)->toplevel;
  guint32 time = 0;
  for (int attempt = 0; attempt < 100; attempt++)
    {
      time = gdk_x11_get_server_time (gum->window);
      put_event (GDK_BUTTON_PRESS, GTK_BUTTON (gum)->event_window, time);
      if (gtk_widget_get_visible (popup))
        break;
      gtk_menu_shell_deactivate (GTK_MENU_SHELL (menu));
      g_usleep (20000);
    }
  ASSERT_TRUE (gtk_widget_get_visible (popup));
  put_event (GDK_BUTTON_RELEASE, GTK_BUTTON (gum)->event_window, time + 10);
  ASSERT_TRUE (widget_test::wait_for ([&] { return gtk_widget_get_mapped (menu); }));
  GdkWindow *item_window = GTK_MENU_ITEM (items_of (gum).at (index))->event_window;
  ASSERT_NE (item_window, nullptr);
  put_event (GDK_ENTER_NOTIFY, item_window, time + 1000);
  widget_test::send_key (menu, GDK_KEY_Return);
  EXPECT_FALSE (gtk_widget_get_visible (popup));
}

TEST_F (UnitMenu, LabelFormats)
{
  struct Case { const char *format; gint unit; const char *label; };
  const Case cases[] = {
    { "%p (%a)", UNIT_MM, "millimeters (mm)" },
    { "%f", UNIT_POINT, "72.000000" },
    { "%%", UNIT_INCH, "%" },
    { "100%% of %s", UNIT_PICA, "100% of pica" },
    { "%y", UNIT_INCH, "''" },
    { "pixels/%a", UNIT_MM, "pixels/mm" },
    { "%s, %p: %y", UNIT_END, "centimeter, centimeters: cm" },
    { "(%f)", UNIT_END, "(2.540000)" },
    { "%a", UNIT_PERCENT, "%" },
    { "", UNIT_INCH, "" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.format);
      EXPECT_STREQ (vesk_unit_menu_build_string (c.format, c.unit), c.label);
    }
}

TEST_F (UnitMenu, LabelFormatFaults)
{
  vesk_test::LogCapture log;
  EXPECT_STREQ (vesk_unit_menu_build_string ("in %a%", UNIT_INCH), "in in");
  EXPECT_TRUE (log.contains ("unit-menu-format string ended within %-sequence"));
  EXPECT_STREQ (vesk_unit_menu_build_string ("a%qb", UNIT_INCH), "ab");
  EXPECT_TRUE (log.contains ("unit-menu-format contains unknown format sequence '%q'"));

  // The percent unit has no factor: the database answers that of inches.
  log.clear ();
  EXPECT_STREQ (vesk_unit_menu_build_string ("%f", UNIT_PERCENT), "1.000000");
  EXPECT_TRUE (log.contains ("assertion `(unit >= UNIT_PIXEL)"));

  // Labels stop at 63 bytes, also inside a piece, and at a whole character.
  const std::string long_text (70, 'x');
  EXPECT_EQ (std::string (vesk_unit_menu_build_string (long_text.c_str (), UNIT_INCH)),
             std::string (63, 'x'));
  std::string cut;
  for (int i = 0; i < 6; i++)
    cut += "millimeters";
  EXPECT_EQ (std::string (vesk_unit_menu_build_string ("%p%p%p%p%p%p", UNIT_MM)),
             cut.substr (0, 63));
  const std::string umlauts = std::string (62, 'u') + "\xc3\xbc\xc3\xbc";
  const gint odd = vesk_unit_new_user_unit ("odd", 1.0, 2, nullptr, nullptr, nullptr,
                                            umlauts.c_str ());
  EXPECT_EQ (std::string (vesk_unit_menu_build_string ("%p", odd)), std::string (62, 'u'));
  // Missing texts of a user unit give nothing.
  EXPECT_STREQ (vesk_unit_menu_build_string ("[%y%a%s]", odd), "[]");
}

TEST_F (UnitMenu, ItemsInOrder)
{
  const std::string more = translated ("More...");
  const std::vector<std::string> lengths = { "in", "mm", "pt", "pc" };
  auto join = [] (std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert (a.end (), b.begin (), b.end ());
    return a;
  };

  struct Case
  {
    gboolean pixels, percent, custom;
    gint unit;
    std::vector<std::string> items;
    gint shown;
  };
  const Case cases[] = {
    { TRUE, TRUE, TRUE, UNIT_INCH, join (join ({ "px", "%", "-" }, lengths), { "-", more }), 3 },
    { TRUE, TRUE, FALSE, UNIT_PIXEL, join ({ "px", "%", "-" }, lengths), 0 },
    { TRUE, TRUE, FALSE, UNIT_PERCENT, join ({ "px", "%", "-" }, lengths), 1 },
    { TRUE, TRUE, FALSE, UNIT_END, join (join ({ "px", "%", "-" }, lengths), { "-", "cm", "-", more }), 8 },
    { FALSE, FALSE, FALSE, UNIT_INCH, lengths, 0 },
    { FALSE, FALSE, FALSE, UNIT_PICA, lengths, 3 },
    { FALSE, FALSE, TRUE, UNIT_END + 1, join (lengths, { "-", "fur", "-", more }), 5 },
    { TRUE, FALSE, FALSE, UNIT_MM, join ({ "px", "-" }, lengths), 3 },
    { FALSE, TRUE, FALSE, UNIT_PERCENT, join ({ "%", "-" }, lengths), 0 },
    { FALSE, TRUE, FALSE, UNIT_MM, join ({ "%", "-" }, lengths), 3 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << "pixels " << c.pixels << " percent " << c.percent
                                        << " unit " << c.unit);
      Owned gum (vesk_unit_menu_new ("%a", c.unit, c.pixels, c.percent, c.custom));
      ASSERT_TRUE (VESK_IS_UNIT_MENU (gum.get ()));
      EXPECT_EQ (labels (gum.get ()), c.items);
      EXPECT_EQ (history (gum.get ()), c.shown);
      EXPECT_EQ (label_of (gum.get (), items_of (gum.get ())[size_t (c.shown)]),
                 vesk_unit_menu_build_string ("%a", c.unit));
      EXPECT_EQ (vesk_unit_menu_get_unit (VESK_UNIT_MENU (gum.get ())), c.unit);

      // Every item carries its unit; "More..." one past percent.
      for (GtkWidget *item : items_of (gum.get ()))
        {
          if (GTK_IS_SEPARATOR_MENU_ITEM (item))
            continue;
          const gint unit = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (item),
                                                                VESK_UNIT_MENU_DATA_KEY));
          const std::string label = label_of (gum.get (), item);
          if (label == more)
            EXPECT_EQ (unit, UNIT_PERCENT + 1);
          else
            EXPECT_EQ (label, vesk_unit_menu_build_string ("%a", unit));
        }
    }
}

TEST_F (UnitMenu, SettingUnitsFromTheProgram)
{
  Owned owner (vesk_unit_menu_new ("%a", UNIT_INCH, TRUE, TRUE, TRUE));
  GtkWidget *gum = owner.get ();
  auto *self = VESK_UNIT_MENU (gum);
  SignalCounter changes;
  changes.connect (gum, "unit_changed");

  vesk_unit_menu_set_unit (self, UNIT_MM);
  EXPECT_EQ (history (gum), 4);
  vesk_unit_menu_set_unit (self, UNIT_PERCENT);
  EXPECT_EQ (history (gum), 1);

  // A user unit gets a place of its own before "More..."; a second one
  // takes that place.
  const size_t plain = items_of (gum).size ();
  vesk_unit_menu_set_unit (self, cm);
  EXPECT_EQ (items_of (gum).size (), plain + 2);
  EXPECT_EQ (history (gum), 8);
  EXPECT_EQ (label_of (gum, items_of (gum)[8]), "cm");
  vesk_unit_menu_set_unit (self, furlong);
  EXPECT_EQ (items_of (gum).size (), plain + 2);
  EXPECT_EQ (history (gum), 8);
  EXPECT_EQ (labels (gum)[7], "-");
  EXPECT_EQ (label_of (gum, items_of (gum)[8]), "fur");
  EXPECT_EQ (labels (gum).back (), translated ("More..."));

  // Leaving the user unit keeps its item; coming back reuses it.
  vesk_unit_menu_set_unit (self, UNIT_PIXEL);
  EXPECT_EQ (history (gum), 0);
  vesk_unit_menu_set_unit (self, furlong);
  EXPECT_EQ (items_of (gum).size (), plain + 2);
  EXPECT_EQ (history (gum), 8);
  EXPECT_EQ (changes.count, 0) << "setting a unit emits nothing";

  // A menu without "More..." finds its user unit item all the same.
  Owned bare (vesk_unit_menu_new ("%a", UNIT_INCH, FALSE, FALSE, FALSE));
  for (gint unit : { cm, furlong, furlong, gint (UNIT_MM), cm })
    vesk_unit_menu_set_unit (VESK_UNIT_MENU (bare.get ()), unit);
  EXPECT_EQ (labels (bare.get ()),
             (std::vector<std::string> { "in", "mm", "pt", "pc", "-", "cm" }));
  EXPECT_EQ (history (bare.get ()), 5);
}

TEST_F (UnitMenu, RefusedUnits)
{
  vesk_test::LogCapture log;
  EXPECT_EQ (vesk_unit_menu_new ("%a", UNIT_END + 2, TRUE, TRUE, TRUE), nullptr);
  EXPECT_TRUE (log.contains ("assertion `(unit >= UNIT_PIXEL) && (unit < "
                             "vesk_unit_get_number_of_units ()) || (unit == UNIT_PERCENT)' "
                             "failed."));
  EXPECT_EQ (vesk_unit_menu_new ("%a", -1, TRUE, TRUE, TRUE), nullptr);

  Owned gum (vesk_unit_menu_new ("%a", UNIT_INCH, FALSE, FALSE, TRUE));
  auto *self = VESK_UNIT_MENU (gum.get ());
  for (gint unit : { gint (UNIT_PIXEL), gint (UNIT_PERCENT), UNIT_END + 2, -3 })
    {
      SCOPED_TRACE (unit);
      log.clear ();
      vesk_unit_menu_set_unit (self, unit);
      EXPECT_TRUE (log.contains ("assertion `((unit >= UNIT_PIXEL) && ((unit > UNIT_PIXEL) || "
                                 "gum->show_pixels) && (unit < vesk_unit_get_number_of_units "
                                 "())) || ((unit == UNIT_PERCENT) && gum->show_percent)' "
                                 "failed."));
      EXPECT_EQ (vesk_unit_menu_get_unit (self), UNIT_INCH);
      EXPECT_EQ (history (gum.get ()), 0);
    }

  log.clear ();
  EXPECT_EQ (vesk_unit_menu_get_unit (nullptr), UNIT_INCH);
  EXPECT_TRUE (log.contains ("assertion `VESK_IS_UNIT_MENU (gum)' failed."));
}

TEST_F (UnitMenu, ChoosingUnits)
{
  widget_test::Toplevel top;
  GtkWidget *gum = vesk_unit_menu_new ("%p", UNIT_INCH, TRUE, TRUE, TRUE);
  gtk_container_add (GTK_CONTAINER (top.widget ()), gum);
  top.show_and_wait ();
  SignalCounter changes;
  changes.connect (gum, "unit_changed");

  choose (gum, 4);
  EXPECT_EQ (vesk_unit_menu_get_unit (VESK_UNIT_MENU (gum)), UNIT_MM);
  EXPECT_EQ (history (gum), 4);
  EXPECT_EQ (changes.count, 1);

  // The current unit again changes nothing.
  choose (gum, 4);
  EXPECT_EQ (changes.count, 1);

  pick_by_events (gum, 1);
  EXPECT_EQ (vesk_unit_menu_get_unit (VESK_UNIT_MENU (gum)), UNIT_PERCENT);
  EXPECT_EQ (changes.count, 2);
  EXPECT_EQ (std::string (gtk_label_get_text (GTK_LABEL (gtk_bin_get_child (GTK_BIN (gum))))),
             "percent");
}

TEST_F (UnitMenu, SelectionDialog)
{
  widget_test::Toplevel top;
  GtkWidget *gum = vesk_unit_menu_new ("%p", UNIT_MM, FALSE, FALSE, TRUE);
  auto *self = VESK_UNIT_MENU (gum);
  gtk_container_add (GTK_CONTAINER (top.widget ()), gum);
  top.show_and_wait ();
  SignalCounter changes;
  changes.connect (gum, "unit_changed");
  const size_t more = items_of (gum).size () - 1;

  // "More..." opens the dialog and leaves the unit and the shown item alone.
  pick_by_events (gum, more);
  EXPECT_EQ (changes.count, 0);
  EXPECT_EQ (vesk_unit_menu_get_unit (self), UNIT_MM);
  EXPECT_EQ (history (gum), 1);
  ASSERT_TRUE (GTK_IS_DIALOG (self->selection));
  GtkWidget *dialog = self->selection;
  EXPECT_TRUE (gtk_widget_get_visible (dialog));
  EXPECT_EQ (std::string (gtk_window_get_title (GTK_WINDOW (dialog))),
             translated ("Unit Selection"));
  EXPECT_STREQ (GTK_WINDOW (dialog)->wmclass_name, "unit_selection");
  EXPECT_STREQ (GTK_WINDOW (dialog)->wmclass_class, "Vesk");

  // One row per user unit, labelled in the menu's format.
  GtkCList *clist = GTK_CLIST (self->clist);
  EXPECT_EQ (std::string (gtk_clist_get_column_title (clist, 0)), translated ("Unit "));
  EXPECT_EQ (std::string (gtk_clist_get_column_title (clist, 1)), translated ("Factor"));
  ASSERT_EQ (clist->rows, 2);
  gchar *text = nullptr;
  gtk_clist_get_text (clist, 0, 0, &text);
  EXPECT_STREQ (text, "centimeters");
  gtk_clist_get_text (clist, 1, 1, &text);
  EXPECT_STREQ (text, "(0.000126)");
  EXPECT_EQ (GPOINTER_TO_INT (gtk_clist_get_row_data (clist, 1)), furlong);

  // A second "More..." keeps the open dialog.
  choose (gum, more);
  EXPECT_EQ (self->selection, dialog);

  // "Select" sets the unit of the chosen row and closes.
  GtkWidget *select = widget_test::find_button (dialog, translated ("Select"));
  GtkWidget *close = widget_test::find_button (dialog, translated ("Close"));
  ASSERT_NE (select, nullptr);
  ASSERT_NE (close, nullptr);
  EXPECT_EQ (GTK_WINDOW (dialog)->default_widget, close);
  gtk_clist_select_row (clist, 1, 0);
  g_object_add_weak_pointer (G_OBJECT (dialog), reinterpret_cast<gpointer *> (&dialog));
  gtk_button_clicked (GTK_BUTTON (select));
  EXPECT_EQ (dialog, nullptr);
  EXPECT_EQ (self->selection, nullptr);
  EXPECT_EQ (self->clist, nullptr);
  EXPECT_EQ (changes.count, 1);
  EXPECT_EQ (vesk_unit_menu_get_unit (self), furlong);
  EXPECT_EQ (history (gum), 5);
  EXPECT_EQ (label_of (gum, items_of (gum)[5]), "furlongs");

  // Opened again, the dialog has the current user unit selected.
  choose (gum, items_of (gum).size () - 1);
  ASSERT_NE (self->selection, nullptr);
  ASSERT_NE (GTK_CLIST (self->clist)->selection, nullptr);
  EXPECT_EQ (GPOINTER_TO_INT (GTK_CLIST (self->clist)->selection->data), 1);

  // "Close", the window's close button, another unit from the menu, and
  // hiding the menu each close it.
  gtk_button_clicked (GTK_BUTTON (widget_test::find_button (self->selection, translated ("Close"))));
  EXPECT_EQ (self->selection, nullptr);

  choose (gum, items_of (gum).size () - 1);
  ASSERT_NE (self->selection, nullptr);
  widget_test::wait_for ([&] { return gtk_widget_get_realized (self->selection); });
  EXPECT_TRUE (widget_test::send_delete (self->selection));
  EXPECT_EQ (self->selection, nullptr);

  choose (gum, items_of (gum).size () - 1);
  ASSERT_NE (self->selection, nullptr);
  choose (gum, 0);
  EXPECT_EQ (self->selection, nullptr);
  EXPECT_EQ (vesk_unit_menu_get_unit (self), UNIT_INCH);
  EXPECT_EQ (changes.count, 2);

  choose (gum, items_of (gum).size () - 1);
  ASSERT_NE (self->selection, nullptr);
  gtk_widget_hide (gum);
  EXPECT_EQ (self->selection, nullptr);

  // Destroying the menu takes the dialog with it.
  gtk_widget_show (gum);
  widget_test::wait_for ([&] { return gtk_widget_get_mapped (gum); });
  choose (gum, items_of (gum).size () - 1);
  dialog = self->selection;
  ASSERT_NE (dialog, nullptr);
  g_object_add_weak_pointer (G_OBJECT (dialog), reinterpret_cast<gpointer *> (&dialog));
  gtk_widget_destroy (gum);
  EXPECT_EQ (dialog, nullptr);
}

} // namespace
