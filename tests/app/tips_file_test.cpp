// The tips file: separators, comments, the dropped last line break, long
// and CRLF lines, and the tip that stands in for a missing file.

#include "app/tips_dialog.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tips live in one global list to which reading appends, so it is emptied first, and the texts
// are copied out before it is freed again.
std::vector<std::string> tips_of (const std::string &filename)
{
  tips_dialog_free ();
  tips_read_file (filename.c_str ());
  std::vector<std::string> out;
  for (int i = 0; i < tips_get_count (); i++)
    out.emplace_back (tips_get (i));
  tips_dialog_free ();
  return out;
}

using Tips = std::vector<std::string>;

TEST (TipsFile, SeparatorsEndTipsAndTakeTheirLastLineBreak)
{
  const std::string line1023 (1023, 'a');
  // A "#" marks a comment only at the start of a line, so one that follows 1023 other characters
  // has to stay text, even if the line is read in pieces.
  const std::string hash_at_1023 = std::string (1023, 'b') + "#c";
  struct Case
  {
    const char *name;
    std::string text;
    Tips tips;
  };
  // A blank line or a comment ends a tip and takes its last line break; the end of the file ends a
  // tip but leaves the break. So "One\n\nTwo\nlines\n" gives "One" and "Two\nlines\n".
  const Case cases[] = {
    { "comments and blank lines", "# a comment\nFirst tip\n\nSecond\ntip\n#\n",
      { "First tip", "Second\ntip" } },
    { "ended by the end of the file", "One\n\nTwo\nlines\n", { "One", "Two\nlines\n" } },
    { "no line end at all", "Alone", { "Alone" } },
    { "runs of separators", "\n\n#x\nA\n\n\n#y\n\nB\n#\n", { "A", "B" } },
    { "nothing but separators", "#\n\n# only comments\n", {} },
    { "empty", "", {} },
    { "a line of 1023 characters", line1023 + "\n\nnext\n", { line1023, "next\n" } },
    { "a # past 1023 characters", hash_at_1023 + "\n", { hash_at_1023 + "\n" } },
    { "CRLF line ends", "One\r\n\r\nTwo\r\nlines\r\n", { "One", "Two\nlines\n" } },
  };
  vesk_test::TempDir dir;
  for (const Case &c : cases)
    EXPECT_EQ (tips_of (dir.write ("tips.txt", c.text)), c.tips) << c.name;
}

TEST (TipsFile, AMissingFileGivesOneTipSayingSo)
{
  vesk_test::TempDir dir;
  // A failed read still yields one tip, so the list is not left empty.
  Tips got = tips_of (dir.file ("nowhere.txt"));
  ASSERT_EQ (got.size (), 1u);
  EXPECT_EQ (got[0], "Your VESK tips file appears to be missing!\n"
                     "There should be a file called vesk_tips.txt in the\n"
                     "VESK data directory.  Please check your installation.");
}

TEST (TipsFile, ReadingAppends)
{
  vesk_test::TempDir dir;
  // The reads are made directly, since tips_of would empty the list between them.
  tips_dialog_free ();
  tips_read_file (dir.write ("a", "A\n").c_str ());
  tips_read_file (dir.write ("b", "B\n").c_str ());
  ASSERT_EQ (tips_get_count (), 2);
  EXPECT_STREQ (tips_get (0), "A\n");
  EXPECT_STREQ (tips_get (1), "B\n");
  tips_dialog_free ();
}

} // namespace
