// Plug-in processes: starting, talking to, waiting for and closing them,
// and the dispatch of every message a plug-in sends.

#include "procedures/plug_in.h"

#include "config/datafiles.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "model/veskdrawable.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"
#include "platform/process.h"
#include "platform/regular_file.h"
#include "procedures/plug_in_private.h"

#include <errno.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

int plug_in_query_timeout = 20000;
int plug_in_stall_timeout = 30000;
int plug_in_exit_timeout = 2000;

// How long the messages of one plug-in may be served one after another
// before the main loop turns again.
constexpr gint64 PLUG_IN_SERVE_SLICE_US = 10000;
// How long a plug-in that owes an answer is waited for within that slice
// before the main loop turns; one that works on between its messages is
// left to the main loop.
constexpr gint64 PLUG_IN_SERVE_WAIT_MS = 1;

GSList *running_plug_ins = nullptr;
PlugIn *active_plug_in = nullptr;
ProcRecord *repeat_plug_in_proc = nullptr;

static GSList *plug_in_stack = nullptr;   // current plug-ins, innermost first

// Waits.  A caller that waits for a plug-in (its return, a temporary
// procedure's return, an extension's acknowledgement) runs a nested main
// loop on a wait record of its own, which the plug-in's messages or its
// closing end.  Every wait belongs to one plug-in, so a message of one
// plug-in never ends the wait for another.

enum PlugInWaitKind
{
  PLUG_IN_WAIT_RETURN,
  PLUG_IN_WAIT_TEMP_RETURN,
  PLUG_IN_WAIT_EXTENSION_ACK
};

struct PlugInWait
{
  PlugInWaitKind kind;
  PlugIn *plug_in;           // none once the plug-in has closed
  GMainLoop *loop;
  gboolean done;
  Argument *values;          // the values the plug-in returned (owned), or none
  gint nvalues;
  guint timeout_id;
};

static void plug_in_wait_begin (PlugInWait *wait, PlugIn *plug_in, PlugInWaitKind kind)
{
  *wait = { kind, plug_in, nullptr, FALSE, nullptr, 0, 0 };
  plug_in->waits = g_slist_prepend (plug_in->waits, wait);
  plug_in->recurse = TRUE;
}

static void plug_in_wait_end (PlugInWait *wait)
{
  if (wait->done)
    return;
  wait->done = TRUE;
  if (wait->timeout_id)
    {
      g_source_remove (wait->timeout_id);
      wait->timeout_id = 0;
    }
  if (PlugIn *plug_in = wait->plug_in)
    {
      plug_in->waits = g_slist_remove (plug_in->waits, wait);
      plug_in->recurse = plug_in->waits != nullptr;
    }
  if (wait->loop)
    g_main_loop_quit (wait->loop);
}

// The waits under way, one inside the other.
static int plug_in_nesting = 0;

static void plug_in_wait_run (PlugInWait *wait)
{
  if (wait->done)
    return;
  plug_in_nesting++;
  wait->loop = g_main_loop_new (nullptr, FALSE);
  g_main_loop_run (wait->loop);
  g_main_loop_unref (wait->loop);
  wait->loop = nullptr;
  plug_in_nesting--;
}

// A plug-in that runs itself, or two that run each other, would otherwise
// start processes and nest main loops without end.
static gboolean plug_in_nesting_allowed (ProcRecord *proc_rec)
{
  if (plug_in_nesting < PLUG_IN_MAX_NESTING)
    return TRUE;
  g_message (_("plug-in procedure \"%s\" was not run: plug-in runs nest deeper than %d"),
             proc_rec->name, PLUG_IN_MAX_NESTING);
  return FALSE;
}

static PlugInWait *plug_in_find_wait (PlugIn *plug_in, PlugInWaitKind kind)
{
  for (GSList *l = plug_in->waits; l; l = l->next)
    if (static_cast<PlugInWait *> (l->data)->kind == kind)
      return static_cast<PlugInWait *> (l->data);
  return nullptr;
}

static gboolean plug_in_ack_timeout (gpointer data)
{
  PlugInWait *wait = static_cast<PlugInWait *> (data);
  wait->timeout_id = 0;
  if (PlugIn *plug_in = wait->plug_in)
    {
      g_message (_("plug-in \"%s\" did not answer in time (killing)"), plug_in->args[0]);
      plug_in_destroy (plug_in);
    }
  plug_in_wait_end (wait);
  return G_SOURCE_REMOVE;
}

// Told whenever a plug-in has been closed.
static std::vector<void (*) ()> close_notifiers;

static void plug_in_retire_temp_procs (PlugIn *plug_in)
{
  for (GSList *l = plug_in->temp_proc_defs; l; l = l->next)
    {
      PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (l->data);
      plug_in_proc_def_remove (proc_def);
      g_free (proc_def);
    }
  g_slist_free (plug_in->temp_proc_defs);
  plug_in->temp_proc_defs = nullptr;
}

static void plug_in_free (PlugIn *plug_in)
{
  // Also a record that never ran its program retires what it installed.
  plug_in_retire_temp_procs (plug_in);
  for (int i = 0; i < 6; i++)
    g_free (plug_in->args[i]);
  if (plug_in->progress && plug_in_display_hooks.progress_end)
    plug_in_display_hooks.progress_end (plug_in->progress);
  g_free (plug_in->read_buffer);
  g_free (plug_in);
}

