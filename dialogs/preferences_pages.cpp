// The preferences window: a category tree beside a notebook of pages, and
// the widget callbacks that write the settings.

#include "dialogs/preferences_pages.h"

#include "platform/intl.h"
#include "config/session.h"
#include "config/settings.h"
#include "config/veskunit.h"
#include "dialogs/dialog_builders.h"
#include "dialogs/layer_select.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/preferences_dialog.h"
#include "display/vdisplay.h"
#include "widgets/vesk_chain_button.h"
#include "widgets/vesk_file_selection.h"
#include "widgets/vesk_path_editor.h"
#include "widgets/vesksizeentry.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

// Has to agree with the limit in the checks behind OK. The entries accept this value as their
// minimum, and those checks refuse anything below it, so a smaller limit here would let the user
// enter a resolution that OK rejects.
static constexpr double resolution_epsilon = 1.0 / 65536.0;

// The order must match the column types given to gtk_tree_store_new: a string for the label, then
// an integer for the page number.
enum
{
  TREE_LABEL_COLUMN,
  TREE_PAGE_COLUMN,
  N_TREE_COLUMNS
};

// One folder setting on the Directories page. The texts are stored untranslated and translated
// when the row is built. The address of the pending copy serves both to show the first value and
// as the data of the change callback.
struct DirectoryRow
{
  const char *label;
  const char *fs_title;
  char **pending;
};

// One search path with a page of its own below Directories. The three texts name the tree row, the
// heading of the page and the folder chooser.
struct PathRow
{
  const char *tree_label;
  const char *page_title;
  const char *pe_title;
  char **pending;
};

// The resolutions last seen by each entry kind, for the chain coupling.
struct LastResolution
{
  double x;
  double y;
};
// Kept per kind, because the default and the monitor entry are edited independently. Both are set
// again at every build, so nothing carries over from a dialog that was closed.
static LastResolution last_default = { 0.0, 0.0 };
static LastResolution last_monitor = { 0.0, 0.0 };

// A missing visual counts as not being 8 bits deep, which leaves the colormap options greyed out.
static gboolean depth_is_eight ()
{
  GdkVisual *visual = gdk_rgb_get_visual ();
  return visual && visual->depth == 8;
}

// The X server's resolution rounded for the label; the monitor settings
// when the server reports none.
static void xserver_resolution (double *xres, double *yres)
{
  *xres = monitor_xres;
  *yres = monitor_yres;
  // The answer goes into locals and is copied when both values are in range, so a failed or absurd
  // reply leaves the fallback in place. This also lets a caller pass the monitor settings
  // themselves as outputs: on failure they simply keep their values.
  double x = 0.0, y = 0.0;
  if (vdisplay_xserver_resolution (&x, &y) && x >= resolution_epsilon && x <= 65536.0
      && y >= resolution_epsilon && y <= 65536.0)
    {
      *xres = x;
      *yres = y;
    }
}

void prefs_int_adjustment_callback (GtkAdjustment *adjustment, int *setting)
{
  *setting = int (gtk_adjustment_get_value (adjustment));
}

// The text belongs to the entry and must not be freed here; prefs_strset makes the copy that the
// setting owns. It runs on each change of the text, so the setting follows the typing.
void prefs_string_callback (GtkWidget *entry, char **setting)
{
  prefs_strset (setting, gtk_entry_get_text (GTK_ENTRY (entry)));
}

// The selection hands over a string that this function has to free, so the setting gets its own
// copy first.
void prefs_filename_callback (GtkWidget *file_selection, char **setting)
{
  char *name = vesk_file_selection_get_filename (file_selection);
  prefs_strset (setting, name);
  g_free (name);
}

void prefs_path_callback (GtkWidget *path_editor, char **setting)
{
  char *path = vesk_path_editor_get_path (VESK_PATH_EDITOR (path_editor));
  prefs_strset (setting, path);
  g_free (path);
}

// Both steps are needed: the first rebuilds the layers dialog at the new size and the second
// brings the layer selection into line. Cancel makes the same pair of calls with the old size.
void prefs_preview_size_callback (GtkWidget *item, gpointer)
{
  lc_dialog_rebuild (GPOINTER_TO_INT (g_object_get_data (G_OBJECT (item), "user_data")));
  layer_select_update_preview_size ();
}

// The new size is stored first, because the call after it takes no argument and tells the displays
// to adapt to the running value.
void prefs_nav_preview_size_callback (GtkWidget *item, gpointer)
{
  nav_preview_size = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (item), "user_data"));
  vdisplays_nav_preview_resized ();
}

// Takes effect at once. The snapshot holds no copy of the session list, so Cancel does not bring
// the cleared positions back.
void prefs_clear_session_info_callback (GtkWidget *, gpointer)
{
  session_clear_save_list ();
}

// The setting is read from the adjustment's data, and the unnamed argument goes unused. It is
// still needed in the connection, as prefs_mem_size_unit_callback finds this handler by that
// pointer in order to block it.
void prefs_mem_size_callback (GtkAdjustment *adjustment, int *)
{
  auto *setting = static_cast<int *> (g_object_get_data (G_OBJECT (adjustment), "mem_size"));
  if (!setting)
    return;
  // The product is formed in 64 bits because it can exceed an int. With megabytes chosen, 2048
  // gives 2048 * 1048576 = 2147483648, one more than an int can hold, and is stored as 2147483647.
  const gint64 value = gint64 (gtk_adjustment_get_value (adjustment));
  const gint64 unit = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (adjustment), "mem_size_unit"));
  // The setting is a signed count of bytes; larger products are clamped.
  *setting = int (CLAMP (value * unit, 0, gint64 (G_MAXINT)));
  g_object_set_data (G_OBJECT (adjustment), "divided_mem_size", GINT_TO_POINTER (int (value)));
}

