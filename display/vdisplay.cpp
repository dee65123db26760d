// Display records, the list of displays, the update queues with their
// deferred painting, the window title and the per-image operations.

#include "display/vdisplay.h"

#include "config/settings.h"
#include "config/startup.h"
#include "config/vesk_check.h"
#include "display/active_tool.h"
#include "display/color_display.h"
#include "display/image_render.h"
#include "display/interface_shell.h"
#include "display/nav_window.h"
#include "display/qmask.h"
#include "display/scale.h"
#include "display/selection.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/context.h"
#include "model/guides.h"
#include "model/pdb_id.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "platform/intl.h"
#include "widgets/cursorutil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Painting takes two stages. Changed image rectangles collect in update_areas; a flush passes them
// to vdisplay_paint_area, at once or in idle-time chunks, and that queues the matching canvas
// rectangles in display_areas. vdisplay_draw_display_areas then draws these to the window, while
// exposes enter at this second stage. The list links the records: the per-image functions walk it
// for displays of one image, and a record must leave it before being freed. Each display is
// counted on its image from creation until vdisplay_delete or vdisplay_reconnect releases it.
GSList *display_list = nullptr;
// Empty until filled in from elsewhere, so each call through it tests the pointer first.
VDisplayDialogHooks vdisplay_dialog_hooks = {};

// Counts up from 1 and is not wound back, so the ID of a closed display is not handed to the next
// one.
static int display_id_counter = 1;
static gboolean flush_in_progress = FALSE;

// Slack of the merge rule: two rectangles become their bounding box when it
// costs at most this many pixels more than the two apart.
static constexpr int AREA_OVERHEAD = 25;

static constexpr int IDLE_CHUNK_WIDTH = 256;
static constexpr int IDLE_CHUNK_HEIGHT = 128;
// A larger number means less urgent: this is behind GLib's default idle priority of 200, so input
// and ordinary redraws go before the painting.
static constexpr int IDLE_PRIORITY = 300;
static constexpr int TITLE_SIZE = 256;

// ---------------------------------------------------------------------------
// Helpers.

static gboolean interface_present ()
{
  return !run_without_interface;
}

// Wide, so that a far corner (x + w from any caller) cannot overflow.
static int clamp_int (gint64 value, int low, int high)
{
  return int (value < low ? low : (value > high ? high : value));
}

// Pixels plus the slack, in 64 bits because the product of two large sides can exceed an int.
static gint64 area_cost (const DisplayArea *a)
{
  return gint64 (a->x2 - a->x1) * (a->y2 - a->y1) + AREA_OVERHEAD;
}

// The far corner is exclusive: the width is x2 - x1, and equal corners make an empty rectangle.
static DisplayArea *area_new (int x1, int y1, int x2, int y2)
{
  DisplayArea *area = g_new (DisplayArea, 1);
  area->x1 = x1;
  area->y1 = y1;
  area->x2 = x2;
  area->y2 = y2;
  return area;
}

static void disconnect_image (VDisplay *display)
{
  // Matches by the data pointer, so it removes every handler that carries this display. It has to
  // run while display->image is still the image that was connected.
  if (display->image)
    g_signal_handlers_disconnect_matched (display->image, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                          nullptr, display);
}

// The image menu names no step to undo while a group is being pushed, and
// operations flush their displays before they close their group: the menu
// of the current display follows the history itself.
static void undo_event (VeskImage *, int, VDisplay *display)
{
  VeskContext *user = vesk_context_get_user ();
  if (user && vesk_context_get_display (user) == display)
    vdisplay_set_menu_sensitivity (display);
}

static void connect_image (VDisplay *display)
{
  // The handlers keep a bare pointer to the display; disconnect_image must run before the record
  // is freed or gets another image.
  g_signal_connect (display->image, "dirty", G_CALLBACK (vdisplay_title_changed), display);
  g_signal_connect (display->image, "clean", G_CALLBACK (vdisplay_title_changed), display);
  g_signal_connect (display->image, "undo_event", G_CALLBACK (undo_event), display);
}

// Takes away the idle source only. Rectangles still waiting in idle_render.update_areas stay
// there, and vdisplay_delete frees them itself.
static void idlerender_stop (VDisplay *display)
{
  if (display->idle_render.active)
    {
      g_source_remove (guint (display->idle_render.idle_id));
      display->idle_render.idle_id = -1;
      display->idle_render.active = FALSE;
    }
}

// ---------------------------------------------------------------------------
// Deferred painting.