static void plug_in_close_channel (GIOChannel **channel)
{
  if (!*channel)
    return;
  close (g_io_channel_unix_get_fd (*channel));
  g_io_channel_unref (*channel);
  *channel = nullptr;
}

static void plug_in_progress_cancel (GtkWidget *, gpointer data)
{
  plug_in_destroy (static_cast<PlugIn *> (data));
}

// Waits at most the stall bound for room in the pipe (not at all while a
// plug-in is being killed).
static gboolean plug_in_wait_for_room (int fd, void *data)
{
  PlugIn *plug_in = static_cast<PlugIn *> (data);
  if (plug_in->killing)
    return FALSE;
  pollfd p = { fd, POLLOUT, 0 };
  int r;
  while ((r = poll (&p, 1, plug_in_stall_timeout)) < 0 && errno == EINTR)
    ;
  if (r == 0)
    g_warning ("plug-in \"%s\" does not read what it is sent", plug_in->args[0]);
  return r > 0;
}

// Writes the two blocks to the pipe in order, in one gathered write where
// the pipe has room.
static gboolean plug_in_write_fd (PlugIn *plug_in, int fd, const guint8 *first, gsize first_count,
                                  const guint8 *second = nullptr, gsize second_count = 0)
{
  iovec parts[2] = { { const_cast<guint8 *> (first), first_count },
                     { const_cast<guint8 *> (second), second_count } };
  if (!process_write_parts (fd, parts, 2, plug_in_wait_for_room, plug_in))
    return FALSE;
  plug_in->answer_due = TRUE;
  return TRUE;
}

// A poll that ends sooner than this found its bytes already there.
constexpr gint64 PLUG_IN_AT_ONCE_US = 5;
// Bounds of a channel's count of answers found at once (up) or not (down).
constexpr int PLUG_IN_AT_ONCE_MAX = 4;

// Counts one answer that was there at once, or was not.
static void plug_in_note_answer (PlugIn *plug_in, bool at_once)
{
  plug_in->answers_at_once = std::clamp (plug_in->answers_at_once + (at_once ? 1 : -1),
                                         -PLUG_IN_AT_ONCE_MAX, PLUG_IN_AT_ONCE_MAX);
}

// Whether the plug-in's answers tend to be there as soon as it is written
// to.
static bool plug_in_answers_at_once (PlugIn *plug_in)
{
  return plug_in->answers_at_once >= 0;
}

// The deadline of a read from the plug-in, in monotonic milliseconds.
static gint64 plug_in_read_deadline (PlugIn *plug_in)
{
  gint64 stall = g_get_monotonic_time () / 1000 + plug_in_stall_timeout;
  return plug_in->deadline ? std::min (plug_in->deadline, stall) : stall;
}

// Tile requests.

// The pixels of the drawable of that ID, or its shadow buffer.
static TileManager *plug_in_tile_manager (gint32 drawable_ID, gint32 shadow)
{
  VeskDrawable *drawable = vesk_drawable_get_by_ID (drawable_ID);
  TileManager *tm = !drawable ? nullptr
                    : shadow  ? vesk_drawable_shadow (drawable)
                              : vesk_drawable_data (drawable);
  if (!tm)
    g_message (_("plug-in requested invalid drawable (killing)"));
  return tm;
}

static Tile *plug_in_tile (TileManager *tm, gint32 tile_num, gboolean write)
{
  Tile *tile = tile_manager_get (tm, tile_num, TRUE, write);
  if (!tile)
    g_message (_("plug-in requested invalid tile (killing)"));
  return tile;
}

static void plug_in_tile_req_failed ()
{
  g_warning ("plug_in_handle_tile_req: ERROR");
  plug_in_close (active_plug_in, TRUE);
}

static const guint8 *plug_in_read_block (PlugIn *plug_in, gulong count);
static gboolean plug_in_read_sent (PlugIn *plug_in);

// The plug-in sends a tile: it is told to go ahead, and its data must fit
// the tile it names exactly.  The head is read first, so that the pixels go
// from the pipe into the tile it names, without a message between.
static void plug_in_receive_tile ()
{
  PlugIn *plug_in = active_plug_in;
  ProtoTileData go_ahead = { -1, 0, 0, 0, 0, 0, FALSE, nullptr };
  if (!proto_tile_data_write (plug_in->my_write, &go_ahead))
    return plug_in_tile_req_failed ();

  guint32 type;
  if (!wire_read_type (plug_in->my_read, &type))
    return plug_in_tile_req_failed ();
  if (type != PROTO_TILE_DATA)
    {
      WireMessage msg;
      if (!wire_read_body (plug_in->my_read, type, &msg))
        return plug_in_tile_req_failed ();
      g_message (_("expected tile data and received: %d"), gint (type));
      wire_destroy (&msg);
      plug_in_close (plug_in, TRUE);
      return;
    }
  ProtoTileData head;
  if (!proto_tile_data_read_head (plug_in->my_read, &head))
    return plug_in_tile_req_failed ();

  gboolean ok = FALSE, failed = FALSE;
  if (TileManager *tm = plug_in_tile_manager (head.drawable_ID, head.shadow))
    if (Tile *tile = plug_in_tile (tm, head.tile_num, TRUE))
      {
        if (head.use_shm == 0 && head.bpp == tile_bpp (tile) && head.width == tile_ewidth (tile)
            && head.height == tile_eheight (tile))
          {
            const gulong size = gulong (tile_size (tile));
            if (const guint8 *pixels = plug_in_read_block (plug_in, size))
              {
                // The tile has arrived whole and fits: the plug-in goes on
                // while its pixels are copied (the read buffer keeps them
                // until the next read).
                failed = !proto_tile_ack_write (plug_in->my_write);
                std::memcpy (tile->data, pixels, size);
                ok = TRUE;
              }
            else
              failed = TRUE;
          }
        else
          g_message (_("plug-in requested invalid tile (killing)"));
        tile_release (tile, ok);
      }
  if (failed)
    return plug_in_tile_req_failed ();
  if (!ok)
    plug_in_close (plug_in, TRUE);
}

