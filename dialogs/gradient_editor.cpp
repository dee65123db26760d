// The gradient editor window: the gradient list with its operations, the
// zoomable preview of the active gradient and the status line.  The control
// strip under the preview is in gradient_control.cpp.

#include "dialogs/gradient_editor.h"

#include "config/errors.h"
#include "config/settings.h"
#include "config/startup.h"
#include "config/vesk_check.h"
#include "dialogs/gradient_control.h"
#include "dialogs/gradient_select.h"
#include "platform/intl.h"
#include "resources/palette.h"
#include "widgets/button_row.h"
#include "widgets/query_box.h"
#include "widgets/widget_size.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Builds the editor window on first request and afterwards only shows, raises or hides it, so its
// state lives as long as the program. Button and list callbacks change gradient_list or
// active_gradient and then call editor_refresh, whose flag bits choose between recomputing the
// preview and redrawing the control strip. Zoom and scroll work through one adjustment, whose
// value and page size are the visible part of the gradient's 0 to 1 range. Recomputing the preview
// also redraws the active gradient's row here and in the selection dialogs. Rows of a list are
// gradient_list indices, so list and widgets must change together, and cached gradient or segment
// pointers must be cleared before their objects are freed.
GradientEditorWindow *gradient_editor = nullptr;

namespace {

// Grey levels of the checkerboard that shows through where a gradient is not opaque. A pixel is
// mixed as (colour - check) * alpha + check, so alpha 0 gives the plain check and alpha 1 the
// plain colour.
constexpr double CHECK_DARK = 1.0 / 3.0;
constexpr double CHECK_LIGHT = 2.0 / 3.0;

// Callers use the result without a null test, so this is for code that runs only after ed_build
// has stored the window.
GradientEditorWindow *ed ()
{
  return gradient_editor;
}

// Compares pointers and does not look inside grad, so a dialog can use it to test whether a
// gradient it remembered is still in the list. Null or a missing gradient gives -1.
int gradient_row (const Gradient *grad)
{
  auto it = std::find (gradient_list.begin (), gradient_list.end (), grad);
  return it == gradient_list.end () ? -1 : static_cast<int> (it - gradient_list.begin ());
}

// Expects c within 0 to 1 and truncates instead of rounding: 1.0 gives 255 and 0.5 gives 127.
guchar to_byte (double c)
{
  return static_cast<guchar> (c * 255.0);
}

// While it lives, the list's own selection handlers do nothing (they ask
// gradient_list_quiet): the program's changes to a list are not the user's
// picks.  Nested uses count.
constexpr const char *QUIET_KEY = "vesk-gradient-list-quiet";

// The depth is kept on the list widget itself, and absent data reads as 0. gradient_list_fill
// holds one guard while gradient_list_insert_row takes another, so the depth goes 1, 2, 1 for each
// row and reaches 0 when the fill returns. The widget must outlive the guard, and copying is
// forbidden because a copy would lower the depth twice.
class QuietList
{
public:
  explicit QuietList (GtkWidget *clist) : clist_ (clist) { add (1); }
  ~QuietList () { add (-1); }
  QuietList (const QuietList &) = delete;
  QuietList &operator= (const QuietList &) = delete;

private:
  void add (int n)
  {
    int depth = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (clist_), QUIET_KEY));
    g_object_set_data (G_OBJECT (clist_), QUIET_KEY, GINT_TO_POINTER (depth + n));
  }
  GtkWidget *clist_;
};

// Magnifying glasses with a plus or a minus, 24x24.
GdkPixbuf *zoom_picture (bool zoom_in)
{
  GdkPixbuf *pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, TRUE, 8, 24, 24);
  // Starts fully transparent, so only the pixels set by put are visible over the button's
  // background.
  gdk_pixbuf_fill (pixbuf, 0);
  guchar *pixels = gdk_pixbuf_get_pixels (pixbuf);
  // Rows of a pixbuf may be padded, so pixels are addressed through the rowstride and not through
  // 24 * 4.
  int stride = gdk_pixbuf_get_rowstride (pixbuf);
  auto put = [&] (int x, int y) {
    guchar *p = pixels + y * stride + x * 4;
    p[0] = p[1] = p[2] = 0;
    p[3] = 255;
  };
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++)
      {
        // The centre lies between pixels 9 and 10, which keeps the ring symmetrical and lets the
        // two-pixel bar and post sit exactly in its middle. The handle is a diagonal three pixels
        // wide running to the lower right.
        double d = std::hypot (x - 9.5, y - 9.5);
        bool ring = d >= 6.0 && d <= 8.0;
        bool handle = x >= 14 && x <= 22 && y >= 14 && y <= 22 && std::abs (x - y) <= 1;
        bool bar = y >= 9 && y <= 10 && x >= 6 && x <= 13;
        bool post = zoom_in && x >= 9 && x <= 10 && y >= 6 && y <= 13;
        if (ring || handle || bar || post)
          put (x, y);
      }
  return pixbuf;
}

GtkWidget *zoom_button (bool zoom_in, GCallback callback)
{
  GtkWidget *button = gtk_button_new ();
  GdkPixbuf *pixbuf = zoom_picture (zoom_in);
  gtk_container_add (GTK_CONTAINER (button), gtk_image_new_from_pixbuf (pixbuf));
  // The image holds its own reference, so the one from zoom_picture is dropped here.
  g_object_unref (pixbuf);
  g_signal_connect (button, "clicked", callback, nullptr);
  return button;
}

// Rows of the editor list: choosing one makes its gradient active.
void ed_list_item_update (GtkCList *clist, gint row, gint, GdkEventButton *, gpointer)
{
  // Selections made by the program arrive here too. Without the quiet test, filling or trimming
  // the list would change the active gradient halfway through the operation.
  if (gradient_list_quiet (GTK_WIDGET (clist)) || row < 0
      || row >= static_cast<int> (gradient_list.size ()))
    return;
  active_gradient = gradient_list[row];
  // 5 is 1 + 4: recompute the preview, and redraw the strip with its selection reset, since the
  // old selection belongs to the previous gradient's segments.
  editor_refresh (5);
}

// grad_set_active_by_name through the editor.
void ed_select_row_hook (int row)
{
  if (row < 0 || row >= static_cast<int> (gradient_list.size ()))
    return;
  // This selection is quiet, so ed_list_item_update does nothing and the gradient has to be made
  // active by hand below. The 0.5 centres the row in the view.
  gradient_list_select_row (ed ()->clist, row, 0.5f);
  active_gradient = gradient_list[row];
  editor_refresh (5);
}

