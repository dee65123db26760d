// The built-in colour selector: conversions and fills, the channel controls
// and the hexadecimal entry, and its two forms (dialog and notebook page).

#include "dialogs/color_select.h"
#include "widget_test_support.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using vesk_test::LogCapture;
using widget_test::find_button;
using widget_test::process_events;
using widget_test::translated;

namespace {

using Rgb = std::array<int, 3>;
using Hsv = std::array<int, 3>;

struct Report
{
  Rgb rgb;
  ColorResultState state;
  bool operator== (const Report &) const = default;
};

std::ostream &operator<< (std::ostream &os, const Report &rep)
{
  return os << "(" << rep.rgb[0] << " " << rep.rgb[1] << " " << rep.rgb[2] << " state "
            << rep.state << ")";
}

void record (int r, int g, int b, ColorResultState state, gpointer data)
{
  static_cast<std::vector<Report> *> (data)->push_back ({ { r, g, b }, state });
}

Hsv hsv_of (Rgb rgb)
{
  int v[6] = { 0, 0, 0, rgb[0], rgb[1], rgb[2] };
  color_select_rgb_to_hsv (v);
  return { v[0], v[1], v[2] };
}

Rgb rgb_of (Hsv hsv)
{
  int v[6] = { hsv[0], hsv[1], hsv[2], -1, -1, -1 };
  color_select_hsv_to_rgb (v);
  return { v[3], v[4], v[5] };
}

TEST (ColorSelectConversions, TruncateTowardZero)
{
  struct Case { Rgb rgb; Hsv hsv; };
  const Case cases[] = {
    { { 255, 0, 0 }, { 0, 100, 100 } },     { { 128, 128, 128 }, { 0, 0, 50 } },
    { { 0, 0, 0 }, { 0, 0, 0 } },           { { 0, 255, 0 }, { 120, 100, 100 } },
    { { 0, 0, 255 }, { 240, 100, 100 } },   { { 255, 0, 1 }, { 359, 100, 100 } },
    { { 255, 128, 0 }, { 30, 100, 100 } },  { { 10, 20, 30 }, { 210, 66, 11 } },
  };
  for (const Case &c : cases)
    EXPECT_EQ (hsv_of (c.rgb), c.hsv) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];

  EXPECT_EQ (rgb_of ({ 0, 100, 100 }), (Rgb{ 255, 0, 0 }));
  EXPECT_EQ (rgb_of ({ 360, 100, 100 }), (Rgb{ 255, 0, 0 })) << "360 counts as 0";
  EXPECT_EQ (rgb_of ({ 120, 0, 50 }), (Rgb{ 127, 127, 127 }));
  EXPECT_EQ (rgb_of ({ 30, 100, 100 }), (Rgb{ 255, 127, 0 }));
  EXPECT_EQ (rgb_of ({ 400, 100, 100 }), (Rgb{ -1, -1, -1 })) << "an outside sector keeps RGB";
}

std::vector<guchar> fill_row (PreviewFill fill, std::array<int, 6> values, int y, int w, int h)
{
  std::vector<guchar> row (gsize (w) * 3, 0xee);
  color_select_fill_row (fill, values.data (), y, w, h, row.data ());
  return row;
}

Rgb pixel (const std::vector<guchar> &row, int x)
{
  return { row[x * 3], row[x * 3 + 1], row[x * 3 + 2] };
}

