// Palettes made from a gradient's samples and from an image's colours:
// sample positions, coarsening with the mean remainder, order by count,
// the bound on distinct colours, and the new palette's place and file.

#include "dialogs/palette_import.h"

#include "app/app_procs.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "resource_test_support.h"

#include <array>
#include <filesystem>

using resource_test::ResourceTest;
using resource_test::SettingOverride;

namespace {

// A plain copy of one palette entry. The defaulted equality compares the three channels and the
// name together, so a test can check whole lists in one expectation.
struct Entry
{
  int r, g, b;
  std::string name;
  bool operator== (const Entry &) const = default;
};

// The test framework prints entries through this when a list comparison fails, so the message
// shows colours and names rather than raw bytes.
std::ostream &operator<< (std::ostream &os, const Entry &e)
{
  return os << "(" << e.r << " " << e.g << " " << e.b << " \"" << e.name << "\")";
}

// Keeps the palette's own order, so comparing the result also checks sorting. The pointer is
// dereferenced at once, so it must not be null.
std::vector<Entry> entries_of (const Palette *palette)
{
  std::vector<Entry> out;
  for (const PaletteEntry *e : palette->entries)
    out.push_back ({ e->color[0], e->color[1], e->color[2], e->name });
  return out;
}

// Holds the images and gradients a test makes until TearDown, so that a failed assertion which
// leaves the test early still releases them.
class PaletteImportTest : public ResourceTest
{
protected:
  void SetUp () override
  {
    ResourceTest::SetUp ();
    run_without_interface = TRUE;
    vimage_init ();
  }
  void TearDown () override
  {
    for (VeskImage *image : images_)
      g_object_unref (image);
    // Cleared before the gradients are freed, because the global may point to one of them and
    // would otherwise dangle.
    active_gradient = nullptr;
    for (Gradient *grad : gradients_)
      grad_free_gradient (grad);
    // Sample size and interval outlive a test, so they are put back here. The grey image test sets
    // neither and would otherwise see another test's values.
    palette_import_set_sample_size (256);
    palette_import_set_interval (1);
    ResourceTest::TearDown ();
  }

  // An RGB image of one row of the given colours.
  VeskImage *image_of (const std::vector<std::array<guchar, 3>> &colours)
  {
    const int width = int (colours.size ());
    VeskImage *image = vimage_new (width, 1, RGB);
    VeskLayer *layer = layer_new (image, width, 1, RGB_IMAGE, "L", 255, NORMAL_MODE);
    // Packed red, green, blue with no padding: three bytes for each pixel, in the order the
    // colours were given.
    std::vector<guchar> row;
    for (const auto &c : colours)
      row.insert (row.end (), c.begin (), c.end ());
    PixelRegion pr;
    pixel_region_init (&pr, layer->drawable.tiles, 0, 0, width, 1, TRUE);
    pixel_region_set_row (&pr, 0, 0, width, row.data ());
    vesk_image_add_layer (image, layer, 0);
    images_.push_back (image);
    return image;
  }

  // Active: one linear RGB segment from c0 to c1.
  void use_gradient (std::array<double, 3> c0, std::array<double, 3> c1)
  {
    Gradient *grad = grad_new_gradient ();
    grad->name = "Ramp";
    // Only the end colours and opacities are written; the rest of the segment stays as
    // grad_new_gradient made it.
    GradSegment *seg = grad->segments;
    seg->r0 = c0[0], seg->g0 = c0[1], seg->b0 = c0[2], seg->a0 = 1;
    seg->r1 = c1[0], seg->g1 = c1[1], seg->b1 = c1[2], seg->a1 = 1;
    // A test may call this more than once. The earlier gradient is then no longer active but is
    // still freed in TearDown.
    gradients_.push_back (grad);
    active_gradient = grad;
  }

  std::vector<VeskImage *> images_;
  std::vector<Gradient *> gradients_;
};

} // namespace

