// Menus: the item factories, their tables, the run-time and recent-file
// items, tear-offs, translation and the accelerator file.

#include "app/menus.h"

#include "app/about_dialog.h"
#include "app/commands.h"
#include "app/fileops.h"
#include "platform/intl.h"
#include "config/rc_file_writer.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "dialogs/channels_dialog.h"
#include "dialogs/docindex.h"
#include "dialogs/image_new.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/paths_dialog.h"
#include "dialogs/preferences_dialog.h"
#include "platform/regular_file.h"
#include "tools/tools.h"
#include "widgets/dialog_handler.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The plug-ins' own message catalogue; its keys carry the factory prefix.
#define VESK_PLUGINS_TEXT_DOMAIN "vesk-std-plugins"

// Recent-file names can be many; a larger setting is taken as this.
static constexpr int max_recent_files = 256;

// One row per menu. A null factory is the mark of a menu that is not built, whether no display is
// open, nothing has asked yet or its widget was destroyed, so code tests it before touching
// widgets. The accelerator group can outlive the factory: it stays after the widget is destroyed
// and is released by the next build or by menus_quit.
struct MenuFactory
{
  // Written without a trailing slash; menus_factory_of checks for the slash itself, and the length
  // of this name is what gets cut off a full path.
  const char *name;                 // "<Image>"
  GType (*container_type) ();
  const MenuTableEntry *entries;
  const int *n_entries;
  GtkItemFactory *factory;          // or none before building, or headless
  GtkAccelGroup *accel_group;
};

// The cast drops the function's real type, so the compiler cannot check its parameters. They have
// to fit the call form (widget, data, action) that menus_create_entry asks for.
#define CB(function) menus_callback (function)
#define TEAROFF(path) { path, nullptr, CB (menus_tearoff_cmd_callback), 0, "<Tearoff>" }
#define SEPARATOR(path) { path, nullptr, nullptr, 0, "<Separator>" }
#define ITEM(path, accel, function) { path, accel, CB (function), 0, nullptr }

// The order of rows is the order of items on screen. The last "/File" row has to stay a separator,
// because menus_last_opened_create takes the File menu's last child as the one to hide. The two
// separators have the same path, so that one is found by position and not by name.
const MenuTableEntry toolbox_entries[] = {
  TEAROFF ("/File/tearoff1"),
  ITEM ("/File/New", "<control>N", file_new_cmd_callback),
  ITEM ("/File/Open", "<control>O", file_open_cmd_callback),
  { "/File/Acquire", nullptr, nullptr, 0, "<Branch>" },
  ITEM ("/File/About...", nullptr, about_dialog_cmd_callback),
  ITEM ("/File/Preferences...", nullptr, preferences_dialog_create),
  ITEM ("/File/Tip of the day", nullptr, tips_dialog_cmd_callback),
  ITEM ("/File/Dialogs/Brushes...", "<control><shift>B", dialogs_brushes_cmd_callback),
  ITEM ("/File/Dialogs/Patterns...", "<control><shift>P", dialogs_patterns_cmd_callback),
  ITEM ("/File/Dialogs/Palette...", "<control>P", dialogs_palette_cmd_callback),
  ITEM ("/File/Dialogs/Gradient...", "<control>G", dialogs_gradient_editor_cmd_callback),
  ITEM ("/File/Dialogs/Layers & Channels...", "<control>L", dialogs_lc_cmd_callback),
  ITEM ("/File/Dialogs/Tool Options...", "<control><shift>T",
        dialogs_tools_options_cmd_callback),
  ITEM ("/File/Dialogs/Input Devices...", nullptr, dialogs_input_devices_cmd_callback),
  ITEM ("/File/Dialogs/Device Status...", nullptr, dialogs_device_status_cmd_callback),
  ITEM ("/File/Dialogs/Document Index...", nullptr, document_index_cmd_callback),
  ITEM ("/File/Dialogs/Error Console...", nullptr, dialogs_error_console_cmd_callback),
  ITEM ("/File/Dialogs/Display Filters...", nullptr, dialogs_display_filters_cmd_callback),
  TEAROFF ("/Xtns/tearoff1"),
  ITEM ("/Xtns/Module Browser", nullptr, dialogs_module_browser_cmd_callback),
  SEPARATOR ("/File/---"),
  SEPARATOR ("/File/---"),
};
const int n_toolbox_entries = int (G_N_ELEMENTS (toolbox_entries));

// Kept apart from toolbox_entries so that the recent-file items can be created in between; items
// are appended in creation order, and Quit has to end up below them.
const MenuTableEntry toolbox_end_entries[] = {
  SEPARATOR ("/File/---"),
  ITEM ("/File/Quit", "<control>Q", file_quit_cmd_callback),
};
const int n_toolbox_end_entries = int (G_N_ELEMENTS (toolbox_end_entries));

// The closing separator divides the fixed entry from the items that menus_create_items appends
// later under "<Load>".
const MenuTableEntry load_entries[] = {
  ITEM ("/Automatic", nullptr, file_load_type_automatic),
  SEPARATOR ("/---"),
};
const int n_load_entries = int (G_N_ELEMENTS (load_entries));

const MenuTableEntry save_entries[] = {
  ITEM ("/By extension", nullptr, file_save_type_by_extension),
  SEPARATOR ("/---"),
};
const int n_save_entries = int (G_N_ELEMENTS (save_entries));

