// Path records and the path lists of images.

#include "dialogs/paths_dialog.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "paint/paint_core.h"
#include "display/vdisplay.h"
#include "pixels/vesk_matrix.h"
#include "platform/regular_file.h"
#include "platform/safe_file.h"
#include "tools/bezier_select.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Numbers the default names of the paths of all images; never reset.
int global_path_count = 0;

// A path text file larger than this is not read.
constexpr size_t path_file_max = 64 * 1024 * 1024;

// The image stores its list as an untyped pointer. The result is null both for a null image and
// for one that has no paths yet, and callers test for that.
PathList *image_paths (VeskImage *image)
{
  return image ? static_cast<PathList *> (vesk_image_get_paths (image)) : nullptr;
}

// Accepts a null list and returns the first match. A path without a name compares as the empty
// string.
Path *list_find_name (PathList *list, const char *name)
{
  for (GSList *l = list ? list->paths : nullptr; l; l = l->next)
    {
      Path *path = static_cast<Path *> (l->data);
      if (std::strcmp (path->name ? path->name : "", name) == 0)
        return path;
    }
  return nullptr;
}

// Counts the points of a path being read; a move-to needs more than five
// points before it since the start or the previous move-to.
bool path_point_accept (int type, int &since_move)
{
  if (type < PATH_POINT_ANCHOR || type > PATH_POINT_MOVE)
    {
      g_warning ("%s", _("Invalid point type passed\n"));
      return false;
    }
  // The point is counted before the test, so a move-to arriving as the sixth point is accepted and
  // one arriving as the fifth is refused. The count then restarts at zero, leaving the move-to
  // itself out of the next run.
  since_move++;
  if (type == PATH_POINT_MOVE)
    {
      if (since_move <= 5)
        {
          g_warning ("%s", _("Invalid single point in path\n"));
          return false;
        }
      since_move = 0;
    }
  return true;
}

// Coordinates beyond this are no pixels of any image and would overflow
// the integers they are written as.
bool coordinate_ok (double v)
{
  return std::isfinite (v) && std::fabs (v) <= double (1 << 30);
}

// A cursor over the text of a path file, matching scanf-style patterns.
struct TextCursor
{
  const char *p;
  const char *end;

  void skip_space ()
  {
    while (p < end && g_ascii_isspace (*p))
      p++;
  }
  bool literal (const char *text)
  {
    for (; *text; text++)
      {
        // A blank or newline in the pattern matches any run of white space, including none. The
        // closing newline of a record thus also swallows blank lines after it, which lets the read
        // loop end quietly at the end of the text.
        if (*text == ' ' || *text == '\n')
          {
            skip_space ();
            continue;
          }
        if (p >= end || *p != *text)
          return false;
        p++;
      }
    return true;
  }
  bool integer (int &value)
  {
    skip_space ();
    const char *q = p;
    if (q < end && (*q == '-' || *q == '+'))
      q++;
    const char *digits = q;
    long long v = 0;
    while (q < end && g_ascii_isdigit (*q))
      {
        // Accumulation stops once the value reaches ten thousand million, so v stays below 10^11
        // and cannot overflow. The remaining digits are still consumed, and the result is clamped
        // to the int range: 99999999999999 reads as G_MAXINT.
        if (v < 10000000000LL)
          v = v * 10 + (*q - '0');
        q++;
      }
    if (q == digits)
      return false;
    // At least one digit was found, so p is still inside the text here and points at the sign or
    // the first digit.
    if (*p == '-')
      v = -v;
    value = int (CLAMP (v, (long long) G_MININT, (long long) G_MAXINT));
    p = q;
    return true;
  }
  bool number (double &value)
  {
    skip_space ();
    // The number ends within the text: copy a bounded run of it.
    char buf[64];
    size_t n = 0;
    // At most 63 characters are copied, leaving room for the terminator that the conversion needs.
    while (p + n < end && n < sizeof buf - 1 && !g_ascii_isspace (p[n]))
      {
        buf[n] = p[n];
        n++;
      }
    buf[n] = '\0';
    char *stop = nullptr;
    // The ASCII variant expects a decimal point whatever the locale. Infinities, NaN and huge
    // values parse but are turned away by coordinate_ok.
    value = g_ascii_strtod (buf, &stop);
    if (stop == buf || !coordinate_ok (value))
      return false;
    // Advances by what was converted, not by what was copied, so trailing characters stay for the
    // next literal to judge.
    p += stop - buf;
    return true;
  }
};

