#pragma once

// Guides: horizontal or vertical lines at fixed positions of an image that
// displays draw and tools snap to.  The image keeps them newest first; undo
// records that move or remove a guide share it and count themselves in
// undo_refs, so a guide is freed only when neither needs it.

#include <glib.h>

struct VeskImage;

enum GuideOrientation
{
  GUIDE_HORIZONTAL = 1,
  GUIDE_VERTICAL = 2
};

struct Guide
{
  int undo_refs;      // undo records that refer to the guide
  int position;       // y (horizontal) or x (vertical); -1: not placed or removed
  int orientation;    // a GuideOrientation
  int guide_id;       // unique for the process, from 1
};

// A new guide at position -1, put at the front of the image's guides.
Guide *vesk_image_add_hguide (VeskImage *image);
Guide *vesk_image_add_vguide (VeskImage *image);
// Puts an existing guide back at the front (undo).
void vesk_image_add_guide (VeskImage *image, Guide *guide);
// Unlinks the guide without freeing it.
void vesk_image_remove_guide (VeskImage *image, Guide *guide);
// Unlinks the guide and frees it; a guide undo records still refer to is
// only marked removed (position -1) and freed with its last record.
void vesk_image_delete_guide (VeskImage *image, Guide *guide);
// Frees every guide of the image (its destruction).
void vesk_image_free_guides (VeskImage *image);

// The guides follow a resize by (offset_x, offset_y) to the new size: one
// that leaves the canvas is removed.  Each move is recorded for undo.
void vesk_image_resize_guides (VeskImage *image, int new_width, int new_height, int offset_x,
                               int offset_y);
// The guides follow a scale from the old size to the image's current one.
void vesk_image_scale_guides (VeskImage *image, int old_width, int old_height);
