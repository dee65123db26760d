// Info dialog: the rows it builds for each kind of field, updates from the
// owner's variables that never call the owner back, edits by the user that
// do, the notebook variant, and its window: hidden on close, placed and
// remembered through the session record.

#include "widgets/info_dialog.h"
#include "widget_test_support.h"

#include "config/session.h"
#include "config/settings.h"
#include "config/veskunit.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using widget_test::SignalCounter;
using widget_test::translated;

namespace {

// Holds the variables that the dialog's rows show, with one counter for each callback. add_fields
// passes addresses inside this struct to the dialog, and info_dialog_update reads them again
// later, so an Owner has to stay alive and in place for as long as its dialog is updated.
struct Owner
{
  // The texts are arrays because the dialog is given their address once; a test changes a text by
  // copying over it. Each holds at most 31 characters and the terminator.
  gchar position[32] = "10, 20";
  gchar name[32] = "Layer";
  gdouble angle = 15;
  gdouble scale = 1.5;
  // One size entry shows both numbers, so they must lie next to each other in memory.
  gdouble size[2] = { 144, 288 };
  int name_calls = 0, angle_calls = 0, scale_calls = 0, size_calls = 0;
};

// The widgets returned by the add functions. They belong to the dialog, so these pointers are no
// longer usable once info_dialog_free has run.
struct Fields
{
  GtkWidget *position, *name, *angle, *scale, *size;
};

// Adds one row of each kind, in the order Rows relies on: position in row 0 down to size in row 4.
// The callbacks are lambdas without captures, which convert to plain function pointers, so each
// one finds its counter through the data argument.
Fields
add_fields (InfoDialog *idialog, Owner &owner)
{
  Fields f;
  f.position = info_dialog_add_label (idialog, "Position:", owner.position);
  f.name = info_dialog_add_entry (idialog, "Name:", owner.name,
                                  [] (GtkWidget *, gpointer data) {
                                    static_cast<Owner *> (data)->name_calls++;
                                  },
                                  &owner);
  // The last number is the digit count. With -1 the scale does not draw its value, which Rows
  // checks.
  f.angle = info_dialog_add_scale (idialog, "Angle:", &owner.angle, -180, 180, 1, 15, 0, -1,
                                   [] (GtkAdjustment *, gpointer data) {
                                     static_cast<Owner *> (data)->angle_calls++;
                                   },
                                   &owner);
  // Nine digits are asked for on purpose: Rows expects the spin button to end up with 6.
  f.scale = info_dialog_add_spinbutton (idialog, "Scale:", &owner.scale, 0.1f, 10, 0.1f, 1, 0,
                                        1, 9,
                                        [] (GtkAdjustment *, gpointer data) {
                                          static_cast<Owner *> (data)->scale_calls++;
                                        },
                                        &owner);
  // Both sizes share one widget and one callback, so an edit in either field adds to the same
  // counter.
  f.size = info_dialog_add_sizeentry (idialog, "Size:", owner.size, 2, UNIT_INCH, "%a", TRUE,
                                      TRUE, TRUE, REFVAL_SIZE,
                                      [] (GtkWidget *, gpointer data) {
                                        static_cast<Owner *> (data)->size_calls++;
                                      },
                                      &owner);
  return f;
}

// Covers the two kinds of widget that have an adjustment. Whatever is not a range is cast to a
// spin button, so a label, a text entry or a size entry must not be passed.
GtkAdjustment *
adjustment_of (GtkWidget *w)
{
  return GTK_IS_RANGE (w) ? gtk_range_get_adjustment (GTK_RANGE (w))
                          : gtk_spin_button_get_adjustment (GTK_SPIN_BUTTON (w));
}

// Reaches the inner widgets of a size entry, which the tests need for typing into one number. An
// index past the last field gives null, and the callers use the result at once.
SizeField *
size_field (GtkWidget *gse, int i)
{
  return static_cast<SizeField *> (g_slist_nth_data (VESK_SIZE_ENTRY (gse)->fields, guint (i)));
}

// The widget attached at (column, row) of the table.
GtkWidget *
cell (InfoDialog *idialog, guint column, guint row)
{
  // The returned list belongs to the caller but the widgets in it do not, so just the list is
  // freed below.
  GList *children = gtk_container_get_children (GTK_CONTAINER (idialog->info_table));
  GtkWidget *found = nullptr;
  for (GList *l = children; l; l = l->next)
    {
      guint left = 0, top = 0;
      gtk_container_child_get (GTK_CONTAINER (idialog->info_table), GTK_WIDGET (l->data),
                               "left-attach", &left, "top-attach", &top, nullptr);
      // A child is matched by its top left corner. If no child starts at this place, the result
      // stays null.
      if (left == column && top == row)
        found = GTK_WIDGET (l->data);
    }
  g_list_free (children);
  return found;
}

// Checks the dialog as built, without showing it, so the sizes compared below are requested sizes
// and not allocated ones.
TEST (InfoDialog, Rows)
{
  Owner owner;
  InfoDialog *idialog = info_dialog_new ("Move Tool Info");
  Fields f = add_fields (idialog, owner);

  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (idialog->shell)), "Move Tool Info");
  // GTK 2 has setters but no getters for the window class, so the struct fields are read directly.
  EXPECT_STREQ (GTK_WINDOW (idialog->shell)->wmclass_name, "info_dialog");
  EXPECT_STREQ (GTK_WINDOW (idialog->shell)->wmclass_class, "Vesk");
  EXPECT_FALSE (gtk_widget_get_visible (idialog->shell));
  EXPECT_EQ (idialog->info_notebook, nullptr);
  EXPECT_EQ (idialog->nfields, 5);
  guint rows = 0;
  g_object_get (idialog->info_table, "n-rows", &rows, nullptr);
  EXPECT_EQ (rows, 5u);
  EXPECT_EQ (gtk_table_get_col_spacing (GTK_TABLE (idialog->info_table), 0), 6u);
  EXPECT_EQ (gtk_table_get_default_row_spacing (GTK_TABLE (idialog->info_table)), 2u);

  // Titles on the left, right-aligned, the fields beside them in order.
  const char *titles[] = { "Position:", "Name:", "Angle:", "Scale:", "Size:" };
  for (guint row = 0; row < 5; row++)
    {
      GtkWidget *title = cell (idialog, 0, row);
      // An empty cell gives null, so the test stops here before the label is read.
      ASSERT_TRUE (GTK_IS_LABEL (title));
      EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (title)), titles[row]);
      gfloat x = 0;
      gtk_misc_get_alignment (GTK_MISC (title), &x, nullptr);
      EXPECT_EQ (x, 1.0f);
    }
  EXPECT_EQ (cell (idialog, 1, 0), f.position);
  EXPECT_EQ (cell (idialog, 1, 1), f.name);
  EXPECT_EQ (cell (idialog, 1, 2), f.angle);
  // Spin buttons and size entries keep their width at the left of the cell.
  for (auto [row, widget] : { std::pair { 3u, f.scale }, std::pair { 4u, f.size } })
    {
      GtkWidget *alignment = cell (idialog, 1, row);
      ASSERT_TRUE (GTK_IS_ALIGNMENT (alignment));
      EXPECT_EQ (gtk_bin_get_child (GTK_BIN (alignment)), widget);
      // Starts at 1, the opposite of the expected value, so a property that was not read would
      // fail the check.
      gfloat xscale = 1;
      g_object_get (alignment, "xscale", &xscale, nullptr);
      EXPECT_EQ (xscale, 0.0f);
    }

  // The field list holds the newest first.
  auto *newest = static_cast<InfoDialogField *> (idialog->field_list->data);
  EXPECT_EQ (newest->field_type, FIELD_SIZE);
  EXPECT_EQ (newest->obj, G_OBJECT (f.size));
  EXPECT_EQ (static_cast<InfoDialogField *> (g_slist_last (idialog->field_list)->data)->field_type,
             FIELD_LABEL);

  // The widgets start from the variables.
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (f.position)), "10, 20");
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (f.name)), "Layer");
  gint width = 0;
  gtk_widget_get_size_request (f.name, &width, nullptr);
  EXPECT_EQ (width, 50);
  EXPECT_DOUBLE_EQ (gtk_adjustment_get_value (adjustment_of (f.angle)), 15);
  EXPECT_FALSE (gtk_scale_get_draw_value (GTK_SCALE (f.angle)));
  EXPECT_DOUBLE_EQ (gtk_adjustment_get_value (adjustment_of (f.scale)), 1.5);
  EXPECT_EQ (gtk_spin_button_get_digits (GTK_SPIN_BUTTON (f.scale)), 6u);
  EXPECT_TRUE (gtk_spin_button_get_numeric (GTK_SPIN_BUTTON (f.scale)));
  gtk_widget_get_size_request (f.scale, &width, nullptr);
  EXPECT_EQ (width, 75);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (VESK_SIZE_ENTRY (f.size), 0), 144);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (VESK_SIZE_ENTRY (f.size), 1), 288);
  gtk_widget_get_size_request (size_field (f.size, 0)->value_spinbutton, &width, nullptr);
  EXPECT_EQ (width, 75);
  // The counters never go down, so a sum of 0 means that no callback ran while the rows were
  // filled.
  EXPECT_EQ (owner.name_calls + owner.angle_calls + owner.scale_calls + owner.size_calls, 0);

  // Digits: a scale shows at most 6, a spin button 0 to 6.
  GtkWidget *scale = info_dialog_add_scale (idialog, "Fine:", nullptr, 0, 1, 0.1f, 0.1f, 0, 9,
                                            nullptr, nullptr);
  EXPECT_EQ (gtk_scale_get_digits (GTK_SCALE (scale)), 6);
  EXPECT_TRUE (gtk_scale_get_draw_value (GTK_SCALE (scale)));
  EXPECT_DOUBLE_EQ (gtk_adjustment_get_value (adjustment_of (scale)), 0);
  // The lower end of the digit range: -2 becomes 0.
  GtkWidget *coarse = info_dialog_add_spinbutton (idialog, "Coarse:", nullptr, 0, 10, 1, 1, 0, 1,
                                                  -2, nullptr, nullptr);
  EXPECT_EQ (gtk_spin_button_get_digits (GTK_SPIN_BUTTON (coarse)), 0u);
  GtkWidget *empty = info_dialog_add_entry (idialog, "Empty:", nullptr, nullptr, nullptr);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (empty)), "");
  EXPECT_EQ (idialog->nfields, 8);

  info_dialog_free (idialog);
}

