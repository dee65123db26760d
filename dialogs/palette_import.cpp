// The palette import window and the two imports: samples of a gradient,
// and the most frequent colours of an image.

#include "dialogs/palette_import.h"

#include "config/vesk_check.h"
#include "dialogs/gradient_select.h"
#include "model/image_enums.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/pixel_region.h"
#include "pixels/temp_buf.h"
#include "platform/intl.h"
#include "resources/gradient.h"
#include "resources/palette.h"
#include "widgets/button_row.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// Builds one import window and turns its current source into a palette. Choosing a source,
// gradient or image refills the preview and the name, and "Import" passes the name to one of the
// two import functions and then closes the window. An image import runs in three steps: the table
// is initialised, the projection's pixels are counted into it, and its colours are read out by
// frequency. Both imports take sample size and interval from file-level variables, so they also
// work with no window open, and both end by handing the palette to this hook when it is set.
void (*palette_import_created_hook) (PaletteWindow *window, Palette *palette,
                                     int position) = nullptr;

namespace {

// Side of the square preview in pixels. It also bounds the longer side of an image preview and
// sets the requested width of the image menu.
constexpr int PREVIEW_SIZE = 80;
constexpr int DEFAULT_SAMPLE_SIZE = 256;
constexpr int DEFAULT_INTERVAL = 1;

// A count stops growing here, and so do the sums with it, so that their
// quotient stays the mean remainder.
constexpr guint32 MAX_COUNT = 2147483645u;

// Open hashing over twice as many slots as colours can be kept.
constexpr size_t HASH_SLOTS = 1u << 16;
// Searching ends only at a matching or an empty slot, so empty slots must always remain. With
// 20001 colours at most, 65536 slots stay less than a third full, which also keeps the searches
// short.
static_assert (HASH_SLOTS > 2 * IMPORT_MAX_COLORS);


// Null while the window is closed. Handlers read this instead of taking the window as callback
// data, so they do nothing when it is null, which is also the case while the window is still being
// built.
PaletteImportWindow *import_dialog = nullptr;
// Kept outside the window because the imports read it even when no window is open. While one is
// open, its adjustment's handler keeps this current.
int import_sample_size = DEFAULT_SAMPLE_SIZE;
int import_interval = DEFAULT_INTERVAL;

guchar channel_byte (double value)
{
  // Gradient files are not range-checked: hold what they give to a byte.
  const double scaled = value * 255.0;
  // Written as a negated comparison so that NaN, for which every comparison is false, also gives 0
  // and never reaches the cast.
  if (!(scaled > 0.0))
    return 0;
  if (scaled >= 255.0)
    return 255;
  // The fraction is dropped: 0.5 gives 127.5 and so 127. The two tests above keep the value inside
  // a byte, since converting an out-of-range double would be undefined.
  return static_cast<guchar> (scaled);
}

void preview_draw_gradient (PaletteImportWindow *dialog, Gradient *gradient)
{
  GtkPreview *preview = GTK_PREVIEW (dialog->preview);
  gtk_preview_size (preview, PREVIEW_SIZE, PREVIEW_SIZE);
  // One row serves for all lines of the preview, as the gradient runs from left to right. It
  // starts zeroed, so without a gradient the preview is drawn black.
  guchar row[PREVIEW_SIZE * 3] = {};
  if (gradient)
    for (int i = 0; i < PREVIEW_SIZE; i++)
      {
        double r = 0, g = 0, b = 0, a = 0;
        // Dividing by 79 rather than 80 makes the first column show position 0 and the last
        // exactly position 1.
        grad_get_gradient_color_at (gradient, double (i) / (PREVIEW_SIZE - 1), &r, &g, &b, &a);
        row[i * 3] = channel_byte (r);
        row[i * 3 + 1] = channel_byte (g);
        row[i * 3 + 2] = channel_byte (b);
      }
  for (int y = 0; y < PREVIEW_SIZE; y++)
    gtk_preview_draw_row (preview, row, 0, y, PREVIEW_SIZE);
  gtk_widget_queue_draw (dialog->preview);
}

// Accepts a null gradient, which gives a black preview and a stock name. The text in the name
// entry is replaced on every call, including one that the user typed.
void show_gradient (PaletteImportWindow *dialog, Gradient *gradient)
{
  preview_draw_gradient (dialog, gradient);
  gtk_entry_set_text (GTK_ENTRY (dialog->name_entry),
                      gradient ? gradient->name.c_str () : _("new_import"));
}

std::string image_label (VeskImage *image)
{
  const char *filename = vesk_image_filename (image);
  const char *slash = std::strrchr (filename, '/');
  // The id keeps images with the same file name apart in the menu: "/tmp/a.png" with id 3 becomes
  // "a.png-3". A name without a slash is used whole.
  char *label = g_strdup_printf ("%s-%d", slash ? slash + 1 : filename, pdb_image_to_id (image));
  std::string text = label;
  g_free (label);
  return text;
}

void preview_draw_image (PaletteImportWindow *dialog, VeskImage *image)
{
  GtkPreview *preview = GTK_PREVIEW (dialog->preview);
  const int width = vesk_image_get_width (image);
  const int height = vesk_image_get_height (image);
  int sel_width, sel_height;
  // The longer side is cut to 80 pixels and the other follows in proportion: 400 x 200 becomes 80
  // x 40. Smaller images are not enlarged beyond the minimum below. The product is taken in long
  // long so that large dimensions cannot overflow.
  if (width > height)
    {
      sel_width = std::min (width, PREVIEW_SIZE);
      sel_height = int ((long long) height * sel_width / width);
    }
  else
    {
      sel_height = std::min (height, PREVIEW_SIZE);
      sel_width = int ((long long) width * sel_height / std::max (height, 1));
    }
  // A very narrow image would otherwise scale to nothing: 1000 x 5 gives a height of 0, which is
  // raised to 2 here.
  sel_width = std::max (sel_width, 2);
  sel_height = std::max (sel_height, 2);

  gtk_preview_size (preview, sel_width, sel_height);
  std::vector<guchar> row (size_t (sel_width) * 3, 0);
  TempBuf *buf = vesk_image_composite_preview (image, GRAY_CHANNEL, sel_width, sel_height);
  for (int y = 0; y < sel_height; y++)
    {
      // Cleared for each line, so that whatever the composite does not cover, because it is
      // missing, shorter or narrower than asked for, is drawn black instead of repeating the line
      // before.
      std::fill (row.begin (), row.end (), 0);
      if (buf && buf->data && y < buf->height)
        {
          const guchar *src = buf->data + size_t (y) * buf->width * buf->bytes;
          const int w = std::min (buf->width, sel_width);
          for (int x = 0; x < w; x++, src += buf->bytes)
            {
              guchar *dest = &row[size_t (x) * 3];
              // With three or more bytes per pixel the first three are taken as the colour and the
              // rest skipped by the step of the loop. With fewer, the first byte is repeated as a
              // grey.
              if (buf->bytes >= 3)
                std::memcpy (dest, src, 3);
              else
                dest[0] = dest[1] = dest[2] = src[0];
            }
        }
      gtk_preview_draw_row (preview, row.data (), 0, y, sel_width);
    }
  gtk_widget_queue_draw (dialog->preview);
}

void show_image (PaletteImportWindow *dialog, VeskImage *image)
{
  // Stored before the null test, so with no image the window forgets the old one and "Import"
  // makes nothing. The preview and the name are then left as they were.
  dialog->image = image;
  if (!image)
    return;
  preview_draw_image (dialog, image);
  gtk_entry_set_text (GTK_ENTRY (dialog->name_entry), image_label (image).c_str ());
}

void image_item_activate (GtkWidget *, gpointer data)
{
  if (import_dialog)
    show_image (import_dialog, VESK_IMAGE (data));
}

void collect_image (gpointer image, gpointer data)
{
  static_cast<std::vector<VeskImage *> *> (data)->push_back (VESK_IMAGE (image));
}

// The image menu, without `left_out` (an image going away).
void image_menu_build (PaletteImportWindow *dialog, VeskImage *left_out)
{
  // Taken before the rebuild, because show_image below overwrites the field. It is only compared
  // with the listed images, so it is not used if it is the image being left out.
  VeskImage *remembered = dialog->image;
  if (dialog->image_menu)
    {
      // The menu is attached to the option menu and goes with it, so both pointers are cleared
      // together.
      gtk_widget_destroy (dialog->image_menu);
      dialog->image_menu = nullptr;
      dialog->image_menu_items = nullptr;
    }

  std::vector<VeskImage *> images;
  vimage_foreach (collect_image, &images);
  std::reverse (images.begin (), images.end ());
  // The image going away can still be in the list at this point. A null left_out matches no listed
  // image, so everything stays.
  std::erase (images, left_out);

  dialog->image_menu = gtk_option_menu_new ();
  gtk_widget_set_size_request (dialog->image_menu, PREVIEW_SIZE, -1);
  dialog->image_menu_items = gtk_menu_new ();
  int remembered_index = -1;
  for (size_t i = 0; i < images.size (); i++)
    {
      GtkWidget *item = gtk_menu_item_new_with_label (image_label (images[i]).c_str ());
      g_signal_connect (item, "activate", G_CALLBACK (image_item_activate), images[i]);
      gtk_menu_shell_append (GTK_MENU_SHELL (dialog->image_menu_items), item);
      gtk_widget_show (item);
      if (images[i] == remembered)
        remembered_index = int (i);
    }
  gtk_option_menu_set_menu (GTK_OPTION_MENU (dialog->image_menu), dialog->image_menu_items);

  // The image menu takes the place of the gradient "Select" button under the preview.
  // select_gradient_source makes the opposite exchange.
  gtk_widget_hide (dialog->select_button);
  gtk_box_pack_start (GTK_BOX (dialog->preview_box), dialog->image_menu, FALSE, FALSE, 0);
  gtk_widget_show (dialog->image_menu);

  if (remembered_index >= 0)
    {
      // Setting the history changes only the item displayed and does not activate it, so the image
      // has to be shown by a separate call.
      gtk_option_menu_set_history (GTK_OPTION_MENU (dialog->image_menu), guint (remembered_index));
      show_image (dialog, remembered);
    }
  else
    show_image (dialog, images.empty () ? nullptr : images.front ());
}

void set_interval_sensitive (PaletteImportWindow *dialog, gboolean sensitive)
{
  gtk_widget_set_sensitive (dialog->interval_label, sensitive);
  gtk_widget_set_sensitive (dialog->interval_scale, sensitive);
}

void select_gradient_source (PaletteImportWindow *dialog)
{
  dialog->source = GRADIENT_IMPORT;
  if (dialog->image_menu)
    {
      gtk_widget_destroy (dialog->image_menu);
      dialog->image_menu = nullptr;
      dialog->image_menu_items = nullptr;
    }
  // Forgotten with the menu, so no pointer to an image is held while the gradient is the source
  // and images come and go.
  dialog->image = nullptr;
  gtk_widget_show (dialog->select_button);
  show_gradient (dialog, active_gradient);
  set_interval_sensitive (dialog, FALSE);
}

void gradient_source_callback (GtkWidget *, gpointer)
{
  if (import_dialog)
    select_gradient_source (import_dialog);
}

void image_source_callback (GtkWidget *, gpointer)
{
  PaletteImportWindow *dialog = import_dialog;
  // Choosing "Image" again keeps the existing menu and the name. Otherwise the rebuild would
  // replace whatever was typed.
  if (!dialog || dialog->source == IMAGE_IMPORT)
    return;
  dialog->source = IMAGE_IMPORT;
  image_menu_build (dialog, nullptr);
  set_interval_sensitive (dialog, TRUE);
}

void select_button_callback (GtkWidget *, gpointer)
{
  create_gradient_dialog ();
}

void sample_size_changed (GtkAdjustment *adj, gpointer)
{
  import_sample_size = int (adj->value);
}

void interval_changed (GtkAdjustment *adj, gpointer)
{
  import_interval = int (adj->value);
}

void import_callback (GtkWidget *, gpointer)
{
  PaletteImportWindow *dialog = import_dialog;
  if (!dialog)
    return;
  // Copied out of the entry, whose own text would not outlive the window. An empty name is
  // replaced by "tmp", so the palette always gets a name.
  std::string name = gtk_entry_get_text (GTK_ENTRY (dialog->name_entry));
  if (name.empty ())
    name = "tmp";
  if (dialog->source == GRADIENT_IMPORT)
    palette_import_from_gradient (name.c_str (), dialog->receiver);
  else if (dialog->image)
    palette_import_from_image (dialog->image, name.c_str (), dialog->receiver);
  // The window closes even if nothing was imported, as without an active gradient. It comes last
  // because it deletes dialog and resets the sample size and interval that the imports read.
  palette_import_close ();
}

void close_callback (GtkWidget *, gpointer)
{
  palette_import_close ();
}

gboolean shell_delete (GtkWidget *, GdkEvent *, gpointer)
{
  palette_import_close ();
  // TRUE stops the default handling of the event, which would destroy the shell that has just been
  // destroyed.
  return TRUE;
}

GtkWidget *table_label (GtkWidget *table, const char *text, int row, float yalign)
{
  GtkWidget *label = gtk_label_new (text);
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, yalign);
  gtk_table_attach (GTK_TABLE (table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  return label;
}

PaletteImportWindow *import_window_new (PaletteWindow *receiver)
{
  PaletteImportWindow *dialog = new PaletteImportWindow;
  dialog->receiver = receiver;
  // The settings start over with each new window and match the initial values of the two
  // adjustments below, which report only later changes.
  import_sample_size = DEFAULT_SAMPLE_SIZE;
  import_interval = DEFAULT_INTERVAL;

  dialog->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (dialog->shell), "import_palette", "Vesk");
  gtk_window_set_title (GTK_WINDOW (dialog->shell), _("Import Palette"));
  g_signal_connect (dialog->shell, "delete_event", G_CALLBACK (shell_delete), nullptr);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  gtk_container_set_border_width (GTK_CONTAINER (hbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (dialog->shell)->vbox), hbox, TRUE, TRUE, 0);

  GtkWidget *import_frame = gtk_frame_new (_("Import"));
  gtk_box_pack_start (GTK_BOX (hbox), import_frame, TRUE, TRUE, 0);
  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_container_add (GTK_CONTAINER (import_frame), vbox);

  GtkWidget *table = gtk_table_new (4, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_table_set_row_spacings (GTK_TABLE (table), 2);
  gtk_box_pack_start (GTK_BOX (vbox), table, FALSE, FALSE, 0);

  table_label (table, _("Name:"), 0, 0.5);
  dialog->name_entry = gtk_entry_new ();
  gtk_table_attach_defaults (GTK_TABLE (table), dialog->name_entry, 1, 2, 0, 1);
  gtk_entry_set_text (GTK_ENTRY (dialog->name_entry),
                      active_gradient ? active_gradient->name.c_str () : _("new_import"));

  table_label (table, _("Source:"), 1, 0.5);
  dialog->source_menu = gtk_option_menu_new ();
  GtkWidget *menu = gtk_menu_new ();
  // Gradient must stay the first item: it matches the initial source, and
  // palette_import_image_destroyed returns to it by index 0.
  dialog->gradient_item = gtk_menu_item_new_with_label (_("Gradient"));
  g_signal_connect (dialog->gradient_item, "activate", G_CALLBACK (gradient_source_callback),
                    nullptr);
  gtk_menu_shell_append (GTK_MENU_SHELL (menu), dialog->gradient_item);
  dialog->image_item = gtk_menu_item_new_with_label (_("Image"));
  g_signal_connect (dialog->image_item, "activate", G_CALLBACK (image_source_callback), nullptr);
  gtk_menu_shell_append (GTK_MENU_SHELL (menu), dialog->image_item);
  // "Image" can be chosen only while an image exists. The functions for new and destroyed images
  // keep this up to date afterwards.
  gtk_widget_set_sensitive (dialog->image_item, vimage_count () > 0);
  gtk_option_menu_set_menu (GTK_OPTION_MENU (dialog->source_menu), menu);
  gtk_table_attach_defaults (GTK_TABLE (table), dialog->source_menu, 1, 2, 1, 2);

  table_label (table, _("Sample Size:"), 2, 0.5);
  dialog->sample_size = GTK_ADJUSTMENT (gtk_adjustment_new (DEFAULT_SAMPLE_SIZE, 2, 10000, 1, 10, 0));
  g_signal_connect (dialog->sample_size, "value_changed", G_CALLBACK (sample_size_changed),
                    nullptr);
  GtkWidget *spin = gtk_spin_button_new (dialog->sample_size, 1, 0);
  gtk_table_attach_defaults (GTK_TABLE (table), spin, 1, 2, 2, 3);

  dialog->interval_label = table_label (table, _("Interval:"), 3, 1.0);
  dialog->interval = GTK_ADJUSTMENT (gtk_adjustment_new (DEFAULT_INTERVAL, 1, 128, 1, 1, 0));
  g_signal_connect (dialog->interval, "value_changed", G_CALLBACK (interval_changed), nullptr);
  dialog->interval_scale = gtk_hscale_new (dialog->interval);
  // With no decimals the scale moves in whole steps, so the conversion to int in interval_changed
  // loses nothing.
  gtk_scale_set_digits (GTK_SCALE (dialog->interval_scale), 0);
  gtk_scale_set_value_pos (GTK_SCALE (dialog->interval_scale), GTK_POS_TOP);
  gtk_table_attach_defaults (GTK_TABLE (table), dialog->interval_scale, 1, 2, 3, 4);
  set_interval_sensitive (dialog, FALSE);

  GtkWidget *preview_frame = gtk_frame_new (_("Preview"));
  gtk_box_pack_start (GTK_BOX (hbox), preview_frame, TRUE, TRUE, 0);
  dialog->preview_box = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (dialog->preview_box), 2);
  gtk_container_add (GTK_CONTAINER (preview_frame), dialog->preview_box);

  dialog->preview = gtk_preview_new (GTK_PREVIEW_COLOR);
  gtk_preview_set_dither (GTK_PREVIEW (dialog->preview), GDK_RGB_DITHER_MAX);
  gtk_preview_size (GTK_PREVIEW (dialog->preview), PREVIEW_SIZE, PREVIEW_SIZE);
  // Keeps the space at 80 x 80 when a smaller image preview is drawn later.
  gtk_widget_set_size_request (dialog->preview, PREVIEW_SIZE, PREVIEW_SIZE);
  gtk_box_pack_start (GTK_BOX (dialog->preview_box), dialog->preview, FALSE, FALSE, 0);

  dialog->select_button = gtk_button_new_with_label (_("Select"));
  gtk_widget_set_can_default (dialog->select_button, FALSE);
  g_signal_connect (dialog->select_button, "clicked", G_CALLBACK (select_button_callback),
                    nullptr);
  gtk_box_pack_start (GTK_BOX (dialog->preview_box), dialog->select_button, FALSE, FALSE, 0);

  ButtonRowItem buttons[] = {
    { N_("Import"), import_callback, nullptr, nullptr },
    { N_("Close"), close_callback, nullptr, nullptr },
  };
  make_button_row (dialog->shell, buttons, 2, 1);

  show_gradient (dialog, active_gradient);
  return dialog;
}

// The palette editor shows the new palette, which is already listed and
// written.
void import_palette_done (Palette *palette, int position, PaletteWindow *window)
{
  if (palette_import_created_hook)
    palette_import_created_hook (window, palette, position);
}

} // namespace

