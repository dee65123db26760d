// The native layered image file: its procedures, their handler
// definitions, and the writer.
//
// Run-length packets of one plane (no packet crosses a plane):
//   0..126    a run: the next byte repeated n + 1 times
//   127       a long run: 16-bit length L (big-endian), then the byte
//   128       a long literal: 16-bit length L, then L bytes
//   129..255  a literal of 256 - n bytes

#include "app/kel.h"

#include "platform/intl.h"
#include "config/veskunit.h"
#include "dialogs/paths_dialog.h"
#include "display/vdisplay.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/layer.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"
#include "platform/safe_file.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Writes an image as a native layered file and registers the save and load procedures.
// kel_save_file opens the target and hands it to kel_save_image, which writes the header, the
// image properties, a table of offsets, then the layers and channels. Offsets and some lengths are
// not known in advance, so their places are first written as zeros and filled in by kel_patch,
// which then returns to the end of the file. The writers share a KelInfo: cp follows the file
// position, and the first failure is kept there and ends the loops over tiles, levels and records.
static Argument *kel_save_invoker (Argument *args);
static Argument *kel_load_invoker (Argument *args);

// The invoker reads its arguments by position, so the order is a contract: index 1 is the image
// and index 3 the filename.
static ProcArg kel_save_args[] = {
  { PDB_INT32, "dummy_param", "dummy parameter" },
  { PDB_IMAGE, "image", "Input image" },
  { PDB_DRAWABLE, "drawable", "Active drawable of input image" },
  { PDB_STRING, "filename", "The name of the file to save the image in" },
  { PDB_STRING, "raw_filename", "The name of the file to load" },
};

static ProcArg kel_load_args[] = {
  { PDB_INT32, "dummy_param", "dummy parameter" },
  { PDB_STRING, "filename", "The name of the file to load" },
  { PDB_STRING, "raw_filename", "The name of the file to load" },
};

static ProcArg kel_load_values[] = {
  { PDB_IMAGE, "image", "Output image" },
};

// The 5 and the 0 count the arguments and return values. They are written by hand and must match
// the tables named after them.
static ProcRecord kel_save_procedure = {
  "vesk_kel_save",
  "saves file in the .kel file format",
  "The kel file format has been designed specifically for loading and saving tiled and "
  "layered images in the VESK. This procedure will save the specified image in the kel file "
  "format.",
  "Vesk developers",
  "Vesk developers",
  "1995-1996",
  INTERNAL,
  5,
  kel_save_args,
  0,
  nullptr,
  { { kel_save_invoker } },
};

static ProcRecord kel_load_procedure = {
  "vesk_kel_load",
  "loads file saved in the .kel file format",
  "The kel file format has been designed specifically for loading and saving tiled and "
  "layered images in the VESK. This procedure will load the specified file.",
  "Vesk developers",
  "Vesk developers",
  "1995-1996",
  INTERNAL,
  3,
  kel_load_args,
  1,
  kel_load_values,
  { { kel_load_invoker } },
};

// ---------------------------------------------------------------------------
// Handler definitions.  The plug-in manager may replace their texts, so
// everything in them is allocated.

static ProcArg *copy_rows (const ProcArg *rows, int n)
{
  if (n <= 0)
    return nullptr;
  // g_new does not clear the memory, so a field of ProcArg that is not set in the loop would hold
  // garbage.
  ProcArg *copy = g_new (ProcArg, n);
  for (int i = 0; i < n; i++)
    {
      copy[i].arg_type = rows[i].arg_type;
      copy[i].name = g_strdup (rows[i].name);
      copy[i].description = g_strdup (rows[i].description);
    }
  return copy;
}

