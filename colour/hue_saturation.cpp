// The hue-saturation tool.

#include "colour/hue_saturation.h"

#include "colour/color_dialog.h"
#include "colour/color_region.h"
#include "colour/image_map.h"
#include "platform/intl.h"
#include "display/vdisplay.h"
#include "model/veskdrawable.h"
#include "pixels/colour_models.h"
#include "pixels/pixel_region.h"

#include <algorithm>

// Changes hue, lightness and saturation separately for six sectors of the hue circle. The dialog
// holds seven values for each quantity, the master at 0 and the sectors at 1 to 6;
// hue_saturation_calculate_transfers adds master and sector into 256-entry tables, and
// hue_saturation looks up each pixel in the tables of its sector. An edit stores the value,
// refreshes the other widgets and the tables through hue_saturation_update, then previews through
// the image map. The tables must be up to date before the map is applied, since the pixel function
// only reads them.
int hue_saturation_sector (int hue)
{
  if (hue <= 42)
    return 0;
  if (hue <= 84)
    return 1;
  if (hue <= 127)
    return 2;
  if (hue <= 170)
    return 3;
  if (hue <= 212)
    return 4;
  return 5;
}

// Hue shifts by H·255/360 and wraps by 255 (0 and 255 are both red);
// lightness moves towards black or white by L·127/100; saturation scales
// by S·255/100.
void hue_saturation_calculate_transfers (HueSaturationDialog *dialog)
{
  HueSaturationTransfers &t = dialog->transfers;
  for (int k = 0; k < 6; k++)
    {
      // Index 0 is the master and k + 1 the sector's own value, so the sums reach twice a single
      // slider's limit, up to 360 for hue and 200 for the others.
      const double H = dialog->hue[0] + dialog->hue[k + 1];
      const double L = dialog->lightness[0] + dialog->lightness[k + 1];
      const double S = dialog->saturation[0] + dialog->saturation[k + 1];
      // The cast drops the fraction: a hue of 90 gives 63.75 and so a shift of 63.
      const int hv = int (H * 255.0 / 360.0);
      const int lv = std::clamp (int (L * 127.0 / 100.0), -255, 255);
      const int sv = std::clamp (int (S * 255.0 / 100.0), -255, 255);
      for (int j = 0; j < 256; j++)
        {
          int n = j + hv;
          // One wrap is enough, because hv stays within -255..255: with a shift of 63, entry 200
          // becomes 263 and then 8.
          t.hue[k][j] = n < 0 ? n + 255 : n > 255 ? n - 255 : n;
          // Each branch scales the distance to its end, so the result stays within 0..255. L = 50
          // gives lv = 63 and takes 100 to 100 + 155 * 63 / 255 = 138; L = -50 takes it to 100 *
          // 192 / 255 = 75.
          int l = lv < 0 ? (j * (255 + lv)) / 255 : j + ((255 - j) * lv) / 255;
          t.lightness[k][j] = l & 0xFF;
          // S = -100 gives 0 everywhere, which is grey. S = 50 gives sv = 127 and would take 200
          // to 299, so the upper clamp is needed.
          t.saturation[k][j] = std::clamp ((j * (255 + sv)) / 255, 0, 255);
        }
    }
}

void hue_saturation (PixelRegion *srcPR, PixelRegion *destPR, void *data)
{
  // The data must be a dialog record whose tables have been calculated; nothing is recalculated
  // per portion.
  const HueSaturationTransfers &t = static_cast<const HueSaturationDialog *> (data)->transfers;
  color_region_map_rgb (srcPR, destPR, [&t] (const guchar *s, guchar *d) {
    int r = s[0], g = s[1], b = s[2];
    // Converts in place: from here r holds the hue, g the lightness and b the saturation, until
    // hls_to_rgb turns them back.
    rgb_to_hls (&r, &g, &b);
    // The sector is taken from the original hue, before the next line replaces it, so that all
    // three lookups use the same sector's tables.
    const int k = hue_saturation_sector (r);
    r = t.hue[k][r];
    g = t.lightness[k][g];
    b = t.saturation[k][b];
    hls_to_rgb (&r, &g, &b);
    d[0] = guchar (r);
    d[1] = guchar (g);
    d[2] = guchar (b);
  });
}

