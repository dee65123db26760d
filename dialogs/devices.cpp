// Input device records and the device statement of the resource files.

#include "dialogs/devices.h"

#include "config/intl.h"
#include "config/vesk_check.h"
#include "config/veskrc.h"
#include "tools/tool_names.h"

#include <cstring>
#include <vector>

GList *device_info_list = nullptr;
guint32 current_device = DEVICE_CORE_POINTER;

namespace {

// Ids of absent devices lie where the toolkit puts none.
guint32 next_absent_device = 0x10000;

void device_info_free (gpointer data)
{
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
  if (peek_next_token () != kind)
    return false;
  consume_token ();
  return true;
}

// What one statement gave.
struct DeviceValues
{
  char *name = nullptr;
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

  DeviceInfo *info = devices_info_get_by_name (name);
  if (!info)
    {
      info = g_new0 (DeviceInfo, 1);
      info->device = next_absent_device++;
      info->name = g_strdup (name);
      info->mode = (values & DEVICE_MODE) ? mode : 0;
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
      device_info_list = g_list_append (device_info_list, info);
    }
  else if (!info->is_present)
    {
      g_warning ("%s", _("devices_rc_update called multiple times for not present device\n"));
      return;
    }
  else if (values & DEVICE_MODE)
    info->mode = mode;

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
      if (name && !std::strcmp (info->name, name))
        return info;
    }
  return nullptr;
}

void devices_info_free ()
{
  g_list_free_full (device_info_list, device_info_free);
  device_info_list = nullptr;
}

void device_status_update (guint32)
{
}

int parse_device (void *, void *)
{
  DeviceValues v;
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
      char *keyword = g_strdup (token_sym);
      bool ok = parse_device_item (&v, keyword);
      g_free (keyword);
      if (!ok)
        return PARSE_ERROR;
    }

  devices_rc_update (v.name, v.mask, v.mode, int (v.axes.size ()), v.axes.data (),
                     int (v.keys.size ()), v.keys.data (), v.brush, v.tool, v.foreground,
                     v.pattern);
  return PARSE_OK;
}

void parse_device_accelerator (const char *accelerator, DeviceKey *key)
{
  vesk_return_if_fail (accelerator != NULL);
  vesk_return_if_fail (key != NULL);

  static const struct
  {
    const char *word;
    gint modifier;
  } modifiers[] = { { "<shift>", 1 }, { "<alt>", 8 }, { "<control>", 4 } };

  key->modifiers = 0;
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
  key->keyval = static_cast<signed char> (*accelerator);
}
