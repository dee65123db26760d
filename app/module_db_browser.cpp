// The module browser window.

#include "app/module_db_browser.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "widgets/button_row.h"

namespace {

// browser_show_module addresses the rows by fixed index: 0 to 4 are filled from ModuleDescription,
// 5 is the location and 6 the state. A caption added or moved needs the same change there.
constexpr int N_INFO_ROWS = 7;

// N_ only marks the captions for translation; browser_build_info_table translates them with _ when
// it makes the labels.
constexpr const char *info_captions[N_INFO_ROWS] = {
  N_("Purpose: "), N_("Author: "), N_("Version: "), N_("Copyright: "),
  N_("Date: "),    N_("Location: "), N_("State: "),
};

// The row only borrows the record. browser_info_remove takes the row out when the record leaves
// module_set, before the record is released.
module_info *row_module (GtkWidget *row)
{
  return static_cast<module_info *> (gtk_object_get_user_data (GTK_OBJECT (row)));
}

// Handler of "modified" for the members of module_set, and also called directly. It redraws only
// for the module on show, so changes to other modules leave the window alone. A NULL mod with
// nothing on show passes the test too and empties the window.
void browser_show_module (module_info *mod, ModuleBrowser *st)
{
  if (mod != st->last_update)
    return;

  if (!mod)
    {
      for (GtkWidget *label : st->value_labels)
        gtk_label_set_text (GTK_LABEL (label), "");
      gtk_label_set_text (GTK_LABEL (st->button_label), _("<No modules>"));
      gtk_widget_set_sensitive (st->button, FALSE);
      gtk_widget_set_sensitive (st->autoload_toggle, FALSE);
      return;
    }

  // Set only while the module is loaded, so otherwise the rows keep "--". A field that the module
  // left NULL becomes an empty text instead.
  const ModuleDescription *d = mod->description;
  const char *texts[5] = { "--", "--", "--", "--", "--" };
  if (d)
    {
      texts[0] = d->purpose;
      texts[1] = d->author;
      texts[2] = d->version;
      texts[3] = d->copyright;
      texts[4] = d->date;
    }
  for (int i = 0; i < 5; i++)
    gtk_label_set_text (GTK_LABEL (st->value_labels[i]), texts[i] ? texts[i] : "");

  const char *location;
  if (mod->file_present)
    location = _("on disk");
  else if (mod->description)
    location = _("only in memory");
  else
    location = _("nowhere (click 'refresh')");
  gtk_label_set_text (GTK_LABEL (st->value_labels[5]), location);

  // error_text survives a later successful load, so it counts only together with ST_MODULE_ERROR.
  if (mod->state == ST_MODULE_ERROR && mod->error_text)
    {
      char *text = g_strdup_printf ("%s (%s)", module_state_name (ST_MODULE_ERROR),
                                    mod->error_text);
      gtk_label_set_text (GTK_LABEL (st->value_labels[6]), text);
      g_free (text);
    }
  else
    gtk_label_set_text (GTK_LABEL (st->value_labels[6]), module_state_name (mod->state));

  // This may emit "toggled" and so call browser_load_inhibit_callback; the toggle then agrees with
  // mod->inhibited, and nothing is marked as changed.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (st->autoload_toggle), !mod->inhibited);
  gtk_widget_set_sensitive (st->autoload_toggle, TRUE);

  switch (mod->state)
    {
    case ST_MODULE_ERROR:
    case ST_LOAD_FAILED:
    case ST_UNLOADED_OK:
      gtk_label_set_text (GTK_LABEL (st->button_label), _("Load"));
      gtk_widget_set_sensitive (st->button, mod->file_present);
      break;
    case ST_LOADED_OK:
      gtk_label_set_text (GTK_LABEL (st->button_label), _("Unload"));
      // A module without "module_unload" cannot be asked to go, so its button is greyed.
      gtk_widget_set_sensitive (st->button, mod->unload != nullptr);
      break;
    default:
      // While an unload is pending, neither loading nor unloading may start; the "modified" sent
      // by finish_unload brings the button back.
      gtk_widget_set_sensitive (st->button, FALSE);
      break;
    }
}

void browser_row_selected (GtkList *, GtkWidget *child, ModuleBrowser *st)
{
  module_info *mod = row_module (child);
  if (st->last_update != mod)
    st->last_update = mod;
  // last_update had to be set first, because browser_show_module ignores any module but that one.
  browser_show_module (mod, st);
}

void browser_add_row (VeskSet *, module_info *mod, ModuleBrowser *st)
{
  // With nothing on show yet, the new module takes the place, so an empty window fills itself as
  // soon as a module turns up.
  gboolean shown = st->last_update == nullptr;
  if (shown)
    st->last_update = mod;

  // Labels take UTF-8; a file name need not be.
  char *label = g_filename_display_name (mod->path);
  GtkWidget *row = gtk_list_item_new_with_label (label);
  g_free (label);
  gtk_object_set_user_data (GTK_OBJECT (row), mod);
  gtk_widget_show (row);
  gtk_container_add (GTK_CONTAINER (st->list), row);

  if (shown)
    browser_show_module (mod, st);
}

// The record is still alive here: module_db_refresh releases it only after vesk_set_remove. The
// row is found by its user data and taken out, and another module is picked if this one was on
// show.
void browser_info_remove (VeskSet *, module_info *mod, ModuleBrowser *st)
{
  GList *children = gtk_container_get_children (GTK_CONTAINER (st->list));
  GtkWidget *found = nullptr;
  for (GList *l = children; l && !found; l = l->next)
    {
      module_info *i = row_module (GTK_WIDGET (l->data));
      if (!i)
        {
          vesk_check_failed (__FILE__, __LINE__, __func__, "i != NULL");
          g_list_free (children);
          return;
        }
      if (i == mod)
        found = GTK_WIDGET (l->data);
    }
  g_list_free (children);

  if (!found)
    {
      g_message ("tried to remove module that wasn't in brower's list");
      return;
    }

  GList *items = g_list_append (nullptr, found);
  gtk_list_remove_items (GTK_LIST (st->list), items);
  g_list_free (items);

  // If taking the row out made the list select another, browser_row_selected has already moved
  // last_update on and redrawn.
  if (st->last_update != mod)
    return;

  // The removed module must not stay on show: the row the list selects
  // now takes its place, or nothing.
  st->last_update = nullptr;
  GList *selection = GTK_LIST (st->list)->selection;
  if (selection)
    st->last_update = row_module (GTK_WIDGET (selection->data));
  else if (GList *rows = gtk_container_get_children (GTK_CONTAINER (st->list)))
    {
      GtkWidget *first = GTK_WIDGET (rows->data);
      g_list_free (rows);
      gtk_list_select_child (GTK_LIST (st->list), first);
      st->last_update = row_module (first);
    }
  // With no rows left this passes NULL, and the window shows "<No modules>".
  browser_show_module (st->last_update, st);
}

void browser_load_button_clicked (GtkWidget *, ModuleBrowser *st)
{
  module_info *mod = st->last_update;
  if (!mod)
    return;
  if (mod->state == ST_LOADED_OK)
    mod_unload (mod, FALSE);
  else
    mod_load (mod, FALSE);
  // mod_load emits nothing itself, and an unload does so only on completion, so this shows the
  // result or the pending state at once.
  module_info_emit_modified (mod);
}

void browser_load_inhibit_callback (GtkWidget *toggle, ModuleBrowser *st)
{
  vesk_return_if_fail (st->last_update != NULL);

  module_info *mod = st->last_update;
  gboolean inhibited = !gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (toggle));
  // Equal when browser_show_module set the toggle to match the record; marking a change then would
  // rewrite modulerc for nothing.
  if (inhibited == mod->inhibited)
    return;
  mod->inhibited = inhibited;
  module_info_emit_modified (mod);
  modulerc_changed = TRUE;
}

