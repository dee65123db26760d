// The "Text procedures" group: text layers from X core fonts.

#include "procedure_defs/text_tool_cmds.h"

#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "procedure_defs/cmd_cells.h"
#include "procedure_defs/procedure_support.h"
#include "tools/text_tool.h"

#include <cmath>
#include <cstring>

// Offers scripts four procedures that add text to an image or measure it, using an X font chosen
// by name. Two take a complete font name and do the work; the other two take eight separate font
// parts, join them into such a name and pass a rebuilt argument list to the first two. On the way
// to the text tool the requested size is written into the font name. Arguments are read by
// position, so the argument tables and the cell numbers in the invokers have to change together.
static constexpr int SIZE_TYPES = 2;
// Larger sizes name no font any server can draw, and would not fit the field.
static constexpr double SIZE_MAX_NAMED = 1e9;
// Text positions beyond this cannot be layer offsets.
static constexpr double POSITION_MAX = 1e9;

// Declared ahead because the records below store the invokers, while the invokers name the records
// when they build their return values.
static Argument *text_fontname_invoker (Argument *args);
static Argument *text_get_extents_fontname_invoker (Argument *args);
static Argument *text_invoker (Argument *args);
static Argument *text_get_extents_invoker (Argument *args);

// These nine entries take cells 0 to 8, so whatever a table adds after them starts at cell 9.
// text_fontname_invoker reads its font name there, and text_invoker its first font part.
#define TEXT_PLACE_ARGS                                                                           \
  { PDB_IMAGE, "image", "The image" },                                                           \
  { PDB_DRAWABLE, "drawable", "The affected drawable: (-1 for a new text layer)" },              \
  { PDB_FLOAT, "x", "The x coordinate for the left of the text bounding box" },                  \
  { PDB_FLOAT, "y", "The y coordinate for the top of the text bounding box" },                   \
  { PDB_STRING, "text", "The text to generate" },                                                 \
  { PDB_INT32, "border", "The size of the border: -1 <= border" },                               \
  { PDB_INT32, "antialias", "Antialiasing (TRUE or FALSE)" },                                    \
  { PDB_FLOAT, "size", "The size of text in either pixels or points" },                          \
  { PDB_INT32, "size_type", "The units of specified size: { PIXELS (0), POINTS (1) }" }

// Three entries, cells 0 to 2; the font name or the first font part follows in cell 3.
#define TEXT_MEASURE_ARGS                                                                         \
  { PDB_STRING, "text", "The text to generate" },                                                 \
  { PDB_FLOAT, "size", "The size of text in either pixels or points" },                          \
  { PDB_INT32, "size_type", "The units of specified size: { PIXELS (0), POINTS (1) }" }

// The order must match the parameters of text_xlfd_from_parts, because font_from_part_cells passes
// the cells on by index.
#define FONT_PART_ARGS                                                                            \
  { PDB_STRING, "foundry", "The font foundry, \"*\" for any" },                                  \
  { PDB_STRING, "family", "The font family, \"*\" for any" },                                    \
  { PDB_STRING, "weight", "The font weight, \"*\" for any" },                                    \
  { PDB_STRING, "slant", "The font slant, \"*\" for any" },                                      \
  { PDB_STRING, "set_width", "The font set-width, \"*\" for any" },                              \
  { PDB_STRING, "spacing", "The font spacing, \"*\" for any" },                                  \
  { PDB_STRING, "registry", "The font registry, \"*\" for any" },                                \
  { PDB_STRING, "encoding", "The font encoding, \"*\" for any" }

static ProcArg text_fontname_args[] = {
  TEXT_PLACE_ARGS,
  { PDB_STRING, "fontname", "The fontname (conforming to the X Logical Font Description Conventions)" },
};
static ProcArg text_args[] = { TEXT_PLACE_ARGS, FONT_PART_ARGS };
// Shared by both records that add text, so an answer built for text_fontname_proc also fits a
// caller of text_proc.
static ProcArg text_layer_value[] = {
  { PDB_LAYER, "text_layer", "The new text layer" },
};

