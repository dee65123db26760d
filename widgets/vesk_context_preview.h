#pragma once

// A small picture of one brush, pattern or gradient.  Holding the first
// button on it can show the data at full size in a popup; it can be the
// source of a drag that carries the data's name; it can show the name as
// its tooltip.  It follows the edits and renames of a shown brush.  Every
// press of the first button emits "clicked" (owners open the matching
// select dialog).
//
// Drag targets: "VESK_BRUSH" (info 10), "VESK_PATTERN" (11) and
// "VESK_GRADIENT" (12); the data is the name, in UTF-8.

#include <gtk/gtk.h>

#define VESK_TYPE_CONTEXT_PREVIEW            (vesk_context_preview_get_type ())
#define VESK_CONTEXT_PREVIEW(obj)            (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_CONTEXT_PREVIEW, VeskContextPreview))
#define VESK_CONTEXT_PREVIEW_CLASS(klass)    (G_TYPE_CHECK_CLASS_CAST ((klass), VESK_TYPE_CONTEXT_PREVIEW, VeskContextPreviewClass))
#define VESK_IS_CONTEXT_PREVIEW(obj)         (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_CONTEXT_PREVIEW))
#define VESK_IS_CONTEXT_PREVIEW_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), VESK_TYPE_CONTEXT_PREVIEW))

enum PreviewDataKind
{
  GCP_TYPE_BRUSH = 0,
  GCP_TYPE_PATTERN = 1,
  GCP_TYPE_GRADIENT = 2,
  GCP_LAST = 3                 // no kind yet
};

struct VeskContextPreview
{
  GtkPreview preview;

  gpointer data;               // a VeskBrush (any kind), VPattern or Gradient; not held
  int type;                    // a PreviewDataKind
  gint width, height;
  gboolean show_popup;         // a press shows the data at full size
  gboolean show_tooltips;      // the data's name is the tooltip
  gboolean drag_source;
  gboolean drag_source_set;    // made a drag source by its first update
};

struct VeskContextPreviewClass
{
  GtkPreviewClass parent_class;

  void (*clicked) (VeskContextPreview *gcp);
};

GType vesk_context_preview_get_type ();

// A preview of width × height for data of the given kind; a drag source
// never shows the popup.  NULL (with the check logged) for an unknown kind
// or a size that is not positive.
GtkWidget *vesk_context_preview_new (int type, gint width, gint height, gboolean show_popup,
                                     gboolean show_tooltips, gboolean drag_source);
// Shows the data, which must be of the preview's kind.
void vesk_context_preview_update (VeskContextPreview *gcp, gpointer data);
// A brush of any kind for a brush preview; any pointer for the others.
gboolean vesk_context_preview_data_matches_type (VeskContextPreview *gcp, gpointer data);
