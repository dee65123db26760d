// Unknown tokens and path expansion.

#include "config/veskrc_tokens.h"

#include "platform/intl.h"
#include "config/veskrc.h"
#include "config/vesk_dirs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Allocated on first use and kept for the process.
std::vector<RcTokenPair> &token_list ()
{
  static auto *list = new std::vector<RcTokenPair>;
  return *list;
}

RcTokenPair *find_pair (const char *name)
{
  for (RcTokenPair &pair : token_list ())
    if (std::strcmp (pair.name, name) == 0)
      return &pair;
  return nullptr;
}

void remove_pairs (const char *name)
{
  auto &list = token_list ();
  auto end = std::remove_if (list.begin (), list.end (), [name] (RcTokenPair &pair) {
    if (std::strcmp (pair.name, name) != 0)
      return false;
    g_free (pair.name);
    g_free (pair.value);
    return true;
  });
  list.erase (end, list.end ());
}

void append_pair (const char *name, const char *value)
{
  token_list ().push_back ({ g_strdup (name), g_strdup (value) });
}

// Names whose values are being expanded, innermost last.
std::vector<std::string> expanding;

struct ExpandingGuard
{
  explicit ExpandingGuard (const std::string &name) { expanding.push_back (name); }
  ~ExpandingGuard () { expanding.pop_back (); }
};

// The expanded value of ${name}, remembered in the list; false, with the
// reason printed, for a name defined nowhere or one whose value refers
// back to itself.
bool resolve (const std::string &name, std::string &result)
{
  if (std::find (expanding.begin (), expanding.end (), name) != expanding.end ())
    {
      g_print (_("transform_path(): veskrc token refers to itself: %s\n"), name.c_str ());
      return false;
    }

  if (const char *value = veskrc_unknown_token_get (name.c_str ()))
    {
      char *expanded;
      {
        ExpandingGuard guard (name);
        expanded = transform_path (const_cast<char *> (value), FALSE);
      }
      if (!expanded)
        return false;
      if (expanded != value && !veskrc_unknown_token_set (name.c_str (), expanded))
        g_free (expanded);
      result = veskrc_unknown_token_get (name.c_str ());
      return true;
    }

  const char *outside = g_getenv (name.c_str ());
  if (!outside)
    {
      g_print (_("transform_path(): veskrc token referenced but not defined: %s\n"),
               name.c_str ());
      return false;
    }

  char *expanded;
  {
    ExpandingGuard guard (name);
    expanded = transform_path (const_cast<char *> (outside), FALSE);
  }
  if (!expanded)
    return false;
  result = expanded;
  if (!veskrc_unknown_token_get (name.c_str ()))
    append_pair (name.c_str (), expanded);
  if (expanded != outside)
    g_free (expanded);
  return true;
}

} // namespace

const char *veskrc_unknown_token_get (const char *name)
{
  RcTokenPair *pair = find_pair (name);
  return pair ? pair->value : nullptr;
}

gboolean veskrc_unknown_token_set (const char *name, char *value)
{
  RcTokenPair *pair = find_pair (name);
  if (!pair || pair->value == value)
    return FALSE;
  g_free (pair->value);
  pair->value = value;
  return TRUE;
}

void veskrc_unknown_token_define (const char *name, const char *value)
{
  remove_pairs (name);
  append_pair (name, value);
}

int veskrc_unknown_token_count ()
{
  return int (token_list ().size ());
}

const RcTokenPair *veskrc_unknown_token_nth (int index)
{
  auto &list = token_list ();
  if (index < 0 || size_t (index) >= list.size ())
    return nullptr;
  return &list[size_t (index)];
}

void veskrc_unknown_tokens_clear ()
{
  for (RcTokenPair &pair : token_list ())
    {
      g_free (pair.name);
      g_free (pair.value);
    }
  token_list ().clear ();
}

int parse_unknown (const char *keyword)
{
  char *name = g_strdup (keyword);

  if (peek_next_token () != TOKEN_STRING)
    {
      g_free (name);
      return PARSE_ERROR;
    }
  consume_token ();
  char *value = g_strdup (token_str);

  if (peek_next_token () != TOKEN_RIGHT_PAREN)
    {
      g_free (name);
      g_free (value);
      return PARSE_ERROR;
    }
  consume_token ();

  // The old definition is out of the list while the value is expanded, so
  // a value cannot see the name it redefines; a value that cannot be
  // expanded leaves the old one where it was.
  auto &list = token_list ();
  auto old = std::find_if (list.begin (), list.end (), [name] (const RcTokenPair &pair) {
    return std::strcmp (pair.name, name) == 0;
  });
  const std::ptrdiff_t old_index = old - list.begin ();
  std::optional<RcTokenPair> previous;
  if (old != list.end ())
    {
      previous = *old;
      list.erase (old);
    }

  char *expanded = transform_path (value, TRUE);
  if (!expanded)
    {
      if (previous)
        list.insert (list.begin () + old_index, *previous);
      g_free (name);
      g_free (value);
      return PARSE_ERROR;
    }
  if (previous)
    {
      g_free (previous->name);
      g_free (previous->value);
    }
  remove_pairs (name);
  list.push_back ({ name, expanded });
  return PARSE_OK;
}

void veskrc_add_dir_tokens (const char *personal_directory)
{
  if (veskrc_unknown_token_get ("vesk_dir"))
    return;
  append_pair ("vesk_dir", personal_directory);
  append_pair ("vesk_install_dir", vesk_data_directory ());
}

void veskrc_add_x11root_token (const char *value)
{
  if (value && !veskrc_unknown_token_get ("x11root"))
    append_pair ("x11root", value);
}

char *transform_path (char *path, gboolean destroy)
{
  if (!path)
    return nullptr;

  const char *home = g_get_home_dir ();
  if (!home)
    home = "";

  // One pass, left to right: references are resolved (with their side
  // effects) in order, and a malformed "$" still returns the path as it was.
  std::string result;
  bool expanded = false;
  for (const char *p = path; *p;)
    {
      // "~" is the home directory only where a path begins: "PROGRA~1"
      // keeps its "~".
      if (*p == '~' && (p == path || p[-1] == ';'))
        {
          result += home;
          expanded = true;
          p++;
        }
      else if (*p == '$')
        {
          if (p[1] != '{')
            return path;
          const char *close = std::strchr (p + 2, '}');
          if (!close)
            return path;
          std::string value;
          if (!resolve (std::string (p + 2, close), value))
            return nullptr;
          result += value;
          expanded = true;
          p = close + 1;
        }
      else
        result += *p++;
    }

  // Unchanged only when nothing was replaced: a home directory of one
  // character keeps the length of "~" but not its text.
  if (!expanded)
    return path;
  if (destroy)
    g_free (path);
  return g_strndup (result.data (), result.size ());
}
