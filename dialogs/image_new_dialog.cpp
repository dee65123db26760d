// The New Image dialog: size in pixels and in a unit, resolution, image
// type and fill, with a memory estimate and a confirmation for images
// larger than the "max-new-image-size" setting.

#include "dialogs/image_new.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "widgets/button_row.h"
#include "widgets/vesk_chain_button.h"
#include "widgets/vesksizeentry.h"

#include <cmath>

// Resolutions closer than this count as equal.
static constexpr double resolution_epsilon = 1.0 / 65536.0;

// Runs the New Image dialog around a heap record that holds its widgets and a working copy of the
// values. Edits of the size, type or fill recompute the memory estimate; edits of the resolution
// pass through the chain coupling first, then reach the size entry and the estimate. OK reads the
// entries into the values and creates the image, with a confirmation in between when the estimate
// is over the limit. In both entries field 0 is the width or X and field 1 the height or Y. The
// dialog's destroy handler frees the record, so no code may use it once the dialog has been
// destroyed.
static VeskSizeEntry *size_entry (NewImageInfo *info)
{
  return VESK_SIZE_ENTRY (info->size_se);
}

static VeskSizeEntry *resolution_entry (NewImageInfo *info)
{
  return VESK_SIZE_ENTRY (info->resolution_se);
}

// The record goes with its dialog, however the dialog goes; a confirmation
// still open would otherwise act on a freed record.
static void file_new_dialog_destroyed (GtkWidget *, gpointer data)
{
  NewImageInfo *info = static_cast<NewImageInfo *> (data);
  if (info->confirm_dialog)
    {
      // The pointer is cleared before the window is destroyed, so the record never refers to a
      // confirmation that is already going away.
      GtkWidget *confirm = info->confirm_dialog;
      info->confirm_dialog = nullptr;
      gtk_widget_destroy (confirm);
    }
  image_new_values_free (info->values);
  g_free (info);
}

// Both ways of accepting end here: OK directly, or OK in the confirmation. The dialog is gone
// before the image is made, and image_new_create_image also remembers the values for the next
// dialog.
static void file_new_create_and_close (NewImageInfo *info)
{
  // Copied out first: destroying the dialog frees the record.
  NewImageValues values = *info->values;
  gtk_widget_destroy (info->dialog);
  image_new_create_image (&values);
}

// Shared by Cancel and the window's close button. The main dialog becomes usable again with its
// entries as they were, so the user can choose a smaller size and press OK once more.
static void file_new_confirm_close (NewImageInfo *info)
{
  GtkWidget *confirm = info->confirm_dialog;
  info->confirm_dialog = nullptr;
  if (confirm)
    gtk_widget_destroy (confirm);
  gtk_widget_set_sensitive (info->dialog, TRUE);
}

void file_new_confirm_ok_callback (GtkWidget *, gpointer data)
{
  NewImageInfo *info = static_cast<NewImageInfo *> (data);
  // The confirmation has to be gone and its pointer cleared before the main dialog closes, because
  // the destroy handler of that dialog destroys a confirmation it still finds in the record. The
  // main dialog stays insensitive, as it is closed right away.
  GtkWidget *confirm = info->confirm_dialog;
  info->confirm_dialog = nullptr;
  gtk_widget_destroy (confirm);
  file_new_create_and_close (info);
}

void file_new_confirm_cancel_callback (GtkWidget *, gpointer data)
{
  file_new_confirm_close (static_cast<NewImageInfo *> (data));
}

gboolean file_new_confirm_delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  file_new_confirm_close (static_cast<NewImageInfo *> (data));
  // TRUE keeps GTK from its default answer to the event, which is to destroy the window; that has
  // been done above.
  return TRUE;
}

