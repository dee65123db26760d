// The Layers & Channels window: image chooser, Auto toggle and the notebook
// of the layers, channels and paths pages.

#include "dialogs/lc_dialog.h"

#include "platform/intl.h"
#include "config/session.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "dialogs/channels_dialog.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/paths_dialog.h"
#include "display/image_render.h"
#include "display/vdisplay.h"
#include "model/context.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"
#include "model/veskset.h"
#include "model/vimage_projection.h"
#include "pixels/temp_buf.h"
#include "widgets/dialog_handler.h"

#include <algorithm>

// Keeps one image shown in the notebook pages and in a chooser menu that is remade whenever the
// set of open images changes. Menu picks, the context's signal and outside callers meet in
// lc_dialog_update, which hands the image to the pages and moves the "destroy" watch to it.
// lc_dialog_update_image_list makes the menu, settles which image is shown and greys the contents
// when none is open. Chooser pictures are redrawn later from idle calls. The handlers share
// lc_dialog, which is none before the window is built and after lc_dialog_free.
LcDialog *lc_dialog = nullptr;

// The longer side of a chooser picture in pixels; the shorter side follows the image's shape.
static constexpr int MENU_PREVIEW_SIZE = 24;

// Connections that end with the window.
static gulong set_add_handler = 0, set_remove_handler = 0, context_handler = 0;
// The "destroy" connection of the shown image, one at a time.
static VeskImage *watched_image = nullptr;
static gulong watched_destroy_handler = 0;
// An image in its "destroy" is still in the set of open images; the chooser
// leaves it out.
static VeskImage *destroying_image = nullptr;

static void lc_dialog_change_image (VeskContext *context, VeskImage *image, gpointer data);

static gboolean previews_on ()
{
  return preview_size != 0;
}

// ---------------------------------------------------------------------------
// Chooser pictures.

static void image_menu_preview_render (VeskImage *image, GtkWidget *preview, int width, int height)
{
  // The longer side keeps the size passed in and the other is scaled to the image's shape. With 24
  // by 24 and an image of 400 by 100, height becomes 24 * 100 / 400 = 6. An image with no area is
  // turned away before the division could meet a zero.
  const int iw = vesk_image_get_width (image), ih = vesk_image_get_height (image);
  if (iw <= 0 || ih <= 0)
    return;
  if (iw > ih)
    height = width * ih / iw;
  else
    width = height * iw / ih;
  // A very thin image still gets one row or column.
  width = std::max (width, 1);
  height = std::max (height, 1);
  gtk_preview_size (GTK_PREVIEW (preview), width, height);

  TempBuf *buf = vesk_image_construct_composite_preview (image, width, height);
  if (!buf)
    return;
  const int bytes = buf->bytes;
  // The buffer may differ in size from the preview, so reading stops at the smaller of the two;
  // pixels beyond it show the bare check pattern.
  const int bw = std::min (buf->width, width), bh = std::min (buf->height, height);
  const guchar *src = temp_buf_data (buf);
  guchar *row = g_new (guchar, width * 3);
  for (int y = 0; y < height; y++)
    {
      // x >> 2 and y >> 2 change every 4 pixels, which makes checks of 4 by 4. k is the grey of
      // the check under this pixel, about 85 of 255 for a dark one and 170 for a light one.
      for (int x = 0; x < width; x++)
        {
          // The top-left check is dark.
          const double k = (((x >> 2) & 1) == ((y >> 2) & 1)) ? 1.0 / 3.0 : 2.0 / 3.0;
          if (x >= bw || y >= bh)
            {
              row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = guchar (k * 255);
              continue;
            }
          // Rows in the buffer lie buf->width pixels apart even when bw is smaller, so the offset
          // uses the full width. The last byte of a pixel is read as its alpha.
          const guchar *s = src + (y * buf->width + x) * bytes;
          const double a = s[bytes - 1] / 255.0;
          for (int c = 0; c < 3; c++)
            {
              // A pixel of fewer than three bytes has one grey value that serves all three
              // colours. Alpha moves the result from the check to the pixel: with k = 1/3, v = 1
              // and a = 0.5 it is 2/3, stored as about 170.
              const double v = (bytes >= 3 ? s[c] : s[0]) / 255.0;
              row[x * 3 + c] = guchar ((k + (v - k) * a) * 255.0);
            }
        }
      gtk_preview_draw_row (GTK_PREVIEW (preview), row, 0, y, width);
    }
  g_free (row);
  temp_buf_free (buf);
}

