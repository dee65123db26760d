// The "Color" procedure group: the colour tools applied without their
// dialogs, at once, over the selected part of the drawable with one undo
// step.

#include "procedure_defs/color_cmds.h"

#include "colour/color_balance.h"
#include "colour/color_region.h"
#include "colour/curves.h"
#include "colour/desaturate.h"
#include "colour/equalize.h"
#include "colour/histogram_tool.h"
#include "colour/hue_saturation.h"
#include "colour/invert.h"
#include "colour/threshold.h"
#include "model/veskdrawable.h"
#include "pixels/histogram.h"
#include "pixels/lut_funcs.h"
#include "procedure_defs/procedure_support.h"

#include <cstring>

// The first half of the code is data: argument tables and records that describe the procedures and
// point to their invokers. Each invoker starts with a success flag, lets argument helpers and
// range tests clear it, does the work only if it still holds, and answers with pdb_return and its
// own record. The work takes one of several routes: a look-up table that is built, applied and
// freed, a per-region function run with a filled dialog record, a direct call to a tool, or, for
// the histogram, a measurement that returns numbers. The dialog records are local to a call, so no
// settings carry over to the next one.
#define AUTHOR "Vesk team"
#define DATE "2026"

// The records below need the invokers' addresses and the invokers need the records', so prototypes
// come first, then the records, then the bodies.
static Argument *brightness_contrast_invoker (Argument *args);
static Argument *levels_invoker (Argument *args);
static Argument *posterize_invoker (Argument *args);
static Argument *desaturate_invoker (Argument *args);
static Argument *equalize_invoker (Argument *args);
static Argument *invert_invoker (Argument *args);
static Argument *curves_spline_invoker (Argument *args);
static Argument *curves_explicit_invoker (Argument *args);
static Argument *color_balance_invoker (Argument *args);
static Argument *histogram_invoker (Argument *args);
static Argument *hue_saturation_invoker (Argument *args);
static Argument *threshold_invoker (Argument *args);

#define DRAWABLE_ARG { PDB_DRAWABLE, "drawable", "The drawable" }
// The argument must be a string literal, as it is joined to its neighbours at compile time. An
// empty one ends the list at BLUE_LUT (3), and ", ALPHA_LUT (4)" adds a fifth choice before the
// closing brace. The text has to agree with the limit the invoker passes to lut_channel_arg: 4 for
// levels, 5 for the curves and the histogram.
#define LUT_CHANNEL_DESC(n)                                                                \
  "The channel to modify: { VALUE_LUT (0), RED_LUT (1), GREEN_LUT (2), BLUE_LUT (3)" n " }"

// Shared by the desaturate and invert records, which take nothing but the drawable.
static ProcArg drawable_args[] = { DRAWABLE_ARG };

static ProcArg brightness_contrast_args[] = {
  DRAWABLE_ARG,
  { PDB_INT32, "brightness", "brightness adjustment: (-127 <= brightness <= 127)" },
  { PDB_INT32, "contrast", "constrast adjustment: (-127 <= contrast <= 127)" },
};

// Positions matter here: the invoker reads gamma as a float from index 4, between the two pairs of
// integers, so moving a row means changing the index there too.
static ProcArg levels_args[] = {
  DRAWABLE_ARG,
  { PDB_INT32, "channel", LUT_CHANNEL_DESC ("") },
  { PDB_INT32, "low_input", "Intensity of lowest input: (0 <= low_input <= 255)" },
  { PDB_INT32, "high_input", "Intensity of highest input: (0 <= high_input <= 255)" },
  { PDB_FLOAT, "gamma", "Gamma correction factor: (0.1 <= gamma <= 10)" },
  { PDB_INT32, "low_output", "Intensity of lowest output: (0 <= low_output <= 255)" },
  { PDB_INT32, "high_output", "Intensity of highest output: (0 <= high_output <= 255)" },
};

static ProcArg posterize_args[] = {
  DRAWABLE_ARG,
  { PDB_INT32, "levels", "Levels of posterization: (2 <= levels <= 255)" },
};

static ProcArg equalize_args[] = {
  DRAWABLE_ARG,
  { PDB_INT32, "mask_only", "Equalization option" },
};

