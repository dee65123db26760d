// Segment operations of the gradient editor, on a gradient and a selection.

#include "resources/gradient_segments.h"

#include "config/vesk_check.h"

#include <cmath>
#include <vector>

namespace {

// Edits runs of segments in a gradient, a doubly linked chain in which two neighbours each store
// their shared boundary, so an edit that moves a boundary has to write both copies. Position edits
// rescale runs through control_compress_range, and colour re-blending ends in control_blend.
// Flips, replicas and uniform splits build a fresh chain and hand it to gradient_segments_replace,
// which frees the old run and updates the selection. After such a call pointers to the old
// segments are dead, and the caller must go on with the updated selection. EPSILON is the gap that
// keeps a dragged handle off the positions around it.
constexpr double EPSILON = 1e-10;

// Runs fn over the segments of the selection, in order.  The next segment
// is taken before fn runs, so fn may insert segments after the one it is
// given.
template <typename Fn>
void for_each_selected (SegmentSelection sel, Fn fn)
{
  // left must not be null, since it is read before any test, and right should be left or follow
  // it. If right is never met, the walk ends at the last segment of the chain.
  for (GradSegment *seg = sel.left;;)
    {
      GradSegment *next = seg->next;
      // Decided before fn runs because fn may free seg, as the uniform split does through
      // gradient_segments_replace.
      bool last = seg == sel.right;
      fn (seg);
      if (last || !next)
        break;
      seg = next;
    }
}

void left_color (const GradSegment *seg, double rgba[4])
{
  rgba[0] = seg->r0, rgba[1] = seg->g0, rgba[2] = seg->b0, rgba[3] = seg->a0;
}

void right_color (const GradSegment *seg, double rgba[4])
{
  rgba[0] = seg->r1, rgba[1] = seg->g1, rgba[2] = seg->b1, rgba[3] = seg->a1;
}

GradSegment *copy_segment (const GradSegment *seg)
{
  GradSegment *copy = new GradSegment (*seg);
  // The copied links still point into the source chain; clearing them makes the copy a detached
  // segment that its caller owns.
  copy->prev = copy->next = nullptr;
  return copy;
}

// Appends seg to the chain whose ends are *first and *last.
void chain_append (GradSegment **first, GradSegment **last, GradSegment *seg)
{
  seg->prev = *last;
  seg->next = nullptr;
  // An empty chain has a null *last, and then seg becomes the first segment as well as the last.
  if (*last)
    (*last)->next = seg;
  else
    *first = seg;
  *last = seg;
}

// Whether `to` is `from` or follows it in the chain.
bool chain_reaches (const GradSegment *from, const GradSegment *to)
{
  // Compares addresses rather than positions, so segments with equal or disordered positions
  // cannot mislead it. A null `from` gives false.
  for (; from; from = from->next)
    if (from == to)
      return true;
  return false;
}

// Mirroring a segment reverses the direction in which its blend runs, so the two spherical types
// trade places; other types pass through unchanged. gradient_segments_flip relies on this, and on
// swapped_coloring for the hue direction.
int swapped_blending (int type)
{
  if (type == SEGMENT_SPHERE_INCREASING)
    return SEGMENT_SPHERE_DECREASING;
  if (type == SEGMENT_SPHERE_DECREASING)
    return SEGMENT_SPHERE_INCREASING;
  return type;
}

int swapped_coloring (int color)
{
  if (color == SEGMENT_HSV_CCW)
    return SEGMENT_HSV_CW;
  if (color == SEGMENT_HSV_CW)
    return SEGMENT_HSV_CCW;
  return color;
}

} // namespace

SegmentSelection segment_selection_single (GradSegment *seg)
{
  return SegmentSelection { seg, seg };
}

void segment_selection_extend (SegmentSelection *sel, GradSegment *seg, double pos)
{
  // The selection can shrink as well as grow. With 0.2 to 0.6 selected, pos 0.9 moves the right
  // end outwards, while pos 0.5 moves it inwards, being 0.1 from the right and 0.3 from the left.
  // A tie moves the right end.
  if (std::fabs (pos - sel->right->right) <= std::fabs (pos - sel->left->left))
    sel->right = seg;
  else
    sel->left = seg;
}

