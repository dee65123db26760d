// zandrelb: reports the directories and resource-file paths the core derives
// from the environment.

#include "app/app_hooks.h"
#include "app/app_procs.h"
#include "config/errors.h"
#include "config/console.h"
#include "platform/intl.h"
#include "config/version.h"
#include "config/vesk_dirs.h"

#include <glib.h>

#include <clocale>
#include <initializer_list>

// The C library's text for a missing string, printed explicitly (passing
// NULL for %s is undefined).
static const char *or_null (const char *text)
{
  return text ? text : "(null)";
}

static void vesk_path_report ()
{
  // Each value is padded to 50 columns so that the equals signs line up; a longer path is printed
  // whole and pushes its sign to the right.
  g_print ("%s %s\n", _("VESK version"), VESK_VERSION);
  g_print ("%-50s = g_get_home_dir();\n", or_null (g_get_home_dir ()));
  // An unset variable gives NULL, which or_null turns into printable text. The vesk_ functions
  // below are passed straight to %s, so they must not answer NULL.
  g_print ("%-50s = g_getenv(\"VESK_DIRECTORY\");\n", or_null (g_getenv ("VESK_DIRECTORY")));
  g_print ("%-50s = g_getenv(\"VESK_DATADIR\");\n", or_null (g_getenv ("VESK_DATADIR")));
  g_print ("%-50s = vesk_directory();\n", vesk_directory ());
  g_print ("%-50s = vesk_data_directory();\n", vesk_data_directory ());
  g_print ("%-50s = vesk_gtkrc();\n", vesk_gtkrc ());
  g_print ("%-50s = vesk_system_rc_file();\n", vesk_system_rc_file ());
}

static void vesk_rc_files_report ()
{
  for (const char *name : { "devicerc", "ideas", "parasiterc", "veskrc", "unitrc", "menurc",
                            "pluginrc", "sessionrc" })
    {
      char *path = vesk_personal_rc_file (name);
      g_print ("%-50s = vesk_personal_rc_file(\"%s\");\n", path, name);
      // Each path is a new string owned by this loop, so it is freed before the next name.
      g_free (path);
    }
}

static int vesk_path_report_main ()
{
  vesk_path_report ();
  vesk_rc_files_report ();
  return 0;
}

int main (int, char **argv)
{
  app_install_hooks ();
  // argv[0] is null when the program is started with an empty argument list.
  program_name = argv[0] ? argv[0] : "zandrelb";
  // Adopts the user's locale, without which gettext would leave the report's heading untranslated.
  std::setlocale (LC_ALL, "");
  textdomain (VESK_TEXT_DOMAIN);
  console_use_raw_output ();
  g_log_set_handler (nullptr, G_LOG_LEVEL_MESSAGE, message_log_handler, nullptr);
  return vesk_path_report_main ();
}
