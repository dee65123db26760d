// Image IDs follow the "add" and "remove" signals of the image set.

#include "model/pdb_id.h"
#include "model/veskset.h"
#include "procedures/procedural_db.h"

#include <gtest/gtest.h>

struct TestImage
{
  VeskObject object;
};

struct TestImageClass
{
  VeskObjectClass parent_class;
};

static void test_image_class_init (TestImageClass *) {}
static void test_image_init (TestImage *) {}
G_DEFINE_TYPE (TestImage, test_image, VESK_TYPE_OBJECT)

namespace {

GObject *new_image ()
{
  return G_OBJECT (g_object_ref_sink (g_object_new (test_image_get_type (), nullptr)));
}

} // namespace

// The only test of this program that numbers images: the counter lives for
// the process.
TEST (PdbId, ImagesAreNumberedFromZeroAsTheyJoinTheSet)
{
  procedural_db_init ();
  VeskSet *images = VESK_SET (g_object_ref_sink (vesk_set_new (test_image_get_type (), TRUE)));
  pdb_id_connect_images (images);

  GObject *first = new_image ();
  GObject *second = new_image ();
  GObject *outside = new_image ();
  EXPECT_EQ (pdb_image_to_id (first), -1);

  vesk_set_add (images, first);
  vesk_set_add (images, second);
  EXPECT_EQ (pdb_image_to_id (first), 0);
  EXPECT_EQ (pdb_image_to_id (second), 1);
  EXPECT_EQ (pdb_image_to_id (outside), -1);
  EXPECT_EQ (pdb_id_to_image (0), first);
  EXPECT_EQ (pdb_id_to_image (1), second);
  EXPECT_EQ (pdb_id_to_image (2), nullptr);
  EXPECT_NE (g_object_get_data (first, "pdb_id"), nullptr);

  // Leaving the set drops the ID for good; rejoining numbers it anew.
  vesk_set_remove (images, first);
  EXPECT_EQ (pdb_image_to_id (first), -1);
  EXPECT_EQ (g_object_get_data (first, "pdb_id"), nullptr);
  EXPECT_EQ (pdb_id_to_image (0), nullptr);
  vesk_set_add (images, first);
  EXPECT_EQ (pdb_image_to_id (first), 2);

  // An image destroyed while open leaves the weak set and so its ID.
  gtk_object_destroy (GTK_OBJECT (second));
  EXPECT_EQ (pdb_id_to_image (1), nullptr);

  vesk_set_remove (images, first);
  g_object_unref (images);
  for (GObject *o : { first, second, outside })
    g_object_unref (o);
  pdb_id_free ();
  procedural_db_free ();
}
