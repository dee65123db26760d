// The menus: factories and their tables, run-time items, recent files,
// setters, translation, tear-offs and the accelerator file.

#include "app/menus.h"

#include "config/settings.h"
#include "config/vesk_dirs.h"
#include "support/test_support.h"
#include "tools/tools.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Fixture that gives each test menus not yet built: menus_quit runs before and after the body, so
// the first request or run-time item inside a test builds the factories anew. GTK's accelerator
// map belongs to the whole process and survives this, so a test that changes a shortcut has to put
// the default back itself.
class Menus : public testing::Test
{
protected:
  // All tests share one process, so menus built by an earlier test may still stand here.
  void SetUp () override { menus_quit (); }
  void TearDown () override
  {
    // The menus go down while the size the test chose is still in force; the saved value returns
    // after that.
    menus_quit ();
    last_opened_size = saved_size_;
  }

  // The "<Name>" at the start of the path picks the factory. Gives null both when that factory is
  // not built and when it has no such item, so tests can also use it to show that an item is
  // absent.
  static GtkWidget *item (const char *path)
  {
    GtkItemFactory *factory = gtk_item_factory_from_path (path);
    return factory ? gtk_item_factory_get_item (factory, path) : nullptr;
  }

  // Gives an empty string for an item without a child or with a child that is no label.
  // Underscores that mark mnemonics are not part of the text returned.
  static std::string label_of (GtkWidget *widget)
  {
    GtkWidget *child = gtk_bin_get_child (GTK_BIN (widget));
    return GTK_IS_LABEL (child) ? gtk_label_get_text (GTK_LABEL (child)) : "";
  }

  // The labels of a menu's items in order; separators are "-", tear-offs
  // "~"; hidden items are left out unless asked for.
  static std::vector<std::string> labels (GtkWidget *menu, bool hidden = false)
  {
    std::vector<std::string> out;
    GList *children = gtk_container_get_children (GTK_CONTAINER (menu));
    for (GList *l = children; l; l = l->next)
      {
        GtkWidget *w = GTK_WIDGET (l->data);
        if (!hidden && !gtk_widget_get_visible (w))
          continue;
        // Tear-offs are tested first because they have no child either and would otherwise be
        // listed as "-".
        if (GTK_IS_TEAROFF_MENU_ITEM (w))
          out.push_back ("~");
        else if (GTK_IS_SEPARATOR_MENU_ITEM (w) || !gtk_bin_get_child (GTK_BIN (w)))
          out.push_back ("-");
        else
          out.push_back (label_of (w));
      }
    // Frees the list cells; the widgets still belong to the menu.
    g_list_free (children);
    return out;
  }

  static GtkWidget *submenu (const char *path)
  {
    // For a branch the factory hands out the item that opens the submenu, so the menu itself is
    // one step further. The path must exist, as nothing here checks for null.
    return gtk_menu_item_get_submenu (GTK_MENU_ITEM (item (path)));
  }

  // Set when the fixture object is made. The test library makes a new one for each test, before
  // SetUp and the body, so this holds the value from before the test changed it.
  int saved_size_ = last_opened_size;
};

// Shared by the tests and not reset by the fixture: a test that reads the count sets it to 0
// first.
static int activations = 0;
static gpointer activated_with = nullptr;

// Records the data pointer as well, so a test can tell that an item's own data reached its
// callback.
void count_activation (GtkWidget *, gpointer data)
{
  activations++;
  activated_with = data;
}

