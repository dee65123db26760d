#pragma once

// Wrap box that lays its children out in rows from left to right, starting a new row when the next child does not fit.

#include "widgets/gtkwrapbox.h"

#define GTK_TYPE_HWRAP_BOX            (gtk_hwrap_box_get_type ())
#define GTK_HWRAP_BOX(obj)            (G_TYPE_CHECK_INSTANCE_CAST ((obj), GTK_TYPE_HWRAP_BOX, GtkHWrapBox))
#define GTK_HWRAP_BOX_CLASS(klass)    (G_TYPE_CHECK_CLASS_CAST ((klass), GTK_TYPE_HWRAP_BOX, GtkHWrapBoxClass))
#define GTK_IS_HWRAP_BOX(obj)         (G_TYPE_CHECK_INSTANCE_TYPE ((obj), GTK_TYPE_HWRAP_BOX))
#define GTK_IS_HWRAP_BOX_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), GTK_TYPE_HWRAP_BOX))

struct GtkHWrapBox
{
  GtkWrapBox parent_widget;

  // The largest requisition among the visible children, from the last size
  // request.
  guint max_child_width;
  guint max_child_height;
};

struct GtkHWrapBoxClass
{
  GtkWrapBoxClass parent_class;
};

GType gtk_hwrap_box_get_type ();
GtkWidget *gtk_hwrap_box_new (gboolean homogeneous);
