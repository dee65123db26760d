// What the image windows ask of the folders above them: start-up fills
// every hook, a window still works with none filled, and the status-bar
// messages the tools share.

#include "display_support.h"

#include "dialogs/device_status.h"
#include "dialogs/docindex.h"
#include "display/active_tool.h"
#include "display/disp_callbacks.h"
#include "display/menu_hooks.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace display_test;

namespace {

// The hooks of the table that are unset.
template <typename Table>
int unset_hooks (const Table &table)
{
  using Hook = void (*) ();
  static_assert (sizeof (Table) % sizeof (Hook) == 0);
  Hook hooks[sizeof (Table) / sizeof (Hook)];
  std::memcpy (hooks, &table, sizeof table);
  return int (std::count (std::begin (hooks), std::end (hooks), nullptr));
}

TEST (DisplayHooks, StartUpFillsEveryHook)
{
  EXPECT_EQ (unset_hooks (canvas_hooks), 0);
  EXPECT_EQ (unset_hooks (vdisplay_dialog_hooks), 0);
  EXPECT_EQ (unset_hooks (menu_hooks), 0);
  EXPECT_EQ (unset_hooks (device_status_hooks), 0);
  EXPECT_EQ (unset_hooks (document_index_hooks), 0);
}

// Empties the tables for the life of the record, as in a host where
// nothing above the display is filled in.
struct ClearedHooks
{
  ClearedHooks ()
  {
    canvas_hooks = {};
    vdisplay_dialog_hooks = {};
    menu_hooks = {};
  }
  ~ClearedHooks ()
  {
    canvas_hooks = canvas;
    vdisplay_dialog_hooks = dialogs;
    menu_hooks = menus;
  }

  CanvasHooks canvas = canvas_hooks;
  VDisplayDialogHooks dialogs = vdisplay_dialog_hooks;
  MenuHooks menus = menu_hooks;
};

std::string presses;

void on_press (Tool *, GdkEventButton *, VDisplay *) { presses += "press "; }

using WithoutHooks = DisplayTest;
using StatusBar = DisplayTest;

// No tool table, devices, layer selector, dialogs or menus: the window
// opens, its input reaches the active tool, the rest does nothing, and it
// closes.
TEST_F (WithoutHooks, AWindowWorksWithNothingAboveIt)
{
  ClearedHooks cleared;
  VeskImage *img = image (30, 30);
  VDisplay *d = display (img);
  ASSERT_NE (d, nullptr);
  complete (d);
  EXPECT_EQ (d->popup, nullptr);

  // A tool that would be made again for the drawable is used as it is.
  presses.clear ();
  Tool tool = {};
  tool.type = MOVE;
  tool.preserve = FALSE;
  tool.button_press_func = on_press;
  active_tool = &tool;
  send (d, button (d, GDK_BUTTON_PRESS, 1, 5, 5));
  send (d, button (d, GDK_BUTTON_RELEASE, 1, 5, 5, GDK_BUTTON1_MASK));
  EXPECT_EQ (presses, "press ");

  GdkEvent *ruler = gdk_event_new (GDK_BUTTON_PRESS);
  ruler->button.button = 1;
  EXPECT_FALSE (vdisplay_hruler_button_press (d->hruler, &ruler->button, d));
  gdk_event_free (ruler);
  active_tool = nullptr;

  send (d, key (d, GDK_KEY_PRESS, GDK_Tab, GDK_MOD1_MASK));
  send (d, canvas_event (d, GDK_LEAVE_NOTIFY));

  vdisplay_drop_color_or_pattern (d->shell, 0, 0, 0, d);
  EXPECT_EQ (byte_at (vesk_image_active_drawable (img), 10, 10, 0), 255);

  vdisplay_set_menu_sensitivity (d);
  vdisplay_menu_set_sensitive ("/File/Close", FALSE);
  vdisplays_flush_now ();
  close (d);
  process_events ();
  EXPECT_EQ (display_list, nullptr);
}

const char *status_text (VDisplay *display)
{
  GtkWidget *area = gtk_statusbar_get_message_area (GTK_STATUSBAR (display->statusbar));
  GList *children = gtk_container_get_children (GTK_CONTAINER (area));
  const char *text = children ? gtk_label_get_text (GTK_LABEL (children->data)) : "";
  g_list_free (children);
  return text;
}

// A tool's message covers the title while it stands; replacing it keeps
// one message of the tool's context, and a window without a status bar
// takes none.
TEST_F (StatusBar, ToolMessagesStandAboveTheTitle)
{
  VeskImage *img = image (20, 20);
  VDisplay *d = display (img);
  ASSERT_NE (d, nullptr);
  const std::string title = status_text (d);
  ASSERT_FALSE (title.empty ());

  const guint id = vdisplay_status_context (d, "crop");
  EXPECT_NE (id, 0u);
  EXPECT_EQ (vdisplay_status_context (d, "crop"), id);
  EXPECT_NE (vdisplay_status_context (d, "measure"), id);

  vdisplay_status_push (d, id, "Crop: 1 x 1");
  vdisplay_status_push (d, id, "Crop: 2 x 2", TRUE);
  EXPECT_STREQ (status_text (d), "Crop: 2 x 2");
  vdisplay_status_pop (d, id);
  EXPECT_EQ (status_text (d), title);

  VDisplay *bare = record (img, 10, 10);
  EXPECT_EQ (vdisplay_status_context (bare, "crop"), 0u);
  vdisplay_status_push (bare, id, "nothing");
  vdisplay_status_pop (bare, id);
  vdisplay_status_push (nullptr, id, "nothing", TRUE);
  EXPECT_EQ (bare->statusbar, nullptr);
}

} // namespace
