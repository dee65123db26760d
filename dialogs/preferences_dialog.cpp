// The preferences dialog's state: the pending copies, the snapshot taken at
// every opening, and the OK, Save and Cancel actions.

#include "dialogs/preferences_dialog.h"

#include "widgets/shared_tooltips.h"
#include "platform/intl.h"
#include "config/settings.h"
#include "config/veskrc_writer.h"
#include "config/veskunit.h"
#include "dialogs/layer_select.h"
#include "dialogs/lc_dialog.h"
#include "display/image_render.h"
#include "display/vdisplay.h"
#include "model/context_manager.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"

#include <cmath>
#include <cstring>

// Resolutions closer than this count as equal; below it, as zero.
static constexpr double resolution_epsilon = 1.0 / 65536.0;

// The running value of every edited setting when the dialog opened.
struct PrefsSnapshot
{
  int levels_of_undo;
  int marching_speed;
  int allow_resize_windows;
  int auto_save;
  int no_cursor_updating;
  int show_tool_tips;
  int show_rulers;
  int show_statusbar;
  int interpolation_type;
  int confirm_on_close;
  int save_session_info;
  int save_device_status;
  int show_indicators;
  int always_restore_session;
  int default_width;
  int default_height;
  int default_units;
  double default_xresolution;
  double default_yresolution;
  int default_resolution_units;
  int default_type;
  int preview_size;
  int nav_preview_size;
  int perfectmouse;
  int transparency_type;
  int transparency_size;
  double monitor_xres;
  double monitor_yres;
  int num_processors;
  int monitor_res_from_xserver;
  char *image_title_format;          // owned
  int global_paint_options;
  int max_new_image_size;
  int thumbnail_mode;
  PrefsPending pending;              // paths owned
};

// Starts zeroed, and the null temp_path is what tells prefs_begin that the copies have not been
// filled yet in this run. The null paths can also be passed to g_free before the first fill.
PrefsPending prefs_pending = {};
GtkWidget *prefs_dialog = nullptr;

static PrefsSnapshot snapshot = {};

// A pending path beside its running setting, in the order Save writes them.
struct PendingPath
{
  const char *keyword;
  char **running;
  char *PrefsPending::*pending;
};

static const PendingPath pending_paths[] = {
  { "temp-path", &temp_path, &PrefsPending::temp_path },
  { "swap-path", &swap_path, &PrefsPending::swap_path },
  { "plug-in-path", &plug_in_path, &PrefsPending::plug_in_path },
  { "module-path", &module_path, &PrefsPending::module_path },
  { "brush-path", &brush_path, &PrefsPending::brush_path },
  { "brush-vbr-path", &brush_vbr_path, &PrefsPending::brush_vbr_path },
  { "pattern-path", &pattern_path, &PrefsPending::pattern_path },
  { "palette-path", &palette_path, &PrefsPending::palette_path },
  { "gradient-path", &gradient_path, &PrefsPending::gradient_path },
};

// The plain integer settings that Cancel copies back without side effects.
struct PlainInt
{
  int *setting;
  int PrefsSnapshot::*saved;
};

static const PlainInt plain_ints[] = {
  { &levels_of_undo, &PrefsSnapshot::levels_of_undo },
  { &marching_speed, &PrefsSnapshot::marching_speed },
  { &allow_resize_windows, &PrefsSnapshot::allow_resize_windows },
  { &auto_save, &PrefsSnapshot::auto_save },
  { &no_cursor_updating, &PrefsSnapshot::no_cursor_updating },
  { &show_tool_tips, &PrefsSnapshot::show_tool_tips },
  { &show_rulers, &PrefsSnapshot::show_rulers },
  { &show_statusbar, &PrefsSnapshot::show_statusbar },
  { &interpolation_type, &PrefsSnapshot::interpolation_type },
  { &confirm_on_close, &PrefsSnapshot::confirm_on_close },
  { &save_session_info, &PrefsSnapshot::save_session_info },
  { &save_device_status, &PrefsSnapshot::save_device_status },
  { &show_indicators, &PrefsSnapshot::show_indicators },
  { &always_restore_session, &PrefsSnapshot::always_restore_session },
  { &default_width, &PrefsSnapshot::default_width },
  { &default_height, &PrefsSnapshot::default_height },
  { &default_units, &PrefsSnapshot::default_units },
  { &default_resolution_units, &PrefsSnapshot::default_resolution_units },
  { &default_type, &PrefsSnapshot::default_type },
  { &perfectmouse, &PrefsSnapshot::perfectmouse },
  { &num_processors, &PrefsSnapshot::num_processors },
  { &monitor_res_from_xserver, &PrefsSnapshot::monitor_res_from_xserver },
  { &max_new_image_size, &PrefsSnapshot::max_new_image_size },
  { &thumbnail_mode, &PrefsSnapshot::thumbnail_mode },
};

