#pragma once

// The Move tool: moves layers, the selection outline and floating
// selections, and places, moves and removes guides.

struct Guide;
struct Tool;
struct VDisplay;
struct VeskLayer;

struct MoveTool
{
  VeskLayer *layer;          // a floating selection to anchor at the release
  Guide *guide;              // the guide dragged or highlighted
  VDisplay *disp;            // the display the guide is highlighted on
};

Tool *tools_new_move_tool ();
void tools_free_move_tool (Tool *tool);

// Start dragging a new guide from a ruler; the Move tool is active and the
// caller grabs the pointer.
void move_tool_start_hguide (Tool *tool, VDisplay *display);
void move_tool_start_vguide (Tool *tool, VDisplay *display);
