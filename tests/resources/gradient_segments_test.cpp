// Segment operations on small gradients: selecting, dragging handles,
// moving and compressing runs, splitting, deleting, re-centering,
// re-distributing, flipping, replicating and blending.

#include "resources/gradient_segments.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Positions = std::vector<std::array<double, 3>>;   // left, middle, right

struct Colors
{
  double c0[4], c1[4];
};

// A gradient of segments with the given positions, black to white each,
// linear RGB unless told.
Gradient *make (const Positions &positions)
{
  // The caller owns the gradient and everything linked into it; grad_free_gradient releases both.
  Gradient *grad = new Gradient;
  grad->name = "g";
  GradSegment *prev = nullptr;
  for (const auto &p : positions)
    {
      GradSegment *seg = seg_new_segment ();
      seg->left = p[0], seg->middle = p[1], seg->right = p[2];
      // The first segment hangs on grad->segments and each later one on its predecessor's next, so
      // the chain is linked both ways from the start.
      seg->prev = prev;
      (prev ? prev->next : grad->segments) = seg;
      prev = seg;
    }
  return grad;
}

// Counts from 0 and does not check the length: n may be at most the number of segments, and that
// number itself yields null.
GradSegment *nth (Gradient *grad, int n)
{
  GradSegment *seg = grad->segments;
  while (n-- > 0)
    seg = seg->next;
  return seg;
}

// A snapshot by value, so it can be compared after the segments themselves have changed or gone.
Positions positions (const Gradient *grad)
{
  Positions out;
  for (const GradSegment *s = grad->segments; s; s = s->next)
    out.push_back ({ s->left, s->middle, s->right });
  return out;
}

// Links are consistent both ways.
void expect_chain (const Gradient *grad)
{
  // Starting from null also demands that the first segment has no predecessor.
  const GradSegment *prev = nullptr;
  for (const GradSegment *s = grad->segments; s; s = s->next)
    {
      EXPECT_EQ (s->prev, prev);
      prev = s;
    }
}

std::vector<double> rgba0 (const GradSegment *s) { return { s->r0, s->g0, s->b0, s->a0 }; }
std::vector<double> rgba1 (const GradSegment *s) { return { s->r1, s->g1, s->b1, s->a1 }; }

// Both vectors need four components in the order red, green, blue, opacity.
void set_colors (GradSegment *s, std::vector<double> c0, std::vector<double> c1)
{
  s->r0 = c0[0], s->g0 = c0[1], s->b0 = c0[2], s->a0 = c0[3];
  s->r1 = c1[0], s->g1 = c1[1], s->b1 = c1[2], s->a1 = c1[3];
}

// The tolerance of 1e-12 is a hundredth of the 1e-10 margin the operations keep, so a missing or
// doubled margin still fails.
MATCHER_P (PositionsNear, expected, "")
{
  // Checked first because the loop below indexes both lists by the same i.
  if (arg.size () != expected.size ())
    return false;
  for (size_t i = 0; i < arg.size (); i++)
    for (int k = 0; k < 3; k++)
      if (std::abs (arg[i][k] - expected[i][k]) > 1e-12)
        {
          *result_listener << "segment " << i << " field " << k << " is " << arg[i][k];
          return false;
        }
  return true;
}

// The margin at which dragged and moved handles stop before a limit.
constexpr double E = 1e-10;

// The ASSERT on the sizes leaves only this helper, not the calling test; it keeps the loop from
// reading past the shorter list.
void expect_near (const std::vector<double> &got, const std::vector<double> &want)
{
  ASSERT_EQ (got.size (), want.size ());
  for (size_t i = 0; i < got.size (); i++)
    EXPECT_NEAR (got[i], want[i], 1e-12) << "component " << i;
}

class GradientSegments : public testing::Test
{
protected:
  // Frees just the gradient that grad points to at the end. A test that builds a second one has to
  // free the first before it assigns grad again.
  void TearDown () override
  {
    if (grad)
      grad_free_gradient (grad);
  }
  Gradient *grad = nullptr;
};

} // namespace