// Works in both directions: take_snapshot copies the pending values out and Cancel copies them
// back. Each path in the target is freed before the source is read, so the two records must be
// different ones. A null source path becomes "", and both records then own separate strings.
static void copy_pending (PrefsPending *to, const PrefsPending &from)
{
  to->stingy_memory_use = from.stingy_memory_use;
  to->tile_cache_size = from.tile_cache_size;
  to->install_cmap = from.install_cmap;
  to->cycled_marching_ants = from.cycled_marching_ants;
  to->last_opened_size = from.last_opened_size;
  for (const PendingPath &p : pending_paths)
    {
      g_free (to->*p.pending);
      to->*p.pending = prefs_strdup (from.*p.pending);
    }
}

static void fill_pending_from_running ()
{
  prefs_pending.stingy_memory_use = stingy_memory_use;
  prefs_pending.tile_cache_size = tile_cache_size;
  prefs_pending.install_cmap = install_cmap;
  prefs_pending.cycled_marching_ants = cycled_marching_ants;
  prefs_pending.last_opened_size = last_opened_size;
  for (const PendingPath &p : pending_paths)
    {
      g_free (prefs_pending.*p.pending);
      prefs_pending.*p.pending = prefs_strdup (*p.running);
    }
}

// Runs after the pending copies are filled, since the last step copies them too. The strings of
// the previous opening are freed here, so a snapshot stays valid until the next opening and Save
// or Cancel can read it after the window is gone.
static void take_snapshot ()
{
  for (const PlainInt &s : plain_ints)
    snapshot.*s.saved = *s.setting;
  snapshot.default_xresolution = default_xresolution;
  snapshot.default_yresolution = default_yresolution;
  snapshot.preview_size = preview_size;
  snapshot.nav_preview_size = nav_preview_size;
  snapshot.transparency_type = transparency_type;
  snapshot.transparency_size = transparency_size;
  snapshot.monitor_xres = monitor_xres;
  snapshot.monitor_yres = monitor_yres;
  snapshot.global_paint_options = global_paint_options;
  g_free (snapshot.image_title_format);
  snapshot.image_title_format = prefs_strdup (image_title_format);
  copy_pending (&snapshot.pending, prefs_pending);
}

static void close_dialog ()
{
  // The pointer is cleared before the window is destroyed, so code that runs during the
  // destruction already sees no open dialog. A second call, or one with no window at all, does
  // nothing.
  if (prefs_dialog)
    {
      GtkWidget *dialog = prefs_dialog;
      prefs_dialog = nullptr;
      gtk_widget_destroy (dialog);
    }
}

// Covers a window destroyed by some route other than close_dialog. Without it the pointer would
// dangle and the next opening would try to raise a dead window.
static void forget_dialog (GtkWidget *, gpointer)
{
  prefs_dialog = nullptr;
}

static gboolean differs (double a, double b)
{
  return std::fabs (a - b) > resolution_epsilon;
}

