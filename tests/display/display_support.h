#pragma once

// Helpers of the display tests: images with one filled layer, displays
// opened on them and brought up to their first canvas event, and pixels
// read back from a canvas.

#include "app/app_procs.h"
#include "config/settings.h"
#include "display/image_render.h"
#include "display/vdisplay.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace display_test {

// Runs the toolkit's pending work once.
inline void pump ()
{
  gdk_flush ();
  while (gtk_events_pending ())
    gtk_main_iteration ();
}

// Every test starts with an interface, the set of open images and the
// built-in check settings; every display is closed at the end.
class DisplayTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    run_without_interface = FALSE;
    vimage_init ();
    monitor_xres = monitor_yres = 72.0;
    confirm_on_close = TRUE;
    render_setup (0, 0);
  }

  void TearDown () override
  {
    vdisplays_delete ();
    pump ();
    for (VeskImage *image : loose_)
      g_object_unref (image);
    loose_.clear ();
    render_setup (transparency_type, transparency_size);
  }

  // An image with one layer of the type filled by the function of (x, y)
  // that gives each pixel's bytes.
  VeskImage *image (int width, int height, int base_type, int layer_type,
                    std::function<std::vector<guchar> (int, int)> colour)
  {
    VeskImage *image = vimage_new (width, height, base_type);
    VeskLayer *layer = layer_new (image, width, height, layer_type, "Layer", 255, NORMAL_MODE);
    TileManager *tm = VESK_DRAWABLE (layer)->tiles;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        {
          Tile *tile = tile_manager_get_tile (tm, x, y, TRUE, TRUE);
          guchar *p = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
          const std::vector<guchar> c = colour (x, y);
          for (size_t i = 0; i < c.size (); i++)
            p[i] = c[i];
          tile_release (tile, TRUE);
        }
    vesk_image_add_layer (image, layer, -1);
    return image;
  }

  // An image the test drops itself when no display takes it over.
  VeskImage *loose (VeskImage *image)
  {
    loose_.push_back (image);
    return image;
  }

  // A display brought up to its first canvas event.
  VDisplay *open (VeskImage *image, unsigned scale = 0x0101)
  {
    VDisplay *display = vdisplay_new (image, scale);
    EXPECT_NE (display, nullptr);
    for (int i = 0; display && !display->select && i < 200; i++)
      {
        pump ();
        if (!display->select)
          g_usleep (1000);
      }
    EXPECT_NE (display->select, nullptr);
    pump ();
    return display;
  }

  // The RGB pixel at (x, y) of the render buffer.
  static std::array<int, 3> rendered (int x, int y)
  {
    const guchar *p = render_buffer_data () + y * render_buffer_rowstride () + x * 3;
    return { p[0], p[1], p[2] };
  }

  // The RGB pixel at (x, y) of the canvas window.
  static std::array<int, 3> on_canvas (VDisplay *display, int x, int y)
  {
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable (
        nullptr, gtk_widget_get_window (display->canvas), nullptr, x, y, 0, 0, 1, 1);
    const guchar *p = gdk_pixbuf_get_pixels (pixbuf);
    std::array<int, 3> rgb = { p[0], p[1], p[2] };
    g_object_unref (pixbuf);
    return rgb;
  }

private:
  std::vector<VeskImage *> loose_;
};

}  // namespace display_test
