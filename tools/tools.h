#pragma once

// The tool table, the making and freeing of the one active tool
// (display/active_tool.h) and the Tool Options dialog.  At most one Tool
// exists; it lives from one selection to the next, while the options
// records of the tool kinds live to the end of the program.

#include "display/active_tool.h"

struct ToolOptions;
struct VeskContext;
typedef struct _GtkWidget GtkWidget;

using ToolNewFunc = Tool *(*) ();
using ToolFreeFunc = void (*) (Tool *tool);
using ToolInitFunc = void (*) (VDisplay *display);

// One row of the tool table.
struct ToolInfo
{
  ToolOptions *options;     // set by tools_register
  const char *name;         // untranslated; device settings name tools by it
  int toolbar_position;     // place in the toolbox
  const char *menu_path;    // item of the image menu, or none
  const char *menu_accel;   // its accelerator; "" is none
  const char *const *icon_data;  // 22 rows of 22 keys, or none
  const char *tooltip;
  const char *help_page;    // context-help page of the toolbox button, or none
  int id;                   // the row's ToolType
  ToolNewFunc new_func;
  ToolFreeFunc free_func;
  ToolInitFunc init_func;   // dialog-style tools only
  GtkWidget *button;        // the toolbox's radio button
  VeskContext *context;     // the row's own paint context (the context
                            // manager's, rows 16 to 26), or none
};

extern ToolInfo tool_info[];
extern const int num_tools;

// Serial number of the next tool record.
extern int global_tool_ID;

// A tool record of that type with every field at its default; only the
// tool kinds' constructors call it.
Tool *tools_new_tool (int tool_type);
// Files the options under the row and packs their box into the dialog.
void tools_register (int tool_type, ToolOptions *options);
// Frees the active tool (its kind's destructor, then the record).
void active_tool_free ();

// Makes the tool of that type the active one again on the display (or
// none), as its toolbox button would, and runs a dialog-style tool's
// initialiser on the display (without one, the rectangle selection is
// made instead).
void tools_initialize (int tool_type, VDisplay *display);

// Frees the active tool and makes a new one of that type (the transform
// family makes the type its options choose), shows its options and tells
// the device status dialog.
void tools_select (int tool_type);

// Shows or hides the options box of a row; showing also retitles the
// dialog and makes Reset sensitive exactly when the options can reset.
void tool_options_show (int tool_type);
void tool_options_hide (int tool_type);

// The drag of an interactive tool: the pointer grabbed on the display's
// canvas window (nothing without one) for motions with button 1 and the
// release, and let go again where a toolkit display is open.
void tools_grab_pointer (VDisplay *display, unsigned int time);
void tools_ungrab_pointer (unsigned int time);

// The Tool Options dialog: its window, the box every options box is packed
// into, its title label and its Reset button; none until it is made.
extern GtkWidget *options_shell;
extern GtkWidget *options_vbox;
extern GtkWidget *options_label;
extern GtkWidget *options_reset_button;

// The image's paths are kept above the tools (with the dialogs); the
// application fills this in at start-up.  The input devices are reached
// through the canvas and resource hooks below.

struct BezierSelect;
struct DrawCore;
struct VeskImage;
struct VeskMatrix3;

// What the transform and Bezier tools ask of the image's paths.  Unset, no
// path follows a transform or keeps the Bezier tool's curve.
struct ToolPathHooks
{
  // Copies of the image's locked paths, which a transform's undo step keeps
  // (and the model's dialog hooks free).
  void *(*transform_start) (VeskImage *image);
  // Moves the image's locked paths through the matrix; with preview_only
  // only their previews on the paths page move.
  void (*transform_locked) (VeskImage *image, const VeskMatrix3 *matrix, int preview_only);
  // Draws the image's current path through the matrix with the draw core.
  void (*transform_draw_current) (VDisplay *display, DrawCore *core, const VeskMatrix3 *matrix);
  // The Bezier tool's curve becomes the image's current path, or a new one.
  void (*bezier_store) (BezierSelect *bezier, VDisplay *display);
  // The current path follows an edit of the curve.
  void (*bezier_modified) (BezierSelect *bezier, VDisplay *display);
  // A new Bezier tool: the paths page has no path selected.
  void (*clear_selection_flag) ();
};
extern ToolPathHooks tool_path_hooks;
