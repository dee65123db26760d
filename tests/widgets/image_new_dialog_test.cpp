// The New Image dialog: the estimate it shows, the confirmation of large
// images, resolution coupling, Reset, and the values it opens with.

#include "dialogs/image_new.h"
#include "widget_test_support.h"

#include "app/app_procs.h"
#include "config/settings.h"
#include "model/edit_buffer.h"
#include "model/image_enums.h"
#include "model/veskimage.h"
#include "model/veskset.h"
#include "pixels/tile_manager.h"
#include "support/x_test_main.h"
#include "widgets/vesk_chain_button.h"
#include "widgets/vesksizeentry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using widget_test::translated;

namespace {

// Callback for vesk_set_foreach; user_data must point to the vector that open_images_now passes.
// The pointers are stored without taking a reference, so an entry is usable only while its image
// lives.
void collect_image (gpointer data, gpointer user_data)
{
  static_cast<std::vector<VeskImage *> *> (user_data)->push_back (static_cast<VeskImage *> (data));
}

// Copies the set into a vector, so a caller may release images while looping over the result
// without disturbing a walk of open_images itself.
std::vector<VeskImage *> open_images_now ()
{
  std::vector<VeskImage *> out;
  vesk_set_foreach (open_images, collect_image, &out);
  return out;
}

// The dialog's size entry: the one with pixel rows.
VeskSizeEntry *pixel_size_entry (GtkWidget *widget)
{
  // The resolution entry is a size entry too, so the type alone does not decide; visible reference
  // values do. The test comes before the descent into children, so a match is returned whole.
  if (VESK_IS_SIZE_ENTRY (widget) && VESK_SIZE_ENTRY (widget)->refval_visible)
    return VESK_SIZE_ENTRY (widget);
  VeskSizeEntry *found = nullptr;
  if (GTK_IS_CONTAINER (widget))
    {
      // The returned list belongs to the caller and is freed below; the child widgets in it do
      // not. The loop ends at the first match, so the search is depth first and yields null when
      // nothing fits.
      GList *children = gtk_container_get_children (GTK_CONTAINER (widget));
      for (GList *l = children; l && !found; l = l->next)
        found = pixel_size_entry (GTK_WIDGET (l->data));
      g_list_free (children);
    }
  return found;
}

class NewImageDialogTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    vimage_init ();
    image_new_init ();
    // Pressing OK writes image_new_last_values, so each test starts from the same values whatever
    // ran before it.
    image_new_last_values = builtin ();
    image_new_cut_buffer_size_pending = FALSE;
    saved_max_ = max_new_image_size;
    saved_interface_ = run_without_interface;
    run_without_interface = TRUE;
    // Must be taken before the test makes an image: images () reports whatever is missing from
    // this list.
    before_ = open_images_now ();
  }
  void TearDown () override
  {
    max_new_image_size = saved_max_;
    // images () returns its own vector, so dropping references here cannot upset the iteration.
    for (VeskImage *image : images ())
      g_object_unref (image);
    run_without_interface = saved_interface_;
    // Titles are looked up in translated form, as the windows show them. The inner loop repeats
    // because a failed test may leave more than one window of a title behind.
    for (const char *title : { "New Image", "Confirm Image Size" })
      while (GtkWidget *w = vesk_test::shown_window_titled (translated (title)))
        gtk_widget_destroy (w);
    widget_test::process_events ();
  }
  // The images the test made; others may be open from elsewhere.
  std::vector<VeskImage *> images () const
  {
    // Compares by pointer, so the result is the difference between the images open now and those
    // open at SetUp.
    std::vector<VeskImage *> made;
    for (VeskImage *image : open_images_now ())
      if (std::find (before_.begin (), before_.end (), image) == before_.end ())
        made.push_back (image);
    return made;
  }
  int saved_max_ = 0;
  gboolean saved_interface_ = FALSE;
  std::vector<VeskImage *> before_;
  static NewImageValues builtin ()
  {
    // Width, height, unit, the two resolutions, resolution unit, type and fill type, in that
    // order. At three bytes per pixel this makes 256 · 256 · 3 = 196608 bytes.
    return { 256, 256, 1, 72.0, 72.0, 1, 0, 1 };
  }
  static std::string title (NewImageInfo *info)
  {
    return gtk_frame_get_label (GTK_FRAME (info->size_frame));
  }
  static VeskSizeEntry *size (NewImageInfo *info) { return VESK_SIZE_ENTRY (info->size_se); }
  static VeskSizeEntry *res (NewImageInfo *info) { return VESK_SIZE_ENTRY (info->resolution_se); }
};

