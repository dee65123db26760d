// The colour dialogs on a real X display: values typed and slid, previews
// through the image map, "OK" as one undo step and "Cancel" restoring.

#include "colour/brightness_contrast.h"
#include "colour/color_balance.h"
#include "colour/color_dialog.h"
#include "colour/curves.h"
#include "colour/desaturate.h"
#include "colour/equalize.h"
#include "colour/histogram_tool.h"
#include "colour/hue_saturation.h"
#include "colour/invert.h"
#include "colour/levels.h"
#include "colour/posterize.h"
#include "colour/threshold.h"
#include "colour/image_map.h"
#include "display/vdisplay.h"
#include "model/undo.h"
#include "tools/tools.h"

#include "model/image_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace image_test;

gboolean count_step (const char *, void *data)
{
  ++*static_cast<int *> (data);
  return FALSE;
}

// The layer has one colour throughout, so a single pixel tells the outcome of an operation. The
// dialogs are reached through global functions and can outlive a test, which is why several tests
// put changed settings back at their end.
class ColourDialogs : public ImageTest
{
protected:
  void SetUp () override
  {
    // A skip leaves display_ null, which g_free in TearDown accepts.
    if (!gdk_display_get_default ())
      GTEST_SKIP () << "no X display";
    ImageTest::SetUp ();
    img_ = image (40, 30, RGB);
    layer_ = add_layer (img_, 40, 30, RGBA_IMAGE, "Layer", { 0, 64, 255, 77 });
    // Drops the steps left by building the image, so that undo_steps () counts only what a dialog
    // adds.
    undo_free (img_);
    // Only the image is filled in; everything else in the display stays zero.
    display_ = g_new0 (VDisplay, 1);
    display_->image = img_;
  }

  void TearDown () override
  {
    g_free (display_);
    ImageTest::TearDown ();
  }

  static void settle ()
  {
    // Previews are worked from the main loop, so tests settle before they read pixels. The bound
    // keeps a source that is always ready from hanging the run.
    for (int i = 0; i < 10000 && g_main_context_iteration (nullptr, FALSE); i++)
      ;
  }

  int undo_steps ()
  {
    // Walks the stack without popping anything, so a test may count and still undo afterwards.
    int n = 0;
    undo_map_over_undo_stack (img_, count_step, &n);
    return n;
  }

  static void type (GtkWidget *entry, const char *text)
  {
    // Setting the text makes GTK emit "changed", so the dialog's handler runs as it does for a
    // typed value.
    gtk_entry_set_text (GTK_ENTRY (entry), text);
  }

  VeskImage *img_ = nullptr;
  VeskLayer *layer_ = nullptr;
  VDisplay *display_ = nullptr;
};

TEST_F (ColourDialogs, BrightnessContrastEntriesScalesPreviewAndCommit)
{
  brightness_contrast_initialize (display_);
  BrightnessContrastDialog *bc = brightness_contrast_dialog ();
  ASSERT_NE (bc, nullptr);
  ASSERT_NE (bc->image_map, nullptr);

  // The value and the scale are limited to 127, but the entry keeps the typed "200"; rewriting it
  // would disturb someone still typing.
  type (bc->brightness_entry, "200");
  EXPECT_EQ (bc->brightness, 127);
  EXPECT_EQ (gtk_adjustment_get_value (bc->brightness_adjustment), 127);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (bc->brightness_entry)), "200");
  // The fraction is cut off toward zero, giving -12 and not the rounded -13.
  type (bc->brightness_entry, "-12.9");
  EXPECT_EQ (bc->brightness, -12);

  // Brightness -127: 0 → 0, 64 → 32, 255 → 128; alpha kept.
  gtk_adjustment_set_value (bc->brightness_adjustment, -127);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (bc->brightness_entry)), "-127");
  settle ();
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 32, 128, 77 }));
  brightness_contrast_ok_clicked (nullptr, bc);
  EXPECT_EQ (bc->image_map, nullptr);
  EXPECT_FALSE (gtk_widget_get_visible (bc->shell));
  EXPECT_EQ (undo_steps (), 1);
  // One pop brings the first colour back, so the previews and the commit together form a single
  // step.
  ASSERT_TRUE (undo_pop (img_));
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));
}