// Runs in three steps: an update with nothing changed, an update after every variable has changed,
// then edits through the widgets. The counters must stay at 0 through the first two and rise in
// the third.
TEST (InfoDialog, UpdatesNeverCallTheOwner)
{
  Owner owner;
  InfoDialog *idialog = info_dialog_new ("Info");
  Fields f = add_fields (idialog, owner);
  // A spin field whose callback takes no data is kept quiet all the same.
  static int quiet_calls = 0;
  quiet_calls = 0;
  gdouble quiet = 3;
  GtkWidget *quiet_spin = info_dialog_add_spinbutton (
    idialog, "Quiet:", &quiet, 0, 10, 1, 1, 0, 1, 0,
    [] (GtkAdjustment *, gpointer) { quiet_calls++; }, nullptr);
  // A label without a variable is left alone.
  GtkWidget *loose = info_dialog_add_label (idialog, "Loose:", nullptr);
  gtk_label_set_text (GTK_LABEL (loose), "set by hand");
  info_dialog_popup (idialog);

  // Connected after the rows are filled, so the first texts are not counted.
  SignalCounter label_notes, entry_changes;
  label_notes.connect (f.position, "notify::label");
  entry_changes.connect (f.name, "changed");

  // Nothing changed: nothing is set again.
  info_dialog_update (idialog);
  EXPECT_EQ (label_notes.count, 0);
  EXPECT_EQ (entry_changes.count, 0);

  // Writing to the variables does not touch the widgets; they follow at the next
  // info_dialog_update.
  std::strcpy (owner.position, "30, 40");
  std::strcpy (owner.name, "Background");
  owner.angle = 90;
  owner.scale = 2.5;
  owner.size[0] = 72;
  owner.size[1] = 36;
  quiet = 7;
  info_dialog_update (idialog);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (f.position)), "30, 40");
  EXPECT_EQ (label_notes.count, 1);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (f.name)), "Background");
  // Replacing a text can emit "changed" more than once, so the exact count is left open. The
  // owner's own handler on the same signal must still not run.
  EXPECT_GT (entry_changes.count, 0) << "handlers of others still run";
  EXPECT_DOUBLE_EQ (gtk_adjustment_get_value (adjustment_of (f.angle)), 90);
  EXPECT_DOUBLE_EQ (gtk_adjustment_get_value (adjustment_of (f.scale)), 2.5);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (VESK_SIZE_ENTRY (f.size), 0), 72);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (VESK_SIZE_ENTRY (f.size), 1), 36);
  // The shown value equals the reference value here, so 72 is expected from both.
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (VESK_SIZE_ENTRY (f.size), 0), 72);
  EXPECT_DOUBLE_EQ (gtk_adjustment_get_value (adjustment_of (quiet_spin)), 7);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (loose)), "set by hand");
  EXPECT_EQ (owner.name_calls + owner.angle_calls + owner.scale_calls + owner.size_calls, 0);
  EXPECT_EQ (quiet_calls, 0);

  // What the user does reaches the owner.
  gtk_entry_set_text (GTK_ENTRY (f.name), "Edited");
  EXPECT_GT (owner.name_calls, 0);
  // Must differ from the current 90, since an adjustment reports a change only when its value
  // really moves.
  gtk_range_set_value (GTK_RANGE (f.angle), 45);
  EXPECT_EQ (owner.angle_calls, 1);
  // Text typed into a spin button becomes its value only when it is activated or loses the focus,
  // hence the activation after each text.
  gtk_entry_set_text (GTK_ENTRY (f.scale), "4.25");
  gtk_widget_activate (f.scale);
  EXPECT_EQ (owner.scale_calls, 1);
  GtkWidget *value_spin = size_field (f.size, 0)->value_spinbutton;
  gtk_entry_set_text (GTK_ENTRY (value_spin), "2");
  gtk_widget_activate (value_spin);
  EXPECT_EQ (owner.size_calls, 1);
  gtk_entry_set_text (GTK_ENTRY (quiet_spin), "9");
  gtk_widget_activate (quiet_spin);
  EXPECT_EQ (quiet_calls, 1);

  // The variables are the owner's to change: the dialog never writes them.
  EXPECT_STREQ (owner.name, "Background");
  EXPECT_DOUBLE_EQ (owner.angle, 90);

  info_dialog_free (idialog);
}

