// Layer and channel pictures: clipping, checks, grey and channel output.

#include "dialogs/render_preview.h"
#include "widget_test_support.h"

#include "config/settings.h"
#include "display/image_render.h"
#include "pixels/temp_buf.h"

#include <gtest/gtest.h>

#include <array>

namespace {

class RenderPreviewTest : public testing::Test
{
protected:
  void SetUp () override
  {
    saved_size_ = preview_size;
    preview_size = 16;
    render_setup (1, 0);  // dark 102, light 153
  }
  void TearDown () override
  {
    preview_size = saved_size_;
    render_setup (transparency_type, transparency_size);
  }

  static GtkWidget *make_preview (GtkPreviewType type, int w, int h)
  {
    GtkWidget *p = gtk_preview_new (type);
    g_object_ref_sink (p);
    gtk_preview_size (GTK_PREVIEW (p), w, h);
    return p;
  }
  static const guchar *pixel (GtkWidget *p, int x, int y)
  {
    GtkPreview *pv = GTK_PREVIEW (p);
    return pv->buffer + y * pv->rowstride + x * pv->bpp;
  }

  int saved_size_ = 0;
};

constexpr guchar dark = 102, light = 153;

guchar check_at (int x, int y)
{
  const int phase = (y & 4) ? 4 : 0;
  return ((x + phase) & 4) ? dark : light;
}

TEST_F (RenderPreviewTest, ClippedColourBufferWithAndWithoutAlpha)
{
  for (int bytes : {3, 4})
    {
      SCOPED_TRACE (bytes);
      // A 6x6 buffer at (-2, -3): pixel (c, r) holds (10c, 10r, 7, alpha 255).
      TempBuf *buf = temp_buf_new (6, 6, bytes, -2, -3, nullptr);
      guchar *d = temp_buf_data (buf);
      for (int r = 0; r < 6; r++)
        for (int c = 0; c < 6; c++)
          {
            guchar *p = d + (r * 6 + c) * bytes;
            p[0] = guchar (10 * c);
            p[1] = guchar (10 * r);
            p[2] = 7;
            if (bytes == 4)
              p[3] = 255;
          }
      GtkWidget *w = make_preview (GTK_PREVIEW_COLOR, 10, 8);
      render_preview (buf, w, 10, 8, -1);

      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 10; x++)
          {
            const guchar *o = pixel (w, x, y);
            if (x < 4 && y < 3)
              {
                // Inside: the buffer's pixel (x + 2, y + 3), opaque.
                EXPECT_EQ (o[0], 10 * (x + 2)) << x << "," << y;
                EXPECT_EQ (o[1], 10 * (y + 3)) << x << "," << y;
                EXPECT_EQ (o[2], 7);
              }
            else
              {
                const guchar m = bytes == 4 ? check_at (x, y) : 0;
                EXPECT_EQ (o[0], m) << x << "," << y;
                EXPECT_EQ (o[1], m);
                EXPECT_EQ (o[2], m);
              }
          }
      g_object_unref (w);
      temp_buf_free (buf);
    }
}

TEST_F (RenderPreviewTest, GreyAlphaInColourWidgetComposesOverChecks)
{
  // A grey and alpha buffer filling the area: grey 200 at half alpha.
  const guchar fill[2] = {200, 128};
  TempBuf *buf = temp_buf_new (8, 8, 2, 0, 0, fill);
  GtkWidget *w = make_preview (GTK_PREVIEW_COLOR, 8, 8);
  render_preview (buf, w, 8, 8, -1);
  for (auto [x, y] : std::array<std::pair<int, int>, 4>{{{0, 0}, {4, 0}, {0, 4}, {4, 4}}})
    {
      const guchar k = check_at (x, y);
      const guchar want = guchar ((200 * 128 + k * 127) / 255);
      const guchar *o = pixel (w, x, y);
      EXPECT_EQ (o[0], want) << x << "," << y;
      EXPECT_EQ (o[1], want);
      EXPECT_EQ (o[2], want);
    }
  // Top-left check is light.
  EXPECT_EQ (check_at (0, 0), light);
  g_object_unref (w);
  temp_buf_free (buf);
}

