// The about dialog's logo file: its four header lines and its rows.

#include "app/about_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Feeds logo files built in memory to about_dialog_read_logo and checks what it accepts. The
// helper wraps the bytes in a stream, closes it after the read and copies out only the results a
// test asks for. One test compares a good file's size and pixels, the other runs a table of
// malformed ones.
bool read_logo (const std::string &bytes, int *width = nullptr, int *height = nullptr,
                std::vector<guchar> *pixels = nullptr)
{
  FILE *fp = fmemopen (const_cast<char *> (bytes.data ()), bytes.size (), "r");
  int w = 0, h = 0;
  std::vector<guchar> rgb;
  bool ok = about_dialog_read_logo (fp, &w, &h, rgb);
  std::fclose (fp);
  if (width)
    *width = w;
  if (height)
    *height = h;
  if (pixels)
    *pixels = rgb;
  return ok;
}

TEST (AboutLogo, ReadsTheRowsAfterTheFourHeaderLines)
{
  // 3 by 2 pixels of 3 bytes make 18; the differing values would show up rows that were shifted or
  // swapped.
  std::string rows;
  for (int i = 0; i < 18; i++)
    rows.push_back (char (i * 10));
  int w, h;
  std::vector<guchar> rgb;
  ASSERT_TRUE (read_logo ("P6\n# made by hand\n3 2\n255\n" + rows, &w, &h, &rgb));
  EXPECT_EQ (w, 3);
  EXPECT_EQ (h, 2);
  EXPECT_EQ (std::string (rgb.begin (), rgb.end ()), rows);
}

TEST (AboutLogo, RefusesWhatIsNotALogo)
{
  // Exactly the pixel data of a 1 by 2 image, so the magic and fourth-line cases cannot fail for
  // want of data.
  const std::string six (6, 'x');
  struct Case
  {
    const char *name;
    std::string bytes;
  };
  const Case cases[] = {
    // The second line is skipped whatever it holds, so "255" is taken for
    // the size.
    { "second line not a comment", "P6\n1 2\n255\n" + six },
    { "other magic", "P5\n#\n1 2\n255\n" + six },
    { "fourth line not 255", "P6\n#\n1 2\n65535\n" + six },
    { "short row", "P6\n#\n1 2\n255\n" + six.substr (0, 5) },
    { "no size", "P6\n#\nabc\n255\n" },
    { "too wide", "P6\n#\n4097 1\n255\n" + six },
    { "no width", "P6\n#\n0 1\n255\n" },
    { "empty", "" },
  };
  for (const Case &c : cases)
    EXPECT_FALSE (read_logo (c.bytes)) << c.name;
}

} // namespace
