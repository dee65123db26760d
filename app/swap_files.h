#pragma once

// The tile swap file at start-up: the folder it goes in, removal of the
// files that ended runs left behind, and registration as swap file 1.

#include <string>

// The folder that holds the tile swap files: the "swap-path" setting, or a
// private folder of this user's inside it when it is a shared folder (the
// temporary folder is).  Empty when there is none to be had.
std::string swap_files_folder ();

// Deletes every "veskswap.<pid>" in the swap folder that is a regular file
// of this user and whose process no longer exists.  Nothing when the folder
// cannot be read.
void remove_stale_swap_files ();

// Start-up: fills an unset "swap-path" with the temporary folder, removes
// stale swap files and registers "%s/veskswap.%lu" (folder, process ID) with
// the default swap function, so that it becomes swap file 1.
void swap_files_init ();
