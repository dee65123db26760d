// The Layers & Channels window, its layers page, the option dialogs and
// the layer selector popup, on images of the set of open images.

#include "dialogs/layer_select.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/lc_dialog.h"
#include "widget_test_support.h"

#include "app/menus.h"
#include "config/settings.h"
#include "display/image_render.h"
#include "display/vdisplay.h"
#include "model/image_enums.h"
#include "model/floating_sel.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "support/test_support.h"
#include "support/x_test_main.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using vesk_test::LogCapture;
using widget_test::translated;

namespace {

// Gives each test small previews, a short undo history and images that are released at the end.
// The tests mostly change an image, call vdisplays_flush so that the window catches up, and then
// compare the rows in layersD with the image's own layer list. The window is reached through the
// globals lc_dialog and layersD, which are null when no window exists.
class LayersDialogTest : public testing::Test
{
protected:
  // The preview size and the undo depth are globals, so they are saved here and put back in
  // TearDown. render_setup runs after the preview size has been set, in both places.
  void SetUp () override
  {
    saved_size_ = preview_size;
    saved_levels_ = levels_of_undo;
    preview_size = 32;
    levels_of_undo = 10;
    render_setup (transparency_type, transparency_size);
    vimage_init ();
  }
  void TearDown () override
  {
    // The window goes first, while the images it shows still exist. Pending events are run before
    // the images are released and again afterwards, so that no queued work is carried into the
    // next test.
    lc_dialog_free ();
    widget_test::process_events ();
    for (VeskImage *image : images_)
      g_object_unref (image);
    images_.clear ();
    widget_test::process_events ();
    preview_size = saved_size_;
    levels_of_undo = saved_levels_;
    render_setup (transparency_type, transparency_size);
  }

  // Makes an RGB image with the given number of layers, each named after its index. The fixture
  // keeps the reference and drops it in TearDown, so a test must not release the image itself.
  VeskImage *image (int w = 40, int h = 30, int layers = 1)
  {
    VeskImage *i = vimage_new (w, h, RGB);
    images_.push_back (i);
    for (int n = 0; n < layers; n++)
      add_layer (i, ("L" + std::to_string (n)).c_str ());
    return i;
  }
  // Adds a white, fully opaque layer of the image's size above the others and makes it the active
  // one. The default type has an alpha channel; ControlsSetActiveLayer passes RGB_IMAGE to get a
  // layer without one.
  static VeskLayer *add_layer (VeskImage *i, const char *name, int type = RGBA_IMAGE)
  {
    VeskLayer *l = layer_new (i, i->width, i->height, type, name, 255, NORMAL_MODE);
    drawable_fill (&l->drawable, WHITE_IMAGE_FILL);
    return vesk_image_add_layer (i, l, -1);
  }

