// The editor's start-up and its orderly exit.

#include "app/app_procs.h"

#include "app/app_hooks.h"
#include "app/batch.h"
#include "app/error_console.h"
#include "app/fileops.h"
#include "app/interface.h"
#include "app/kel.h"
#include "app/menus.h"
#include "app/module_db.h"
#include "app/splash.h"
#include "app/swap_files.h"
#include "app/tips_dialog.h"
#include "colour/color_balance.h"
#include "colour/curves.h"
#include "colour/hue_saturation.h"
#include "colour/levels.h"
#include "config/errors.h"
#include "config/session.h"
#include "config/settings.h"
#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "config/veskrc_keywords.h"
#include "config/veskunit.h"
#include "dialogs/brush_select.h"
#include "dialogs/color_select.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "dialogs/docindex.h"
#include "dialogs/gradient_select.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/palette_dialog.h"
#include "dialogs/pattern_select.h"
#include "display/gamma_display.h"
#include "display/image_render.h"
#include "display/vdisplay.h"
#include "model/context_manager.h"
#include "model/edit_buffer.h"
#include "model/parasite.h"
#include "model/veskimage.h"
#include "pixels/paint_funcs.h"
#include "pixels/temp_buf.h"
#include "pixels/tile_swap.h"
#include "platform/intl.h"
#include "procedure_defs/internal_procs.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"
#include "resources/brushes.h"
#include "resources/gradient.h"
#include "resources/palette.h"
#include "resources/patterns.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

#include <gtk/gtk.h>

#include <vector>


// Brings the editor up and takes it down again. app_init sets up the subsystems in a fixed order,
// with the toolbox, devices and session only when there is an interface; app_start_session runs it
// and then opens files, the batch and the tips. app_exit either asks first, through a dialog that
// exists at most once, or goes directly to app_exit_finish, which frees the subsystems, saves
// settings and ends the main loop. Flags set while starting tell the exit which files it may
// write, and app_exiting makes the teardown run once.
static gboolean app_exiting = FALSE;

// What start-up has read, so that the exit writes back only that: a file
// never read would be replaced by built-in defaults.
static gboolean units_loaded = FALSE;
static gboolean session_loaded = FALSE;

// Resolutions below this count as none.
static constexpr double minimum_resolution = 1.0 / 65536.0;

// Room for recent-file names, whatever the resource file asks for.
static constexpr int max_last_opened = 256;

// Non-null while the dialog exists; really_quit_dialog_forget clears it on "destroy", whichever
// way the dialog is closed.
static GtkWidget *really_quit_dialog = nullptr;

// Tells what was asked for at start. Whether a display is really there is display_open's answer,
// and app_exit needs both before it shows a dialog.
static gboolean interface_up ()
{
  return !run_without_interface;
}

// The toolkit calls need an open display; a headless host may not have one.
static gboolean display_open ()
{
  return gdk_display_get_default () != nullptr;
}

static void parse_personal_gtkrc ()
{
  const char *gtkrc = vesk_gtkrc ();
  if (verbose_startup || skip_startup_window)
    g_print (_("parsing \"%s\"\n"), gtkrc);
  if (display_open ())
    gtk_rc_parse (gtkrc);
}

// A resolution already set is kept only if both axes are usable: with 100 and 0 both are replaced.
// This function sets monitor_res_from_xserver only when the server has supplied the values.
static void monitor_resolution_init ()
{
  if (monitor_xres >= minimum_resolution && monitor_yres >= minimum_resolution)
    return;
  double xres, yres;
  if (vdisplay_xserver_resolution (&xres, &yres))
    {
      monitor_xres = xres;
      monitor_yres = yres;
      monitor_res_from_xserver = TRUE;
    }
  else
    {
      // No X server to ask: the built-in default, never a resolution of 0.
      monitor_xres = 72.0;
      monitor_yres = 72.0;
    }
}