// The count in row 2 is in bytes, two for each control point, and not in points.
static ProcArg curves_spline_args[] = {
  DRAWABLE_ARG,
  { PDB_INT32, "channel", LUT_CHANNEL_DESC (", ALPHA_LUT (4)") },
  { PDB_INT32, "num_points", "The number of values in the control point array (4 < num_points <= 32)" },
  { PDB_INT8ARRAY, "control_pts", "The spline control points: { cp1.x, cp1.y, cp2.x, cp2.y, ... }" },
};

static ProcArg curves_explicit_args[] = {
  DRAWABLE_ARG,
  { PDB_INT32, "channel", LUT_CHANNEL_DESC (", ALPHA_LUT (4)") },
  { PDB_INT32, "num_bytes", "The number of bytes in the new curve (always 256)" },
  { PDB_INT8ARRAY, "curve", "The explicit curve" },
};

static ProcArg color_balance_args[] = {
  DRAWABLE_ARG,
  { PDB_INT32, "transfer_mode", "Transfer mode: { SHADOWS (0), MIDTONES (1), HIGHLIGHTS (2) }" },
  { PDB_INT32, "preserve_lum", "Preserve luminosity values at each pixel" },
  { PDB_FLOAT, "cyan_red", "Cyan-Red color balance: (-100 <= cyan_red <= 100)" },
  { PDB_FLOAT, "magenta_green", "Magenta-Green color balance: (-100 <= magenta_green <= 100)" },
  { PDB_FLOAT, "yellow_blue", "Yellow-Blue color balance: (-100 <= yellow_blue <= 100)" },
};

static ProcArg histogram_args[] = {
  DRAWABLE_ARG,
  { PDB_INT32, "channel", LUT_CHANNEL_DESC (", ALPHA_LUT (4)") },
  { PDB_INT32, "start_range", "Start of the intensity measurement range" },
  { PDB_INT32, "end_range", "End of the intensity measurement range" },
};

// Row k is returned in slot k + 1 by histogram_invoker, so mean is slot 1 and percentile slot 6. A
// reordered row needs the same change there.
static ProcArg histogram_out[] = {
  { PDB_FLOAT, "mean", "Mean itensity value" },
  { PDB_FLOAT, "std_dev", "Standard deviation of intensity values" },
  { PDB_FLOAT, "median", "Median itensity value" },
  { PDB_FLOAT, "pixels", "Alpha-weighted pixel count for entire image" },
  { PDB_FLOAT, "count", "Alpha-weighted pixel count for range" },
  { PDB_FLOAT, "percentile", "Percentile that range falls under" },
};

static ProcArg hue_saturation_args[] = {
  DRAWABLE_ARG,
  { PDB_INT32, "hue_range",
    "Range of affected hues: { ALL_HUES (0), RED_HUES (1), YELLOW_HUES (2), GREEN_HUES (3), "
    "CYAN_HUES (4), BLUE_HUES (5), MAGENTA_HUES (6) }" },
  { PDB_FLOAT, "hue_offset", "Hue offset in degrees: (-180 <= hue_offset <= 180)" },
  { PDB_FLOAT, "lightness", "lightness modification: (-100 <= lightness <= 100)" },
  { PDB_FLOAT, "saturation", "saturation modification: (-100 <= saturation <= 100)" },
};

static ProcArg threshold_args[] = {
  DRAWABLE_ARG,
  { PDB_INT32, "low_threshold", "The low threshold value: 0 <= low_threshold <= 255" },
  { PDB_INT32, "high_threshold", "The high threshold value: 0 <= high_threshold <= 255" },
};

// The argument count comes from G_N_ELEMENTS, so args has to be a real array and not a pointer; a
// row added to a table is then counted by itself. The number of results is passed by hand, as 0
// with nullptr for a procedure that returns none. The initializer is positional and follows the
// field order of ProcRecord.
#define COLOR_RECORD(var, name, blurb, help, args, nvals, vals, invoker)                   \
  static ProcRecord var = { name,   blurb,  help,           AUTHOR, AUTHOR, DATE, INTERNAL, \
                            G_N_ELEMENTS (args), args, nvals, vals, { { invoker } } }

COLOR_RECORD (brightness_contrast_proc, "vesk_brightness_contrast",
              "Modify brightness/contrast in the specified drawable",
              "This procedures allows the brightness and contrast of the specified drawable to "
              "be modified. Both 'brightness' and 'contrast' parameters are defined between "
              "-127 and 127.",
              brightness_contrast_args, 0, nullptr, brightness_contrast_invoker);