TEST_F (NewImageDialogTest, OpensWithTheEstimateAndOkCreates)
{
  NewImageValues v = builtin ();
  NewImageInfo *info = file_new_dialog_create (&v);
  // The number is put into the translated format, so the check holds in any language: 196608 /
  // 1024 = 192 KB.
  EXPECT_EQ (title (info), translated ("Image Size: %s").replace (
                             translated ("Image Size: %s").find ("%s"), 2, "192 KB"));
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (info->dialog)), translated ("New Image").c_str ());
  EXPECT_EQ (vesk_size_entry_get_refval (size (info), 0), 256);
  // The reference value counts pixels, while the value is the same length in the entry's unit: 256
  // pixels at 72 per inch are about 3.56 inches.
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (size (info), 0), 256.0 / 72.0);
  EXPECT_TRUE (vesk_chain_button_get_active (VESK_CHAIN_BUTTON (info->couple_resolutions)));

  // Transparent adds a byte per pixel at once, without touching the sizes.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (info->fill_type_buttons[TRANS_IMAGE_FILL]), TRUE);
  // 256 · 256 · 4 = 262144.
  EXPECT_EQ (info->size, 262144.0);
  EXPECT_EQ (vesk_size_entry_get_refval (size (info), 0), 256);

  vesk_size_entry_set_refval (size (info), 0, 100);
  // The callbacks are called directly with a null widget; the dialog's state travels in info.
  file_new_ok_callback (nullptr, info);
  std::vector<VeskImage *> made = images ();
  ASSERT_EQ (made.size (), 1u);
  EXPECT_EQ (vesk_image_get_width (made[0]), 100);
  EXPECT_EQ (image_new_last_values.fill_type, TRANS_IMAGE_FILL);
  EXPECT_EQ (vesk_test::shown_window_titled (translated ("New Image")), nullptr);
}

TEST_F (NewImageDialogTest, LargeImagesNeedConfirmation)
{
  NewImageValues v = builtin ();
  NewImageInfo *info = file_new_dialog_create (&v);
  vesk_size_entry_set_refval (size (info), 0, 4096);
  vesk_size_entry_set_refval (size (info), 1, 4096);
  // 4096 · 4096 · 3 = 50331648 bytes, which is the 48.0 MB quoted in the confirmation below.
  EXPECT_EQ (info->size, 50331648.0);

  // Above the limit, OK only opens the confirmation: no image is made yet, and the dialog is
  // insensitive until the question is answered.
  file_new_ok_callback (nullptr, info);
  ASSERT_NE (info->confirm_dialog, nullptr);
  EXPECT_TRUE (images ().empty ());
  EXPECT_FALSE (GTK_WIDGET_SENSITIVE (info->dialog));
  GtkWidget *label = widget_test::find_widget (info->confirm_dialog, GTK_TYPE_LABEL);
  ASSERT_NE (label, nullptr);
  std::string text = gtk_label_get_text (GTK_LABEL (label));
  EXPECT_NE (text.find ("has an initial size of 48.0 MB.\n"), std::string::npos) << text;
  // The fixture saves the limit but does not set it, so this text relies on the setting in force
  // being 32 MB.
  EXPECT_NE (text.find ("setting (currently 32.0 MB) in the\n"), std::string::npos) << text;

  file_new_confirm_cancel_callback (nullptr, info);
  EXPECT_EQ (info->confirm_dialog, nullptr);
  EXPECT_TRUE (GTK_WIDGET_SENSITIVE (info->dialog));
  EXPECT_EQ (vesk_size_entry_get_refval (size (info), 1), 4096);

  // 20 · 30 · 3 = 1800 bytes exceeds 1000, so even this small image goes through the confirmation.
  max_new_image_size = 1000;
  vesk_size_entry_set_refval (size (info), 0, 20);
  vesk_size_entry_set_refval (size (info), 1, 30);
  file_new_ok_callback (nullptr, info);
  file_new_confirm_ok_callback (nullptr, info);
  ASSERT_EQ (images ().size (), 1u);
  EXPECT_EQ (vesk_image_get_height (images ()[0]), 30);
}

TEST_F (NewImageDialogTest, EstimateAtTheLimitNeedsNoConfirmation)
{
  NewImageValues v = builtin ();
  // 64 · 64 · 3 = 12288, exactly the limit: only a larger estimate asks. The assertion below makes
  // sure the two really are equal.
  max_new_image_size = 64 * 64 * 3;
  v.width = v.height = 64;
  ASSERT_EQ (image_new_calculate_size (&v), double (max_new_image_size));
  NewImageInfo *info = file_new_dialog_create (&v);
  file_new_ok_callback (nullptr, info);
  EXPECT_EQ (images ().size (), 1u);
}