TEST_F (Menus, TheFirstRequestBuildsEveryFactoryOnce)
{
  // The expected sizes are written out, so an entry added to or dropped from a table has to be
  // entered here too.
  struct Table { const char *name; int count; int expected; };
  for (const Table &t : { Table { "<Toolbox>", n_toolbox_entries, 22 },
                          Table { "<Image>", n_image_entries, 125 },
                          Table { "<Load>", n_load_entries, 2 },
                          Table { "<Save>", n_save_entries, 2 },
                          Table { "<Layers>", n_layers_entries, 23 },
                          Table { "<Channels>", n_channels_entries, 11 },
                          Table { "<Paths>", n_paths_entries, 10 } })
    EXPECT_EQ (t.count, t.expected) << t.name;

  // Asks for the paths menu alone; finding the other six factories afterwards shows that one
  // request builds them all.
  GtkWidget *paths = nullptr;
  GtkAccelGroup *paths_group = nullptr;
  menus_get_paths_menu (&paths, &paths_group);
  ASSERT_TRUE (GTK_IS_MENU (paths));
  EXPECT_NE (paths_group, nullptr);
  // Every other factory came with the first request.
  for (const char *name : { "<Toolbox>", "<Image>", "<Load>", "<Save>", "<Layers>",
                            "<Channels>" })
    EXPECT_NE (gtk_item_factory_from_path (name), nullptr) << name;

  GtkWidget *bar = nullptr, *image = nullptr, *again = nullptr;
  GtkAccelGroup *group = nullptr, *group_again = nullptr;
  // Passing null for the accelerator group shows that a caller may leave out a result it does not
  // need.
  menus_get_toolbox_menubar (&bar, nullptr);
  EXPECT_TRUE (GTK_IS_MENU_BAR (bar));
  menus_get_image_menu (&image, &group);
  menus_get_image_menu (&again, &group_again);
  // Equal pointers mean that the second request returned the same menu and did not build another.
  EXPECT_EQ (image, again);
  EXPECT_EQ (group, group_again);
  GtkWidget *paths_again = nullptr;
  menus_get_paths_menu (&paths_again, nullptr);
  EXPECT_EQ (paths, paths_again);

  EXPECT_EQ (labels (image), (std::vector<std::string> { "~", "File", "Edit", "Select", "View",
                                                        "Image", "Layers", "Tools", "Filters",
                                                        "Pellix", "Dialogs" }));
  // As built, this menu ends in a separator. Once a run-time item is added, "-", "Close" and
  // "Quit" come last instead, which the test of run-time items checks.
  EXPECT_EQ (labels (submenu ("<Image>/File")),
             (std::vector<std::string> { "~", "New", "Open", "Save", "Save as", "Revert",
                                         "Preferences...", "-", "Close", "Quit", "-" }));
  // The load menu has no tear-off, so its list starts with a real item.
  GtkWidget *load = nullptr;
  menus_get_load_menu (&load, nullptr);
  EXPECT_EQ (labels (load), (std::vector<std::string> { "Automatic", "-" }));
  // The toolbox's File menu shows one separator before Quit while no
  // recent file is known.
  EXPECT_EQ (labels (submenu ("<Toolbox>/File")),
             (std::vector<std::string> { "~", "New", "Open", "Acquire", "About...",
                                         "Preferences...", "Tip of the day", "Dialogs", "-",
                                         "-", "Quit" }));
}

TEST_F (Menus, ToolItemsFollowTheToolTable)
{
  menus_get_image_menu (nullptr, nullptr);
  int with_path = 0;
  for (int i = 0; i < num_tools; i++)
    {
      // Tools without a menu path have no item to look for.
      if (!tool_info[i].menu_path)
        continue;
      with_path++;
      std::string path = std::string ("<Image>") + tool_info[i].menu_path;
      EXPECT_NE (item (path.c_str ()), nullptr) << path;
    }
  // The fixed number keeps the loop from passing without having checked anything, for instance if
  // the paths were gone from the table.
  EXPECT_EQ (with_path, 36);

  std::vector<std::string> tools = labels (submenu ("<Image>/Tools"));
  // However many tools have a path below Transform, the submenu may appear once.
  EXPECT_EQ (std::count (tools.begin (), tools.end (), "Transform"), 1);
  // Index 0 is the tear-off, so index 1 is the first real item.
  EXPECT_EQ (tools[1], "Toolbox");
  EXPECT_EQ (tools[5], "Rect Select");
  EXPECT_EQ (tools.back (), "Path");

  guint key = 0;
  GdkModifierType mods = GdkModifierType (0);
  GtkAccelKey accel;
  ASSERT_TRUE (gtk_accel_map_lookup_entry ("<Image>/Tools/Magnify", &accel));
  // The expected key goes through the toolkit's parser because that turns the letter to lower
  // case: "<shift>M" becomes the key m with the shift modifier, and a comparison with the capital
  // letter's key would fail.
  gtk_accelerator_parse ("<shift>M", &key, &mods);
  EXPECT_EQ (accel.accel_key, key);
  EXPECT_EQ (accel.accel_mods, mods);

  // Both Add Alpha Channel entries run one command.
  const MenuTableEntry *alpha[2] = {};
  for (int i = 0; i < n_image_entries; i++)
    {
      // Paths in the table lack the "<Image>" prefix that the factory paths carry.
      if (!std::strcmp (image_entries[i].path, "/Image/Alpha/Add Alpha Channel"))
        alpha[0] = &image_entries[i];
      if (!std::strcmp (image_entries[i].path, "/Layers/Add Alpha Channel"))
        alpha[1] = &image_entries[i];
    }
  // Stops the test here if an entry is missing, as the next line reads through both pointers.
  ASSERT_TRUE (alpha[0] && alpha[1]);
  EXPECT_EQ (alpha[0]->callback, alpha[1]->callback);
}