// Changes how the size is displayed, not the size itself. The number in the field is recomputed
// for the new unit while the setting keeps its exact count of bytes until the user next edits the
// field.
void prefs_mem_size_unit_callback (GtkWidget *item, GtkAdjustment *adjustment)
{
  const int new_unit = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (item), "user_data"));
  auto *setting = static_cast<int *> (g_object_get_data (G_OBJECT (adjustment), "mem_size"));
  const int unit = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (adjustment), "mem_size_unit"));
  // Choosing the current unit again changes nothing. The last test keeps a missing or zero unit
  // from reaching the division below.
  if (!setting || new_unit == unit || new_unit <= 0)
    return;
  // The division drops any remainder. A setting of 1572864 bytes shows as 1536 in kilobytes and as
  // 1 in megabytes, yet stays 1572864. Editing the field to 2 afterwards stores 2097152.
  const int value = *setting / new_unit;
  // Blocks the handler connected with this setting as its data, while the spin button's own
  // handlers still run and update the display. Unblocked, prefs_mem_size_callback would multiply
  // the new number by the old unit: going from 1536 kilobytes to megabytes would store 1 * 1024
  // bytes.
  g_signal_handlers_block_matched (adjustment, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                   setting);
  gtk_adjustment_set_value (adjustment, value);
  g_signal_handlers_unblock_matched (adjustment, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                     setting);
  g_object_set_data (G_OBJECT (adjustment), "divided_mem_size", GINT_TO_POINTER (value));
  // Stored last, so that the next edit of the field is multiplied by the unit now on display.
  g_object_set_data (G_OBJECT (adjustment), "mem_size_unit", GINT_TO_POINTER (new_unit));
}

void prefs_default_size_callback (GtkWidget *widget, gpointer)
{
  VeskSizeEntry *entry = VESK_SIZE_ENTRY (widget);
  // The reference values are pixel counts held as doubles. Adding 0.5 before the cut rounds to the
  // nearest pixel, so 255.7 becomes 256 where a plain conversion would give 255.
  default_width = int (vesk_size_entry_get_refval (entry, 0) + 0.5);
  default_height = int (vesk_size_entry_get_refval (entry, 1) + 0.5);
  default_units = vesk_size_entry_get_unit (entry);
}

// With the chain closed, finds out which field was edited by comparing both with the last known
// values and copies that one to the other field. With the chain open, both values are just
// remembered. In either case `last` holds the pair to use on return, which is why the callers read
// it and not the entry.
static void couple_resolutions (VeskSizeEntry *entry, GtkWidget *chain, LastResolution *last)
{
  const double new_x = vesk_size_entry_get_value (entry, 0);
  const double new_y = vesk_size_entry_get_value (entry, 1);
  if (vesk_chain_button_get_active (VESK_CHAIN_BUTTON (chain)))
    {
      if (new_x != last->x)
        {
          // The remembered pair is updated before the other field is set, since setting it can run
          // the callback again. From 72 x 72, typing 100 in the first field makes the pair 100 x
          // 100 and then sets the second field. The nested call finds both fields equal to the
          // pair and stops.
          last->x = last->y = new_x;
          vesk_size_entry_set_value (entry, 1, new_x);
        }
      else if (new_y != last->y)
        {
          last->x = last->y = new_y;
          vesk_size_entry_set_value (entry, 0, new_y);
        }
    }
  else
    {
      // Keeping the pair current while the chain is open means that closing it later copies
      // nothing by itself; the first edit after that decides which value wins.
      last->x = new_x;
      last->y = new_y;
    }
}

void prefs_default_resolution_callback (GtkWidget *widget, GtkWidget *chain)
{
  VeskSizeEntry *entry = VESK_SIZE_ENTRY (widget);
  couple_resolutions (entry, chain, &last_default);

  // The size entry on the same page converts between pixels and lengths, so it has to learn the
  // new resolution. Its pixel counts are read again afterwards so that the default width and
  // height agree with what it then holds.
  auto *size = static_cast<VeskSizeEntry *> (g_object_get_data (G_OBJECT (widget),
                                                                "size_sizeentry"));
  if (size)
    {
      vesk_size_entry_set_resolution (size, 0, last_default.x, FALSE);
      vesk_size_entry_set_resolution (size, 1, last_default.y, FALSE);
      default_width = int (vesk_size_entry_get_refval (size, 0) + 0.5);
      default_height = int (vesk_size_entry_get_refval (size, 1) + 0.5);
    }
  // Runs after the coupling, so both axes are stored with their final values even though the user
  // edited one of them.
  default_xresolution = last_default.x;
  default_yresolution = last_default.y;
  default_resolution_units = vesk_size_entry_get_unit (entry);
}

void prefs_monitor_resolution_callback (GtkWidget *widget, GtkWidget *chain)
{
  couple_resolutions (VESK_SIZE_ENTRY (widget), chain, &last_monitor);
  monitor_xres = last_monitor.x;
  monitor_yres = last_monitor.y;
}

// Connected to the "From X Server" button alone. Picking the manual button switches this one off,
// which also emits its signal, so one handler sees both directions.
void prefs_res_source_callback (GtkWidget *button, gpointer)
{
  auto *label = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (button),
                                                             "resolution_xserver_label"));
  auto *entry = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (button),
                                                             "monitor_resolution_sizeentry"));
  const gboolean active = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (button));
  // The label and the entry are never usable together: one is enabled exactly when the other is
  // not. Both come from the button's data and are tested, so the handler also works for a button
  // without them.
  if (label)
    gtk_widget_set_sensitive (label, active);
  if (entry)
    gtk_widget_set_sensitive (entry, !active);
  // The entry keeps its own numbers while the server is the source. With 100 in the entry and a
  // server reporting 96, choosing the server makes the setting 96, and choosing manual again reads
  // 100 back from the entry.
  if (active)
    {
      xserver_resolution (&monitor_xres, &monitor_yres);
      monitor_res_from_xserver = TRUE;
    }
  else
    {
      if (entry)
        {
          monitor_xres = vesk_size_entry_get_value (VESK_SIZE_ENTRY (entry), 0);
          monitor_yres = vesk_size_entry_get_value (VESK_SIZE_ENTRY (entry), 1);
        }
      monitor_res_from_xserver = FALSE;
    }
}

