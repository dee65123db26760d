// The Text tool and the core-font renderer behind it and the text
// procedures.

#include "tools/text_tool.h"

#include "config/errors.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/channel_mask.h"
#include "model/edit_buffer.h"
#include "model/floating_sel.h"
#include "model/image_enums.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"
#include "tools/edit_selection.h"
#include "tools/tools.h"
#include "widgets/cursorutil.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Cursor glyphs of the standard X cursor font.
static constexpr int FLEUR_CURSOR = 52;
static constexpr int XTERM_CURSOR = 152;

// Mask tiles are this many pixels on a side; the pixmap holds one of them
// at the supersampled size.
static constexpr int MASK_TILE = 64;

// XLFD allows no longer names; longer or control-laden strings are not font
// names and are never sent to the server.
static constexpr std::size_t FONT_NAME_MAX = 255;

// The preview entry also supplies the text that gets rendered, so this sample is what OK draws
// when the user leaves the entry alone.
static const char *const DEFAULT_PREVIEW_TEXT = "abcdefghijk ABCDEFGHIJK";

// Built by the first tools_new_text and reused by later ones, so the settings outlive any single
// tool.
static TextOptions *text_options = nullptr;
// The dialog's response handler receives no tool, so it finds the click position and display
// through this pointer. tools_free_text clears it when it frees the record it points to; OK then
// merely hides the dialog.
static TextTool *the_text_tool = nullptr;     // the current tool's record
static GtkWidget *text_dialog = nullptr;      // created on first need, kept
// This entry and the preview entry are null until text_dialog_create has run, so only code reached
// from the dialog may read them.
static GtkWidget *text_font_entry = nullptr;
static GtkWidget *text_preview_entry = nullptr;

// ---------------------------------------------------------------------------
// Font names.

// Positions of every '-' of the name.
static std::vector<std::size_t> dash_positions (const std::string &name)
{
  // In a full font name, which starts with a dash, field n lies between d[n-1] and d[n]. Callers
  // must check the number of dashes before indexing, since short names and aliases such as "fixed"
  // yield few or none.
  std::vector<std::size_t> dashes;
  for (std::size_t i = 0; i < name.size (); i++)
    if (name[i] == '-')
      dashes.push_back (i);
  return dashes;
}

static std::string field_between (const std::string &name, std::size_t from, std::size_t to)
{
  // Both dashes are left out, so two adjacent dashes give an empty string. The caller must pass
  // from < to, otherwise the unsigned length wraps around.
  return name.substr (from + 1, to - from - 1);
}

static std::string number_or_star (long long value)
{
  // A star is the wildcard of X font names: it leaves the field open for the server to match.
  return value < 0 ? std::string ("*") : std::to_string (value);
}

// Prepares a name for supersampling by enlarging both size fields. With factor 3,
// "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1" has its "13-120" turned into "39-360"
// and everything else copied unchanged.
std::string text_size_multiply (const std::string &fontname, int factor)
{
  // Field 7 is the pixel size, 8 the point size; both need their closing dash.
  std::vector<std::size_t> d = dash_positions (fontname);
  // The highest index used below is d[8], hence nine dashes. A shorter name, such as an alias,
  // comes back unscaled rather than being rejected.
  if (d.size () < 9)
    return fontname;
  std::string pixel = field_between (fontname, d[6], d[7]);
  std::string point = field_between (fontname, d[7], d[8]);
  auto scaled = [factor] (const std::string &field) {
    // A wildcard must stay one; atoi would turn it into 0, which is a definite size.
    if (field == "*")
      return std::string ("*");
    return number_or_star (static_cast<long long> (std::atoi (field.c_str ())) * factor);
  };
  return fontname.substr (0, d[6]) + "-" + scaled (pixel) + "-" + scaled (point)
         + fontname.substr (d[8]);
}

