// The levels slots, auto levels and the levels file.

#include "colour/levels.h"
#include "pixels/histogram.h"
#include "pixels/vesk_lut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Checks the levels tables, the automatic input range and the text format against fixed numbers. A
// LevelsDialog holds five slots of input range, gamma and output range; levels_calculate_transfers
// turns them into byte tables, and levels_build_lut combines those into one lookup table.
// levels_auto sets one slot from a histogram. write_levels and read_levels run the file functions
// on memory streams, so the file tests can compare and feed plain strings. Settings have to be in
// place before the transfers are calculated, and the transfers before the table is built.
TEST (Levels, InputTransfer)
{
  LevelsDialog ld;
  // An empty range has no width to divide by, so it acts as a step: 100 and below give 0, 101 and
  // above give 255.
  ld.low_input[0] = ld.high_input[0] = 100;
  // Value 100 is halfway between 50 and 150: 0.5 * 255 + 0.5 = 128. Value 200 is past the range
  // and is clamped.
  ld.low_input[1] = 50;
  ld.high_input[1] = 150;
  // The exponent is 1 / gamma, here 0.5, which lifts 64 to 128.
  ld.gamma[2] = 2.0;
  levels_calculate_transfers (&ld);
  EXPECT_EQ (ld.input[0][100], 0);
  EXPECT_EQ (ld.input[0][101], 255);
  EXPECT_EQ (ld.input[1][50], 0);
  EXPECT_EQ (ld.input[1][100], 128);
  EXPECT_EQ (ld.input[1][200], 255);
  EXPECT_EQ (ld.input[2][64], guchar (255.0 * std::pow (64 / 255.0, 0.5) + 0.5));
  EXPECT_EQ (ld.input[3][77], 77);
}

struct HistogramOf
{
  Histogram h;
  // The empty case below adds no counts, so it relies on the histogram starting at zero.
  explicit HistogramOf (int bytes) { histogram_alloc (&h, bytes); }
};

TEST (Levels, AutoLevels)
{
  LevelsDialog ld;
  // An even spread over 20..219 on one grey channel.
  HistogramOf even (1);
  for (int i = 20; i < 220; i++)
    even.h.values[0][size_t (i)] = even.h.values[1][size_t (i)] = 10;
  // Gamma and output are moved off their defaults to show that levels_auto resets them.
  ld.gamma[0] = 3.0;
  ld.high_output[0] = 9;
  // There are 2000 counts, and the outermost value at each end holds 10 of them, 0.5 %. Both are
  // cut off, which moves 20 to 21 and 219 to 218.
  levels_auto (&ld, &even.h, 0);
  EXPECT_EQ (ld.low_input[0], 21);
  EXPECT_EQ (ld.high_input[0], 218);
  EXPECT_EQ (ld.gamma[0], 1.0);
  EXPECT_EQ (ld.high_output[0], 255);

  // Nothing counted: both inputs 0.
  HistogramOf empty (1);
  levels_auto (&ld, &empty.h, 0);
  EXPECT_EQ (ld.low_input[0], 0);
  EXPECT_EQ (ld.high_input[0], 0);

  // One value only would map it to black: the range is kept.
  HistogramOf flat (1);
  flat.h.values[0][200] = flat.h.values[1][200] = 50;
  ld.low_input[0] = 3;
  ld.high_input[0] = 250;
  levels_auto (&ld, &flat.h, 0);
  EXPECT_EQ (ld.low_input[0], 3);
  EXPECT_EQ (ld.high_input[0], 250);
}

std::string write_levels (LevelsDialog &ld)
{
  char *buffer = nullptr;
  size_t size = 0;
  FILE *f = open_memstream (&buffer, &size);
  EXPECT_TRUE (levels_write_to_file (&ld, f));
  // The stream sets buffer and size for certain only once it is flushed or closed, so the text is
  // copied after this. The buffer comes from malloc and is released with free.
  std::fclose (f);
  std::string text (buffer, size);
  std::free (buffer);
  return text;
}

gboolean read_levels (LevelsDialog &ld, const std::string &text)
{
  // Read mode leaves the string's bytes alone, which is what makes the const_cast acceptable. The
  // explicit size lets a NUL inside the text through.
  FILE *f = fmemopen (const_cast<char *> (text.data ()), text.size (), "r");
  gboolean ok = levels_read_from_file (&ld, f);
  std::fclose (f);
  return ok;
}