// The result is at least 1, because the walk visits left before it tests for the end.
// gradient_segments_redistribute divides by it.
int segment_selection_count (SegmentSelection sel)
{
  int n = 0;
  for_each_selected (sel, [&n] (GradSegment *) { n++; });
  return n;
}

void control_closest_handle (Gradient *grad, double pos, GradSegment **seg, int *kind)
{
  GradSegment *s = seg_get_segment_at (grad, pos);
  vesk_return_if_fail (s != nullptr);
  // Each half of the segment is a contest between its midpoint and the end on that side. In a
  // segment from 0 to 1 with its middle at 0.5, pos 0.2 gives this segment's endpoint and 0.3 its
  // midpoint, while 0.8 gives the endpoint of the next segment, or null after the last. A tie goes
  // to the midpoint in the left half and to the endpoint in the right half.
  if (pos < s->middle)
    {
      *seg = s;
      *kind = std::fabs (pos - s->left) < std::fabs (pos - s->middle) ? GRAD_HANDLE_ENDPOINT
                                                                        : GRAD_HANDLE_MIDPOINT;
    }
  else if (std::fabs (pos - s->right) > std::fabs (pos - s->middle))
    {
      *seg = s;
      *kind = GRAD_HANDLE_MIDPOINT;
    }
  else
    {
      *seg = s->next;
      *kind = GRAD_HANDLE_ENDPOINT;
    }
}

double control_drag_midpoint (Gradient *grad, GradSegment *seg, double pos)
{
  // Only the midpoint moves. In a segment from 0.2 to 0.6, pos 0.7 is held at 0.6 - 1e-10, so the
  // midpoint never lands on an end.
  if (pos > seg->right - EPSILON)
    seg->middle = seg->right - EPSILON;
  else if (pos < seg->left + EPSILON)
    seg->middle = seg->left + EPSILON;
  else
    seg->middle = pos;
  grad->dirty = TRUE;
  return seg->middle;
}

double control_drag_endpoint (Gradient *grad, GradSegment *seg, double pos)
{
  // The first segment's left is the gradient's own end, which has no second owner and must not be
  // dragged.
  vesk_return_val_if_fail (seg->prev != nullptr, seg->left);
  double boundary;
  if (pos > seg->middle - EPSILON)
    boundary = seg->middle - EPSILON;
  else if (pos < seg->prev->middle + EPSILON)
    boundary = seg->prev->middle + EPSILON;
  else
    boundary = pos;
  // Both copies of the boundary change together, otherwise a gap or an overlap would open between
  // the two segments. Their midpoints stay where they are, which is why the limits above are
  // midpoints.
  seg->left = seg->prev->right = boundary;
  grad->dirty = TRUE;
  return boundary;
}

void control_compress_left (Gradient *grad, SegmentSelection range, GradSegment *seg, double pos)
{
  vesk_return_if_fail (seg->prev != nullptr);
  GradSegment *range_l = range.left, *range_r = range.right;
  // Tests by position whether seg's boundary lies in the range or at its ends. A range from 0.2 to
  // 0.6 and a seg from 0.8 to 1.0 fail, so seg alone becomes the range. A seg that directly
  // follows the range passes, its left being the range's right end.
  if (range_l->left > seg->left || (range_r->right < seg->right && range_r->next != seg))
    range_l = range_r = seg;
  // Positions from a file need not follow the chain; the chain decides.
  if (!chain_reaches (range_l, seg) || !(chain_reaches (seg, range_r) || range_r->next == seg))
    range_l = range_r = seg;

  // The boundary must leave each segment squeezed on its left a width of 2e-10, one EPSILON on
  // either side of a midpoint. With three segments between range_l and seg, lower is 6e-10 above
  // the range's left. When seg starts the range, its predecessor is the one that gives way.
  double lower;
  if (seg == range_l)
    lower = seg->prev->left + 2.0 * EPSILON;
  else
    {
      int k = 0;
      for (GradSegment *s = range_l; s != seg; s = s->next)
        k++;
      lower = range_l->left + 2.0 * k * EPSILON;
    }
  double upper;
  if (range_r->next == seg)
    upper = seg->right - 2.0 * EPSILON;
  else
    {
      // Starts at 1 to count seg itself, then adds the segments after it up to range_r.
      int k = 1;
      for (GradSegment *s = seg; s != range_r && s->next; s = s->next)
        k++;
      upper = range_r->right - 2.0 * k * EPSILON;
    }
  // The lower limit is applied last, so it wins if there is too little room for both.
  if (pos > upper)
    pos = upper;
  if (pos < lower)
    pos = lower;

  // The two calls work on separate segments that meet at pos: this one ends the left side there
  // and the next one starts the right side there. Both are needed to keep the two copies of the
  // boundary equal.
  if (seg == range_l)
    control_compress_range (seg->prev, seg->prev, seg->prev->left, pos);
  else
    control_compress_range (range_l, seg->prev, range_l->left, pos);

  if (range_r->next == seg)
    control_compress_range (seg, seg, pos, seg->right);
  else
    control_compress_range (seg, range_r, pos, range_r->right);
  grad->dirty = TRUE;
}