// Rewrites the point size and the two resolution fields that follow it, leaving the pixel size as
// it is. Names with fewer than eleven dashes, a wildcard point size or a resolution near zero are
// returned unchanged.
std::string text_set_resolution (const std::string &fontname, double xresolution,
                                 double yresolution)
{
  std::vector<std::size_t> d = dash_positions (fontname);
  if (d.size () < 11)
    return fontname;
  std::string point = field_between (fontname, d[7], d[8]);
  // The lower bound also keeps the divisions by yresolution below away from zero.
  if (xresolution < 1.0 / 65536.0 || yresolution < 1.0 / 65536.0 || point == "*")
    return fontname;

  double size = g_ascii_strtod (point.c_str (), nullptr);
  // Below 1 the integer part would be 0 and the factor further down would divide by it. Raising
  // the resolution to 1 while shrinking the point size keeps the pixel height: point size 120 at
  // 0.5 by 0.5 becomes 60 at 1 by 1.
  if (yresolution < 1.0)
    {
      size /= 1.0 / yresolution;
      xresolution *= 1.0 / yresolution;
      yresolution = 1.0;
    }
  // Core fonts take whole resolutions: the fraction of the vertical one
  // goes into the point size instead.
  double factor = yresolution / static_cast<int> (yresolution);
  // Dividing the horizontal resolution by the same factor preserves the aspect ratio. For point
  // size 128 at 64.5 by 64.5 the factor is 64.5 / 64 = 1.0078125, which gives point size 129 at 64
  // by 64.
  double new_x = std::clamp (xresolution / factor, 1.0, 65536.0);
  // The cap keeps the value within long long, because converting a larger double would be
  // undefined.
  long long new_point = static_cast<long long> (std::min (size * factor, 1e15));
  return fontname.substr (0, d[7]) + "-" + number_or_star (new_point) + "-"
         + number_or_star (static_cast<long long> (new_x)) + "-"
         + number_or_star (static_cast<long long> (yresolution)) + fontname.substr (d[10]);
}

std::vector<std::string_view> text_split_lines (std::string_view text)
{
  // One list serves both measuring and drawing, so the two always agree.
  std::vector<std::string_view> lines;
  // The views point into the caller's text, which must outlive the list and the MeasuredLine
  // records built from it.
  std::size_t start = 0;
  while (start <= text.size ())
    {
      std::size_t end = text.find ('\n', start);
      if (end == std::string_view::npos)
        end = text.size ();
      // Empty lines are dropped and take up no height: "a\n\nb" gives just "a" and "b". Empty
      // text, or text made of newlines alone, gives an empty list, which text_render and
      // text_get_extents treat as nothing to draw.
      if (end > start)
        lines.push_back (text.substr (start, end - start));
      start = end + 1;
    }
  return lines;
}

// ---------------------------------------------------------------------------
// X core fonts.

// The toolkit's connection when it is open, else one of our own (the batch
// programs render text for scripts without a user interface).
static Display *text_x_display ()
{
  if (GdkDisplay *display = gdk_display_get_default ())
    return GDK_DISPLAY_XDISPLAY (display);
  // Opened on first need and kept; a server that was not there is tried again.
  static Display *own = nullptr;
  // A failed open leaves the pointer null, which is what makes the next call try again. Callers
  // must accept a null result and must not close the connection, since it is shared.
  if (!own)
    own = XOpenDisplay (nullptr);
  return own;
}

// A file-level flag because an Xlib error handler gets no user data through which it could report
// back.
static bool x_error_seen = false;

static int text_x_error_handler (Display *, XErrorEvent *)
{
  // Xlib's default handler ends the program on a protocol error; recording it here lets a bad font
  // become an ordinary failure. Xlib ignores the return value.
  x_error_seen = true;
  return 0;
}

static bool font_name_ok (const char *name)
{
  // Works on bytes: both control ranges, 0x00 to 0x1f and 0x7f to 0x9f, are refused, while 0xa0
  // and above pass. So 0x80 fails and 0xe9 is accepted.
  std::size_t n = std::strlen (name);
  if (n == 0 || n > FONT_NAME_MAX)
    return false;
  for (std::size_t i = 0; i < n; i++)
    {
      unsigned char c = static_cast<unsigned char> (name[i]);
      if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return false;
    }
  return true;
}

// The font, loaded with X errors counted as failure; none when it cannot be.
static XFontStruct *text_load_font (Display *display, const char *name)
{
  if (!display || !font_name_ok (name))
    return nullptr;
  // Errors from earlier requests arrive asynchronously. This sync delivers them to the handler
  // already installed, so they are not mistaken for a failure of the font load.
  XSync (display, False);
  x_error_seen = false;
  XErrorHandler old_handler = XSetErrorHandler (text_x_error_handler);
  XFontStruct *font = XLoadQueryFont (display, name);
  // The second sync must come before the old handler is restored, or a late error from the load
  // would reach that handler instead of setting the flag.
  XSync (display, False);
  XSetErrorHandler (old_handler);
  // An error can arrive even though a font structure was returned. It is released here, so callers
  // see either a usable font, which they must free with XFreeFont, or null.
  if (x_error_seen && font)
    {
      XFreeFont (display, font);
      font = nullptr;
    }
  return font;
}

