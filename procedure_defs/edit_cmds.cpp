// The "Edit procedures": cut, copy and paste through the anonymous cut
// buffer, and clearing, filling and stroking the selected area.

#include "procedure_defs/edit_cmds.h"

#include "model/edit_buffer.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/vimage_mask.h"
#include "procedure_defs/drawable_cmds.h"
#include "procedure_defs/procedure_support.h"

namespace {

// Runs the model's editing operations for callers of the procedure database. An invoker passes its
// argument cells through edit_target, which turns cell 0 into a drawable and its image or refuses,
// and the model function runs only after that. Five of the invokers share edit_op for this; paste
// does the check itself because it also answers a layer. The records near the end tie names,
// argument tables and invokers together, and register_edit_procedures hands them to the database.
constexpr const char *edit_author = "Vesk developers";
constexpr const char *edit_date = "1995-1998";

// Declared ahead because records and invokers refer to each other: an invoker passes its own
// record to pdb_return, and the record's definition further down needs the invoker.
extern ProcRecord edit_cut_proc, edit_copy_proc, edit_paste_proc, edit_clear_proc,
  edit_fill_proc, edit_stroke_proc;

// The drawable of cell 0 and its image; false when either is missing.
bool edit_target (Argument *args, VeskDrawable *&drawable, VeskImage *&image)
{
  // Starts TRUE, and the image is asked for only if the flag is still set after the lookup, so a
  // failed lookup never reaches vesk_drawable_vimage.
  gboolean success = TRUE;
  drawable = pdb_arg_drawable (args, 0, success);
  image = success ? vesk_drawable_vimage (drawable) : nullptr;
  // The image test comes first; a drawable that only the undo history holds is refused here,
  // before an edit can record undo for it.
  return image != nullptr && drawable_in_its_image (drawable);
}

using EditOp = bool (*) (VeskImage *image, VeskDrawable *drawable);

// Shared body of the invokers whose only answer is the status; proc must be the record of the
// calling procedure, since the answer is built from it.
Argument *edit_op (ProcRecord *proc, Argument *args, EditOp op)
{
  VeskDrawable *drawable;
  VeskImage *image;
  // The && keeps op from running on a refused target. edit_target assigns both variables on every
  // path, so they need no initial value.
  gboolean success = edit_target (args, drawable, image) && op (image, drawable);
  return pdb_return (proc, success);
}

Argument *edit_cut_invoker (Argument *args)
{
  // The lambda captures nothing, which lets it convert to the plain function pointer EditOp; a
  // capture would not compile here. The returned pointer serves only as a sign of success.
  return edit_op (&edit_cut_proc, args, [] (VeskImage *image, VeskDrawable *drawable) {
    return edit_cut (image, drawable) != nullptr;
  });
}

Argument *edit_copy_invoker (Argument *args)
{
  return edit_op (&edit_copy_proc, args, [] (VeskImage *image, VeskDrawable *drawable) {
    return edit_copy (image, drawable) != nullptr;
  });
}

Argument *edit_paste_invoker (Argument *args)
{
  VeskDrawable *drawable;
  VeskImage *image;
  gboolean paste_into = pdb_arg_bool (args, 1);
  VeskLayer *floating = nullptr;
  // An empty cut buffer counts as failure, just like a bad target: floating stays null and
  // edit_paste is not called.
  if (edit_target (args, drawable, image) && edit_buffer)
    floating = edit_paste (image, drawable, edit_buffer, paste_into);

  // Cell 0 of the answer is the status, so the new layer goes into cell 1, and only when there is
  // one.
  Argument *ret = pdb_return (&edit_paste_proc, floating != nullptr);
  if (floating)
    pdb_return_drawable (ret, 1, floating);
  return ret;
}

Argument *edit_clear_invoker (Argument *args)
{
  return edit_op (&edit_clear_proc, args, [] (VeskImage *image, VeskDrawable *drawable) {
    // The comparison turns a gboolean, which is an int, into the bool that EditOp returns.
    return edit_clear (image, drawable) != FALSE;
  });
}

Argument *edit_fill_invoker (Argument *args)
{
  return edit_op (&edit_fill_proc, args, [] (VeskImage *image, VeskDrawable *drawable) {
    return edit_fill (image, drawable) != FALSE;
  });
}

Argument *edit_stroke_invoker (Argument *args)
{
  return edit_op (&edit_stroke_proc, args, [] (VeskImage *image, VeskDrawable *drawable) {
    return vimage_mask_stroke (image, drawable) != FALSE;
  });
}

// Shared by the five records that take nothing but a drawable; a change here alters the signature
// of them all.
ProcArg drawable_arg[] = { { PDB_DRAWABLE, "drawable", "The drawable to edit" } };
ProcArg paste_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable to paste to" },
  { PDB_INT32, "paste_into", "Paste into the selection instead of clearing it" },
};
ProcArg paste_out[] = { { PDB_LAYER, "floating_sel", "The new floating selection" } };

// The author constant fills two neighbouring fields. The counts are written by hand and must match
// the tables: paste, for example, gives 2 for paste_args and 1 for paste_out.
#define EDIT_RECORD(var, name, blurb, help, nargs, args, nvals, vals, invoker)          \
  ProcRecord var = { name, blurb, help, edit_author, edit_author, edit_date, INTERNAL, \
                     nargs, args, nvals, vals, { { invoker } } }

EDIT_RECORD (edit_cut_proc, "vesk_edit_cut", "Cut from the specified drawable.",
             "This procedure cuts the selected area of the drawable into the cut buffer; "
             "without a selection the whole drawable is cut.  It fails when nothing was "
             "cut.",
             1, drawable_arg, 0, nullptr, edit_cut_invoker);
EDIT_RECORD (edit_copy_proc, "vesk_edit_copy", "Copy from the specified drawable.",
             "This procedure copies the selected area of the drawable into the cut buffer; "
             "without a selection the whole drawable is copied.  It fails when nothing was "
             "copied.",
             1, drawable_arg, 0, nullptr, edit_copy_invoker);
EDIT_RECORD (edit_paste_proc, "vesk_edit_paste", "Paste buffer to the specified drawable.",
             "This procedure pastes the cut buffer onto the drawable as a new floating "
             "selection, centred on the selection or the drawable.  With paste_into the "
             "selection stays and masks the pasted pixels, else it is cleared.",
             2, paste_args, 1, paste_out, edit_paste_invoker);
EDIT_RECORD (edit_clear_proc, "vesk_edit_clear", "Clear selected area of drawable.",
             "This procedure makes the selected area of the drawable transparent, or the "
             "background colour where the drawable has no alpha channel.",
             1, drawable_arg, 0, nullptr, edit_clear_invoker);
EDIT_RECORD (edit_fill_proc, "vesk_edit_fill", "Fill selected area of drawable.",
             "This procedure fills the selected area of the drawable with the background "
             "colour.",
             1, drawable_arg, 0, nullptr, edit_fill_invoker);
EDIT_RECORD (edit_stroke_proc, "vesk_edit_stroke", "Stroke the current selection.",
             "This procedure paints along the outline of the selection with the current "
             "brush and foreground colour.  It fails without a selection.",
             1, drawable_arg, 0, nullptr, edit_stroke_invoker);

#undef EDIT_RECORD

} // namespace

void register_edit_procedures ()
{
  // The database is given the addresses of these static records; a new record must be added to
  // this list as well as defined above.
  for (ProcRecord *proc : { &edit_cut_proc, &edit_copy_proc, &edit_paste_proc, &edit_clear_proc,
                            &edit_fill_proc, &edit_stroke_proc })
    procedural_db_register (proc);
}
