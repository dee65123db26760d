// The Window Info dialog of a display.

#include "dialogs/info_window.h"

#include "platform/intl.h"
#include "config/veskunit.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "model/image_enums.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "widgets/button_row.h"

#include <string>

// Builds and refreshes the information dialog of one display. Creation allocates an
// InfoWindowFields block, registers its character buffers as rows and runs info_window_update,
// which rewrites the buffers and then tells the dialog to refresh. A second notebook page holds
// four labels that info_window_update_rgb writes directly, but only while the page-switch handler
// has marked that page as shown. The block hangs on the dialog's user data, so it must be attached
// before the first update.
const char info_window_shades_text[] = "Using GdkRgb - we'll get back to you";

namespace {

const char *const dropper_xpm[] = {
  "22 22 3 1",
  " \tc None",
  ".\tc #FFFFFF",
  "+\tc #000000",
  "                  .   ",
  "                ...   ",
  "               .++++. ",
  "              .++.+.  ",
  "             .++..+.  ",
  "            .++..+.   ",
  "           .++..+.    ",
  "          .++..+.     ",
  "         .++..+.      ",
  "        .++..+.       ",
  "     . .++..+.        ",
  "     ..++..+.         ",
  "     .+...+.          ",
  "   ...+..+.           ",
  "  .+++.++.            ",
  "  .++++....           ",
  "  .+....              ",
  "   .....              ",
  "    ...               ",
  "                      ",
  "                      ",
  "                      ",
};

// Indexed by GdkVisualType, so the order must follow that enum: GDK_VISUAL_TRUE_COLOR, value 4,
// selects "True Color".
const char *const visual_class_names[] = {
  "Static Gray", "Grayscale", "Static Color", "Pseudo Color", "True Color", "Direct Color",
};

InfoWindowFields *fields_of (void *info_window)
{
  return static_cast<InfoWindowFields *> (static_cast<InfoDialog *> (info_window)->user_data);
}

// The dimensions text.  Its printf format, built from the unit, is held to
// 31 bytes; instead of running a cut format through printf, each piece is
// formatted while its share of the format still fits, and a conversion
// that the cut would split is left out.
void format_dimensions (char *out, gsize size, VeskImage *image)
{
  const int unit = vesk_image_get_unit (image);
  const int digits = MAX (vesk_unit_get_digits (unit), 0) + 1;
  const double factor = vesk_unit_get_factor (unit);
  double xres, yres;
  vesk_image_get_resolution (image, &xres, &yres);

  const std::string precision = std::to_string (digits);
  const std::string number = "%." + precision + "f";
  const char *symbol = vesk_unit_get_symbol (unit);
  std::string symbol_format;
  // A percent sign in the symbol is doubled as printf would need it, so it costs two bytes of the
  // limit although one reaches the text.
  for (const char *p = symbol ? symbol : ""; *p; p++)
    symbol_format += (*p == '%') ? "%%" : std::string (1, *p);

  std::string text;
  // With 3 digits the number format "%.3f" takes 4 bytes, so the pieces before the symbol use
  // 2+3+2+9+4+3+4+1 = 28. A two-byte symbol and the closing parenthesis then fill the 31 exactly;
  // a three-byte symbol leaves no room for the parenthesis.
  gsize room = 31;   // format bytes before the terminating null
  auto literal = [&] (const std::string &piece_format) {
    // Literal text: a cut inside a doubled "%" keeps neither of the pair.
    gsize used = 0;
    while (used < piece_format.size () && room > 0)
      {
        const gsize step = piece_format[used] == '%' ? 2 : 1;
        if (step > room)
          {
            room = 0;
            break;
          }
        text += piece_format[used];
        used += step;
        room -= step;
      }
  };
  auto conversion = [&] (const std::string &piece_format, const std::string &value) {
    // A conversion is kept or dropped whole. Dropping it also empties the room, so that no shorter
    // piece slips in after the gap. Only the format's length counts, not the value's.
    if (piece_format.size () > room)
      {
        room = 0;
        return;
      }
    room -= piece_format.size ();
    text += value;
  };
  auto real = [&] (double v) {
    char buffer[G_ASCII_DTOSTR_BUF_SIZE + 400];
    g_snprintf (buffer, sizeof buffer, "%.*f", MIN (digits, 300), v);
    return std::string (buffer);
  };

  conversion ("%d", std::to_string (image->width));
  literal (" x ");
  conversion ("%d", std::to_string (image->height));
  literal (" pixels (");
  // Pixels over resolution, scaled by the unit's factor: 640 pixels at 72 dpi with factor 1 and 3
  // digits print as 8.889.
  conversion (number, real (image->width * factor / xres));
  literal (" x ");
  conversion (number, real (image->height * factor / yres));
  literal (" ");
  literal (symbol_format);
  literal (")");
  g_strlcpy (out, text.c_str (), size);
}

void create_extended (InfoDialog *idialog, InfoWindowFields *fields)
{
  GtkWidget *hbox = gtk_hbox_new (FALSE, 0);
  GtkWidget *alignment = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start (GTK_BOX (hbox), alignment, TRUE, TRUE, 0);
  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_container_add (GTK_CONTAINER (alignment), frame);
  GtkWidget *table = gtk_table_new (5, 2, TRUE);
  gtk_container_set_border_width (GTK_CONTAINER (table), 2);
  gtk_container_add (GTK_CONTAINER (frame), table);

  // The shell has no GdkWindow until it is realized, and the pixmap below is created against that
  // window.
  gtk_widget_realize (idialog->shell);
  GtkStyle *style = gtk_widget_get_style (idialog->shell);
  GdkBitmap *mask = nullptr;
  // Transparent pixels are filled with the normal background colour and also left out of the mask.
  // The image widget takes its own references, so the ones obtained here are dropped afterwards.
  GdkPixmap *pixmap = gdk_pixmap_create_from_xpm_d (
    gtk_widget_get_window (idialog->shell), &mask, &style->bg[GTK_STATE_NORMAL],
    const_cast<gchar **> (dropper_xpm));
  GtkWidget *dropper = gtk_image_new_from_pixmap (pixmap, mask);
  g_object_unref (pixmap);
  if (mask)
    g_object_unref (mask);
  gtk_misc_set_alignment (GTK_MISC (dropper), 0.2, 0.2);
  gtk_table_attach_defaults (GTK_TABLE (table), dropper, 0, 2, 0, 1);

  static const char *const names[] = { "R:", "G:", "B:", "A:" };
  // Same order as names, which is not the member order of InfoWindowFields. Index i fills table
  // row i + 1, because the dropper occupies row 0 across both columns.
  GtkWidget **values[] = { &fields->labelRvalue, &fields->labelGvalue, &fields->labelBvalue,
                           &fields->labelAvalue };
  for (guint i = 0; i < 4; i++)
    {
      GtkWidget *name = gtk_label_new (names[i]);
      gtk_table_attach_defaults (GTK_TABLE (table), name, 0, 1, i + 1, i + 2);
      *values[i] = gtk_label_new ("N/A");
      gtk_table_attach_defaults (GTK_TABLE (table), *values[i], 1, 2, i + 1, i + 2);
    }

  gtk_widget_show_all (hbox);
  gtk_notebook_append_page (GTK_NOTEBOOK (idialog->info_notebook), hbox,
                            gtk_label_new (_("Extended")));
  // The page is selected before the handler is connected, so this call does not reach
  // info_window_page_switch and showing_extended keeps its initial FALSE. The handler is connected
  // without user data and finds the dialog through the key set here.
  gtk_notebook_set_current_page (GTK_NOTEBOOK (idialog->info_notebook), 0);
  g_object_set_data (G_OBJECT (idialog->info_notebook), "info_dialog", idialog);
  g_signal_connect (idialog->info_notebook, "switch_page", G_CALLBACK (info_window_page_switch),
                    nullptr);
}

void set_value (GtkWidget *label, const char *format, ...) G_GNUC_PRINTF (2, 3);
void set_value (GtkWidget *label, const char *format, ...)
{
  // Room for four characters and the terminator: a colour byte of 7 under "%4d" becomes three
  // spaces and the digit.
  char text[5];
  va_list args;
  va_start (args, format);
  g_vsnprintf (text, sizeof text, format, args);
  va_end (args);
  gtk_label_set_text (GTK_LABEL (label), text);
}

} // namespace