TEST_F (GradientSegments, SelectionAndHandles)
{
  grad = make ({ { 0, 0.25, 0.5 }, { 0.5, 0.6, 0.7 }, { 0.7, 0.85, 1 } });
  SegmentSelection sel = segment_selection_single (nth (grad, 1));
  EXPECT_EQ (segment_selection_count (sel), 1);
  // Nearer to the selection's right end: the right end moves.
  segment_selection_extend (&sel, nth (grad, 2), 0.9);
  EXPECT_EQ (sel.left, nth (grad, 1));
  EXPECT_EQ (sel.right, nth (grad, 2));
  // The selection now spans 0.5 to 1. Position 0.1 is 0.4 from its left end and 0.9 from its
  // right, so this time the left end moves.
  segment_selection_extend (&sel, nth (grad, 0), 0.1);
  EXPECT_EQ (sel.left, nth (grad, 0));
  EXPECT_EQ (segment_selection_count (sel), 3);

  struct Case
  {
    // Where the pointer is, the segment expected to be reported, and the kind of handle on it.
    double pos;
    int segment;   // -1: none (the end at 1)
    int kind;
  };
  // An endpoint is reported as the left end of the segment to its right: 0.45 is nearest to 0.5,
  // which is segment 1's. The end at 1 has no such segment, hence null for 0.95, which is 0.05
  // from 1 but 0.1 from the midpoint 0.85.
  const Case cases[] = {
    { 0.0, 0, GRAD_HANDLE_ENDPOINT }, { 0.1, 0, GRAD_HANDLE_ENDPOINT },
    { 0.125, 0, GRAD_HANDLE_MIDPOINT },   // a tie on the left half goes to the midpoint
    { 0.3, 0, GRAD_HANDLE_MIDPOINT },
    { 0.375, 1, GRAD_HANDLE_ENDPOINT },   // a tie on the right half goes to the endpoint
    { 0.45, 1, GRAD_HANDLE_ENDPOINT }, { 0.58, 1, GRAD_HANDLE_MIDPOINT },
    { 0.95, -1, GRAD_HANDLE_ENDPOINT },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.pos);
      // An address no segment has, so a null result proves that the function wrote it.
      GradSegment *seg = reinterpret_cast<GradSegment *> (1);
      int kind = 0;
      control_closest_handle (grad, c.pos, &seg, &kind);
      EXPECT_EQ (seg, c.segment < 0 ? nullptr : nth (grad, c.segment));
      EXPECT_EQ (kind, c.kind);
    }
}

TEST_F (GradientSegments, DraggedHandlesStopShortOfTheirNeighbours)
{
  grad = make ({ { 0, 0.25, 0.5 }, { 0.5, 0.75, 1 } });
  GradSegment *second = nth (grad, 1);
  // The left limit is the midpoint of the segment before, 0.25, and the margin keeps the two
  // handles from meeting. The position really taken is returned.
  EXPECT_EQ (control_drag_endpoint (grad, second, 0.0), 0.25 + E);
  // A boundary is stored twice, as the right of one segment and the left of the next, and both
  // have to move together.
  EXPECT_EQ (grad->segments->right, 0.25 + E);
  // To the right the dragged endpoint is stopped by its own segment's midpoint at 0.75.
  EXPECT_EQ (control_drag_endpoint (grad, second, 1.0), 0.75 - E);
  EXPECT_EQ (second->left, 0.75 - E);
  EXPECT_EQ (control_drag_endpoint (grad, second, 0.6), 0.6);
  EXPECT_TRUE (grad->dirty);

  EXPECT_EQ (control_drag_midpoint (grad, second, 2.0), 1 - E);
  // A midpoint is limited by its own segment's ends, and the left one is at 0.6 since the drag
  // above.
  EXPECT_EQ (control_drag_midpoint (grad, second, 0.0), 0.6 + E);
  EXPECT_EQ (control_drag_midpoint (grad, second, 0.8), 0.8);
}

