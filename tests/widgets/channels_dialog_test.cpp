// The Channels page: its rows against the image's components and saved
// channels, the sensitivity rules, the eyes, and the option dialogs.

#include "dialogs/channels_dialog.h"
#include "widget_test_support.h"

#include "app/menus.h"
#include "config/settings.h"
#include "display/image_render.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/image_enums.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using widget_test::translated;

namespace {

// Each test builds an image, shows it with channels_dialog_update, changes the model or sends the
// page an event, and then compares rows, buttons and model. After a change made through the model,
// channels_dialog_flush has to run before the page is read. The component rows come first and the
// saved channels follow, so in an RGB image r[0] to r[2] are red, green and blue and r[3] is the
// first saved channel.
class ChannelsPage : public testing::Test
{
protected:
  void SetUp () override
  {
    // preview_size is a global shared with other tests, so its value is kept for TearDown. The new
    // size has to be in place before render_setup runs.
    saved_preview_size_ = preview_size;
    preview_size = 32;
    // Pictures are drawn through the preview rows start-up makes for the
    // preview size.
    render_setup (transparency_type, transparency_size);
    static const MenuItemEntry entries[] = {
      { "<Channels>/New Channel", nullptr, nullptr, nullptr },
      { "<Channels>/Raise Channel", nullptr, nullptr, nullptr },
      { "<Channels>/Lower Channel", nullptr, nullptr, nullptr },
      { "<Channels>/Duplicate Channel", nullptr, nullptr, nullptr },
      { "<Channels>/Channel to Selection", nullptr, nullptr, nullptr },
      { "<Channels>/Add to Selection", nullptr, nullptr, nullptr },
      { "<Channels>/Subtract From Selection", nullptr, nullptr, nullptr },
      { "<Channels>/Intersect With Selection", nullptr, nullptr, nullptr },
      { "<Channels>/Delete Channel", nullptr, nullptr, nullptr },
    };
    // The tests read the page's button rules back through menus_find_item, so the entries must
    // exist under exactly these paths.
    menus_create_items (entries, G_N_ELEMENTS (entries));
    gtk_container_add (GTK_CONTAINER (window_.widget ()), channels_dialog_create ());
    // The page has to be on screen before a test runs, because the simulated clicks need the rows'
    // windows and allocations.
    window_.show_and_wait ();
  }
  void TearDown () override
  {
    // The page goes first, while the images it may still be showing are alive. The size is
    // restored before render_setup, so that the preview rows match it again for the next test.
    channels_dialog_free ();
    for (VeskImage *image : images_)
      g_object_unref (image);
    preview_size = saved_preview_size_;
    render_setup (transparency_type, transparency_size);
  }

  // The fixture owns the image returned and releases it in TearDown, so a test must not unref it.
  VeskImage *image (int base_type, int width = 40, int height = 20)
  {
    VeskImage *image = vesk_image_new (width, height, base_type);
    images_.push_back (image);
    return image;
  }
  // In these tests a channel added later stands above the earlier ones, and the expected row
  // orders rely on that. The opacity of 128 is what OptionDialogsKeepOpacities expects to get
  // back.
  VeskChannel *add_channel (VeskImage *image, const char *name)
  {
    const guchar black[3] = { 0, 0, 0 };
    VeskChannel *channel = channel_new (image, image->width, image->height, name, 128, black);
    vesk_image_add_channel (image, channel, -1);
    return channel;
  }

