// The Indexed Color Conversion dialog: what it shows for the image, the
// conversion its OK runs with the choices made, the palette menu, and the
// choices it remembers.

#include "dialogs/convert_dialog.h"
#include "widget_test_support.h"

#include "app/app_procs.h"
#include "model/convert.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "resources/palette.h"
#include "support/x_test_main.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using widget_test::find_widget;
using widget_test::translated;

namespace {

// The frame whose label reads the text, or none.
GtkWidget *find_frame (GtkWidget *root, const std::string &title)
{
  return vesk_test::first_widget (root, [&title] (GtkWidget *w) {
    // A frame may have no label, which gives NULL. It is tested first because comparing a
    // std::string with NULL is undefined.
    const char *label = GTK_IS_FRAME (w) ? gtk_frame_get_label (GTK_FRAME (w)) : nullptr;
    return label && title == label;
  });
}

// The dialog keeps its choices for the life of the process, so the tests share that state. The
// fixture owns the images and palettes they make, and puts the choices back after each test.
class ConvertDialogTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    run_without_interface = TRUE;
    vimage_init ();
  }
  void TearDown () override
  {
    if (dialog_)
      gtk_widget_destroy (dialog_);
    // Has to run before the images are released: it opens the dialog once more on a new image,
    // which joins images_ and is freed with the rest.
    remember_defaults ();
    for (VeskImage *image : images_)
      g_object_unref (image);
    for (Palette *p : palettes_)
      {
        // Out of the global list first, so that it never holds a freed palette.
        palette_list_remove (p);
        palette_entries_free (p);
      }
    // May still point to one of the palettes just freed, and the next dialog would take it for the
    // remembered one.
    convert_custom_palette = nullptr;
  }

  // A 4 × 1 image of four colours, one layer of the type.
  VeskImage *make_image (int layer_type)
  {
    VeskImage *image = vimage_new (4, 1, RGB);
    VeskLayer *layer = layer_new (image, 4, 1, layer_type, "L", 255, NORMAL_MODE);
    // Three for an RGB layer, four with alpha; each pixel below is cut to this many bytes, so one
    // table serves both types.
    const int bytes = layer->drawable.bytes;
    // White stands here twice, so the four pixels hold three distinct colours, which is why exact
    // conversions end with num_cols at 3.
    const guchar colours[4][4] = {
      { 255, 255, 255, 255 }, { 255, 255, 255, 255 }, { 0, 0, 0, 255 }, { 250, 0, 0, 255 }
    };
    PixelRegion pr;
    pixel_region_init (&pr, layer->drawable.tiles, 0, 0, 4, 1, TRUE);
    std::vector<guchar> row;
    for (const auto &c : colours)
      row.insert (row.end (), c, c + bytes);
    pixel_region_set_row (&pr, 0, 0, 4, row.data ());
    vesk_image_add_layer (image, layer, 0);
    images_.push_back (image);
    return image;
  }

  Palette *add_palette (const char *name, int entries)
  {
    Palette *p = new Palette ();
    p->name = name;
    // Gives entries that are easy to tell apart: the first three are (0, 0, 0), (97, 31, 255) and
    // (194, 62, 0).
    for (int i = 0; i < entries; i++)
      palette_add_entry (p, "c", (i * 97) % 256, (i * 31) % 256, i % 2 ? 255 : 0);
    palette_list_add (p, palette_list_position (name));
    palettes_.push_back (p);
    return p;
  }

  void open (VeskImage *image)
  {
    dialog_ = convert_to_indexed (image);
    // A failed ASSERT leaves this helper only, not the test that called it.
    ASSERT_NE (dialog_, nullptr);
    // GObject sets dialog_ to NULL when the dialog goes, whoever closes it. Tests read that as
    // "closed", and TearDown destroys only what is still open. An open dialog must be gone before
    // the next open, which overwrites the pointer.
    g_object_add_weak_pointer (G_OBJECT (dialog_), reinterpret_cast<gpointer *> (&dialog_));
    widget_test::wait_for ([this] { return gtk_widget_get_mapped (dialog_); });
  }

  GtkWidget *button (const char *label)
  {
    return widget_test::find_button (dialog_, translated (label));
  }
  bool active (const char *label)
  {
    GtkWidget *b = button (label);
    return b && gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (b));
  }
  void click (const char *label)
  {
    GtkWidget *b = button (label);
    ASSERT_NE (b, nullptr) << label;
    // Clicking a check button flips it, so the result depends on its state before; a radio button
    // becomes the active one of its group.
    gtk_button_clicked (GTK_BUTTON (b));
  }
  GtkSpinButton *spin () { return GTK_SPIN_BUTTON (find_widget (dialog_, GTK_TYPE_SPIN_BUTTON)); }

  // Clicks OK and answers what the conversion wrote to stderr: nothing.
  std::string ok ()
  {
    // The capture starts before the click, and pending events run before it ends, so output from
    // work the click leaves to the main loop is caught too.
    testing::internal::CaptureStderr ();
    click ("OK");
    widget_test::process_events ();
    return testing::internal::GetCapturedStderr ();
  }

  // The dialog remembers what the last conversion chose: an OK with every
  // choice as a fresh process has it leaves them so for the next test.
  void remember_defaults ()
  {
    // Takes an image without alpha, for which the dialog allows 256 colours; with alpha the limit
    // of 255 would be remembered instead.
    open (make_image (RGB_IMAGE));
    for (const char *label :
         { "Generate optimal palette: ", "Floyd-Steinberg colour dithering (normal)" })
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (button (label)), TRUE);
    for (const auto &[label, on] :
         { std::pair<const char *, bool> { "Remove unused colours from final palette", true },
           { "Enable dithering of transparency", false } })
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (button (label)), on);
    gtk_spin_button_set_value (spin (), 256);
    ok ();
  }

  GtkWidget *dialog_ = nullptr;
  std::vector<VeskImage *> images_;
  std::vector<Palette *> palettes_;
};

