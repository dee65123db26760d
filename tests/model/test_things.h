#pragma once

// Small model classes for the tests: a thing with a signal of every
// signature, and two unrelated kinds to test type checks.

#include "model/veskobject.h"

struct TestThing
{
  VeskObject object;
  int class_handler_calls;
};

struct TestThingClass
{
  VeskObjectClass parent_class;
  void (*changed) (TestThing *thing, gint value);
};

struct TestOther
{
  VeskObject object;
};

struct TestOtherClass
{
  VeskObjectClass parent_class;
};

// A kind derived from TestThing.
struct TestSubThing
{
  TestThing thing;
};

struct TestSubThingClass
{
  TestThingClass parent_class;
};

GType test_thing_get_type ();
GType test_other_get_type ();
GType test_sub_thing_get_type ();

#define TEST_TYPE_THING (test_thing_get_type ())
#define TEST_TYPE_OTHER (test_other_get_type ())
#define TEST_TYPE_SUB_THING (test_sub_thing_get_type ())

// Signals of TestThing: "poked" (none), "pointed" (pointer), "changed" (int,
// with the class handler), "scaled" (double), "moved" (four ints).
enum { THING_POKED, THING_POINTED, THING_CHANGED, THING_SCALED, THING_MOVED, THING_LAST };
extern guint test_thing_signals[THING_LAST];

// A new object of the type, its floating reference sunk: the caller owns one
// reference.
gpointer test_new (GType type);