// The plug-in asks for a tile, and acknowledges it.
static void plug_in_send_tile (ProtoTileReq *tile_req)
{
  PlugIn *plug_in = active_plug_in;
  TileManager *tm = plug_in_tile_manager (tile_req->drawable_ID, tile_req->shadow);
  Tile *tile = tm ? plug_in_tile (tm, tile_req->tile_num, FALSE) : nullptr;
  if (!tile)
    {
      plug_in_close (plug_in, TRUE);
      return;
    }

  ProtoTileData tile_data = { tile_req->drawable_ID, tile_req->tile_num, tile_req->shadow,
                              tile_bpp (tile), tile_ewidth (tile), tile_eheight (tile),
                              FALSE, tile->data };
  gboolean sent = proto_tile_data_write (plug_in->my_write, &tile_data);
  tile_release (tile, FALSE);
  if (!sent)
    return plug_in_tile_req_failed ();

  WireMessage msg;
  if (!wire_read_msg (plug_in->my_read, &msg))
    return plug_in_tile_req_failed ();
  if (msg.type != PROTO_TILE_ACK)
    {
      g_message (_("expected tile ack and received: %d"), gint (msg.type));
      plug_in_close (plug_in, TRUE);
    }
  wire_destroy (&msg);
}

static void plug_in_handle_tile_req (ProtoTileReq *tile_req)
{
  if (tile_req->drawable_ID == -1)
    plug_in_receive_tile ();
  else
    plug_in_send_tile (tile_req);
}

// Procedure calls of the plug-in, and its returns.

static void plug_in_handle_proc_run (ProtoProcRun *proc_run)
{
  Argument *args = plug_in_params_to_args (proc_run->params, proc_run->nparams, FALSE);

  Argument *values;
  gint nvalues;
  if (procedural_db_lookup (proc_run->name))
    {
      gint nreturn_vals = 0;
      values = procedural_db_execute (proc_run->name, args, proc_run->nparams, &nreturn_vals);
      nvalues = nreturn_vals + 1;
    }
  else
    {
      values = g_new0 (Argument, 1);
      values[0].arg_type = PDB_INT32;
      nvalues = 1;
    }
  plug_in_args_destroy (args, proc_run->nparams, FALSE);

  // The procedure may have ended the plug-in (a cancelled progress).
  PlugIn *plug_in = active_plug_in;
  if (plug_in->open)
    {
      ProtoProcRun proc_return = { proc_run->name, nvalues,
                                   plug_in_args_to_params (values, nvalues, FALSE) };
      if (!proto_proc_return_write (plug_in->my_write, &proc_return))
        {
          g_warning ("plug_in_handle_proc_run: ERROR");
          plug_in_close (plug_in, TRUE);
        }
      plug_in_params_destroy (proc_return.params, nvalues, FALSE);
    }
  procedural_db_destroy_args (values, nvalues);
}

// Keeps the values of a return for the wait of that kind; nobody waiting,
// nobody gets them.
static PlugInWait *plug_in_store_return (ProtoProcRun *proc_return, PlugInWaitKind kind)
{
  PlugInWait *wait = plug_in_find_wait (active_plug_in, kind);
  if (!wait)
    return nullptr;
  plug_in_values_destroy (wait->values, wait->nvalues);
  wait->values = plug_in_params_to_args (proc_return->params, proc_return->nparams, TRUE);
  wait->nvalues = proc_return->nparams;
  return wait;
}

// What a wait answers for a procedure with these value rows: the values the
// plug-in returned when they fit the rows, else an execution error.
static Argument *plug_in_wait_values (PlugInWait *wait, const char *name,
                                      const std::vector<gint32> &types)
{
  const gint n = gint (types.size ()) + 1;
  Argument *result = g_new0 (Argument, n);
  result[0].arg_type = PDB_STATUS;
  result[0].value.pdb_int = PDB_EXECUTION_ERROR;
  for (gint i = 1; i < n; i++)
    result[i].arg_type = types[size_t (i - 1)];

  Argument *values = wait->values;
  gint count = wait->nvalues;
  wait->values = nullptr;
  wait->nvalues = 0;
  if (!values)
    return result;

  gint shared = std::min (n, count);
  gboolean fits = values[0].arg_type == PDB_STATUS;
  for (gint i = 1; fits && i < shared; i++)
    fits = values[i].arg_type == result[i].arg_type;
  if (!fits)
    {
      g_message (_("plug-in returned values of the wrong types from \"%s\""), name);
      plug_in_values_destroy (values, count);
      return result;
    }
  if (count == n)
    {
      g_free (result);
      return values;
    }

  // Fewer values than rows leave the rest zero; more are dropped.
  std::memcpy (result, values, sizeof (Argument) * size_t (shared));
  plug_in_values_destroy_from (values, count, shared);
  return result;
}

static std::vector<gint32> plug_in_value_types (ProcRecord *proc_rec)
{
  std::vector<gint32> types;
  for (gint i = 0; i < proc_rec->num_values; i++)
    types.push_back (proc_rec->values[i].arg_type);
  return types;
}

