// Drawables: IDs, names, pixels and their common operations.

#include "model/veskdrawable.h"

#include "config/vesk_check.h"
#include "model/channel.h"
#include "model/display_hooks.h"
#include "model/layer.h"
#include "model/palette_hooks.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "model/preview_cache.h"
#include "model/undo.h"
#include "model/vesk_id_table.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"

#include <algorithm>
#include <cstring>
#include <string>

// Holds the state that layers and channels share: name, pixel type, size, offsets, tiles, tattoo,
// parasites and preview flags. An instance gets its ID and parasite list in init, its tiles and
// name in vesk_drawable_configure, and gives them up in destroy. Pixel changes are made in the
// tiles directly or by merging the image's shadow tiles, while drawable_update passes changed
// areas to the display hook and marks previews stale. The link to the image decides much of the
// behaviour: without one, names are not made unique, parasite changes are not recorded and there
// is no shadow.
enum
{
  INVALIDATE_PREVIEW,
  LAST_SIGNAL
};

static guint vesk_drawable_signals[LAST_SIGNAL];

// Drawable IDs: from 1, never handed out twice.
static VeskIdTable *drawable_table = nullptr;

static void vesk_drawable_class_init (VeskDrawableClass *klass);
static void vesk_drawable_init (VeskDrawable *drawable);

// The macro supplies vesk_drawable_parent_class, which destroy chains up through, and expects the
// two functions declared above. Being abstract, the type can only be instantiated through a
// derived one.
G_DEFINE_ABSTRACT_TYPE (VeskDrawable, vesk_drawable, VESK_TYPE_OBJECT)

// ---------------------------------------------------------------------------
// Unique names.

// A "#n" suffix whose text is a number written as "%d" would write it: an
// optional minus sign, no leading zeros, not "-0".
static bool is_canonical_number (const std::string &text)
{
  // With a sign the digits start at index 1, so "-12" has two digits and a lone "-" has none and
  // is refused.
  size_t start = (!text.empty () && text[0] == '-') ? 1 : 0;
  size_t digits = text.size () - start;
  if (digits == 0)
    return false;
  for (size_t i = start; i < text.size (); i++)
    if (text[i] < '0' || text[i] > '9')
      return false;
  // A single "0" passes, while "03" and "-05" do not. Such a suffix is treated as part of the name
  // instead of as a counter.
  if (digits > 1 && text[start] == '0')
    return false;
  if (start == 1 && text == "-0")
    return false;
  return true;
}

// The decimal number plus one, worked on the digits so that no counter can
// overflow.
static std::string increment_number (std::string number)
{
  if (number[0] != '-')
    {
      // Trailing nines turn to zeros and the digit before them goes up: "199" becomes "200". When
      // every digit was a nine, i reaches 0 and a leading 1 is added, so "999" becomes "1000".
      size_t i = number.size ();
      while (i > 0 && number[i - 1] == '9')
        number[--i] = '0';
      if (i == 0)
        number.insert (number.begin (), '1');
      else
        number[i - 1]++;
      return number;
    }

  // -n + 1 = -(n - 1)
  std::string magnitude = number.substr (1);
  // Borrows from the right: "-10" has magnitude "10", which turns into "09" and is returned as
  // "-9". The loop needs no lower bound because a canonical negative number has at least one digit
  // that is not zero.
  size_t i = magnitude.size ();
  while (magnitude[i - 1] == '0')
    magnitude[--i] = '9';
  magnitude[i - 1]--;
  size_t first = magnitude.find_first_not_of ('0');
  // Only "-1" gets here, as its magnitude drops to "0"; the sign has to go too, since "-0" is not
  // canonical.
  if (first == std::string::npos)
    return "0";
  return "-" + magnitude.substr (first);
}

// Skips the drawable itself, so giving it the name it already has does not count as a clash.
// Entries without a name are passed over.
static bool name_taken (GSList *list, VeskDrawable *self, const std::string &name)
{
  for (GSList *l = list; l; l = l->next)
    {
      auto *other = static_cast<VeskDrawable *> (l->data);
      if (other != self && other->name && name == other->name)
        return true;
    }
  return false;
}

