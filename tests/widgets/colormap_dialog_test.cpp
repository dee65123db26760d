// The indexed colour palette dialog: its cell grid, the image menu against
// the set of images, picks, the index and hexadecimal entries, appending,
// and editing through the colour selector.

#include "dialogs/colormap_dialog.h"
#include "widget_test_support.h"

#include "model/image_enums.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using widget_test::find_button;
using widget_test::process_events;
using widget_test::translated;

namespace {

// Checks the layout function alone, without a dialog. For 100 by 60 and 3 colours, one row of
// three gives cells of 33 pixels, while two columns and two rows would give only 30. When cells of
// 4 do not fit, the grid may exceed the area: 20 colours in 10 by 10 take 20 by 16 pixels.
TEST (ColormapGrid, CellsAreAsLargeAsFitAndNeverBelowFour)
{
  struct Case { int w, h, n, columns, rows, cell; };
  const Case cases[] = {
    { 256, 256, 256, 16, 16, 16 },
    { 100, 60, 3, 3, 1, 33 },
    { 10, 10, 20, 5, 4, 4 },     // too small: a nearly square grid of 4-pixel cells
    { 0, 0, 7, 3, 3, 4 },
    { 256, 256, 1, 1, 1, 256 },
  };
  for (const Case &c : cases)
    {
      int columns, rows, cell;
      ipal_grid_layout (c.w, c.h, c.n, &columns, &rows, &cell);
      EXPECT_EQ ((std::array<int, 3>{ columns, rows, cell }),
                 (std::array<int, 3>{ c.columns, c.rows, c.cell }))
        << c.w << "x" << c.h << " n " << c.n;
    }
}

class ColormapDialogTest : public testing::Test
{
protected:
  void SetUp () override
  {
    vimage_init ();
    // An image that is open but not indexed, so the menu has something to leave out.
    rgb_ = vimage_new (8, 8, RGB);
  }
  // The dialog goes first, while the images it may be showing are still alive.
  void TearDown () override
  {
    if (dialog_)
      gtk_widget_destroy (dialog_);
    if (indexed_)
      g_object_unref (indexed_);
    g_object_unref (rgb_);
  }

  // Entry i becomes (i, 2i, 3i), cut to a byte, so entry 5 is 5 10 15 or #050a0f and the tests can
  // tell entries apart. The change is announced only after both the colours and num_cols are set,
  // so listeners do not see a half-filled map.
  VeskImage *add_indexed (int num_cols)
  {
    indexed_ = vimage_new (8, 8, INDEXED);
    vesk_image_set_filename (indexed_, "/some/where/pic.xcf");
    for (int i = 0; i < num_cols; i++)
      {
        indexed_->cmap[i * 3] = guchar (i);
        indexed_->cmap[i * 3 + 1] = guchar (2 * i);
        indexed_->cmap[i * 3 + 2] = guchar (3 * i);
      }
    indexed_->num_cols = num_cols;
    vesk_image_colormap_changed (indexed_, -1);
    return indexed_;
  }

  VeskColormapDialog *open ()
  {
    dialog_ = vesk_colormap_dialog_create (open_images);
    gtk_window_set_default_size (GTK_WINDOW (dialog_), 300, 300);
    gtk_widget_show (dialog_);
    // The grid depends on the size the preview is given, so the window must be mapped and its
    // events handled before a test relies on cell_size or columns.
    widget_test::wait_for ([&] { return gtk_widget_get_mapped (dialog_); });
    process_events ();
    return VESK_COLORMAP_DIALOG (dialog_);
  }

  std::string menu_label () const
  {
    // An option menu moves the child of its selected item into the button itself, so the button's
    // child is the label being shown.
    GtkWidget *child = gtk_bin_get_child (GTK_BIN (ipal ()->image_option_menu));
    return child && GTK_IS_LABEL (child) ? gtk_label_get_text (GTK_LABEL (child)) : "";
  }