TEST_F (Menus, RunTimeItemsOpenTheirSubmenusWithTearOffsAndKeepCloseAndQuitLast)
{
  menus_get_image_menu (nullptr, nullptr);
  int data = 0;
  // The fields are path, accelerator, callback and callback data.
  MenuItemEntry gauss = { "<Image>/Filters/Blur/Gauss", nullptr, count_activation, &data };
  menus_create_items (&gauss, 1);
  EXPECT_EQ (labels (submenu ("<Image>/Filters/Blur")), (std::vector<std::string> { "~", "Gauss" }));
  std::vector<std::string> filters = labels (submenu ("<Image>/Filters"));
  // Filters had its tear-off before, so adding to a submenu below it must not give it a second
  // one.
  EXPECT_EQ (std::count (filters.begin (), filters.end (), "~"), 1);

  // One call may serve several factories: two items go to the image menu, one to the load menu.
  MenuItemEntry more[] = { { "<Image>/Filters/Blur/Motion", "<control>J", count_activation, &data },
                           { "<Image>/File/Mail", nullptr, count_activation, nullptr },
                           { "<Load>/Test", nullptr, count_activation, nullptr } };
  menus_create_items (more, 3);
  EXPECT_EQ (labels (submenu ("<Image>/Filters/Blur")),
             (std::vector<std::string> { "~", "Gauss", "Motion" }));
  std::vector<std::string> file = labels (submenu ("<Image>/File"));
  // Guards the end () - 4 below, which would point before the start of a shorter list.
  ASSERT_GE (file.size (), 4u);
  // Mail was added last, yet it stands before the separator, Close and Quit.
  EXPECT_EQ (std::vector<std::string> (file.end () - 4, file.end ()),
             (std::vector<std::string> { "Mail", "-", "Close", "Quit" }));
  GtkWidget *load = nullptr;
  menus_get_load_menu (&load, nullptr);
  EXPECT_EQ (labels (load), (std::vector<std::string> { "Automatic", "-", "Test" }));

  activations = 0;
  gtk_menu_item_activate (GTK_MENU_ITEM (item ("<Image>/Filters/Blur/Gauss")));
  EXPECT_EQ (activations, 1);
  // The address of the local reaches the callback, so the data given with the entry is passed on
  // as it is.
  EXPECT_EQ (activated_with, &data);

  // The same path again replaces the item instead of doubling it.
  menus_create_items (&gauss, 1);
  // The replaced item moves to the end: Gauss, Motion becomes Motion, Gauss.
  EXPECT_EQ (labels (submenu ("<Image>/Filters/Blur")),
             (std::vector<std::string> { "~", "Motion", "Gauss" }));

  menus_delete_entry ("<Image>/Filters/Blur/Gauss");
  EXPECT_EQ (item ("<Image>/Filters/Blur/Gauss"), nullptr);
  // The menu code's own record has to go along with the widget, or the two would disagree about
  // which items exist.
  EXPECT_EQ (menus_find_item ("<Image>/Filters/Blur/Gauss"), nullptr);
}

