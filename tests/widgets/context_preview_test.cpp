// Context previews: the pictures of brushes (reduced with their marker,
// centred, pixmap colours), patterns and gradients, read from the preview
// and from its window; the popup on a held press; tooltips, edits and
// renames of the shown brush; drag sources with their icons and data.

#include "widgets/vesk_context_preview.h"
#include "widget_test_support.h"

#include "widgets/shared_tooltips.h"
#include "resources/gradient.h"
#include "resources/patterns.h"
#include "resources/veskbrushgenerated.h"
#include "resources/veskbrushpipe.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using widget_test::Owned;
using widget_test::SignalCounter;
using widget_test::Toplevel;

namespace {

// The channels are ints, so an expected value can be worked out in the test, as 255 minus a mask
// byte, and still stand in braces without a narrowing error.
struct Rgb
{
  int r, g, b;
  bool operator== (const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// Lets a failed comparison print its colours as numbers, such as (127, 127, 127). It stands in the
// namespace of Rgb, where googletest finds it by the type of its argument.
std::ostream &operator<< (std::ostream &out, const Rgb &c)
{
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

const Rgb WHITE { 255, 255, 255 };
const Rgb BLACK { 0, 0, 0 };

// The pixel (x, y) of a preview's picture.
Rgb picture_at (GtkWidget *widget, int x, int y)
{
  // Reads the preview's own buffer, so the widget needs no window and no expose. Rows start
  // rowstride bytes apart and a pixel takes three bytes: (5, 3) begins at 3 * rowstride + 15.
  // Nothing checks the range, so x and y must lie inside the picture.
  GtkPreview *preview = GTK_PREVIEW (widget);
  const guchar *p = preview->buffer + y * preview->rowstride + x * 3;
  return { p[0], p[1], p[2] };
}

// Copies the whole buffer, rowstride times height bytes with any padding of the rows. The copy
// outlasts a redraw, so a test can hold the picture from before a change against the one after it.
std::vector<guchar> picture (GtkWidget *widget)
{
  GtkPreview *preview = GTK_PREVIEW (widget);
  return { preview->buffer, preview->buffer + preview->rowstride * preview->buffer_height };
}

// The widget comes back floating: a caller hands it to an Owned or a box, or sinks it itself.
// Arguments that the constructor rejects give nullptr.
GtkWidget *new_preview (int type, int width, int height, gboolean popup, gboolean tips,
                        gboolean drag)
{
  return vesk_context_preview_new (type, width, height, popup, tips, drag);
}

// A plain brush whose mask has `value` everywhere.
VeskBrush *plain_brush (const char *name, int width, int height, guchar value)
{
  // Sinking the floating reference makes the caller the owner, who ends with g_object_unref.
  VeskBrush *brush = VESK_BRUSH (g_object_ref_sink (g_object_new (VESK_TYPE_BRUSH, nullptr)));
  brush->name = g_strdup (name);
  guchar fill = value;
  // One byte per pixel. Pictures show 255 minus the mask, so a value of 255 makes a black brush
  // and 0 an invisible one.
  brush->mask = temp_buf_new (width, height, 1, 0, 0, &fill);
  return brush;
}

// Sends a press or release of button 1 at (x, y) of the widget's window.
void press (GtkWidget *widget, GdkEventType type, int x, int y)
{
  GdkEvent *event = gdk_event_new (type);
  // gdk_event_free drops a reference on the event's window, so the event needs one of its own. The
  // widget must be realized by now, or there is no window to refer to.
  event->button.window = GDK_WINDOW (g_object_ref (widget->window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  event->button.button = 1;
  event->button.device = gdk_device_get_core_pointer ();
  // Goes straight to the widget and returns when its handlers have run, so a caller can check the
  // effects at once without running the main loop.
  gtk_widget_event (widget, event);
  gdk_event_free (event);
}

// The shared window of the given kind (popup: a framed preview; drag
// icon: a bare preview) with its preview, or NULLs.
struct SharedWindow
{
  GtkWidget *window = nullptr;
  GtkWidget *preview = nullptr;
};

// Looks through all toplevels of the process, since the preview widget gives no access to these
// windows here. The child tells the two kinds apart; with several matches the last one wins, and
// with none both pointers stay NULL.
SharedWindow shared_window (bool framed)
{
  SharedWindow found;
  GList *windows = gtk_window_list_toplevels ();
  for (GList *l = windows; l; l = l->next)
    {
      GtkWidget *window = GTK_WIDGET (l->data);
      // Passes over ordinary windows, such as the Toplevel that holds the previews under test.
      if (GTK_WINDOW (window)->type != GTK_WINDOW_POPUP)
        continue;
      GtkWidget *child = gtk_bin_get_child (GTK_BIN (window));
      if (framed && GTK_IS_FRAME (child) && GTK_IS_PREVIEW (gtk_bin_get_child (GTK_BIN (child))))
        found = { window, gtk_bin_get_child (GTK_BIN (child)) };
      else if (!framed && child && GTK_IS_PREVIEW (child) && !VESK_IS_CONTEXT_PREVIEW (child))
        found = { window, child };
    }
  // Frees the list alone: the windows in it carry no extra reference.
  g_list_free (windows);
  return found;
}

bool popup_shown ()
{
  // A window that exists but is hidden counts as not shown, since the shared popup may outlive the
  // press that raised it.
  SharedWindow popup = shared_window (true);
  return popup.window && gtk_widget_get_visible (popup.window);
}

// Gives each test its own shared_tooltips, the global through which previews set their tips, so no
// tip or widget carries over from one test to the next.
class ContextPreviewTest : public testing::Test
{
protected:
  void SetUp () override
  {
    shared_tooltips = gtk_tooltips_new ();
    // A new GtkTooltips is floating; sinking it leaves exactly the one reference that TearDown
    // drops.
    g_object_ref_sink (shared_tooltips);
  }
  void TearDown () override
  {
    g_object_unref (shared_tooltips);
    shared_tooltips = nullptr;
  }
};

} // namespace

TEST_F (ContextPreviewTest, ConstructionAndItsChecks)
{
  vesk_test::LogCapture log;
  // GCP_LAST is the first value above the range and -1 the first below it, so both ends of the
  // check are tried.
  EXPECT_EQ (new_preview (GCP_LAST, 10, 10, TRUE, TRUE, FALSE), nullptr);
  EXPECT_EQ (new_preview (-1, 10, 10, TRUE, TRUE, FALSE), nullptr);
  EXPECT_TRUE (log.contains ("assertion `type >= 0 && type < GCP_LAST' failed."));
  EXPECT_EQ (new_preview (GCP_TYPE_BRUSH, 0, 10, TRUE, TRUE, FALSE), nullptr);
  EXPECT_TRUE (log.contains ("assertion `width > 0 && height > 0' failed."));

  // Popup and drag are both asked for, and the drag wins: show_popup is stored as FALSE.
  Owned drag (new_preview (GCP_TYPE_PATTERN, 20, 10, TRUE, FALSE, TRUE));
  auto *gcp = VESK_CONTEXT_PREVIEW (drag.get ());
  EXPECT_FALSE (gcp->show_popup) << "a drag source shows no popup";
  EXPECT_TRUE (gcp->drag_source);
  EXPECT_EQ (gcp->data, nullptr);
  GtkRequisition requisition;
  // Asked before any update, so the size can only come from the constructor's width and height.
  gtk_widget_size_request (drag.get (), &requisition);
  EXPECT_EQ (requisition.width, 20);
  EXPECT_EQ (requisition.height, 10);

  // Empties the log so that the count of two below covers just the two rejected updates, one
  // message each.
  log.clear ();
  vesk_context_preview_update (gcp, nullptr);
  Owned brushes (new_preview (GCP_TYPE_BRUSH, 20, 10, TRUE, FALSE, FALSE));
  // A real GtkObject of the wrong class: it is a valid pointer, and only the match of data against
  // the preview's type can turn it away.
  GtkObject *not_a_brush = GTK_OBJECT (g_object_ref_sink (gtk_adjustment_new (0, 0, 1, 1, 1, 0)));
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (brushes.get ()), not_a_brush);
  EXPECT_EQ (log.messages ().size (), 2u);
  EXPECT_TRUE (log.contains ("assertion `vesk_context_preview_data_matches_type (gcp, data)' failed."));
  EXPECT_EQ (VESK_CONTEXT_PREVIEW (brushes.get ())->data, nullptr);
  g_object_unref (not_a_brush);
}

TEST_F (ContextPreviewTest, BrushPictures)
{
  Toplevel top;
  GtkWidget *box = gtk_hbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (top.widget ()), box);
  GtkWidget *small = new_preview (GCP_TYPE_BRUSH, 24, 24, FALSE, FALSE, FALSE);
  GtkWidget *large = new_preview (GCP_TYPE_BRUSH, 24, 24, FALSE, FALSE, FALSE);
  GtkWidget *colour = new_preview (GCP_TYPE_BRUSH, 4, 3, FALSE, FALSE, FALSE);
  for (GtkWidget *w : { small, large, colour })
    gtk_box_pack_start (GTK_BOX (box), w, FALSE, FALSE, 0);

  // Smaller than the preview: centred, black on white, unmarked.
  VeskBrush *round = VESK_BRUSH (g_object_ref_sink (vesk_brush_generated_new (3, 0.5f, 0, 1)));
  // Radius 3 gives a mask 7 pixels wide and high. Centred in 24 it starts at (24 - 7) / 2 = 8, so
  // it covers columns and rows 8 to 14 and the rest stays white.
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (small), round);
  const guchar *m = temp_buf_data (round->mask);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++)
      {
        const bool inside = x >= 8 && x < 15 && y >= 8 && y < 15;
        const int grey = inside ? 255 - m[(y - 8) * 7 + (x - 8)] : 255;
        // An ASSERT, so that a wrong picture stops at its first bad pixel instead of reporting up
        // to 576 of them.
        ASSERT_EQ (picture_at (small, x, y), (Rgb { grey, grey, grey })) << x << "," << y;
      }