double control_move (Gradient *grad, SegmentSelection range, double delta, bool compress)
{
  GradSegment *range_l = range.left, *range_r = range.right;
  bool first = range_l->prev == nullptr;
  bool last = range_r->next == nullptr;

  // Limits for the moving edge. For a run from 0.4 to 0.6 whose right neighbour spans 0.6 to 1.0
  // with its middle at 0.8, a delta of 0.5 is cut to just under 0.2 without compress and to just
  // under 0.4 with it.
  double lower, upper;
  if (!compress)
    {
      lower = (first ? range_l->left : range_l->prev->middle) + EPSILON;
      upper = (last ? range_r->right : range_r->next->middle) - EPSILON;
    }
  else
    {
      lower = first ? range_l->left + EPSILON : range_l->prev->left + 2.0 * EPSILON;
      upper = last ? range_r->right - EPSILON : range_r->next->right - 2.0 * EPSILON;
    }

  if (delta >= 0.0)
    {
      // A run that reaches the gradient's end keeps that end fixed, so the last segment's midpoint
      // is the first thing to hit the limit. The other direction does the same with the first
      // segment.
      double edge = last ? range_r->middle : range_r->right;
      if (edge + delta > upper)
        delta = upper - edge;
    }
  else
    {
      double edge = first ? range_l->middle : range_l->left;
      if (edge + delta < lower)
        delta = lower - edge;
    }

  // The links are tested rather than the selection's ends, so only the outer ends of the whole
  // gradient stay put; boundaries inside the run move in both of their copies.
  for_each_selected (range, [delta] (GradSegment *seg) {
    if (seg->prev)
      seg->left += delta;
    seg->middle += delta;
    if (seg->next)
      seg->right += delta;
  });

  if (!compress)
    {
      // The neighbours still hold the old boundaries; without compress only that facing edge
      // follows the run.
      if (!first)
        range_l->prev->right = range_l->left;
      if (!last)
        range_r->next->left = range_r->right;
    }
  else
    {
      // Each neighbour keeps its far end and is rescaled whole, so its midpoint keeps its relative
      // place.
      if (!first)
        control_compress_range (range_l->prev, range_l->prev, range_l->prev->left, range_l->left);
      if (!last)
        control_compress_range (range_r->next, range_r->next, range_r->right, range_r->next->right);
    }
  grad->dirty = TRUE;
  return delta;
}

// Leaves the facing edges of the segments outside the run and the dirty flag to the caller.
void control_compress_range (GradSegment *first, GradSegment *last, double new_l, double new_r)
{
  // Saved first because the loop overwrites these very fields. Mapping 0.2 to 0.6 onto 0.2 to 0.4
  // gives a scale of 0.5, and a midpoint at 0.3 goes to 0.25.
  double orig_l = first->left;
  double orig_r = last->right;
  // A run of no width has no proportions to keep: it is stretched from its
  // left end instead of producing 0/0.
  double scale = orig_r != orig_l ? (new_r - new_l) / (orig_r - orig_l) : 0.0;
  for_each_selected (SegmentSelection { first, last }, [&] (GradSegment *seg) {
    seg->left = new_l + (seg->left - orig_l) * scale;
    seg->middle = new_l + (seg->middle - orig_l) * scale;
    seg->right = new_l + (seg->right - orig_l) * scale;
  });
  // With a scale of 0 the loop has put every position at new_l, so the last segment alone takes up
  // the new width.
  if (orig_r == orig_l)
    last->right = new_r;
}

