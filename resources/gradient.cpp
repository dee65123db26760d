// Gradients, gradient files, the colour lookup and the POV-Ray export.

#include "resources/gradient.h"

#include "config/datafiles.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "platform/intl.h"
#include "platform/regular_file.h"
#include "resources/resource_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Reads gradient files into a name-sorted list, looks up colours along a chain of segments, and
// writes gradients back or exports them as POV-Ray maps. Loading runs from gradients_init through
// the folder scan to grad_load_gradient, which parses a file and inserts the result. A colour
// lookup finds the segment with seg_get_segment_at, turns the position into a blend factor by the
// segment's curve, and mixes the end colours in RGB or HSV. The search stores its hit in
// last_visited, so a lookup modifies the gradient, and code that frees a single segment must not
// leave that pointer on it.
const char *const segment_blend_labels[5] = {
  N_("Linear"), N_("Curved"), N_("Sinusoidal"), N_("Spherical (increasing)"),
  N_("Spherical (decreasing)"),
};

const char *const segment_color_labels[3] = {
  N_("Plain RGB"), N_("HSV (counter-clockwise hue)"), N_("HSV (clockwise hue)"),
};

std::vector<Gradient *> gradient_list;
// Kept equal to the list's size by grad_list_insert and grad_list_remove; grad_free_all resets it.
int num_gradients = 0;
Gradient *active_gradient = nullptr;
Gradient *default_gradient_match = nullptr;

void (*gradient_editor_select_row_hook) (int row) = nullptr;

namespace {

// Widths and midpoints below this count as zero, which keeps the divisions and the logarithm in
// the lookup finite.
constexpr double EPSILON = 1e-10;

// Gradient files are read in lines of this buffer; a longer line is read
// as several.
constexpr int LINE_SIZE = 1024;

// Declared apart from its definition because GCC does not accept the format attribute on a
// definition; with it the compiler checks the arguments.
void appendf (std::string &out, const char *format, ...) G_GNUC_PRINTF (2, 3);

void appendf (std::string &out, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  char *text = g_strdup_vprintf (format, args);
  va_end (args);
  out += text;
  g_free (text);
}

const char *file_base_name (const char *path)
{
  const char *slash = std::strrchr (path, '/');
  return slash ? slash + 1 : path;
}

const char *filename_or_null (const Gradient *grad)
{
  return grad->filename.empty () ? nullptr : grad->filename.c_str ();
}

// Converts the 13 fields of one segment line as "%lf" and "%d" would: the
// reals go into the segment as they convert, the two integers only when
// all 13 do.  Answers whether all 13 converted.
bool parse_segment_line (const char *line, GradSegment *seg)
{
  // This order is the column order of the file, and grad_file_text has to print the same one.
  double *const reals[11] = { &seg->left, &seg->middle, &seg->right,
                              &seg->r0, &seg->g0, &seg->b0, &seg->a0,
                              &seg->r1, &seg->g1, &seg->b1, &seg->a1 };
  const char *p = line;
  for (double *field : reals)
    {
      char *end;
      double value = std::strtod (p, &end);
      // strtod leaves end at p when nothing converts. Fields stored so far stay and the rest keep
      // the seg_new_segment values: "0 0.4 x" sets left and middle, while right stays 1.
      if (end == p)
        return false;
      *field = value;
      p = end;
    }
  long ints[2];
  for (long &field : ints)
    {
      char *end;
      long value = std::strtol (p, &end, 10);
      if (end == p)
        return false;
      // A long can be wider than an int, and a plain cast could wrap onto a valid type. With a
      // 64-bit long, 4294967296 would become 0, a linear segment; clamped, it is 2147483647 and
      // gets reported as unknown.
      field = std::clamp (value, static_cast<long> (INT_MIN), static_cast<long> (INT_MAX));
      p = end;
    }
  seg->type = static_cast<int> (ints[0]);
  seg->color = static_cast<int> (ints[1]);
  return true;
}

int count_segments (const Gradient *grad)
{
  // Counted from the chain at each save, so the number in the file matches the lines that follow
  // it.
  int n = 0;
  for (const GradSegment *seg = grad->segments; seg; seg = seg->next)
    n++;
  return n;
}

// The folder new and written-back gradients go to: the first of
// "gradient-path"; empty when there is none.
std::string personal_gradient_folder ()
{
  // A leading "~" cannot be expanded without a home directory, so such a path counts as having no
  // folder.
  if (!gradient_path || (gradient_path[0] == '~' && !vesk_home_directory ()))
    return std::string ();
  return resource_first_folder (gradient_path, vesk_home_directory ());
}

bool in_personal_folder (const std::string &filename)
{
  return resource_file_in_folder (filename, personal_gradient_folder ());
}

// Writes a changed gradient back.  Only the personal folder is written: a
// gradient read from a shared folder gets a new file of its own there.
void grad_write_back (Gradient *grad)
{
  if (!grad->filename.empty () && !in_personal_folder (grad->filename))
    {
      // With no usable folder the name comes back empty; grad_save_gradient then gets NULL,
      // reports it and leaves the gradient dirty. Otherwise new_file makes the save create the
      // file instead of replacing one.
      std::string personal = build_user_filename (grad->name.c_str (), gradient_path);
      grad->filename = personal;
      grad->new_file = !personal.empty ();
    }
  grad_save_gradient (grad, filename_or_null (grad));
}

} // namespace

