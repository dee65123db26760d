// The named-buffer dialog and "Cut Named" / "Copy Named": the buffers
// listed, each kind of paste run on the display's image with the buffer
// chosen, Delete, and the name asked for a new buffer.

#include "dialogs/edit_buffer_dialogs.h"
#include "widget_test_support.h"

#include "model/image_support.h"

#include "app/app_procs.h"
#include "config/settings.h"
#include "display/vdisplay.h"
#include "model/channel_mask.h"
#include "model/edit_buffer.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using widget_test::find_widget;
using widget_test::translated;

namespace {

using image_test::pixel;

// The colour has one byte per channel, so the RGBA tiles here need four.
void fill (TileManager *tm, std::vector<guchar> colour)
{
  image_test::fill_rect (tm, 0, 0, tm->width, tm->height, std::move (colour));
}

// The toplevel of that window-manager class name, or none.
GtkWidget *toplevel_of_class (const char *wmclass)
{
  // The list is the caller's to free, the windows in it are not. Windows without a class name are
  // skipped before the comparison, as a string cannot be made from null. Hidden windows do not
  // count, so a null result means that no such window is on show.
  GList *all = gtk_window_list_toplevels ();
  GtkWidget *found = nullptr;
  for (GList *l = all; l && !found; l = l->next)
    if (GTK_WINDOW (l->data)->wmclass_name
        && std::string (GTK_WINDOW (l->data)->wmclass_name) == wmclass
        && gtk_widget_get_visible (GTK_WIDGET (l->data)))
      found = GTK_WIDGET (l->data);
  g_list_free (all);
  return found;
}

// Reads column 0 of the first tree view in the dialog, in the order shown. A row without a name
// becomes an empty string, so the length still equals the number of rows.
std::vector<std::string> listed_names (GtkWidget *dialog)
{
  GtkTreeModel *model = gtk_tree_view_get_model (GTK_TREE_VIEW (find_widget (dialog, GTK_TYPE_TREE_VIEW)));
  std::vector<std::string> names;
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first (model, &iter); ok;
       ok = gtk_tree_model_iter_next (model, &iter))
    {
      gchar *name = nullptr;
      gtk_tree_model_get (model, &iter, 0, &name, -1);
      names.emplace_back (name ? name : "");
      // The model hands out a copy of the string, which the reader has to free.
      g_free (name);
    }
  return names;
}

// Rows count from 0. Selecting through the tree view's selection emits the same change signal as a
// click by the user.
void choose_row (GtkWidget *dialog, int row)
{
  GtkTreeView *view = GTK_TREE_VIEW (find_widget (dialog, GTK_TYPE_TREE_VIEW));
  GtkTreePath *path = gtk_tree_path_new_from_indices (row, -1);
  gtk_tree_selection_select_path (gtk_tree_view_get_selection (view), path);
  gtk_tree_path_free (path);
}

// Fixture with a 60 x 60 image and three named buffers that differ in width and colour: 4 wide and
// red, 5 wide and green, 6 wide and blue. The last two share the name "second", so a test can tell
// whether the dialog goes by the row chosen or by the name.
class NamedBuffersDialogTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    run_without_interface = TRUE;
    vimage_init ();
    saved_levels_ = levels_of_undo;
    levels_of_undo = 10;
    image_ = vimage_new (60, 60, RGB);
    layer_ = layer_new (image_, 60, 60, RGBA_IMAGE, "L", 255, NORMAL_MODE);
    fill (layer_->drawable.tiles, { 1, 1, 1, 255 });
    vesk_image_add_layer (image_, layer_, 0);
    // The display is a zeroed structure with just its image set, which is all that the calls under
    // test get to work with.
    display_.image = image_;

    const std::vector<guchar> colours[3] = { { 10, 0, 0, 255 }, { 0, 20, 0, 255 },
                                             { 0, 0, 30, 255 } };
    const char *names[3] = { "first", "second", "second" };
    for (int i = 0; i < 3; i++)
      {
        // The widths 4, 5 and 6 tell later which buffer was pasted.
        TileManager *tm = tile_manager_new (4 + i, 3, 4);
        fill (tm, colours[i]);
        named_buffer_add (tm, names[i]);
        // The tiles go as soon as the buffer is added, so the named buffer has to hold its own
        // copy; the tests read its pixels afterwards.
        tile_manager_destroy (tm);
      }
  }

  void TearDown () override
  {
    // Dialogs left open by a failed test go first, while the buffers and the image they refer to
    // still exist.
    while (GtkWidget *w = toplevel_of_class ("paste_named_buffer"))
      gtk_widget_destroy (w);
    while (GtkWidget *w = toplevel_of_class ("query_box"))
      gtk_widget_destroy (w);
    named_buffers_free ();
    edit_buffer_free ();
    // Null once a test has given up the image itself.
    if (image_)
      g_object_unref (image_);
    levels_of_undo = saved_levels_;
  }

  GtkWidget *open_paste_named ()
  {
    EXPECT_TRUE (edit_display_paste_named (&display_));
    GtkWidget *dialog = toplevel_of_class ("paste_named_buffer");
    EXPECT_NE (dialog, nullptr);
    // GLib sets dialog_ to null when the dialog is destroyed, which is how the tests see that it
    // closed. The pointer lies in the fixture, so the dialog has to go before the fixture does;
    // TearDown sees to that. An earlier dialog must be gone too, or its end would clear the
    // pointer to the new one.
    if (dialog)
      g_object_add_weak_pointer (G_OBJECT (dialog), reinterpret_cast<gpointer *> (&dialog_));
    dialog_ = dialog;
    return dialog;
  }

  void click (GtkWidget *dialog, const char *label)
  {
    // Buttons are found by their translated label, as the catalogue from main is in force. A
    // failed assertion leaves this helper but not the test that called it.
    GtkWidget *b = widget_test::find_button (dialog, translated (label));
    ASSERT_NE (b, nullptr) << label;
    // The handlers run inside this call, so the result can be checked as soon as it returns.
    gtk_button_clicked (GTK_BUTTON (b));
  }

  VeskImage *image_ = nullptr;
  // Belongs to the image once added, so TearDown does not release it.
  VeskLayer *layer_ = nullptr;
  VDisplay display_{};
  GtkWidget *dialog_ = nullptr;

