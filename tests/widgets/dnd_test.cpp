// Drag and drop of drawables: their IDs as drag data, in a hand-built
// selection and over the toolkit's drag protocol, and the drag icon of a
// drawable (a miniature of its image with its preview).  Also the colour
// data reader.

#include "widgets/vesk_dnd.h"
#include "drag_support.h"
#include "widget_test_support.h"

#include "support/test_support.h"

#include "config/settings.h"
#include "model/channel.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Writes over the whole drawable, taking one byte of colour for each of its channels: three for an
// RGB layer, four with alpha, one for a channel. A shorter vector would be read past its end.
void
fill (VeskDrawable *drawable, std::vector<guchar> colour)
{
  PixelRegion region;
  pixel_region_init (&region, drawable->tiles, 0, 0, drawable->width, drawable->height, TRUE);
  color_region (&region, colour.data ());
}

// Holds the images a test makes and drops them in TearDown. Layers, masks and channels attached to
// an image go with it, so tests release only what they never attached.
class DrawableDnd : public ::testing::Test
{
protected:
  void SetUp () override { vimage_init (); }
  void TearDown () override
  {
    for (VeskImage *image : images_)
      g_object_unref (image);
  }

  VeskImage *image (int width, int height)
  {
    images_.push_back (vimage_new (width, height, RGB));
    return images_.back ();
  }

  VeskLayer *add_layer (VeskImage *image, int width, int height, int type,
                        std::vector<guchar> colour)
  {
    VeskLayer *layer = layer_new (image, width, height, type, "layer", 255, NORMAL_MODE);
    fill (VESK_DRAWABLE (layer), std::move (colour));
    vesk_image_add_layer (image, layer, -1);
    return layer;
  }

private:
  std::vector<VeskImage *> images_;
};

// A selection as the toolkit hands it to a "drag_data_get" handler: only
// the target is set.
struct Request
{
  GtkSelectionData selection {};
  explicit Request (const GtkTargetEntry &target)
  {
    selection.target = gdk_atom_intern (target.target, FALSE);
    // A length of -1 means that no data was set. This lets text () tell a refused request from one
    // that carried zero bytes.
    selection.length = -1;
  }
  ~Request () { g_free (selection.data); }
  // The destructor frees the selection's data, so a copy would free the same buffer a second time.
  Request (const Request &) = delete;
  Request &operator= (const Request &) = delete;

  std::string text () const
  {
    return selection.length < 0 ? "<none>"
                                : std::string (reinterpret_cast<const char *> (selection.data),
                                               size_t (selection.length));
  }
};

TEST_F (DrawableDnd, IDsMakeTheRoundTrip)
{
  VeskImage *img = image (40, 30);
  VeskLayer *layer = add_layer (img, 40, 30, RGB_IMAGE, { 1, 2, 3 });
  VeskLayerMask *mask = layer_add_mask (layer, layer_create_mask (layer, WHITE_MASK));
  ASSERT_NE (mask, nullptr);
  const guchar red[3] = { 255, 0, 0 };
  VeskChannel *channel = channel_new (img, 40, 30, "saved", 128, red);
  vesk_image_add_channel (img, channel, 0);

  struct Case
  {
    const GtkTargetEntry *target;
    VeskDrawable *drawable;
    // Whether the drawable is of the target's kind and should therefore be carried.
    bool carried;
  };
  const Case cases[] = {
    { &vesk_dnd_layer_target, VESK_DRAWABLE (layer), true },
    { &vesk_dnd_layer_mask_target, VESK_DRAWABLE (mask), true },
    { &vesk_dnd_channel_target, VESK_DRAWABLE (channel), true },
    // A drawable of another kind than the target is not offered.
    { &vesk_dnd_layer_target, VESK_DRAWABLE (channel), false },
    { &vesk_dnd_channel_target, VESK_DRAWABLE (mask), false },
    { &vesk_dnd_layer_mask_target, VESK_DRAWABLE (layer), false },
    { &vesk_dnd_color_target, VESK_DRAWABLE (layer), false },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (std::string (c.target->target) + " " + vesk_drawable_get_name (c.drawable));
      // A new request for each case, so a refused one cannot show data left over from the case
      // before.
      Request request (*c.target);
      vesk_dnd_set_drawable_data (&request.selection, c.drawable);
      if (!c.carried)
        {
          EXPECT_EQ (request.text (), "<none>");
          EXPECT_EQ (vesk_dnd_get_drawable_data (&request.selection), nullptr);
          continue;
        }
      // The ID travels as decimal text with no terminator counted: an ID of 17 would be the two
      // bytes "17" in format 8.
      EXPECT_EQ (request.text (), std::to_string (drawable_get_ID (c.drawable)));
      EXPECT_EQ (request.selection.format, 8);
      EXPECT_EQ (request.selection.type, request.selection.target);
      EXPECT_EQ (vesk_dnd_get_drawable_data (&request.selection), c.drawable);
    }

  // Data that names a drawable under another target is not taken for it.
  Request request (vesk_dnd_layer_target);
  vesk_dnd_set_drawable_data (&request.selection, VESK_DRAWABLE (layer));
  // The bytes still hold the ID of a live layer and only the target has changed, so the reader
  // must check the drawable's kind as well as the ID.
  request.selection.target = gdk_atom_intern (vesk_dnd_channel_target.target, FALSE);
  EXPECT_EQ (vesk_dnd_get_drawable_data (&request.selection), nullptr);
}

