// The "Image" procedure group.

#include "procedure_defs/image_cmds.h"

#include "platform/intl.h"
#include "config/veskunit.h"
#include "display/vdisplay.h"
#include "model/channel.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/temp_buf.h"
#include "procedure_defs/procedure_support.h"

#include <cstring>
#include <vector>

// Gives plug-ins their procedures on images: creating, resizing and deleting them, changing their
// layers, channels and masks, and reading or setting their properties. A call reaches an invoker
// as an argument array, is decoded by the pdb_arg_ helpers around one success flag, goes on to the
// image model and leaves as a reply built by pdb_return. The reply needs the procedure's own
// record, which image_proc finds by name in image_procs. Arguments count from 0 and returned
// values from 1, in the order of the row arrays. register_image_procedures hands the table to the
// procedural database.
#define AUTHOR "Vesk team"
#define DATE "2026"

// The largest thumbnail side a plug-in may ask for.
static constexpr int THUMBNAIL_MAX = 128;
// The limit passed to pdb_arg_enum for a merge type. It matches the values 0 to 2 described in
// merge_visible_args and merge_down_args, so a further merge type means changing the rows and this
// count together.
static constexpr int MERGE_TYPES = 3;
// The limit for the removal mode of a layer mask, matching APPLY (0) and DISCARD (1) in
// remove_layer_mask_args.
static constexpr int MASK_APPLY_MODES = 2;
// The limit for a component number across all base types, 0 to 4 as COMPONENT_ARG describes them.
// It is a first, coarse test; component_fits then narrows the choice to the image at hand.
static constexpr int COMPONENTS = 5;

// The invokers are declared ahead because of a circle: the table image_procs needs their
// addresses, while their bodies need the table, through image_proc, to build a reply.
static Argument *list_images_invoker (Argument *args);
static Argument *image_new_invoker (Argument *args);
static Argument *image_resize_invoker (Argument *args);
static Argument *image_scale_invoker (Argument *args);
static Argument *image_delete_invoker (Argument *args);
static Argument *image_free_shadow_invoker (Argument *args);
static Argument *image_get_layers_invoker (Argument *args);
static Argument *image_get_channels_invoker (Argument *args);
static Argument *image_unset_active_channel_invoker (Argument *args);
static Argument *image_pick_correlate_layer_invoker (Argument *args);
static Argument *image_raise_layer_invoker (Argument *args);
static Argument *image_lower_layer_invoker (Argument *args);
static Argument *image_raise_layer_to_top_invoker (Argument *args);
static Argument *image_lower_layer_to_bottom_invoker (Argument *args);
static Argument *image_merge_visible_layers_invoker (Argument *args);
static Argument *image_merge_down_invoker (Argument *args);
static Argument *image_flatten_invoker (Argument *args);
static Argument *image_add_layer_invoker (Argument *args);
static Argument *image_remove_layer_invoker (Argument *args);
static Argument *image_add_layer_mask_invoker (Argument *args);
static Argument *image_remove_layer_mask_invoker (Argument *args);
static Argument *image_raise_channel_invoker (Argument *args);
static Argument *image_lower_channel_invoker (Argument *args);
static Argument *image_add_channel_invoker (Argument *args);
static Argument *image_remove_channel_invoker (Argument *args);
static Argument *image_active_drawable_invoker (Argument *args);
static Argument *image_base_type_invoker (Argument *args);
static Argument *image_get_cmap_invoker (Argument *args);
static Argument *image_set_cmap_invoker (Argument *args);
static Argument *image_enable_undo_invoker (Argument *args);
static Argument *image_disable_undo_invoker (Argument *args);
static Argument *image_freeze_undo_invoker (Argument *args);
static Argument *image_thaw_undo_invoker (Argument *args);
static Argument *image_clean_all_invoker (Argument *args);
static Argument *image_floating_selection_invoker (Argument *args);
static Argument *image_floating_sel_attached_to_invoker (Argument *args);
static Argument *image_thumbnail_invoker (Argument *args);
static Argument *image_width_invoker (Argument *args);
static Argument *image_height_invoker (Argument *args);
static Argument *image_get_active_layer_invoker (Argument *args);
static Argument *image_set_active_layer_invoker (Argument *args);
static Argument *image_get_active_channel_invoker (Argument *args);
static Argument *image_set_active_channel_invoker (Argument *args);
static Argument *image_get_selection_invoker (Argument *args);
static Argument *image_get_component_active_invoker (Argument *args);
static Argument *image_set_component_active_invoker (Argument *args);
static Argument *image_get_component_visible_invoker (Argument *args);
static Argument *image_set_component_visible_invoker (Argument *args);
static Argument *image_get_filename_invoker (Argument *args);
static Argument *image_set_filename_invoker (Argument *args);
static Argument *image_get_resolution_invoker (Argument *args);
static Argument *image_set_resolution_invoker (Argument *args);
static Argument *image_get_unit_invoker (Argument *args);
static Argument *image_set_unit_invoker (Argument *args);
static Argument *image_get_layer_by_tattoo_invoker (Argument *args);
static Argument *image_get_channel_by_tattoo_invoker (Argument *args);

// Argument and value rows.

#define IMAGE_ARG { PDB_IMAGE, "image", "The image" }

// Shared by the procedures that take an image and nothing else. Changing this row changes the
// published signature of all of them at once.
static ProcArg image_arg[] = { IMAGE_ARG };
// A row's place in its array is the index the invoker reads: the image is argument 0 and the layer
// argument 1. layer_move relies on this order for each procedure that goes through it.
static ProcArg image_layer_args[] = { IMAGE_ARG, { PDB_LAYER, "layer", "The layer" } };
static ProcArg image_channel_args[] = { IMAGE_ARG, { PDB_CHANNEL, "channel", "The channel" } };

// The count and the array are two rows, yet the invoker answers them with one
// pdb_return_int32_array call at slot 1. The count row therefore has to stay directly before its
// array.
static ProcArg list_images_out[] = {
  { PDB_INT32, "num_images", "The number of images currently open" },
  { PDB_INT32ARRAY, "image_ids", "The list of images currently open" },
};

// With no image among the arguments, the numbering starts at the width, which puts the type at
// index 2.
static ProcArg image_new_args[] = {
  { PDB_INT32, "width", "The width of the image" },
  { PDB_INT32, "height", "The height of the image" },
  { PDB_INT32, "type", "The type of image: { RGB (0), GRAY (1), INDEXED (2) }" },
};
static ProcArg image_out[] = { { PDB_IMAGE, "image", "The ID of the newly created image" } };

// The two offsets are arguments 3 and 4. They may be negative, and the invoker passes them on
// without a range check, unlike the sizes.
static ProcArg image_resize_args[] = {
  IMAGE_ARG,
  { PDB_INT32, "new_width", "New image width: 0 < new_width" },
  { PDB_INT32, "new_height", "New image height: 0 < new_height" },
  { PDB_INT32, "offx", "x offset between upper left corner of old and new images: (new - old)" },
  { PDB_INT32, "offy", "y offset between upper left corner of old and new images: (new - old)" },
};

static ProcArg image_scale_args[] = {
  IMAGE_ARG,
  { PDB_INT32, "new_width", "New image width: 0 < new_width" },
  { PDB_INT32, "new_height", "New image height: 0 < new_height" },
};

static ProcArg get_layers_out[] = {
  { PDB_INT32, "num_layers", "The number of layers contained in the image" },
  { PDB_INT32ARRAY, "layer_ids", "The list of layers contained in the image" },
};

// The same pair of count and array as for the layers; both lists are turned into IDs by
// drawable_ids.
static ProcArg get_channels_out[] = {
  { PDB_INT32, "num_channels", "The number of channels contained in the image" },
  { PDB_INT32ARRAY, "channel_ids", "The list of channels contained in the image" },
};

// The coordinates are arguments 1 and 2 and go to the model as given, so points outside the image
// are left for the model to judge.
static ProcArg pick_correlate_args[] = {
  IMAGE_ARG,
  { PDB_INT32, "x", "The x coordinate for the pick" },
  { PDB_INT32, "y", "The y coordinate for the pick" },
};
static ProcArg pick_correlate_out[] = { { PDB_LAYER, "layer", "The layer found at the specified coordinates" } };

static ProcArg merge_visible_args[] = {
  IMAGE_ARG,
  { PDB_INT32, "merge_type",
    "The type of merge: { EXPAND_AS_NECESSARY (0), CLIP_TO_IMAGE (1), CLIP_TO_BOTTOM_LAYER (2) }" },
};
static ProcArg merged_layer_out[] = { { PDB_LAYER, "layer", "The resulting layer" } };

// The layer sits between the image and the merge type, so the type is argument 2 here but argument
// 1 in merge_visible_args.
static ProcArg merge_down_args[] = {
  IMAGE_ARG,
  { PDB_LAYER, "merge_layer", "The layer to merge down from" },
  { PDB_INT32, "merge_type",
    "The type of merge: { EXPAND_AS_NECESSARY (0), CLIP_TO_IMAGE (1), CLIP_TO_BOTTOM_LAYER (2) }" },
};

