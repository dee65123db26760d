// The path procedures: reading, choosing, making and deleting paths, measuring and stroking.

#include "cmd_test_support.h"

#include "dialogs/paths_dialog.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"
#include "procedure_defs/paths_cmds.h"

#include <gtest/gtest.h>

using namespace cmd_test;

namespace {

// Each test gets a fresh 8 by 8 RGB image and reaches it through its numeric id, because that is
// how the procedures name an image. Procedures stay registered in the database from one test to
// the next, while the image and its paths belong to a single test.
class PathCmds : public ::testing::Test
{
protected:
  void SetUp () override
  {
    register_groups ();
    // The lookup keeps the group from being registered a second time when an earlier test has
    // already put it into the database.
    if (!procedural_db_lookup ("vesk_path_list"))
      register_paths_procedures ();
    vimage_init ();
    image = vimage_new (8, 8, RGB);
    id = pdb_image_to_id (image);
  }
  void TearDown () override { g_object_unref (image); }

  // Two paths: "Two" of two points (tattoo 7), "Empty" without points.
  void add_paths (int current_row)
  {
    // The coordinates are exact in binary, so a later test can compare the doubles for equality
    // without a tolerance. Each append returns the list head, which has to be kept because the
    // first append creates it.
    GSList *points = g_slist_append (nullptr, path_point_new (PATH_POINT_ANCHOR, 1.5, 2.0));
    points = g_slist_append (points, path_point_new (PATH_POINT_CONTROL, 3.0, 4.25));
    GSList *paths = g_slist_append (nullptr, path_new (image, 1, points, 0, 2, 0, 7, "Two"));
    paths = g_slist_append (paths, path_new (image, 1, nullptr, 1, 4, 0, 9, "Empty"));
    // The row counts from zero in the order of the appends, so 0 makes "Two" current; -1 leaves
    // the image with paths but none of them current.
    vesk_image_set_paths (image, path_list_new (image, current_row, paths));
  }

  VeskImage *image = nullptr;
  gint32 id = -1;
};

} // namespace

TEST_F (PathCmds, AnImageWithoutPaths)
{
  // Listing an image without paths succeeds with a count of 0, while asking for one particular
  // path, current or by tattoo, is an error.
  Result list ("vesk_path_list", { int_cell (id, PDB_IMAGE) });
  ASSERT_TRUE (list.ok ());
  EXPECT_EQ (list.i (1), 0);
  Result current ("vesk_path_get_current", { int_cell (id, PDB_IMAGE) });
  EXPECT_EQ (current.status (), PDB_EXECUTION_ERROR);
  Result by_tattoo ("vesk_get_path_by_tattoo", { int_cell (id, PDB_IMAGE), int_cell (7) });
  EXPECT_EQ (by_tattoo.status (), PDB_EXECUTION_ERROR);
  Result unknown ("vesk_path_list", { int_cell (id + 100, PDB_IMAGE) });
  EXPECT_EQ (unknown.status (), PDB_EXECUTION_ERROR);
}

TEST_F (PathCmds, PointsNamesAndTattoos)
{
  add_paths (0);
  Result list ("vesk_path_list", { int_cell (id, PDB_IMAGE) });
  // The count is asserted, not just expected, because the next line reads the second name and a
  // shorter array would be overrun.
  ASSERT_EQ (list.i (1), 2);
  EXPECT_STREQ (list.p<char *> (2)[1], "Empty");

  Result points ("vesk_path_get_points", { int_cell (id, PDB_IMAGE), string_cell ("Two") });
  ASSERT_TRUE (points.ok ());
  EXPECT_EQ (points.i (1), 1);
  EXPECT_EQ (points.i (2), 0);
  // Cell 3 counts doubles, not points: two points of x, y and kind make 6. In the third place an
  // anchor reads 1.0 and a control point 2.0.
  ASSERT_EQ (points.i (3), 6);
  const double expected[6] = { 1.5, 2.0, 1.0, 3.0, 4.25, 2.0 };
  for (int i = 0; i < 6; i++)
    EXPECT_EQ (points.p<double> (4)[i], expected[i]) << i;

  Result empty ("vesk_path_get_points", { int_cell (id, PDB_IMAGE), string_cell ("Empty") });
  EXPECT_EQ (empty.status (), PDB_EXECUTION_ERROR) << "a path needs a point";

  Result current ("vesk_path_get_current", { int_cell (id, PDB_IMAGE) });
  EXPECT_STREQ (current.s (1), "Two");
  // A path without points can still be found by name and has its tattoo; only reading its points
  // fails.
  Result tattoo ("vesk_path_get_tattoo", { int_cell (id, PDB_IMAGE), string_cell ("Empty") });
  EXPECT_EQ (tattoo.i (1), 9);
  Result by_tattoo ("vesk_get_path_by_tattoo", { int_cell (id, PDB_IMAGE), int_cell (7) });
  EXPECT_STREQ (by_tattoo.s (1), "Two");
  Result zero ("vesk_get_path_by_tattoo", { int_cell (id, PDB_IMAGE), int_cell (0) });
  EXPECT_EQ (zero.status (), PDB_EXECUTION_ERROR);
}