PlugIn *plug_in_new (const char *name)
{
  vesk_return_val_if_fail (name != nullptr, nullptr);

  char *path;
  if (g_path_is_absolute (name))
    path = g_strdup (name);
  else
    {
      const char *found = find_file_in_path_list (plug_in_path, name);
      if (!found)
        {
          g_message (_("unable to locate plug-in: \"%s\""), name);
          return nullptr;
        }
      path = g_strdup (found);
    }

  PlugIn *plug_in = g_new0 (PlugIn, 1);
  plug_in->args[0] = path;
  plug_in->args[1] = g_strdup ("-vesk");
  plug_in->args[2] = static_cast<char *> (g_malloc0 (32));
  plug_in->args[3] = static_cast<char *> (g_malloc0 (32));
  return plug_in;
}

void plug_in_destroy (PlugIn *plug_in)
{
  if (!plug_in)
    return;
  plug_in_close (plug_in, TRUE);
  plug_in->destroy_pending = TRUE;
  if (plug_in->holds == 0)
    plug_in_free (plug_in);
}

gboolean plug_in_program_guarded (const char *filename)
{
  const std::string unguarded = regular_file_unguarded_part (filename);
  if (unguarded.empty ())
    return TRUE;
  g_message (_("plug-in \"%s\" is not run: \"%s\" may be changed by others than its owner"),
             filename, unguarded.c_str ());
  return FALSE;
}

gboolean plug_in_open (PlugIn *plug_in)
{
  vesk_return_val_if_fail (plug_in != nullptr, FALSE);
  if (!plug_in_program_guarded (plug_in->args[0]))
    return FALSE;

  int a[2], b[2];
  if (!process_pipe (a))
    {
      g_message (_("unable to open pipe"));
      return FALSE;
    }
  if (!process_pipe (b))
    {
      close (a[0]);
      close (a[1]);
      g_message (_("unable to open pipe"));
      return FALSE;
    }
  for (int fd : { a[0], a[1], b[0], b[1] })
    process_set_binary_mode (fd);

  plug_in->my_read = wire_channel_new (a[0]);
  plug_in->his_write = wire_channel_new (a[1]);
  plug_in->his_read = wire_channel_new (b[0]);
  plug_in->my_write = wire_channel_new (b[1]);

  // The child finds its ends under the numbers it is given.
  g_snprintf (plug_in->args[2], 32, "%d", PROCESS_FIRST_CHILD_FD);
  g_snprintf (plug_in->args[3], 32, "%d", PROCESS_FIRST_CHILD_FD + 1);
  g_free (plug_in->args[4]);
  g_free (plug_in->args[5]);
  if (plug_in->query)
    {
      plug_in->args[4] = g_strdup ("-query");
      plug_in->args[5] = nullptr;
    }
  else
    {
      plug_in->args[4] = g_strdup_printf ("%d", PROTO_TILE_WIDTH);
      plug_in->args[5] = g_strdup_printf ("%d", PROTO_TILE_HEIGHT);
    }
  plug_in->args[6] = nullptr;

  const int child_fds[2] = { b[0], a[1] };
  plug_in->pid = process_spawn (plug_in->args[0], plug_in->args, child_fds, 2);

  plug_in_close_channel (&plug_in->his_read);
  plug_in_close_channel (&plug_in->his_write);
  if (plug_in->pid < 0)
    {
      plug_in->pid = 0;
      g_message (_("unable to run plug-in: %s"), plug_in->args[0]);
      plug_in_close_channel (&plug_in->my_read);
      plug_in_close_channel (&plug_in->my_write);
      return FALSE;
    }

  process_set_nonblocking (g_io_channel_unix_get_fd (plug_in->my_read));
  process_set_nonblocking (g_io_channel_unix_get_fd (plug_in->my_write));

  if (!plug_in->synchronous)
    {
      // A plug-in may call its own temporary procedures, so its messages
      // are read also while one of them is being handled.
      GSource *source = g_io_create_watch (
        plug_in->my_read, static_cast<GIOCondition> (G_IO_IN | G_IO_PRI | G_IO_HUP | G_IO_ERR));
      g_source_set_callback (source, G_SOURCE_FUNC (plug_in_recv_message),
                             plug_in, nullptr);
      g_source_set_can_recurse (source, TRUE);
      plug_in->input_id = g_source_attach (source, nullptr);
      g_source_unref (source);
      running_plug_ins = g_slist_prepend (running_plug_ins, plug_in);
    }

  plug_in->open = TRUE;
  return TRUE;
}

