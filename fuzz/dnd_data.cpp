// Drop data as another programme may send it: colours under
// "application/x-color" and drawable IDs under the drawable drag types.
// Whatever arrives, the readers answer a colour, an ID of at most G_MAXINT
// or nothing, and a drawable only when one of that ID exists.

#include "fuzz_support.h"

#include "widgets/vesk_dnd.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <initializer_list>

// Input: one byte that picks the format (8, 16, 32 or another), then the
// data.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool quiet = (fuzz_support::silence (), true);
  (void) quiet;
  if (size < 1 || size > 256)
    return 0;

  static const gint formats[4] = { 8, 16, 32, 7 };
  const gint format = formats[data[0] % 4];
  const guchar *bytes = data + 1;
  const gint length = gint (size - 1);

  guchar r = 0, g = 0, b = 0;
  if (vesk_dnd_color_from_data (bytes, length, format, &r, &g, &b) && (format != 16 || length != 8))
    __builtin_trap ();

  const int ID = vesk_dnd_drawable_ID_from_data (bytes, length, format);
  if (ID < 0 || (ID > 0 && (format != 8 || length > 10)))
    __builtin_trap ();

  for (const GtkTargetEntry *target :
       { &vesk_dnd_layer_target, &vesk_dnd_channel_target, &vesk_dnd_layer_mask_target })
    {
      GtkSelectionData selection {};
      selection.target = gdk_atom_intern_static_string (target->target);
      selection.length = -1;
      gtk_selection_data_set (&selection, selection.target, format, bytes, length);
      if (vesk_dnd_get_drawable_data (&selection))
        __builtin_trap ();   // no drawable exists here
      g_free (selection.data);
    }
  return 0;
}
