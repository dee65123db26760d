// The toolbox window and the menu commands.

#include "widget_test_support.h"

#include "support/test_support.h"

#include "app/app_procs.h"
#include "app/commands.h"
#include "app/interface.h"
#include "widgets/shared_tooltips.h"
#include "config/settings.h"
#include "config/veskunit.h"
#include "dialogs/resize.h"
#include "display/vdisplay.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/context.h"
#include "model/context_manager.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/gtkwrapbox.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using widget_test::ensure_contexts;

// A windowless 1:1 view made the active display for the test's life.
struct ActiveDisplay
{
  // Zeroed first, so the fields that are not set below, the shell among them, are null or 0.
  VDisplay d = {};
  // Stores the image without taking a reference, so the image must outlive this object. The
  // context gets the address of d, so the object must not be copied or moved while it is active.
  explicit ActiveDisplay (VeskImage *image)
  {
    d.image = image;
    d.scale = 0x0101;
    d.dot_for_dot = FALSE;
    d.canvas_width = image->width;
    d.canvas_height = image->height;
    vesk_context_set_display (vesk_context_get_user (), &d);
  }
  // Clears the context before d goes out of scope. In CommandsTest this happens at the end of the
  // test body, before TearDown releases the images.
  ~ActiveDisplay () { vesk_context_set_display (vesk_context_get_user (), nullptr); }
};

// Copies the direct children into a vector and frees only the list cells; the widgets remain the
// container's. Deeper levels need a call for each container.
std::vector<GtkWidget *> children (GtkWidget *container)
{
  std::vector<GtkWidget *> result;
  GList *list = gtk_container_get_children (GTK_CONTAINER (container));
  for (GList *l = list; l; l = l->next)
    result.push_back (GTK_WIDGET (l->data));
  g_list_free (list);
  return result;
}

// The toolbox's wrap box: tool buttons, colour area, indicators.
GtkWidget *toolbox_wrap_box ()
{
  // The window holds a single box, and the wrap box is looked for among that box's direct
  // children.
  GtkWidget *vbox = gtk_bin_get_child (GTK_BIN (toolbox_window ()));
  for (GtkWidget *child : children (vbox))
    if (GTK_IS_WRAP_BOX (child))
      return child;
  return nullptr;
}

// Builds the contexts and the options dialog before a tool is selected, then starts with
// RECT_SELECT. The toolbox itself is left to each test, because the settings it reads must be set
// first.
class ToolboxTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    ensure_contexts ();
    saved_indicators_ = show_indicators;
    saved_skip_ = skip_data_files;
    tools_options_dialog_new ();
    tools_select (RECT_SELECT);
  }
  void TearDown () override
  {
    // The toolbox goes first, while the settings it was built with still hold. The options window
    // is shared by the tests, so it is hidden and not destroyed.
    toolbox_free ();
    show_indicators = saved_indicators_;
    skip_data_files = saved_skip_;
    tools_select (RECT_SELECT);
    if (options_shell)
      gtk_widget_hide (options_shell);
  }
  int saved_indicators_ = 0;
  gboolean saved_skip_ = FALSE;
};

TEST_F (ToolboxTest, WindowHoldsOneVisibleButtonPerIconAndTheColourArea)
{
  show_indicators = FALSE;
  toolbox_create ();
  GtkWidget *window = toolbox_window ();
  ASSERT_NE (window, nullptr);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (window)),
                widget_test::translated ("The VESK").c_str ());
  ASSERT_NE (shared_tooltips, nullptr);

  auto parts = children (toolbox_wrap_box ());
  ASSERT_EQ (parts.size (), 2u);  // tools and colour area, no indicators
  int visible = 0;
  // Hidden buttons are children as well, so the visible ones are counted instead of taking the
  // size.
  for (GtkWidget *button : children (parts[0]))
    visible += gtk_widget_get_visible (button) ? 1 : 0;
  // Changes whenever a tool gains or loses its icon.
  EXPECT_EQ (visible, 27);
  for (int i = 0; i < num_tools; i++)
    {
      // A tool without an icon has a button too, only hidden. Selecting such a tool relies on it.
      ASSERT_NE (tool_info[i].button, nullptr) << i;
      EXPECT_EQ (gtk_widget_get_visible (tool_info[i].button), tool_info[i].icon_data != nullptr)
        << i;
    }

  toolbox_free ();
  EXPECT_EQ (toolbox_window (), nullptr);
  EXPECT_EQ (shared_tooltips, nullptr);
  // The tool table outlives the window, so its button pointers must be cleared or they would point
  // to destroyed widgets.
  for (int i = 0; i < num_tools; i++)
    EXPECT_EQ (tool_info[i].button, nullptr) << i;
}

