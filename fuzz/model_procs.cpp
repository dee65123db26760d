// Argument cells from a plug-in on the layer, channel, floating-selection,
// drawable, edit and selection procedures: every call of any procedure
// with cells of the declared types, whatever their values and IDs, answers
// its status and values without harm to the image.

#include "fuzz_support.h"

#include "app/app_procs.h"
#include "model/edit_buffer.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"
#include "procedure_defs/channel_cmds.h"
#include "procedure_defs/channel_ops_cmds.h"
#include "procedure_defs/drawable_cmds.h"
#include "procedure_defs/edit_cmds.h"
#include "procedure_defs/floating_sel_cmds.h"
#include "procedure_defs/image_mask_cmds.h"
#include "procedure_defs/layer_cmds.h"
#include "procedures/procedural_db.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Upper bound on calls per input. The loop also ends once the bytes run out, but a call begun
// before that is completed with cells made from zero bytes.
constexpr int max_calls = 24;
// Both the length of the shared byte array and the largest count handed out for it, so the two
// must stay tied.
constexpr int max_array = 8;

void quiet (const gchar *, GLogLevelFlags, const gchar *, gpointer) {}
void quiet_print (const gchar *) {}

void collect (const char *name, GList *, gpointer data)
{
  static_cast<std::vector<std::string> *> (data)->push_back (name);
}

// Sets everything up on the first call and returns the cached list afterwards; a non-empty list
// marks the set-up as done. It must run before any image is made, since vimage_init is called
// here.
const std::vector<std::string> &procedure_names ()
{
  static std::vector<std::string> names;
  if (names.empty ())
    {
      g_log_set_default_handler (quiet, nullptr);
      g_set_print_handler (quiet_print);
      run_without_interface = TRUE;
      vimage_init ();
      procedural_db_init ();
      register_channel_procedures ();
      register_channel_ops_procedures ();
      register_drawable_procedures ();
      register_edit_procedures ();
      register_floating_sel_procedures ();
      register_image_mask_procedures ();
      register_layer_procedures ();
      procedural_db_foreach (collect, &names);
      // Sorting makes a given input byte pick the same procedure whatever order the database is
      // walked in. Registering another procedure shifts the indices, so saved inputs may then
      // exercise different calls.
      std::sort (names.begin (), names.end ());
    }
  return names;
}

using Input = fuzz_support::ByteReader;

// A first byte of 0xf8 or more indexes the table, so the table must keep exactly eight entries:
// 0xfa gives 64. Any other first byte is discarded and the next one is read as signed: 0x10 0xff
// gives -1.
gint32 fuzz_int (Input &in)
{
  static const gint32 special[] = { std::numeric_limits<gint32>::min (),
                                    std::numeric_limits<gint32>::max (), 64, 65, 128, 129,
                                    300, -300 };
  uint8_t b = in.byte ();
  if (b >= 0xf8)
    return special[b - 0xf8];
  return gint32 (int8_t (in.byte ()));
}

