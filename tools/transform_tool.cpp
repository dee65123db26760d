// The shared options of the transform tools and the toolbox entry that
// makes the tool of the chosen type.

#include "tools/transform_tool.h"

#include "tools/perspective_tool.h"
#include "tools/rotate_tool.h"
#include "tools/scale_tool.h"
#include "tools/shear_tool.h"
#include "platform/intl.h"
#include "tools/tools.h"
#include "tools/transform_core.h"

#include <cmath>

// Keeps one record of options for the four transform tools, builds the GTK panel that edits it,
// and creates or frees the tool whose type the record holds. Choosing a radio button stores the
// type and calls tools_select; the other widgets are tied to fields of the record, and the grid
// and path ones also notify the transform core. A field with the suffix _d is the default that a
// reset copies back. When tools_new_transform_tool finds no record, it makes one, registers it for
// the tool types and resets it before building a tool.
TransformOptions *transform_options = nullptr;

namespace {

// The reset at creation emits the first "toggled" of the two check
// buttons; it must not act on a tool.
bool show_grid_seen = false;
bool show_path_seen = false;

void transform_type_callback (GtkWidget *widget, gpointer data)
{
  // A switch of radio buttons emits "toggled" twice, for the button that goes off and for the one
  // that comes on; only the latter selects a type.
  if (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)))
    transform_options_set_type (GPOINTER_TO_INT (data));
}

void transform_show_grid_toggle_callback (GtkWidget *widget, gpointer data)
{
  if (!show_grid_seen)
    {
      // Nothing is lost by dropping this signal, since the reset stores show_grid before it
      // touches the button.
      show_grid_seen = true;
      return;
    }
  tool_options_toggle_update (widget, data);
  if (transform_options->grid_size_w)
    gtk_widget_set_sensitive (GTK_WIDGET (g_object_get_data (G_OBJECT (widget), "spin")),
                              transform_options->show_grid);
  // Comes after the option is updated, because the core reads the grid options when it rebuilds
  // its grid.
  transform_core_grid_density_changed ();
}

void transform_show_path_toggle_callback (GtkWidget *widget, gpointer data)
{
  if (!show_path_seen)
    {
      show_path_seen = true;
      return;
    }
  // The two calls bracket the change of the option, TRUE before it and FALSE after it, so their
  // order matters.
  transform_core_showpath_changed (TRUE);
  tool_options_toggle_update (widget, data);
  transform_core_showpath_changed (FALSE);
}

// The spin button edits the spacing as an exponent: 0 … 5 give 128 … 4.
void transform_grid_density_callback (GtkAdjustment *adjustment, gpointer data)
{
  *static_cast<int *> (data)
    = int (std::pow (2.0, 7.0 - gtk_adjustment_get_value (adjustment)) + 0.5);
  transform_core_grid_density_changed ();
}

// The order is that of the tool types counted from ROTATE and of the rows in
// transform_options_reset; all three must change together. N_ only marks the strings, and the
// lookup happens when the buttons are made.
const char *const type_labels[4] = { N_("Rotation"), N_("Scaling"), N_("Shearing"),
                                     N_("Perspective") };

void transform_options_widgets (TransformOptions *o)
{
  GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
  // Sinking the floating reference makes the record an owner of the box, so the panel survives
  // being taken out of a container.
  o->tool_options.main_vbox = GTK_WIDGET (g_object_ref_sink (hbox));
  GtkWidget *left = gtk_vbox_new (FALSE, 2);
  GtkWidget *right = gtk_vbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (hbox), left, FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (hbox), right, FALSE, FALSE, 0);

  GtkWidget *frame = gtk_frame_new (_("Transform"));
  gtk_box_pack_start (GTK_BOX (left), frame, FALSE, FALSE, 0);
  GtkWidget *box = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (box), 2);
  gtk_container_add (GTK_CONTAINER (frame), box);
  // An empty group makes the first button start a new one; each later button joins the group
  // fetched from the one before.
  GSList *group = nullptr;
  for (int i = 0; i < 4; i++)
    {
      o->type_w[i] = gtk_radio_button_new_with_label (group, _(type_labels[i]));
      group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (o->type_w[i]));
      gtk_box_pack_start (GTK_BOX (box), o->type_w[i], FALSE, FALSE, 0);
      // Connected after creation, so GTK's activation of the first button in a group does not
      // reach the callback. ROTATE + i needs the four type constants to be consecutive.
      g_signal_connect (o->type_w[i], "toggled", G_CALLBACK (transform_type_callback),
                        GINT_TO_POINTER (ROTATE + i));
    }

  o->smoothing_w = gtk_check_button_new_with_label (_("Smoothing"));
  gtk_box_pack_start (GTK_BOX (left), o->smoothing_w, FALSE, FALSE, 0);
  g_signal_connect (o->smoothing_w, "toggled", G_CALLBACK (tool_options_toggle_update),
                    &o->smoothing);
  o->show_path_w = gtk_check_button_new_with_label (_("Show path"));
  gtk_box_pack_start (GTK_BOX (left), o->show_path_w, FALSE, FALSE, 0);
  g_signal_connect (o->show_path_w, "toggled", G_CALLBACK (transform_show_path_toggle_callback),
                    &o->show_path);

  const char *paradigms[2] = { N_("Traditional"), N_("Corrective") };
  const int directions[2] = { 0, 1 };
  frame = tool_options_radio_buttons_new (N_("Tool paradigm"), &o->direction, o->direction_w,
                                          paradigms, directions, 2);
  gtk_box_pack_start (GTK_BOX (right), frame, FALSE, FALSE, 0);

  o->show_grid_w = gtk_check_button_new_with_label (_("Show grid"));
  gtk_box_pack_start (GTK_BOX (right), o->show_grid_w, FALSE, FALSE, 0);
  g_signal_connect (o->show_grid_w, "toggled", G_CALLBACK (transform_show_grid_toggle_callback),
                    &o->show_grid);

  GtkWidget *grid_box = gtk_hbox_new (FALSE, 6);
  gtk_box_pack_start (GTK_BOX (right), grid_box, FALSE, FALSE, 0);
  GtkWidget *label = gtk_label_new (_("Grid density:"));
  gtk_box_pack_start (GTK_BOX (grid_box), label, FALSE, FALSE, 0);
  // Inverse of the formula in transform_grid_density_callback: a default spacing of 32 gives 7 - 5
  // = 2, and the callback turns 2 back into 32.
  o->grid_size_w = gtk_adjustment_new (7.0 - std::log2 (double (o->grid_size_d)), 0, 5, 1, 1, 0);
  GtkWidget *spin = gtk_spin_button_new (GTK_ADJUSTMENT (o->grid_size_w), 0, 0);
  gtk_box_pack_start (GTK_BOX (grid_box), spin, FALSE, FALSE, 0);
  g_signal_connect (o->grid_size_w, "value_changed", G_CALLBACK (transform_grid_density_callback),
                    &o->grid_size);
  // The spin button and its label follow "Show grid".
  g_object_set_data (G_OBJECT (o->show_grid_w), "spin", grid_box);

  o->clip_w = tool_options_check_button_new (right, N_("Clip result"), &o->clip);

  gtk_widget_show_all (hbox);
}

} // namespace

