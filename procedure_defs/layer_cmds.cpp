// The "Layer" procedures: making, copying and deleting layers, their masks,
// geometry and the flags a plug-in may read and set.

#include "procedure_defs/layer_cmds.h"

#include "model/floating_sel.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "procedure_defs/drawable_cmds.h"
#include "procedure_defs/procedure_support.h"

namespace {

// Gives plug-ins procedures to create, copy, delete, move and resize layers and to read or set
// their properties. An invoker looks up its layer or image, validates the other arguments into one
// success flag, acts if all passed and replies through pdb_return with its own record. Scaling,
// resizing and moving go through layer_change, which checks that the image holds the layer and
// wraps the work in an undo group. Simple integer properties go through one getter and one setter
// that share the field accessors. Layers and masks made here are returned unattached, and other
// procedures add them to an image.
constexpr const char *layer_author = "Vesk developers";
constexpr const char *layer_date = "1995-1998";

// Layer modes a layer accepts: NORMAL_MODE to DIVIDE_MODE; the painting-only
// modes after them are refused.
constexpr guint32 layer_mode_count = 16;
// Accepts types 0 to 5, the six listed in the rows of layer_new_args.
constexpr guint32 drawable_type_count = 6;
// Accepts mask types 0 to 2: white, black and alpha.
constexpr guint32 mask_type_count = 3;

// Declared ahead because the invokers refer to their records and the records, defined after them,
// refer to the invokers. A new procedure must be added here, in a LAYER_RECORD and in the
// registration list at the end.
extern ProcRecord layer_new_proc, layer_copy_proc, layer_create_mask_proc, layer_scale_proc,
  layer_resize_proc, layer_delete_proc, layer_translate_proc, layer_add_alpha_proc,
  layer_set_offsets_proc, layer_mask_proc, layer_is_floating_sel_proc, layer_get_name_proc,
  layer_set_name_proc, layer_get_visible_proc, layer_set_visible_proc,
  layer_get_preserve_trans_proc, layer_set_preserve_trans_proc, layer_get_apply_mask_proc,
  layer_set_apply_mask_proc, layer_get_show_mask_proc, layer_set_show_mask_proc,
  layer_get_edit_mask_proc, layer_set_edit_mask_proc, layer_get_opacity_proc,
  layer_set_opacity_proc, layer_get_mode_proc, layer_set_mode_proc, layer_get_linked_proc,
  layer_set_linked_proc, layer_get_tattoo_proc;

// Geometry changes keep the floating selection apart from its target: it is
// relaxed before the change and rigored after, all in one undo group.
// FALSE, with nothing done, for a layer that is not in its image's stack.
template <typename Change>
gboolean layer_change (VeskLayer *layer, int undo_type, Change change)
{
  VeskImage *image = layer->drawable.image;
  // The null test comes first because the lookup needs an image. A negative index means that the
  // layer names the image but is not in its stack; returning here, before the undo group opens,
  // leaves no empty group behind.
  if (!image || vesk_image_get_layer_index (image, layer) < 0)
    return FALSE;

  // Looked up once before the change, so the layer that is relaxed is the same one that is rigored
  // afterwards. It is null when the image has no floating selection, and both steps are then
  // skipped.
  VeskLayer *floating = vesk_image_floating_sel (image);
  // Opened before the relax, so that relaxing, changing and rigoring are undone as one step.
  undo_push_group_start (image, undo_type);
  if (floating)
    floating_sel_relax (floating, TRUE);
  // Hands the image to the callback, which needs it when the change reaches other layers; scale
  // and resize ignore it.
  change (image);
  if (floating)
    floating_sel_rigor (floating, TRUE);
  // Has to follow the rigor, and no path between start and end returns early, so the group is
  // closed.
  undo_push_group_end (image);
  return TRUE;
}

// Moves the layer and every linked layer of its image, top to bottom.
void translate_linked (VeskImage *image, VeskLayer *layer, int dx, int dy)
{
  // Walks the whole stack and tests each layer once, so the given layer moves a single time even
  // if it is linked itself. With A linked, B given and C unlinked, A and B move and C stays. The
  // given layer's own linked flag is not consulted. The caller must have checked that the layer is
  // in the stack, as it is found only by this walk.
  for (GSList *list = image->layers; list; list = list->next)
    {
      VeskLayer *other = VESK_LAYER (list->data);
      if (other == layer || layer_linked (other))
        layer_translate (other, dx, dy);
    }
}

// The accessors of one flag each share these two invokers.
using LayerField = int *(*) (VeskLayer *layer);

// Passes pdb_arg_layer as the lookup, which ties the general field helper to layers. The accessor
// returns an address, so the same function can serve for reading and for writing.
Argument *layer_get_int (ProcRecord *proc, Argument *args, LayerField field)
{
  return pdb_get_int_field (proc, args, pdb_arg_layer, field);
}

// bool01 stores the value as 0 or 1; otherwise it is stored unchanged.
Argument *layer_set_int (ProcRecord *proc, Argument *args, LayerField field, bool bool01)
{
  return pdb_set_int_field (proc, args, pdb_arg_layer, field, bool01);
}

// Visibility lives in the drawable part of the layer, unlike the other fields below, which belong
// to the layer itself.
int *visible_field (VeskLayer *layer) { return &layer->drawable.visible; }
int *preserve_trans_field (VeskLayer *layer) { return &layer->preserve_trans; }
int *apply_mask_field (VeskLayer *layer) { return &layer->apply_mask; }
int *show_mask_field (VeskLayer *layer) { return &layer->show_mask; }
int *edit_mask_field (VeskLayer *layer) { return &layer->edit_mask; }
int *linked_field (VeskLayer *layer) { return &layer->linked; }
// Used for reading only. Writing through it would skip the range check that layer_set_mode_invoker
// makes.
int *mode_field (VeskLayer *layer) { return &layer->mode; }

Argument *layer_new_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int width = pdb_arg_int (args, 1);
  int height = pdb_arg_int (args, 2);
  // Zero is refused along with negative sizes, so the smallest layer is 1 x 1.
  if (width <= 0 || height <= 0)
    success = FALSE;
  // All arguments are read before anything is created, and each check can only add a failure, so
  // one bad value among the seven is enough to stop the call.
  int type = pdb_arg_enum (args, 3, drawable_type_count, success);
  const char *name = pdb_arg_string (args, 4);
  // The caller's percentage arrives here already converted to the integer scale that the layer
  // stores.
  int opacity = pdb_arg_percent (args, 5, success);
  int mode = pdb_arg_enum (args, 6, layer_mode_count, success);

