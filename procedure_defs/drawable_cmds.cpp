// The "Drawable procedures": merging the shadow buffer, filling and
// updating, size and type queries, single pixels and thumbnails of any
// layer, layer mask or channel.

#include "procedure_defs/drawable_cmds.h"

#include "model/channel.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/temp_buf.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "procedure_defs/procedure_support.h"

#include <algorithm>
#include <cstring>

namespace {

// Each procedure resolves a drawable ID from its argument cells, does its work on the drawable and
// packs the results into a return array. There are two ways to treat an unknown ID: the plain
// queries go through drawable_query and still succeed with a neutral value, while most other
// procedures let pdb_arg_drawable clear a success flag and then fail. Pixel access goes through
// pixel_tile, whose locked tile the caller must release. The records after the invokers tie names,
// arguments and results to them, and register_drawable_procedures hands the records to the
// database. The two membership tests at the end guard operations that depend on a drawable's place
// in its image.
constexpr const char *drawable_author = "Vesk developers";
constexpr const char *drawable_date = "1995-1998";
// One more than the highest fill type listed in fill_args, which is 4. It is the limit
// drawable_fill_invoker gives to pdb_arg_enum.
constexpr guint32 fill_type_count = 5;
// The largest thumbnail side; larger requests answer an empty thumbnail.
constexpr int thumbnail_max_side = 128;

// The invokers name their records and the records store their invokers, so one side must be
// declared first. The definitions follow below through DRAWABLE_RECORD, in this same unnamed
// namespace.
extern ProcRecord drawable_merge_shadow_proc, drawable_fill_proc, drawable_update_proc,
  drawable_mask_bounds_proc, drawable_image_proc, drawable_type_proc, drawable_has_alpha_proc,
  drawable_type_with_alpha_proc, drawable_color_proc, drawable_gray_proc,
  drawable_indexed_proc, drawable_bytes_proc, drawable_width_proc, drawable_height_proc,
  drawable_offsets_proc, drawable_layer_proc, drawable_layer_mask_proc, drawable_channel_proc,
  drawable_get_pixel_proc, drawable_set_pixel_proc, drawable_set_image_proc,
  drawable_thumbnail_proc;

// The queries that answer a neutral value for an unknown ID: the accessor
// takes none and answers it itself.
using DrawableQuery = int (*) (VeskDrawable *drawable);

// Reports success whatever the ID, so a caller tells an unknown drawable by the value alone. Any
// function passed as query must therefore accept a null drawable.
Argument *drawable_query (ProcRecord *proc, Argument *args, DrawableQuery query)
{
  VeskDrawable *drawable = vesk_drawable_get_by_ID (pdb_arg_int (args, 0));
  Argument *ret = pdb_return (proc, TRUE);
  pdb_return_int (ret, 1, query (drawable));
  return ret;
}

// The drawable of cell 0 and the tile holding the pixel at cells 1 and 2,
// locked; none outside the drawable.
Tile *pixel_tile (Argument *args, VeskDrawable *&drawable, int &x, int &y, gboolean write)
{
  // Failure is tested before the sizes, since there may be no drawable to read them from.
  // Coordinates count from 0, so with a width of 100, x = 99 is accepted and x = 100 is not. The
  // outputs are fit for use when a tile comes back.
  gboolean success = TRUE;
  drawable = pdb_arg_drawable (args, 0, success);
  x = pdb_arg_int (args, 1);
  y = pdb_arg_int (args, 2);
  if (!success || x < 0 || y < 0 || x >= drawable->width || y >= drawable->height)
    return nullptr;
  // The tile is returned locked, and a write request is announced here. The caller must pair it
  // with one tile_release, whose flag says whether the pixels were changed.
  return tile_manager_get_tile (vesk_drawable_data (drawable), x, y, TRUE, write);
}

Argument *drawable_merge_shadow_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  gboolean undo = pdb_arg_bool (args, 1);

