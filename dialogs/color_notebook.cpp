// The colour notebook and the colour-selector registry.

#include "dialogs/color_notebook.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "widgets/button_row.h"

#include <cstring>

// Keeps a linked list of registered colour selectors and builds dialogs with one page for each
// active record that yields a widget. A page instance points back to its record and is counted in
// use_count, so an unregistered record stays in the list until the last notebook using it is
// freed. A change made on a page arrives through color_notebook_update_callback, is stored in the
// notebook's values and goes on to a client that wants updates. A colour set by the client goes to
// the current page alone; a page switch hands the stored values to the page that appears.
struct ColorSelectorInfo
{
  char *name;
  SelectorMethodTable methods;
  int use_count;               // live instances in notebooks
  gboolean active;             // FALSE once unregistered
  ColorSelectorDeathFunc death_callback;
  gpointer death_data;
  ColorSelectorInfo *next;
};

namespace {

// Newest registration first.
ColorSelectorInfo *selector_info = nullptr;

// Unlinks and frees a record. The callers make sure that it is inactive and that its use_count is
// 0, since instances hold plain pointers to it. Walking the links rather than the records lets the
// head be removed like any other entry.
void selector_info_retire (ColorSelectorInfo *info)
{
  ColorSelectorInfo **link = &selector_info;
  while (*link && *link != info)
    link = &(*link)->next;
  if (!*link)
    {
      g_warning ("color selector %p not found, can't happen!", static_cast<void *> (info));
      return;
    }
  *link = info->next;
  // Called after unlinking, so a callback that registers the same name again does not collide with
  // this record.
  if (info->death_callback)
    info->death_callback (info->death_data);
  g_free (info->name);
  g_free (info);
}

void color_notebook_ok_callback (GtkWidget *, gpointer data)
{
  auto *cnp = static_cast<ColorNotebook *> (data);
  if (cnp->callback)
    cnp->callback (cnp->values[0], cnp->values[1], cnp->values[2], COLOR_RESULT_OK,
                   cnp->client_data);
}

void color_notebook_cancel_callback (GtkWidget *, gpointer data)
{
  auto *cnp = static_cast<ColorNotebook *> (data);
  if (cnp->callback)
    cnp->callback (cnp->orig_values[0], cnp->orig_values[1], cnp->orig_values[2],
                   COLOR_RESULT_CANCEL, cnp->client_data);
}

// The window manager's close button cancels; the window stays for its client.
gboolean color_notebook_delete_callback (GtkWidget *widget, GdkEvent *, gpointer data)
{
  color_notebook_cancel_callback (widget, data);
  // TRUE stops GTK's default handling of the close request, which would destroy the shell while
  // the notebook still points to it.
  return TRUE;
}

} // namespace

