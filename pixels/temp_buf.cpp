// Temporary and mask buffers, and their parking files.

#include "pixels/temp_buf.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "platform/private_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The one parked buffer whose pixels are still in memory.
TempBuf *cached_in_memory = nullptr;
// Numbers the parking files of this process.
int swap_index = 0;
// The serial of the buffer made last.
guint64 last_serial = 0;

// Worked out from the current fields, so whatever depends on the old size, such as reading a
// parking file back, must happen before width, height or bytes change. The factors are widened
// first to keep the product out of int arithmetic.
std::size_t buffer_size (const TempBuf *buf)
{
  return std::size_t (buf->width) * std::size_t (buf->height) * std::size_t (buf->bytes);
}

// The runtime's text for the last system error, after `what`.
void print_system_error (const char *what, int error)
{
  std::fprintf (stderr, "%s: %s\n", what, g_strerror (error));
}

// Writes the pixels to a new parking file.  On success the pixels are
// freed and the name kept; otherwise the buffer keeps them.
void temp_buf_write_to_disk (TempBuf *buf)
{
  const std::string folder = private_files_folder (temp_path);
  if (folder.empty ())
    return;   // reported; the pixels stay in memory
  // The process id and a counter that also advances on failure keep names apart between running
  // processes and within this one.
  gchar *filename = g_strdup_printf ("%s/vesk%d.%d", folder.c_str (), int (getpid ()),
                                     swap_index++);

  int fd = private_file_create (filename);
  if (fd < 0)
    {
      // Saved at once, because lstat may overwrite errno.
      const int error = errno;
      struct stat st;
      if (lstat (filename, &st) == 0 && S_ISDIR (st.st_mode))
        g_message (_("Error in temp buf caching: \"%s\" is a directory (cannot overwrite)"),
                   filename);
      else
        {
          // Nothing of ours is there to delete.
          print_system_error ("Error in temp buf caching", error);
          g_message (_("Cannot write \"%s\""), filename);
        }
      g_free (filename);
      return;
    }

  const std::size_t size = buffer_size (buf);
  std::size_t done = 0;
  while (done < size)
    {
      // A write may take fewer bytes than asked, so the loop resumes at done; an interrupted one
      // is simply repeated.
      ssize_t n = private_file_pwrite (fd, buf->data + done, size - done, off_t (done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      done += std::size_t (n);
    }
  if (done < size)
    {
      // A write of 0 bytes need not set errno; if it is 0, a full disk is reported.
      print_system_error ("Write error on temp buf", errno ? errno : ENOSPC);
      close (fd);
      unlink (filename);
      g_message (_("Cannot write \"%s\""), filename);
      g_free (filename);
      return;
    }
  close (fd);

  // Freed only now that every byte has been written. The buffer takes over filename, and null data
  // with a name set marks pixels that live on disk.
  g_free (buf->data);
  buf->data = nullptr;
  buf->filename = filename;
}

// Reads a parking file back into new pixels, deleting the file.  A file of
// any other size than the buffer's is not ours as we wrote it: it is
// refused like a lost one.  FALSE when nothing could be read.
bool temp_buf_read_from_disk (TempBuf *buf)
{
  // The caller must have allocated buf->data at this size already. On failure it may be partly
  // filled, and the caller blanks it.
  const std::size_t size = buffer_size (buf);
  int fd = private_file_open (buf->filename, O_RDONLY);
  if (fd < 0)
    {
      print_system_error ("Error in temp buf caching", errno);
      return false;
    }

  bool ok = false;
  struct stat st;
  if (fstat (fd, &st) == 0 && std::size_t (st.st_size) == size)
    {
      std::size_t done = 0;
      while (done < size)
        {
          ssize_t n = private_file_pread (fd, buf->data + done, size - done, off_t (done));
          if (n < 0 && errno == EINTR)
            continue;
          if (n <= 0)
            break;
          done += std::size_t (n);
        }
      ok = done == size;
      if (!ok)
        print_system_error ("Read error on temp buf", errno ? errno : EIO);
    }
  else
    std::fprintf (stderr, "Read error on temp buf: %s is not the size it was written with\n",
                  buf->filename);
  close (fd);
  unlink (buf->filename);
  return ok;
}

} // namespace

// Without a colour the pixels are left uninitialised. Otherwise colour must hold `bytes` values.
// The zeroed struct starts out unparked and without a file name.
TempBuf *temp_buf_new (int width, int height, int bytes, int x, int y, const guchar *colour)
{
  vesk_return_val_if_fail (width > 0 && height > 0, nullptr);
  vesk_return_val_if_fail (bytes >= 1 && bytes <= 4, nullptr);

  TempBuf *buf = g_new0 (TempBuf, 1);
  buf->serial = ++last_serial;
  buf->bytes = bytes;
  buf->width = width;
  buf->height = height;
  buf->x = x;
  buf->y = y;
  buf->data = static_cast<guchar *> (g_malloc (buffer_size (buf)));
  if (!colour)
    return buf;

  // Equal bytes allow a single memset, as for 7, 7, 7. Two-byte pixels take the general path even
  // when their bytes match.
  bool uniform = bytes == 1
                 || ((bytes == 3 || bytes == 4)
                     && std::all_of (colour, colour + bytes, [&] (guchar c) { return c == colour[0]; }));
  if (uniform)
    std::memset (buf->data, colour[0], buffer_size (buf));
  else
    {
      // Fills the first row pixel by pixel, then copies that row to the others.
      const std::size_t row = std::size_t (width) * bytes;
      for (int i = 0; i < width; i++)
        std::memcpy (buf->data + std::size_t (i) * bytes, colour, std::size_t (bytes));
      for (int j = 1; j < height; j++)
        std::memcpy (buf->data + std::size_t (j) * row, buf->data, row);
    }
  return buf;
}

// Changes the shape, not the picture: existing bytes are neither moved nor scaled to the new
// layout, and any added ones are uninitialised. Invalid sizes leave the buffer as it was.
TempBuf *temp_buf_resize (TempBuf *buf, int bytes, int x, int y, int width, int height)
{
  if (!buf)
    return temp_buf_new (width, height, bytes, x, y, nullptr);
  vesk_return_val_if_fail (width > 0 && height > 0 && bytes >= 1 && bytes <= 4, buf);

  const std::size_t size = std::size_t (width) * std::size_t (height) * std::size_t (bytes);
  // A buffer of unchanged size may stay parked, since its file still has the right length: 100 ×
  // 50 and 50 × 100 at 3 bytes are both 15000.
  if (size != buffer_size (buf))
    {
      // Brings the pixels back while the fields still describe the old size, against which the
      // file is checked.
      temp_buf_unswap (buf);
      buf->data = static_cast<guchar *> (g_realloc (buf->data, size));
    }
  buf->x = x;
  buf->y = y;
  buf->width = width;
  buf->height = height;
  buf->bytes = bytes;
  buf->serial = ++last_serial;
  return buf;
}

// Unparks both buffers. Besides equal byte counts it converts only 4 to 2 and 2 to 4; other pairs
// get a message and leave dest's pixels alone. dest also comes back unchanged when the dimensions
// differ.
TempBuf *temp_buf_copy (TempBuf *src, TempBuf *dest)
{
  if (!src)
    {
      g_message ("trying to copy a temp buf which is NULL.");
      return dest;
    }
  if (!dest)
    dest = temp_buf_new (src->width, src->height, src->bytes, 0, 0, nullptr);
  if (src->width != dest->width || src->height != dest->height)
    {
      g_message ("In temp_buf_copy, the widths or heights don't match.");
      return dest;
    }

  const std::size_t pixels = std::size_t (src->width) * std::size_t (src->height);
  const guchar *s = temp_buf_data (src);
  guchar *d = temp_buf_data (dest);
  if (src->bytes == dest->bytes)
    std::memcpy (d, s, buffer_size (src));
  else if (src->bytes == 4 && dest->bytes == 2)
    for (std::size_t i = 0; i < pixels; i++, s += 4, d += 2)
      {
        // Grey by the luminance weights, in single precision; alpha kept.
        d[0] = guchar (int (0.001f + 0.30f * s[0] + 0.59f * s[1] + 0.11f * s[2]));
        d[1] = s[3];
      }
  else if (src->bytes == 2 && dest->bytes == 4)
    for (std::size_t i = 0; i < pixels; i++, s += 2, d += 4)
      {
        d[0] = d[1] = d[2] = s[0];
        d[3] = s[1];
      }
  else
    g_message (_("Cannot convert from indexed color."));
  return dest;
}

// Copies the part of the area that lies inside src, placing it `border` pixels in from dest's left
// and top. A new dest gets a zeroed border all round; a given one keeps its pixels outside the
// copied part.
TempBuf *temp_buf_copy_area (TempBuf *src, TempBuf *dest, int x, int y, int width, int height,
                             int border)
{
  if (!src)
    {
      g_message ("trying to copy a temp buf which is NULL.");
      return dest;
    }
  vesk_return_val_if_fail (border >= 0, dest);

  // For a src 10 wide, x -2 and width 5 give x1 0 and x2 3, so three columns are copied.
  const int x1 = std::clamp (x, 0, src->width);
  const int y1 = std::clamp (y, 0, src->height);
  const int x2 = std::clamp (x + width, 0, src->width);
  const int y2 = std::clamp (y + height, 0, src->height);
  if (x2 - x1 <= 0 || y2 - y1 <= 0)
    return dest;

  if (!dest)
    {
      const guchar zero[4] = { 0, 0, 0, 0 };
      dest = temp_buf_new (x2 - x1 + 2 * border, y2 - y1 + 2 * border, src->bytes,
                           x1 - border, y1 - border, zero);
    }
  else if (dest->bytes != src->bytes)
    {
      g_message ("In temp_buf_copy_area, the widths or heights or bytes don't match.");
      return dest;
    }
  // Keeps the copied pixels at their place in src's coordinates: with src->x 20, x1 4 and border
  // 1, dest->x is 23 and its column 1 lies at 24. This replaces the position given to
  // temp_buf_new.
  dest->x = src->x + x1 - border;
  dest->y = src->y + y1 - border;

  // A given dest may be smaller than the area: what falls outside is left
  // out rather than written past its end.
  const int w = std::min (x2 - x1, dest->width - border);
  const int h = std::min (y2 - y1, dest->height - border);
  if (w <= 0 || h <= 0)
    return dest;

  PixelRegion srcPR, destPR;
  const int bytes = src->bytes;
  // The pointer already stands on the first pixel to copy: at width 10, x1 4, y1 2 and 3 bytes it
  // is 72 bytes in.
  pixel_region_init_data (&srcPR, temp_buf_data (src) + (std::size_t (y1) * src->width + x1) * bytes,
                          bytes, src->width * bytes, x1, y1, w, h);
  pixel_region_init_data (&destPR,
                          temp_buf_data (dest)
                            + (std::size_t (border) * dest->width + border) * bytes,
                          bytes, dest->width * bytes, border, border, w, h);
  copy_region (&srcPR, &destPR);
  return dest;
}

void temp_buf_free (TempBuf *buf)
{
  if (!buf)
    return;
  // Must come before the struct is freed, or cached_in_memory could keep pointing at it and a
  // parking file would be left behind.
  if (buf->swapped)
    temp_buf_swap_free (buf);
  g_free (buf->data);
  g_free (buf->filename);
  g_free (buf);
}

// Unparks the buffer if need be, so the pointer holds only until the buffer is parked again,
// resized or freed.
guchar *temp_buf_data (TempBuf *buf)
{
  vesk_return_val_if_fail (buf != nullptr, nullptr);
  if (buf->swapped)
    temp_buf_unswap (buf);
  return buf->data;
}

MaskBuf *mask_buf_new (int width, int height)
{
  const guchar zero = 0;
  return temp_buf_new (width, height, 1, 0, 0, &zero);
}

void mask_buf_free (MaskBuf *mask)
{
  temp_buf_free (mask);
}

guchar *mask_buf_data (MaskBuf *mask)
{
  return temp_buf_data (mask);
}

// Unless memory is to be spared, the newest parked buffer stays in memory and pushes the one
// before it out to disk: parking A writes nothing, parking B then writes A. If a write fails, the
// buffer counts as parked but still has its data.
void temp_buf_swap (TempBuf *buf)
{
  if (!buf || buf->swapped)
    return;
  buf->swapped = TRUE;

  if (!stingy_memory_use)
    {
      TempBuf *previous = cached_in_memory;
      cached_in_memory = buf;
      if (previous)
        temp_buf_write_to_disk (previous);
    }
  else
    temp_buf_write_to_disk (buf);
}

void temp_buf_unswap (TempBuf *buf)
{
  if (!buf || !buf->swapped)
    return;
  buf->swapped = FALSE;

  // The slot must be emptied, or the next buffer parked would push this one's pixels to disk while
  // they are in use.
  if (buf == cached_in_memory)
    {
      cached_in_memory = nullptr;
      return;
    }
  // Its file could not be written: the pixels never left.
  if (buf->data)
    return;

  buf->data = static_cast<guchar *> (g_malloc (buffer_size (buf)));
  if (!buf->filename || !temp_buf_read_from_disk (buf))
    {
      // What was there is gone; show blank pixels rather than garbage.
      std::memset (buf->data, 0, buffer_size (buf));
      g_message (_("Error in temp buf caching: information swapped to disk was lost!"));
    }
  // The name is dropped whether or not the pixels came back, so the next parking starts with a new
  // file.
  g_free (buf->filename);
  buf->filename = nullptr;
}

// Ends the parking without reading anything back. Pixels still in memory stay with the buffer; one
// that was written out is left with null data.
void temp_buf_swap_free (TempBuf *buf)
{
  if (!buf || !buf->swapped)
    return;
  buf->swapped = FALSE;

  if (buf == cached_in_memory)
    cached_in_memory = nullptr;
  else if (buf->filename)
    unlink (buf->filename);
  else if (!buf->data)
    g_message ("Error in temp buf disk swapping: information swapped to disk was lost!");
  g_free (buf->filename);
  buf->filename = nullptr;
}

// Empties the slot but frees no pixels: the buffer keeps them and counts as unparked again.
// Buffers already on disk are not touched.
void temp_buf_cache_free ()
{
  if (cached_in_memory)
    {
      cached_in_memory->swapped = FALSE;
      cached_in_memory = nullptr;
    }
}