TEST_F (PaletteImportTest, GradientSamplesEvenlyFromStartToEnd)
{
  SettingOverride path (&palette_path, dir.path ());
  use_gradient ({ 1, 0, 0 }, { 0, 0, 1 });

  // Two samples fall on the two ends, positions 0 and 1, so pure red and pure blue come out with
  // no blend between them.
  palette_import_set_sample_size (2);
  Palette *two = palette_import_from_gradient ("two", nullptr);
  ASSERT_NE (two, nullptr);
  EXPECT_EQ (entries_of (two),
             (std::vector<Entry>{ { 255, 0, 0, "Untitled" }, { 0, 0, 255, "Untitled" } }));

  use_gradient ({ 0, 0, 0 }, { 1, 1, 1 });
  palette_import_set_sample_size (256);
  Palette *ramp = palette_import_from_gradient ("ramp", nullptr);
  ASSERT_EQ (ramp->entry_count, 256);
  for (int i = 0; i < 256; i++)
    {
      // i ÷ 255 accumulated, times 255, truncated: i or, by rounding, one less.
      const int got = ramp->entries[size_t (i)]->color[0];
      // A position that accumulates to just under 100 ÷ 255 gives 99.99… after scaling, which
      // truncates to 99; hence the tolerance of one below, but none above.
      EXPECT_TRUE (got == i || got == i - 1) << i << ": " << got;
    }
  EXPECT_EQ (ramp->entries.front ()->color[0], 0);

  // Both are listed in name order with their files in the palette folder.
  ASSERT_EQ (palette_list.size (), 2u);
  // "ramp" was made second yet stands first, which shows that a new palette is placed by name and
  // not appended.
  EXPECT_EQ (palette_list[0], ramp);
  EXPECT_EQ (palette_list[1], two);
  EXPECT_TRUE (std::filesystem::exists (two->filename));
  EXPECT_EQ (std::filesystem::path (two->filename).parent_path (), dir.path ());
}

TEST_F (PaletteImportTest, NoActiveGradientMakesNoPalette)
{
  active_gradient = nullptr;
  EXPECT_EQ (palette_import_from_gradient ("none", nullptr), nullptr);
  EXPECT_TRUE (palette_list.empty ());
}

TEST_F (PaletteImportTest, ImageColoursMostFrequentFirstWithTheirCounts)
{
  // The colour met first occurs twice and the second one three times, so the expected list differs
  // from the order met and proves the sort by count.
  VeskImage *image = image_of ({ { 10, 20, 30 }, { 200, 0, 7 }, { 200, 0, 7 }, { 10, 20, 30 },
                                 { 200, 0, 7 }, { 1, 2, 3 } });
  palette_import_set_sample_size (256);
  palette_import_set_interval (1);
  Palette *palette = palette_import_from_image (image, "img", nullptr);
  ASSERT_NE (palette, nullptr);
  EXPECT_EQ (entries_of (palette), (std::vector<Entry>{ { 200, 0, 7, "Untitled (occurs 3)" },
                                                        { 10, 20, 30, "Untitled (occurs 2)" },
                                                        { 1, 2, 3, "Untitled (occurs 1)" } }));

  // The sample size cuts the list.
  palette_import_set_sample_size (2);
  // The cut comes after the sort: the two most frequent colours stay and the one that occurs once
  // is dropped.
  EXPECT_EQ (palette_import_from_image (image, "cut", nullptr)->entry_count, 2);
}

TEST_F (PaletteImportTest, IntervalCoarsensAndAddsTheMeanRemainderOfLaterPixels)
{
  // Red 200, 250, 250 fall on 192; the first pixel's remainder is not
  // summed: 192 + (58 + 58) ÷ 3 = 230.  Green: 64 + (6 + 6) ÷ 3 = 68.
  VeskImage *image = image_of ({ { 200, 70, 0 }, { 250, 70, 0 }, { 250, 70, 0 } });
  // 200 and 250 both divide by 64 to 3, and 70 divides to 1, so all three pixels share one entry.
  // The mean drops its fraction: 116 ÷ 3 gives 38, hence 230.
  palette_import_set_interval (64);
  Palette *palette = palette_import_from_image (image, "coarse", nullptr);
  EXPECT_EQ (entries_of (palette), (std::vector<Entry>{ { 230, 68, 0, "Untitled (occurs 3)" } }));
}

