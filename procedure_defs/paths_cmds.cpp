// The procedures of an image's stored Bezier paths.  The ones that read the
// path records work on them directly; the ones that change paths, stroke
// them or measure along them call the path back-ends.

#include "procedure_defs/paths_cmds.h"

#include "dialogs/paths_dialog.h"
#include "model/veskimage.h"
#include "procedure_defs/cmd_cells.h"

#include <cstring>

namespace {

// Gives callers of the procedure database access to an image's stored paths: listing, reading and
// making them, choosing the current one, stroking it, measuring along it and deleting. Each
// invoker checks its image first, then looks a path up by name, by tattoo or as the current row,
// and answers through pdb_return with values from index 1 on. Lookups walk the image's PathList
// directly, while changes go to the paths_ functions. Pointers found in the list are used within
// the same call and are not kept. init_records has to fill these records before registration.
ProcRecord path_list_proc;
ProcRecord path_get_points_proc;
ProcRecord path_get_current_proc;
ProcRecord path_set_current_proc;
ProcRecord path_set_points_proc;
ProcRecord path_stroke_current_proc;
ProcRecord path_get_point_at_dist_proc;
ProcRecord path_get_tattoo_proc;
ProcRecord get_path_by_tattoo_proc;
ProcRecord path_delete_proc;

// The image hands its paths out untyped, so the cast is kept in this one place. The result can be
// null, and the users here treat that like an empty list.
PathList *paths_of (VeskImage *image)
{
  return static_cast<PathList *> (vesk_image_get_paths (image));
}

// Returns the first path whose name matches exactly, case included, or null. A path without a name
// counts as "", so looking up "" can find it. The name given must not be null, because strcmp
// reads it; the invokers make sure of that by calling this only while success holds.
Path *path_named (VeskImage *image, const char *name)
{
  PathList *list = paths_of (image);
  for (GSList *l = list ? list->paths : nullptr; l; l = l->next)
    {
      Path *path = static_cast<Path *> (l->data);
      if (std::strcmp (path->name ? path->name : "", name) == 0)
        return path;
    }
  return nullptr;
}

// The current path is stored as a row number counted from 0, not as a pointer. A negative row
// means none, and a row past the end gives null from g_slist_nth_data: with three paths, row 2 is
// the last one and row 3 yields null.
Path *current_path (VeskImage *image)
{
  PathList *list = paths_of (image);
  if (!list || list->last_selected_row < 0)
    return nullptr;
  return static_cast<Path *> (g_slist_nth_data (list->paths, list->last_selected_row));
}

// An image without paths is a success here, with count 0 and a null array; only an unusable image
// fails.
Argument *path_list_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (&path_list_proc, success);
  if (success)
    {
      PathList *list = paths_of (image);
      int n = list ? static_cast<int> (g_slist_length (list->paths)) : 0;
      // Holds exactly n pointers with no terminating null, so the count in cell 1 is the only way
      // to know where the array ends. The loop below walks the same list that was counted and so
      // fills every slot.
      char **names = n ? g_new (char *, n) : nullptr;
      int i = 0;
      for (GSList *l = list ? list->paths : nullptr; l; l = l->next)
        names[i++] = g_strdup (static_cast<Path *> (l->data)->name);
      pdb_return_int (ret, 1, n);
      // The array and its strings are new allocations that leave with the reply; nothing frees
      // them here.
      cell_set_pointer (ret, 2, names);
    }
  return ret;
}

Argument *path_get_points_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  const char *name = pdb_arg_string_needed (args, 1, success);
  Path *path = success ? path_named (image, name) : nullptr;
  // A path without points counts 0 and fails just as a missing path does, so a successful reply
  // always carries at least one point.
  int n = path ? static_cast<int> (g_slist_length (path->points)) : 0;
  Argument *ret = pdb_return (&path_get_points_proc, n > 0);
  if (n > 0)
    {
      // Three doubles per point, laid end to end: a path of 4 points gives 12 values, and v starts
      // its groups at 0, 3, 6 and 9.
      double *values = g_new (double, 3 * n);
      double *v = values;
      for (GSList *l = path->points; l; l = l->next, v += 3)
        {
          const PathPoint *point = static_cast<const PathPoint *> (l->data);
          v[0] = point->x;
          v[1] = point->y;
          // The type travels as a double because the whole array has one element type.
          v[2] = point->type;
        }
      pdb_return_int (ret, 1, path->pathtype);
      pdb_return_int (ret, 2, path->closed);
      // The count is in floats, not points, so a reader divides it by three.
      pdb_return_int (ret, 3, 3 * n);
      cell_set_pointer (ret, 4, values);
    }
  return ret;
}

Argument *path_get_current_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // A bad image and an image with no current path both end as null here and give the same failed
  // reply.
  Path *path = success ? current_path (image) : nullptr;
  Argument *ret = pdb_return (&path_get_current_proc, path != nullptr);
  if (path)
    pdb_return_string (ret, 1, path->name ? path->name : "");
  return ret;
}

