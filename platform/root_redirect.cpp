// Root redirection of default directories.

#include "platform/root_redirect.h"

#include <glib.h>

// Joins the strings as they stand: "/opt" and "/etc" give "/opt/etc".
char *platform_redirect_root (const char *path)
{
  const char *root = g_getenv ("X11ROOT");
  if (root && *root)
    return g_strconcat (root, path, nullptr);
  return g_strdup (path);
}