  // The image has one shadow buffer; merging one made for a drawable of
  // another size or depth would read past it.
  if (success)
    {
      // A drawable without an image leaves shadow null, so it fails the same test as an image that
      // has no shadow buffer.
      VeskImage *image = drawable->image;
      TileManager *shadow = image ? image->shadow : nullptr;
      if (!shadow || shadow->width != drawable->width || shadow->height != drawable->height
          || shadow->bpp != drawable->bytes)
        success = FALSE;
    }
  // Matching sizes do not prove that the drawable is really part of the image it points to. The
  // merge works through that image's selection and may add an undo step to it, so a detached
  // drawable is refused.
  if (success && !drawable_in_its_image (drawable))
    success = FALSE;
  if (success)
    vesk_drawable_merge_shadow (drawable, undo);
  return pdb_return (&drawable_merge_shadow_proc, success);
}

// A fill type outside 0 to 4 or an unknown drawable fails before any pixel is changed.
Argument *drawable_fill_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  int fill_type = pdb_arg_enum (args, 1, fill_type_count, success);
  if (success)
    drawable_fill (drawable, fill_type);
  return pdb_return (&drawable_fill_proc, success);
}

// An unknown ID is not an error here: nothing is queued and the call still succeeds.
Argument *drawable_update_invoker (Argument *args)
{
  VeskDrawable *drawable = vesk_drawable_get_by_ID (pdb_arg_int (args, 0));
  if (drawable)
    drawable_update (drawable, pdb_arg_int (args, 1), pdb_arg_int (args, 2),
                     pdb_arg_int (args, 3), pdb_arg_int (args, 4));
  return pdb_return (&drawable_update_proc, TRUE);
}

Argument *drawable_mask_bounds_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  Argument *ret = pdb_return (&drawable_mask_bounds_proc, success);
  if (success)
    {
      // Without an image the whole drawable counts, as without a selection.
      int x1 = 0, y1 = 0, x2 = drawable->width, y2 = drawable->height;
      // The lower right corner is exclusive, so a selection covering columns 10 to 19 gives x1 =
      // 10 and x2 = 20, and x2 - x1 is the width. The results are stored in the order of
      // mask_bounds_out, counted from 1.
      gboolean non_empty = vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2);
      pdb_return_int (ret, 1, non_empty ? TRUE : FALSE);
      pdb_return_int (ret, 2, x1);
      pdb_return_int (ret, 3, y1);
      pdb_return_int (ret, 4, x2);
      pdb_return_int (ret, 5, y2);
    }
  return ret;
}

Argument *drawable_image_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  VeskImage *image = success ? vesk_drawable_vimage (drawable) : nullptr;
  // An image that has no valid ID cannot be named to the caller, so it counts as a failure just
  // like a drawable without an image.
  if (!image || pdb_image_to_id (image) < 0)
    success = FALSE;
  Argument *ret = pdb_return (&drawable_image_proc, success);
  if (success)
    pdb_return_image (ret, 1, image);
  return ret;
}

// Does not use drawable_query, because 0 already means RGB_IMAGE. An unknown drawable has to fail,
// or it would look like an RGB one.
Argument *drawable_type_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  Argument *ret = pdb_return (&drawable_type_proc, success);
  if (success)
    pdb_return_int (ret, 1, vesk_drawable_type (drawable));
  return ret;
}

Argument *drawable_has_alpha_invoker (Argument *args)
{
  // A lambda without captures converts to the plain function pointer that DrawableQuery asks for.
  // The conditional turns whatever non-zero value comes back into exactly TRUE.
  return drawable_query (&drawable_has_alpha_proc, args, [] (VeskDrawable *d) {
    return vesk_drawable_has_alpha (d) ? TRUE : FALSE;
  });
}

// Fails for an unknown drawable, as drawable_type_invoker does, since no type number is free to
// mean "none".
Argument *drawable_type_with_alpha_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  Argument *ret = pdb_return (&drawable_type_with_alpha_proc, success);
  if (success)
    pdb_return_int (ret, 1, vesk_drawable_type_with_alpha (drawable));
  return ret;
}

Argument *drawable_color_invoker (Argument *args)
{
  return drawable_query (&drawable_color_proc, args, [] (VeskDrawable *d) {
    return vesk_drawable_color (d) ? TRUE : FALSE;
  });
}