// "/Stack" has no row of its own: the item factory makes a missing parent menu when its first
// child is created. Such a menu gets no record either, so the setters do not know its path. The
// same keys can appear in several tables because each factory has its own accelerator group.
const MenuTableEntry layers_entries[] = {
  ITEM ("/New Layer", "<control>N", layers_dialog_new_layer_callback),
  ITEM ("/Stack/Previous Layer", "Prior", layers_dialog_previous_layer_callback),
  ITEM ("/Stack/Next Layer", "Next", layers_dialog_next_layer_callback),
  ITEM ("/Stack/Raise Layer", "<shift>Prior", layers_dialog_raise_layer_callback),
  ITEM ("/Stack/Lower Layer", "<shift>Next", layers_dialog_lower_layer_callback),
  ITEM ("/Stack/Layer to Top", "<control>Prior", layers_dialog_raise_layer_to_top_callback),
  ITEM ("/Stack/Layer to Bottom", "<control>Next", layers_dialog_lower_layer_to_bottom_callback),
  ITEM ("/Duplicate Layer", "<control>C", layers_dialog_duplicate_layer_callback),
  ITEM ("/Anchor Layer", "<control>H", layers_dialog_anchor_layer_callback),
  ITEM ("/Delete Layer", "<control>X", layers_dialog_delete_layer_callback),
  SEPARATOR ("/---"),
  ITEM ("/Scale Layer", "<control>S", layers_dialog_scale_layer_callback),
  ITEM ("/Resize Layer", "<control>R", layers_dialog_resize_layer_callback),
  SEPARATOR ("/---"),
  ITEM ("/Merge Visible Layers", "<control>M", layers_dialog_merge_layers_callback),
  ITEM ("/Merge Down", "<control><shift>M", layers_dialog_merge_down_callback),
  ITEM ("/Flatten Image", nullptr, layers_dialog_flatten_image_callback),
  SEPARATOR ("/---"),
  ITEM ("/Add Layer Mask", nullptr, layers_dialog_add_layer_mask_callback),
  ITEM ("/Apply Layer Mask", nullptr, layers_dialog_apply_layer_mask_callback),
  ITEM ("/Alpha to Selection", nullptr, layers_dialog_alpha_select_callback),
  ITEM ("/Mask to Selection", nullptr, layers_dialog_mask_select_callback),
  ITEM ("/Add Alpha Channel", nullptr, layers_dialog_add_alpha_channel_callback),
};
const int n_layers_entries = int (G_N_ELEMENTS (layers_entries));

const MenuTableEntry channels_entries[] = {
  ITEM ("/New Channel", "<control>N", channels_dialog_new_channel_callback),
  ITEM ("/Raise Channel", "<control>F", channels_dialog_raise_channel_callback),
  ITEM ("/Lower Channel", "<control>B", channels_dialog_lower_channel_callback),
  ITEM ("/Duplicate Channel", "<control>C", channels_dialog_duplicate_channel_callback),
  SEPARATOR ("/---"),
  ITEM ("/Channel to Selection", "<control>S", channels_dialog_channel_to_sel_callback),
  ITEM ("/Add to Selection", nullptr, channels_dialog_add_channel_to_sel_callback),
  ITEM ("/Subtract From Selection", nullptr, channels_dialog_sub_channel_from_sel_callback),
  ITEM ("/Intersect With Selection", nullptr, channels_dialog_intersect_channel_with_sel_callback),
  SEPARATOR ("/---"),
  ITEM ("/Delete Channel", "<control>X", channels_dialog_delete_channel_callback),
};
const int n_channels_entries = int (G_N_ELEMENTS (channels_entries));

const MenuTableEntry paths_entries[] = {
  ITEM ("/New Path", "<control>N", paths_dialog_new_path_callback),
  ITEM ("/Duplicate Path", "<control>U", paths_dialog_dup_path_callback),
  ITEM ("/Path to Selection", "<control>S", paths_dialog_path_to_sel_callback),
  ITEM ("/Stroke Path", "<control>T", paths_dialog_stroke_path_callback),
  ITEM ("/Delete Path", "<control>X", paths_dialog_delete_path_callback),
  SEPARATOR ("/---"),
  ITEM ("/Copy Path", "<control>C", paths_dialog_copy_path_callback),
  ITEM ("/Paste Path", "<control>V", paths_dialog_paste_path_callback),
  ITEM ("/Import Path", "<control>I", paths_dialog_import_path_callback),
  ITEM ("/Export Path", "<control>E", paths_dialog_export_path_callback),
};
const int n_paths_entries = int (G_N_ELEMENTS (paths_entries));

// The getters and the two references below pick rows by index, so a new row belongs at the end, or
// those indexes have to change with it. The counts are held by address because the value of
// n_image_entries is not known here at compile time; it is read when the menus are built.
static MenuFactory factories[] = {
  { "<Toolbox>", gtk_menu_bar_get_type, toolbox_entries, &n_toolbox_entries, nullptr, nullptr },
  { "<Image>", gtk_menu_get_type, image_entries, &n_image_entries, nullptr, nullptr },
  { "<Load>", gtk_menu_get_type, load_entries, &n_load_entries, nullptr, nullptr },
  { "<Save>", gtk_menu_get_type, save_entries, &n_save_entries, nullptr, nullptr },
  { "<Layers>", gtk_menu_get_type, layers_entries, &n_layers_entries, nullptr, nullptr },
  { "<Channels>", gtk_menu_get_type, channels_entries, &n_channels_entries, nullptr, nullptr },
  { "<Paths>", gtk_menu_get_type, paths_entries, &n_paths_entries, nullptr, nullptr },
};
// Code compares addresses with these references to find the special rows, which works because
// menus_factory_of returns pointers into the same array.
static MenuFactory &toolbox_factory = factories[0];
static MenuFactory &image_factory = factories[1];

