// The size entry.

#include "widgets/vesksizeentry.h"

#include "config/vesk_check.h"
#include "config/veskunit.h"
#include "widgets/veskunitmenu.h"

// Keeps two numbers per field, a value in the unit of the menu and a reference value, and converts
// one into the other. A changed spin button reaches a callback, which stores the new number,
// derives the other by mode and unit, writes that to its adjustment and then emits the entry's
// signal. The reference value is the lasting quantity: a change of unit, resolution or percentage
// size first derives the bounds and the value from it again. The two boundary setters call each
// other, and the field's busy flag ends this after one step.
enum
{
  VALUE_CHANGED,
  REFVAL_CHANGED,
  UNIT_CHANGED,
  LAST_SIGNAL
};

static guint vesk_size_entry_signals[LAST_SIGNAL] = { 0 };

static constexpr gint SIZE_ENTRY_MAX_FIELDS = 16;

// The position in the list is the field index. Past the end the list yields NULL, so the public
// functions compare the index with number_of_fields before they come here.
static SizeField *
field_nth (VeskSizeEntry *gse, gint field)
{
  return static_cast<SizeField *> (g_slist_nth_data (gse->fields, guint (field)));
}

// A unit whose factor is not positive (a "unitrc" may say so) converts as
// inches do, so that no conversion divides by it.
static gdouble
unit_factor (gint unit)
{
  const gdouble factor = vesk_unit_get_factor (unit);
  return factor > 0.0 ? factor : 1.0;
}

static gint
unit_digits (gint unit)
{
  const gint digits = vesk_unit_get_digits (unit);
  // One decimal more than the unit's own digits, held between 0 and 6: 2 digits give 3, while 5
  // and 7 both give 6.
  return CLAMP (digits <= 4 ? digits + 1 : 6, 0, 6);
}

// Decimals of a resolution in pixels per unit: as many more than for pixels
// per inch as the unit is finer than the inch.
static gint
resolution_digits (gint unit)
{
  // If the inch had 2 digits and the unit 1, this would be 2 - 1 + 3 = 4 decimals. A unit with
  // more digits than the inch would fall below 3 and is raised to 3.
  const gint digits = vesk_unit_get_digits (UNIT_INCH) - vesk_unit_get_digits (unit) + 3;
  return CLAMP (digits, 3, 6);
}

// Decimals shown by a value spin button in the unit.
static gint
value_digits (const VeskSizeEntry *gse, const SizeField *gsf, gint unit)
{
  // The mode is tested before the unit, because in this mode the number is pixels per unit and not
  // a length.
  if (gse->refval_mode == REFVAL_RESOLUTION)
    return resolution_digits (unit);
  if (unit == UNIT_PERCENT)
    return 2;
  if (gse->refval_mode == REFVAL_SIZE && unit == UNIT_PIXEL)
    return gsf->refval_digits;
  return unit_digits (unit);
}

// The reference value a percentage stands for, and back.  When 0 % and
// 100 % meet, every reference value is 0 %.
static gdouble
percent_to_refval (const SizeField *gsf, gdouble percent)
{
  // With a size of 100 to 300, 50 % is 100 + 200 * 50 / 100 = 200. Percentages outside 0 to 100
  // extend the same line; limiting them is left to the bounds.
  return gsf->size_lower + (gsf->size_upper - gsf->size_lower) * percent / 100.0;
}

static gdouble
refval_to_percent (const SizeField *gsf, gdouble refval)
{
  const gdouble range = gsf->size_upper - gsf->size_lower;
  return range > 0.0 ? 100.0 * (refval - gsf->size_lower) / range : 0.0;
}

// Conversions between value and reference value in the entry's mode and
// unit, unclamped; REFVAL_NONE keeps the number.
static gdouble
value_to_refval (const VeskSizeEntry *gse, const SizeField *gsf, gdouble value)
{
  switch (gse->refval_mode)
    {
    case REFVAL_SIZE:
      if (gse->unit == UNIT_PIXEL)
        return value;
      if (gse->unit == UNIT_PERCENT)
        return percent_to_refval (gsf, value);
      // The resolution is in pixels per inch and the factor in units per inch. With a factor of
      // 2.54, a value of 5.08 at 300 pixels per inch is 5.08 * 300 / 2.54 = 600 pixels.
      return value * gsf->resolution / unit_factor (gse->unit);
    case REFVAL_RESOLUTION:
      // Here the value is per unit, so the factor multiplies instead of dividing: 100 pixels per
      // unit with a factor of 2.54 are 254 pixels per inch.
      return value * unit_factor (gse->unit);
    case REFVAL_NONE:
    default:
      return value;
    }
}

