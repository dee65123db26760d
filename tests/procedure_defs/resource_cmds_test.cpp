// The brush, pattern, gradient and palette groups, without their popups.

#include "cmd_test_support.h"

#include "config/settings.h"
#include "model/context.h"
#include "pixels/temp_buf.h"
#include "resources/brushes.h"
#include "resources/gradient.h"
#include "resources/palette.h"
#include "resources/patterns.h"
#include "resources/veskbrush.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace cmd_test;

namespace {

// Appends the number with its highest byte first, whatever the byte order of the machine: 20
// becomes 0, 0, 0, 20. The shift is a signed int, so the loop ends once it drops from 0 to -8.
void put32 (std::string &out, guint32 v)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char> ((v >> shift) & 0xff);
}

// A version-2 brush file of one byte per pixel.
std::string brush_file (const std::string &name, int width, int height, int spacing,
                        const std::string &mask)
{
  std::string out;
  // The header size covers seven fields of four bytes, the name and its closing zero, so it is
  // also the offset of the mask. For "Round" that is 28 + 5 + 1 = 34. The mask is not checked
  // here: the caller must pass width times height bytes, as "abcdef" does for 2 by 3.
  put32 (out, 28 + static_cast<guint32> (name.size ()) + 1);
  put32 (out, 2);
  put32 (out, width);
  put32 (out, height);
  put32 (out, 1);
  out += "VESK";
  put32 (out, spacing);
  out += name;
  // Added as a character, since appending the string "\0" would add nothing and leave the header
  // one byte short of its stated size.
  out += '\0';
  out += mask;
  return out;
}

// Gives each test the same small set of resources: two brushes read from files, and one pattern
// and two gradients built in memory. Much of this lives in globals, so TearDown has to undo what
// SetUp does or the next test would see leftovers.
class ResourceCmds : public ::testing::Test
{
protected:
  void SetUp () override
  {
    register_groups ();
    // g_object_ref_sink leaves the fixture holding a reference of its own, which g_object_unref
    // gives back in TearDown.
    context = VESK_CONTEXT (g_object_ref_sink (vesk_context_new ("test", nullptr, nullptr)));
    vesk_context_set_current (context);

    // The two brushes differ in name, size, spacing and mask, so an answer taken from the wrong
    // brush is noticed.
    dir.write ("round.kbr", brush_file ("Round", 2, 3, 20, "abcdef"));
    dir.write ("square.kbr", brush_file ("Square", 1, 1, 10, "z"));
    saved_brush_path = brush_path;
    // A heap copy, because TearDown releases it with g_free. It must be in place before
    // brushes_init, which finds the two files through this path.
    brush_path = g_strdup (dir.path ().c_str ());
    brushes_init (FALSE);

    auto *pattern = new VPattern;
    pattern->name = "Stripes";
    // Two pixels by one, three bytes each, makes the 6 bytes that are copied in on the next line.
    pattern->pixels = temp_buf_new (2, 1, 3, 0, 0, nullptr);
    std::memcpy (temp_buf_data (pattern->pixels), "RGBrgb", 6);
    loaded_patterns.push_back (pattern);
    // The count is a separate variable and has to be kept in step with the list by hand.
    pattern_count = 1;

    // The code below picks these gradients by index. Their names are in alphabetical order as well
    // as in order of insertion, so "Flat" is expected at index 1.
    for (const char *name : { "Black to white", "Flat" })
      {
        Gradient *grad = grad_new_gradient ();
        grad->name = name;
        grad_list_insert (grad);
      }
    Gradient *flat = gradient_list[1];
    // Equal red at both ends makes red constant along the segment, so the first sample reads 0.25
    // however many samples are asked for.
    flat->segments->r0 = flat->segments->r1 = 0.25;
    active_gradient = gradient_list[0];
  }

  void TearDown () override
  {
    patterns_free ();
    while (!gradient_list.empty ())
      {
        // The gradient leaves the list before it is freed, so the list never holds a dangling
        // pointer. The loop depends on that removal to come to an end.
        Gradient *grad = gradient_list.front ();
        grad_list_remove (grad);
        grad_free_gradient (grad);
      }
    brushes_free ();
    select_brush (nullptr);
    g_free (brush_path);
    // The earlier pointer goes back only after the fixture's copy has been freed; swapping these
    // two lines would free the saved path instead.
    brush_path = saved_brush_path;
    vesk_context_set_current (nullptr);
    g_object_unref (context);
  }

  // As a member it outlives TearDown, so the brush files are there for the whole test.
  vesk_test::TempDir dir;
  char *saved_brush_path = nullptr;
  VeskContext *context = nullptr;
};

} // namespace

