// File selection entry: cleaning and accepting the typed name, the
// existence icon in file and folder mode, and the browse dialog it opens,
// relabels, reads back and hides.

#include "widgets/vesk_file_selection.h"
#include "widget_test_support.h"

#include "support/test_support.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>

using widget_test::translated;

namespace {

// Counts "filename_changed" emissions and keeps the name the widget gives out during the latest
// one. The handler stores this struct's address, so the struct must stay where it is for as long
// as the connected signal can fire.
struct ChangeCounter
{
  int count = 0;
  std::string last;

  void connect (GtkWidget *gfs)
  {
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast. The struct travels as user data.
    g_signal_connect (gfs, "filename_changed", G_CALLBACK (+[] (GtkWidget *w, gpointer data) {
                        auto *self = static_cast<ChangeCounter *> (data);
                        self->count++;
                        // Asking the widget during the emission shows that the new name is already
                        // in place when handlers run. The returned string belongs to the caller,
                        // so it is copied into last and then freed.
                        gchar *name = vesk_file_selection_get_filename (w);
                        self->last = name;
                        g_free (name);
                      }),
                      this);
  }
};

// Reads the inner entry rather than the widget's getter, so a test can tell that the cleaned text
// was also written back where the user sees it.
std::string
entry_text (GtkWidget *gfs)
{
  return gtk_entry_get_text (GTK_ENTRY (VESK_FILE_SELECTION (gfs)->entry));
}

void
type_and_activate (GtkWidget *gfs, const char *text)
{
  // Setting the text is only typing. The activation stands for the Enter key and is what makes the
  // widget accept the name.
  GtkWidget *entry = VESK_FILE_SELECTION (gfs)->entry;
  gtk_entry_set_text (GTK_ENTRY (entry), text);
  gtk_widget_activate (entry);
}

TEST (FileSelection, AcceptedNamesAreCleaned)
{
  // The third argument chooses folder mode and the fourth turns the existence check off. The
  // widget is never put in a window here, so cleaning has to work unrealised.
  widget_test::Owned gfs (vesk_file_selection_new ("Folder", "", TRUE, FALSE));
  ChangeCounter changes;
  changes.connect (gfs.get ());

  struct Case { const char *typed, *accepted; };
  // Outer blanks and tabs go first, then trailing slashes: "  /usr/share//  " becomes
  // "/usr/share//" and then "/usr/share". A name of slashes alone keeps one, since an empty name
  // would no longer mean the root. Blanks inside a name stay.
  const Case cases[] = {
    { "  /usr/share//  ", "/usr/share" },
    { "/", "/" },
    { "///", "/" },
    { "  ", "" },
    { "relative/dir/", "relative/dir" },
    { "\tname with inner  blanks ", "name with inner  blanks" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.typed);
      // The cases share one widget, so the count is compared with its value before the step. "/"
      // followed by "///" gives the same name twice and must still emit the second time.
      const int before = changes.count;
      type_and_activate (gfs.get (), c.typed);
      EXPECT_EQ (entry_text (gfs.get ()), c.accepted);
      EXPECT_EQ (changes.count, before + 1);
      EXPECT_EQ (changes.last, c.accepted);
      // GTK editable positions count characters, not bytes, hence the UTF-8 length. The cursor
      // must end up behind the cleaned text.
      EXPECT_EQ (gtk_editable_get_position (GTK_EDITABLE (VESK_FILE_SELECTION (gfs.get ())->entry)),
                 gint (g_utf8_strlen (c.accepted, -1)));
    }

  // Setting the name from code goes through the same cleaning and emits once: six cases plus this
  // call make seven.
  vesk_file_selection_set_filename (gfs.get (), "/tmp/");
  EXPECT_EQ (changes.last, "/tmp");
  EXPECT_EQ (changes.count, int (std::size (cases)) + 1);
}

TEST (FileSelection, ConstructionAndFocusOutAnnounceTheName)
{
  // The constructor accepts the first name, which emits once.
  static int emitted = 0;
  // The hook lambda captures nothing and so needs a static counter. The reset lets the test be
  // repeated in one process.
  emitted = 0;
  // GObject signals are registered when the class is initialised. Without this step the lookup
  // could return 0 if no file selection had been created before.
  g_type_class_unref (g_type_class_ref (VESK_TYPE_FILE_SELECTION));
  guint signal_id = g_signal_lookup ("filename_changed", VESK_TYPE_FILE_SELECTION);
  ASSERT_NE (signal_id, 0u);
  // No handler can be connected before the constructor returns, so an emission hook, which sees
  // the signal on all instances, catches the one made inside it. Returning TRUE keeps the hook
  // installed.
  gulong hook = g_signal_add_emission_hook (
    signal_id, 0, [] (GSignalInvocationHint *, guint, const GValue *, gpointer) -> gboolean {
      emitted++;
      return TRUE;
    },
    nullptr, nullptr);
  // The counter outlives the window: destroying a focused entry leaves it.
  ChangeCounter changes;
  widget_test::Toplevel top;
  GtkWidget *gfs = vesk_file_selection_new ("Folder", " /tmp/ ", TRUE, FALSE);
  // Removed at once, so that the counter holds emissions from the construction only.
  g_signal_remove_emission_hook (signal_id, hook);
  EXPECT_EQ (emitted, 1);
  EXPECT_EQ (entry_text (gfs), "/tmp");

  gtk_container_add (GTK_CONTAINER (top.widget ()), gfs);
  top.show_and_wait ();
  changes.connect (gfs);

  // Leaving the entry announces the name even when it did not change, and
  // lets the entry finish its own focus handling.
  GtkWidget *entry = VESK_FILE_SELECTION (gfs)->entry;
  // The entry has its own GdkWindow only after realisation, hence the wait above. Freeing the
  // event drops a reference on its window, so the event must be given one of its own.
  GdkEvent *event = gdk_event_new (GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW (g_object_ref (entry->window));
  event->focus_change.in = FALSE;
  gtk_widget_event (entry, event);
  gdk_event_free (event);
  EXPECT_EQ (changes.count, 1);
  EXPECT_EQ (changes.last, "/tmp");

  vesk_test::LogCapture log;
  // A null widget logs a failed assertion but still yields an allocated empty string, so callers
  // can free the result without a special case.
  gchar *none = vesk_file_selection_get_filename (nullptr);
  EXPECT_STREQ (none, "");
  g_free (none);
  EXPECT_TRUE (log.contains ("assertion `gfs != NULL' failed."));
  // A valid widget of the wrong type must be turned away by the type check, not just null.
  vesk_file_selection_set_filename (top.widget (), "x");
  EXPECT_TRUE (log.contains ("assertion `VESK_IS_FILE_SELECTION (gfs)' failed."));
}

TEST (FileSelection, ExistenceIcon)
{
  vesk_test::TempDir dir;
  const std::string file = dir.write ("picture.kel", "data");

  struct Case { gboolean dir_only; std::string name; bool exists; };
  // "Exists" means an entry of the kind the mode asks for: a folder fails in file mode and a file
  // fails in folder mode. The trailing slash in the last case does not change the answer.
  const Case cases[] = {
    { TRUE, dir.path (), true },
    { TRUE, file, false },
    { TRUE, dir.file ("missing"), false },
    { FALSE, file, true },
    { FALSE, dir.path (), false },
    { FALSE, dir.path () + "/", false },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name + (c.dir_only ? " (folder mode)" : " (file mode)"));
      widget_test::Toplevel top;
      GtkWidget *gfs = vesk_file_selection_new ("Folder", c.name.c_str (), c.dir_only, TRUE);
      auto *self = VESK_FILE_SELECTION (gfs);
      EXPECT_EQ (self->file_exists, nullptr) << "the icon comes at realisation";
      gtk_container_add (GTK_CONTAINER (top.widget ()), gfs);
      top.show_and_wait ();
      ASSERT_NE (self->file_exists, nullptr);
      // Comparing pointers is enough, because the image is switched between two pixbufs that the
      // widget itself holds.
      EXPECT_EQ (gtk_image_get_pixbuf (GTK_IMAGE (self->file_exists)),
                 c.exists ? self->yes_pixbuf : self->no_pixbuf);
      EXPECT_EQ (gdk_pixbuf_get_width (self->yes_pixbuf), 18);

      // Typing another name updates it.
      if (c.exists)
        {
          // Only a case that began with the "yes" icon can show the change to "no".
          type_and_activate (gfs, dir.file ("missing").c_str ());
          EXPECT_EQ (gtk_image_get_pixbuf (GTK_IMAGE (self->file_exists)), self->no_pixbuf);
        }
    }

  // Without checking there is no icon.
  widget_test::Toplevel top;
  GtkWidget *gfs = vesk_file_selection_new ("Folder", dir.path ().c_str (), TRUE, FALSE);
  gtk_container_add (GTK_CONTAINER (top.widget ()), gfs);
  top.show_and_wait ();
  EXPECT_EQ (VESK_FILE_SELECTION (gfs)->file_exists, nullptr);
}

TEST (FileSelection, BrowseDialog)
{
  vesk_test::TempDir dir;
  dir.write ("picture.kel", "data");
  g_mkdir (dir.file ("sub").c_str (), 0755);

  ChangeCounter changes;
  widget_test::Toplevel top;
  // The title and starting name are given here. The counter is connected after showing, so it
  // misses the construction and counts what the dialog causes.
  GtkWidget *gfs = vesk_file_selection_new ("Choose a folder", dir.path ().c_str (), TRUE, TRUE);
  auto *self = VESK_FILE_SELECTION (gfs);
  gtk_container_add (GTK_CONTAINER (top.widget ()), gfs);
  top.show_and_wait ();
  changes.connect (gfs);

  gtk_button_clicked (GTK_BUTTON (self->browse_button));
  ASSERT_TRUE (GTK_IS_FILE_SELECTION (self->file_selection));
  auto *fs = GTK_FILE_SELECTION (self->file_selection);
  EXPECT_TRUE (gtk_widget_get_visible (self->file_selection));
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (fs)), "Choose a folder");
  EXPECT_EQ (std::string (gtk_button_get_label (GTK_BUTTON (fs->ok_button))), translated ("Select"));
  EXPECT_EQ (std::string (gtk_button_get_label (GTK_BUTTON (fs->cancel_button))),
             translated ("Close"));
  EXPECT_FALSE (gtk_widget_get_visible (fs->fileop_del_file));
  // The list sits inside a container, and it is that parent that folder mode hides along with the
  // file buttons.
  EXPECT_FALSE (gtk_widget_get_visible (gtk_widget_get_parent (fs->file_list)));

  // "Select" copies the dialog's name into the entry and keeps it open.
  gtk_file_selection_set_filename (fs, (dir.file ("sub") + "/").c_str ());
  gtk_button_clicked (GTK_BUTTON (fs->ok_button));
  EXPECT_EQ (entry_text (gfs), dir.file ("sub"));
  EXPECT_EQ (changes.count, 1);
  EXPECT_EQ (gtk_image_get_pixbuf (GTK_IMAGE (self->file_exists)), self->yes_pixbuf);
  EXPECT_TRUE (gtk_widget_get_visible (self->file_selection));

  // Accepting a typed name moves the dialog along.
  type_and_activate (gfs, dir.path ().c_str ());
  EXPECT_EQ (std::string (gtk_file_selection_get_filename (fs)), dir.path ());

  // "Close" and the window manager's close hide it; browsing again shows
  // the same dialog.
  gtk_button_clicked (GTK_BUTTON (fs->cancel_button));
  EXPECT_FALSE (gtk_widget_get_visible (self->file_selection));
  gtk_button_clicked (GTK_BUTTON (self->browse_button));
  // fs still holds the pointer from the first click, so equality proves that no second dialog was
  // built.
  EXPECT_EQ (GTK_WIDGET (fs), self->file_selection);
  EXPECT_TRUE (gtk_widget_get_visible (self->file_selection));
  GdkEvent *event = gdk_event_new (GDK_DELETE);
  event->any.window = GDK_WINDOW (g_object_ref (self->file_selection->window));
  // gtk_widget_event only runs the handlers. In the main loop GTK destroys a window whose delete
  // event returns FALSE, so the TRUE result is what keeps the dialog alive.
  EXPECT_TRUE (gtk_widget_event (self->file_selection, event));
  gdk_event_free (event);
  EXPECT_FALSE (gtk_widget_get_visible (self->file_selection));
  EXPECT_TRUE (GTK_IS_FILE_SELECTION (self->file_selection));

  // Hiding the entry hides the dialog.
  gtk_button_clicked (GTK_BUTTON (self->browse_button));
  ASSERT_TRUE (gtk_widget_get_visible (self->file_selection));
  // The dialog is a separate top-level window. Hiding its owner does not hide it unless the widget
  // passes the hide on.
  gtk_widget_hide (gfs);
  EXPECT_FALSE (gtk_widget_get_visible (self->file_selection));
}

