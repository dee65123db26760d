// The unit menu and its unit selection dialog.

#include "widgets/veskunitmenu.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "config/veskunit.h"
#include "widgets/button_row.h"

#include <cstdarg>

// Builds an option menu of units whose items carry their unit number, and keeps its current unit,
// shown item and optional list dialog in step. Picking an item stores the new unit through
// vesk_unit_menu_set_unit and then emits the signal, while "More..." opens the dialog, whose
// Select button takes the same path. Positions in the menu are computed from a fixed layout, so
// the code that builds the menu, the code that swaps the user unit and the index calculation must
// agree. Labels are expanded into one shared static buffer and have to be copied before the next
// expansion.
enum
{
  UNIT_CHANGED,
  LAST_SIGNAL
};

static guint vesk_unit_menu_signals[LAST_SIGNAL] = { 0 };

// The unit that the "More..." item carries.
static constexpr gint UNIT_MORE = UNIT_PERCENT + 1;

static constexpr gsize LABEL_SIZE = 64;

// Appends a formatted piece to the label, never past its last byte; *length
// stops at the last usable position when the piece does not fit.
static void G_GNUC_PRINTF (3, 4)
append_piece (gchar *buffer, gsize *length, const gchar *format, ...)
{
  // *length stays at 63 or below, so at least one byte is left for the terminator. With *length at
  // 60, a piece of 10 characters has 3 written plus the terminator, and the sum 70 is cut to 63.
  // The result of g_vsnprintf is the length the piece wanted, not what was written, hence the MIN.
  va_list args;
  va_start (args, format);
  const gint wanted = g_vsnprintf (buffer + *length, LABEL_SIZE - *length, format, args);
  va_end (args);
  if (wanted > 0)
    *length = MIN (*length + gsize (wanted), LABEL_SIZE - 1);
}

static const gchar *
or_empty (const gchar *text)
{
  return text ? text : "";
}

static gint
unit_of_item (GtkWidget *item)
{
  return GPOINTER_TO_INT (g_object_get_data (G_OBJECT (item), VESK_UNIT_MENU_DATA_KEY));
}

// The upper bound keeps out both UNIT_PERCENT and the "More..." item, whose number lies one above
// it. Whether the unit exists in the database is not tested here.
static gboolean
is_user_unit (gint unit)
{
  return unit >= UNIT_END && unit < UNIT_PERCENT;
}

// Offset of the length units: one item for pixels and percent together,
// plus a separator and the first of them when either is shown.
static gint
length_unit_offset (const VeskUnitMenu *gum)
{
  // With both flags set this gives 1 + 2 = 3, with one of them 2, and with neither 0, where the
  // length units start at the top of the menu.
  return (gum->show_pixels && gum->show_percent ? 1 : 0)
         + (gum->show_pixels || gum->show_percent ? 2 : 0);
}

// The item index of a unit; separators count.
static gint
vesk_unit_menu_item_index (const VeskUnitMenu *gum, gint unit)
{
  if (unit == UNIT_PIXEL)
    return 0;
  if (unit == UNIT_PERCENT)
    return gum->show_pixels ? 1 : 0;
  const gint a = length_unit_offset (gum);
  // Relies on the built-in length units being numbered from 1: unit 1 lands exactly on the offset.
  if (unit < UNIT_END)
    return unit + a - 1;
  // Four built-in units take a to a + 3 and a separator a + 4, which leaves a + 5 for the user
  // unit. With pixels and percent shown, a is 3 and the user unit is item 8. The number of the
  // user unit plays no part, since the menu holds one at a time.
  return a + 5;
}

static void vesk_unit_menu_callback (GtkWidget *widget, gpointer data);

static GtkWidget *
vesk_unit_menu_item_new (VeskUnitMenu *gum, gint unit)
{
  // The label widget copies the text, so handing it the static buffer is enough. gum->format must
  // be set before an item is made.
  GtkWidget *item = gtk_menu_item_new_with_label (
    unit == UNIT_MORE ? _("More...") : vesk_unit_menu_build_string (gum->format, unit));
  g_object_set_data (G_OBJECT (item), VESK_UNIT_MENU_DATA_KEY, GINT_TO_POINTER (unit));
  g_signal_connect (item, "activate", G_CALLBACK (vesk_unit_menu_callback), gum);
  gtk_widget_show (item);
  return item;
}

