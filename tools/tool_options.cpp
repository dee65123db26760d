// Options records of the tool kinds: the base every record starts with,
// the selection tools' options, and the bindings that tie check buttons,
// sliders, spin buttons, unit menus and radio buttons to option values.

#include "tools/tool_options.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "config/veskunit.h"
#include "tools/tools.h"
#include "widgets/veskunitmenu.h"

#include <algorithm>

namespace {

// The titles are string literals marked by N_ and returned untranslated, so the pointer can be
// stored without a copy and the translation is left to whoever shows it.
const char *selection_title (int tool_id)
{
  switch (tool_id)
    {
    case RECT_SELECT: return N_ ("Rectangular Select Options");
    case ELLIPSE_SELECT: return N_ ("Elliptical Selection Options");
    case FREE_SELECT: return N_ ("Free-hand Selection Options");
    case FUZZY_SELECT: return N_ ("Fuzzy Selection Options");
    case BEZIER_SELECT: return N_ ("Bezier Selection Options");
    case ISCISSORS: return N_ ("Intelligent Scissors Options");
    case BY_COLOR_SELECT: return N_ ("By-Color Select Options");
    // An unlisted id still yields a printable title instead of null, and selection_options_init
    // goes on to build the record.
    default: return N_ ("ERROR: Unknown Selection Type");
    }
}

// Walks a chain of widgets linked by the object data key, each made
// sensitive exactly when sensitive is set.
void set_chain_sensitive (GtkWidget *widget, const char *key, gboolean sensitive)
{
  // The walk starts at the widget linked from the given one, which is itself left as it is. A
  // chain must end in a widget without the key; one that led back to itself would never stop.
  auto *next = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (widget), key));
  while (next)
    {
      gtk_widget_set_sensitive (next, sensitive);
      next = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (next), key));
    }
}

// Handler of the buttons made by tool_options_radio_buttons_new; data is the int they share.
void radio_button_toggled (GtkWidget *widget, gpointer data)
{
  // GTK reports a switch twice, for the button going off and the one coming on. Without this test
  // the value of the button going off could be stored last.
  if (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)))
    *static_cast<int *> (data)
      = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (widget), "toggle_value"));
}

// Translates the text itself, so callers pass strings marked with N_.
GtkWidget *right_label (const char *text)
{
  GtkWidget *label = gtk_label_new (gettext (text));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  gtk_widget_show (label);
  return label;
}

// Starts with no decimals, which suits pixels; set_chain_digits changes that when another unit is
// chosen.
GtkWidget *size_spin_button (GtkObject *adjustment)
{
  GtkWidget *spin = gtk_spin_button_new (GTK_ADJUSTMENT (adjustment), 1.0, 0);
  gtk_spin_button_set_numeric (GTK_SPIN_BUTTON (spin), TRUE);
  gtk_widget_set_size_request (spin, 75, -1);
  gtk_widget_show (spin);
  return spin;
}

// A row of the fixed-size table: the label, and a spin button editing the
// int at value from initial through a new adjustment.
GtkWidget *size_row (GtkWidget *table, int row, const char *label, int initial, int *value,
                     GtkObject **adjustment)
{
  *adjustment = gtk_adjustment_new (initial, 1e-5, 32767, 1, 50, 0);
  GtkWidget *spin = size_spin_button (*adjustment);
  // Connected after the adjustment has its initial value, so that value is not written to the int:
  // the caller must have stored it already. The int must also outlive the adjustment, since the
  // handler keeps its address.
  g_signal_connect (*adjustment, "value_changed", G_CALLBACK (tool_options_int_adjustment_update),
                    value);
  gtk_table_attach (GTK_TABLE (table), right_label (label), 0, 1, row, row + 1, GTK_FILL,
                    GTK_FILL, 0, 0);
  gtk_table_attach_defaults (GTK_TABLE (table), spin, 1, 2, row, row + 1);
  return spin;
}

// Gives every spin button of the widget's "set_digits" chain the digits.
void set_chain_digits (GtkWidget *widget, int digits)
{
  // The head of the chain is the unit menu, not a spin button, so it is skipped.
  // selection_options_init links menu, width and height in that order.
  auto *spin = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (widget), "set_digits"));
  while (spin)
    {
      gtk_spin_button_set_digits (GTK_SPIN_BUTTON (spin), digits);
      spin = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (spin), "set_digits"));
    }
}

} // namespace

