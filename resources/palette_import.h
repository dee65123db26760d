#pragma once

// What the palette import window learns of images: it lists the open
// images as sources.  No import window exists yet, so there is nothing to
// update.

struct VeskImage;

void palette_import_image_new (VeskImage *image);
void palette_import_image_destroyed (VeskImage *image);
void palette_import_image_renamed (VeskImage *image);
