// The "Load Image" and "Save Image" dialogs and the overwrite question,
// driven through their widgets: OK, the file list's selection, the
// file-type menus, the question's buttons and the window manager's close.

#include "file_open_save_support.h"

#include "config/errors.h"
#include "app/file_open_dialog.h"
#include "app/file_save_dialog.h"
#include "model/context.h"
#include "support/x_test_main.h"

#include <gdk/gdkx.h>
#include <glib/gstdio.h>
#include <X11/Xutil.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <functional>

namespace {

using file_test::LoadCall;

// Declared ahead because it and find_in_child call each other, one step down the widget tree at a
// time.
void find_widgets (GtkWidget *widget, GType type, std::vector<GtkWidget *> &found);

// Carries the two arguments of the search through the single data pointer that GTK passes to a
// callback. It lives on the stack of find_widgets, which is enough because the walk over the
// children ends before that call returns.
struct Finder
{
  GType type;
  std::vector<GtkWidget *> *found;
};

void find_in_child (GtkWidget *child, gpointer data)
{
  Finder *finder = static_cast<Finder *> (data);
  find_widgets (child, finder->type, *finder->found);
}

// Tests the widget itself first and then goes down into its children, so parents come before what
// they contain. It uses forall rather than foreach because forall also visits a container's
// internal children.
void find_widgets (GtkWidget *widget, GType type, std::vector<GtkWidget *> &found)
{
  if (G_TYPE_CHECK_INSTANCE_TYPE (widget, type))
    found.push_back (widget);
  Finder finder = { type, &found };
  if (GTK_IS_CONTAINER (widget))
    gtk_container_forall (GTK_CONTAINER (widget), find_in_child, &finder);
}

std::vector<GtkWidget *> widgets_of (GtkWidget *root, GType type)
{
  std::vector<GtkWidget *> found;
  find_widgets (root, type, found);
  return found;
}

// Returns the first match in the order of find_widgets, or null. Without a test, the first widget
// of the type is taken, and that may be the root itself.
GtkWidget *find_widget (GtkWidget *root, GType type,
                        const std::function<bool (GtkWidget *)> &test = nullptr)
{
  for (GtkWidget *widget : widgets_of (root, type))
    if (!test || test (widget))
      return widget;
  return nullptr;
}

// The type is checked first, so any widget may be passed. The text must match in full; GTK returns
// it without mnemonic underlines.
bool labelled (GtkWidget *widget, const std::string &text)
{
  return GTK_IS_LABEL (widget) && gtk_label_get_text (GTK_LABEL (widget)) == text;
}

// The label may sit several levels below its button, as it does when the button also shows an
// icon, so the button's whole subtree is searched. The handlers have run when this returns. A
// missing button ends this helper but not the calling test.
void click (GtkWidget *window, const std::string &label)
{
  GtkWidget *button = find_widget (window, GTK_TYPE_BUTTON, [&] (GtkWidget *b) {
    return find_widget (b, GTK_TYPE_LABEL, [&] (GtkWidget *l) { return labelled (l, label); });
  });
  ASSERT_TRUE (button) << label;
  gtk_button_clicked (GTK_BUTTON (button));
}

// The class hint is a property of the X window, so the widget is realized first to have one.
// Without a hint, two empty strings come back.
std::pair<std::string, std::string> class_hint (GtkWidget *window)
{
  gtk_widget_realize (window);
  XClassHint hint;
  if (!XGetClassHint (GDK_WINDOW_XDISPLAY (window->window), GDK_WINDOW_XID (window->window),
                      &hint))
    return {};
  // Xlib allocated both strings: they are copied here and must then be released with XFree.
  std::pair<std::string, std::string> names (hint.res_name, hint.res_class);
  XFree (hint.res_name);
  XFree (hint.res_class);
  return names;
}

// The window manager's close button.
void close_window (GtkWidget *window)
{
  GdkEvent *event = gdk_event_new (GDK_DELETE);
  // Freeing the event drops a reference to its window, so one is taken for it here. Without that,
  // the widget would lose a reference it still counts on.
  event->any.window = GDK_WINDOW (g_object_ref (window->window));
  event->any.send_event = TRUE;
  // Handled before this returns. GTK destroys a window whose delete event nobody claims, so a
  // dialog that is still there afterwards must have claimed it.
  gtk_main_do_event (event);
  gdk_event_free (event);
}

// The file-type menu in the option area (the file selection's own folder
// menu is in no frame).
GtkWidget *file_type_menu (GtkWidget *dialog)
{
  return find_widget (dialog, GTK_TYPE_OPTION_MENU, [] (GtkWidget *w) {
    return gtk_widget_get_ancestor (w, GTK_TYPE_FRAME) != nullptr;
  });
}

// The items of a dialog's file-type menu with their labels ("" for the
// separator).  The option menu shows the chosen item's label in its own
// face.
std::vector<std::pair<GtkWidget *, std::string>> menu_items (GtkWidget *dialog)
{
  std::vector<std::pair<GtkWidget *, std::string>> items;
  GtkWidget *option_menu = file_type_menu (dialog);
  if (!option_menu)
    return items;
  // Needed because the chosen item has given up its label: the option menu has moved it into its
  // own face.
  const int chosen = gtk_option_menu_get_history (GTK_OPTION_MENU (option_menu));
  GList *children = gtk_container_get_children (
    GTK_CONTAINER (gtk_option_menu_get_menu (GTK_OPTION_MENU (option_menu))));
  int index = 0;
  for (GList *l = children; l; l = l->next, index++)
    {
      // With "KEL" chosen in an open dialog's menu, the item at index 2 has no child, and its
      // label is found in the option menu instead. A separator has no child either, but its index
      // is not the chosen one, so it gets the empty text.
      GtkWidget *child = gtk_bin_get_child (GTK_BIN (l->data));
      if (!child && index == chosen)
        child = gtk_bin_get_child (GTK_BIN (option_menu));
      items.emplace_back (GTK_WIDGET (l->data),
                          GTK_IS_LABEL (child) ? gtk_label_get_text (GTK_LABEL (child)) : "");
    }
  // Frees the list nodes; the items in the result are still owned by the menu and are valid while
  // it exists.
  g_list_free (children);
  return items;
}

std::vector<std::string> menu_labels (GtkWidget *dialog)
{
  std::vector<std::string> labels;
  for (const auto &item : menu_items (dialog))
    labels.push_back (item.second);
  return labels;
}

GtkWidget *menu_item (GtkWidget *dialog, const std::string &label)
{
  for (const auto &item : menu_items (dialog))
    if (item.second == label)
      return item.first;
  return nullptr;
}

GtkFileSelection *fs (GtkWidget *dialog)
{
  return GTK_FILE_SELECTION (dialog);
}

std::string entry_text (GtkWidget *dialog)
{
  return gtk_entry_get_text (GTK_ENTRY (fs (dialog)->selection_entry));
}

void set_entry (GtkWidget *dialog, const std::string &text)
{
  gtk_entry_set_text (GTK_ENTRY (fs (dialog)->selection_entry), text.c_str ());
}

// Adds the named rows to the present selection and clears nothing. Names that are not in the list
// are passed over without a failure, so the caller's own expectations have to notice them.
void select_rows (GtkWidget *dialog, const std::vector<std::string> &names)
{
  GtkTreeView *list = GTK_TREE_VIEW (fs (dialog)->file_list);
  GtkTreeModel *model = gtk_tree_view_get_model (list);
  GtkTreeSelection *selection = gtk_tree_view_get_selection (list);
  GtkTreeIter iter;
  for (gboolean more = gtk_tree_model_get_iter_first (model, &iter); more;
       more = gtk_tree_model_iter_next (model, &iter))
    {
      char *text = nullptr;
      // Column 0 holds the file name. The model hands out a copy, which is freed at the end of
      // each turn.
      gtk_tree_model_get (model, &iter, 0, &text, -1);
      if (std::find (names.begin (), names.end (), text) != names.end ())
        gtk_tree_selection_select_iter (selection, &iter);
      g_free (text);
    }
}

class FileDialogs : public file_test::FileOpenSave
{
protected:
  // Runs once for the whole suite, before the first dialog is made. Without a display the suite
  // fails here.
  static void SetUpTestSuite () { ASSERT_TRUE (gtk_init_check (nullptr, nullptr)); }

