// Input device records, switching the painting context between devices,
// the device file and the toolkit's input-device dialog.

#include "dialogs/devices.h"

#include "platform/intl.h"
#include "config/rc_file_writer.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "resources/brushes.h"
#include "resources/palette.h"
#include "resources/patterns.h"
#include "resources/veskbrush.h"
#include "resources/veskbrushlist.h"
#include "tools/tool_names.h"
#include "tools/tools.h"
#include "widgets/dialog_handler.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Keeps one record per input device in device_info_list, with the tool, colour, brush and pattern
// last used on it. devices_init adds the devices that the toolkit lists, and must run before
// devices_restore, which reads the device file over them and applies the current device's context.
// From then on devices_check_change watches events and calls devices_select_device, which saves
// the live context into the old record and applies the new one. devices_write_rc turns the records
// into the text that parse_device reads back.
GList *device_info_list = nullptr;
guint32 current_device = DEVICE_CORE_POINTER;
// Set while a context is being applied; device_status_update does nothing during that time.
gboolean devices_suppress_update = FALSE;

namespace {

// Ids of listed extension devices count from 1; those of absent devices lie
// above them, where the toolkit puts none.
guint32 next_listed_device = 1;
guint32 next_absent_device = 0x10000;

GtkWidget *input_dialog = nullptr;

DeviceInfo *device_info_get_by_gdk_device (GdkDevice *device)
{
  // Absent devices have a null gdk_device and are skipped, so even a null argument never matches
  // one of them.
  for (GList *l = device_info_list; l; l = l->next)
    {
      DeviceInfo *info = static_cast<DeviceInfo *> (l->data);
      if (info->gdk_device && info->gdk_device == device)
        return info;
    }
  return nullptr;
}

// Makes the record's stored context live: its tool through the toolbox
// button, its colour, and its brush and pattern when they are loaded.
void device_info_apply (DeviceInfo *info)
{
  // A device with no stored context leaves the live one alone, so it carries on with whatever the
  // previous device was using.
  if (!info->is_init)
    return;
  // Clicking the toolbox button changes the tool just as a user's click would. The index is
  // checked first, and a tool without a button is passed over.
  if (info->tool >= 0 && info->tool < num_tools
      && GTK_IS_BUTTON (tool_info[info->tool].button))
    gtk_button_clicked (GTK_BUTTON (tool_info[info->tool].button));
  palette_set_foreground (info->foreground[0], info->foreground[1], info->foreground[2]);
  // Only the name is stored. If no loaded brush has it, the active brush stays as it is; the
  // pattern below is treated alike.
  if (info->brush_name && brush_list)
    if (VeskBrush *brush = vesk_brush_list_get_brush (brush_list, info->brush_name))
      select_brush (brush);
  if (info->pattern_name)
    if (VPattern *pattern = pattern_list_get_pattern (loaded_patterns, info->pattern_name))
      select_pattern (pattern);
}

// The positions match the GdkInputMode values 0 to 2, and those in axis_names the GdkAxisUse
// values 0 to 5. parse_device_item lists the same words in the same order, so changing one list
// means changing the other.
const char *const mode_names[] = { "disabled", "screen", "window" };
const char *const axis_names[] = { "ignore", "x", "y", "pressure", "xtilt", "ytilt" };

void append_quoted (GString *out, const char *text)
{
  // The escaped copy belongs to this function and is freed once it has been appended.
  char *escaped = veskrc_escape_string (text);
  g_string_append_c (out, '"');
  g_string_append (out, escaped);
  g_string_append_c (out, '"');
  g_free (escaped);
}

void append_key (GString *out, gint keyval, gint modifiers)
{
  std::string text;
  // A key with no keyval is written as an empty string, whatever its modifiers, and reads back as
  // keyval 0. Keyval 97 with Control and Shift becomes "<control><shift>a", which
  // parse_device_accelerator takes apart again.
  if (keyval != 0)
    {
      if (modifiers & GDK_CONTROL_MASK)
        text += "<control>";
      if (modifiers & GDK_SHIFT_MASK)
        text += "<shift>";
      if (modifiers & GDK_MOD1_MASK)
        text += "<alt>";
      text += char (keyval & 0xff);
    }
  g_string_append_c (out, ' ');
  append_quoted (out, text.c_str ());
}

void append_device (GString *out, const DeviceInfo *info)
{
  g_string_append (out, "(device ");
  append_quoted (out, info->name);

  // The toolkit's settings win for a present device, because its input dialog changes them there
  // and not in the record. An absent device is written from its record, so its settings survive a
  // session in which it is not connected.
  GdkDevice *device = info->is_present ? info->gdk_device : nullptr;
  const int mode = device ? int (gdk_device_get_mode (device)) : info->mode;
  // A mode outside the table is written as "disabled", so the file holds only words that the
  // parser knows.
  g_string_append_printf (out, "\n        (mode %s)",
                          mode_names[mode >= 0 && mode <= 2 ? mode : 0]);

  // The count goes in front of the words because the parser reads exactly that many. The keys
  // below follow the same form.
  const int num_axes = device ? device->num_axes : info->num_axes;
  g_string_append_printf (out, "\n        (axes %d", num_axes);
  for (int i = 0; i < num_axes; i++)
    {
      const int use = device ? int (device->axes[i].use) : info->axes[i];
      g_string_append_printf (out, " %s",
                              axis_names[use >= 0 && use < 6 ? use : 0]);
    }
  g_string_append_c (out, ')');

  const int num_keys = device ? device->num_keys : info->num_keys;
  g_string_append_printf (out, "\n        (keys %d", num_keys);
  for (int i = 0; i < num_keys; i++)
    {
      if (device)
        append_key (out, gint (device->keys[i].keyval), gint (device->keys[i].modifiers));
      else
        append_key (out, info->keys[i].keyval, info->keys[i].modifiers);
    }
  g_string_append_c (out, ')');

  // Leaving these parts out for a record without a context also keeps it without one when the file
  // is read back, since is_init is set only by the parts written here.
  if (info->is_init)
    {
      if (info->brush_name)
        {
          g_string_append (out, "\n        (brush ");
          append_quoted (out, info->brush_name);
          g_string_append_c (out, ')');
        }
      if (info->pattern_name)
        {
          g_string_append (out, "\n        (pattern ");
          append_quoted (out, info->pattern_name);
          g_string_append_c (out, ')');
        }
      // Tool 0 is not written; a record first made from such a statement has 0 anyway, from its
      // zeroed allocation.
      if (info->tool > 0 && info->tool < TOOL_TOOLBOX_ROWS)
        {
          g_string_append (out, "\n        (tool ");
          append_quoted (out, tool_toolbox_row_name (info->tool));
          g_string_append_c (out, ')');
        }
      g_string_append_printf (out, "\n        (foreground %d %d %d)", info->foreground[0],
                              info->foreground[1], info->foreground[2]);
    }
  g_string_append (out, ")\n");
}

void input_dialog_destroyed (GtkWidget *, gpointer)
{
  // Lets the next input_dialog_create build a new dialog instead of using a destroyed one.
  input_dialog = nullptr;
}

void input_dialog_device_changed (GtkWidget *, GdkDevice *device, gpointer)
{
  // Enabling or disabling a device changes its mode, by which device_status_update decides whether
  // the row is hidden.
  if (DeviceInfo *info = device_info_get_by_gdk_device (device))
    device_status_update (info->device);
}

void device_info_free (gpointer data)
{
  // The record owns its name, arrays and resource names. gdk_device belongs to the toolkit and is
  // left alone.
  DeviceInfo *info = static_cast<DeviceInfo *> (data);
  g_free (info->name);
  g_free (info->axes);
  g_free (info->keys);
  g_free (info->brush_name);
  g_free (info->pattern_name);
  g_free (info);
}

// One choice among symbols; -1 for another symbol.
int symbol_index (std::initializer_list<const char *> names)
{
  // The position in the list is the answer, so the caller's order must follow the enum values:
  // "screen" among the three modes gives 1.
  int index = 0;
  for (const char *name : names)
    {
      if (!std::strcmp (token_sym, name))
        return index;
      index++;
    }
  return -1;
}

bool next_is (RcToken kind)
{
  // A token of another kind is left unread. On success the token's value is in token_str,
  // token_sym or token_int until a later token replaces it.
  if (peek_next_token () != kind)
    return false;
  consume_token ();
  return true;
}

// What one statement gave.
struct DeviceValues
{
  // The three strings are owned here and freed by the destructor, so parse_device can return from
  // any point without cleaning up.
  char *name = nullptr;
  // DEVICE_ bits for the parts that were given. They tell a value that was read from a default,
  // such as a black foreground that was written from one that was left out.
  int mask = 0;
  int mode = 0;
  std::vector<gint> axes;
  std::vector<DeviceKey> keys;
  char *brush = nullptr;
  char *pattern = nullptr;
  int tool = 0;
  guchar foreground[3] = { 0, 0, 0 };

