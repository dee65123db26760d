// Options of the paint tools: the per-tool opacity and mode, the
// "Incremental" switch, the pressure switches, the paint-mode menu and the
// switch between per-tool and global paint options.

#include "tools/paint_options.h"

#include "config/settings.h"
#include "model/context.h"
#include "pixels/paint_funcs.h"
#include "platform/intl.h"
#include "tools/tools.h"

#include <initializer_list>
#include <iterator>

namespace {

// Builds the option controls that paint tools share and keeps them tied to a context. A tool id
// selects a row of paint_kinds, which decides the controls, and a context, which the opacity
// slider and mode menu read at the start and write through their callbacks. Finished records join
// paint_options_list, which paint_options_set_global walks to hide or show the opacity and mode
// box. The mode table fixes both the menu's order and the row numbers used to select an item, so
// the two cannot drift apart.
struct PaintModeRow
{
  const char *label;
  int mode;
};

// N_ only marks the labels for translation, since a constant table cannot call the translator.
// Reordering rows changes the menu and paint_mode_menu_index together.
constexpr PaintModeRow paint_mode_rows[] = {
  { N_("Normal"), NORMAL_MODE },
  { N_("Dissolve"), DISSOLVE_MODE },
  { N_("Behind"), BEHIND_MODE },
  { N_("Multiply (Burn)"), MULTIPLY_MODE },
  { N_("Divide (Dodge)"), DIVIDE_MODE },
  { N_("Screen"), SCREEN_MODE },
  { N_("Overlay"), OVERLAY_MODE },
  { N_("Difference"), DIFFERENCE_MODE },
  { N_("Addition"), ADDITION_MODE },
  { N_("Subtract"), SUBTRACT_MODE },
  { N_("Darken Only"), DARKEN_ONLY_MODE },
  { N_("Lighten Only"), LIGHTEN_ONLY_MODE },
  { N_("Hue"), HUE_MODE },
  { N_("Saturation"), SATURATION_MODE },
  { N_("Color"), COLOR_MODE },
  { N_("Value"), VALUE_MODE },
};

constexpr int n_paint_modes = int (std::size (paint_mode_rows));

// The per-tool controls of one paint tool id.
struct PaintKind
{
  int id;
  const char *title;
  bool mode_menu;
  bool separator;
  bool incremental;
};

constexpr PaintKind paint_kinds[] = {
  { BUCKET_FILL, N_ ("Bucket Fill Options"), true, true, false },
  { BLEND, N_ ("Blend Options"), true, true, false },
  { PENCIL, N_ ("Pencil Options"), true, false, true },
  { PAINTBRUSH, N_ ("Paintbrush Options"), true, false, true },
  { ERASER, N_ ("Erazer Options"), false, false, true },
  { AIRBRUSH, N_ ("Airbrush Options"), true, false, true },
  { CLONE, N_ ("Clone Tool Options"), true, true, false },
  { CONVOLVE, N_ ("Convolver Options"), false, true, false },
  { INK, N_ ("Ink Options"), true, true, false },
  { DODGEBURN, N_ ("Dodge or Burn Options"), false, true, false },
  { SMUDGE, N_ ("Smudge Options"), false, true, false },
  { XINPUT_AIRBRUSH, N_ ("Xinput Airbrush Options"), false, false, false },
};

constexpr PaintKind unknown_paint_kind = { -1, N_ ("ERROR: Unknown Paint Type"), false, false,
                                           false };

// An id without a row gets the fallback, which has a title but no optional controls. Both results
// are references to static data, so they stay valid after the call.
const PaintKind &paint_kind (int id)
{
  for (const PaintKind &kind : paint_kinds)
    if (kind.id == id)
      return kind;
  return unknown_paint_kind;
}

// The context a paint tool's opacity and mode controls edit.
VeskContext *paint_tool_context (int id)
{
  if (id >= 0 && id < num_tools && tool_info[id].context)
    return tool_info[id].context;
  return vesk_context_get_current ();
}

// The default is stored before the button is made, so that the button is created over a value
// already set.
GtkWidget *pressure_check (GtkWidget *box, const char *label, int *value, int default_value)
{
  *value = default_value;
  return tool_options_check_button_new (box, label, value);
}

bool id_in (int id, std::initializer_list<int> ids)
{
  for (int i : ids)
    if (i == id)
      return true;
  return false;
}

} // namespace

