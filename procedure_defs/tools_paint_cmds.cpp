// Tool procedures that paint strokes along a list of points.

#include "procedure_defs/tools_paint_cmds.h"

#include "paint/airbrush.h"
#include "paint/clone.h"
#include "paint/convolve.h"
#include "paint/dodgeburn.h"
#include "paint/eraser.h"
#include "paint/paint_core.h"
#include "paint/paintbrush.h"
#include "paint/pencil.h"
#include "paint/smudge.h"
#include "procedure_defs/cmd_cells.h"

#include <cmath>

namespace {

// Lets scripts paint strokes with the paint tools, without a pointer or a tool window. An invoker
// reads its cells by position, checks them while success gathers the failures, and calls the
// tool's non-GUI function when all of them passed; that function's result becomes the status of
// the call. Procedures with the same argument list share a helper that takes the record and the
// tool function. The records are defined empty up here because the invokers need their addresses,
// and init_records fills them before they are registered.
ProcRecord airbrush_proc;
ProcRecord airbrush_default_proc;
ProcRecord clone_proc;
ProcRecord clone_default_proc;
ProcRecord convolve_proc;
ProcRecord convolve_default_proc;
ProcRecord dodgeburn_proc;
ProcRecord dodgeburn_default_proc;
ProcRecord eraser_proc;
ProcRecord eraser_default_proc;
ProcRecord paintbrush_proc;
ProcRecord paintbrush_default_proc;
ProcRecord pencil_proc;
ProcRecord smudge_proc;
ProcRecord smudge_default_proc;

// The stroke of cells i (the count of coordinates) and i + 1: at least two
// coordinates, every one finite.  Answers the points and their number.
double *stroke_arg (const Argument *args, int i, int *num_points, gboolean &success)
{
  // The count is in coordinates, two to a point. Halving it drops an odd last value: a count of 7
  // gives 3 points, and the seventh number is neither checked nor painted.
  const int num_strokes = pdb_arg_int (args, i);
  auto *strokes = static_cast<double *> (pdb_arg_pointer (args, i + 1));
  *num_points = num_strokes / 2;
  // A count of 0, 1 or less holds no whole point. num_points has been written by now even so,
  // which is why callers go by success and not by the number.
  if (num_strokes < 2 || !strokes)
    {
      success = FALSE;
      return nullptr;
    }
  // One NaN or infinity rejects the whole stroke before the tool has painted any of it.
  for (int k = 0; k < *num_points * 2; k++)
    if (!std::isfinite (strokes[k]))
      {
        success = FALSE;
        return nullptr;
      }
  // The array is not copied here; the tool gets the same pointer that the argument cell holds.
  return strokes;
}

// A FLOAT argument in lo..hi.
double float_arg (const Argument *args, int i, double lo, double hi, gboolean &success)
{
  // The value is returned even when it is out of range, so that the caller can go on reading its
  // other cells. It must not be used before success has been tested.
  const double v = pdb_arg_float (args, i);
  if (!float_in_range (v, lo, hi))
    success = FALSE;
  return v;
}

// A FLOAT argument of at least 0 (finite).
double non_negative_arg (const Argument *args, int i, gboolean &success)
{
  const double v = pdb_arg_float (args, i);
  // NaN fails the first comparison and positive infinity the second test, so both are refused
  // along with negative numbers. Zero is accepted.
  if (!(v >= 0 && std::isfinite (v)))
    success = FALSE;
  return v;
}

using DefaultStroke = gboolean (*) (VeskDrawable *drawable, int num_points, double *points);

// Serves the procedures whose arguments match default_args: the drawable in cell 0, the count in
// cell 1 and the coordinates in cell 2. The record is passed in so that the answer is built for
// the procedure that was called.
Argument *default_stroke (ProcRecord *proc, Argument *args, DefaultStroke stroke)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  int n = 0;
  double *points = stroke_arg (args, 1, &n, success);
  // On failure drawable or points may be unusable, so the tool is reached through this test alone.
  // Its own result then replaces success.
  if (success)
    success = stroke (drawable, n, points);
  return pdb_return (proc, success);
}

using PressureStroke = gboolean (*) (VeskDrawable *drawable, double pressure, int num_points,
                                     double *points);

// A drawable, a pressure in 0..100 and a stroke.
Argument *pressure_stroke (ProcRecord *proc, Argument *args, PressureStroke stroke)
{
  // Follows the layout of pressure_args, in which the pressure in cell 1 moves the stroke to cells
  // 2 and 3. Airbrush and smudge use it.
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const double pressure = float_arg (args, 1, 0, 100, success);
  int n = 0;
  double *points = stroke_arg (args, 2, &n, success);
  if (success)
    success = stroke (drawable, pressure, n, points);
  return pdb_return (proc, success);
}

