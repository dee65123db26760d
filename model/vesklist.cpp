// Ordered lists of model objects, strong or weak.

#include "model/vesklist.h"

#include "config/vesk_check.h"

#include <cstdio>

// Stores GTK objects of one type in a GSList and reports changes through "add" and "remove"
// signals. The public add and remove functions check the value and take or drop the list's hold on
// it, while the default class functions only edit the GSList. Destroying the list, or a member of
// a weak list, goes through vesk_list_remove as well, so hold and signal stay paired.
enum
{
  ADD,
  REMOVE,
  LAST_SIGNAL
};

static guint vesk_list_signals[LAST_SIGNAL];

static void vesk_list_class_init (VeskListClass *klass);
static void vesk_list_init (VeskList *list);

G_DEFINE_TYPE (VeskList, vesk_list, VESK_TYPE_OBJECT)

static void vesk_list_member_destroyed (GtkObject *object, gpointer data)
{
  vesk_list_remove (VESK_LIST (data), object);
}

static void vesk_list_real_add (VeskList *list, gpointer val)
{
  list->list = g_slist_prepend (list->list, val);
}

static void vesk_list_real_remove (VeskList *list, gpointer val)
{
  list->list = g_slist_remove (list->list, val);
}

static void vesk_list_destroy (GtkObject *object)
{
  VeskList *list = VESK_LIST (object);

  // Each call unlinks the head, so the loop ends when the list is empty, and a second destroy
  // finds nothing to do.
  while (list->list)
    vesk_list_remove (list, list->list->data);

  GTK_OBJECT_CLASS (vesk_list_parent_class)->destroy (object);
}

static void vesk_list_class_init (VeskListClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  object_class->destroy = vesk_list_destroy;

  klass->add = vesk_list_real_add;
  klass->remove = vesk_list_real_remove;

  GType type = G_TYPE_FROM_CLASS (klass);
  // The offset 0 leaves emission to connected handlers; vesk_list_add and vesk_list_remove call
  // the class functions themselves, before emitting.
  vesk_list_signals[ADD] =
    vesk_signal_new ("add", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_pointer);
  vesk_list_signals[REMOVE] =
    vesk_signal_new ("remove", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_pointer);
}

static void vesk_list_init (VeskList *list)
{
  list->type = GTK_TYPE_OBJECT;
  list->list = nullptr;
  list->weak = FALSE;
}

VeskList *vesk_list_new (GType type, gboolean weak)
{
  VeskList *list = VESK_LIST (g_object_new (VESK_TYPE_LIST, nullptr));
  list->type = type;
  list->weak = weak;
  return list;
}

gboolean vesk_list_add (VeskList *list, gpointer val)
{
  vesk_return_val_if_fail (list, FALSE);
  vesk_return_val_if_fail (GTK_CHECK_TYPE(val, list->type), FALSE);

  // A member is held once: adding it again returns FALSE, with no signal and no second reference
  // or handler.
  if (g_slist_find (list->list, val))
    return FALSE;

  if (list->weak)
    g_signal_connect (val, "destroy", G_CALLBACK (vesk_list_member_destroyed), list);
  else
    g_object_ref (val);

  VESK_LIST_GET_CLASS (list)->add (list, val);
  g_signal_emit (list, vesk_list_signals[ADD], 0, val);
  return TRUE;
}

gboolean vesk_list_remove (VeskList *list, gpointer val)
{
  vesk_return_val_if_fail (list, FALSE);

  if (!g_slist_find (list->list, val))
    {
      std::fprintf (stderr, "vesk_list_remove: can't find val\n");
      return FALSE;
    }

  VESK_LIST_GET_CLASS (list)->remove (list, val);
  // The hold is dropped after the emission, so handlers in a strong list still get a live object
  // even if the list had the last reference.
  g_signal_emit (list, vesk_list_signals[REMOVE], 0, val);

  if (list->weak)
    g_signal_handlers_disconnect_by_func (val, (gpointer) vesk_list_member_destroyed, list);
  else
    g_object_unref (val);
  return TRUE;
}

gboolean vesk_list_have (VeskList *list, gpointer val)
{
  return g_slist_find (list->list, val) ? TRUE : FALSE;
}

void vesk_list_foreach (VeskList *list, GFunc func, gpointer user_data)
{
  g_slist_foreach (list->list, func, user_data);
}

GType vesk_list_type (VeskList *list)
{
  return list->type;
}