static gdouble
refval_to_value (const VeskSizeEntry *gse, const SizeField *gsf, gdouble refval)
{
  switch (gse->refval_mode)
    {
    case REFVAL_SIZE:
      if (gse->unit == UNIT_PIXEL)
        return refval;
      if (gse->unit == UNIT_PERCENT)
        return refval_to_percent (gsf, refval);
      // The division relies on a resolution above zero. New fields start with 1.0, and
      // vesk_size_entry_set_resolution rejects anything that is not positive.
      return refval * unit_factor (gse->unit) / gsf->resolution;
    case REFVAL_RESOLUTION:
      return refval / unit_factor (gse->unit);
    case REFVAL_NONE:
    default:
      return refval;
    }
}

// Writes the limits straight into the adjustment, so the spin button has to be told by the
// "changed" signal. The current value is not clamped here; the boundary setters do that afterwards
// through vesk_size_entry_set_value or vesk_size_entry_set_refval.
static void
set_adjustment_bounds (GtkObject *adjustment, gdouble lower, gdouble upper)
{
  GtkAdjustment *adj = GTK_ADJUSTMENT (adjustment);
  adj->lower = lower;
  adj->upper = upper;
  gtk_adjustment_changed (adj);
}

// Stores a value and derives the reference value from it.
static void
vesk_size_entry_update_value (SizeField *gsf, gdouble value)
{
  VeskSizeEntry *gse = gsf->gse;
  gsf->value = value;
  // Without a conversion the reference value keeps whatever it had.
  if (gse->refval_mode == REFVAL_NONE)
    return;

  gdouble refval = value_to_refval (gse, gsf, value);
  // In pixels the two numbers are the same and are passed on as they are. Elsewhere the conversion
  // may round to just outside the reference bounds, so the result is brought back into them.
  if (!(gse->refval_mode == REFVAL_SIZE && gse->unit == UNIT_PIXEL))
    refval = CLAMP (refval, gsf->refval_lower, gsf->refval_upper);
  // Stored before the adjustment is set: the adjustment calls vesk_size_entry_refval_callback at
  // once, which then finds an equal number and stops. In the other order the two callbacks would
  // convert back and forth and "refval_changed" would be emitted as well.
  gsf->refval = refval;
  if (gse->refval_visible)
    gtk_adjustment_set_value (GTK_ADJUSTMENT (gsf->refval_adjustment), refval);
}

// Stores a reference value and derives the value from it.
static void
vesk_size_entry_update_refval (SizeField *gsf, gdouble refval)
{
  VeskSizeEntry *gse = gsf->gse;
  gsf->refval = refval;
  if (gse->refval_mode == REFVAL_NONE)
    return;

  gdouble value = refval_to_value (gse, gsf, refval);
  // The counterpart of the clamp in vesk_size_entry_update_value, against the value bounds in the
  // current unit.
  if (!(gse->refval_mode == REFVAL_SIZE && gse->unit == UNIT_PIXEL))
    value = CLAMP (value, gsf->value_lower, gsf->value_upper);
  // Again stored first, so that vesk_size_entry_value_callback sees no difference and a derived
  // value emits no "value_changed".
  gsf->value = value;
  gtk_adjustment_set_value (GTK_ADJUSTMENT (gsf->value_adjustment), value);
}

// Runs for typing and for vesk_size_entry_set_value alike. The comparison tells a new number from
// one that the entry has itself just stored and written to the adjustment.
static void
vesk_size_entry_value_callback (GtkAdjustment *adjustment, gpointer data)
{
  SizeField *gsf = static_cast<SizeField *> (data);
  const gdouble value = gtk_adjustment_get_value (adjustment);
  if (gsf->value != value)
    {
      vesk_size_entry_update_value (gsf, value);
      // Emitted after both numbers are stored, so a handler reads the new pair from the getters.
      g_signal_emit (gsf->gse, vesk_size_entry_signals[VALUE_CHANGED], 0);
    }
}

