// The open dialog's thumbnail preview.

#include "app/file_preview.h"

#include "app/file_open_image.h"
#include "app/file_thumbnail.h"
#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "model/veskimage.h"

#include <glib/gstdio.h>

#include <sys/stat.h>

#include <vector>

// The state of the one preview area. A null frame means there is none, and the functions that
// touch the widgets test it or rely on a caller that did. The file name is an owned copy.
static FilePreview file_preview = {};

// The other widgets are inside the frame and go with it, so clearing the whole record leaves no
// stale pointer and lets a new area be made.
static void file_preview_destroyed (GtkWidget *, gpointer)
{
  g_free (file_preview.filename);
  file_preview = {};
}

// Older modification time, to the nanosecond the file system keeps.
static bool modified_before (const struct stat &a, const struct stat &b)
{
  // Nanoseconds count only within the same second: 100 s + 900 ns is older than 101 s + 5 ns.
  // Equal times are not older, so such a thumbnail counts as current.
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
    return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

static void set_info (const char *text)
{
  // Information lines come from the thumbnail file, in any encoding.
  char *valid = g_utf8_make_valid (text, -1);
  gtk_label_set_text (GTK_LABEL (file_preview.info_label), valid);
  g_free (valid);
}

static void draw_rgb (const guchar *rgb, int width, int height)
{
  GtkPreview *preview = GTK_PREVIEW (file_preview.preview);
  // The widget takes the picture's size before the rows are drawn. Rows are packed without
  // padding: at width 100, row 2 starts at byte 600.
  gtk_preview_size (preview, width, height);
  for (int y = 0; y < height; y++)
    gtk_preview_draw_row (preview, const_cast<guchar *> (rgb) + gsize (y) * width * 3, 0, y,
                          width);
  // Drawing rows fills the preview's own buffer; the screen follows only after a redraw is queued.
  gtk_widget_queue_draw (file_preview.preview);
}

static void draw_packed (const guchar *packed, int width, int height)
{
  // One packed byte becomes three bytes of RGB, so pixel i lands at i * 3.
  std::vector<guchar> rgb (gsize (width) * height * 3);
  for (gsize i = 0; i < gsize (width) * height; i++)
    file_thumbnail_unpack (packed[i], &rgb[i * 3]);
  draw_rgb (rgb.data (), width, height);
}

// The picture and the label share the button's face, and exactly one of them is left visible.
static void show_picture (bool shown)
{
  if (shown)
    {
      gtk_widget_hide (file_preview.generate_label);
      gtk_widget_show (file_preview.preview);
    }
  else
    {
      gtk_widget_hide (file_preview.preview);
      gtk_widget_show (file_preview.generate_label);
    }
}

GtkWidget *file_preview_area_new ()
{
  // There is a single record, so the earlier frame must be destroyed before another area can be
  // made.
  vesk_return_val_if_fail (file_preview.frame == nullptr, nullptr);

  file_preview.frame = gtk_frame_new (_("Preview"));
  g_signal_connect (file_preview.frame, "destroy", G_CALLBACK (file_preview_destroyed), nullptr);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_container_add (GTK_CONTAINER (file_preview.frame), vbox);
  gtk_widget_show (vbox);

  file_preview.button = gtk_button_new ();
  gtk_box_pack_start (GTK_BOX (vbox), file_preview.button, FALSE, FALSE, 0);
  g_signal_connect (file_preview.button, "clicked", G_CALLBACK (file_preview_generate_callback),
                    nullptr);
  gtk_widget_show (file_preview.button);

  // The face keeps the size of the largest thumbnail whatever it shows.
  GtkWidget *face = gtk_vbox_new (FALSE, 0);
  gtk_widget_set_size_request (face, THUMBNAIL_MAX_WIDTH, THUMBNAIL_MAX_HEIGHT);
  gtk_container_add (GTK_CONTAINER (file_preview.button), face);
  gtk_widget_show (face);

  file_preview.preview = gtk_preview_new (GTK_PREVIEW_COLOR);
  gtk_preview_size (GTK_PREVIEW (file_preview.preview), THUMBNAIL_MAX_WIDTH,
                    THUMBNAIL_MAX_HEIGHT);
  // Left hidden, unlike the label below, because there is no picture yet.
  gtk_box_pack_start (GTK_BOX (face), file_preview.preview, TRUE, FALSE, 0);

  file_preview.generate_label = gtk_label_new (_("generate\npreview"));
  gtk_box_pack_start (GTK_BOX (face), file_preview.generate_label, TRUE, FALSE, 0);
  gtk_widget_show (file_preview.generate_label);

  file_preview.info_label = gtk_label_new (_("No selection."));
  gtk_box_pack_start (GTK_BOX (vbox), file_preview.info_label, FALSE, FALSE, 0);
  gtk_widget_show (file_preview.info_label);

  // The frame itself is not shown here; the open dialog does that with its whole option area.
  return file_preview.frame;
}

const FilePreview *file_preview_get ()
{
  return file_preview.frame ? &file_preview : nullptr;
}

void file_preview_reset ()
{
  if (!file_preview.frame)
    return;
  gtk_frame_set_label (GTK_FRAME (file_preview.frame), _("Preview"));
  gtk_label_set_text (GTK_LABEL (file_preview.info_label), _("No selection."));
  show_picture (false);
  // Also blocks the generate button inside the frame. The recorded file name is kept; choosing a
  // row makes the frame sensitive again.
  gtk_widget_set_sensitive (file_preview.frame, FALSE);
}

void file_preview_update (const char *filename, const guchar *rgb, int width, int height)
{
  vesk_return_if_fail (filename != nullptr);
  if (!file_preview.frame)
    return;

  char *thumbnail_name = file_thumbnail_name (filename);
  struct stat image_stat, thumbnail_stat;
  // Both files must be readable by stat for the comparison to count. If either is missing, the
  // thumbnail is not called out of date.
  const bool out_of_date = g_stat (thumbnail_name, &thumbnail_stat) == 0
                           && g_stat (filename, &image_stat) == 0
                           && modified_before (thumbnail_stat, image_stat);

  int thumb_width = 0, thumb_height = 0;
  char *information = nullptr;
  // Loaded even when a picture was passed in, because the information line below depends on
  // whether a thumbnail file exists.
  guchar *packed = file_load_thumbnail (thumbnail_name, &thumb_width, &thumb_height,
                                        &information);
  g_free (thumbnail_name);

  char *base = g_filename_display_basename (filename);
  gtk_frame_set_label (GTK_FRAME (file_preview.frame), base);
  g_free (base);
  // Compares pointers, not texts: a caller may pass the recorded name itself, and freeing it
  // before copying would read freed memory.
  if (file_preview.filename != filename)
    {
      g_free (file_preview.filename);
      file_preview.filename = g_strdup (filename);
    }

  bool shown = false;
  // A picture passed in wins over the stored thumbnail, since it was just made from the image.
  if (rgb && width > 0 && height > 0)
    {
      draw_rgb (rgb, width, height);
      shown = true;
    }
  else if (packed)
    {
      draw_packed (packed, thumb_width, thumb_height);
      shown = true;
    }

  // The line tells of the thumbnail file, not of the picture drawn. A picture without a file can
  // only have come from the caller, and thumbnail_mode then gives the reason: with mode 0, a
  // generated preview reads "(thumbnail saving is disabled)".
  if (packed)
    {
      if (out_of_date)
        set_info (_("(this thumbnail may be out of date)"));
      else
        set_info (information ? information : _("(no information)"));
    }
  else if (shown)
    {
      if (thumbnail_mode == 0)
        set_info (_("(thumbnail saving is disabled)"));
      else if (thumbnail_mode == 1)
        set_info (_("(could not write thumbnail file)"));
      else
        set_info (_("(thumbnail file not written)"));
    }
  else
    set_info (_("no preview available"));

  // Comes after the drawing, so the picture is already filled when it appears.
  show_picture (shown);
  g_free (packed);
  g_free (information);
}

void file_open_select_row_callback (GtkTreeSelection *, gpointer data)
{
  vesk_return_if_fail (GTK_IS_FILE_SELECTION (data));
  if (!file_preview.frame)
    return;

  // Undoes the insensitive state of file_preview_reset, so that the button can be used for the
  // file now selected.
  gtk_widget_set_sensitive (file_preview.frame, TRUE);
  const char *filename = gtk_file_selection_get_filename (GTK_FILE_SELECTION (data));
  // Passing no picture limits this to a stored thumbnail. The image itself is not loaded until the
  // button is pressed, which keeps moving through the list quick.
  if (filename && filename[0])
    file_preview_update (filename, nullptr, 0, 0);
}

void file_preview_generate_callback (GtkWidget *, gpointer)
{
  if (!file_preview.filename)
    {
      g_warning ("Tried to generate thumbnail for NULL filename.");
      return;
    }

  // The file name stays valid while the image loads, whatever the dialog
  // does meanwhile.
  char *filename = g_strdup (file_preview.filename);
  vesk_add_busy_cursors ();
  // Stops a second press from starting another load while this one runs.
  gtk_widget_set_sensitive (file_preview.frame, FALSE);

  char *raw_filename = g_path_get_basename (filename);
  // A preview should not raise the handler's option dialogs, hence the non-interactive mode.
  VeskImage *image = file_open_image (filename, raw_filename, RUN_NONINTERACTIVE);
  g_free (raw_filename);

  if (image)
    {
      TempBuf *preview = file_make_thumbnail_preview (image);
      int width = 0, height = 0;
      guchar *rgb = preview ? make_RGBbuf_from_tempbuf (preview, &width, &height) : nullptr;
      // Saved before the update below, which reads the thumbnail file back to choose its
      // information line.
      if (preview && thumbnail_mode)
        file_save_thumbnail (image, filename, preview);
      // Loading may run the main loop, and the area may be gone by now; the frame is therefore
      // tested again before each later use.
      if (file_preview.frame)
        file_preview_update (filename, rgb, width, height);
      // The load gave this function the image's one reference, which must be dropped because no
      // display takes it over. The thumbnail has been made and saved by then.
      vimage_release (image);
      g_free (rgb);
    }
  else if (file_preview.frame)
    gtk_label_set_text (GTK_LABEL (file_preview.info_label), _("(could not make preview)"));

  if (file_preview.frame)
    gtk_widget_set_sensitive (file_preview.frame, TRUE);
  // Reached with or without an image, so the busy cursors set above are always taken back.
  vesk_remove_busy_cursors ();
  g_free (filename);
}
