// Path records, names, transform hooks, the path text file and the path
// back-ends.

#include "dialogs/paths_dialog.h"
#include "display/vdisplay.h"
#include "model/veskimage.h"
#include "tools/bezier_select.h"
#include "pixels/vesk_matrix.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks paths kept as point lists on an image: naming, closing, transforms of locked paths,
// conversion to and from the bezier tool's linked curve, text files and flat value arrays. Point
// type 1 is an anchor, 2 a control and 3 a move-to that begins another sub-curve. Each test gets a
// fresh image; add appends a path to its list and at fetches one by row. Paths that are never put
// in the list must be freed by the test.
class Paths : public ::testing::Test
{
protected:
  void SetUp () override
  {
    vimage_init ();
    image = vimage_new (16, 16, RGB);
  }
  void TearDown () override { g_object_unref (image); }

  // This is null until the first path is stored, so tests ask for it at each use instead of
  // keeping the pointer.
  PathList *list () const { return static_cast<PathList *> (vesk_image_get_paths (image)); }
  Path *at (int i) const { return static_cast<Path *> (g_slist_nth_data (list ()->paths, i)); }
  Path *add (const char *name, std::vector<PathPoint> pts = { { 1, 0, 0 } }, int locked = 0)
  {
    GSList *points = nullptr;
    for (const PathPoint &p : pts)
      points = g_slist_append (points, path_point_new (p.type, p.x, p.y));
    Path *path = path_new (image, 1, points, 0, 2, locked, 0, name);
    // For the first path the list argument is null and the insertion makes the image's list.
    // Position -1 appends, so rows follow the order of the add calls.
    path_list_insert (list (), path, image, -1);
    return path;
  }
  // Copies the points by value, so a result stays usable after the path is changed or freed.
  static std::vector<PathPoint> points_of (const Path *path)
  {
    std::vector<PathPoint> out;
    for (GSList *l = path->points; l; l = l->next)
      out.push_back (*static_cast<PathPoint *> (l->data));
    return out;
  }

  VeskImage *image = nullptr;
};

TEST_F (Paths, UniqueNames)
{
  // Only "#" followed by a whole number without a leading zero counts as a suffix to replace.
  // "a#01", "a#0", "a#2x" and "a#" therefore keep their text and gain "#1", while "#5" loses its
  // suffix and becomes "#1", since counting starts from 1.
  struct Case { const char *taken; const char *expected; };
  const Case cases[] = {
    { "Path 3", "Path 3#1" }, { "a#01", "a#01#1" }, { "a#0", "a#0#1" },
    { "a#2x", "a#2x#1" },     { "a#", "a##1" },     { "#5", "#1" },
  };
  for (const Case &c : cases)
    add (c.taken);
  for (const Case &c : cases)
    {
      char *name = path_unique_name (image, c.taken);
      EXPECT_STREQ (name, c.expected) << c.taken;
      g_free (name);
    }
  // Null means the name is free and can be used as it stands, so there is nothing to release.
  EXPECT_EQ (path_unique_name (image, "free"), nullptr);

  // Copying counts the suffix up, not on.
  Path *copy = path_copy (image, at (0));
  // The copy must be in the list before it is copied in turn: only listed names count as taken,
  // and that is what moves the next copy on to "#2".
  path_list_insert (list (), copy, image, -1);
  EXPECT_STREQ (copy->name, "Path 3#1");
  EXPECT_NE (copy->tattoo, at (0)->tattoo);
  Path *second = path_copy (image, copy);
  EXPECT_STREQ (second->name, "Path 3#2");
  path_free (second);

  // Without an image there is nothing to be unique in, so both name and tattoo are kept.
  Path *bare = path_copy (nullptr, at (0));
  EXPECT_STREQ (bare->name, "Path 3");
  EXPECT_EQ (bare->tattoo, at (0)->tattoo);
  path_free (bare);
}

