// Numbers, file names and safe writing for data-resource files.

#include "resources/resource_file.h"

#include "platform/safe_file.h"

#include <glib.h>

#include <errno.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Room left in one file name (255 bytes on the systems we run on) for a
// "_NNNN" suffix and an extension such as ".vbr".
constexpr size_t SAFE_NAME_MAX = 200;
constexpr int MAX_SUFFIX = 9999;

locale_t c_locale ()
{
  static locale_t c = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (0));
  return c;
}

bool file_exists (const std::string &filename)
{
  struct stat st;
  return lstat (filename.c_str (), &st) == 0 || errno != ENOENT;
}

} // namespace

CNumericLocale::CNumericLocale ()
  : previous_ (uselocale (c_locale ()))
{
}

CNumericLocale::~CNumericLocale ()
{
  uselocale (previous_);
}

int resource_atoi (const char *text)
{
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    p++;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    if (value <= static_cast<long long> (INT_MAX) + 1)
      value = value * 10 + (*p - '0');
  if (negative)
    value = -value;
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int> (value);
}

std::string resource_first_folder (const char *path_list, const char *home)
{
  if (!path_list)
    return std::string ();
  const char *end = std::strchr (path_list, ';');
  std::string folder (path_list, end ? static_cast<size_t> (end - path_list)
                                     : std::strlen (path_list));
  if (!folder.empty () && folder[0] == '~')
    folder = std::string (home ? home : "") + folder.substr (1);
  return folder;
}

std::string resource_file_safe_name (std::string_view name)
{
  std::string safe;
  safe.reserve (name.size ());
  for (char c : name)
    {
      unsigned char u = static_cast<unsigned char> (c);
      safe += (c == '/' || u < 0x20 || u == 0x7f) ? '_' : c;
    }
  if (safe.empty ())
    safe = "_";
  else if (safe[0] == '.')
    safe[0] = '_';
  if (safe.size () > SAFE_NAME_MAX)
    {
      size_t cut = SAFE_NAME_MAX;
      // Do not leave half of a UTF-8 sequence behind.
      while (cut > 0 && (static_cast<unsigned char> (safe[cut]) & 0xc0) == 0x80)
        cut--;
      safe.resize (cut);
    }
  return safe;
}

std::string resource_file_new_name (const std::string &folder, std::string_view name,
                                    std::string_view extension,
                                    const ResourceFileTaken &taken)
{
  if (folder.empty ())
    return std::string ();
  std::string base = folder + "/" + resource_file_safe_name (name);
  for (int n = 1; n <= MAX_SUFFIX; n++)
    {
      std::string candidate = base;
      if (n > 1)
        candidate += "_" + std::to_string (n);
      candidate += extension;
      if (!file_exists (candidate) && !(taken && taken (candidate)))
        return candidate;
    }
  return std::string ();
}

bool resource_file_write (const char *filename, std::string_view contents,
                          ResourceWriteMode mode)
{
  // The temporary file is hidden, so a crash cannot leave behind what looks
  // like one more resource; the name is cut so that it is a legal name for
  // any file's name.
  char *base = g_path_get_basename (filename);
  char *temp_name = g_strdup_printf (".%.200s.", base);
  g_free (base);
  const bool ok = safe_file_write_all (filename, contents, false, temp_name,
                                       mode == RESOURCE_FILE_CREATE ? unsigned (SAFE_FILE_CREATE) : 0u);
  const int saved = errno;
  g_free (temp_name);
  errno = saved;
  return ok;
}

long long resource_file_bytes_left (FILE *fp)
{
  const long here = std::ftell (fp);
  if (here < 0)
    return -1;
  // A regular file tells its size without moving; other streams (in
  // memory, say) are asked by seeking to their end and back.
  struct stat st;
  const int fd = fileno (fp);
  if (fd >= 0 && fstat (fd, &st) == 0 && S_ISREG (st.st_mode))
    return st.st_size > here ? st.st_size - here : 0;
  if (std::fseek (fp, 0, SEEK_END) != 0)
    return -1;
  const long end = std::ftell (fp);
  if (std::fseek (fp, here, SEEK_SET) != 0 || end < here)
    return -1;
  return end - here;
}

bool resource_file_in_folder (const std::string &filename, const std::string &folder)
{
  if (folder.empty ())
    return false;
  char *dir = g_path_get_dirname (filename.c_str ());
  bool same = folder == dir;
  if (!same)
    {
      char *a = realpath (dir, nullptr);
      char *b = realpath (folder.c_str (), nullptr);
      same = a && b && std::strcmp (a, b) == 0;
      std::free (a);
      std::free (b);
    }
  g_free (dir);
  return same;
}