  // Larger: reduced to fit, keeping its proportions, and marked.
  VeskBrush *wide = plain_brush ("Wide", 60, 30, 255);
  // 60 by 30 must shrink by 2.5 to fit the width, which gives 24 by 12. The spare 12 rows are
  // split evenly, so the brush fills rows 6 to 17.
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (large), wide);
  EXPECT_EQ (picture_at (large, 0, 5), WHITE) << "24 × 12, six rows down";
  EXPECT_EQ (picture_at (large, 0, 6), BLACK);
  EXPECT_EQ (picture_at (large, 23, 17), BLACK);
  EXPECT_EQ (picture_at (large, 23, 18), WHITE);
  EXPECT_EQ (picture_at (large, 15, 15), BLACK);
  // The marker sits in the lower right corner and is drawn last: it covers black brush at (16, 16)
  // and also the empty rows below 17, where its plus shows at rows 19 and 21.
  EXPECT_EQ (picture_at (large, 16, 16), WHITE) << "the marker's white square";
  EXPECT_EQ (picture_at (large, 17, 19), BLACK) << "its plus";
  EXPECT_EQ (picture_at (large, 19, 21), BLACK);
  EXPECT_EQ (picture_at (large, 18, 18), WHITE);
  EXPECT_EQ (picture_at (small, 19, 19), WHITE) << "no marker on the small one";

