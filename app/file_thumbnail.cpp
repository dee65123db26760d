// Thumbnail files: their names, sizes, pixel packing, writer and reader.

#include "app/file_thumbnail.h"

#include "config/vesk_check.h"
#include "model/image_enums.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/temp_buf.h"
#include "platform/regular_file.h"

#include <glib/gstdio.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

// Turns a small preview of an image into a packed one-byte-per-pixel file and reads such files
// back. For saving, file_make_thumbnail_preview supplies a preview of the right size, and
// file_save_thumbnail writes the header, lets one of the two encoders pack the pixels, and renames
// a finished temporary file into place. For loading, file_load_thumbnail opens the file and
// file_read_thumbnail checks the header before it allocates anything. The pixels come back still
// packed; file_thumbnail_unpack turns one of them into RGB. The packing, the unpacking and the
// error helpers share the same level arithmetic and must change together.
static constexpr char thumbnail_folder[] = ".xvpics";
// The reader compares against this and info_prefix, while the writer spells both out in its format
// string, so a change has to be made in both places.
static constexpr char thumbnail_magic[] = "P7 332";
static constexpr char info_prefix[] = "#IMGINFO:";
// The composite preview of the whole image.
static constexpr int THUMBNAIL_PREVIEW_CHANNEL = 3;
// Header lines longer than this are cut; the rest of the line is dropped.
static constexpr int THUMBNAIL_LINE_MAX = 198;

// Carried errors can push a component out of range: 250 + 31 is 281, whose red level 281 / 32 = 8
// would no longer fit the three bits and would wrap to 0 in the byte.
static int clamp_byte (int value)
{
  return std::clamp (value, 0, 255);
}

// Carried error of a component packed into 3 bits (divisor 32) or 2 bits
// (divisor 64).
static int error_3bit (int value)
{
  // The difference between the value and what file_thumbnail_unpack gives back for its level: 100
  // has level 3, which unpacks to 109, so the error is -9.
  return value - (value / 32) * 255 / 7;
}

static int error_2bit (int value)
{
  // Four levels lie 85 apart: 100 has level 1, which unpacks to 85, so the error is 15.
  return value - (value / 64) * 85;
}

static const char *base_type_text (int base_type)
{
  // The text goes into the "#IMGINFO:" line, which the reader hands on without parsing it.
  switch (base_type)
    {
    case RGB:
      return "RGB";
    case GRAY:
      return "Greyscale";
    case INDEXED:
      return "Indexed";
    default:
      return "(UNKNOWN COLOUR TYPE)";
    }
}

// One header line without its line end, at most THUMBNAIL_LINE_MAX bytes of
// it.  FALSE at the end of the file before any byte of a line.
static bool read_header_line (FILE *fp, std::string &line)
{
  line.clear ();
  int c = std::fgetc (fp);
  if (c == EOF)
    return false;
  // Bytes past the limit are still read, so the next call starts at the next line. A last line
  // without a line end counts as a line too.
  for (; c != EOF && c != '\n'; c = std::fgetc (fp))
    if (line.size () < size_t (THUMBNAIL_LINE_MAX))
      line.push_back (char (c));
  return true;
}

// Up to three decimal numbers of the size line; FALSE unless there are
// three, each within the range of an int.
static bool parse_size_line (const std::string &line, int values[3])
{
  const char *p = line.c_str ();
  for (int i = 0; i < 3; i++)
    {
      // g_ascii_strtoll stops right after a number, so each round starts at the gap before the
      // next one; "80 60 255" gives 80, 60 and 255. Text after the third number is ignored.
      while (*p == ' ' || *p == '\t' || *p == '\r')
        p++;
      char *end = nullptr;
      // The conversion sets errno on overflow but does not clear it on success, so an older ERANGE
      // would be mistaken for a new one.
      errno = 0;
      gint64 value = g_ascii_strtoll (p, &end, 10);
      if (end == p || errno == ERANGE || value < G_MININT || value > G_MAXINT)
        return false;
      values[i] = int (value);
      p = end;
    }
  return true;
}