static ProcArg text_get_extents_fontname_args[] = {
  TEXT_MEASURE_ARGS,
  { PDB_STRING, "fontname", "The fontname (conforming to the X Logical Font Description Conventions)" },
};
static ProcArg text_get_extents_args[] = { TEXT_MEASURE_ARGS, FONT_PART_ARGS };
// The order fixes the return cells: width is answered in cell 1, height in 2, ascent in 3 and
// descent in 4.
static ProcArg text_extents_values[] = {
  { PDB_INT32, "width", "The width of the specified font" },
  { PDB_INT32, "height", "The height of the specified font" },
  { PDB_INT32, "ascent", "The ascent of the specified font" },
  { PDB_INT32, "descent", "The descent of the specified font" },
};

static ProcRecord text_fontname_proc = cmd_record (
  "vesk_text_fontname", "Add text at the specified location as a floating selection or a new layer.",
  "This tool requires font information as a fontname conforming to the 'X Logical Font "
  "Description Conventions'. The size given replaces the pixel-size field (PIXELS) or the "
  "point-size field (POINTS) of the name. With a drawable the text becomes a floating selection "
  "over it; with -1 it becomes a new layer. A border of -1 keeps the whole measured box; a "
  "border of 0 or more cuts the layer down to the text plus that many pixels. Antialiasing "
  "draws the text three times larger and scales it down, which needs scalable fonts.",
  G_N_ELEMENTS (text_fontname_args), text_fontname_args, G_N_ELEMENTS (text_layer_value),
  text_layer_value, text_fontname_invoker);

static ProcRecord text_get_extents_fontname_proc = cmd_record (
  "vesk_text_get_extents_fontname", "Get extents of the bounding box for the specified text.",
  "This tool returns the width and height of a bounding box for the specified text string in "
  "the font named by the fontname (conforming to the 'X Logical Font Description Conventions') "
  "at the given size, and the font's ascent and descent.",
  G_N_ELEMENTS (text_get_extents_fontname_args), text_get_extents_fontname_args,
  G_N_ELEMENTS (text_extents_values), text_extents_values, text_get_extents_fontname_invoker);

static ProcRecord text_proc = cmd_record (
  "vesk_text", "Add text at the specified location as a floating selection or a new layer.",
  "This tool requires font information in the form of nine parameters: size, foundry, family, "
  "weight, slant, set_width, spacing, registry, encoding. The font parts may be \"*\" for any; "
  "otherwise it works as vesk_text_fontname.",
  G_N_ELEMENTS (text_args), text_args, G_N_ELEMENTS (text_layer_value), text_layer_value,
  text_invoker);

static ProcRecord text_get_extents_proc = cmd_record (
  "vesk_text_get_extents", "Get extents of the bounding box for the specified text.",
  "This tool returns the width and height of a bounding box for the specified text string with "
  "the font given by the size and the eight font parts (\"*\" for any), and the font's ascent "
  "and descent.",
  G_N_ELEMENTS (text_get_extents_args), text_get_extents_args,
  G_N_ELEMENTS (text_extents_values), text_extents_values, text_get_extents_invoker);

// Builds a name of fourteen fields, each led by a dash, with "*" where no parameter exists. For
// example "*", "helvetica", "bold", "r", "normal", "p", "iso8859" and "1" give
// "-*-helvetica-bold-r-normal-*-*-*-*-*-p-*-iso8859-1". The parts are appended as they come, and
// none may be NULL.
std::string text_xlfd_from_parts (const char *foundry, const char *family, const char *weight,
                                  const char *slant, const char *set_width, const char *spacing,
                                  const char *registry, const char *encoding)
{
  std::string name;
  for (const char *part : { foundry, family, weight, slant, set_width })
    name.append ("-").append (part);
  // Of the five wildcards before the spacing, the second is field 7, the pixel size, and the third
  // is field 8, the point size. Adding or dropping one would shift the place where
  // text_xlfd_with_size writes.
  name.append ("-*-*-*-*-*-").append (spacing).append ("-*-").append (registry).append ("-");
  name.append (encoding);
  return name;
}

