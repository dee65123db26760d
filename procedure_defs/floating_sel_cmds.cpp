// The "Floating selections" procedures: anchoring, removing and converting
// an image's floating selection, making one, and keeping it apart from its
// target.

#include "procedure_defs/floating_sel_cmds.h"

#include "model/floating_sel.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "procedure_defs/drawable_cmds.h"
#include "procedure_defs/procedure_support.h"

namespace {

// Lets procedure callers act on floating selections, with the checks the model functions are not
// asked to make. Five procedures take an existing floating selection: arg_floating_sel vets it,
// and floating_op or floating_undo_op then calls the model function, depending on whether that
// wants an undo flag. Attaching is the reverse case, as its layer must not be floating yet, so it
// has checks of its own. A success flag runs through the argument lookups, and the model is
// touched only if it is still set at the end.
constexpr const char *floating_sel_author = "Vesk developers";
constexpr const char *floating_sel_date = "1995-1998";

// The invokers need the addresses of their records before the records can be defined, because
// those definitions name the invokers in turn.
extern ProcRecord floating_sel_remove_proc, floating_sel_anchor_proc,
  floating_sel_to_layer_proc, floating_sel_attach_proc, floating_sel_rigor_proc,
  floating_sel_relax_proc;

// The layer of cell i when it is its image's floating selection.
VeskLayer *arg_floating_sel (Argument *args, int i, gboolean &success)
{
  // The flag is shared with the caller, who sets it to TRUE beforehand; this function only ever
  // clears it itself.
  VeskLayer *layer = pdb_arg_layer (args, i, success);
  // An ordinary layer is a valid layer argument but still refused here. The null test keeps a
  // failed lookup away from layer_is_floating_sel.
  if (layer && !layer_is_floating_sel (layer))
    success = FALSE;
  // Answers null after any failure, so a layer that was found but is not floating cannot be used
  // by mistake.
  return success ? layer : nullptr;
}

using FloatingOp = void (*) (VeskLayer *layer);

// For model functions that take the layer alone. They return nothing, so the status tells whether
// the argument was accepted and the function was called.
Argument *floating_op (ProcRecord *proc, Argument *args, FloatingOp op)
{
  gboolean success = TRUE;
  VeskLayer *layer = arg_floating_sel (args, 0, success);
  if (success)
    op (layer);
  return pdb_return (proc, success);
}

using FloatingUndoOp = void (*) (VeskLayer *layer, gboolean undo);

// Like floating_op, with cell 1 passed on as the undo flag, so that the caller decides whether an
// undo record is pushed.
Argument *floating_undo_op (ProcRecord *proc, Argument *args, FloatingUndoOp op)
{
  gboolean success = TRUE;
  VeskLayer *layer = arg_floating_sel (args, 0, success);
  gboolean undo = pdb_arg_bool (args, 1);
  if (success)
    op (layer, undo);
  return pdb_return (proc, success);
}

Argument *floating_sel_remove_invoker (Argument *args)
{
  // The model function already has the type FloatingOp, so it is passed directly without a
  // wrapper.
  return floating_op (&floating_sel_remove_proc, args, floating_sel_remove);
}

Argument *floating_sel_anchor_invoker (Argument *args)
{
  return floating_op (&floating_sel_anchor_proc, args, floating_sel_anchor);
}

Argument *floating_sel_to_layer_invoker (Argument *args)
{
  return floating_op (&floating_sel_to_layer_proc, args, floating_sel_to_layer);
}

// The layer must be a new one of the target's image, in no stack yet, and
// of the image's base type: the backing store and the composite assume
// both, and a layer already in a stack would end up in it twice.  The
// target must be in its image: one that only the undo history keeps alive
// can be freed by the undo step that anchoring the old float records.
Argument *floating_sel_attach_invoker (Argument *args)
{
  gboolean success = TRUE;
  // Both lookups use one flag, so a failure of either skips the checks below, which read through
  // both pointers.
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  VeskDrawable *drawable = pdb_arg_drawable (args, 1, success);

  if (success)
    {
      VeskImage *image = vesk_drawable_vimage (drawable);
      // The image test stands first because the later tests use the image. Since the target must
      // be in the image while the layer must be outside its stack, a layer cannot be attached to
      // itself either.
      if (!image || !drawable_in_its_image (drawable) || layer->drawable.image != image
          || layer_is_floating_sel (layer)
          || vesk_image_get_layer_index (image, layer) >= 0
          || vesk_drawable_type (&layer->drawable) / 2 != vesk_image_base_type (image))
        success = FALSE;
    }
  // Tested anew because the checks above may have cleared the flag.
  if (success)
    floating_sel_attach (layer, drawable);
  return pdb_return (&floating_sel_attach_proc, success);
}

Argument *floating_sel_rigor_invoker (Argument *args)
{
  return floating_undo_op (&floating_sel_rigor_proc, args, floating_sel_rigor);
}

Argument *floating_sel_relax_invoker (Argument *args)
{
  return floating_undo_op (&floating_sel_relax_proc, args, floating_sel_relax);
}

// Shared by remove, anchor and to_layer, the three procedures that take nothing else.
ProcArg floating_sel_arg[] = { { PDB_LAYER, "floating_sel", "The floating selection" } };
ProcArg attach_args[] = {
  { PDB_LAYER, "layer", "The layer (is attached as floating selection)" },
  { PDB_DRAWABLE, "drawable", "The drawable (where to attach the floating selection)" },
};
// Shared by rigor and relax; the order matters, as floating_undo_op reads the layer from cell 0
// and the flag from cell 1.
ProcArg undo_args[] = {
  { PDB_LAYER, "floating_sel", "The floating selection" },
  { PDB_INT32, "undo", "Push an undo record" },
};

// Writes 0 and a null table for the return values, so a procedure that answers more than its
// status cannot be defined with this macro. The argument count is given by hand and must match the
// table: 1 for floating_sel_arg, 2 for attach_args and undo_args.
#define FLOATING_RECORD(var, name, blurb, help, nargs, args, invoker)                      \
  ProcRecord var = { name,  blurb, help, floating_sel_author, floating_sel_author,          \
                     floating_sel_date, INTERNAL, nargs, args, 0, nullptr, { { invoker } } }

FLOATING_RECORD (floating_sel_remove_proc, "vesk_floating_sel_remove",
                 "Remove the specified floating selection from its associated drawable.",
                 "This procedure removes the floating selection without compositing it into "
                 "its drawable; the drawable keeps its pixels as they were.",
                 1, floating_sel_arg, floating_sel_remove_invoker);
FLOATING_RECORD (floating_sel_anchor_proc, "vesk_floating_sel_anchor",
                 "Anchor the specified floating selection to its associated drawable.",
                 "This procedure composites the floating selection into its drawable for "
                 "good and removes it.",
                 1, floating_sel_arg, floating_sel_anchor_invoker);
FLOATING_RECORD (floating_sel_to_layer_proc, "vesk_floating_sel_to_layer",
                 "Transforms the specified floating selection into a layer.",
                 "This procedure makes the floating selection an ordinary layer where it "
                 "lies.  A floating selection over a channel or layer mask cannot become a "
                 "layer.",
                 1, floating_sel_arg, floating_sel_to_layer_invoker);
// Takes an ordinary layer in cell 0, unlike the other records here, which is why it has a table of
// its own.
FLOATING_RECORD (floating_sel_attach_proc, "vesk_floating_sel_attach",
                 "Attach the specified layer as floating to the specified drawable.",
                 "This procedure makes a new layer of the drawable's image the floating "
                 "selection over the drawable; an existing floating selection is anchored "
                 "first.",
                 2, attach_args, floating_sel_attach_invoker);
FLOATING_RECORD (floating_sel_rigor_proc, "vesk_floating_sel_rigor",
                 "Rigor the floating selection.",
                 "This procedure stores the drawable's pixels under the floating selection so "
                 "that it can be composited over them.",
                 2, undo_args, floating_sel_rigor_invoker);
FLOATING_RECORD (floating_sel_relax_proc, "vesk_floating_sel_relax",
                 "Relax the floating selection.",
                 "This procedure restores the drawable's pixels under the floating selection.",
                 2, undo_args, floating_sel_relax_invoker);

#undef FLOATING_RECORD

} // namespace

void register_floating_sel_procedures ()
{
  // Passes on the addresses of the static records; a procedure left out of this list would be
  // defined but not handed to the database.
  for (ProcRecord *proc :
       { &floating_sel_remove_proc, &floating_sel_anchor_proc, &floating_sel_to_layer_proc,
         &floating_sel_attach_proc, &floating_sel_rigor_proc, &floating_sel_relax_proc })
    procedural_db_register (proc);
}
