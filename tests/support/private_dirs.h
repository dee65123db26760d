#pragma once

// Test programs whose code fixes the home and personal directories at their
// first use, or writes personal files, run inside a private folder: a home,
// a personal and a data directory below a fresh temporary folder that the
// process removes when it ends.

namespace vesk_test {

// Makes the folders, points HOME, VESK_DIRECTORY and VESK_DATADIR at them
// and drops X11ROOT; false when the folder cannot be made.  The tag names
// the folder.
bool use_private_dirs (const char *tag);

// Initialises the test library, uses private folders and runs every test.
int run_tests_in_private_dirs (int argc, char **argv, const char *tag);

} // namespace vesk_test
