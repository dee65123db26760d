// The layers-and-channels dialog's image menu: no dialog yet.

#include "dialogs/lc_dialog.h"

void lc_dialog_update_image_list ()
{
}