// TRUE means nothing is recorded or built yet. menus_init clears it and menus_quit sets it again,
// so a call after quitting starts from the beginning.
static gboolean initialize = TRUE;
// Owns its records and is null until the first one is added. A run-time item's widget carries its
// record as callback data, so a record must not be freed before that widget is gone.
static GPtrArray *menu_items = nullptr;      // MenuItem, in creation order
static std::vector<std::string> recent_files;  // newest first
static GtkWidget *recent_separator = nullptr;  // shown while the list has names

// Holds a lookup key for menus_translate and is overwritten by the next lookup, so no pointer into
// it may be returned.
static char menus_translate_buffer[256];

static gboolean menus_have_display ()
{
  return gdk_display_get_default () != nullptr;
}

// Finds the menu that a full path belongs to. The slash test makes "<Image>/File" match while a
// bare "<Image>" gives null; reading path[length] stays in bounds because the first length
// characters have just matched.
static MenuFactory *menus_factory_of (const char *path)
{
  for (MenuFactory &f : factories)
    {
      const size_t length = std::strlen (f.name);
      if (!std::strncmp (path, f.name, length) && path[length] == '/')
        return &f;
    }
  return nullptr;
}

// A linear search that returns the first match, or -1 for a null path or an empty list. Paths stay
// unique because those who add records look first or delete the old record; menus_record_add does
// not check.
static int menus_index (const char *path)
{
  if (!menu_items || !path)
    return -1;
  for (guint i = 0; i < menu_items->len; i++)
    if (!std::strcmp (static_cast<MenuItem *> (g_ptr_array_index (menu_items, i))->path, path))
      return int (i);
  return -1;
}

// The pointer is good until that record is deleted or menus_quit runs; later additions do not move
// it, since the array holds pointers.
static MenuItem *menus_record (const char *path)
{
  const int index = menus_index (path);
  return index >= 0 ? static_cast<MenuItem *> (g_ptr_array_index (menu_items, guint (index)))
                    : nullptr;
}

// The shown item of a kept record, looked up each time: factories replace
// their widgets when rebuilt.
static GtkWidget *menus_item_widget (const MenuItem *item)
{
  MenuFactory *f = menus_factory_of (item->path);
  if (!f || !f->factory)
    return nullptr;
  return gtk_item_factory_get_item (f->factory, item->path);
}

// Run by the pointer array for a removed record. The callback data is left alone, as it belongs to
// whoever passed it in.
static void menu_item_free (gpointer data)
{
  MenuItem *item = static_cast<MenuItem *> (data);
  g_free (item->path);
  g_free (item->accelerator);
  g_free (item);
}

// Copies both texts; a null accelerator stays null. The zeroed allocation leaves the widget, the
// check state and the runtime flag unset, and menus_create_items sets that last flag itself.
// Sensitivity starts TRUE because new widgets do.
static MenuItem *menus_record_add (const char *path, const char *accelerator,
                                   MenuItemCallback callback, gpointer callback_data,
                                   gboolean toggle)
{
  if (!menu_items)
    menu_items = g_ptr_array_new_with_free_func (menu_item_free);
  MenuItem *item = g_new0 (MenuItem, 1);
  item->path = g_strdup (path);
  item->accelerator = g_strdup (accelerator);
  item->callback = callback;
  item->callback_data = callback_data;
  item->sensitive = TRUE;
  item->toggle = toggle;
  g_ptr_array_add (menu_items, item);
  return item;
}

// Stands between the item factory and the simpler MenuItemCallback: the data it gets is the
// record, from which it takes the real callback and its data. The action number is dropped.
static void menus_run_item (GtkWidget *widget, gpointer data, guint)
{
  MenuItem *item = static_cast<MenuItem *> (data);
  if (item->callback)
    item->callback (widget, item->callback_data);
}

// Needs a built factory. The casts are there because the toolkit's struct has non-const fields;
// the factory keeps its own copy of the path, so callers may pass a temporary one and free it
// afterwards.
static void menus_create_entry (MenuFactory &f, const MenuTableEntry &entry, gpointer data)
{
  GtkItemFactoryEntry item = { const_cast<char *> (entry.path),
                               const_cast<char *> (entry.accelerator), entry.callback,
                               entry.action, const_cast<char *> (entry.item_type), nullptr };
  // The 2 selects the callback form (widget, data, action). With 1 the toolkit would pass the same
  // three in another order and the callbacks would misread their arguments.
  gtk_item_factory_create_item (f.factory, &item, data, 2);
}

static void menus_create_table (MenuFactory &f, const MenuTableEntry *entries, int n_entries)
{
  for (int i = 0; i < n_entries; i++)
    if (f.factory)
      menus_create_entry (f, entries[i], nullptr);
}

