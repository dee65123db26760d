// The toolbox colour area: drawing, the press and release protocol that
// switches or edits the active colour, the colour notebook session and
// colour drags.

#include "dialogs/color_area.h"

#include "dialogs/color_notebook.h"
#include "resources/palette.h"
#include "widgets/vesk_dnd.h"

#include <vector>

// Holds FOREGROUND or BACKGROUND. It is also compared with and assigned from a ColorAreaTarget, so
// FORE_AREA and BACK_AREA must keep the values 0 and 1.
int active_color = 0;

namespace {

enum
{
  FOREGROUND = 0,
  BACKGROUND = 1
};

GtkWidget *color_area = nullptr;
// Off-screen copy of the area, replaced on every configure event. Together with the GC, which is
// made on the first expose, it must exist before anything is drawn.
GdkPixmap *color_area_pixmap = nullptr;
GdkGC *color_area_gc = nullptr;
GdkPixmap *default_pixmap = nullptr;
GdkPixmap *swap_pixmap = nullptr;

// Made on the first edit, then hidden and shown again rather than rebuilt, so a non-null pointer
// does not mean that it is on screen; color_notebook_active tells that.
ColorNotebook *color_notebook = nullptr;
bool color_notebook_active = false;
// The colour the notebook is editing. It is fixed when color_area_edit runs and can differ from
// active_color once the user activates the other square with the notebook still up.
int edit_color = FOREGROUND;
// Both colours as they were when the notebook session began, put back on cancel.
guchar revert_fg[3];
guchar revert_bg[3];
// The square a click began on, set only if that square was already active; INVALID_AREA means that
// a release will not open the notebook.
ColorAreaTarget press_target = INVALID_AREA;

// The square sides of an area of width × height.
void square_size (int width, int height, int *rw, int *rh)
{
  *rw = int (width * 0.65);
  *rh = int (height * 0.65);
}

void active_color_get (guchar *r, guchar *g, guchar *b)
{
  if (active_color == FOREGROUND)
    palette_get_foreground (r, g, b);
  else
    palette_get_background (r, g, b);
}

void active_color_set (guchar r, guchar g, guchar b)
{
  if (active_color == FOREGROUND)
    palette_set_foreground (r, g, b);
  else
    palette_set_background (r, g, b);
}

void draw_square (GdkDrawable *drawable, int x, int y, int width, int height,
                  const guchar color[3])
{
  // Very small areas give empty squares: a width of 1 yields int (0.65), which is 0.
  if (width <= 0 || height <= 0)
    return;
  // One row, padded to whole groups of four pixels, repeated for every line.
  const int row_pixels = (width + 3) & ~3;
  // A width of 5 is padded to 8 pixels, so the buffer takes 24 bytes.
  std::vector<guchar> row (gsize (row_pixels) * 3);
  for (int i = 0; i < row_pixels; i++)
    for (int c = 0; c < 3; c++)
      row[gsize (i) * 3 + gsize (c)] = color[c];
  // The row stride of 0 makes GDK read the same buffer for every line, so one row is enough for
  // any height.
  gdk_draw_rgb_image (drawable, color_area_gc, x, y, width, height, GDK_RGB_DITHER_MAX,
                      row.data (), 0);
}

// Paints the whole picture into the pixmap, then copies it to the window in one step. The
// background square goes first because the foreground one overlaps it: in a 100 by 100 area both
// sides are 65, the background starts at 35,35 and the two share the pixels from 35 to 64.
void color_area_draw ()
{
  // Before the first configure and expose, and after the widget is destroyed, there is nothing to
  // draw on, so calls from outside end here.
  if (!color_area_pixmap || !color_area_gc)
    return;

  gint width, height;
  gdk_drawable_get_size (color_area_pixmap, &width, &height);
  int rw, rh;
  square_size (width, height, &rw, &rh);

  GtkStyle *style = gtk_widget_get_style (color_area);
  gdk_gc_set_foreground (color_area_gc, &style->bg[GTK_STATE_NORMAL]);
  gdk_draw_rectangle (color_area_pixmap, color_area_gc, TRUE, 0, 0, width, height);

  guchar fg[3], bg[3];
  palette_get_foreground (&fg[0], &fg[1], &fg[2]);
  palette_get_background (&bg[0], &bg[1], &bg[2]);

  draw_square (color_area_pixmap, width - rw, height - rh, rw, rh, bg);
  gtk_paint_shadow (style, color_area_pixmap, GTK_STATE_NORMAL,
                    active_color == BACKGROUND ? GTK_SHADOW_IN : GTK_SHADOW_OUT, nullptr,
                    color_area, nullptr, width - rw, height - rh, rw, rh);

  draw_square (color_area_pixmap, 0, 0, rw, rh, fg);
  gtk_paint_shadow (style, color_area_pixmap, GTK_STATE_NORMAL,
                    active_color == FOREGROUND ? GTK_SHADOW_IN : GTK_SHADOW_OUT, nullptr,
                    color_area, nullptr, 0, 0, rw, rh);

  if (default_pixmap)
    {
      gint dw, dh;
      gdk_drawable_get_size (default_pixmap, &dw, &dh);
      gdk_draw_drawable (color_area_pixmap, color_area_gc, default_pixmap, 0, 0, 0, height - dh,
                         dw, dh);
    }
  if (swap_pixmap)
    {
      gint sw, sh;
      gdk_drawable_get_size (swap_pixmap, &sw, &sh);
      gdk_draw_drawable (color_area_pixmap, color_area_gc, swap_pixmap, 0, 0, width - sw, 0,
                         sw, sh);
    }

  GdkWindow *window = gtk_widget_get_window (color_area);
  if (window)
    gdk_draw_drawable (window, color_area_gc, color_area_pixmap, 0, 0, 0, 0, width, height);
}

void color_area_select_callback (int r, int g, int b, ColorResultState state, gpointer)
{
  // The pointer is stored only after color_notebook_new returns, so a report arriving before that
  // is ignored.
  if (!color_notebook)
    return;
  switch (state)
    {
    // OK ends the session and then falls through, so the final colour is stored just as for an
    // update.
    case COLOR_RESULT_OK:
      color_notebook_hide (color_notebook);
      color_notebook_active = false;
      [[fallthrough]];
    case COLOR_RESULT_UPDATE:
      if (edit_color == FOREGROUND)
        palette_set_foreground (guchar (r), guchar (g), guchar (b));
      else
        palette_set_background (guchar (r), guchar (g), guchar (b));
      break;
    // Both colours are restored, not only the edited one, because a single session can move from
    // one square to the other.
    case COLOR_RESULT_CANCEL:
      color_notebook_hide (color_notebook);
      color_notebook_active = false;
      palette_set_foreground (revert_fg[0], revert_fg[1], revert_fg[2]);
      palette_set_background (revert_bg[0], revert_bg[1], revert_bg[2]);
      break;
    }
}

void color_area_edit ()
{
  // The snapshot is taken only when a session starts. If the user edits the foreground, then
  // clicks over to the background with the notebook still up, cancel still returns to the colours
  // from before the first edit.
  if (!color_notebook_active)
    {
      palette_get_foreground (&revert_fg[0], &revert_fg[1], &revert_fg[2]);
      palette_get_background (&revert_bg[0], &revert_bg[1], &revert_bg[2]);
    }
  edit_color = active_color;

  guchar r, g, b;
  active_color_get (&r, &g, &b);
  if (!color_notebook)
    {
      color_notebook = color_notebook_new (r, g, b, color_area_select_callback, nullptr, TRUE);
      color_notebook_active = color_notebook != nullptr;
      return;
    }
  // Showing a notebook that is up already brings it to the front.
  color_notebook_show (color_notebook);
  color_notebook_active = true;
  color_notebook_set_color (color_notebook, r, g, b, TRUE);
}

// Returns FALSE for every event so that GTK goes on to the more specific handlers, which the drag
// source depends on to see button presses and motion.
gboolean color_area_events (GtkWidget *widget, GdkEvent *event, gpointer)
{
  switch (event->type)
    {
    case GDK_CONFIGURE:
      {
        if (color_area_pixmap)
          g_object_unref (color_area_pixmap);
        GtkAllocation alloc;
        gtk_widget_get_allocation (widget, &alloc);
        // A pixmap cannot have a zero side, hence the minimum of 1; the depth of -1 takes that of
        // the window. The new pixmap has undefined content until the next draw fills it.
        color_area_pixmap = gdk_pixmap_new (gtk_widget_get_window (widget),
                                            MAX (alloc.width, 1), MAX (alloc.height, 1), -1);
        break;
      }
    case GDK_EXPOSE:
      if (gtk_widget_is_drawable (widget))
        {
          if (!color_area_gc)
            color_area_gc = gdk_gc_new (gtk_widget_get_window (widget));
          color_area_draw ();
        }
      break;
    case GDK_BUTTON_PRESS:
      if (event->button.button == 1)
        {
          press_target = INVALID_AREA;
          GtkAllocation alloc;
          gtk_widget_get_allocation (widget, &alloc);
          ColorAreaTarget target = color_area_target (int (event->button.x),
                                                      int (event->button.y), alloc.width,
                                                      alloc.height);
          switch (target)
            {
            case FORE_AREA:
            case BACK_AREA:
              // Pressing the inactive square only activates it and leaves press_target invalid, so
              // editing takes a second click on the same square.
              if (target == active_color)
                press_target = target;
              else
                {
                  active_color = target;
                  color_area_draw ();
                }
              break;
            case SWAP_AREA:
              palette_swap_colors ();
              color_area_draw ();
              break;
            case DEF_AREA:
              palette_set_default_colors ();
              color_area_draw ();
              break;
            case INVALID_AREA:
              break;
            }
        }
      break;
    case GDK_BUTTON_RELEASE:
      if (event->button.button == 1)
        {
          GtkAllocation alloc;
          gtk_widget_get_allocation (widget, &alloc);
          ColorAreaTarget target = color_area_target (int (event->button.x),
                                                      int (event->button.y), alloc.width,
                                                      alloc.height);
          // The release must land on the square that was pressed. The extra test is needed because
          // two INVALID_AREA values would also match.
          if (target == press_target && (target == FORE_AREA || target == BACK_AREA))
            color_area_edit ();
          press_target = INVALID_AREA;
        }
      break;
    // Leaving the area cancels the pending click, even if the pointer returns to the same square
    // before the release.
    case GDK_LEAVE_NOTIFY:
      press_target = INVALID_AREA;
      break;
    default:
      break;
    }
  return FALSE;
}

void color_area_drag_color (GtkWidget *, guchar *r, guchar *g, guchar *b, gpointer)
{
  active_color_get (r, g, b);
}

void color_area_drop_color (GtkWidget *, guchar r, guchar g, guchar b, gpointer)
{
  // While the notebook is editing the active colour, the drop is handed to it instead of being
  // written to the palette here; otherwise the palette is set directly.
  if (color_notebook && color_notebook_active && edit_color == active_color)
    color_notebook_set_color (color_notebook, r, g, b, TRUE);
  else
    active_color_set (r, g, b);
}

// Clearing the pointers turns later color_area_draw calls into no-ops and lets color_area_create
// start afresh.
void color_area_destroyed (GtkWidget *, gpointer)
{
  if (color_area_pixmap)
    g_object_unref (color_area_pixmap);
  if (color_area_gc)
    g_object_unref (color_area_gc);
  color_area_pixmap = nullptr;
  color_area_gc = nullptr;
  color_area = nullptr;
  if (default_pixmap)
    g_object_unref (default_pixmap);
  if (swap_pixmap)
    g_object_unref (swap_pixmap);
  default_pixmap = nullptr;
  swap_pixmap = nullptr;
  press_target = INVALID_AREA;
}

} // namespace