// Reads one path from the cursor; nullptr after its message.
Path *read_one_path (TextCursor &c, const char *filename, VeskImage *image)
{
  // A line of at most 511 characters, newline included.
  const char *line = c.p;
  size_t len = 0;
  while (line + len < c.end && len < 511)
    if (line[len++] == '\n')
      break;
  c.p += len;
  // Six characters are taken by the "Name: " prefix, whose text is not checked, and one by the
  // newline. For "Name: Foo\n" the length is 10 and three characters remain, "Foo"; a length of 7
  // gives an empty name.
  if (len <= 6)
    {
      g_message (_("Failed to read from %s"), filename);
      return nullptr;
    }
  std::string name (line + 6, len - 7);

  int npoints = 0, closed = 0, draw = 0, state = 0;
  // The fields must come in this order. DRAW has to be present but its value goes no further,
  // matching the constant that paths_write_file puts there.
  if (!(c.literal ("#POINTS:") && c.integer (npoints) && c.literal ("\nCLOSED:")
        && c.integer (closed) && c.literal ("\nDRAW:") && c.integer (draw)
        && c.literal ("\nSTATE:") && c.integer (state) && c.literal ("\n")))
    {
      g_message (_("Failed to read path from %s"), filename);
      return nullptr;
    }
  // The count is only a loop bound and nothing is allocated from it, so a huge number in a short
  // file just fails at the first missing point.
  if (npoints <= 0)
    {
      g_message (_("No points specified in path file %s"), filename);
      return nullptr;
    }

  GSList *points = nullptr;
  int since_move = 0;
  for (int i = 0; i < npoints; i++)
    {
      int type = 0;
      double x = 0, y = 0;
      if (!(c.literal ("TYPE:") && c.integer (type) && c.literal (" X:") && c.number (x)
            && c.literal (" Y:") && c.number (y) && c.literal ("\n")))
        {
          g_message (_("Failed to read path points from %s"), filename);
          // The points read so far belong to no path yet and must be freed on each failure exit.
          path_points_free (points);
          return nullptr;
        }
      if (!path_point_accept (type, since_move))
        {
          path_points_free (points);
          return nullptr;
        }
      // Prepending and reversing once at the end keeps the read linear, where appending would walk
      // the list for every point.
      points = g_slist_prepend (points, path_point_new (type, x, y));
    }
  return path_new (image, 1, g_slist_reverse (points), closed, state, 0, 0, name.c_str ());
}

// The cubic segments of a path: anchor, control, control, next anchor; a
// closed path wraps to its first point.
template <typename Visit>
void path_walk_segments (const Path *path, Visit &&visit)
{
  // Steps through the points by threes and looks at positions, not at types. Four open points give
  // one segment, 0-1-2-3. Six closed points give two, 0-1-2-3 and 3-4-5-0. Six open points give
  // only the first, because the second has no end anchor.
  const int n = int (g_slist_length (path->points));
  std::vector<const PathPoint *> pts;
  pts.reserve (n);
  for (const GSList *l = path->points; l; l = l->next)
    pts.push_back (static_cast<const PathPoint *> (l->data));
  for (int i = 0; i + 2 < n; i += 3)
    {
      const int last = i + 3 < n ? i + 3 : (path->closed ? 0 : -1);
      if (last < 0)
        break;
      visit (pts[i], pts[i + 1], pts[i + 2], pts[last]);
    }
}

// Chords per segment. Stroking and distance measuring share it, so distances are lengths along the
// same polyline that is stroked.
constexpr int segment_steps = 32;

void bezier_at (const PathPoint *a, const PathPoint *b, const PathPoint *c, const PathPoint *d,
                double t, double &x, double &y)
{
  // Cubic Bernstein weights, which sum to 1. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8; at t = 1
  // the result is exactly d, so consecutive segments join without a gap.
  const double u = 1 - t;
  const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  x = w0 * a->x + w1 * b->x + w2 * c->x + w3 * d->x;
  y = w0 * a->y + w1 * b->y + w2 * c->y + w3 * d->y;
}

// A single core shared by all strokes, set up and finished within one paths_stroke call; strokes
// must not overlap.
PaintCore path_stroke_core;

void path_transform_points (Path *path, const VeskMatrix3 *matrix)
{
  for (GSList *p = path->points; p; p = p->next)
    {
      PathPoint *point = static_cast<PathPoint *> (p->data);
      // The inputs go in by value, so the point can serve as its own output.
      vesk_matrix3_transform_point (matrix, point->x, point->y, &point->x, &point->y);
    }
}

void *path_stroke_paint_func (PaintCore *, VeskDrawable *, int)
{
  return nullptr;
}

} // namespace

PathPoint *path_point_new (int type, double x, double y)
{
  PathPoint *point = g_new (PathPoint, 1);
  point->type = type;
  point->x = x;
  point->y = y;
  return point;
}

