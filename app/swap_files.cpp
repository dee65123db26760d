// The tile swap file at start-up.

#include "app/swap_files.h"

#include "config/settings.h"
#include "pixels/tile_swap.h"
#include "platform/private_files.h"

#include <glib.h>

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

static const char swap_prefix[] = "veskswap.";

// The process ID a swap file name carries: the rest of the name, all
// decimal digits, or 0 when it is not one.
static pid_t swap_file_pid (const char *name)
{
  const size_t prefix_len = sizeof swap_prefix - 1;
  if (std::strncmp (name, swap_prefix, prefix_len) != 0)
    return 0;
  const char *digits = name + prefix_len;
  if (!*digits)
    return 0;
  guint64 pid = 0;
  for (const char *p = digits; *p; p++)
    {
      if (!g_ascii_isdigit (*p))
        return 0;
      pid = pid * 10 + guint64 (*p - '0');
      if (pid > G_MAXINT32)
        return 0;
    }
  return pid_t (pid);
}

// Only a probe that finds no such process makes a file stale: a process of
// another user answers EPERM and is alive.
static bool process_is_gone (pid_t pid)
{
  return kill (pid, 0) == -1 && errno == ESRCH;
}

std::string swap_files_folder ()
{
  return private_files_folder (swap_path);
}

static void remove_stale_swap_files_in (const std::string &folder)
{
  if (folder.empty ())
    return;
  DIR *dir = opendir (folder.c_str ());
  if (!dir)
    return;

  const uid_t me = geteuid ();
  while (const dirent *entry = readdir (dir))
    {
      pid_t pid = swap_file_pid (entry->d_name);
      if (pid <= 0 || !process_is_gone (pid))
        continue;
      std::string path = folder + "/" + entry->d_name;
      struct stat st;
      if (lstat (path.c_str (), &st) == 0 && S_ISREG (st.st_mode) && st.st_uid == me)
        unlink (path.c_str ());
    }
  closedir (dir);
}

void remove_stale_swap_files ()
{
  remove_stale_swap_files_in (swap_files_folder ());
}

void swap_files_init ()
{
  if (!swap_path)
    swap_path = g_strdup (g_get_tmp_dir ());

  // One look-up: a fresh private folder is made at most once.
  std::string folder = swap_files_folder ();
  remove_stale_swap_files_in (folder);
  // Without a private folder the file still goes where it was asked for;
  // it is created exclusively, so nothing planted there is used.
  if (folder.empty ())
    folder = swap_path;
  char *filename = g_strdup_printf ("%s/veskswap.%lu", folder.c_str (), (unsigned long) getpid ());
  tile_swap_add (filename, nullptr, nullptr);
  g_free (filename);
}