// Returns the same record on each call and makes it on the first. The zero fill leaves the widget
// pointers null when there is no display, which transform_options_reset relies on.
TransformOptions *transform_options_new ()
{
  if (!transform_options)
    {
      auto *options = g_new0 (TransformOptions, 1);
      options->type = options->type_d = ROTATE;
      options->smoothing = options->smoothing_d = TRUE;
      options->direction = options->direction_d = 0;
      options->show_grid = options->show_grid_d = TRUE;
      options->grid_size = options->grid_size_d = 32;
      options->clip = options->clip_d = FALSE;
      options->show_path = options->show_path_d = TRUE;
      options->tool_options.title = _("Transform Tool Options");
      options->tool_options.reset_func = transform_options_reset;
      transform_options = options;
      // Without a toolkit (the procedures' tests) the record has no widgets.
      if (gdk_display_get_default ())
        transform_options_widgets (options);
    }
  return transform_options;
}

// Restores the fields first and the widgets second, so a callback fired by a widget already finds
// the default in the record.
void transform_options_reset ()
{
  TransformOptions *options = transform_options_new ();
  options->type = options->type_d;
  options->smoothing = options->smoothing_d;
  options->direction = options->direction_d;
  options->show_grid = options->show_grid_d;
  options->grid_size = options->grid_size_d;
  options->clip = options->clip_d;
  options->show_path = options->show_path_d;
  if (!options->smoothing_w)
    return;
  const int type = options->type_d;
  const int row = type == ROTATE ? 0 : type == SCALE ? 1 : type == SHEAR ? 2 : 3;
  // The type field already equals the default here, so the radio callback ends in
  // transform_options_set_type without selecting a tool.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->type_w[row]), TRUE);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->smoothing_w), options->smoothing_d);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->show_path_w), options->show_path_d);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->direction_w[options->direction_d ? 1 : 0]),
                                TRUE);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->show_grid_w), options->show_grid_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (options->grid_size_w),
                            7.0 - std::log2 (double (options->grid_size_d)));
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options->clip_w), options->clip_d);
  // The first "toggled" of these two comes from this reset only when the
  // value changes; take the seen flags as what the reset left.
  show_grid_seen = true;
  show_path_seen = true;
}

// The comparison stops a repeated choice of the current type from selecting the tool again. The
// new type is stored before tools_select runs, so a tool created during that call is of the new
// type.
void transform_options_set_type (int type)
{
  TransformOptions *options = transform_options_new ();
  if (options->type != type)
    {
      options->type = type;
      tools_select (type);
    }
}

Tool *tools_new_transform_tool ()
{
  if (!transform_options)
    {
      transform_options_new ();
      // One record serves all four types, so each id is registered with the same tool_options; the
      // loop needs the ids from ROTATE to PERSPECTIVE to be consecutive.
      for (int id = ROTATE; id <= PERSPECTIVE; id++)
        tools_register (id, &transform_options->tool_options);
      // Brings the new widgets, which start unchecked, in line with the defaults and uses up the
      // first "toggled" of the grid and path buttons.
      transform_options_reset ();
    }

  switch (transform_options->type)
    {
    case ROTATE: return tools_new_rotate ();
    case SCALE: return tools_new_scale ();
    case SHEAR: return tools_new_shear ();
    case PERSPECTIVE: return tools_new_perspective ();
    default: return nullptr;
    }
}

void tools_free_transform_tool (Tool *tool)
{
  // Without an options record the tool is freed as a rotate tool, matching the default type.
  switch (transform_options ? transform_options->type : ROTATE)
    {
    case ROTATE: tools_free_rotate (tool); break;
    case SCALE: tools_free_scale (tool); break;
    case SHEAR: tools_free_shear (tool); break;
    case PERSPECTIVE: tools_free_perspective (tool); break;
    default: break;
    }
}
