// Display records and their queues: merging, clamping, flushes before and
// after the first canvas event, idle painting, titles, look-ups and the
// per-image operations.

#include "display_support.h"

#include "display/vdisplay.h"
#include "model/context.h"
#include "model/pdb_id.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "support/test_support.h"
#include "tools/tools.h"

#include <string>

using display_test::DisplayTest;
using display_test::pump;

namespace {

// Flattens a queue into corner quadruples in list order, so one EXPECT_EQ compares and prints a
// whole queue. A null list gives an empty vector; the list itself is left as it is.
std::vector<std::array<int, 4>> areas (GSList *list)
{
  std::vector<std::array<int, 4>> out;
  for (GSList *l = list; l; l = l->next)
    {
      const DisplayArea *a = static_cast<DisplayArea *> (l->data);
      out.push_back ({ a->x1, a->y1, a->x2, a->y2 });
    }
  return out;
}

class Display : public DisplayTest
{
protected:
  VeskImage *red (int w, int h)
  {
    return image (w, h, RGB, RGBA_IMAGE, [] (int, int) {
      return std::vector<guchar> { 200, 10, 20, 255 };
    });
  }
};

}  // namespace

// Rectangles go in as position and size and are expected back as corners, where x2 and y2 are
// exclusive: 10, 10, 10, 10 is stored as 10, 10, 20, 20.
TEST_F (Display, QueuedRectanglesAreClampedAndMergedByCost)
{
  VDisplay *display = open (red (200, 200));
  struct Case
  {
    std::vector<std::array<int, 4>> rects;   // x, y, w, h
    std::vector<std::array<int, 4>> queued;  // x1, y1, x2, y2
  };
  // The second pair stays apart, since its common box of 110 x 110 = 12100 is far above 225. In
  // the third case x runs from -5 to 15 and is cut to 0..15, y from 190 to 210 and is cut to
  // 190..200. The fourth lies wholly outside: both corners clamp to 200 and an empty area is still
  // queued.
  const Case cases[] = {
    // 11 x 11 = 121 <= 100 + 100 + 25.
    { { { 10, 10, 10, 10 }, { 11, 11, 10, 10 } }, { { 10, 10, 21, 21 } } },
    { { { 0, 0, 10, 10 }, { 100, 100, 10, 10 } }, { { 0, 0, 10, 10 }, { 100, 100, 110, 110 } } },
    { { { -5, 190, 20, 20 } }, { { 0, 190, 15, 200 } } },
    { { { 300, 300, 10, 10 } }, { { 200, 200, 200, 200 } } },
  };
  for (const Case &c : cases)
    {
      for (auto [x, y, w, h] : c.rects)
        vdisplay_add_update_area (display, x, y, w, h);
      EXPECT_EQ (areas (display->update_areas), c.queued);
      // Each case has to start from an empty queue, or its rectangles could merge with those of
      // the case before.
      display->update_areas = vdisplay_free_area_list (display->update_areas);
    }
}

TEST_F (Display, AFlushBeforeTheFirstCanvasEventKeepsTheQueue)
{
  VDisplay *display = open (red (50, 40));
  // As before the canvas's first event: no outline yet.
  Selection *select = display->select;
  display->select = nullptr;
  vdisplay_add_update_area (display, 0, 0, 50, 40);
  vdisplays_flush_now ();
  EXPECT_EQ (areas (display->update_areas).size (), 1u);
  // The outline must be back before the second flush, which takes the queue only when there is
  // one. It also gives the display its own Selection back before the test ends.
  display->select = select;
  vdisplays_flush_now ();
  EXPECT_EQ (display->update_areas, nullptr);
}

TEST_F (Display, FlushPaintsTheImageAndTheBackgroundAroundIt)
{
  VDisplay *display = open (red (50, 40));
  gdk_window_raise (gtk_widget_get_window (display->shell));
  // The canvas is larger than the image: the rest is background.
  display->canvas_xoffset = 10;
  // The offset was written straight into the struct, so nothing has been queued for it; the whole
  // canvas is exposed to repaint both image and border.
  vdisplay_expose_full (display);
  vdisplays_flush_now ();
  pump ();
  // Column 12 is two pixels right of the offset of 10 and shows the image; column 3, sampled
  // below, is left of it and shows background.
  EXPECT_EQ (on_canvas (display, 12, 5), (std::array<int, 3> { 200, 10, 20 }));
  // GdkColor channels have 16 bits, the sampled pixels 8, so the high byte is compared: 0xdcdc >>
  // 8 is 0xdc.
  GdkColor bg = gtk_widget_get_style (display->canvas)->bg[GTK_STATE_NORMAL];
  EXPECT_EQ (on_canvas (display, 3, 5),
             (std::array<int, 3> { bg.red >> 8, bg.green >> 8, bg.blue >> 8 }));
}

