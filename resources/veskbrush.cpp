// The brush object and the reader of brush records.

#include "resources/veskbrush.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "platform/intl.h"
#include "platform/regular_file.h"
#include "resources/paint_core_record.h"
#include "resources/resource_file.h"

#include <climits>
#include <cstring>
#include <vector>

// Implements the brush class on the GTK object system and turns a binary brush record into a name,
// spacing, axes and mask. Creating a brush from a file runs through vesk_brush_load, which opens
// the file, to vesk_brush_load_brush, which parses the record into locals and touches the brush
// only once the record is accepted. The brush owns its strings and mask until they are replaced or
// the destroy handler releases them.
enum
{
  DIRTY,
  RENAME,
  LAST_SIGNAL
};

static guint vesk_brush_signals[LAST_SIGNAL];

static void vesk_brush_class_init (VeskBrushClass *klass);
static void vesk_brush_init (VeskBrush *brush);

G_DEFINE_TYPE (VeskBrush, vesk_brush, VESK_TYPE_OBJECT)

namespace {

constexpr size_t HEADER_V2 = 28;
constexpr size_t HEADER_V1 = 20;
constexpr int V1_SPACING = 25;
// The longest name field read from a stream that cannot tell its size.
constexpr long long MAX_NAME_UNSEEKABLE = 1 << 16;

// Default class method: the brush already set in the paint core is used for every dab, unless a
// derived class installs its own choice.
VeskBrush *vesk_brush_real_choose_brush (PaintCore *paint_core)
{
  return paint_core->brush;
}

gboolean vesk_brush_real_want_null_motion (PaintCore *)
{
  return TRUE;
}

void bad_file ()
{
  g_message ("%s", _("Error in VESK brush file...aborting."));
}

} // namespace

// GtkObject may run destroy more than once on one instance, so each pointer is cleared as it is
// freed.
static void vesk_brush_destroy (GtkObject *object)
{
  VeskBrush *brush = VESK_BRUSH (object);

  g_free (brush->filename);
  brush->filename = nullptr;
  g_free (brush->name);
  brush->name = nullptr;
  temp_buf_free (brush->mask);
  brush->mask = nullptr;

  GTK_OBJECT_CLASS (vesk_brush_parent_class)->destroy (object);
}

static void vesk_brush_class_init (VeskBrushClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  object_class->destroy = vesk_brush_destroy;

  klass->choose_brush = vesk_brush_real_choose_brush;
  klass->want_null_motion = vesk_brush_real_want_null_motion;

  GType type = G_TYPE_FROM_CLASS (klass);
  // Registered here for derived classes too: generated brushes emit "dirty" by name after
  // computing their mask.
  vesk_brush_signals[DIRTY] =
    vesk_signal_new ("dirty", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_none);
  vesk_brush_signals[RENAME] =
    vesk_signal_new ("rename", G_SIGNAL_RUN_FIRST, type, 0, vesk_sigtype_none);
}

static void vesk_brush_init (VeskBrush *brush)
{
  brush->filename = nullptr;
  brush->name = nullptr;
  brush->spacing = 20;
  brush->x_axis = { 15.0, 0.0 };
  brush->y_axis = { 0.0, 15.0 };
  brush->mask = nullptr;
}

VeskBrush *vesk_brush_new (const char *filename)
{
  VeskBrush *brush = VESK_BRUSH (g_object_new (VESK_TYPE_BRUSH, nullptr));
  if (!vesk_brush_load (brush, filename))
    {
      // The new object still has a floating reference; sinking it first makes the unref drop the
      // last one and destroy the brush.
      g_object_ref_sink (brush);
      g_object_unref (brush);
      return nullptr;
    }
  return brush;
}

gboolean vesk_brush_load (VeskBrush *brush, const char *filename)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH (brush), FALSE);
  vesk_return_val_if_fail (filename != nullptr, FALSE);

  g_free (brush->filename);
  brush->filename = g_strdup (filename);

  FILE *fp = regular_file_open (filename, "rb");
  if (!fp)
    return FALSE;
  gboolean ok = vesk_brush_load_brush (brush, fp, filename);
  std::fclose (fp);
  if (!ok)
    return FALSE;

  if (stingy_memory_use)
    temp_buf_swap (brush->mask);
  return TRUE;
}

