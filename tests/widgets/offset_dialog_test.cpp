// The Offset dialog: what it shows for the image's active drawable, and the
// offset its OK runs with the values entered.

#include "dialogs/channel_ops_dialog.h"
#include "widget_test_support.h"

#include "app/app_procs.h"
#include "model/channel_ops.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "resources/palette.h"
#include "widgets/vesksizeentry.h"

#include <gtest/gtest.h>

#include <vector>

using widget_test::find_widget;
using widget_test::translated;

namespace {

// Builds small images with known pixels, opens the Offset dialog on them, works its controls by
// label, and compares pixels or dialog state afterwards. The source function supplies both the
// pixels that make_image writes and the values the tests expect, so an expected pixel is written
// as the position it came from. The fixture's dialog_ is a weak pointer that turns null when the
// window is destroyed, and the tests use that to tell that the dialog has closed. A test makes its
// image first and then opens the dialog, since open passes image_ on.
std::vector<guchar> pixel (VeskDrawable *d, int x, int y)
{
  Tile *tile = tile_manager_get_tile (d->tiles, x, y, TRUE, FALSE);
  const guchar *p = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
  // The bytes are copied out before the tile is released, so the result doesn't depend on the tile
  // staying in memory.
  std::vector<guchar> out (p, p + tile_bpp (tile));
  tile_release (tile, FALSE);
  return out;
}

// Pixel (x, y) of the test layers before any offset.
std::vector<guchar> source (int x, int y, int bytes)
{
  // With x below 100 and y below 80 the sum is at most 178, so the values fit a guchar without
  // wrapping.
  std::vector<guchar> p = { guchar (x), guchar (y), guchar (x + y) };
  if (bytes == 4)
    p.push_back (255);
  return p;
}

class OffsetDialogTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    run_without_interface = TRUE;
    vimage_init ();
    // The background colour is global state. It is saved here and put back in TearDown, while 1,
    // 2, 3 gives the fill test a known colour.
    palette_get_background (&saved_bg_[0], &saved_bg_[1], &saved_bg_[2]);
    palette_set_background (1, 2, 3);
  }
  void TearDown () override
  {
    // A dialog that a test already closed has left dialog_ null, so it isn't destroyed twice. The
    // dialog goes before the image it was opened on.
    if (dialog_)
      gtk_widget_destroy (dialog_);
    if (image_)
      g_object_unref (image_);
    palette_set_background (saved_bg_[0], saved_bg_[1], saved_bg_[2]);
  }

  // A 100 × 80 image with one layer of the type, pixel (x, y) = source.
  VeskLayer *make_image (int type)
  {
    image_ = vimage_new (100, 80, RGB);
    VeskLayer *layer = layer_new (image_, 100, 80, type, "L", 255, NORMAL_MODE);
    const int bytes = layer->drawable.bytes;
    PixelRegion pr;
    pixel_region_init (&pr, layer->drawable.tiles, 0, 0, 100, 80, TRUE);
    // One row buffer serves all 80 rows. Its size follows the layer's bytes per pixel, which
    // source also gets, so alpha is written only for 4-byte layers.
    std::vector<guchar> row (100 * size_t (bytes));
    for (int y = 0; y < 80; y++)
      {
        for (int x = 0; x < 100; x++)
          {
            auto p = source (x, y, bytes);
            std::copy (p.begin (), p.end (), row.begin () + x * bytes);
          }
        pixel_region_set_row (&pr, 0, y, 100, row.data ());
      }
    vesk_image_add_layer (image_, layer, 0);
    return layer;
  }

  void open ()
  {
    dialog_ = channel_ops_offset_dialog (image_);
    ASSERT_NE (dialog_, nullptr);
    // GObject sets dialog_ to null when the dialog is finalized. Without this the closing checks
    // would compare a dangling pointer.
    g_object_add_weak_pointer (G_OBJECT (dialog_), reinterpret_cast<gpointer *> (&dialog_));
    widget_test::wait_for ([this] { return gtk_widget_get_mapped (dialog_); });
  }

  // Gives null when no button has the translated label; the RGB test relies on that to show that a
  // choice is absent.
  GtkWidget *button (const char *label)
  {
    return widget_test::find_button (dialog_, translated (label));
  }
  void click (const char *label)
  {
    GtkWidget *b = button (label);
    ASSERT_NE (b, nullptr) << label;
    gtk_button_clicked (GTK_BUTTON (b));
  }
  VeskSizeEntry *offsets () { return VESK_SIZE_ENTRY (find_widget (dialog_, VESK_TYPE_SIZE_ENTRY)); }
  GtkWidget *fill_frame () { return find_widget (dialog_, GTK_TYPE_FRAME); }

  VeskImage *image_ = nullptr;
  GtkWidget *dialog_ = nullptr;

