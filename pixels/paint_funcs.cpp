// The layer-mode table and the process-wide state of the pixel functions.

#include "pixels/paint_funcs.h"

#include "platform/intl.h"
#include "pixels/combine_regions.h"

#include <vector>

namespace {

constexpr size_t TMP_BUFFER_START_SIZE = 1021;

std::vector<guchar> &tmp_buffer ()
{
  static std::vector<guchar> buffer;
  return buffer;
}

} // namespace

const LayerModeEffects layer_modes[N_LAYER_MODES] = {
  { true,  true,  false, N_("Normal") },
  { true,  true,  false, N_("Dissolve") },
  { true,  true,  false, N_("Behind") },
  { false, false, false, N_("Multiply (Burn)") },
  { false, false, false, N_("Screen") },
  { false, false, false, N_("Overlay") },
  { false, false, false, N_("Difference") },
  { false, false, false, N_("Addition") },
  { false, false, false, N_("Subtraction") },
  { false, false, false, N_("Darken Only") },
  { false, false, false, N_("Lighten Only") },
  { false, false, false, N_("Hue") },
  { false, false, false, N_("Saturation") },
  { false, false, false, N_("Color") },
  { false, false, false, N_("Value") },
  { false, false, false, N_("Divide (Dodge)") },
  { true,  false, true,  N_("Erase") },
  { true,  true,  true,  N_("Replace") },
  { true,  false, true,  N_("Anti Erase") },
};

// The dissolve and addition tables are compile-time constants of the layer
// modes, so they hold before start-up runs and need no building here.
void paint_funcs_setup ()
{
  map_rgb_to_indexed_forget (nullptr);

  std::vector<guchar> &buffer = tmp_buffer ();
  if (buffer.size () < TMP_BUFFER_START_SIZE)
    buffer.resize (TMP_BUFFER_START_SIZE);
}

void paint_funcs_free ()
{
  std::vector<guchar> ().swap (tmp_buffer ());
}

guchar *tmp_buffer_get (size_t size)
{
  std::vector<guchar> &buffer = tmp_buffer ();
  if (buffer.size () < size || buffer.empty ())
    buffer.resize (size > TMP_BUFFER_START_SIZE ? size : TMP_BUFFER_START_SIZE);
  return buffer.data ();
}