static GtkWidget *
separator_new ()
{
  GtkWidget *separator = gtk_separator_menu_item_new ();
  gtk_widget_show (separator);
  return separator;
}

// Does nothing without a dialog. Otherwise the destroy handler runs within the call and clears
// both pointers, so a second close is harmless.
static void
vesk_unit_menu_selection_close (VeskUnitMenu *gum)
{
  if (gum->selection)
    gtk_widget_destroy (gum->selection);
}

static void
vesk_unit_menu_selection_destroy_callback (GtkWidget *, gpointer data)
{
  VeskUnitMenu *gum = VESK_UNIT_MENU (data);
  gum->selection = nullptr;
  gum->clist = nullptr;
}

static gboolean
vesk_unit_menu_selection_delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  // The dialog is already destroyed here; TRUE stops GTK from going on to its default destruction.
  vesk_unit_menu_selection_close (VESK_UNIT_MENU (data));
  return TRUE;
}

static void
vesk_unit_menu_selection_close_callback (GtkWidget *, gpointer data)
{
  vesk_unit_menu_selection_close (VESK_UNIT_MENU (data));
}

static void
vesk_unit_menu_selection_select_callback (GtkWidget *, gpointer data)
{
  VeskUnitMenu *gum = VESK_UNIT_MENU (data);
  // Without a selected row the button does nothing: the dialog stays open and no signal goes out.
  if (!gum->clist || !GTK_CLIST (gum->clist)->selection)
    return;

  const gint row = GPOINTER_TO_INT (GTK_CLIST (gum->clist)->selection->data);
  // The unit comes from the row's data rather than from the row number, so it does not depend on
  // the order of the list.
  const gint unit = GPOINTER_TO_INT (gtk_clist_get_row_data (GTK_CLIST (gum->clist), row));
  vesk_unit_menu_set_unit (gum, unit);
  // Setting a unit emits nothing, so the emission is done here, and after the change, so that
  // handlers asking for the unit get the new one.
  g_signal_emit (gum, vesk_unit_menu_signals[UNIT_CHANGED], 0);
  vesk_unit_menu_selection_close (gum);
}

static void
vesk_unit_menu_create_selection (VeskUnitMenu *gum)
{
  GtkWidget *dialog = gtk_dialog_new ();
  gum->selection = dialog;
  gtk_window_set_wmclass (GTK_WINDOW (dialog), "unit_selection", "Vesk");
  gtk_window_set_title (GTK_WINDOW (dialog), _("Unit Selection"));
  // Grows with the user, never below what the list asks for.
  gtk_window_set_resizable (GTK_WINDOW (dialog), TRUE);
  gtk_window_set_position (GTK_WINDOW (dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect (dialog, "delete_event", G_CALLBACK (vesk_unit_menu_selection_delete_callback),
                    gum);
  // Clears the pointers however the dialog goes away; a stale gum->selection would keep "More..."
  // from opening a new one.
  g_signal_connect (dialog, "destroy", G_CALLBACK (vesk_unit_menu_selection_destroy_callback),
                    gum);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (dialog)->vbox), vbox, TRUE, TRUE, 0);
  gtk_widget_show (vbox);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 8);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, TRUE, TRUE, 0);
  gtk_widget_show (hbox);

  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_ALWAYS);
  gtk_box_pack_start (GTK_BOX (hbox), scrolled, TRUE, TRUE, 0);
  gtk_widget_show (scrolled);

  gchar *titles[2] = { _("Unit "), _("Factor") };
  gum->clist = gtk_clist_new_with_titles (2, titles);
  GtkCList *clist = GTK_CLIST (gum->clist);
  gtk_widget_set_size_request (gum->clist, 200, 150);
  gtk_clist_set_shadow_type (clist, GTK_SHADOW_ETCHED_IN);
  gtk_clist_set_selection_mode (clist, GTK_SELECTION_BROWSE);
  gtk_clist_set_column_auto_resize (clist, 0, TRUE);
  gtk_clist_set_column_auto_resize (clist, 1, TRUE);
  gtk_clist_column_titles_show (clist);
  gtk_container_add (GTK_CONTAINER (scrolled), gum->clist);

  // Rows are appended in unit order from UNIT_END on, so row 0 is the first user unit; the
  // preselection below counts on this. The list stays empty when the database has no user units.
  for (gint unit = UNIT_END; unit < vesk_unit_get_number_of_units (); unit++)
    {
      gchar *texts[2];
      // Both texts come from the same static buffer. Without the copies, the second call would
      // overwrite the first and both columns would show the factor. The list keeps its own copies,
      // so these are freed at once.
      texts[0] = g_strdup (vesk_unit_menu_build_string (gum->format, unit));
      texts[1] = g_strdup (vesk_unit_menu_build_string ("(%f)", unit));
      const gint row = gtk_clist_append (clist, texts);
      gtk_clist_set_row_data (clist, row, GINT_TO_POINTER (unit));
      g_free (texts[0]);
      g_free (texts[1]);
    }
  gtk_widget_show (gum->clist);

  ButtonRowItem buttons[] = {
    { N_("Select"), vesk_unit_menu_selection_select_callback, gum, nullptr },
    { N_("Close"), vesk_unit_menu_selection_close_callback, gum, nullptr },
  };
  make_button_row (dialog, buttons, 2, 1);

  if (is_user_unit (gum->unit))
    {
      // The third user unit, UNIT_END + 2, is row 2. Column -1 means that no particular column is
      // meant.
      gtk_clist_select_row (clist, gum->unit - UNIT_END, -1);
      gtk_clist_moveto (clist, gum->unit - UNIT_END, 0, 0.0, 0.0);
    }

  gtk_widget_show (dialog);
}