void ed_set_modal (GtkWidget *dialog)
{
  // A dialog makes the whole editor insensitive and null makes it usable again. The dialogs
  // connect ed_modal_destroyed to "destroy", so OK, Cancel and the window manager's close all
  // release the editor by the same path.
  gtk_widget_set_sensitive (ed ()->shell, dialog == nullptr);
}

void ed_modal_destroyed (GtkWidget *, gpointer)
{
  ed_set_modal (nullptr);
}

// Inserts a newly made gradient everywhere and makes it active.
void ed_add_gradient (Gradient *grad)
{
  // The position chosen by grad_list_insert is reused for the widgets, which keeps their row
  // numbers equal to the list indices.
  int row = grad_list_insert (grad);
  gradient_list_insert_row (ed ()->gc, ed ()->clist, grad, row, TRUE);
  // Every list has the row before the refresh redraws the rows of the
  // active gradient.
  gradient_select_insert_row (row, grad);
  // Selecting the new row was quiet, so the active gradient is set explicitly before the refresh
  // reads it.
  active_gradient = grad;
  editor_refresh (5);
}

Gradient *ed_made_gradient (const char *name)
{
  // Returns a gradient that is not in any list yet; ed_add_gradient puts it there. If no user
  // filename can be built, the filename stays empty and new_file is FALSE.
  Gradient *grad = grad_new_gradient ();
  grad->name = name;
  grad->dirty = TRUE;
  grad->filename = build_user_filename (name, gradient_path);
  grad->new_file = !grad->filename.empty ();
  return grad;
}

void ed_new_gradient_callback (GtkWidget *, gpointer)
{
  GtkWidget *qbox = string_query_dialog (_("New gradient"), _("Enter a name for the new gradient"),
                                         "untitled", nullptr, nullptr,
                                         ed_do_new_gradient_callback, nullptr);
  gtk_widget_show (qbox);
}

void ed_copy_gradient_callback (GtkWidget *, gpointer)
{
  if (!active_gradient)
    return;
  gchar *initial = g_strdup_printf (_("%s copy"), active_gradient->name.c_str ());
  GtkWidget *qbox = string_query_dialog (_("Copy gradient"),
                                         _("Enter a name for the copied gradient"), initial,
                                         nullptr, nullptr, ed_do_copy_gradient_callback, nullptr);
  g_free (initial);
  gtk_widget_show (qbox);
}

void ed_rename_gradient_callback (GtkWidget *, gpointer)
{
  if (!active_gradient)
    return;
  // The gradient travels as callback data, so choosing another one in a selection dialog before OK
  // does not redirect the rename. The callback looks it up in the list again before touching it.
  GtkWidget *qbox = string_query_dialog (_("Rename gradient"),
                                         _("Enter a new name for the gradient"),
                                         active_gradient->name.c_str (), nullptr, nullptr,
                                         ed_do_rename_gradient_callback, active_gradient);
  gtk_widget_show (qbox);
}

// The dialog names the gradient that was active when it opened; a pick in
// a selection dialog meanwhile must not make it delete another one.
constexpr const char *DELETE_TARGET_KEY = "vesk-gradient-to-delete";

void ed_delete_confirm_callback (GtkWidget *, gpointer data)
{
  GtkWidget *dialog = GTK_WIDGET (data);
  Gradient *target = static_cast<Gradient *> (g_object_get_data (G_OBJECT (dialog),
                                                                  DELETE_TARGET_KEY));
  // The target may have left the list while the dialog was open, so it is looked up by pointer
  // first. The delete routine works on the active gradient, hence the switch just before the call.
  if (gradient_row (target) >= 0)
    {
      active_gradient = target;
      ed_do_delete_gradient_callback (nullptr, nullptr);
    }
  gtk_widget_destroy (dialog);
}

void ed_delete_cancel_callback (GtkWidget *, gpointer data)
{
  gtk_widget_destroy (GTK_WIDGET (data));
}

gboolean ed_destroy_on_delete (GtkWidget *widget, GdkEvent *, gpointer)
{
  gtk_widget_destroy (widget);
  // TRUE stops GTK's default handling of the close request, as the widget has already been
  // destroyed.
  return TRUE;
}

void ed_delete_gradient_callback (GtkWidget *, gpointer)
{
  // At least one gradient has to remain, because deletion picks a neighbour as the new active one.
  // ed_do_delete_gradient_callback repeats the test, since the count can change while the dialog
  // is open.
  if (num_gradients <= 1 || !active_gradient)
    return;
  GtkWidget *dialog = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (dialog), "delete_gradient", "Vesk");
  gtk_window_set_title (GTK_WINDOW (dialog), _("Delete gradient"));
  gtk_window_set_position (GTK_WINDOW (dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect (dialog, "delete_event", G_CALLBACK (ed_destroy_on_delete), nullptr);
  g_signal_connect (dialog, "destroy", G_CALLBACK (ed_modal_destroyed), nullptr);
  g_object_set_data (G_OBJECT (dialog), DELETE_TARGET_KEY, active_gradient);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 6);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (dialog)->vbox), vbox, TRUE, TRUE, 0);
  gchar *text = g_strdup_printf (_("Are you sure you want to delete\n"
                                   "\"%s\" from the list and from disk?"),
                                 active_gradient->name.c_str ());
  gtk_box_pack_start (GTK_BOX (vbox), gtk_label_new (text), TRUE, FALSE, 0);
  g_free (text);

  ButtonRowItem items[] = {
    { N_("Delete"), ed_delete_confirm_callback, dialog, nullptr },
    { N_("Cancel"), ed_delete_cancel_callback, dialog, nullptr },
  };
  make_button_row (dialog, items, G_N_ELEMENTS (items), 0);
  gtk_widget_show_all (vbox);
  gtk_widget_show (dialog);
  ed_set_modal (dialog);
}

constexpr const char *POV_SOURCE_KEY = "vesk-gradient-to-export";

void ed_save_pov (const Gradient *grad, const char *filename)
{
  if (!grad_save_pov (grad, filename))
    g_message (_("ed_do_save_pov_callback(): oops, could not open \"%s\""), filename);
}

// Exports the gradient that was active when the file selection opened.
void ed_pov_ok_callback (GtkWidget *, gpointer data)
{
  GtkWidget *filesel = GTK_WIDGET (data);
  Gradient *grad = static_cast<Gradient *> (g_object_get_data (G_OBJECT (filesel),
                                                                POV_SOURCE_KEY));
  // The returned string belongs to the file selection, so a private copy is taken and freed below.
  // A null name passes through g_strdup as null and is caught by the test.
  gchar *filename = g_strdup (gtk_file_selection_get_filename (GTK_FILE_SELECTION (filesel)));
  if (gradient_row (grad) >= 0 && filename)
    ed_save_pov (grad, filename);
  g_free (filename);
  gtk_widget_destroy (filesel);
}