COLOR_RECORD (levels_proc, "vesk_levels", "Modifies intensity levels in the specified drawable",
              "This tool allows intensity levels in the specified drawable to be remapped "
              "according to a set of parameters. The low/high input levels specify an initial "
              "mapping from the source intensities. The gamma value determines how intensities "
              "between the low and high input intensities are interpolated. A gamma value of "
              "1.0 results in a linear interpolation. Higher gamma values result in more "
              "high-level intensities. Lower gamma values result in more low-level "
              "intensities. The low/high output levels constrain the final intensity mapping--"
              "that is, no final intensity will be lower than the low output level and no "
              "final intensity will be higher than the high output level. This tool is only "
              "valid on RGB color and grayscale images. It will not operate on indexed "
              "drawables.",
              levels_args, 0, nullptr, levels_invoker);
COLOR_RECORD (posterize_proc, "vesk_posterize", "Posterize the specified drawable",
              "This procedures reduces the number of shades allows in each intensity channel to "
              "the specified 'levels' parameter.",
              posterize_args, 0, nullptr, posterize_invoker);
COLOR_RECORD (desaturate_proc, "vesk_desaturate", "Desaturate the contents of the specified drawable",
              "This procedure desaturates the contents of the specified drawable. This "
              "procedure only works on drawables of type RGB color.",
              drawable_args, 0, nullptr, desaturate_invoker);
COLOR_RECORD (equalize_proc, "vesk_equalize", "Equalize the contents of the specified drawable",
              "This procedure equalizes the contents of the specified drawable. Each intensity "
              "channel is equalizeed independently. The equalized intensity is given as inten' "
              "= (255 - inten). Indexed color drawables are not valid for this operation. The "
              "'mask_only' option specifies whether to adjust only the area of the image within "
              "the selection bounds, or the entire image based on the histogram of the "
              "selected area. If there is no selection, the entire image is adjusted based on "
              "the histogram for the entire image.",
              equalize_args, 0, nullptr, equalize_invoker);
COLOR_RECORD (invert_proc, "vesk_invert", "Invert the contents of the specified drawable",
              "This procedure inverts the contents of the specified drawable. Each intensity "
              "channel is inverted independently. The inverted intensity is given as inten' = "
              "(255 - inten). Indexed color drawables are not valid for this operation.",
              drawable_args, 0, nullptr, invert_invoker);
COLOR_RECORD (curves_spline_proc, "vesk_curves_spline",
              "Modifies the intensity curve(s) for specified drawable",
              "Modifies the intensity mapping for one channel in the specified drawable. The "
              "drawable must be either grayscale or RGB, and the channel can be either an "
              "intensity component, or the value. The 'control_pts' parameter is an array of "
              "integers which define a set of control points which describe a Catmull Rom "
              "spline which yields the final intensity curve. Use the 'curves_explicit' "
              "function to explicitly modify intensity levels.",
              curves_spline_args, 0, nullptr, curves_spline_invoker);
COLOR_RECORD (curves_explicit_proc, "vesk_curves_explicit",
              "Modifies the intensity curve(s) for specified drawable",
              "Modifies the intensity mapping for one channel in the specified drawable. The "
              "drawable must be either grayscale or RGB, and the channel can be either an "
              "intensity component, or the value. The 'curve' parameter is an array of bytes "
              "which explicitly defines how each pixel value in the drawable will be modified. "
              "Use the 'curves_spline' function to modify intensity levels with Catmull Rom "
              "splines.",
              curves_explicit_args, 0, nullptr, curves_explicit_invoker);
COLOR_RECORD (color_balance_proc, "vesk_color_balance",
              "Modify the color balance of the specified drawable",
              "Modify the color balance of the specified drawable. There are three axis which "
              "can be modified: cyan-red, magenta-green, and yellow-blue. Negative values "
              "increase the amount of the former, positive values increase the amount of the "
              "latter. Color balance can be controlled with the 'transfer_mode' setting, which "
              "allows shadows, midtones, and highlights in an image to be affected "
              "differently. The 'preserve_lum' parameter, if non-zero, ensures that the "
              "luminosity of each pixel remains fixed.",
              color_balance_args, 0, nullptr, color_balance_invoker);