  VeskLayer *layer = nullptr;
  if (success)
    {
      layer = layer_new (image, width, height, type, name, opacity, mode);
      // A null layer turns valid arguments into a failure reply, which keeps the drawable below
      // from being written for a layer that does not exist.
      success = layer != nullptr;
    }
  Argument *ret = pdb_return (&layer_new_proc, success);
  if (success)
    pdb_return_drawable (ret, 1, layer);
  return ret;
}

// The copy is returned without being put in the image; the caller has to add it or delete it with
// vesk_layer_delete.
Argument *layer_copy_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  gboolean add_alpha = pdb_arg_bool (args, 1);

  VeskLayer *copy = nullptr;
  if (success)
    {
      copy = layer_copy (layer, add_alpha);
      // Passing the argument checks is not enough: the copy itself has to exist before success is
      // reported.
      success = copy != nullptr;
    }
  Argument *ret = pdb_return (&layer_copy_proc, success);
  if (success)
    pdb_return_drawable (ret, 1, copy);
  return ret;
}

// Makes the mask from the layer but does not attach it, so the layer's own mask pointer is not set
// here.
Argument *layer_create_mask_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  int mask_type = pdb_arg_enum (args, 1, mask_type_count, success);

  VeskLayerMask *mask = nullptr;
  if (success)
    {
      mask = layer_create_mask (layer, mask_type);
      // Creation can fail after the checks, so the result is tested again before the mask is put
      // in the reply.
      success = mask != nullptr;
    }
  Argument *ret = pdb_return (&layer_create_mask_proc, success);
  if (success)
    pdb_return_drawable (ret, 1, mask);
  return ret;
}

Argument *layer_scale_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  int new_width = pdb_arg_int (args, 1);
  int new_height = pdb_arg_int (args, 2);
  gboolean local_origin = pdb_arg_bool (args, 3);
  // Checked before layer_change, so a bad size opens no undo group and does not disturb the
  // floating selection.
  if (new_width <= 0 || new_height <= 0)
    success = FALSE;

  // The flag is overwritten by the result of layer_change, which is how a layer outside its
  // image's stack becomes a failure. The lambda captures by reference, which is fine as it runs
  // before layer_change returns.
  if (success)
    success = layer_change (layer, LAYER_SCALE_UNDO, [&] (VeskImage *) {
      layer_scale (layer, new_width, new_height, local_origin);
    });
  return pdb_return (&layer_scale_proc, success);
}