static void file_new_confirm_size (NewImageInfo *info)
{
  // The record has room for one confirmation only. While it is open the main dialog takes no
  // input, so OK cannot be pressed again to open a second one.
  gtk_widget_set_sensitive (info->dialog, FALSE);

  GtkWidget *confirm = gtk_dialog_new ();
  info->confirm_dialog = confirm;
  gtk_window_set_wmclass (GTK_WINDOW (confirm), "confirm_size", "Vesk");
  gtk_window_set_title (GTK_WINDOW (confirm), _("Confirm Image Size"));
  gtk_window_set_policy (GTK_WINDOW (confirm), FALSE, FALSE, FALSE);
  gtk_window_set_position (GTK_WINDOW (confirm), GTK_WIN_POS_MOUSE);
  g_signal_connect (confirm, "delete_event", G_CALLBACK (file_new_confirm_delete_callback),
                    info);

  ButtonRowItem action_items[] = {
    { N_("OK"), file_new_confirm_ok_callback, info, nullptr },
    { N_("Cancel"), file_new_confirm_cancel_callback, info, nullptr },
  };
  make_button_row (confirm, action_items, G_N_ELEMENTS (action_items), 0);

  gchar *size = image_new_get_size_string (info->size);
  gchar *max_size = image_new_get_size_string (max_new_image_size);
  gchar *text = g_strdup_printf (_("You are trying to create an image which\n"
                                   "has an initial size of %s.\n\n"
                                   "Choose OK to create this image anyway.\n"
                                   "Choose Cancel if you didn't mean to\n"
                                   "create such a large image.\n\n"
                                   "To prevent this dialog from appearing,\n"
                                   "increase the \"Maximum Image Size\"\n"
                                   "setting (currently %s) in the\n"
                                   "preferences dialog."),
                                 size, max_size);
  GtkWidget *label = gtk_label_new (text);
  gtk_misc_set_padding (GTK_MISC (label), 6, 6);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (confirm)->vbox), label, TRUE, TRUE, 0);
  gtk_widget_show (label);
  // The label keeps its own copy of the text, so all three strings can be freed here.
  g_free (text);
  g_free (max_size);
  g_free (size);

  gtk_widget_show (confirm);
}

// Type and fill are not read here, because the radio buttons write them into the values as they
// are toggled.
void file_new_ok_callback (GtkWidget *, gpointer data)
{
  NewImageInfo *info = static_cast<NewImageInfo *> (data);
  NewImageValues *values = info->values;

  // The entry holds doubles; adding 0.5 before the cut to int rounds to the nearest pixel, so
  // 299.6 becomes 300 and 299.4 becomes 299.
  values->width = int (vesk_size_entry_get_refval (size_entry (info), 0) + 0.5);
  values->height = int (vesk_size_entry_get_refval (size_entry (info), 1) + 0.5);
  values->unit = vesk_size_entry_get_unit (size_entry (info));
  values->xresolution = vesk_size_entry_get_value (resolution_entry (info), 0);
  values->yresolution = vesk_size_entry_get_value (resolution_entry (info), 1);
  values->res_unit = vesk_size_entry_get_unit (resolution_entry (info));

  // The size is the estimate left by the last run of file_new_image_size_callback. An image
  // exactly at the limit is created without asking. With a limit of 33554432 bytes, 4000 x 3000 in
  // RGB without alpha comes to 36000000 and is asked about.
  if (info->size > max_new_image_size)
    file_new_confirm_size (info);
  else
    file_new_create_and_close (info);
}

