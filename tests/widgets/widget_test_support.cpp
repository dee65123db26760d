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
#include <string>
#include <utility>
#include <vector>

namespace widget_test {

// Does not block: each pass handles work that is already pending. It returns only when nothing is
// left, so an idle handler that stays installed would keep it running for ever.
void
process_events ()
{
  while (gtk_events_pending ())
    gtk_main_iteration_do (FALSE);
}

// GTK itself holds the reference to a toplevel, so the pointer is kept without one and the window
// is ended by destroying it. Code using the object must not destroy the window first.
Toplevel::Toplevel () : window_ (gtk_window_new (GTK_WINDOW_TOPLEVEL))
{
}

Toplevel::~Toplevel ()
{
  gtk_widget_destroy (window_);
  // Lets the events and idle work left by the destruction run now rather than in the middle of the
  // next test.
  process_events ();
}

void
Toplevel::show_and_wait ()
{
  gtk_widget_show_all (window_);
  // Mapping is confirmed by events from the server, so the main loop has to run before drawing
  // makes sense.
  wait_for ([this] { return gtk_widget_get_mapped (window_); });
  // Draws the waiting exposures at once, sends the requests to the server and waits for it, then
  // handles what came back. In another order, a caller could go on before the drawing had reached
  // the server.
  gdk_window_process_all_updates ();
  gdk_flush ();
  process_events ();
}

Owned::Owned (GtkWidget *widget) : widget_ (widget)
{
  // A floating reference becomes ours; a widget that is already owned gains one more. Either way
  // exactly one reference has to be given back in the destructor.
  g_object_ref_sink (widget_);
}

Owned::~Owned ()
{
  // Destroying first takes the widget out of its parent and makes others drop their references.
  // Our own reference keeps the memory valid until the line after it.
  gtk_widget_destroy (widget_);
  g_object_unref (widget_);
}

// The descriptor is closed on exec, so a programme started while the lock is held does not inherit
// it and keep the lock alive. If the file cannot be opened, fd_ is negative and the test goes on
// without a lock.
PointerGrabLock::PointerGrabLock ()
  : fd_ (open (VESK_BINARY_DIR "/widget-pointer-grab.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644))
{
  // The call blocks until the present holder lets go. A signal can interrupt the wait, in which
  // case it is tried again; another error ends the loop without the lock.
  if (fd_ >= 0)
    while (flock (fd_, LOCK_EX) != 0 && errno == EINTR)
      ;
}

PointerGrabLock::~PointerGrabLock ()
{
  // The server has dropped the grab before the next holder asks for one.
  gdk_display_sync (gdk_display_get_default ());
  // Closing the only descriptor of this open file gives up the lock, so it must come after the
  // synchronisation above.
  if (fd_ >= 0)
    close (fd_);
}

// A drawing area has no size of its own to ask for, so the request set here is the one a container
// sees. The widget is answered floating, for a container or an Owned to take over.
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
  // Failure is answered as 0xffffffff, which lies outside the range of 0xRRGGBB and so never
  // equals a real colour.
  if (!pixmap)
    return 0xffffffffu;
  gint width = 0, height = 0;
  gdk_drawable_get_size (pixmap, &width, &height);
  GdkPixbuf *pixbuf = nullptr;
  // Reading outside the pixmap would be an error at the X server, so a point beyond the edge
  // leaves pixbuf null and ends in the failure value.
  if (x >= 0 && y >= 0 && x < width && y < height)
    pixbuf = gdk_pixbuf_get_from_drawable (nullptr, pixmap, gtk_widget_get_colormap (toplevel),
                                           x, y, 0, 0, 1, 1);
  g_object_unref (pixmap);
  if (!pixbuf)
    return 0xffffffffu;
  const guchar *p = gdk_pixbuf_get_pixels (pixbuf);
  // Only one pixel was fetched, so no row stride is needed. Bytes 0x12, 0x34, 0x56 give 0x123456.
  uint32_t value = (uint32_t (p[0]) << 16) | (uint32_t (p[1]) << 8) | p[2];
  g_object_unref (pixbuf);
  return value;
}

gboolean
send_button_event (GtkWidget *widget, GdkEventType type, guint button, guint state)
{
  GdkEvent *event = gdk_event_new (type);
  GdkWindow *window = widget->window;
  // A GtkButton draws on its parent's window and receives input on a separate event window, so the
  // event names that one, as a real click would.
  if (GTK_IS_BUTTON (widget) && GTK_BUTTON (widget)->event_window)
    window = GTK_BUTTON (widget)->event_window;
  // Freeing the event releases its window, so the event needs a reference of its own. An
  // unrealised widget has no window and the field stays null.
  event->button.window = window ? GDK_WINDOW (g_object_ref (window)) : nullptr;
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = 1;
  event->button.y = 1;
  event->button.state = state;
  event->button.button = button;
  event->button.device = gdk_device_get_core_pointer ();
  // Delivers the event straight to the widget, past the queue and any grabs. The handlers have run
  // by the time this returns, and the answer tells whether one of them stopped the event.
  gboolean handled = gtk_widget_event (widget, event);
  gdk_event_free (event);
  return handled;
}

// Unlike send_button_event, this goes through GDK's queue, so grabs and the usual choice of the
// receiving widget apply. Both events carry the same modifier state, and both are queued before
// either is dispatched.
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
      // The queue takes its own copy, so the event made here is still ours to free.
      gdk_event_put (event);
      gdk_event_free (event);
    }
  // Dispatches the pair now; when the function returns, the click has been handled.
  process_events ();
}

