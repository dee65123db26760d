// Tool procedures of crop, the colour picker and the transform tools.

#include "procedure_defs/tools_transform_cmds.h"

#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/tile_manager.h"
#include "pixels/vesk_matrix.h"
#include "procedure_defs/cmd_cells.h"
#include "tools/color_picker.h"
#include "tools/crop.h"
#include "tools/flip_tool.h"
#include "tools/perspective_tool.h"
#include "tools/rotate_tool.h"
#include "tools/scale_tool.h"
#include "tools/shear_tool.h"
#include "tools/transform_core.h"

#include <functional>

namespace {

// Answers calls that crop an image, read a colour or transform a drawable. Crop and the picker
// check their arguments and go straight to their tool. Flip, perspective, rotate, scale and shear
// go through transform_drawable: they give it a function that builds a matrix for the affected
// area (flip gives none) and one that runs the tool on the cut pixels, and it does the cut, paste
// and undo grouping around them. transform_return then packs status and drawable. The records sit
// in an unnamed namespace and reach the database through register_transform_tools_procedures.
constexpr int HORIZONTAL = 0;

// Needed before the records, which take the invokers' addresses, while the invokers in turn name
// their records when they return.
Argument *crop_invoker (Argument *args);
Argument *color_picker_invoker (Argument *args);
Argument *flip_invoker (Argument *args);
Argument *perspective_invoker (Argument *args);
Argument *rotate_invoker (Argument *args);
Argument *scale_invoker (Argument *args);
Argument *shear_invoker (Argument *args);

// The ranges quoted here are enforced in crop_invoker. The positions matter as well: the invoker
// reads the sizes at 1 and 2 and the offsets at 3 and 4.
ProcArg crop_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "new_width", "New image width: (0 < new_width <= width)" },
  { PDB_INT32, "new_height", "New image height: (0 < new_height <= height)" },
  { PDB_INT32, "offx", "x offset: (0 <= offx <= (width - new_width))" },
  { PDB_INT32, "offy", "y offset: (0 <= offy <= (height - new_height))" },
};

// Image and drawable are separate arguments because a merged sample can do without the drawable.
// When the drawable is sampled, the invoker checks that it belongs to this image.
ProcArg color_picker_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_DRAWABLE, "drawable", "The affected drawable" },
  { PDB_FLOAT, "x", "x coordinate of upper-left corner of rectangle" },
  { PDB_FLOAT, "y", "y coordinate of upper-left corner of rectangle" },
  { PDB_INT32, "sample_merged", "Use the composite image, not the drawable" },
  { PDB_INT32, "sample_average", "Average the color of all the pixels in a specified radius" },
  { PDB_FLOAT, "average_radius", "The radius of pixels to average" },
  { PDB_INT32, "save_color", "Save the color to the active palette" },
};
// The colour is the first declared return value and is stored at index 1 of the returned array,
// behind the status.
ProcArg color_picker_values[] = { { PDB_COLOR, "color", "The return color" } };

ProcArg flip_args[] = {
  { PDB_DRAWABLE, "drawable", "The affected drawable" },
  { PDB_INT32, "flip_type", "Type of flip: { HORIZONTAL (0), VERTICAL (1) }" },
};
ProcArg flip_values[] = { { PDB_DRAWABLE, "drawable", "The flipped drawable" } };