  // Collects the image names on offer. The selected one comes first, because it is read from the
  // option menu's button.
  static std::vector<std::string> chooser_labels ()
  {
    // The option menu holds the selected item's contents while it is shut.
    std::vector<std::string> out;
    GList *items = gtk_container_get_children (GTK_CONTAINER (lc_dialog->image_menu));
    items = g_list_prepend (items, lc_dialog->image_option_menu);
    for (GList *l = items; l; l = l->next)
      {
        // The option menu is itself a button, so it has a single child just like the menu items.
        // The item whose contents were moved to the button has no child, and the null passes both
        // type checks without adding a label.
        GtkWidget *child = gtk_bin_get_child (GTK_BIN (l->data));
        if (GTK_IS_LABEL (child))
          out.emplace_back (gtk_label_get_text (GTK_LABEL (child)));
        else if (GTK_IS_BOX (child))
          {
            GList *kids = gtk_container_get_children (GTK_CONTAINER (child));
            for (GList *k = kids; k; k = k->next)
              if (GTK_IS_LABEL (k->data))
                out.emplace_back (gtk_label_get_text (GTK_LABEL (k->data)));
            g_list_free (kids);
          }
      }
    g_list_free (items);
    return out;
  }
  // Lists the layers of the rows from top to bottom. Comparing it with image_layers checks in one
  // step that no row is missing, left over or out of order.
  static std::vector<VeskLayer *> row_layers ()
  {
    std::vector<VeskLayer *> out;
    for (GSList *l = layersD->layer_widgets; l; l = l->next)
      out.push_back (static_cast<LayerWidget *> (l->data)->layer);
    return out;
  }
  static std::vector<VeskLayer *> image_layers (VeskImage *i)
  {
    std::vector<VeskLayer *> out;
    for (GSList *l = i->layers; l; l = l->next)
      out.push_back (VESK_LAYER (l->data));
    return out;
  }
  // Takes the path without its "<Layers>" prefix.
  static gboolean sensitive (const char *path)
  {
    const MenuItem *item = menus_find_item ((std::string ("<Layers>") + path).c_str ());
    return item ? item->sensitive : -1;
  }
  // Walks the widget tree and puts a parent before its children, so widgets of one kind come out
  // in the order their containers list them. The tests pick radio buttons by index from that
  // order. Derived types match too: a search for entries also finds spin buttons.
  static void find_all (GtkWidget *w, GType type, std::vector<GtkWidget *> &out)
  {
    if (G_TYPE_CHECK_INSTANCE_TYPE (w, type))
      out.push_back (w);
    if (GTK_IS_CONTAINER (w))
      {
        GList *kids = gtk_container_get_children (GTK_CONTAINER (w));
        for (GList *k = kids; k; k = k->next)
          find_all (GTK_WIDGET (k->data), type, out);
        g_list_free (kids);
      }
  }
  static void click_button (GtkWidget *dialog, const std::string &label)
  {
    std::vector<GtkWidget *> buttons;
    find_all (dialog, GTK_TYPE_BUTTON, buttons);
    // Buttons without a label text return null, which must not be compared with a string. The
    // search ends right after the click, because the click may destroy the dialog and with it the
    // other buttons in the list.
    for (GtkWidget *b : buttons)
      if (gtk_button_get_label (GTK_BUTTON (b)) && label == gtk_button_get_label (GTK_BUTTON (b)))
        {
          gtk_button_clicked (GTK_BUTTON (b));
          return;
        }
    ADD_FAILURE () << "no button " << label;
  }

  int saved_size_ = 0, saved_levels_ = 0;
  std::vector<VeskImage *> images_;
};

// Starts with no image open, then creates two and expects the chooser to pick them up without a
// call to the dialog.
TEST_F (LayersDialogTest, WindowWithoutImagesThenWithOne)
{
  lc_dialog_create (nullptr);
  ASSERT_NE (lc_dialog, nullptr);
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (lc_dialog->shell)),
             translated ("Layers & Channels"));
  // With no image there is a single entry, "none", and the contents of the window are insensitive.
  EXPECT_EQ (chooser_labels (), std::vector<std::string> ({translated ("none")}));
  EXPECT_FALSE (GTK_WIDGET_SENSITIVE (lc_dialog->vbox));
  EXPECT_EQ (lc_dialog->image, nullptr);

  // Two images of the same name are told apart by their IDs.
  VeskImage *a = image ();
  VeskImage *b = image ();
  const std::string untitled = translated ("Untitled");
  const auto labels = chooser_labels ();
  ASSERT_EQ (labels.size (), 2u);
  for (VeskImage *i : {a, b})
    EXPECT_NE (std::find (labels.begin (), labels.end (),
                          untitled + "-" + std::to_string (pdb_image_to_id (i))),
               labels.end ());
  EXPECT_TRUE (GTK_WIDGET_SENSITIVE (lc_dialog->vbox));
  // Some image is chosen by itself; the test leaves open which one. The layers page must show the
  // same image as the window.
  ASSERT_NE (lc_dialog->image, nullptr);
  EXPECT_EQ (layersD->image, lc_dialog->image);

  // Opening on an image shows it; Close hides and forgets it.
  lc_dialog_create (b);
  EXPECT_EQ (lc_dialog->image, b);
  gtk_widget_activate (lc_dialog->shell);
  lc_dialog_free ();
  EXPECT_EQ (lc_dialog, nullptr);
  EXPECT_EQ (layersD, nullptr);
}