TEST_F (ColourDialogs, BrightnessContrastCancelAndPreviewOff)
{
  brightness_contrast_initialize (display_);
  BrightnessContrastDialog *bc = brightness_contrast_dialog ();
  EXPECT_EQ (bc->brightness, 0);   // reset by every initialise
  gtk_adjustment_set_value (bc->brightness_adjustment, 127);
  settle ();
  // Brightness 127 lifts a channel of 0 to 127, so the preview is visibly at work before "Cancel"
  // takes it back.
  EXPECT_EQ (pixel (D (layer_), 5, 5)[0], 127);
  brightness_contrast_cancel_clicked (nullptr, bc);
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));
  EXPECT_EQ (undo_steps (), 0);

  // With the preview off nothing changes until "OK" works the whole area.
  brightness_contrast_initialize (display_);
  // The field is set directly, without the check button, so no toggle handler runs.
  bc->preview = FALSE;
  gtk_adjustment_set_value (bc->contrast_adjustment, -127);
  settle ();
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));
  brightness_contrast_ok_clicked (nullptr, bc);
  // The lowest contrast flattens each colour channel to the middle value 128, while alpha keeps
  // its 77.
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 128, 128, 128, 77 }));
  EXPECT_EQ (undo_steps (), 1);
  // The dialog survives this test, and later ones expect the preview to be on.
  bc->preview = TRUE;
}

} // namespace

namespace {

TEST_F (ColourDialogs, PosterizeKeepsItsLevelsAndPreviewsAtOnce)
{
  Tool *tool = posterize_tool_new ();
  PosterizeDialog *pd = posterize_dialog ();
  ASSERT_NE (pd, nullptr);
  posterize_initialize (display_);
  // Values outside 2..256 are limited while the text stays as typed: 1 counts as 2 here, and 300
  // counts as 256 further down.
  type (pd->levels_entry, "1");
  EXPECT_EQ (pd->levels, 2);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (pd->levels_entry)), "1");
  settle ();
  // Two levels leave only 0 and 255, and 64 lies nearer to 0.
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 0, 255, 77 }));
  type (pd->levels_entry, "300");
  EXPECT_EQ (pd->levels, 256);
  settle ();
  // With 256 levels each byte value is a level of its own, so the layer looks untouched.
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));
  type (pd->levels_entry, "3");
  // Cancelling takes back the pixels but not the setting, which the reopened dialog relies on.
  posterize_cancel_clicked (nullptr, pd);
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));

  // Reopened: the three levels are kept and shown at once.
  posterize_initialize (display_);
  settle ();
  // Three levels lie at 0, 127.5 and 255. Since 64 × 2 / 255 is 0.502, it rounds to the middle
  // one, which is stored as 128.
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 128, 255, 77 }));
  // Halting the tool with a preview showing acts like "Cancel": the image map goes, the pixels
  // return and no undo step is left.
  posterize_tool_control (tool, HALT, display_);
  EXPECT_EQ (pd->image_map, nullptr);
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));
  EXPECT_EQ (undo_steps (), 0);
  g_free (tool);
}

TEST_F (ColourDialogs, ThresholdEntriesBoundEachOther)
{
  Tool *tool = threshold_tool_new ();
  ThresholdDialog *td = threshold_dialog ();
  threshold_initialize (display_);
  EXPECT_TRUE (td->color);
  // Each entry is held within 0..255 and also against the other threshold. 300 becomes 255; with
  // low at 60, a high of 10 becomes 60, so the range never turns inside out.
  type (td->high_threshold_entry, "300");
  EXPECT_EQ (td->high_threshold, 255);
  type (td->low_threshold_entry, "999");
  EXPECT_EQ (td->low_threshold, 255);
  type (td->low_threshold_entry, "60");
  type (td->high_threshold_entry, "10");
  EXPECT_EQ (td->high_threshold, 60);
  settle ();
  // max (0, 64, 255) = 255 lies outside 60..60.
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 0, 0, 77 }));
  threshold_ok_clicked (nullptr, td);
  EXPECT_EQ (undo_steps (), 1);
  // These settings outlive the test, so it leaves behind the range 127..255.
  td->low_threshold = 127;
  td->high_threshold = 255;
  g_free (tool);
}