GSList *paint_options_list = nullptr;
void (*paint_options_brush_dialog_hook) (gboolean show) = nullptr;

// The defaults are filled in for any id, so code reading the switches needs no test for the tool.
// Only the listed ids get a frame, and within it only the switches that apply: CONVOLVE gets Size
// alone, PAINTBRUSH gets all four, INK gets no frame. The frame is left hidden for
// paint_options_init to pack and show.
PressureOptions *pressure_options_new (int tool_id)
{
  PressureOptions *pressure = g_new0 (PressureOptions, 1);
  pressure->opacity = pressure->opacity_d = TRUE;
  pressure->pressure = pressure->pressure_d = TRUE;
  pressure->size = pressure->size_d = FALSE;
  pressure->color = pressure->color_d = FALSE;

  if (!id_in (tool_id, { PENCIL, PAINTBRUSH, ERASER, AIRBRUSH, CLONE, CONVOLVE, DODGEBURN, SMUDGE }))
    return pressure;

  pressure->frame = gtk_frame_new (_("Pressure sensitivity"));
  GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
  gtk_container_add (GTK_CONTAINER (pressure->frame), hbox);
  gtk_widget_show (hbox);

  if (id_in (tool_id, { PENCIL, PAINTBRUSH, ERASER, AIRBRUSH, CLONE }))
    pressure->opacity_w = pressure_check (hbox, N_ ("Opacity"), &pressure->opacity, pressure->opacity_d);
  if (id_in (tool_id, { PAINTBRUSH, ERASER, CLONE, DODGEBURN, SMUDGE }))
    pressure->pressure_w
      = pressure_check (hbox, N_ ("Pressure"), &pressure->pressure, pressure->pressure_d);
  if (id_in (tool_id, { PENCIL, PAINTBRUSH, ERASER, AIRBRUSH, CLONE, CONVOLVE, DODGEBURN }))
    pressure->size_w = pressure_check (hbox, N_ ("Size"), &pressure->size, pressure->size_d);
  if (id_in (tool_id, { PENCIL, PAINTBRUSH, AIRBRUSH }))
    pressure->color_w = pressure_check (hbox, N_ ("Color"), &pressure->color, pressure->color_d);
  return pressure;
}

// Works through the toggle buttons, so the display changes along with the setting. A switch the
// tool lacks has a null widget and is passed over; a null record is accepted.
void pressure_options_reset (PressureOptions *pressure)
{
  if (!pressure)
    return;
  const struct { GtkWidget *w; int d; } rows[] = {
    { pressure->opacity_w, pressure->opacity_d }, { pressure->pressure_w, pressure->pressure_d },
    { pressure->size_w, pressure->size_d }, { pressure->color_w, pressure->color_d },
  };
  for (const auto &row : rows)
    if (row.w)
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (row.w), row.d);
}