// The checks behind OK, in order.  The first that fails shows its message,
// puts its setting back and ends the check.
static gboolean check_settings ()
{
  // Since the check ends at the first failure, two bad values take two presses of OK to be
  // reported. The later value is left as it is until its own check is reached.
  if (levels_of_undo < 0)
    {
      g_message ("%s", _("Error: Levels of undo must be zero or greater."));
      levels_of_undo = snapshot.levels_of_undo;
      return FALSE;
    }
  if (num_processors < 1 || num_processors > 30)
    {
      g_message ("%s", _("Error: Number of processors must be between 1 and 30."));
      // No widget edits it: a bad value from the resource file would
      // otherwise keep OK refusing for ever.
      num_processors = (snapshot.num_processors >= 1 && snapshot.num_processors <= 30)
                         ? snapshot.num_processors : 1;
      return FALSE;
    }
  if (marching_speed < 50)
    {
      g_message ("%s", _("Error: Marching speed must be 50 or greater."));
      marching_speed = snapshot.marching_speed;
      return FALSE;
    }
  if (default_width < 1)
    {
      g_message ("%s", _("Error: Default width must be one or greater."));
      default_width = snapshot.default_width;
      return FALSE;
    }
  if (default_height < 1)
    {
      g_message ("%s", _("Error: Default height must be one or greater."));
      default_height = snapshot.default_height;
      return FALSE;
    }
  // The number of units is an exclusive upper limit: with 5 units, 4 is the last accepted value.
  // Pixels are refused even though they lie inside the range.
  if (default_units == UNIT_PIXEL || default_units < 0
      || default_units >= vesk_unit_get_number_of_units ())
    {
      g_message ("%s", _("Error: Default unit must be within unit range."));
      default_units = snapshot.default_units;
      return FALSE;
    }
  // Either axis being too small fails the check, and both are then put back together, so a
  // half-restored pair cannot remain. A value of exactly the limit passes, which matches the lower
  // bound of the entry fields.
  if (default_xresolution < resolution_epsilon || default_yresolution < resolution_epsilon)
    {
      g_message ("%s", _("Error: default resolution must not be zero."));
      default_xresolution = snapshot.default_xresolution;
      default_yresolution = snapshot.default_yresolution;
      return FALSE;
    }
  if (default_resolution_units == UNIT_PIXEL || default_resolution_units < 0
      || default_resolution_units >= vesk_unit_get_number_of_units ())
    {
      g_message ("%s", _("Error: Default resolution unit must be within unit range."));
      default_resolution_units = snapshot.default_resolution_units;
      return FALSE;
    }
  if (monitor_xres < resolution_epsilon || monitor_yres < resolution_epsilon)
    {
      g_message ("%s", _("Error: Monitor resolution must not be zero."));
      monitor_xres = snapshot.monitor_xres;
      monitor_yres = snapshot.monitor_yres;
      return FALSE;
    }
  // Null is refused but an empty format is accepted. The restored text is a fresh copy, because
  // the snapshot keeps ownership of its own string and frees it at the next opening.
  if (image_title_format == nullptr)
    {
      g_message ("%s", _("Error: Image title format must not be NULL."));
      image_title_format = g_strdup (snapshot.image_title_format);
      return FALSE;
    }
  return TRUE;
}

static void invalidate_image_previews (gpointer image, gpointer)
{
  layer_invalidate_previews (VESK_IMAGE (image));
  vesk_image_invalidate_preview (VESK_IMAGE (image));
}

void prefs_transparency_changed ()
{
  // The check pattern has to be rebuilt first, because the previews and displays redrawn
  // afterwards are composed over it. Both callers store the new type or size before calling, as
  // the values are read from the running settings here.
  render_setup (transparency_type, transparency_size);
  vimage_foreach (invalidate_image_previews, nullptr);
  vdisplays_expose_full ();
  vdisplays_flush ();
}

void preferences_dialog_create (GtkWidget *, gpointer)
{
  if (prefs_dialog)
    {
      gtk_window_present (GTK_WINDOW (prefs_dialog));
      return;
    }
  // The snapshot must come before the window is built. Building reads the pending copies for its
  // widgets, and it can already run setting callbacks, as when the manual monitor resolution is
  // switched on.
  prefs_begin ();
  prefs_dialog = prefs_dialog_build ();
  g_signal_connect (prefs_dialog, "destroy", G_CALLBACK (forget_dialog), nullptr);
}