// Follows the same path as scaling but also takes offsets for the old contents. These may be
// negative; only the new size is checked.
Argument *layer_resize_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  int new_width = pdb_arg_int (args, 1);
  int new_height = pdb_arg_int (args, 2);
  int offx = pdb_arg_int (args, 3);
  int offy = pdb_arg_int (args, 4);
  if (new_width <= 0 || new_height <= 0)
    success = FALSE;

  if (success)
    success = layer_change (layer, LAYER_RESIZE_UNDO, [&] (VeskImage *) {
      layer_resize (layer, new_width, new_height, offx, offy);
    });
  return pdb_return (&layer_resize_proc, success);
}

// Only a layer that no image holds may be deleted: the image's reference
// is not the caller's to drop.
Argument *layer_delete_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  // A layer can name an image without being in it, for instance before it is added, so the image
  // pointer alone does not forbid deletion; the position in the stack does. A layer with no image
  // at all passes.
  if (success && layer->drawable.image
      && vesk_image_get_layer_index (layer->drawable.image, layer) >= 0)
    success = FALSE;

  if (success)
    {
      // A new layer is floating until an image takes it; the caller's
      // reference is that one.
      if (g_object_is_floating (layer))
        g_object_ref_sink (layer);
      // For a floating object, g_object_ref_sink turns the floating reference into an ordinary one
      // without raising the count. The test before it matters: on a layer that is no longer
      // floating the same call would add a reference that nobody drops.
      layer_delete (layer);
    }
  return pdb_return (&layer_delete_proc, success);
}

// The offsets are distances relative to the present position, unlike those of
// vesk_layer_set_offsets.
Argument *layer_translate_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  int offx = pdb_arg_int (args, 1);
  int offy = pdb_arg_int (args, 2);

  // The work is done by translate_linked inside layer_change, so the moves of all linked layers
  // fall into one undo group.
  if (success)
    success = layer_change (layer, LINKED_LAYER_UNDO, [&] (VeskImage *image) {
      translate_linked (image, layer, offx, offy);
    });
  return pdb_return (&layer_translate_proc, success);
}

// Goes straight to layer_add_alpha without layer_change. A layer that has no image is accepted
// here, whereas scaling, resizing and moving refuse it.
Argument *layer_add_alpha_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  // A layer its image no longer holds lives only through an undo step,
  // which recording this change can free.
  if (success && layer->drawable.image && !drawable_in_its_image (&layer->drawable))
    success = FALSE;
  if (success)
    layer_add_alpha (layer);
  return pdb_return (&layer_add_alpha_proc, success);
}

// Turns a target position into a distance and then moves like vesk_layer_translate. A layer at x =
// 10 sent to 25 gives dx = 15, so a linked layer at 40 ends at 55 and keeps its distance.
Argument *layer_set_offsets_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  int offx = pdb_arg_int (args, 1);
  int offy = pdb_arg_int (args, 2);

  if (success)
    {
      // Taken once, before anything moves.
      gint64 dx = gint64 (offx) - layer->drawable.offset_x;
      // Both differences are taken in 64 bits, as two 32-bit numbers can lie further apart than 32
      // bits can hold: from -1 to 2147483647 is 2147483648.
      gint64 dy = gint64 (offy) - layer->drawable.offset_y;
      // Refuses a distance that does not fit the int parameters of translate_linked. In the
      // example above, 2147483648 is one more than G_MAXINT32, so the call fails and no layer
      // moves.
      if (dx < G_MININT32 || dx > G_MAXINT32 || dy < G_MININT32 || dy > G_MAXINT32)
        success = FALSE;
      else
        success = layer_change (layer, LINKED_LAYER_UNDO, [&] (VeskImage *image) {
          // The casts lose nothing after the range check. The stored distance must be used here:
          // once the layer itself has moved, a difference worked out afresh would be 0 and the
          // linked layers after it would stay behind.
          translate_linked (image, layer, int (dx), int (dy));
        });
    }
  return pdb_return (&layer_set_offsets_proc, success);
}

Argument *layer_mask_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  // Success depends on the layer lookup alone. A layer without a mask is a valid answer, given as
  // -1 according to the record's help, and not a failure.
  Argument *ret = pdb_return (&layer_mask_proc, success);
  if (success)
    pdb_return_drawable (ret, 1, layer->mask);
  return ret;
}

Argument *layer_is_floating_sel_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  Argument *ret = pdb_return (&layer_is_floating_sel_proc, success);
  // Reduces the answer to exactly TRUE or FALSE for the integer slot.
  if (success)
    pdb_return_int (ret, 1, layer_is_floating_sel (layer) ? TRUE : FALSE);
  return ret;
}