  void SetUp () override
  {
    FileOpenSave::SetUp ();
    saved_handler_ = current_message_handler;
    // Errors go to the log by default, where LogCapture can find them, and open no window. Tests
    // that want a message box switch this themselves.
    current_message_handler = CONSOLE;
  }

  void TearDown () override
  {
    // The dialogs are made once and then reused, so they are hidden, not destroyed. Either may be
    // null if no test has asked for it yet.
    for (GtkWidget *dialog : { file_open_dialog_window (), file_save_dialog_window () })
      if (dialog)
        gtk_widget_hide (dialog);
    // A test that stops halfway can leave several windows with one title, hence the loop until
    // none is shown.
    for (const char *title : { "File Exists!", "VESK Message" })
      while (GtkWidget *window = vesk_test::shown_window_titled (title))
        gtk_widget_destroy (window);
    current_message_handler = saved_handler_;
    // One test turns the interface on to get a real message box. The value is put back here so
    // that it is restored even if that test fails early.
    run_without_interface = TRUE;
    FileOpenSave::TearDown ();
  }

  // Gives the test's folder a modification time of its own.  The file
  // selection keeps the listings of folders by inode and modification time
  // in seconds, and a folder made in the same second as one removed before
  // may get both.
  void touch_folder ()
  {
    // Static, so the value grows over all the tests of a run: the first folder gets 1000000000,
    // the next 1000000001, and no two share a second.
    static time_t next = 1000000000;
    struct utimbuf times = { next, next };
    next += 1;
    ASSERT_EQ (utime (dir_.path ().c_str (), &times), 0);
  }

