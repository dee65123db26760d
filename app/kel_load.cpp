// The native layered image file: the reader.
//
// Every count, length and offset comes from outside: each is checked
// against the bytes the file holds before it is used, each known property
// is parsed from a buffer of its declared length (the next one starts
// right after it whatever the payload held), and the first error is
// reported once while the load unwinds.  A failed load leaves no image
// behind.

#include "app/kel.h"

#include "platform/intl.h"
#include "config/veskunit.h"
#include "dialogs/paths_dialog.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/parasite.h"
#include "model/veskimage.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/regular_file.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

// Rebuilds an image from a stream by following its tables of absolute offsets: the header selects
// a loader, which reads the image record and its properties, then the layers and channels, each
// down through its hierarchy and level to the tiles. One KelInfo travels through the whole walk.
// Its cp mirrors the stream position, so the loops over offset tables note it before they follow
// an offset and seek back afterwards. Once its failed flag is set, reads yield zeros and seeks
// refuse, so several values can be read before one check. Properties come before pixels, because
// they set the tile compression and the floating selection's target.
KelLoadLimits kel_load_limits = { VESK_MAX_IMAGE_SIZE, G_MAXINT64 };

// ---------------------------------------------------------------------------
// Errors.

static void kel_fail (KelInfo *info)
{
  // Sets the flag without a message. From here on kel_read hands out zeros, kel_seek refuses to
  // move and kel_error keeps quiet, so the callers only have to unwind.
  info->failed = TRUE;
}

static void kel_error (KelInfo *info, const char *format, ...) G_GNUC_PRINTF (2, 3);

static void kel_error (KelInfo *info, const char *format, ...)
{
  // A fault deep in the walk makes the callers above it fail as well. Testing the flag first lets
  // only the first cause be shown, and an error raised after kel_fail shows nothing.
  if (info->failed)
    return;
  info->failed = TRUE;
  va_list args;
  va_start (args, format);
  char *text = g_strdup_vprintf (format, args);
  va_end (args);
  // The finished text goes through "%s" because it may contain the file name, whose percent signs
  // would otherwise be taken as conversions.
  g_message ("%s", text);
  g_free (text);
}

// Used for short reads and also for lengths and offsets that point past the end of the file, since
// both mean that bytes the file promises are not there.
static void kel_truncated (KelInfo *info)
{
  kel_error (info, _("KEL error: %s ends too early"), info->filename);
}

static void kel_corrupt (KelInfo *info, const char *what)
{
  kel_error (info, _("KEL error: %s is corrupt (%s)"), info->filename, what);
}

// ---------------------------------------------------------------------------
// Decoders of the file.  Each reads count values and answers the bytes
// consumed; a short read fails the load and leaves the values 0.

static guint32 kel_read (KelInfo *info, void *data, size_t size)
{
  // After a failure the stream is no longer touched and the caller's memory is zeroed, so no
  // caller works on uninitialised values.
  if (info->failed)
    {
      std::memset (data, 0, size);
      return 0;
    }
  size_t got = std::fread (data, 1, size, info->fp);
  // Counts the bytes that really arrived, even on a short read, so that cp keeps matching the
  // stream position.
  info->cp += guint32 (got);
  if (got != size)
    {
      // Only the missing tail is cleared here; the bytes that did arrive stay in place.
      std::memset (static_cast<guchar *> (data) + got, 0, size - got);
      kel_truncated (info);
    }
  return guint32 (got);
}

// Puts each value together from four bytes, highest first, so the result does not depend on the
// machine's byte order: 00 00 01 2C gives 300. The bytes are widened to guint32 before the shift,
// as shifting an int by 24 could reach its sign bit.
static guint32 kel_read_int32 (KelInfo *info, guint32 *data, int count)
{
  guint32 total = 0;
  for (int i = 0; i < count; i++)
    {
      guchar b[4];
      total += kel_read (info, b, 4);
      data[i] = guint32 (b[0]) << 24 | guint32 (b[1]) << 16 | guint32 (b[2]) << 8 | b[3];
    }
  return total;
}

static guint32 kel_read_int8 (KelInfo *info, guchar *data, int count)
{
  return kel_read (info, data, size_t (count));
}

// Answers 0 when the read fails, which is also the value that ends an offset table. Callers must
// therefore test info->failed before they take 0 for the end.
static guint32 get_int32 (KelInfo *info)
{
  guint32 value = 0;
  kel_read_int32 (info, &value, 1);
  return value;
}

// Bytes of the file from the current position on.
static gint64 kel_remaining (KelInfo *info)
{
  // Worked out in 64 bits, so a cp beyond file_size would give a negative number instead of
  // wrapping to a huge one.
  return info->file_size - gint64 (info->cp);
}

// A new string, or none for length 0.
static guint32 kel_read_string (KelInfo *info, char **data, int count)
{
  guint32 total = 0;
  for (int i = 0; i < count; i++)
    {
      data[i] = nullptr;
      guint32 length = 0;
      total += kel_read_int32 (info, &length, 1);
      if (info->failed || length == 0)
        continue;
      // Tested before the allocation, so a tiny file that claims a string of a thousand million
      // bytes costs no memory.
      if (gint64 (length) > kel_remaining (info))
        {
          kel_truncated (info);
          continue;
        }
      data[i] = g_new (char, length);
      total += kel_read_int8 (info, reinterpret_cast<guchar *> (data[i]), int (length));
      // The stored length includes the NUL, but the file's last byte is not relied on to be one:
      // length 4 with the bytes "abcd" becomes "abc".
      data[i][length - 1] = '\0';
    }
  return total;
}

