#pragma once

// Conversion of a whole image between the base types RGB, grey and
// indexed.  Every layer gets pixels of the new type; an indexed result gets
// a colormap of at most 256 colours, built by median cut over a colour (or
// grey) histogram or taken from a fixed palette (web, black and white, a
// custom palette), and the pixels are mapped onto it with or without
// dithering.  The whole conversion is one undo step.
//
// Diagnostics on standard error: "X" as the colour Floyd-Steinberg pass
// starts on a layer, then "I(rd%d, d%d, ad%d)" (remove-unused flag, dither
// type, alpha-dither flag); with remove-unused on a web or custom palette a
// map of the used entries follows (four lines of 64 "*" or ".").

#include <glib.h>

#include <cstdint>
#include <vector>

struct Palette;
struct TileManager;
struct VeskImage;
struct VeskLayer;

enum PaletteType
{
  MAKE_PALETTE = 0,       // median cut over the image's colours
  REUSE_PALETTE = 1,      // handled as MONO_PALETTE, as is any unknown value
  WEB_PALETTE = 2,        // the 216 web colours
  MONO_PALETTE = 3,       // black and white
  CUSTOM_PALETTE = 4      // convert_custom_palette
};

enum ConvertDitherType
{
  NO_DITHER = 0,
  FS_DITHER = 1,          // Floyd-Steinberg
  FSLOWBLEED_DITHER = 2,  // Floyd-Steinberg with reduced colour bleeding
  FIXED_DITHER = 3,       // positioned, through the ordered-dither matrix
  NODESTRUCT_DITHER = 4   // exact mapping onto a palette that holds every colour
};

// The largest palette an indexed image holds.
inline constexpr int CONVERT_MAX_COLORS = 256;

// The colour histogram: 64 × 64 × 32 cells of (r >> 2, g >> 2, b >> 3),
// cell r' × 2048 + g' × 32 + b'; the grey histogram: one cell per level.
// In the second pass the cells cache the nearest colormap entry + 1
// (0: not known yet).
inline constexpr int HIST_R_ELEMS = 64;
inline constexpr int HIST_G_ELEMS = 64;
inline constexpr int HIST_B_ELEMS = 32;
inline constexpr int COLOR_HIST_CELLS = HIST_R_ELEMS * HIST_G_ELEMS * HIST_B_ELEMS;
inline constexpr int GRAY_HIST_CELLS = 256;

struct Quantizer;
using QuantizerPassFunc = void (*) (Quantizer *quantobj);
// Maps one layer onto the colormap, writing index (and alpha) bytes into
// `tiles`, a plane of the layer's size with the indexed byte count.
using QuantizerSecondPassFunc = void (*) (Quantizer *quantobj, VeskLayer *layer,
                                          TileManager *tiles);

struct QuantizerColor
{
  int red, green, blue;
};

struct Quantizer
{
  QuantizerPassFunc first_pass;          // fills cmap and actual_number_of_colors
  QuantizerPassFunc second_pass_init;    // may be none
  QuantizerSecondPassFunc second_pass;
  QuantizerPassFunc delete_func;
  int desired_number_of_colors;
  int actual_number_of_colors;
  QuantizerColor cmap[CONVERT_MAX_COLORS];
  std::uint64_t index_used_count[CONVERT_MAX_COLORS];
  std::vector<std::uint32_t> histogram;  // colour or grey cells
  int alpha_dither;
  int error_freedom;                     // 0 normal, 1 reduced bleeding
  const Palette *custom_palette;         // the custom palette of its first pass
};

// The palette CUSTOM_PALETTE conversions use, or none.  Not owned: a
// conversion uses it only while it is still in palette_list.
extern Palette *convert_custom_palette;

// Converts the image to new_type (an ImageBaseType other than its own).
// num_cols, dither (a ConvertDitherType), alpha_dither, remove_unused and
// palette_type matter only for INDEXED.  FALSE, with nothing changed, for
// an impossible request: the same type, a colour count outside 1..256, an
// unknown dither type, or a custom palette that is missing, empty or of
// more than 256 colours (these last with a message).
gboolean convert_image (VeskImage *image, int new_type, int num_cols, int dither,
                        int alpha_dither, int remove_unused, int palette_type);
// convert_image to RGB or GRAY, then the displays are flushed.
void convert_to_rgb (VeskImage *image);
void convert_to_grayscale (VeskImage *image);

// A quantizer for images of old_type (RGB or GRAY) with its passes chosen
// by palette type and dither.  The caller frees it with its delete_func.
Quantizer *quantizer_new (int old_type, int num_cols, int dither, int palette_type,
                          int alpha_dither);

// The value the Floyd-Steinberg passes add for an accumulated error
// (-255..255) at that error freedom.
int convert_error_limit (int error, int error_freedom);
// The ordered-dither matrix, DM[x mod 128][y mod 128], values 0..63.
int convert_dither_matrix (int x, int y);
