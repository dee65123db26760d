// The precondition macros log the system's assertion texts and return.

#include "config/vesk_check.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

// Two small functions each guard a value with one of the precondition macros, and the tests
// compare the captured log with the text expected of a failure. The log names the line of the
// check, so check_line is worked out here and must stay exactly three lines above the macro call.
static const int check_line = __LINE__ + 3;
static int checked_half (int value)
{
  vesk_return_val_if_fail (value >= 0, -1);
  return value / 2;
}

static int asserted_half (int value)
{
  vesk_assert_or_return_val (value >= 0, -1);
  return value / 2;
}

TEST (VeskCheck, FailedCheckLogsTheAssertionTextAndReturns)
{
  vesk_test::LogCapture log;
  EXPECT_EQ (checked_half (4), 2);
  EXPECT_TRUE (log.messages ().empty ());

  EXPECT_EQ (checked_half (-4), -1);
  ASSERT_EQ (log.messages ().size (), 1u);
  EXPECT_EQ (log.messages ()[0],
             std::string ("file ") + __FILE__ + ": line " + std::to_string (check_line)
             + " (checked_half): assertion `value >= 0' failed.");
}

TEST (VeskCheck, FailedAssertionLogsTheSecondForm)
{
  vesk_test::LogCapture log;
  EXPECT_EQ (asserted_half (-1), -1);
  ASSERT_EQ (log.messages ().size (), 1u);
  // Only the tail is compared, so the file and line of this form are left open.
  EXPECT_NE (log.messages ()[0].find ("(asserted_half): assertion failed: (value >= 0)"),
             std::string::npos);
}