// Copies the name one character at a time and swaps a single field on the way. With PIXELS and 18,
// "-*-helvetica-bold-r-normal-*-*-*-*-*-p-*-iso8859-1" becomes
// "-*-helvetica-bold-r-normal-*-18-*-*-*-p-*-iso8859-1"; with antialias the field reads 54.
std::optional<std::string> text_xlfd_with_size (const char *fontname, double size, int size_type,
                                                int antialias)
{
  // The negated comparison also refuses NaN, which "size <= 0.0" would let through.
  if (!(size > 0.0))
    return std::nullopt;
  // The renderer draws three times larger and scales down.
  if (antialias)
    size *= 3.0;
  // Tested after the tripling, so 4e8 passes plain but is refused antialiased, at 1.2e9. Infinity
  // stops here too, ahead of the cast to long, which is undefined for values a long cannot hold.
  if (size >= SIZE_MAX_NAMED)
    return std::nullopt;
  // The fraction is dropped after the tripling: 12.7 antialiased gives 38.1 and then 38, not three
  // times 12.
  std::string size_text = std::to_string (static_cast<long> (size));
  // A full name starts with a dash, so dash n opens field n. Any size_type other than PIXELS is
  // handled as POINTS.
  const int field_dash = size_type == PIXELS ? 7 : 8;

  std::string name;
  // Room for the old name and the new size, which the limit above keeps to nine digits.
  name.reserve (std::strlen (fontname) + 32);
  int dashes = 0;
  for (const char *p = fontname; *p; p++)
    {
      name.push_back (*p);
      // The left test short-circuits, so the counter moves on dashes alone. It equals field_dash
      // at one dash at most, and a name with too few dashes is simply copied.
      if (*p != '-' || ++dashes != field_dash)
        continue;
      name.append (size_text);
      // Skips the old value but leaves p on its last character, so the loop's own p++ lands on the
      // next dash or the end. An empty field skips nothing.
      while (p[1] && p[1] != '-')
        p++;
    }
  return name;
}

// Reads all the arguments first, letting success gather the failures, and calls the renderer once
// everything has passed. Sizing the name and rendering can still fail; either one leaves layer
// null, and the call then reports failure.
static Argument *text_fontname_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // Not required: an ID of no drawable asks for a new layer.
  VeskDrawable *drawable = vesk_drawable_get_by_ID (pdb_arg_int (args, 1));
  double x = pdb_arg_float (args, 2);
  double y = pdb_arg_float (args, 3);
  const char *text = pdb_arg_string_needed (args, 4, success);
  int border = pdb_arg_int (args, 5);
  gboolean antialias = pdb_arg_bool (args, 6);
  double size = pdb_arg_float (args, 7);
  int size_type = pdb_arg_enum (args, 8, SIZE_TYPES, success);
  const char *fontname = pdb_arg_string_needed (args, 9, success);

  if (border < -1 || !(size > 0.0))
    success = FALSE;
  // Both positions are cast to int below. The limit keeps them inside the int range, where the
  // cast is defined; it truncates toward zero, so -3.7 becomes -3.
  if (!float_in_range (x, -POSITION_MAX, POSITION_MAX)
      || !float_in_range (y, -POSITION_MAX, POSITION_MAX))
    success = FALSE;
  // A float over another image's drawable would tie the two images together.
  if (success && drawable && vesk_drawable_vimage (drawable) != image)
    success = FALSE;

  VeskLayer *layer = nullptr;
  if (success)
    {
      std::optional<std::string> sized = text_xlfd_with_size (fontname, size, size_type, antialias);
      if (sized)
        layer = text_render (image, drawable, static_cast<int> (x), static_cast<int> (y),
                             sized->c_str (), text, border, antialias);
      success = layer != nullptr;
    }
  Argument *ret = pdb_return (&text_fontname_proc, success);
  if (success)
    pdb_return_drawable (ret, 1, layer);
  return ret;
}