void ed_pov_cancel_callback (GtkWidget *, gpointer data)
{
  gtk_widget_destroy (GTK_WIDGET (data));
}

void ed_save_pov_callback (GtkWidget *, gpointer)
{
  if (!active_gradient)
    return;
  GtkWidget *filesel = gtk_file_selection_new (_("Save as POV-Ray"));
  gtk_window_set_position (GTK_WINDOW (filesel), GTK_WIN_POS_MOUSE);
  GtkFileSelection *fs = GTK_FILE_SELECTION (filesel);
  g_signal_connect (fs->ok_button, "clicked", G_CALLBACK (ed_pov_ok_callback), filesel);
  g_signal_connect (fs->cancel_button, "clicked", G_CALLBACK (ed_pov_cancel_callback), filesel);
  g_signal_connect (filesel, "delete_event", G_CALLBACK (ed_destroy_on_delete), nullptr);
  g_signal_connect (filesel, "destroy", G_CALLBACK (ed_modal_destroyed), nullptr);
  g_object_set_data (G_OBJECT (filesel), POV_SOURCE_KEY, active_gradient);
  gtk_widget_show (filesel);
  ed_set_modal (filesel);
}

void ed_save_callback (GtkWidget *, gpointer)
{
  // The argument FALSE is passed on as it is; nothing in the window needs redrawing after a save.
  grad_save_dirty (FALSE);
}

void ed_refresh_callback (GtkWidget *, gpointer)
{
  GradientEditorWindow *e = ed ();
  // The lists are emptied before the gradients are freed, since their rows show pixmaps that
  // belong to those gradients.
  gradient_list_clear (e->clist);
  gradient_select_clear_all ();
  // Clearing the cached gradient forces a new row lookup in editor_preview_update, even if a
  // reloaded gradient happens to get the same address. The segment pointers and the drag mode are
  // cleared because grad_free_all would leave them dangling.
  e->row_gradient = nullptr;
  e->control_sel_l = e->control_sel_r = e->control_drag_segment = nullptr;
  e->control_drag_mode = 0;
  grad_free_all ();
  gradients_init (FALSE);
  // Gives -1 when the active gradient is not among the loaded ones; the list is then left without
  // a scroll.
  int row = gradient_list_fill (e->gc, e->clist, active_gradient);
  editor_refresh (5);
  if (row >= 0)
    gtk_clist_moveto (GTK_CLIST (e->clist), row, 0, 0.5, 0.0);
  gradient_select_refill_all ();
}

void ed_close_callback (GtkWidget *, gpointer)
{
  // Only hides the window. Widgets, zoom and selection survive for the next
  // grad_create_gradient_editor call.
  if (gtk_widget_get_visible (ed ()->shell))
    gtk_widget_hide (ed ()->shell);
}

gboolean ed_delete_event (GtkWidget *, GdkEvent *, gpointer)
{
  ed_close_callback (nullptr, nullptr);
  // TRUE keeps GTK from destroying the window, whose pointers in gradient_editor are still in use.
  return TRUE;
}

// The adjustment's steps follow its page.
void ed_set_steps (GtkAdjustment *adj)
{
  // An arrow click moves by a twentieth of the visible range and a trough click by three quarters
  // of it. At zoom 4 the page is 0.25, so the steps are 0.0125 and 0.1875.
  adj->step_increment = 0.05 * adj->page_size;
  adj->page_increment = 0.75 * adj->page_size;
}

void ed_zoom_all_callback (GtkWidget *, gpointer)
{
  GtkAdjustment *adj = ed ()->scroll_data;
  ed ()->zoom_factor = 1;
  adj->value = 0.0;
  adj->page_size = 1.0;
  ed_set_steps (adj);
  // The fields were written directly, so both signals must be sent by hand: "changed" lets the
  // scrollbar resize its slider, and "value_changed" runs ed_scrollbar_update, which redraws the
  // preview and strip.
  gtk_adjustment_changed (adj);
  gtk_adjustment_value_changed (adj);
}

void ed_zoom_in_callback (GtkWidget *, gpointer)
{
  GtkAdjustment *adj = ed ()->scroll_data;
  double old_page = adj->page_size;
  ed ()->zoom_factor++;
  adj->page_size = 1.0 / ed ()->zoom_factor;
  // Half of the lost width is added on the left, so the centre stays put. From zoom 1 to 2 the
  // page goes from 1.0 to 0.5 and the value from 0 to 0.25, showing 0.25 to 0.75. A range that
  // shrinks around its centre stays within 0 to 1.
  adj->value += 0.5 * (old_page - adj->page_size);
  ed_set_steps (adj);
  gtk_adjustment_changed (adj);
  gtk_adjustment_value_changed (adj);
}

void ed_zoom_out_callback (GtkWidget *, gpointer)
{
  GtkAdjustment *adj = ed ()->scroll_data;
  // Factor 1 already shows the whole gradient; going lower would divide by zero in the page size.
  if (ed ()->zoom_factor <= 1)
    return;
  double old_page = adj->page_size;
  ed ()->zoom_factor--;
  adj->page_size = 1.0 / ed ()->zoom_factor;
  // Widening around the centre can push the range past an end, so it is moved back. From zoom 3 to
  // 2 at value 0, the page grows from 0.333 to 0.5, the value becomes about -0.083 and is set to
  // 0.
  adj->value -= 0.5 * (adj->page_size - old_page);
  if (adj->value < 0.0)
    adj->value = 0.0;
  else if (adj->value + adj->page_size > 1.0)
    adj->value = 1.0 - adj->page_size;
  ed_set_steps (adj);
  gtk_adjustment_changed (adj);
  gtk_adjustment_value_changed (adj);
}

void ed_scrollbar_update (GtkAdjustment *adj, gpointer)
{
  gchar *text = g_strdup_printf (_("Zoom factor: %d:1    Displaying [%0.6f, %0.6f]"),
                                 ed ()->zoom_factor, adj->value, adj->value + adj->page_size);
  editor_set_status (text);
  g_free (text);
  // 3 is 1 + 2: the preview is recomputed and the strip redrawn, but the segment selection is
  // kept, since scrolling does not change the gradient.
  editor_refresh (3);
}