// Runs once from the idle loop, since it returns FALSE. Between scheduling and running the image
// may have closed, the window may have gone or the menu may have been remade, so all of these are
// looked up afresh here.
static gboolean image_menu_preview_update (gpointer data)
{
  VeskImage *image = vimage_get_by_ID (GPOINTER_TO_INT (data));
  if (image && lc_dialog && lc_dialog->image_menu && open_images
      && vesk_set_have (open_images, image))
    {
      // The list is a copy that must be freed, but its items still belong to the menu. The "none"
      // item and items made with previews off carry no "menu_preview" and are passed over.
      GList *items = gtk_container_get_children (GTK_CONTAINER (lc_dialog->image_menu));
      for (GList *l = items; l; l = l->next)
        {
          GObject *item = G_OBJECT (l->data);
          GtkWidget *preview = GTK_WIDGET (g_object_get_data (item, "menu_preview"));
          if (preview && g_object_get_data (item, "menu_preview_vimage") == image)
            {
              image_menu_preview_render (image, preview, MENU_PREVIEW_SIZE, MENU_PREVIEW_SIZE);
              gtk_widget_queue_draw (preview);
            }
        }
      g_list_free (items);
    }
  return FALSE;
}

// Compositing waits until the main loop is idle, so a signal such as "dirty" returns to its
// emitter without that cost.
static void image_menu_preview_schedule (VeskImage *image)
{
  // The idle call goes by ID, so that it neither sees a freed image nor
  // keeps one alive.
  if (lc_dialog)
    g_idle_add (image_menu_preview_update, GINT_TO_POINTER (pdb_image_to_id (image)));
}

// ---------------------------------------------------------------------------
// The chooser.

struct ImageMenuBuild
{
  GtkWidget *menu;
  // The image the caller would like to see chosen; may be none.
  VeskImage *requested;
  VeskImage *chosen;
  // The place of the chosen image among the menu's items, -1 until one is chosen.
  int index;
  // The place the next item will get. It counts added items only, so a skipped image leaves no gap
  // and the index fits gtk_option_menu_set_history.
  int position;
};

// The item carries a bare image pointer and holds no reference, so the menu has to be remade when
// an image goes.
static void image_menu_item_activate (GtkWidget *, gpointer data)
{
  lc_dialog_update (VESK_IMAGE (data));
  vdisplays_flush ();
}

