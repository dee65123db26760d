// The menus as the image windows and the dialogs reach them.

#include "display/menu_hooks.h"

// Forwards changes to the image menu's items: both setters first ask the hooks whether the full
// path, such as "<Image>/File/Close", exists, then pass on the menu name and the short path
// separately, and do nothing while a hook is unset.
MenuHooks menu_hooks = {};

static bool image_menu_has (const char *path)
{
  if (!menu_hooks.has_item)
    return false;
  char *full = g_strconcat ("<Image>", path, nullptr);
  const bool exists = menu_hooks.has_item (full);
  g_free (full);
  return exists;
}

void vdisplay_menu_set_sensitive (const char *path, gboolean sensitive)
{
  if (image_menu_has (path) && menu_hooks.set_sensitive_in_factory)
    menu_hooks.set_sensitive_in_factory ("<Image>", path, sensitive);
}

void vdisplay_menu_set_state (const char *path, gboolean state)
{
  if (image_menu_has (path) && menu_hooks.set_state_in_factory)
    menu_hooks.set_state_in_factory ("<Image>", path, state);
}
