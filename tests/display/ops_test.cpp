// Display operations: resolution, new views, closing with confirmation,
// tool, override, bitmap and busy cursors.

#include "display_support.h"

#include "display/vdisplay_ops.h"
#include "support/test_support.h"
#include "widgets/cursorutil.h"

#include <cmath>
#include <string>

using display_test::DisplayTest;
using display_test::pump;

namespace {

// Drives window-level operations on displays opened in real windows and checks the results in
// display fields, the close dialog or the cursor that GDK holds for the canvas. Most tests build a
// small opaque image, open it through the fixture and then call the operation. Closing may destroy
// a display, so those tests keep its ID and look that up afterwards instead of touching the old
// pointer. Buttons are found by label and clicked in code, so no user input is needed.
class Ops : public DisplayTest
{
protected:
  VeskImage *plain (int w = 20, int h = 20)
  {
    return image (w, h, RGB, RGBA_IMAGE,
                  [] (int, int) { return std::vector<guchar> { 5, 5, 5, 255 }; });
  }

  // Gives -2 when the window has no cursor of its own, which stays distinct from
  // GDK_CURSOR_IS_PIXMAP, whose value is -1.
  static int canvas_cursor (VDisplay *display)
  {
    GdkCursor *cursor = gdk_window_get_cursor (gtk_widget_get_window (display->canvas));
    return cursor ? int (gdk_cursor_get_cursor_type (cursor)) : -2;
  }

  // Looks at the direct children of the action area and one container level below. The last match
  // wins, and null comes back when no label matches.
  static GtkWidget *button_labelled (GtkWidget *dialog, const char *label)
  {
    GList *children = gtk_container_get_children (
        GTK_CONTAINER (gtk_dialog_get_action_area (GTK_DIALOG (dialog))));
    GtkWidget *found = nullptr;
    for (GList *l = children; l; l = l->next)
      {
        // A GtkButton is itself a container, so it has to be excluded here or its inner label
        // would be searched instead of the button.
        if (GTK_IS_CONTAINER (l->data) && !GTK_IS_BUTTON (l->data))
          {
            GList *inner = gtk_container_get_children (GTK_CONTAINER (l->data));
            for (GList *i = inner; i; i = i->next)
              if (GTK_IS_BUTTON (i->data)
                  && std::string (gtk_button_get_label (GTK_BUTTON (i->data))) == label)
                found = GTK_WIDGET (i->data);
            g_list_free (inner);
          }
        else if (GTK_IS_BUTTON (l->data)
                 && std::string (gtk_button_get_label (GTK_BUTTON (l->data))) == label)
          found = GTK_WIDGET (l->data);
      }
    // The list belongs to the caller but the widgets in it do not, so only the list is freed and
    // the found button stays valid.
    g_list_free (children);
    return found;
  }
};

}  // namespace

TEST_F (Ops, ResolutionOfTheScreen)
{
  // 1024 pixels over 270 mm is 1024 x 25.4 / 270 = 96.33 per inch. A reported size of 0 mm cannot
  // be divided by and gives 72.
  EXPECT_NEAR (vdisplay_resolution_of (1024, 270), 96.33, 0.005);
  EXPECT_EQ (vdisplay_resolution_of (1024, 0), 72.0);
}

TEST_F (Ops, ANewViewKeepsZoomAndScrollPosition)
{
  VDisplay *display = open (plain (400, 300));
  // The high byte magnifies and the low byte reduces, so 0x0401 is 4:1 and the 400 by 300 image
  // spans 1600 by 1200 canvas pixels, enough room for both offsets.
  display->scale = 0x0401;
  display->offset_x = 300;
  display->offset_y = 200;
  VDisplay *view = vdisplay_new_view (display);
  ASSERT_NE (view, nullptr);
  EXPECT_EQ (view->image, display->image);
  EXPECT_EQ (view->scale, 0x0401);
  EXPECT_EQ (view->offset_x, 300);
  EXPECT_EQ (view->offset_y, 200);
}

TEST_F (Ops, ClosingTheLastViewOfADirtyImageAsksFirst)
{
  VeskImage *image = plain ();
  vesk_image_set_filename (image, "/a/folder/photo.png");
  // A dirty image, its only view and confirm_on_close from SetUp together bring up the question.
  image->dirty = 1;
  VDisplay *display = open (image);
  const int ID = display->ID;

  vdisplay_close_window (display, FALSE);
  GtkWidget *dialog = vdisplay_close_dialog ();
  ASSERT_NE (dialog, nullptr);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (dialog)), "photo.png");
  // A second request while the question is pending must keep the same dialog, not stack another
  // one.
  vdisplay_close_window (display, FALSE);
  EXPECT_EQ (vdisplay_close_dialog (), dialog);

  // Cancel has to forget the dialog as well as keep the display, or the next close request would
  // find a stale one.
  gtk_button_clicked (GTK_BUTTON (button_labelled (dialog, "Cancel")));
  EXPECT_EQ (vdisplay_close_dialog (), nullptr);
  EXPECT_EQ (vdisplay_get_by_ID (ID), display);

  vdisplay_close_window (display, FALSE);
  gtk_button_clicked (GTK_BUTTON (button_labelled (vdisplay_close_dialog (), "Close")));
  pump ();
  EXPECT_EQ (vdisplay_close_dialog (), nullptr);
  EXPECT_EQ (vdisplay_get_by_ID (ID), nullptr);
}

