#pragma once

// Drag and drop of colours and drawables.  Any widget can be a colour
// source or a colour target: colours travel as "application/x-color" (four
// 16-bit channels, red, green, blue, alpha) with a swatch of the colour as
// the drag icon.  Layers, layer masks and channels travel inside the editor
// as their drawable ID, under their own drag types, with a miniature of the
// image and the drawable's preview as the drag icon.

#include <gtk/gtk.h>

#include <cstddef>
#include <string>
#include <vector>

struct VeskDrawable;

// Info numbers of the drag types.
enum VeskDndType
{
  VESK_DND_TYPE_LAYER = 4,
  VESK_DND_TYPE_CHANNEL = 5,
  VESK_DND_TYPE_LAYER_MASK = 6,
  VESK_DND_TYPE_COLOR = 9
};

// Target rows for gtk_drag_source_set and gtk_drag_dest_set.  Drawables
// stay inside the application.
extern const GtkTargetEntry vesk_dnd_color_target;        // "application/x-color"
extern const GtkTargetEntry vesk_dnd_layer_target;        // "VESK_LAYER"
extern const GtkTargetEntry vesk_dnd_channel_target;      // "VESK_CHANNEL"
extern const GtkTargetEntry vesk_dnd_layer_mask_target;   // "VESK_LAYER_MASK"

// Object data keys on a participating widget.
#define VESK_DND_GET_COLOR_FUNC_KEY "vesk_dnd_get_color_func"
#define VESK_DND_SET_COLOR_FUNC_KEY "vesk_dnd_set_color_func"
#define VESK_DND_COLOR_DRAG_WINDOW_KEY "vesk-color-drag-window"

using VeskDndGetColorFunc = void (*) (GtkWidget *widget, guchar *r, guchar *g, guchar *b,
                                      gpointer data);
using VeskDndSetColorFunc = void (*) (GtkWidget *widget, guchar r, guchar g, guchar b,
                                      gpointer data);

// The widget offers the colour that the function gives when a drag starts
// or the data is asked for.  The caller makes it a drag source with the
// colour target itself.
void vesk_dnd_make_color_source (GtkWidget *widget, VeskDndGetColorFunc get_color_func,
                                 gpointer data);
// A colour dropped on the widget goes to the function; data that is not a
// colour is refused with a warning.  The caller makes it a drop target.
void vesk_dnd_make_color_target (GtkWidget *widget, VeskDndSetColorFunc set_color_func,
                                 gpointer data);

// Reads colour data as it arrives: format 16, 8 bytes (red, green, blue,
// alpha), each channel v / 255, at most 255.  FALSE for anything else.
gboolean vesk_dnd_color_from_data (const guchar *bytes, gint length, gint format, guchar *r,
                                   guchar *g, guchar *b);

// Sets the drag icon of a drag of a layer, layer mask or channel: the
// drawable's preview in a miniature of its image, at most 32 × 32 pixels,
// framed with the graphics context.  Nothing with previews switched off, for
// another drawable, or for a widget without a window.
void vesk_dnd_drawable_drag_icon (GtkWidget *widget, GdkDragContext *context,
                                  VeskDrawable *drawable, GdkGC *gc);

// Answers a request for drawable data (from a "drag_data_get" handler):
// the drawable's ID in decimal, format 8, under the target that was asked
// for.  Nothing is set for a drawable of another kind than the target's.
void vesk_dnd_set_drawable_data (GtkSelectionData *selection, VeskDrawable *drawable);
// The drawable that received drawable data names, when it still exists and
// is of the target's kind; none otherwise.
VeskDrawable *vesk_dnd_get_drawable_data (GtkSelectionData *selection);
// The ID that drawable data spells, or 0 when it spells none.
int vesk_dnd_drawable_ID_from_data (const guchar *bytes, gint length, gint format);

// The longest dropped line, in bytes, that can name a file.
inline constexpr std::size_t VESK_DND_NAME_MAX = 4096;

// The file names of dropped text ("text/uri-list" and the plain text kinds):
// the text ends at its first NUL byte; lines end at LF, with a CR before it
// dropped; empty lines and "#" comment lines are skipped.  A line that
// begins with a URI scheme names a file only as a local "file:" URI (no
// host, or "localhost"), with its %-escapes decoded; any other line is a
// name as it stands.  A line longer than VESK_DND_NAME_MAX is refused with
// a message.
std::vector<std::string> vesk_dnd_file_names (const char *data, std::size_t length);
