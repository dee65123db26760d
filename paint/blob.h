#pragma once

// Span blobs: a shape stored as one horizontal span per row, in whatever
// units the caller works in (the ink tool uses 1/8 pixel).  A row whose left
// is beyond its right is empty (written as 0, -1).

#include <vector>

struct BlobSpan
{
  int left, right;             // inclusive
};

struct InkBlob
{
  int y;                       // first row
  int height;                  // number of rows
  std::vector<BlobSpan> data;  // height rows
};

// Edge flags of the rows while a blob is built.
enum BlobEdge
{
  BLOB_LEFT = 1,
  BLOB_RIGHT = 2,
  BLOB_BOTH = 3
};

// A blob of that many rows, every row empty.
InkBlob *blob_new (int y, int height);
void blob_free (InkBlob *blob);

// Completes the blob from its rows' known edges: rows outside the flagged
// ones become empty, missing edges between known ones are interpolated
// (left rounded up, right rounded down).
void blob_fill (InkBlob *blob, std::vector<int> &edges);
// Drops the edge points that make either side concave, then fills.
void blob_make_convex (InkBlob *blob, std::vector<int> &edges);
// A new blob: the convex hull of both.
InkBlob *blob_convex_union (const InkBlob *a, const InkBlob *b);
// A new blob of the polygon given as count integer (x, y) pairs in order.
InkBlob *blob_polygon (const int *points, int count);

// Nib shapes about the centre (xc, yc) with the axis vectors p and q (q is
// p turned by +90 degrees); each answers a new blob.
using BlobFunc = InkBlob *(*) (double xc, double yc, double xp, double yp, double xq, double yq);
InkBlob *blob_ellipse (double xc, double yc, double xp, double yp, double xq, double yq);
InkBlob *blob_square (double xc, double yc, double xp, double yp, double xq, double yq);
InkBlob *blob_diamond (double xc, double yc, double xp, double yp, double xq, double yq);

// Widens the rows the line from (x0, y0) to (x1, y1) crosses to take in
// each of its points.
void blob_line (InkBlob *blob, int x0, int y0, int x1, int y1);
// The box of the first run of non-empty rows; all 0 when there is none.
void blob_bounds (const InkBlob *blob, int *x, int *y, int *width, int *height);
// Each row on standard output: left spaces, then a "*" per unit.
void blob_dump (const InkBlob *blob);
