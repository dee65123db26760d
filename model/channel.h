#pragma once

// Channels: one-byte drawables.  A channel is a saved channel in an image's
// channel list (shown over the image in its colour at its opacity), the
// image's selection mask, or the base of a layer mask.  Every channel
// caches its bounds, emptiness and outlines for the mask operations
// (model/channel_mask.h).

#include "model/veskdrawable.h"
#include "pixels/temp_buf.h"

struct BoundSeg;

struct VeskChannel
{
  VeskDrawable drawable;
  guchar colour[3];          // display colour
  int opacity;               // display opacity, 0..255
  int show_masked;           // shows the masked rather than the selected area
  int boundary_known;        // segs_in and segs_out describe the pixels
  BoundSeg *segs_in;         // inner outline, owned
  BoundSeg *segs_out;        // outer outline, owned
  int num_segs_in;
  int num_segs_out;
  int empty;                 // every pixel is 0; meaningful while bounds_known
  int bounds_known;          // empty and the box describe the pixels
  int x1, y1;                // top left of the non-zero pixels
  int x2, y2;                // bottom right, exclusive
};

struct VeskChannelClass
{
  VeskDrawableClass parent_class;
};

#define VESK_TYPE_CHANNEL (vesk_channel_get_type ())
#define VESK_CHANNEL(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_CHANNEL, VeskChannel))
#define VESK_IS_CHANNEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_CHANNEL))

GType vesk_channel_get_type ();

// The largest preview side that is built at full size first.
inline constexpr int PREVIEW_CACHE_PRIME_WIDTH = 112;
inline constexpr int PREVIEW_CACHE_PRIME_HEIGHT = 112;

// Construction and references.  New channels are floating: take them over
// with channel_ref.
// A channel whose pixels the caller fills; its caches say "empty".  None
// for an impossible size.
VeskChannel *channel_new (VeskImage *image, int width, int height, const char *name,
                          int opacity, const guchar *col);
// The selection mask: "Selection Mask", opacity 127, black, its tiles made
// zero-filled on first use.
VeskChannel *channel_new_mask (VeskImage *image, int width, int height);
VeskChannel *channel_ref (VeskChannel *channel);
void channel_unref (VeskChannel *channel);
void channel_delete (VeskChannel *channel);
// A new channel with the same image, size, opacity, colour, visibility,
// show_masked, pixels and parasites, named "%s copy" unless the name
// already reads as a copy ("... copy" or "...#n").
VeskChannel *channel_copy (VeskChannel *channel);
// The drawable of that ID when it is a channel (layer masks and selection
// masks included).
VeskChannel *channel_get_by_ID (int ID);

// Properties.
const char *channel_get_name (VeskChannel *channel);
void channel_set_name (VeskChannel *channel, const char *name);
guchar *channel_get_color (VeskChannel *channel);
void channel_set_color (VeskChannel *channel, const guchar *color);
int channel_get_opacity (VeskChannel *channel);
// A percentage 0..100, stored as percent × 255 / 100; others are ignored.
void channel_set_opacity (VeskChannel *channel, int opacity);
// The new visibility.
int channel_toggle_visibility (VeskChannel *channel);
int channel_get_tattoo (VeskChannel *channel);
// Queues the whole channel on the displays and flushes them.
void channel_update (VeskChannel *channel);

// Geometry changes, each with an undo record of the old pixels.  FALSE (and
// nothing done) for a size of 0 or one out of range.
gboolean channel_scale (VeskChannel *channel, int new_width, int new_height);
// The old pixels keep their place shifted by the offsets; what they do not
// cover becomes 0.
gboolean channel_resize (VeskChannel *channel, int new_width, int new_height, int offset_x,
                         int offset_y);

// Previews for the channels dialog, owned by the drawable's preview cache.
MaskBuf *channel_preview (VeskChannel *channel, int width, int height);
MaskBuf *channel_make_preview (VeskChannel *channel, int width, int height);
void channel_invalidate_previews (VeskImage *image);
