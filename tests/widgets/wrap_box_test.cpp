// Wrap boxes: the size request's search for the aspect ratio, the layout of
// lines for child sizes, flags and widths, packing and reordering, and a
// shown box whose children land on the screen where the layout put them.
// Every case runs on the horizontal box and, with the axes exchanged, on the
// vertical box, which must give the exchanged result.

#include "widgets/gtkhwrapbox.h"
#include "widgets/gtkvwrapbox.h"
#include "widget_test_support.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using widget_test::Owned;

namespace {

// The tables fill this by position, so the order of the fields matters: width, height, then expand
// and fill across, expand and fill down, and visibility. A plain { 10, 10 } fills both ways,
// expands in neither and is shown.
struct Child
{
  gint width, height;
  bool hexpand = false, hfill = true, vexpand = false, vfill = true;
  bool visible = true;
};

struct Rect
{
  gint x, y, width, height;
  bool operator== (const Rect &o) const
  {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// Lets a failed comparison print the rectangle as, for example, (13,0 14x10) instead of raw bytes.
std::ostream &
operator<< (std::ostream &os, const Rect &r)
{
  return os << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
}

// Also filled by position, so a new field belongs at the end. The defaults describe a box with no
// spacing, no border and a square target, and a case names only as much as it changes.
struct BoxSetup
{
  std::vector<Child> children;
  bool homogeneous = false;
  GtkJustification justify = GTK_JUSTIFY_LEFT;
  GtkJustification line_justify = GTK_JUSTIFY_RIGHT;
  guint hspacing = 0, vspacing = 0;
  guint child_limit = 32767;
  guint border = 0;
  gfloat aspect_ratio = 1.0f;
};

// The same box with rows turned into columns.
BoxSetup
transposed (BoxSetup s)
{
  // Exchanging the expand and fill flags along with the sizes keeps each flag on the axis it had
  // relative to the line. A 20x10 child that expands across becomes a 10x20 child that expands
  // down.
  for (Child &c : s.children)
    {
      std::swap (c.width, c.height);
      std::swap (c.hexpand, c.vexpand);
      std::swap (c.hfill, c.vfill);
    }
  std::swap (s.hspacing, s.vspacing);
  // The ratio is width over height, so it is inverted: 4.0 becomes 0.25. Both justifications, the
  // child limit and the border stay, because they are counted along or across a line, or are equal
  // on all sides.
  s.aspect_ratio = 1.0f / s.aspect_ratio;
  return s;
}

// The box is answered floating and its callers hand it to an Owned. Children are packed in table
// order, which later lets a rectangle be matched to its child by index.
GtkWidget *
build_box (const BoxSetup &s, bool columns)
{
  GtkWidget *box = columns ? gtk_vwrap_box_new (s.homogeneous) : gtk_hwrap_box_new (s.homogeneous);
  GtkWrapBox *wbox = GTK_WRAP_BOX (box);
  gtk_wrap_box_set_justify (wbox, s.justify);
  gtk_wrap_box_set_line_justify (wbox, s.line_justify);
  gtk_wrap_box_set_hspacing (wbox, s.hspacing);
  gtk_wrap_box_set_vspacing (wbox, s.vspacing);
  gtk_wrap_box_set_aspect_ratio (wbox, s.aspect_ratio);
  g_object_set (box, "max_children_per_line", s.child_limit, nullptr);
  gtk_container_set_border_width (GTK_CONTAINER (box), s.border);
  for (const Child &c : s.children)
    {
      GtkWidget *child = widget_test::fixed_size_child (c.width, c.height);
      // The helper shows each child it makes, so an invisible one has to be hidden again before it
      // is packed.
      if (!c.visible)
        gtk_widget_hide (child);
      gtk_wrap_box_pack (wbox, child, c.hexpand, c.hfill, c.vexpand, c.vfill);
    }
  return box;
}

// Reads the box's own linked list, so the result is in packing order and includes hidden children.
std::vector<GtkWidget *>
box_children (GtkWidget *box)
{
  std::vector<GtkWidget *> result;
  for (WrapBoxChild *c = GTK_WRAP_BOX (box)->children; c; c = c->next)
    result.push_back (c->widget);
  return result;
}

std::vector<guint>
line_lengths (GtkWidget *box)
{
  guint n = 0;
  // The array is ours to free. A box without lines leaves n at 0, which gives an empty vector.
  guint *lengths = gtk_wrap_box_query_line_lengths (GTK_WRAP_BOX (box), &n);
  std::vector<guint> result (lengths, lengths + n);
  g_free (lengths);
  return result;
}

GtkRequisition
request_of (GtkWidget *box)
{
  GtkRequisition requisition;
  gtk_widget_size_request (box, &requisition);
  return requisition;
}

// Neither is zero and they differ, so a layout that ignores the box's own position, or mixes up x
// and y, gives wrong numbers.
constexpr gint origin_x = 3, origin_y = 7;

void
allocate (GtkWidget *box, gint width, gint height)
{
  // In GTK a widget is asked for its size before it is given one; the children's stored requests
  // are brought up to date by this step.
  request_of (box);
  GtkAllocation allocation = { origin_x, origin_y, width, height };
  gtk_widget_size_allocate (box, &allocation);
}

std::vector<Child>
squares (int n, gint size = 10)
{
  return std::vector<Child> (n, Child { size, size });
}

// ---------------------------------------------------------------------------

struct RequestCase
{
  // Shown as the trace of a failure, since all cases run inside one test.
  std::string name;
  BoxSetup setup;
  gint width, height;
  // The vertical box given the exchanged setup (and the inverse aspect
  // ratio) compares its own width/height with the ratio, so its choice is
  // the exchanged one only where no tie flips.
  gint vertical_width, vertical_height;
};

// With spacing 2 and 3, two by two gives 10+2+10 = 22 and 10+3+10 = 23. A border of 5 turns 20
// into 30; an empty box is its border twice, 4. Homogeneous cells take the largest child, so two
// of 20 make 40. The stacked wide children show why vertical results are listed apart: 20x40 has a
// ratio of 0.5 and 40x20 of 2, and against a target of 1 both boxes are expected to take 20x40.
const std::vector<RequestCase> request_cases = {
  // Widths 10, 20, 30, 40 give heights 40, 20, 20, 10: 20x20 is square.
  { "four squares", { squares (4) }, 20, 20, 20, 20 },
  { "wide children stack", { std::vector<Child> (4, Child { 20, 10 }) }, 20, 40, 20, 40 },
  { "spacing widens the steps", { squares (4), false, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, 2, 3 }, 22, 23, 23, 22 },
  { "wide aspect", { squares (4), false, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, 0, 0, 32767, 0, 4.0f }, 40, 10, 10, 40 },
  { "tall aspect", { squares (4), false, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, 0, 0, 32767, 0, 0.25f }, 10, 40, 40, 10 },
  { "border on each side", { squares (4), false, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, 0, 0, 32767, 5 }, 30, 30, 30, 30 },
  { "one per line", { squares (4), false, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, 0, 0, 1 }, 10, 40, 40, 10 },
  { "hidden children take no part",
    { { { 10, 10 }, { 10, 10 }, { 100, 100, false, true, false, true, false }, { 10, 10 }, { 10, 10 } } },
    20, 20, 20, 20 },
  { "homogeneous uses the largest child", { { { 10, 10 }, { 10, 10 }, { 10, 10 }, { 20, 20 } }, true }, 40, 40, 40, 40 },
  { "empty box", { {}, false, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, 0, 0, 32767, 2 }, 4, 4, 4, 4 },
};

TEST (WrapBox, SizeRequestComesClosestToTheAspectRatio)
{
  for (const RequestCase &c : request_cases)
    {
      SCOPED_TRACE (c.name);
      // Each box is destroyed at the end of its pass, so no case sees the children or settings of
      // another.
      Owned h (build_box (c.setup, false));
      GtkRequisition r = request_of (h.get ());
      EXPECT_EQ (r.width, c.width);
      EXPECT_EQ (r.height, c.height);

      Owned v (build_box (transposed (c.setup), true));
      r = request_of (v.get ());
      EXPECT_EQ (r.width, c.vertical_width) << "vertical box";
      EXPECT_EQ (r.height, c.vertical_height) << "vertical box";
    }
}

// ---------------------------------------------------------------------------

struct LayoutCase
{
  std::string name;
  BoxSetup setup;
  gint width, height;              // allocation of the box
  // Number of children in each line, hidden ones not counted.
  std::vector<guint> lines;
  std::vector<Rect> rects;         // relative to the box's origin
};

// Keeps its own height in a taller line, so the line justification decides where it stands.
Child no_vfill (gint w, gint h) { return { w, h, false, true, false, false }; }

BoxSetup
with (std::vector<Child> children, GtkJustification justify,
      GtkJustification line_justify = GTK_JUSTIFY_RIGHT)
{
  BoxSetup s;
  s.children = std::move (children);
  s.justify = justify;
  s.line_justify = line_justify;
  return s;
}

// Two squares in 40 leave 20 free: centring starts at 10, right at 20, filling adds 10 to each.
// The child without fill has the share from 13 to 27, 14 wide, and stands 2 in, at 15. A
// homogeneous child of 14 with spacing 4 puts the next at 18 and 36. A low child in a line of 20
// goes to 10, 5 or 0 for right, centre and left. The expanding row gains the spare 40 - 20, so 10
// becomes 30. A rectangle of -1 marks a hidden child that has no place to check.
const std::vector<LayoutCase> layout_cases = {
  { "left", with (squares (2), GTK_JUSTIFY_LEFT), 40, 10, { 2 },
    { { 0, 0, 10, 10 }, { 10, 0, 10, 10 } } },
  { "centre", with (squares (2), GTK_JUSTIFY_CENTER), 40, 10, { 2 },
    { { 10, 0, 10, 10 }, { 20, 0, 10, 10 } } },
  { "right", with (squares (2), GTK_JUSTIFY_RIGHT), 40, 10, { 2 },
    { { 20, 0, 10, 10 }, { 30, 0, 10, 10 } } },
  { "fill shares the free space", with (squares (2), GTK_JUSTIFY_FILL), 40, 10, { 2 },
    { { 0, 0, 20, 10 }, { 20, 0, 20, 10 } } },
  // Shares of 10 among three are 3, 4, 3: they add up exactly.
  { "fill rounds the shares", with (squares (3), GTK_JUSTIFY_FILL), 40, 10, { 3 },
    { { 0, 0, 13, 10 }, { 13, 0, 14, 10 }, { 27, 0, 13, 10 } } },
  { "a child without fill is centred in its share",
    with ({ { 10, 10 }, { 10, 10, false, false }, { 10, 10 } }, GTK_JUSTIFY_FILL), 40, 10, { 3 },
    { { 0, 0, 13, 10 }, { 15, 0, 10, 10 }, { 27, 0, 13, 10 } } },
  { "an expanding child takes the free space",
    with ({ { 10, 10 }, { 10, 10, true, true }, { 10, 10 } }, GTK_JUSTIFY_CENTER), 40, 10, { 3 },
    { { 0, 0, 10, 10 }, { 10, 0, 20, 10 }, { 30, 0, 10, 10 } } },
  { "only expanding children share when filling",
    with ({ { 10, 10 }, { 10, 10, true, true }, { 10, 10 } }, GTK_JUSTIFY_FILL), 40, 10, { 3 },
    { { 0, 0, 10, 10 }, { 10, 0, 20, 10 }, { 30, 0, 10, 10 } } },
  { "a child wider than the area is alone and cut to it",
    with ({ { 10, 10 }, { 50, 10 }, { 10, 10 } }, GTK_JUSTIFY_LEFT), 30, 30, { 1, 1, 1 },
    { { 0, 0, 10, 10 }, { 0, 10, 30, 10 }, { 0, 20, 10, 10 } } },
  { "child limit", { squares (5), false, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, 0, 0, 2 }, 100, 30,
    { 2, 2, 1 },
    { { 0, 0, 10, 10 }, { 10, 0, 10, 10 }, { 0, 10, 10, 10 }, { 10, 10, 10, 10 }, { 0, 20, 10, 10 } } },
  { "spacing between children and lines",
    { squares (4), false, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, 2, 3 }, 22, 23, { 2, 2 },
    { { 0, 0, 10, 10 }, { 12, 0, 10, 10 }, { 0, 13, 10, 10 }, { 12, 13, 10, 10 } } },
  { "border", { squares (2), false, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, 0, 0, 32767, 5 }, 30, 20,
    { 2 }, { { 5, 5, 10, 10 }, { 15, 5, 10, 10 } } },
  // Rows of three at the first row's count; width (50 - 2*4)/3 = 14.
  { "homogeneous",
    { { { 10, 10 }, { 12, 10 }, { 10, 10 }, { 10, 10 }, { 10, 10 }, { 10, 10 } }, true,
      GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, 4 },
    50, 20, { 3, 3 },
    { { 0, 0, 14, 10 }, { 18, 0, 14, 10 }, { 36, 0, 14, 10 },
      { 0, 10, 14, 10 }, { 18, 10, 14, 10 }, { 36, 10, 14, 10 } } },
  { "line justify right puts a low child at the bottom",
    with ({ no_vfill (10, 10), { 10, 20 } }, GTK_JUSTIFY_LEFT), 20, 20, { 2 },
    { { 0, 10, 10, 10 }, { 10, 0, 10, 20 } } },
  { "line justify centre", with ({ no_vfill (10, 10), { 10, 20 } }, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_CENTER),
    20, 20, { 2 }, { { 0, 5, 10, 10 }, { 10, 0, 10, 20 } } },
  { "line justify left", with ({ no_vfill (10, 10), { 10, 20 } }, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_LEFT),
    20, 20, { 2 }, { { 0, 0, 10, 10 }, { 10, 0, 10, 20 } } },
  { "line justify fill", with ({ no_vfill (10, 10), { 10, 20 } }, GTK_JUSTIFY_LEFT, GTK_JUSTIFY_FILL),
    20, 20, { 2 }, { { 0, 0, 10, 20 }, { 10, 0, 10, 20 } } },
  { "a child expanding across is centred",
    with ({ { 10, 10, false, true, true, false }, { 10, 20 } }, GTK_JUSTIFY_LEFT), 20, 20, { 2 },
    { { 0, 5, 10, 10 }, { 10, 0, 10, 20 } } },
  // 30 rows of height into 20: the last gives up 3, the middle 4, the first 3.
  { "rows shrink from the last", with (squares (3), GTK_JUSTIFY_LEFT), 10, 20, { 1, 1, 1 },
    { { 0, 0, 10, 7 }, { 0, 7, 10, 6 }, { 0, 13, 10, 7 } } },
  { "an expanding row takes the spare height",
    with ({ { 10, 10 }, { 10, 10, false, true, true, true } }, GTK_JUSTIFY_LEFT), 10, 40, { 1, 1 },
    { { 0, 0, 10, 10 }, { 0, 10, 10, 30 } } },
  { "hidden children are skipped",
    with ({ { 10, 10 }, { 10, 10, false, true, false, true, false }, { 10, 10 } }, GTK_JUSTIFY_LEFT),
    20, 10, { 2 }, { { 0, 0, 10, 10 }, { -1, -1, -1, -1 }, { 10, 0, 10, 10 } } },
};

// Runs one case in either direction from the same table entry. For the vertical box the setup, the
// allocation and each expected rectangle are exchanged, while the line lengths stay as they are.
void
check_layout (const LayoutCase &c, bool columns)
{
  const BoxSetup setup = columns ? transposed (c.setup) : c.setup;
  Owned box (build_box (setup, columns));
  if (columns)
    allocate (box.get (), c.height, c.width);
  else
    allocate (box.get (), c.width, c.height);

  EXPECT_EQ (line_lengths (box.get ()), c.lines);

  std::vector<GtkWidget *> children = box_children (box.get ());
  // An ASSERT, because the loop uses one index for both lists.
  ASSERT_EQ (children.size (), c.rects.size ());
  for (size_t i = 0; i < children.size (); i++)
    {
      // Skips a hidden child but keeps its index, so those after it still meet their own
      // rectangles.
      if (c.rects[i].width < 0)
        continue;
      // The axes are exchanged before the origin is added, since the origin is the same for both
      // boxes. The rectangle at 12,13 is expected at 15,20 in the horizontal box, and at 16,19 in
      // the vertical one.
      Rect want = c.rects[i];
      if (columns)
        want = { want.y, want.x, want.height, want.width };
      want.x += origin_x;
      want.y += origin_y;
      const GtkAllocation &a = children[i]->allocation;
      // The inner parentheses keep the commas of the braces from being read as further macro
      // arguments.
      EXPECT_EQ ((Rect { a.x, a.y, a.width, a.height }), want) << "child " << i;
    }
}

TEST (WrapBox, LayoutOfLines)
{
  for (const LayoutCase &c : layout_cases)
    {
      // The traces nest, so a failure names both the case and the direction of the box.
      SCOPED_TRACE (c.name);
      {
        SCOPED_TRACE ("horizontal box");
        check_layout (c, false);
      }
      {
        SCOPED_TRACE ("vertical box");
        check_layout (c, true);
      }
    }
}

// ---------------------------------------------------------------------------

TEST (WrapBox, PropertiesClampAndReport)
{
  Owned box (gtk_hwrap_box_new (FALSE));
  GtkWrapBox *wbox = GTK_WRAP_BOX (box.get ());

  // The ratio is held between 1/256 and 256. Both limits are exact in a float, so they can be
  // compared with EXPECT_EQ.
  gtk_wrap_box_set_aspect_ratio (wbox, 1000.0f);
  EXPECT_EQ (wbox->aspect_ratio, 256.0f);
  gtk_wrap_box_set_aspect_ratio (wbox, 0.001f);
  EXPECT_EQ (wbox->aspect_ratio, 0.00390625f);

  // The property holds the limit between 1 and 32767, so asking for 0 still leaves room for one
  // child in a line. The u suffix matters, as g_object_set reads its arguments by the property's
  // type.
  g_object_set (box.get (), "max_children_per_line", 0u, nullptr);
  EXPECT_EQ (wbox->child_limit, 1u);
  g_object_set (box.get (), "max_children_per_line", 100000u, nullptr);
  EXPECT_EQ (wbox->child_limit, 32767u);

  // Starting values that differ from the expected ones show up a property that was never written.
  gfloat aspect = 0;
  guint limit = 0;
  gint line_justify = -1;
  // GObject treats a dash and an underscore in a property name alike, so both spellings reach the
  // same property.
  g_object_get (box.get (), "aspect-ratio", &aspect, "max_children_per_line", &limit,
                "line_justify", &line_justify, nullptr);
  EXPECT_EQ (aspect, 0.00390625f);
  EXPECT_EQ (limit, 32767u);
  EXPECT_EQ (line_justify, GTK_JUSTIFY_RIGHT);

  // The current ratio follows from the size the box was given, 200 / 100 = 2, not from the ratio
  // it aims for.
  GtkAllocation allocation = { 0, 0, 200, 100 };
  gtk_widget_size_allocate (box.get (), &allocation);
  gfloat ratio = 0;
  g_object_get (box.get (), "current_ratio", &ratio, nullptr);
  EXPECT_FLOAT_EQ (ratio, 2.0f);
}

TEST (WrapBox, RefusesBadArguments)
{
  Owned box (gtk_hwrap_box_new (FALSE));
  GtkWrapBox *wbox = GTK_WRAP_BOX (box.get ());
  Owned label (gtk_label_new ("x"));
  // Created before the bad calls so that their messages are caught and can be compared.
  vesk_test::LogCapture log;

  // A justification beyond GTK_JUSTIFY_FILL is refused as well; C++ cannot
  // form one without undefined behaviour, so it is not tried here.
  gtk_wrap_box_set_homogeneous (reinterpret_cast<GtkWrapBox *> (label.get ()), TRUE);
  // The plain cast above avoids GTK's checked cast macro, which would give a warning of its own,
  // and lets the wrong type reach the function's own check.
  EXPECT_TRUE (log.contains ("assertion `GTK_IS_WRAP_BOX (wbox)' failed."));
  gtk_wrap_box_pack (wbox, nullptr, FALSE, FALSE, FALSE, FALSE);
  EXPECT_TRUE (log.contains ("assertion `GTK_IS_WIDGET (child)' failed."));

  GtkWidget *child = gtk_label_new ("child");
  gtk_container_add (GTK_CONTAINER (wbox), child);
  // Drops the earlier messages, so the next check can be met only by the call that follows.
  log.clear ();
  gtk_wrap_box_pack (wbox, child, FALSE, FALSE, FALSE, FALSE);
  EXPECT_TRUE (log.contains ("assertion `child->parent == NULL' failed."));
  // The refused call must not have counted the child a second time.
  EXPECT_EQ (wbox->n_children, 1u);
}

TEST (WrapBox, PackingReorderingAndRemoval)
{
  Owned box (gtk_vwrap_box_new (FALSE));
  GtkWrapBox *wbox = GTK_WRAP_BOX (box.get ());
  GtkWidget *a = widget_test::fixed_size_child (5, 5);
  GtkWidget *b = widget_test::fixed_size_child (5, 5);
  GtkWidget *c = widget_test::fixed_size_child (5, 5);

  // The container interface gives fill but no expansion.
  gtk_container_add (GTK_CONTAINER (wbox), a);
  // Each variable starts as the opposite of what is expected, so one that the query leaves
  // untouched is noticed.
  gboolean hexpand = TRUE, hfill = FALSE, vexpand = TRUE, vfill = FALSE;
  gtk_wrap_box_query_child_packing (wbox, a, &hexpand, &hfill, &vexpand, &vfill);
  EXPECT_FALSE (hexpand);
  EXPECT_TRUE (hfill);
  EXPECT_FALSE (vexpand);
  EXPECT_TRUE (vfill);
  // A caller may pass null for results it does not want.
  gtk_wrap_box_query_child_packing (wbox, a, nullptr, nullptr, nullptr, nullptr);

  gtk_wrap_box_pack (wbox, b, TRUE, FALSE, TRUE, FALSE);
  gtk_wrap_box_pack (wbox, c, FALSE, FALSE, FALSE, FALSE);
  EXPECT_EQ (wbox->n_children, 3u);
  EXPECT_EQ (gtk_widget_get_parent (b), box.get ());

  // A position past the end means last, so 99 moves the first child behind the other two.
  gtk_wrap_box_reorder_child (wbox, a, 99);
  EXPECT_EQ (box_children (box.get ()), (std::vector<GtkWidget *> { b, c, a }));
  gtk_wrap_box_reorder_child (wbox, a, 0);
  EXPECT_EQ (box_children (box.get ()), (std::vector<GtkWidget *> { a, b, c }));
  // The child property does the same as a reorder: moving c to index 1 turns a, b, c into a, c, b.
  gtk_container_child_set (GTK_CONTAINER (wbox), c, "position", 1, nullptr);
  EXPECT_EQ (box_children (box.get ()), (std::vector<GtkWidget *> { a, c, b }));
  gint position = -5;
  gtk_container_child_get (GTK_CONTAINER (wbox), b, "position", &position, "vexpand", &vexpand,
                           nullptr);
  // b was pushed back from index 1 to 2 by that move, and its expand flag has travelled with it.
  EXPECT_EQ (position, 2);
  EXPECT_TRUE (vexpand);

  // Setting one flag must leave the three others as they were packed, all off.
  gtk_container_child_set (GTK_CONTAINER (wbox), c, "hexpand", TRUE, nullptr);
  gtk_wrap_box_query_child_packing (wbox, c, &hexpand, &hfill, &vexpand, &vfill);
  EXPECT_TRUE (hexpand);
  EXPECT_FALSE (hfill || vexpand || vfill);

  // Removing from inside the walk is allowed.
  gtk_container_foreach (GTK_CONTAINER (wbox),
                         [] (GtkWidget *w, gpointer) { gtk_widget_destroy (w); }, nullptr);
  // Both the count and the list head are checked, as each destroyed child has to be taken out of
  // the two together.
  EXPECT_EQ (wbox->n_children, 0u);
  EXPECT_EQ (wbox->children, nullptr);
  EXPECT_EQ (line_lengths (box.get ()), std::vector<guint> ());
}

// A shown box: the children are mapped, drawn where the layout placed them,
// and flow again when the window is widened.
TEST (WrapBox, ShownBoxDrawsChildrenInTheirLines)
{
  // The window owns the box and the box its children, so destroying the window at the end of the
  // test releases them all.
  widget_test::Toplevel top;
  GtkWidget *box = gtk_hwrap_box_new (FALSE);
  gtk_container_add (GTK_CONTAINER (top.widget ()), box);
  // Six different colours, so a child in another's place is seen as a wrong pixel.
  const guint colours[6] = { 0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xff00ff };
  std::vector<GtkWidget *> children;
  for (guint colour : colours)
    {
      GtkWidget *child = widget_test::fixed_size_child (10, 10);
      // GdkColor has 16 bits a channel; multiplying by 257 stretches 0xff to 0xffff exactly, and 0
      // stays 0.
      GdkColor c = { 0, guint16 ((colour >> 16) * 257), guint16 (((colour >> 8) & 0xff) * 257),
                     guint16 ((colour & 0xff) * 257) };
      gtk_widget_modify_bg (child, GTK_STATE_NORMAL, &c);
      gtk_container_add (GTK_CONTAINER (box), child);
      children.push_back (child);
    }
  // Of the widths 10 to 60, three rows of two (20x30) come closest to square.
  GtkRequisition r = request_of (box);
  EXPECT_EQ (r.width, 20);
  EXPECT_EQ (r.height, 30);

  // Wider than the 20 the box asks for, so the lines must be laid out for the width given, not for
  // the one requested.
  gtk_window_set_default_size (top.window (), 30, 30);
  top.show_and_wait ();
  // The size comes with the server's answer. The checks below depend on it, so the test stops here
  // if it never arrives.
  ASSERT_TRUE (widget_test::wait_for ([&] { return box->allocation.width == 30; }));
  EXPECT_EQ (line_lengths (box), (std::vector<guint> { 3, 3 }));
  for (size_t i = 0; i < children.size (); i++)
    {
      SCOPED_TRACE (i);
      EXPECT_TRUE (gtk_widget_get_mapped (children[i]));
      // Looks at the middle of each child, away from its edges. Child 4 is the second in the
      // second row, so its pixel is 15,15.
      EXPECT_EQ (widget_test::window_pixel (top.widget (), gint (10 * (i % 3) + 5),
                                            gint (10 * (i / 3) + 5)),
                 colours[i]);
    }

  // The resize is only a request, so the new width is waited for again. At 60 all six children of
  // 10 fit into a single line.
  gtk_window_resize (top.window (), 60, 30);
  ASSERT_TRUE (widget_test::wait_for ([&] { return box->allocation.width == 60; }));
  EXPECT_EQ (line_lengths (box), (std::vector<guint> { 6 }));
  // The row lies at the top, so y stays 5 and only x moves on, from 5 for the first child to 55
  // for the last.
  for (size_t i = 0; i < children.size (); i++)
    EXPECT_EQ (widget_test::window_pixel (top.widget (), gint (10 * i + 5), 5), colours[i])
      << i;
}

} // namespace
