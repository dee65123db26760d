#pragma once

// The writer of the personal "veskrc".  Settings changed in the running
// editor are written back without losing the user's own lines: the old file
// is copied line by line, each line that sets a changed option is commented
// out under a dated "#-" marker with the new value beside it, and options
// the file did not mention are appended.  The previous file is kept as
// "veskrc.old".
//
// The new file is written beside the old one and renamed over it only once
// every write succeeded, so a rewrite that fails changes nothing.  Numbers
// are written in the C locale.

#include <glib.h>

#include <cstdio>

struct RcFileWriter;

// Rewrites the personal file for the keywords of *updated_options (their
// current values are written) and *conflicting_options (their lines are
// commented out).  Each updated keyword found in the file moves to the end
// of the conflicting list.  Both lists are the caller's lists of keyword
// strings.  A failure is reported as a message and changes no file.
void save_veskrc (GList **updated_options, GList **conflicting_options);

// Rewrites the personal file so that the string token has the value (lines
// of that token, compared ignoring case, are replaced or commented out),
// and makes the value the token's current one, also when the file cannot
// be written.  With neither a personal nor a system file to copy, the new
// personal file holds the statement alone.
void save_veskrc_strings (const char *token, const char *value);

// Opens the template (the personal file when it can be read, else the
// system file) and a new personal file.  NULL on success, with the
// template's path (g_free it) and stream; else a new, translated error text
// and nothing open.
char *veskrc_open_backup (const char *personal_path, const char *system_path,
                          char **template_path, RcFileWriter *out, FILE **in);

// The keyword a line sets: the word after its first "(", when no "#" comes
// before it and a blank, a tab or ")" follows it within limit characters.
// Its length, or 0 (keyword empty); keyword must hold limit + 1 bytes.
int line_first_keyword (const char *line, char *keyword, int limit);

// "YYYY-MM-DD HH:MM:SS" of the local time, in buffer (24 bytes) or, for
// NULL, a static buffer.
char *format_date_time (char *buffer);

// The first node holding that keyword, or NULL.
GList *veskrc_find_in_list (GList *list, const char *keyword);

// The current value of a keyword-table option as the resource file writes
// it (a new string), or NULL for the structured statements and for words
// the table lacks.
char *veskrc_value_to_string (const char *keyword);
// The same, for the resource-query procedure.
char *veskrc_query (const char *keyword);