TEST_F (Paths, CloseAndMovePoints)
{
  Path *two = add ("two", { { 1, 1, 1 }, { 2, 2, 2 } });
  path_close (two);
  // Two points are too few for a loop, so closing adds three more. The last, at index 4, is a
  // control back at the first point's x of 1.
  ASSERT_EQ (g_slist_length (two->points), 5u);
  EXPECT_EQ (two->closed, 1);
  // The state changes together with the closed flag; paths_set_path_points also gives closed paths
  // state 4.
  EXPECT_EQ (two->state, 4);
  const auto p = points_of (two);
  EXPECT_EQ (p[3].x, 2.0) << "the anchor added beside the first point";
  EXPECT_EQ (p[4].type, PATH_POINT_CONTROL);
  EXPECT_EQ (p[4].x, 1.0);

  Path *six = add ("six", { { 1, 0, 0 }, { 2, 0, 0 }, { 2, 0, 0 }, { 3, 7, 8 }, { 2, 5, 5 }, { 3, 9, 9 } });
  EXPECT_EQ (path_count_move_points (six->points), 1) << "a last move-to begins nothing";
  path_close (six);
  // One point is added, at index 6. The last sub-curve begins with the move-to at index 3, (7, 8),
  // and the new point copies x from index 4, (5, 5).
  ASSERT_EQ (g_slist_length (six->points), 7u);
  EXPECT_EQ (points_of (six)[6].x, 5.0) << "closes onto the point after the move-to";
}

TEST_F (Paths, TransformHooksFollowTattoos)
{
  add ("free", { { 1, 1, 1 } });
  Path *locked = add ("locked", { { 1, 1, 2 } }, 1);
  gpointer none = paths_transform_start (nullptr);
  EXPECT_EQ (none, nullptr);

  gpointer saved = paths_transform_start (image);
  // Only the locked path is saved; "free" takes no part in transforms.
  ASSERT_EQ (g_slist_length (static_cast<GSList *> (saved)), 1u);

  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  vesk_matrix3_translate (&m, 10, 20);
  paths_transform_locked_paths (image, &m, TRUE);
  EXPECT_EQ (points_of (locked)[0].x, 1.0) << "a preview moves nothing";
  // The point goes from 1 to 11. Had the preview moved it too, it would now be at 21.
  paths_transform_locked_paths (image, &m, FALSE);
  EXPECT_EQ (points_of (locked)[0].x, 11.0);
  EXPECT_EQ (points_of (at (0))[0].x, 1.0);

  // Restoring does not use up the snapshot: it is restored from again below and freed once at the
  // end.
  paths_transform_restore (image, saved);
  EXPECT_EQ (points_of (locked)[0].y, 2.0);
  EXPECT_STREQ (locked->name, "locked");

  // The path is gone: restoring finds no tattoo.
  ASSERT_TRUE (paths_delete_path (image, "locked"));
  paths_transform_restore (image, saved);
  // The deleted path is not brought back, so only "free" is left.
  EXPECT_EQ (g_slist_length (list ()->paths), 1u);
  paths_transform_free (saved);
}

// The curve's points in walk order: (type, x, y), 3 for a point reached
// through a next-curve link; and where each loop closes back to.
static std::vector<PathPoint> curve_points (BezierSelect *bezier)
{
  std::vector<PathPoint> out;
  BezierPoint *p = bezier->points;
  bool jumped = false;
  // The count bounds the walk, because a closed last loop links back to its start and never
  // reaches null.
  for (int i = 0; i < bezier->num_points && p; i++)
    {
      out.push_back ({ jumped ? 3 : p->type, p->x, p->y });
      // A next-curve link goes before next: at the end of a loop, next leads back to that loop's
      // own first point.
      jumped = p->next_curve != nullptr;
      p = jumped ? p->next_curve : p->next;
    }
  return out;
}