TEST_F (ToolboxTest, IndicatorsOnlyWithDataFilesAndTheSetting)
{
  // Both conditions are needed: the setting alone or the data files alone give two parts, and only
  // the last case has the third.
  struct Case
  {
    int show;
    gboolean skip;
    size_t parts;
  } cases[] = { { TRUE, TRUE, 2 }, { FALSE, FALSE, 2 }, { TRUE, FALSE, 3 } };
  for (const Case &c : cases)
    {
      show_indicators = c.show;
      skip_data_files = c.skip;
      // A new capture for each case, so a message from one cannot satisfy the next.
      vesk_test::LogCapture log;  // no brushes or patterns are loaded here
      toolbox_create ();
      EXPECT_EQ (children (toolbox_wrap_box ()).size (), c.parts) << c.show << c.skip;
      // Comparing with the part count also checks that the warning is absent when no indicators
      // are built.
      EXPECT_EQ (log.contains ("No vesk brush found"), c.parts == 3);
      EXPECT_EQ (log.contains ("No vesk pattern found"), c.parts == 3);
      // Each case needs a newly built toolbox, since the settings are read while it is created.
      toolbox_free ();
    }
}

TEST_F (ToolboxTest, HiddenRowSelectedFromOutsideLeavesNoVisibleButtonActive)
{
  show_indicators = FALSE;
  toolbox_create ();
  // The third argument is the tool to select; no button is clicked, as when the choice comes from
  // a menu.
  tools_select_cmd_callback (nullptr, nullptr, SHEAR);
  ASSERT_NE (tool_info[SHEAR].button, nullptr);
  EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (tool_info[SHEAR].button)));
  ASSERT_NE (active_tool, nullptr);
  // Activating the hidden button must release the visible one that was active before. Otherwise
  // the toolbox would show a tool that is not in use.
  for (int i = 0; i < num_tools; i++)
    if (tool_info[i].icon_data)
      {
        EXPECT_FALSE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (tool_info[i].button)))
          << i;
      }

  // And back through a visible button.
  tools_select_cmd_callback (nullptr, nullptr, MOVE);
  EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (tool_info[MOVE].button)));
  EXPECT_EQ (active_tool->type, MOVE);
}

TEST_F (ToolboxTest, DoubleClickSelectsTheToolAndOpensItsOptions)
{
  show_indicators = FALSE;
  toolbox_create ();
  // The event built below needs button->window, which is set only once the button is realized.
  widget_test::process_events ();
  GtkWidget *button = tool_info[PENCIL].button;
  ASSERT_NE (button, nullptr);
  // Hidden first, so that finding it visible at the end proves the double click opened it.
  if (options_shell)
    gtk_widget_hide (options_shell);
  // A real double click delivers an ordinary click before the double press; this stands for that
  // first click and selects the tool.
  gtk_button_clicked (GTK_BUTTON (button));
  GdkEvent *event = gdk_event_new (GDK_2BUTTON_PRESS);
  // gdk_event_free releases the event's window, so the event needs a reference of its own. Without
  // it the button's window would lose one too many.
  event->button.window = GDK_WINDOW (g_object_ref (button->window));
  event->button.button = 1;
  gtk_widget_event (button, event);
  gdk_event_free (event);
  ASSERT_NE (active_tool, nullptr);
  EXPECT_EQ (active_tool->type, PENCIL);
  ASSERT_NE (options_shell, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (options_shell));
}

