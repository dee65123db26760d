// The brightness-contrast tool.

#include "colour/brightness_contrast.h"

#include "colour/color_dialog.h"
#include "colour/color_region.h"
#include "colour/image_map.h"
#include "platform/intl.h"
#include "display/vdisplay.h"
#include "model/veskdrawable.h"
#include "pixels/lut_funcs.h"


// Drives a dialog that turns two values, each from -127 to 127, into a look-up table and runs it
// over a drawable through an image map. An edit stores the value in the dialog struct, refreshes
// the other widget for that value and, with the preview on, refills and applies the table.
// brightness_contrast_initialize has to come first, since it picks the drawable and creates the
// map. OK commits the map, while Cancel, a HALT action or freeing the tool aborts it.
static BrightnessContrastDialog *brightness_contrast_dlg = nullptr;
static ToolOptions *brightness_contrast_options = nullptr;

static constexpr auto brightness_contrast_delete_event
  = color_dialog_delete_event<brightness_contrast_cancel_clicked>;
static constexpr auto brightness_contrast_preview_toggled
  = color_dialog_preview_toggled<brightness_contrast_preview>;

// Common tail of the four edit handlers. The new value is already stored, and flags names the
// widget that did not cause the edit, so the one in use is left alone.
static void brightness_contrast_changed (BrightnessContrastDialog *bc, int flags)
{
  brightness_contrast_update (bc, flags);
  if (bc->preview)
    brightness_contrast_preview (bc);
}

// When an entry edit moves the slider, value_changed lands here too. The stored value then equals
// the slider's, color_value_from_scale returns FALSE and the loop ends.
static void brightness_contrast_brightness_changed (GtkAdjustment *adjustment, gpointer data)
{
  auto *bc = static_cast<BrightnessContrastDialog *> (data);
  if (color_value_from_scale (&bc->brightness, adjustment))
    brightness_contrast_changed (bc, BRIGHTNESS_TEXT);
}

static void brightness_contrast_contrast_changed (GtkAdjustment *adjustment, gpointer data)
{
  auto *bc = static_cast<BrightnessContrastDialog *> (data);
  if (color_value_from_scale (&bc->contrast, adjustment))
    brightness_contrast_changed (bc, CONTRAST_TEXT);
}

// Runs as the text changes, so half-typed input counts: an empty entry or a lone minus reads as 0,
// and 200 is stored as 127.
static void brightness_contrast_brightness_text_changed (GtkWidget *entry, gpointer data)
{
  auto *bc = static_cast<BrightnessContrastDialog *> (data);
  if (color_value_from_entry (&bc->brightness, entry, -127, 127))
    brightness_contrast_changed (bc, BRIGHTNESS_SLIDER);
}

static void brightness_contrast_contrast_text_changed (GtkWidget *entry, gpointer data)
{
  auto *bc = static_cast<BrightnessContrastDialog *> (data);
  if (color_value_from_entry (&bc->contrast, entry, -127, 127))
    brightness_contrast_changed (bc, CONTRAST_SLIDER);
}

Tool *brightness_contrast_tool_new ()
{
  return color_tool_new (BRIGHTNESS_CONTRAST, &brightness_contrast_options,
                         _("Brightness-Contrast Options"), brightness_contrast_tool_control);
}

void brightness_contrast_tool_free (Tool *)
{
  // The tool can be freed before a dialog was ever built. The cancel handler ignores its widget
  // argument, so null will do.
  if (brightness_contrast_dlg)
    brightness_contrast_cancel_clicked (nullptr, brightness_contrast_dlg);
}

void brightness_contrast_tool_control (Tool *, int action, VDisplay *)
{
  if (action == HALT && brightness_contrast_dlg)
    brightness_contrast_cancel_clicked (nullptr, brightness_contrast_dlg);
}

void brightness_contrast_initialize (VDisplay *display)
{
  // Tested first, so a refused drawable leaves the state of an earlier dialog as it was.
  VeskDrawable *drawable
    = color_region_drawable (display->image, COLOR_DRAWABLE_NOT_INDEXED,
                             _("Brightness-Contrast does not operate on indexed drawables."));
  if (!drawable)
    return;
  BrightnessContrastDialog *bc
    = color_dialog_present (brightness_contrast_dlg, brightness_contrast_dialog_new);
  bc->image_map = nullptr;
  bc->brightness = 0.0;
  bc->contrast = 0.0;
  bc->drawable = drawable;
  bc->image_map = image_map_create (display, drawable);
  // Comes after the values are zeroed so that the widgets show 0. The slider signals sent here
  // read back that same 0 and start no preview.
  brightness_contrast_update (bc, BC_ALL);
}