static gboolean idlerender_next_area (VDisplay *display)
{
  // Moves the head of the queue into the cursor: base_x and base_y keep the corner for row
  // changes, x and y walk. On an empty queue the cursor is left as it was.
  IdleRenderState &ir = display->idle_render;
  if (!ir.update_areas)
    return FALSE;
  DisplayArea *area = static_cast<DisplayArea *> (ir.update_areas->data);
  ir.update_areas = g_slist_delete_link (ir.update_areas, ir.update_areas);
  ir.x = ir.base_x = area->x1;
  ir.y = ir.base_y = area->y1;
  ir.width = area->x2 - area->x1;
  ir.height = area->y2 - area->y1;
  g_free (area);
  return TRUE;
}

// Paints one chunk; FALSE when the painting is done.
static gboolean idlerender_step (VDisplay *display)
{
  IdleRenderState &ir = display->idle_render;
  // Clamping can leave queued rectangles without width or height; they are skipped here so that a
  // chunk has something to paint.
  while (ir.width <= 0 || ir.height <= 0)
    if (!idlerender_next_area (display))
      return FALSE;

  // The last chunk of a row or column is cut to what is left: a width of 600 gives 256, 256 and
  // 88.
  const int w = std::min (IDLE_CHUNK_WIDTH, ir.base_x + ir.width - ir.x);
  const int h = std::min (IDLE_CHUNK_HEIGHT, ir.base_y + ir.height - ir.y);
  vdisplay_paint_area (display, ir.x, ir.y, w, h);
  // vdisplay_paint_area merely queues canvas areas. Drawing them now shows each chunk as soon as
  // it is ready.
  vdisplay_draw_display_areas (display);

  ir.x += IDLE_CHUNK_WIDTH;
  if (ir.x >= ir.base_x + ir.width)
    {
      ir.x = ir.base_x;
      ir.y += IDLE_CHUNK_HEIGHT;
    }
  // Fetching the next rectangle already here lets the painting end with its last chunk instead of
  // needing one more idle call to find the queue empty.
  if (ir.y >= ir.base_y + ir.height && !idlerender_next_area (display))
    return FALSE;
  return TRUE;
}

static gboolean idlerender_callback (gpointer data)
{
  VDisplay *display = static_cast<VDisplay *> (data);
  if (idlerender_step (display))
    return TRUE;
  // Returning FALSE destroys the source, so its id is forgotten first; idlerender_stop would
  // otherwise remove a source that no longer exists.
  display->idle_render.active = FALSE;
  display->idle_render.idle_id = -1;
  return FALSE;
}

static void idlerender_start (VDisplay *display)
{
  IdleRenderState &ir = display->idle_render;
  // The rectangles are copied because vdisplay_flush_display frees the display's own list right
  // after this call.
  for (GSList *l = display->update_areas; l; l = l->next)
    {
      const DisplayArea *a = static_cast<DisplayArea *> (l->data);
      ir.update_areas
          = vdisplay_add_area_merged (ir.update_areas, area_new (a->x1, a->y1, a->x2, a->y2));
    }

  if (!ir.active)
    {
      if (!ir.update_areas)
        {
          g_warning ("Wanted to start idlerender thread with no update_areas. (+memleak)");
          return;
        }
      // The cursor is loaded before the source exists, so the first step starts on a real
      // rectangle.
      idlerender_next_area (display);
      ir.active = TRUE;
      ir.idle_id = int (g_idle_add_full (IDLE_PRIORITY, idlerender_callback, display, nullptr));
    }
  else
    {
      // The interrupted rectangle resumes later at the start of its row.
      if (ir.y < ir.base_y + ir.height)
        ir.update_areas = vdisplay_add_area_merged (
            ir.update_areas,
            area_new (ir.base_x, ir.y, ir.base_x + ir.width, ir.base_y + ir.height));
      // The remainder was appended behind the other waiting rectangles, so those come first. For a
      // rectangle from y 0 to 600 stopped at y 256, the remainder covers 256 to 600.
      idlerender_next_area (display);
    }
}

// ---------------------------------------------------------------------------
// Flushing.

static void vdisplay_flush_display (VDisplay *display, gboolean now)
{
  // Before the canvas has had its first event there is no outline; both queues are kept and wait
  // for a later flush.
  if (!display->select)
    return;

  if (now)
    {
      for (GSList *l = display->update_areas; l; l = l->next)
        {
          const DisplayArea *a = static_cast<DisplayArea *> (l->data);
          // Empty rectangles come from areas clamped away at the image's edge.
          if (a->x1 != a->x2 && a->y1 != a->y2)
            vdisplay_paint_area (display, a->x1, a->y1, a->x2 - a->x1, a->y2 - a->y1);
        }
    }
  else if (display->update_areas)
    idlerender_start (display);
  // Done either way: the areas have been painted, or the idle painter holds its own copies.
  display->update_areas = vdisplay_free_area_list (display->update_areas);

  // After an immediate flush this shows the painted areas. After a deferred one it draws just what
  // exposes have queued, and the idle steps draw the rest.
  vdisplay_draw_display_areas (display);

  if (display->info_window && vdisplay_dialog_hooks.info_window_update)
    vdisplay_dialog_hooks.info_window_update (display->info_window, display);
  qmask_buttons_update (display);

  VeskContext *user = vesk_context_get_user ();
  if (user && vesk_context_get_display (user) == display)
    vdisplay_set_menu_sensitivity (display);
}