TEST (ColorSelectFills, RowsOfStripsAndPlanes)
{
  const std::array<int, 6> v = { 0, 100, 100, 255, 0, 0 };
  // The hue strip's top row is red (360 counts as 0); the next shows 359,
  // whose blue is 255 - 250.75 truncated.
  EXPECT_EQ (pixel (fill_row (FILL_HUE, v, 0, 15, 240), 14), (Rgb{ 255, 0, 0 }));
  EXPECT_EQ (pixel (fill_row (FILL_HUE, v, 1, 15, 240), 0), (Rgb{ 255, 0, 4 }));
  EXPECT_EQ (pixel (fill_row (FILL_HUE, v, 120, 15, 240), 0), (Rgb{ 0, 255, 255 }));
  EXPECT_EQ (pixel (fill_row (FILL_SATURATION, v, 0, 15, 240), 3), (Rgb{ 255, 255, 255 }));
  EXPECT_EQ (pixel (fill_row (FILL_VALUE, v, 239, 15, 240), 3), (Rgb{ 2, 2, 2 }));
  EXPECT_EQ (pixel (fill_row (FILL_RED, v, 0, 15, 240), 0), (Rgb{ 255, 0, 0 })) << "limited";
  EXPECT_EQ (pixel (fill_row (FILL_BLUE, v, 239, 15, 240), 0), (Rgb{ 0, 0, 2 }));

  // Planes: the column grows by 255/W in single precision.
  auto rg = fill_row (FILL_RED_GREEN, { 0, 0, 0, 9, 8, 7 }, 120, 240, 240);
  EXPECT_EQ (pixel (rg, 0), (Rgb{ 128, 0, 7 }));
  EXPECT_EQ (pixel (rg, 239), (Rgb{ 128, 253, 7 }));
  auto gb = fill_row (FILL_GREEN_BLUE, { 0, 0, 0, 9, 8, 7 }, 120, 240, 240);
  EXPECT_EQ (pixel (gb, 120), (Rgb{ 9, 128, 127 }));

  // Saturation and value plane of hue 0: full saturation at the top row,
  // brightness growing along the row.
  auto sv = fill_row (FILL_SATURATION_VALUE, v, 0, 240, 240);
  EXPECT_EQ (pixel (sv, 0), (Rgb{ 0, 0, 0 }));
  EXPECT_EQ (pixel (sv, 120), (Rgb{ 127, 0, 0 }));
  // The bottom row keeps a trace of saturation (1 - 239/240).
  auto low = fill_row (FILL_SATURATION_VALUE, { 0, 0, 0, 0, 0, 0 }, 239, 240, 240);
  EXPECT_EQ (pixel (low, 120), (Rgb{ 127, 126, 126 }));
  // Hue and saturation at value 100: white at the left edge.
  auto hs = fill_row (FILL_HUE_SATURATION, v, 0, 240, 240);
  EXPECT_EQ (pixel (hs, 0), (Rgb{ 255, 255, 255 }));
  // A typed hue beyond 360 writes black rather than leaving the row as it was.
  auto wild = fill_row (FILL_SATURATION_VALUE, { 900, 100, 100, 0, 0, 0 }, 0, 4, 4);
  EXPECT_EQ (pixel (wild, 3), (Rgb{ 0, 0, 0 }));
}

class ColorSelectTest : public testing::Test
{
protected:
  void TearDown () override
  {
    if (csp_)
      color_select_free (csp_);
  }

  ColorSelect *open (Rgb rgb, gboolean wants_updates)
  {
    csp_ = color_select_new (rgb[0], rgb[1], rgb[2], record, &reports_, wants_updates);
    process_events ();
    return csp_;
  }

  Rgb current () const
  {
    return { csp_->values[COLOR_SELECT_RED], csp_->values[COLOR_SELECT_GREEN],
             csp_->values[COLOR_SELECT_BLUE] };
  }
  Rgb old () const { return { csp_->orig_values[0], csp_->orig_values[1], csp_->orig_values[2] }; }

  void type_hex (const char *text)
  {
    gtk_entry_set_text (GTK_ENTRY (csp_->hex_entry), text);
    GdkEventFocus focus = {};
    focus.type = GDK_FOCUS_CHANGE;
    gboolean handled = FALSE;
    g_signal_emit_by_name (csp_->hex_entry, "focus_out_event", &focus, &handled);
  }

  ColorSelect *csp_ = nullptr;
  std::vector<Report> reports_;
};