TEST_F (GradientSegments, CompressedBoundaryDragRescalesTheNeighbours)
{
  grad = make ({ { 0, 0.25, 0.5 }, { 0.5, 0.75, 1 } });
  GradSegment *second = nth (grad, 1);
  // The boundary goes from 0.5 to 0.25. The first segment shrinks to half, its midpoint with it.
  // The second grows from 0.5 to 0.75 wide, so its midpoint, 0.25 from the left before, is now
  // 0.375 from it, at 0.625.
  control_compress_left (grad, segment_selection_single (second), second, 0.25);
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.125, 0.25 }, { 0.25, 0.625, 1 } }));

  // It stops 2e-10 short of the far ends.
  control_compress_left (grad, segment_selection_single (second), second, -5);
  // Two margins leave room for the squeezed segment's midpoint, one margin from either end. The
  // second segment's midpoint stays halfway between 2e-10 and 1.
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 1e-10, 2e-10 }, { 2e-10, 0.5 + 1e-10, 1 } }));

  // A run left of the boundary is rescaled as one.
  grad_free_gradient (grad);
  grad = make ({ { 0, 0.1, 0.2 }, { 0.2, 0.3, 0.4 }, { 0.4, 0.7, 1 } });
  // Both segments of the run are stretched from 0..0.4 to 0..0.8, so every position in them
  // doubles, the inner boundary at 0.2 included. The segment on the right is squeezed from 0.6 to
  // 0.2 wide.
  control_compress_left (grad, SegmentSelection { nth (grad, 0), nth (grad, 1) }, nth (grad, 2), 0.8);
  EXPECT_THAT (positions (grad),
               PositionsNear (Positions{ { 0, 0.2, 0.4 }, { 0.4, 0.6, 0.8 }, { 0.8, 0.9, 1 } }));

  // A range away from the boundary counts as the boundary's segment alone.
  control_compress_left (grad, segment_selection_single (nth (grad, 0)), nth (grad, 2), 0.6);
  // Just the two segments that meet at 0.8 change. The selected first one keeps its positions,
  // because the selection does not reach the boundary.
  EXPECT_THAT (positions (grad),
               PositionsNear (Positions{ { 0, 0.2, 0.4 }, { 0.4, 0.5, 0.6 }, { 0.6, 0.8, 1 } }));
}

TEST_F (GradientSegments, MovingRunsStaysWithinTheNeighbours)
{
  // The only segment: just its midpoint moves, 1e-10 from either end.
  grad = make ({ { 0, 0.5, 1 } });
  SegmentSelection all = segment_selection_single (grad->segments);
  // The result is the distance really moved, which may be less than the one asked for.
  EXPECT_DOUBLE_EQ (control_move (grad, all, 0.2, false), 0.2);
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.7, 1 } }));
  // The midpoint stands at 0.7, so of the 5 asked for only 0.3 less the margin remains.
  EXPECT_NEAR (control_move (grad, all, 5, false), 0.3 - E, 1e-15);
  EXPECT_NEAR (grad->segments->middle, 1 - E, 1e-15);
  control_move (grad, all, -5, false);
  EXPECT_NEAR (grad->segments->middle, E, 1e-15);
  // With no neighbour to give way, the gradient's own ends stay at 0 and 1.
  EXPECT_EQ (grad->segments->left, 0);
  EXPECT_EQ (grad->segments->right, 1);

  // A middle segment moves as far as the neighbours' midpoints ...
  grad_free_gradient (grad);
  grad = make ({ { 0, 0.2, 0.4 }, { 0.4, 0.5, 0.6 }, { 0.6, 0.8, 1 } });
  SegmentSelection mid = segment_selection_single (nth (grad, 1));
  // The right end at 0.6 may go up to the neighbour's midpoint at 0.8 less the margin, so the
  // whole segment moves by 0.2 - E. The neighbours' midpoints stay where they are; only the shared
  // boundaries shift.
  EXPECT_NEAR (control_move (grad, mid, 0.5, false), 0.2 - E, 1e-15);
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.2, 0.6 - E },
                                                           { 0.6 - E, 0.7 - E, 0.8 - E },
                                                           { 0.8 - E, 0.8, 1 } }));
  // ... and with compression as far as their far ends, rescaling them.
  grad_free_gradient (grad);
  grad = make ({ { 0, 0.2, 0.4 }, { 0.4, 0.5, 0.6 }, { 0.6, 0.8, 1 } });
  // Taken anew, because the earlier selection points to segments that were just freed.
  mid = segment_selection_single (nth (grad, 1));
  // The left neighbour shrinks from 0.4 to 0.2 wide and its midpoint goes from 0.2 to 0.1. The
  // right one grows from 0.4 to 0.6 and its midpoint goes from 0.8 to 0.7.
  EXPECT_DOUBLE_EQ (control_move (grad, mid, -0.2, true), -0.2);
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.1, 0.2 }, { 0.2, 0.3, 0.4 },
                                                           { 0.4, 0.7, 1 } }));
  // The segment starts at 0.2 now and stops two margins from 0, which again leaves the squeezed
  // neighbour room for its midpoint.
  EXPECT_NEAR (control_move (grad, mid, -1, true), -0.2 + 2 * E, 1e-15);
  expect_chain (grad);
}