Argument *drawable_gray_invoker (Argument *args)
{
  return drawable_query (&drawable_gray_proc, args, [] (VeskDrawable *d) {
    return vesk_drawable_gray (d) ? TRUE : FALSE;
  });
}

Argument *drawable_indexed_invoker (Argument *args)
{
  return drawable_query (&drawable_indexed_proc, args, [] (VeskDrawable *d) {
    return vesk_drawable_indexed (d) ? TRUE : FALSE;
  });
}

Argument *drawable_bytes_invoker (Argument *args)
{
  // The accessor already has the DrawableQuery signature, so it is passed directly. Its -1 for an
  // unknown drawable reaches the caller as an ordinary result with a success status.
  return drawable_query (&drawable_bytes_proc, args, vesk_drawable_bytes);
}

Argument *drawable_width_invoker (Argument *args)
{
  return drawable_query (&drawable_width_proc, args, vesk_drawable_width);
}

Argument *drawable_height_invoker (Argument *args)
{
  return drawable_query (&drawable_height_proc, args, vesk_drawable_height);
}

// Two results do not fit drawable_query, so its pattern is repeated by hand: the ID is looked up,
// success is reported regardless, and the offsets start at 0 for drawables that have none.
Argument *drawable_offsets_invoker (Argument *args)
{
  VeskDrawable *drawable = vesk_drawable_get_by_ID (pdb_arg_int (args, 0));
  int offset_x = 0, offset_y = 0;
  vesk_drawable_offsets (drawable, &offset_x, &offset_y);
  Argument *ret = pdb_return (&drawable_offsets_proc, TRUE);
  pdb_return_int (ret, 1, offset_x);
  pdb_return_int (ret, 2, offset_y);
  return ret;
}

Argument *drawable_layer_invoker (Argument *args)
{
  // The null test comes first because drawable_query passes on whatever the lookup gave, including
  // nothing. An unknown ID thus answers FALSE.
  return drawable_query (&drawable_layer_proc, args, [] (VeskDrawable *d) {
    return d && VESK_IS_LAYER (d) ? TRUE : FALSE;
  });
}

Argument *drawable_layer_mask_invoker (Argument *args)
{
  return drawable_query (&drawable_layer_mask_proc, args, [] (VeskDrawable *d) {
    return d && VESK_IS_LAYER_MASK (d) ? TRUE : FALSE;
  });
}

// Layer masks and the selection mask answer TRUE here too. To single out an ordinary channel, a
// caller must also rule those out.
Argument *drawable_channel_invoker (Argument *args)
{
  return drawable_query (&drawable_channel_proc, args, [] (VeskDrawable *d) {
    return d && VESK_IS_CHANNEL (d) ? TRUE : FALSE;
  });
}

Argument *drawable_get_pixel_invoker (Argument *args)
{
  VeskDrawable *drawable;
  int x, y;
  // A null tile stands for both an unknown drawable and a position outside it, so the status below
  // needs no other test.
  Tile *tile = pixel_tile (args, drawable, x, y, FALSE);
  Argument *ret = pdb_return (&drawable_get_pixel_proc, tile != nullptr);
  if (tile)
    {
      // The remainders turn drawable coordinates into a position inside the tile. If tiles were 64
      // pixels wide, x = 130 would fall in the third tile at column 2.
      const guchar *p = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
      // One call supplies both results of get_pixel_out, the channel count and the bytes. It must
      // come before the release, because p points into the locked tile.
      pdb_return_int8_array (ret, 1, p, drawable->bytes);
      tile_release (tile, FALSE);
    }
  return ret;
}