TEST_F (LayersDialogTest, CloseHidesAndNextCreateShowsRequestedImage)
{
  VeskImage *a = image ();
  VeskImage *b = image ();
  lc_dialog_create (a);
  EXPECT_EQ (lc_dialog->image, a);
  GdkEvent *event = gdk_event_new (GDK_DELETE);
  // gdk_event_free releases the event's window, so the event needs a reference of its own.
  event->any.window = GDK_WINDOW (g_object_ref (lc_dialog->shell->window));
  // GTK destroys a window whose delete event is not handled. The shell is used again below, so the
  // handler has to stop that and just hide it.
  gtk_main_do_event (event);
  gdk_event_free (event);
  EXPECT_FALSE (GTK_WIDGET_VISIBLE (lc_dialog->shell));
  EXPECT_EQ (lc_dialog->image, nullptr);
  lc_dialog_flush ();  // nothing while closed
  lc_dialog_create (b);
  EXPECT_TRUE (GTK_WIDGET_VISIBLE (lc_dialog->shell));
  EXPECT_EQ (lc_dialog->image, b);
}

TEST_F (LayersDialogTest, PreviewSizeChangeRebuildsAlsoAClosedWindow)
{
  VeskImage *a = image ();
  image ();
  lc_dialog_create (a);
  GtkWidget *old_shell = lc_dialog->shell;
  // GObject sets old_shell to null when the window is destroyed, which is how the test sees that
  // the rebuild made a new one.
  g_object_add_weak_pointer (G_OBJECT (old_shell), reinterpret_cast<gpointer *> (&old_shell));
  gtk_widget_hide (lc_dialog->shell);
  lc_dialog->image = nullptr;  // as Close leaves it

  lc_dialog_rebuild (16);
  EXPECT_EQ (preview_size, 16);
  EXPECT_EQ (old_shell, nullptr);
  ASSERT_NE (lc_dialog, nullptr);
  EXPECT_TRUE (GTK_WIDGET_VISIBLE (lc_dialog->shell));
  // The closed window had no image, so the rebuild has to choose one of the two that are open.
  EXPECT_NE (lc_dialog->image, nullptr);
  ASSERT_NE (layersD, nullptr);
  EXPECT_EQ (layersD->preview_width, 16);

  // Previews off: rows show icons of the fixed size.
  lc_dialog_rebuild (0);
  EXPECT_EQ (layersD->preview_width, 21);
  EXPECT_EQ (layersD->scratch_preview, nullptr);
  // Runs the updates still waiting, now that there is no scratch preview to draw with.
  vdisplays_flush ();
  widget_test::process_events ();
}

