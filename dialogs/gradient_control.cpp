// The gradient editor's control strip: handles of the active gradient's
// segments, their selection and dragging, and the right-click segment menu
// with its colour, split and replicate dialogs.  The segment operations
// themselves are in gradient_segments.cpp.

#include "dialogs/gradient_control.h"

#include "config/errors.h"
#include "config/vesk_check.h"
#include "platform/intl.h"
#include "widgets/button_row.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Together these give a swatch buffer of 24 * 16 * 3 = 1152 bytes. set_swatch and
// control_render_swatch both rely on that size and on rows without padding.
constexpr int SWATCH_WIDTH = 24;
constexpr int SWATCH_HEIGHT = 16;
// A colour dialog without instant update applies its colour after this
// pause in the changes.
constexpr guint COLOR_DIALOG_DELAY = 250;

// Each row is red, green, blue and alpha; the fourth entry is black with zero opacity.
// control_init copies the table into the editor, because the "Save to" entries overwrite the
// editor's colours while these starting values stay constant.
constexpr double initial_saved_colors[GRAD_NUM_SAVED_COLORS][4] = {
  { 0.0, 0.0, 0.0, 1.0 }, { 0.5, 0.5, 0.5, 1.0 }, { 1.0, 1.0, 1.0, 1.0 }, { 0.0, 0.0, 0.0, 0.0 },
  { 1.0, 0.0, 0.0, 1.0 }, { 1.0, 1.0, 0.0, 1.0 }, { 0.0, 1.0, 0.0, 1.0 }, { 0.0, 1.0, 1.0, 1.0 },
  { 0.0, 0.0, 1.0, 1.0 }, { 1.0, 0.0, 1.0, 1.0 },
};

GradientEditorWindow *ed ()
{
  return gradient_editor;
}

// The selection as a pair of pointers, by value. Operations that may replace segments get the
// address of such a copy, and the caller must hand the result to set_selection; otherwise the
// editor could keep pointing at segments that are no longer in the chain.
SegmentSelection selection ()
{
  return { ed ()->control_sel_l, ed ()->control_sel_r };
}

void set_selection (SegmentSelection sel)
{
  ed ()->control_sel_l = sel.left;
  ed ()->control_sel_r = sel.right;
}

bool single_selected ()
{
  return ed ()->control_sel_l == ed ()->control_sel_r;
}

// True when the first selected segment has no predecessor and the last one no successor. Both
// pointers are tested before they are followed, so an empty selection gives false.
bool whole_gradient_selected ()
{
  return ed ()->control_sel_l && !ed ()->control_sel_l->prev && ed ()->control_sel_r
         && !ed ()->control_sel_r->next;
}

// The width used to convert between pixels and gradient positions. control_pos_from_x and
// control_x_from_pos must both use it, or clicks would miss the handles that are drawn.
int strip_width ()
{
  return ed ()->control->allocation.width;
}

void left_color (const GradSegment *seg, double rgba[4])
{
  rgba[0] = seg->r0;
  rgba[1] = seg->g0;
  rgba[2] = seg->b0;
  rgba[3] = seg->a0;
}

void right_color (const GradSegment *seg, double rgba[4])
{
  rgba[0] = seg->r1;
  rgba[1] = seg->g1;
  rgba[2] = seg->b1;
  rgba[3] = seg->a1;
}

// ---------------------------------------------------------------------------
// Drawing.

void draw_handle (GdkDrawable *drawable, GdkGC *outline, GdkGC *fill, int x, int height)
{
  // Row i is filled from x - i/2 to x + i/2, giving a triangle with its tip at the top: one pixel
  // in row 0, five pixels in row 5. control_point_in_handle uses the same half width, so a change
  // of shape has to be made in both places.
  for (int i = 0; i < height; i++)
    gdk_draw_line (drawable, fill, x - i / 2, i, x + i / 2, i);
  // The half width of the bottom row, so that the outline ends where the fill does. With a height
  // of 14, for instance, the last row is 13 and both 13 / 2 and this value give 6.
  int half = (height - 1) / 2;
  gdk_draw_line (drawable, outline, x, 0, x - half, height - 1);
  gdk_draw_line (drawable, outline, x, 0, x + half, height - 1);
  gdk_draw_line (drawable, outline, x - half, height - 1, x + half, height - 1);
}

// An endpoint handle belongs to the left edge of its segment. The gradient's right end has no
// segment to its right, so it is named by a null seg and placed at last->right. A midpoint handle
// needs a real segment.
void draw_handle_of (GdkDrawable *drawable, GtkStyle *style, GradSegment *seg, int kind,
                     GradSegment *last)
{
  if (kind == GRAD_HANDLE_ENDPOINT)
    draw_handle (drawable, style->black_gc, style->black_gc,
                 control_x_from_pos (seg ? seg->left : last->right), GRAD_CONTROL_HEIGHT);
  else
    draw_handle (drawable, style->black_gc, style->bg_gc[GTK_STATE_PRELIGHT],
                 control_x_from_pos (seg->middle), GRAD_CONTROL_HEIGHT);
}

// Paints from back to front: background, the selected range, the handles, and finally the handle
// nearest the pointer. The handles overlap when segments are narrow, so this order decides which
// of them stays visible.
void control_draw (GdkDrawable *drawable, int width)
{
  GradientEditorWindow *e = ed ();
  GtkStyle *style = e->control->style;
  gdk_draw_rectangle (drawable, style->bg_gc[GTK_STATE_NORMAL], TRUE, 0, 0, width,
                      GRAD_CONTROL_HEIGHT);
  if (e->control_sel_l && e->control_sel_r)
    {
      int x0 = control_x_from_pos (e->control_sel_l->left);
      int x1 = control_x_from_pos (e->control_sel_r->right);
      // The extra pixel includes the column of the right edge itself: edges at 10 and 50 cover 41
      // pixels.
      gdk_draw_rectangle (drawable, style->dark_gc[GTK_STATE_NORMAL], TRUE, x0, 0, x1 - x0 + 1,
                          GRAD_CONTROL_HEIGHT);
    }
  // Drawing one left edge per segment leaves out the right end of the chain, which is added after
  // the loop. Three segments thus show four endpoints and three midpoints. An empty chain gives a
  // null last and draws no handles.
  GradSegment *last = seg_last_in_chain (active_gradient->segments);
  for (GradSegment *seg = active_gradient->segments; seg; seg = seg->next)
    {
      draw_handle_of (drawable, style, seg, GRAD_HANDLE_ENDPOINT, last);
      draw_handle_of (drawable, style, seg, GRAD_HANDLE_MIDPOINT, last);
    }
  if (last)
    draw_handle_of (drawable, style, nullptr, GRAD_HANDLE_ENDPOINT, last);

  // The handle nearest the pointer on top, so that it is the one seen.
  double pos = std::clamp (control_pos_from_x (e->control_last_x), 0.0, 1.0);
  GradSegment *seg = nullptr;
  int kind = 0;
  control_closest_handle (active_gradient, pos, &seg, &kind);
  // A null segment is a valid answer for an endpoint, where it means the right end, but not for a
  // midpoint, since draw_handle_of would read seg->middle.
  if (kind == GRAD_HANDLE_ENDPOINT || (kind == GRAD_HANDLE_MIDPOINT && seg))
    draw_handle_of (drawable, style, seg, kind, last);
}

// ---------------------------------------------------------------------------
// Pointer events on the strip.

void control_release_grab (guint32 time)
{
  if (gdk_pointer_is_grabbed ())
    gdk_pointer_ungrab (time);
}

