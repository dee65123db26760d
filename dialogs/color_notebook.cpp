// The colour notebook.  Without colour selectors there is no page to show,
// so no notebook is made.

#include "dialogs/color_notebook.h"

#include "config/vesk_check.h"

ColorNotebook *color_notebook_new (int, int, int, ColorResultFunc, gpointer, gboolean)
{
  return nullptr;
}

void color_notebook_show (ColorNotebook *cnp)
{
  vesk_return_if_fail (cnp != NULL);
}

void color_notebook_hide (ColorNotebook *cnp)
{
  vesk_return_if_fail (cnp != NULL);
}

void color_notebook_free (ColorNotebook *cnp)
{
  vesk_return_if_fail (cnp != NULL);
}

void color_notebook_set_color (ColorNotebook *cnp, int, int, int, gboolean)
{
  vesk_return_if_fail (cnp != NULL);
}