// The one record of the group with results, so its result count is taken from the size of
// histogram_out.
COLOR_RECORD (histogram_proc, "vesk_histogram",
              "Returns information on the intensity histogram for the specified drawable",
              "This tool makes it possible to gather information about the intensity histogram "
              "of a drawable. A channel to examine is first specified. This can be either "
              "value, red, green, or blue, depending on whether the drawable is of type color "
              "or grayscale. The drawable may not be indexed. Second, a range of intensities "
              "are specified. The 'vesk_histogram' function returns statistics based on the "
              "pixels in the drawable that fall under this range of values. Mean, standard "
              "deviation, median, number of pixels, and percentile are all returned. "
              "Additionally, the total count of pixels in the image is returned. Counts of "
              "pixels are weighted by any associated alpha values and by the current "
              "selection mask. That is, pixels that lie outside an active selection mask will "
              "not be counted. Similarly, pixels with transparent alpha values will not be "
              "counted.",
              histogram_args, G_N_ELEMENTS (histogram_out), histogram_out, histogram_invoker);
COLOR_RECORD (hue_saturation_proc, "vesk_hue_saturation",
              "Modify hue, lightness, and saturation in the specified drawable",
              "This procedures allows the hue, lightness, and saturation in the specified "
              "drawable to be modified. The 'hue_range' parameter provides the capability to "
              "limit range of affected hues.",
              hue_saturation_args, 0, nullptr, hue_saturation_invoker);
COLOR_RECORD (threshold_proc, "vesk_threshold", "Threshold the specified drawable",
              "This procedures generates a threshold map of the specified drawable. All pixels "
              "between the values of 'low_threshold' and 'high_threshold' are replaced with "
              "white, and all other pixels with black.",
              threshold_args, 0, nullptr, threshold_invoker);

// The drawable of argument 0, refused when indexed.
static VeskDrawable *colour_drawable_arg (const Argument *args, gboolean &success)
{
  // The indexed test runs only on a drawable that passed the first check. On refusal the result is
  // null and the flag is FALSE, so callers must test the flag before they use the pointer. The
  // flag is never set back to TRUE here, which lets a caller chain several checks on it.
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  if (success && vesk_drawable_indexed (drawable))
    success = FALSE;
  return success ? drawable : nullptr;
}

// A look-up channel below n; a grey drawable has only the value channel.
static int lut_channel_arg (const Argument *args, int i, guint32 n, VeskDrawable *drawable,
                            gboolean &success)
{
  // n is an exclusive limit: 4 admits channels 0 to 3, and 5 admits 0 to 4. On a grey drawable
  // channel 0 passes, while 1 is refused even though it is below n. The drawable must have been
  // fetched first, with the same flag, and the returned number may be used as an index only if the
  // flag still holds.
  int channel = pdb_arg_enum (args, i, n, success);
  if (success && drawable && vesk_drawable_gray (drawable) && channel != 0)
    success = FALSE;
  return channel;
}

static bool int_in_range (gint32 v, int lo, int hi)
{
  // Both ends are included: with limits -127 and 127, the value 127 passes and 128 does not.
  return lo <= v && v <= hi;
}

static void apply_lut (VeskDrawable *drawable, VeskLut *lut)
{
  // Takes over the table: it is freed once the pixels are done, so callers pass a freshly made one
  // and must not touch it afterwards.
  color_region_apply_lut (drawable, lut);
  vesk_lut_free (lut);
}

static Argument *brightness_contrast_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  int brightness = pdb_arg_int (args, 1);
  int contrast = pdb_arg_int (args, 2);
  // Range tests run even after the drawable was refused. That does no harm, as they look at plain
  // numbers and can only clear the flag.
  if (!int_in_range (brightness, -127, 127) || !int_in_range (contrast, -127, 127))
    success = FALSE;
  // The two settings are scaled differently. A brightness of 127 becomes 127 / 255, about 0.498,
  // while a contrast of 127 becomes exactly 1.0 and -127 becomes -1.0. The division is by a
  // floating-point constant, since integer division would turn nearly every setting into 0.
  if (success)
    apply_lut (drawable, brightness_contrast_lut_new (brightness / 255.0, contrast / 127.0,
                                                      vesk_drawable_bytes (drawable)));
  return pdb_return (&brightness_contrast_proc, success);
}