TEST_F (ColorSelectTest, OpensOnTheColourWithItsMarkers)
{
  open ({ 255, 0, 0 }, FALSE);
  EXPECT_EQ ((std::array<int, 3>{ csp_->values[0], csp_->values[1], csp_->values[2] }),
             (std::array<int, 3>{ 0, 100, 100 }));
  // H is active: the plane's x is V, its y is S; markers at x 239, y 0 and
  // the strip's at y 239.
  EXPECT_EQ ((std::array<int, 3>{ csp_->pos[0], csp_->pos[1], csp_->pos[2] }),
             (std::array<int, 3>{ 255, 255, 0 }));
  EXPECT_EQ (csp_->z_color_fill, FILL_HUE);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (csp_->hex_entry)), "#ff0000");
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (csp_->entries[COLOR_SELECT_VALUE])), "100");
  EXPECT_TRUE (reports_.empty ());

  // Plain buttons; neither hides the dialog; the close button reverts.
  ASSERT_NE (find_button (csp_->shell, translated ("OK")), nullptr);
  color_select_set_color (csp_, 1, 2, 3, FALSE);
  gtk_button_clicked (GTK_BUTTON (find_button (csp_->shell, translated ("OK"))));
  gtk_button_clicked (GTK_BUTTON (find_button (csp_->shell, translated ("Cancel"))));
  EXPECT_TRUE (widget_test::send_delete (csp_->shell));
  EXPECT_EQ (reports_, (std::vector<Report>{ { { 255, 0, 0 }, COLOR_RESULT_OK },
                                             { { 1, 2, 3 }, COLOR_RESULT_CANCEL },
                                             { { 1, 2, 3 }, COLOR_RESULT_CANCEL } }));
  EXPECT_TRUE (gtk_widget_get_visible (csp_->shell));
}

TEST_F (ColorSelectTest, EntriesAndSlidersChangeTheCurrentColour)
{
  open ({ 128, 0, 0 }, TRUE);
  ASSERT_NE (find_button (csp_->shell, translated ("Revert to Old Color")), nullptr);

  // Exposing a swatch reports too; text that leaves the value as it was
  // changes nothing and reports nothing.
  reports_.clear ();
  gint at = 0;
  gtk_editable_insert_text (GTK_EDITABLE (csp_->entries[COLOR_SELECT_RED]), "0", 1, &at);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (csp_->entries[COLOR_SELECT_RED])), "0128");
  EXPECT_TRUE (reports_.empty ());

  gtk_entry_set_text (GTK_ENTRY (csp_->entries[COLOR_SELECT_GREEN]), "255");
  EXPECT_EQ (current (), (Rgb{ 128, 255, 0 }));
  EXPECT_EQ (csp_->values[COLOR_SELECT_HUE], 89);
  EXPECT_EQ (csp_->slider_data[COLOR_SELECT_GREEN]->value, 255);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (csp_->hex_entry)), "#80ff00");
  EXPECT_EQ (old (), (Rgb{ 128, 0, 0 }));
  ASSERT_FALSE (reports_.empty ());
  EXPECT_EQ (reports_.back (), (Report{ { 128, 255, 0 }, COLOR_RESULT_UPDATE }));

  // Each slider movement reports twice: markers, then the new swatch.
  reports_.clear ();
  gtk_adjustment_set_value (csp_->slider_data[COLOR_SELECT_BLUE], 64);
  EXPECT_EQ (reports_, (std::vector<Report>{ { { 128, 255, 64 }, COLOR_RESULT_UPDATE },
                                             { { 128, 255, 64 }, COLOR_RESULT_UPDATE } }));
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (csp_->entries[COLOR_SELECT_BLUE])), "64");

  // A channel button moves the strip to that channel.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (csp_->toggles[COLOR_SELECT_RED]), TRUE);
  EXPECT_EQ (csp_->z_color_fill, FILL_RED);
  EXPECT_EQ (csp_->xy_color_fill, FILL_GREEN_BLUE);
  EXPECT_EQ ((std::array<int, 3>{ csp_->pos[0], csp_->pos[1], csp_->pos[2] }),
             (std::array<int, 3>{ 64, 255, 128 }));
}