// Takes ownership of the point list but copies the name, so callers still free theirs. A tattoo of
// 0 asks the image for a new one; without an image it stays 0.
Path *path_new (VeskImage *image, int pathtype, GSList *points, int closed, int state,
                int locked, int tattoo, const char *name)
{
  Path *path = g_new (Path, 1);
  path->points = points;
  path->pathtype = pathtype;
  path->closed = closed;
  path->state = state;
  path->locked = locked;
  path->name = g_strdup (name ? name : "");
  path->tattoo = (tattoo == 0 && image) ? vesk_image_get_new_tattoo (image) : tattoo;
  return path;
}

// Frees the points along with the list links, so no other list may share them.
void path_points_free (GSList *points)
{
  g_slist_free_full (points, g_free);
}

void path_free (Path *path)
{
  vesk_return_if_fail (path != nullptr);
  path_points_free (path->points);
  g_free (path->name);
  g_free (path);
}

static void path_list_image_destroyed (GtkObject *object, gpointer)
{
  paths_image_destroyed (VESK_IMAGE (object));
}

PathList *path_list_new (VeskImage *image, int last_selected_row, GSList *paths)
{
  PathList *list = g_new (PathList, 1);
  list->image = image;
  list->paths = paths;
  list->last_selected_row = last_selected_row;
  // The handler id is kept so that paths_delete_path can disconnect it when the list goes before
  // the image does. It is 0 when there is no image to watch.
  list->destroy_handler =
    image ? g_signal_connect (image, "destroy", G_CALLBACK (path_list_image_destroyed), nullptr)
          : 0;
  return list;
}

// Frees the paths too, but touches neither the image's slot nor the destroy handler. Callers empty
// the slot first, so the image is not left pointing at freed memory.
void pathimagelist_free (PathList *list)
{
  vesk_return_if_fail (list != nullptr);
  for (GSList *l = list->paths; l; l = l->next)
    path_free (static_cast<Path *> (l->data));
  g_slist_free (list->paths);
  g_free (list);
}

void paths_image_destroyed (VeskImage *image)
{
  // The dialog drops its image and then its list before anything is freed. A second run finds the
  // slot empty and returns below.
  if (paths_dialog && paths_dialog->vimage == image)
    paths_dialog->vimage = nullptr;
  PathList *list = static_cast<PathList *> (vesk_image_get_paths (image));
  if (!list)
    return;
  paths_dialog_forget_list (list);
  // Destroy may run twice: the slot is emptied before the list goes.
  vesk_image_set_paths (image, nullptr);
  pathimagelist_free (list);
}

Path *path_new_numbered (VeskImage *image, int n, GSList *points)
{
  char *name = g_strdup_printf (_("Path %d"), n);
  // A non-null result means the name was taken, for example "Path 3" becoming "Path 3#1". The
  // default name is then freed and replaced, leaving a single string to release after path_new has
  // copied it.
  if (char *unique = path_unique_name (image, name))
    {
      g_free (name);
      name = unique;
    }
  Path *path = path_new (image, 1, points, 0, 0, 0, 0, name);
  g_free (name);
  return path;
}

GSList *path_points_copy (const GSList *points)
{
  GSList *copy = nullptr;
  for (const GSList *l = points; l; l = l->next)
    {
      const PathPoint *p = static_cast<const PathPoint *> (l->data);
      copy = g_slist_prepend (copy, path_point_new (p->type, p->x, p->y));
    }
  return g_slist_reverse (copy);
}

// Has two uses. With an image, the copy gets a name unique there and a new tattoo. With a null
// image, it keeps both name and tattoo, which is how transform snapshots find their originals
// again. The copy is unlocked either way.
Path *path_copy (VeskImage *image, const Path *path)
{
  vesk_return_val_if_fail (path != nullptr, nullptr);
  char *unique = path_unique_name (image, path->name ? path->name : "");
  Path *copy = path_new (image, path->pathtype, path_points_copy (path->points), path->closed,
                         path->state, 0, image ? 0 : path->tattoo,
                         unique ? unique : path->name);
  g_free (unique);
  return copy;
}

// Takes ownership of the path. The first path of an image also creates its list and attaches it,
// so callers must continue with the returned pointer. A negative position appends, as does one
// past the end.
PathList *path_list_insert (PathList *list, Path *path, VeskImage *image, int position)
{
  if (!list)
    {
      list = path_list_new (image, 0, nullptr);
      vesk_image_set_paths (image, list);
    }
  list->paths = position < 0 ? g_slist_append (list->paths, path)
                             : g_slist_insert (list->paths, path, position);
  return list;
}

