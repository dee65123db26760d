// The colour-balance tool.

#include "colour/color_balance.h"

#include "colour/color_dialog.h"
#include "colour/color_region.h"
#include "colour/image_map.h"
#include "platform/intl.h"
#include "display/vdisplay.h"
#include "model/veskdrawable.h"
#include "pixels/colour_models.h"
#include "pixels/pixel_region.h"

#include <algorithm>

// Turns nine levels, three tonal ranges on each of three colour axes, into one byte table per
// channel and maps pixels through them, optionally restoring each pixel's lightness. A handler
// stores the level for the selected range, refreshes the matching widget and, with the preview on,
// rebuilds the tables and runs color_balance through the image map. The six curves are
// program-wide and must be filled before a byte table is built. color_balance_initialize sets the
// drawable, zero levels and map; OK commits the map, and Cancel, HALT or freeing the tool aborts
// it.
double shadows_add[256], shadows_sub[256];
double midtones_add[256], midtones_sub[256];
double highlights_add[256], highlights_sub[256];

// The result serves as an index into the next 256-entry curve as well as a byte, so balance_table
// has to clamp after each range and not just at the end.
static inline int clamp_byte (int n)
{
  return std::clamp (n, 0, 255);
}

// The three ranges in order, each looking its transfer up at the value the
// previous range produced.
static void balance_table (guchar table[256], const double levels[3])
{
  // The sign of a level picks the raising or the lowering curve. A level of 0 picks the sub curve,
  // which makes no difference because the curve is then multiplied by 0.
  const double *transfer[3] = {
    levels[SHADOWS] > 0 ? shadows_add : shadows_sub,
    levels[MIDTONES] > 0 ? midtones_add : midtones_sub,
    levels[HIGHLIGHTS] > 0 ? highlights_add : highlights_sub,
  };
  for (int i = 0; i < 256; i++)
    {
      int n = i;
      // Relies on the three modes being 0, 1 and 2. Take entry 127 with shadows 30, midtones 50
      // and highlights 0: 127 + 30 * 0.667 truncates to 147, the midtone curve at 147 is about
      // 0.650, and 147 + 50 * 0.650 truncates to 179, which the highlights leave alone.
      for (int range = SHADOWS; range <= HIGHLIGHTS; range++)
        n = clamp_byte (int (n + levels[range] * transfer[range][n]));
      table[i] = guchar (n);
    }
}

// Lets the table builder fill the curves itself when color_transfer_init has not run yet.
static bool transfers_ready = false;

void color_transfer_init ()
{
  transfers_ready = true;
  for (int i = 0; i < 256; i++)
    {
      // Climbs quickly and then levels off: 0.075 at 0, 0.575 at 16 and about 1.016 at 255.
      // shadows_sub is the mirror image, so lowering the shadows acts most strongly on dark
      // values.
      highlights_add[i] = shadows_sub[255 - i] = 1.075 - 1 / (double (i) / 16.0 + 1);
      // A parabola centred on 127, where it peaks at 0.667; it falls to 0 at byte 0 and close to 0
      // at 255.
      double t = (i - 127.0) / 127.0;
      midtones_add[i] = midtones_sub[i] = shadows_add[i] = highlights_sub[i]
        = 0.667 * (1 - t * t);
    }
}

// Must run after a level changes and before color_balance, which reads the tables and not the
// levels. Positive cyan_red levels raise red and negative ones lower it; the other two axes do the
// same for green and blue.
void color_balance_create_lookup_tables (ColorBalanceDialog *dialog)
{
  if (!transfers_ready)
    color_transfer_init ();
  balance_table (dialog->r_lookup, dialog->cyan_red);
  balance_table (dialog->g_lookup, dialog->magenta_green);
  balance_table (dialog->b_lookup, dialog->yellow_blue);
}

// data must be a ColorBalanceDialog whose tables are already built. The struct is read and not
// written here, and no widget is touched.
void color_balance (PixelRegion *srcPR, PixelRegion *destPR, void *data)
{
  const ColorBalanceDialog *cb = static_cast<const ColorBalanceDialog *> (data);
  color_region_map_rgb (srcPR, destPR, [cb] (const guchar *s, guchar *d) {
    // The original values are kept apart from the looked-up ones because their lightness is needed
    // again below.
    int r = s[0], g = s[1], b = s[2];
    int r_n = cb->r_lookup[r], g_n = cb->g_lookup[g], b_n = cb->b_lookup[b];
    if (cb->preserve_luminosity)
      {
        // The conversion works in place, leaving hue, lightness and saturation in r_n, g_n and
        // b_n. Overwriting g_n with the lightness of the original pixel keeps the balanced hue and
        // saturation but undoes the brightening or darkening.
        rgb_to_hls (&r_n, &g_n, &b_n);
        g_n = rgb_to_l (r, g, b);
        hls_to_rgb (&r_n, &g_n, &b_n);
      }
    d[0] = guchar (r_n);
    d[1] = guchar (g_n);
    d[2] = guchar (b_n);
  });
}