void ed_instant_update_toggled (GtkToggleButton *button, gpointer)
{
  // With the continuous policy the preview follows the slider while it is dragged. With the
  // delayed one "value_changed" comes only after the slider has rested or been released.
  ed ()->instant_update = gtk_toggle_button_get_active (button);
  gtk_range_set_update_policy (GTK_RANGE (ed ()->scrollbar),
                               ed ()->instant_update ? GTK_UPDATE_CONTINUOUS : GTK_UPDATE_DELAYED);
}

// The mouse wheel over the preview or the strip: half a page step.
gboolean ed_scroll_event (GtkWidget *, GdkEventScroll *event, gpointer)
{
  GtkAdjustment *adj = ed ()->scroll_data;
  double value = adj->value;
  if (event->direction == GDK_SCROLL_UP || event->direction == GDK_SCROLL_LEFT)
    value -= adj->page_increment / 2;
  else
    value += adj->page_increment / 2;
  // The highest value is one page short of the upper end, so the view cannot run past 1. At zoom 1
  // both limits are 0 and the wheel has no effect.
  value = std::clamp (value, adj->lower, adj->upper - adj->page_size);
  gtk_adjustment_set_value (adj, value);
  return TRUE;
}

// The pointer on the preview.
double ed_preview_pos (int x)
{
  GtkAdjustment *adj = ed ()->scroll_data;
  int width = ed ()->control->allocation.width;
  // Dividing by width - 1 makes the last pixel land exactly on the right edge of the view. With
  // width 257, page 0.5 and value 0.25, x = 128 gives 0.5. The strip's width serves because it
  // shares a box with the preview. During a drag x may lie outside the widget, and the result is
  // not clamped here.
  return width > 1 ? x * adj->page_size / (width - 1) + adj->value : adj->value;
}

void ed_preview_hint (int x)
{
  double pos = ed_preview_pos (x);
  double r, g, b, a;
  grad_get_color_at (pos, &r, &g, &b, &a);
  // The conversion overwrites its arguments, so it works on copies and the RGB values can still be
  // printed.
  double h = r, s = g, v = b;
  segment_rgb_to_hsv (&h, &s, &v);
  gchar *text = g_strdup_printf (_("Position: %0.6f    RGB (%0.3f, %0.3f, %0.3f)    "
                                   "HSV (%0.3f, %0.3f, %0.3f)    Opacity: %0.3f"),
                                 pos, r, g, b, h * 360.0, s, v, a);
  editor_set_status (text);
  g_free (text);
}

void ed_preview_pick (int x, guint state)
{
  double r, g, b, a;
  grad_get_color_at (ed_preview_pos (x), &r, &g, &b, &a);
  // The palette takes opaque byte colours, so the opacity at this position is not carried over.
  guchar br = to_byte (r), bg = to_byte (g), bb = to_byte (b);
  gchar *text;
  // The modifier is read on each pick, so pressing or releasing Control during a drag switches
  // between background and foreground.
  if (state & GDK_CONTROL_MASK)
    {
      palette_set_background (br, bg, bb);
      text = g_strdup_printf (_("Background color to RGB (%d, %d, %d) <-> (%0.3f, %0.3f, %0.3f)"),
                              br, bg, bb, r, g, b);
    }
  else
    {
      palette_set_foreground (br, bg, bb);
      text = g_strdup_printf (_("Foreground color set to RGB (%d, %d, %d) <-> "
                                "(%0.3f, %0.3f, %0.3f)"),
                              br, bg, bb, r, g, b);
    }
  editor_set_status (text);
  g_free (text);
}

// Sees the events of the preview before their specific signals. TRUE ends the handling, while
// FALSE lets it continue, which the expose event needs so that the preview widget still paints
// itself.
gboolean ed_preview_events (GtkWidget *widget, GdkEvent *event, gpointer)
{
  if (!active_gradient)
    return FALSE;
  GradientEditorWindow *e = ed ();
  switch (event->type)
    {
    case GDK_EXPOSE:
      // FALSE means the stored image is good enough; the colours are recomputed only if the widget
      // has changed size or has no rows yet.
      editor_preview_update (FALSE);
      return FALSE;
    case GDK_LEAVE_NOTIFY:
      editor_set_status ("");
      return FALSE;
    case GDK_MOTION_NOTIFY:
      {
        int x = static_cast<int> (event->motion.x);
        guint state = event->motion.state;
        // With motion hints the event only says that the pointer moved. Asking for the pointer
        // gives the current position and also lets the server send the next hint.
        if (event->motion.is_hint)
          {
            int y;
            GdkModifierType mask;
            gdk_window_get_pointer (widget->window, &x, &y, &mask);
            state = mask;
          }
        // The colour depends on x alone, so purely vertical movement is dropped without further
        // work.
        if (x == e->preview_last_x)
          return TRUE;
        e->preview_last_x = x;
        if (e->preview_button_down)
          ed_preview_pick (x, state);
        else
          ed_preview_hint (x);
        return TRUE;
      }
    case GDK_BUTTON_PRESS:
      {
        int x = static_cast<int> (event->button.x);
        e->preview_last_x = x;
        if (event->button.button == 1)
          {
            e->preview_button_down = TRUE;
            ed_preview_pick (x, event->button.state);
          }
        else if (event->button.button == 3)
          control_popup_menu (event->button.button, event->button.time);
        return TRUE;
      }
    case GDK_BUTTON_RELEASE:
      // The colour is picked once more at the release point, so the final choice matches where the
      // pointer was let go even if the last motion was missed.
      if (e->preview_button_down && event->button.button == 1)
        {
          e->preview_button_down = FALSE;
          int x = static_cast<int> (event->button.x);
          e->preview_last_x = x;
          ed_preview_pick (x, event->button.state);
        }
      return TRUE;
    default:
      // Wheel events end up here and go on to the "scroll_event" handler.
      return FALSE;
    }
}

GtkWidget *ops_button (GtkWidget *box, const char *label, GCallback callback)
{
  GtkWidget *button = gtk_button_new_with_label (label);
  g_signal_connect (button, "clicked", callback, nullptr);
  gtk_box_pack_start (GTK_BOX (box), button, FALSE, FALSE, 0);
  return button;
}

