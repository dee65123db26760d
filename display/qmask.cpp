// Quick mask: turning it on moves the selection into the channel "Qmask"
// shown as an overlay; turning it off loads the channel back as the
// selection and removes it.

#include "display/qmask.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "model/channel.h"
#include "model/floating_sel.h"
#include "model/image_stack.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "widgets/color_swatch.h"
#include "widgets/widget_size.h"

// The state behind a toggle is the image's quick_mask_on flag plus a channel found by name. A full
// toggle changes both inside one undo group, and qmask_buttons_update copies the flag back onto
// the buttons with the toggle handlers blocked. The attributes dialog works on its own record,
// which lives from qmask_query until OK, Cancel or the close box frees it; only OK writes anything
// to the image. Opacity travels in two scales: a percent in the image, the dialog and
// channel_set_opacity, a byte in channel_new and channel_get_opacity.
static const char QMASK_NAME[] = "Qmask";

// Record of one open dialog, handed to its signal handlers as their data.
struct EditQmaskOptions
{
  GtkWidget *query_box;
  // Becomes null when the image is finalised, through the weak pointer set in qmask_query; the
  // dialog holds no reference that would keep the image alive.
  VeskImage *image;
  ColorSwatch *color_panel;
  double opacity;
};

// The lookup goes by name alone, so a renamed mask channel is no longer found and another channel
// bearing the name is taken for the mask.
static VeskChannel *
find_qmask (VeskImage *image)
{
  return vesk_image_get_channel_by_name (image, QMASK_NAME);
}

// Common end of OK, Cancel and the close box. It must run once per record, as the handlers' data
// is gone afterwards.
static void
query_free (EditQmaskOptions *options)
{
  color_swatch_free (options->color_panel);
  gtk_widget_destroy (options->query_box);
  g_object_remove_weak_pointer (G_OBJECT (options->image),
                                reinterpret_cast<gpointer *> (&options->image));
  // Freed last: the swatch, the dialog and the weak pointer's location are all reached through the
  // record.
  g_free (options);
}

static void
query_ok (GtkWidget *, gpointer data)
{
  auto *options = static_cast<EditQmaskOptions *> (data);
  VeskImage *image = options->image;
  if (image)
    {
      const guchar *colour = options->color_panel->color;
      // Truncates to the channel's byte: 50 percent is 127.5 and becomes 127, from which the next
      // step gets 12827 / 255 = 50. A slider at 49.9 also gives 127 and is stored as 50.
      const int opacity255 = int (255 * options->opacity / 100);
      // The percent of that byte, to the nearest: a whole percent gives its
      // own byte and comes back unchanged, so OK without a change changes
      // nothing.
      const int percent = (opacity255 * 100 + 127) / 255;
      if (VeskChannel *channel = find_qmask (image))
        {
          const guchar *old = channel_get_color (channel);
          // The comparison is made in bytes, the scale channel_get_opacity answers in, while the
          // setter below takes the percent.
          if (opacity255 != channel_get_opacity (channel) || old[0] != colour[0]
              || old[1] != colour[1] || old[2] != colour[2])
            {
              channel_set_opacity (channel, percent);
              channel_set_color (channel, colour);
              channel_update (channel);
            }
        }
      // Stored even when no mask channel exists, so that the next qmask_activate starts with these
      // values.
      for (int i = 0; i < 3; i++)
        image->quick_mask_colour[i] = colour[i];
      image->quick_mask_opacity = double (percent);
    }
  query_free (options);
}

static void
query_cancel (GtkWidget *, gpointer data)
{
  query_free (static_cast<EditQmaskOptions *> (data));
}

static gboolean
query_delete (GtkWidget *, GdkEvent *, gpointer data)
{
  query_free (static_cast<EditQmaskOptions *> (data));
  // TRUE keeps GTK from destroying the window by itself; query_free has already done so.
  return TRUE;
}

static void
opacity_changed (GtkAdjustment *adjustment, gpointer data)
{
  static_cast<EditQmaskOptions *> (data)->opacity = adjustment->value;
}

void
qmask_buttons_update (VDisplay *display)
{
  vesk_assert_fatal (display != nullptr);
  vesk_assert_fatal (display->image != nullptr);
  if (!display->qmask_on_button || !display->qmask_off_button)
    return;

  GtkToggleButton *on = GTK_TOGGLE_BUTTON (display->qmask_on_button);
  GtkToggleButton *off = GTK_TOGGLE_BUTTON (display->qmask_off_button);
  const gboolean state = display->image->quick_mask_on ? TRUE : FALSE;
  if (gtk_toggle_button_get_active (on) == state)
    return;

  // The toggle handlers do not look at the button's state, so clearing the "on" button unblocked
  // could run qmask_activate and turn the mask on again. Blocking matches function and data, so
  // display must be the pointer the handlers were connected with.
  g_signal_handlers_block_by_func (on, (gpointer) qmask_activate, display);
  g_signal_handlers_block_by_func (off, (gpointer) qmask_deactivate, display);
  gtk_toggle_button_set_active (on, state);
  gtk_toggle_button_set_active (off, !state);
  g_signal_handlers_unblock_by_func (on, (gpointer) qmask_activate, display);
  g_signal_handlers_unblock_by_func (off, (gpointer) qmask_deactivate, display);
}