static Argument *levels_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  int channel = lut_channel_arg (args, 1, 4, drawable, success);
  int low_input = pdb_arg_int (args, 2);
  int high_input = pdb_arg_int (args, 3);
  double gamma = pdb_arg_float (args, 4);
  int low_output = pdb_arg_int (args, 5);
  int high_output = pdb_arg_int (args, 6);
  // Each level is tested by itself against 0 to 255, and gamma against 0.1 to 10. One value out of
  // range refuses the whole call before any table is built.
  if (!int_in_range (low_input, 0, 255) || !int_in_range (high_input, 0, 255)
      || !int_in_range (low_output, 0, 255) || !int_in_range (high_output, 0, 255)
      || !float_in_range (gamma, 0.1, 10.0))
    success = FALSE;
  if (success)
    {
      // All five channels start neutral, with gamma 1 and 0 to 255 mapped onto 0 to 255, and then
      // one slot is overwritten. For channel 1 with low_input 20 and high_input 200, low_inputs
      // becomes { 0, 20, 0, 0, 0 } and high_inputs { 255, 200, 255, 255, 255 }. Slot 4 stays
      // neutral, because the channel was limited to values below 4.
      double gammas[5] = { 1.0, 1.0, 1.0, 1.0, 1.0 };
      int low_inputs[5] = {}, high_inputs[5] = { 255, 255, 255, 255, 255 };
      int low_outputs[5] = {}, high_outputs[5] = { 255, 255, 255, 255, 255 };
      // The index is in bounds only because lut_channel_arg passed; these writes have to stay
      // inside the success branch.
      gammas[channel] = gamma;
      low_inputs[channel] = low_input;
      high_inputs[channel] = high_input;
      low_outputs[channel] = low_output;
      high_outputs[channel] = high_output;
      apply_lut (drawable, levels_lut_new (gammas, low_inputs, high_inputs, low_outputs,
                                           high_outputs, vesk_drawable_bytes (drawable)));
    }
  return pdb_return (&levels_proc, success);
}

static Argument *posterize_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  int levels = pdb_arg_int (args, 1);
  // Two levels is the lowest accepted number; 1, 0 and negative numbers are refused before they
  // reach the table builder.
  if (!int_in_range (levels, 2, 255))
    success = FALSE;
  // The table is built for the drawable's own number of bytes per pixel and handed to apply_lut,
  // which frees it.
  if (success)
    apply_lut (drawable, posterize_lut_new (levels, vesk_drawable_bytes (drawable)));
  return pdb_return (&posterize_proc, success);
}

static Argument *desaturate_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  // Here the colour test takes the place of the shared indexed check, so a grey drawable is
  // refused as well. It is skipped once the drawable argument has failed, as there would be
  // nothing valid to ask.
  if (success && !vesk_drawable_color (drawable))
    success = FALSE;
  if (success)
    desaturate (drawable);
  return pdb_return (&desaturate_proc, success);
}

static Argument *equalize_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  gboolean mask_only = pdb_arg_bool (args, 1);
  // The tool wants the image as well as the drawable, so the image is looked up from the drawable,
  // and only after the checks have passed.
  if (success)
    equalize (vesk_drawable_vimage (drawable), drawable, mask_only);
  return pdb_return (&equalize_proc, success);
}

static Argument *invert_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  // No look-up table is made here; the tool is given the drawable and does the rest, so there is
  // nothing to free.
  if (success)
    invert (drawable);
  return pdb_return (&invert_proc, success);
}

// A record naming the drawable and channel, every curve the identity and
// every control point unused.
static void curves_record_init (CurvesDialog &cd, VeskDrawable *drawable, int channel)
{
  // The reset comes first, so that the -1 marks below are what the record ends up with. Since
  // control points arrive as bytes from 0 to 255, -1 cannot be mistaken for a real coordinate.
  // Both curve invokers rely on this state and then replace the data of one channel only, which
  // leaves the other channels unchanged by the finished table.
  curves_reset_all (&cd);
  for (auto &slot : cd.points)
    for (auto &point : slot)
      point[0] = point[1] = -1;
  cd.drawable = drawable;
  cd.channel = channel;
  cd.color = vesk_drawable_color (drawable);
  cd.curve_type = SMOOTH;
}

static void curves_apply (CurvesDialog &cd)
{
  // The table in cd.lut must have been built before this call. It is applied and freed, and the
  // pointer is cleared so that the record doesn't keep an address that is no longer valid.
  color_region_apply_lut (cd.drawable, cd.lut);
  vesk_lut_free (cd.lut);
  cd.lut = nullptr;
}