PaletteImportWindow *palette_import_window ()
{
  return import_dialog;
}

void palette_import_open (PaletteWindow *window)
{
  if (!import_dialog)
    {
      // The receiver is set only here. Calling this again while the window exists shows or raises
      // it with the receiver it already has.
      import_dialog = import_window_new (window);
      gtk_widget_show_all (import_dialog->shell);
    }
  else if (!gtk_widget_get_visible (import_dialog->shell))
    gtk_widget_show (import_dialog->shell);
  else if (import_dialog->shell->window)
    gdk_window_raise (import_dialog->shell->window);
}

void palette_import_close ()
{
  if (!import_dialog)
    return;
  PaletteImportWindow *dialog = import_dialog;
  // Cleared before the destruction, so that a handler run by it finds no window and returns
  // instead of using one that is half gone.
  import_dialog = nullptr;
  gtk_widget_destroy (dialog->shell);
  delete dialog;
  import_sample_size = DEFAULT_SAMPLE_SIZE;
  import_interval = DEFAULT_INTERVAL;
}

void palette_import_gradient_selected (Gradient *gradient)
{
  if (import_dialog && import_dialog->source == GRADIENT_IMPORT)
    show_gradient (import_dialog, gradient);
}

void palette_import_image_new (VeskImage *)
{
  PaletteImportWindow *dialog = import_dialog;
  if (!dialog)
    return;
  // Read before the item is enabled. If it was insensitive there was no image to choose, so no
  // image menu can exist that needs the new image.
  const gboolean was_sensitive = gtk_widget_is_sensitive (dialog->image_item);
  gtk_widget_set_sensitive (dialog->image_item, TRUE);
  if (was_sensitive && dialog->source == IMAGE_IMPORT)
    image_menu_build (dialog, nullptr);
}