// Runs whenever the selection changes, including when it becomes empty. In that case the page on
// show stays. Page numbers come from the row, so rows may be nested without affecting the
// notebook.
void prefs_tree_select_callback (GtkTreeSelection *selection, gpointer notebook)
{
  GtkTreeModel *model;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected (selection, &model, &iter))
    return;
  int page = 0;
  gtk_tree_model_get (model, &iter, TREE_PAGE_COLUMN, &page, -1);
  gtk_notebook_set_current_page (GTK_NOTEBOOK (notebook), page);
}

GtkWidget *prefs_notebook_append_page (GtkNotebook *notebook, const char *page_title,
                                       GtkTreeStore *tree, const char *tree_label,
                                       GtkTreeIter *parent, GtkTreeIter *new_node,
                                       int page_index)
{
  // Adds a tree row and its notebook page in one step. page_index must equal the number of pages
  // already in the notebook, because the page goes to the end and the row finds it by that number.
  // A null parent makes a top-level row, and new_node can then serve as the parent of later ones.
  GtkWidget *page = gtk_vbox_new (FALSE, 0);

  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_OUT);
  gtk_box_pack_start (GTK_BOX (page), frame, FALSE, TRUE, 0);
  GtkWidget *label = gtk_label_new (page_title);
  gtk_misc_set_alignment (GTK_MISC (label), 0.0, 0.5);
  gtk_misc_set_padding (GTK_MISC (label), 2, 1);
  gtk_container_add (GTK_CONTAINER (frame), label);
  gtk_widget_show_all (frame);

  GtkWidget *content = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (content), 4);
  gtk_box_pack_start (GTK_BOX (page), content, TRUE, TRUE, 0);
  gtk_widget_show (content);

  gtk_tree_store_append (tree, new_node, parent);
  gtk_tree_store_set (tree, new_node, TREE_LABEL_COLUMN, tree_label, TREE_PAGE_COLUMN,
                      page_index, -1);
  gtk_notebook_append_page (notebook, page, nullptr);
  // The page has to be visible for the tree to reach it: a notebook does not switch to a page
  // whose child is hidden.
  gtk_widget_show (page);
  // The caller gets the inner box below the heading, not the page itself, so whatever it adds
  // leaves the heading strip at the top.
  return content;
}

// Building blocks of the pages.

static GtkWidget *add_frame (GtkWidget *box, const char *title)
{
  // This helper and those below show each widget as they create it, because the finished dialog is
  // shown with gtk_widget_show, which does not reach its children. A widget added without such a
  // call stays invisible.
  GtkWidget *frame = gtk_frame_new (title);
  gtk_box_pack_start (GTK_BOX (box), frame, FALSE, FALSE, 0);
  gtk_widget_show (frame);
  return frame;
}

static GtkWidget *frame_vbox (GtkWidget *frame)
{
  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_container_add (GTK_CONTAINER (frame), vbox);
  gtk_widget_show (vbox);
  return vbox;
}

static GtkTable *add_table (GtkWidget *box, int rows, int columns)
{
  GtkWidget *table = gtk_table_new (guint (rows), guint (columns), FALSE);
  gtk_container_set_border_width (GTK_CONTAINER (table), 2);
  gtk_table_set_row_spacings (GTK_TABLE (table), 2);
  gtk_table_set_col_spacings (GTK_TABLE (table), 4);
  gtk_box_pack_start (GTK_BOX (box), table, FALSE, FALSE, 0);
  gtk_widget_show (table);
  return GTK_TABLE (table);
}

static GtkWidget *add_check (GtkWidget *box, const char *label, int shown, int *target)
{
  GtkWidget *button = gtk_check_button_new_with_label (label);
  // The state is set before the handler is connected, so building the page does not count as a
  // click. The target must be an address that file_prefs_toggle_callback knows.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (button), shown);
  g_signal_connect (button, "toggled", G_CALLBACK (file_prefs_toggle_callback), target);
  gtk_box_pack_start (GTK_BOX (box), button, FALSE, FALSE, 0);
  gtk_widget_show (button);
  return button;
}

static GtkWidget *add_int_spin (GtkTable *table, int row, const char *label, int *setting,
                                double lower, double upper, double step, double page)
{
  GtkObject *adjustment;
  GtkWidget *spin = vesk_spin_button_new (&adjustment, *setting, lower, upper, step, page,
                                          0.0, 1.0, 0);
  // Connected once the adjustment has its first value, so building the page leaves the setting
  // alone. The bounds given by the caller are what keeps the field within the range that OK
  // accepts.
  g_signal_connect (adjustment, "value_changed", G_CALLBACK (prefs_int_adjustment_callback),
                    setting);
  vesk_table_attach_aligned (table, row, label, 1.0, 0.5, spin, TRUE);
  return spin;
}