// A name for a new file in the folder that no other file has; the file is
// open for writing, or -1.
static int create_temporary (int folder_fd, std::string &name)
{
  for (int attempt = 0; attempt < 100; attempt++)
    {
      char *candidate = g_strdup_printf (".vesk-thumbnail-%08x", g_random_int ());
      name = candidate;
      g_free (candidate);
      // O_EXCL makes the call fail if the name exists, even as a link, so no other file is opened
      // by accident. The mode stays private until file_save_thumbnail sets the final one.
      int fd = openat (folder_fd, name.c_str (),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      // Only a name already taken is worth another try; other errors, such as a folder without
      // write permission, would come back for every name.
      if (fd >= 0 || errno != EEXIST)
        return fd;
    }
  return -1;
}

char *file_thumbnail_name (const char *filename)
{
  vesk_return_val_if_fail (filename != nullptr, nullptr);

  // "pics/a.png" becomes "pics/.xvpics/a.png"; a name without a folder gets ".", so "a.png"
  // becomes "./.xvpics/a.png".
  char *folder = g_path_get_dirname (filename);
  char *base = g_path_get_basename (filename);
  char *name = g_build_filename (folder, thumbnail_folder, base, nullptr);
  g_free (base);
  g_free (folder);
  return name;
}

void file_thumbnail_size (int width, int height, int *thumb_width, int *thumb_height)
{
  // At least 1, so the divisions below are never by zero, and 64 bits wide, so the products do not
  // overflow.
  gint64 w = std::max (width, 1), h = std::max (height, 1);
  if (w > THUMBNAIL_MAX_WIDTH || h > THUMBNAIL_MAX_HEIGHT)
    {
      // Compares w / h with 80 / 60 without dividing. A 100 × 200 image gives 6000 < 16000, so the
      // height is the limit and the result is 30 × 60. A 1600 × 1000 image gives 96000 against
      // 80000, so the width is the limit and the result is 80 × 50. A 4000 × 10 image would get
      // height 0, which the last step raises to 1.
      if (w * THUMBNAIL_MAX_HEIGHT < h * THUMBNAIL_MAX_WIDTH)
        {
          w = w * THUMBNAIL_MAX_HEIGHT / h;
          h = THUMBNAIL_MAX_HEIGHT;
        }
      else
        {
          h = h * THUMBNAIL_MAX_WIDTH / w;
          w = THUMBNAIL_MAX_WIDTH;
        }
    }
  *thumb_width = int (std::max<gint64> (w, 1));
  *thumb_height = int (std::max<gint64> (h, 1));
}

// Components must lie in 0..255, or they spill into their neighbours' bits. For 255, 100, 200 the
// levels are 7, 3 and 3, giving 224 + 12 + 3 = 239.
guchar file_thumbnail_pack (int red, int green, int blue)
{
  return guchar ((red / 32) * 32 + (green / 32) * 4 + blue / 64);
}

// The top level of each component gives exactly 255: 239 unpacks to 255, 109, 255.
void file_thumbnail_unpack (guchar packed, guchar rgb[3])
{
  rgb[0] = guchar ((packed / 32) * 255 / 7);
  rgb[1] = guchar (((packed / 4) % 8) * 255 / 7);
  rgb[2] = guchar ((packed % 4) * 85);
}

// The size comes from file_thumbnail_size, so the result passes the size check in
// file_save_thumbnail.
TempBuf *file_make_thumbnail_preview (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  int width, height;
  file_thumbnail_size (image->width, image->height, &width, &height);
  return vesk_image_composite_preview (image, THUMBNAIL_PREVIEW_CHANNEL, width, height);
}

guchar *make_RGBbuf_from_tempbuf (TempBuf *preview, int *width, int *height)
{
  vesk_return_val_if_fail (preview != nullptr, nullptr);

  // Either way alpha is the last byte of a pixel, which is why it is read at bytes - 1 below.
  const int bytes = preview->bytes;
  if (bytes != 2 && bytes != 4)
    {
      g_warning ("UNKNOWN TempBuf width in make_RGBbuf_from_tempbuf()");
      return nullptr;
    }

  const int w = preview->width, h = preview->height;
  const guchar *src = temp_buf_data (preview);
  // Widened before multiplying, so the product is not computed as an int.
  guchar *rgb = g_new (guchar, gsize (w) * h * 3);
  guchar *out = rgb;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++, src += bytes, out += 3)
      {
        // Alpha only chooses between the pixel and the check; the two are never blended.
        if (src[bytes - 1] >= 128)
          {
            out[0] = src[0];
            out[1] = bytes == 4 ? src[1] : src[0];
            out[2] = bytes == 4 ? src[2] : src[0];
          }
        else
          out[0] = out[1] = out[2] = guchar (file_thumbnail_check (x, y));
      }
  *width = w;
  *height = h;
  return rgb;
}