  ~DeviceValues ()
  {
    g_free (name);
    g_free (brush);
    g_free (pattern);
  }
};

bool replace_string (char **text)
{
  if (!next_is (TOKEN_STRING))
    return false;
  // The earlier string is freed first, so when a part is repeated in one statement the last one
  // counts.
  g_free (*text);
  *text = g_strdup (token_str);
  return true;
}

// The values of one sub-statement, after its keyword; then its ")".
bool parse_device_item (DeviceValues *v, const char *keyword)
{
  if (!std::strcmp (keyword, "mode"))
    {
      if (!next_is (TOKEN_SYMBOL))
        return false;
      v->mode = symbol_index ({ "disabled", "screen", "window" });
      if (v->mode < 0)
        return false;
      v->mask |= DEVICE_MODE;
    }
  else if (!std::strcmp (keyword, "axes"))
    {
      if (!next_is (TOKEN_NUMBER) || token_int < 0)
        return false;
      // Copied because token_int is shared by the whole parser. The list grows one word at a time,
      // so a count larger than the words that follow fails at the first missing one, without
      // reserving space for the full count.
      const int n = token_int;
      v->axes.clear ();
      for (int i = 0; i < n; i++)
        {
          if (!next_is (TOKEN_SYMBOL))
            return false;
          int use = symbol_index ({ "ignore", "x", "y", "pressure", "xtilt", "ytilt" });
          if (use < 0)
            return false;
          v->axes.push_back (use);
        }
      // Set only after every axis was read, so the bit never stands for a partial list.
      v->mask |= DEVICE_AXES;
    }
  else if (!std::strcmp (keyword, "keys"))
    {
      if (!next_is (TOKEN_NUMBER) || token_int < 0)
        return false;
      const int n = token_int;
      v->keys.clear ();
      for (int i = 0; i < n; i++)
        {
          if (!next_is (TOKEN_STRING))
            return false;
          DeviceKey key;
          parse_device_accelerator (token_str, &key);
          v->keys.push_back (key);
        }
      v->mask |= DEVICE_KEYS;
    }
  else if (!std::strcmp (keyword, "brush"))
    {
      if (!replace_string (&v->brush))
        return false;
      v->mask |= DEVICE_BRUSH;
    }
  else if (!std::strcmp (keyword, "pattern"))
    {
      if (!replace_string (&v->pattern))
        return false;
      v->mask |= DEVICE_PATTERN;
    }
  else if (!std::strcmp (keyword, "tool"))
    {
      if (!next_is (TOKEN_STRING))
        return false;
      v->tool = tool_toolbox_row_by_name (token_str);
      if (v->tool < 0)
        return false;
      v->mask |= DEVICE_TOOL;
    }
  else if (!std::strcmp (keyword, "foreground"))
    {
      for (guchar &c : v->foreground)
        {
          if (!next_is (TOKEN_NUMBER))
            return false;
          // Keeps the low eight bits of each number: 255 stays 255, while 300 becomes 44.
          c = guchar (token_int & 0xff);
        }
      v->mask |= DEVICE_FOREGROUND;
    }
  else
    return false;
  return next_is (TOKEN_RIGHT_PAREN);
}

} // namespace