InfoDialog *info_window_create (VDisplay *display)
{
  vesk_return_val_if_fail (display != NULL, nullptr);
  VeskImage *image = display->image;

  char *base = g_path_get_basename (vesk_image_filename (image));
  char *title = g_strdup_printf (_("%s: Window Info"), base);
  InfoDialog *idialog = info_dialog_notebook_new (title);
  g_free (title);
  g_free (base);

  // Zeroed, so the buffers start as empty strings and showing_extended as FALSE. It is attached
  // before info_window_update runs, since that function reaches the buffers through user_data.
  InfoWindowFields *fields = g_new0 (InfoWindowFields, 1);
  idialog->user_data = fields;

  info_dialog_add_label (idialog, _("Dimensions (w x h):"), fields->dimensions_str);
  info_dialog_add_label (idialog, _("Resolution:"), fields->resolution_str);
  info_dialog_add_label (idialog, _("Unit:"), fields->unit_str);
  info_dialog_add_label (idialog, _("Scale Ratio:"), fields->scale_str);
  info_dialog_add_label (idialog, _("Display Type:"), fields->color_type_str);
  info_dialog_add_label (idialog, _("Visual Class:"), fields->visual_class_str);
  info_dialog_add_label (idialog, _("Visual Depth:"), fields->visual_depth_str);
  const char *shades_label = _("Shades of Color:");
  if (vesk_image_base_type (image) == INDEXED)
    shades_label = _("Shades:");
  else if (vesk_image_base_type (image) == GRAY)
    shades_label = _("Shades of Gray:");
  info_dialog_add_label (idialog, shades_label, fields->shades_str);

  info_window_update (idialog, display);
  create_extended (idialog, fields);

  ButtonRowItem rows[] = { { N_("Close"), info_window_close_callback, idialog, nullptr } };
  make_button_row (idialog->shell, rows, 1, 0);
  return idialog;
}

