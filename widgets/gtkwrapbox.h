#pragma once

// Abstract container that flows its children into lines, like words in a
// paragraph, so that button grids rearrange when their window is resized.
// How lines are formed and sized belongs to the concrete boxes
// (GtkHWrapBox, GtkVWrapBox) through the next_line_children slot.

#include <gtk/gtk.h>

#define GTK_TYPE_WRAP_BOX            (gtk_wrap_box_get_type ())
#define GTK_WRAP_BOX(obj)            (G_TYPE_CHECK_INSTANCE_CAST ((obj), GTK_TYPE_WRAP_BOX, GtkWrapBox))
#define GTK_WRAP_BOX_CLASS(klass)    (G_TYPE_CHECK_CLASS_CAST ((klass), GTK_TYPE_WRAP_BOX, GtkWrapBoxClass))
#define GTK_IS_WRAP_BOX(obj)         (G_TYPE_CHECK_INSTANCE_TYPE ((obj), GTK_TYPE_WRAP_BOX))
#define GTK_IS_WRAP_BOX_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), GTK_TYPE_WRAP_BOX))
#define GTK_WRAP_BOX_GET_CLASS(obj)  (G_TYPE_INSTANCE_GET_CLASS ((obj), GTK_TYPE_WRAP_BOX, GtkWrapBoxClass))

struct WrapBoxChild
{
  GtkWidget *widget;
  guint hexpand : 1;
  guint hfill : 1;
  guint vexpand : 1;
  guint vfill : 1;
  WrapBoxChild *next;
};

struct GtkWrapBox
{
  GtkContainer container;

  guint homogeneous : 1;
  guint justify : 4;        // GtkJustification along a line
  guint line_justify : 4;   // GtkJustification across a line; RIGHT = bottom or right
  guint8 hspacing;
  guint8 vspacing;
  guint n_children;
  WrapBoxChild *children;  // in packing order
  gfloat aspect_ratio;        // wanted width / height, 1/256 .. 256
  guint child_limit;          // children per line, 1 .. 32767
};

struct GtkWrapBoxClass
{
  GtkContainerClass parent_class;

  // Children of the line that starts at *child_p (invisible ones skipped),
  // in order; *child_p moves to the first child of the following line.
  // Answers no list when no visible child is left.  The caller frees the
  // list (not its records).
  GSList *(*next_line_children) (GtkWrapBox *wbox, WrapBoxChild **child_p,
                                 GtkAllocation *area, guint *max_child_size,
                                 gboolean *expand_line);
};

GType gtk_wrap_box_get_type ();

void gtk_wrap_box_set_homogeneous (GtkWrapBox *wbox, gboolean homogeneous);
void gtk_wrap_box_set_hspacing (GtkWrapBox *wbox, guint hspacing);
void gtk_wrap_box_set_vspacing (GtkWrapBox *wbox, guint vspacing);
void gtk_wrap_box_set_justify (GtkWrapBox *wbox, GtkJustification justify);
void gtk_wrap_box_set_line_justify (GtkWrapBox *wbox, GtkJustification line_justify);
void gtk_wrap_box_set_aspect_ratio (GtkWrapBox *wbox, gfloat aspect_ratio);

void gtk_wrap_box_pack (GtkWrapBox *wbox, GtkWidget *child, gboolean hexpand,
                        gboolean hfill, gboolean vexpand, gboolean vfill);
void gtk_wrap_box_reorder_child (GtkWrapBox *wbox, GtkWidget *child, gint position);
void gtk_wrap_box_query_child_packing (GtkWrapBox *wbox, GtkWidget *child,
                                       gboolean *hexpand, gboolean *hfill,
                                       gboolean *vexpand, gboolean *vfill);
void gtk_wrap_box_set_child_packing (GtkWrapBox *wbox, GtkWidget *child,
                                     gboolean hexpand, gboolean hfill,
                                     gboolean vexpand, gboolean vfill);

// Number of children on each line as the box is laid out now; the caller
// frees the array with g_free.  No array when there are no lines.
guint *gtk_wrap_box_query_line_lengths (GtkWrapBox *wbox, guint *n_lines);
