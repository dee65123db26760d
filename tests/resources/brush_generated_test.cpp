// Generated brushes: masks at pinned parameters to the byte, mask sizes
// and axes, the setters' ranges, freezing, the ".vbr" reader and writer
// with one name limit, and where a brush is written back.

#include "brush_test_support.h"

#include <sys/stat.h>

#include <cmath>

using brush_test::BrushTest;
using brush_test::discard;
using resource_test::SettingOverride;

namespace {

// Writes two digits for each pixel, row by row with no separators, so a pixel of 102 appears as
// "66". It assumes one byte per pixel, which the first test checks before it calls this.
std::string hex (const TempBuf *mask)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const guchar *p = temp_buf_data (const_cast<TempBuf *> (mask));
  for (int i = 0; i < mask->width * mask->height; i++)
    {
      out += digits[p[i] >> 4];
      out += digits[p[i] & 15];
    }
  return out;
}

// The caller owns the reference and ends it with g_object_unref. The angle comes before the ratio
// here, whereas a ".vbr" file stores the ratio first.
VeskBrushGenerated *generated (float radius, float hardness, float angle, float ratio)
{
  return VESK_BRUSH_GENERATED (
    g_object_ref_sink (vesk_brush_generated_new (radius, hardness, angle, ratio)));
}

// Adds nothing to BrushTest; it gives the tests below a suite name of their own.
class GeneratedBrushTest : public BrushTest
{
};

} // namespace

TEST_F (GeneratedBrushTest, MasksAtPinnedParameters)
{
  struct Case
  {
    float radius, hardness, angle, ratio;
    int width, height;
    const char *bytes;
  };
  // The sides are odd so that the centre falls on a pixel: radius 5 gives 2 x 5 + 1 = 11, and 2.5
  // is rounded up to 3 and gives 7. Radius 0 still makes a mask, of a single pixel with the value
  // 0.
  const Case cases[] = {
    { 5, 0.5f, 0, 1, 11, 11,
      "00000000030303000000000000031e3045301e03000000033076a5b9a576300300001e76caeaf0eaca761e"
      "000330a5eafbfefbeaa530030345b9f0fefffef0b945030330a5eafbfefbeaa53003001e76caeaf0eaca76"
      "1e0000033076a5b9a5763003000000031e3045301e0300000000000003030300000000" },
    { 3, 0.25f, 30, 2, 7, 7,
      "000000000000000000000004040000000b7c9a40000016b6feb6160000409a7c0b0000000404000000000000"
      "0000000000" },
    { 4, 1, 0, 1, 9, 9,
      "0000003366330000000033ccffffffcc330000ccffffffffffcc0033ffffffffffffff3366ffffffffffff"
      "ff6633ffffffffffffff3300ccffffffffffcc000033ccffffffcc3300000000336633000000" },
    { 2.5f, 0.9f, 120, 3.7f, 7, 7,
      "0000000000000000009b000000000000cece000000000000ff000000000000cece0000000000009b0000000000"
      "00000000" },
    { 0, 0.5f, 0, 1, 1, 1, "00" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << "radius " << c.radius << " hardness " << c.hardness
                                        << " angle " << c.angle << " ratio " << c.ratio);
      VeskBrushGenerated *brush = generated (c.radius, c.hardness, c.angle, c.ratio);
      TempBuf *mask = brush->brush.mask;
      ASSERT_NE (mask, nullptr);
      EXPECT_EQ (mask->bytes, 1);
      EXPECT_EQ (mask->width, c.width);
      EXPECT_EQ (mask->height, c.height);
      // The integer division gives the centre pixel counted from 0: 11 / 2 = 5, with five pixels
      // on either side.
      EXPECT_EQ (mask->x, c.width / 2);
      EXPECT_EQ (mask->y, c.height / 2);
      EXPECT_EQ (hex (mask), c.bytes);
      g_object_unref (brush);
    }
}

