// Font names and texts handed in by plug-ins: the name rewrites and the
// line split must stay within their strings for any bytes.  Input: one
// byte of options, then the name, a NUL, and the text.

#include "procedure_defs/text_tool_cmds.h"
#include "tools/text_tool.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 1 || size > 4096)
    return 0;
  const int options = data[0];
  std::string rest (reinterpret_cast<const char *> (data + 1), size - 1);
  std::size_t nul = rest.find ('\0');
  std::string name = rest.substr (0, nul);
  std::string text = nul == std::string::npos ? std::string () : rest.substr (nul + 1);

  text_size_multiply (name, 3);
  text_set_resolution (name, 1.0 + (options & 0x0f) * 37.5, 0.25 + (options >> 4) * 9.3);
  text_xlfd_with_size (name.c_str (), 1.0 + options, options & 1, (options >> 1) & 1);
  std::size_t total = 0;
  for (std::string_view line : text_split_lines (text))
    {
      if (line.empty () || line.find ('\n') != std::string_view::npos)
        __builtin_trap ();
      total += line.size ();
    }
  if (total > text.size ())
    __builtin_trap ();
  return 0;
}
