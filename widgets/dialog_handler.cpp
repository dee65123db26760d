// The dialog registry: the show/hide cycle and busy cursors.

#include "widgets/dialog_handler.h"

#include "config/vesk_check.h"
#include "widgets/cursorutil.h"

#include <algorithm>
#include <vector>

GtkWidget *(*dialog_registry_open_dialog_hook) () = nullptr;

namespace {

struct Registry
{
  std::vector<DialogRegistryEntry> dialogs;   // in registration order
  DialogRegistryEntry toolbox = { nullptr, REGISTRY_NEW };
  int phase = 0;
  bool toggle_running = false;
  bool showing = false;   // the registry itself is showing a window
};

Registry registry;

bool
registered (GtkWidget *widget)
{
  return std::any_of (registry.dialogs.begin (), registry.dialogs.end (),
                      [widget] (const DialogRegistryEntry &e) { return e.dialog == widget; });
}

} // namespace

static void watch (GtkWidget *widget);
static void unwatch (GtkWidget *widget);

// A destroyed window must not stay behind as a dangling entry.
static void
dialog_registry_destroyed (GtkWidget *widget, gpointer)
{
  unwatch (widget);
  std::erase_if (registry.dialogs,
                 [widget] (const DialogRegistryEntry &e) { return e.dialog == widget; });
  if (registry.toolbox.dialog == widget)
    registry.toolbox = { nullptr, REGISTRY_NEW };
}

// A window the user shows again himself while it waits to be brought back
// is his from then on: closing it again keeps it closed.
static void
dialog_registry_shown (GtkWidget *widget, gpointer)
{
  if (registry.showing)
    return;
  for (DialogRegistryEntry &e : registry.dialogs)
    if (e.dialog == widget && e.saved_state == REGISTRY_HIDDEN_BY_TOGGLE)
      e.saved_state = REGISTRY_WAS_HIDDEN;
  if (registry.toolbox.dialog == widget
      && registry.toolbox.saved_state == REGISTRY_HIDDEN_BY_TOGGLE)
    registry.toolbox.saved_state = REGISTRY_WAS_HIDDEN;
}

static void
watch (GtkWidget *widget)
{
  g_signal_connect (widget, "destroy", G_CALLBACK (dialog_registry_destroyed), nullptr);
  g_signal_connect (widget, "show", G_CALLBACK (dialog_registry_shown), nullptr);
}

static void
unwatch (GtkWidget *widget)
{
  g_signal_handlers_disconnect_by_func (widget, gpointer (dialog_registry_destroyed), nullptr);
  g_signal_handlers_disconnect_by_func (widget, gpointer (dialog_registry_shown), nullptr);
}

static void
show_by_registry (GtkWidget *widget)
{
  registry.showing = true;
  gtk_widget_show (widget);
  registry.showing = false;
}

// The registered windows at this moment, held so that a window destroyed
// by a handler while the step runs stays valid memory; such a window is
// skipped once it has left the registry.
static std::vector<GtkWidget *>
snapshot ()
{
  std::vector<GtkWidget *> widgets;
  for (const DialogRegistryEntry &e : registry.dialogs)
    widgets.push_back (GTK_WIDGET (g_object_ref (e.dialog)));
  return widgets;
}

static void
release (std::vector<GtkWidget *> &widgets)
{
  for (GtkWidget *w : widgets)
    g_object_unref (w);
  widgets.clear ();
}

static void
set_state (GtkWidget *widget, DialogRegistryState state)
{
  for (DialogRegistryEntry &e : registry.dialogs)
    if (e.dialog == widget)
      e.saved_state = state;
}

static void
hide_dialogs_and_toolbox ()
{
  std::vector<GtkWidget *> widgets = snapshot ();
  for (GtkWidget *w : widgets)
    {
      if (!registered (w))
        continue;
      if (gtk_widget_get_visible (w))
        {
          set_state (w, REGISTRY_HIDDEN_BY_TOGGLE);
          gtk_widget_hide (w);
        }
      else
        set_state (w, REGISTRY_WAS_HIDDEN);
    }
  release (widgets);

  if (GtkWidget *toolbox = registry.toolbox.dialog)
    {
      if (gtk_widget_get_visible (toolbox))
        {
          registry.toolbox.saved_state = REGISTRY_HIDDEN_BY_TOGGLE;
          gtk_widget_hide (toolbox);
        }
      else
        registry.toolbox.saved_state = REGISTRY_WAS_HIDDEN;
    }
}

