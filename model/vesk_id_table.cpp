// Integer IDs of model objects.

#include "model/vesk_id_table.h"

#include "config/vesk_check.h"

// Keeps two links per member that must agree: a hash entry from ID to object, and a heap cell with
// the ID in the object's data. The table holds only a weak reference, so membership does not keep
// an object alive. Adding sets up the cell, the weak reference and the entry together, and
// removing or freeing the table undoes all three. Look-ups by object go through the cell and are
// then checked against the hash.
struct VeskIdTable
{
  GQuark key;
  gint next_id;
  GHashTable *objects;       // ID -> GObject
};

// Finalizing an object that is still a member removes it.
static void vesk_id_table_member_finalized (gpointer data, GObject *object)
{
  VeskIdTable *table = static_cast<VeskIdTable *> (data);
  // Weak notifies run while the object is being disposed, before its data is cleared, so the cell
  // can still be read here.
  gint *cell = static_cast<gint *> (g_object_get_qdata (object, table->key));
  if (cell)
    g_hash_table_remove (table->objects, GINT_TO_POINTER (*cell));
}

static void vesk_id_table_forget (VeskIdTable *table, GObject *object, gint id)
{
  g_hash_table_remove (table->objects, GINT_TO_POINTER (id));
  g_object_weak_unref (object, vesk_id_table_member_finalized, table);
  // Clearing the data frees the cell through the g_free it was stored with, so the ID comes in by
  // value rather than as a pointer to the cell.
  g_object_set_qdata (object, table->key, nullptr);
}

VeskIdTable *vesk_id_table_new (const char *data_key, gint first_id)
{
  vesk_return_val_if_fail (data_key != nullptr, nullptr);

  VeskIdTable *table = g_new0 (VeskIdTable, 1);
  table->key = g_quark_from_string (data_key);
  table->next_id = first_id;
  table->objects = g_hash_table_new (g_direct_hash, g_direct_equal);
  return table;
}

void vesk_id_table_free (VeskIdTable *table)
{
  if (!table)
    return;

  GHashTableIter iter;
  gpointer key, value;
  g_hash_table_iter_init (&iter, table->objects);
  while (g_hash_table_iter_next (&iter, &key, &value))
    {
      GObject *object = G_OBJECT (value);
      // Removing through the iterator is the one way to shrink the hash during the walk without
      // invalidating it.
      g_hash_table_iter_remove (&iter);
      // Without this, an object that outlives the table would call back into freed memory.
      g_object_weak_unref (object, vesk_id_table_member_finalized, table);
      g_object_set_qdata (object, table->key, nullptr);
    }
  g_hash_table_destroy (table->objects);
  g_free (table);
}

gint vesk_id_table_add (VeskIdTable *table, GObject *object)
{
  vesk_return_val_if_fail (table != nullptr, -1);
  vesk_return_val_if_fail (G_IS_OBJECT (object), -1);

  gint existing = vesk_id_table_get_id (table, object);
  if (existing >= 0)
    return existing;
  // Stopping one short of G_MAXINT keeps the increment below from overflowing.
  vesk_return_val_if_fail (table->next_id < G_MAXINT, -1);

  gint *cell = g_new (gint, 1);
  *cell = table->next_id++;
  g_object_set_qdata_full (object, table->key, cell, g_free);
  g_object_weak_ref (object, vesk_id_table_member_finalized, table);
  g_hash_table_insert (table->objects, GINT_TO_POINTER (*cell), object);
  return *cell;
}

void vesk_id_table_remove (VeskIdTable *table, GObject *object)
{
  vesk_return_if_fail (table != nullptr);
  vesk_return_if_fail (G_IS_OBJECT (object));

  gint id = vesk_id_table_get_id (table, object);
  if (id >= 0)
    vesk_id_table_forget (table, object, id);
}

gint vesk_id_table_get_id (VeskIdTable *table, GObject *object)
{
  if (!table || !object)
    return -1;
  gint *cell = static_cast<gint *> (g_object_get_qdata (object, table->key));
  // A cell alone does not prove membership: the entry under its ID must lead back to this very
  // object.
  if (!cell || g_hash_table_lookup (table->objects, GINT_TO_POINTER (*cell)) != object)
    return -1;
  return *cell;
}

GObject *vesk_id_table_lookup (VeskIdTable *table, gint id)
{
  if (!table)
    return nullptr;
  return static_cast<GObject *> (g_hash_table_lookup (table->objects, GINT_TO_POINTER (id)));
}

GObject *vesk_id_table_lookup_typed (VeskIdTable *table, gint id, GType type)
{
  GObject *object = vesk_id_table_lookup (table, id);
  if (object && G_TYPE_CHECK_INSTANCE_TYPE (object, type))
    return object;
  return nullptr;
}

gint vesk_id_table_next_id (VeskIdTable *table)
{
  return table ? table->next_id : -1;
}
