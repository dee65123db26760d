// The tile swap file at start-up: stale files and swap file 1.

#include "app/swap_files.h"
#include "config/settings.h"
#include "pixels/tile.h"
#include "pixels/tile_swap.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

// The ID of a process that has just ended.
pid_t ended_process ()
{
  // The child leaves through _exit, which skips the test program's exit handlers. The parent must
  // reap it, because an ended process that nobody has waited for still holds its ID.
  pid_t pid = fork ();
  if (pid == 0)
    _exit (0);
  waitpid (pid, nullptr, 0);
  return pid;
}

// Replaces the global swap_path for one scope; the destructor puts the old pointer back even when
// an ASSERT leaves the test early.
struct SwapPathSetting
{
  explicit SwapPathSetting (const std::string &path)
  {
    saved = swap_path;
    swap_path = g_strdup (path.c_str ());
  }
  ~SwapPathSetting ()
  {
    g_free (swap_path);
    swap_path = saved;
  }
  char *saved;
};

TEST (SwapFiles, OnlyRegularFilesOfEndedRunsAreRemoved)
{
  vesk_test::TempDir dir;
  SwapPathSetting setting (dir.path ());
  const std::string dead = std::to_string (ended_process ());
  const std::string alive = std::to_string (getpid ());

  // Only "veskswap." followed by nothing but the digits of an ended process qualifies. A sign, a
  // trailing letter, no digits at all or a number beyond 64 bits keeps the file, and process 1 is
  // always running.
  struct Entry
  {
    std::string name;
    char kind;                 // 'f' file, 'l' link, 'd' folder
    bool stays;
  } entries[] = {
    { "veskswap." + dead, 'f', false },
    { "veskswap." + alive, 'f', true },
    { "veskswap" + dead, 'f', true },
    { "veskswap." + dead + "x", 'f', true },
    { "veskswap.", 'f', true },
    { "veskswap.+" + dead, 'f', true },
    { "veskswap.99999999999999999999", 'f', true },
    { "other.txt", 'f', true },
    { "veskswap.1", 'f', true },
  };
  for (const Entry &e : entries)
    dir.write (e.name, "tile data");
  // Names of ended runs that are not regular files.
  const std::string target = dir.write ("target", "keep");
  // The link and the folder carry numbers of ended processes too, so only their file type can save
  // them.
  std::string link = dir.file ("veskswap." + std::to_string (ended_process ()));
  ASSERT_EQ (symlink (target.c_str (), link.c_str ()), 0);
  std::string folder = dir.file ("veskswap." + std::to_string (ended_process ()));
  ASSERT_EQ (mkdir (folder.c_str (), 0700), 0);

  remove_stale_swap_files ();
  for (const Entry &e : entries)
    EXPECT_EQ (std::filesystem::exists (dir.file (e.name)), e.stays) << e.name;
  EXPECT_TRUE (std::filesystem::is_symlink (link));
  EXPECT_TRUE (std::filesystem::is_directory (folder));
  EXPECT_EQ (vesk_test::read_file (target), "keep");
}

TEST (SwapFiles, AnUnreadableFolderIsSkipped)
{
  vesk_test::TempDir dir;
  // The folder is never created; the call merely has to return, and no particular message is asked
  // for.
  SwapPathSetting setting (dir.file ("missing"));
  vesk_test::LogCapture log;
  remove_stale_swap_files ();
}

TEST (SwapFiles, StartUpRegistersSwapFileOneInAPrivateFolder)
{
  vesk_test::TempDir dir;
  // Sticky and writable by everyone, like a shared temporary folder, so swap files belong in the
  // subfolder named after the effective user ID.
  chmod (dir.path ().c_str (), 01777);
  SwapPathSetting setting (dir.path ());
  const std::string own = dir.path () + "/vesk-" + std::to_string (geteuid ());
  ASSERT_EQ (mkdir (own.c_str (), 0700), 0);
  const std::string stale = own + "/veskswap." + std::to_string (ended_process ());
  vesk_test::TempDir scratch;
  std::filesystem::copy_file (scratch.write ("x", "old"), stale);

  swap_files_init ();
  // Start-up clears stale files from the private subfolder, not just from swap_path itself.
  EXPECT_FALSE (std::filesystem::exists (stale));
  ASSERT_NE (tile_swap_default_info (1), nullptr);

  Tile *tile = new Tile;
  tile_init (tile, 4);
  tile_alloc (tile);
  std::memset (tile->data, 9, tile_size (tile));
  tile_swap_out (tile);
  const std::string file = own + "/veskswap." + std::to_string (getpid ());
  struct stat st;
  // lstat does not follow links, so a link under this name would not pass for the file.
  ASSERT_EQ (lstat (file.c_str (), &st), 0);
  EXPECT_EQ (st.st_mode & 0777, 0600u);
  EXPECT_EQ (st.st_size, 16384);
  tile_destroy (tile);

  tile_swap_exit ();
  EXPECT_FALSE (std::filesystem::exists (file)) << "deleted at exit";
}

} // namespace
