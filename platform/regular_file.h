#pragma once

// Opening named files for reading, and the rule for files of code.  Only a
// regular file is read: a pipe or a device put where a data file belongs
// would block the editor in open() or feed it without end, so such a name
// is refused at once.

#include <sys/types.h>

#include <cstdio>
#include <string>

// Opens filename for reading (fopen mode, "r" or "rb") when it is a regular
// file, without ever waiting on it.  NULL with errno set on failure: EISDIR
// for a folder, EINVAL for anything else that is not a regular file.
FILE *regular_file_open (const char *filename, const char *mode = "rb");

// The same as a descriptor (read-only, closed on exec), or -1.
int regular_file_open_fd (const char *filename);

// Whether only the owner may change a file or folder of that mode: neither
// the group nor others may write it.  Programs the editor starts and
// modules it loads, and the folders that hold them, must keep to it.
bool regular_file_mode_guarded (mode_t mode);

// For a program or module file: empty when it and its folder keep to that
// rule; otherwise the name of the one (the file, or its folder) that the
// group or others may write.  A file that cannot be looked at is left to
// the caller's open to report.
std::string regular_file_unguarded_part (const char *filename);
