#pragma once

// The toolbox colour area: the two current colours, of which one is being
// edited.

// Which current colour the area edits: 0 the foreground, 1 the background.
extern int active_color;

// Redraws the area from the current foreground and background colours.
// Nothing while the toolbox has no colour area.
void color_area_update ();