// Needs no image. The name is sized with antialias FALSE, so the extents are those of the font at
// the size asked for, not of the tripled font that antialiased rendering names.
static Argument *text_get_extents_fontname_invoker (Argument *args)
{
  gboolean success = TRUE;
  const char *text = pdb_arg_string_needed (args, 0, success);
  double size = pdb_arg_float (args, 1);
  int size_type = pdb_arg_enum (args, 2, SIZE_TYPES, success);
  const char *fontname = pdb_arg_string_needed (args, 3, success);
  if (!(size > 0.0))
    success = FALSE;

  int width = 0, height = 0, ascent = 0, descent = 0;
  if (success)
    {
      std::optional<std::string> sized = text_xlfd_with_size (fontname, size, size_type, FALSE);
      // The && keeps the measurement from running without a sized name. The four numbers are
      // handed back when both steps succeed.
      success = sized && text_get_extents (sized->c_str (), text, &width, &height, &ascent,
                                           &descent);
    }
  Argument *ret = pdb_return (&text_get_extents_fontname_proc, success);
  if (success)
    {
      pdb_return_int (ret, 1, width);
      pdb_return_int (ret, 2, height);
      pdb_return_int (ret, 3, ascent);
      pdb_return_int (ret, 4, descent);
    }
  return ret;
}

// The font name built from the eight part cells from `first` on; none when
// one of them is NULL.
static std::optional<std::string> font_from_part_cells (const Argument *args, int first)
{
  const char *parts[8];
  // Stops at the first NULL, because text_xlfd_from_parts appends every part as a C string, which
  // must not be null.
  for (int i = 0; i < 8; i++)
    if (!(parts[i] = pdb_arg_string (args, first + i)))
      return std::nullopt;
  return text_xlfd_from_parts (parts[0], parts[1], parts[2], parts[3], parts[4], parts[5],
                               parts[6], parts[7]);
}

// Turns its seventeen cells into the ten that text_fontname_invoker expects: cells 0 to 8 stay,
// and the joined name in cell 9 replaces the eight parts. All other checks are left to that
// invoker.
static Argument *text_invoker (Argument *args)
{
  std::optional<std::string> fontname = font_from_part_cells (args, 9);
  if (!fontname)
    return pdb_return (&text_proc, FALSE);
  Argument cells[10];
  // A byte copy: pointers in the copied cells, such as the text, still lead to the caller's data.
  std::memcpy (cells, args, 9 * sizeof (Argument));
  cells[9].arg_type = PDB_STRING;
  // The cell borrows the string's buffer, so fontname must stay alive and unchanged until the call
  // below has returned.
  cells[9].value.pdb_pointer = fontname->data ();
  return text_fontname_invoker (cells);
}

// The same rewriting for measuring: eleven cells become four, with cells 0 to 2 kept and the
// joined name in cell 3.
static Argument *text_get_extents_invoker (Argument *args)
{
  std::optional<std::string> fontname = font_from_part_cells (args, 3);
  if (!fontname)
    return pdb_return (&text_get_extents_proc, FALSE);
  Argument cells[4];
  std::memcpy (cells, args, 3 * sizeof (Argument));
  cells[3].arg_type = PDB_STRING;
  cells[3].value.pdb_pointer = fontname->data ();
  return text_get_extents_fontname_invoker (cells);
}

// Hands over the records by address; they have static storage and so stay valid for the whole run.
void register_text_procedures ()
{
  procedural_db_register (&text_fontname_proc);
  procedural_db_register (&text_get_extents_fontname_proc);
  procedural_db_register (&text_proc);
  procedural_db_register (&text_get_extents_proc);
}