static PlugInProcDef *kel_proc_def_new (const ProcRecord *rec, const char *menu_path,
                                        const char *magics, const char *image_types)
{
  PlugInProcDef *def = g_new0 (PlugInProcDef, 1);
  def->prog = g_strdup (rec->name);
  def->menu_path = g_strdup (menu_path);
  def->accelerator = nullptr;
  def->extensions = g_strdup ("kel");
  def->prefixes = g_strdup ("");
  def->magics = g_strdup (magics);
  def->image_types = g_strdup (image_types);
  def->image_types_val = plug_in_image_types_parse (image_types);
  // The struct copy brings over counts, type and invoker, but also pointers to static text and
  // tables. The lines after it replace those pointers with allocated copies; one left out would
  // still point at static storage.
  def->db_info = *rec;
  def->db_info.name = g_strdup (rec->name);
  def->db_info.blurb = g_strdup (rec->blurb);
  def->db_info.help = g_strdup (rec->help);
  def->db_info.author = g_strdup (rec->author);
  def->db_info.copyright = g_strdup (rec->copyright);
  def->db_info.date = g_strdup (rec->date);
  def->db_info.args = copy_rows (rec->args, rec->num_args);
  def->db_info.values = copy_rows (rec->values, rec->num_values);
  def->mtime = 0;
  return def;
}

void kel_init ()
{
  static gboolean done = FALSE;
  // A second call must not register the procedures and add the definitions again.
  if (done)
    return;
  done = TRUE;

  procedural_db_register (&kel_save_procedure);
  procedural_db_register (&kel_load_procedure);
  plug_in_add_internal (kel_proc_def_new (&kel_save_procedure, "<Save>/KEL", nullptr,
                                          "RGB*, GRAY*, INDEXED*"));
  // The magic asks for a string at offset 0, with \040 as the octal code of a space. Both headers
  // written by kel_save_image, "vesk kel file" and "vesk kel v001", begin with that text.
  plug_in_add_internal (
    kel_proc_def_new (&kel_load_procedure, "<Load>/KEL", "0,string,vesk\\040kel\\040", nullptr));
}

// ---------------------------------------------------------------------------
// Encoders.  Each writes count values and answers the bytes written; the
// first failed write is remembered in the KelInfo.

static void kel_write (KelInfo *info, const void *data, size_t size)
{
  if (size == 0)
    return;
  // A short write may leave errno at zero. EIO then stands in, because kel_save_file takes a zero
  // error number to mean that the user has already been told. cp advances even on failure, so it
  // can be relied on only while failed is unset.
  if (std::fwrite (data, 1, size, info->fp) != size && !info->failed)
    {
      info->failed = TRUE;
      info->error_number = errno ? errno : EIO;
    }
  info->cp += guint32 (size);
}

static guint32 kel_write_int32 (KelInfo *info, const guint32 *data, int count)
{
  for (int i = 0; i < count; i++)
    {
      // Shifting puts the highest byte first whatever the machine's own byte order: 258 is stored
      // as 0, 0, 1, 2.
      const guchar b[4] = { guchar (data[i] >> 24), guchar (data[i] >> 16), guchar (data[i] >> 8),
                            guchar (data[i]) };
      kel_write (info, b, 4);
    }
  return guint32 (count) * 4;
}

static guint32 kel_write_float (KelInfo *info, const float *data, int count)
{
  for (int i = 0; i < count; i++)
    {
      guint32 bits;
      // The float's bit pattern goes through the integer writer and so gets the same byte order:
      // 1.0 is stored as 3F 80 00 00. The copy avoids reading a float through an integer pointer.
      std::memcpy (&bits, &data[i], 4);
      kel_write_int32 (info, &bits, 1);
    }
  return guint32 (count) * 4;
}

static guint32 kel_write_int8 (KelInfo *info, const guchar *data, int count)
{
  kel_write (info, data, size_t (count));
  return guint32 (count);
}

static guint32 kel_write_string (KelInfo *info, const char *const *data, int count)
{
  guint32 total = 0;
  for (int i = 0; i < count; i++)
    {
      // The length counts the terminating null, which is written too: "abc" gives length 4 and 8
      // bytes in all. A null pointer gives length 0 and no text, which differs from an empty
      // string with its length of 1.
      guint32 length = data[i] ? guint32 (std::strlen (data[i]) + 1) : 0;
      total += kel_write_int32 (info, &length, 1);
      total += kel_write_int8 (info, reinterpret_cast<const guchar *> (data[i]), int (length));
    }
  return total;
}

static void put_int32 (KelInfo *info, guint32 value)
{
  kel_write_int32 (info, &value, 1);
}

static void put_float (KelInfo *info, double value)
{
  const float f = float (value);
  kel_write_float (info, &f, 1);
}