// File mode uses its own fixed title in place of the one passed in, and leaves the file operation
// buttons visible.
TEST (FileSelection, FileModeDialogTitle)
{
  widget_test::Toplevel top;
  GtkWidget *gfs = vesk_file_selection_new ("Unused in file mode", "", FALSE, FALSE);
  gtk_container_add (GTK_CONTAINER (top.widget ()), gfs);
  top.show_and_wait ();
  auto *self = VESK_FILE_SELECTION (gfs);
  gtk_button_clicked (GTK_BUTTON (self->browse_button));
  ASSERT_NE (self->file_selection, nullptr);
  EXPECT_EQ (std::string (gtk_window_get_title (GTK_WINDOW (self->file_selection))),
             translated ("Select File"));
  EXPECT_TRUE (gtk_widget_get_visible (GTK_FILE_SELECTION (self->file_selection)->fileop_del_file));
  // The dialog goes with the entry.
  GtkWidget *dialog = self->file_selection;
  // The weak pointer sets the local variable to null when the dialog goes, so the last check never
  // touches freed memory.
  g_object_add_weak_pointer (G_OBJECT (dialog), reinterpret_cast<gpointer *> (&dialog));
  gtk_widget_destroy (gfs);
  EXPECT_EQ (dialog, nullptr);
}

} // namespace