void devices_rc_update (const char *name, int values, int mode, int num_axes,
                        const gint *axes, int num_keys, const DeviceKey *keys,
                        const char *brush_name, int tool, const guchar foreground[3],
                        const char *pattern_name)
{
  vesk_return_if_fail (name != NULL);

  // Three cases follow: an unknown name gets a new record, a known but absent device is refused,
  // and a present one has its settings passed on to the toolkit.
  DeviceInfo *info = devices_info_get_by_name (name);
  if (!info)
    {
      // The zeroed record has no gdk_device and is not marked present. It is kept so that
      // append_device can write the device's settings back.
      info = g_new0 (DeviceInfo, 1);
      info->device = next_absent_device++;
      info->name = g_strdup (name);
      info->mode = (values & DEVICE_MODE) ? mode : 0;
      // The arrays are copied because the caller's are gone once its statement has been parsed.
      // The count stays 0 unless an array is stored with it, which append_device relies on.
      if ((values & DEVICE_AXES) && num_axes > 0 && axes)
        {
          info->num_axes = num_axes;
          info->axes = static_cast<gint *> (g_memdup2 (axes, sizeof (gint) * gsize (num_axes)));
        }
      if ((values & DEVICE_KEYS) && num_keys > 0 && keys)
        {
          info->num_keys = num_keys;
          info->keys = static_cast<DeviceKey *> (
            g_memdup2 (keys, sizeof (DeviceKey) * gsize (num_keys)));
        }
      // Appending keeps absent devices behind the present ones, the order that devices_init also
      // maintains.
      device_info_list = g_list_append (device_info_list, info);
    }
  else if (!info->is_present || !info->gdk_device)
    {
      // The first statement for an absent device made its record; a further one is dropped as a
      // whole, its brush, tool and colour included.
      g_warning ("%s", _("devices_rc_update called multiple times for not present device\n"));
      return;
    }
  else
    {
      GdkDevice *device = info->gdk_device;
      if ((values & DEVICE_MODE) && mode >= 0 && mode <= 2)
        {
          gdk_device_set_mode (device, GdkInputMode (mode));
          info->mode = mode;
        }
      // Applied only when the statement covers every axis of the device; extra entries are
      // ignored. A device with 2 axes takes the first 2 of 5, while one with 5 axes is left
      // unchanged by a statement with 3. The keys follow the same rule.
      if ((values & DEVICE_AXES) && axes && device->num_axes <= num_axes)
        for (int i = 0; i < device->num_axes; i++)
          gdk_device_set_axis_use (device, guint (i), GdkAxisUse (axes[i]));
      if ((values & DEVICE_KEYS) && keys && device->num_keys <= num_keys)
        for (int i = 0; i < device->num_keys; i++)
          gdk_device_set_key (device, guint (i), guint (keys[i].keyval),
                              GdkModifierType (keys[i].modifiers));
    }

  // One part of a context is enough to mark the record. Parts that were not given keep their
  // present values.
  if (values & (DEVICE_BRUSH | DEVICE_TOOL | DEVICE_FOREGROUND | DEVICE_PATTERN))
    info->is_init = TRUE;
  if (values & DEVICE_BRUSH)
    {
      g_free (info->brush_name);
      info->brush_name = g_strdup (brush_name);
    }
  if (values & DEVICE_PATTERN)
    {
      g_free (info->pattern_name);
      info->pattern_name = g_strdup (pattern_name);
    }
  if (values & DEVICE_TOOL)
    info->tool = tool;
  if ((values & DEVICE_FOREGROUND) && foreground)
    std::memcpy (info->foreground, foreground, 3);
}