static ColorBalanceDialog *color_balance_dlg = nullptr;
static ToolOptions *color_balance_options = nullptr;

static constexpr auto color_balance_delete_event
  = color_dialog_delete_event<color_balance_cancel_clicked>;
static constexpr auto color_balance_preview_toggled
  = color_dialog_preview_toggled<color_balance_preview>;

static void color_balance_apply (ColorBalanceDialog *cb)
{
  // The tables are rebuilt on each apply, so no edit handler has to keep them in step with the
  // levels.
  color_balance_create_lookup_tables (cb);
  image_map_apply (cb->image_map, color_balance, cb);
}

void color_balance_ok_clicked (GtkWidget *, gpointer data)
{
  auto *cb = static_cast<ColorBalanceDialog *> (data);
  color_dialog_commit (cb->shell, &cb->image_map, cb->preview, [] (gpointer d) {
    auto *cb = static_cast<ColorBalanceDialog *> (d);
    color_balance_apply (cb);
  }, cb);
}

static void color_balance_preserve_toggled (GtkWidget *widget, gpointer data)
{
  auto *cb = static_cast<ColorBalanceDialog *> (data);
  // With the preview off the flag is just stored, and takes effect when OK applies the map.
  cb->preserve_luminosity = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget));
  if (cb->preview)
    color_balance_preview (cb);
}

// The three axes: their levels, widgets and refresh flags.
struct Axis
{
  // Returns the first of the axis's three levels; indexing the result by application_mode gives
  // the level being edited.
  double *(*levels) (ColorBalanceDialog *);
  // Pointers to members, resolved with cb->*, so that one constant table works for whichever
  // dialog is passed in.
  GtkAdjustment *ColorBalanceDialog::*adjustment;
  GtkWidget *ColorBalanceDialog::*entry;
  int slider_flag, text_flag;
};

// The row order is a contract: the signal handlers pass 0, 1 and 2, and the label and callback
// arrays in color_balance_dialog_new are indexed the same way.
static const Axis axes[3] = {
  { [] (ColorBalanceDialog *cb) { return cb->cyan_red; }, &ColorBalanceDialog::cyan_red_adjustment,
    &ColorBalanceDialog::cyan_red_entry, CYAN_RED_SLIDER, CYAN_RED_TEXT },
  { [] (ColorBalanceDialog *cb) { return cb->magenta_green; },
    &ColorBalanceDialog::magenta_green_adjustment, &ColorBalanceDialog::magenta_green_entry,
    MAGENTA_GREEN_SLIDER, MAGENTA_GREEN_TEXT },
  { [] (ColorBalanceDialog *cb) { return cb->yellow_blue; },
    &ColorBalanceDialog::yellow_blue_adjustment, &ColorBalanceDialog::yellow_blue_entry,
    YELLOW_BLUE_SLIDER, YELLOW_BLUE_TEXT },
};

static void axis_scale_changed (ColorBalanceDialog *cb, int axis)
{
  // A reference into the dialog, so the call below writes the new level in place. It also ends the
  // echo: a slider moved by color_balance_update already matches its level, and nothing further
  // happens.
  double &level = axes[axis].levels (cb)[cb->application_mode];
  if (color_value_from_scale (&level, cb->*axes[axis].adjustment))
    {
      color_balance_update (cb, axes[axis].text_flag);
      if (cb->preview)
        color_balance_preview (cb);
    }
}

static void axis_text_changed (ColorBalanceDialog *cb, int axis)
{
  double &level = axes[axis].levels (cb)[cb->application_mode];
  // The limits must match those of the adjustments, or the slider would clamp a typed level and
  // its handler would store the clamped one.
  if (color_value_from_entry (&level, cb->*axes[axis].entry, -100, 100))
    {
      color_balance_update (cb, axes[axis].slider_flag);
      if (cb->preview)
        color_balance_preview (cb);
    }
}

static void color_balance_cr_changed (GtkAdjustment *, gpointer data)
{
  axis_scale_changed (static_cast<ColorBalanceDialog *> (data), 0);
}
static void color_balance_mg_changed (GtkAdjustment *, gpointer data)
{
  axis_scale_changed (static_cast<ColorBalanceDialog *> (data), 1);
}
static void color_balance_yb_changed (GtkAdjustment *, gpointer data)
{
  axis_scale_changed (static_cast<ColorBalanceDialog *> (data), 2);
}
static void color_balance_cr_text_changed (GtkWidget *, gpointer data)
{
  axis_text_changed (static_cast<ColorBalanceDialog *> (data), 0);
}
static void color_balance_mg_text_changed (GtkWidget *, gpointer data)
{
  axis_text_changed (static_cast<ColorBalanceDialog *> (data), 1);
}
static void color_balance_yb_text_changed (GtkWidget *, gpointer data)
{
  axis_text_changed (static_cast<ColorBalanceDialog *> (data), 2);
}

