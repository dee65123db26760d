#pragma once

// Replacing a file so that a failure never loses the old one.  The new
// contents go to a temporary file beside the file they replace; every write
// and the close are checked, the temporary is flushed to disk and only then
// renamed over the old file, whose mode it takes.  A name that leads
// through symbolic links replaces the file they lead to, and keeps the
// links.  A target that is not a regular file (a terminal, a pipe, a
// device) cannot be replaced: it is written in place, without waiting for
// a pipe that no one reads.

#include <glib.h>

#include <sys/types.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The step of a replacement that failed.
enum SafeFileStep
{
  SAFE_FILE_OK,
  SAFE_FILE_OPEN,     // the temporary (or the target in place) could not be made
  SAFE_FILE_WRITE,    // a write, the flush to disk or the close failed
  SAFE_FILE_RENAME    // the complete file could not take the old one's place
};

enum SafeFileFlags : unsigned
{
  // Mode 0600 whatever the umask and the old file's mode: for files that
  // may hold private data.
  SAFE_FILE_PRIVATE = 1u << 0,
  // Only a new file: an existing file of that name is never replaced, and
  // the commit fails with EEXIST.
  SAFE_FILE_CREATE = 1u << 1
};

struct SafeFile
{
  FILE *fp = nullptr;          // where the new contents go
  std::string path;            // the name given
  std::string target;          // the file replaced: path with links followed
  std::string temp_path;       // the temporary file; empty when written in place
  mode_t mode = 0;             // the mode the new file takes
  bool keep_mode = false;      // mode is the old file's, applied at commit
  unsigned flags = 0;
  SafeFileStep failed = SAFE_FILE_OK;   // the first step that failed
  int error = 0;                        // its errno

  SafeFile () = default;
  SafeFile (const SafeFile &) = delete;
  SafeFile &operator= (const SafeFile &) = delete;
  // An open file that was neither committed nor aborted is aborted.
  ~SafeFile ();
};

// Starts replacing path.  The temporary file is named after the target
// ("<target>.XXXXXX") or, with temp_name, temp_name followed by six random
// characters in the target's folder.  A new file gets the mode the umask
// gives (0600 with SAFE_FILE_PRIVATE); with mode_of, the file takes the
// mode of that file instead (a copy kept of it, say) when it exists.
// FALSE with errno set and the failure recorded when nothing could be
// opened.
gboolean safe_file_open (SafeFile *file, const char *path, const char *temp_name = nullptr,
                         unsigned flags = 0, const char *mode_of = nullptr);

// Writes into the file; a failure is remembered for the commit.
void safe_file_write (SafeFile *file, const void *bytes, size_t length);
void safe_file_puts (SafeFile *file, const char *text);
void safe_file_printf (SafeFile *file, const char *format, ...) G_GNUC_PRINTF (2, 3);
void safe_file_vprintf (SafeFile *file, const char *format, va_list args);

// Marks the file failed at that step (the first failure is kept), for
// writers that write through file->fp themselves and find an error.
void safe_file_fail (SafeFile *file, SafeFileStep step, int error);

// Flushes, syncs and closes the file and renames it over the target.
// FALSE with errno set when anything failed (the failure is recorded); the
// temporary file is then gone and the old file as it was.
gboolean safe_file_commit (SafeFile *file);

// Discards the temporary file; the old file stays.
void safe_file_abort (SafeFile *file);

// Tells the user what failed: "open failed on %s: %s", "write failed on
// %s: %s" or "rename failed on %s: %s" with the name given.
void safe_file_report (const SafeFile *file);

// Opens, writes contents and commits.  FALSE with errno set on failure;
// with `report`, the failure is also told to the user.
gboolean safe_file_write_all (const char *path, std::string_view contents, bool report,
                              const char *temp_name = nullptr, unsigned flags = 0);
