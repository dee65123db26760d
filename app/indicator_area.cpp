// The toolbox's indicators of the active brush, pattern and gradient.

#include "app/indicator_area.h"

#include "app/app_procs.h"
#include "dialogs/brush_select.h"
#include "dialogs/gradient_select.h"
#include "dialogs/pattern_select.h"
#include "platform/intl.h"
#include "resources/brushes.h"
#include "resources/gradient.h"
#include "resources/patterns.h"
#include "widgets/shared_tooltips.h"
#include "widgets/vesk_context_preview.h"

// Builds the table of previews showing the active brush, pattern and gradient, and redraws them on
// request. indicator_area_create makes the widgets through make_preview, which wires clicks to the
// dialogs and, for brush and pattern, drops to preview_drag_drop. The widgets are kept in static
// pointers that GObject clears when a widget goes away, so the update functions can test them for
// null and do nothing without indicators. An update reads the active item itself, so a caller
// changes that item first and updates afterwards.
static constexpr int cell_size = 23;
// Two cells of 23 and the 2 pixel column gap make 48, so the gradient is as wide as the pair above
// it. Change these together.
static constexpr int grad_cell_width = 48;
static constexpr int grad_cell_height = 12;

static GtkWidget *brush_preview = nullptr;
static GtkWidget *pattern_preview = nullptr;
static GtkWidget *gradient_preview = nullptr;

// A preview is registered with just one of these two entries, which keeps a drag offering only the
// other name from being accepted.
static const GtkTargetEntry brush_target = { const_cast<gchar *> ("VESK_BRUSH"), 0, 10 };
static const GtkTargetEntry pattern_target = { const_cast<gchar *> ("VESK_PATTERN"), 0, 11 };

static void
brush_preview_clicked (GtkWidget *, gpointer)
{
  create_brush_dialog ();
}

static void
pattern_preview_clicked (GtkWidget *, gpointer)
{
  create_pattern_dialog ();
}

static void
gradient_preview_clicked (GtkWidget *, gpointer)
{
  create_gradient_dialog ();
}

// A drop from another context preview of the same kind makes its data
// active.
static gboolean
preview_drag_drop (GtkWidget *widget, GdkDragContext *context, gint, gint, guint time,
                   gpointer)
{
  GtkWidget *source = gtk_drag_get_source_widget (context);
  gboolean done = FALSE;
  // GTK knows the source widget only for drags inside this process. A drag from elsewhere gives
  // null and ends as a failed drop.
  if (source && VESK_IS_CONTEXT_PREVIEW (source))
    {
      VeskContextPreview *gcp = VESK_CONTEXT_PREVIEW (source);
      int kind = VESK_CONTEXT_PREVIEW (widget)->type;
      // The kinds must agree before the untyped data pointer is cast below, or a pattern could be
      // handed on as a brush.
      if (gcp->data && gcp->type == kind)
        {
          if (kind == GCP_TYPE_BRUSH)
            select_brush (static_cast<VeskBrush *> (gcp->data));
          else
            select_pattern (static_cast<VPattern *> (gcp->data));
          done = TRUE;
        }
    }
  // The default drop handling was not requested in make_preview, so the drag has to be finished
  // here whatever the outcome. The delete flag is FALSE because the drag copies.
  gtk_drag_finish (context, done, FALSE, time);
  return TRUE;
}

static GtkWidget *
make_preview (int kind, int width, int height, const char *tip, GCallback clicked,
              const GtkTargetEntry *target)
{
  GtkWidget *preview = vesk_context_preview_new (kind, width, height, TRUE, FALSE, FALSE);
  // The variable is registered before the caller stores the new widget in it. This works because
  // GObject keeps the variable's address, not its present value.
  g_object_add_weak_pointer (G_OBJECT (preview),
                             reinterpret_cast<gpointer *> (kind == GCP_TYPE_BRUSH ? &brush_preview
                                                           : kind == GCP_TYPE_PATTERN
                                                             ? &pattern_preview
                                                             : &gradient_preview));
  if (shared_tooltips)
    gtk_tooltips_set_tip (shared_tooltips, preview, tip, nullptr);
  g_signal_connect (preview, "clicked", clicked, nullptr);
  if (target)
    {
      gtk_drag_dest_set (preview, GtkDestDefaults (GTK_DEST_DEFAULT_MOTION
                                                   | GTK_DEST_DEFAULT_HIGHLIGHT),
                         target, 1, GDK_ACTION_COPY);
      g_signal_connect (preview, "drag_drop", G_CALLBACK (preview_drag_drop), nullptr);
    }
  return preview;
}

GtkWidget *indicator_area_create ()
{
  GtkWidget *table = gtk_table_new (2, 2, FALSE);
  gtk_table_set_row_spacing (GTK_TABLE (table), 0, 2);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 2);

  brush_preview = make_preview (GCP_TYPE_BRUSH, cell_size, cell_size,
                                _("The active brush.\nClick to open the Brushes Dialog."),
                                G_CALLBACK (brush_preview_clicked), &brush_target);
  gtk_table_attach_defaults (GTK_TABLE (table), brush_preview, 0, 1, 0, 1);
  pattern_preview = make_preview (GCP_TYPE_PATTERN, cell_size, cell_size,
                                  _("The active pattern.\nClick to open the Patterns Dialog."),
                                  G_CALLBACK (pattern_preview_clicked), &pattern_target);
  gtk_table_attach_defaults (GTK_TABLE (table), pattern_preview, 1, 2, 0, 1);
  gradient_preview =
    make_preview (GCP_TYPE_GRADIENT, grad_cell_width, grad_cell_height,
                  _("The active gradient.\nClick to open the Gradients Dialog."),
                  G_CALLBACK (gradient_preview_clicked), nullptr);
  gtk_table_attach_defaults (GTK_TABLE (table), gradient_preview, 0, 2, 1, 2);

  // These come after the three pointers are set, since an update returns at once while its pointer
  // is null.
  indicator_area_brush_update ();
  indicator_area_pattern_update ();
  indicator_area_gradient_update ();
  gtk_widget_show_all (table);
  return table;
}

void indicator_area_brush_update ()
{
  // Returning here also keeps the warning below from appearing when the data files were left out
  // on purpose.
  if (skip_data_files || run_without_interface || !brush_preview)
    return;
  if (VeskBrush *brush = get_active_brush ())
    vesk_context_preview_update (VESK_CONTEXT_PREVIEW (brush_preview), brush);
  else
    g_warning ("No vesk brush found\n");
}

void indicator_area_pattern_update ()
{
  if (skip_data_files || run_without_interface || !pattern_preview)
    return;
  if (VPattern *pattern = get_active_pattern ())
    vesk_context_preview_update (VESK_CONTEXT_PREVIEW (pattern_preview), pattern);
  else
    g_warning ("No vesk pattern found\n");
}

void indicator_area_gradient_update ()
{
  // A missing gradient is passed over in silence, unlike a missing brush or pattern.
  if (!gradient_preview || !active_gradient)
    return;
  vesk_context_preview_update (VESK_CONTEXT_PREVIEW (gradient_preview), active_gradient);
}
