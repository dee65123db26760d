// The posterize tool.

#include "colour/posterize.h"

#include "colour/color_dialog.h"
#include "colour/color_region.h"
#include "colour/image_map.h"
#include "platform/intl.h"
#include "display/vdisplay.h"
#include "model/veskdrawable.h"
#include "pixels/lut_funcs.h"

// Reduces an image's channels to a few levels through a look-up table, under the control of one
// dialog held in posterize_dlg. Initializing checks the drawable, shows the dialog and creates an
// image map, which a preview needs before it can run. Each preview rebuilds the table from the
// current level count and applies it through that map. OK and Cancel pass the map's address to
// shared dialog helpers, which finish or drop the operation.
static PosterizeDialog *posterize_dlg = nullptr;
static ToolOptions *posterize_options = nullptr;

static constexpr auto posterize_delete_event = color_dialog_delete_event<posterize_cancel_clicked>;
static constexpr auto posterize_preview_toggled = color_dialog_preview_toggled<posterize_preview>;

void posterize_ok_clicked (GtkWidget *, gpointer data)
{
  auto *pd = static_cast<PosterizeDialog *> (data);
  // The lambda captures nothing and gets the dialog through its gpointer. It rebuilds the table
  // before applying it, because with preview off no earlier step has built one for the current
  // level count.
  color_dialog_commit (pd->shell, &pd->image_map, pd->preview, [] (gpointer d) {
    auto *pd = static_cast<PosterizeDialog *> (d);
    posterize_lut_setup (pd->lut, pd->levels, vesk_drawable_bytes (pd->drawable));
    image_map_apply (pd->image_map, image_map_apply_lut, pd->lut);
  }, pd);
}

static void posterize_levels_text_changed (GtkWidget *entry, gpointer data)
{
  auto *pd = static_cast<PosterizeDialog *> (data);
  int value = color_entry_int (entry, 2, 256);
  if (value != pd->levels)
    {
      // Stored even with preview off, since OK builds its table from this field.
      pd->levels = value;
      if (pd->preview)
        posterize_preview (pd);
    }
}

Tool *posterize_tool_new ()
{
  Tool *tool = color_tool_new (POSTERIZE, &posterize_options, _("Posterize Options"),
                               posterize_tool_control);
  color_dialog_present (posterize_dlg, posterize_dialog_new);
  return tool;
}

void posterize_tool_free (Tool *)
{
  if (posterize_dlg)
    posterize_cancel_clicked (nullptr, posterize_dlg);
}

void posterize_tool_control (Tool *, int action, VDisplay *)
{
  // Actions other than HALT are ignored here, and without a dialog there is nothing to cancel.
  if (action == HALT && posterize_dlg)
    posterize_cancel_clicked (nullptr, posterize_dlg);
}

void posterize_initialize (VDisplay *display)
{
  VeskDrawable *drawable
    = color_region_drawable (display->image, COLOR_DRAWABLE_NOT_INDEXED,
                             _("Posterize does not operate on indexed drawables."));
  if (!drawable)
    return;
  PosterizeDialog *pd = color_dialog_present (posterize_dlg, posterize_dialog_new);
  // The drawable and the map must both be set before the preview, which takes the bytes per pixel
  // from one and applies the table through the other.
  pd->drawable = drawable;
  pd->image_map = image_map_create (display, drawable);
  if (pd->preview)
    posterize_preview (pd);
}

PosterizeDialog *posterize_dialog_new ()
{
  auto *pd = new PosterizeDialog;
  pd->lut = vesk_lut_new ();
  GtkWidget *vbox;
  pd->shell = color_dialog_shell (_("Posterize"), "posterize",
                                  G_CALLBACK (posterize_delete_event), pd, &vbox);
  GtkWidget *hbox = gtk_hbox_new (TRUE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, TRUE, FALSE, 0);
  GtkWidget *label = gtk_label_new (_("Posterize Levels: "));
  gtk_misc_set_alignment (GTK_MISC (label), 0.0, 0.5);
  gtk_box_pack_start (GTK_BOX (hbox), label, TRUE, FALSE, 0);
  gtk_widget_show (label);
  // The text "3" matches the initial value of levels; if only one were changed, the entry would
  // show a number the table does not use.
  pd->levels_entry = color_dialog_entry (55, 25, "3", G_CALLBACK (posterize_levels_text_changed),
                                         pd);
  gtk_box_pack_start (GTK_BOX (hbox), pd->levels_entry, TRUE, FALSE, 0);
  gtk_widget_show (hbox);
  color_dialog_preview_toggle (vbox, pd->preview, G_CALLBACK (posterize_preview_toggled), pd);
  color_dialog_ok_cancel (pd->shell, posterize_ok_clicked, posterize_cancel_clicked, pd);
  gtk_widget_show (pd->shell);
  return pd;
}

void posterize_preview (PosterizeDialog *pd)
{
  // The dialog appears as soon as the tool is created, before a map exists, so a toggle or edit
  // can arrive here too early. Returning before color_tool_preserve keeps its TRUE and FALSE calls
  // paired.
  if (!pd->image_map)
    {
      g_warning ("posterize_preview(): No image map");
      return;
    }
  color_tool_preserve (TRUE);
  posterize_lut_setup (pd->lut, pd->levels, vesk_drawable_bytes (pd->drawable));
  image_map_apply (pd->image_map, image_map_apply_lut, pd->lut);
  color_tool_preserve (FALSE);
}

void posterize_cancel_clicked (GtkWidget *, gpointer data)
{
  auto *pd = static_cast<PosterizeDialog *> (data);
  // Only the shell and the map pointer are handed over, so the level count survives for the next
  // opening.
  color_dialog_abort (pd->shell, &pd->image_map);
}

PosterizeDialog *posterize_dialog ()
{
  return posterize_dlg;
}
