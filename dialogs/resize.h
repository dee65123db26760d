#pragma once

// One dialog for scaling and resizing images and layers.  It computes
// nothing itself: the caller's OK callback reads the result from the
// record and does the work, then frees the record.

#include <gtk/gtk.h>

enum ResizeKind
{
  RESIZE_KIND_SCALE = 0,
  RESIZE_KIND_RESIZE = 1
};

enum ResizeTarget
{
  RESIZE_TARGET_IMAGE = 0,
  RESIZE_TARGET_LAYER = 1
};

struct ResizeWidgetPrivate;

struct ResizeWidget
{
  GtkWidget *shell;
  ResizeKind kind;
  ResizeTarget target;
  int width, height;               // the new size in pixels
  double resolution_x, resolution_y;
  int unit;
  double ratio_x, ratio_y;         // new size / old size
  int offset_x, offset_y;          // where the old content lies in the new size
  ResizeWidgetPrivate *private_part;
};

struct ResizeWidgetPrivate
{
  GtkWidget *orig_width_label;
  GtkWidget *orig_height_label;
  GtkWidget *size_se;
  GtkObject *ratio_x_adj;
  GtkObject *ratio_y_adj;
  GtkWidget *constrain;            // the aspect chain
  GtkWidget *offset_se;            // resize only
  GtkWidget *drawing_area;         // resize only
  GtkWidget *printsize_se;         // image scale only
  GtkWidget *resolution_se;        // image scale only
  GtkWidget *equal_res;            // image scale only
  GtkObject *object;               // watched, or none
  gulong object_destroy_handler;
  double area_scale;
  int old_width, old_height;
  double old_res_x, old_res_y;
  int area_width, area_height;
  int start_x, start_y;            // where a preview drag began
  int orig_x, orig_y;              // the offsets then
};

// The dialog, built but not shown.  object is the image (watched for
// "destroy") or the layer (watched for "removed"), or none; dot_for_dot
// starts the pixel and offset entries in pixels.  delete_callback may be
// none.
ResizeWidget *resize_widget_new (ResizeKind kind, ResizeTarget target, GtkObject *object,
                                 int width, int height, double resolution_x,
                                 double resolution_y, int unit, gboolean dot_for_dot,
                                 GCallback ok_cb, GCallback cancel_cb,
                                 GCallback delete_cb, gpointer user_data);
// Stops watching the object, destroys the window and frees the records.
void resize_widget_free (ResizeWidget *resize);