// Runs the life of a drag. A press sets control_drag_mode through control_button_press: 1 for an
// inner endpoint, 2 for a midpoint, 3 for the body of a segment. Motion then moves things through
// control_motion, and the release either treats a short press as a click or finishes the drag, and
// returns the mode to 0. Returning TRUE keeps GTK from handling the event further.
gboolean control_events (GtkWidget *widget, GdkEvent *event, gpointer)
{
  GradientEditorWindow *e = ed ();
  if (!active_gradient)
    return FALSE;
  switch (event->type)
    {
    case GDK_EXPOSE:
      control_update (FALSE);
      return TRUE;
    case GDK_LEAVE_NOTIFY:
      editor_set_status ("");
      return FALSE;
    case GDK_MOTION_NOTIFY:
      {
        int x = static_cast<int> (event->motion.x);
        int y = static_cast<int> (event->motion.y);
        // With motion hints GDK sends one event and then waits until the pointer is queried. This
        // call therefore fetches the current position and also asks for the next event; without it
        // a drag would stall.
        if (event->motion.is_hint)
          {
            GdkModifierType mask;
            gdk_window_get_pointer (widget->window, &x, &y, &mask);
          }
        // A press stores its column in the same field, so a drag does not start moving anything
        // until the pointer has left that column.
        if (x == e->control_last_x)
          return TRUE;
        e->control_last_x = x;
        if (e->control_drag_mode != 0)
          {
            // Motion shortly after the press is ignored, so that a slightly shaky click still
            // selects and does not shift a handle. The times are unsigned, so their difference
            // stays right when the millisecond counter wraps round.
            if (event->motion.time - e->control_click_time >= GRAD_CLICK_TIME)
              control_motion (x);
          }
        else
          {
            control_update (FALSE);
            control_do_hint (x, y);
          }
        return TRUE;
      }
    case GDK_BUTTON_PRESS:
      {
        // Another button pressed during a drag must not replace the dragged segment or restart the
        // click time.
        if (e->control_drag_mode != 0)
          return TRUE;
        int x = static_cast<int> (event->button.x);
        e->control_last_x = x;
        e->control_click_time = event->button.time;
        if (event->button.button == 3)
          {
            // The menu is opened from here so that it gets the time of the event;
            // control_button_press can pass just GDK_CURRENT_TIME. No drag mode is set on this
            // path.
            control_popup_menu (event->button.button, event->button.time);
            return TRUE;
          }
        control_button_press (x, static_cast<int> (event->button.y), event->button.button,
                              event->button.state);
        // The pointer is grabbed just for presses that began a drag, so that the motion and the
        // release still arrive when the pointer leaves the strip. Presses that merely selected
        // something or scrolled need no grab.
        if (e->control_drag_mode != 0 && widget->window)
          gdk_pointer_grab (widget->window, FALSE,
                            GdkEventMask (GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK
                                          | GDK_BUTTON_RELEASE_MASK),
                            nullptr, nullptr, event->button.time);
        return TRUE;
      }
    case GDK_BUTTON_RELEASE:
      {
        editor_set_status ("");
        if (e->control_drag_mode == 0)
          return TRUE;
        control_release_grab (event->button.time);
        int x = static_cast<int> (event->button.x);
        if (event->button.time - e->control_click_time < GRAD_CLICK_TIME)
          {
            // A short press in mode 1 changes no selection, because an inner endpoint lies between
            // two segments and names neither.
            if (e->control_drag_mode == 2 || e->control_drag_mode == 3)
              {
                // Shift is looked at for mode 3 alone: a shifted press on a midpoint has already
                // extended the selection in control_button_press and started no drag.
                if (e->control_drag_mode == 3 && (event->button.state & GDK_SHIFT_MASK))
                  control_extend_selection (e->control_drag_segment, control_pos_from_x (x));
                else
                  control_select_single (e->control_drag_segment);
                control_update (FALSE);
              }
          }
        else
          editor_refresh (1);
        // Reset after the branches above, which still read the mode. While it is not 0, further
        // presses are ignored and motion counts as dragging.
        e->control_drag_mode = 0;
        e->control_compress = FALSE;
        control_do_hint (x, static_cast<int> (event->button.y));
        return TRUE;
      }
    default:
      return FALSE;
    }
}

// ---------------------------------------------------------------------------
// The segment menu's actions.

void menu_changed ()
{
  // Used after actions that alter colours or segment types and leave the chain and the selection
  // as they were.
  editor_refresh (1);
}

// Used after actions that rearrange the chain or move its handles. The remembered last_visited
// segment may no longer be part of the chain, so it is dropped before the refresh can look
// anything up through it.
void menu_changed_selection ()
{
  active_gradient->last_visited = nullptr;
  editor_refresh (3);
}

void load_left_from (const double rgba[4])
{
  gradient_segments_load_left (active_gradient, selection (), rgba);
  menu_changed ();
}

void load_right_from (const double rgba[4])
{
  gradient_segments_load_right (active_gradient, selection (), rgba);
  menu_changed ();
}

void on_left_color (GtkWidget *, gpointer)
{
  control_open_color_dialog (0);
}

void on_right_color (GtkWidget *, gpointer)
{
  control_open_color_dialog (1);
}

enum SegmentEnd { LEFT_END, RIGHT_END };
enum LoadSource { FROM_NEIGHBOR, FROM_OTHER_END, FROM_FOREGROUND };

// One end of the selection takes the colour of the source its menu item names.
template <SegmentEnd end, LoadSource source>
void on_load_color (GtkWidget *, gpointer)
{
  // Each menu item has its own instance of this template, so the choice is made at compile time
  // and the handler needs no user data. Taking the other end crosses the whole selection: if it
  // runs from red to blue, the left end takes blue from the right edge of the last selected
  // segment.
  double c[4];
  if constexpr (source == FROM_FOREGROUND)
    editor_foreground_rgba (&c[0], &c[1], &c[2], &c[3]);
  else if constexpr (source == FROM_NEIGHBOR && end == LEFT_END)
    gradient_segments_left_neighbor_color (active_gradient, selection (), c);
  else if constexpr (source == FROM_NEIGHBOR)
    gradient_segments_right_neighbor_color (active_gradient, selection (), c);
  else if constexpr (end == LEFT_END)
    right_color (ed ()->control_sel_r, c);
  else
    left_color (ed ()->control_sel_l, c);
  if constexpr (end == LEFT_END)
    load_left_from (c);
  else
    load_right_from (c);
}

// Saved-colour entries carry their index and kind: 0 load left, 1 save
// left, 2 load right, 3 save right.
void on_saved_color (GtkWidget *item, gpointer data)
{
  int index = GPOINTER_TO_INT (data);
  int kind = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (item), "saved-kind"));
  // This points into the editor's own table, so the two save cases write the colour straight into
  // it. They leave the gradient alone and need no refresh; the swatches and labels follow at the
  // next control_menu_update.
  double *saved = ed ()->saved_colors[index];
  switch (kind)
    {
    case 0:
      load_left_from (saved);
      break;
    case 1:
      left_color (ed ()->control_sel_l, saved);
      break;
    case 2:
      load_right_from (saved);
      break;
    default:
      right_color (ed ()->control_sel_r, saved);
      break;
    }
}

void on_blending (GtkCheckMenuItem *item, gpointer data)
{
  // Switching a radio group emits "toggled" twice, for the entry turned off and for the one turned
  // on, and just the latter may act. The menu_updating flag filters out the changes
  // control_menu_update makes itself, which would otherwise write the displayed type back into the
  // gradient.
  if (ed ()->menu_updating || !gtk_check_menu_item_get_active (item))
    return;
  gradient_segments_set_blending (active_gradient, selection (), GPOINTER_TO_INT (data));
  menu_changed ();
}

void on_coloring (GtkCheckMenuItem *item, gpointer data)
{
  if (ed ()->menu_updating || !gtk_check_menu_item_get_active (item))
    return;
  gradient_segments_set_coloring (active_gradient, selection (), GPOINTER_TO_INT (data));
  menu_changed ();
}

