#pragma once

// What every invoker of the built-in procedures shares: reading argument
// cells, turning IDs back into objects, and filling value cells.
//
// Lookups take the success flag by reference and clear it when the ID does
// not name an object of the wanted kind; they never show a message.  Value
// setters take the index of the value as the record declares it, counting
// from 1 (cell 0 is the status).  Everything they store is a new copy that
// the value array owns.

#include "procedures/procedural_db.h"

#include <glib.h>

struct VDisplay;
struct VeskChannel;
struct VeskDrawable;
struct VeskImage;
struct VeskLayer;
struct VeskLayerMask;

// Argument cells.
inline gint32 pdb_arg_int (const Argument *args, int i) { return args[i].value.pdb_int; }
inline gdouble pdb_arg_float (const Argument *args, int i) { return args[i].value.pdb_float; }
inline gpointer pdb_arg_pointer (const Argument *args, int i) { return args[i].value.pdb_pointer; }
inline const char *pdb_arg_string (const Argument *args, int i)
{
  return static_cast<const char *> (args[i].value.pdb_pointer);
}
// A non-zero INT32 counts as TRUE; the answer is 0 or 1.
inline gboolean pdb_arg_bool (const Argument *args, int i) { return args[i].value.pdb_int ? TRUE : FALSE; }

// An enumeration value below n, read unsigned so that negatives fail.
inline bool cell_enum_ok (gint32 value, guint32 n) { return static_cast<guint32> (value) < n; }

// lo <= v <= hi, written so that NaN fails.
inline bool float_in_range (double v, double lo, double hi) { return lo <= v && v <= hi; }

// An enumeration argument, checked as cell_enum_ok does.
inline gint32 pdb_arg_enum (const Argument *args, int i, guint32 n_values, gboolean &success)
{
  gint32 value = args[i].value.pdb_int;
  if (!cell_enum_ok (value, n_values))
    success = FALSE;
  return value;
}

// A string the operation needs: NULL clears the flag.
inline const char *pdb_arg_string_needed (const Argument *args, int i, gboolean &success)
{
  const char *text = pdb_arg_string (args, i);
  if (!text)
    success = FALSE;
  return text;
}

// A percentage in 0..100 inclusive (NaN fails) as the core's 0..255 scale,
// truncated toward zero.
int pdb_arg_percent (const Argument *args, int i, gboolean &success);
inline int pdb_percent_to_byte (gdouble percent) { return static_cast<int> (255.0 * percent / 100.0); }
inline gdouble pdb_byte_to_percent (int value) { return 100.0 * value / 255.0; }

// Object lookups.
VeskImage *pdb_arg_image (const Argument *args, int i, gboolean &success);
// Any layer, layer mask or channel, the selection mask included.
VeskDrawable *pdb_arg_drawable (const Argument *args, int i, gboolean &success);
// A layer only (a floating selection is one).
VeskLayer *pdb_arg_layer (const Argument *args, int i, gboolean &success);
// A channel; a layer mask counts as one.
VeskChannel *pdb_arg_channel (const Argument *args, int i, gboolean &success);
// A layer mask only.
VeskLayerMask *pdb_arg_layer_mask (const Argument *args, int i, gboolean &success);
VDisplay *pdb_arg_display (const Argument *args, int i, gboolean &success);

// Value cells.
inline void pdb_return_int (Argument *ret, int i, gint32 value) { ret[i].value.pdb_int = value; }
inline void pdb_return_float (Argument *ret, int i, gdouble value) { ret[i].value.pdb_float = value; }
// A copy of the text (NULL stays NULL).
void pdb_return_string (Argument *ret, int i, const char *text);
// Takes over a string allocated with g_malloc.
inline void pdb_return_string_owned (Argument *ret, int i, char *text) { ret[i].value.pdb_pointer = text; }
// The image's procedure-database ID, -1 for none.
void pdb_return_image (Argument *ret, int i, VeskImage *image);
// The drawable ID of a layer, mask, channel or selection; -1 for none.
void pdb_return_drawable (Argument *ret, int i, const void *drawable);
// Array values: the count goes into cell i, a copy of the n elements into
// cell i + 1 (NULL when n is 0).
void pdb_return_int32_array (Argument *ret, int i, const gint32 *values, int n);
void pdb_return_int8_array (Argument *ret, int i, const guint8 *values, int n);
void pdb_return_float_array (Argument *ret, int i, const gdouble *values, int n);
void pdb_return_string_array (Argument *ret, int i, const char *const *strings, int n);
// A new three-byte block.
void pdb_return_color (Argument *ret, int i, const guchar rgb[3]);

// The value array of the record with the status of the flag (values zero).
inline Argument *pdb_return (ProcRecord *procedure, gboolean success)
{
  return procedural_db_return_args (procedure, success);
}

// The invokers of procedures that read or set one INT32 field of the object
// named by argument 0: lookup finds the object, field gives the address of
// the field in it.
template <typename Object>
using PdbArgLookup = Object *(*) (const Argument *args, int i, gboolean &success);

template <typename Object>
Argument *pdb_get_int_field (ProcRecord *procedure, Argument *args, PdbArgLookup<Object> lookup,
                             int *(*field) (Object *object))
{
  gboolean success = TRUE;
  Object *object = lookup (args, 0, success);
  Argument *ret = pdb_return (procedure, success);
  if (success)
    pdb_return_int (ret, 1, *field (object));
  return ret;
}

// bool01 stores argument 1 as 0 or 1; otherwise it is stored unchanged.
template <typename Object>
Argument *pdb_set_int_field (ProcRecord *procedure, Argument *args, PdbArgLookup<Object> lookup,
                             int *(*field) (Object *object), bool bool01)
{
  gboolean success = TRUE;
  Object *object = lookup (args, 0, success);
  if (success)
    *field (object) = bool01 ? pdb_arg_bool (args, 1) : pdb_arg_int (args, 1);
  return pdb_return (procedure, success);
}