void ed_build (gboolean show)
{
  // With skip_data_files set, the gradients are loaded now, before the list further down is filled
  // from them.
  if (skip_data_files)
    gradients_init (FALSE);

  GradientEditorWindow *e = new GradientEditorWindow ();
  // Stored before any widget is made, because control_init and the callbacks reach the window
  // through this global.
  gradient_editor = e;
  e->zoom_factor = 1;
  e->instant_update = TRUE;
  e->row = -1;
  // No pixel column has this number, so the first motion event is not mistaken for a repeat.
  e->preview_last_x = -1;

  e->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (e->shell), "gradient_editor", "Vesk");
  gtk_window_set_title (GTK_WINDOW (e->shell), _("Gradient Editor"));
  g_signal_connect (e->shell, "delete_event", G_CALLBACK (ed_delete_event), nullptr);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (e->shell)->vbox), vbox, TRUE, TRUE, 0);

  // The list and its operations.
  GtkWidget *top = gtk_hbox_new (FALSE, 4);
  gtk_box_pack_start (GTK_BOX (vbox), top, TRUE, TRUE, 0);
  GtkWidget *scrolled = nullptr;
  e->clist = gradient_list_new (&scrolled);
  gtk_box_pack_start (GTK_BOX (top), scrolled, TRUE, TRUE, 0);
  g_signal_connect (e->clist, "select_row", G_CALLBACK (ed_list_item_update), nullptr);
  gdk_color_black (gdk_colormap_get_system (), &e->black);

  GtkWidget *ops_frame = gtk_frame_new (_("Gradient Ops"));
  gtk_box_pack_start (GTK_BOX (top), ops_frame, FALSE, FALSE, 0);
  GtkWidget *ops = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (ops), 4);
  gtk_container_add (GTK_CONTAINER (ops_frame), ops);
  ops_button (ops, _("New Gradient"), G_CALLBACK (ed_new_gradient_callback));
  ops_button (ops, _("Copy Gradient"), G_CALLBACK (ed_copy_gradient_callback));
  ops_button (ops, _("Delete Gradient"), G_CALLBACK (ed_delete_gradient_callback));
  ops_button (ops, _("Rename Gradient"), G_CALLBACK (ed_rename_gradient_callback));
  ops_button (ops, _("Save as POV-Ray"), G_CALLBACK (ed_save_pov_callback));

  // Zoom and scroll.
  GtkWidget *zoom_row = gtk_hbox_new (FALSE, 0);
  gtk_box_pack_start (GTK_BOX (vbox), zoom_row, FALSE, FALSE, 4);
  GtkWidget *zoom_all = gtk_button_new_with_label (_("Zoom all"));
  g_signal_connect (zoom_all, "clicked", G_CALLBACK (ed_zoom_all_callback), nullptr);
  gtk_box_pack_start (GTK_BOX (zoom_row), zoom_all, FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (zoom_row), zoom_button (true, G_CALLBACK (ed_zoom_in_callback)),
                      FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (zoom_row), zoom_button (false, G_CALLBACK (ed_zoom_out_callback)),
                      FALSE, FALSE, 0);
  // Starts with the whole range visible, at zoom 1. The steps 0.05 and 0.75 are what ed_set_steps
  // gives for a page of 1.0.
  e->scroll_data = GTK_ADJUSTMENT (gtk_adjustment_new (0.0, 0.0, 1.0, 0.05, 0.75, 1.0));
  g_signal_connect (e->scroll_data, "value_changed", G_CALLBACK (ed_scrollbar_update), nullptr);
  e->scrollbar = gtk_hscrollbar_new (e->scroll_data);
  gtk_range_set_update_policy (GTK_RANGE (e->scrollbar), GTK_UPDATE_CONTINUOUS);
  gtk_box_pack_start (GTK_BOX (zoom_row), e->scrollbar, TRUE, TRUE, 4);
  e->instant_update_button = gtk_check_button_new_with_label (_("Instant update"));
  // Set before the handler is connected, so no toggle callback runs here; the matching flag and
  // the scrollbar policy are set directly above.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (e->instant_update_button), TRUE);
  g_signal_connect (e->instant_update_button, "toggled", G_CALLBACK (ed_instant_update_toggled),
                    nullptr);
  gtk_box_pack_end (GTK_BOX (zoom_row), e->instant_update_button, FALSE, FALSE, 0);

  // The preview over the control strip.
  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_IN);
  gtk_box_pack_start (GTK_BOX (vbox), frame, TRUE, TRUE, 0);
  GtkWidget *pbox = gtk_vbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (frame), pbox);
  e->preview = gtk_preview_new (GTK_PREVIEW_COLOR);
  gtk_preview_set_dither (GTK_PREVIEW (e->preview), GDK_RGB_DITHER_MAX);
  gtk_preview_size (GTK_PREVIEW (e->preview), GRAD_PREVIEW_WIDTH, GRAD_PREVIEW_HEIGHT);
  gtk_preview_set_expand (GTK_PREVIEW (e->preview), TRUE);
  // The event mask has to be chosen before the widget is realized. The hint mask limits motion
  // events to one at a time, which keeps slow colour updates from queueing up behind the pointer.
  gtk_widget_set_events (e->preview, GDK_EXPOSURE_MASK | GDK_LEAVE_NOTIFY_MASK
                                       | GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK
                                       | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK
                                       | GDK_SCROLL_MASK);
  g_signal_connect (e->preview, "event", G_CALLBACK (ed_preview_events), nullptr);
  g_signal_connect (e->preview, "scroll_event", G_CALLBACK (ed_scroll_event), nullptr);
  gtk_box_pack_start (GTK_BOX (pbox), e->preview, TRUE, TRUE, 0);

  e->control = gtk_drawing_area_new ();
  gtk_widget_set_size_request (e->control, GRAD_PREVIEW_WIDTH, GRAD_CONTROL_HEIGHT);
  g_signal_connect (e->control, "scroll_event", G_CALLBACK (ed_scroll_event), nullptr);
  gtk_box_pack_start (GTK_BOX (pbox), e->control, FALSE, FALSE, 0);

  e->hint = gtk_label_new ("");
  gtk_misc_set_alignment (GTK_MISC (e->hint), 0.0, 0.5);
  gtk_box_pack_start (GTK_BOX (vbox), e->hint, FALSE, FALSE, 4);

  ButtonRowItem action_items[] = {
    { N_("Save"), ed_save_callback, nullptr, nullptr },
    { N_("Refresh"), ed_refresh_callback, nullptr, nullptr },
    { N_("Close"), ed_close_callback, nullptr, nullptr },
  };
  make_button_row (e->shell, action_items, G_N_ELEMENTS (action_items), 2);

  // Comes after the shell and the strip exist, since the strip's setup and the segment menu's keys
  // attach to them.
  control_init ();
  gtk_widget_show_all (vbox);

  // Realizing gives the shell an X window even when it is not to be shown, and the graphics
  // context needs that window. The context in turn must exist before the list is filled, as
  // gradient_list_draw_row leaves out the picture without one.
  gtk_widget_realize (e->shell);
  e->gc = gdk_gc_new (e->shell->window);
  gdk_gc_set_foreground (e->gc, &e->black);
  gradient_editor_select_row_hook = ed_select_row_hook;

  int row = gradient_list_fill (e->gc, e->clist, active_gradient);
  if (show)
    gtk_widget_show (e->shell);
  if (row >= 0)
    gtk_clist_moveto (GTK_CLIST (e->clist), row, 0, 0.5, 0.0);
  // If the window is not shown yet, the preview part returns early because the widget is unmapped,
  // and the first expose fills it in.
  editor_refresh (5);
}

} // namespace

