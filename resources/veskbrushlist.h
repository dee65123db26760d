#pragma once

// The brush list: a strong list of brushes kept sorted by name (byte
// order; a new member goes before an equal name) whose names are unique.
// A member renamed to another member's name gets the next free "#n"
// suffix.

#include "model/vesklist.h"
#include "resources/veskbrush.h"

struct VeskBrushList
{
  VeskList list;
  int num_brushes;
};

struct VeskBrushListClass
{
  VeskListClass parent_class;
};

#define VESK_TYPE_BRUSH_LIST (vesk_brush_list_get_type ())
#define VESK_BRUSH_LIST(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_BRUSH_LIST, VeskBrushList))
#define VESK_IS_BRUSH_LIST(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_BRUSH_LIST))

GType vesk_brush_list_get_type ();

// A new (floating), empty list.
VeskBrushList *vesk_brush_list_new ();
// Makes the brush's name unique and adds it; the list takes the creator's
// reference over.  A later rename is made unique again.
void vesk_brush_list_add (VeskBrushList *list, VeskBrush *brush);
// Takes the brush out and drops the list's reference.
void vesk_brush_list_remove (VeskBrushList *list, VeskBrush *brush);
int vesk_brush_list_length (VeskBrushList *list);
// The first member of exactly that name, or NULL (also for no list).
VeskBrush *vesk_brush_list_get_brush (VeskBrushList *list, const char *name);
// The member's position from 0, or -1.
int vesk_brush_list_get_brush_index (VeskBrushList *list, VeskBrush *brush);
VeskBrush *vesk_brush_list_get_brush_by_index (VeskBrushList *list, int index);
// When another member has the brush's name, renames it: "Round" becomes
// "Round#2", "Round#2" becomes "Round#3" (the next number no member
// has), and moves it to its sorted place.
void vesk_brush_list_uniquefy_brush_name (VeskBrushList *list, VeskBrush *brush);
