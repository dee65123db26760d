#pragma once

// The interactive move of the selection outline, the selected pixels, a
// layer with its linked layers or the floating selection.  From the press
// to the release the move takes over the tool's release, motion, control
// and cursor handlers and records everything in one undo group.

#include <gtk/gtk.h>

#include <span>

struct Tool;
struct VDisplay;

enum EditType
{
  EDIT_MASK_TRANSLATE = 0,           // the selection mask only
  EDIT_MASK_TO_LAYER_TRANSLATE = 1,  // the selected pixels, floated at the first movement
  EDIT_LAYER_TRANSLATE = 2,          // the active layer and its linked layers
  EDIT_FLOATING_SEL_TRANSLATE = 3    // the floating selection
};

// Starts a move at the press; the caller sets the tool ACTIVE and holds
// the pointer grab.
void edit_selection_init (Tool *tool, VDisplay *display, GdkEventButton *bevent, int edit_type);

void edit_selection_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display);
void edit_selection_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display);
void edit_selection_control (Tool *tool, int action, VDisplay *display);
void edit_selection_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display);
void edit_selection_draw (Tool *tool);

// The Move tool's arrow keys: the layer by 1 (25 with Shift), with Alt the
// selection outline, queued repeats summed into one step.
void edit_selection_arrow_keys (Tool *tool, GdkEventKey *kevent, VDisplay *display);

// One key a count matches: its key value, the exact modifier state
// (Shift, Control and Alt only) and the distance it adds.
struct ArrowKeyDelta
{
  guint keyval;
  guint state;
  int delta;
};
// The sum of the deltas of the event's key and of the matching key presses
// queued for the same window, which are taken off the queue.
int edit_selection_count_arrow_keys (GdkEventKey *kevent, std::span<const ArrowKeyDelta> keys);