TEST_F (ResourceCmds, BrushListAndActiveBrush)
{
  Result list ("vesk_brushes_list", {});
  ASSERT_TRUE (list.ok ());
  ASSERT_EQ (list.i (1), 2);
  EXPECT_STREQ (list.p<char *> (2)[0], "Round");
  EXPECT_STREQ (list.p<char *> (2)[1], "Square");

  {
    // Wrapped in a block so that this result is gone before the next procedures run.
    Result set ("vesk_brushes_set_brush", { string_cell ("Square") });
    EXPECT_TRUE (set.ok ());
  }
  Result get ("vesk_brushes_get_brush", {});
  ASSERT_TRUE (get.ok ());
  EXPECT_STREQ (get.s (1), "Square");
  // The value is the spacing written to square.kbr, which shows that the whole brush changed and
  // not just the name.
  EXPECT_EQ (get.i (4), 10);

  // Names are matched with case: "square" does not find "Square".
  Result missing ("vesk_brushes_set_brush", { string_cell ("square") });
  EXPECT_EQ (missing.status (), PDB_EXECUTION_ERROR);
}

TEST_F (ResourceCmds, BrushDataIgnoresTheContext)
{
  {
    // Opacity and paint mode are moved away from the values expected below, otherwise the test
    // could not tell the brush's answer from the context's.
    Result set ("vesk_brushes_set_opacity", { float_cell (50.0) });
    ASSERT_TRUE (set.ok ());
    Result mode ("vesk_brushes_set_paint_mode", { int_cell (3) });
    ASSERT_TRUE (mode.ok ());
  }
  Result data ("vesk_brushes_get_brush_data", { string_cell ("Round") });
  ASSERT_TRUE (data.ok ());
  EXPECT_STREQ (data.s (1), "Round");
  EXPECT_EQ (data.f (2), 1.0);
  EXPECT_EQ (data.i (3), 20);
  EXPECT_EQ (data.i (4), 0);
  EXPECT_EQ (data.i (5), 2);
  EXPECT_EQ (data.i (6), 3);
  // The length is asserted first because the comparison on the next line reads 6 bytes from the
  // returned array.
  ASSERT_EQ (data.i (7), 6);
  EXPECT_EQ (std::memcmp (data.p<char> (8), "abcdef", 6), 0);

  // An empty name stands for the active brush, so it succeeds where an unknown name fails.
  Result active ("vesk_brushes_get_brush_data", { string_cell ("") });
  EXPECT_TRUE (active.ok ());
  Result missing ("vesk_brushes_get_brush_data", { string_cell ("Nope") });
  EXPECT_EQ (missing.status (), PDB_EXECUTION_ERROR);
  EXPECT_EQ (missing.s (1), nullptr);
}

TEST_F (ResourceCmds, OpacitySpacingAndModeChecks)
{
  {
    Result set ("vesk_brushes_set_opacity", { float_cell (25.0) });
    EXPECT_TRUE (set.ok ());
    Result get ("vesk_brushes_get_opacity", {});
    EXPECT_DOUBLE_EQ (get.f (1), 25.0);
  }
  {
    // 1000 is the highest spacing accepted; the table below tries 1001.
    Result set ("vesk_brushes_set_spacing", { int_cell (1000) });
    EXPECT_TRUE (set.ok ());
    Result get ("vesk_brushes_get_spacing", {});
    EXPECT_EQ (get.i (1), 1000);
  }
  // NaN needs a case of its own, as it compares false with both limits and would slip through a
  // plain "below 0 or above 100" test.
  struct { const char *proc; Argument arg; } refused[] = {
    { "vesk_brushes_set_opacity", float_cell (100.5) },
    { "vesk_brushes_set_opacity", float_cell (-0.1) },
    { "vesk_brushes_set_opacity", float_cell (std::nan ("")) },
    { "vesk_brushes_set_spacing", int_cell (-1) },
    { "vesk_brushes_set_spacing", int_cell (1001) },
    { "vesk_brushes_set_paint_mode", int_cell (16) },
    { "vesk_brushes_set_paint_mode", int_cell (-1) },
  };
  for (const auto &c : refused)
    {
      Result r (c.proc, { c.arg });
      EXPECT_EQ (r.status (), PDB_EXECUTION_ERROR) << c.proc;
    }
  // The refused calls must leave the context alone, so the 25 set at the start is still there.
  Result get ("vesk_brushes_get_opacity", {});
  EXPECT_DOUBLE_EQ (get.f (1), 25.0);
}

TEST_F (ResourceCmds, PatternsByNameAndActive)
{
  Result list ("vesk_patterns_list", {});
  ASSERT_TRUE (list.ok ());
  ASSERT_EQ (list.i (1), 1);
  EXPECT_STREQ (list.p<char *> (2)[0], "Stripes");

  Result data ("vesk_patterns_get_pattern_data", { string_cell ("") });
  ASSERT_TRUE (data.ok ());
  EXPECT_STREQ (data.s (1), "Stripes");
  EXPECT_EQ (data.i (2), 2);
  EXPECT_EQ (data.i (3), 1);
  EXPECT_EQ (data.i (4), 3);
  // Width 2 times height 1 times 3 bytes per pixel.
  ASSERT_EQ (data.i (5), 6);
  EXPECT_EQ (std::memcmp (data.p<char> (6), "RGBrgb", 6), 0);

  Result set ("vesk_patterns_set_pattern", { string_cell ("Dots") });
  EXPECT_EQ (set.status (), PDB_EXECUTION_ERROR);
  // After the refused name the old pattern is still active, recognised by its width of 2.
  Result get ("vesk_patterns_get_pattern", {});
  ASSERT_TRUE (get.ok ());
  EXPECT_EQ (get.i (2), 2);
}