TEST_F (DrawableDnd, GoneDrawablesAreNotFound)
{
  VeskImage *img = image (10, 10);
  // This layer is never added to the image, so the test takes a reference of its own.
  VeskLayer *layer = layer_ref (layer_new (img, 10, 10, RGB_IMAGE, "short", 255, NORMAL_MODE));
  Request request (vesk_dnd_layer_target);
  vesk_dnd_set_drawable_data (&request.selection, VESK_DRAWABLE (layer));
  ASSERT_EQ (vesk_dnd_get_drawable_data (&request.selection), VESK_DRAWABLE (layer));

  // Drops that reference and ends the layer. The selection still holds its ID as text, which now
  // has to lead to nothing.
  layer_unref (layer);
  EXPECT_EQ (vesk_dnd_get_drawable_data (&request.selection), nullptr);
}

TEST (DrawableDndData, IDsSpelledInDecimal)
{
  struct Case
  {
    std::string bytes;
    gint format;
    int ID;
  };
  // An ID of 0 stands for none. 2147483647 is the largest value accepted and one more is refused.
  // "00000000017" is refused although its value would fit: it has 11 characters, one more than the
  // largest ID needs. Signs, spaces, a line end and an embedded zero byte are refused too, as is
  // any format but 8. The zero byte case passes its length, since the string would otherwise stop
  // short of it.
  const Case cases[] = {
    { "17", 8, 17 },
    { "2147483647", 8, G_MAXINT },
    { "0", 8, 0 },
    { "", 8, 0 },
    { "2147483648", 8, 0 },
    { "00000000017", 8, 0 },
    { "-3", 8, 0 },
    { "+3", 8, 0 },
    { " 3", 8, 0 },
    { "3\n", 8, 0 },
    { std::string ("3\0", 2), 8, 0 },
    { "17", 16, 0 },
    { "1717", 32, 0 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.bytes);
      EXPECT_EQ (vesk_dnd_drawable_ID_from_data (reinterpret_cast<const guchar *> (c.bytes.data ()),
                                                 gint (c.bytes.size ()), c.format),
                 c.ID);
    }
  EXPECT_EQ (vesk_dnd_drawable_ID_from_data (nullptr, 2, 8), 0);
}

