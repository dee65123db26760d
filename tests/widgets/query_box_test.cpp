// Query boxes: each kind returns what was typed, newly allocated; Cancel,
// the window's close button and the watched signal close the box without
// calling back; size boxes answer pixels and the unit chosen.

#include "widgets/query_box.h"
#include "widget_test_support.h"

#include "config/veskunit.h"
#include "widgets/veskunitmenu.h"

#include <gtest/gtest.h>

#include <string>

using widget_test::find_widget;
using widget_test::translated;

namespace {

// Collects what a box's callback hands over. It owns value and frees it with g_free, so a later
// answer or the end of the test releases it. One Answer may serve several boxes, in which case
// calls adds up over all of them. Each test declares it before the boxes, so it outlives any
// callback they can still make.
struct Answer
{
  int calls = 0;
  GtkWidget *dialog = nullptr;
  gpointer value = nullptr;
  bool sensitive = true;
  gint unit = -1;

  ~Answer () { g_free (value); }

  // Static, so that it can be passed as a plain function pointer with the Answer as data. The
  // sensitivity and the unit are copied here because they live on the dialog, which is gone by the
  // time OK returns.
  static void record (GtkWidget *dialog, gpointer data, gpointer value)
  {
    auto *self = static_cast<Answer *> (data);
    self->calls++;
    self->dialog = dialog;
    // Drops the value of an earlier answer; on the first call this is null, which g_free accepts.
    g_free (self->value);
    self->value = value;
    self->sensitive = gtk_widget_get_sensitive (dialog);
    // Missing object data reads as null and becomes 0, so a unit of -1 means that no callback has
    // run.
    self->unit = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (dialog), SIZE_QUERY_UNIT_KEY));
  }

  // The value is untyped, so the accessor must match the kind of box: text for string boxes,
  // integer for int boxes, number for float and size boxes. All three need a callback to have run,
  // as they read through the pointer unchecked.
  std::string text () const { return static_cast<const gchar *> (value); }
  gint integer () const { return *static_cast<const gint *> (value); }
  gdouble number () const { return *static_cast<const gdouble *> (value); }
};

// Shows a box and watches it go.
struct Box
{
  GtkWidget *dialog;

  explicit Box (GtkWidget *d) : dialog (d)
  {
    // GObject sets the field to null when the dialog goes away, which is what open reports. It
    // keeps the address of this very field, so a Box has to stay where it was built; hence the
    // deleted copies below.
    g_object_add_weak_pointer (G_OBJECT (dialog), reinterpret_cast<gpointer *> (&dialog));
    gtk_widget_show (dialog);
    widget_test::wait_for ([this] { return gtk_widget_get_mapped (dialog); });
  }
  ~Box ()
  {
    // Reached with a live dialog when a test returns early through an ASSERT. Destroying it here
    // clears the weak pointer while the field still exists.
    if (dialog)
      gtk_widget_destroy (dialog);
  }
  Box (const Box &) = delete;
  Box &operator= (const Box &) = delete;

  bool open () const { return dialog != nullptr; }
  // Looks the button up by its translated label, so callers pass the English text. The search
  // starts from the dialog and therefore needs an open box.
  GtkWidget *button (const char *label) const
  {
    return widget_test::find_button (dialog, translated (label));
  }
  // Emits the click directly, so the callback has run and the box has closed when this returns.
  void ok () const { gtk_button_clicked (GTK_BUTTON (button ("OK"))); }
};

// Replaces the whole text. On a spin button this changes only the text and not yet its value, like
// typing without pressing Enter.
void
type (GtkWidget *entry, const char *text)
{
  gtk_entry_set_text (GTK_ENTRY (entry), text);
}