// Both handlers get bc as their data; color_entry_set_value later matches on that pointer to
// silence the entry.
static GtkWidget *value_row (BrightnessContrastDialog *bc, GtkWidget *table, int row,
                             const char *name, GtkAdjustment *adjustment, GCallback scale_cb,
                             GCallback entry_cb)
{
  gtk_table_attach (GTK_TABLE (table), color_dialog_label (name, 1.0), 0, 1, row, row + 1,
                    GTK_FILL, GTK_FILL, 2, 2);
  GtkWidget *scale = color_dialog_scale (adjustment, 200, 35);
  gtk_table_attach (GTK_TABLE (table), scale, 1, 2, row, row + 1,
                    GtkAttachOptions (GTK_EXPAND | GTK_FILL), GTK_FILL, 2, 2);
  g_signal_connect (adjustment, "value_changed", scale_cb, bc);
  GtkWidget *entry = color_dialog_entry (45, 25, "0", entry_cb, bc);
  gtk_table_attach (GTK_TABLE (table), entry, 2, 3, row, row + 1, GTK_FILL, GTK_FILL, 2, 2);
  return entry;
}

BrightnessContrastDialog *brightness_contrast_dialog_new ()
{
  auto *bc = g_new0 (BrightnessContrastDialog, 1);
  bc->preview = TRUE;
  bc->lut = vesk_lut_new ();

  GtkWidget *vbox;
  bc->shell = color_dialog_shell (_("Brightness-Contrast"), "brightness_contrast",
                                  G_CALLBACK (brightness_contrast_delete_event), bc, &vbox);
  GtkWidget *table = gtk_table_new (2, 3, FALSE);
  gtk_box_pack_start (GTK_BOX (vbox), table, TRUE, TRUE, 0);
  // These limits must agree with those in the text handlers. A wider entry range would let 200 be
  // stored, the slider would clamp it to 127, and the slider's handler would then overwrite the
  // stored value.
  bc->brightness_adjustment = GTK_ADJUSTMENT (gtk_adjustment_new (0, -127, 127, 1, 1, 0));
  bc->contrast_adjustment = GTK_ADJUSTMENT (gtk_adjustment_new (0, -127, 127, 1, 1, 0));
  bc->brightness_entry = value_row (bc, table, 0, _("Brightness"), bc->brightness_adjustment,
                                    G_CALLBACK (brightness_contrast_brightness_changed),
                                    G_CALLBACK (brightness_contrast_brightness_text_changed));
  bc->contrast_entry = value_row (bc, table, 1, _("Contrast"), bc->contrast_adjustment,
                                  G_CALLBACK (brightness_contrast_contrast_changed),
                                  G_CALLBACK (brightness_contrast_contrast_text_changed));
  gtk_widget_show (table);
  color_dialog_preview_toggle (vbox, bc->preview,
                               G_CALLBACK (brightness_contrast_preview_toggled), bc);
  color_dialog_ok_cancel (bc->shell, brightness_contrast_ok_clicked,
                          brightness_contrast_cancel_clicked, bc);
  gtk_widget_show (bc->shell);
  return bc;
}

void brightness_contrast_update (BrightnessContrastDialog *bc, int flags)
{
  if (flags & BRIGHTNESS_SLIDER)
    color_adjustment_set (bc->brightness_adjustment, bc->brightness);
  if (flags & CONTRAST_SLIDER)
    color_adjustment_set (bc->contrast_adjustment, bc->contrast);
  if (flags & BRIGHTNESS_TEXT)
    color_entry_set_value (bc->brightness_entry, bc->brightness, bc);
  if (flags & CONTRAST_TEXT)
    color_entry_set_value (bc->contrast_entry, bc->contrast, bc);
}

static void brightness_contrast_apply (BrightnessContrastDialog *bc)
{
  // Scales both values to fractions: brightness 51 gives 0.2 and 127 about 0.498, while contrast
  // -127 gives -1.0. The dialog's one table is refilled on each call, for the channel count of the
  // current drawable.
  brightness_contrast_lut_setup (bc->lut, bc->brightness / 255.0, bc->contrast / 127.0,
                                 vesk_drawable_bytes (bc->drawable));
  image_map_apply (bc->image_map, image_map_apply_lut, bc->lut);
}

void brightness_contrast_preview (BrightnessContrastDialog *bc)
{
  // The map pointer is null once OK or Cancel has ended a session.
  if (!bc->image_map)
    {
      g_message ("brightness_contrast_preview(): No image map");
      return;
    }
  color_tool_preserve (TRUE);
  brightness_contrast_apply (bc);
  color_tool_preserve (FALSE);
}

void brightness_contrast_ok_clicked (GtkWidget *, gpointer data)
{
  auto *bc = static_cast<BrightnessContrastDialog *> (data);
  // The lambda captures nothing, so it converts to the plain function pointer that
  // color_dialog_commit takes, and the dialog travels as data.
  color_dialog_commit (bc->shell, &bc->image_map, bc->preview, [] (gpointer d) {
    auto *bc = static_cast<BrightnessContrastDialog *> (d);
    brightness_contrast_apply (bc);
  }, bc);
}

void brightness_contrast_cancel_clicked (GtkWidget *, gpointer data)
{
  auto *bc = static_cast<BrightnessContrastDialog *> (data);
  color_dialog_abort (bc->shell, &bc->image_map);
}

BrightnessContrastDialog *brightness_contrast_dialog ()
{
  return brightness_contrast_dlg;
}