static HueSaturationDialog *hue_saturation_dlg = nullptr;
static ToolOptions *hue_saturation_options = nullptr;

// Closing the window takes the same path as the Cancel button.
static constexpr auto hue_saturation_delete_event
  = color_dialog_delete_event<hue_saturation_cancel_clicked>;
static constexpr auto hue_saturation_preview_toggled
  = color_dialog_preview_toggled<hue_saturation_preview>;

// In sector order, which is also the order of the R, Y, G, C, B, M buttons; the swatch index picks
// both the colour and the table.
static const guchar swatch_colours[6][3] = {
  { 255, 0, 0 }, { 255, 255, 0 }, { 0, 255, 0 }, { 0, 255, 255 }, { 0, 0, 255 }, { 255, 0, 255 },
};

// Shared by the widget's size request and the pixel buffer, which must agree.
static constexpr int SWATCH_W = 40, SWATCH_H = 20;

// What the current values make of sector k's pure colour.
static void swatch_colour (const HueSaturationDialog *hs, int k, guchar rgb[3])
{
  int r = swatch_colours[k][0], g = swatch_colours[k][1], b = swatch_colours[k][2];
  rgb_to_hls (&r, &g, &b);
  // Uses table k directly rather than asking hue_saturation_sector, so a swatch shows its own
  // sector's values even if its pure colour falls on a sector border.
  r = hs->transfers.hue[k][r];
  g = hs->transfers.lightness[k][g];
  b = hs->transfers.saturation[k][b];
  hls_to_rgb (&r, &g, &b);
  rgb[0] = guchar (r);
  rgb[1] = guchar (g);
  rgb[2] = guchar (b);
}

static gint hue_saturation_swatch_event (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  auto *hs = static_cast<HueSaturationDialog *> (data);
  // Connected to the general event signal, so other events such as the pointer entering arrive
  // here too and are passed on.
  if (event->type != GDK_EXPOSE)
    return FALSE;
  // Brings the tables up to date with the values before the colour is read from them.
  hue_saturation_calculate_transfers (hs);
  int k = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (widget), "sector"));
  guchar rgb[3];
  swatch_colour (hs, k, rgb);
  // Packed RGB without row padding, hence the row stride of SWATCH_W * 3 = 120 bytes in the draw
  // call.
  guchar buf[SWATCH_W * SWATCH_H * 3];
  for (int i = 0; i < SWATCH_W * SWATCH_H; i++)
    for (int c = 0; c < 3; c++)
      buf[i * 3 + c] = rgb[c];
  gdk_draw_rgb_image (widget->window, widget->style->black_gc, 0, 0, SWATCH_W, SWATCH_H,
                      GDK_RGB_DITHER_NONE, buf, SWATCH_W * 3);
  return FALSE;
}

void hue_saturation_ok_clicked (GtkWidget *, gpointer data)
{
  auto *hs = static_cast<HueSaturationDialog *> (data);
  // The lambda captures nothing and gets the record through its argument, so it can be passed on
  // as a plain function.
  color_dialog_commit (hs->shell, &hs->image_map, hs->preview, [] (gpointer d) {
    auto *hs = static_cast<HueSaturationDialog *> (d);
    image_map_apply (hs->image_map, hue_saturation, hs);
  }, hs);
}

// One quantity's row: pointers to members let the same code serve hue, lightness and saturation.
// The limit bounds the value on both sides of zero, and the flags name the slider and the text
// field to refresh.
struct Value
{
  GtkAdjustment *HueSaturationDialog::*adjustment;
  GtkWidget *HueSaturationDialog::*entry;
  int limit, slider_flag, text_flag;
};

static double *values_of (HueSaturationDialog *hs, int which)
{
  // Returns the array of seven values, to be indexed by hue_partition. Any index other than 0 and
  // 1 means saturation.
  return which == 0 ? hs->hue : which == 1 ? hs->lightness : hs->saturation;
}