static void image_menu_add (gpointer element, gpointer data)
{
  VeskImage *image = VESK_IMAGE (element);
  ImageMenuBuild *build = static_cast<ImageMenuBuild *> (data);
  if (image == destroying_image)
    return;

  char *base = g_path_get_basename (vesk_image_filename (image));
  // The ID keeps two images with the same file name apart: an image "a.png" with ID 3 is listed as
  // "a.png-3".
  char *label = g_strdup_printf ("%s-%d", base, pdb_image_to_id (image));
  g_free (base);

  GtkWidget *item = gtk_menu_item_new ();
  g_signal_connect (item, "activate", G_CALLBACK (image_menu_item_activate), image);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (item), hbox);

  if (previews_on ())
    {
      GtkWidget *preview = gtk_preview_new (GTK_PREVIEW_COLOR);
      gtk_preview_set_dither (GTK_PREVIEW (preview), GDK_RGB_DITHER_MAX);
      image_menu_preview_render (image, preview, MENU_PREVIEW_SIZE, MENU_PREVIEW_SIZE);
      gtk_box_pack_start (GTK_BOX (hbox), preview, FALSE, FALSE, 0);
      // image_menu_preview_update finds the picture to redraw through these two entries, so their
      // names must match the ones it reads.
      g_object_set_data (G_OBJECT (item), "menu_preview", preview);
      g_object_set_data (G_OBJECT (item), "menu_preview_vimage", image);
      // The mark stays on the image, so however often the menu is remade the "dirty" handler is
      // connected once. Without it each new menu would add a handler, and one change would queue
      // several renders.
      if (!g_object_get_data (G_OBJECT (image), "menu_preview_dirty"))
        {
          g_object_set_data (G_OBJECT (image), "menu_preview_dirty", GINT_TO_POINTER (1));
          g_signal_connect_after (image, "dirty", G_CALLBACK (lc_dialog_menu_preview_dirty),
                                  nullptr);
        }
    }

  GtkWidget *text = gtk_label_new (label);
  gtk_misc_set_alignment (GTK_MISC (text), 0.0, 0.5);
  gtk_box_pack_start (GTK_BOX (hbox), text, TRUE, TRUE, 4);
  g_free (label);
  gtk_widget_show_all (item);
  gtk_menu_shell_append (GTK_MENU_SHELL (build->menu), item);

  // The first image added is chosen for the time being and the requested one replaces it when it
  // comes by. With A, B and C listed and C requested, A is chosen at 0 and then C at 2; if C is
  // not open, A stays.
  if (!build->chosen || image == build->requested)
    {
      build->chosen = image;
      build->index = build->position;
    }
  build->position++;
}

// A new menu of the open images; *image becomes the chosen one (the
// requested image when it is open, else the first listed, else none) and
// *index its position (-1 for none).
static GtkWidget *create_image_menu (VeskImage **image, int *index)
{
  ImageMenuBuild build = {gtk_menu_new (), *image, nullptr, -1, 0};
  if (open_images)
    vimage_foreach (image_menu_add, &build);
  if (build.position == 0)
    {
      GtkWidget *item = gtk_menu_item_new_with_label (_("none"));
      gtk_widget_show (item);
      gtk_menu_shell_append (GTK_MENU_SHELL (build.menu), item);
    }
  *image = build.chosen;
  *index = build.index;
  return build.menu;
}

// ---------------------------------------------------------------------------
// Handlers.

static void watched_image_destroyed (GtkObject *object, gpointer)
{
  // The image is going, so its connection is only forgotten here, not disconnected. Leaving the
  // old values would make a later watch_image disconnect from a dead object.
  if (VESK_IMAGE (object) == watched_image)
    {
      watched_image = nullptr;
      watched_destroy_handler = 0;
    }
  if (!lc_dialog)
    return;
  // With the shown image cleared, the list update below has no request and settles on the first
  // image left, or on none.
  if (lc_dialog->image == VESK_IMAGE (object))
    lc_dialog->image = nullptr;
  destroying_image = VESK_IMAGE (object);
  lc_dialog_update_image_list ();
  destroying_image = nullptr;
}

static void watch_image (VeskImage *image)
{
  if (watched_image == image)
    return;
  // The old connection must go before the two variables are overwritten, as they are the only
  // record of it.
  if (watched_image)
    g_signal_handler_disconnect (watched_image, watched_destroy_handler);
  watched_image = image;
  watched_destroy_handler = g_signal_connect (image, "destroy",
                                              G_CALLBACK (watched_image_destroyed), nullptr);
}

static void unwatch_image ()
{
  if (watched_image)
    g_signal_handler_disconnect (watched_image, watched_destroy_handler);
  watched_image = nullptr;
  watched_destroy_handler = 0;
}

static void image_set_changed (VeskSet *, gpointer, gpointer)
{
  lc_dialog_update_image_list ();
}