TEST_F (GeneratedBrushTest, HardEdgeAndRoundSizesWhateverTheAngle)
{
  VeskBrushGenerated *hard = generated (20, 1, 0, 1);
  const guchar *p = temp_buf_data (hard->brush.mask);
  const int w = hard->brush.mask->width;
  EXPECT_EQ (w, 41);
  // Row 20, column 20 is the centre of the 41 x 41 mask; the next two checks go right from there
  // along the same row.
  EXPECT_EQ (p[20 * w + 20], 255);
  EXPECT_EQ (p[20 * w + 20 + 19], 255) << "full up to a pixel inside the radius";
  // Two fifths of full cover are 2 x 255 / 5 = 102.
  EXPECT_EQ (p[20 * w + 20 + 20], 102) << "two of the five samples on the radius";
  EXPECT_EQ (p[0], 0);
  g_object_unref (hard);

  for (float angle : { 0.0f, 30.0f, 90.0f, 135.0f, 180.0f })
    {
      SCOPED_TRACE (angle);
      VeskBrushGenerated *brush = generated (7.5f, 0.5f, angle, 1);
      // 7.5 is rounded up to 8, and 2 x 8 + 1 = 17. With a ratio of 1 the angle turns the axes but
      // must not change the size.
      EXPECT_EQ (brush->brush.mask->width, 17);
      EXPECT_EQ (brush->brush.mask->height, 17);
      // The two axes stay perpendicular and as long as the radius. The minus sign belongs to
      // x_axis.y: at 90 degrees the x axis is (0, -7.5) and the y axis (7.5, 0).
      const double a = angle * G_PI / 180.0;
      EXPECT_NEAR (brush->brush.x_axis.x, std::cos (a) * 7.5, 1e-9);
      EXPECT_NEAR (brush->brush.x_axis.y, -std::sin (a) * 7.5, 1e-9);
      EXPECT_NEAR (brush->brush.y_axis.x, std::sin (a) * 7.5, 1e-9);
      EXPECT_NEAR (brush->brush.y_axis.y, std::cos (a) * 7.5, 1e-9);
      g_object_unref (brush);
    }

  VeskBrushGenerated *flat = generated (10, 0.5f, 0, 4);
  EXPECT_EQ (flat->brush.mask->width, 21);
  EXPECT_EQ (flat->brush.mask->height, 7) << "ceil (10 / 4) above and below the centre";
  g_object_unref (flat);
}

