// The palette import window: the gradient source with its preview, the
// image source with its menu following images as they come, change names
// and go, and "Import" handing the new palette to the palette editor.

#include "dialogs/palette_import.h"
#include "widget_test_support.h"

#include "app/app_procs.h"
#include "config/settings.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "resources/gradient.h"
#include "resources/palette.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using widget_test::translated;

namespace {

// Filled by record_created, which SetUp installs as palette_import_created_hook. A click on
// "Import" ends in that hook before it returns, so the tests can read the arguments straight after
// the click and compare them with receiver_ and palette_list.
struct Created
{
  PaletteWindow *window;
  Palette *palette;
  int position;
};
// At namespace scope because record_created gets no pointer to the fixture. SetUp empties it, so a
// size of 1 means one import in the running test.
std::vector<Created> created;

void record_created (PaletteWindow *window, Palette *palette, int position)
{
  created.push_back ({ window, palette, position });
}

// Packs the three bytes of a pixel as 0xRRGGBB, so the bytes 255, 0, 0 give 0xff0000. Rows lie
// rowstride bytes apart, which may be more than three times the width. Nothing checks x and y
// against the buffer; callers must stay inside the preview.
uint32_t preview_pixel (GtkWidget *widget, int x, int y)
{
  GtkPreview *preview = GTK_PREVIEW (widget);
  const guchar *p = preview->buffer + size_t (y) * preview->rowstride + size_t (x) * 3;
  return uint32_t (p[0]) << 16 | uint32_t (p[1]) << 8 | p[2];
}

// The labels of an option menu's items; the option menu holds the label of
// its current item itself.
std::vector<std::string> menu_labels (GtkWidget *option_menu)
{
  std::vector<std::string> out;
  GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (option_menu));
  GList *items = gtk_container_get_children (GTK_CONTAINER (menu));
  for (GList *l = items; l; l = l->next)
    {
      GtkWidget *child = gtk_bin_get_child (GTK_BIN (l->data));
      if (!child)
        child = gtk_bin_get_child (GTK_BIN (option_menu));
      // An item without a label still adds an empty string, so the size of the result equals the
      // number of menu items.
      out.push_back (child ? gtk_label_get_text (GTK_LABEL (child)) : "");
    }
  // Frees the list cells alone; the item widgets still belong to the menu.
  g_list_free (items);
  return out;
}

class PaletteImportWindowTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    run_without_interface = TRUE;
    vimage_init ();
    created.clear ();
    palette_import_created_hook = record_created;
    // The old string is set aside, not freed, and the temporary folder takes its place, so
    // imported palettes are saved there. TearDown frees the copy and puts the old pointer back.
    old_path_ = palette_path;
    palette_path = g_strdup (dir_.path ().c_str ());

    gradient_ = grad_new_gradient ();
    gradient_->name = "Ramp";
    GradSegment *seg = gradient_->segments;
    // The left end is pure red and the right end pure blue. Expected values follow from that:
    // 0xff0000 in the first preview column, 0x0000ff in the last, and equal red and blue in the
    // middle.
    seg->r0 = 1, seg->g0 = 0, seg->b0 = 0;
    seg->r1 = 0, seg->g1 = 0, seg->b1 = 1;
    // Must be set before open (), since the new window takes its name and preview from the active
    // gradient.
    active_gradient = gradient_;
  }
  void TearDown () override
  {
    // The window goes first, while the images, the gradient and the hook still exist. After an
    // import no window is left, and the call then has nothing to close.
    palette_import_close ();
    for (VeskImage *image : images_)
      if (image)
        g_object_unref (image);
    for (Palette *palette : palette_list)
      palette->dirty = FALSE;
    palette_free_palettes ();
    // Cleared before the gradient is freed, so the global does not point at freed memory.
    active_gradient = nullptr;
    grad_free_gradient (gradient_);
    palette_import_created_hook = nullptr;
    g_free (palette_path);
    palette_path = old_path_;
  }

  // Makes a 2 × 2 image with one opaque layer in which the four pixels are (red, 0, 0). The
  // fixture keeps the reference until drop_image or TearDown releases it.
  VeskImage *add_image (guchar red)
  {
    VeskImage *image = vimage_new (2, 2, RGB);
    VeskLayer *layer = layer_new (image, 2, 2, RGB_IMAGE, "L", 255, NORMAL_MODE);
    // Two pixels of three bytes each; the same row is written at y = 0 and y = 1.
    const guchar row[6] = { red, 0, 0, red, 0, 0 };
    PixelRegion pr;
    pixel_region_init (&pr, layer->drawable.tiles, 0, 0, 2, 2, TRUE);
    pixel_region_set_row (&pr, 0, 0, 2, row);
    pixel_region_set_row (&pr, 0, 1, 2, row);
    vesk_image_add_layer (image, layer, 0);
    images_.push_back (image);
    return image;
  }
  // Empties the slot instead of erasing it, so the other indices stay valid and TearDown skips
  // this image.
  void drop_image (size_t i)
  {
    g_object_unref (images_[i]);
    images_[i] = nullptr;
  }

  // Returns once the shell is mapped, so the tests work on a window that is on screen. The pointer
  // is good only until the window closes; after an import, call this again.
  PaletteImportWindow *open ()
  {
    palette_import_open (receiver_);
    PaletteImportWindow *dialog = palette_import_window ();
    EXPECT_NE (dialog, nullptr);
    widget_test::wait_for ([dialog] { return gtk_widget_get_mapped (dialog->shell); });
    return dialog;
  }
  // Looks the button up by its translated label, so the tests do not depend on the language. A
  // failed ASSERT leaves just this helper, and the calling test goes on.
  void click (PaletteImportWindow *dialog, const char *label)
  {
    GtkWidget *button = widget_test::find_button (dialog->shell, translated (label));
    ASSERT_NE (button, nullptr) << label;
    gtk_button_clicked (GTK_BUTTON (button));
  }
  // The menu text of an image without a file name: with the ID 3 and no translation, "Untitled-3".
  std::string label_of (VeskImage *image)
  {
    return translated ("Untitled") + "-" + std::to_string (pdb_image_to_id (image));
  }

  vesk_test::TempDir dir_;
  char *old_path_ = nullptr;
  Gradient *gradient_ = nullptr;
  // A distinct address to compare with, not a real PaletteWindow. It may be handed on to the hook
  // but must not be dereferenced.
  PaletteWindow *receiver_ = reinterpret_cast<PaletteWindow *> (&created);
  // Each slot holds a reference owned by the fixture, or null after drop_image.
  std::vector<VeskImage *> images_;
};

} // namespace