DeviceInfo *devices_info_get_by_name (const char *name)
{
  for (GList *l = device_info_list; l; l = l->next)
    {
      DeviceInfo *info = static_cast<DeviceInfo *> (l->data);
      // Each record has a name, as devices_init stores an empty one for a device without any. Only
      // the argument therefore needs the null test.
      if (name && !std::strcmp (info->name, name))
        return info;
    }
  return nullptr;
}

DeviceInfo *devices_info_get_by_id (guint32 device)
{
  for (GList *l = device_info_list; l; l = l->next)
    {
      DeviceInfo *info = static_cast<DeviceInfo *> (l->data);
      if (info->device == device)
        return info;
    }
  return nullptr;
}

void devices_info_free ()
{
  g_list_free_full (device_info_list, device_info_free);
  // Lookups after this find an empty list and answer null.
  device_info_list = nullptr;
}

int parse_device (void *, void *)
{
  DeviceValues v;
  // The statement is entered at the device's name, its first value. Everything is gathered in v,
  // and devices_rc_update runs only after the closing parenthesis, so a statement with an error in
  // it changes no record.
  if (!next_is (TOKEN_STRING))
    return PARSE_ERROR;
  v.name = g_strdup (token_str);

  for (;;)
    {
      RcToken token = peek_next_token ();
      if (token == TOKEN_RIGHT_PAREN)
        {
          consume_token ();
          break;
        }
      if (token != TOKEN_LEFT_PAREN)
        return PARSE_ERROR;
      consume_token ();
      if (!next_is (TOKEN_SYMBOL))
        return PARSE_ERROR;
      // Copied because parse_device_item reads further symbols into token_sym while it is still
      // comparing the keyword.
      char *keyword = g_strdup (token_sym);
      bool ok = parse_device_item (&v, keyword);
      g_free (keyword);
      if (!ok)
        return PARSE_ERROR;
    }

  // Empty lists may give null pointers here; the mask, the counts and the null tests in
  // devices_rc_update cover that.
  devices_rc_update (v.name, v.mask, v.mode, int (v.axes.size ()), v.axes.data (),
                     int (v.keys.size ()), v.keys.data (), v.brush, v.tool, v.foreground,
                     v.pattern);
  return PARSE_OK;
}