void control_blend (Gradient *grad, SegmentSelection sel, const double start[4],
                    const double end[4], bool colors, bool opacity)
{
  double left = sel.left->left;
  double width = sel.right->right - left;
  for_each_selected (sel, [&] (GradSegment *seg) {
    double *ends[2][4] = { { &seg->r0, &seg->g0, &seg->b0, &seg->a0 },
                           { &seg->r1, &seg->g1, &seg->b1, &seg->a1 } };
    // Each end is coloured by its own position, so neighbours agree at a shared boundary. With red
    // going from 0 to 1 over 0 to 1, segments meeting at 0.25 both get 0.25 there. Midpoints play
    // no part.
    double positions[2] = { seg->left, seg->right };
    for (int e = 0; e < 2; e++)
      for (int c = 0; c < 4; c++)
        {
          if ((c < 3 && !colors) || (c == 3 && !opacity))
            continue;
          // A selection of no width takes the start at its left ends and
          // the end at its right ends.
          *ends[e][c] = width != 0.0 ? start[c] + (end[c] - start[c]) * (positions[e] - left) / width
                                     : (e == 0 ? start[c] : end[c]);
        }
  });
  grad->dirty = TRUE;
}

void gradient_segments_set_blending (Gradient *grad, SegmentSelection sel, int type)
{
  for_each_selected (sel, [type] (GradSegment *seg) { seg->type = type; });
  grad->dirty = TRUE;
}

void gradient_segments_set_coloring (Gradient *grad, SegmentSelection sel, int color)
{
  for_each_selected (sel, [color] (GradSegment *seg) { seg->color = color; });
  grad->dirty = TRUE;
}

int gradient_segments_common_blending (SegmentSelection sel)
{
  // Starts from the first segment's value. After a mismatch it holds -1, and later segments with
  // other values leave it so.
  int type = sel.left->type;
  for_each_selected (sel, [&type] (GradSegment *seg) {
    if (seg->type != type)
      type = -1;
  });
  return type;
}

int gradient_segments_common_coloring (SegmentSelection sel)
{
  int color = sel.left->color;
  for_each_selected (sel, [&color] (GradSegment *seg) {
    if (seg->color != color)
      color = -1;
  });
  return color;
}

void gradient_segments_left_neighbor_color (Gradient *grad, SegmentSelection sel, double rgba[4])
{
  // When the whole gradient is selected, this is the selection's own right end colour; the right
  // neighbour's colour is then likewise its own left one.
  right_color (sel.left->prev ? sel.left->prev : seg_last_in_chain (grad->segments), rgba);
}

void gradient_segments_right_neighbor_color (Gradient *grad, SegmentSelection sel, double rgba[4])
{
  left_color (sel.right->next ? sel.right->next : grad->segments, rgba);
}

void gradient_segments_load_left (Gradient *grad, SegmentSelection sel, const double rgba[4])
{
  // A copy, because control_blend writes the segments' colours while it still reads start and end.
  double end[4];
  right_color (sel.right, end);
  control_blend (grad, sel, rgba, end, true, true);
}

void gradient_segments_load_right (Gradient *grad, SegmentSelection sel, const double rgba[4])
{
  double start[4];
  left_color (sel.left, start);
  control_blend (grad, sel, start, rgba, true, true);
}

// Passes all four components, but with opacity off control_blend leaves every alpha as it was;
// gradient_segments_blend_opacity is the reverse.
void gradient_segments_blend_colors (Gradient *grad, SegmentSelection sel)
{
  double start[4], end[4];
  left_color (sel.left, start);
  right_color (sel.right, end);
  control_blend (grad, sel, start, end, true, false);
}

void gradient_segments_blend_opacity (Gradient *grad, SegmentSelection sel)
{
  double start[4], end[4];
  left_color (sel.left, start);
  right_color (sel.right, end);
  control_blend (grad, sel, start, end, false, true);
}

