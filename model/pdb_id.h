#pragma once

// Image IDs of the procedure database: 0, 1, 2 ... in the order images join
// the set of open images, never reused.  Each image keeps its ID as object
// data under "pdb_id".

#include "model/veskset.h"

void pdb_id_init ();
// Numbers the members that join images from now on and forgets those that
// leave it; the image model hands over open_images once it exists.
void pdb_id_connect_images (VeskSet *images);
// Drops the table (at exit); the counter keeps its place.
void pdb_id_free ();

// Handlers of the image set's "add" and "remove" signals.
void pdb_add_image (VeskSet *set, gpointer image, gpointer data);
void pdb_remove_image (VeskSet *set, gpointer image, gpointer data);

// The image's ID, or -1 when it has none.
gint pdb_image_to_id (gpointer image);
// The open image of that ID, or nullptr.
GObject *pdb_id_to_image (gint id);
