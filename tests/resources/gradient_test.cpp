// Gradients: the colour lookup for every blending and colouring type,
// positions no segment holds, the file reader with its messages, the
// folders and the default gradient, writing back, names that are not paths,
// and the POV-Ray colour map.

#include "resource_test_support.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>

using resource_test::ResourceTest;
using resource_test::SettingOverride;
using resource_test::drop_resources;

namespace {

// One segment in short form, for the brace lists in the tests. The colours are red, green, blue,
// opacity at the left and the right end.
struct Seg
{
  double left, middle, right;
  std::array<double, 4> c0, c1;
  int type = SEGMENT_LINEAR;
  int color = SEGMENT_RGB;
};

// A gradient of the given segments, not in the list.
Gradient *make_gradient (const std::vector<Seg> &segs, const char *name = "g")
{
  // The gradient is not registered anywhere, so each test has to free what it makes with
  // grad_free_gradient.
  Gradient *grad = new Gradient;
  grad->name = name;
  GradSegment *prev = nullptr;
  for (const Seg &s : segs)
    {
      GradSegment *seg = seg_new_segment ();
      seg->left = s.left, seg->middle = s.middle, seg->right = s.right;
      seg->r0 = s.c0[0], seg->g0 = s.c0[1], seg->b0 = s.c0[2], seg->a0 = s.c0[3];
      seg->r1 = s.c1[0], seg->g1 = s.c1[1], seg->b1 = s.c1[2], seg->a1 = s.c1[3];
      seg->type = s.type;
      seg->color = s.color;
      // Linked both ways, because the lookup searches the chain in either direction from the last
      // segment it visited.
      seg->prev = prev;
      (prev ? prev->next : grad->segments) = seg;
      prev = seg;
    }
  return grad;
}

struct Rgba
{
  double r, g, b, a;
};

// Starts from -1, which is no colour value, so a component the lookup fails to write shows up in
// the comparison.
Rgba color_at (Gradient *grad, double pos)
{
  Rgba c { -1, -1, -1, -1 };
  grad_get_gradient_color_at (grad, pos, &c.r, &c.g, &c.b, &c.a);
  return c;
}

// The argument is evaluated once, into got_. That matters because a lookup moves last_visited and
// may log a message.
#define EXPECT_RGBA(actual, er, eg, eb, ea)                  \
  do {                                                       \
    Rgba got_ = (actual);                                    \
    EXPECT_NEAR (got_.r, (er), 1e-12) << "red";              \
    EXPECT_NEAR (got_.g, (eg), 1e-12) << "green";            \
    EXPECT_NEAR (got_.b, (eb), 1e-12) << "blue";             \
    EXPECT_NEAR (got_.a, (ea), 1e-12) << "opacity";          \
  } while (0)

constexpr std::array<double, 4> BLACK = { 0, 0, 0, 1 };
constexpr std::array<double, 4> WHITE = { 1, 1, 1, 1 };
constexpr std::array<double, 4> CLEAR = { 0, 0, 0, 0 };

// The reader is tested on real files in the test's folder, with ResourceTest supplying the folder
// and the captured log.
class GradientTest : public ResourceTest
{
protected:
  // The gradient read from a file of the given bytes, or NULL.
  Gradient *read (const std::string &bytes, const std::string &name = "file")
  {
    // The file name matters: it becomes the gradient's name and is quoted in the reader's
    // messages.
    std::string path = dir.write (name, bytes);
    FILE *fp = std::fopen (path.c_str (), "rb");
    Gradient *grad = grad_read_gradient (fp, path.c_str ());
    std::fclose (fp);
    return grad;
  }
};

} // namespace

