// Generated brushes: the mask computed from the four parameters, and the
// ".vbr" reader and writer.

#include "resources/veskbrushgenerated.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "platform/intl.h"
#include "platform/regular_file.h"
#include "resources/resource_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

static void vesk_brush_generated_class_init (VeskBrushGeneratedClass *klass);
static void vesk_brush_generated_init (VeskBrushGenerated *brush);

G_DEFINE_TYPE (VeskBrushGenerated, vesk_brush_generated, VESK_TYPE_BRUSH)

namespace {

constexpr float MAX_RADIUS = 32767.0f;
constexpr float MAX_ASPECT_RATIO = 1000.0f;
// Names are written and read up to this many bytes.
constexpr size_t NAME_MAX_BYTES = 255;
// Lines 1 and 2 are read up to this many characters.
constexpr size_t LINE_MAX_CHARS = 254;
// The numbers are looked for in this much of the rest of the file.
constexpr size_t NUMBERS_MAX_BYTES = 1 << 16;
constexpr int MAX_SAVE_COUNTER = 10000;

struct FileCloser
{
  void operator() (FILE *fp) const { std::fclose (fp); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The edge profile: 1 at the centre (t = 0), 0.5 at t = 0.5, 0 at t = 1.
double generated_brush_falloff (double t)
{
  if (t < -0.5)
    return 2.0 * (1.0 + t) * (1.0 + t);
  if (t < 0.5)
    return 1.0 - 2.0 * t * t;
  return 2.0 * (1.0 - t) * (1.0 - t);
}

// rint () for 0 <= value < 2^52 in the default rounding mode, without a
// call: adding and taking away 2^52 leaves the value rounded to the
// nearest integer, ties to even.
double round_half_even (double value)
{
  constexpr double two_52 = 4503599627370496.0;
  return (value + two_52) - two_52;
}

// One of the five samples of the oversampling box at distance d.
double falloff_sample (double d, double radius, double exponent)
{
  if (d > radius || radius <= 0.0)
    return 0.0;
  return generated_brush_falloff (std::pow (d / radius, exponent));
}

// The radius the mask is computed from: the stored one when it is a
// number in range (the constructor stores any value).
double effective_radius (float radius)
{
  if (!(radius >= 0.0f))
    return 0.0;
  return std::min (double (radius), double (MAX_RADIUS));
}

struct MaskGeometry
{
  double s, c;                    // sine and cosine of the angle
  int half_width, half_height;
};

MaskGeometry mask_geometry (double radius, double angle, double ratio)
{
  MaskGeometry g;
  g.s = std::sin (angle * G_PI / 180.0);
  g.c = std::cos (angle * G_PI / 180.0);
  const double big = std::ceil (radius);
  const double tx = std::max (std::fabs (g.c * big - g.s * big / ratio),
                              std::fabs (g.c * big + g.s * big / ratio));
  const double ty = std::max (std::fabs (g.s * big + g.c * big / ratio),
                              std::fabs (g.s * big - g.c * big / ratio));
  // Never wider than ceil (radius): a comparison with a NaN picks the radius.
  g.half_width = int (radius > tx ? std::ceil (tx) : std::ceil (radius));
  g.half_height = int (radius > ty ? std::ceil (ty) : std::ceil (radius));
  return g;
}

// Reads one line and answers at most `max` of its characters, without the
// line feed; the rest of a longer line is skipped.  FALSE at the end of the
// file before any character.
bool read_line (FILE *fp, size_t max, std::string *line)
{
  line->clear ();
  int ch;
  bool any = false;
  while ((ch = std::fgetc (fp)) != EOF)
    {
      any = true;
      if (ch == '\n')
        break;
      if (line->size () < max)
        *line += char (ch);
    }
  return any;
}

// The name as it can stand on one line of the file: at most 255 bytes,
// cut at a character boundary, line breaks as blanks.
std::string file_name_line (const char *name)
{
  std::string line (name ? name : "");
  for (char &ch : line)
    if (ch == '\n' || ch == '\r')
      ch = ' ';
  if (line.size () > NAME_MAX_BYTES)
    {
      size_t cut = NAME_MAX_BYTES;
      while (cut > 0 && (static_cast<unsigned char> (line[cut]) & 0xc0) == 0x80)
        cut--;
      line.resize (cut);
    }
  return line;
}

void append_number (std::string &out, double value)
{
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  out += g_ascii_formatd (buffer, sizeof buffer, "%f", value);
  out += '\n';
}

// The personal brush folder: the first of "brush-vbr-path"; "" when there
// is none.
std::string personal_brush_folder ()
{
  if (!brush_vbr_path || (brush_vbr_path[0] == '~' && !vesk_home_directory ()))
    return std::string ();
  return resource_first_folder (brush_vbr_path, vesk_home_directory ());
}

bool file_exists (const std::string &filename)
{
  struct stat st;
  return lstat (filename.c_str (), &st) == 0 || errno != ENOENT;
}

bool ends_in_vbr (const char *filename)
{
  const size_t length = std::strlen (filename);
  return length >= 4 && std::strcmp (filename + length - 4, ".vbr") == 0;
}

} // namespace

static void vesk_brush_generated_destroy (GtkObject *object)
{
  VeskBrushGenerated *brush = VESK_BRUSH_GENERATED (object);
  g_free (brush->saved_text);
  brush->saved_text = nullptr;

  GTK_OBJECT_CLASS (vesk_brush_generated_parent_class)->destroy (object);
}

static void vesk_brush_generated_class_init (VeskBrushGeneratedClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  object_class->destroy = vesk_brush_generated_destroy;
}

static void vesk_brush_generated_init (VeskBrushGenerated *brush)
{
  brush->radius = 5.0f;
  brush->hardness = 0.0f;
  brush->angle = 0.0f;
  brush->aspect_ratio = 1.0f;
  brush->freeze_count = 0;
  brush->saved_text = nullptr;
}

VeskBrush *vesk_brush_generated_new (float radius, float hardness, float angle,
                                     float aspect_ratio)
{
  VeskBrushGenerated *brush =
    VESK_BRUSH_GENERATED (g_object_new (VESK_TYPE_BRUSH_GENERATED, nullptr));
  brush->radius = radius;
  brush->hardness = hardness;
  brush->angle = angle;
  brush->aspect_ratio = aspect_ratio;
  brush->brush.name = g_strdup ("Untitled");
  brush->brush.spacing = 20;

  vesk_brush_generated_generate (brush);
  return VESK_BRUSH (brush);
}

float vesk_brush_generated_set_radius (VeskBrushGenerated *brush, float radius)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), -1.0f);
  radius = std::clamp (radius, 0.0f, MAX_RADIUS);
  if (radius == brush->radius)
    return radius;
  brush->radius = radius;
  vesk_brush_generated_generate (brush);
  return brush->radius;
}