// The row order must match values_of and the callback arrays in hue_saturation_dialog_new.
static const Value value_rows[3] = {
  { &HueSaturationDialog::hue_adjustment, &HueSaturationDialog::hue_entry, 180,
    HUE_SLIDER, HUE_TEXT },
  { &HueSaturationDialog::lightness_adjustment, &HueSaturationDialog::lightness_entry,
    100, LIGHTNESS_SLIDER, LIGHTNESS_TEXT },
  { &HueSaturationDialog::saturation_adjustment,
    &HueSaturationDialog::saturation_entry, 100, SATURATION_SLIDER, SATURATION_TEXT },
};

static void value_scale_changed (HueSaturationDialog *hs, int which)
{
  // A reference into the record, so the helper below writes straight to the value of the chosen
  // range.
  double &value = values_of (hs, which)[hs->hue_partition];
  if (color_value_from_scale (&value, hs->*value_rows[which].adjustment))
    {
      // Only the text field is refreshed, since the slider is where the new value came from. The
      // update also recalculates the tables, so it must come before the preview.
      hue_saturation_update (hs, value_rows[which].text_flag | HS_DRAW);
      if (hs->preview)
        hue_saturation_preview (hs);
    }
}

static void value_text_changed (HueSaturationDialog *hs, int which)
{
  double &value = values_of (hs, which)[hs->hue_partition];
  const int limit = value_rows[which].limit;
  // The entry's value is held to the slider's range. The slider is then refreshed and the text
  // left alone, so that typing is not disturbed.
  if (color_value_from_entry (&value, hs->*value_rows[which].entry, -limit, limit))
    {
      hue_saturation_update (hs, value_rows[which].slider_flag | HS_DRAW);
      if (hs->preview)
        hue_saturation_preview (hs);
    }
}

// This and the five callbacks after it only supply the quantity's index, which the signals do not
// carry.
static void hue_saturation_hue_changed (GtkAdjustment *, gpointer data)
{
  value_scale_changed (static_cast<HueSaturationDialog *> (data), 0);
}
static void hue_saturation_lightness_changed (GtkAdjustment *, gpointer data)
{
  value_scale_changed (static_cast<HueSaturationDialog *> (data), 1);
}
static void hue_saturation_saturation_changed (GtkAdjustment *, gpointer data)
{
  value_scale_changed (static_cast<HueSaturationDialog *> (data), 2);
}
static void hue_saturation_hue_text_changed (GtkWidget *, gpointer data)
{
  value_text_changed (static_cast<HueSaturationDialog *> (data), 0);
}
static void hue_saturation_lightness_text_changed (GtkWidget *, gpointer data)
{
  value_text_changed (static_cast<HueSaturationDialog *> (data), 1);
}
static void hue_saturation_saturation_text_changed (GtkWidget *, gpointer data)
{
  value_text_changed (static_cast<HueSaturationDialog *> (data), 2);
}

static void hue_saturation_range_toggled (GtkWidget *widget, gpointer data)
{
  // Choosing a radio button also toggles the one that was active; only the button switched on sets
  // the range.
  if (!gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)))
    return;
  auto *hs = static_cast<HueSaturationDialog *> (data);
  hs->hue_partition = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (widget), "range"));
  // The sliders and fields must now show the new range's values. No value has changed, so no
  // preview is needed.
  hue_saturation_update (hs, HS_ALL);
}

Tool *hue_saturation_tool_new ()
{
  return color_tool_new (HUE_SATURATION, &hue_saturation_options, _("Hue-Saturation Options"),
                         hue_saturation_tool_control);
}

void hue_saturation_tool_free (Tool *)
{
  // Freeing the tool cancels, so an adjustment that was not confirmed is dropped; the dialog
  // itself stays for the next use.
  if (hue_saturation_dlg)
    hue_saturation_cancel_clicked (nullptr, hue_saturation_dlg);
}

void hue_saturation_tool_control (Tool *, int action, VDisplay *)
{
  if (action == HALT && hue_saturation_dlg)
    hue_saturation_cancel_clicked (nullptr, hue_saturation_dlg);
}