Argument *drawable_set_pixel_invoker (Argument *args)
{
  int num_channels = pdb_arg_int (args, 3);
  auto *pixel = static_cast<const guchar *> (pdb_arg_pointer (args, 4));
  VeskDrawable *drawable = vesk_drawable_get_by_ID (pdb_arg_int (args, 0));
  // Checked before any tile is locked, so these early returns leave nothing to release. The count
  // must match exactly: with 3 bytes per pixel, a caller sending 4 would overwrite the first byte
  // of the next pixel.
  if (!drawable || !pixel || num_channels != drawable->bytes)
    return pdb_return (&drawable_set_pixel_proc, FALSE);

  int x, y;
  // Looks up the same drawable again from cell 0 and adds the coordinate checks. From here on, a
  // tile that is not null must reach the release below.
  Tile *tile = pixel_tile (args, drawable, x, y, TRUE);
  if (!tile)
    return pdb_return (&drawable_set_pixel_proc, FALSE);

  std::memcpy (tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT), pixel,
               size_t (num_channels));
  // TRUE marks the tile as changed, where reading a pixel releases it with FALSE.
  tile_release (tile, TRUE);
  // A channel's cached bounds and outline no longer describe its pixels.
  if (VESK_IS_CHANNEL (drawable))
    {
      VeskChannel *channel = VESK_CHANNEL (drawable);
      channel->bounds_known = FALSE;
      channel->boundary_known = FALSE;
    }
  return pdb_return (&drawable_set_pixel_proc, TRUE);
}

// Only a drawable in no image's stack may change its image: one in a stack
// would otherwise end up in two.
Argument *drawable_set_image_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  VeskImage *image = pdb_arg_image (args, 1, success);
  // Naming the image the drawable already has is allowed even when it is attached, since nothing
  // would move.
  if (success && drawable->image != image && drawable_is_attached (drawable))
    success = FALSE;
  if (success)
    vesk_drawable_set_vimage (drawable, image);
  return pdb_return (&drawable_set_image_proc, success);
}

Argument *drawable_thumbnail_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  int width = pdb_arg_int (args, 1);
  int height = pdb_arg_int (args, 2);
  if (width < 1 || height < 1)
    success = FALSE;

  TempBuf *preview = nullptr;
  // There are three outcomes: a side of 0 has already failed, a side of 200 skips this block and
  // succeeds without a preview, and sides from 1 to 128 go on to make one.
  if (success && width <= thumbnail_max_side && height <= thumbnail_max_side)
    {
      // Fitted into the box; 64 bits and a floor of one pixel keep a very
      // thin drawable from giving a side of 0.
      gint64 dw = drawable->width, dh = drawable->height;
      // The longer side of the drawable keeps its requested size and the other is worked out from
      // the proportions, replacing what was asked for. For a drawable of 400 by 100 and a request
      // of 128 by 128, the height becomes 128 * 100 / 400 = 32. For 10000 by 3 the division gives
      // 0, which is raised to 1. The derived side is never larger than the kept one, so both stay
      // within the limit. A square drawable takes the second branch.
      if (dh < dw)
        height = int (std::max<gint64> (1, width * dh / dw));
      else
        width = int (std::max<gint64> (1, height * dw / dh));

      // Whatever is not a layer is handled as a channel, and that includes layer masks and the
      // selection mask.
      if (VESK_IS_LAYER (drawable))
        preview = layer_preview (VESK_LAYER (drawable), width, height);
      else
        preview = channel_preview (VESK_CHANNEL (drawable), width, height);
      // A preview that could not be made is a failure, unlike the oversized request, which also
      // ends without a preview but keeps its success.
      if (!preview)
        success = FALSE;
    }

  Argument *ret = pdb_return (&drawable_thumbnail_proc, success);
  // An oversized request arrives here with success set and no preview, so none of the result
  // values are filled in.
  if (success && preview)
    {
      // The count is in bytes, not pixels: a preview of 128 by 32 with 3 bytes per pixel gives
      // 12288. The sizes are read from the preview itself, not from the values requested.
      int bytes = preview->width * preview->height * preview->bytes;
      pdb_return_int (ret, 1, preview->width);
      pdb_return_int (ret, 2, preview->height);
      pdb_return_int (ret, 3, preview->bytes);
      pdb_return_int8_array (ret, 4, temp_buf_data (preview), bytes);
    }
  return ret;
}

// Shared by all the records that take just a drawable, so a change here alters the signature of
// each of them.
ProcArg drawable_arg[] = { { PDB_DRAWABLE, "drawable", "The drawable" } };

