// The name-sorted brush list with unique names.

#include "resources/veskbrushlist.h"

#include "config/vesk_check.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

static void vesk_brush_list_class_init (VeskBrushListClass *klass);
static void vesk_brush_list_init (VeskBrushList *list);

G_DEFINE_TYPE (VeskBrushList, vesk_brush_list, VESK_TYPE_LIST)

namespace {

const char *name_of (gconstpointer brush)
{
  const char *name = static_cast<const VeskBrush *> (brush)->name;
  return name ? name : "";
}

gint compare_names (gconstpointer a, gconstpointer b)
{
  return std::strcmp (name_of (a), name_of (b));
}

void brush_renamed (VeskBrush *brush, gpointer data)
{
  vesk_brush_list_uniquefy_brush_name (VESK_BRUSH_LIST (data), brush);
}

bool other_member_named (VeskList *list, VeskBrush *brush, const char *name)
{
  for (GSList *l = list->list; l; l = l->next)
    if (l->data != brush && std::strcmp (name_of (l->data), name) == 0)
      return true;
  return false;
}

// The number that `text` spells as it would be printed: decimal digits,
// no leading zero, 1 or more; FALSE for anything else (and for numbers so
// large that counting on from them could overflow).
bool spelt_number (const char *text, long long *value)
{
  if (*text < '1' || *text > '9')
    return false;
  long long n = 0;
  for (; *text; text++)
    {
      if (*text < '0' || *text > '9' || n > (LLONG_MAX / 2 - 9) / 10)
        return false;
      n = n * 10 + (*text - '0');
    }
  *value = n;
  return true;
}

// A name's number suffix: the digits after its last "#" when they are all
// of the rest and spell a number of 1 or more as it would be printed.
// Answers the number, and the base in front of the "#"; 1 and the whole
// name when there is none.
long long split_number_suffix (const std::string &name, std::string *base)
{
  *base = name;
  const size_t hash = name.rfind ('#');
  long long number;
  if (hash == std::string::npos || !spelt_number (name.c_str () + hash + 1, &number))
    return 1;
  *base = name.substr (0, hash);
  return number;
}

} // namespace

static void vesk_brush_list_real_add (VeskList *list, gpointer brush)
{
  list->list = g_slist_insert_sorted (list->list, brush, compare_names);
  VESK_BRUSH_LIST (list)->num_brushes++;
}

static void vesk_brush_list_real_remove (VeskList *list, gpointer brush)
{
  list->list = g_slist_remove (list->list, brush);
  VESK_BRUSH_LIST (list)->num_brushes--;
}

static void vesk_brush_list_class_init (VeskBrushListClass *klass)
{
  VeskListClass *list_class = reinterpret_cast<VeskListClass *> (klass);
  list_class->add = vesk_brush_list_real_add;
  list_class->remove = vesk_brush_list_real_remove;
}

static void vesk_brush_list_init (VeskBrushList *list)
{
  list->list.type = VESK_TYPE_BRUSH;
  list->list.weak = FALSE;
  list->num_brushes = 0;
}

VeskBrushList *vesk_brush_list_new ()
{
  return VESK_BRUSH_LIST (g_object_new (VESK_TYPE_BRUSH_LIST, nullptr));
}

void vesk_brush_list_add (VeskBrushList *list, VeskBrush *brush)
{
  vesk_return_if_fail (VESK_IS_BRUSH_LIST (list));
  vesk_return_if_fail (VESK_IS_BRUSH (brush));
  if (vesk_list_have (VESK_LIST (list), brush))
    return;

  vesk_brush_list_uniquefy_brush_name (list, brush);
  g_object_ref_sink (brush);
  vesk_list_add (VESK_LIST (list), brush);
  g_object_unref (brush);
  g_signal_connect (brush, "rename", G_CALLBACK (brush_renamed), list);
}

void vesk_brush_list_remove (VeskBrushList *list, VeskBrush *brush)
{
  vesk_return_if_fail (VESK_IS_BRUSH_LIST (list));
  vesk_return_if_fail (VESK_IS_BRUSH (brush));

  g_signal_handlers_disconnect_by_data (brush, list);
  vesk_list_remove (VESK_LIST (list), brush);
}

int vesk_brush_list_length (VeskBrushList *list)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_LIST (list), 0);
  return list->num_brushes;
}

VeskBrush *vesk_brush_list_get_brush (VeskBrushList *list, const char *name)
{
  if (!list || !name)
    return nullptr;
  for (GSList *l = list->list.list; l; l = l->next)
    if (std::strcmp (name_of (l->data), name) == 0)
      return VESK_BRUSH (l->data);
  return nullptr;
}

int vesk_brush_list_get_brush_index (VeskBrushList *list, VeskBrush *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_LIST (list), -1);
  return g_slist_index (list->list.list, brush);
}

VeskBrush *vesk_brush_list_get_brush_by_index (VeskBrushList *list, int index)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_LIST (list), nullptr);
  if (index < 0)
    return nullptr;
  gpointer brush = g_slist_nth_data (list->list.list, guint (index));
  return brush ? VESK_BRUSH (brush) : nullptr;
}

void vesk_brush_list_uniquefy_brush_name (VeskBrushList *list, VeskBrush *brush)
{
  vesk_return_if_fail (VESK_IS_BRUSH_LIST (list));
  vesk_return_if_fail (VESK_IS_BRUSH (brush));

  VeskList *members = VESK_LIST (list);
  if (!other_member_named (members, brush, name_of (brush)))
    return;

  // The candidates are base#(n + 1), base#(n + 2), ...: mark the numbers
  // that other members' names already spell, then take the first free one.
  // At most one per member is taken, so one beyond them all is free.
  std::string base;
  const long long number = split_number_suffix (name_of (brush), &base);
  const std::string prefix = base + "#";
  std::vector<bool> taken (size_t (vesk_brush_list_length (list)) + 1, false);
  for (GSList *l = members->list; l; l = l->next)
    {
      const char *name = name_of (l->data);
      long long other;
      if (l->data != brush && std::strncmp (name, prefix.c_str (), prefix.size ()) == 0
          && spelt_number (name + prefix.size (), &other) && other > number
          && other - number - 1 < (long long) taken.size ())
        taken[size_t (other - number - 1)] = true;
    }
  size_t free_slot = 0;
  while (taken[free_slot])
    free_slot++;
  const std::string candidate = prefix + std::to_string (number + 1 + (long long) free_slot);

  vesk_brush_set_name (brush, candidate.c_str ());
  if (vesk_list_have (members, brush))
    {
      g_object_ref (brush);
      vesk_list_remove (members, brush);
      vesk_list_add (members, brush);
      g_object_unref (brush);
    }
}
