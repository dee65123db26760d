// The "Channels" page of the Layers & Channels window and its two option
// dialogs.

#include "dialogs/channels_dialog.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "dialogs/channels_paths_icons.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/render_preview.h"
#include "display/menu_hooks.h"
#include "display/vdisplay.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/image_enums.h"
#include "model/image_stack.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "platform/intl.h"
#include "widgets/button_row.h"
#include "widgets/color_swatch.h"
#include "widgets/ops_buttons.h"
#include "widgets/shared_tooltips.h"
#include "widgets/vesk_dnd.h"

#include <cmath>
#include <initializer_list>

// Shows one image's colour components and channels as rows of a list, each with an eye and a
// preview, and turns clicks, drags, buttons and menu entries into changes of the image. The rows
// live in two parallel orders, channel_widgets and the GtkList, with the components first.
// channels_dialog_update rebuilds them for another image; channels_dialog_flush compares them with
// the image, then copies the active channel and floating selection here and refreshes sensitivity
// and selection from them. User actions go the other way, to the image first, mostly followed by
// vdisplays_flush. channels_dialog_create has to come before the rest.
ChannelsDialog *channelsD = nullptr;

namespace {

// A bitmap row is padded to whole bytes, so 21 pixels take 3 bytes and the 21 rows of each table
// below take 63. Changing a size means replacing its table as well.
constexpr int eye_size = 21;
constexpr int channel_icon_size = 21;

const unsigned char eye_bits[] = {
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x1f, 0x00, 0xc0, 0x7f, 0x00, 0x70, 0xc0, 0x01, 0x18, 0x0e, 0x03, 0x0c, 0x1f, 0x06,
  0x06, 0x1f, 0x0c, 0x0c, 0x1f, 0x06, 0x18, 0x0e, 0x03, 0x70, 0xc0, 0x01, 0xc0, 0x7f, 0x00,
  0x00, 0x1f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00,
};
const unsigned char channel_bits[] = {
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf8, 0xff, 0x03, 0x08, 0x00, 0x02,
  0x08, 0x00, 0x02, 0x08, 0x00, 0x02, 0x08, 0x00, 0x02, 0x08, 0x00, 0x02, 0xe8, 0xff, 0x02,
  0xe8, 0xff, 0x02, 0xe8, 0xff, 0x02, 0x08, 0x00, 0x02, 0x08, 0x00, 0x02, 0x08, 0x00, 0x02,
  0x08, 0x00, 0x02, 0x08, 0x00, 0x02, 0xf8, 0xff, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00,
};

// Row selection callbacks do nothing while the page changes rows itself.
int suppress_select = 0;

// What New Channel Options remembers for the whole run.
char *channel_name = nullptr;
// Written by a successful OK in New Channel Options, and also by
// channels_dialog_edit_channel_query, so the next New Channel Options opens with the colour of the
// channel last opened for editing.
guchar channel_color[3] = { 0, 0, 0 };

// The eye being dragged over.
struct
{
  bool button_down;
  GtkWidget *click_widget;
  // The row's visibility before the press; the release compares with it to see whether the
  // displays need an update.
  int old_state;
  bool exclusive;
} eye_drag = {};

// Pictures in the normal, selected and insensitive colours, made once.
GdkPixmap *eye_pixmap[3] = {};
// Indexed by state_index, as eye_pixmap is: 0 normal, 1 selected, 2 insensitive.
GdkPixmap *channel_pixmap[3] = {};
// Made from the first row pixmap rendered and then shared by all rows, so it stays NULL while
// previews are turned off.
GdkGC *channel_gc = nullptr;

const GtkTargetEntry channel_target_table[] = {
  { const_cast<gchar *> ("VESK_CHANNEL"), GTK_TARGET_SAME_APP, VESK_DND_TYPE_CHANNEL },
};
// A channel is accepted from this program alone, since the drop works on pointers within the
// process; a colour has no such flag and may come from any application.
const GtkTargetEntry channel_drop_table[] = {
  { const_cast<gchar *> ("VESK_CHANNEL"), GTK_TARGET_SAME_APP, VESK_DND_TYPE_CHANNEL },
  { const_cast<gchar *> ("application/x-color"), 0, VESK_DND_TYPE_COLOR },
};
constexpr int VESK_DND_TYPE_COMPONENT = 7;
const GtkTargetEntry component_target_table[] = {
  { const_cast<gchar *> ("VESK_COMPONENT"), GTK_TARGET_SAME_APP, VESK_DND_TYPE_COMPONENT },
};

OpsButtonCallback to_selection_ext_callbacks[] = {
  channels_dialog_add_channel_to_sel_callback,
  channels_dialog_sub_channel_from_sel_callback,
  channels_dialog_intersect_channel_with_sel_callback,
  channels_dialog_intersect_channel_with_sel_callback,
};

// The order must match the BUTTON_ values below, which index this table, and the entry of null
// pointers ends it. The widget fields are filled in when channels_dialog_create makes the button
// box; code that can run earlier has to check them.
OpsButtonRow channels_ops_buttons[] = {
  { new_xpm, channels_dialog_new_channel_callback, nullptr, N_("New Channel"), nullptr,
    OPS_MOD_NONE },
  { raise_xpm, channels_dialog_raise_channel_callback, nullptr, N_("Raise Channel"), nullptr,
    OPS_MOD_NONE },
  { lower_xpm, channels_dialog_lower_channel_callback, nullptr, N_("Lower Channel"), nullptr,
    OPS_MOD_NONE },
  { duplicate_xpm, channels_dialog_duplicate_channel_callback, nullptr,
    N_("Duplicate Channel"), nullptr, OPS_MOD_NONE },
  { toselection_xpm, channels_dialog_channel_to_sel_callback, to_selection_ext_callbacks,
    N_("Channel to Selection \n<Shift> Add          <Ctrl> Subtract      <Shift><Ctrl> Intersect"),
    nullptr, OPS_MOD_NONE },
  { delete_xpm, channels_dialog_delete_channel_callback, nullptr, N_("Delete Channel"),
    nullptr, OPS_MOD_NONE },
  { nullptr, nullptr, nullptr, nullptr, nullptr, OPS_MOD_NONE },
};

enum
{
  BUTTON_NEW,
  BUTTON_RAISE,
  BUTTON_LOWER,
  BUTTON_DUPLICATE,
  BUTTON_TO_SELECTION,
  BUTTON_DELETE
};

// Finds a channel's row by comparing pointers, or answers NULL when there is none or no page. The
// channel must not be NULL: component rows hold a null channel, so the first of them would match.
ChannelWidget *channel_widget_get_ID (VeskChannel *channel)
{
  for (GSList *l = channelsD ? channelsD->channel_widgets : nullptr; l; l = l->next)
    if (static_cast<ChannelWidget *> (l->data)->channel == channel)
      return static_cast<ChannelWidget *> (l->data);
  return nullptr;
}

// Works out the common preview size of all rows and remembers the image size it was made for,
// which channels_dialog_flush compares later. It must run before rows are created, because
// create_channel_widget sizes its drawing area from the result.
void channels_dialog_preview_extents ()
{
  if (!channelsD)
    {
      vesk_check_failed ("channels_dialog", __LINE__, "channels_dialog_preview_extents",
                         "channelsD");
      return;
    }
  VeskImage *image = channelsD->vimage;
  if (!image)
    return;
  channelsD->gimage_width = image->width;
  channelsD->gimage_height = image->height;
  if (preview_size == 0)
    {
      channelsD->image_width = channelsD->image_height = 21;
      return;
    }
  // The longer side gets preview_size and the other follows in proportion. With 64, an image of
  // 256 × 128 has the ratio 0.25 and a preview of 64 × 32; one of 1000 × 5 would come to a height
  // of 0, which is raised to 1.
  channelsD->ratio = double (preview_size) / MAX (image->width, image->height);
  channelsD->image_width = MAX (1, int (channelsD->ratio * image->width));
  channelsD->image_height = MAX (1, int (channelsD->ratio * image->height));
}

// The row's state: insensitive, selected or normal.
GtkStateType row_state (const ChannelWidget *cw)
{
  if (!gtk_widget_is_sensitive (cw->list_item))
    return GTK_STATE_INSENSITIVE;
  return gtk_widget_get_state (cw->list_item) == GTK_STATE_SELECTED ? GTK_STATE_SELECTED
                                                                     : GTK_STATE_NORMAL;
}

int state_index (GtkStateType state)
{
  return state == GTK_STATE_SELECTED ? 1 : state == GTK_STATE_INSENSITIVE ? 2 : 0;
}

// Builds both sets of pictures at the first call, with the colours of that widget's style. The
// first eye pixmap serves as the mark that all six exist.
void make_pictures (GtkWidget *widget)
{
  if (eye_pixmap[0])
    return;
  GtkStyle *style = gtk_widget_get_style (widget);
  GdkWindow *root = gdk_get_default_root_window ();
  const GdkColor *fg[3] = { &style->fg[GTK_STATE_NORMAL], &style->fg[GTK_STATE_SELECTED],
                            &style->fg[GTK_STATE_INSENSITIVE] };
  const GdkColor *bg[3] = { &style->white, &style->bg[GTK_STATE_SELECTED],
                            &style->bg[GTK_STATE_INSENSITIVE] };
  for (int i = 0; i < 3; i++)
    {
      eye_pixmap[i] = gdk_pixmap_create_from_data (root, reinterpret_cast<const gchar *> (eye_bits),
                                                   eye_size, eye_size, -1, fg[i], bg[i]);
      // The channel icon is drawn the other way round: selected rows in the
      // normal colours.
      const int k = i == 0 ? 1 : i == 1 ? 0 : 2;
      channel_pixmap[i] = gdk_pixmap_create_from_data (
        root, reinterpret_cast<const gchar *> (channel_bits), channel_icon_size,
        channel_icon_size, -1, fg[k], bg[k]);
    }
}

bool row_visible (const ChannelWidget *cw)
{
  if (cw->channel)
    return VESK_DRAWABLE (cw->channel)->visible;
  return vesk_image_get_component_visible (cw->vimage, cw->type);
}

// Changes just the flag. Redrawing the eye is left to the caller, and updating the displays to the
// release of the mouse button.
void set_row_visible (ChannelWidget *cw, bool visible)
{
  if (cw->channel)
    VESK_DRAWABLE (cw->channel)->visible = visible;
  else
    vesk_image_set_component_visible (cw->vimage, cw->type, visible);
}

// Paints the eye, or clears its area to the row's background when the row is hidden. The
// background is set first because gdk_window_clear paints with it. An eye not yet on screen is
// skipped; its expose event brings it back here.
void channel_widget_eye_redraw (ChannelWidget *cw)
{
  GtkWidget *eye = cw->eye_widget;
  if (!gtk_widget_is_drawable (eye))
    return;
  make_pictures (eye);
  GtkStyle *style = gtk_widget_get_style (eye);
  const GtkStateType state = row_state (cw);
  const GdkColor *bg = state == GTK_STATE_NORMAL ? &style->white : &style->bg[state];
  GdkWindow *window = gtk_widget_get_window (eye);
  gdk_window_set_background (window, bg);
  if (row_visible (cw))
    gdk_draw_drawable (window, style->black_gc, eye_pixmap[state_index (state)], 0, 0, 0, 0,
                       eye_size, eye_size);
  else
    gdk_window_clear (window);
}

// Renders the row's preview into its own pixmap. The GtkPreview is shared by all rows and
// overwritten by the next one, so its content is copied out at once. It exists only when
// preview_size was set at creation; with a size of 0 the caller draws an icon and does not come
// here.
void render_channel_preview (ChannelWidget *cw)
{
  const int w = channelsD->image_width, h = channelsD->image_height;
  // Made once per row and not resized: a change of the image size rebuilds the rows, and with them
  // the pixmaps.
  if (!cw->channel_pixmap)
    cw->channel_pixmap = gdk_pixmap_new (gdk_get_default_root_window (), w, h, -1);
  const int src_w = cw->channel ? VESK_DRAWABLE (cw->channel)->width : cw->vimage->width;
  const int src_h = cw->channel ? VESK_DRAWABLE (cw->channel)->height : cw->vimage->height;
  // Scaled from the drawable's own size, which may differ from the image's; the pixmap keeps the
  // common size of all rows.
  cw->width = MAX (1, int (channelsD->ratio * src_w));
  cw->height = MAX (1, int (channelsD->ratio * src_h));
  TempBuf *buf = cw->channel ? channel_preview (cw->channel, cw->width, cw->height)
                             : vesk_image_composite_preview (cw->vimage, cw->type, cw->width,
                                                             cw->height);
  // Types up to 2 pass as the component number itself, a channel passes -1, and the single
  // component of a gray or indexed image passes 0.
  const int component = cw->type <= 2 ? cw->type : cw->type == AUXILLARY_CHANNEL ? -1 : 0;
  render_preview (buf, channelsD->preview, w, h, component);
  if (!channel_gc)
    channel_gc = gdk_gc_new (cw->channel_pixmap);
  gtk_preview_put (GTK_PREVIEW (channelsD->preview), cw->channel_pixmap, channel_gc, 0, 0, 0,
                   0, w, h);
  gdk_flush ();
}

bool preview_valid (const ChannelWidget *cw)
{
  return cw->channel ? VESK_DRAWABLE (cw->channel)->preview_valid
                     : vesk_image_preview_valid (cw->vimage, cw->type);
}

// Draws the icon, or copies the given part of the cached pixmap; a null area means the whole
// preview. A missing or outdated pixmap is rendered first and then shown whole, since the change
// may reach beyond the exposed part.
void channel_widget_preview_redraw (ChannelWidget *cw, const GdkRectangle *area)
{
  GtkWidget *widget = cw->channel_preview;
  if (!gtk_widget_is_drawable (widget))
    return;
  GdkWindow *window = gtk_widget_get_window (widget);
  GtkStyle *style = gtk_widget_get_style (widget);
  if (preview_size == 0)
    {
      make_pictures (widget);
      const GtkStateType state = row_state (cw);
      gdk_window_set_background (window, state == GTK_STATE_SELECTED ? &style->white
                                                                     : &style->bg[state]);
      gdk_draw_drawable (window, style->black_gc, channel_pixmap[state_index (state)], 0, 0, 0,
                         0, channel_icon_size, channel_icon_size);
      return;
    }
  GdkRectangle whole = { 0, 0, channelsD->image_width, channelsD->image_height };
  if (!cw->channel_pixmap || !preview_valid (cw))
    {
      render_channel_preview (cw);
      area = &whole;
    }
  if (!area)
    area = &whole;
  gdk_draw_drawable (window, style->black_gc, cw->channel_pixmap, area->x, area->y, area->x,
                     area->y, area->width, area->height);
}

void popup_menu (guint button, guint32 time)
{
  if (channelsD->ops_menu)
    gtk_menu_popup (GTK_MENU (channelsD->ops_menu), nullptr, nullptr, nullptr, nullptr, button,
                    time);
}

// Queues the area the row covers for redrawing: the channel's size, or the whole image for a
// component. The caller flushes.
void queue_row_area (ChannelWidget *cw)
{
  if (cw->channel)
    vdisplays_update_area (cw->vimage, 0, 0, VESK_DRAWABLE (cw->channel)->width,
                           VESK_DRAWABLE (cw->channel)->height);
  else
    vdisplays_update_area (cw->vimage, 0, 0, cw->vimage->width, cw->vimage->height);
}

// Shift on an eye: when any other row is visible they all hide, else they
// all show; this row always shows.
void eye_exclusive (ChannelWidget *cw)
{
  // Looked up completely before any row changes, since the second loop alters the flags this one
  // reads. With three rows visible, the first call hides the other two, and a repeated call finds
  // none of them visible and shows all three.
  bool others_visible = false;
  for (GSList *l = channelsD->channel_widgets; l; l = l->next)
    if (l->data != cw && row_visible (static_cast<ChannelWidget *> (l->data)))
      others_visible = true;
  for (GSList *l = channelsD->channel_widgets; l; l = l->next)
    {
      ChannelWidget *other = static_cast<ChannelWidget *> (l->data);
      set_row_visible (other, other == cw ? true : !others_visible);
      channel_widget_eye_redraw (other);
    }
}

void eye_flip (ChannelWidget *cw)
{
  set_row_visible (cw, !row_visible (cw));
  channel_widget_eye_redraw (cw);
}

// A press changes the visibility at once but redraws only the eyes; the displays wait for the
// release. While the button is down, leaving the eye undoes the change and entering it makes it
// again, so the user can back out by releasing outside.
gboolean eye_events (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  ChannelWidget *cw = static_cast<ChannelWidget *> (data);
  switch (event->type)
    {
    case GDK_EXPOSE:
      channel_widget_eye_redraw (cw);
      return FALSE;
    case GDK_BUTTON_PRESS:
      if (event->button.button == 3)
        {
          popup_menu (3, event->button.time);
          return TRUE;
        }
      eye_drag.button_down = true;
      eye_drag.click_widget = widget;
      // The grab brings the release to this eye even when the pointer has left it; without it
      // button_down could stay set.
      gtk_grab_add (widget);
      eye_drag.old_state = row_visible (cw);
      eye_drag.exclusive = event->button.state & GDK_SHIFT_MASK;
      if (eye_drag.exclusive)
        eye_exclusive (cw);
      else
        eye_flip (cw);
      return TRUE;
    case GDK_BUTTON_RELEASE:
      eye_drag.button_down = false;
      gtk_grab_remove (widget);
      // A visible row pressed and left again before the release is back at its old state and costs
      // no update. In exclusive mode this row's state says nothing about the others, so the
      // displays are updated regardless.
      if (eye_drag.exclusive || eye_drag.old_state != int (row_visible (cw)))
        {
          queue_row_area (cw);
          vdisplays_flush ();
        }
      return TRUE;
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      if (eye_drag.button_down && eye_drag.click_widget == widget)
        {
          if (eye_drag.exclusive)
            eye_exclusive (cw);
          else
            eye_flip (cw);
        }
      return FALSE;
    default:
      return FALSE;
    }
}

gboolean preview_events (GtkWidget *, GdkEvent *event, gpointer data)
{
  ChannelWidget *cw = static_cast<ChannelWidget *> (data);
  switch (event->type)
    {
    case GDK_EXPOSE:
      channel_widget_preview_redraw (cw, &event->expose.area);
      return FALSE;
    case GDK_BUTTON_PRESS:
      if (event->button.button == 3)
        {
          popup_menu (3, event->button.time);
          return TRUE;
        }
      // FALSE lets the press travel up to the list, where channel_list_events selects the row.
      return FALSE;
    default:
      return FALSE;
    }
}

// Serves both "select" and "deselect" and tells them apart by the item's state, then passes the
// change on to the image. Code that changes the selection merely to mirror the image must raise
// suppress_select around it, or the mirrored change would be written back as if the user had made
// it.
void channel_widget_select_update (GtkWidget *item, gpointer data)
{
  ChannelWidget *cw = static_cast<ChannelWidget *> (data);
  if (suppress_select > 0 || !cw->vimage)
    return;
  const bool selected = gtk_widget_get_state (item) == GTK_STATE_SELECTED;
  if (cw->channel)
    {
      if (selected)
        vesk_image_set_active_channel (cw->vimage, cw->channel);
      else
        vesk_image_unset_active_channel (cw->vimage);
      vdisplays_flush ();
    }
  else
    vesk_image_set_component_active (cw->vimage, cw->type, selected);
}

// The drop position of the dragged active channel over a row: the target
// index, and the side to show; -1 when the drop would move nothing.
int drop_index (ChannelWidget *dest, GtkWidget *widget, int y, int *side)
{
  // The row being dragged is taken to be the active channel; the callers check this with
  // dragged_is_active_channel first.
  VeskChannel *source = channelsD->active_channel;
  *side = 0;
  if (!source || !dest->channel)
    return -1;
  const int s = vesk_image_get_channel_index (dest->vimage, source);
  int d = vesk_image_get_channel_index (dest->vimage, dest->channel);
  GtkAllocation allocation;
  gtk_widget_get_allocation (widget, &allocation);
  // The index is the one the channel has after the move, when its old place is closed up. From 3
  // onto the lower half of 1 gives 2; from 0 onto the upper half of 2 gives 1. From 2 onto the
  // lower half of 1 also gives 2, its present place, so the answer is -1.
  const bool below = y >= allocation.height / 2;
  if (d < s && below)
    d++;
  else if (d > s && !below)
    d--;
  if (s == d || s < 0)
    return -1;
  *side = below ? 2 : 1;
  return d;
}

// Draws the drop line at the top (side 1) or bottom (side 2) of a row, and nothing for 0. The line
// inverts the pixels, so drawing it a second time at the same side removes it. For this to hold,
// drop_side must name exactly the line now on screen.
void draw_drop_indicator (ChannelWidget *cw, int side)
{
  GtkWidget *item = cw->list_item;
  if (!side || !gtk_widget_is_drawable (item))
    return;
  GdkWindow *window = gtk_widget_get_window (item);
  GdkGC *gc = gdk_gc_new (window);
  gdk_gc_set_function (gc, GDK_INVERT);
  gdk_gc_set_line_attributes (gc, 5, GDK_LINE_SOLID, GDK_CAP_BUTT, GDK_JOIN_MITER);
  GtkAllocation a;
  gtk_widget_get_allocation (item, &a);
  // The line is 5 pixels thick and centred on y, so 3 and height - 4 keep it inside the row.
  const int y = side == 1 ? 3 : a.height - 4;
  gdk_draw_line (window, gc, 2, y, a.width - 3, y);
  g_object_unref (gc);
}

// The source widget is NULL for a drag from another program. Otherwise its "vesk_channel" data,
// set by create_channel_widget on channel rows, is compared with the page's active channel.
bool dragged_is_active_channel (GdkDragContext *context)
{
  GtkWidget *source = gtk_drag_get_source_widget (context);
  return source && channelsD->active_channel
         && g_object_get_data (G_OBJECT (source), "vesk_channel") == channelsD->active_channel;
}

// Keeps the drop line under the pointer and tells the source whether a drop would do something.
// Colour drags get no line, as they apply to the whole row.
gboolean row_drag_motion (GtkWidget *widget, GdkDragContext *context, gint, gint y, guint time,
                          gpointer data)
{
  ChannelWidget *cw = static_cast<ChannelWidget *> (data);
  GtkWidget *source = gtk_drag_get_source_widget (context);
  if (source && g_object_get_data (G_OBJECT (source), VESK_DND_GET_COLOR_FUNC_KEY))
    {
      gdk_drag_status (context, GDK_ACTION_COPY, time);
      return TRUE;
    }
  int side = 0;
  const int d = dragged_is_active_channel (context) ? drop_index (cw, widget, y, &side) : -1;
  // Redrawn only on a change: the old line is inverted away, then the new one is drawn. Repeating
  // it on every motion would make the line flicker.
  if (side != cw->drop_side)
    {
      draw_drop_indicator (cw, cw->drop_side);
      draw_drop_indicator (cw, side);
      cw->drop_side = side;
    }
  gdk_drag_status (context, d >= 0 ? GDK_ACTION_MOVE : GdkDragAction (0), time);
  return TRUE;
}

void row_drag_leave (GtkWidget *, GdkDragContext *, guint, gpointer data)
{
  ChannelWidget *cw = static_cast<ChannelWidget *> (data);
  draw_drop_indicator (cw, cw->drop_side);
  cw->drop_side = 0;
}

gboolean row_drag_drop (GtkWidget *widget, GdkDragContext *context, gint, gint y, guint time,
                        gpointer data)
{
  ChannelWidget *cw = static_cast<ChannelWidget *> (data);
  GtkWidget *source = gtk_drag_get_source_widget (context);
  if (source && g_object_get_data (G_OBJECT (source), VESK_DND_GET_COLOR_FUNC_KEY))
    return FALSE;   // the colour target takes it
  int side = 0;
  const int d = dragged_is_active_channel (context) ? drop_index (cw, widget, y, &side) : -1;
  // The line is removed before the channel moves, while the row still has the place and contents
  // it was drawn over.
  draw_drop_indicator (cw, cw->drop_side);
  cw->drop_side = 0;
  if (d >= 0)
    {
      vesk_image_position_channel (cw->vimage, channelsD->active_channel, d);
      vdisplays_flush ();
    }
  gtk_drag_finish (context, d >= 0, FALSE, time);
  return TRUE;
}

// Connected to run after the row's own expose handler, which paints over the drop line; this puts
// it back.
gboolean row_expose_after (GtkWidget *, GdkEventExpose *, gpointer data)
{
  ChannelWidget *cw = static_cast<ChannelWidget *> (data);
  draw_drop_indicator (cw, cw->drop_side);
  return FALSE;
}

void row_drag_begin (GtkWidget *widget, GdkDragContext *context, gpointer data)
{
  ChannelWidget *cw = static_cast<ChannelWidget *> (data);
  vesk_dnd_drawable_drag_icon (widget, context, VESK_DRAWABLE (cw->channel), channel_gc);
}

void row_set_color (GtkWidget *, guchar r, guchar g, guchar b, gpointer data)
{
  ChannelWidget *cw = static_cast<ChannelWidget *> (data);
  guchar *col = channel_get_color (cw->channel);
  // Dropping the colour the channel already has changes nothing and redraws nothing.
  if (col[0] == r && col[1] == g && col[2] == b)
    return;
  const guchar colour[3] = { r, g, b };
  channel_set_color (cw->channel, colour);
  VeskDrawable *drawable = VESK_DRAWABLE (cw->channel);
  drawable_update (drawable, 0, 0, drawable->width, drawable->height);
  vdisplays_flush ();
}

void item_unref (gpointer item)
{
  g_object_unref (item);
}

// Builds one row for a channel, or for a component when channel is NULL, and appends its record to
// channel_widgets. Putting list_item into the GtkList, at the matching position, is the caller's
// part. Channel rows are drag sources and accept channels and colours; component rows can only be
// dragged.
ChannelWidget *create_channel_widget (VeskImage *image, VeskChannel *channel, int type)
{
  GtkWidget *item = gtk_list_item_new ();
  ChannelWidget *cw = g_new0 (ChannelWidget, 1);
  cw->vimage = image;
  cw->channel = channel;
  cw->type = type;
  cw->list_item = item;
  // The page's own reference, on top of the list's. It keeps the item alive when it is taken out
  // of the list, until channel_widget_delete gives it up.
  g_object_ref_sink (item);
  // The way back from an event to its row: channel_list_events reads it from the list item.
  g_object_set_data (G_OBJECT (item), "channel_widget", cw);
  g_signal_connect (item, "select", G_CALLBACK (channel_widget_select_update), cw);
  g_signal_connect (item, "deselect", G_CALLBACK (channel_widget_select_update), cw);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_add (GTK_CONTAINER (item), vbox);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 1);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 1);

  GtkWidget *alignment = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start (GTK_BOX (hbox), alignment, FALSE, FALSE, 2);
  cw->eye_widget = gtk_drawing_area_new ();
  gtk_widget_set_size_request (cw->eye_widget, eye_size, eye_size);
  gtk_widget_set_events (cw->eye_widget, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK
                                           | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK
                                           | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect (cw->eye_widget, "event", G_CALLBACK (eye_events), cw);
  gtk_container_add (GTK_CONTAINER (alignment), cw->eye_widget);

  alignment = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start (GTK_BOX (hbox), alignment, FALSE, FALSE, 2);
  cw->channel_preview = gtk_drawing_area_new ();
  gtk_widget_set_size_request (cw->channel_preview, channelsD->image_width,
                               channelsD->image_height);
  gtk_widget_set_events (cw->channel_preview,
                         GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK);
  g_signal_connect (cw->channel_preview, "event", G_CALLBACK (preview_events), cw);
  gtk_container_add (GTK_CONTAINER (alignment), cw->channel_preview);

  const char *name = nullptr;
  switch (type)
    {
    case RED_CHANNEL: name = _("Red"); break;
    case GREEN_CHANNEL: name = _("Green"); break;
    case BLUE_CHANNEL: name = _("Blue"); break;
    case GRAY_CHANNEL: name = _("Gray"); break;
    case INDEXED_CHANNEL: name = _("Indexed"); break;
    default: name = channel_get_name (channel); break;
    }
  cw->label = gtk_label_new (name);
  gtk_box_pack_start (GTK_BOX (hbox), cw->label, FALSE, FALSE, 2);

  if (channel)
    {
      gtk_drag_dest_set (item, GTK_DEST_DEFAULT_ALL, channel_drop_table,
                         G_N_ELEMENTS (channel_drop_table),
                         GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
      vesk_dnd_make_color_target (item, row_set_color, cw);
      g_signal_connect (item, "drag_leave", G_CALLBACK (row_drag_leave), cw);
      g_signal_connect (item, "drag_motion", G_CALLBACK (row_drag_motion), cw);
      g_signal_connect (item, "drag_drop", G_CALLBACK (row_drag_drop), cw);
      g_signal_connect_after (item, "expose_event", G_CALLBACK (row_expose_after), cw);
      gtk_drag_source_set (item, GDK_BUTTON1_MASK, channel_target_table,
                           G_N_ELEMENTS (channel_target_table),
                           GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
      g_signal_connect (item, "drag_begin", G_CALLBACK (row_drag_begin), cw);
      g_object_set_data (G_OBJECT (item), "vesk_channel", channel);
    }
  else
    {
      gtk_drag_source_set (item, GDK_BUTTON1_MASK, component_target_table,
                           G_N_ELEMENTS (component_target_table),
                           GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
      g_object_set_data (G_OBJECT (item), "vesk_component", image);
      g_object_set_data (G_OBJECT (item), "vesk_component_type", GINT_TO_POINTER (type));
    }

  gtk_widget_show_all (item);
  channelsD->channel_widgets = g_slist_append (channelsD->channel_widgets, cw);
  return cw;
}

// Frees a row's record and the page's reference to its item. The callers take the item out of the
// GtkList first. The item's data and handlers are cleared before the record goes, so that nothing
// on the item still leads to freed memory.
void channel_widget_delete (ChannelWidget *cw)
{
  if (cw->channel_pixmap)
    g_object_unref (cw->channel_pixmap);
  channelsD->channel_widgets = g_slist_remove (channelsD->channel_widgets, cw);
  g_object_set_data (G_OBJECT (cw->list_item), "channel_widget", nullptr);
  g_signal_handlers_disconnect_by_data (cw->list_item, cw);
  item_unref (cw->list_item);
  g_free (cw);
}

// Empties the list, then frees the records. Suppression covers the clearing because removing a
// selected row may deselect it, which would otherwise unset the image's active channel.
void free_all_rows ()
{
  suppress_select++;
  gtk_list_clear_items (GTK_LIST (channelsD->channel_list), 0, -1);
  suppress_select--;
  while (channelsD->channel_widgets)
    channel_widget_delete (static_cast<ChannelWidget *> (channelsD->channel_widgets->data));
}

// Sets menu entries and buttons from the active channel and floating selection last copied by
// channels_dialog_flush. A floating selection blocks what creates, moves or deletes channels,
// while turning a channel into a selection stays possible.
void channels_dialog_set_menu_sensitivity ()
{
  const bool fs = channelsD->floating_sel != nullptr;
  ChannelWidget *cw = channelsD->active_channel
                        ? channel_widget_get_ID (channelsD->active_channel)
                        : nullptr;
  const bool aux = cw && cw->type == AUXILLARY_CHANNEL;
  struct
  {
    const char *path;
    // A BUTTON_ value, or -1 for an entry that exists only in the menu.
    int button;
    bool sensitive;
  } rules[] = {
    { "/New Channel", BUTTON_NEW, !fs },
    { "/Raise Channel", BUTTON_RAISE, !fs && aux },
    { "/Lower Channel", BUTTON_LOWER, !fs && aux },
    { "/Duplicate Channel", BUTTON_DUPLICATE, !fs && aux },
    { "/Channel to Selection", BUTTON_TO_SELECTION, aux },
    { "/Add to Selection", -1, aux },
    { "/Subtract From Selection", -1, aux },
    { "/Intersect With Selection", -1, aux },
    { "/Delete Channel", BUTTON_DELETE, !fs && aux },
  };
  for (const auto &rule : rules)
    {
      if (menu_hooks.set_sensitive_in_factory)
        menu_hooks.set_sensitive_in_factory ("<Channels>", rule.path, rule.sensitive);
      if (rule.button >= 0 && channels_ops_buttons[rule.button].widget)
        gtk_widget_set_sensitive (channels_ops_buttons[rule.button].widget, rule.sensitive);
    }
}

// Makes the rows follow the image: sensitivity, selection and outdated previews. It reads the
// cached active_channel and floating_sel, so these must be refreshed first. Suppression is on
// throughout, as the image is the source here and must not be changed by the rows.
void channels_dialog_update_rows ()
{
  const bool fs = channelsD->floating_sel != nullptr;
  const bool aux_active = channelsD->active_channel
                          && channel_widget_get_ID (channelsD->active_channel);
  suppress_select++;
  for (GSList *l = channelsD->channel_widgets; l; l = l->next)
    {
      ChannelWidget *cw = static_cast<ChannelWidget *> (l->data);
      bool sensitive, selected;
      if (cw->channel)
        {
          sensitive = !fs;
          selected = cw->channel == channelsD->active_channel;
        }
      else
        {
          // Components cannot be changed while a channel is active, since painting then goes to
          // the channel; a floating selection reverses this and locks the channels instead.
          sensitive = fs || !aux_active;
          selected = vesk_image_get_component_active (cw->vimage, cw->type);
        }
      gtk_widget_set_sensitive (cw->list_item, sensitive);
      const bool is_selected = gtk_widget_get_state (cw->list_item) == GTK_STATE_SELECTED;
      if (selected && !is_selected)
        gtk_list_select_child (GTK_LIST (channelsD->channel_list), cw->list_item);
      else if (!selected && is_selected)
        gtk_list_unselect_child (GTK_LIST (channelsD->channel_list), cw->list_item);
      if (!preview_valid (cw) && preview_size)
        channel_widget_preview_redraw (cw, nullptr);
    }
  suppress_select--;
}

// Takes over the presses of the list. The event may come from a label or box inside a row, so the
// row is found by walking up to the enclosing list item; a press outside the rows is left to the
// toolkit.
gboolean channel_list_events (GtkWidget *widget, GdkEvent *event, gpointer)
{
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS)
    return FALSE;
  GtkWidget *event_widget = gtk_get_event_widget (event);
  GtkWidget *item = event_widget ? gtk_widget_get_ancestor (event_widget, GTK_TYPE_LIST_ITEM)
                                 : nullptr;
  ChannelWidget *cw =
    item ? static_cast<ChannelWidget *> (g_object_get_data (G_OBJECT (item), "channel_widget"))
         : nullptr;
  if (!cw)
    return FALSE;
  GdkEventButton *bevent = &event->button;
  if (event->type == GDK_2BUTTON_PRESS)
    {
      // A double click edits a channel. Components have nothing to edit, but the event is still
      // consumed.
      if (cw->channel)
        channels_dialog_edit_channel_query (cw);
      return TRUE;
    }
  if (bevent->button == 2 || bevent->button == 3)
    {
      popup_menu (bevent->button, bevent->time);
      return TRUE;
    }
  if (bevent->button == 1 && gtk_widget_is_sensitive (item))
    {
      // The toolkit's multiple selection wants modifiers to add a row; here
      // a plain click toggles it, so several components can be active.
      if (gtk_widget_get_state (item) == GTK_STATE_SELECTED)
        gtk_list_unselect_child (GTK_LIST (widget), item);
      else
        {
          // A channel is selected alone. The other rows are deselected under suppression, so a
          // previously active channel does not unset the active channel and components keep their
          // active state in the image. The selection of the clicked row below is not suppressed
          // and reaches the image.
          if (cw->channel)
            for (GSList *l = channelsD->channel_widgets; l; l = l->next)
              {
                ChannelWidget *other = static_cast<ChannelWidget *> (l->data);
                if (other != cw && gtk_widget_get_state (other->list_item) == GTK_STATE_SELECTED)
                  {
                    suppress_select++;
                    gtk_list_unselect_child (GTK_LIST (widget), other->list_item);
                    suppress_select--;
                  }
              }
          gtk_list_select_child (GTK_LIST (widget), item);
        }
      // The row's own drag source has seen the press already.
      return TRUE;
    }
  return FALSE;
}

// The page's shortcuts belong to the window only while the page is shown; page_unmap takes them
// away so they do not act while another page is in front.
void page_map (GtkWidget *widget, gpointer)
{
  GtkWidget *toplevel = gtk_widget_get_toplevel (widget);
  if (channelsD && channelsD->accel_group && GTK_IS_WINDOW (toplevel))
    gtk_window_add_accel_group (GTK_WINDOW (toplevel), channelsD->accel_group);
}

void page_unmap (GtkWidget *widget, gpointer)
{
  GtkWidget *toplevel = gtk_widget_get_toplevel (widget);
  if (channelsD && channelsD->accel_group && GTK_IS_WINDOW (toplevel))
    gtk_window_remove_accel_group (GTK_WINDOW (toplevel), channelsD->accel_group);
}

// A drop of the active channel's row on one of the buttons.
gboolean button_drag_drop (GtkWidget *, GdkDragContext *context, gint, gint, guint time,
                           gpointer data)
{
  const bool ok = channelsD && dragged_is_active_channel (context);
  if (ok)
    {
      switch (GPOINTER_TO_INT (data))
        {
        case BUTTON_NEW: channels_dialog_drop_new_channel_callback (); break;
        case BUTTON_DUPLICATE: channels_dialog_duplicate_channel_callback (nullptr, nullptr); break;
        case BUTTON_TO_SELECTION: channels_dialog_channel_to_sel_callback (nullptr, nullptr); break;
        case BUTTON_DELETE: channels_dialog_delete_channel_callback (nullptr, nullptr); break;
        default: break;
        }
    }
  // The drag is finished for refused drops too, as the source waits for the answer. The delete
  // flag is FALSE because the callbacks have already done whatever the drop means.
  gtk_drag_finish (context, ok, FALSE, time);
  return TRUE;
}

VeskImage *shown_image ()
{
  return channelsD ? channelsD->vimage : nullptr;
}

// Asks the image itself instead of the page's cached active_channel, which is only as recent as
// the last channels_dialog_flush.
VeskChannel *active_channel ()
{
  VeskImage *image = shown_image ();
  return image ? vesk_image_get_active_channel (image) : nullptr;
}

// Combines a copy of the selection with the active channel and loads the result as the new
// selection. The copy keeps the present selection untouched until the result is complete, and it
// is deleted afterwards.
void combine_with_selection (int op)
{
  VeskChannel *channel = active_channel ();
  if (!channel)
    return;
  VeskImage *image = shown_image ();
  VeskChannel *mask = channel_copy (vesk_image_get_mask (image));
  channel_combine_mask (mask, channel, op, 0, 0);
  vimage_mask_load (image, mask);
  channel_delete (mask);
  vdisplays_flush ();
}

// The option dialogs.  They outlive neither their image nor their channel:
// a weak pointer tells OK that the object went.

struct NewChannelOptions
{
  GtkWidget *query_box;
  GtkWidget *name_entry;
  ColorSwatch *color_panel;
  VeskImage *vimage;
  // In percent, 0 to 100, written by the scale through the pointer given to options_layout.
  double opacity;
};

struct EditChannelOptions
{
  GtkWidget *query_box;
  GtkWidget *name_entry;
  ChannelWidget *channel_widget;
  // Weak, like vimage: NULL once the channel is gone, in which case OK changes nothing.
  VeskChannel *channel;
  VeskImage *vimage;
  ColorSwatch *color_panel;
  double opacity;
};

void scale_changed (GtkAdjustment *adjustment, gpointer data)
{
  *static_cast<double *> (data) = gtk_adjustment_get_value (adjustment);
}

// The shared layout: name and opacity on the left, the colour on the right.
GtkWidget *options_layout (GtkWidget *dialog, const char *name, double *opacity,
                           GtkUpdateType policy, bool expand_labels, GtkWidget **entry,
                           ColorSwatch *swatch)
{
  GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (hbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (dialog)->vbox), hbox, TRUE, TRUE, 0);
  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (hbox), vbox, TRUE, TRUE, 0);
  GtkWidget *table = gtk_table_new (2, 3, FALSE);
  gtk_table_set_col_spacings (GTK_TABLE (table), 4);
  gtk_box_pack_start (GTK_BOX (vbox), table, FALSE, FALSE, 0);
  const GtkAttachOptions label_opts =
    expand_labels ? GtkAttachOptions (GTK_EXPAND | GTK_FILL) : GTK_FILL;

  GtkWidget *label = gtk_label_new (_("Channel name:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  gtk_table_attach (GTK_TABLE (table), label, 0, 1, 0, 1, label_opts, label_opts, 0, 0);
  *entry = gtk_entry_new ();
  gtk_widget_set_size_request (*entry, 150, -1);
  gtk_entry_set_text (GTK_ENTRY (*entry), name);
  gtk_table_attach (GTK_TABLE (table), *entry, 1, 3, 0, 1,
                    GtkAttachOptions (GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);

  label = gtk_label_new (_("Fill Opacity:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 1.0);
  gtk_table_attach (GTK_TABLE (table), label, 0, 1, 1, 2, label_opts, label_opts, 0, 0);
  // The page size of 0 lets the scale reach the full 100; a larger one would be taken off the top
  // of the range.
  GtkObject *adjustment = gtk_adjustment_new (*opacity, 0.0, 100.0, 1.0, 1.0, 0.0);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (adjustment));
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  gtk_range_set_update_policy (GTK_RANGE (scale), policy);
  g_signal_connect (adjustment, "value_changed", G_CALLBACK (scale_changed), opacity);
  gtk_table_attach (GTK_TABLE (table), scale, 1, 3, 1, 2,
                    GtkAttachOptions (GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);

  gtk_box_pack_start (GTK_BOX (hbox), swatch->widget, TRUE, FALSE, 0);
  gtk_widget_show_all (hbox);
  return hbox;
}

// The one way out for OK, Cancel and the window's close button. The weak pointer goes before the
// record it points into, and the record goes last because the dialog's widgets refer to it.
void new_channel_close (NewChannelOptions *options)
{
  if (options->vimage)
    g_object_remove_weak_pointer (G_OBJECT (options->vimage),
                                  reinterpret_cast<gpointer *> (&options->vimage));
  color_swatch_free (options->color_panel);
  gtk_widget_destroy (options->query_box);
  g_free (options);
}

void new_channel_ok (GtkWidget *, gpointer data)
{
  NewChannelOptions *options = static_cast<NewChannelOptions *> (data);
  // The name is remembered even when the image has gone or no channel could be made; the colour is
  // kept only after success.
  g_free (channel_name);
  channel_name = g_strdup (gtk_entry_get_text (GTK_ENTRY (options->name_entry)));
  if (VeskImage *image = options->vimage)
    {
      // From percent to 0..255, rounded down: 50 gives 12750, and the integer division by 100
      // makes that 127.
      const int opacity = int (255 * options->opacity) / 100;
      VeskChannel *channel = channel_new (image, image->width, image->height, channel_name,
                                          opacity, options->color_panel->color);
      if (channel)
        {
          drawable_fill (VESK_DRAWABLE (channel), TRANS_IMAGE_FILL);
          for (int i = 0; i < 3; i++)
            channel_color[i] = options->color_panel->color[i];
          vesk_image_add_channel (image, channel, -1);
          vdisplays_flush ();
        }
    }
  new_channel_close (options);
}

void new_channel_cancel (GtkWidget *, gpointer data)
{
  new_channel_close (static_cast<NewChannelOptions *> (data));
}

// The dialog is already destroyed when this returns; TRUE keeps the default handler from
// destroying it again.
gboolean new_channel_delete (GtkWidget *, GdkEvent *, gpointer data)
{
  new_channel_close (static_cast<NewChannelOptions *> (data));
  return TRUE;
}

void edit_channel_close (EditChannelOptions *options)
{
  if (options->vimage)
    g_object_remove_weak_pointer (G_OBJECT (options->vimage),
                                  reinterpret_cast<gpointer *> (&options->vimage));
  if (options->channel)
    g_object_remove_weak_pointer (G_OBJECT (options->channel),
                                  reinterpret_cast<gpointer *> (&options->channel));
  color_swatch_free (options->color_panel);
  gtk_widget_destroy (options->query_box);
  g_free (options);
}

// Applies the name at once, but updates the displays only when the opacity or the colour differs
// from the channel's. Both the image and the channel must still exist; otherwise the dialog simply
// closes.
void edit_channel_ok (GtkWidget *, gpointer data)
{
  EditChannelOptions *options = static_cast<EditChannelOptions *> (data);
  VeskChannel *channel = options->channel;
  if (options->vimage && channel)
    {
      channel_set_name (channel, gtk_entry_get_text (GTK_ENTRY (options->name_entry)));
      // The row may have gone with a rebuild of the page.
      if (ChannelWidget *cw = channel_widget_get_ID (channel))
        gtk_label_set_text (GTK_LABEL (cw->label), channel_get_name (channel));
      // Collects both comparisons so that changing opacity and colour together redraws the channel
      // once.
      bool changed = false;
      const int opacity = int (255 * options->opacity) / 100;
      if (opacity != channel->opacity)
        {
          channel->opacity = opacity;
          changed = true;
        }
      const guchar *col = options->color_panel->color;
      if (col[0] != channel->colour[0] || col[1] != channel->colour[1]
          || col[2] != channel->colour[2])
        {
          channel_set_color (channel, col);
          changed = true;
        }
      if (changed)
        {
          VeskDrawable *drawable = VESK_DRAWABLE (channel);
          drawable_update (drawable, 0, 0, drawable->width, drawable->height);
          vdisplays_flush ();
        }
    }
  edit_channel_close (options);
}

void edit_channel_cancel (GtkWidget *, gpointer data)
{
  edit_channel_close (static_cast<EditChannelOptions *> (data));
}

gboolean edit_channel_delete (GtkWidget *, GdkEvent *, gpointer data)
{
  edit_channel_close (static_cast<EditChannelOptions *> (data));
  return TRUE;
}

} // namespace

GtkWidget *channels_dialog_create ()
{
  // There is one page per run of the program: further calls return the same box and build nothing.
  if (channelsD)
    return channelsD->vbox;

  channelsD = g_new0 (ChannelsDialog, 1);
  channelsD->image_width = channelsD->image_height = 21;
  if (preview_size)
    {
      // One grayscale work area for the previews of all rows. It is never packed into a window, so
      // the page has to hold its own reference, given up in channels_dialog_free.
      channelsD->preview = gtk_preview_new (GTK_PREVIEW_GRAYSCALE);
      g_object_ref_sink (channelsD->preview);
      gtk_preview_size (GTK_PREVIEW (channelsD->preview), preview_size, preview_size);
    }

  GtkWidget *vbox = channelsD->vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  if (menu_hooks.get_channels_menu)
    menu_hooks.get_channels_menu (&channelsD->ops_menu, &channelsD->accel_group);

  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_widget_set_size_request (scrolled, 200, 150);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start (GTK_BOX (vbox), scrolled, TRUE, TRUE, 2);
  channelsD->channel_list = gtk_list_new ();
  gtk_scrolled_window_add_with_viewport (GTK_SCROLLED_WINDOW (scrolled),
                                         channelsD->channel_list);
  // Multiple, because several components can be active at once. That a channel is selected alone
  // is enforced by channel_list_events.
  gtk_list_set_selection_mode (GTK_LIST (channelsD->channel_list), GTK_SELECTION_MULTIPLE);
  g_signal_connect (channelsD->channel_list, "event", G_CALLBACK (channel_list_events),
                    nullptr);
  // Lets the list scroll to the row that gets the keyboard focus.
  gtk_container_set_focus_vadjustment (
    GTK_CONTAINER (channelsD->channel_list),
    gtk_scrolled_window_get_vadjustment (GTK_SCROLLED_WINDOW (scrolled)));
  gtk_widget_set_can_focus (
    gtk_scrolled_window_get_vscrollbar (GTK_SCROLLED_WINDOW (scrolled)), FALSE);
  gtk_widget_show_all (scrolled);

  GtkWidget *button_box =
    ops_button_box_new (nullptr, shared_tooltips, channels_ops_buttons, OPS_KIND_PLAIN);
  gtk_box_pack_start (GTK_BOX (vbox), button_box, FALSE, FALSE, 2);
  gtk_widget_show (button_box);

  // Must follow ops_button_box_new, which fills in the widgets. Raise and Lower are left out: a
  // dragged channel is moved by dropping it on another row. The button's index travels as the
  // handler's data.
  for (int button : { BUTTON_NEW, BUTTON_DUPLICATE, BUTTON_TO_SELECTION, BUTTON_DELETE })
    {
      GtkWidget *widget = channels_ops_buttons[button].widget;
      gtk_drag_dest_set (widget, GTK_DEST_DEFAULT_ALL, channel_target_table,
                         G_N_ELEMENTS (channel_target_table), GDK_ACTION_COPY);
      g_signal_connect (widget, "drag_drop", G_CALLBACK (button_drag_drop),
                        GINT_TO_POINTER (button));
    }

  g_signal_connect (vbox, "map", G_CALLBACK (page_map), nullptr);
  g_signal_connect (vbox, "unmap", G_CALLBACK (page_unmap), nullptr);
  gtk_widget_show (vbox);
  return vbox;
}

// Replaces all rows with those of another image, or with none for NULL. It does nothing for the
// image already shown, so a forced rebuild needs vimage cleared first, as channels_dialog_flush
// does. The new rows get their selection and sensitivity from a later flush.
void channels_dialog_update (VeskImage *image)
{
  if (!channelsD || channelsD->vimage == image)
    return;
  channelsD->vimage = image;
  free_all_rows ();
  if (!image)
    return;

  // Has to come before the rows, which take their preview size from it.
  channels_dialog_preview_extents ();
  channelsD->active_channel = nullptr;
  channelsD->floating_sel = nullptr;
  channelsD->base_type = vesk_image_base_type (image);

  switch (channelsD->base_type)
    {
    case RGB:
      create_channel_widget (image, nullptr, RED_CHANNEL);
      create_channel_widget (image, nullptr, GREEN_CHANNEL);
      create_channel_widget (image, nullptr, BLUE_CHANNEL);
      // The number of rows ahead of the channels. channels_dialog_flush adds it to a channel's
      // index to get the row's position.
      channelsD->num_components = 3;
      break;
    case GRAY:
      create_channel_widget (image, nullptr, GRAY_CHANNEL);
      channelsD->num_components = 1;
      break;
    default:
      create_channel_widget (image, nullptr, INDEXED_CHANNEL);
      channelsD->num_components = 1;
      break;
    }
  for (GSList *l = image->channels; l; l = l->next)
    create_channel_widget (image, static_cast<VeskChannel *> (l->data), AUXILLARY_CHANNEL);

  // The items are gathered in the order of channel_widgets and inserted together, which starts the
  // two lists in the same order.
  GList *items = nullptr;
  for (GSList *l = channelsD->channel_widgets; l; l = l->next)
    items = g_list_append (items, static_cast<ChannelWidget *> (l->data)->list_item);
  suppress_select++;
  gtk_list_insert_items (GTK_LIST (channelsD->channel_list), items, 0);
  suppress_select--;
}

// Brings the rows in line with the image in steps: add rows for new channels, drop those of
// vanished ones, correct the order, then refresh the state. Rows that still fit are kept, with
// their rendered previews.
void channels_dialog_flush ()
{
  if (!channelsD || !channelsD->vimage)
    return;
  VeskImage *image = channelsD->vimage;
  // A new size changes every preview and a new base type changes the component rows, so everything
  // is rebuilt. Clearing vimage gets past the early return of channels_dialog_update.
  if (image->width != channelsD->gimage_width || image->height != channelsD->gimage_height
      || vesk_image_base_type (image) != channelsD->base_type)
    {
      channelsD->vimage = nullptr;
      channels_dialog_update (image);
      return;
    }

  for (GSList *l = channelsD->channel_widgets; l; l = l->next)
    static_cast<ChannelWidget *> (l->data)->visited = FALSE;

  GtkList *list = GTK_LIST (channelsD->channel_list);
  for (GSList *l = image->channels; l; l = l->next)
    {
      VeskChannel *channel = static_cast<VeskChannel *> (l->data);
      if (ChannelWidget *cw = channel_widget_get_ID (channel))
        cw->visited = TRUE;
      else
        {
          // In an RGB image with three component rows, the channel at index 0 belongs at position
          // 3.
          const int position =
            vesk_image_get_channel_index (image, channel) + channelsD->num_components;
          cw = create_channel_widget (image, channel, AUXILLARY_CHANNEL);
          cw->visited = TRUE;
          // create_channel_widget appended the row at the end; it is moved to the position its
          // item gets in the GtkList.
          channelsD->channel_widgets = g_slist_remove (channelsD->channel_widgets, cw);
          channelsD->channel_widgets =
            g_slist_insert (channelsD->channel_widgets, cw, position);
          suppress_select++;
          gtk_list_insert_items (list, g_list_append (nullptr, cw->list_item), position);
          suppress_select--;
        }
    }

  for (GSList *l = channelsD->channel_widgets; l;)
    {
      ChannelWidget *cw = static_cast<ChannelWidget *> (l->data);
      // Advanced before the deletion, which frees the list node as well as the record.
      l = l->next;
      // Component rows have no channel and are kept; a row not visited above belongs to a channel
      // no longer in the image.
      if (cw->channel && !cw->visited)
        {
          suppress_select++;
          gtk_container_remove (GTK_CONTAINER (list), cw->list_item);
          suppress_select--;
          channel_widget_delete (cw);
        }
    }

  // Corrects the order after channels were raised, lowered or moved. When the two channels of an
  // RGB image swap, the row for index 0 is found at 4 and moved to 3; that pushes the other to 4,
  // where it belongs, and it is not moved. Both lists are changed together.
  for (GSList *l = image->channels; l; l = l->next)
    {
      VeskChannel *channel = static_cast<VeskChannel *> (l->data);
      ChannelWidget *cw = channel_widget_get_ID (channel);
      const int position =
        vesk_image_get_channel_index (image, channel) + channelsD->num_components;
      if (g_slist_index (channelsD->channel_widgets, cw) == position)
        continue;
      suppress_select++;
      g_object_ref (cw->list_item);
      gtk_container_remove (GTK_CONTAINER (list), cw->list_item);
      gtk_list_insert_items (list, g_list_append (nullptr, cw->list_item), position);
      g_object_unref (cw->list_item);
      suppress_select--;
      channelsD->channel_widgets = g_slist_remove (channelsD->channel_widgets, cw);
      channelsD->channel_widgets = g_slist_insert (channelsD->channel_widgets, cw, position);
    }

  // The two calls below read these copies, so they are refreshed first.
  channelsD->active_channel = vesk_image_get_active_channel (image);
  channelsD->floating_sel = vesk_image_floating_sel (image);
  channels_dialog_set_menu_sensitivity ();
  channels_dialog_update_rows ();
}

// Empties the page while no image is shown. With vimage NULL, a later channels_dialog_update
// builds the rows anew even for the same image.
void channels_dialog_clear ()
{
  if (!channelsD)
    return;
  ops_button_box_set_insensitive (channels_ops_buttons);
  free_all_rows ();
  channelsD->vimage = nullptr;
}

void channels_dialog_free ()
{
  if (!channelsD)
    return;
  free_all_rows ();
  if (channelsD->preview)
    g_object_unref (channelsD->preview);
  g_free (channelsD);
  // Back to NULL, so that the other entry points see there is no page and return, and
  // channels_dialog_create could make a new one.
  channelsD = nullptr;
}

void channels_dialog_new_channel_callback (GtkWidget *, gpointer)
{
  if (VeskImage *image = shown_image ())
    channels_dialog_new_channel_query (image);
}

void channels_dialog_raise_channel_callback (GtkWidget *, gpointer)
{
  if (VeskChannel *channel = active_channel ())
    {
      vesk_image_raise_channel (shown_image (), channel);
      vdisplays_flush ();
    }
}

void channels_dialog_lower_channel_callback (GtkWidget *, gpointer)
{
  if (VeskChannel *channel = active_channel ())
    {
      vesk_image_lower_channel (shown_image (), channel);
      vdisplays_flush ();
    }
}

// The copy goes in at position -1, which leaves the place to the image. The displays are flushed
// even when no copy could be made.
void channels_dialog_duplicate_channel_callback (GtkWidget *, gpointer)
{
  if (VeskChannel *channel = active_channel ())
    {
      if (VeskChannel *copy = channel_copy (channel))
        vesk_image_add_channel (shown_image (), copy, -1);
      vdisplays_flush ();
    }
}

void channels_dialog_delete_channel_callback (GtkWidget *, gpointer)
{
  if (VeskChannel *channel = active_channel ())
    {
      vesk_image_remove_channel (shown_image (), channel);
      vdisplays_flush ();
    }
}

// Replaces the selection with the channel; the three callbacks after this one combine the two
// instead.
void channels_dialog_channel_to_sel_callback (GtkWidget *, gpointer)
{
  if (VeskChannel *channel = active_channel ())
    {
      vimage_mask_load (shown_image (), channel);
      vdisplays_flush ();
    }
}

void channels_dialog_add_channel_to_sel_callback (GtkWidget *, gpointer)
{
  combine_with_selection (ADD);
}

void channels_dialog_sub_channel_from_sel_callback (GtkWidget *, gpointer)
{
  combine_with_selection (SUB);
}

void channels_dialog_intersect_channel_with_sel_callback (GtkWidget *, gpointer)
{
  combine_with_selection (INTERSECT);
}

// Makes an empty channel with the size, opacity, colour and offsets of the active one, but not its
// contents. Creating and adding it form one undo group, which has to be closed on the failing path
// as well as on success.
void channels_dialog_drop_new_channel_callback ()
{
  VeskChannel *active = active_channel ();
  if (!active)
    return;
  VeskImage *image = shown_image ();
  undo_push_group_start (image, EDIT_PASTE_UNDO);
  VeskDrawable *drawable = VESK_DRAWABLE (active);
  VeskChannel *channel = channel_new (image, drawable->width, drawable->height,
                                      _("Empty Channel Copy"), active->opacity, active->colour);
  if (channel)
    {
      drawable_fill (VESK_DRAWABLE (channel), TRANS_IMAGE_FILL);
      // A new channel is made without an offset, so it is shifted to lie where the active channel
      // lies.
      channel_translate (channel, drawable->offset_x, drawable->offset_y);
      vesk_image_add_channel (image, channel, -1);
      undo_push_group_end (image);
      vdisplays_flush ();
      return;
    }
  g_message ("%s", _("channels_dialog_drop_new_channel_callback():\ncould not allocate new "
                     "channel"));
  undo_push_group_end (image);
}

// Opens the dialog and returns without waiting for an answer. The image may therefore disappear
// while it is open, which the weak pointer reports to new_channel_ok.
void channels_dialog_new_channel_query (VeskImage *image)
{
  NewChannelOptions *options = g_new0 (NewChannelOptions, 1);
  options->vimage = image;
  if (image)
    g_object_add_weak_pointer (G_OBJECT (image), reinterpret_cast<gpointer *> (&options->vimage));
  options->opacity = 50.0;
  options->color_panel = color_swatch_new (channel_color, 48, 64);

  GtkWidget *dialog = options->query_box = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (dialog), "new_channel_options", "Vesk");
  gtk_window_set_title (GTK_WINDOW (dialog), _("New Channel Options"));
  gtk_window_set_position (GTK_WINDOW (dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect (dialog, "delete_event", G_CALLBACK (new_channel_delete), options);

  ButtonRowItem buttons[] = {
    { N_("OK"), new_channel_ok, options, nullptr },
    { N_("Cancel"), new_channel_cancel, options, nullptr },
  };
  make_button_row (dialog, buttons, G_N_ELEMENTS (buttons), 1);
  options_layout (dialog, channel_name ? channel_name : _("New Channel"), &options->opacity,
                  GTK_UPDATE_DISCONTINUOUS, false, &options->name_entry, options->color_panel);
  gtk_widget_show (dialog);
}

void channels_dialog_edit_channel_query (ChannelWidget *cw)
{
  // Component rows carry no channel and have no attributes to edit.
  if (!cw || !cw->channel)
    return;
  EditChannelOptions *options = g_new0 (EditChannelOptions, 1);
  options->channel_widget = cw;
  options->channel = cw->channel;
  options->vimage = cw->vimage;
  g_object_add_weak_pointer (G_OBJECT (options->channel),
                             reinterpret_cast<gpointer *> (&options->channel));
  g_object_add_weak_pointer (G_OBJECT (options->vimage),
                             reinterpret_cast<gpointer *> (&options->vimage));
  // From 0..255 to the percent of the scale: 255 becomes 100 and 127 about 49.8. edit_channel_ok
  // converts back.
  options->opacity = cw->channel->opacity / 2.55;
  for (int i = 0; i < 3; i++)
    channel_color[i] = cw->channel->colour[i];
  options->color_panel = color_swatch_new (channel_color, 48, 64);

  GtkWidget *dialog = options->query_box = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (dialog), "edit_channel_atributes", "Vesk");
  gtk_window_set_title (GTK_WINDOW (dialog), _("Edit Channel Attributes"));
  gtk_window_set_position (GTK_WINDOW (dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect (dialog, "delete_event", G_CALLBACK (edit_channel_delete), options);

  ButtonRowItem buttons[] = {
    { N_("OK"), edit_channel_ok, options, nullptr },
    { N_("Cancel"), edit_channel_cancel, options, nullptr },
  };
  make_button_row (dialog, buttons, G_N_ELEMENTS (buttons), 0);
  options_layout (dialog, channel_get_name (cw->channel), &options->opacity,
                  GTK_UPDATE_CONTINUOUS, true, &options->name_entry, options->color_panel);
  gtk_widget_show (dialog);
}
