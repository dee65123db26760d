// The brush, pattern and gradient popups that plug-ins open.

#include "cmd_test_support.h"

#include "app/app_procs.h"
#include "dialogs/brush_select.h"
#include "dialogs/gradient_select.h"
#include "dialogs/pattern_select.h"
#include "procedures/plug_in.h"
#include "resources/brushes.h"
#include "resources/gradient.h"
#include "resources/patterns.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace cmd_test;

namespace {

// Gives the temporary records an invoker with the right signature; it ignores its arguments and
// returns a null value array.
Argument *callback_invoker (Argument *) { return nullptr; }

// Sets up two plug-ins that own one temporary procedure each, with the first as the plug-in being
// served. The popups compare a callback's owner with active_plug_in, so a test changes the outcome
// by naming another callback or by changing that global.
class PopupCmds : public ::testing::Test
{
protected:
  void SetUp () override
  {
    // The popups are GTK dialogs and need a display. A fatal failure in SetUp keeps the test body
    // from running.
    ASSERT_TRUE (gtk_init_check (nullptr, nullptr));
    // The flag is global to the test program and other fixtures turn it on, so its value is kept
    // here and put back in TearDown.
    saved_without_interface = run_without_interface;
    run_without_interface = FALSE;
    register_groups ();
    brushes_init (TRUE);
    gradients_init (TRUE);

    caller = g_new0 (PlugIn, 1);
    other = g_new0 (PlugIn, 1);
    own_callback = temp_record ("test_own_callback", caller);
    foreign_callback = temp_record ("test_foreign_callback", other);
    // The records are fixture members, so the addresses handed over stay valid until TearDown
    // unregisters them by name.
    procedural_db_register (&own_callback);
    procedural_db_register (&foreign_callback);
    active_plug_in = caller;
  }

  void TearDown () override
  {
    // The global is cleared before the plug-in it points to is freed. The callbacks go next,
    // because their records still hold pointers to both plug-ins.
    active_plug_in = nullptr;
    procedural_db_unregister ("test_own_callback");
    procedural_db_unregister ("test_foreign_callback");
    g_free (caller);
    g_free (other);
    gradients_free ();
    brushes_free ();
    run_without_interface = saved_without_interface;
  }

  static ProcRecord temp_record (const char *name, PlugIn *owner)
  {
    ProcRecord rec = { name, "", "", "", "", "", TEMPORARY, 0, nullptr, 0, nullptr,
                       { { callback_invoker } } };
    // The owner is what decides whether the callback is accepted; the positional initialiser above
    // does not set it.
    rec.exec_method.temporary.plug_in = owner;
    return rec;
  }

  gboolean saved_without_interface = FALSE;
  PlugIn *caller = nullptr;
  PlugIn *other = nullptr;
  ProcRecord own_callback {};
  ProcRecord foreign_callback {};
};

// The procedure runs inside the constructor, so the popup is already open or refused when this
// returns. The caller owns the result and must delete it. The callback name may be null.
Result *brush_popup (const char *callback)
{
  return new Result ("vesk_brushes_popup",
                     { string_cell (callback), string_cell ("Pick"), string_cell (nullptr),
                       float_cell (1.0), int_cell (10), int_cell (0) });
}

} // namespace

TEST_F (PopupCmds, OnlyTheCallersOwnTemporaryProcedureMayBeACallback)
{
  // The four names cover a temporary procedure of another plug-in, a registered procedure that is
  // not temporary, a name nobody registered, and no name at all.
  const char *refused[] = { "test_foreign_callback", "vesk_brushes_list", "no_such_procedure", nullptr };
  for (const char *callback : refused)
    {
      Result *r = brush_popup (callback);
      EXPECT_EQ (r->status (), PDB_EXECUTION_ERROR) << (callback ? callback : "(null)");
      delete r;
    }
  EXPECT_TRUE (brush_active_dialogs.empty ()) << "nothing was opened";

  // The callback is the acceptable one from here on, so only the flag can cause this refusal.
  run_without_interface = TRUE;
  Result *headless = brush_popup ("test_own_callback");
  EXPECT_EQ (headless->status (), PDB_EXECUTION_ERROR) << "no interface, no popup";
  delete headless;
  // Turned off again so that the next refusal can come only from the missing plug-in.
  run_without_interface = FALSE;

  active_plug_in = nullptr;
  Result *outside = brush_popup ("test_own_callback");
  EXPECT_EQ (outside->status (), PDB_EXECUTION_ERROR) << "no plug-in is being served";
  delete outside;
}

