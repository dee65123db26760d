#pragma once

// Fixtures of the brush and pattern tests: the bytes of brush, pattern,
// pixmap-brush and pipe files made from their fields, and a test base that
// empties the brush list, the active brush and the patterns around every
// test without writing anything back.

#include "resource_test_support.h"

#include "resources/brushes.h"
#include "resources/patterns.h"
#include "resources/veskbrushgenerated.h"
#include "resources/veskbrushpipe.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brush_test {

inline std::string be32 (uint32_t v)
{
  return { char (v >> 24), char (v >> 16), char (v >> 8), char (v) };
}

// One brush record.  The header size is 28 (version 1: 20) plus the name
// field unless given.
struct BrushRecord
{
  uint32_t version = 2;
  uint32_t width = 1, height = 1, bytes = 1;
  std::string magic = "VESK";
  uint32_t spacing = 25;
  std::string name = "brush";       // written with its terminating zero
  std::string mask;                 // width × height bytes unless cut short
  std::optional<uint32_t> header_size;
  bool terminate_name = true;
};

inline std::string brush_record (const BrushRecord &r)
{
  std::string field = r.name.empty () ? std::string () : r.name + (r.terminate_name ? std::string (1, '\0') : std::string ());
  const uint32_t base = r.version == 1 ? 20 : 28;
  std::string out = be32 (r.header_size.value_or (base + uint32_t (field.size ())));
  out += be32 (r.version) + be32 (r.width) + be32 (r.height) + be32 (r.bytes);
  if (r.version != 1)
    out += r.magic + be32 (r.spacing);
  return out + field + r.mask;
}

// One pattern record.
struct PatternRecord
{
  uint32_t version = 1;
  uint32_t width = 1, height = 1, bytes = 3;
  std::string magic = "VPAT";
  std::string name = "pattern";
  std::string pixels;
  std::optional<uint32_t> header_size;
};

inline std::string pattern_record (const PatternRecord &r)
{
  std::string field = r.name.empty () ? std::string () : r.name + std::string (1, '\0');
  std::string out = be32 (r.header_size.value_or (24 + uint32_t (field.size ())));
  out += be32 (r.version) + be32 (r.width) + be32 (r.height) + be32 (r.bytes) + r.magic;
  return out + field + r.pixels;
}

// A cell of a pixmap brush: a w × h mask of `value` and its RGB colours.
inline std::string pixmap_cell (const std::string &name, uint32_t w, uint32_t h, char value,
                                char red = 'r', char green = 'g', char blue = 'b')
{
  BrushRecord brush;
  brush.width = w, brush.height = h;
  brush.name = name;
  brush.mask = std::string (size_t (w) * h, value);
  PatternRecord pattern;
  pattern.width = w, pattern.height = h;
  pattern.name = name;
  for (uint32_t i = 0; i < w * h; i++)
    pattern.pixels += std::string { red, green, blue };
  return brush_record (brush) + pattern_record (pattern);
}

// A ".kih" file of `count` one-pixel cells named "cell0", "cell1", ...,
// each with its number as mask value.
inline std::string pipe_file (const std::string &name, const std::string &line2, int count)
{
  std::string out = name + "\n" + line2 + "\n";
  for (int k = 0; k < count; k++)
    out += pixmap_cell ("cell" + std::to_string (k), 1, 1, char (k));
  return out;
}

inline void discard (gpointer object)
{
  g_object_ref_sink (object);
  g_object_unref (object);
}

// Empties the brush list (writing nothing back), the active brush and the
// patterns.
inline void drop_brushes_and_patterns ()
{
  resource_test::SettingOverride no_write_back (&brush_vbr_path, nullptr);
  brushes_free ();
  select_brush (nullptr);
  default_brush_made = FALSE;
  patterns_free ();
}

class BrushTest : public resource_test::ResourceTest
{
protected:
  void SetUp () override
  {
    ResourceTest::SetUp ();
    drop_brushes_and_patterns ();
    if (!brush_list)
      brush_list = VESK_BRUSH_LIST (g_object_ref_sink (vesk_brush_list_new ()));
  }
  void TearDown () override
  {
    drop_brushes_and_patterns ();
    ResourceTest::TearDown ();
  }

  std::string folder (const std::string &name) const
  {
    std::string path = dir.file (name);
    g_mkdir_with_parents (path.c_str (), 0755);
    return path;
  }
};

} // namespace brush_test