static ProcArg add_layer_args[] = {
  IMAGE_ARG,
  { PDB_LAYER, "layer", "The layer" },
  { PDB_INT32, "position", "The layer position" },
};

// The mask is declared with the channel type, but the invoker fetches it with pdb_arg_layer_mask,
// so the row alone does not tell which IDs are accepted.
static ProcArg add_layer_mask_args[] = {
  IMAGE_ARG,
  { PDB_LAYER, "layer", "The layer to receive the mask" },
  { PDB_CHANNEL, "mask", "The mask to add to the layer" },
};

static ProcArg remove_layer_mask_args[] = {
  IMAGE_ARG,
  { PDB_LAYER, "layer", "The layer from which to remove mask" },
  { PDB_INT32, "mode", "Removal mode: { APPLY (0), DISCARD (1) }" },
};

static ProcArg add_channel_args[] = {
  IMAGE_ARG,
  { PDB_CHANNEL, "channel", "The channel" },
  { PDB_INT32, "position", "The channel position" },
};

static ProcArg active_drawable_out[] = { { PDB_DRAWABLE, "drawable", "The active drawable" } };
static ProcArg base_type_out[] = {
  { PDB_INT32, "base_type", "The image's base type: { RGB (0), GRAY (1), INDEXED (2) }" },
};

// Answered by one pdb_return_int8_array call at slot 1. The count is in bytes, three for each
// colour, so a colormap of 16 colours reports 48.
static ProcArg get_cmap_out[] = {
  { PDB_INT32, "num_bytes", "Number of bytes in the colormap array: 0 < num_bytes" },
  { PDB_INT8ARRAY, "cmap", "The image's colormap" },
};
// The count comes before the array because the bytes carry no length of their own; the invoker
// must check it before it copies. The limit of 768 equals 256 colours of 3 bytes.
static ProcArg set_cmap_args[] = {
  IMAGE_ARG,
  { PDB_INT32, "num_bytes", "Number of bytes in the colormap array: 0 <= num_bytes <= 768" },
  { PDB_INT8ARRAY, "cmap", "The new colormap values" },
};

// This row and the next three differ in name and text only. Their procedures all go through
// undo_switch, so the value tells that the switch was carried out and not what state the undo
// stack is in.
static ProcArg enabled_out[] = { { PDB_INT32, "enabled", "True if the image undo has been enabled" } };
static ProcArg disabled_out[] = { { PDB_INT32, "disabled", "True if the image undo has been disabled" } };
static ProcArg frozen_out[] = { { PDB_INT32, "frozen", "True if the image undo has been frozen" } };
static ProcArg thawed_out[] = { { PDB_INT32, "thawed", "True if the image undo has been thawed" } };

static ProcArg floating_sel_out[] = {
  { PDB_LAYER, "floating_sel", "The image's floating selection" },
};
static ProcArg attached_to_out[] = {
  { PDB_DRAWABLE, "drawable", "The drawable the floating selection is attached to" },
};

static ProcArg thumbnail_args[] = {
  IMAGE_ARG,
  { PDB_INT32, "width", "The thumbnail width" },
  { PDB_INT32, "height", "The thumbnail height" },
};
// The first three rows are set one by one at slots 1 to 3. The last two are filled by a single
// array call at slot 4, so a row added among them shifts the slot numbers in the invoker.
static ProcArg thumbnail_out[] = {
  { PDB_INT32, "width", "The previews width" },
  { PDB_INT32, "height", "The previews height" },
  { PDB_INT32, "bpp", "The previews bpp" },
  { PDB_INT32, "thumbnail_data_count", "The number of pixels in thumbnail data" },
  { PDB_INT8ARRAY, "thumbnail_data", "The thumbnail data" },
};

static ProcArg width_out[] = { { PDB_INT32, "width", "The image's width" } };
static ProcArg height_out[] = { { PDB_INT32, "height", "The image's height" } };

static ProcArg active_layer_out[] = { { PDB_LAYER, "active_layer", "The active layer" } };
static ProcArg set_active_layer_args[] = {
  IMAGE_ARG,
  { PDB_LAYER, "active_layer", "The new image active layer" },
};
static ProcArg active_channel_out[] = { { PDB_CHANNEL, "active_channel", "The active channel" } };
static ProcArg set_active_channel_args[] = {
  IMAGE_ARG,
  { PDB_CHANNEL, "active_channel", "The new image active channel" },
};
static ProcArg selection_out[] = { { PDB_SELECTION, "selection", "The selection channel" } };

// Kept as a macro so that the three argument arrays below describe the component in the same
// words. The component must stay argument 1, where component_args reads it.
#define COMPONENT_ARG \
  { PDB_INT32, "component", \
    "The image component: { RED_CHANNEL (0), GREEN_CHANNEL (1), BLUE_CHANNEL (2), " \
    "GRAY_CHANNEL (3), INDEXED_CHANNEL (4) }" }

static ProcArg get_component_args[] = { IMAGE_ARG, COMPONENT_ARG };
static ProcArg component_active_out[] = { { PDB_INT32, "active", "Component is active (TRUE or FALSE)" } };
// The new state is argument 2, behind the two that component_args reads; the same holds for
// set_component_visible_args.
static ProcArg set_component_active_args[] = {
  IMAGE_ARG, COMPONENT_ARG,
  { PDB_INT32, "active", "Component is active (TRUE or FALSE)" },
};
static ProcArg component_visible_out[] = { { PDB_INT32, "visible", "Component is visible (TRUE or FALSE)" } };
static ProcArg set_component_visible_args[] = {
  IMAGE_ARG, COMPONENT_ARG,
  { PDB_INT32, "visible", "Component is visible (TRUE or FALSE)" },
};

static ProcArg filename_out[] = { { PDB_STRING, "filename", "The filename" } };
static ProcArg set_filename_args[] = { IMAGE_ARG, { PDB_STRING, "filename", "The new image filename" } };

// Two plain values, x at slot 1 and y at slot 2, each set by its own call in the invoker.
static ProcArg resolution_out[] = {
  { PDB_FLOAT, "xresolution", "The resolution in the x-axis, in dots per inch" },
  { PDB_FLOAT, "yresolution", "The resolution in the y-axis, in dots per inch" },
};
static ProcArg set_resolution_args[] = {
  IMAGE_ARG,
  { PDB_FLOAT, "xresolution", "The new image resolution in the x-axis, in dots per inch" },
  { PDB_FLOAT, "yresolution", "The new image resolution in the y-axis, in dots per inch" },
};

static ProcArg unit_out[] = { { PDB_INT32, "unit", "The unit" } };
static ProcArg set_unit_args[] = {
  IMAGE_ARG,
  { PDB_INT32, "unit", "The new image unit" },
};

// Shared by the layer and the channel lookup. Both invokers refuse the tattoo 0 before they
// search.
static ProcArg tattoo_args[] = { IMAGE_ARG, { PDB_INT32, "tattoo", "The tattoo to find" } };
static ProcArg tattoo_layer_out[] = { { PDB_LAYER, "layer", "The layer with the specified tattoo" } };
static ProcArg tattoo_channel_out[] = { { PDB_CHANNEL, "channel", "The channel with the specified tattoo" } };

// G_N_ELEMENTS divides the size of the array by the size of one element, so this works on the
// arrays themselves and not on pointers to them. The count follows by itself when a row is added
// or removed.
#define ROWS(a) G_N_ELEMENTS (a), a
#define NONE 0, nullptr
// A RECORD argument such as args stands for two fields, because ROWS and NONE expand to a count
// and a pointer separated by a comma. Passing a bare array here would shift the fields that follow
// it. The author appears twice because AUTHOR fills two neighbouring fields.
#define RECORD(name, blurb, help, args, values, invoker) \
  { name, blurb, help, AUTHOR, AUTHOR, DATE, INTERNAL, args, values, { { invoker } } }