// In this and the following argument lists, the position of an entry is the cell index its invoker
// reads. Inserting or moving an entry means changing the matching pdb_arg calls.
ProcArg merge_shadow_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
  { PDB_INT32, "undo", "Push merge to undo stack?" },
};
ProcArg fill_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
  { PDB_INT32, "fill_type",
    "The type of fill: { FG_IMAGE_FILL (0), BG_IMAGE_FILL (1), WHITE_IMAGE_FILL (2), "
    "TRANS_IMAGE_FILL (3), NO_IMAGE_FILL (4) }" },
};
ProcArg update_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
  { PDB_INT32, "x", "x coordinate of upper left corner of update region" },
  { PDB_INT32, "y", "y coordinate of upper left corner of update region" },
  { PDB_INT32, "width", "Width of update region" },
  { PDB_INT32, "height", "Height of update region" },
};
// Results are numbered from 1 in drawable_mask_bounds_invoker, so non_empty is result 1 and y2 is
// result 5.
ProcArg mask_bounds_out[] = {
  { PDB_INT32, "non_empty", "TRUE if there is a selection" },
  { PDB_INT32, "x1", "x coordinate of the upper left corner of selection bounds" },
  { PDB_INT32, "y1", "y coordinate of the upper left corner of selection bounds" },
  { PDB_INT32, "x2", "x coordinate of the lower right corner of selection bounds" },
  { PDB_INT32, "y2", "y coordinate of the lower right corner of selection bounds" },
};
ProcArg image_out[] = { { PDB_IMAGE, "image", "The drawable's image" } };
ProcArg type_out[] = {
  { PDB_INT32, "type",
    "The drawable's type: { RGB_IMAGE (0), RGBA_IMAGE (1), GRAY_IMAGE (2), GRAYA_IMAGE (3), "
    "INDEXED_IMAGE (4), INDEXEDA_IMAGE (5) }" }
};
ProcArg has_alpha_out[] = { { PDB_INT32, "has_alpha", "Does the drawable have an alpha channel?" } };
// In the numbering of type_out each alpha type is one above its plain type, so GRAY_IMAGE (2) is
// answered as GRAYA_IMAGE (3) and RGBA_IMAGE (1) stays 1.
ProcArg type_with_alpha_out[] = {
  { PDB_INT32, "type_with_alpha",
    "The drawable's type with alpha: { RGBA_IMAGE (1), GRAYA_IMAGE (3), INDEXEDA_IMAGE (5) }" }
};
ProcArg color_out[] = { { PDB_INT32, "color", "non-zero if the drawable is an RGB type" } };
ProcArg gray_out[] = { { PDB_INT32, "gray", "non-zero if the drawable is a grayscale type" } };
ProcArg indexed_out[] = { { PDB_INT32, "indexed", "non-zero if the drawable is an indexed type" } };
ProcArg bytes_out[] = { { PDB_INT32, "bytes", "Bytes per pixel" } };
ProcArg width_out[] = { { PDB_INT32, "width", "Width of drawable" } };
ProcArg height_out[] = { { PDB_INT32, "height", "Height of drawable" } };
ProcArg offsets_out[] = {
  { PDB_INT32, "offset_x", "x offset of drawable" },
  { PDB_INT32, "offset_y", "y offset of drawable" },
};
ProcArg layer_out[] = { { PDB_INT32, "layer", "Non-zero if the drawable is a layer" } };
ProcArg layer_mask_out[] = {
  { PDB_INT32, "layer_mask", "Non-zero if the drawable is a layer mask" }
};
ProcArg channel_out[] = { { PDB_INT32, "channel", "Non-zero if the drawable is a channel" } };
ProcArg get_pixel_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
  { PDB_INT32, "x_coord", "The x coordinate" },
  { PDB_INT32, "y_coord", "The y coordinate" },
};
// The count stands directly before the array it measures, and a single pdb_return_int8_array call
// at index 1 serves the pair.
ProcArg get_pixel_out[] = {
  { PDB_INT32, "num_channels", "The number of channels for the pixel" },
  { PDB_INT8ARRAY, "pixel", "The pixel value" },
};
ProcArg set_pixel_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
  { PDB_INT32, "x_coord", "The x coordinate" },
  { PDB_INT32, "y_coord", "The y coordinate" },
  { PDB_INT32, "num_channels", "The number of channels for the pixel" },
  { PDB_INT8ARRAY, "pixel", "The pixel value" },
};
ProcArg set_image_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
  { PDB_IMAGE, "image", "The image" },
};
ProcArg thumbnail_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
  { PDB_INT32, "width", "The thumbnail width" },
  { PDB_INT32, "height", "The thumbnail height" },
};
// The first three values describe the layout needed to read the data: rows of width pixels with
// bpp bytes each. The last two are the byte count and the bytes, supplied together from index 4.
ProcArg thumbnail_out[] = {
  { PDB_INT32, "width", "The previews width" },
  { PDB_INT32, "height", "The previews height" },
  { PDB_INT32, "bpp", "The previews bpp" },
  { PDB_INT32, "thumbnail_data_count", "The number of pixels in thumbnail data" },
  { PDB_INT8ARRAY, "thumbnail_data", "The thumbnail data" },
};