// Has to run before any control is made, because the controls are packed into the main_vbox
// created here.
void tool_options_init (ToolOptions *options, const char *title, ToolOptionsResetFunc reset_func)
{
  options->main_vbox = gtk_vbox_new (FALSE, 2);
  // The box moves in and out of the dialog; the record keeps it alive.
  g_object_ref_sink (options->main_vbox);
  // Just the pointer is kept, so the title must live as long as the record.
  options->title = title;
  options->reset_func = reset_func;
}

ToolOptions *tool_options_new (const char *title)
{
  // Zeroed memory from GLib, to be released with g_free.
  ToolOptions *options = g_new0 (ToolOptions, 1);
  tool_options_init (options, title, nullptr);
  GtkWidget *label = gtk_label_new (_("This tool has no options."));
  gtk_misc_set_padding (GTK_MISC (label), 6, 6);
  gtk_box_pack_start (GTK_BOX (options->main_vbox), label, FALSE, FALSE, 0);
  gtk_widget_show (label);
  return options;
}

// Stores the values first and then builds the controls from them. Controls that the tool does not
// offer keep a null pointer, which selection_options_reset relies on.
void selection_options_init (SelectionOptions *options, int tool_id,
                             ToolOptionsResetFunc reset_func)
{
  tool_options_init (&options->tool_options, selection_title (tool_id), reset_func);
  GtkWidget *vbox = options->tool_options.main_vbox;

  // Each value is paired with its _d default. The check buttons below read the value for their
  // first state, so these lines must come before them.
  options->feather = options->feather_d = FALSE;
  options->feather_radius = options->feather_radius_d = 10.0;
  options->antialias = options->antialias_d = TRUE;
  options->sample_merged = options->sample_merged_d = FALSE;
  options->fixed_size = options->fixed_size_d = FALSE;
  options->fixed_width = options->fixed_width_d = 1;
  options->fixed_height = options->fixed_height_d = 1;
  options->fixed_unit = options->fixed_unit_d = UNIT_PIXEL;
  options->feather_w = nullptr;
  options->feather_radius_w = nullptr;
  options->antialias_w = nullptr;
  options->sample_merged_w = nullptr;
  options->fixed_size_w = nullptr;
  options->fixed_width_w = nullptr;
  options->fixed_height_w = nullptr;
  options->fixed_unit_w = nullptr;

  // Feather and its radius.
  GtkWidget *table = gtk_table_new (2, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_box_pack_start (GTK_BOX (vbox), table, FALSE, FALSE, 0);

  // With no box given, the button is neither packed nor shown by the helper, so both are done
  // here.
  options->feather_w = tool_options_check_button_new (nullptr, N_ ("Feather"), &options->feather);
  gtk_table_attach (GTK_TABLE (table), options->feather_w, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show (options->feather_w);

  GtkWidget *radius_label = right_label (N_ ("Radius:"));
  gtk_table_attach (GTK_TABLE (table), radius_label, 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);

  // The last argument, the page size, is 0 so that the slider can reach the full 100; GTK stops a
  // slider at the upper bound less the page size.
  options->feather_radius_w = gtk_adjustment_new (options->feather_radius_d, 0.0, 100.0, 1.0, 1.0, 0.0);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (options->feather_radius_w));
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  // The radius changes when the slider is released, not at each step of the drag.
  gtk_range_set_update_policy (GTK_RANGE (scale), GTK_UPDATE_DISCONTINUOUS);
  gtk_table_attach_defaults (GTK_TABLE (table), scale, 1, 2, 0, 2);
  g_signal_connect (options->feather_radius_w, "value_changed",
                    G_CALLBACK (tool_options_double_adjustment_update), &options->feather_radius);
  gtk_widget_show (scale);

  // No toggled signal has run yet, so the first sensitivity is set by hand to match the default.
  gtk_widget_set_sensitive (scale, options->feather_d);
  gtk_widget_set_sensitive (radius_label, options->feather_d);
  // The chain goes from button to scale to label, and tool_options_toggle_update follows it
  // whenever Feather is switched.
  g_object_set_data (G_OBJECT (options->feather_w), "set_sensitive", scale);
  g_object_set_data (G_OBJECT (scale), "set_sensitive", radius_label);
  gtk_widget_show (table);

  // The rectangle tool gets no button, yet its antialias value stays TRUE.
  if (tool_id != RECT_SELECT)
    options->antialias_w
      = tool_options_check_button_new (vbox, N_ ("Antialiasing"), &options->antialias);

  // Free-hand and Bezier selection have no controls below this point, so they get no separator.
  if (tool_id == RECT_SELECT || tool_id == ELLIPSE_SELECT || tool_id == FUZZY_SELECT
      || tool_id == ISCISSORS || tool_id == BY_COLOR_SELECT)
    {
      GtkWidget *separator = gtk_hseparator_new ();
      gtk_box_pack_start (GTK_BOX (vbox), separator, FALSE, FALSE, 0);
      gtk_widget_show (separator);
    }

  if (tool_id == FUZZY_SELECT || tool_id == BY_COLOR_SELECT)
    options->sample_merged_w
      = tool_options_check_button_new (vbox, N_ ("Sample Merged"), &options->sample_merged);

  if (tool_id == RECT_SELECT || tool_id == ELLIPSE_SELECT)
    {
      options->fixed_size_w = tool_options_check_button_new (
        vbox, N_ ("Fixed size / aspect ratio"), &options->fixed_size);

      // The alignment wraps the whole size table, so one link in the chain greys out both sizes
      // and the unit together.
      GtkWidget *alignment = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
      gtk_box_pack_start (GTK_BOX (vbox), alignment, FALSE, FALSE, 0);
      GtkWidget *size_table = gtk_table_new (3, 2, FALSE);
      gtk_table_set_col_spacings (GTK_TABLE (size_table), 4);
      gtk_table_set_row_spacings (GTK_TABLE (size_table), 1);
      gtk_container_add (GTK_CONTAINER (alignment), size_table);

      GtkWidget *width_spin = size_row (size_table, 0, N_ ("Width:"), options->fixed_width_d,
                                        &options->fixed_width, &options->fixed_width_w);
      GtkWidget *height_spin = size_row (size_table, 1, N_ ("Height:"), options->fixed_height_d,
                                         &options->fixed_height, &options->fixed_height_w);

      options->fixed_unit_w = vesk_unit_menu_new ("%a", options->fixed_unit_d, TRUE, TRUE, TRUE);
      g_signal_connect (options->fixed_unit_w, "unit_changed",
                        G_CALLBACK (tool_options_unit_update), &options->fixed_unit);
      // tool_options_unit_update starts from the menu, so the menu must be the head of this chain.
      g_object_set_data (G_OBJECT (options->fixed_unit_w), "set_digits", width_spin);
      g_object_set_data (G_OBJECT (width_spin), "set_digits", height_spin);
      gtk_table_attach (GTK_TABLE (size_table), right_label (N_ ("Unit:")), 0, 1, 2, 3,
                        GTK_FILL, GTK_FILL, 0, 0);
      gtk_table_attach_defaults (GTK_TABLE (size_table), options->fixed_unit_w, 1, 2, 2, 3);
      gtk_widget_show (options->fixed_unit_w);

      gtk_widget_show (size_table);
      gtk_widget_show (alignment);
      gtk_widget_set_sensitive (alignment, options->fixed_size_d);
      g_object_set_data (G_OBJECT (options->fixed_size_w), "set_sensitive", alignment);
    }
}

SelectionOptions *selection_options_new (int tool_id, ToolOptionsResetFunc reset_func)
{
  SelectionOptions *options = g_new0 (SelectionOptions, 1);
  selection_options_init (options, tool_id, reset_func);
  return options;
}

// Works through the controls: setting one to its default fires its handler, which stores the value
// and updates the sensitivity chain. A control already at its default sends no signal and needs
// none.
void selection_options_reset (SelectionOptions *options)
{
  vesk_return_if_fail (options != NULL);

  if (options->feather_w)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->feather_w), options->feather_d);
  if (options->feather_radius_w)
    gtk_adjustment_set_value (GTK_ADJUSTMENT (options->feather_radius_w), options->feather_radius_d);
  if (options->antialias_w)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->antialias_w), options->antialias_d);
  if (options->sample_merged_w)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->sample_merged_w),
                                  options->sample_merged_d);
  if (options->fixed_size_w)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->fixed_size_w), options->fixed_size_d);
  if (options->fixed_width_w)
    gtk_adjustment_set_value (GTK_ADJUSTMENT (options->fixed_width_w), options->fixed_width_d);
  if (options->fixed_height_w)
    gtk_adjustment_set_value (GTK_ADJUSTMENT (options->fixed_height_w), options->fixed_height_d);
  if (options->fixed_unit_w)
    {
      // The value and the digits are set directly, so the reset does not depend on the menu
      // sending unit_changed.
      options->fixed_unit = options->fixed_unit_d;
      vesk_unit_menu_set_unit (VESK_UNIT_MENU (options->fixed_unit_w), options->fixed_unit_d);
      set_chain_digits (options->fixed_unit_w, tool_options_unit_digits (options->fixed_unit_d));
    }
}