TEST_F (Menus, AMenuDestroyedByItsUserIsMadeAgainWithItsItems)
{
  MenuItemEntry entry = { "<Save>/KEL", nullptr, count_activation, nullptr };
  // Comes before any request for a menu, so items can be added first and the menu fetched
  // afterwards.
  menus_create_items (&entry, 1);
  menus_set_sensitive ("<Save>/KEL", FALSE);
  GtkWidget *save = nullptr;
  menus_get_save_menu (&save, nullptr);
  GtkWidget *option = gtk_option_menu_new ();
  // The option menu never gets a parent, so the test takes over its floating reference and drops
  // it after the destroy.
  g_object_ref_sink (option);
  gtk_option_menu_set_menu (GTK_OPTION_MENU (option), save);
  // Setting a menu attaches it to the option menu, so destroying that takes the save menu down
  // with it. This is what happens when a dialog that showed the menu is closed.
  gtk_widget_destroy (option);
  g_object_unref (option);

  GtkWidget *again = nullptr;
  menus_get_save_menu (&again, nullptr);
  ASSERT_TRUE (GTK_IS_MENU (again));
  EXPECT_EQ (labels (again), (std::vector<std::string> { "By extension", "-", "KEL" }));
  // The new widget is insensitive although the call was made on the old one, so the state has to
  // be kept apart from the widget.
  EXPECT_FALSE (gtk_widget_get_sensitive (item ("<Save>/KEL")));
}

TEST_F (Menus, RecentFilesAreNewestFirstAndBounded)
{
  // Has to be set before the menus are built, as the number of MRU items follows from it: with 4
  // there is no MRU05.
  last_opened_size = 4;
  GtkWidget *bar = nullptr;
  menus_get_toolbox_menubar (&bar, nullptr);
  EXPECT_EQ (item ("<Toolbox>/File/MRU05"), nullptr);
  for (const char *name : { "/x/a", "/x/b", "/x/c", "/x/d", "/x/e" })
    menus_last_opened_add (name);
  // A name already listed keeps its place. Adding a to e leaves e, d, c, b, with a pushed out by
  // the limit of 4; adding c again changes nothing.
  menus_last_opened_add ("/x/c");

  const std::vector<std::string> expected = { "1. e", "2. d", "3. c", "4. b" };
  for (int i = 0; i < 4; i++)
    {
      char path[32];
      // Item numbers start at 1 and have two digits, so i = 0 gives MRU01. The result is 20
      // characters long and fits the buffer.
      std::snprintf (path, sizeof path, "<Toolbox>/File/MRU%02d", i + 1);
      GtkWidget *w = item (path);
      ASSERT_NE (w, nullptr) << path;
      EXPECT_TRUE (gtk_widget_get_visible (w));
      EXPECT_EQ (label_of (w), expected[size_t (i)]);
    }
  ASSERT_EQ (menus_last_opened_count (), 4);
  // Positions in the list start at 0 while the items start at 1: position 0 is the file shown as
  // "1. e".
  EXPECT_STREQ (menus_last_opened_get (0), "/x/e");
  // The recent files stand between two separators before Quit.
  std::vector<std::string> file = labels (submenu ("<Toolbox>/File"));
  // Seven entries from the end: a separator, four files, a separator and Quit.
  EXPECT_EQ (std::vector<std::string> (file.end () - 7, file.end ()),
             (std::vector<std::string> { "-", "1. e", "2. d", "3. c", "4. b", "-", "Quit" }));

  // An item beyond the list does nothing.
  vesk_test::LogCapture log;
  // Four files are known, so position 7 is past the end. The capture shows that the call does not
  // even warn.
  menus_last_opened_cmd_callback (nullptr, nullptr, 7);
  EXPECT_TRUE (log.messages ().empty ());
}

TEST_F (Menus, OnlyTheFirstNineRecentFilesHaveAccelerators)
{
  // More than nine items, so that both sides of the limit are there to look at.
  last_opened_size = 12;
  menus_get_toolbox_menubar (nullptr, nullptr);
  GtkAccelKey key;
  ASSERT_TRUE (gtk_accel_map_lookup_entry ("<Toolbox>/File/MRU09", &key));
  // The ninth item gets Control+9, the last shortcut made of a single digit.
  EXPECT_EQ (key.accel_key, guint (GDK_KEY_9));
  EXPECT_EQ (key.accel_mods, GDK_CONTROL_MASK);
  ASSERT_NE (item ("<Toolbox>/File/MRU12"), nullptr);
  // The accelerator map may know the path from an earlier build; it has
  // no key.
  if (gtk_accel_map_lookup_entry ("<Toolbox>/File/MRU10", &key))
    {
      EXPECT_EQ (key.accel_key, 0u);
    }
}