TEST (QueryBox, StringBox)
{
  Answer answer;
  GtkWidget *dialog = string_query_dialog ("Cut Named", "Enter a name for this buffer",
                                           "untitled", nullptr, nullptr, Answer::record, &answer);
  // Has to come before the Box, whose constructor shows the dialog.
  EXPECT_FALSE (gtk_widget_get_visible (dialog)) << "the caller shows it";
  Box box (dialog);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (dialog)), "Cut Named");
  EXPECT_STREQ (GTK_WINDOW (dialog)->wmclass_name, "query_box");
  EXPECT_STREQ (GTK_WINDOW (dialog)->wmclass_class, "Vesk");
  // Starts from a value other than the expected one, so a property that was not read cannot pass.
  GtkWindowPosition position = GTK_WIN_POS_NONE;
  g_object_get (dialog, "window-position", &position, nullptr);
  EXPECT_EQ (position, GTK_WIN_POS_MOUSE);
  GtkWidget *label = find_widget (dialog, GTK_TYPE_LABEL);
  ASSERT_NE (label, nullptr);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (label)), "Enter a name for this buffer");
  GtkWidget *entry = find_widget (dialog, GTK_TYPE_ENTRY);
  ASSERT_NE (entry, nullptr);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (entry)), "untitled");
  EXPECT_EQ (gtk_window_get_focus (GTK_WINDOW (dialog)), entry);
  ASSERT_NE (box.button ("OK"), nullptr);
  ASSERT_NE (box.button ("Cancel"), nullptr);
  EXPECT_EQ (GTK_WINDOW (dialog)->default_widget, box.button ("OK"));

  type (entry, "Sky");
  box.ok ();
  EXPECT_EQ (answer.calls, 1);
  // Only the address is compared: the widget no longer exists, and box.dialog is null by now.
  EXPECT_EQ (answer.dialog, dialog);
  EXPECT_EQ (answer.text (), "Sky");
  EXPECT_FALSE (answer.sensitive) << "no second OK while the callback runs";
  EXPECT_FALSE (box.open ());

  // Without an initial text the box starts empty, and OK still hands over
  // a text of its own.
  Answer empty;
  Box second (string_query_dialog ("New Palette", "Enter a name for new palette", nullptr,
                                   nullptr, nullptr, Answer::record, &empty));
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (find_widget (second.dialog, GTK_TYPE_ENTRY))), "");
  second.ok ();
  ASSERT_EQ (empty.calls, 1);
  // Stops here on null, since text would otherwise build a string from a null pointer.
  ASSERT_NE (empty.value, nullptr);
  EXPECT_EQ (empty.text (), "");
}

// Both boxes report to the same Answer, so the single count of 0 at the end covers both ways of
// closing.
TEST (QueryBox, CancelAndCloseNeverCallBack)
{
  Answer answer;
  Box cancelled (string_query_dialog ("T", "M", "x", nullptr, nullptr, Answer::record, &answer));
  gtk_button_clicked (GTK_BUTTON (cancelled.button ("Cancel")));
  EXPECT_FALSE (cancelled.open ());

  Box closed (int_query_dialog ("T", "M", 1, 0, 5, nullptr, nullptr, Answer::record, &answer));
  EXPECT_TRUE (widget_test::send_delete (closed.dialog));
  EXPECT_FALSE (closed.open ());
  EXPECT_EQ (answer.calls, 0);
}

