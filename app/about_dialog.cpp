// The about dialog.

#include "app/about_dialog.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "config/version.h"
#include "platform/regular_file.h"

#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include <ctime>
#include <utility>
#include <string>

// Shows a window whose logo appears in sixteen random portions of small blocks and whose strip
// then runs the contributors' names from right to left. The state sits in one static AboutDialog,
// and a single GLib timeout drives both stages: an expose of the logo starts it,
// about_dialog_timer dissolves and then scrolls, and hiding, unmapping or destroying the window
// stops it. The logo must be loaded before about_dialog_reset runs, because loading also creates
// the random generator, and the reset must come before the window is shown. The logo pixmap, the
// block map and the generator outlive the window.
static constexpr int LOGO_SIZE_MAX = 4096;
// Header lines are read this far; the rest of a longer line is dropped.
static constexpr size_t LOGO_LINE_MAX = 1023;
static constexpr int DISSOLVE_STEPS = 16;
static constexpr guint STEP_INTERVAL = 75;     // milliseconds
static constexpr guint PAUSE_INTERVAL = 700;
static constexpr int SCROLL_STEP = 15;         // pixels per step
static constexpr char about_font[] = "Helvetica 14";

static const char *const contributors[] = {
  "Ada Brennick", "Bruno Castellan", "Carla Dovring", "Dmitri Eckhart", "Elin Fallow",
  "Farid Gramont", "Greta Hesketh", "Hiro Ilvesen", "Ines Jarrow", "Jonas Kellbrook",
  "Kaia Lindqvist", "Lorenz Marwood", "Mira Norrgard", "Nils Okafor", "Oona Pelling",
  "Pavel Quarrie", "Quinn Rasmark", "Rosa Stenlund", "Soren Tavener", "Talia Ullmark",
  "Ugo Varga", "Vera Wexley", "Wim Yardley", "Xenia Zellner", "Yusuf Abernath",
  "Zora Blomqvist", "Anselm Corvin", "Bea Dallow", "Cyril Ebner", "Dagny Fairlie",
  "Emeric Gorski", "Freya Halloran", "Gideon Ingold", "Hanne Janssen", "Ivo Kovacs",
  "Jolene Lermont", "Kasimir Moravec", "Lene Nyberg", "Matteo Ostrand", "Nadia Pruett",
  "Otto Renwick", "Petra Sallow", "Rafael Thorsby", "Sabine Underhill", "Tobias Vasquez",
  "Ulla Weatherby", "Viktor Yelland", "Wanda Zabrowski", "Yannick Ashdown", "Zeno Birkett",
  "Aurel Carrow", "Britt Delacroix", "Cosmo Elmsworth", "Delia Fenwick", "Eskil Gadsby",
  "Fenna Holroyd", "Gus Isfeld", "Hedda Jerrold", "Ilian Kinloch", "Juno Lassiter",
  "Kester Mayhew", "Linnea Northcott", "Marek Ormsby", "Nora Penhallow", "Orla Redgrave",
  "Piet Sandoval", "Rune Tremaine", "Selma Upworth", "Teodor Vallance", "Una Winslade",
  "Valter Yoxall", "Wilma Zandvliet", "Ylva Arkwright", "Zakary Bellamy", "Agnes Crowther",
};
static constexpr int n_contributors = G_N_ELEMENTS (contributors);
static_assert (n_contributors == 75);

// about_dialog_timer moves through these in order. SCROLL_CENTRED lasts one tick: it marks that
// the name has reached the middle, and the next tick draws it there and swaps the short interval
// for the long one. SCROLL_PAUSING then covers that long wait.
enum ScrollPhase
{
  SCROLL_MOVING_IN = 0,
  SCROLL_CENTRED = 1,
  SCROLL_PAUSING = 2,
  SCROLL_MOVING_OUT = 3
};