// Records a table's items by full path, with or without a display. Separators and tear-offs are
// skipped, as no setter addresses them and separators share paths. The callback is left null
// because the widget takes it straight from the table.
static void menus_record_table (MenuFactory &f, const MenuTableEntry *entries, int n_entries)
{
  for (int i = 0; i < n_entries; i++)
    {
      const char *type = entries[i].item_type;
      if (type && (!std::strcmp (type, "<Separator>") || !std::strcmp (type, "<Tearoff>")))
        continue;
      char *path = g_strconcat (f.name, entries[i].path, nullptr);
      // A path that is already recorded keeps its first record, so its sensitivity and state are
      // not reset.
      if (!menus_record (path))
        menus_record_add (path, entries[i].accelerator, nullptr, nullptr,
                          type && !std::strcmp (type, "<ToggleItem>"));
      g_free (path);
    }
}

// The setting is read anew at each call: -3 counts as 0 and 300 as 256. Items are made for the
// size at build time, while menus_last_opened_add uses the current one.
static int menus_recent_size ()
{
  return CLAMP (last_opened_size, 0, max_recent_files);
}

// The shared source of these paths, so that creating and relabelling agree: 1 gives "/File/MRU01"
// and 100 gives "/File/MRU100". The caller frees the text.
static char *menus_recent_path (int i)
{
  return g_strdup_printf ("/File/MRU%02d", i);
}

// Moves names across fixed items: a new file changes labels while the item paths, keys and actions
// stay. With "/tmp/cat.png" newest, "/File/MRU01" reads "1. cat.png". Without a toolbox menu it
// does nothing, and the build calls it again once there is one.
static void menus_last_opened_relabel ()
{
  if (!toolbox_factory.factory)
    return;
  if (recent_separator)
    gtk_widget_set_visible (recent_separator, !recent_files.empty ());
  for (size_t i = 0; i < recent_files.size (); i++)
    {
      char *path = menus_recent_path (int (i) + 1);
      GtkWidget *widget = gtk_item_factory_get_item (toolbox_factory.factory, path);
      g_free (path);
      // There can be more names than items when the size setting has grown since the menu was
      // built.
      if (!widget)
        continue;
      // Turns the file name, which may be in another encoding, into UTF-8 that a label can show.
      char *base = g_filename_display_basename (recent_files[i].c_str ());
      char *label = g_strdup_printf ("%d. %s", int (i) + 1, base);
      // Setting plain text keeps an underscore in a file name from being read as a mnemonic mark.
      if (GtkWidget *child = gtk_bin_get_child (GTK_BIN (widget)); GTK_IS_LABEL (child))
        gtk_label_set_text (GTK_LABEL (child), label);
      g_free (label);
      g_free (base);
      gtk_widget_show (widget);
    }
}

// The recent-file items stand hidden behind the File menu's second table
// separator, which is hidden with them until a name arrives.
static void menus_last_opened_create (MenuFactory &f)
{
  // This call returns the submenu and not the item that opens it, which is what the child list
  // needs.
  GtkWidget *file_menu = gtk_item_factory_get_widget (f.factory, "/File");
  GList *children = gtk_container_get_children (GTK_CONTAINER (file_menu));
  // Right only between the two toolbox tables: the last child is then the closing separator of
  // toolbox_entries. Once toolbox_end_entries is created, it would be Quit.
  recent_separator = GTK_WIDGET (g_list_last (children)->data);
  g_list_free (children);
  // Clears the pointer when the separator dies with its menu, so menus_last_opened_relabel does
  // not use a dead widget.
  g_signal_connect (recent_separator, "destroy", G_CALLBACK (gtk_widget_destroyed),
                    &recent_separator);
  gtk_widget_hide (recent_separator);

  for (int i = 1; i <= menus_recent_size (); i++)
    {
      char *path = menus_recent_path (i);
      // Only the first nine items get a key, as there is no single digit for the tenth.
      char *accelerator = i <= 9 ? g_strdup_printf ("<control>%d", i) : nullptr;
      // The action is the zero-based index into recent_files: "/File/MRU03" carries 2 and opens
      // recent_files[2].
      const MenuTableEntry entry = { path, accelerator, CB (menus_last_opened_cmd_callback),
                                     guint (i - 1), nullptr };
      menus_create_entry (f, entry, nullptr);
      gtk_widget_hide (gtk_item_factory_get_item (f.factory, path));
      g_free (accelerator);
      g_free (path);
    }
}

// Every submenu that a run-time "<Image>" entry opens starts with a
// tear-off.
static void menus_image_tearoffs (const char *path)
{
  // Starting after the leading slash, each further slash ends a submenu path. For
  // "/Filters/Blur/Soft" this gives "/Filters/tearoff1" and then "/Filters/Blur/tearoff1". An
  // existing one is left as it is.
  for (const char *slash = std::strchr (path + 1, '/'); slash; slash = std::strchr (slash + 1, '/'))
    {
      std::string tearoff (path, size_t (slash - path) + 1);
      tearoff += "tearoff1";
      if (!gtk_item_factory_get_item (image_factory.factory, tearoff.c_str ()))
        {
          const MenuTableEntry entry = TEAROFF (tearoff.c_str ());
          menus_create_entry (image_factory, entry, nullptr);
        }
    }
}

// Makes the widget of a record, both for a new item and when a rebuilt factory is refilled.
// Without a factory it returns and the record waits. Sensitivity is applied from the record
// because it may have been changed before this widget existed.
static void menus_create_runtime_item (MenuItem *item)
{
  MenuFactory *f = menus_factory_of (item->path);
  if (!f || !f->factory)
    return;
  // Cuts off the menu name: "<Image>/Filters/Blur" becomes "/Filters/Blur", the form that table
  // rows use.
  const char *path = item->path + std::strlen (f->name);
  // Has to come before the item: creating the item would make its submenu, and the tear-off would
  // then land below it.
  if (f == &image_factory)
    menus_image_tearoffs (path);
  const MenuTableEntry entry = { path, item->accelerator, CB (menus_run_item), 0, nullptr };
  menus_create_entry (*f, entry, item);
  if (GtkWidget *widget = menus_item_widget (item))
    gtk_widget_set_sensitive (widget, item->sensitive);
}