// Goes back to the settings, not to the values the dialog opened with. The remembered values are
// left alone until an image is created.
void file_new_reset_callback (GtkWidget *, gpointer data)
{
  NewImageInfo *info = static_cast<NewImageInfo *> (data);

  // Held off while the pair is replaced, so the coupling does not run with one resolution new and
  // the other still old.
  g_signal_handlers_block_by_func (info->resolution_se,
                                   reinterpret_cast<gpointer> (file_new_resolution_callback),
                                   info);
  vesk_chain_button_set_active (
    VESK_CHAIN_BUTTON (info->couple_resolutions),
    std::fabs (default_xresolution - default_yresolution) < resolution_epsilon);
  vesk_size_entry_set_value (resolution_entry (info), 0, default_xresolution);
  vesk_size_entry_set_value (resolution_entry (info), 1, default_yresolution);
  vesk_size_entry_set_unit (resolution_entry (info), default_resolution_units);
  g_signal_handlers_unblock_by_func (info->resolution_se,
                                     reinterpret_cast<gpointer> (file_new_resolution_callback),
                                     info);

  // The blocked handler would normally pass the resolution on to the size entry, so it is done
  // here by hand, before the default width and height go in.
  vesk_size_entry_set_resolution (size_entry (info), 0, default_xresolution, TRUE);
  vesk_size_entry_set_resolution (size_entry (info), 1, default_yresolution, TRUE);
  vesk_size_entry_set_refval (size_entry (info), 0, default_width);
  vesk_size_entry_set_refval (size_entry (info), 1, default_height);
  vesk_size_entry_set_unit (size_entry (info), default_units);

  // The setting is used as an array index, so a value outside the array leaves the current type
  // selected. Activating a button emits "toggled", which stores the value and refreshes the
  // estimate.
  if (default_type >= 0 && default_type < int (G_N_ELEMENTS (info->type_buttons)))
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (info->type_buttons[default_type]), TRUE);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (info->fill_type_buttons[1]), TRUE);
}

void file_new_cancel_callback (GtkWidget *, gpointer data)
{
  gtk_widget_destroy (static_cast<NewImageInfo *> (data)->dialog);
}

gboolean file_new_delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  // Destroying the dialog frees the record behind data, so nothing may read it after this call.
  // TRUE then stops GTK from destroying the window itself.
  gtk_widget_destroy (static_cast<NewImageInfo *> (data)->dialog);
  return TRUE;
}

// Changing a radio group emits "toggled" twice, for the button going off and for the one coming
// on; only the active one writes its value. Here data is not the record but the address of the
// type or fill field inside the record's values, so those values must stay at the same address
// while the dialog lives.
void file_new_toggle_callback (GtkWidget *widget, gpointer data)
{
  if (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)))
    *static_cast<int *> (data) =
      GPOINTER_TO_INT (g_object_get_data (G_OBJECT (widget), "user_data"));
}

// Connected to the size entry and to the radio buttons, and also called directly with no widget.
// It copies the pixel size into the values first, because the estimate is worked out from them. At
// 256 x 256 with an opaque fill, going from RGB to grey changes the label from "192 KB" to "64
// KB".
void file_new_image_size_callback (GtkWidget *, gpointer data)
{
  NewImageInfo *info = static_cast<NewImageInfo *> (data);
  info->values->width = int (vesk_size_entry_get_refval (size_entry (info), 0) + 0.5);
  info->values->height = int (vesk_size_entry_get_refval (size_entry (info), 1) + 0.5);
  info->size = image_new_calculate_size (info->values);

  gchar *size = image_new_get_size_string (info->size);
  gchar *title = g_strdup_printf (_("Image Size: %s"), size);
  gtk_frame_set_label (GTK_FRAME (info->size_frame), title);
  g_free (title);
  g_free (size);
}