// Picks the largest unit that divides the setting without a remainder, so the first display is
// exact. 33554432 shows as 32 megabytes, 1572864 as 1536 kilobytes and 1000 as 1000 bytes. Zero is
// divisible by all of them and shows as 0 megabytes.
static void add_mem_size (GtkTable *table, int row, const char *label, int *setting)
{
  int unit = 1;
  if (*setting % 1048576 == 0)
    unit = 1048576;
  else if (*setting % 1024 == 0)
    unit = 1024;

  GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
  GtkObject *adjustment;
  GtkWidget *spin = vesk_spin_button_new (&adjustment, *setting / unit, 0, 4266655744.0, 1,
                                          16, 0, 1, 0);
  // The two callbacks find the setting and its unit through this data, so it must be in place
  // before the first signal. The unit also has to be one of the three in the menu below.
  g_object_set_data (G_OBJECT (adjustment), "mem_size", setting);
  g_object_set_data (G_OBJECT (adjustment), "divided_mem_size",
                     GINT_TO_POINTER (*setting / unit));
  g_object_set_data (G_OBJECT (adjustment), "mem_size_unit", GINT_TO_POINTER (unit));
  // The setting is passed as data for the sake of prefs_mem_size_unit_callback, which blocks
  // handlers by that pointer. With other data the block would miss this handler and a change of
  // unit would alter the setting.
  g_signal_connect (adjustment, "value_changed", G_CALLBACK (prefs_mem_size_callback), setting);
  gtk_box_pack_start (GTK_BOX (hbox), spin, FALSE, FALSE, 0);
  gtk_widget_show (spin);

  GtkWidget *menu = vesk_option_menu_new (G_CALLBACK (prefs_mem_size_unit_callback), unit,
                                          _("Bytes"), adjustment, 1,
                                          _("KiloBytes"), adjustment, 1024,
                                          _("MegaBytes"), adjustment, 1048576,
                                          nullptr);
  gtk_box_pack_start (GTK_BOX (hbox), menu, FALSE, FALSE, 0);
  gtk_widget_show (menu);
  vesk_table_attach_aligned (table, row, label, 1.0, 0.5, hbox, TRUE);
}

// A two-field resolution entry with its chain button below the fields.
static GtkWidget *add_resolution_entry (GtkWidget *parent, int unit, double xres,
                                        double yres, GtkWidget **chain_out)
{
  GtkWidget *entry = vesk_size_entry_new (2, unit, "Pixels/%s", FALSE, FALSE, TRUE, 75,
                                          REFVAL_RESOLUTION);
  VeskSizeEntry *se = VESK_SIZE_ENTRY (entry);
  GtkWidget *chain = vesk_chain_button_new (SIDE_BOTTOM);
  // The chain starts closed when both axes are practically the same, so a square resolution stays
  // square while being edited. Starting from 72 x 75 it is open and the axes can be changed
  // separately.
  vesk_chain_button_set_active (VESK_CHAIN_BUTTON (chain),
                                std::fabs (xres - yres) < resolution_epsilon);
  gtk_table_attach_defaults (GTK_TABLE (entry), chain, 1, 3, 3, 4);
  gtk_widget_show (chain);
  vesk_size_entry_attach_label (se, _("Horizontal"), 0, 1, 0.0);
  vesk_size_entry_attach_label (se, _("Vertical"), 0, 2, 0.0);
  vesk_size_entry_attach_label (se, _("dpi"), 1, 4, 0.0);
  // The lower bound keeps zero out of both fields, which later serve as divisors in size
  // conversions and which OK would refuse.
  vesk_size_entry_set_value_boundaries (se, 0, resolution_epsilon, 65536.0);
  vesk_size_entry_set_value_boundaries (se, 1, resolution_epsilon, 65536.0);
  vesk_size_entry_set_value (se, 0, xres);
  vesk_size_entry_set_value (se, 1, yres);
  gtk_container_add (GTK_CONTAINER (parent), entry);
  gtk_widget_show (entry);
  *chain_out = chain;
  return entry;
}

// The pages.

static void new_file_page (GtkWidget *vbox)
{
  GtkWidget *frame = add_frame (vbox, _("Default Image Size and Unit"));
  GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (hbox), 2);
  gtk_container_add (GTK_CONTAINER (frame), hbox);
  gtk_widget_show (hbox);

  GtkWidget *size = vesk_size_entry_new (2, default_units, "%p", FALSE, FALSE, TRUE, 75,
                                         REFVAL_SIZE);
  VeskSizeEntry *sse = VESK_SIZE_ENTRY (size);
  vesk_size_entry_attach_label (sse, _("Width"), 0, 1, 0.0);
  vesk_size_entry_attach_label (sse, _("Height"), 0, 2, 0.0);
  vesk_size_entry_attach_label (sse, _("Pixels"), 1, 4, 0.0);
  // The resolution is given before the pixel counts, so that a size shown in inches or another
  // length is converted with the right factor from the start.
  vesk_size_entry_set_resolution (sse, 0, default_xresolution, FALSE);
  vesk_size_entry_set_resolution (sse, 1, default_yresolution, FALSE);
  vesk_size_entry_set_refval_boundaries (sse, 0, 1, 16777216);
  vesk_size_entry_set_refval_boundaries (sse, 1, 1, 16777216);
  vesk_size_entry_set_refval (sse, 0, default_width);
  vesk_size_entry_set_refval (sse, 1, default_height);
  // Connected after all the values are set, or the half-filled entry would be written back:
  // setting the width would already store a height that had not been set yet. One handler serves
  // all three signals, as it reads the whole entry each time.
  for (const char *signal : { "unit_changed", "value_changed", "refval_changed" })
    g_signal_connect (size, signal, G_CALLBACK (prefs_default_size_callback), nullptr);
  gtk_box_pack_start (GTK_BOX (hbox), size, FALSE, FALSE, 0);
  gtk_widget_show (size);

  frame = add_frame (vbox, _("Default Image Resolution and Resolution Unit"));
  hbox = gtk_hbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (hbox), 2);
  gtk_container_add (GTK_CONTAINER (frame), hbox);
  gtk_widget_show (hbox);
  GtkWidget *chain;
  GtkWidget *align = gtk_alignment_new (0.0, 0.5, 0.0, 0.0);
  gtk_box_pack_start (GTK_BOX (hbox), align, FALSE, FALSE, 0);
  gtk_widget_show (align);
  GtkWidget *res = add_resolution_entry (align, default_resolution_units, default_xresolution,
                                         default_yresolution, &chain);
  // Links the two entries of this page, so that prefs_default_resolution_callback can pass a new
  // resolution on to the size entry. It is set before the signals are connected.
  g_object_set_data (G_OBJECT (res), "size_sizeentry", size);
  for (const char *signal : { "unit_changed", "value_changed", "refval_changed" })
    g_signal_connect (res, signal, G_CALLBACK (prefs_default_resolution_callback), chain);

  GtkTable *table = add_table (vbox, 1, 2);
  // Each item is a label, the data for the callback and the value that it stands for. The data is
  // the address of the setting, by which file_prefs_toggle_callback decides what to write.
  GtkWidget *menu = vesk_option_menu_new (G_CALLBACK (file_prefs_toggle_callback), default_type,
                                          _("RGB"), &default_type, 0,
                                          _("Grayscale"), &default_type, 1,
                                          nullptr);
  vesk_table_attach_aligned (table, 0, _("Default Image Type:"), 1.0, 0.5, menu, TRUE);
}