void file_thumbnail_encode_rgba (const guchar *src, int width, int height, guchar *out)
{
  for (int y = 0; y < height; y++)
    {
      // The errors start again at 0 in each row, so a row's bytes depend on that row alone.
      int r_err = 0, g_err = 0, b_err = 0;
      for (int x = 0; x < width; x++, src += 4)
        {
          int r, g, b;
          if (src[3] >= 128)
            r = src[0], g = src[1], b = src[2];
          else
            r = g = b = file_thumbnail_check (x, y);
          r = clamp_byte (r + r_err);
          g = clamp_byte (g + g_err);
          b = clamp_byte (b + b_err);
          *out++ = file_thumbnail_pack (r, g, b);
          // Taken from the clamped value, so a carried error stays within -31..31 for red and
          // green. In a row of plain 100 the red values become 100, 91 and 119, which show as 109,
          // 72 and 109 and so stay near 100 on average.
          r_err = error_3bit (r);
          g_err = error_3bit (g);
          b_err = error_2bit (b);
        }
    }
}

void file_thumbnail_encode_grey (const guchar *src, int width, int height, guchar *out)
{
  for (int y = 0; y < height; y++)
    {
      // Red and green always hold the same value, so they share one error.
      int rg_err = 0, b_err = 0;
      for (int x = 0; x < width; x++, src += 2)
        {
          int value = src[1] >= 128 ? src[0] : file_thumbnail_check (x, y);
          int rg = clamp_byte (value + rg_err);
          // Blue has two bits instead of three, so its error differs: for 100 it is 15 where red
          // and green carry -9.
          int b = clamp_byte (value + b_err);
          *out++ = file_thumbnail_pack (rg, rg, b);
          rg_err = error_3bit (rg);
          b_err = error_2bit (b);
        }
    }
}

gboolean file_save_thumbnail (VeskImage *image, const char *filename, TempBuf *preview)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (filename != nullptr, FALSE);

  struct stat image_stat;
  // Done before anything is created; the size and mode found here go into the header and the
  // thumbnail's permissions.
  if (g_stat (filename, &image_stat) != 0)
    return FALSE;
  vesk_return_val_if_fail (preview != nullptr, FALSE);
  // The packed array below has room for exactly 80 × 60 = 4800 bytes, so a larger preview would
  // overrun it.
  vesk_return_val_if_fail (preview->width >= 1 && preview->width <= THUMBNAIL_MAX_WIDTH
                             && preview->height >= 1
                             && preview->height <= THUMBNAIL_MAX_HEIGHT,
                           FALSE);

  if (image->composite_preview
      && vesk_image_preview_valid (image, THUMBNAIL_PREVIEW_CHANNEL))
    g_debug ("(incidentally, vimage already has a valid preview - %dx%d)",
             image->composite_preview->width, image->composite_preview->height);

  char *base = g_path_get_basename (filename);
  char *parent = g_path_get_dirname (filename);
  char *folder = g_build_filename (parent, thumbnail_folder, nullptr);
  g_free (parent);
  // The base name is later used relative to the folder, so it must be a plain file name;
  // g_path_get_basename gives "." for an empty name and "/" for the root.
  const bool usable_name = std::strcmp (base, ".") != 0 && std::strcmp (base, "..") != 0
                           && std::strchr (base, '/') == nullptr;

  // A folder that cannot be made shows when it is opened.  The folder is
  // opened once and every later step names files relative to it, so a
  // link planted in place of it, or of any file in it, is never followed.
  g_mkdir (folder, 0755);
  int folder_fd = usable_name ? open (folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                              : -1;
  g_free (folder);
  if (folder_fd < 0)
    {
      g_free (base);
      return FALSE;
    }

  std::string temporary;
  int fd = create_temporary (folder_fd, temporary);
  FILE *fp = fd >= 0 ? fdopen (fd, "wb") : nullptr;
  if (!fp)
    {
      // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed here
      // and the new file removed.
      if (fd >= 0)
        {
          close (fd);
          unlinkat (folder_fd, temporary.c_str (), 0);
        }
      close (folder_fd);
      g_free (base);
      return FALSE;
    }

  // This is the size of the image file, not of the thumbnail: a 640 × 480 RGB file of 1000 bytes
  // gets the line "#IMGINFO:640x480 RGB (1000 bytes)".
  const gint64 file_size = image_stat.st_size;
  bool written
    = std::fprintf (fp, "P7 332\n#IMGINFO:%dx%d %s (%" G_GINT64_FORMAT " %s)\n#END_OF_COMMENTS\n%d %d 255\n",
                    image->width, image->height, base_type_text (image->base_type), file_size,
                    file_size == 1 ? "byte" : "bytes", preview->width, preview->height)
      > 0;

  const int base_type = image->base_type;
  // Indexed images go with RGB when their preview has four bytes per pixel, that is, colours
  // rather than palette indices.
  const bool colour = (base_type == RGB || base_type == INDEXED) && preview->bytes == 4;
  const bool grey = base_type == GRAY && preview->bytes == 2;
  if (colour || grey)
    {
      guchar packed[THUMBNAIL_MAX_WIDTH * THUMBNAIL_MAX_HEIGHT];
      const guchar *src = temp_buf_data (preview);
      if (colour)
        file_thumbnail_encode_rgba (src, preview->width, preview->height, packed);
      else
        file_thumbnail_encode_grey (src, preview->width, preview->height, packed);
      const size_t count = size_t (preview->width) * size_t (preview->height);
      // The write stands left of && so that it runs in any case, while an earlier failure still
      // keeps the result false.
      written = std::fwrite (packed, 1, count, fp) == count && written;
    }
  else
    g_warning ("UNKNOWN VIMAGE TYPE IN THUMBNAIL SAVE");

  // The thumbnail may be read by whoever may read the image file.  It takes
  // the old one's place only once it is complete and on the disk.
  fchmod (fileno (fp), image_stat.st_mode & 0644);
  // The order matters: fflush hands the buffered bytes to the system, fsync brings them to the
  // disk, and only then may the rename replace the old thumbnail.
  written = std::fflush (fp) == 0 && !std::ferror (fp) && written;
  written = written && fsync (fileno (fp)) == 0;
  // The close also stands first, so the stream and its descriptor are released after a failure
  // too.
  written = std::fclose (fp) == 0 && written;
  if (written)
    written = renameat (folder_fd, temporary.c_str (), folder_fd, base) == 0;
  // Covers a failed rename as well, so no temporary file is left behind and the old thumbnail
  // keeps its place.
  if (!written)
    unlinkat (folder_fd, temporary.c_str (), 0);
  close (folder_fd);
  g_free (base);
  return written;
}