static void put_string (KelInfo *info, const char *text)
{
  kel_write_string (info, &text, 1);
}

// Room for offsets filled in later: zeros.
static void kel_write_zeros (KelInfo *info, guint32 count)
{
  static const guchar zeros[64] = {};
  while (count > 0)
    {
      // Goes out in blocks of at most 64 bytes: 100 zeros are written as 64 and 36.
      guint32 n = std::min<guint32> (count, sizeof zeros);
      kel_write (info, zeros, n);
      count -= n;
    }
}

static void kel_seek_pos (KelInfo *info, guint32 pos)
{
  if (info->cp == pos)
    return;
  if (fseeko (info->fp, off_t (pos), SEEK_SET) != 0 && !info->failed)
    {
      info->failed = TRUE;
      info->error_number = errno;
    }
  info->cp = pos;
}

static void kel_seek_end (KelInfo *info)
{
  off_t end = -1;
  if (fseeko (info->fp, 0, SEEK_END) == 0)
    end = ftello (info->fp);
  // Offsets in the file have 32 bits, so a file that outgrows them is failed with EFBIG. As
  // kel_patch ends here, the limit is noticed at the next patch after it is crossed.
  if ((end < 0 || end > off_t (G_MAXUINT32)) && !info->failed)
    {
      info->failed = TRUE;
      info->error_number = end < 0 ? errno : EFBIG;
    }
  info->cp = guint32 (end);
}

// Writes value at pos and comes back to the end of the file.
static void kel_patch (KelInfo *info, guint32 pos, guint32 value)
{
  // Writing resumes at the end of the file, so a patch belongs where writing had already reached
  // that end. The value is passed by copy before the seek, so callers may pass info->cp.
  kel_seek_pos (info, pos);
  put_int32 (info, value);
  kel_seek_end (info);
}

// ---------------------------------------------------------------------------
// Properties.

static void kel_save_prop_header (KelInfo *info, int id, guint32 length)
{
  put_int32 (info, guint32 (id));
  put_int32 (info, length);
}

static void kel_save_prop_int32 (KelInfo *info, int id, int value)
{
  kel_save_prop_header (info, id, 4);
  put_int32 (info, guint32 (value));
}

// A property of unknown length: its length slot, filled in by
// kel_end_prop.
static guint32 kel_begin_prop (KelInfo *info, int id)
{
  put_int32 (info, guint32 (id));
  guint32 slot = info->cp;
  put_int32 (info, 0);
  return slot;
}

static void kel_end_prop (KelInfo *info, guint32 slot)
{
  // The length leaves out the id and the length field itself. With the slot at 100 and the end at
  // 140, the contents begin at 104 and 36 is stored.
  guint32 end = info->cp;
  kel_patch (info, slot, end - slot - 4);
}

static void kel_save_parasite (const char *, Parasite *parasite, gpointer data)
{
  KelInfo *info = static_cast<KelInfo *> (data);
  if (!parasite_is_persistent (parasite))
    return;
  put_string (info, parasite->name);
  put_int32 (info, parasite->flags);
  put_int32 (info, parasite->size);
  kel_write_int8 (info, static_cast<const guchar *> (parasite->data), int (parasite->size));
}

static void kel_save_parasites (KelInfo *info, ParasiteList *list)
{
  // The persistent ones are counted first because kel_save_parasite skips the others; without this
  // a property with no contents could be written.
  if (!list || parasite_list_persistent_length (list) == 0)
    return;
  guint32 slot = kel_begin_prop (info, PROP_PARASITES);
  parasite_list_foreach (list, kel_save_parasite, info);
  kel_end_prop (info, slot);
}

static void kel_save_path_point (KelInfo *info, const PathPoint *point)
{
  put_int32 (info, guint32 (point->type));
  put_float (info, point->x);
  put_float (info, point->y);
}

static void kel_save_path (KelInfo *info, const Path *path)
{
  put_string (info, path->name);
  put_int32 (info, guint32 (path->locked));
  // The state takes a single byte between fields of four, and a reader has to follow the same
  // widths.
  const guchar state = guchar (path->state);
  kel_write_int8 (info, &state, 1);
  put_int32 (info, guint32 (path->closed));
  put_int32 (info, g_slist_length (path->points));
  put_int32 (info, 3);
  put_int32 (info, guint32 (path->pathtype));
  put_int32 (info, guint32 (path->tattoo));
  for (GSList *l = path->points; l; l = l->next)
    kel_save_path_point (info, static_cast<const PathPoint *> (l->data));
}