struct AboutDialog
{
  GtkWidget *window;
  GtkWidget *logo_area;
  GtkWidget *scroll_area;
  GdkPixmap *logo_pixmap;       // kept for the rest of the run
  GdkPixmap *scroll_pixmap;
  int logo_width, logo_height;
  std::vector<guchar> dissolve_map;  // one step per 2 × 2 block
  int dissolve_width, dissolve_height;
  GRand *rand;
  int name_widths[n_contributors];
  int max_name_width;
  int font_ascent, font_descent;
  // A permutation of the indices into contributors; position walks through it and wraps at the
  // end.
  int order[n_contributors];
  bool dissolving, scrolling;
  int dissolve_step;
  ScrollPhase scroll_phase;
  // Pixels the name has travelled in from the right edge; at 0 it is still just outside the strip.
  int offset;
  int current;                  // the contributor shown
  int position;                 // in order
  // Source id of the running timeout, 0 when there is none. start_timer overwrites it, so the old
  // source must be gone or about to end by then.
  guint timer;
};

static AboutDialog about = {};

static gboolean about_dialog_timer (gpointer data);

// One header line without its line end; FALSE at the end of the file.
static bool read_logo_line (FILE *fp, std::string &line)
{
  line.clear ();
  int c = std::fgetc (fp);
  if (c == EOF)
    return false;
  // An overlong line is read to its end although only its start is stored, so that the next call
  // begins on the next line.
  for (; c != EOF && c != '\n'; c = std::fgetc (fp))
    if (line.size () < LOGO_LINE_MAX)
      line.push_back (char (c));
  return true;
}

// Reads two decimal numbers separated by blanks and ignores what follows them: "640 480" gives 640
// and 480, while "640x480" fails because no digits start at the x. The outputs are written only
// when both numbers are good.
static bool parse_logo_size (const std::string &line, int *width, int *height)
{
  const char *p = line.c_str ();
  gint64 values[2];
  for (gint64 &value : values)
    {
      while (*p == ' ' || *p == '\t')
        p++;
      char *end = nullptr;
      value = g_ascii_strtoll (p, &end, 10);
      if (end == p || value < 1 || value > LOGO_SIZE_MAX)
        return false;
      p = end;
    }
  *width = int (values[0]);
  *height = int (values[1]);
  return true;
}

static void stop_timer ()
{
  if (about.timer)
    {
      g_source_remove (about.timer);
      about.timer = 0;
    }
}

// Does not stop a running timeout. Its callers see to that: the timer callback returns FALSE for
// the old source, and the expose handler calls this only when about.timer is 0.
static void start_timer (guint interval)
{
  about.timer = g_timeout_add (interval, about_dialog_timer, nullptr);
}

// A loaded logo marks this work as done, so a window built later reuses it. Nothing is stored
// before the file has been read successfully, so a failed attempt can be repeated.
static gboolean about_dialog_load_logo (GtkWidget *window)
{
  if (about.logo_pixmap)
    return TRUE;

  char *name = g_strdup_printf ("%s/vesk_logo.ppm", vesk_data_directory ());
  FILE *fp = regular_file_open (name, "rb");
  g_free (name);
  if (!fp)
    return FALSE;
  int width = 0, height = 0;
  std::vector<guchar> rgb;
  const gboolean read = about_dialog_read_logo (fp, &width, &height, rgb);
  std::fclose (fp);
  if (!read)
    return FALSE;

  // Depth -1 makes the pixmap take its depth from window->window, which exists only once the
  // widget is realized.
  gtk_widget_realize (window);
  about.logo_pixmap = gdk_pixmap_new (window->window, width, height, -1);
  GdkGC *gc = gdk_gc_new (about.logo_pixmap);
  gdk_draw_rgb_image (about.logo_pixmap, gc, 0, 0, width, height, GDK_RGB_DITHER_NORMAL,
                      rgb.data (), width * 3);
  g_object_unref (gc);
  about.logo_width = width;
  about.logo_height = height;

  about.rand = g_rand_new_with_seed (guint32 (std::time (nullptr)));
  // Rounds up so that an odd last column or row gets a block too: a width of 101 gives 51 blocks,
  // the last one pixel wide.
  about.dissolve_width = (width + 1) / 2;
  about.dissolve_height = (height + 1) / 2;
  about.dissolve_map.resize (size_t (about.dissolve_width) * about.dissolve_height);
  for (guchar &step : about.dissolve_map)
    step = guchar (g_rand_int_range (about.rand, 0, DISSOLVE_STEPS));
  return TRUE;
}

