#pragma once

// Shared by the brush and pattern fuzz targets: the input as a file (the
// readers open files by name), quiet logging, and the uses a loaded brush
// gets: previews and a stroke's cell choices.

#include "paint/paint_core.h"
#include "resources/brush_scale.h"
#include "resources/veskbrush.h"
#include "resources/veskbrushpipe.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace brush_fuzz {

inline void discard_log (const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

// One scratch file for the life of the process, removed at its exit.
inline const std::string &scratch_path ()
{
  static const std::string path = [] {
    g_log_set_default_handler (discard_log, nullptr);
    char *name = nullptr;
    int fd = g_file_open_tmp ("vesk-brush-fuzz-XXXXXX", &name, nullptr);
    if (fd >= 0)
      close (fd);
    std::string p = name ? name : "";
    g_free (name);
    std::atexit ([] { g_unlink (scratch_path ().c_str ()); });
    return p;
  }();
  return path;
}

// The scratch file, holding the bytes.
inline const char *input_file (const uint8_t *data, size_t size)
{
  const std::string &path = scratch_path ();
  FILE *fp = path.empty () ? nullptr : std::fopen (path.c_str (), "wb");
  if (!fp)
    return nullptr;
  std::fwrite (data, 1, size, fp);
  std::fclose (fp);
  return path.c_str ();
}

// What the editor does with a brush: previews of it and, for pipes, the
// cell choice of a few dabs in every direction.
inline void use_brush (VeskBrush *brush)
{
  if (TempBuf *mask = brush->mask)
    if (mask->width > 24 || mask->height > 24)
      temp_buf_free (brush_scale_mask (mask, 24, 24));
  if (!VESK_IS_BRUSH_PIXMAP (brush))
    return;
  if (TempBuf *pixmap = VESK_BRUSH_PIXMAP (brush)->pixmap)
    if (pixmap->width > 24 || pixmap->height > 24)
      temp_buf_free (brush_scale_pixmap (pixmap, 24, 24));
  PaintCore core {};
  core.brush = brush;
  for (int i = 0; i < 12; i++)
    {
      core.last_x = core.cur_x;
      core.last_y = core.cur_y;
      core.cur_x += (i % 3) - 1;
      core.cur_y += (i % 4) - 2;
      core.cur_pressure = i / 11.0;
      core.cur_xtilt = core.cur_ytilt = i / 5.5 - 1;
      VeskBrush *cell = VESK_BRUSH_GET_CLASS (brush)->choose_brush (&core);
      if (!cell || !cell->mask)
        __builtin_trap ();
      VESK_BRUSH_GET_CLASS (brush)->want_null_motion (&core);
    }
}

inline void release (VeskBrush *brush)
{
  g_object_ref_sink (brush);
  g_object_unref (brush);
}

} // namespace brush_fuzz