static void kel_save_path_list (KelInfo *info, const PathList *list)
{
  guint32 slot = kel_begin_prop (info, PROP_PATHS);
  put_int32 (info, guint32 (list->last_selected_row));
  put_int32 (info, g_slist_length (list->paths));
  for (GSList *l = list->paths; l; l = l->next)
    kel_save_path (info, static_cast<const Path *> (l->data));
  kel_end_prop (info, slot);
}

static void kel_save_image_props (KelInfo *info, VeskImage *image)
{
  if (image->cmap)
    {
      // Both the property length and the number of bytes read from cmap follow from n, so it is
      // held to 0..256. With 256 colours the length is 4 + 768 = 772.
      int n = std::clamp (image->num_cols, 0, 256);
      kel_save_prop_header (info, PROP_COLORMAP, guint32 (4 + 3 * n));
      put_int32 (info, guint32 (n));
      kel_write_int8 (info, image->cmap, 3 * n);
    }

  if (info->compression != COMPRESS_NONE)
    {
      kel_save_prop_header (info, PROP_COMPRESSION, 1);
      const guchar compression = guchar (info->compression);
      kel_write_int8 (info, &compression, 1);
    }

  if (image->guides)
    {
      // A guide takes 5 bytes, 4 for the position and 1 for the orientation, so three guides give
      // a length of 15. The loop must write exactly that.
      kel_save_prop_header (info, PROP_GUIDES, 5 * g_list_length (image->guides));
      for (GList *l = image->guides; l; l = l->next)
        {
          const Guide *guide = static_cast<const Guide *> (l->data);
          put_int32 (info, guint32 (guide->position));
          const guchar orientation = guchar (guide->orientation);
          kel_write_int8 (info, &orientation, 1);
        }
    }

  kel_save_prop_header (info, PROP_RESOLUTION, 8);
  put_float (info, image->xresolution);
  put_float (info, image->yresolution);

  kel_save_prop_int32 (info, PROP_TATTOO, image->last_tattoo);

  kel_save_parasites (info, image->parasites);

  const int unit = image->unit;
  // Units below UNIT_END are stored by number. One from UNIT_END up that is still known is spelled
  // out further down with its factor, digits and names. The two tests exclude each other, so an
  // image gets at most one of these properties.
  if (unit >= 0 && unit < UNIT_END)
    kel_save_prop_int32 (info, PROP_UNIT, unit);

  if (const PathList *paths = static_cast<const PathList *> (vesk_image_get_paths (image)))
    kel_save_path_list (info, paths);

  if (unit >= UNIT_END && unit < vesk_unit_get_number_of_units ())
    {
      guint32 slot = kel_begin_prop (info, PROP_USER_UNIT);
      put_float (info, vesk_unit_get_factor (unit));
      put_int32 (info, guint32 (vesk_unit_get_digits (unit)));
      const char *texts[5] = { vesk_unit_get_identifier (unit), vesk_unit_get_symbol (unit),
                               vesk_unit_get_abbreviation (unit), vesk_unit_get_singular (unit),
                               vesk_unit_get_plural (unit) };
      kel_write_string (info, texts, 5);
      kel_end_prop (info, slot);
    }

  // No count of properties is stored, so this empty one is what marks the end of the list.
  kel_save_prop_header (info, PROP_END, 0);
}