static void range_toggled (GtkWidget *widget, gpointer data, int mode)
{
  // A radio group reports the button going off as well.
  if (!gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)))
    return;
  auto *cb = static_cast<ColorBalanceDialog *> (data);
  // Set before the update, which shows the levels of this mode. The slider signals it sends are
  // compared with the same mode's levels, so nothing is stored. No preview is needed, because
  // switching the range changes no level and the tables use all three.
  cb->application_mode = mode;
  color_balance_update (cb, CB_ALL);
}
static void color_balance_shadows_toggled (GtkWidget *w, gpointer data)
{
  range_toggled (w, data, SHADOWS);
}
static void color_balance_midtones_toggled (GtkWidget *w, gpointer data)
{
  range_toggled (w, data, MIDTONES);
}
static void color_balance_highlights_toggled (GtkWidget *w, gpointer data)
{
  range_toggled (w, data, HIGHLIGHTS);
}

Tool *color_balance_tool_new ()
{
  return color_tool_new (COLOR_BALANCE, &color_balance_options, _("Color Balance Options"),
                         color_balance_tool_control);
}

void color_balance_tool_free (Tool *)
{
  if (color_balance_dlg)
    color_balance_cancel_clicked (nullptr, color_balance_dlg);
}

void color_balance_tool_control (Tool *, int action, VDisplay *)
{
  // After OK or Cancel the map pointer is null, so a later halt aborts nothing.
  if (action == HALT && color_balance_dlg)
    color_balance_cancel_clicked (nullptr, color_balance_dlg);
}

void color_balance_initialize (VDisplay *display)
{
  VeskDrawable *drawable
    = color_region_drawable (display->image, COLOR_DRAWABLE_RGB,
                             _("Color balance operates only on RGB color drawables."));
  if (!drawable)
    return;
  ColorBalanceDialog *cb = color_dialog_present (color_balance_dlg, color_balance_dialog_new);
  cb->image_map = nullptr;
  // Clears the levels of all three ranges, not just the one on show. The selected range and the
  // two toggles are not reset here.
  for (int i = 0; i < 3; i++)
    cb->cyan_red[i] = cb->magenta_green[i] = cb->yellow_blue[i] = 0.0;
  cb->drawable = drawable;
  cb->image_map = image_map_create (display, drawable);
  color_balance_update (cb, CB_ALL);
}

