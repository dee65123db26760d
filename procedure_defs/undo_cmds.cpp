// The "Undo" procedure group: a plug-in brackets its changes into one step.

#include "procedure_defs/undo_cmds.h"

#include "model/undo.h"
#include "model/veskimage.h"
#include "procedure_defs/procedure_support.h"

// Each of the two records ties a procedure name and its argument row to an invoker, and
// registration hands both records to the procedural database. An invoker resolves the image from
// argument 0, opens or closes an undo group on it when that worked, and replies with a status
// alone. Callers must pair each start with one end on the same image; the invokers keep no count
// of their own.
#define AUTHOR "Vesk team"
#define DATE "2026"

static Argument *undo_push_group_start_invoker (Argument *args);
static Argument *undo_push_group_end_invoker (Argument *args);

// Both records point at this one row, so editing it changes the published signature of start and
// end together.
static ProcArg image_arg[] = { { PDB_IMAGE, "image", "The ID of the image in which to pop an undo group" } };

static ProcRecord undo_push_group_start_proc = {
  "vesk_undo_push_group_start", "Starts a group undo.",
  "This function is used to start a group undo--necessary for logically combining two or more "
  "undo operations into a single operation. This call must be used in conjunction with a "
  "'vesk_undo_push_group_end' call.",
  AUTHOR, AUTHOR, DATE, INTERNAL, 1, image_arg, 0, nullptr, { { undo_push_group_start_invoker } }
};

static ProcRecord undo_push_group_end_proc = {
  "vesk_undo_push_group_end", "Finish a group undo.",
  "This function must be called once for each 'vesk_undo_push_group_start' call that is made.",
  AUTHOR, AUTHOR, DATE, INTERNAL, 1, image_arg, 0, nullptr, { { undo_push_group_end_invoker } }
};

static Argument *undo_push_group_start_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // The group is opened only while success still holds, because after a failed lookup there is no
  // image to work on.
  if (success)
    undo_push_group_start (image, MISC_UNDO);
  return pdb_return (&undo_push_group_start_proc, success);
}

static Argument *undo_push_group_end_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  if (success)
    undo_push_group_end (image);
  return pdb_return (&undo_push_group_end_proc, success);
}

void register_undo_procedures ()
{
  procedural_db_register (&undo_push_group_start_proc);
  procedural_db_register (&undo_push_group_end_proc);
}
