// Contexts: values defined locally or taken up the parent chain, their
// signals and properties, refused cycles, and the context manager with the
// user context, the per-tool contexts and the global paint options.

#include "image_support.h"

#include "config/settings.h"
#include "display/vdisplay.h"
#include "model/context.h"
#include "model/context_manager.h"
#include "support/test_support.h"
#include "tools/tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace image_test;

namespace {

// Contexts the test owns, dropped at its end.
class ContextTest : public ImageTest
{
protected:
  // The parent comes before the template here, the reverse of vesk_context_new, so take care when
  // moving arguments between the two.
  VeskContext *context (const char *name, VeskContext *parent = nullptr,
                        VeskContext *template_context = nullptr)
  {
    VeskContext *c = vesk_context_new (name, template_context, parent);
    // Turns the floating reference into one that contexts_ holds until TearDown, so tests do not
    // release contexts themselves.
    g_object_ref_sink (c);
    contexts_.push_back (c);
    return c;
  }

  // The current context is cleared because a test may have pointed it at one that was just
  // dropped. The base class is torn down last, after the contexts that refer to its images are
  // gone.
  void TearDown () override
  {
    for (VeskContext *c : contexts_)
      g_object_unref (c);
    contexts_.clear ();
    vesk_context_set_current (nullptr);
    ImageTest::TearDown ();
  }

private:
  std::vector<VeskContext *> contexts_;
};

// The signals a context emitted, as "name@context".
struct Signals
{
  std::vector<std::string> seen;