// The toplevel must be realised, because its window is named in the event. The events go to the
// widget itself, not through the toplevel's key handling, and the widget has to survive the press,
// since the release is sent to it too.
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
      // GTK looks up key bindings by hardware keycode, so the value alone would not trigger them.
      // The first key that produces the value is used; with none on the keymap, the keycode stays
      // 0.
      if (gdk_keymap_get_entries_for_keyval (nullptr, keyval, &keys, &n_keys) && n_keys > 0)
        event->key.hardware_keycode = guint16 (keys[0].keycode);
      g_free (keys);
      gtk_widget_event (widget, event);
      gdk_event_free (event);
    }
}

// Adds one line to out for each shortfall found, then goes down into the children. An unmapped
// widget ends the descent, so hidden parts and notebook pages that are not on top are not
// reported.
static void
collect_cut (GtkWidget *widget, std::string &out)
{
  if (!gtk_widget_get_mapped (widget))
    return;
  const GtkAllocation &given = widget->allocation;
  GtkRequisition asked;
  // Compares what the widget was given with what it asks for; the kinds of widget below that can
  // scroll or hold many cells need a closer look than this one number.
  gtk_widget_size_request (widget, &asked);
  const char *type = G_OBJECT_TYPE_NAME (widget);
  auto report = [&] (const std::string &what, int has, int wants) {
    out += std::string (type) + " " + what + ": " + std::to_string (has) + " of "
           + std::to_string (wants) + "\n";
  };
  if (GTK_IS_LABEL (widget) && given.width < asked.width)
    report (std::string ("\"") + gtk_label_get_text (GTK_LABEL (widget)) + "\"", given.width,
            asked.width);
  if (GTK_IS_CLIST (widget))
    {
      GtkCList *list = GTK_CLIST (widget);
      for (int column = 0; column < list->columns; column++)
        {
          const GtkCListColumn &c = list->column[column];
          // The optimal width covers both the cells and the title button. When the button decides
          // it, 7 pixels of insets are taken off: a button asking for 57 needs a column of 50.
          int needs = gtk_clist_optimal_column_width (list, column);
          // A title's button spans its column and the column's insets (one
          // pixel of spacing, three on either side).
          if (GTK_CLIST_SHOW_TITLES (list) && c.button && needs == c.button->requisition.width)
            needs -= 1 + 2 * 3;
          if (c.visible && c.width < needs)
            report ("column " + std::to_string (column), c.width, needs);
        }
      if (given.width < asked.width)
        report ("width", given.width, asked.width);
    }
  if (GTK_IS_TREE_VIEW (widget))
    {
      // Each shown row's cells end inside the tree, whatever size the tree
      // was asked to have.
      GtkTreeView *tree = GTK_TREE_VIEW (widget);
      GtkTreeModel *model = gtk_tree_view_get_model (tree);
      GdkRectangle visible;
      gtk_tree_view_get_visible_rect (tree, &visible);
      // The callback is a C function pointer, so the lambda may not capture; what it needs travels
      // through this struct. Reporting is done after the walk, from the rows collected in it.
      struct Walk
      {
        GtkTreeView *tree;
        int visible_width;
        std::vector<std::pair<std::string, int>> cut;
      } walk { tree, visible.width, {} };
      if (model)
        gtk_tree_model_foreach (
          model,
          [] (GtkTreeModel *model, GtkTreePath *path, GtkTreeIter *iter, gpointer data) -> gboolean {
            Walk *walk = static_cast<Walk *> (data);
            // Works on a copy, since moving up changes the path. A top row such as 2 leaves an
            // empty parent of depth 0 and counts as shown; 2:0 counts only while row 2 is
            // expanded.
            GtkTreePath *parent = gtk_tree_path_copy (path);
            const bool shown = !gtk_tree_path_up (parent) || gtk_tree_path_get_depth (parent) == 0
                               || gtk_tree_view_row_expanded (walk->tree, parent);
            gtk_tree_path_free (parent);
            // FALSE means go on with the walk, so a row under a collapsed parent is skipped
            // without ending it.
            if (!shown)
              return FALSE;
            GList *columns = gtk_tree_view_get_columns (walk->tree);
            for (GList *c = columns; c; c = c->next)
              {
                GtkTreeViewColumn *column = GTK_TREE_VIEW_COLUMN (c->data);
                // The renderers are shared by all rows and must be loaded with this row's values
                // before they are measured.
                gtk_tree_view_column_cell_set_cell_data (column, model, iter, FALSE, FALSE);
                int width = 0;
                gtk_tree_view_column_cell_get_size (column, nullptr, nullptr, nullptr, &width,
                                                    nullptr);
                GdkRectangle cell;
                gtk_tree_view_get_cell_area (walk->tree, path, column, &cell);
                // The cell's start includes what lies to its left. A cell at 40 that needs 70 ends
                // at 110, and is reported when only 100 are visible.
                if (cell.x + width > walk->visible_width)
                  {
                    char *text = gtk_tree_path_to_string (path);
                    walk->cut.emplace_back (text, cell.x + width);
                    g_free (text);
                  }
              }
            // The list was made for us; the columns in it still belong to the tree.
            g_list_free (columns);
            return FALSE;
          },
          &walk);
      for (const auto &[row, needs] : walk.cut)
        report ("row " + row, visible.width, needs);
    }
  if (GTK_IS_TEXT_VIEW (widget))
    {
      GtkTextView *view = GTK_TEXT_VIEW (widget);
      GdkRectangle visible;
      gtk_text_view_get_visible_rect (view, &visible);
      GtkTextIter line;
      gtk_text_buffer_get_start_iter (gtk_text_view_get_buffer (view), &line);
      // The body runs before the first step forward, so an empty buffer and a last line without a
      // newline are also looked at.
      do
        {
          GtkTextIter end = line;
          // On an iterator that already stands at a line's end, the move would run on to the end
          // of the next line and measure the wrong one, which is what happens with empty lines.
          if (!gtk_text_iter_ends_line (&end))
            gtk_text_iter_forward_to_line_end (&end);
          GdkRectangle at;
          // The end's x position is the right edge of the text. On a wrapped line it belongs to
          // the last piece, so wrapping text is not reported for its full length.
          gtk_text_view_get_iter_location (view, &end, &at);
          if (at.x > visible.width)
            report ("line " + std::to_string (gtk_text_iter_get_line (&line)), visible.width,
                    at.x);
        }
      while (gtk_text_iter_forward_line (&line));
    }
  if (GTK_IS_CONTAINER (widget))
    {
      GList *children = gtk_container_get_children (GTK_CONTAINER (widget));
      for (GList *l = children; l; l = l->next)
        collect_cut (GTK_WIDGET (l->data), out);
      g_list_free (children);
    }
}