TEST_F (ColourDialogs, ColorBalanceRangesShowTheirOwnLevels)
{
  VeskImage *grey = image (4, 4, GRAY);
  add_layer (grey, 4, 4, GRAY_IMAGE, "Grey", { 9 });
  // Empty braces zero the display, so only its image needs to be set.
  VDisplay grey_display {};
  grey_display.image = grey;
  vesk_test::LogCapture log;
  color_balance_initialize (&grey_display);
  EXPECT_TRUE (log.contains ("Color balance operates only on RGB color drawables."));

  color_balance_initialize (display_);
  ColorBalanceDialog *cb = color_balance_dialog ();
  ASSERT_NE (cb, nullptr);
  cb->preserve_luminosity = FALSE;
  // An entry writes into the slot of the current range. The mode changes between the two edits, so
  // 100 lands in SHADOWS and -50 in HIGHLIGHTS.
  type (cb->cyan_red_entry, "100");
  cb->application_mode = HIGHLIGHTS;
  type (cb->cyan_red_entry, "-50");
  EXPECT_EQ (cb->cyan_red[SHADOWS], 100);
  EXPECT_EQ (cb->cyan_red[HIGHLIGHTS], -50);
  cb->application_mode = MIDTONES;
  // Assigning application_mode does not touch the widgets; this call copies the 0 of MIDTONES into
  // the entry and the scale.
  color_balance_update (cb, CB_ALL);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (cb->cyan_red_entry)), "0");
  EXPECT_EQ (gtk_adjustment_get_value (cb->cyan_red_adjustment), 0);
  settle ();
  color_balance_cancel_clicked (nullptr, cb);
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));
  // Both settings are put back for whichever test opens the dialog next.
  cb->preserve_luminosity = TRUE;
  cb->application_mode = SHADOWS;
}

TEST_F (ColourDialogs, HueSaturationMasterSaturationGreys)
{
  hue_saturation_initialize (display_);
  HueSaturationDialog *hs = hue_saturation_dialog ();
  ASSERT_NE (hs, nullptr);
  gtk_adjustment_set_value (hs->saturation_adjustment, -100);
  EXPECT_EQ (hs->saturation[ALL_HUES], -100);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (hs->saturation_entry)), "-100");
  settle ();
  // At saturation -100 the three colour channels must be equal. The test leaves open which grey
  // they share, but alpha has to stay 77.
  auto p = pixel (D (layer_), 5, 5);
  EXPECT_EQ (p[0], p[1]);
  EXPECT_EQ (p[1], p[2]);
  EXPECT_EQ (p[3], 77);
  // Freeing the dialog while a preview is showing must also put the pixels back, as "Cancel" does.
  hue_saturation_free ();
  EXPECT_EQ (hue_saturation_dialog (), nullptr);
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));
}

} // namespace

namespace {

TEST_F (ColourDialogs, HistogramToolShowsTheWholeRange)
{
  histogram_tool_initialize (display_);
  HistogramToolDialog *htd = histogram_tool_dialog ();
  ASSERT_NE (htd, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (htd->channel_menu));
  // Label 3 counts the pixels, 40 × 30 = 1200, and label 6 gives their share in percent. Label 0
  // reads 255.0 because the largest channel of each pixel is 255.
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (htd->info_labels[3])), "  1200.0");
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (htd->info_labels[4])), "0..255");
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (htd->info_labels[6])), "100.00");
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (htd->info_labels[0])), "255.0");

  // A range of a single value is shown as one number. No pixel has 64 as its largest channel, so
  // the count drops to 0.
  histogram_tool_histogram_range (nullptr, 64, 64, htd);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (htd->info_labels[4])), "64");
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (htd->info_labels[5])), "     0.0");

  VeskImage *grey = image (4, 4, GRAY);
  add_layer (grey, 4, 4, GRAY_IMAGE, "Grey", { 9 });
  VDisplay grey_display {};
  grey_display.image = grey;
  histogram_tool_initialize (&grey_display);
  // A grey image has no colour channels to choose from, so the menu hides while the dialog itself
  // is reused.
  EXPECT_FALSE (gtk_widget_get_visible (htd->channel_menu));
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (htd->info_labels[2])), "9.0");
  histogram_tool_control (nullptr, HALT, &grey_display);
  EXPECT_FALSE (gtk_widget_get_visible (htd->shell));
}

} // namespace