static void lc_dialog_change_image (VeskContext *, VeskImage *image, gpointer)
{
  if (!lc_dialog || !lc_dialog->auto_follow_active)
    return;
  // The context may name no image or one not in the open set; the pages then stay as they are, and
  // the list update below still settles the chooser.
  if (image && open_images && vesk_set_have (open_images, image))
    lc_dialog_update (image);
  lc_dialog_update_image_list ();
}

static void auto_toggle_clicked (GtkWidget *widget, gpointer)
{
  if (!lc_dialog)
    return;
  // The button has already changed its state when "clicked" reaches this handler, so this reads
  // the new state. Switching Auto on catches up with the context's image at once, without waiting
  // for its next change.
  lc_dialog->auto_follow_active = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget));
  if (lc_dialog->auto_follow_active)
    {
      VeskContext *context = vesk_context_get_user ();
      lc_dialog_change_image (context, context ? vesk_context_get_image (context) : nullptr,
                              nullptr);
    }
}

// Serves both "delete_event" and the Close button. TRUE keeps GTK from destroying the shell, so
// the window can be shown again. Clearing the image makes lc_dialog_flush idle while hidden and
// lets a later lc_dialog_update with the same image fill the pages anew.
static gboolean lc_dialog_close (GtkWidget *, GdkEvent *, gpointer)
{
  if (lc_dialog)
    {
      lc_dialog->image = nullptr;
      gtk_widget_hide (lc_dialog->shell);
    }
  return TRUE;
}