Argument *layer_get_name_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  Argument *ret = pdb_return (&layer_get_name_proc, success);
  if (success)
    pdb_return_string (ret, 1, layer_get_name (layer));
  return ret;
}

Argument *layer_set_name_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  // Clears the flag if no string was given, so layer_set_name is not reached without a name.
  const char *name = pdb_arg_string_needed (args, 1, success);
  if (success)
    layer_set_name (layer, name);
  return pdb_return (&layer_set_name_proc, success);
}

Argument *layer_get_visible_invoker (Argument *args)
{
  return layer_get_int (&layer_get_visible_proc, args, visible_field);
}

// Passes true for bool01, so a plug-in that sends 5 reads back 1. Only the field is written, with
// no redraw from here.
Argument *layer_set_visible_invoker (Argument *args)
{
  return layer_set_int (&layer_set_visible_proc, args, visible_field, true);
}

Argument *layer_get_preserve_trans_invoker (Argument *args)
{
  return layer_get_int (&layer_get_preserve_trans_proc, args, preserve_trans_field);
}

Argument *layer_set_preserve_trans_invoker (Argument *args)
{
  return layer_set_int (&layer_set_preserve_trans_proc, args, preserve_trans_field, true);
}

Argument *layer_get_apply_mask_invoker (Argument *args)
{
  return layer_get_int (&layer_get_apply_mask_proc, args, apply_mask_field);
}

// Stores the setting without asking whether the layer has a mask.
Argument *layer_set_apply_mask_invoker (Argument *args)
{
  return layer_set_int (&layer_set_apply_mask_proc, args, apply_mask_field, true);
}

Argument *layer_get_show_mask_invoker (Argument *args)
{
  return layer_get_int (&layer_get_show_mask_proc, args, show_mask_field);
}

Argument *layer_set_show_mask_invoker (Argument *args)
{
  return layer_set_int (&layer_set_show_mask_proc, args, show_mask_field, true);
}

Argument *layer_get_edit_mask_invoker (Argument *args)
{
  return layer_get_int (&layer_get_edit_mask_proc, args, edit_mask_field);
}

// Independent of show_mask and apply_mask: the three settings are separate fields, and setting one
// here does not alter the others.
Argument *layer_set_edit_mask_invoker (Argument *args)
{
  return layer_set_int (&layer_set_edit_mask_proc, args, edit_mask_field, true);
}

// Needs its own invoker because the stored integer has to be converted to a percentage and
// returned as a float, which the shared integer getter does not do.
Argument *layer_get_opacity_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  Argument *ret = pdb_return (&layer_get_opacity_proc, success);
  if (success)
    pdb_return_float (ret, 1, pdb_byte_to_percent (layer->opacity));
  return ret;
}

// The opposite conversion of the getter. As the layer holds an integer, a fractional percentage
// can come back slightly different from what was set.
Argument *layer_set_opacity_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  int opacity = pdb_arg_percent (args, 1, success);
  // Assigned only after the percentage passed, so an invalid opacity leaves the old one in place.
  if (success)
    layer->opacity = opacity;
  return pdb_return (&layer_set_opacity_proc, success);
}

Argument *layer_get_mode_invoker (Argument *args)
{
  return layer_get_int (&layer_get_mode_proc, args, mode_field);
}

// Does not use the shared setter because a mode must be in range: 15, DIVIDE_MODE, is accepted and
// 16 is refused. The field keeps its old value on failure.
Argument *layer_set_mode_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  int mode = pdb_arg_enum (args, 1, layer_mode_count, success);
  if (success)
    layer->mode = mode;
  return pdb_return (&layer_set_mode_proc, success);
}

Argument *layer_get_linked_invoker (Argument *args)
{
  return layer_get_int (&layer_get_linked_proc, args, linked_field);
}

// Passes false for bool01, so the number is kept as sent: after setting 2, the getter returns 2
// and not 1. Code that compares the result must test for non-zero.
Argument *layer_set_linked_invoker (Argument *args)
{
  return layer_set_int (&layer_set_linked_proc, args, linked_field, false);
}

// Read-only from here: the group offers no procedure to set the tattoo.
Argument *layer_get_tattoo_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskLayer *layer = pdb_arg_layer (args, 0, success);
  Argument *ret = pdb_return (&layer_get_tattoo_proc, success);
  if (success)
    pdb_return_int (ret, 1, layer_get_tattoo (layer));
  return ret;
}

// Argument and value rows.
ProcArg layer_arg[] = { { PDB_LAYER, "layer", "The layer" } };