// 600 splits into columns of 256, 256 and 88, 300 into rows of 128, 128 and 44, which makes 3 x 3
// = 9 chunks.
TEST_F (Display, IdlePaintingWorksInChunksOf256By128)
{
  VDisplay *display = open (red (600, 300));
  vdisplay_add_update_area (display, 0, 0, 600, 300);
  vdisplay_flush (display);
  ASSERT_TRUE (display->idle_render.active);
  // The flush has handed the area over to the idle painter, so the queue is empty although
  // painting is not done.
  EXPECT_EQ (display->update_areas, nullptr);

  int chunks = 0;
  // The bound keeps a painter that makes no progress from hanging the test. An iteration may serve
  // some other source, so a chunk counts only when the position moved or the painting ended; the
  // last chunk shows up by the latter.
  for (int i = 0; i < 10000 && display->idle_render.active; i++)
    {
      const int x = display->idle_render.x, y = display->idle_render.y;
      g_main_context_iteration (nullptr, FALSE);
      if (!display->idle_render.active || x != display->idle_render.x
          || y != display->idle_render.y)
        chunks++;
    }
  EXPECT_EQ (chunks, 9);
}

TEST_F (Display, FinishDrawCompletesARunningPainting)
{
  VDisplay *display = open (red (600, 300));
  vdisplay_add_update_area (display, 0, 0, 600, 300);
  vdisplays_flush ();
  // No main loop iteration runs between the two flushes, so this area arrives while the first
  // painting is still active.
  vdisplay_add_update_area (display, 0, 0, 10, 10);
  vdisplays_flush ();
  ASSERT_TRUE (display->idle_render.active);
  // Has to finish everything before it returns, again without the main loop: both the running
  // painting and the areas waiting behind it.
  vdisplays_finish_draw ();
  EXPECT_FALSE (display->idle_render.active);
  EXPECT_EQ (display->idle_render.update_areas, nullptr);
}

TEST_F (Display, TitlesExpandTheFormat)
{
  VeskImage *image = red (30, 20);
  vesk_image_set_filename (image, "/some/folder/photo.png");
  VDisplay *display = open (image);
  // The ID depends on the images made before, so the expected titles are built from it instead of
  // a fixed number.
  const std::string id = std::to_string (pdb_image_to_id (image));

  struct Case
  {
    const char *format;
    int scale;
    std::string title;
  };
  // With a clean image %D and the character after it expand to nothing, which the last case relies
  // on.
  image->dirty = 0;
  // The high byte of the scale is %d and the low byte %s: 0x0102 gives 2:1 and a zoom of 100 * 1 /
  // 2 = 50, and 0x0301 gives 300.
  const Case cases[] = {
    { "%f-%p.%i (%t)", 0x0101, "photo.png-" + id + ".0 (RGB)" },
    { "%F %%", 0x0101, "/some/folder/photo.png %" },
    { "%z %s:%d", 0x0102, "50 2:1" },
    { "%z", 0x0301, "300" },
    { "[%D*]", 0x0101, "[]" },
  };
  char buffer[256];
  for (const Case &c : cases)
    {
      // The format is a heap string held in a global. The old one is freed and the new one
      // duplicated, so that the next g_free is valid too.
      g_free (image_title_format);
      image_title_format = g_strdup (c.format);
      display->scale = c.scale;
      vdisplay_format_title (display, buffer, sizeof buffer);
      EXPECT_EQ (std::string (buffer), c.title) << c.format;
    }
  // The format is still "[%D*]" from the last case; now that the image is dirty, the character
  // after %D appears.
  image->dirty = 1;
  vdisplay_format_title (display, buffer, sizeof buffer);
  EXPECT_STREQ (buffer, "[*]");

  vesk_test::LogCapture log;
  // A broken sequence ends the title at the text before it and is logged. The three messages are
  // looked up after the loop, as the capture gathers them all.
  for (const char *format : { "ab%", "ab%D", "ab%q" })
    {
      g_free (image_title_format);
      image_title_format = g_strdup (format);
      vdisplay_format_title (display, buffer, sizeof buffer);
      EXPECT_STREQ (buffer, "ab");
    }
  EXPECT_TRUE (log.contains ("image-title-format string ended within %-sequence"));
  EXPECT_TRUE (log.contains ("image-title-format string ended within %D-sequence"));
  EXPECT_TRUE (log.contains ("image-title-format contains unknown format sequence '%q'"));

  g_free (image_title_format);
  image_title_format = g_strdup ("0123456789%f");
  // A size of 8 leaves room for seven characters and the terminating null, so the title stops
  // before %f is reached.
  vdisplay_format_title (display, buffer, 8);
  EXPECT_STREQ (buffer, "0123456");

  g_free (image_title_format);
  image_title_format = g_strdup ("%f-%p.%i (%t)");
  vdisplay_update_title (display);
  EXPECT_EQ (std::string (gtk_window_get_title (GTK_WINDOW (display->shell))),
             "photo.png-" + id + ".0 (RGB)");
}