  // The vector is a snapshot: rows added later are missing from it, and its pointers are good only
  // as long as the page keeps those rows. Take a new one after a change that adds or removes rows.
  std::vector<ChannelWidget *> rows () const
  {
    std::vector<ChannelWidget *> out;
    for (GSList *l = channelsD->channel_widgets; l; l = l->next)
      out.push_back (static_cast<ChannelWidget *> (l->data));
    return out;
  }
  // This reads the page's own record of its rows, while list_labels reads the widgets. Comparing
  // both shows up a change that reached one and not the other.
  std::vector<std::string> labels () const
  {
    std::vector<std::string> out;
    for (ChannelWidget *cw : rows ())
      out.push_back (gtk_label_get_text (GTK_LABEL (cw->label)));
    return out;
  }
  // The rows in the list widget's own order, by label.
  std::vector<std::string> list_labels () const
  {
    std::vector<std::string> out;
    GList *children = gtk_container_get_children (GTK_CONTAINER (channelsD->channel_list));
    for (GList *l = children; l; l = l->next)
      {
        // Each list item leads back to its row through this object data. An item without it yields
        // "?", which makes the comparison fail instead of crashing.
        auto *cw = static_cast<ChannelWidget *> (g_object_get_data (G_OBJECT (l->data),
                                                                    "channel_widget"));
        out.push_back (cw ? gtk_label_get_text (GTK_LABEL (cw->label)) : "?");
      }
    // Only the list belongs to the caller; the child widgets stay with the container.
    g_list_free (children);
    return out;
  }
  static bool sensitive (ChannelWidget *cw) { return gtk_widget_is_sensitive (cw->list_item); }
  static bool selected (ChannelWidget *cw)
  {
    // A GTK widget has one state at a time, so an insensitive row reads as not selected whatever
    // the list thinks. Check selection on sensitive rows only.
    return gtk_widget_get_state (cw->list_item) == GTK_STATE_SELECTED;
  }
  // Hidden windows are passed over, so nullptr also means that a dialog has been closed. If
  // several visible windows share the title, the last one in the list is returned.
  static GtkWidget *top_level_of_title (const std::string &title)
  {
    GtkWidget *found = nullptr;
    GList *tops = gtk_window_list_toplevels ();
    for (GList *l = tops; l; l = l->next)
      {
        const char *t = gtk_window_get_title (GTK_WINDOW (l->data));
        if (t && title == t && gtk_widget_get_visible (GTK_WIDGET (l->data)))
          found = GTK_WIDGET (l->data);
      }
    g_list_free (tops);
    return found;
  }