namespace {

TEST_F (ColourDialogs, LevelsSpinsGammaAndCommit)
{
  levels_initialize (display_);
  LevelsDialog *ld = levels_dialog ();
  ASSERT_NE (ld, nullptr);
  // The order matters: the high input must stand at 100 first, so that the 200 that follows has a
  // limit to run into.
  gtk_adjustment_set_value (ld->high_input_adjustment, 100);
  gtk_adjustment_set_value (ld->low_input_adjustment, 200);
  // The low input cannot pass the high one.
  EXPECT_EQ (ld->low_input[0], 100);
  EXPECT_EQ (gtk_adjustment_get_value (ld->low_input_adjustment), 100);
  settle ();
  // With both inputs at 100 the range has no width: 64 lies below it and becomes 0, while 255 lies
  // above it and stays 255.
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 0, 255, 77 }));

  // Gamma is kept within 0.1 and 10. 12 is cut to 10, and "x" holds no number, so it ends at the
  // lower limit.
  gtk_entry_set_text (GTK_ENTRY (ld->gamma_entry), "12");
  EXPECT_EQ (ld->gamma[0], 10.0);
  gtk_entry_set_text (GTK_ENTRY (ld->gamma_entry), "x");
  EXPECT_EQ (ld->gamma[0], 0.1);

  levels_cancel_clicked (nullptr, ld);
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));
  EXPECT_EQ (undo_steps (), 0);

  // Reopened: every slot is back at its defaults.
  levels_initialize (display_);
  EXPECT_EQ (ld->low_input[0], 0);
  EXPECT_EQ (ld->gamma[0], 1.0);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (ld->gamma_entry)), "1.00");
  // Leaves a change uncommitted, so that levels_free () has an open dialog to cancel.
  gtk_adjustment_set_value (ld->high_output_adjustment, 0);
  levels_free ();
  EXPECT_EQ (levels_dialog (), nullptr);
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));
}

} // namespace

namespace {

// Hands the graph an event directly, without the pointer. x and y are positions inside the plot,
// and the 3 added here is taken off again by the graph, so a press at 54 sets a point at 54. y
// runs downward, which is why callers pass 255 minus the curve value.
void graph_event (GtkWidget *graph, GdkEventType type, int x, int y, guint state = 0)
{
  GdkEvent *event = gdk_event_new (type);
  // gdk_event_free releases the event's window, so the event needs a reference of its own.
  event->any.window = GDK_WINDOW (g_object_ref (graph->window));
  if (type == GDK_MOTION_NOTIFY)
    {
      event->motion.x = x + 3;
      event->motion.y = y + 3;
      event->motion.state = state;
    }
  else
    {
      event->button.x = x + 3;
      event->button.y = y + 3;
      event->button.button = 1;
    }
  gtk_widget_event (graph, event);
  gdk_event_free (event);
}

TEST_F (ColourDialogs, CurvesGraphPointsAndFreeHand)
{
  curves_initialize (display_);
  CurvesDialog *cd = curves_dialog ();
  ASSERT_NE (cd, nullptr);
  settle ();
  // Events can be sent only once the graph has its window, hence the settling before this.
  ASSERT_NE (cd->graph->window, nullptr);

  // A click farther than 8 from every point goes to slot (x + 8) / 16 and
  // replaces what that slot held.
  cd->points[0][3][0] = 40;
  cd->points[0][3][1] = 40;
  // The planted point at 40 is 14 away from 54, too far to be grabbed, and (54 + 8) / 16 is 3 in
  // whole numbers, so the click takes over slot 3.
  graph_event (cd->graph, GDK_BUTTON_PRESS, 54, 255 - 100);
  graph_event (cd->graph, GDK_BUTTON_RELEASE, 54, 255 - 100);
  EXPECT_EQ (cd->points[0][3][0], 54);
  EXPECT_EQ (cd->points[0][3][1], 100);
  EXPECT_NEAR (cd->curve[0][54], 100, 1);
  settle ();
  // The layer's green is 64, so its preview must match entry 64 of the curve.
  EXPECT_NEAR (pixel (D (layer_), 5, 5)[1], cd->curve[0][64], 1);

  // Dragged left past its left neighbour (0, 0), a point disappears.
  graph_event (cd->graph, GDK_BUTTON_PRESS, 54, 255 - 100);
  graph_event (cd->graph, GDK_MOTION_NOTIFY, 0, 255 - 100, GDK_BUTTON1_MASK);
  // An x of -1 marks a slot as empty.
  EXPECT_EQ (cd->points[0][3][0], -1);
  graph_event (cd->graph, GDK_BUTTON_RELEASE, 0, 255 - 100);

  // Free hand: a drag from x 10 to x 5 fills 5..10 with the line.
  cd->curve_type = GFREE;
  graph_event (cd->graph, GDK_BUTTON_PRESS, 10, 255 - 200);
  graph_event (cd->graph, GDK_MOTION_NOTIFY, 5, 255 - 100, GDK_BUTTON1_MASK);
  graph_event (cd->graph, GDK_BUTTON_RELEASE, 5, 255 - 100);
  EXPECT_EQ (cd->curve[0][5], 100);
  EXPECT_EQ (cd->curve[0][10], 200);
  // Worked with y running downward, the line goes from (5, 155) to (10, 55). At x 8 that is 155 +
  // 3 × (-100) / 5 = 95, so the curve holds 255 - 95 = 160.
  EXPECT_EQ (cd->curve[0][8], 255 - (155 + (8 - 5) * (55 - 155) / 5));
  cd->curve_type = SMOOTH;

  curves_cancel_clicked (nullptr, cd);
  EXPECT_EQ (pixel (D (layer_), 5, 5), (std::vector<guchar> { 0, 64, 255, 77 }));
  curves_free ();
  EXPECT_EQ (curves_dialog (), nullptr);
}

} // namespace

