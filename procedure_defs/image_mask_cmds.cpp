// The "Image mask" procedures: queries and operations on an image's
// selection.

#include "procedure_defs/image_mask_cmds.h"

#include "model/channel.h"
#include "model/image_enums.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "procedure_defs/drawable_cmds.h"
#include "procedure_defs/procedure_support.h"

namespace {

// Answers procedure-database calls that query or change an image's selection. An invoker reads the
// argument array with the pdb_arg helpers, checks the input and calls one vimage_mask function if
// it passes. The helpers share one success flag, so a bad argument ends in a failure reply with
// the selection left alone. Replies come from pdb_return, which is given the procedure's own
// record, and output values are written from slot 1 on. The function at the end must hand the
// records to the database before the procedures can be found there.
constexpr const char *mask_author = "Vesk developers";
constexpr const char *mask_date = "1995-1998";

// Invokers need the address of their record and records need the address of their invoker, so the
// records are declared before both. Without extern these would be definitions and clash with the
// ones below; inside the unnamed namespace they still have internal linkage. A new procedure needs
// an entry here, a MASK_RECORD and a place in the registration list.
extern ProcRecord selection_bounds_proc, selection_value_proc, selection_is_empty_proc,
  selection_translate_proc, selection_float_proc, selection_clear_proc, selection_invert_proc,
  selection_sharpen_proc, selection_all_proc, selection_none_proc, selection_feather_proc,
  selection_border_proc, selection_grow_proc, selection_shrink_proc,
  selection_layer_alpha_proc, selection_load_proc, selection_save_proc;

using MaskOp = void (*) (VeskImage *image);

// Shared body of the operations whose sole argument is the image. The caller passes its own
// record, because the reply is built for that record and not for this helper.
Argument *mask_op (ProcRecord *proc, Argument *args, MaskOp op)
{
  // Starts TRUE and is handed to each checked lookup, which is relied on to clear it for a bad
  // argument; it is not set back to TRUE later.
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  if (success)
    op (image);
  return pdb_return (proc, success);
}

// The operations with one radius or count, used both ways; it must be
// positive.
using MaskRadiusOp = void (*) (VeskImage *image, int radius);

// Works like mask_op with a whole number as argument 1. A radius of 1 is the smallest accepted; 0
// or -3 gives a failure reply and op is not called.
Argument *mask_radius_op (ProcRecord *proc, Argument *args, MaskRadiusOp op)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int radius = pdb_arg_int (args, 1);
  // Tested apart from the image lookup, so either fault alone is enough to refuse the call.
  if (radius <= 0)
    success = FALSE;
  if (success)
    op (image, radius);
  return pdb_return (proc, success);
}

Argument *selection_bounds_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // The reply is made before the query because the values are written into it. After a failed
  // lookup it goes back with slots 1 to 5 not filled in here.
  Argument *ret = pdb_return (&selection_bounds_proc, success);
  if (success)
    {
      // Zeroed so that the four coordinates have defined values whatever the query writes for an
      // empty selection.
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      // With the exclusive lower right corner promised in the record's help, a selection over
      // columns 10 to 19 gives x1 = 10 and x2 = 20, so the width is x2 - x1 = 10 with no
      // correction.
      gboolean non_empty = vimage_mask_bounds (image, &x1, &y1, &x2, &y2);
      pdb_return_int (ret, 1, non_empty ? TRUE : FALSE);
      pdb_return_int (ret, 2, x1);
      pdb_return_int (ret, 3, y1);
      pdb_return_int (ret, 4, x2);
      pdb_return_int (ret, 5, y2);
    }
  return ret;
}

Argument *selection_value_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (&selection_value_proc, success);
  // The coordinates are passed on without a range check, since a point outside the image is a
  // valid question whose documented answer is 0, not a failure.
  if (success)
    pdb_return_int (ret, 1, vimage_mask_value (image, pdb_arg_int (args, 1), pdb_arg_int (args, 2)));
  return ret;
}

// Has the opposite sense of the first value of vesk_selection_bounds: TRUE here means that nothing
// is selected.
Argument *selection_is_empty_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (&selection_is_empty_proc, success);
  if (success)
    pdb_return_int (ret, 1, vimage_mask_is_empty (image) ? TRUE : FALSE);
  return ret;
}

// Offsets may be negative or zero, and nothing is refused except an image that fails the lookup.
Argument *selection_translate_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  if (success)
    vimage_mask_translate (image, pdb_arg_int (args, 1), pdb_arg_int (args, 2));
  return pdb_return (&selection_translate_proc, success);
}

