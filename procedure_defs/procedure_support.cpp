// Argument reading, ID lookups and value filling shared by the invokers.

#include "procedure_defs/procedure_support.h"

#include "display/vdisplay.h"
#include "model/channel.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"

#include <cstring>

// Gives invokers common ways to read argument cells and fill value cells. Object lookups pass
// through found, which clears the success flag on a miss and never sets it, so an invoker can
// start with TRUE, read several arguments and test once. The setters write plain numbers into
// cells or store new copies made by g_strdup or copy_block, so results do not depend on the
// caller's buffers.
int pdb_arg_percent (const Argument *args, int i, gboolean &success)
{
  gdouble value = pdb_arg_float (args, i);
  if (!float_in_range (value, 0.0, 100.0))
    {
      success = FALSE;
      return 0;
    }
  // Truncation turns 50 percent, 127.5, into 127, while 0 and 100 map exactly to 0 and 255.
  return pdb_percent_to_byte (value);
}

// The object a lookup found; none clears the flag.
template <typename Object>
static Object *found (Object *object, gboolean &success)
{
  if (!object)
    success = FALSE;
  return object;
}

VeskImage *pdb_arg_image (const Argument *args, int i, gboolean &success)
{
  GObject *object = pdb_id_to_image (pdb_arg_int (args, i));
  // The ID may lead to an object of another kind, so the type is tested before the cast.
  return found (object && VESK_IS_IMAGE (object) ? VESK_IMAGE (object) : nullptr, success);
}

VeskDrawable *pdb_arg_drawable (const Argument *args, int i, gboolean &success)
{
  return found (vesk_drawable_get_by_ID (pdb_arg_int (args, i)), success);
}

VeskLayer *pdb_arg_layer (const Argument *args, int i, gboolean &success)
{
  return found (layer_get_by_ID (pdb_arg_int (args, i)), success);
}

VeskChannel *pdb_arg_channel (const Argument *args, int i, gboolean &success)
{
  return found (channel_get_by_ID (pdb_arg_int (args, i)), success);
}

VeskLayerMask *pdb_arg_layer_mask (const Argument *args, int i, gboolean &success)
{
  return found (layer_mask_get_by_ID (pdb_arg_int (args, i)), success);
}

VDisplay *pdb_arg_display (const Argument *args, int i, gboolean &success)
{
  return found (vdisplay_get_by_ID (pdb_arg_int (args, i)), success);
}

void pdb_return_string (Argument *ret, int i, const char *text)
{
  ret[i].value.pdb_pointer = g_strdup (text);
}

void pdb_return_image (Argument *ret, int i, VeskImage *image)
{
  ret[i].value.pdb_int = image ? pdb_image_to_id (image) : -1;
}

void pdb_return_drawable (Argument *ret, int i, const void *drawable)
{
  ret[i].value.pdb_int
    = drawable ? drawable_ID (static_cast<VeskDrawable *> (const_cast<void *> (drawable))) : -1;
}

static gpointer copy_block (const void *values, gsize bytes)
{
  if (!values || bytes == 0)
    return nullptr;
  gpointer block = g_malloc (bytes);
  std::memcpy (block, values, bytes);
  return block;
}

void pdb_return_int32_array (Argument *ret, int i, const gint32 *values, int n)
{
  // A NULL array or a negative n becomes a count of 0, which keeps count and pointer in step; a
  // negative n would otherwise turn into a huge unsigned size.
  n = values ? MAX (n, 0) : 0;
  ret[i].value.pdb_int = n;
  ret[i + 1].value.pdb_pointer = copy_block (values, sizeof (gint32) * n);
}

void pdb_return_int8_array (Argument *ret, int i, const guint8 *values, int n)
{
  n = values ? MAX (n, 0) : 0;
  ret[i].value.pdb_int = n;
  ret[i + 1].value.pdb_pointer = copy_block (values, n);
}

void pdb_return_float_array (Argument *ret, int i, const gdouble *values, int n)
{
  n = values ? MAX (n, 0) : 0;
  ret[i].value.pdb_int = n;
  ret[i + 1].value.pdb_pointer = copy_block (values, sizeof (gdouble) * n);
}

void pdb_return_string_array (Argument *ret, int i, const char *const *strings, int n)
{
  n = strings ? MAX (n, 0) : 0;
  ret[i].value.pdb_int = n;
  if (n == 0)
    {
      ret[i + 1].value.pdb_pointer = nullptr;
      return;
    }
  // Holds exactly n pointers with no NULL terminator, so readers must go by the count; g_strdup
  // leaves NULL entries NULL.
  char **copy = g_new (char *, n);
  for (int k = 0; k < n; k++)
    copy[k] = g_strdup (strings[k]);
  ret[i + 1].value.pdb_pointer = copy;
}

void pdb_return_color (Argument *ret, int i, const guchar rgb[3])
{
  ret[i].value.pdb_pointer = copy_block (rgb, 3);
}
