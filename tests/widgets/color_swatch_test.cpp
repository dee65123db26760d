// Colour swatch: the panel drawn in its colour, clicks while no colour
// notebook can be made, colours dragged from one swatch to another over the
// toolkit's drag protocol, and refused drops.

#include "widgets/color_swatch.h"
#include "drag_support.h"
#include "widget_test_support.h"

#include "support/test_support.h"
#include "widgets/vesk_dnd.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using Colour = std::array<guchar, 3>;

// Packs the channels as 0xRRGGBB, the form in which panel pixels are compared: { 200, 40, 10 }
// becomes 0xc8280a.
uint32_t
rgb (Colour c)
{
  return (uint32_t (c[0]) << 16) | (uint32_t (c[1]) << 8) | c[2];
}

// Copies the three channels into an array, which compares by value; the swatch's own array would
// decay to a pointer.
Colour
colour_of (const ColorSwatch *swatch)
{
  return { swatch->color[0], swatch->color[1], swatch->color[2] };
}

// The middle of a swatch's panel in its toplevel.
uint32_t
panel_pixel (GtkWidget *toplevel, const ColorSwatch *swatch)
{
  // In GTK 2 an allocation is relative to the parent's window. The frame and the box have no
  // windows of their own, so these are toplevel coordinates. For a 24 by 16 panel the point lies
  // 12 and 8 pixels in, clear of the frame's border.
  const GtkAllocation &a = swatch->priv->drawing_area->allocation;
  return widget_test::window_pixel (toplevel, a.x + a.width / 2, a.y + a.height / 2);
}

void
put_crossing (GdkWindow *window, GdkEventType type)
{
  GdkEvent *event = gdk_event_new (type);
  // The event owns a reference to its window, and gdk_event_free drops it. Without the extra
  // reference each event would take one away from the panel.
  event->crossing.window = GDK_WINDOW (g_object_ref (window));
  event->crossing.send_event = TRUE;
  event->crossing.time = GDK_CURRENT_TIME;
  event->crossing.mode = GDK_CROSSING_NORMAL;
  event->crossing.detail = GDK_NOTIFY_ANCESTOR;
  // The queue receives a copy, so the event can be freed right away. Processing events before
  // returning means the handlers have run when the caller checks the swatch.
  gdk_event_put (event);
  gdk_event_free (event);
  widget_test::process_events ();
}