Path *paths_add_numbered_path (PathList **list, GSList *points, VeskImage *image, int position)
{
  // The counter advances on every call, whichever image the path is for, so numbers are not reused
  // after a deletion.
  Path *path = path_new_numbered (image, global_path_count++, points);
  *list = path_list_insert (*list, path, image, position);
  return path;
}

// Returns null when the name is free and otherwise a new string the caller must free; callers fall
// back to the original name on null.
char *path_unique_name (VeskImage *image, const char *name)
{
  PathList *list = image_paths (image);
  if (!list || !name || !list_find_name (list, name))
    return nullptr;

  std::string base = name;
  // An existing counter is replaced, not extended: if "Leaf#2" is taken, the base is "Leaf" and
  // the search starts at "Leaf#1". "Leaf#07" is no counter and becomes "Leaf#07#1". Numbers of ten
  // or more digits also count as part of the name.
  if (const char *hash = std::strrchr (name, '#'))
    {
      const char *digits = hash + 1;
      const size_t len = std::strlen (digits);
      bool all_digits = len > 0 && len < 10;
      for (size_t i = 0; all_digits && i < len; i++)
        all_digits = g_ascii_isdigit (digits[i]);
      // Only a number written without leading zeros is a counter.
      if (all_digits && digits[0] != '0')
        base.assign (name, hash - name);
    }
  // Ends because the list is finite, so some number is unused. Rejected candidates are freed on
  // the way.
  for (int k = 1;; k++)
    {
      char *candidate = g_strdup_printf ("%s#%d", base.c_str (), k);
      if (!list_find_name (list, candidate))
        return candidate;
      g_free (candidate);
    }
}

void path_close (Path *path)
{
  vesk_return_if_fail (path != nullptr && path->points != nullptr);
  path->closed = 1;
  const PathPoint *first = static_cast<const PathPoint *> (path->points->data);
  // The first point's position is copied because it is used for the points added to a short path.
  const double fx = first->x, fy = first->y;
  if (g_slist_length (path->points) <= 4)
    {
      path->points = g_slist_append (path->points, path_point_new (PATH_POINT_CONTROL, fx, fy));
      path->points =
        g_slist_append (path->points, path_point_new (PATH_POINT_ANCHOR, fx + 1, fy + 1));
    }
  const PathPoint *start = first;
  for (GSList *l = path->points; l; l = l->next)
    if (static_cast<PathPoint *> (l->data)->type == PATH_POINT_MOVE && l->next)
      start = static_cast<const PathPoint *> (l->next->data);
  // Supplies the control that leads back to the start. An open curve of anchor, control, control,
  // anchor, control has five points and becomes six, the multiple of three that path_walk_segments
  // can wrap.
  path->points =
    g_slist_append (path->points, path_point_new (PATH_POINT_CONTROL, start->x, start->y));
  path->state = 4;
}

int path_count_move_points (const GSList *points)
{
  int n = 0;
  // A move-to at the very end opens no further curve and is not counted.
  for (const GSList *l = points; l; l = l->next)
    if (l->next && static_cast<const PathPoint *> (l->data)->type == PATH_POINT_MOVE)
      n++;
  return n;
}

// Snapshots the locked paths, which are those a transform moves. The result is null when none is
// locked, and the restore and free functions both accept that. The caller releases it with
// paths_transform_free.
gpointer paths_transform_start (VeskImage *image)
{
  GSList *copies = nullptr;
  PathList *list = image_paths (image);
  for (GSList *l = list ? list->paths : nullptr; l; l = l->next)
    if (static_cast<Path *> (l->data)->locked)
      copies = g_slist_prepend (copies, path_copy (nullptr, static_cast<Path *> (l->data)));
  return g_slist_reverse (copies);
}

void paths_transform_restore (VeskImage *image, gpointer path_undo)
{
  bool found = false;
  for (GSList *l = static_cast<GSList *> (path_undo); l; l = l->next)
    {
      const Path *saved = static_cast<const Path *> (l->data);
      // Matching by tattoo survives renaming and reordering. A path deleted since the snapshot is
      // skipped.
      Path *path = paths_get_path_by_tattoo (image, saved->tattoo);
      if (!path)
        continue;
      path_points_free (path->points);
      // The points are copied again, so the snapshot stays intact and can be restored more than
      // once. Name and lock state are left as they are now.
      path->points = path_points_copy (saved->points);
      path->closed = saved->closed;
      path->state = saved->state;
      path->pathtype = saved->pathtype;
      found = true;
    }
  if (found && paths_dialog && paths_dialog->vimage == image && paths_dialog->current_path_list)
    paths_dialog_refresh_previews (image);
}

void paths_transform_free (gpointer path_undo)
{
  GSList *copies = static_cast<GSList *> (path_undo);
  for (GSList *l = copies; l; l = l->next)
    path_free (static_cast<Path *> (l->data));
  g_slist_free (copies);
}

