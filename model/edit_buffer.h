#pragma once

// Cut, copy and paste: the one anonymous clipboard (the edit buffer), the
// named buffers, clearing and filling the selected area with the
// background colour, and the menu commands of an image window built on
// them.  Buffers never share pixels with images: pastes copy them into new
// layers, named buffers hold copies.

#include <glib.h>

struct TileManager;
struct VDisplay;
struct VeskDrawable;
struct VeskImage;
struct VeskLayer;

// The last successful cut or copy, or none: RGBA for RGB and indexed
// sources, grey with alpha for grey ones.  Owned here.
extern TileManager *edit_buffer;

// One named buffer; both fields owned by the record.
struct NamedBuffer
{
  TileManager *buffer;
  char *name;
};
// Of NamedBuffer, in order of creation.
extern GSList *named_buffers;

// The selected pixels of the drawable (cut with undo) cropped to their
// opaque part when there is a selection; the new edit buffer, or none (the
// old one kept) when the selected area is empty or wholly transparent.
TileManager *edit_cut (VeskImage *image, VeskDrawable *drawable);
TileManager *edit_copy (VeskImage *image, VeskDrawable *drawable);
// A new floating selection "Pasted Layer" made from the buffer, centred on
// the drawable's selection (or on the drawable), as one "paste" step.
// Without paste_into an existing selection is cleared; with it the
// selection stays and masks the float.  The float, or none.
VeskLayer *edit_paste (VeskImage *image, VeskDrawable *drawable, TileManager *buffer,
                       gboolean paste_into);
// A new image of the buffer's size holding its pixels in one layer, with
// the source's resolution and unit, an RGB image for an indexed source;
// shown in a new display when there is a user interface.  FALSE for no
// buffer or no source.
gboolean edit_paste_as_new (VeskImage *source, TileManager *buffer);
// The selected area of the drawable made transparent (clear; the background
// colour without alpha) or painted with the background colour (fill), with
// undo; FALSE when there is nothing to change.
gboolean edit_clear (VeskImage *image, VeskDrawable *drawable);
gboolean edit_fill (VeskImage *image, VeskDrawable *drawable);
// The buffer cut down to the box of its pixels whose alpha (the last byte)
// is not 0, with a frame of border zero pixels around it; its x and y say
// where the box lay in the old buffer.  The same buffer when nothing is cut
// off and border is 0, else a new one (the caller destroys the old one);
// none when every pixel is transparent.
TileManager *edit_crop_buffer (TileManager *buffer, int border);
// Appends a named buffer holding a copy of the buffer and the name.
void named_buffer_add (TileManager *buffer, const char *name);
// Takes the record out of named_buffers and frees it.
void named_buffer_delete (NamedBuffer *nb);

// Menu commands on the display's image and its active drawable; each halts
// the active tool first where the edit changes the image.
gboolean edit_display_cut (VDisplay *display);
gboolean edit_display_copy (VDisplay *display);
gboolean edit_display_paste (VDisplay *display, gboolean paste_into);
gboolean edit_display_paste_as_new (VDisplay *display);

// At exit.
void edit_buffer_free ();
void named_buffers_free ();