// Moves to an absolute offset and does nothing once the load has failed, so seeks and loads can be
// chained with && and stop at the first fault.
static gboolean kel_seek (KelInfo *info, guint32 offset)
{
  if (info->failed)
    return FALSE;
  // An offset equal to the file size passes; the next read there then reports the truncation.
  if (gint64 (offset) > info->file_size)
    {
      kel_truncated (info);
      return FALSE;
    }
  // The stream call is left out when cp already equals the offset. This depends on cp being exact,
  // so code that reads from fp directly must add what it read to cp.
  if (info->cp != offset && fseeko (info->fp, off_t (offset), SEEK_SET) != 0)
    {
      kel_truncated (info);
      return FALSE;
    }
  info->cp = offset;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Decoders of a property's payload, held in memory.

namespace {

// A cursor over the bytes of one property. After the first read that does not fit, ok stays false
// and the getters give 0 or null without moving, so a parser can fetch several fields and test ok
// once. It borrows the bytes: the buffer behind it must outlive it and must not be refilled
// meanwhile.
struct Payload
{
  const guchar *data;
  size_t size;
  size_t pos = 0;
  bool ok = true;

  size_t left () const { return size - pos; }

  // Compares n with what is left rather than pos + n with size, so a huge n from the file cannot
  // wrap round and pass. As pos never exceeds size, left () cannot underflow.
  bool take (size_t n)
  {
    if (!ok || n > left ())
      return ok = false;
    pos += n;
    return true;
  }

  guint32 int32 ()
  {
    if (!take (4))
      return 0;
    const guchar *b = data + pos - 4;
    return guint32 (b[0]) << 24 | guint32 (b[1]) << 16 | guint32 (b[2]) << 8 | b[3];
  }

  // Gives the byte as 0 to 255. Callers that need a signed value cast it to gint8, which turns 255
  // into -1.
  int int8 () { return take (1) ? data[pos - 1] : 0; }

  float float32 ()
  {
    guint32 bits = int32 ();
    float f;
    // The bits are copied rather than read through a cast pointer, which the aliasing rules
    // forbid.
    std::memcpy (&f, &bits, 4);
    return f;
  }

  // Points into the borrowed buffer, so the caller must copy what it wants to keep before the next
  // property is read.
  const guchar *bytes (size_t n) { return take (n) ? data + pos - n : nullptr; }

  // A new string, or none for length 0 or a short payload.
  char *string ()
  {
    guint32 length = int32 ();
    if (!ok || length == 0)
      return nullptr;
    // The length is held against the payload before anything is allocated for it.
    const guchar *b = bytes (length);
    if (!b)
      return nullptr;
    char *s = g_new (char, length);
    std::memcpy (s, b, length);
    // Forces the terminator even if the payload had another byte there, so the result can be used
    // as a C string.
    s[length - 1] = '\0';
    return s;
  }
};

} // namespace

// Reads an id and a length.
static gboolean kel_load_prop (KelInfo *info, guint32 *id, guint32 *length)
{
  kel_read_int32 (info, id, 1);
  kel_read_int32 (info, length, 1);
  return !info->failed;
}

static gboolean kel_read_payload (KelInfo *info, guint32 length, std::vector<guchar> &buffer)
{
  // Without this test a false length would make the resize below ask for up to 4 GB before the
  // short read was noticed.
  if (gint64 (length) > kel_remaining (info))
    {
      kel_truncated (info);
      return FALSE;
    }
  buffer.resize (length);
  kel_read (info, buffer.data (), length);
  return !info->failed;
}

static gboolean kel_skip_payload (KelInfo *info, guint32 length)
{
  if (gint64 (length) > kel_remaining (info))
    {
      kel_truncated (info);
      return FALSE;
    }
  // The sum cannot wrap: it is at most file_size, which kel_load_stream caps at the largest 32-bit
  // value.
  return kel_seek (info, info->cp + length);
}

// The properties an image list holds.
static bool kel_image_prop_known (guint32 id)
{
  switch (id)
    {
    case PROP_COLORMAP:
    case PROP_COMPRESSION:
    case PROP_GUIDES:
    case PROP_RESOLUTION:
    case PROP_TATTOO:
    case PROP_PARASITES:
    case PROP_UNIT:
    case PROP_PATHS:
    case PROP_USER_UNIT:
      return true;
    default:
      return false;
    }
}

// The properties a layer list holds.
static bool kel_layer_prop_known (guint32 id)
{
  // An id that is valid elsewhere but not in a layer's list, such as PROP_COLOR, counts as unknown
  // here and is skipped with a message instead of failing the load.
  switch (id)
    {
    case PROP_ACTIVE_LAYER:
    case PROP_FLOATING_SELECTION:
    case PROP_OPACITY:
    case PROP_MODE:
    case PROP_VISIBLE:
    case PROP_LINKED:
    case PROP_PRESERVE_TRANSPARENCY:
    case PROP_APPLY_MASK:
    case PROP_EDIT_MASK:
    case PROP_SHOW_MASK:
    case PROP_OFFSETS:
    case PROP_TATTOO:
    case PROP_PARASITES:
      return true;
    default:
      return false;
    }
}

// The properties a channel list holds.
static bool kel_channel_prop_known (guint32 id)
{
  switch (id)
    {
    case PROP_ACTIVE_CHANNEL:
    case PROP_SELECTION:
    case PROP_OPACITY:
    case PROP_VISIBLE:
    case PROP_SHOW_MASKED:
    case PROP_COLOR:
    case PROP_TATTOO:
    case PROP_PARASITES:
      return true;
    default:
      return false;
    }
}

// Reads the properties of a list up to PROP_END or the next one the list
// knows, whose payload is then in buffer.  Those it does not know are
// reported with unknown_format and skipped.  FALSE on a read fault.
static gboolean kel_next_prop (KelInfo *info, bool (*known) (guint32 id),
                               const char *unknown_format, guint32 *id,
                               std::vector<guchar> &buffer)
{
  for (;;)
    {
      guint32 length;
      if (!kel_load_prop (info, id, &length))
        return FALSE;
      // The end marker leaves the buffer untouched, still holding the property before it, so
      // callers must test the id before they look at the payload.
      if (*id == PROP_END)
        return TRUE;
      if (known (*id))
        return kel_read_payload (info, length, buffer);
      g_message (unknown_format, int (*id));
      // Skipping by the declared length is what lets a file with unfamiliar properties still load:
      // the next id starts right after the skipped bytes.
      if (!kel_skip_payload (info, length))
        return FALSE;
    }
}

// Ends each round of the property loops. Bytes left over in the payload are accepted; only a
// payload too short for the fields read from it fails the load.
static gboolean payload_done (KelInfo *info, const Payload &p)
{
  if (!p.ok)
    kel_corrupt (info, _("a property is shorter than its contents"));
  return !info->failed;
}

// Parasites of one owner, attached as they are read.  FALSE when the
// payload did not hold whole parasites.
template <typename Attach>
static gboolean kel_load_parasites (Payload &p, Attach attach)
{
  // Each parasite takes at least 12 bytes (string length, flags, size), so the loop ends at the
  // payload's end or at the first incomplete record. An empty payload holds no parasites and
  // succeeds.
  while (p.left () > 0)
    {
      char *name = p.string ();
      guint32 flags = p.int32 ();
      guint32 size = p.int32 ();
      const guchar *data = p.ok ? p.bytes (size) : nullptr;
      if (!p.ok)
        {
          // The name may already be allocated when the flags, size or data turn out to be missing;
          // g_free accepts null when it is not.
          g_free (name);
          return FALSE;
        }
      // parasite_new keeps only the parasite's own flags: what a file
      // carries never travels on to the image or the application.
      Parasite *parasite = parasite_new (name ? name : "", flags, size, data);
      attach (parasite);
      // The parasite belongs to this loop, which frees it after attach; an attach callback must
      // not keep the pointer without a copy or reference of its own.
      parasite_free (parasite);
      g_free (name);
    }
  return TRUE;
}

// A layer's or channel's parasites.  A list that breaks off keeps the
// parasites before the break and does not fail the load.
static void kel_load_drawable_parasites (Payload &p, VeskDrawable *d, const char *kind)
{
  if (!kel_load_parasites (p, [d] (Parasite *parasite) { vesk_drawable_attach_parasite (d, parasite); }))
    {
      g_message ("Error detected while loading a %s's parasites", kind);
      // Clearing the error is what makes the break harmless: payload_done would otherwise fail the
      // load.
      p.ok = true;
    }
}

// ---------------------------------------------------------------------------
// Image properties.

static GSList *kel_load_path_point_v1 (Payload &p, guint32 count, GSList *points)
{
  // The count comes from the file and may be enormous, but each point takes 12 bytes and p.ok ends
  // the loop as soon as the payload runs out. Points are prepended, which costs the same for any
  // length, so the list comes out backwards until kel_load_path reverses it.
  for (guint32 i = 0; i < count && p.ok; i++)
    {
      int type = int (p.int32 ());
      int x = int (p.int32 ());
      int y = int (p.int32 ());
      if (p.ok)
        points = g_slist_prepend (points, path_point_new (type, x, y));
    }
  return points;
}

// The same 12 bytes per point as in version 1, but with the coordinates stored as floats instead
// of whole numbers.
static GSList *kel_load_path_point (Payload &p, guint32 count, GSList *points)
{
  for (guint32 i = 0; i < count && p.ok; i++)
    {
      int type = int (p.int32 ());
      float x = p.float32 ();
      float y = p.float32 ();
      if (p.ok)
        points = g_slist_prepend (points, path_point_new (type, x, y));
    }
  return points;
}

// Reads one path, whose own version number decides which fields follow: version 1 has only
// whole-number points, 2 adds the path type and float points, 3 also a tattoo. Fields a version
// lacks keep type 1 and tattoo 0. Returns null with everything freed when the payload is short,
// leaving p.ok false for the caller to see.
static Path *kel_load_path (Payload &p, VeskImage *image)
{
  char *name = p.string ();
  int locked = int (p.int32 ());
  // The state is a signed byte, so it is narrowed to gint8 before it is widened to int.
  int state = int (gint8 (p.int8 ()));
  int closed = int (p.int32 ());
  guint32 npoints = p.int32 ();
  guint32 version = p.int32 ();
  int pathtype = 1;
  int tattoo = 0;
  GSList *points = nullptr;
  if (p.ok)
    switch (version)
      {
      case 1:
        points = kel_load_path_point_v1 (p, npoints, nullptr);
        break;
      case 2:
        pathtype = int (p.int32 ());
        points = kel_load_path_point (p, npoints, nullptr);
        break;
      case 3:
        pathtype = int (p.int32 ());
        tattoo = int (p.int32 ());
        points = kel_load_path_point (p, npoints, nullptr);
        break;
      default:
        g_warning ("Unknown path type..Possibly corrupt KEL file");
        break;
      }
  if (!p.ok)
    {
      path_points_free (points);
      g_free (name);
      return nullptr;
    }
  Path *path = path_new (image, pathtype, g_slist_reverse (points), closed, state, locked, tattoo,
                         name);
  // The name is released after path_new, so the path must not depend on this string afterwards.
  g_free (name);
  return path;
}

static void kel_load_path_list (Payload &p, VeskImage *image)
{
  int last_selected_row = int (p.int32 ());
  guint32 count = p.int32 ();
  GSList *paths = nullptr;
  for (guint32 i = 0; i < count && p.ok; i++)
    if (Path *path = kel_load_path (p, image))
      paths = g_slist_prepend (paths, path);
  paths = g_slist_reverse (paths);
  // Unlike parasites, a broken path list is dropped as a whole. As p.ok stays false, payload_done
  // then fails the load.
  if (!p.ok)
    {
      for (GSList *l = paths; l; l = l->next)
        path_free (static_cast<Path *> (l->data));
      g_slist_free (paths);
      return;
    }

  // An image may already have a list, for example from an earlier PROP_PATHS. Its destroy handler
  // is disconnected before the list is freed, since a handler left behind would later run on freed
  // memory.
  if (PathList *old = static_cast<PathList *> (vesk_image_get_paths (image)))
    {
      g_signal_handler_disconnect (image, old->destroy_handler);
      vesk_image_set_paths (image, nullptr);
      pathimagelist_free (old);
    }
  vesk_image_set_paths (image, path_list_new (image, last_selected_row, paths));
}

// Finds or creates the unit the file describes and gives it to the image. The payload is a factor,
// a digit count and five strings, of which the first is the identifier.
static void kel_load_user_unit (Payload &p, VeskImage *image)
{
  float factor = p.float32 ();
  int digits = int (p.int32 ());
  char *texts[5] = {};
  for (char *&text : texts)
    if (p.ok)
      text = p.string ();
  if (p.ok)
    {
      // Length 0 reads as null, but strcmp and the unit's creation are given real strings, so
      // missing ones become empty.
      for (char *&text : texts)
        if (!text)
          text = g_strdup ("");
      int unit = -1;
      // Looks only at units from UNIT_END on, past the built-in ones. A unit with the same
      // identifier and a factor within 0.00001 is used again, so loading a file twice does not
      // define its unit twice.
      for (int u = UNIT_END; u < vesk_unit_get_number_of_units (); u++)
        if (std::fabs (double (factor) - vesk_unit_get_factor (u)) < 0.00001
            && std::strcmp (texts[0], vesk_unit_get_identifier (u)) == 0)
          {
            unit = u;
            break;
          }
      if (unit < 0)
        unit = vesk_unit_new_user_unit (texts[0], factor, digits, texts[1], texts[2], texts[3],
                                        texts[4]);
      vesk_image_set_unit (image, unit);
    }
  // Runs on both paths and frees whatever was read, also when the payload broke off between two
  // strings.
  for (char *text : texts)
    g_free (text);
}

// Applies the image's properties in file order, so a repeated one usually replaces the earlier
// value. It must run before the layers and channels are read, because it sets the compression
// their tiles are decoded with.
static gboolean kel_load_image_props (KelInfo *info, VeskImage *image)
{
  std::vector<guchar> buffer;
  for (;;)
    {
      guint32 id;
      if (!kel_next_prop (info, kel_image_prop_known,
                          _("unexpected/unknown image property: %d (skipping)"), &id, buffer))
        return FALSE;
      if (id == PROP_END)
        return TRUE;
      Payload p = { buffer.data (), buffer.size () };

      switch (id)
        {
        case PROP_COLORMAP:
          {
            guint32 n = p.int32 ();
            // The limit also keeps n * 3 small, at most 768, so the product below cannot wrap
            // before it is checked against the payload.
            if (p.ok && n > 256)
              {
                kel_corrupt (info, _("a colormap of more than 256 colours"));
                return FALSE;
              }
            if (info->file_version == 0)
              {
                g_message ("%s", _("KEL warning: version 0 of KEL file format\n"
                                   "did not save indexed colormaps correctly.\n"
                                   "Substituting grayscale map."));
                // Version 0 stores n bytes here instead of 3n. They are stepped over to prove they
                // exist, and entry i becomes the grey (i, i, i).
                p.bytes (n);
                if (p.ok && image->cmap)
                  {
                    image->num_cols = int (n);
                    for (guint32 i = 0; i < n; i++)
                      image->cmap[i * 3] = image->cmap[i * 3 + 1] = image->cmap[i * 3 + 2] =
                        guchar (i);
                  }
              }
            else if (const guchar *colours = p.bytes (n * 3); colours && image->cmap)
              {
                // Only an indexed image has a colormap to fill.
                image->num_cols = int (n);
                std::memcpy (image->cmap, colours, n * 3);
              }
            break;
          }
        case PROP_COMPRESSION:
          {
            int compression = p.int8 ();
            if (p.ok && compression > COMPRESS_FRACTAL)
              {
                kel_error (info, _("unknown compression type: %d"), compression);
                return FALSE;
              }
            // Kept for the tiles that follow. The zlib and fractal values pass here and are
            // refused in kel_load_level_tile, once a tile really has to be decoded.
            info->compression = compression;
            break;
          }
        case PROP_GUIDES:
          // A guide takes 5 bytes, four of position and one of orientation. The division ignores
          // an incomplete tail: 12 bytes give two guides.
          for (size_t i = 0; i < buffer.size () / 5; i++)
            {
              int position = int (p.int32 ());
              int orientation = gint8 (p.int8 ());
              // A guide is horizontal or vertical; anything else is dropped.
              Guide *guide = nullptr;
              if (orientation == GUIDE_HORIZONTAL)
                guide = vesk_image_add_hguide (image);
              else if (orientation == GUIDE_VERTICAL)
                guide = vesk_image_add_vguide (image);
              if (guide)
                guide->position = position;
            }
          break;
        case PROP_RESOLUTION:
          {
            float x = p.float32 ();
            float y = p.float32 ();
            const float low = 1.0f / 65536.0f;
            // Written as a negated range test so that a NaN, for which every comparison is false,
            // also falls back to 72. A payload that is too short reads as 0 and lands here too,
            // but without the message, as payload_done reports it.
            if (!(x >= low && x <= 65536.0f && y >= low && y <= 65536.0f))
              {
                if (p.ok)
                  g_message ("%s", _("Warning, resolution out of range in KEL file"));
                x = y = 72.0f;
              }
            if (p.ok)
              vesk_image_set_resolution (image, x, y);
            break;
          }
        case PROP_TATTOO:
          // Remembered in info as well, so kel_settle_tattoos can start from the file's value
          // whatever happens to the image's counter while drawables are made.
          info->image_tattoo = image->last_tattoo = int (p.int32 ());
          break;
        case PROP_PARASITES:
          if (!kel_load_parasites (p, [image] (Parasite *parasite) {
                vesk_image_attach_parasite (image, parasite);
              }))
            {
              g_message ("%s", _("Error detected while loading an image's parasites"));
              p.ok = true;
            }
          break;
        case PROP_UNIT:
          {
            guint32 unit = p.int32 ();
            // Compared as unsigned numbers, so a value that would be negative as an int is out of
            // range as well.
            if (p.ok && unit >= guint32 (vesk_unit_get_number_of_units ()))
              {
                g_message ("%s", _("Warning, unit out of range in KEL file, falling back to "
                                   "inches"));
                unit = UNIT_INCH;
              }
            if (p.ok)
              vesk_image_set_unit (image, int (unit));
            break;
          }
        case PROP_PATHS:
          kel_load_path_list (p, image);
          break;
        case PROP_USER_UNIT:
          kel_load_user_unit (p, image);
          break;
        }
      if (!payload_done (info, p))
        return FALSE;
    }
}

// ---------------------------------------------------------------------------
// Pixels.

int kel_rle_decode (const guchar *code, int code_size, guchar *plane, int size, int stride,
                    int *reached)
{
  // Each packet starts with a byte n. From 0 to 126 it is a run of n + 1 copies of the next byte,
  // from 129 to 255 it is 256 - n literal bytes, and 127 and 128 are a run and literals with a
  // 16-bit length. So 2, 7 gives 7 7 7; 253, 4, 5, 6 gives 4 5 6; and 127, 1, 44, 9 gives 300
  // times 9, as 1 * 256 + 44 = 300.
  int c = 0;
  int filled = 0;
  while (filled < size)
    {
      if (c >= code_size)
        break;
      int n = code[c++];
      int length;
      if (n == 127 || n == 128)
        {
          if (c + 2 > code_size)
            break;
          length = code[c] << 8 | code[c + 1];
          c += 2;
        }
      else
        length = n < 128 ? n + 1 : 256 - n;

      // Checked before anything is written, so a packet that is too long leaves the plane
      // untouched beyond the bytes already filled. A packet must not run from one plane into the
      // next.
      if (length > size - filled)
        break;
      guchar *dest = plane + size_t (filled) * size_t (stride);
      if (n >= 128)
        {
          if (length > code_size - c)
            break;
          for (int i = 0; i < length; i++, dest += stride)
            *dest = code[c + i];
          c += length;
        }
      else
        {
          if (c >= code_size)
            break;
          const guchar value = code[c++];
          for (int i = 0; i < length; i++, dest += stride)
            *dest = value;
        }
      filled += length;
    }
  if (reached)
    *reached = filled;
  // A plane that is not full means one of the checks above stopped the loop. On success the result
  // tells the caller where the next plane's code begins.
  return filled == size ? c : -1;
}

static gboolean kel_load_tile (KelInfo *info, Tile *tile)
{
  kel_read_int8 (info, tile->data, tile_size (tile));
  return !info->failed;
}

static gboolean kel_load_tile_rle (KelInfo *info, Tile *tile, gint64 bound)
{
  // Allocated once and shared by the calls, so two loads must not decode at the same time.
  static std::vector<guchar> code (KEL_TILE_CODED_MAX);
  // The bound is only an upper limit, so the read may take in bytes of whatever follows the tile.
  // That does no harm, because kel_load_level seeks to an absolute offset after each tile.
  const int length = int (std::clamp<gint64> (std::min (bound, kel_remaining (info)), 0,
                                              KEL_TILE_CODED_MAX));
  // A short read is not reported here; if the code is really incomplete, the decoder runs out of
  // bytes and the error below is raised.
  size_t got = std::fread (code.data (), 1, size_t (length), info->fp);
  info->cp += guint32 (got);

  const int bpp = tile_bpp (tile);
  const int size = tile_ewidth (tile) * tile_eheight (tile);
  int used = 0;
  // The planes are coded one after another while the tile stores its pixels interleaved. Plane k
  // therefore starts at data + k and steps by bpp: with three bytes per pixel, plane 1 fills bytes
  // 1, 4, 7 and so on. Each plane starts in the code where the one before it ended.
  for (int k = 0; k < bpp; k++)
    {
      int reached = 0;
      int n = kel_rle_decode (code.data () + used, int (got) - used, tile->data + k, size, bpp,
                              &reached);
      if (n < 0)
        {
          kel_error (info, _("kel: uh oh! kel rle tile loading error: %d"), reached);
          return FALSE;
        }
      used += n;
    }
  return TRUE;
}

// The sizes are compared first, as tiles at the right and bottom edges can be smaller: in a
// drawable 100 wide, a tile of 64 columns is followed by one of 36. Without this, memcmp could
// read past the smaller tile.
static gboolean tiles_equal (Tile *a, Tile *b)
{
  return tile_ewidth (a) == tile_ewidth (b) && tile_eheight (a) == tile_eheight (b)
         && tile_bpp (a) == tile_bpp (b)
         && std::memcmp (a->data, b->data, size_t (tile_size (a))) == 0;
}

// Reads tile i (or, without a file, clears it) and lets it share the
// previous tile when the two are equal.
static gboolean kel_load_level_tile (KelInfo *info, TileManager *tm, int i, Tile **previous,
                                     gboolean from_file, gint64 bound)
{
  Tile *tile = tile_manager_get (tm, i, TRUE, TRUE);
  gboolean ok = TRUE;
  if (!from_file)
    std::memset (tile->data, 0, size_t (tile_size (tile)));
  else if (info->compression == COMPRESS_NONE)
    ok = kel_load_tile (info, tile);
  else if (info->compression == COMPRESS_RLE)
    ok = kel_load_tile_rle (info, tile, bound);
  else
    {
      kel_error (info, "%s", info->compression == COMPRESS_ZLIB
                               ? _("kel: zlib compression unimplemented")
                               : _("kel: fractal compression unimplemented"));
      ok = FALSE;
    }

  gboolean same = FALSE;
  if (ok && *previous)
    {
      // The previous tile is locked so that its data can be compared, and released as unchanged.
      tile_lock (*previous);
      same = tiles_equal (tile, *previous);
      tile_release (*previous, FALSE);
    }
  // The tile is given back as modified before it may be mapped to the previous one, so no lock is
  // held on a tile that is being replaced.
  tile_release (tile, TRUE);
  if (same)
    tile_manager_map (tm, i, *previous);
  *previous = tile_manager_get (tm, i, FALSE, FALSE);
  return ok;
}

static gboolean kel_load_level (KelInfo *info, TileManager *tm)
{
  guint32 width = get_int32 (info);
  guint32 height = get_int32 (info);
  if (info->failed)
    return FALSE;
  // The tile manager was made from the size in the drawable's record, and the tile count below
  // comes from it; a level of another size would have another number of tiles.
  if (width != guint32 (tm->width) || height != guint32 (tm->height))
    {
      kel_fail (info);
      return FALSE;
    }

  // The table must hold exactly this many offsets and then a 0. A 100×70 drawable has 2 by 2
  // tiles, so five values are read.
  const int ntiles = tm->ntile_rows * tm->ntile_cols;
  Tile *previous = nullptr;
  guint32 offset = get_int32 (info);
  if (info->failed)
    return FALSE;
  if (offset == 0)
    {
      // An empty level: the drawable is cleared rather than left unset.
      for (int i = 0; i < ntiles; i++)
        kel_load_level_tile (info, tm, i, &previous, FALSE, 0);
      return TRUE;
    }

  for (int i = 0; i < ntiles; i++)
    {
      if (offset == 0)
        {
          kel_error (info, "%s", _("not enough tiles found in level"));
          return FALSE;
        }
      guint32 next = get_int32 (info);
      if (info->failed)
        return FALSE;
      // Marks the place in the offset table after the next entry. The tile lies elsewhere in the
      // file, and the table is continued from here.
      const guint32 saved = info->cp;

      // The next tile's offset bounds this one's code, unless it lies
      // before it or too far away.
      gint64 bound = gint64 (next) - gint64 (offset);
      // With offsets 1000 and 1800 the bound is 800. With 1000 and 900, or for the last tile,
      // whose next offset is 0, nothing can be derived and the largest coded size, 24576 bytes, is
      // used.
      if (next == 0 || bound < 1 || bound > KEL_TILE_CODED_MAX)
        bound = KEL_TILE_CODED_MAX;

      if (!kel_seek (info, offset) || !kel_load_level_tile (info, tm, i, &previous, TRUE, bound)
          || !kel_seek (info, saved))
        return FALSE;
      offset = next;
    }

  // After the last tile the value read ahead must be the terminating 0; anything else means the
  // table is longer than the drawable has tiles.
  if (offset != 0)
    {
      kel_error (info, "encountered garbage after reading level: %d", int (offset));
      return FALSE;
    }
  return TRUE;
}

static gboolean kel_load_hierarchy (KelInfo *info, TileManager *tm)
{
  guint32 width = get_int32 (info);
  guint32 height = get_int32 (info);
  guint32 bpp = get_int32 (info);
  if (info->failed)
    return FALSE;
  // Comparing bpp matters as much as the size: the tile buffers were laid out for the drawable's
  // own type, and the planes are written with that stride.
  if (width != guint32 (tm->width) || height != guint32 (tm->height) || bpp != guint32 (tm->bpp))
    {
      kel_fail (info);
      return FALSE;
    }

  guint32 offset = get_int32 (info);
  // Steps over the offsets of the smaller levels, which are not loaded, up to the end of the
  // table. A failed read gives 0 and so ends the loop too.
  for (guint32 other = offset; other != 0 && !info->failed;)
    other = get_int32 (info);
  if (info->failed)
    return FALSE;
  if (offset == 0)
    {
      kel_corrupt (info, _("a drawable without pixels"));
      return FALSE;
    }

  const guint32 saved = info->cp;
  return kel_seek (info, offset) && kel_load_level (info, tm) && kel_seek (info, saved);
}

// ---------------------------------------------------------------------------
// Layers and channels.

static gboolean kel_count_pixels (KelInfo *info, guint32 width, guint32 height)
{
  // The sizes are compared as unsigned numbers before they are cast to int, so a value above the
  // int range is refused and not turned into a negative one.
  if (width == 0 || height == 0 || width > guint32 (kel_load_limits.max_side)
      || height > guint32 (kel_load_limits.max_side) || !vesk_size_is_valid (int (width), int (height)))
    {
      kel_error (info, _("KEL error: %s holds a drawable of impossible size %u×%u"),
                 info->filename, width, height);
      return FALSE;
    }
  // Multiplied in 64 bits, as 70000×70000 already exceeds 32. The canvas is counted as well as the
  // drawables, so a 100×100 image with one layer of that size stands at 20000.
  info->pixels_read += gint64 (width) * gint64 (height);
  if (info->pixels_read > kel_load_limits.max_total_pixels)
    {
      kel_error (info, _("KEL error: %s holds too many pixels"), info->filename);
      return FALSE;
    }
  return TRUE;
}

// A record the floating selection floats on: attach it there.
static gboolean kel_attach_floating_sel (KelInfo *info, VeskDrawable *drawable)
{
  VeskLayer *floating = info->floating_sel;
  // The floating layer must have the target's type with alpha added, and the target may not be the
  // selection itself. The last test needs PROP_SELECTION to have been handled, which is why
  // channels attach only after their properties.
  if (&floating->drawable == drawable
      || floating->drawable.type != vesk_drawable_type_with_alpha (drawable)
      || (VESK_IS_CHANNEL (drawable) && VESK_CHANNEL (drawable) == drawable->image->selection))
    {
      kel_corrupt (info, _("a floating selection over a drawable it cannot float on"));
      return FALSE;
    }
  floating_sel_attach (floating, drawable);
  info->floating_sel_attached = TRUE;
  return TRUE;
}

static gboolean kel_floating_target (KelInfo *info, guint32 offset)
{
  // A drawable is the target when its record starts at the offset named by the floating selection.
  // If that names 2000, the record read with cp at 2000 matches. The floating layer must have been
  // read by then, and only one match is taken.
  return info->floating_sel && !info->floating_sel_attached && offset == info->floating_sel_offset;
}

static void note_tattoo (VeskDrawable *d, guint32 tattoo)
{
  d->tattoo = int (tattoo);
}

static gboolean kel_load_layer_props (KelInfo *info, VeskLayer *layer)
{
  VeskDrawable *d = &layer->drawable;
  std::vector<guchar> buffer;
  for (;;)
    {
      guint32 id;
      if (!kel_next_prop (info, kel_layer_prop_known,
                          _("unexpected/unknown layer property: %d (skipping)"), &id, buffer))
        return FALSE;
      if (id == PROP_END)
        return TRUE;
      Payload p = { buffer.data (), buffer.size () };

      switch (id)
        {
        case PROP_ACTIVE_LAYER:
          // Only noted, without a reference; the last layer that carries the property wins.
          // kel_load_image checks that it is among the image's layers before using it.
          info->active_layer = layer;
          break;
        case PROP_FLOATING_SELECTION:
          {
            guint32 target = p.int32 ();
            if (!p.ok)
              break;
            if (info->floating_sel)
              {
                kel_corrupt (info, _("more than one floating selection"));
                return FALSE;
              }
            // This reference keeps the layer alive after kel_load_layers drops its own, as the
            // floating layer is not added to the stack there. kel_load_image releases it at the
            // end, on failure too.
            info->floating_sel = layer_ref (layer);
            info->floating_sel_offset = target;
            break;
          }
        case PROP_OPACITY:
          // Read as a signed number and then limited: 300 becomes 255, and FFFFFFFF is -1 and
          // becomes 0.
          layer->opacity = std::clamp (int (p.int32 ()), 0, 255);
          break;
        case PROP_MODE:
          {
            int mode = int (p.int32 ());
            if (p.ok && !(mode >= NORMAL_MODE && mode <= DIVIDE_MODE))
              {
                // A mode outside the known range changes how the layer looks but does not make the
                // file unreadable, so it is replaced instead of failing the load.
                g_message (_("KEL warning: unknown layer mode %d, using normal mode"), mode);
                mode = NORMAL_MODE;
              }
            layer->mode = mode;
            break;
          }
        case PROP_VISIBLE:
          d->visible = p.int32 () != 0;
          break;
        case PROP_LINKED:
          layer->linked = p.int32 () != 0;
          break;
        case PROP_PRESERVE_TRANSPARENCY:
          layer->preserve_trans = p.int32 () != 0;
          break;
        case PROP_APPLY_MASK:
          layer->apply_mask = p.int32 () != 0;
          break;
        case PROP_EDIT_MASK:
          layer->edit_mask = p.int32 () != 0;
          break;
        case PROP_SHOW_MASK:
          layer->show_mask = p.int32 () != 0;
          break;
        case PROP_OFFSETS:
          {
            int x = int (p.int32 ());
            int y = int (p.int32 ());
            // An offset is refused, not limited, since moving the layer would silently change the
            // picture.
            if (p.ok && !(vesk_offset_is_valid (x) && vesk_offset_is_valid (y)))
              {
                kel_corrupt (info, _("a layer offset out of range"));
                return FALSE;
              }
            d->offset_x = x;
            d->offset_y = y;
            break;
          }
        case PROP_TATTOO:
          note_tattoo (d, p.int32 ());
          break;
        case PROP_PARASITES:
          kel_load_drawable_parasites (p, d, "layer");
          break;
        }
      if (!payload_done (info, p))
        return FALSE;
    }
}

static gboolean kel_load_channel_props (KelInfo *info, VeskImage *image, VeskChannel *channel,
                                        gboolean is_mask)
{
  VeskDrawable *d = &channel->drawable;
  std::vector<guchar> buffer;
  for (;;)
    {
      guint32 id;
      if (!kel_next_prop (info, kel_channel_prop_known,
                          _("unexpected/unknown channel property: %d (skipping)"), &id, buffer))
        return FALSE;
      if (id == PROP_END)
        return TRUE;
      Payload p = { buffer.data (), buffer.size () };

      switch (id)
        {
        case PROP_ACTIVE_CHANNEL:
          // A layer mask is never a channel of the image's own.
          if (!is_mask)
            info->active_channel = channel;
          break;
        case PROP_SELECTION:
          // A layer mask that carries this property must not become the image's selection; the
          // property is ignored there.
          if (is_mask)
            break;
          if (info->selection_read)
            {
              kel_corrupt (info, _("more than one selection"));
              return FALSE;
            }
          info->selection_read = TRUE;
          // The new image may already have a selection. Its reference is given up and the channel
          // read takes its place, with a reference of its own for the image.
          if (image->selection)
            channel_unref (image->selection);
          image->selection = channel_ref (channel);
          // The pixels have not been read yet, so nothing known about the extent of the selection
          // can be right at this point.
          channel->boundary_known = FALSE;
          channel->bounds_known = FALSE;
          break;
        case PROP_OPACITY:
          channel->opacity = std::clamp (int (p.int32 ()), 0, 255);
          break;
        case PROP_VISIBLE:
          d->visible = p.int32 () != 0;
          break;
        case PROP_SHOW_MASKED:
          channel->show_masked = p.int32 () != 0;
          break;
        case PROP_COLOR:
          if (const guchar *colour = p.bytes (3))
            std::memcpy (channel->colour, colour, 3);
          break;
        case PROP_TATTOO:
          note_tattoo (d, p.int32 ());
          break;
        case PROP_PARASITES:
          kel_load_drawable_parasites (p, d, "channel");
          break;
        }
      if (!payload_done (info, p))
        return FALSE;
    }
}

// A channel record, of the given size: a saved channel, the selection, or
// (is_mask) a layer mask.  One reference for the caller.
static VeskChannel *kel_load_channel (KelInfo *info, VeskImage *image, gboolean is_mask,
                                      int want_width, int want_height)
{
  static const guchar black[3] = { 0, 0, 0 };
  // The start of the record has to be taken before the first read, as the floating selection names
  // its target by exactly this offset.
  const guint32 offset = info->cp;
  const gboolean attach = kel_floating_target (info, offset);

  guint32 width = get_int32 (info);
  guint32 height = get_int32 (info);
  char *name = nullptr;
  kel_read_string (info, &name, 1);
  if (info->failed || !kel_count_pixels (info, width, height))
    {
      g_free (name);
      return nullptr;
    }
  // Tested before the channel is made. Channels and the selection cover the whole image and a mask
  // its whole layer, so a record of another size is refused.
  if (width != guint32 (want_width) || height != guint32 (want_height))
    {
      g_free (name);
      kel_corrupt (info, is_mask ? _("a layer mask of another size than its layer")
                                 : _("a channel of another size than the image"));
      return nullptr;
    }

  VeskChannel *channel;
  if (is_mask)
    channel = VESK_CHANNEL (layer_mask_ref (
      layer_mask_new (image, int (width), int (height), name ? name : "", 255, black)));
  else
    channel = channel_ref (channel_new (image, int (width), int (height), name ? name : "", 255,
                                        black));
  g_free (name);

  gboolean ok = kel_load_channel_props (info, image, channel, is_mask);
  guint32 hierarchy = ok ? get_int32 (info) : 0;
  ok = ok && !info->failed && kel_seek (info, hierarchy)
       && kel_load_hierarchy (info, channel->drawable.tiles);
  // The pixels were written straight into the tiles, so any bounds worked out earlier have to be
  // found again.
  if (ok)
    channel_invalidate_bounds (channel);
  // Attached only when the channel's properties and pixels are complete. For a layer mask this
  // happens before the mask is joined to its layer.
  if (ok && attach)
    ok = kel_attach_floating_sel (info, &channel->drawable);
  if (!ok)
    {
      kel_fail (info);
      // Gives up the caller's reference. A channel that became the selection is still held by the
      // image and goes with it.
      channel_unref (channel);
      return nullptr;
    }
  return channel;
}

static VeskLayerMask *kel_load_layer_mask (KelInfo *info, VeskImage *image, VeskLayer *layer)
{
  VeskChannel *channel =
    kel_load_channel (info, image, TRUE, layer->drawable.width, layer->drawable.height);
  return channel ? VESK_LAYER_MASK (channel) : nullptr;
}

// One reference for the caller.
static VeskLayer *kel_load_layer (KelInfo *info, VeskImage *image)
{
  const guint32 offset = info->cp;
  const gboolean attach = kel_floating_target (info, offset);

  guint32 width = get_int32 (info);
  guint32 height = get_int32 (info);
  guint32 type = get_int32 (info);
  char *name = nullptr;
  kel_read_string (info, &name, 1);
  if (info->failed || !kel_count_pixels (info, width, height))
    {
      g_free (name);
      return nullptr;
    }
  if (!drawable_type_is_valid (int (type)))
    {
      g_free (name);
      kel_corrupt (info, _("an unknown layer type"));
      return nullptr;
    }

  VeskLayer *made =
    layer_new (image, int (width), int (height), int (type), name ? name : "", 255, NORMAL_MODE);
  g_free (name);
  if (!made)
    {
      kel_fail (info);
      return nullptr;
    }
  VeskLayer *layer = layer_ref (made);

  // The properties have to come before the kind check below, since only they tell whether this
  // layer is the floating selection.
  gboolean ok = kel_load_layer_props (info, layer);
  // Layers have the image's colour kind; only a floating selection over a
  // channel or a mask differs, and its target checks it.
  if (ok && layer != info->floating_sel && int (type) / 2 != image->base_type)
    {
      kel_corrupt (info, _("a layer of another kind than the image"));
      ok = FALSE;
    }

  guint32 hierarchy = 0, mask_offset = 0;
  if (ok)
    {
      // Both offsets are read before the seek, because loading the pixels moves the stream away
      // from the record.
      hierarchy = get_int32 (info);
      mask_offset = get_int32 (info);
      ok = !info->failed && kel_seek (info, hierarchy)
           && kel_load_hierarchy (info, layer->drawable.tiles);
    }

  if (ok && mask_offset != 0)
    {
      VeskLayerMask *mask = nullptr;
      if (!layer_has_alpha (layer) || vesk_drawable_indexed (&layer->drawable))
        kel_corrupt (info, _("a layer mask on a layer that cannot have one"));
      else if (kel_seek (info, mask_offset))
        mask = kel_load_layer_mask (info, image, layer);
      if (mask)
        {
          VeskDrawable *md = &mask->channel.drawable;
          // The mask record has no offsets of its own, so the mask takes its layer's position.
          md->offset_x = layer->drawable.offset_x;
          md->offset_y = layer->drawable.offset_y;
          // The three flags were read with the layer's properties, before the mask existed. They
          // are held over layer_add_mask and put back, so the file's values stand whatever that
          // call sets.
          const int apply = layer->apply_mask, edit = layer->edit_mask, show = layer->show_mask;
          layer_add_mask (layer, mask);
          layer->apply_mask = apply;
          layer->edit_mask = edit;
          layer->show_mask = show;
          // Drops the reference from kel_load_layer_mask; from here on the layer holds the mask.
          layer_mask_unref (mask);
        }
      // Covers the refused mask, the failed seek and the failed load alike, as each of them leaves
      // mask null.
      ok = mask != nullptr;
    }

  if (ok && attach)
    ok = kel_attach_floating_sel (info, &layer->drawable);
  if (!ok)
    {
      kel_fail (info);
      layer_unref (layer);
      return nullptr;
    }
  return layer;
}

// ---------------------------------------------------------------------------
// The image.

static int max_tattoo_of (VeskDrawable *d, int max)
{
  return d ? std::max (max, d->tattoo) : max;
}

// The tattoo counter ends above every tattoo the image holds.
static void kel_settle_tattoos (KelInfo *info, VeskImage *image)
{
  // Raises the stored counter to the highest tattoo found: a file that says 5 but holds a layer
  // with tattoo 12 ends with 12. A counter that is already higher is kept.
  int max = info->image_tattoo;
  for (GSList *l = image->layers; l; l = l->next)
    {
      VeskLayer *layer = VESK_LAYER (l->data);
      max = max_tattoo_of (&layer->drawable, max);
      if (layer->mask)
        max = max_tattoo_of (&layer->mask->channel.drawable, max);
    }
  for (GSList *l = image->channels; l; l = l->next)
    max = max_tattoo_of (VESK_DRAWABLE (l->data), max);
  if (image->selection)
    max = max_tattoo_of (&image->selection->drawable, max);
  if (const PathList *paths = static_cast<const PathList *> (vesk_image_get_paths (image)))
    for (GSList *l = paths->paths; l; l = l->next)
      max = std::max (max, static_cast<const Path *> (l->data)->tattoo);
  image->last_tattoo = max;
}

static gboolean kel_load_layers (KelInfo *info, VeskImage *image)
{
  for (;;)
    {
      guint32 offset = get_int32 (info);
      if (info->failed)
        return FALSE;
      if (offset == 0)
        return TRUE;
      const guint32 saved = info->cp;
      if (!kel_seek (info, offset))
        return FALSE;
      VeskLayer *layer = kel_load_layer (info, image);
      if (!layer)
        return FALSE;
      // The floating selection enters the image through floating_sel_attach instead. Other layers
      // go to the end of the list, which keeps the order of the file's table.
      if (layer != info->floating_sel)
        vesk_image_add_layer (image, layer, int (g_slist_length (image->layers)));
      layer_unref (layer);
      // Back to the offset table, since the layer's record, pixels and mask have left the stream
      // somewhere else.
      if (!kel_seek (info, saved))
        return FALSE;
    }
}

static gboolean kel_load_channels (KelInfo *info, VeskImage *image)
{
  for (;;)
    {
      guint32 offset = get_int32 (info);
      if (info->failed)
        return FALSE;
      if (offset == 0)
        return TRUE;
      const guint32 saved = info->cp;
      if (!kel_seek (info, offset))
        return FALSE;
      VeskChannel *channel = kel_load_channel (info, image, FALSE, image->width, image->height);
      if (!channel)
        return FALSE;
      // The selection stands in the same table, but PROP_SELECTION has already made it
      // image->selection; adding it here would also list it as an ordinary channel.
      if (channel != image->selection)
        vesk_image_add_channel (image, channel, -1);
      channel_unref (channel);
      if (!kel_seek (info, saved))
        return FALSE;
    }
}

static VeskImage *kel_load_image (KelInfo *info)
{
  guint32 width = get_int32 (info);
  guint32 height = get_int32 (info);
  guint32 base_type = get_int32 (info);
  if (info->failed)
    return nullptr;
  if (!image_base_type_is_valid (int (base_type)))
    {
      kel_corrupt (info, _("an unknown image type"));
      return nullptr;
    }
  // The canvas is checked before the image is made, so an impossible size is refused before memory
  // is taken for it.
  if (!kel_count_pixels (info, width, height))
    return nullptr;

  VeskImage *image = vimage_new (int (width), int (height), int (base_type));
  if (!image)
    {
      kel_fail (info);
      return nullptr;
    }
  // The steps of loading are not edits the user could undo, so undo stays off until the image is
  // complete.
  vesk_image_disable_undo (image);

  // The order is fixed by the file: the property list is followed directly by the layer table and
  // that by the channel table, each starting where the one before it ended.
  gboolean ok = kel_load_image_props (info, image) && kel_load_layers (info, image)
                && kel_load_channels (info, image);
  if (ok)
    {
      image->guides = g_list_reverse (image->guides);
      // active_layer is a bare pointer and may name a floating layer that was never attached.
      // Looking it up in the list only compares addresses, and a layer not found there is passed
      // over.
      if (info->active_layer && g_slist_find (image->layers, info->active_layer))
        vesk_image_set_active_layer (image, info->active_layer);
      if (info->active_channel && g_slist_find (image->channels, info->active_channel))
        vesk_image_set_active_channel (image, info->active_channel);
      vesk_image_set_filename (image, info->filename);
      kel_settle_tattoos (info, image);
    }

  // A floating selection whose target never came is dropped.
  if (info->floating_sel)
    {
      layer_unref (info->floating_sel);
      info->floating_sel = nullptr;
    }
  if (!ok)
    {
      // Releases the image with what has been added to it so far. The floating layer's extra
      // reference is already gone by then, so it does not outlive the load.
      g_object_unref (image);
      return nullptr;
    }
  vesk_image_enable_undo (image);
  return image;
}

using KelLoadProc = VeskImage *(*) (KelInfo *info);
// Indexed by the file version, so it needs KEL_MAX_VERSION + 1 entries. Both versions share one
// loader; the colormap is where they are told apart.
static const KelLoadProc kel_load_procs[] = { kel_load_image, kel_load_image };

VeskImage *kel_load_stream (FILE *fp, const char *filename)
{
  KelInfo info = {};
  info.fp = fp;
  info.filename = filename ? filename : "";
  info.compression = COMPRESS_NONE;
  if (fseeko (fp, 0, SEEK_END) != 0)
    return nullptr;
  // The size is found by seeking to the end, so the stream must be seekable; a pipe is refused.
  // The later checks of lengths and offsets compare against this number.
  info.file_size = ftello (fp);
  // Offsets in the file count from position 0, so reading and the count in cp both start there.
  if (info.file_size < 0 || fseeko (fp, 0, SEEK_SET) != 0)
    return nullptr;
  // Offsets are 32 bits: nothing beyond them can be reached.
  info.file_size = std::min<gint64> (info.file_size, G_MAXUINT32);

  char header[14] = {};
  size_t got = std::fread (header, 1, sizeof header, fp);
  // The header is read directly, so cp is set by hand; kel_seek relies on it from the first offset
  // on.
  info.cp = guint32 (got);
  if (got < 9 || std::memcmp (header, "vesk kel ", 9) != 0)
    return nullptr;
  if (got < sizeof header)
    {
      kel_truncated (&info);
      return nullptr;
    }

  // The five bytes compared include the NUL after "file", so a longer word does not match.
  if (std::memcmp (header + 9, "file", 5) == 0)
    info.file_version = 0;
  else if (header[9] == 'v' && g_ascii_isdigit (header[10]))
    {
      // Takes up to four digits and stops at the NUL: "v001" gives 1. A larger number is turned
      // down below, before it is used as an index.
      int version = 0;
      for (int i = 10; i < 14 && g_ascii_isdigit (header[i]); i++)
        version = version * 10 + (header[i] - '0');
      info.file_version = version;
    }
  else
    return nullptr;

  if (info.file_version < 0 || info.file_version > KEL_MAX_VERSION)
    {
      g_message (_("KEL error: unsupported KEL file version %d encountered"), info.file_version);
      return nullptr;
    }
  return kel_load_procs[info.file_version] (&info);
}

VeskImage *kel_load_file (const char *filename)
{
  FILE *fp = regular_file_open (filename, "rb");
  if (!fp)
    return nullptr;
  VeskImage *image = kel_load_stream (fp, filename);
  // kel_load_stream leaves the stream open, so it is closed here whether or not an image came out.
  std::fclose (fp);
  return image;
}