// The corners go row by row, upper-left, upper-right, lower-left, lower-right, and not around the
// outline. The invoker copies the eight floats in this order, so entry 2 + i becomes corners[i].
ProcArg perspective_args[] = {
  { PDB_DRAWABLE, "drawable", "The affected drawable" },
  { PDB_INT32, "interpolation", "Whether to use interpolation" },
  { PDB_FLOAT, "x0", "The new x coordinate of upper-left corner of original bounding box" },
  { PDB_FLOAT, "y0", "The new y coordinate of upper-left corner of original bounding box" },
  { PDB_FLOAT, "x1", "The new x coordinate of upper-right corner of original bounding box" },
  { PDB_FLOAT, "y1", "The new y coordinate of upper-right corner of original bounding box" },
  { PDB_FLOAT, "x2", "The new x coordinate of lower-left corner of original bounding box" },
  { PDB_FLOAT, "y2", "The new y coordinate of lower-left corner of original bounding box" },
  { PDB_FLOAT, "x3", "The new x coordinate of lower-right corner of original bounding box" },
  { PDB_FLOAT, "y3", "The new y coordinate of lower-right corner of original bounding box" },
};
ProcArg perspective_values[] = { { PDB_DRAWABLE, "drawable", "The newly mapped drawable" } };

ProcArg rotate_args[] = {
  { PDB_DRAWABLE, "drawable", "The affected drawable" },
  { PDB_INT32, "interpolation", "Whether to use interpolation" },
  { PDB_FLOAT, "angle", "The angle of rotation (radians)" },
};
ProcArg rotate_values[] = { { PDB_DRAWABLE, "drawable", "The rotated drawable" } };

// Two opposite corners describe the target, not scale factors. The factors are worked out later
// from the size of the affected area.
ProcArg scale_args[] = {
  { PDB_DRAWABLE, "drawable", "The affected drawable" },
  { PDB_INT32, "interpolation", "Whether to use interpolation" },
  { PDB_FLOAT, "x0", "The new x coordinate of upper-left corner of newly scaled region" },
  { PDB_FLOAT, "y0", "The new y coordinate of upper-left corner of newly scaled region" },
  { PDB_FLOAT, "x1", "The new x coordinate of lower-right corner of newly scaled region" },
  { PDB_FLOAT, "y1", "The new y coordinate of lower-right corner of newly scaled region" },
};
ProcArg scale_values[] = { { PDB_DRAWABLE, "drawable", "The scaled drawable" } };

// The magnitude is a distance in pixels over the whole area, not a slope; shear_invoker divides it
// by the height or width.
ProcArg shear_args[] = {
  { PDB_DRAWABLE, "drawable", "The affected drawable" },
  { PDB_INT32, "interpolation", "Whether to use interpolation" },
  { PDB_INT32, "shear_type", "Type of shear: { HORIZONTAL (0), VERTICAL (1) }" },
  { PDB_FLOAT, "magnitude", "The magnitude of the shear" },
};
ProcArg shear_values[] = { { PDB_DRAWABLE, "drawable", "The sheared drawable" } };

// cmd_record takes the counts and tables for arguments and then for return values. Crop declares
// none of the latter, hence the zero and the null pointer.
ProcRecord crop_proc = cmd_record (
  "vesk_crop", "Crop the image to the specified extents.",
  "This procedure crops the image so that it's new width and height are equal to the supplied "
  "parameters. Offsets are also provided which describe the position of the previous image's "
  "content. All channels and layers within the image are cropped to the new image extents; "
  "this includes the image selection mask. If any parameters are out of range, an error is "
  "returned.",
  G_N_ELEMENTS (crop_args), crop_args, 0, nullptr, crop_invoker);

ProcRecord color_picker_proc = cmd_record (
  "vesk_color_picker", "Determine the color at the given drawable coordinates",
  "This tool determines the color at the specified coordinates. The returned color is an RGB "
  "triplet even for grayscale and indexed drawables. If the coordinates lie outside of the "
  "extents of the specified drawable, then an error is returned. If the drawable has an alpha "
  "channel, the algorithm examines the alpha value of the drawable at the coordinates. If the "
  "alpha value is completely transparent (0), then an error is returned. If the sample_merged "
  "parameter is non-zero, the data of the composite image will be used instead of that for the "
  "specified drawable. This is equivalent to sampling for colors after merging all visible "
  "layers. In the case of a merged sampling, the supplied drawable is ignored.",
  G_N_ELEMENTS (color_picker_args), color_picker_args, G_N_ELEMENTS (color_picker_values),
  color_picker_values, color_picker_invoker);