// The signal does not say which field was edited, so the two values are compared with the last
// ones seen. With the chain on and 72 in both, typing 100 into X differs from last_xres, so Y and
// both remembered values become 100. An edit of Y goes the other way, and X wins if both differ.
void file_new_resolution_callback (GtkWidget *, gpointer data)
{
  NewImageInfo *info = static_cast<NewImageInfo *> (data);
  VeskSizeEntry *res = resolution_entry (info);
  double new_xres = vesk_size_entry_get_value (res, 0);
  double new_yres = vesk_size_entry_get_value (res, 1);

  if (vesk_chain_button_get_active (VESK_CHAIN_BUTTON (info->couple_resolutions)))
    {
      // Writing the other field would emit "value_changed" and enter this handler again from
      // within itself.
      g_signal_handlers_block_by_func (info->resolution_se,
                                       reinterpret_cast<gpointer> (file_new_resolution_callback),
                                       info);
      if (new_xres != info->last_xres)
        {
          info->last_xres = info->last_yres = new_xres;
          vesk_size_entry_set_value (res, 1, new_xres);
        }
      else if (new_yres != info->last_yres)
        {
          info->last_xres = info->last_yres = new_yres;
          vesk_size_entry_set_value (res, 0, new_yres);
        }
      g_signal_handlers_unblock_by_func (
        info->resolution_se, reinterpret_cast<gpointer> (file_new_resolution_callback), info);
    }
  else
    {
      // With the chain off the values are only noted, so that after it is switched on the next
      // edit is measured against the current pair. Switching the chain does not itself change a
      // value: 72 and 100 stay as they are until one is edited.
      info->last_xres = new_xres;
      info->last_yres = new_yres;
    }

  // last_xres and last_yres hold the pair after coupling, while new_xres and new_yres may still
  // hold the old value of the field that was just overwritten. The size entry needs the result to
  // convert between pixels and units: 300 pixels are 3 inches at 100 per inch and 2 inches at 150.
  vesk_size_entry_set_resolution (size_entry (info), 0, info->last_xres, FALSE);
  vesk_size_entry_set_resolution (size_entry (info), 1, info->last_yres, FALSE);
  file_new_image_size_callback (nullptr, info);
}

static GtkWidget *file_new_spin_button (GtkObject *adjustment, int digits)
{
  GtkWidget *spin = gtk_spin_button_new (GTK_ADJUSTMENT (adjustment), 1.0, digits);
  vesk_spin_button_set_flat (spin);
  gtk_spin_button_set_numeric (GTK_SPIN_BUTTON (spin), TRUE);
  gtk_widget_set_size_request (spin, 75, -1);
  return spin;
}

static GtkWidget *file_new_label (const char *text)
{
  GtkWidget *label = gtk_label_new (text);
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  return label;
}

// Builds one group of radio buttons from a choice list. Each button carries its choice's value as
// object data, and field is the int that the chosen button writes. The button whose value equals
// *field starts active.
static void file_new_radio_frame (GtkWidget *box, const char *title, const GSList *choices,
                                  int *field, GtkWidget **buttons, int n_buttons,
                                  NewImageInfo *info)
{
  GtkWidget *frame = gtk_frame_new (title);
  gtk_box_pack_start (GTK_BOX (box), frame, TRUE, TRUE, 0);
  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_container_add (GTK_CONTAINER (frame), vbox);

  GSList *group = nullptr;
  for (const GSList *l = choices; l; l = l->next)
    {
      const NewImageChoice *choice = static_cast<const NewImageChoice *> (l->data);
      GtkWidget *button = gtk_radio_button_new_with_label (group, choice->label);
      // Adding a button changes the head of the group's list, so it is fetched again for the next
      // button. The first button, made with a null group, starts a new group.
      group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (button));
      gtk_box_pack_start (GTK_BOX (vbox), button, FALSE, FALSE, 0);
      g_object_set_data (G_OBJECT (button), "user_data", GINT_TO_POINTER (choice->value));
      // Handlers run in the order they were connected: the field has to hold the new value before
      // the second handler computes the estimate from it.
      g_signal_connect (button, "toggled", G_CALLBACK (file_new_toggle_callback), field);
      g_signal_connect (button, "toggled", G_CALLBACK (file_new_image_size_callback), info);
      if (choice->value == *field)
        gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (button), TRUE);
      // Stored by value and not by position in the list, so that file_new_reset_callback can find
      // a button from a setting. A value outside the array is still shown, but not stored.
      if (choice->value >= 0 && choice->value < n_buttons)
        buttons[choice->value] = button;
      gtk_widget_show (button);
    }
  gtk_widget_show (vbox);
  gtk_widget_show (frame);
}