guchar *file_load_thumbnail (const char *thumbnail_name, int *width, int *height,
                             char **information)
{
  vesk_return_val_if_fail (thumbnail_name != nullptr, nullptr);

  // Only a regular file is read: a pipe or a device planted in ".xvpics"
  // would block the editor.
  FILE *fp = regular_file_open (thumbnail_name, "rb");
  if (!fp)
    return nullptr;
  guchar *pixels = file_read_thumbnail (fp, width, height, information);
  std::fclose (fp);
  return pixels;
}

guchar *file_read_thumbnail (FILE *fp, int *width, int *height, char **information)
{
  vesk_return_val_if_fail (fp != nullptr, nullptr);
  // Set first, so each early return leaves the caller with null here; width and height are written
  // only on success.
  if (information)
    *information = nullptr;

  // Six bytes without a terminating null, hence memcmp rather than a string comparison.
  char magic[sizeof thumbnail_magic - 1];
  if (std::fread (magic, 1, sizeof magic, fp) != sizeof magic
      || std::memcmp (magic, thumbnail_magic, sizeof magic) != 0)
    {
      g_warning ("Thumbnail doesn't have the 'P7 332' header.");
      return nullptr;
    }
  // Takes the line end after the magic, so the loop starts at the next line; the byte itself is
  // not checked.
  std::fgetc (fp);

  std::string line, info;
  bool have_info = false;
  // Skips lines starting with "#", including "#END_OF_COMMENTS", and stops with the first other
  // line, taken as the size line. An empty line stops it too and then fails to parse. Of several
  // info lines the last one counts.
  for (;;)
    {
      if (!read_header_line (fp, line))
        return nullptr;
      // A bare prefix with no text after it is treated as an ordinary comment, so the caller gets
      // no information string.
      if (line.compare (0, sizeof info_prefix - 1, info_prefix) == 0
          && line.size () > sizeof info_prefix - 1)
        {
          info = line.substr (sizeof info_prefix - 1);
          have_info = true;
        }
      else if (line.empty () || line[0] != '#')
        break;
    }

  int size[3];
  if (!parse_size_line (line, size))
    {
      g_warning ("Thumbnail size bad.  Corrupted?");
      return nullptr;
    }
  if (size[2] != 255)
    {
      g_warning ("Thumbnail is of funky depth.");
      return nullptr;
    }
  const int w = size[0], h = size[1];
  // Checked before the product and the allocation, so no header can ask for more than 4800 bytes.
  if (w <= 0 || h <= 0 || w > THUMBNAIL_MAX_WIDTH || h > THUMBNAIL_MAX_HEIGHT)
    {
      g_warning ("Thumbnail size bad.  Corrupted?");
      return nullptr;
    }

  const size_t count = size_t (w) * size_t (h);
  guchar *pixels = g_new (guchar, count);
  if (std::fread (pixels, 1, count, fp) != count)
    {
      // Fewer pixels than the header promises: a cut-off file.
      g_free (pixels);
      g_warning ("Thumbnail size bad.  Corrupted?");
      return nullptr;
    }
  *width = w;
  *height = h;
  if (information && have_info)
    *information = g_strndup (info.data (), info.size ());
  return pixels;
}