void
put_button (GdkWindow *window, GdkEventType type)
{
  GdkEvent *event = gdk_event_new (type);
  event->button.window = GDK_WINDOW (g_object_ref (window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = 2;
  event->button.y = 2;
  event->button.button = 1;
  // The state of a button event describes the moment before it: button 1 is already down at a
  // release and not yet at a press.
  event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  event->button.device = gdk_device_get_core_pointer ();
  gdk_event_put (event);
  gdk_event_free (event);
  widget_test::process_events ();
}

// Two swatches side by side in a toplevel of their own.
class TwoSwatches : public ::testing::Test
{
protected:
  void SetUp () override
  {
    const guchar white[3] = { 255, 255, 255 };
    first_ = color_swatch_new (white, 24, 16);
    second_ = color_swatch_new (nullptr, 24, 16);
    GtkWidget *box = gtk_hbox_new (FALSE, 8);
    gtk_box_pack_start (GTK_BOX (box), first_->widget, FALSE, FALSE, 0);
    gtk_box_pack_start (GTK_BOX (box), second_->widget, FALSE, FALSE, 0);
    gtk_container_add (GTK_CONTAINER (top_.widget ()), box);
  }

  // The toplevel is a member and outlives this call, so the records are freed while their widgets
  // still exist. That order is allowed, as FreedBeforeItsWidgets checks.
  void TearDown () override
  {
    color_swatch_free (first_);
    color_swatch_free (second_);
  }

  // Kept out of SetUp so that a test can look at the swatches before their first exposure.
  void show ()
  {
    top_.show_and_wait ();
  }

  widget_test::Toplevel top_;
  ColorSwatch *first_ = nullptr;
  ColorSwatch *second_ = nullptr;
};

TEST_F (TwoSwatches, PanelShowsTheColour)
{
  EXPECT_EQ (colour_of (second_), (Colour{ 0, 0, 0 })) << "no colour means black";
  EXPECT_FALSE (gtk_widget_get_visible (first_->widget)) << "the owner shows the frame";
  EXPECT_TRUE (gtk_widget_get_visible (first_->priv->drawing_area));
  EXPECT_EQ (gtk_frame_get_shadow_type (GTK_FRAME (first_->widget)), GTK_SHADOW_IN);

  // Before the first exposure a new colour is only stored.
  const guchar early[3] = { 200, 40, 10 };
  color_swatch_set_color (first_, early);
  EXPECT_EQ (first_->priv->gc, nullptr);

  show ();
  EXPECT_NE (first_->priv->gc, nullptr);
  EXPECT_EQ (first_->priv->drawing_area->allocation.width, 24);
  EXPECT_EQ (first_->priv->drawing_area->allocation.height, 16);
  // The colour stored before there was a graphics context is the one the first exposure draws.
  EXPECT_EQ (panel_pixel (top_.widget (), first_), 0xc8280au);
  EXPECT_EQ (panel_pixel (top_.widget (), second_), 0x000000u);

  // Three different channel values, so that a swapped channel would show in the pixel.
  const guchar later[3] = { 1, 128, 254 };
  color_swatch_set_color (first_, later);
  EXPECT_EQ (panel_pixel (top_.widget (), first_), 0x0180feu);
}

// With no colour selector registered a click makes no notebook: the swatch
// stays as it was and asks again at the next click.
TEST_F (TwoSwatches, ClicksWithoutANotebook)
{
  show ();
  GdkWindow *panel = first_->priv->drawing_area->window;

  put_button (panel, GDK_BUTTON_PRESS);
  EXPECT_TRUE (first_->priv->button_pressed);
  {
    vesk_test::LogCapture log;
    put_button (panel, GDK_BUTTON_RELEASE);
    EXPECT_TRUE (log.contains ("selector_info != NULL"));
  }
  EXPECT_FALSE (first_->priv->button_pressed);
  // A failed attempt leaves neither a notebook pointer nor the active flag behind, so the swatch
  // does not take itself to have a notebook open.
  EXPECT_EQ (first_->priv->notebook, nullptr);
  EXPECT_FALSE (first_->priv->notebook_active);

  // Leaving the panel before the release cancels the click.
  put_button (panel, GDK_BUTTON_PRESS);
  put_crossing (panel, GDK_LEAVE_NOTIFY);
  EXPECT_FALSE (first_->priv->button_pressed);
  put_button (panel, GDK_BUTTON_RELEASE);

  const guchar colour[3] = { 9, 8, 7 };
  // Setting a colour must also work after the failed attempt, when there is no notebook to pass it
  // on to.
  color_swatch_set_color (first_, colour);
  EXPECT_EQ (colour_of (first_), (Colour{ 9, 8, 7 }));
}

// Filled in while the drag is running, because the drag window is gone by the time drag_between
// returns.
struct DragWindowSeen
{
  GtkWidget *source;
  bool seen = false;
  int width = 0, height = 0;
};

void
look_at_drag_window (GdkDragContext *, gpointer data)
{
  auto *seen = static_cast<DragWindowSeen *> (data);
  auto *window = static_cast<GtkWidget *> (
    g_object_get_data (G_OBJECT (seen->source), VESK_DND_COLOR_DRAG_WINDOW_KEY));
  // The type check is false for null as well, so a missing drag window simply leaves seen false
  // and the sizes at 0.
  seen->seen = GTK_IS_WINDOW (window);
  if (seen->seen)
    gtk_widget_get_size_request (window, &seen->width, &seen->height);
}

TEST_F (TwoSwatches, ColourDragsFromOneSwatchToTheOther)
{
  show ();

  // White survives the 16-bit round trip: 255 → 65025 → 255.
  const Colour colours[] = { { 255, 255, 255 }, { 1, 128, 254 }, { 0, 0, 0 } };
  for (Colour c : colours)
    {
      SCOPED_TRACE (rgb (c));
      // Differs from the dragged colour in every channel; for { 1, 128, 254 } it is { 254, 77, 1
      // }. The target therefore cannot match unless the drop really arrived.
      const guchar other[3] = { guchar (255 - c[0]), 77, guchar (255 - c[2]) };
      color_swatch_set_color (first_, c.data ());
      color_swatch_set_color (second_, other);

      DragWindowSeen seen { first_->priv->drawing_area };
      widget_test::DragResult result = widget_test::drag_between (
        first_->priv->drawing_area, second_->priv->drawing_area, &vesk_dnd_color_target, 1,
        GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE), look_at_drag_window, &seen);
      // The remaining checks make sense only if a drag began, so a failure here ends the test.
      ASSERT_TRUE (result.started);
      EXPECT_TRUE (result.over_target);
      EXPECT_TRUE (result.ended);

      EXPECT_TRUE (seen.seen) << "a swatch of the colour is the drag icon";
      EXPECT_EQ (seen.width, 32);
      EXPECT_EQ (seen.height, 32);
      EXPECT_EQ (g_object_get_data (G_OBJECT (first_->priv->drawing_area),
                                    VESK_DND_COLOR_DRAG_WINDOW_KEY),
                 nullptr)
        << "the drag window goes with the drag";

      EXPECT_EQ (colour_of (second_), c);
      // The source keeps its colour although the drag also offers GDK_ACTION_MOVE.
      EXPECT_EQ (colour_of (first_), c);
      EXPECT_EQ (panel_pixel (top_.widget (), second_), rgb (c));
    }
}

// Drops that do not hold a colour: a foreign programme can send anything.
TEST_F (TwoSwatches, RefusedDrops)
{
  show ();
  GtkWidget *panel = second_->priv->drawing_area;
  // A bare context stands in for a real drag: the signal needs one as an argument, but no drag
  // protocol runs here.
  GdkDragContext *context = GDK_DRAG_CONTEXT (g_object_new (GDK_TYPE_DRAG_CONTEXT, nullptr));
  const GdkAtom colour_type = gdk_atom_intern_static_string ("application/x-color");

  struct Case
  {
    const char *what;
    gint format;
    gint length;   // negative: the drop brought no data
    bool warned;
  };
  // A valid drop is four 16-bit values, that is format 16 and 8 bytes. The first four cases break
  // either the format or the length and must warn; a drop without data is refused silently.
  const Case cases[] = {
    { "format 8", 8, 8, true },
    { "six bytes", 16, 6, true },
    { "ten bytes", 16, 10, true },
    { "format 32", 32, 8, true },
    { "no data", 16, -1, false },
  };
  // Five values make the ten bytes of the longest case readable. Had any of these drops been
  // accepted, the swatch would have turned from black to white.
  const guint16 values[5] = { 65535, 65535, 65535, 65535, 65535 };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      GtkSelectionData selection {};
      selection.target = colour_type;
      // GTK marks a selection without data by a negative length, and the last case keeps this
      // value.
      selection.length = -1;
      if (c.length >= 0)
        gtk_selection_data_set (&selection, colour_type, c.format,
                                reinterpret_cast<const guchar *> (values), c.length);

      vesk_test::LogCapture log;
      // Emitting the signal directly reaches the drop handler with data that a real drag from a
      // swatch would not produce. The last two arguments are cast because the signal collects them
      // as unsigned integers.
      g_signal_emit_by_name (panel, "drag_data_received", context, 1, 1, &selection,
                             guint (VESK_DND_TYPE_COLOR), guint (GDK_CURRENT_TIME));
      EXPECT_EQ (log.contains ("Received invalid color data\n"), c.warned);
      EXPECT_EQ (log.messages ().size (), c.warned ? 1u : 0u);
      EXPECT_EQ (colour_of (second_), (Colour{ 0, 0, 0 }));
      // gtk_selection_data_set made its own copy of the bytes, which belongs to this stack record.
      // In the case without data the pointer is null, which g_free accepts.
      g_free (selection.data);
    }

  // Well-formed data arrives.
  GtkSelectionData selection {};
  selection.target = colour_type;
  // Values are divided by 255 and limited: 510 gives 2, 254 gives 0, and 65535 gives 257, which
  // becomes 255 instead of wrapping to 1. The fourth value has no part in the expected colour.
  const guint16 grey[4] = { 510, 65535, 254, 0 };
  gtk_selection_data_set (&selection, colour_type, 16, reinterpret_cast<const guchar *> (grey), 8);
  g_signal_emit_by_name (panel, "drag_data_received", context, 1, 1, &selection,
                         guint (VESK_DND_TYPE_COLOR), guint (GDK_CURRENT_TIME));
  EXPECT_EQ (colour_of (second_), (Colour{ 2, 255, 0 }));
  g_free (selection.data);

  g_object_unref (context);
}

