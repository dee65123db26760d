// The "Indexed Color Conversion" dialog: palette kind and size, dither,
// transparency dither and removal of unused colours; its choices are
// remembered for the next dialog.

#include "dialogs/convert_dialog.h"

#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "model/convert.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "platform/intl.h"
#include "resources/palette.h"
#include "widgets/button_row.h"

namespace {

// The choices of the last dialog that was confirmed.
struct ConvertSettings
{
  // The first flags form two radio groups, dither (nodither, fixeddither, fslowbleeddither,
  // fsdither) and palette (makepal, webpal, custompal, monopal). Exactly one flag per group must
  // start TRUE, as here with fsdither and makepal; alphadither and remove_dups are independent.
  // Which custom palette is chosen is not kept here but in convert_custom_palette.
  int num_cols = 256;
  gboolean nodither = FALSE;
  gboolean fixeddither = FALSE;
  gboolean fslowbleeddither = FALSE;
  gboolean fsdither = TRUE;
  gboolean makepal = TRUE;
  gboolean webpal = FALSE;
  gboolean custompal = FALSE;
  gboolean monopal = FALSE;
  gboolean alphadither = FALSE;
  gboolean remove_dups = TRUE;
};

// Written only by the OK handler, so a cancelled dialog leaves it as it was.
ConvertSettings remembered;

// One open dialog; freed with its window.
struct IndexedDialog
{
  GtkWidget *shell;
  GtkWidget *custom_frame;      // "Custom Palette Options", sensitive with the custom palette
  GtkWidget *num_cols_spin;
  GtkWidget *palette_menu;      // option menu of the listed palettes, or none
  // The dialog holds no reference, so the image may go away while the window is open; GObject then
  // sets this field to null through its address.
  VeskImage *image;             // weak: none once the image is gone
  // The widgets' handlers hold pointers to single flags in here, so this struct must stay at one
  // address as long as the window lives.
  ConvertSettings s;
};

// Runs on the shell's "destroy", whichever way the window was closed, and is the one place where
// the dialog struct is freed.
void indexed_dialog_free (GtkWidget *, gpointer data)
{
  // The weak pointer must be withdrawn before the delete, or GObject would later write null into
  // freed memory. If the image is already gone, the field is null and there is nothing to
  // withdraw.
  IndexedDialog *dialog = static_cast<IndexedDialog *> (data);
  if (dialog->image)
    g_object_remove_weak_pointer (G_OBJECT (dialog->image),
                                  reinterpret_cast<gpointer *> (&dialog->image));
  delete dialog;
}

// Turns the flags into the constants convert_image takes, converts, remembers the choices and
// closes the window.
void indexed_ok_callback (GtkWidget *, gpointer data)
{
  IndexedDialog *dialog = static_cast<IndexedDialog *> (data);
  ConvertSettings &s = dialog->s;
  // Commits a number that was typed but not yet entered, so that the value read next is what the
  // field shows.
  gtk_spin_button_update (GTK_SPIN_BUTTON (dialog->num_cols_spin));
  s.num_cols = gtk_spin_button_get_value_as_int (GTK_SPIN_BUTTON (dialog->num_cols_spin));

  // makepal is never tested: MAKE_PALETTE is simply what remains when no other palette flag is
  // set. Below, FIXED_DITHER stands for fixeddither in the same way.
  int palette_type = MAKE_PALETTE;
  if (s.webpal)
    palette_type = WEB_PALETTE;
  else if (s.custompal)
    palette_type = CUSTOM_PALETTE;
  else if (s.monopal)
    palette_type = MONO_PALETTE;

  int dither = FIXED_DITHER;
  if (s.nodither)
    dither = NO_DITHER;
  else if (s.fsdither)
    dither = FS_DITHER;
  else if (s.fslowbleeddither)
    dither = FSLOWBLEED_DITHER;

  // With the image gone the conversion is skipped, but the choices are still remembered and the
  // window still closes.
  if (VeskImage *image = dialog->image)
    {
      convert_image (image, INDEXED, s.num_cols, dither, s.alphadither, s.remove_dups,
                     palette_type);
      vdisplays_flush ();
    }
  // Must come before the destroy, which frees the dialog and with it s; neither may be touched
  // afterwards.
  remembered = s;
  gtk_widget_destroy (dialog->shell);
}

void indexed_cancel_callback (GtkWidget *, gpointer data)
{
  gtk_widget_destroy (static_cast<IndexedDialog *> (data)->shell);
}

gboolean indexed_delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  // This already destroys the shell, so TRUE is returned to keep GTK's default handling of the
  // close request from running as well.
  indexed_cancel_callback (nullptr, data);
  return TRUE;
}