  // A pixmap brush: its colours over white through the mask.
  vesk_test::TempDir dir;
  std::string kpb;
  // Writes the high byte first, whatever the byte order of the machine.
  auto be32 = [] (uint32_t v) { return std::string { char (v >> 24), char (v >> 16), char (v >> 8), char (v) }; };
  // The first field counts the header: seven fields of four bytes, then the name "P" with its
  // terminator, hence 28 + 2. Each zero byte is added as a char, because a string literal appended
  // to a std::string ends at its first zero.
  kpb = be32 (28 + 2) + be32 (2) + be32 (2) + be32 (1) + be32 (1) + "VESK" + be32 (25) + "P" + '\0'
        + "\xff\x80";
  // The colour part follows the mask directly. Its header has six fields of four bytes and again a
  // two-byte name, hence 24 + 2; then come three bytes for each of the two pixels.
  kpb += be32 (24 + 2) + be32 (1) + be32 (2) + be32 (1) + be32 (3) + "VPATP" + '\0'
         + "\xc8\x64" + '\0' + "\xc8\x64" + '\0';
  VeskBrush *pixmap = vesk_brush_pixmap_load (dir.write ("p.kpb", kpb).c_str ());
  ASSERT_NE (pixmap, nullptr);
  g_object_ref_sink (pixmap);
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (colour), pixmap);
  // The 2 by 1 brush in a 4 by 3 preview starts at column (4 - 2) / 2 = 1 and row (3 - 1) / 2 = 1,
  // so columns 0 and 3 are bare background.
  EXPECT_EQ (picture_at (colour, 0, 1), WHITE);
  EXPECT_EQ (picture_at (colour, 1, 1), (Rgb { 200, 100, 0 }));
  // A mask of 128 keeps 128/255 of the colour and lets 127 of the white through. In whole numbers
  // 200 becomes 100 + 127 = 227, 100 becomes 50 + 127 = 177, and 0 becomes 127.
  EXPECT_EQ (picture_at (colour, 2, 1), (Rgb { 200 * 128 / 255 + 127, 100 * 128 / 255 + 127, 127 }));
  EXPECT_EQ (picture_at (colour, 3, 1), WHITE);

  // What the window shows.
  top.show_and_wait ();
  EXPECT_EQ (widget_test::window_pixel (top.widget (), large->allocation.x + 5,
                                        large->allocation.y + 10),
             0x000000u);
  EXPECT_EQ (widget_test::window_pixel (top.widget (), large->allocation.x + 5,
                                        large->allocation.y + 2),
             0xffffffu);
  // A picture smaller than its allocation stands in the middle of it.
  EXPECT_EQ (widget_test::window_pixel (top.widget (),
                                        colour->allocation.x + (colour->allocation.width - 4) / 2 + 1,
                                        colour->allocation.y + (colour->allocation.height - 3) / 2 + 1),
             0xc86400u);
  // The previews still show these brushes and live until the Toplevel goes, so they must cope with
  // a brush that is destroyed first.
  g_object_unref (round);
  g_object_unref (wide);
  g_object_unref (pixmap);
}

