// The drawable look-up of the tile requests.

#include "procedures/plug_in_drawables.h"

// Sends tile requests through one look-up pointer that is never null: no_drawables fills it at
// start and whenever none is set.
static TileManager *no_drawables (gint32, gboolean)
{
  return nullptr;
}

static PlugInDrawableLookup drawable_lookup = no_drawables;

void plug_in_set_drawable_lookup (PlugInDrawableLookup lookup)
{
  drawable_lookup = lookup ? lookup : no_drawables;
}

TileManager *plug_in_drawable_tiles (gint32 drawable_ID, gboolean shadow)
{
  return drawable_lookup (drawable_ID, shadow);
}
