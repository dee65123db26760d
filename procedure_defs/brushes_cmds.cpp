// The procedures of the brush list, the active brush and the current
// context's opacity and paint mode.

#include "procedure_defs/brushes_cmds.h"

#include "model/context.h"
#include "pixels/temp_buf.h"
#include "procedure_defs/cmd_cells.h"
#include "resources/brushes.h"
#include "resources/veskbrush.h"
#include "resources/veskbrushlist.h"

#include <cstring>

namespace {

// Gives plug-ins access to the brush list, the active brush, and the opacity and paint mode of the
// current context. Every procedure has a record, an invoker and tables describing its arguments
// and return values; the invoker reads arguments from index 0, while return values start at index
// 1 because pdb_return uses the first place for the status. The active brush and the context are
// shared state, so what one setter changes is what the matching getter reports next. The records
// are filled by init_records at registration, and the invokers pass their addresses to pdb_return,
// so registration has to come before any call.
constexpr guint32 num_paint_modes = 16;

ProcRecord brushes_refresh_proc;
ProcRecord brushes_get_brush_proc;
ProcRecord brushes_set_brush_proc;
ProcRecord brushes_get_opacity_proc;
ProcRecord brushes_set_opacity_proc;
ProcRecord brushes_get_spacing_proc;
ProcRecord brushes_set_spacing_proc;
ProcRecord brushes_get_paint_mode_proc;
ProcRecord brushes_set_paint_mode_proc;
ProcRecord brushes_list_proc;
ProcRecord brushes_get_brush_data_proc;

// Has no failure path: it reports success whatever brushes_init finds, even when the brush list
// ends up empty.
Argument *brushes_refresh_invoker (Argument *)
{
  brushes_init (FALSE);
  return pdb_return (&brushes_refresh_proc, true);
}

// Fails when no brush is active, and then sets none of the four return values.
Argument *brushes_get_brush_invoker (Argument *)
{
  VeskBrush *brush = get_active_brush ();
  Argument *ret = pdb_return (&brushes_get_brush_proc, brush != nullptr);
  if (brush)
    {
      // A brush may have no mask; its size is then given as 0 by 0 and the call still succeeds.
      TempBuf *mask = vesk_brush_get_mask (brush);
      pdb_return_string (ret, 1, vesk_brush_get_name (brush));
      pdb_return_int (ret, 2, mask ? mask->width : 0);
      pdb_return_int (ret, 3, mask ? mask->height : 0);
      pdb_return_int (ret, 4, vesk_brush_get_spacing (brush));
    }
  return ret;
}

// A null name and a name that is not in the list end the same way: the call fails and the active
// brush stays.
Argument *brushes_set_brush_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  VeskBrush *brush = name ? vesk_brush_list_get_brush (brush_list, name) : nullptr;
  if (brush)
    select_brush (brush);
  return pdb_return (&brushes_set_brush_proc, brush != nullptr);
}

Argument *brushes_get_opacity_invoker (Argument *)
{
  Argument *ret = pdb_return (&brushes_get_opacity_proc, true);
  // The context keeps opacity as a fraction and callers see percent, so 0.25 is returned as 25.
  // The null context stands for the current one, here and in the other context calls.
  pdb_return_float (ret, 1, vesk_context_get_opacity (nullptr) * 100.0);
  return ret;
}

// The inverse of the getter: 40 is stored as 0.4. A value outside 0 to 100 is refused rather than
// clamped, and the context keeps its old opacity.
Argument *brushes_set_opacity_invoker (Argument *args)
{
  double opacity = pdb_arg_float (args, 0);
  bool success = float_in_range (opacity, 0.0, 100.0);
  if (success)
    vesk_context_set_opacity (nullptr, opacity / 100.0);
  return pdb_return (&brushes_set_opacity_proc, success);
}

// Unlike brushes_get_brush_invoker, this succeeds without an active brush and returns 0, so a
// caller cannot tell that case from a spacing of 0.
Argument *brushes_get_spacing_invoker (Argument *)
{
  VeskBrush *brush = get_active_brush ();
  Argument *ret = pdb_return (&brushes_get_spacing_proc, true);
  pdb_return_int (ret, 1, brush ? vesk_brush_get_spacing (brush) : 0);
  return ret;
}

Argument *brushes_set_spacing_invoker (Argument *args)
{
  gint32 spacing = pdb_arg_int (args, 0);
  // The cast checks both ends with one comparison: -1 becomes 4294967295 and is refused, while 0
  // and 1000 pass.
  bool success = static_cast<guint32> (spacing) <= 1000;
  if (success)
    {
      // With no active brush a valid spacing is accepted and reported as success, but nothing is
      // stored.
      VeskBrush *brush = get_active_brush ();
      if (brush)
        vesk_brush_set_spacing (brush, spacing);
    }
  return pdb_return (&brushes_set_spacing_proc, success);
}