static void vdisplays_flush_all (gboolean now)
{
  if (!interface_present ())
    return;
  // A callback reached from a flush may ask for another. It is refused, since the outer run is
  // still walking the lists.
  if (flush_in_progress)
    {
      g_warning ("%s", _("vdisplays_flush() called recursively."));
      return;
    }
  flush_in_progress = TRUE;
  for (GSList *l = display_list; l;)
    {
      // A flush can close a display from inside a callback.
      GSList *next = l->next;
      vdisplay_flush_display (static_cast<VDisplay *> (l->data), now);
      l = next;
    }
  if (vdisplay_dialog_hooks.lc_dialog_flush)
    vdisplay_dialog_hooks.lc_dialog_flush ();
  flush_in_progress = FALSE;
}

// ---------------------------------------------------------------------------
// Title.

static const char *image_type_name (VeskImage *image)
{
  const gboolean empty = vesk_image_is_empty (image);
  switch (vesk_image_base_type (image))
    {
    case RGB:
      return empty ? _("RGB-empty") : _("RGB");
    case GRAY:
      return empty ? _("grayscale-empty") : _("grayscale");
    case INDEXED:
      return empty ? _("indexed-empty") : _("indexed");
    default:
      return "";
    }
}

// ---------------------------------------------------------------------------
// Creation and lookup.

VDisplay *vdisplay_new (VeskImage *image, unsigned int scale)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  // Callers get no display when running without an interface, and the image's counters stay
  // untouched.
  if (!interface_present ())
    return nullptr;

  VDisplay *display = g_new0 (VDisplay, 1);
  display->ID = display_id_counter++;
  display->image = image;
  display->instance = image->display_serial;
  // Destination and source share one number, 256 times the first plus the second; 1:1 is 257.
  display->scale = int (scale);
  display->dot_for_dot = TRUE;
  display->draw_guides = TRUE;
  display->snap_to_guides = TRUE;
  display->current_cursor = -1;
  display->idle_render.idle_id = -1;

  // The window is created with a title, so one is formatted before it exists. It uses the image,
  // the instance and the scale, which must be set by now.
  char title[TITLE_SIZE];
  vdisplay_format_title (display, title, TITLE_SIZE);

  display_list = g_slist_append (display_list, display);

  vdisplay_shell_create (display, image->width, image->height, title,
                         vesk_image_base_type (image));

  // Repeated now that the window and its status bar can show it.
  vdisplay_update_title (display);
  display->is_gray = vesk_image_base_type (image) == GRAY;
  qmask_buttons_update (display);

  vdisplay_install_tool_cursor (display, GDK_TOP_LEFT_ARROW);

  // Raised only after the instance number was taken, so the next display of this image gets the
  // following one.
  image->display_serial++;
  // Paired with vimage_release in vdisplay_delete and vdisplay_reconnect.
  image->display_count++;
  if (vdisplay_dialog_hooks.lc_dialog_invalidate_previews)
    vdisplay_dialog_hooks.lc_dialog_invalidate_previews (image);

  connect_image (display);
  return display;
}

