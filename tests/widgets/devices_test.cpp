// Input device records: the device file, switching the painting context
// between devices, and the Device Status dialog's rows.

#include "widget_test_support.h"

#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "resources/palette.h"
#include "support/test_support.h"
#include "tools/tools.h"
#include "widgets/vesk_dnd.h"

#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include <string>
#include <unistd.h>
#include <vector>

using namespace widget_test;

namespace {

// A record of a present device that the test makes up: the toolkit's
// extension devices cannot be made on the test server.
std::vector<GdkDevice *> fake_devices;

// Builds the record and a bare toolkit device by hand, with only a name and a mode filled in on
// the device. Each side gets its own copy of the name, because TearDown frees the device's copy
// separately. Prepending means that the device made last comes first in the list, which the status
// dialog tests rely on for their row numbers.
DeviceInfo *fake_present_device (const char *name, guint32 id)
{
  DeviceInfo *info = g_new0 (DeviceInfo, 1);
  info->device = id;
  info->name = g_strdup (name);
  info->is_present = TRUE;
  info->mode = GDK_MODE_SCREEN;
  info->gdk_device = GDK_DEVICE (g_object_new (GDK_TYPE_DEVICE, nullptr));
  // The reference from g_object_new is kept here, and TearDown drops it once the records are gone.
  fake_devices.push_back (info->gdk_device);
  info->gdk_device->name = g_strdup (name);
  info->gdk_device->mode = GDK_MODE_SCREEN;
  // Present devices come first.
  device_info_list = g_list_prepend (device_info_list, info);
  return info;
}

// GdkEvent is a union and each kind of event keeps its device in a different member, so the
// pointer must be written through the member that fits the type. Other types, such as
// GDK_KEY_PRESS, come back without a device. The caller frees the event with gdk_event_free.
GdkEvent *event_from (GdkEventType type, GdkDevice *device)
{
  GdkEvent *event = gdk_event_new (type);
  switch (type)
    {
    case GDK_MOTION_NOTIFY: event->motion.device = device; break;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: event->button.device = device; break;
    case GDK_PROXIMITY_IN:
    case GDK_PROXIMITY_OUT: event->proximity.device = device; break;
    default: break;
    }
  return event;
}

class DevicesTest : public ::testing::Test
{
protected:
  // The order matters: the dialog goes first, while the records and devices behind its rows still
  // exist, then the records, then the devices they point to. The current device is reset last,
  // since a test may end with the pen (77) selected and the next one expects the core pointer.
  void TearDown () override
  {
    if (deviceD)
      gtk_widget_destroy (deviceD->shell);
    devices_info_free ();
    for (GdkDevice *device : fake_devices)
      {
        g_free (device->name);   // the toolkit's own devices free it, ours do not
        device->name = nullptr;
        g_object_unref (device);
      }
    fake_devices.clear ();
    current_device = DEVICE_CORE_POINTER;
  }

  static std::string rc_text ()
  {
    char *text = devices_rc_text ();
    std::string s = text;
    g_free (text);
    return s;
  }

  // Goes through a real file because the parser takes a path, and passes on the parser's own
  // verdict.
  static bool reparse (const std::string &text)
  {
    vesk_test::TempDir dir;
    std::string path = dir.path () + "/devicerc";
    g_file_set_contents (path.c_str (), text.c_str (), gssize (text.size ()), nullptr);
    return parse_veskrc_file (path.c_str ());
  }
};

} // namespace

