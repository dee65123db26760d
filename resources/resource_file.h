#pragma once

// Shared by the readers and writers of data-resource files (palettes,
// gradients, generated brushes): numbers in the C locale, file names made
// from resource names, and writing a file so that a failure never loses the
// old one and a new resource never takes another one's file.

#include <locale.h>

#include <cstdio>

#include <functional>
#include <string>
#include <string_view>

// While it lives, this thread formats and reads numbers in the C locale
// ("." decimals), whatever the user's locale: data files are the same
// everywhere.
class CNumericLocale
{
public:
  CNumericLocale ();
  ~CNumericLocale ();
  CNumericLocale (const CNumericLocale &) = delete;
  CNumericLocale &operator= (const CNumericLocale &) = delete;

private:
  locale_t previous_;
};

// A decimal integer as the C library's atoi reads it (leading white space,
// an optional sign, digits up to the first non-digit; no digits give 0),
// except that a value beyond the range of int is held at its nearest end
// instead of being undefined.
int resource_atoi (const char *text);

// The first folder of a ";"-separated search path: the text before the
// first ";", a leading "~" standing for `home` (dropped when `home` is
// NULL).  Empty when the path is NULL or its first element is empty.
std::string resource_first_folder (const char *path_list, const char *home);

// The name as one file name: every "/", control character and DEL, and a
// leading ".", become "_", an empty name becomes "_", and a very long name
// is cut (at a character boundary) so that a suffix and an extension still
// fit the system's limit on one name.
std::string resource_file_safe_name (std::string_view name);

// Answers whether a candidate file name is already spoken for (by a resource
// that has not been written yet, say).
using ResourceFileTaken = std::function<bool (const std::string &filename)>;

// A file name for a new resource called `name` in `folder`: folder, "/",
// the safe name and the extension; when that file exists or `taken` claims
// it, "_2", "_3", ... go before the extension.  Empty when the folder is
// empty or no free name is found.
std::string resource_file_new_name (const std::string &folder, std::string_view name,
                                    std::string_view extension,
                                    const ResourceFileTaken &taken);

enum ResourceWriteMode
{
  RESOURCE_FILE_REPLACE,   // the file is the resource's own: replace it
  RESOURCE_FILE_CREATE     // a new file: never replace an existing one
};

// Writes `contents` as `filename`: into a temporary file beside it, flushed
// and synced, then renamed over it with its mode kept (REPLACE) or given its
// name only when no file of that name exists (CREATE, errno EEXIST
// otherwise).  FALSE with
// errno set when anything failed; `filename` is then as it was.
bool resource_file_write (const char *filename, std::string_view contents,
                          ResourceWriteMode mode);

// The most bytes of pixels one resource record (a brush mask, a pattern
// tile, one cell of a pipe) may claim: a 16384 × 16384 grey brush.  Sizes
// read from files are refused above it before anything is allocated.
inline constexpr unsigned long long RESOURCE_MAX_PIXEL_BYTES = 1ull << 28;

// The bytes between the stream's position and its end, or -1 when the
// stream cannot tell (it is not seekable).  The position is kept.
long long resource_file_bytes_left (FILE *fp);

// Whether the file lies directly in the folder (also when the two are
// spelt differently, through links or "." parts).
bool resource_file_in_folder (const std::string &filename, const std::string &folder);

// A 32-bit unsigned big-endian word.
inline unsigned int resource_be32 (const unsigned char *p)
{
  return (unsigned int) p[0] << 24 | (unsigned int) p[1] << 16 | (unsigned int) p[2] << 8
         | (unsigned int) p[3];
}