TEST_F (GradientSegments, SplitAtMidpoints)
{
  grad = make ({ { 0, 0.5, 1 } });
  SegmentSelection sel = segment_selection_single (grad->segments);
  gradient_segments_split_midpoint (grad, &sel);
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.25, 0.5 }, { 0.5, 0.75, 1 } }));
  GradSegment *a = grad->segments, *b = a->next;
  // The new boundary takes the colour halfway between black and white. Both segments store it, so
  // the gradient shows no jump there.
  EXPECT_EQ (rgba1 (a), (std::vector<double>{ 0.5, 0.5, 0.5, 1 }));
  EXPECT_EQ (rgba0 (b), (std::vector<double>{ 0.5, 0.5, 0.5, 1 }));
  EXPECT_EQ (rgba1 (b), (std::vector<double>{ 1, 1, 1, 1 }));
  // The selection grows to cover all the pieces, so a following operation works on the same span.
  EXPECT_EQ (sel.left, a);
  EXPECT_EQ (sel.right, b);
  // last_visited is where the next colour lookup starts searching, and it is cleared when the
  // chain is rebuilt.
  EXPECT_EQ (grad->last_visited, nullptr);
  EXPECT_TRUE (grad->dirty);

  // Every selected segment is split; types go along.
  b->type = SEGMENT_SINE;
  // Two segments become four. The last two come from b, so the sine type must turn up at the end.
  sel = SegmentSelection { a, b };
  gradient_segments_split_midpoint (grad, &sel);
  EXPECT_THAT (positions (grad),
               PositionsNear (Positions{ { 0, 0.125, 0.25 }, { 0.25, 0.375, 0.5 },
                                         { 0.5, 0.625, 0.75 }, { 0.75, 0.875, 1 } }));
  EXPECT_EQ (nth (grad, 3)->type, SEGMENT_SINE);
  EXPECT_EQ (sel.right, nth (grad, 3));
  expect_chain (grad);
}

TEST_F (GradientSegments, SplitUniformly)
{
  grad = make ({ { 0, 0.5, 1 } });
  // Opacity runs from 0 to 1 as well, so all four components differ between the two ends.
  set_colors (grad->segments, { 0, 0, 0, 0 }, { 0.9, 0.6, 0.3, 1 });
  SegmentSelection sel = segment_selection_single (grad->segments);
  gradient_segments_split_uniform (grad, &sel, 3);
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 1.0 / 6, 1.0 / 3 },
                                                           { 1.0 / 3, 0.5, 2.0 / 3 },
                                                           { 2.0 / 3, 5.0 / 6, 1 } }));
  // Compared exactly, unlike the thirds: the outer ends must not pick up rounding errors, or the
  // gradient would no longer cover 0 to 1.
  EXPECT_EQ (grad->segments->left, 0.0);
  EXPECT_EQ (nth (grad, 2)->right, 1.0);
  EXPECT_EQ (rgba0 (grad->segments), (std::vector<double>{ 0, 0, 0, 0 }));
  EXPECT_EQ (rgba1 (nth (grad, 2)), (std::vector<double>{ 0.9, 0.6, 0.3, 1 }));
  // One third of the way the red is 0.9 / 3 = 0.3, and at two thirds it is 0.6.
  EXPECT_NEAR (nth (grad, 1)->r0, 0.3, 1e-12);
  EXPECT_NEAR (nth (grad, 1)->r1, 0.6, 1e-12);
  EXPECT_EQ (sel.left, grad->segments);
  EXPECT_EQ (sel.right, nth (grad, 2));
  expect_chain (grad);
}