// The tool function must match the PressureStroke signature: drawable, pressure, number of points,
// points.
Argument *airbrush_invoker (Argument *args)
{
  return pressure_stroke (&airbrush_proc, args, airbrush_non_gui);
}

Argument *airbrush_default_invoker (Argument *args)
{
  return default_stroke (&airbrush_default_proc, args, airbrush_non_gui_default);
}

// Reads seven cells: two drawables, the type, the source point and the stroke in cells 5 and 6.
// The source drawable goes through the same check as the target even for PATTERN_CLONE, so a
// caller has to name one in either case.
Argument *clone_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  VeskDrawable *source = pdb_arg_drawable (args, 1, success);
  const int type = pdb_arg_enum (args, 2, 2, success);
  const double sx = pdb_arg_float (args, 3);
  const double sy = pdb_arg_float (args, 4);
  // The source point has to be finite but has no range limit, so a point outside the source
  // drawable still reaches the tool.
  if (!std::isfinite (sx) || !std::isfinite (sy))
    success = FALSE;
  int n = 0;
  double *points = stroke_arg (args, 5, &n, success);
  if (success)
    success = clone_non_gui (drawable, source, type, sx, sy, n, points);
  return pdb_return (&clone_proc, success);
}

Argument *clone_default_invoker (Argument *args)
{
  return default_stroke (&clone_default_proc, args, clone_non_gui_default);
}

// Has its own reader because the type in cell 2 stands between the pressure and the stroke, which
// therefore starts at cell 3.
Argument *convolve_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const double pressure = float_arg (args, 1, 0, 100, success);
  // The 2 is the number of accepted types, BLUR_CONVOLVE (0) and SHARPEN_CONVOLVE (1); a new type
  // needs it raised.
  const int type = pdb_arg_enum (args, 2, 2, success);
  int n = 0;
  double *points = stroke_arg (args, 3, &n, success);
  if (success)
    success = convolve_non_gui (drawable, pressure, type, n, points);
  return pdb_return (&convolve_proc, success);
}

Argument *convolve_default_invoker (Argument *args)
{
  return default_stroke (&convolve_default_proc, args, convolve_non_gui_default);
}

// Two choices come before the stroke here, the type in cell 2 and the mode in cell 3, which puts
// the count in cell 4 and the coordinates in cell 5.
Argument *dodgeburn_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const double exposure = float_arg (args, 1, 0, 100, success);
  const int type = pdb_arg_enum (args, 2, 2, success);
  // Three modes, 0 to 2, for highlights, midtones and shadows, against two types in the cell
  // before.
  const int mode = pdb_arg_enum (args, 3, 3, success);
  int n = 0;
  double *points = stroke_arg (args, 4, &n, success);
  if (success)
    success = dodgeburn_non_gui (drawable, exposure, type, mode, n, points);
  return pdb_return (&dodgeburn_proc, success);
}

Argument *dodgeburn_default_invoker (Argument *args)
{
  return default_stroke (&dodgeburn_default_proc, args, dodgeburn_non_gui_default);
}

// The stroke comes early here, in cells 1 and 2, and the two options follow it in cells 3 and 4.
Argument *eraser_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  int n = 0;
  double *points = stroke_arg (args, 1, &n, success);
  const int hardness = pdb_arg_enum (args, 3, 2, success);
  const int method = pdb_arg_enum (args, 4, 2, success);
  // The documented values are HARD 0 and SOFT 1, while the eraser takes any
  // value but 0 as hard: translate, so that HARD erases hard.
  if (success)
    success = eraser_non_gui (drawable, n, points, hardness == HARD, method, TRUE);
  return pdb_return (&eraser_proc, success);
}

Argument *eraser_default_invoker (Argument *args)
{
  return default_stroke (&eraser_default_proc, args, eraser_non_gui_default);
}

// The options lie on both sides of the stroke: fade_out in cell 1, the stroke in cells 2 and 3,
// method in cell 4 and gradient_length in cell 5. The tool takes them in another order, with the
// stroke ahead of all three.
Argument *paintbrush_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const double fade_out = non_negative_arg (args, 1, success);
  int n = 0;
  double *points = stroke_arg (args, 2, &n, success);
  const int method = pdb_arg_enum (args, 4, 2, success);
  // Zero is a valid length and means that the stroke takes no colour from the gradient.
  const double gradient_length = non_negative_arg (args, 5, success);
  if (success)
    success = paintbrush_non_gui (drawable, n, points, fade_out, method, gradient_length);
  return pdb_return (&paintbrush_proc, success);
}