TEST (QueryBox, WatchedObject)
{
  Answer answer;

  // The image (here an entry) goes away: the box goes with it.
  GtkWidget *image = gtk_entry_new ();
  // Turns the floating reference into one the test owns, so the entry's memory outlasts
  // gtk_widget_destroy until the unref at the end.
  g_object_ref_sink (image);
  Box gone (string_query_dialog ("T", "M", "x", G_OBJECT (image), "destroy", Answer::record,
                                 &answer));
  gtk_widget_destroy (image);
  EXPECT_FALSE (gone.open ());
  EXPECT_EQ (answer.calls, 0);

  // Any signal will do, whatever it passes.
  GtkWidget *other = gtk_entry_new ();
  g_object_ref_sink (other);
  Box watching (float_query_dialog ("T", "M", 1, 0, 5, 2, G_OBJECT (other), "insert-text",
                                    Answer::record, &answer));
  // Setting text in the empty entry emits "insert-text", whose handlers get the text, its length
  // and a position on top of the usual arguments.
  gtk_entry_set_text (GTK_ENTRY (other), "typed");
  EXPECT_FALSE (watching.open ());
  EXPECT_EQ (answer.calls, 0);

  // After OK the watch is gone: the signal finds nothing to cancel.
  Box answered (string_query_dialog ("T", "M", "x", G_OBJECT (other), "insert-text",
                                     Answer::record, &answer));
  answered.ok ();
  EXPECT_EQ (answer.calls, 1);
  // A handler left connected would now act on a destroyed dialog. An extra callback would also
  // show in the count of 2 below.
  gtk_entry_set_text (GTK_ENTRY (other), "again");

  // A watched object that goes without the signal leaves the box working.
  GtkObject *adjustment = gtk_adjustment_new (0, 0, 1, 1, 1, 0);
  g_object_ref_sink (adjustment);
  Box orphan (string_query_dialog ("T", "M", "y", G_OBJECT (adjustment), "changed",
                                   Answer::record, &answer));
  // Drops the test's reference without "changed" being emitted. The OK that follows has to manage
  // without the watched object.
  g_object_unref (adjustment);
  orphan.ok ();
  EXPECT_EQ (answer.calls, 2);
  EXPECT_EQ (answer.text (), "y");

  gtk_widget_destroy (other);
  g_object_unref (other);
  g_object_unref (image);
}

// Each box lives in its own block while the Answer spans them all, so the count reaches 3 at the
// last one and thereby covers the second box too.
TEST (QueryBox, NumberBoxes)
{
  Answer answer;
  {
    Box box (int_query_dialog ("Grow", "Grow selection by", 5, 0, 10, nullptr, nullptr,
                               Answer::record, &answer));
    GtkWidget *spin = find_widget (box.dialog, GTK_TYPE_SPIN_BUTTON);
    ASSERT_NE (spin, nullptr);
    EXPECT_EQ (gtk_spin_button_get_digits (GTK_SPIN_BUTTON (spin)), 0u);
    EXPECT_EQ (gtk_window_get_focus (GTK_WINDOW (box.dialog)), spin);
    // Typed but not entered: OK takes it.
    type (spin, "7");
    box.ok ();
    ASSERT_EQ (answer.calls, 1);
    EXPECT_EQ (answer.integer (), 7);
  }
  {
    Box box (int_query_dialog ("Grow", "Grow selection by", 5, 0, 10, nullptr, nullptr,
                               Answer::record, &answer));
    // The text can hold 42 although the upper bound is 10; the bound is applied when OK turns the
    // text into a value.
    type (find_widget (box.dialog, GTK_TYPE_SPIN_BUTTON), "42");
    box.ok ();
    EXPECT_EQ (answer.integer (), 10) << "kept within the bounds";
  }
  {
    Box box (float_query_dialog ("Feather", "Feather selection by", 1.5, 0, 100, 2, nullptr,
                                 nullptr, Answer::record, &answer));
    GtkWidget *spin = find_widget (box.dialog, GTK_TYPE_SPIN_BUTTON);
    EXPECT_EQ (gtk_spin_button_get_digits (GTK_SPIN_BUTTON (spin)), 2u);
    EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (spin)), "1.50");
    type (spin, "2.25");
    box.ok ();
    ASSERT_EQ (answer.calls, 3);
    EXPECT_DOUBLE_EQ (answer.number (), 2.25);
  }
}

// Returns the first field of the dialog's size entry, or null if it has none. The field belongs to
// the widget, so it is valid only while the box is open.
SizeField *
size_field (GtkWidget *dialog)
{
  GtkWidget *gse = find_widget (dialog, VESK_TYPE_SIZE_ENTRY);
  return gse ? static_cast<SizeField *> (VESK_SIZE_ENTRY (gse)->fields->data) : nullptr;
}