TEST_F (ColorSelectTest, TheHexEntrySetsBothColours)
{
  open ({ 1, 2, 3 }, FALSE);
  type_hex ("#FF8000");
  EXPECT_EQ (current (), (Rgb{ 255, 128, 0 }));
  EXPECT_EQ (old (), (Rgb{ 255, 128, 0 }));

  color_select_set_color (csp_, 9, 9, 9, FALSE);
  // The colour it already shows, in other case, and malformed texts, do
  // nothing and stay as typed.
  for (const char *text : { "#ff8000", "#FF800", "ff80000", "#12 456", "#-00001", "#gg0000" })
    {
      type_hex (text);
      EXPECT_EQ (old (), (Rgb{ 9, 9, 9 })) << text;
      EXPECT_EQ (current (), (Rgb{ 255, 128, 0 })) << text;
      EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (csp_->hex_entry)), text);
    }
  EXPECT_TRUE (reports_.empty ());
}

TEST_F (ColorSelectTest, PlaneDragsStayInsideThePlane)
{
  open ({ 0, 0, 255 }, FALSE);
  struct Case { double x, y; int px, py; };
  for (const Case c : { Case{ -50, 500, 0, 0 }, Case{ 400, -10, 255, 255 },
                        Case{ 119, 119, 126, 129 } })
    {
      GdkEvent *event = gdk_event_new (GDK_MOTION_NOTIFY);
      event->motion.window = GDK_WINDOW (g_object_ref (csp_->xy_color->window));
      event->motion.x = c.x;
      event->motion.y = c.y;
      gtk_widget_event (csp_->xy_color, event);
      gdk_event_free (event);
      EXPECT_EQ (csp_->pos[COLOR_SELECT_PLANE_X], c.px);
      EXPECT_EQ (csp_->pos[COLOR_SELECT_PLANE_Y], c.py);
    }
  // x is V, y is S, with the hue kept.
  EXPECT_EQ (csp_->values[COLOR_SELECT_VALUE], 49);
  EXPECT_EQ (csp_->values[COLOR_SELECT_SATURATION], 50);
  EXPECT_EQ (csp_->values[COLOR_SELECT_HUE], 240);
}

// As a notebook page it only reports updates, through the notebook.
TEST (BuiltinSelector, IsANotebookPage)
{
  // The methods that color_select_init registers as "VESK", under a name
  // this test can withdraw again.
  const SelectorMethodTable methods = { builtin_selector_create, builtin_selector_destroy,
                                        builtin_selector_set_color };
  ColorSelectorId id = vesk_color_selector_register ("builtin", &methods);
  ASSERT_NE (id, nullptr);
  std::vector<Report> reports;
  ColorNotebook *cnp = color_notebook_new (10, 20, 30, record, &reports, TRUE);
  ASSERT_NE (cnp, nullptr);
  EXPECT_EQ (cnp->notebook, nullptr);
  ColorSelect *csp = builtin_selector_color_select (cnp->cur_page->selector_data);
  ASSERT_NE (csp, nullptr);
  EXPECT_EQ (csp->shell, nullptr);

  gtk_entry_set_text (GTK_ENTRY (csp->entries[COLOR_SELECT_RED]), "200");
  EXPECT_EQ ((std::array<int, 3>{ cnp->values[0], cnp->values[1], cnp->values[2] }),
             (std::array<int, 3>{ 200, 20, 30 }));
  ASSERT_FALSE (reports.empty ());
  EXPECT_EQ (reports.back (), (Report{ { 200, 20, 30 }, COLOR_RESULT_UPDATE }));

  color_notebook_set_color (cnp, 5, 6, 7, TRUE);
  EXPECT_EQ ((std::array<int, 3>{ csp->orig_values[0], csp->values[COLOR_SELECT_RED],
                                  csp->values[COLOR_SELECT_BLUE] }),
             (std::array<int, 3>{ 5, 5, 7 }));
  color_notebook_free (cnp);
  EXPECT_TRUE (vesk_color_selector_unregister (id, nullptr, nullptr));
}

} // namespace
