// Image IDs, kept through the signals of the set of open images.

#include "model/pdb_id.h"

#include "config/vesk_check.h"
#include "model/vesk_id_table.h"

// Gives each image that joins the connected set an ID from a table and takes it out again when the
// image leaves. The table is made on demand, and the counter outlives it, so numbering carries on
// when a table is made anew.
static VeskIdTable *image_ids = nullptr;
static gint next_image_id = 0;

void pdb_id_init ()
{
  if (!image_ids)
    image_ids = vesk_id_table_new ("pdb_id", next_image_id);
}

void pdb_id_connect_images (VeskSet *images)
{
  vesk_return_if_fail (VESK_IS_SET (images));

  pdb_id_init ();
  g_signal_connect (images, "add", G_CALLBACK (pdb_add_image), nullptr);
  g_signal_connect (images, "remove", G_CALLBACK (pdb_remove_image), nullptr);
}

void pdb_id_free ()
{
  if (!image_ids)
    return;
  // Read before the table goes: if the next ID was 3, the next table starts at 3 and not at 0.
  next_image_id = vesk_id_table_next_id (image_ids);
  vesk_id_table_free (image_ids);
  image_ids = nullptr;
}

void pdb_add_image (VeskSet *, gpointer image, gpointer)
{
  vesk_return_if_fail (G_IS_OBJECT (image));
  pdb_id_init ();
  vesk_id_table_add (image_ids, G_OBJECT (image));
}

void pdb_remove_image (VeskSet *, gpointer image, gpointer)
{
  vesk_return_if_fail (G_IS_OBJECT (image));
  // Unlike an add, a removal makes no table when there is none.
  if (image_ids)
    vesk_id_table_remove (image_ids, G_OBJECT (image));
}

gint pdb_image_to_id (gpointer image)
{
  if (!image_ids || !G_IS_OBJECT (image))
    return -1;
  return vesk_id_table_get_id (image_ids, G_OBJECT (image));
}

GObject *pdb_id_to_image (gint id)
{
  return vesk_id_table_lookup (image_ids, id);
}