// Builds the dialog in registry order, so the newest selector gets the first tab and becomes the
// current page. The client releases the result with color_notebook_free.
ColorNotebook *color_notebook_new (int r, int g, int b, ColorResultFunc callback,
                                   gpointer client_data, gboolean wants_updates)
{
  vesk_return_val_if_fail (selector_info != NULL, nullptr);

  ColorNotebook *cnp = g_new0 (ColorNotebook, 1);
  // Only the low byte of each channel is stored: 300 becomes 44.
  cnp->values[0] = cnp->orig_values[0] = r & 0xff;
  cnp->values[1] = cnp->orig_values[1] = g & 0xff;
  cnp->values[2] = cnp->orig_values[2] = b & 0xff;
  cnp->callback = callback;
  cnp->client_data = client_data;
  cnp->wants_updates = wants_updates;

  cnp->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (cnp->shell), "color_selection", "Vesk");
  gtk_window_set_title (GTK_WINDOW (cnp->shell), _("Color Selection"));
  gtk_window_set_policy (GTK_WINDOW (cnp->shell), FALSE, FALSE, FALSE);
  g_signal_connect (cnp->shell, "delete_event", G_CALLBACK (color_notebook_delete_callback),
                    cnp);

  GtkWidget *content = GTK_DIALOG (cnp->shell)->vbox;
  // The registry's length, inactive records included, decides the tabs.
  if (selector_info->next)
    {
      // With a single record there is no tabbed container; notebook stays null and the selector's
      // widget is packed straight into the dialog.
      cnp->notebook = gtk_notebook_new ();
      gtk_box_pack_start (GTK_BOX (content), cnp->notebook, TRUE, TRUE, 1);
      gtk_widget_show (cnp->notebook);
    }

  for (ColorSelectorInfo *info = selector_info; info; info = info->next)
    {
      if (!info->active)
        continue;
      // The instance is filled in before the constructor runs, because it is the update data and
      // color_notebook_update_callback follows its color_notebook pointer.
      ColorSelectorInstance *csel = g_new0 (ColorSelectorInstance, 1);
      csel->color_notebook = cnp;
      csel->info = info;
      info->use_count++;
      csel->frame = info->methods.new_selector
                      ? info->methods.new_selector (r, g, b, color_notebook_update_callback,
                                                    csel, &csel->selector_data)
                      : nullptr;
      // A selector that makes no widget gets no page.
      if (!csel->frame)
        {
          // A constructor may have stored a handle before giving up on its widget, so that handle
          // is released here.
          if (info->methods.free && csel->selector_data)
            info->methods.free (csel->selector_data);
          info->use_count--;
          g_free (csel);
          continue;
        }
      // Ties the widget to its instance; color_notebook_page_switch gets only the container and a
      // page number and finds the instance through this key.
      g_object_set_data (G_OBJECT (csel->frame), "vesk_color_notebook", csel);
      if (cnp->notebook)
        {
          GtkWidget *label = gtk_label_new (info->name);
          gtk_widget_show (label);
          gtk_widget_hide (csel->frame);
          gtk_notebook_append_page (GTK_NOTEBOOK (cnp->notebook), csel->frame, label);
        }
      else
        gtk_box_pack_start (GTK_BOX (content), csel->frame, TRUE, TRUE, 1);
      gtk_widget_show (csel->frame);
      if (!cnp->cur_page)
        cnp->cur_page = csel;
      // Prepending leaves the list in the reverse of the tab order.
      csel->next = cnp->selectors;
      cnp->selectors = csel;
    }

  static ButtonRowItem update_rows[] = {
    { N_("Close"), color_notebook_ok_callback, nullptr, nullptr },
    { N_("Revert to Old Color"), color_notebook_cancel_callback, nullptr, nullptr },
  };
  static ButtonRowItem plain_rows[] = {
    { N_("OK"), color_notebook_ok_callback, nullptr, nullptr },
    { N_("Cancel"), color_notebook_cancel_callback, nullptr, nullptr },
  };
  ButtonRowItem *rows = wants_updates ? update_rows : plain_rows;
  // The row arrays are static and shared by all notebooks, so the user data is set afresh before
  // each button row is made.
  rows[0].user_data = rows[1].user_data = cnp;
  make_button_row (cnp->shell, rows, 2, 0);

  gtk_widget_show (cnp->shell);
  if (cnp->notebook)
    {
      g_object_set_data (G_OBJECT (cnp->notebook), "user_data", cnp);
      // Connected after the pages are added, so page switches during building do not reach the
      // handler, which also needs the user data set just above.
      g_signal_connect (cnp->notebook, "switch_page", G_CALLBACK (color_notebook_page_switch),
                        nullptr);
    }
  return cnp;
}

void color_notebook_show (ColorNotebook *cnp)
{
  vesk_return_if_fail (cnp != NULL);
  gtk_widget_show (cnp->shell);
}

void color_notebook_hide (ColorNotebook *cnp)
{
  vesk_return_if_fail (cnp != NULL);
  gtk_widget_hide (cnp->shell);
}

void color_notebook_free (ColorNotebook *cnp)
{
  vesk_return_if_fail (cnp != NULL);

  // The window goes first, while the instances still exist, because signal handlers on the pages'
  // widgets may use them.
  gtk_widget_destroy (cnp->shell);
  ColorSelectorInstance *csel = cnp->selectors;
  while (csel)
    {
      ColorSelectorInstance *next = csel->next;
      ColorSelectorInfo *info = csel->info;
      if (info->methods.free)
        info->methods.free (csel->selector_data);
      // The selector's free method has run by now, which keeps the promise that no method is
      // called after the death callback. The count drops by one per page, and only a record
      // already unregistered is retired.
      if (--info->use_count == 0 && !info->active)
        selector_info_retire (info);
      g_free (csel);
      csel = next;
    }
  g_free (cnp);
}