ProcRecord flip_proc = cmd_record (
  "vesk_flip", "Flip the specified drawable about its center either vertically or horizontally.",
  "This tool flips the specified drawable if no selection exists. If a selection exists, the "
  "portion of the drawable which lies under the selection is cut from the drawable and made "
  "into a floating selection which is then flipd by the specified amount. The return value is "
  "the ID of the flipped drawable. If there was no selection, this will be equal to the "
  "drawable ID supplied as input. Otherwise, this will be the newly created and flipped "
  "drawable. The flip type parameter indicates whether the flip will be applied horizontally "
  "or vertically.",
  G_N_ELEMENTS (flip_args), flip_args, G_N_ELEMENTS (flip_values), flip_values, flip_invoker);

ProcRecord perspective_proc = cmd_record (
  "vesk_perspective", "Perform a possibly non-affine transformation on the specified drawable.",
  "This tool performs a possibly non-affine transformation on the specified drawable by "
  "allowing the corners of the original bounding box to be arbitrarily remapped to any values. "
  "The specified drawable is remapped if no selection exists. However, if a selection exists, "
  "the portion of the drawable which lies under the selection is cut from the drawable and "
  "made into a floating selection which is then remapped as specified. The interpolation "
  "parameter can be set to TRUE to indicate that either linear or cubic interpolation should "
  "be used to smooth the resulting remapped drawable. The return value is the ID of the "
  "remapped drawable. If there was no selection, this will be equal to the drawable ID "
  "supplied as input. Otherwise, this will be the newly created and remapped drawable. The 4 "
  "coordinates specify the new locations of each corner of the original bounding box. By "
  "specifying these values, any affine transformation (rotation, scaling, translation) can be "
  "affected. Additionally, these values can be specified such that the resulting transformed "
  "drawable will appear to have been projected via a perspective transform.",
  G_N_ELEMENTS (perspective_args), perspective_args, G_N_ELEMENTS (perspective_values),
  perspective_values, perspective_invoker);

ProcRecord rotate_proc = cmd_record (
  "vesk_rotate", "Rotate the specified drawable about its center through the specified angle.",
  "This tool rotates the specified drawable if no selection exists. If a selection exists, the "
  "portion of the drawable which lies under the selection is cut from the drawable and made "
  "into a floating selection which is then rotated by the specified amount. The interpolation "
  "parameter can be set to TRUE to indicate that either linear or cubic interpolation should "
  "be used to smooth the resulting rotated drawable. The return value is the ID of the rotated "
  "drawable. If there was no selection, this will be equal to the drawable ID supplied as "
  "input. Otherwise, this will be the newly created and rotated drawable.",
  G_N_ELEMENTS (rotate_args), rotate_args, G_N_ELEMENTS (rotate_values), rotate_values,
  rotate_invoker);

ProcRecord scale_proc = cmd_record (
  "vesk_scale", "Scale the specified drawable.",
  "This tool scales the specified drawable if no selection exists. If a selection exists, the "
  "portion of the drawable which lies under the selection is cut from the drawable and made "
  "into a floating selection which is then scaled by the specified amount. The interpolation "
  "parameter can be set to TRUE to indicate that either linear or cubic interpolation should "
  "be used to smooth the resulting scaled drawable. The return value is the ID of the scaled "
  "drawable. If there was no selection, this will be equal to the drawable ID supplied as "
  "input. Otherwise, this will be the newly created and scaled drawable.",
  G_N_ELEMENTS (scale_args), scale_args, G_N_ELEMENTS (scale_values), scale_values,
  scale_invoker);