// Copies the blocks of this step from the logo to the logo area.
static void dissolve_step (int step)
{
  GdkWindow *target = about.logo_area->window;
  GdkGC *gc = about.logo_area->style->black_gc;
  for (int by = 0; by < about.dissolve_height; by++)
    for (int bx = 0; bx < about.dissolve_width; bx++)
      if (about.dissolve_map[size_t (by) * about.dissolve_width + bx] == step)
        {
          const int x = bx * 2, y = by * 2;
          gdk_draw_drawable (target, gc, about.logo_pixmap, x, y, x, y,
                             MIN (2, about.logo_width - x), MIN (2, about.logo_height - y));
        }
}

static void scroll_draw ()
{
  GtkWidget *area = about.scroll_area;
  const int width = area->allocation.width, height = area->allocation.height;
  // Created at the first draw, when the area has its GdkWindow and its size, and kept until the
  // window is destroyed. The size stays right because the window is not resizable.
  if (!about.scroll_pixmap)
    about.scroll_pixmap = gdk_pixmap_new (area->window, width, height, -1);

  gdk_draw_rectangle (about.scroll_pixmap, area->style->white_gc, TRUE, 0, 0, width, height);
  PangoLayout *layout = gtk_widget_create_pango_layout (area, contributors[about.current]);
  gdk_draw_layout (about.scroll_pixmap, area->style->black_gc, width - about.offset, 0, layout);
  g_object_unref (layout);
  gdk_draw_drawable (area->window, area->style->black_gc, about.scroll_pixmap, 0, 0, 0, 0,
                     width, height);
}

// One tick of the animation, also called directly from the expose handler, where the return value
// is ignored. A stage that needs another interval starts a new timeout and returns FALSE to end
// the old one.
static gboolean about_dialog_timer (gpointer)
{
  gboolean keep = TRUE;

  // Until the logo area has its window and room for the whole logo, no step is used up; the
  // timeout is kept and tries again.
  if (about.dissolving && about.logo_area->window
      && about.logo_area->allocation.width >= about.logo_width
      && about.logo_area->allocation.height >= about.logo_height)
    {
      dissolve_step (about.dissolve_step);
      about.dissolve_step++;
      if (about.dissolve_step == DISSOLVE_STEPS)
        {
          // Scrolling begins in this same tick, as the block below tests the flag just set. The
          // phase is still SCROLL_MOVING_IN then, so no second timeout is started.
          about.dissolving = false;
          about.scrolling = true;
          start_timer (STEP_INTERVAL);
          keep = FALSE;
        }
    }

  if (about.scrolling && about.scroll_area->window)
    {
      const int strip_width = about.scroll_area->allocation.width;
      switch (about.scroll_phase)
        {
        case SCROLL_CENTRED:
          about.scroll_phase = SCROLL_PAUSING;
          start_timer (PAUSE_INTERVAL);
          keep = FALSE;
          break;
        case SCROLL_PAUSING:
          about.scroll_phase = SCROLL_MOVING_OUT;
          start_timer (STEP_INTERVAL);
          keep = FALSE;
          break;
        default:
          break;
        }

      // The name has left on the left side. With a strip of 200 and a name of 100 pixels this is
      // first true at offset 315, after the last draw at 300.
      if (about.offset > strip_width + about.name_widths[about.current])
        {
          about.position = (about.position + 1) % n_contributors;
          about.current = about.order[about.position];
          about.scroll_phase = SCROLL_MOVING_IN;
          about.offset = 0;
        }

      scroll_draw ();
      about.offset += SCROLL_STEP;

      // The offset at which the text is centred: a strip of 200 and a name of 100 give 150, which
      // leaves 50 pixels on both sides. After the draw at 150 the offset is 165, beyond the
      // middle, so it is set back and the next tick draws at 150 again.
      const int half = (strip_width + about.name_widths[about.current]) / 2;
      if (about.scroll_phase == SCROLL_MOVING_IN && about.offset > half)
        {
          about.scroll_phase = SCROLL_CENTRED;
          about.offset = half;
        }
    }

  // A timeout that is not kept has been replaced by the one just started.
  return keep;
}

