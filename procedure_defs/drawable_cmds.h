#pragma once

// The "Drawable" group of built-in procedures.

struct VeskDrawable;

// TRUE when the drawable's image holds it now: a layer in its stack, a
// channel in its list, its selection mask, or the mask of such a layer.  A
// drawable that only its image's undo history keeps alive can be freed by
// the next undo step, so the operations that record undo refuse others.
bool drawable_in_its_image (VeskDrawable *drawable);

// TRUE when an image still points at the drawable: a layer in its stack, a
// channel in its list or its selection mask, or a mask that a layer holds.
// Such a drawable is not the caller's to free.
bool drawable_is_attached (VeskDrawable *drawable);

// Hands the group's records to the procedure database.
void register_drawable_procedures ();
