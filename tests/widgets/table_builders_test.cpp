// Button rows and menus built from tables: what is made, in which order,
// which row learns its widget, and which callbacks and accelerators are
// connected.

#include "widgets/button_row.h"
#include "widgets/menu_table.h"
#include "widget_test_support.h"

#include <gdk/gdkkeysyms.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using widget_test::translated;

namespace {

// Filled by record_call in the order the callbacks run. The tests compare the whole vector, so a
// missing, extra or misplaced call fails. Each test clears it first, because it outlives them.
std::vector<std::string> calls;

// The data pointer must be a C string. The tables pass string literals, which stay valid for as
// long as a widget may call back.
void
record_call (GtkWidget *, gpointer data)
{
  calls.push_back (static_cast<const char *> (data));
}

std::string
button_label (GtkWidget *button)
{
  return gtk_button_get_label (GTK_BUTTON (button));
}

// A menu item keeps its text in a child label. An item without one, or with another kind of child,
// gives an empty string instead of a failed cast.
std::string
item_label (GtkWidget *item)
{
  GtkWidget *child = gtk_bin_get_child (GTK_BIN (item));
  return child && GTK_IS_LABEL (child) ? gtk_label_get_text (GTK_LABEL (child)) : "";
}

// Only the list cells belong to the caller and are freed here; the widgets stay with the
// container, so the result is valid only while they live.
std::vector<GtkWidget *>
children_of (GtkWidget *container)
{
  GList *list = gtk_container_get_children (GTK_CONTAINER (container));
  std::vector<GtkWidget *> result;
  for (GList *l = list; l; l = l->next)
    result.push_back (GTK_WIDGET (l->data));
  g_list_free (list);
  return result;
}

TEST (ButtonRow, SecondTableAppendsToTheSameBox)
{
  calls.clear ();
  GtkWidget *dialog = gtk_dialog_new ();
  ButtonRowItem first[] = {
    { "OK", record_call, gpointer ("ok"), nullptr },
    { "Cancel", record_call, gpointer ("cancel"), nullptr },
  };
  ButtonRowItem second[] = {
    { "Close", nullptr, nullptr, nullptr },
  };
  // The last argument is the index of the default button: 1 picks "Cancel".
  make_button_row (dialog, first, 2, 1);
  make_button_row (dialog, second, 1, 5);

  GtkWidget *action_area = GTK_DIALOG (dialog)->action_area;
  EXPECT_EQ (gtk_container_get_border_width (GTK_CONTAINER (action_area)), 2u);
  EXPECT_FALSE (gtk_box_get_homogeneous (GTK_BOX (action_area)));
  std::vector<GtkWidget *> boxes = children_of (action_area);
  // The second call must find the box the first one made; a second box would make this 2.
  ASSERT_EQ (boxes.size (), 1u);
  EXPECT_TRUE (GTK_IS_HBUTTON_BOX (boxes[0]));
  EXPECT_EQ (gtk_box_get_spacing (GTK_BOX (boxes[0])), 4);

  std::vector<GtkWidget *> buttons = children_of (boxes[0]);
  ASSERT_EQ (buttons.size (), 3u);
  // The builder stores each new widget in its table row, which is how callers reach a button
  // later.
  EXPECT_EQ (buttons[0], first[0].widget);
  EXPECT_EQ (buttons[1], first[1].widget);
  EXPECT_EQ (buttons[2], second[0].widget);
  EXPECT_EQ (button_label (buttons[0]), translated ("OK"));
  EXPECT_EQ (button_label (buttons[2]), translated ("Close"));
  for (GtkWidget *b : buttons)
    {
      EXPECT_TRUE (gtk_widget_get_can_default (b));
      EXPECT_TRUE (gtk_widget_get_visible (b));
    }
  EXPECT_FALSE (gtk_widget_has_default (buttons[0]));
  // The default set by the first call survives the second one, whose index is out of range.
  EXPECT_TRUE (gtk_widget_has_default (buttons[1]));
  // Index 5 matched no row of the second table.
  EXPECT_FALSE (gtk_widget_has_default (buttons[2]));

  gtk_button_clicked (GTK_BUTTON (buttons[1]));
  // "Close" has no callback, so this click adds nothing and only "cancel" and "ok" are recorded,
  // in click order.
  gtk_button_clicked (GTK_BUTTON (buttons[2]));
  gtk_button_clicked (GTK_BUTTON (buttons[0]));
  EXPECT_EQ (calls, (std::vector<std::string> { "cancel", "ok" }));
  gtk_widget_destroy (dialog);
}

TEST (MenuTable, ItemsSeparatorsAcceleratorsAndSubmenus)
{
  calls.clear ();
  GtkAccelGroup *group = gtk_accel_group_new ();
  // A row with a null label ends the table; no count is passed.
  MenuTableItem submenu[] = {
    { "Redo", GDK_r, GDK_CONTROL_MASK, record_call, gpointer ("redo"), nullptr, nullptr },
    { nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr },
  };
  // The separator row carries a key and a callback on purpose: the key must be dropped, but the
  // callback must still be connected.
  MenuTableItem table[] = {
    { "Open", GDK_o, GDK_CONTROL_MASK, record_call, gpointer ("open"), nullptr, nullptr },
    { "-", GDK_s, GDK_CONTROL_MASK, record_call, gpointer ("separator"), nullptr, nullptr },
    { "Undo", 0, 0, nullptr, nullptr, submenu, nullptr },
    { "Not in the catalogue", 0, 0, nullptr, nullptr, nullptr, nullptr },
    { nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr },
  };
  GtkWidget *menu = make_menu_from_table (table, group);
  // A new menu has a floating reference. Sinking it gives the test a reference of its own, so the
  // pointer stays valid until the unref at the end.
  g_object_ref_sink (menu);

  EXPECT_FALSE (gtk_widget_get_visible (menu));
  EXPECT_EQ (gtk_menu_get_accel_group (GTK_MENU (menu)), group);
  std::vector<GtkWidget *> items = children_of (menu);
  // Four rows give four items; the closing null row makes none.
  ASSERT_EQ (items.size (), 4u);
  for (int i = 0; i < 4; i++)
    {
      EXPECT_EQ (items[i], table[i].widget) << i;
      EXPECT_TRUE (gtk_widget_get_visible (items[i])) << i;
    }
  EXPECT_EQ (item_label (items[0]), translated ("Open"));
  EXPECT_TRUE (GTK_IS_SEPARATOR_MENU_ITEM (items[1]));
  // A label without a translation is shown as written.
  EXPECT_EQ (item_label (items[3]), "Not in the catalogue");

  // Returns the number of entries for Control plus the key, and the flags of the first. The array
  // belongs to the group, so it is not freed, and it is read only when n is not 0.
  auto accelerators = [group] (guint key) {
    guint n = 0;
    GtkAccelGroupEntry *entries = gtk_accel_group_query (group, key, GDK_CONTROL_MASK, &n);
    guint flags = n ? entries[0].key.accel_flags : 0;
    return std::pair<guint, guint> (n, flags);
  };
  // Exactly one entry, shown in the menu and locked against being changed by the user at run time.
  EXPECT_EQ (accelerators (GDK_o),
             (std::pair<guint, guint> (1, GTK_ACCEL_VISIBLE | GTK_ACCEL_LOCKED)));
  EXPECT_EQ (accelerators (GDK_s).first, 0u) << "a separator never gets an accelerator";
  EXPECT_EQ (accelerators (GDK_r).first, 1u) << "submenus share the group";

  GtkWidget *sub = gtk_menu_item_get_submenu (GTK_MENU_ITEM (items[2]));
  ASSERT_TRUE (GTK_IS_MENU (sub));
  EXPECT_EQ (gtk_menu_get_accel_group (GTK_MENU (sub)), group);
  // Rows of a nested table learn their widgets too.
  ASSERT_NE (submenu[0].widget, nullptr);
  EXPECT_EQ (item_label (submenu[0].widget), translated ("Redo"));

  // Activated in an order unlike the table's, so the recorded order can come only from these
  // calls.
  gtk_menu_item_activate (GTK_MENU_ITEM (items[1]));
  gtk_menu_item_activate (GTK_MENU_ITEM (submenu[0].widget));
  gtk_menu_item_activate (GTK_MENU_ITEM (items[0]));
  EXPECT_EQ (calls, (std::vector<std::string> { "separator", "redo", "open" }));

  // Destroying takes the menu apart, then the unref gives up the test's own reference. The group
  // goes last, after the menu that uses it.
  gtk_widget_destroy (menu);
  g_object_unref (menu);
  g_object_unref (group);
}

TEST (MenuTable, WithoutGroupOrRows)
{
  calls.clear ();
  // A table with only the end row still gives a menu, with no children.
  MenuTableItem empty[] = { { nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr } };
  GtkWidget *menu = make_menu_from_table (empty, nullptr);
  g_object_ref_sink (menu);
  EXPECT_TRUE (children_of (menu).empty ());
  gtk_widget_destroy (menu);
  g_object_unref (menu);

  // An accelerator without a group is dropped; the callback still works.
  MenuTableItem table[] = {
    { "Save", GDK_s, GDK_CONTROL_MASK, record_call, gpointer ("save"), nullptr, nullptr },
    { nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr },
  };
  menu = make_menu_from_table (table, nullptr);
  g_object_ref_sink (menu);
  // A null list means that no accelerator closure is connected to the item, and leaves nothing to
  // free.
  EXPECT_EQ (gtk_widget_list_accel_closures (table[0].widget), nullptr);
  gtk_menu_item_activate (GTK_MENU_ITEM (table[0].widget));
  EXPECT_EQ (calls, (std::vector<std::string> { "save" }));
  gtk_widget_destroy (menu);
  g_object_unref (menu);
}

} // namespace