float vesk_brush_generated_set_hardness (VeskBrushGenerated *brush, float hardness)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), -1.0f);
  hardness = std::clamp (hardness, 0.0f, 1.0f);
  if (hardness == brush->hardness)
    return hardness;
  brush->hardness = hardness;
  vesk_brush_generated_generate (brush);
  return brush->hardness;
}

float vesk_brush_generated_set_angle (VeskBrushGenerated *brush, float angle)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), -1.0f);
  if (angle < 0.0f)
    angle = float (-std::fmod (angle, 180.0));
  else if (angle > 180.0f)
    angle = float (std::fmod (angle, 180.0));
  if (angle == brush->angle)
    return angle;
  brush->angle = angle;
  vesk_brush_generated_generate (brush);
  return brush->angle;
}

float vesk_brush_generated_set_aspect_ratio (VeskBrushGenerated *brush, float ratio)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), -1.0f);
  ratio = std::clamp (ratio, 1.0f, MAX_ASPECT_RATIO);
  if (ratio == brush->aspect_ratio)
    return ratio;
  brush->aspect_ratio = ratio;
  vesk_brush_generated_generate (brush);
  return brush->aspect_ratio;
}

float vesk_brush_generated_get_radius (const VeskBrushGenerated *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), -1.0f);
  return brush->radius;
}

float vesk_brush_generated_get_hardness (const VeskBrushGenerated *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), -1.0f);
  return brush->hardness;
}

float vesk_brush_generated_get_angle (const VeskBrushGenerated *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), -1.0f);
  return brush->angle;
}

float vesk_brush_generated_get_aspect_ratio (const VeskBrushGenerated *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), -1.0f);
  return brush->aspect_ratio;
}

void vesk_brush_generated_freeze (VeskBrushGenerated *brush)
{
  vesk_return_if_fail (VESK_IS_BRUSH_GENERATED (brush));
  brush->freeze_count++;
}

