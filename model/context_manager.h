#pragma once

// The contexts the editor runs with: "Standard" with the built-in values,
// "Default", "User" (the current context, which follows the open images
// and the active display), a hidden context that keeps the global paint
// values while each painting tool has its own, and one context per
// painting tool (tool_info rows 16 to 26) that follows User while its tool
// is active.  The manager owns them from start-up to exit.

#include <glib.h>

void context_manager_init ();
void context_manager_free ();

// The active tool changes to the tool of that type: unless the paint
// options are global, the old tool's context keeps the opacity and mode
// User has now, and User takes the new tool's.
void context_manager_tool_changed (int tool_type);
// Switches between global paint options (every tool paints with User's
// opacity and mode) and per-tool ones, moving the values between the
// hidden context, User and the active tool's context.  Nothing when the
// setting already has that value.
void context_manager_set_global_paint_options (gboolean global);