TEST_F (Menus, ARecentFileThatCannotBeOpenedIsReportedAndKept)
{
  vesk_test::TempDir dir;
  const std::string missing = dir.path () + "/missing.kel";
  menus_last_opened_add (missing.c_str ());
  vesk_test::LogCapture log;
  // Position 0 is the file just added, which was never created on disk.
  menus_last_opened_cmd_callback (nullptr, nullptr, 0);
  EXPECT_TRUE (log.contains ("Error opening file: " + missing + "\n"));
  // A failed open leaves the list alone, so the user can try again. A count of 1 also means that
  // menus_quit dropped the recent files of earlier tests.
  EXPECT_EQ (menus_last_opened_count (), 1);
}

TEST_F (Menus, SettersChangeTheItemsOrWarn)
{
  menus_get_image_menu (nullptr, nullptr);
  vesk_test::LogCapture log;

  // Takes the factory and the path inside it separately, while menus_set_sensitive takes both in
  // one string.
  menus_set_sensitive_in_factory ("<Image>", "/Edit/Cut", FALSE);
  EXPECT_FALSE (gtk_widget_get_sensitive (item ("<Image>/Edit/Cut")));
  // The record changes along with the widget; a menu that is built again can take its state from
  // there.
  EXPECT_FALSE (menus_find_item ("<Image>/Edit/Cut")->sensitive);

  GtkWidget *guides = item ("<Image>/View/Toggle Guides");
  ASSERT_TRUE (GTK_IS_CHECK_MENU_ITEM (guides));
  int toggled = 0;
  // The swapped form hands the counter to the handler as its first argument, and the plus sign
  // turns the lambda into the plain function pointer that G_CALLBACK needs.
  g_signal_connect_swapped (guides, "activate", G_CALLBACK (+[] (int *n) { ++*n; }), &toggled);
  menus_set_state ("<Image>/View/Toggle Guides", TRUE);
  menus_set_state ("<Image>/View/Toggle Guides", TRUE);
  EXPECT_TRUE (gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (guides)));
  // The toolkit emits "activate" when the state really changes, so the second call with TRUE adds
  // nothing.
  EXPECT_EQ (toggled, 1);
  EXPECT_TRUE (log.messages ().empty ());

  // Copy exists but is no check item; it is reported with the same words as an item that is
  // missing.
  menus_set_state ("<Image>/Edit/Copy", TRUE);
  menus_set_sensitive ("<Image>/Edit/Nothing", FALSE);
  menus_set_sensitive ("<Nowhere>/Edit/Cut", FALSE);
  // The texts are compared whole: the message about the state ends in a newline, the two about
  // sensitivity do not.
  EXPECT_EQ (log.messages (),
             (std::vector<std::string> {
               "Unable to set state for menu which doesn't exist:\n<Image>/Edit/Copy\n",
               "Unable to set sensitivity for menu which doesn't exist:\n<Image>/Edit/Nothing",
               "Unable to set sensitivity for menu which doesn't exist:\n<Nowhere>/Edit/Cut" }));
  EXPECT_TRUE (gtk_widget_get_sensitive (item ("<Image>/Edit/Copy")));
}

// A message catalogue of the plug-ins with the given pairs.
static void write_catalogue (const std::string &file,
                             std::vector<std::pair<std::string, std::string>> entries)
{
  // gettext reads the encoding of the translations from this header entry.
  entries.insert (entries.begin (), { "", "Content-Type: text/plain; charset=UTF-8\n" });
  // No hash table is written, so gettext finds a text by binary search, which needs the originals
  // in sorted order.
  std::sort (entries.begin (), entries.end ());
  const uint32_t n = uint32_t (entries.size ());
  // The file starts with seven words of 4 bytes, 28 in all, then come two tables with 8 bytes an
  // entry, a length and an offset. Two pairs and the header make n = 3: the originals' table is at
  // 28, the translations' at 28 + 24 = 52 and the strings at 76.
  const uint32_t originals = 28, translations = originals + 8 * n;
  const uint32_t offset = translations + 8 * n;
  // Header of the binary catalogue format: magic number, revision, number of entries, offsets of
  // both tables, then size and offset of the hash table, whose size of 0 means there is none.
  std::vector<uint32_t> words = { 0x950412de, 0, n, originals, translations, 0, offset };
  std::string strings;
  // The first pass writes the table of the originals, the second that of the translations, so the
  // words follow in the order the header promises.
  for (int pass = 0; pass < 2; pass++)
    for (const auto &e : entries)
      {
        const std::string &s = pass == 0 ? e.first : e.second;
        // The length leaves out the closing zero byte, although that byte is stored and counts for
        // the next offset.
        words.push_back (uint32_t (s.size ()));
        words.push_back (offset + uint32_t (strings.size ()));
        strings += s;
        strings += '\0';
      }
  std::ofstream out (file, std::ios::binary);
  out.write (reinterpret_cast<const char *> (words.data ()), std::streamsize (words.size () * 4));
  out << strings;
}