// To add a procedure, declare its invoker, write its rows, add a record here and use the same name
// string in the invoker's call to image_proc. The compiler does not check that the two strings
// agree; a mismatch shows up when the procedure is first called. The rows given here must also fit
// the indexes the invoker reads and the slots it fills.
static ProcRecord image_procs[] = {
  RECORD ("vesk_list_images", "Returns the list of images currently open.",
          "This procedure returns the list of images currently open in the editor.",
          NONE, ROWS (list_images_out), list_images_invoker),
  RECORD ("vesk_image_new", "Creates a new image with the specified width, height, and type.",
          "Creates a new image, undisplayed, with the specified extents and type. A layer should "
          "be created and added before this image is displayed, or subsequent calls to "
          "'vesk_display_new' with this image as an argument will fail.",
          ROWS (image_new_args), ROWS (image_out), image_new_invoker),
  RECORD ("vesk_image_resize", "Resize the image to the specified extents.",
          "This procedure resizes the image so that it's new width and height are equal to the "
          "supplied parameters. Offsets are also provided which describe the position of the "
          "previous image's content. No bounds checking is currently provided, so don't supply "
          "parameters that are out of bounds. All channels within the image are resized "
          "according to the specified parameters; this includes the image selection mask. All "
          "layers within the image are repositioned according to the specified offsets.",
          ROWS (image_resize_args), NONE, image_resize_invoker),
  RECORD ("vesk_image_scale", "Scale the image to the specified extents.",
          "This procedure scales the image so that it's new width and height are equal to the "
          "supplied parameters. Offsets are also provided which describe the position of the "
          "previous image's content. All channels within the image are scaled according to the "
          "specified parameters; this includes the image selection mask. All layers within the "
          "image are repositioned according to the specified offsets.",
          ROWS (image_scale_args), NONE, image_scale_invoker),
  RECORD ("vesk_image_delete", "Delete the specified image.",
          "If there are no displays associated with this image it will be deleted. This means "
          "that you can not delete an image through the PDB that was created by the user. If the "
          "associated display was however created through the PDB and you know the display ID, "
          "you may delete the display. Removal of the last associated display will then delete "
          "the image.",
          ROWS (image_arg), NONE, image_delete_invoker),
  RECORD ("vesk_image_free_shadow", "Free the specified image's shadow data (if it exists).",
          "This procedure is intended as a memory saving device. If any shadow memory has been "
          "allocated, it will be freed automatically on a call to 'vesk_image_delete'.",
          ROWS (image_arg), NONE, image_free_shadow_invoker),
  RECORD ("vesk_image_get_layers", "Returns the list of layers contained in the specified image.",
          "This procedure returns the list of layers contained in the specified image. The order "
          "of layers is from topmost to bottommost.",
          ROWS (image_arg), ROWS (get_layers_out), image_get_layers_invoker),
  RECORD ("vesk_image_get_channels", "Returns the list of channels contained in the specified image.",
          "This procedure returns the list of channels contained in the specified image. This "
          "does not include the selection mask, or layer masks. The order is from topmost to "
          "bottommost.",
          ROWS (image_arg), ROWS (get_channels_out), image_get_channels_invoker),
  RECORD ("vesk_image_unset_active_channel", "Unsets the active channel in the specified image.",
          "If an active channel exists, it is unset. There then exists no active channel, and if "
          "desired, one can be set through a call to 'Set Active Channel'. No error is returned "
          "in the case of no existing active channel.",
          ROWS (image_arg), NONE, image_unset_active_channel_invoker),
  RECORD ("vesk_image_pick_correlate_layer", "Find the layer visible at the specified coordinates.",
          "This procedure finds the layer which is visible at the specified coordinates. Layers "
          "which do not qualify are those whose extents do not pass within the specified "
          "coordinates, or which are transparent at the specified coordinates. This procedure "
          "will return -1 if no layer is found.",
          ROWS (pick_correlate_args), ROWS (pick_correlate_out), image_pick_correlate_layer_invoker),
  RECORD ("vesk_image_raise_layer", "Raise the specified layer in the image's layer stack",
          "This procedure raises the specified layer one step in the existing layer stack. It "
          "will not move the layer if there is no layer above it, or the layer has no alpha "
          "channel.",
          ROWS (image_layer_args), NONE, image_raise_layer_invoker),
  RECORD ("vesk_image_lower_layer", "Lower the specified layer in the image's layer stack",
          "This procedure lowers the specified layer one step in the existing layer stack. It "
          "will not move the layer if there is no layer below it, or the layer has no alpha "
          "channel.",
          ROWS (image_layer_args), NONE, image_lower_layer_invoker),
  RECORD ("vesk_image_raise_layer_to_top", "Raise the specified layer in the image's layer stack to top of stack",
          "This procedure raises the specified layer to top of the existing layer stack. It will "
          "not move the layer if there is no layer above it, or the layer has no alpha channel.",
          ROWS (image_layer_args), NONE, image_raise_layer_to_top_invoker),
  RECORD ("vesk_image_lower_layer_to_bottom", "Lower the specified layer in the image's layer stack to bottom of stack",
          "This procedure lowers the specified layer to bottom of the existing layer stack. It "
          "will not move the layer if there is no layer below it, or the layer has no alpha "
          "channel.",
          ROWS (image_layer_args), NONE, image_lower_layer_to_bottom_invoker),
  RECORD ("vesk_image_merge_visible_layers", "Merge the visible image layers into one.",
          "This procedure combines the visible layers into a single layer using the specified "
          "merge type. A merge type of EXPAND_AS_NECESSARY expands the final layer to encompass "
          "the areas of the visible layers. A merge type of CLIP_TO_IMAGE clips the final layer "
          "to the extents of the image. A merge type of CLIP_TO_BOTTOM_LAYER clips the final "
          "layer to the size of the bottommost layer.",
          ROWS (merge_visible_args), ROWS (merged_layer_out), image_merge_visible_layers_invoker),
  RECORD ("vesk_image_merge_down", "Merge the layer passed and the first visible layer below.",
          "This procedure combines the passed layer and the first visible layer below it using "
          "the specified merge type. A merge type of EXPAND_AS_NECESSARY expands the final layer "
          "to encompass the areas of the visible layers. A merge type of CLIP_TO_IMAGE clips the "
          "final layer to the extents of the image. A merge type of CLIP_TO_BOTTOM_LAYER clips "
          "the final layer to the size of the bottommost layer.",
          ROWS (merge_down_args), ROWS (merged_layer_out), image_merge_down_invoker),
  RECORD ("vesk_image_flatten", "Flatten all visible layers into a single layer. Discard all invisible layers.",
          "This procedure combines the visible layers in a manner analogous to merging with the "
          "CLIP_TO_IMAGE merge type. Non-visible layers are discarded, and the resulting image "
          "is stripped of its alpha channel.",
          ROWS (image_arg), ROWS (merged_layer_out), image_flatten_invoker),
  RECORD ("vesk_image_add_layer", "Add the specified layer to the image.",
          "This procedure adds the specified layer to the image at the given position. If the "
          "position is specified as -1, then the layer is inserted at the top of the layer stack. "
          "If the layer to be added has no alpha channel, it must be added at position 0. The "
          "layer type must be compatible with the image base type.",
          ROWS (add_layer_args), NONE, image_add_layer_invoker),
  RECORD ("vesk_image_remove_layer", "Remove the specified layer from the image.",
          "This procedure removes the specified layer from the image. If the layer doesn't exist, "
          "an error is returned. If there are no layers left in the image, this call will fail. "
          "If this layer is the last layer remaining, the image will become empty and have no "
          "active layer.",
          ROWS (image_layer_args), NONE, image_remove_layer_invoker),
  RECORD ("vesk_image_add_layer_mask", "Add a layer mask to the specified layer.",
          "This procedure adds a layer mask to the specified layer. Layer masks serve as an "
          "additional alpha channel for a layer. This procedure will fail if a number of "
          "prerequisites aren't met. The layer cannot already have a layer mask. The specified "
          "mask must exist and have the same dimensions as the layer. Both the mask and the "
          "layer must have been created for use with the specified image.",
          ROWS (add_layer_mask_args), NONE, image_add_layer_mask_invoker),
  RECORD ("vesk_image_remove_layer_mask", "Remove the specified layer mask from the layer.",
          "This procedure removes the specified layer mask from the layer. If the mask doesn't "
          "exist, an error is returned.",
          ROWS (remove_layer_mask_args), NONE, image_remove_layer_mask_invoker),
  RECORD ("vesk_image_raise_channel", "Raise the specified channel in the image's channel stack",
          "This procedure raises the specified channel one step in the existing channel stack. "
          "It will not move the channel if there is no channel above it.",
          ROWS (image_channel_args), NONE, image_raise_channel_invoker),
  RECORD ("vesk_image_lower_channel", "Lower the specified layer in the image's layer stack",
          "This procedure lowers the specified layer one step in the existing layer stack. It "
          "will not move the layer if there is no layer below it, or the layer has no alpha "
          "channel.",
          ROWS (image_layer_args), NONE, image_lower_channel_invoker),
  RECORD ("vesk_image_add_channel", "Add the specified channel to the image.",
          "This procedure adds the specified channel to the image. The position channel is not "
          "currently used, so the channel is always inserted at the top of the channel stack.",
          ROWS (add_channel_args), NONE, image_add_channel_invoker),
  RECORD ("vesk_image_remove_channel", "Remove the specified channel from the image.",
          "This procedure removes the specified channel from the image. If the channel doesn't "
          "exist, an error is returned.",
          ROWS (image_channel_args), NONE, image_remove_channel_invoker),
  RECORD ("vesk_image_active_drawable", "Get the image's active drawable",
          "This procedure returns the ID of the image's active drawable. This can be either a "
          "layer, a channel, or a layer mask. The active drawable is specified by the active "
          "image channel. If that is -1, then by the active image layer. If the active image "
          "layer has a layer mask and the layer mask is in edit mode, then the layer mask is the "
          "active drawable.",
          ROWS (image_arg), ROWS (active_drawable_out), image_active_drawable_invoker),
  RECORD ("vesk_image_base_type", "Get the base type of the image.",
          "This procedure returns the image's base type. Layers in the image must be of this "
          "subtype, but can have an optional alpha channel.",
          ROWS (image_arg), ROWS (base_type_out), image_base_type_invoker),
  RECORD ("vesk_image_get_cmap", "Returns the image's colormap",
          "This procedure returns an actual pointer to the image's colormap, as well as the "
          "number of bytes contained in the colormap. The actual number of colors in the "
          "transmitted colormap will be \"num_bytes\" / 3. If the image is not of base type "
          "INDEXED, this pointer will be NULL.",
          ROWS (image_arg), ROWS (get_cmap_out), image_get_cmap_invoker),
  RECORD ("vesk_image_set_cmap", "Sets the entries in the image's colormap.",
          "This procedure sets the entries in the specified image's colormap. The number of "
          "entries is specified by the \"num_bytes\" parameter and corresponds to the number of "
          "INT8 triples that must be contained in the \"cmap\" array. The actual number of "
          "colors in the transmitted colormap is \"num_bytes\" / 3.",
          ROWS (set_cmap_args), NONE, image_set_cmap_invoker),
  RECORD ("vesk_image_enable_undo", "Enable the image's undo stack.",
          "This procedure enables the image's undo stack, allowing subsequent operations to store "
          "their undo steps. This is generally called in conjunction with "
          "'vesk_image_disable_undo' to temporarily disable an image undo stack.",
          ROWS (image_arg), ROWS (enabled_out), image_enable_undo_invoker),
  RECORD ("vesk_image_disable_undo", "Disable the image's undo stack.",
          "This procedure disables the image's undo stack, allowing subsequent operations to "
          "ignore their undo steps. This is generally called in conjunction with "
          "'vesk_image_enable_undo' to temporarily disable an image undo stack.",
          ROWS (image_arg), ROWS (disabled_out), image_disable_undo_invoker),
  RECORD ("vesk_image_freeze_undo", "Freeze the image's undo stack.",
          "This procedure freezes the image's undo stack, allowing subsequent operations to "
          "ignore their undo steps. This is generally called in conjunction with "
          "'vesk_image_thaw_undo' to temporarily disable an image undo stack.",
          ROWS (image_arg), ROWS (frozen_out), image_freeze_undo_invoker),
  RECORD ("vesk_image_thaw_undo", "Thaw the image's undo stack.",
          "This procedure thaws the image's undo stack, allowing subsequent operations to store "
          "their undo steps. This is generally called in conjunction with "
          "'vesk_image_freeze_undo' to temporarily freeze an image undo stack.",
          ROWS (image_arg), ROWS (thawed_out), image_thaw_undo_invoker),
  RECORD ("vesk_image_clean_all", "Set the image dirty count to 0.",
          "This procedure sets the specified image's dirty count to 0, allowing operations to "
          "occur without having a 'dirtied' image. This is especially useful for creating and "
          "loading images which should not initially be considered dirty, even though layers "
          "must be created, filled, and installed in the image.",
          ROWS (image_arg), NONE, image_clean_all_invoker),
  RECORD ("vesk_image_floating_selection", "Return the floating selection of the image.",
          "This procedure returns the image's floating selection, if it exists. If it doesn't "
          "exist, -1 is returned as the layer ID.",
          ROWS (image_arg), ROWS (floating_sel_out), image_floating_selection_invoker),
  RECORD ("vesk_image_floating_sel_attached_to", "Return the drawable the floating selection is attached to.",
          "This procedure returns the drawable the image's floating selection is attached to, "
          "if it exists. If it doesn't exist, -1 is returned as the drawable ID.",
          ROWS (image_arg), ROWS (attached_to_out), image_floating_sel_attached_to_invoker),
  RECORD ("vesk_image_thumbnail", "Get a thumbnail of an image.",
          "This function gets data from which a thumbnail of an image preview can be created. "
          "Maximum x or y dimension is 128 pixels. The pixels are returned in the RGB[A] format.",
          ROWS (thumbnail_args), ROWS (thumbnail_out), image_thumbnail_invoker),
  RECORD ("vesk_image_width", "Return the width of the image",
          "This procedure returns the image's width. This value is independent of any of the "
          "layers in this image. This is the \"canvas\" width.",
          ROWS (image_arg), ROWS (width_out), image_width_invoker),
  RECORD ("vesk_image_height", "Return the height of the image",
          "This procedure returns the image's height. This value is independent of any of the "
          "layers in this image. This is the \"canvas\" height.",
          ROWS (image_arg), ROWS (height_out), image_height_invoker),
  RECORD ("vesk_image_get_active_layer", "Returns the specified image's active layer.",
          "If there is an active layer, its ID will be returned, otherwise, -1. If a channel is "
          "currently active, then no layer will be. If a layer mask is active, then this will "
          "return the associated layer.",
          ROWS (image_arg), ROWS (active_layer_out), image_get_active_layer_invoker),
  RECORD ("vesk_image_set_active_layer", "Sets the specified image's active layer.",
          "If the layer exists, it is set as the active layer in the image. Any previous active "
          "layer or channel is set to inactive. An exception is a previously existing floating "
          "selection, in which case this procedure will return an execution error.",
          ROWS (set_active_layer_args), NONE, image_set_active_layer_invoker),
  RECORD ("vesk_image_get_active_channel", "Returns the specified image's active channel.",
          "If there is an active channel, this will return the channel ID, otherwise, -1.",
          ROWS (image_arg), ROWS (active_channel_out), image_get_active_channel_invoker),
  RECORD ("vesk_image_set_active_channel", "Sets the specified image's active channel.",
          "If the channel exists, it is set as the active channel in the image. Any previous "
          "active channel or channel is set to inactive. An exception is a previously existing "
          "floating selection, in which case this procedure will return an execution error.",
          ROWS (set_active_channel_args), NONE, image_set_active_channel_invoker),
  RECORD ("vesk_image_get_selection", "Returns the specified image's selection.",
          "This will always return a valid ID for a selection -- which is represented as a "
          "channel internally.",
          ROWS (image_arg), ROWS (selection_out), image_get_selection_invoker),
  RECORD ("vesk_image_get_component_active", "Returns if the specified image's image component is active.",
          "This procedure returns if the specified image's image component (i.e. Red, Green, "
          "Blue intensity channels in an RGB image) is active or inactive -- whether or not it "
          "can be modified. If the specified component is not valid for the image type, an error "
          "is returned.",
          ROWS (get_component_args), ROWS (component_active_out), image_get_component_active_invoker),
  RECORD ("vesk_image_set_component_active", "Sets if the specified image's image component is active.",
          "This procedure sets if the specified image's image component (i.e. Red, Green, Blue "
          "intensity channels in an RGB image) is active or inactive -- whether or not it can be "
          "modified. If the specified component is not valid for the image type, an error is "
          "returned.",
          ROWS (set_component_active_args), NONE, image_set_component_active_invoker),
  RECORD ("vesk_image_get_component_visible", "Returns if the specified image's image component is visible.",
          "This procedure returns if the specified image's image component (i.e. Red, Green, "
          "Blue intensity channels in an RGB image) is visible or invisible -- whether or not it "
          "can be seen. If the specified component is not valid for the image type, an error is "
          "returned.",
          ROWS (get_component_args), ROWS (component_visible_out), image_get_component_visible_invoker),
  RECORD ("vesk_image_set_component_visible", "Sets if the specified image's image component is visible.",
          "This procedure sets if the specified image's image component (i.e. Red, Green, Blue "
          "intensity channels in an RGB image) is visible or invisible -- whether or not it can "
          "be seen. If the specified component is not valid for the image type, an error is "
          "returned.",
          ROWS (set_component_visible_args), NONE, image_set_component_visible_invoker),
  RECORD ("vesk_image_get_filename", "Returns the specified image's filename.",
          "This procedure returns the specified image's filename--if it was loaded or has since "
          "been saved. Otherwise, returns \"Untitled\".",
          ROWS (image_arg), ROWS (filename_out), image_get_filename_invoker),
  RECORD ("vesk_image_set_filename", "Sets the specified image's filename.",
          "This procedure sets the specified image's filename.",
          ROWS (set_filename_args), NONE, image_set_filename_invoker),
  RECORD ("vesk_image_get_resolution", "Returns the specified image's resolution.",
          "This procedure returns the specified image's resolution in dots per inch. This value "
          "is independent of any of the layers in this image.",
          ROWS (image_arg), ROWS (resolution_out), image_get_resolution_invoker),
  RECORD ("vesk_image_set_resolution", "Sets the specified image's resolution.",
          "This procedure sets the specified image's resolution in dots per inch. This value is "
          "independent of any of the layers in this image. No scaling or resizing is performed.",
          ROWS (set_resolution_args), NONE, image_set_resolution_invoker),
  RECORD ("vesk_image_get_unit", "Returns the specified image's unit.",
          "This procedure returns the specified image's unit. This value is independent of any "
          "of the layers in this image. See the vesk_unit_* procedure definitions for the valid "
          "range of unit IDs and a description of the unit system.",
          ROWS (image_arg), ROWS (unit_out), image_get_unit_invoker),
  RECORD ("vesk_image_set_unit", "Sets the specified image's unit.",
          "This procedure sets the specified image's unit. No scaling or resizing is performed. "
          "This value is independent of any of the layers in this image. See the vesk_unit_* "
          "procedure definitions for the valid range of unit IDs and a description of the unit "
          "system; pixels (0) are not a valid image unit.",
          ROWS (set_unit_args), NONE, image_set_unit_invoker),
  RECORD ("vesk_image_get_layer_by_tattoo", "Find a layer with a given tattoo in an image.",
          "This procedure returns the layer with the given tattoo in the specified image.",
          ROWS (tattoo_args), ROWS (tattoo_layer_out), image_get_layer_by_tattoo_invoker),
  RECORD ("vesk_image_get_channel_by_tattoo", "Find a channel with a given tattoo in an image.",
          "This procedure returns the channel with the given tattoo in the specified image.",
          ROWS (tattoo_args), ROWS (tattoo_channel_out), image_get_channel_by_tattoo_invoker),
};

