// The start-up window; not built yet, so no window is ever shown and status
// updates have nothing to update.

#include "app/splash.h"

void app_init_update_status (const char *, const char *, float)
{
}