void on_split_midpoint (GtkWidget *, gpointer)
{
  // The split changes which segments are selected, so it works on a copy that is stored back
  // before the refresh draws the selection.
  SegmentSelection sel = selection ();
  gradient_segments_split_midpoint (active_gradient, &sel);
  set_selection (sel);
  menu_changed_selection ();
}

void on_split_uniform (GtkWidget *, gpointer)
{
  control_open_split_dialog ();
}

void on_delete (GtkWidget *, gpointer)
{
  SegmentSelection sel = selection ();
  // When nothing was deleted the stored selection is kept and no refresh is made.
  if (!gradient_segments_delete (active_gradient, &sel))
    return;
  set_selection (sel);
  menu_changed_selection ();
}

void on_recenter (GtkWidget *, gpointer)
{
  gradient_segments_recenter (active_gradient, selection ());
  menu_changed_selection ();
}

void on_redistribute (GtkWidget *, gpointer)
{
  gradient_segments_redistribute (active_gradient, selection ());
  menu_changed_selection ();
}

void on_flip (GtkWidget *, gpointer)
{
  SegmentSelection sel = selection ();
  gradient_segments_flip (active_gradient, &sel);
  set_selection (sel);
  menu_changed_selection ();
}

void on_replicate (GtkWidget *, gpointer)
{
  control_open_replicate_dialog ();
}

void on_blend_colors (GtkWidget *, gpointer)
{
  gradient_segments_blend_colors (active_gradient, selection ());
  menu_changed ();
}

void on_blend_opacity (GtkWidget *, gpointer)
{
  gradient_segments_blend_opacity (active_gradient, selection ());
  menu_changed ();
}

// ---------------------------------------------------------------------------
// Building the menu.

GtkWidget *swatch_image ()
{
  GdkPixbuf *pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, FALSE, 8, SWATCH_WIDTH, SWATCH_HEIGHT);
  gdk_pixbuf_fill (pixbuf, 0);
  GtkWidget *image = gtk_image_new_from_pixbuf (pixbuf);
  // The image holds its own reference to the pixbuf, so dropping this one leaves the image as sole
  // owner.
  g_object_unref (pixbuf);
  return image;
}

// Rewrites the pixels of the image's pixbuf in place instead of making a new one. The pixbuf must
// come from swatch_image, whose size and three-byte pixels match the buffer here.
void set_swatch (GtkWidget *image, const double rgba[4])
{
  GdkPixbuf *pixbuf = gtk_image_get_pixbuf (GTK_IMAGE (image));
  guchar rgb[SWATCH_WIDTH * SWATCH_HEIGHT * 3];
  control_render_swatch (rgba, rgb);
  guchar *pixels = gdk_pixbuf_get_pixels (pixbuf);
  // The rows of a pixbuf may be padded, while the rendered rows follow each other every 72 bytes.
  // Copying row by row keeps the picture from slanting.
  int stride = gdk_pixbuf_get_rowstride (pixbuf);
  for (int y = 0; y < SWATCH_HEIGHT; y++)
    std::memcpy (pixels + y * stride, rgb + y * SWATCH_WIDTH * 3, SWATCH_WIDTH * 3);
  // GTK does not notice writes to the pixel memory, so the redraw has to be asked for.
  gtk_widget_queue_draw (image);
}

// An entry with an optional swatch before its label.
GtkWidget *menu_item (GtkWidget *menu, const char *label, GtkWidget **image, GtkWidget **label_out,
                      GCallback callback, gpointer data, guint key = 0,
                      GdkModifierType mods = GdkModifierType (0))
{
  // A plain menu item with its own box, as the swatch has to come before the text. A null image
  // leaves the swatch out, a null callback suits the parent of a submenu, and a key of 0 means no
  // shortcut.
  GtkWidget *item = gtk_menu_item_new ();
  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  gtk_container_add (GTK_CONTAINER (item), hbox);
  if (image)
    {
      *image = swatch_image ();
      gtk_box_pack_start (GTK_BOX (hbox), *image, FALSE, FALSE, 0);
    }
  GtkWidget *text = gtk_accel_label_new (label);
  gtk_misc_set_alignment (GTK_MISC (text), 0.0, 0.5);
  // GTK makes this link by itself for its ready-made labelled items; here it has to be set, or the
  // shortcut would not be shown beside the text.
  gtk_accel_label_set_accel_widget (GTK_ACCEL_LABEL (text), item);
  // The label must stay the last child of the box, since item_label finds it by that position.
  gtk_box_pack_start (GTK_BOX (hbox), text, TRUE, TRUE, 0);
  if (label_out)
    *label_out = text;
  gtk_menu_shell_append (GTK_MENU_SHELL (menu), item);
  if (callback)
    g_signal_connect (item, "activate", callback, data);
  if (key)
    gtk_widget_add_accelerator (item, "activate", ed ()->accel_group, key, mods,
                                GTK_ACCEL_VISIBLE);
  return item;
}

GtkWidget *submenu (GtkWidget *item)
{
  GtkWidget *menu = gtk_menu_new ();
  gtk_menu_set_accel_group (GTK_MENU (menu), ed ()->accel_group);
  gtk_menu_item_set_submenu (GTK_MENU_ITEM (item), menu);
  return menu;
}

void separator (GtkWidget *menu)
{
  gtk_menu_shell_append (GTK_MENU_SHELL (menu), gtk_separator_menu_item_new ());
}

// Makes one entry per saved colour. A signal handler gets a single data pointer, which carries the
// colour's index; the kind is therefore attached to the item under the key that on_saved_color
// reads.
void saved_color_items (GtkWidget *menu, int kind)
{
  GradientControlMenu &m = ed ()->menu;
  for (int i = 0; i < GRAD_NUM_SAVED_COLORS; i++)
    {
      GtkWidget *item = menu_item (menu, "", &m.saved_images[kind][i], &m.saved_labels[kind][i],
                                   G_CALLBACK (on_saved_color), GINT_TO_POINTER (i));
      g_object_set_data (G_OBJECT (item), "saved-kind", GINT_TO_POINTER (kind));
    }
}

