// The module browser: what it shows of a module, and its buttons.  The
// windows are never mapped: everything is driven through the widgets.

#include "app/module_db_browser.h"
#include "module_test_support.h"

#include <gdk/gdkx.h>
#include <X11/Xutil.h>

#include <filesystem>

namespace {

// A browser destroyed with the object.
class Browser
{
public:
  Browser () : dialog_ (module_db_browser_new ())
  {
    // Taking a reference of our own keeps dialog_ a valid object through gtk_widget_destroy, until
    // the destructor's final unref.
    g_object_ref_sink (dialog_);
    // The browser's state hangs on the dialog under this key. It is only borrowed: nothing here
    // frees it, and every accessor below reads through it.
    st_ = static_cast<ModuleBrowser *> (g_object_get_data (G_OBJECT (dialog_), "module_browser"));
  }
  ~Browser ()
  {
    // Destroying comes first, because it closes the window and runs its destroy handlers; dropping
    // our reference alone would not close it.
    gtk_widget_destroy (dialog_);
    g_object_unref (dialog_);
  }
  // A copy would destroy and unref the same dialog a second time.
  Browser (const Browser &) = delete;
  Browser &operator= (const Browser &) = delete;

  GtkWidget *dialog () const { return dialog_; }
  ModuleBrowser *st () const { return st_; }

  // Rows 0 to 4 describe the module itself, row 5 says where it is and row 6 gives its state. The
  // index is not checked, so keep it within 0 to 6.
  std::string value (int row) const
  {
    return gtk_label_get_text (GTK_LABEL (st_->value_labels[row]));
  }
  std::string location () const { return value (5); }
  std::string state () const { return value (6); }
  std::string button () const { return gtk_label_get_text (GTK_LABEL (st_->button_label)); }
  bool button_sensitive () const { return gtk_widget_get_sensitive (st_->button); }
  bool toggle_sensitive () const { return gtk_widget_get_sensitive (st_->autoload_toggle); }
  bool autoload () const
  {
    return gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (st_->autoload_toggle));
  }

  // Gives the records in list order, taken from the user data of each list item. The pointers are
  // only borrowed.
  std::vector<module_info *> rows () const
  {
    std::vector<module_info *> result;
    GList *children = gtk_container_get_children (GTK_CONTAINER (st_->list));
    for (GList *l = children; l; l = l->next)
      result.push_back (static_cast<module_info *> (gtk_object_get_user_data (GTK_OBJECT (l->data))));
    // Frees just the list cells; the items still belong to the list widget.
    g_list_free (children);
    return result;
  }
  // Finds the item by comparing record pointers, so a record without a row leaves the selection as
  // it was.
  void select (module_info *mod) const
  {
    GList *children = gtk_container_get_children (GTK_CONTAINER (st_->list));
    for (GList *l = children; l; l = l->next)
      if (gtk_object_get_user_data (GTK_OBJECT (l->data)) == mod)
        gtk_list_select_child (GTK_LIST (st_->list), GTK_WIDGET (l->data));
    g_list_free (children);
  }
  // Emits "clicked" directly, which needs no pointer event and so works on a window that is never
  // mapped.
  void click () const { gtk_button_clicked (GTK_BUTTON (st_->button)); }
  void refresh () const
  {
    // This is the box around the load button, not a button yet. The refresh button has no field in
    // the state, so it is found as the first child of that box; packing another widget before it
    // would break this helper.
    GtkWidget *refresh = gtk_widget_get_parent (st_->button);
    GList *children = gtk_container_get_children (GTK_CONTAINER (refresh));
    gtk_button_clicked (GTK_BUTTON (children->data));
    g_list_free (children);
  }

private:
  GtkWidget *dialog_;
  ModuleBrowser *st_;
};

// The browser needs the toolkit.  The start-up tests need a process
// without an open display, so only the browser's tests open one.
class ModuleBrowserTest : public ModuleDbTest
{
protected:
  // gtk_init_check reports a missing display by returning FALSE, where gtk_init would end the
  // whole test process.
  static void SetUpTestSuite () { ASSERT_TRUE (gtk_init_check (nullptr, nullptr)); }
};