TEST_F (DevicesTest, AbsentDevicesAreWrittenBackUnchanged)
{
  // These are toolkit axis numbers: 1, 2, 3 and 5 are written as x, y, pressure and ytilt. Number
  // 4, xtilt, is left out, so the names must come from the values and not from the position in the
  // array.
  const gint axes[] = { 1, 2, 3, 5 };
  // In the modifiers, 4 | 1 is control with shift and 8 is alt. The second key has a modifier but
  // key value 0 and is written as an empty string, and the third has to have its quote escaped.
  const DeviceKey keys[] = { { 'a', 4 | 1 }, { 0, 8 }, { '"', 8 } };
  const guchar red[3] = { 255, 0, 12 };
  // The flags say which of the arguments count. Mode 2 is written as "window", and the tool is
  // given as row 9 of the tool table but written by its name, so the file does not depend on row
  // numbers.
  devices_rc_update ("pen \"2\"", DEVICE_MODE | DEVICE_AXES | DEVICE_KEYS | DEVICE_TOOL
                                    | DEVICE_FOREGROUND | DEVICE_BRUSH,
                     2, 4, axes, 3, keys, "Circle (11)", 9, red, nullptr);
  // Mode, axes and keys are not flagged here, yet the expected text has their lines with default
  // values, while the brush and tool lines are missing. The tool is flagged, but with row 0.
  devices_rc_update ("eraser", DEVICE_TOOL | DEVICE_FOREGROUND, 0, 0, nullptr, 0, nullptr,
                     nullptr, 0, red, nullptr);
  devices_rc_update ("mouse", 0, 0, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr);

  const std::string expected
    = "(device \"pen \\\"2\\\"\"\n"
      "        (mode window)\n"
      "        (axes 4 x y pressure ytilt)\n"
      "        (keys 3 \"<control><shift>a\" \"\" \"<alt>\\\"\")\n"
      "        (brush \"Circle (11)\")\n"
      "        (tool \"Transform\")\n"
      "        (foreground 255 0 12))\n"
      "(device \"eraser\"\n"
      "        (mode disabled)\n"
      "        (axes 0)\n"
      "        (keys 0)\n"
      "        (foreground 255 0 12))\n"
      "(device \"mouse\"\n"
      "        (mode disabled)\n"
      "        (axes 0)\n"
      "        (keys 0))\n";
  EXPECT_EQ (rc_text (), expected);

  // Read back, the records give the same file: the tool of row 0 is not
  // written, and "Transform" reads as the first of its rows.
  devices_info_free ();
  // The records made by the updates were freed just before, so the text compared next can come
  // only from what the parser read.
  ASSERT_TRUE (reparse (expected));
  EXPECT_EQ (rc_text (), expected);
  // With no tool line to read, the record keeps row 0, which is the value that was left out on
  // writing.
  EXPECT_EQ (devices_info_get_by_name ("eraser")->tool, 0);
}

TEST_F (DevicesTest, WriteRcGoesToThePersonalFile)
{
  devices_rc_update ("pad", DEVICE_MODE, 1, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                     nullptr);
  // The old file is replaced whole, never rewritten where it lies: a second
  // name for it keeps the old contents.
  char *path = vesk_personal_rc_file ("devicerc");
  const std::string old_name = std::string (path) + ".old-link";
  ASSERT_TRUE (g_file_set_contents (path, "(device \"old\")\n", -1, nullptr));
  // A hard link gives the same file a second name. Writing into the file in place would change
  // what both names show, while putting a new file under the first name leaves the link on the old
  // one.
  ASSERT_EQ (link (path, old_name.c_str ()), 0);
  devices_write_rc ();
  std::string written = vesk_test::read_file (path);
  EXPECT_EQ (vesk_test::read_file (old_name), "(device \"old\")\n");
  g_unlink (old_name.c_str ());
  g_unlink (path);
  g_free (path);
  EXPECT_EQ (written, rc_text ());
  EXPECT_NE (written.find ("(mode screen)"), std::string::npos);
}