  // The open dialog, shown in the test's folder.
  GtkWidget *open_dialog ()
  {
    file_open_dialog (nullptr, nullptr);
    GtkWidget *dialog = file_open_dialog_window ();
    // The slash at the end makes the path name a folder: the dialog shows its contents and the
    // entry is left empty.
    gtk_file_selection_set_filename (fs (dialog), (dir_.path () + "/").c_str ());
    return dialog;
  }

  // The save dialog for the image, naming the file.
  GtkWidget *save_dialog (VeskImage *image, const std::string &name)
  {
    // The image needs a display before the dialog is asked for, since without one the dialog stays
    // hidden.
    show (image);
    file_save_dialog (nullptr, nullptr);
    GtkWidget *dialog = file_save_dialog_window ();
    // Sets both the folder and the entry, so the image will be saved under the given name in the
    // test's folder. The file need not exist.
    gtk_file_selection_set_filename (fs (dialog), dir_.file (name).c_str ());
    return dialog;
  }

  static void ok (GtkWidget *dialog) { gtk_button_clicked (GTK_BUTTON (fs (dialog)->ok_button)); }

  MessageHandlerType saved_handler_ = MESSAGE_BOX;
};

TEST_F (FileDialogs, OpenDialogIsMadeOnceHidesOnCloseAndStartsAfreshWhenShownAgain)
{
  file_open_dialog (nullptr, nullptr);
  GtkWidget *dialog = file_open_dialog_window ();
  ASSERT_TRUE (dialog);
  EXPECT_TRUE (gtk_widget_get_visible (dialog));
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (dialog)), "Load Image");
  EXPECT_EQ (class_hint (dialog), std::make_pair (std::string ("load_image"), std::string ("Vesk")));
  EXPECT_EQ (gtk_tree_selection_get_mode (
               gtk_tree_view_get_selection (GTK_TREE_VIEW (fs (dialog)->file_list))),
             GTK_SELECTION_MULTIPLE);
  EXPECT_EQ (menu_labels (dialog), (std::vector<std::string>{ "Automatic", "", "KEL", "Record" }));
  EXPECT_TRUE (find_widget (dialog, GTK_TYPE_LABEL,
                            [] (GtkWidget *l) { return labelled (l, "Determine file type:"); }));
  GtkWidget *info = find_widget (dialog, GTK_TYPE_LABEL,
                                 [] (GtkWidget *l) { return labelled (l, "No selection."); });
  ASSERT_TRUE (info);
  GtkWidget *preview = gtk_widget_get_ancestor (info, GTK_TYPE_FRAME);
  EXPECT_STREQ (gtk_frame_get_label (GTK_FRAME (preview)), "Preview");
  // Nothing is selected yet, so there is nothing to preview.
  EXPECT_FALSE (gtk_widget_get_sensitive (preview));
  // The menu keeps its own height beside the taller preview.
  GtkWidget *type_menu = file_type_menu (dialog);
  ASSERT_TRUE (type_menu);
  // Sizes are allocated once the window is up, and the X server answers in its own time. This
  // handles events for up to 2000 rounds of about a millisecond, and goes on at once when the menu
  // is mapped.
  for (int i = 0; i < 2000 && !gtk_widget_get_mapped (type_menu); i++)
    {
      while (gtk_events_pending ())
        gtk_main_iteration ();
      g_usleep (1000);
    }
  GtkRequisition asked;
  // What the menu asks for is compared with what it was given. The frame around it has to be more
  // than twice as high, or the test would not show that the menu is kept from stretching.
  gtk_widget_size_request (type_menu, &asked);
  EXPECT_EQ (type_menu->allocation.height, asked.height);
  EXPECT_GT (gtk_widget_get_ancestor (type_menu, GTK_TYPE_FRAME)->allocation.height,
             asked.height * 2);

  // The file-type menu picks the loader and gives the typed name its
  // extension.
  set_entry (dialog, "photo.png");
  // One activation has two effects: the loader is set in the global load_file_proc, and
  // "photo.png" becomes "photo.kel" in the entry.
  gtk_menu_item_activate (GTK_MENU_ITEM (menu_item (dialog, "KEL")));
  EXPECT_EQ (load_file_proc, kel_load_);
  EXPECT_EQ (entry_text (dialog), "photo.kel");
  gtk_menu_item_activate (GTK_MENU_ITEM (menu_item (dialog, "Automatic")));
  EXPECT_EQ (load_file_proc, nullptr);

  // Asked for again while it is up, it stays as it is.
  set_entry (dialog, "typed");
  file_open_dialog (nullptr, nullptr);
  EXPECT_EQ (entry_text (dialog), "typed");

  close_window (dialog);
  ASSERT_EQ (file_open_dialog_window (), dialog) << "closing hides the dialog";
  EXPECT_FALSE (gtk_widget_get_visible (dialog));

  // Made insensitive on purpose, the state a dialog has while a message box holds it, to show that
  // showing it again makes it usable. The text "typed" must be gone as well.
  gtk_widget_set_sensitive (dialog, FALSE);
  file_open_dialog (nullptr, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (dialog));
  EXPECT_TRUE (gtk_widget_get_sensitive (dialog));
  EXPECT_EQ (entry_text (dialog), "");
  EXPECT_EQ (file_open_dialog_window (), dialog);

  click (dialog, "Cancel");
  EXPECT_FALSE (gtk_widget_get_visible (dialog));
}