TEST_F (PaletteImportTest, GreyImageGivesGreyEntries)
{
  VeskImage *image = vimage_new (2, 1, GRAY);
  VeskLayer *layer = layer_new (image, 2, 1, GRAY_IMAGE, "L", 255, NORMAL_MODE);
  // A grey image has one byte per pixel; the import repeats that byte in all three channels of the
  // entry.
  const guchar row[2] = { 90, 90 };
  PixelRegion pr;
  pixel_region_init (&pr, layer->drawable.tiles, 0, 0, 2, 1, TRUE);
  pixel_region_set_row (&pr, 0, 0, 2, row);
  vesk_image_add_layer (image, layer, 0);
  images_.push_back (image);
  EXPECT_EQ (entries_of (palette_import_from_image (image, "grey", nullptr)),
             (std::vector<Entry>{ { 90, 90, 90, "Untitled (occurs 2)" } }));
}

TEST_F (PaletteImportTest, TableKeepsOnlyTheFirstColoursMetAndStopsCountingAtItsCap)
{
  ImportColorTable table;
  palette_import_table_init (table, 1);
  // Spreads an index over three bytes, high byte first, so different indices below 2^24 give
  // different colours: 0 is black and 256 is (0, 1, 0).
  auto colour = [] (int i) {
    return std::array<guchar, 3>{ guchar (i >> 16), guchar (i >> 8), guchar (i) };
  };
  // The first IMPORT_MAX_COLORS indices fill the table; the last 50 are new colours that find no
  // room.
  for (int i = 0; i < IMPORT_MAX_COLORS + 50; i++)
    palette_import_count_pixel (table, colour (i).data ());
  // A colour met after the table filled is not counted however often it
  // comes; one inside it is.
  for (int k = 0; k < 5; k++)
    {
      palette_import_count_pixel (table, colour (IMPORT_MAX_COLORS + 10).data ());
      // The last colour admitted: once in the filling loop and five times here makes the count of
      // 6 expected below.
      palette_import_count_pixel (table, colour (IMPORT_MAX_COLORS - 1).data ());
    }
  ASSERT_EQ (table.entries.size (), size_t (IMPORT_MAX_COLORS));

  std::vector<ImportColor> colors = palette_import_table_colors (table, 3);
  ASSERT_EQ (colors.size (), 3u);
  EXPECT_EQ (colors[0].count, 6u);
  EXPECT_EQ (colour (IMPORT_MAX_COLORS - 1), (std::array<guchar, 3>{ colors[0].color[0],
                                                                      colors[0].color[1],
                                                                      colors[0].color[2] }));
  EXPECT_EQ (colors[1].count, 1u);
  // All colours but the top one have a count of 1, so the next place goes to index 0, the first
  // met, whose blue byte is 0.
  EXPECT_EQ (colors[1].color[2], 0) << "equal counts keep the order met";

  // A count at its cap takes no further pixel, so the remainders summed
  // stay those of the pixels counted.
  ImportColorTable capped;
  // With interval 16, 40 splits into 32 and a remainder of 8, so a second pixel that was wrongly
  // counted would show as 8 in red_sum.
  palette_import_table_init (capped, 16);
  const guchar a[3] = { 40, 40, 40 };
  palette_import_count_pixel (capped, a);
  // Set by hand, as reaching the cap through real calls would take over two billion of them.
  capped.entries[0].count = 2147483646u;
  palette_import_count_pixel (capped, a);
  EXPECT_EQ (capped.entries[0].count, 2147483646u);
  EXPECT_EQ (capped.entries[0].red_sum, 0u);
}