Argument *paintbrush_default_invoker (Argument *args)
{
  return default_stroke (&paintbrush_default_proc, args, paintbrush_non_gui_default);
}

// The pencil has a single procedure with no options, so it goes through default_stroke although
// its name carries no "default".
Argument *pencil_invoker (Argument *args)
{
  return default_stroke (&pencil_proc, args, pencil_non_gui);
}

Argument *smudge_invoker (Argument *args)
{
  return pressure_stroke (&smudge_proc, args, smudge_non_gui);
}

Argument *smudge_default_invoker (Argument *args)
{
  return default_stroke (&smudge_default_proc, args, smudge_non_gui_default);
}

// The tables below share these entries, which keeps the wording of the common arguments the same
// throughout. The count must come directly before the array, because stroke_arg reads cells i and
// i + 1.
#define DRAWABLE_ARG { PDB_DRAWABLE, "drawable", "The affected drawable" }
#define NUM_STROKES_ARG \
  { PDB_INT32, "num_strokes", "The number of stroke control points (count each coordinate as 2 points)" }
#define STROKES_ARG \
  { PDB_FLOATARRAY, "strokes", "Array of stroke coordinates: { s1.x, s1.y, s2.x, s2.y, ..., sn.x, sn.y }" }

// Used by all the "_default" records and by the pencil.
ProcArg default_args[] = { DRAWABLE_ARG, NUM_STROKES_ARG, STROKES_ARG };

// The limits are stated here for the caller and enforced in pressure_stroke; a new range has to be
// entered in both places.
ProcArg pressure_args[] = {
  DRAWABLE_ARG,
  { PDB_FLOAT, "pressure", "The pressure: 0 <= pressure <= 100" },
  NUM_STROKES_ARG,
  STROKES_ARG,
};

ProcArg clone_args[] = {
  DRAWABLE_ARG,
  { PDB_DRAWABLE, "src_drawable", "The source drawable" },
  { PDB_INT32, "clone_type", "The type of clone: { IMAGE_CLONE (0), PATTERN_CLONE (1) }" },
  { PDB_FLOAT, "src_x", "The x coordinate in the source image" },
  { PDB_FLOAT, "src_y", "The y coordinate in the source image" },
  NUM_STROKES_ARG,
  STROKES_ARG,
};

ProcArg convolve_args[] = {
  DRAWABLE_ARG,
  { PDB_FLOAT, "pressure", "The pressure: 0 <= pressure <= 100" },
  { PDB_INT32, "convolve_type", "Convolve type: { BLUR_CONVOLVE (0), SHARPEN_CONVOLVE (1) }" },
  NUM_STROKES_ARG,
  STROKES_ARG,
};

ProcArg dodgeburn_args[] = {
  DRAWABLE_ARG,
  { PDB_FLOAT, "exposure", "The exposure of the strokes: 0 <= exposure <= 100" },
  { PDB_INT32, "dodgeburn_type", "The type of dodge/burn: { DODGE (0), BURN (1) }" },
  { PDB_INT32, "dodgeburn_mode",
    "The mode: { DODGEBURN_HIGHLIGHTS (0), DODGEBURN_MIDTONES (1), DODGEBURN_SHADOWS (2) }" },
  NUM_STROKES_ARG,
  STROKES_ARG,
};

// HARD is 0 in this list, the reverse of what the eraser function expects; eraser_invoker does the
// translation.
ProcArg eraser_args[] = {
  DRAWABLE_ARG,
  NUM_STROKES_ARG,
  STROKES_ARG,
  { PDB_INT32, "hardness", "HARD (0) or SOFT (1)" },
  { PDB_INT32, "method", "CONTINUOUS (0) or INCREMENTAL (1)" },
};

ProcArg paintbrush_args[] = {
  DRAWABLE_ARG,
  { PDB_FLOAT, "fade_out", "Fade out parameter: 0 <= fade_out" },
  NUM_STROKES_ARG,
  STROKES_ARG,
  { PDB_INT32, "method", "CONTINUOUS (0) or INCREMENTAL (1)" },
  { PDB_FLOAT, "gradient_length", "Length of gradient to draw: 0 <= gradient_length" },
};