NewImageInfo *file_new_dialog_create (const NewImageValues *values)
{
  // The zeroed record matters: confirm_dialog has to be null until a confirmation is open, because
  // the destroy handler tests it.
  NewImageInfo *info = g_new0 (NewImageInfo, 1);
  info->values = image_new_values_new (values);
  // The coupling starts from the values that the entry will show, so that the first edit is
  // recognised as a change in the right field.
  info->last_xres = info->values->xresolution;
  info->last_yres = info->values->yresolution;

  info->dialog = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (info->dialog), "new_image", "Vesk");
  gtk_window_set_title (GTK_WINDOW (info->dialog), _("New Image"));
  gtk_window_set_position (GTK_WINDOW (info->dialog), GTK_WIN_POS_MOUSE);
  gtk_window_set_policy (GTK_WINDOW (info->dialog), FALSE, FALSE, TRUE);
  g_signal_connect (info->dialog, "delete_event", G_CALLBACK (file_new_delete_callback), info);
  // From here on the record belongs to the dialog, and each way of closing it ends in this
  // handler.
  g_signal_connect (info->dialog, "destroy", G_CALLBACK (file_new_dialog_destroyed), info);

  ButtonRowItem action_items[] = {
    { N_("OK"), file_new_ok_callback, info, nullptr },
    { N_("Reset"), file_new_reset_callback, info, nullptr },
    { N_("Cancel"), file_new_cancel_callback, info, nullptr },
  };
  make_button_row (info->dialog, action_items, G_N_ELEMENTS (action_items), 2);

  GtkWidget *main_vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (main_vbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (info->dialog)->vbox), main_vbox, TRUE, TRUE, 0);

  info->size_frame = gtk_frame_new (nullptr);
  gtk_box_pack_start (GTK_BOX (main_vbox), info->size_frame, FALSE, FALSE, 0);
  GtkWidget *frame_vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (frame_vbox), 2);
  gtk_container_add (GTK_CONTAINER (info->size_frame), frame_vbox);

  GtkWidget *table = gtk_table_new (7, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_table_set_row_spacing (GTK_TABLE (table), 0, 2);
  gtk_table_set_row_spacing (GTK_TABLE (table), 1, 4);
  gtk_table_set_row_spacing (GTK_TABLE (table), 2, 4);
  gtk_table_set_row_spacing (GTK_TABLE (table), 4, 4);
  gtk_box_pack_start (GTK_BOX (frame_vbox), table, FALSE, FALSE, 0);

  // The index is the table row: 0 and 1 are the size in pixels, 3 and 4 the size in a unit, 5 and
  // 6 the resolution. The null leaves row 2 free for the separator.
  const char *row_labels[] = { _("Width:"), _("Height:"), nullptr, _("Width:"),
                               _("Height:"), _("Resolution X:"), _("Y:") };
  for (guint row = 0; row < G_N_ELEMENTS (row_labels); ++row)
    if (row_labels[row])
      {
        GtkWidget *label = file_new_label (row_labels[row]);
        gtk_table_attach (GTK_TABLE (table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL,
                          0, 0);
        gtk_widget_show (label);
      }

  // The sizes in pixels, rows 0 and 1.
  GtkObject *width_adj = gtk_adjustment_new (1, 1, 1, 1, 10, 0);
  // The adjustment's range of 1 to 1 is only a start; the usable limits are set through the size
  // entry further down, once the spin buttons belong to it.
  GtkWidget *width_spin = file_new_spin_button (width_adj, 0);
  GtkWidget *align = gtk_alignment_new (0.0, 0.5, 0.0, 1.0);
  gtk_container_add (GTK_CONTAINER (align), width_spin);
  gtk_table_attach_defaults (GTK_TABLE (table), align, 1, 2, 0, 1);
  gtk_widget_show (width_spin);
  gtk_widget_show (align);

  GtkObject *height_adj = gtk_adjustment_new (1, 1, 1, 1, 10, 0);
  GtkWidget *height_spin = file_new_spin_button (height_adj, 0);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (hbox), height_spin, FALSE, FALSE, 0);
  GtkWidget *pixels = gtk_label_new (_("Pixels"));
  gtk_box_pack_start (GTK_BOX (hbox), pixels, FALSE, FALSE, 0);
  gtk_table_attach_defaults (GTK_TABLE (table), hbox, 1, 2, 1, 2);
  gtk_widget_show (height_spin);
  gtk_widget_show (pixels);
  gtk_widget_show (hbox);

  GtkWidget *separator = gtk_hseparator_new ();
  gtk_table_attach (GTK_TABLE (table), separator, 0, 2, 2, 3, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show (separator);

  // The sizes in the chosen unit, rows 3 and 4: the entry's unit menu sits
  // beside its bottom row, so the width goes above the height.
  info->size_se = vesk_size_entry_new (0, info->values->unit, "%a", FALSE, FALSE, TRUE, 75,
                                       REFVAL_SIZE);
  VeskSizeEntry *se = size_entry (info);
  gtk_table_set_col_spacing (GTK_TABLE (se), 1, 2);

  GtkObject *uheight_adj = gtk_adjustment_new (1, 1, 1, 1, 10, 0);
  // The height is added before the width because a field added later takes index 0 and moves the
  // earlier ones up. Swapping the two calls would exchange width and height in each access by
  // index.
  GtkWidget *uheight_spin = file_new_spin_button (uheight_adj, 2);
  gtk_table_attach_defaults (GTK_TABLE (se), uheight_spin, 1, 2, 2, 3);
  gtk_widget_show (uheight_spin);
  // Ties the spin button for the unit to the one for pixels, so that one field of the entry covers
  // both.
  vesk_size_entry_add_field (se, GTK_SPIN_BUTTON (uheight_spin), GTK_SPIN_BUTTON (height_spin));

  GtkObject *uwidth_adj = gtk_adjustment_new (1, 1, 1, 1, 10, 0);
  GtkWidget *uwidth_spin = file_new_spin_button (uwidth_adj, 2);
  gtk_table_attach_defaults (GTK_TABLE (se), uwidth_spin, 1, 2, 1, 2);
  gtk_widget_show (uwidth_spin);
  vesk_size_entry_add_field (se, GTK_SPIN_BUTTON (uwidth_spin), GTK_SPIN_BUTTON (width_spin));

  align = gtk_alignment_new (0.0, 0.5, 0.0, 1.0);
  gtk_container_add (GTK_CONTAINER (align), info->size_se);
  gtk_table_attach_defaults (GTK_TABLE (table), align, 1, 2, 3, 5);
  gtk_widget_show (align);

  // The resolution goes in before the pixel sizes, which are converted with it: a width of 300 at
  // 100 pixels per inch shows as 3.00 inches.
  vesk_size_entry_set_resolution (se, 0, info->values->xresolution, FALSE);
  vesk_size_entry_set_resolution (se, 1, info->values->yresolution, FALSE);
  vesk_size_entry_set_refval_boundaries (se, 0, 1, 16777216);
  vesk_size_entry_set_refval_boundaries (se, 1, 1, 16777216);
  vesk_size_entry_set_refval (se, 0, info->values->width);
  vesk_size_entry_set_refval (se, 1, info->values->height);
  // Connected only after the starting values are in, so that filling the entry does not call back
  // while the dialog is half built.
  g_signal_connect (info->size_se, "refval_changed", G_CALLBACK (file_new_image_size_callback),
                    info);
  g_signal_connect (info->size_se, "value_changed", G_CALLBACK (file_new_image_size_callback),
                    info);
  gtk_widget_show (info->size_se);

  // The resolution, rows 5 and 6.  The entry's own field and its unit menu
  // are on its row 1, so that field is Y and X goes above it.
  info->resolution_se = vesk_size_entry_new (1, default_resolution_units, _("pixels/%a"), FALSE,
                                             FALSE, FALSE, 75, REFVAL_RESOLUTION);
  VeskSizeEntry *re = resolution_entry (info);
  gtk_table_set_col_spacing (GTK_TABLE (re), 1, 2);
  gtk_table_set_col_spacing (GTK_TABLE (re), 2, 2);

  GtkObject *xres_adj = gtk_adjustment_new (1, 1, 1, 1, 10, 0);
  GtkWidget *xres_spin = file_new_spin_button (xres_adj, 2);
  gtk_table_attach_defaults (GTK_TABLE (re), xres_spin, 1, 2, 0, 1);
  gtk_widget_show (xres_spin);
  // The entry was created with one field of its own, which this addition moves to index 1. X is
  // therefore field 0, matching the width in the size entry.
  vesk_size_entry_add_field (re, GTK_SPIN_BUTTON (xres_spin), nullptr);

  info->couple_resolutions = vesk_chain_button_new (SIDE_RIGHT);
  // The chain starts closed only when the two resolutions agree. With 72 and 75 it starts open, as
  // the first edit would otherwise overwrite one of them with the other.
  vesk_chain_button_set_active (
    VESK_CHAIN_BUTTON (info->couple_resolutions),
    std::fabs (info->values->xresolution - info->values->yresolution) < resolution_epsilon);
  gtk_table_attach_defaults (GTK_TABLE (re), info->couple_resolutions, 2, 3, 0, 2);
  gtk_widget_show (info->couple_resolutions);

  gtk_table_attach_defaults (GTK_TABLE (table), info->resolution_se, 1, 2, 5, 7);

  // The lower bound is above zero because the resolution is a divisor when pixels are converted to
  // a unit.
  vesk_size_entry_set_value_boundaries (re, 0, resolution_epsilon, 65536.0);
  vesk_size_entry_set_value_boundaries (re, 1, resolution_epsilon, 65536.0);
  vesk_size_entry_set_value (re, 0, info->values->xresolution);
  vesk_size_entry_set_value (re, 1, info->values->yresolution);
  // Connected after both values are set; otherwise the coupling would run between the two calls,
  // with the second field not yet filled.
  g_signal_connect (info->resolution_se, "value_changed",
                    G_CALLBACK (file_new_resolution_callback), info);
  gtk_widget_show (info->resolution_se);

  // The frame was made without a label, so this call gives it the first estimate.
  file_new_image_size_callback (nullptr, info);

  gtk_widget_show (table);
  gtk_widget_show (frame_vbox);
  gtk_widget_show (info->size_frame);

  // Image type and fill type.
  GtkWidget *choices_box = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (main_vbox), choices_box, FALSE, FALSE, 0);
  // The radio buttons have to come after the size entry and its frame, because activating the
  // starting choice runs the size callback, which reads the entry and sets the frame's label.
  file_new_radio_frame (choices_box, _("Image Type"), image_new_get_image_types (),
                        &info->values->type, info->type_buttons,
                        G_N_ELEMENTS (info->type_buttons), info);
  file_new_radio_frame (choices_box, _("Fill Type"), image_new_get_fill_types (),
                        &info->values->fill_type, info->fill_type_buttons,
                        G_N_ELEMENTS (info->fill_type_buttons), info);
  gtk_widget_show (choices_box);
  gtk_widget_show (main_vbox);

  vesk_size_entry_grab_focus (se);
  gtk_widget_show (info->dialog);
  // The caller may look at the record but must not free it; it is valid only as long as the dialog
  // exists.
  return info;
}