// The same rows as in the plain dialog, but the table is a page of a notebook, and the notebook
// takes its place in the dialog's vbox.
TEST (InfoDialog, NotebookPage)
{
  Owner owner;
  InfoDialog *idialog = info_dialog_notebook_new ("Transform Info");
  add_fields (idialog, owner);
  ASSERT_TRUE (GTK_IS_NOTEBOOK (idialog->info_notebook));
  GtkNotebook *notebook = GTK_NOTEBOOK (idialog->info_notebook);
  EXPECT_EQ (gtk_notebook_get_n_pages (notebook), 1);
  EXPECT_EQ (gtk_notebook_get_nth_page (notebook, 0), idialog->info_table);
  // Made into a string so that the texts are compared and not the pointers.
  EXPECT_EQ (std::string (gtk_notebook_get_tab_label_text (notebook, idialog->info_table)),
             translated ("General"));
  EXPECT_EQ (gtk_widget_get_parent (idialog->info_notebook), idialog->vbox);
  EXPECT_EQ (idialog->nfields, 5);
  info_dialog_free (idialog);
}

TEST (InfoDialog, WindowAndSessionPlace)
{
  // The setting and the record are globals that outlive the test, so copies are kept and put back
  // at the end.
  const int saved_setting = save_session_info;
  const SessionRecord saved_record = info_dialog_session_info;
  save_session_info = TRUE;
  // Filled in before the dialog is made, so that the window can take its first place from it.
  info_dialog_session_info.x = 150;
  info_dialog_session_info.y = 100;

  InfoDialog *idialog = info_dialog_new ("Info");
  Owner owner;
  add_fields (idialog, owner);
  info_dialog_popup (idialog);
  // Mapping takes a round trip through the X server, so the position is read only after the window
  // is mapped.
  ASSERT_TRUE (widget_test::wait_for ([&] { return gtk_widget_get_mapped (idialog->shell); }));
  gint x = 0, y = 0;
  gdk_window_get_root_origin (idialog->shell->window, &x, &y);
  EXPECT_EQ (x, 150);
  EXPECT_EQ (y, 100);

  // The close button hides the window and keeps the dialog.
  EXPECT_TRUE (widget_test::send_delete (idialog->shell));
  EXPECT_FALSE (gtk_widget_get_visible (idialog->shell));
  // The window is hidden already; a second popdown must change nothing, and the next popup brings
  // it back to the same place.
  info_dialog_popdown (idialog);
  info_dialog_popup (idialog);
  ASSERT_TRUE (widget_test::wait_for ([&] { return gtk_widget_get_mapped (idialog->shell); }));
  gdk_window_get_root_origin (idialog->shell->window, &x, &y);
  EXPECT_EQ (x, 150);
  EXPECT_EQ (y, 100);
  info_dialog_update (idialog);

  // Freeing remembers where the window was.
  gtk_window_move (GTK_WINDOW (idialog->shell), 300, 220);
  // A move is a request that the window manager carries out later. Freeing too early would record
  // the old place, 150, 100, instead of 300, 220.
  widget_test::wait_for ([&] {
    gdk_window_get_root_origin (idialog->shell->window, &x, &y);
    return x == 300 && y == 220;
  });
  info_dialog_free (idialog);
  EXPECT_EQ (info_dialog_session_info.x, 300);
  EXPECT_EQ (info_dialog_session_info.y, 220);

  // Missing dialogs.
  vesk_test::LogCapture log;
  info_dialog_popup (nullptr);
  info_dialog_popdown (nullptr);
  info_dialog_update (nullptr);
  // Popup, popdown and update accept a null dialog in silence.
  EXPECT_TRUE (log.messages ().empty ());
  // Freeing and adding a row treat null as a caller's mistake: each logs one failed assertion,
  // which makes the two messages counted below, and the add function returns null.
  info_dialog_free (nullptr);
  EXPECT_EQ (info_dialog_add_label (nullptr, "Lost:", owner.name), nullptr);
  EXPECT_EQ (log.messages ().size (), 2u);
  EXPECT_TRUE (log.contains ("assertion `idialog != NULL' failed."));

  session_clear_save_list ();
  info_dialog_session_info = saved_record;
  save_session_info = saved_setting;
}

} // namespace