TEST_F (ContextPreviewTest, PatternAndGradientPictures)
{
  VPattern pattern;
  pattern.name = "Tiles";
  pattern.pixels = temp_buf_new (10, 10, 3, 0, 0, nullptr);
  guchar *p = temp_buf_data (pattern.pixels);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++, p += 3)
      p[0] = guchar (x * 20), p[1] = guchar (y * 20), p[2] = 7;
  Owned tiles (new_preview (GCP_TYPE_PATTERN, 32, 24, FALSE, FALSE, FALSE));
  // The pattern repeats from the top left corner and is not scaled: column 13 shows tile column 3,
  // with a red of 60.
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (tiles.get ()), &pattern);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++)
      ASSERT_EQ (picture_at (tiles.get (), x, y), (Rgb { x % 10 * 20, y % 10 * 20, 7 }))
        << x << "," << y;

  VPattern grey;
  grey.name = "Grey";
  guchar g = 90;
  // One byte per pixel this time: the single value must turn up in all three channels. The far
  // corner (31, 23) is checked because it lies in a tile cut off by the edge.
  grey.pixels = temp_buf_new (3, 3, 1, 0, 0, &g);
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (tiles.get ()), &grey);
  EXPECT_EQ (picture_at (tiles.get (), 31, 23), (Rgb { 90, 90, 90 }));
  temp_buf_free (pattern.pixels);
  temp_buf_free (grey.pixels);
  // The test owns the pixel buffers, so the patterns must not keep pointers to them once they are
  // freed.
  pattern.pixels = grey.pixels = nullptr;

  // Black to white, opaque: sampled from 0 to 1 across the width.
  Gradient *ramp = grad_new_gradient ();
  ramp->name = "Ramp";
  Owned shades (new_preview (GCP_TYPE_GRADIENT, 11, 8, FALSE, FALSE, FALSE));
  // Eleven columns make a step of 1/10, added up from column to column. Column 5 stands at 0.5,
  // and 127.5 is cut to 127; at column 10 the sum falls a rounding error short of 1, so 254.99 is
  // cut to 254.
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (shades.get ()), ramp);
  EXPECT_EQ (picture_at (shades.get (), 0, 0), BLACK);
  EXPECT_EQ (picture_at (shades.get (), 5, 3), (Rgb { 127, 127, 127 }));
  EXPECT_EQ (picture_at (shades.get (), 10, 7), (Rgb { 254, 254, 254 }))
    << "ten steps of 0.1 stop just short of 1";

  // Half transparent black over the checks: dark where (x/4 + y/4) is even.
  GradSegment *seg = ramp->segments;
  seg->r1 = seg->g1 = seg->b1 = 0;
  // Writing a segment's fields tells no preview about it, so each such change is followed by
  // another update before the picture is read.
  seg->a0 = seg->a1 = 0.5;
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (shades.get ()), ramp);
  // Black at half opacity adds no light of its own. What remains is half the brightness of the
  // check behind it, so the two shades of the checks stay apart.
  const Rgb dark { 42, 42, 42 }, light { 85, 85, 85 };
  EXPECT_EQ (picture_at (shades.get (), 0, 0), dark);
  // Cells are four pixels wide: (4, 0) is in cell 1 + 0, odd and light, while (4, 4) is 1 + 1 and
  // (8, 0) is 2 + 0, both even and dark.
  EXPECT_EQ (picture_at (shades.get (), 4, 0), light);
  EXPECT_EQ (picture_at (shades.get (), 4, 4), dark);
  EXPECT_EQ (picture_at (shades.get (), 0, 4), light);
  EXPECT_EQ (picture_at (shades.get (), 8, 0), dark);

  // One pixel wide: sampled at 0.
  Owned thin (new_preview (GCP_TYPE_GRADIENT, 1, 8, FALSE, FALSE, FALSE));
  seg->a0 = seg->a1 = 1;
  // Red now falls from 1 to 0, so full red can only come from position 0. With one column, width
  // less one is zero and cannot serve as the divisor for a step.
  seg->r0 = 1;
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (thin.get ()), ramp);
  EXPECT_EQ (picture_at (thin.get (), 0, 5), (Rgb { 255, 0, 0 }));
  grad_free_gradient (ramp);
}