static void kel_save_layer_props (KelInfo *info, VeskImage *image, VeskLayer *layer)
{
  VeskDrawable *d = &layer->drawable;
  if (layer == image->active_layer)
    kel_save_prop_header (info, PROP_ACTIVE_LAYER, 0);

  if (layer_is_floating_sel (layer))
    {
      // The position of the drawable that the selection floats on is not known yet. The place is
      // remembered and filled in when that drawable's record begins, so the floating layer has to
      // be written before its target.
      info->floating_sel_drawable = layer->fs.drawable;
      kel_save_prop_header (info, PROP_FLOATING_SELECTION, 4);
      info->floating_sel_offset = info->cp;
      put_int32 (info, 0);
    }

  kel_save_prop_int32 (info, PROP_OPACITY, layer->opacity);
  kel_save_prop_int32 (info, PROP_VISIBLE, d->visible ? 1 : 0);
  kel_save_prop_int32 (info, PROP_LINKED, layer->linked);
  kel_save_prop_int32 (info, PROP_PRESERVE_TRANSPARENCY, layer->preserve_trans);
  kel_save_prop_int32 (info, PROP_APPLY_MASK, layer->apply_mask);
  kel_save_prop_int32 (info, PROP_EDIT_MASK, layer->edit_mask);
  kel_save_prop_int32 (info, PROP_SHOW_MASK, layer->show_mask);
  kel_save_prop_header (info, PROP_OFFSETS, 8);
  put_int32 (info, guint32 (d->offset_x));
  put_int32 (info, guint32 (d->offset_y));
  kel_save_prop_int32 (info, PROP_MODE, layer->mode);
  kel_save_prop_int32 (info, PROP_TATTOO, d->tattoo);
  kel_save_parasites (info, d->parasites);
  kel_save_prop_header (info, PROP_END, 0);
}

static void kel_save_channel_props (KelInfo *info, VeskImage *image, VeskChannel *channel)
{
  VeskDrawable *d = &channel->drawable;
  if (channel == image->active_channel)
    kel_save_prop_header (info, PROP_ACTIVE_CHANNEL, 0);
  // This property has no contents; its presence alone tells the selection from the ordinary
  // channels stored beside it.
  if (channel == image->selection)
    kel_save_prop_header (info, PROP_SELECTION, 0);

  kel_save_prop_int32 (info, PROP_OPACITY, channel->opacity);
  kel_save_prop_int32 (info, PROP_VISIBLE, d->visible ? 1 : 0);
  kel_save_prop_int32 (info, PROP_SHOW_MASKED, channel->show_masked);
  kel_save_prop_header (info, PROP_COLOR, 3);
  kel_write_int8 (info, channel->colour, 3);
  kel_save_prop_int32 (info, PROP_TATTOO, d->tattoo);
  kel_save_parasites (info, d->parasites);
  kel_save_prop_header (info, PROP_END, 0);
}

// ---------------------------------------------------------------------------
// Pixels.

int kel_rle_encode (const guchar *plane, int size, guchar *out, int capacity)
{
  // Holds n pending bytes that end just before plane[taken] and gathers them as either a run or a
  // literal. A packet goes out when the pattern changes, the plane ends or 32768 bytes are
  // pending. The plane 1 2 3 3 3 becomes 253 1 2 3 for the literal and 1 3 for the remaining pair.
  // The result is the number of bytes stored, or -1 when out is too small.
  int o = 0;
  int n = 0;            // pending bytes
  guchar b = 0;         // the last pending byte
  int r = size;         // bytes not yet emitted
  int taken = 0;        // bytes taken: the emitted and the pending ones
  bool literal = false;

  while (r > 0)
    {
      bool emit = false;
      // The tests against r come before plane[taken], so the plane is not read past its end. A
      // single byte followed by a different one becomes the start of a literal. A literal ends
      // when its last byte is repeated by the next two, or by the final one; a mere pair inside it
      // does not end it.
      if (!literal)
        {
          if (n == 32768 || n >= r || (n > 1 && b != plane[taken]))
            emit = true;
          else if (n == 1 && b != plane[taken])
            literal = true;
        }
      else if (n == 32768 || n == r
               || (n > 0 && b == plane[taken] && (r - n == 1 || plane[taken + 1] == b)))
        emit = true;

      if (emit)
        {
          // Up to 127 bytes need a one-byte header, more need the marker and a 16-bit length. The
          // room is checked before a byte is stored: a run adds one data byte, a literal adds n.
          const int header = n > 127 ? 3 : 1;
          if (o + header + (literal ? n : 1) > capacity)
            return -1;
          if (!literal)
            {
              if (n > 127)
                {
                  // A run of 300 is stored as 127, 1, 44 and the byte, since 300 = 1 * 256 + 44.
                  out[o++] = 127;
                  out[o++] = guchar (n >> 8);
                  out[o++] = guchar (n);
                }
              else
                out[o++] = guchar (n - 1);
              out[o++] = b;
            }
          else
            {
              if (n > 127)
                {
                  out[o++] = 128;
                  out[o++] = guchar (n >> 8);
                  out[o++] = guchar (n);
                }
              else
                out[o++] = guchar (256 - n);
              // The literal is not buffered separately: its bytes are the n in the plane just
              // before taken. Afterwards the search starts over as a run.
              std::memcpy (out + o, plane + taken - n, size_t (n));
              o += n;
              literal = false;
            }
          r -= n;
          n = 0;
        }

      if (r > 0)
        {
          b = plane[taken++];
          n++;
        }
    }
  return o;
}