// Run-time items are appended, so they would push Close and Quit up into the middle of the File
// menu. Moving the three to the end one after another leaves them last in the order of this list;
// a missing one is passed over.
static void menus_image_file_tail ()
{
  if (!image_factory.factory)
    return;
  for (const char *path : { "/File/---moved", "/File/Close", "/File/Quit" })
    {
      GtkWidget *widget = gtk_item_factory_get_widget (image_factory.factory, path);
      if (!widget)
        continue;
      GtkWidget *parent = gtk_widget_get_parent (widget);
      if (GTK_IS_MENU (parent))
        gtk_menu_reorder_child (GTK_MENU (parent), widget, -1);
    }
}

// Runs when a menu widget is destroyed from outside. The pointer is cleared before the reference
// is dropped, so that code run by the release already sees an unbuilt menu. The next menus_get
// then builds it again.
static void menus_factory_destroyed (GtkWidget *, gpointer data)
{
  MenuFactory *f = static_cast<MenuFactory *> (data);
  if (f->factory)
    {
      GtkItemFactory *factory = f->factory;
      f->factory = nullptr;
      g_object_unref (factory);
    }
}

// Builds a factory with its table, then the kept run-time items of its
// prefix (all of them when it is made again).
static void menus_factory_build (MenuFactory &f)
{
  // A group is still here when the menu was built before and its widget was destroyed. The factory
  // pointer has to be null on entry, as it is overwritten without being released.
  if (f.accel_group)
    g_object_unref (f.accel_group);
  f.accel_group = gtk_accel_group_new ();
  f.factory = gtk_item_factory_new (f.container_type (), f.name, f.accel_group);
  // Turns the new factory's floating reference into one that this row owns;
  // menus_factory_destroyed or menus_quit gives it back.
  g_object_ref_sink (f.factory);
  // Has to be set before items are created, because an item's label is translated at that moment.
  gtk_item_factory_set_translate_func (f.factory, menus_translate, nullptr, nullptr);
  menus_create_table (f, f.entries, *f.n_entries);
  // Tool items are not run-time items, so each build of the image menu takes them from tool_info
  // again; their existing records are kept.
  if (&f == &image_factory)
    for (int i = 0; i < num_tools; i++)
      if (tool_info[i].menu_path)
        menus_add_tool_item (&tool_info[i]);
  if (&f == &toolbox_factory)
    {
      // Creation order fixes the layout: the first table, then the recent files, then Quit.
      menus_last_opened_create (f);
      menus_create_table (f, toolbox_end_entries, n_toolbox_end_entries);
    }

  // The records outlive the widgets, so this brings a rebuilt menu back to what callers had set
  // up. On the first build there are as a rule no run-time items to replay.
  gboolean replayed = FALSE;
  if (menu_items)
    for (guint i = 0; i < menu_items->len; i++)
      {
        MenuItem *item = static_cast<MenuItem *> (g_ptr_array_index (menu_items, i));
        MenuFactory *owner = menus_factory_of (item->path);
        if (owner == &f && item->runtime)
          {
            menus_create_runtime_item (item);
            replayed = TRUE;
          }
        else if (owner == &f)
          {
            GtkWidget *widget = menus_item_widget (item);
            // New widgets start sensitive, so only disabled items need a call.
            if (widget && !item->sensitive)
              gtk_widget_set_sensitive (widget, FALSE);
          }
      }
  if (&f == &image_factory && replayed)
    menus_image_file_tail ();
  // The names in recent_files outlive the menu too; the new items are still hidden and without
  // names until this runs.
  if (&f == &toolbox_factory)
    menus_last_opened_relabel ();

  // The container goes with the factory: when its user destroys it, the
  // factory is made again on the next request.
  g_signal_connect (f.factory->widget, "destroy", G_CALLBACK (menus_factory_destroyed), &f);
}

// Reads the shortcuts file as the toolkit does, noting for the rewrite at
// exit whether it was read to its end: the toolkit's reader stops at the
// first thing it cannot take, and what follows would be lost.
static void menus_load_accels (const char *filename)
{
  // Only a regular file: a pipe in its place would block the start, and
  // what is no file at all holds nothing to lose.
  int fd = regular_file_open_fd (filename);
  if (fd < 0)
    {
      // A missing file counts as read to its end, and so does something that is not a file.
      // Another failure, such as EACCES, is noted as not read. Nothing may come between the open
      // and this line that could change errno.
      rc_file_note_reading (filename, errno == ENOENT || errno == EINVAL || errno == EISDIR);
      return;
    }
  GScanner *scanner = g_scanner_new (nullptr);
  g_scanner_input_file (scanner, fd);
  gtk_accel_map_load_scanner (scanner);
  // The scanner is at the end of its input only if the toolkit took everything. It has to be asked
  // before it is destroyed.
  rc_file_note_reading (filename, g_scanner_peek_next_token (scanner) == G_TOKEN_EOF);
  g_scanner_destroy (scanner);
  // The scanner does not close the descriptor it was given.
  close (fd);
}