void prefs_begin ()
{
  // A filled temp_path is never null, because prefs_strdup turns a missing path into "". Later
  // openings therefore skip the fill and keep what the user entered earlier. The fill precedes the
  // snapshot, which would otherwise hold empty pending values for Cancel to restore.
  if (prefs_pending.temp_path == nullptr)
    fill_pending_from_running ();
  take_snapshot ();
}

void prefs_check_settings (GtkWidget *, GtkWidget *)
{
  if (!check_settings ())
    return;
  close_dialog ();
  // The check button merely stores the choice, and the tooltips are switched here once OK has
  // passed. Cancel thus has to put back just the variable. The tooltips object may not exist yet,
  // hence the test.
  if (shared_tooltips)
    {
      if (show_tool_tips)
        gtk_tooltips_enable (shared_tooltips);
      else
        gtk_tooltips_disable (shared_tooltips);
    }
}

void prefs_save_callback (GtkWidget *widget, GtkWidget *dialog)
{
  prefs_check_settings (widget, dialog);

  // The running values of the pending settings: the writer writes the
  // running variables, so they hold the pending values for the call only.
  const int save_stingy_memory_use = stingy_memory_use;
  const int save_tile_cache_size = tile_cache_size;
  const int save_install_cmap = install_cmap;
  const int save_cycled_marching_ants = cycled_marching_ants;
  const int save_last_opened_size = last_opened_size;
  const int save_num_processors = num_processors;
  // Keeps the pointers themselves, not copies of the text. The running paths are pointed at other
  // strings below and must get exactly these back.
  char *save_paths[G_N_ELEMENTS (pending_paths)];
  for (size_t i = 0; i < G_N_ELEMENTS (pending_paths); i++)
    save_paths[i] = *pending_paths[i].running;

  GList *update = nullptr;
  GList *remove = nullptr;
  gboolean restart_notification = FALSE;
  // Records a keyword for the writer. With `removes`, the opposite spelling is listed for removal
  // as well: a changed auto_save updates "auto-save" and removes "dont-auto-save". The lists hold
  // string literals, so at the end the list nodes are freed and the texts are not.
  auto write = [&] (const char *keyword, const char *removes, bool changed) {
    if (!changed)
      return;
    update = g_list_append (update, const_cast<char *> (keyword));
    if (removes)
      remove = g_list_append (remove, const_cast<char *> (removes));
  };
  // Compares with the running value and not with the snapshot. With a running tile cache of 32 MB
  // and a pending 64 MB, the variable becomes 64 MB until the restore below, the keyword is listed
  // and the restart message is due. Equal values leave the file entry alone.
  auto write_pending = [&] (const char *keyword, int *running, int pending) {
    if (*running == pending)
      return;
    *running = pending;
    write (keyword, nullptr, true);
    restart_notification = TRUE;
  };

  const PrefsSnapshot &s = snapshot;
  write ("undo-levels", nullptr, levels_of_undo != s.levels_of_undo);
  write ("marching-ants-speed", nullptr, marching_speed != s.marching_speed);
  write ("allow-resize-windows", "dont-allow-resize-windows",
         allow_resize_windows != s.allow_resize_windows);
  write ("auto-save", "dont-auto-save", auto_save != s.auto_save);
  write ("cursor-updating", "no-cursor-updating", no_cursor_updating != s.no_cursor_updating);
  write ("show-tool-tips", "dont-show-tool-tips", show_tool_tips != s.show_tool_tips);
  write ("show-rulers", "dont-show-rulers", show_rulers != s.show_rulers);
  write ("show-statusbar", "dont-show-statusbar", show_statusbar != s.show_statusbar);
  write ("interpolation-type", nullptr, interpolation_type != s.interpolation_type);
  write ("confirm-on-close", "dont-confirm-on-close", confirm_on_close != s.confirm_on_close);
  write ("save-session-info", "dont-save-session-info",
         save_session_info != s.save_session_info);
  write ("save-device-status", "dont-save-device-status",
         save_device_status != s.save_device_status);
  // Unlike the other plain settings this one also asks for a restart, so it cannot go through a
  // single call of write.
  if (show_indicators != s.show_indicators)
    {
      write ("show-indicators", "dont-show-indicators", true);
      restart_notification = TRUE;
    }
  write ("always-restore-session", nullptr, always_restore_session != s.always_restore_session);
  write ("default-image-size", nullptr,
         default_width != s.default_width || default_height != s.default_height);
  write ("default-units", nullptr, default_units != s.default_units);
  write ("default-xresolution", nullptr, differs (default_xresolution, s.default_xresolution));
  write ("default-yresolution", nullptr, differs (default_yresolution, s.default_yresolution));
  write ("default-resolution-units", nullptr,
         default_resolution_units != s.default_resolution_units);
  write ("default-image-type", nullptr, default_type != s.default_type);
  write ("preview-size", nullptr, preview_size != s.preview_size);
  write ("nav-preview-size", nullptr, nav_preview_size != s.nav_preview_size);
  write ("perfect-mouse", nullptr, perfectmouse != s.perfectmouse);
  write ("transparency-type", nullptr, transparency_type != s.transparency_type);
  write ("transparency-size", nullptr, transparency_size != s.transparency_size);
  // Changing the source rewrites both values even when the numbers agree. If the server reported
  // 96 and the user now enters 96 by hand, neither value differs, yet the file must change from 0,
  // which means asking the server, to 96.
  const bool source_changed = monitor_res_from_xserver != s.monitor_res_from_xserver;
  write ("monitor-xresolution", nullptr, source_changed || differs (monitor_xres, s.monitor_xres));
  write ("monitor-yresolution", nullptr, source_changed || differs (monitor_yres, s.monitor_yres));
  write ("num-processors", nullptr, num_processors != s.num_processors);

  const PrefsPending &p = prefs_pending;
  write_pending ("stingy-memory-use", &stingy_memory_use, p.stingy_memory_use);
  write_pending ("tile-cache-size", &tile_cache_size, p.tile_cache_size);
  // Compared with the running value like the others, so that a choice made
  // in an earlier opening and closed with OK is still written by Save.
  write_pending ("install-colormap", &install_cmap, p.install_cmap);
  write_pending ("colormap-cycling", &cycled_marching_ants, p.cycled_marching_ants);
  write_pending ("last-opened-size", &last_opened_size, p.last_opened_size);
  // The running pointer borrows the pending string for the duration of the call. Nothing is copied
  // or freed, so both strings keep their owners and restoring the pointer is enough.
  for (const PendingPath &path : pending_paths)
    if (prefs_strcmp (*path.running, p.*path.pending) != 0)
      {
        *path.running = p.*path.pending;
        write (path.keyword, nullptr, true);
        restart_notification = TRUE;
      }

  write ("image-title-format", nullptr,
         prefs_strcmp (image_title_format, s.image_title_format) != 0);
  write ("global-paint-options", "no-global-paint-options",
         global_paint_options != s.global_paint_options);
  write ("max-new-image-size", nullptr, max_new_image_size != s.max_new_image_size);
  write ("thumbnail-mode", nullptr, thumbnail_mode != s.thumbnail_mode);

  // The next start asks the X server again.
  const double running_xres = monitor_xres;
  const double running_yres = monitor_yres;
  if (monitor_res_from_xserver)
    monitor_xres = monitor_yres = 0.0;

  save_veskrc (&update, &remove);

  // The zeros were meant for the file alone. The values in use go back first, and the server is
  // then asked with the two variables as its outputs.
  if (monitor_res_from_xserver)
    {
      monitor_xres = running_xres;
      monitor_yres = running_yres;
      vdisplay_xserver_resolution (&monitor_xres, &monitor_yres);
    }

  stingy_memory_use = save_stingy_memory_use;
  tile_cache_size = save_tile_cache_size;
  install_cmap = save_install_cmap;
  cycled_marching_ants = save_cycled_marching_ants;
  last_opened_size = save_last_opened_size;
  num_processors = save_num_processors;
  for (size_t i = 0; i < G_N_ELEMENTS (pending_paths); i++)
    *pending_paths[i].running = save_paths[i];

  // Shown after the running values are back, and once however many settings need the restart.
  if (restart_notification)
    g_message ("%s", _("You will need to restart VESK for these changes to take effect."));

  g_list_free (update);
  g_list_free (remove);
}

