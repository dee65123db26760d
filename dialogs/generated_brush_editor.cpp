// The generated-brush editor window.

#include "dialogs/generated_brush_editor.h"

#include "config/vesk_check.h"
#include "platform/intl.h"
#include "widgets/button_row.h"

#include <algorithm>
#include <vector>

namespace {

// Draws the mask reduced by the smallest whole factor that fits it into
// the preview, centred, as grey 255 - value on white.
void editor_draw_preview (GeneratedBrushEditor *editor)
{
  GtkPreview *preview = GTK_PREVIEW (editor->preview);
  // An expanding preview's picture takes the size it was given.
  GtkWidget *widget = editor->preview;
  // GTK gives a widget a 1 by 1 allocation until it is laid out. Until then the requested size is
  // used, at first 125 by 100.
  const bool allocated = preview->expand && widget->allocation.width > 1
                         && widget->allocation.height > 1;
  const int pw = allocated ? widget->allocation.width : widget->requisition.width;
  const int ph = allocated ? widget->allocation.height : widget->requisition.height;
  // Both sizes are divisors below, and the width is the length of the row buffer.
  if (pw <= 0 || ph <= 0)
    return;

  // Painting the whole area white first wipes the previous picture, and is all that is drawn when
  // there is no brush or its mask is empty.
  std::vector<guchar> row (size_t (pw), 255);
  for (int y = 0; y < ph; y++)
    gtk_preview_draw_row (preview, row.data (), 0, y, pw);

  TempBuf *mask = editor->brush ? VESK_BRUSH (editor->brush)->mask : nullptr;
  if (mask && mask->width > 0 && mask->height > 0)
    {
      const int mw = mask->width, mh = mask->height;
      const guchar *src = temp_buf_data (mask);
      // Each division rounds up, and the larger result makes both sides fit. A 300 by 120 mask in
      // a 125 by 100 preview gives max (3, 2) = 3; a 21 by 21 mask gives 1, so small masks are
      // shown at their own size and not enlarged.
      const int scale = std::max ((mw + pw - 1) / pw, (mh + ph - 1) / ph);
      // Half the reduced mask is taken from the preview's middle. In the 300 by 120 example xo is
      // 62 - 50 = 12 and yo is 50 - 20 = 30.
      const int xo = pw / 2 - mw / (2 * scale);
      const int yo = ph / 2 - mh / (2 * scale);
      // The clamp keeps a row from running past the right edge: in the example 300 / 3 = 100
      // columns, within the 125 - 12 = 113 available.
      const int width = std::clamp (mw / scale, 0, std::max (0, pw - std::max (xo, 0)));
      for (int i = 0; i < mh / scale; i++)
        {
          const int y = yo + i;
          if (y < 0 || y >= ph || width == 0)
            continue;
          // Takes every scale-th line of the mask, which is read as one byte per pixel with no
          // padding between lines. At scale 3 and width 300, row 2 starts at byte 1800. Starting
          // from size_t keeps the product out of int.
          const guchar *line = src + size_t (i) * scale * mw;
          // Columns are sampled the same way, without averaging. A mask value of 0 comes out white
          // and 255 black.
          for (int j = 0; j < width; j++)
            row[size_t (j)] = guchar (255 - line[size_t (j) * scale]);
          gtk_preview_draw_row (preview, row.data (), std::max (xo, 0), y, width);
        }
      // The scale starts at -1, which no real factor equals, so the first mask drawn sets the
      // label. With no mask the label keeps its last text.
      if (scale != editor->scale)
        {
          editor->scale = scale;
          char *text = g_strdup_printf ("%d:1", scale);
          gtk_label_set_text (GTK_LABEL (editor->scale_label), text);
          g_free (text);
        }
    }
  gtk_widget_queue_draw (editor->preview);
}

// The slider handler draws nothing itself; a changed brush reaches the preview through this
// signal.
void editor_brush_dirty (VeskBrush *, gpointer data)
{
  editor_draw_preview (static_cast<GeneratedBrushEditor *> (data));
}

void editor_brush_renamed (VeskBrush *brush, gpointer data)
{
  GeneratedBrushEditor *editor = static_cast<GeneratedBrushEditor *> (data);
  // Setting the text from code does not emit "activate", so this does not lead back into
  // editor_name_commit.
  gtk_entry_set_text (GTK_ENTRY (editor->name_entry), vesk_brush_get_name (brush));
}

// One regeneration for all four values, and only when one of them moved.
void editor_slider_changed (GtkAdjustment *, gpointer data)
{
  GeneratedBrushEditor *editor = static_cast<GeneratedBrushEditor *> (data);
  VeskBrushGenerated *brush = editor->brush;
  // No brush is attached before the first generated_brush_editor_set_brush, nor while that
  // function loads the sliders; the values then belong to no brush.
  if (!brush)
    return;
  const float radius = float (gtk_adjustment_get_value (editor->radius_data));
  const float hardness = float (gtk_adjustment_get_value (editor->hardness_data));
  const float angle = float (gtk_adjustment_get_value (editor->angle_data));
  const float ratio = float (gtk_adjustment_get_value (editor->aspect_ratio_data));
  if (radius == vesk_brush_generated_get_radius (brush)
      && hardness == vesk_brush_generated_get_hardness (brush)
      && angle == vesk_brush_generated_get_angle (brush)
      && ratio == vesk_brush_generated_get_aspect_ratio (brush))
    return;
  // Every freeze needs its thaw, so no return may be put between the two.
  vesk_brush_generated_freeze (brush);
  vesk_brush_generated_set_radius (brush, radius);
  vesk_brush_generated_set_hardness (brush, hardness);
  vesk_brush_generated_set_aspect_ratio (brush, ratio);
  vesk_brush_generated_set_angle (brush, angle);
  vesk_brush_generated_thaw (brush);
}

// Reached both by Enter and by leaving the entry, so one edit may be committed twice with the same
// text. Without a brush the text is ignored.
void editor_name_commit (GeneratedBrushEditor *editor)
{
  if (editor->brush)
    vesk_brush_set_name (VESK_BRUSH (editor->brush),
                         gtk_entry_get_text (GTK_ENTRY (editor->name_entry)));
}

void editor_name_activate (GtkWidget *, gpointer data)
{
  editor_name_commit (static_cast<GeneratedBrushEditor *> (data));
}

gboolean editor_name_focus_out (GtkWidget *, GdkEventFocus *, gpointer data)
{
  editor_name_commit (static_cast<GeneratedBrushEditor *> (data));
  // FALSE lets the entry go on with its own focus-out handling.
  return FALSE;
}

// The preview fills the frame, less the frame's own edges.
void editor_frame_allocate (GtkWidget *, GtkAllocation *allocation, gpointer data)
{
  GeneratedBrushEditor *editor = static_cast<GeneratedBrushEditor *> (data);
  // A frame of 129 by 104 leaves 125 by 100. The lower bound of 1 keeps the size positive when the
  // frame is tiny.
  const int width = std::max (allocation->width - 4, 1);
  const int height = std::max (allocation->height - 4, 1);
  GtkPreview *preview = GTK_PREVIEW (editor->preview);
  // Layout can run again without a change of size; the existing picture is then kept.
  if (preview->buffer && width == preview->buffer_width && height == preview->buffer_height)
    return;
  gtk_preview_size (preview, width, height);
  if (editor->brush)
    editor_draw_preview (editor);
}

void editor_close (GtkWidget *, gpointer data)
{
  GeneratedBrushEditor *editor = static_cast<GeneratedBrushEditor *> (data);
  // Closing only hides the window: the record, its widgets and the reference to the brush all
  // stay.
  if (gtk_widget_get_visible (editor->shell))
    gtk_widget_hide (editor->shell);
}

gboolean editor_delete (GtkWidget *widget, GdkEvent *, gpointer data)
{
  editor_close (widget, data);
  // TRUE keeps GTK from destroying the shell, whose widgets the record still points to.
  return TRUE;
}

GtkAdjustment *editor_slider (GeneratedBrushEditor *editor, GtkWidget *table, int row,
                              const char *label_text, double value, double lower,
                              double upper, double step, double page, int digits)
{
  GtkWidget *label = gtk_label_new (label_text);
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  gtk_table_attach (GTK_TABLE (table), label, 0, 1, guint (row), guint (row + 1), GTK_FILL,
                    GTK_FILL, 0, 0);
  gtk_widget_show (label);

  // The page size is 0 because GTK limits a slider to upper minus page size; only so can the upper
  // bound be reached.
  GtkAdjustment *adjustment
    = GTK_ADJUSTMENT (gtk_adjustment_new (value, lower, upper, step, page, 0));
  GtkWidget *slider = gtk_hscale_new (adjustment);
  // The digits set more than the text shown: GTK also rounds the values the user drags to.
  gtk_scale_set_digits (GTK_SCALE (slider), digits);
  gtk_scale_set_value_pos (GTK_SCALE (slider), GTK_POS_TOP);
  // Delayed updates report a value once the slider rests or is released, so the brush is not
  // regenerated at every step of a drag.
  gtk_range_set_update_policy (GTK_RANGE (slider), GTK_UPDATE_DELAYED);
  gtk_table_attach (GTK_TABLE (table), slider, 1, 2, guint (row), guint (row + 1),
                    GtkAttachOptions (GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  gtk_widget_show (slider);
  // Connected to the adjustment, not the slider, so values set from code arrive here too.
  g_signal_connect (adjustment, "value_changed", G_CALLBACK (editor_slider_changed), editor);
  return adjustment;
}

} // namespace

GeneratedBrushEditor *generated_brush_editor_new ()
{
  // Zeroed memory leaves the brush null, which the handlers take to mean that there is nothing to
  // change.
  GeneratedBrushEditor *editor = g_new0 (GeneratedBrushEditor, 1);
  editor->scale = -1;

  editor->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (editor->shell), "generatedbrusheditor", "Vesk");
  gtk_window_set_title (GTK_WINDOW (editor->shell), _("Brush Editor"));
  gtk_window_set_resizable (GTK_WINDOW (editor->shell), TRUE);
  g_signal_connect (editor->shell, "delete_event", G_CALLBACK (editor_delete), editor);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (editor->shell)->vbox), vbox, TRUE, TRUE, 0);

  editor->name_entry = gtk_entry_new ();
  gtk_box_pack_start (GTK_BOX (vbox), editor->name_entry, FALSE, FALSE, 0);
  g_signal_connect (editor->name_entry, "activate", G_CALLBACK (editor_name_activate), editor);
  g_signal_connect (editor->name_entry, "focus_out_event", G_CALLBACK (editor_name_focus_out),
                    editor);
  gtk_widget_show (editor->name_entry);

  editor->frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (editor->frame), GTK_SHADOW_IN);
  gtk_box_pack_start (GTK_BOX (vbox), editor->frame, TRUE, TRUE, 0);
  editor->preview = gtk_preview_new (GTK_PREVIEW_GRAYSCALE);
  gtk_preview_size (GTK_PREVIEW (editor->preview), 125, 100);
  gtk_preview_set_expand (GTK_PREVIEW (editor->preview), TRUE);
  gtk_container_add (GTK_CONTAINER (editor->frame), editor->preview);
  // Connected after the default handler so that the preview already has its new allocation, from
  // which editor_draw_preview takes its size.
  g_signal_connect_after (editor->frame, "size_allocate", G_CALLBACK (editor_frame_allocate),
                          editor);
  gtk_widget_show (editor->preview);
  gtk_widget_show (editor->frame);

  editor->scale_label = gtk_label_new ("-1:1");
  gtk_box_pack_start (GTK_BOX (vbox), editor->scale_label, FALSE, FALSE, 0);
  gtk_widget_show (editor->scale_label);

  GtkWidget *table = gtk_table_new (4, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 3);
  gtk_table_set_row_spacings (GTK_TABLE (table), 3);
  gtk_box_pack_start (GTK_BOX (vbox), table, FALSE, FALSE, 0);
  editor->radius_data = editor_slider (editor, table, 0, _("Radius:"), 10, 0, 100, 0.1, 1, 1);
  // Hardness runs from 0 to 1, so it gets steps of 0.01 and two digits where the other sliders
  // have 0.1 and one.
  editor->hardness_data
    = editor_slider (editor, table, 1, _("Hardness:"), 0, 0, 1, 0.01, 0.01, 2);
  editor->aspect_ratio_data
    = editor_slider (editor, table, 2, _("Aspect Ratio:"), 1, 1, 20, 0.1, 1, 1);
  editor->angle_data = editor_slider (editor, table, 3, _("Angle:"), 0, 0, 180, 0.1, 1, 1);
  gtk_widget_show (table);
  gtk_widget_show (vbox);

  ButtonRowItem buttons[] = { { N_("Close"), editor_close, editor, nullptr } };
  make_button_row (editor->shell, buttons, 1, 0);

  gtk_widget_show (editor->shell);
  return editor;
}