  VeskColormapDialog *ipal () const { return VESK_COLORMAP_DIALOG (dialog_); }

  // Setting the text is not enough to complete a value; activating the entry does what the Enter
  // key would.
  void enter (GtkWidget *entry, const char *text)
  {
    gtk_entry_set_text (GTK_ENTRY (entry), text);
    gtk_widget_activate (entry);
  }

  void press (int button, int x, int y)
  {
    GdkEvent *event = gdk_event_new (GDK_BUTTON_PRESS);
    // The event drops a window reference when it is freed, so it is given one of its own.
    event->button.window = GDK_WINDOW (g_object_ref (ipal ()->palette_preview->window));
    event->button.button = guint (button);
    event->button.x = x;
    event->button.y = y;
    gtk_widget_event (ipal ()->palette_preview, event);
    gdk_event_free (event);
  }

  // Reads the image's colormap, not the dialog, so it shows what was really stored.
  std::array<int, 3> entry (int i) const
  {
    return { indexed_->cmap[i * 3], indexed_->cmap[i * 3 + 1], indexed_->cmap[i * 3 + 2] };
  }

  GtkWidget *dialog_ = nullptr;
  VeskImage *rgb_ = nullptr;
  VeskImage *indexed_ = nullptr;
};

TEST_F (ColormapDialogTest, WithoutAnIndexedImageItShowsNothing)
{
  open ();
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (dialog_)),
                translated ("Indexed Color Palette").c_str ());
  EXPECT_EQ (menu_label (), translated ("none"));
  EXPECT_FALSE (gtk_widget_get_sensitive (ipal ()->main_box));
  EXPECT_EQ (vesk_colormap_dialog_image (ipal ()), nullptr);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (ipal ()->index_field)), "");
  EXPECT_FALSE (gtk_widget_get_sensitive (ipal ()->hex_field));

  // An indexed image that opens appears in the menu and is shown.
  add_indexed (16);
  process_events ();
  EXPECT_EQ (vesk_colormap_dialog_image (ipal ()), indexed_);
  // The label is the file name without its directories, a hyphen and the image's id.
  EXPECT_EQ (menu_label (), "pic.xcf-" + std::to_string (pdb_image_to_id (indexed_)));
  EXPECT_TRUE (gtk_widget_get_sensitive (ipal ()->main_box));
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (ipal ()->hex_field)), "#000000");

  // Converted to RGB, it leaves the menu.
  indexed_->base_type = RGB;
  vesk_image_colormap_changed (indexed_, -1);
  EXPECT_EQ (vesk_colormap_dialog_image (ipal ()), nullptr);
  EXPECT_EQ (menu_label (), translated ("none"));
}

TEST_F (ColormapDialogTest, TheEntriesAcceptOnlyCompletedValues)
{
  add_indexed (16);
  open ();
  enter (ipal ()->index_field, "5");
  EXPECT_EQ (vesk_colormap_dialog_col_index (ipal ()), 5);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (ipal ()->hex_field)), "#050a0f");

  // 300 lies beyond the 16 entries and the others are not valid indices. Each is refused, and the
  // field goes back to the index still selected.
  for (const char *text : { "300", "", "x", "-1" })
    {
      enter (ipal ()->index_field, text);
      EXPECT_EQ (vesk_colormap_dialog_col_index (ipal ()), 5) << text;
      EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (ipal ()->index_field)), "5") << text;
    }

  int changes = 0;
  // Swapped connection puts the counter first, so the lambda can ignore the signal's own
  // arguments.
  gulong id = g_signal_connect_swapped (indexed_, "colormap_changed",
                                        G_CALLBACK (+[] (gpointer data) {
                                          ++*static_cast<int *> (data);
                                        }),
                                        &changes);
  for (const char *text : { "ff8000", "", "#", "#zz" })
    {
      enter (ipal ()->hex_field, text);
      EXPECT_EQ (entry (5), (std::array<int, 3>{ 5, 10, 15 })) << text;
      EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (ipal ()->hex_field)), "#050a0f") << text;
    }
  // Refused texts must not even announce a change, since other listeners would react to it.
  EXPECT_EQ (changes, 0);
  enter (ipal ()->hex_field, "#ff8000");
  EXPECT_EQ (entry (5), (std::array<int, 3>{ 255, 128, 0 }));
  EXPECT_EQ (changes, 1);
  // The image lives until TearDown but the counter does not, so the handler has to go first.
  g_signal_handler_disconnect (indexed_, id);
}