void hue_saturation_initialize (VDisplay *display)
{
  VeskDrawable *drawable
    = color_region_drawable (display->image, COLOR_DRAWABLE_RGB,
                             _("Hue-Saturation operates only on RGB color drawables."));
  if (!drawable)
    return;
  HueSaturationDialog *hs = color_dialog_present (hue_saturation_dlg, hue_saturation_dialog_new);
  // Each start begins neutral in all seven ranges, while the chosen range and the preview setting
  // are kept.
  for (int i = 0; i < 7; i++)
    hs->hue[i] = hs->lightness[i] = hs->saturation[i] = 0.0;
  hs->drawable = drawable;
  // The map must exist before the user can change a value, because previewing without one only
  // gives a warning.
  hs->image_map = image_map_create (display, drawable);
  hue_saturation_update (hs, HS_ALL);
}

void hue_saturation_free ()
{
  HueSaturationDialog *hs = hue_saturation_dlg;
  if (!hs)
    return;
  // The map is aborted while the record it works with still exists; the shell and the record
  // follow.
  color_tool_abort_map (&hs->image_map);
  gtk_widget_destroy (hs->shell);
  delete hs;
  // Cleared so that a later call finds no dialog instead of a deleted one.
  hue_saturation_dlg = nullptr;
}

HueSaturationDialog *hue_saturation_dialog_new ()
{
  auto *hs = new HueSaturationDialog;
  GtkWidget *vbox;
  hs->shell = color_dialog_shell (_("Hue-Saturation"), "hue_saturation",
                                  G_CALLBACK (hue_saturation_delete_event), hs, &vbox);
  GtkWidget *main_hbox = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), main_hbox, TRUE, TRUE, 0);

  GtkWidget *ranges = gtk_table_new (7, 2, FALSE);
  gtk_box_pack_start (GTK_BOX (main_hbox), ranges, FALSE, FALSE, 0);
  static const char *const names[7] = { "Master", "R", "Y", "G", "C", "B", "M" };
  GSList *group = nullptr;
  for (int i = 0; i < 7; i++)
    {
      GtkWidget *radio = gtk_radio_button_new_with_label (group, names[i]);
      group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (radio));
      g_object_set_data (G_OBJECT (radio), "range", GINT_TO_POINTER (i));
      // Set before the handler is connected, so that a button's own starting state does not run
      // the update while the sliders are still missing.
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (radio), i == hs->hue_partition);
      g_signal_connect (radio, "toggled", G_CALLBACK (hue_saturation_range_toggled), hs);
      // The master has no sector colour to show, so its button spans both columns.
      if (i == 0)
        gtk_table_attach (GTK_TABLE (ranges), radio, 0, 2, 0, 1, GTK_FILL, GTK_FILL, 2, 2);
      else
        {
          gtk_table_attach (GTK_TABLE (ranges), radio, 0, 1, i, i + 1, GTK_FILL, GTK_FILL, 2, 2);
          GtkWidget *frame = gtk_frame_new (nullptr);
          gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_IN);
          GtkWidget *swatch = gtk_drawing_area_new ();
          gtk_widget_set_size_request (swatch, SWATCH_W, SWATCH_H);
          gtk_widget_set_events (swatch, GDK_EXPOSURE_MASK | GDK_ENTER_NOTIFY_MASK);
          // The swatch carries the sector index, one less than the range index on its button: Y is
          // range 2 and sector 1.
          g_object_set_data (G_OBJECT (swatch), "sector", GINT_TO_POINTER (i - 1));
          g_signal_connect (swatch, "event", G_CALLBACK (hue_saturation_swatch_event), hs);
          gtk_container_add (GTK_CONTAINER (frame), swatch);
          gtk_table_attach (GTK_TABLE (ranges), frame, 1, 2, i, i + 1, GTK_FILL, GTK_FILL, 2, 2);
          hs->hue_swatches[i - 1] = swatch;
          gtk_widget_show (swatch);
          gtk_widget_show (frame);
        }
      gtk_widget_show (radio);
    }
  gtk_widget_show (ranges);

  GtkWidget *right = gtk_vbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (main_hbox), right, TRUE, TRUE, 0);
  GtkWidget *label = gtk_label_new (_("Hue / Lightness / Saturation Adjustments"));
  gtk_box_pack_start (GTK_BOX (right), label, FALSE, FALSE, 0);
  gtk_widget_show (label);
  GtkWidget *table = gtk_table_new (3, 3, FALSE);
  gtk_box_pack_start (GTK_BOX (right), table, TRUE, TRUE, 0);
  static const char *const rows[3] = { N_("Hue"), N_("Lightness"), N_("Saturation") };
  const GCallback scale_cbs[3] = { G_CALLBACK (hue_saturation_hue_changed),
                                   G_CALLBACK (hue_saturation_lightness_changed),
                                   G_CALLBACK (hue_saturation_saturation_changed) };
  const GCallback text_cbs[3] = { G_CALLBACK (hue_saturation_hue_text_changed),
                                  G_CALLBACK (hue_saturation_lightness_text_changed),
                                  G_CALLBACK (hue_saturation_saturation_text_changed) };
  for (int i = 0; i < 3; i++)
    {
      const int limit = value_rows[i].limit;
      GtkAdjustment *adjustment
        = GTK_ADJUSTMENT (gtk_adjustment_new (0, -limit, limit, 1, 1, 0));
      hs->*value_rows[i].adjustment = adjustment;
      gtk_table_attach (GTK_TABLE (table), color_dialog_label (_(rows[i]), 1.0), 0, 1, i, i + 1,
                        GTK_FILL, GTK_FILL, 2, 2);
      gtk_table_attach (GTK_TABLE (table), color_dialog_scale (adjustment, 200, 35), 1, 2, i,
                        i + 1, GtkAttachOptions (GTK_EXPAND | GTK_FILL), GTK_FILL, 2, 2);
      g_signal_connect (adjustment, "value_changed", scale_cbs[i], hs);
      hs->*value_rows[i].entry = color_dialog_entry (45, 25, "0", text_cbs[i], hs);
      gtk_table_attach (GTK_TABLE (table), hs->*value_rows[i].entry, 2, 3, i, i + 1, GTK_FILL,
                        GTK_FILL, 2, 2);
    }
  gtk_widget_show (table);
  color_dialog_preview_toggle (right, hs->preview, G_CALLBACK (hue_saturation_preview_toggled),
                               hs);
  gtk_widget_show (right);
  gtk_widget_show (main_hbox);
  color_dialog_ok_cancel (hs->shell, hue_saturation_ok_clicked, hue_saturation_cancel_clicked,
                          hs);
  gtk_widget_show (hs->shell);
  return hs;
}