// Returns the name unchanged if it is free, and otherwise counts up a "#n" suffix until a free one
// turns up. If "Sky" is taken the result is "Sky#2"; if "Sky#4" is taken, the search goes on from
// "Sky#5". The search ends because the list is finite and each candidate carries a new number.
static std::string unique_name (GSList *list, VeskDrawable *self, const char *name)
{
  std::string base = name;
  if (!name_taken (list, self, base))
    return base;

  // The loop increments before its first test, so a name without a counter starts at 2.
  std::string number = "1";
  size_t hash = base.rfind ('#');
  // Only the text after the last '#' counts as a number. A taken "Sky#03" is not canonical, so it
  // keeps its whole text and becomes "Sky#03#2".
  if (hash != std::string::npos && is_canonical_number (base.substr (hash + 1)))
    {
      number = base.substr (hash + 1);
      base.erase (hash);
    }

  std::string candidate;
  do
    {
      number = increment_number (number);
      candidate = base + "#" + number;
    }
  while (name_taken (list, self, candidate));
  return candidate;
}

// ---------------------------------------------------------------------------
// Class.

static void vesk_drawable_destroy (GtkObject *object)
{
  vesk_return_if_fail (object != NULL);
  vesk_return_if_fail (VESK_IS_DRAWABLE (object));

  VeskDrawable *drawable = VESK_DRAWABLE (object);

  // Leaving the table here means look-ups by ID stop finding the drawable at once, even if other
  // references still keep its memory alive.
  if (drawable_table)
    vesk_id_table_remove (drawable_table, G_OBJECT (drawable));

  // A GtkObject can be destroyed more than once before it is finalized, so each released pointer
  // is set to null and a second pass finds nothing left to free.
  g_free (drawable->name);
  drawable->name = nullptr;
  if (drawable->tiles)
    {
      tile_manager_destroy (drawable->tiles);
      drawable->tiles = nullptr;
    }
  vesk_preview_cache_invalidate (&drawable->preview_cache);
  if (drawable->parasites)
    {
      g_object_unref (drawable->parasites);
      drawable->parasites = nullptr;
    }

  // The parent handler runs last, after the drawable's own data has been released.
  GTK_OBJECT_CLASS (vesk_drawable_parent_class)->destroy (object);
}

static void vesk_drawable_class_init (VeskDrawableClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  object_class->destroy = vesk_drawable_destroy;

  GType type = G_TYPE_FROM_CLASS (klass);
  vesk_drawable_signals[INVALIDATE_PREVIEW] =
    vesk_signal_new ("invalidate_pr", G_SIGNAL_RUN_LAST, type,
                     G_STRUCT_OFFSET (VeskDrawableClass, invalidate_preview),
                     vesk_sigtype_none);
  klass->invalidate_preview = nullptr;
}

static void vesk_drawable_init (VeskDrawable *drawable)
{
  drawable->name = nullptr;
  drawable->tiles = nullptr;
  drawable->visible = FALSE;
  drawable->width = drawable->height = 0;
  drawable->offset_x = drawable->offset_y = 0;
  drawable->bytes = 0;
  drawable->dirty = FALSE;
  drawable->tattoo = 0;
  drawable->image = nullptr;
  // The type -1 marks a drawable that has not been configured; it matches none of the type tests
  // in the accessors.
  drawable->type = -1;
  drawable->has_alpha = FALSE;
  drawable->preview_cache = nullptr;
  drawable->preview_valid = FALSE;
  // The new list's floating reference is sunk, so the drawable owns one reference, which destroy
  // drops.
  drawable->parasites = PARASITE_LIST (g_object_ref_sink (parasite_list_new ()));

  // The table is made when the first drawable is initialised. Its first ID must stay in step with
  // the 1 that vesk_drawable_next_ID answers before then.
  if (!drawable_table)
    drawable_table = vesk_id_table_new ("vesk-drawable-id", 1);
  drawable->ID = vesk_id_table_add (drawable_table, G_OBJECT (drawable));
}

// ---------------------------------------------------------------------------
// Construction.