// One line with the advance of every prefix: prefix[k] is the width of its
// first k characters.
struct MeasuredLine
{
  std::string_view text;
  // Holds one entry more than the text has characters, so the last is the width of the whole line.
  // The entries are 64-bit because a long line can exceed the 16-bit coordinates of the X
  // protocol.
  std::vector<std::int64_t> prefix;
};

// Sums single-character advances, which lets draw_lines start in the middle of a line at the exact
// position. Characters 6 and 4 pixels wide give the prefixes 0, 6, 10. For an empty list the
// widest value is 0.
static std::vector<MeasuredLine> measure_lines (XFontStruct *font,
                                                const std::vector<std::string_view> &lines,
                                                std::int64_t *widest)
{
  std::vector<MeasuredLine> measured;
  measured.reserve (lines.size ());
  *widest = 0;
  for (std::string_view line : lines)
    {
      MeasuredLine m { line, {} };
      m.prefix.resize (line.size () + 1);
      m.prefix[0] = 0;
      for (std::size_t k = 0; k < line.size (); k++)
        m.prefix[k + 1] = m.prefix[k] + XTextWidth (font, line.data () + k, 1);
      *widest = std::max (*widest, m.prefix.back ());
      measured.push_back (std::move (m));
    }
  return measured;
}

static void font_not_found (const char *fontname, int antialias)
{
  // A refused name may hold control characters, so it is escaped before being put in the message.
  // Both branches allocate, which is why one g_free serves either.
  char *shown = font_name_ok (fontname) ? g_strdup (fontname) : g_strescape (fontname, nullptr);
  g_message (_("Font '%s' not found.%s"), shown,
             antialias ? _("\nIf you don't have scalable fonts, try turning off antialiasing "
                           "in the tool options.")
                       : "");
  g_free (shown);
}

// Draws the lines, moved by (dx, dy), into the pixmap of side `side`.  The
// protocol carries 16-bit coordinates, so only characters that can reach
// the pixmap are sent, each line starting at its first such character.
static void draw_lines (Display *display, Pixmap pixmap, GC gc, XFontStruct *font,
                        const std::vector<MeasuredLine> &lines, std::int64_t dx,
                        std::int64_t dy, int side)
{
  const std::int64_t line_height = font->ascent + font->descent;
  // Ink can extend beyond a character's origin on either side. The font-wide extreme bearings,
  // clamped so that they never narrow the range, decide which characters might touch the pixmap.
  const std::int64_t reach_left = std::max<std::int64_t> (font->max_bounds.rbearing, 0);
  const std::int64_t reach_right = std::min<std::int64_t> (font->min_bounds.lbearing, 0);
  for (std::size_t i = 0; i < lines.size (); i++)
    {
      // XDrawString positions text by its baseline, so the ascent is added to the top of the line.
      std::int64_t y = dy + font->ascent + static_cast<std::int64_t> (i) * line_height;
      if (y + font->max_bounds.descent <= 0 || y - font->max_bounds.ascent >= side)
        continue;
      const MeasuredLine &line = lines[i];
      std::size_t n = line.text.size ();
      std::size_t first = 0;
      // With dx = -192 and a reach of 10, characters whose prefix is 182 or less are skipped:
      // their ink ends at or before the pixmap's left edge.
      while (first < n && dx + line.prefix[first] + reach_left <= 0)
        first++;
      std::size_t end = first;
      // The end is exclusive. Scanning stops at the first character whose leftmost possible ink
      // lies at or past the right edge.
      while (end < n && dx + line.prefix[end] + reach_right < side)
        end++;
      if (end > first)
        XDrawString (display, pixmap, gc, static_cast<int> (dx + line.prefix[first]),
                     static_cast<int> (y), line.text.data () + first,
                     static_cast<int> (end - first));
    }
}

// Each mask pixel of the portion: the share of inked pixels in its s × s
// block of the pixmap.
static void read_mask_portion (XImage *image, PixelRegion *pr, int s)
{
  // At s = 1 a pixel becomes 0 or 255. At s = 3 there are ten levels: 4 inked pixels out of 9 give
  // 4 * 255 / 9 = 113.
  const int area = s * s;
  for (int row = 0; row < pr->h; row++)
    {
      guchar *out = pr->data + row * pr->rowstride;
      for (int col = 0; col < pr->w; col++)
        {
          int inked = 0;
          // Column and row are relative to the portion, because draw_lines has already moved the
          // portion's origin to the pixmap's corner.
          for (int b = 0; b < s; b++)
            for (int a = 0; a < s; a++)
              inked += XGetPixel (image, col * s + a, row * s + b) ? 1 : 0;
          out[col] = static_cast<guchar> (inked * 255 / area);
        }
    }
}