void palette_import_image_destroyed (VeskImage *image)
{
  PaletteImportWindow *dialog = import_dialog;
  if (!dialog)
    return;
  // The count still includes the image being destroyed, so 1 means that none will remain. The
  // window then falls back to the gradient before the item is disabled. With more images left,
  // only a menu that is showing is rebuilt, without this one.
  if (vimage_count () <= 1)
    {
      gtk_option_menu_set_history (GTK_OPTION_MENU (dialog->source_menu), 0);
      select_gradient_source (dialog);
      gtk_widget_set_sensitive (dialog->image_item, FALSE);
    }
  else if (dialog->source == IMAGE_IMPORT)
    image_menu_build (dialog, image);
}

void palette_import_image_renamed (VeskImage *)
{
  if (import_dialog && import_dialog->source == IMAGE_IMPORT)
    image_menu_build (import_dialog, nullptr);
}

void palette_import_set_sample_size (int sample_size)
{
  // Set directly so that it works with no window. With one open, a change of the adjustment comes
  // back through sample_size_changed limited to 2..10000, so 20000 ends as 10000.
  import_sample_size = sample_size;
  if (import_dialog)
    gtk_adjustment_set_value (import_dialog->sample_size, sample_size);
}

void palette_import_set_interval (int interval)
{
  import_interval = interval;
  if (import_dialog)
    gtk_adjustment_set_value (import_dialog->interval, interval);
}