void paths_transform_locked_paths (VeskImage *image, const VeskMatrix3 *matrix,
                                   gboolean preview_only)
{
  vesk_return_if_fail (matrix != nullptr);
  PathList *list = image_paths (image);
  const bool shown =
    paths_dialog && paths_dialog->vimage == image && paths_dialog->current_path_list;
  // Counts unlocked paths too, since it serves as the row number of the preview.
  int i = 0;
  for (GSList *l = list ? list->paths : nullptr; l; l = l->next, i++)
    {
      Path *path = static_cast<Path *> (l->data);
      if (!path->locked)
        continue;
      // A preview transforms a throwaway copy and leaves the stored path alone; otherwise the path
      // itself is changed in place.
      Path *working = preview_only ? path_copy (nullptr, path) : path;
      path_transform_points (working, matrix);
      if (shown)
        {
          paths_dialog_preview_path (working, i);
          // Whichever row was just previewed, the dialog's row number ends up as the list's own
          // selected row.
          paths_dialog->selected_row_num = list->last_selected_row;
        }
      if (working != path)
        path_free (working);
    }
}

// The labels and their order must stay in step with read_one_path, which matches them literally.
void paths_write_file (FILE *file, const Path *path)
{
  vesk_return_if_fail (file != nullptr && path != nullptr);
  // A control character in the name would add lines of its own.
  std::string name = path->name ? path->name : "";
  // A name holding "a", a newline and "b" is written as "a b", so it still fills one line when
  // read back. The path itself keeps its name.
  for (char &ch : name)
    if (static_cast<unsigned char> (ch) < 0x20 || ch == 0x7f)
      ch = ' ';
  std::fprintf (file, "Name: %s\n", name.c_str ());
  std::fprintf (file, "#POINTS: %d\n", int (g_slist_length (path->points)));
  std::fprintf (file, "CLOSED: %d\n", path->closed == 1 ? 1 : 0);
  std::fprintf (file, "DRAW: %d\n", 0);
  std::fprintf (file, "STATE: %d\n", path->state);
  for (const GSList *l = path->points; l; l = l->next)
    {
      const PathPoint *p = static_cast<const PathPoint *> (l->data);
      // Cut toward zero, kept within the integer range.
      const int x = int (CLAMP (std::trunc (p->x), double (G_MININT), double (G_MAXINT)));
      const int y = int (CLAMP (std::trunc (p->y), double (G_MININT), double (G_MAXINT)));
      std::fprintf (file, "TYPE: %d X: %d Y: %d\n", p->type, x, y);
    }
}

GSList *paths_read_text (const char *data, size_t size, const char *filename, VeskImage *image)
{
  TextCursor c { data, data + size };
  GSList *paths = nullptr;
  // The first bad record ends the read, since the cursor no longer stands at a record start. Paths
  // completed before it are still returned, and empty text gives null.
  while (c.p < c.end)
    {
      Path *path = read_one_path (c, filename, image);
      if (!path)
        break;
      paths = g_slist_prepend (paths, path);
    }
  return g_slist_reverse (paths);
}

gboolean paths_import_file (VeskImage *image, const char *filename, int position)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image) && filename != nullptr, FALSE);
  FILE *fp = regular_file_open (filename, "rb");
  if (!fp)
    {
      g_message (_("Unable to open file %s"), filename);
      return FALSE;
    }
  std::string text;
  char buf[65536];
  size_t n;
  // The size is tested before each append, so the text can pass the limit by at most one buffer.
  // That excess is what the check after the loop detects.
  while ((n = std::fread (buf, 1, sizeof buf, fp)) > 0 && text.size () <= path_file_max)
    text.append (buf, n);
  std::fclose (fp);
  if (text.size () > path_file_max)
    {
      g_message (_("Failed to read from %s"), filename);
      return TRUE;
    }
  GSList *paths = paths_read_text (text.data (), text.size (), filename, image);
  PathList *list = image_paths (image);
  // Each path goes in at the same position, so the file's order is reversed: A then B inserted at
  // 0 are listed as B, A. A negative position means the top here, not the end.
  for (GSList *l = paths; l; l = l->next)
    list = path_list_insert (list, static_cast<Path *> (l->data), image, MAX (position, 0));
  // Frees just the links; the paths now belong to the image's list.
  g_slist_free (paths);
  return TRUE;
}