void prefs_cancel_callback (GtkWidget *, GtkWidget *)
{
  // The window goes first, so no widget is left to write a setting while the old values are being
  // put back.
  close_dialog ();

  const PrefsSnapshot &s = snapshot;
  for (const PlainInt &p : plain_ints)
    *p.setting = s.*p.saved;
  default_xresolution = s.default_xresolution;
  default_yresolution = s.default_yresolution;
  monitor_xres = s.monitor_xres;
  monitor_yres = s.monitor_yres;

  // The old size is handed to lc_dialog_rebuild and not assigned here, the same way the size menu
  // applies a new one. Calling it when nothing changed would rebuild the dialog for no reason.
  if (preview_size != s.preview_size)
    {
      lc_dialog_rebuild (s.preview_size);
      layer_select_update_preview_size ();
    }
  if (nav_preview_size != s.nav_preview_size)
    {
      nav_preview_size = s.nav_preview_size;
      vdisplays_nav_preview_resized ();
    }
  // Both values are restored before the one call, so the displays are repainted once even if type
  // and size have both changed.
  if (transparency_type != s.transparency_type || transparency_size != s.transparency_size)
    {
      transparency_type = s.transparency_type;
      transparency_size = s.transparency_size;
      prefs_transparency_changed ();
    }
  // Goes through the context manager, like the check button that changes it, because a plain
  // assignment would skip the work tied to the switch.
  if (global_paint_options != s.global_paint_options)
    context_manager_set_global_paint_options (s.global_paint_options);
  prefs_strset (&image_title_format, s.image_title_format);

  copy_pending (&prefs_pending, s.pending);
}