TEST_F (Menus, PathsAreTranslatedThroughBothCatalogues)
{
  vesk_test::TempDir dir;
  // The folder name xx matches the LANGUAGE that main sets.
  const std::string folder = dir.path () + "/xx/LC_MESSAGES";
  g_mkdir_with_parents (folder.c_str (), 0755);
  write_catalogue (folder + "/vesk-std-plugins.mo",
                   { { "<Image>/Filters/Blur", "<Image>/Filtres/Flou" },
                     { "<Toolbox>/Xtns/Web", "<Toolbox>/Xtns/Toile" } });
  bindtextdomain ("vesk-std-plugins", dir.path ().c_str ());

  // The plug-in catalogue holds whole paths with the factory's name, while the caller passes and
  // gets back the part after it: "<Image>/Filtres/Flou" comes back as "/Filtres/Flou". The next
  // check does the same with an entry of the toolbox.
  EXPECT_STREQ (menus_translate ("/Filters/Blur", nullptr), "/Filtres/Flou");
  EXPECT_STREQ (menus_translate ("/Xtns/Web", nullptr), "/Xtns/Toile");
  EXPECT_STREQ (menus_translate ("/Nowhere/Known", nullptr), "/Nowhere/Known");
  // The program's own catalogue comes first.
  EXPECT_EQ (menus_translate ("Paste Into", nullptr), widget_test::translated ("Paste Into"));
  // With the slash this makes 301 characters, and the path has to come back uncut.
  const std::string long_path = "/" + std::string (300, 'a');
  EXPECT_EQ (menus_translate (long_path.c_str (), nullptr), long_path);
}

TEST_F (Menus, TearingOffRegistersTheWindowAndPuttingBackUnregistersIt)
{
  menus_get_image_menu (nullptr, nullptr);
  GtkWidget *tearoff = item ("<Image>/Edit/tearoff1");
  ASSERT_TRUE (GTK_IS_TEAROFF_MENU_ITEM (tearoff));
  // Tear-off items are clicked in a shown menu.
  gtk_widget_realize (gtk_widget_get_parent (tearoff));
  gtk_menu_item_activate (GTK_MENU_ITEM (tearoff));
  // The menu code leaves the window of the torn-off menu on the tear-off item under this key.
  GtkWidget *top = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (tearoff),
                                                               "tearoff_menu_top"));
  ASSERT_TRUE (GTK_IS_WINDOW (top));
  EXPECT_TRUE (widget_test::send_delete (top));

  vesk_test::LogCapture log;
  gtk_menu_item_activate (GTK_MENU_ITEM (tearoff));
  // Activating a tear-off item flips the state of its menu. That it ends as not torn off shows
  // that the close request above had left the menu torn off.
  EXPECT_FALSE (gtk_menu_get_tearoff_state (GTK_MENU (gtk_widget_get_parent (tearoff))));
  EXPECT_TRUE (log.messages ().empty ());

  // Putting back a menu that was never torn off through its item.
  GtkWidget *view = item ("<Image>/View/tearoff1");
  gtk_widget_realize (gtk_widget_get_parent (view));
  // Tears the menu off without going through its item, so no window gets registered; putting it
  // back through the item then finds nothing to unregister and says so.
  gtk_menu_set_tearoff_state (GTK_MENU (gtk_widget_get_parent (view)), TRUE);
  gtk_menu_item_activate (GTK_MENU_ITEM (view));
  EXPECT_TRUE (log.contains ("can't unregister tearoff menu top level window"));
}