TEST_F (FileDialogs, OkOpensTheTypedFileAndEveryOtherSelectedRowOnce)
{
  for (const char *name : { "a.rec", "b.rec", "c.rec" })
    dir_.write (name, "x");
  ASSERT_EQ (g_mkdir (dir_.file ("sub").c_str (), 0700), 0);
  // Comes after the files and the folder are made, because each new entry changes the modification
  // time of the folder holding it.
  touch_folder ();
  GtkWidget *dialog = open_dialog ();

  select_rows (dialog, { "a.rec", "b.rec", "c.rec" });
  // Typed after the rows are selected, because GTK puts a selected name into the entry and would
  // overwrite it.
  set_entry (dialog, "b.rec");
  ok (dialog);
  // The typed name comes first, then the other rows in the list's order. "b.rec" is both typed and
  // selected but is loaded once.
  EXPECT_EQ (file_test::load_calls,
             (std::vector<LoadCall>{ { RUN_INTERACTIVE, dir_.file ("b.rec"), "b.rec" },
                                     { RUN_INTERACTIVE, dir_.file ("a.rec"), "a.rec" },
                                     { RUN_INTERACTIVE, dir_.file ("c.rec"), "c.rec" } }));
  EXPECT_EQ (vimage_count (), 3);
  EXPECT_FALSE (gtk_widget_get_visible (dialog));
  EXPECT_TRUE (gtk_widget_get_sensitive (dialog));

  // A folder is entered; nothing opens.
  file_test::load_calls.clear ();
  dialog = open_dialog ();
  set_entry (dialog, "sub");
  ok (dialog);
  // Entering the folder leaves the dialog open with an empty entry, ready for a name inside it.
  EXPECT_TRUE (file_test::load_calls.empty ());
  EXPECT_EQ (std::string (gtk_file_selection_get_filename (fs (dialog))), dir_.file ("sub"));
  EXPECT_EQ (entry_text (dialog), "");
  EXPECT_TRUE (gtk_widget_get_visible (dialog));

  // A name that is no file goes to the handlers as typed.
  set_entry (dialog, "test:remote/pic");
  ok (dialog);
  // Both recorded names are the typed text: no folder is put in front of it, as happens with the
  // files above.
  EXPECT_EQ (file_test::load_calls,
             (std::vector<LoadCall>{ { RUN_INTERACTIVE, "test:remote/pic", "test:remote/pic" } }));

  // Without a typed name OK does nothing.
  file_test::load_calls.clear ();
  dialog = open_dialog ();
  set_entry (dialog, "");
  ok (dialog);
  EXPECT_TRUE (file_test::load_calls.empty ());
  EXPECT_TRUE (gtk_widget_get_visible (dialog));
}