// Builds the entries for one end of the selection, side 0 being the left. The shortcuts mirror
// each other: L or R alone opens the colour dialog, with Control it takes the neighbour's colour,
// with Mod1 the other end's. The foreground colour is Control+F for the left and Mod1+F for the
// right, as plain F flips the selection.
void endpoint_items (GtkWidget *menu, int side)
{
  GradientControlMenu &m = ed ()->menu;
  bool left = side == 0;
  GtkWidget *color = menu_item (menu, left ? _("Left endpoint's color") : _("Right endpoint's color"),
                                left ? &m.left_color_image : &m.right_color_image, nullptr,
                                G_CALLBACK (left ? on_left_color : on_right_color), nullptr,
                                left ? GDK_l : GDK_r);
  (left ? m.left_color_item : m.right_color_item) = color;

  GtkWidget *load = submenu (menu_item (menu, _("Load from"), nullptr, nullptr, nullptr, nullptr));
  if (left)
    {
      // The extra parentheses around the template name are needed: the preprocessor would
      // otherwise take the comma between the template arguments as separating two arguments of
      // G_CALLBACK.
      menu_item (load, _("Left neighbor's right endpoint"), &m.left_neighbor_image, nullptr,
                 G_CALLBACK ((on_load_color<LEFT_END, FROM_NEIGHBOR>)), nullptr, GDK_l,
                 GDK_CONTROL_MASK);
      menu_item (load, _("Right endpoint"), &m.left_right_image, nullptr,
                 G_CALLBACK ((on_load_color<LEFT_END, FROM_OTHER_END>)), nullptr, GDK_l,
                 GDK_MOD1_MASK);
      menu_item (load, _("FG color"), &m.left_fg_image, nullptr,
                 G_CALLBACK ((on_load_color<LEFT_END, FROM_FOREGROUND>)), nullptr, GDK_f,
                 GDK_CONTROL_MASK);
    }
  else
    {
      menu_item (load, _("Right neighbor's left endpoint"), &m.right_neighbor_image, nullptr,
                 G_CALLBACK ((on_load_color<RIGHT_END, FROM_NEIGHBOR>)), nullptr, GDK_r,
                 GDK_CONTROL_MASK);
      menu_item (load, _("Left endpoint"), &m.right_left_image, nullptr,
                 G_CALLBACK ((on_load_color<RIGHT_END, FROM_OTHER_END>)), nullptr, GDK_r,
                 GDK_MOD1_MASK);
      menu_item (load, _("FG color"), &m.right_fg_image, nullptr,
                 G_CALLBACK ((on_load_color<RIGHT_END, FROM_FOREGROUND>)), nullptr, GDK_f,
                 GDK_MOD1_MASK);
    }
  separator (load);
  // The numbers passed here and for "Save to" must agree with the switch in on_saved_color: 0 and
  // 2 load, 1 and 3 save. They also choose the row of swatches and labels that control_menu_update
  // fills.
  saved_color_items (load, left ? 0 : 2);

  GtkWidget *save = submenu (menu_item (menu, _("Save to"), nullptr, nullptr, nullptr, nullptr));
  saved_color_items (save, left ? 1 : 3);
}

// A submenu of radio entries, the last "(Varies)".
GtkWidget *type_submenu (GtkWidget *menu, const char *const *labels, int n, GtkWidget **items,
                         GCallback callback)
{
  // The parent starts with an empty label, which control_menu_update sets to suit one segment or
  // several. The items array needs n + 1 slots, the last for "(Varies)".
  GtkWidget *item = menu_item (menu, "", nullptr, nullptr, nullptr, nullptr);
  GtkWidget *sub = submenu (item);
  GSList *group = nullptr;
  for (int i = 0; i <= n; i++)
    {
      GtkWidget *radio = gtk_radio_menu_item_new_with_label (group, i < n ? _(labels[i])
                                                                          : _("(Varies)"));
      // Adding an entry changes the head of the group's list, so the group is read again before
      // the next entry joins it.
      group = gtk_radio_menu_item_get_group (GTK_RADIO_MENU_ITEM (radio));
      gtk_menu_shell_append (GTK_MENU_SHELL (sub), radio);
      // "(Varies)" reports a mixed selection and is not a type that could be applied, so it gets
      // no handler.
      if (i < n)
        g_signal_connect (radio, "toggled", callback, GINT_TO_POINTER (i));
      items[i] = radio;
    }
  return item;
}

// Relies on the layout made by menu_item: a box whose last child is the label, with or without a
// swatch before it. Just the list is freed; the widgets in it belong to the box.
GtkWidget *item_label (GtkWidget *item)
{
  GtkWidget *hbox = gtk_bin_get_child (GTK_BIN (item));
  GList *children = gtk_container_get_children (GTK_CONTAINER (hbox));
  GtkWidget *label = GTK_WIDGET (g_list_last (children)->data);
  g_list_free (children);
  return label;
}

void set_item_label (GtkWidget *item, const char *single, const char *several)
{
  gtk_label_set_text (GTK_LABEL (item_label (item)), single_selected () ? single : several);
}

// The accelerator group must exist before the first item is made, since menu_item and submenu take
// it from the editor. Many labels are left empty here, so control_menu_update has to run before
// the menu is shown.
void control_build_menu ()
{
  GradientEditorWindow *e = ed ();
  GradientControlMenu &m = e->menu;
  e->accel_group = gtk_accel_group_new ();
  m.menu = gtk_menu_new ();
  // A menu is created with a floating reference. Sinking it gives the editor a reference of its
  // own, which keeps the menu alive between popups.
  g_object_ref_sink (m.menu);
  gtk_menu_set_accel_group (GTK_MENU (m.menu), e->accel_group);

  endpoint_items (m.menu, 0);
  separator (m.menu);
  endpoint_items (m.menu, 1);
  separator (m.menu);
  m.blending_item = type_submenu (m.menu, segment_blend_labels, 5, m.blending_items,
                                  G_CALLBACK (on_blending));
  m.coloring_item = type_submenu (m.menu, segment_color_labels, 3, m.coloring_items,
                                  G_CALLBACK (on_coloring));
  separator (m.menu);
  m.split_midpoint_item = menu_item (m.menu, "", nullptr, nullptr, G_CALLBACK (on_split_midpoint),
                                     nullptr, GDK_s);
  m.split_uniform_item = menu_item (m.menu, "", nullptr, nullptr, G_CALLBACK (on_split_uniform),
                                    nullptr, GDK_u);
  m.delete_item = menu_item (m.menu, "", nullptr, nullptr, G_CALLBACK (on_delete), nullptr, GDK_d);
  m.recenter_item = menu_item (m.menu, "", nullptr, nullptr, G_CALLBACK (on_recenter), nullptr,
                               GDK_c);
  m.redistribute_item = menu_item (m.menu, "", nullptr, nullptr, G_CALLBACK (on_redistribute),
                                   nullptr, GDK_c, GDK_CONTROL_MASK);
  separator (m.menu);
  GtkWidget *ops = submenu (menu_item (m.menu, _("Selection operations"), nullptr, nullptr,
                                       nullptr, nullptr));
  m.flip_item = menu_item (ops, "", nullptr, nullptr, G_CALLBACK (on_flip), nullptr, GDK_f);
  m.replicate_item = menu_item (ops, "", nullptr, nullptr, G_CALLBACK (on_replicate), nullptr,
                                GDK_m);
  separator (ops);
  m.blend_colors_item = menu_item (ops, _("Blend endpoints' colors"), nullptr, nullptr,
                                   G_CALLBACK (on_blend_colors), nullptr, GDK_b);
  m.blend_opacity_item = menu_item (ops, _("Blend endpoints' opacity"), nullptr, nullptr,
                                    G_CALLBACK (on_blend_opacity), nullptr, GDK_b,
                                    GDK_CONTROL_MASK);
  gtk_widget_show_all (m.menu);
  // With the group on the editor's window the shortcuts work while the menu is closed. The state
  // of the items therefore matters even when they are not seen.
  gtk_window_add_accel_group (GTK_WINDOW (e->shell), e->accel_group);
}

// A negative common value means that the selected segments differ. With n = 5 and common = 2, item
// 5 is hidden and item 2 is marked; with -1, item 5 is shown and marked. It stays insensitive so
// that it cannot be chosen. Callers must have menu_updating set, as marking an entry emits
// "toggled".
void set_type_items (GtkWidget **items, int n, int common)
{
  gtk_widget_set_visible (items[n], common < 0);
  gtk_widget_set_sensitive (items[n], FALSE);
  gtk_check_menu_item_set_active (GTK_CHECK_MENU_ITEM (items[common < 0 ? n : common]), TRUE);
}

// ---------------------------------------------------------------------------
// The split and replicate dialogs.

struct CountDialog
{
  // This record belongs to the dialog window: count_dialog allocates it and modal_destroyed frees
  // it, so it must not be used once the shell has been destroyed.
  GtkWidget *shell;
  // Points to a field of the editor, split_parts or replicate_times, which the slider writes
  // directly and which outlives the dialog.
  int *count;
  void (*apply) (int count);
};

void apply_split (int parts)
{
  SegmentSelection sel = selection ();
  gradient_segments_split_uniform (active_gradient, &sel, parts);
  set_selection (sel);
  menu_changed_selection ();
}