static void kel_save_tile (KelInfo *info, Tile *tile)
{
  kel_write_int8 (info, tile->data, tile_size (tile));
}

static void kel_save_tile_rle (KelInfo *info, Tile *tile)
{
  // The buffer is static and reused from tile to tile, so this function must not be entered twice
  // at the same time. The planes are packed in it one behind the other.
  static std::vector<guchar> code (KEL_TILE_CODED_MAX);
  guchar plane[TILE_WIDTH * TILE_HEIGHT];
  const int bpp = tile_bpp (tile);
  const int size = tile_ewidth (tile) * tile_eheight (tile);
  const int capacity = TILE_WIDTH * TILE_HEIGHT * bpp * 3 / 2;
  int used = 0;
  for (int k = 0; k < bpp; k++)
    {
      const guchar *src = tile->data + k;
      // Picks one byte out of each pixel, so the channels are coded separately: with bpp 3 and k =
      // 1 the plane holds bytes 1, 4, 7 and so on.
      for (int i = 0; i < size; i++, src += bpp)
        plane[i] = *src;
      int n = kel_rle_encode (plane, size, code.data () + used, capacity - used);
      // None of the tile has been written to the file yet. The flag ends the loops in the callers,
      // and planes already coded are dropped.
      if (n < 0)
        {
          g_message (_("kel: uh oh! kel rle tile saving error: %d"), used);
          if (!info->failed)
            {
              info->failed = TRUE;
              info->error_number = EINVAL;
            }
          return;
        }
      used += n;
    }
  kel_write_int8 (info, code.data (), used);
}

static int kel_calc_levels (int size)
{
  int levels = 1;
  // Halves, rounding down, until 64 or less is left: 300 goes to 150, 75 and 37 and gives 4
  // levels, while 64 gives 1.
  while (size > 64)
    {
      size /= 2;
      levels++;
    }
  return levels;
}

static void kel_save_level (KelInfo *info, TileManager *tm)
{
  put_int32 (info, guint32 (tm->width));
  put_int32 (info, guint32 (tm->height));

  // A manager without tiles gets a table that consists of the closing 0 alone.
  if (!tm->tiles)
    {
      put_int32 (info, 0);
      return;
    }

  const int ntiles = tm->ntile_rows * tm->ntile_cols;
  // One slot per tile and one more that stays 0 to close the table. It is reserved ahead of the
  // tiles because the size of a coded tile is known only after coding.
  const guint32 table = info->cp;
  kel_write_zeros (info, guint32 (ntiles + 1) * 4);

  for (int i = 0; i < ntiles && !info->failed; i++)
    {
      const guint32 offset = info->cp;
      Tile *tile = tile_manager_get (tm, i, TRUE, FALSE);
      if (info->compression == COMPRESS_RLE)
        kel_save_tile_rle (info, tile);
      else
        kel_save_tile (info, tile);
      tile_release (tile, FALSE);
      kel_patch (info, table + guint32 (i) * 4, offset);
    }
}

