// What the brushes, patterns and palettes tell the windows above them when
// the active brush or pattern or a current colour changes, and that they
// keep working when no window fills the table.

#include "config/startup.h"
#include "resources/brushes.h"
#include "resources/palette.h"
#include "resources/patterns.h"
#include "resources/resource_hooks.h"
#include "resources/veskbrushgenerated.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;

// Keeps the table, the interface switch and the active brush and pattern
// of the test programme.
class ResourceHooksTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    calls.clear ();
    saved_hooks_ = resource_window_hooks;
    saved_interface_ = run_without_interface;
    run_without_interface = FALSE;
    saved_brush_ = active_brush ? VESK_BRUSH (g_object_ref (active_brush)) : nullptr;
    saved_pattern_ = current_pattern;
  }
  void TearDown () override
  {
    resource_window_hooks = {};
    select_brush (saved_brush_);
    if (saved_brush_)
      g_object_unref (saved_brush_);
    current_pattern = saved_pattern_;
    palette_set_default_colors ();
    resource_window_hooks = saved_hooks_;
    run_without_interface = saved_interface_;
  }

private:
  ResourceWindowHooks saved_hooks_ {};
  gboolean saved_interface_ = FALSE;
  VeskBrush *saved_brush_ = nullptr;
  VPattern *saved_pattern_ = nullptr;
};

} // namespace

TEST_F (ResourceHooksTest, ChangesReachTheWindowsInOrder)
{
  resource_window_hooks.brush_dialog_select = [] (VeskBrush *) { calls.push_back ("brush"); };
  resource_window_hooks.device_status_update = [] { calls.push_back ("device"); };
  resource_window_hooks.color_area_update = [] { calls.push_back ("area"); };
  resource_window_hooks.color_pixel = [] (int r, int g, int b) -> gulong {
    calls.push_back ("pixel");
    return gulong (r) << 16 | gulong (g) << 8 | gulong (b);
  };

  palette_set_foreground (1, 2, 3);
  EXPECT_EQ (calls, (std::vector<std::string> { "pixel", "area", "device" }));
  EXPECT_EQ (fg_display_pixel, 0x010203u);

  calls.clear ();
  palette_set_background (4, 5, 6);
  EXPECT_EQ (calls, (std::vector<std::string> { "pixel", "area" }));
  EXPECT_EQ (bg_display_pixel, 0x040506u);

  // No brush: nothing for the brush dialog to frame.
  calls.clear ();
  select_brush (nullptr);
  EXPECT_EQ (calls, (std::vector<std::string> { "device" }));

  calls.clear ();
  VeskBrush *brush = VESK_BRUSH (g_object_ref_sink (vesk_brush_generated_new (3, 0.5, 0, 1)));
  select_brush (brush);
  EXPECT_EQ (calls, (std::vector<std::string> { "brush", "device" }));
  EXPECT_EQ (active_brush, brush);
  g_object_unref (brush);

  calls.clear ();
  select_pattern (nullptr);
  EXPECT_EQ (calls, (std::vector<std::string> { "device" }));
}

TEST_F (ResourceHooksTest, AnEmptyTableChangesOnlyTheResources)
{
  resource_window_hooks = {};
  palette_set_foreground (10, 20, 30);
  palette_set_background (40, 50, 60);
  guchar r, g, b;
  palette_get_foreground (&r, &g, &b);
  EXPECT_EQ (std::vector<int> ({ r, g, b }), std::vector<int> ({ 10, 20, 30 }));
  palette_get_background (&r, &g, &b);
  EXPECT_EQ (std::vector<int> ({ r, g, b }), std::vector<int> ({ 40, 50, 60 }));
  // Without a display there is no pixel value.
  EXPECT_EQ (fg_display_pixel, 0u);
  EXPECT_EQ (bg_display_pixel, 0u);

  VeskBrush *brush = VESK_BRUSH (g_object_ref_sink (vesk_brush_generated_new (3, 0.5, 0, 1)));
  select_brush (brush);
  EXPECT_EQ (active_brush, brush);
  g_object_unref (brush);
  select_pattern (nullptr);
  EXPECT_EQ (current_pattern, nullptr);
}
