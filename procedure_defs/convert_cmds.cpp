// The "Convert" procedure group: changing an image's base type without the
// conversion dialog.

#include "procedure_defs/convert_cmds.h"

#include "model/convert.h"
#include "model/image_enums.h"
#include "model/veskimage.h"
#include "procedure_defs/procedure_support.h"
#include "resources/palette.h"

#include <cstring>

// Each procedure here unpacks a generic argument list, checks it, makes one convert_image call and
// reports the outcome through pdb_return. A success flag passes through the argument readers and
// the checks, so the first failure stops the conversion before the image is touched. The RGB and
// grayscale procedures share convert_to, while the indexed one checks its own options and may load
// the palette list and set the global convert_custom_palette first. Callers can reach the records
// once register_convert_procedures has handed them to the procedural database.
#define AUTHOR "Vesk team"
#define DATE "2026"

// These counts are the limits given to pdb_arg_enum. A new dither or palette type needs its count
// raised, or the new number will not get through.
static constexpr int DITHER_TYPES = 4;      // none, Floyd-Steinberg, reduced bleeding, fixed
static constexpr int PALETTE_TYPES = 5;

// Declared early because each record stores its invoker while each invoker names its record for
// the return value.
static Argument *convert_rgb_invoker (Argument *args);
static Argument *convert_grayscale_invoker (Argument *args);
static Argument *convert_indexed_invoker (Argument *args);

static ProcArg image_arg[] = { { PDB_IMAGE, "image", "The image" } };
// The order is the calling convention: convert_indexed_invoker reads these cells by index, 0 to 6,
// so moving an entry means renumbering the reads there.
static ProcArg convert_indexed_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "dither_type",
    "dither type (0=none, 1=fs, 2=fs/low-bleed 3=fixed)" },
  { PDB_INT32, "palette_type",
    "The type of palette to use: { MAKE_PALETTE (0), REUSE_PALETTE (1), WEB_PALETTE (2), "
    "MONO_PALETTE (3), CUSTOM_PALETTE (4) }" },
  { PDB_INT32, "num_cols", "the number of colors to quantize to, ignored unless (palette_type == MAKE_PALETTE)" },
  { PDB_INT32, "alpha_dither", "dither transparency to fake partial opacity" },
  { PDB_INT32, "remove_unused", "remove unused or duplicate colour entries from final palette, ignored if (palette_type == MAKE_PALETTE)" },
  { PDB_STRING, "palette", "The name of the custom palette to use, ignored unless (palette_type == CUSTOM_PALETTE)" },
};

static ProcRecord convert_rgb_proc = {
  "vesk_convert_rgb", "Convert specified image to RGB color",
  "This procedure converts the specified image to RGB color. This process requires an image of "
  "type GRAY or INDEXED. No image content is lost in this process aside from the colormap for "
  "an indexed image.",
  AUTHOR, AUTHOR, DATE, INTERNAL, 1, image_arg, 0, nullptr, { { convert_rgb_invoker } }
};

static ProcRecord convert_grayscale_proc = {
  "vesk_convert_grayscale", "Convert specified image to grayscale (256 intensity levels)",
  "This procedure converts the specified image to grayscale with 8 bits per pixel (256 "
  "intensity levels). This process requires an image of type RGB or INDEXED.",
  AUTHOR, AUTHOR, DATE, INTERNAL, 1, image_arg, 0, nullptr, { { convert_grayscale_invoker } }
};

