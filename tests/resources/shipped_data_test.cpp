// The data folder the build installs: every brush, pattern, gradient and
// palette in it loads without a message, and the resources that the system
// veskrc names become active.

#include "brush_test_support.h"

#include "resources/palette.h"

#include <filesystem>

using resource_test::SettingOverride;

namespace {

// The installed data folder is loaded through the ordinary start-up functions, and the lists they
// fill are compared with the number of files on disk. A file that is dropped shows as a difference
// in count, and one that loads with a complaint shows in the log. Path and default-name settings
// have to be overridden before the matching init call, which reads them.
const std::string shipped = std::string (VESK_BINARY_DIR) + "/share/vesk";

// Counts regular files directly inside the folder, adding true as 1. Subfolders and what they hold
// are left out.
size_t files_in (const std::string &folder)
{
  size_t n = 0;
  for (const auto &entry : std::filesystem::directory_iterator (shipped + "/" + folder))
    n += entry.is_regular_file ();
  return n;
}

class ShippedData : public brush_test::BrushTest
{
};

TEST_F (ShippedData, BrushesAndPatternsLoadAndTheNamedPatternStartsActive)
{
  SettingOverride brushes (&brush_path, shipped + "/brushes");
  SettingOverride patterns (&pattern_path, shipped + "/patterns");
  SettingOverride pattern (&default_pattern_name, "bricks.pat");
  brushes_init (FALSE);
  patterns_init (FALSE);
  EXPECT_EQ (log.messages (), std::vector<std::string> ());

  // A lower bound comes first, since an empty folder would satisfy the comparison of counts with 0
  // on both sides.
  ASSERT_GE (files_in ("brushes"), 4u);
  EXPECT_EQ (size_t (vesk_brush_list_length (brush_list)), files_in ("brushes"));
  EXPECT_NE (vesk_brush_list_get_brush (brush_list, "Circle (11)"), nullptr);
  VeskBrush *active = get_active_brush ();
  ASSERT_NE (active, nullptr);
  EXPECT_STREQ (active->name, "Circle (03)") << "the first by name";
  EXPECT_GT (active->mask->width, 1);

  ASSERT_GE (files_in ("patterns"), 2u);
  EXPECT_EQ (size_t (pattern_count), files_in ("patterns"));
  for (const VPattern *p : loaded_patterns)
    {
      EXPECT_TRUE (p->pixels->bytes == 1 || p->pixels->bytes == 3) << p->name;
      EXPECT_GT (p->pixels->width * p->pixels->height, 1) << p->name;
    }
  ASSERT_NE (get_active_pattern (), nullptr);
  EXPECT_EQ (get_active_pattern ()->name, "Bricks");
}

TEST_F (ShippedData, GradientsCoverTheirRangeAndPalettesReadCleanly)
{
  SettingOverride gradients (&gradient_path, shipped + "/gradients");
  SettingOverride gradient (&default_gradient_name, "Greys");
  gradients_init (FALSE);
  SettingOverride palettes (&palette_path, shipped + "/palettes");
  SettingOverride palette (&default_palette_name, "Primaries");
  palette_init_palettes (FALSE);
  EXPECT_EQ (log.messages (), std::vector<std::string> ());

  ASSERT_GE (files_in ("gradients"), 2u);
  // A Default gradient made by the program would raise the list one above the number of files.
  EXPECT_EQ (gradient_list.size (), files_in ("gradients")) << "no made-up Default";
  for (const Gradient *grad : gradient_list)
    {
      // Segments meet end to end from 0 to 1, so every lookup finds one.
      const GradSegment *s = grad->segments;
      ASSERT_NE (s, nullptr) << grad->name;
      EXPECT_EQ (s->left, 0.0) << grad->name;
      // Stops on the last segment instead of running past it, so s can still be checked for ending
      // at 1. The joints are compared exactly, as even a tiny gap would leave positions that
      // belong to no segment.
      for (; s->next; s = s->next)
        EXPECT_EQ (s->right, s->next->left) << grad->name;
      EXPECT_EQ (s->right, 1.0) << grad->name;
    }
  ASSERT_NE (active_gradient, nullptr);
  EXPECT_EQ (active_gradient->name, "Greys");

  ASSERT_GE (files_in ("palettes"), 2u);
  EXPECT_EQ (palette_list.size (), files_in ("palettes"));
  for (const Palette *p : palette_list)
    EXPECT_GT (p->entry_count, 1) << p->name;
  // Checked before use, because a default name that matches no palette would leave nothing to read
  // a name from.
  ASSERT_NE (default_palette, nullptr);
  EXPECT_EQ (default_palette->name, "Primaries");
}

} // namespace
