// The brush list of the editor and the active brush.

#include "resources/brushes.h"

#include "config/datafiles.h"
#include "config/errors.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "platform/intl.h"
#include "resources/resource_hooks.h"
#include "resources/veskbrushgenerated.h"
#include "resources/veskbrushpipe.h"

#include <cstring>

// Keeps one brush list and one active brush, each with its own reference, so emptying the list
// leaves the active brush usable. brushes_init empties or creates the list, then either scans the
// folders through brushes_load_file or makes a default brush that goes straight to select_brush.
// With stingy_memory_use, select_brush swaps the old active mask out and the new one in.
VeskBrushList *brush_list = nullptr;
VeskBrush *active_brush = nullptr;
gboolean default_brush_made = FALSE;

namespace {

struct BrushReader
{
  const char *ending;
  VeskBrush *(*load) (const char *filename);
  const char *failure;
};

// brushes_load_file compares the last four bytes of a name, so an ending here has to be exactly
// four characters long.
const BrushReader brush_readers[] = {
  { ".kbr", vesk_brush_new, "Warning: failed to load brush \"%s\"" },
  { ".vbr", vesk_brush_generated_load, "Warning: failed to load brush \"%s\"" },
  { ".kpb", vesk_brush_pixmap_load, "Warning: failed to load pixmap brush \"%s\"" },
  { ".kih", vesk_brush_pipe_load, "Warning: failed to load pixmap pipe \"%s\"" },
};

} // namespace

void brushes_init (int skip_data_load)
{
  // A repeated call keeps the same list object and only empties it; the first call sinks the
  // floating reference, making the global its owner.
  if (brush_list)
    brushes_free ();
  else
    brush_list = VESK_BRUSH_LIST (g_object_ref_sink (vesk_brush_list_new ()));

  if (!brush_path || skip_data_load)
    brushes_create_default_brush ();
  else
    datafiles_scan_path (brush_path, brushes_load_file, 0);
}

void brushes_load_file (const char *filename)
{
  const size_t length = std::strlen (filename);
  // Without this check the unsigned length - 4 would wrap for a short name.
  if (length < 4)
    return;
  for (const BrushReader &reader : brush_readers)
    if (std::strcmp (filename + length - 4, reader.ending) == 0)
      {
        VeskBrush *brush = reader.load (filename);
        if (brush)
          vesk_brush_list_add (brush_list, brush);
        else
          g_message (reader.failure, filename);
        return;
      }
}

void brushes_create_default_brush ()
{
  VeskBrush *brush = vesk_brush_generated_new (5.0f, 0.5f, 0.0f, 1.0f);
  g_object_ref_sink (brush);
  // select_brush unswaps the mask of the brush it is given, so it is swapped out first.
  if (stingy_memory_use)
    temp_buf_swap (brush->mask);
  select_brush (brush);
  // select_brush took its own reference, so active_brush is left holding the brush.
  g_object_unref (brush);
  default_brush_made = TRUE;
}

void brushes_free ()
{
  if (brush_list)
    while (VESK_LIST (brush_list)->list)
      {
        VeskBrush *brush = VESK_BRUSH (VESK_LIST (brush_list)->list->data);
        if (VESK_IS_BRUSH_GENERATED (brush))
          {
            // Saving comes before the removal, which may drop the last reference.
            VeskBrushGenerated *generated = VESK_BRUSH_GENERATED (brush);
            const std::string filename = vesk_brush_generated_save_file_name (generated);
            if (!filename.empty ())
              vesk_brush_generated_save (generated, filename.c_str ());
          }
        vesk_brush_list_remove (brush_list, brush);
      }
  default_brush_made = FALSE;
}

VeskBrush *get_active_brush ()
{
  if (default_brush_made)
    {
      // The flag covers one call only; later calls use the first listed brush if none is active.
      default_brush_made = FALSE;
      if (!active_brush)
        vesk_fatal_error ("%s", _("get_active_brush(): Specified default brush not found!"));
    }
  else if (!active_brush && brush_list && VESK_LIST (brush_list)->list)
    select_brush (VESK_BRUSH (VESK_LIST (brush_list)->list->data));
  return active_brush;
}

void select_brush (VeskBrush *brush)
{
  if (stingy_memory_use && active_brush && active_brush->mask)
    temp_buf_swap (active_brush->mask);

  // The new one is held before the old one is let go: they may be the same.
  if (brush)
    g_object_ref (brush);
  if (active_brush)
    g_object_unref (active_brush);
  active_brush = brush;

  if (brush)
    {
      if (stingy_memory_use)
        temp_buf_unswap (brush->mask);
      resource_brush_dialog_select (brush);
    }
  resource_device_status_update ();
}