static void about_dialog_reset ()
{
  about.dissolving = true;
  about.scrolling = false;
  about.scroll_phase = SCROLL_MOVING_IN;
  about.dissolve_step = 0;
  about.offset = 0;
  for (int i = 0; i < n_contributors; i++)
    about.order[i] = i;
  for (int i = 0; i < n_contributors; i++)
    {
      const int j = int (g_rand_int_range (about.rand, 0, n_contributors));
      if (i != j)
        std::swap (about.order[i], about.order[j]);
    }
  about.position = 0;
  // The first name is a draw of its own; order is followed from position 1 on, once that name has
  // left the strip.
  about.current = int (g_rand_int_range (about.rand, 0, n_contributors));
}

static void about_dialog_destroy (GtkWidget *, gpointer)
{
  stop_timer ();
  about.window = about.logo_area = about.scroll_area = nullptr;
  if (about.scroll_pixmap)
    g_object_unref (about.scroll_pixmap);
  about.scroll_pixmap = nullptr;
}

static gboolean about_dialog_unmap (GtkWidget *, GdkEvent *, gpointer)
{
  stop_timer ();
  return FALSE;
}

static gboolean about_dialog_button (GtkWidget *, GdkEventButton *, gpointer)
{
  stop_timer ();
  about.dissolve_step = 0;
  gtk_widget_hide (about.window);
  return FALSE;
}

static gboolean about_dialog_logo_expose (GtkWidget *widget, GdkEventExpose *event, gpointer)
{
  if (about.dissolving)
    {
      if (!about.timer)
        {
          about_dialog_timer (nullptr);
          // The direct call may have drawn the last step, and then it has already started the
          // scrolling timeout itself; a second one here would overwrite its id.
          if (about.dissolving && !about.timer)
            start_timer (STEP_INTERVAL);
        }
    }
  else
    gdk_draw_drawable (widget->window, widget->style->black_gc, about.logo_pixmap,
                       event->area.x, event->area.y, event->area.x, event->area.y,
                       event->area.width, event->area.height);
  return FALSE;
}

// The widget must already have its font and style: the layouts use the font that scroll_draw will
// draw with, and style->font_desc is read for the metrics.
static void measure_names (GtkWidget *widget)
{
  about.max_name_width = 0;
  for (int i = 0; i < n_contributors; i++)
    {
      PangoLayout *layout = gtk_widget_create_pango_layout (widget, contributors[i]);
      int height;
      pango_layout_get_pixel_size (layout, &about.name_widths[i], &height);
      about.max_name_width = MAX (about.max_name_width, about.name_widths[i]);
      g_object_unref (layout);
    }
  PangoContext *context = gtk_widget_get_pango_context (widget);
  PangoFontMetrics *metrics =
    pango_context_get_metrics (context, widget->style->font_desc, nullptr);
  about.font_ascent = PANGO_PIXELS (pango_font_metrics_get_ascent (metrics));
  about.font_descent = PANGO_PIXELS (pango_font_metrics_get_descent (metrics));
  pango_font_metrics_unref (metrics);
}

static GtkWidget *about_label (const char *text, PangoFontDescription *font)
{
  GtkWidget *label = gtk_label_new (text);
  gtk_widget_modify_font (label, font);
  return label;
}