TEST_F (DevicesTest, SwitchingDevicesSwapsTheirContexts)
{
  devices_init ();
  // The core pointer needs a record of its own, because the loop below keeps switching back to it
  // and expects its colour and tool to return.
  ASSERT_NE (devices_info_get_by_name (gdk_device_get_core_pointer ()->name), nullptr);
  DeviceInfo *pen = fake_present_device ("pen", 77);

  // Toolbox buttons of two tools, and a live tool of the first, in place of
  // the program's until the test ends.
  struct Stand
  {
    // The member initialisers save the program's pointers before the lines below replace them. The
    // destructor puts them back however the test ends, so no global is left pointing at this
    // function's locals.
    Tool *tool = active_tool;
    GtkWidget *buttons[2] = { tool_info[5].button, tool_info[7].button };
    ~Stand ()
    {
      active_tool = tool;
      tool_info[5].button = buttons[0];
      tool_info[7].button = buttons[1];
    }
  } stand;
  Owned first (gtk_toggle_button_new ());
  Owned second (gtk_toggle_button_new ());
  tool_info[5].button = first.get ();
  tool_info[7].button = second.get ();
  Tool tool{};
  // The tool's type is an id, while a device record stores the row of the tool table. Rows 5 and 7
  // are used so that the two devices end up with different tools.
  tool.type = tool_info[5].id;
  active_tool = &tool;
  // Set while the core pointer is current, so this red is the colour that must return on each
  // switch back.
  palette_set_foreground (255, 0, 0);

  // Events that never switch: from the current device, or of other kinds.
  for (GdkEventType type : { GDK_2BUTTON_PRESS, GDK_PROXIMITY_IN, GDK_KEY_PRESS })
    {
      GdkEvent *event = event_from (type, pen->gdk_device);
      EXPECT_FALSE (devices_check_change (event)) << type;
      gdk_event_free (event);
    }
  // Motion is a kind of event that can switch devices, but this one comes from the device that is
  // already current.
  GdkEvent *own = event_from (GDK_MOTION_NOTIFY, gdk_device_get_core_pointer ());
  EXPECT_FALSE (devices_check_change (own));
  gdk_event_free (own);
  EXPECT_EQ (current_device, DEVICE_CORE_POINTER);

  for (GdkEventType type : { GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE,
                             GDK_PROXIMITY_OUT })
    {
      GdkEvent *to_pen = event_from (type, pen->gdk_device);
      EXPECT_TRUE (devices_check_change (to_pen)) << type;
      EXPECT_EQ (current_device, 77u);
      // The pen takes over: a tool and colour of its own.
      tool.type = tool_info[7].id;
      // These changes are made while the pen is current, so the switch back has to store them in
      // the pen's record: row 7 and a blue of 255, checked below.
      palette_set_foreground (0, 0, 255);

      GdkEvent *back = event_from (type, gdk_device_get_core_pointer ());
      EXPECT_TRUE (devices_check_change (back)) << type;
      EXPECT_EQ (current_device, DEVICE_CORE_POINTER);
      guchar r, g, b;
      palette_get_foreground (&r, &g, &b);
      EXPECT_EQ (r, 255) << "the core pointer's colour is back";
      EXPECT_EQ (b, 0);
      EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (first.get ())))
        << "its tool's button was activated";
      EXPECT_EQ (pen->tool, 7);
      EXPECT_EQ (pen->foreground[2], 255);
      // Puts the button and the tool back for the next event type. If the button stayed active,
      // the check for its activation would pass in the next round even when nothing had pressed
      // it.
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (first.get ()), FALSE);
      tool.type = tool_info[5].id;
      gdk_event_free (to_pen);
      gdk_event_free (back);
    }
}

TEST_F (DevicesTest, RestoreWithoutTheCurrentDeviceLogsTheCheck)
{
  // This test makes no records, so the core pointer, which is current, has none to restore from.
  // The call must report that through its check.
  vesk_test::LogCapture log;
  devices_restore ();
  EXPECT_TRUE (log.contains ("device_info != NULL"));
}

