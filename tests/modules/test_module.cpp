// An extension module for the tests, built once per behaviour:
//   TEST_MODULE_GOOD      registers a colour selector through the editor's
//                         function table; its unload completes at once
//   TEST_MODULE_LATER     the same, but its unload completes only when the
//                         test calls test_module_finish_unload
//   TEST_MODULE_REFUSE    "module_init" answers 1
//   TEST_MODULE_NOINIT    no "module_init"
//   TEST_MODULE_NOUNLOAD  loads, registers nothing, and has no "module_unload"
// The selector is registered under the module's name.

#include "app/module_db_api.h"

#include <cstring>

namespace {

GtkWidget *selector_new (int, int, int, SelectorUpdateFunc, gpointer, gpointer *data)
{
  *data = nullptr;
  return nullptr;
}

void selector_free (gpointer)
{
}

void selector_setcolor (gpointer, int, int, int, gboolean)
{
}

[[maybe_unused]] const SelectorMethodTable methods = { selector_new, selector_free, selector_setcolor };

[[maybe_unused]] ModuleDescription description = {
  nullptr, "Test module " TEST_MODULE_NAME, "The tests", "1.0", "none", "2026-12-21",
};

[[maybe_unused]] ColorSelectorId selector_id = nullptr;
ModuleCompletedCallback pending_completed = nullptr;
gpointer pending_data = nullptr;

[[maybe_unused]] GCallback main_func (const char *name);

// The death callback of the selector: the module's own code tells the
// editor that its unload is complete.
[[maybe_unused]] void selector_died (gpointer)
{
  ModuleCompletedCallback completed = pending_completed;
  pending_completed = nullptr;
  completed (pending_data);
}

} // namespace

extern "C" {

G_MODULE_EXPORT const MainFuncEntry *vesk_main_funcs = nullptr;

#if !defined(TEST_MODULE_NOINIT)
G_MODULE_EXPORT int module_init (ModuleDescription **desc)
{
  *desc = &description;
#if defined(TEST_MODULE_REFUSE)
  return 1;
#elif defined(TEST_MODULE_NOUNLOAD)
  return 0;
#else
  // A module of this kind must be given the table before it starts.
  auto register_func = reinterpret_cast<ColorSelectorRegisterFunc> (
    main_func ("vesk_color_selector_register"));
  if (!register_func)
    return 1;
  selector_id = register_func (TEST_MODULE_NAME, &methods);
  return selector_id ? 0 : 1;
#endif
}
#endif

#if defined(TEST_MODULE_GOOD) || defined(TEST_MODULE_LATER)
G_MODULE_EXPORT void module_unload (gpointer, ModuleCompletedCallback completed,
                                    gpointer completed_data)
{
  auto unregister_func = reinterpret_cast<ColorSelectorUnregisterFunc> (
    main_func ("vesk_color_selector_unregister"));
#if defined(TEST_MODULE_GOOD)
  // No notebook uses the selector, so the completion comes back at once.
  unregister_func (selector_id, completed, completed_data);
  selector_id = nullptr;
#else
  (void) unregister_func;
  pending_completed = completed;
  pending_data = completed_data;
#endif
}
#endif

#if defined(TEST_MODULE_LATER)
G_MODULE_EXPORT void test_module_finish_unload ()
{
  auto unregister_func = reinterpret_cast<ColorSelectorUnregisterFunc> (
    main_func ("vesk_color_selector_unregister"));
  unregister_func (selector_id, selector_died, nullptr);
  selector_id = nullptr;
}
#endif

} // extern "C"

namespace {

[[maybe_unused]] GCallback main_func (const char *name)
{
  for (const MainFuncEntry *row = vesk_main_funcs; row && row->name; row++)
    if (std::strcmp (row->name, name) == 0)
      return row->func;
  return nullptr;
}

} // namespace
