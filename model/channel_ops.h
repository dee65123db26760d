#pragma once

// Whole-drawable and whole-image operations of the Image menu: shifting a
// drawable's pixels by an offset, with wrap-around or with the vacated
// area filled, and duplicating an image.

#include <glib.h>

struct VDisplay;
struct VeskDrawable;
struct VeskImage;

// What the pixels vacated by an offset without wrap-around become.
enum OffsetType
{
  OFFSET_BACKGROUND = 0,    // the background colour in the drawable's own type
  OFFSET_TRANSPARENT = 1    // zero bytes
};

// Shifts the drawable's pixels by the offsets as one "image mod" step.  With
// wrap_around the pixels pushed out come back on the other side (offsets
// taken modulo the size); without, offsets are clamped to the size and the
// vacated pixels are filled as fill_type says.  An offset that moves
// nothing records nothing.
void channel_ops_offset (VeskImage *image, VeskDrawable *drawable, int wrap_around,
                         int fill_type, int offset_x, int offset_y);

// A copy of the image with its layers and their masks, channels, selection,
// floating selection, colormap, component flags, guides and quick-mask
// settings, with an empty undo history.  Image parasites and paths stay
// behind.  The caller owns one reference on the copy, which is open.
VeskImage *channel_ops_duplicate (VeskImage *image);
// The copy, shown in a new display at 1:1, which takes over the reference;
// the display, or none without a user interface (the copy then stays open,
// as an image a procedure made).
VDisplay *channel_ops_duplicate_and_display (VeskImage *image);
