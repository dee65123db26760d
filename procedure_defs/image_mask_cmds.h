#pragma once

// The "Image mask" group of built-in procedures.

// Hands the group's records to the procedure database.
void register_image_mask_procedures ();