void gradients_init (int skip_data_load)
{
  if (!skip_data_load)
    datafiles_scan_path (gradient_path, grad_load_gradient, 0);

  // The match is set by grad_load_gradient during the scan, so this choice has to come after it.
  if (default_gradient_match)
    active_gradient = default_gradient_match;
  else if (!gradient_list.empty ())
    active_gradient = gradient_list.front ();
  else
    {
      Gradient *grad = grad_new_gradient ();
      grad->name = _("Default");
      grad->filename = build_user_filename (grad->name.c_str (), gradient_path);
      grad->new_file = !grad->filename.empty ();
      // Clean, so grad_save_dirty writes no file for it unless it is changed.
      grad->dirty = FALSE;
      grad_list_insert (grad);
      active_gradient = grad;
    }
}

void gradients_free ()
{
  grad_free_all ();
}

void grad_free_all ()
{
  // This empties the vector but leaves the count and the two pointers into it, which would
  // otherwise refer to freed gradients.
  grad_save_dirty (TRUE);
  num_gradients = 0;
  active_gradient = nullptr;
  default_gradient_match = nullptr;
}

void grad_save_dirty (int free_them)
{
  // All are written before any is freed: finding a free file name looks at
  // the file names of the whole list.
  for (Gradient *grad : gradient_list)
    if (grad->dirty)
      grad_write_back (grad);
  if (!free_them)
    return;
  for (Gradient *grad : gradient_list)
    grad_free_gradient (grad);
  gradient_list.clear ();
}

void grad_load_gradient (const char *filename)
{
  vesk_assert_or_return (filename != NULL);
  FILE *fp = regular_file_open (filename, "rb");
  if (!fp)
    return;
  // The result belongs to this function until grad_list_insert hands it to the list.
  Gradient *grad = grad_read_gradient (fp, filename);
  std::fclose (fp);
  if (!grad)
    return;
  grad_list_insert (grad);
  if (default_gradient_name && grad->name == default_gradient_name)
    default_gradient_match = grad;
}