TEST_F (LayersDialogTest, FlushRepairsRowsWithoutRebuilding)
{
  VeskImage *i = image (40, 30, 3);
  lc_dialog_create (i);
  vdisplays_flush ();
  EXPECT_EQ (row_layers (), image_layers (i));
  VeskLayer *bottom = image_layers (i).back ();
  // The record of the bottom row. Finding the same pointer after the flush shows that the row was
  // moved and not made anew.
  LayerWidget *kept = static_cast<LayerWidget *> (g_slist_last (layersD->layer_widgets)->data);

  // A new layer, a removed one and a new order are repaired in place.
  add_layer (i, "new");
  vesk_image_remove_layer (i, image_layers (i)[1]);
  vesk_image_raise_layer_to_top (i, bottom);
  vdisplays_flush ();
  EXPECT_EQ (row_layers (), image_layers (i));
  EXPECT_NE (g_slist_find (layersD->layer_widgets, kept), nullptr);

  // The active layer's row is the selected one.
  for (GSList *l = layersD->layer_widgets; l; l = l->next)
    {
      LayerWidget *lw = static_cast<LayerWidget *> (l->data);
      EXPECT_EQ (GTK_WIDGET_STATE (lw->list_item) == GTK_STATE_SELECTED,
                 lw->layer == i->active_layer);
    }

  // Resizing the image rebuilds every row with new picture sizes.
  vesk_image_resize (i, 80, 30, 0, 0);
  vdisplays_flush ();
  EXPECT_EQ (layersD->preview_width, 32);
  EXPECT_EQ (layersD->preview_height, 12);
  EXPECT_EQ (row_layers (), image_layers (i));
  int w = 0, h = 0;
  gtk_widget_get_size_request (
    static_cast<LayerWidget *> (layersD->layer_widgets->data)->layer_picture, &w, &h);
  EXPECT_EQ (w, 36);
  EXPECT_EQ (h, 16);
}

// A single layer has no neighbour to move to or select, and there is no floating selection to
// anchor, so these items are off.
TEST_F (LayersDialogTest, SensitivityFollowsStack)
{
  VeskImage *i = image (20, 20, 1);
  lc_dialog_create (i);
  vdisplays_flush ();
  for (const char *path : {"/Stack/Previous Layer", "/Stack/Next Layer", "/Stack/Raise Layer",
                           "/Stack/Lower Layer", "/Stack/Layer to Top", "/Stack/Layer to Bottom",
                           "/Anchor Layer"})
    EXPECT_FALSE (sensitive (path)) << path;
  for (const char *path : {"/Delete Layer", "/New Layer", "/Duplicate Layer", "/Add Layer Mask"})
    EXPECT_TRUE (sensitive (path)) << path;

  // Top of two layers with alpha: Lower and Next, not Raise.
  add_layer (i, "top");
  vdisplays_flush ();
  EXPECT_FALSE (sensitive ("/Stack/Raise Layer"));
  EXPECT_TRUE (sensitive ("/Stack/Lower Layer"));
  EXPECT_TRUE (sensitive ("/Stack/Next Layer"));

  // The lower button runs the operation.
  VeskLayer *top = i->active_layer;
  // The test does not flush after this call, so the callback has to bring the rows and the menu up
  // to date itself. With two layers, lowering the top one makes it the last.
  layers_dialog_lower_layer_callback (nullptr, nullptr);
  EXPECT_EQ (image_layers (i).back (), top);
  EXPECT_EQ (row_layers (), image_layers (i));
  EXPECT_TRUE (sensitive ("/Stack/Raise Layer"));
  EXPECT_FALSE (sensitive ("/Stack/Lower Layer"));
}

TEST_F (LayersDialogTest, FloatingSelectionLocksOtherRowsAndNewLayerTurnsItIntoOne)
{
  VeskImage *i = image (20, 20, 2);
  VeskLayer *base = i->active_layer;
  VeskLayer *fs = layer_new (i, 8, 8, RGBA_IMAGE, "float", 255, NORMAL_MODE);
  // Attached before the window is created, so the first set of rows must already show the lock.
  floating_sel_attach (fs, &base->drawable);
  lc_dialog_create (i);
  vdisplays_flush ();
  ASSERT_EQ (i->floating_sel, fs);
  for (GSList *l = layersD->layer_widgets; l; l = l->next)
    {
      LayerWidget *lw = static_cast<LayerWidget *> (l->data);
      // Every row but that of the floating selection is locked.
      EXPECT_EQ (GTK_WIDGET_IS_SENSITIVE (lw->list_item), lw->layer == fs);
      if (lw->layer == fs)
        {
          EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (lw->label)),
                        translated ("Floating Selection").c_str ());
        }
    }
  EXPECT_TRUE (sensitive ("/Anchor Layer"));
  for (const char *path : {"/Duplicate Layer", "/Merge Down", "/Add Layer Mask"})
    EXPECT_FALSE (sensitive (path)) << path;

  layers_dialog_new_layer_callback (nullptr, nullptr);
  EXPECT_EQ (i->floating_sel, nullptr);
  // Two original layers and the former floating selection make three, so the command converted it
  // and did not add a further layer.
  EXPECT_EQ (g_slist_length (i->layers), 3u);
  for (GSList *l = layersD->layer_widgets; l; l = l->next)
    EXPECT_TRUE (GTK_WIDGET_IS_SENSITIVE (static_cast<LayerWidget *> (l->data)->list_item));
}

