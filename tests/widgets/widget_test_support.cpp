// Helpers of the widget tests.

#include "widget_test_support.h"

#include "model/context_manager.h"
#include "model/veskimage.h"
#include "support/x_test_main.h"

#include <gdk/gdkx.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace widget_test {

void
process_events ()
{
  while (gtk_events_pending ())
    gtk_main_iteration_do (FALSE);
}

Toplevel::Toplevel () : window_ (gtk_window_new (GTK_WINDOW_TOPLEVEL))
{
}

Toplevel::~Toplevel ()
{
  gtk_widget_destroy (window_);
  process_events ();
}

void
Toplevel::show_and_wait ()
{
  gtk_widget_show_all (window_);
  wait_for ([this] { return gtk_widget_get_mapped (window_); });
  gdk_window_process_all_updates ();
  gdk_flush ();
  process_events ();
}

Owned::Owned (GtkWidget *widget) : widget_ (widget)
{
  g_object_ref_sink (widget_);
}

Owned::~Owned ()
{
  gtk_widget_destroy (widget_);
  g_object_unref (widget_);
}

PointerGrabLock::PointerGrabLock ()
  : fd_ (open (VESK_BINARY_DIR "/widget-pointer-grab.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644))
{
  if (fd_ >= 0)
    while (flock (fd_, LOCK_EX) != 0 && errno == EINTR)
      ;
}

PointerGrabLock::~PointerGrabLock ()
{
  // The server has dropped the grab before the next holder asks for one.
  gdk_display_sync (gdk_display_get_default ());
  if (fd_ >= 0)
    close (fd_);
}

GtkWidget *
fixed_size_child (gint width, gint height)
{
  GtkWidget *child = gtk_drawing_area_new ();
  gtk_widget_set_size_request (child, width, height);
  gtk_widget_show (child);
  return child;
}

uint32_t
window_pixel (GtkWidget *toplevel, gint x, gint y)
{
  GdkPixmap *pixmap = gtk_widget_get_snapshot (toplevel, nullptr);
  if (!pixmap)
    return 0xffffffffu;
  gint width = 0, height = 0;
  gdk_drawable_get_size (pixmap, &width, &height);
  GdkPixbuf *pixbuf = nullptr;
  if (x >= 0 && y >= 0 && x < width && y < height)
    pixbuf = gdk_pixbuf_get_from_drawable (nullptr, pixmap, gtk_widget_get_colormap (toplevel),
                                           x, y, 0, 0, 1, 1);
  g_object_unref (pixmap);
  if (!pixbuf)
    return 0xffffffffu;
  const guchar *p = gdk_pixbuf_get_pixels (pixbuf);
  uint32_t value = (uint32_t (p[0]) << 16) | (uint32_t (p[1]) << 8) | p[2];
  g_object_unref (pixbuf);
  return value;
}

gboolean
send_button_event (GtkWidget *widget, GdkEventType type, guint button, guint state)
{
  GdkEvent *event = gdk_event_new (type);
  GdkWindow *window = widget->window;
  if (GTK_IS_BUTTON (widget) && GTK_BUTTON (widget)->event_window)
    window = GTK_BUTTON (widget)->event_window;
  event->button.window = window ? GDK_WINDOW (g_object_ref (window)) : nullptr;
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = 1;
  event->button.y = 1;
  event->button.state = state;
  event->button.button = button;
  event->button.device = gdk_device_get_core_pointer ();
  gboolean handled = gtk_widget_event (widget, event);
  gdk_event_free (event);
  return handled;
}

void
put_click (GdkWindow *window, gint x, gint y, guint state)
{
  for (GdkEventType type : { GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE })
    {
      GdkEvent *event = gdk_event_new (type);
      event->button.window = GDK_WINDOW (g_object_ref (window));
      event->button.send_event = TRUE;
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = x;
      event->button.y = y;
      event->button.state = state;
      event->button.button = 1;
      event->button.device = gdk_device_get_core_pointer ();
      gdk_event_put (event);
      gdk_event_free (event);
    }
  process_events ();
}

void
send_key (GtkWidget *widget, guint keyval, guint state)
{
  for (GdkEventType type : { GDK_KEY_PRESS, GDK_KEY_RELEASE })
    {
      GdkEvent *event = gdk_event_new (type);
      event->key.window = GDK_WINDOW (g_object_ref (gtk_widget_get_toplevel (widget)->window));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.state = state;
      event->key.keyval = keyval;
      GdkKeymapKey *keys = nullptr;
      gint n_keys = 0;
      if (gdk_keymap_get_entries_for_keyval (nullptr, keyval, &keys, &n_keys) && n_keys > 0)
        event->key.hardware_keycode = guint16 (keys[0].keycode);
      g_free (keys);
      gtk_widget_event (widget, event);
      gdk_event_free (event);
    }
}

GtkWidget *
find_widget (GtkWidget *root, GType type)
{
  return vesk_test::first_widget (root, [type] (GtkWidget *w) { return G_TYPE_CHECK_INSTANCE_TYPE (w, type); });
}

GtkWidget *
find_button (GtkWidget *root, const std::string &label)
{
  return vesk_test::first_widget (root, [&label] (GtkWidget *w) {
    if (!GTK_IS_BUTTON (w))
      return false;
    const gchar *text = gtk_button_get_label (GTK_BUTTON (w));
    return text && label == text;
  });
}

void
ensure_contexts ()
{
  static bool done = false;
  if (!done)
    {
      vimage_init ();
      context_manager_init ();
      done = true;
    }
}

gboolean
send_delete (GtkWidget *window)
{
  GdkEvent *event = gdk_event_new (GDK_DELETE);
  event->any.window = GDK_WINDOW (g_object_ref (window->window));
  event->any.send_event = TRUE;
  gboolean handled = gtk_widget_event (window, event);
  gdk_event_free (event);
  return handled;
}

// Writes a GNU message catalogue (magic, revision, count, the two tables of
// length and offset, no hash table, the strings) with sorted originals.
void
install_test_catalogue (const std::string &folder, const std::vector<std::string> &texts)
{
  std::vector<std::pair<std::string, std::string>> entries;
  entries.push_back ({ "", "Content-Type: text/plain; charset=UTF-8\n" });
  for (const std::string &t : texts)
    entries.push_back ({ t, translated (t) });
  std::sort (entries.begin (), entries.end ());

  const uint32_t n = uint32_t (entries.size ());
  const uint32_t originals = 28, translations = originals + 8 * n;
  uint32_t offset = translations + 8 * n;
  std::vector<uint32_t> header = { 0x950412de, 0, n, originals, translations, 0, offset };
  std::vector<uint32_t> tables;
  std::string strings;
  for (int pass = 0; pass < 2; pass++)
    for (const auto &e : entries)
      {
        const std::string &s = pass == 0 ? e.first : e.second;
        tables.push_back (uint32_t (s.size ()));
        tables.push_back (offset + uint32_t (strings.size ()));
        strings += s;
        strings += '\0';
      }

  std::string dir = folder + "/xx/LC_MESSAGES";
  g_mkdir_with_parents (dir.c_str (), 0755);
  FILE *f = std::fopen ((dir + "/vesk.mo").c_str (), "wb");
  if (!f)
    return;
  std::fwrite (header.data (), 4, header.size (), f);
  std::fwrite (tables.data (), 4, tables.size (), f);
  std::fwrite (strings.data (), 1, strings.size (), f);
  std::fclose (f);
}

std::string
translated (const std::string &text)
{
  return "xx:" + text;
}

} // namespace widget_test
