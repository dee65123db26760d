#pragma once

// Input devices: one record per device the editor knows, with the small
// painting context it remembers for it (tool, brush, pattern, foreground),
// and the "device" statement of "devicerc" and "veskrc":
//
//   (device "name" (mode screen) (axes 2 x y) (keys 1 "<control>a")
//           (brush "name") (pattern "name") (tool "Paintbrush")
//           (foreground 255 0 0))
//
// Until the toolkit's devices are opened no device is present: a statement
// makes a record for an absent device, which keeps what it was given.

#include <glib.h>

// The values a "device" statement gave.
enum
{
  DEVICE_MODE = 1 << 0,
  DEVICE_AXES = 1 << 1,
  DEVICE_KEYS = 1 << 2,
  DEVICE_BRUSH = 1 << 3,
  DEVICE_TOOL = 1 << 4,
  DEVICE_FOREGROUND = 1 << 5,
  DEVICE_PATTERN = 1 << 6
};

// Input modes: "disabled" 0, "screen" 1, "window" 2.  Axis uses: "ignore" 0,
// "x" 1, "y" 2, "pressure" 3, "xtilt" 4, "ytilt" 5.

// One key binding: the character code of the key and its modifiers
// (shift 1, control 4, alt 8).
struct DeviceKey
{
  gint keyval;
  gint modifiers;
};

// The core pointer's id.
inline constexpr guint32 DEVICE_CORE_POINTER = 0xfedc;

struct DeviceInfo
{
  guint32 device;            // the toolkit's device id
  char *name;
  gshort is_init;            // a context is stored for the device
  gshort is_present;         // the toolkit lists it
  gint mode;
  gint num_axes;             // absent devices only
  gint *axes;
  gint num_keys;             // absent devices only
  DeviceKey *keys;
  char *brush_name;          // the brush and pattern the context names
  char *pattern_name;
  gint tool;                 // row of the tool table
  guchar foreground[3];
};

// The records in order (present devices first); owned by this module.
extern GList *device_info_list;
// The device whose context is live.
extern guint32 current_device;

// Applies one "device" statement: values says which of the others are
// given.  Copies what it keeps.  A device that is not present keeps the
// values for later; a second statement for it is refused.
void devices_rc_update (const char *name, int values, int mode, int num_axes,
                        const gint *axes, int num_keys, const DeviceKey *keys,
                        const char *brush_name, int tool, const guchar foreground[3],
                        const char *pattern_name);
// The record of that name, or none.
DeviceInfo *devices_info_get_by_name (const char *name);
// Forgets every record (tests and tools; the editor keeps them).
void devices_info_free ();

// Refreshes the device's row of the device status dialog; nothing is shown
// while the dialog is not open.
void device_status_update (guint32 device);

// Handler of the "device" statement.
int parse_device (void *val1p, void *val2p);
// One key text: any of "<shift>", "<alt>", "<control>" in front of one
// character, which is the key value (as a signed char).
void parse_device_accelerator (const char *accelerator, DeviceKey *key);
