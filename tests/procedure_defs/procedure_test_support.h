/*
 * Runs built-in procedures by name against images that a test makes and passes on as numeric ids
 * in typed argument cells. Suite set-up turns the interface off and fills the procedure database
 * if it is still empty; the database then serves later suites too. Images made through the fixture
 * are remembered, and those still open are released after each test.
 */
#pragma once

// A fixture for running built-in procedures by name: the whole database
// registered once and the set of open images.

#include "procedure_call.h"

#include "app/app_procs.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"
#include "pixels/combine_regions.h"
#include "pixels/paint_funcs.h"
#include "procedure_defs/internal_procs.h"
#include "procedures/procedural_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace procedure_test {

inline Argument arg_image (int id) { return arg_int (id, PDB_IMAGE); }
inline Argument arg_layer (int id) { return arg_int (id, PDB_LAYER); }
inline Argument arg_channel (int id) { return arg_int (id, PDB_CHANNEL); }

// The database holds every built group from the first test on.
class ProcedureTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite ()
  {
    run_without_interface = TRUE;
    vimage_init ();
    // One known name tells whether an earlier suite has filled the database already.
    if (!procedural_db_lookup ("vesk_image_new"))
      {
        procedural_db_init ();
        internal_procs_init ();
      }
  }

  void TearDown () override
  {
    // A procedure under test may have deleted the image, so the remembered pointer is looked up
    // among the open images before it is released; otherwise freed memory could be touched.
    for (VeskImage *image : images_)
      if (vesk_set_have (open_images, image))
        g_object_unref (image);
    images_.clear ();
  }

  VeskImage *image (int width = 100, int height = 100, int base_type = RGB)
  {
    VeskImage *image = vimage_new (width, height, base_type);
    images_.push_back (image);
    return image;
  }

  static int id (VeskImage *image) { return pdb_image_to_id (image); }
  static int id (void *drawable) { return drawable_ID (static_cast<VeskDrawable *> (drawable)); }

  VeskLayer *add_layer (VeskImage *image, int width, int height, int type,
                        const char *name = "Layer")
  {
    VeskLayer *layer = layer_new (image, width, height, type, name, 255, NORMAL_MODE);
    vesk_image_add_layer (image, layer, -1);
    return layer;
  }

private:
  std::vector<VeskImage *> images_;
};

} // namespace procedure_test