TEST_F (GradientSegments, DeleteJoinsTheNeighbours)
{
  grad = make ({ { 0, 0.2, 0.4 }, { 0.4, 0.5, 0.6 }, { 0.6, 0.8, 1 } });
  SegmentSelection sel = segment_selection_single (grad->segments);
  // With nothing to the left, the right neighbour is stretched back to 0: from 0.4..0.6 it becomes
  // 0..0.6, with its midpoint in the middle still.
  EXPECT_TRUE (gradient_segments_delete (grad, &sel));
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.3, 0.6 }, { 0.6, 0.8, 1 } }));
  // The deleted segment is gone, so the selection has to move to a surviving one.
  EXPECT_EQ (sel.left, grad->segments);
  expect_chain (grad);

  grad_free_gradient (grad);
  grad = make ({ { 0, 0.2, 0.4 }, { 0.4, 0.5, 0.6 }, { 0.6, 0.8, 1 } });
  sel = segment_selection_single (nth (grad, 1));
  // Neighbours on both sides meet at the deleted segment's midpoint, 0.5, and are rescaled to
  // reach it.
  EXPECT_TRUE (gradient_segments_delete (grad, &sel));
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.25, 0.5 }, { 0.5, 0.75, 1 } }));
  // Of the two survivors it is the right one that gets selected.
  EXPECT_EQ (sel.left, nth (grad, 1));

  // The last one: the left neighbour stretches to 1 and is selected.
  sel = segment_selection_single (nth (grad, 1));
  EXPECT_TRUE (gradient_segments_delete (grad, &sel));
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.5, 1 } }));
  EXPECT_EQ (sel.left, grad->segments);
  EXPECT_EQ (grad->segments->next, nullptr);

  // The whole gradient cannot go.
  grad->dirty = FALSE;
  EXPECT_FALSE (gradient_segments_delete (grad, &sel));
  EXPECT_FALSE (grad->dirty);
  EXPECT_NE (grad->segments, nullptr);
}

TEST_F (GradientSegments, RecenterAndRedistribute)
{
  grad = make ({ { 0, 0.05, 0.1 }, { 0.1, 0.11, 0.3 }, { 0.3, 0.9, 1 } });
  // Each midpoint goes to the centre of its own segment, for example (0.3 + 1) / 2 = 0.65. The
  // first segment is not selected and keeps 0.05.
  gradient_segments_recenter (grad, SegmentSelection { nth (grad, 1), nth (grad, 2) });
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.05, 0.1 }, { 0.1, 0.2, 0.3 },
                                                           { 0.3, 0.65, 1 } }));
  // The span 0 to 1 is shared out in three equal widths, whatever the widths were.
  gradient_segments_redistribute (grad, SegmentSelection { nth (grad, 0), nth (grad, 2) });
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 1.0 / 6, 1.0 / 3 },
                                                           { 1.0 / 3, 0.5, 2.0 / 3 },
                                                           { 2.0 / 3, 5.0 / 6, 1 } }));
  // Exact again: the last right end must be 1 itself, not a sum of thirds.
  EXPECT_EQ (nth (grad, 2)->right, 1.0);
}