void apply_replicate (int times)
{
  SegmentSelection sel = selection ();
  gradient_segments_replicate (active_gradient, &sel, times);
  set_selection (sel);
  menu_changed_selection ();
}

// Keeps the editor's field in step with the slider, so OK has nothing to read from the widgets.
// The adjustment holds a double, which is rounded and not cut off: 4.6 becomes 5.
void count_dialog_scale_changed (GtkAdjustment *adj, gpointer data)
{
  *static_cast<CountDialog *> (data)->count = static_cast<int> (std::lround (adj->value));
}

void count_dialog_ok (GtkWidget *, gpointer data)
{
  CountDialog *cd = static_cast<CountDialog *> (data);
  // Destroying the dialog frees cd.
  int count = *cd->count;
  void (*apply) (int) = cd->apply;
  gtk_widget_destroy (cd->shell);
  // The operation works on the gradient and selection that are current now, not on those from when
  // the dialog was opened. If there are none, the count is dropped.
  if (active_gradient && ed ()->control_sel_l)
    apply (count);
}

void count_dialog_cancel (GtkWidget *, gpointer data)
{
  gtk_widget_destroy (static_cast<CountDialog *> (data)->shell);
}

// The dialog is destroyed here, and TRUE tells GTK not to do so again. The cleanup is left to
// modal_destroyed, as it is for the two buttons.
gboolean count_dialog_delete (GtkWidget *widget, GdkEvent *, gpointer)
{
  gtk_widget_destroy (widget);
  return TRUE;
}

// OK, Cancel and closing the window all end in this handler, which makes it the single place where
// the editor becomes usable again and the record is freed. The pointer is compared first so that
// another dialog's entry is not cleared.
void modal_destroyed (GtkWidget *widget, gpointer data)
{
  if (ed ()->modal_dialog == widget)
    ed ()->modal_dialog = nullptr;
  gtk_widget_set_sensitive (ed ()->shell, TRUE);
  g_free (data);
}

// Builds the dialog and returns at once; the result arrives later through apply. The count is set
// to 2 to match the slider's start, because an untouched slider emits no change and OK would
// otherwise use the number from the previous dialog.
void count_dialog (const char *wmclass, const char *title, const char *line1, const char *line2,
                   const char *ok_label, int *count, void (*apply) (int))
{
  GradientEditorWindow *e = ed ();
  CountDialog *cd = g_new0 (CountDialog, 1);
  cd->count = count;
  cd->apply = apply;
  *count = 2;

  cd->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (cd->shell), wmclass, "Vesk");
  gtk_window_set_title (GTK_WINDOW (cd->shell), title);
  gtk_window_set_position (GTK_WINDOW (cd->shell), GTK_WIN_POS_MOUSE);
  g_signal_connect (cd->shell, "delete_event", G_CALLBACK (count_dialog_delete), nullptr);
  g_signal_connect (cd->shell, "destroy", G_CALLBACK (modal_destroyed), cd);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (cd->shell)->vbox), vbox, TRUE, TRUE, 0);
  for (const char *text : { line1, line2 })
    {
      GtkWidget *label = gtk_label_new (text);
      gtk_misc_set_alignment (GTK_MISC (label), 0.0, 0.5);
      gtk_box_pack_start (GTK_BOX (vbox), label, FALSE, FALSE, 0);
    }
  // The starting value is 2 and the range 2 to 20 in steps of 1. The page size of 0 lets the
  // slider reach the upper limit itself.
  GtkObject *adj = gtk_adjustment_new (2.0, 2.0, 20.0, 1.0, 1.0, 0.0);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (adj));
  gtk_scale_set_digits (GTK_SCALE (scale), 0);
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  gtk_box_pack_start (GTK_BOX (vbox), scale, FALSE, FALSE, 4);
  g_signal_connect (adj, "value_changed", G_CALLBACK (count_dialog_scale_changed), cd);
  g_object_set_data (G_OBJECT (cd->shell), "scale", scale);

  ButtonRowItem items[] = {
    { ok_label, count_dialog_ok, cd, nullptr },
    { N_("Cancel"), count_dialog_cancel, cd, nullptr },
  };
  make_button_row (cd->shell, items, G_N_ELEMENTS (items), 0);
  gtk_widget_show_all (vbox);
  gtk_widget_show (cd->shell);
  // While this is set, the functions that open a dialog return without doing anything. The
  // insensitive window blocks the rest of the editor in the same way.
  e->modal_dialog = cd->shell;
  gtk_widget_set_sensitive (e->shell, FALSE);
}

// ---------------------------------------------------------------------------
// The endpoint colour dialogs.

// The dialog edits the gradient and the selection it was opened on, even
// should another gradient become active meanwhile (through a selection
// dialog): FALSE when that gradient has gone.
bool color_dialog_target (Gradient **grad, SegmentSelection *sel)
{
  GradientEditorWindow *e = ed ();
  // The stored pointer is just compared with the list and not followed, so a gradient that has
  // been removed is noticed without touching its memory. On false the two outputs are left unset,
  // and callers must not read them.
  if (std::find (gradient_list.begin (), gradient_list.end (), e->color_gradient)
      == gradient_list.end ())
    return false;
  *grad = e->color_gradient;
  *sel = { e->color_sel_l, e->color_sel_r };
  return true;
}

void color_dialog_apply ()
{
  GradientEditorWindow *e = ed ();
  Gradient *grad;
  SegmentSelection sel;
  if (!e->color_dialog || !color_dialog_target (&grad, &sel))
    return;
  GtkColorSelection *cs = GTK_COLOR_SELECTION (
    GTK_COLOR_SELECTION_DIALOG (e->color_dialog)->colorsel);
  GdkColor color;
  gtk_color_selection_get_current_color (cs, &color);
  // GTK's colour channels run from 0 to 65535 and the gradient's from 0 to 1, so 65535 becomes
  // exactly 1.0.
  double rgba[4] = { color.red / 65535.0, color.green / 65535.0, color.blue / 65535.0,
                     gtk_color_selection_get_current_alpha (cs) / 65535.0 };
  if (e->color_side == 0)
    gradient_segments_load_left (grad, sel, rgba);
  else
    gradient_segments_load_right (grad, sel, rgba);
  // Another gradient may be showing by now; its display is not affected by this change.
  if (grad == active_gradient)
    editor_refresh (1);
}

gboolean color_dialog_timeout (gpointer)
{
  // Returning FALSE removes this source, so its id is cleared first. Otherwise a later change or
  // color_dialog_end would try to remove a source that no longer exists.
  ed ()->color_timeout = 0;
  color_dialog_apply ();
  return FALSE;
}

// Without instant update every change restarts the wait, so a run of changes is applied once.
// Changes at 0, 100 and 200 ms lead to a single update at about 450 ms, using the colour the
// dialog shows then.
void color_dialog_changed (GtkColorSelection *, gpointer)
{
  GradientEditorWindow *e = ed ();
  if (e->instant_update)
    {
      color_dialog_apply ();
      return;
    }
  if (e->color_timeout)
    g_source_remove (e->color_timeout);
  e->color_timeout = g_timeout_add (COLOR_DIALOG_DELAY, color_dialog_timeout, nullptr);
}

// The shared end of OK and Cancel. The timer is stopped first so that it cannot fire for a closed
// dialog, and the editor's fields are cleared before the window is destroyed, which is why the
// pointer is kept in a local variable.
void color_dialog_end ()
{
  GradientEditorWindow *e = ed ();
  if (e->color_timeout)
    {
      g_source_remove (e->color_timeout);
      e->color_timeout = 0;
    }
  // Still set after OK, when the copy is no longer needed and is freed here. It is null if Cancel
  // has already put the copy back into the gradient.
  if (e->saved_segments)
    seg_free_segments (e->saved_segments);
  e->saved_segments = nullptr;
  e->color_gradient = nullptr;
  e->color_sel_l = e->color_sel_r = nullptr;
  GtkWidget *dialog = e->color_dialog;
  e->color_dialog = nullptr;
  e->modal_dialog = nullptr;
  gtk_widget_destroy (dialog);
  gtk_widget_set_sensitive (e->shell, TRUE);
}