static void close_clicked (GtkWidget *, gpointer)
{
  lc_dialog_close (nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Building.

static void lc_dialog_build (VeskImage *image)
{
  // The global is set before any widget exists because handlers that run during the building below
  // test it. g_new0 runs no constructors, so LcDialog must stay a struct that may start as zero
  // bytes.
  lc_dialog = g_new0 (LcDialog, 1);
  lc_dialog->shell = gtk_dialog_new ();
  lc_dialog->image = nullptr;
  lc_dialog->auto_follow_active = TRUE;
  dialog_registry_add (lc_dialog->shell);
  gtk_window_set_title (GTK_WINDOW (lc_dialog->shell), _("Layers & Channels"));
  gtk_window_set_wmclass (GTK_WINDOW (lc_dialog->shell), "layers_and_channels", "Vesk");
  session_place_window (lc_dialog->shell, &lc_dialog_session_info, TRUE);
  g_signal_connect (lc_dialog->shell, "delete_event", G_CALLBACK (lc_dialog_close), nullptr);

  lc_dialog->vbox = gtk_vbox_new (FALSE, 1);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (lc_dialog->shell)->vbox), lc_dialog->vbox, TRUE,
                      TRUE, 0);

  GtkWidget *row = gtk_hbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (row), 2);
  gtk_box_pack_start (GTK_BOX (lc_dialog->vbox), row, FALSE, FALSE, 0);
  GtkWidget *label = gtk_label_new (_("Image:"));
  gtk_box_pack_start (GTK_BOX (row), label, FALSE, FALSE, 2);

  lc_dialog->image_option_menu = gtk_option_menu_new ();
  int index = -1;
  // image comes back as the one really chosen, which may differ from the one passed in, and is
  // used again at the end of the building.
  lc_dialog->image_menu = create_image_menu (&image, &index);
  gtk_box_pack_start (GTK_BOX (row), lc_dialog->image_option_menu, TRUE, TRUE, 2);
  gtk_option_menu_set_menu (GTK_OPTION_MENU (lc_dialog->image_option_menu),
                            lc_dialog->image_menu);
  if (index != -1)
    gtk_option_menu_set_history (GTK_OPTION_MENU (lc_dialog->image_option_menu), index);

  GtkWidget *auto_button = gtk_toggle_button_new_with_label (_("Auto"));
  gtk_box_pack_start (GTK_BOX (row), auto_button, FALSE, FALSE, 2);
  g_signal_connect (auto_button, "clicked", G_CALLBACK (auto_toggle_clicked), nullptr);
  gtk_widget_show_all (row);

  GtkWidget *separator = gtk_hseparator_new ();
  gtk_box_pack_start (GTK_BOX (lc_dialog->vbox), separator, FALSE, TRUE, 2);
  gtk_widget_show (separator);

  GtkWidget *notebook = gtk_notebook_new ();
  gtk_container_set_border_width (GTK_CONTAINER (notebook), 2);
  gtk_box_pack_start (GTK_BOX (lc_dialog->vbox), notebook, TRUE, TRUE, 0);
  struct Page
  {
    GtkWidget *(*create) ();
    const char *label;
  };
  const Page pages[] = {{layers_dialog_create, N_("Layers")},
                        {channels_dialog_create, N_("Channels")},
                        {paths_dialog_create, N_("Paths")}};
  for (const Page &page : pages)
    {
      GtkWidget *widget = page.create ();
      // A page that could not be made is replaced by an empty box, which keeps the numbers of the
      // later pages.
      if (!widget)
        widget = gtk_vbox_new (FALSE, 0);
      GtkWidget *tab = gtk_label_new (_(page.label));
      gtk_notebook_append_page (GTK_NOTEBOOK (notebook), widget, tab);
      gtk_widget_show (widget);
    }
  gtk_widget_show (notebook);

  // This emits "clicked" on a button that starts out unpressed, so auto_toggle_clicked runs here
  // and may already show the context's image. The pages must exist by now, as that path updates
  // them.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (auto_button), lc_dialog->auto_follow_active);

  GtkWidget *action = GTK_DIALOG (lc_dialog->shell)->action_area;
  gtk_container_set_border_width (GTK_CONTAINER (action), 1);
  GtkWidget *close = gtk_button_new_with_label (_("Close"));
  GTK_WIDGET_SET_FLAGS (close, GTK_CAN_DEFAULT);
  gtk_box_pack_start (GTK_BOX (action), close, TRUE, TRUE, 0);
  g_signal_connect (close, "clicked", G_CALLBACK (close_clicked), nullptr);
  gtk_widget_grab_default (close);
  gtk_widget_show (close);

  gtk_notebook_set_current_page (GTK_NOTEBOOK (notebook), 1);
  gtk_notebook_set_current_page (GTK_NOTEBOOK (notebook), 0);

  if (open_images)
    {
      set_add_handler = g_signal_connect (open_images, "add", G_CALLBACK (image_set_changed),
                                          nullptr);
      set_remove_handler = g_signal_connect (open_images, "remove",
                                             G_CALLBACK (image_set_changed), nullptr);
    }
  if (VeskContext *context = vesk_context_get_user ())
    context_handler = g_signal_connect (context, "image_changed",
                                        G_CALLBACK (lc_dialog_change_image), nullptr);

  // The toggle above may have put the context's image in the pages; the image chosen for this
  // window takes its place. The list update then brings the chooser in line with it.
  if (image)
    lc_dialog_update (image);
  lc_dialog_update_image_list ();
  gtk_widget_show (lc_dialog->vbox);
  gtk_widget_show (lc_dialog->shell);
  vdisplays_flush ();
}

// ---------------------------------------------------------------------------
// Public operations.

void lc_dialog_create (VeskImage *image)
{
  if (!lc_dialog)
    {
      lc_dialog_build (image);
      return;
    }
  if (!GTK_WIDGET_VISIBLE (lc_dialog->shell))
    gtk_widget_show (lc_dialog->shell);
  else if (lc_dialog->shell->window)
    gdk_window_raise (lc_dialog->shell->window);
  if (image)
    {
      lc_dialog_update (image);
      lc_dialog_update_image_list ();
    }
}

