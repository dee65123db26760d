// Menus from tables.

#include "widgets/menu_table.h"

#include "platform/intl.h"

// Turns a table into a menu in one pass: each row becomes an item that is appended, wired to its
// callback and, if it has a table of its own, given a submenu by a recursive call with the same
// accelerator group. The item is written back last, so a table used twice holds the widgets of its
// latest menu.
GtkWidget *
make_menu_from_table (MenuTableItem *rows, GtkAccelGroup *accel_group)
{
  GtkWidget *menu = gtk_menu_new ();
  gtk_menu_set_accel_group (GTK_MENU (menu), accel_group);

  for (MenuTableItem *row = rows; row && row->label; row++)
    {
      GtkWidget *item;
      if (row->label[0] == '-')
        // Option menus count separators among their item indices, so the
        // separator is an item of its own.
        item = gtk_separator_menu_item_new ();
      else
        {
          item = gtk_menu_item_new_with_label (_(row->label));
          // Both a key and a group are needed; otherwise the item works without a shortcut.
          if (row->accelerator_key && accel_group)
            gtk_widget_add_accelerator (item, "activate", accel_group, row->accelerator_key,
                                        GdkModifierType (row->accelerator_mods),
                                        GtkAccelFlags (GTK_ACCEL_VISIBLE | GTK_ACCEL_LOCKED));
        }
      gtk_menu_shell_append (GTK_MENU_SHELL (menu), item);

      if (row->callback)
        g_signal_connect (item, "activate", G_CALLBACK (row->callback), row->callback_data);
      if (row->subitems)
        gtk_menu_item_set_submenu (GTK_MENU_ITEM (item),
                                   make_menu_from_table (row->subitems, accel_group));

      gtk_widget_show (item);
      row->widget = item;
    }
  return menu;
}
