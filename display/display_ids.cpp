// Display look-ups for the procedure database.  No image window exists yet.

#include "display/display_ids.h"

VDisplay *vdisplay_get_by_ID (gint)
{
  return nullptr;
}

gboolean vdisplay_active_ids (gint *, gint *, gint *)
{
  return FALSE;
}
