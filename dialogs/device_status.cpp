// The device status dialog.  Not built yet: no row to refresh.

#include "dialogs/device_status.h"

void device_status_update (int)
{
}
