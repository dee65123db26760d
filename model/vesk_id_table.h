#pragma once

// Integer IDs for model objects that cross the procedure and plug-in
// boundaries.  A table hands out IDs from its first value upwards and never
// hands one out twice; each object carries its ID as object data under the
// table's key, and an object that is finalized leaves its table by itself.
// Typed look-ups answer an object only when it is of the asked type, so an
// ID of another kind finds nothing.

#include <glib-object.h>

struct VeskIdTable;

// data_key: the object-data key under which each member keeps its ID.
VeskIdTable *vesk_id_table_new (const char *data_key, gint first_id);
// Forgets every member (their ID data included) and frees the table.
void vesk_id_table_free (VeskIdTable *table);

// Gives the object the next ID and answers it; an object already in the
// table keeps and answers its ID.  -1 when the IDs are used up.
gint vesk_id_table_add (VeskIdTable *table, GObject *object);
// Takes the object out of the table and removes its ID data.
void vesk_id_table_remove (VeskIdTable *table, GObject *object);

// The object's ID, or -1 when it has none in this table.
gint vesk_id_table_get_id (VeskIdTable *table, GObject *object);
GObject *vesk_id_table_lookup (VeskIdTable *table, gint id);
// The object of that ID when it is of the given type (or derived from it).
GObject *vesk_id_table_lookup_typed (VeskIdTable *table, gint id, GType type);
// The ID the next object will get.
gint vesk_id_table_next_id (VeskIdTable *table);