TEST_F (ColormapDialogTest, ClicksSelectAndButtonOneEmitsSelected)
{
  add_indexed (3);
  open ();
  VeskColormapDialog *d = ipal ();
  ASSERT_GT (d->cell_size, 3);
  EXPECT_EQ (d->columns * d->rows >= 3, true);
  int c = d->cell_size;
  widget_test::SignalCounter selected;
  selected.connect (d, "selected");

  int last = 2;
  // The centre of the last cell, worked out from the layout the dialog chose: with three columns
  // it is column 2 of row 0, with two columns column 0 of row 1.
  int lx = (last % d->columns) * c + c / 2, ly = (last / d->columns) * c + c / 2;
  // Button 2 moves the selection without emitting "selected"; button 1 below does both.
  press (2, lx, ly);
  EXPECT_EQ (vesk_colormap_dialog_col_index (d), 2);
  EXPECT_EQ (selected.count, 0);
  press (1, c / 2, c / 2);
  EXPECT_EQ (vesk_colormap_dialog_col_index (d), 0);
  EXPECT_EQ (selected.count, 1);
  // Outside the grid nothing happens.
  press (1, d->columns * c + 5, 1);
  press (1, 1, d->rows * c + 5);
  EXPECT_EQ (selected.count, 1);
  EXPECT_EQ (vesk_colormap_dialog_col_index (d), 0);
}

TEST_F (ColormapDialogTest, AddAndEditChangeTheColormap)
{
  // Leaves room for exactly one more colour. Adding copies the selected entry 7 into slot 255 and
  // fills the map at 256, after which the item is disabled.
  add_indexed (255);
  open ();
  VeskColormapDialog *d = ipal ();
  enter (d->index_field, "7");
  gtk_menu_item_activate (GTK_MENU_ITEM (d->add_menu_item));
  EXPECT_EQ (indexed_->num_cols, 256);
  EXPECT_EQ (entry (255), entry (7));
  EXPECT_FALSE (gtk_widget_get_sensitive (d->add_menu_item));

  // Edit opens the colour selector on the entry; its OK stores the colour.
  GList *items = gtk_container_get_children (GTK_CONTAINER (gtk_widget_get_parent (d->add_menu_item)));
  gtk_menu_item_activate (GTK_MENU_ITEM (g_list_nth_data (items, 1)));
  g_list_free (items);
  ColorSelect *csp = d->color_select;
  ASSERT_NE (csp, nullptr);
  EXPECT_EQ (csp->orig_values[0], 7);
  // TRUE makes this the current colour as well, which is the one OK hands to the dialog.
  color_select_set_color (csp, 1, 2, 3, TRUE);
  gtk_button_clicked (GTK_BUTTON (find_button (csp->shell, translated ("OK"))));
  EXPECT_EQ (entry (7), (std::array<int, 3>{ 1, 2, 3 }));
  // The selector still exists after OK, so Cancel can be pressed on the same one; it hides the
  // window and does not destroy it.
  gtk_button_clicked (GTK_BUTTON (find_button (csp->shell, translated ("Cancel"))));
  EXPECT_FALSE (gtk_widget_get_visible (csp->shell));

  // Closing only hides the dialog.
  gtk_button_clicked (GTK_BUTTON (find_button (dialog_, translated ("Close"))));
  EXPECT_FALSE (gtk_widget_get_visible (dialog_));
}

} // namespace
