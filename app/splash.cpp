// The start-up window.

#include "app/splash.h"

#include "app/app_procs.h"
#include "platform/intl.h"
#include "config/vesk_dirs.h"
#include "config/version.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// Builds the start-up window, paints a logo or credit text in it and keeps its status lines and
// progress bar current. splash_create installs splash_update_status as startup_status_hook, the
// way progress reports reach the window. The logo comes in two steps: its header gives the size
// while the window is laid out, and splash_logo_load later reads the pixels into a pixmap and asks
// for a redraw. File-level variables hold the single window and its parts, and splash_destroy
// clears them so that splash_create can start again.
int startup_logo_state = 0;
int startup_label_max = 0;

static GtkWidget *win_initstatus = nullptr;
static GtkWidget *logo_area = nullptr;
static GtkWidget *label1 = nullptr;
static GtkWidget *label2 = nullptr;
static GtkWidget *progress = nullptr;
// Owned here from splash_logo_load until splash_destroy; while it is set, splash_logo_load_size
// returns TRUE without opening the file.
static GdkPixmap *logo_pixmap = nullptr;
static int logo_width = 0;
static int logo_height = 0;
static int logo_area_width = 0;
static int logo_area_height = 0;

// A logo larger than this is refused: the window would not fit a screen.
static constexpr int max_logo_side = 4096;

static constexpr char credit_line[] = "Mira Okafor and Tomas Lindqvist";

static char *
logo_filename ()
{
  return g_strdup_printf ("%s/vesk1_1_splash.ppm", vesk_data_directory ());
}

// Reads the header up to the size line; FALSE when it is not a binary
// pixmap or has no usable size.
static gboolean
logo_read_header (FILE *fp, int *width, int *height)
{
  char line[1024];
  int w = 0, h = 0;
  // The comment line is required: in a file that goes straight from "P6" to "640 480" and "255",
  // the size is taken as the comment and "255" yields one number instead of two, so the header is
  // refused.
  if (!std::fgets (line, sizeof line, fp) || std::strcmp (line, "P6\n") != 0
      || !std::fgets (line, sizeof line, fp)  // a comment
      || !std::fgets (line, sizeof line, fp) || std::sscanf (line, "%d %d", &w, &h) != 2
      || w < 1 || h < 1 || w > max_logo_side || h > max_logo_side)
    return FALSE;
  *width = w;
  *height = h;
  // The stream now stands just after the size line, where splash_logo_read goes on with the "255"
  // line.
  return TRUE;
}

static FILE *
logo_open ()
{
  char *filename = logo_filename ();
  FILE *fp = regular_file_open (filename, "rb");
  g_free (filename);
  return fp;
}

static void
draw_centred (GtkWidget *widget, const char *font, const char *text, double fraction)
{
  PangoLayout *layout = gtk_widget_create_pango_layout (widget, text);
  PangoFontDescription *desc = pango_font_description_from_string (font);
  pango_layout_set_font_description (layout, desc);
  pango_font_description_free (desc);
  int width, height;
  pango_layout_get_pixel_size (layout, &width, &height);
  int baseline = PANGO_PIXELS (pango_layout_get_baseline (layout));
  int x = (widget->allocation.width - width) / 2;
  // The fraction places the baseline, not the top: in an area 110 high, 0.25 with a baseline 13
  // below the layout's top gives y = 27 - 13 = 14.
  int y = int (fraction * widget->allocation.height) - baseline;
  gdk_draw_layout (widget->window, widget->style->fg_gc[GTK_STATE_NORMAL], x, y, layout);
  g_object_unref (layout);
}

static void
splash_text_draw (GtkWidget *widget)
{
  // Helvetica bold at 14 and 12 points.
  static constexpr char large[] = "Helvetica Bold 14";
  static constexpr char small[] = "Helvetica Bold 12";
  draw_centred (widget, large, _("The VESK"), 0.25);
  char *version = g_strdup_printf ("%s%s", _("Version "), VESK_VERSION);
  draw_centred (widget, small, version, 0.45);
  g_free (version);
  draw_centred (widget, small, _("brought to you by"), 0.65);
  draw_centred (widget, small, credit_line, 0.8);
}

