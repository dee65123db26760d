// Sets of model objects with handlers connected on every member.

#include "model/veskset.h"

#include "config/vesk_check.h"

#include <cstdlib>

// Keeps a set of objects and connects a shared table of signal handlers to each of them. The table
// is set->handlers, and every VeskSetNode has an array of connection ids with the same indexes, so
// adding a member connects the whole table and adding a handler visits the whole list. One member
// may also be marked active. Signals report additions, removals and a newly chosen active member.
enum
{
  ADD,
  REMOVE,
  ACTIVE_CHANGED,
  LAST_SIGNAL
};

// Record of one member. An id of 0 in handlers marks a slot that is not connected on this object,
// since GObject hands out ids above 0.
struct VeskSetNode
{
  gpointer object;
  GArray *handlers;          // gulong connection ids, one per handler slot
  gulong destroy_handler;    // weak sets only
};

// An entry's index is the VeskSetHandlerId given to the caller, so entries are not moved or
// deleted while the set lives, only marked free.
struct VeskSetHandler
{
  char *signame;             // nullptr: a free slot
  GCallback func;
  gpointer user_data;
};

static guint vesk_set_signals[LAST_SIGNAL];

static void vesk_set_class_init (VeskSetClass *klass);
static void vesk_set_init (VeskSet *set);

G_DEFINE_TYPE (VeskSet, vesk_set, VESK_TYPE_OBJECT)