// Mirror of vesk_size_entry_value_callback for the reference row; it is connected only when that
// row is visible.
static void
vesk_size_entry_refval_callback (GtkAdjustment *adjustment, gpointer data)
{
  SizeField *gsf = static_cast<SizeField *> (data);
  const gdouble refval = gtk_adjustment_get_value (adjustment);
  if (gsf->refval != refval)
    {
      vesk_size_entry_update_refval (gsf, refval);
      g_signal_emit (gsf->gse, vesk_size_entry_signals[REFVAL_CHANGED], 0);
    }
}

// Shows the fields in a unit: their digits follow it, and their bounds and
// values are converted into it while the reference values stay.
static void
vesk_size_entry_update_unit (VeskSizeEntry *gse, gint unit)
{
  // The unit has to change before the loop, since the conversions read it from the entry. The
  // stored values are still in the old unit at this point and are replaced without being used,
  // unless the mode is REFVAL_NONE, where they stay as they are.
  gse->unit = unit;
  gint i = 0;
  for (GSList *l = gse->fields; l; l = l->next, i++)
    {
      SizeField *gsf = static_cast<SizeField *> (l->data);
      if (gse->refval_mode != REFVAL_NONE)
        gtk_spin_button_set_digits (GTK_SPIN_BUTTON (gsf->value_spinbutton),
                                    guint (value_digits (gse, gsf, unit)));
      // A busy field would only store its bounds and return, leaving the value in the old unit.
      gsf->busy = FALSE;
      // Passing the field's own reference bounds back in rebuilds the value bounds and the value.
      // At 300 pixels per inch, 600 pixels become 2 with a factor of 1 and 5.08 with 2.54. Because
      // the reference value is the source each time, switching units to and fro adds up no
      // rounding.
      vesk_size_entry_set_refval_boundaries (gse, i, gsf->refval_lower, gsf->refval_upper);
    }
}

// The user's choice in the menu. The fields are converted before the signal goes out, so handlers
// read values in the new unit.
static void
vesk_size_entry_unit_callback (GtkWidget *widget, gpointer data)
{
  VeskSizeEntry *gse = VESK_SIZE_ENTRY (data);
  vesk_size_entry_update_unit (gse, vesk_unit_menu_get_unit (VESK_UNIT_MENU (widget)));
  g_signal_emit (gse, vesk_size_entry_signals[UNIT_CHANGED], 0);
}

// Reads the mode of the entry, which must therefore be set already. The record is zeroed, so the
// reference widgets remain NULL unless the caller adds them, and the destroy handler tests for
// that.
static SizeField *
size_field_new (VeskSizeEntry *gse)
{
  SizeField *gsf = g_new0 (SizeField, 1);
  gsf->gse = gse;
  // Not zero, because lengths are divided by it even before the owner sets a resolution.
  gsf->resolution = 1.0;
  gsf->size_lower = 0.0;
  gsf->size_upper = 100.0;
  gsf->value = 0.0;
  gsf->value_lower = 0.0;
  gsf->value_upper = 500000.0;
  gsf->refval = 0.0;
  gsf->refval_lower = 0.0;
  gsf->refval_upper = 500000.0;
  gsf->refval_digits = gse->refval_mode == REFVAL_SIZE ? 0 : 3;
  gsf->busy = 0;
  return gsf;
}

// Digits of a new field's value spin button: those of the unit, but the
// reference digits for pixels when no reference row shows them.
static void
size_field_show_digits (VeskSizeEntry *gse, SizeField *gsf)
{
  gint digits = gse->refval_mode == REFVAL_RESOLUTION ? resolution_digits (gse->unit)
                : gse->unit == UNIT_PERCENT           ? 2
                                                      : unit_digits (gse->unit);
  // With the reference row hidden, the value button is the one place where pixels show, so it
  // takes their decimals: none by default in REFVAL_SIZE mode, 3 in REFVAL_NONE.
  if (gse->menu_show_pixels && !gse->refval_visible && gse->unit == UNIT_PIXEL)
    digits = gsf->refval_digits;
  gtk_spin_button_set_digits (GTK_SPIN_BUTTON (gsf->value_spinbutton), guint (digits));
}

G_DEFINE_TYPE (VeskSizeEntry, vesk_size_entry, GTK_TYPE_TABLE)