gboolean vesk_drawable_configure (VeskDrawable *drawable, VeskImage *image, int width,
                                  int height, int type, const char *name)
{
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), FALSE);

  // The type is used as an array index below, so it is checked first. Both this test and the size
  // test come before any change, so a refused call leaves the drawable as it was.
  if (!drawable_type_is_valid (type))
    {
      g_message (_("Layer type %d not supported."), type);
      return FALSE;
    }
  vesk_return_val_if_fail (vesk_size_is_valid (width, height), FALSE);

  drawable->bytes = drawable_type_bytes[type];
  drawable->has_alpha = drawable_type_alpha[type];
  drawable->type = type;

  g_free (drawable->name);
  drawable->name = nullptr;
  drawable->width = width;
  drawable->height = height;
  drawable->offset_x = 0;
  drawable->offset_y = 0;

  // A drawable can be configured again; its old pixels are dropped and not carried over to the new
  // size or type.
  if (drawable->tiles)
    tile_manager_destroy (drawable->tiles);
  drawable->tiles = tile_manager_new (width, height, drawable->bytes);
  drawable->dirty = FALSE;
  drawable->visible = TRUE;

  // The image must be set before the name, because vesk_drawable_set_name uses it to find the list
  // in which the name has to be unique. A NULL image leaves the existing link alone.
  if (image)
    vesk_drawable_set_vimage (drawable, image);

  vesk_drawable_set_name (drawable, name ? name : _("unnamed"));

  vesk_preview_cache_invalidate (&drawable->preview_cache);
  drawable->preview_valid = FALSE;
  return TRUE;
}

// Drops only the pixels; the size, type and name stay, so code that reads pixels has to test tiles
// and not the width or height.
void vesk_drawable_deallocate (VeskDrawable *drawable)
{
  if (drawable && drawable->tiles)
    {
      tile_manager_destroy (drawable->tiles);
      drawable->tiles = nullptr;
    }
}

VeskDrawable *vesk_drawable_get_by_ID (int ID)
{
  if (!drawable_table)
    return nullptr;
  // The typed look-up has already checked the class, and the GObject is the start of the instance,
  // so the cast keeps the same address.
  return reinterpret_cast<VeskDrawable *> (
    vesk_id_table_lookup_typed (drawable_table, ID, VESK_TYPE_DRAWABLE));
}

int drawable_ID (VeskDrawable *drawable)
{
  if (!drawable)
    {
      g_warning ("drawable_ID called on a NULL pointer");
      // IDs start at 1, so 0 cannot be mistaken for a real drawable.
      return 0;
    }
  return drawable->ID;
}

int vesk_drawable_next_ID ()
{
  return drawable_table ? vesk_id_table_next_id (drawable_table) : 1;
}

// ---------------------------------------------------------------------------
// Accessors.

int vesk_drawable_type (VeskDrawable *drawable)
{
  // A NULL drawable and one not yet configured both answer -1, so the colour, gray and indexed
  // tests below are false for either.
  return drawable ? drawable->type : -1;
}

int vesk_drawable_has_alpha (VeskDrawable *drawable)
{
  return drawable ? drawable->has_alpha : FALSE;
}

int vesk_drawable_bytes (VeskDrawable *drawable)
{
  return drawable ? drawable->bytes : -1;
}

int vesk_drawable_width (VeskDrawable *drawable)
{
  return drawable ? drawable->width : -1;
}

int vesk_drawable_height (VeskDrawable *drawable)
{
  return drawable ? drawable->height : -1;
}

void vesk_drawable_offsets (VeskDrawable *drawable, int *offset_x, int *offset_y)
{
  *offset_x = drawable ? drawable->offset_x : 0;
  *offset_y = drawable ? drawable->offset_y : 0;
}

int vesk_drawable_visible (VeskDrawable *drawable)
{
  vesk_return_val_if_fail (drawable != NULL, FALSE);
  return drawable->visible;
}

const char *vesk_drawable_get_name (VeskDrawable *drawable)
{
  vesk_return_val_if_fail (drawable != NULL, nullptr);
  // The string still belongs to the drawable and is freed by the next rename, configure or
  // destroy.
  return drawable->name;
}

int vesk_drawable_get_tattoo (VeskDrawable *drawable)
{
  vesk_return_val_if_fail (drawable != NULL, 0);
  return drawable->tattoo;
}

TileManager *vesk_drawable_data (VeskDrawable *drawable)
{
  // Ownership stays with the drawable; configure, deallocate and destroy all end the life of these
  // tiles.
  return drawable ? drawable->tiles : nullptr;
}

