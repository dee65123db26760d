// Tool procedures of the free, fuzzy and by-colour selections, blend and bucket fill.

#include "procedure_defs/tools_region_cmds.h"

#include "model/channel.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "paint/blend.h"
#include "paint/bucket_fill.h"
#include "procedure_defs/procedure_support.h"
#include "tools/by_color_select.h"
#include "tools/free_select.h"
#include "tools/fuzzy_select.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

// Lets callers of the procedural database run three selection tools, a gradient blend and a bucket
// fill. A static ProcRecord ties a procedure name and its help text to an argument table and an
// invoker, and register_region_tools_procedures hands the five records to the database. A call
// lands in an invoker, which reads its arguments by table position and lets the readers and its
// own range checks clear one success flag. The tool function runs if the flag still holds, and
// pdb_return answers with the invoker's record. The fuzzy selection also borrows the shared global
// fuzzy_mask and restores it afterwards.
#define AUTHOR "Vesk team"
#define DATE "2026"

// These counts are the limits handed to pdb_arg_enum, so they have to change together with the
// choices listed in the argument descriptions. Four operations, for example, are the values 0 to
// 3.
static constexpr int SELECT_OPS = 4;        // ADD, SUB, REPLACE, INTERSECT
static constexpr int PAINT_MODES = 16;      // NORMAL_MODE .. DIVIDE_MODE
static constexpr int FILL_MODES = 3;

// Positions far beyond any image are as good as these and keep the
// conversions to int defined.
static constexpr double COORDINATE_LIMIT = 1.0e9;

// Declared ahead because records and invokers refer to each other: a record stores the address of
// its invoker, and the invoker names its record in pdb_return.
static Argument *free_select_invoker (Argument *args);
static Argument *fuzzy_select_invoker (Argument *args);
static Argument *by_color_select_invoker (Argument *args);
static Argument *blend_invoker (Argument *args);
static Argument *bucket_fill_invoker (Argument *args);

// Shared by the three selection tables so that their wording cannot drift apart. The numbers are
// what a caller passes, and the list is as long as SELECT_OPS.
#define OPERATION_DESC "The selection operation: { ADD (0), SUB (1), REPLACE (2), INTERSECT (3) }"
// Sixteen choices, 0 to 15, in step with PAINT_MODES. The adjacent literals join into one string.
// A backslash must stay the last character on its line, or the macro ends early.
#define PAINT_MODE_DESC                                                                     \
  "The paint application mode: { NORMAL_MODE (0), DISSOLVE_MODE (1), BEHIND_MODE (2), "     \
  "MULTIPLY_MODE (3), SCREEN_MODE (4), OVERLAY_MODE (5), DIFFERENCE_MODE (6), "             \
  "ADDITION_MODE (7), SUBTRACT_MODE (8), DARKEN_ONLY_MODE (9), LIGHTEN_ONLY_MODE (10), "    \
  "HUE_MODE (11), SATURATION_MODE (12), COLOR_MODE (13), VALUE_MODE (14), DIVIDE_MODE (15) }"

// The position of an entry is the index its invoker reads, so a reordered or inserted entry means
// renumbering the reads in free_select_invoker. Here image is 0 and feather_radius is 6.
static ProcArg free_select_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "num_segs", "Number of points (count 1 coordinate as two points)" },
  { PDB_FLOATARRAY, "segs", "Array of points: { p1.x, p1.y, p2.x, p2.y, ..., pn.x, pn.y}" },
  { PDB_INT32, "operation", OPERATION_DESC },
  { PDB_INT32, "antialias", "Antialiasing option for selections" },
  { PDB_INT32, "feather", "Feather option for selections" },
  { PDB_FLOAT, "feather_radius", "Radius for feather operation" },
};