gboolean paths_export_file (const Path *path, const char *filename)
{
  vesk_return_val_if_fail (path != nullptr && filename != nullptr, FALSE);
  SafeFile file;
  if (safe_file_open (&file, filename))
    {
      paths_write_file (file.fp, path);
      // The writes are not checked one by one, so the stream's sticky error flag is examined once
      // and recorded before the commit.
      if (std::ferror (file.fp))
        safe_file_fail (&file, SAFE_FILE_WRITE, errno);
      if (safe_file_commit (&file))
        return TRUE;
    }
  safe_file_report (&file);
  return FALSE;
}

// Selects by changing the list's row number alone; the dialog is not told. With duplicate names
// the first wins, and an unknown name leaves the selection unchanged.
gboolean paths_set_path (VeskImage *image, const char *name)
{
  PathList *list = image_paths (image);
  if (!list || !name)
    return FALSE;
  int row = 0;
  for (GSList *l = list->paths; l; l = l->next, row++)
    if (std::strcmp (static_cast<Path *> (l->data)->name, name) == 0)
      {
        list->last_selected_row = row;
        return TRUE;
      }
  return FALSE;
}

gboolean paths_set_path_points (VeskImage *image, const char *name, int pathtype, int closed,
                                int num_values, const double *values)
{
  (void) pathtype;   // every path is a Bezier path
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  // Values come in triples of x, y and type. A closed path needs a multiple of three points, for
  // example 18 values for 6 points. An open one needs two more than a multiple, for example 15
  // values for 5 points, ending on an anchor and its control.
  const int k = num_values / 3;
  if (num_values <= 5 || num_values % 3 != 0 || !values
      || (closed ? k % 3 != 0 : k % 3 != 2))
    {
      g_warning ("%s", _("wrong number of points\n"));
      return FALSE;
    }

  GSList *points = nullptr;
  int since_move = 0;
  for (int i = 0; i < k; i++)
    {
      const double x = values[3 * i], y = values[3 * i + 1], t = values[3 * i + 2];
      // Converting NaN or a double outside the int range would be undefined, so such types become
      // 0 and are left to path_point_accept to judge.
      const int type = std::isfinite (t) && std::fabs (t) < 1e9 ? int (t) : 0;
      if (!coordinate_ok (x) || !coordinate_ok (y))
        {
          g_warning ("%s", _("Invalid point passed\n"));
          path_points_free (points);
          return FALSE;
        }
      if (!path_point_accept (type, since_move))
        {
          path_points_free (points);
          return FALSE;
        }
      points = g_slist_prepend (points, path_point_new (type, x, y));
    }

  // With a null name the unique name is checked for the empty string, and path_new stores an empty
  // name if that is free.
  char *unique = path_unique_name (image, name ? name : "");
  Path *path = path_new (image, 1, g_slist_reverse (points), closed ? 1 : 0, closed ? 4 : 2, 0, 0,
                         unique ? unique : name);
  g_free (unique);
  PathList *list = path_list_insert (image_paths (image), path, image, 0);
  // The new path sits at the front of the list, so row 0 selects it.
  list->last_selected_row = 0;
  return TRUE;
}

gboolean paths_stroke (VeskImage *image, PathList *, Path *path)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image) && path != nullptr, FALSE);
  VeskDrawable *drawable = vesk_image_active_drawable (image);
  if (!drawable || !path->points)
    return FALSE;
  const PathPoint *first = static_cast<const PathPoint *> (path->points->data);
  // Path points are in image coordinates while the paint core works in the drawable's, so the
  // offsets are subtracted from every point passed to it.
  const double offx = drawable->offset_x, offy = drawable->offset_y;
  PaintCore *core = &path_stroke_core;
  if (!paint_core_init (core, drawable, first->x - offx, first->y - offy))
    return FALSE;
  core->paint_func = path_stroke_paint_func;
  core->start_x = core->last_x = first->x - offx;
  core->start_y = core->last_y = first->y - offy;
  path_walk_segments (path, [&] (const PathPoint *a, const PathPoint *b, const PathPoint *c,
                                 const PathPoint *d) {
    // Starts at 1 because the point at 0 is where the last step ended.
    for (int s = 1; s <= segment_steps; s++)
      {
        double x, y;
        bezier_at (a, b, c, d, double (s) / segment_steps, x, y);
        core->cur_x = x - offx;
        core->cur_y = y - offy;
        paint_core_interpolate (core, drawable);
        // The end of this chord becomes the start of the next; without this each chord would be
        // drawn from the path's first point.
        core->last_x = core->cur_x;
        core->last_y = core->cur_y;
      }
  });
  paint_core_finish (core, drawable, -1);
  paint_core_cleanup ();
  return TRUE;
}