void color_dialog_ok (GtkWidget *, gpointer)
{
  Gradient *grad;
  SegmentSelection sel;
  // A change may still be waiting for its timer when OK is clicked, so the colour is applied now;
  // color_dialog_end then drops the timer.
  color_dialog_apply ();
  if (color_dialog_target (&grad, &sel))
    grad->dirty = TRUE;
  color_dialog_end ();
}

// Undoes the edits by putting the copied segments in place of the edited ones. If the gradient has
// gone, there is nothing to restore and color_dialog_end frees the copy.
void color_dialog_cancel (GtkWidget *, gpointer)
{
  GradientEditorWindow *e = ed ();
  Gradient *grad;
  SegmentSelection sel;
  if (color_dialog_target (&grad, &sel))
    {
      gradient_segments_replace (grad, &sel, e->saved_segments);
      // The copied segments now belong to the gradient. Without this line color_dialog_end would
      // free segments that are in use.
      e->saved_segments = nullptr;
      // The flag returns to its value from before the dialog, so changes made earlier still count
      // as unsaved.
      grad->dirty = e->saved_dirty;
      // The replacement has given sel new segments. The editor's selection takes them over if this
      // gradient is the one shown; otherwise it must keep pointing into the active gradient.
      if (grad == active_gradient)
        set_selection (sel);
    }
  color_dialog_end ();
  editor_refresh (3);
}

gboolean color_dialog_delete (GtkWidget *, GdkEvent *, gpointer)
{
  // Closing the window counts as Cancel. The dialog has been destroyed by the time this returns,
  // so TRUE keeps GTK from destroying it again.
  color_dialog_cancel (nullptr, nullptr);
  return TRUE;
}

} // namespace

// Needs the global editor with its strip and window already created, as the menu's shortcuts are
// attached to that window. The last column starts at -1 so that the first motion over the strip
// counts as a change.
void control_init ()
{
  GradientEditorWindow *e = ed ();
  vesk_return_if_fail (e != NULL);
  e->control_drag_mode = 0;
  e->control_last_x = -1;
  e->split_parts = e->replicate_times = 2;
  for (int i = 0; i < GRAD_NUM_SAVED_COLORS; i++)
    for (int k = 0; k < 4; k++)
      e->saved_colors[i][k] = initial_saved_colors[i][k];
  // GTK expects the event mask before the widget is realized, so this has to run before the strip
  // has a window. The hint mask is the reason control_events queries the pointer itself.
  gtk_widget_set_events (e->control, GDK_EXPOSURE_MASK | GDK_LEAVE_NOTIFY_MASK
                                       | GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK
                                       | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK
                                       | GDK_BUTTON1_MOTION_MASK | GDK_SCROLL_MASK);
  g_signal_connect (e->control, "event", G_CALLBACK (control_events), nullptr);
  control_build_menu ();
}

// Maps a pixel column to a gradient position: adj->value is at the left edge and page_size spans
// the strip. With a width of 201, a value of 0.25 and a page of 0.5, column 100 gives 0.5. Columns
// outside the strip can give positions below 0 or above 1, which callers must handle. A width of 1
// or less would divide by zero or worse and gives the left edge.
double control_pos_from_x (int x)
{
  GtkAdjustment *adj = ed ()->scroll_data;
  int width = strip_width ();
  return width > 1 ? adj->page_size * x / (width - 1) + adj->value : adj->value;
}

// The inverse of control_pos_from_x, with 0.5 added to round to the nearest column. In the same
// example, position 0.5 gives 100.5 and so column 100. Positions scrolled out of view yield
// columns outside the strip, and page_size must not be 0.
int control_x_from_pos (double pos)
{
  GtkAdjustment *adj = ed ()->scroll_data;
  int width = strip_width ();
  return static_cast<int> (0.5 + (pos - adj->value) * (width - 1) / adj->page_size);
}

gboolean control_point_in_handle (int x, int y, GradSegment *seg, int kind)
{
  int hx;
  switch (kind)
    {
    case GRAD_HANDLE_ENDPOINT:
      // As in the drawing code, an endpoint without a segment is the right end of the gradient.
      if (seg)
        hx = control_x_from_pos (seg->left);
      else
        {
          GradSegment *last = seg_last_in_chain (active_gradient->segments);
          if (!last)
            return FALSE;
          hx = control_x_from_pos (last->right);
        }
      break;
    case GRAD_HANDLE_MIDPOINT:
      if (!seg)
        return FALSE;
      hx = control_x_from_pos (seg->middle);
      break;
    default:
      g_message (_("control_point_in_handle(): oops, can not handle drag mode %d"), kind);
      return FALSE;
    }
  // The handle widens by one pixel on each side every two rows, as draw_handle paints it. For a
  // handle at column 40, row 10 accepts columns 35 to 45, while row 0 accepts column 40 alone.
  y /= 2;
  return x >= hx - y && x <= hx + y;
}

void control_select_single (GradSegment *seg)
{
  ed ()->control_sel_l = ed ()->control_sel_r = seg;
}

void control_extend_selection (GradSegment *seg, double pos)
{
  SegmentSelection sel = selection ();
  segment_selection_extend (&sel, seg, pos);
  set_selection (sel);
}

void control_update (gboolean reset_selection)
{
  GradientEditorWindow *e = ed ();
  if (!e || !active_gradient)
    return;
  // The selection follows the active gradient even while the strip is not
  // shown: it must never point into another gradient.
  if (reset_selection || !e->control_sel_l)
    control_select_single (active_gradient->segments);
  // The selection above is kept up even while the strip is hidden; everything below needs its
  // window, which a mapped widget has.
  if (!gtk_widget_get_mapped (e->control))
    return;

  int width = e->preview->allocation.width;
  // The strip is drawn into a pixmap and then copied to the window in one step, which avoids
  // flicker. The pixmap is made anew when there is none or the width has changed; this also
  // selects the first segment again.
  if (!e->control_pixmap || width != e->control_pixmap_width)
    {
      if (e->control_pixmap)
        g_object_unref (e->control_pixmap);
      e->control_pixmap = gdk_pixmap_new (e->control->window, width, GRAD_CONTROL_HEIGHT, -1);
      e->control_pixmap_width = width;
      control_select_single (active_gradient->segments);
    }
  if (width >= GRAD_PREVIEW_WIDTH)
    control_draw (e->control_pixmap, width);
  gdk_draw_drawable (e->control->window, e->control->style->black_gc, e->control_pixmap, 0, 0, 0,
                     0, width, GRAD_CONTROL_HEIGHT);
  // The shortcuts activate items without opening the menu, so labels and sensitivity have to
  // follow each change of the selection and not wait for the popup.
  control_menu_update ();
}

