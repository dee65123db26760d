// The tool table, the one active tool and the Tool Options dialog that
// shows the options box of the active tool.

#include "tools/tools.h"

#include "config/session.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_ops.h"
#include "model/context_manager.h"
#include "model/veskimage.h"
#include "platform/intl.h"
#include "resources/resource_hooks.h"
#include "tools/ellipse_select.h"
#include "tools/magnify.h"
#include "tools/move.h"
#include "tools/rect_select.h"
#include "tools/tool_icons.h"
#include "tools/tool_options.h"
#include "widgets/button_row.h"
#include "widgets/cursorutil.h"
#include "widgets/dialog_handler.h"

#include <gtk/gtk.h>

// The constructors, destructors and initialisers of the tool kinds, each
// defined beside its tool.
Tool *tools_new_free_select ();
Tool *tools_new_fuzzy_select ();
Tool *tools_new_bezier_select ();
Tool *tools_new_iscissors ();
Tool *tools_new_crop ();
Tool *tools_new_transform_tool ();
Tool *tools_new_flip ();
Tool *tools_new_text ();
Tool *tools_new_color_picker ();
Tool *bucket_fill_tool_new ();
Tool *blend_tool_new ();
Tool *pencil_tool_new ();
Tool *paintbrush_tool_new ();
Tool *eraser_tool_new ();
Tool *airbrush_tool_new ();
Tool *clone_tool_new ();
Tool *convolve_tool_new ();
Tool *ink_tool_new ();
Tool *dodgeburn_tool_new ();
Tool *smudge_tool_new ();
Tool *tools_new_measure_tool ();
Tool *xinput_airbrush_tool_new ();
Tool *tools_new_path_tool ();
Tool *tools_new_by_color_select ();
Tool *color_balance_tool_new ();
Tool *brightness_contrast_tool_new ();
Tool *hue_saturation_tool_new ();
Tool *posterize_tool_new ();
Tool *threshold_tool_new ();
Tool *curves_tool_new ();
Tool *levels_tool_new ();
Tool *histogram_tool_new ();
// Each destructor is handed a Tool that active_tool_free releases with g_free right afterwards. It
// gives up what its kind added to the tool and leaves the record itself alone, otherwise the
// record would be freed twice.
void tools_free_free_select (Tool *tool);
void tools_free_fuzzy_select (Tool *tool);
void tools_free_bezier_select (Tool *tool);
void tools_free_iscissors (Tool *tool);
void tools_free_crop (Tool *tool);
void tools_free_transform_tool (Tool *tool);
void tools_free_flip (Tool *tool);
void tools_free_text (Tool *tool);
void tools_free_color_picker (Tool *tool);
void bucket_fill_tool_free (Tool *tool);
void blend_tool_free (Tool *tool);
void pencil_tool_free (Tool *tool);
void paintbrush_tool_free (Tool *tool);
void eraser_tool_free (Tool *tool);
void airbrush_tool_free (Tool *tool);
void clone_tool_free (Tool *tool);
void convolve_tool_free (Tool *tool);
void ink_tool_free (Tool *tool);
void dodgeburn_tool_free (Tool *tool);
void smudge_tool_free (Tool *tool);
void tools_free_measure_tool (Tool *tool);
void xinput_airbrush_tool_free (Tool *tool);
void tools_free_path_tool (Tool *tool);
void tools_free_by_color_select (Tool *tool);
void color_balance_tool_free (Tool *tool);
void brightness_contrast_tool_free (Tool *tool);
void hue_saturation_tool_free (Tool *tool);
void posterize_tool_free (Tool *tool);
void threshold_tool_free (Tool *tool);
void curves_tool_free (Tool *tool);
void levels_tool_free (Tool *tool);
void histogram_tool_free (Tool *tool);
// These initialisers belong to the kinds that work on an image at once, from By Color Select to
// Histogram. tools_initialize calls them after the tool has been selected and passes a display
// that is not null; without a display it falls back to another tool.
void by_color_select_init (VDisplay *display);
void color_balance_initialize (VDisplay *display);
void brightness_contrast_initialize (VDisplay *display);
void hue_saturation_initialize (VDisplay *display);
void posterize_initialize (VDisplay *display);
void threshold_initialize (VDisplay *display);
void curves_initialize (VDisplay *display);
void levels_initialize (VDisplay *display);
void histogram_tool_initialize (VDisplay *display);
// A tool type is used directly as the index into this table, so the row order has to match the
// values of the type constants: inserting or moving a row means changing both. The number after
// the name is a separate count. The four Transform rows share 9, so Flip is row 13 but carries 10,
// and Histogram is row 38 but carries 35. Options start out null and are filled in by
// tools_register. N_ marks the help texts for translation without translating them here.
ToolInfo tool_info[] = {
  { nullptr, "Rect Select", 0, "/Tools/Rect Select", "R", rect_select_icon, N_ ("Select rectangular regions"), "ContextHelp/rect-select", RECT_SELECT, tools_new_rect_select, tools_free_rect_select, nullptr, nullptr, nullptr },
  { nullptr, "Ellipse Select", 1, "/Tools/Ellipse Select", "E", ellipse_select_icon, N_ ("Select elliptical regions"), "ContextHelp/ellipse-select", ELLIPSE_SELECT, tools_new_ellipse_select, tools_free_ellipse_select, nullptr, nullptr, nullptr },
  { nullptr, "Free Select", 2, "/Tools/Free Select", "F", free_select_icon, N_ ("Select hand-drawn regions"), "ContextHelp/free-select", FREE_SELECT, tools_new_free_select, tools_free_free_select, nullptr, nullptr, nullptr },
  { nullptr, "Fuzzy Select", 3, "/Tools/Fuzzy Select", "Z", fuzzy_select_icon, N_ ("Select contiguous regions"), "ContextHelp/fuzzy-select", FUZZY_SELECT, tools_new_fuzzy_select, tools_free_fuzzy_select, nullptr, nullptr, nullptr },
  { nullptr, "Bezier Select", 4, "/Tools/Bezier Select", "B", bezier_select_icon, N_ ("Select regions using Bezier curves"), "ContextHelp/bezier-select", BEZIER_SELECT, tools_new_bezier_select, tools_free_bezier_select, nullptr, nullptr, nullptr },
  { nullptr, "Intelligent Scissors", 5, "/Tools/Intelligent Scissors", "I", iscissors_icon, N_ ("Select shapes from image"), "ContextHelp/iscissors", ISCISSORS, tools_new_iscissors, tools_free_iscissors, nullptr, nullptr, nullptr },
  { nullptr, "Move", 6, "/Tools/Move", "M", move_icon, N_ ("Move layers & selections"), "ContextHelp/move", MOVE, tools_new_move_tool, tools_free_move_tool, nullptr, nullptr, nullptr },
  { nullptr, "Magnify", 7, "/Tools/Magnify", "<shift>M", magnify_icon, N_ ("Zoom in & out"), "ContextHelp/magnify", MAGNIFY, tools_new_magnify, tools_free_magnify, nullptr, nullptr, nullptr },
  { nullptr, "Crop & Resize", 8, "/Tools/Crop & Resize", "<shift>C", crop_icon, N_ ("Crop or resize the image"), "ContextHelp/crop", CROP, tools_new_crop, tools_free_crop, nullptr, nullptr, nullptr },
  { nullptr, "Transform", 9, "/Tools/Transform", "<shift>T", transform_icon, N_ ("Transform the layer or selection"), "ContextHelp/rotate", ROTATE, tools_new_transform_tool, tools_free_transform_tool, nullptr, nullptr, nullptr },
  { nullptr, "Transform", 9, nullptr, nullptr, nullptr, nullptr, nullptr, SCALE, tools_new_transform_tool, tools_free_transform_tool, nullptr, nullptr, nullptr },
  { nullptr, "Transform", 9, nullptr, nullptr, nullptr, nullptr, nullptr, SHEAR, tools_new_transform_tool, tools_free_transform_tool, nullptr, nullptr, nullptr },
  { nullptr, "Transform", 9, nullptr, nullptr, nullptr, nullptr, nullptr, PERSPECTIVE, tools_new_transform_tool, tools_free_transform_tool, nullptr, nullptr, nullptr },
  { nullptr, "Flip", 10, "/Tools/Flip", "<shift>F", flip_icon, N_ ("Flip the layer or selection"), "ContextHelp/flip", FLIP, tools_new_flip, tools_free_flip, nullptr, nullptr, nullptr },
  { nullptr, "Text", 11, "/Tools/Text", "T", text_icon, N_ ("Add text to the image"), "ContextHelp/text", TEXT, tools_new_text, tools_free_text, nullptr, nullptr, nullptr },
  { nullptr, "Color Picker", 12, "/Tools/Color Picker", "O", color_picker_icon, N_ ("Pick colors from the image"), "ContextHelp/color-picker", COLOR_PICKER, tools_new_color_picker, tools_free_color_picker, nullptr, nullptr, nullptr },
  { nullptr, "Bucket Fill", 13, "/Tools/Bucket Fill", "<shift>B", bucket_fill_icon, N_ ("Fill with a color or pattern"), "ContextHelp/bucket-fill", BUCKET_FILL, bucket_fill_tool_new, bucket_fill_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Blend", 14, "/Tools/Blend", "L", blend_icon, N_ ("Fill with a color gradient"), "ContextHelp/gradient", BLEND, blend_tool_new, blend_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Pencil", 15, "/Tools/Pencil", "<shift>P", pencil_icon, N_ ("Draw sharp pencil strokes"), "ContextHelp/pencil", PENCIL, pencil_tool_new, pencil_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Paintbrush", 16, "/Tools/Paintbrush", "P", paintbrush_icon, N_ ("Paint fuzzy brush strokes"), "ContextHelp/paintbrush", PAINTBRUSH, paintbrush_tool_new, paintbrush_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Eraser", 17, "/Tools/Eraser", "<shift>E", eraser_icon, N_ ("Erase to background or transparency"), "ContextHelp/eraser", ERASER, eraser_tool_new, eraser_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Airbrush", 18, "/Tools/Airbrush", "A", airbrush_icon, N_ ("Airbrush with variable pressure"), "ContextHelp/airbrush", AIRBRUSH, airbrush_tool_new, airbrush_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Clone", 19, "/Tools/Clone", "C", clone_icon, N_ ("Paint using patterns or image regions"), "ContextHelp/clone", CLONE, clone_tool_new, clone_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Convolve", 20, "/Tools/Convolve", "V", convolve_icon, N_ ("Blur or sharpen"), "ContextHelp/convolve", CONVOLVE, convolve_tool_new, convolve_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Ink", 21, "/Tools/Ink", "K", ink_icon, N_ ("Draw in ink"), "ContextHelp/ink", INK, ink_tool_new, ink_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Dodge or Burn", 22, "/Tools/DodgeBurn", "<shift>D", dodgeburn_icon, N_ ("Dodge or Burn"), "ContextHelp/dodgeburn", DODGEBURN, dodgeburn_tool_new, dodgeburn_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Smudge", 23, "/Tools/Smudge", "<shift>S", smudge_icon, N_ ("Smudge"), "ContextHelp/smudge", SMUDGE, smudge_tool_new, smudge_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Measure", 24, "/Tools/Measure", "", measure_icon, N_ ("Measure distances and angles"), "ContextHelp/measure", MEASURE, tools_new_measure_tool, tools_free_measure_tool, nullptr, nullptr, nullptr },
  { nullptr, "Xinput Airbrush", 25, "/Tools/XinputAirbrush", "<shift>A", xinput_airbrush_icon, N_ ("Natural Airbrush"), "ContextHelp/xinput_airbrush", XINPUT_AIRBRUSH, xinput_airbrush_tool_new, xinput_airbrush_tool_free, nullptr, nullptr, nullptr },
  { nullptr, "Path", 26, "/Tools/Path", "", path_icon, N_ ("Manipulate paths"), "ContextHelp/path", PATH_TOOL, tools_new_path_tool, tools_free_path_tool, nullptr, nullptr, nullptr },
  { nullptr, "By Color Select", 27, "/Select/By Color...", nullptr, nullptr, nullptr, nullptr, BY_COLOR_SELECT, tools_new_by_color_select, tools_free_by_color_select, by_color_select_init, nullptr, nullptr },
  { nullptr, "Color Balance", 28, "/Image/Colors/Color Balance", nullptr, nullptr, nullptr, nullptr, COLOR_BALANCE, color_balance_tool_new, color_balance_tool_free, color_balance_initialize, nullptr, nullptr },
  { nullptr, "Brightness-Contrast", 29, "/Image/Colors/Brightness-Contrast", nullptr, nullptr, nullptr, nullptr, BRIGHTNESS_CONTRAST, brightness_contrast_tool_new, brightness_contrast_tool_free, brightness_contrast_initialize, nullptr, nullptr },
  { nullptr, "Hue-Saturation", 30, "/Image/Colors/Hue-Saturation", nullptr, nullptr, nullptr, nullptr, HUE_SATURATION, hue_saturation_tool_new, hue_saturation_tool_free, hue_saturation_initialize, nullptr, nullptr },
  { nullptr, "Posterize", 31, "/Image/Colors/Posterize", nullptr, nullptr, nullptr, nullptr, POSTERIZE, posterize_tool_new, posterize_tool_free, posterize_initialize, nullptr, nullptr },
  { nullptr, "Threshold", 32, "/Image/Colors/Threshold", nullptr, nullptr, nullptr, nullptr, THRESHOLD, threshold_tool_new, threshold_tool_free, threshold_initialize, nullptr, nullptr },
  { nullptr, "Curves", 33, "/Image/Colors/Curves", nullptr, nullptr, nullptr, nullptr, CURVES, curves_tool_new, curves_tool_free, curves_initialize, nullptr, nullptr },
  { nullptr, "Levels", 34, "/Image/Colors/Levels", nullptr, nullptr, nullptr, nullptr, LEVELS, levels_tool_new, levels_tool_free, levels_initialize, nullptr, nullptr },
  { nullptr, "Histogram", 35, "/Image/Histogram", nullptr, nullptr, nullptr, nullptr, HISTOGRAM, histogram_tool_new, histogram_tool_free, histogram_tool_initialize, nullptr, nullptr },
};

// Follows the table by itself when a row is added; the 39 rows give valid types 0 to 38. The cast
// to int keeps comparisons with signed types and loop counters free of unsigned conversion.
const int num_tools = int (sizeof tool_info / sizeof tool_info[0]);

// Counts every tool built by tools_new_tool and does not go back when a tool is freed, so
// selecting the same kind twice gives two tools with different IDs.
int global_tool_ID = 0;

// These four pointers are set by tools_options_dialog_new and cleared together by
// tools_options_dialog_free. Tools can be selected and options registered while there is no
// dialog, which is why the functions below test the pointers before using them.
GtkWidget *options_shell = nullptr;
GtkWidget *options_vbox = nullptr;
GtkWidget *options_label = nullptr;
GtkWidget *options_reset_button = nullptr;

ToolPathHooks tool_path_hooks = {};

namespace {

// Default press handler: ties the tool to the display that was clicked and to the drawable active
// in its image at that moment. Without a display or an image the drawable becomes null instead of
// keeping the one from an earlier press.
void standard_button_press_func (Tool *tool, GdkEventButton *, VDisplay *display)
{
  tool->display = display;
  tool->drawable = display && display->image ? vesk_image_active_drawable (display->image) : nullptr;
}

// This handler and the three after it do nothing on purpose. They fill the slots of a new tool, so
// an event can be passed on through the function pointer without a null test even when the kind
// does not react to it.
void standard_button_release_func (Tool *, GdkEventButton *, VDisplay *)
{
}

void standard_motion_func (Tool *, GdkEventMotion *, VDisplay *)
{
}

void standard_arrow_keys_func (Tool *, GdkEventKey *, VDisplay *)
{
}

void standard_modifier_key_func (Tool *, GdkEventKey *, VDisplay *)
{
}

// A kind that sets no cursor handler of its own gets the plain arrow, whatever the pointer is
// over.
void standard_cursor_update_func (Tool *, GdkEventMotion *, VDisplay *display)
{
  vdisplay_install_tool_cursor (display, GDK_TOP_LEFT_ARROW);
}

void standard_control_func (Tool *, int, VDisplay *)
{
}

// Guards each use of a type as an index into tool_info: -1 and num_tools are rejected, 0 and
// num_tools - 1 pass. The type is a plain int, so the negative side has to be tested too.
bool valid_tool_type (int type)
{
  return type >= 0 && type < num_tools;
}

// The Reset button serves every tool kind, so the record to reset is looked up at the moment of
// the click through the active tool, not bound when the dialog is made.
void tools_options_reset_callback (GtkWidget *, gpointer)
{
  if (!active_tool || !valid_tool_type (active_tool->type))
    return;
  // A kind may have registered no options, or options without a reset function; both cases end
  // here without effect.
  ToolOptions *options = tool_info[active_tool->type].options;
  if (options && options->reset_func)
    options->reset_func ();
}

// Closing hides the dialog. The widgets and the options boxes packed in it stay alive, so
// tools_options_dialog_show can bring the same window back.
void tools_options_close_callback (GtkWidget *, gpointer)
{
  if (options_shell)
    gtk_widget_hide (options_shell);
}

gboolean tools_options_delete_callback (GtkWidget *widget, GdkEvent *, gpointer)
{
  gtk_widget_hide (widget);
  // TRUE tells GTK that the event has been dealt with. With FALSE the default handling would
  // destroy the window, leaving options_shell and the other dialog pointers dangling.
  return TRUE;
}

} // namespace

// Builds the common part of a tool, with the default handlers above in place. The memory comes
// from g_new0, which matches the g_free in active_tool_free and leaves any member not named below
// at zero. The new tool is not made active here; tools_select does that with what a constructor
// returns.
Tool *tools_new_tool (int tool_type)
{
  Tool *tool = g_new0 (Tool, 1);
  tool->type = tool_type;
  tool->ID = global_tool_ID++;
  tool->state = INACTIVE;
  tool->paused_count = 0;
  tool->scroll_lock = FALSE;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  tool->display = nullptr;
  tool->drawable = nullptr;
  tool->private_data = nullptr;
  tool->button_press_func = standard_button_press_func;
  tool->button_release_func = standard_button_release_func;
  tool->motion_func = standard_motion_func;
  tool->arrow_keys_func = standard_arrow_keys_func;
  tool->modifier_key_func = standard_modifier_key_func;
  tool->cursor_update_func = standard_cursor_update_func;
  tool->control_func = standard_control_func;
  return tool;
}

// Replaces the active tool by a new one of the given type. Choosing the type that is already
// active is not a shortcut: the old tool is freed and a new one is built, which gives a clean
// state. The toolbox button is not touched here; tools_initialize goes through it where there is
// one.
void tools_select (int tool_type)
{
  vesk_return_if_fail (valid_tool_type (tool_type));

  // Runs while the previous tool is still in active_tool; the tool is replaced afterwards.
  context_manager_tool_changed (tool_type);
  if (active_tool)
    active_tool_free ();
  // The old options box has been hidden by now, so a constructor that registers and shows its own
  // box does not end up beside it. active_tool is null until the constructor returns.
  active_tool = tool_info[tool_type].new_func ();
  // Asks the tool for its type instead of using tool_type, because constructors take no argument
  // and the four Transform rows share one. This has to follow the constructor, which may have just
  // registered the options, and it also brings the Reset button up to date.
  tool_options_show (active_tool->type);
  resource_device_status_update ();
}

// Ends the active tool in three steps: its options box is hidden, its kind releases its own data,
// then the record is freed. The options record stays in tool_info, so option values outlast the
// tool. Calling this without an active tool does nothing.
void active_tool_free ()
{
  if (!active_tool)
    return;
  Tool *tool = active_tool;
  if (valid_tool_type (tool->type))
    {
      tool_options_hide (tool->type);
      // active_tool still points to this tool while the destructor runs; it is cleared after the
      // record is gone.
      tool_info[tool->type].free_func (tool);
    }
  g_free (tool);
  active_tool = nullptr;
}

// Selects a tool and, for kinds with an initialiser, starts it on the display. Kinds without one
// accept a null display.
void tools_initialize (int tool_type, VDisplay *display)
{
  vesk_return_if_fail (valid_tool_type (tool_type));

  // An initialiser needs a display to work on. Curves without a display, for instance, turns into
  // Rect Select, which has no initialiser, so the block at the end is skipped and the null display
  // is not dereferenced.
  if (tool_info[tool_type].init_func && !display)
    tool_type = RECT_SELECT;

  // The toolbox button's "toggled" selects the tool; without a toolbox the
  // selection happens here.
  if ((active_tool && active_tool->type == tool_type) || !tool_info[tool_type].button)
    tools_select (tool_type);
  else
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (tool_info[tool_type].button), TRUE);

  // Comes after the selection because selecting frees the old tool and builds a new one; anything
  // set up earlier would be lost with the old tool.
  if (tool_info[tool_type].init_func)
    {
      tool_info[tool_type].init_func (display);
      // A tool started from a menu has had no button press that could record its drawable, so it
      // is set here. active_tool is read again because the initialiser ran in between.
      if (active_tool)
        active_tool->drawable = vesk_image_active_drawable (display->image);
    }
}

