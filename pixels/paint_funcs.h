#pragma once

// What every pixel kernel shares: the rounded 8-bit products, the layer
// modes and their effects, the kinds of row combination the compositor
// knows, and the process-wide state that start-up builds and exit frees.

#include <glib.h>

#include <cstddef>

// The most bytes a pixel has (RGBA).
inline constexpr int MAX_CHANNELS = 4;

// a·b/255 rounded to nearest: t = a·b + 128, ((t >> 8) + t) >> 8.  Either
// factor may be a signed difference; the shifts are arithmetic.
constexpr int mul8 (int a, int b)
{
  int t = a * b + 128;
  return ((t >> 8) + t) >> 8;
}

// a·b·c/65025 rounded: t = a·b·c + 0x7F5B, ((t >> 7) + t) >> 16.
constexpr int mul8x3 (int a, int b, int c)
{
  int t = a * b * c + 0x7F5B;
  return ((t >> 7) + t) >> 16;
}

// Values are those of the procedure database and the native file.
enum LayerMode
{
  NORMAL_MODE = 0,
  DISSOLVE_MODE = 1,
  BEHIND_MODE = 2,
  MULTIPLY_MODE = 3,
  SCREEN_MODE = 4,
  OVERLAY_MODE = 5,
  DIFFERENCE_MODE = 6,
  ADDITION_MODE = 7,
  SUBTRACT_MODE = 8,
  DARKEN_ONLY_MODE = 9,
  LIGHTEN_ONLY_MODE = 10,
  HUE_MODE = 11,
  SATURATION_MODE = 12,
  COLOR_MODE = 13,
  VALUE_MODE = 14,
  DIVIDE_MODE = 15,
  // Paint modes only.
  ERASE_MODE = 16,
  REPLACE_MODE = 17,
  ANTI_ERASE_MODE = 18
};

inline constexpr int N_LAYER_MODES = 19;

constexpr bool layer_mode_is_valid (int mode)
{
  return mode >= NORMAL_MODE && mode <= ANTI_ERASE_MODE;
}

struct LayerModeEffects
{
  bool affect_alpha;
  bool increase_opacity;
  bool decrease_opacity;
  const char *name;   // untranslated; show it with _()
};

// Indexed by LayerMode.
extern const LayerModeEffects layer_modes[N_LAYER_MODES];

// How a row is combined into the destination once its layer mode has been
// applied.  The name says what the lower (first) and upper (second) rows
// hold.
enum CombinationMode
{
  COMBINE_INDEXED_INDEXED = 0,
  COMBINE_INDEXED_INDEXED_A = 1,
  COMBINE_INDEXED_A_INDEXED_A = 2,
  COMBINE_INTEN_A_INDEXED_A = 3,
  COMBINE_INTEN_A_CHANNEL_MASK = 4,
  COMBINE_INTEN_A_CHANNEL_SELECTION = 5,
  COMBINE_INTEN_INTEN = 6,
  COMBINE_INTEN_INTEN_A = 7,
  COMBINE_INTEN_A_INTEN = 8,
  COMBINE_INTEN_A_INTEN_A = 9,
  BEHIND_INTEN = 20,
  BEHIND_INDEXED = 21,
  REPLACE_INTEN = 22,
  REPLACE_INDEXED = 23,
  ERASE_INTEN = 24,
  ERASE_INDEXED = 25,
  ANTI_ERASE_INTEN = 26,
  ANTI_ERASE_INDEXED = 27,
  NO_COMBINATION = 28
};

// How the lowest layer fills an empty composite.
enum InitialMode
{
  INITIAL_CHANNEL_MASK = 0,
  INITIAL_CHANNEL_SELECTION = 1,
  INITIAL_INDEXED = 2,
  INITIAL_INDEXED_A = 3,
  INITIAL_INTENSITY = 4,
  INITIAL_INTENSITY_A = 5
};

// Start-up and exit.  Setting up again after freeing is allowed.
void paint_funcs_setup ();
void paint_funcs_free ();

// The shared scratch buffer, at least size bytes.  It grows and never
// shrinks; a larger request moves it, so the pointer is good until the next
// call.  Main thread only.
guchar *tmp_buffer_get (size_t size);
