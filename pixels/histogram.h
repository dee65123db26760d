#pragma once

// Histograms of pixel values per channel, with a combined value channel,
// and their statistics over a range of bins.  They feed the histogram view,
// levels, equalize and threshold.
//
// Channel 0 is the value channel; channels 1 and up follow the pixel's
// bytes.  Grey pixels: channel 0 the grey value, channel 1 the alpha.  RGB
// pixels: channel 0 max (r, g, b), channels 1 to 3 red, green and blue,
// channel 4 the alpha.  Counts are doubles because a masked pixel counts by
// its mask weight (mask byte / 255).

#include <array>
#include <vector>

struct PixelRegion;

struct Histogram
{
  std::vector<std::array<double, 256>> values;   // n_channels arrays of bins
  int n_channels = 0;                             // bytes per pixel + 1, 0 when new
};

// The caller owns the result and frees it with histogram_free.
Histogram *histogram_new ();
void histogram_free (Histogram *histogram);
// Makes bytes + 1 cleared channels; keeps the bins when the count is right.
void histogram_alloc (Histogram *histogram, int bytes);
// Counts the region's pixels (any of 1 to 4 bytes), each weighted by the
// mask region's byte / 255 when there is a mask (none: weight 1).  All bins
// are cleared first.
void histogram_calculate (Histogram *histogram, PixelRegion *region, PixelRegion *mask);

// The largest bin of a channel (0 for a channel that is not there).
double histogram_get_maximum (Histogram *histogram, int channel);
// One bin; 0 for a channel or bin that is not there.
double histogram_get_value (Histogram *histogram, int channel, int bin);
// A bin of colour channel `channel` counted from the pixel's first byte:
// colour histograms (more than 3 channels) skip the value channel.
double histogram_get_channel (Histogram *histogram, int channel, int bin);
// The number of channels without the value channel.
int histogram_nchannels (Histogram *histogram);

// The statistics take bins start..end (inclusive, clipped to 0..255).
// The sum of the value channel's bins; 0 when end < start.
double histogram_get_count (Histogram *histogram, int start, int end);
// Σ i·bin(i) / count, the count being the channel's own; the sum itself
// when the count is 0.
double histogram_get_mean (Histogram *histogram, int channel, int start, int end);
// The first bin at which the running sum passes half of the channel's
// count; -1 when end < start or it never does.
double histogram_get_median (Histogram *histogram, int channel, int start, int end);
// √(Σ bin(i)·(i − mean)² / count), the count taken as 1 when it is 0.
double histogram_get_std_dev (Histogram *histogram, int channel, int start, int end);
