#pragma once

// Root redirection of default directories.  The X server distribution the
// editor was first built for installed itself below a root named by the
// X11ROOT environment variable and redirected well-known paths into it; on
// POSIX the same rule is kept so that the default directories can still be
// moved as a whole.

// Answers a new string (g_free it): the path prefixed with the value of
// X11ROOT when that variable is set and not empty, else a copy of the path.
char *platform_redirect_root (const char *path);