void gradient_segments_split_midpoint (Gradient *grad, SegmentSelection *sel)
{
  GradSegment *last_new = sel->right;
  for_each_selected (*sel, [&] (GradSegment *seg) {
    double r, g, b, a;
    // Sampled before seg changes, so both halves meet in the colour the gradient showed at the
    // midpoint. A segment from 0 to 1 with its middle at 0.3 becomes 0 to 0.3 and 0.3 to 1, with
    // midpoints at 0.15 and 0.65.
    grad_get_gradient_color_at (grad, seg->middle, &r, &g, &b, &a);

    GradSegment *n = seg_new_segment ();
    n->left = seg->middle;
    n->right = seg->right;
    n->middle = (n->left + n->right) * 0.5;
    n->r0 = r, n->g0 = g, n->b0 = b, n->a0 = a;
    n->r1 = seg->r1, n->g1 = seg->g1, n->b1 = seg->b1, n->a1 = seg->a1;
    n->type = seg->type;
    n->color = seg->color;

    seg->r1 = r, seg->g1 = g, seg->b1 = b, seg->a1 = a;
    seg->right = n->left;
    seg->middle = (seg->left + seg->right) * 0.5;

    n->prev = seg;
    n->next = seg->next;
    if (seg->next)
      seg->next->prev = n;
    seg->next = n;
    last_new = n;
  });
  // The left end needs no update, since each old segment stays in the chain as its own left half.
  sel->right = last_new;
  grad->last_visited = nullptr;
  grad->dirty = TRUE;
}

void gradient_segments_split_uniform (Gradient *grad, SegmentSelection *sel, int parts)
{
  vesk_return_if_fail (parts >= 1);
  GradSegment *new_left = nullptr, *new_right = nullptr;
  for_each_selected (*sel, [&] (GradSegment *seg) {
    GradSegment *first = nullptr, *last = nullptr;
    for (int i = 0; i < parts; i++)
      {
        GradSegment *piece = seg_new_segment ();
        // Splitting 0.2 to 0.5 into 3 gives pieces starting at 0.2, 0.3 and 0.4. Colours are
        // sampled while seg is still in the gradient, and the piece is not linked in yet.
        piece->left = seg->left + i * (seg->right - seg->left) / parts;
        piece->right = seg->left + (i + 1) * (seg->right - seg->left) / parts;
        piece->middle = (piece->left + piece->right) / 2.0;
        grad_get_gradient_color_at (grad, piece->left, &piece->r0, &piece->g0, &piece->b0,
                                    &piece->a0);
        grad_get_gradient_color_at (grad, piece->right, &piece->r1, &piece->g1, &piece->b1,
                                    &piece->a1);
        piece->type = seg->type;
        piece->color = seg->color;
        chain_append (&first, &last, piece);
      }
    // The outer ends are copied from seg, so rounding cannot part them from the neighbours and a
    // lookup exactly on a boundary cannot change the end colours.
    first->left = seg->left;
    first->r0 = seg->r0, first->g0 = seg->g0, first->b0 = seg->b0, first->a0 = seg->a0;
    last->right = seg->right;
    last->r1 = seg->r1, last->g1 = seg->g1, last->b1 = seg->b1, last->a1 = seg->a1;

    SegmentSelection one = segment_selection_single (seg);
    // Frees seg and clears the search hint, so the sampling for the next segment does not start
    // from a dead one. Afterwards `one` spans the pieces.
    gradient_segments_replace (grad, &one, first);
    if (!new_left)
      new_left = one.left;
    new_right = one.right;
  });
  sel->left = new_left;
  sel->right = new_right;
  grad->last_visited = nullptr;
  grad->dirty = TRUE;
}

gboolean gradient_segments_delete (Gradient *grad, SegmentSelection *sel)
{
  GradSegment *p = sel->left->prev;
  GradSegment *q = sel->right->next;
  if (!p && !q)
    return FALSE;

  // The point where the neighbours meet. Deleting 0.4 to 0.6 joins them at 0.5; with no left
  // neighbour the right one is stretched down to 0, and with no right neighbour the left one up to
  // 1.
  double join = !p ? 0.0 : !q ? 1.0 : (sel->left->left + sel->right->right) * 0.5;
  if (p)
    control_compress_range (p, p, p->left, join);
  if (q)
    control_compress_range (q, q, join, q->right);

  // Cuts the chain behind the selection so that the free stops there and leaves q alone.
  sel->right->next = nullptr;
  seg_free_segments (sel->left);
  if (p)
    p->next = q;
  else
    grad->segments = q;
  if (q)
    q->prev = p;

  *sel = segment_selection_single (q ? q : p);
  grad->last_visited = nullptr;
  grad->dirty = TRUE;
  return TRUE;
}

void gradient_segments_recenter (Gradient *grad, SegmentSelection sel)
{
  for_each_selected (sel, [] (GradSegment *seg) { seg->middle = (seg->left + seg->right) * 0.5; });
  grad->dirty = TRUE;
}