// Frees the record without taking it off display_list; use vdisplay_remove_and_delete for a
// display that is still listed. Whatever may call back with the display is stopped or disconnected
// before the memory goes.
void vdisplay_delete (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);

  // The tool is halted first, while the image, the window and the outline it may use are still
  // there.
  active_tool_control (HALT, display);
  if (active_tool && active_tool->display == display)
    {
      // The tool outlives the display, so its pointers are cleared rather than left to dangle.
      active_tool->display = nullptr;
      active_tool->drawable = nullptr;
    }

  // Also removes the marching timer, whose callback would reach the display through the outline.
  if (display->select)
    selection_free (display->select);
  display->select = nullptr;
  idlerender_stop (display);

  // The filters keep the display; they go before it does.
  vdisplay_color_detach_all (display);

  disconnect_image (display);
  if (display->scroll_gc)
    g_object_unref (display->scroll_gc);
  display->scroll_gc = nullptr;

  display->update_areas = vdisplay_free_area_list (display->update_areas);
  display->display_areas = vdisplay_free_area_list (display->display_areas);
  display->idle_render.update_areas
      = vdisplay_free_area_list (display->idle_render.update_areas);

  VeskImage *image = display->image;
  // Cleared before the release, so code run by the release finds a display without an image
  // instead of one about to vanish.
  display->image = nullptr;
  if (image)
    vimage_release (image);

  if (display->info_window && vdisplay_dialog_hooks.info_window_free)
    vdisplay_dialog_hooks.info_window_free (display->info_window);
  display->info_window = nullptr;
  if (display->nav_window)
    nav_window_free (display->nav_window);
  display->nav_window = nullptr;
  if (display->nav_popup)
    nav_popup_free (display->nav_popup);
  display->nav_popup = nullptr;

  // Both contexts may be the same object; the second round then finds the display already cleared.
  for (VeskContext *context : { vesk_context_get_user (), vesk_context_get_current () })
    if (context && vesk_context_get_display (context) == display)
      vesk_context_set_display (context, nullptr);

  // The window made the scrollbar models for the display, which holds one
  // reference on each; the scrollbars may outlive it by a moment while the
  // window is torn down, so nothing of theirs may reach the record again.
  for (GtkAdjustment *adjustment : { display->hscroll_adjustment, display->vscroll_adjustment })
    if (adjustment)
      {
        g_signal_handlers_disconnect_matched (adjustment, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                              nullptr, display);
        g_object_unref (adjustment);
      }
  display->hscroll_adjustment = display->vscroll_adjustment = nullptr;

  if (display->shell)
    g_object_unref (display->shell);
  g_free (display);
}

void vdisplay_remove_and_delete (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  // Unlisted first, so list walks started during the deletion do not meet a half-freed record.
  display_list = g_slist_remove (display_list, display);
  vdisplay_delete (display);
}

void vdisplay_reconnect (VDisplay *display, VeskImage *image)
{
  vesk_return_if_fail (display != nullptr && VESK_IS_IMAGE (image));

  // The idle painter works on display->image, so it is halted before the image is exchanged.
  idlerender_stop (display);
  disconnect_image (display);

  VeskImage *old = display->image;
  display->instance = image->display_serial;
  image->display_serial++;
  image->display_count++;
  display->image = image;
  // Released after the new one is counted, so reconnecting to the same
  // image never drops it.
  if (old)
    vimage_release (old);

  connect_image (display);
  // Runs after the new image is set, so this display is among those whose title is refreshed.
  vdisplays_update_title (image);
  vdisplay_expose_full (display);
  vdisplay_flush (display);
}

VDisplay *vdisplay_get_by_ID (int ID)
{
  for (GSList *l = display_list; l; l = l->next)
    if (static_cast<VDisplay *> (l->data)->ID == ID)
      return static_cast<VDisplay *> (l->data);
  return nullptr;
}

VDisplay *vdisplay_active ()
{
  if (GdkEvent *event = gtk_get_current_event ())
    gdk_event_free (event);
  VeskContext *user = vesk_context_get_user ();
  return user ? vesk_context_get_display (user) : nullptr;
}

gboolean vdisplay_active_ids (gint *display_ID, gint *image_ID, gint *drawable_ID)
{
  VDisplay *display = vdisplay_active ();
  // On failure none of the outputs is written. Each pointer may be null if its value is not
  // wanted, and a missing drawable is reported as -1.
  if (!display || !display->image)
    return FALSE;
  if (display_ID)
    *display_ID = display->ID;
  if (image_ID)
    *image_ID = pdb_image_to_id (display->image);
  if (drawable_ID)
    {
      VeskDrawable *drawable = vesk_image_active_drawable (display->image);
      *drawable_ID = drawable ? drawable_get_ID (drawable) : -1;
    }
  return TRUE;
}

// Returns the display if it is still listed, else the first one showing the image. When one of two
// views has been closed, the caller goes on with the other.
VDisplay *vdisplays_check_valid (VDisplay *display, VeskImage *image)
{
  // Only compared, never read: a closed display's record is gone.
  if (display && g_slist_find (display_list, display))
    return display;
  for (GSList *l = display_list; l; l = l->next)
    if (static_cast<VDisplay *> (l->data)->image == image)
      return static_cast<VDisplay *> (l->data);
  return nullptr;
}

gboolean vdisplays_dirty ()
{
  for (GSList *l = display_list; l; l = l->next)
    {
      VeskImage *image = static_cast<VDisplay *> (l->data)->image;
      // Any nonzero count is unsaved, negative ones included.
      if (image && image->dirty != 0)
        return TRUE;
    }
  return FALSE;
}