// There is no image argument: the invoker finds the image through the drawable, which is why entry
// 0 has to be valid even when sample_merged is set.
static ProcArg fuzzy_select_args[] = {
  { PDB_DRAWABLE, "drawable", "The affected drawable" },
  { PDB_FLOAT, "x", "x coordinate of initial seed fill point: (image coordinates)" },
  { PDB_FLOAT, "y", "y coordinate of initial seed fill point: (image coordinates)" },
  { PDB_INT32, "threshold", "Threshold in intensity levels: 0 <= threshold <= 255" },
  { PDB_INT32, "operation", OPERATION_DESC },
  { PDB_INT32, "antialias", "Antialiasing option for selections" },
  { PDB_INT32, "feather", "Feather option for selections" },
  { PDB_FLOAT, "feather_radius", "Radius for feather operation" },
  { PDB_INT32, "sample_merged", "Use the composite image, not the drawable" },
};

// A colour takes the place of the two seed coordinates of the fuzzy table, so the later entries
// sit one lower: threshold is 2 here and 3 there.
static ProcArg by_color_select_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
  { PDB_COLOR, "color", "The color to select" },
  { PDB_INT32, "threshold", "Threshold in intensity levels: 0 <= threshold <= 255" },
  { PDB_INT32, "operation", OPERATION_DESC },
  { PDB_INT32, "antialias", "Antialiasing option for selections" },
  { PDB_INT32, "feather", "Feather option for selections" },
  { PDB_FLOAT, "feather_radius", "Radius for feather operation" },
  { PDB_INT32, "sample_merged", "Use the composite image, not the drawable" },
};

// Fourteen entries, read as 0 to 13. The limits quoted in the texts are enforced by blend_invoker,
// so text and check have to be changed together.
static ProcArg blend_args[] = {
  { PDB_DRAWABLE, "drawable", "The affected drawable" },
  { PDB_INT32, "blend_mode",
    "The type of blend: { FG_BG_RGB (0), FG_BG_HSV (1), FG_TRANS (2), CUSTOM (3) }" },
  { PDB_INT32, "paint_mode", PAINT_MODE_DESC },
  { PDB_INT32, "gradient_type",
    "The type of gradient: { LINEAR (0), BILINEAR (1), RADIAL (2), SQUARE (3), "
    "CONICAL_SYMMETRIC (4), CONICAL_ASYMMETRIC (5), SHAPEBURST_ANGULAR (6), "
    "SHAPEBURST_SPHERICAL (7), SHAPEBURST_DIMPLED (8), SPIRAL_CLOCKWISE (9), "
    "SPIRAL_ANTICLOCKWISE (10) }" },
  { PDB_FLOAT, "opacity", "The opacity of the final blend (0 <= opacity <= 100)" },
  { PDB_FLOAT, "offset", "Offset relates to the starting and ending coordinates specified for the blend.  This parameter is mode dependent (0 <= offset)" },
  { PDB_INT32, "repeat",
    "Repeat mode: { REPEAT_NONE (0), REPEAT_SAWTOOTH (1), REPEAT_TRIANGULAR (2) }" },
  { PDB_INT32, "supersample", "Do adaptive supersampling (TRUE or FALSE)" },
  { PDB_INT32, "max_depth", "Maximum recursion levels for supersampling (1 <= max_depth <= 9)" },
  { PDB_FLOAT, "threshold", "Supersampling threshold (0 <= threshold <= 4)" },
  { PDB_FLOAT, "x1", "The x coordinate of this blend's starting point" },
  { PDB_FLOAT, "y1", "The y coordinate of this blend's starting point" },
  { PDB_FLOAT, "x2", "The x coordinate of this blend's ending point" },
  { PDB_FLOAT, "y2", "The y coordinate of this blend's ending point" },
};

// The threshold is a float here, unlike the integer threshold of the two colour-based selections,
// and blend_invoker's counterpart below reads it with pdb_arg_float.
static ProcArg bucket_fill_args[] = {
  { PDB_DRAWABLE, "drawable", "The affected drawable" },
  { PDB_INT32, "fill_mode",
    "The type of fill: { FG_BUCKET_FILL (0), BG_BUCKET_FILL (1), PATTERN_BUCKET_FILL (2) }" },
  { PDB_INT32, "paint_mode", PAINT_MODE_DESC },
  { PDB_FLOAT, "opacity", "The opacity of the final bucket fill (0 <= opacity <= 100)" },
  { PDB_FLOAT, "threshold", "The threshold determines how extensive the seed fill will be.  It's value is specified in terms of intensity levels (0 <= threshold <= 255).  This parameter is only valid when there is no selection in the specified image." },
  { PDB_INT32, "sample_merged", "Use the composite image, not the drawable" },
  { PDB_FLOAT, "x", "The x coordinate of this bucket fill's application.  This parameter is only valid when there is no selection in the specified image." },
  { PDB_FLOAT, "y", "The y coordinate of this bucket fill's application.  This parameter is only valid when there is no selection in the specified image." },
};