// Each side is tested first, so the product is formed only from bounded values. The area limit
// means that four times the pixel count still fits an int.
static bool size_fits (std::int64_t width, std::int64_t height)
{
  return width <= VESK_MAX_IMAGE_SIZE && height <= VESK_MAX_IMAGE_SIZE
         && width * height <= G_MAXINT / 4;
}

// The coverage mask of the text, or none when there is nothing to draw or
// it would be too large.
static TileManager *render_mask (Display *display, XFontStruct *font,
                                 const std::vector<MeasuredLine> &lines, std::int64_t width,
                                 std::int64_t height, int s)
{
  // The incoming size is in supersampled pixels. Division drops a remainder, so a width of 200 at
  // s = 3 gives 66 mask columns.
  int mask_w = static_cast<int> (width / s);
  int mask_h = static_cast<int> (height / s);
  if (mask_w <= 0 || mask_h <= 0)
    return nullptr;

  TileManager *mask = tile_manager_new (mask_w, mask_h, 1);
  // At s = 3 the pixmap is 192 pixels square. One small pixmap is reused for every portion, which
  // keeps server memory independent of the length of the text.
  const int side = MASK_TILE * s;
  Pixmap pixmap = XCreatePixmap (display, DefaultRootWindow (display), side, side, 1);
  GC gc = XCreateGC (display, pixmap, 0, nullptr);
  XSetFont (display, gc, font->fid);

  PixelRegion pr;
  pixel_region_init (&pr, mask, 0, 0, mask_w, mask_h, TRUE);
  for (PixelRegionIterator *it = pixel_regions_register (1, &pr); it;
       it = pixel_regions_process (it))
    {
      // The pixmap still holds the previous portion, and a new one has undefined contents, so it
      // is cleared to 0 before the text is drawn in 1.
      XSetForeground (display, gc, 0);
      XFillRectangle (display, pixmap, gc, 0, 0, side, side);
      XSetForeground (display, gc, 1);
      // Mask coordinates are scaled up and negated to bring the portion to the pixmap's origin.
      // For pr.x = 64 and s = 3, dx is -192; a character at 200 then lands at pixmap column 8,
      // which is mask column 64 + 8 / 3 = 66.
      draw_lines (display, pixmap, gc, font, lines, -static_cast<std::int64_t> (s) * pr.x,
                  -static_cast<std::int64_t> (s) * pr.y, side);
      XImage *image = XGetImage (display, pixmap, 0, 0, side, side, AllPlanes, ZPixmap);
      if (!image)
        vesk_fatal_error ("text_render(): Sanity check failed: could not get gdk image");
      if (image->depth != 1)
        vesk_fatal_error ("text_render(): Sanity check failed: image should have 1 bit per pixel");
      read_mask_portion (image, &pr, s);
      // XGetImage allocates a new image for each portion, so it is released inside the loop.
      XDestroyImage (image);
    }

  XFreeGC (display, gc);
  XFreePixmap (display, pixmap);
  return mask;
}

// ---------------------------------------------------------------------------
// Options and the font dialog.

static void text_options_reset ()
{
  // Only the widgets are set; their change handlers carry the defaults into the option values.
  TextOptions *options = text_options;
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->antialias_w), options->antialias_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (options->border_w), options->border_d);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->use_dyntext_w),
                                options->use_dyntext_d);
}

static void text_antialias_update (GtkToggleButton *button, gpointer data)
{
  *static_cast<int *> (data) = gtk_toggle_button_get_active (button) ? TRUE : FALSE;
}