// A freed swatch leaves its panel to the owner: events that still reach
// the panel do not reach the record.
TEST (ColorSwatch, FreedBeforeItsWidgets)
{
  widget_test::Toplevel top;
  ColorSwatch *swatch = color_swatch_new (nullptr, 10, 10);
  // Fetched now, because the swatch record cannot be read once it is freed.
  GtkWidget *panel = swatch->priv->drawing_area;
  gtk_container_add (GTK_CONTAINER (top.widget ()), swatch->widget);
  top.show_and_wait ();

  color_swatch_free (swatch);
  // With this pointer cleared, handlers still connected to the panel find no record. The clicks
  // and the redraw below check nothing further; they only have to run without touching freed
  // memory.
  EXPECT_EQ (g_object_get_data (G_OBJECT (panel), "user_data"), nullptr);
  put_button (panel->window, GDK_BUTTON_PRESS);
  put_button (panel->window, GDK_BUTTON_RELEASE);
  gtk_widget_queue_draw (panel);
  widget_test::process_events ();

  // And the other order: widgets first, then the record.
  ColorSwatch *other = color_swatch_new (nullptr, 10, 10);
  // Turns the floating reference into one held by the test, so the widget's memory stays valid
  // through the destroy until the unref.
  g_object_ref_sink (other->widget);
  gtk_widget_destroy (other->widget);
  g_object_unref (other->widget);
  // Destroying the panel resets the record's pointer to it, so the free that follows does not
  // reach for a dead widget.
  EXPECT_EQ (other->priv->drawing_area, nullptr);
  color_swatch_free (other);
}

} // namespace
