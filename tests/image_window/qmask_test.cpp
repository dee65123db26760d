// Quick mask: the selection into the channel "Qmask" and back, one undo
// step each, the buttons following the image, and the attributes dialog.

#include "display_support.h"

#include "display/qmask.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/undo.h"
#include "model/vimage_mask.h"

using namespace display_test;

namespace {

// Switches the quick mask on and off and follows the selection as it moves into a channel and
// back. The tests call qmask_activate and qmask_deactivate directly with a null widget, then look
// at three things that must agree: quick_mask_on, the channel found by qmask, and the selection
// mask. The dialog tests open it with qmask_query, find it among the toplevel windows by its title
// and reach its buttons and adjustment through the data attached to it.
class QmaskTest : public DisplayTest
{
protected:
  VeskChannel *qmask (VeskImage *img) { return vesk_image_get_channel_by_name (img, "Qmask"); }

  // Returns null when no window has the title, which the tests also use to see that the dialog is
  // gone. The list belongs to the caller but the windows in it do not, so only the list is freed.
  GtkWidget *find_dialog (const char *title)
  {
    GList *toplevels = gtk_window_list_toplevels ();
    GtkWidget *found = nullptr;
    for (GList *l = toplevels; l; l = l->next)
      if (g_strcmp0 (gtk_window_get_title (GTK_WINDOW (l->data)), title) == 0)
        found = GTK_WIDGET (l->data);
    g_list_free (toplevels);
    return found;
  }

  // Searches depth first and stops at the first horizontal scale; a widget that is no container
  // ends its branch.
  static GtkWidget *find_scale (GtkWidget *root)
  {
    if (GTK_IS_HSCALE (root))
      return root;
    if (!GTK_IS_CONTAINER (root))
      return nullptr;
    GtkWidget *found = nullptr;
    GList *children = gtk_container_get_children (GTK_CONTAINER (root));
    for (GList *l = children; l && !found; l = l->next)
      found = find_scale (GTK_WIDGET (l->data));
    g_list_free (children);
    return found;
  }
};

TEST_F (QmaskTest, AnEmptySelectionBecomesAnEmptyOverlayUndoableInOneStep)
{
  VeskImage *img = image (30, 20);
  VDisplay *d = display (img);
  qmask_activate (nullptr, d);
  EXPECT_TRUE (img->quick_mask_on);
  VeskChannel *channel = qmask (img);
  ASSERT_NE (channel, nullptr);
  // Half of 255 is 127.5, stored as the byte 127.
  EXPECT_EQ (channel_get_opacity (channel), 127);
  EXPECT_EQ (channel_get_color (channel)[0], 255);
  EXPECT_EQ (channel_value (channel, 0, 0), 0);
  EXPECT_EQ (channel_value (channel, 29, 19), 0);

  // A single undo has to take back both the state and the channel.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_FALSE (img->quick_mask_on);
  EXPECT_EQ (qmask (img), nullptr);
}

TEST_F (QmaskTest, TheSelectionTravelsIntoTheChannelAndBack)
{
  VeskImage *img = image (30, 20);
  VDisplay *d = display (img);
  channel_combine_rect (vesk_image_get_mask (img), REPLACE, 2, 3, 5, 5);

  qmask_activate (nullptr, d);
  VeskChannel *channel = qmask (img);
  ASSERT_NE (channel, nullptr);
  EXPECT_EQ (channel_value (channel, 3, 4), 255);
  EXPECT_EQ (channel_value (channel, 10, 10), 0);
  // The selection moved rather than being copied, so nothing stays selected while the channel
  // holds it.
  EXPECT_TRUE (vimage_mask_is_empty (img));

  qmask_deactivate (nullptr, d);
  EXPECT_FALSE (img->quick_mask_on);
  EXPECT_EQ (qmask (img), nullptr);
  EXPECT_EQ (vimage_mask_value (img, 3, 4), 255);
  EXPECT_EQ (vimage_mask_value (img, 10, 10), 0);
}

TEST_F (QmaskTest, AnExistingQmaskChannelOnlySwitchesTheStateOn)
{
  VeskImage *img = image (10, 10);
  VDisplay *d = display (img);
  const guchar red[3] = { 255, 0, 0 };
  VeskChannel *loaded = channel_new (img, 10, 10, "Qmask", 127, red);
  vesk_image_add_channel (img, loaded, 0);
  channel_combine_rect (loaded, REPLACE, 0, 0, 4, 4);
  // Counted after the loaded channel was added, so a second "Qmask" channel made by the activation
  // would show up as one more.
  const int channels = int (g_slist_length (img->channels));

  qmask_activate (nullptr, d);
  EXPECT_TRUE (img->quick_mask_on);
  EXPECT_EQ (int (g_slist_length (img->channels)), channels);
  EXPECT_EQ (qmask (img), loaded);

  qmask_deactivate (nullptr, d);
  EXPECT_EQ (qmask (img), nullptr);
  EXPECT_EQ (vimage_mask_value (img, 1, 1), 255);
}

TEST_F (QmaskTest, ButtonsFollowTheImageWithoutRunningTheirHandlers)
{
  VeskImage *img = image (10, 10);
  VDisplay *d = display (img);
  // The state is set directly, without activation, so the image has no "Qmask" channel at this
  // point.
  img->quick_mask_on = TRUE;
  qmask_buttons_update (d);
  EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (d->qmask_on_button)));
  EXPECT_FALSE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (d->qmask_off_button)));
  // Had the off button's handler run, the state would be off again.
  EXPECT_TRUE (img->quick_mask_on);
  // Activation creates the channel when there is none, so its absence shows that it did not run.
  EXPECT_EQ (qmask (img), nullptr);

  // The user's click does run them.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (d->qmask_off_button), TRUE);
  EXPECT_FALSE (img->quick_mask_on);
}