// The zero and the null pointer after the argument table declare that there are no return values,
// so a caller learns just whether the call succeeded. G_N_ELEMENTS takes the count from the table
// itself, so an added argument needs no second edit here, but the invoker still has to read it.
static ProcRecord free_select_proc = {
  "vesk_free_select", "Create a polygonal selection over the specified image",
  "This tool creates a polygonal selection over the specified image. The polygonal region "
  "can be either added to, subtracted from, or replace the contents of the previous "
  "selection mask. The polygon is specified through an array of floating point numbers and "
  "its length. The length of array must be 2n, where n is the number of points. Each point "
  "is defined by 2 floating point values which correspond to the x and y coordinates. If the "
  "final point does not connect to the starting point, a connecting segment is automatically "
  "added. If the feather option is enabled, the resulting selection is blurred before "
  "combining. The blur is a gaussian blur with the specified feather radius.",
  AUTHOR, AUTHOR, DATE, INTERNAL, G_N_ELEMENTS (free_select_args), free_select_args, 0,
  nullptr, { { free_select_invoker } }
};

// The first string is the name that callers use, so changing it breaks existing scripts, while the
// C++ identifier can be renamed freely inside this file.
static ProcRecord fuzzy_select_proc = {
  "vesk_fuzzy_select",
  "Create a fuzzy selection starting at the specified coordinates on the specified drawable",
  "This tool creates a fuzzy selection over the specified image. A fuzzy selection is "
  "determined by a seed fill under the constraints of the specified threshold. Essentially, "
  "the color at the specified coordinates (in the drawable) is measured and the selection "
  "expands outwards from that point to any adjacent pixels which are not significantly "
  "different (as determined by the threshold value). This process continues until no more "
  "expansion is possible. The antialiasing parameter allows the final selection mask to "
  "contain intermediate values based on close misses to the threshold bar at pixels along "
  "the seed fill boundary. Feathering can be enabled optionally and is controlled with the "
  "feather radius parameter. If the sample_merged parameter is non-zero, the data of the "
  "composite image will be used instead of that for the specified drawable. This is "
  "equivalent to sampling for colors after merging all visible layers. In the case of a "
  "merged sampling, the supplied drawable is ignored. If the sample is merged, the specified "
  "coordinates are relative to the image origin; otherwise, they are relative to the "
  "drawable's origin.",
  AUTHOR, AUTHOR, DATE, INTERNAL, G_N_ELEMENTS (fuzzy_select_args), fuzzy_select_args, 0,
  nullptr, { { fuzzy_select_invoker } }
};

static ProcRecord by_color_select_proc = {
  "vesk_by_color_select",
  "Create a selection by selecting all pixels (in the specified drawable) with the same (or "
  "similar) color to that specified.",
  "This tool creates a selection over the specified image. A by-color selection is "
  "determined by the supplied color under the constraints of the specified threshold. "
  "Essentially, all pixels (in the drawable) that have color sufficiently close to the "
  "specified color (as determined by the threshold value) are included in the selection. "
  "The antialiasing parameter allows the final selection mask to contain intermediate "
  "values based on close misses to the threshold bar. Feathering can be enabled optionally "
  "and is controlled with the feather radius parameter. If the sample_merged parameter is "
  "non-zero, the data of the composite image will be used instead of that for the "
  "specified drawable. This is equivalent to sampling for colors after merging all visible "
  "layers. In the case of a merged sampling, the supplied drawable is ignored.",
  AUTHOR, AUTHOR, DATE, INTERNAL, G_N_ELEMENTS (by_color_select_args), by_color_select_args,
  0, nullptr, { { by_color_select_invoker } }
};

