// The argument readers every invoker shares.

#include "procedure_call.h"

#include "procedure_defs/procedure_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using procedure_test::arg_float;
using procedure_test::arg_int;

// The stored byte is percent * 255 / 100 with the fraction dropped: 50 gives 127.5 and is stored
// as 127, 99.9 gives 254.745 and is stored as 254. Values outside 0 to 100, NaN and infinity clear
// the success flag.
TEST (ProcedureSupport, PercentagesAreTruncatedOntoTheByteScale)
{
  struct Case
  {
    gdouble percent;
    gboolean ok;
    int stored;
  };
  const Case cases[] = {
    { 50.0, TRUE, 127 }, { 100.0, TRUE, 255 }, { 0.0, TRUE, 0 },   { 99.9, TRUE, 254 },
    { 100.5, FALSE, 0 }, { -0.1, FALSE, 0 },   { NAN, FALSE, 0 },  { INFINITY, FALSE, 0 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.percent);
      Argument a = arg_float (c.percent);
      gboolean success = TRUE;
      int stored = pdb_arg_percent (&a, 0, success);
      EXPECT_EQ (success, c.ok);
      // The returned byte has a meaning only when the check passed, so it is not compared after a
      // failure.
      if (c.ok)
        {
          EXPECT_EQ (stored, c.stored);
        }
    }
  // The way back does not restore the 50 percent that was stored as 127, because truncation lost
  // half a step.
  EXPECT_DOUBLE_EQ (pdb_byte_to_percent (127), 100.0 * 127 / 255);
  EXPECT_NEAR (pdb_byte_to_percent (127), 49.803921, 1e-6);
}

// Read as unsigned, -1 becomes 4294967295, so one comparison with the limit of 3 refuses negative
// values as well.
TEST (ProcedureSupport, EnumerationsAreReadUnsigned)
{
  const struct
  {
    gint32 value;
    gboolean ok;
  } cases[] = { { 0, TRUE }, { 2, TRUE }, { 3, FALSE }, { -1, FALSE }, { G_MININT32, FALSE } };
  for (const auto &c : cases)
    {
      Argument a = arg_int (c.value);
      gboolean success = TRUE;
      pdb_arg_enum (&a, 0, 3, success);
      EXPECT_EQ (success, c.ok) << c.value;
    }
  // A failed check stays failed.
  Argument good = arg_int (1);
  gboolean success = FALSE;
  // The reader may clear the flag but not set it, so an invoker can read several arguments and
  // test the flag once.
  pdb_arg_enum (&good, 0, 3, success);
  EXPECT_FALSE (success);
}

TEST (ProcedureSupport, ReturnedArraysAreCopiesAfterTheirCount)
{
  Argument ret[3] {};
  const gint32 ids[] = { 4, 5, 6 };
  pdb_return_int32_array (ret, 1, ids, 3);
  EXPECT_EQ (ret[1].value.pdb_int, 3);
  ASSERT_NE (ret[2].value.pdb_pointer, ids);
  EXPECT_EQ (static_cast<gint32 *> (ret[2].value.pdb_pointer)[2], 6);
  g_free (ret[2].value.pdb_pointer);

  // A null source overrides the count of 5 with 0, so a reader does not walk a null array.
  pdb_return_int32_array (ret, 1, nullptr, 5);
  EXPECT_EQ (ret[1].value.pdb_int, 0);
  EXPECT_EQ (ret[2].value.pdb_pointer, nullptr);

  const char *names[] = { "a", "b" };
  pdb_return_string_array (ret, 1, names, 2);
  char **copy = static_cast<char **> (ret[2].value.pdb_pointer);
  EXPECT_STREQ (copy[1], "b");
  EXPECT_NE (copy[1], names[1]);
  // The strings are copies too, so each is freed before the array that holds them.
  g_free (copy[0]);
  g_free (copy[1]);
  g_free (copy);
}

} // namespace
