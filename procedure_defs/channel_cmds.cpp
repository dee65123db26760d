// The "Channel" procedures: making, copying and deleting channels and the
// properties a plug-in may read and set.

#include "procedure_defs/channel_cmds.h"

#include "model/channel.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "procedure_defs/drawable_cmds.h"
#include "procedure_defs/procedure_support.h"

namespace {

// Offers plug-ins procedures to make, copy and delete channels and to read and set their name,
// visibility, composite method, opacity and colour, and to read their tattoo. Each invoker starts
// with success set to TRUE, lets the argument readers and its own checks clear it, acts only while
// it still holds, and builds the reply with pdb_return. The invokers need the records and the
// records need the invokers, so the records are declared first and defined after the invokers and
// the argument tables. Unlike records filled at run time, these are complete from their
// initializers, and registration only passes on their addresses.
constexpr const char *channel_author = "Vesk developers";
constexpr const char *channel_date = "1995-1998";

// Declared ahead because each invoker takes its record's address, while the record's initializer
// names the invoker. The definitions further down must stay in this same unnamed namespace to be
// the objects declared here.
extern ProcRecord channel_new_proc, channel_copy_proc, channel_delete_proc,
  channel_get_name_proc, channel_set_name_proc, channel_get_visible_proc,
  channel_set_visible_proc, channel_get_show_masked_proc, channel_set_show_masked_proc,
  channel_get_opacity_proc, channel_set_opacity_proc, channel_get_color_proc,
  channel_set_color_proc, channel_get_tattoo_proc;

// Returns the address of the field rather than its value, so one function serves both
// pdb_get_int_field, which reads through it, and pdb_set_int_field, which writes. The pointer is
// good only as long as the channel lives.
int *visible_field (VeskChannel *channel) { return &channel->drawable.visible; }
int *show_masked_field (VeskChannel *channel) { return &channel->show_masked; }

// Makes a channel but does not add it to the image. All arguments are read even after one has
// failed, since success can only go from TRUE to FALSE along the way; nothing is created until all
// have passed.
Argument *channel_new_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int width = pdb_arg_int (args, 1);
  int height = pdb_arg_int (args, 2);
  // A zero or negative side is refused here, so channel_new only gets sizes of at least 1 by 1.
  if (width <= 0 || height <= 0)
    success = FALSE;
  const char *name = pdb_arg_string_needed (args, 3, success);
  int opacity = pdb_arg_percent (args, 4, success);
  // The colour arrives as a bare pointer, and its reader is not given success, so null has to be
  // caught by hand.
  auto *color = static_cast<const guchar *> (pdb_arg_pointer (args, 5));
  if (!color)
    success = FALSE;

  VeskChannel *channel = nullptr;
  if (success)
    {
      channel = channel_new (image, width, height, name, opacity, color);
      // Creation itself may fail, so success is settled again before pdb_return writes it into the
      // reply.
      success = channel != nullptr;
    }
  Argument *ret = pdb_return (&channel_new_proc, success);
  // The return value is set only on success; after a failure there is no channel to hand over.
  if (success)
    pdb_return_drawable (ret, 1, channel);
  return ret;
}

// Follows the path of channel_new_invoker: the copy is made only from a valid channel, a null copy
// turns into a failed call, and the result is not added to an image here.
Argument *channel_copy_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskChannel *channel = pdb_arg_channel (args, 0, success);

  VeskChannel *copy = nullptr;
  if (success)
    {
      copy = channel_copy (channel);
      success = copy != nullptr;
    }
  Argument *ret = pdb_return (&channel_copy_proc, success);
  if (success)
    pdb_return_drawable (ret, 1, copy);
  return ret;
}

// Only a channel that no image holds may be deleted: the image's reference
// is not the caller's to drop.
Argument *channel_delete_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskChannel *channel = pdb_arg_channel (args, 0, success);
  // The success test must come first: after a bad argument the channel pointer may not be
  // followed.
  if (success && drawable_is_attached (&channel->drawable))
    success = FALSE;

  if (success)
    {
      // A new channel is floating until an image takes it; the caller's
      // reference is that one.
      if (g_object_is_floating (channel))
        g_object_ref_sink (channel);
      // Sinking a floating reference leaves the count as it is: a new channel with a count of 1
      // still has 1, now as an ordinary reference, when channel_delete runs. A channel that is no
      // longer floating skips that step, since sinking it would add a reference that nobody drops.
      channel_delete (channel);
    }
  return pdb_return (&channel_delete_proc, success);
}