// Takes a drawable instead of an image and finds the image through it. The new layer pointer
// doubles as the result: a failed lookup, a drawable without an image, one outside its image and a
// refused float all leave it null and end in the same failure reply.
Argument *selection_float_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  // The drawable is used only after a successful lookup; otherwise the null image stops the steps
  // below.
  VeskImage *image = success ? vesk_drawable_vimage (drawable) : nullptr;
  VeskLayer *layer = nullptr;
  // A drawable can still name an image that no longer holds it, so having an image is not enough
  // to go on.
  if (image && drawable_in_its_image (drawable))
    layer = vimage_mask_float (image, drawable, pdb_arg_int (args, 1), pdb_arg_int (args, 2));

  // Tests the layer and not the success flag, because the flag knows nothing of a float that
  // produced no layer.
  Argument *ret = pdb_return (&selection_float_proc, layer != nullptr);
  if (layer)
    pdb_return_drawable (ret, 1, layer);
  return ret;
}

Argument *selection_clear_invoker (Argument *args)
{
  return mask_op (&selection_clear_proc, args, vimage_mask_clear);
}

Argument *selection_invert_invoker (Argument *args)
{
  return mask_op (&selection_invert_proc, args, vimage_mask_invert);
}

Argument *selection_sharpen_invoker (Argument *args)
{
  return mask_op (&selection_sharpen_proc, args, vimage_mask_sharpen);
}

Argument *selection_all_invoker (Argument *args)
{
  return mask_op (&selection_all_proc, args, vimage_mask_all);
}

// Bound to vimage_mask_none, while vesk_selection_clear is bound to vimage_mask_clear; a change to
// one procedure does not carry over to the other.
Argument *selection_none_invoker (Argument *args)
{
  return mask_op (&selection_none_proc, args, vimage_mask_none);
}

// A NaN, infinite or huge radius would reach the blur as a kernel that
// cannot be built, so the radius is limited to the largest image size.
Argument *selection_feather_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  double radius = pdb_arg_float (args, 1);
  // Written as a negated range so that NaN is refused: both comparisons are false for it, and the
  // negation makes the test true. The form "radius <= 0 || radius > limit" would let NaN pass. A
  // radius of 0.5 is accepted; 0.0 and infinity are not.
  if (!(radius > 0.0 && radius <= VESK_MAX_IMAGE_SIZE))
    success = FALSE;
  if (success)
    vimage_mask_feather (image, radius, radius);
  return pdb_return (&selection_feather_proc, success);
}

// Converts the one radius of the procedure into the horizontal and vertical radii the mask
// function takes. The lambda captures nothing, which is what lets it convert to the plain function
// pointer MaskRadiusOp.
Argument *selection_border_invoker (Argument *args)
{
  return mask_radius_op (&selection_border_proc, args, [] (VeskImage *image, int radius) {
    vimage_mask_border (image, radius, radius);
  });
}

Argument *selection_grow_invoker (Argument *args)
{
  return mask_radius_op (&selection_grow_proc, args, [] (VeskImage *image, int steps) {
    vimage_mask_grow (image, steps, steps);
  });
}

Argument *selection_shrink_invoker (Argument *args)
{
  return mask_radius_op (&selection_shrink_proc, args, [] (VeskImage *image, int radius) {
    // The last argument is fixed at FALSE; callers of the procedure have no way to choose it.
    vimage_mask_shrink (image, radius, radius, FALSE);
  });
}

// The target image is not an argument but the one the layer belongs to. The image pointer carries
// the outcome, so each failed check sets or leaves it null.
Argument *selection_layer_alpha_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  VeskImage *image = success ? vesk_drawable_vimage (&layer->drawable) : nullptr;
  // Drops the image again if the layer names it without being held by it, so that a detached layer
  // cannot replace the selection.
  if (image && !drawable_in_its_image (&layer->drawable))
    image = nullptr;
  if (image)
    vimage_mask_layer_alpha (image, layer);
  return pdb_return (&selection_layer_alpha_proc, image != nullptr);
}

// The channel must be one of its image's channels and of the image's size.
Argument *selection_load_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskChannel *channel = pdb_arg_channel (args, 0, success);
  // Reads the channel only after a successful lookup; on failure the null image makes the next
  // test stop at its first part.
  VeskImage *image = success ? channel->drawable.image : nullptr;
  // The order matters: the null test must come first, as the later parts read through both
  // pointers. A negative index means the image does not hold the channel. For a 640 x 480 image, a
  // 640 x 479 channel is refused.
  if (!image || vesk_image_get_channel_index (image, channel) < 0
      || channel->drawable.width != image->width || channel->drawable.height != image->height)
    success = FALSE;
  if (success)
    vimage_mask_load (image, channel);
  return pdb_return (&selection_load_proc, success);
}