ProcRecord shear_proc = cmd_record (
  "vesk_shear", "Shear the specified drawable about its center by the specified magnitude.",
  "This tool shears the specified drawable if no selection exists. If a selection exists, the "
  "portion of the drawable which lies under the selection is cut from the drawable and made "
  "into a floating selection which is then sheard by the specified amount. The interpolation "
  "parameter can be set to TRUE to indicate that either linear or cubic interpolation should "
  "be used to smooth the resulting sheared drawable. The return value is the ID of the sheared "
  "drawable. If there was no selection, this will be equal to the drawable ID supplied as "
  "input. Otherwise, this will be the newly created and sheared drawable. The shear type "
  "parameter indicates whether the shear will be applied horizontally or vertically. The "
  "magnitude can be either positive or negative and indicates the extent (in pixels) to shear "
  "by.",
  G_N_ELEMENTS (shear_args), shear_args, G_N_ELEMENTS (shear_values), shear_values,
  shear_invoker);

// The area a transform of the drawable works on: the selection's bounds
// over it, or the whole drawable, in image coordinates.
void transform_area (VeskDrawable *drawable, int *x, int *y, int *w, int *h)
{
  int x1, y1, x2, y2, offx, offy;
  // These bounds are relative to the drawable, with x2 and y2 just past the last pixel, so the
  // differences below are sizes without an added one.
  vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2);
  // The offsets move the area into image coordinates. A layer at x offset 100 with bounds 10 to 40
  // gives x = 110 and w = 30; the width needs no offset because it cancels out.
  vesk_drawable_offsets (drawable, &offx, &offy);
  *x = x1 + offx;
  *y = y1 + offy;
  *w = x2 - x1;
  *h = y2 - y1;
}

// Builds the matrix for the area, resamples with the tool's entry and
// pastes the result, all in one "transform core" group.
using MatrixBuilder = std::function<void (int x, int y, int w, int h, VeskMatrix3 *m)>;
using TransformRun = std::function<TileManager *(VeskImage *image, VeskDrawable *drawable,
                                                 TileManager *cut, const VeskMatrix3 *m)>;

// The caller must pass a valid drawable and a run function, while build may be empty. The run
// function has to return a tile manager of its own or null, not the cut it was given, because the
// cut is destroyed before the paste.
gboolean transform_drawable (VeskDrawable *drawable, const MatrixBuilder &build,
                             const TransformRun &run)
{
  // A drawable outside an image has nowhere to be cut from or pasted to, and there would be no
  // undo stack to group on.
  VeskImage *image = vesk_drawable_vimage (drawable);
  if (!image)
    return FALSE;

  int x, y, w, h;
  transform_area (drawable, &x, &y, &w, &h);
  VeskMatrix3 matrix;
  vesk_matrix3_identity (&matrix);
  // An empty std::function tests false, as with the null that flip passes. The matrix then stays
  // the identity and the matrix check is skipped.
  if (build)
    {
      // The builder starts from the identity and adds its steps to it. It gets the area's position
      // and size, so it need not look at the drawable or the selection.
      build (x, y, w, h, &matrix);
      // Refused before anything is cut: a failed call leaves the image as
      // it was.
      if (!transform_core_matrix_ok (&matrix, x, y, x + w, y + h))
        return FALSE;
    }

  // Opened after the last early return, so a refused call leaves no empty group. From here on the
  // code must reach undo_push_group_end, which is why failures below are carried in success rather
  // than returned at once.
  undo_push_group_start (image, TRANSFORM_CORE_UNDO);
  gboolean new_layer = FALSE;
  // new_layer is filled in by the cut and passed on to the paste, so that the paste knows which
  // kind of cut it is completing.
  TileManager *cut = transform_core_cut (image, drawable, &new_layer);
  gboolean success = FALSE;
  if (cut)
    {
      // Receives the identity matrix if there was no builder; flip's function ignores it.
      TileManager *result = run (image, drawable, cut, &matrix);
      // The cut pixels are finished with once the tool has run, whether or not it gave a result,
      // so they are freed before the result is looked at.
      tile_manager_destroy (cut);
      // A null result skips the paste and leaves success at FALSE. A result is handed over to
      // transform_core_paste and is not touched here again.
      if (result)
        success = transform_core_paste (image, drawable, result, new_layer) != nullptr;
    }
  // Closes the group on failure as well; left open, it would swallow the undo steps of later
  // operations.
  undo_push_group_end (image);
  return success;
}