TEST_F (ContextPreviewTest, PopupWhileTheButtonIsHeld)
{
  widget_test::PointerGrabLock lock;
  Toplevel top;
  // Puts the previews near the corner of the screen, where centring the popup on the pointer can
  // ask for a negative position.
  gtk_window_move (top.window (), 0, 0);
  GtkWidget *box = gtk_hbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (top.widget ()), box);
  GtkWidget *popping = new_preview (GCP_TYPE_BRUSH, 16, 16, TRUE, FALSE, FALSE);
  // Differs from the one before it only in the drag flag and gets the same brush, so the flag
  // alone explains why it shows no popup.
  GtkWidget *dragging = new_preview (GCP_TYPE_BRUSH, 16, 16, TRUE, FALSE, TRUE);
  GtkWidget *wide_gradient = new_preview (GCP_TYPE_GRADIENT, 128, 32, TRUE, FALSE, FALSE);
  GtkWidget *gradient = new_preview (GCP_TYPE_GRADIENT, 64, 16, TRUE, FALSE, FALSE);
  GtkWidget *empty = new_preview (GCP_TYPE_PATTERN, 16, 16, TRUE, FALSE, FALSE);
  for (GtkWidget *w : { popping, dragging, wide_gradient, gradient, empty })
    gtk_box_pack_start (GTK_BOX (box), w, FALSE, FALSE, 0);
  VeskBrush *big = plain_brush ("Big", 40, 30, 255);
  for (GtkWidget *w : { popping, dragging })
    vesk_context_preview_update (VESK_CONTEXT_PREVIEW (w), big);
  Gradient *ramp = grad_new_gradient ();
  // A gradient pops up only while gradient_list holds it. It goes in last, so the pop_back further
  // down removes this one.
  gradient_list.push_back (ramp);
  for (GtkWidget *w : { wide_gradient, gradient })
    vesk_context_preview_update (VESK_CONTEXT_PREVIEW (w), ramp);
  // Has to come before the presses, which take their window from the widget.
  top.show_and_wait ();

  SignalCounter clicks;
  clicks.connect (popping, "clicked");
  press (popping, GDK_BUTTON_PRESS, 8, 8);
  // "clicked" comes with the press, before the button is let go.
  EXPECT_EQ (clicks.count, 1);
  // An ASSERT, as the lines below follow the pointers to the popup and its preview.
  ASSERT_TRUE (popup_shown ());
  SharedWindow popup = shared_window (true);
  EXPECT_EQ (GTK_PREVIEW (popup.preview)->buffer_width, 40) << "the brush's own size";
  EXPECT_EQ (GTK_PREVIEW (popup.preview)->buffer_height, 30);
  EXPECT_EQ (picture_at (popup.preview, 20, 15), BLACK) << "unreduced, unmarked";
  // Near the lower right corner, where a reduced brush would carry its marker.
  EXPECT_EQ (picture_at (popup.preview, 37, 27), BLACK);
  gint x, y, ox, oy;
  gtk_window_get_position (GTK_WINDOW (popup.window), &x, &y);
  gdk_window_get_origin (popping->window, &ox, &oy);
  // 20 and 15 are half the popup's width and height. With the widget's window at 0 the pointer is
  // at 8, and 8 - 20 = -12 becomes 0.
  EXPECT_EQ (x, std::max (0, 8 + ox - 20)) << "centred on the pointer, not off the screen";
  EXPECT_EQ (y, std::max (0, 8 + oy - 15));
  press (popping, GDK_BUTTON_RELEASE, 8, 8);
  EXPECT_FALSE (popup_shown ());

  // Never for a drag source, a preview as large as the popup, or no data;
  // "clicked" all the same.
  for (GtkWidget *w : { dragging, wide_gradient, empty })
    {
      SignalCounter counter;
      counter.connect (w, "clicked");
      press (w, GDK_BUTTON_PRESS, 2, 2);
      EXPECT_FALSE (popup_shown ());
      press (w, GDK_BUTTON_RELEASE, 2, 2);
      EXPECT_EQ (counter.count, 1);
    }

  // This preview shows the same gradient as wide_gradient but is smaller than the 128 by 32 popup,
  // so here the popup has something to add.
  press (gradient, GDK_BUTTON_PRESS, 2, 2);
  ASSERT_TRUE (popup_shown ());
  popup = shared_window (true);
  EXPECT_EQ (GTK_PREVIEW (popup.preview)->buffer_width, 128);
  EXPECT_EQ (GTK_PREVIEW (popup.preview)->buffer_height, 32);
  EXPECT_EQ (picture_at (popup.preview, 0, 0), BLACK);
  EXPECT_EQ (picture_at (popup.preview, 127, 0), (Rgb { 254, 254, 254 }));
  press (gradient, GDK_BUTTON_RELEASE, 2, 2);
  EXPECT_FALSE (popup_shown ());

  // A gradient that left the list is no longer popped up.
  gradient_list.pop_back ();
  // The preview still points to the gradient, which is freed only after this press. What stops the
  // popup is the gradient's absence from the list.
  press (gradient, GDK_BUTTON_PRESS, 2, 2);
  EXPECT_FALSE (popup_shown ());
  press (gradient, GDK_BUTTON_RELEASE, 2, 2);
  grad_free_gradient (ramp);
  g_object_unref (big);
}