TEST_F (LayersDialogTest, ControlsSetActiveLayer)
{
  VeskImage *i = image (20, 20, 1);
  VeskLayer *opaque = add_layer (i, "opaque", RGB_IMAGE);
  lc_dialog_create (i);
  vdisplays_flush ();
  ASSERT_EQ (i->active_layer, opaque);

  struct Case
  {
    double value;
    int opacity;
  };
  // The slider runs from 0 to 100 and the layer from 0 to 255. For 50 the result is 127.5, cut off
  // to 127.
  for (Case c : {Case{100, 255}, Case{50, 127}, Case{0, 0}})
    {
      gtk_adjustment_set_value (layersD->opacity_data, c.value);
      EXPECT_EQ (opaque->opacity, c.opacity) << c.value;
    }

  // A layer without alpha keeps its mode.
  GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (layersD->mode_option_menu));
  GList *items = gtk_container_get_children (GTK_CONTAINER (menu));
  // Activating the item runs its handler without opening the menu. The same item is used twice: on
  // the layer without alpha it has no effect, on the bottom layer, which has alpha, it sets the
  // multiply mode.
  gtk_menu_item_activate (GTK_MENU_ITEM (g_list_nth_data (items, 2)));
  EXPECT_EQ (opaque->mode, NORMAL_MODE);
  vesk_image_set_active_layer (i, image_layers (i).back ());
  vdisplays_flush ();
  gtk_menu_item_activate (GTK_MENU_ITEM (g_list_nth_data (items, 2)));
  EXPECT_EQ (i->active_layer->mode, MULTIPLY_MODE);
  g_list_free (items);

  LogCapture log;
  // A mode that is not in the menu gives index 0 and a message, so the caller still gets an index
  // it can use.
  EXPECT_EQ (mode_menu_index (BEHIND_MODE), 0);
  EXPECT_TRUE (log.contains ("Unknown layer mode"));
  EXPECT_EQ (mode_menu_index (DIVIDE_MODE), 3);
}

TEST_F (LayersDialogTest, ShiftClickOnEyeShowsOnlyThatLayer)
{
  VeskImage *i = image (20, 20, 3);
  lc_dialog_create (i);
  vdisplays_flush ();
  widget_test::process_events ();
  // The middle row of three, so that there is a layer to hide both above and below it.
  LayerWidget *lw = static_cast<LayerWidget *> (layersD->layer_widgets->next->data);
  // The events below carry the eye widget's own window, which exists only once the widget is
  // realized.
  ASSERT_TRUE (GTK_WIDGET_REALIZED (lw->eye_widget));

  auto shift_click = [&] {
    // A click is a press and a release, both sent with Shift held. Each event needs its own
    // reference to the window, which gdk_event_free releases.
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE})
      {
        GdkEvent *e = gdk_event_new (type);
        e->button.window = GDK_WINDOW (g_object_ref (lw->eye_widget->window));
        e->button.button = 1;
        e->button.state = GDK_SHIFT_MASK;
        gtk_widget_event (lw->eye_widget, e);
        gdk_event_free (e);
      }
  };
  // The first click leaves only this layer visible; the second, with the others hidden already,
  // shows them all again.
  shift_click ();
  for (VeskLayer *l : image_layers (i))
    EXPECT_EQ (l->drawable.visible, l == lw->layer);
  shift_click ();
  for (VeskLayer *l : image_layers (i))
    EXPECT_TRUE (l->drawable.visible);
}

