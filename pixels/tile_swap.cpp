// The swap table and the default swap file: slots, gaps and truncation.

#include "pixels/tile_swap.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "pixels/tile.h"
#include "platform/private_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

// Moves tile pixels between memory and swap files. A tile carries the number of its file and the
// offset of its slot; each request finds the file, opens it when needed and passes a command to
// the file's swap function. The default function takes slots from a sorted list of gaps, extends
// the logical end when none fits, and gives a free tail back to the disk. Files beyond the limit
// on open ones are closed and reopened on demand. Callers learn of a failed transfer from the tile
// itself: after a failed write it still counts as dirty or has no slot.
constexpr std::size_t max_open_swap_files = 16;
// The logical end of a default swap file grows in steps of this size.
constexpr std::int64_t swap_file_grow = 262144;

// Owned by swap_files; open_swap_files only borrows the pointers of those with an open descriptor.
struct SwapFile
{
  std::string filename;
  int swap_num;
  SwapFunc swap_func;
  // For a default file this is a DefaultSwap that is freed with the record; otherwise it belongs
  // to whoever added the file.
  gpointer user_data;
  int fd;                    // -1 while closed
  bool made;                 // the file was created; reopen it, never recreate
  dev_t dev;
  ino_t ino;
};

// user_data of a default swap file.
struct DefaultSwap
{
  // The logical end in here moves ahead in large steps as slots are handed out, whereas disk_size
  // follows completed writes.
  DefSwapFile info;
  std::int64_t disk_size;    // how far the file on disk extends
};

std::vector<SwapFile *> swap_files;
// In order of opening, so the front is the file that has been open longest.
std::deque<SwapFile *> open_swap_files;
// Numbers start at 1 and are not reused after a removal. The first file added thus gets 1, the
// number tile_init gives every new tile.
int next_swap_num = 1;

// Each kind of failure is shown once per streak; a success re-arms it.
bool open_error_shown = false;
bool read_error_shown = false;
bool write_error_shown = false;

gboolean tile_swap_default (int fd, Tile *tile, int cmd, gpointer user_data);

SwapFile *tile_swap_find (int swap_num)
{
  for (SwapFile *file : swap_files)
    if (file->swap_num == swap_num)
      return file;
  return nullptr;
}

// Harmless on a file that is already closed. The record stays usable, since the next command finds
// the descriptor at -1 and opens the file again.
void tile_swap_close (SwapFile *file)
{
  if (file->fd >= 0)
    close (file->fd);
  file->fd = -1;
  auto it = std::find (open_swap_files.begin (), open_swap_files.end (), file);
  if (it != open_swap_files.end ())
    open_swap_files.erase (it);
}

void tile_swap_open (SwapFile *file)
{
  // Makes room before opening, so that the list never grows past the limit.
  if (open_swap_files.size () >= max_open_swap_files)
    tile_swap_close (open_swap_files.front ());

  int fd;
  if (!file->made)
    fd = private_file_create (file->filename.c_str ());
  else
    {
      // The file was closed to stay within the limit; it must be the one we
      // made, not something put in its place meanwhile.
      fd = private_file_open (file->filename.c_str (), O_RDWR);
      struct stat st;
      if (fd >= 0 && (fstat (fd, &st) != 0 || st.st_dev != file->dev || st.st_ino != file->ino))
        {
          close (fd);
          fd = -1;
        }
    }

  if (fd < 0)
    {
      if (!open_error_shown)
        g_message (_("unable to open swap file...BAD THINGS WILL HAPPEN SOON"));
      open_error_shown = true;
      return;
    }
  open_error_shown = false;

  struct stat st;
  // The identity is recorded only at creation; a reopened file has just been compared with it.
  if (!file->made && fstat (fd, &st) == 0)
    {
      file->dev = st.st_dev;
      file->ino = st.st_ino;
    }
  file->made = true;
  file->fd = fd;
  open_swap_files.push_back (file);
}

