#pragma once

// The start-up window's status lines.

// Updates the start-up window: a NULL label stays as it is; the bar is set
// only for 0 <= fraction <= 1 (-1 leaves it).  Nothing happens without an
// interface or while no start-up window is shown.
void app_init_update_status (const char *label1, const char *label2, float fraction);