static void
splash_logo_draw (GtkWidget *widget)
{
  if (!logo_pixmap)
    return;
  gdk_draw_drawable (widget->window, widget->style->black_gc, logo_pixmap, 0, 0,
                     (widget->allocation.width - logo_width) / 2,
                     (widget->allocation.height - logo_height) / 2, logo_width, logo_height);
}

static gboolean
splash_area_expose (GtkWidget *widget, GdkEventExpose *, gpointer)
{
  // State 1 still paints the text, since only the size has been read and there is no pixmap yet.
  if (startup_logo_state == 2)
    splash_logo_draw (widget);
  else
    splash_text_draw (widget);
  return FALSE;
}

static gboolean
splash_delete (GtkWidget *, GdkEvent *, gpointer)
{
  // TRUE stops GTK from destroying the window, which would leave the static widget pointers
  // dangling.
  return TRUE;
}

static void splash_update_status (const char *text1, const char *text2, float fraction);

void splash_create ()
{
  if (run_without_interface || skip_startup_window || win_initstatus)
    return;

  win_initstatus = gtk_window_new (GTK_WINDOW_TOPLEVEL);
  startup_status_hook = splash_update_status;
  g_signal_connect (win_initstatus, "delete_event", G_CALLBACK (splash_delete), nullptr);
  gtk_window_set_wmclass (GTK_WINDOW (win_initstatus), "vesk_startup", "Vesk");
  gtk_window_set_title (GTK_WINDOW (win_initstatus), _("VESK Startup"));

  // This comes before the drawing area is made because the area's requested size is computed from
  // the logo's.
  if (!skip_startup_logo && splash_logo_load_size (win_initstatus))
    startup_logo_state = 1;

  GtkWidget *vbox = gtk_vbox_new (FALSE, 4);
  gtk_container_add (GTK_CONTAINER (win_initstatus), vbox);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 0);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, TRUE, 0);
  logo_area = gtk_drawing_area_new ();
  g_signal_connect (logo_area, "expose_event", G_CALLBACK (splash_area_expose), nullptr);
  // Without a logo both sizes are 0 and the area is 300 by 110; a logo of 640 by 80 makes it 640
  // by 110.
  logo_area_width = std::max (logo_width, 300);
  logo_area_height = std::max (logo_height, 110);
  gtk_widget_set_size_request (logo_area, logo_area_width, logo_area_height);
  gtk_box_pack_start (GTK_BOX (hbox), logo_area, TRUE, FALSE, 0);

  label1 = gtk_label_new ("");
  gtk_box_pack_start_defaults (GTK_BOX (vbox), label1);
  label2 = gtk_label_new ("");
  gtk_box_pack_start_defaults (GTK_BOX (vbox), label2);
  progress = gtk_progress_bar_new ();
  gtk_box_pack_start_defaults (GTK_BOX (vbox), progress);

  gtk_widget_show_all (vbox);
  gtk_window_set_position (GTK_WINDOW (win_initstatus), GTK_WIN_POS_CENTER);
  gtk_widget_show (win_initstatus);
  gtk_window_set_policy (GTK_WINDOW (win_initstatus), FALSE, TRUE, FALSE);

  // About 95 % of the characters of a credit line that fit the area.
  PangoLayout *layout = gtk_widget_create_pango_layout (win_initstatus, credit_line);
  int credit_width = 0;
  pango_layout_get_pixel_size (layout, &credit_width, nullptr);
  g_object_unref (layout);
  // The 31 characters of the credit line give a factor of 29.45; if they measure 200 pixels, an
  // area 300 wide holds int (29.45 * 300 / 200) = 44 characters.
  double factor = 0.95 * double (std::strlen (credit_line));
  startup_label_max = credit_width > 0 ? int (factor * logo_area_width / credit_width) : 0;
}

gboolean splash_logo_load_size (GtkWidget *)
{
  if (logo_pixmap)
    return TRUE;
  FILE *fp = logo_open ();
  if (!fp)
    return FALSE;
  int width, height;
  gboolean known = logo_read_header (fp, &width, &height);
  std::fclose (fp);
  if (!known)
    return FALSE;
  logo_width = width;
  logo_height = height;
  return TRUE;
}

gboolean splash_logo_size_known ()
{
  return win_initstatus && startup_logo_state >= 1;
}