static ProcRecord blend_proc = {
  "vesk_blend", "Blend between the starting and ending coordinates with the specified blend mode and gradient type.",
  "This tool requires information on the paint application mode, the blend mode, and the "
  "gradient type. It creates the specified variety of blend using the starting and ending "
  "coordinates as defined for each gradient type.",
  AUTHOR, AUTHOR, DATE, INTERNAL, G_N_ELEMENTS (blend_args), blend_args, 0, nullptr,
  { { blend_invoker } }
};

static ProcRecord bucket_fill_proc = {
  "vesk_bucket_fill", "Fill the area specified either by the current selection if there is one, or by a seed fill starting at the specified coordinates.",
  "This tool requires information on the paint application mode, and the fill mode, which "
  "can either be in the foreground color, or in the currently active pattern. If there is no "
  "selection, a seed fill is executed at the specified coordinates and extends outward in "
  "keeping with the threshold parameter. If there is a selection in the target image, the "
  "threshold, sample merged, x, and y arguments are unused. If the sample_merged parameter "
  "is non-zero, the data of the composite image will be used instead of that for the "
  "specified drawable. This is equivalent to sampling for colors after merging all visible "
  "layers. In the case of a merged sampling, the x,y coordinates are relative to the "
  "image's origin; otherwise, they are relative to the drawable's origin.",
  AUTHOR, AUTHOR, DATE, INTERNAL, G_N_ELEMENTS (bucket_fill_args), bucket_fill_args, 0,
  nullptr, { { bucket_fill_invoker } }
};

// A drawable that lies in an image, and that image.
static VeskImage *drawable_image (const Argument *args, VeskDrawable **drawable,
                                  gboolean &success)
{
  *drawable = pdb_arg_drawable (args, 0, success);
  // The drawable is used only after its lookup succeeded; otherwise the image is null without
  // asking for it.
  VeskImage *image = success ? vesk_drawable_vimage (*drawable) : nullptr;
  // A drawable that belongs to no image is refused too, because the tools below need an image to
  // work on.
  if (!image)
    success = FALSE;
  // The result is null exactly when this lookup failed or success was already lost, so a caller
  // may test either one straight after the call. Later argument checks can still clear success
  // while the image stays non-null.
  return image;
}

// A finite coordinate, clamped far outside any image.
static double pdb_arg_coordinate (const Argument *args, int i, gboolean &success)
{
  // The finite test has to come before the clamp: comparisons with NaN are false, so std::clamp
  // would hand NaN back unchanged and a later conversion to int would be undefined.
  double v = pdb_arg_float (args, i);
  if (!std::isfinite (v))
    {
      // The zero is a placeholder. The caller goes on reading its other arguments and drops the
      // value when it tests success.
      success = FALSE;
      return 0.0;
    }
  // The limit lies below 2147483647, the largest 32-bit int, so the result converts without
  // overflow: 5.0e12 becomes 1.0e9 and then the int 1000000000.
  return std::clamp (v, -COORDINATE_LIMIT, COORDINATE_LIMIT);
}

// A finite feather radius; a blur much wider than the image only costs
// memory, so it is held at the image's larger side.
static double pdb_arg_feather_radius (const Argument *args, int i, VeskImage *image,
                                      gboolean &success)
{
  // The radius is read and tested even when the feather option is off, so an infinite or NaN
  // radius fails the call in either case.
  double radius = pdb_arg_float (args, i);
  if (!std::isfinite (radius))
    {
      success = FALSE;
      return 0.0;
    }
  // With no image there is no size to compare with. The callers pass null when the call has
  // already failed, so the unlimited value goes no further.
  if (!image)
    return radius;
  // For an image of 800 by 600 the limit is 800.0, so a radius of 5000 is cut to 800 and a radius
  // of 12.5 stays as it is.
  double limit = std::max (vesk_image_get_width (image), vesk_image_get_height (image));
  return std::min (radius, limit);
}