// Fills the record fields by position, with the author text used twice. The argument and result
// counts are written by hand in each use and nothing compares them with the arrays, so adding an
// entry to an array means updating every record that uses it.
#define DRAWABLE_RECORD(var, name, blurb, help, nargs, args, nvals, vals, invoker)       \
  ProcRecord var = { name,           blurb,         help,     drawable_author,         \
                     drawable_author, drawable_date, INTERNAL, nargs,                  \
                     args,           nvals,         vals,     { { invoker } } }

DRAWABLE_RECORD (drawable_merge_shadow_proc, "vesk_drawable_merge_shadow",
                 "Merge the shadow buffer with the specified drawable.",
                 "This procedure writes the image's shadow buffer, which must have the "
                 "drawable's size and depth, back into the drawable through the selection, "
                 "optionally as an undo step.",
                 2, merge_shadow_args, 0, nullptr, drawable_merge_shadow_invoker);
DRAWABLE_RECORD (drawable_fill_proc, "vesk_drawable_fill", "Fill the drawable with the specified fill mode.",
                 "This procedure fills the whole drawable with the foreground colour, the "
                 "background colour, white, transparency, or leaves it as it is (fill type "
                 "0 to 4).",
                 2, fill_args, 0, nullptr, drawable_fill_invoker);
DRAWABLE_RECORD (drawable_update_proc, "vesk_drawable_update", "Update the specified region of the drawable.",
                 "This procedure queues the region, in drawable coordinates, for redrawing on "
                 "every display of the drawable's image.",
                 5, update_args, 0, nullptr, drawable_update_invoker);
DRAWABLE_RECORD (drawable_mask_bounds_proc, "vesk_drawable_mask_bounds",
                 "Find the bounding box of the current selection in relation to the specified drawable.",
                 "This procedure returns whether there is a selection and its bounding box "
                 "in the drawable's coordinates, clamped to the drawable; without a "
                 "selection the box is the whole drawable.  The lower right corner is "
                 "exclusive.",
                 1, drawable_arg, 5, mask_bounds_out, drawable_mask_bounds_invoker);
DRAWABLE_RECORD (drawable_image_proc, "vesk_drawable_image", "Returns the drawable's image.",
                 "This procedure returns the image the drawable belongs to.", 1, drawable_arg,
                 1, image_out, drawable_image_invoker);
DRAWABLE_RECORD (drawable_type_proc, "vesk_drawable_type", "Returns the drawable's type.",
                 "This procedure returns the drawable's type.", 1, drawable_arg, 1, type_out,
                 drawable_type_invoker);
DRAWABLE_RECORD (drawable_has_alpha_proc, "vesk_drawable_has_alpha",
                 "Returns non-zero if the drawable has an alpha channel.",
                 "This procedure returns whether the drawable has an alpha channel; FALSE for "
                 "an unknown drawable.",
                 1, drawable_arg, 1, has_alpha_out, drawable_has_alpha_invoker);