void lc_dialog_free ()
{
  if (!lc_dialog)
    return;
  // The geometry has to be read while the shell still exists.
  session_record_window (lc_dialog->shell, &lc_dialog_session_info);
  if (open_images)
    {
      if (set_add_handler)
        g_signal_handler_disconnect (open_images, set_add_handler);
      if (set_remove_handler)
        g_signal_handler_disconnect (open_images, set_remove_handler);
    }
  set_add_handler = set_remove_handler = 0;
  if (context_handler)
    if (VeskContext *context = vesk_context_get_user ())
      g_signal_handler_disconnect (context, context_handler);
  context_handler = 0;
  unwatch_image ();

  layers_dialog_free ();
  channels_dialog_free ();
  LcDialog *dialog = lc_dialog;
  // The global is cleared before the shell is destroyed, so handlers that run during the
  // destruction find no window and return.
  lc_dialog = nullptr;
  gtk_widget_destroy (dialog->shell);
  g_free (dialog);
}

void lc_dialog_rebuild (int new_preview_size)
{
  const gboolean existed = lc_dialog != nullptr;
  // The image must be read before lc_dialog_free releases the struct that holds it.
  VeskImage *image = existed ? lc_dialog->image : nullptr;
  if (existed)
    {
      // lc_dialog_free does not take the shell out of the registry, so that happens here while the
      // shell is still there.
      dialog_registry_remove (lc_dialog->shell);
      lc_dialog_free ();
    }
  // The size changes between the teardown and the rebuilding, so the new window's pages and menu
  // are made with the new value throughout.
  preview_size = new_preview_size;
  render_setup (transparency_type, transparency_size);
  if (existed)
    lc_dialog_create (image);
}

void lc_dialog_flush ()
{
  if (!lc_dialog || !lc_dialog->image)
    return;
  layers_dialog_flush ();
  channels_dialog_flush ();
  paths_dialog_flush ();
}

void lc_dialog_update_image_list ()
{
  if (!lc_dialog)
    return;
  // The image now shown is the request. When it is still open it stays chosen; otherwise
  // create_image_menu replaces it in this variable.
  VeskImage *image = lc_dialog->image;
  int index = -1;
  lc_dialog->image_menu = create_image_menu (&image, &index);
  gtk_option_menu_set_menu (GTK_OPTION_MENU (lc_dialog->image_option_menu),
                            lc_dialog->image_menu);
  if (index != -1)
    {
      gtk_option_menu_set_history (GTK_OPTION_MENU (lc_dialog->image_option_menu), index);
      // Does nothing when the chosen image is already shown. After the shown image was destroyed,
      // lc_dialog->image is none, so this call moves the pages to the new choice and watches it.
      lc_dialog_update (image);
      vdisplays_flush ();
      if (!GTK_WIDGET_IS_SENSITIVE (lc_dialog->vbox))
        gtk_widget_set_sensitive (lc_dialog->vbox, TRUE);
    }
  else
    {
      // No image is left: the pages are emptied and the watch ends, and the vbox stays insensitive
      // until a later call finds an image.
      layers_dialog_clear ();
      channels_dialog_clear ();
      lc_dialog->image = nullptr;
      unwatch_image ();
      if (GTK_WIDGET_SENSITIVE (lc_dialog->vbox))
        gtk_widget_set_sensitive (lc_dialog->vbox, FALSE);
    }
}

void lc_dialog_invalidate_previews (VeskImage *image)
{
  vesk_return_if_fail (image != nullptr);
  if (!previews_on ())
    return;
  layers_dialog_invalidate_layer_previews (image);
  image_menu_preview_schedule (image);
}

// The connection made in image_menu_add outlives the window, so this can run with no window;
// image_menu_preview_schedule tests for that.
void lc_dialog_menu_preview_dirty (VeskImage *image, gpointer)
{
  if (image && previews_on ())
    image_menu_preview_schedule (image);
}

void lc_dialog_update (VeskImage *image)
{
  if (!lc_dialog || lc_dialog->image == image)
    return;
  // Set before the pages are told, so a nested call for the same image returns at once.
  lc_dialog->image = image;
  layers_dialog_update (image);
  channels_dialog_update (image);
  paths_dialog_update (image);
  // With no image the pages are still updated, but the watch is left as it was.
  if (image)
    watch_image (image);
}