void plug_in_close (PlugIn *plug_in, gboolean kill_it)
{
  if (!plug_in || !plug_in->open)
    return;
  plug_in->open = FALSE;

  if (plug_in->pid)
    {
      if (kill_it)
        {
          // Asked to quit, but given no time: the plug-in is broken or
          // unwanted.
          plug_in_push (plug_in);
          plug_in->killing = TRUE;
          proto_quit_write (plug_in->my_write);
          plug_in->killing = FALSE;
          plug_in_pop ();
          process_sleep_us (100);
          process_kill (plug_in->pid);
        }
      if (!process_reap (plug_in->pid, kill_it ? 0 : plug_in_exit_timeout))
        if (!kill_it)
          g_message (_("plug-in \"%s\" did not exit in time (killed)"), plug_in->args[0]);
      plug_in->pid = 0;
    }

  if (plug_in->input_id)
    {
      g_source_remove (plug_in->input_id);
      plug_in->input_id = 0;
    }
  plug_in_close_channel (&plug_in->my_read);
  plug_in_close_channel (&plug_in->my_write);
  plug_in_close_channel (&plug_in->his_read);
  plug_in_close_channel (&plug_in->his_write);
  plug_in->write_buffer_index = 0;
  plug_in->read_start = plug_in->read_end = 0;
  wire_clear_error ();

  if (plug_in->progress)
    {
      if (plug_in_display_hooks.progress_end)
        plug_in_display_hooks.progress_end (plug_in->progress);
      plug_in->progress = nullptr;
    }

  // Whoever waits for it is done waiting.
  while (plug_in->waits)
    {
      PlugInWait *wait = static_cast<PlugInWait *> (plug_in->waits->data);
      plug_in_wait_end (wait);
      wait->plug_in = nullptr;
    }
  plug_in->recurse = FALSE;
  plug_in->synchronous = FALSE;

  plug_in_retire_temp_procs (plug_in);
  // Dialogs whose callback procedure went with it close.
  for (void (*notify) () : close_notifiers)
    notify ();
  running_plug_ins = g_slist_remove (running_plug_ins, plug_in);
}

void plug_in_add_close_notify (void (*notify) ())
{
  if (notify && std::find (close_notifiers.begin (), close_notifiers.end (), notify)
                  == close_notifiers.end ())
    close_notifiers.push_back (notify);
}

Argument *plug_in_run (ProcRecord *proc_rec, Argument *args, gint argc,
                       gboolean synchronous, gboolean destroy_values, gint vdisplay_ID)
{
  vesk_return_val_if_fail (proc_rec != nullptr, nullptr);

  Argument *values = nullptr;
  const gint nvalues = proc_rec->num_values + 1;

  const gboolean waits = synchronous || (proc_rec->proc_type == EXTENSION && argc == 0);
  if (proc_rec->proc_type == TEMPORARY)
    values = plug_in_temp_run (proc_rec, args, argc);
  else if (waits && !plug_in_nesting_allowed (proc_rec))
    values = synchronous ? procedural_db_return_args (proc_rec, FALSE) : nullptr;
  else if (PlugIn *plug_in = plug_in_new (proc_rec->exec_method.plug_in.filename))
    {
      if (!plug_in_open (plug_in))
        {
          plug_in_destroy (plug_in);
          return nullptr;
        }

      // The rows may go while the plug-in runs; what the answer needs is
      // kept aside.
      const std::vector<gint32> types = plug_in_value_types (proc_rec);
      char *name = g_strdup (proc_rec->name);
      const gboolean wants_ack = proc_rec->proc_type == EXTENSION && argc == 0;

      PlugInWait run_wait, ack_wait;
      if (synchronous)
        plug_in_wait_begin (&run_wait, plug_in, PLUG_IN_WAIT_RETURN);
      if (wants_ack)
        plug_in_wait_begin (&ack_wait, plug_in, PLUG_IN_WAIT_EXTENSION_ACK);

      plug_in_push (plug_in);
      ProtoConfig config = {};
      config.version = PROTO_VERSION;
      config.tile_width = PROTO_TILE_WIDTH;
      config.tile_height = PROTO_TILE_HEIGHT;
      config.shm_ID = -1;
      config.gamma = gamma_val;
      config.install_cmap = gint8 (install_cmap != 0);
      config.use_xshm = FALSE;
      for (int i = 0; i < 4; i++)
        config.color_cube[i] = guint8 (color_cube_shades[i]);
      config.display_ID = vdisplay_ID;

      ProtoProcRun proc_run = { name, argc, plug_in_args_to_params (args, argc, FALSE) };
      gboolean sent = proto_config_write (plug_in->my_write, &config)
                      && proto_proc_run_write (plug_in->my_write, &proc_run);
      plug_in_params_destroy (proc_run.params, argc, FALSE);
      plug_in_pop ();

      if (!sent)
        plug_in_destroy (plug_in);
      else
        {
          if (wants_ack)
            {
              ack_wait.timeout_id = g_timeout_add (guint (plug_in_query_timeout),
                                                   plug_in_ack_timeout, &ack_wait);
              plug_in_wait_run (&ack_wait);
            }
          if (synchronous)
            plug_in_wait_run (&run_wait);
        }
      // A plug-in that failed ended every wait when it closed.
      if (wants_ack)
        plug_in_wait_end (&ack_wait);
      if (synchronous)
        {
          plug_in_wait_end (&run_wait);
          values = plug_in_wait_values (&run_wait, name, types);
        }
      g_free (name);
    }

  if (values && destroy_values)
    {
      procedural_db_destroy_args (values, nvalues);
      values = nullptr;
    }
  return values;
}