TEST_F (GradientSegments, FlipMirrorsPositionsColoursAndDirections)
{
  grad = make ({ { 0, 0.1, 0.4 }, { 0.4, 0.8, 1 } });
  // The segments agree in colour and opacity at their boundary, while all the other ends differ,
  // so each end can be traced through the flip.
  set_colors (nth (grad, 0), { 1, 0, 0, 1 }, { 0, 1, 0, 0.5 });
  set_colors (nth (grad, 1), { 0, 1, 0, 0.5 }, { 0, 0, 1, 0 });
  // The first segment has a type and a colouring with a direction, the second has neither, so both
  // the swapped and the unchanged case are covered.
  nth (grad, 0)->type = SEGMENT_SPHERE_INCREASING;
  nth (grad, 0)->color = SEGMENT_HSV_CCW;
  nth (grad, 1)->type = SEGMENT_CURVED;
  nth (grad, 1)->color = SEGMENT_RGB;

  SegmentSelection sel = { nth (grad, 0), nth (grad, 1) };
  gradient_segments_flip (grad, &sel);
  // Over the span 0 to 1 every position p becomes 1 - p and the order reverses: 0.4, 0.8, 1 turns
  // into 0, 0.2, 0.6.
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.2, 0.6 }, { 0.6, 0.9, 1 } }));
  GradSegment *a = grad->segments, *b = a->next;
  // The former last segment comes first, with its two end colours exchanged.
  EXPECT_EQ (rgba0 (a), (std::vector<double>{ 0, 0, 1, 0 }));
  EXPECT_EQ (rgba1 (a), (std::vector<double>{ 0, 1, 0, 0.5 }));
  EXPECT_EQ (rgba1 (b), (std::vector<double>{ 1, 0, 0, 1 }));
  EXPECT_EQ (a->type, SEGMENT_CURVED);
  EXPECT_EQ (a->color, SEGMENT_RGB);
  // Read backwards, an increasing sphere is a decreasing one, and a counterclockwise hue turn is a
  // clockwise one.
  EXPECT_EQ (b->type, SEGMENT_SPHERE_DECREASING);
  EXPECT_EQ (b->color, SEGMENT_HSV_CW);
  // The ends of the selection are set again so that left still comes before right.
  EXPECT_EQ (sel.left, a);
  EXPECT_EQ (sel.right, b);
  expect_chain (grad);

  // Flipping part of a gradient mirrors within the part's span.
  SegmentSelection second = segment_selection_single (b);
  gradient_segments_flip (grad, &second);
  // Within the span 0.6 to 1 the midpoint goes from 0.9 to 0.6 + 1 - 0.9 = 0.7, and the first
  // segment is left as it was.
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.2, 0.6 }, { 0.6, 0.7, 1 } }));
  // The unselected neighbour must be linked to whatever now starts the flipped part.
  EXPECT_EQ (grad->segments->next, second.left);
  EXPECT_EQ (second.left->type, SEGMENT_SPHERE_INCREASING);
}

