#pragma once

// A fixture that paints on images: a brush of a chosen mask made active,
// black foreground, white background and full opacity.

#include "model/context.h"
#include "model/context_manager.h"
#include "model/image_support.h"
#include "resources/brushes.h"
#include "resources/palette.h"
#include "resources/veskbrush.h"

#include <vector>

namespace paint_test {

using namespace image_test;

class PaintTest : public ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    if (!vesk_context_get_current ())
      context_manager_init ();
    palette_set_foreground (0, 0, 0);
    palette_set_background (255, 255, 255);
    vesk_context_set_opacity (vesk_context_get_current (), 1.0);
  }

  void TearDown () override
  {
    select_brush (nullptr);
    for (VeskBrush *brush : brushes_)
      g_object_unref (brush);
    brushes_.clear ();
    ImageTest::TearDown ();
  }

  // A brush of width × height with the mask bytes, spacing in percent,
  // made active.
  VeskBrush *use_brush (int width, int height, std::vector<guchar> mask, int spacing = 25)
  {
    auto *brush = static_cast<VeskBrush *> (g_object_new (VESK_TYPE_BRUSH, nullptr));
    g_object_ref_sink (brush);
    brush->spacing = spacing;
    brush->x_axis = { width / 2.0, 0 };
    brush->y_axis = { 0, height / 2.0 };
    brush->mask = temp_buf_new (width, height, 1, 0, 0, nullptr);
    std::copy (mask.begin (), mask.end (), temp_buf_data (brush->mask));
    brush->name = g_strdup ("test");
    select_brush (brush);
    brushes_.push_back (brush);
    return brush;
  }

  VeskBrush *solid_brush (int size, int spacing = 25)
  {
    return use_brush (size, size, std::vector<guchar> (size_t (size * size), 255), spacing);
  }

private:
  std::vector<VeskBrush *> brushes_;
};

} // namespace paint_test