TEST_F (PaletteImportWindowTest, GradientSourceShowsAndImportsTheActiveGradient)
{
  PaletteImportWindow *dialog = open ();
  EXPECT_STREQ (GTK_WINDOW (dialog->shell)->wmclass_name, "import_palette");
  EXPECT_STREQ (GTK_WINDOW (dialog->shell)->wmclass_class, "Vesk");
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (dialog->shell)), translated ("Import Palette"));
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (dialog->name_entry)), "Ramp");
  EXPECT_FALSE (gtk_widget_get_sensitive (dialog->image_item)) << "no image is open";
  EXPECT_FALSE (gtk_widget_get_sensitive (dialog->interval_scale));
  EXPECT_EQ (dialog->sample_size->value, 256);
  EXPECT_EQ (preview_pixel (dialog->preview, 0, 0), 0xff0000u);
  EXPECT_EQ (preview_pixel (dialog->preview, 79, 79), 0x0000ffu);

  // A gradient picked in the gradient dialog takes its place.
  Gradient *other = grad_new_gradient ();
  other->name = "Grey";
  palette_import_gradient_selected (other);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (dialog->name_entry)), "Grey");
  // The new gradient's segment keeps its default colours, which reach white at the right end.
  EXPECT_EQ (preview_pixel (dialog->preview, 79, 0), 0xffffffu);
  // The window is still open here, so the import below must not read the picked gradient any more.
  grad_free_gradient (other);

  // The pick left "Grey" in the entry, and the palette is named after whatever the entry holds.
  gtk_entry_set_text (GTK_ENTRY (dialog->name_entry), "Ramp");
  gtk_adjustment_set_value (dialog->sample_size, 3);
  click (dialog, "Import");
  EXPECT_EQ (palette_import_window (), nullptr) << "the window closes after an import";
  ASSERT_EQ (created.size (), 1u);
  EXPECT_EQ (created[0].window, receiver_);
  Palette *palette = created[0].palette;
  EXPECT_EQ (palette->name, "Ramp");
  ASSERT_EQ (palette->entry_count, 3);
  // Three samples fall on the start, middle and end of the ramp. Halfway, red and blue are both
  // 0.5, and 0.5 × 255 = 127.5 is cut to 127.
  EXPECT_EQ (palette->entries[1]->color[0], 127);
  EXPECT_EQ (palette->entries[1]->color[2], 127);
  // The reported position is an index into palette_list, valid once the palette has been inserted.
  EXPECT_EQ (palette_list[size_t (created[0].position)], palette);
}

TEST_F (PaletteImportWindowTest, EmptyNameImportsAsTmpInTheFirstPaletteFolder)
{
  PaletteImportWindow *dialog = open ();
  gtk_entry_set_text (GTK_ENTRY (dialog->name_entry), "");
  click (dialog, "Import");
  ASSERT_EQ (created.size (), 1u);
  EXPECT_EQ (created[0].palette->name, "tmp");
  EXPECT_TRUE (std::filesystem::exists (dir_.file ("tmp")));

  // A second one does not overwrite the first one's file.
  dialog = open ();
  // The first import destroyed its window, so the name is emptied again in a newly opened one.
  gtk_entry_set_text (GTK_ENTRY (dialog->name_entry), "");
  click (dialog, "Import");
  ASSERT_EQ (created.size (), 2u);
  EXPECT_NE (created[1].palette->filename, created[0].palette->filename);
}

