#pragma once

// A set of objects of one type that keeps signal handlers connected on all
// of its members.  A set holds no reference on its members; a weak set
// forgets a member when it is destroyed, a strong set must be emptied of a
// member before the member is destroyed.

#include "model/veskobject.h"

struct VeskSet
{
  VeskObject object;
  GType type;              // element type; GTK_TYPE_NONE: any object
  GSList *list;            // VeskSetNode records, most recently added first
  GArray *handlers;        // VeskSetHandler entries
  gboolean weak;
  gpointer active_element;
};

struct VeskSetClass
{
  VeskObjectClass parent_class;
};

#define VESK_TYPE_SET (vesk_set_get_type ())
#define VESK_SET(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_SET, VeskSet))
#define VESK_IS_SET(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_SET))

typedef gint VeskSetHandlerId;

GType vesk_set_get_type ();

// A new, floating, empty set.  A weak set of any type is a programming error.
VeskSet *vesk_set_new (GType type, gboolean weak);
gboolean vesk_set_add (VeskSet *set, gpointer val);
gboolean vesk_set_remove (VeskSet *set, gpointer val);
gboolean vesk_set_have (VeskSet *set, gpointer val);
void vesk_set_foreach (VeskSet *set, GFunc func, gpointer user_data);
GType vesk_set_type (VeskSet *set);
void vesk_set_set_active (VeskSet *set, gpointer val);
gpointer vesk_set_get_active (VeskSet *set);

// Connects func to signame on every present and future member; answers the
// handler slot, which vesk_set_remove_handler frees for reuse.
VeskSetHandlerId vesk_set_add_handler (VeskSet *set, const char *signame,
                                       GCallback func, gpointer user_data);
void vesk_set_remove_handler (VeskSet *set, VeskSetHandlerId handler);