// Decides what a press means. Button 3 opens the menu, 4 and 5 scroll, and 1 either selects at
// once or begins a drag by setting the mode and the segment. The selection made by an unshifted
// click on a midpoint or a segment waits for the release, as the press may still turn into a drag.
void control_button_press (int x, int y, guint button, guint state)
{
  GradientEditorWindow *e = ed ();
  if (!active_gradient)
    return;
  if (button == 3)
    {
      control_popup_menu (button, GDK_CURRENT_TIME);
      return;
    }
  if (button == 4 || button == 5)
    {
      GtkAdjustment *adj = e->scroll_data;
      // One wheel step is half a page increment. The clamp stops at upper - page_size, the last
      // value at which the visible part still lies within the gradient: with an upper limit of 1
      // and a page of 0.25, that is 0.75.
      double value = adj->value + (button == 4 ? -1 : 1) * adj->page_increment / 2;
      gtk_adjustment_set_value (adj, std::clamp (value, adj->lower, adj->upper - adj->page_size));
      return;
    }
  if (button != 1)
    return;

  bool shift = (state & GDK_SHIFT_MASK) != 0;
  double pos = control_pos_from_x (x);
  GradSegment *seg = nullptr;
  int kind = 0;
  control_closest_handle (active_gradient, pos, &seg, &kind);
  if (!control_point_in_handle (x, y, seg, kind))
    {
      e->control_drag_mode = 3;
      e->control_drag_segment = seg_get_segment_at (active_gradient, pos);
      // The first field tells how far the drag has been applied so far, the second where it began.
      // control_motion takes its next step from the one and the distance it displays from the
      // other.
      e->control_last_gx = e->control_orig_pos = pos;
      e->control_compress = shift;
      return;
    }
  switch (kind)
    {
    case GRAD_HANDLE_ENDPOINT:
      // The two outer ends of the gradient cannot be dragged, so a press there selects
      // immediately: the first segment for the left end, the last for the right end, where seg is
      // null.
      if (!seg || !seg->prev)
        {
          GradSegment *end = seg ? seg : seg_last_in_chain (active_gradient->segments);
          if (shift)
            control_extend_selection (end, pos);
          else
            control_select_single (end);
          control_update (FALSE);
        }
      else
        {
          // The segment kept is the one to the right of the handle; dragging moves its left edge.
          // The current selection stays as it is.
          e->control_drag_mode = 1;
          e->control_drag_segment = seg;
          e->control_compress = shift;
        }
      break;
    case GRAD_HANDLE_MIDPOINT:
      if (shift)
        {
          control_extend_selection (seg, pos);
          control_update (FALSE);
        }
      else
        {
          e->control_drag_mode = 2;
          e->control_drag_segment = seg;
        }
      break;
    default:
      g_message (_("control_button_press(): oops, in_handle is true yet we got handle type %d"),
                 kind);
      break;
    }
}

// Carries out one step of the drag begun by control_button_press, reports it in the status line
// and refreshes the editor. The compress flag was fixed by Shift at the press, so pressing or
// releasing Shift during the drag has no effect.
void control_motion (int x)
{
  GradientEditorWindow *e = ed ();
  GradSegment *seg = e->control_drag_segment;
  double pos = control_pos_from_x (x);
  gchar *text = nullptr;
  switch (e->control_drag_mode)
    {
    case 2:
      text = g_strdup_printf (_("Handle position: %0.6f"),
                              control_drag_midpoint (active_gradient, seg, pos));
      break;
    case 1:
      if (e->control_compress)
        control_compress_left (active_gradient, selection (), seg, pos);
      else
        control_drag_endpoint (active_gradient, seg, pos);
      // Read after the move, so the text gives the place the handle ended up in, which need not be
      // the pointer's position.
      text = g_strdup_printf (_("Handle position: %0.6f"), seg->left);
      break;
    case 3:
      {
        double delta = pos - e->control_last_gx;
        SegmentSelection range = selection ();
        // Dragging inside the selection moves all of it, dragging elsewhere moves the one segment.
        // With 0.2 to 0.6 selected, a segment from 0.4 to 0.6 takes the selection along, while one
        // from 0.6 to 0.8 moves alone.
        if (!(range.left->left <= seg->left && seg->right <= range.right->right))
          range = segment_selection_single (seg);
        // Adds the distance control_move returns and not the one requested. If 0.2 was asked for
        // from 0.5 and 0.1 came back, the field becomes 0.6, so the next step is measured from
        // there and the segment does not run away from the pointer.
        e->control_last_gx += control_move (active_gradient, range, delta, e->control_compress);
        text = g_strdup_printf (_("Distance: %0.6f"), e->control_last_gx - e->control_orig_pos);
        break;
      }
    default:
      vesk_fatal_error (_("control_motion(): Attempt to move bogus handle %d"),
                        e->control_drag_mode);
    }
  editor_set_status (text);
  g_free (text);
  // control_events calls this function only after the click time has passed, so selecting by a
  // quick click does not mark the gradient as changed.
  active_gradient->dirty = TRUE;
  editor_refresh (e->instant_update ? 3 : 2);
}

// Makes the same tests in the same order as control_button_press, so that the text describes what
// a press here would do. The two have to be changed together.
void control_do_hint (int x, int y)
{
  if (!active_gradient)
    return;
  double pos = control_pos_from_x (x);
  // Beyond the ends of the gradient the status line keeps its text.
  if (pos < 0.0 || pos > 1.0)
    return;
  GradSegment *seg = nullptr;
  int kind = 0;
  control_closest_handle (active_gradient, pos, &seg, &kind);
  if (!control_point_in_handle (x, y, seg, kind))
    {
      editor_set_status (_("Click: select    Shift+click: extend selection    "
                           "Drag: move    Shift+drag: move & compress"));
      return;
    }
  switch (kind)
    {
    case GRAD_HANDLE_ENDPOINT:
      if (!seg || !seg->prev)
        editor_set_status (_("Click: select    Shift+click: extend selection"));
      else
        editor_set_status (_("Drag: move    Shift+drag: move & compress"));
      break;
    case GRAD_HANDLE_MIDPOINT:
      editor_set_status (_("Click: select    Shift+click: extend selection    Drag: move"));
      break;
    default:
      g_message (_("control_do_hint: oops, in_handle is true yet we got handle type %d"), kind);
      break;
    }
}

void control_popup_menu (guint button, guint32 time)
{
  if (!ed () || !active_gradient)
    return;
  // control_menu_update does nothing without a selection, and the menu would then open with old or
  // empty labels.
  if (!ed ()->control_sel_l)
    control_select_single (active_gradient->segments);
  control_menu_update ();
  gtk_menu_popup (GTK_MENU (ed ()->menu.menu), nullptr, nullptr, nullptr, nullptr, button, time);
}