// The fraction stands for the work done before the step named: 0.4 at the patterns means that two
// of the five, parasites and brushes, are finished.
static void data_files_init ()
{
  app_init_update_status (_("Looking for data files"), _("Parasites"), 0.0f);
  vesk_init_parasites ();
  app_init_update_status (nullptr, _("Brushes"), 0.2f);
  brushes_init (skip_data_files);
  app_init_update_status (nullptr, _("Patterns"), 0.4f);
  patterns_init (skip_data_files);
  app_init_update_status (nullptr, _("Palettes"), 0.6f);
  palettes_init (skip_data_files);
  app_init_update_status (nullptr, _("Gradients"), 0.8f);
  gradients_init (skip_data_files);
  app_init_update_status (nullptr, nullptr, 1.0f);
}

// The recent-files list gets the document index's first entries, the
// index's first entry on top.
static void last_opened_init ()
{
  // A size of 1000 becomes 256 and a negative one 0, which also keeps the conversion to size_t
  // below from asking for a huge reservation.
  const int room = CLAMP (last_opened_size, 0, max_last_opened);
  int x, y, width, height;
  FILE *fp = document_index_file_open (&x, &y, &width, &height);
  if (!fp)
    return;
  std::vector<char *> names;
  names.reserve (size_t (room));
  while (int (names.size ()) < room)
    {
      char *name = document_index_file_read_name (fp);
      if (!name)
        break;
      names.push_back (name);
    }
  // Added from last to first, since a later addition goes on top: entries A, B, C are added as C,
  // B, A, and A ends up first. The names are freed here, as the reader hands them over.
  for (auto it = names.rbegin (); it != names.rend (); ++it)
    {
      menus_last_opened_add (*it);
      g_free (*it);
    }
  std::fclose (fp);
}

void app_init ()
{
  app_install_hooks ();
  parse_personal_gtkrc ();
  if (interface_up ())
    get_standard_colormaps ();
  splash_create ();

  vimage_init ();

  app_init_update_status (_("Procedural Database"), nullptr, -1);
  procedural_db_init ();
  internal_procs_init ();
  gamma_display_register ();

  veskrc_init_parse_buffers ();
  unitrc_load ();
  units_loaded = TRUE;
  load_veskrc_files ();

  if (always_restore_session)
    restore_session_requested = TRUE;
  monitor_resolution_init ();

  if (interface_up () && !skip_startup_logo && splash_logo_size_known ())
    splash_logo_load ();

  file_ops_pre_init ();
  kel_init ();

  data_files_init ();

  plug_in_init ();

  module_db_init ();
  file_ops_post_init ();

  swap_files_init ();

  context_manager_init ();

  splash_destroy ();

  if (interface_up ())
    {
      devices_init ();
      session_load ();
      session_loaded = TRUE;
      toolbox_create ();
      last_opened_init ();
      render_buffer_init ();
      render_setup (transparency_type, transparency_size);
      tools_options_dialog_new ();
      tools_select (RECT_SELECT);
      // Messages go to a box from here on, as the interface now stands; app_exit_finish sends them
      // back to the console before the windows go.
      current_message_handler = MESSAGE_BOX;
    }

  color_transfer_init ();
  get_active_brush ();
  get_active_pattern ();
  paint_funcs_setup ();
  color_select_init ();

  if (interface_up ())
    {
      devices_restore ();
      // The session was read earlier, but its dialogs open last, after the brush, the pattern, the
      // colour selectors and the devices have been set up.
      session_open_saved_dialogs ();
    }
}

// names itself or single entries may be null and are passed over; otherwise names must hold count
// entries. The files are opened before batch_init, and the tips come last.
void app_start_session (int count, char **names)
{
  app_init ();
  for (int i = 0; i < count; i++)
    if (names && names[i])
      file_open (names[i], names[i]);
  batch_init ();
  if (interface_up () && show_tips)
    tips_dialog_create ();
}