Palette *palette_import_from_gradient (const char *name, PaletteWindow *window)
{
  Gradient *gradient = active_gradient;
  // Tested before palette_create, so that no empty palette is listed and written.
  if (!gradient)
    return nullptr;

  int position = 0;
  Palette *palette = palette_create (name, &position);
  // At least two samples, as the step divides by n - 1. Five samples have a step of 0.25 and fall
  // at 0, 0.25, 0.5, 0.75 and 1, so both ends of the gradient are included.
  const int n = std::max (import_sample_size, 2);
  const double dx = 1.0 / (n - 1);
  double cur_x = 0;
  for (int i = 0; i < n; i++)
    {
      double r = 0, g = 0, b = 0, a = 0;
      grad_get_gradient_color_at (gradient, cur_x, &r, &g, &b, &a);
      palette_add_entry (palette, _("Untitled"), channel_byte (r), channel_byte (g),
                         channel_byte (b));
      cur_x += dx;
    }
  import_palette_done (palette, position, window);
  return palette;
}

Palette *palette_import_from_image (VeskImage *image, const char *name, PaletteWindow *window)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  // Here the sample size is the largest number of colours kept, not a number of pixels: every
  // pixel of the projection is counted.
  const int n = std::max (import_sample_size, 1);
  ImportColorTable table;
  palette_import_table_init (table, import_interval);

  const int type = vesk_image_projection_type (image);
  TileManager *tiles = vesk_image_projection (image);
  PixelRegion region;
  pixel_region_init (&region, tiles, 0, 0, vesk_image_get_width (image),
                     vesk_image_get_height (image), FALSE);
  guchar rgb[3];
  // The projection is walked in pieces. Each step sets the region's data, size and rowstride anew,
  // so these must be read inside the loop and not kept from one piece to the next.
  for (PixelRegionIterator *pr = pixel_regions_register (1, &region); pr;
       pr = pixel_regions_process (pr))
    {
      const guchar *row = region.data;
      for (int y = 0; y < region.h; y++, row += region.rowstride)
        {
          const guchar *src = row;
          switch (type)
            {
            case RGB_IMAGE:
            case RGBA_IMAGE:
              for (int x = 0; x < region.w; x++, src += region.bytes)
                palette_import_count_pixel (table, src);
              break;
            case GRAY_IMAGE:
            case GRAYA_IMAGE:
              for (int x = 0; x < region.w; x++, src += region.bytes)
                {
                  // Grey is spread over three channels, so the table handles only RGB. In these
                  // cases and the RGB ones an alpha byte is stepped over and has no influence on
                  // the count.
                  rgb[0] = rgb[1] = rgb[2] = src[0];
                  palette_import_count_pixel (table, rgb);
                }
              break;
            default:
              for (int x = 0; x < region.w; x++, src += region.bytes)
                {
                  vesk_image_get_color (image, type, rgb, src);
                  palette_import_count_pixel (table, rgb);
                }
              break;
            }
        }
    }

  std::vector<ImportColor> colors = palette_import_table_colors (table, n);
  int position = 0;
  Palette *palette = palette_create (name, &position);
  const char *untitled = _("Untitled");
  for (const ImportColor &color : colors)
    {
      char *entry_name = g_strdup_printf ("%s (occurs %u)", untitled, color.count);
      palette_add_entry (palette, entry_name, color.color[0], color.color[1], color.color[2]);
      g_free (entry_name);
    }
  import_palette_done (palette, position, window);
  return palette;
}