// Changes orig_values in either case. The page receives the same set_current flag and so draws the
// same distinction between original and current colour.
void color_notebook_set_color (ColorNotebook *cnp, int r, int g, int b, gboolean set_current)
{
  vesk_return_if_fail (cnp != NULL);

  cnp->orig_values[0] = r;
  cnp->orig_values[1] = g;
  cnp->orig_values[2] = b;
  if (set_current)
    {
      cnp->values[0] = r;
      cnp->values[1] = g;
      cnp->values[2] = b;
    }
  // Pages not shown hear of the colour when they are switched to.
  ColorSelectorInstance *csel = cnp->cur_page;
  // cur_page is null when no selector produced a widget, and setcolor is optional.
  if (csel && csel->info->methods.setcolor)
    csel->info->methods.setcolor (csel->selector_data, r, g, b, set_current);
}

// Stores the colour whether or not the client wants updates, so that OK later reports the latest
// one.
void color_notebook_update_callback (gpointer data, int r, int g, int b)
{
  vesk_return_if_fail (data != NULL);

  auto *csel = static_cast<ColorSelectorInstance *> (data);
  ColorNotebook *cnp = csel->color_notebook;
  cnp->values[0] = r;
  cnp->values[1] = g;
  cnp->values[2] = b;
  if (cnp->wants_updates && cnp->callback)
    cnp->callback (r, g, b, COLOR_RESULT_UPDATE, cnp->client_data);
}

// Finds the page widget by its number and the instance through the data attached in
// color_notebook_new.
void color_notebook_page_switch (GtkWidget *container, gpointer, guint page_num)
{
  auto *cnp = static_cast<ColorNotebook *> (g_object_get_data (G_OBJECT (container), "user_data"));
  GtkWidget *page = gtk_notebook_get_nth_page (GTK_NOTEBOOK (container), int (page_num));
  auto *csel = page ? static_cast<ColorSelectorInstance *> (
                        g_object_get_data (G_OBJECT (page), "vesk_color_notebook"))
                    : nullptr;
  vesk_return_if_fail (cnp != NULL && csel != NULL);

  cnp->cur_page = csel;
  // Brings the page up to date with changes made on other pages while it was hidden.
  if (csel->info->methods.setcolor)
    csel->info->methods.setcolor (csel->selector_data, cnp->values[0], cnp->values[1],
                                  cnp->values[2], TRUE);
}

// The id is the address of the new record. The name and the method table are copied, so the
// caller's own may go away afterwards.
ColorSelectorId vesk_color_selector_register (const char *name,
                                              const SelectorMethodTable *methods)
{
  vesk_return_val_if_fail (name != NULL && methods != NULL, nullptr);

  // A name stays taken until selector_info_retire unlinks its record.
  for (ColorSelectorInfo *info = selector_info; info; info = info->next)
    if (std::strcmp (info->name, name) == 0)
      return nullptr;

  ColorSelectorInfo *info = g_new0 (ColorSelectorInfo, 1);
  info->name = g_strdup (name);
  info->methods = *methods;
  info->active = TRUE;
  info->next = selector_info;
  selector_info = info;
  return info;
}

gboolean vesk_color_selector_unregister (ColorSelectorId id,
                                         ColorSelectorDeathFunc death_callback,
                                         gpointer death_data)
{
  ColorSelectorInfo *info = selector_info;
  // The id is only compared with the list's pointers and is not dereferenced before a match is
  // found.
  while (info && info != id)
    info = info->next;
  if (!info)
    {
      g_warning ("unknown color selector id %p", id);
      return FALSE;
    }

  // These fields are set before the use count is tested, since selector_info_retire reads the
  // death callback.
  info->active = FALSE;
  info->death_callback = death_callback;
  info->death_data = death_data;
  // With no instance left the record is freed here, and the id is invalid from then on. Otherwise
  // color_notebook_free retires it later.
  if (info->use_count == 0)
    selector_info_retire (info);
  return TRUE;
}

// The casts bring both signatures to one column type; a module casts each back to the type named
// in the API header before calling it. The header's extern declaration gives the table external
// linkage, which a const object would otherwise lack.
const MainFuncEntry vesk_main_funcs[] = {
  { "vesk_color_selector_register", reinterpret_cast<GCallback> (vesk_color_selector_register) },
  { "vesk_color_selector_unregister",
    reinterpret_cast<GCallback> (vesk_color_selector_unregister) },
  { nullptr, nullptr },
};
