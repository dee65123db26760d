#pragma once

// Patterns: named tiles of grey or RGB pixels that fills repeat over an
// area.  They are read from the pattern folders, one per file, into one
// list sorted by name; one of them is the active pattern.  The editor
// never writes pattern files.
//
// Pattern record (also after each brush record of ".kpb" and ".kih"
// files), unsigned 32-bit big-endian words:
//   header size (24 + name field), 1, width, height, bytes, "VPAT"
// then the name field ending in a zero byte, then width × height × bytes
// pixel bytes, rows from the top, channels interleaved.

#include "pixels/temp_buf.h"

#include <cstdio>
#include <string>
#include <vector>

struct VPattern
{
  std::string filename;        // the file it was read from
  std::string name;
  int index = 0;               // its place in the list, from 0
  TempBuf *pixels = nullptr;   // owned; 1 (grey) or 3 (RGB) bytes per pixel
};

// Every pattern, sorted by name in byte order (of equal names the one
// loaded later comes first).  The list owns them.
extern std::vector<VPattern *> loaded_patterns;
extern int pattern_count;
// The active pattern, or NULL.
extern VPattern *current_pattern;

// Set by the pattern selection dialog while its main dialog exists: shows
// the pattern of that index as selected.  NULL while there is no dialog.
extern void (*pattern_select_select_hook) (int index);

// (Re)loads the list from "pattern-path" (unless skip_data_load) and
// numbers it.
void patterns_init (int skip_data_load);
// Frees every pattern; the list, the count and the active pattern empty.
void patterns_free ();
// The folder scanner's loader: reads the file and inserts its pattern, or
// reports "Pattern load failed".
void patterns_load_file (const char *filename);
// Reads one pattern record from the stream into a pattern with no name and
// no pixels.  TRUE: the stream stays open behind the pixels.  FALSE: the
// stream has been closed and the pattern freed.
gboolean pattern_load (VPattern *pattern, FILE *fp, const char *filename);
// The same without closing or freeing anything on failure (the brush
// readers read a pattern record after each brush record).
gboolean pattern_read_record (VPattern *pattern, FILE *fp, const char *filename);
void pattern_free (VPattern *pattern);

// The active pattern; with none, the first of the list becomes active.
VPattern *get_active_pattern ();
// The first pattern of exactly that name, or NULL.
VPattern *pattern_list_get_pattern (const std::vector<VPattern *> &list, const char *name);
// Makes the pattern active, shows it in the main dialog and refreshes the
// current input device's status.
void select_pattern (VPattern *pattern);