void parse_device_accelerator (const char *accelerator, DeviceKey *key)
{
  vesk_return_if_fail (accelerator != NULL);
  vesk_return_if_fail (key != NULL);

  // The numbers equal GDK_SHIFT_MASK, GDK_MOD1_MASK and GDK_CONTROL_MASK, the flags that
  // append_key tests when writing.
  static const struct
  {
    const char *word;
    gint modifier;
  } modifiers[] = { { "<shift>", 1 }, { "<alt>", 8 }, { "<control>", 4 } };

  key->modifiers = 0;
  // Repeats until a pass finds no prefix, so the prefixes may come in any order. For
  // "<control><shift>a" the first pass adds 4, the second adds 1 and the third finds nothing,
  // leaving modifiers 5 and keyval 97.
  for (bool more = true; more;)
    {
      more = false;
      for (const auto &m : modifiers)
        if (!std::strncmp (accelerator, m.word, std::strlen (m.word)))
          {
            key->modifiers |= m.modifier;
            accelerator += std::strlen (m.word);
            more = true;
          }
    }
  // With nothing after the prefixes this reads the string's terminator and gives 0, which means no
  // key.
  key->keyval = static_cast<signed char> (*accelerator);
}

void devices_init ()
{
  GdkDevice *core = gdk_device_get_core_pointer ();
  for (GList *l = gdk_devices_list (); l; l = l->next)
    {
      GdkDevice *device = GDK_DEVICE (l->data);
      // Makes a repeated call harmless: devices that already have a record keep it, with their id
      // and context.
      if (device_info_get_by_gdk_device (device))
        continue;
      DeviceInfo *info = g_new0 (DeviceInfo, 1);
      // The core pointer has a fixed id, which current_device starts with, so the counter moves
      // only for the other devices.
      info->device = device == core ? DEVICE_CORE_POINTER : next_listed_device++;
      info->name = g_strdup (device->name ? device->name : "");
      info->is_present = TRUE;
      info->mode = int (gdk_device_get_mode (device));
      info->gdk_device = device;
      // The present devices come first.
      GList *last_present = nullptr;
      // Finds the last present record, so that the new one goes right behind it: ahead of the
      // absent devices and in the toolkit's order among the present ones. When nothing follows
      // that record, g_list_insert_before appends.
      for (GList *r = device_info_list; r; r = r->next)
        if (static_cast<DeviceInfo *> (r->data)->is_present)
          last_present = r;
      if (!last_present)
        device_info_list = g_list_prepend (device_info_list, info);
      else
        device_info_list = g_list_insert_before (device_info_list, last_present->next, info);
    }
}