// The record an invoker answers with, by its name.
static ProcRecord *image_proc (const char *name)
{
  // A linear search is run for each reply. The address of the table entry itself is returned, so
  // the reference in the loop must not become a copy.
  for (ProcRecord &record : image_procs)
    if (std::strcmp (record.name, name) == 0)
      return &record;
  // Reached when an invoker's string has no record, which is a programming error and not a
  // caller's mistake. The null return is there for builds with GLib assertions compiled out.
  g_assert_not_reached ();
  return nullptr;
}

// Image, then one object of the image's stacks: both found or failure.
static Argument *layer_move (Argument *args, const char *name,
                             VeskLayer *(*move) (VeskImage *, VeskLayer *))
{
  // The flag starts as TRUE and is handed to each lookup in turn, so one test afterwards covers
  // both. The pointers may be used only after that test.
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskLayer *layer = pdb_arg_layer (args, 1, success);
  // The moves report by pointer, and a null result becomes a failed reply. The function passed as
  // move is not called unless both image and layer were found.
  if (success)
    success = move (image, layer) != nullptr;
  return pdb_return (image_proc (name), success);
}

// An undo switch whose value is always 1 on success.
static Argument *undo_switch (Argument *args, const char *name, void (*change) (VeskImage *))
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // The switch itself gives no result, so the reply depends on the image lookup alone.
  if (success)
    change (image);
  Argument *ret = pdb_return (image_proc (name), success);
  if (success)
    pdb_return_int (ret, 1, TRUE);
  return ret;
}