static bool about_dialog_build ()
{
  about.window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
  GtkWindow *window = GTK_WINDOW (about.window);
  gtk_window_set_type_hint (window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_wmclass (window, "about_dialog", "Vesk");
  gtk_window_set_title (window, _("About the VESK"));
  gtk_window_set_resizable (window, FALSE);
  gtk_window_set_position (window, GTK_WIN_POS_CENTER);
  gtk_widget_add_events (about.window, GDK_BUTTON_PRESS_MASK);
  g_signal_connect (about.window, "destroy", G_CALLBACK (about_dialog_destroy), nullptr);
  g_signal_connect (about.window, "unmap_event", G_CALLBACK (about_dialog_unmap), nullptr);
  g_signal_connect (about.window, "button_press_event", G_CALLBACK (about_dialog_button),
                    nullptr);

  if (!about_dialog_load_logo (about.window))
    {
      gtk_widget_destroy (about.window);
      return false;
    }

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 1);
  gtk_container_add (GTK_CONTAINER (about.window), vbox);

  // The logo keeps its size when the texts are wider.
  GtkWidget *logo_align = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start (GTK_BOX (vbox), logo_align, TRUE, TRUE, 0);
  GtkWidget *logo_frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (logo_frame), GTK_SHADOW_IN);
  gtk_container_add (GTK_CONTAINER (logo_align), logo_frame);
  about.logo_area = gtk_drawing_area_new ();
  gtk_widget_set_size_request (about.logo_area, about.logo_width, about.logo_height);
  GdkColor black = { 0, 0, 0, 0 }, white = { 0, 0xffff, 0xffff, 0xffff };
  gtk_widget_modify_bg (about.logo_area, GTK_STATE_NORMAL, &black);
  g_signal_connect (about.logo_area, "expose_event", G_CALLBACK (about_dialog_logo_expose),
                    nullptr);
  gtk_container_add (GTK_CONTAINER (logo_frame), about.logo_area);

  PangoFontDescription *font = pango_font_description_from_string (about_font);
  char *version = g_strdup_printf ("%s%s%s", _("Version "), VESK_VERSION,
                                   _(" brought to you by"));
  gtk_box_pack_start (GTK_BOX (vbox), about_label (version, font), FALSE, TRUE, 0);
  g_free (version);
  gtk_box_pack_start (GTK_BOX (vbox),
                      about_label (_("Mira Okafor and Tomas Lindqvist"), font), FALSE, TRUE, 0);

  GtkWidget *align = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start (GTK_BOX (vbox), align, FALSE, TRUE, 0);
  GtkWidget *scroll_frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (scroll_frame), GTK_SHADOW_IN);
  gtk_container_add (GTK_CONTAINER (align), scroll_frame);
  about.scroll_area = gtk_drawing_area_new ();
  gtk_widget_modify_font (about.scroll_area, font);
  gtk_widget_modify_bg (about.scroll_area, GTK_STATE_NORMAL, &white);
  gtk_widget_add_events (about.scroll_area, GDK_BUTTON_PRESS_MASK);
  gtk_container_add (GTK_CONTAINER (scroll_frame), about.scroll_area);
  gtk_widget_ensure_style (about.scroll_area);
  measure_names (about.scroll_area);
  // Ten extra pixels leave the widest name 5 pixels on both sides when it is centred.
  gtk_widget_set_size_request (about.scroll_area, about.max_name_width + 10,
                               about.font_ascent + about.font_descent);

  gtk_box_pack_start (GTK_BOX (vbox),
                      about_label (_("Please visit https://vesk.example.org/ for more information"),
                                   font),
                      FALSE, TRUE, 0);
  pango_font_description_free (font);

  gtk_widget_show_all (vbox);
  return true;
}

void about_dialog_create ()
{
  if (about.window && gtk_widget_get_visible (about.window))
    {
      gdk_window_raise (about.window->window);
      return;
    }
  if (!about.window && !about_dialog_build ())
    return;
  about_dialog_reset ();
  gtk_widget_show (about.window);
}

// Reads header and pixels in one forward pass from the current position and leaves fp open. On
// failure width and height are untouched, though rgb may already have been resized.
gboolean about_dialog_read_logo (FILE *fp, int *width, int *height, std::vector<guchar> &rgb)
{
  vesk_return_val_if_fail (fp != nullptr, FALSE);

  std::string line;
  if (!read_logo_line (fp, line) || line.compare (0, 2, "P6") != 0)
    return FALSE;
  // The second line is taken for a comment, whatever it holds.
  if (!read_logo_line (fp, line))
    return FALSE;
  int w, h;
  if (!read_logo_line (fp, line) || !parse_logo_size (line, &w, &h))
    return FALSE;
  if (!read_logo_line (fp, line) || line.compare (0, 3, "255") != 0)
    return FALSE;

  // The limit of 4096 on both sides keeps the buffer to at most 4096 × 3 × 4096 = 50331648 bytes.
  // The rows follow the newline of the last header line directly and have no padding.
  const size_t row_bytes = size_t (w) * 3;
  rgb.resize (row_bytes * size_t (h));
  for (int y = 0; y < h; y++)
    if (std::fread (rgb.data () + row_bytes * size_t (y), 1, row_bytes, fp) != row_bytes)
      return FALSE;
  *width = w;
  *height = h;
  return TRUE;
}
