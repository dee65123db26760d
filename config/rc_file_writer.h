#pragma once

// Safe rewriting of personal files.  The new contents go to a temporary file
// in the same folder; every write is checked, and only a complete, flushed
// file is renamed over the old one, whose mode it keeps, so a failed write
// never loses the file it was meant to replace.

#include "platform/safe_file.h"

#include <glib.h>

#include <cstddef>
#include <cstdio>

struct RcFileWriter : SafeFile
{
};

// Opens a temporary file beside path.  FALSE (nothing created) on failure.
gboolean rc_file_writer_open (RcFileWriter *writer, const char *path);
// The same for a file that may hold private data: the temporary file, named
// temp_name and six random characters in the folder of path, is made with
// mode 0600 whatever the umask, so the file that replaces path is readable
// by its owner only.
gboolean rc_file_writer_open_private (RcFileWriter *writer, const char *path,
                                      const char *temp_name);
// The same as rc_file_writer_open, for a new file that is to take the mode
// of the file `like` (when that exists) instead of the one path had.
gboolean rc_file_writer_open_like (RcFileWriter *writer, const char *path, const char *like);
// printf into the file; a failure is remembered for commit.
void rc_file_writer_printf (RcFileWriter *writer, const char *format, ...) G_GNUC_PRINTF (2, 3);
void rc_file_writer_puts (RcFileWriter *writer, const char *text);
// Writes length bytes as they are (NUL bytes included).
void rc_file_writer_write (RcFileWriter *writer, const void *bytes, size_t length);
// Flushes, syncs and closes the file and renames it over path (keeping a
// path read only in part as "%s.old" first).  FALSE when anything failed;
// the temporary file is then removed and path untouched.
gboolean rc_file_writer_commit (RcFileWriter *writer);
// Discards the temporary file.
void rc_file_writer_abort (RcFileWriter *writer);

// Notes how the last reading of path went: whole (or no file to read), or
// only in part (a statement skipped or failed, or a file there that could
// not be opened).  A file read only in part is kept as "%s.old" by the
// commit that first replaces it, with a message naming both files, so that
// what the reader could not take in is not lost.
void rc_file_note_reading (const char *path, gboolean whole);

// A new string (g_free it): the text with a backslash before every
// backslash and double quote, so that the tokenizer reads back the same
// bytes between double quotes.  NULL gives "".
char *veskrc_escape_string (const char *text);