std::string
cut_content (GtkWidget *window)
{
  // A window that grew waits for the server's answer before it lays its
  // content out again.
  std::string out;
  // Repeats the check until nothing is cut or the wait runs out. Each try starts from an empty
  // string, so only the findings of the last one are answered. The window has to be shown
  // beforehand: one that is never mapped also ends with an empty string.
  wait_for ([window, &out] {
    out.clear ();
    if (gtk_widget_get_mapped (window))
      collect_cut (window, out);
    return gtk_widget_get_mapped (window) && out.empty ();
  });
  return out;
}

GtkWidget *
find_widget (GtkWidget *root, GType type)
{
  // The check accepts derived types too, so asking for a base class finds the first widget of any
  // of its subclasses.
  return vesk_test::first_widget (root, [type] (GtkWidget *w) { return G_TYPE_CHECK_INSTANCE_TYPE (w, type); });
}

GtkWidget *
find_button (GtkWidget *root, const std::string &label)
{
  return vesk_test::first_widget (root, [&label] (GtkWidget *w) {
    if (!GTK_IS_BUTTON (w))
      return false;
    // Buttons built around a child of their own can have no label text, hence the null check. The
    // comparison is exact, and a mnemonic underscore counts as part of the label.
    const gchar *text = gtk_button_get_label (GTK_BUTTON (w));
    return text && label == text;
  });
}