// The choices of a fresh process.
TEST_F (ConvertDialogTest, ShowsTheRememberedDefaultsAndConvertsWithThem)
{
  VeskImage *image = make_image (RGB_IMAGE);
  open (image);
  EXPECT_STREQ (GTK_WINDOW (dialog_)->wmclass_name, "indexed_color_conversion");
  EXPECT_STREQ (GTK_WINDOW (dialog_)->wmclass_class, "Vesk");
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (dialog_)), translated ("Indexed Color Conversion"));
  EXPECT_TRUE (active ("Generate optimal palette: "));
  EXPECT_TRUE (active ("Floyd-Steinberg colour dithering (normal)"));
  EXPECT_FALSE (active ("Enable dithering of transparency"));
  EXPECT_TRUE (active ("Remove unused colours from final palette"));
  EXPECT_EQ (gtk_spin_button_get_value_as_int (spin ()), 256);
  EXPECT_EQ (gtk_spin_button_get_adjustment (spin ())->upper, 256);
  EXPECT_EQ (gtk_spin_button_get_adjustment (spin ())->lower, 2);
  GtkWidget *custom_frame = find_frame (dialog_, translated ("Custom Palette Options"));
  // An ASSERT, since the next line would otherwise work on a NULL widget.
  ASSERT_NE (custom_frame, nullptr);
  EXPECT_FALSE (gtk_widget_get_sensitive (custom_frame));
  EXPECT_EQ (find_frame (dialog_, translated (" [ Warning ] ")), nullptr);
  // No palette is loaded: the custom palette cannot be chosen.
  EXPECT_FALSE (gtk_widget_get_sensitive (button ("Use custom palette")));

  // Three colours: the exact path, whatever the dither.
  EXPECT_EQ (ok (), "");
  // OK has destroyed the dialog, and the weak pointer has cleared this member.
  EXPECT_EQ (dialog_, nullptr);
  EXPECT_EQ (image->base_type, INDEXED);
  EXPECT_EQ (image->num_cols, 3);
}

TEST_F (ConvertDialogTest, AlphaOrLayersLimitTheColoursTo255AndWarn)
{
  open (make_image (RGB_IMAGE));
  // The width without a warning is the measure for the second dialog. It is read before the
  // destroy, which clears dialog_.
  const int plain_width = dialog_->allocation.width;
  gtk_widget_destroy (dialog_);

  VeskImage *image = make_image (RGBA_IMAGE);
  open (image);
  // The remembered 256 is brought down to the new upper limit.
  EXPECT_EQ (gtk_spin_button_get_value_as_int (spin ()), 255);
  EXPECT_EQ (gtk_spin_button_get_adjustment (spin ())->upper, 255);
  EXPECT_NE (find_frame (dialog_, translated (" [ Warning ] ")), nullptr);
  // The warning wraps at about the width of the choices above it.
  EXPECT_EQ (widget_test::cut_content (dialog_), "");
  // Allows a tenth more: a plain dialog of 400 pixels may grow to 440.
  EXPECT_LE (dialog_->allocation.width, plain_width + plain_width / 10);
}