// Row order is the argument order that layer_new_invoker reads, from image at 0 to mode at 6. The
// lists in the type and mode texts match drawable_type_count and layer_mode_count, so a new value
// has to be entered in both places.
ProcArg layer_new_args[] = {
  { PDB_IMAGE, "image", "The image to which to add the layer" },
  { PDB_INT32, "width", "The layer width: (width > 0)" },
  { PDB_INT32, "height", "The layer height: (height > 0)" },
  { PDB_INT32, "type",
    "The layer type: { RGB_IMAGE (0), RGBA_IMAGE (1), GRAY_IMAGE (2), GRAYA_IMAGE (3), "
    "INDEXED_IMAGE (4), INDEXEDA_IMAGE (5) }" },
  { PDB_STRING, "name", "The layer name" },
  { PDB_FLOAT, "opacity", "The layer opacity: (0 <= opacity <= 100)" },
  { PDB_INT32, "mode",
    "The layer combination mode: { NORMAL_MODE (0), DISSOLVE_MODE (1), BEHIND_MODE (2), "
    "MULTIPLY_MODE (3), SCREEN_MODE (4), OVERLAY_MODE (5), DIFFERENCE_MODE (6), "
    "ADDITION_MODE (7), SUBTRACT_MODE (8), DARKEN_ONLY_MODE (9), LIGHTEN_ONLY_MODE (10), "
    "HUE_MODE (11), SATURATION_MODE (12), COLOR_MODE (13), VALUE_MODE (14), "
    "DIVIDE_MODE (15) }" },
};
ProcArg layer_new_out[] = { { PDB_LAYER, "layer", "The newly created layer" } };

// The flag is declared as an integer but read with pdb_arg_bool, as integers are how this group
// declares its switches.
ProcArg layer_copy_args[] = {
  { PDB_LAYER, "layer", "The layer to copy" },
  { PDB_INT32, "add_alpha", "Add an alpha channel to the copied layer" },
};
ProcArg layer_copy_out[] = { { PDB_LAYER, "layer_copy", "The newly copied layer" } };

// The three types in the text are the range that mask_type_count allows.
ProcArg layer_create_mask_args[] = {
  { PDB_LAYER, "layer", "The layer to which to add the mask" },
  { PDB_INT32, "mask_type",
    "The type of mask: { WHITE_MASK (0), BLACK_MASK (1), ALPHA_MASK (2) }" },
};
// Declared as a channel, although the invoker holds a VeskLayerMask, so plug-ins handle a mask as
// a channel.
ProcArg layer_create_mask_out[] = { { PDB_CHANNEL, "mask", "The newly created mask" } };

// The limits in the texts only inform the caller; layer_scale_invoker is what enforces them.
ProcArg layer_scale_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "new_width", "New layer width: (new_width > 0)" },
  { PDB_INT32, "new_height", "New layer height: (new_height > 0)" },
  { PDB_INT32, "local_origin",
    "Use a local origin (as opposed to the image origin)" },
};

ProcArg layer_resize_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "new_width", "New layer width: (new_width > 0)" },
  { PDB_INT32, "new_height", "New layer height: (new_height > 0)" },
  { PDB_INT32, "offx",
    "x offset between upper left corner of old and new layers: (new - old)" },
  { PDB_INT32, "offy",
    "y offset between upper left corner of old and new layers: (new - old)" },
};

ProcArg layer_translate_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "offx", "Offset in x direction" },
  { PDB_INT32, "offy", "Offset in y direction" },
};

// Has the same wording as the rows of layer_translate_args, but here the values are the position
// to move to and not a distance.
ProcArg layer_set_offsets_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "offx", "Offset in x direction" },
  { PDB_INT32, "offy", "Offset in y direction" },
};

// Also a channel, the same type that vesk_layer_create_mask returns.
ProcArg layer_mask_out[] = { { PDB_CHANNEL, "mask", "The layer mask" } };
ProcArg layer_is_floating_sel_out[] = {
  { PDB_INT32, "is_floating_sel", "Non-zero if the layer is a floating selection" }
};
// Output row of the getter only. The setter has a table of its own, as it needs the layer in front
// of the name.
ProcArg layer_name_row[] = { { PDB_STRING, "name", "The layer name" } };
ProcArg layer_set_name_args[] = { { PDB_LAYER, "layer", "The layer" },
                                  { PDB_STRING, "name", "The new layer name" } };

// From here on, a table ending in _row is the single output of a getter, and a set_ table holds
// the layer as argument 0 and the new value as argument 1, the positions the shared setter is used
// with.
ProcArg visible_row[] = { { PDB_INT32, "visible", "The layer visibility" } };
ProcArg set_visible_args[] = { { PDB_LAYER, "layer", "The layer" },
                               { PDB_INT32, "visible", "The new layer visibility" } };