static void
vesk_unit_menu_callback (GtkWidget *widget, gpointer data)
{
  VeskUnitMenu *gum = VESK_UNIT_MENU (data);
  const gint new_unit = unit_of_item (widget);

  // Picking the current unit again is no change: no signal goes out, and an open dialog stays
  // open.
  if (gum->unit == new_unit)
    return;

  if (new_unit == UNIT_MORE)
    {
      // "More..." is not a unit, so gum->unit keeps its value and the item belonging to it is
      // shown again.
      gtk_option_menu_set_history (GTK_OPTION_MENU (gum),
                                   guint (vesk_unit_menu_item_index (gum, gum->unit)));
      // One dialog per menu: while it is open, picking "More..." again leaves it as it is.
      if (!gum->selection)
        vesk_unit_menu_create_selection (gum);
      return;
    }

  vesk_unit_menu_selection_close (gum);
  vesk_unit_menu_set_unit (gum, new_unit);
  g_signal_emit (gum, vesk_unit_menu_signals[UNIT_CHANGED], 0);
}

// The option menu shows the item last picked once the menu closes; "More..."
// must leave the current unit's item shown, so it is shown again then.
static void
vesk_unit_menu_selection_done_callback (GtkWidget *, gpointer data)
{
  VeskUnitMenu *gum = VESK_UNIT_MENU (data);
  gtk_option_menu_set_history (GTK_OPTION_MENU (gum),
                               guint (vesk_unit_menu_item_index (gum, gum->unit)));
}

// The dialog closes as soon as the menu is no longer on screen, for instance when the window
// around it is hidden. The menu is the emitting widget, so no user data is needed.
static void
vesk_unit_menu_unmap_callback (GtkWidget *widget, gpointer)
{
  vesk_unit_menu_selection_close (VESK_UNIT_MENU (widget));
}

G_DEFINE_TYPE (VeskUnitMenu, vesk_unit_menu, GTK_TYPE_OPTION_MENU)

static void
vesk_unit_menu_destroy (GtkObject *object)
{
  VeskUnitMenu *gum = VESK_UNIT_MENU (object);

  // The dialog's handlers hold a plain pointer to this menu, so the dialog goes first. GTK may run
  // destroy more than once on an object; clearing format keeps a repeat from freeing it twice.
  vesk_unit_menu_selection_close (gum);
  g_free (gum->format);
  gum->format = nullptr;

  GTK_OBJECT_CLASS (vesk_unit_menu_parent_class)->destroy (object);
}