TEST_F (Display, TheTitleFollowsDirtyAndClean)
{
  g_free (image_title_format);
  // Set before the display is opened, because the title given at opening is checked first.
  image_title_format = g_strdup ("%D*x");
  VeskImage *image = red (10, 10);
  vesk_image_clean_all (image);
  VDisplay *display = open (image);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (display->shell)), "x");
  // Nothing here calls vdisplay_update_title: the change of the dirty count alone has to reach the
  // window's title.
  vesk_image_dirty (image);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (display->shell)), "*x");
  vesk_image_clean (image);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (display->shell)), "x");
  g_free (image_title_format);
  image_title_format = g_strdup ("%f-%p.%i (%t)");
}

TEST_F (Display, LookUpsAndValidityFollowTheOpenViews)
{
  VeskImage *image = red (10, 10);
  VDisplay *first = open (image);
  VDisplay *second = open (image);
  // IDs run on from display to display, while instance counts the views of one image from 0.
  EXPECT_EQ (second->ID, first->ID + 1);
  EXPECT_EQ (second->instance, 1);
  EXPECT_EQ (image->display_count, 2);
  EXPECT_EQ (vdisplay_get_by_ID (second->ID), second);
  EXPECT_EQ (vdisplays_check_valid (first, image), first);

  gtk_widget_destroy (first->shell);
  pump ();
  EXPECT_EQ (image->display_count, 1);
  // The closed view is no longer valid, so the remaining view of the same image is answered; once
  // that is closed too, the answer is null.
  EXPECT_EQ (vdisplays_check_valid (first, image), second);
  gtk_widget_destroy (second->shell);
  pump ();
  EXPECT_EQ (display_list, nullptr);
  EXPECT_EQ (vdisplays_check_valid (first, image), nullptr);
}

TEST_F (Display, UpdateFullRecompositesThroughOneViewOnly)
{
  VeskImage *image = red (40, 30);
  VDisplay *views[] = { open (image), open (image), open (image) };
  // Only the first view gets an update area, in image coordinates. The others just redraw their
  // canvas, so their areas are in canvas coordinates and the image is composited once, not three
  // times.
  vdisplays_update_full (image);
  EXPECT_EQ (areas (views[0]->update_areas), (std::vector<std::array<int, 4>> { { 0, 0, 40, 30 } }));
  for (VDisplay *view : { views[1], views[2] })
    {
      EXPECT_EQ (view->update_areas, nullptr);
      EXPECT_EQ (areas (view->display_areas),
                 (std::vector<std::array<int, 4>> {
                     { 0, 0, view->canvas_width, view->canvas_height } }));
    }
}

TEST_F (Display, ReconnectShowsTheNewImageAndReleasesTheOld)
{
  VeskImage *old_image = red (10, 10);
  VDisplay *display = open (old_image);
  VeskImage *new_image = red (20, 20);
  // GObject sets old_image to null when the image is disposed of, so the release can be seen
  // without touching freed memory.
  g_object_add_weak_pointer (G_OBJECT (old_image), reinterpret_cast<gpointer *> (&old_image));
  vdisplay_reconnect (display, new_image);
  EXPECT_EQ (display->image, new_image);
  EXPECT_EQ (new_image->display_count, 1);
  EXPECT_EQ (old_image, nullptr);
}