void tile_swap_command (Tile *tile, int command)
{
  // Runs the command again as long as the swap function answers TRUE. The file is looked up anew
  // each round, so a function may change the tile's swap_num and have the next file take over.
  for (;;)
    {
      SwapFile *file = tile_swap_find (tile->swap_num);
      if (!file)
        {
          g_warning ("could not find swap file for tile");
          return;
        }
      if (file->fd == -1)
        {
          tile_swap_open (file);
          if (file->fd == -1)
            return;
        }
      if (!file->swap_func (file->fd, tile, command, file->user_data))
        return;
    }
}

// Takes the first gap that is large enough, else extends the logical end. In an empty file a
// 4-byte tile needs 16384 bytes: it gets offset 0, the end becomes 262144 and the gap 16384 to
// 262144 remains, from which the next such tile gets 16384.
std::int64_t tile_swap_find_offset (DefSwapFile *def, std::int64_t bytes)
{
  std::vector<Gap> &gaps = def->gaps;
  for (auto it = gaps.begin (); it != gaps.end (); ++it)
    if (it->end - it->start >= bytes)
      {
        std::int64_t offset = it->start;
        it->start += bytes;
        // An empty gap must not stay in the list.
        if (it->start == it->end)
          gaps.erase (it);
        return offset;
      }

  std::int64_t offset = def->swap_file_end;
  // The rest of the new stretch lies behind all other gaps, so appending it keeps the list in
  // ascending order, which tile_swap_default_delete relies on. An older gap too small for this
  // slot stays for smaller tiles.
  def->swap_file_end += swap_file_grow;
  if (offset + bytes < def->swap_file_end)
    gaps.push_back (Gap{ offset + bytes, def->swap_file_end });
  return offset;
}

void tile_swap_default_in (DefaultSwap *def, int fd, Tile *tile)
{
  (void) def;
  // Pixels in memory may be newer than the slot and must not be overwritten.
  if (tile->data)
    return;
  tile_alloc (tile);

  const int size = tile_size (tile);
  int done = 0;
  // A read may return fewer bytes than asked for, so it goes on from where the last one stopped
  // until the tile is full.
  while (done < size)
    {
      ssize_t n = private_file_pread (fd, tile->data + done, size - done,
                                      off_t (tile->swap_offset + done));
      if (n < 0 && (errno == EAGAIN || errno == EINTR))
        continue;
      // A result of 0 means the file ends before the tile does; it counts as a failure, since
      // repeating the read would not get further.
      if (n <= 0)
        {
          if (!read_error_shown)
            g_message (_("unable to read tile data from disk: %d/%d ( %d ) bytes read"),
                       int (n), n < 0 ? errno : 0, size - done);
          read_error_shown = true;
          // What the slot held is lost; show nothing rather than garbage.
          std::memset (tile->data, 0, size);
          return;
        }
      done += int (n);
    }
  read_error_shown = false;
}

void tile_swap_default_out (DefaultSwap *def, int fd, Tile *tile)
{
  // A slot has room for a full tile even when an edge tile fills less: 22×64 pixels of 4 bytes
  // write 5632 bytes into a slot of 16384. Deletion works out the same size from bpp alone, so the
  // two must agree.
  const std::int64_t slot_size = std::int64_t (tile->bpp) * TILE_WIDTH * TILE_HEIGHT;
  // A tile that already has a slot is rewritten in place.
  if (tile->swap_offset == -1)
    tile->swap_offset = tile_swap_find_offset (&def->info, slot_size);

  const int size = tile_size (tile);
  int done = 0;
  while (done < size)
    {
      ssize_t n = private_file_pwrite (fd, tile->data + done, size - done,
                                       off_t (tile->swap_offset + done));
      if (n < 0 && (errno == EAGAIN || errno == EINTR))
        continue;
      if (n <= 0)
        {
          if (!write_error_shown)
            g_message (_("unable to write tile data to disk: %d ( %d ) bytes written"),
                       int (n), size - done);
          write_error_shown = true;
          // The slot does not hold the pixels: they must stay in memory.
          tile->dirty = TRUE;
          return;
        }
      done += int (n);
    }
  write_error_shown = false;
  // Reached only when all bytes are written. Clearing the dirty flag is what lets the cache free
  // the pixels, so it must not happen earlier.
  def->disk_size = std::max (def->disk_size, tile->swap_offset + size);
  tile->dirty = FALSE;
}

