#pragma once

// Input devices: one record per device the editor knows, with the small
// painting context it remembers for it (tool, brush, pattern, foreground),
// and the "device" statement of "devicerc" and "veskrc":
//
//   (device "name" (mode screen) (axes 2 x y) (keys 1 "<control>a")
//           (brush "name") (pattern "name") (tool "Paintbrush")
//           (foreground 255 0 0))
//
// The devices that the toolkit lists are present; a statement for another
// name makes a record for an absent device, which keeps what it was given
// and is written back unchanged.

#include "dialogs/device_status.h"

#include <gtk/gtk.h>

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
  guint32 device;            // the device's id: the core pointer's, else
                             // one of ours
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
  GdkDevice *gdk_device;     // the toolkit's device; none when absent
};

// The records in order (present devices first); owned by this module.
extern GList *device_info_list;
// The device whose context is live.
extern guint32 current_device;
// Set while a device's context is being applied: the device status dialog
// does not follow the changes that this makes.
extern gboolean devices_suppress_update;

// Applies one "device" statement: values says which of the others are
// given.  Copies what it keeps.  A device that is not present keeps the
// values for later; a second statement for it is refused.
void devices_rc_update (const char *name, int values, int mode, int num_axes,
                        const gint *axes, int num_keys, const DeviceKey *keys,
                        const char *brush_name, int tool, const guchar foreground[3],
                        const char *pattern_name);
// The record of that name, or none.
DeviceInfo *devices_info_get_by_name (const char *name);
// The record of that device id, or none.
DeviceInfo *devices_info_get_by_id (guint32 device);
// Forgets every record (tests and tools; the editor keeps them).
void devices_info_free ();

// Handler of the "device" statement.
int parse_device (void *val1p, void *val2p);
// One key text: any of "<shift>", "<alt>", "<control>" in front of one
// character, which is the key value (as a signed char).
void parse_device_accelerator (const char *accelerator, DeviceKey *key);

// Start-up: one present record per device that the toolkit lists.
void devices_init ();
// After start-up: reads the personal "devicerc" and makes the current
// device's stored context live.
void devices_restore ();

// TRUE when the event (motion, button press or release, proximity-out)
// came from a known device other than the current one, which it then
// becomes.
gboolean devices_check_change (GdkEvent *event);
// Saves the live context into the old device's record and applies the new
// device's one.
void devices_select_device (guint32 device);
// Stores the live tool, brush, pattern and foreground in the current
// device's record.
void devices_save_current_info ();
// Writes every record to the personal "devicerc"; a file that cannot be
// opened is silently not written.
void devices_write_rc ();
// The records as "devicerc" holds them; a new string (g_free it).
char *devices_rc_text ();
// Opens (or raises) the toolkit's input-device dialog.
void input_dialog_create ();