// The state is set before the handler is connected, so creation neither writes to value nor runs
// the chains; the caller sets the first sensitivity of dependent widgets.
GtkWidget *tool_options_check_button_new (GtkWidget *box, const char *label, int *value)
{
  GtkWidget *button = gtk_check_button_new_with_label (gettext (label));
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (button), *value);
  g_signal_connect (button, "toggled", G_CALLBACK (tool_options_toggle_update), value);
  if (box)
    {
      gtk_box_pack_start (GTK_BOX (box), button, FALSE, FALSE, 0);
      gtk_widget_show (button);
    }
  return button;
}

void tool_options_toggle_update (GtkWidget *widget, gpointer data)
{
  // Brings the state to exactly TRUE or FALSE, because its negation drives the inverse chain.
  const int value = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)) ? TRUE : FALSE;
  *static_cast<int *> (data) = value;
  set_chain_sensitive (widget, "set_sensitive", value);
  // Widgets on this second chain are usable just while the button is off.
  set_chain_sensitive (widget, "inverse_sensitive", !value);
}

// The cast cuts the fraction off towards zero: 12.75 is stored as 12.
void tool_options_int_adjustment_update (GtkAdjustment *adjustment, gpointer data)
{
  *static_cast<int *> (data) = int (gtk_adjustment_get_value (adjustment));
}

