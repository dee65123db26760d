// The personal and data directories and the resource-file paths in them.

#include "config/vesk_dirs.h"

#include "platform/root_redirect.h"

#include <glib.h>

#include <cstdlib>

// A relative VESK_DATADIR is a configuration error the program cannot run
// with.  It is logged at the toolkit's error level in the toolkit's own
// format; the program then ends with status 1 (rather than the breakpoint
// trap of g_error, which would leave a core dump for a typo).
[[noreturn]] static void data_directory_fatal (const char *message)
{
  const GLogField fields[] = {
    { "MESSAGE", message, -1 },
    { "PRIORITY", "3", -1 },
  };
  g_log_writer_standard_streams (G_LOG_LEVEL_ERROR, fields, G_N_ELEMENTS (fields), nullptr);
  std::exit (1);
}

const char *vesk_home_directory ()
{
  const char *home = g_get_home_dir ();
  return (home && *home) ? home : nullptr;
}

const char *vesk_directory ()
{
  static char *directory = nullptr;
  if (directory)
    return directory;

  const char *env = g_getenv ("VESK_DIRECTORY");
  const char *home = vesk_home_directory ();
  if (env)
    {
      if (g_path_is_absolute (env))
        directory = g_strdup (env);
      else if (home)
        directory = g_strconcat (home, "/", env, nullptr);
      else
        directory = g_strconcat (vesk_data_directory (), "/", env, nullptr);
    }
  else
    directory = platform_redirect_root (VESK_DEFAULT_DIRECTORY);
  return directory;
}

const char *vesk_data_directory ()
{
  static char *directory = nullptr;
  if (directory)
    return directory;

  const char *env = g_getenv ("VESK_DATADIR");
  if (env)
    {
      if (!g_path_is_absolute (env))
        data_directory_fatal ("VESK_DATADIR environment variable should be an absolute path.");
      directory = platform_redirect_root (env);
    }
  else
    directory = platform_redirect_root (VESK_DEFAULT_DIRECTORY);
  return directory;
}

char *vesk_personal_rc_file (const char *name)
{
  return g_strconcat (vesk_directory (), "/", name, nullptr);
}

const char *vesk_gtkrc ()
{
  static char *path = nullptr;
  if (!path)
    path = g_strconcat (vesk_directory (), "/gtkrc", nullptr);
  return path;
}

const char *vesk_system_rc_file ()
{
  static char *path = nullptr;
  if (!path)
    path = g_strconcat (vesk_data_directory (), "/veskrc", nullptr);
  return path;
}