static void
vesk_size_entry_destroy (GtkObject *object)
{
  VeskSizeEntry *gse = VESK_SIZE_ENTRY (object);

  // Adopted spin buttons may outlive the entry: their adjustments must not
  // call into freed fields.
  for (GSList *l = gse->fields; l; l = l->next)
    {
      SizeField *gsf = static_cast<SizeField *> (l->data);
      g_signal_handlers_disconnect_matched (gsf->value_adjustment, G_SIGNAL_MATCH_DATA, 0, 0,
                                            nullptr, nullptr, gsf);
      if (gsf->refval_adjustment)
        g_signal_handlers_disconnect_matched (gsf->refval_adjustment, G_SIGNAL_MATCH_DATA, 0, 0,
                                              nullptr, nullptr, gsf);
      g_free (gsf);
    }
  // A GTK object can be destroyed more than once; with the list emptied, a second run finds no
  // fields to free.
  g_slist_free (gse->fields);
  gse->fields = nullptr;
  gse->number_of_fields = 0;

  // Comes last: the parent destroys the child spin buttons, and the loop above still needs their
  // adjustments to disconnect from.
  GTK_OBJECT_CLASS (vesk_size_entry_parent_class)->destroy (object);
}

// The signals carry no arguments beyond the entry itself, so a handler learns the new numbers
// through the getters.
static void
vesk_size_entry_class_init (VeskSizeEntryClass *klass)
{
  GTK_OBJECT_CLASS (klass)->destroy = vesk_size_entry_destroy;

  vesk_size_entry_signals[VALUE_CHANGED] =
    g_signal_new ("value_changed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_FIRST,
                  G_STRUCT_OFFSET (VeskSizeEntryClass, value_changed), nullptr, nullptr,
                  g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
  vesk_size_entry_signals[REFVAL_CHANGED] =
    g_signal_new ("refval_changed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_FIRST,
                  G_STRUCT_OFFSET (VeskSizeEntryClass, refval_changed), nullptr, nullptr,
                  g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
  vesk_size_entry_signals[UNIT_CHANGED] =
    g_signal_new ("unit_changed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_FIRST,
                  G_STRUCT_OFFSET (VeskSizeEntryClass, unit_changed), nullptr, nullptr,
                  g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
  klass->value_changed = nullptr;
  klass->refval_changed = nullptr;
  klass->unit_changed = nullptr;
}

// Sets a state without fields or menu that the destroy handler can cope with; vesk_size_entry_new
// then fills in the caller's choices.
static void
vesk_size_entry_init (VeskSizeEntry *gse)
{
  gse->fields = nullptr;
  gse->number_of_fields = 0;
  gse->unitmenu = nullptr;
  gse->unit = UNIT_PIXEL;
  gse->menu_show_pixels = TRUE;
  gse->menu_show_percent = TRUE;
  gse->refval_visible = FALSE;
  gse->refval_mode = REFVAL_NONE;
}

// The width is fixed by the caller, while -1 leaves the height to the widget.
static GtkWidget *
field_spin_button (GtkObject *adjustment, gint digits, gint usize)
{
  GtkWidget *spinbutton = gtk_spin_button_new (GTK_ADJUSTMENT (adjustment), 1.0, guint (digits));
  vesk_spin_button_set_flat (spinbutton);
  gtk_widget_set_size_request (spinbutton, usize, -1);
  return spinbutton;
}

// Builds the rows from top to bottom as labels, reference values if visible, then values. The mode
// and menu flags are settled before the first field is made, because the field's digits depend on
// them.
GtkWidget *
vesk_size_entry_new (gint number_of_fields, gint unit, const gchar *unit_format,
                     gboolean menu_show_pixels, gboolean menu_show_percent,
                     gboolean refval_visible, gint spinbutton_usize,
                     SizeEntryRefvalMode refval_mode)
{
  vesk_return_val_if_fail ((number_of_fields >= 0) && (number_of_fields <= 16), nullptr);
  // The check above spells the limit out as a number; this stops the build if the constant is
  // changed alone.
  static_assert (SIZE_ENTRY_MAX_FIELDS == 16);

  VeskSizeEntry *gse = VESK_SIZE_ENTRY (g_object_new (VESK_TYPE_SIZE_ENTRY, nullptr));
  GtkTable *table = GTK_TABLE (gse);
  const guint rv = refval_visible ? 1 : 0;

  gse->number_of_fields = number_of_fields;
  // Two fields without a reference row give 3 rows and 6 columns: column 0 for labels, 1 and 2 for
  // the fields, 4 for the unit menu. A reference row adds one row and moves the values from row 1
  // to row 2.
  gtk_table_resize (table, rv + 3, guint (number_of_fields) + 4);

  // Reference values already show pixels, and a resolution in pixels per pixel or per percent has
  // no meaning, so these units are withdrawn whatever the caller asked for.
  // vesk_size_entry_set_unit later refuses them by the same flags.
  if (refval_mode == REFVAL_RESOLUTION || refval_visible)
    menu_show_pixels = FALSE;
  if (refval_mode == REFVAL_RESOLUTION)
    menu_show_percent = FALSE;
  gse->menu_show_pixels = menu_show_pixels != FALSE;
  gse->menu_show_percent = menu_show_percent != FALSE;
  gse->unit = unit;
  gse->refval_visible = refval_visible != FALSE;
  gse->refval_mode = refval_mode;

  for (gint i = 0; i < number_of_fields; i++)
    {
      SizeField *gsf = size_field_new (gse);
      gse->fields = g_slist_append (gse->fields, gsf);
      const guint column = guint (i) + 1;

      gsf->value_adjustment =
        gtk_adjustment_new (gsf->value, gsf->value_lower, gsf->value_upper, 1.0, 10.0, 0.0);
      gsf->value_spinbutton = field_spin_button (gsf->value_adjustment, 0, spinbutton_usize);
      gtk_table_attach_defaults (table, gsf->value_spinbutton, column, column + 1, rv + 1, rv + 2);
      g_signal_connect (gsf->value_adjustment, "value_changed",
                        G_CALLBACK (vesk_size_entry_value_callback), gsf);
      gtk_widget_show (gsf->value_spinbutton);

      if (refval_visible)
        {
          gsf->refval_adjustment = gtk_adjustment_new (gsf->refval, gsf->refval_lower,
                                                       gsf->refval_upper, 1.0, 10.0, 0.0);
          gsf->refval_spinbutton =
            field_spin_button (gsf->refval_adjustment, gsf->refval_digits, spinbutton_usize);
          gtk_table_attach_defaults (table, gsf->refval_spinbutton, column, column + 1, 1, 2);
          g_signal_connect (gsf->refval_adjustment, "value_changed",
                            G_CALLBACK (vesk_size_entry_refval_callback), gsf);
          gtk_widget_show (gsf->refval_spinbutton);
        }

      // The value button was made with 0 decimals; the right number is set now that its widget
      // exists.
      size_field_show_digits (gse, gsf);
    }

  gse->unitmenu = vesk_unit_menu_new (unit_format, unit, gse->menu_show_pixels,
                                      gse->menu_show_percent, TRUE);
  if (!gse->unitmenu)
    {
      // The new entry still has a floating reference. Sinking it gives this function a reference
      // of its own, which keeps the entry alive through the destruction, where the fields are
      // freed, until the final unref.
      g_object_ref_sink (gse);
      gtk_widget_destroy (GTK_WIDGET (gse));
      g_object_unref (gse);
      return nullptr;
    }
  // Leaves one empty column between the last field and the menu.
  const guint menu_column = guint (number_of_fields) + 2;
  gtk_table_attach (table, gse->unitmenu, menu_column, menu_column + 1, rv + 1, rv + 2,
                    GtkAttachOptions (GTK_SHRINK | GTK_FILL),
                    GtkAttachOptions (GTK_SHRINK | GTK_FILL), 0, 0);
  g_signal_connect (gse->unitmenu, "unit_changed", G_CALLBACK (vesk_size_entry_unit_callback),
                    gse);
  gtk_widget_show (gse->unitmenu);

  return GTK_WIDGET (gse);
}

// The table is not touched, as the caller has packed the buttons. Each call prepends, so indices
// held by the caller shift by one, and the button adopted last is field 0. A reference button
// passed while reference values are hidden is ignored.
void
vesk_size_entry_add_field (VeskSizeEntry *gse, GtkSpinButton *value_spinbutton,
                           GtkSpinButton *refval_spinbutton)
{
  vesk_return_if_fail (VESK_IS_SIZE_ENTRY (gse));
  vesk_return_if_fail (value_spinbutton != NULL);
  vesk_return_if_fail (GTK_IS_SPIN_BUTTON (value_spinbutton));
  if (gse->refval_visible)
    {
      vesk_return_if_fail (refval_spinbutton != NULL);
      vesk_return_if_fail (GTK_IS_SPIN_BUTTON (refval_spinbutton));
    }

  SizeField *gsf = size_field_new (gse);
  gse->fields = g_slist_prepend (gse->fields, gsf);
  gse->number_of_fields++;

  gsf->value_spinbutton = GTK_WIDGET (value_spinbutton);
  // The entry works on the button's existing adjustment, which keeps the caller's value and limits
  // until a setter writes to it. The new record starts from the defaults of size_field_new.
  gsf->value_adjustment = GTK_OBJECT (gtk_spin_button_get_adjustment (value_spinbutton));
  g_signal_connect (gsf->value_adjustment, "value_changed",
                    G_CALLBACK (vesk_size_entry_value_callback), gsf);

  if (gse->refval_visible)
    {
      gsf->refval_spinbutton = GTK_WIDGET (refval_spinbutton);
      gsf->refval_adjustment = GTK_OBJECT (gtk_spin_button_get_adjustment (refval_spinbutton));
      g_signal_connect (gsf->refval_adjustment, "value_changed",
                        G_CALLBACK (vesk_size_entry_refval_callback), gsf);
      gtk_spin_button_set_digits (refval_spinbutton, guint (gsf->refval_digits));
    }

  size_field_show_digits (gse, gsf);
}

// Row comes before column here, unlike in the table's own attach call. The alignment is
// horizontal, from 0.0 for left to 1.0 for right; vertically the text is centred. The label
// belongs to the table.
GtkWidget *
vesk_size_entry_attach_label (VeskSizeEntry *gse, const gchar *text, gint row, gint column,
                              gfloat alignment)
{
  vesk_return_val_if_fail (VESK_IS_SIZE_ENTRY (gse), nullptr);
  vesk_return_val_if_fail (text != NULL, nullptr);
  vesk_return_val_if_fail ((row >= 0) && (column >= 0), nullptr);

  GtkWidget *label = gtk_label_new (text);
  gtk_misc_set_alignment (GTK_MISC (label), alignment, 0.5);
  gtk_table_attach (GTK_TABLE (gse), label, guint (column), guint (column) + 1, guint (row),
                    guint (row) + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show (label);
  return label;
}

// A field of 300 pixels at 100 pixels per inch shows 3 inches. At a new resolution of 200 it shows
// 1.5 inches with keep_size, and without it stays at 3 inches and becomes 600 pixels.
void
vesk_size_entry_set_resolution (VeskSizeEntry *gse, gint field, gdouble resolution,
                                gboolean keep_size)
{
  vesk_return_if_fail (VESK_IS_SIZE_ENTRY (gse));
  vesk_return_if_fail ((field >= 0) && (field < gse->number_of_fields));
  vesk_return_if_fail (resolution > 0.0);

  SizeField *gsf = field_nth (gse, field);
  // Remembered now, because the boundary call below overwrites it with the length derived from the
  // unchanged pixels.
  const gdouble value = gsf->value;
  gsf->busy = FALSE;
  gsf->resolution = resolution;
  vesk_size_entry_set_refval_boundaries (gse, field, gsf->refval_lower, gsf->refval_upper);
  // The old length is set against bounds already converted with the new resolution, and is clamped
  // if it no longer fits them.
  if (!keep_size)
    vesk_size_entry_set_value (gse, field, value);
}

// A reference value of 100 in a size of 0 to 200 shows as 50 %, and as 25 % once the size is 0 to
// 400. Equal limits are accepted and make every percentage 0.
void
vesk_size_entry_set_size (VeskSizeEntry *gse, gint field, gdouble lower, gdouble upper)
{
  vesk_return_if_fail (VESK_IS_SIZE_ENTRY (gse));
  vesk_return_if_fail ((field >= 0) && (field < gse->number_of_fields));
  vesk_return_if_fail (lower <= upper);

  SizeField *gsf = field_nth (gse, field);
  gsf->size_lower = lower;
  gsf->size_upper = upper;
  // Percent bounds depend on the size too: re-deriving them keeps the
  // reference value and recomputes the percentage within the new range.
  gsf->busy = FALSE;
  vesk_size_entry_set_refval_boundaries (gse, field, gsf->refval_lower, gsf->refval_upper);
}

// Takes bounds in the current unit and derives the reference bounds: 1 to 10 inches at 300 pixels
// per inch become 300 to 3000 pixels. The call also arrives from
// vesk_size_entry_set_refval_boundaries, with busy set, and then just stores the bounds.
void
vesk_size_entry_set_value_boundaries (VeskSizeEntry *gse, gint field, gdouble lower,
                                      gdouble upper)
{
  vesk_return_if_fail (VESK_IS_SIZE_ENTRY (gse));
  vesk_return_if_fail ((field >= 0) && (field < gse->number_of_fields));
  vesk_return_if_fail (lower <= upper);

  SizeField *gsf = field_nth (gse, field);
  gsf->value_lower = lower;
  gsf->value_upper = upper;
  set_adjustment_bounds (gsf->value_adjustment, lower, upper);

  if (gsf->busy)
    return;

  gsf->busy = TRUE;
  // The flag makes the other setter store its bounds and return instead of calling back here. In
  // REFVAL_NONE mode each pair of bounds stands alone.
  if (gse->refval_mode != REFVAL_NONE)
    vesk_size_entry_set_refval_boundaries (gse, field, value_to_refval (gse, gsf, lower),
                                           value_to_refval (gse, gsf, upper));
  gsf->busy = FALSE;
  // Brings the value into the new bounds and derives the reference value from it. A value of 5
  // under a new upper bound of 3 becomes 3, and "value_changed" is emitted.
  vesk_size_entry_set_value (gse, field, gsf->value);
}

// Mirror of vesk_size_entry_set_value_boundaries with the reference value leading. Unit,
// resolution and size changes all pass through here, which is how they preserve the pixels.
void
vesk_size_entry_set_refval_boundaries (VeskSizeEntry *gse, gint field, gdouble lower,
                                       gdouble upper)
{
  vesk_return_if_fail (VESK_IS_SIZE_ENTRY (gse));
  vesk_return_if_fail ((field >= 0) && (field < gse->number_of_fields));
  vesk_return_if_fail (lower <= upper);

  SizeField *gsf = field_nth (gse, field);
  gsf->refval_lower = lower;
  gsf->refval_upper = upper;
  if (gse->refval_visible)
    set_adjustment_bounds (gsf->refval_adjustment, lower, upper);

  if (gsf->busy)
    return;

  gsf->busy = TRUE;
  // The conversions never reverse the order of two numbers, since factor and resolution are
  // positive and the size range is not negative. The derived bounds therefore pass the other
  // setter's check that lower does not exceed upper.
  if (gse->refval_mode != REFVAL_NONE)
    vesk_size_entry_set_value_boundaries (gse, field, refval_to_value (gse, gsf, lower),
                                          refval_to_value (gse, gsf, upper));
  gsf->busy = FALSE;
  // Must follow the derived value bounds, because the value computed from the reference value is
  // clamped to them.
  vesk_size_entry_set_refval (gse, field, gsf->refval);
}

// The digits are stored in every mode but shown at once only in REFVAL_SIZE: in the reference row
// if there is one, else in the value button while the unit is pixels. In another unit they wait
// until vesk_size_entry_update_unit switches to pixels.
void
vesk_size_entry_set_refval_digits (VeskSizeEntry *gse, gint field, gint digits)
{
  vesk_return_if_fail (VESK_IS_SIZE_ENTRY (gse));
  vesk_return_if_fail ((field >= 0) && (field < gse->number_of_fields));
  vesk_return_if_fail ((digits >= 0) && (digits <= 6));

  SizeField *gsf = field_nth (gse, field);
  gsf->refval_digits = digits;
  if (gse->refval_mode != REFVAL_SIZE)
    return;
  if (gse->refval_visible)
    gtk_spin_button_set_digits (GTK_SPIN_BUTTON (gsf->refval_spinbutton), guint (digits));
  else if (gse->unit == UNIT_PIXEL)
    gtk_spin_button_set_digits (GTK_SPIN_BUTTON (gsf->value_spinbutton), guint (digits));
}

void
vesk_size_entry_set_value (VeskSizeEntry *gse, gint field, gdouble value)
{
  vesk_return_if_fail (VESK_IS_SIZE_ENTRY (gse));
  vesk_return_if_fail ((field >= 0) && (field < gse->number_of_fields));

  SizeField *gsf = field_nth (gse, field);
  value = CLAMP (value, gsf->value_lower, gsf->value_upper);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (gsf->value_adjustment), value);
  // If the number differs from the stored one, the callback has already done this. The call is
  // needed when the adjustment holds the number already and sends no signal, yet the reference
  // value must be derived again, for instance after new bounds.
  vesk_size_entry_update_value (gsf, value);
}

gdouble
vesk_size_entry_get_value (VeskSizeEntry *gse, gint field)
{
  vesk_return_val_if_fail (VESK_IS_SIZE_ENTRY (gse), 0.0);
  vesk_return_val_if_fail ((field >= 0) && (field < gse->number_of_fields), 0.0);
  return field_nth (gse, field)->value;
}

// The number is clamped to the reference bounds first, and the value is then derived from it. The
// final update also serves a hidden reference row, which has no adjustment to trigger the
// callback.
void
vesk_size_entry_set_refval (VeskSizeEntry *gse, gint field, gdouble refval)
{
  vesk_return_if_fail (VESK_IS_SIZE_ENTRY (gse));
  vesk_return_if_fail ((field >= 0) && (field < gse->number_of_fields));

  SizeField *gsf = field_nth (gse, field);
  refval = CLAMP (refval, gsf->refval_lower, gsf->refval_upper);
  if (gse->refval_visible)
    gtk_adjustment_set_value (GTK_ADJUSTMENT (gsf->refval_adjustment), refval);
  vesk_size_entry_update_refval (gsf, refval);
}

gdouble
vesk_size_entry_get_refval (VeskSizeEntry *gse, gint field)
{
  vesk_return_val_if_fail (VESK_IS_SIZE_ENTRY (gse), 1.0);
  vesk_return_val_if_fail ((field >= 0) && (field < gse->number_of_fields), 1.0);
  return field_nth (gse, field)->refval;
}

// Units withheld from the menu are rejected first. The menu is switched before the entry, so a
// unit it turns down leaves the fields unconverted and both still agree.
void
vesk_size_entry_set_unit (VeskSizeEntry *gse, gint unit)
{
  vesk_return_if_fail (VESK_IS_SIZE_ENTRY (gse));
  vesk_return_if_fail (gse->menu_show_pixels || (unit != UNIT_PIXEL));
  vesk_return_if_fail (gse->menu_show_percent || (unit != UNIT_PERCENT));

  VeskUnitMenu *menu = VESK_UNIT_MENU (gse->unitmenu);
  vesk_unit_menu_set_unit (menu, unit);
  // The menu refuses (and logs) a unit it does not know.
  if (vesk_unit_menu_get_unit (menu) != unit)
    return;
  vesk_size_entry_update_unit (gse, unit);
}

gint
vesk_size_entry_get_unit (VeskSizeEntry *gse)
{
  vesk_return_val_if_fail (VESK_IS_SIZE_ENTRY (gse), UNIT_INCH);
  return gse->unit;
}

void
vesk_size_entry_grab_focus (VeskSizeEntry *gse)
{
  vesk_return_if_fail (VESK_IS_SIZE_ENTRY (gse));

  if (!gse->fields)
    return;
  // The head of the list is field 0. With a reference row the focus goes to that one, which lies
  // above the values.
  SizeField *gsf = static_cast<SizeField *> (gse->fields->data);
  gtk_widget_grab_focus (gse->refval_visible ? gsf->refval_spinbutton : gsf->value_spinbutton);
}

void
vesk_spin_button_set_flat (GtkWidget *spinbutton)
{
  vesk_return_if_fail (GTK_IS_SPIN_BUTTON (spinbutton));

  // The toolkit draws the shadow around the arrows from a style property;
  // one style for spin buttons of this name turns it off.
  static bool style_installed = false;
  // The style text is parsed once for the process; later buttons only need the name that it
  // matches.
  if (!style_installed)
    {
      style_installed = true;
      gtk_rc_parse_string ("style \"vesk-flat-spinbutton\"\n"
                           "{\n"
                           "  GtkSpinButton::shadow-type = none\n"
                           "}\n"
                           "widget \"*vesk-flat-spinbutton\" style \"vesk-flat-spinbutton\"\n");
    }
  // Replaces the name the widget had, so a style or lookup that relies on another name no longer
  // finds it.
  gtk_widget_set_name (spinbutton, "vesk-flat-spinbutton");
}
