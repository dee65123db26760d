// Signals created through the five signatures call their handlers with the
// arguments unpacked, plain and swapped.

#include "test_things.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Five handlers append a short text to one shared string, and the first test compares that string
// after each emission with the text the arguments should give. The string is cleared before each
// emission, so leftovers can't hide a missing call, and the order of the texts shows the order of
// the handlers. The second test checks the name, parent and floating reference of the base object
// type.
std::string seen;

void on_poked (gpointer object, gpointer data)
{
  seen += "poked " + std::string (object ? "object" : "-") + " " + static_cast<const char *> (data);
}

void on_pointed (gpointer, gpointer pointer, gpointer data)
{
  seen += std::string ("pointed ") + static_cast<const char *> (pointer) + " "
          + static_cast<const char *> (data);
}

void on_changed (gpointer, gint value, gpointer)
{
  seen += "changed " + std::to_string (value);
}

void on_scaled (gpointer, gdouble value, gpointer)
{
  // std::to_string prints a double with six decimals, so 0.25 gives "scaled 0.250000".
  seen += "scaled " + std::to_string (value);
}

void on_moved (gpointer, gint x, gint y, gint w, gint h, gpointer)
{
  seen += "moved " + std::to_string (x) + "," + std::to_string (y) + "," + std::to_string (w)
          + "," + std::to_string (h);
}

// Swapped: the user data comes first, the object last.
void on_moved_swapped (gpointer data, gint x, gint y, gint w, gint h, gpointer object)
{
  // The sum needs all four ints in their places between data and object: 1 - 2 + 3 + 40 = 42.
  seen += std::string ("swapped ") + static_cast<const char *> (data) + " "
          + std::to_string (x + y + w + h) + (G_TYPE_CHECK_INSTANCE_TYPE (object, TEST_TYPE_THING) ? " thing" : " ?");
}

} // namespace

TEST (VeskSignal, EverySignatureDeliversItsArguments)
{
  gpointer thing = test_new (TEST_TYPE_THING);
  char data[] = "data";
  char pointer[] = "ptr";
  g_signal_connect (thing, "poked", G_CALLBACK (on_poked), data);
  g_signal_connect (thing, "pointed", G_CALLBACK (on_pointed), data);
  g_signal_connect (thing, "changed", G_CALLBACK (on_changed), nullptr);
  g_signal_connect (thing, "scaled", G_CALLBACK (on_scaled), nullptr);
  g_signal_connect (thing, "moved", G_CALLBACK (on_moved), nullptr);
  // Connected after on_moved, so it runs second in the same emission and its text follows the
  // other without a gap.
  g_signal_connect_swapped (thing, "moved", G_CALLBACK (on_moved_swapped), data);

  struct { guint signal; std::string expected; } cases[] = {
    { THING_POKED, "poked object data" },
    { THING_POINTED, "pointed ptr data" },
    { THING_CHANGED, "changed -7" },
    { THING_SCALED, "scaled 0.250000" },
    { THING_MOVED, "moved 1,-2,3,40swapped data 42 thing" },
  };
  for (const auto &c : cases)
    {
      seen.clear ();
      switch (c.signal)
        {
        case THING_POKED: g_signal_emit (thing, test_thing_signals[c.signal], 0); break;
        case THING_POINTED: g_signal_emit (thing, test_thing_signals[c.signal], 0, pointer); break;
        case THING_CHANGED: g_signal_emit (thing, test_thing_signals[c.signal], 0, -7); break;
        case THING_SCALED: g_signal_emit (thing, test_thing_signals[c.signal], 0, 0.25); break;
        // The emission is variadic: the values must have exactly the types the signal was created
        // with, here four ints.
        default: g_signal_emit (thing, test_thing_signals[c.signal], 0, 1, -2, 3, 40); break;
        }
      EXPECT_EQ (seen, c.expected);
    }

  // Only the signal created with a class-slot offset runs a class handler.
  EXPECT_EQ (static_cast<TestThing *> (thing)->class_handler_calls, 1);
  g_object_unref (thing);
}

TEST (VeskObject, IsAToolkitObjectThatSinks)
{
  GObject *object = G_OBJECT (g_object_new (VESK_TYPE_OBJECT, nullptr));
  EXPECT_STREQ (g_type_name (VESK_TYPE_OBJECT), "VeskObject");
  EXPECT_EQ (g_type_parent (VESK_TYPE_OBJECT), GTK_TYPE_OBJECT);
  EXPECT_TRUE (g_object_is_floating (object));
  // Sinking takes over the floating reference instead of adding one, so the single unref below
  // releases the object.
  g_object_ref_sink (object);
  EXPECT_FALSE (g_object_is_floating (object));
  g_object_unref (object);
}
