// RGB to and from HSV and HLS on 8-bit integers.

#include "pixels/colour_models.h"

#include <algorithm>

namespace {

// The hue of a non-grey colour, shared by both models: the sector of the
// largest component plus the position inside it, six sectors of 42.5
// steps, wrapped into 0..255.
float hue_of (int r, int g, int b, int max, int min)
{
  // Callers must rule out greys first, since max equal to min would divide by zero here.
  float delta = float (max - min);
  float h;
  // The order of the tests doesn't matter on ties: yellow gives 1 from the red or the green
  // branch, and magenta's -1 from red wraps to the same hue as blue's 5.
  if (r == max)
    h = float (g - b) / delta;
  else if (g == max)
    h = 2.0f + float (b - r) / delta;
  else
    h = 4.0f + float (r - g) / delta;
  h = h * 42.5f;
  // Only the red sector can go negative, between magenta and red: -42.5 becomes 212.5.
  if (h < 0.0f)
    h += 255.0f;
  if (h > 255.0f)
    h -= 255.0f;
  return h;
}

} // namespace

void rgb_to_hsv (int *r, int *g, int *b)
{
  int red = *r, green = *g, blue = *b;
  int max = std::max ({ red, green, blue });
  int min = std::min ({ red, green, blue });

  int v = max;
  // With components in 0..255, any difference between max and min gives at least 1 here, so s is 0
  // just for greys and the test below also keeps hue_of from dividing by zero.
  int s = max != 0 ? (max - min) * 255 / max : 0;
  float h = s == 0 ? 0.0f : hue_of (red, green, blue, max, min);

  *r = int (h);
  *g = s;
  *b = v;
}

void hsv_to_rgb (int *h, int *s, int *v)
{
  if (*s == 0)
    {
      *h = *v;
      *s = *v;
      return;
    }

  // Hue 85 gives 2.0, so sector 2 with f = 0; t then equals p, and full saturation yields pure
  // green.
  float hue = float (*h * 6) / 255.0f;
  int i = int (hue);
  float f = hue - float (i);
  float value = float (*v) / 255.0f;
  float saturation = float (*s) / 255.0f;
  float p = value * (1.0f - saturation);
  float q = value * (1.0f - saturation * f);
  float t = value * (1.0f - saturation * (1.0f - f));

  // Hue 255 lands on sector 6, the start of the circle again.
  if (i == 6)
    i = 0;

  float red, green, blue;
  switch (i)
    {
    case 0: red = value; green = t;     blue = p;     break;
    case 1: red = q;     green = value; blue = p;     break;
    case 2: red = p;     green = value; blue = t;     break;
    case 3: red = p;     green = q;     blue = value; break;
    case 4: red = t;     green = p;     blue = value; break;
    case 5: red = value; green = p;     blue = q;     break;
    default: return;
    }
  *h = int (red * 255.0f);
  *s = int (green * 255.0f);
  *v = int (blue * 255.0f);
}

void rgb_to_hls (int *r, int *g, int *b)
{
  int red = *r, green = *g, blue = *b;
  int max = std::max ({ red, green, blue });
  int min = std::min ({ red, green, blue });

  float l = float (max + min) * 0.5f;
  float h = 0.0f, s = 0.0f;
  if (max != min)
    {
      float delta = float (max - min);
      // Neither divisor can be zero: unequal components sum to at least 1 and at most 509. Max 255
      // with min 1 has l = 128 and gives s = 254 * 255 / 255 = 254.
      if (l < 128.0f)
        s = delta * 255.0f / float (max + min);
      else
        s = delta * 255.0f / float (511 - max - min);
      h = hue_of (red, green, blue, max, min);
    }

  *r = int (h);
  *g = int (l);
  *b = int (s);
}

int rgb_to_l (int r, int g, int b)
{
  int max = std::max ({ r, g, b });
  int min = std::min ({ r, g, b });
  return int (float (max + min) * 0.5f);
}

void hls_to_rgb (int *h, int *l, int *s)
{
  // The copies matter because *h is overwritten while hue is still needed for the other two
  // components.
  double hue = *h, lightness = *l, saturation = *s;

  if (saturation == 0.0)
    {
      *h = *l;
      *s = *l;
      return;
    }

  double m2;
  if (lightness < 128.0)
    m2 = lightness * (255.0 + saturation) / 65025.0;
  else
    m2 = (lightness + saturation - lightness * saturation / 255.0) / 255.0;
  // m1 and m2 lie evenly about the lightness, scaled to 0..1.
  double m1 = lightness / 127.5 - m2;

  *h = hls_value (m1, m2, hue + 85.0);
  *l = hls_value (m1, m2, hue);
  *s = hls_value (m1, m2, hue - 85.0);
}

int hls_value (double m1, double m2, double hue)
{
  // One wrap is enough, as hls_to_rgb shifts a hue in 0..255 by at most 85: 340 becomes 85, and
  // -85 becomes 170.
  if (hue > 255.0)
    hue -= 255.0;
  else if (hue < 0.0)
    hue += 255.0;

  double value;
  // The curve climbs, holds m2, falls and then holds m1. For hue 0, red is looked up at 85 and
  // gets m2, while green at 0 and blue at 170 get m1.
  if (hue < 42.5)
    value = m1 + (m2 - m1) * hue / 42.5;
  else if (hue < 127.5)
    value = m2;
  else if (hue < 170.0)
    value = m1 + (m2 - m1) * (170.0 - hue) / 42.5;
  else
    value = m1;

  return int (value * 255.0);
}
