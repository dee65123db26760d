#pragma once

// Undo and redo of image edits.  What is declared here is what editing code
// calls so far; until the undo stacks exist nothing is recorded, so every
// push answers FALSE (and takes nothing over from its caller).

#include <glib.h>

struct Parasite;
struct VeskDrawable;
struct VeskImage;

// Undo types of the pushes below.
enum UndoType
{
  VIMAGE_UNDO = 15,   // image size and type, quick mask, guides, parasites, can't-undo
  MISC_UNDO = 100     // group: parasite attach, tool operations
};

// Groups: the records pushed between start and end undo as one step.
inline gboolean undo_push_group_start (VeskImage *, int) { return FALSE; }
inline gboolean undo_push_group_end (VeskImage *) { return FALSE; }

// Parasites: each keeps a copy of the owner's current parasite of that
// name (or none), which undo puts back.
inline gboolean undo_push_image_parasite (VeskImage *, const Parasite *) { return FALSE; }
inline gboolean undo_push_image_parasite_remove (VeskImage *, const char *) { return FALSE; }
inline gboolean undo_push_drawable_parasite (VeskImage *, VeskDrawable *, const Parasite *)
{
  return FALSE;
}
inline gboolean undo_push_drawable_parasite_remove (VeskImage *, VeskDrawable *, const char *)
{
  return FALSE;
}

// A change that cannot be undone: it marks the image changed, and undoing
// it only says so ("Can't undo %s" with the action text).
inline gboolean undo_push_cantundo (VeskImage *, const char *) { return FALSE; }
