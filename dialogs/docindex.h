#pragma once

// The document index: the image files opened or saved, newest first, shown
// in the "Document Index" window and kept in the personal file "ideas"
// (a geometry line "x y width height", then one "length text" line per
// entry, newest first).

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

struct DocumentIndex
{
  GtkWidget *window;         // a plain top-level window
  GtkWidget *entry_tree;     // one-column list, browse selection
  GtkListStore *store;
  GtkWidget *status_bar;
  guint status_context;      // "main context"
  const char *title;
};

// The window's record while it exists.
extern DocumentIndex *document_index;

// What the index asks of the file commands, which stand above it; filled
// at start-up.  Unset, there are none: an entry, a drop or Open opens
// nothing.
struct DocumentIndexHooks
{
  // file_open and file_open_dialog.
  gboolean (*file_open) (const char *filename, const char *raw_filename);
  void (*file_open_dialog) (GtkWidget *widget, gpointer data);
};
extern DocumentIndexHooks document_index_hooks;

// The longest entry text read back from "ideas".
constexpr int DOCUMENT_INDEX_MAX_ENTRY = 4096;

// The open "ideas" file positioned after its geometry line (read into the
// four outputs), or none when it cannot be opened (the outputs are then
// left alone).  The caller closes it.
FILE *document_index_file_open (int *x, int *y, int *width, int *height);
// The next entry as a new string (g_free it), or none at the end: end of
// file, a read error, or a length that is not 1..DOCUMENT_INDEX_MAX_ENTRY.
char *document_index_file_read_name (FILE *fp);
// The tolerant integer of "ideas": white space, an optional "-", white
// space, decimal digits (none: 0; saturating), then the white space after
// it.
int index_read_int (FILE *fp);

// Puts a file name that was opened or saved at the top of the index,
// unless it is listed already (a listed name keeps its place).
void document_index_add (const char *filename);
// The menu command: raises the window, or creates it at its saved place.
void document_index_cmd_callback (GtkWidget *widget, gpointer data);
// Writes "ideas" from the window, or from the entries kept in memory.
void document_index_save (DocumentIndex *docindex);
// The toolbar's "Close": saves, keeps the entries in memory and destroys
// the window.
void document_index_free (DocumentIndex *docindex);
// At exit: as document_index_free.
void document_index_exit ();

// The entries in their order, from the window or from memory.
std::vector<std::string> document_index_entries ();