// The pattern of the getters written out in full: read the channel, build the reply from the
// outcome, then add value 1 only if the channel was valid.
Argument *channel_get_name_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskChannel *channel = pdb_arg_channel (args, 0, success);
  Argument *ret = pdb_return (&channel_get_name_proc, success);
  if (success)
    pdb_return_string (ret, 1, channel_get_name (channel));
  return ret;
}

// Needs both a valid channel and a name; if either is missing the old name stays.
Argument *channel_set_name_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskChannel *channel = pdb_arg_channel (args, 0, success);
  const char *name = pdb_arg_string_needed (args, 1, success);
  if (success)
    channel_set_name (channel, name);
  return pdb_return (&channel_set_name_proc, success);
}

// The shared helper does all the work: pdb_arg_channel tells it how to read the channel and
// visible_field which int to return. The show_masked getter differs only in its record and field
// function.
Argument *channel_get_visible_invoker (Argument *args)
{
  return pdb_get_int_field (&channel_get_visible_proc, args, pdb_arg_channel, visible_field);
}

Argument *channel_set_visible_invoker (Argument *args)
{
  // Only the field function decides what is written, so the record and the field must be paired
  // with care: a mismatch would compile and change the wrong property.
  return pdb_set_int_field (&channel_set_visible_proc, args, pdb_arg_channel, visible_field, true);
}

Argument *channel_get_show_masked_invoker (Argument *args)
{
  return pdb_get_int_field (&channel_get_show_masked_proc, args, pdb_arg_channel, show_masked_field);
}

Argument *channel_set_show_masked_invoker (Argument *args)
{
  return pdb_set_int_field (&channel_set_show_masked_proc, args, pdb_arg_channel, show_masked_field, true);
}

Argument *channel_get_opacity_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskChannel *channel = pdb_arg_channel (args, 0, success);
  Argument *ret = pdb_return (&channel_get_opacity_proc, success);
  // The channel does not store percent; the value is converted on the way out, so that callers see
  // the 0 to 100 the help text promises.
  if (success)
    pdb_return_float (ret, 1, pdb_byte_to_percent (channel->opacity));
  return ret;
}

Argument *channel_set_opacity_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskChannel *channel = pdb_arg_channel (args, 0, success);
  // Reads the percent given by the caller and hands back the int that the channel stores, the same
  // form channel_new_invoker passes to channel_new. A value that is refused clears success.
  int opacity = pdb_arg_percent (args, 1, success);
  // Opacity is written straight into the field, while name and colour go through functions of the
  // channel model. Nothing here redraws a display.
  if (success)
    channel->opacity = opacity;
  return pdb_return (&channel_set_opacity_proc, success);
}

// Returns the channel's colour field as value 1, and leaves the reply without a value when the
// channel is not valid.
Argument *channel_get_color_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskChannel *channel = pdb_arg_channel (args, 0, success);
  Argument *ret = pdb_return (&channel_get_color_proc, success);
  if (success)
    pdb_return_color (ret, 1, channel->colour);
  return ret;
}

Argument *channel_set_color_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskChannel *channel = pdb_arg_channel (args, 0, success);
  auto *color = static_cast<const guchar *> (pdb_arg_pointer (args, 1));
  // A null colour is caught here, before channel_set_color would receive it; as in
  // channel_new_invoker, the pointer reader does not report it.
  if (!color)
    success = FALSE;
  if (success)
    channel_set_color (channel, color);
  return pdb_return (&channel_set_color_proc, success);
}

// There is no matching setter in this group: a plug-in can read a channel's tattoo here but not
// change it.
Argument *channel_get_tattoo_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskChannel *channel = pdb_arg_channel (args, 0, success);
  Argument *ret = pdb_return (&channel_get_tattoo_proc, success);
  if (success)
    pdb_return_int (ret, 1, channel_get_tattoo (channel));
  return ret;
}

// The single argument shared by the delete procedure and all the getters; copying has a row of its
// own only for its description.
ProcArg channel_arg[] = { { PDB_CHANNEL, "channel", "The channel" } };

