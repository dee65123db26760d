#pragma once

// The editor's brushes: the one brush list, loaded from the ";"-separated
// "brush-path" folders, and the active brush that the brush tools paint
// with (a member of the list, or the default brush outside it).

#include "resources/veskbrushlist.h"

extern VeskBrushList *brush_list;        // made by the first brushes_init
extern VeskBrush *active_brush;          // holds a reference of its own; or NULL
extern gboolean default_brush_made;      // brushes_init made the default brush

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
// Makes the brush (or, for NULL, no brush) active; the main brush dialog
// shows it and the current device's status row follows.
void select_brush (VeskBrush *brush);