TEST_F (GradientSegments, ReplicateFitsCopiesIntoTheSpan)
{
  grad = make ({ { 0, 0.5, 1 } });
  set_colors (grad->segments, { 0.1, 0.2, 0.3, 0.4 }, { 0.5, 0.6, 0.7, 0.8 });
  grad->segments->type = SEGMENT_SINE;
  SegmentSelection sel = segment_selection_single (grad->segments);
  gradient_segments_replicate (grad, &sel, 2);
  // Each copy is the original scaled to half its width, so the midpoint 0.5 lands at 0.25 and at
  // 0.75.
  EXPECT_THAT (positions (grad), PositionsNear (Positions{ { 0, 0.25, 0.5 }, { 0.5, 0.75, 1 } }));
  for (GradSegment *s = grad->segments; s; s = s->next)
    {
      // Every copy carries both full end colours; the colours are repeated, not spread over the
      // copies.
      EXPECT_EQ (rgba0 (s), (std::vector<double>{ 0.1, 0.2, 0.3, 0.4 }));
      EXPECT_EQ (rgba1 (s), (std::vector<double>{ 0.5, 0.6, 0.7, 0.8 }));
      EXPECT_EQ (s->type, SEGMENT_SINE);
    }
  EXPECT_EQ (sel.left, grad->segments);
  EXPECT_EQ (sel.right, nth (grad, 1));

  // A run inside a gradient: three copies of [0.25, 1] stay inside it.
  grad_free_gradient (grad);
  // The second segment has its midpoint on its right end, a degenerate position that the copies
  // must keep.
  grad = make ({ { 0, 0.1, 0.25 }, { 0.25, 0.5, 0.5 }, { 0.5, 0.75, 1 } });
  sel = SegmentSelection { nth (grad, 1), nth (grad, 2) };
  gradient_segments_replicate (grad, &sel, 3);
  // The run is 0.75 wide, so each copy gets 0.25 and all distances shrink to a third. The inner
  // boundary at 0.5 lies 0.25 into the run and lands at 0.25 + 0.25 / 3 = 1/3 in the first copy.
  EXPECT_THAT (positions (grad),
               PositionsNear (Positions{ { 0, 0.1, 0.25 },
                                         { 0.25, 1.0 / 3, 1.0 / 3 }, { 1.0 / 3, 5.0 / 12, 0.5 },
                                         { 0.5, 7.0 / 12, 7.0 / 12 }, { 7.0 / 12, 2.0 / 3, 0.75 },
                                         { 0.75, 5.0 / 6, 5.0 / 6 }, { 5.0 / 6, 11.0 / 12, 1 } }));
  EXPECT_EQ (segment_selection_count (sel), 6);
  // The segment before the run is not copied, so the selection starts at index 1 as before.
  EXPECT_EQ (sel.left, nth (grad, 1));
  expect_chain (grad);
}

TEST_F (GradientSegments, BlendingAndLoadingEndpointColours)
{
  grad = make ({ { 0, 0.25, 0.5 }, { 0.5, 0.6, 0.75 }, { 0.75, 0.9, 1 } });
  // The colours do not match at the boundaries, so it shows which side each function reads or
  // writes.
  set_colors (nth (grad, 0), { 1, 0, 0, 1 }, { 0, 0, 0, 0 });
  set_colors (nth (grad, 1), { 0.3, 0.3, 0.3, 0.3 }, { 0.4, 0.4, 0.4, 0.4 });
  set_colors (nth (grad, 2), { 0, 0, 0, 0.5 }, { 0, 0, 1, 0 });
  SegmentSelection sel = { nth (grad, 1), nth (grad, 2) };

  // The neighbours wrap around the gradient's ends.
  double c[4];
  // The segment before the selection is the first one, and its right end colour is what counts.
  gradient_segments_left_neighbor_color (grad, sel, c);
  EXPECT_EQ (std::vector<double> (c, c + 4), (std::vector<double>{ 0, 0, 0, 0 }));
  // Nothing follows the selection, so the left end colour of the gradient's first segment is
  // taken.
  gradient_segments_right_neighbor_color (grad, sel, c);
  EXPECT_EQ (std::vector<double> (c, c + 4), (std::vector<double>{ 1, 0, 0, 1 }));
  SegmentSelection first = segment_selection_single (nth (grad, 0));
  gradient_segments_left_neighbor_color (grad, first, c);
  EXPECT_EQ (std::vector<double> (c, c + 4), (std::vector<double>{ 0, 0, 1, 0 }));

  // Colours only, by position over [0.5, 1]; opacity stays.
  gradient_segments_blend_colors (grad, sel);
  // The boundary at 0.75 is halfway through the selected span, so it gets the mean of grey 0.3 and
  // blue: 0.15, 0.15, 0.65. The opacities 0.4 and 0.5 remain and still differ there.
  expect_near (rgba0 (nth (grad, 1)), { 0.3, 0.3, 0.3, 0.3 });
  expect_near (rgba1 (nth (grad, 1)), { 0.15, 0.15, 0.65, 0.4 });
  expect_near (rgba0 (nth (grad, 2)), { 0.15, 0.15, 0.65, 0.5 });
  expect_near (rgba1 (nth (grad, 2)), { 0, 0, 1, 0 });
  // Opacity only.
  gradient_segments_blend_opacity (grad, sel);
  // The opacity runs from 0.3 to 0 across the span, which makes 0.15 on both sides of the
  // boundary. The colours blended before stay.
  expect_near (rgba1 (nth (grad, 1)), { 0.15, 0.15, 0.65, 0.15 });
  expect_near (rgba0 (nth (grad, 2)), { 0.15, 0.15, 0.65, 0.15 });

  // Loading the left end re-blends the whole selection to the kept right end.
  const double white[4] = { 1, 1, 1, 1 };
  gradient_segments_load_left (grad, sel, white);
  expect_near (rgba0 (nth (grad, 1)), { 1, 1, 1, 1 });
  // Halfway between the white just loaded and the transparent blue at the right end, opacity
  // included.
  expect_near (rgba1 (nth (grad, 1)), { 0.5, 0.5, 1, 0.5 });
  expect_near (rgba1 (nth (grad, 2)), { 0, 0, 1, 0 });
  const double red[4] = { 1, 0, 0, 1 };
  gradient_segments_load_right (grad, sel, red);
  expect_near (rgba1 (nth (grad, 2)), { 1, 0, 0, 1 });
  // Now the white left end is the kept one, and the middle lies between white and red.
  expect_near (rgba0 (nth (grad, 2)), { 1, 0.5, 0.5, 1 });
  EXPECT_TRUE (grad->dirty);

  // A selection of no width takes the ends as they are.
  grad_free_gradient (grad);
  grad = make ({ { 0, 0.5, 1 }, { 1, 1, 1 } });
  SegmentSelection thin = segment_selection_single (nth (grad, 1));
  // The selection runs from 1 to 1, so a share of its width would be a division by 0.
  gradient_segments_load_left (grad, thin, red);
  EXPECT_EQ (rgba0 (nth (grad, 1)), (std::vector<double>{ 1, 0, 0, 1 }));
  // The right end keeps the white it was created with.
  EXPECT_EQ (rgba1 (nth (grad, 1)), (std::vector<double>{ 1, 1, 1, 1 }));
}