Gradient *grad_read_gradient (FILE *fp, const char *filename)
{
  char line[LINE_SIZE];
  // The comparison includes the line feed, so a first line ending in "\r\n" is refused as well.
  if (!std::fgets (line, sizeof line, fp) || std::strcmp (line, "VESK Gradient\n") != 0)
    return nullptr;

  // A file that ends after its first line counts as having 0 segments and takes the error path
  // below.
  int count = std::fgets (line, sizeof line, fp) ? resource_atoi (line) : 0;
  if (count < 1)
    {
      g_message (_("grad_load_gradient(): invalid number of segments in \"%s\""), filename);
      return nullptr;
    }

  Gradient *grad = new Gradient;
  grad->filename = filename;
  grad->name = file_base_name (filename);

  // Has to be in place before the first conversion: strtod follows the locale, and where the
  // decimal mark is a comma it would read "0.5" as 0 and leave ".5" for the next field.
  CNumericLocale c_numbers;
  GradSegment *prev = nullptr;
  // The count is only a claim: the segments end with the file.
  for (int i = 0; i < count; i++)
    {
      // A file that claims 5 segments and holds 3 gives one message, for segment 3, and a usable
      // gradient of 3 segments.
      if (!std::fgets (line, sizeof line, fp))
        {
          g_message (_("grad_load_gradient(): badly formatted gradient segment %d in \"%s\" --- "
                       "bad things may happen soon"), i, filename);
          break;
        }
      // Linked before its line is parsed, so a malformed line still leaves a segment in the chain,
      // with defaults where nothing converted.
      GradSegment *seg = seg_new_segment ();
      seg->prev = prev;
      if (prev)
        prev->next = seg;
      else
        grad->segments = seg;
      prev = seg;
      if (!parse_segment_line (line, seg))
        g_message (_("grad_load_gradient(): badly formatted gradient segment %d in \"%s\" --- "
                     "bad things may happen soon"), i, filename);
    }

  // Reached when the count was valid but no line followed it.
  if (!grad->segments)
    {
      grad_free_gradient (grad);
      return nullptr;
    }
  return grad;
}

std::string grad_file_text (const Gradient *grad)
{
  CNumericLocale c_numbers;
  std::string text = "VESK Gradient\n";
  appendf (text, "%d\n", count_segments (grad));
  // "%f" keeps six decimals, so a value such as 1/3 comes back as 0.333333 when the file is read
  // again.
  for (const GradSegment *s = grad->segments; s; s = s->next)
    appendf (text, "%f %f %f %f %f %f %f %f %f %f %f %d %d\n", s->left, s->middle, s->right,
             s->r0, s->g0, s->b0, s->a0, s->r1, s->g1, s->b1, s->a1, s->type, s->color);
  return text;
}

gboolean grad_save_gradient (Gradient *grad, const char *filename)
{
  vesk_assert_or_return_val (grad != NULL, FALSE);
  if (!filename || !*filename)
    {
      g_message (_("grad_save_gradient(): can not save gradient with NULL filename"));
      return FALSE;
    }
  // Holds only when the gradient goes to the name reserved for it. Saving under another name
  // replaces that file and leaves new_file set, so the first save to its own name is still
  // guarded.
  bool creating = grad->new_file && grad->filename == filename;
  if (!resource_file_write (filename, grad_file_text (grad),
                            creating ? RESOURCE_FILE_CREATE : RESOURCE_FILE_REPLACE))
    {
      g_message (_("grad_save_gradient(): can't open \"%s\""), filename);
      return FALSE;
    }
  if (creating)
    grad->new_file = false;
  // Cleared only after a successful write, so a failed one is tried again by the next
  // grad_save_dirty.
  grad->dirty = FALSE;
  return TRUE;
}

int grad_list_insert (Gradient *grad)
{
  size_t pos = 0;
  // The strict comparison stops at an equal name: inserting "B" into A, B, C answers row 1, ahead
  // of the older B.
  while (pos < gradient_list.size ()
         && std::strcmp (grad->name.c_str (), gradient_list[pos]->name.c_str ()) > 0)
    pos++;
  gradient_list.insert (gradient_list.begin () + static_cast<std::ptrdiff_t> (pos), grad);
  num_gradients++;
  return static_cast<int> (pos);
}

int grad_list_remove (Gradient *grad)
{
  // Searched by address, since several gradients may share a name.
  auto it = std::find (gradient_list.begin (), gradient_list.end (), grad);
  if (it == gradient_list.end ())
    return -1;
  int row = static_cast<int> (it - gradient_list.begin ());
  gradient_list.erase (it);
  num_gradients--;
  // Cleared because the caller may free the gradient next; colour lookups then write nothing until
  // another one is made active.
  if (active_gradient == grad)
    active_gradient = nullptr;
  if (default_gradient_match == grad)
    default_gradient_match = nullptr;
  return row;
}

void grad_get_color_at (double pos, double *r, double *g, double *b, double *a)
{
  grad_get_gradient_color_at (active_gradient, pos, r, g, b, a);
}