TEST_F (Paths, BezierConversion)
{
  // The curve holds whole coordinates: 10.5 becomes 10, 11.5 becomes 12, 2.4 becomes 2 and 2.6
  // becomes 3.
  const std::vector<PathPoint> one = { { 1, 10.5, 11.5 }, { 2, 2.4, 2.6 }, { 2, 3, 3 }, { 1, 4, 4 } };
  Path *open = add ("open", one);
  BezierSelect *curve = path_to_beziersel (open);
  ASSERT_NE (curve, nullptr);
  EXPECT_EQ (curve->closed, 0);
  EXPECT_EQ (curve->state, 2);
  ASSERT_EQ (curve->num_points, 4);
  EXPECT_EQ (curve->points->x, 10.0) << "halves go to even";
  EXPECT_EQ (curve->points->y, 12.0);
  EXPECT_EQ (curve->points->next->x, 2.0);
  EXPECT_EQ (curve->points->next->y, 3.0);
  EXPECT_EQ (curve->last_point->next, nullptr) << "an open curve is no loop";
  path_bezier_free (curve);

  // The flag is set directly because path_close could add a point. The same four points must now
  // link into a ring, with the current anchor and control at its start.
  open->closed = 1;
  curve = path_to_beziersel (open);
  EXPECT_EQ (curve->last_point->next, curve->points);
  EXPECT_EQ (curve->points->prev, curve->last_point);
  EXPECT_EQ (curve->cur_anchor, curve->points);
  EXPECT_EQ (curve->cur_control, curve->points->next);
  path_bezier_free (curve);

  // Two sub-curves: the first becomes a loop, and back the second starts
  // with a move-to.
  Path *two = add ("two", { { 1, 0, 0 }, { 2, 1, 1 }, { 2, 2, 2 }, { 1, 3, 3 }, { 2, 4, 4 },
                            { 2, 5, 5 }, { 3, 20, 20 }, { 2, 21, 21 }, { 2, 22, 22 } });
  curve = path_to_beziersel (two);
  ASSERT_EQ (curve->num_points, 9);
  // Five steps from the first point reach index 5, the last point before the move-to at index 6.
  BezierPoint *sixth = curve->points;
  for (int i = 0; i < 5; i++)
    sixth = sixth->next;
  EXPECT_EQ (sixth->next, curve->points) << "the first sub-curve is a loop";
  ASSERT_NE (sixth->next_curve, nullptr);
  EXPECT_EQ (sixth->next_curve->x, 20.0);
  const auto walked = curve_points (curve);
  // On the way back the next-curve link turns into a move-to again, so index 6 has type 3 in the
  // walk, in the result and in the source path.
  GSList *back = path_points_from_bezier (curve);
  ASSERT_EQ (g_slist_length (back), 9u);
  for (int i = 0; i < 9; i++)
    {
      const PathPoint *p = static_cast<PathPoint *> (g_slist_nth_data (back, i));
      EXPECT_EQ (p->type, walked[i].type) << i;
      EXPECT_EQ (p->type, points_of (two)[i].type) << i;
      EXPECT_EQ (p->x, points_of (two)[i].x) << i;
    }
  path_points_free (back);
  path_bezier_free (curve);

  vesk_test::LogCapture log;
  EXPECT_EQ (path_to_beziersel (nullptr), nullptr);
  EXPECT_TRUE (log.contains ("path_to_beziersel:: NULL bzp"));
}

TEST_F (Paths, StoringTheToolsCurve)
{
  VDisplay display {};
  // The path calls need just the image from the display, so the rest of the record stays empty.
  display.image = image;
  BezierSelect *curve = bezier_select_new ();
  bezier_add_point (curve, BEZIER_ANCHOR, 5, 6);
  bezier_add_point (curve, BEZIER_CONTROL, 7, 8);
  curve->state = BEZIER_ADD;

  // No list yet: the curve becomes a new numbered path of a new list.
  paths_store_bezier (curve, &display);
  ASSERT_NE (list (), nullptr);
  ASSERT_EQ (g_slist_length (list ()->paths), 1u);
  // Only the prefix is compared; the number after it is left open.
  EXPECT_EQ (std::string (at (0)->name).rfind ("Path ", 0), 0u);
  EXPECT_EQ (at (0)->state, BEZIER_ADD);
  EXPECT_EQ (points_of (at (0)).size (), 2u);

  // Later edits go to the current path.
  bezier_add_point (curve, BEZIER_CONTROL, 9, 9);
  // The current path's points are replaced, not added to: the two stored points become three and
  // there is still one path.
  paths_bezier_modified (curve, &display);
  ASSERT_EQ (g_slist_length (list ()->paths), 1u);
  EXPECT_EQ (points_of (at (0)).size (), 3u);

  // With no current path another one is appended.
  list ()->last_selected_row = 5;
  EXPECT_FALSE (paths_store_in_current (list (), curve));
  paths_store_bezier (curve, &display);
  EXPECT_EQ (g_slist_length (list ()->paths), 2u);
  // Paths keep their own point records, so the tool's curve is still the test's to free.
  bezier_select_free (curve);
}