gboolean vesk_drawable_color (VeskDrawable *drawable)
{
  int type = vesk_drawable_type (drawable);
  return type == RGB_IMAGE || type == RGBA_IMAGE;
}

gboolean vesk_drawable_gray (VeskDrawable *drawable)
{
  int type = vesk_drawable_type (drawable);
  return type == GRAY_IMAGE || type == GRAYA_IMAGE;
}

gboolean vesk_drawable_indexed (VeskDrawable *drawable)
{
  int type = vesk_drawable_type (drawable);
  return type == INDEXED_IMAGE || type == INDEXEDA_IMAGE;
}

guchar *vesk_drawable_cmap (VeskDrawable *drawable)
{
  if (!drawable || !drawable->image)
    return nullptr;
  return drawable->image->cmap;
}

VeskImage *vesk_drawable_vimage (VeskDrawable *drawable)
{
  vesk_assert_fatal (VESK_IS_DRAWABLE (drawable));
  return drawable->image;
}

// Maps a type to its partner with alpha, RGB_IMAGE to RGBA_IMAGE for example, and leaves types
// that have alpha alone. The drawable must be configured: NULL or type -1 ends in the default
// case.
int vesk_drawable_type_with_alpha (VeskDrawable *drawable)
{
  int type = vesk_drawable_type (drawable);
  if (vesk_drawable_has_alpha (drawable))
    return type;
  switch (type)
    {
    case RGB_IMAGE:
      return RGBA_IMAGE;
    case GRAY_IMAGE:
      return GRAYA_IMAGE;
    case INDEXED_IMAGE:
      return INDEXEDA_IMAGE;
    default:
      vesk_not_reached ();
    }
}

void vesk_drawable_set_vimage (VeskDrawable *drawable, VeskImage *image)
{
  vesk_assert_fatal (VESK_IS_DRAWABLE (drawable));

  // A tattoo belongs to one image. Setting the same image again keeps it, moving to another image
  // draws a new one, and leaving clears it. The comparison needs the old link, so the image is
  // assigned last.
  if (!image)
    drawable->tattoo = 0;
  else if (drawable->tattoo == 0 || drawable->image != image)
    drawable->tattoo = vesk_image_get_new_tattoo (image);
  drawable->image = image;
}

// ---------------------------------------------------------------------------
// Naming.

void vesk_drawable_set_name (VeskDrawable *drawable, const char *name)
{
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));

  g_free (drawable->name);
  drawable->name = nullptr;
  if (!name)
    name = "";

  VeskImage *image = drawable->image;
  // While the image has no layers the name is taken as it stands, for channels as well as layers.
  if (!image || !image->layers)
    {
      drawable->name = g_strdup (name);
      return;
    }

  // Layers are compared only with layers, and every other kind of drawable with the channels, so a
  // layer and a channel may share a name.
  GSList *list = VESK_IS_LAYER (drawable) ? image->layers : image->channels;
  drawable->name = g_strdup (unique_name (list, drawable, name).c_str ());
}