static ProcRecord convert_indexed_proc = {
  "vesk_convert_indexed", "Convert specified image to and Indexed image",
  "This procedure converts the specified image to 'indexed' color. This process requires an "
  "image of type GRAY or RGB. The 'palette_type' specifies what kind of palette to use, A type "
  "of '0' means to use an optimal palette of 'num_cols' generated from the colors in the image. "
  "A type of '1' means to re-use the previous palette (not currently implemented). A type of "
  "'2' means to use the so-called WWW-optimized palette. Type '3' means to use only black and "
  "white colors. A type of '4' means to use a palette from the palette list. The 'dither_type' "
  "specifies what kind of dithering to use: 0 none, 1 Floyd-Steinberg, 2 Floyd-Steinberg with "
  "reduced colour bleeding, 3 fixed.",
  AUTHOR, AUTHOR, DATE, INTERNAL, G_N_ELEMENTS (convert_indexed_args), convert_indexed_args, 0,
  nullptr, { { convert_indexed_invoker } }
};

// Fails when the image already has the wanted type instead of treating it as a conversion with
// nothing to do. The success test comes first so that a bad image argument is not queried for its
// type.
static Argument *convert_to (Argument *args, ProcRecord *procedure, int new_type)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  if (success && vesk_image_base_type (image) == new_type)
    success = FALSE;
  // These two procedures take nothing but an image, so the colour count, dither and palette
  // settings are fixed here.
  if (success)
    success = convert_image (image, new_type, 0, NO_DITHER, 0, 1, MAKE_PALETTE);
  return pdb_return (procedure, success);
}

static Argument *convert_rgb_invoker (Argument *args)
{
  return convert_to (args, &convert_rgb_proc, RGB);
}

static Argument *convert_grayscale_invoker (Argument *args)
{
  return convert_to (args, &convert_grayscale_proc, GRAY);
}

// Searches in list order and returns the first equal name, so a later palette with the same name
// cannot be picked. Gives null when nothing matches.
static Palette *palette_named (const char *name)
{
  for (Palette *palette : palette_list)
    if (palette->name == name)
      return palette;
  return nullptr;
}

static Argument *convert_indexed_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int dither_type = pdb_arg_enum (args, 1, DITHER_TYPES, success);
  int palette_type = pdb_arg_enum (args, 2, PALETTE_TYPES, success);
  int num_cols = pdb_arg_int (args, 3);
  gboolean alpha_dither = pdb_arg_bool (args, 4);
  gboolean remove_unused = pdb_arg_bool (args, 5);
  const char *palette_name = pdb_arg_string_needed (args, 6, success);

  // An image that is already indexed is refused, even if a different palette was asked for.
  if (success && vesk_image_base_type (image) == INDEXED)
    success = FALSE;
  // For a generated palette the count must lie from 1 to CONVERT_MAX_COLORS. A count of 0 fails
  // here, but with WEB_PALETTE it passes and is replaced further down.
  if (success && palette_type == MAKE_PALETTE && (num_cols < 1 || num_cols > CONVERT_MAX_COLORS))
    success = FALSE;
  if (success && palette_type == CUSTOM_PALETTE)
    {
      // The palettes may not have been loaded yet, so an empty list is filled before the search.
      // If it stays empty, the lookup finds nothing and the procedure fails.
      if (palette_list.empty ())
        palette_init_palettes (FALSE);
      Palette *palette = palette_named (palette_name);
      // The palette is not among the arguments of convert_image, so the choice goes through this
      // global and must be set before that call. It keeps its value afterwards.
      if (palette)
        convert_custom_palette = palette;
      else
        success = FALSE;
    }
  // Only a palette made from the image uses the colour count; the others
  // must not fail on a count that plug-ins are told is ignored.
  if (palette_type != MAKE_PALETTE && (num_cols < 1 || num_cols > CONVERT_MAX_COLORS))
    num_cols = CONVERT_MAX_COLORS;
  if (success)
    success = convert_image (image, INDEXED, num_cols, dither_type, alpha_dither, remove_unused,
                             palette_type);
  return pdb_return (&convert_indexed_proc, success);
}

void register_convert_procedures ()
{
  procedural_db_register (&convert_rgb_proc);
  procedural_db_register (&convert_grayscale_proc);
  procedural_db_register (&convert_indexed_proc);
}