void browser_destroyed (GtkWidget *, ModuleBrowser *st)
{
  if (module_set)
    {
      // These handlers carry st, which is freed below; left connected, the next change to
      // module_set would use freed memory. "modified" was connected through the set's own
      // function, so it is taken off through the matching one.
      g_signal_handler_disconnect (module_set, st->add_handler);
      g_signal_handler_disconnect (module_set, st->remove_handler);
      vesk_set_remove_handler (module_set, st->modified_handler);
    }
  // The window's children go after this handler and may still signal.
  g_signal_handlers_disconnect_by_data (st->list, st);
  g_signal_handlers_disconnect_by_data (st->button, st);
  g_signal_handlers_disconnect_by_data (st->autoload_toggle, st);
  g_free (st);
}

void browser_build_info_table (ModuleBrowser *st)
{
  // One row beyond the captions, index 7, holds the autoload toggle across both columns.
  st->table = gtk_table_new (N_INFO_ROWS + 1, 2, FALSE);
  GtkTable *table = GTK_TABLE (st->table);
  auto options = GtkAttachOptions (GTK_SHRINK | GTK_FILL);

  for (int i = 0; i < N_INFO_ROWS; i++)
    {
      GtkWidget *caption = gtk_label_new (_(info_captions[i]));
      gtk_misc_set_alignment (GTK_MISC (caption), 1.0, 0.5);
      gtk_table_attach (table, caption, 0, 1, i, i + 1, options, options, 0, 2);
      gtk_widget_show (caption);

      st->value_labels[i] = gtk_label_new ("");
      gtk_misc_set_alignment (GTK_MISC (st->value_labels[i]), 0.0, 0.5);
      gtk_table_attach (table, st->value_labels[i], 1, 2, i, i + 1, options, options, 0, 2);
      gtk_widget_show (st->value_labels[i]);
    }

  st->autoload_toggle = gtk_check_button_new_with_label (_("Autoload during startup"));
  gtk_table_attach (table, st->autoload_toggle, 0, 2, N_INFO_ROWS, N_INFO_ROWS + 1, options,
                    options, 0, 2);
  gtk_widget_show (st->autoload_toggle);
  g_signal_connect (st->autoload_toggle, "toggled",
                    G_CALLBACK (browser_load_inhibit_callback), st);
}