private:
  guchar saved_bg_[3] = {};
};

TEST_F (OffsetDialogTest, ShowsTheChoicesForADrawableWithAlpha)
{
  make_image (RGBA_IMAGE);
  open ();
  EXPECT_STREQ (GTK_WINDOW (dialog_)->wmclass_name, "offset");
  EXPECT_STREQ (GTK_WINDOW (dialog_)->wmclass_class, "Vesk");
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (dialog_)), translated ("Offset"));

  ASSERT_NE (offsets (), nullptr);
  EXPECT_EQ (vesk_size_entry_get_refval (offsets (), 0), 0);
  EXPECT_EQ (vesk_size_entry_get_refval (offsets (), 1), 0);
  GtkWidget *wrap = button ("Wrap-Around");
  ASSERT_NE (wrap, nullptr);
  EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (wrap)));
  EXPECT_FALSE (gtk_widget_get_sensitive (fill_frame ()));
  GtkWidget *transparent = button ("Transparent");
  ASSERT_NE (transparent, nullptr);
  EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (transparent)));
  EXPECT_EQ (GPOINTER_TO_INT (g_object_get_data (G_OBJECT (transparent), "fill_type")),
             OFFSET_TRANSPARENT);

  // Wrap-Around starts active, so this click turns it off. The fill choices matter only without
  // wrapping, which is why the frame becomes sensitive now.
  click ("Wrap-Around");
  EXPECT_TRUE (gtk_widget_get_sensitive (fill_frame ()));

  // Cancel and the close button change nothing.
  click ("Cancel");
  EXPECT_EQ (dialog_, nullptr);
  // Cancel destroyed the first dialog, so a second one is opened to try the window's close button.
  open ();
  EXPECT_TRUE (widget_test::send_delete (dialog_));
  EXPECT_EQ (dialog_, nullptr);
  EXPECT_EQ (pixel (vesk_image_active_drawable (image_), 0, 0), source (0, 0, 4));
}

TEST_F (OffsetDialogTest, OkOffsetsWithTheFillChosen)
{
  VeskLayer *layer = make_image (RGBA_IMAGE);
  open ();
  // Content moves 10 right and 5 up, so pixel (x, y) afterwards comes from (x - 10, y + 5).
  vesk_size_entry_set_refval (offsets (), 0, 10);
  vesk_size_entry_set_refval (offsets (), 1, -5);
  click ("Wrap-Around");
  click ("Background");
  click ("OK");
  EXPECT_EQ (dialog_, nullptr);

  VeskDrawable *d = &layer->drawable;
  EXPECT_EQ (pixel (d, 10, 0), source (0, 5, 4));
  EXPECT_EQ (pixel (d, 99, 74), source (89, 79, 4));
  // Column 9 would need source column -1, and row 75 below would need source row 80. Both lie
  // outside the layer, so they take the background 1, 2, 3 with full alpha.
  EXPECT_EQ (pixel (d, 9, 0), (std::vector<guchar>{ 1, 2, 3, 255 }));
  EXPECT_EQ (pixel (d, 50, 75), (std::vector<guchar>{ 1, 2, 3, 255 }));
}

TEST_F (OffsetDialogTest, HalfTheImageWithWrapAround)
{
  VeskLayer *layer = make_image (RGB_IMAGE);
  open ();
  EXPECT_EQ (button ("Transparent"), nullptr) << "no transparency without alpha";
  click ("Offset by (x/2),(y/2)");
  EXPECT_EQ (vesk_size_entry_get_refval (offsets (), 0), 50);
  EXPECT_EQ (vesk_size_entry_get_refval (offsets (), 1), 40);
  click ("OK");

  VeskDrawable *d = &layer->drawable;
  // With wrapping, the source is (x - 50, y - 40) modulo 100 and 80. For (0, 0) that gives (50,
  // 40), and for (99, 39) it gives column 49 and row -1, which wraps to 79.
  EXPECT_EQ (pixel (d, 0, 0), source (50, 40, 3));
  EXPECT_EQ (pixel (d, 50, 40), source (0, 0, 3));
  EXPECT_EQ (pixel (d, 99, 39), source (49, 79, 3));
}

TEST_F (OffsetDialogTest, OkAfterTheImageWentOnlyCloses)
{
  make_image (RGB_IMAGE);
  open ();
  vesk_size_entry_set_refval (offsets (), 0, 3);
  // Drops the test's reference while the dialog is still open. image_ is cleared next so that
  // TearDown doesn't unref it a second time.
  g_object_unref (image_);
  image_ = nullptr;
  click ("OK");
  EXPECT_EQ (dialog_, nullptr);
}

} // namespace