void info_window_update (void *info_window, VDisplay *display)
{
  if (!info_window || !display)
    return;
  InfoDialog *idialog = static_cast<InfoDialog *> (info_window);
  InfoWindowFields *fields = fields_of (info_window);
  VeskImage *image = display->image;
  const gsize n = sizeof fields->dimensions_str;

  format_dimensions (fields->dimensions_str, n, image);
  double xres, yres;
  vesk_image_get_resolution (image, &xres, &yres);
  g_snprintf (fields->resolution_str, n, "%g x %g dpi", xres, yres);
  g_snprintf (fields->unit_str, n, "%s", vesk_unit_get_plural (vesk_image_get_unit (image)));
  // The scale packs two numbers, the first above the low byte and the second in it: 0x0201 prints
  // as "2:1".
  g_snprintf (fields->scale_str, n, "%d:%d", display->scale >> 8, display->scale & 0xff);

  const char *type = "";
  switch (vesk_image_base_type (image))
    {
    case RGB: type = _("RGB Color"); break;
    case GRAY: type = _("Grayscale"); break;
    case INDEXED: type = _("Indexed Color"); break;
    default: break;
    }
  g_snprintf (fields->color_type_str, n, "%s", type);

  // Without a canvas the visual of GdkRgb is described instead. No visual at all gives -1, which
  // the range check below turns into an empty text.
  GdkVisual *visual = display->canvas ? gtk_widget_get_visual (display->canvas)
                                      : gdk_rgb_get_visual ();
  const int visual_type = visual ? int (gdk_visual_get_visual_type (visual)) : -1;
  g_snprintf (fields->visual_class_str, n, "%s",
              visual_type >= 0 && visual_type < int (G_N_ELEMENTS (visual_class_names))
                ? visual_class_names[visual_type]
                : "");
  g_snprintf (fields->visual_depth_str, n, "%d", display->depth);
  g_snprintf (fields->shades_str, n, "%s", info_window_shades_text);

  info_dialog_update (idialog);
}

void info_window_update_rgb (void *info_window, VDisplay *display, double x, double y)
{
  if (!info_window || !display)
    return;
  InfoWindowFields *fields = fields_of (info_window);
  if (!fields->showing_extended)
    return;

  // Only a point with both coordinates negative skips the lookup; with one negative the image is
  // still asked, and a null answer shows as "N/A". Fractions are cut, so 12.9 reads column 12. The
  // returned buffer belongs to this function and is freed at the end.
  guchar *color = nullptr;
  if (!(x < 0 && y < 0))
    color = vesk_image_get_color_at (display->image, int (x), int (y));
  if (!color)
    {
      for (GtkWidget *label : { fields->labelRvalue, fields->labelGvalue, fields->labelBvalue,
                                fields->labelAvalue })
        set_value (label, "%4s", "N/A");
      return;
    }
  set_value (fields->labelRvalue, "%4d", color[0]);
  set_value (fields->labelGvalue, "%4d", color[1]);
  set_value (fields->labelBvalue, "%4d", color[2]);
  // The fourth byte is read only for the composite types listed here, the ones with alpha.
  const int composite = vesk_image_composite_type (display->image);
  if (composite == RGBA_IMAGE || composite == GRAYA_IMAGE || composite == INDEXEDA_IMAGE)
    set_value (fields->labelAvalue, "%4d", color[3]);
  else
    set_value (fields->labelAvalue, "%4s", "N/A");
  g_free (color);
}

void info_window_free (void *info_window)
{
  if (!info_window)
    return;
  InfoDialog *idialog = static_cast<InfoDialog *> (info_window);
  // The pointer is cleared before the dialog goes, because a notebook can still emit switch_page
  // while it is torn down; info_window_page_switch then finds no fields and leaves the freed block
  // alone.
  g_free (idialog->user_data);
  idialog->user_data = nullptr;
  info_dialog_free (idialog);
}

void info_window_close_callback (GtkWidget *, gpointer info_window)
{
  // Pops the dialog down without freeing it, so the fields stay valid for later updates.
  info_dialog_popdown (static_cast<InfoDialog *> (info_window));
}

void info_window_page_switch (GtkWidget *notebook, gpointer, guint page_num)
{
  InfoDialog *idialog
    = static_cast<InfoDialog *> (g_object_get_data (G_OBJECT (notebook), "info_dialog"));
  // Page 1 is the one create_extended appends. The fields are checked too, since info_window_free
  // detaches them first.
  if (idialog && idialog->user_data)
    fields_of (idialog)->showing_extended = page_num == 1;
}
