// zandrel: checks one resource file of the personal directory and traces its
// parse.

#include "app/app_hooks.h"
#include "app/app_procs.h"
#include "config/errors.h"
#include "config/console.h"
#include "platform/intl.h"
#include "config/veskrc.h"
#include "config/veskrc_tokens.h"
#include "config/vesk_dirs.h"
#include "platform/regular_file.h"

#include <glib.h>

#include <clocale>
#include <initializer_list>
#include <cstdio>

// Parses one resource file with the program's own statement parser and prints each stage. The name
// given on the command line becomes a personal path, which parse_veskrc_file2 opens and reads
// statement by statement. The parser keeps its state in globals, among them parse_info and the two
// tokens, so directory tokens, buffers, tokens and parse state must all be set up before the first
// parse_statement. This function prints that state before and after the parse.
static void parse_info_dump (ParseInfo *info)
{
  g_print ("*** ParseInfo ***\n");
  g_print ("fp=%p ", (void *) info->fp);
  g_print ("linenum=%d ", info->linenum);
  g_print ("charnum=%d ", info->charnum);
  g_print ("position=%d\n", info->position);
  g_print ("buffer_size=%d ", info->buffer_size);
  g_print ("tokenbuf_size=%d\n", info->tokenbuf_size);
  g_print ("buffer=>%s<\n", info->buffer);
  g_print ("tokenbuf=>%s<\n", info->tokenbuf);
}

// The traced twin of parse_veskrc_file.
static gboolean parse_veskrc_file2 (const char *filename)
{
  const char *personal = vesk_directory ();
  g_print (" SET GLOBAL variables !!!\n");
  veskrc_add_dir_tokens (personal);
  veskrc_add_x11root_token (g_getenv ("X11ROOT"));
  veskrc_init_parse_buffers ();

  g_print ("parse_veskrc_file2 %s\n", filename);
  char *path;
  const char *home = vesk_home_directory ();
  // An absolute name is used as it stands; a relative one is put under the home directory if there
  // is one. Either way path is a new string, freed on both exits.
  if (!g_path_is_absolute (filename) && home)
    path = g_strconcat (home, "/", filename, nullptr);
  else
    path = g_strdup (filename);
  g_print ("parse_veskrc_file2 %s\n", path);

  FILE *fp = regular_file_open (path, "r");
  g_print ("fp=%p\n", (void *) fp);
  if (!fp)
    {
      g_print (_("error opening: \"%s\"\n"), path);
      g_free (path);
      return FALSE;
    }

  if (verbose_startup || skip_startup_window)
    g_print (_("parsing \"%s\"\n"), path);

  // Both tokens are set to -1 before parsing, so none left from an earlier parse is taken as
  // input.
  cur_token = next_token = -1;
  g_print ("set parse_info\n");
  veskrc_reset_parse_state (fp, path);
  g_print ("set parse_info done\n");
  parse_info_dump (&parse_info);

  int status;
  // The loop ends at the first status other than PARSE_OK, so the final PARSE_DONE or PARSE_ERROR
  // is not printed as a status line.
  while ((status = parse_statement ()) == PARSE_OK)
    g_print ("status= %d\n", status);

  parse_info_dump (&parse_info);
  std::fclose (fp);
  // parse_info outlives this call, so its pointer to the closed file is cleared.
  parse_info.fp = nullptr;

  // The error report needs path, so the string is freed only afterwards.
  if (status == PARSE_ERROR)
    veskrc_print_parse_error (path);
  g_free (path);
  return status == PARSE_DONE;
}

// The personal path of a name, announced; the caller keeps the string.
static char *veskrc_check_personal_rc_file (const char *name)
{
  char *path = vesk_personal_rc_file (name);
  g_print ("%-50s = vesk_personal_rc_file(\"%s\");\n", path, name);
  return path;
}

static gboolean veskrc_check_file (const char *name)
{
  char *path = veskrc_check_personal_rc_file (name);
  g_print ("call parse_veskrc_file filename=%s\n", path);
  gboolean done = parse_veskrc_file2 (path);
  g_free (path);
  return done;
}

static int veskrc_check_main (int argc, char **argv)
{
  if (argc <= 1)
    {
      g_print ("%s <rc file>\n", program_name);
      for (const char *example : { "veskrc", "unitrc", "menurc", "pluginrc", "sessionrc",
                                   "devicerc", "ideas" })
        g_print ("ex: %s %s\n", program_name, example);
      return 0;
    }
  // The exit status is 0 only when the parse reached PARSE_DONE; a file that cannot be opened
  // gives 1, as a parse error does.
  return veskrc_check_file (argv[1]) ? 0 : 1;
}

int main (int argc, char **argv)
{
  app_install_hooks ();
  program_name = argv[0] ? argv[0] : "zandrel";
  std::setlocale (LC_ALL, "");
  textdomain (VESK_TEXT_DOMAIN);
  console_use_raw_output ();
  g_log_set_handler (nullptr, G_LOG_LEVEL_MESSAGE, message_log_handler, nullptr);
  return veskrc_check_main (argc, argv);
}