static void
show_toolbox ()
{
  GtkWidget *toolbox = registry.toolbox.dialog;
  if (toolbox && registry.toolbox.saved_state == REGISTRY_HIDDEN_BY_TOGGLE
      && !gtk_widget_get_visible (toolbox))
    show_by_registry (toolbox);
}

static void
show_dialogs ()
{
  std::vector<GtkWidget *> widgets = snapshot ();
  for (GtkWidget *w : widgets)
    {
      if (!registered (w) || gtk_widget_get_visible (w))
        continue;
      bool hidden_by_toggle = false;
      for (const DialogRegistryEntry &e : registry.dialogs)
        if (e.dialog == w && e.saved_state == REGISTRY_HIDDEN_BY_TOGGLE)
          hidden_by_toggle = true;
      if (hidden_by_toggle)
        show_by_registry (w);
    }
  release (widgets);
}

void
dialog_registry_add (GtkWidget *dialog)
{
  vesk_return_if_fail (GTK_IS_WIDGET (dialog));

  if (!registered (dialog) && registry.toolbox.dialog != dialog)
    watch (dialog);
  registry.dialogs.push_back ({ dialog, REGISTRY_NEW });
}

void
dialog_registry_remove (GtkWidget *dialog)
{
  auto it = std::find_if (registry.dialogs.begin (), registry.dialogs.end (),
                          [dialog] (const DialogRegistryEntry &e) { return e.dialog == dialog; });
  if (it == registry.dialogs.end ())
    return;
  registry.dialogs.erase (it);
  if (!registered (dialog) && registry.toolbox.dialog != dialog)
    unwatch (dialog);
}

void
dialog_registry_set_toolbox (GtkWidget *toolbox)
{
  vesk_return_if_fail (toolbox == NULL || GTK_IS_WIDGET (toolbox));

  GtkWidget *old = registry.toolbox.dialog;
  if (old == toolbox)
    {
      registry.toolbox.saved_state = REGISTRY_NEW;
      return;
    }
  registry.toolbox = { toolbox, REGISTRY_NEW };
  if (old && !registered (old))
    unwatch (old);
  if (toolbox && !registered (toolbox))
    watch (toolbox);
}

void
dialog_registry_toggle ()
{
  if (registry.toggle_running)
    return;
  registry.toggle_running = true;

  switch (registry.phase)
    {
    case 0:
      hide_dialogs_and_toolbox ();
      registry.phase = 1;
      break;
    case 1:
      show_toolbox ();
      registry.phase = 2;
      break;
    default:
      show_dialogs ();
      registry.phase = 0;
      break;
    }

  // Let the windows go or come before the next key is taken; a press that
  // arrives meanwhile finds the step still running.
  gdk_flush ();
  while (gtk_events_pending ())
    gtk_main_iteration ();

  registry.toggle_running = false;
}

void
dialog_registry_show_toolbox ()
{
  show_toolbox ();
}

// Every window that shows the busy cursor: the visible registered dialogs,
// the visible toolbox and the visible image-open dialog.
template <typename Action>
static void
for_each_busy_window (Action action)
{
  auto visit = [&action] (GtkWidget *w) {
    if (w && gtk_widget_get_visible (w) && w->window)
      action (w->window);
  };
  for (const DialogRegistryEntry &e : registry.dialogs)
    visit (e.dialog);
  visit (registry.toolbox.dialog);
  if (dialog_registry_open_dialog_hook)
    visit (dialog_registry_open_dialog_hook ());
}

void
dialog_registry_set_busy ()
{
  for_each_busy_window ([] (GdkWindow *window) { change_win_cursor (window, GDK_WATCH); });
}

void
dialog_registry_unset_busy ()
{
  for_each_busy_window ([] (GdkWindow *window) { unset_win_cursor (window); });
}
