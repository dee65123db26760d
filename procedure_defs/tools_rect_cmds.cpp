// Tool procedures of the rectangle and ellipse selections.

#include "procedure_defs/tools_rect_cmds.h"

#include "model/image_enums.h"
#include "model/veskimage.h"
#include "procedure_defs/procedure_support.h"
#include "tools/ellipse_select.h"
#include "tools/rect_select.h"

#include <algorithm>
#include <cmath>

// Lets scripts make rectangular and elliptical selections. Both invokers read the box through the
// same helper, then the operation and the options, and call the selection tool once every check
// has passed. The feather radius is limited to the image's size on the way. The ellipse has one
// extra argument, antialias, which moves its feather cells one place further than the rectangle's.
#define AUTHOR "Vesk team"
#define DATE "2026"

// The number of operations accepted: ADD (0), SUB (1), REPLACE (2) and INTERSECT (3). The value is
// passed on to the tools unchanged.
static constexpr int CHANNEL_OPS = 4;

// Coordinates beyond this cannot name a pixel and would overflow the
// shape arithmetic.
static constexpr double MAX_COORDINATE = 1 << 30;

// Needed ahead of the records, which store these invokers, while the invokers refer back to the
// records for their answers.
static Argument *rect_select_invoker (Argument *args);
static Argument *ellipse_select_invoker (Argument *args);

// Cells 1 to 4 must stay x, y, width and height in both tables, because read_box reads those
// positions for either shape.
static ProcArg rect_select_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_FLOAT, "x", "x coordinate of upper-left corner of rectangle" },
  { PDB_FLOAT, "y", "y coordinate of upper-left corner of rectangle" },
  { PDB_FLOAT, "width", "the width of the rectangle: width > 0" },
  { PDB_FLOAT, "height", "the height of the rectangle: height > 0" },
  { PDB_INT32, "operation",
    "the selection operation: { ADD (0), SUB (1), REPLACE (2), INTERSECT (3) }" },
  { PDB_INT32, "feather", "feather option for selections" },
  { PDB_FLOAT, "feather_radius", "radius for feather operation" },
};

// With antialias in cell 6, feather is in cell 7 and its radius in cell 8.
static ProcArg ellipse_select_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_FLOAT, "x", "x coordinate of upper-left corner of ellipse bounding box" },
  { PDB_FLOAT, "y", "y coordinate of upper-left corner of ellipse bounding box" },
  { PDB_FLOAT, "width", "the width of the ellipse: width > 0" },
  { PDB_FLOAT, "height", "the height of the ellipse: height > 0" },
  { PDB_INT32, "operation",
    "the selection operation: { ADD (0), SUB (1), REPLACE (2), INTERSECT (3) }" },
  { PDB_INT32, "antialias", "antialiasing option for selections" },
  { PDB_INT32, "feather", "feather option for selections" },
  { PDB_FLOAT, "feather_radius", "radius for feather operation" },
};

// The argument count is taken from the table, so it follows when an entry is added; the cell
// numbers in the invoker do not.
static ProcRecord rect_select_proc = {
  "vesk_rect_select", "Create a rectangular selection over the specified image",
  "This tool creates a rectangular selection over the specified image. The rectangular region "
  "can be either added to, subtracted from, or replace the contents of the previous selection "
  "mask. If the feather option is enabled, the resulting selection is blurred before combining. "
  "The blur is a gaussian blur with the specified feather radius.",
  AUTHOR, AUTHOR, DATE, INTERNAL, G_N_ELEMENTS (rect_select_args), rect_select_args, 0, nullptr,
  { { rect_select_invoker } }
};

static ProcRecord ellipse_select_proc = {
  "vesk_ellipse_select", "Create an elliptical selection over the specified image",
  "This tool creates an elliptical selection over the specified image. The elliptical region "
  "can be either added to, subtracted from, or replace the contents of the previous selection "
  "mask. If antialiasing is turned on, the edges of the elliptical region will contain "
  "intermediate values which give the appearance of a sharper, less pixelized edge. This "
  "should be set as TRUE most of the time. If the feather option is enabled, the resulting "
  "selection is blurred before combining. The blur is a gaussian blur with the specified "
  "feather radius.",
  AUTHOR, AUTHOR, DATE, INTERNAL, G_N_ELEMENTS (ellipse_select_args), ellipse_select_args, 0,
  nullptr, { { ellipse_select_invoker } }
};

// The shape's box, truncated; fails for a width or height not above 0 and
// for values no pixel can have (NaN, infinities, beyond 2^30).
static bool read_box (const Argument *args, int *x, int *y, int *w, int *h)
{
  // All four numbers are checked before any is converted, because casting a double to int is
  // undefined when the value does not fit. The outputs are written on success alone, so a refused
  // box leaves the caller's zeros in place.
  const double values[4] = { pdb_arg_float (args, 1), pdb_arg_float (args, 2),
                             pdb_arg_float (args, 3), pdb_arg_float (args, 4) };
  for (double v : values)
    if (!float_in_range (v, -MAX_COORDINATE, MAX_COORDINATE))
      return false;
  // x and y may be negative, so a shape can start left of or above the image.
  if (!(values[2] > 0) || !(values[3] > 0))
    return false;
  *x = int (values[0]);
  *y = int (values[1]);
  *w = int (values[2]);
  *h = int (values[3]);
  // The casts above cut toward zero: 10.9 becomes 10 and -3.7 becomes -3.
  return true;
}

// A radius beyond the image's size blurs no further; NaN and negatives
// give no blur.
static double feather_radius (VeskImage *image, double radius)
{
  // For an image of 640 by 480 the limit is 640, so a radius of 5 stays 5, 1000 becomes 640 and -2
  // becomes 0. NaN fails both comparisons and ends as 0. The image is dereferenced here, so
  // callers must have checked it first.
  const double limit = std::max (image->width, image->height);
  return float_in_range (radius, 0.0, limit) ? radius : (radius > limit ? limit : 0.0);
}

static Argument *rect_select_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int x = 0, y = 0, w = 0, h = 0;
  if (!read_box (args, &x, &y, &w, &h))
    success = FALSE;
  const int op = pdb_arg_enum (args, 5, CHANNEL_OPS, success);
  const gboolean feather = pdb_arg_bool (args, 6);
  // The radius is worked out inside this branch because feather_radius needs a valid image. The
  // tool's call gives no result that is looked at, so the status tells whether the arguments were
  // accepted.
  if (success)
    rect_select (image, x, y, w, h, op, feather, feather_radius (image, pdb_arg_float (args, 7)));
  return pdb_return (&rect_select_proc, success);
}

// Works like rect_select_invoker, with antialias read from cell 6 and handed on ahead of the
// feather options.
static Argument *ellipse_select_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int x = 0, y = 0, w = 0, h = 0;
  if (!read_box (args, &x, &y, &w, &h))
    success = FALSE;
  const int op = pdb_arg_enum (args, 5, CHANNEL_OPS, success);
  const gboolean antialias = pdb_arg_bool (args, 6);
  const gboolean feather = pdb_arg_bool (args, 7);
  if (success)
    ellipse_select (image, x, y, w, h, op, antialias, feather,
                    feather_radius (image, pdb_arg_float (args, 8)));
  return pdb_return (&ellipse_select_proc, success);
}

// Passes on the addresses of the two static records, which were filled in where they are defined,
// so no setup step has to come first.
void register_rect_tools_procedures ()
{
  procedural_db_register (&rect_select_proc);
  procedural_db_register (&ellipse_select_proc);
}