// Recognises names that end in the translated word for "copy" or in '#' and a positive number.
// "Sky copy" and "Sky#12" match, while "Sky#", "Sky#0" and "Sky#1a" do not.
gboolean vesk_drawable_name_is_copy (const char *name)
{
  if (!name)
    return FALSE;

  const char *copy = _("copy");
  size_t len = std::strlen (name);
  size_t copy_len = std::strlen (copy);
  if (len >= copy_len && std::strcmp (name + len - copy_len, copy) == 0)
    return TRUE;

  const char *hash = std::strrchr (name, '#');
  // The first digit must be 1 to 9, which rules out zero, leading zeros and negative numbers; for
  // a bare '#' it is the terminator and fails too.
  if (!hash || hash[1] < '1' || hash[1] > '9')
    return FALSE;
  for (const char *p = hash + 2; *p; p++)
    if (*p < '0' || *p > '9')
      return FALSE;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Pixels and areas.

void vesk_drawable_fill (VeskDrawable *drawable, guchar r, guchar g, guchar b, guchar a)
{
  vesk_assert_fatal (VESK_IS_DRAWABLE (drawable));
  vesk_return_if_fail (drawable->image != NULL);
  vesk_return_if_fail (drawable->tiles != NULL);

  // The array holds one pixel in the drawable's own layout, so the place of alpha depends on the
  // type: index 3 for RGBA, index 1 for gray and indexed.
  guchar colour[MAX_CHANNELS] = { 0, 0, 0, 0 };
  switch (drawable->type)
    {
    case RGB_IMAGE:
    case RGBA_IMAGE:
      colour[0] = r;
      colour[1] = g;
      colour[2] = b;
      if (drawable->type == RGBA_IMAGE)
        colour[3] = a;
      break;
    case GRAY_IMAGE:
    case GRAYA_IMAGE:
      // Gray takes the red value alone; green and blue are ignored and no luminance is worked out.
      colour[0] = r;
      if (drawable->type == GRAYA_IMAGE)
        colour[1] = a;
      break;
    case INDEXED_IMAGE:
    case INDEXEDA_IMAGE:
      {
        const guchar rgb[3] = { r, g, b };
        // Turns the RGB value into the drawable's own pixel form, which for indexed types depends
        // on the image. Alpha is filled in afterwards.
        vesk_image_transform_color (drawable->image, drawable, rgb, colour, COLOR_RGB);
        if (drawable->type == INDEXEDA_IMAGE)
          colour[1] = a;
      }
      break;
    default:
      vesk_return_if_fail (drawable_type_is_valid (drawable->type));
      return;
    }

  PixelRegion destPR;
  // Covers the whole drawable whatever the selection is. Nothing is redrawn from here;
  // drawable_fill adds the update.
  pixel_region_init (&destPR, drawable->tiles, 0, 0, drawable->width, drawable->height, TRUE);
  color_region (&destPR, colour);
}

void drawable_fill (VeskDrawable *drawable, int fill_type)
{
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));

  guchar r = 0, g = 0, b = 0, a = 255;
  switch (fill_type)
    {
    case FG_IMAGE_FILL:
      palette_hooks_foreground (&r, &g, &b);
      break;
    case BG_IMAGE_FILL:
      palette_hooks_background (&r, &g, &b);
      break;
    case WHITE_IMAGE_FILL:
      r = g = b = 255;
      break;
    case TRANS_IMAGE_FILL:
      // The colour stays black, so a type without alpha is filled with black.
      a = 0;
      break;
    case NO_IMAGE_FILL:
      // Leaves the pixels untouched, so the display update is skipped as well.
      return;
    default:
      g_warning ("%s", _("drawable_fill called with unknown fill type"));
      // An unknown fill type is not refused: it fills like TRANS_IMAGE_FILL after the warning.
      a = 0;
      break;
    }

  vesk_drawable_fill (drawable, r, g, b, a);
  drawable_update (drawable, 0, 0, drawable->width, drawable->height);
}

void drawable_update (VeskDrawable *drawable, int x, int y, int w, int h)
{
  vesk_return_if_fail (drawable != NULL);

  VeskImage *image = drawable->image;
  if (!image)
    return;

  // Areas come from plug-ins with any coordinates: the sum is taken wide
  // and kept within reach of the image, where the queue clamps it anyway.
  const auto image_coord = [] (int v, int offset) {
    // Moves the position from drawable to image coordinates: x 10 in a drawable at offset -30
    // becomes -20. Only the position is clamped; the width and height go on unchanged.
    const gint64 sum = gint64 (v) + offset;
    return int (std::clamp<gint64> (sum, -VESK_MAX_OFFSET * gint64 (2), VESK_MAX_OFFSET * gint64 (2)));
  };
  // The hook may be unset, as when nothing is displayed; the previews are still marked stale
  // below.
  if (display_hooks.update_area)
    display_hooks.update_area (image, image_coord (x, drawable->offset_x),
                               image_coord (y, drawable->offset_y), w, h);
  vesk_drawable_invalidate_preview (drawable);
}

// Takes over the tiles in every case, so the caller must not use or free them afterwards. With
// tiles, they are handed on as the saved pixels; without, undo_push_image gets just the rectangle.
void drawable_push_undo (VeskDrawable *drawable, int x1, int y1, int x2, int y2,
                         TileManager *tiles, gboolean sparse)
{
  if (!drawable)
    {
      // There is nothing to record against, but the tiles were handed over and have to be released
      // here.
      tile_manager_destroy (tiles);
      return;
    }
  if (!tiles)
    undo_push_image (drawable->image, drawable, x1, y1, x2, y2);
  else
    undo_push_image_mod (drawable->image, drawable, x1, y1, x2, y2, tiles, sparse);
}