TEST_F (GradientSegments, TypesOfTheSelectionAndCancellingWithACopy)
{
  grad = make ({ { 0, 0.25, 0.5 }, { 0.5, 0.75, 1 } });
  SegmentSelection all = { nth (grad, 0), nth (grad, 1) };
  EXPECT_EQ (gradient_segments_common_blending (all), SEGMENT_LINEAR);
  nth (grad, 1)->type = SEGMENT_CURVED;
  // -1 stands for a mixed selection; it is not a blending type.
  EXPECT_EQ (gradient_segments_common_blending (all), -1);
  gradient_segments_set_blending (grad, all, SEGMENT_SINE);
  gradient_segments_set_coloring (grad, all, SEGMENT_HSV_CW);
  EXPECT_EQ (gradient_segments_common_blending (all), SEGMENT_SINE);
  EXPECT_EQ (gradient_segments_common_coloring (all), SEGMENT_HSV_CW);

  // An endpoint dialog keeps a copy and puts it back on Cancel.
  SegmentSelection second = segment_selection_single (nth (grad, 1));
  // Taken before the colour is changed, so that it holds the state to go back to.
  GradSegment *copy = gradient_segments_copy (second);
  const double red[4] = { 1, 0, 0, 1 };
  gradient_segments_load_left (grad, second, red);
  // The copy itself is linked into the chain, as the pointer checks below show. It belongs to the
  // gradient from here on and must not be freed separately.
  gradient_segments_replace (grad, &second, copy);
  EXPECT_EQ (second.left, copy);
  EXPECT_EQ (grad->segments->next, copy);
  // Black again: the red loaded in between went with the replaced segment.
  EXPECT_EQ (rgba0 (copy), (std::vector<double>{ 0, 0, 0, 1 }));
  EXPECT_EQ (copy->type, SEGMENT_SINE);
  expect_chain (grad);
}
