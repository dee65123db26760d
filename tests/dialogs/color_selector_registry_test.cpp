// The colour-selector registry.

#include "dialogs/color_notebook.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Checks that colour selectors can be registered and unregistered by name and id. The registry is
// shared, so each test unregisters what it registers and leaves the names free. The method table
// can be all null because no selector is ever opened here.
const SelectorMethodTable methods = { nullptr, nullptr, nullptr };

// Counts the calls; data must point to an int that outlives the unregistration.
void count_death (gpointer data)
{
  ++*static_cast<int *> (data);
}

TEST (ColorSelectorRegistry, NamesAreUniqueAndCaseSensitive)
{
  ColorSelectorId a = vesk_color_selector_register ("A", &methods);
  ASSERT_NE (a, nullptr);
  EXPECT_EQ (vesk_color_selector_register ("A", &methods), nullptr);
  ColorSelectorId lower = vesk_color_selector_register ("a", &methods);
  EXPECT_NE (lower, nullptr);
  EXPECT_NE (lower, a);

  EXPECT_TRUE (vesk_color_selector_unregister (a, nullptr, nullptr));
  EXPECT_TRUE (vesk_color_selector_unregister (lower, nullptr, nullptr));
  // Retired, so the name is free again.
  ColorSelectorId again = vesk_color_selector_register ("A", &methods);
  EXPECT_NE (again, nullptr);
  vesk_color_selector_unregister (again, nullptr, nullptr);
}

TEST (ColorSelectorRegistry, AnUnusedSelectorDiesBeforeUnregistrationReturns)
{
  int deaths = 0;
  ColorSelectorId id = vesk_color_selector_register ("unused", &methods);
  ASSERT_NE (id, nullptr);
  // Nothing uses the selector, so the callback has already run when the call returns.
  EXPECT_TRUE (vesk_color_selector_unregister (id, count_death, &deaths));
  EXPECT_EQ (deaths, 1);

  // The id is gone with its record.
  vesk_test::LogCapture log;
  // A stale id is refused with one log message, and the callback does not run a second time.
  EXPECT_FALSE (vesk_color_selector_unregister (id, count_death, &deaths));
  EXPECT_EQ (deaths, 1);
  EXPECT_EQ (log.messages ().size (), 1u);
  EXPECT_TRUE (log.contains ("unknown color selector id"));
}

} // namespace