TEST_F (FileDialogs, OpenFailureIsReportedAndTheDialogStaysUsable)
{
  GtkWidget *dialog = open_dialog ();
  set_entry (dialog, "absent.xyz");
  {
    // The capture lasts for this block alone; the second failure is to be looked for in a window.
    vesk_test::LogCapture log;
    ok (dialog);
    EXPECT_TRUE (log.contains ("Open failed: absent.xyz"));
  }
  EXPECT_TRUE (gtk_widget_get_visible (dialog));
  EXPECT_TRUE (gtk_widget_get_sensitive (dialog));

  // With message boxes the box holds the dialog until it is closed.
  current_message_handler = MESSAGE_BOX;
  // Both settings are needed: with the interface off, message_box makes no window and writes to
  // standard error.
  run_without_interface = FALSE;
  // The failed attempt left "absent.xyz" in the entry, so pressing OK again repeats the same
  // failure.
  ok (dialog);
  EXPECT_FALSE (gtk_widget_get_sensitive (dialog));
  GtkWidget *box = vesk_test::shown_window_titled ("VESK Message");
  ASSERT_TRUE (box);
  EXPECT_TRUE (find_widget (box, GTK_TYPE_LABEL,
                            [] (GtkWidget *l) { return labelled (l, "Open failed: absent.xyz"); }));
  click (box, "OK");
  EXPECT_TRUE (gtk_widget_get_sensitive (dialog));
}

TEST_F (FileDialogs, SaveDialogNeedsADisplayAndOffersTheHandlersOfTheImageType)
{
  file_save_dialog (nullptr, nullptr);
  GtkWidget *dialog = file_save_dialog_window ();
  ASSERT_TRUE (dialog);
  EXPECT_FALSE (gtk_widget_get_visible (dialog)) << "no display, no image to save";

  VeskImage *grey = image_with_layer (4, 4, GRAY);
  show (grey);
  file_save_dialog (nullptr, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (dialog));
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (dialog)), "Save Image");
  EXPECT_EQ (class_hint (dialog), std::make_pair (std::string ("save_image"), std::string ("Vesk")));
  EXPECT_EQ (file_save_dialog_image (), grey);
  EXPECT_EQ (menu_labels (dialog),
             (std::vector<std::string>{ "By extension", "", "KEL", "Record" }));
  EXPECT_TRUE (gtk_widget_get_sensitive (menu_item (dialog, "KEL")));
  // The item stays in the menu and is merely insensitive, so the same menu can serve the next
  // image: with the RGB image below it can be chosen again.
  EXPECT_FALSE (gtk_widget_get_sensitive (menu_item (dialog, "Record"))) << "it saves RGB only";
  click (dialog, "Cancel");

  // File/Save of a dirty image without a name asks for one.
  VeskImage *rgb = image_with_layer (4, 4, RGB);
  show (rgb);
  file_save_cmd (nullptr, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (dialog));
  EXPECT_EQ (file_save_dialog_image (), rgb);
  EXPECT_TRUE (gtk_widget_get_sensitive (menu_item (dialog, "Record")));

  // An image closed while the dialog is up is not saved.
  rgb->display_count = 0;
  // Drops the image while the dialog is still up for it. The dialog must notice this by itself and
  // give null for its image, rather than keep a pointer to freed memory.
  g_object_unref (rgb);
  vesk_context_set_display (vesk_context_get_user (), nullptr);
  EXPECT_EQ (file_save_dialog_image (), nullptr);
  gtk_file_selection_set_filename (fs (dialog), dir_.file ("gone.kel").c_str ());
  vesk_test::LogCapture log;
  // With no image left, OK has to report a failure and must not create the file.
  ok (dialog);
  EXPECT_TRUE (log.contains ("Save failed: gone.kel"));
  EXPECT_FALSE (g_file_test (dir_.file ("gone.kel").c_str (), G_FILE_TEST_EXISTS));
}