TEST_F (ConvertDialogTest, ChoicesRunTheConversionAndAreRemembered)
{
  VeskImage *image = make_image (RGB_IMAGE);
  open (image);
  click ("Use WWW-optimised palette");
  click ("No colour dithering");
  // Sets the text of the entry without committing it, so the spin button's value is still the old
  // one. OK has to take up the typed number, which the second dialog then shows.
  gtk_entry_set_text (GTK_ENTRY (spin ()), "17");   // typed, not yet entered

  // White is web entry 1, black 210, (250, 0, 0) takes (255, 0, 0) at 211;
  // the unused entries are removed.
  EXPECT_EQ (ok (), "");
  EXPECT_EQ (image->base_type, INDEXED);
  ASSERT_EQ (image->num_cols, 3);
  // The colour map has three bytes per colour, so nine bytes hold all three, in the order of the
  // web palette and not of the pixels' first use of black or red.
  EXPECT_EQ (std::vector<int> (image->cmap, image->cmap + 9),
             (std::vector<int> { 255, 255, 255, 0, 0, 0, 255, 0, 0 }));

  // A new image, because the first one is indexed by now.
  open (make_image (RGB_IMAGE));
  EXPECT_TRUE (active ("Use WWW-optimised palette"));
  EXPECT_FALSE (active ("Generate optimal palette: "));
  EXPECT_TRUE (active ("No colour dithering"));
  EXPECT_FALSE (active ("Floyd-Steinberg colour dithering (normal)"));
  EXPECT_EQ (gtk_spin_button_get_value_as_int (spin ()), 17);
}

TEST_F (ConvertDialogTest, CustomPaletteMenuListsPalettesThatFit)
{
  Palette *alpha = add_palette ("Alpha", 3);
  add_palette ("Big", 300);
  Palette *web = add_palette ("web", 2);
  VeskImage *image = make_image (RGB_IMAGE);
  open (image);

  // "web" is met before the (unset) remembered palette and becomes current.
  EXPECT_EQ (convert_custom_palette, web);
  GtkWidget *option_menu = find_widget (dialog_, GTK_TYPE_OPTION_MENU);
  ASSERT_NE (option_menu, nullptr);
  // Counts menu items, not palettes: "Alpha" is item 0, "Big" is left out, and "web" is item 1.
  EXPECT_EQ (gtk_option_menu_get_history (GTK_OPTION_MENU (option_menu)), 1);
  GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (option_menu));
  GList *items = gtk_container_get_children (GTK_CONTAINER (menu));
  ASSERT_EQ (g_list_length (items), 2u);   // "Big" has too many colours

  GtkWidget *custom_frame = find_frame (dialog_, translated ("Custom Palette Options"));
  click ("Use custom palette");
  EXPECT_TRUE (gtk_widget_get_sensitive (custom_frame));
  // The first item is "Alpha". It is activated before the list is freed; the items themselves
  // belong to the menu.
  gtk_menu_item_activate (GTK_MENU_ITEM (items->data));
  g_list_free (items);
  EXPECT_EQ (convert_custom_palette, alpha);
  // The box is on at this point, so the click turns it off and the palette's entries stay whether
  // the image uses them or not.
  click ("Remove unused colours from final palette");
  click ("Floyd-Steinberg colour dithering (normal)");

  EXPECT_EQ (ok (), "");
  ASSERT_EQ (image->num_cols, 3);
  // Compares the reds 0, 97 and 194, which also shows that the entries kept their order.
  for (int i = 0; i < 3; i++)
    EXPECT_EQ (image->cmap[3 * i], alpha->entries[size_t (i)]->color[0]);

  // The remembered palette stays current when it is met before "web".
  open (make_image (RGB_IMAGE));
  EXPECT_EQ (convert_custom_palette, alpha);
  EXPECT_TRUE (active ("Use custom palette"));
  EXPECT_FALSE (active ("Remove unused colours from final palette"));
}

TEST_F (ConvertDialogTest, ClosingCancels)
{
  VeskImage *image = make_image (RGB_IMAGE);
  open (image);
  testing::internal::CaptureStderr ();
  // Closes the window as a window manager would, without any button of the dialog.
  EXPECT_TRUE (widget_test::send_delete (dialog_));
  widget_test::process_events ();
  EXPECT_EQ (testing::internal::GetCapturedStderr (), "");
  EXPECT_EQ (dialog_, nullptr);
  EXPECT_EQ (image->base_type, RGB);

  // The same image serves again: the cancelled dialog left it RGB.
  open (image);
  click ("Cancel");
  EXPECT_EQ (dialog_, nullptr);
  EXPECT_EQ (image->base_type, RGB);
}

} // namespace