TEST_F (PaletteImportWindowTest, ImageSourceFollowsTheOpenImages)
{
  // Added before the window opens, so the image source can be chosen from the start.
  VeskImage *first = add_image (200);
  PaletteImportWindow *dialog = open ();
  EXPECT_TRUE (gtk_widget_get_sensitive (dialog->image_item));

  // Emits the same signal as a choice by the user, and its handler has finished when the call
  // returns.
  gtk_menu_item_activate (GTK_MENU_ITEM (dialog->image_item));
  ASSERT_EQ (dialog->source, IMAGE_IMPORT);
  ASSERT_NE (dialog->image_menu, nullptr);
  EXPECT_FALSE (gtk_widget_get_visible (dialog->select_button));
  EXPECT_TRUE (gtk_widget_get_sensitive (dialog->interval_scale));
  EXPECT_EQ (dialog->image, first);
  EXPECT_EQ (gtk_entry_get_text (GTK_ENTRY (dialog->name_entry)), label_of (first));
  // The preview takes on the size of the small image instead of keeping the gradient's.
  EXPECT_EQ (GTK_PREVIEW (dialog->preview)->buffer_width, 2);
  // The upper byte is red; the mask 0xffff keeps green and blue, which must both be 0.
  const uint32_t shown = preview_pixel (dialog->preview, 1, 1);
  EXPECT_NEAR (double (shown >> 16), 200, 1) << "red, as the composite preview scales it";
  EXPECT_EQ (shown & 0xffffu, 0u);

  // A new image joins the menu (the reverse of the image set, which lists
  // the newest first); the shown one stays.
  VeskImage *second = add_image (10);
  EXPECT_EQ (menu_labels (dialog->image_menu),
             (std::vector<std::string>{ label_of (first), label_of (second) }));
  EXPECT_EQ (dialog->image, first);

  // A renamed image is listed under its file's base name.
  vesk_image_set_filename (second, "/some/where/photo.png");
  // The second image is last in the menu, so back () is the renamed one. The ID stays in the label
  // and tells apart files with the same base name.
  EXPECT_EQ (menu_labels (dialog->image_menu).back (),
             "photo.png-" + std::to_string (pdb_image_to_id (second)));

  // The shown image goes: the other one is shown.
  drop_image (0);
  EXPECT_EQ (menu_labels (dialog->image_menu).size (), 1u);
  EXPECT_EQ (dialog->image, second);

  // Importing counts the shown image's colours.
  gtk_adjustment_set_value (dialog->interval, 64);
  gtk_entry_set_text (GTK_ENTRY (dialog->name_entry), "dark");
  click (dialog, "Import");
  ASSERT_EQ (created.size (), 1u);
  ASSERT_EQ (created[0].palette->entry_count, 1);
  EXPECT_EQ (created[0].palette->entries[0]->name, translated ("Untitled") + " (occurs 4)");
  // The red is not the 10 of the pixels: the first pixel counts as 0 and the other three add 10
  // each, so 30 ÷ 4 gives 7 in whole numbers.
  EXPECT_EQ (created[0].palette->entries[0]->color[0], 7) << "0 + 3 × 10 ÷ 4";
}

TEST_F (PaletteImportWindowTest, LastImageGoingAwaySwitchesBackToTheGradient)
{
  add_image (1);
  PaletteImportWindow *dialog = open ();
  gtk_menu_item_activate (GTK_MENU_ITEM (dialog->image_item));
  ASSERT_EQ (dialog->source, IMAGE_IMPORT);

  // The image is both the shown one and the last one, so there is no other to fall back on and the
  // whole window must return to the gradient.
  drop_image (0);
  EXPECT_EQ (dialog->source, GRADIENT_IMPORT);
  EXPECT_EQ (dialog->image_menu, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (dialog->select_button));
  EXPECT_FALSE (gtk_widget_get_sensitive (dialog->image_item));
  EXPECT_FALSE (gtk_widget_get_sensitive (dialog->interval_scale));
  // The gradient is item 0 of the source menu. The menu has to be set back too, or it would still
  // name the image source.
  EXPECT_EQ (gtk_option_menu_get_history (GTK_OPTION_MENU (dialog->source_menu)), 0);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (dialog->name_entry)), "Ramp");
}

TEST_F (PaletteImportWindowTest, CloseAndTheCloseButtonDestroyTheWindow)
{
  PaletteImportWindow *dialog = open ();
  GtkWidget *shell = dialog->shell;
  // GObject sets shell to null when the widget is disposed of, which proves that the window was
  // destroyed and not just hidden.
  g_object_add_weak_pointer (G_OBJECT (shell), reinterpret_cast<gpointer *> (&shell));
  EXPECT_TRUE (widget_test::send_delete (shell));
  EXPECT_EQ (palette_import_window (), nullptr);
  EXPECT_EQ (shell, nullptr);

  dialog = open ();
  click (dialog, "Close");
  EXPECT_EQ (palette_import_window (), nullptr);
  // Neither way of closing reaches the hook, so no palette was made.
  EXPECT_TRUE (created.empty ());
}