  widget_test::Toplevel window_;
  std::vector<VeskImage *> images_;
  int saved_preview_size_ = 0;
};

// The three images are shown one after another on the same page, so each round also checks that no
// row of the previous image is left behind.
TEST_F (ChannelsPage, RowsFollowTheBaseType)
{
  struct Case
  {
    int base_type;
    std::vector<std::string> components;
  };
  const Case cases[] = {
    { RGB, { translated ("Red"), translated ("Green"), translated ("Blue") } },
    { GRAY, { translated ("Gray") } },
    { INDEXED, { translated ("Indexed") } },
  };
  for (const Case &c : cases)
    {
      VeskImage *im = image (c.base_type);
      add_channel (im, "lower");
      add_channel (im, "upper");
      channels_dialog_update (im);
      std::vector<std::string> expected = c.components;
      // "upper" was added last and so comes directly below the components.
      expected.push_back ("upper");
      expected.push_back ("lower");
      EXPECT_EQ (labels (), expected) << c.base_type;
      EXPECT_EQ (list_labels (), expected) << c.base_type;
      EXPECT_EQ (channelsD->num_components, int (c.components.size ()));
    }
  // 40 × 20 at preview size 32.
  EXPECT_EQ (channelsD->image_width, 32);
  // The longer side shrinks to 32 and the shorter one by the same factor: 20 × 32 / 40 = 16.
  EXPECT_EQ (channelsD->image_height, 16);
}

TEST_F (ChannelsPage, FlushAddsRemovesAndReordersRows)
{
  VeskImage *im = image (GRAY);
  VeskChannel *a = add_channel (im, "a");
  channels_dialog_update (im);
  // This flush settles the page, so that the later ones have only the change just made to pick up.
  channels_dialog_flush ();

  VeskChannel *b = add_channel (im, "b");
  channels_dialog_flush ();
  EXPECT_EQ (list_labels (), (std::vector<std::string> { translated ("Gray"), "b", "a" }));

  // From the order b, a, raising a by one step gives a, b. No row is added or removed, so this
  // covers pure reordering.
  vesk_image_raise_channel (im, a);
  channels_dialog_flush ();
  EXPECT_EQ (labels (), (std::vector<std::string> { translated ("Gray"), "a", "b" }));
  EXPECT_EQ (list_labels (), labels ());

  // b may be gone after this call and must not be used again.
  vesk_image_remove_channel (im, b);
  channels_dialog_flush ();
  EXPECT_EQ (list_labels (), (std::vector<std::string> { translated ("Gray"), "a" }));

  // Another size rebuilds every row.
  channels_dialog_update (im);
  // Showing the same image a second time leaves two rows, Gray and a, not four.
  EXPECT_EQ (rows ().size (), 2u);
}

// The rule is followed in both directions: the model selects the row, then deselecting the row
// clears the model. The snapshot r stays valid throughout because no row is added or removed.
TEST_F (ChannelsPage, ActiveChannelRulesRowsAndButtons)
{
  VeskImage *im = image (RGB);
  VeskChannel *channel = add_channel (im, "saved");
  channels_dialog_update (im);
  vesk_image_set_active_channel (im, channel);
  channels_dialog_flush ();

  const auto r = rows ();
  ASSERT_EQ (r.size (), 4u);
  for (int i = 0; i < 3; i++)
    EXPECT_FALSE (sensitive (r[i])) << "components wait while a saved channel is active";
  EXPECT_TRUE (sensitive (r[3]));
  EXPECT_TRUE (selected (r[3]));
  EXPECT_TRUE (menus_find_item ("<Channels>/Delete Channel")->sensitive);
  EXPECT_TRUE (menus_find_item ("<Channels>/Intersect With Selection")->sensitive);

  // Deselecting the row as the user would: the channel lets go.
  gtk_list_unselect_child (GTK_LIST (channelsD->channel_list), r[3]->list_item);
  // The list's signal clears the active channel at once, without a flush. The sensitivity of rows
  // and buttons, in contrast, is read only after the next flush.
  EXPECT_EQ (vesk_image_get_active_channel (im), nullptr);
  channels_dialog_flush ();
  for (int i = 0; i < 3; i++)
    EXPECT_TRUE (sensitive (r[i]));
  EXPECT_FALSE (menus_find_item ("<Channels>/Delete Channel")->sensitive);
  EXPECT_FALSE (menus_find_item ("<Channels>/Raise Channel")->sensitive);
  // New Channel needs no active channel, unlike Delete and Raise.
  EXPECT_TRUE (menus_find_item ("<Channels>/New Channel")->sensitive);

  // Components follow the image's active flags.
  vesk_image_set_component_active (im, GREEN_CHANNEL, FALSE);
  // Only the image's flag was changed, so the flush has to carry it to the row's selection. Green
  // is r[1]; r[0] shows that red is left alone.
  channels_dialog_flush ();
  EXPECT_TRUE (selected (r[0]));
  EXPECT_FALSE (selected (r[1]));
}

TEST_F (ChannelsPage, AFloatingSelectionLocksSavedChannels)
{
  VeskImage *im = image (RGB, 8, 8);
  VeskChannel *channel = add_channel (im, "saved");
  channels_dialog_update (im);
  // The image is given a bare pointer below, so the test holds a reference of its own for as long
  // as the field is set.
  VeskLayer *floating = layer_ref (layer_new (im, 4, 4, RGBA_IMAGE, "float", 255, 0));
  im->floating_sel = floating;
  vesk_image_set_active_channel (im, channel);
  channels_dialog_flush ();
  const auto r = rows ();
  // This is the reverse of ActiveChannelRulesRowsAndButtons: the components can be used and the
  // saved channel cannot.
  EXPECT_TRUE (sensitive (r[0]));
  EXPECT_FALSE (sensitive (r[3]));
  EXPECT_FALSE (menus_find_item ("<Channels>/New Channel")->sensitive);
  EXPECT_FALSE (menus_find_item ("<Channels>/Delete Channel")->sensitive);
  // Turning a channel into a selection stays possible, while adding and deleting channels do not.
  EXPECT_TRUE (menus_find_item ("<Channels>/Channel to Selection")->sensitive);
  // The field is cleared before the layer is released, so that the image does not keep a dangling
  // pointer until TearDown.
  im->floating_sel = nullptr;
  layer_unref (floating);
}

TEST_F (ChannelsPage, ClickTogglesComponents)
{
  VeskImage *im = image (RGB);
  channels_dialog_update (im);
  channels_dialog_flush ();
  const auto r = rows ();
  // The click is expected to toggle, so the test means something only if all three components
  // start out selected.
  ASSERT_TRUE (selected (r[0]) && selected (r[1]) && selected (r[2]));
  GtkAllocation a;
  // A label has no window of its own: gtk_widget_get_window returns the one it is drawn in, and
  // the allocation is relative to that. Adding a.x + 1 and a.y + 1 therefore lands just inside the
  // label.
  gtk_widget_get_allocation (r[1]->label, &a);
  widget_test::put_click (gtk_widget_get_window (r[1]->label), a.x + 1, a.y + 1);
  widget_test::process_events ();
  EXPECT_FALSE (vesk_image_get_component_active (im, GREEN_CHANNEL));
  EXPECT_TRUE (vesk_image_get_component_active (im, RED_CHANNEL))
    << "a plain click leaves the other components active";
  EXPECT_TRUE (vesk_image_get_component_active (im, BLUE_CHANNEL));
}

TEST_F (ChannelsPage, ShiftClickOnAnEyeShowsOnlyThatRow)
{
  VeskImage *im = image (RGB);
  VeskChannel *channel = add_channel (im, "saved");
  // The saved channel is made visible first, so that its disappearance below can only come from
  // the shift-click.
  VESK_DRAWABLE (channel)->visible = TRUE;
  channels_dialog_update (im);
  const auto r = rows ();

  widget_test::send_button_event (r[0]->eye_widget, GDK_BUTTON_PRESS, 1, GDK_SHIFT_MASK);
  widget_test::send_button_event (r[0]->eye_widget, GDK_BUTTON_RELEASE, 1, GDK_SHIFT_MASK);
  EXPECT_TRUE (vesk_image_get_component_visible (im, RED_CHANNEL));
  EXPECT_FALSE (vesk_image_get_component_visible (im, GREEN_CHANNEL));
  EXPECT_FALSE (vesk_image_get_component_visible (im, BLUE_CHANNEL));
  EXPECT_FALSE (VESK_DRAWABLE (channel)->visible);

  // Red is now the only visible row, and a shift-click on the eye of such a row brings all the
  // others back, the saved channel included.
  widget_test::send_button_event (r[0]->eye_widget, GDK_BUTTON_PRESS, 1, GDK_SHIFT_MASK);
  widget_test::send_button_event (r[0]->eye_widget, GDK_BUTTON_RELEASE, 1, GDK_SHIFT_MASK);
  EXPECT_TRUE (vesk_image_get_component_visible (im, GREEN_CHANNEL));
  EXPECT_TRUE (VESK_DRAWABLE (channel)->visible);

  // A plain click flips only its own row.
  widget_test::send_button_event (r[3]->eye_widget, GDK_BUTTON_PRESS, 1, 0);
  widget_test::send_button_event (r[3]->eye_widget, GDK_BUTTON_RELEASE, 1, 0);
  EXPECT_FALSE (VESK_DRAWABLE (channel)->visible);
  EXPECT_TRUE (vesk_image_get_component_visible (im, RED_CHANNEL));
}

TEST_F (ChannelsPage, OptionDialogsKeepOpacities)
{
  VeskImage *im = image (GRAY);
  channels_dialog_update (im);
  channels_dialog_new_channel_query (im);
  GtkWidget *dialog = top_level_of_title (translated ("New Channel Options"));
  ASSERT_NE (dialog, nullptr);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (widget_test::find_widget (dialog, GTK_TYPE_ENTRY))),
                translated ("New Channel").c_str ());
  gtk_button_clicked (GTK_BUTTON (widget_test::find_button (dialog, translated ("OK"))));
  ASSERT_NE (im->channels, nullptr);
  VeskChannel *made = static_cast<VeskChannel *> (im->channels->data);
  // Half of 255 is 127.5, which is stored as 127.
  EXPECT_EQ (made->opacity, 127);
  EXPECT_EQ (channel_get_name (made), translated ("New Channel"));
  EXPECT_TRUE (channel_is_empty (made));

  channels_dialog_flush ();
  VeskChannel *kept = add_channel (im, "kept");
  channels_dialog_flush ();
  // The row is looked up by its channel and not by position, since the channel made by the first
  // dialog has a row too.
  ChannelWidget *row = nullptr;
  for (ChannelWidget *cw : rows ())
    if (cw->channel == kept)
      row = cw;
  ASSERT_NE (row, nullptr);
  channels_dialog_edit_channel_query (row);
  dialog = top_level_of_title (translated ("Edit Channel Attributes"));
  ASSERT_NE (dialog, nullptr);
  gtk_entry_set_text (GTK_ENTRY (widget_test::find_widget (dialog, GTK_TYPE_ENTRY)), "renamed");
  gtk_button_clicked (GTK_BUTTON (widget_test::find_button (dialog, translated ("OK"))));
  // 128 / 2.55 is about 50.2. If the dialog cut that to 50 per cent, it would come back as 127.5
  // and the channel would change although nobody moved the slider.
  EXPECT_EQ (kept->opacity, 128) << "128 ÷ 2.55 and back again";
  EXPECT_STREQ (channel_get_name (kept), "renamed");
  // The label is already right before any flush, so the dialog's OK updates the row itself.
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (row->label)), "renamed");

  // A dialog whose channel went closes without touching it.
  channels_dialog_edit_channel_query (row);
  dialog = top_level_of_title (translated ("Edit Channel Attributes"));
  ASSERT_NE (dialog, nullptr);
  // The button is fetched while the channel still exists. Once it is removed and flushed, neither
  // kept nor row may be read, so the test checks only that the dialog is gone.
  GtkWidget *ok = widget_test::find_button (dialog, translated ("OK"));
  vesk_image_remove_channel (im, kept);
  channels_dialog_flush ();
  gtk_button_clicked (GTK_BUTTON (ok));
  EXPECT_EQ (top_level_of_title (translated ("Edit Channel Attributes")), nullptr);
}

