#pragma once

// The load and save handlers of image files: two ordered lists of handler
// definitions (plug-in procedures and the native file's own), their
// registration, and the choice of the handler for a file name (by the
// file's first bytes, a name prefix, or the name's extension).  The
// file-type menus that list them are the application's (app/fileops.h).

#include <glib.h>

#include <cstdio>

struct PlugInProcDef;

// Of PlugInProcDef, not owned.  Registration puts a handler in front;
// the application's start-up (file_ops_post_init) turns both into
// registration order once.
extern GSList *load_procs;
extern GSList *save_procs;

// Results of the magic tests.
enum FileMagicMatch
{
  FILE_MATCH_NONE = 0,
  FILE_MATCH_MAGIC = 1,
  FILE_MATCH_SIZE = 2      // matched by the file's size only
};

// What "vesk_register_magic_load_handler", "vesk_register_load_handler" and
// "vesk_register_save_handler" do: check that the procedure takes the
// standard handler arguments, store the texts on its definition and put it
// in front of its list.  FALSE after a message.
gboolean file_ops_register_load_handler (const char *name, const char *extensions,
                                         const char *prefixes, const char *magics);
gboolean file_ops_register_save_handler (const char *name, const char *extensions,
                                         const char *prefixes);

// The handler of handlers (load_procs or save_procs) for the file name, or
// none.  A file that cannot be read takes no part in the magic tests; only
// regular files are opened.
PlugInProcDef *file_proc_find (GSList *handlers, const char *filename);

// The magic tests against the first head_size bytes of the file, which
// stays open for tests beyond them.
int file_check_magic_list (GSList *magics, int head_size, const guchar *head, FILE *file);
int file_check_single_magic (const char *offset, const char *type, const char *value,
                             int head_size, const guchar *head, FILE *file);
// Unescapes a magic string value into at most capacity bytes.
void file_magic_unescape (const char *text, guchar *buffer, int capacity, int *length);