void grad_create_gradient_editor (gboolean show)
{
  if (!gradient_editor)
    {
      ed_build (show);
      return;
    }
  // A request without show only makes sure the editor exists; a window that is already there keeps
  // its present visibility.
  if (!show)
    return;
  if (!gtk_widget_get_visible (gradient_editor->shell))
    {
      gtk_widget_show (gradient_editor->shell);
      // The preview is not recomputed while unmapped, so after a spell in hiding the active
      // gradient is set again by name to bring the list and preview up to date.
      if (active_gradient)
        grad_set_active_by_name (active_gradient->name.c_str ());
    }
  else
    gdk_window_raise (gradient_editor->shell->window);
}

void editor_refresh (int flags)
{
  // Lets callers ask for a refresh whether or not the editor has been opened. Bit 1 recomputes the
  // preview, bit 2 redraws the strip, and bit 4 redraws it with the selection reset and takes
  // precedence over bit 2.
  if (!gradient_editor)
    return;
  if (flags & 1)
    editor_preview_update (TRUE);
  if (flags & 4)
    control_update (TRUE);
  else if (flags & 2)
    control_update (FALSE);
}

void editor_set_status (const char *text)
{
  if (!gradient_editor)
    return;
  gtk_label_set_text (GTK_LABEL (gradient_editor->hint), text ? text : "");
  // The label draws in the dialog's own window; the preview and the strip
  // have windows of their own and are not drawn from here.
  if (gtk_widget_get_realized (gradient_editor->shell))
    gdk_window_process_updates (gradient_editor->shell->window, FALSE);
  // Sends the drawing requests out at once, so the text keeps up with the pointer while a drag
  // keeps the main loop busy.
  gdk_flush ();
}

void editor_preview_update (gboolean recompute)
{
  GradientEditorWindow *e = gradient_editor;
  // Does nothing while the preview is unmapped, so edits made with the window hidden do not reach
  // the image or the list rows from here.
  if (!e || !active_gradient || !gtk_widget_get_mapped (e->preview))
    return;
  int width = e->preview->allocation.width;
  int height = e->preview->allocation.height;
  if (width < 1 || height < 1)
    return;
  // The row buffers fit one exact width. A new size or a first call replaces them and forces a
  // recompute, whatever the caller asked for; g_free accepts the null pointers of the first call.
  if (width != e->preview_width || height != e->preview_height || !e->preview_rows[0])
    {
      g_free (e->preview_rows[0]);
      g_free (e->preview_rows[1]);
      e->preview_rows[0] = g_new (guchar, 3 * width);
      e->preview_rows[1] = g_new (guchar, 3 * width);
      e->preview_width = width;
      e->preview_height = height;
      recompute = TRUE;
    }
  if (!recompute)
    return;

  double left = e->scroll_data->value;
  double right = left + e->scroll_data->page_size;
  // The first column samples the left edge and the last one the right edge, the same mapping as
  // ed_preview_pos, so the colour reported under the pointer is the one drawn there.
  double step = width > 1 ? (right - left) / (width - 1) : 0.0;
  guchar *even = e->preview_rows[0], *odd = e->preview_rows[1];
  for (int x = 0; x < width; x++)
    {
      double c[4];
      grad_get_color_at (left + x * step, &c[0], &c[1], &c[2], &c[3]);
      // The checks are 8 pixels wide: columns 0 to 7 start dark, 8 to 15 light, and so on. The
      // second row buffer holds the opposite phase.
      double first = (x & 0x8) ? CHECK_LIGHT : CHECK_DARK;
      double second = (x & 0x8) ? CHECK_DARK : CHECK_LIGHT;
      for (int k = 0; k < 3; k++)
        {
          // White at opacity 0.25 over the dark check gives (1 - 1/3) * 0.25 + 1/3 = 0.5, stored
          // as 127.
          even[3 * x + k] = to_byte ((c[k] - first) * c[3] + first);
          odd[3 * x + k] = to_byte ((c[k] - second) * c[3] + second);
        }
    }
  // Two computed rows serve the whole height, switching every 8 lines to complete the
  // checkerboard.
  for (int y = 0; y < height; y++)
    gtk_preview_draw_row (GTK_PREVIEW (e->preview), (y & 0x8) ? odd : even, 0, y, width);
  // Drawing rows only fills the preview's buffer. The expose that follows calls this function with
  // FALSE, which returns before this point, so redrawing does not loop.
  gtk_widget_queue_draw (e->preview);

  // The row is looked up only when the active gradient changes, sparing a list search on each step
  // of a drag. Code that frees gradients must clear row_gradient, or a stale row could be drawn.
  if (e->row_gradient != active_gradient)
    {
      e->row_gradient = active_gradient;
      e->row = gradient_row (active_gradient);
    }
  // Each recompute also updates the small pictures, so edits to segments show up in the editor's
  // list and in the selection dialogs.
  if (e->row >= 0)
    {
      gradient_list_draw_row (e->gc, e->clist, active_gradient, e->row);
      gradient_select_gradient_changed (e->row, active_gradient);
    }
}

int gradient_list_fill (GdkGC *gc, GtkWidget *clist, Gradient *gradient)
{
  vesk_return_val_if_fail (GTK_IS_CLIST (clist), -1);
  // A null gradient stands for the active one. The return value is the selected row, or -1 if the
  // gradient is not in the list.
  if (!gradient)
    gradient = active_gradient;
  QuietList quiet (clist);
  // Freezing holds back repainting until all rows are in. It does not hold back the selection
  // signals, which is what the quiet guard is for.
  gtk_clist_freeze (GTK_CLIST (clist));
  gtk_clist_clear (GTK_CLIST (clist));
  int selected = -1;
  for (size_t i = 0; i < gradient_list.size (); i++)
    {
      int row = static_cast<int> (i);
      gradient_list_insert_row (gc, clist, gradient_list[i], row, FALSE);
      if (gradient_list[i] == gradient)
        selected = row;
    }
  // Selected once at the end, since rows inserted later could shift or disturb an earlier
  // selection.
  if (selected >= 0)
    gtk_clist_select_row (GTK_CLIST (clist), selected, -1);
  gtk_clist_thaw (GTK_CLIST (clist));
  return selected;
}

