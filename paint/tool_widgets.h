#pragma once

// Small builders shared by the paint tools' options panels.

#include "tools/tool_options.h"

#include <gtk/gtk.h>

// A slider over lo..hi (value on top, updated on release) bound to *value;
// the adjustment is answered.
inline GtkObject *paint_options_slider (double *value, double lo, double hi, double step,
                                        double page, GtkWidget **scale)
{
  GtkObject *adj = gtk_adjustment_new (*value, lo, hi, step, page, 0.0);
  *scale = gtk_hscale_new (GTK_ADJUSTMENT (adj));
  gtk_scale_set_value_pos (GTK_SCALE (*scale), GTK_POS_TOP);
  gtk_range_set_update_policy (GTK_RANGE (*scale), GTK_UPDATE_DELAYED);
  g_signal_connect (adj, "value_changed", G_CALLBACK (tool_options_double_adjustment_update),
                    value);
  gtk_widget_show (*scale);
  return adj;
}

// The right-aligned label and an expanding slider in a box of spacing 4,
// packed into the options' box.
inline GtkObject *paint_options_labelled_slider (GtkWidget *vbox, const char *label,
                                                 double *value, double lo, double hi,
                                                 double step, double page)
{
  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  GtkWidget *l = gtk_label_new (label);
  gtk_misc_set_alignment (GTK_MISC (l), 1.0, 0.5);
  gtk_box_pack_start (GTK_BOX (hbox), l, FALSE, FALSE, 0);
  GtkWidget *scale;
  GtkObject *adj = paint_options_slider (value, lo, hi, step, page, &scale);
  gtk_box_pack_start (GTK_BOX (hbox), scale, TRUE, TRUE, 0);
  gtk_widget_show (l);
  gtk_widget_show (hbox);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  return adj;
}

// A check button bound to *value.
inline GtkWidget *paint_options_check (GtkWidget *vbox, const char *label, int *value)
{
  GtkWidget *check = gtk_check_button_new_with_label (label);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (check), *value);
  g_signal_connect (check, "toggled", G_CALLBACK (tool_options_toggle_update), value);
  gtk_box_pack_start (GTK_BOX (vbox), check, FALSE, FALSE, 0);
  gtk_widget_show (check);
  return check;
}
