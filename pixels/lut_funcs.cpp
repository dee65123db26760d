// Table builders of the colour adjustments.  The curves are computed in
// single precision where the value is kept between steps.

#include "pixels/lut_funcs.h"

#include "config/vesk_check.h"
#include "pixels/histogram.h"

#include <cmath>

namespace {

// Only tables of 2 or 4 channels have alpha, as their last channel. The callbacks that test this
// first hand the value back untouched, so alpha keeps its identity curve.
inline bool is_alpha (int nchannels, int channel)
{
  return (nchannels == 2 || nchannels == 4) && channel == nchannels - 1;
}

// Parameters carried to the callback through its untyped data pointer, so the setup and the
// callback must agree on this layout.
struct BrightnessContrast
{
  double brightness;
  double contrast;
};

// Brightness b scales towards black (b < 0) or white; contrast c bends
// each half of the range, n = 0.5·(2n)^p around the middle, with p = 1 + c
// below 0, 1 / (1 − c) above (127 at c = 1).
float brightness_contrast_lut_func (void *data, int nchannels, int channel, float value)
{
  const BrightnessContrast *bc = static_cast<const BrightnessContrast *> (data);
  if (is_alpha (nchannels, channel))
    return value;

  // Both branches stay within 0..1 for brightness in −1..1: a value of 0.8 becomes 0.4 at −0.5 and
  // 0.9 at 0.5.
  if (bc->brightness < 0.0)
    value = float (value * (1.0 + bc->brightness));
  else
    value = float (value + (1.0 - value) * bc->brightness);

  // The upper half is mirrored onto the lower so one power serves both, and the return mirrors it
  // back. At contrast 0.5 the power is 2, so 0.25 becomes 0.125 and 0.75 becomes 0.875.
  float nvalue = value > 0.5f ? 1.0f - value : value;
  // A value above 1 would give a negative base, for which pow with a fractional exponent returns
  // NaN.
  if (nvalue < 0.0f)
    nvalue = 0.0f;
  // Contrast −1 gives power 0, which turns every value into 0.5. Contrast 1 has its own case
  // because the formula would divide by zero.
  double power;
  if (bc->contrast < 0.0)
    power = 1.0 + bc->contrast;
  else
    power = bc->contrast == 1.0 ? 127.0 : 1.0 / (1.0 - bc->contrast);
  nvalue = float (0.5 * std::pow (2.0 * nvalue, power));
  return value > 0.5f ? 1.0f - nvalue : nvalue;
}

float invert_lut_func (void *, int nchannels, int channel, float value)
{
  if (is_alpha (nchannels, channel))
    return value;
  return 1.0f - value;
}

float add_lut_func (void *data, int nchannels, int channel, float value)
{
  if (is_alpha (nchannels, channel))
    return value;
  return float (value + *static_cast<const double *> (data));
}

float intersect_lut_func (void *data, int nchannels, int channel, float value)
{
  const double limit = *static_cast<const double *> (data);
  if (is_alpha (nchannels, channel) || value < limit)
    return value;
  return float (limit);
}

float threshold_lut_func (void *data, int nchannels, int channel, float value)
{
  if (is_alpha (nchannels, channel))
    return value;
  // A value equal to the threshold counts as reaching it and gives 1.
  return value < *static_cast<const double *> (data) ? 0.0f : 1.0f;
}

// Borrowed pointers to the caller's five-entry arrays; nothing is copied.
struct Levels
{
  const double *gamma;
  const int *low_input;
  const int *high_input;
  const int *low_output;
  const int *high_output;
};

// One curve j: input range to 0..1, gamma, then onto the output range
// (reversed when high_output < low_output), back to 0..1.
double levels_curve (const Levels *ls, int j, double inten)
{
  // With inputs 50 and 200, the value 125/255 becomes 0.5. Equal inputs would divide by zero, so
  // the plain distance in byte steps is used instead: 0 at the limit, 1 one step above it.
  if (ls->high_input[j] != ls->low_input[j])
    inten = (255.0 * inten - ls->low_input[j]) / double (ls->high_input[j] - ls->low_input[j]);
  else
    inten = 255.0 * inten - ls->low_input[j];

  // Gamma 0 skips the power, whose exponent would be a division by zero. Inputs below low_input
  // are negative here and are bent by magnitude with the sign put back, since pow of a negative
  // base can give NaN: −0.25 at gamma 2 becomes −0.5.
  if (ls->gamma[j] != 0.0)
    {
      if (inten >= 0.0)
        inten = std::pow (inten, 1.0 / ls->gamma[j]);
      else
        inten = -std::pow (-inten, 1.0 / ls->gamma[j]);
    }

  if (ls->high_output[j] < ls->low_output[j])
    inten = ls->low_output[j] - inten * (ls->low_output[j] - ls->high_output[j]);
  else
    inten = inten * (ls->high_output[j] - ls->low_output[j]) + ls->low_output[j];
  return inten / 255.0;
}

float levels_lut_func (void *data, int nchannels, int channel, float value)
{
  const Levels *ls = static_cast<const Levels *> (data);
  // A single channel is the value itself: its curve is the value curve,
  // applied once.
  if (nchannels == 1)
    return float (levels_curve (ls, 0, value));
  // The shift by one steps over the value curve at index 0. The result goes into the value curve
  // unclamped.
  const double inten = levels_curve (ls, channel + 1, value);
  if (is_alpha (nchannels, channel))
    return float (inten);
  return float (levels_curve (ls, 0, inten));
}

float posterize_lut_func (void *data, int nchannels, int channel, float value)
{
  if (is_alpha (nchannels, channel))
    return value;
  // Fewer than 2 levels would make the divisor below zero or negative. With 3 levels, 0.3 scales
  // to 0.6, rounds to 1 and comes back as 0.5.
  const int levels = *static_cast<const int *> (data) < 2 ? 2 : *static_cast<const int *> (data);
  return float (std::rint (value * (levels - 1.0)) / (levels - 1.0));
}

// Output i takes the input bytes part[k][i] to part[k][i + 1] − 1 of channel k; the 257th entry
// closes the last range.
struct Partitions
{
  int part[4][257];
};

// The smallest i whose partition holds the value.
float equalize_lut_func (void *data, int, int channel, float value)
{
  const Partitions *p = static_cast<const Partitions *> (data);
  const int j = int (value * 255.0 + 0.5);
  int i = 0;
  // The closing bound of 256 exceeds any byte, so the scan ends for values up to 1. Equal
  // neighbouring bounds are empty ranges and are stepped over.
  while (p->part[channel][i + 1] <= j)
    i++;
  return float (i / 255.0);
}

// Arguments are deduced by value, so the levels arrays travel as pointers. The caller owns the
// returned table.
template <typename Setup, typename... Args>
VeskLut *new_lut (Setup setup, Args... args)
{
  VeskLut *lut = vesk_lut_new ();
  setup (lut, args...);
  return lut;
}

} // namespace