ColorBalanceDialog *color_balance_dialog_new ()
{
  // The member initialisers supply the state the widgets below start from: preview and preserve
  // luminosity on, shadows selected, no image map.
  auto *cb = new ColorBalanceDialog;
  GtkWidget *vbox;
  cb->shell = color_dialog_shell (_("Color Balance"), "color_balance",
                                  G_CALLBACK (color_balance_delete_event), cb, &vbox);

  GtkWidget *hbox = gtk_hbox_new (TRUE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  GtkWidget *label = gtk_label_new (_("Color Levels: "));
  gtk_misc_set_alignment (GTK_MISC (label), 0.0, 0.5);
  gtk_box_pack_start (GTK_BOX (hbox), label, FALSE, FALSE, 0);
  gtk_widget_show (label);
  const GCallback text_cbs[3] = { G_CALLBACK (color_balance_cr_text_changed),
                                  G_CALLBACK (color_balance_mg_text_changed),
                                  G_CALLBACK (color_balance_yb_text_changed) };
  const GCallback scale_cbs[3] = { G_CALLBACK (color_balance_cr_changed),
                                   G_CALLBACK (color_balance_mg_changed),
                                   G_CALLBACK (color_balance_yb_changed) };
  for (int i = 0; i < 3; i++)
    {
      // Stored through the member pointer so that color_balance_update can find the entry again.
      // Left to right, the entries follow the order of the slider rows.
      cb->*axes[i].entry = color_dialog_entry (55, 25, "0", text_cbs[i], cb);
      gtk_box_pack_start (GTK_BOX (hbox), cb->*axes[i].entry, FALSE, FALSE, 0);
    }
  gtk_widget_show (hbox);

  // N_ just marks the words for translation; _ looks them up when each label is made.
  static const char *const left[3] = { N_("Cyan"), N_("Magenta"), N_("Yellow") };
  static const char *const right[3] = { N_("Red"), N_("Green"), N_("Blue") };
  GtkWidget *table = gtk_table_new (3, 3, FALSE);
  gtk_box_pack_start (GTK_BOX (vbox), table, TRUE, TRUE, 0);
  for (int i = 0; i < 3; i++)
    {
      GtkAdjustment *adjustment = GTK_ADJUSTMENT (gtk_adjustment_new (0, -100, 100, 1, 1, 0));
      cb->*axes[i].adjustment = adjustment;
      gtk_table_attach (GTK_TABLE (table), color_dialog_label (_(left[i]), 1.0), 0, 1, i, i + 1,
                        GTK_FILL, GTK_FILL, 2, 2);
      gtk_table_attach (GTK_TABLE (table), color_dialog_scale (adjustment, 0, 0), 1, 2, i, i + 1,
                        GtkAttachOptions (GTK_EXPAND | GTK_FILL), GTK_FILL, 2, 2);
      gtk_table_attach (GTK_TABLE (table), color_dialog_label (_(right[i]), 0.0), 2, 3, i, i + 1,
                        GTK_FILL, GTK_FILL, 2, 2);
      g_signal_connect (adjustment, "value_changed", scale_cbs[i], cb);
    }
  gtk_widget_show (table);

  hbox = gtk_hbox_new (TRUE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  GtkWidget *toggle = gtk_check_button_new_with_label (_("Preview"));
  // The state is set before the handler is connected, so building the dialog does not ask for a
  // preview while there is no map.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (toggle), cb->preview);
  g_signal_connect (toggle, "toggled", G_CALLBACK (color_balance_preview_toggled), cb);
  gtk_box_pack_start (GTK_BOX (hbox), toggle, TRUE, FALSE, 0);
  gtk_widget_show (toggle);
  toggle = gtk_check_button_new_with_label (_("Preserve Luminosity"));
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (toggle), cb->preserve_luminosity);
  g_signal_connect (toggle, "toggled", G_CALLBACK (color_balance_preserve_toggled), cb);
  gtk_box_pack_start (GTK_BOX (hbox), toggle, TRUE, FALSE, 0);
  gtk_widget_show (toggle);
  gtk_widget_show (hbox);

  hbox = gtk_hbox_new (TRUE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  static const char *const ranges[3] = { "Shadows", "Midtones", "Highlights" };
  const GCallback range_cbs[3] = { G_CALLBACK (color_balance_shadows_toggled),
                                   G_CALLBACK (color_balance_midtones_toggled),
                                   G_CALLBACK (color_balance_highlights_toggled) };
  GSList *group = nullptr;
  for (int i = 0; i < 3; i++)
    {
      GtkWidget *radio = gtk_radio_button_new_with_label (group, ranges[i]);
      // Fetched again after each button, because adding one changes the head of the group's list.
      group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (radio));
      // Switching on a later button makes GTK turn off an earlier one whose handler is already
      // connected; range_toggled drops that signal.
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (radio), i == cb->application_mode);
      g_signal_connect (radio, "toggled", range_cbs[i], cb);
      gtk_box_pack_start (GTK_BOX (hbox), radio, TRUE, FALSE, 0);
      gtk_widget_show (radio);
    }
  gtk_widget_show (hbox);

  color_dialog_ok_cancel (cb->shell, color_balance_ok_clicked, color_balance_cancel_clicked, cb);
  gtk_widget_show (cb->shell);
  return cb;
}

// Shows just the levels of the selected range. Entries are refreshed with their handlers blocked,
// while sliders do signal and rely on the equality test in axis_scale_changed.
void color_balance_update (ColorBalanceDialog *cb, int flags)
{
  for (int i = 0; i < 3; i++)
    {
      const double level = axes[i].levels (cb)[cb->application_mode];
      if (flags & axes[i].slider_flag)
        color_adjustment_set (cb->*axes[i].adjustment, level);
      if (flags & axes[i].text_flag)
        color_entry_set_value (cb->*axes[i].entry, level, cb);
    }
}

void color_balance_preview (ColorBalanceDialog *cb)
{
  // A toggle can ask for a preview when no map exists, for instance after OK or Cancel has cleared
  // the pointer.
  if (!cb->image_map)
    {
      g_message ("color_balance_preview(): No image map");
      return;
    }
  color_tool_preserve (TRUE);
  color_balance_apply (cb);
  color_tool_preserve (FALSE);
}

void color_balance_cancel_clicked (GtkWidget *, gpointer data)
{
  auto *cb = static_cast<ColorBalanceDialog *> (data);
  color_dialog_abort (cb->shell, &cb->image_map);
}

ColorBalanceDialog *color_balance_dialog ()
{
  return color_balance_dlg;
}