// Runs once, on first use. Records come before the factories because the build looks them up to
// restore sensitivity.
static void menus_init ()
{
  if (!initialize)
    return;
  initialize = FALSE;

  for (MenuFactory &f : factories)
    menus_record_table (f, f.entries, *f.n_entries);
  menus_record_table (toolbox_factory, toolbox_end_entries, n_toolbox_end_entries);

  // Without a display no factory is built, so the tool paths, which the image menu's build would
  // have recorded, are recorded here.
  if (!menus_have_display ())
    {
      for (int i = 0; i < num_tools; i++)
        if (tool_info[i].menu_path)
          menus_add_tool_item (&tool_info[i]);
      return;
    }

  for (MenuFactory &f : factories)
    menus_factory_build (f);
  // Read once, after the first build. A factory built again later does not need it, since the
  // toolkit's accelerator map is shared by the whole process and keeps the keys by path.
  char *filename = vesk_personal_rc_file ("menurc");
  menus_load_accels (filename);
  g_free (filename);
}

// The common body of the getters. The pointers handed out are borrowed, and after a rebuild they
// differ from those given earlier, so a caller should ask again and not keep them.
static void menus_get (MenuFactory &f, GtkWidget **menu, GtkAccelGroup **accel_group)
{
  menus_init ();
  if (!f.factory && menus_have_display ())
    menus_factory_build (f);
  if (menu)
    *menu = f.factory ? f.factory->widget : nullptr;
  if (accel_group)
    *accel_group = f.factory ? f.accel_group : nullptr;
}

// Returning TRUE stops the default handler, which would destroy a window that the menu still uses.
static gboolean menus_tearoff_delete (GtkWidget *widget, GdkEvent *, gpointer)
{
  dialog_registry_remove (widget);
  return TRUE;
}

void menus_get_toolbox_menubar (GtkWidget **menubar, GtkAccelGroup **accel_group)
{
  menus_get (factories[0], menubar, accel_group);
}

void menus_get_image_menu (GtkWidget **menu, GtkAccelGroup **accel_group)
{
  menus_get (factories[1], menu, accel_group);
}

void menus_get_load_menu (GtkWidget **menu, GtkAccelGroup **accel_group)
{
  menus_get (factories[2], menu, accel_group);
}

void menus_get_save_menu (GtkWidget **menu, GtkAccelGroup **accel_group)
{
  menus_get (factories[3], menu, accel_group);
}

void menus_get_layers_menu (GtkWidget **menu, GtkAccelGroup **accel_group)
{
  menus_get (factories[4], menu, accel_group);
}

void menus_get_channels_menu (GtkWidget **menu, GtkAccelGroup **accel_group)
{
  menus_get (factories[5], menu, accel_group);
}

void menus_get_paths_menu (GtkWidget **menu, GtkAccelGroup **accel_group)
{
  menus_get (factories[6], menu, accel_group);
}

// An entry without a path is skipped. An unknown menu name still gives a record, but no widget. A
// replaced item loses its place and goes to the end of the records and of its menu.
void menus_create_items (const MenuItemEntry *entries, int n_entries)
{
  menus_init ();
  gboolean under_image = FALSE;
  for (int i = 0; i < n_entries; i++)
    {
      if (!entries[i].path)
        continue;
      menus_delete_entry (entries[i].path);
      // The record comes before the widget, as the widget needs it for callback data.
      MenuItem *item = menus_record_add (entries[i].path, entries[i].accelerator,
                                         entries[i].callback, entries[i].callback_data, FALSE);
      item->runtime = TRUE;
      if (menus_factory_of (item->path) == &image_factory)
        under_image = TRUE;
      menus_create_runtime_item (item);
    }
  // Done once after the loop, since each new File item would undo the order again.
  if (under_image)
    menus_image_file_tail ();
}

// Works in two independent halves, a record and a widget, each made only when absent. So it serves
// the start without a display, where only the record is made, and a rebuild, where only the widget
// is.
void menus_add_tool_item (ToolInfo *tool)
{
  vesk_return_if_fail (tool != nullptr && tool->menu_path != nullptr);
  char *path = g_strconcat ("<Image>", tool->menu_path, nullptr);
  const char *accelerator = tool->menu_accel && *tool->menu_accel ? tool->menu_accel : nullptr;
  if (!menus_record (path))
    menus_record_add (path, accelerator, nullptr, nullptr, FALSE);
  g_free (path);
  if (image_factory.factory && !gtk_item_factory_get_item (image_factory.factory, tool->menu_path))
    {
      // The callback gets the row as its data and the tool's id as its action.
      const MenuTableEntry entry = { tool->menu_path, accelerator,
                                     CB (tools_select_cmd_callback), guint (tool->id), nullptr };
      menus_create_entry (image_factory, entry, tool);
    }
}

// The widget goes first and the record last: the widget's callback data may be the record, and the
// given path may be the record's own text, which is freed in the final step. A path without a
// record is still tried in the factory.
void menus_delete_entry (const char *path)
{
  if (!path)
    return;
  menus_init ();
  const int index = menus_index (path);
  if (MenuFactory *f = menus_factory_of (path); f && f->factory)
    gtk_item_factory_delete_item (f->factory, path);
  if (index >= 0)
    g_ptr_array_remove_index (menu_items, guint (index));
}

