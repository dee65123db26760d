#pragma once

// Wrap box that lays its children out in columns from top to bottom, starting a new column when the next child does not fit.

#include "widgets/gtkwrapbox.h"

#define GTK_TYPE_VWRAP_BOX            (gtk_vwrap_box_get_type ())
#define GTK_VWRAP_BOX(obj)            (G_TYPE_CHECK_INSTANCE_CAST ((obj), GTK_TYPE_VWRAP_BOX, GtkVWrapBox))
#define GTK_VWRAP_BOX_CLASS(klass)    (G_TYPE_CHECK_CLASS_CAST ((klass), GTK_TYPE_VWRAP_BOX, GtkVWrapBoxClass))
#define GTK_IS_VWRAP_BOX(obj)         (G_TYPE_CHECK_INSTANCE_TYPE ((obj), GTK_TYPE_VWRAP_BOX))
#define GTK_IS_VWRAP_BOX_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), GTK_TYPE_VWRAP_BOX))

struct GtkVWrapBox
{
  GtkWrapBox parent_widget;

  // The largest requisition among the visible children, from the last size
  // request.
  guint max_child_width;
  guint max_child_height;
};

struct GtkVWrapBoxClass
{
  GtkWrapBoxClass parent_class;
};

GType gtk_vwrap_box_get_type ();
GtkWidget *gtk_vwrap_box_new (gboolean homogeneous);