TEST (QueryBox, SizeBoxes)
{
  Answer answer;
  {
    // Starts at 144 pixels with a resolution of 72, so the inch field shows 144 / 72 = 2. Typing 3
    // then answers 3 * 72 = 216 pixels.
    Box box (size_query_dialog ("Border Selection", "Border selection by", 144, 1, 32767, 0,
                                UNIT_INCH, 72, FALSE, nullptr, nullptr, Answer::record, &answer));
    auto *gse = VESK_SIZE_ENTRY (find_widget (box.dialog, VESK_TYPE_SIZE_ENTRY));
    ASSERT_NE (gse, nullptr);
    EXPECT_EQ (gse->number_of_fields, 1);
    EXPECT_FALSE (gse->refval_visible);
    EXPECT_TRUE (gse->menu_show_pixels);
    EXPECT_FALSE (gse->menu_show_percent);
    // An option menu shows the current item by taking over its child, so the button's own child is
    // the label of the chosen unit.
    EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (gtk_bin_get_child (GTK_BIN (gse->unitmenu)))),
                  "inches");
    SizeField *gsf = size_field (box.dialog);
    gint width = 0;
    gtk_widget_get_size_request (gsf->value_spinbutton, &width, nullptr);
    EXPECT_EQ (width, 100);
    EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 2);
    EXPECT_EQ (gtk_window_get_focus (GTK_WINDOW (box.dialog)), gsf->value_spinbutton);

    type (gsf->value_spinbutton, "3");
    box.ok ();
    ASSERT_EQ (answer.calls, 1);
    EXPECT_DOUBLE_EQ (answer.number (), 216);
    EXPECT_EQ (answer.unit, UNIT_INCH);
  }
  {
    // The user changes the unit: the pixels stay, the unit is reported.
    Box box (size_query_dialog ("Shrink Selection", "Shrink selection by", 144, 1, 32767, 0,
                                UNIT_INCH, 72, FALSE, nullptr, nullptr, Answer::record, &answer));
    auto *gse = VESK_SIZE_ENTRY (find_widget (box.dialog, VESK_TYPE_SIZE_ENTRY));
    GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (gse->unitmenu));
    GList *items = gtk_container_get_children (GTK_CONTAINER (menu));
    GtkWidget *mm = GTK_WIDGET (g_list_nth_data (items, 3));   // px, -, in, mm
    // Frees only the list; the items stay with the menu, so mm remains valid.
    g_list_free (items);
    gtk_menu_shell_select_item (GTK_MENU_SHELL (menu), mm);
    gtk_menu_shell_activate_item (GTK_MENU_SHELL (menu), mm, TRUE);
    // 144 pixels at 72 per inch are 2 inches, or 2 * 25.4 = 50.8 mm; the tolerance allows for
    // rounding in the conversion.
    EXPECT_NEAR (vesk_size_entry_get_value (gse, 0), 50.8, 1e-9);
    box.ok ();
    EXPECT_DOUBLE_EQ (answer.number (), 144);
    EXPECT_EQ (answer.unit, UNIT_MM);
  }
  {
    // Dot for dot shows pixels whatever the unit, with the digits asked for,
    // and keeps the size within its bounds.
    Box box (size_query_dialog ("Grow Selection", "Grow selection by", 50000, 1, 32767, 2,
                                UNIT_MM, 72, TRUE, nullptr, nullptr, Answer::record, &answer));
    auto *gse = VESK_SIZE_ENTRY (find_widget (box.dialog, VESK_TYPE_SIZE_ENTRY));
    EXPECT_EQ (vesk_size_entry_get_unit (gse), UNIT_PIXEL);
    // The 50000 asked for is cut to the upper bound of 32767, and no conversion follows because
    // the field is in pixels.
    EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (gse, 0), 32767);
    SizeField *gsf = size_field (box.dialog);
    EXPECT_EQ (gtk_spin_button_get_digits (GTK_SPIN_BUTTON (gsf->value_spinbutton)), 2u);
    type (gsf->value_spinbutton, "12.5");
    box.ok ();
    EXPECT_DOUBLE_EQ (answer.number (), 12.5);
    // The unit reported is the one shown, not the UNIT_MM that was passed in.
    EXPECT_EQ (answer.unit, UNIT_PIXEL);
  }
}

} // namespace