// The value is kept in the record even when no widget exists, and menus_factory_build or
// menus_create_runtime_item applies it later.
void menus_set_sensitive (const char *path, gboolean sensitive)
{
  vesk_return_if_fail (path != nullptr);
  menus_init ();
  MenuItem *item = menus_record (path);
  if (!item)
    {
      g_warning ("Unable to set sensitivity for menu which doesn't exist:\n%s", path);
      return;
    }
  item->sensitive = sensitive;
  if (GtkWidget *widget = menus_item_widget (item))
    gtk_widget_set_sensitive (widget, sensitive);
}

void menus_set_sensitive_in_factory (const char *menu_name, const char *path,
                                     gboolean sensitive)
{
  char *full_path = g_strdup_printf ("%s%s", menu_name, path);
  menus_set_sensitive (full_path, sensitive);
  g_free (full_path);
}

void menus_set_state (const char *path, gboolean state)
{
  vesk_return_if_fail (path != nullptr);
  menus_init ();
  MenuItem *item = menus_record (path);
  GtkWidget *widget = item ? menus_item_widget (item) : nullptr;
  // Without a widget the record's toggle flag alone decides, so a check item can be set with no
  // display. With one, the widget has to be a check item too, or the toolkit call below would not
  // fit it.
  if (!item || !item->toggle || (widget && !GTK_IS_CHECK_MENU_ITEM (widget)))
    {
      g_warning ("Unable to set state for menu which doesn't exist:\n%s\n", path);
      return;
    }
  item->active = state;
  // Setting the state it already has does nothing; a real change emits the item's signals and so
  // runs its command before this returns.
  if (widget)
    gtk_check_menu_item_set_active (GTK_CHECK_MENU_ITEM (widget), state);
}

void menus_set_state_in_factory (const char *menu_name, const char *path, gboolean state)
{
  char *full_path = g_strdup_printf ("%s%s", menu_name, path);
  menus_set_state (full_path, state);
  g_free (full_path);
}

// Does not start the menus, so it gives null before their first use. Without a widget the recorded
// sensitivity and state are returned as they stand. The widget field is a snapshot of this call
// and goes stale when the menu is destroyed.
const MenuItem *menus_find_item (const char *path)
{
  MenuItem *item = menus_record (path);
  if (!item)
    return nullptr;
  item->widget = menus_item_widget (item);
  if (item->widget)
    {
      item->sensitive = gtk_widget_get_sensitive (item->widget);
      if (GTK_IS_CHECK_MENU_ITEM (item->widget))
        item->active = gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (item->widget));
    }
  return item;
}

int menus_n_items ()
{
  menus_init ();
  return menu_items ? int (menu_items->len) : 0;
}

// A lookup that finds nothing returns the very pointer it was given, which is how a miss is told
// from a hit in the steps below.
char *menus_translate (const char *path, gpointer)
{
  const char *translation = gettext (path);
  // A translation that equals the path counts as a miss, so the plug-ins' catalogue still gets its
  // turn.
  if (translation != path && std::strcmp (translation, path))
    return const_cast<char *> (translation);

  // Sized to fill the buffer exactly: 7 characters of prefix, at most 248 of the path and the
  // final null make 256. A longer path is looked up cut short.
  std::snprintf (menus_translate_buffer, sizeof menus_translate_buffer, "<Image>%.248s", path);
  translation = dgettext (VESK_PLUGINS_TEXT_DOMAIN, menus_translate_buffer);
  // The translation is expected to keep the prefix, and skipping 7 characters removes it:
  // "<Image>/Datei" gives "/Datei". The length test keeps the skip from running past the end of a
  // shorter text.
  if (translation != menus_translate_buffer && std::strlen (translation) >= 7)
    return const_cast<char *> (translation + 7);

  // The same sum for the longer prefix: 9 and 246 and the final null make 256, and 9 characters
  // are skipped.
  std::snprintf (menus_translate_buffer, sizeof menus_translate_buffer, "<Toolbox>%.246s",
                 path);
  translation = dgettext (VESK_PLUGINS_TEXT_DOMAIN, menus_translate_buffer);
  if (translation != menus_translate_buffer && std::strlen (translation) >= 9)
    return const_cast<char *> (translation + 9);
  return const_cast<char *> (path);
}

// Names are compared as exact text, so two spellings of one file count as two names. The list
// works without a display, as relabelling then does nothing.
void menus_last_opened_add (const char *filename)
{
  vesk_return_if_fail (filename != nullptr);
  const size_t size = size_t (menus_recent_size ());
  // Besides turning the list off, this keeps size - 1 below from wrapping around.
  if (size == 0)
    return;
  for (const std::string &name : recent_files)
    if (name == filename)
      return;
  // Makes room by dropping the oldest. With a size of 4 and four names, three stay and the new one
  // makes four. If the setting was lowered, all the surplus goes at once.
  if (recent_files.size () >= size)
    recent_files.resize (size - 1);
  recent_files.insert (recent_files.begin (), filename);
  menus_last_opened_relabel ();
}

int menus_last_opened_count ()
{
  return int (recent_files.size ());
}

const char *menus_last_opened_get (int index)
{
  if (index < 0 || size_t (index) >= recent_files.size ())
    return nullptr;
  return recent_files[size_t (index)].c_str ();
}

void menus_last_opened_cmd_callback (GtkWidget *, gpointer, guint action)
{
  if (action >= recent_files.size ())
    return;
  // Opening adds to the list, so the name is held apart.
  const std::string name = recent_files[action];
  if (!file_open (name.c_str (), name.c_str ()))
    g_message (_("Error opening file: %s\n"), name.c_str ());
}