void hue_saturation_update (HueSaturationDialog *hs, int flags)
{
  for (int i = 0; i < 3; i++)
    {
      const double value = values_of (hs, i)[hs->hue_partition];
      // The flags spare the widget an edit came from. Each row shows the value of the current
      // range only.
      if (flags & value_rows[i].slider_flag)
        color_adjustment_set (hs->*value_rows[i].adjustment, value);
      if (flags & value_rows[i].text_flag)
        color_entry_set_value (hs->*value_rows[i].entry, value, hs);
    }
  // Done whatever the flags say, since callers preview right after this and rely on fresh tables.
  hue_saturation_calculate_transfers (hs);
  if (flags & HS_DRAW)
    for (GtkWidget *swatch : hs->hue_swatches)
      if (swatch)
        gtk_widget_queue_draw (swatch);
}

void hue_saturation_preview (HueSaturationDialog *hs)
{
  if (!hs->image_map)
    {
      g_warning ("hue_saturation_preview(): No image map");
      return;
    }
  // The preserve flag is on only around the apply, so each TRUE needs its FALSE on the way out.
  color_tool_preserve (TRUE);
  image_map_apply (hs->image_map, hue_saturation, hs);
  color_tool_preserve (FALSE);
}

void hue_saturation_cancel_clicked (GtkWidget *, gpointer data)
{
  auto *hs = static_cast<HueSaturationDialog *> (data);
  // Takes the address of the map pointer, as the commit does, so that the helper can change the
  // record's own pointer.
  color_dialog_abort (hs->shell, &hs->image_map);
}

HueSaturationDialog *hue_saturation_dialog ()
{
  return hue_saturation_dlg;
}
