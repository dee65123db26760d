#pragma once

// Lengths, sizes, offsets and resolutions entered in a unit.  Up to 16
// fields side by side, each a spin button showing the value in the unit of
// the entry's unit menu and, optionally, a second row of spin buttons with
// the same quantity as a reference value: pixels, or pixels per inch.  Each
// field has its own resolution and its own reference size for percentages,
// so one entry can hold the width and height of an image whose horizontal
// and vertical resolutions differ.  Value and reference value follow each
// other and each stays within its own bounds.

#include <gtk/gtk.h>

#define VESK_TYPE_SIZE_ENTRY            (vesk_size_entry_get_type ())
#define VESK_SIZE_ENTRY(obj)            (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_SIZE_ENTRY, VeskSizeEntry))
#define VESK_SIZE_ENTRY_CLASS(klass)    (G_TYPE_CHECK_CLASS_CAST ((klass), VESK_TYPE_SIZE_ENTRY, VeskSizeEntryClass))
#define VESK_IS_SIZE_ENTRY(obj)         (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_SIZE_ENTRY))
#define VESK_IS_SIZE_ENTRY_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), VESK_TYPE_SIZE_ENTRY))

enum SizeEntryRefvalMode
{
  REFVAL_NONE = 0,        // value and reference value are independent
  REFVAL_SIZE = 1,        // a length in the unit, and the same length in pixels
  REFVAL_RESOLUTION = 2   // pixels per unit, and the same resolution in pixels per inch
};

struct VeskSizeEntry;

// One field; owned by the entry.
struct SizeField
{
  VeskSizeEntry *gse;
  gdouble resolution;          // pixels per inch
  gdouble size_lower;          // reference value meaning 0 %
  gdouble size_upper;          // reference value meaning 100 %

  GtkObject *value_adjustment;
  GtkWidget *value_spinbutton;
  gdouble value;               // in the current unit
  gdouble value_lower;
  gdouble value_upper;

  GtkObject *refval_adjustment;   // only with visible reference values
  GtkWidget *refval_spinbutton;
  gdouble refval;
  gdouble refval_lower;
  gdouble refval_upper;
  gint refval_digits;          // decimals shown for pixel quantities

  gint busy;                   // re-entry guard of the two boundary setters
};

struct VeskSizeEntry
{
  GtkTable table;

  GSList *fields;              // SizeField records; the position is the field index
  gint number_of_fields;
  GtkWidget *unitmenu;
  gint unit;
  gboolean menu_show_pixels;
  gboolean menu_show_percent;
  gboolean refval_visible;
  SizeEntryRefvalMode refval_mode;
};

struct VeskSizeEntryClass
{
  GtkTableClass parent_class;

  void (*value_changed) (VeskSizeEntry *gse);
  void (*refval_changed) (VeskSizeEntry *gse);
  void (*unit_changed) (VeskSizeEntry *gse);
};

GType vesk_size_entry_get_type ();

// NULL unless 0 <= number_of_fields <= 16.  The unit format is that of the
// unit menu.  Row 0 and column 0 of the table are free for the caller's
// labels; with visible reference values the unit menu offers no pixels, and
// in the resolution mode neither pixels nor percent.
GtkWidget *vesk_size_entry_new (gint number_of_fields, gint unit, const gchar *unit_format,
                                gboolean menu_show_pixels, gboolean menu_show_percent,
                                gboolean refval_visible, gint spinbutton_usize,
                                SizeEntryRefvalMode refval_mode);

// Adopts two spin buttons packed by the caller as a new field 0 (the
// existing fields move up by one).  The reference one is required exactly
// when reference values are visible.
void vesk_size_entry_add_field (VeskSizeEntry *gse, GtkSpinButton *value_spinbutton,
                                GtkSpinButton *refval_spinbutton);

// A label attached to the table cell (column, row); the text is shown as given.
GtkWidget *vesk_size_entry_attach_label (VeskSizeEntry *gse, const gchar *text, gint row,
                                         gint column, gfloat alignment);

// keep_size TRUE keeps the pixels and changes the shown length; FALSE keeps
// the length and changes the pixels.
void vesk_size_entry_set_resolution (VeskSizeEntry *gse, gint field, gdouble resolution,
                                     gboolean keep_size);
// The reference values that mean 0 % and 100 %.
void vesk_size_entry_set_size (VeskSizeEntry *gse, gint field, gdouble lower, gdouble upper);
void vesk_size_entry_set_value_boundaries (VeskSizeEntry *gse, gint field, gdouble lower,
                                           gdouble upper);
void vesk_size_entry_set_refval_boundaries (VeskSizeEntry *gse, gint field, gdouble lower,
                                            gdouble upper);
void vesk_size_entry_set_refval_digits (VeskSizeEntry *gse, gint field, gint digits);

// The setters emit "value_changed" or "refval_changed" when the shown
// number changes.
void vesk_size_entry_set_value (VeskSizeEntry *gse, gint field, gdouble value);
gdouble vesk_size_entry_get_value (VeskSizeEntry *gse, gint field);   // 0.0 on a failed check
void vesk_size_entry_set_refval (VeskSizeEntry *gse, gint field, gdouble refval);
gdouble vesk_size_entry_get_refval (VeskSizeEntry *gse, gint field);  // 1.0 on a failed check

// Emits nothing.
void vesk_size_entry_set_unit (VeskSizeEntry *gse, gint unit);
gint vesk_size_entry_get_unit (VeskSizeEntry *gse);                   // UNIT_INCH on a failed check

void vesk_size_entry_grab_focus (VeskSizeEntry *gse);

// Spin buttons of the size entry and the info dialog are drawn without a
// shadow around their arrows.
void vesk_spin_button_set_flat (GtkWidget *spinbutton);