// Returns the slot to the gap list, which is kept ascending with touching gaps merged, and then
// cuts a free tail off the file. With one 4-byte tile at 0 and a gap from 16384 to 262144,
// deleting the tile grows the gap to start at 0; it reaches the end, so the end becomes 0 and the
// list is empty.
void tile_swap_default_delete (DefaultSwap *def, int fd, Tile *tile)
{
  if (tile->swap_offset == -1)
    return;
  const std::int64_t start = tile->swap_offset;
  const std::int64_t end = start + std::int64_t (tile->bpp) * TILE_WIDTH * TILE_HEIGHT;
  tile->swap_offset = -1;

  std::vector<Gap> &gaps = def->info.gaps;
  if (gaps.empty ())
    gaps.push_back (Gap{ start, end });
  else
    for (std::size_t i = 0; i < gaps.size (); i++)
      {
        // The slot ends where this gap begins, so the gap grows downwards.
        if (end == gaps[i].start)
          {
            gaps[i].start = start;
            if (i > 0 && gaps[i - 1].end == start)
              {
                gaps[i - 1].end = gaps[i].end;
                gaps.erase (gaps.begin () + i);
              }
            break;
          }
        // The slot begins where this gap ends, so the gap grows upwards; if it now touches the
        // following gap, the two become one.
        if (start == gaps[i].end)
          {
            gaps[i].end = end;
            if (i + 1 < gaps.size () && gaps[i + 1].start == end)
              {
                gaps[i + 1].start = gaps[i].start;
                gaps.erase (gaps.begin () + i);
              }
            break;
          }
        // The first gap that lies wholly behind the slot marks its place in the order.
        if (end < gaps[i].start)
          {
            gaps.insert (gaps.begin () + i, Gap{ start, end });
            break;
          }
        // The slot lies behind every gap and touches none.
        if (i == gaps.size () - 1)
          {
            gaps.push_back (Gap{ start, end });
            break;
          }
      }

  // Every path above leaves at least one gap, so back() is valid. Because touching gaps are
  // merged, removing the last one takes the whole free tail.
  if (gaps.back ().end == def->info.swap_file_end)
    {
      def->info.swap_file_end = gaps.back ().start;
      gaps.pop_back ();
      // Slots handed out but not yet written may leave the file shorter than the logical end; then
      // there is nothing to cut.
      if (def->disk_size > def->info.swap_file_end)
        {
          // A tail that cannot be given back only wastes disk space.
          if (ftruncate (fd, off_t (def->info.swap_file_end)) == 0)
            def->disk_size = def->info.swap_file_end;
        }
    }
}

// Answers FALSE for every command, which ends the loop in tile_swap_command after one round.
gboolean tile_swap_default (int fd, Tile *tile, int cmd, gpointer user_data)
{
  DefaultSwap *def = static_cast<DefaultSwap *> (user_data);
  switch (cmd)
    {
    case SWAP_IN:
      tile_swap_default_in (def, fd, tile);
      break;
    case SWAP_IN_ASYNC:
      // Only advises the kernel to read the slot ahead; the tile gets no pixels until SWAP_IN.
      posix_fadvise (fd, off_t (tile->swap_offset), tile_size (tile), POSIX_FADV_WILLNEED);
      break;
    case SWAP_OUT:
      tile_swap_default_out (def, fd, tile);
      break;
    case SWAP_DELETE:
      tile_swap_default_delete (def, fd, tile);
      break;
    case SWAP_COMPRESS:
      g_warning ("tile_swap_default: SWAP_COMPRESS: UNFINISHED");
      break;
    }
  return FALSE;
}

// The caller must take the record out of swap_files itself, as only the list of open files is
// updated here.
void tile_swap_free (SwapFile *file)
{
  tile_swap_close (file);
  if (file->swap_func == tile_swap_default)
    delete static_cast<DefaultSwap *> (file->user_data);
  delete file;
}

} // namespace