// The first round checks the defaults, changes the name and the fill and accepts. The second opens
// the dialog again, finds both choices kept, and cancels.
TEST_F (LayersDialogTest, NewLayerDialogRemembersNameAndFill)
{
  VeskImage *i = image (30, 20, 1);
  lc_dialog_create (i);
  for (int round = 0; round < 2; round++)
    {
      layers_dialog_new_layer_query (i);
      GtkWidget *dialog = vesk_test::shown_window_titled (translated ("New Layer Options"));
      ASSERT_NE (dialog, nullptr);
      std::vector<GtkWidget *> entries;
      find_all (dialog, GTK_TYPE_ENTRY, entries);
      ASSERT_FALSE (entries.empty ());
      GtkWidget *name = nullptr;
      // The size fields are spin buttons, which are entries as well, so the name is the one entry
      // that is not a spin button.
      for (GtkWidget *e : entries)
        if (!GTK_IS_SPIN_BUTTON (e))
          name = e;
      ASSERT_NE (name, nullptr);
      std::vector<GtkWidget *> radios;
      find_all (dialog, GTK_TYPE_RADIO_BUTTON, radios);
      ASSERT_EQ (radios.size (), 4u);
      if (round == 0)
        {
          EXPECT_EQ (gtk_entry_get_text (GTK_ENTRY (name)), translated ("New Layer"));
          EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (radios[3])));
          gtk_entry_set_text (GTK_ENTRY (name), "Sky");
          gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (radios[2]), TRUE);
          click_button (dialog, translated ("OK"));
          // The new layer becomes the active one. Its size was not edited, so it has the image's
          // 30 by 20.
          VeskLayer *made = i->active_layer;
          EXPECT_STREQ (layer_get_name (made), "Sky");
          EXPECT_EQ (made->drawable.width, 30);
          EXPECT_EQ (made->drawable.height, 20);
          EXPECT_EQ (made->drawable.type, RGBA_IMAGE);
          EXPECT_EQ (made->opacity, 255);
          EXPECT_EQ (made->mode, NORMAL_MODE);
        }
      else
        {
          EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (name)), "Sky");
          EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (radios[2])));
          click_button (dialog, translated ("Cancel"));
        }
      widget_test::process_events ();
      EXPECT_EQ (vesk_test::shown_window_titled (translated ("New Layer Options")), nullptr);
    }
  // The layer from the start and the one made with OK; Cancel added none.
  EXPECT_EQ (g_slist_length (i->layers), 2u);
}

TEST_F (LayersDialogTest, RenameRecordsUndoAndDialogClosesWithLayer)
{
  VeskImage *i = image (20, 20, 2);
  lc_dialog_create (i);
  vdisplays_flush ();
  LayerWidget *lw = static_cast<LayerWidget *> (layersD->layer_widgets->data);
  const guint steps = g_slist_length (i->undo_stack);
  layers_dialog_edit_layer_query (lw);
  GtkWidget *dialog = vesk_test::shown_window_titled (translated ("Edit Layer Attributes"));
  ASSERT_NE (dialog, nullptr);
  click_button (dialog, translated ("OK"));
  // OK is pressed without an edit and still adds one undo step.
  EXPECT_EQ (g_slist_length (i->undo_stack), steps + 1);

  // The add-mask dialog starts on white and closes when its layer goes.
  VeskLayer *layer = i->active_layer;
  layers_dialog_add_mask_query (layer);
  dialog = vesk_test::shown_window_titled (translated ("Add Mask Options"));
  ASSERT_NE (dialog, nullptr);
  std::vector<GtkWidget *> radios;
  find_all (dialog, GTK_TYPE_RADIO_BUTTON, radios);
  ASSERT_EQ (radios.size (), 3u);
  EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (radios[0])));
  // The test's own reference keeps the pointer valid while the layer leaves the image and the undo
  // steps are freed. Once it is dropped as well, the dialog must be gone after the pending events
  // have run.
  g_object_ref (layer);
  vesk_image_remove_layer (i, layer);
  vdisplays_flush ();
  undo_free (i);
  g_object_unref (layer);
  widget_test::process_events ();
  EXPECT_EQ (vesk_test::shown_window_titled (translated ("Add Mask Options")), nullptr);
}

