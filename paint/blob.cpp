// Span blobs: construction from polygons and nib shapes, convex hulls.

#include "paint/blob.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

// Builds shapes as one span per row by completing rows whose edges are only partly known. The
// polygon and nib functions reduce an outline to points marked left or right, and blob_from_points
// enters these in the rows and in a parallel vector of edge flags. blob_fill then completes the
// end rows and interpolates the gaps; the convex path first clears the flags of dented points so
// that the same fill bridges them. The flag vector needs one entry per row, and filling changes
// it. New blobs belong to the caller, who releases them with blob_free.
static constexpr int ELLIPSE_SHIFT = 16;
static constexpr int TABLE_SIZE = 256;

static bool row_empty (const BlobSpan &span)
{
  return span.left > span.right;
}

// Rounding divisions of exact integer ratios (b > 0).
static std::int64_t floor_div (std::int64_t a, std::int64_t b)
{
  // Integer division truncates toward zero, so a negative inexact quotient comes out one too high:
  // -3 / 2 gives -1 and is lowered to -2.
  std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

static std::int64_t ceil_div (std::int64_t a, std::int64_t b)
{
  // Truncation already rounds negative quotients up, so only a positive inexact one is raised: 3 /
  // 2 gives 1 and becomes 2.
  std::int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

// Interpolates one side over the rows that lack its flag.
static void fill_side (InkBlob *blob, const std::vector<int> &edges, int first, int last,
                       int flag, bool left)
{
  // Row first serves as the first anchor, so its value on this side must already be valid;
  // blob_fill sees to that by completing both end rows beforehand.
  int known = first;
  for (int k = first + 1; k <= last; k++)
    {
      if (edges[k] & flag)
        {
          known = k;
          continue;
        }
      int next = k + 1;
      while (next <= last && !(edges[next] & flag))
        next++;
      if (next > last)
        break;
      int from = left ? blob->data[known].left : blob->data[known].right;
      int to = left ? blob->data[next].left : blob->data[next].right;
      for (int row = k; row < next; row++)
        {
          // The product is formed in 64 bits so that long gaps with wide steps do not overflow.
          // Going from 10 at row 0 to 13 at row 2, row 1 becomes 10 + 2 = 12 on the left but 10 +
          // 1 = 11 on the right, so rounding keeps the span within the straight edges.
          std::int64_t num = std::int64_t (to - from) * (row - known);
          std::int64_t den = next - known;
          int v = static_cast<int> (from + (left ? ceil_div (num, den) : floor_div (num, den)));
          if (left)
            blob->data[row].left = v;
          else
            blob->data[row].right = v;
        }
      known = next;
      k = next;
    }
}

// The convex chain of one side: points that turn the wrong way lose their
// flag.  The chain starts with the horizontal segment across the first
// flagged row, so that row always stays.
static void convex_side (InkBlob *blob, std::vector<int> &edges, int first, int last, bool left)
{
  const int flag = left ? BLOB_LEFT : BLOB_RIGHT;
  struct Point { int x, y; };
  auto at = [&] (int row) {
    return Point { left ? blob->data[row].left : blob->data[row].right, row };
  };
  std::vector<Point> chain;
  // This extra point is a guard at the bottom of the chain: the size test below stops before it or
  // the first row's own point could be popped.
  chain.push_back ({ left ? blob->data[first].right : blob->data[first].left, first });
  chain.push_back (at (first));
  for (int k = first + 1; k <= last; k++)
    {
      if (!(edges[k] & flag))
        continue;
      Point p = at (k);
      while (chain.size () > 2)
        {
          // The sign of the cross product tells which way the side bends at b. For left edges 0,
          // 5, 0 on rows 0, 1, 2 it is -5 * 1 - 5 * 1 = -10, a dent, so row 1 is dropped; with -5
          // in the middle it is +10 and the row stays. Collinear points give 0 and are kept.
          // Dropping b can expose a dent one point further back, hence the loop.
          Point a = chain[chain.size () - 2], b = chain.back ();
          std::int64_t dx0 = b.x - a.x, dy0 = b.y - a.y;
          std::int64_t dx1 = p.x - b.x, dy1 = p.y - b.y;
          std::int64_t cross = dx1 * dy0 - dx0 * dy1;
          if (left ? cross >= 0 : cross <= 0)
            break;
          // Clearing the flag makes the row a gap again, and the later blob_fill overwrites its
          // stored edge with an interpolated one.
          edges[b.y] &= ~flag;
          chain.pop_back ();
        }
      chain.push_back (p);
    }
}

// Finds the topmost and bottommost rows that carry any flag. Both stay -1 and the answer is 0 when
// no row has one.
static int flagged_range (const std::vector<int> &edges, int *first, int *last)
{
  *first = -1;
  *last = -1;
  for (int i = 0; i < static_cast<int> (edges.size ()); i++)
    if (edges[i])
      {
        if (*first < 0)
          *first = i;
        *last = i;
      }
  return *first >= 0;
}

// A first or last flagged row that knows only one side becomes a single
// point there.
static void end_row_complete (BlobSpan &span, int edge)
{
  if (!(edge & BLOB_LEFT))
    span.left = span.right;
  if (!(edge & BLOB_RIGHT))
    span.right = span.left;
}

static InkBlob *blob_from_points (int y0, int height, const std::vector<int> &xs,
                                  const std::vector<int> &ys, const std::vector<int> &kinds)
{
  InkBlob *blob = blob_new (y0, height);
  std::vector<int> edges (static_cast<std::size_t> (height), 0);
  for (std::size_t i = 0; i < xs.size (); i++)
    {
      // Points outside the rows are dropped, and a point of kind 0 leaves no trace.
      int row = ys[i] - y0;
      if (row < 0 || row >= height)
        continue;
      BlobSpan &span = blob->data[row];
      if (kinds[i] & BLOB_RIGHT)
        {
          // The first point on a side sets the edge outright, because the 0, -1 of an empty row
          // must not take part in the maximum; later points on the row can only widen it.
          span.right = (edges[row] & BLOB_RIGHT) ? std::max (span.right, xs[i]) : xs[i];
          edges[row] |= BLOB_RIGHT;
        }
      if (kinds[i] & BLOB_LEFT)
        {
          span.left = (edges[row] & BLOB_LEFT) ? std::min (span.left, xs[i]) : xs[i];
          edges[row] |= BLOB_LEFT;
        }
    }
  blob_fill (blob, edges);
  return blob;
}

// Turns q the other way when p and q are not counter-clockwise.
static void orient (double xp, double yp, double &xq, double &yq)
{
  // The nib shapes are symmetric about the centre, so negating q keeps the outline and only
  // reverses the direction in which it is traced. That direction is what tells left from right.
  // With p = (4, 0) and q = (0, -4) the product is -16, and q becomes (0, 4).
  if (xp * yq - yp * xq < 0)
    {
      xq = -xq;
      yq = -yq;
    }
}

// One full turn in 256 steps, scaled by 16384 (14 fraction bits), built on the first call and
// reused afterwards.
static const int *sine_table ()
{
  static int table[TABLE_SIZE];
  static bool made = false;
  if (!made)
    {
      for (int i = 0; i < TABLE_SIZE; i++)
        table[i] = static_cast<int> (0.5 + 16384.0 * std::sin (2.0 * M_PI * i / TABLE_SIZE));
      made = true;
    }
  return table;
}

InkBlob *blob_new (int y, int height)
{
  // A negative height counts as 0, so the rows are sized from the stored height and not from the
  // argument.
  InkBlob *blob = new InkBlob { y, std::max (height, 0), {} };
  blob->data.assign (static_cast<std::size_t> (blob->height), BlobSpan { 0, -1 });
  return blob;
}

void blob_free (InkBlob *blob)
{
  delete blob;
}

void blob_fill (InkBlob *blob, std::vector<int> &edges)
{
  int first, last;
  if (!flagged_range (edges, &first, &last))
    {
      for (BlobSpan &span : blob->data)
        span = { 0, -1 };
      return;
    }
  for (int i = 0; i < first; i++)
    blob->data[i] = { 0, -1 };
  for (int i = last + 1; i < blob->height; i++)
    blob->data[i] = { 0, -1 };
  // Each end row is completed before it is marked, since the flags tell which side is missing.
  // When first and last are the same row, the second pass finds both flags set and changes
  // nothing.
  for (int row : { first, last })
    {
      end_row_complete (blob->data[row], edges[row]);
      edges[row] = BLOB_BOTH;
    }
  fill_side (blob, edges, first, last, BLOB_LEFT, true);
  fill_side (blob, edges, first, last, BLOB_RIGHT, false);
}

void blob_make_convex (InkBlob *blob, std::vector<int> &edges)
{
  int first, last;
  if (flagged_range (edges, &first, &last))
    {
      // The end rows need both edges before the chains use them.
      for (int row : { first, last })
        end_row_complete (blob->data[row], edges[row]);
      convex_side (blob, edges, first, last, true);
      convex_side (blob, edges, first, last, false);
    }
  blob_fill (blob, edges);
}

InkBlob *blob_convex_union (const InkBlob *a, const InkBlob *b)
{
  int y = std::min (a->y, b->y);
  int end = std::max (a->y + a->height, b->y + b->height);
  if (end <= y)
    return blob_new (y, 0);
  // The result covers the rows of both blobs and any gap between them. Gap rows carry no flag, so
  // the final fill bridges them: blobs on rows 0 to 2 and 6 to 8 get rows 3 to 5 interpolated.
  InkBlob *result = blob_new (y, end - y);
  std::vector<int> edges (static_cast<std::size_t> (end - y), 0);
  for (int i = 0; i < a->height; i++)
    if (!row_empty (a->data[i]))
      {
        result->data[a->y - y + i] = a->data[i];
        edges[a->y - y + i] = BLOB_BOTH;
      }
  for (int i = 0; i < b->height; i++)
    if (!row_empty (b->data[i]))
      {
        int row = b->y - y + i;
        BlobSpan &span = result->data[row];
        if (edges[row])
          {
            span.left = std::min (span.left, b->data[i].left);
            span.right = std::max (span.right, b->data[i].right);
          }
        else
          {
            span = b->data[i];
            edges[row] = BLOB_BOTH;
          }
      }
  blob_make_convex (result, edges);
  return result;
}

InkBlob *blob_polygon (const int *points, int count)
{
  if (count <= 0)
    return blob_new (0, 0);
  int ymin = points[1], ymax = points[1];
  for (int i = 1; i < count; i++)
    {
      ymin = std::min (ymin, points[2 * i + 1]);
      ymax = std::max (ymax, points[2 * i + 1]);
    }
  std::vector<int> xs, ys, kinds;
  for (int i = 0; i < count; i++)
    {
      int prev = (i + count - 1) % count, next = (i + 1) % count;
      int y = points[2 * i + 1];
      int kind = 0;
      // The corners must run so that y falls along the right side and rises along the left. A
      // corner that ends or starts a falling edge is a right one, one on a rising edge a left one,
      // and a top or bottom tip is both. Horizontal edges mark nothing by themselves.
      if (y < points[2 * prev + 1] || y > points[2 * next + 1])
        kind |= BLOB_RIGHT;
      if (y > points[2 * prev + 1] || y < points[2 * next + 1])
        kind |= BLOB_LEFT;
      xs.push_back (points[2 * i]);
      ys.push_back (y);
      kinds.push_back (kind);
    }
  return blob_from_points (ymin, ymax - ymin + 1, xs, ys, kinds);
}

InkBlob *blob_square (double xc, double yc, double xp, double yp, double xq, double yq)
{
  orient (xp, yp, xq, yq);
  // The corners are listed so that, after orient, y falls along the right side as blob_polygon
  // expects. With p = (4, 0), q = (0, 4) and centre 0 they are (4, 4), (4, -4), (-4, -4), (-4, 4).
  int points[8] = {
    int (xc + xp + xq), int (yc + yp + yq), int (xc + xp - xq), int (yc + yp - yq),
    int (xc - xp - xq), int (yc - yp - yq), int (xc - xp + xq), int (yc - yp + yq),
  };
  return blob_polygon (points, 4);
}

InkBlob *blob_diamond (double xc, double yc, double xp, double yp, double xq, double yq)
{
  orient (xp, yp, xq, yq);
  int points[8] = {
    int (xc + xp), int (yc + yp), int (xc - xq), int (yc - yq),
    int (xc - xp), int (yc - yp), int (xc + xq), int (yc + yq),
  };
  return blob_polygon (points, 4);
}

InkBlob *blob_ellipse (double xc, double yc, double xp, double yp, double xq, double yq)
{
  orient (xp, yp, xq, yq);
  const int *table = sine_table ();
  int y0 = static_cast<int> (std::floor (yc - std::fabs (yp) - std::fabs (yq)));
  int y1 = static_cast<int> (std::ceil (yc + std::fabs (yp) + std::fabs (yq)));
  double r = std::max (std::hypot (xp, yp), std::hypot (xq, yq));
  // The step is halved until the outline has at least 4 * r points or the whole table is used. For
  // r = 10 it stops at step 4, which gives 64 points; for r = 0 a single point is enough.
  int step = TABLE_SIZE;
  while (4 * r > TABLE_SIZE / step && step > 1)
    step /= 2;

  // The centre has 16 fraction bits; the axes have 2, which reach the same 16 once multiplied by
  // the table's 14. The sums below can therefore be added directly, with 0x8000 as the half for
  // rounding.
  const std::int64_t fxc = std::int64_t (xc * 65536 + 0.5), fyc = std::int64_t (yc * 65536 + 0.5);
  const std::int64_t fxp = std::int64_t (xp * 4 + 0.5), fyp = std::int64_t (yp * 4 + 0.5);
  const std::int64_t fxq = std::int64_t (xq * 4 + 0.5), fyq = std::int64_t (yq * 4 + 0.5);
  std::vector<int> xs, ys, kinds;
  for (int i = 0; i < TABLE_SIZE; i += step)
    {
      std::int64_t sn = table[i];
      // Cosine read as the sine of 90 degrees minus the angle: a quarter turn is 64 entries, and
      // 256 more keeps the index positive. Entry i = 64 reads table[0], which is 0.
      std::int64_t cs = table[(320 - i) % TABLE_SIZE];
      int x = static_cast<int> ((fxq * sn + 0x8000 + fxp * cs + fxc) >> ELLIPSE_SHIFT);
      int y = static_cast<int> ((fyq * sn + 0x8000 + fyp * cs + fyc) >> ELLIPSE_SHIFT);
      // The sign of the change of y along the curve. Tracing from p towards q, y grows on the
      // right side and shrinks on the left; at 0 the point is a top or bottom and belongs to both.
      std::int64_t slope = fyq * cs - fyp * sn;
      xs.push_back (x);
      ys.push_back (y);
      kinds.push_back (slope < 0 ? BLOB_LEFT : slope > 0 ? BLOB_RIGHT : BLOB_BOTH);
    }
  return blob_from_points (y0, y1 - y0 + 1, xs, ys, kinds);
}

void blob_line (InkBlob *blob, int x0, int y0, int x1, int y1)
{
  // Bresenham's algorithm with dy held negative, so that one error term serves every direction.
  // Both end points are included, and equal ends give one point.
  int dx = std::abs (x1 - x0), dy = -std::abs (y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;)
    {
      // Points outside the blob's rows are skipped but still stepped over, so a line may enter or
      // leave the blob.
      int row = y0 - blob->y;
      if (row >= 0 && row < blob->height)
        {
          BlobSpan &span = blob->data[row];
          if (row_empty (span))
            span = { x0, x0 };
          else
            {
              span.left = std::min (span.left, x0);
              span.right = std::max (span.right, x0);
            }
        }
      if (x0 == x1 && y0 == y1)
        break;
      int e2 = 2 * err;
      if (e2 >= dy)
        {
          err += dy;
          x0 += sx;
        }
      if (e2 <= dx)
        {
          err += dx;
          y0 += sy;
        }
    }
}

void blob_bounds (const InkBlob *blob, int *x, int *y, int *width, int *height)
{
  int i = 0;
  while (i < blob->height && row_empty (blob->data[i]))
    i++;
  if (i == blob->height)
    {
      *x = *y = *width = *height = 0;
      return;
    }
  int x0 = blob->data[i].left, x1 = blob->data[i].right;
  int start = i;
  // The run ends at the first empty row; spans beyond such a gap do not count towards the box.
  while (i < blob->height && !row_empty (blob->data[i]))
    {
      x0 = std::min (x0, blob->data[i].left);
      x1 = std::max (x1, blob->data[i].right);
      i++;
    }
  *x = x0;
  *y = blob->y + start;
  *width = x1 - x0 + 1;
  *height = i - start;
}

void blob_dump (const InkBlob *blob)
{
  // An empty row of 0, -1 enters neither inner loop and prints just the line break.
  for (const BlobSpan &span : blob->data)
    {
      for (int j = 0; j < span.left; j++)
        std::putchar (' ');
      for (int j = span.left; j <= span.right; j++)
        std::putchar ('*');
      std::putchar ('\n');
    }
}