private:
  int saved_levels_ = 2;
};

TEST_F (NamedBuffersDialogTest, ListsEveryBufferAndPastesTheChosenOne)
{
  GtkWidget *dialog = open_paste_named ();
  ASSERT_NE (dialog, nullptr);
  EXPECT_STREQ (GTK_WINDOW (dialog)->wmclass_class, "Vesk");
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (dialog)), translated ("Paste Named Buffer"));
  GtkWidget *label = find_widget (dialog, GTK_TYPE_LABEL);
  ASSERT_NE (label, nullptr);
  EXPECT_EQ (gtk_label_get_text (GTK_LABEL (label)), translated ("Select a buffer to paste:"));
  EXPECT_EQ (listed_names (dialog), (std::vector<std::string>{ "first", "second", "second" }));

  // Row 1 is the green buffer, 5 wide. The row below has the same name but is 6 wide, so the width
  // shows that the right one was pasted.
  choose_row (dialog, 1);
  click (dialog, "Paste");
  EXPECT_EQ (dialog_, nullptr) << "a paste closes the dialog";
  VeskLayer *fl = image_->floating_sel;
  ASSERT_NE (fl, nullptr);
  EXPECT_EQ (fl->drawable.width, 5);
  EXPECT_EQ (pixel (fl->drawable.tiles, 0, 0), (std::vector<guchar>{ 0, 20, 0, 255 }));
  EXPECT_EQ (g_slist_length (named_buffers), 3u) << "pasting keeps the buffer";
}

TEST_F (NamedBuffersDialogTest, PasteIntoKeepsTheSelection)
{
  // Selects 10 to 29 in both directions; the point 15, 15 checked at the end lies inside and must
  // still be fully selected.
  channel_combine_rect (image_->selection, REPLACE, 10, 10, 20, 20);
  GtkWidget *dialog = open_paste_named ();
  ASSERT_NE (dialog, nullptr);
  choose_row (dialog, 2);
  click (dialog, "Paste Into");

  VeskLayer *fl = image_->floating_sel;
  ASSERT_NE (fl, nullptr);
  EXPECT_EQ (fl->drawable.width, 6);
  EXPECT_EQ (pixel (fl->drawable.tiles, 0, 0), (std::vector<guchar>{ 0, 0, 30, 255 }));
  EXPECT_EQ (vimage_mask_value (image_, 15, 15), 255);
}

TEST_F (NamedBuffersDialogTest, PasteAsNewMakesAnImage)
{
  const int before = vimage_count ();
  GtkWidget *dialog = open_paste_named ();
  ASSERT_NE (dialog, nullptr);
  click (dialog, "Paste As New");   // the first row is chosen at the start
  EXPECT_EQ (dialog_, nullptr);
  ASSERT_EQ (vimage_count (), before + 1);

  VeskImage *made = nullptr;
  // Looks for the new image by its width: the buffer is 4 wide, the fixture's image 60.
  vimage_foreach (
    +[] (gpointer image, gpointer data) {
      auto **out = static_cast<VeskImage **> (data);
      if (VESK_IMAGE (image)->width == 4)
        *out = VESK_IMAGE (image);
    },
    &made);
  ASSERT_NE (made, nullptr);
  EXPECT_EQ (made->height, 3);
  // Pixel 3, 2 is the last one of a 4 x 3 image, so the buffer was copied up to its far corner.
  EXPECT_EQ (pixel (VESK_DRAWABLE (made->layers->data)->tiles, 3, 2),
             (std::vector<guchar>{ 10, 0, 0, 255 }));
  // Nothing else in the test releases the new image, which would otherwise still count in later
  // tests.
  g_object_unref (made);
}