void grad_get_gradient_color_at (Gradient *grad, double pos, double *r, double *g,
                                 double *b, double *a)
{
  if (!grad)
    return;
  // NaN needs its own test: it compares false with everything and would pass both limits.
  if (std::isnan (pos) || pos < 0.0)
    pos = 0.0;
  else if (pos > 1.0)
    pos = 1.0;

  GradSegment *seg = seg_get_segment_at (grad, pos);
  if (!seg)
    return;
  // Only a position that no segment holds lies outside: it takes the
  // colour of the nearest end of the segment that stands in.
  if (pos < seg->left)
    pos = seg->left;
  else if (pos > seg->right)
    pos = seg->right;

  double len = seg->right - seg->left;
  double middle, local;
  // A segment this thin would divide by nearly zero. Using 0.5 for both gives a linear blend the
  // even mix of its two ends.
  if (len < EPSILON)
    middle = local = 0.5;
  else
    {
      // Both are rescaled to 0..1 within the segment. For 0.2..0.6 with its middle at 0.3,
      // position 0.4 gives middle 0.25 and local 0.5, and the linear curve answers 0.5 + 0.5 *
      // 0.25 / 0.75, about 0.667.
      middle = (seg->middle - seg->left) / len;
      local = (pos - seg->left) / len;
    }

  double factor;
  switch (seg->type)
    {
    case SEGMENT_LINEAR: factor = segment_factor_linear (middle, local); break;
    case SEGMENT_CURVED: factor = segment_factor_curved (middle, local); break;
    case SEGMENT_SINE: factor = segment_factor_sine (middle, local); break;
    case SEGMENT_SPHERE_INCREASING: factor = segment_factor_sphere_increasing (middle, local); break;
    case SEGMENT_SPHERE_DECREASING: factor = segment_factor_sphere_decreasing (middle, local); break;
    // A file can carry any type number; factor 0 then shows the left end's colour across the whole
    // segment.
    default:
      grad_dump (grad, stderr);
      g_message (_("grad_get_color_at(): Unknown gradient type %d"), seg->type);
      factor = 0.0;
      break;
    }

  *a = seg->a0 + (seg->a1 - seg->a0) * factor;

  // Opacity is already blended the same way for every colour model; only the colour depends on the
  // mode.
  if (seg->color == SEGMENT_RGB)
    {
      *r = seg->r0 + (seg->r1 - seg->r0) * factor;
      *g = seg->g0 + (seg->g1 - seg->g0) * factor;
      *b = seg->b0 + (seg->b1 - seg->b0) * factor;
      return;
    }

  // Converted on copies, because the segment keeps its ends in RGB.
  double h0 = seg->r0, s0 = seg->g0, v0 = seg->b0;
  double h1 = seg->r1, s1 = seg->g1, v1 = seg->b1;
  segment_rgb_to_hsv (&h0, &s0, &v0);
  segment_rgb_to_hsv (&h1, &s1, &v1);
  double s = s0 + (s1 - s0) * factor;
  double v = v0 + (v1 - v0) * factor;
  double h;
  switch (seg->color)
    {
    case SEGMENT_HSV_CCW:
      // Hue rises from h0 to h1, passing 1.0 if it must. From 0.8 to 0.2 the way is 0.4 long, so
      // factor 0.75 gives 1.1, wrapped to 0.1. Equal hues take the else branch and run a full
      // turn.
      if (h1 > h0)
        h = h0 + (h1 - h0) * factor;
      else
        {
          h = h0 + (1.0 - (h0 - h1)) * factor;
          if (h > 1.0)
            h -= 1.0;
        }
      break;
    case SEGMENT_HSV_CW:
      // The mirror case, with falling hue: from 0.2 to 0.8 at factor 0.75 gives 0.2 - 0.3 = -0.1,
      // wrapped to 0.9. Equal hues again make a full turn.
      if (h0 > h1)
        h = h0 - (h0 - h1) * factor;
      else
        {
          h = h0 - (1.0 - (h1 - h0)) * factor;
          if (h < 0.0)
            h += 1.0;
        }
      break;
    // The left hue is kept, while saturation and value are still blended.
    default:
      grad_dump (grad, stderr);
      g_message (_("grad_get_color_at(): Unknown coloring mode %d"), seg->color);
      h = h0;
      break;
    }
  // The conversion works in place: afterwards h, s and v hold red, green and blue.
  segment_hsv_to_rgb (&h, &s, &v);
  *r = h;
  *g = s;
  *b = v;
}