TEST_F (ContextPreviewTest, FollowsTheShownBrush)
{
  Owned widget (new_preview (GCP_TYPE_BRUSH, 24, 24, FALSE, TRUE, FALSE));
  auto *gcp = VESK_CONTEXT_PREVIEW (widget.get ());
  VeskBrush *brush = VESK_BRUSH (g_object_ref_sink (vesk_brush_generated_new (3, 0.5f, 0, 1)));
  vesk_context_preview_update (gcp, brush);
  GtkTooltipsData *tip = gtk_tooltips_data_get (widget.get ());
  ASSERT_NE (tip, nullptr);
  EXPECT_STREQ (tip->tip_text, "Untitled");

  // No update follows: the preview has to notice the new name by itself.
  vesk_brush_set_name (brush, "Renamed");
  EXPECT_STREQ (gtk_tooltips_data_get (widget.get ())->tip_text, "Renamed");
  // The byte 0xff occurs in no valid UTF-8, which is what GTK expects of a text, so the tip cannot
  // be the raw name.
  vesk_brush_set_name (brush, "Bad \xff name");
  EXPECT_TRUE (g_utf8_validate (gtk_tooltips_data_get (widget.get ())->tip_text, -1, nullptr));

  const std::vector<guchar> before = picture (widget.get ());
  // Radius 10 makes a mask 21 wide, which still fits the 24 pixels without reduction or marker.
  vesk_brush_generated_set_radius (VESK_BRUSH_GENERATED (brush), 10);
  EXPECT_NE (picture (widget.get ()), before) << "redrawn on \"dirty\"";
  EXPECT_EQ (picture_at (widget.get (), 12, 12), BLACK);

  // Replacing the brush, then destroying the old one, leaves the new
  // picture alone; destroying the shown one forgets it.
  VeskBrush *other = plain_brush ("Other", 4, 4, 128);
  vesk_context_preview_update (gcp, other);
  const std::vector<guchar> shown = picture (widget.get ());
  // The preview has moved on to the other brush by now. Were it still connected to this one, its
  // destruction could clear the data or the picture of the new brush.
  g_object_unref (brush);
  EXPECT_EQ (gcp->data, other);
  EXPECT_EQ (picture (widget.get ()), shown);
  EXPECT_STREQ (gtk_tooltips_data_get (widget.get ())->tip_text, "Other");
  // Emits "destroy" while the test still holds its reference, so the brush stays valid memory
  // until the unref below.
  gtk_object_destroy (GTK_OBJECT (other));
  EXPECT_EQ (gcp->data, nullptr);
  g_object_unref (other);

  // A destroyed preview leaves nothing connected on its brush.
  VeskBrush *last = plain_brush ("Last", 2, 2, 1);
  GtkWidget *doomed = new_preview (GCP_TYPE_BRUSH, 8, 8, FALSE, TRUE, FALSE);
  // Keeps the widget's memory valid after gtk_widget_destroy, as its address is still needed to
  // search for handlers.
  g_object_ref_sink (doomed);
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (doomed), last);
  // Matches on the user data alone, so it finds any handler tied to this preview. It must find one
  // here, or the 0 after the destruction would prove nothing.
  EXPECT_NE (g_signal_handler_find (last, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, doomed), 0u);
  gtk_widget_destroy (doomed);
  EXPECT_EQ (g_signal_handler_find (last, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, doomed), 0u);
  g_object_unref (doomed);
  // Renaming the brush once the preview is gone would run any handler left behind on a destroyed
  // widget.
  vesk_brush_set_name (last, "Still here");
  g_object_unref (last);
}

