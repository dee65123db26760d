#pragma once

// Helpers of the display tests: images with a background layer, displays
// with their image window, windowless display records, and synthesized
// canvas events.

#include "display/interface_shell.h"
#include "display/selection.h"
#include "display/vdisplay.h"
#include "model/context_manager.h"
#include "model/image_enums.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/combine_regions.h"
#include "pixels/paint_funcs.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "tools/tools.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace display_test {

inline void process_events ()
{
  while (gtk_events_pending ())
    gtk_main_iteration_do (FALSE);
}

// Runs the main loop until the condition holds or about two seconds pass.
template <typename Condition>
bool wait_for (Condition condition)
{
  for (int i = 0; i < 2000 && !condition (); i++)
    {
      process_events ();
      if (!condition ())
        g_usleep (1000);
    }
  return condition ();
}

// Byte b of the drawable's pixel (x, y).
inline guchar byte_at (VeskDrawable *drawable, int x, int y, int b)
{
  Tile *tile = tile_manager_get_tile (drawable->tiles, x, y, TRUE, FALSE);
  const guchar v = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT)[b];
  tile_release (tile, FALSE);
  return v;
}

// Every test starts with the set of open images and frees what it made.
class DisplayTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    vimage_init ();
    context_manager_init ();
  }

  void TearDown () override
  {
    for (VDisplay *display : displays_)
      close (display);
    displays_.clear ();
    for (VDisplay *record : records_)
      g_free (record);
    records_.clear ();
    process_events ();
    for (VeskImage *image : images_)
      g_object_unref (image);
    images_.clear ();
    active_tool = nullptr;
    context_manager_free ();
  }

  // An RGB image, with an opaque white background layer unless asked not.
  VeskImage *image (int width, int height, bool with_layer = true)
  {
    VeskImage *image = vesk_image_new (width, height, RGB);
    images_.push_back (image);
    if (with_layer)
      {
        VeskLayer *layer
          = layer_new (image, width, height, RGB_IMAGE, "Background", 255, NORMAL_MODE);
        vesk_drawable_fill (&layer->drawable, 255, 255, 255, 255);
        vesk_image_add_layer (image, layer, 0);
      }
    return image;
  }

  // A display of the image opened as the program opens one, with its window
  // shown; scale is 256 x destination + source.  The display takes a
  // reference of its own, which its teardown drops, so the test's stays.
  VDisplay *display (VeskImage *image, int scale = 0x0101, bool map = true)
  {
    g_object_ref (image);
    VDisplay *display = vdisplay_new (image, unsigned (scale));
    EXPECT_NE (display, nullptr);
    if (!display)
      {
        g_object_unref (image);
        return nullptr;
      }
    displays_.push_back (display);
    ids_.push_back (display->ID);
    if (map)
      {
        wait_for ([display] { return gtk_widget_get_mapped (display->canvas); });
        process_events ();
      }
    return display;
  }

  // A display record without a window, for the maths alone; freed by the
  // test.
  VDisplay *record (VeskImage *image, int canvas_width, int canvas_height)
  {
    auto *d = g_new0 (VDisplay, 1);
    d->image = image;
    d->scale = 0x0101;
    d->dot_for_dot = TRUE;
    d->canvas_width = canvas_width;
    d->canvas_height = canvas_height;
    d->idle_render.idle_id = -1;
    records_.push_back (d);
    return d;
  }

  // Sends an event through the canvas as the window system would.
  static void send (VDisplay *display, GdkEvent *event)
  {
    gtk_widget_event (display->canvas, event);
    gdk_event_free (event);
  }

  static GdkEvent *canvas_event (VDisplay *display, GdkEventType type)
  {
    GdkEvent *event = gdk_event_new (type);
    event->any.window = GDK_WINDOW (g_object_ref (display->canvas->window));
    event->any.send_event = TRUE;
    return event;
  }

  static GdkEvent *button (VDisplay *display, GdkEventType type, guint button, double x,
                           double y, guint state = 0)
  {
    GdkEvent *event = canvas_event (display, type);
    event->button.button = button;
    event->button.x = x;
    event->button.y = y;
    event->button.state = state;
    event->button.device = gdk_device_get_core_pointer ();
    return event;
  }

  static GdkEvent *motion (VDisplay *display, double x, double y, guint state)
  {
    GdkEvent *event = canvas_event (display, GDK_MOTION_NOTIFY);
    event->motion.x = x;
    event->motion.y = y;
    event->motion.state = state;
    event->motion.device = gdk_device_get_core_pointer ();
    return event;
  }

  static GdkEvent *key (VDisplay *display, GdkEventType type, guint keyval, guint state = 0)
  {
    GdkEvent *event = canvas_event (display, type);
    event->key.keyval = keyval;
    event->key.state = state;
    return event;
  }

  static GdkEvent *scroll (VDisplay *display, GdkScrollDirection direction, guint state)
  {
    GdkEvent *event = canvas_event (display, GDK_SCROLL);
    event->scroll.direction = direction;
    event->scroll.state = state;
    event->scroll.device = gdk_device_get_core_pointer ();
    return event;
  }

  // The first canvas event completes the display.
  static void complete (VDisplay *display)
  {
    send (display, canvas_event (display, GDK_ENTER_NOTIFY));
  }

  // Closes the window as the program does: its destruction deletes the
  // display.  A display the test closed itself is left alone.
  void close (VDisplay *display)
  {
    const auto at = std::find (displays_.begin (), displays_.end (), display);
    if (at == displays_.end ())
      return;
    const int ID = ids_[size_t (at - displays_.begin ())];
    if (vdisplay_get_by_ID (ID) == display && display->shell)
      gtk_widget_destroy (display->shell);
  }

  std::vector<VeskImage *> images_;
  std::vector<VDisplay *> displays_;
  std::vector<int> ids_;
  std::vector<VDisplay *> records_;
};

} // namespace display_test