ProcArg preserve_trans_row[] = {
  { PDB_INT32, "preserve_trans", "The layer's preserve transperancy setting" }
};
ProcArg set_preserve_trans_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "preserve_trans", "The new layer's preserve transperancy setting" },
};
ProcArg apply_mask_row[] = { { PDB_INT32, "apply_mask", "The layer apply mask setting" } };
ProcArg set_apply_mask_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "apply_mask", "The new layer apply mask setting" },
};
ProcArg show_mask_row[] = { { PDB_INT32, "show_mask", "The layer show mask setting" } };
ProcArg set_show_mask_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "show_mask", "The new layer show mask setting" },
};
ProcArg edit_mask_row[] = { { PDB_INT32, "edit_mask", "The layer edit mask setting" } };
ProcArg set_edit_mask_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "edit_mask", "The new layer edit mask setting" },
};
// Declared as a float percentage, while the layer stores an integer; the opacity invokers convert
// in both directions.
ProcArg opacity_row[] = { { PDB_FLOAT, "opacity", "The layer opacity" } };
ProcArg set_opacity_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_FLOAT, "opacity", "The new layer opacity: (0 <= opacity <= 100)" },
};
ProcArg mode_row[] = { { PDB_INT32, "mode", "The layer combination mode" } };
// The upper limit in the text is layer_mode_count less one, 16 - 1 = 15.
ProcArg set_mode_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "mode", "The new layer combination mode: (0 <= mode <= 15)" },
};
ProcArg linked_row[] = { { PDB_INT32, "linked", "The layer linked state (for moves)" } };
// The text gives no range because any integer is taken and stored as it is.
ProcArg set_linked_args[] = {
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "linked", "The new layer linked state" },
};
ProcArg tattoo_row[] = { { PDB_INT32, "tattoo", "The layer tattoo" } };

// Sets the fields of a record by position, so the order here must follow the declaration of
// ProcRecord. The two counts must match the lengths of the tables passed with them, as an array
// passed as a pointer does not carry its length. The name is undefined again after the last
// record.
#define LAYER_RECORD(var, name, blurb, help, nargs, args, nvals, vals, invoker)              \
  ProcRecord var = { name,  blurb, help,  layer_author, layer_author, layer_date, INTERNAL, \
                     nargs, args,  nvals, vals,         { { invoker } } }

// The count 7 covers the image and six properties, and the single value is the new layer in slot
// 1.
LAYER_RECORD (layer_new_proc, "vesk_layer_new", "Create a new layer.",
              "This procedure creates a new layer with the specified width, height, type, "
              "name, opacity and mode.  It is not added to the image until "
              "vesk_image_add_layer is called on it.  The mode is one of the layer modes "
              "0 to 15.",
              7, layer_new_args, 1, layer_new_out, layer_new_invoker);
LAYER_RECORD (layer_copy_proc, "vesk_layer_copy", "Copy a layer.",
              "This procedure copies the specified layer and returns the copy.  The copy is "
              "not added to the image.  With add_alpha the copy gains an alpha channel.",
              2, layer_copy_args, 1, layer_copy_out, layer_copy_invoker);
LAYER_RECORD (layer_create_mask_proc, "vesk_layer_create_mask",
              "Create a layer mask for the specified layer.",
              "This procedure creates a layer mask for the layer, white (full opacity), black "
              "(full transparency) or from the layer's alpha.  The mask is not attached; use "
              "vesk_image_add_layer_mask for that.",
              2, layer_create_mask_args, 1, layer_create_mask_out, layer_create_mask_invoker);
// "Must be in an image" is enforced by layer_change, whose FALSE becomes the failure reply; the
// same holds for the resize, translate and set-offsets records.
LAYER_RECORD (layer_scale_proc, "vesk_layer_scale", "Scale the layer to the specified extents.",
              "This procedure scales the layer, which must be in an image, to the new width "
              "and height, about its centre with local_origin, else about the image origin.",
              4, layer_scale_args, 0, nullptr, layer_scale_invoker);
LAYER_RECORD (layer_resize_proc, "vesk_layer_resize", "Resize the layer to the specified extents.",
              "This procedure resizes the layer, which must be in an image, without scaling "
              "its pixels; the offsets place the old contents in the new extents.",
              5, layer_resize_args, 0, nullptr, layer_resize_invoker);