static void display_page (GtkWidget *vbox)
{
  GtkWidget *vbox2 = frame_vbox (add_frame (vbox, _("Transparency")));
  GtkTable *table = add_table (vbox2, 2, 2);
  GtkWidget *menu = vesk_option_menu_new (
    G_CALLBACK (file_prefs_toggle_callback), transparency_type,
    _("Light Checks"), &transparency_type, 0, _("Mid-Tone Checks"), &transparency_type, 1,
    _("Dark Checks"), &transparency_type, 2, _("White Only"), &transparency_type, 3,
    _("Gray Only"), &transparency_type, 4, _("Black Only"), &transparency_type, 5, nullptr);
  vesk_table_attach_aligned (table, 0, _("Transparency Type:"), 1.0, 0.5, menu, TRUE);
  menu = vesk_option_menu_new (G_CALLBACK (file_prefs_toggle_callback), transparency_size,
                               _("Small"), &transparency_size, 0,
                               _("Medium"), &transparency_size, 1,
                               _("Large"), &transparency_size, 2, nullptr);
  vesk_table_attach_aligned (table, 1, _("Check Size:"), 1.0, 0.5, menu, TRUE);

  vbox2 = frame_vbox (add_frame (vbox, _("Scaling")));
  // The stored value comes from the item and not from its place in the menu: the first entry
  // stands for 2 and the second for 0. Items can be moved freely, but their numbers are what the
  // settings hold.
  menu = vesk_option_menu_new (G_CALLBACK (file_prefs_toggle_callback), interpolation_type,
                               _("Nearest Neighbor"), &interpolation_type, 2,
                               _("Linear"), &interpolation_type, 0,
                               _("Cubic"), &interpolation_type, 1, nullptr);
  gtk_box_pack_start (GTK_BOX (vbox2), menu, FALSE, FALSE, 0);
  gtk_widget_show (menu);
}

static void interface_page (GtkWidget *vbox)
{
  GtkWidget *vbox2 = frame_vbox (add_frame (vbox, _("General")));
  GtkTable *table = add_table (vbox2, 4, 2);
  // The items carry no data because the callback is tied to one setting and reads nothing but the
  // item's value. The same holds for the navigation preview menu below.
  GtkWidget *menu = vesk_option_menu_new (G_CALLBACK (prefs_preview_size_callback), preview_size,
                                          _("None"), nullptr, 0, _("Small"), nullptr, 32,
                                          _("Medium"), nullptr, 64, _("Large"), nullptr, 128,
                                          nullptr);
  vesk_table_attach_aligned (table, 0, _("Preview Size:"), 1.0, 0.5, menu, TRUE);
  menu = vesk_option_menu_new (G_CALLBACK (prefs_nav_preview_size_callback), nav_preview_size,
                               _("Small"), nullptr, 48, _("Medium"), nullptr, 80,
                               _("Large"), nullptr, 112, nullptr);
  vesk_table_attach_aligned (table, 1, _("Nav Preview Size:"), 1.0, 0.5, menu, TRUE);
  add_int_spin (table, 2, _("Levels of Undo:"), &levels_of_undo, 0, 255, 1, 5);
  // Edits the pending copy, so the list in use keeps its length until a restart. The undo levels
  // above act on the running setting at once.
  add_int_spin (table, 3, _("Recent Documents List Size:"), &prefs_pending.last_opened_size,
                0, 16, 1, 5);

  vbox2 = frame_vbox (add_frame (vbox, _("Help System")));
  add_check (vbox2, _("Show Tool Tips"), show_tool_tips, &show_tool_tips);
}

// Replaces the name of the chosen row, which GTK has put into the entry, by the row's format. The
// entry's own change signal then stores it as the setting.
static void title_format_selected (GtkComboBox *combo, gpointer)
{
  GtkTreeIter iter;
  // Typing in the entry leaves no row active, and the typed text must then stay as it is.
  if (!gtk_combo_box_get_active_iter (combo, &iter))
    return;
  char *format = nullptr;
  // The model returns a copy of the string, which is freed below after the entry has taken the
  // text.
  gtk_tree_model_get (gtk_combo_box_get_model (combo), &iter, 1, &format, -1);
  gtk_entry_set_text (GTK_ENTRY (gtk_bin_get_child (GTK_BIN (combo))), format ? format : "");
  g_free (format);
}

