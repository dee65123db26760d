// The palette import window's image list: no window yet, nothing to update.

#include "resources/palette_import.h"

void palette_import_image_new (VeskImage *)
{
}

void palette_import_image_destroyed (VeskImage *)
{
}

void palette_import_image_renamed (VeskImage *)
{
}