static Argument *curves_spline_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  int channel = lut_channel_arg (args, 1, 5, drawable, success);
  int num_points = pdb_arg_int (args, 2);
  const guint8 *control_pts = static_cast<const guint8 *> (pdb_arg_pointer (args, 3));
  // The count is of bytes, so it must be even: 4 to 32 bytes give 2 to 16 points. A count of 7
  // would leave an x without its y and is refused, as is a null array.
  if (num_points < 4 || num_points > 32 || num_points % 2 != 0 || !control_pts)
    success = FALSE;
  if (success)
    {
      CurvesDialog cd;
      curves_record_init (cd, drawable, channel);
      // Bytes are taken in pairs, x then y. With num_points 6 and the bytes 0, 0, 128, 180, 255,
      // 255, the loop runs three times and fills slots 0 to 2 with (0, 0), (128, 180) and (255,
      // 255). The slots after them keep their -1 and count as unused.
      for (int j = 0; j < num_points / 2; j++)
        {
          cd.points[channel][j][0] = control_pts[j * 2];
          cd.points[channel][j][1] = control_pts[j * 2 + 1];
        }
      // Has to follow the loop, since the curve is worked out from the points, and precede
      // curves_apply, which uses the resulting table.
      curves_calculate_curve (&cd);
      curves_apply (cd);
    }
  return pdb_return (&curves_spline_proc, success);
}

static Argument *curves_explicit_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  int channel = lut_channel_arg (args, 1, 5, drawable, success);
  int num_bytes = pdb_arg_int (args, 2);
  const guint8 *curve = static_cast<const guint8 *> (pdb_arg_pointer (args, 3));
  // Exactly 256 bytes are required, one output for each possible input byte, because the copy
  // below has that fixed size.
  if (num_bytes != 256 || !curve)
    success = FALSE;
  if (success)
    {
      CurvesDialog cd;
      curves_record_init (cd, drawable, channel);
      // Replaces the identity curve of the chosen channel. If curve[10] is 40, an input of 10 in
      // that channel maps to 40. The table is then built straight from the curves, with the
      // control points left unused.
      std::memcpy (cd.curve[channel], curve, 256);
      curves_build_lut (&cd);
      curves_apply (cd);
    }
  return pdb_return (&curves_explicit_proc, success);
}

// The balance and hue functions read three colour bytes per pixel: they are
// refused on grey drawables as well as indexed ones.
static Argument *color_balance_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  int transfer_mode = pdb_arg_enum (args, 1, 3, success);
  gboolean preserve_lum = pdb_arg_bool (args, 2);
  double cyan_red = pdb_arg_float (args, 3);
  double magenta_green = pdb_arg_float (args, 4);
  double yellow_blue = pdb_arg_float (args, 5);
  // The three shifts are tested together, and both -100 and 100 are accepted.
  if (!float_in_range (cyan_red, -100, 100) || !float_in_range (magenta_green, -100, 100)
      || !float_in_range (yellow_blue, -100, 100))
    success = FALSE;
  // Asked only while the flag holds, because the drawable is null after a refusal.
  if (success && !vesk_drawable_color (drawable))
    success = FALSE;
  if (success)
    {
      // Only the entry of the chosen tonal range is written, so one call adjusts one range: with
      // transfer_mode 2, the three shifts go to index 2. To adjust shadows and highlights, a
      // caller makes two calls, each working on the result of the one before.
      ColorBalanceDialog cb;
      cb.preserve_luminosity = preserve_lum;
      cb.cyan_red[transfer_mode] = cyan_red;
      cb.magenta_green[transfer_mode] = magenta_green;
      cb.yellow_blue[transfer_mode] = yellow_blue;
      // The look-up tables come from the values just stored, so this must run after the
      // assignments and before color_balance reads the record.
      color_balance_create_lookup_tables (&cb);
      color_region_apply (drawable, color_balance, &cb);
    }
  return pdb_return (&color_balance_proc, success);
}

