// Batch mode: commands for the scripting extension, from the start-up
// settings and from standard input.

#include "app/batch.h"

#include "app/app_procs.h"
#include "platform/intl.h"
#include "procedures/procedural_db.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char eval_proc_name[] = "extension_pellix_eval";
static const char server_proc_name[] = "extension_vantry_server";

static gboolean server_started = FALSE;
static gboolean stdin_watched = FALSE;

// The text of the command being read from standard input.
static GString *pending = nullptr;
// The rest of an overlong line is being skipped.
static gboolean discarding = FALSE;

// Standard input is read in pieces of at most this many bytes.
static constexpr size_t read_size = 31;

// The evaluator takes the run mode and the command text first; a record of
// other types would have them written into cells it does not declare so.
static gboolean eval_proc_usable (const ProcRecord *proc)
{
  return proc && proc->num_args >= 2 && proc->args[0].arg_type == PDB_INT32
         && proc->args[1].arg_type == PDB_STRING;
}

static gboolean server_proc_usable (const ProcRecord *proc)
{
  if (!proc || proc->num_args < 3)
    return FALSE;
  for (int i = 0; i < 3; i++)
    if (proc->args[i].arg_type != PDB_INT32)
      return FALSE;
  return TRUE;
}

// One empty cell per argument row, of the row's type.
static Argument *proc_args_new (const ProcRecord *proc)
{
  Argument *args = g_new0 (Argument, proc->num_args);
  for (int i = 0; i < proc->num_args; i++)
    args[i].arg_type = proc->args[i].arg_type;
  return args;
}

// The outcome line of one run; the texts are given per status.
static void report_status (const Argument *values, const char *execution_error,
                           const char *calling_error, const char *success)
{
  const char *text = nullptr;
  switch (values ? values[0].value.pdb_int : PDB_CALLING_ERROR)
    {
    case PDB_EXECUTION_ERROR:
      text = execution_error;
      break;
    case PDB_CALLING_ERROR:
      text = calling_error;
      break;
    case PDB_SUCCESS:
      text = success;
      break;
    default:
      break;
    }
  if (text)
    {
      g_print ("%s", text);
      std::fflush (stdout);
    }
}

// Runs the procedure with the cells (which the caller keeps) and reports.
static void run_and_report (const char *name, Argument *args, int n_args,
                            const char *execution_error, const char *calling_error,
                            const char *success)
{
  gint n_values = 0;
  Argument *values = procedural_db_execute (name, args, n_args, &n_values);
  report_status (values, execution_error, calling_error, success);
  procedural_db_destroy_args (values, n_values + 1);
}

static gboolean is_quit_command (const char *command)
{
  char *text = g_strstrip (g_strdup (command));
  const gboolean quit = g_ascii_strcasecmp (text, "(vesk-quit 0)") == 0;
  g_free (text);
  return quit;
}

static gboolean batch_read_input (GIOChannel *, GIOCondition, gpointer)
{
  char buffer[read_size];
  ssize_t n;
  do
    n = read (0, buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);

  if (n < 0)
    {
      // Nothing to read after all: wait for the next event.
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        return TRUE;
      // A broken input would wake the loop for ever.
      stdin_watched = FALSE;
      return FALSE;
    }
  if (n == 0)
    {
      // The watch goes first: while a quit question is open, end of input
      // must not ask again at every turn of the loop.
      stdin_watched = FALSE;
      batch_end_input ();
      return FALSE;
    }
  batch_take_input (buffer, size_t (n));
  return TRUE;
}

static void batch_watch_stdin ()
{
  g_print (_("reading batch commands from stdin\n"));
  std::fflush (stdout);
  GIOChannel *channel = g_io_channel_unix_new (0);
  g_io_add_watch (channel, GIOCondition (G_IO_IN | G_IO_HUP | G_IO_ERR), batch_read_input,
                  nullptr);
  g_io_channel_unref (channel);
  stdin_watched = TRUE;
}