Argument *path_set_current_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  const char *name = pdb_arg_string_needed (args, 1, success);
  // The && keeps paths_set_path from being called with an unusable image or name, and its result
  // becomes the status, so a refusal there reaches the caller.
  return pdb_return (&path_set_current_proc, success && paths_set_path (image, name));
}

// Whole anchor-control-control segments make a closed path, a last segment
// without its final control point an open one.
Argument *path_set_points_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  const char *name = pdb_arg_string_needed (args, 1, success);
  const int pathtype = pdb_arg_int (args, 2);
  const int num_values = pdb_arg_int (args, 3);
  const double *values = static_cast<const double *> (pdb_arg_pointer (args, 4));
  // num_values counts floats, so dividing by three gives points. 18 values are 6 points, two whole
  // segments, and 6 % 3 is 0: closed. 15 values are 5 points, which leaves 2: open. A count of 0
  // would come out as closed too, but the check below turns it away.
  const int closed = (num_values / 3) % 3 == 0;
  // The tests run from left to right, so the back-end is reached only with an image, a name, an
  // array and a positive count.
  success = success && values && num_values > 0
            && paths_set_path_points (image, name, pathtype, closed, num_values, values);
  return pdb_return (&path_set_points_proc, success);
}

Argument *path_stroke_current_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Path *path = success ? current_path (image) : nullptr;
  // path already covers a failed image check, which is why success can be overwritten. The list
  // cannot be null at this point, because path was found in it.
  success = path && paths_stroke (image, paths_of (image), path);
  return pdb_return (&path_stroke_current_proc, success);
}

Argument *path_get_point_at_dist_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  const double distance = pdb_arg_float (args, 1);
  Path *path = success ? current_path (image) : nullptr;
  // Filled in by paths_distance; they go into the reply only when it succeeds, so the zeros here
  // never pass for a real position.
  int x = 0, y = 0;
  double slope = 0;
  success = path && paths_distance (path, distance, &x, &y, &slope);
  Argument *ret = pdb_return (&path_get_point_at_dist_proc, success);
  if (success)
    {
      // The position is in whole numbers while the slope stays a float, in line with the types in
      // dist_values.
      pdb_return_int (ret, 1, x);
      pdb_return_int (ret, 2, y);
      pdb_return_float (ret, 3, slope);
    }
  return ret;
}

// Together with get_path_by_tattoo_invoker this translates between names and tattoos. When several
// paths share a name, the first in the list gives the tattoo.
Argument *path_get_tattoo_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  const char *name = pdb_arg_string_needed (args, 1, success);
  Path *path = success ? path_named (image, name) : nullptr;
  Argument *ret = pdb_return (&path_get_tattoo_proc, path != nullptr);
  if (path)
    pdb_return_int (ret, 1, path->tattoo);
  return ret;
}

Argument *get_path_by_tattoo_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  gint32 tattoo = pdb_arg_int (args, 1);
  Path *found = nullptr;
  // Tattoo 0 finds nothing: the list is left null and the walk is skipped, so a path whose tattoo
  // is 0 cannot be looked up this way.
  PathList *list = success && tattoo != 0 ? paths_of (image) : nullptr;
  // The test of found ends the walk at the first match, so list order decides between equal
  // tattoos.
  for (GSList *l = list ? list->paths : nullptr; l && !found; l = l->next)
    if (static_cast<Path *> (l->data)->tattoo == tattoo)
      found = static_cast<Path *> (l->data);
  Argument *ret = pdb_return (&get_path_by_tattoo_proc, found != nullptr);
  // A path without a name answers with "" and still counts as found.
  if (found)
    pdb_return_string (ret, 1, found->name ? found->name : "");
  return ret;
}

Argument *path_delete_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  const char *name = pdb_arg_string_needed (args, 1, success);
  // Deletion is left to the back-end, and its result is the status; no list node is touched here.
  return pdb_return (&path_delete_proc, success && paths_delete_path (image, name));
}

// Serves the three procedures that need nothing but an image: listing, reading the current name
// and stroking. The parasite procedures have a table of the same name, which does not clash
// because each sits in an unnamed namespace.
ProcArg image_row[] = { { PDB_IMAGE, "image", "The image" } };

ProcArg list_values[] = {
  { PDB_INT32, "num_paths", "The number of paths" },
  { PDB_STRINGARRAY, "paths_list", "The names of the image's paths" },
};

ProcArg get_points_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_STRING, "pathname", "The name of the path" },
};

// Cells 1 to 4 of the reply in this order, as path_get_points_invoker writes them; a change here
// has to be made there as well.
ProcArg get_points_values[] = {
  { PDB_INT32, "paths_type", "The path type (1: Bezier)" },
  { PDB_INT32, "path_closed", "Whether the path is closed (0 or 1)" },
  { PDB_INT32, "num_path_point_details", "The number of floats: three per point" },
  { PDB_FLOATARRAY, "points_pairs", "x, y and type of each point (1.0 anchor, 2.0 control point)" },
};

