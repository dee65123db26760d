#pragma once

// The native layered image file (".kel"): everything that makes up an
// image in the editor, with its pixels in 64×64 tiles, optionally
// run-length coded.  Integers are 32-bit big-endian, floats their IEEE
// single-precision bits, strings an int32 length that counts the NUL (0
// for none) and the bytes; records refer to each other by absolute
// offsets.  Layout:
//
//   header      "vesk kel file\0" (version 0) or "vesk kel v%03d\0"
//   image       width, height, base type, property list
//   tables      layer offsets, 0, channel offsets (the selection last), 0
//   layer       width, height, type, name, properties, hierarchy offset,
//               mask offset (0: none)
//   channel     width, height, name, properties, hierarchy offset
//   hierarchy   width, height, bpp, level offsets, 0 (only level 0 holds
//               pixels; the others are written empty)
//   level       width, height, tile offsets, 0, then the tiles
//
// A property is an int32 id, an int32 payload length and the payload; a
// list ends with property 0 of length 0.
//
// The procedures "vesk_kel_save" and "vesk_kel_load" reach the format, and
// become the save and load handlers of ".kel" files.

#include <glib.h>

#include <cstdio>

struct VeskChannel;
struct VeskDrawable;
struct VeskImage;
struct VeskLayer;

enum KelPropType
{
  PROP_END = 0,
  PROP_COLORMAP = 1,
  PROP_ACTIVE_LAYER = 2,
  PROP_ACTIVE_CHANNEL = 3,
  PROP_SELECTION = 4,
  PROP_FLOATING_SELECTION = 5,
  PROP_OPACITY = 6,
  PROP_MODE = 7,
  PROP_VISIBLE = 8,
  PROP_LINKED = 9,
  PROP_PRESERVE_TRANSPARENCY = 10,
  PROP_APPLY_MASK = 11,
  PROP_EDIT_MASK = 12,
  PROP_SHOW_MASK = 13,
  PROP_SHOW_MASKED = 14,
  PROP_OFFSETS = 15,
  PROP_COLOR = 16,
  PROP_COMPRESSION = 17,
  PROP_GUIDES = 18,
  PROP_RESOLUTION = 19,
  PROP_TATTOO = 20,
  PROP_PARASITES = 21,
  PROP_UNIT = 22,
  PROP_PATHS = 23,
  PROP_USER_UNIT = 24
};

enum KelCompressionType
{
  COMPRESS_NONE = 0,
  COMPRESS_RLE = 1,
  COMPRESS_ZLIB = 2,
  COMPRESS_FRACTAL = 3
};

// The newest version the reader takes.
inline constexpr int KEL_MAX_VERSION = 1;

// Bytes a run-length coded tile may take: 1.5 times a full 64×64 tile of
// four bytes.  The coder never needs more than 1.25 times the plane.
inline constexpr int KEL_TILE_CODED_MAX = 64 * 64 * 4 * 3 / 2;

// The state of one write or read.
struct KelInfo
{
  FILE *fp;
  guint32 cp;                         // bytes written or read so far
  const char *filename;
  VeskLayer *active_layer;            // met while reading
  VeskChannel *active_channel;
  VeskDrawable *floating_sel_drawable;  // what the floating selection floats on
  VeskLayer *floating_sel;
  guint32 floating_sel_offset;        // writing: the placeholder's place; reading: the target
  int compression;                    // a KelCompressionType
  int file_version;
  gboolean failed;                    // writing: a write failed; reading: an error was reported
  int error_number;                   // writing: the errno of the first failure
  // Reading only.
  gint64 file_size;
  int image_tattoo;                   // the image's tattoo counter as read
  gboolean floating_sel_attached;
  gboolean selection_read;
  gint64 pixels_read;                 // pixels of the drawables made so far
};

// What the reader accepts of one file: the largest width or height, and
// the most pixels of all drawables together.  Tests and the fuzz target
// lower them; by default only the image model's own limits hold.
struct KelLoadLimits
{
  int max_side;
  gint64 max_total_pixels;
};
extern KelLoadLimits kel_load_limits;

// Registers "vesk_kel_save" and "vesk_kel_load" and hands their handler
// definitions to the plug-in manager (start-up, once).
void kel_init ();

// The writer.  Writes the image to info->fp from position 0 with
// info->compression; FALSE on a write error.
gboolean kel_save_image (KelInfo *info, VeskImage *image);
// The whole save: a new file beside the target, renamed over it only when
// complete, so a failed save keeps the old file.  FALSE after a message.
gboolean kel_save_file (VeskImage *image, const char *filename, int compression);

// The reader.  A new image (one reference for the caller, a member of the
// open images) or none after a message; nothing is left behind on failure.
VeskImage *kel_load_file (const char *filename);
// The same from an open stream positioned at the header; the stream stays
// open.
VeskImage *kel_load_stream (FILE *fp, const char *filename);

// The run-length code of one plane (see the packet table in kel.cpp).
// Returns the bytes written to out, or -1 when capacity is too small.
int kel_rle_encode (const guchar *plane, int size, guchar *out, int capacity);
// Fills size bytes of the plane, each at plane[i * stride], from the code;
// returns the code bytes used, or -1 for a code that runs past the plane
// or past its own end (*reached: the plane bytes filled by then).
int kel_rle_decode (const guchar *code, int code_size, guchar *plane, int size, int stride,
                    int *reached);
