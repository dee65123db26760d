#pragma once

// Thumbnails of image files: a small picture, at most 80 × 60 pixels, kept
// under the image file's own name in the folder ".xvpics" beside it.  The
// file is a "P7 332" picture: a short text header, then one byte per pixel
// with red in bits 7-5, green in bits 4-2 and blue in bits 1-0.
//
// Thumbnails are read from folders anybody may have written into, so the
// reader takes any bytes: every size is checked before it is used and a
// damaged file gives no picture, never a crash.  The writer never follows a
// symbolic link planted in ".xvpics": it writes a new file of its own there
// and renames it over the old thumbnail once every byte is written.

#include <glib.h>

#include <cstdio>

struct TempBuf;
struct VeskImage;

inline constexpr int THUMBNAIL_MAX_WIDTH = 80;
inline constexpr int THUMBNAIL_MAX_HEIGHT = 60;

// The thumbnail file of an image file (a new string, g_free it): the file
// of the same base name in ".xvpics" inside the image file's folder.
char *file_thumbnail_name (const char *filename);

// The size of the thumbnail of a width × height image (both at least 1).
void file_thumbnail_size (int width, int height, int *thumb_width, int *thumb_height);

// One packed pixel and back; unpacking gives 0..255 per component.
guchar file_thumbnail_pack (int red, int green, int blue);
void file_thumbnail_unpack (guchar packed, guchar rgb[3]);

// The grey check shown where a preview pixel is mostly transparent: 4 × 4
// squares of 64 and 192.
inline int file_thumbnail_check (int x, int y) { return ((x ^ y) & 4) ? 192 : 64; }

// The image's composite preview at its thumbnail size; owned by the image.
TempBuf *file_make_thumbnail_preview (VeskImage *image);

// A new width × height × 3 RGB array (g_free it) from a preview buffer of
// grey with alpha or RGB with alpha, mostly transparent pixels shown as the
// grey check; none, after a warning, for other buffers.
guchar *make_RGBbuf_from_tempbuf (TempBuf *preview, int *width, int *height);

// The packed pixels of a preview of 2 (grey) or 4 (RGB or indexed) bytes
// per pixel, row by row, with the rounding error of each component carried
// to the next pixel of the row.  out holds width × height bytes.
void file_thumbnail_encode_rgba (const guchar *src, int width, int height, guchar *out);
void file_thumbnail_encode_grey (const guchar *src, int width, int height, guchar *out);

// Writes the thumbnail of the image file filename from the preview (grey
// or RGB with alpha, at most 80 × 60).  FALSE, with nothing written, when
// the image file does not exist or the thumbnail cannot be written; the old
// thumbnail then stays as it was.
gboolean file_save_thumbnail (VeskImage *image, const char *filename, TempBuf *preview);

// Reads a thumbnail file: its packed pixels (g_free them) with their size
// and the text of its "#IMGINFO:" line (g_free it; none without one), or
// none after a warning when the file is not a usable thumbnail (silently
// when it cannot be opened).
guchar *file_load_thumbnail (const char *thumbnail_name, int *width, int *height,
                             char **information);
// The same, from an open stream positioned at the start of the picture.
guchar *file_read_thumbnail (FILE *fp, int *width, int *height, char **information);