// Enters a kind's options in the table and puts their box in the dialog. The table keeps the
// pointer, not a copy, so the record has to stay alive after the call.
void tools_register (int tool_type, ToolOptions *tool_options)
{
  vesk_return_if_fail (tool_options != NULL);
  vesk_return_if_fail (valid_tool_type (tool_type));

  tool_info[tool_type].options = tool_options;

  // A GTK widget can have one parent, so a box already packed is left where it is. While there is
  // no dialog the box stays without a parent, and tools_options_dialog_new packs it later.
  if (options_vbox && tool_options->main_vbox
      && !gtk_widget_get_parent (tool_options->main_vbox))
    gtk_box_pack_start (GTK_BOX (options_vbox), tool_options->main_vbox, TRUE, TRUE, 0);
  if (tool_options->main_vbox && !gtk_widget_get_visible (tool_options->main_vbox))
    gtk_widget_show (tool_options->main_vbox);

  if (options_label && tool_options->title)
    gtk_label_set_text (GTK_LABEL (options_label), gettext (tool_options->title));
}

// Brings the dialog in line with a tool type: box, title and Reset button. It hides no other box;
// active_tool_free has done that for the previous tool by the time tools_select gets here.
void tool_options_show (int tool_type)
{
  if (!valid_tool_type (tool_type))
    return;
  ToolOptions *options = tool_info[tool_type].options;
  if (options && options->main_vbox)
    gtk_widget_show (options->main_vbox);
  if (options && options->title && options_label)
    gtk_label_set_text (GTK_LABEL (options_label), gettext (options->title));
  // Outside the tests for options on purpose: a kind without a record must also turn the button
  // insensitive, or it would keep the state of the previous tool.
  if (options_reset_button)
    gtk_widget_set_sensitive (options_reset_button, options && options->reset_func);
}