void
qmask_activate (GtkWidget *, VDisplay *display)
{
  if (!display || !display->image)
    return;
  VeskImage *image = display->image;
  if (image->quick_mask_on)
    return;

  // An existing channel of that name is adopted as it is: the selection stays, and no undo step is
  // pushed.
  if (find_qmask (image))
    {
      image->quick_mask_on = TRUE;
      return;
    }

  undo_push_group_start (image, QMASK_UNDO);
  const double opacity = image->quick_mask_opacity;
  if (!vimage_mask_is_empty (image))
    {
      // The selection is copied before vimage_mask_clear below empties it.
      VeskChannel *channel = channel_copy (vesk_image_get_mask (image));
      vesk_image_add_channel (image, channel, 0);
      channel_set_color (channel, image->quick_mask_colour);
      channel_set_name (channel, QMASK_NAME);
      channel_set_opacity (channel, int (opacity));
      vimage_mask_clear (image);
    }
  else
    {
      if (VeskLayer *floating = vesk_image_floating_sel (image))
        floating_sel_to_layer (floating);
      // channel_new takes the byte, unlike channel_set_opacity above: 50 percent gives 12750 / 100
      // = 127.
      VeskChannel *channel = channel_new (image, image->width, image->height, QMASK_NAME,
                                          int (255 * opacity) / 100, image->quick_mask_colour);
      vesk_image_add_channel (image, channel, 0);
      // Zero throughout means nothing is selected, which matches the empty selection this branch
      // starts from.
      PixelRegion pr;
      pixel_region_init (&pr, channel->drawable.tiles, 0, 0, image->width, image->height, TRUE);
      const guchar zero = 0;
      color_region (&pr, &zero);
      drawable_update (&channel->drawable, 0, 0, image->width, image->height);
    }
  // Records the state to go back to, hence FALSE here and TRUE in qmask_deactivate, and is pushed
  // before the flag changes.
  undo_push_qmask (image, FALSE);
  image->quick_mask_on = TRUE;
  vdisplays_flush ();
  undo_push_group_end (image);
}

void
qmask_deactivate (GtkWidget *, VDisplay *display)
{
  if (!display || !display->image)
    return;
  VeskImage *image = display->image;
  if (!image->quick_mask_on)
    return;

  undo_push_group_start (image, QMASK_UNDO);
  if (VeskChannel *channel = find_qmask (image))
    {
      // The channel is the source of the selection, so it must be loaded before it is removed.
      vimage_mask_load (image, channel);
      vesk_image_remove_channel (image, channel);
      undo_push_qmask (image, TRUE);
      image->quick_mask_on = FALSE;
      vdisplays_flush ();
    }
  else
    image->quick_mask_on = FALSE;
  undo_push_group_end (image);
}

gint
qmask_click_handler (GtkWidget *, GdkEventButton *event, VDisplay *display)
{
  if (event->type == GDK_2BUTTON_PRESS && event->button == 1)
    qmask_query (display);
  // FALSE lets the button go on handling the press itself.
  return FALSE;
}

void
qmask_query (VDisplay *display)
{
  if (!display || !display->image)
    return;
  auto *options = g_new0 (EditQmaskOptions, 1);
  options->image = display->image;
  // The dialog does not block the program, so the image may go away while it is open; query_ok
  // tests the pointer for that.
  g_object_add_weak_pointer (G_OBJECT (options->image),
                             reinterpret_cast<gpointer *> (&options->image));
  options->opacity = display->image->quick_mask_opacity;
  options->color_panel = color_swatch_new (display->image->quick_mask_colour, 48, 64);

  GtkWidget *dialog = gtk_dialog_new ();
  options->query_box = dialog;
  gtk_window_set_title (GTK_WINDOW (dialog), _("Edit Qmask Attributes"));
  gtk_window_set_wmclass (GTK_WINDOW (dialog), "edit_qmask_atributes", "Vesk");
  gtk_window_set_position (GTK_WINDOW (dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect (dialog, "delete_event", G_CALLBACK (query_delete), options);

  GtkWidget *vbox = gtk_hbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (dialog)->vbox), vbox, TRUE, TRUE, 0);

  GtkWidget *table = gtk_table_new (2, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_box_pack_start (GTK_BOX (vbox), table, TRUE, TRUE, 0);

  GtkWidget *label = gtk_label_new (_("Mask Opacity:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 1.0);
  gtk_table_attach_defaults (GTK_TABLE (table), label, 0, 1, 0, 1);

  // The page size is 0 because GTK stops a slider at upper minus page size; anything larger would
  // put 100 percent out of reach.
  GtkObject *adj = gtk_adjustment_new (options->opacity, 0.0, 100.0, 1.0, 1.0, 0.0);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (adj));
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  // Long enough to pick a percent, as in the channel dialogs.
  widget_size_set_minimum (scale, 150, -1);
  gtk_table_attach_defaults (GTK_TABLE (table), scale, 1, 2, 0, 1);
  g_signal_connect (adj, "value_changed", G_CALLBACK (opacity_changed), options);
  g_object_set_data (G_OBJECT (dialog), "opacity_adjustment", adj);

  gtk_box_pack_start (GTK_BOX (vbox), options->color_panel->widget, FALSE, FALSE, 0);

  GtkWidget *ok = gtk_button_new_with_label (_("OK"));
  gtk_widget_set_can_default (ok, TRUE);
  g_signal_connect (ok, "clicked", G_CALLBACK (query_ok), options);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (dialog)->action_area), ok, TRUE, TRUE, 0);
  gtk_widget_grab_default (ok);
  GtkWidget *cancel = gtk_button_new_with_label (_("Cancel"));
  g_signal_connect (cancel, "clicked", G_CALLBACK (query_cancel), options);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (dialog)->action_area), cancel, TRUE, TRUE, 0);
  g_object_set_data (G_OBJECT (dialog), "ok_button", ok);
  g_object_set_data (G_OBJECT (dialog), "cancel_button", cancel);

  gtk_widget_show_all (dialog);
}