gboolean grad_set_active_by_name (const char *name)
{
  if (!name)
    return FALSE;
  for (size_t row = 0; row < gradient_list.size (); row++)
    if (gradient_list[row]->name == name)
      {
        // The list position doubles as the editor's row number, so the editor's rows must follow
        // the order of gradient_list. The hook is left to change active_gradient.
        if (gradient_editor_select_row_hook)
          gradient_editor_select_row_hook (static_cast<int> (row));
        else
          active_gradient = gradient_list[row];
        return TRUE;
      }
  return FALSE;
}

Gradient *grad_new_gradient ()
{
  Gradient *grad = new Gradient;
  // Starting with one segment covering 0..1 means a lookup on a new gradient finds a colour.
  grad->segments = seg_new_segment ();
  return grad;
}

GradSegment *seg_new_segment ()
{
  return new GradSegment { 0.0, 0.5, 1.0,
                           0.0, 0.0, 0.0, 1.0,
                           1.0, 1.0, 1.0, 1.0,
                           SEGMENT_LINEAR, SEGMENT_RGB, nullptr, nullptr };
}

void grad_free_gradient (Gradient *grad)
{
  vesk_assert_or_return (grad != NULL);
  if (grad->segments)
    seg_free_segments (grad->segments);
  if (grad->pixmap)
    g_object_unref (grad->pixmap);
  delete grad;
}

void seg_free_segment (GradSegment *seg)
{
  vesk_assert_or_return (seg != NULL);
  delete seg;
}

void seg_free_segments (GradSegment *seg)
{
  vesk_assert_or_return (seg != NULL);
  while (seg)
    {
      // Read before the delete, which ends the segment's life. Segments before the one passed in
      // are not touched, so the caller must unlink them first when freeing only the rest of a
      // chain.
      GradSegment *next = seg->next;
      delete seg;
      seg = next;
    }
}

GradSegment *seg_get_segment_at (Gradient *grad, double pos)
{
  vesk_assert_or_return_val (grad != NULL, nullptr);
  if (std::isnan (pos) || pos < 0.0)
    pos = 0.0;
  else if (pos > 1.0)
    pos = 1.0;

  // Successive lookups are often close together, so starting at the last hit usually keeps the
  // walk short.
  GradSegment *seg = grad->last_visited ? grad->last_visited : grad->segments;
  GradSegment *from = nullptr;   // the segment the walk came from
  int step = 0;                  // its direction: -1 backward, +1 forward
  GradSegment *before = nullptr, *after = nullptr;   // around a gap
  while (seg)
    {
      if (pos < seg->left)
        {
          // Turning round means the position lies between two neighbours; without this stop the
          // walk would bounce between them forever. With segments 0..0.4 and 0.6..1, position 0.45
          // goes forward from the first, meets the second and ends here.
          if (step > 0)
            {
              before = from, after = seg;
              break;
            }
          from = seg, step = -1;
          seg = seg->prev;
        }
      else if (pos <= seg->right)
        {
          // Both ends are inclusive, so a position on a shared boundary goes to whichever
          // neighbour the walk reaches first.
          grad->last_visited = seg;
          return seg;
        }
      else
        {
          if (step < 0)
            {
              before = seg, after = from;
              break;
            }
          from = seg, step = 1;
          seg = seg->next;
        }
    }
  // Still NULL only if the loop never ran, that is, for a gradient without segments.
  if (!from)
    return nullptr;

  grad_dump (grad, stderr);
  g_message (_("seg_get_segment_at(): No matching segment for position %0.15f"), pos);

  // Running off the chain leaves the end segment in `from`; a gap between
  // two segments gives the one whose end is closer.
  GradSegment *nearest = from;
  // In the example of 0.45 between 0.4 and 0.6, the distances are 0.05 and 0.15, so the first
  // segment is taken; a tie also goes to the earlier one.
  if (before && after)
    nearest = (pos - before->right <= after->left - pos) ? before : after;
  grad->last_visited = nearest;
  return nearest;
}