// The item's command runs both when a menu is torn off and when it is put back, and the menu's
// tear-off state tells which. A torn menu enters its window in the dialog registry; otherwise the
// window is taken out again.
void menus_tearoff_cmd_callback (GtkWidget *widget, gpointer, guint)
{
  if (!GTK_IS_TEAROFF_MENU_ITEM (widget))
    return;
  GtkWidget *menu = gtk_widget_get_parent (widget);
  if (GTK_IS_MENU (menu) && gtk_menu_get_tearoff_state (GTK_MENU (menu)))
    {
      // While the menu is torn off, the item's top level is the tear-off window. Afterwards it no
      // longer is, so the window is remembered on the item for the other branch.
      GtkWidget *top = gtk_widget_get_toplevel (widget);
      if (!GTK_IS_WINDOW (top))
        {
          g_message (_("tearoff menu not in top level window"));
          return;
        }
      // The remembered window is compared before connecting, because the same window comes back at
      // the next tear-off and would otherwise collect one more delete handler each time.
      dialog_registry_add (top);
      // The menu keeps its tear-off window for the next time.
      if (g_object_get_data (G_OBJECT (widget), "tearoff_menu_top") != top)
        g_signal_connect (top, "delete_event", G_CALLBACK (menus_tearoff_delete), nullptr);
      g_object_set_data (G_OBJECT (widget), "tearoff_menu_top", top);
    }
  else
    {
      GtkWidget *top =
        static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (widget), "tearoff_menu_top"));
      if (!top)
        g_message (_("can't unregister tearoff menu top level window"));
      else
        dialog_registry_remove (top);
    }
}

// The accelerator map in the form gtk_accel_map_load reads: one
// (gtk_accel_path "path" "accelerator") line per entry, commented out with
// "; " when the user did not change it.  Built as text, rather than written
// straight to a descriptor, so that every write of it is checked.
static void menus_accel_map_line (gpointer data, const char *accel_path, guint key,
                                  GdkModifierType mods, gboolean changed)
{
  GString *text = static_cast<GString *> (data);
  // Both texts go between double quotes, so quotes and backslashes in them have to be escaped for
  // the reader to get them back unchanged.
  char *path = g_strescape (accel_path, nullptr);
  char *name = gtk_accelerator_name (key, mods);
  char *accelerator = g_strescape (name, nullptr);
  g_string_append_printf (text, "%s(gtk_accel_path \"%s\" \"%s\")\n", changed ? "" : "; ",
                          path, accelerator);
  g_free (accelerator);
  g_free (name);
  g_free (path);
}

// Builds the whole text in memory; the caller frees it. The heading lines start with a semicolon,
// which the reader takes as a comment.
static char *menus_accel_map_text ()
{
  GString *text = g_string_new ("; ");
  g_string_append (text, g_get_prgname () ? g_get_prgname () : "vesk");
  g_string_append (text, " GtkAccelMap rc-file         -*- scheme -*-\n"
                         "; this file is an automated accelerator map dump\n;\n");
  // The unfiltered walk also visits paths that an accelerator filter would leave out, so their
  // keys are not lost from the file.
  gtk_accel_map_foreach_unfiltered (text, menus_accel_map_line);
  return g_string_free (text, FALSE);
}

void menus_quit ()
{
  // If the menus were never started or there is no display, the accelerator map does not stand for
  // the user's file, so the file is left alone.
  if (!initialize && menus_have_display ())
    {
      // Saved beside the old file and renamed over it, so that a failed
      // save keeps the user's shortcuts.
      char *filename = vesk_personal_rc_file ("menurc");
      RcFileWriter writer;
      if (rc_file_writer_open (&writer, filename))
        {
          char *text = menus_accel_map_text ();
          rc_file_writer_puts (&writer, text);
          g_free (text);
          rc_file_writer_commit (&writer);
        }
      g_free (filename);
    }
  for (MenuFactory &f : factories)
    {
      if (f.factory)
        {
          GtkItemFactory *factory = f.factory;
          // Disconnected first, because destroying the factory would otherwise run the handler,
          // which gives up the same reference that is released below. The data has to be the same
          // row address that was used to connect.
          g_signal_handlers_disconnect_by_func (factory->widget,
                                                (gpointer) menus_factory_destroyed, &f);
          f.factory = nullptr;
          gtk_object_destroy (GTK_OBJECT (factory));
          g_object_unref (factory);
        }
      if (f.accel_group)
        g_object_unref (f.accel_group);
      f.accel_group = nullptr;
    }
  // Comes after the factories, since run-time widgets point at these records. The free function
  // set on the array releases them.
  if (menu_items)
    g_ptr_array_free (menu_items, TRUE);
  menu_items = nullptr;
  recent_separator = nullptr;
  recent_files.clear ();
  initialize = TRUE;
}

// Takes two strings and the closing parenthesis. Each token is looked at before it is consumed, so
// on an error the unexpected one is still there for the caller. Both arguments are ignored.
int parse_menu_path (void *, void *)
{
  for (int i = 0; i < 2; i++)
    {
      if (peek_next_token () != TOKEN_STRING)
        return PARSE_ERROR;
      consume_token ();
    }
  if (peek_next_token () != TOKEN_RIGHT_PAREN)
    return PARSE_ERROR;
  consume_token ();
  return PARSE_OK;
}
