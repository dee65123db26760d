// Small model classes for the tests.

#include "test_things.h"

// Registers three small object types; class set-up of the first creates its five signals and
// stores their ids in this array, so the ids are usable only once that class has been initialized,
// as creating an instance does.
guint test_thing_signals[THING_LAST];

static void test_thing_class_init (TestThingClass *klass);
static void test_thing_init (TestThing *thing);
G_DEFINE_TYPE (TestThing, test_thing, VESK_TYPE_OBJECT)

static void test_other_class_init (TestOtherClass *) {}
static void test_other_init (TestOther *) {}
G_DEFINE_TYPE (TestOther, test_other, VESK_TYPE_OBJECT)

static void test_sub_thing_class_init (TestSubThingClass *) {}
static void test_sub_thing_init (TestSubThing *) {}
G_DEFINE_TYPE (TestSubThing, test_sub_thing, TEST_TYPE_THING)

static void test_thing_real_changed (TestThing *thing, gint)
{
  // Reached through the class slot, not through a connection, so the count shows class handler
  // runs alone.
  thing->class_handler_calls++;
}

static void test_thing_class_init (TestThingClass *klass)
{
  klass->changed = test_thing_real_changed;
  GType type = G_TYPE_FROM_CLASS (klass);
  test_thing_signals[THING_POKED] =
    vesk_signal_new ("poked", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_none);
  test_thing_signals[THING_POINTED] =
    vesk_signal_new ("pointed", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_pointer);
  // The offset tells the emission which class slot to call; G_SIGNAL_RUN_LAST puts that call after
  // the handlers connected normally. The signals with offset 0 have no such slot.
  test_thing_signals[THING_CHANGED] =
    vesk_signal_new ("changed", G_SIGNAL_RUN_LAST, type,
                     G_STRUCT_OFFSET (TestThingClass, changed), vesk_sigtype_int);
  test_thing_signals[THING_SCALED] =
    vesk_signal_new ("scaled", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_double);
  test_thing_signals[THING_MOVED] =
    vesk_signal_new ("moved", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_int_int_int_int);
}

static void test_thing_init (TestThing *thing)
{
  thing->class_handler_calls = 0;
}

gpointer test_new (GType type)
{
  return g_object_ref_sink (g_object_new (type, nullptr));
}