TEST (ToolboxIcons, PixelsTakeTheirCharactersColoursAndTheMaskSkipsDots)
{
  widget_test::Toplevel top;
  // The pixmap is made for a GDK window, which exists only after realizing.
  gtk_widget_realize (top.widget ());
  // The second row is shorter than the width of 3. The pixels past its end must be left out of the
  // mask, like those of a dot.
  static const char *const icon[2] = { "a.h", "l" };
  GdkBitmap *mask = nullptr;
  GdkPixmap *pixmap = create_pixmap_from_icon (top.widget ()->window, &mask, icon, 3, 2);
  ASSERT_NE (pixmap, nullptr);
  ASSERT_NE (mask, nullptr);
  GdkImage *image = gdk_drawable_get_image (pixmap, 0, 0, 3, 2);
  GdkImage *bits = gdk_drawable_get_image (mask, 0, 0, 3, 2);
  GdkVisual *visual = gdk_drawable_get_visual (top.widget ()->window);
  // The position of the colours within a pixel depends on the visual, so each one is masked and
  // shifted down, then packed as 0xRRGGBB. With 8 bits per colour, 0xf0, 0xe6 and 0x8c give
  // 0xf0e68c.
  auto rgb = [&] (int x, int y) {
    guint32 pixel = gdk_image_get_pixel (image, x, y);
    guint32 r = (pixel & visual->red_mask) >> visual->red_shift;
    guint32 g = (pixel & visual->green_mask) >> visual->green_shift;
    guint32 b = (pixel & visual->blue_mask) >> visual->blue_shift;
    return (r << 16) | (g << 8) | b;
  };
  EXPECT_EQ (rgb (0, 0), 0x000000u);
  EXPECT_EQ (rgb (2, 0), 0xffffffu);
  EXPECT_EQ (rgb (0, 1), 0xf0e68cu);  // pale yellow
  // Indexed by row, then column. The 0 in the first row is the dot; the two in the second lie past
  // the end of "l".
  const int expected_mask[2][3] = { { 1, 0, 1 }, { 1, 0, 0 } };
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++)
      EXPECT_EQ (gdk_image_get_pixel (bits, x, y) != 0, expected_mask[y][x] != 0) << x << y;
  g_object_unref (image);
  g_object_unref (bits);
  g_object_unref (pixmap);
  g_object_unref (mask);

  // This tool has no icon, yet it still gets a pixmap of 22 x 22.
  GdkPixmap *shear = create_tool_pixmap (top.widget (), SHEAR);
  ASSERT_NE (shear, nullptr);
  int w = 0, h = 0;
  gdk_drawable_get_size (shear, &w, &h);
  EXPECT_EQ (w, 22);
  EXPECT_EQ (h, 22);
  g_object_unref (shear);
}

TEST (ToolboxDrop, ChannelBecomesAGrayImageWithOneLayerNamedLikeIt)
{
  ensure_contexts ();
  // The source is RGB, so the gray result below comes from dropping a channel and not from the
  // type of its image.
  VeskImage *source = vimage_new (100, 50, RGB);
  const guchar colour[3] = { 0, 0, 0 };
  VeskChannel *channel = channel_new (source, 100, 50, "Sky", 127, colour);
  vesk_image_add_channel (source, channel, 0);

  widget_test::Owned widget (gtk_label_new ("source"));
  EXPECT_EQ (toolbox_drop_drawable (widget.get ()), nullptr);  // carries nothing

  // The drop finds what is dragged through this data key on the source widget. The same widget
  // gave null while the key was unset.
  g_object_set_data (G_OBJECT (widget.get ()), "vesk_channel", channel);
  VeskImage *image = toolbox_drop_drawable (widget.get ());
  ASSERT_NE (image, nullptr);
  EXPECT_EQ (image->width, 100);
  EXPECT_EQ (image->height, 50);
  // The image is gray without alpha in its type, while its layer is gray with alpha.
  EXPECT_EQ (image->base_type, GRAY);
  ASSERT_EQ (g_slist_length (image->layers), 1u);
  auto *layer = static_cast<VeskLayer *> (image->layers->data);
  EXPECT_EQ (layer->drawable.type, GRAYA_IMAGE);
  EXPECT_STREQ (layer->drawable.name, "Sky");
  // The layer belongs to the new image, not to the source the channel came from.
  EXPECT_EQ (layer->drawable.image, image);
  // Undo must be on once the image is handed over.
  EXPECT_TRUE (image->undo_on);
  // The new image's window goes, and the image with it (its window holds
  // the only reference).
  VDisplay *display = vesk_context_get_display (vesk_context_get_user ());
  // The drop also opens a window and makes it the active display, which is the way to reach it
  // here.
  ASSERT_NE (display, nullptr);
  EXPECT_EQ (display->image, image);
  // Cleared before the shell is destroyed, so the context does not keep a display that is gone.
  vesk_context_set_display (vesk_context_get_user (), nullptr);
  gtk_widget_destroy (display->shell);
  widget_test::process_events ();
  g_object_unref (source);
}

