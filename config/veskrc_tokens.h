#pragma once

// Unknown tokens and path expansion.  A statement whose keyword is not in
// the keyword table, (name "value"), defines a named text kept in one
// process-wide ordered list.  Path values may refer to such tokens, and to
// environment variables, as ${name}; "~" stands for the home directory.
// Three tokens are predefined before a resource file is parsed: "vesk_dir"
// (personal directory), "vesk_install_dir" (data directory) and "x11root"
// (the X11ROOT environment variable), so ${vesk_dir}/brushes is the folder
// "brushes" of the personal directory.

#include <glib.h>

struct RcTokenPair
{
  char *name;     // owned
  char *value;    // owned
};

// The value of the first pair of that name, or NULL; owned by the list.
const char *veskrc_unknown_token_get (const char *name);
// When a pair of that name exists and holds another string, frees its old
// value and takes value over (TRUE).  Otherwise nothing happens and the
// caller still owns value (FALSE).
gboolean veskrc_unknown_token_set (const char *name, char *value);
// Removes every pair of that name and appends (name, copy of value).
void veskrc_unknown_token_define (const char *name, const char *value);
// The pairs in list order.
int veskrc_unknown_token_count ();
const RcTokenPair *veskrc_unknown_token_nth (int index);
// Empties the list (tests and tools; the editor keeps it for the process).
void veskrc_unknown_tokens_clear ();

// Handler of a statement whose keyword the table lacks:
// (keyword "string").  The value is expanded with the tokens known at this
// moment and replaces any earlier definition of the name, at the end of the
// list.  PARSE_OK, or PARSE_ERROR with the earlier definition kept (a value
// that cannot be expanded among them).
int parse_unknown (const char *keyword);

// Appends "vesk_dir" (a copy of the directory) and "vesk_install_dir" (the
// data directory) unless "vesk_dir" is defined already.
void veskrc_add_dir_tokens (const char *personal_directory);
// Appends "x11root" with a copy of the value unless the value is NULL or the
// name is defined already.
void veskrc_add_x11root_token (const char *value);

// Expands "~" at the start of the path or of a ";"-separated element, and
// ${name} anywhere.  Answers path itself when it needs no expansion, else a
// new string; with destroy TRUE the old path is then freed.  A "$" not
// followed by "{", or a "${" without a closing "}", leaves the whole path
// unexpanded.  A name is looked up in the token list, then in the
// environment (an environment value found is added to the list); its value
// is expanded in turn and remembered expanded.  A name defined nowhere, or
// one whose value refers back to itself, is reported on standard output and
// answers NULL; path is then left to the caller as it was.
char *transform_path (char *path, gboolean destroy);