TEST (LevelsFile, WritesEveryChannelAndReadsItBack)
{
  LevelsDialog ld;
  ld.low_input[1] = 10;
  ld.high_input[1] = 200;
  ld.gamma[1] = 1.5;
  // An output range that runs downwards, 30 to 5, is valid and must survive the round trip.
  ld.low_output[4] = 30;
  ld.high_output[4] = 5;
  std::string text = write_levels (ld);
  EXPECT_EQ (text, "# VESK Levels File\n"
                   "0 255 0 255 1.000000\n"
                   "10 200 0 255 1.500000\n"
                   "0 255 0 255 1.000000\n"
                   "0 255 0 255 1.000000\n"
                   "0 255 30 5 1.000000\n");
  LevelsDialog back;
  ASSERT_TRUE (read_levels (back, text));
  EXPECT_EQ (back.low_input[1], 10);
  EXPECT_EQ (back.high_input[1], 200);
  EXPECT_DOUBLE_EQ (back.gamma[1], 1.5);
  EXPECT_EQ (back.high_output[4], 5);
  // Lines after the fifth are left alone.
  EXPECT_TRUE (read_levels (back, text + "junk\n"));
}

TEST (LevelsFile, RefusedFilesChangeNothing)
{
  const std::string header = "# VESK Levels File\n";
  const std::string line = "1 2 3 4 2.0\n";
  // Four good lines put the fault in the last one. A reader that stored values as it went would
  // already have changed slot 0 by then.
  const std::string four = header + line + line + line + line;
  // Some cases differ from a valid file in one detail. With the gamma on the next line, the 10
  // there must not be read as the gamma; 1e309 overflows a double; the over-long line holds a
  // valid 1.0 and is refused for its length. The NUL case gives its length, 13, because the
  // literal would otherwise end at the NUL.
  const struct
  {
    const char *what;
    std::string text;
  } cases[] = {
    { "empty", "" },
    { "other header", "# VESK Levels File!\n" + line + line + line + line + line },
    { "carriage return", "# VESK Levels File\r\n" + line + line + line + line + line },
    { "four channel lines", four },
    { "no gamma", four + "1 2 3 4\n" },
    { "gamma on the next line", header + "0 255 0 255\n10 200 0 255 1.5\n" + line + line + line + line },
    { "not a number", four + "1 2 3 4 x\n" },
    { "nan", four + "1 2 3 4 nan\n" },
    { "infinite", four + "1 2 3 4 1e309\n" },
    { "level above 255", four + "1 2 3 256 1.0\n" },
    { "negative level", four + "-1 2 3 4 1.0\n" },
    { "huge level", four + "1 2 3 99999999999999999999 1.0\n" },
    { "comma", four + "1,2 3 4 5 1.0\n" },
    { "over-long line", four + "1 2 3 4 1." + std::string (400, '0') + "\n" },
    { "NUL inside", four + std::string ("1 2\0 3 4 1.0\n", 13) },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      LevelsDialog ld;
      // Neither the default nor a value in the cases, so a reset would show as well as a store.
      ld.low_input[4] = 77;
      EXPECT_FALSE (read_levels (ld, c.text));
      EXPECT_EQ (ld.low_input[0], 0);
      EXPECT_EQ (ld.low_input[4], 77);
      EXPECT_EQ (ld.gamma[0], 1.0);
    }
}

// A file refuses only what the tables cannot take: any finite gamma is
// taken, and the transfers and the table made from it stay bytes.
TEST (LevelsFile, AnyFiniteGammaIsTakenAsItStands)
{
  // Paired by position with the strings below. 1e-320 is subnormal: strtod may report a range
  // error for it although the value is usable.
  const double gammas[5] = { 0.0, 0.05, 12.0, -2.0, 1e-320 };
  std::string text = "# VESK Levels File\n";
  for (const char *g : { "0", "0.05", "12", "-2", "1e-320" })
    text += std::string ("0 255 0 255 ") + g + "\n";
  LevelsDialog ld;
  ASSERT_TRUE (read_levels (ld, text));
  for (int i = 0; i < 5; i++)
    EXPECT_EQ (ld.gamma[i], gammas[i]) << i;

  // Infinite powers must be clamped before they become bytes, since converting infinity to an
  // integer type is undefined.
  levels_calculate_transfers (&ld);
  EXPECT_EQ (ld.input[0][128], 128);    // 0: no gamma
  EXPECT_EQ (ld.input[3][0], 255);      // 0 to the power -1/2 is infinite
  EXPECT_EQ (ld.input[3][255], 255);
  EXPECT_EQ (ld.input[4][254], 0);      // 1/gamma is infinite
  EXPECT_EQ (ld.input[4][255], 255);

  levels_build_lut (&ld);
  ASSERT_NE (ld.lut, nullptr);
  // Table index 2 is slot 3. The value slot has gamma 0 and changes nothing, so the 255 made by
  // the blue slot comes through.
  EXPECT_EQ (ld.lut->luts[2][0], 255);  // the blue slot (-2) after the value slot
  vesk_lut_free (ld.lut);
}

} // namespace
