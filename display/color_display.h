#pragma once

// Colour display filters: named filters that transform a display's
// rendered pixels before they reach the screen, and the filters attached
// to each display.

#include <glib.h>

struct Parasite;
struct VDisplay;

using ColorDisplayInit = void (*) ();
using ColorDisplayNew = gpointer (*) (int type);
using ColorDisplayConvert = void (*) (gpointer cd_ID, guchar *buf, int width, int height,
                                      int bpp);
using ColorDisplayDestroy = void (*) (gpointer cd_ID);
using ColorDisplayFinalize = void (*) ();
using ColorDisplayLoad = void (*) (gpointer cd_ID, Parasite *state);
using ColorDisplaySave = Parasite *(*) (gpointer cd_ID);
using ColorDisplayConfigure = void (*) (gpointer cd_ID);

// The eight methods of a filter; any may be none except convert.
struct ColorDisplayMethods
{
  ColorDisplayInit init;
  ColorDisplayNew new_func;
  ColorDisplayConvert convert;
  ColorDisplayDestroy destroy;
  ColorDisplayFinalize finalize;
  ColorDisplayLoad load;
  ColorDisplaySave save;
  ColorDisplayConfigure configure;
};

// A row of the registry.
struct ColorDisplayInfo
{
  char *name;
  ColorDisplayMethods methods;
  GSList *refs;              // VDisplay that use the filter
};

// One filter attached to a display (in its color_filters list).
struct ColorDisplayNode
{
  char *cd_name;
  gpointer cd_ID;            // the instance
  ColorDisplayConvert cd_convert;
};

// FALSE when a filter of that name exists or convert is missing; otherwise
// the name and methods are copied into a new row.
gboolean vesk_color_display_register (const char *name, const ColorDisplayMethods *methods);
// Ends the filter's attachments on every display and removes its row;
// TRUE also for an unknown name.
gboolean vesk_color_display_unregister (const char *name);

using ColorDisplayForeachFunc = void (*) (const char *name, gpointer user_data);
// Every registered name, in no defined order.
void color_display_foreach (ColorDisplayForeachFunc func, gpointer user_data);

// Appends a new attachment of the named filter to the display.
void vdisplay_color_attach (VDisplay *display, const char *name);
// Ends the first attachment of that name.
void vdisplay_color_detach (VDisplay *display, const char *name);
// Ends every attachment (at the display's teardown).
void vdisplay_color_detach_all (VDisplay *display);
