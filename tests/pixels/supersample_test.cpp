// Adaptive supersampling: shared samples, splitting at edges, the order of
// pixels and the progress rows.

#include "pixels/supersample.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

struct Recorder
{
  double edge = 1e9;     // colour 1 to the right of this x, 0 to the left
  std::vector<std::pair<double, double>> samples;
  std::vector<std::pair<int, int>> pixels;
  std::vector<SupersampleColor> colors;
  std::vector<int> progress_rows;
};

void render (double x, double y, SupersampleColor *color, gpointer data)
{
  auto *r = static_cast<Recorder *> (data);
  r->samples.emplace_back (x, y);
  double v = x > r->edge ? 1.0 : 0.0;
  *color = { v, v, v, 1.0 };
}

void put_pixel (int x, int y, const SupersampleColor *color, gpointer data)
{
  auto *r = static_cast<Recorder *> (data);
  r->pixels.emplace_back (x, y);
  r->colors.push_back (*color);
}

void progress (int y1, int y2, int y, gpointer data)
{
  EXPECT_EQ (y1, 3);
  EXPECT_EQ (y2, 40);
  static_cast<Recorder *> (data)->progress_rows.push_back (y);
}

gulong run (Recorder &r, int x1, int y1, int x2, int y2, int depth, double threshold)
{
  return adaptive_supersample_area (x1, y1, x2, y2, depth, threshold, render, &r, put_pixel, &r,
                                    nullptr, nullptr);
}

bool all_distinct (const std::vector<std::pair<double, double>> &samples)
{
  return std::set<std::pair<double, double>> (samples.begin (), samples.end ()).size ()
         == samples.size ();
}

TEST (Supersample, CornersOnlyAtDepthZero)
{
  Recorder r;
  EXPECT_EQ (run (r, 2, 5, 6, 7, 0, 0.0), gulong (6 * 4));
  EXPECT_EQ (r.samples.size (), 24u);
  EXPECT_TRUE (all_distinct (r.samples));

  // Pixels go top to bottom, left to right.
  ASSERT_EQ (r.pixels.size (), 15u);
  EXPECT_EQ (r.pixels.front (), std::make_pair (2, 5));
  EXPECT_EQ (r.pixels[1], std::make_pair (3, 5));
  EXPECT_EQ (r.pixels.back (), std::make_pair (6, 7));
}

TEST (Supersample, UniformAreasNeverSplit)
{
  Recorder r;
  // No corner distance reaches a threshold above 4 (colours in 0..1).
  r.edge = 1.3;
  EXPECT_EQ (run (r, 0, 0, 3, 2, 3, 4.5), gulong (5 * 4));
  EXPECT_TRUE (all_distinct (r.samples));
}

TEST (Supersample, EdgesSplitAndShareTheirSamples)
{
  // One pixel, depth 1: the corners at −0.5 and +0.5, an edge at 0.25.
  // The left half stays 0; the right quarters split no further and give
  // 0.5 each, so the pixel is 0.25, from the nine positions of the grid.
  Recorder one;
  one.edge = 0.25;
  EXPECT_EQ (run (one, 0, 0, 0, 0, 1, 0.5), 9u);
  ASSERT_EQ (one.colors.size (), 1u);
  EXPECT_DOUBLE_EQ (one.colors[0].r, 0.25);
  EXPECT_DOUBLE_EQ (one.colors[0].a, 1.0);
  EXPECT_TRUE (all_distinct (one.samples));

  // Many pixels at depth 3: only the column at the edge splits, and no
  // position is rendered twice.
  Recorder many;
  many.edge = 4.3;
  gulong calls = run (many, 0, 0, 9, 5, 3, 0.5);
  EXPECT_EQ (calls, many.samples.size ());
  EXPECT_TRUE (all_distinct (many.samples));
  EXPECT_GT (calls, gulong (11 * 7));
  for (size_t i = 0; i < many.pixels.size (); i++)
    {
      int x = many.pixels[i].first;
      double expected = x <= 3 ? 0.0 : x >= 5 ? 1.0 : -1.0;
      if (expected >= 0)
        EXPECT_DOUBLE_EQ (many.colors[i].r, expected) << "pixel " << x;
      else
        EXPECT_GT (many.colors[i].r, 0.0);
    }
}

TEST (Supersample, ProgressOnRowsDivisibleBySixteen)
{
  Recorder r;
  adaptive_supersample_area (0, 3, 1, 40, 0, 1.0, render, &r, nullptr, nullptr, progress, &r);
  EXPECT_EQ (r.progress_rows, (std::vector<int> { 16, 32 }));
  EXPECT_TRUE (r.pixels.empty ());
}

TEST (Supersample, EmptyAreaAndBadDepth)
{
  Recorder r;
  EXPECT_EQ (run (r, 5, 0, 4, 3, 2, 0.1), 0u);
  vesk_test::LogCapture log;
  EXPECT_EQ (run (r, 0, 0, 1, 1, SUPERSAMPLE_MAX_DEPTH + 1, 0.1), 0u);
  EXPECT_EQ (log.messages ().size (), 1u);
  EXPECT_TRUE (r.samples.empty ());
}

} // namespace