static void
vesk_unit_menu_class_init (VeskUnitMenuClass *klass)
{
  GTK_OBJECT_CLASS (klass)->destroy = vesk_unit_menu_destroy;

  vesk_unit_menu_signals[UNIT_CHANGED] =
    g_signal_new ("unit_changed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_FIRST,
                  G_STRUCT_OFFSET (VeskUnitMenuClass, unit_changed), nullptr, nullptr,
                  g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
  klass->unit_changed = nullptr;
}

static void
vesk_unit_menu_init (VeskUnitMenu *gum)
{
  gum->selection = nullptr;
  gum->clist = nullptr;
  gum->format = nullptr;
  gum->unit = UNIT_PIXEL;
  gum->show_pixels = FALSE;
  gum->show_percent = FALSE;

  g_signal_connect (gum, "unmap", G_CALLBACK (vesk_unit_menu_unmap_callback), nullptr);
}

GtkWidget *
vesk_unit_menu_new (const gchar *format, gint unit, gboolean show_pixels, gboolean show_percent,
                    gboolean show_custom)
{
  // Spelt out rather than through the check macro: the expression as logged
  // mixes && and || without parentheses, which the compiler rightly flags.
  if (!(((unit >= UNIT_PIXEL) && (unit < vesk_unit_get_number_of_units ()))
        || (unit == UNIT_PERCENT)))
    {
      vesk_check_failed (__FILE__, __LINE__, __func__,
                         "(unit >= UNIT_PIXEL) && (unit < vesk_unit_get_number_of_units ()) "
                         "|| (unit == UNIT_PERCENT)");
      return nullptr;
    }

  if (is_user_unit (unit))
    show_custom = TRUE;

  VeskUnitMenu *gum = VESK_UNIT_MENU (g_object_new (VESK_TYPE_UNIT_MENU, nullptr));
  // The format and the two flags have to be in place before the menu is filled, since item labels
  // read the one and item positions the others.
  gum->format = g_strdup (format);
  gum->show_pixels = show_pixels != FALSE;
  gum->show_percent = show_percent != FALSE;

  GtkWidget *menu = gtk_menu_new ();
  GtkMenuShell *shell = GTK_MENU_SHELL (menu);
  if (show_pixels)
    gtk_menu_shell_append (shell, vesk_unit_menu_item_new (gum, UNIT_PIXEL));
  if (show_percent)
    gtk_menu_shell_append (shell, vesk_unit_menu_item_new (gum, UNIT_PERCENT));
  if (show_pixels || show_percent)
    gtk_menu_shell_append (shell, separator_new ());
  // The order of the blocks from pixels down to the user unit is what vesk_unit_menu_item_index
  // assumes; "More..." comes last so that it shifts none of them.
  for (gint u = UNIT_INCH; u < UNIT_END; u++)
    gtk_menu_shell_append (shell, vesk_unit_menu_item_new (gum, u));
  if (is_user_unit (unit))
    {
      gtk_menu_shell_append (shell, separator_new ());
      gtk_menu_shell_append (shell, vesk_unit_menu_item_new (gum, unit));
    }
  if (show_custom)
    {
      gtk_menu_shell_append (shell, separator_new ());
      gtk_menu_shell_append (shell, vesk_unit_menu_item_new (gum, UNIT_MORE));
    }

  // The menu must be attached before an item can be selected by its index.
  gtk_option_menu_set_menu (GTK_OPTION_MENU (gum), menu);
  g_signal_connect_after (menu, "selection_done",
                          G_CALLBACK (vesk_unit_menu_selection_done_callback), gum);
  gum->unit = unit;
  gtk_option_menu_set_history (GTK_OPTION_MENU (gum), guint (vesk_unit_menu_item_index (gum, unit)));

  return GTK_WIDGET (gum);
}

void
vesk_unit_menu_set_unit (VeskUnitMenu *gum, gint unit)
{
  vesk_return_if_fail (VESK_IS_UNIT_MENU (gum));
  // Pixels and percent are accepted if the menu offers them. A user unit needs no item yet, as one
  // is made below. On a failed check nothing changes.
  vesk_return_if_fail (((unit >= UNIT_PIXEL) && ((unit > UNIT_PIXEL) || gum->show_pixels) &&
                        (unit < vesk_unit_get_number_of_units ())) ||
                       ((unit == UNIT_PERCENT) && gum->show_percent));

  if (unit == gum->unit)
    return;

  if (is_user_unit (unit))
    {
      // The menu holds at most one user unit, found by the unit it carries
      // (counting items would miss it in a menu without "More...").
      GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (gum));
      // The list belongs to the caller and the items to the menu, so freeing the list leaves the
      // found pointers valid.
      GList *children = gtk_container_get_children (GTK_CONTAINER (menu));
      GtkWidget *previous = nullptr, *user_item = nullptr, *user_separator = nullptr;
      for (GList *l = children; l; l = l->next)
        {
          GtkWidget *item = GTK_WIDGET (l->data);
          if (!GTK_IS_SEPARATOR_MENU_ITEM (item) && is_user_unit (unit_of_item (item)))
            {
              user_item = item;
              // The separator directly before the user unit goes with it; otherwise each exchange
              // would leave one more behind and shift the items.
              user_separator = previous;
              break;
            }
          previous = item;
        }
      g_list_free (children);

      // An item that already carries this unit is kept. That matters when the user picks it,
      // because then its own activate handler is what called this function.
      if (!user_item || unit_of_item (user_item) != unit)
        {
          if (user_item)
            {
              gtk_widget_destroy (user_item);
              if (user_separator && GTK_IS_SEPARATOR_MENU_ITEM (user_separator))
                gtk_widget_destroy (user_separator);
            }
          // With pixels and percent shown, place is 3 + 5 = 8: the separator goes in at 7 and then
          // the unit at 8. Any "More..." and its separator move down.
          const gint place = length_unit_offset (gum) + 5;
          gtk_menu_shell_insert (GTK_MENU_SHELL (menu), separator_new (), place - 1);
          gtk_menu_shell_insert (GTK_MENU_SHELL (menu), vesk_unit_menu_item_new (gum, unit), place);
        }
    }

  gum->unit = unit;
  // Comes after the exchange, because the index of a user unit is valid once its item is in the
  // menu.
  gtk_option_menu_set_history (GTK_OPTION_MENU (gum), guint (vesk_unit_menu_item_index (gum, unit)));
}