// Runs after the tables and invokers are defined, which closes the circle between invokers and
// records. The argument counts are plain numbers here, such as 4 for pressure_args and 7 for
// clone_args, so adding a table entry means changing each count that goes with it. No record
// declares a return value, hence the 0 and nullptr.
void init_records ()
{
  airbrush_proc = cmd_record ("vesk_airbrush", "Paint in the current brush with varying pressure",
    "Paints a stroke through the points with the airbrush at the pressure (the brush opacity), "
    "without repetition.", 4, pressure_args, 0, nullptr, airbrush_invoker);
  airbrush_default_proc = cmd_record ("vesk_airbrush_default",
    "Paint in the current brush with the airbrush's options",
    "Paints a stroke through the points with the airbrush tool's pressure.", 3, default_args, 0,
    nullptr, airbrush_default_invoker);
  clone_proc = cmd_record ("vesk_clone", "Clone from the source to the dest drawable",
    "Clones along the points from the source drawable at the offset of the source point from "
    "the first point, or from the active pattern.", 7, clone_args, 0, nullptr, clone_invoker);
  clone_default_proc = cmd_record ("vesk_clone_default", "Clone with the clone tool's options",
    "Clones along the points from the clone tool's current source, with its type.", 3,
    default_args, 0, nullptr, clone_default_invoker);
  convolve_proc = cmd_record ("vesk_convolve", "Convolve (Blur, Sharpen) using the current brush",
    "Blurs or sharpens along the points at the pressure.", 5, convolve_args, 0, nullptr,
    convolve_invoker);
  convolve_default_proc = cmd_record ("vesk_convolve_default",
    "Convolve with the convolve tool's options",
    "Blurs or sharpens along the points with the convolve tool's type and pressure.", 3,
    default_args, 0, nullptr, convolve_default_invoker);
  dodgeburn_proc = cmd_record ("vesk_dodgeburn", "Dodge or burn using the current brush",
    "Lightens or darkens along the points with the exposure, type and tonal range.", 6,
    dodgeburn_args, 0, nullptr, dodgeburn_invoker);
  dodgeburn_default_proc = cmd_record ("vesk_dodgeburn_default",
    "Dodge or burn with the dodge-and-burn tool's options",
    "Lightens or darkens along the points with the tool's exposure, type and tonal range.", 3,
    default_args, 0, nullptr, dodgeburn_default_invoker);
  eraser_proc = cmd_record ("vesk_eraser", "Erase using the current brush",
    "Erases along the points with the hardness and method; erased areas of a drawable with "
    "alpha regain their opacity (anti-erase).", 5, eraser_args, 0, nullptr, eraser_invoker);
  eraser_default_proc = cmd_record ("vesk_eraser_default", "Erase with the eraser's options",
    "Erases along the points with the eraser tool's hardness, method and anti-erase.", 3,
    default_args, 0, nullptr, eraser_default_invoker);
  paintbrush_proc = cmd_record ("vesk_paintbrush", "Paint in the current brush with optional fade out parameter and pull colors from a gradient",
    "Paints a stroke through the points, fading out over the fade-out distance and taking its "
    "colour from the current gradient when the gradient length is not 0.", 6, paintbrush_args,
    0, nullptr, paintbrush_invoker);
  paintbrush_default_proc = cmd_record ("vesk_paintbrush_default",
    "Paint in the current brush with the paintbrush's options",
    "Paints a stroke through the points with the paintbrush tool's options.", 3, default_args,
    0, nullptr, paintbrush_default_invoker);
  pencil_proc = cmd_record ("vesk_pencil", "Paint in the current brush without sub-pixel sampling",
    "Paints a hard-edged stroke through the points in the foreground colour.", 3, default_args,
    0, nullptr, pencil_invoker);
  smudge_proc = cmd_record ("vesk_smudge", "Smudge using the current brush",
    "Smudges along the points at the pressure.", 4, pressure_args, 0, nullptr, smudge_invoker);
  smudge_default_proc = cmd_record ("vesk_smudge_default", "Smudge with the smudge tool's options",
    "Smudges along the points with the smudge tool's pressure.", 3, default_args, 0, nullptr,
    smudge_default_invoker);
}

} // namespace

// init_records has to come first, since the records are empty until then. A new procedure needs
// its record filled there and its address added to this list.
void register_paint_tools_procedures ()
{
  init_records ();
  for (ProcRecord *proc : { &airbrush_proc, &airbrush_default_proc, &clone_proc,
                            &clone_default_proc, &convolve_proc, &convolve_default_proc,
                            &dodgeburn_proc, &dodgeburn_default_proc, &eraser_proc,
                            &eraser_default_proc, &paintbrush_proc, &paintbrush_default_proc,
                            &pencil_proc, &smudge_proc, &smudge_default_proc })
    procedural_db_register (proc);
}