void palette_import_table_init (ImportColorTable &table, int interval)
{
  table.interval = std::max (interval, 1);
  // Rounds each value down to a multiple of the interval: with 10, 57 becomes 50 and 255 becomes
  // 250, while 1 changes nothing. Working this out once spares three divisions per pixel.
  for (int v = 0; v < 256; v++)
    table.coarse[v] = static_cast<guchar> (v / table.interval * table.interval);
  table.entries.clear ();
  table.entries.reserve (1024);
  // Keys use 24 bits, so UINT32_MAX can never be a colour and marks a free slot. As last_key it
  // likewise makes the first pixel take the full search.
  table.slots.assign (HASH_SLOTS, ImportColorSlot{ UINT32_MAX, -1 });
  table.last_key = UINT32_MAX;
  table.last_index = -1;
}

void palette_import_count_pixel (ImportColorTable &table, const guchar *exact)
{
  const guchar coarse[3] = { table.coarse[exact[0]], table.coarse[exact[1]],
                             table.coarse[exact[2]] };
  // One byte per channel: 50, 100, 200 gives 0x3264C8. Equal keys therefore mean equal coarsened
  // colours.
  const guint32 key = guint32 (coarse[0]) << 16 | guint32 (coarse[1]) << 8 | coarse[2];

  gint32 index = table.last_index;
  // Neighbouring pixels often share a coarsened colour, and such a run skips the search. The index
  // stays valid because entries are only appended, never moved or removed.
  if (key != table.last_key)
    {
      // The product wraps at 32 bits and its upper 16 bits choose the first slot, so the shift
      // belongs to a table of 65536 slots. On a collision the search goes on to the next slot,
      // wrapping at the end. As nothing is ever removed, reaching a free slot proves that the
      // colour is new.
      size_t slot = (key * 2654435761u) >> 16 & (HASH_SLOTS - 1);
      while (table.slots[slot].key != key && table.slots[slot].key != UINT32_MAX)
        slot = (slot + 1) & (HASH_SLOTS - 1);
      if (table.slots[slot].key == UINT32_MAX)
        {
          // A full table counts no new colour; the first pixel of a colour
          // adds no remainder.
          if (table.entries.size () >= size_t (IMPORT_MAX_COLORS))
            return;
          index = gint32 (table.entries.size ());
          table.slots[slot] = { key, index };
          table.entries.push_back ({ 1, 0, 0, 0, { coarse[0], coarse[1], coarse[2] } });
          table.last_key = key;
          table.last_index = index;
          return;
        }
      index = table.slots[slot].index;
      table.last_key = key;
      table.last_index = index;
    }

  ImportColorEntry &entry = table.entries[size_t (index)];
  if (entry.count > MAX_COUNT)
    return;
  entry.count++;
  // Never negative, since the coarsened value is at most the exact one. With interval 10, the
  // values 57 and then 53 give coarsened 50, count 2 and sum 3.
  entry.red_sum += exact[0] - coarse[0];
  entry.green_sum += exact[1] - coarse[1];
  entry.blue_sum += exact[2] - coarse[2];
}