void gradient_list_insert_row (GdkGC *gc, GtkWidget *clist, Gradient *gradient, int row,
                               gboolean select)
{
  vesk_return_if_fail (GTK_IS_CLIST (clist) && gradient != NULL);
  // The picture is made on first use and belongs to the gradient, so the editor and the selection
  // dialogs share it. Depth -1 takes the depth of the given window, and the root window serves
  // when the editor has none yet.
  if (!gradient->pixmap)
    {
      GdkWindow *window = gradient_editor && gradient_editor->shell->window
                            ? gradient_editor->shell->window
                            : gdk_get_default_root_window ();
      gradient->pixmap = gdk_pixmap_new (window, GRAD_LIST_PREVIEW_WIDTH,
                                         GRAD_LIST_PREVIEW_HEIGHT, -1);
    }
  // A browse-mode list can select a row on its own when one is inserted, so the guard is needed
  // even without select.
  QuietList quiet (clist);
  // The first column starts as empty text and is replaced by the picture when the row is drawn.
  const gchar *texts[2] = { "", gradient->name.c_str () };
  gtk_clist_insert (GTK_CLIST (clist), row, const_cast<gchar **> (texts));
  gradient_list_draw_row (gc, clist, gradient, row);
  if (select)
    {
      gtk_clist_select_row (GTK_CLIST (clist), row, -1);
      gtk_clist_moveto (GTK_CLIST (clist), row, 0, 0.5, 0.0);
    }
}

void gradient_list_draw_row (GdkGC *gc, GtkWidget *clist, Gradient *gradient, int row)
{
  vesk_return_if_fail (GTK_IS_CLIST (clist) && gradient != NULL);
  if (row < 0 || row >= GTK_CLIST (clist)->rows)
    return;
  // Without a pixmap or a graphics context the picture is left out and only the name is brought up
  // to date.
  if (gradient->pixmap && gc)
    {
      guchar buffer[GRAD_LIST_PREVIEW_WIDTH * GRAD_LIST_PREVIEW_HEIGHT * 3];
      gradient_render_rgb (gradient, buffer, GRAD_LIST_PREVIEW_WIDTH, GRAD_LIST_PREVIEW_HEIGHT,
                           0.0, 1.0);
      gdk_draw_rgb_image (gradient->pixmap, gc, 0, 0, GRAD_LIST_PREVIEW_WIDTH,
                          GRAD_LIST_PREVIEW_HEIGHT, GDK_RGB_DITHER_MAX, buffer,
                          GRAD_LIST_PREVIEW_WIDTH * 3);
      // An outline drawn by GDK extends one pixel beyond the given width and height, hence the - 1
      // to keep the frame inside the pixmap.
      gdk_draw_rectangle (gradient->pixmap, gc, FALSE, 0, 0, GRAD_LIST_PREVIEW_WIDTH - 1,
                          GRAD_LIST_PREVIEW_HEIGHT - 1);
      // The pixmap may be the same one as before, but setting it again makes the list repaint the
      // cell with the new contents.
      gtk_clist_set_pixmap (GTK_CLIST (clist), row, 0, gradient->pixmap, nullptr);
    }
  gtk_clist_set_text (GTK_CLIST (clist), row, 1, gradient->name.c_str ());
}

gboolean gradient_list_quiet (GtkWidget *clist)
{
  // A list that has never been guarded has no data under the key, which reads as 0 and so as not
  // quiet.
  return GPOINTER_TO_INT (g_object_get_data (G_OBJECT (clist), QUIET_KEY)) > 0;
}

void gradient_list_select_row (GtkWidget *clist, int row, float align)
{
  vesk_return_if_fail (GTK_IS_CLIST (clist));
  // A row outside the list is ignored, so a -1 from a failed lookup can be passed on directly.
  // align runs from 0 for the top of the view to 1 for the bottom.
  if (row < 0 || row >= GTK_CLIST (clist)->rows)
    return;
  QuietList quiet (clist);
  gtk_clist_select_row (GTK_CLIST (clist), row, -1);
  gtk_clist_moveto (GTK_CLIST (clist), row, 0, align, 0.0);
}

void gradient_list_remove_row (GtkWidget *clist, int row)
{
  vesk_return_if_fail (GTK_IS_CLIST (clist));
  if (row < 0 || row >= GTK_CLIST (clist)->rows)
    return;
  // Removing the selected row makes a browse-mode list move the selection itself; the guard keeps
  // that from being taken for a pick. Callers select the row they want afterwards.
  QuietList quiet (clist);
  gtk_clist_remove (GTK_CLIST (clist), row);
}

void gradient_list_clear (GtkWidget *clist)
{
  vesk_return_if_fail (GTK_IS_CLIST (clist));
  QuietList quiet (clist);
  gtk_clist_clear (GTK_CLIST (clist));
}

// Returns the list and hands back its scrolled window, which is the widget to pack, as the list is
// already inside it.
GtkWidget *gradient_list_new (GtkWidget **scrolled)
{
  const gchar *titles[2] = { _("Gradient"), _("Name") };
  GtkWidget *clist = gtk_clist_new_with_titles (2, const_cast<gchar **> (titles));
  gtk_clist_set_shadow_type (GTK_CLIST (clist), GTK_SHADOW_IN);
  // Browse mode keeps one row selected: a click on the selected row does not clear it, which fits
  // an editor that works on one active gradient.
  gtk_clist_set_selection_mode (GTK_CLIST (clist), GTK_SELECTION_BROWSE);
  gtk_clist_set_row_height (GTK_CLIST (clist), 18);
  // The preview column is as wide as its title too.
  gtk_clist_set_column_width (GTK_CLIST (clist), 0,
                              MAX (52, gtk_clist_optimal_column_width (GTK_CLIST (clist), 0)));
  gtk_clist_column_titles_passive (GTK_CLIST (clist));
  *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (*scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_ALWAYS);
  gtk_container_add (GTK_CONTAINER (*scrolled), clist);
  widget_size_fit_list (*scrolled, GTK_CLIST (clist), { 1 });
  return clist;
}