// Commands

class CommandsTest : public ::testing::Test
{
protected:
  void SetUp () override { ensure_contexts (); }
  // Releases the images made by image(); a test must not release them itself.
  void TearDown () override
  {
    for (VeskImage *image : images_)
      g_object_unref (image);
  }
  VeskImage *image (int width = 100, int height = 100)
  {
    VeskImage *img = vimage_new (width, height, RGB);
    images_.push_back (img);
    return img;
  }
  std::vector<VeskImage *> images_;
};

TEST_F (CommandsTest, SelectionQueriesStoreTheirValueAndScaleTheDenserAxis)
{
  // The selection starts as 40 to 50 on both axes, the upper bound being exclusive. The size
  // counts as pixels on the axis with the lower resolution, and the other axis gets the ratio on
  // top: 2.0 at 72 x 144 grows x by 2 to 38..52 and y by 2 * 144 / 72 = 4 to 36..54. Shrinking at
  // 144 x 72 swaps the axes: x loses 4 on each side, y loses 2.
  struct Case
  {
    SelectQuery query;
    double size;
    int unit;
    double xres, yres;
    int box[4];          // expected bounds around the 40,40 10 x 10 box
  } cases[] = {
    // grow 1.4 stores 1; pixels ignore the resolutions
    { SELECT_QUERY_GROW, 1.4, UNIT_PIXEL, 72, 144, { 39, 39, 51, 51 } },
    // inches at 72 x 144 dpi: y grows twice as far
    { SELECT_QUERY_GROW, 2.0, UNIT_INCH, 72, 144, { 38, 36, 52, 54 } },
    { SELECT_QUERY_SHRINK, 2.0, UNIT_INCH, 144, 72, { 44, 42, 46, 48 } },
  };
  for (const Case &c : cases)
    {
      VeskImage *img = image ();
      // Set before the query is applied, since the ratio of the axes is taken from the image.
      vesk_image_set_resolution (img, c.xres, c.yres);
      channel_combine_rect (vesk_image_get_mask (img), REPLACE, 40, 40, 10, 10);
      select_query_apply (img, c.query, c.size, c.unit, FALSE);
      int x1, y1, x2, y2;
      // False would mean an empty selection, whose bounds say nothing, so the test stops there.
      ASSERT_TRUE (vimage_mask_bounds (img, &x1, &y1, &x2, &y2));
      EXPECT_EQ (x1, c.box[0]) << c.size;
      EXPECT_EQ (y1, c.box[1]) << c.size;
      EXPECT_EQ (x2, c.box[2]) << c.size;
      EXPECT_EQ (y2, c.box[3]) << c.size;
    }
  // The value entered is kept, not the scaled one: y moved by 4, but 2 is stored. The second case
  // has replaced the 1 left by the first.
  EXPECT_EQ (select_query_values.grow_radius, 2);
  EXPECT_EQ (select_query_values.shrink_radius, 2);

  VeskImage *img = image ();
  select_query_apply (img, SELECT_QUERY_BORDER, 2.5, UNIT_PIXEL, FALSE);
  // Whole radii are rounded to the nearest, so 2.5 becomes 3 where 1.4 became 1. The feather
  // radius keeps its fraction.
  EXPECT_EQ (select_query_values.border_radius, 3);
  select_query_apply (img, SELECT_QUERY_FEATHER, 2.5, UNIT_PIXEL, FALSE);
  EXPECT_DOUBLE_EQ (select_query_values.feather_radius, 2.5);
}