TEST_F (FileDialogs, SaveDialogSavesANewNameWithTheChosenHandler)
{
  VeskImage *img = image_with_layer (4, 4);
  GtkWidget *dialog = save_dialog (img, "new.kel");
  EXPECT_EQ (entry_text (dialog), "new.kel");
  ok (dialog);
  // The file's first nine characters are compared, which is the length of "vesk kel " with its
  // final blank. They show that the KEL handler wrote the file, whatever follows.
  EXPECT_EQ (vesk_test::read_file (dir_.file ("new.kel")).substr (0, 9), "vesk kel ");
  EXPECT_EQ (img->dirty, 0);
  EXPECT_STREQ (img->filename, dir_.file ("new.kel").c_str ());
  EXPECT_FALSE (gtk_widget_get_visible (dialog));

  // The file-type menu chooses the handler, which the image remembers.
  img->dirty = 1;
  dialog = save_dialog (img, "second.kel");
  // Also changes the extension in the entry, so the file is saved as "second.rec" although the
  // dialog was opened with "second.kel".
  gtk_menu_item_activate (GTK_MENU_ITEM (menu_item (dialog, "Record")));
  EXPECT_EQ (entry_text (dialog), "second.rec");
  ok (dialog);
  ASSERT_EQ (file_test::save_calls.size (), 1u);
  EXPECT_EQ (file_test::save_calls[0].filename, dir_.file ("second.rec"));
  EXPECT_EQ (vesk_image_get_save_proc (img), &record_save_);

  // A failed save keeps the handler the image remembered, its name and
  // its changes.
  img->dirty = 1;
  // The remembered handler is set to a different one from the handler about to be used. Otherwise
  // the check after the failure could not tell "kept" from "replaced".
  vesk_image_set_save_proc (img, kel_save_);
  file_test::save_fails = true;
  dialog = save_dialog (img, "third.rec");
  {
    vesk_test::LogCapture log;
    ok (dialog);
    EXPECT_TRUE (log.contains ("Save failed: third.rec"));
  }
  EXPECT_EQ (vesk_image_get_save_proc (img), kel_save_);
  EXPECT_EQ (img->dirty, 1);
  // Still the name of the last save that worked, not the one just tried.
  EXPECT_STREQ (img->filename, dir_.file ("second.rec").c_str ());
  EXPECT_TRUE (gtk_widget_get_visible (dialog));
  EXPECT_TRUE (gtk_widget_get_sensitive (dialog));

  // "By extension" forgets the choice again.
  file_test::save_fails = false;
  gtk_menu_item_activate (GTK_MENU_ITEM (menu_item (dialog, "By extension")));
  // Set after the menu choice, since activating an item may change the extension in the entry.
  gtk_file_selection_set_filename (fs (dialog), dir_.file ("fourth.kel").c_str ());
  ok (dialog);
  // Null means that no handler is remembered. The file is still written as KEL, so the handler was
  // found from the ".kel" in the name.
  EXPECT_EQ (vesk_image_get_save_proc (img), nullptr);
  EXPECT_EQ (vesk_test::read_file (dir_.file ("fourth.kel")).substr (0, 9), "vesk kel ");
}