TEST_F (ModuleBrowserTest, WithoutModulesEverythingIsEmptyAndDisabled)
{
  start ();
  Browser b;

  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (b.dialog ())), "Module DB");
  // Realizing creates the X window without showing it. Before that the dialog's window is null and
  // there is no class hint to read.
  gtk_widget_realize (b.dialog ());
  XClassHint hint;
  // Must be an ASSERT: after a failure the strings in hint would be uninitialised, and the lines
  // below read and free them.
  ASSERT_TRUE (XGetClassHint (GDK_WINDOW_XDISPLAY (b.dialog ()->window),
                              GDK_WINDOW_XID (b.dialog ()->window), &hint));
  EXPECT_STREQ (hint.res_name, "module_db_dialog");
  EXPECT_STREQ (hint.res_class, "Vesk");
  // XGetClassHint allocates both strings and leaves freeing them to the caller.
  XFree (hint.res_name);
  XFree (hint.res_class);

  for (int row = 0; row < 7; row++)
    EXPECT_EQ (b.value (row), "") << row;
  EXPECT_EQ (b.button (), "<No modules>");
  EXPECT_FALSE (b.button_sensitive ());
  EXPECT_FALSE (b.toggle_sensitive ());
  EXPECT_EQ (b.st ()->last_update, nullptr);
}

TEST_F (ModuleBrowserTest, ShowsTheSelectedModule)
{
  start ();
  // Three modules for three cases: noinit fails to load, nounload loads but cannot be unloaded,
  // and good can do both.
  std::string noinit = add ("noinit.dll");
  module_initialize (noinit.c_str ());
  std::string nounload = add ("nounload.dll");
  module_initialize (nounload.c_str ());
  std::string good = add ("good.dll");
  module_initialize (good.c_str ());
  Browser b;

  // Stops here on a wrong count, since the next line indexes the result.
  ASSERT_EQ (b.rows ().size (), 3u);
  EXPECT_EQ (b.rows ()[0], record ("good.dll"));   // newest first, and shown
  EXPECT_EQ (b.st ()->last_update, record ("good.dll"));
  EXPECT_EQ (b.value (0), "Test module good");
  EXPECT_EQ (b.value (1), "The tests");
  EXPECT_EQ (b.value (2), "1.0");
  EXPECT_EQ (b.value (3), "none");
  EXPECT_EQ (b.value (4), "2026-12-21");
  EXPECT_EQ (b.location (), "on disk");
  EXPECT_EQ (b.state (), "ST_LOADED_OK");
  EXPECT_EQ (b.button (), "Unload");
  EXPECT_TRUE (b.button_sensitive ());
  EXPECT_TRUE (b.autoload ());
  EXPECT_TRUE (b.toggle_sensitive ());

  // The module is loaded, so the button reads "Unload", but it is insensitive because this module
  // cannot be unloaded.
  b.select (record ("nounload.dll"));
  EXPECT_EQ (b.st ()->last_update, record ("nounload.dll"));
  EXPECT_EQ (b.button (), "Unload");
  EXPECT_FALSE (b.button_sensitive ());

  // A module that failed to load has no information to show, hence the dashes. Its file is still
  // on disk, so another attempt is offered.
  b.select (record ("noinit.dll"));
  for (int row = 0; row < 5; row++)
    EXPECT_EQ (b.value (row), "--") << row;
  EXPECT_EQ (b.location (), "on disk");
  EXPECT_EQ (b.state (), "ST_MODULE_ERROR (missing module_init() symbol)");
  EXPECT_EQ (b.button (), "Load");
  EXPECT_TRUE (b.button_sensitive ());
}

TEST_F (ModuleBrowserTest, EveryBrowserFollowsLoadAndUnload)
{
  start ();
  std::string good = add ("good.dll");
  module_initialize (good.c_str ());
  Browser first;
  Browser second;
  module_info *mod = record ("good.dll");

  // Only the first browser is clicked, yet both must show the change.
  first.click ();
  EXPECT_EQ (mod->state, ST_UNLOADED_OK);
  // Pointers, because a Browser cannot be copied into the list.
  for (const Browser *b : { &first, &second })
    {
      EXPECT_EQ (b->state (), "ST_UNLOADED_OK");
      EXPECT_EQ (b->button (), "Load");
      EXPECT_TRUE (b->button_sensitive ());
      EXPECT_EQ (b->value (0), "--");
    }

  // Loading again reuses the same record, so mod is still valid here.
  second.click ();
  EXPECT_EQ (mod->state, ST_LOADED_OK);
  EXPECT_EQ (first.state (), "ST_LOADED_OK");
  EXPECT_EQ (first.button (), "Unload");
}

