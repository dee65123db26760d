#pragma once

// Parasites: named blobs of bytes with flags that plug-ins and the core
// attach to the application, to an image or to a drawable, to keep data the
// editor does not interpret.  Each owner holds its parasites in a
// ParasiteList (model/parasite_list.h).  The application's own list is
// global; its persistent parasites are kept in the personal file
// "parasiterc" from one session to the next.

#include <glib.h>

#include <cstddef>

// Flag bits.  A parasite's own flags are the low byte; bits 8..15 are the
// flags of a copy for the owner's parent (drawable -> image -> application),
// made when PARASITE_ATTACH_PARENT is set, and bits 16..23 those of a copy
// for the grandparent, made when PARASITE_ATTACH_GRANDPARENT is set.
inline constexpr guint32 PARASITE_PERSISTENT = 1;          // saved with its owner
inline constexpr guint32 PARASITE_UNDOABLE = 2;            // attach and detach are undone
inline constexpr guint32 PARASITE_ATTACH_PARENT = 0x8000;
inline constexpr guint32 PARASITE_ATTACH_GRANDPARENT = 0x800000;

struct Parasite
{
  char *name;       // owned; the key
  guint32 flags;
  guint32 size;     // bytes of data
  void *data;       // owned; NULL when size is 0
};

// Records.  parasite_new and parasite_copy keep only the low byte of the
// flags; a record that must carry parent or grandparent bits to an attach
// (a plug-in's, say) is filled in field by field.

// A new parasite with copies of name and data, or NULL without a name.
Parasite *parasite_new (const char *name, guint32 flags, guint32 size, const void *data);
// parasite_new with the same name, flags, size and data; NULL for NULL.
Parasite *parasite_copy (const Parasite *parasite);
// Frees name, data and record; NULL is allowed.
void parasite_free (Parasite *parasite);
// TRUE when both have names and agree in name, flags, size and data.
gboolean parasite_compare (const Parasite *a, const Parasite *b);
gboolean parasite_is_type (const Parasite *parasite, const char *name);

// Accessors; 0 or NULL for NULL.
guint32 parasite_flags (const Parasite *parasite);
gboolean parasite_is_persistent (const Parasite *parasite);
gboolean parasite_is_undoable (const Parasite *parasite);
guint32 parasite_has_flag (const Parasite *parasite, guint32 mask);
const char *parasite_name (const Parasite *parasite);
void *parasite_data (const Parasite *parasite);
guint32 parasite_data_size (const Parasite *parasite);

// Shifts the flags right by 8: the parent's byte becomes the flags.
void parasite_shift_parent (Parasite *parasite);

// Bytes the record holds (record, name and data): what an undo record that
// keeps a copy of it charges.
gsize parasite_memsize (const Parasite *parasite);

// The application's parasites.  Before vesk_init_parasites makes the list,
// every call below logs the assertion for the missing list and does nothing.

// Makes the list (once) and loads "parasiterc" into it.
void vesk_init_parasites ();
// Drops the list and every parasite in it (orderly exit and tests).
void vesk_free_parasites ();
// Stores a copy, replacing any parasite of the same name; the caller keeps
// its parasite.  No undo.
void vesk_attach_parasite (const Parasite *parasite);
void vesk_detach_parasite (const char *name);
// The stored parasite or NULL; owned by the list.
Parasite *vesk_find_parasite (const char *name);
// A new NULL-terminated array of copies of all names (g_strfreev it) and
// its length.
char **vesk_parasite_list (gint *count);

// Parses the personal "parasiterc"; a missing file leaves the list empty.
void vesk_parasiterc_load ();
// Writes the persistent parasites to "parasiterc".  The file is built
// beside the old one under a private temporary name and renamed over it
// only when complete, so a failed save keeps the old file; FALSE then.
gboolean vesk_parasiterc_save ();

// Handler of (parasite "name" flags "data"): makes the parasite and
// attaches it to the application's list before the closing ")" is checked.
int parse_parasite (void *val1p, void *val2p);