TEST_F (FileDialogs, AnExistingNameIsOverwrittenOnlyAfterTheQuestion)
{
  VeskImage *img = image_with_layer (4, 4);
  const std::string existing = dir_.write ("old.kel", "old bytes");
  GtkWidget *dialog = save_dialog (img, "old.kel");

  ok (dialog);
  // The question holds the dialog, so neither its name nor its file type can be changed while the
  // answer is pending.
  EXPECT_FALSE (gtk_widget_get_sensitive (dialog));
  GtkWidget *question = vesk_test::shown_window_titled ("File Exists!");
  ASSERT_TRUE (question);
  EXPECT_EQ (class_hint (question),
             std::make_pair (std::string ("file_exists"), std::string ("Vesk")));
  const std::string asked = existing + " exists, overwrite?";
  EXPECT_TRUE (find_widget (question, GTK_TYPE_LABEL,
                            [&] (GtkWidget *l) { return labelled (l, asked); }));

  // "No", and closing the question, change nothing.
  click (question, "No");
  EXPECT_FALSE (vesk_test::shown_window_titled ("File Exists!"));
  EXPECT_TRUE (gtk_widget_get_sensitive (dialog));
  EXPECT_TRUE (gtk_widget_get_visible (dialog));
  // The answer "No" left the name in the entry, so OK asks the same question again, this time to
  // be closed without an answer.
  ok (dialog);
  close_window (vesk_test::shown_window_titled ("File Exists!"));
  EXPECT_FALSE (vesk_test::shown_window_titled ("File Exists!"));
  EXPECT_TRUE (gtk_widget_get_sensitive (dialog));
  EXPECT_EQ (vesk_test::read_file (existing), "old bytes");
  // The image still counts as changed, because nothing was saved.
  EXPECT_NE (img->dirty, 0);

  ok (dialog);
  click (vesk_test::shown_window_titled ("File Exists!"), "Yes");
  EXPECT_EQ (vesk_test::read_file (existing).substr (0, 9), "vesk kel ");
  EXPECT_EQ (img->dirty, 0);
  EXPECT_FALSE (gtk_widget_get_visible (dialog));
  EXPECT_EQ (file_save_dialog_image (), nullptr);

  // "Yes" saves with the handler chosen in the menu too.
  const std::string other = dir_.write ("other.kel", "other bytes");
  dialog = save_dialog (img, "other.kel");
  // Set directly, not through the menu: choosing "Record" there would turn the name into
  // "other.rec", which does not exist, and no question would be asked.
  save_file_proc = &record_save_;
  ok (dialog);
  click (vesk_test::shown_window_titled ("File Exists!"), "Yes");
  ASSERT_EQ (file_test::save_calls.size (), 1u);
  EXPECT_EQ (file_test::save_calls[0].filename, other);
  // The recording handler notes the call and writes nothing, so the old bytes remain. Had the KEL
  // handler been picked by extension, they would be gone.
  EXPECT_EQ (vesk_test::read_file (other), "other bytes");
  // This global outlives the test, so it is cleared for the steps and tests that follow.
  save_file_proc = nullptr;

  // A folder is entered; anything else that exists is refused.
  dialog = save_dialog (img, "sub");
  // Made after the dialog was given the name: what it is gets decided when OK is pressed, not
  // before.
  ASSERT_EQ (g_mkdir (dir_.file ("sub").c_str (), 0700), 0);
  ok (dialog);
  EXPECT_FALSE (vesk_test::shown_window_titled ("File Exists!"));
  EXPECT_EQ (std::string (gtk_file_selection_get_filename (fs (dialog))), dir_.file ("sub"));

  // A named pipe exists but is neither a regular file nor a folder, so it can be neither
  // overwritten nor entered. It is refused with a message, no question is asked, and the dialog
  // stays usable.
  ASSERT_EQ (mkfifo (dir_.file ("fifo").c_str (), 0600), 0);
  gtk_file_selection_set_filename (fs (dialog), dir_.file ("fifo").c_str ());
  vesk_test::LogCapture log;
  ok (dialog);
  EXPECT_TRUE (log.contains ("fifo is an irregular file ("));
  EXPECT_FALSE (vesk_test::shown_window_titled ("File Exists!"));
  EXPECT_TRUE (gtk_widget_get_sensitive (dialog));
}

} // namespace