static gboolean is_server_command (const char *command, int *a, int *b, int *c)
{
  return std::sscanf (command, "(extension%*[-_]vantry%*[-_]server %i %i %i)", a, b, c) == 3;
}

void batch_init ()
{
  const ProcRecord *eval_proc = procedural_db_lookup (eval_proc_name);
  if (!batch_commands)
    return;

  for (const char **command = batch_commands; *command; command++)
    {
      int a, b, c;
      if (is_server_command (*command, &a, &b, &c))
        {
          if (!server_started)
            {
              server_started = TRUE;
              batch_start_server (a, b, c);
            }
        }
      else if (!eval_proc_usable (eval_proc))
        {
          g_message (_("pellix not available: batch mode disabled\n"));
          return;
        }
      else if (std::strcmp (*command, "-") == 0)
        {
          if (!stdin_watched)
            batch_watch_stdin ();
        }
      else
        batch_run_command (*command);
    }
}

void batch_run_command (const char *command)
{
  if (is_quit_command (command))
    {
      app_exit (FALSE);
      // With unsaved images the user is asked first; the answer decides.
      if (app_is_exiting ())
        std::exit (0);
      return;
    }

  const ProcRecord *proc = procedural_db_lookup (eval_proc_name);
  if (!eval_proc_usable (proc))
    {
      // The evaluator went away or changed its arguments since start-up.
      g_print (_("batch command: experienced a calling error.\n"));
      std::fflush (stdout);
      return;
    }
  Argument *args = proc_args_new (proc);
  args[0].value.pdb_int = 1;   // non-interactive
  args[1].value.pdb_pointer = const_cast<char *> (command);
  run_and_report (eval_proc_name, args, proc->num_args,
                  _("batch command: experienced an execution error.\n"),
                  _("batch command: experienced a calling error.\n"),
                  _("batch command: executed successfully.\n"));
  g_free (args);
}

void batch_start_server (int a, int b, int c)
{
  const ProcRecord *proc = procedural_db_lookup (server_proc_name);
  if (!proc)
    {
      g_message (_("extension_vantry_server not available: unable to start the vantry server\n"));
      return;
    }
  if (!server_proc_usable (proc))
    {
      g_print (_("vantry server: experienced a calling error.\n"));
      std::fflush (stdout);
      return;
    }
  Argument *args = proc_args_new (proc);
  args[0].value.pdb_int = a;
  args[1].value.pdb_int = b;
  args[2].value.pdb_int = c;
  run_and_report (server_proc_name, args, proc->num_args,
                  _("vantry server: experienced an execution error.\n"),
                  _("vantry server: experienced a calling error.\n"),
                  _("vantry server: executed successfully.\n"));
  g_free (args);
}

static gboolean has_line_end (const char *data, size_t length)
{
  return std::memchr (data, '\n', length) || std::memchr (data, '\r', length);
}

void batch_take_input (const char *data, size_t length)
{
  if (discarding)
    {
      if (has_line_end (data, length))
        discarding = FALSE;
      return;
    }
  if (!pending)
    pending = g_string_new (nullptr);
  if (pending->len == 0)
    while (length > 0 && g_ascii_isspace (*data))
      data++, length--;
  if (length == 0)
    return;

  if (pending->len + length > batch_command_max)
    {
      g_string_truncate (pending, 0);
      discarding = !has_line_end (data, length);
      g_print (_("batch command: too long, discarded.\n"));
      std::fflush (stdout);
      return;
    }
  g_string_append_len (pending, data, gssize (length));
  if (has_line_end (data, length))
    {
      // The command may run a nested main loop that reads more input, so
      // the text is taken out before it runs.
      char *command = g_strdup (pending->str);
      g_string_truncate (pending, 0);
      batch_run_command (command);
      g_free (command);
    }
}

void batch_end_input ()
{
  discarding = FALSE;
  if (pending && pending->len > 0)
    {
      char *command = g_strdup (pending->str);
      g_string_truncate (pending, 0);
      batch_run_command (command);
      g_free (command);
    }
  app_exit (FALSE);
}