void brightness_contrast_lut_setup (VeskLut *lut, double brightness, double contrast,
                                    int nchannels)
{
  // This local is gone once the setup returns, so the table must not use the data pointer
  // afterwards. The other setups pass locals or parameters in the same way.
  BrightnessContrast bc = { brightness, contrast };
  vesk_lut_setup (lut, brightness_contrast_lut_func, &bc, nchannels);
}

VeskLut *brightness_contrast_lut_new (double brightness, double contrast, int nchannels)
{
  return new_lut (brightness_contrast_lut_setup, brightness, contrast, nchannels);
}

void invert_lut_setup (VeskLut *lut, int nchannels)
{
  vesk_lut_setup (lut, invert_lut_func, nullptr, nchannels);
}

VeskLut *invert_lut_new (int nchannels)
{
  return new_lut (invert_lut_setup, nchannels);
}

void add_lut_setup (VeskLut *lut, double amount, int nchannels)
{
  vesk_lut_setup (lut, add_lut_func, &amount, nchannels);
}

VeskLut *add_lut_new (double amount, int nchannels)
{
  return new_lut (add_lut_setup, amount, nchannels);
}

void intersect_lut_setup (VeskLut *lut, double limit, int nchannels)
{
  vesk_lut_setup (lut, intersect_lut_func, &limit, nchannels);
}