Argument *brushes_get_paint_mode_invoker (Argument *)
{
  Argument *ret = pdb_return (&brushes_get_paint_mode_proc, true);
  pdb_return_int (ret, 1, vesk_context_get_paint_mode (nullptr));
  return ret;
}

// Takes modes 0 to 15; any other number fails and leaves the context's mode alone. num_paint_modes
// has to grow with the list of modes in paint_mode_row.
Argument *brushes_set_paint_mode_invoker (Argument *args)
{
  gint32 mode = pdb_arg_int (args, 0);
  bool success = cell_enum_ok (mode, num_paint_modes);
  if (success)
    vesk_context_set_paint_mode (nullptr, mode);
  return pdb_return (&brushes_set_paint_mode_proc, success);
}

// An empty or missing list counts as a failure, so a successful call has at least one name to
// return.
Argument *brushes_list_invoker (Argument *)
{
  int n = brush_list ? vesk_brush_list_length (brush_list) : 0;
  Argument *ret = pdb_return (&brushes_list_proc, n > 0);
  if (n > 0)
    {
      // Both the array and each name are fresh allocations, so the result does not point into the
      // brushes and outlasts a reload of the list. There is no terminating null: the count in
      // value 1 is the only way to know where the array ends.
      char **names = g_new (char *, n);
      for (int i = 0; i < n; i++)
        names[i] = g_strdup (vesk_brush_get_name (vesk_brush_list_get_brush_by_index (brush_list, i)));
      pdb_return_int (ret, 1, n);
      cell_set_pointer (ret, 2, names);
    }
  return ret;
}

// A null name fails, an empty one picks the active brush, and anything else is looked up in the
// list. A brush without a mask also fails, since the mask bytes are the point of the call.
Argument *brushes_get_brush_data_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  VeskBrush *brush = nullptr;
  if (name)
    brush = *name ? vesk_brush_list_get_brush (brush_list, name) : get_active_brush ();
  TempBuf *mask = brush ? vesk_brush_get_mask (brush) : nullptr;
  Argument *ret = pdb_return (&brushes_get_brush_data_proc, mask != nullptr);
  if (mask)
    {
      // One byte for each mask pixel: a mask of 20 by 10 gives a length of 200. The same number is
      // returned as value 7 and sizes the copy below, so the two always agree.
      gint32 length = mask->width * mask->height;
      pdb_return_string (ret, 1, vesk_brush_get_name (brush));
      pdb_return_float (ret, 2, 1.0);
      pdb_return_int (ret, 3, vesk_brush_get_spacing (brush));
      pdb_return_int (ret, 4, 0);
      pdb_return_int (ret, 5, mask->width);
      pdb_return_int (ret, 6, mask->height);
      pdb_return_int (ret, 7, length);
      // The bytes are copied so that the returned array is separate from the brush's own mask,
      // which may change or be freed later.
      cell_set_pointer (ret, 8, g_memdup2 (temp_buf_data (mask), length));
    }
  return ret;
}

// The order of rows is the order of the indices 1 to 4 that brushes_get_brush_invoker fills.
ProcArg brush_values[] = {
  { PDB_STRING, "name", "The brush name" },
  { PDB_INT32, "width", "The brush width" },
  { PDB_INT32, "height", "The brush height" },
  { PDB_INT32, "spacing", "The brush spacing: 0 <= spacing <= 1000" },
};

ProcArg name_args[] = {
  { PDB_STRING, "name", "The brush name" },
};

// Serves twice: as the return value of the opacity getter and as the argument of its setter. The
// spacing and paint mode rows are shared in the same way, so a change to one alters both
// procedures.
ProcArg opacity_row[] = {
  { PDB_FLOAT, "opacity", "The brush opacity: 0 <= opacity <= 100" },
};

ProcArg spacing_row[] = {
  { PDB_INT32, "spacing", "The brush spacing: 0 <= spacing <= 1000" },
};

ProcArg paint_mode_row[] = {
  { PDB_INT32, "paint_mode",
    "The paint mode: { NORMAL_MODE (0), DISSOLVE_MODE (1), BEHIND_MODE (2), MULTIPLY_MODE (3), "
    "SCREEN_MODE (4), OVERLAY_MODE (5), DIFFERENCE_MODE (6), ADDITION_MODE (7), "
    "SUBTRACT_MODE (8), DARKEN_ONLY_MODE (9), LIGHTEN_ONLY_MODE (10), HUE_MODE (11), "
    "SATURATION_MODE (12), COLOR_MODE (13), VALUE_MODE (14), DIVIDE_MODE (15) }" },
};

// The count comes before the array, as value 1 and value 2 of brushes_list_invoker.
ProcArg list_values[] = {
  { PDB_INT32, "num_brushes", "The number of brushes in the brush list" },
  { PDB_STRINGARRAY, "brush_list", "The list of brush names" },
};

