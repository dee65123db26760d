// The pictures of the channels and paths pages' buttons: every pixel names
// a colour of its table, since the picture reader draws an unknown one as
// the first colour (none), which left parts of two buttons invisible.

#include "dialogs/channels_paths_icons.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// What is wrong with the table, or "" when nothing is.
std::string picture_fault (const char *const *xpm)
{
  int width = 0, height = 0, colours = 0, chars = 0;
  if (std::sscanf (xpm[0], "%d %d %d %d", &width, &height, &colours, &chars) != 4 || chars != 1)
    return "bad header";
  std::set<char> defined;
  for (int i = 1; i <= colours; i++)
    defined.insert (xpm[i][0]);
  for (int y = 0; y < height; y++)
    {
      const std::string row = xpm[1 + colours + y];
      if (int (row.size ()) != width)
        return "row " + std::to_string (y) + " has the wrong width";
      for (char c : row)
        if (!defined.count (c))
          return std::string ("row ") + std::to_string (y) + " uses '" + c + "'";
    }
  return "";
}

TEST (ButtonPictures, EveryPixelNamesAColourOfItsTable)
{
  const struct
  {
    const char *name;
    const char *const *xpm;
  } pictures[] = {
    { "new", new_xpm },           { "raise", raise_xpm },       { "lower", lower_xpm },
    { "duplicate", duplicate_xpm }, { "to selection", toselection_xpm },
    { "to path", topath_xpm },    { "delete", delete_xpm },     { "stroke", stroke_xpm },
    { "new point", pennorm_xpm }, { "add point", penadd_xpm },  { "delete point", pendel_xpm },
    { "edit point", penedit_xpm },
  };
  for (const auto &p : pictures)
    EXPECT_EQ (picture_fault (p.xpm), "") << p.name;
}

} // namespace
