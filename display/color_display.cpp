// The registry of colour display filters and their attachments to
// displays.

#include "display/color_display.h"

#include "display/vdisplay.h"
#include "model/veskimage.h"

#include <cstring>

// Maps filter names to their methods and creates an instance of a filter for each attachment to a
// display. Attaching looks up the row, builds a node and appends it to the display's
// color_filters; detaching unlinks the node and then releases it through
// vdisplay_color_detach_real. A row's refs list has one entry per attachment, which is how the
// code knows to call init before the first and finalize after the last detach. The table is
// created by the first registration, and until then lookups find nothing.
static GHashTable *color_display_table = nullptr;

static ColorDisplayInfo *
lookup (const char *name)
{
  if (!color_display_table || !name)
    return nullptr;
  return static_cast<ColorDisplayInfo *> (g_hash_table_lookup (color_display_table, name));
}

// The table has no destroy functions, so a removed row is freed by hand.
static void
info_free (ColorDisplayInfo *info)
{
  g_slist_free (info->refs);
  g_free (info->name);
  g_free (info);
}

// Releases a node that the caller has already unlinked from the display. The node is freed even if
// no row bears its name.
static void
vdisplay_color_detach_real (VDisplay *display, ColorDisplayNode *node, gboolean unref)
{
  if (ColorDisplayInfo *info = lookup (node->cd_name))
    {
      if (info->methods.destroy)
        info->methods.destroy (node->cd_ID);
      if (unref)
        {
          // Removes one entry only. A display with the filter attached twice is listed twice, so
          // the first detach leaves a reference and finalize waits for the second.
          info->refs = g_slist_remove (info->refs, display);
          if (!info->refs && info->methods.finalize)
            info->methods.finalize ();
        }
    }
  g_free (node->cd_name);
  g_free (node);
}

gboolean
vesk_color_display_register (const char *name, const ColorDisplayMethods *methods)
{
  if (!name || !methods || !methods->convert)
    return FALSE;
  if (!color_display_table)
    color_display_table = g_hash_table_new (g_str_hash, g_str_equal);
  if (lookup (name))
    return FALSE;

  auto *info = g_new0 (ColorDisplayInfo, 1);
  info->name = g_strdup (name);
  info->methods = *methods;
  // The key is the row's own copy of the name, so it lives exactly as long as the row.
  g_hash_table_insert (color_display_table, info->name, info);
  return TRUE;
}

gboolean
vesk_color_display_unregister (const char *name)
{
  ColorDisplayInfo *info = lookup (name);
  if (!info)
    return TRUE;

  // Each entry ends one attachment, so a display listed twice is visited twice. Passing FALSE
  // leaves refs untouched while this loop walks it.
  for (GSList *r = info->refs; r; r = r->next)
    {
      auto *display = static_cast<VDisplay *> (r->data);
      for (GList *n = display->color_filters; n; n = n->next)
        {
          auto *node = static_cast<ColorDisplayNode *> (n->data);
          if (std::strcmp (node->cd_name, name) == 0)
            {
              display->color_filters = g_list_delete_link (display->color_filters, n);
              vdisplay_color_detach_real (display, node, FALSE);
              // The link n has just been freed, so the loop must not advance from it.
              break;
            }
        }
    }
  // Removed before the row is freed, because the table still compares against the key stored in
  // the row.
  g_hash_table_remove (color_display_table, name);
  info_free (info);
  return TRUE;
}

struct ForeachData
{
  ColorDisplayForeachFunc func;
  gpointer user_data;
};

static void
foreach_row (gpointer key, gpointer, gpointer data)
{
  auto *fd = static_cast<ForeachData *> (data);
  fd->func (static_cast<const char *> (key), fd->user_data);
}

// The callback must not register or unregister filters, as a GHashTable may not be changed during
// g_hash_table_foreach.
void
color_display_foreach (ColorDisplayForeachFunc func, gpointer user_data)
{
  if (!color_display_table || !func)
    return;
  ForeachData fd = { func, user_data };
  g_hash_table_foreach (color_display_table, foreach_row, &fd);
}

void
vdisplay_color_attach (VDisplay *display, const char *name)
{
  ColorDisplayInfo *info = lookup (name);
  if (!info)
    {
      g_warning ("Tried to attach a nonexistant color display");
      return;
    }
  auto *node = g_new0 (ColorDisplayNode, 1);
  node->cd_name = g_strdup (name);
  // Tested before the display is added to refs: an empty list means this is the first attachment.
  if (!info->refs && info->methods.init)
    info->methods.init ();
  info->refs = g_slist_append (info->refs, display);
  // Without new_func the instance stays null from g_new0; a display without an image passes 0 as
  // the type.
  if (info->methods.new_func)
    node->cd_ID = info->methods.new_func (display->image ? vesk_image_base_type (display->image)
                                                         : 0);
  node->cd_convert = info->methods.convert;
  // Appending keeps the filters in the order they were attached.
  display->color_filters = g_list_append (display->color_filters, node);
}

void
vdisplay_color_detach (VDisplay *display, const char *name)
{
  if (!name)
    return;
  for (GList *n = display->color_filters; n; n = n->next)
    {
      auto *node = static_cast<ColorDisplayNode *> (n->data);
      if (std::strcmp (node->cd_name, name) == 0)
        {
          display->color_filters = g_list_delete_link (display->color_filters, n);
          vdisplay_color_detach_real (display, node, TRUE);
          return;
        }
    }
}

void
vdisplay_color_detach_all (VDisplay *display)
{
  GList *list = display->color_filters;
  // Emptied first, so a destroy method that looks at the display finds no half-released nodes.
  display->color_filters = nullptr;
  for (GList *n = list; n; n = n->next)
    vdisplay_color_detach_real (display, static_cast<ColorDisplayNode *> (n->data), TRUE);
  g_list_free (list);
}