static Argument *free_select_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // Counts single coordinates, not points: a triangle needs 6, three x values and three y values.
  // The caller vouches for the length, as the array pointer carries none.
  int num_segs = pdb_arg_int (args, 1);
  const double *segs = static_cast<const double *> (pdb_arg_pointer (args, 2));
  int op = pdb_arg_enum (args, 3, SELECT_OPS, success);
  gboolean antialias = pdb_arg_bool (args, 4);
  gboolean feather = pdb_arg_bool (args, 5);
  // The image is passed on only while success holds, since its width and height are read to limit
  // the radius.
  double feather_radius = pdb_arg_feather_radius (args, 6, success ? image : nullptr, success);
  // Two coordinates make the smallest accepted polygon, a single point. The test also turns away
  // zero and negative counts, which keeps the vector size below from wrapping when cast to size_t.
  if (num_segs < 2 || !segs)
    success = FALSE;

  if (success)
    {
      // Integer division drops an unpaired last coordinate: 7 values give 3 points, and the
      // seventh is not read.
      int n = num_segs / 2;
      // The vector owns the points and frees them when this block ends, so free_select is given a
      // pointer that is good for the duration of the call.
      std::vector<FreeSelectPoint> points (static_cast<size_t> (n));
      for (int i = 0; i < n; i++)
        points[static_cast<size_t> (i)] = { segs[2 * i], segs[2 * i + 1] };
      free_select (image, n, points.data (), op, antialias, feather, feather_radius);
    }
  return pdb_return (&free_select_proc, success);
}

static Argument *fuzzy_select_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = nullptr;
  // Runs first because the radius limit further down needs the image. On failure the image is null
  // and the remaining reads still go ahead harmlessly, as each needs just args and the flag.
  VeskImage *image = drawable_image (args, &drawable, success);
  double x = pdb_arg_coordinate (args, 1, success);
  double y = pdb_arg_coordinate (args, 2, success);
  int threshold = pdb_arg_int (args, 3);
  int op = pdb_arg_enum (args, 4, SELECT_OPS, success);
  gboolean antialias = pdb_arg_bool (args, 5);
  gboolean feather = pdb_arg_bool (args, 6);
  double feather_radius = pdb_arg_feather_radius (args, 7, image, success);
  gboolean sample_merged = pdb_arg_bool (args, 8);
  // Threshold is compared in eight-bit intensity steps, so 0 and 255 are both accepted, while -1
  // and 256 fail the call.
  if (threshold < 0 || threshold > 255)
    success = FALSE;

  if (success)
    {
      // The casts drop the fraction, so a seed at 12.9 starts in pixel column 12. They are defined
      // because pdb_arg_coordinate has already removed NaN, infinities and huge values.
      VeskChannel *mask = find_contiguous_region (image, drawable, antialias, threshold,
                                                  static_cast<int> (x), static_cast<int> (y),
                                                  sample_merged);
      // The tool's own region waits while this one is combined.
      VeskChannel *held = fuzzy_mask;
      // fuzzy_select has no parameter for the mask, so the new region is handed over through the
      // global. The old pointer must be saved before this line, or the tool's own region would be
      // lost.
      fuzzy_mask = mask;
      // A merged sample belongs to the whole image, so no drawable is passed with it; otherwise
      // the drawable goes along, as the seed was relative to it.
      fuzzy_select (image, sample_merged ? nullptr : drawable, op, feather, feather_radius);
      // The global is tested rather than the local mask, so the deletion follows whatever
      // fuzzy_select left there. This has to happen before the held region is put back, or that
      // one would be deleted instead.
      if (fuzzy_mask)
        channel_delete (fuzzy_mask);
      fuzzy_mask = held;
    }
  return pdb_return (&fuzzy_select_proc, success);
}

static Argument *by_color_select_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = nullptr;
  // As with the fuzzy selection, the drawable leads to the image, so a merged sample still needs a
  // valid drawable.
  VeskImage *image = drawable_image (args, &drawable, success);
  const guchar *color = static_cast<const guchar *> (pdb_arg_pointer (args, 1));
  int threshold = pdb_arg_int (args, 2);
  int op = pdb_arg_enum (args, 3, SELECT_OPS, success);
  gboolean antialias = pdb_arg_bool (args, 4);
  gboolean feather = pdb_arg_bool (args, 5);
  double feather_radius = pdb_arg_feather_radius (args, 6, image, success);
  gboolean sample_merged = pdb_arg_bool (args, 7);
  // The colour arrives as a pointer into the argument, so a null one is refused here before
  // by_color_select can read through it.
  if (threshold < 0 || threshold > 255 || !color)
    success = FALSE;

  if (success)
    by_color_select (image, drawable, color, threshold, op, antialias, feather, feather_radius,
                     sample_merged);
  return pdb_return (&by_color_select_proc, success);
}