// "/File/Quit" of both menus that carry it.  Before the menus are built
// there is no item to change, and that is no fault worth a message.
static void quit_items_set_sensitive (gboolean sensitive)
{
  for (const char *menu : { "<Toolbox>", "<Image>" })
    {
      char *path = g_strconcat (menu, "/File/Quit", nullptr);
      if (menus_find_item (path))
        menus_set_sensitive (path, sensitive);
      g_free (path);
    }
}

static void really_quit_confirm_callback (GtkWidget *, gpointer dialog)
{
  gtk_widget_destroy (GTK_WIDGET (dialog));
  app_exit_finish ();
}

static void really_quit_cancel_callback (GtkWidget *, gpointer dialog)
{
  quit_items_set_sensitive (TRUE);
  gtk_widget_destroy (GTK_WIDGET (dialog));
}

// Closing the window counts as Cancel. TRUE keeps GTK from destroying the dialog itself, which the
// cancel callback has already done.
static gboolean really_quit_delete_callback (GtkWidget *widget, GdkEvent *, gpointer dialog)
{
  really_quit_cancel_callback (widget, dialog);
  return TRUE;
}

// The dialog's picture: a pale sheet with a folded corner and a red
// question mark, on no background of its own.
static GdkPixbuf *really_quit_picture ()
{
  constexpr int width = 64, height = 54;
  GdkPixbuf *pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  const int stride = gdk_pixbuf_get_rowstride (pixbuf);
  guchar *pixels = gdk_pixbuf_get_pixels (pixbuf);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      {
        guchar *p = pixels + y * stride + x * 4;
        // The sheet covers x 14 to 49 and y 3 to 50, and the last condition cuts off the top right
        // corner. In row 3 the sheet ends before x = 38, in row 14 before x = 49, and from row 15
        // on it has its full width.
        const bool sheet = x >= 14 && x < 50 && y >= 3 && y < 51 && (x - 38) < (y - 3);
        const bool edge = sheet && (x == 14 || x == 49 || y == 3 || y == 50 || x - 38 == y - 4);
        const int dx = x - 32, dy = y - 21;
        const int r2 = dx * dx + dy * dy;
        // The hook is a ring of radius 7 to about 10.5 around (32, 21) without its lower left
        // part, plus a short stem below it.
        const bool hook = (r2 >= 49 && r2 <= 110 && (dy < 2 || dx > 0))
                          || (x >= 30 && x <= 34 && y >= 29 && y <= 35);
        const bool dot = x >= 30 && x <= 34 && y >= 40 && y <= 44;
        guchar r = 250, g = 248, b = 235, a = sheet ? 255 : 0;
        if (edge)
          r = g = b = 60;
        else if (sheet && (hook || dot))
          r = 200, g = 30, b = 30;
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
      }
  return pixbuf;
}

static void really_quit_dialog_forget (GtkWidget *, gpointer)
{
  really_quit_dialog = nullptr;
}