// Each toggle writes its flag; the palette toggles also set the custom
// options' sensitivity.
void indexed_toggle_update (GtkWidget *widget, gpointer data)
{
  // The signal's data argument carries the address of the flag, so the dialog has to travel as
  // object data on the button.
  IndexedDialog *dialog = static_cast<IndexedDialog *> (
    g_object_get_data (G_OBJECT (widget), "indexed_dialog"));
  *static_cast<gboolean *> (data) = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget));
  // Reads the custompal flag, not the button that changed, so dither and check buttons may share
  // this handler. A switch of radio buttons reports twice, once for each button, and the last
  // report leaves the right state.
  gtk_widget_set_sensitive (dialog->custom_frame, dialog->s.custompal);
}

// A radio button made active here turns the group's first one off, whose
// handler then clears that one's flag: the flags stay one per group.
GtkWidget *flag_button (IndexedDialog *dialog, GtkWidget *button, gboolean *flag)
{
  // Set before the handler is connected, so a button's own starting state does not report back;
  // the flag already holds it.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (button), *flag);
  g_object_set_data (G_OBJECT (button), "indexed_dialog", dialog);
  g_signal_connect (button, "toggled", G_CALLBACK (indexed_toggle_update), flag);
  gtk_widget_show (button);
  return button;
}

// The group list changes with each button added, so it is handed back through the pointer for the
// next call. GTK makes the first button of a group active by itself, and passing FALSE does not
// turn it off; it goes off when a later button is set.
GtkWidget *radio (IndexedDialog *dialog, GSList **group, const char *label, gboolean *flag)
{
  GtkWidget *button = gtk_radio_button_new_with_label (*group, label);
  *group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (button));
  return flag_button (dialog, button, flag);
}

// Returns the inner box to fill, not the frame, which is already packed and shown.
GtkWidget *frame_with_box (GtkWidget *parent, const char *title)
{
  GtkWidget *frame = gtk_frame_new (title);
  gtk_container_set_border_width (GTK_CONTAINER (frame), 2);
  gtk_box_pack_start (GTK_BOX (parent), frame, FALSE, FALSE, 0);
  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_container_add (GTK_CONTAINER (frame), vbox);
  gtk_widget_show (vbox);
  gtk_widget_show (frame);
  return vbox;
}

GtkWidget *row (GtkWidget *vbox)
{
  GtkWidget *hbox = gtk_hbox_new (FALSE, 1);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  gtk_widget_show (hbox);
  return hbox;
}

void palette_menu_activate (GtkWidget *item, gpointer)
{
  // Takes effect as soon as an item is picked, not on OK, and Cancel does not put the former
  // palette back.
  convert_custom_palette = static_cast<Palette *> (g_object_get_data (G_OBJECT (item), "palette"));
}

// The option menu of the palettes of at most 256 colours, or none when
// there are none; sets the current custom palette by the rules of the
// list (a "Web" palette met before the remembered one wins; an unlisted
// one gives way to the first).
GtkWidget *build_palette_menu ()
{
  GtkWidget *menu = gtk_menu_new ();
  // listed counts menu items, not places in palette_list, because skipped palettes get no item;
  // history is therefore an index into the menu.
  int listed = 0, history = -1;
  Palette *first = nullptr;
  for (Palette *palette : palette_list)
    {
      if (palette->entries.size () > size_t (CONVERT_MAX_COLORS))
        continue;
      if (!first)
        first = palette;
      // With A, Web, B listed and B current, history is still -1 at Web, so Web becomes current
      // and history ends as 1. With B, Web, history is 0 by then and B stays.
      if (history < 0 && g_ascii_strcasecmp (palette->name.c_str (), "Web") == 0)
        convert_custom_palette = palette;
      if (palette == convert_custom_palette)
        history = listed;
      GtkWidget *item = gtk_menu_item_new_with_label (palette->name.c_str ());
      g_object_set_data (G_OBJECT (item), "palette", palette);
      g_signal_connect (item, "activate", G_CALLBACK (palette_menu_activate), nullptr);
      gtk_menu_shell_append (GTK_MENU_SHELL (menu), item);
      gtk_widget_show (item);
      listed++;
    }
  if (!listed)
    {
      // No option menu will own this menu, so its floating reference is taken over here and
      // dropped after the destroy.
      g_object_ref_sink (menu);
      gtk_widget_destroy (menu);
      g_object_unref (menu);
      convert_custom_palette = nullptr;
      return nullptr;
    }
  if (history < 0)
    {
      convert_custom_palette = first;
      history = 0;
    }
  // The menu must be attached before the history is set, since the history selects among its
  // items.
  GtkWidget *option_menu = gtk_option_menu_new ();
  gtk_option_menu_set_menu (GTK_OPTION_MENU (option_menu), menu);
  gtk_option_menu_set_history (GTK_OPTION_MENU (option_menu), guint (history));
  return option_menu;
}

} // namespace