static void image_windows_page (GtkWidget *vbox)
{
  GtkWidget *vbox2 = frame_vbox (add_frame (vbox, _("Appearance")));
  add_check (vbox2, _("Resize Window on Zoom"), allow_resize_windows, &allow_resize_windows);
  add_check (vbox2, _("Show Rulers"), show_rulers, &show_rulers);
  add_check (vbox2, _("Show Statusbar"), show_statusbar, &show_statusbar);

  GtkTable *table = add_table (vbox2, 2, 2);
  // The adjustment's page size stays 0: spin buttons refuse others.
  add_int_spin (table, 0, _("Marching Ants Speed:"), &marching_speed, 50, 32000, 10, 100);

  GtkListStore *formats = gtk_list_store_new (2, G_TYPE_STRING, G_TYPE_STRING);
  // The first row holds the format in use when the dialog was built. It is not updated by later
  // edits, so choosing "Custom" brings that format back after trying the others.
  const struct { const char *label; const char *format; } rows[] = {
    { _("Custom"), image_title_format ? image_title_format : "" },
    { _("Standard"), "%f-%p.%i (%t)" },
    { _("Show zoom percentage"), "%f-%p.%i (%t) %z%%" },
    { _("Show zoom ratio"), "%f-%p.%i (%t) %d:%s" },
    { _("Show reversed zoom ratio"), "%f-%p.%i (%t) %s:%d" },
  };
  for (const auto &row : rows)
    {
      GtkTreeIter iter;
      gtk_list_store_append (formats, &iter);
      // The store copies the strings. This matters for the first row, whose source is freed as
      // soon as the user changes the format.
      gtk_list_store_set (formats, &iter, 0, row.label, 1, row.format, -1);
    }
  GtkWidget *combo = gtk_combo_box_new_with_model_and_entry (GTK_TREE_MODEL (formats));
  g_object_unref (formats);
  // The list shows the names; choosing one puts its format into the entry.
  gtk_combo_box_set_entry_text_column (GTK_COMBO_BOX (combo), 0);
  g_signal_connect (combo, "changed", G_CALLBACK (title_format_selected), nullptr);
  GtkWidget *entry = gtk_bin_get_child (GTK_BIN (combo));
  // Comes between the two connections on purpose. The list handler is already connected, so the
  // entry receives the format and not the word "Custom". The entry handler is not, so the passing
  // label cannot be stored as the title format.
  gtk_combo_box_set_active (GTK_COMBO_BOX (combo), 0);
  g_signal_connect (entry, "changed", G_CALLBACK (prefs_string_callback), &image_title_format);
  vesk_table_attach_aligned (table, 1, _("Image Title Format:"), 1.0, 0.5, combo, FALSE);

  vbox2 = frame_vbox (add_frame (vbox, _("Pointer Movement Feedback")));
  add_check (vbox2, _("Perfect-but-slow Pointer Tracking"), perfectmouse, &perfectmouse);
  add_check (vbox2, _("Disable Cursor Updating"), no_cursor_updating, &no_cursor_updating);
}

static void tool_options_page (GtkWidget *vbox)
{
  GtkWidget *vbox2 = frame_vbox (add_frame (vbox, _("Paint Options")));
  // Uses the common check button although this setting is applied through the context manager;
  // file_prefs_toggle_callback tells it apart by its address.
  add_check (vbox2, _("Use Global Paint Options"), global_paint_options, &global_paint_options);

  vbox2 = gtk_vbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), vbox2, FALSE, FALSE, 0);
  gtk_widget_show (vbox2);
  add_check (vbox2, _("Display brush and pattern indicators on Toolbar"), show_indicators,
             &show_indicators);
}

static void environment_page (GtkWidget *vbox)
{
  GtkWidget *vbox2 = frame_vbox (add_frame (vbox, _("Resource Consumption")));
  add_check (vbox2, _("Conservative Memory Usage"), stingy_memory_use,
             &prefs_pending.stingy_memory_use);
  GtkTable *table = add_table (vbox2, 2, 2);
  // The two sizes share one helper but differ in when they count: the first edits a pending copy
  // for the next start, the second a running setting that Cancel puts back.
  add_mem_size (table, 0, _("Tile Cache Size:"), &prefs_pending.tile_cache_size);
  add_mem_size (table, 1, _("Maximum Image Size:"), &max_new_image_size);

  GtkWidget *frame = add_frame (vbox, _("8-Bit Displays"));
  // Greys out the whole frame with both buttons inside it. The values are left alone, so opening
  // the dialog on a deeper display does not change them.
  gtk_widget_set_sensitive (frame, depth_is_eight ());
  vbox2 = frame_vbox (frame);
  add_check (vbox2, _("Install Colormap"), install_cmap, &prefs_pending.install_cmap);
  add_check (vbox2, _("Colormap Cycling"), cycled_marching_ants,
             &prefs_pending.cycled_marching_ants);

  vbox2 = frame_vbox (add_frame (vbox, _("File Previews / Thumbnails")));
  table = add_table (vbox2, 1, 2);
  GtkWidget *menu = vesk_option_menu_new (G_CALLBACK (file_prefs_toggle_callback),
                                          thumbnail_mode,
                                          _("Always"), &thumbnail_mode, 1,
                                          _("Never"), &thumbnail_mode, 0, nullptr);
  vesk_table_attach_aligned (table, 0, _("Try to Write a Thumbnail File:"), 1.0, 0.5, menu,
                             TRUE);
}

static void session_page (GtkWidget *vbox)
{
  GtkWidget *vbox2 = frame_vbox (add_frame (vbox, _("Window Positions")));
  add_check (vbox2, _("Save Window Positions on Exit"), save_session_info, &save_session_info);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (hbox), 4);
  gtk_box_pack_start (GTK_BOX (vbox2), hbox, FALSE, FALSE, 0);
  gtk_widget_show (hbox);
  GtkWidget *button = gtk_button_new_with_label (_("Clear Saved Window Positions"));
  g_signal_connect (button, "clicked", G_CALLBACK (prefs_clear_session_info_callback), nullptr);
  gtk_box_pack_start (GTK_BOX (hbox), button, FALSE, FALSE, 0);
  gtk_widget_show (button);
  add_check (vbox2, _("Always Try to Restore Session"), always_restore_session,
             &always_restore_session);

  vbox2 = frame_vbox (add_frame (vbox, _("Devices")));
  add_check (vbox2, _("Save Device Status on Exit"), save_device_status, &save_device_status);
}