void devices_restore ()
{
  char *filename = vesk_personal_rc_file ("devicerc");
  // The device file is optional; without it the records stay as devices_init made them.
  if (g_file_test (filename, G_FILE_TEST_EXISTS))
    parse_veskrc_file (filename);
  g_free (filename);

  DeviceInfo *device_info = devices_info_get_by_id (current_device);
  // Holds only if devices_init has already made the core pointer's record.
  vesk_return_if_fail (device_info != NULL);

  // Keeps device_status_update from saving the live context over the record while it is being
  // applied in steps.
  devices_suppress_update = TRUE;
  device_info_apply (device_info);
  devices_suppress_update = FALSE;
}

gboolean devices_check_change (GdkEvent *event)
{
  if (!event)
    return FALSE;
  GdkDevice *device = nullptr;
  // Only these event types can cause a switch; for any other the current device stays and the
  // answer is FALSE.
  switch (event->type)
    {
    case GDK_MOTION_NOTIFY:
      device = event->motion.device;
      break;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      device = event->button.device;
      break;
    case GDK_PROXIMITY_OUT:
      device = event->proximity.device;
      break;
    default:
      return FALSE;
    }
  DeviceInfo *info = device ? device_info_get_by_gdk_device (device) : nullptr;
  // Also the usual way out, as most events come from the device already in use. TRUE is returned
  // only after a real switch.
  if (!info || info->device == current_device)
    return FALSE;
  devices_select_device (info->device);
  return TRUE;
}

void devices_select_device (guint32 device)
{
  devices_suppress_update = TRUE;
  // Must come before current_device changes, because the save goes to the record of whichever
  // device is current. Going from device 1 to 2 in the other order would store device 1's tool and
  // colour in record 2.
  devices_save_current_info ();
  current_device = device;
  // A device without a record still becomes current, and the live context stays as it was.
  if (DeviceInfo *info = devices_info_get_by_id (device))
    device_info_apply (info);
  devices_suppress_update = FALSE;
  device_status_update_current ();
}

void devices_save_current_info ()
{
  DeviceInfo *info = devices_info_get_by_id (current_device);
  if (!info)
    return;
  info->is_init = TRUE;
  // Records hold an index into tool_info, not the tool's type, so the active type is searched for
  // in the table. The index stays 0 with no active tool or no match.
  info->tool = 0;
  if (active_tool)
    for (int i = 0; i < num_tools; i++)
      if (tool_info[i].id == active_tool->type)
        {
          info->tool = i;
          break;
        }
  VeskBrush *brush = get_active_brush ();
  // The old copy is replaced even when there is no active brush, so the record then has no name
  // and a later switch leaves the brush alone.
  g_free (info->brush_name);
  info->brush_name = brush && brush->name ? g_strdup (brush->name) : nullptr;
  VPattern *pattern = get_active_pattern ();
  g_free (info->pattern_name);
  info->pattern_name = pattern ? g_strdup (pattern->name.c_str ()) : nullptr;
  palette_get_foreground (&info->foreground[0], &info->foreground[1], &info->foreground[2]);
}