static TextOptions *text_options_new ()
{
  TextOptions *options = g_new0 (TextOptions, 1);
  tool_options_init (&options->tool_options, _("Text Tool Options"), text_options_reset);
  options->antialias = options->antialias_d = TRUE;
  options->border = options->border_d = 0;
  options->use_dyntext = options->use_dyntext_d = FALSE;

  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_box_pack_start (GTK_BOX (options->tool_options.main_vbox), vbox, FALSE, FALSE, 0);

  options->antialias_w = gtk_check_button_new_with_label (_("Antialiasing"));
  // Set before the handler is connected; the value itself was already initialised above, so no
  // callback is needed.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->antialias_w), options->antialias_d);
  // Its own handler: the antialiasing button is a link of the dynamic-text
  // chain, which the shared handler would walk from here too.
  g_signal_connect (options->antialias_w, "toggled", G_CALLBACK (text_antialias_update),
                    &options->antialias);
  gtk_box_pack_start (GTK_BOX (vbox), options->antialias_w, FALSE, FALSE, 0);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  GtkWidget *border_label = gtk_label_new (_("Border:"));
  gtk_box_pack_start (GTK_BOX (hbox), border_label, FALSE, FALSE, 0);
  // The lower bound of 0 means the tool never passes a negative border, so text it renders always
  // goes through the cropping branch of text_render.
  options->border_w = gtk_adjustment_new (options->border_d, 0.0, 32767.0, 1.0, 50.0, 0.0);
  g_signal_connect (options->border_w, "value_changed",
                    G_CALLBACK (tool_options_int_adjustment_update), &options->border);
  GtkWidget *spin = gtk_spin_button_new (GTK_ADJUSTMENT (options->border_w), 1.0, 0);
  gtk_widget_set_size_request (spin, 75, -1);
  gtk_box_pack_start (GTK_BOX (hbox), spin, FALSE, FALSE, 0);

  gtk_box_pack_start (GTK_BOX (vbox), gtk_hseparator_new (), FALSE, FALSE, 0);

  options->use_dyntext_w
    = tool_options_check_button_new (vbox, N_("Use Dynamic Text"), &options->use_dyntext);

  // While dynamic text is on, the plug-in has its own settings.
  g_object_set_data (G_OBJECT (options->use_dyntext_w), "inverse_sensitive",
                     options->antialias_w);
  g_object_set_data (G_OBJECT (options->antialias_w), "inverse_sensitive", border_label);
  g_object_set_data (G_OBJECT (border_label), "inverse_sensitive", spin);

  gtk_widget_show_all (vbox);
  return options;
}

// Collects what the dialog, the options and the stored click provide and hands it to text_render.
// An empty font name, a missing display or a missing image ends it silently.
static void text_init_render (TextTool *text_tool)
{
  const char *chosen = gtk_entry_get_text (GTK_ENTRY (text_font_entry));
  if (!chosen || !*chosen || !text_tool->display)
    return;
  VeskImage *image = text_tool->display->image;
  if (!image)
    return;

  int antialias = text_options->antialias;
  // Antialiasing produces partial coverage, which an image limited to palette colours cannot show
  // as blended shades. This must be settled before the font name is scaled.
  if (vesk_image_base_type (image) == INDEXED)
    antialias = FALSE;
  std::string fontname = chosen;
  // The factor must equal the supersampling step in text_render, which loads the name as given and
  // divides its measurements by 3. Without the scaling the text would come out at a third of its
  // size.
  if (antialias)
    fontname = text_size_multiply (fontname, 3);
  double xres, yres;
  vesk_image_get_resolution (image, &xres, &yres);
  fontname = text_set_resolution (fontname, xres, yres);
  std::string text = gtk_entry_get_text (GTK_ENTRY (text_preview_entry));

  text_render (image, vesk_image_active_drawable (image), text_tool->click_x,
               text_tool->click_y, fontname.c_str (), text.c_str (), text_options->border,
               antialias);
  vdisplays_flush ();
}

static void text_dialog_response (GtkDialog *dialog, int response, gpointer)
{
  // Every response hides the dialog, but only OK renders. It is hidden rather than destroyed, so
  // the entries keep their contents for the next click.
  gtk_widget_hide (GTK_WIDGET (dialog));
  if (response == GTK_RESPONSE_OK && the_text_tool)
    text_init_render (the_text_tool);
}

// The font name of the list row into the name entry.
static void text_font_entry_set_from_row (GtkTreeModel *model, GtkTreeIter *iter)
{
  char *name = nullptr;
  // The model returns a newly allocated copy of the string, which is why it is freed below.
  gtk_tree_model_get (model, iter, 0, &name, -1);
  if (name)
    gtk_entry_set_text (GTK_ENTRY (text_font_entry), name);
  g_free (name);
}

static void text_font_row_activated (GtkTreeView *view, GtkTreePath *path, GtkTreeViewColumn *,
                                     gpointer)
{
  GtkTreeModel *model = gtk_tree_view_get_model (view);
  GtkTreeIter iter;
  if (gtk_tree_model_get_iter (model, &iter, path))
    text_font_entry_set_from_row (model, &iter);
}

static void text_font_selection_changed (GtkTreeSelection *selection, gpointer)
{
  GtkTreeModel *model;
  GtkTreeIter iter;
  if (gtk_tree_selection_get_selected (selection, &model, &iter))
    text_font_entry_set_from_row (model, &iter);
}