// Six rows in the order of the indices 0 to 5 in channel_new_invoker. The limits in the texts are
// only descriptions: the invoker does the checking, so both must be changed together.
ProcArg channel_new_args[] = {
  { PDB_IMAGE, "image", "The image to which to add the channel" },
  { PDB_INT32, "width", "The channel width: (width > 0)" },
  { PDB_INT32, "height", "The channel height: (height > 0)" },
  { PDB_STRING, "name", "The channel name" },
  { PDB_FLOAT, "opacity", "The channel opacity: (0 <= opacity <= 100)" },
  { PDB_COLOR, "color", "The channel compositing color" },
};
ProcArg channel_new_out[] = { { PDB_CHANNEL, "channel", "The newly created channel" } };
ProcArg channel_copy_args[] = { { PDB_CHANNEL, "channel", "The channel to copy" } };
ProcArg channel_copy_out[] = { { PDB_CHANNEL, "channel_copy", "The newly copied channel" } };
// The rows with names ending in _row describe what a getter returns, while the set_ tables
// describe what a setter takes: the channel at index 0 and the new value at index 1.
ProcArg name_row[] = { { PDB_STRING, "name", "The channel name" } };
ProcArg set_name_args[] = { { PDB_CHANNEL, "channel", "The channel" },
                            { PDB_STRING, "name", "The new channel name" } };
ProcArg visible_row[] = { { PDB_INT32, "visible", "The channel visibility" } };
ProcArg set_visible_args[] = { { PDB_CHANNEL, "channel", "The channel" },
                               { PDB_INT32, "visible", "The new channel visibility" } };
ProcArg show_masked_row[] = {
  { PDB_INT32, "show_masked", "The channel composite method" }
};
ProcArg set_show_masked_args[] = {
  { PDB_CHANNEL, "channel", "The channel" },
  { PDB_INT32, "show_masked", "The new channel composite method" },
};
ProcArg opacity_row[] = { { PDB_FLOAT, "opacity", "The channel opacity" } };
// The range given here is enforced through pdb_arg_percent in the setter, not by this table.
ProcArg set_opacity_args[] = {
  { PDB_CHANNEL, "channel", "The channel" },
  { PDB_FLOAT, "opacity", "The new channel opacity: (0 <= opacity <= 100)" },
};
ProcArg color_row[] = { { PDB_COLOR, "color", "The channel compositing color" } };
ProcArg set_color_args[] = {
  { PDB_CHANNEL, "channel", "The channel" },
  { PDB_COLOR, "color", "The new channel compositing color" },
};
ProcArg tattoo_row[] = { { PDB_INT32, "tattoo", "The channel tattoo" } };

// Fills a ProcRecord by position, so the order inside the braces must follow the order of the
// struct's fields. It supplies the parts that all channel records share, and a call gives only
// what differs. Help texts split over several lines are joined by the compiler into one string and
// count as one macro argument.
#define CHANNEL_RECORD(var, name, blurb, help, nargs, args, nvals, vals, invoker) \
  ProcRecord var = { name,           blurb,        help,     channel_author,      \
                     channel_author, channel_date, INTERNAL, nargs,               \
                     args,           nvals,        vals,     { { invoker } } }

// The argument count of 6 must match the rows of channel_new_args, and the value count of 1 those
// of channel_new_out; nothing in the macro compares them.
CHANNEL_RECORD (channel_new_proc, "vesk_channel_new", "Create a new channel.",
                "This procedure creates a new channel with the specified width, height, name, "
                "opacity and colour.  It is not added to the image until "
                "vesk_image_add_channel is called on it.",
                6, channel_new_args, 1, channel_new_out, channel_new_invoker);
CHANNEL_RECORD (channel_copy_proc, "vesk_channel_copy", "Copy a channel.",
                "This procedure copies the specified channel and returns the copy, which is "
                "not added to the image.",
                1, channel_copy_args, 1, channel_copy_out, channel_copy_invoker);
// No return values, so the value table is nullptr with a count of 0; the caller learns from the
// status alone whether the channel was refused because an image still holds it.
CHANNEL_RECORD (channel_delete_proc, "vesk_channel_delete", "Delete a channel.",
                "This procedure deletes a channel that is not part of an image; a channel in "
                "an image is removed with vesk_image_remove_channel.",
                1, channel_arg, 0, nullptr, channel_delete_invoker);