// Walks the chords until the one containing the distance is found. Returns FALSE when the path is
// shorter than that or the distance is negative, and the outputs are meaningful only on TRUE.
gboolean paths_distance (const Path *path, double distance, int *x, int *y, double *slope)
{
  vesk_return_val_if_fail (path != nullptr && x && y && slope, FALSE);
  double walked = 0;
  bool found = false;
  path_walk_segments (path, [&] (const PathPoint *a, const PathPoint *b, const PathPoint *c,
                                 const PathPoint *d) {
    double px = a->x, py = a->y;
    for (int s = 1; s <= segment_steps && !found; s++)
      {
        double qx, qy;
        bezier_at (a, b, c, d, double (s) / segment_steps, qx, qy);
        const double step = std::hypot (qx - px, qy - py);
        // Zero-length chords, as from coincident points, are passed over, which also keeps the
        // division below from dividing by zero.
        if (step > 0 && walked + step >= distance)
          {
            // Fraction of the chord still to go. With 20 walked, a distance of 25 and a chord from
            // (0,0) to (10,0), it is 0.5, giving the point (5,0) and slope 0. A vertical chord has
            // no finite slope and reports plus or minus G_MAXDOUBLE by its direction.
            const double f = (distance - walked) / step;
            *x = int (std::lround (px + f * (qx - px)));
            *y = int (std::lround (py + f * (qy - py)));
            const double dx = qx - px, dy = qy - py;
            *slope = dx != 0 ? dy / dx : (dy > 0 ? G_MAXDOUBLE : -G_MAXDOUBLE);
            found = true;
          }
        walked += step;
        px = qx;
        py = qy;
      }
  });
  return found && distance >= 0;
}

int paths_get_tattoo (const Path *path)
{
  if (!path)
    {
      g_warning ("%s", _("paths_get_tattoo: invalid path"));
      return 0;
    }
  return path->tattoo;
}

Path *paths_get_path_by_tattoo (VeskImage *image, int tattoo)
{
  // Tattoo 0 means none, so it matches nothing, not even paths created without an image.
  PathList *list = tattoo != 0 ? image_paths (image) : nullptr;
  for (GSList *l = list ? list->paths : nullptr; l; l = l->next)
    if (static_cast<Path *> (l->data)->tattoo == tattoo)
      return static_cast<Path *> (l->data);
  return nullptr;
}

