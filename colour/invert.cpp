// Invert.

#include "colour/invert.h"

#include "colour/color_region.h"
#include "platform/intl.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/lut_funcs.h"
#include "procedures/procedural_db.h"

// The menu path checks the active drawable and goes through the procedure database, while invert
// does the pixel work with a look-up table built for the drawable's bytes per pixel and freed
// after use.
void image_invert (VeskImage *image)
{
  VeskDrawable *drawable
    = color_region_drawable (image, COLOR_DRAWABLE_NOT_INDEXED,
                             _("Invert does not operate on indexed drawables."));
  if (!drawable)
    return;
  gint nreturn_vals = 0;
  Argument *values = procedural_db_run_proc ("vesk_invert", &nreturn_vals, PDB_DRAWABLE,
                                             drawable_ID (drawable), PDB_END);
  if (!values || values[0].value.pdb_int != PDB_SUCCESS)
    g_message ("%s", _("Invert operation failed."));
  // The status in values[0] comes before the nreturn_vals results, hence one more to free.
  if (values)
    procedural_db_destroy_args (values, nreturn_vals + 1);
}

void invert (VeskDrawable *drawable)
{
  if (!drawable)
    return;
  VeskLut *lut = invert_lut_new (vesk_drawable_bytes (drawable));
  color_region_apply_lut (drawable, lut);
  vesk_lut_free (lut);
}
