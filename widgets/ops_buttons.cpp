// Ops button rows: picture buttons with modifier actions.

#include "widgets/ops_buttons.h"

#include "config/errors.h"
#include "platform/intl.h"
#include "config/vesk_check.h"

// Builds a row of picture buttons from a table and picks the action for each click. For rows with
// extended actions two handlers cooperate through the row's modifier field: the press handler
// stores which keys were held, and the click handler, which receives no key state of its own,
// reads it, runs the matching action and resets it. The rows are passed as signal data and hold
// the created widgets, so the table must outlive the buttons.
static gboolean
ops_button_pressed_callback (GtkWidget *, GdkEventButton *bevent, gpointer client_data)
{
  vesk_return_val_if_fail (client_data != NULL, FALSE);
  auto *row = static_cast<OpsButtonRow *> (client_data);

  const guint state = bevent->state;
  const bool shift = state & GDK_SHIFT_MASK;
  const bool control = state & GDK_CONTROL_MASK;
  const bool alt = state & GDK_MOD1_MASK;
  // The pair is tested first, or Shift alone would claim it. Alt counts only without the other
  // two: Shift+Alt gives OPS_MOD_SHIFT.
  if (shift && control)
    row->modifier = OPS_MOD_SHIFT_CONTROL;
  else if (shift)
    row->modifier = OPS_MOD_SHIFT;
  else if (control)
    row->modifier = OPS_MOD_CONTROL;
  else if (alt)
    row->modifier = OPS_MOD_ALT;
  else
    row->modifier = OPS_MOD_NONE;

  // Not consumed: the button still takes the press and clicks on release.
  return FALSE;
}

// Modifiers count from 1 and slots from 0, so Control (2) picks ext_callbacks[1].
static void
ops_button_extended_callback (GtkWidget *widget, gpointer client_data)
{
  vesk_return_if_fail (client_data != NULL);
  auto *row = static_cast<OpsButtonRow *> (client_data);

  OpsButtonCallback callback = row->callback;
  if (row->modifier > OPS_MOD_NONE && row->modifier <= OPS_MOD_SHIFT_CONTROL
      && row->ext_callbacks[row->modifier - 1])
    callback = row->ext_callbacks[row->modifier - 1];
  if (callback)
    callback (widget, nullptr);
  // A click from the keyboard comes without a button press, so a modifier left here would be
  // applied to it.
  row->modifier = OPS_MOD_NONE;
}

GtkWidget *
ops_button_box_new (GtkWidget *, GtkTooltips *tooltips, OpsButtonRow *ops_button,
                    OpsButtonKind type)
{
  vesk_return_val_if_fail (ops_button != NULL, nullptr);

  // The pictures carry their transparency as alpha, so unlike server
  // pixmaps they need neither the parent's window nor its background
  // colour: the button's own background shows through in every state.
  GtkWidget *box = gtk_hbox_new (FALSE, 1);
  // Radio buttons join through this list; it starts empty, so each call makes a group of its own.
  GSList *group = nullptr;

  for (OpsButtonRow *row = ops_button; row->xpm_data; row++)
    {
      GtkWidget *button;
      switch (type)
        {
        case OPS_KIND_PLAIN:
          button = gtk_button_new ();
          break;
        case OPS_KIND_RADIO:
          button = gtk_radio_button_new (group);
          // The list head changes as a button joins, so it is read again for the next one.
          group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (button));
          gtk_container_set_border_width (GTK_CONTAINER (button), 0);
          gtk_toggle_button_set_mode (GTK_TOGGLE_BUTTON (button), FALSE);
          break;
        default:
          vesk_fatal_error ("ops_button_box_new:: unknown type %d\n", int (type));
        }

      GdkPixbuf *pixbuf = gdk_pixbuf_new_from_xpm_data (row->xpm_data);
      GtkWidget *image = gtk_image_new_from_pixbuf (pixbuf);
      // The image holds its own reference, so the one from loading is dropped.
      if (pixbuf)
        g_object_unref (pixbuf);
      GtkWidget *inner = gtk_hbox_new (FALSE, 0);
      gtk_container_set_border_width (GTK_CONTAINER (inner), 0);
      gtk_box_pack_start (GTK_BOX (inner), image, TRUE, TRUE, 3);
      gtk_widget_show (image);
      gtk_container_add (GTK_CONTAINER (button), inner);
      gtk_widget_show (inner);

      if (row->ext_callbacks)
        {
          g_signal_connect (button, "button_press_event",
                            G_CALLBACK (ops_button_pressed_callback), row);
          g_signal_connect (button, "clicked", G_CALLBACK (ops_button_extended_callback), row);
        }
      else if (row->callback)
        g_signal_connect_swapped (button, "clicked", G_CALLBACK (row->callback), nullptr);

      if (tooltips && row->tooltip)
        gtk_tooltips_set_tip (tooltips, button, _(row->tooltip), nullptr);

      gtk_box_pack_start (GTK_BOX (box), button, TRUE, TRUE, 0);
      gtk_widget_show (button);
      row->widget = button;
      row->modifier = OPS_MOD_NONE;
    }

  return box;
}

void
ops_button_box_set_insensitive (OpsButtonRow *ops_button)
{
  // The loop also stops at the first row without a widget, so a table that was never built is left
  // alone.
  vesk_return_if_fail (ops_button != NULL);

  for (OpsButtonRow *row = ops_button; row->xpm_data && row->widget; row++)
    gtk_widget_set_sensitive (row->widget, FALSE);
}