// Fills the buffer with RGB bytes without padding between rows, so it must hold 3 * width * height
// bytes. left and right are gradient positions, both included when width is above 1. It works on
// the given gradient, active or not.
void gradient_render_rgb (Gradient *gradient, guchar *buffer, int width, int height,
                          double left, double right)
{
  vesk_return_if_fail (gradient != NULL && buffer != NULL);
  if (width < 1 || height < 1)
    return;
  // One row of each check phase, then the rows copied from them.
  std::vector<guchar> rows (static_cast<size_t> (width) * 6);
  guchar *dark_first = rows.data (), *light_first = rows.data () + 3 * width;
  double step = width > 1 ? (right - left) / (width - 1) : 0.0;
  for (int x = 0; x < width; x++)
    {
      double c[4];
      grad_get_gradient_color_at (gradient, left + x * step, &c[0], &c[1], &c[2], &c[3]);
      // The checks are 4 pixels here, half the size of those in the large preview, to suit the
      // small pictures.
      double first = (x & 0x4) ? CHECK_LIGHT : CHECK_DARK;
      double second = (x & 0x4) ? CHECK_DARK : CHECK_LIGHT;
      for (int k = 0; k < 3; k++)
        {
          dark_first[3 * x + k] = to_byte ((c[k] - first) * c[3] + first);
          light_first[3 * x + k] = to_byte ((c[k] - second) * c[3] + second);
        }
    }
  for (int y = 0; y < height; y++)
    std::memcpy (buffer + static_cast<size_t> (y) * 3 * width, (y & 0x4) ? light_first : dark_first,
                 3 * static_cast<size_t> (width));
}

void editor_foreground_rgba (double *r, double *g, double *b, double *a)
{
  // The palette has no opacity, so the foreground is reported as fully opaque, with bytes scaled
  // so that 255 becomes 1.0.
  guchar fr, fg, fb;
  palette_get_foreground (&fr, &fg, &fb);
  *r = fr / 255.0;
  *g = fg / 255.0;
  *b = fb / 255.0;
  *a = 1.0;
}

void ed_do_new_gradient_callback (GtkWidget *, gpointer, gpointer value)
{
  // The name is owned by this callback and freed at the end, also when there is no editor to add
  // the gradient to.
  char *name = static_cast<char *> (value);
  if (!name)
    {
      g_message (_("ed_do_new_gradient_callback(): oops, received NULL in call_data"));
      return;
    }
  if (gradient_editor)
    ed_add_gradient (ed_made_gradient (name));
  g_free (name);
}

void ed_do_copy_gradient_callback (GtkWidget *, gpointer, gpointer value)
{
  char *name = static_cast<char *> (value);
  if (!name)
    {
      g_message (_("ed_do_copy_gradient_callback(): oops, received NULL in call_data"));
      return;
    }
  if (gradient_editor && active_gradient)
    {
      Gradient *grad = ed_made_gradient (name);
      // A new gradient comes with segments of its own, which are freed before the copied chain
      // takes their place. The copy runs from the first to the last segment, so later edits to
      // either gradient leave the other alone.
      seg_free_segments (grad->segments);
      grad->segments = gradient_segments_copy (
        { active_gradient->segments, seg_last_in_chain (active_gradient->segments) });
      ed_add_gradient (grad);
    }
  g_free (name);
}

void ed_do_rename_gradient_callback (GtkWidget *, gpointer data, gpointer value)
{
  char *name = static_cast<char *> (value);
  if (!name)
    {
      g_message (_("ed_do_rename_gradient_callback(): oops, received NULL in call_data"));
      return;
    }
  Gradient *grad = static_cast<Gradient *> (data);
  // The data pointer dates from when the dialog opened, so it is checked against the list before
  // it is dereferenced.
  int row = gradient_row (grad);
  if (row < 0)
    {
      g_message (_("ed_do_rename_gradient_callback(): oops, can't find gradient to rename"));
      g_free (name);
      return;
    }

  // The gradient is written under its new name before its old file goes,
  // so a failed write loses nothing.
  Gradient old_file;
  // Carries just the old filename and new_file flag, which would otherwise be lost when the
  // gradient's own fields are overwritten below.
  old_file.filename = grad->filename;
  old_file.new_file = grad->new_file;
  grad->name = name;
  grad->dirty = TRUE;
  grad->filename = build_user_filename (name, gradient_path);
  grad->new_file = !grad->filename.empty ();
  // An empty filename is passed as null. If the save reports failure the old file stays on disk,
  // while the gradient keeps its new name in memory.
  if (grad_save_gradient (grad, grad->filename.empty () ? nullptr : grad->filename.c_str ()))
    grad_remove_file (&old_file);
  g_free (name);

  if (gradient_editor)
    {
      // Written directly because the refresh redraws only the active gradient's row, and the
      // renamed one need not be active.
      gtk_clist_set_text (GTK_CLIST (gradient_editor->clist), row, 1, grad->name.c_str ());
      editor_refresh (5);
    }
  gradient_select_rename_row (row, grad);
}

void ed_do_delete_gradient_callback (GtkWidget *, gpointer)
{
  if (!gradient_editor || num_gradients <= 1 || !active_gradient)
    return;
  Gradient *grad = active_gradient;
  int row = gradient_row (grad);
  if (row < 0)
    vesk_fatal_error (_("ed_do_delete_gradient_callback(): Could not find gradient to delete!"));
  // The next gradient moves up into the freed position, except when the last one goes. With five
  // gradients, deleting row 1 selects row 1 again, while deleting row 4 selects row 3.
  int new_row = row == static_cast<int> (gradient_list.size ()) - 1 ? row - 1 : row;

  GradientEditorWindow *e = gradient_editor;
  grad_list_remove (grad);
  // Needs the gradient's filename, so it comes before the gradient is freed.
  grad_remove_file (grad);
  // Both the cached row and the strip's segment pointers refer to the gradient about to be freed,
  // so they are cleared first.
  e->row_gradient = nullptr;
  e->control_sel_l = e->control_sel_r = e->control_drag_segment = nullptr;
  // The row goes before the gradient because it shows the gradient's pixmap. The removal is quiet,
  // so no callback refreshes the editor while active_gradient still points to the deleted one.
  gradient_list_remove_row (e->clist, row);
  grad_free_gradient (grad);

  // Has to follow the free directly, before anything reads active_gradient; new_row was worked out
  // for the list as it is after the removal.
  active_gradient = gradient_list[new_row];
  gradient_list_select_row (e->clist, new_row, 0.5f);
  editor_refresh (5);
  gradient_select_remove_row (row);
}

void ed_do_save_pov_callback (const char *filename)
{
  // Exports whichever gradient is active at the time of the call, unlike the file selection, which
  // remembers its own. A null filename is ignored.
  if (active_gradient && filename)
    ed_save_pov (active_gradient, filename);
}
