#pragma once

// The pixels plug-ins read and write.  Tile requests name a drawable by its
// ID; the image model answers the drawable's tile manager (its shadow
// buffer when asked for the shadow).  Until the image model connects its
// look-up (plug_in_set_drawable_lookup) there is no drawable: every tile
// request is one for an invalid drawable.

#include <glib.h>

struct TileManager;

// The tile manager of the drawable of that ID (shadow: its shadow buffer),
// or none when there is no such drawable.
using PlugInDrawableLookup = TileManager *(*) (gint32 drawable_ID, gboolean shadow);

// None restores the look-up that finds nothing.
void plug_in_set_drawable_lookup (PlugInDrawableLookup lookup);
TileManager *plug_in_drawable_tiles (gint32 drawable_ID, gboolean shadow);
