// The unit database and the "unitrc" file.

#include "config/veskunit.h"
#include "config/vesk_dirs.h"
#include "rc_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using rc_test::parse_text;

namespace {

// Checks the unit table through its public calls: five built-in units at indices 0 to 4, user
// units appended from index 5, and a percent unit that has names but no factor. User units are
// process-wide state, so the fixture empties them before and after each test, and the expected
// indices and counts depend on that. Units enter by direct creation or from parsed unit-info
// statements. The round trip saves them to the personal rc file, clears the table and loads them
// back.
class VeskUnit : public ::testing::Test
{
protected:
  void SetUp () override { vesk_unit_free_user_units (); }
  void TearDown () override { vesk_unit_free_user_units (); }
};

} // namespace

TEST_F (VeskUnit, BuiltInUnits)
{
  EXPECT_EQ (vesk_unit_get_number_of_units (), 5);
  EXPECT_EQ (vesk_unit_get_number_of_built_in_units (), 5);
  const char *identifiers[] = { "pixels", "inches", "millimeters", "points", "picas" };
  const char *symbols[] = { "px", "''", "mm", "pt", "pc" };
  // A factor is the number of units in one inch, so 25.4 millimeters, 72 points or 6 picas. Pixels
  // have no fixed length and carry 0.
  const double factors[] = { 0.0, 1.0, 25.4, 72.0, 6.0 };
  const int digits[] = { 0, 2, 1, 0, 1 };
  for (int unit = 0; unit < 5; unit++)
    {
      EXPECT_STREQ (vesk_unit_get_identifier (unit), identifiers[unit]);
      EXPECT_STREQ (vesk_unit_get_symbol (unit), symbols[unit]);
      EXPECT_DOUBLE_EQ (vesk_unit_get_factor (unit), factors[unit]);
      EXPECT_EQ (vesk_unit_get_digits (unit), digits[unit]);
      EXPECT_FALSE (vesk_unit_get_deletion_flag (unit));
    }
  EXPECT_STREQ (vesk_unit_get_abbreviation (UNIT_INCH), "in");
  EXPECT_STREQ (vesk_unit_get_singular (UNIT_MM), "millimeter");
  EXPECT_STREQ (vesk_unit_get_plural (UNIT_PIXEL), "pixels");
  EXPECT_STREQ (vesk_unit_get_identifier (UNIT_PERCENT), "percent");
  EXPECT_STREQ (vesk_unit_get_symbol (UNIT_PERCENT), "%");
}

TEST_F (VeskUnit, BadUnitsLogAndAnswerInches)
{
  vesk_test::LogCapture log;
  // With no user units, index 5 is one past the end. The getter logs the failed range check and
  // answers with the factor of inches.
  EXPECT_DOUBLE_EQ (vesk_unit_get_factor (5), 1.0);
  ASSERT_EQ (log.messages ().size (), 1u);
  EXPECT_NE (log.messages ()[0].find (
               "(vesk_unit_get_factor): assertion `(unit >= UNIT_PIXEL) && "
               "(unit < (UNIT_END + number_of_user_units))' failed."),
             std::string::npos);

  log.clear ();
  // Percent is refused here although its name and symbol can be read. This call and the four after
  // it log one message each, which makes the five counted below.
  EXPECT_DOUBLE_EQ (vesk_unit_get_factor (UNIT_PERCENT), 1.0);
  EXPECT_EQ (vesk_unit_get_digits (-1), 2);
  EXPECT_STREQ (vesk_unit_get_identifier (7), "inches");
  EXPECT_FALSE (vesk_unit_get_deletion_flag (9));
  // The setter's lower bound is UNIT_END, so a built-in unit that every getter accepts is still
  // refused here.
  vesk_unit_set_deletion_flag (UNIT_INCH, TRUE);
  EXPECT_EQ (log.messages ().size (), 5u);
  EXPECT_TRUE (log.contains ("(vesk_unit_set_deletion_flag): assertion `(unit >= UNIT_END) && "
                             "(unit < (UNIT_END + number_of_user_units))' failed."));
}