// Gives the selection bounds in drawable coordinates, cut to the drawable. The result tells
// whether the bounds came from the selection. FALSE normally comes with the full drawable as
// bounds, but for a NULL drawable or one without an image the outputs are left unset.
gboolean vesk_drawable_mask_bounds (VeskDrawable *drawable, int *x1, int *y1, int *x2,
                                    int *y2)
{
  if (!drawable || !drawable->image)
    return FALSE;

  // For a drawable 80 wide at offset 100, a selection from 50 to 150 becomes -50 to 50 and is cut
  // to 0 to 50. A selection wholly outside gives an empty rectangle and still answers TRUE.
  if (vimage_mask_bounds (drawable->image, x1, y1, x2, y2))
    {
      *x1 = std::clamp (*x1 - drawable->offset_x, 0, drawable->width);
      *y1 = std::clamp (*y1 - drawable->offset_y, 0, drawable->height);
      *x2 = std::clamp (*x2 - drawable->offset_x, 0, drawable->width);
      *y2 = std::clamp (*y2 - drawable->offset_y, 0, drawable->height);
      return TRUE;
    }

  *x1 = 0;
  *y1 = 0;
  *x2 = drawable->width;
  *y2 = drawable->height;
  return FALSE;
}

TileManager *vesk_drawable_shadow (VeskDrawable *drawable)
{
  if (!drawable || !drawable->image)
    return nullptr;
  // The shadow belongs to the image, not the drawable, and is asked for in this drawable's size
  // and pixel depth.
  return vesk_image_shadow (drawable->image, drawable->width, drawable->height,
                            drawable->bytes);
}

void vesk_drawable_merge_shadow (VeskDrawable *drawable, gboolean undo)
{
  vesk_return_if_fail (drawable != NULL);

  VeskImage *image = drawable->image;
  if (!image || !image->shadow)
    return;

  int x1, y1, x2, y2;
  // The result can be ignored because the image was checked above, so the bounds are filled in
  // either way.
  vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2);
  // A selection that misses the drawable is clamped to an empty rectangle, and then there is
  // nothing to merge.
  if (x2 <= x1 || y2 <= y1)
    return;

  PixelRegion shadowPR;
  // Shadow and drawable share one coordinate system, so x1 and y1 serve both as the origin in the
  // shadow and as the destination in the drawable.
  pixel_region_init (&shadowPR, image->shadow, x1, y1, x2 - x1, y2 - y1, FALSE);
  vesk_image_apply_image (image, drawable, &shadowPR, undo, 255, REPLACE_MODE, nullptr, x1,
                          y1);
}

// Returns five newly allocated bytes that the caller frees with g_free: three of colour, then
// alpha, then the colour map index, which is 0 for types that are not indexed. NULL means there is
// no pixel to read.
guchar *vesk_drawable_get_color_at (VeskDrawable *drawable, int x, int y)
{
  if (!drawable || !drawable->tiles)
    return nullptr;
  // Indexed pixels are only numbers into the image's colour map, so without an image they have no
  // colour.
  if (!drawable->image && vesk_drawable_indexed (drawable))
    return nullptr;
  if (x < 0 || y < 0 || x >= drawable->width || y >= drawable->height)
    return nullptr;

  guchar *dest = g_new (guchar, 5);
  Tile *tile = tile_manager_get_tile (drawable->tiles, x, y, TRUE, FALSE);
  // The tile is found by drawable coordinates, but the position inside it is the remainder, as
  // tiles repeat every TILE_WIDTH by TILE_HEIGHT pixels.
  const guchar *src = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);

  vesk_image_get_color (drawable->image, drawable->type, dest, src);
  // Alpha is the last byte of a pixel in every type that has it; others count as opaque.
  dest[3] = drawable->has_alpha ? src[drawable->bytes - 1] : 255;
  dest[4] = vesk_drawable_indexed (drawable) ? src[0] : 0;

  // The pointer src leads into the tile, so everything needed from it is copied before the
  // release.
  tile_release (tile, FALSE);
  return dest;
}

// ---------------------------------------------------------------------------
// State.