VeskLut *intersect_lut_new (double limit, int nchannels)
{
  return new_lut (intersect_lut_setup, limit, nchannels);
}

void threshold_lut_setup (VeskLut *lut, double threshold, int nchannels)
{
  vesk_lut_setup (lut, threshold_lut_func, &threshold, nchannels);
}

VeskLut *threshold_lut_new (double threshold, int nchannels)
{
  return new_lut (threshold_lut_setup, threshold, nchannels);
}

void levels_lut_setup (VeskLut *lut, const double gamma[5], const int low_input[5],
                       const int high_input[5], const int low_output[5],
                       const int high_output[5], int nchannels)
{
  vesk_return_if_fail (gamma && low_input && high_input && low_output && high_output);
  Levels ls = { gamma, low_input, high_input, low_output, high_output };
  vesk_lut_setup (lut, levels_lut_func, &ls, nchannels);
}

VeskLut *levels_lut_new (const double gamma[5], const int low_input[5],
                         const int high_input[5], const int low_output[5],
                         const int high_output[5], int nchannels)
{
  return new_lut (levels_lut_setup, gamma, low_input, high_input, low_output, high_output,
                  nchannels);
}

void posterize_lut_setup (VeskLut *lut, int levels, int nchannels)
{
  vesk_lut_setup (lut, posterize_lut_func, &levels, nchannels);
}

VeskLut *posterize_lut_new (int levels, int nchannels)
{
  return new_lut (posterize_lut_setup, levels, nchannels);
}

void equalize_lut_setup (VeskLut *lut, Histogram *histogram, int nchannels)
{
  vesk_return_if_fail (histogram != nullptr);
  vesk_return_if_fail (nchannels >= 1 && nchannels <= 4);

  Partitions p;
  // The share of pixels each output value should receive, such as 100 for 25600 pixels. The same
  // target serves every channel.
  const double pixels_per_value = histogram_get_count (histogram, 0, 255) / 256.0;
  for (int k = 0; k < nchannels; k++)
    {
      // Written as a negation so that NaN also takes the identity.
      if (!(pixels_per_value > 0.0))
        {
          // Nothing counted: nothing to spread.
          for (int i = 0; i <= 256; i++)
            p.part[k][i] = i;
          continue;
        }
      p.part[k][0] = 0;
      p.part[k][256] = 256;
      int j = 0;
      // From here on sum holds the pixels of bins 0 to j + 1, which is why j stops at 254.
      double sum = histogram_get_channel (histogram, k, 0) + histogram_get_channel (histogram, k, 1);
      for (int i = 1; i < 256; i++)
        {
          const double desired = i * pixels_per_value;
          // A channel that holds less than the value channel (rounded
          // weights, a missing channel) stops at the last bin.
          while (desired >= sum && j < 254)
            {
              j++;
              sum += histogram_get_channel (histogram, k, j + 1);
            }
          // Either choice keeps the bounds from decreasing, as the scan in equalize_lut_func
          // requires. While j stays, desired only grows, so the choice can only move from j to j +
          // 1; when j advances, the new j is at least the old j + 1.
          if (sum - desired > (sum - histogram_get_channel (histogram, k, j)) / 2.0)
            p.part[k][i] = j;
          else
            p.part[k][i] = j + 1;
        }
    }
  vesk_lut_setup (lut, equalize_lut_func, &p, nchannels);
}

VeskLut *equalize_lut_new (Histogram *histogram, int nchannels)
{
  return new_lut (equalize_lut_setup, histogram, nchannels);
}