// The component belongs to the image's base type.
static gboolean component_fits (VeskImage *image, int component)
{
  // An RGB image accepts components 0, 1 and 2, a gray image 3 and an indexed image 4. Component 3
  // is thus within COMPONENTS and still wrong for an RGB image. A base type without a case here
  // accepts no component.
  switch (vesk_image_base_type (image))
    {
    case RGB:
      return component == RED_CHANNEL || component == GREEN_CHANNEL || component == BLUE_CHANNEL;
    case GRAY:
      return component == GRAY_CHANNEL;
    case INDEXED:
      return component == INDEXED_CHANNEL;
    default:
      return FALSE;
    }
}

// Reads the two arguments that the four component procedures have in common. The component comes
// back through the reference and the image as the result; neither is meaningful unless success is
// still TRUE afterwards.
static VeskImage *component_args (Argument *args, int &component, gboolean &success)
{
  VeskImage *image = pdb_arg_image (args, 0, success);
  // The enum helper gets the flag too, so a number outside the five components fails here, before
  // the base type is looked at.
  component = pdb_arg_enum (args, 1, COMPONENTS, success);
  // The flag is tested first so that component_fits, which reads the image, does not run when the
  // image lookup has failed.
  if (success && !component_fits (image, component))
    success = FALSE;
  return image;
}

// The layer's pixel kind matches the image's base type.
static gboolean layer_fits (VeskImage *image, VeskLayer *layer)
{
  // The three predicates below ask about drawables, so the layer is viewed as one first.
  VeskDrawable *drawable = VESK_DRAWABLE (layer);
  // The base type selects a single test, so a gray layer fails on an RGB image instead of being
  // converted. An unknown base type refuses every layer.
  switch (vesk_image_base_type (image))
    {
    case RGB:
      return vesk_drawable_color (drawable);
    case GRAY:
      return vesk_drawable_gray (drawable);
    case INDEXED:
      return vesk_drawable_indexed (drawable);
    default:
      return FALSE;
    }
}

// Invokers.

static void collect_image (gpointer image, gpointer data)
{
  // The untyped data must point to a vector of gint32, as list_images_invoker passes it. The
  // callback appends one ID per image and so keeps the order in which the set visits them.
  static_cast<std::vector<gint32> *> (data)->push_back (pdb_image_to_id (image));
}

// Takes no arguments and has nothing that can fail, hence the unnamed parameter and the fixed TRUE
// in the reply.
static Argument *list_images_invoker (Argument *)
{
  std::vector<gint32> ids;
  // The set may not exist yet. The list then stays empty, and the call still succeeds with a count
  // of 0.
  if (open_images)
    vesk_set_foreach (open_images, collect_image, &ids);
  // The set answers the newest first; plug-ins get the oldest first.
  std::vector<gint32> oldest_first (ids.rbegin (), ids.rend ());
  Argument *ret = pdb_return (image_proc ("vesk_list_images"), TRUE);
  // A single call for both value rows. If the set visits images 7, 5 and 2, the caller receives
  // the count 3 and then 2, 5, 7.
  pdb_return_int32_array (ret, 1, oldest_first.data (), static_cast<int> (oldest_first.size ()));
  return ret;
}

// Checks type and size before anything is created, then treats a null image from vimage_new as a
// failure too. An image is created only when all three arguments have passed.
static Argument *image_new_invoker (Argument *args)
{
  gboolean success = TRUE;
  int width = pdb_arg_int (args, 0);
  int height = pdb_arg_int (args, 1);
  // The limit 3 covers the types 0 to 2 listed in image_new_args.
  int type = pdb_arg_enum (args, 2, 3, success);
  // Each side must be at least 1; a 0 × 50 image is refused just like one with a negative side.
  if (width <= 0 || height <= 0)
    success = FALSE;
  VeskImage *image = nullptr;
  if (success)
    {
      image = vimage_new (width, height, type);
      success = image != nullptr;
    }
  Argument *ret = pdb_return (image_proc ("vesk_image_new"), success);
  // The new image goes back at slot 1. On failure the pointer may be null, which is why the flag
  // guards it.
  if (success)
    pdb_return_image (ret, 1, image);
  return ret;
}

// The reply carries no value, only success or failure. The call can fail at the image lookup, at
// the size test or in the model's own resize, whose result replaces the flag.
static Argument *image_resize_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int new_width = pdb_arg_int (args, 1);
  int new_height = pdb_arg_int (args, 2);
  // Sizes are tested even if the image lookup has failed already. That does no harm, since the
  // flag can go from TRUE to FALSE here but not back.
  if (new_width <= 0 || new_height <= 0)
    success = FALSE;
  if (success)
    {
      // Set before the work starts and only for valid arguments, so a refused call leaves the
      // cursors alone.
      vesk_add_busy_cursors_until_idle ();
      success = vesk_image_resize (image, new_width, new_height, pdb_arg_int (args, 3),
                                   pdb_arg_int (args, 4));
    }
  return pdb_return (image_proc ("vesk_image_resize"), success);
}

// Differs from the resize in having no offsets: the two sizes are all the model gets beside the
// image.
static Argument *image_scale_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int new_width = pdb_arg_int (args, 1);
  int new_height = pdb_arg_int (args, 2);
  // The sizes must be positive before the model sees them; an image scaled to 0 in either
  // direction would have no pixels left.
  if (new_width <= 0 || new_height <= 0)
    success = FALSE;
  if (success)
    {
      // Placed ahead of the scaling, so that the pointer can show the wait before the work begins.
      vesk_add_busy_cursors_until_idle ();
      success = vesk_image_scale (image, new_width, new_height);
    }
  return pdb_return (image_proc ("vesk_image_scale"), success);
}

static Argument *image_delete_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // An image that windows show belongs to them: releasing it here would
  // destroy it under their feet.
  if (success && image->display_count > 0)
    success = FALSE;
  // With a display count of 0 the release may destroy the image. Nothing after this line may read
  // it, and the reply below uses just the record and the flag.
  if (success)
    vimage_release (image);
  return pdb_return (image_proc ("vesk_image_delete"), success);
}