TEST_F (GeneratedBrushTest, SettersKeepTheirRangesAndRegenerateOnlyOnChange)
{
  VeskBrushGenerated *brush = generated (5, 0, 0, 1);
  EXPECT_STREQ (brush->brush.name, "Untitled");
  EXPECT_EQ (brush->brush.spacing, 20);
  int dirty = 0;
  // Counts the "dirty" signals, which stand for regenerated masks in the checks below.
  g_signal_connect_swapped (brush, "dirty", G_CALLBACK (+[] (int *n) { ++*n; }), &dirty);

  struct Case
  {
    float (*set) (VeskBrushGenerated *, float);
    float value, stored;
  };
  // Angles lose their sign and are reduced by 180 only when beyond it: 200 and -200 both give 20,
  // while 180 stays. The last entry for each setter leaves angle 0, radius 6, hardness 0 and ratio
  // 1. Keep the last radius small, since the thaw after the loop makes a mask from it.
  const Case cases[] = {
    { vesk_brush_generated_set_angle, 200, 20 },   { vesk_brush_generated_set_angle, -30, 30 },
    { vesk_brush_generated_set_angle, -200, 20 },  { vesk_brush_generated_set_angle, 180, 180 },
    { vesk_brush_generated_set_angle, 0, 0 },      { vesk_brush_generated_set_radius, -1, 0 },
    { vesk_brush_generated_set_radius, 40000, 32767 }, { vesk_brush_generated_set_radius, 6, 6 },
    { vesk_brush_generated_set_hardness, 2, 1 },   { vesk_brush_generated_set_hardness, -1, 0 },
    { vesk_brush_generated_set_aspect_ratio, 0.5f, 1 },
    { vesk_brush_generated_set_aspect_ratio, 2000, 1000 },
    { vesk_brush_generated_set_aspect_ratio, 1, 1 },
  };
  // Frozen: a radius of 32767 would make a mask of 4 GB.
  vesk_brush_generated_freeze (brush);
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.value);
      // Setters return the value they stored, not the one they were given, so a caller can show
      // the corrected number.
      EXPECT_EQ (c.set (brush, c.value), c.stored);
    }
  vesk_brush_generated_thaw (brush);
  EXPECT_EQ (brush->angle, 0);
  EXPECT_EQ (brush->radius, 6);
  EXPECT_EQ (brush->hardness, 0);
  EXPECT_EQ (brush->aspect_ratio, 1);

  // The thaw above has already sent a signal, so the count starts again before the calls that must
  // send none.
  dirty = 0;
  vesk_brush_generated_set_radius (brush, 6);
  vesk_brush_generated_set_angle (brush, 360);   // fmod gives 0, the stored value
  EXPECT_EQ (dirty, 0) << "nothing changed";
  vesk_brush_generated_set_radius (brush, 3);
  EXPECT_EQ (dirty, 1);
  EXPECT_EQ (brush->brush.mask->width, 7);

  dirty = 0;
  // Freezes are counted: three of them need three thaws. Until the last one the setters change
  // only the fields, and the mask keeps the width 7 of radius 3. Then one signal covers both
  // changes, and the width becomes 2 x 9 + 1 = 19.
  for (int i = 0; i < 3; i++)
    vesk_brush_generated_freeze (brush);
  vesk_brush_generated_set_radius (brush, 9);
  vesk_brush_generated_set_hardness (brush, 0.5f);
  vesk_brush_generated_thaw (brush);
  vesk_brush_generated_thaw (brush);
  EXPECT_EQ (dirty, 0);
  EXPECT_EQ (brush->brush.mask->width, 7) << "still the old mask";
  vesk_brush_generated_thaw (brush);
  EXPECT_EQ (dirty, 1);
  EXPECT_EQ (brush->brush.mask->width, 19);
  vesk_brush_generated_thaw (brush);
  EXPECT_EQ (dirty, 2) << "a thaw at 0 regenerates too";
  g_object_unref (brush);

  // A plain brush lacks the fields of a generated one, so setter and getter must refuse it. Their
  // answer of -1 lies outside the ranges of all four parameters and cannot be taken for a stored
  // value.
  VeskBrush *plain = VESK_BRUSH (g_object_ref_sink (g_object_new (VESK_TYPE_BRUSH, nullptr)));
  log.clear ();
  EXPECT_EQ (vesk_brush_generated_set_radius (reinterpret_cast<VeskBrushGenerated *> (plain), 3),
             -1.0f);
  EXPECT_EQ (vesk_brush_generated_get_angle (reinterpret_cast<VeskBrushGenerated *> (plain)), -1.0f);
  EXPECT_TRUE (log.contains ("assertion `VESK_IS_BRUSH_GENERATED (brush)' failed."));
  g_object_unref (plain);
}

