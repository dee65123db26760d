// Histograms: counting over region walks, and statistics over bin ranges.

#include "pixels/histogram.h"

#include "config/vesk_check.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_processor.h"
#include "pixels/pixel_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// One counting run.  Unmasked pixels are counted as integers and added to
// the bins at the end: the bins start at 0 and every weight is 1, so the
// doubles come out exactly as adding 1.0 per pixel would make them.
struct CountRun
{
  // Masked runs write straight into this histogram's bins, and unmasked runs touch only counts
  // until histogram_calculate copies them over.
  Histogram *histogram;
  int bytes;
  std::array<std::array<std::uint64_t, 256>, MAX_CHANNELS + 1> counts;
};

// Grey pixels count byte 0 as the value channel. Colour pixels shift each byte up one channel and
// put the largest colour byte in channel 0: the pixel (10, 200, 30) adds one to c[1][10],
// c[2][200], c[3][30] and c[0][200]. Alpha never takes part in the maximum.
template <int BYTES>
void count_pixels (CountRun *run, const guchar *src, int w)
{
  auto &c = run->counts;
  for (int x = 0; x < w; x++, src += BYTES)
    {
      if constexpr (BYTES <= 2)
        {
          c[0][src[0]]++;
          if constexpr (BYTES == 2)
            c[1][src[1]]++;
        }
      else
        {
          c[1][src[0]]++;
          c[2][src[1]]++;
          c[3][src[2]]++;
          c[0][std::max ({ src[0], src[1], src[2] })]++;
          if constexpr (BYTES == 4)
            c[4][src[3]]++;
        }
    }
}

// This uses the same channel layout as count_pixels and must change together with it. It adds
// fractions directly to the doubles: a mask byte of 255 adds exactly 1.0, 51 adds 0.2 and 0 adds
// nothing.
template <int BYTES>
void weigh_pixels (Histogram *histogram, const guchar *src, const guchar *mask, int w)
{
  auto &v = histogram->values;
  for (int x = 0; x < w; x++, src += BYTES, mask++)
    {
      const double weight = *mask / 255.0;
      if constexpr (BYTES <= 2)
        {
          v[0][src[0]] += weight;
          if constexpr (BYTES == 2)
            v[1][src[1]] += weight;
        }
      else
        {
          v[1][src[0]] += weight;
          v[2][src[1]] += weight;
          v[3][src[2]] += weight;
          v[0][std::max ({ src[0], src[1], src[2] })] += weight;
          if constexpr (BYTES == 4)
            v[4][src[3]] += weight;
        }
    }
}

// The byte count is switched on once per row, so the pixel loops run with a constant step. Image
// and mask have their own row strides, and the offset is computed in ptrdiff_t so that a tall
// region cannot overflow an int.
void histogram_calculate_sub_region (CountRun *run, PixelRegion *region, PixelRegion *mask)
{
  for (int y = 0; y < region->h; y++)
    {
      const guchar *src = region->data + ptrdiff_t (y) * region->rowstride;
      if (mask)
        {
          const guchar *m = mask->data + ptrdiff_t (y) * mask->rowstride;
          switch (run->bytes)
            {
            case 1: weigh_pixels<1> (run->histogram, src, m, region->w); break;
            case 2: weigh_pixels<2> (run->histogram, src, m, region->w); break;
            case 3: weigh_pixels<3> (run->histogram, src, m, region->w); break;
            case 4: weigh_pixels<4> (run->histogram, src, m, region->w); break;
            }
        }
      else
        switch (run->bytes)
          {
          case 1: count_pixels<1> (run, src, region->w); break;
          case 2: count_pixels<2> (run, src, region->w); break;
          case 3: count_pixels<3> (run, src, region->w); break;
          case 4: count_pixels<4> (run, src, region->w); break;
          }
    }
}

// Bins start..end of a channel, clipped; false when nothing is left.
bool clip_range (int &start, int &end)
{
  // The arguments are references, so the caller's own bounds are clipped: 250..300 becomes
  // 250..255, while 300..400 becomes 300..255 and gives false.
  start = std::max (start, 0);
  end = std::min (end, 255);
  return start <= end;
}

// The bounds are passed by value, so clipping here leaves the caller's range as it was. A caller
// that loops over the bins itself has to call clip_range again.
double channel_count (Histogram *histogram, int channel, int start, int end)
{
  double count = 0.0;
  if (clip_range (start, end))
    for (int i = start; i <= end; i++)
      count += histogram_get_value (histogram, channel, i);
  return count;
}

} // namespace

Histogram *histogram_new ()
{
  return new Histogram;
}

void histogram_free (Histogram *histogram)
{
  delete histogram;
}

void histogram_alloc (Histogram *histogram, int bytes)
{
  vesk_return_if_fail (histogram != nullptr);
  vesk_return_if_fail (bytes >= 1 && bytes <= MAX_CHANNELS);
  // A matching channel count returns early with the old bins still filled, so a caller that needs
  // zeros must clear them itself.
  if (histogram->n_channels == bytes + 1)
    return;
  histogram->values.assign (size_t (bytes) + 1, std::array<double, 256>{});
  histogram->n_channels = bytes + 1;
}