gboolean vesk_brush_load_brush (VeskBrush *brush, FILE *fp, const char *filename)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH (brush), FALSE);
  vesk_return_val_if_fail (fp != nullptr, FALSE);

  unsigned char header[HEADER_V2];
  if (std::fread (header, 1, sizeof header, fp) < sizeof header)
    return FALSE;

  const unsigned int header_size = resource_be32 (header);
  const unsigned int version = resource_be32 (header + 4);
  const unsigned int width = resource_be32 (header + 8);
  const unsigned int height = resource_be32 (header + 12);
  const unsigned int bytes = resource_be32 (header + 16);
  const bool has_magic = std::memcmp (header + 20, "VESK", 4) == 0;
  unsigned int spacing = resource_be32 (header + 24);

  // Version 1 has no magic word, so it alone may lack one. Other unknown versions with the magic
  // go on and are refused below with a message.
  if (!has_magic && version != 1)
    return FALSE;

  // A version 1 header is 20 bytes: what was read as magic and spacing
  // already belongs to the name.
  size_t header_length = HEADER_V2;
  if (version == 1)
    {
      // Gives back the 28 - 20 = 8 bytes read too many, which needs a stream that can seek.
      if (std::fseek (fp, -8, SEEK_CUR) != 0)
        return FALSE;
      header_length = HEADER_V1;
      spacing = V1_SPACING;
    }

  // Signed 64-bit arithmetic keeps a header size that is too small negative instead of wrapping:
  // version 2 with size 35 gives a 7-byte name, size 10 gives -18 and is refused.
  const long long name_length = (long long) header_size - (long long) header_length;
  long long left = resource_file_bytes_left (fp);
  if (name_length < 0 || name_length > (left >= 0 ? left : MAX_NAME_UNSEEKABLE))
    {
      bad_file ();
      return FALSE;
    }
  char *name;
  if (name_length == 0)
    name = g_strdup (_("Unnamed"));
  else
    {
      std::vector<char> field (static_cast<size_t> (name_length));
      if (std::fread (field.data (), 1, field.size (), fp) < field.size ())
        {
          bad_file ();
          return FALSE;
        }
      // Copying stops at the first zero byte and adds a terminator, so a field without one still
      // gives a valid string. Later failures must free it.
      name = g_strndup (field.data (), field.size ());
    }

  if (version != 1 && version != 2)
    {
      g_message (_("Unknown brush format version #%d in \"%s\"\n"), int (version), filename);
      g_free (name);
      return FALSE;
    }

  // The sizes are checked before anything is allocated.  A mask may be cut
  // short, but no side of it can be longer than the rest of the file.
  left = resource_file_bytes_left (fp);
  const unsigned long long total = (unsigned long long) width * height * bytes;
  // With 100 bytes left, a 40 × 30 mask of one byte per pixel passes and a 200 × 1 mask is
  // refused. A negative count means the size is unknown and skips this test.
  if (width == 0 || height == 0 || bytes < 1 || bytes > 4 || total > RESOURCE_MAX_PIXEL_BYTES
      || (left >= 0 && (width > (unsigned long long) left || height > (unsigned long long) left)))
    {
      bad_file ();
      g_free (name);
      return FALSE;
    }

  TempBuf *mask = temp_buf_new (int (width), int (height), int (bytes), 0, 0, nullptr);
  guchar *data = temp_buf_data (mask);
  const size_t pixels = size_t (width) * height;
  const size_t got = std::fread (data, 1, pixels, fp);
  // Clears all that was not read, including the bytes beyond one per pixel: a full 10 × 10 record
  // with bytes 3 reads 100 and zeroes 200.
  std::memset (data + got, 0, size_t (total) - got);
  if (got < pixels)
    g_message ("%s", _("VESK brush file appears to be truncated."));

  // Nothing can fail from here on, so the old name and mask are given up together.
  g_free (brush->name);
  brush->name = name;
  brush->spacing = spacing < 1 ? 1 : spacing > unsigned (INT_MAX) ? INT_MAX : int (spacing);
  // Half the mask's size each way: 40 × 30 gives (20, 0) and (0, 15).
  brush->x_axis = { width * 0.5, 0.0 };
  brush->y_axis = { 0.0, height * 0.5 };
  temp_buf_free (brush->mask);
  brush->mask = mask;
  return TRUE;
}

TempBuf *vesk_brush_get_mask (VeskBrush *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH (brush), nullptr);
  return brush->mask;
}

// The text stays the brush's own and is freed by the next rename or successful load.
char *vesk_brush_get_name (VeskBrush *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH (brush), nullptr);
  return brush->name;
}

void vesk_brush_set_name (VeskBrush *brush, const char *name)
{
  vesk_return_if_fail (VESK_IS_BRUSH (brush));
  vesk_return_if_fail (name != nullptr);

  if (brush->name && std::strcmp (brush->name, name) == 0)
    return;
  // The new name may be the old one's own text.
  char *copy = g_strdup (name);
  g_free (brush->name);
  brush->name = copy;
  // Emitted after the new name is stored, so handlers already read it.
  g_signal_emit (brush, vesk_brush_signals[RENAME], 0);
}

int vesk_brush_get_spacing (VeskBrush *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH (brush), 0);
  return brush->spacing;
}

// Unlike a rename, this emits no signal.
void vesk_brush_set_spacing (VeskBrush *brush, int spacing)
{
  vesk_return_if_fail (VESK_IS_BRUSH (brush));
  brush->spacing = spacing;
}
