// The "Offset" dialog: the two offsets in a unit, wrap-around or the fill
// of the vacated pixels, and a button for half the image's size.

#include "dialogs/channel_ops_dialog.h"

#include "config/vesk_check.h"
#include "config/veskunit.h"
#include "display/vdisplay.h"
#include "model/channel_ops.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "platform/intl.h"
#include "widgets/button_row.h"
#include "widgets/vesksizeentry.h"

#include <cmath>

// One open dialog; freed with its window.
struct OffsetDialog
{
  // Destroying it ends the record too: the "destroy" handler is offset_dialog_free.
  GtkWidget *dlg;
  GtkWidget *off_se;          // the size entry of the two offsets
  gboolean wrap_around;
  GtkWidget *fill_options;    // the frame, insensitive while wrapping around
  int fill_type;              // an OffsetType
  // The weak pointer aims at this very field, so the record must stay at one address while it is
  // registered.
  VeskImage *image;           // weak: none once the image is gone
};

// Runs from the window's "destroy" signal, whichever way the dialog closes. The weak pointer is
// taken off before the record is deleted, because an image finalized later would otherwise write
// NULL into freed memory. When the image went first the field is already NULL and nothing is left
// to remove.
static void offset_dialog_free (GtkWidget *, gpointer data)
{
  OffsetDialog *off_d = static_cast<OffsetDialog *> (data);
  if (off_d->image)
    g_object_remove_weak_pointer (G_OBJECT (off_d->image),
                                  reinterpret_cast<gpointer *> (&off_d->image));
  delete off_d;
}

// Rounded to the nearest pixel: truncating value + 0.5 would take a
// negative offset one pixel short.
static int offset_value (OffsetDialog *off_d, int field)
{
  // Floor works for both signs: -3.0 becomes floor (-2.5) = -3, where truncation would give -2,
  // and 2.6 becomes floor (3.1) = 3.
  return int (std::floor (vesk_size_entry_get_refval (VESK_SIZE_ENTRY (off_d->off_se), field)
                          + 0.5));
}

// Applies the offset if the image still exists and closes the dialog in either case.
// gtk_widget_destroy must stay last, since it frees the record through offset_dialog_free.
static void offset_ok_callback (GtkWidget *, gpointer data)
{
  OffsetDialog *off_d = static_cast<OffsetDialog *> (data);
  if (VeskImage *image = off_d->image)
    {
      // A number typed but not yet entered counts.
      VeskSizeEntry *gse = VESK_SIZE_ENTRY (off_d->off_se);
      for (GSList *l = gse->fields; l; l = l->next)
        gtk_spin_button_update (
          GTK_SPIN_BUTTON (static_cast<SizeField *> (l->data)->value_spinbutton));

      // The drawable is looked up at this moment, so it is the one active when OK is pressed, not
      // necessarily the one active when the dialog opened.
      channel_ops_offset (image, vesk_image_active_drawable (image), off_d->wrap_around,
                          off_d->fill_type, offset_value (off_d, 0), offset_value (off_d, 1));
      vdisplays_flush ();
    }
  gtk_widget_destroy (off_d->dlg);
}

static void offset_cancel_callback (GtkWidget *, gpointer data)
{
  gtk_widget_destroy (static_cast<OffsetDialog *> (data)->dlg);
}

// The cancel callback destroys the window and frees the record. TRUE then stops the toolkit's
// default handler, which would destroy the window a second time.
static gboolean offset_delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  offset_cancel_callback (nullptr, data);
  return TRUE;
}

static void offset_wrap_toggled (GtkWidget *widget, gpointer data)
{
  OffsetDialog *off_d = static_cast<OffsetDialog *> (data);
  off_d->wrap_around = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget));
  gtk_widget_set_sensitive (off_d->fill_options, !off_d->wrap_around);
}

// When the choice moves, "toggled" comes from the button going off as well as from the one going
// on. Reading just the active one makes the result independent of the order of the two signals.
static void offset_fill_toggled (GtkWidget *widget, gpointer data)
{
  if (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)))
    static_cast<OffsetDialog *> (data)->fill_type =
      GPOINTER_TO_INT (g_object_get_data (G_OBJECT (widget), "fill_type"));
}

static void offset_halfheight_callback (GtkWidget *, gpointer data)
{
  OffsetDialog *off_d = static_cast<OffsetDialog *> (data);
  if (!off_d->image)
    return;
  VeskSizeEntry *gse = VESK_SIZE_ENTRY (off_d->off_se);
  // The halves are whole pixels, rounded down: a width of 101 gives 50. The numbers are put into
  // the entry, and the image is not touched until OK.
  vesk_size_entry_set_refval (gse, 0, off_d->image->width / 2);
  vesk_size_entry_set_refval (gse, 1, off_d->image->height / 2);
}

// Makes a shown radio button that carries its OffsetType as object data, where offset_fill_toggled
// reads it. A null group_member starts a new group, and the toolkit makes the first button of a
// group active.
static GtkWidget *fill_radio (GtkWidget *box, GtkWidget *group_member,
                              const char *label, int fill_type)
{
  GSList *group =
    group_member ? gtk_radio_button_get_group (GTK_RADIO_BUTTON (group_member)) : nullptr;
  GtkWidget *radio = gtk_radio_button_new_with_label (group, label);
  g_object_set_data (G_OBJECT (radio), "fill_type", GINT_TO_POINTER (fill_type));
  gtk_box_pack_start (GTK_BOX (box), radio, FALSE, FALSE, 0);
  gtk_widget_show (radio);
  return radio;
}