// The OK button anywhere in the widget.
GtkWidget *ok_button (GtkWidget *widget)
{
  // A button without a text label returns null, which must be ruled out before the comparison.
  if (GTK_IS_BUTTON (widget) && gtk_button_get_label (GTK_BUTTON (widget))
      && widget_test::translated ("OK") == gtk_button_get_label (GTK_BUTTON (widget)))
    return widget;
  // Searches depth first and returns the first match, so a dialog with two such buttons gives the
  // earlier one.
  if (GTK_IS_CONTAINER (widget))
    for (GtkWidget *child : children (widget))
      if (GtkWidget *found = ok_button (child))
        return found;
  return nullptr;
}

// The open toplevel whose "edge_lock_toggle" data is set.
GtkWidget *shrink_dialog ()
{
  // Hidden windows are skipped, so a dialog that was closed by hiding is not taken for the open
  // one.
  GtkWidget *found = nullptr;
  GList *list = gtk_window_list_toplevels ();
  for (GList *l = list; l; l = l->next)
    if (g_object_get_data (G_OBJECT (l->data), "edge_lock_toggle")
        && gtk_widget_get_visible (GTK_WIDGET (l->data)))
      found = GTK_WIDGET (l->data);
  g_list_free (list);
  return found;
}

TEST_F (CommandsTest, ShrinkFromBorderUncheckedLocksTheEdgeAndIsRemembered)
{
  VeskImage *img = image ();
  ActiveDisplay display (img);
  select_query_values.shrink_edge_lock = FALSE;
  select_shrink_cmd_callback (nullptr, nullptr);
  GtkWidget *dialog = shrink_dialog ();
  ASSERT_NE (dialog, nullptr);
  auto *toggle = GTK_TOGGLE_BUTTON (g_object_get_data (G_OBJECT (dialog), "edge_lock_toggle"));
  // The toggle is the opposite of the stored value: no edge lock means that shrinking from the
  // border is on, so it starts checked.
  EXPECT_TRUE (gtk_toggle_button_get_active (toggle));
  gtk_toggle_button_set_active (toggle, FALSE);
  GtkWidget *ok = ok_button (dialog);
  ASSERT_NE (ok, nullptr);
  gtk_button_clicked (GTK_BUTTON (ok));
  // Unchecking and pressing OK stores TRUE.
  EXPECT_TRUE (select_query_values.shrink_edge_lock);

  select_shrink_cmd_callback (nullptr, nullptr);
  dialog = shrink_dialog ();
  ASSERT_NE (dialog, nullptr);
  toggle = GTK_TOGGLE_BUTTON (g_object_get_data (G_OBJECT (dialog), "edge_lock_toggle"));
  // The second dialog starts from the remembered value, so its toggle is off.
  EXPECT_FALSE (gtk_toggle_button_get_active (toggle));
  gtk_widget_destroy (dialog);
}

TEST_F (CommandsTest, LayerSteppingStopsAtTheEnds)
{
  VeskImage *img = image ();
  VeskLayer *bottom = layer_new (img, 100, 100, RGB_IMAGE, "bottom", 255, NORMAL_MODE);
  VeskLayer *top = layer_new (img, 100, 100, RGB_IMAGE, "top", 255, NORMAL_MODE);
  vesk_image_add_layer (img, bottom, 0);
  // Position 0 is the top of the stack, so the layer added last lies above the first.
  vesk_image_add_layer (img, top, 0);
  ActiveDisplay display (img);
  vesk_image_set_active_layer (img, top);

  // Already at the top: the active layer stays and does not wrap round to the bottom.
  layers_previous_cmd_callback (nullptr, nullptr);
  EXPECT_EQ (img->active_layer, top);
  layers_next_cmd_callback (nullptr, nullptr);
  EXPECT_EQ (img->active_layer, bottom);
  // The same at the bottom, where a further step down changes nothing.
  layers_next_cmd_callback (nullptr, nullptr);
  EXPECT_EQ (img->active_layer, bottom);
  layers_previous_cmd_callback (nullptr, nullptr);
  EXPECT_EQ (img->active_layer, top);
}

