#pragma once

// The Text tool: text drawn with an X server core font, optionally
// antialiased by drawing three times larger and averaging, placed as a new
// floating selection or layer.  The renderer also serves the text
// procedures, which build the font names themselves.

#include "tools/tool_options.h"

#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskImage;
struct VeskLayer;

struct TextOptions
{
  ToolOptions tool_options;

  int antialias;
  int antialias_d;
  GtkWidget *antialias_w;

  int border;
  int border_d;
  GtkObject *border_w;

  int use_dyntext;
  int use_dyntext_d;
  GtkWidget *use_dyntext_w;
};

// The tool's private record.
struct TextTool
{
  int click_x, click_y;      // image coordinates, rounded, without drawable offsets
  VDisplay *display;
};

Tool *tools_new_text ();
void tools_free_text (Tool *tool);

// A new layer holding the text in the foreground colour at (x, y) of the
// image, the floating selection over the drawable when one is given, else
// added to the image above the active layer; none (after a message when the
// font cannot be loaded) when nothing could be made.  A negative border
// keeps the whole measured box; otherwise the layer is cut down to the ink
// plus that many pixels.
VeskLayer *text_render (VeskImage *image, VeskDrawable *drawable, int x, int y,
                        const char *fontname, const char *text, int border, int antialias);
// The font's ascent and descent, and the box of the text in that font;
// FALSE (nothing stored) when the font cannot be loaded or the text has no
// line.
gboolean text_get_extents (const char *fontname, const char *text, int *width, int *height,
                           int *ascent, int *descent);
// Starts the dynamic-text plug-in on the display's image and active drawable.
void text_call_dynamic_text (VDisplay *display);

// Font-name rewrites of the tool's dialog.  Names with fewer fields than
// an X logical font description come back unchanged.
//
// Pixel and point size multiplied by the factor ("*" stays "*").
std::string text_size_multiply (const std::string &fontname, int factor);
// The resolution fields set to the image's resolution, the point size
// adjusted for a fractional one; unchanged when the point size is "*".
std::string text_set_resolution (const std::string &fontname, double xresolution,
                                 double yresolution);
// The text's lines: pieces between newlines, empty pieces dropped.
std::vector<std::string_view> text_split_lines (std::string_view text);