static void kel_save_hierarchy (KelInfo *info, TileManager *tm)
{
  int width = tm->width;
  int height = tm->height;
  put_int32 (info, guint32 (width));
  put_int32 (info, guint32 (height));
  put_int32 (info, guint32 (tm->bpp));

  // The larger side decides: 300 x 50 gets 4 levels because of the 300, though 50 alone would need
  // 1.
  const int levels = std::max (kel_calc_levels (width), kel_calc_levels (height));
  const guint32 table = info->cp;
  kel_write_zeros (info, guint32 (levels + 1) * 4);

  for (int i = 0; i < levels && !info->failed; i++)
    {
      const guint32 offset = info->cp;
      if (i == 0)
        kel_save_level (info, tm);
      else
        {
          // The smaller levels carry no pixels, just their size and an empty tile table. After 300
          // x 200 come 150 x 100, 75 x 50 and 37 x 25.
          width /= 2;
          height /= 2;
          put_int32 (info, guint32 (width));
          put_int32 (info, guint32 (height));
          put_int32 (info, 0);
        }
      kel_patch (info, table + guint32 (i) * 4, offset);
    }
}

// ---------------------------------------------------------------------------
// Records.

// The record about to be written at the current position is the one the
// floating selection floats on: its placeholder learns the offset.
static void kel_note_floating_target (KelInfo *info, VeskDrawable *drawable)
{
  // An offset of 0 means that no placeholder has been written; position 0 belongs to the file
  // header and cannot be one. Callers must come here before the first byte of the record, while cp
  // is still its start.
  if (drawable && drawable == info->floating_sel_drawable && info->floating_sel_offset)
    kel_patch (info, info->floating_sel_offset, info->cp);
}

static void kel_save_channel (KelInfo *info, VeskImage *image, VeskChannel *channel)
{
  VeskDrawable *d = &channel->drawable;
  kel_note_floating_target (info, d);

  put_int32 (info, guint32 (d->width));
  put_int32 (info, guint32 (d->height));
  put_string (info, d->name);
  kel_save_channel_props (info, image, channel);

  const guint32 slot = info->cp;
  put_int32 (info, 0);
  const guint32 hierarchy = info->cp;
  kel_save_hierarchy (info, d->tiles);
  kel_patch (info, slot, hierarchy);
}

static void kel_save_layer (KelInfo *info, VeskImage *image, VeskLayer *layer)
{
  VeskDrawable *d = &layer->drawable;
  kel_note_floating_target (info, d);

  put_int32 (info, guint32 (d->width));
  put_int32 (info, guint32 (d->height));
  put_int32 (info, guint32 (d->type));
  put_string (info, d->name);
  kel_save_layer_props (info, image, layer);

  const guint32 slots = info->cp;
  // Two slots, for the hierarchy and for the mask. The second stays 0 when the layer has no mask.
  kel_write_zeros (info, 8);
  const guint32 hierarchy = info->cp;
  kel_save_hierarchy (info, d->tiles);
  kel_patch (info, slots, hierarchy);

  if (layer->mask)
    {
      const guint32 mask = info->cp;
      // A mask is stored as a channel record, so a selection floating on a mask gets its offset
      // filled in there as well.
      kel_save_channel (info, image, &layer->mask->channel);
      kel_patch (info, slots + 4, mask);
    }
}

static int kel_save_choose_version (VeskImage *image)
{
  return image->cmap ? 1 : 0;
}