CHANNEL_RECORD (channel_get_name_proc, "vesk_channel_get_name",
                "Get the name of the specified channel.",
                "This procedure returns the channel's name.", 1, channel_arg, 1, name_row,
                channel_get_name_invoker);
CHANNEL_RECORD (channel_set_name_proc, "vesk_channel_set_name",
                "Set the name of the specified channel.",
                "This procedure sets the channel's name.", 2, set_name_args, 0, nullptr,
                channel_set_name_invoker);
CHANNEL_RECORD (channel_get_visible_proc, "vesk_channel_get_visible",
                "Get the visibility of the specified channel.",
                "This procedure returns the channel's visibility.", 1, channel_arg, 1,
                visible_row, channel_get_visible_invoker);
// Setters describe two arguments and no values, getters one argument and one value; a new property
// needs one record of each kind.
CHANNEL_RECORD (channel_set_visible_proc, "vesk_channel_set_visible",
                "Set the visibility of the specified channel.",
                "This procedure sets the channel's visibility; the displays are not redrawn.",
                2, set_visible_args, 0, nullptr, channel_set_visible_invoker);
CHANNEL_RECORD (channel_get_show_masked_proc, "vesk_channel_get_show_masked",
                "Get the composite method of the specified channel.",
                "This procedure returns whether the channel shows the masked rather than the "
                "selected area.",
                1, channel_arg, 1, show_masked_row, channel_get_show_masked_invoker);
CHANNEL_RECORD (channel_set_show_masked_proc, "vesk_channel_set_show_masked",
                "Set the composite method of the specified channel.",
                "This procedure sets whether the channel shows the masked rather than the "
                "selected area.",
                2, set_show_masked_args, 0, nullptr, channel_set_show_masked_invoker);
CHANNEL_RECORD (channel_get_opacity_proc, "vesk_channel_get_opacity",
                "Get the opacity of the specified channel.",
                "This procedure returns the channel's opacity, 0 to 100.", 1, channel_arg, 1,
                opacity_row, channel_get_opacity_invoker);
CHANNEL_RECORD (channel_set_opacity_proc, "vesk_channel_set_opacity",
                "Set the opacity of the specified channel.",
                "This procedure sets the channel's opacity, 0 to 100.", 2, set_opacity_args,
                0, nullptr, channel_set_opacity_invoker);
CHANNEL_RECORD (channel_get_color_proc, "vesk_channel_get_color",
                "Get the compositing color of the specified channel.",
                "This procedure returns the channel's compositing colour.", 1, channel_arg, 1,
                color_row, channel_get_color_invoker);
CHANNEL_RECORD (channel_set_color_proc, "vesk_channel_set_color",
                "Set the compositing color of the specified channel.",
                "This procedure sets the channel's compositing colour.", 2, set_color_args, 0,
                nullptr, channel_set_color_invoker);
CHANNEL_RECORD (channel_get_tattoo_proc, "vesk_channel_get_tattoo",
                "Returns the tattoo associated with the specified channel.",
                "This procedure returns the channel's tattoo, a number unique among the "
                "image's layers and channels that lasts across sessions.",
                1, channel_arg, 1, tattoo_row, channel_get_tattoo_invoker);

#undef CHANNEL_RECORD

} // namespace

// Passes the records to the database in a fixed order. No setup is needed before the loop, because
// the records are initialized where they are defined. A new channel procedure has to be added in
// three places: the extern list, a CHANNEL_RECORD line and this list. If it is left out here, the
// code still compiles but this function does not register the procedure.
void register_channel_procedures ()
{
  for (ProcRecord *proc :
       { &channel_new_proc, &channel_copy_proc, &channel_delete_proc, &channel_get_name_proc,
         &channel_set_name_proc, &channel_get_visible_proc, &channel_set_visible_proc,
         &channel_get_show_masked_proc, &channel_set_show_masked_proc,
         &channel_get_opacity_proc, &channel_set_opacity_proc, &channel_get_color_proc,
         &channel_set_color_proc, &channel_get_tattoo_proc })
    procedural_db_register (proc);
}