GtkWidget *channel_ops_offset_dialog (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  VeskDrawable *drawable = vesk_image_active_drawable (image);
  if (!drawable)
    return nullptr;

  OffsetDialog *off_d = new OffsetDialog ();
  off_d->wrap_around = TRUE;
  // The start values here have to agree with the buttons set up further down, because those are
  // set before their handlers are connected and so do not report their state.
  off_d->fill_type = vesk_drawable_has_alpha (drawable) ? OFFSET_TRANSPARENT : OFFSET_BACKGROUND;
  off_d->image = image;
  g_object_add_weak_pointer (G_OBJECT (image), reinterpret_cast<gpointer *> (&off_d->image));

  off_d->dlg = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (off_d->dlg), "offset", "Vesk");
  gtk_window_set_title (GTK_WINDOW (off_d->dlg), _("Offset"));
  g_signal_connect (off_d->dlg, "delete_event", G_CALLBACK (offset_delete_callback), off_d);
  g_signal_connect (off_d->dlg, "destroy", G_CALLBACK (offset_dialog_free), off_d);

  ButtonRowItem action_items[] = {
    { N_("OK"), offset_ok_callback, off_d, nullptr },
    { N_("Cancel"), offset_cancel_callback, off_d, nullptr },
  };
  make_button_row (off_d->dlg, action_items, G_N_ELEMENTS (action_items), 0);

  GtkWidget *main_vbox = gtk_vbox_new (FALSE, 4);
  gtk_container_set_border_width (GTK_CONTAINER (main_vbox), 6);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (off_d->dlg)->vbox), main_vbox, TRUE, TRUE, 0);

  // The offsets, in pixels unless another unit is chosen.
  off_d->off_se =
    vesk_size_entry_new (2, UNIT_PIXEL, "%a", TRUE, TRUE, FALSE, 75, REFVAL_SIZE);
  VeskSizeEntry *gse = VESK_SIZE_ENTRY (off_d->off_se);
  vesk_size_entry_attach_label (gse, _("Offset X:"), 0, 1, 0.0);
  vesk_size_entry_attach_label (gse, _("Y:"), 0, 2, 0.0);
  vesk_size_entry_set_resolution (gse, 0, image->xresolution, FALSE);
  vesk_size_entry_set_resolution (gse, 1, image->yresolution, FALSE);
  // An offset may reach one whole image size either way: for a width of 640 the X field runs from
  // -640 to 640.
  vesk_size_entry_set_refval_boundaries (gse, 0, -image->width, image->width);
  vesk_size_entry_set_refval_boundaries (gse, 1, -image->height, image->height);
  vesk_size_entry_set_size (gse, 0, 0, image->width);
  vesk_size_entry_set_size (gse, 1, 0, image->height);
  vesk_size_entry_set_value (gse, 0, 0);
  vesk_size_entry_set_value (gse, 1, 0);
  gtk_box_pack_start (GTK_BOX (main_vbox), off_d->off_se, FALSE, FALSE, 0);

  GtkWidget *half = gtk_button_new_with_label (_("Offset by (x/2),(y/2)"));
  g_signal_connect (half, "clicked", G_CALLBACK (offset_halfheight_callback), off_d);
  gtk_box_pack_start (GTK_BOX (main_vbox), half, FALSE, FALSE, 0);

  GtkWidget *wrap = gtk_check_button_new_with_label (_("Wrap-Around"));
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (wrap), TRUE);
  gtk_box_pack_start (GTK_BOX (main_vbox), wrap, FALSE, FALSE, 0);

  off_d->fill_options = gtk_frame_new (_("Fill Options"));
  GtkWidget *fill_box = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (fill_box), 2);
  gtk_container_add (GTK_CONTAINER (off_d->fill_options), fill_box);
  GtkWidget *background = fill_radio (fill_box, nullptr, _("Background"),
                                      OFFSET_BACKGROUND);
  GtkWidget *transparent = nullptr;
  // Without an alpha channel there is no transparent choice, and Background, the first of its
  // group, stays active as the record's fill_type says.
  if (vesk_drawable_has_alpha (drawable))
    {
      transparent = fill_radio (fill_box, background, _("Transparent"),
                                OFFSET_TRANSPARENT);
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (transparent), TRUE);
    }
  g_signal_connect (background, "toggled", G_CALLBACK (offset_fill_toggled), off_d);
  if (transparent)
    g_signal_connect (transparent, "toggled", G_CALLBACK (offset_fill_toggled), off_d);
  gtk_box_pack_start (GTK_BOX (main_vbox), off_d->fill_options, FALSE, FALSE, 0);
  // Matches the wrap-around start state by hand, since offset_wrap_toggled is connected afterwards
  // and first runs when the user changes the check button.
  gtk_widget_set_sensitive (off_d->fill_options, FALSE);
  g_signal_connect (wrap, "toggled", G_CALLBACK (offset_wrap_toggled), off_d);

  GtkWidget *shown[] = { off_d->off_se, half, wrap, fill_box, off_d->fill_options, main_vbox };
  for (GtkWidget *w : shown)
    gtk_widget_show (w);
  gtk_widget_show (off_d->dlg);
  return off_d->dlg;
}