  // The unary plus turns each lambda into a plain function pointer, which G_CALLBACK can cast. The
  // inner c is the emitting context. Since this is the callback data, the Signals must outlive the
  // emissions it records.
  void watch (VeskContext *c)
  {
    // This signal carries a double where the other two carry a pointer; the handler's parameters
    // have to match what is passed.
    g_signal_connect (c, "opacity_changed", G_CALLBACK (+[] (VeskContext *c, double, gpointer d) {
                        static_cast<Signals *> (d)->seen.push_back (std::string ("opacity@") + c->name);
                      }),
                      this);
    g_signal_connect (c, "image_changed", G_CALLBACK (+[] (VeskContext *c, gpointer, gpointer d) {
                        static_cast<Signals *> (d)->seen.push_back (std::string ("image@") + c->name);
                      }),
                      this);
    g_signal_connect (c, "display_changed", G_CALLBACK (+[] (VeskContext *c, gpointer, gpointer d) {
                        static_cast<Signals *> (d)->seen.push_back (std::string ("display@") + c->name);
                      }),
                      this);
  }
};

TEST_F (ContextTest, NewContextsAndTemplates)
{
  VeskContext *plain = context (nullptr);
  // A null name is replaced by a fixed one.
  EXPECT_STREQ (vesk_context_get_name (plain), "Unnamed");
  EXPECT_EQ (vesk_context_get_parent (plain), nullptr);
  // A new context owns its opacity and paint mode, while its image and display are left to its
  // ancestors.
  EXPECT_TRUE (vesk_context_opacity_defined (plain));
  EXPECT_TRUE (vesk_context_paint_mode_defined (plain));
  EXPECT_FALSE (vesk_context_image_defined (plain));
  EXPECT_FALSE (vesk_context_display_defined (plain));
  EXPECT_EQ (vesk_context_get_opacity (plain), 1.0);
  EXPECT_EQ (vesk_context_get_paint_mode (plain), 0);
  EXPECT_EQ (vesk_context_get_image (plain), nullptr);

  // A template gives its effective values and its own flags.
  VeskImage *img = image (4, 4);
  VeskContext *top = context ("top");
  vesk_context_set_image (top, img);
  VeskContext *t = context ("template", top);
  vesk_context_set_opacity (t, 0.25);
  // The template now sees the paint mode of top, so a copy that read the template's own field
  // would miss MULTIPLY_MODE.
  vesk_context_define_paint_mode (t, FALSE);
  vesk_context_set_paint_mode (top, MULTIPLY_MODE);
  VeskContext *copy = context ("copy", nullptr, t);
  EXPECT_EQ (vesk_context_get_opacity (copy), 0.25);
  EXPECT_EQ (vesk_context_get_paint_mode (copy), MULTIPLY_MODE);
  EXPECT_FALSE (vesk_context_paint_mode_defined (copy));
  EXPECT_FALSE (vesk_context_image_defined (copy));
  // The copy has no parent to ask, so its undefined image is answered from the value it took over
  // at creation.
  EXPECT_EQ (vesk_context_get_image (copy), img);

  vesk_test::LogCapture log;
  // A GObject of the wrong class. The cast only gets it past the C++ compiler, and the type check
  // must reject it before any context field is read.
  GObject *other = G_OBJECT (g_object_ref_sink (vesk_set_new (VESK_TYPE_IMAGE, FALSE)));
  EXPECT_EQ (vesk_context_new ("x", reinterpret_cast<VeskContext *> (other), nullptr), nullptr);
  EXPECT_TRUE (log.contains ("assertion `!template || VESK_IS_CONTEXT (template)' failed."));
  EXPECT_EQ (vesk_context_new ("x", nullptr, reinterpret_cast<VeskContext *> (other)), nullptr);
  EXPECT_TRUE (log.contains ("assertion `!parent || VESK_IS_CONTEXT (parent)' failed."));
  // The getters answer a wrong object with the defaults, 1.0 and 0.
  EXPECT_EQ (vesk_context_get_opacity (reinterpret_cast<VeskContext *> (other)), 1.0);
  EXPECT_EQ (vesk_context_get_paint_mode (reinterpret_cast<VeskContext *> (other)), 0);
  g_object_unref (other);
}

TEST_F (ContextTest, UndefinedValuesComeFromTheNearestAncestorThatDefinesThem)
{
  VeskContext *user = context ("User");
  VeskContext *middle = context ("middle", user);
  VeskContext *tool = context ("tool", middle);
  Signals signals;
  // Watching the whole chain shows which context emitted as well as how often.
  for (VeskContext *c : { user, middle, tool })
    signals.watch (c);

  // Opacity is defined at init: the tool keeps its own until it lets go.
  vesk_context_set_opacity (user, 0.5);
  EXPECT_EQ (vesk_context_get_opacity (tool), 1.0);
  vesk_context_define_opacity (tool, FALSE);
  // Both have to let go: with only the tool undefined, it would see the 1.0 that middle still
  // defines, not the 0.5 of User.
  vesk_context_define_opacity (middle, FALSE);
  EXPECT_EQ (vesk_context_get_opacity (tool), 0.5);

  // Setting it on the tool sets the defining ancestor's, which signals.
  signals.seen.clear ();
  vesk_context_set_opacity (tool, 0.75);
  EXPECT_EQ (vesk_context_get_opacity (user), 0.75);
  // The two contexts that the value passed through emit nothing.
  EXPECT_EQ (signals.seen, (std::vector<std::string>{ "opacity@User" }));

  // Defining copies what the context sees; the old value stays unused.
  vesk_context_define_opacity (middle, TRUE);
  vesk_context_set_opacity (user, 0.1);
  // The search stops at middle, which copied 0.75 when it was defined, so the 0.1 set on User does
  // not reach the tool.
  EXPECT_EQ (vesk_context_get_opacity (tool), 0.75);
  vesk_context_define_opacity (middle, FALSE);
  // The 0.75 that middle still stores is passed over once it is undefined.
  EXPECT_EQ (vesk_context_get_opacity (tool), 0.1);

  // Opacity signals every set, the image only a change.
  VeskImage *img = image (4, 4);
  signals.seen.clear ();
  vesk_context_set_opacity (user, 0.1);
  vesk_context_set_opacity (user, 0.1);
  vesk_context_set_image (tool, img);
  vesk_context_set_image (tool, img);
  // Neither the tool nor middle defines an image, so both image calls end at User, and the second
  // brings no change.
  EXPECT_EQ (signals.seen,
             (std::vector<std::string>{ "opacity@User", "opacity@User", "image@User" }));
  EXPECT_EQ (vesk_context_get_image (middle), img);

  // No context means the current one.
  vesk_context_set_current (middle);
  EXPECT_EQ (vesk_context_get_opacity (nullptr), 0.1);
  EXPECT_STREQ (vesk_context_get_name (nullptr), "middle");
}

TEST_F (ContextTest, ADisplaySetsItsImageOnTheContextItWasGiven)
{
  VeskImage *shown = image (4, 4);
  VeskImage *other = image (4, 4);
  VeskContext *user = context ("User");
  VeskContext *tool = context ("tool", user);
  // Only the image is defined here, so the display goes up to User while the image stays on the
  // tool.
  vesk_context_define_image (tool, TRUE);
  vesk_context_set_image (user, other);

  Signals signals;
  signals.watch (user);
  signals.watch (tool);
  VDisplay display = {};
  display.image = shown;
  vesk_context_set_display (tool, &display);
  EXPECT_EQ (vesk_context_get_display (user), &display);
  EXPECT_EQ (vesk_context_get_image (tool), shown);
  EXPECT_EQ (vesk_context_get_image (user), other);
  // The order matters: the image is in place before the display is announced, so a display handler
  // already finds the matching image.
  EXPECT_EQ (signals.seen, (std::vector<std::string>{ "image@tool", "display@User" }));

  signals.seen.clear ();
  vesk_context_set_display (user, &display);
  // Setting the same display again stops early. User still had the other image, so a fresh
  // assignment would have sent an image signal.
  EXPECT_TRUE (signals.seen.empty ());
}

TEST_F (ContextTest, PropertiesReadAndWriteThroughTheChain)
{
  VeskContext *user = context ("User");
  VeskContext *tool = context ("tool", user);
  vesk_context_define_paint_mode (tool, FALSE);
  VeskImage *img = image (4, 4);
  VDisplay display = {};
  display.image = img;

  // The arguments are variadic and must have exactly the types the properties expect: a double, an
  // int instead of the enum, and a closing nullptr.
  g_object_set (tool, "opacity", 0.25, "paint_mode", int (SCREEN_MODE), "display", &display,
                nullptr);
  // The starting values differ from the expected ones, so a property that was not read would show.
  double opacity = 0;
  int mode = -1;
  gpointer got_image = nullptr, got_display = nullptr;
  g_object_get (user, "opacity", &opacity, "paint_mode", &mode, "image", &got_image, "display",
                &got_display, nullptr);
  // The tool defines its own opacity, so User keeps 1.0. The paint mode and display passed up to
  // User, and the image came along with the display.
  EXPECT_EQ (opacity, 1.0);
  EXPECT_EQ (mode, SCREEN_MODE);
  EXPECT_EQ (got_image, img);
  EXPECT_EQ (got_display, &display);
  EXPECT_EQ (vesk_context_get_opacity (tool), 0.25);
}

TEST_F (ContextTest, ParentCyclesAreRefused)
{
  VeskContext *a = context ("a");
  VeskContext *b = context ("b", a);
  VeskContext *c = context ("c", b);

  vesk_test::LogCapture log;
  // This would close the loop a, c, b, a, and a search up the chain for an undefined value would
  // never end.
  vesk_context_set_parent (a, c);
  EXPECT_EQ (vesk_context_get_parent (a), nullptr);
  vesk_context_set_parent (b, b);
  EXPECT_EQ (vesk_context_get_parent (b), a);
  // One message for each refused call.
  EXPECT_EQ (log.messages ().size (), 2u);

  // Values are still found up the chain.
  vesk_context_define_opacity (c, FALSE);
  // With b and c undefined, the search from c has to climb two levels to reach a.
  vesk_context_define_opacity (b, FALSE);
  vesk_context_set_opacity (a, 0.3);
  EXPECT_EQ (vesk_context_get_opacity (c), 0.3);
  // A null parent is allowed and detaches the context.
  vesk_context_set_parent (c, nullptr);
  EXPECT_EQ (vesk_context_get_parent (c), nullptr);
}

class ContextManagerTest : public ImageTest
{
protected:
  // The paint option is a global that outlives the test, so it is saved before the manager starts
  // and put back in TearDown.
  void SetUp () override
  {
    ImageTest::SetUp ();
    saved_global_ = global_paint_options;
    context_manager_init ();
  }

