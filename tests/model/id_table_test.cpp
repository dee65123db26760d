// ID tables: IDs counted from the table's first value and never reused,
// typed look-ups, and objects that leave by being destroyed.

#include "model/vesk_id_table.h"
#include "test_things.h"

#include <gtest/gtest.h>

// Checks the table from both sides, ID to object and object to ID, on tables that keep each ID as
// data on the object under the table's name. An object outside the table answers -1, and an unused
// ID answers nullptr. The tests hold their own references, so they can still inspect an object
// after it has left the table or the table has been freed.
TEST (VeskIdTable, CountsFromTheFirstIdAndNeverReuses)
{
  VeskIdTable *table = vesk_id_table_new ("test_id", 1);
  GObject *a = G_OBJECT (test_new (TEST_TYPE_THING));
  GObject *b = G_OBJECT (test_new (TEST_TYPE_THING));
  GObject *never = G_OBJECT (test_new (TEST_TYPE_THING));

  EXPECT_EQ (vesk_id_table_add (table, a), 1);
  // A second add answers the ID the object already has and uses up no number, so b still gets 2.
  EXPECT_EQ (vesk_id_table_add (table, a), 1);
  EXPECT_EQ (vesk_id_table_add (table, b), 2);
  EXPECT_EQ (vesk_id_table_get_id (table, never), -1);
  EXPECT_EQ (vesk_id_table_lookup (table, 1), a);
  EXPECT_EQ (vesk_id_table_lookup (table, 3), nullptr);

  vesk_id_table_remove (table, a);
  EXPECT_EQ (vesk_id_table_lookup (table, 1), nullptr);
  EXPECT_EQ (vesk_id_table_get_id (table, a), -1);
  EXPECT_EQ (g_object_get_data (a, "test_id"), nullptr);
  EXPECT_EQ (vesk_id_table_add (table, a), 3);

  vesk_id_table_free (table);
  // b was still in the table when it was freed, so freeing must also clear the data from objects
  // that live on.
  EXPECT_EQ (g_object_get_data (b, "test_id"), nullptr);
  for (GObject *o : { a, b, never })
    g_object_unref (o);
}

TEST (VeskIdTable, TypedLookupAnswersOnlyItsKind)
{
  VeskIdTable *table = vesk_id_table_new ("test_id", 0);
  GObject *thing = G_OBJECT (test_new (TEST_TYPE_THING));
  GObject *sub = G_OBJECT (test_new (TEST_TYPE_SUB_THING));
  GObject *other = G_OBJECT (test_new (TEST_TYPE_OTHER));
  gint t = vesk_id_table_add (table, thing);
  gint s = vesk_id_table_add (table, sub);
  gint o = vesk_id_table_add (table, other);

  // The IDs here are 0, 1 and 2. A derived object answers to its parent type, but a plain thing
  // does not answer to the derived type.
  struct { gint id; GType type; GObject *expected; } cases[] = {
    { t, TEST_TYPE_THING, thing },  { t, TEST_TYPE_SUB_THING, nullptr },
    { s, TEST_TYPE_THING, sub },    { s, TEST_TYPE_SUB_THING, sub },
    { o, TEST_TYPE_THING, nullptr }, { o, TEST_TYPE_OTHER, other },
    { o, VESK_TYPE_OBJECT, other }, { -1, VESK_TYPE_OBJECT, nullptr },
  };
  for (const auto &c : cases)
    EXPECT_EQ (vesk_id_table_lookup_typed (table, c.id, c.type), c.expected)
      << "id " << c.id << " as " << g_type_name (c.type);

  vesk_id_table_free (table);
  for (GObject *x : { thing, sub, other })
    g_object_unref (x);
}

TEST (VeskIdTable, DestroyedObjectLeavesTheTable)
{
  VeskIdTable *table = vesk_id_table_new ("test_id", 1);
  GObject *a = G_OBJECT (test_new (TEST_TYPE_THING));
  GObject *b = G_OBJECT (test_new (TEST_TYPE_THING));
  vesk_id_table_add (table, a);
  vesk_id_table_add (table, b);

  g_object_unref (a);
  // The test's reference keeps b's memory valid after the destroy, so b is released below and a is
  // not.
  gtk_object_destroy (GTK_OBJECT (b));
  EXPECT_EQ (vesk_id_table_lookup (table, 1), nullptr);
  EXPECT_EQ (vesk_id_table_lookup (table, 2), nullptr);
  EXPECT_EQ (vesk_id_table_next_id (table), 3);

  g_object_unref (b);
  vesk_id_table_free (table);
}
