#pragma once

// What the image model asks of the tools and the paint core: the active
// tool, the rows of the tool table that carry paint contexts, the global
// paint options, the tool state that transform and paint undo steps
// exchange, and the paint core that strokes a selection.  The tools fill
// the table at start-up; every call site checks its hook, and an unset hook
// does what the editor does with no tool active.

#include <glib.h>

struct BoundSeg;
struct PaintUndo;
struct TransformUndo;
struct VDisplay;
struct VeskContext;
struct VeskDrawable;
struct VeskImage;

// What the context manager sees of one row of the tool table.
struct ToolRow
{
  int id;                   // the row's tool ID (16 to 26: the painting tools)
  const char *help_page;    // names the row's paint context
  VeskContext **context;    // the row's per-tool context field
};

struct ToolHooks
{
  // The row of the tool table; FALSE for a row outside it.
  gboolean (*tool_row) (int row, ToolRow *out);
  // The type (row) of the active tool, or -1 when none is active.
  int (*active_tool_type) ();
  // Halts the active tool when it works on the display.
  void (*halt_active_tool) (VDisplay *display);
  // The image was dirtied: the active tool, unless it keeps its state, is
  // made again (on its display when that shows the image).
  void (*image_dirtied) (VeskImage *image);
  // Switches every paint tool's options between per-tool and global.
  void (*set_global_paint_options) (gboolean global);

  // With the active tool the record's tool: exchanges the record's values
  // with the tool's (a transform redone into a transform in progress
  // carries on with it).
  void (*exchange_transform) (int state, TransformUndo *record);
  void (*exchange_paint) (PaintUndo *record);

  // Paints the num_strokes closed strokes of segs (num_segs segments in
  // image coordinates, each stroke ended by a separator of -1 coordinates)
  // on the drawable with the paint core, as one undo step, while
  // vimage_mask_stroking is set; FALSE when the paint core starts none.
  gboolean (*stroke_selection) (VeskDrawable *drawable, const BoundSeg *segs, int num_segs,
                                int num_strokes);
};

extern ToolHooks tool_hooks;

// The active tool's type through the table, or -1.
int tool_hooks_active_tool_type ();
