// Chain button: its layout for each side, the state toggled by clicks and
// set by the program before and after realisation, the picture that shows
// the state, and the bracket lines it draws.

#include "widgets/vesk_chain_button.h"
#include "widget_test_support.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using widget_test::Owned;

namespace {

struct Attach
{
  guint left, top;
};

Attach
attach_of (GtkWidget *table, GtkWidget *child)
{
  Attach a {};
  gtk_container_child_get (GTK_CONTAINER (table), child, "left-attach", &a.left, "top-attach",
                           &a.top, nullptr);
  return a;
}

GdkPixbuf *
shown_picture (VeskChainButton *gcb)
{
  return gcb->pixmap ? gtk_image_get_pixbuf (GTK_IMAGE (gcb->pixmap)) : nullptr;
}

TEST (ChainButton, SidesGiveColumnsOrRows)
{
  struct Case { VeskChainSide side; bool column; };
  for (Case c : { Case { SIDE_TOP, false }, Case { SIDE_LEFT, true }, Case { SIDE_BOTTOM, false },
                  Case { SIDE_RIGHT, true } })
    {
      SCOPED_TRACE (c.side);
      Owned widget (vesk_chain_button_new (c.side));
      auto *gcb = VESK_CHAIN_BUTTON (widget.get ());
      guint rows = 0, columns = 0;
      g_object_get (widget.get (), "n-rows", &rows, "n-columns", &columns, nullptr);
      EXPECT_EQ (rows, c.column ? 3u : 1u);
      EXPECT_EQ (columns, c.column ? 1u : 3u);

      Attach first = attach_of (widget.get (), gcb->first_line);
      Attach button = attach_of (widget.get (), gcb->button);
      Attach second = attach_of (widget.get (), gcb->second_line);
      EXPECT_EQ (c.column ? first.top : first.left, 0u);
      EXPECT_EQ (c.column ? button.top : button.left, 1u);
      EXPECT_EQ (c.column ? second.top : second.left, 2u);
      EXPECT_EQ (gtk_button_get_relief (GTK_BUTTON (gcb->button)), GTK_RELIEF_NONE);
      EXPECT_TRUE (gtk_widget_get_visible (gcb->first_line));
      EXPECT_FALSE (gtk_widget_get_visible (gcb->button)) << "the button appears at realisation";
    }
}

TEST (ChainButton, StateAndPicture)
{
  widget_test::Toplevel top;
  GtkWidget *widget = vesk_chain_button_new (SIDE_LEFT);
  auto *gcb = VESK_CHAIN_BUTTON (widget);
  gtk_container_add (GTK_CONTAINER (top.widget ()), widget);
  EXPECT_FALSE (vesk_chain_button_get_active (gcb));

  // Before realisation only the state changes; clicks toggle it.
  gtk_button_clicked (GTK_BUTTON (gcb->button));
  EXPECT_TRUE (vesk_chain_button_get_active (gcb));
  vesk_chain_button_set_active (gcb, FALSE);
  gtk_button_clicked (GTK_BUTTON (gcb->button));
  EXPECT_EQ (gcb->pixmap, nullptr);
  EXPECT_EQ (gtk_bin_get_child (GTK_BIN (gcb->button)), nullptr);

  top.show_and_wait ();
  ASSERT_NE (gcb->pixmap, nullptr);
  EXPECT_TRUE (gtk_widget_get_mapped (gcb->button));
  EXPECT_EQ (shown_picture (gcb), gcb->chain) << "the picture shown at realisation matches";
  EXPECT_EQ (gdk_pixbuf_get_width (gcb->chain), 9);
  EXPECT_EQ (gdk_pixbuf_get_height (gcb->chain), 24);

  gtk_button_clicked (GTK_BUTTON (gcb->button));
  EXPECT_FALSE (vesk_chain_button_get_active (gcb));
  EXPECT_EQ (shown_picture (gcb), gcb->broken);
  vesk_chain_button_set_active (gcb, 7);
  EXPECT_EQ (vesk_chain_button_get_active (gcb), TRUE);
  EXPECT_EQ (shown_picture (gcb), gcb->chain);
  vesk_chain_button_set_active (gcb, TRUE);
  EXPECT_EQ (shown_picture (gcb), gcb->chain);

  vesk_test::LogCapture log;
  EXPECT_FALSE (vesk_chain_button_get_active (nullptr));
  EXPECT_TRUE (log.contains ("assertion `VESK_IS_CHAIN_BUTTON (gcb)' failed."));
}

TEST (ChainButton, NewButtonShowsTheBrokenChainInARow)
{
  widget_test::Toplevel top;
  GtkWidget *widget = vesk_chain_button_new (SIDE_BOTTOM);
  auto *gcb = VESK_CHAIN_BUTTON (widget);
  gtk_container_add (GTK_CONTAINER (top.widget ()), widget);
  top.show_and_wait ();
  EXPECT_EQ (shown_picture (gcb), gcb->broken);
  EXPECT_EQ (gdk_pixbuf_get_width (gcb->broken), 24);
  EXPECT_EQ (gdk_pixbuf_get_height (gcb->broken), 9);
}

// A chain on the left of two stacked inputs: the upper bracket runs from
// the button up to the middle of its area and then 4 pixels to the right,
// towards the input; the lower one mirrors it.
TEST (ChainButton, BracketsPointAtTheInputs)
{
  widget_test::Toplevel top;
  GtkWidget *widget = vesk_chain_button_new (SIDE_LEFT);
  auto *gcb = VESK_CHAIN_BUTTON (widget);
  gtk_container_add (GTK_CONTAINER (top.widget ()), widget);
  gtk_window_set_default_size (top.window (), 40, 100);
  top.show_and_wait ();

  for (GtkWidget *line : { gcb->first_line, gcb->second_line })
    {
      SCOPED_TRACE (line == gcb->first_line ? "first line" : "second line");
      const GtkAllocation &a = line->allocation;
      ASSERT_GT (a.height, 12);
      auto pixel = [&] (gint x, gint y) { return widget_test::window_pixel (top.widget (), a.x + x, a.y + y); };
      const guint32 background = pixel (1, 1);
      const gint cx = a.width / 2, cy = a.height / 2;
      const gint towards_button = line == gcb->first_line ? a.height - 2 : 1;
      // The line (the etching is two pixels wide) reaches the edge that
      // faces the button and the stub the input's side, not the other.
      auto drawn = [&] (gint x, gint y) {
        return pixel (x, y) != background || pixel (x + 1, y) != background
               || pixel (x, y + 1) != background;
      };
      EXPECT_TRUE (drawn (cx - 1, (cy + towards_button) / 2));
      EXPECT_TRUE (drawn (cx + 3, cy - 1));
      EXPECT_FALSE (drawn (cx - 4, cy - 1));
      EXPECT_FALSE (drawn (cx - 1, line == gcb->first_line ? 2 : a.height - 4));
    }
}

} // namespace