void vdisplays_delete ()
{
  // Each window's destruction takes its display out of the list.
  while (display_list)
    {
      VDisplay *display = static_cast<VDisplay *> (display_list->data);
      if (display->shell)
        gtk_widget_destroy (display->shell);
      // Should the window's destruction have left the display listed, or should there be no
      // window, it is removed by hand; otherwise the loop would meet the same head forever. The
      // pointer is only compared, as the record may be gone.
      if (display_list && display_list->data == display)
        vdisplay_remove_and_delete (display);
    }
  g_slist_free (display_list);
  display_list = nullptr;
}

// ---------------------------------------------------------------------------
// Queuing.

GSList *vdisplay_add_area_merged (GSList *list, DisplayArea *area)
{
  GSList *merged = nullptr;
  for (GSList *l = list; l; l = l->next)
    {
      DisplayArea *old = static_cast<DisplayArea *> (l->data);
      const DisplayArea box = { std::min (area->x1, old->x1), std::min (area->y1, old->y1),
                                std::max (area->x2, old->x2), std::max (area->y2, old->y2) };
      // Two 10 by 10 squares side by side cost 125 each, 250 together, against 225 for their box,
      // so they merge. With a gap of 10 between them the box costs 325 and they stay apart.
      if (area_cost (area) + area_cost (old) < area_cost (&box))
        merged = g_slist_prepend (merged, old);
      else
        {
          *area = box;
          g_free (old);
        }
    }
  // Just the links are freed: the rectangles were either moved to the new list or absorbed. The
  // new area goes last.
  g_slist_free (list);
  return g_slist_append (merged, area);
}

void vdisplay_add_update_area (VDisplay *display, int x, int y, int w, int h)
{
  vesk_return_if_fail (display != nullptr && display->image != nullptr);
  const int iw = display->image->width, ih = display->image->height;
  display->update_areas = vdisplay_add_area_merged (
      display->update_areas,
      area_new (clamp_int (x, 0, iw), clamp_int (y, 0, ih), clamp_int (gint64 (x) + w, 0, iw),
                clamp_int (gint64 (y) + h, 0, ih)));
}

void vdisplay_add_display_area (VDisplay *display, int x, int y, int w, int h)
{
  vesk_return_if_fail (display != nullptr);
  const int cw = display->canvas_width, ch = display->canvas_height;
  display->display_areas = vdisplay_add_area_merged (
      display->display_areas,
      area_new (clamp_int (x, 0, cw), clamp_int (y, 0, ch), clamp_int (gint64 (x) + w, 0, cw),
                clamp_int (gint64 (y) + h, 0, ch)));
}

// Nothing is drawn yet; the area waits for the next flush or idle step.
void vdisplay_expose_area (VDisplay *display, int x, int y, int w, int h)
{
  vdisplay_add_display_area (display, x, y, w, h);
}

void vdisplay_expose_full (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  vdisplay_add_display_area (display, 0, 0, display->canvas_width, display->canvas_height);
}