void gradient_segments_redistribute (Gradient *grad, SegmentSelection sel)
{
  // The span and the count are taken before the loop, which overwrites them. Three segments over
  // 0.1 to 0.7 get boundaries at 0.3 and 0.5; the outer ends are restored afterwards to undo
  // rounding.
  double left = sel.left->left, right = sel.right->right;
  int n = segment_selection_count (sel);
  int i = 0;
  for_each_selected (sel, [&] (GradSegment *seg) {
    seg->left = left + i * (right - left) / n;
    seg->right = left + (i + 1) * (right - left) / n;
    seg->middle = (seg->left + seg->right) / 2.0;
    i++;
  });
  sel.left->left = left;
  sel.right->right = right;
  grad->dirty = TRUE;
}

void gradient_segments_flip (Gradient *grad, SegmentSelection *sel)
{
  double left = sel->left->left, right = sel->right->right;
  GradSegment *first = nullptr, *last = nullptr;
  // Walks backwards while appending forwards, which reverses the order. A position x goes to left
  // + right - x: in a span of 0.2 to 0.8, a segment from 0.2 to 0.4 with its middle at 0.25
  // becomes 0.6 to 0.8 with its middle at 0.75.
  for (GradSegment *old = sel->right; old; old = old->prev)
    {
      GradSegment *seg = seg_new_segment ();
      seg->left = (left + right) - old->right;
      seg->middle = (left + right) - old->middle;
      seg->right = (left + right) - old->left;
      seg->r0 = old->r1, seg->g0 = old->g1, seg->b0 = old->b1, seg->a0 = old->a1;
      seg->r1 = old->r0, seg->g1 = old->g0, seg->b1 = old->b0, seg->a1 = old->a0;
      seg->type = swapped_blending (old->type);
      seg->color = swapped_coloring (old->color);
      chain_append (&first, &last, seg);
      if (old == sel->left)
        break;
    }
  first->left = left;
  last->right = right;
  gradient_segments_replace (grad, sel, first);
  grad->dirty = TRUE;
}

void gradient_segments_replicate (Gradient *grad, SegmentSelection *sel, int times)
{
  vesk_return_if_fail (times >= 1);
  double left = sel->left->left, right = sel->right->right;
  GradSegment *first = nullptr, *last = nullptr;
  for (int k = 0; k < times; k++)
    for_each_selected (*sel, [&] (GradSegment *old) {
      GradSegment *seg = copy_segment (old);
      // Shrinks the offset from the span's left by `times` and shifts it by k shares of the width.
      // Two copies of a run over 0 to 1 with a boundary at 0.4 have boundaries at 0.2, 0.5 and
      // 0.7.
      seg->left = (old->left - left) / times + left + k * (right - left) / times;
      seg->middle = (old->middle - left) / times + left + k * (right - left) / times;
      seg->right = (old->right - left) / times + left + k * (right - left) / times;
      chain_append (&first, &last, seg);
    });
  first->left = left;
  last->right = right;
  gradient_segments_replace (grad, sel, first);
  grad->dirty = TRUE;
}

GradSegment *gradient_segments_copy (SegmentSelection sel)
{
  // Positions are kept, so the chain fits back into the same span. The caller owns it until it is
  // passed to gradient_segments_replace.
  GradSegment *first = nullptr, *last = nullptr;
  for_each_selected (sel, [&] (GradSegment *seg) { chain_append (&first, &last, copy_segment (seg)); });
  return first;
}

void gradient_segments_replace (Gradient *grad, SegmentSelection *sel, GradSegment *chain)
{
  vesk_return_if_fail (chain != nullptr);
  // Read before the free, as the selected segments hold the only links used to find both
  // neighbours. The chain must be separate from the selection and should cover the same span,
  // because no positions are adjusted here.
  GradSegment *before = sel->left->prev;
  GradSegment *after = sel->right->next;
  GradSegment *chain_last = seg_last_in_chain (chain);

  sel->right->next = nullptr;
  seg_free_segments (sel->left);

  chain->prev = before;
  if (before)
    before->next = chain;
  else
    grad->segments = chain;
  chain_last->next = after;
  if (after)
    after->prev = chain_last;

  sel->left = chain;
  sel->right = chain_last;
  // The hint may point at one of the segments just freed.
  grad->last_visited = nullptr;
}