ProcArg current_values[] = { { PDB_STRING, "current_path_name", "The name of the current path" } };

ProcArg set_current_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_STRING, "set_current_path_name", "The name of the path to make current" },
};

// The invoker reads these as cells 0 to 4. The closed flag is missing on purpose of the format: it
// follows from the number of floats.
ProcArg set_points_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_STRING, "pathname", "The name of the new path (made unique when taken)" },
  { PDB_INT32, "ptype", "The path type (1: Bezier)" },
  { PDB_INT32, "num_path_points", "The number of floats, three per point; whole anchor-control-control segments make a closed path, a last segment without its final control point an open one" },
  { PDB_FLOATARRAY, "points_pairs", "x, y and type of each point (1.0 anchor, 2.0 control point)" },
};

ProcArg dist_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_FLOAT, "distance", "The distance along the current path" },
};

// The order must stay x, y, slope, matching cells 1 to 3 of the reply.
ProcArg dist_values[] = {
  { PDB_INT32, "x_point", "The x position of the point" },
  { PDB_INT32, "y_point", "The y position of the point" },
  { PDB_FLOAT, "gradient", "The slope of the path at the point" },
};

ProcArg tattoo_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_STRING, "pathname", "The name of the path" },
};

ProcArg tattoo_values[] = { { PDB_INT32, "tattoo", "The path's tattoo" } };

ProcArg by_tattoo_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "tattoo", "The tattoo of the path" },
};

ProcArg by_tattoo_values[] = { { PDB_STRING, "path_name", "The name of the path with the tattoo" } };

ProcArg delete_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_STRING, "path_name_to_del", "The name of the path to delete" },
};

// The counts are written by hand next to each table and must follow it when rows are added:
// set_points_args has five rows and is passed with 5, get_points_values four and is passed with 4.
void init_records ()
{
  path_list_proc = cmd_record ("vesk_path_list", "Lists the paths of an image",
    "The names of the image's paths, in list order.", 1, image_row, 2, list_values, path_list_invoker);
  path_get_points_proc = cmd_record ("vesk_path_get_points", "Returns the points of a path",
    "The type, closed flag and points (x, y, type as floats) of the named path.", 2,
    get_points_args, 4, get_points_values, path_get_points_invoker);
  path_get_current_proc = cmd_record ("vesk_path_get_current", "Returns the name of the current path",
    "The name of the image's current path; an error when it has none.", 1, image_row, 1,
    current_values, path_get_current_invoker);
  path_set_current_proc = cmd_record ("vesk_path_set_current", "Sets the current path",
    "Makes the named path the image's current path.", 2, set_current_args, 0, nullptr,
    path_set_current_invoker);
  path_set_points_proc = cmd_record ("vesk_path_set_points", "Makes a path from points",
    "Makes a new path of the image from the points and makes it the current path.", 5,
    set_points_args, 0, nullptr, path_set_points_invoker);
  path_stroke_current_proc = cmd_record ("vesk_path_stroke_current", "Strokes the current path",
    "Strokes the image's current path with the active paint tool.", 1, image_row, 0, nullptr,
    path_stroke_current_invoker);
  path_get_point_at_dist_proc = cmd_record ("vesk_path_get_point_at_dist",
    "Returns the point at a distance along the current path",
    "The point of the current path at the distance along it, and the slope there.", 2,
    dist_args, 3, dist_values, path_get_point_at_dist_invoker);
  path_get_tattoo_proc = cmd_record ("vesk_path_get_tattoo", "Returns the tattoo of a path",
    "The tattoo of the named path; an error when no path has the name.", 2, tattoo_args, 1,
    tattoo_values, path_get_tattoo_invoker);
  get_path_by_tattoo_proc = cmd_record ("vesk_get_path_by_tattoo", "Returns the name of the path with a tattoo",
    "The name of the first path with the tattoo; an error when none has it.", 2,
    by_tattoo_args, 1, by_tattoo_values, get_path_by_tattoo_invoker);
  path_delete_proc = cmd_record ("vesk_path_delete", "Deletes a path",
    "Deletes the image's path of that name.", 2, delete_args, 0, nullptr, path_delete_invoker);
}

} // namespace

void register_paths_procedures ()
{
  // Must precede the registrations, which pass on the addresses of the records this call fills.
  init_records ();
  procedural_db_register (&path_list_proc);
  procedural_db_register (&path_get_points_proc);
  procedural_db_register (&path_get_current_proc);
  procedural_db_register (&path_set_current_proc);
  procedural_db_register (&path_set_points_proc);
  procedural_db_register (&path_stroke_current_proc);
  procedural_db_register (&path_get_point_at_dist_proc);
  procedural_db_register (&path_get_tattoo_proc);
  procedural_db_register (&get_path_by_tattoo_proc);
  procedural_db_register (&path_delete_proc);
}
