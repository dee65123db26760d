// The Window Info dialog of a display: its texts and the colour under the
// pointer.

#include "display_support.h"

#include "config/veskunit.h"
#include "dialogs/info_window.h"
#include "model/vimage_projection.h"

#include <string>

using namespace display_test;

namespace {

// Checks the dialog's texts against exact strings, and its channel labels for given pointer
// positions. The tests get their dialogs from create, which keeps each one in dialogs_ until
// TearDown frees it, and read the results through fields, the InfoWindowFields behind user_data.
// After changing the image or the display, a test calls info_window_update before it reads the
// texts again; colours come through info_window_update_rgb.
class InfoWindowTest : public DisplayTest
{
protected:
  void TearDown () override
  {
    // The dialogs go before the base class closes the displays they were created for.
    for (InfoDialog *dialog : dialogs_)
      info_window_free (dialog);
    vesk_unit_free_user_units ();
    DisplayTest::TearDown ();
  }

  InfoDialog *create (VDisplay *display)
  {
    InfoDialog *dialog = info_window_create (display);
    dialogs_.push_back (dialog);
    return dialog;
  }

  static InfoWindowFields *fields (InfoDialog *dialog)
  {
    return static_cast<InfoWindowFields *> (dialog->user_data);
  }

  static std::string label (GtkWidget *widget) { return gtk_label_get_text (GTK_LABEL (widget)); }

  std::vector<InfoDialog *> dialogs_;
};

} // namespace

TEST_F (InfoWindowTest, TextsOfAnImageInMillimetres)
{
  // At 72 dpi, 256 pixels are 256 / 72 x 25.4 = 90.31 mm. The high byte of the scale 0x0201 is the
  // screen side and the low byte the image side, hence 2:1.
  VeskImage *img = image (256, 256);
  vesk_image_set_resolution (img, 72, 72);
  vesk_image_set_unit (img, UNIT_MM);
  VDisplay *display = this->display (img, 0x0201, false);
  InfoDialog *dialog = create (display);
  InfoWindowFields *f = fields (dialog);

  EXPECT_STREQ (f->dimensions_str, "256 x 256 pixels (90.31 x 90.31 mm)");
  EXPECT_STREQ (f->resolution_str, "72 x 72 dpi");
  EXPECT_STREQ (f->unit_str, "millimeters");
  EXPECT_STREQ (f->scale_str, "2:1");
  EXPECT_STREQ (f->color_type_str, "RGB Color");
  EXPECT_STREQ (f->shades_str, "Using GdkRgb - we'll get back to you");
  EXPECT_STREQ (f->visual_class_str, "True Color");
  EXPECT_EQ (std::string (gtk_window_get_title (GTK_WINDOW (dialog->shell))),
             "Untitled: Window Info");

  display->scale = 0x0104;
  vesk_image_set_unit (img, UNIT_PIXEL);
  info_window_update (dialog, display);
  EXPECT_STREQ (f->scale_str, "1:4");
  EXPECT_STREQ (f->dimensions_str, "256 x 256 pixels (0.0 x 0.0 px)");
}

TEST_F (InfoWindowTest, LongUnitSymbolsAreCutWithTheFormat)
{
  // At 100 dpi and 2.54 units per inch, 10 and 20 pixels are 0.254 and 0.508 units. Three bytes
  // are left for symbol and bracket: "cm)" just fits, "abc" loses the bracket, and "ab%%" is cut
  // inside the doubled sign, of which nothing is shown.
  VeskImage *img = image (10, 20);
  vesk_image_set_resolution (img, 100, 100);
  // The format holds 31 bytes: "%d x %d pixels (%.2f x %.2f " takes 28,
  // each "%" of the symbol counts twice.
  const struct
  {
    const char *symbol;
    const char *text;
  } cases[] = {
    { "cm", "10 x 20 pixels (0.25 x 0.51 cm)" },
    { "abc", "10 x 20 pixels (0.25 x 0.51 abc" },
    { "abcdefgh", "10 x 20 pixels (0.25 x 0.51 abc" },
    { "a%b", "10 x 20 pixels (0.25 x 0.51 a%" },
    { "ab%", "10 x 20 pixels (0.25 x 0.51 ab" },
  };
  VDisplay *display = this->display (img, 0x0101, false);
  InfoDialog *dialog = create (display);
  for (const auto &c : cases)
    {
      int unit = vesk_unit_new_user_unit ("u", 2.54, 1, c.symbol, c.symbol, "u", "u");
      vesk_image_set_unit (img, unit);
      info_window_update (dialog, display);
      EXPECT_STREQ (fields (dialog)->dimensions_str, c.text) << c.symbol;
    }
  // The image still exists when TearDown frees the user units, so it goes back to a built-in unit
  // first.
  vesk_image_set_unit (img, UNIT_PIXEL);
}

TEST_F (InfoWindowTest, ColourUnderThePointerOnlyOnTheExtendedPage)
{
  VeskImage *img = image (8, 8);
  VDisplay *display = this->display (img, 0x0101, false);
  InfoDialog *dialog = create (display);
  InfoWindowFields *f = fields (dialog);

  info_window_update_rgb (dialog, display, 2.5, 3.5);
  // This text has no leading space, unlike the " N/A" written for a position without a colour, so
  // it shows that the call left the label alone.
  EXPECT_EQ (label (f->labelRvalue), "N/A") << "the General page is shown";

  gtk_notebook_set_current_page (GTK_NOTEBOOK (dialog->info_notebook), 1);
  ASSERT_TRUE (f->showing_extended);
  info_window_update_rgb (dialog, display, 2.5, 3.5);
  EXPECT_EQ (label (f->labelRvalue), " 255");
  EXPECT_EQ (label (f->labelGvalue), " 255");
  EXPECT_EQ (label (f->labelBvalue), " 255");
  const int composite = vesk_image_composite_type (img);
  const bool alpha = composite == RGBA_IMAGE || composite == GRAYA_IMAGE
                     || composite == INDEXEDA_IMAGE;
  EXPECT_EQ (label (f->labelAvalue), alpha ? " 255" : " N/A");

  info_window_update_rgb (dialog, display, -1, -1);
  for (GtkWidget *w : { f->labelRvalue, f->labelGvalue, f->labelBvalue, f->labelAvalue })
    EXPECT_EQ (label (w), " N/A");
  // A valid position puts numbers back into the labels. Otherwise the " N/A" of the previous call
  // would hide a missing update for x = 8, one past the last column.
  info_window_update_rgb (dialog, display, 2, 3);
  info_window_update_rgb (dialog, display, 8, 3);
  EXPECT_EQ (label (f->labelRvalue), " N/A") << "outside the image";

  gtk_notebook_set_current_page (GTK_NOTEBOOK (dialog->info_notebook), 0);
  EXPECT_FALSE (f->showing_extended);
  // A null dialog must be accepted; the call only has to return.
  info_window_update_rgb (nullptr, display, 1, 1);
}
