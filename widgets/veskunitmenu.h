#pragma once

// An option menu of units: optionally pixels and percent, the four built-in
// length units, the current user unit, and "More..." that opens a dialog
// listing every user unit.  Item labels come from a small format language,
// so one dialog can show plural names and another abbreviations:
//   "%%" a percent sign, "%f" the factor (units per inch), "%y" the symbol,
//   "%a" the abbreviation, "%s" the singular and "%p" the plural name.
// Choosing a unit emits "unit_changed"; setting one from the program does not.

#include <gtk/gtk.h>

#define VESK_TYPE_UNIT_MENU            (vesk_unit_menu_get_type ())
#define VESK_UNIT_MENU(obj)            (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_UNIT_MENU, VeskUnitMenu))
#define VESK_UNIT_MENU_CLASS(klass)    (G_TYPE_CHECK_CLASS_CAST ((klass), VESK_TYPE_UNIT_MENU, VeskUnitMenuClass))
#define VESK_IS_UNIT_MENU(obj)         (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_UNIT_MENU))
#define VESK_IS_UNIT_MENU_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), VESK_TYPE_UNIT_MENU))

// Object data key of every item: its unit number ("More..." carries
// UNIT_PERCENT + 1).
#define VESK_UNIT_MENU_DATA_KEY "vesk_unit_menu"

struct VeskUnitMenu
{
  GtkOptionMenu optionmenu;

  GtkWidget *selection;   // the open unit selection dialog, or none
  GtkWidget *clist;       // its list, or none
  gchar *format;          // owned copy of the label format
  gint unit;
  gboolean show_pixels;
  gboolean show_percent;
};

struct VeskUnitMenuClass
{
  GtkOptionMenuClass parent_class;

  void (*unit_changed) (VeskUnitMenu *gum);
};

GType vesk_unit_menu_get_type ();

// NULL (with a logged check) for a unit that is neither a unit of the
// database nor UNIT_PERCENT.  A user unit turns show_custom on.
GtkWidget *vesk_unit_menu_new (const gchar *format, gint unit, gboolean show_pixels,
                               gboolean show_percent, gboolean show_custom);

// Selects an offered unit; emits nothing.
void vesk_unit_menu_set_unit (VeskUnitMenu *gum, gint unit);
// UNIT_INCH on a failed check.
gint vesk_unit_menu_get_unit (VeskUnitMenu *gum);

// The label of a unit expanded from the format, at most 63 characters, in
// a static buffer that the next call overwrites.
const gchar *vesk_unit_menu_build_string (const gchar *format, gint unit);
