// The "Text procedures" group: font names from parts and sizes, and text
// layers from the standard misc fonts ("fixed": ascent 11, descent 2, six
// pixels a character).

#include "procedure_defs/text_tool_cmds.h"
#include "procedure_test_support.h"

#include "model/floating_sel.h"

#include <cmath>

namespace {

using namespace procedure_test;

// The builder turns eight parts into the fourteen dash-separated fields of an X font name. The
// size, resolution and average-width fields stay "*", so text_xlfd_with_size has to fill in a size
// afterwards.
TEST (TextFontNameBuilders, PartsAndSizes)
{
  EXPECT_EQ (text_xlfd_from_parts ("*", "helvetica", "*", "*", "*", "*", "*", "*"),
             "-*-helvetica-*-*-*-*-*-*-*-*-*-*-*-*");

  const char *parts = "-*-helvetica-*-*-*-*-*-*-*-*-*-*-*-*";
  const char *misc = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1";
  struct Case { const char *name; double size; int type, antialias; const char *expected; };
  // A pixel size replaces the seventh field and a point size the eighth; the other one keeps what
  // it had. Antialiasing asks for three times the size, so 10 becomes 30 and 14 becomes 42.
  // Fractions are cut, as 12.9 gives 12. A name that ends right after the sixth field still takes
  // a pixel size, and an alias such as "fixed", which has no fields, comes back unchanged.
  const Case cases[] = {
    { parts, 10, PIXELS, FALSE, "-*-helvetica-*-*-*-*-10-*-*-*-*-*-*-*" },
    { parts, 10, PIXELS, TRUE, "-*-helvetica-*-*-*-*-30-*-*-*-*-*-*-*" },
    // Points go in unchanged, not as tenths.
    { parts, 12.9, POINTS, FALSE, "-*-helvetica-*-*-*-*-*-12-*-*-*-*-*-*" },
    { misc, 20, PIXELS, FALSE, "-misc-fixed-medium-r-normal--20-120-75-75-c-70-iso8859-1" },
    { misc, 14, POINTS, TRUE, "-misc-fixed-medium-r-normal--13-42-75-75-c-70-iso8859-1" },
    { "-a-b-c-d-e-f-", 9, PIXELS, FALSE, "-a-b-c-d-e-f-9" },
    { "fixed", 20, PIXELS, TRUE, "fixed" },
  };
  for (const Case &c : cases)
    {
      std::optional<std::string> name = text_xlfd_with_size (c.name, c.size, c.type, c.antialias);
      ASSERT_TRUE (name.has_value ()) << c.expected;
      EXPECT_EQ (*name, c.expected);
    }
  // A size must be a positive number that is not absurdly large. NaN needs its own case because it
  // compares false with everything.
  for (double bad : { 0.0, -1.0, std::nan (""), 1e12 })
    EXPECT_FALSE (text_xlfd_with_size (parts, bad, PIXELS, FALSE).has_value ()) << bad;
}

class TextProcedures : public ProcedureTest
{
};

// The eight parts stand in the order text_xlfd_from_parts takes them. They follow the shared
// arguments of both procedures that take a font in parts, so the tests append them last.
std::vector<Argument> fixed_parts ()
{
  return { arg_string ("misc"), arg_string ("fixed"), arg_string ("medium"), arg_string ("r"),
           arg_string ("semicondensed"), arg_string ("c"), arg_string ("iso8859"),
           arg_string ("1") };
}

TEST_F (TextProcedures, ExtentsFromPartsAndName)
{
  std::vector<Argument> args = { arg_string ("ab\ncde"), arg_float (13), arg_int (PIXELS) };
  for (const Argument &a : fixed_parts ())
    args.push_back (a);
  Result r ("vesk_text_get_extents", args);
  ASSERT_TRUE (r.ok ());
  // The longest line counts: "cde" is 3 characters of 6 pixels, plus a constant 5, so 23. The
  // height is two lines of 11 + 2, so 26.
  EXPECT_EQ (r.i (1), 3 * 6 + 5);
  EXPECT_EQ (r.i (2), 26);
  EXPECT_EQ (r.i (3), 11);
  EXPECT_EQ (r.i (4), 2);

  std::vector<Argument> null_part = args;
  // Index 5 is the weight: three leading arguments, then foundry and family. One null part is
  // enough to fail the call.
  null_part[5] = arg_string (nullptr);
  EXPECT_FALSE (Result ("vesk_text_get_extents", null_part).ok ());

  struct Case { const char *text; double size; int type; const char *font; bool ok; };
  // Size 20 works with "fixed" although the alias cannot carry it, yet size 0 is still refused for
  // the same font. A lone newline fails because it has no character to measure.
  const Case cases[] = {
    { "ab", 20, PIXELS, "fixed", true },
    { "ab", 0, PIXELS, "fixed", false },
    { "ab", 20, 2, "fixed", false },
    { "ab", 20, PIXELS, nullptr, false },
    { nullptr, 20, PIXELS, "fixed", false },
    { "\n", 20, PIXELS, "fixed", false },
    { "ab", 20, PIXELS, "-nosuch-font-*-*-*-*-*-*-*-*-*-*-*-*", false },
  };
  for (const Case &c : cases)
    EXPECT_EQ (Result ("vesk_text_get_extents_fontname",
                       { arg_string (c.text), arg_float (c.size), arg_int (c.type),
                         arg_string (c.font) })
                 .ok (),
               c.ok)
      << (c.text ? c.text : "(null)") << " " << c.size;
}

std::vector<Argument> fontname_args (int image, int drawable, const char *text, int border,
                                     const char *font)
{
  // The first nine arguments are also those of "vesk_text", which takes the font in parts instead
  // of the last one. Keep the font at the end, since LayerOrFloat cuts it off by count.
  return { arg_image (image), arg_int (drawable, PDB_DRAWABLE), arg_float (2.9), arg_float (3.2),
           arg_string (text), arg_int (border), arg_int (FALSE), arg_float (13),
           arg_int (PIXELS), arg_string (font) };
}

TEST_F (TextProcedures, LayerOrFloat)
{
  VeskImage *img = image (40, 40);
  VeskLayer *background = add_layer (img, 40, 40, RGB_IMAGE, "Background");

  // With drawable -1 the text becomes an ordinary layer. The position 2.9, 3.2 is cut to 2, 3, and
  // the width is 2 × 6 + 5 = 17 even with border -1, the lowest border accepted.
  Result layer ("vesk_text_fontname", fontname_args (id (img), -1, "ab", -1, "fixed"));
  ASSERT_TRUE (layer.ok ());
  VeskLayer *l = layer_get_by_ID (layer.i (1));
  ASSERT_NE (l, nullptr);
  EXPECT_FALSE (layer_is_floating_sel (l));
  EXPECT_EQ (VESK_DRAWABLE (l)->offset_x, 2);
  EXPECT_EQ (VESK_DRAWABLE (l)->offset_y, 3);
  EXPECT_EQ (VESK_DRAWABLE (l)->width, 17);
  EXPECT_EQ (VESK_DRAWABLE (l)->height, 13);

  std::vector<Argument> args = fontname_args (id (img), id (background), "ab", 0, "x");
  // This drops the font name "x", so the eight parts can take its place.
  args.resize (9);
  for (const Argument &a : fixed_parts ())
    args.push_back (a);
  Result floated ("vesk_text", args);
  ASSERT_TRUE (floated.ok ());
  EXPECT_EQ (layer_get_by_ID (floated.i (1)), vesk_image_floating_sel (img));

  VeskImage *other = image (40, 40);
  VeskLayer *foreign = add_layer (other, 40, 40, RGB_IMAGE, "Foreign");
  EXPECT_FALSE (Result ("vesk_text_fontname", fontname_args (id (img), id (foreign), "ab", 0,
                                                             "fixed")).ok ());
  // The refusal must come before any text is attached, so the foreign image has no floating
  // selection either.
  EXPECT_EQ (vesk_image_floating_sel (other), nullptr);
  EXPECT_FALSE (Result ("vesk_text_fontname", fontname_args (id (img), -1, "ab", -2, "fixed")).ok ());
  EXPECT_FALSE (Result ("vesk_text_fontname", fontname_args (id (img), -1, "\n", 0, "fixed")).ok ());
  EXPECT_FALSE (Result ("vesk_text_fontname", fontname_args (-5, -1, "ab", 0, "fixed")).ok ());
}

} // namespace