void tool_options_double_adjustment_update (GtkAdjustment *adjustment, gpointer data)
{
  *static_cast<double *> (data) = gtk_adjustment_get_value (adjustment);
}

// Decimals for sizes in a unit: none for pixels, two for percent, otherwise the unit's own count
// held between 3 and 6. A unit with 2 digits gets 3, and one with 8 gets 6.
int tool_options_unit_digits (int unit)
{
  if (unit == UNIT_PIXEL)
    return 0;
  if (unit == UNIT_PERCENT)
    return 2;
  return std::clamp (vesk_unit_get_digits (unit), 3, 6);
}

// Stores the new unit and adjusts the decimals of the linked spin buttons; it does not convert
// their values.
void tool_options_unit_update (GtkWidget *widget, gpointer data)
{
  const int unit = vesk_unit_menu_get_unit (VESK_UNIT_MENU (widget));
  *static_cast<int *> (data) = unit;
  set_chain_digits (widget, tool_options_unit_digits (unit));
}

// labels and values must hold count entries each, and so must buttons unless it is null. GTK makes
// the first button of a group active, and *toggle_val is not read here, so the caller must
// activate the button that matches the current value.
GtkWidget *tool_options_radio_buttons_new (const char *label, int *toggle_val,
                                           GtkWidget **buttons, const char **labels,
                                           const int *values, int count)
{
  GtkWidget *frame = gtk_frame_new (gettext (label));
  // Without an int to write to, the caller still gets a frame, but an empty one.
  vesk_return_val_if_fail (toggle_val != NULL, frame);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_container_add (GTK_CONTAINER (frame), vbox);

  GSList *group = nullptr;
  for (int i = 0; i < count; i++)
    {
      GtkWidget *button = gtk_radio_button_new_with_label (group, gettext (labels[i]));
      // Read again after each button, because joining changes the head of the group's list. The
      // null start makes the first button open a new group.
      group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (button));
      gtk_box_pack_start (GTK_BOX (vbox), button, FALSE, FALSE, 0);
      // radio_button_toggled reads this number back, so it is attached before the handler is
      // connected.
      g_object_set_data (G_OBJECT (button), "toggle_value", GINT_TO_POINTER (values[i]));
      g_signal_connect (button, "toggled", G_CALLBACK (radio_button_toggled), toggle_val);
      gtk_widget_show (button);
      if (buttons)
        buttons[i] = button;
    }
  // The frame itself stays hidden until the caller shows it.
  gtk_widget_show (vbox);
  return frame;
}