// First bytes 0 to 9 pick a special value, NaN and the infinities included. Otherwise the next
// byte, taken as signed, is scaled: 0x20 0x03 gives 4.5, and the range is -192 to 190.5.
double fuzz_float (Input &in)
{
  static const double special[] = { 0.0, 0.5, 50.0, 100.0, 100.5, -1.0, NAN, INFINITY,
                                    -INFINITY, 1e300 };
  uint8_t b = in.byte ();
  if (b < sizeof special / sizeof special[0])
    return special[b];
  return double (int8_t (in.byte ())) * 1.5;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  const std::vector<std::string> &names = procedure_names ();
  Input in{ data, size };

  // Each input gets its own image, so edits made by one run's calls do not carry over into the
  // next.
  VeskImage *image = vimage_new (65, 65, RGB);
  VeskLayer *layer = layer_new (image, 65, 65, RGBA_IMAGE, "Layer", 255, 0);
  vesk_image_add_layer (image, layer, -1);
  VeskLayer *small = layer_new (image, 20, 30, RGB_IMAGE, "Small", 255, 0);
  vesk_image_add_layer (image, small, -1);
  layer_add_mask (small, layer_create_mask (small, 0));
  const guchar red[3] = { 255, 0, 0 };
  VeskChannel *channel = channel_new (image, 65, 65, "Channel", 128, red);
  vesk_image_add_channel (image, channel, 0);

  const gint32 image_ids[] = { pdb_image_to_id (image), -1, 99999 };
  // The IDs are read once, before any call. If a call removes a drawable, later calls go on
  // passing its old ID, which the procedures must also withstand.
  const gint32 drawable_ids[] = { layer->drawable.ID,
                                  small->drawable.ID,
                                  small->mask ? small->mask->channel.drawable.ID : 0,
                                  channel->drawable.ID,
                                  vesk_image_get_mask (image)->drawable.ID,
                                  0,
                                  -1 };

  guchar color[3] = { 1, 2, 3 };
  guchar array[max_array] = { 9, 8, 7, 6, 5, 4, 3, 2 };
  const char *strings[] = { nullptr, "", "name", "Layer" };

  for (int call = 0; call < max_calls && !in.done (); call++)
    {
      const std::string &name = names[in.byte () % names.size ()];
      ProcRecord *proc = procedural_db_lookup (name.c_str ());
      std::vector<Argument> args (size_t (proc->num_args));
      for (int i = 0; i < proc->num_args; i++)
        {
          Argument &a = args[size_t (i)];
          a.arg_type = proc->args[i].arg_type;
          a.value.pdb_pointer = nullptr;
          switch (a.arg_type)
            {
            case PDB_INT32:
              // The integer is drawn even when the array count below replaces it, so such a cell
              // uses up its bytes as well as the count's. A count byte of 20 gives 20 % 9 = 2.
              a.value.pdb_int = fuzz_int (in);
              // An array's count is the caller's promise: keep it true.
              if (i + 1 < proc->num_args && proc->args[i + 1].arg_type == PDB_INT8ARRAY)
                a.value.pdb_int = int (in.byte () % (max_array + 1));
              break;
            case PDB_FLOAT: a.value.pdb_float = fuzz_float (in); break;
            case PDB_STRING: a.value.pdb_pointer = const_cast<char *> (strings[in.byte () % 4]); break;
            case PDB_COLOR: a.value.pdb_pointer = in.byte () & 1 ? color : nullptr; break;
            case PDB_INT8ARRAY: a.value.pdb_pointer = array; break;
            case PDB_IMAGE: a.value.pdb_int = image_ids[in.byte () % 3]; break;
            // Every remaining type gets a drawable ID regardless of kind, so a layer argument may
            // receive a channel's or a mask's ID. A byte of 9 gives index 2, the layer mask.
            default:
              a.value.pdb_int = drawable_ids[in.byte () % (sizeof drawable_ids / sizeof (gint32))];
              break;
            }
        }

      gint nvalues = 0;
      Argument *ret = procedural_db_execute (name.c_str (), args.data (), gint (args.size ()),
                                             &nvalues);
      // The count excludes the status in cell 0, so the results are cells 1 to nvalues.
      if (nvalues != proc->num_values)
        abort ();
      // A failed call must leave its result cells zero, so that no caller takes up a stale ID or
      // pointer.
      if (ret[0].value.pdb_int != PDB_SUCCESS)
        for (int k = 1; k <= nvalues; k++)
          if (ret[k].value.pdb_pointer)
            abort ();

      // What a call made and no image took is the caller's to drop.
      if (ret[0].value.pdb_int == PDB_SUCCESS)
        for (int k = 1; k <= nvalues; k++)
          {
            if (ret[k].arg_type == PDB_LAYER || ret[k].arg_type == PDB_CHANNEL)
              {
                VeskDrawable *made = vesk_drawable_get_by_ID (ret[k].value.pdb_int);
                // A floating reference means nothing has taken ownership yet. Sinking it and then
                // dropping it frees the object, while a drawable the image already owns is left
                // alone.
                if (made && g_object_is_floating (made))
                  g_object_unref (g_object_ref_sink (made));
              }
            else if (ret[k].arg_type == PDB_IMAGE && name == "vesk_channel_ops_duplicate")
              g_object_unref (pdb_id_to_image (ret[k].value.pdb_int));
          }
      // Comes after the clean-up above, which still reads the cells; the extra one is the status.
      procedural_db_destroy_args (ret, nvalues + 1);
    }

  g_object_unref (image);
  // The edit buffer is released separately from the image, so that nothing cut or copied here
  // reaches the next input.
  edit_buffer_free ();
  return 0;
}
