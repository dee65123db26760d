#pragma once

// An ordered list of objects of one type, newest first.  A strong list holds
// one reference on each member; a weak one holds none and forgets a member
// when it is destroyed.

#include "model/veskobject.h"

struct VeskList
{
  VeskObject object;
  GType type;          // element type
  GSList *list;        // members, most recently added first
  gboolean weak;
};

struct VeskListClass
{
  VeskObjectClass parent_class;
  void (*add) (VeskList *list, gpointer object);
  void (*remove) (VeskList *list, gpointer object);
};

#define VESK_TYPE_LIST (vesk_list_get_type ())
#define VESK_LIST(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_LIST, VeskList))
#define VESK_IS_LIST(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_LIST))
#define VESK_LIST_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS ((obj), VESK_TYPE_LIST, VeskListClass))

GType vesk_list_get_type ();

// A new, floating, empty list.
VeskList *vesk_list_new (GType type, gboolean weak);
gboolean vesk_list_add (VeskList *list, gpointer val);
gboolean vesk_list_remove (VeskList *list, gpointer val);
gboolean vesk_list_have (VeskList *list, gpointer val);
void vesk_list_foreach (VeskList *list, GFunc func, gpointer user_data);
GType vesk_list_type (VeskList *list);