static Argument *image_free_shadow_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // No check is made for whether there is a shadow to free; the reply says only whether the image
  // was found.
  if (success)
    vesk_image_free_shadow (image);
  return pdb_return (image_proc ("vesk_image_free_shadow"), success);
}

// Turns a stack of the image into IDs, first node first, so the caller sees the list's own order.
// It serves both the layers and the channels: the untyped node data is read as a drawable, which
// requires the drawable to sit at the start of both kinds of object. An empty list gives an empty
// vector.
static std::vector<gint32> drawable_ids (GSList *list)
{
  std::vector<gint32> ids;
  for (GSList *l = list; l; l = l->next)
    ids.push_back (drawable_ID (static_cast<VeskDrawable *> (l->data)));
  return ids;
}

// The reply can be built before the list is read because the image lookup is the one step that can
// fail. An image without layers succeeds with a count of 0.
static Argument *image_get_layers_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_layers"), success);
  if (success)
    {
      std::vector<gint32> ids = drawable_ids (image->layers);
      // The vector stays alive across this call, as the pointer from data would dangle once it is
      // gone.
      pdb_return_int32_array (ret, 1, ids.data (), static_cast<int> (ids.size ()));
    }
  return ret;
}

// Works like the layer list but walks image->channels. Anything that the image keeps outside that
// list does not show up in the reply.
static Argument *image_get_channels_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_channels"), success);
  if (success)
    {
      std::vector<gint32> ids = drawable_ids (image->channels);
      pdb_return_int32_array (ret, 1, ids.data (), static_cast<int> (ids.size ()));
    }
  return ret;
}

// Succeeds for each valid image. Whether a channel was active before is neither asked nor
// reported, so repeating the call gives the same reply.
static Argument *image_unset_active_channel_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  if (success)
    vesk_image_unset_active_channel (image);
  return pdb_return (image_proc ("vesk_image_unset_active_channel"), success);
}

// Finding no layer is an ordinary answer here and not a failure: the flag is left alone, and the
// null pointer goes on to pdb_return_drawable. The merge invokers below treat a null layer the
// other way.
static Argument *image_pick_correlate_layer_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskLayer *layer = nullptr;
  // Guarded because the model call reads the image. Without a valid image the layer stays null and
  // the reply is a failed one.
  if (success)
    layer = vesk_image_pick_correlate_layer (image, pdb_arg_int (args, 1), pdb_arg_int (args, 2));
  Argument *ret = pdb_return (image_proc ("vesk_image_pick_correlate_layer"), success);
  if (success)
    pdb_return_drawable (ret, 1, layer);
  return ret;
}

// This invoker and the next three differ in two things, the record they answer with and the model
// function they pass on. Lookups, the test and the reply are all in layer_move.
static Argument *image_raise_layer_invoker (Argument *args)
{
  return layer_move (args, "vesk_image_raise_layer", vesk_image_raise_layer);
}

static Argument *image_lower_layer_invoker (Argument *args)
{
  return layer_move (args, "vesk_image_lower_layer", vesk_image_lower_layer);
}

// The function pointer must have the form that layer_move expects: image and layer in, a layer
// pointer out, with null meaning that the move failed.
static Argument *image_raise_layer_to_top_invoker (Argument *args)
{
  return layer_move (args, "vesk_image_raise_layer_to_top", vesk_image_raise_layer_to_top);
}

static Argument *image_lower_layer_to_bottom_invoker (Argument *args)
{
  return layer_move (args, "vesk_image_lower_layer_to_bottom", vesk_image_lower_layer_to_bottom);
}

// The merge type is checked before the image is touched. After the merge the flag is set from the
// result, so the layer returned at slot 1 is not null.
static Argument *image_merge_visible_layers_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int merge_type = pdb_arg_enum (args, 1, MERGE_TYPES, success);
  VeskLayer *layer = nullptr;
  if (success)
    {
      layer = vesk_image_merge_visible_layers (image, merge_type);
      // A null layer means there was no merge result, and the caller gets a failed reply instead
      // of a successful one without a layer.
      success = layer != nullptr;
    }
  Argument *ret = pdb_return (image_proc ("vesk_image_merge_visible_layers"), success);
  if (success)
    pdb_return_drawable (ret, 1, layer);
  return ret;
}

// Needs three valid arguments, all gathered under the one flag. merge_layer is the layer that goes
// in and layer the one that comes out; the reply must carry the second, since the first may no
// longer belong to the image after the merge.
static Argument *image_merge_down_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskLayer *merge_layer = pdb_arg_layer (args, 1, success);
  int merge_type = pdb_arg_enum (args, 2, MERGE_TYPES, success);
  VeskLayer *layer = nullptr;
  if (success)
    {
      layer = vesk_image_merge_down (image, merge_layer, merge_type);
      // Failure in the model is told apart from success by the pointer alone, as in the other two
      // merging procedures.
      success = layer != nullptr;
    }
  Argument *ret = pdb_return (image_proc ("vesk_image_merge_down"), success);
  if (success)
    pdb_return_drawable (ret, 1, layer);
  return ret;
}

// Takes no merge type, so the image lookup is the sole check before the model is called. The
// result is handled as for the merges: null fails, and a layer goes back at slot 1.
static Argument *image_flatten_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskLayer *layer = nullptr;
  if (success)
    {
      layer = vesk_image_flatten (image);
      success = layer != nullptr;
    }
  Argument *ret = pdb_return (image_proc ("vesk_image_flatten"), success);
  if (success)
    pdb_return_drawable (ret, 1, layer);
  return ret;
}

static Argument *image_add_layer_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskLayer *layer = pdb_arg_layer (args, 1, success);
  // Values below -1 are raised to -1, so -7 and -1 both ask for the top of the stack, while 0 and
  // above pass unchanged. MAX is a macro that may evaluate its argument twice, which is harmless
  // for a plain read like this one.
  int position = MAX (pdb_arg_int (args, 2), -1);
  // The pixel kind is checked here, before the model takes the layer in. The flag comes first in
  // the test because layer_fits reads both the image and the layer.
  if (success && !layer_fits (image, layer))
    success = FALSE;
  // The model can still refuse the layer for reasons of its own, which it shows by returning null.
  if (success)
    success = vesk_image_add_layer (image, layer, position) != nullptr;
  return pdb_return (image_proc ("vesk_image_add_layer"), success);
}

// TRUE when the image's floating selection is attached to the drawable
// (or, for a layer, to its mask).  Taking the target out of its image would
// leave the float pointing at a drawable that the undo history alone keeps,
// and frees when its step goes.
static bool floating_sel_target_of (VeskImage *image, VeskDrawable *drawable)
{
  // A null image is allowed and counts as having no floating selection, so the answer is then
  // false.
  VeskLayer *floating = image ? vesk_image_floating_sel (image) : nullptr;
  if (!floating || !floating->fs.drawable)
    return false;
  // Identity is decided by address: the float holds a pointer to its target, so the very same
  // drawable object must be passed in.
  if (floating->fs.drawable == drawable)
    return true;
  // The mask is reached through its layer because removing the layer takes the mask along. The
  // kind is checked before the cast, and the mask's existence before its drawable is addressed.
  // For a channel, or a layer without a mask, the search ends with false.
  if (VESK_IS_LAYER (drawable) && VESK_LAYER (drawable)->mask)
    return floating->fs.drawable == &VESK_LAYER (drawable)->mask->channel.drawable;
  return false;
}

static Argument *image_remove_layer_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskLayer *layer = pdb_arg_layer (args, 1, success);
  // Refused before the model is called, so the image stays as it was. The caller has to deal with
  // the floating selection first and can then repeat the call.
  if (success && floating_sel_target_of (image, &layer->drawable))
    success = FALSE;
  // The result of the removal is not looked at; past the checks above, the reply is a success.
  if (success)
    vesk_image_remove_layer (image, layer);
  return pdb_return (image_proc ("vesk_image_remove_layer"), success);
}

// Passes three looked-up objects to the model. No sizes are compared here; a refusal by the model
// comes back as null and turns into a failed reply.
static Argument *image_add_layer_mask_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskLayer *layer = pdb_arg_layer (args, 1, success);
  // Uses the lookup for layer masks and not the one for channels, so the pointer has the type that
  // the model call needs.
  VeskLayerMask *mask = pdb_arg_layer_mask (args, 2, success);
  if (success)
    success = vesk_image_add_layer_mask (image, layer, mask) != nullptr;
  return pdb_return (image_proc ("vesk_image_add_layer_mask"), success);
}

// The mode is an enumeration checked against MASK_APPLY_MODES, so the model gets 0 or 1. The mask
// itself is not an argument; it is taken from the layer.
static Argument *image_remove_layer_mask_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskLayer *layer = pdb_arg_layer (args, 1, success);
  int mode = pdb_arg_enum (args, 2, MASK_APPLY_MODES, success);
  // The mask must be tested before the address of its drawable is formed. Only the mask is
  // compared with the float's target: a float attached to the layer itself does not stand in the
  // way, because the layer stays in the image.
  if (success && layer->mask
      && floating_sel_target_of (image, &layer->mask->channel.drawable))
    success = FALSE;
  if (success)
    vesk_image_remove_layer_mask (image, layer, mode);
  return pdb_return (image_proc ("vesk_image_remove_layer_mask"), success);
}