TEST_F (Ops, CloseWithoutAskingWhenNothingIsLost)
{
  VeskImage *clean = plain ();
  clean->dirty = 0;
  VDisplay *display = open (clean);
  int ID = display->ID;
  vdisplay_close_window (display, FALSE);
  EXPECT_EQ (vdisplay_close_dialog (), nullptr);
  EXPECT_EQ (vdisplay_get_by_ID (ID), nullptr);

  // A dirty image with another view: only this view closes.
  VeskImage *dirty = plain ();
  dirty->dirty = 1;
  VDisplay *first = open (dirty);
  VDisplay *second = open (dirty);
  // The ID is taken before the close, since the first view is gone afterwards while the second
  // keeps the image open.
  ID = first->ID;
  vdisplay_close_window (first, FALSE);
  EXPECT_EQ (vdisplay_close_dialog (), nullptr);
  EXPECT_EQ (vdisplay_get_by_ID (ID), nullptr);
  EXPECT_EQ (vdisplay_get_by_ID (second->ID), second);
}

TEST_F (Ops, TheDialogOutlivingItsDisplayClosesOnlyItself)
{
  VeskImage *image = plain ();
  image->dirty = 1;
  VDisplay *display = open (image);
  vdisplay_close_window (display, FALSE);
  GtkWidget *dialog = vdisplay_close_dialog ();
  ASSERT_NE (dialog, nullptr);
  // TRUE closes without asking, even though the dialog for this display is still up. Its Close
  // button must then not act on the display that has gone.
  vdisplay_close_window (display, TRUE);
  pump ();
  gtk_button_clicked (GTK_BUTTON (button_labelled (dialog, "Close")));
  EXPECT_EQ (vdisplay_close_dialog (), nullptr);
}

TEST_F (Ops, OverrideCursorsHideToolCursorsUntilRemoved)
{
  VDisplay *display = open (plain ());
  EXPECT_EQ (display->current_cursor, GDK_TOP_LEFT_ARROW);
  EXPECT_EQ (canvas_cursor (display), GDK_TOP_LEFT_ARROW);

  vdisplay_install_override_cursor (display, GDK_WATCH);
  // Under an override the tool cursor is only recorded in current_cursor. The window keeps the
  // watch until the override is removed, and then takes the recorded crosshair.
  vdisplay_install_tool_cursor (display, GDK_CROSSHAIR);
  EXPECT_EQ (canvas_cursor (display), GDK_WATCH);
  EXPECT_EQ (display->current_cursor, GDK_CROSSHAIR);
  vdisplay_remove_override_cursor (display);
  EXPECT_EQ (canvas_cursor (display), GDK_CROSSHAIR);

  // Bitmap cursors are built from pixmaps, so GDK reports the pixmap type for them and not the
  // program's own number.
  vdisplay_install_tool_cursor (display, VESK_MOUSE_ADD_CURSOR);
  EXPECT_EQ (canvas_cursor (display), GDK_CURSOR_IS_PIXMAP);
  vdisplay_remove_tool_cursor (display);
  EXPECT_EQ (canvas_cursor (display), -2);
}

TEST_F (Ops, UnknownCursorTypesAreReported)
{
  VDisplay *display = open (plain ());
  vesk_test::LogCapture log;
  change_win_cursor (gtk_widget_get_window (display->canvas), 200);
  EXPECT_TRUE (log.contains ("curtype < VESK_LAST_CURSOR_ENTRY"));
  EXPECT_EQ (canvas_cursor (display), GDK_TOP_LEFT_ARROW);
  for (int type = VESK_MOUSE_CURSOR; type < VESK_LAST_CURSOR_ENTRY; type++)
    {
      BitmapCursor *row = vesk_bitmap_cursor (type);
      ASSERT_NE (row, nullptr);
      EXPECT_GT (row->width, 0);
      // The hot spot must lie inside the bitmap, so the largest valid coordinate is one less than
      // the width or height.
      EXPECT_LT (row->x_hot, row->width);
      EXPECT_LT (row->y_hot, row->height);
    }
}

TEST_F (Ops, BusyCursorsLastUntilTheMainLoopIdles)
{
  VDisplay *display = open (plain ());
  vesk_add_busy_cursors_until_idle ();
  // Asking twice before the loop idles must leave nothing behind: one pump has to bring back the
  // tool cursor.
  vesk_add_busy_cursors_until_idle ();
  EXPECT_TRUE (display->using_override_cursor);
  EXPECT_EQ (canvas_cursor (display), GDK_WATCH);
  pump ();
  EXPECT_FALSE (display->using_override_cursor);
  EXPECT_EQ (canvas_cursor (display), GDK_TOP_LEFT_ARROW);
}