void histogram_calculate (Histogram *histogram, PixelRegion *region, PixelRegion *mask)
{
  vesk_return_if_fail (histogram != nullptr && region != nullptr);
  vesk_return_if_fail (region->bytes >= 1 && region->bytes <= MAX_CHANNELS);
  vesk_return_if_fail (!mask || mask->bytes == 1);

  histogram_alloc (histogram, region->bytes);
  // histogram_alloc leaves the bins alone when the channel count already fits, so a histogram used
  // again would otherwise add to its previous counts.
  for (std::array<double, 256> &channel : histogram->values)
    channel.fill (0.0);

  auto run = std::make_unique<CountRun> ();
  run->histogram = histogram;
  run->bytes = region->bytes;
  for (auto &channel : run->counts)
    channel.fill (0);
  pixel_regions_process_parallel (histogram_calculate_sub_region, run.get (), 2, region, mask);

  // With a mask the bins already hold the weighted sums. Copying the counts, which stay zero in
  // that case, would wipe them out.
  if (!mask)
    for (int c = 0; c < histogram->n_channels; c++)
      for (int i = 0; i < 256; i++)
        histogram->values[size_t (c)][size_t (i)] = double (run->counts[size_t (c)][size_t (i)]);
}

double histogram_get_maximum (Histogram *histogram, int channel)
{
  vesk_return_val_if_fail (histogram != nullptr, 0.0);
  if (channel < 0 || channel >= histogram->n_channels)
    return 0.0;
  const std::array<double, 256> &bins = histogram->values[size_t (channel)];
  // A channel has 256 bins, so max_element always has an element to point at.
  return *std::max_element (bins.begin (), bins.end ());
}

double histogram_get_value (Histogram *histogram, int channel, int bin)
{
  vesk_return_val_if_fail (histogram != nullptr, 0.0);
  // The statistics read their bins through this check, so a channel that does not exist behaves as
  // one full of zeros.
  if (channel < 0 || channel >= histogram->n_channels || bin < 0 || bin > 255)
    return 0.0;
  return histogram->values[size_t (channel)][size_t (bin)];
}

double histogram_get_channel (Histogram *histogram, int channel, int bin)
{
  vesk_return_val_if_fail (histogram != nullptr, 0.0);
  // Colour histograms have 4 or more channels and grey ones at most 3. Channel 0 therefore reads
  // stored channel 1 (red) for RGB, but the grey value itself for grey.
  if (histogram->n_channels > 3)
    return histogram_get_value (histogram, channel + 1, bin);
  return histogram_get_value (histogram, channel, bin);
}

int histogram_nchannels (Histogram *histogram)
{
  vesk_return_val_if_fail (histogram != nullptr, 0);
  return histogram->n_channels - 1;
}

double histogram_get_count (Histogram *histogram, int start, int end)
{
  vesk_return_val_if_fail (histogram != nullptr, 0.0);
  // Each pixel adds its weight to channel 0 exactly once, so over 0..255 this is the number of
  // pixels, or the sum of their mask weights.
  return channel_count (histogram, 0, start, end);
}

double histogram_get_mean (Histogram *histogram, int channel, int start, int end)
{
  vesk_return_val_if_fail (histogram != nullptr, 0.0);
  // channel_count runs on the unclipped bounds and clips its own copies, so it covers the same
  // bins as the loop below.
  const double count = channel_count (histogram, channel, start, end);
  double mean = 0.0;
  if (clip_range (start, end))
    for (int i = start; i <= end; i++)
      mean += i * histogram_get_value (histogram, channel, i);
  if (count > 0.0)
    mean /= count;
  return mean;
}

double histogram_get_median (Histogram *histogram, int channel, int start, int end)
{
  vesk_return_val_if_fail (histogram != nullptr, -1.0);
  const double count = channel_count (histogram, channel, start, end);
  if (!clip_range (start, end))
    return -1.0;
  double sum = 0.0;
  for (int i = start; i <= end; i++)
    {
      sum += histogram_get_value (histogram, channel, i);
      // The comparison is strict. With one pixel at 10 and one at 20 the count is 2; at bin 10 the
      // doubled sum is 2 and does not pass, so the result is 20. An empty channel never passes, as
      // 0 > 0 is false.
      if (sum * 2 > count)
        return i;
    }
  return -1.0;
}

double histogram_get_std_dev (Histogram *histogram, int channel, int start, int end)
{
  vesk_return_val_if_fail (histogram != nullptr, 0.0);
  // The mean has to be known before the deviations can be summed, so the bins are walked more than
  // once. Pixels at 10 and 20 have mean 15, squared deviations adding up to 50, and a result of
  // √(50 / 2) = 5.
  const double mean = histogram_get_mean (histogram, channel, start, end);
  double count = channel_count (histogram, channel, start, end);
  // With no pixels in the range the sum below is 0 as well, so dividing by 1 gives 0 instead of a
  // NaN.
  if (count == 0.0)
    count = 1.0;
  double dev = 0.0;
  if (clip_range (start, end))
    for (int i = start; i <= end; i++)
      dev += histogram_get_value (histogram, channel, i) * (i - mean) * (i - mean);
  return std::sqrt (dev / count);
}
