// The wrap box of columns: children flow from top to bottom, a new column when the next one does not fit.

#include "widgets/gtkvwrapbox.h"

#include "config/vesk_check.h"
#include "widgets/gtkwrapboxflow.h"

// Lays children out in columns by passing each step to the shared flow code with the columns flag
// set, so the length along a line is a height. A flow record is built afresh for each call from
// the box and its two stored maxima. The size request computes those maxima; allocation and line
// forming read them back, so in a homogeneous box a request has to come first.
static WrapBoxFlow
flow_of (GtkVWrapBox *box)
{
  return WrapBoxFlow { GTK_WRAP_BOX (box), TRUE, box->max_child_width,
                       box->max_child_height };
}

static GSList *
gtk_vwrap_box_next_line_children (GtkWrapBox *wbox, WrapBoxChild **child_p,
                                GtkAllocation *area, guint *max_child_size,
                                gboolean *expand_line)
{
  // Only the height of the area decides where a column ends; its width is not looked at.
  return gtk_wrap_box_flow_next_line (flow_of (GTK_VWRAP_BOX (wbox)), child_p, *area,
                                      max_child_size, expand_line);
}

static void
gtk_vwrap_box_size_request (GtkWidget *widget, GtkRequisition *requisition)
{
  vesk_return_if_fail (requisition != NULL);

  GtkVWrapBox *box = GTK_VWRAP_BOX (widget);
  WrapBoxFlow flow = flow_of (box);
  gtk_wrap_box_flow_size_request (flow, requisition);
  // The flow is a local copy, so the new maxima are lost unless they are written back to the box.
  box->max_child_width = flow.max_child_width;
  box->max_child_height = flow.max_child_height;
}

static void
gtk_vwrap_box_size_allocate (GtkWidget *widget, GtkAllocation *allocation)
{
  widget->allocation = *allocation;
  gtk_wrap_box_flow_size_allocate (flow_of (GTK_VWRAP_BOX (widget)), *allocation);
}

G_DEFINE_TYPE (GtkVWrapBox, gtk_vwrap_box, GTK_TYPE_WRAP_BOX)

static void
gtk_vwrap_box_class_init (GtkVWrapBoxClass *klass)
{
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS (klass);
  GtkWrapBoxClass *wrap_box_class = GTK_WRAP_BOX_CLASS (klass);

  widget_class->size_request = gtk_vwrap_box_size_request;
  widget_class->size_allocate = gtk_vwrap_box_size_allocate;
  wrap_box_class->next_line_children = gtk_vwrap_box_next_line_children;
}

static void
gtk_vwrap_box_init (GtkVWrapBox *box)
{
  box->max_child_width = 0;
  box->max_child_height = 0;
}

GtkWidget *
gtk_vwrap_box_new (gboolean homogeneous)
{
  return GTK_WIDGET (g_object_new (GTK_TYPE_VWRAP_BOX, "homogeneous", homogeneous != FALSE,
                                   nullptr));
}