TEST_F (LayersDialogTest, LayerSelectStepsByActivationOrder)
{
  VeskImage *i = image (20, 20, 3);
  // Index 0 is the top of the stack. The numbers in the order below are indexes into this list.
  std::vector<VeskLayer *> layers = image_layers (i);
  // Activation order: L1 last, then L2, then L0 (most recent first: L0, L2, L1).
  vesk_image_set_active_layer (i, layers[1]);
  vesk_image_set_active_layer (i, layers[2]);
  vesk_image_set_active_layer (i, layers[0]);
  ASSERT_EQ (i->active_layer, layers[0]);

  // Sends a key event to the popup. The popup is looked up at each call, so layer_select_init must
  // have run before the first one.
  auto key = [] (GdkEventType type, guint keyval, guint state) {
    GdkEvent *e = gdk_event_new (type);
    e->key.window = GDK_WINDOW (g_object_ref (layer_select->shell->window));
    e->key.keyval = keyval;
    e->key.state = state;
    gtk_widget_event (layer_select->shell, e);
    gdk_event_free (e);
  };

  // Alt+Tab shows the previously active layer; releasing Alt activates it.
  layer_select_init (i, 1, GDK_CURRENT_TIME);
  // The order is 0, 2, 1, most recent first. One step from the active layer 0 leads to 2, the next
  // to 1, and the third back to 0.
  ASSERT_NE (layer_select, nullptr);
  EXPECT_EQ (layer_select->current_layer, layers[2]);
  // Releasing Tab with Alt held keeps the popup; another Tab steps on.
  key (GDK_KEY_RELEASE, GDK_Tab, GDK_MOD1_MASK);
  EXPECT_TRUE (GTK_WIDGET_VISIBLE (layer_select->shell));
  key (GDK_KEY_PRESS, GDK_Tab, GDK_MOD1_MASK);
  EXPECT_EQ (layer_select->current_layer, layers[1]);
  key (GDK_KEY_RELEASE, GDK_Tab, GDK_MOD1_MASK);
  key (GDK_KEY_PRESS, GDK_Tab, GDK_MOD1_MASK);
  EXPECT_EQ (layer_select->current_layer, layers[0]);  // wrapped round
  key (GDK_KEY_RELEASE, GDK_Tab, GDK_MOD1_MASK);
  key (GDK_KEY_PRESS, GDK_Tab, GDK_MOD1_MASK);
  // The state of a key event describes the modifiers just before it, so Alt still counts as held
  // here. The popup has to recognise the release by the key itself.
  key (GDK_KEY_RELEASE, GDK_Alt_L, GDK_MOD1_MASK);
  EXPECT_FALSE (GTK_WIDGET_VISIBLE (layer_select->shell));
  EXPECT_EQ (i->active_layer, layers[2]);

  // Control+Tab from the active layer shows the least recently active one.
  layer_select_init (i, -1, GDK_CURRENT_TIME);
  EXPECT_EQ (layer_select->current_layer, layers[1]);
  key (GDK_KEY_RELEASE, GDK_Control_L, GDK_CONTROL_MASK);
  EXPECT_EQ (i->active_layer, layers[1]);
}

}  // namespace