TEST_F (RenderPreviewTest, GreyWidgetCopiesChannelBytes)
{
  // A one-byte channel shown in a grey widget with channel 0 is copied.
  TempBuf *buf = temp_buf_new (5, 3, 1, 0, 0, nullptr);
  guchar *d = temp_buf_data (buf);
  for (int i = 0; i < 15; i++)
    d[i] = guchar (i * 17);
  GtkWidget *w = make_preview (GTK_PREVIEW_GRAYSCALE, 5, 4);
  render_preview (buf, w, 5, 4, 0);
  for (int i = 0; i < 15; i++)
    EXPECT_EQ (pixel (w, i % 5, i / 5)[0], i * 17);
  // The row below the buffer is black: no alpha, no checks.
  EXPECT_EQ (pixel (w, 0, 3)[0], 0);
  g_object_unref (w);

  // One chosen byte of an RGBA buffer, with its alpha, into a grey widget.
  const guchar rgba[4] = {10, 90, 30, 255};
  TempBuf *c = temp_buf_new (1, 1, 4, 0, 0, rgba);
  GtkWidget *g = make_preview (GTK_PREVIEW_GRAYSCALE, 1, 1);
  render_preview (c, g, 1, 1, 1);
  EXPECT_EQ (pixel (g, 0, 0)[0], 90);
  g_object_unref (g);
  temp_buf_free (c);
  temp_buf_free (buf);
}

TEST_F (RenderPreviewTest, OneColumnAreaAndBufferOutside)
{
  const guchar fill[4] = {1, 2, 3, 255};
  TempBuf *buf = temp_buf_new (3, 3, 4, 0, 0, fill);
  GtkWidget *w = make_preview (GTK_PREVIEW_COLOR, 1, 6);
  render_preview (buf, w, 1, 6, -1);
  EXPECT_EQ (pixel (w, 0, 2)[2], 3);
  EXPECT_EQ (pixel (w, 0, 3)[0], light);
  EXPECT_EQ (pixel (w, 0, 5)[0], dark);  // second band shifted by 4
  g_object_unref (w);

  // Entirely off the area: only checks.
  buf->x = 20;
  GtkWidget *o = make_preview (GTK_PREVIEW_COLOR, 8, 2);
  render_preview (buf, o, 8, 2, -1);
  EXPECT_EQ (pixel (o, 0, 0)[0], light);
  EXPECT_EQ (pixel (o, 4, 0)[0], dark);
  g_object_unref (o);
  temp_buf_free (buf);
}

TEST_F (RenderPreviewTest, FloatingSelectionIconFillsPixmap)
{
  widget_test::Toplevel top;
  GtkWidget *area = gtk_drawing_area_new ();
  gtk_container_add (GTK_CONTAINER (top.widget ()), area);
  top.show_and_wait ();
  GdkPixmap *pm = gdk_pixmap_new (area->window, 24, 24, -1);
  render_fs_preview (area, pm);
  GdkPixbuf *pb = gdk_pixbuf_get_from_drawable (nullptr, pm, nullptr, 0, 0, 0, 0, 24, 24);
  ASSERT_NE (pb, nullptr);
  const guchar *px = gdk_pixbuf_get_pixels (pb);
  const int rs = gdk_pixbuf_get_rowstride (pb), n = gdk_pixbuf_get_n_channels (pb);
  auto at = [&] (int x, int y) { return px + y * rs + x * n; };
  // Inside the page (white) and its bottom edge (black); x0 = 5, bottom = 19.
  EXPECT_EQ (at (15, 12)[0], 255);
  EXPECT_EQ (at (15, 19)[0], 0);
  // The turned corner's first line runs from y = 8 up to y = 8.
  EXPECT_EQ (at (5, 8)[0], 0);
  g_object_unref (pb);
  g_object_unref (pm);
}

}  // namespace