// The box is hidden but stays packed in the dialog, so showing it again needs no repacking and its
// controls keep their state.
void tool_options_hide (int tool_type)
{
  if (!valid_tool_type (tool_type))
    return;
  ToolOptions *options = tool_info[tool_type].options;
  if (options && options->main_vbox)
    gtk_widget_hide (options->main_vbox);
}

// Sends pointer events to the canvas window during a drag, even when the pointer leaves it. Motion
// is reported while button 1 is down, and as hints: after one hint GDK may hold back further
// motion until the position is asked for. The null arguments neither confine the pointer nor
// change the cursor. Without a canvas window nothing is grabbed.
void tools_grab_pointer (VDisplay *display, unsigned int time)
{
  if (GdkWindow *win = vdisplay_canvas_window (display))
    gdk_pointer_grab (win, FALSE,
                      GdkEventMask (GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK
                                    | GDK_BUTTON_RELEASE_MASK),
                      nullptr, nullptr, time);
}

void tools_ungrab_pointer (unsigned int time)
{
  // A display without a canvas (none yet on screen) took no grab.
  if (gdk_display_get_default ())
    {
      gdk_pointer_ungrab (time);
      // The ungrab request may otherwise wait in the output buffer while the program is busy, with
      // the pointer still held. Flushing sends it and waits for the server to handle it.
      gdk_flush ();
    }
}