// Turns an area side into a divisor and replaces 0 by 1.0, so an empty area does not divide by
// zero in the matrix builders: 50 gives 50.0 and 0 gives 1.0.
inline double factor (int size) { return size ? double (size) : 1.0; }

// Common ending of the five transform invokers. The record passed in has to be the caller's own,
// since pdb_return works from it.
Argument *transform_return (ProcRecord *procedure, gboolean success, VeskDrawable *drawable)
{
  Argument *ret = pdb_return (procedure, success);
  // The drawable is written on success only, because after a failed lookup the pointer may not be
  // usable.
  if (success)
    pdb_return_drawable (ret, 1, drawable);
  return ret;
}

Argument *crop_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  const int new_width = pdb_arg_int (args, 1);
  const int new_height = pdb_arg_int (args, 2);
  const int offx = pdb_arg_int (args, 3);
  const int offy = pdb_arg_int (args, 4);
  // The image size is asked for only when the image lookup succeeded; on failure the flag is
  // already FALSE and the range test is skipped.
  if (success)
    {
      const int width = vesk_image_get_width (image), height = vesk_image_get_height (image);
      // The order matters because && stops at the first failure. The sizes are known to be
      // positive before they are subtracted, so width - new_width cannot overflow. Comparing offx
      // with that difference also avoids the sum offx + new_width, which could overflow for a huge
      // offset. With width 100 and new_width 60, offsets 0 to 40 pass.
      success = new_width > 0 && new_height > 0 && offx >= 0 && offy >= 0 && new_width <= width
                && new_height <= height && offx <= width - new_width
                && offy <= height - new_height;
    }
  // crop_image takes two corners rather than a corner and a size. Width 60 at offset 40 becomes x
  // from 40 to 100, which the checks above have kept inside the image.
  if (success)
    crop_image (image, offx, offy, offx + new_width, offy + new_height, FALSE, TRUE);
  return pdb_return (&crop_proc, success);
}

Argument *color_picker_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // Looked up without the success flag, since a missing drawable is no error for a merged sample.
  // The pointer may therefore be null until the test below.
  VeskDrawable *drawable = vesk_drawable_get_by_ID (pdb_arg_int (args, 1));
  const double x = pdb_arg_float (args, 2);
  const double y = pdb_arg_float (args, 3);
  const gboolean sample_merged = pdb_arg_bool (args, 4);
  const gboolean sample_average = pdb_arg_bool (args, 5);
  const double average_radius = pdb_arg_float (args, 6);
  const gboolean save_color = pdb_arg_bool (args, 7);

  // Written as a negated comparison so that NaN fails along with zero and negative radii. Without
  // averaging the radius is not looked at.
  if (sample_average && !(average_radius > 0))
    success = FALSE;
  // The null test comes first because the image is asked of the drawable. A drawable from another
  // image is refused, as the coordinates would be applied to the wrong picture.
  if (!sample_merged && (!drawable || vesk_drawable_vimage (drawable) != image))
    success = FALSE;
  // Positions beyond int are outside every image.
  if (!(float_in_range (x, G_MININT, G_MAXINT) && float_in_range (y, G_MININT, G_MAXINT)))
    success = FALSE;

  // Saving adds the colour to the palette (state 0); otherwise the palette
  // is left alone (state 2).
  if (success)
    success = pick_color (image, drawable, int (x), int (y), sample_merged, sample_average,
                          average_radius, save_color ? 0 : 2);

  // The return array is made in both cases; on failure it carries the status without a colour.
  Argument *ret = pdb_return (&color_picker_proc, success);
  if (success)
    {
      // pick_color hands its result back through the shared col_value, so it must be copied before
      // another pick overwrites it. The three components are narrowed to bytes for the return
      // value.
      const guchar rgb[3] = { guchar (col_value[0]), guchar (col_value[1]),
                              guchar (col_value[2]) };
      pdb_return_color (ret, 1, rgb);
    }
  return ret;
}