// Repeats the steps of layer_move for a channel. It cannot use that helper, whose function pointer
// and lookup are both typed for layers.
static Argument *image_raise_channel_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskChannel *channel = pdb_arg_channel (args, 1, success);
  if (success)
    success = vesk_image_raise_channel (image, channel) != nullptr;
  return pdb_return (image_proc ("vesk_image_raise_channel"), success);
}

// Takes a layer and lowers it, as plug-ins have always found it.
static Argument *image_lower_channel_invoker (Argument *args)
{
  // The first string picks the record for the reply and the function does the work, so the two
  // names differ here on purpose. The record's rows are image_layer_args to match.
  return layer_move (args, "vesk_image_lower_channel", vesk_image_lower_layer);
}

// Has no counterpart to layer_fits: the channel goes to the model without being compared with the
// image's base type.
static Argument *image_add_channel_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskChannel *channel = pdb_arg_channel (args, 1, success);
  // Clamped as for layers: -3 becomes -1, while 0 and above stay as given.
  int position = MAX (pdb_arg_int (args, 2), -1);
  if (success)
    success = vesk_image_add_channel (image, channel, position) != nullptr;
  return pdb_return (image_proc ("vesk_image_add_channel"), success);
}

static Argument *image_remove_channel_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskChannel *channel = pdb_arg_channel (args, 1, success);
  // The same guard as for layers. A channel has no mask of its own, so in floating_sel_target_of
  // just the direct comparison can match.
  if (success && floating_sel_target_of (image, &channel->drawable))
    success = FALSE;
  if (success)
    vesk_image_remove_channel (image, channel);
  return pdb_return (image_proc ("vesk_image_remove_channel"), success);
}

// Here a null drawable is a failure, unlike in the procedures for the active layer and the active
// channel, which pass null on in a successful reply. A plug-in can therefore rely on a drawable
// when this call succeeds.
static Argument *image_active_drawable_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  VeskDrawable *drawable = nullptr;
  if (success)
    {
      drawable = vesk_image_active_drawable (image);
      // Decided before the reply is built, because pdb_return takes the final state of the flag.
      success = drawable != nullptr;
    }
  Argument *ret = pdb_return (image_proc ("vesk_image_active_drawable"), success);
  if (success)
    pdb_return_drawable (ret, 1, drawable);
  return ret;
}

// The base type is read inside the guard, as the image pointer is not usable after a failed
// lookup.
static Argument *image_base_type_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_base_type"), success);
  if (success)
    pdb_return_int (ret, 1, vesk_image_base_type (image));
  return ret;
}

// Works for images of any base type. Without a colormap the call still succeeds and reports 0
// bytes, so callers have to look at the count before the array.
static Argument *image_get_cmap_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_cmap"), success);
  if (success)
    {
      // Never more than the colormap holds, whatever num_cols says.
      int num_bytes = CLAMP (image->num_cols * 3, 0, COLORMAP_SIZE);
      // The count must be forced to 0 when there is no colormap, because num_cols may say
      // otherwise and a null pointer has no bytes to give. With a colormap of 16 colours the count
      // is 48.
      pdb_return_int8_array (ret, 1, image->cmap, image->cmap ? num_bytes : 0);
    }
  return ret;
}

// Checks everything first and changes the image afterwards, so a refused call leaves the old
// colormap whole. An image that is not indexed can be given colours too, and loses its colormap
// when the count is 0.
static Argument *image_set_cmap_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // The cast lets one comparison catch both ends: -1 becomes 4294967295, which is above
  // COLORMAP_SIZE and is refused below.
  guint32 num_bytes = static_cast<guint32> (pdb_arg_int (args, 1));
  const guchar *cmap = static_cast<const guchar *> (pdb_arg_pointer (args, 2));
  if (num_bytes > COLORMAP_SIZE)
    success = FALSE;
  // A count without its bytes cannot be copied.
  if (num_bytes > 0 && !cmap)
    success = FALSE;
  if (success)
    {
      // The new colours replace all the old ones.  An indexed image keeps a
      // colormap even without colours: its pixels index it whatever the count.
      if (num_bytes > 0 || image->base_type == INDEXED)
        {
          // Allocated at full size whatever the count, so the copy below cannot run past the end,
          // and a later call with more colours can reuse the same block.
          if (!image->cmap)
            image->cmap = g_new0 (guchar, COLORMAP_SIZE);
          // Clears what an earlier, longer colormap left behind: when 48 bytes replace 768, the
          // other 720 become 0 instead of keeping old colours.
          std::memset (image->cmap, 0, COLORMAP_SIZE);
          // With a count of 0 the source pointer may be null, and memcpy must not be given a null
          // pointer even for no bytes.
          if (num_bytes > 0)
            std::memcpy (image->cmap, cmap, num_bytes);
        }
      else
        {
          // Reached with no colours and an image that is not indexed. g_free accepts null, so a
          // missing colormap needs no test of its own, and the pointer is reset so that later code
          // does not use the freed block.
          g_free (image->cmap);
          image->cmap = nullptr;
        }
      // Whole colours only: 10 bytes give 3 colours, and the tenth byte lies in the colormap
      // without being counted.
      image->num_cols = static_cast<int> (num_bytes / 3);
      // One changed entry can alter pixels anywhere, so the whole area is redrawn and not a part
      // of it. This comes last, once both the bytes and the count are in place.
      vdisplays_update_area (image, 0, 0, image->width, image->height);
    }
  return pdb_return (image_proc ("vesk_image_set_cmap"), success);
}

// The four undo procedures pass their own name and model function to undo_switch and do nothing
// else. The string and the function must be changed as a pair, since a mismatch would still
// compile.
static Argument *image_enable_undo_invoker (Argument *args)
{
  return undo_switch (args, "vesk_image_enable_undo", vesk_image_enable_undo);
}

static Argument *image_disable_undo_invoker (Argument *args)
{
  return undo_switch (args, "vesk_image_disable_undo", vesk_image_disable_undo);
}

// Freezing and disabling are separate model calls; each has its own counterpart below or above,
// and this layer does not check that the calls come in pairs.
static Argument *image_freeze_undo_invoker (Argument *args)
{
  return undo_switch (args, "vesk_image_freeze_undo", vesk_image_freeze_undo);
}

static Argument *image_thaw_undo_invoker (Argument *args)
{
  return undo_switch (args, "vesk_image_thaw_undo", vesk_image_thaw_undo);
}

// Needs only a valid image, clean or not, and returns no value beside the success.
static Argument *image_clean_all_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  if (success)
    vesk_image_clean_all (image);
  return pdb_return (image_proc ("vesk_image_clean_all"), success);
}

// No floating selection is a normal state, so the null pointer goes to pdb_return_drawable and the
// call succeeds.
static Argument *image_floating_selection_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_floating_selection"), success);
  if (success)
    pdb_return_drawable (ret, 1, vesk_image_floating_sel (image));
  return ret;
}

static Argument *image_floating_sel_attached_to_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_floating_sel_attached_to"), success);
  if (success)
    {
      VeskLayer *floating = vesk_image_floating_sel (image);
      // The target is read through the floating layer, which may not exist; the test keeps the
      // null pointer from being followed. A missing float gives the same null answer as in the
      // procedure above.
      pdb_return_drawable (ret, 1, floating ? floating->fs.drawable : nullptr);
    }
  return ret;
}

// Fits the preview to the image's proportions within the requested size of the longer side, and
// returns its size, its bytes per pixel and its data. The reply is created early, as later exits
// return it as it stands; only an invalid image or a side below 1 makes it a failed one.
static Argument *image_thumbnail_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int req_width = pdb_arg_int (args, 1);
  int req_height = pdb_arg_int (args, 2);
  // This also keeps 0 and negative sizes away from the scaling below.
  if (req_width < 1 || req_height < 1)
    success = FALSE;
  Argument *ret = pdb_return (image_proc ("vesk_image_thumbnail"), success);
  // A side above 128 ends the call here, before a preview is made. The reply keeps the state it
  // was given above, so the size limit is not part of the failure test.
  if (!success || req_width > THUMBNAIL_MAX || req_height > THUMBNAIL_MAX)
    return ret;

  int width = req_width;
  int height = req_height;
  // The longer side of the image takes its requested size and the other one follows from the
  // proportions. A 400 × 200 image asked for at 100 × 100 gives 200 * 100 / 400 = 50, so 100 × 50.
  // The request for the shorter side has no influence. As the derived side cannot exceed the
  // longer one, both stay within THUMBNAIL_MAX. A square image takes the second branch.
  if (image->height < image->width)
    height = static_cast<int> (static_cast<gint64> (image->height) * req_width / image->width);
  else
    width = static_cast<int> (static_cast<gint64> (image->width) * req_height / image->height);
  // Integer division can bring the shorter side down to 0: a 1000 × 2 image at width 100 gives 2 *
  // 100 / 1000 = 0, which is raised to 1 here.
  width = MAX (width, 1);
  height = MAX (height, 1);

  TempBuf *preview = vesk_image_construct_composite_preview (image, width, height);
  // Without a preview there is nothing to fill in, and leaving now avoids reading its fields
  // below.
  if (!preview)
    return ret;
  // Computed from the preview's own sizes and not the requested ones, so the count matches the
  // buffer that is sent. A 100 × 50 preview with 4 bytes per pixel makes 20000.
  int bytes = static_cast<int> (preview->bytes) * preview->width * preview->height;
  pdb_return_int (ret, 1, preview->width);
  pdb_return_int (ret, 2, preview->height);
  pdb_return_int (ret, 3, preview->bytes);
  // This one call serves both the count row and the data row; the count is in bytes.
  pdb_return_int8_array (ret, 4, temp_buf_data (preview), bytes);
  // Must come after the calls above, which read the preview's fields and data. This function owns
  // the preview, so the early exits before its creation have nothing to free.
  temp_buf_free (preview);
  return ret;
}