TEST_F (GradientTest, EveryBlendingFunctionAtTheSegmentsEdgesAndMiddle)
{
  // The height of a unit circle half a radius from its centre, sqrt (1 - 0.5 * 0.5), about 0.866.
  const double sphere = std::sqrt (0.75);
  struct Case
  {
    int type;
    // factor is the share of the right end colour expected at pos, where middle is the position at
    // which a linear blend reaches one half.
    double middle, pos, factor;
  };
  // Linear blending has a slope on each side of the middle: with the middle at 0.25, position
  // 0.625 is halfway through the right part, so the factor is 0.5 + 0.25 = 0.75. Middles of 0 and
  // 1 leave one side without width and test that nothing is divided by it. For the curve, the
  // middle 0.25 gives the exponent 0.5, and the root of 0.25 is 0.5.
  const Case cases[] = {
    { SEGMENT_LINEAR, 0.5, 0.0, 0.0 }, { SEGMENT_LINEAR, 0.5, 0.25, 0.25 },
    { SEGMENT_LINEAR, 0.5, 0.5, 0.5 }, { SEGMENT_LINEAR, 0.5, 1.0, 1.0 },
    { SEGMENT_LINEAR, 0.25, 0.25, 0.5 }, { SEGMENT_LINEAR, 0.25, 0.625, 0.75 },
    { SEGMENT_LINEAR, 0.0, 0.0, 0.0 }, { SEGMENT_LINEAR, 1.0, 1.0, 0.5 },
    { SEGMENT_CURVED, 0.5, 0.0, 0.0 }, { SEGMENT_CURVED, 0.5, 0.3, 0.3 },
    { SEGMENT_CURVED, 0.5, 1.0, 1.0 }, { SEGMENT_CURVED, 0.25, 0.25, 0.5 },
    { SEGMENT_SINE, 0.5, 0.0, 0.0 }, { SEGMENT_SINE, 0.5, 0.5, 0.5 },
    { SEGMENT_SINE, 0.5, 1.0, 1.0 }, { SEGMENT_SINE, 0.5, 0.25, (std::sin (-G_PI / 4) + 1) / 2 },
    { SEGMENT_SPHERE_INCREASING, 0.5, 0.0, 0.0 }, { SEGMENT_SPHERE_INCREASING, 0.5, 0.5, sphere },
    { SEGMENT_SPHERE_INCREASING, 0.5, 1.0, 1.0 },
    { SEGMENT_SPHERE_DECREASING, 0.5, 0.0, 0.0 },
    { SEGMENT_SPHERE_DECREASING, 0.5, 0.5, 1 - sphere },
    { SEGMENT_SPHERE_DECREASING, 0.5, 1.0, 1.0 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (std::string (segment_blend_labels[c.type]) + " middle "
                    + std::to_string (c.middle) + " at " + std::to_string (c.pos));
      // All components run from 0 to 1, so every one of them equals the factor itself.
      Gradient *grad = make_gradient ({ { 0, c.middle, 1, { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, c.type } });
      EXPECT_RGBA (color_at (grad, c.pos), c.factor, c.factor, c.factor, c.factor);
      grad_free_gradient (grad);
    }

  // A segment shorter than 1e-10 takes the factor of local middle 0.5 at
  // local position 0.5 everywhere.
  const std::pair<int, double> short_cases[] = {
    { SEGMENT_LINEAR, 0.5 }, { SEGMENT_CURVED, 0.5 }, { SEGMENT_SINE, 0.5 },
    { SEGMENT_SPHERE_INCREASING, sphere }, { SEGMENT_SPHERE_DECREASING, 1 - sphere },
  };
  for (const auto &[type, factor] : short_cases)
    {
      SCOPED_TRACE (segment_blend_labels[type]);
      // The segment under test has no width and lies between two ordinary ones that share its
      // position 0.5.
      Gradient *grad = make_gradient ({ { 0, 0.25, 0.5, BLACK, BLACK },
                                        { 0.5, 0.5, 0.5, BLACK, WHITE, type },
                                        { 0.5, 0.75, 1, WHITE, WHITE } });
      // All three segments hold 0.5 and the search begins at last_visited, so it has to be set to
      // reach the middle one.
      grad->last_visited = grad->segments->next;
      // Black and white are both opaque, so the opacity is 1 whatever the factor.
      EXPECT_RGBA (color_at (grad, 0.5), factor, factor, factor, 1);
      grad_free_gradient (grad);
    }
  // Degenerate middles and widths are ordinary input and must not be reported.
  EXPECT_TRUE (log.messages ().empty ());
}

TEST_F (GradientTest, HsvColouringTurnsTheHueEachWay)
{
  const double RED[4] = { 1, 0, 0, 1 }, BLUE[4] = { 0, 0, 1, 1 };
  const double GREY1[4] = { 0.2, 0.2, 0.2, 1 }, GREY2[4] = { 0.8, 0.8, 0.8, 0.5 };
  struct Case
  {
    const char *what;
    const double *c0, *c1;
    int color;
    double pos;
    Rgba expected;
  };
  // Counterclockwise means growing hue: from red a third of the circle leads to green and two
  // thirds to blue. Red to blue takes the long way over green in that direction and the short one
  // over magenta in the other. Opacity is blended plainly in both, so 1 to 0.5 gives 0.875 after a
  // quarter.
  const Case cases[] = {
    // Equal hues sweep the whole circle once.
    { "red to red ccw at 1/3 is green", RED, RED, SEGMENT_HSV_CCW, 1.0 / 3, { 0, 1, 0, 1 } },
    { "red to red ccw at 2/3 is blue", RED, RED, SEGMENT_HSV_CCW, 2.0 / 3, { 0, 0, 1, 1 } },
    { "red to red cw at 1/3 is blue", RED, RED, SEGMENT_HSV_CW, 1.0 / 3, { 0, 0, 1, 1 } },
    { "red to red cw at 2/3 is green", RED, RED, SEGMENT_HSV_CW, 2.0 / 3, { 0, 1, 0, 1 } },
    { "red to blue ccw passes green", RED, BLUE, SEGMENT_HSV_CCW, 0.5, { 0, 1, 0, 1 } },
    { "red to blue cw passes magenta", RED, BLUE, SEGMENT_HSV_CW, 0.5, { 1, 0, 1, 1 } },
    { "blue to red ccw passes magenta", BLUE, RED, SEGMENT_HSV_CCW, 0.5, { 1, 0, 1, 1 } },
    { "ends are the end colours", RED, BLUE, SEGMENT_HSV_CW, 1.0, { 0, 0, 1, 1 } },
    { "greys stay grey", GREY1, GREY2, SEGMENT_HSV_CCW, 0.5, { 0.5, 0.5, 0.5, 0.75 } },
    { "greys stay grey cw", GREY1, GREY2, SEGMENT_HSV_CW, 0.25, { 0.35, 0.35, 0.35, 0.875 } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      Gradient *grad = make_gradient ({ { 0, 0.5, 1, {}, {}, SEGMENT_LINEAR, c.color } });
      // Writes four doubles from r0 on, which needs r0, g0, b0 and a0 to follow each other in
      // GradSegment in that order; the same goes for r1.
      std::copy (c.c0, c.c0 + 4, &grad->segments->r0);
      std::copy (c.c1, c.c1 + 4, &grad->segments->r1);
      Rgba got = color_at (grad, c.pos);
      // The tolerance is wider than in EXPECT_RGBA, since these colours went through HSV and back.
      EXPECT_NEAR (got.r, c.expected.r, 1e-9);
      EXPECT_NEAR (got.g, c.expected.g, 1e-9);
      EXPECT_NEAR (got.b, c.expected.b, 1e-9);
      EXPECT_NEAR (got.a, c.expected.a, 1e-9);
      grad_free_gradient (grad);
    }

  double h = 0.25, s = 0.5, v = 0.8;
  // Both conversions work in place, so h, s and v hold red, green and blue between the two calls.
  segment_hsv_to_rgb (&h, &s, &v);
  segment_rgb_to_hsv (&h, &s, &v);
  EXPECT_NEAR (h, 0.25, 1e-12);
  EXPECT_NEAR (s, 0.5, 1e-12);
  EXPECT_NEAR (v, 0.8, 1e-12);
  // A hue outside the circle (from a file) leaves the values alone.
  h = 7.5, s = 1, v = 1;
  segment_hsv_to_rgb (&h, &s, &v);
  EXPECT_EQ (h, 7.5);
}

TEST_F (GradientTest, UnknownTypesAreReportedAndFallBack)
{
  // The two ends differ in every component that is not 0 in both, so it is clear which one the
  // fallback returns.
  Gradient *grad = make_gradient ({ { 0, 0.5, 1, { 1, 0, 0, 1 }, { 0, 0, 0.5, 0 }, 7 } });
  // An unknown type yields the left colour unblended, opacity included.
  EXPECT_RGBA (color_at (grad, 0.5), 1, 0, 0, 1);
  EXPECT_EQ (log.messages (),
             std::vector<std::string>{ "grad_get_color_at(): Unknown gradient type 7" });

  // Without this the message about the type would still be in the list compared below.
  log.clear ();
  grad->segments->type = SEGMENT_LINEAR;
  // The left end is hue 0 with value 1, the right end is blue with value 0.5. Halfway the value is
  // 0.75 and the hue still red, while the opacity is blended from 1 to 0 as usual.
  grad->segments->color = 5;
  // Saturation and value are blended, the hue stays the left one.
  EXPECT_RGBA (color_at (grad, 0.5), 0.75, 0, 0, 0.5);
  EXPECT_EQ (log.messages (),
             std::vector<std::string>{ "grad_get_color_at(): Unknown coloring mode 5" });
  grad_free_gradient (grad);
}

TEST_F (GradientTest, PositionsOutsideZeroToOneAndNaNTakeTheEnds)
{
  Gradient *grad = make_gradient ({ { 0, 0.5, 1, { 0.1, 0.2, 0.3, 0.4 }, { 0.9, 0.8, 0.7, 0.6 } } });
  // Positions below 0 give the left end colour and positions above 1 the right one, with no
  // extrapolation.
  EXPECT_RGBA (color_at (grad, -3), 0.1, 0.2, 0.3, 0.4);
  EXPECT_RGBA (color_at (grad, 2), 0.9, 0.8, 0.7, 0.6);
  // NaN compares false with everything, so it needs a defined outcome: the left end.
  EXPECT_RGBA (color_at (grad, std::numeric_limits<double>::quiet_NaN ()), 0.1, 0.2, 0.3, 0.4);
  EXPECT_RGBA (color_at (grad, -std::numeric_limits<double>::infinity ()), 0.1, 0.2, 0.3, 0.4);
  // Unlike a gap between segments, a position outside the range is not worth a message.
  EXPECT_TRUE (log.messages ().empty ());
  grad_free_gradient (grad);
}

TEST_F (GradientTest, PositionsNoSegmentHoldsTakeTheNearestSegmentsEnd)
{
  // Segments that leave a gap and miss both ends, as a file may have them.
  Gradient *grad = make_gradient ({ { 0.1, 0.25, 0.4, { 0.1, 0, 0, 1 }, { 0.4, 0, 0, 1 } },
                                    { 0.6, 0.75, 0.9, { 0.6, 0, 0, 1 }, { 0.9, 0, 0, 1 } } });
  // Red equals the position inside both segments, so a covered position is its own expected value
  // and an uncovered one shows which end was taken.
  const std::pair<double, double> cases[] = {
    { 0.45, 0.4 }, { 0.55, 0.6 },   // in the gap: the nearer end
    { 0.05, 0.1 }, { 0.0, 0.1 },    // before the first segment
    { 0.95, 0.9 }, { 1.0, 0.9 },    // after the last
    { 0.3, 0.3 }, { 0.8, 0.8 },     // covered positions are as usual
  };
  // Forward and backward: each search starts where the last one ended.
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < 8; i++)
      {
        // The second pass takes the cases from last to first, so last_visited lies on the other
        // side of each position and the result must be the same.
        const auto &[pos, red] = cases[pass ? 7 - i : i];
        SCOPED_TRACE (pos);
        log.clear ();
        EXPECT_NEAR (color_at (grad, pos).r, red, 1e-12);
        // The test's own idea of coverage: one message per lookup in a gap or beyond the ends,
        // none elsewhere.
        bool covered = (pos >= 0.1 && pos <= 0.4) || (pos >= 0.6 && pos <= 0.9);
        EXPECT_EQ (log.messages ().size (), covered ? 0u : 1u);
      }
  log.clear ();
  color_at (grad, 0.45);
  EXPECT_EQ (log.messages (), std::vector<std::string>{
                                "seg_get_segment_at(): No matching segment for position "
                                "0.450000000000000" });
  grad_free_gradient (grad);
}

TEST_F (GradientTest, ABoundaryBelongsToTheSideTheSearchComesFrom)
{
  Gradient *grad = make_gradient ({ { 0, 0.25, 0.5, BLACK, WHITE }, { 0.5, 0.75, 1, BLACK, WHITE } });
  GradSegment *first = grad->segments, *second = first->next;
  // Only there to leave last_visited on the first segment. Both segments hold 0.5, and the one
  // where the search starts wins.
  seg_get_segment_at (grad, 0.1);
  EXPECT_EQ (seg_get_segment_at (grad, 0.5), first);
  EXPECT_EQ (grad->last_visited, first);
  // Puts last_visited on the second segment, so the same position now gives the other answer.
  seg_get_segment_at (grad, 0.9);
  EXPECT_EQ (seg_get_segment_at (grad, 0.5), second);
  EXPECT_EQ (seg_last_in_chain (first), second);
  EXPECT_EQ (seg_last_in_chain (nullptr), nullptr);

  // The active gradient's lookup; none active writes nothing.
  active_gradient = nullptr;
  double r = -1, g = -1, b = -1, a = -1;
  // With no active gradient the outputs keep what the caller put into them, so callers have to
  // initialise them.
  grad_get_color_at (0.25, &r, &g, &b, &a);
  EXPECT_EQ (r, -1);
  active_gradient = grad;
  grad_get_color_at (0.25, &r, &g, &b, &a);
  // 0.25 is the first segment's midpoint, where black to white has reached one half.
  EXPECT_NEAR (r, 0.5, 1e-12);
  // Cleared before the gradient is freed, or the global would point to freed memory.
  active_gradient = nullptr;
  grad_free_gradient (grad);
}

TEST_F (GradientTest, FilesWithAWrongFirstLineOrCountAreRefused)
{
  // A first line that does not match exactly, a trailing carriage return or a small letter
  // included, means that the file is no gradient. That is no error, so nothing is logged.
  const std::pair<const char *, const char *> silent[] = {
    { "DOS line ends", "VESK Gradient\r\n1\r\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\r\n" },
    { "other text", "VESK gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n" },
    { "empty", "" },
  };
  for (const auto &[what, bytes] : silent)
    {
      SCOPED_TRACE (what);
      EXPECT_EQ (read (bytes), nullptr);
    }
  EXPECT_TRUE (log.messages ().empty ());

  // The first line is right here, so the file claims to be a gradient and a bad count is reported:
  // zero, negative, not a number, or no second line at all.
  for (const char *count : { "0\n", "-3\n", "segments\n", "" })
    {
      SCOPED_TRACE (count);
      log.clear ();
      EXPECT_EQ (read (std::string ("VESK Gradient\n") + count), nullptr);
      // read () uses the name "file" unless told otherwise, which is the path quoted here.
      EXPECT_EQ (log.messages (),
                 std::vector<std::string>{ "grad_load_gradient(): invalid number of segments in \""
                                           + dir.file ("file") + "\"" });
    }
}

TEST_F (GradientTest, SegmentLinesAreReadAsFarAsTheyConvert)
{
  const std::string bad = "grad_load_gradient(): badly formatted gradient segment %d in \""
                          + dir.file ("file") + "\" --- bad things may happen soon";
  // Fills the segment's number, counted from 0, into the message.
  auto bad_segment = [&] (int i) {
    char *text = g_strdup_printf (bad.c_str (), i);
    std::string s = text;
    g_free (text);
    return s;
  };

  // Any real-number syntax and any white space between fields.
  Gradient *grad = read ("VESK Gradient\n 2 segments\n"
                         "0\t0.25e0   .5 1 0x1p-1 0 1 1 1 1 1 3 2\n"
                         "0.5 0.75 1 +1 1 1 1 0 0 0 0 4 1 and more\n");
  // The count line reads 2 although text follows the number.
  ASSERT_NE (grad, nullptr);
  // The name is the last part of the path; the full path is kept as filename.
  EXPECT_EQ (grad->name, "file");
  EXPECT_EQ (grad->filename, dir.file ("file"));
  GradSegment *s = grad->segments;
  EXPECT_EQ (s->middle, 0.25);
  // Hexadecimal 0x1p-1 is 0.5.
  EXPECT_EQ (s->g0, 0.5);
  EXPECT_EQ (s->type, 3);
  EXPECT_EQ (s->color, 2);
  // All 13 fields of the second line converted, so the words after them are ignored without a
  // message.
  EXPECT_EQ (s->next->type, 4);
  EXPECT_EQ (s->next->next, nullptr);
  EXPECT_TRUE (log.messages ().empty ());
  grad_free_gradient (grad);

  // A short line keeps what converted; type and colour only come with all 13.
  grad = read ("VESK Gradient\n2\n0 0.3 0.6 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 2\n0.6 0.7 x\n");
  ASSERT_NE (grad, nullptr);
  s = grad->segments;
  // The line has 12 of the 13 fields: all eleven numbers and a type of 2, but no colouring. The
  // numbers are kept, and the type is dropped.
  EXPECT_EQ (s->b1, 0.7);
  EXPECT_EQ (s->a1, 0.8);
  EXPECT_EQ (s->type, SEGMENT_LINEAR);
  // Conversion stops at the x, so just the first two fields come from the file.
  EXPECT_EQ (s->next->left, 0.6);
  EXPECT_EQ (s->next->middle, 0.7);
  EXPECT_EQ (s->next->right, 1.0);   // the new-segment value
  EXPECT_EQ (s->next->a1, 1.0);
  // One message per bad line, and the gradient is still returned.
  EXPECT_EQ (log.messages (), (std::vector<std::string>{ bad_segment (0), bad_segment (1) }));
  grad_free_gradient (grad);

  // The count is only a claim: the segments end with the file.
  for (const char *count : { "3", "2000000000", "99999999999999999999" })
    {
      SCOPED_TRACE (count);
      log.clear ();
      // The last count does not fit in 64 bits. Memory and time must follow the lines that are
      // there, not the number claimed.
      grad = read (std::string ("VESK Gradient\n") + count + "\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n");
      ASSERT_NE (grad, nullptr);
      EXPECT_EQ (grad->segments->next, nullptr);
      // The first missing line is reported and ends the reading; otherwise the second count would
      // log almost two billion messages.
      EXPECT_EQ (log.messages (), std::vector<std::string>{ bad_segment (1) });
      grad_free_gradient (grad);
    }
  log.clear ();
  // Not one segment could be read, and a gradient without segments is not returned.
  EXPECT_EQ (read ("VESK Gradient\n4\n"), nullptr);
  EXPECT_EQ (log.messages (), std::vector<std::string>{ bad_segment (0) });

  // A line longer than 1023 characters is read as two.
  log.clear ();
  // The segment takes 27 characters and 1100 blanks follow, so the 0.5 lies beyond the first 1023
  // and is read as the start of the next line.
  grad = read ("VESK Gradient\n2\n0 0.5 1 0 0 0 1 1 1 1 1 0 0" + std::string (1100, ' ')
               + "0.5\n");
  ASSERT_NE (grad, nullptr);
  ASSERT_NE (grad->segments->next, nullptr);
  EXPECT_EQ (grad->segments->next->left, 0.5);
  EXPECT_EQ (log.messages (), std::vector<std::string>{ bad_segment (1) });
  grad_free_gradient (grad);
}

TEST_F (GradientTest, AFolderWithoutGradientsGivesTheCleanDefault)
{
  // The folders are separated by semicolons, and the first one is the personal folder that new
  // files go to.
  SettingOverride path (&gradient_path, dir.file ("mine") + ";" + dir.file ("shared"));
  // The reader returns null for this file, so the folder counts as one without gradients.
  dir.write ("mine/not a gradient", "hello\n");
  gradients_init (FALSE);
  ASSERT_EQ (gradient_list.size (), 1u);
  Gradient *grad = gradient_list[0];
  EXPECT_EQ (active_gradient, grad);
  EXPECT_EQ (grad->name, "Default");
  EXPECT_FALSE (grad->dirty);
  // The default gets a file name in the personal folder at once, even though no such file exists.
  EXPECT_EQ (grad->filename, dir.file ("mine/Default"));
  EXPECT_EQ (num_gradients, 1);
  GradSegment *s = grad->segments;
  ASSERT_NE (s, nullptr);
  EXPECT_EQ (s->next, nullptr);
  // One segment over the whole range, from opaque black to opaque white with the midpoint in the
  // centre.
  EXPECT_EQ (std::vector<double> ({ s->left, s->middle, s->right, s->r0, s->g0, s->b0, s->a0,
                                    s->r1, s->g1, s->b1, s->a1 }),
             std::vector<double> ({ 0, 0.5, 1, 0, 0, 0, 1, 1, 1, 1, 1 }));
  EXPECT_EQ (s->type, SEGMENT_LINEAR);
  EXPECT_EQ (s->color, SEGMENT_RGB);
  double r, g, b, a;
  // Goes through the active gradient, so it also shows that the default is ready for use.
  grad_get_color_at (0.25, &r, &g, &b, &a);
  EXPECT_EQ (std::vector<double> ({ r, g, b, a }), std::vector<double> ({ 0.25, 0.25, 0.25, 1 }));

  // Clean: nothing is written at exit.
  gradients_free ();
  // The list, the active gradient and the count have to be reset together.
  EXPECT_TRUE (gradient_list.empty ());
  EXPECT_EQ (active_gradient, nullptr);
  EXPECT_EQ (num_gradients, 0);
  // The default was never changed, so freeing the list must not create its file.
  EXPECT_FALSE (std::filesystem::exists (dir.file ("mine/Default")));
}

TEST_F (GradientTest, FoldersLoadInNameOrderAndTheDefaultGradientIsActive)
{
  const std::string one = "VESK Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n";
  dir.write ("mine/b", one);
  // The same name in both folders: neither file hides the other, and both get into the list.
  dir.write ("mine/Same", one);
  dir.write ("shared/Same", one);
  dir.write ("shared/a", one);
  SettingOverride path (&gradient_path, dir.file ("mine") + ";" + dir.file ("shared"));
  {
    gradients_init (FALSE);
    std::vector<std::string> order;
    // Relative paths keep the folder visible, which tells the two gradients named Same apart.
    for (const Gradient *grad : gradient_list)
      order.push_back (std::filesystem::relative (grad->filename, dir.path ()).string ());
    // Byte order; of equal names the one found later stands in front.
    EXPECT_EQ (order, (std::vector<std::string>{ "shared/Same", "mine/Same", "shared/a", "mine/b" }));
    // No default name is set, so the first one in the list becomes active.
    EXPECT_EQ (active_gradient, gradient_list[0]);
    // The list is emptied so that the next gradients_init starts afresh.
    drop_resources ();
  }
  // From here on gradients_init looks for this name and makes the match active.
  SettingOverride def (&default_gradient_name, "b");
  gradients_init (FALSE);
  EXPECT_EQ (active_gradient->filename, dir.file ("mine/b"));
  EXPECT_EQ (default_gradient_match, active_gradient);

  EXPECT_TRUE (grad_set_active_by_name ("a"));
  EXPECT_EQ (active_gradient->name, "a");
  // An unknown name reports failure and leaves the active gradient alone.
  EXPECT_FALSE (grad_set_active_by_name ("none"));
  EXPECT_EQ (active_gradient->name, "a");

  // With an editor, its list row is selected instead.
  static int selected_row;
  selected_row = -1;
  gradient_editor_select_row_hook = [] (int row) { selected_row = row; };
  EXPECT_TRUE (grad_set_active_by_name ("b"));
  // Taken out right after the call, since a hook left behind would change what later tests see.
  gradient_editor_select_row_hook = nullptr;
  // Rows count from 0 in list order: shared/Same, mine/Same, shared/a, mine/b.
  EXPECT_EQ (selected_row, 3);
  // Making the gradient active is left to the editor's row selection; the function itself does not
  // do it when the hook is set.
  EXPECT_EQ (active_gradient->name, "a");

  // The no-data start leaves the default alone; the editor's later load
  // adds the folders and picks the match.
  drop_resources ();
  gradients_init (TRUE);
  EXPECT_EQ (active_gradient->name, "Default");
  gradients_init (FALSE);
  // The default from the first start stays, and the four files come on top of it.
  EXPECT_EQ (gradient_list.size (), 5u);
  EXPECT_EQ (active_gradient->filename, dir.file ("mine/b"));
}

TEST_F (GradientTest, SavedGradientsReadBackRoundedToSixDecimals)
{
  // The positions have more than six decimals, so rounding shows: 0.1234567 becomes 0.123457.
  Gradient *grad = make_gradient ({ { 0, 0.1234567, 0.3333333333, { 0.1, 0.2, 0.3, 0.4 },
                                      { 1, 0.5, 0.25, 1 }, SEGMENT_SINE, SEGMENT_HSV_CW },
                                    { 0.3333333333, 0.5, 1, BLACK, CLEAR, SEGMENT_SPHERE_DECREASING,
                                      SEGMENT_HSV_CCW } });
  // Per line the three positions, the left colour, the right colour, then type and colouring as
  // numbers. The segment count stands before them.
  const std::string text = "VESK Gradient\n2\n"
                           "0.000000 0.123457 0.333333 0.100000 0.200000 0.300000 0.400000 "
                           "1.000000 0.500000 0.250000 1.000000 2 2\n"
                           "0.333333 0.500000 1.000000 0.000000 0.000000 0.000000 1.000000 "
                           "0.000000 0.000000 0.000000 0.000000 4 1\n";
  EXPECT_EQ (grad_file_text (grad), text);

  grad->dirty = TRUE;
  std::string path = dir.file ("saved");
  // A successful save clears dirty, which keeps the gradient from being written again at exit.
  EXPECT_TRUE (grad_save_gradient (grad, path.c_str ()));
  EXPECT_FALSE (grad->dirty);
  EXPECT_EQ (vesk_test::read_file (path), text);
  Gradient *back = read (text, "saved");
  ASSERT_NE (back, nullptr);
  // Numbers rounded once give the same text again, so repeated loading and saving does not drift.
  EXPECT_EQ (grad_file_text (back), text);
  EXPECT_EQ (back->segments->middle, 0.123457);
  grad_free_gradient (back);

  // No file name: reported, and the gradient stays changed.
  grad->dirty = TRUE;
  EXPECT_FALSE (grad_save_gradient (grad, nullptr));
  EXPECT_EQ (log.messages (), std::vector<std::string>{
                                "grad_save_gradient(): can not save gradient with NULL filename" });
  // The changes are nowhere on disk, so the gradient has to stay dirty for a later attempt.
  EXPECT_TRUE (grad->dirty);
  log.clear ();
  // The folder is missing, so opening the file fails and the path is named in the message.
  std::string nowhere = dir.file ("no-folder/x");
  EXPECT_FALSE (grad_save_gradient (grad, nowhere.c_str ()));
  EXPECT_EQ (log.messages (),
             std::vector<std::string>{ "grad_save_gradient(): can't open \"" + nowhere + "\"" });
  EXPECT_TRUE (grad->dirty);
  grad_free_gradient (grad);
}

TEST_F (GradientTest, NumbersAreWrittenAndReadInTheCLocaleWhateverTheLocale)
{
  const char *old = setlocale (LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale may overwrite the string it returned.
  std::string saved = old ? old : "C";
  vesk_test::TempDir locales;
  if (!setlocale (LC_NUMERIC, "de_DE.UTF-8"))
    {
      // The system lacks the locale, so one is built into a temporary folder.
      vesk_test::run_program ("/usr/bin/localedef",
                              { "-i", "de_DE", "-f", "UTF-8", locales.file ("de_DE.UTF-8") }, {});
      // The C library looks in LOCPATH for locales. It is set for this one call and removed again,
      // so that nothing later is affected.
      g_setenv ("LOCPATH", locales.path ().c_str (), TRUE);
      bool made = setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
      g_unsetenv ("LOCPATH");
      if (!made)
        GTEST_SKIP () << "no locale with a decimal comma";
    }
  // Makes sure that the comma is really in force; with a point the test would pass without testing
  // anything.
  ASSERT_STREQ (localeconv ()->decimal_point, ",");

  Gradient *grad = make_gradient ({ { 0, 0.25, 1, { 0.5, 0, 0, 1 }, WHITE } });
  // Writing, the POV-Ray export and reading all run under the comma locale, before it is put back.
  std::string text = grad_file_text (grad);
  std::string pov = grad_pov_color_map (grad);
  Gradient *back = read (text);
  // Restored ahead of the checks, so that a failing ASSERT cannot leave the comma to other tests.
  setlocale (LC_NUMERIC, saved.c_str ());

  EXPECT_EQ (text, "VESK Gradient\n1\n0.000000 0.250000 1.000000 0.500000 0.000000 0.000000 "
                   "1.000000 1.000000 1.000000 1.000000 1.000000 0 0\n");
  // The midpoint entry: halfway from (0.5, 0, 0) to white is (0.75, 0.5, 0.5), and full opacity is
  // a transmittance of 0.
  EXPECT_NE (pov.find ("\t[0.250000 color rgbt <0.750000, 0.500000, 0.500000, 0.000000>]\n"),
             std::string::npos);
  ASSERT_NE (back, nullptr);
  // Parsing with a decimal comma would have stopped at the point and lost the fraction.
  EXPECT_EQ (back->segments->middle, 0.25);
  EXPECT_EQ (back->segments->r0, 0.5);
  grad_free_gradient (back);
  grad_free_gradient (grad);
}

TEST_F (GradientTest, WriteBackGoesOnlyIntoThePersonalFolderAndTakesNoOtherFile)
{
  const std::string one = "VESK Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n";
  // The four names cover a file only in the shared folder, one in both, and one only in the
  // personal folder.
  dir.write ("shared/Shared", one);
  dir.write ("shared/Both", one);
  dir.write ("mine/Both", one);
  dir.write ("mine/Mine", one);
  // With a name of this length there is no room for a suffix, so saving must work without adding
  // one to the file's name.
  const std::string longest (255, 'L');   // the longest name a file can have
  dir.write ("mine/" + longest, one);
  SettingOverride path (&gradient_path, dir.file ("mine") + ";" + dir.file ("shared"));
  gradients_init (FALSE);
  for (Gradient *grad : gradient_list)
    {
      // A change that is visible in the text, so a file that was written differs from the original
      // bytes.
      grad->segments->r0 = 0.5;
      grad->dirty = TRUE;
    }
  grad_save_dirty (FALSE);
  EXPECT_TRUE (log.messages ().empty ());

  const std::string changed = "VESK Gradient\n1\n0.000000 0.500000 1.000000 0.500000 0.000000 "
                              "0.000000 1.000000 1.000000 1.000000 1.000000 1.000000 0 0\n";
  // The shared files are as they were; their changes went to new files.
  EXPECT_EQ (vesk_test::read_file (dir.file ("shared/Shared")), one);
  EXPECT_EQ (vesk_test::read_file (dir.file ("shared/Both")), one);
  EXPECT_EQ (vesk_test::read_file (dir.file ("mine/Shared")), changed);
  // Two gradients are called Both. The personal one keeps its file, and the shared one must not
  // replace it, so it goes to the next free name.
  EXPECT_EQ (vesk_test::read_file (dir.file ("mine/Both_2")), changed);
  EXPECT_EQ (vesk_test::read_file (dir.file ("mine/Both")), changed);
  EXPECT_EQ (vesk_test::read_file (dir.file ("mine/Mine")), changed);
  EXPECT_EQ (vesk_test::read_file (dir.file ("mine/" + longest)), changed);
  // The complete listing shows that saving left no helper files and no second copies.
  std::vector<std::string> files;
  for (const auto &e : std::filesystem::directory_iterator (dir.file ("mine")))
    files.push_back (e.path ().filename ().string ());
  // The directory iterator gives no particular order. In byte order the capital L of the long name
  // stands between Both_2 and Mine.
  std::sort (files.begin (), files.end ());
  EXPECT_EQ (files, (std::vector<std::string>{ "Both", "Both_2", longest, "Mine", "Shared" }));
  for (Gradient *grad : gradient_list)
    {
      EXPECT_FALSE (grad->dirty);
      // The shared gradients now point to their new files, so the next save goes there as well.
      EXPECT_EQ (std::filesystem::path (grad->filename).parent_path (), dir.file ("mine"));
    }
}

TEST_F (GradientTest, NewGradientFileNamesStayInTheFolderAndTakeNoOtherFile)
{
  SettingOverride path (&gradient_path, dir.file ("mine") + ";" + dir.file ("shared"));
  dir.write ("mine/Taken", "someone's file\n");
  // A leading dot and every slash become an underscore, which turns the path into one plain name
  // inside the folder and prevents hidden files. Control characters are replaced too, and an empty
  // name becomes a single underscore.
  const std::pair<const char *, const char *> cases[] = {
    { "plain", "plain" }, { "Taken", "Taken_2" }, { "../../etc/passwd", "_._.._etc_passwd" },
    { ".profile", "_profile" }, { "a\nb\x01", "a_b_" }, { "", "_" },
  };
  for (const auto &[name, file] : cases)
    {
      SCOPED_TRACE (name);
      EXPECT_EQ (build_user_filename (name, gradient_path), dir.file ("mine/") + file);
    }
  // An empty result means that there is no personal folder: either no path is set or its first
  // entry is empty.
  EXPECT_EQ (build_user_filename ("x", nullptr), "");
  EXPECT_EQ (build_user_filename ("x", ";elsewhere"), "");

  // A listed gradient's future file is taken too.
  Gradient *grad = grad_new_gradient ();
  grad->name = "new";
  grad->filename = build_user_filename ("new", gradient_path);
  // Marks the file as not yet made by this gradient, so the first save may create it but not
  // replace one.
  grad->new_file = true;
  grad->dirty = TRUE;
  // The list takes over the gradient; it is freed with the list below, not by the test.
  grad_list_insert (grad);
  // No file called new exists yet, but the listed gradient has claimed the name, and two gradients
  // must not end up in one file.
  EXPECT_EQ (build_user_filename ("new", gradient_path), dir.file ("mine/new_2"));

  // A file that appears there before the first save is not replaced.
  std::filesystem::create_directories (dir.file ("mine"));
  dir.write ("mine/new", "appeared\n");
  // The save must fail rather than overwrite, and the bytes of the other file stay as they were.
  grad_save_dirty (FALSE);
  EXPECT_EQ (vesk_test::read_file (dir.file ("mine/new")), "appeared\n");
  EXPECT_EQ (log.messages (), std::vector<std::string>{
                                "grad_save_gradient(): can't open \"" + dir.file ("mine/new") + "\"" });
  // Still dirty, so the same call can succeed once the other file is out of the way.
  EXPECT_TRUE (grad->dirty);

  // Once written, the file is the gradient's own and is replaced.
  std::filesystem::remove (dir.file ("mine/new"));
  grad_save_dirty (FALSE);
  EXPECT_FALSE (grad->dirty);
  // Set again, as the gradient is to be changed when the list is freed; grad must not be used
  // after that call.
  grad->dirty = TRUE;
  grad_free_all ();
  EXPECT_EQ (vesk_test::read_file (dir.file ("mine/new")),
             "VESK Gradient\n1\n0.000000 0.500000 1.000000 0.000000 0.000000 0.000000 1.000000 "
             "1.000000 1.000000 1.000000 1.000000 0 0\n");
  // Removing nothing is answered with -1 instead of a position in the list.
  EXPECT_EQ (grad_list_remove (nullptr), -1);
}

TEST_F (GradientTest, DumpDescribesEverySegment)
{
  Gradient *grad = make_gradient ({ { 0, 0.5, 1, BLACK, WHITE } }, "Dumped");
  // The dump marks the last visited segment with ">" in front of its line.
  grad->last_visited = grad->segments;
  char *buffer = nullptr;
  size_t size = 0;
  // The stream allocates buffer as it grows. buffer and size are valid only after fclose, and the
  // memory is released with std::free, not g_free.
  FILE *stream = open_memstream (&buffer, &size);
  grad_dump (grad, stream);
  std::fclose (stream);
  // The segment's address and its null neighbours are formatted with %p here too, so the text
  // holds on any run and platform.
  char *expected = g_strdup_printf ("Name: \"Dumped\"\nDirty: 0\nFilename: \"(null)\"\n"
                                    ">%p | 0.000000 0.500000 1.000000 | 0.000000 0.000000 0.000000 "
                                    "1.000000 | 1.000000 1.000000 1.000000 1.000000 | 0 0 | %p %p\n",
                                    static_cast<void *> (grad->segments), nullptr, nullptr);
  EXPECT_EQ (std::string (buffer, size), expected);
  g_free (expected);
  std::free (buffer);
  grad_free_gradient (grad);
}

namespace {

// A scene that uses the colour map as a pigment, for POV-Ray to parse.
std::string pov_scene (const std::string &map_file)
{
  // The camera looks straight at the unit square, over which gradient x runs from 0 to 1, so the
  // map is used along its whole length. The map is included inside the pigment, where a colour map
  // has to stand.
  return "#version 3.7;\n"
         "camera { orthographic location <0.5, 0.5, -1> look_at <0.5, 0.5, 0> right x up y }\n"
         "plane { z, 0 pigment { gradient x #include \"" + map_file + "\" }\n"
         "        finish { ambient 1 diffuse 0 } }\n";
}

} // namespace

TEST_F (GradientTest, PovRayColourMapTextAndParse)
{
  // The first segment has a curved type and an HSV colouring, which the export does not follow:
  // its middle entry is the plain mean of the end colours, (0.5, 0, 0.5), not the magenta of the
  // hue turn.
  Gradient *grad = make_gradient ({ { 0, 0.25, 0.5, { 1, 0, 0, 1 }, { 0, 0, 1, 0.5 },
                                      SEGMENT_CURVED, SEGMENT_HSV_CW },
                                    { 0.5, 0.75, 1, { 0, 0, 1, 0.5 }, CLEAR } });
  // The fourth number is transmittance, 1 - opacity, so CLEAR ends with 1. The position 0.5
  // appears twice, as the right end of one segment and the left end of the next.
  const std::string expected = "/* color_map file created by the VESK */\n"
                               "/* three entries per gradient segment */\n"
                               "color_map {\n"
                               "\t[0.000000 color rgbt <1.000000, 0.000000, 0.000000, 0.000000>]\n"
                               "\t[0.250000 color rgbt <0.500000, 0.000000, 0.500000, 0.250000>]\n"
                               "\t[0.500000 color rgbt <0.000000, 0.000000, 1.000000, 0.500000>]\n"
                               "\t[0.500000 color rgbt <0.000000, 0.000000, 1.000000, 0.500000>]\n"
                               "\t[0.750000 color rgbt <0.000000, 0.000000, 0.500000, 0.750000>]\n"
                               "\t[1.000000 color rgbt <0.000000, 0.000000, 0.000000, 1.000000>]\n"
                               "} /* color_map */\n";
  EXPECT_EQ (grad_pov_color_map (grad), expected);
  std::string map = dir.file ("map.inc");
  ASSERT_TRUE (grad_save_pov (grad, map.c_str ()));
  EXPECT_EQ (vesk_test::read_file (map), expected);
  // Measures the second comment line on its own, from after the first line break up to the next
  // one.
  size_t second = expected.find ('\n') + 1;
  EXPECT_EQ (expected.find ('\n', second) - second, 40u);
  grad_free_gradient (grad);

  // The text checks above need no renderer, so only the parsing part is skipped where the program
  // is missing.
  char *povray = g_find_program_in_path ("povray");
  if (!povray)
    GTEST_SKIP () << "povray is not installed";
  std::string scene = dir.write ("scene.pov", pov_scene (map));
  // The last 18 characters are the closing line with its line break, so this map lacks its closing
  // brace.
  std::string broken_map = dir.write ("broken.inc", expected.substr (0, expected.size () - 18));
  std::string broken = dir.write ("broken.pov", pov_scene (broken_map));
  // HOME points into the test's folder, which keeps settings in the user's own home out of the
  // run.
  const std::map<std::string, std::string> env = { { "HOME", dir.path () },
                                                   { "PATH", "/usr/bin:/bin" } };
  // Renders a picture of 8 by 1 pixels without a display window; it is enough for the whole scene
  // to be parsed.
  auto render = [&] (const std::string &file) {
    return vesk_test::run_program (povray, { "+I" + file, "+O" + dir.file ("out.ppm"), "+W8", "+H1",
                                             "-D", "+FP", "-V" }, env);
  };
  vesk_test::RunResult ok = render (scene);
  EXPECT_EQ (ok.status, 0) << ok.err;
  EXPECT_TRUE (std::filesystem::exists (dir.file ("out.ppm")));
  // The check itself catches a broken map.
  vesk_test::RunResult bad = render (broken);
  EXPECT_NE (bad.status, 0);
  EXPECT_NE (bad.err.find ("Parse Error"), std::string::npos) << bad.err;
  // Freed only here because render uses the path in both runs.
  g_free (povray);
}
