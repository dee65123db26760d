// The start-up window: its logo file, size and status lines.

#include "widget_test_support.h"

#include "support/test_support.h"

#include "app/app_procs.h"
#include "app/splash.h"
#include "config/vesk_dirs.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Builds the path from the data directory on each call. The tests write their logo to this one
// file and TearDown removes it, so a logo never reaches the next test.
std::string logo_path ()
{
  return std::string (vesk_data_directory ()) + "/vesk1_1_splash.ppm";
}

// The header and the pixel count are independent, so a case can claim 20 x 10 pixels and carry one
// byte too few. ASSERT_NE needs a void function and leaves only this helper, not the calling test.
void write_logo (const std::string &header, size_t pixel_bytes)
{
  std::string bytes = header + std::string (pixel_bytes, '\x7f');
  FILE *fp = std::fopen (logo_path ().c_str (), "wb");
  ASSERT_NE (fp, nullptr);
  std::fwrite (bytes.data (), 1, bytes.size (), fp);
  std::fclose (fp);
}

class SplashTest : public ::testing::Test
{
protected:
  // Runs after a failed ASSERT too, and also when the test has no window left, as after a skipped
  // start-up.
  void TearDown () override
  {
    splash_destroy ();
    std::remove (logo_path ().c_str ());
  }
};

TEST_F (SplashTest, AreaIsAtLeastTheTextSizeAndLogosLoadOnlyWhenWhole)
{
  // The expected state is 0 when the header is refused and 1 when it is accepted. A bad maximum or
  // a short row still gives 1, since these only show up on loading.
  struct Case
  {
    std::string header;
    size_t bytes;
    int area_w, area_h;
    int state_after_create;
    bool loads;
  } cases[] = {
    { "P6\n# logo\n200 50\n255\n", 200 * 50 * 3, 300, 110, 1, true },
    { "P6\n# logo\n400 300\n255\n", 400 * 300 * 3, 400, 300, 1, true },
    { "P6\n# logo\n20 10\n254\n", 20 * 10 * 3, 300, 110, 1, false },     // other maximum
    { "P6\n# logo\n20 10\n255\n", 20 * 10 * 3 - 1, 300, 110, 1, false }, // short row
    { "P3\n# logo\n20 10\n255\n", 20 * 10 * 3, 300, 110, 0, false },     // not binary
    { "P6\n# logo\n99999 99999\n255\n", 10, 300, 110, 0, false },        // absurd size
  };
  for (const Case &c : cases)
    {
      write_logo (c.header, c.bytes);
      splash_create ();
      ASSERT_NE (splash_window (), nullptr);
      EXPECT_EQ (startup_logo_state, c.state_after_create) << c.header;
      GtkRequisition req;
      // Measured before the pixels are loaded, so the size comes from the header alone: 200 x 50
      // stays at the 300 x 110 minimum, 400 x 300 enlarges the area.
      gtk_widget_size_request (splash_drawing_area (), &req);
      EXPECT_EQ (req.width, c.area_w) << c.header;
      EXPECT_EQ (req.height, c.area_h) << c.header;
      EXPECT_EQ (splash_logo_load () == TRUE, c.loads) << c.header;
      // Success moves the state to 2; a failed load leaves it as creation set it.
      EXPECT_EQ (startup_logo_state, c.loads ? 2 : c.state_after_create) << c.header;
      widget_test::process_events ();
      splash_destroy ();
      EXPECT_EQ (startup_logo_state, 0);
      EXPECT_EQ (splash_window (), nullptr);
    }
  // Without a file only the text is shown.
  std::remove (logo_path ().c_str ());
  splash_create ();
  EXPECT_EQ (startup_logo_state, 0);
  EXPECT_FALSE (splash_logo_load ());
}

TEST_F (SplashTest, SecondLineDropsLeadingPathComponentsUntilItFits)
{
  splash_create ();
  ASSERT_GT (startup_label_max, 0);
  // With a limit of 60, tail has 56 characters and fits, while too_long has 70 and does not.
  const std::string tail (size_t (startup_label_max - 4), 't');
  const std::string too_long (size_t (startup_label_max + 10), 'x');
  struct Case
  {
    std::string text, shown;
  } cases[] = {
    { "/usr/share/" + too_long + "/" + tail, tail },
    { "/a/b/" + too_long, too_long },         // the last component when none fits
    { too_long + "z", too_long + "z" },       // no "/" at all: shown whole
    { "short/path", "short/path" },
  };
  for (const Case &c : cases)
    {
      // A null stage and a progress of -1 leave those two parts alone.
      app_init_update_status (nullptr, c.text.c_str (), -1);
      EXPECT_EQ (gtk_label_get_text (GTK_LABEL (splash_label (1))), c.shown) << c.text;
    }

  app_init_update_status ("Stage", nullptr, 0.5f);
  app_init_update_status (nullptr, nullptr, -1);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (splash_label (0))), "Stage");
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (splash_label (1))), "short/path");
  // 0.5 is exact as a float, so the comparison as double holds.
  EXPECT_DOUBLE_EQ (gtk_progress_bar_get_fraction (GTK_PROGRESS_BAR (splash_progress ())), 0.5);
  // A fraction above 1 is ignored, not clamped to 1.
  app_init_update_status (nullptr, nullptr, 1.5f);
  EXPECT_DOUBLE_EQ (gtk_progress_bar_get_fraction (GTK_PROGRESS_BAR (splash_progress ())), 0.5);
}

TEST_F (SplashTest, NoWindowWhenSkipped)
{
  // The flag is global, so it is reset before the checks.
  skip_startup_window = TRUE;
  splash_create ();
  skip_startup_window = FALSE;
  EXPECT_EQ (splash_window (), nullptr);
  app_init_update_status ("ignored", "ignored", 0.5f);  // nothing to update
}

} // namespace