int vesk_drawable_dirty (VeskDrawable *drawable)
{
  vesk_return_val_if_fail (drawable != NULL, 0);
  // The field is a counter, although it starts as FALSE. A count of 0 goes to 1, while a negative
  // one jumps to 2.
  return drawable->dirty = (drawable->dirty < 0) ? 2 : drawable->dirty + 1;
}

int vesk_drawable_clean (VeskDrawable *drawable)
{
  vesk_return_val_if_fail (drawable != NULL, 0);
  // Stops at 0, so extra calls do not push the count below zero.
  return drawable->dirty = (drawable->dirty <= 0) ? 0 : drawable->dirty - 1;
}

// Clears only the valid flags; the cached preview itself is left in place. The image's three
// composite flags go too, since its previews include this drawable.
void vesk_drawable_invalidate_preview (VeskDrawable *drawable)
{
  vesk_return_if_fail (drawable != NULL);

  drawable->preview_valid = FALSE;
  if (VeskImage *image = drawable->image)
    {
      image->composite_preview_valid[0] = FALSE;
      image->composite_preview_valid[1] = FALSE;
      image->composite_preview_valid[2] = FALSE;
    }
}

// ---------------------------------------------------------------------------
// Parasites.

Parasite *vesk_drawable_find_parasite (VeskDrawable *drawable, const char *name)
{
  vesk_return_val_if_fail (drawable != NULL, nullptr);
  return parasite_list_find (drawable->parasites, name);
}

char **vesk_drawable_parasite_list (VeskDrawable *drawable, gint *count)
{
  vesk_return_val_if_fail (drawable != NULL, nullptr);
  return parasite_list_names (drawable->parasites, count);
}

void vesk_drawable_attach_parasite (VeskDrawable *drawable, Parasite *parasite)
{
  vesk_return_if_fail (drawable != NULL);
  vesk_return_if_fail (parasite != NULL && parasite->name != NULL);

  VeskImage *image = drawable->image;
  // Without an image there is no history to record the change in.
  gboolean undoable = image && parasite_is_undoable (parasite);

  // The group makes this change and the one passed on to the image below a single undo step.
  if (undoable)
    {
      undo_push_group_start (image, MISC_UNDO);
      undo_push_drawable_parasite (image, drawable, parasite);
    }
  else if (image && parasite_is_persistent (parasite)
           && !parasite_compare (parasite,
                                 vesk_drawable_find_parasite (drawable, parasite->name)))
    undo_push_cantundo (image, _("parasite attach to drawable"));

  // The undo entry is pushed before the list changes, while a parasite of the same name that is
  // about to be replaced can still be found.
  parasite_list_add (drawable->parasites, parasite);

  // A parasite may be meant for the image as well; its flags are shifted one level first, so that
  // they read correctly from there.
  if (parasite_has_flag (parasite, PARASITE_ATTACH_PARENT))
    {
      parasite_shift_parent (parasite);
      if (image)
        vesk_image_attach_parasite (image, parasite);
    }
  else if (parasite_has_flag (parasite, PARASITE_ATTACH_GRANDPARENT))
    {
      // Two shifts, because the target lies two levels up: past the image to the program-wide
      // list.
      parasite_shift_parent (parasite);
      parasite_shift_parent (parasite);
      vesk_attach_parasite (parasite);
    }

  // Uses the answer taken at the start, because the shifts may have altered the flags and the
  // group must be closed exactly when it was opened.
  if (undoable)
    undo_push_group_end (image);
}

void vesk_drawable_detach_parasite (VeskDrawable *drawable, const char *name)
{
  vesk_return_if_fail (drawable != NULL);

  Parasite *parasite = vesk_drawable_find_parasite (drawable, name);
  if (!parasite)
    return;

  // The removal is recorded while the parasite is still in the list. One that is persistent but
  // not undoable marks the history as not undoable instead, and without an image nothing is
  // recorded.
  if (VeskImage *image = drawable->image)
    {
      if (parasite_is_undoable (parasite))
        undo_push_drawable_parasite_remove (image, drawable, parasite_name (parasite));
      else if (parasite_is_persistent (parasite))
        undo_push_cantundo (image, _("detach parasite from drawable"));
    }

  parasite_list_remove (drawable->parasites, name);
}