TEST_F (Paths, FileRoundTrip)
{
  add ("Curve", { { 1, 10.7, -3.9 }, { 2, 1, 1 }, { 2, 2, 2 }, { 1, 4, 4 }, { 2, 5, 5 }, { 3, 6, 6 } });
  Path *original = at (0);
  // Set by hand, since path_close could change the six points that the file text below expects.
  original->closed = 1;
  original->state = 4;
  vesk_test::TempDir dir;
  const std::string file = dir.file ("curve.path");
  ASSERT_TRUE (paths_export_file (original, file.c_str ()));
  // Finding the text at position 0 means that the file begins with it; the remaining points are
  // not compared here.
  EXPECT_EQ (vesk_test::read_file (file).find (
              "Name: Curve\n#POINTS: 6\nCLOSED: 1\nDRAW: 0\nSTATE: 4\nTYPE: 1 X: 10 Y: -3\n"),
            0u);

  // Position 0 puts the imported path first and moves the original to row 1.
  ASSERT_TRUE (paths_import_file (image, file.c_str (), 0));
  ASSERT_EQ (g_slist_length (list ()->paths), 2u);
  Path *back = at (0);
  // The import keeps its name although "Curve" is already in the list; only the tattoo is new.
  EXPECT_STREQ (back->name, "Curve");
  EXPECT_EQ (back->closed, 1);
  EXPECT_EQ (back->state, 4);
  EXPECT_EQ (back->locked, 0);
  EXPECT_NE (back->tattoo, original->tattoo);
  const auto p = points_of (back);
  ASSERT_EQ (p.size (), 6u);
  EXPECT_EQ (p[0].x, 10.0);
  EXPECT_EQ (p[0].y, -3.0) << "cut toward zero";
  EXPECT_EQ (p[5].type, PATH_POINT_MOVE);

  // A name cannot add lines of its own to the file.
  g_free (original->name);
  original->name = g_strdup ("two\nlines");
  ASSERT_TRUE (paths_export_file (original, file.c_str ()));
  EXPECT_EQ (vesk_test::read_file (file).find ("Name: two lines\n#POINTS: 6\n"), 0u);

  vesk_test::LogCapture log;
  EXPECT_FALSE (paths_import_file (image, dir.file ("none").c_str (), 0));
  EXPECT_TRUE (log.contains ("Unable to open file"));
  EXPECT_FALSE (paths_export_file (original, dir.file ("no/such/dir").c_str ()));
  EXPECT_TRUE (log.contains ("open failed on"));
}

