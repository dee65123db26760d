// The parasites of one owner, held by name.

#include "model/parasite_list.h"

#include "config/vesk_check.h"

#include <cstring>

// Keeps one owner's parasites in a hash table whose keys are the names inside the stored records,
// so key and value live and die together. An add or a remove takes the old entry out of the table,
// emits "remove" while the record is still valid, and then frees it. The table frees nothing by
// itself, so each path that drops an entry must free the parasite. Counting, copying, naming and
// measuring all go through parasite_list_foreach, and a null table counts as an empty list.
enum
{
  ADD,
  REMOVE,
  LAST_SIGNAL
};

static guint parasite_list_signals[LAST_SIGNAL];

static void parasite_list_class_init (ParasiteListClass *klass);
static void parasite_list_init (ParasiteList *list);

G_DEFINE_TYPE (ParasiteList, parasite_list, VESK_TYPE_OBJECT)

static void free_stored (gpointer, gpointer value, gpointer)
{
  parasite_free (static_cast<Parasite *> (value));
}

// Destroy may run more than once: the table goes on the first run.
static void parasite_list_destroy (GtkObject *object)
{
  ParasiteList *list = PARASITE_LIST (object);

  if (list->table)
    {
      GHashTable *table = list->table;
      // Cleared before anything is freed, so code that reaches the list from here on sees an empty
      // one and not freed records.
      list->table = nullptr;
      g_hash_table_foreach (table, free_stored, nullptr);
      g_hash_table_destroy (table);
    }

  GTK_OBJECT_CLASS (parasite_list_parent_class)->destroy (object);
}

static void parasite_list_class_init (ParasiteListClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  object_class->destroy = parasite_list_destroy;

  GType type = G_TYPE_FROM_CLASS (klass);
  parasite_list_signals[ADD] =
    vesk_signal_new ("add", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_pointer);
  parasite_list_signals[REMOVE] =
    vesk_signal_new ("remove", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_pointer);
}

static void parasite_list_init (ParasiteList *list)
{
  list->table = nullptr;
}

ParasiteList *parasite_list_new ()
{
  return PARASITE_LIST (g_object_new (PARASITE_TYPE_LIST, nullptr));
}

static void add_copy (const char *, Parasite *parasite, gpointer data)
{
  parasite_list_add (static_cast<ParasiteList *> (data), parasite);
}

// Each parasite goes through parasite_list_add on the new list, so the source is only read during
// the walk. The copies keep just the low byte of their flags, as parasite_copy does.
ParasiteList *parasite_list_copy (ParasiteList *list)
{
  vesk_return_val_if_fail (list != NULL, nullptr);

  ParasiteList *copy = parasite_list_new ();
  parasite_list_foreach (list, add_copy, copy);
  return copy;
}

void parasite_list_add (ParasiteList *list, const Parasite *parasite)
{
  vesk_return_if_fail (list != NULL);
  vesk_return_if_fail (parasite != NULL);
  vesk_return_if_fail (parasite->name != NULL);

  // The copy comes first: the caller's parasite may be the one replaced.
  Parasite *copy = parasite_copy (parasite);

  if (!list->table)
    list->table = g_hash_table_new (g_str_hash, g_str_equal);

  // A "remove" handler may attach under the same name again; that one goes
  // too, so the table never holds two.
  while (list->table)
    {
      auto *old = static_cast<Parasite *> (g_hash_table_lookup (list->table, copy->name));
      if (!old)
        break;
      // The key is old->name, so the entry must leave the table before old is freed. With "a"
      // stored, adding "a" steals the old one here; if a handler attaches another "a", the next
      // pass takes that out too, and the lookup after it ends the loop.
      g_hash_table_steal (list->table, old->name);
      g_signal_emit (list, parasite_list_signals[REMOVE], 0, old);
      parasite_free (old);
    }

  // A handler may have destroyed the list meanwhile.
  if (!list->table)
    {
      parasite_free (copy);
      return;
    }
  // The key is the copy's own name, not the caller's string, which may have been freed along with
  // the replaced parasite.
  g_hash_table_insert (list->table, copy->name, copy);
  g_signal_emit (list, parasite_list_signals[ADD], 0, copy);
}

void parasite_list_remove (ParasiteList *list, const char *name)
{
  vesk_return_if_fail (list != NULL);
  vesk_return_if_fail (name != NULL);

  if (!list->table)
    return;
  auto *parasite = static_cast<Parasite *> (g_hash_table_lookup (list->table, name));
  if (!parasite)
    return;
  // Out of the table before the emission: a handler that looks the name up no longer finds it, yet
  // can still read the parasite it is given.
  g_hash_table_steal (list->table, parasite->name);
  g_signal_emit (list, parasite_list_signals[REMOVE], 0, parasite);
  parasite_free (parasite);
}

int parasite_list_length (ParasiteList *list)
{
  vesk_return_val_if_fail (list != NULL, 0);

  return list->table ? int (g_hash_table_size (list->table)) : 0;
}

static void count_persistent (const char *, Parasite *parasite, gpointer data)
{
  if (parasite_is_persistent (parasite))
    ++*static_cast<int *> (data);
}

int parasite_list_persistent_length (ParasiteList *list)
{
  vesk_return_val_if_fail (list != NULL, 0);

  int count = 0;
  parasite_list_foreach (list, count_persistent, &count);
  return count;
}

namespace {

struct ForeachCall
{
  ParasiteListFunc func;
  gpointer data;
};

} // namespace

// Reorders GLib's untyped key, value and data into a typed call of the caller's function.
static void call_func (gpointer key, gpointer value, gpointer data)
{
  auto *call = static_cast<ForeachCall *> (data);
  call->func (static_cast<const char *> (key), static_cast<Parasite *> (value), call->data);
}

void parasite_list_foreach (ParasiteList *list, ParasiteListFunc func, gpointer data)
{
  vesk_return_if_fail (list != NULL);
  vesk_return_if_fail (func != NULL);

  if (!list->table)
    return;
  ForeachCall call = { func, data };
  g_hash_table_foreach (list->table, call_func, &call);
}

Parasite *parasite_list_find (ParasiteList *list, const char *name)
{
  vesk_return_val_if_fail (list != NULL, nullptr);

  // A null name must stop here, since g_str_hash would read through it.
  if (!list->table || !name)
    return nullptr;
  return static_cast<Parasite *> (g_hash_table_lookup (list->table, name));
}

namespace {

struct NameCollector
{
  char **names;
  gint count;
};

} // namespace

static void collect_name (const char *name, Parasite *, gpointer data)
{
  auto *collector = static_cast<NameCollector *> (data);
  collector->names[collector->count++] = g_strdup (name);
}

char **parasite_list_names (ParasiteList *list, gint *count)
{
  if (count)
    *count = 0;
  vesk_return_val_if_fail (list != NULL, nullptr);

  // One slot more than there are names, zeroed, ends the array: three names take four slots, and
  // an empty list gives an array holding just NULL.
  NameCollector collector = { g_new0 (char *, parasite_list_length (list) + 1), 0 };
  parasite_list_foreach (list, collect_name, &collector);
  if (count)
    *count = collector.count;
  return collector.names;
}

static void add_memsize (const char *, Parasite *parasite, gpointer data)
{
  *static_cast<gsize *> (data) += parasite_memsize (parasite);
}

gsize parasite_list_memsize (ParasiteList *list)
{
  vesk_return_val_if_fail (list != NULL, 0);

  // Counts the parasites alone, not the table or the list object.
  gsize bytes = 0;
  parasite_list_foreach (list, add_memsize, &bytes);
  return bytes;
}