// Pairs with vesk_image_remove_layer: a layer has to leave its image that way before this
// procedure accepts it.
LAYER_RECORD (layer_delete_proc, "vesk_layer_delete", "Delete a layer.",
              "This procedure deletes a layer that is not part of an image; a layer in an "
              "image is removed with vesk_image_remove_layer.",
              1, layer_arg, 0, nullptr, layer_delete_invoker);
LAYER_RECORD (layer_translate_proc, "vesk_layer_translate", "Translate the layer by the offsets.",
              "This procedure moves the layer, which must be in an image, and every layer "
              "linked to it by the offsets.",
              3, layer_translate_args, 0, nullptr, layer_translate_invoker);
LAYER_RECORD (layer_add_alpha_proc, "vesk_layer_add_alpha", "Add an alpha channel to the layer.",
              "This procedure adds an alpha channel to a layer that has none; transparent "
              "areas become possible.",
              1, layer_arg, 0, nullptr, layer_add_alpha_invoker);
// Takes the same number and types of arguments as vesk_layer_translate, so calling one for the
// other is not caught by the argument check and simply moves the layer elsewhere.
LAYER_RECORD (layer_set_offsets_proc, "vesk_layer_set_offsets", "Set the layer offsets.",
              "This procedure moves the layer, which must be in an image, to the offsets; "
              "every layer linked to it moves by the same distance.",
              3, layer_set_offsets_args, 0, nullptr, layer_set_offsets_invoker);
LAYER_RECORD (layer_mask_proc, "vesk_layer_mask", "Get the specified layer's mask if it exists.",
              "This procedure returns the layer's mask, or -1 if the layer has none.",
              1, layer_arg, 1, layer_mask_out, layer_mask_invoker);
LAYER_RECORD (layer_is_floating_sel_proc, "vesk_layer_is_floating_sel",
              "Is the specified layer a floating selection?",
              "This procedure returns whether the layer is the floating selection of its "
              "image.",
              1, layer_arg, 1, layer_is_floating_sel_out, layer_is_floating_sel_invoker);
LAYER_RECORD (layer_get_name_proc, "vesk_layer_get_name", "Get the name of the specified layer.",
              "This procedure returns the layer's name.", 1, layer_arg, 1, layer_name_row,
              layer_get_name_invoker);
LAYER_RECORD (layer_set_name_proc, "vesk_layer_set_name", "Set the name of the specified layer.",
              "This procedure sets the layer's name, made unique among the image's layers.",
              2, layer_set_name_args, 0, nullptr, layer_set_name_invoker);
LAYER_RECORD (layer_get_visible_proc, "vesk_layer_get_visible",
              "Get the visibility of the specified layer.",
              "This procedure returns the layer's visibility.", 1, layer_arg, 1, visible_row,
              layer_get_visible_invoker);
// The caller has to refresh the displays itself after changing the visibility.
LAYER_RECORD (layer_set_visible_proc, "vesk_layer_set_visible",
              "Set the visibility of the specified layer.",
              "This procedure sets the layer's visibility; the displays are not redrawn.",
              2, set_visible_args, 0, nullptr, layer_set_visible_invoker);
LAYER_RECORD (layer_get_preserve_trans_proc, "vesk_layer_get_preserve_trans",
              "Get the preserve transperancy setting of the specified layer.",
              "This procedure returns whether painting keeps the layer's transparency.",
              1, layer_arg, 1, preserve_trans_row, layer_get_preserve_trans_invoker);
LAYER_RECORD (layer_set_preserve_trans_proc, "vesk_layer_set_preserve_trans",
              "Set the preserve transperancy setting of the specified layer.",
              "This procedure sets whether painting keeps the layer's transparency.",
              2, set_preserve_trans_args, 0, nullptr, layer_set_preserve_trans_invoker);
LAYER_RECORD (layer_get_apply_mask_proc, "vesk_layer_get_apply_mask",
              "Get the apply mask setting of the specified layer.",
              "This procedure returns whether the layer's mask is applied to its alpha in "
              "the composite.",
              1, layer_arg, 1, apply_mask_row, layer_get_apply_mask_invoker);
LAYER_RECORD (layer_set_apply_mask_proc, "vesk_layer_set_apply_mask",
              "Set the apply mask setting of the specified layer.",
              "This procedure sets whether the layer's mask is applied to its alpha in the "
              "composite; the displays are not redrawn.",
              2, set_apply_mask_args, 0, nullptr, layer_set_apply_mask_invoker);
LAYER_RECORD (layer_get_show_mask_proc, "vesk_layer_get_show_mask",
              "Get the show mask setting of the specified layer.",
              "This procedure returns whether the composite shows the layer's mask.", 1,
              layer_arg, 1, show_mask_row, layer_get_show_mask_invoker);