TEST_F (CommandsTest, WithoutActiveDisplayCommandsDoNothing)
{
  // A test before this one may have left a display active. The commands are called through
  // pointers, where default arguments do not apply, so the third argument is written out.
  vesk_context_set_display (vesk_context_get_user (), nullptr);
  // None of these may touch anything.
  for (auto command : { edit_clear_cmd_callback, select_all_cmd_callback,
                        layers_next_cmd_callback, layers_flatten_cmd_callback,
                        view_toggle_guides_cmd_callback, image_scale_cmd_callback,
                        select_feather_cmd_callback, view_zoom_1_4_cmd_callback })
    command (nullptr, nullptr, 0);
  // There is no state to compare; the check is that each command returned without a display.
  SUCCEED ();
}

TEST_F (CommandsTest, GuidesToggleSetsTheFlag)
{
  VeskImage *img = image ();
  ActiveDisplay display (img);
  display.d.draw_guides = TRUE;
  GtkWidget *item = gtk_check_menu_item_new ();
  // The item is never put in a menu, so the test has to own its reference.
  g_object_ref_sink (item);
  gtk_check_menu_item_set_active (GTK_CHECK_MENU_ITEM (item), FALSE);
  // The callback copies the item's state to the display and does not flip the flag. Guides start
  // on and the item is off, so they end up off.
  view_toggle_guides_cmd_callback (item, nullptr);
  EXPECT_FALSE (display.d.draw_guides);
  gtk_check_menu_item_set_active (GTK_CHECK_MENU_ITEM (item), TRUE);
  view_snap_to_guides_cmd_callback (item, nullptr);
  EXPECT_TRUE (display.d.snap_to_guides);
  g_object_unref (item);
}

// The record the Scale or Resize command hands its dialog, for the whole
// image at 72 dpi in pixels.
ImageResize *image_resize_record (VeskImage *img, ResizeKind kind)
{
  // Zero-filled, so the fields not set here are null. The tests neither free the record nor use it
  // after an accepted size.
  auto *record = g_new0 (ImageResize, 1);
  record->image = img;
  record->resize = resize_widget_new (kind, RESIZE_TARGET_IMAGE, nullptr, img->width,
                                      img->height, 72, 72, UNIT_PIXEL, TRUE, nullptr, nullptr,
                                      nullptr, record);
  return record;
}

TEST_F (CommandsTest, ScaleToZeroIsRefusedKeepingTheNewResolution)
{
  VeskImage *img = image (40, 30);
  vesk_image_set_resolution (img, 72, 72);
  ImageResize *record = image_resize_record (img, RESIZE_KIND_SCALE);
  // Only the width is 0; the height stays at 30, so one bad dimension is enough for a refusal.
  record->resize->width = 0;
  record->resize->resolution_x = 150;
  record->resize->resolution_y = 150;
  {
    vesk_test::LogCapture log;
    image_scale_callback (nullptr, record);
    EXPECT_TRUE (log.contains ("Scale Error: Both width and height must be greater than zero."));
  }
  // The resolution is applied before the size is checked, so it stays at 150 although the image
  // keeps its 40 x 30 pixels.
  EXPECT_DOUBLE_EQ (img->xresolution, 150);
  EXPECT_EQ (img->width, 40);
  // The dialog stayed open: a valid size now scales and closes it.
  record->resize->width = 20;
  record->resize->height = 15;
  // The same record is passed again, so the refusal must have left it and its resize widget alive.
  image_scale_callback (nullptr, record);
  EXPECT_EQ (img->width, 20);
  EXPECT_EQ (img->height, 15);
}

TEST_F (CommandsTest, ResizeToZeroIsRefused)
{
  VeskImage *img = image (40, 30);
  ImageResize *record = image_resize_record (img, RESIZE_KIND_RESIZE);
  // Here the height is the bad dimension, so the two tests cover one axis each.
  record->resize->height = 0;
  {
    vesk_test::LogCapture log;
    image_resize_callback (nullptr, record);
    EXPECT_TRUE (log.contains ("Resize Error: Both width and height must be greater than zero."));
  }
  // Both sizes grow beyond 40 x 30 and not in proportion, so the two axes are applied separately.
  record->resize->width = 50;
  record->resize->height = 60;
  image_resize_callback (nullptr, record);
  EXPECT_EQ (img->width, 50);
  EXPECT_EQ (img->height, 60);
}

} // namespace