TEST_F (Display, ClosingTheToolsDisplayLeavesTheToolWithout)
{
  VDisplay *display = open (red (10, 10));
  Tool *tool = tools_new_tool (RECT_SELECT);
  active_tool = tool;
  tool->display = display;
  gtk_widget_destroy (display->shell);
  pump ();
  EXPECT_EQ (tool->display, nullptr);
  EXPECT_EQ (tool->drawable, nullptr);
  // Cleared before the tool is freed, so the global does not keep pointing at it.
  active_tool = nullptr;
  g_free (tool);
}

TEST_F (Display, NoDisplayWithoutAnInterface)
{
  run_without_interface = TRUE;
  VeskImage *image = loose (red (10, 10));
  // The refused display must not count as a view of the image either.
  EXPECT_EQ (vdisplay_new (image, 0x0101), nullptr);
  EXPECT_EQ (image->display_count, 0);
}

TEST_F (Display, APaintedPixelCoversTheCanvasPixelThatShowsItWhenZoomedOut)
{
  VDisplay *display = open (red (40, 40));
  // The window may be wider than the image, which is then centred.
  const int ox = display->canvas_xoffset, oy = display->canvas_yoffset;
  display->scale = 0x0102;
  // Areas queued by opening the display would mix with the one under test.
  display->display_areas = vdisplay_free_area_list (display->display_areas);
  // At 1:2 a canvas pixel shows two image pixels each way. Image pixel 2 falls on canvas pixel 1,
  // and its half width is rounded up to a whole pixel: 1 to 2.
  vdisplay_paint_area (display, 2, 2, 1, 1);
  EXPECT_EQ (areas (display->display_areas),
             (std::vector<std::array<int, 4>> { { ox + 1, oy + 1, ox + 2, oy + 2 } }));
  display->display_areas = vdisplay_free_area_list (display->display_areas);
  display->scale = 0x0201;
  // At 2:1 the edges are doubled: x from 2 * 2 = 4 to (2 + 3) * 2 = 10, y from 4 to 6.
  vdisplay_paint_area (display, 2, 2, 3, 1);
  EXPECT_EQ (areas (display->display_areas),
             (std::vector<std::array<int, 4>> { { ox + 4, oy + 4, ox + 10, oy + 6 } }));
}

TEST_F (Display, TheTypeOfAnImageWithoutLayersEndsInEmpty)
{
  VeskImage *image = loose (vimage_new (10, 10, GRAY));
  // Formatting a title needs no window: a zeroed display with just an image and a scale is enough.
  VDisplay view {};
  view.image = image;
  view.scale = 0x0101;
  g_free (image_title_format);
  image_title_format = g_strdup ("%t");
  char buffer[64];
  vdisplay_format_title (&view, buffer, sizeof buffer);
  EXPECT_STREQ (buffer, "grayscale-empty");
  g_free (image_title_format);
  image_title_format = g_strdup ("%f-%p.%i (%t)");
}

TEST_F (Display, TheActiveDisplayAndDirtinessAreFoundThroughTheList)
{
  VeskImage *image = red (10, 10);
  VDisplay *display = open (image);
  image->dirty = 0;
  EXPECT_FALSE (vdisplays_dirty ());
  // The count need not be 1 to make the image dirty.
  image->dirty = 2;
  EXPECT_TRUE (vdisplays_dirty ());
  image->dirty = 0;

  VeskContext *user = vesk_context_new ("User", nullptr, nullptr);
  // Gives the test its own reference to the context, which the g_object_unref at the end drops.
  g_object_ref_sink (user);
  vesk_context_set_user (user);
  vesk_context_set_display (user, display);
  EXPECT_EQ (vdisplay_active (), display);
  gint display_ID = 0, image_ID = 0, drawable_ID = 0;
  ASSERT_TRUE (vdisplay_active_ids (&display_ID, &image_ID, &drawable_ID));
  EXPECT_EQ (display_ID, display->ID);
  EXPECT_EQ (image_ID, pdb_image_to_id (image));
  EXPECT_EQ (drawable_ID, drawable_get_ID (vesk_image_active_drawable (image)));

  // Closing it leaves the user without a display.
  gtk_widget_destroy (display->shell);
  pump ();
  EXPECT_EQ (vdisplay_active (), nullptr);
  EXPECT_FALSE (vdisplay_active_ids (&display_ID, &image_ID, &drawable_ID));
  // The user context is taken away before the test lets go of its reference.
  vesk_context_set_user (nullptr);
  g_object_unref (user);
}
