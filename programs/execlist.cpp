// zandrelc: lists the plug-in programs of a ";"-separated folder list.

#include "app/app_hooks.h"
#include "app/app_procs.h"
#include "config/errors.h"
#include "config/console.h"
#include "config/datafiles.h"
#include "platform/intl.h"
#include "config/version.h"
#include "config/vesk_dirs.h"

#include <glib.h>

#include <clocale>

// Prints the path of each file that datafiles_scan_path hands to this callback, one per line,
// after a version heading.
static void plug_in_dir_list_entry (const char *filename)
{
  char *copy = g_strdup (filename);
  g_print ("%s\n", copy);
  g_free (copy);
}

static int plug_in_dir_list_main (int argc, char **argv)
{
  // Without a folder list this shows an example call and still exits with 0.
  if (argc <= 1)
    {
      g_print ("ex: %s %s/plug-ins \n", program_name, vesk_directory ());
      return 0;
    }
  g_print ("%s %s\n", _("VESK version"), VESK_VERSION);
  // Only the first argument is scanned, so several folders must be joined into one list; the mode
  // asks for executables.
  datafiles_scan_path (argv[1], plug_in_dir_list_entry, DATAFILES_MODE_EXECUTABLE);
  return 0;
}

int main (int argc, char **argv)
{
  app_install_hooks ();
  program_name = argv[0] ? argv[0] : "zandrelc";
  std::setlocale (LC_ALL, "");
  textdomain (VESK_TEXT_DOMAIN);
  console_use_raw_output ();
  g_log_set_handler (nullptr, G_LOG_LEVEL_MESSAGE, message_log_handler, nullptr);
  return plug_in_dir_list_main (argc, argv);
}
