#pragma once

// The data-folder scanner.  Brushes, patterns, palettes, gradients, plug-in
// programs and extension modules are found by walking search paths: lists
// of folders separated by ";".  The scanner calls a loader for every regular
// file of every folder of a list, in the order the system lists them, and
// lets the loader read the file's times while it runs.  Single-threaded and
// not re-entrant: a loader must not start another scan.

#include <glib.h>

#include <ctime>

// Called with the full path of one file (folder, "/" and name), owned by the
// scanner and valid only during the call.
using DatafileLoaderFunc = void (*) (const char *filename);

// Scan flags: pass only files whose owner-execute bit is set.
inline constexpr int DATAFILES_MODE_EXECUTABLE = 2;

// Walks the list: an element beginning with "~" stands for the home
// directory followed by the rest of the element; elements that do not exist
// or are not folders are skipped silently; a folder that cannot be listed
// gives the message "error reading datafiles directory" and the scan goes on.
// Folders are not descended into.  A NULL list does nothing.
void datafiles_scan_path (const char *path_list, DatafileLoaderFunc loader, int flags);

// The times of the file being passed to the loader; 0 outside a loader call.
time_t datafiles_last_atime ();
time_t datafiles_last_mtime ();
time_t datafiles_last_ctime ();

// Answers the field at *cursor and moves the cursor behind it: the field is
// cut at the first of the delimiter characters (a NUL is written there);
// when no delimiter follows, the cursor becomes NULL.  A NULL cursor answers
// NULL.  Empty fields come back as empty strings.
char *split_next_field (char **cursor, const char *delimiters);

// The full path of the first regular file of that name in the listed folders
// (empty elements skipped), or NULL.  The answer lives in one static buffer
// of 256 bytes, overwritten by the next call; a folder and name that do not
// fit are skipped.
const char *find_file_in_path_list (const char *path_list, const char *name);