TEST_F (ChannelsPage, ActionsWorkOnTheActiveChannel)
{
  VeskImage *im = image (GRAY, 8, 8);
  VeskChannel *channel = add_channel (im, "c");
  channels_dialog_update (im);

  // Without an active channel nothing happens.
  vesk_image_unset_active_channel (im);
  channels_dialog_duplicate_channel_callback (nullptr, nullptr);
  EXPECT_EQ (g_slist_length (im->channels), 1u);

  // The channel is made active again before each action, so that no step depends on which channel
  // the previous one left active. The count goes from 1 to 2 and 3, then back to 2.
  vesk_image_set_active_channel (im, channel);
  channels_dialog_duplicate_channel_callback (nullptr, nullptr);
  EXPECT_EQ (g_slist_length (im->channels), 2u);

  vesk_image_set_active_channel (im, channel);
  channels_dialog_drop_new_channel_callback ();
  ASSERT_EQ (g_slist_length (im->channels), 3u);
  // The new channel is expected at the head of the image's list, which is the top position.
  VeskChannel *empty = static_cast<VeskChannel *> (im->channels->data);
  EXPECT_EQ (channel_get_name (empty), translated ("Empty Channel Copy"));
  EXPECT_EQ (empty->opacity, channel->opacity);

  vesk_image_set_active_channel (im, channel);
  channels_dialog_delete_channel_callback (nullptr, nullptr);
  EXPECT_EQ (g_slist_length (im->channels), 2u);
  // g_slist_find compares addresses only, so this works even if the channel has been freed.
  EXPECT_EQ (g_slist_find (im->channels, channel), nullptr);
}

TEST_F (ChannelsPage, ClearEmptiesThePage)
{
  VeskImage *im = image (RGB);
  channels_dialog_update (im);
  channels_dialog_clear ();
  // Clearing must drop the image as well as the rows, both in the page's record and in the list
  // widget.
  EXPECT_EQ (channelsD->vimage, nullptr);
  EXPECT_TRUE (rows ().empty ());
  EXPECT_TRUE (list_labels ().empty ());
  // The image can be shown again.
  channels_dialog_update (im);
  EXPECT_EQ (rows ().size (), 3u);
}

} // namespace
