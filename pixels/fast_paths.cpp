// The switch that turns kernel fast paths off by name.

#include "pixels/fast_paths.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool known_name (std::string_view name)
{
  for (const char *known : vesk_fast_path_names)
    if (name == known)
      return true;
  return false;
}

// The environment is read once, on the first call, so later changes to the variable have no
// effect. Unset or empty gives an empty list, which leaves every fast path on.
const std::vector<std::string> &disabled_names ()
{
  static const std::vector<std::string> names = [] {
    std::vector<std::string> result;
    const char *env = std::getenv ("VESK_DISABLE_FAST_PATHS");
    if (!env)
      return result;
    std::string_view rest (env);
    while (!rest.empty ())
      {
        size_t comma = rest.find (',');
        // With no comma left, find gives npos and substr takes the whole rest. "a,,b" yields "a",
        // an empty piece that is skipped, then "b"; spaces are not trimmed.
        std::string_view name = rest.substr (0, comma);
        if (!name.empty ())
          {
            if (!known_name (name))
              {
                std::fprintf (stderr, "VESK_DISABLE_FAST_PATHS: unknown fast path \"%.*s\"\n",
                              int (name.size ()), name.data ());
                // An unknown name ends the process at the first query, so a misspelt switch cannot
                // silently leave its fast path running.
                std::exit (2);
              }
            result.emplace_back (name);
          }
        if (comma == std::string_view::npos)
          break;
        rest.remove_prefix (comma + 1);
      }
    return result;
  } ();
  return names;
}

} // namespace

// Names are compared by content, and one not in the list counts as enabled. CPU support is a
// separate question, answered by vesk_cpu_features.
bool fast_path_enabled (const char *name)
{
  for (const std::string &off : disabled_names ())
    if (off == "all" || off == name)
      return false;
  return true;
}

const VeskCpuFeatures &vesk_cpu_features ()
{
  static const VeskCpuFeatures features = [] {
    // Must come before the queries below in case the first call happens ahead of the runtime's own
    // constructors.
    __builtin_cpu_init ();
    VeskCpuFeatures f;
    f.ssse3 = __builtin_cpu_supports ("ssse3");
    f.sse41 = __builtin_cpu_supports ("sse4.1");
    f.avx2 = __builtin_cpu_supports ("avx2");
    f.avx512f = __builtin_cpu_supports ("avx512f");
    f.avx512bw = __builtin_cpu_supports ("avx512bw");
    f.avx512vl = __builtin_cpu_supports ("avx512vl");
    f.avx512vbmi = __builtin_cpu_supports ("avx512vbmi");
    return f;
  } ();
  return features;
}