  // active_tool is cleared first because a test leaves it pointing at a Tool on its own stack. The
  // manager is freed before the saved option returns, and the base class goes last.
  void TearDown () override
  {
    active_tool = nullptr;
    context_manager_free ();
    global_paint_options = saved_global_;
    ImageTest::TearDown ();
  }

  // Asked for afresh each time, because freeing and starting the manager again replaces the
  // context.
  VeskContext *user () { return vesk_context_get_user (); }
  VeskContext *of (int tool) { return tool_info[tool].context; }

private:
  int saved_global_ = 1;
};

TEST_F (ContextManagerTest, TheEditorsContextsAndOneContextPerPaintingTool)
{
  EXPECT_STREQ (vesk_context_get_name (vesk_context_get_standard ()), "Standard");
  EXPECT_STREQ (vesk_context_get_name (vesk_context_get_default ()), "Default");
  ASSERT_NE (user (), nullptr);
  EXPECT_STREQ (vesk_context_get_name (user ()), "User");
  EXPECT_EQ (vesk_context_get_current (), user ());

  // Fatal on a mismatch, because the loop below indexes tool_info by this count.
  ASSERT_EQ (num_tools, 39);
  for (int i = 0; i < num_tools; i++)
    {
      SCOPED_TRACE (tool_info[i].name);
      // The lookup in of relies on the id being the index.
      EXPECT_EQ (tool_info[i].id, i);
      // The tools with a context form one unbroken range of ids, both ends included, so a tool
      // inserted into or moved out of the range breaks this check.
      if (i >= BUCKET_FILL && i <= SMUDGE)
        {
          ASSERT_NE (of (i), nullptr);
          // The context takes its name from the help page, not from the tool's name.
          EXPECT_STREQ (vesk_context_get_name (of (i)), tool_info[i].help_page);
          EXPECT_EQ (vesk_context_get_parent (of (i)), user ());
        }
      else
        EXPECT_EQ (of (i), nullptr);
    }
  EXPECT_STREQ (vesk_context_get_name (of (PAINTBRUSH)), "ContextHelp/paintbrush");

  context_manager_free ();
  EXPECT_EQ (vesk_context_get_user (), nullptr);
  EXPECT_EQ (vesk_context_get_current (), nullptr);
  EXPECT_EQ (vesk_context_get_default (), nullptr);
  EXPECT_EQ (of (PAINTBRUSH), nullptr);
  // The standard context outlives the manager; the others are gone until it starts again.
  EXPECT_NE (vesk_context_get_standard (), nullptr);
  // Started again so that TearDown has a running manager to free.
  context_manager_init ();
}

TEST_F (ContextManagerTest, UserForgetsAnImageThatLeavesTheOpenImages)
{
  // Made directly, not with the fixture's helper, so that the test holds the reference it drops
  // below.
  VeskImage *shown = vimage_new (4, 4, RGB);
  VeskImage *other = image (4, 4);
  vesk_context_set_image (user (), shown);
  vesk_set_remove (open_images, other);
  // Another image leaving the open images does not disturb the one User holds.
  EXPECT_EQ (vesk_context_get_image (user ()), shown);
  g_object_unref (shown);
  EXPECT_EQ (vesk_context_get_image (user ()), nullptr);
}

TEST_F (ContextManagerTest, PerToolPaintValuesFollowTheActiveTool)
{
  global_paint_options = 0;
  Tool tool = {};

  // The paintbrush becomes active: it follows User.
  context_manager_tool_changed (PAINTBRUSH);
  // active_tool is still null when the manager is told of the change, and is set only afterwards.
  // The call therefore sees the old tool in active_tool and the new one in its argument; updating
  // first would lose the old one.
  tool.type = PAINTBRUSH;
  active_tool = &tool;
  vesk_context_set_opacity (user (), 0.3);
  EXPECT_EQ (vesk_context_get_opacity (of (PAINTBRUSH)), 0.3);
  // The pencil is inactive and still defines its values, so these stay on it and do not reach
  // User.
  vesk_context_set_opacity (of (PENCIL), 0.8);
  vesk_context_set_paint_mode (of (PENCIL), DIFFERENCE_MODE);

  // To the pencil: the paintbrush keeps its values, User takes the pencil's.
  context_manager_tool_changed (PENCIL);
  tool.type = PENCIL;
  EXPECT_EQ (vesk_context_get_opacity (of (PAINTBRUSH)), 0.3);
  EXPECT_EQ (vesk_context_get_opacity (user ()), 0.8);
  EXPECT_EQ (vesk_context_get_paint_mode (user ()), DIFFERENCE_MODE);
  vesk_context_set_opacity (user (), 0.6);
  // The pencil now follows User, while the paintbrush defines its own 0.3 again.
  EXPECT_EQ (vesk_context_get_opacity (of (PENCIL)), 0.6);
  EXPECT_EQ (vesk_context_get_opacity (of (PAINTBRUSH)), 0.3);

  // Global paint options: User takes the global values (1.0, kept by the
  // hidden context), the pencil keeps its own for later.
  context_manager_set_global_paint_options (TRUE);
  EXPECT_EQ (global_paint_options, 1);
  EXPECT_EQ (vesk_context_get_opacity (user ()), 1.0);
  EXPECT_EQ (vesk_context_get_opacity (of (PENCIL)), 0.6);
  // Gives the global set a value of its own, to be told apart from the pencil's 0.6 when the
  // options are switched.
  vesk_context_set_opacity (user (), 0.9);
  // Tool changes leave the contexts alone while the options are global.
  context_manager_tool_changed (ERASER);
  // tool.type is still PENCIL, so the pencil remains the tool whose values return below.
  EXPECT_EQ (vesk_context_get_opacity (user ()), 0.9);

  // Back to per-tool options: the global 0.9 is kept, User takes the
  // pencil's value again.
  context_manager_set_global_paint_options (FALSE);
  EXPECT_EQ (vesk_context_get_opacity (user ()), 0.6);
  vesk_context_set_opacity (user (), 0.5);
  // Asking again for what is set changes nothing.
  context_manager_set_global_paint_options (FALSE);
  context_manager_set_global_paint_options (TRUE);
  // 0.9 was put away when the options became per-tool, and the 0.5 set since then stays with the
  // pencil.
  EXPECT_EQ (vesk_context_get_opacity (user ()), 0.9);
  EXPECT_EQ (vesk_context_get_opacity (of (PENCIL)), 0.5);
}

} // namespace