char *devices_rc_text ()
{
  GString *out = g_string_new (nullptr);
  for (GList *l = device_info_list; l; l = l->next)
    append_device (out, static_cast<DeviceInfo *> (l->data));
  // The text passes to the caller, who frees it with g_free.
  return g_string_free (out, FALSE);
}

void devices_write_rc ()
{
  // The current device's context is live and may be newer than its record, so it is saved before
  // the text is made.
  devices_save_current_info ();
  // The new file replaces the old one only once it is complete, so a failed
  // write never leaves the user without the devices they had set up.
  char *filename = vesk_personal_rc_file ("devicerc");
  RcFileWriter writer;
  const gboolean opened = rc_file_writer_open (&writer, filename);
  g_free (filename);
  if (!opened)
    return;
  char *text = devices_rc_text ();
  rc_file_writer_puts (&writer, text);
  g_free (text);
  rc_file_writer_commit (&writer);
}

void input_dialog_create ()
{
  // The close button only hides the dialog, so an existing one is raised or shown again.
  if (input_dialog)
    {
      if (gtk_widget_get_mapped (input_dialog))
        gdk_window_raise (gtk_widget_get_window (input_dialog));
      else
        gtk_widget_show (input_dialog);
      return;
    }

  input_dialog = gtk_input_dialog_new ();
  dialog_registry_add (input_dialog);
  GtkInputDialog *dialog = GTK_INPUT_DIALOG (input_dialog);
  GtkWidget *action_area = GTK_DIALOG (input_dialog)->action_area;
  gtk_container_set_border_width (GTK_CONTAINER (action_area), 2);
  gtk_box_set_homogeneous (GTK_BOX (action_area), FALSE);

  GtkWidget *button_box = gtk_hbutton_box_new ();
  gtk_box_set_spacing (GTK_BOX (button_box), 4);
  gtk_box_pack_end (GTK_BOX (action_area), button_box, FALSE, FALSE, 0);
  for (GtkWidget *button : { dialog->save_button, dialog->close_button })
    {
      // Taking a button out of its container drops the container's reference, which could be the
      // last one. This extra reference keeps the button alive until the new box holds it.
      g_object_ref (button);
      gtk_container_remove (GTK_CONTAINER (gtk_widget_get_parent (button)), button);
      gtk_box_pack_start (GTK_BOX (button_box), button, FALSE, FALSE, 0);
      gtk_widget_set_can_default (button, TRUE);
      g_object_unref (button);
    }
  // Works only on a widget that can be the default, which the loop above has just allowed.
  gtk_widget_grab_default (dialog->close_button);
  gtk_widget_show (button_box);

  g_signal_connect (dialog->save_button, "clicked", G_CALLBACK (+[] (GtkWidget *, gpointer) {
                      devices_write_rc ();
                    }),
                    nullptr);
  // The swapped form passes the dialog, not the button, as the first argument, so the whole dialog
  // is hidden.
  g_signal_connect_swapped (dialog->close_button, "clicked", G_CALLBACK (gtk_widget_hide),
                            input_dialog);
  g_signal_connect (input_dialog, "destroy", G_CALLBACK (input_dialog_destroyed), nullptr);
  // Enabling and disabling share one handler, as it takes only the device and the new mode is read
  // from the toolkit afterwards.
  g_signal_connect (input_dialog, "enable-device", G_CALLBACK (input_dialog_device_changed),
                    nullptr);
  g_signal_connect (input_dialog, "disable-device", G_CALLBACK (input_dialog_device_changed),
                    nullptr);
  gtk_widget_show (input_dialog);
}