void vesk_brush_generated_thaw (VeskBrushGenerated *brush)
{
  vesk_return_if_fail (VESK_IS_BRUSH_GENERATED (brush));
  if (brush->freeze_count > 0)
    brush->freeze_count--;
  if (brush->freeze_count == 0)
    vesk_brush_generated_generate (brush);
}

void vesk_brush_generated_generate (VeskBrushGenerated *brush)
{
  vesk_return_if_fail (VESK_IS_BRUSH_GENERATED (brush));
  if (brush->freeze_count > 0)
    return;

  VeskBrush *base = VESK_BRUSH (brush);
  temp_buf_free (base->mask);
  base->mask = nullptr;

  const double radius = effective_radius (brush->radius);
  const double ratio = brush->aspect_ratio;
  const MaskGeometry g = mask_geometry (radius, brush->angle, ratio);
  const double s = g.s, c = g.c;
  const int w = g.half_width, hh = g.half_height;

  base->x_axis = { c * radius, -s * radius };
  base->y_axis = { s * radius / ratio, c * radius / ratio };

  const int width = 2 * w + 1;
  const int height = 2 * hh + 1;
  base->mask = temp_buf_new (width, height, 1, w, hh, nullptr);

  const double exponent =
    1.0 - double (brush->hardness) < 0.000001 ? 1000000.0 : 1.0 / (1.0 - double (brush->hardness));

  // The radial profile, oversampled five times with a running box of five
  // samples, one entry per fifth of a pixel.
  const double outer = std::ceil (radius + 1.0);
  const size_t length = size_t ((std::ceil (std::sqrt (2.0 * outer * outer)) + 1.0) * 5.0);
  std::vector<guchar> table (length, 0);
  double ring[5];
  double sum = 0.0;
  double d = 0.0;
  for (int k = 0; k < 5; k++)
    {
      d = std::fabs ((k + 0.5) / 5.0 - 0.5);
      ring[k] = falloff_sample (d, radius, exponent);
      sum += ring[k];
    }
  for (size_t x = 0; x < length && (d < radius || sum > 0.00001); x++, d += 0.2)
    {
      const int i = int (x % 5);
      sum -= ring[i];
      ring[i] = falloff_sample (d, radius, exponent);
      sum += ring[i];
      table[x] = guchar (long (std::rint (sum * 51.0)) & 0xff);
    }

  // The lower half row by row; the upper half is the lower one turned by
  // 180 degrees.
  guchar *data = temp_buf_data (base->mask);
  const double limit = radius + 1.0;
  // Squared distances above this are beyond the limit whatever sqrt
  // rounds; only those near it take the square root to decide.
  const double far = limit * limit * (1.0 + 1e-9);
  for (int y = 0; y <= hh; y++)
    {
      guchar *below = data + size_t (hh + y) * size_t (width) + size_t (w);
      guchar *above = data + size_t (hh - y) * size_t (width) + size_t (w);
      for (int x = -w; x <= w; x++)
        {
          const double u = c * x - s * y;
          const double v = (c * y + s * x) * ratio;
          const double square = u * u + v * v;
          guchar value = 0;
          if (square <= far)
            {
              const double dist = std::sqrt (square);
              if (dist < limit)
                value = table[std::min (size_t (round_half_even (dist * 5.0)), length - 1)];
            }
          below[x] = value;
          above[-x] = value;
        }
    }

  g_signal_emit_by_name (brush, "dirty");
}