ProcArg brush_data_args[] = {
  { PDB_STRING, "name", "The brush name (\"\" means the active brush)" },
};

// Eight rows for the indices 1 to 8 set in brushes_get_brush_data_invoker; the length stands just
// before the data it measures.
ProcArg brush_data_values[] = {
  { PDB_STRING, "name", "The brush name" },
  { PDB_FLOAT, "opacity", "The brush opacity: 0 <= opacity <= 100" },
  { PDB_INT32, "spacing", "The brush spacing: 0 <= spacing <= 1000" },
  { PDB_INT32, "paint_mode", "The paint mode" },
  { PDB_INT32, "width", "The brush width" },
  { PDB_INT32, "height", "The brush height" },
  { PDB_INT32, "length", "Length of brush mask data" },
  { PDB_INT8ARRAY, "mask_data", "The brush mask data" },
};

// In each call the argument count and table come before the value count and table, with 0 and
// nullptr where there are none. A getter and its setter pass the same row in opposite places, so
// swapping the two pairs would still compile.
void init_records ()
{
  brushes_refresh_proc = cmd_record ("vesk_brushes_refresh", "Reloads the brushes",
    "Reads every brush of the brush path again.", 0, nullptr, 0, nullptr,
    brushes_refresh_invoker);
  brushes_get_brush_proc = cmd_record ("vesk_brushes_get_brush", "Returns the active brush",
    "The name, mask width and height, and spacing of the active brush.", 0, nullptr, 4,
    brush_values, brushes_get_brush_invoker);
  brushes_set_brush_proc = cmd_record ("vesk_brushes_set_brush", "Makes a brush active",
    "Makes the brush of that name in the brush list the active brush; an error when no brush "
    "has the name.", 1, name_args, 0, nullptr, brushes_set_brush_invoker);
  brushes_get_opacity_proc = cmd_record ("vesk_brushes_get_opacity", "Returns the painting opacity",
    "The opacity of the current context, 0 to 100.", 0, nullptr, 1, opacity_row,
    brushes_get_opacity_invoker);
  brushes_set_opacity_proc = cmd_record ("vesk_brushes_set_opacity", "Sets the painting opacity",
    "Sets the opacity of the current context: 0 <= opacity <= 100.", 1, opacity_row, 0,
    nullptr, brushes_set_opacity_invoker);
  brushes_get_spacing_proc = cmd_record ("vesk_brushes_get_spacing", "Returns the brush spacing",
    "The spacing of the active brush, in percent of its size.", 0, nullptr, 1, spacing_row,
    brushes_get_spacing_invoker);
  brushes_set_spacing_proc = cmd_record ("vesk_brushes_set_spacing", "Sets the brush spacing",
    "Sets the spacing of the active brush: 0 <= spacing <= 1000.", 1, spacing_row, 0, nullptr,
    brushes_set_spacing_invoker);
  brushes_get_paint_mode_proc = cmd_record ("vesk_brushes_get_paint_mode", "Returns the paint mode",
    "The paint mode of the current context.", 0, nullptr, 1, paint_mode_row,
    brushes_get_paint_mode_invoker);
  brushes_set_paint_mode_proc = cmd_record ("vesk_brushes_set_paint_mode", "Sets the paint mode",
    "Sets the paint mode of the current context.", 1, paint_mode_row, 0, nullptr,
    brushes_set_paint_mode_invoker);
  brushes_list_proc = cmd_record ("vesk_brushes_list", "Lists the brushes",
    "The names of every brush of the brush list, in list order.", 0, nullptr, 2, list_values,
    brushes_list_invoker);
  brushes_get_brush_data_proc = cmd_record ("vesk_brushes_get_brush_data", "Returns a brush's mask",
    "The name, spacing, size and mask bytes of the named brush (the active one for \"\"). "
    "Opacity and paint mode are always 1.0 and 0.", 1, brush_data_args, 8, brush_data_values,
    brushes_get_brush_data_invoker);
}

} // namespace

// A new procedure needs its record declared above, filled in init_records and registered here;
// without the last step this function never offers it to the database.
void register_brushes_procedures ()
{
  init_records ();
  procedural_db_register (&brushes_refresh_proc);
  procedural_db_register (&brushes_get_brush_proc);
  procedural_db_register (&brushes_set_brush_proc);
  procedural_db_register (&brushes_get_opacity_proc);
  procedural_db_register (&brushes_set_opacity_proc);
  procedural_db_register (&brushes_get_spacing_proc);
  procedural_db_register (&brushes_set_spacing_proc);
  procedural_db_register (&brushes_get_paint_mode_proc);
  procedural_db_register (&brushes_set_paint_mode_proc);
  procedural_db_register (&brushes_list_proc);
  procedural_db_register (&brushes_get_brush_data_proc);
}