TEST_F (GeneratedBrushTest, ReadingVbrFiles)
{
  const std::string long_name (300, 'n');
  struct Case
  {
    const char *what;
    std::string text;
    bool loads;
    std::string name;
    int spacing;
    float radius, hardness, ratio, angle;
  };
  // After the name come spacing, radius, hardness, ratio and angle. The spacing is cut to an
  // integer, 7.9 to 7, and values out of range are corrected as the setters do. Two refusals are
  // less obvious: "nan", which strtod would accept as a number, and the radius 20000, which the
  // setter allows but which would need a mask of 40001 x 40001 bytes.
  const Case cases[] = {
    { "written form", "VESK-VBR\n1.0\nSoft\n25.000000\n5.500000\n0.250000\n2.000000\n45.000000\n",
      true, "Soft", 25, 5.5f, 0.25f, 2, 45 },
    { "version 1.5, any white space", "VESK-VBR\n1.5\nOdd\n  7.9 3\t0.5\n\n1 30", true, "Odd", 7, 3,
      0.5f, 1, 30 },
    { "values brought into range", "VESK-VBR\n1.0\nWild\n-4\n-3\n7\n0.1\n-200\n", true, "Wild",
      1, 0, 1, 1, 20 },
    { "version 2.0", "VESK-VBR\n2.0\nX\n1\n1\n1\n1\n1\n", false, "", 0, 0, 0, 0, 0 },
    { "wrong first line", "VESK-VBX\n1.0\nX\n1\n1\n1\n1\n1\n", false, "", 0, 0, 0, 0, 0 },
    { "a number missing", "VESK-VBR\n1.0\nX\n1\n1\n1\n1\n", false, "", 0, 0, 0, 0, 0 },
    { "not a number", "VESK-VBR\n1.0\nX\n1\nnan\n1\n1\n1\n", false, "", 0, 0, 0, 0, 0 },
    { "a mask larger than a file may claim", "VESK-VBR\n1.0\nX\n1\n20000\n1\n1\n1\n", false, "", 0, 0, 0, 0, 0 },
    { "a name longer than 255 bytes", "VESK-VBR\n1.0\n" + long_name + "\n3\n4\n0.5\n1\n0\n", true,
      std::string (255, 'n'), 3, 4, 0.5f, 1, 0 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      log.clear ();
      std::string path = dir.write ("test.vbr", c.text);
      VeskBrush *brush = vesk_brush_generated_load (path.c_str ());
      ASSERT_EQ (brush != nullptr, c.loads);
      if (!brush)
        {
          // A refused file gives exactly one message. Only its "assertion" part is checked, so the
          // condition it names may change freely.
          ASSERT_EQ (log.messages ().size (), 1u);
          EXPECT_NE (log.messages ()[0].find ("assertion `"), std::string::npos);
          continue;
        }
      EXPECT_TRUE (log.messages ().empty ());
      VeskBrushGenerated *g = VESK_BRUSH_GENERATED (brush);
      EXPECT_EQ (brush->name, c.name);
      EXPECT_STREQ (brush->filename, path.c_str ());
      EXPECT_EQ (brush->spacing, c.spacing);
      EXPECT_EQ (g->radius, c.radius);
      EXPECT_EQ (g->hardness, c.hardness);
      EXPECT_EQ (g->aspect_ratio, c.ratio);
      EXPECT_EQ (g->angle, c.angle);
      // A count left above 0 would keep later setter calls from regenerating the mask.
      EXPECT_EQ (g->freeze_count, 0);
      // The mask is the one the parameters give.
      VeskBrushGenerated *same = generated (g->radius, g->hardness, g->angle, g->aspect_ratio);
      // Comparing with a brush made from the stored values shows that the mask was drawn after
      // they were brought into range, not from the raw numbers in the file.
      EXPECT_EQ (hex (brush->mask), hex (same->brush.mask));
      g_object_unref (same);
      discard (brush);
    }
  EXPECT_EQ (vesk_brush_generated_load (dir.file ("missing.vbr").c_str ()), nullptr);
}

TEST_F (GeneratedBrushTest, WritingVbrFiles)
{
  VeskBrushGenerated *brush = generated (5.5f, 0.25f, 45, 2);
  vesk_brush_set_name (VESK_BRUSH (brush), "Soft");
  // Unlike the four shape parameters, the spacing has no part in the mask, so the field can be set
  // without regenerating anything.
  brush->brush.spacing = 25;
  const std::string path = dir.file ("out.vbr");
  ASSERT_TRUE (vesk_brush_generated_save (brush, path.c_str ()));
  EXPECT_EQ (vesk_test::read_file (path),
             "VESK-VBR\n1.0\nSoft\n25.000000\n5.500000\n0.250000\n2.000000\n45.000000\n");
  EXPECT_STREQ (brush->brush.filename, path.c_str ()) << "the new file is the brush's own";

  // Its own file is replaced; any other file that exists is left alone.
  vesk_brush_generated_set_radius (brush, 8);
  ASSERT_TRUE (vesk_brush_generated_save (brush, path.c_str ()));
  EXPECT_NE (vesk_test::read_file (path).find ("\n8.000000\n"), std::string::npos);
  const std::string other = dir.write ("other.vbr", "keep");
  log.clear ();
  // The refusal must come before the file is opened for writing, or "keep" would be lost. The
  // brush also goes on naming its earlier file.
  EXPECT_FALSE (vesk_brush_generated_save (brush, other.c_str ()));
  EXPECT_EQ (log.messages (), std::vector<std::string>{ "Unable to save file " + other });
  EXPECT_EQ (vesk_test::read_file (other), "keep");
  EXPECT_STREQ (brush->brush.filename, path.c_str ());

  // One name limit on both sides: a long name is cut at 255 bytes (at a
  // character boundary) and the numbers after it stay in their places; a
  // line break cannot get into the file.
  std::string name = std::string (254, 'a') + "\xc3\xa9" + "zzz";
  // The name has 254 + 2 + 3 bytes. A cut at 255 would fall between the two bytes of the accented
  // letter, so the whole letter goes and 254 bytes remain.
  vesk_brush_set_name (VESK_BRUSH (brush), name.c_str ());
  const std::string long_path = dir.file ("long.vbr");
  ASSERT_TRUE (vesk_brush_generated_save (brush, long_path.c_str ()));
  VeskBrush *back = vesk_brush_generated_load (long_path.c_str ());
  ASSERT_NE (back, nullptr);
  EXPECT_EQ (std::string (back->name), std::string (254, 'a'));
  EXPECT_EQ (VESK_BRUSH_GENERATED (back)->radius, 8.0f);
  EXPECT_EQ (VESK_BRUSH_GENERATED (back)->angle, 45.0f);
  discard (back);

  // Written as it is, the line break would put "lines" where the reader expects the spacing. It
  // becomes a space, and the file loads.
  vesk_brush_set_name (VESK_BRUSH (brush), "two\nlines");
  const std::string broken = dir.file ("broken.vbr");
  ASSERT_TRUE (vesk_brush_generated_save (brush, broken.c_str ()));
  back = vesk_brush_generated_load (broken.c_str ());
  ASSERT_NE (back, nullptr);
  EXPECT_STREQ (back->name, "two lines");
  discard (back);
  g_object_unref (brush);
}

TEST_F (GeneratedBrushTest, WritingUsesTheCLocale)
{
  const char *old = setlocale (LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that this pointer refers to.
  const std::string saved = old ? old : "C";
  vesk_test::TempDir locales;
  if (!setlocale (LC_NUMERIC, "de_DE.UTF-8"))
    {
      // Where the locale is not installed, one is built in a temporary folder.
      vesk_test::run_program ("/usr/bin/localedef",
                              { "-i", "de_DE", "-f", "UTF-8", locales.file ("de_DE.UTF-8") }, {});
      // LOCPATH is set just for the one setlocale call that loads the new locale, and removed
      // before the test can skip, so that it does not affect other tests. If that call fails, the
      // locale in force is unchanged and nothing needs restoring.
      g_setenv ("LOCPATH", locales.path ().c_str (), TRUE);
      const bool made = setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
      g_unsetenv ("LOCPATH");
      if (!made)
        GTEST_SKIP () << "no locale with a decimal comma";
    }
  ASSERT_STREQ (localeconv ()->decimal_point, ",");
  VeskBrushGenerated *brush = generated (2.5f, 0.5f, 0, 1);
  std::string text = vesk_brush_generated_file_text (brush);
  // The text is written and also read back while the decimal comma is in force, so both directions
  // are tested.
  std::string path = dir.write ("c.vbr", text);
  VeskBrush *back = vesk_brush_generated_load (path.c_str ());
  // Restored before the checks, because a failing ASSERT leaves the function at once and would
  // leave the comma to later tests.
  setlocale (LC_NUMERIC, saved.c_str ());
  EXPECT_NE (text.find ("\n2.500000\n0.500000\n"), std::string::npos) << text;
  ASSERT_NE (back, nullptr);
  EXPECT_EQ (VESK_BRUSH_GENERATED (back)->radius, 2.5f);
  discard (back);
  g_object_unref (brush);
}

TEST_F (GeneratedBrushTest, WhereABrushIsWrittenBack)
{
  VeskBrushGenerated *brush = generated (5, 0.5f, 0, 1);
  {
    // With no path there is no folder to write to. An empty result is also the answer further down
    // for a brush that is not to be written.
    SettingOverride none (&brush_vbr_path, nullptr);
    EXPECT_EQ (vesk_brush_generated_save_file_name (brush), "") << "no personal folder";
  }

  const std::string personal = folder ("personal");
  const std::string shared = folder ("shared");
  // The first folder of the list is the personal one, where new files go; brushes from the second
  // are treated as belonging to someone else.
  SettingOverride vbr (&brush_vbr_path, personal + ";" + shared);
  EXPECT_EQ (vesk_brush_generated_save_file_name (brush), personal + "/Untitled.vbr");
  // The test creates each file itself, so that the next call finds the name taken and tries the
  // suffixes _0, _1 and so on until one is free.
  dir.write ("personal/Untitled.vbr", "");
  EXPECT_EQ (vesk_brush_generated_save_file_name (brush), personal + "/Untitled_0.vbr");
  dir.write ("personal/Untitled_0.vbr", "");
  EXPECT_EQ (vesk_brush_generated_save_file_name (brush), personal + "/Untitled_1.vbr");

  // A name is not a path.
  vesk_brush_set_name (VESK_BRUSH (brush), "../up/.hidden");
  // Each slash becomes "_", and so does a dot at the very start: "../up/.hidden" gives
  // "_._up_.hidden". The name can neither leave the folder nor make a hidden file; dots further in
  // are kept.
  EXPECT_EQ (vesk_brush_generated_save_file_name (brush), personal + "/_._up_.hidden.vbr");

  // A file of the personal folder is its own; a file of another folder is
  // left as it is while the brush is unchanged, and a changed brush goes
  // to a file of its own in the personal folder.
  const std::string text = "VESK-VBR\n1.0\nShared\n20\n4\n0.5\n1\n0\n";
  VeskBrush *own = vesk_brush_generated_load (dir.write ("personal/own.vbr", text).c_str ());
  VeskBrush *theirs = vesk_brush_generated_load (dir.write ("shared/theirs.vbr", text).c_str ());
  ASSERT_TRUE (own && theirs);
  EXPECT_EQ (vesk_brush_generated_save_file_name (VESK_BRUSH_GENERATED (own)),
             personal + "/own.vbr");
  EXPECT_EQ (vesk_brush_generated_save_file_name (VESK_BRUSH_GENERATED (theirs)), "");
  // Changing the spacing is enough to make the brush count as changed. Its new file is named after
  // the brush, "Shared", not after "theirs.vbr".
  vesk_brush_set_spacing (theirs, 40);
  EXPECT_EQ (vesk_brush_generated_save_file_name (VESK_BRUSH_GENERATED (theirs)),
             personal + "/Shared.vbr");

  // The name is replaced with g_free and g_strdup so that the string still comes from GLib's
  // allocator. The brush still counts as changed here, so it is the upper-case ending alone that
  // makes the result empty.
  g_free (theirs->filename);
  theirs->filename = g_strdup ((shared + "/theirs.VBR").c_str ());
  EXPECT_EQ (vesk_brush_generated_save_file_name (VESK_BRUSH_GENERATED (theirs)), "")
    << "only files ending in \".vbr\" are written back";
  discard (own);
  discard (theirs);
  g_object_unref (brush);
}
