#pragma once

// The editor's brushes: the one brush list, loaded from the ";"-separated
// "brush-path" folders, and the active brush that the brush tools paint
// with (a member of the list, or the default brush outside it).

#include "resources/veskbrushlist.h"

struct BrushSelect;

extern VeskBrushList *brush_list;        // made by the first brushes_init
extern VeskBrush *active_brush;          // holds a reference of its own; or NULL
extern gboolean default_brush_made;      // brushes_init made the default brush

// The main brush selection dialog, once create_brush_dialog made it.
extern BrushSelect *brush_select_dialog;

// Empties the list (writing generated brushes back) and reads the brush
// folders; with no "brush-path" or skip_data_load, makes the default brush
// instead.
void brushes_init (int skip_data_load);
// The folder scanner's loader: reads ".kbr", ".vbr", ".kpb" and ".kih"
// files (by their exact lower-case ending) into the list and ignores the
// rest.
void brushes_load_file (const char *filename);
// The generated brush "Untitled" (radius 5, hardness 0.5), active and not
// in the list.
void brushes_create_default_brush ();
// Writes every generated brush back and empties the list; the active brush
// stays active.
void brushes_free ();

// The active brush; with none, the first of the list becomes active.  NULL
// when there is no brush at all.
VeskBrush *get_active_brush ();
// Makes the brush (or, for NULL, no brush) active.
void select_brush (VeskBrush *brush);

// Shows the main brush dialog, creating it first.
void create_brush_dialog ();
// Frees the main brush dialog at exit.
void brush_select_dialog_free ();
