#pragma once

// The Magnify tool: a click zooms one step in (out with Shift) and centres
// the view on the point; a dragged box zooms by as many steps as make it
// fill the window.

#include "display/scale.h"

struct DrawCore;
struct Tool;

struct Magnify
{
  DrawCore *core;            // the box
  int x, y;                  // the press, image coordinates
  int w, h;                  // signed extent of the box
  int op;                    // ZOOM_IN or ZOOM_OUT, from Shift at the press
};

Tool *tools_new_magnify ();
void tools_free_magnify (Tool *tool);

// Count steps in or out on a zoom pair (source, destination), each 1 to 16.
void zoom_in (int *src, int *dest, int count);
void zoom_out (int *src, int *dest, int count);