namespace {

// Wraps a function that takes a display into one that takes an image, so the dialogs fit the same
// table as image_desaturate, image_invert and image_equalize.
template <void (*initialize) (VDisplay *)>
void initialize_on (VeskImage *image)
{
  VDisplay display {};
  display.image = image;
  initialize (&display);
}

// Each tool and operation refuses, with its own message, the drawables it
// does not take and changes nothing; an image without a drawable is passed
// over without a word.
TEST_F (ColourDialogs, EachToolRefusesTheDrawablesItDoesNotTake)
{
  // Grey is the wrong kind for the tools that need RGB; indexed is the wrong kind for those that
  // take grey as well. The last image has no layer at all.
  VeskImage *grey = image (4, 4, GRAY);
  VeskLayer *grey_layer = add_layer (grey, 4, 4, GRAY_IMAGE, "Grey", { 9 });
  VeskImage *indexed = image (4, 4, INDEXED);
  VeskLayer *indexed_layer = add_layer (indexed, 4, 4, INDEXED_IMAGE, "Indexed", { 1 });
  VeskImage *empty = image (4, 4, RGB);
  struct Case
  {
    void (*run) (VeskImage *);
    bool rgb_only;
    const char *refusal;
  };
  static const Case cases[] = {
    { initialize_on<brightness_contrast_initialize>, false,
      "Brightness-Contrast does not operate on indexed drawables." },
    { initialize_on<color_balance_initialize>, true,
      "Color balance operates only on RGB color drawables." },
    { initialize_on<curves_initialize>, false, "Curves for indexed drawables cannot be adjusted." },
    { initialize_on<histogram_tool_initialize>, false,
      "Histogram does not operate on indexed drawables." },
    { initialize_on<hue_saturation_initialize>, true,
      "Hue-Saturation operates only on RGB color drawables." },
    { initialize_on<levels_initialize>, false, "Levels for indexed drawables cannot be adjusted." },
    { initialize_on<posterize_initialize>, false,
      "Posterize does not operate on indexed drawables." },
    { initialize_on<threshold_initialize>, false,
      "Threshold does not operate on indexed drawables." },
    { image_desaturate, true, "Desaturate operates only on RGB color drawables." },
    { image_invert, false, "Invert does not operate on indexed drawables." },
    { image_equalize, false, "Equalize does not operate on indexed drawables." },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.refusal);
      vesk_test::LogCapture log;
      c.run (c.rgb_only ? grey : indexed);
      // Exactly one message is allowed, so a tool that refuses twice fails as well.
      EXPECT_EQ (log.messages ().size (), 1u);
      EXPECT_TRUE (log.contains (c.refusal));
      log.clear ();
      c.run (empty);
      EXPECT_TRUE (log.messages ().empty ());
    }
  // Work queued by a tool that should have refused would change pixels only now, so the loop runs
  // before they are read.
  settle ();
  EXPECT_EQ (pixel (D (grey_layer), 1, 1), (std::vector<guchar> { 9 }));
  EXPECT_EQ (pixel (D (indexed_layer), 1, 1), (std::vector<guchar> { 1 }));
}