TEST_F (QmaskTest, TheDialogStoresTheOpacityAsTheNearestPercentOfItsByte)
{
  VeskImage *img = image (10, 10);
  VDisplay *d = display (img);
  qmask_activate (nullptr, d);
  // 80 differs from what the channel's byte 127 stands for, so a cancel that wrote anything back
  // would be noticed.
  img->quick_mask_opacity = 80.0;

  qmask_query (d);
  GtkWidget *dialog = find_dialog ("Edit Qmask Attributes");
  ASSERT_NE (dialog, nullptr);
  gtk_button_clicked (GTK_BUTTON (g_object_get_data (G_OBJECT (dialog), "cancel_button")));
  EXPECT_EQ (img->quick_mask_opacity, 80.0);
  EXPECT_EQ (find_dialog ("Edit Qmask Attributes"), nullptr);

  qmask_query (d);
  // The first dialog was closed by its cancel button, so the new one has to be looked up again.
  dialog = find_dialog ("Edit Qmask Attributes");
  ASSERT_NE (dialog, nullptr);
  gtk_adjustment_set_value (
    GTK_ADJUSTMENT (g_object_get_data (G_OBJECT (dialog), "opacity_adjustment")), 50.0);
  gtk_button_clicked (GTK_BUTTON (g_object_get_data (G_OBJECT (dialog), "ok_button")));
  // 50 % is the byte 127, which is 50 percent to the nearest.
  EXPECT_EQ (img->quick_mask_opacity, 50.0);
  // The channel already had that byte and colour: it is left as it is.
  EXPECT_EQ (channel_get_opacity (qmask (img)), 127);

  // OK without a change, again and again, keeps the opacity.
  for (int i = 0; i < 3; i++)
    {
      // Each round turns 50 into the byte 127 and back: 127 / 255 is 49.8 percent, rounded to 50.
      // Cutting it to 49 would give the byte 124 in the next round, then 48 percent, and the
      // opacity would sink with every OK.
      qmask_query (d);
      dialog = find_dialog ("Edit Qmask Attributes");
      ASSERT_NE (dialog, nullptr);
      gtk_button_clicked (GTK_BUTTON (g_object_get_data (G_OBJECT (dialog), "ok_button")));
    }
  EXPECT_EQ (img->quick_mask_opacity, 50.0);
  EXPECT_EQ (channel_get_opacity (qmask (img)), 127);
}

TEST_F (QmaskTest, TheDialogsOpacityScaleIsLongEnoughToPickAPercent)
{
  VeskImage *img = image (10, 10);
  VDisplay *d = display (img);
  qmask_query (d);
  GtkWidget *dialog = find_dialog ("Edit Qmask Attributes");
  ASSERT_NE (dialog, nullptr);
  GtkWidget *scale = find_scale (dialog);
  ASSERT_NE (scale, nullptr);
  // The allocation is read only after the scale is mapped, when the layout has given it its real
  // width.
  ASSERT_TRUE (display_test::wait_for ([scale] { return gtk_widget_get_mapped (scale); }));
  EXPECT_GE (scale->allocation.width, 150);
  // Closes the dialog without a change, so that no window with this title is left for a later
  // find_dialog.
  gtk_button_clicked (GTK_BUTTON (g_object_get_data (G_OBJECT (dialog), "cancel_button")));
}

} // namespace