TEST_F (ResourceCmds, UniformSamplesRunFromZeroToOne)
{
  Result two ("vesk_gradients_sample_uniform", { int_cell (2) });
  ASSERT_TRUE (two.ok ());
  // Four numbers per sample: red, green, blue and opacity. The first sample is opaque black, the
  // second opaque white.
  ASSERT_EQ (two.i (1), 8);
  const double *s = two.p<double> (2);
  const double expected[8] = { 0, 0, 0, 1, 1, 1, 1, 1 };
  for (int i = 0; i < 8; i++)
    EXPECT_DOUBLE_EQ (s[i], expected[i]) << i;

  // A single sample cannot cover both ends of the range from 0 to 1, so two is the least that is
  // accepted.
  Result one ("vesk_gradients_sample_uniform", { int_cell (1) });
  EXPECT_EQ (one.status (), PDB_EXECUTION_ERROR);
  // At four numbers per sample this count would not fit in 32 bits, so it has to be refused rather
  // than multiplied.
  Result huge ("vesk_gradients_sample_uniform", { int_cell (G_MAXINT32) });
  EXPECT_EQ (huge.status (), PDB_EXECUTION_ERROR);

  double positions[2] = { 0.5, 7.0 };
  Result custom ("vesk_gradients_sample_custom",
                 { int_cell (2), pointer_cell (PDB_FLOATARRAY, positions) });
  ASSERT_TRUE (custom.ok ());
  EXPECT_DOUBLE_EQ (custom.p<double> (2)[0], 0.5);
  // Index 4 is the red of the second sample, the one asked for at 7.0.
  EXPECT_DOUBLE_EQ (custom.p<double> (2)[4], 1.0) << "positions clamp to 1";
}

TEST_F (ResourceCmds, GradientDataSampleSizes)
{
  // Sizes outside the range are not an error: 0 and 10001 both fall back to 40 samples, which
  // gives 160 numbers. Sizes within it are kept, so 3 gives 12.
  struct { gint32 asked; gint32 width; } cases[] = { { 0, 160 }, { 10001, 160 }, { 1, 4 }, { 3, 12 } };
  for (const auto &c : cases)
    {
      Result r ("vesk_gradients_get_gradient_data", { string_cell ("Flat"), int_cell (c.asked) });
      ASSERT_TRUE (r.ok ()) << c.asked;
      EXPECT_STREQ (r.s (1), "Flat");
      EXPECT_EQ (r.i (2), c.width) << c.asked;
      EXPECT_DOUBLE_EQ (r.p<double> (3)[0], 0.25);
    }
  EXPECT_EQ (active_gradient, gradient_list[0]) << "the current gradient is restored";

  // A failed lookup must leave the active gradient unchanged as well.
  Result missing ("vesk_gradients_get_gradient_data", { string_cell ("None"), int_cell (4) });
  EXPECT_EQ (missing.status (), PDB_EXECUTION_ERROR);
  EXPECT_EQ (active_gradient, gradient_list[0]);
}

TEST_F (ResourceCmds, GradientListAndActive)
{
  Result list ("vesk_gradients_get_list", {});
  ASSERT_TRUE (list.ok ());
  EXPECT_EQ (list.i (1), 2);
  {
    Result set ("vesk_gradients_set_active", { string_cell ("Flat") });
    EXPECT_TRUE (set.ok ());
  }
  Result get ("vesk_gradients_get_active", {});
  EXPECT_STREQ (get.s (1), "Flat");
  // Gradient names are also matched with case.
  Result bad ("vesk_gradients_set_active", { string_cell ("flat") });
  EXPECT_EQ (bad.status (), PDB_EXECUTION_ERROR);
}

TEST_F (ResourceCmds, PaletteColours)
{
  const guchar red[3] = { 200, 10, 20 };
  {
    Result set ("vesk_palette_set_foreground", { pointer_cell (PDB_COLOR, red) });
    EXPECT_TRUE (set.ok ());
    // The colour was set as foreground, so finding it in the background below proves the exchange.
    Result swap ("vesk_palette_swap_colors", {});
    EXPECT_TRUE (swap.ok ());
  }
  Result bg ("vesk_palette_get_background", {});
  ASSERT_TRUE (bg.ok ());
  EXPECT_EQ (std::memcmp (bg.p<guchar> (1), red, 3), 0);
  {
    Result reset ("vesk_palette_set_default_colors", {});
    EXPECT_TRUE (reset.ok ());
  }
  Result fg ("vesk_palette_get_foreground", {});
  const guchar black[3] = { 0, 0, 0 };
  EXPECT_EQ (std::memcmp (fg.p<guchar> (1), black, 3), 0);
}