gboolean paths_delete_path (VeskImage *image, const char *name)
{
  if (!image || !name)
    {
      g_warning ("%s", _("paths_delete_path: invalid path"));
      return FALSE;
    }
  PathList *list = image_paths (image);
  Path *path = list_find_name (list, name);
  if (!path)
    return FALSE;
  // Unlinks the path but does not free it, because the dialog may still refer to it until it has
  // let go below.
  list->paths = g_slist_remove (list->paths, path);
  const bool last = list->paths == nullptr;
  if (last)
    {
      // The list is about to be freed ahead of its image, so its destroy handler is disconnected
      // and the slot emptied first.
      if (list->destroy_handler)
        g_signal_handler_disconnect (image, list->destroy_handler);
      vesk_image_set_paths (image, nullptr);
    }
  // The page lets go of its rows while their path and list still exist.
  if (paths_dialog && paths_dialog->vimage == image)
    {
      paths_dialog_forget_list (list);
      paths_dialog->vimage = nullptr;
      paths_dialog_update (image);
    }
  path_free (path);
  // The list is empty by now, so this releases just the record; the path was freed separately
  // above.
  if (last)
    pathimagelist_free (list);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Conversion to and from the Bezier select tool, and its hooks.

namespace {

// Closes the sub-curve that began at start into a loop.
void bezier_close_loop (BezierSelect *bezier, BezierPoint *start)
{
  // Links both directions, turning the run of points from start to the latest one into a ring.
  bezier->last_point->next = start;
  start->prev = bezier->last_point;
}

} // namespace

BezierSelect *path_to_beziersel (const Path *path)
{
  if (!path)
    {
      g_warning ("path_to_beziersel:: NULL bzp");
      return nullptr;
    }
  BezierSelect *bezier = bezier_select_new ();
  bezier->closed = path->closed;
  bezier->state = path->state;
  BezierPoint *start = nullptr;
  for (const GSList *l = path->points; l; l = l->next)
    {
      const PathPoint *p = static_cast<const PathPoint *> (l->data);
      // A move-to ends the sub-curve before it, which is closed into a loop even if the path as a
      // whole is open. Clearing the current anchor and control detaches the next point from the
      // finished curve.
      if (p->type == PATH_POINT_MOVE && start)
        {
          bezier_close_loop (bezier, start);
          bezier->cur_anchor = bezier->cur_control = nullptr;
          start = nullptr;
        }
      bezier_add_point (bezier, p->type, std::nearbyint (p->x), std::nearbyint (p->y));
      // The point just added is the first of its sub-curve, remembered here for closing the loop
      // later.
      if (!start)
        start = bezier->last_point;
    }
  if (path->closed && start)
    {
      bezier_close_loop (bezier, start);
      // A closed curve is left with its first anchor and that anchor's control as the current
      // ones.
      bezier->cur_anchor = bezier->points;
      bezier->cur_control = bezier->points->next;
    }
  return bezier;
}

void path_bezier_free (BezierSelect *bezier)
{
  // Resetting frees the points; the record itself goes with them.
  bezier_select_free (bezier);
}

// The reverse of path_to_beziersel. The first point of each further curve is stored as a move-to
// in place of its own type, which is how the flat list marks where curves begin.
GSList *path_points_from_bezier (BezierSelect *bezier)
{
  GSList *points = nullptr;
  BezierPoint *start = bezier->points;
  BezierPoint *p = bezier->points;
  bool new_curve = false;
  // Closed curves are rings without a null end, so the point count is what stops the walk.
  for (int i = 0; i < bezier->num_points && p; i++)
    {
      points = g_slist_prepend (points,
                                path_point_new (new_curve ? PATH_POINT_MOVE : p->type, p->x, p->y));
      // The last point of a curve carries the link to the next one. Its ordinary next pointer
      // should lead back to that curve's start, hence the warning otherwise.
      if (p->next_curve)
        {
          if (p->next != start)
            g_warning ("Curve of of sync");
          p = start = p->next_curve;
          new_curve = true;
        }
      else
        {
          p = p->next;
          new_curve = false;
        }
    }
  return g_slist_reverse (points);
}

// Overwrites the shape of the selected path, keeping its name, tattoo and lock. FALSE means
// nothing is selected or the row is past the end, and the caller then adds a new path.
gboolean paths_store_in_current (PathList *list, BezierSelect *bezier)
{
  if (!list || list->last_selected_row < 0)
    return FALSE;
  Path *path = static_cast<Path *> (g_slist_nth_data (list->paths, list->last_selected_row));
  if (!path)
    return FALSE;
  path_points_free (path->points);
  path->points = path_points_from_bezier (bezier);
  path->closed = bezier->closed;
  path->state = bezier->state;
  return TRUE;
}

void paths_store_bezier (BezierSelect *bezier, VDisplay *display)
{
  // Done before the argument checks, so the flag is cleared even when there is nothing to store.
  paths_dialog_clear_selection_flag ();
  if (!bezier || !display || !display->image)
    return;
  VeskImage *image = display->image;
  PathList *list = image_paths (image);
  if (paths_store_in_current (list, bezier))
    return;
  // The list is passed by address because an image without paths gets one here. A new list starts
  // with row 0 selected, so the next store overwrites this path instead of adding another.
  Path *path = paths_add_numbered_path (&list, path_points_from_bezier (bezier), image, -1);
  path->closed = bezier->closed;
  path->state = bezier->state;
  if (paths_dialog && paths_dialog->vimage == image)
    {
      // The list may have just been created, so the dialog is pointed at it before the row is
      // added.
      paths_dialog->current_path_list = list;
      paths_dialog_add_row (path, -1);
    }
}

void paths_bezier_store (BezierSelect *bezier, VDisplay *display)
{
  paths_store_bezier (bezier, display);
}

void paths_bezier_modified (BezierSelect *bezier, VDisplay *display)
{
  if (paths_dialog && display && paths_dialog->vimage == display->image)
    {
      paths_dialog_path_present_rule ();
      // The preview is updated before the curve is stored, and only if the dialog shows this
      // display's image.
      paths_update_preview (bezier);
    }
  paths_store_bezier (bezier, display);
}

void paths_dialog_clear_selection_flag ()
{
  if (paths_dialog)
    paths_dialog->been_selected = FALSE;
}

void paths_transform_draw_current (VDisplay *display, DrawCore *core, const VeskMatrix3 *matrix)
{
  if (!display || !matrix)
    return;
  PathList *list = image_paths (display->image);
  const Path *current = list && list->last_selected_row >= 0
                          ? static_cast<const Path *> (
                              g_slist_nth_data (list->paths, list->last_selected_row))
                          : nullptr;
  // Unlocked paths do not follow a transform, so no outline is drawn for them.
  if (!current || !current->locked)
    return;
  // The matrix is applied to a copy, so repeated drawing during a drag does not accumulate in the
  // stored path.
  Path *copy = path_copy (nullptr, current);
  path_transform_points (copy, matrix);
  BezierSelect *bezier = path_to_beziersel (copy);
  bezier->core = core;
  bezier_draw (display, bezier);
  // The outline core belongs to the transform tool.
  bezier->core = nullptr;
  path_bezier_free (bezier);
  path_free (copy);
}