// Fills a record the caller has allocated, which lets a tool embed PaintOptions in a larger
// record. tool_options_init must run first, because it supplies the main_vbox that the controls
// are packed into.
void paint_options_init (PaintOptions *options, int tool_id, ToolOptionsResetFunc reset_func)
{
  const PaintKind &kind = paint_kind (tool_id);
  VeskContext *context = paint_tool_context (tool_id);

  tool_options_init (&options->tool_options, kind.title, reset_func);
  GtkWidget *vbox = options->tool_options.main_vbox;

  options->pressure_options = pressure_options_new (tool_id);
  options->incremental = options->incremental_d = FALSE;
  options->incremental_w = nullptr;
  options->paint_mode_w = nullptr;

  options->paint_vbox = gtk_vbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), options->paint_vbox, FALSE, FALSE, 0);

  GtkWidget *table = gtk_table_new (2, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_box_pack_start (GTK_BOX (options->paint_vbox), table, FALSE, FALSE, 0);

  GtkWidget *label = gtk_label_new (_("Opacity:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  gtk_table_attach (GTK_TABLE (table), label, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show (label);

  // The context holds opacity as a fraction and the slider shows percent, so 0.25 appears as 25.
  // The page size of 0 lets the slider reach the full 100.
  options->opacity_w
    = gtk_adjustment_new (vesk_context_get_opacity (context) * 100.0, 0.0, 100.0, 1.0, 1.0, 0.0);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (options->opacity_w));
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  // The value changes when the slider is let go, not at each step of the drag, so the context is
  // updated once per adjustment.
  gtk_range_set_update_policy (GTK_RANGE (scale), GTK_UPDATE_DISCONTINUOUS);
  gtk_table_attach_defaults (GTK_TABLE (table), scale, 1, 2, 0, 1);
  // The context pointer is kept by the signal, so the context has to outlive the slider.
  g_signal_connect (options->opacity_w, "value_changed",
                    G_CALLBACK (paint_options_opacity_update), context);
  gtk_widget_show (scale);

  if (kind.mode_menu)
    {
      gtk_table_set_row_spacing (GTK_TABLE (table), 0, 2);
      GtkWidget *mode_label = gtk_label_new (_("Mode:"));
      gtk_misc_set_alignment (GTK_MISC (mode_label), 1.0, 0.5);
      gtk_table_attach (GTK_TABLE (table), mode_label, 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
      gtk_widget_show (mode_label);

      GtkWidget *alignment = gtk_alignment_new (0.0, 0.5, 0.0, 0.0);
      gtk_table_attach_defaults (GTK_TABLE (table), alignment, 1, 2, 1, 2);
      gtk_widget_show (alignment);

      options->paint_mode_w = gtk_option_menu_new ();
      GtkWidget *menu = paint_mode_menu_new (paint_options_paint_mode_update, context);
      gtk_option_menu_set_menu (GTK_OPTION_MENU (options->paint_mode_w), menu);
      // A mode without a row in the menu shows as the first row, while the context keeps its own
      // mode.
      const int row = paint_mode_menu_index (vesk_context_get_paint_mode (context));
      gtk_option_menu_set_history (GTK_OPTION_MENU (options->paint_mode_w), row < 0 ? 0 : row);
      // paint_options_reset finds the context to write through this key.
      g_object_set_data (G_OBJECT (options->paint_mode_w), "tool_context", context);
      gtk_container_add (GTK_CONTAINER (alignment), options->paint_mode_w);
      gtk_widget_show (options->paint_mode_w);
    }
  gtk_widget_show (table);

  if (kind.separator)
    {
      GtkWidget *separator = gtk_hseparator_new ();
      gtk_box_pack_start (GTK_BOX (options->paint_vbox), separator, FALSE, FALSE, 0);
      gtk_widget_show (separator);
    }

  // Only paint_vbox depends on the global setting. Incremental and the pressure frame are packed
  // beside it in vbox, so they stay visible when opacity and mode are hidden.
  if (!global_paint_options)
    gtk_widget_show (options->paint_vbox);

  if (kind.incremental)
    {
      options->incremental_w
        = tool_options_check_button_new (vbox, N_("Incremental"), &options->incremental);
    }

  if (options->pressure_options->frame)
    {
      gtk_box_pack_start (GTK_BOX (vbox), options->pressure_options->frame, FALSE, FALSE, 0);
      gtk_widget_show (options->pressure_options->frame);
    }

  // The list holds the bare pointer and nothing here takes it out again, so the record must stay
  // allocated.
  paint_options_list = g_slist_prepend (paint_options_list, options);
}

PaintOptions *paint_options_new (int tool_id, ToolOptionsResetFunc reset_func)
{
  PaintOptions *options = g_new0 (PaintOptions, 1);
  paint_options_init (options, tool_id, reset_func);
  return options;
}

// Opacity is reset through the slider, whose value_changed handler passes it to the context.
// Choosing the menu row by set_history does not run the item's callback, so the mode has to be
// written to the context separately.
void paint_options_reset (PaintOptions *options)
{
  if (!options)
    return;
  VeskContext *default_context = vesk_context_get_default ();
  if (options->opacity_w)
    gtk_adjustment_set_value (GTK_ADJUSTMENT (options->opacity_w),
                              vesk_context_get_opacity (default_context) * 100.0);
  if (options->paint_mode_w)
    {
      auto *context = static_cast<VeskContext *> (
        g_object_get_data (G_OBJECT (options->paint_mode_w), "tool_context"));
      const int mode = vesk_context_get_paint_mode (default_context);
      if (context)
        vesk_context_set_paint_mode (context, mode);
      const int row = paint_mode_menu_index (mode);
      gtk_option_menu_set_history (GTK_OPTION_MENU (options->paint_mode_w), row < 0 ? 0 : row);
    }
  if (options->incremental_w)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->incremental_w),
                                  options->incremental_d);
  pressure_options_reset (options->pressure_options);
}