// Builds and shows the window and returns at once; the conversion happens later, in the OK
// handler. The dialog struct belongs to the window, not to the caller. Anything that is not an
// image yields null.
GtkWidget *convert_to_indexed (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  IndexedDialog *dialog = new IndexedDialog ();
  dialog->image = image;
  g_object_add_weak_pointer (G_OBJECT (image), reinterpret_cast<gpointer *> (&dialog->image));
  dialog->s = remembered;
  ConvertSettings &s = dialog->s;

  const int n_layers = int (g_slist_length (image->layers));
  const bool alpha_or_layers =
    n_layers > 1
    || (n_layers == 1 && layer_has_alpha (static_cast<VeskLayer *> (image->layers->data)));
  // For an image with alpha or several layers, a remembered 256 becomes 255 and the spin button
  // then runs from 2 to 255. If confirmed, 255 is what the next dialog starts with.
  int max_cols = 256;
  if (s.num_cols == 256 && alpha_or_layers)
    {
      s.num_cols = 255;
      max_cols = 255;
    }

  dialog->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (dialog->shell), "indexed_color_conversion", "Vesk");
  gtk_window_set_title (GTK_WINDOW (dialog->shell), _("Indexed Color Conversion"));
  g_signal_connect (dialog->shell, "delete_event", G_CALLBACK (indexed_delete_callback), dialog);
  // From here on, destroying the shell also frees the dialog.
  g_signal_connect (dialog->shell, "destroy", G_CALLBACK (indexed_dialog_free), dialog);

  ButtonRowItem action_items[] = {
    { N_("OK"), indexed_ok_callback, dialog, nullptr },
    { N_("Cancel"), indexed_cancel_callback, dialog, nullptr },
  };
  make_button_row (dialog->shell, action_items, G_N_ELEMENTS (action_items), 0);

  GtkWidget *main_vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (main_vbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (dialog->shell)->vbox), main_vbox, TRUE, TRUE, 0);
  gtk_widget_show (main_vbox);

  // The custom options exist before any toggle reports.
  dialog->custom_frame = gtk_frame_new (_("Custom Palette Options"));

  GtkWidget *vbox = frame_with_box (main_vbox, _("General Palette Options"));
  GSList *group = nullptr;

  // Has to run before the radio buttons are made, because they take their starting state from the
  // flags corrected just below.
  dialog->palette_menu = build_palette_menu ();
  if (!dialog->palette_menu && s.custompal)
    {
      // Without a palette to offer, a remembered custom choice falls back to the generated one,
      // keeping one flag set in the group.
      s.custompal = FALSE;
      s.makepal = TRUE;
    }

  GtkWidget *hbox = row (vbox);
  gtk_box_pack_start (GTK_BOX (hbox),
                      radio (dialog, &group, _("Generate optimal palette: "), &s.makepal),
                      FALSE, FALSE, 0);
  GtkWidget *label = gtk_label_new (_("# of colors: "));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  gtk_box_pack_start (GTK_BOX (hbox), label, TRUE, FALSE, 0);
  gtk_widget_show (label);
  // The page size is 0, so the upper limit itself can be reached.
  GtkObject *adj = gtk_adjustment_new (s.num_cols, 2, max_cols, 1, 5, 0);
  dialog->num_cols_spin = gtk_spin_button_new (GTK_ADJUSTMENT (adj), 1.0, 0);
  gtk_spin_button_set_numeric (GTK_SPIN_BUTTON (dialog->num_cols_spin), TRUE);
  gtk_box_pack_start (GTK_BOX (hbox), dialog->num_cols_spin, FALSE, FALSE, 0);
  gtk_widget_show (dialog->num_cols_spin);

  hbox = row (vbox);
  GtkWidget *custom =
    radio (dialog, &group, _("Use custom palette"), &s.custompal);
  gtk_box_pack_start (GTK_BOX (hbox), custom, FALSE, FALSE, 0);
  if (dialog->palette_menu)
    {
      gtk_box_pack_start (GTK_BOX (hbox), dialog->palette_menu, TRUE, TRUE, 0);
      gtk_widget_show (dialog->palette_menu);
    }
  else
    gtk_widget_set_sensitive (custom, FALSE);

  gtk_box_pack_start (GTK_BOX (row (vbox)),
                      radio (dialog, &group, _("Use WWW-optimised palette"), &s.webpal),
                      FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (row (vbox)),
                      radio (dialog, &group, _("Use black/white (1-bit) palette"), &s.monopal),
                      FALSE, FALSE, 0);

  vbox = frame_with_box (main_vbox, _("Dither Options"));
  // Starts a second radio group; otherwise picking a dither would turn the palette choice off.
  group = nullptr;
  const struct
  {
    const char *label;
    gboolean *flag;
  } dithers[] = {
    { N_("No colour dithering"), &s.nodither },
    { N_("Positioned colour dithering"), &s.fixeddither },
    { N_("Floyd-Steinberg colour dithering (reduced colour bleeding)"), &s.fslowbleeddither },
    { N_("Floyd-Steinberg colour dithering (normal)"), &s.fsdither },
  };
  // With the default fsdither, the first button starts active by itself, and setting the fourth
  // turns it off, which writes FALSE to nodither, where it already was.
  for (const auto &d : dithers)
    gtk_box_pack_start (GTK_BOX (row (vbox)), radio (dialog, &group, _(d.label), d.flag),
                        FALSE, FALSE, 0);
  gtk_box_pack_start (
    GTK_BOX (row (vbox)),
    flag_button (dialog, gtk_check_button_new_with_label (_("Enable dithering of transparency")),
                 &s.alphadither),
    FALSE, FALSE, 0);

  // Created early for the toggle handler but packed only now, so that it appears below the dither
  // options.
  gtk_container_set_border_width (GTK_CONTAINER (dialog->custom_frame), 2);
  gtk_box_pack_start (GTK_BOX (main_vbox), dialog->custom_frame, FALSE, FALSE, 0);
  GtkWidget *custom_box = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (custom_box), 2);
  gtk_container_add (GTK_CONTAINER (dialog->custom_frame), custom_box);
  gtk_box_pack_start (
    GTK_BOX (custom_box),
    flag_button (dialog,
                 gtk_check_button_new_with_label (_("Remove unused colours from final palette")),
                 &s.remove_dups),
    FALSE, FALSE, 0);
  gtk_widget_show (custom_box);
  gtk_widget_show (dialog->custom_frame);

  // The handler need not have run by now: with makepal and nodither set, the first button of each
  // group is already active and nothing toggles.
  gtk_widget_set_sensitive (dialog->custom_frame, s.custompal);

  // Shown for several layers or for a single one with alpha; the text only informs and sets no
  // limit.
  if (n_layers > 0 && alpha_or_layers)
    {
      GtkWidget *warning = frame_with_box (main_vbox, _(" [ Warning ] "));
      GtkWidget *text =
        gtk_label_new (_("You are attempting to convert an image with alpha/layers from "
                         "RGB/GRAY to INDEXED.\nYou should not generate a palette of more "
                         "than 255 colors if you intend to create a transparent or animated "
                         "GIF file from this image."));
      gtk_label_set_justify (GTK_LABEL (text), GTK_JUSTIFY_LEFT);
      gtk_label_set_line_wrap (GTK_LABEL (text), TRUE);
      gtk_box_pack_start (GTK_BOX (warning), text, FALSE, FALSE, 0);
      gtk_widget_show (text);
    }

  gtk_widget_show (dialog->shell);
  return dialog->shell;
}