TEST_F (Menus, ChangedAcceleratorsLiveInMenurc)
{
  menus_get_image_menu (nullptr, nullptr);
  guint key;
  GdkModifierType mods;
  gtk_accelerator_parse ("<control><shift>K", &key, &mods);
  ASSERT_TRUE (gtk_accel_map_change_entry ("<Image>/Edit/Clear", key, mods, TRUE));
  // The old file is replaced whole: a second name for it keeps the old text.
  char *menurc = vesk_personal_rc_file ("menurc");
  const std::string old_name = std::string (menurc) + ".old-link";
  ASSERT_TRUE (g_file_set_contents (menurc, "; old\n", -1, nullptr));
  // A hard link gives the same file a second name. Writing into the file in place would change the
  // text under both names, while putting a new file in its place leaves the old text under this
  // one.
  ASSERT_EQ (link (menurc, old_name.c_str ()), 0);
  // Saves the accelerators. The menus were built before the "; old" text was written, so that text
  // was not loaded.
  menus_quit ();

  EXPECT_EQ (vesk_test::read_file (old_name), "; old\n");
  std::remove (old_name.c_str ());
  const std::string text = vesk_test::read_file (menurc);
  const size_t at = text.find ("(gtk_accel_path \"<Image>/Edit/Clear\"");
  ASSERT_NE (at, std::string::npos);
  // The toolkit writes shortcuts that still have their default as comments starting with ";", so a
  // changed one has to stand at the start of its line.
  EXPECT_TRUE (at == 0 || text[at - 1] == '\n');   // not commented out
  EXPECT_NE (text.find ("<Shift>", at), std::string::npos);

  // Loading at the next build restores it over the default.
  gtk_accel_map_change_entry ("<Image>/Edit/Clear", GDK_KEY_k, GDK_CONTROL_MASK, TRUE);
  menus_get_image_menu (nullptr, nullptr);
  GtkAccelKey accel;
  ASSERT_TRUE (gtk_accel_map_lookup_entry ("<Image>/Edit/Clear", &accel));
  EXPECT_EQ (accel.accel_mods, GdkModifierType (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  std::remove (menurc);
  g_free (menurc);
  // The map outlives this test, so the default has to be back for the tests that follow.
  gtk_accel_map_change_entry ("<Image>/Edit/Clear", GDK_KEY_k, GDK_CONTROL_MASK, TRUE);
}

// The toolkit's reader stops at what it cannot take; the shortcuts after it
// survive the rewrite at exit in "menurc.old".
TEST_F (Menus, AMenurcReadInPartIsKeptAsOld)
{
  char *menurc = vesk_personal_rc_file ("menurc");
  const std::string old = std::string (menurc) + ".old";
  // The reader takes the first line and stops at 42, so the shortcut for Fill is never read. A
  // plain rewrite would lose it.
  const std::string text = "(gtk_accel_path \"<Image>/Edit/Clear\" \"<Control>j\")\n"
                           "42\n(gtk_accel_path \"<Image>/Edit/Fill\" \"<Control>m\")\n";
  ASSERT_TRUE (g_file_set_contents (menurc, text.c_str (), -1, nullptr));
  std::remove (old.c_str ());
  menus_get_image_menu (nullptr, nullptr);
  {
    vesk_test::LogCapture log;
    // The report comes when the menus quit. Building them above happens outside the capture, so a
    // warning there would fail the test.
    menus_quit ();
    EXPECT_TRUE (log.contains (std::string (menurc) + " could not be read in full; it is kept as "
                               + old));
  }
  // The copy is the whole file, with the line that stopped the reader and the one after it.
  EXPECT_EQ (vesk_test::read_file (old), text);
  EXPECT_NE (vesk_test::read_file (menurc).find ("<Image>/Edit/Clear"), std::string::npos);

  // A file read to its end is replaced without a copy.
  std::remove (old.c_str ());
  // Reads the file that menus_quit has just written, which the toolkit can take to its end.
  menus_get_image_menu (nullptr, nullptr);
  menus_quit ();
  EXPECT_FALSE (g_file_test (old.c_str (), G_FILE_TEST_EXISTS));
  std::remove (menurc);
  g_free (menurc);
  // Clear alone needs its default back, as the reader stopped before the line for Fill.
  gtk_accel_map_change_entry ("<Image>/Edit/Clear", GDK_KEY_k, GDK_CONTROL_MASK, TRUE);
}

} // namespace