LAYER_RECORD (layer_set_show_mask_proc, "vesk_layer_set_show_mask",
              "Set the show mask setting of the specified layer.",
              "This procedure sets whether the composite shows the layer's mask.", 2,
              set_show_mask_args, 0, nullptr, layer_set_show_mask_invoker);
LAYER_RECORD (layer_get_edit_mask_proc, "vesk_layer_get_edit_mask",
              "Get the edit mask setting of the specified layer.",
              "This procedure returns whether edits go to the layer's mask.", 1, layer_arg, 1,
              edit_mask_row, layer_get_edit_mask_invoker);
LAYER_RECORD (layer_set_edit_mask_proc, "vesk_layer_set_edit_mask",
              "Set the edit mask setting of the specified layer.",
              "This procedure sets whether edits go to the layer's mask.", 2,
              set_edit_mask_args, 0, nullptr, layer_set_edit_mask_invoker);
LAYER_RECORD (layer_get_opacity_proc, "vesk_layer_get_opacity",
              "Get the opacity of the specified layer.",
              "This procedure returns the layer's opacity, 0 to 100.", 1, layer_arg, 1,
              opacity_row, layer_get_opacity_invoker);
LAYER_RECORD (layer_set_opacity_proc, "vesk_layer_set_opacity",
              "Set the opacity of the specified layer.",
              "This procedure sets the layer's opacity, 0 to 100; the displays are not "
              "redrawn.",
              2, set_opacity_args, 0, nullptr, layer_set_opacity_invoker);
LAYER_RECORD (layer_get_mode_proc, "vesk_layer_get_mode",
              "Get the combination mode of the specified layer.",
              "This procedure returns the layer's combination mode.", 1, layer_arg, 1,
              mode_row, layer_get_mode_invoker);
LAYER_RECORD (layer_set_mode_proc, "vesk_layer_set_mode",
              "Set the combination mode of the specified layer.",
              "This procedure sets the layer's combination mode, 0 to 15; the displays are "
              "not redrawn.",
              2, set_mode_args, 0, nullptr, layer_set_mode_invoker);
LAYER_RECORD (layer_get_linked_proc, "vesk_layer_get_linked",
              "Get the linked state of the specified layer.",
              "This procedure returns the layer's linked state; linked layers move together.",
              1, layer_arg, 1, linked_row, layer_get_linked_invoker);
// "Any non-zero value" agrees with the invoker, which keeps the number instead of reducing it to 0
// or 1.
LAYER_RECORD (layer_set_linked_proc, "vesk_layer_set_linked",
              "Set the linked state of the specified layer.",
              "This procedure sets the layer's linked state; any non-zero value links it.", 2,
              set_linked_args, 0, nullptr, layer_set_linked_invoker);
LAYER_RECORD (layer_get_tattoo_proc, "vesk_layer_get_tattoo",
              "Returns the tattoo associated with the specified layer.",
              "This procedure returns the layer's tattoo, a number unique among the image's "
              "layers and channels that lasts across sessions.",
              1, layer_arg, 1, tattoo_row, layer_get_tattoo_invoker);

#undef LAYER_RECORD

} // namespace

// Registers in list order and passes addresses of static records, which stay valid for the life of
// the program. The 30 entries match the step from 0.589 to 0.686 of 309 procedures in
// internal_procs.cpp, so a change in number here calls for new fractions there.
void register_layer_procedures ()
{
  for (ProcRecord *proc :
       { &layer_new_proc, &layer_copy_proc, &layer_create_mask_proc, &layer_scale_proc,
         &layer_resize_proc, &layer_delete_proc, &layer_translate_proc, &layer_add_alpha_proc,
         &layer_set_offsets_proc, &layer_mask_proc, &layer_is_floating_sel_proc,
         &layer_get_name_proc, &layer_set_name_proc, &layer_get_visible_proc,
         &layer_set_visible_proc, &layer_get_preserve_trans_proc,
         &layer_set_preserve_trans_proc, &layer_get_apply_mask_proc,
         &layer_set_apply_mask_proc, &layer_get_show_mask_proc, &layer_set_show_mask_proc,
         &layer_get_edit_mask_proc, &layer_set_edit_mask_proc, &layer_get_opacity_proc,
         &layer_set_opacity_proc, &layer_get_mode_proc, &layer_set_mode_proc,
         &layer_get_linked_proc, &layer_set_linked_proc, &layer_get_tattoo_proc })
    procedural_db_register (proc);
}
