#pragma once

// The Device Status dialog: one row per present input device with its
// name (framed pressed in for the current device), its tool's icon, a swatch
// of its foreground, and previews of its brush and pattern.  Colours,
// brushes and patterns dropped on a row go to that device.

#include <gtk/gtk.h>

struct DeviceStatusDialog
{
  int num_devices;
  guint32 current;             // the device whose frame is pressed; -1 for none
  guint32 *ids;
  GtkWidget *shell;
  GtkWidget *table;
  GtkWidget **frames;
  GtkWidget **tools;           // event boxes holding the tool pixmaps
  GtkWidget **tool_pixmaps;
  GtkWidget **colors;
  GtkWidget **brushes;
  GtkWidget **patterns;
};

// The dialog, or none while it does not exist.
extern DeviceStatusDialog *deviceD;

// What the dialog asks of the toolbox, which stands above it; filled at
// start-up.  Unset, there is no toolbox: no tool icon to draw and no
// indicator to refresh.
struct DeviceStatusHooks
{
  // create_tool_pixmap.
  GdkPixmap *(*create_tool_pixmap) (GtkWidget *parent, int tool_type);
  // indicator_area_brush_update and indicator_area_pattern_update.
  void (*indicator_area_brush_update) ();
  void (*indicator_area_pattern_update) ();
};
extern DeviceStatusHooks device_status_hooks;

// Opens the dialog, or raises (or shows) the existing one.
void device_status_create ();
// Refreshes that device's row.  Nothing while the dialog does not exist or
// while a device switch applies a context.
void device_status_update (guint32 device);
// Presses the current device's frame and releases the one marked before.
void device_status_update_current ();

// At exit: writes "devicerc" when "save-device-status" is on; records the
// dialog's place and forgets it.
void device_status_free ();