gboolean splash_logo_load ()
{
  if (!win_initstatus)
    return FALSE;
  if (logo_pixmap)
    return TRUE;

  FILE *fp = logo_open ();
  if (!fp)
    return FALSE;
  int width, height;
  std::vector<guchar> pixels;
  gboolean read = splash_logo_read (fp, &width, &height, pixels);
  std::fclose (fp);
  if (!read)
    return FALSE;
  const size_t row = size_t (width) * 3;

  // The pixmap takes its depth from the window's GdkWindow (depth -1), which exists only once the
  // window is realized.
  gtk_widget_realize (win_initstatus);
  logo_pixmap = gdk_pixmap_new (win_initstatus->window, width, height, -1);
  GdkGC *gc = gdk_gc_new (logo_pixmap);
  gdk_draw_rgb_image (logo_pixmap, gc, 0, 0, width, height, GDK_RGB_DITHER_NORMAL,
                      pixels.data (), int (row));
  g_object_unref (gc);
  // The file was read afresh, so its size replaces the one from the earlier header pass; the area
  // keeps the size it requested at creation.
  logo_width = width;
  logo_height = height;
  startup_logo_state = 2;
  if (logo_area)
    gtk_widget_queue_draw (logo_area);
  return TRUE;
}

gboolean splash_logo_read (FILE *fp, int *width, int *height, std::vector<guchar> &pixels)
{
  int w, h;
  if (!logo_read_header (fp, &w, &h))
    return FALSE;
  char line[1024];
  // The rows are read as one byte per colour sample, which holds only for a maximum value of 255.
  if (!std::fgets (line, sizeof line, fp) || std::strcmp (line, "255\n") != 0)
    return FALSE;
  const size_t row = size_t (w) * 3;
  std::vector<guchar> rows (row * size_t (h));
  for (int y = 0; y < h; y++)
    if (std::fread (rows.data () + size_t (y) * row, 1, row, fp) != row)
      return FALSE;
  *width = w;
  *height = h;
  pixels = std::move (rows);
  return TRUE;
}

void splash_destroy ()
{
  if (win_initstatus)
    gtk_widget_destroy (win_initstatus);
  if (logo_pixmap)
    g_object_unref (logo_pixmap);
  win_initstatus = logo_area = label1 = label2 = progress = nullptr;
  // Later progress reports must not reach the labels that were just destroyed.
  startup_status_hook = nullptr;
  logo_pixmap = nullptr;
  logo_width = logo_height = 0;
  startup_logo_state = 0;
}

static void splash_update_status (const char *text1, const char *text2, float fraction)
{
  if (run_without_interface || skip_startup_window || !win_initstatus)
    return;

  if (text1 && std::strcmp (text1, gtk_label_get_text (GTK_LABEL (label1))) != 0)
    gtk_label_set_text (GTK_LABEL (label1), text1);

  if (text2 && std::strcmp (text2, gtk_label_get_text (GTK_LABEL (label2))) != 0)
    {
      // Leading folders are dropped until the text fits: with a limit of 20,
      // "/usr/share/vesk/brushes" (23) becomes "usr/share/vesk/brushes" (22), then
      // "share/vesk/brushes" (18) and stops. A text with no slash left is shown whole, however
      // long.
      while (int (std::strlen (text2)) > startup_label_max)
        {
          const char *slash = std::strchr (text2, '/');
          if (!slash)
            break;
          text2 = slash + 1;
        }
      gtk_label_set_text (GTK_LABEL (label2), text2);
    }

  // A fraction outside 0 to 1, such as -1, leaves the bar as it is.
  if (fraction >= 0.0f && fraction <= 1.0f
      && fraction != float (gtk_progress_bar_get_fraction (GTK_PROGRESS_BAR (progress))))
    gtk_progress_bar_set_fraction (GTK_PROGRESS_BAR (progress), fraction);

  // Events are handled here so that the new status is painted while the caller is still busy;
  // signal handlers can therefore run inside a status update.
  while (gtk_events_pending ())
    gtk_main_iteration ();
  gdk_flush ();
}

GtkWidget *splash_window () { return win_initstatus; }
GtkWidget *splash_drawing_area () { return logo_area; }
GtkWidget *splash_label (int line) { return line == 0 ? label1 : label2; }
GtkWidget *splash_progress () { return progress; }