TEST_F (NamedBuffersDialogTest, DeleteRemovesTheChosenBufferAndStaysOpen)
{
  GtkWidget *dialog = open_paste_named ();
  ASSERT_NE (dialog, nullptr);
  // Two buffers are called "second", so the names alone cannot show which one was deleted. The
  // address of the third one can.
  NamedBuffer *third = static_cast<NamedBuffer *> (g_slist_nth_data (named_buffers, 2));
  choose_row (dialog, 1);
  click (dialog, "Delete");
  EXPECT_NE (dialog_, nullptr);
  ASSERT_EQ (g_slist_length (named_buffers), 2u);
  EXPECT_EQ (g_slist_nth_data (named_buffers, 1), third);
  EXPECT_EQ (listed_names (dialog), (std::vector<std::string>{ "first", "second" }));

  click (dialog, "Cancel");
  EXPECT_EQ (dialog_, nullptr);
  // Neither Delete nor Cancel may paste anything.
  EXPECT_EQ (image_->floating_sel, nullptr);

  // Closing the window is Cancel too; with the image gone a paste only
  // closes.
  dialog = open_paste_named ();
  ASSERT_NE (dialog, nullptr);
  EXPECT_TRUE (widget_test::send_delete (dialog));
  EXPECT_EQ (dialog_, nullptr);

  dialog = open_paste_named ();
  ASSERT_NE (dialog, nullptr);
  // The test drops its reference while the dialog is open. Clearing image_ keeps TearDown from
  // dropping it a second time.
  g_object_unref (image_);
  image_ = nullptr;
  click (dialog, "Paste");
  EXPECT_EQ (dialog_, nullptr);
}

// Types the name into the open name box and presses its OK.
void answer_name_box (const char *title, const char *name)
{
  GtkWidget *box = toplevel_of_class ("query_box");
  ASSERT_NE (box, nullptr);
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (box)), translated (title));
  GtkWidget *entry = find_widget (box, GTK_TYPE_ENTRY);
  ASSERT_NE (entry, nullptr);
  gtk_entry_set_text (GTK_ENTRY (entry), name);
  GtkWidget *ok = widget_test::find_button (box, translated ("OK"));
  ASSERT_NE (ok, nullptr);
  gtk_button_clicked (GTK_BUTTON (ok));
  // The box has to be gone by the time the click returns, since the next question is looked up by
  // the same class name.
  EXPECT_EQ (toplevel_of_class ("query_box"), nullptr);
}

TEST_F (NamedBuffersDialogTest, CopyAndCutNamedStoreTheBufferUnderTheName)
{
  // Drops the three buffers from SetUp, so the counts below start from 0.
  named_buffers_free ();
  // Selects 8 x 4 pixels, x from 5 to 12 and y from 5 to 8. That is the size the buffers must
  // have, and 6, 6 lies inside.
  channel_combine_rect (image_->selection, REPLACE, 5, 5, 8, 4);

  EXPECT_TRUE (edit_display_copy_named (&display_));
  answer_name_box ("Copy Named", "copied");
  ASSERT_EQ (g_slist_length (named_buffers), 1u);
  auto *copied = static_cast<NamedBuffer *> (named_buffers->data);
  EXPECT_STREQ (copied->name, "copied");
  EXPECT_EQ (copied->buffer->width, 8);
  EXPECT_EQ (copied->buffer->height, 4);
  // Pixel 7, 3 is the far corner of the 8 x 4 buffer.
  EXPECT_EQ (pixel (copied->buffer, 7, 3), (std::vector<guchar>{ 1, 1, 1, 255 }));
  EXPECT_EQ (pixel (layer_->drawable.tiles, 6, 6)[3], 255) << "a copy leaves the pixels";

  EXPECT_TRUE (edit_display_cut_named (&display_));
  answer_name_box ("Cut Named", "cut");
  ASSERT_EQ (g_slist_length (named_buffers), 2u);
  // The new buffer comes second, so buffers are listed in the order they were made.
  auto *cut = static_cast<NamedBuffer *> (named_buffers->next->data);
  EXPECT_STREQ (cut->name, "cut");
  EXPECT_EQ (cut->buffer->width, 8);
  // Index 3 is alpha: the layer has an alpha channel, so cut pixels become transparent.
  EXPECT_EQ (pixel (layer_->drawable.tiles, 6, 6)[3], 0) << "a cut takes them";
  // Were both the same tiles, freeing or replacing the plain edit buffer would take the named one
  // with it.
  EXPECT_NE (edit_buffer, cut->buffer) << "the named buffer is a copy";
}

} // namespace