DRAWABLE_RECORD (drawable_type_with_alpha_proc, "vesk_drawable_type_with_alpha",
                 "Returns the drawable's type with alpha.",
                 "This procedure returns the drawable's type if it has alpha, else the type "
                 "with an alpha channel added.",
                 1, drawable_arg, 1, type_with_alpha_out, drawable_type_with_alpha_invoker);
DRAWABLE_RECORD (drawable_color_proc, "vesk_drawable_color",
                 "Returns whether the drawable is an RGB based type.",
                 "This procedure returns non-zero for RGB and RGBA drawables.", 1,
                 drawable_arg, 1, color_out, drawable_color_invoker);
DRAWABLE_RECORD (drawable_gray_proc, "vesk_drawable_gray",
                 "Returns whether the drawable is a grayscale type.",
                 "This procedure returns non-zero for GRAY and GRAYA drawables.", 1,
                 drawable_arg, 1, gray_out, drawable_gray_invoker);
DRAWABLE_RECORD (drawable_indexed_proc, "vesk_drawable_indexed",
                 "Returns whether the drawable is an indexed type.",
                 "This procedure returns non-zero for INDEXED and INDEXEDA drawables.", 1,
                 drawable_arg, 1, indexed_out, drawable_indexed_invoker);
DRAWABLE_RECORD (drawable_bytes_proc, "vesk_drawable_bytes", "Returns the bytes per pixel.",
                 "This procedure returns the number of bytes per pixel, or -1 for an unknown "
                 "drawable.",
                 1, drawable_arg, 1, bytes_out, drawable_bytes_invoker);
DRAWABLE_RECORD (drawable_width_proc, "vesk_drawable_width", "Returns the width of the drawable.",
                 "This procedure returns the drawable's width in pixels, or -1 for an unknown "
                 "drawable.",
                 1, drawable_arg, 1, width_out, drawable_width_invoker);
DRAWABLE_RECORD (drawable_height_proc, "vesk_drawable_height", "Returns the height of the drawable.",
                 "This procedure returns the drawable's height in pixels, or -1 for an "
                 "unknown drawable.",
                 1, drawable_arg, 1, height_out, drawable_height_invoker);
DRAWABLE_RECORD (drawable_offsets_proc, "vesk_drawable_offsets", "Returns the offsets for the drawable.",
                 "This procedure returns the drawable's offsets in its image; channels and "
                 "unknown drawables answer 0 and 0.",
                 1, drawable_arg, 2, offsets_out, drawable_offsets_invoker);
DRAWABLE_RECORD (drawable_layer_proc, "vesk_drawable_layer", "Returns whether the drawable is a layer.",
                 "This procedure returns non-zero if the drawable is a layer.", 1,
                 drawable_arg, 1, layer_out, drawable_layer_invoker);
DRAWABLE_RECORD (drawable_layer_mask_proc, "vesk_drawable_layer_mask",
                 "Returns whether the drawable is a layer mask.",
                 "This procedure returns non-zero if the drawable is a layer mask.", 1,
                 drawable_arg, 1, layer_mask_out, drawable_layer_mask_invoker);
DRAWABLE_RECORD (drawable_channel_proc, "vesk_drawable_channel",
                 "Returns whether the drawable is a channel.",
                 "This procedure returns non-zero if the drawable is a channel; layer masks "
                 "and the selection mask are channels.",
                 1, drawable_arg, 1, channel_out, drawable_channel_invoker);
DRAWABLE_RECORD (drawable_get_pixel_proc, "vesk_drawable_get_pixel",
                 "Gets the value of the pixel at the specified coordinates.",
                 "This procedure returns the bytes of the pixel at the coordinates, which "
                 "must lie inside the drawable.",
                 3, get_pixel_args, 2, get_pixel_out, drawable_get_pixel_invoker);
DRAWABLE_RECORD (drawable_set_pixel_proc, "vesk_drawable_set_pixel",
                 "Sets the value of the pixel at the specified coordinates.",
                 "This procedure sets the pixel at the coordinates, which must lie inside the "
                 "drawable; num_channels must equal the drawable's bytes per pixel.  No undo "
                 "is recorded and the displays are not updated.",
                 5, set_pixel_args, 0, nullptr, drawable_set_pixel_invoker);