gboolean plug_in_recv_message (GIOChannel *, GIOCondition, gpointer data)
{
  PlugIn *plug_in = static_cast<PlugIn *> (data);
  plug_in_push (plug_in);
  // The watch found bytes in the pipe (or its end): the first read need
  // not wait.
  plug_in->answer_due = FALSE;
  // Messages that arrived with this one are served before the main loop
  // turns again, and so are the answers of a plug-in that gives them within
  // a short wait, up to a slice of time: the main loop turns at least that
  // often.
  const gint64 until = g_get_monotonic_time () + PLUG_IN_SERVE_SLICE_US;
  while (plug_in->open && plug_in->my_read)
    {
      // A tile request, the message of every tile, is read into a record
      // here rather than a message of its own.
      guint32 type;
      ProtoTileReq tile_req;
      WireMessage msg;
      const gboolean read = wire_read_type (plug_in->my_read, &type);
      const bool tile = read && type == PROTO_TILE_REQ;
      if (!(tile ? proto_tile_req_read_body (plug_in->my_read, &tile_req)
                 : read && wire_read_body (plug_in->my_read, type, &msg)))
        {
          plug_in_close (plug_in, TRUE);
          break;
        }
      if (tile)
        plug_in_handle_tile_req (&tile_req);
      else
        {
          plug_in_handle_message (&msg);
          wire_destroy (&msg);
        }
      if (plug_in->read_start == plug_in->read_end
          && !(plug_in->open && plug_in->my_read && plug_in->answer_due
               && g_get_monotonic_time () < until && plug_in_read_sent (plug_in)))
        break;
    }
  if (!plug_in->open)
    plug_in->destroy_pending = TRUE;
  plug_in_pop ();
  return TRUE;
}

void plug_in_handle_message (WireMessage *msg)
{
  PlugIn *plug_in = active_plug_in;
  switch (msg->type)
    {
    case PROTO_QUIT:
      plug_in_close (plug_in, FALSE);
      break;
    case PROTO_CONFIG:
      g_warning ("plug_in_handle_message(): received a config message (should not happen)");
      plug_in_close (plug_in, TRUE);
      break;
    case PROTO_TILE_REQ:
      plug_in_handle_tile_req (static_cast<ProtoTileReq *> (msg->data));
      break;
    case PROTO_TILE_ACK:
    case PROTO_TILE_DATA:
      g_warning ("plug_in_handle_message(): received a tile message out of turn");
      plug_in_close (plug_in, TRUE);
      break;
    case PROTO_PROC_RUN:
      plug_in_handle_proc_run (static_cast<ProtoProcRun *> (msg->data));
      break;
    case PROTO_PROC_RETURN:
      plug_in_store_return (static_cast<ProtoProcRun *> (msg->data), PLUG_IN_WAIT_RETURN);
      plug_in_close (plug_in, FALSE);
      break;
    case PROTO_TEMP_PROC_RUN:
      g_warning ("plug_in_handle_message(): received a temp proc run message (should not happen)");
      plug_in_close (plug_in, TRUE);
      break;
    case PROTO_TEMP_PROC_RETURN:
      if (PlugInWait *wait = plug_in_store_return (static_cast<ProtoProcRun *> (msg->data),
                                                   PLUG_IN_WAIT_TEMP_RETURN))
        plug_in_wait_end (wait);
      else
        g_warning ("plug_in_handle_message(): received a temp proc return nobody waits for");
      break;
    case PROTO_PROC_INSTALL:
      plug_in_handle_proc_install (static_cast<ProtoProcInstall *> (msg->data));
      break;
    case PROTO_PROC_UNINSTALL:
      plug_in_handle_proc_uninstall (static_cast<ProtoProcUninstall *> (msg->data));
      break;
    case PROTO_EXTENSION_ACK:
      if (PlugInWait *wait = plug_in_find_wait (plug_in, PLUG_IN_WAIT_EXTENSION_ACK))
        plug_in_wait_end (wait);
      break;
    default:
      break;
    }
}

void plug_in_push (PlugIn *plug_in)
{
  vesk_return_if_fail (plug_in != nullptr);
  plug_in->holds++;
  plug_in_stack = g_slist_prepend (plug_in_stack, plug_in);
  active_plug_in = plug_in;
  // Another user of the wire layer may have pointed it elsewhere.
  wire_set_reader (plug_in_read);
  wire_set_writer (plug_in_write);
  wire_set_flusher (plug_in_flush);
}

void plug_in_pop ()
{
  vesk_return_if_fail (plug_in_stack != nullptr);
  PlugIn *plug_in = static_cast<PlugIn *> (plug_in_stack->data);
  plug_in_stack = g_slist_delete_link (plug_in_stack, plug_in_stack);
  active_plug_in = plug_in_stack ? static_cast<PlugIn *> (plug_in_stack->data) : nullptr;
  if (--plug_in->holds == 0 && plug_in->destroy_pending)
    plug_in_free (plug_in);
}

// Reads and writes of at least this many bytes (a tile's pixels) skip the
// buffers and go straight between the pipe and their place.
constexpr gulong PLUG_IN_DIRECT_BYTES = 8 * PLUG_IN_WRITE_BUFFER_SIZE;

// Takes up to count bytes already read ahead; answers how many.
static gulong plug_in_take_ahead (PlugIn *plug_in, guint8 *buf, gulong count)
{
  const gulong piece = std::min<gulong> (count, gulong (plug_in->read_end - plug_in->read_start));
  std::memcpy (buf, plug_in->read_buffer + plug_in->read_start, piece);
  plug_in->read_start += int (piece);
  return piece;
}