TEST_F (ModuleBrowserTest, AnUnloadThatCompletesLaterDisablesTheButtonMeanwhile)
{
  start ();
  std::string later = add ("later.dll");
  module_initialize (later.c_str ());
  Browser b;
  module_info *mod = record ("later.dll");

  // This module does not finish unloading at once. In between, the button keeps reading "Unload"
  // but is disabled, so a second request cannot be made.
  b.click ();
  EXPECT_EQ (b.state (), "ST_UNLOAD_REQUESTED");
  EXPECT_EQ (b.button (), "Unload");
  EXPECT_FALSE (b.button_sensitive ());

  finish_later_unload (mod);
  run_main_loop ();
  EXPECT_EQ (b.state (), "ST_UNLOADED_OK");
  EXPECT_EQ (b.button (), "Load");
  EXPECT_TRUE (b.button_sensitive ());
}

TEST_F (ModuleBrowserTest, AutoloadToggleMarksTheChoiceForModulerc)
{
  start ();
  std::string good = add ("good.dll");
  module_initialize (good.c_str ());
  Browser b;
  module_info *mod = record ("good.dll");
  int modified = 0;
  // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast. The
  // swapped connection passes &modified as the first argument.
  g_signal_connect_swapped (mod, "modified", G_CALLBACK (+[] (gpointer data) {
                              ++*static_cast<int *> (data);
                            }),
                            &modified);

  // The toggle starts active, so this is a real change: inhibited becomes true and "modified" is
  // emitted once.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (b.st ()->autoload_toggle), FALSE);
  EXPECT_TRUE (mod->inhibited);
  EXPECT_TRUE (modulerc_changed);
  EXPECT_EQ (modified, 1);
  EXPECT_EQ (mod->state, ST_LOADED_OK);   // still loaded until the next start

  // The file is read only after this call, and must then hold the path of the one inhibited
  // module.
  module_db_free ();
  EXPECT_EQ (vesk_test::read_file (modulerc_path ()), "(module-load-inhibit \"" + good + "\")\n");
}

TEST_F (ModuleBrowserTest, RefreshFollowsDeletedFiles)
{
  start ();
  std::string noinit = add ("noinit.dll");
  module_initialize (noinit.c_str ());
  std::string good = add ("good.dll");
  module_initialize (good.c_str ());
  Browser b;
  module_info *loaded = record ("good.dll");

  // A closed module whose file goes disappears; the browser moves on.
  b.select (record ("noinit.dll"));
  // Both files go, but only the closed module loses its record at the refresh; the loaded one is
  // kept and shown as being only in memory.
  std::filesystem::remove (noinit);
  std::filesystem::remove (good);
  b.refresh ();
  ASSERT_EQ (b.rows ().size (), 1u);
  EXPECT_EQ (b.st ()->last_update, loaded);
  EXPECT_EQ (b.location (), "only in memory");
  EXPECT_EQ (b.button (), "Unload");

  // Unloaded, it cannot be loaded again, and the next refresh drops it.
  b.click ();
  // With neither a file nor a loaded copy left, the record stays listed until the next refresh.
  EXPECT_EQ (b.location (), "nowhere (click 'refresh')");
  EXPECT_EQ (b.button (), "Load");
  EXPECT_FALSE (b.button_sensitive ());
  b.refresh ();
  EXPECT_TRUE (b.rows ().empty ());
  EXPECT_EQ (b.st ()->last_update, nullptr);
  EXPECT_EQ (b.button (), "<No modules>");
  EXPECT_FALSE (b.toggle_sensitive ());

  // A new file shows up, and is shown since nothing else is.
  std::string later = add ("later.dll");
  // The test does not call module_initialize for this file: the refresh itself finds and loads it.
  b.refresh ();
  ASSERT_EQ (b.rows ().size (), 1u);
  EXPECT_EQ (b.st ()->last_update, record ("later.dll"));
  EXPECT_EQ (b.state (), "ST_LOADED_OK");
}

TEST_F (ModuleBrowserTest, AClosedBrowserNoLongerFollowsTheModules)
{
  start ();
  std::string good = add ("good.dll");
  module_initialize (good.c_str ());
  {
    // Opened and closed at once, before any of the changes below.
    Browser b;
  }
  module_info *mod = record ("good.dll");
  // Unloading, adding and dropping a module are all changes an open browser would follow. A
  // handler left connected would now act on a destroyed dialog.
  mod_unload (mod, FALSE);
  std::string later = add ("later.dll");
  module_initialize (later.c_str ());
  std::filesystem::remove (good);
  module_db_refresh ();
  EXPECT_EQ (record ("good.dll"), nullptr);
  EXPECT_TRUE (log.messages ().empty ());
}

} // namespace