void paint_options_set_global (gboolean global)
{
  // A gboolean may be any nonzero number. Reduced to 0 or 1, a call with 5 while the setting is 1
  // counts as no change.
  const int value = global ? 1 : 0;
  if (global_paint_options == value)
    return;
  global_paint_options = value;

  for (GSList *list = paint_options_list; list; list = list->next)
    {
      auto *options = static_cast<PaintOptions *> (list->data);
      if (value)
        gtk_widget_hide (options->paint_vbox);
      else
        gtk_widget_show (options->paint_vbox);
    }
  if (paint_options_brush_dialog_hook)
    paint_options_brush_dialog_hook (value);
}

void paint_options_opacity_update (GtkAdjustment *adjustment, gpointer data)
{
  vesk_context_set_opacity (static_cast<VeskContext *> (data),
                            gtk_adjustment_get_value (adjustment) / 100.0);
}

// The arguments differ from the opacity handler: data carries the mode number, and the context
// comes from the item's user data, where paint_mode_menu_new put it. An item without a context
// does nothing.
void paint_options_paint_mode_update (GtkWidget *widget, gpointer data)
{
  auto *context = static_cast<VeskContext *> (gtk_object_get_user_data (GTK_OBJECT (widget)));
  if (context)
    vesk_context_set_paint_mode (context, GPOINTER_TO_INT (data));
}

GtkWidget *paint_mode_menu_new (MenuTableCallback callback, gpointer data)
{
  // The 16 modes take 17 entries; the last stays zeroed and ends the table.
  MenuTableItem rows[n_paint_modes + 1] = {};
  for (int i = 0; i < n_paint_modes; i++)
    {
      rows[i].label = paint_mode_rows[i].label;
      rows[i].callback = callback;
      rows[i].callback_data = GINT_TO_POINTER (paint_mode_rows[i].mode);
    }
  GtkWidget *menu = make_menu_from_table (rows, nullptr);
  // The item widgets exist only after make_menu_from_table has stored them in the rows, so the
  // user data is attached in a second pass.
  for (int i = 0; i < n_paint_modes; i++)
    gtk_object_set_user_data (GTK_OBJECT (rows[i].widget), data);
  return menu;
}

// A linear search gives the position, not the mode number: MULTIPLY_MODE gives 3 because three
// rows come before it.
int paint_mode_menu_index (int paint_mode)
{
  for (int i = 0; i < n_paint_modes; i++)
    if (paint_mode_rows[i].mode == paint_mode)
      return i;
  return -1;
}