// A programming error that must not go on.
#define vesk_set_fatal_if_fail(expr)                                    \
  do {                                                                  \
    if (G_UNLIKELY (!(expr)))                                           \
      {                                                                 \
        vesk_assertion_failed (__FILE__, __LINE__, __func__, #expr);    \
        std::abort ();                                                  \
      }                                                                 \
  } while (0)

static VeskSetHandler *handler_at (VeskSet *set, guint i)
{
  return &g_array_index (set->handlers, VeskSetHandler, i);
}

static void vesk_set_member_destroyed (GtkObject *object, gpointer data)
{
  vesk_set_remove (VESK_SET (data), object);
}

static VeskSetNode *vesk_set_node_new (VeskSet *set, gpointer object)
{
  VeskSetNode *node = g_new0 (VeskSetNode, 1);
  node->object = object;
  // This only reserves room; the length stays 0 until the next line, whose new elements are zeroed
  // because the clear flag is TRUE.
  node->handlers = g_array_sized_new (FALSE, TRUE, sizeof (gulong), set->handlers->len);
  g_array_set_size (node->handlers, set->handlers->len);

  for (guint i = 0; i < set->handlers->len; i++)
    {
      VeskSetHandler *h = handler_at (set, i);
      if (h->signame)
        g_array_index (node->handlers, gulong, i) =
          g_signal_connect (object, h->signame, h->func, h->user_data);
    }

  if (set->weak)
    node->destroy_handler =
      g_signal_connect (object, "destroy", G_CALLBACK (vesk_set_member_destroyed), set);
  return node;
}

static void vesk_set_node_free (VeskSet *set, VeskSetNode *node)
{
  // Disconnecting needs a live object, so this has to run before the member is finalized.
  for (guint i = 0; i < node->handlers->len; i++)
    {
      gulong id = g_array_index (node->handlers, gulong, i);
      if (id)
        g_signal_handler_disconnect (node->object, id);
    }
  if (set->weak && node->destroy_handler)
    g_signal_handler_disconnect (node->object, node->destroy_handler);
  g_array_free (node->handlers, TRUE);
  g_free (node);
}

static GSList *vesk_set_find_node (VeskSet *set, gpointer val)
{
  for (GSList *l = set->list; l; l = l->next)
    if (static_cast<VeskSetNode *> (l->data)->object == val)
      return l;
  return nullptr;
}

static void vesk_set_destroy (GtkObject *object)
{
  VeskSet *set = VESK_SET (object);

  // Members leave here without a "remove" signal, unlike those taken out by vesk_set_remove.
  for (GSList *l = set->list; l; l = l->next)
    vesk_set_node_free (set, static_cast<VeskSetNode *> (l->data));
  g_slist_free (set->list);
  set->list = nullptr;
  set->active_element = nullptr;

  // A GtkObject can be destroyed more than once; the pointers nulled by the first run make later
  // ones skip this work.
  if (set->handlers)
    {
      for (guint i = 0; i < set->handlers->len; i++)
        g_free (handler_at (set, i)->signame);
      g_array_free (set->handlers, TRUE);
      set->handlers = nullptr;
    }

  GTK_OBJECT_CLASS (vesk_set_parent_class)->destroy (object);
}

static void vesk_set_class_init (VeskSetClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  object_class->destroy = vesk_set_destroy;

  GType type = G_TYPE_FROM_CLASS (klass);
  vesk_set_signals[ADD] =
    vesk_signal_new ("add", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_pointer);
  vesk_set_signals[REMOVE] =
    vesk_signal_new ("remove", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_pointer);
  vesk_set_signals[ACTIVE_CHANGED] =
    vesk_signal_new ("active_changed", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_pointer);
}

static void vesk_set_init (VeskSet *set)
{
  set->type = GTK_TYPE_OBJECT;
  set->list = nullptr;
  set->handlers = g_array_new (FALSE, FALSE, sizeof (VeskSetHandler));
  set->weak = FALSE;
  set->active_element = nullptr;
}

VeskSet *vesk_set_new (GType type, gboolean weak)
{
  // Members of an any-type set are not checked, so nothing ensures they have the "destroy" signal
  // that a weak set connects to.
  vesk_set_fatal_if_fail (!(type == GTK_TYPE_NONE && weak == TRUE));

  VeskSet *set = VESK_SET (g_object_new (VESK_TYPE_SET, nullptr));
  set->type = type;
  set->weak = weak;
  return set;
}

gboolean vesk_set_add (VeskSet *set, gpointer val)
{
  vesk_return_val_if_fail (set, FALSE);
  if (set->type != GTK_TYPE_NONE)
    vesk_return_val_if_fail (GTK_CHECK_TYPE (val, set->type), FALSE);

  if (vesk_set_find_node (set, val))
    return FALSE;

  // The handler table is connected before the node is linked, so handlers of "add" already see val
  // as a full member.
  set->list = g_slist_prepend (set->list, vesk_set_node_new (set, val));
  g_signal_emit (set, vesk_set_signals[ADD], 0, val);
  return TRUE;
}

gboolean vesk_set_remove (VeskSet *set, gpointer val)
{
  vesk_return_val_if_fail (set, FALSE);

  GSList *node = vesk_set_find_node (set, val);
  vesk_return_val_if_fail (node, FALSE);

  vesk_set_node_free (set, static_cast<VeskSetNode *> (node->data));
  set->list = g_slist_delete_link (set->list, node);
  // Cleared before the signal, so handlers of "remove" no longer find val as active. No
  // "active_changed" is emitted for this.
  if (set->active_element == val)
    set->active_element = nullptr;

  g_signal_emit (set, vesk_set_signals[REMOVE], 0, val);
  return TRUE;
}

gboolean vesk_set_have (VeskSet *set, gpointer val)
{
  return vesk_set_find_node (set, val) ? TRUE : FALSE;
}

void vesk_set_foreach (VeskSet *set, GFunc func, gpointer user_data)
{
  for (GSList *l = set->list; l;)
    {
      // The next link is read before the call, so func may remove the member it is given, but not
      // the one after it.
      GSList *next = l->next;
      func (static_cast<VeskSetNode *> (l->data)->object, user_data);
      l = next;
    }
}

GType vesk_set_type (VeskSet *set)
{
  return set->type;
}

void vesk_set_set_active (VeskSet *set, gpointer val)
{
  // Only a present member can become active; another value, or the one already active, changes and
  // emits nothing.
  if (val == set->active_element || !vesk_set_have (set, val))
    return;

  set->active_element = val;
  g_signal_emit (set, vesk_set_signals[ACTIVE_CHANGED], 0, val);
}

gpointer vesk_set_get_active (VeskSet *set)
{
  if (set->active_element && vesk_set_have (set, set->active_element))
    return set->active_element;
  return nullptr;
}

VeskSetHandlerId vesk_set_add_handler (VeskSet *set, const char *signame,
                                       GCallback func, gpointer user_data)
{
  vesk_set_fatal_if_fail (signame);
  vesk_set_fatal_if_fail (set->type != GTK_TYPE_NONE);

  // Takes the lowest free slot, or appends when none is free: with slots 0, 1 and 2 in use and 1
  // freed, the next handler gets 1 and the one after gets 3.
  guint slot = 0;
  while (slot < set->handlers->len && handler_at (set, slot)->signame)
    slot++;

  VeskSetHandler entry = { g_strdup (signame), func, user_data };
  if (slot == set->handlers->len)
    g_array_append_val (set->handlers, entry);
  else
    *handler_at (set, slot) = entry;

  for (GSList *l = set->list; l; l = l->next)
    {
      VeskSetNode *node = static_cast<VeskSetNode *> (l->data);
      if (node->handlers->len <= slot)
        g_array_set_size (node->handlers, slot + 1);
      g_array_index (node->handlers, gulong, slot) =
        g_signal_connect (node->object, signame, func, user_data);
    }
  return static_cast<VeskSetHandlerId> (slot);
}

void vesk_set_remove_handler (VeskSet *set, VeskSetHandlerId handler)
{
  vesk_return_if_fail (set->type != GTK_TYPE_NONE);
  vesk_return_if_fail (handler >= 0 && static_cast<guint> (handler) < set->handlers->len);

  guint slot = static_cast<guint> (handler);
  for (GSList *l = set->list; l; l = l->next)
    {
      VeskSetNode *node = static_cast<VeskSetNode *> (l->data);
      if (slot < node->handlers->len)
        {
          gulong &id = g_array_index (node->handlers, gulong, slot);
          if (id)
            g_signal_handler_disconnect (node->object, id);
          // Zeroed so that vesk_set_node_free does not disconnect the same id again.
          id = 0;
        }
    }

  // The table keeps its length so that other ids stay valid. The freed id must not be used again:
  // once the slot is reused it names the new handler.
  VeskSetHandler *h = handler_at (set, slot);
  g_free (h->signame);
  h->signame = nullptr;
}
