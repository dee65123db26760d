// The data-folder scanner and search-path functions.

#include "config/datafiles.h"

#include "platform/intl.h"
#include "platform/drive.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

// Walks semicolon-separated folder lists, either handing each suitable file to a loader or looking
// for one named file. Both walks cut up a private copy of the list with split_next_field, which
// writes into its input. During a scan, last_status holds the stat result of the current file, and
// the three time functions read it from there, so they answer for a file only while its loader
// runs.
struct stat last_status;
bool last_status_valid = false;

} // namespace

void datafiles_scan_path (const char *path_list, DatafileLoaderFunc loader, int flags)
{
  if (!path_list || !loader)
    return;

  char *copy = g_strdup (path_list);
  if (copy[0] && copy[1] == ':')
    platform_select_drive (copy[0]);

  const char *home = g_get_home_dir ();
  char *cursor = copy;
  while (char *element = split_next_field (&cursor, ";"))
    {
      std::string folder;
      // With home "/home/u", the element "~/brushes" becomes "/home/u/brushes".
      if (element[0] == '~')
        folder = std::string (home ? home : "") + (element + 1);
      else
        folder = element;

      struct stat status;
      if (folder.empty () || stat (folder.c_str (), &status) != 0 || !S_ISDIR (status.st_mode))
        continue;
      // The empty test above must come first, since back() on an empty string is undefined.
      if (folder.back () != '/')
        folder += '/';

      DIR *dir = opendir (folder.c_str ());
      if (!dir)
        {
          g_message (_("error reading datafiles directory \"%s\""), folder.c_str ());
          continue;
        }
      while (const dirent *entry = readdir (dir))
        {
          std::string filename = folder + entry->d_name;
          if (stat (filename.c_str (), &last_status) != 0)
            continue;
          // This also drops "." and "..", while stat follows links, so a link to a regular file
          // passes.
          if (!S_ISREG (last_status.st_mode))
            continue;
          if ((flags & DATAFILES_MODE_EXECUTABLE) && !(last_status.st_mode & S_IXUSR))
            continue;
          last_status_valid = true;
          loader (filename.c_str ());
          last_status_valid = false;
        }
      closedir (dir);
    }
  g_free (copy);
}

time_t datafiles_last_atime ()
{
  return last_status_valid ? last_status.st_atime : 0;
}

time_t datafiles_last_mtime ()
{
  return last_status_valid ? last_status.st_mtime : 0;
}

time_t datafiles_last_ctime ()
{
  return last_status_valid ? last_status.st_ctime : 0;
}

char *split_next_field (char **cursor, const char *delimiters)
{
  if (!cursor || !*cursor)
    return nullptr;
  // "a;;b" gives "a", "", "b" and then NULL; "a;" gives "a" and "".
  char *field = *cursor;
  char *end = std::strpbrk (field, delimiters);
  if (end)
    {
      *end = '\0';
      *cursor = end + 1;
    }
  else
    *cursor = nullptr;
  return field;
}

const char *find_file_in_path_list (const char *path_list, const char *name)
{
  static char result[256];
  if (!path_list || !name)
    return nullptr;

  char *copy = g_strdup (path_list);
  char *cursor = copy;
  const char *found = nullptr;
  while (char *element = split_next_field (&cursor, ";"))
    {
      size_t length = std::strlen (element);
      if (length == 0)
        continue;
      const char *separator = element[length - 1] == '/' ? "" : "/";
      int n = g_snprintf (result, sizeof result, "%s%s%s", element, separator, name);
      // g_snprintf returns the full length wanted, so 255 characters still fit and 256 are skipped
      // as cut short.
      if (n < 0 || size_t (n) >= sizeof result)
        continue;
      struct stat status;
      if (stat (result, &status) == 0 && S_ISREG (status.st_mode))
        {
          found = result;
          break;
        }
    }
  g_free (copy);
  return found;
}