static void really_quit_dialog_open ()
{
  // A further request, for instance through quit_exit_hook, brings the open dialog forward instead
  // of making a second one.
  if (really_quit_dialog)
    {
      gtk_window_present (GTK_WINDOW (really_quit_dialog));
      return;
    }
  quit_items_set_sensitive (FALSE);

  GtkWidget *dialog = gtk_dialog_new ();
  really_quit_dialog = dialog;
  g_signal_connect (dialog, "destroy", G_CALLBACK (really_quit_dialog_forget), nullptr);
  gtk_window_set_wmclass (GTK_WINDOW (dialog), "really_quit", "Vesk");
  gtk_window_set_title (GTK_WINDOW (dialog), _("Really Quit?"));
  gtk_window_set_position (GTK_WINDOW (dialog), GTK_WIN_POS_MOUSE);
  GtkWidget *action_area = gtk_dialog_get_action_area (GTK_DIALOG (dialog));
  gtk_container_set_border_width (GTK_CONTAINER (action_area), 2);
  g_signal_connect (dialog, "delete_event", G_CALLBACK (really_quit_delete_callback), dialog);

  GtkWidget *quit = gtk_button_new_with_label (_("Quit"));
  gtk_widget_set_can_default (quit, TRUE);
  g_signal_connect (quit, "clicked", G_CALLBACK (really_quit_confirm_callback), dialog);
  gtk_box_pack_start (GTK_BOX (action_area), quit, TRUE, TRUE, 0);
  gtk_widget_grab_default (quit);
  gtk_widget_show (quit);

  GtkWidget *cancel = gtk_button_new_with_label (_("Cancel"));
  gtk_widget_set_can_default (cancel, TRUE);
  g_signal_connect (cancel, "clicked", G_CALLBACK (really_quit_cancel_callback), dialog);
  gtk_box_pack_start (GTK_BOX (action_area), cancel, TRUE, TRUE, 0);
  gtk_widget_show (cancel);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (hbox), 4);
  gtk_box_pack_start (GTK_BOX (gtk_dialog_get_content_area (GTK_DIALOG (dialog))), hbox,
                      TRUE, TRUE, 0);
  gtk_widget_show (hbox);

  GdkPixbuf *pixbuf = really_quit_picture ();
  GtkWidget *picture = gtk_image_new_from_pixbuf (pixbuf);
  g_object_unref (pixbuf);
  gtk_box_pack_start (GTK_BOX (hbox), picture, FALSE, FALSE, 10);
  gtk_widget_show (picture);

  GtkWidget *label = gtk_label_new (_("Some files unsaved.\n\nQuit the VESK?"));
  gtk_misc_set_padding (GTK_MISC (label), 10, 10);
  gtk_box_pack_start (GTK_BOX (hbox), label, TRUE, FALSE, 0);
  gtk_widget_show (label);

  gtk_widget_show (dialog);
  gtk_widget_grab_focus (quit);
}

// Asks only if the exit is not forced, a dialog can be shown and some display has unsaved changes.
// In that case it returns with the editor still running, so callers must not count on the exit
// having happened.
void app_exit (gboolean kill_it)
{
  if (!kill_it && interface_up () && display_open () && vdisplays_dirty ())
    really_quit_dialog_open ();
  else
    app_exit_finish ();
}

// The flag is raised before anything is freed, so an exit requested during the teardown returns at
// once and nothing is freed twice. The function returns to its caller; it ends the main loop, not
// the process.
void app_exit_finish ()
{
  if (app_exiting)
    return;
  app_exiting = TRUE;
  current_message_handler = CONSOLE;
  session_closing = TRUE;

  if (interface_up ())
    device_status_free ();

  module_db_free ();
  lc_dialog_free ();
  vdisplays_delete ();
  edit_buffer_free ();
  named_buffers_free ();
  temp_buf_cache_free ();
  context_manager_free ();

  brush_select_dialog_free ();
  brushes_free ();
  patterns_free ();
  palettes_free ();
  gradients_free ();
  gradient_select_save_geometry ();

  hue_saturation_free ();
  curves_free ();
  levels_free ();

  pattern_select_dialog_free ();
  palette_dialog_free ();
  paint_funcs_free ();

  // Plug-ins are stopped while the procedural database still exists.
  plug_in_kill ();
  procedural_db_free ();

  error_console_free ();
  menus_quit ();
  tile_swap_exit ();

  if (units_loaded)
    unitrc_save ();
  vesk_parasiterc_save ();

  if (interface_up ())
    {
      toolbox_free ();
      document_index_exit ();
      render_buffer_exit ();
      render_free ();
      tools_options_dialog_free ();
      if (session_loaded)
        session_write_file ();
    }

  // gtk_main_quit needs a running main loop; at level 0, as when the exit comes during start-up,
  // there is none to leave.
  if (gtk_main_level () > 0)
    gtk_main_quit ();
}

gboolean app_is_exiting ()
{
  // TRUE from the start of app_exit_finish; while the quit question is open it is still FALSE.
  return app_exiting;
}