TEST_F (ContextPreviewTest, DragSourcesCarryTheName)
{
  VeskBrush *brush = plain_brush ("Star", 64, 64, 255);
  VPattern pattern;
  pattern.name = "Bricks";
  guchar red[3] = { 255, 0, 0 };
  pattern.pixels = temp_buf_new (8, 8, 3, 0, 0, red);
  // The global list now points to a pattern on this stack, so it has to be emptied before the test
  // returns.
  loaded_patterns.push_back (&pattern);
  Gradient *ramp = grad_new_gradient ();
  ramp->name = "Ramp";
  gradient_list.push_back (ramp);

  struct Case
  {
    int type;
    gpointer data;
    const char *target;
    guint info;
    const char *name;
    int icon_width, icon_height;
  };
  const Case cases[] = {
    { GCP_TYPE_BRUSH, brush, "VESK_BRUSH", 10, "Star", 32, 32 },
    { GCP_TYPE_PATTERN, &pattern, "VESK_PATTERN", 11, "Bricks", 32, 32 },
    { GCP_TYPE_GRADIENT, ramp, "VESK_GRADIENT", 12, "Ramp", 64, 16 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.target);
      // The previews are 16 by 16 for all three types, so the icon sizes in the table cannot stem
      // from the preview.
      Owned widget (new_preview (c.type, 16, 16, FALSE, FALSE, TRUE));
      EXPECT_EQ (gtk_drag_source_get_target_list (widget.get ()), nullptr)
        << "a drag source from its first update on";
      vesk_context_preview_update (VESK_CONTEXT_PREVIEW (widget.get ()), c.data);
      GtkTargetList *targets = gtk_drag_source_get_target_list (widget.get ());
      ASSERT_NE (targets, nullptr);
      guint info = 0;
      EXPECT_TRUE (gtk_target_list_find (targets, gdk_atom_intern (c.target, FALSE), &info));
      EXPECT_EQ (info, c.info);
      EXPECT_EQ (g_list_length (targets->list), 1u);

      GtkSelectionData selection {};
      selection.target = gdk_atom_intern (c.target, FALSE);
      // GTK's sign for no data: if the handler sets nothing, the length stays -1 and the next
      // ASSERT stops before a string is built from it.
      selection.length = -1;
      g_signal_emit_by_name (widget.get (), "drag-data-get", nullptr, &selection, c.info, 0u);
      // The length is that of the bare name, without a terminating zero.
      ASSERT_EQ (selection.length, gint (std::strlen (c.name)));
      EXPECT_EQ (std::string (reinterpret_cast<char *> (selection.data), selection.length), c.name);
      EXPECT_EQ (selection.format, 8);
      // The selection data lives on the stack, so nobody else frees the copy that the handler
      // stored in it.
      g_free (selection.data);

      // The icon: the data's drag picture in the shared drag window.
      GdkDragContext *context = gdk_drag_context_new ();
      // GTK accepts a drag icon only for a context on the source side, and a bare new context is
      // not one.
      context->is_source = TRUE;
      // Calls the class method itself, which needs neither a pointer grab nor a real drag.
      GTK_WIDGET_GET_CLASS (widget.get ())->drag_begin (widget.get (), context);
      // The context goes before the icon is looked at: the window is shared and must outlive any
      // single drag.
      g_object_unref (context);
      SharedWindow icon = shared_window (false);
      ASSERT_NE (icon.preview, nullptr);
      EXPECT_TRUE (gtk_widget_get_realized (icon.window));
      EXPECT_EQ (GTK_PREVIEW (icon.preview)->buffer_width, c.icon_width);
      EXPECT_EQ (GTK_PREVIEW (icon.preview)->buffer_height, c.icon_height);
      const Rgb centre = picture_at (icon.preview, c.icon_width / 2, c.icon_height / 2);
      // For the gradient only the size of the icon is checked. The brush is reduced from 64 to 32
      // here, and its marker does not reach the centre.
      if (c.type == GCP_TYPE_BRUSH)
        {
          EXPECT_EQ (centre, BLACK);
        }
      else if (c.type == GCP_TYPE_PATTERN)
        {
          EXPECT_EQ (centre, (Rgb { 255, 0, 0 }));
        }
    }

  // Both lists let go of their entries before the pattern's pixels and the gradient are freed.
  loaded_patterns.clear ();
  gradient_list.pop_back ();
  temp_buf_free (pattern.pixels);
  pattern.pixels = nullptr;
  grad_free_gradient (ramp);
  g_object_unref (brush);
}