// Returns null so that callers can assign the result back and not keep a freed list.
GSList *vdisplay_free_area_list (GSList *list)
{
  g_slist_free_full (list, g_free);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Painting.

GdkWindow *vdisplay_canvas_window (VDisplay *display)
{
  return display && display->canvas ? gtk_widget_get_window (display->canvas) : nullptr;
}

void vdisplay_flush (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  vdisplay_flush_display (display, FALSE);
}

void vdisplay_flush_now (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  vdisplay_flush_display (display, TRUE);
}

void vdisplays_flush ()
{
  vdisplays_flush_all (FALSE);
}

void vdisplays_flush_now ()
{
  vdisplays_flush_all (TRUE);
}

void vdisplays_finish_draw ()
{
  for (GSList *l = display_list; l; l = l->next)
    {
      VDisplay *display = static_cast<VDisplay *> (l->data);
      // Idle displays have no rectangle in progress, and their id of -1 names no source.
      if (!display->idle_render.active)
        continue;
      g_source_remove (guint (display->idle_render.idle_id));
      display->idle_render.idle_id = -1;
      // The active flag stays set during the loop, so an idlerender_start reached from it queues
      // onto this run instead of adding a second source.
      while (idlerender_step (display))
        ;
      display->idle_render.active = FALSE;
    }
}

void vdisplay_paint_area (VDisplay *display, int x, int y, int w, int h)
{
  vesk_return_if_fail (display != nullptr && display->image != nullptr);
  VeskImage *image = display->image;

  const int x1 = clamp_int (x, 0, image->width), y1 = clamp_int (y, 0, image->height);
  const int x2 = clamp_int (x + w, 0, image->width), y2 = clamp_int (y + h, 0, image->height);

  // The part of the image the canvas shows.
  int sx1, sy1, sx2, sy2;
  // The canvas corners are mapped back to image coordinates, so the invalidation gets the visible
  // part along with the changed one.
  vdisplay_untransform_coords (display, 0, 0, &sx1, &sy1, FALSE, FALSE);
  vdisplay_untransform_coords (display, display->canvas_width, display->canvas_height, &sx2,
                               &sy2, FALSE, FALSE);
  vesk_image_invalidate (image, x1, y1, x2 - x1, y2 - y1, sx1, sy1, sx2, sy2);

  // The far corner rounds outwards: when zoomed out a single changed pixel
  // still covers the canvas pixel that shows it.
  int cx1, cy1;
  double fx2, fy2;
  vdisplay_transform_coords (display, x1, y1, &cx1, &cy1, FALSE);
  vdisplay_transform_coords_f (display, x2, y2, &fx2, &fy2, FALSE);
  // At high zoom a far corner can exceed what an int holds, and converting such a double is
  // undefined. Two to the 30th lies far beyond any canvas, and the queue clamps the rest.
  const double cap = 1 << 30;
  const int cx2 = int (std::ceil (std::min (fx2, cap)));
  const int cy2 = int (std::ceil (std::min (fy2, cap)));
  // Queued only: the flush and the idle step call vdisplay_draw_display_areas afterwards to show
  // it.
  vdisplay_add_display_area (display, cx1, cy1, cx2 - cx1, cy2 - cy1);
}

void vdisplay_display_area (VDisplay *display, int x, int y, int w, int h)
{
  vesk_return_if_fail (display != nullptr && display->image != nullptr);
  if (!display->canvas || !gtk_widget_get_window (display->canvas))
    return;
  GdkWindow *window = gtk_widget_get_window (display->canvas);
  GdkGC *bg = gtk_widget_get_style (display->canvas)->bg_gc[GTK_STATE_NORMAL];

  // Size of the whole scaled image on the canvas, used to find where the image ends and the
  // background begins.
  const int sw = int (vdisplay_zoom_factor_x (display) * display->image->width);
  const int sh = int (vdisplay_zoom_factor_y (display) * display->image->height);

  int x1 = clamp_int (x, 0, display->canvas_width);
  int y1 = clamp_int (y, 0, display->canvas_height);
  int x2 = clamp_int (x + w, 0, display->canvas_width);
  int y2 = clamp_int (y + h, 0, display->canvas_height);
  if (x1 >= x2 || y1 >= y2)
    return;

  // The borders are filled in turn and each strip is cut from the rectangle, so no pixel is
  // painted twice. On a 100 by 100 canvas with an 80 by 80 image at (10, 10), the top strip is 100
  // by 10, the left and right ones 10 by 90, the bottom one 80 by 10.
  const int xo = display->canvas_xoffset, yo = display->canvas_yoffset;
  if (y1 < yo)
    {
      gdk_draw_rectangle (window, bg, TRUE, x1, y1, x2 - x1, std::min (yo, y2) - y1);
      y1 = yo;
    }
  // If the area lay entirely in the top border, y1 is now at or below y2, and the remaining strips
  // and the tile loop have nothing to do.
  if (x1 < xo && y1 < y2)
    {
      gdk_draw_rectangle (window, bg, TRUE, x1, y1, std::min (xo, x2) - x1, y2 - y1);
      x1 = xo;
    }
  if (xo + sw < x2 && y1 < y2)
    {
      // An area starting to the right of the image keeps its own x1 here; x2 then becomes x1,
      // which leaves no image part.
      const int left = std::max (xo + sw, x1);
      gdk_draw_rectangle (window, bg, TRUE, left, y1, x2 - left, y2 - y1);
      x2 = left;
    }
  if (yo + sh < y2 && x1 < x2)
    {
      const int top = std::max (yo + sh, y1);
      gdk_draw_rectangle (window, bg, TRUE, x1, top, x2 - x1, y2 - top);
      y2 = top;
    }

  // The renderer works in one buffer of fixed size, so the area is cut into tiles, smaller at the
  // right and bottom ends. Tile positions are passed to it relative to the image's corner on the
  // canvas.
  for (int cy = y1; cy < y2; cy += RENDER_BUFFER_SIZE)
    for (int cx = x1; cx < x2; cx += RENDER_BUFFER_SIZE)
      {
        const int cw = std::min (RENDER_BUFFER_SIZE, x2 - cx);
        const int ch = std::min (RENDER_BUFFER_SIZE, y2 - cy);
        if (render_image (display, cx - xo, cy - yo, cw, ch))
          render_buffer_put (window, cx, cy, cw, ch, display->offset_x, display->offset_y);
      }
}

void vdisplay_draw_display_areas (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  if (!display->display_areas)
    return;

  active_tool_control (PAUSE, display);

  GSList *areas = display->display_areas;
  // The list is detached before drawing, so an area queued meanwhile starts a new list instead of
  // changing the one being walked and freed.
  display->display_areas = nullptr;
  for (GSList *l = areas; l; l = l->next)
    {
      const DisplayArea *a = static_cast<DisplayArea *> (l->data);
      vdisplay_display_area (display, a->x1, a->y1, a->x2 - a->x1, a->y2 - a->y1);
    }
  vdisplay_free_area_list (areas);

  // Guides and cursor lie on top of the image and are redrawn after it, because the areas just
  // painted over them.
  vdisplay_draw_guides (display);
  if (display->have_cursor)
    vdisplay_draw_cursor (display);

  // The repaint may have erased parts of the ants, and zoom or offsets may have changed. The full
  // restart fetches the boundaries again and draws the whole outline.
  if (display->select)
    selection_start (display->select, TRUE);

  active_tool_control (RESUME, display);
}

// ---------------------------------------------------------------------------
// Title.

namespace {

// Bounded writer of the title: never past size - 1, always terminated.
struct TitleWriter
{
  char *buffer;
  int size;
  int used = 0;

  bool full () const { return used >= size - 1; }
  void put (char c)
  {
    if (!full ())
      buffer[used++] = c;
  }
  // Null text writes nothing. The cut is made by bytes and can split a UTF-8 character;
  // vdisplay_update_title then finds the title invalid and converts it for display.
  void put (const char *text)
  {
    for (; text && *text && !full (); text++)
      buffer[used++] = *text;
  }
  void put_int (int value)
  {
    char digits[16];
    std::snprintf (digits, sizeof digits, "%d", value);
    put (digits);
  }
};

}  // namespace

void vdisplay_format_title (VDisplay *display, char *buffer, int size)
{
  vesk_return_if_fail (display != nullptr && buffer != nullptr && size > 0);
  VeskImage *image = display->image;
  const char *format = image_title_format ? image_title_format : "%f-%p.%i (%t)";
  TitleWriter out { buffer, size };
  // A scale of 513 is 2:1, destination 2 and source 1.
  const int dest = (display->scale >> 8) & 0xff;
  const int src = display->scale & 0xff;

  for (const char *f = format; *f && !out.full (); f++)
    {
      if (*f != '%')
        {
          out.put (*f);
          continue;
        }
      f++;
      switch (*f)
        {
        case '\0':
          g_warning ("image-title-format string ended within %%-sequence");
          // Steps back onto the percent sign, so the loop's own increment lands on the terminator
          // and ends; without it the loop would read past the string.
          f--;
          break;
        case '%':
          out.put ('%');
          break;
        case 'f':
          if (image)
            {
              char *base = g_path_get_basename (vesk_image_filename (image));
              out.put (base);
              g_free (base);
            }
          break;
        case 'F':
          if (image)
            out.put (vesk_image_filename (image));
          break;
        case 'p':
          out.put_int (image ? pdb_image_to_id (image) : -1);
          break;
        case 'i':
          out.put_int (display->instance);
          break;
        case 't':
          if (image)
            out.put (image_type_name (image));
          break;
        case 'z':
          // Whole percent, rounded down: 1:3 gives 33. A source of 0 prints 0 rather than dividing
          // by it.
          out.put_int (src ? dest * 100 / src : 0);
          break;
        case 's':
          out.put_int (src);
          break;
        case 'd':
          out.put_int (dest);
          break;
        case 'D':
          if (!f[1])
            {
              g_warning ("image-title-format string ended within %%D-sequence");
              break;
            }
          // The character after D is consumed whether or not it is shown: "%D*" prints a star for
          // a changed image and nothing for an unchanged one.
          f++;
          if (image && image->dirty != 0)
            out.put (*f);
          break;
        default:
          g_warning ("image-title-format contains unknown format sequence '%%%c'", *f);
          break;
        }
    }
  buffer[std::min (out.used, size - 1)] = '\0';
}

void vdisplay_update_title (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  char title[TITLE_SIZE];
  vdisplay_format_title (display, title, TITLE_SIZE);
  // Titles are shown as UTF-8; a file name in another encoding is escaped.
  char *shown = g_utf8_validate (title, -1, nullptr)
                    ? g_strdup (title)
                    : g_filename_display_name (title);
  if (display->shell)
    gtk_window_set_title (GTK_WINDOW (display->shell), shown);
  // Replacing removes the previous title of this context, so repeated updates do not pile up in
  // the status bar.
  vdisplay_status_push (display, vdisplay_status_context (display, "title"), shown, TRUE);
  g_free (shown);
}

void vdisplay_title_changed (VeskImage *, VDisplay *display)
{
  vdisplay_update_title (display);
}

// ---------------------------------------------------------------------------
// Status bar.

static GtkStatusbar *statusbar_of (VDisplay *display)
{
  return display && display->statusbar ? GTK_STATUSBAR (display->statusbar) : nullptr;
}

guint vdisplay_status_context (VDisplay *display, const char *context)
{
  GtkStatusbar *bar = statusbar_of (display);
  // Without a status bar the id is 0, which does no harm because pushing and popping then do
  // nothing either.
  return bar ? gtk_statusbar_get_context_id (bar, context) : 0;
}

void vdisplay_status_push (VDisplay *display, guint context_id, const char *text,
                           gboolean replace)
{
  if (GtkStatusbar *bar = statusbar_of (display))
    {
      // Popping a context that holds no message has no effect, so the first push needs no special
      // case.
      if (replace)
        gtk_statusbar_pop (bar, context_id);
      gtk_statusbar_push (bar, context_id, text);
    }
}

void vdisplay_status_pop (VDisplay *display, guint context_id)
{
  if (GtkStatusbar *bar = statusbar_of (display))
    gtk_statusbar_pop (bar, context_id);
}

// ---------------------------------------------------------------------------
// Per-image operations.

#define FOR_DISPLAYS_OF(image, display)                                                    \
  for (GSList *l_ = display_list; l_; l_ = l_->next)                                       \
    if (VDisplay *display = static_cast<VDisplay *> (l_->data); display->image == (image))

void vdisplays_update_title (VeskImage *image)
{
  // The macro supplies the loop and the test, so one statement follows. It reads the next link
  // after that statement, which therefore must not take the current display off the list.
  FOR_DISPLAYS_OF (image, display)
    vdisplay_update_title (display);
}

void vdisplays_resize_cursor_label (VeskImage *image)
{
  FOR_DISPLAYS_OF (image, display)
    vdisplay_resize_cursor_label (display);
}

void vdisplays_update_area (VeskImage *image, int x, int y, int w, int h)
{
  FOR_DISPLAYS_OF (image, display)
    vdisplay_add_update_area (display, x, y, w, h);
}

void vdisplays_update_full (VeskImage *image)
{
  // The projection is re-composited once, through a display that will
  // paint it (one shown already); the others repaint from it.
  VDisplay *first = nullptr;
  FOR_DISPLAYS_OF (image, display)
    if (!first && display->select)
      first = display;
  if (!first)
    FOR_DISPLAYS_OF (image, display)
      if (!first)
        first = display;

  FOR_DISPLAYS_OF (image, display)
    {
      // The update queue is served only by a flush of a display with an outline, hence the
      // preference above. The fallback keeps the request until its canvas is ready.
      if (display == first)
        vdisplay_add_update_area (display, 0, 0, image->width, image->height);
      else
        vdisplay_expose_full (display);
    }
}

void vdisplays_shrink_wrap (VeskImage *image)
{
  FOR_DISPLAYS_OF (image, display)
    vdisplay_shrink_wrap (display);
}

void vdisplays_expose_guides (VeskImage *image)
{
  FOR_DISPLAYS_OF (image, display)
    for (GList *g = image->guides; g; g = g->next)
      vdisplay_expose_guide (display, static_cast<Guide *> (g->data));
}

void vdisplays_expose_guide (VeskImage *image, Guide *guide)
{
  FOR_DISPLAYS_OF (image, display)
    vdisplay_expose_guide (display, guide);
}

void vdisplays_selection_visibility (VeskImage *image, SelectionControl mode)
{
  FOR_DISPLAYS_OF (image, display)
    {
      // A display whose canvas has had no event yet has nothing to hide or pause; it begins with a
      // fresh outline later.
      if (!display->select)
        continue;
      switch (mode)
        {
        case SELECTION_OFF:
          selection_invisible (display->select);
          break;
        case SELECTION_LAYER_OFF:
          selection_layer_invisible (display->select);
          break;
        case SELECTION_ON:
          selection_start (display->select, TRUE);
          break;
        case SELECTION_PAUSE:
          selection_pause (display->select);
          break;
        case SELECTION_RESUME:
          selection_resume (display->select);
          break;
        }
    }
}

void vdisplays_expose_full ()
{
  for (GSList *l = display_list; l; l = l->next)
    vdisplay_expose_full (static_cast<VDisplay *> (l->data));
}

void vdisplays_nav_preview_resized ()
{
  for (GSList *l = display_list; l; l = l->next)
    {
      VDisplay *display = static_cast<VDisplay *> (l->data);
      if (display->nav_window)
        nav_window_preview_resized (display->nav_window);
      if (display->nav_popup)
        {
          // The window is adapted in place, whereas the popup is dropped and its pointer cleared
          // so that vdisplay_delete does not free it again.
          nav_popup_free (display->nav_popup);
          display->nav_popup = nullptr;
        }
    }
}