TEST_F (PopupCmds, BrushPopupOpensAndClosesOnce)
{
  Result *open = brush_popup ("test_own_callback");
  ASSERT_TRUE (open->ok ());
  // This frees the returned values only; the dialog stays open, as the next check shows.
  delete open;
  ASSERT_EQ (brush_active_dialogs.size (), 1u);
  // The callback name is the key by which the set and close procedures find the dialog again.
  EXPECT_EQ (brush_active_dialogs[0]->callback_name, "test_own_callback");

  Result set ("vesk_brushes_set_popup", { string_cell ("test_own_callback"), string_cell ("Nope"),
                                          float_cell (0.5), int_cell (10), int_cell (0) });
  EXPECT_EQ (set.status (), PDB_EXECUTION_ERROR) << "the brush is not in the list";

  Result close ("vesk_brushes_close_popup", { string_cell ("test_own_callback") });
  EXPECT_TRUE (close.ok ());
  EXPECT_TRUE (brush_active_dialogs.empty ());
  // The first close took the dialog out of the list, so the same name no longer finds one and the
  // call reports an error.
  Result again ("vesk_brushes_close_popup", { string_cell ("test_own_callback") });
  EXPECT_EQ (again.status (), PDB_EXECUTION_ERROR);
}

TEST_F (PopupCmds, PatternPopupOpensAndCloses)
{
  Result open ("vesk_patterns_popup", { string_cell ("test_own_callback"), string_cell ("Pick"),
                                        string_cell ("") });
  ASSERT_TRUE (open.ok ());
  ASSERT_EQ (pattern_plugin_dialogs.size (), 1u);
  // The popup is open at this point, so the error comes from the pattern name and not from a
  // missing dialog.
  Result set ("vesk_patterns_set_popup", { string_cell ("test_own_callback"), string_cell ("None") });
  EXPECT_EQ (set.status (), PDB_EXECUTION_ERROR);
  Result close ("vesk_patterns_close_popup", { string_cell ("test_own_callback") });
  EXPECT_TRUE (close.ok ());
  EXPECT_TRUE (pattern_plugin_dialogs.empty ());
  Result again ("vesk_patterns_close_popup", { string_cell ("test_own_callback") });
  EXPECT_EQ (again.status (), PDB_EXECUTION_ERROR);
}

TEST_F (PopupCmds, GradientSetPopupWithAnUnknownNameKeepsTheSelection)
{
  Result open ("vesk_gradients_popup", { string_cell ("test_own_callback"), string_cell ("Pick"),
                                         string_cell (nullptr), int_cell (0) });
  ASSERT_TRUE (open.ok ());
  GradientSelect *gsp = gradient_select_popup_find ("test_own_callback");
  ASSERT_NE (gsp, nullptr);
  // The last argument of the popup call was 0, yet the dialog holds 40: a size it cannot use is
  // replaced by this default.
  EXPECT_EQ (gsp->sample_size, 40);
  // The pointer is remembered so that the failed call can be shown to leave the very same gradient
  // selected.
  Gradient *before = gsp->gradient;

  Result set ("vesk_gradients_set_popup", { string_cell ("test_own_callback"), string_cell ("No such") });
  EXPECT_EQ (set.status (), PDB_EXECUTION_ERROR);
  EXPECT_EQ (gsp->gradient, before);

  // The dialog ends here, so gsp must not be used after this call.
  Result close ("vesk_gradients_close_popup", { string_cell ("test_own_callback") });
  EXPECT_TRUE (close.ok ());
  Result again ("vesk_gradients_close_popup", { string_cell ("test_own_callback") });
  EXPECT_EQ (again.status (), PDB_EXECUTION_ERROR);
}