TEST_F (NewImageDialogTest, ClosingTheDialogAlsoClosesItsConfirmation)
{
  NewImageValues v = builtin ();
  NewImageInfo *info = file_new_dialog_create (&v);
  vesk_size_entry_set_refval (size (info), 0, 8192);
  vesk_size_entry_set_refval (size (info), 1, 8192);
  file_new_ok_callback (nullptr, info);
  ASSERT_NE (vesk_test::shown_window_titled (translated ("Confirm Image Size")), nullptr);
  // Closes the main dialog through a delete event while its confirmation is still up; both must
  // go, and no image may result.
  EXPECT_TRUE (widget_test::send_delete (info->dialog));
  widget_test::process_events ();
  EXPECT_EQ (vesk_test::shown_window_titled (translated ("Confirm Image Size")), nullptr);
  EXPECT_TRUE (images ().empty ());
}

TEST_F (NewImageDialogTest, CoupledResolutionsFollowEachOther)
{
  NewImageValues v = builtin ();
  // 216 pixels at 72 per inch are 3 inches, the size that stays fixed: 3 · 100 = 300 pixels, then
  // 3 · 144 = 432.
  v.width = v.height = 216;
  NewImageInfo *info = file_new_dialog_create (&v);

  // Chain closed: either field drives the other, the size in inches stays.
  vesk_size_entry_set_value (res (info), 1, 100.0);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (res (info), 0), 100.0);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (size (info), 1), 3.0);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (size (info), 1), 300.0);
  vesk_size_entry_set_value (res (info), 0, 144.0);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (res (info), 1), 144.0);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (size (info), 0), 432.0);

  // Chain open: independent.
  vesk_chain_button_set_active (VESK_CHAIN_BUTTON (info->couple_resolutions), FALSE);
  vesk_size_entry_set_value (res (info), 0, 72.0);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (res (info), 1), 144.0);
  // Only the width follows its resolution, 3 · 72 = 216; the height keeps the 432 pixels it had at
  // 144.
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (size (info), 0), 216.0);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (size (info), 1), 432.0);
}

TEST_F (NewImageDialogTest, ResetRestoresTheSettingsNotTheOpeningValues)
{
  // The unequal resolutions, 300 and 150, make the dialog open with its chain open; each other
  // field is likewise chosen to show whether Reset replaces it.
  NewImageValues v = { 640, 480, 2, 300.0, 150.0, 2, GRAY, WHITE_IMAGE_FILL };
  NewImageInfo *info = file_new_dialog_create (&v);
  EXPECT_FALSE (vesk_chain_button_get_active (VESK_CHAIN_BUTTON (info->couple_resolutions)));
  EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (info->type_buttons[GRAY])));

  file_new_reset_callback (nullptr, info);
  EXPECT_TRUE (vesk_chain_button_get_active (VESK_CHAIN_BUTTON (info->couple_resolutions)));
  EXPECT_EQ (vesk_size_entry_get_refval (size (info), 0), default_width);
  EXPECT_EQ (vesk_size_entry_get_refval (size (info), 1), default_height);
  EXPECT_EQ (vesk_size_entry_get_value (res (info), 1), default_yresolution);
  EXPECT_EQ (vesk_size_entry_get_unit (size (info)), default_units);
  EXPECT_EQ (info->values->type, default_type);
  EXPECT_EQ (info->values->fill_type, BG_IMAGE_FILL);
  // 256 · 256 · 3, so this expects the default settings to describe a 256 × 256 image of three
  // bytes per pixel.
  EXPECT_EQ (info->size, 196608.0);
}

TEST_F (NewImageDialogTest, TemplateImageAndEditBufferSetTheOpeningValues)
{
  VeskImage *indexed = vimage_new (30, 20, INDEXED);
  vesk_image_set_resolution (indexed, 200.0, 200.0);
  TileManager *saved = edit_buffer;
  edit_buffer = tile_manager_new (7, 9, 4);
  // The two sources disagree on size, 30 × 20 against 7 × 9, so the checks below can tell which
  // one was used.
  image_new_use_cut_buffer_size ();

  image_new (nullptr, indexed);
  // image_new hands back no NewImageInfo here, so the dialog is found by title and its entry by
  // searching the widgets.
  GtkWidget *dialog = vesk_test::shown_window_titled (translated ("New Image"));
  ASSERT_NE (dialog, nullptr);
  VeskSizeEntry *se = pixel_size_entry (dialog);
  ASSERT_NE (se, nullptr);
  EXPECT_EQ (vesk_size_entry_get_refval (se, 0), 7);
  EXPECT_EQ (vesk_size_entry_get_refval (se, 1), 9);
  // The pixels come from the edit buffer but the resolution from the template image: 7 / 200 =
  // 0.035 inches.
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_value (se, 0), 7.0 / 200.0);

  // The test's own buffer is destroyed before the global gets its earlier pointer back; in the
  // other order the new buffer would be lost and the saved one destroyed.
  tile_manager_destroy (edit_buffer);
  edit_buffer = saved;
  image_new_cut_buffer_size_pending = FALSE;
}

} // namespace