// Only registers the file; it is created on disk by the first command that needs it. Without a
// swap function the default one is used, with an empty slot table, and the user_data passed in is
// ignored.
int tile_swap_add (const char *filename, SwapFunc swap_func, gpointer user_data)
{
  vesk_return_val_if_fail (filename != nullptr, -1);

  SwapFile *file = new SwapFile;
  file->filename = filename;
  file->swap_num = next_swap_num++;
  if (swap_func)
    {
      file->swap_func = swap_func;
      file->user_data = user_data;
    }
  else
    {
      file->swap_func = tile_swap_default;
      file->user_data = new DefaultSwap{ DefSwapFile{ {}, 0 }, 0 };
    }
  file->fd = -1;
  file->made = false;
  file->dev = 0;
  file->ino = 0;
  swap_files.push_back (file);
  return file->swap_num;
}

void tile_swap_remove (int swap_num)
{
  SwapFile *file = tile_swap_find (swap_num);
  if (!file)
    return;
  // Off the list first, so that no lookup can find the freed record. A tile still naming this
  // number then gets a warning and, when swapped in from a slot, zeroed pixels.
  swap_files.erase (std::find (swap_files.begin (), swap_files.end (), file));
  tile_swap_free (file);
}

// Leaves the tile with a data block in every case. Without a slot its contents are undefined, and
// tile_lock goes on to validate the tile if it is invalid.
void tile_swap_in (Tile *tile)
{
  if (tile->swap_offset == -1)
    {
      tile_alloc (tile);
      return;
    }
  tile_swap_command (tile, SWAP_IN);
  if (!tile->data)
    {
      // The swap file is gone or cannot be opened (already reported).
      tile_alloc (tile);
      std::memset (tile->data, 0, tile_size (tile));
    }
}

void tile_swap_in_async (Tile *tile)
{
  if (tile->swap_offset != -1)
    tile_swap_command (tile, SWAP_IN_ASYNC);
}

// Reports nothing back: callers must check the dirty flag and the slot afterwards before they free
// the pixels.
void tile_swap_out (Tile *tile)
{
  tile_swap_command (tile, SWAP_OUT);
}

void tile_swap_delete (Tile *tile)
{
  tile_swap_command (tile, SWAP_DELETE);
}

void tile_swap_compress ()
{
  SwapFile *file = tile_swap_find (1);
  if (!file)
    return;
  if (file->fd == -1)
    tile_swap_open (file);
  if (file->fd != -1)
    file->swap_func (file->fd, nullptr, SWAP_COMPRESS, file->user_data);
}

// Warns when tile locks and releases do not balance or slots are still in use, then closes and
// unlinks the default files that were created. Files with their own swap function are not
// unlinked, but their records are freed too.
void tile_swap_exit ()
{
  for (SwapFile *file : swap_files)
    {
      if (tile_lock_balance () != 0)
        g_warning ("tile ref count balance: %d\n", tile_lock_balance ());
      if (file->swap_func != tile_swap_default)
        continue;
      const DefSwapFile &def = static_cast<DefaultSwap *> (file->user_data)->info;
      // The end returns to 0 once every slot is given back, so any other value means that tiles
      // still hold slots.
      if (def.swap_file_end != 0)
        {
          g_warning ("swap file not empty: \"%s\"\n", file->filename.c_str ());
          for (const Gap &gap : def.gaps)
            std::printf ("  %6ld - %6ld\n", long (gap.start), long (gap.end));
          std::fflush (stdout);
        }
      tile_swap_close (file);
      if (file->made)
        unlink (file->filename.c_str ());
    }
  // A separate pass, because the loop above still reads the records it walks over.
  for (SwapFile *file : swap_files)
    tile_swap_free (file);
  swap_files.clear ();
}

// The result points into the file's own record and is valid only until that file is removed or
// tile_swap_exit runs.
const DefSwapFile *tile_swap_default_info (int swap_num)
{
  SwapFile *file = tile_swap_find (swap_num);
  if (!file || file->swap_func != tile_swap_default)
    return nullptr;
  return &static_cast<DefaultSwap *> (file->user_data)->info;
}
