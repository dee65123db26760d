#pragma once

// Current-drive selection.  Search paths written for systems with drive
// letters may begin with "X:"; POSIX has a single file tree, so selecting a
// drive does nothing and "X:/dir" stays an ordinary (relative) path.

void platform_select_drive (char drive_letter);