GtkWidget *color_area_create (int width, int height, GdkPixmap *default_pix,
                              GdkPixmap *swap_pix)
{
  color_area = gtk_drawing_area_new ();
  gtk_widget_set_size_request (color_area, width, height);
  gtk_widget_set_events (color_area, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK
                                       | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK
                                       | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect (color_area, "event", G_CALLBACK (color_area_events), nullptr);
  g_signal_connect (color_area, "destroy", G_CALLBACK (color_area_destroyed), nullptr);
  // The area keeps the two pictures for as long as it lives; the caller may
  // drop its own references.
  if (default_pix)
    g_object_ref (default_pix);
  if (swap_pix)
    g_object_ref (swap_pix);
  // The old pictures are released only after the new references are taken, so passing the same
  // pixmap again cannot free it in between.
  if (default_pixmap)
    g_object_unref (default_pixmap);
  if (swap_pixmap)
    g_object_unref (swap_pixmap);
  default_pixmap = default_pix;
  swap_pixmap = swap_pix;

  gtk_drag_source_set (color_area, GdkModifierType (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK),
                       &vesk_dnd_color_target, 1,
                       GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
  vesk_dnd_make_color_source (color_area, color_area_drag_color, nullptr);
  gtk_drag_dest_set (color_area, GTK_DEST_DEFAULT_ALL, &vesk_dnd_color_target, 1,
                     GDK_ACTION_COPY);
  vesk_dnd_make_color_target (color_area, color_area_drop_color, nullptr);
  return color_area;
}

void color_area_update ()
{
  color_area_draw ();
}

// Tests the foreground first, matching the drawing order, so the overlap belongs to it. In a 100
// by 100 area the sides are 65: 50,50 is FORE_AREA, 80,80 BACK_AREA, 20,80 DEF_AREA and 80,20
// SWAP_AREA. The comparisons are strict, so edge points such as 0,0 or 65,20 give INVALID_AREA.
ColorAreaTarget color_area_target (int x, int y, int width, int height)
{
  int rw, rh;
  square_size (width, height, &rw, &rh);
  if (x > 0 && x < rw && y > 0 && y < rh)
    return FORE_AREA;
  if (x > width - rw && x < width && y > height - rh && y < height)
    return BACK_AREA;
  if (x > 0 && x < width - rw && y > rh && y < height)
    return DEF_AREA;
  if (x > rw && x < width && y > 0 && y < height - rh)
    return SWAP_AREA;
  return INVALID_AREA;
}