void
ensure_contexts ()
{
  // Each test may call this; the flag makes later calls do nothing, so neither initialisation is
  // run a second time.
  static bool done = false;
  if (!done)
    {
      vimage_init ();
      context_manager_init ();
      done = true;
    }
}

// The window must be realised. Since the event bypasses GTK's main dispatcher, which destroys a
// window whose close request nobody handled, the window survives an answer of FALSE here and only
// the answer tells the cases apart.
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
  // With no hash table in the file, gettext finds a text by binary search, which works only on
  // sorted originals. Sorting pairs keeps each translation with its original.
  std::sort (entries.begin (), entries.end ());

  const uint32_t n = uint32_t (entries.size ());
  // The header has seven words of 4 bytes, 28 in all, and a table takes 8 bytes an entry. Two
  // texts and the header entry make n = 3: originals at 28, translations at 52, strings from 76.
  const uint32_t originals = 28, translations = originals + 8 * n;
  uint32_t offset = translations + 8 * n;
  // Written in the machine's own byte order; a reader recognises the order by the magic number.
  std::vector<uint32_t> header = { 0x950412de, 0, n, originals, translations, 0, offset };
  std::vector<uint32_t> tables;
  std::string strings;
  // The first pass fills the table of originals, the second that of translations. Both go through
  // the entries in the same order, as an original and its translation are matched by their index.
  for (int pass = 0; pass < 2; pass++)
    for (const auto &e : entries)
      {
        const std::string &s = pass == 0 ? e.first : e.second;
        // The length leaves out the closing zero byte, though the byte is stored. The offset is
        // taken before the string is appended, so it points to its first character.
        tables.push_back (uint32_t (s.size ()));
        tables.push_back (offset + uint32_t (strings.size ()));
        strings += s;
        strings += '\0';
      }

  // gettext looks for language, LC_MESSAGES, then the domain's file, so this catalogue is found
  // only for the language "xx" and the domain "vesk".
  std::string dir = folder + "/xx/LC_MESSAGES";
  g_mkdir_with_parents (dir.c_str (), 0755);
  FILE *f = std::fopen ((dir + "/vesk.mo").c_str (), "wb");
  // A failure is not reported here; labels then stay untranslated and the tests that compare them
  // fail.
  if (!f)
    return;
  std::fwrite (header.data (), 4, header.size (), f);
  std::fwrite (tables.data (), 4, tables.size (), f);
  std::fwrite (strings.data (), 1, strings.size (), f);
  std::fclose (f);
}

// Used both to write the catalogue and to state what tests expect, so the two cannot drift apart.
// It does not consult the catalogue: a text missing from the list gets the prefix here but not in
// the programme.
std::string
translated (const std::string &text)
{
  return "xx:" + text;
}

} // namespace widget_test