TEST (ColorDndData, ChannelsAreDividedBy255)
{
  struct Case
  {
    guint16 value;
    guchar channel;
  };
  // The division rounds down and the result stops at 255. 65535 / 255 is 257 and becomes 255,
  // 65025 / 255 is exactly 255, 65024 falls just short and gives 254, and 254 gives 0.
  const Case cases[] = { { 65535, 255 }, { 65280, 255 }, { 65025, 255 }, { 65024, 254 },
                         { 510, 2 },     { 255, 1 },     { 254, 0 },     { 0, 0 } };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.value);
      const guint16 values[4] = { c.value, 0, 65535, 0 };
      // None of the expected results is 7, so an output that was never written would show up.
      guchar r = 7, g = 7, b = 7;
      ASSERT_TRUE (vesk_dnd_color_from_data (reinterpret_cast<const guchar *> (values), 8, 16, &r,
                                             &g, &b));
      EXPECT_EQ (r, c.channel);
      EXPECT_EQ (g, 0);
      EXPECT_EQ (b, 255);
    }
  const guint16 values[4] = {};
  guchar r, g, b;
  // Refused in turn: a format other than 16, 7 bytes where four 16-bit values need 8, and no data
  // at all.
  EXPECT_FALSE (vesk_dnd_color_from_data (reinterpret_cast<const guchar *> (values), 8, 8, &r, &g, &b));
  EXPECT_FALSE (vesk_dnd_color_from_data (reinterpret_cast<const guchar *> (values), 7, 16, &r, &g, &b));
  EXPECT_FALSE (vesk_dnd_color_from_data (nullptr, 8, 16, &r, &g, &b));
}

// A source and a target widget in a shown toplevel.
struct DragPair
{
  widget_test::Toplevel top;
  GtkWidget *source = gtk_drawing_area_new ();
  GtkWidget *target = gtk_drawing_area_new ();

  DragPair ()
  {
    GtkWidget *box = gtk_hbox_new (FALSE, 8);
    // A drawing area asks for almost no space by itself, so a size is requested to give the
    // pointer something to hit.
    gtk_widget_set_size_request (source, 30, 30);
    gtk_widget_set_size_request (target, 30, 30);
    gtk_box_pack_start (GTK_BOX (box), source, FALSE, FALSE, 0);
    gtk_box_pack_start (GTK_BOX (box), target, FALSE, FALSE, 0);
    gtk_container_add (GTK_CONTAINER (top.widget ()), box);
  }

  // Kept apart from the constructor so that a test can set up the drag source, the target and
  // their handlers before the window appears.
  void show ()
  {
    top.show_and_wait ();
  }
};

// Shared by the two signal handlers through their data pointer. The offered drawable comes first
// so that the braces in the test can set it alone. The count shows a drop that was delivered twice
// or not at all.
struct LayerDrag
{
  VeskDrawable *offered = nullptr;
  VeskDrawable *received = nullptr;
  int received_count = 0;
};