// Brings the whole menu in line with the selection, the saved colours and the foreground colour.
// Each swatch shows the colour its item would load, so the selection's left colour appears both in
// the left end's own item and as a source in the right end's menu.
void control_menu_update ()
{
  GradientEditorWindow *e = ed ();
  if (!e || !active_gradient || !e->control_sel_l)
    return;
  GradientControlMenu &m = e->menu;
  // Set for the whole update, so that the handlers of the radio entries ignore the marks placed by
  // set_type_items.
  e->menu_updating = TRUE;
  double c[4];
  left_color (e->control_sel_l, c);
  set_swatch (m.left_color_image, c);
  set_swatch (m.right_left_image, c);
  right_color (e->control_sel_r, c);
  set_swatch (m.right_color_image, c);
  set_swatch (m.left_right_image, c);
  gradient_segments_left_neighbor_color (active_gradient, selection (), c);
  set_swatch (m.left_neighbor_image, c);
  gradient_segments_right_neighbor_color (active_gradient, selection (), c);
  set_swatch (m.right_neighbor_image, c);
  editor_foreground_rgba (&c[0], &c[1], &c[2], &c[3]);
  set_swatch (m.left_fg_image, c);
  set_swatch (m.right_fg_image, c);
  // The four lists show the same saved colours, so saving one has to renew its swatch and label in
  // each of them.
  for (int kind = 0; kind < 4; kind++)
    for (int i = 0; i < GRAD_NUM_SAVED_COLORS; i++)
      {
        const double *s = e->saved_colors[i];
        set_swatch (m.saved_images[kind][i], s);
        gchar *text = g_strdup_printf (_("RGBA (%0.3f, %0.3f, %0.3f, %0.3f)"), s[0], s[1], s[2],
                                       s[3]);
        gtk_label_set_text (GTK_LABEL (m.saved_labels[kind][i]), text);
        g_free (text);
      }

  set_item_label (m.blending_item, _("Blending function for segment"),
                  _("Blending function for selection"));
  set_item_label (m.coloring_item, _("Coloring type for segment"),
                  _("Coloring type for selection"));
  set_item_label (m.split_midpoint_item, _("Split segment at midpoint"),
                  _("Split segments at midpoints"));
  set_item_label (m.split_uniform_item, _("Split segment uniformly"),
                  _("Split segments uniformly"));
  set_item_label (m.delete_item, _("Delete segment"), _("Delete selection"));
  set_item_label (m.recenter_item, _("Re-center segment's midpoint"),
                  _("Re-center midpoints in selection"));
  set_item_label (m.redistribute_item, _("Re-distribute handles in segment"),
                  _("Re-distribute handles in selection"));
  set_item_label (m.flip_item, _("Flip segment"), _("Flip selection"));
  set_item_label (m.replicate_item, _("Replicate segment"), _("Replicate selection"));

  // The counts 5 and 3 must equal those given to type_submenu in control_build_menu, since they
  // are also the index of the "(Varies)" entry.
  set_type_items (m.blending_items, 5, gradient_segments_common_blending (selection ()));
  set_type_items (m.coloring_items, 3, gradient_segments_common_coloring (selection ()));

  // A gradient needs at least one segment, so deleting is not offered when all of them are
  // selected.
  gtk_widget_set_sensitive (m.delete_item, !whole_gradient_selected ());
  // Blending runs across the segments between the two ends of the selection, so it is offered from
  // two segments on.
  gtk_widget_set_sensitive (m.blend_colors_item, !single_selected ());
  gtk_widget_set_sensitive (m.blend_opacity_item, !single_selected ());
  e->menu_updating = FALSE;
}

// Writes a swatch with a black border into the caller's buffer, which must hold 1152 bytes.
// Components are expected between 0 and 1, as the result is stored in a byte without clamping.
void control_render_swatch (const double rgba[4], guchar *rgb)
{
  for (int y = 0; y < SWATCH_HEIGHT; y++)
    for (int x = 0; x < SWATCH_WIDTH; x++)
      {
        guchar *p = rgb + 3 * (y * SWATCH_WIDTH + x);
        if (x == 0 || y == 0 || x == SWATCH_WIDTH - 1 || y == SWATCH_HEIGHT - 1)
          {
            p[0] = p[1] = p[2] = 0;
            continue;
          }
        // Squares of 8 pixels alternate between one third and two thirds grey, so that
        // transparency can be seen. At (3, 3) the test gives 0 and the darker grey, at (9, 3) it
        // gives 8 and the lighter one.
        double check = ((x ^ y) & 0x8) ? 2.0 / 3.0 : 1.0 / 3.0;
        // Lays the colour over the check by its opacity: 0 leaves the check, 1 hides it. A white
        // component with opacity 0.25 over one third grey gives 0.5, stored as 127.
        for (int k = 0; k < 3; k++)
          p[k] = static_cast<guchar> (((rgba[k] - check) * rgba[3] + check) * 255.0);
      }
}

// Opens the dialog for one end, side 0 being the left, unless another dialog is already open. It
// returns at once; the handlers find the target again through the color_ fields set here.
void control_open_color_dialog (int side)
{
  GradientEditorWindow *e = ed ();
  if (!e || !active_gradient || e->modal_dialog)
    return;
  if (!e->control_sel_l)
    control_select_single (active_gradient->segments);
  e->color_side = side;
  e->color_gradient = active_gradient;
  e->color_sel_l = e->control_sel_l;
  e->color_sel_r = e->control_sel_r;
  // The flag and the copy of the selected segments must be taken before the dialog can change
  // anything, because Cancel restores exactly these.
  e->saved_dirty = active_gradient->dirty;
  e->saved_segments = gradient_segments_copy (selection ());

  double c[4];
  if (side == 0)
    left_color (e->control_sel_l, c);
  else
    right_color (e->control_sel_r, c);
  GtkWidget *dialog = gtk_color_selection_dialog_new (side == 0 ? _("Left endpoint's color")
                                                                : _("Right endpoint's color"));
  gtk_window_set_position (GTK_WINDOW (dialog), GTK_WIN_POS_MOUSE);
  GtkColorSelectionDialog *csd = GTK_COLOR_SELECTION_DIALOG (dialog);
  GtkColorSelection *cs = GTK_COLOR_SELECTION (csd->colorsel);
  gtk_color_selection_set_has_opacity_control (cs, TRUE);
  GdkColor color;
  color.pixel = 0;
  // The clamp matters because the target has 16 bits: a component of 1.1 would come to about 72000
  // and wrap round to a dark value.
  color.red = static_cast<guint16> (std::lround (std::clamp (c[0], 0.0, 1.0) * 65535.0));
  color.green = static_cast<guint16> (std::lround (std::clamp (c[1], 0.0, 1.0) * 65535.0));
  color.blue = static_cast<guint16> (std::lround (std::clamp (c[2], 0.0, 1.0) * 65535.0));
  gtk_color_selection_set_current_color (cs, &color);
  gtk_color_selection_set_current_alpha (
    cs, static_cast<guint16> (std::lround (std::clamp (c[3], 0.0, 1.0) * 65535.0)));
  gtk_color_selection_set_previous_color (cs, &color);
  // Connected after the starting colour is set, so that setting it does not count as a change by
  // the user.
  g_signal_connect (cs, "color_changed", G_CALLBACK (color_dialog_changed), nullptr);
  g_signal_connect (csd->ok_button, "clicked", G_CALLBACK (color_dialog_ok), nullptr);
  g_signal_connect (csd->cancel_button, "clicked", G_CALLBACK (color_dialog_cancel), nullptr);
  g_signal_connect (dialog, "delete_event", G_CALLBACK (color_dialog_delete), nullptr);
  gtk_widget_hide (csd->help_button);

  e->color_dialog = dialog;
  e->modal_dialog = dialog;
  gtk_widget_show (dialog);
  gtk_widget_set_sensitive (e->shell, FALSE);
}

// The choice between one segment and several affects just the wording. The selection to be split
// is read again by apply_split when OK is clicked.
void control_open_split_dialog ()
{
  GradientEditorWindow *e = ed ();
  if (!e || !active_gradient || e->modal_dialog)
    return;
  if (!e->control_sel_l)
    control_select_single (active_gradient->segments);
  bool single = single_selected ();
  count_dialog ("gradient_segment_split_uniformly",
                single ? _("Split segment uniformly") : _("Split segments uniformly"),
                _("Please select the number of uniform parts"),
                single ? _("in which you want to split the selected segment")
                       : _("in which you want to split the segments in the selection"),
                N_("Split"), &e->split_parts, apply_split);
}

// Works like control_open_split_dialog but keeps its number in replicate_times, so the two dialogs
// do not share a count.
void control_open_replicate_dialog ()
{
  GradientEditorWindow *e = ed ();
  if (!e || !active_gradient || e->modal_dialog)
    return;
  if (!e->control_sel_l)
    control_select_single (active_gradient->segments);
  bool single = single_selected ();
  count_dialog ("gradient_segment_replicate",
                single ? _("Replicate segment") : _("Replicate selection"),
                _("Please select the number of times"),
                single ? _("you want to replicate the selected segment")
                       : _("you want to replicate the selection"),
                N_("Replicate"), &e->replicate_times, apply_replicate);
}
