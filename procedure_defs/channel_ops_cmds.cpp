// The "Channel Ops" procedures: offsetting a drawable's pixels and
// duplicating an image.

#include "procedure_defs/channel_ops_cmds.h"

#include "model/channel_ops.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "procedure_defs/drawable_cmds.h"
#include "procedure_defs/procedure_support.h"

namespace {

// Each invoker reads its arguments by position, gathers their validity in one success flag, calls
// the model only while that flag holds, and answers through pdb_return with its own record. The
// argument tables and records below describe the same positions to the database, so the tables and
// the invokers have to change together. Registration hands over the addresses of the records.
constexpr const char *channel_ops_author = "Vesk developers";
constexpr const char *channel_ops_date = "1997";
constexpr guint32 offset_type_count = 2;

// Declared ahead because each invoker names its record, while each record's initializer needs its
// invoker.
extern ProcRecord channel_ops_offset_proc, channel_ops_duplicate_proc;

Argument *channel_ops_offset_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  gboolean wrap_around = pdb_arg_bool (args, 1);
  int fill_type = pdb_arg_enum (args, 2, offset_type_count, success);
  int offset_x = pdb_arg_int (args, 3);
  int offset_y = pdb_arg_int (args, 4);

  if (success)
    {
      // The drawable's image is looked up only once the argument has passed. A missing image, or a
      // drawable that fails drawable_in_its_image, ends as a failed call with no pixels offset.
      VeskImage *image = vesk_drawable_vimage (drawable);
      if (image && drawable_in_its_image (drawable))
        channel_ops_offset (image, drawable, wrap_around, fill_type, offset_x, offset_y);
      else
        success = FALSE;
    }
  return pdb_return (&channel_ops_offset_proc, success);
}

Argument *channel_ops_duplicate_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);

  VeskImage *copy = nullptr;
  if (success)
    {
      copy = channel_ops_duplicate (image);
      // A null copy becomes a failure, so the result slot below is left unset.
      success = copy != nullptr;
    }
  Argument *ret = pdb_return (&channel_ops_duplicate_proc, success);
  // Results start at index 1, so new_image, entry 0 of duplicate_out, goes to slot 1.
  if (success)
    pdb_return_image (ret, 1, copy);
  return ret;
}

// The order matches the indices 0 to 4 read by the invoker, and the count of 5 is repeated by hand
// in the record.
ProcArg offset_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable to offset" },
  { PDB_INT32, "wrap_around", "wrap image around or fill vacated regions" },
  { PDB_INT32, "fill_type",
    "fill vacated regions of drawable with background or transparent: "
    "{ OFFSET_BACKGROUND (0), OFFSET_TRANSPARENT (1) }" },
  { PDB_INT32, "offset_x", "offset by this amount in X direction" },
  { PDB_INT32, "offset_y", "offset by this amount in Y direction" },
};
ProcArg duplicate_args[] = { { PDB_IMAGE, "image", "The image" } };
ProcArg duplicate_out[] = { { PDB_IMAGE, "new_image", "The new, duplicated image" } };

ProcRecord channel_ops_offset_proc = {
  "vesk_channel_ops_offset",
  "Offset the drawable by the specified amounts in the X and Y directions",
  "This procedure offsets the specified drawable by the amounts specified by 'offset_x' "
  "and 'offset_y'.  If 'wrap_around' is set to TRUE, then portions of the drawable which "
  "are offset out of bounds are wrapped around.  Alternatively, the undefined regions of "
  "the drawable can be filled with transparency or the background color, as specified by "
  "the 'fill_type' parameter.",
  channel_ops_author, channel_ops_author, channel_ops_date, INTERNAL,
  5, offset_args, 0, nullptr, { { channel_ops_offset_invoker } }
};

ProcRecord channel_ops_duplicate_proc = {
  "vesk_channel_ops_duplicate",
  "Duplicate the specified image",
  "This procedure duplicates the specified image, copying all layers, channels, and image "
  "information.  The copy has no display and an empty undo history.",
  channel_ops_author, channel_ops_author, channel_ops_date, INTERNAL,
  1, duplicate_args, 1, duplicate_out, { { channel_ops_duplicate_invoker } }
};

} // namespace

void register_channel_ops_procedures ()
{
  procedural_db_register (&channel_ops_offset_proc);
  procedural_db_register (&channel_ops_duplicate_proc);
}