// One read of at most count bytes, waiting until the deadline while the
// pipe is empty: the bytes read, or 0 (with a message) at the end of the
// pipe, on an error or when the wait ran out.
//
// Right after a message went out its answer is not there yet where the
// plug-in runs on another processor, and a read first would find nothing;
// where the plug-in runs as soon as it is woken, the answer usually is, and
// a poll first is the call too many.  A plug-in's channel learns which
// holds (plug_in given) from the reads that find the answer or nothing and
// the polls that find it at once or wait.
//
// quiet: the end of the pipe and a wait that ran out are left unreported
// (a wait that may run out, whose caller goes on).
static gsize plug_in_read_some (PlugIn *plug_in, int fd, guint8 *buf, gsize count,
                                gint64 deadline, bool quiet = false)
{
  const bool answer = plug_in && plug_in->answer_due;
  bool read_now = !answer || plug_in_answers_at_once (plug_in);
  for (;;)
    {
      if (read_now)
        {
          ssize_t n = read (fd, buf, count);
          if (n > 0)
            {
              if (answer && plug_in->answer_due)
                plug_in_note_answer (plug_in, true);
              if (plug_in)
                plug_in->answer_due = FALSE;
              return gsize (n);
            }
          if (n == 0)
            {
              if (!quiet)
                g_warning ("wire_read: unexpected EOF (plug-in crashed?)");
              return 0;
            }
          if (errno == EINTR)
            continue;
          if (errno != EAGAIN)
            return 0;
          if (answer && plug_in->answer_due)
            plug_in_note_answer (plug_in, false);
        }
      read_now = true;

      const gint64 start = g_get_monotonic_time ();
      const gint64 left = deadline - start / 1000;
      pollfd p = { fd, POLLIN, 0 };
      int r = left > 0 ? poll (&p, 1, int (std::min<gint64> (left, G_MAXINT))) : 0;
      if (r < 0 && errno == EINTR)
        continue;
      if (r <= 0)
        {
          if (r == 0 && !quiet)
            g_warning ("plug-in \"%s\" did not answer in time",
                       plug_in ? plug_in->args[0] : active_plug_in ? active_plug_in->args[0]
                                                                   : "(none)");
          return 0;
        }
      if (answer && plug_in->answer_due)
        {
          plug_in_note_answer (plug_in, g_get_monotonic_time () - start < PLUG_IN_AT_ONCE_US);
          // What the poll found counts once.
          plug_in->answer_due = FALSE;
        }
    }
}

static void plug_in_alloc_read_buffer (PlugIn *plug_in)
{
  if (!plug_in->read_buffer)
    plug_in->read_buffer = static_cast<guint8 *> (g_malloc (PLUG_IN_READ_BUFFER_SIZE));
}

gboolean plug_in_read (GIOChannel *channel, guint8 *buf, gulong count)
{
  PlugIn *plug_in = active_plug_in;
  // The current plug-in's own channel is read ahead: one read takes the
  // answer awaited and what the plug-in sent after it, often the next
  // request.
  PlugIn *ahead = plug_in && channel == plug_in->my_read ? plug_in : nullptr;
  if (ahead && ahead->read_start < ahead->read_end)
    {
      const gulong piece = plug_in_take_ahead (ahead, buf, count);
      buf += piece;
      count -= piece;
    }
  if (count == 0)
    return TRUE;
  if (ahead)
    plug_in_alloc_read_buffer (ahead);

  int fd = g_io_channel_unix_get_fd (channel);
  gint64 deadline = plug_in ? plug_in_read_deadline (plug_in)
                            : g_get_monotonic_time () / 1000 + plug_in_stall_timeout;
  while (count > 0)
    {
      if (ahead && count < PLUG_IN_DIRECT_BYTES)
        {
          const gsize n = plug_in_read_some (ahead, fd, ahead->read_buffer,
                                             PLUG_IN_READ_BUFFER_SIZE, deadline);
          if (n == 0)
            return FALSE;
          ahead->read_start = 0;
          ahead->read_end = int (n);
          const gulong piece = plug_in_take_ahead (ahead, buf, count);
          buf += piece;
          count -= piece;
          continue;
        }
      const gsize n = plug_in_read_some (ahead, fd, buf, count, deadline);
      if (n == 0)
        return FALSE;
      buf += n;
      count -= n;
    }
  return TRUE;
}

// The next count bytes (at most PLUG_IN_READ_BUFFER_SIZE) of the plug-in's
// channel, read whole into its read-ahead buffer and taken: where they lie
// until the next read, or none when the read failed (reported as wire_read
// reports it).  A block read so changes nothing of its destination unless
// it arrived whole.
static const guint8 *plug_in_read_block (PlugIn *plug_in, gulong count)
{
  plug_in_alloc_read_buffer (plug_in);
  const gulong have = gulong (plug_in->read_end - plug_in->read_start);
  if (have < count && gulong (PLUG_IN_READ_BUFFER_SIZE - plug_in->read_start) < count)
    {
      std::memmove (plug_in->read_buffer, plug_in->read_buffer + plug_in->read_start, have);
      plug_in->read_start = 0;
      plug_in->read_end = int (have);
    }
  const int fd = g_io_channel_unix_get_fd (plug_in->my_read);
  const gint64 deadline = plug_in_read_deadline (plug_in);
  while (gulong (plug_in->read_end - plug_in->read_start) < count)
    {
      const gsize n = plug_in_read_some (plug_in, fd, plug_in->read_buffer + plug_in->read_end,
                                         gsize (PLUG_IN_READ_BUFFER_SIZE - plug_in->read_end),
                                         deadline);
      if (n == 0)
        {
          g_warning ("wire_read: error");
          wire_set_error ();
          return nullptr;
        }
      plug_in->read_end += int (n);
    }
  const guint8 *block = plug_in->read_buffer + plug_in->read_start;
  plug_in->read_start += int (count);
  return block;
}