// Searches the widget tree depth first and answers the first check button with that label, or
// null.
GtkWidget *find_check_button (GtkWidget *widget, const char *label)
{
  if (GTK_IS_CHECK_BUTTON (widget))
    {
      // A button may hold no child or something other than a label; GTK_IS_LABEL is false for
      // both, null included.
      GtkWidget *child = gtk_bin_get_child (GTK_BIN (widget));
      if (GTK_IS_LABEL (child) && g_str_equal (gtk_label_get_text (GTK_LABEL (child)), label))
        return widget;
    }
  if (!GTK_IS_CONTAINER (widget))
    return nullptr;
  GList *children = gtk_container_get_children (GTK_CONTAINER (widget));
  GtkWidget *found = nullptr;
  for (GList *l = children; l && !found; l = l->next)
    found = find_check_button (static_cast<GtkWidget *> (l->data), label);
  // The list returned by GTK belongs to the caller, but the widgets in it do not, so only its
  // cells are freed.
  g_list_free (children);
  return found;
}

// Plays the part of a window manager asking the window to close. A TRUE answer means that a
// handler dealt with the request, which is what stops GTK from destroying the window by default.
gboolean send_delete (GtkWidget *window)
{
  GdkEvent *event = gdk_event_new (GDK_DELETE);
  event->any.window = GDK_WINDOW (g_object_ref (window->window));
  gboolean handled = gtk_widget_event (window, event);
  gdk_event_free (event);
  return handled;
}

// "Preview" turned off holds the image as it is, turned on shows the values
// at once; closing the window cancels like "Cancel" and keeps the window.
TEST_F (ColourDialogs, PreviewToggleAndClosingTheWindow)
{
  const std::vector<guchar> original { 0, 64, 255, 77 };
  struct Case
  {
    const char *name;
    GtkWidget *(*open) (VDisplay *);
    void (*change) ();
    std::vector<guchar> changed;
    // Answers the address of the dialog's field, so that the test can read it again after the
    // window has closed.
    ImageMap **(*image_map) ();
  };
  // The expected colours start from 0, 64, 255. Brightness 127 moves a channel 127/255 of the way
  // to 255, so 64 gains 95 and becomes 159. Two levels leave 0 and 255, and a threshold of 0..255
  // takes in every pixel, which turns it white.
  static const Case cases[] = {
    { "brightness-contrast",
      [] (VDisplay *d) {
        brightness_contrast_initialize (d);
        return brightness_contrast_dialog ()->shell;
      },
      [] { gtk_adjustment_set_value (brightness_contrast_dialog ()->brightness_adjustment, 127); },
      { 127, 159, 255, 77 }, [] { return &brightness_contrast_dialog ()->image_map; } },
    { "posterize",
      [] (VDisplay *d) {
        posterize_initialize (d);
        return posterize_dialog ()->shell;
      },
      [] { gtk_entry_set_text (GTK_ENTRY (posterize_dialog ()->levels_entry), "2"); },
      { 0, 0, 255, 77 }, [] { return &posterize_dialog ()->image_map; } },
    { "threshold",
      [] (VDisplay *d) {
        threshold_initialize (d);
        return threshold_dialog ()->shell;
      },
      [] { gtk_entry_set_text (GTK_ENTRY (threshold_dialog ()->low_threshold_entry), "0"); },
      { 255, 255, 255, 77 }, [] { return &threshold_dialog ()->image_map; } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      GtkWidget *shell = c.open (display_);
      settle ();
      GtkWidget *preview = find_check_button (shell, "Preview");
      ASSERT_NE (preview, nullptr);
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (preview), FALSE);
      // Read only now and not taken from the starting colour, because posterize and threshold may
      // have drawn their preview as soon as they opened.
      const std::vector<guchar> held = pixel (D (layer_), 5, 5);
      c.change ();
      settle ();
      EXPECT_EQ (pixel (D (layer_), 5, 5), held);
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (preview), TRUE);
      settle ();
      EXPECT_EQ (pixel (D (layer_), 5, 5), c.changed);

      EXPECT_TRUE (send_delete (shell));
      // The shell must outlive the close, because the dialogs are hidden and shown again, not
      // rebuilt.
      EXPECT_TRUE (GTK_IS_WINDOW (shell));
      EXPECT_FALSE (gtk_widget_get_visible (shell));
      EXPECT_EQ (*c.image_map (), nullptr);
      EXPECT_EQ (pixel (D (layer_), 5, 5), original);
      EXPECT_EQ (undo_steps (), 0);
    }
  // Both dialogs keep their values after closing, so field and entry text are put back together;
  // otherwise a later test would find them disagreeing.
  posterize_dialog ()->levels = 3;
  color_entry_set_text (posterize_dialog ()->levels_entry, "3", posterize_dialog ());
  threshold_dialog ()->low_threshold = 127;
  color_entry_set_text (threshold_dialog ()->low_threshold_entry, "127", threshold_dialog ());
}

} // namespace