Argument *selection_save_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // Null after either a failed lookup or a failed save, so one test below covers both.
  VeskChannel *channel = success ? vimage_mask_save (image) : nullptr;
  Argument *ret = pdb_return (&selection_save_proc, channel != nullptr);
  if (channel)
    pdb_return_drawable (ret, 1, channel);
  return ret;
}

// Shared by the records that take just an image, so a change to this row shows in all of them.
ProcArg image_arg[] = { { PDB_IMAGE, "image", "The image" } };
// Row order is slot order shifted by one: row 0, non_empty, is written to slot 1 and row 4, y2, to
// slot 5. Reordering the rows means changing the numbers in selection_bounds_invoker too.
ProcArg bounds_out[] = {
  { PDB_INT32, "non_empty", "True if there is a selection" },
  { PDB_INT32, "x1", "x coordinate of upper left corner of selection bounds" },
  { PDB_INT32, "y1", "y coordinate of upper left corner of selection bounds" },
  { PDB_INT32, "x2", "x coordinate of lower right corner of selection bounds" },
  { PDB_INT32, "y2", "y coordinate of lower right corner of selection bounds" },
};
// Input rows are counted from 0 as the invoker reads them: image is argument 0, x is 1 and y is 2.
ProcArg value_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "x", "x coordinate of value" },
  { PDB_INT32, "y", "y coordinate of value" },
};
ProcArg value_out[] = { { PDB_INT32, "value", "Value of the selection: (0 <= value <= 255)" } };
ProcArg is_empty_out[] = { { PDB_INT32, "is_empty", "Is the selection empty?" } };
ProcArg translate_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "offx", "x offset for translation" },
  { PDB_INT32, "offy", "y offset for translation" },
};
ProcArg float_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable from which to float selection" },
  { PDB_INT32, "offx", "x offset for translation" },
  { PDB_INT32, "offy", "y offset for translation" },
};
ProcArg float_out[] = { { PDB_LAYER, "layer", "The floated layer" } };
// The radius is a float here and is read with pdb_arg_float, while border, grow and shrink declare
// whole numbers; the declared type and the reader must change together.
ProcArg feather_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_FLOAT, "radius", "Radius of feather (in pixels): (radius > 0)" },
};
ProcArg border_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "radius", "Radius of border (in pixels): (radius > 0)" },
};
// The "steps > 0" in the text is enforced by mask_radius_op, not by the row itself.
ProcArg grow_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "steps", "Steps of grow (in pixels): (steps > 0)" },
};
ProcArg shrink_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "radius", "Radius of shrink (in pixels): (radius > 0)" },
};
ProcArg layer_arg[] = { { PDB_LAYER, "layer", "Layer with alpha" } };
ProcArg channel_arg[] = { { PDB_CHANNEL, "channel", "The channel" } };
ProcArg save_out[] = { { PDB_CHANNEL, "channel", "The new channel" } };

// Fills a record's fields by position. The counts nargs and nvals are written by hand and must
// equal the number of rows in the tables beside them; a procedure without values passes 0 and
// nullptr. The innermost braces set the nested member that holds the invoker.
#define MASK_RECORD(var, name, blurb, help, nargs, args, nvals, vals, invoker)          \
  ProcRecord var = { name, blurb, help, mask_author, mask_author, mask_date, INTERNAL, \
                     nargs, args, nvals, vals, { { invoker } } }

MASK_RECORD (selection_bounds_proc, "vesk_selection_bounds",
             "Find the bounding box of the current selection.",
             "This procedure returns whether there is a selection and its bounding box in "
             "image coordinates; the lower right corner is exclusive.",
             1, image_arg, 5, bounds_out, selection_bounds_invoker);
MASK_RECORD (selection_value_proc, "vesk_selection_value",
             "Find the value of the selection at the specified coordinates.",
             "This procedure returns the selection's value, 0 to 255, at the coordinates; "
             "0 outside the image.",
             3, value_args, 1, value_out, selection_value_invoker);
MASK_RECORD (selection_is_empty_proc, "vesk_selection_is_empty",
             "Determine whether the selection is empty.",
             "This procedure returns non-zero if the selection is empty.", 1, image_arg, 1,
             is_empty_out, selection_is_empty_invoker);
