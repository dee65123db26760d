// The about dialog: nothing without a logo, the logo dissolved in whole
// (an odd last column included), a click that hides it, and opening it
// again.

#include "app/about_dialog.h"
#include "widget_test_support.h"

#include "config/vesk_dirs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include <string>

using widget_test::translated;

namespace {

GtkWidget *about_window ()
{
  GList *all = gtk_window_list_toplevels ();
  GtkWidget *found = nullptr;
  for (GList *l = all; l && !found; l = l->next)
    if (GTK_WINDOW (l->data)->wmclass_name
        && std::string (GTK_WINDOW (l->data)->wmclass_name) == "about_dialog")
      found = GTK_WIDGET (l->data);
  g_list_free (all);
  return found;
}

std::string logo_file ()
{
  return std::string (vesk_data_directory ()) + "/vesk_logo.ppm";
}

// A 5 × 3 logo: red, with a last column of blue.
void write_logo ()
{
  std::string bytes = "P6\n# test logo\n5 3\n255\n";
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++)
      bytes += x == 4 ? std::string ("\x00\x00\xff", 3) : std::string ("\xff\x00\x00", 3);
  g_file_set_contents (logo_file ().c_str (), bytes.data (), gssize (bytes.size ()), nullptr);
}

// The dialog is made once per process: this needs one that made none.
TEST (AboutDialog, OpensOnlyWithALogo)
{
  if (vesk_test::rerun_alone ())
    return;
  g_unlink (logo_file ().c_str ());
  about_dialog_create ();
  widget_test::process_events ();
  EXPECT_EQ (about_window (), nullptr);

  g_file_set_contents (logo_file ().c_str (), "P6\nnot a logo\n", -1, nullptr);
  about_dialog_create ();
  EXPECT_EQ (about_window (), nullptr);
}

TEST (AboutDialog, DissolvesTheWholeLogoAndHidesOnAClick)
{
  write_logo ();
  about_dialog_create ();
  GtkWidget *window = about_window ();
  ASSERT_NE (window, nullptr);
  EXPECT_STREQ (GTK_WINDOW (window)->wmclass_class, "Vesk");
  EXPECT_EQ (std::string (gtk_window_get_title (GTK_WINDOW (window))),
             translated ("About the VESK"));
  EXPECT_FALSE (gtk_window_get_resizable (GTK_WINDOW (window)));

  GtkWidget *area = widget_test::find_widget (window, GTK_TYPE_DRAWING_AREA);
  ASSERT_TRUE (widget_test::wait_for ([&] { return gtk_widget_get_mapped (area); }));
  EXPECT_EQ (area->allocation.width, 5);
  EXPECT_EQ (area->allocation.height, 3);

  // Sixteen steps of 75 ms draw every block; afterwards exposing the area
  // copies the logo.
  widget_test::wait_for ([] { return false; });
  const int x0 = area->allocation.x, y0 = area->allocation.y;
  EXPECT_EQ (widget_test::window_pixel (window, x0, y0), 0xff0000u);
  EXPECT_EQ (widget_test::window_pixel (window, x0 + 3, y0 + 2), 0xff0000u);
  EXPECT_EQ (widget_test::window_pixel (window, x0 + 4, y0), 0x0000ffu);
  EXPECT_EQ (widget_test::window_pixel (window, x0 + 4, y0 + 2), 0x0000ffu);

  // Opening it while it is shown only raises it.
  about_dialog_create ();
  EXPECT_EQ (about_window (), window);

  widget_test::send_button_event (window, GDK_BUTTON_PRESS, 1, 0);
  widget_test::process_events ();
  EXPECT_FALSE (gtk_widget_get_visible (window));

  about_dialog_create ();
  EXPECT_EQ (about_window (), window);
  EXPECT_TRUE (gtk_widget_get_visible (window));
  gtk_widget_destroy (window);
  widget_test::process_events ();
}

} // namespace