gboolean kel_save_image (KelInfo *info, VeskImage *image)
{
  // Turned away before a byte is written or the floating selection is touched. The error number
  // stays 0, which tells kel_save_file that the message has been given.
  if (info->compression == COMPRESS_ZLIB || info->compression == COMPRESS_FRACTAL)
    {
      g_message ("%s", info->compression == COMPRESS_ZLIB
                         ? _("kel: zlib compression unimplemented")
                         : _("kel: fractal compression unimplemented"));
      return FALSE;
    }

  info->file_version = kel_save_choose_version (image);
  info->floating_sel_drawable = nullptr;
  info->floating_sel_offset = 0;

  // The relax here and the rigor after the loops form a pair around the writing. The loops stop on
  // failure instead of returning, so the second call is reached either way; a new early return
  // between them would break that.
  VeskLayer *floating = vesk_image_floating_sel (image);
  if (floating)
    floating_sel_relax (floating, FALSE);

  // Both forms have 13 characters and a null, so the header is 14 bytes long whatever the version.
  char header[15];
  if (info->file_version == 0)
    std::memcpy (header, "vesk kel file", 14);
  else
    g_snprintf (header, sizeof header, "vesk kel v%03d", info->file_version);
  kel_write (info, header, 14);

  put_int32 (info, guint32 (image->width));
  put_int32 (info, guint32 (image->height));
  put_int32 (info, guint32 (image->base_type));

  // An empty selection is not stored. The counts must agree with what the two loops below write,
  // since the offset table is sized from them and the first record follows directly behind it.
  const gboolean with_selection = image->selection && !channel_is_empty (image->selection);
  const guint32 nlayers = g_slist_length (image->layers);
  const guint32 nchannels = g_slist_length (image->channels) + (with_selection ? 1 : 0);

  kel_save_image_props (info, image);

  // Each of the two lists ends with a 0. Two layers and one channel make (3 + 2) * 4 = 20 bytes:
  // layers at 0 and 4, a 0 at 8, the channel at 12 and a 0 at 16.
  guint32 slot = info->cp;
  kel_write_zeros (info, (nlayers + nchannels + 2) * 4);

  for (GSList *l = image->layers; l && !info->failed; l = l->next, slot += 4)
    {
      const guint32 offset = info->cp;
      kel_save_layer (info, image, VESK_LAYER (l->data));
      kel_patch (info, slot, offset);
    }
  slot += 4;   // the layer table's 0

  // The selection is appended to a copy, so the image's own channel list stays as it was. Freeing
  // the copy releases its links, not the channels.
  GSList *channels = g_slist_copy (image->channels);
  if (with_selection)
    channels = g_slist_append (channels, image->selection);
  for (GSList *l = channels; l && !info->failed; l = l->next, slot += 4)
    {
      const guint32 offset = info->cp;
      kel_save_channel (info, image, VESK_CHANNEL (l->data));
      kel_patch (info, slot, offset);
    }
  g_slist_free (channels);

  if (floating)
    floating_sel_rigor (floating, FALSE);

  // Data may still sit in the stdio buffer, where a full disk goes unnoticed. Flushing brings such
  // an error out while it can still be recorded.
  if (!info->failed && std::fflush (info->fp) != 0)
    {
      info->failed = TRUE;
      info->error_number = errno;
    }
  return !info->failed;
}

gboolean kel_save_file (VeskImage *image, const char *filename, int compression)
{
  // The new file takes the place of what the name leads to, and its mode,
  // only once it is complete and on the disk.
  SafeFile file;
  if (!safe_file_open (&file, filename))
    {
      safe_file_report (&file);
      return FALSE;
    }

  KelInfo info = {};
  info.fp = file.fp;
  info.filename = filename;
  info.compression = compression;
  if (!kel_save_image (&info, image))
    {
      // A failure without a system error has been told already.
      if (!info.error_number)
        {
          safe_file_abort (&file);
          return FALSE;
        }
      // The error is recorded and control runs on to the commit, whose false answer is relied on
      // to report it and return FALSE.
      safe_file_fail (&file, SAFE_FILE_WRITE, info.error_number);
    }
  if (!safe_file_commit (&file))
    {
      safe_file_report (&file);
      return FALSE;
    }
  return TRUE;
}

// ---------------------------------------------------------------------------
// The procedures.

static Argument *kel_save_invoker (Argument *args)
{
  vesk_add_busy_cursors ();
  VeskImage *image = vimage_get_by_ID (args[1].value.pdb_int);
  const char *filename = static_cast<const char *> (args[3].value.pdb_pointer);
  // The tests run from left to right, so a missing image or name does not reach kel_save_file.
  // Saving by this route uses run-length coding.
  gboolean success = image && filename && kel_save_file (image, filename, COMPRESS_RLE);
  vesk_remove_busy_cursors ();
  return procedural_db_return_args (&kel_save_procedure, success);
}

static Argument *kel_load_invoker (Argument *args)
{
  vesk_add_busy_cursors ();
  const char *filename = static_cast<const char *> (args[1].value.pdb_pointer);
  VeskImage *image = filename ? kel_load_file (filename) : nullptr;
  // A failed load also comes through here, so the busy cursors are removed either way. The image's
  // id is filled in only on success, at index 1 of the values.
  Argument *values = procedural_db_return_args (&kel_load_procedure, image != nullptr);
  if (image)
    values[1].value.pdb_int = pdb_image_to_id (image);
  vesk_remove_busy_cursors ();
  return values;
}