// Builds the single dialog; a second call while it exists returns at once. The window itself is
// left hidden.
void tools_options_dialog_new ()
{
  if (options_shell)
    return;

  // make_button_row stores the buttons it creates in the widget members, so the array is writable.
  // The order matters: entry 0 is read back below as the Reset button.
  static ButtonRowItem action_items[] = {
    { N_ ("Reset"), tools_options_reset_callback, nullptr, nullptr },
    { N_ ("Close"), tools_options_close_callback, nullptr, nullptr },
  };

  options_shell = gtk_dialog_new ();
  dialog_registry_add (options_shell);
  gtk_window_set_wmclass (GTK_WINDOW (options_shell), "tool_options", "Vesk");
  gtk_window_set_title (GTK_WINDOW (options_shell), _("Tool Options"));
  gtk_window_set_policy (GTK_WINDOW (options_shell), FALSE, TRUE, TRUE);
  // Uses the same session record that tools_options_dialog_free writes the geometry to, so the
  // window can return to where it was.
  session_place_window (options_shell, &tool_options_session_info, FALSE);

  GtkWidget *outer = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (outer), GTK_SHADOW_IN);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (options_shell)->vbox), outer, TRUE, TRUE, 0);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (outer), vbox);

  GtkWidget *label_frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (label_frame), GTK_SHADOW_OUT);
  gtk_box_pack_start (GTK_BOX (vbox), label_frame, FALSE, FALSE, 0);
  options_label = gtk_label_new ("");
  gtk_misc_set_padding (GTK_MISC (options_label), 1, 0);
  gtk_container_add (GTK_CONTAINER (label_frame), options_label);

  options_vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (options_vbox), 2);
  gtk_box_pack_start (GTK_BOX (vbox), options_vbox, FALSE, FALSE, 0);

  g_signal_connect (options_shell, "delete_event", G_CALLBACK (tools_options_delete_callback),
                    nullptr);

  make_button_row (options_shell, action_items, G_N_ELEMENTS (action_items), 1);
  options_reset_button = action_items[0].widget;
  gtk_dialog_set_has_separator (GTK_DIALOG (options_shell), FALSE);

  // Shows the frame's contents but not options_shell, which waits for tools_options_dialog_show.
  // It has to come before the loop below: run after it, show_all would also show the boxes of
  // inactive tools and they would appear together.
  gtk_widget_show_all (outer);

  // Options made before the dialog (a tool selected earlier) go in now.
  for (int i = 0; i < num_tools; i++)
    {
      ToolOptions *options = tool_info[i].options;
      // Packing does not change whether a box is visible, so those hidden by tool_options_hide
      // stay hidden. If two rows hold the same record, the box already has a parent at the second
      // row and is not packed twice.
      if (options && options->main_vbox && !gtk_widget_get_parent (options->main_vbox))
        gtk_box_pack_start (GTK_BOX (options_vbox), options->main_vbox, TRUE, TRUE, 0);
    }
  // A tool selected before the dialog existed could not set the title or the Reset button, so this
  // is done again now that both are there.
  if (active_tool)
    tool_options_show (active_tool->type);
}

