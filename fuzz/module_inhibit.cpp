// The module inhibit-list matcher on arbitrary paths and lists (the value
// of "module-load-inhibit" comes from resource files), checked against a
// plain re-statement of the rule: the first occurrence of the path must be
// a whole ";"-separated element.

#include "app/module_db.h"

#include <cstdint>
#include <string>

namespace {

bool reference_contains (const std::string &path, const std::string &list)
{
  if (list.empty ())
    return false;
  size_t found = list.find (path);
  if (found == std::string::npos)
    return false;
  size_t start = 0;
  if (found > 0)
    {
      size_t semicolon = list.rfind (';', found - 1);
      if (semicolon != std::string::npos)
        start = semicolon + 1;
    }
  size_t end = list.find (';', found);
  if (end == std::string::npos)
    end = list.size ();
  return end - start == path.size ();
}

} // namespace

// Input: the path, a NUL byte, the list (both cut at their first NUL).
extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size > 4096)
    return 0;
  std::string input (reinterpret_cast<const char *> (data), size);
  size_t nul = input.find ('\0');
  if (nul == std::string::npos)
    return 0;
  std::string path = input.substr (0, nul);
  std::string list = input.substr (nul + 1);
  list = list.substr (0, list.find ('\0'));
  if (path.empty ())
    return 0;

  bool contains = inhibit_list_contains (path.c_str (), list.c_str ());
  if (contains != reference_contains (path, list))
    __builtin_trap ();
  module_name_is_valid (path.c_str ());
  return 0;
}