VeskBrush *vesk_brush_generated_load (const char *filename)
{
  vesk_return_val_if_fail (filename != nullptr, nullptr);

  File fp (regular_file_open (filename, "rb"));
  if (!fp)
    return nullptr;

  std::string line;
  read_line (fp.get (), LINE_MAX_CHARS, &line);
  vesk_return_val_if_fail (line.compare (0, 8, "VESK-VBR") == 0, nullptr);
  read_line (fp.get (), LINE_MAX_CHARS, &line);
  const double version = g_ascii_strtod (line.c_str (), nullptr);
  vesk_return_val_if_fail (version < 2.0, nullptr);

  std::string name;
  read_line (fp.get (), NAME_MAX_BYTES, &name);
  if (!name.empty () && name.back () == '\r')
    name.pop_back ();

  // spacing, radius, hardness, aspect ratio, angle
  std::vector<char> rest (NUMBERS_MAX_BYTES + 1);
  rest.resize (std::fread (rest.data (), 1, NUMBERS_MAX_BYTES, fp.get ()));
  rest.push_back ('\0');
  fp.reset ();
  double values[5];
  int count = 0;
  const char *p = rest.data ();
  for (; count < 5; count++)
    {
      char *end;
      values[count] = g_ascii_strtod (p, &end);
      if (end == p || !std::isfinite (values[count]))
        break;
      p = end;
    }
  vesk_return_val_if_fail (count == 5, nullptr);

  VeskBrushGenerated *brush =
    VESK_BRUSH_GENERATED (g_object_new (VESK_TYPE_BRUSH_GENERATED, nullptr));
  VeskBrush *base = VESK_BRUSH (brush);
  base->filename = g_strdup (filename);
  vesk_brush_generated_freeze (brush);
  base->name = g_strdup (name.c_str ());
  const double spacing = std::trunc (values[0]);
  base->spacing = spacing < 1.0 ? 1 : spacing > INT_MAX ? INT_MAX : int (spacing);
  vesk_brush_generated_set_radius (brush, float (values[1]));
  vesk_brush_generated_set_hardness (brush, float (values[2]));
  vesk_brush_generated_set_aspect_ratio (brush, float (values[3]));
  vesk_brush_generated_set_angle (brush, float (values[4]));

  // Its mask must not be larger than a brush file could claim.
  const MaskGeometry g =
    mask_geometry (effective_radius (brush->radius), brush->angle, brush->aspect_ratio);
  const unsigned long long mask_bytes =
    (2ull * unsigned (g.half_width) + 1) * (2ull * unsigned (g.half_height) + 1);
  const bool fits = mask_bytes <= RESOURCE_MAX_PIXEL_BYTES;
  if (!fits)
    {
      g_object_ref_sink (brush);
      g_object_unref (brush);
    }
  vesk_return_val_if_fail (fits, nullptr);

  vesk_brush_generated_thaw (brush);
  brush->saved_text = g_strdup (vesk_brush_generated_file_text (brush).c_str ());
  if (stingy_memory_use)
    temp_buf_swap (base->mask);
  return base;
}

std::string vesk_brush_generated_file_text (VeskBrushGenerated *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), std::string ());
  std::string text = "VESK-VBR\n1.0\n";
  text += file_name_line (brush->brush.name);
  text += '\n';
  append_number (text, double (brush->brush.spacing));
  append_number (text, brush->radius);
  append_number (text, brush->hardness);
  append_number (text, brush->aspect_ratio);
  append_number (text, brush->angle);
  return text;
}

gboolean vesk_brush_generated_save (VeskBrushGenerated *brush, const char *filename)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), FALSE);
  vesk_return_val_if_fail (filename != nullptr, FALSE);

  VeskBrush *base = VESK_BRUSH (brush);
  const std::string text = vesk_brush_generated_file_text (brush);
  const bool own = base->filename && std::strcmp (base->filename, filename) == 0;
  if (!resource_file_write (filename, text, own ? RESOURCE_FILE_REPLACE : RESOURCE_FILE_CREATE))
    {
      g_warning (_("Unable to save file %s"), filename);
      return FALSE;
    }
  if (!own)
    {
      g_free (base->filename);
      base->filename = g_strdup (filename);
    }
  g_free (brush->saved_text);
  brush->saved_text = g_strdup (text.c_str ());
  return TRUE;
}

std::string vesk_brush_generated_save_file_name (VeskBrushGenerated *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_GENERATED (brush), std::string ());
  VeskBrush *base = VESK_BRUSH (brush);
  const std::string folder = personal_brush_folder ();

  if (base->filename)
    {
      if (!ends_in_vbr (base->filename))
        return std::string ();
      if (resource_file_in_folder (base->filename, folder))
        return base->filename;
      // A brush of a shared folder: its changes go to a file of the user's
      // own, an unchanged one stays where it is.
      if (brush->saved_text && vesk_brush_generated_file_text (brush) == brush->saved_text)
        return std::string ();
    }
  if (folder.empty ())
    return std::string ();

  const std::string stem = folder + "/" + resource_file_safe_name (base->name ? base->name : "");
  std::string candidate = stem + ".vbr";
  for (int counter = 0; file_exists (candidate); counter++)
    {
      if (counter >= MAX_SAVE_COUNTER)
        return std::string ();
      candidate = stem + "_" + std::to_string (counter) + ".vbr";
    }
  return candidate;
}