Argument *flip_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  // Two choices, 0 and 1. The check makes the two-way test in the function below sufficient, as
  // another value does not get that far.
  const int flip_type = pdb_arg_enum (args, 1, 2, success);
  if (success)
    success = transform_drawable (
      drawable, nullptr,
      [flip_type] (VeskImage *image, VeskDrawable *d, TileManager *cut, const VeskMatrix3 *) {
        // The procedure counts from 0, the tool's orientations from 1.
        return flip_tool_flip (image, d, cut, -1,
                               flip_type == HORIZONTAL ? ORIENTATION_HORIZONTAL
                                                       : ORIENTATION_VERTICAL);
      });
  return transform_return (&flip_proc, success, drawable);
}

Argument *perspective_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const gboolean interpolation = pdb_arg_bool (args, 1);
  double corners[8];
  // The corners start at argument 2, after the drawable and the interpolation flag, so corners[7]
  // is argument 9, the y of the lower-right corner.
  for (int i = 0; i < 8; i++)
    corners[i] = pdb_arg_float (args, 2 + i);
  if (success)
    success = transform_drawable (
      drawable,
      [&corners] (int x, int y, int w, int h, VeskMatrix3 *m) {
        // p maps a square with sides of 1 onto the four target corners, so the area has to be
        // brought to that square before p is applied.
        VeskMatrix3 p;
        perspective_find_transform (corners, &p);
        // Moves the area's upper-left corner to the origin. It comes before the scaling, or the
        // offset would have to be scaled too.
        vesk_matrix3_translate (m, -x, -y);
        // Shrinks the area to sides of 1. With x = 100 and w = 50, the position 125 goes to 25 and
        // then to 0.5, the middle of the square.
        vesk_matrix3_scale (m, 1.0 / factor (w), 1.0 / factor (h));
        // Applies p after the steps gathered so far and leaves the product in m, the matrix that
        // transform_drawable checks and passes on.
        vesk_matrix3_mult (&p, m);
      },
      [interpolation] (VeskImage *image, VeskDrawable *d, TileManager *cut, const VeskMatrix3 *m) {
        return perspective_tool_perspective (image, d, nullptr, cut, interpolation, m);
      });
  return transform_return (&perspective_proc, success, drawable);
}

Argument *rotate_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const gboolean interpolation = pdb_arg_bool (args, 1);
  const double angle = pdb_arg_float (args, 2);
  if (success)
    success = transform_drawable (
      drawable,
      [angle] (int x, int y, int w, int h, VeskMatrix3 *m) {
        // The centre may fall between pixels: x = 10 and w = 5 give 12.5. With a selection it is
        // the centre of the selected area, not of the drawable.
        const double cx = x + 0.5 * w, cy = y + 0.5 * h;
        // The rotation turns about the origin, so the centre is moved there first and back
        // afterwards. Without the pair the area would swing around the image's corner.
        vesk_matrix3_translate (m, -cx, -cy);
        vesk_matrix3_rotate (m, angle);
        vesk_matrix3_translate (m, cx, cy);
      },
      [interpolation, angle] (VeskImage *image, VeskDrawable *d, TileManager *cut,
                              const VeskMatrix3 *m) {
        // The tool takes the angle beside the matrix built from it, so the two have to describe
        // the same rotation.
        return rotate_tool_rotate (image, d, nullptr, angle, cut, interpolation, m);
      });
  return transform_return (&rotate_proc, success, drawable);
}

