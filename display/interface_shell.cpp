// The image window: the widget tree around a display's canvas, and the
// handlers that belong to the window itself.

#include "display/interface_shell.h"

#include "config/settings.h"
#include "display/disp_callbacks.h"
#include "display/menu_hooks.h"
#include "display/nav_window.h"
#include "display/qmask.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/context.h"
#include "model/veskimage.h"
#include "platform/intl.h"
#include "widgets/vesk_dnd.h"

// The quick-mask and navigation pictures; '.' is the window background.
static const char *const qmask_off_xpm[] = {
  "15 15 3 1", ". c None", "# c #000000", "o c #FFFFFF",
  "...............",
  ".#############.",
  ".#ooooooooooo#.",
  ".#ooooooooooo#.",
  ".#oo#######oo#.",
  ".#oo#.....#oo#.",
  ".#oo#.....#oo#.",
  ".#oo#.....#oo#.",
  ".#oo#.....#oo#.",
  ".#oo#.....#oo#.",
  ".#oo#######oo#.",
  ".#ooooooooooo#.",
  ".#ooooooooooo#.",
  ".#############.",
  "...............",
};

static const char *const qmask_on_xpm[] = {
  "11 11 3 1", ". c None", "# c #000000", "r c #FF0000",
  "###########",
  "#rrrrrrrrr#",
  "#rr#####rr#",
  "#r#.....#r#",
  "#r#.....#r#",
  "#r#.....#r#",
  "#r#.....#r#",
  "#r#.....#r#",
  "#rr#####rr#",
  "#rrrrrrrrr#",
  "###########",
};

static const char *const navbutton_xpm[] = {
  "12 12 2 1", ". c None", "# c #000000",
  ".....##.....",
  "....####....",
  ".....##.....",
  ".#...##...#.",
  "##...##...##",
  "############",
  "############",
  "##...##...##",
  ".#...##...#.",
  ".....##.....",
  "....####....",
  ".....##.....",
};

// The first three kinds are only taken from drags that began in this same program, while a color,
// with flags 0, may also come from other programs.
static const GtkTargetEntry shell_drop_targets[] = {
  { (gchar *) "VESK_LAYER", GTK_TARGET_SAME_APP, VESK_DND_TYPE_LAYER },
  { (gchar *) "VESK_CHANNEL", GTK_TARGET_SAME_APP, VESK_DND_TYPE_CHANNEL },
  { (gchar *) "VESK_LAYER_MASK", GTK_TARGET_SAME_APP, VESK_DND_TYPE_LAYER_MASK },
  { (gchar *) "application/x-color", 0, VESK_DND_TYPE_COLOR },
};

// Both are shared by the image windows and written only through menu_hooks.get_image_menu in
// vdisplay_shell_create. They stay null while no hook is set, so a display's popup can be null as
// well.
static GtkWidget *image_menu = nullptr;
static GtkAccelGroup *image_accel_group = nullptr;

// Needs a realized shell, because the pixmap takes its depth from shell->window. The transparent
// color is painted with the window's normal background and also left out by the mask. The image
// comes back floating, for the container it is put into to own.
static GtkWidget *
icon_from_xpm (GtkWidget *shell, const char *const *xpm)
{
  GtkStyle *style = gtk_widget_get_style (shell);
  GdkBitmap *mask = nullptr;
  GdkPixmap *pixmap = gdk_pixmap_create_from_xpm_d (shell->window, &mask,
                                                    &style->bg[GTK_STATE_NORMAL],
                                                    const_cast<gchar **> (xpm));
  GtkWidget *image = gtk_image_new_from_pixmap (pixmap, mask);
  // The image holds its own references to pixmap and mask, so the ones made here are given up.
  g_object_unref (pixmap);
  if (mask)
    g_object_unref (mask);
  return image;
}

// Adapts the color drop callback to the display's own handler; data is the display given to
// vesk_dnd_make_color_target.
static void
drop_color (GtkWidget *widget, guchar r, guchar g, guchar b, gpointer data)
{
  vdisplay_drop_color_or_pattern (widget, r, g, b, static_cast<VDisplay *> (data));
}