// The server's font names in a list; choosing one fills the name entry.
static GtkWidget *text_font_list ()
{
  GtkListStore *store = gtk_list_store_new (1, G_TYPE_STRING);
  if (Display *display = text_x_display ())
    {
      int count = 0;
      char **names = XListFonts (display, "*", 32767, &count);
      // XListFonts returns null when nothing matches; the count is then taken as 0 and the list
      // stays empty.
      std::vector<std::string> sorted (names, names + (names ? count : 0));
      std::sort (sorted.begin (), sorted.end ());
      for (const std::string &name : sorted)
        {
          GtkTreeIter iter;
          gtk_list_store_append (store, &iter);
          gtk_list_store_set (store, &iter, 0, name.c_str (), -1);
        }
      if (names)
        XFreeFontNames (names);
    }
  GtkWidget *view = gtk_tree_view_new_with_model (GTK_TREE_MODEL (store));
  // The view holds its own reference, so dropping this one leaves the store to be freed together
  // with the view.
  g_object_unref (store);
  gtk_tree_view_set_headers_visible (GTK_TREE_VIEW (view), FALSE);
  gtk_tree_view_insert_column_with_attributes (GTK_TREE_VIEW (view), -1, nullptr,
                                               gtk_cell_renderer_text_new (), "text", 0,
                                               nullptr);
  g_signal_connect (gtk_tree_view_get_selection (GTK_TREE_VIEW (view)), "changed",
                    G_CALLBACK (text_font_selection_changed), nullptr);
  // Activating a row that is already selected does not change the selection, so this handler is
  // needed to restore its name after the entry has been edited.
  g_signal_connect (view, "row-activated", G_CALLBACK (text_font_row_activated), nullptr);
  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request (scrolled, 420, 240);
  gtk_container_add (GTK_CONTAINER (scrolled), view);
  return scrolled;
}