void browser_ok (GtkWidget *, gpointer dialog)
{
  gtk_widget_destroy (GTK_WIDGET (dialog));
}

} // namespace

// The order matters: widgets first, then the rows that fill them, then the signals. st lives until
// the shell's "destroy" runs browser_destroyed. The shell itself is not shown by the code here.
GtkWidget *module_db_browser_new ()
{
  vesk_return_val_if_fail (module_set != NULL, nullptr);

  ModuleBrowser *st = g_new0 (ModuleBrowser, 1);

  GtkWidget *shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (shell), "module_db_dialog", "Vesk");
  gtk_window_set_title (GTK_WINDOW (shell), _("Module DB"));
  g_object_set_data (G_OBJECT (shell), "module_browser", st);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 5);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 5);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (shell)->vbox), vbox, TRUE, TRUE, 0);
  gtk_widget_show (vbox);

  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request (scrolled, 125, 100);
  gtk_box_pack_start (GTK_BOX (vbox), scrolled, TRUE, TRUE, 0);
  gtk_widget_show (scrolled);

  st->list = gtk_list_new ();
  gtk_list_set_selection_mode (GTK_LIST (st->list), GTK_SELECTION_BROWSE);
  gtk_object_set_user_data (GTK_OBJECT (st->list), st);
  gtk_scrolled_window_add_with_viewport (GTK_SCROLLED_WINDOW (scrolled), st->list);
  gtk_widget_show (st->list);

  // The button row goes in before the table is filled: showing a module
  // sets the button's label.
  GtkWidget *hbox = gtk_hbox_new (FALSE, 10);
  GtkWidget *refresh = gtk_button_new_with_label (_("Refresh"));
  gtk_box_pack_start (GTK_BOX (hbox), refresh, TRUE, TRUE, 0);
  gtk_widget_show (refresh);
  st->button = gtk_button_new_with_label ("");
  st->button_label = gtk_bin_get_child (GTK_BIN (st->button));
  gtk_box_pack_start (GTK_BOX (hbox), st->button, TRUE, TRUE, 0);
  gtk_widget_show (st->button);

  browser_build_info_table (st);
  gtk_box_pack_start (GTK_BOX (vbox), st->table, FALSE, FALSE, 0);
  gtk_widget_show (st->table);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, TRUE, TRUE, 5);
  gtk_widget_show (hbox);

  vesk_set_foreach (module_set, [] (gpointer mod, gpointer data) {
    browser_add_row (module_set, MODULE_INFO (mod), static_cast<ModuleBrowser *> (data));
  }, st);
  // Needed when module_set is empty: no row was added then, so nothing has yet set the button text
  // or greyed the controls.
  browser_show_module (st->last_update, st);

  g_signal_connect (st->list, "select_child", G_CALLBACK (browser_row_selected), st);
  // "modified" is emitted by the records, not by the set, so it is connected through
  // vesk_set_add_handler; the id is kept for browser_destroyed.
  st->modified_handler = vesk_set_add_handler (module_set, "modified",
                                               G_CALLBACK (browser_show_module), st);
  st->add_handler = g_signal_connect (module_set, "add", G_CALLBACK (browser_add_row), st);
  st->remove_handler = g_signal_connect (module_set, "remove",
                                         G_CALLBACK (browser_info_remove), st);
  g_signal_connect (shell, "destroy", G_CALLBACK (browser_destroyed), st);
  // Needs no browser state: the rows follow through the "add" and "remove" handlers on module_set.
  g_signal_connect (refresh, "clicked",
                    G_CALLBACK (+[] (GtkWidget *, gpointer) { module_db_refresh (); }), nullptr);
  g_signal_connect (st->button, "clicked", G_CALLBACK (browser_load_button_clicked), st);

  ButtonRowItem ok[] = { { N_("OK"), browser_ok, shell, nullptr } };
  make_button_row (shell, ok, G_N_ELEMENTS (ok), 0);

  return shell;
}