std::vector<ImportColor> palette_import_table_colors (const ImportColorTable &table, int n)
{
  // Pointers are sorted because the table is const and its entries must keep their order. They
  // stay valid as nothing is added during the call.
  std::vector<const ImportColorEntry *> sorted;
  sorted.reserve (table.entries.size ());
  for (const ImportColorEntry &entry : table.entries)
    sorted.push_back (&entry);
  std::stable_sort (sorted.begin (), sorted.end (),
                    [] (const ImportColorEntry *a, const ImportColorEntry *b) {
                      return a->count > b->count;
                    });

  std::vector<ImportColor> colors;
  // A negative n counts as 0 and gives an empty result, and fewer colours than n are returned when
  // the table holds fewer.
  const size_t limit = std::min (sorted.size (), size_t (std::max (n, 0)));
  colors.reserve (limit);
  for (size_t i = 0; i < limit; i++)
    {
      const ImportColorEntry *entry = sorted[i];
      const guint64 sums[3] = { entry->red_sum, entry->green_sum, entry->blue_sum };
      ImportColor color;
      // Moves the coarsened colour back towards the pixels it stands for. Coarsened 50 with sum 3
      // and count 2 gives 50 + 1 = 51, as the division drops the fraction. Every entry starts with
      // count 1, so the divisor is never zero.
      for (int c = 0; c < 3; c++)
        color.color[c] = static_cast<guchar> (
          std::min<guint64> (entry->color[c] + sums[c] / entry->count, 255));
      color.count = entry->count;
      colors.push_back (color);
    }
  return colors;
}
