#pragma once

// The parasites of one owner (the application, an image or a drawable),
// held by name: at most one per name, each a copy the list owns.
//
// Signals, both run first, without class handlers:
//   "add"    (Parasite *): the stored copy, just added
//   "remove" (Parasite *): the parasite being taken out, freed after the
//                          emission
// Destroying the list frees every parasite without a signal.

#include "model/parasite.h"
#include "model/veskobject.h"

struct ParasiteList
{
  VeskObject object;
  GHashTable *table;    // name -> Parasite; made on the first add
};

struct ParasiteListClass
{
  VeskObjectClass parent_class;
};

#define PARASITE_TYPE_LIST (parasite_list_get_type ())
#define PARASITE_LIST(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), PARASITE_TYPE_LIST, ParasiteList))
#define PARASITE_IS_LIST(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), PARASITE_TYPE_LIST))

GType parasite_list_get_type ();

// A new, floating, empty list (take it over with g_object_ref_sink).
ParasiteList *parasite_list_new ();
// A new, floating list holding copies of all parasites of list.
ParasiteList *parasite_list_copy (ParasiteList *list);

// Removes any parasite of the same name ("remove"), then stores a copy
// ("add").  The caller keeps its parasite, which may be one the list holds.
void parasite_list_add (ParasiteList *list, const Parasite *parasite);
// Takes the parasite of that name out ("remove") and frees it; nothing when
// there is none.
void parasite_list_remove (ParasiteList *list, const char *name);

int parasite_list_length (ParasiteList *list);
int parasite_list_persistent_length (ParasiteList *list);

// func (name, parasite, data) for each parasite, in table order.  func must
// not add to the list or remove from it.
using ParasiteListFunc = void (*) (const char *name, Parasite *parasite, gpointer data);
void parasite_list_foreach (ParasiteList *list, ParasiteListFunc func, gpointer data);

// The stored parasite of that name, or NULL; owned by the list.
Parasite *parasite_list_find (ParasiteList *list, const char *name);

// A new NULL-terminated array of copies of all names, in table order
// (g_strfreev it); count, when given, receives its length.
char **parasite_list_names (ParasiteList *list, gint *count);

// Bytes the stored parasites hold (parasite_memsize of each).
gsize parasite_list_memsize (ParasiteList *list);