void tools_options_dialog_show ()
{
  if (!options_shell)
    return;
  if (!gtk_widget_get_visible (options_shell))
    gtk_widget_show (options_shell);
  else if (options_shell->window)
    gdk_window_raise (options_shell->window);
}

void tools_options_dialog_free ()
{
  if (!options_shell)
    return;
  // The geometry has to be read while the window still exists.
  session_record_window (options_shell, &tool_options_session_info);
  // The options boxes belong to their records (each holds a reference),
  // which live to the end: they leave the dialog instead of dying with it.
  for (int i = 0; i < num_tools; i++)
    {
      ToolOptions *options = tool_info[i].options;
      // Any parent found is taken to be options_vbox, so an options box must not be packed into
      // another container. Boxes without a parent are not in the dialog and need nothing.
      if (options && options->main_vbox && gtk_widget_get_parent (options->main_vbox))
        gtk_container_remove (GTK_CONTAINER (options_vbox), options->main_vbox);
    }
  gtk_widget_destroy (options_shell);
  // With the pointers null again, registering options and selecting tools still work and skip the
  // dialog, and a later tools_options_dialog_new can build a fresh one and pack the freed boxes
  // into it.
  options_shell = nullptr;
  options_vbox = nullptr;
  options_label = nullptr;
  options_reset_button = nullptr;
}