DRAWABLE_RECORD (drawable_set_image_proc, "vesk_drawable_set_image",
                 "Set image where drawable belongs to.",
                 "This procedure makes a drawable that is in no image's stack belong to the "
                 "image.",
                 2, set_image_args, 0, nullptr, drawable_set_image_invoker);
DRAWABLE_RECORD (drawable_thumbnail_proc, "vesk_drawable_thumbnail",
                 "Get a thumbnail of a drawable.",
                 "This procedure returns a thumbnail of the drawable fitted into the width "
                 "and height, which must be at least 1; a side above 128 gives an empty "
                 "thumbnail.",
                 3, thumbnail_args, 5, thumbnail_out, drawable_thumbnail_invoker);

#undef DRAWABLE_RECORD

} // namespace

// Tells whether something already holds the drawable, which drawable_set_image_invoker uses to
// refuse a move. The drawable must not be null. The test is looser than drawable_in_its_image,
// because a mask with a layer counts as attached even when it has no image.
bool drawable_is_attached (VeskDrawable *drawable)
{
  VeskImage *image = drawable->image;
  // Layer masks are channels too, so they must be picked out before the channel case. They sit in
  // no image's channel list; what holds them is their layer, and for that reason the test also
  // precedes the check for an image.
  if (VESK_IS_LAYER_MASK (drawable))
    return VESK_LAYER_MASK (drawable)->layer != nullptr;
  if (!image)
    return false;
  if (VESK_IS_LAYER (drawable))
    return vesk_image_get_layer_index (image, VESK_LAYER (drawable)) >= 0;
  VeskChannel *channel = VESK_CHANNEL (drawable);
  // The selection mask is held by the image directly, so it is compared separately from the search
  // through the channel list.
  return image->selection == channel || vesk_image_get_channel_index (image, channel) >= 0;
}

// Tells whether the image the drawable points to really contains it, which merging the shadow
// buffer relies on. Null and a missing image both answer false, so a caller need not test for
// them.
bool drawable_in_its_image (VeskDrawable *drawable)
{
  VeskImage *image = drawable ? drawable->image : nullptr;
  if (!image)
    return false;
  if (VESK_IS_LAYER_MASK (drawable))
    {
      // The link has to hold in both directions and all the way up: the mask names a layer, that
      // layer names this mask, both point to the same image, and the layer is in that image's
      // stack. A mask left pointing at a layer that now has another mask is turned down here,
      // although drawable_is_attached would accept it.
      VeskLayer *layer = VESK_LAYER_MASK (drawable)->layer;
      return layer && layer->mask == VESK_LAYER_MASK (drawable)
             && layer->drawable.image == image && vesk_image_get_layer_index (image, layer) >= 0;
    }
  if (VESK_IS_LAYER (drawable))
    return vesk_image_get_layer_index (image, VESK_LAYER (drawable)) >= 0;
  VeskChannel *channel = VESK_CHANNEL (drawable);
  return image->selection == channel || vesk_image_get_channel_index (image, channel) >= 0;
}

void register_drawable_procedures ()
{
  // The database is given the addresses of the records, which have static storage and so last as
  // long as the program. A new procedure needs an entry in this list as well as its declaration
  // and record, or it will compile without ever being registered.
  for (ProcRecord *proc :
       { &drawable_merge_shadow_proc, &drawable_fill_proc, &drawable_update_proc,
         &drawable_mask_bounds_proc, &drawable_image_proc, &drawable_type_proc,
         &drawable_has_alpha_proc, &drawable_type_with_alpha_proc, &drawable_color_proc,
         &drawable_gray_proc, &drawable_indexed_proc, &drawable_bytes_proc,
         &drawable_width_proc, &drawable_height_proc, &drawable_offsets_proc,
         &drawable_layer_proc, &drawable_layer_mask_proc, &drawable_channel_proc,
         &drawable_get_pixel_proc, &drawable_set_pixel_proc, &drawable_set_image_proc,
         &drawable_thumbnail_proc })
    procedural_db_register (proc);
}
