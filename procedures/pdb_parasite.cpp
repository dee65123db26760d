// Parasites in argument cells, through the image model's functions or the
// stand-in record.

#include "procedures/pdb_parasite.h"

#include <cstring>

namespace {

// Owns its name and data, both GLib allocations; data is null exactly when size is 0.
struct StandInParasite
{
  char *name;
  gint32 flags;
  gint32 size;
  gpointer data;
};

gpointer stand_in_make (const char *name, gint32 flags, gint32 size, gconstpointer data)
{
  StandInParasite *p = g_new0 (StandInParasite, 1);
  p->name = g_strdup (name);
  p->flags = flags;
  // A negative size, or a size without data, becomes 0: size 5 with null data stores 0 and null,
  // so no reader is promised bytes that do not exist.
  p->size = size > 0 && data ? size : 0;
  p->data = p->size ? g_memdup2 (data, gsize (p->size)) : nullptr;
  return p;
}

// Lends the record's own pointers, which dangle once stand_in_destroy has run.
void stand_in_view (gconstpointer parasite, PdbParasiteView *view)
{
  const StandInParasite *p = static_cast<const StandInParasite *> (parasite);
  *view = { p->name, p->flags, p->size, p->data };
}

void stand_in_destroy (gpointer parasite)
{
  StandInParasite *p = static_cast<StandInParasite *> (parasite);
  g_free (p->name);
  g_free (p->data);
  g_free (p);
}

const PdbParasiteFunctions stand_in = { stand_in_make, stand_in_view, stand_in_destroy };
// Never null, so callers need no check. Switching tables while records exist would hand them to
// functions expecting another layout.
const PdbParasiteFunctions *functions = &stand_in;

} // namespace

void pdb_parasite_set_functions (const PdbParasiteFunctions *f)
{
  functions = f ? f : &stand_in;
}

gpointer pdb_parasite_new (const char *name, gint32 flags, gint32 size, gconstpointer data)
{
  if (!name)
    return nullptr;
  return functions->make (name, flags, size, data);
}

PdbParasiteView pdb_parasite_view (gconstpointer parasite)
{
  PdbParasiteView view = { nullptr, 0, 0, nullptr };
  // Null stops here, so a connected view function never receives it.
  if (parasite)
    functions->view (parasite, &view);
  return view;
}

void pdb_parasite_free (gpointer parasite)
{
  if (parasite)
    functions->destroy (parasite);
}
