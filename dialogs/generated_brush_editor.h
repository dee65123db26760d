#pragma once

// The generated-brush editor: sliders for the four parameters of a
// generated brush, an entry for its name, and a picture of its mask that
// follows every change.  Made once, by the brush dialog's first Edit, and
// only ever hidden afterwards.

#include "resources/veskbrushgenerated.h"

#include <gtk/gtk.h>

struct GeneratedBrushEditor
{
  GtkWidget *shell;
  GtkWidget *frame;                  // inward frame around the preview
  GtkWidget *preview;                // grey picture of the mask
  GtkWidget *scale_label;            // the reduction shown, "%d:1"
  GtkWidget *name_entry;
  GtkAdjustment *radius_data;        // 0..100
  GtkAdjustment *hardness_data;      // 0..1
  GtkAdjustment *angle_data;         // 0..180
  GtkAdjustment *aspect_ratio_data;  // 1..20
  VeskBrushGenerated *brush;         // the brush shown, with a reference; or NULL
  int scale;                         // the reduction last shown; -1 at first
};

// Builds and shows the editor without a brush.
GeneratedBrushEditor *generated_brush_editor_new ();
// Shows the brush; a brush that is not a generated one leaves the editor
// empty and hidden.
void generated_brush_editor_set_brush (GeneratedBrushEditor *editor, VeskBrush *brush);
