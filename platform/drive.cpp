// Current-drive selection: POSIX has no drives.

#include "platform/drive.h"

void platform_select_drive (char drive_letter)
{
  (void) drive_letter;
}