void file_prefs_toggle_callback (GtkWidget *widget, gpointer data)
{
  int *target = static_cast<int *> (data);
  // A widget is recognised by the address it was connected with. A new check button made with
  // add_check must have its target listed here, or it falls through to the warning and its setting
  // never changes. Targets in this list are written without any further action.
  static int *const check_targets[] = {
    &allow_resize_windows, &auto_save, &no_cursor_updating, &perfectmouse,
    &show_tool_tips, &show_rulers, &show_statusbar, &confirm_on_close,
    &save_session_info, &save_device_status, &always_restore_session, &show_indicators,
    &prefs_pending.stingy_memory_use, &prefs_pending.install_cmap,
    &prefs_pending.cycled_marching_ants,
  };
  for (int *t : check_targets)
    if (t == target)
      {
        *target = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget));
        return;
      }

  // Option menu items carry their value under this key. The paint options switch below is a check
  // button in spite of its place here: it is kept out of the list above because its state has to
  // pass through the context manager.
  const int value = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (widget), "user_data"));
  if (target == &default_type || target == &interpolation_type || target == &thumbnail_mode)
    *target = value;
  else if (target == &transparency_type || target == &transparency_size)
    {
      *target = value;
      prefs_transparency_changed ();
    }
  else if (target == &global_paint_options)
    context_manager_set_global_paint_options (
      gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)));
  else
    g_warning ("Unknown file_prefs_toggle_callback() invoker - ignored.");
}

// The old string is freed before the text is copied, so text must not point into *string. A null
// text stores null, unlike prefs_strdup, which would store "".
void prefs_strset (char **string, const char *text)
{
  g_free (*string);
  *string = g_strdup (text);
}

char *prefs_strdup (const char *text)
{
  return g_strdup (text ? text : "");
}

// Save depends on this: an unset running path has "" as its pending copy, and treating the two as
// different would write the path and ask for a restart with nothing changed.
int prefs_strcmp (const char *a, const char *b)
{
  return std::strcmp (a ? a : "", b ? b : "");
}
