#pragma once

// Parasites in argument cells.  A PDB_PARASITE cell points at a parasite
// record of the image model; the procedure database and the plug-in
// manager make, read and free such records only through the functions
// below.  Until the image model connects its own records
// (pdb_parasite_set_functions), a plain record of the four fields stands
// in, so that parasites already cross the wire intact.

#include <glib.h>

// A read-only view of a parasite's four fields; the texts and bytes stay
// the record's.
struct PdbParasiteView
{
  const char *name;
  gint32 flags;
  gint32 size;
  gconstpointer data;        // none when size is 0
};

struct PdbParasiteFunctions
{
  // A new record holding copies of the name and the size bytes of data.
  gpointer (*make) (const char *name, gint32 flags, gint32 size, gconstpointer data);
  void (*view) (gconstpointer parasite, PdbParasiteView *view);
  void (*destroy) (gpointer parasite);
};

// Points the cells at the image model's records; none restores the
// stand-in.  Connected once, before any parasite cell exists.
void pdb_parasite_set_functions (const PdbParasiteFunctions *functions);

// A new parasite (none without a name); free it with pdb_parasite_free.
gpointer pdb_parasite_new (const char *name, gint32 flags, gint32 size, gconstpointer data);
// The fields of a parasite; all zero for none.
PdbParasiteView pdb_parasite_view (gconstpointer parasite);
void pdb_parasite_free (gpointer parasite);