// Reads the field of the image directly; the layers play no part. The reply is a failed one
// without a value if the image is not found.
static Argument *image_width_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_width"), success);
  if (success)
    pdb_return_int (ret, 1, image->width);
  return ret;
}

static Argument *image_height_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_height"), success);
  if (success)
    pdb_return_int (ret, 1, image->height);
  return ret;
}

// A null layer is passed on as a valid answer, so success here does not promise that there is an
// active layer.
static Argument *image_get_active_layer_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_active_layer"), success);
  if (success)
    pdb_return_drawable (ret, 1, vesk_image_get_active_layer (image));
  return ret;
}

static Argument *image_set_active_layer_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // The layer is looked up by its own ID, independently of the image argument; no comparison
  // between the two is made here.
  VeskLayer *layer = pdb_arg_layer (args, 1, success);
  if (success)
    vesk_image_set_active_layer (image, layer);
  return pdb_return (image_proc ("vesk_image_set_active_layer"), success);
}

// Built like the query for the active layer: null is passed on, and the call fails only for an
// invalid image.
static Argument *image_get_active_channel_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_active_channel"), success);
  if (success)
    pdb_return_drawable (ret, 1, vesk_image_get_active_channel (image));
  return ret;
}

static Argument *image_set_active_channel_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // Must be a channel; the typed lookup shares the flag with the image, so either one failing
  // keeps the model call from running.
  VeskChannel *channel = pdb_arg_channel (args, 1, success);
  if (success)
    vesk_image_set_active_channel (image, channel);
  return pdb_return (image_proc ("vesk_image_set_active_channel"), success);
}

// The selection is kept as the image's mask and goes back as a drawable, which lets plug-ins use
// its ID like that of another drawable.
static Argument *image_get_selection_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_selection"), success);
  if (success)
    pdb_return_drawable (ret, 1, vesk_image_get_mask (image));
  return ret;
}

static Argument *image_get_component_active_invoker (Argument *args)
{
  gboolean success = TRUE;
  int component = 0;
  // One call reads and checks both arguments. component has to exist beforehand because it is
  // filled through a reference.
  VeskImage *image = component_args (args, component, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_component_active"), success);
  // Reduced to exactly 1 or 0, so the caller does not see whatever other nonzero value the model
  // may use for true.
  if (success)
    pdb_return_int (ret, 1, vesk_image_get_component_active (image, component) ? 1 : 0);
  return ret;
}

static Argument *image_set_component_active_invoker (Argument *args)
{
  gboolean success = TRUE;
  int component = 0;
  VeskImage *image = component_args (args, component, success);
  // The state is read as a boolean from argument 2, directly after the two that component_args has
  // used. For an RGB image, components 0 to 2 come this far and 3 or 4 do not.
  if (success)
    vesk_image_set_component_active (image, component, pdb_arg_bool (args, 2));
  return pdb_return (image_proc ("vesk_image_set_component_active"), success);
}

// The same path as for the active state, with the visible flag of the component in its place. The
// two states are separate, so a component can be queried for each on its own.
static Argument *image_get_component_visible_invoker (Argument *args)
{
  gboolean success = TRUE;
  int component = 0;
  VeskImage *image = component_args (args, component, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_component_visible"), success);
  if (success)
    pdb_return_int (ret, 1, vesk_image_get_component_visible (image, component) ? 1 : 0);
  return ret;
}

static Argument *image_set_component_visible_invoker (Argument *args)
{
  gboolean success = TRUE;
  int component = 0;
  VeskImage *image = component_args (args, component, success);
  // An unfit component has already cleared the flag in component_args, so the model is not asked
  // to hide or show a component that the image lacks.
  if (success)
    vesk_image_set_component_visible (image, component, pdb_arg_bool (args, 2));
  return pdb_return (image_proc ("vesk_image_set_component_visible"), success);
}

static Argument *image_get_filename_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_filename"), success);
  // The filename comes from the model's accessor and not from a field of the image, so what an
  // image without a file reports is decided there.
  if (success)
    pdb_return_string (ret, 1, vesk_image_filename (image));
  return ret;
}

static Argument *image_set_filename_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // This lookup takes the flag, unlike the plain integer ones, so a call without a string can fail
  // before the model is given a null name.
  const char *filename = pdb_arg_string_needed (args, 1, success);
  if (success)
    vesk_image_set_filename (image, filename);
  return pdb_return (image_proc ("vesk_image_set_filename"), success);
}

static Argument *image_get_resolution_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_resolution"), success);
  if (success)
    {
      // Start values for the two results, which the model writes through the pointers. Both are
      // answered together, x at slot 1 and y at slot 2.
      double xres = 0.0, yres = 0.0;
      vesk_image_get_resolution (image, &xres, &yres);
      pdb_return_float (ret, 1, xres);
      pdb_return_float (ret, 2, yres);
    }
  return ret;
}

static Argument *image_set_resolution_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  if (success)
    // Stored as given: no range check, no redraw, no undo.
    vesk_image_set_resolution (image, pdb_arg_float (args, 1), pdb_arg_float (args, 2));
  return pdb_return (image_proc ("vesk_image_set_resolution"), success);
}

// The answer is the unit's number, in the same numbering that image_set_unit_invoker checks.
static Argument *image_get_unit_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Argument *ret = pdb_return (image_proc ("vesk_image_get_unit"), success);
  if (success)
    pdb_return_int (ret, 1, vesk_image_get_unit (image));
  return ret;
}

static Argument *image_set_unit_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int unit = pdb_arg_int (args, 1);
  // Unit 0 stands for pixels, as the record says, and is refused for an image. With five units
  // known, 1 to 4 pass. The count is asked for on each call, so the upper limit follows the units
  // that exist at that moment.
  if (unit < 1 || unit >= vesk_unit_get_number_of_units ())
    success = FALSE;
  if (success)
    vesk_image_set_unit (image, unit);
  return pdb_return (image_proc ("vesk_image_set_unit"), success);
}

// A search without a match is a failed call here, unlike the query for the active layer, which
// succeeds with a null one.
static Argument *image_get_layer_by_tattoo_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int tattoo = pdb_arg_int (args, 1);
  // The tattoo 0 is turned away before the search, even if the image is valid, so it cannot match
  // a layer by chance.
  if (tattoo == 0)
    success = FALSE;
  VeskLayer *layer = nullptr;
  if (success)
    {
      layer = vesk_image_get_layer_by_tattoo (image, tattoo);
      // The flag now says whether a layer was found, which has to be known before the reply is
      // built.
      success = layer != nullptr;
    }
  Argument *ret = pdb_return (image_proc ("vesk_image_get_layer_by_tattoo"), success);
  if (success)
    pdb_return_drawable (ret, 1, layer);
  return ret;
}

// The same steps as for layers, run over the channels. The two lookups are separate, so a tattoo
// that belongs to a layer does not make this call answer with that layer.
static Argument *image_get_channel_by_tattoo_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int tattoo = pdb_arg_int (args, 1);
  if (tattoo == 0)
    success = FALSE;
  VeskChannel *channel = nullptr;
  if (success)
    {
      channel = vesk_image_get_channel_by_tattoo (image, tattoo);
      // Null means that no channel carries the tattoo, and the reply then fails without a value.
      success = channel != nullptr;
    }
  Argument *ret = pdb_return (image_proc ("vesk_image_get_channel_by_tattoo"), success);
  if (success)
    pdb_return_drawable (ret, 1, channel);
  return ret;
}

// Has to run before plug-ins can call these procedures by name. The loop takes references, so the
// database receives the addresses of the static table entries and not of loop copies; those
// entries last as long as the program.
void register_image_procedures ()
{
  for (ProcRecord &record : image_procs)
    procedural_db_register (&record);
}
