#pragma once

// The input devices' status dialog: one row per device with its tool,
// colour, brush and pattern.

// Refreshes that device's row.  Nothing while the dialog is not open.
void device_status_update (int device_id);