TEST_F (Paths, ReadingText)
{
  // A complete path with one point. Joined with faulty text, it shows that paths read before the
  // fault are still returned.
  const std::string one = "Name: A\n#POINTS: 1\nCLOSED: 0\nDRAW: 0\nSTATE: 2\nTYPE: 1 X: 1.5 Y: 2\n";
  // Announces six points but holds four. The cases add the last two in either order: a move-to
  // followed by a single control is refused, while a move-to in last place is accepted.
  const std::string five = "Name: M\n#POINTS: 6\nCLOSED: 0\nDRAW: 0\nSTATE: 2\n"
                           "TYPE: 1 X: 0 Y: 0\nTYPE: 2 X: 0 Y: 0\nTYPE: 2 X: 0 Y: 0\n"
                           "TYPE: 1 X: 0 Y: 0\n";
  // The middle field is the number of paths returned. A null message means that nothing at all may
  // be logged.
  struct Case { std::string text; size_t paths; const char *message; };
  const Case cases[] = {
    { one + "\n\n" + one, 2, nullptr },
    { "Name:\n", 0, "Failed to read from f" },
    { "Name: X", 0, "Failed to read path from f" },
    { "Name: B\n#POINTS: 1\nCLOSED: 0\nSTATE: 2\n", 0, "Failed to read path from f" },
    { one + "Name: C\n#POINTS: 0\nCLOSED: 0\nDRAW: 0\nSTATE: 2\n", 1, "No points specified in path file f" },
    { "Name: D\n#POINTS: 2\nCLOSED: 0\nDRAW: 0\nSTATE: 2\nTYPE: 1 X: 1 Y: 1\n", 0,
      "Failed to read path points from f" },
    { "Name: E\n#POINTS: 1\nCLOSED: 0\nDRAW: 0\nSTATE: 2\nTYPE: 4 X: 1 Y: 1\n", 0,
      "Invalid point type passed" },
    { "Name: H\n#POINTS: 1\nCLOSED: 0\nDRAW: 0\nSTATE: 2\nTYPE: 1 X: 1e300 Y: 1\n", 0,
      "Failed to read path points from f" },
    { five + "TYPE: 3 X: 0 Y: 0\nTYPE: 2 X: 0 Y: 0\n", 0, "Invalid single point in path" },
    { five + "TYPE: 2 X: 0 Y: 0\nTYPE: 3 X: 0 Y: 0\n", 1, nullptr },
  };
  for (const Case &c : cases)
    {
      const std::string &text = c.text;
      vesk_test::LogCapture log;
      // No image is given, so the paths join no list and are freed one by one below.
      GSList *paths = paths_read_text (text.data (), text.size (), "f", nullptr);
      EXPECT_EQ (g_slist_length (paths), c.paths) << text;
      if (c.message)
        EXPECT_TRUE (log.contains (c.message)) << text;
      else
        EXPECT_TRUE (log.messages ().empty ()) << text;
      for (GSList *l = paths; l; l = l->next)
        path_free (static_cast<Path *> (l->data));
      g_slist_free (paths);
    }

  // A name line cut by the end of the file loses its last character.
  const std::string last = "Name: Tail";
  GSList *none = paths_read_text (last.data (), last.size (), "f", nullptr);
  EXPECT_EQ (none, nullptr);
}

TEST_F (Paths, SetPathPoints)
{
  // n counts values, three to a point. Three points pass as a closed curve and two fail; two or
  // five pass as an open one and one fails. Seven values are no whole number of points.
  struct Case { int n; int closed; bool ok; int state; };
  const Case cases[] = {
    { 9, 1, true, 4 }, { 6, 0, true, 2 }, { 6, 1, false, 0 },
    { 15, 0, true, 2 }, { 7, 0, false, 0 }, { 3, 0, false, 0 },
  };
  double values[15];
  // Each third value is a type, alternately 1 and 2, and the others are their own index. For i = 5
  // this gives 1 + 1 % 2 = 2.
  for (int i = 0; i < 15; i++)
    values[i] = i % 3 == 2 ? 1 + (i / 3) % 2 : i;
  for (const Case &c : cases)
    {
      vesk_test::LogCapture log;
      EXPECT_EQ (paths_set_path_points (image, "P", 7, c.closed, c.n, values), c.ok) << c.n;
      if (!c.ok)
        {
          EXPECT_TRUE (log.contains ("wrong number of points")) << c.n;
          continue;
        }
      // An accepted path goes in at row 0 and becomes the current one.
      EXPECT_EQ (list ()->last_selected_row, 0);
      EXPECT_EQ (at (0)->state, c.state);
      EXPECT_EQ (at (0)->pathtype, 1);
      EXPECT_EQ (int (g_slist_length (at (0)->points)), c.n / 3);
    }
  // Three calls were accepted and each went in front, so the rows read "P#2", "P#1", "P". Refused
  // calls used up no suffix.
  EXPECT_STREQ (at (0)->name, "P#2");
  EXPECT_STREQ (at (2)->name, "P");

  EXPECT_EQ (paths_get_path_by_tattoo (image, 0), nullptr);
  EXPECT_EQ (paths_get_path_by_tattoo (image, at (1)->tattoo), at (1));
  // Selects by name, which makes row 1 current.
  EXPECT_TRUE (paths_set_path (image, "P#1"));
  EXPECT_EQ (list ()->last_selected_row, 1);
}

} // namespace