void generated_brush_editor_set_brush (GeneratedBrushEditor *editor, VeskBrush *brush)
{
  vesk_return_if_fail (editor != nullptr);
  // Attaching the same brush again would only reload the same values, so the signals and the
  // reference are left as they are.
  if (editor->brush && VESK_BRUSH (editor->brush) == brush)
    return;

  if (VeskBrushGenerated *old = editor->brush)
    {
      // Removes both handlers by their shared data. The brush may live on after the editor's
      // reference is dropped, and would otherwise go on calling into the editor.
      g_signal_handlers_disconnect_by_data (old, editor);
      editor->brush = nullptr;
      g_object_unref (old);
    }

  // Null, or a brush that is not a generated one, leaves the editor empty and hidden. Attaching a
  // generated brush later does not show the window again.
  if (!brush || !VESK_IS_BRUSH_GENERATED (brush))
    {
      if (gtk_widget_get_visible (editor->shell))
        gtk_widget_hide (editor->shell);
      return;
    }

  VeskBrushGenerated *generated = VESK_BRUSH_GENERATED (brush);
  g_signal_connect (brush, "dirty", G_CALLBACK (editor_brush_dirty), editor);
  g_signal_connect (brush, "rename", G_CALLBACK (editor_brush_renamed), editor);

  // No brush is attached yet, so the slider handlers change nothing.
  gtk_adjustment_set_value (editor->radius_data, vesk_brush_generated_get_radius (generated));
  gtk_adjustment_set_value (editor->hardness_data,
                            vesk_brush_generated_get_hardness (generated));
  gtk_adjustment_set_value (editor->angle_data, vesk_brush_generated_get_angle (generated));
  gtk_adjustment_set_value (editor->aspect_ratio_data,
                            vesk_brush_generated_get_aspect_ratio (generated));
  gtk_entry_set_text (GTK_ENTRY (editor->name_entry), vesk_brush_get_name (brush));

  // This reference keeps the brush alive until another call replaces it. Set it only after the
  // sliders are loaded: earlier, the first slider moved would write the other sliders' old values
  // into the new brush.
  editor->brush = VESK_BRUSH_GENERATED (g_object_ref (brush));
  // The slider handlers did nothing while loading, so the first picture has to be drawn here.
  editor_draw_preview (editor);
}