TEST_F (VeskUnit, UserUnits)
{
  int unit = vesk_unit_new_user_unit ("feet", 1.0 / 12, 3, "'", "ft", "foot", "feet");
  EXPECT_EQ (unit, 5);
  EXPECT_EQ (vesk_unit_get_number_of_units (), 6);
  EXPECT_TRUE (vesk_unit_get_deletion_flag (unit));
  // A value other than 0 and 1 still reads back as set.
  vesk_unit_set_deletion_flag (unit, 7);
  EXPECT_TRUE (vesk_unit_get_deletion_flag (unit));
  vesk_unit_set_deletion_flag (unit, FALSE);
  EXPECT_FALSE (vesk_unit_get_deletion_flag (unit));
  EXPECT_STREQ (vesk_unit_get_plural (unit), "feet");
  // Identifiers need not be unique: a second "feet" gets the next index, and its null strings are
  // accepted.
  EXPECT_EQ (vesk_unit_new_user_unit ("feet", 1, 0, nullptr, nullptr, nullptr, nullptr), 6);
}

TEST_F (VeskUnit, UnitInfoStatements)
{
  // "bare" shows the defaults: factor 1, two digits and no symbol. In "cm" the digits are given
  // twice and the later 3 wins. Parsed units start with the deletion flag clear, unlike those made
  // by vesk_unit_new_user_unit.
  ASSERT_TRUE (parse_text ("(unit-info \"bare\")\n"
                           "(unit-info \"cm\" (factor 2.54) (digits 1) (digits 3)\n"
                           "  (symbol \"cm\") (abbreviation \"cm\")\n"
                           "  (singular \"centimetre\") (plural \"centimetres\"))\n").ok);
  ASSERT_EQ (vesk_unit_get_number_of_units (), 7);
  EXPECT_STREQ (vesk_unit_get_identifier (5), "bare");
  EXPECT_DOUBLE_EQ (vesk_unit_get_factor (5), 1.0);
  EXPECT_EQ (vesk_unit_get_digits (5), 2);
  EXPECT_EQ (vesk_unit_get_symbol (5), nullptr);
  EXPECT_FALSE (vesk_unit_get_deletion_flag (5));
  EXPECT_DOUBLE_EQ (vesk_unit_get_factor (6), 2.54);
  EXPECT_EQ (vesk_unit_get_digits (6), 3);
  EXPECT_STREQ (vesk_unit_get_plural (6), "centimetres");

  // A unit is created only by a complete statement; "pixels" as a unit
  // setting still stores inches, while a new identifier is found.
  for (const char *bad : { "(unit-info \"u\" (weight 2))", "(unit-info \"u\" (factor \"2\"))",
                           "(unit-info \"u\" (symbol x))", "(unit-info u)",
                           "(unit-info \"u\" (digits 2)" })
    EXPECT_FALSE (parse_text (bad).ok) << bad;
  EXPECT_EQ (vesk_unit_get_number_of_units (), 7);
}

TEST_F (VeskUnit, UnitrcSaveAndLoadRoundTrip)
{
  vesk_unit_new_user_unit ("kept \"q\"", 2.5, 1, "k\\", "kp", "kept", "kepts");
  int dropped = vesk_unit_new_user_unit ("dropped", 1, 0, "d", "d", "d", "d");
  // Only units with a clear deletion flag are saved. Unit 5 is cleared here, while "dropped" keeps
  // the flag it was created with and must not appear in the file.
  vesk_unit_set_deletion_flag (5, FALSE);
  (void) dropped;

  char *path = vesk_personal_rc_file ("unitrc");
  ASSERT_TRUE (unitrc_save ());
  std::string text = vesk_test::read_file (path);
  EXPECT_EQ (text,
             "# VESK unitrc\n"
             "# This file contains your user unit database. You can\n"
             "# modify this list with the unit editor. You are not\n"
             "# supposed to edit it manually, but of course you can do.\n"
             "# This file will be entirely rewritten every time you\n"
             "# quit the vesk.\n\n"
             "(unit-info \"kept \\\"q\\\"\"\n"
             "   (factor 2.500000)\n"
             "   (digits 1)\n"
             "   (symbol \"k\\\\\")\n"
             "   (abbreviation \"kp\")\n"
             "   (singular \"kept\")\n"
             "   (plural \"kepts\"))\n\n");

  // Emptying the table proves that the unit found below came from the file.
  vesk_unit_free_user_units ();
  rc_test::PrintCapture capture;
  unitrc_load ();
  // Removed before the next assertion, which leaves the test on failure and would leave the file
  // behind.
  unlink (path);
  g_free (path);
  ASSERT_EQ (vesk_unit_get_number_of_units (), 6);
  EXPECT_STREQ (vesk_unit_get_identifier (5), "kept \"q\"");
  EXPECT_STREQ (vesk_unit_get_symbol (5), "k\\");
  EXPECT_FALSE (vesk_unit_get_deletion_flag (5));
}