static void monitor_page (GtkWidget *vbox)
{
  GtkWidget *vbox2 = frame_vbox (add_frame (vbox, _("Get Monitor Resolution")));

  // The first button of a radio group starts out active. This one therefore needs no call to
  // select it, and only the manual case is set explicitly at the end.
  GtkWidget *from_x = gtk_radio_button_new_with_label (nullptr, _("From X Server"));
  gtk_box_pack_start (GTK_BOX (vbox2), from_x, FALSE, FALSE, 0);
  gtk_widget_show (from_x);

  double xres, yres;
  // The label shows the server's values even when the manual ones are in use, so the user can
  // compare them. Adding 0.5 rounds for display, so 95.7 reads as 96, while the settings keep the
  // fraction.
  xserver_resolution (&xres, &yres);
  char text[80];
  g_snprintf (text, sizeof text, _("(Currently %d x %d dpi)"), int (xres + 0.5),
              int (yres + 0.5));
  GtkWidget *label = gtk_label_new (text);
  gtk_box_pack_start (GTK_BOX (vbox2), label, FALSE, FALSE, 0);
  gtk_widget_show (label);

  GtkWidget *manual = gtk_radio_button_new_with_label_from_widget (GTK_RADIO_BUTTON (from_x),
                                                                   _("Manually:"));
  gtk_box_pack_start (GTK_BOX (vbox2), manual, FALSE, FALSE, 0);
  gtk_widget_show (manual);

  GtkWidget *align = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start (GTK_BOX (vbox2), align, FALSE, FALSE, 0);
  gtk_widget_show (align);
  GtkWidget *chain;
  GtkWidget *entry = add_resolution_entry (align, UNIT_INCH, monitor_xres, monitor_yres, &chain);
  // The unit signal is left out because the unit is inches here and the callback stores none. The
  // entry already has its values at this point, so connecting does not write the settings.
  for (const char *signal : { "value_changed", "refval_changed" })
    g_signal_connect (entry, signal, G_CALLBACK (prefs_monitor_resolution_callback), chain);
  // Set by hand to match the current source, because prefs_res_source_callback runs on a change
  // and there is none when the server is already the source.
  gtk_widget_set_sensitive (entry, !monitor_res_from_xserver);
  gtk_widget_set_sensitive (label, monitor_res_from_xserver);

  g_object_set_data (G_OBJECT (from_x), "resolution_xserver_label", label);
  g_object_set_data (G_OBJECT (from_x), "monitor_resolution_sizeentry", entry);
  g_signal_connect (from_x, "toggled", G_CALLBACK (prefs_res_source_callback), nullptr);
  // Must follow the data and the connection above, since it switches the first button off and so
  // runs prefs_res_source_callback. That reads the manual values back from the entry, which was
  // filled from the same settings, so they do not change.
  if (!monitor_res_from_xserver)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (manual), TRUE);
}

// The three click handlers just fit the actions to the button signal. The actions do not use the
// window passed to them; they close the one held in prefs_dialog.
static void ok_clicked (GtkWidget *button, gpointer dialog)
{
  prefs_check_settings (button, GTK_WIDGET (dialog));
}

static void save_clicked (GtkWidget *button, gpointer dialog)
{
  prefs_save_callback (button, GTK_WIDGET (dialog));
}

static void cancel_clicked (GtkWidget *button, gpointer dialog)
{
  prefs_cancel_callback (button, GTK_WIDGET (dialog));
}

