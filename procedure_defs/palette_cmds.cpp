// The procedures of the foreground and background colours and of
// reloading the palettes.

#include "procedure_defs/palette_cmds.h"

#include "procedure_defs/cmd_cells.h"
#include "resources/palette.h"

namespace {

// The records sit at file scope because two places need them: register_palette_procedures passes
// their addresses to the database, and each invoker names its own record when it builds its
// answer. They are blank until init_records fills them.
ProcRecord palette_get_foreground_proc;
ProcRecord palette_get_background_proc;
ProcRecord palette_set_foreground_proc;
ProcRecord palette_set_background_proc;
ProcRecord palette_set_default_colors_proc;
ProcRecord palette_swap_colors_proc;
ProcRecord palette_refresh_proc;

// Shared by both getters, which differ only in the record and the palette function they pass in.
// The getter writes the three components through its out pointers. The colour then goes in at
// index 1, the place of the first declared value, as the record declares one value.
Argument *colour_value (ProcRecord *record, void (*get) (guchar *, guchar *, guchar *))
{
  // One allocation of three bytes holds the whole colour, in the same layout the setters read.
  // Nothing here frees it after it is handed to the cell.
  guchar *colour = g_new (guchar, 3);
  get (&colour[0], &colour[1], &colour[2]);
  Argument *ret = pdb_return (record, true);
  cell_set_pointer (ret, 1, colour);
  return ret;
}

Argument *palette_get_foreground_invoker (Argument *)
{
  return colour_value (&palette_get_foreground_proc, palette_get_foreground);
}

Argument *palette_get_background_invoker (Argument *)
{
  return colour_value (&palette_get_background_proc, palette_get_background);
}

Argument *palette_set_foreground_invoker (Argument *args)
{
  // The argument must point to at least three bytes, since the length is not checked. Bytes 255,
  // 128, 0 become palette_set_foreground (255, 128, 0).
  const guchar *colour = static_cast<const guchar *> (pdb_arg_pointer (args, 0));
  if (colour)
    palette_set_foreground (colour[0], colour[1], colour[2]);
  // A null colour leaves the foreground as it was and the call reports failure.
  return pdb_return (&palette_set_foreground_proc, colour != nullptr);
}

Argument *palette_set_background_invoker (Argument *args)
{
  const guchar *colour = static_cast<const guchar *> (pdb_arg_pointer (args, 0));
  if (colour)
    palette_set_background (colour[0], colour[1], colour[2]);
  return pdb_return (&palette_set_background_proc, colour != nullptr);
}

Argument *palette_set_default_colors_invoker (Argument *)
{
  palette_set_default_colors ();
  return pdb_return (&palette_set_default_colors_proc, true);
}

Argument *palette_swap_colors_invoker (Argument *)
{
  palette_swap_colors ();
  return pdb_return (&palette_swap_colors_proc, true);
}

Argument *palette_refresh_invoker (Argument *)
{
  // The old palettes must go before the reload, or this call would drop the ones just read.
  palette_free_palettes ();
  palette_init_palettes (FALSE);
  return pdb_return (&palette_refresh_proc, true);
}

// One row serves twice: as the return value of the getter and as the argument of the setter, so a
// change here alters both.
ProcArg foreground_row[] = {
  { PDB_COLOR, "foreground", "The foreground color" },
};

ProcArg background_row[] = {
  { PDB_COLOR, "background", "The background color" },
};

void init_records ()
{
  // Each count must match the row after it: here 0 arguments with nullptr, then 1 value with
  // foreground_row. The setter has them the other way round.
  palette_get_foreground_proc = cmd_record ("vesk_palette_get_foreground",
    "Returns the foreground colour", "The colour that painting uses.", 0, nullptr, 1,
    foreground_row, palette_get_foreground_invoker);
  palette_get_background_proc = cmd_record ("vesk_palette_get_background",
    "Returns the background colour", "The colour that erasing and clearing use.", 0, nullptr,
    1, background_row, palette_get_background_invoker);
  palette_set_foreground_proc = cmd_record ("vesk_palette_set_foreground",
    "Sets the foreground colour", "Sets the colour that painting uses.", 1, foreground_row, 0,
    nullptr, palette_set_foreground_invoker);
  palette_set_background_proc = cmd_record ("vesk_palette_set_background",
    "Sets the background colour", "Sets the colour that erasing and clearing use.", 1,
    background_row, 0, nullptr, palette_set_background_invoker);
  palette_set_default_colors_proc = cmd_record ("vesk_palette_set_default_colors",
    "Restores the default colours", "Black foreground, white background.", 0, nullptr, 0,
    nullptr, palette_set_default_colors_invoker);
  palette_swap_colors_proc = cmd_record ("vesk_palette_swap_colors",
    "Swaps the foreground and background colours",
    "The foreground colour becomes the background colour and the other way round.", 0,
    nullptr, 0, nullptr, palette_swap_colors_invoker);
  palette_refresh_proc = cmd_record ("vesk_palette_refresh", "Reloads the palettes",
    "Writes the changed palettes, then reads every palette of the palette path again.", 0,
    nullptr, 0, nullptr, palette_refresh_invoker);
}

} // namespace

void register_palette_procedures ()
{
  // This must come first, or the database would be handed blank records. A new procedure needs
  // both an entry there and a register call below.
  init_records ();
  procedural_db_register (&palette_get_foreground_proc);
  procedural_db_register (&palette_get_background_proc);
  procedural_db_register (&palette_set_foreground_proc);
  procedural_db_register (&palette_set_background_proc);
  procedural_db_register (&palette_set_default_colors_proc);
  procedural_db_register (&palette_swap_colors_proc);
  procedural_db_register (&palette_refresh_proc);
}