// The font chooser: core fonts are named by X logical font descriptions,
// which the toolkit's own font dialog no longer offers.
static void text_dialog_create ()
{
  text_dialog = gtk_dialog_new_with_buttons (_("Text Tool"), nullptr, GtkDialogFlags (0),
                                             GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL,
                                             GTK_RESPONSE_CANCEL, nullptr);
  gtk_window_set_wmclass (GTK_WINDOW (text_dialog), "text_tool", "Vesk");
  gtk_window_set_position (GTK_WINDOW (text_dialog), GTK_WIN_POS_MOUSE);
  gtk_window_set_resizable (GTK_WINDOW (text_dialog), TRUE);
  g_signal_connect (text_dialog, "response", G_CALLBACK (text_dialog_response), nullptr);
  // This handler returns TRUE, which stops the close button from destroying the dialog and leaving
  // the static widget pointers dangling.
  g_signal_connect (text_dialog, "delete_event", G_CALLBACK (gtk_widget_hide_on_delete),
                    nullptr);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 4);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (text_dialog)->vbox), vbox, TRUE, TRUE, 0);

  gtk_box_pack_start (GTK_BOX (vbox), text_font_list (), TRUE, TRUE, 0);
  GtkWidget *table = gtk_table_new (2, 2, FALSE);
  gtk_table_set_col_spacings (GTK_TABLE (table), 4);
  gtk_table_set_row_spacings (GTK_TABLE (table), 2);
  gtk_box_pack_start (GTK_BOX (vbox), table, FALSE, FALSE, 0);

  GtkWidget *label = gtk_label_new (_("Font:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  gtk_table_attach (GTK_TABLE (table), label, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  text_font_entry = gtk_entry_new ();
  // The same limit as in font_name_ok, so the entry cannot hold a name that would be refused for
  // its length.
  gtk_entry_set_max_length (GTK_ENTRY (text_font_entry), FONT_NAME_MAX);
  gtk_table_attach_defaults (GTK_TABLE (table), text_font_entry, 1, 2, 0, 1);

  label = gtk_label_new (_("Preview:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  gtk_table_attach (GTK_TABLE (table), label, 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  text_preview_entry = gtk_entry_new ();
  gtk_entry_set_text (GTK_ENTRY (text_preview_entry), DEFAULT_PREVIEW_TEXT);
  gtk_table_attach_defaults (GTK_TABLE (table), text_preview_entry, 1, 2, 1, 2);

  gtk_widget_show_all (vbox);
}

static void text_dialog_hide ()
{
  if (text_dialog && gtk_widget_get_visible (text_dialog))
    gtk_widget_hide (text_dialog);
}

// ---------------------------------------------------------------------------
// Tool events.

static bool over_floating_sel (VDisplay *display, int x, int y)
{
  // The picked layer may be null where no layer lies under the point, hence the test before asking
  // whether it floats.
  VeskLayer *layer = vesk_image_pick_correlate_layer (display->image, x, y);
  return layer && layer_is_floating_sel (layer);
}

// Decides what a click means, in order: moving a floating selection, starting the dynamic text
// plug-in, or opening the dialog. The dialog route renders later, in text_dialog_response, so the
// image position has to be stored here.
static void text_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  TextTool *text_tool = static_cast<TextTool *> (tool->private_data);
  text_tool->display = display;
  tool->display = display;
  tool->state = ACTIVE;
  vdisplay_untransform_coords (display, static_cast<int> (bevent->x),
                               static_cast<int> (bevent->y), &text_tool->click_x,
                               &text_tool->click_y, TRUE, FALSE);

  if (over_floating_sel (display, text_tool->click_x, text_tool->click_y))
    {
      edit_selection_init (tool, display, bevent, EDIT_LAYER_TRANSLATE);
      return;
    }
  if (text_options->use_dyntext)
    {
      // The click position is not passed on; the plug-in gets the image and its active drawable.
      text_call_dynamic_text (display);
      return;
    }
  if (!text_dialog)
    text_dialog_create ();
  if (!gtk_widget_get_visible (text_dialog))
    gtk_widget_show (text_dialog);
}

static void text_button_release (Tool *tool, GdkEventButton *, VDisplay *)
{
  tool->state = INACTIVE;
}

static void text_cursor_update (Tool *, GdkEventMotion *mevent, VDisplay *display)
{
  int x, y;
  vdisplay_untransform_coords (display, static_cast<int> (mevent->x),
                               static_cast<int> (mevent->y), &x, &y, FALSE, FALSE);
  // Uses the same test as the button press, so the cursor shows whether a click would move a
  // floating selection or place text.
  vdisplay_install_tool_cursor (display, over_floating_sel (display, x, y) ? FLEUR_CURSOR
                                                                           : XTERM_CURSOR);
}

static void text_control (Tool *, int action, VDisplay *)
{
  if (action == HALT)
    text_dialog_hide ();
}

// ---------------------------------------------------------------------------
// Public functions.

Tool *tools_new_text ()
{
  if (!text_options)
    {
      text_options = text_options_new ();
      tools_register (TEXT, &text_options->tool_options);
    }
  Tool *tool = tools_new_tool (TEXT);
  TextTool *private_data = g_new0 (TextTool, 1);
  the_text_tool = private_data;
  tool->private_data = private_data;
  tool->scroll_lock = TRUE;
  tool->button_press_func = text_button_press;
  tool->button_release_func = text_button_release;
  tool->cursor_update_func = text_cursor_update;
  tool->control_func = text_control;
  return tool;
}

void tools_free_text (Tool *tool)
{
  vesk_return_if_fail (tool != nullptr);
  // A newer text tool may already have replaced this record as the current one, in which case the
  // pointer must be left alone.
  if (the_text_tool == tool->private_data)
    the_text_tool = nullptr;
  g_free (tool->private_data);
  tool->private_data = nullptr;
  text_dialog_hide ();
}

// Renders the text as a coverage mask, then fills a new layer with the foreground colour and
// applies the mask to it. The layer is attached as a floating selection to the drawable, or added
// to the image when there is none. Returns null if the font fails to load, there is nothing to
// draw or the layer cannot be made.
VeskLayer *text_render (VeskImage *image, VeskDrawable *drawable, int x, int y,
                        const char *fontname, const char *text, int border, int antialias)
{
  vesk_return_val_if_fail (image != nullptr, nullptr);
  vesk_return_val_if_fail (fontname != nullptr, nullptr);
  vesk_return_val_if_fail (text != nullptr, nullptr);

  int layer_type = drawable ? vesk_drawable_type_with_alpha (drawable)
                            : vesk_image_base_type_with_alpha (image);
  // With antialiasing the caller must already have tripled the size in the font name, since all
  // measurements are divided by s.
  const int s = antialias ? 3 : 1;
  // A negative border asks for the mask uncropped. The flag is taken before the border is raised
  // to 0, as a border of 0 still means cropping.
  const bool crop = border >= 0;
  border = std::max (border, 0);

  Display *display = text_x_display ();
  XFontStruct *font = text_load_font (display, fontname);
  if (!font)
    {
      font_not_found (fontname, antialias);
      return nullptr;
    }

  std::int64_t widest;
  std::vector<MeasuredLine> lines = measure_lines (font, text_split_lines (text), &widest);
  std::int64_t width = widest + 5;
  std::int64_t height = static_cast<std::int64_t> (lines.size ()) * (font->ascent + font->descent);

  VeskLayer *layer = nullptr;
  // The border counts twice, once for each side, and the check comes before any allocation. Empty
  // text skips the message and simply yields no layer.
  if (!lines.empty () && !size_fits (width / s + 2 * std::int64_t (border),
                                     height / s + 2 * std::int64_t (border)))
    g_message (_("text_render: could not allocate image"));
  else if (TileManager *mask = lines.empty () ? nullptr
                                              : render_mask (display, font, lines, width,
                                                             height, s))
    {
      if (crop)
        {
          // Cropping may return the same buffer, another one or none. The old mask is destroyed
          // only if it was replaced, and a null result means that no layer is made.
          TileManager *cropped = edit_crop_buffer (mask, border);
          if (cropped != mask)
            tile_manager_destroy (mask);
          mask = cropped;
        }
      if (mask)
        {
          int w = tile_manager_width (mask);
          int h = tile_manager_height (mask);
          layer = layer_new (image, w, h, layer_type, _("Text Layer"), 255, NORMAL_MODE);
          if (!layer)
            g_message (_("text_render: could not allocate image"));
          else
            {
              VeskDrawable *layer_drawable = VESK_DRAWABLE (layer);
              guchar colour[MAX_CHANNELS] = { 0, 0, 0, 0 };
              vesk_image_get_foreground (image, drawable, colour);
              // The layer type includes alpha, held in the last byte. It starts opaque so that the
              // mask alone determines the final transparency.
              colour[layer_drawable->bytes - 1] = 255;
              PixelRegion text_pr, mask_pr;
              pixel_region_init (&text_pr, layer_drawable->tiles, 0, 0, w, h, TRUE);
              color_region (&text_pr, colour);
              // Filling the region walks through its portions, so it is set up afresh before the
              // mask is applied.
              pixel_region_init (&text_pr, layer_drawable->tiles, 0, 0, w, h, TRUE);
              pixel_region_init (&mask_pr, mask, 0, 0, w, h, FALSE);
              apply_mask_to_region (&text_pr, &mask_pr, 255);

              // Clearing the selection and adding the layer share one undo group, so a single undo
              // reverts both.
              undo_push_group_start (image, EDIT_PASTE_UNDO);
              // The position is set before the layer is attached or added, so it enters the image
              // already in place.
              layer_drawable->offset_x = x;
              layer_drawable->offset_y = y;
              if (!vimage_mask_is_empty (image))
                channel_clear (vesk_image_get_mask (image));
              if (drawable)
                floating_sel_attach (layer, drawable);
              else
                vesk_image_add_layer (image, layer, -1);
              undo_push_group_end (image);
            }
          tile_manager_destroy (mask);
        }
    }

  // Reached on every path after a successful load, including those that make no layer. The display
  // stays open for later calls.
  XFreeFont (display, font);
  return layer;
}

// Measures with the same line splitting and 5-pixel width allowance as text_render, but in the
// pixels of the font as named, with no division for antialiasing. On failure or empty text it
// returns FALSE and leaves the outputs untouched.
gboolean text_get_extents (const char *fontname, const char *text, int *width, int *height,
                           int *ascent, int *descent)
{
  vesk_return_val_if_fail (fontname != nullptr, FALSE);
  vesk_return_val_if_fail (text != nullptr, FALSE);

  Display *display = text_x_display ();
  XFontStruct *font = text_load_font (display, fontname);
  if (!font)
    return FALSE;
  std::int64_t widest;
  std::vector<MeasuredLine> lines = measure_lines (font, text_split_lines (text), &widest);
  gboolean found = !lines.empty ();
  if (found)
    {
      std::int64_t h = static_cast<std::int64_t> (lines.size ()) * (font->ascent + font->descent);
      *width = static_cast<int> (std::min<std::int64_t> (widest + 5, G_MAXINT));
      *height = static_cast<int> (std::min<std::int64_t> (h, G_MAXINT));
      *ascent = font->ascent;
      *descent = font->descent;
    }
  XFreeFont (display, font);
  return found;
}

void text_call_dynamic_text (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  ProcRecord *proc = procedural_db_lookup ("plug_in_dynamic_text");
  if (!proc)
    {
      g_message (_("text_call_quillbar: quillbar procedure lookup failed"));
      return;
    }
  VeskDrawable *drawable = vesk_image_active_drawable (display->image);
  Argument args[3] {};
  args[0].arg_type = PDB_INT32;
  args[0].value.pdb_int = 0;
  args[1].arg_type = PDB_IMAGE;
  args[1].value.pdb_int = pdb_image_to_id (display->image);
  args[2].arg_type = PDB_DRAWABLE;
  // An image without an active drawable is passed as -1.
  args[2].value.pdb_int = drawable ? drawable_ID (drawable) : -1;
  plug_in_run (proc, args, 3, FALSE, TRUE, display->ID);
}