GradSegment *seg_last_in_chain (GradSegment *seg)
{
  if (!seg)
    return nullptr;
  while (seg->next)
    seg = seg->next;
  return seg;
}

gboolean grad_remove_file (Gradient *grad)
{
  vesk_assert_or_return_val (grad != NULL, FALSE);
  // With new_file set, nothing was written under that name yet, so a file found there is not this
  // gradient's.
  if (grad->filename.empty () || grad->new_file || !in_personal_folder (grad->filename))
    return FALSE;
  return std::remove (grad->filename.c_str ()) == 0;
}

std::string build_user_filename (const char *name, const char *path_list)
{
  vesk_assert_or_return_val (name != NULL, std::string ());
  if (!path_list || (path_list[0] == '~' && !vesk_home_directory ()))
    return std::string ();
  std::string folder = resource_first_folder (path_list, vesk_home_directory ());
  // The disk alone is not enough: a gradient not yet saved already holds a name with no file
  // behind it, and a second gradient of the same name must get a different one.
  auto listed = [] (const std::string &candidate) {
    for (const Gradient *grad : gradient_list)
      if (grad->filename == candidate)
        return true;
    return false;
  };
  return resource_file_new_name (folder, name, "", listed);
}

void grad_dump (Gradient *grad, FILE *stream)
{
  vesk_assert_or_return (grad != NULL);
  CNumericLocale c_numbers;
  std::fprintf (stream, "Name: \"%s\"\n", grad->name.c_str ());
  std::fprintf (stream, "Dirty: %d\n", grad->dirty);
  std::fprintf (stream, "Filename: \"%s\"\n",
                grad->filename.empty () ? "(null)" : grad->filename.c_str ());
  for (GradSegment *s = grad->segments; s; s = s->next)
    std::fprintf (stream,
                  "%c%p | %f %f %f | %f %f %f %f | %f %f %f %f | %d %d | %p %p\n",
                  s == grad->last_visited ? '>' : ' ', static_cast<void *> (s),
                  s->left, s->middle, s->right, s->r0, s->g0, s->b0, s->a0,
                  s->r1, s->g1, s->b1, s->a1, s->type, s->color,
                  static_cast<void *> (s->prev), static_cast<void *> (s->next));
}

double segment_factor_linear (double middle, double pos)
{
  // Maps 0..middle onto 0..0.5 and the rest onto 0.5..1. With middle 0.25, position 0.125 gives
  // 0.25. The EPSILON tests cover a midpoint lying on either end, where one of the halves has no
  // width.
  if (pos <= middle)
    return middle < EPSILON ? 0.0 : 0.5 * pos / middle;
  pos -= middle;
  middle = 1.0 - middle;
  return middle < EPSILON ? 1.0 : 0.5 + 0.5 * pos / middle;
}

double segment_factor_curved (double middle, double pos)
{
  if (middle < EPSILON)
    middle = EPSILON;
  // The exponent is chosen so that middle maps to 0.5: for middle 0.25 it is 0.5, and the square
  // root of 0.25 is 0.5. The lower limit above keeps the logarithm finite.
  return std::pow (pos, std::log (0.5) / std::log (middle));
}

double segment_factor_sine (double middle, double pos)
{
  pos = segment_factor_linear (middle, pos);
  // Eases in and out: the linear factor becomes half a sine wave that is flat at both ends, so
  // 0.25 gives about 0.146 while 0.5 stays 0.5.
  return (std::sin (-G_PI / 2.0 + G_PI * pos) + 1.0) * 0.5;
}

double segment_factor_sphere_increasing (double middle, double pos)
{
  // Shifted to -1..0 to follow a quarter circle that climbs steeply first: a linear factor of 0.5
  // gives about 0.866.
  pos = segment_factor_linear (middle, pos) - 1.0;
  return std::sqrt (1.0 - pos * pos);
}

double segment_factor_sphere_decreasing (double middle, double pos)
{
  pos = segment_factor_linear (middle, pos);
  // The opposite quarter circle, slow at first: a linear factor of 0.5 gives about 0.134.
  return 1.0 - std::sqrt (1.0 - pos * pos);
}