static Argument *histogram_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  int channel = lut_channel_arg (args, 1, 5, drawable, success);
  int start_range = pdb_arg_int (args, 2);
  int end_range = pdb_arg_int (args, 3);
  if (!int_in_range (start_range, 0, 255) || !int_in_range (end_range, 0, 255))
    success = FALSE;
  // Declared outside the branch because the figures are read again after pdb_return has made the
  // reply. They hold meaningful results only if the branch ran, hence the second success test.
  HistogramToolDialog htd;
  if (success)
    {
      htd.histogram = histogram_new ();
      htd.channel = channel;
      htd.drawable = drawable;
      htd.color = vesk_drawable_color (drawable);
      // The order matters: the histogram is filled from the drawable first, and the range call
      // then works out the statistics from it and stores them in htd. Once they are there the
      // histogram itself can be freed, as the reply needs only the stored numbers.
      histogram_calculate_drawable (htd.histogram, drawable);
      histogram_tool_histogram_range (nullptr, start_range, end_range, &htd);
      histogram_free (htd.histogram);
    }
  Argument *ret = pdb_return (&histogram_proc, success);
  if (success)
    {
      // Slot numbers start at 1 and follow histogram_out. The pixel count for the whole goes in
      // slot 4, ahead of the count for the range in slot 5.
      pdb_return_float (ret, 1, htd.mean);
      pdb_return_float (ret, 2, htd.std_dev);
      pdb_return_float (ret, 3, htd.median);
      pdb_return_float (ret, 4, htd.pixels);
      pdb_return_float (ret, 5, htd.count);
      pdb_return_float (ret, 6, htd.percentile);
    }
  return ret;
}

static Argument *hue_saturation_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  // Seven choices are accepted: 0 for all hues and 1 to 6 for the single ranges.
  int hue_range = pdb_arg_enum (args, 1, 7, success);
  double hue_offset = pdb_arg_float (args, 2);
  double lightness = pdb_arg_float (args, 3);
  double saturation = pdb_arg_float (args, 4);
  if (!float_in_range (hue_offset, -180, 180) || !float_in_range (lightness, -100, 100)
      || !float_in_range (saturation, -100, 100))
    success = FALSE;
  if (success && !vesk_drawable_color (drawable))
    success = FALSE;
  if (success)
    {
      // The record's own tables: an open dialog's preview keeps its own.
      auto *hs = new HueSaturationDialog;
      // The three adjustments share one index, that of the chosen hue range. For hue_range 3 and
      // hue_offset 30, hue[3] becomes 30 and this code writes no other hue entry.
      hs->hue[hue_range] = hue_offset;
      hs->lightness[hue_range] = lightness;
      hs->saturation[hue_range] = saturation;
      // Turns the settings into transfer tables, so it has to come after they are stored and
      // before the pixels are processed. The record is deleted only when color_region_apply has
      // returned, as the pixel function reads it during that call.
      hue_saturation_calculate_transfers (hs);
      color_region_apply (drawable, hue_saturation, hs);
      delete hs;
    }
  return pdb_return (&hue_saturation_proc, success);
}

static Argument *threshold_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = colour_drawable_arg (args, success);
  int low = pdb_arg_int (args, 1);
  int high = pdb_arg_int (args, 2);
  // Besides the 0 to 255 range, the low bound must lie strictly below the high one: 100 and 101
  // pass, while 100 and 100 are refused.
  if (!int_in_range (low, 0, 255) || !int_in_range (high, 0, 255) || low >= high)
    success = FALSE;
  if (success)
    {
      // The record lives on the stack and is passed by address, which is enough because it is
      // needed only during the call below.
      ThresholdDialog td;
      td.color = vesk_drawable_color (drawable);
      td.low_threshold = low;
      td.high_threshold = high;
      color_region_apply (drawable, threshold, &td);
    }
  return pdb_return (&threshold_proc, success);
}

// Passes the addresses of static records, which last as long as the program. A new procedure needs
// a line here as well as its table, record and invoker; without it the database is not told of the
// record.
void register_color_procedures ()
{
  procedural_db_register (&brightness_contrast_proc);
  procedural_db_register (&levels_proc);
  procedural_db_register (&posterize_proc);
  procedural_db_register (&desaturate_proc);
  procedural_db_register (&equalize_proc);
  procedural_db_register (&invert_proc);
  procedural_db_register (&curves_spline_proc);
  procedural_db_register (&curves_explicit_proc);
  procedural_db_register (&color_balance_proc);
  procedural_db_register (&histogram_proc);
  procedural_db_register (&hue_saturation_proc);
  procedural_db_register (&threshold_proc);
}