// Both factors sit in one number, destination in bits 8 to 15 and source in bits 0 to 7. A 500 x
// 300 image asked for at 4:1 on a 1280 x 1024 screen goes from 2000 to 1500 to 1000 pixels wide
// and comes back as 2:1, or 0x0201. A 3000 x 2000 image at 1:1 ends at 1:3, or 0x0103.
unsigned int
vdisplay_shell_fit_scale (unsigned int scale, int width, int height, int screen_width,
                          int screen_height)
{
  int dest = (scale >> 8) & 0xff;
  int src = scale & 0xff;
  // A zero in either byte counts as 1, which also keeps the division below from dividing by zero.
  if (dest < 1)
    dest = 1;
  if (src < 1)
    src = 1;
  // Each round changes one factor by one step, so the loop must end: at the latest at 1:255, even
  // when the image is still larger than the screen. The sizes are widened to long before they are
  // multiplied.
  while (long (width) * dest / src > screen_width || long (height) * dest / src > screen_height)
    {
      if (dest > 1)
        dest--;
      else if (src < 255)
        src++;
      else
        break;
    }
  return (unsigned int) (dest << 8) | (unsigned int) src;
}

// The order of the steps matters. The scale comes first because the canvas size follows from it,
// the shell is realized before the pictures are made, and the canvas window is only touched once
// it has been realized at the end.
void
vdisplay_shell_create (VDisplay *display, int width, int height, const char *title, int)
{
  // The fitted scale replaces the requested one in the display itself, so whatever reads
  // display->scale later agrees with the canvas size requested here.
  display->scale = int (vdisplay_shell_fit_scale (unsigned (display->scale), width, height,
                                                  gdk_screen_width (), gdk_screen_height ()));
  const int dest = (display->scale >> 8) & 0xff;
  const int src = display->scale & 0xff;
  // Multiplying before dividing keeps the precision: 3001 pixels at 1:3 give 1000, where dividing
  // 1 by 3 first would give 0.
  const int scaled_width = width * dest / src;
  const int scaled_height = height * dest / src;

  // The page size equals the upper bound in both directions, so at first there is no room to
  // scroll.
  display->hscroll_adjustment = GTK_ADJUSTMENT (gtk_adjustment_new (0, 0, width, 1, 1, width));
  display->vscroll_adjustment
    = GTK_ADJUSTMENT (gtk_adjustment_new (0, 0, height, 1, 1, height));
  // The display takes a reference of its own to each adjustment, so they stay valid apart from the
  // scrollbars that use them.
  g_object_ref_sink (display->hscroll_adjustment);
  g_object_ref_sink (display->vscroll_adjustment);

  GtkWidget *shell = gtk_window_new (GTK_WINDOW_TOPLEVEL);
  display->shell = shell;
  // This extra reference keeps the widget's memory valid after the window is destroyed, as long as
  // the display still points to it.
  g_object_ref (shell);
  gtk_window_set_title (GTK_WINDOW (shell), title);
  gtk_window_set_wmclass (GTK_WINDOW (shell), "image_window", "Vesk");
  gtk_window_set_resizable (GTK_WINDOW (shell), TRUE);
  // Lets code that holds only the widget find its display; the canvas carries the same key.
  g_object_set_data (G_OBJECT (shell), "user_data", display);
  // Motion is asked for on the shell too because the rulers listen to the shell's motion, not to
  // the canvas's.
  gtk_widget_set_events (shell, GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK
                                  | GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK
                                  | GDK_KEY_RELEASE_MASK);

  g_signal_connect (shell, "delete_event", G_CALLBACK (vdisplay_shell_delete), display);
  g_signal_connect (shell, "destroy", G_CALLBACK (vdisplay_shell_destroy), display);
  g_signal_connect (shell, "button_press_event", G_CALLBACK (vdisplay_shell_events), display);
  g_signal_connect (shell, "key_press_event", G_CALLBACK (vdisplay_shell_events), display);
  g_signal_connect (shell, "drag_drop", G_CALLBACK (vdisplay_drag_drop), display);
  // With these defaults GTK answers the motion, highlights the window and requests the data of a
  // drop; copying is the only action on offer.
  gtk_drag_dest_set (shell,
                     GtkDestDefaults (GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_HIGHLIGHT
                                      | GTK_DEST_DEFAULT_DROP),
                     shell_drop_targets, G_N_ELEMENTS (shell_drop_targets), GDK_ACTION_COPY);
  vesk_dnd_make_color_target (shell, drop_color, display);

  // The box stacks the table over the status row. The table holds the rulers and canvas at the top
  // left, the vertical scrollbar beside them, and a lower row across both columns with the
  // quick-mask buttons, the horizontal scrollbar and the navigation button.
  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_container_add (GTK_CONTAINER (shell), vbox);

  GtkWidget *table = gtk_table_new (2, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 1);
  gtk_table_set_row_spacing (GTK_TABLE (table), 0, 1);
  gtk_box_pack_start (GTK_BOX (vbox), table, TRUE, TRUE, 0);

  GtkWidget *table_inner = gtk_table_new (2, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table_inner), 0, 1);
  gtk_table_set_row_spacing (GTK_TABLE (table_inner), 0, 1);

  GtkWidget *table_lower = gtk_table_new (1, 4, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table_lower), 0, 1);

  display->origin = gtk_button_new ();
  // The origin, the scrollbars and the navigation box refuse the focus, so using them leaves the
  // keys with the canvas.
  gtk_widget_set_can_focus (display->origin, FALSE);
  gtk_widget_set_events (display->origin, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect (display->origin, "button_press_event",
                    G_CALLBACK (vdisplay_origin_button_press), display);
  GtkWidget *arrow = gtk_arrow_new (GTK_ARROW_RIGHT, GTK_SHADOW_OUT);
  gtk_container_set_border_width (GTK_CONTAINER (display->origin), 0);
  gtk_container_add (GTK_CONTAINER (display->origin), arrow);

  display->hruler = gtk_hruler_new ();
  gtk_widget_set_events (display->hruler, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  // The swapped connection calls the ruler class's own motion handler with the ruler as its
  // widget. The ruler's pointer mark therefore follows motion that the shell receives, not just
  // motion over the ruler.
  g_signal_connect_swapped (shell, "motion_notify_event",
                            G_CALLBACK (GTK_WIDGET_GET_CLASS (display->hruler)->motion_notify_event),
                            display->hruler);
  g_signal_connect (display->hruler, "button_press_event",
                    G_CALLBACK (vdisplay_hruler_button_press), display);

  display->vruler = gtk_vruler_new ();
  gtk_widget_set_events (display->vruler, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect_swapped (shell, "motion_notify_event",
                            G_CALLBACK (GTK_WIDGET_GET_CLASS (display->vruler)->motion_notify_event),
                            display->vruler);
  g_signal_connect (display->vruler, "button_press_event",
                    G_CALLBACK (vdisplay_vruler_button_press), display);

  // A box and an image have no window of their own to receive presses, so an event box goes around
  // them.
  GtkWidget *nav_ebox = gtk_event_box_new ();
  gtk_widget_set_can_focus (nav_ebox, FALSE);
  gtk_widget_set_events (nav_ebox, GDK_BUTTON_PRESS_MASK);
  g_signal_connect (nav_ebox, "button_press_event", G_CALLBACK (nav_popup_click_handler),
                    display);
  GtkWidget *nav_box = gtk_hbox_new (FALSE, 0);
  gtk_container_add (GTK_CONTAINER (nav_ebox), nav_box);

  // Each scrollbar works on the display's adjustment directly, so a change on either side shows on
  // the other.
  display->hsb = gtk_hscrollbar_new (display->hscroll_adjustment);
  gtk_widget_set_can_focus (display->hsb, FALSE);
  display->vsb = gtk_vscrollbar_new (display->vscroll_adjustment);
  gtk_widget_set_can_focus (display->vsb, FALSE);

  display->qmask_off_button = gtk_radio_button_new (nullptr);
  // Without the indicator a radio button looks like a plain toggle, with room for just the
  // picture.
  gtk_toggle_button_set_mode (GTK_TOGGLE_BUTTON (display->qmask_off_button), FALSE);
  gtk_widget_set_size_request (display->qmask_off_button, 15, 15);
  // Made from the first button, this one joins its group, so switching one on switches the other
  // off.
  display->qmask_on_button = gtk_radio_button_new_from_widget (
    GTK_RADIO_BUTTON (display->qmask_off_button));
  gtk_toggle_button_set_mode (GTK_TOGGLE_BUTTON (display->qmask_on_button), FALSE);
  gtk_widget_set_size_request (display->qmask_on_button, 15, 15);
  // Set before the "toggled" handlers are connected, so that building the window runs neither
  // qmask_activate nor qmask_deactivate.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (display->qmask_off_button), TRUE);
  g_signal_connect (display->qmask_off_button, "toggled", G_CALLBACK (qmask_deactivate),
                    display);
  g_signal_connect (display->qmask_off_button, "button_press_event",
                    G_CALLBACK (qmask_click_handler), display);
  g_signal_connect (display->qmask_on_button, "toggled", G_CALLBACK (qmask_activate), display);
  g_signal_connect (display->qmask_on_button, "button_press_event",
                    G_CALLBACK (qmask_click_handler), display);

  // Creates the shell's window without showing it yet; icon_from_xpm cannot make its pixmaps
  // before this.
  gtk_widget_realize (shell);
  gtk_container_add (GTK_CONTAINER (display->qmask_on_button),
                     icon_from_xpm (shell, qmask_on_xpm));
  gtk_container_add (GTK_CONTAINER (display->qmask_off_button),
                     icon_from_xpm (shell, qmask_off_xpm));
  gtk_box_pack_start (GTK_BOX (nav_box), icon_from_xpm (shell, navbutton_xpm), FALSE, FALSE, 0);

  display->canvas = gtk_drawing_area_new ();
  gtk_widget_set_size_request (display->canvas, scaled_width, scaled_height);
  // Painting and inverting outlines happen outside expose: no double
  // buffer, no background the window system would clear first.
  gtk_widget_set_double_buffered (display->canvas, FALSE);
  gtk_widget_set_app_paintable (display->canvas, TRUE);
  gtk_widget_set_events (display->canvas,
                         GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK
                           | GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON_PRESS_MASK
                           | GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK
                           | GDK_KEY_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK
                           | GDK_LEAVE_NOTIFY_MASK | GDK_STRUCTURE_MASK
                           | GDK_PROXIMITY_OUT_MASK);
  // Lets tablets and other extended input devices report to the canvas besides the core pointer.
  gtk_widget_set_extension_events (display->canvas, GDK_EXTENSION_EVENTS_ALL);
  gtk_widget_set_can_focus (display->canvas, TRUE);
  g_object_set_data (G_OBJECT (display->canvas), "user_data", display);
  // The handlers run in the order they are connected. The first makes this display current and
  // returns FALSE, so the second already finds the right display when it handles the same press.
  g_signal_connect (display->canvas, "event", G_CALLBACK (vdisplay_shell_events), display);
  g_signal_connect (display->canvas, "event", G_CALLBACK (vdisplay_canvas_events), nullptr);

  // Cells attached this way take up the extra room when the window grows; the rulers use it only
  // along their length.
  const auto both = GtkAttachOptions (GTK_EXPAND | GTK_SHRINK | GTK_FILL);
  gtk_table_attach (GTK_TABLE (table), table_inner, 0, 1, 0, 1, both, both, 0, 0);
  gtk_table_attach (GTK_TABLE (table), display->vsb, 1, 2, 0, 1, GTK_FILL, both, 0, 0);
  gtk_table_attach (GTK_TABLE (table), table_lower, 0, 2, 1, 2,
                    GtkAttachOptions (GTK_SHRINK | GTK_FILL), GTK_FILL, 0, 0);

  gtk_table_attach (GTK_TABLE (table_inner), display->origin, 0, 1, 0, 1, GTK_FILL, GTK_FILL,
                    0, 0);
  gtk_table_attach (GTK_TABLE (table_inner), display->hruler, 1, 2, 0, 1, both, GTK_FILL, 0, 0);
  gtk_table_attach (GTK_TABLE (table_inner), display->vruler, 0, 1, 1, 2, GTK_FILL, both, 0, 0);
  gtk_table_attach (GTK_TABLE (table_inner), display->canvas, 1, 2, 1, 2, both, both, 0, 0);

  gtk_table_attach (GTK_TABLE (table_lower), display->qmask_off_button, 0, 1, 0, 1,
                    GTK_SHRINK, both, 0, 0);
  gtk_table_attach (GTK_TABLE (table_lower), display->qmask_on_button, 1, 2, 0, 1,
                    GTK_SHRINK, both, 0, 0);
  // Only the scrollbar expands in this row, so the buttons around it keep their size.
  gtk_table_attach (GTK_TABLE (table_lower), display->hsb, 2, 3, 0, 1,
                    GtkAttachOptions (GTK_EXPAND | GTK_FILL), both, 0, 0);
  gtk_table_attach (GTK_TABLE (table_lower), nav_ebox, 3, 4, 0, 1, GTK_SHRINK, both, 0, 0);

  // Asked each time: the menus may have been made again.
  if (menu_hooks.get_image_menu)
    menu_hooks.get_image_menu (&image_menu, &image_accel_group);
  // Stays null without menus, which vdisplay_origin_button_press checks before it pops anything
  // up.
  display->popup = image_menu;
  if (image_accel_group)
    gtk_window_add_accel_group (GTK_WINDOW (shell), image_accel_group);

  display->status_area = gtk_hbox_new (FALSE, 2);
  // Size changes inside the status row are settled in the row itself instead of going up to the
  // window, so a changing text does not lay out the canvas again.
  gtk_container_set_resize_mode (GTK_CONTAINER (display->status_area), GTK_RESIZE_QUEUE);
  gtk_box_pack_start (GTK_BOX (vbox), display->status_area, FALSE, TRUE, 0);

  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_IN);
  gtk_box_pack_start (GTK_BOX (display->status_area), frame, FALSE, TRUE, 0);
  display->cursor_label = gtk_label_new (" ");
  gtk_container_add (GTK_CONTAINER (frame), display->cursor_label);
  // Realized first, so that the label's style and font are settled before its size is worked out.
  gtk_widget_realize (display->cursor_label);
  vdisplay_resize_cursor_label (display);

  display->statusbar = gtk_statusbar_new ();
  gtk_statusbar_set_has_resize_grip (GTK_STATUSBAR (display->statusbar), FALSE);
  // A request of one pixel keeps a long message from widening the window. The bar still gets the
  // remaining width because it is packed to expand, and -1 leaves its height natural.
  gtk_widget_set_size_request (display->statusbar, 1, -1);
  gtk_container_set_resize_mode (GTK_CONTAINER (display->statusbar), GTK_RESIZE_QUEUE);
  gtk_box_pack_start (GTK_BOX (display->status_area), display->statusbar, TRUE, TRUE, 0);
  vdisplay_status_push (display, vdisplay_status_context (display, "title"), title);

  display->progressbar = gtk_progress_bar_new ();
  gtk_widget_set_size_request (display->progressbar, 80, -1);
  gtk_box_pack_start (GTK_BOX (display->status_area), display->progressbar, FALSE, TRUE, 0);

  display->cancel_button = gtk_button_new_with_label (_("Cancel"));
  gtk_box_pack_start (GTK_BOX (display->status_area), display->cancel_button, FALSE, TRUE, 0);
  // The button stays greyed out until other code makes it sensitive.
  gtk_widget_set_sensitive (display->cancel_button, FALSE);

  // Everything is shown first and the unwanted parts hidden after; the other way round, show_all
  // would bring them back. The status row below follows the same order.
  gtk_widget_show_all (table);
  if (!show_rulers)
    {
      gtk_widget_hide (display->origin);
      gtk_widget_hide (display->hruler);
      gtk_widget_hide (display->vruler);
    }
  gtk_widget_show_all (display->status_area);
  if (!show_statusbar)
    gtk_widget_hide (display->status_area);
  gtk_widget_show (vbox);
  gtk_widget_show (shell);

  // The canvas needs a window before the next two calls. A native one of its own lets the null
  // background take effect, so the window system does not clear it before an expose.
  gtk_widget_realize (display->canvas);
  gdk_window_ensure_native (display->canvas->window);
  gdk_window_set_back_pixmap (display->canvas->window, nullptr, FALSE);
  // Key presses go to the canvas from the start.
  gtk_widget_grab_focus (display->canvas);
}

// Returning TRUE holds back GTK's default answer to the close box, which would destroy the window,
// and leaves the matter to vdisplay_close_window.
gint
vdisplay_shell_delete (GtkWidget *, GdkEvent *, gpointer data)
{
  vdisplay_close_window (static_cast<VDisplay *> (data), FALSE);
  return TRUE;
}

// Runs whichever way the window comes to be destroyed. The display is gone afterwards, so nothing
// may use the data pointer after this call.
gint
vdisplay_shell_destroy (GtkWidget *, gpointer data)
{
  vdisplay_remove_and_delete (static_cast<VDisplay *> (data));
  return FALSE;
}

// Connected to the canvas as well as the shell, so one press can pass here twice; the second pass
// just sets the same display again.
gint
vdisplay_shell_events (GtkWidget *, GdkEvent *event, VDisplay *display)
{
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_KEY_PRESS)
    vesk_context_set_display (vesk_context_get_user (), display);
  return FALSE;
}

gint
vdisplay_origin_button_press (GtkWidget *widget, GdkEventButton *event, gpointer data)
{
  auto *display = static_cast<VDisplay *> (data);
  if (event->button == 1 && display->popup)
    gtk_menu_popup (GTK_MENU (display->popup), nullptr, nullptr, nullptr, nullptr, 1,
                    event->time);
  // Keeps the button's own press handling from running, which would grab the pointer and show the
  // button pressed while the menu is up.
  g_signal_stop_emission_by_name (widget, "button_press_event");
  return FALSE;
}