gint
vesk_unit_menu_get_unit (VeskUnitMenu *gum)
{
  vesk_return_val_if_fail (VESK_IS_UNIT_MENU (gum), UNIT_INCH);
  return gum->unit;
}

// Ends the label at the last whole character: a cut may split one, and a
// user unit's texts come from a file.
static const gchar *
finish_label (gchar *buffer, gsize length)
{
  // length is at most 63, so the terminator fits. If validation fails, end points to the first
  // byte that is not part of a whole character, and the label is cut there.
  buffer[length] = '\0';
  const gchar *end = nullptr;
  if (!g_utf8_validate (buffer, -1, &end))
    buffer[end - buffer] = '\0';
  return buffer;
}

const gchar *
vesk_unit_menu_build_string (const gchar *format, gint unit)
{
  static gchar buffer[LABEL_SIZE];
  gsize length = 0;

  // Stops at 63 bytes, which leaves the last one for the terminator. A null format gives an empty
  // label.
  for (const gchar *p = format ? format : ""; *p && length < LABEL_SIZE - 1; p++)
    {
      if (*p != '%')
        {
          buffer[length++] = *p;
          continue;
        }
      switch (*++p)
        {
        // Returns at once, since the loop's own step would move p past the end of the format.
        case '\0':
          g_warning (_("unit-menu-format string ended within %%-sequence"));
          return finish_label (buffer, length);
        case '%':
          buffer[length++] = '%';
          break;
        case 'f':
          append_piece (buffer, &length, "%f", vesk_unit_get_factor (unit));
          break;
        case 'y':
          append_piece (buffer, &length, "%s", or_empty (vesk_unit_get_symbol (unit)));
          break;
        case 'a':
          append_piece (buffer, &length, "%s", or_empty (vesk_unit_get_abbreviation (unit)));
          break;
        case 's':
          append_piece (buffer, &length, "%s", or_empty (vesk_unit_get_singular (unit)));
          break;
        case 'p':
          append_piece (buffer, &length, "%s", or_empty (vesk_unit_get_plural (unit)));
          break;
        default:
          // The unknown sequence adds nothing to the label, and expansion goes on with the
          // character after it.
          g_warning (_("unit-menu-format contains unknown format sequence '%%%c'"), *p);
          break;
        }
    }
  return finish_label (buffer, length);
}