// Reads what the plug-in sends as its answer, waiting a little for it:
// TRUE when something came.
static gboolean plug_in_read_sent (PlugIn *plug_in)
{
  plug_in_alloc_read_buffer (plug_in);
  const int fd = g_io_channel_unix_get_fd (plug_in->my_read);
  const gint64 deadline = g_get_monotonic_time () / 1000 + PLUG_IN_SERVE_WAIT_MS;
  const gsize n = plug_in_read_some (plug_in, fd, plug_in->read_buffer, PLUG_IN_READ_BUFFER_SIZE,
                                     deadline, true);
  if (n == 0)
    return FALSE;
  plug_in->read_start = 0;
  plug_in->read_end = int (n);
  return TRUE;
}

gboolean plug_in_write (GIOChannel *channel, const guint8 *buf, gulong count)
{
  PlugIn *plug_in = active_plug_in;
  if (!plug_in)
    return FALSE;
  const gulong total = gulong (plug_in->write_buffer_index) + count;
  if (total < gulong (PLUG_IN_WRITE_BUFFER_SIZE))
    {
      std::memcpy (plug_in->write_buffer + plug_in->write_buffer_index, buf, count);
      plug_in->write_buffer_index = int (total);
      return TRUE;
    }

  // What filling the buffer and flushing it whenever it is full would send:
  // the buffered bytes and whole buffers' worth of the new ones.  They go
  // out in one write, so that a tile reaches the plug-in at once; a block
  // as large as a tile's pixels goes out whole with the message head before
  // it, in one gathered write, and leaves nothing for the flush.
  const gulong keep = count >= PLUG_IN_DIRECT_BYTES ? 0 : total % PLUG_IN_WRITE_BUFFER_SIZE;
  const gulong now = count - keep;
  const gsize buffered = gsize (plug_in->write_buffer_index);
  plug_in->write_buffer_index = 0;
  if (!plug_in_write_fd (plug_in, g_io_channel_unix_get_fd (channel),
                         reinterpret_cast<const guint8 *> (plug_in->write_buffer), buffered,
                         buf, now))
    return FALSE;
  std::memcpy (plug_in->write_buffer, buf + now, keep);
  plug_in->write_buffer_index = int (keep);
  return TRUE;
}

gboolean plug_in_flush (GIOChannel *channel)
{
  PlugIn *plug_in = active_plug_in;
  if (!plug_in)
    return FALSE;
  gsize count = gsize (plug_in->write_buffer_index);
  plug_in->write_buffer_index = 0;
  if (count == 0)
    return TRUE;
  return plug_in_write_fd (plug_in, g_io_channel_unix_get_fd (channel),
                           reinterpret_cast<const guint8 *> (plug_in->write_buffer), count);
}

void plug_in_progress_init (PlugIn *plug_in, const char *message, gint gdisp_ID)
{
  vesk_return_if_fail (plug_in != nullptr);
  if (!message)
    message = plug_in->args[0];
  const PlugInDisplayHooks &hooks = plug_in_display_hooks;
  if (plug_in->progress && hooks.progress_restart)
    plug_in->progress = hooks.progress_restart (plug_in->progress, message,
                                                plug_in_progress_cancel, plug_in);
  else if (!plug_in->progress && hooks.progress_start)
    plug_in->progress = hooks.progress_start (gdisp_ID, message, plug_in_progress_cancel,
                                              plug_in);
}

void plug_in_progress_update (PlugIn *plug_in, gdouble percentage)
{
  vesk_return_if_fail (plug_in != nullptr);
  const PlugInDisplayHooks &hooks = plug_in_display_hooks;
  if (!plug_in->progress && hooks.progress_start)
    plug_in->progress = hooks.progress_start (0, plug_in->args[0], plug_in_progress_cancel,
                                              plug_in);
  if (plug_in->progress && hooks.progress_update)
    hooks.progress_update (plug_in->progress, float (percentage));
}

void plug_in_kill ()
{
  GSList *plug_ins = g_slist_copy (running_plug_ins);
  for (GSList *l = plug_ins; l; l = l->next)
    plug_in_destroy (static_cast<PlugIn *> (l->data));
  g_slist_free (plug_ins);
}

// The temporary run (plug_in_temp_run) shares the waits.

Argument *plug_in_temp_run (ProcRecord *proc_rec, Argument *args, gint argc)
{
  PlugIn *plug_in = proc_rec->exec_method.temporary.plug_in;
  if (!plug_in || !plug_in->open)
    return nullptr;
  if (plug_in->busy || !plug_in_nesting_allowed (proc_rec))
    return procedural_db_return_args (proc_rec, FALSE);

  const std::vector<gint32> types = plug_in_value_types (proc_rec);
  char *name = g_strdup (proc_rec->name);

  plug_in->busy = TRUE;
  PlugInWait wait;
  plug_in_wait_begin (&wait, plug_in, PLUG_IN_WAIT_TEMP_RETURN);

  plug_in_push (plug_in);
  ProtoProcRun proc_run = { name, argc, plug_in_args_to_params (args, argc, FALSE) };
  gboolean sent = proto_temp_proc_run_write (plug_in->my_write, &proc_run);
  plug_in_params_destroy (proc_run.params, argc, FALSE);
  plug_in_pop ();

  if (!sent)
    plug_in_destroy (plug_in);
  else
    plug_in_wait_run (&wait);
  plug_in_wait_end (&wait);

  // A plug-in that closed meanwhile may be gone; one that is still there
  // may take the next run.
  if (wait.plug_in)
    wait.plug_in->busy = FALSE;
  Argument *values = plug_in_wait_values (&wait, name, types);
  g_free (name);
  return values;
}
