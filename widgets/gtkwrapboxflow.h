#pragma once

// Line forming and layout shared by the horizontal and the vertical wrap
// box: one code path that speaks of "along" a line (x in rows, y in columns)
// and "across" it, so that the vertical box is the exact mirror of the
// horizontal one.

#include "widgets/gtkwrapbox.h"

struct WrapBoxFlow
{
  GtkWrapBox *wbox;
  gboolean columns;          // lines are columns (vertical box)
  guint max_child_width;     // largest requisition of the visible children,
  guint max_child_height;    // the child size of a homogeneous box
};

// The next_line_children slot of both boxes.
GSList *gtk_wrap_box_flow_next_line (const WrapBoxFlow &flow, WrapBoxChild **cursor,
                                     const GtkAllocation &area, guint *line_size,
                                     gboolean *expand_line);

// Requests the children, stores the largest child size in the flow and
// answers the box size whose shape comes closest to the aspect ratio.
void gtk_wrap_box_flow_size_request (WrapBoxFlow &flow, GtkRequisition *requisition);

// Lays the children out in the allocation (which the box has stored).
void gtk_wrap_box_flow_size_allocate (const WrapBoxFlow &flow,
                                      const GtkAllocation &allocation);