GtkWidget *prefs_dialog_build ()
{
  // N_ marks the texts for translation without translating them, as these tables are set up once.
  // The translation happens with _ where the rows are built.
  static const DirectoryRow directories[] = {
    { N_("Temp Dir:"), N_("Select Temp Dir"), &prefs_pending.temp_path },
    { N_("Swap Dir:"), N_("Select Swap Dir"), &prefs_pending.swap_path },
  };
  static const PathRow paths[] = {
    { N_("Brushes"), N_("Brushes Directories"), N_("Select Brushes Dir"),
      &prefs_pending.brush_path },
    { N_("Generated Brushes"), N_("Generated Brushes Directories"),
      N_("Select Generated Brushes Dir"), &prefs_pending.brush_vbr_path },
    { N_("Patterns"), N_("Patterns Directories"), N_("Select Patterns Dir"),
      &prefs_pending.pattern_path },
    { N_("Palettes"), N_("Palettes Directories"), N_("Select Palettes Dir"),
      &prefs_pending.palette_path },
    { N_("Gradients"), N_("Gradients Directories"), N_("Select Gradients Dir"),
      &prefs_pending.gradient_path },
    { N_("Plug-Ins"), N_("Plug-Ins Directories"), N_("Select Plug-Ins Dir"),
      &prefs_pending.plug_in_path },
    { N_("Modules"), N_("Modules Directories"), N_("Select Modules Dir"),
      &prefs_pending.module_path },
  };

  // The remembered resolutions start from what the entries show, so the
  // first edit of either field is seen as that field's.
  last_default = { default_xresolution, default_yresolution };
  last_monitor = { monitor_xres, monitor_yres };

  GtkWidget *dialog = vesk_dialog_new (
    _("Preferences"), "vesk_preferences", GTK_WIN_POS_NONE, FALSE, FALSE, FALSE,
    _("OK"), ok_clicked, nullptr, FALSE, FALSE,
    _("Save"), save_clicked, nullptr, FALSE, FALSE,
    _("Cancel"), cancel_clicked, nullptr, TRUE, TRUE,
    nullptr);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 6);
  gtk_container_set_border_width (GTK_CONTAINER (hbox), 6);
  gtk_box_pack_start (GTK_BOX (gtk_dialog_get_content_area (GTK_DIALOG (dialog))), hbox, TRUE,
                      TRUE, 0);
  gtk_widget_show (hbox);

  GtkTreeStore *store = gtk_tree_store_new (N_TREE_COLUMNS, G_TYPE_STRING, G_TYPE_INT);
  GtkWidget *tree = gtk_tree_view_new_with_model (GTK_TREE_MODEL (store));
  // The view holds its own reference to the store. Dropping this one lets the store go with the
  // view, while the pointer stays usable for the rest of the function.
  g_object_unref (store);
  GtkTreeViewColumn *column = gtk_tree_view_column_new_with_attributes (
    _("Categories"), gtk_cell_renderer_text_new (), "text", TREE_LABEL_COLUMN, nullptr);
  gtk_tree_view_append_column (GTK_TREE_VIEW (tree), column);
  gtk_tree_view_set_headers_clickable (GTK_TREE_VIEW (tree), FALSE);
  // The tree asks for the width of its longest label, so none is cut.
  gtk_tree_view_set_level_indentation (GTK_TREE_VIEW (tree), 15);
  gtk_box_pack_start (GTK_BOX (hbox), tree, FALSE, FALSE, 0);
  gtk_widget_show (tree);

  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_IN);
  gtk_box_pack_start (GTK_BOX (hbox), frame, TRUE, TRUE, 0);
  gtk_widget_show (frame);
  GtkWidget *notebook = gtk_notebook_new ();
  // The tabs are hidden because the tree does the choosing; with both on show, a click on a tab
  // would leave the tree pointing at another page.
  gtk_notebook_set_show_tabs (GTK_NOTEBOOK (notebook), FALSE);
  gtk_notebook_set_show_border (GTK_NOTEBOOK (notebook), FALSE);
  gtk_container_add (GTK_CONTAINER (frame), notebook);
  g_object_set_data (G_OBJECT (tree), "notebook", notebook);
  g_object_set_data (G_OBJECT (dialog), "prefs_tree", tree);
  g_object_set_data (G_OBJECT (dialog), "prefs_notebook", notebook);

  GtkTreeSelection *selection = gtk_tree_view_get_selection (GTK_TREE_VIEW (tree));
  // Connected before the first page is added, so that the selection made below already goes
  // through the same path as a click by the user.
  g_signal_connect (selection, "changed", G_CALLBACK (prefs_tree_select_callback), notebook);

  GtkNotebook *nb = GTK_NOTEBOOK (notebook);
  GtkTreeIter top, child, interface_node, directories_node;
  // Counts the pages in the order they are added: New File is 0, Monitor 7, Directories 8 and
  // Modules 15. A page inserted in the middle shifts the later ones correctly as long as it takes
  // its number from here.
  int page = 0;

  new_file_page (prefs_notebook_append_page (nb, _("New File Settings"), store, _("New File"),
                                             nullptr, &top, page++));
  // Done right after the first row is added, because `top` is reused for the next top-level rows
  // and would then point at another one.
  gtk_tree_selection_select_iter (selection, &top);
  display_page (prefs_notebook_append_page (nb, _("Display Settings"), store, _("Display"),
                                            nullptr, &top, page++));
  interface_page (prefs_notebook_append_page (nb, _("Interface Settings"), store,
                                              _("Interface"), nullptr, &interface_node,
                                              page++));
  image_windows_page (prefs_notebook_append_page (nb, _("Image Windows Settings"), store,
                                                  _("Image Windows"), &interface_node, &child,
                                                  page++));
  tool_options_page (prefs_notebook_append_page (nb, _("Tool Options Settings"), store,
                                                 _("Tool Options"), &interface_node, &child,
                                                 page++));
  // The row is expanded after its two children exist, as a row without children cannot be
  // expanded. The path is a new object and is freed here. Directories gets no such call and starts
  // collapsed.
  GtkTreePath *interface_path = gtk_tree_model_get_path (GTK_TREE_MODEL (store),
                                                         &interface_node);
  gtk_tree_view_expand_row (GTK_TREE_VIEW (tree), interface_path, FALSE);
  gtk_tree_path_free (interface_path);
  environment_page (prefs_notebook_append_page (nb, _("Environment Settings"), store,
                                                _("Environment"), nullptr, &top, page++));
  session_page (prefs_notebook_append_page (nb, _("Session Management"), store, _("Session"),
                                            nullptr, &top, page++));
  monitor_page (prefs_notebook_append_page (nb, _("Monitor Information"), store, _("Monitor"),
                                            nullptr, &top, page++));

  GtkWidget *vbox = prefs_notebook_append_page (nb, _("Directories Settings"), store,
                                                _("Directories"), nullptr, &directories_node,
                                                page++);
  GtkWidget *table = gtk_table_new (3, 2, FALSE);
  gtk_table_set_row_spacings (GTK_TABLE (table), 2);
  gtk_table_set_col_spacings (GTK_TABLE (table), 4);
  gtk_box_pack_start (GTK_BOX (vbox), table, FALSE, FALSE, 0);
  gtk_widget_show (table);
  int row = 0;
  for (const DirectoryRow &d : directories)
    {
      GtkWidget *fs = vesk_file_selection_new (_(d.fs_title), *d.pending, TRUE, TRUE);
      // The data is the address of the pending path and not the string itself, because
      // prefs_strset frees the old string and stores a new pointer at each change.
      g_signal_connect (fs, "filename_changed", G_CALLBACK (prefs_filename_callback), d.pending);
      vesk_table_attach_aligned (GTK_TABLE (table), row++, _(d.label), 1.0, 0.5, fs, FALSE);
    }
  // These pages are nested below Directories but take the next notebook numbers like the others.
  // To add a search path, a row in the table is enough here; the pending copy itself must also be
  // listed in pending_paths to be filled, saved and restored.
  for (const PathRow &p : paths)
    {
      vbox = prefs_notebook_append_page (nb, _(p.page_title), store, _(p.tree_label),
                                         &directories_node, &child, page++);
      GtkWidget *editor = vesk_path_editor_new (_(p.pe_title), *p.pending);
      g_signal_connect (editor, "path_changed", G_CALLBACK (prefs_path_callback), p.pending);
      gtk_box_pack_start (GTK_BOX (vbox), editor, TRUE, TRUE, 0);
      gtk_widget_show (editor);
    }

  // The notebook is shown once its pages are complete, and the window last, so the user does not
  // see the dialog being put together.
  gtk_widget_show (notebook);
  gtk_widget_show (dialog);
  return dialog;
}