TEST_F (DrawableDnd, LayerIDTravelsOverADrag)
{
  VeskImage *img = image (20, 20);
  VeskLayer *layer = add_layer (img, 20, 20, RGB_IMAGE, { 9, 9, 9 });

  DragPair pair;
  LayerDrag drag { VESK_DRAWABLE (layer) };
  gtk_drag_source_set (pair.source, GDK_BUTTON1_MASK, &vesk_dnd_layer_target, 1,
                       GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
  g_signal_connect (pair.source, "drag_data_get",
                    G_CALLBACK (+[] (GtkWidget *, GdkDragContext *, GtkSelectionData *selection,
                                     guint, guint, gpointer data) {
                      vesk_dnd_set_drawable_data (selection,
                                                  static_cast<LayerDrag *> (data)->offered);
                    }),
                    &drag);
  // GTK_DEST_DEFAULT_ALL makes the toolkit accept the motion, ask for the data on the drop and
  // finish the drag, so the test needs just the handler that receives the data. The target takes
  // copies only, although the source offers a move as well.
  gtk_drag_dest_set (pair.target, GTK_DEST_DEFAULT_ALL, &vesk_dnd_layer_target, 1,
                     GDK_ACTION_COPY);
  g_signal_connect (pair.target, "drag_data_received",
                    G_CALLBACK (+[] (GtkWidget *, GdkDragContext *, gint, gint,
                                     GtkSelectionData *selection, guint, guint, gpointer data) {
                      auto *d = static_cast<LayerDrag *> (data);
                      d->received = vesk_dnd_get_drawable_data (selection);
                      d->received_count++;
                    }),
                    &drag);
  pair.show ();

  widget_test::DragResult result
    = widget_test::drag_between (pair.source, pair.target, &vesk_dnd_layer_target, 1,
                                 GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
  ASSERT_TRUE (result.started);
  EXPECT_TRUE (result.over_target);
  EXPECT_TRUE (result.ended);
  EXPECT_EQ (drag.received_count, 1);
  EXPECT_EQ (drag.received, VESK_DRAWABLE (layer));
}

// Copies the pointers into a vector and frees the list. The windows are not referenced, so the
// result is good only while they live.
std::vector<GtkWidget *>
toplevels ()
{
  std::vector<GtkWidget *> out;
  GList *list = gtk_window_list_toplevels ();
  for (GList *l = list; l; l = l->next)
    out.push_back (GTK_WIDGET (l->data));
  g_list_free (list);
  return out;
}

// A drag icon's picture, read from the background of its window.
struct IconPicture
{
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  // The size comes from the window's size request and the picture from the background pixmap in
  // the toolkit's window structure. If there is no pixmap or it cannot be read, pixels stays empty
  // and the caller has to check for that.
  explicit IconPicture (GtkWidget *window)
  {
    gtk_widget_get_size_request (window, &width, &height);
    auto *object = reinterpret_cast<GdkWindowObject *> (window->window);
    GdkPixmap *pixmap = object ? object->bg_pixmap : nullptr;
    if (!GDK_IS_PIXMAP (pixmap) || width <= 0 || height <= 0)
      return;
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable (
      nullptr, pixmap, gtk_widget_get_colormap (window), 0, 0, 0, 0, width, height);
    if (!pixbuf)
      return;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        {
          // Rows may be padded and pixels may have a fourth byte, so the address is worked out
          // from the rowstride and the channel count. The result is packed as 0xRRGGBB.
          const guchar *p = gdk_pixbuf_get_pixels (pixbuf) + y * gdk_pixbuf_get_rowstride (pixbuf)
                            + x * gdk_pixbuf_get_n_channels (pixbuf);
          pixels.push_back ((uint32_t (p[0]) << 16) | (uint32_t (p[1]) << 8) | p[2]);
        }
    g_object_unref (pixbuf);
  }

  // An unread picture gives 0xffffffff. A packed pixel has a zero top byte and cannot equal it, so
  // comparisons fail instead of reading an empty vector.
  uint32_t at (int x, int y) const
  {
    return pixels.empty () ? 0xffffffffu : pixels.at (size_t (y * width + x));
  }
};

// Each channel within 1 of the expected one: the check composite truncates.
bool
near (uint32_t pixel, uint32_t expected)
{
  // Compares blue, green and red separately: 0x545555 passes for 0x555555, while 0x535555 is off
  // by 2 in red and fails.
  for (int shift : { 0, 8, 16 })
    if (std::abs (int ((pixel >> shift) & 0xff) - int ((expected >> shift) & 0xff)) > 1)
      return false;
  return true;
}

// A drag whose source sets the drawable's icon from its "drag_begin", as
// the layers and channels dialogs do; the windows that setting the icon
// made are the icon.
struct IconDrag
{
  VeskDrawable *drawable = nullptr;
  int windows_made = 0;
  std::vector<IconPicture> pictures;
};

void
set_drawable_icon (GtkWidget *widget, GdkDragContext *context, gpointer data)
{
  auto *drag = static_cast<IconDrag *> (data);
  // The toplevels are listed before and after the call, and those that appear only in the second
  // list count as the icon.
  const std::vector<GtkWidget *> before = toplevels ();
  vesk_dnd_drawable_drag_icon (widget, context, drag->drawable, widget->style->black_gc);
  for (GtkWidget *w : toplevels ())
    if (std::find (before.begin (), before.end (), w) == before.end ())
      {
        drag->windows_made++;
        // The pixels are copied now, while the icon window exists, so the test can look at them
        // after the drag has ended.
        drag->pictures.emplace_back (w);
      }
}

class DrawableDragIcon : public DrawableDnd
{
protected:
  void SetUp () override
  {
    DrawableDnd::SetUp ();
    gtk_drag_source_set (pair_.source, GDK_BUTTON1_MASK, &target_, 1, GDK_ACTION_COPY);
    gtk_drag_dest_set (pair_.target, GTK_DEST_DEFAULT_ALL, &target_, 1, GDK_ACTION_COPY);
    pair_.show ();
  }

  void TearDown () override
  {
    // The saved value was taken when the fixture was constructed, so a test that changes the
    // setting cannot affect the next one, even if it stops early.
    preview_size = saved_preview_size_;
    DrawableDnd::TearDown ();
  }

  // Runs one complete drag and returns what the handler recorded. Start and end are checked here,
  // so a drag must also work when no icon is made.
  IconDrag drag_with_icon (VeskDrawable *drawable)
  {
    IconDrag drag;
    drag.drawable = drawable;
    const gulong handler
      = g_signal_connect (pair_.source, "drag_begin", G_CALLBACK (set_drawable_icon), &drag);
    widget_test::DragResult result = widget_test::drag_between (pair_.source, pair_.target,
                                                                &target_, 1, GDK_ACTION_COPY);
    // The handler holds a pointer to the local drag record, so it must be gone before this
    // function returns. It also keeps a second drag in the same test from running two handlers.
    g_signal_handler_disconnect (pair_.source, handler);
    EXPECT_TRUE (result.started);
    EXPECT_TRUE (result.ended);
    return drag;
  }

  // The style's colours have 16 bits a channel. The upper 8 are kept and packed as 0xRRGGBB to
  // match the pictures.
  uint32_t background () const
  {
    const GdkColor &c = pair_.source->style->bg[GTK_STATE_NORMAL];
    return (uint32_t (c.red >> 8) << 16) | (uint32_t (c.green >> 8) << 8) | (c.blue >> 8);
  }

  static inline const GtkTargetEntry target_ = { const_cast<gchar *> ("VESK_TEST"),
                                              GTK_TARGET_SAME_APP, 77 };
  DragPair pair_;
  int saved_preview_size_ = preview_size;
};

// A 1000 × 10 image gives a 32 × 1 miniature in a 1-pixel frame; a drawable
// too small to reach a pixel still gets one.
TEST_F (DrawableDragIcon, MiniatureOfTheImage)
{
  VeskImage *img = image (1000, 10);
  VeskLayer *clear = add_layer (img, 1000, 10, RGBA_IMAGE, { 200, 0, 0, 0 });
  // At 32 / 1000 the layer's 10 pixels come to 0.32 of a miniature pixel, which makes it the case
  // for the one-pixel minimum.
  VeskLayer *red = add_layer (img, 10, 10, RGB_IMAGE, { 255, 0, 0 });
  layer_translate_no_undo (red, 500, 0);
  VeskLayerMask *mask = layer_add_mask (clear, layer_create_mask (clear, WHITE_MASK));
  const guchar blue[3] = { 0, 0, 255 };
  VeskChannel *channel = channel_new (img, 1000, 10, "saved", 128, blue);
  fill (VESK_DRAWABLE (channel), { 0 });
  vesk_image_add_channel (img, channel, 0);

  // The value of none has its top byte set, so it cannot be mistaken for a packed colour. The
  // comparison replaces it with the widget's background, which depends on the theme and is known
  // only at run time.
  const uint32_t dark = 0x555555, light = 0xaaaaaa, none = 0xff000000;   // none: the frame's inside
  struct Case
  {
    const char *what;
    VeskDrawable *drawable;
    // Here x counts from the frame: 0 and 33 are the frame, 1 to 32 the miniature. For the checks,
    // (x - 1) / 4 is even for dark and odd for light: x 4 gives 0, x 5 gives 1, x 9 gives 2 and x
    // 32 gives 7.
    std::vector<std::pair<int, uint32_t>> row;   // (x, pixel) on the miniature's row
  };
  const Case cases[] = {
    // Transparent: the checks show, 4 pixels each, dark first.
    { "clear layer", VESK_DRAWABLE (clear), { { 1, dark }, { 4, dark }, { 5, light }, { 9, dark }, { 32, light } } },
    // At 500 · 0.032 = 16, plus the frame.
    { "small layer", VESK_DRAWABLE (red), { { 16, none }, { 17, 0xff0000 }, { 18, none } } },
    { "layer mask", VESK_DRAWABLE (mask), { { 1, 0xffffff }, { 32, 0xffffff } } },
    { "channel", VESK_DRAWABLE (channel), { { 1, 0x000000 }, { 32, 0x000000 } } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      IconDrag drag = drag_with_icon (c.drawable);
      ASSERT_EQ (drag.windows_made, 1);
      const IconPicture &picture = drag.pictures[0];
      // The frame adds a pixel on each side: 32 + 2 wide and 1 + 2 high.
      EXPECT_EQ (picture.width, 34);
      EXPECT_EQ (picture.height, 3);
      ASSERT_FALSE (picture.pixels.empty ());
      for (int x : { 0, 17, 33 })
        {
          EXPECT_EQ (picture.at (x, 0), 0x000000u) << x;
          EXPECT_EQ (picture.at (x, 2), 0x000000u) << x;
        }
      EXPECT_EQ (picture.at (0, 1), 0x000000u);
      EXPECT_EQ (picture.at (33, 1), 0x000000u);
      for (auto [x, expected] : c.row)
        EXPECT_TRUE (near (picture.at (x, 1), expected == none ? background () : expected))
          << "x " << x << ": " << std::hex << picture.at (x, 1);
    }
}

TEST_F (DrawableDragIcon, NoIconWithoutPreviewsOrDrawable)
{
  VeskImage *img = image (20, 20);
  VeskLayer *layer = add_layer (img, 20, 20, RGB_IMAGE, { 1, 1, 1 });

  // A size of 0 turns previews off. It is restored before the next drag, so that one lacks a
  // drawable and nothing else.
  preview_size = 0;
  EXPECT_EQ (drag_with_icon (VESK_DRAWABLE (layer)).windows_made, 0);
  preview_size = saved_preview_size_;
  EXPECT_EQ (drag_with_icon (nullptr).windows_made, 0);
  // With both in place the same steps make one icon, so the zeros above come from the missing
  // parts and not from the way windows are counted.
  EXPECT_EQ (drag_with_icon (VESK_DRAWABLE (layer)).windows_made, 1);
}

// The toolbox and the document index read dropped text alike.
TEST (DroppedFileNames, LocalFilesOnly)
{
  using Names = std::vector<std::string>;
  // Lines may end with or without a carriage return, and empty lines and comments are skipped. A
  // file: prefix is taken off in any letter case, with no host or with localhost; another host or
  // scheme drops the line. Escapes are decoded in file: lines, but a malformed one or an encoded
  // slash drops the line. Text without a scheme is kept as it is, even with a colon further on. A
  // zero byte ends the reading, so "/i" is not returned.
  const struct
  {
    std::string data;
    Names names;
  } cases[] = {
    { "file:/a.png\r\nfile:/b.png", { "/a.png", "/b.png" } },
    { "#comment\r\nfile:///c%20d.png\r\n", { "/c d.png" } },
    { "file://localhost/e\r\nfile://host/f\r\nhttp://h/x\r\nFILE:/g\n", { "/e", "/g" } },
    { "plain name\r\n\r\nfile:\r\nfile://\r\n/tmp/a:b\n", { "plain name", "/tmp/a:b" } },
    { "file:/tmp/a.kel\r\n/tmp/b.png\n\n/tmp/after\n", { "/tmp/a.kel", "/tmp/b.png", "/tmp/after" } },
    { std::string ("file:/g\0h\r\n/i\n", 14), { "/g" } },
    { "file:/bad%zz\nfile:/slash%2Fin\n", {} },
  };
  for (const auto &c : cases)
    EXPECT_EQ (vesk_dnd_file_names (c.data.data (), c.data.size ()), c.names) << c.data;

  vesk_test::LogCapture log;
  // One byte over the limit. The long line is left out and logged, while the names before and
  // after it are still returned.
  const std::string long_line (VESK_DND_NAME_MAX + 1, 'n');
  const std::string text = "/first\n" + long_line + "\n/last\n";
  EXPECT_EQ (vesk_dnd_file_names (text.data (), text.size ()), (Names{ "/first", "/last" }));
  EXPECT_TRUE (log.contains ("A dropped name of more than 4096 bytes was left out."));
  // A null pointer gives no names, even when the size claims 3 bytes.
  EXPECT_TRUE (vesk_dnd_file_names (nullptr, 3).empty ());
}

} // namespace