static Argument *blend_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = nullptr;
  VeskImage *image = drawable_image (args, &drawable, success);
  // The limits for the blend, gradient and repeat choices come from the tool's headers, while the
  // paint mode limit is the local PAINT_MODES.
  int blend_mode = pdb_arg_enum (args, 1, BLEND_MODE_COUNT, success);
  int paint_mode = pdb_arg_enum (args, 2, PAINT_MODES, success);
  int gradient_type = pdb_arg_enum (args, 3, GRADIENT_TYPE_COUNT, success);
  double opacity = pdb_arg_float (args, 4);
  double offset = pdb_arg_float (args, 5);
  int repeat = pdb_arg_enum (args, 6, REPEAT_MODE_COUNT, success);
  gboolean supersample = pdb_arg_bool (args, 7);
  int max_depth = pdb_arg_int (args, 8);
  double threshold = pdb_arg_float (args, 9);
  double x1 = pdb_arg_coordinate (args, 10, success);
  double y1 = pdb_arg_coordinate (args, 11, success);
  double x2 = pdb_arg_coordinate (args, 12, success);
  double y2 = pdb_arg_coordinate (args, 13, success);

  // Opacity is a percentage with both ends allowed. DBL_MAX as the upper end leaves the offset
  // without a practical ceiling and still shuts out infinity.
  if (!float_in_range (opacity, 0.0, 100.0) || !float_in_range (offset, 0.0, DBL_MAX))
    success = FALSE;
  // Depth and threshold matter just for supersampling, so with it switched off a depth of 0
  // passes; with it on, the depth has to be 1 to 9 and the threshold 0 to 4.
  if (supersample && (max_depth < 1 || max_depth > 9 || !float_in_range (threshold, 0.0, 4.0)))
    success = FALSE;
  // Indexed pixels would take the gradient's grey values as colormap indices.
  if (success && vesk_drawable_indexed (drawable))
    success = FALSE;

  if (success)
    blend (image, drawable, blend_mode, paint_mode, gradient_type, opacity, offset, repeat,
           supersample, max_depth, threshold, x1, y1, x2, y2, nullptr, nullptr);
  return pdb_return (&blend_proc, success);
}

static Argument *bucket_fill_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = nullptr;
  VeskImage *image = drawable_image (args, &drawable, success);
  int fill_mode = pdb_arg_enum (args, 1, FILL_MODES, success);
  int paint_mode = pdb_arg_enum (args, 2, PAINT_MODES, success);
  double opacity = pdb_arg_float (args, 3);
  double threshold = pdb_arg_float (args, 4);
  gboolean sample_merged = pdb_arg_bool (args, 5);
  // The position is checked even when a selection makes it irrelevant, so a NaN coordinate fails
  // the call either way. It stays a double here, since bucket_fill is given unrounded values.
  double x = pdb_arg_coordinate (args, 6, success);
  double y = pdb_arg_coordinate (args, 7, success);
  // Unlike the selections, the fill accepts fractional thresholds such as 12.5, with both 0 and
  // 255 allowed.
  if (!float_in_range (opacity, 0.0, 100.0) || !float_in_range (threshold, 0.0, 255.0))
    success = FALSE;

  if (success)
    bucket_fill (image, drawable, fill_mode, paint_mode, opacity, threshold, sample_merged, x,
                 y);
  return pdb_return (&bucket_fill_proc, success);
}

// The records are passed by address and are static, so they live as long as the program. A new
// procedure needs an argument table, a record, an invoker and a line here; without that line
// callers cannot find it.
void register_region_tools_procedures ()
{
  procedural_db_register (&free_select_proc);
  procedural_db_register (&fuzzy_select_proc);
  procedural_db_register (&by_color_select_proc);
  procedural_db_register (&blend_proc);
  procedural_db_register (&bucket_fill_proc);
}