namespace {

// The row is the index shared by the dialog's ids, frames and colors arrays. A device without a
// row gives -1.
int row_of (guint32 device)
{
  for (int i = 0; i < deviceD->num_devices; i++)
    if (deviceD->ids[i] == device)
      return i;
  return -1;
}

// The frame's shadow marks the current device: GTK_SHADOW_IN on its row, GTK_SHADOW_OUT on the
// others.
GtkShadowType shadow_of (int row)
{
  return gtk_frame_get_shadow_type (GTK_FRAME (deviceD->frames[row]));
}

// The toolkit returns a new string that must be freed, or null when there is no tooltip. Null
// reads as an empty string here, since a std::string cannot be made from it.
std::string tooltip_of (GtkWidget *widget)
{
  char *text = gtk_widget_get_tooltip_text (widget);
  std::string s = text ? text : "";
  g_free (text);
  return s;
}

} // namespace

TEST_F (DevicesTest, StatusRowsFollowTheirDevices)
{
  devices_init ();
  DeviceInfo *pen = fake_present_device ("pen", 77);
  DeviceInfo *eraser = fake_present_device ("eraser", 78);
  // Only the toolkit device is disabled; the record's own mode stays GDK_MODE_SCREEN. The row's
  // visibility must therefore follow the toolkit device.
  eraser->gdk_device->mode = GDK_MODE_DISABLED;
  // This record is in the list without a device present, which is why the row count below is the
  // list length minus 1.
  devices_rc_update ("absent", 0, 0, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr);

  palette_set_foreground (1, 2, 3);
  device_status_create ();
  ASSERT_NE (deviceD, nullptr);
  ASSERT_EQ (deviceD->num_devices, int (g_list_length (device_info_list)) - 1)
    << "one row per present device";
  EXPECT_EQ (std::string (gtk_window_get_title (GTK_WINDOW (deviceD->shell))), "Device Status");
  // The made-up devices were put in front.
  ASSERT_EQ (deviceD->ids[0], 78u);
  ASSERT_EQ (deviceD->ids[1], 77u);
  const int core_row = row_of (DEVICE_CORE_POINTER);
  // Rows 0 and 1 belong to the made-up devices, so the core pointer comes at 2 or later. The check
  // also catches the -1 of a missing row.
  ASSERT_GE (core_row, 2);
  EXPECT_FALSE (gtk_widget_get_visible (deviceD->frames[0])) << "a disabled device shows nothing";
  EXPECT_FALSE (gtk_widget_get_visible (deviceD->colors[0]));
  EXPECT_TRUE (gtk_widget_get_visible (deviceD->frames[1]));
  EXPECT_EQ (shadow_of (core_row), GTK_SHADOW_IN);
  EXPECT_EQ (shadow_of (1), GTK_SHADOW_OUT);

  // With the pen current, a colour change reaches its row alone.
  devices_select_device (77);
  EXPECT_EQ (shadow_of (1), GTK_SHADOW_IN);
  EXPECT_EQ (shadow_of (core_row), GTK_SHADOW_OUT);
  palette_set_foreground (255, 0, 12);
  // Each channel is padded to three characters, so 0 becomes two spaces and a digit.
  EXPECT_EQ (tooltip_of (deviceD->colors[1]), "[255,  0, 12]");
  EXPECT_TRUE (gtk_widget_get_visible (deviceD->colors[1]));
  EXPECT_EQ (pen->foreground[0], 255);
  DeviceInfo *core = devices_info_get_by_name (gdk_device_get_core_pointer ()->name);
  // The core pointer was current when (1, 2, 3) was set and no longer when the 255 came in.
  EXPECT_NE (core->foreground[0], 255) << "the core pointer's record kept its colour";

  // Enabling the eraser shows its row again.
  eraser->gdk_device->mode = GDK_MODE_SCREEN;
  // The mode was written straight into the device structure, so this call is what brings the row
  // up to date.
  device_status_update (78);
  EXPECT_TRUE (gtk_widget_get_visible (deviceD->frames[0]));

  // Rows of absent devices do not exist.
  vesk_test::LogCapture log;
  device_status_update (devices_info_get_by_name ("absent")->device);
  EXPECT_TRUE (log.contains ("tmp_list != NULL"));

  // Close hides; a second create shows the same dialog again.
  GtkWidget *shell = deviceD->shell;
  gtk_widget_hide (shell);
  device_status_create ();
  EXPECT_EQ (deviceD->shell, shell);
  EXPECT_TRUE (gtk_widget_get_visible (shell));
}