void segment_rgb_to_hsv (double *r, double *g, double *b)
{
  double red = *r, green = *g, blue = *b;
  double max = std::max (red, std::max (green, blue));
  double min = std::min (red, std::min (green, blue));
  double v = max;
  // Black would divide by zero here. Black and greys get saturation 0 and keep hue 0.
  double s = max != 0.0 ? (max - min) / max : 0.0;
  double h = 0.0;
  if (s != 0.0)
    {
      double delta = max - min;
      // The largest channel picks the base sextant, 0, 2 or 4, and the other two shift it by up to
      // one either way. For (1, 0, 0.5) the shift is -0.5, or -0.083 of a turn, wrapped to about
      // 0.917.
      if (red == max)
        h = (green - blue) / delta;
      else if (green == max)
        h = 2.0 + (blue - red) / delta;
      else
        h = 4.0 + (red - green) / delta;
      h /= 6.0;
      if (h < 0.0)
        h += 1.0;
      else if (h > 1.0)
        h -= 1.0;
    }
  *r = h;
  *g = s;
  *b = v;
}

void segment_hsv_to_rgb (double *h, double *s, double *v)
{
  double hue = *h, sat = *s, val = *v;
  if (sat == 0.0)
    {
      *h = *s = *v = val;
      return;
    }
  double h6 = hue * 6.0;
  // Hue 1.0 is the same as hue 0 and can come out of the blending; the range check below would
  // otherwise reject it and leave hue, saturation and value standing as the colour.
  if (h6 == 6.0)
    h6 = 0.0;
  // Hues from files can be anything: only a sextant 0..5 has a colour.
  if (!(h6 > -1.0 && h6 < 6.0))
    return;
  // Hue 0.75 gives h6 4.5, so sextant 4 and f 0.5; at full saturation and value, p is 0 and t is
  // 0.5, which makes (0.5, 0, 1).
  int i = static_cast<int> (h6);
  double f = h6 - i;
  double p = val * (1.0 - sat);
  double q = val * (1.0 - sat * f);
  double t = val * (1.0 - sat * (1.0 - f));
  switch (i)
    {
    case 0: *h = val, *s = t, *v = p; break;
    case 1: *h = q, *s = val, *v = p; break;
    case 2: *h = p, *s = val, *v = t; break;
    case 3: *h = p, *s = q, *v = val; break;
    case 4: *h = t, *s = p, *v = val; break;
    case 5: *h = val, *s = p, *v = q; break;
    default: break;
    }
}

std::string grad_pov_color_map (const Gradient *grad)
{
  // Commas separate the components in the map, so a locale with a decimal comma would garble the
  // entries.
  CNumericLocale c_numbers;
  std::string text = "/* color_map file created by the VESK */\n"
                     "/* three entries per gradient segment */\n"
                     "color_map {\n";
  for (const GradSegment *s = grad->segments; s; s = s->next)
    {
      // A boundary shared by two segments is written twice, as the right end of one and the left
      // end of the next, which keeps abrupt colour changes.
      appendf (text, "\t[%f color rgbt <%f, %f, %f, %f>]\n",
               s->left, s->r0, s->g0, s->b0, 1.0 - s->a0);
      // The segment's curve and colour mode are not consulted, so curved and HSV segments are only
      // approximated in the map.
      appendf (text, "\t[%f color rgbt <%f, %f, %f, %f>]\n",
               s->middle, (s->r0 + s->r1) * 0.5, (s->g0 + s->g1) * 0.5,
               (s->b0 + s->b1) * 0.5, 1.0 - (s->a0 + s->a1) * 0.5);
      appendf (text, "\t[%f color rgbt <%f, %f, %f, %f>]\n",
               s->right, s->r1, s->g1, s->b1, 1.0 - s->a1);
    }
  text += "} /* color_map */\n";
  return text;
}

gboolean grad_save_pov (const Gradient *grad, const char *filename)
{
  vesk_assert_or_return_val (grad != NULL, FALSE);
  vesk_assert_or_return_val (filename != NULL, FALSE);
  // An export does not count as a save: dirty stays as it was, and the gradient file is still
  // written later.
  return resource_file_write (filename, grad_pov_color_map (grad), RESOURCE_FILE_REPLACE);
}