TEST_F (PathCmds, NoCurrentPathForRowMinusOne)
{
  // Both paths are in the list, so the error comes from the missing current row and not from an
  // empty list as in the first test.
  add_paths (-1);
  Result current ("vesk_path_get_current", { int_cell (id, PDB_IMAGE) });
  EXPECT_EQ (current.status (), PDB_EXECUTION_ERROR);
}

TEST_F (PathCmds, SetCurrentAndDelete)
{
  add_paths (0);
  Result set ("vesk_path_set_current", { int_cell (id, PDB_IMAGE), string_cell ("Empty") });
  EXPECT_TRUE (set.ok ());
  Result current ("vesk_path_get_current", { int_cell (id, PDB_IMAGE) });
  EXPECT_STREQ (current.s (1), "Empty");
  // "Tw" is the beginning of "Two", so a comparison by prefix would wrongly accept it.
  Result missing ("vesk_path_set_current", { int_cell (id, PDB_IMAGE), string_cell ("Tw") });
  EXPECT_EQ (missing.status (), PDB_EXECUTION_ERROR) << "names match exactly";

  EXPECT_TRUE (Result ("vesk_path_delete", { int_cell (id, PDB_IMAGE), string_cell ("Two") }).ok ());
  // Deleting the same name again fails, which shows that the first call really took the path out
  // of the list.
  EXPECT_EQ (Result ("vesk_path_delete", { int_cell (id, PDB_IMAGE), string_cell ("Two") }).status (),
             PDB_EXECUTION_ERROR);
  EXPECT_TRUE (Result ("vesk_path_delete", { int_cell (id, PDB_IMAGE), string_cell ("Empty") }).ok ());
  EXPECT_EQ (vesk_image_get_paths (image), nullptr) << "the last path takes the list with it";
  // The image has no path list at all by now, so the procedure has to report an error instead of
  // searching a null list.
  EXPECT_EQ (Result ("vesk_path_set_current", { int_cell (id, PDB_IMAGE), string_cell ("Empty") })
               .status (),
             PDB_EXECUTION_ERROR);
}

TEST_F (PathCmds, SetPointsMeasureAndStroke)
{
  // Two anchors with their controls on the line y = 2: an open path.
  const double values[15] = { 0, 2, 1, 3, 2, 2, 6, 2, 2, 9, 2, 1, 12, 2, 2 };
  // Fifteen doubles are five points: an anchor at x = 0, controls at 3 and 6, an anchor at 9 and
  // its control at 12. The controls between the anchors are evenly spaced, so the curve is a
  // straight line of length 9.
  Result set ("vesk_path_set_points", { int_cell (id, PDB_IMAGE), string_cell ("Line"), int_cell (1),
                                        int_cell (15), pointer_cell (PDB_FLOATARRAY, values) });
  ASSERT_TRUE (set.ok ());
  Result points ("vesk_path_get_points", { int_cell (id, PDB_IMAGE), string_cell ("Line") });
  EXPECT_EQ (points.i (2), 0) << "five points leave an open path";
  Result current ("vesk_path_get_current", { int_cell (id, PDB_IMAGE) });
  EXPECT_STREQ (current.s (1), "Line");

  Result at ("vesk_path_get_point_at_dist", { int_cell (id, PDB_IMAGE), float_cell (4.6) });
  ASSERT_TRUE (at.ok ());
  // The point 4.6 along the line lies at about x = 4.6 and comes back as 5, so the position is
  // rounded; truncation would give 4. The line is level, hence the slope of 0 in cell 3.
  EXPECT_EQ (at.i (1), 5);
  EXPECT_EQ (at.i (2), 2);
  EXPECT_DOUBLE_EQ (at.f (3), 0.0);
  // The line is only 9 long, so a distance of 100 has no point on it.
  Result past ("vesk_path_get_point_at_dist", { int_cell (id, PDB_IMAGE), float_cell (100) });
  EXPECT_EQ (past.status (), PDB_EXECUTION_ERROR);

  Result again ("vesk_path_set_points", { int_cell (id, PDB_IMAGE), string_cell ("Line"), int_cell (1),
                                          int_cell (15), pointer_cell (PDB_FLOATARRAY, values) });
  ASSERT_TRUE (again.ok ());
  Result renamed ("vesk_path_get_current", { int_cell (id, PDB_IMAGE) });
  // A name already in use does not overwrite the older path: the new one gets a numbered name and
  // becomes current.
  EXPECT_STREQ (renamed.s (1), "Line#1");

  const double seven[7] = { 0, 0, 1, 1, 1, 2, 3 };
  // Seven is not a multiple of three, so the last value belongs to no whole point and the call is
  // refused.
  Result odd ("vesk_path_set_points", { int_cell (id, PDB_IMAGE), string_cell ("Odd"), int_cell (1),
                                        int_cell (7), pointer_cell (PDB_FLOATARRAY, seven) });
  EXPECT_EQ (odd.status (), PDB_EXECUTION_ERROR);

  // Without a paint core a stroke cannot start.
  Result stroke ("vesk_path_stroke_current", { int_cell (id, PDB_IMAGE) });
  EXPECT_EQ (stroke.status (), PDB_EXECUTION_ERROR);
}