MASK_RECORD (selection_translate_proc, "vesk_selection_translate",
             "Translate the selection by the specified offsets.",
             "This procedure moves the selection by the offsets; what moves off the image is "
             "lost.",
             3, translate_args, 0, nullptr, selection_translate_invoker);
// The failure promised in the help reaches the caller through the null layer that
// selection_float_invoker tests.
MASK_RECORD (selection_float_proc, "vesk_selection_float",
             "Float the selection from the specified drawable with initial offsets as specified.",
             "This procedure cuts the selected pixels of the drawable into a new floating "
             "selection moved by the offsets.  It fails without a selection over the "
             "drawable.",
             3, float_args, 1, float_out, selection_float_invoker);
MASK_RECORD (selection_clear_proc, "vesk_selection_clear", "Set the selection to none, clearing all previous content.",
             "This procedure clears the selection.", 1, image_arg, 0, nullptr,
             selection_clear_invoker);
MASK_RECORD (selection_invert_proc, "vesk_selection_invert", "Invert the selection mask.",
             "This procedure inverts the selection: what was selected is no longer, and the "
             "rest is.",
             1, image_arg, 0, nullptr, selection_invert_invoker);
MASK_RECORD (selection_sharpen_proc, "vesk_selection_sharpen", "Sharpen the selection mask.",
             "This procedure makes every partly selected pixel fully selected or not at all.",
             1, image_arg, 0, nullptr, selection_sharpen_invoker);
MASK_RECORD (selection_all_proc, "vesk_selection_all", "Select all of the image.",
             "This procedure selects the whole image.", 1, image_arg, 0, nullptr,
             selection_all_invoker);
MASK_RECORD (selection_none_proc, "vesk_selection_none", "Deselect the entire image.",
             "This procedure empties the selection.", 1, image_arg, 0, nullptr,
             selection_none_invoker);
MASK_RECORD (selection_feather_proc, "vesk_selection_feather", "Feather the image's selection",
             "This procedure blurs the selection's edge by the radius in both directions.",
             2, feather_args, 0, nullptr, selection_feather_invoker);
MASK_RECORD (selection_border_proc, "vesk_selection_border", "Border the image's selection",
             "This procedure replaces the selection by a band of the radius around its "
             "edge.",
             2, border_args, 0, nullptr, selection_border_invoker);
MASK_RECORD (selection_grow_proc, "vesk_selection_grow", "Grow the image's selection",
             "This procedure grows the selection by the number of pixels in every "
             "direction.",
             2, grow_args, 0, nullptr, selection_grow_invoker);
MASK_RECORD (selection_shrink_proc, "vesk_selection_shrink", "Shrink the image's selection",
             "This procedure shrinks the selection by the number of pixels in every "
             "direction.",
             2, shrink_args, 0, nullptr, selection_shrink_invoker);
MASK_RECORD (selection_layer_alpha_proc, "vesk_selection_layer_alpha",
             "Transfer the specified layer's alpha channel to the selection mask.",
             "This procedure replaces the selection of the layer's image by the layer's "
             "alpha channel.",
             1, layer_arg, 0, nullptr, selection_layer_alpha_invoker);
// The two conditions in the help are those tested in selection_load_invoker, so text and test have
// to stay in step.
MASK_RECORD (selection_load_proc, "vesk_selection_load",
             "Transfer the specified channel to the selection mask.",
             "This procedure replaces the selection by a copy of the channel, which must be "
             "one of its image's channels and of the image's size.",
             1, channel_arg, 0, nullptr, selection_load_invoker);
MASK_RECORD (selection_save_proc, "vesk_selection_save", "Copy the selection mask to a new channel.",
             "This procedure adds a new channel holding a copy of the selection at the top "
             "of the image's channels.",
             1, image_arg, 1, save_out, selection_save_invoker);

#undef MASK_RECORD

} // namespace

// Passes addresses of records with static storage, which stay valid until the program ends. A
// record left out of this list still compiles but is not registered by this group. The group's
// size, 17, also enters the progress fractions of the groups that follow in internal_procs.cpp.
void register_image_mask_procedures ()
{
  for (ProcRecord *proc :
       { &selection_bounds_proc, &selection_value_proc, &selection_is_empty_proc,
         &selection_translate_proc, &selection_float_proc, &selection_clear_proc,
         &selection_invert_proc, &selection_sharpen_proc, &selection_all_proc,
         &selection_none_proc, &selection_feather_proc, &selection_border_proc,
         &selection_grow_proc, &selection_shrink_proc, &selection_layer_alpha_proc,
         &selection_load_proc, &selection_save_proc })
    procedural_db_register (proc);
}