TEST_F (DevicesTest, ColourDroppedOnAnotherDevicesRow)
{
  devices_init ();
  DeviceInfo *pen = fake_present_device ("pen", 77);
  palette_set_foreground (0, 200, 0);
  device_status_create ();
  ASSERT_EQ (deviceD->ids[0], 77u);

  // Colour data as a drop delivers it: 16-bit red, green, blue, alpha.
  const guint16 color[4] = { 0, guint16 (100 * 257), 0, 0xffff };
  GtkSelectionData selection {};
  selection.target = selection.type = gdk_atom_intern (vesk_dnd_color_target.target, FALSE);
  // Stores its own copy of the 8 bytes in the selection, which is why the data is freed after the
  // signal.
  gtk_selection_data_set (&selection, selection.target, 16,
                          reinterpret_cast<const guchar *> (color), sizeof color);
  // The signal is emitted by hand on the row's colour area, with no drag behind it: the context is
  // null and the position is 0, 0.
  g_signal_emit_by_name (deviceD->colors[0], "drag_data_received", nullptr, 0, 0, &selection,
                         9u, 0u);
  g_free (selection.data);

  // Green was sent as 100 * 257 = 25700 in 16 bits and has to come back as 100.
  EXPECT_EQ (pen->foreground[1], 100);
  // The pen is not the current device, so the drop changes its record and its row but neither the
  // palette nor the current device.
  EXPECT_TRUE (pen->is_init);
  EXPECT_EQ (tooltip_of (deviceD->colors[0]), "[  0,100,  0]");
  guchar red, green, blue;
  palette_get_foreground (&red, &green, &blue);
  EXPECT_EQ (green, 200) << "the foreground colour stays";
  EXPECT_EQ (current_device, DEVICE_CORE_POINTER);
}

TEST_F (DevicesTest, InputDialogSavesTheDeviceFile)
{
  devices_init ();
  input_dialog_create ();
  GtkWidget *dialog = nullptr;
  // Deleting the head link returns the next one, so the list is freed while it is walked. The loop
  // runs to the end even after a match.
  for (GList *l = gtk_window_list_toplevels (); l; l = g_list_delete_link (l, l))
    if (GTK_IS_INPUT_DIALOG (l->data))
      dialog = GTK_WIDGET (l->data);
  ASSERT_NE (dialog, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (dialog));
  GtkInputDialog *input = GTK_INPUT_DIALOG (dialog);
  EXPECT_TRUE (gtk_widget_has_default (input->close_button));
  EXPECT_EQ (gtk_widget_get_parent (input->save_button),
             gtk_widget_get_parent (input->close_button));

  char *path = vesk_personal_rc_file ("devicerc");
  // Any earlier file is removed first, so what is read after the click was written by the Save
  // button.
  g_unlink (path);
  gtk_button_clicked (GTK_BUTTON (input->save_button));
  EXPECT_EQ (vesk_test::read_file (path), rc_text ());
  g_unlink (path);
  g_free (path);

  gtk_button_clicked (GTK_BUTTON (input->close_button));
  EXPECT_FALSE (gtk_widget_get_visible (dialog));
  input_dialog_create ();
  EXPECT_TRUE (gtk_widget_get_visible (dialog)) << "the same dialog shows again";
  // Closing only hid the dialog, and TearDown destroys just the status dialog, so this one has to
  // be destroyed here.
  gtk_widget_destroy (dialog);
}