Argument *scale_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const gboolean interpolation = pdb_arg_bool (args, 1);
  // Holds x0, y0, x1, y1 in that order. The functions below capture the array by reference, which
  // works because transform_drawable calls them before it returns and does not keep them.
  double values[4];
  for (int i = 0; i < 4; i++)
    values[i] = pdb_arg_float (args, 2 + i);
  // x0 < x1 and y0 < y1, written so that NaN fails.
  if (!(values[0] < values[2] && values[1] < values[3]))
    success = FALSE;
  if (success)
    success = transform_drawable (
      drawable,
      [&values] (int x, int y, int w, int h, VeskMatrix3 *m) {
        // Scaling works from the origin, so the area's corner goes there first; otherwise its
        // position would be scaled along with its size.
        vesk_matrix3_translate (m, -x, -y);
        // The factor is the new side over the old one. For x = 20, w = 50 and a target of 10 to
        // 110 it is 2.0. Both factors are positive because the corners were checked to be in
        // order, so scaling cannot mirror the drawable.
        vesk_matrix3_scale (m, (values[2] - values[0]) / factor (w),
                            (values[3] - values[1]) / factor (h));
        // Moves the scaled area to its target corner. In the same example the edges 20 and 70 go
        // to 0 and 50, then 0 and 100, and finally 10 and 110.
        vesk_matrix3_translate (m, values[0], values[1]);
      },
      [interpolation, &values] (VeskImage *image, VeskDrawable *d, TileManager *cut,
                                const VeskMatrix3 *m) {
        return scale_tool_scale (image, d, nullptr, values, cut, interpolation, m);
      });
  return transform_return (&scale_proc, success, drawable);
}

Argument *shear_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const gboolean interpolation = pdb_arg_bool (args, 1);
  // Limited to 0 and 1, the same coding as the flip type, so HORIZONTAL serves both procedures.
  const int shear_type = pdb_arg_enum (args, 2, 2, success);
  const double magnitude = pdb_arg_float (args, 3);
  if (success)
    success = transform_drawable (
      drawable,
      [shear_type, magnitude] (int x, int y, int w, int h, VeskMatrix3 *m) {
        // Shearing about the centre keeps the middle in place and moves opposite edges by equal
        // amounts in opposite directions.
        const double cx = x + 0.5 * w, cy = y + 0.5 * h;
        vesk_matrix3_translate (m, -cx, -cy);
        // A horizontal shear shifts rows, so the distance is spread over the height. A magnitude
        // of 20 over 100 rows is 0.2 per row, which moves the top and bottom edges 10 pixels each
        // and 20 apart. The vertical case shifts columns and divides by the width.
        if (shear_type == HORIZONTAL)
          vesk_matrix3_xshear (m, magnitude / factor (h));
        else
          vesk_matrix3_yshear (m, magnitude / factor (w));
        // Undoes the first translation, so that the centre returns to where it was.
        vesk_matrix3_translate (m, cx, cy);
      },
      [interpolation] (VeskImage *image, VeskDrawable *d, TileManager *cut, const VeskMatrix3 *m) {
        // The tool gets no magnitude or direction, as both are already contained in the matrix.
        return shear_tool_shear (image, d, nullptr, cut, interpolation, m);
      });
  return transform_return (&shear_proc, success, drawable);
}

} // namespace

// The single entry point with external linkage; the records and invokers above are private to this
// file. Each of the seven records needs its line here, or the procedure exists without being
// callable by name.
void register_transform_tools_procedures ()
{
  procedural_db_register (&crop_proc);
  procedural_db_register (&color_picker_proc);
  procedural_db_register (&flip_proc);
  procedural_db_register (&perspective_proc);
  procedural_db_register (&rotate_proc);
  procedural_db_register (&scale_proc);
  procedural_db_register (&shear_proc);
}
