// The scale and resize dialog.  The pixel size entry, the two ratios and
// (for an image scale) the print size and the resolution all describe the
// same new size; each handler derives the others from the one edited, with
// the other handlers blocked so that nothing feeds back.

#include "dialogs/resize.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "config/veskunit.h"
#include "widgets/button_row.h"
#include "widgets/vesk_chain_button.h"
#include "widgets/vesksizeentry.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds the dialog, keeps its entries in step and leaves the result in the record the caller
// holds. Everything is measured against the old width and height, which stay fixed after
// construction. An edit of the size or of a ratio is completed by its handler and passed to apply,
// which writes the record first and then the entries. An edit of the print size or the resolution
// goes through resolutions_set instead and leaves the recorded pixel size alone. When resizing,
// offsets are held in the range the two sizes allow, and a draggable preview shows them.
constexpr double max_size = 16777216.0;
// The resolution entry's boundaries and clamp_res share these limits, so a computed resolution
// cannot fall outside the range given to the entry.
constexpr double min_resolution = 1.0 / 65536.0;
constexpr double max_resolution = 65536.0;
// The longer side of the preview area in screen pixels; area_scale is this divided by the larger
// extent.
constexpr double preview_extent_max = 200.0;

// The unit the old-size labels show, kept across dialogs.
int old_size_unit = UNIT_PIXEL;

// Declared ahead because apply and resolutions_set name handlers in order to block them, while
// those handlers in turn call these two.
void size_changed (GtkWidget *, gpointer data);
void ratio_changed (GtkWidget *, gpointer data);
void offset_changed (GtkWidget *, gpointer data);
void printsize_changed (GtkWidget *, gpointer data);
void resolution_changed (GtkWidget *, gpointer data);
void preview_redraw (ResizeWidget *resize);

VeskSizeEntry *SE (GtkWidget *w) { return VESK_SIZE_ENTRY (w); }

// The entries here all hold a pair: field 0 the width or x, field 1 the
// height or y.
void set_refvals (VeskSizeEntry *se, double v0, double v1)
{
  vesk_size_entry_set_refval (se, 0, v0);
  vesk_size_entry_set_refval (se, 1, v1);
}

void set_resolutions (VeskSizeEntry *se, double x, double y, gboolean keep_size)
{
  vesk_size_entry_set_resolution (se, 0, x, keep_size);
  vesk_size_entry_set_resolution (se, 1, y, keep_size);
}

// Gives both fields one range, in reference values and not in the unit on display. The offsets
// need a range per axis, so apply sets theirs field by field.
void set_boundaries (VeskSizeEntry *se, double lower, double upper)
{
  vesk_size_entry_set_refval_boundaries (se, 0, lower, upper);
  vesk_size_entry_set_refval_boundaries (se, 1, lower, upper);
}

// An entry of pixel values shows pixels when the display is dot for dot, and
// converts any other unit at the image's resolutions.
void pixel_entry_units (VeskSizeEntry *se, gboolean dot_for_dot, double resolution_x,
                        double resolution_y)
{
  if (dot_for_dot)
    vesk_size_entry_set_unit (se, UNIT_PIXEL);
  set_resolutions (se, resolution_x, resolution_y, FALSE);
}

// Needed after a ratio has been multiplied out: an old size of 1000 x 10 at ratio 0.05 gives a
// height of 0.5, which is raised to 1.
double clamp_size (double v) { return std::clamp (v, 1.0, max_size); }
double clamp_res (double v) { return std::clamp (v, min_resolution, max_resolution); }

// The offsets the old content may take in the new size. Growing from 100 to 150 allows 0 to 50, so
// the content stays inside; shrinking from 100 to 60 allows -40 to 0, so the content covers the
// new size.
void offset_range (int old_size, int new_size, int *lo, int *hi)
{
  *lo = std::min (0, new_size - old_size);
  *hi = std::max (0, new_size - old_size);
}

int clamp_offset (int offset, int old_size, int new_size)
{
  int lo, hi;
  // Zero is always one end of the range, so lo never exceeds hi, which std::clamp requires.
  offset_range (old_size, new_size, &lo, &hi);
  return std::clamp (offset, lo, hi);
}

// Runs body while the handlers connected to instance with this func and data are blocked. Both
// must match the connection, so data has to be the ResizeWidget itself; with another pointer
// nothing would be blocked and the handler could run in the middle of body.
template <typename F>
void blocked (gpointer instance, F func, gpointer data, auto &&body)
{
  g_signal_handlers_block_by_func (instance, (gpointer) func, data);
  body ();
  g_signal_handlers_unblock_by_func (instance, (gpointer) func, data);
}

// A spin button for field 0 of a size entry, as the entry's own would be.
GtkWidget *field_spinbutton (GtkObject **adjustment)
{
  // The range starts as 1 to 1; the callers set the usable one later through the boundaries of the
  // size entry.
  GtkObject *adj = gtk_adjustment_new (1, 1, 1, 1, 10, 0);
  GtkWidget *spin = gtk_spin_button_new (GTK_ADJUSTMENT (adj), 1, 2);
  vesk_spin_button_set_flat (spin);
  gtk_spin_button_set_numeric (GTK_SPIN_BUTTON (spin), TRUE);
  gtk_widget_set_usize (spin, 75, -1);
  if (adjustment)
    *adjustment = adj;
  return spin;
}

// A size entry with one field of its own and the dialog's spin button as
// field 0, placed at (column 1, row 0) of the entry's grid.
GtkWidget *two_field_entry (int unit, const char *format, gboolean pixels, gboolean percent,
                            SizeEntryRefvalMode mode, GtkWidget **spin_out)
{
  // Created with a single field; adding the spin button completes the pair that set_refvals and
  // set_boundaries work on.
  GtkWidget *se = vesk_size_entry_new (1, unit, format, pixels, percent, FALSE, 75, mode);
  GtkWidget *spin = field_spinbutton (nullptr);
  vesk_size_entry_add_field (SE (se), GTK_SPIN_BUTTON (spin), nullptr);
  gtk_table_attach_defaults (GTK_TABLE (se), spin, 1, 2, 0, 1);
  gtk_widget_show (spin);
  if (spin_out)
    *spin_out = spin;
  return se;
}

GtkWidget *right_label (const char *text)
{
  GtkWidget *label = gtk_label_new (text);
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  return label;
}

// rows is 2 where one two-field widget stands beside two labels.
void attach (GtkWidget *table, GtkWidget *child, int col, int row, int rows = 1)
{
  gtk_table_attach (GTK_TABLE (table), child, col, col + 1, row, row + rows,
                    GtkAttachOptions (GTK_SHRINK | GTK_FILL),
                    GtkAttachOptions (GTK_SHRINK | GTK_FILL), 0, 0);
}

// Shows the old size in the unit of the size entry. The widget argument is unused, which lets the
// constructor call this directly with null to fill the labels the first time.
void orig_labels_update (GtkWidget *, gpointer data)
{
  auto *resize = static_cast<ResizeWidget *> (data);
  ResizeWidgetPrivate *p = resize->private_part;
  // A percentage of the old size would say nothing about the old size itself, so choosing percent
  // leaves the labels in the last real unit.
  int unit = vesk_size_entry_get_unit (SE (p->size_se));
  if (unit != UNIT_PERCENT)
    old_size_unit = unit;

  char buf[64];
  if (old_size_unit == UNIT_PIXEL)
    {
      g_snprintf (buf, sizeof buf, "%d", p->old_width);
      gtk_label_set_text (GTK_LABEL (p->orig_width_label), buf);
      g_snprintf (buf, sizeof buf, "%d", p->old_height);
      gtk_label_set_text (GTK_LABEL (p->orig_height_label), buf);
      return;
    }
  // The format is built in two steps because the number of decimals depends on the unit: 2 digits
  // give "%.3f" followed by the unit's symbol.
  char format[32];
  g_snprintf (format, sizeof format, "%%.%df %s", vesk_unit_get_digits (old_size_unit) + 1,
              vesk_unit_get_symbol (old_size_unit));
  // Pixels divided by the resolution, times the factor, give the length: with a factor of 25.4,
  // 300 pixels at a resolution of 150 show as 50.8.
  double factor = vesk_unit_get_factor (old_size_unit);
  g_snprintf (buf, sizeof buf, format, factor * p->old_width / resize->resolution_x);
  gtk_label_set_text (GTK_LABEL (p->orig_width_label), buf);
  g_snprintf (buf, sizeof buf, format, factor * p->old_height / resize->resolution_y);
  gtk_label_set_text (GTK_LABEL (p->orig_height_label), buf);
}

// Connected to the print size entry alone, so the handlers here leave the recorded unit as it was
// passed in for the other kinds of dialog.
void unit_changed (GtkWidget *widget, gpointer data)
{
  static_cast<ResizeWidget *> (data)->unit = vesk_size_entry_get_unit (SE (widget));
}

// Takes a size and ratios the caller has already made consistent and spreads them to the record
// and the entries. The size stays fractional for the entries, while the record gets whole pixels.
void apply (ResizeWidget *resize, double w, double h, double rx, double ry)
{
  ResizeWidgetPrivate *p = resize->private_part;
  // The record is written before any entry, since size_changed and ratio_changed compare against
  // these ratios to find out which side was edited.
  resize->ratio_x = rx;
  resize->ratio_y = ry;
  // Sizes are positive, so adding a half and truncating rounds to the nearest: 99.6 becomes 100.
  resize->width = int (w + 0.5);
  resize->height = int (h + 0.5);

  blocked (p->size_se, size_changed, resize, [&] {
    set_refvals (SE (p->size_se), w, h);
  });
  blocked (p->ratio_x_adj, ratio_changed, resize, [&] {
    gtk_adjustment_set_value (GTK_ADJUSTMENT (p->ratio_x_adj), rx);
  });
  blocked (p->ratio_y_adj, ratio_changed, resize, [&] {
    gtk_adjustment_set_value (GTK_ADJUSTMENT (p->ratio_y_adj), ry);
  });

  if (resize->kind == RESIZE_KIND_RESIZE)
    {
      // The new size may have narrowed the range, so the offsets are clamped before the entry gets
      // its new boundaries. Shrinking 100 to 80 and then to 90 turns an offset of -20 into -10.
      resize->offset_x = clamp_offset (resize->offset_x, p->old_width, resize->width);
      resize->offset_y = clamp_offset (resize->offset_y, p->old_height, resize->height);
      int lo, hi;
      offset_range (p->old_width, resize->width, &lo, &hi);
      vesk_size_entry_set_refval_boundaries (SE (p->offset_se), 0, lo, hi);
      offset_range (p->old_height, resize->height, &lo, &hi);
      vesk_size_entry_set_refval_boundaries (SE (p->offset_se), 1, lo, hi);
      // This entry is not blocked. If writing it runs offset_changed, that handler finds the
      // record already equal and does nothing.
      set_refvals (SE (p->offset_se), resize->offset_x, resize->offset_y);
    }
  // The print size entry also takes pixels as reference values. Giving it the new size changes the
  // printed length and leaves the resolution as it is.
  if (resize->kind == RESIZE_KIND_SCALE && resize->target == RESIZE_TARGET_IMAGE)
    blocked (p->printsize_se, printsize_changed, resize, [&] {
      set_refvals (SE (p->printsize_se), w, h);
    });
  // Comes last because the drawing uses the size and the offsets set above; the drawing area
  // exists only in the resize dialogs.
  if (resize->kind == RESIZE_KIND_RESIZE)
    preview_redraw (resize);
}

// Derives the ratios from the entered size. With the chain closed, one side is recomputed from the
// other: for an old size of 200 x 100, entering a width of 300 gives ratio 1.5 and a height of
// 150.
void size_changed (GtkWidget *, gpointer data)
{
  auto *resize = static_cast<ResizeWidget *> (data);
  ResizeWidgetPrivate *p = resize->private_part;
  double w = vesk_size_entry_get_refval (SE (p->size_se), 0);
  double h = vesk_size_entry_get_refval (SE (p->size_se), 1);
  double rx = w / p->old_width;
  double ry = h / p->old_height;
  if (vesk_chain_button_get_active (VESK_CHAIN_BUTTON (p->constrain)))
    {
      // The signal does not tell which field changed, so the width counts as edited when its ratio
      // differs from the recorded one, and otherwise the height does.
      if (rx != resize->ratio_x)
        {
          ry = rx;
          h = clamp_size (rx * p->old_height);
        }
      else
        {
          rx = ry;
          w = clamp_size (ry * p->old_width);
        }
    }
  apply (resize, w, h, rx, ry);
}

// The counterpart of size_changed, starting from the ratios: with an old size of 200 x 100 and the
// chain closed, a ratio of 0.5 gives 100 x 50. The edited side is again found by comparison with
// the recorded ratio, X first.
void ratio_changed (GtkWidget *, gpointer data)
{
  auto *resize = static_cast<ResizeWidget *> (data);
  ResizeWidgetPrivate *p = resize->private_part;
  double rx = GTK_ADJUSTMENT (p->ratio_x_adj)->value;
  double ry = GTK_ADJUSTMENT (p->ratio_y_adj)->value;
  if (vesk_chain_button_get_active (VESK_CHAIN_BUTTON (p->constrain)))
    {
      if (rx != resize->ratio_x)
        ry = rx;
      else
        rx = ry;
    }
  apply (resize, clamp_size (rx * p->old_width), clamp_size (ry * p->old_height), rx, ry);
}

void offset_changed (GtkWidget *, gpointer data)
{
  auto *resize = static_cast<ResizeWidget *> (data);
  ResizeWidgetPrivate *p = resize->private_part;
  // Rounded, not truncated after adding a half: offsets run negative, and
  // truncation would never reach the lower end of the range.
  int x = clamp_offset (int (std::floor (vesk_size_entry_get_refval (SE (p->offset_se), 0) + 0.5)),
                        p->old_width, resize->width);
  int y = clamp_offset (int (std::floor (vesk_size_entry_get_refval (SE (p->offset_se), 1) + 0.5)),
                        p->old_height, resize->height);
  // The test ends the chain of updates: a signal that brings no new offset, such as one caused by
  // apply writing the entry, costs no redraw.
  if (x != resize->offset_x || y != resize->offset_y)
    {
      resize->offset_x = x;
      resize->offset_y = y;
      preview_redraw (resize);
    }
}

// Both resolutions into the record and every entry that converts with them.
void resolutions_set (ResizeWidget *resize, double x, double y)
{
  // Works only in the image scale dialog, as the print size and resolution entries are not created
  // for the other kinds. The record is set first; each entry is then changed with its own handler
  // blocked, so that none of them derives new values halfway through.
  ResizeWidgetPrivate *p = resize->private_part;
  resize->resolution_x = x;
  resize->resolution_y = y;
  blocked (p->resolution_se, resolution_changed, resize, [&] {
    set_refvals (SE (p->resolution_se), x, y);
  });
  blocked (p->size_se, size_changed, resize, [&] {
    set_resolutions (SE (p->size_se), x, y, TRUE);
  });
  blocked (p->printsize_se, printsize_changed, resize, [&] {
    set_resolutions (SE (p->printsize_se), x, y, TRUE);
  });
}

// With the chain closed, makes both resolutions equal to the edited one. It compares with the
// record, so it has to run before resolutions_set overwrites that: with 72 recorded for both, a
// new x of 300 sets y to 300 as well.
void couple_resolutions (ResizeWidget *resize, double *x, double *y)
{
  if (!vesk_chain_button_get_active (VESK_CHAIN_BUTTON (resize->private_part->equal_res)))
    return;
  if (*x != resize->resolution_x)
    *y = *x;
  else
    *x = *y;
}

// A new print size keeps the pixels and changes the resolution, where a new pixel size keeps the
// resolution and changes the print size.
void printsize_changed (GtkWidget *, gpointer data)
{
  auto *resize = static_cast<ResizeWidget *> (data);
  ResizeWidgetPrivate *p = resize->private_part;
  // The wanted pixel size is read before anything is written, because it is put back into both
  // entries at the end.
  double w = vesk_size_entry_get_refval (SE (p->size_se), 0);
  double h = vesk_size_entry_get_refval (SE (p->size_se), 1);
  double pw = vesk_size_entry_get_refval (SE (p->printsize_se), 0);
  double ph = vesk_size_entry_get_refval (SE (p->printsize_se), 1);
  // The print entry returns its length as pixels at the old resolution. 600 pixels at 150 print 4
  // inches wide; entering 2 inches reads back as 300, so the resolution becomes 600 * 150 / 300 =
  // 300. The entry's lower boundary of 1 keeps the divisor from being zero.
  double x = clamp_res (w * resize->resolution_x / pw);
  double y = clamp_res (h * resize->resolution_y / ph);
  couple_resolutions (resize, &x, &y);
  resolutions_set (resize, x, y);
  // Restores the unchanged pixel size as the reference value of both entries. The print entry then
  // shows the length at the new resolution, including the side that followed through the closed
  // chain.
  blocked (p->size_se, size_changed, resize, [&] {
    set_refvals (SE (p->size_se), w, h);
  });
  blocked (p->printsize_se, printsize_changed, resize, [&] {
    set_refvals (SE (p->printsize_se), w, h);
  });
}

// No clamp is needed as in printsize_changed, because the values come straight from an entry
// bounded by the same limits. The recorded width and height are not touched.
void resolution_changed (GtkWidget *, gpointer data)
{
  auto *resize = static_cast<ResizeWidget *> (data);
  ResizeWidgetPrivate *p = resize->private_part;
  double x = vesk_size_entry_get_refval (SE (p->resolution_se), 0);
  double y = vesk_size_entry_get_refval (SE (p->resolution_se), 1);
  couple_resolutions (resize, &x, &y);
  resolutions_set (resize, x, y);
}

// The area stands for the larger of the old and the new size per axis, or
// twice the old less the new when the new is smaller, so the old content
// can be shown on either side of it.
int preview_extent (int old_size, int new_size)
{
  // Going from 100 to 150 needs 150. Going from 100 to 60 needs 140: the new frame lies at 40 to
  // 100, and the old content, 100 long, can start anywhere from 0 to 40.
  return old_size <= new_size ? new_size : 2 * old_size - new_size;
}

// Serves both expose events and changes of size or offset, and works everything out again from the
// record each time.
void preview_redraw (ResizeWidget *resize)
{
  ResizeWidgetPrivate *p = resize->private_part;
  int ow = p->old_width, oh = p->old_height;
  int nw = resize->width, nh = resize->height;
  int aw = preview_extent (ow, nw), ah = preview_extent (oh, nh);
  // One scale for both axes keeps the proportions: extents of 400 x 200 give a scale of 0.5 and an
  // area of 200 x 100.
  p->area_scale = preview_extent_max / std::max (aw, ah);
  int width = int (p->area_scale * aw), height = int (p->area_scale * ah);
  // Only a real change asks for a new widget size; since expose events come through here as well,
  // asking each time would request a new layout with each repaint.
  if (width != p->area_width || height != p->area_height)
    {
      p->area_width = width;
      p->area_height = height;
      gtk_drawing_area_size (GTK_DRAWING_AREA (p->drawing_area), width, height);
    }

  GtkWidget *area = p->drawing_area;
  // Before the dialog is on screen there is no window to draw in. The scale and the requested size
  // are up to date by now, and the first expose event does the drawing.
  if (!GTK_WIDGET_DRAWABLE (area))
    return;
  double s = p->area_scale;
  // When an axis grows, the area is the new size and the offset applies directly. When it shrinks,
  // the new frame starts at ow - nw and the offset counts from there: 100 to 60 with offset -40
  // puts the content at 0.
  int x = ow <= nw ? int (s * resize->offset_x) : int (s * (ow + resize->offset_x - nw));
  int y = oh <= nh ? int (s * resize->offset_y) : int (s * (oh + resize->offset_y - nh));
  gdk_window_clear (area->window);
  gtk_paint_shadow (area->style, area->window, GTK_STATE_NORMAL, GTK_SHADOW_OUT, nullptr, area,
                    nullptr, x, y, int (s * ow), int (s * oh));
  // The outline of the new size is drawn over the content, and only if some axis shrinks;
  // otherwise the edge of the area itself marks the new size.
  if (nw < ow || nh < oh)
    {
      // An axis that does not shrink gets a start of -1 and a length two larger than the area,
      // which puts both of its lines just outside the visible part.
      int rx = nw < ow ? int (s * (ow - nw)) : -1;
      int rw = nw < ow ? int (s * nw) : width + 2;
      int ry = nh < oh ? int (s * (oh - nh)) : -1;
      int rh = nh < oh ? int (s * nh) : height + 2;
      gdk_draw_rectangle (area->window, area->style->black_gc, FALSE, rx, ry, rw, rh);
    }
}

// Handles the preview's events from one "event" connection. Returning FALSE throughout lets the
// toolkit go on with its normal handling.
gboolean preview_event (GtkWidget *widget, GdkEvent *event, gpointer)
{
  auto *resize = static_cast<ResizeWidget *> (g_object_get_data (G_OBJECT (widget),
                                                                 "resize-widget"));
  if (!resize)
    return FALSE;
  ResizeWidgetPrivate *p = resize->private_part;
  switch (event->type)
    {
    case GDK_EXPOSE:
      preview_redraw (resize);
      break;
    case GDK_BUTTON_PRESS:
      // The grab's mask asks for the motion and release events, which the area's own added events
      // leave out, and keeps the drag going when the pointer leaves the area. Motion is requested
      // for button 1 only.
      gdk_pointer_grab (widget->window, TRUE,
                        GdkEventMask (GDK_BUTTON1_MOTION_MASK | GDK_BUTTON_RELEASE_MASK),
                        nullptr, nullptr, event->button.time);
      // The motion case measures from this starting point and not from the previous event, so
      // truncation to whole pixels does not add up during a drag.
      p->orig_x = resize->offset_x;
      p->orig_y = resize->offset_y;
      p->start_x = int (event->button.x);
      p->start_y = int (event->button.y);
      break;
    case GDK_MOTION_NOTIFY:
      {
        // No motion hints are asked for, so the event's position is current.
        int px = int (event->motion.x), py = int (event->motion.y);
        // Dividing by the scale turns screen pixels into image pixels: at a scale of 0.5, a drag
        // of 10 moves the offset by 20.
        int x = clamp_offset (int (int (px - p->start_x) / p->area_scale + p->orig_x),
                              p->old_width, resize->width);
        int y = clamp_offset (int (int (py - p->start_y) / p->area_scale + p->orig_y),
                              p->old_height, resize->height);
        // The record is not changed here. The explicit signal makes offset_changed take over the
        // values and redraw; if setting them has already run it, the second run finds no
        // difference.
        set_refvals (SE (p->offset_se), x, y);
        g_signal_emit_by_name (p->offset_se, "value_changed");
      }
      break;
    case GDK_BUTTON_RELEASE:
      gdk_pointer_ungrab (event->button.time);
      break;
    default:
      break;
    }
  return FALSE;
}

// The range follows from the size limits, so ratio times old size stays between 1 and max_size; an
// old size of 200 allows ratios from 0.005 up. old_size must not be zero. The handler sits on the
// adjustment, which is therefore what apply blocks.
GtkWidget *ratio_spinbutton (GtkObject **adj, int old_size, ResizeWidget *resize)
{
  *adj = gtk_adjustment_new (1.0, 1.0 / old_size, max_size / old_size, 0.01, 0.1, 0);
  GtkWidget *spin = gtk_spin_button_new (GTK_ADJUSTMENT (*adj), 1, 4);
  vesk_spin_button_set_flat (spin);
  gtk_spin_button_set_numeric (GTK_SPIN_BUTTON (spin), TRUE);
  gtk_widget_set_usize (spin, 75, -1);
  g_signal_connect (*adj, "value_changed", G_CALLBACK (ratio_changed), resize);
  return spin;
}

// The texts that differ between the four dialogs. They are only marked for translation in the
// static table and are translated where they are used.
struct DialogKind
{
  const char *wmclass;
  const char *title;
  const char *size_frame;
};

} // namespace

// Returns null for a size that is not positive. Otherwise the caller owns the record, has to show
// the shell itself and ends with resize_widget_free. user_data goes to the caller's callbacks,
// while the handlers in this file receive the record.
ResizeWidget *resize_widget_new (ResizeKind kind, ResizeTarget target, GtkObject *object,
                                 int width, int height, double resolution_x,
                                 double resolution_y, int unit, gboolean dot_for_dot,
                                 GCallback ok_cb, GCallback cancel_cb,
                                 GCallback delete_cb, gpointer user_data)
{
  // The old size is a divisor for the ratios and the preview scale, so zero is turned away before
  // anything is allocated.
  vesk_return_val_if_fail (width > 0 && height > 0, nullptr);
  auto *resize = new ResizeWidget {};
  auto *p = new ResizeWidgetPrivate {};
  resize->private_part = p;
  resize->kind = kind;
  resize->target = target;
  resize->width = width;
  resize->height = height;
  resize->resolution_x = resolution_x;
  resize->resolution_y = resolution_y;
  resize->unit = unit;
  resize->ratio_x = resize->ratio_y = 1.0;
  p->old_width = width;
  p->old_height = height;
  p->old_res_x = resolution_x;
  p->old_res_y = resolution_y;
  // The same sum as in preview_redraw for an unchanged size, so the first expose event finds the
  // area already right and requests no other size.
  p->area_scale = preview_extent_max / std::max (width, height);
  p->area_width = int (p->area_scale * width);
  p->area_height = int (p->area_scale * height);

  static const DialogKind kinds[2][2] = {
    { { "image_scale", N_("Image Scale"), N_("Pixel Dimensions") },
      { "scale_layer", N_("Scale Layer"), N_("Size") } },
    { { "image_resize", N_("Image Resize"), N_("Size") },
      { "resize_layer", N_("Resize Layer"), N_("Size") } },
  };
  // The two comparisons act as indices 0 and 1: resizing an image picks kinds[1][0].
  const DialogKind &dk = kinds[kind == RESIZE_KIND_RESIZE][target == RESIZE_TARGET_LAYER];
  const bool image_scale = kind == RESIZE_KIND_SCALE && target == RESIZE_TARGET_IMAGE;

  resize->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (resize->shell), dk.wmclass, "Vesk");
  gtk_window_set_title (GTK_WINDOW (resize->shell), _(dk.title));
  gtk_window_set_policy (GTK_WINDOW (resize->shell), FALSE, FALSE, TRUE);
  gtk_window_position (GTK_WINDOW (resize->shell), GTK_WIN_POS_MOUSE);
  if (delete_cb)
    g_signal_connect (resize->shell, "delete_event", delete_cb, user_data);
  if (object)
    {
      // The object may go before the caller frees the record.
      p->object = object;
      // The weak pointer sets p->object to null when the object goes, which tells
      // resize_widget_free that there is nothing left to disconnect. The handler connected next
      // runs the cancel callback, so the dialog does not outlast what it works on.
      g_object_add_weak_pointer (G_OBJECT (object), reinterpret_cast<gpointer *> (&p->object));
      p->object_destroy_handler =
        g_signal_connect (object, target == RESIZE_TARGET_IMAGE ? "destroy" : "removed",
                          cancel_cb, user_data);
    }
  ButtonRowItem buttons[] = {
    { N_("OK"), reinterpret_cast<ButtonRowCallback> (ok_cb), user_data, nullptr },
    { N_("Cancel"), reinterpret_cast<ButtonRowCallback> (cancel_cb), user_data, nullptr },
  };
  make_button_row (resize->shell, buttons, 2, 0);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 4);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (resize->shell)->vbox), vbox, TRUE, TRUE, 0);

  // The size frame.
  GtkWidget *frame = gtk_frame_new (_(dk.size_frame));
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  GtkWidget *fbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (fbox), 2);
  gtk_container_add (GTK_CONTAINER (frame), fbox);
  GtkWidget *table = gtk_table_new (6, 2, FALSE);
  gtk_container_set_border_width (GTK_CONTAINER (table), 2);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_table_set_row_spacing (GTK_TABLE (table), 0, 4);
  gtk_table_set_row_spacing (GTK_TABLE (table), 1, 4);
  gtk_table_set_row_spacing (GTK_TABLE (table), 3, 4);
  gtk_table_set_row_spacing (GTK_TABLE (table), 4, 2);
  gtk_box_pack_start (GTK_BOX (fbox), table, FALSE, FALSE, 0);

  attach (table, right_label (_("Original Width:")), 0, 0);
  attach (table, right_label (_("Height:")), 0, 1);
  p->orig_width_label = gtk_label_new ("");
  p->orig_height_label = gtk_label_new ("");
  gtk_misc_set_alignment (GTK_MISC (p->orig_width_label), 0.0, 0.5);
  gtk_misc_set_alignment (GTK_MISC (p->orig_height_label), 0.0, 0.5);
  attach (table, p->orig_width_label, 1, 0);
  attach (table, p->orig_height_label, 1, 1);

  attach (table, right_label (_("New Width:")), 0, 2);
  attach (table, right_label (_("Height:")), 0, 3);
  p->size_se = two_field_entry (unit, "%a", TRUE, TRUE, REFVAL_SIZE, nullptr);
  VeskSizeEntry *size_se = SE (p->size_se);
  pixel_entry_units (size_se, dot_for_dot, resolution_x, resolution_y);
  set_boundaries (size_se, 1, max_size);
  vesk_size_entry_set_size (size_se, 0, 0, width);
  vesk_size_entry_set_size (size_se, 1, 0, height);
  set_refvals (size_se, width, height);
  // Connected after the initial values are in. size_changed leads to apply, which needs the ratio
  // adjustments, and those are created further down.
  g_signal_connect (p->size_se, "value_changed", G_CALLBACK (size_changed), resize);
  g_signal_connect (p->size_se, "unit_changed", G_CALLBACK (orig_labels_update), resize);
  attach (table, p->size_se, 1, 2, 2);
  // Filled by hand, as the "unit_changed" connection only serves later changes.
  orig_labels_update (nullptr, resize);

  attach (table, right_label (_("Ratio X:")), 0, 4);
  attach (table, right_label (_("Y:")), 0, 5);
  GtkWidget *align = gtk_alignment_new (0.0, 0.5, 0.0, 1.0);
  GtkWidget *rtable = gtk_table_new (2, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (rtable), 0, 2);
  gtk_table_set_row_spacing (GTK_TABLE (rtable), 0, 2);
  gtk_container_add (GTK_CONTAINER (align), rtable);
  attach (table, align, 1, 4, 2);
  gtk_table_attach_defaults (GTK_TABLE (rtable), ratio_spinbutton (&p->ratio_x_adj, width, resize),
                             0, 1, 0, 1);
  gtk_table_attach_defaults (GTK_TABLE (rtable), ratio_spinbutton (&p->ratio_y_adj, height, resize),
                             0, 1, 1, 2);
  p->constrain = vesk_chain_button_new (SIDE_RIGHT);
  // The chain starts closed for scaling and resizing alike, so the first edit of one side carries
  // the other along.
  vesk_chain_button_set_active (VESK_CHAIN_BUTTON (p->constrain), TRUE);
  gtk_table_attach_defaults (GTK_TABLE (rtable), p->constrain, 1, 2, 0, 2);

  if (kind == RESIZE_KIND_RESIZE)
    {
      frame = gtk_frame_new (_("Offset"));
      gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
      GtkWidget *hbox = gtk_hbox_new (FALSE, 0);
      gtk_container_set_border_width (GTK_CONTAINER (hbox), 2);
      gtk_container_add (GTK_CONTAINER (frame), hbox);
      GtkWidget *obox = gtk_vbox_new (FALSE, 2);
      gtk_container_set_border_width (GTK_CONTAINER (obox), 2);
      gtk_box_pack_start (GTK_BOX (hbox), obox, TRUE, FALSE, 0);
      GtkWidget *otable = gtk_table_new (2, 2, FALSE);
      gtk_table_set_col_spacing (GTK_TABLE (otable), 0, 4);
      gtk_box_pack_start (GTK_BOX (obox), otable, FALSE, FALSE, 0);
      attach (otable, right_label (_("X:")), 0, 0);
      attach (otable, right_label (_("Y:")), 0, 1);
      p->offset_se = two_field_entry (unit, "%a", TRUE, FALSE, REFVAL_SIZE, nullptr);
      VeskSizeEntry *ose = SE (p->offset_se);
      pixel_entry_units (ose, dot_for_dot, resolution_x, resolution_y);
      // Old and new size are equal at first, which leaves zero as the only offset; apply widens
      // the range once the size changes.
      set_boundaries (ose, 0, 0);
      set_refvals (ose, 0, 0);
      g_signal_connect (p->offset_se, "value_changed", G_CALLBACK (offset_changed), resize);
      attach (otable, p->offset_se, 1, 0, 2);

      GtkWidget *pbox = gtk_hbox_new (FALSE, 0);
      gtk_box_pack_start (GTK_BOX (obox), pbox, FALSE, FALSE, 0);
      GtkWidget *pframe = gtk_frame_new (nullptr);
      gtk_frame_set_shadow_type (GTK_FRAME (pframe), GTK_SHADOW_IN);
      gtk_box_pack_start (GTK_BOX (pbox), pframe, TRUE, FALSE, 0);
      p->drawing_area = gtk_drawing_area_new ();
      gtk_drawing_area_size (GTK_DRAWING_AREA (p->drawing_area), p->area_width, p->area_height);
      gtk_widget_add_events (p->drawing_area,
                             GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK);
      // preview_event is connected with null data and finds the record through this key.
      g_object_set_data (G_OBJECT (p->drawing_area), "resize-widget", resize);
      g_signal_connect (p->drawing_area, "event", G_CALLBACK (preview_event), nullptr);
      gtk_container_add (GTK_CONTAINER (pframe), p->drawing_area);
    }

  if (image_scale)
    {
      frame = gtk_frame_new (_("Print Size & Display Unit"));
      gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
      GtkWidget *pbox = gtk_vbox_new (FALSE, 2);
      gtk_container_set_border_width (GTK_CONTAINER (pbox), 2);
      gtk_container_add (GTK_CONTAINER (frame), pbox);
      GtkWidget *ptable = gtk_table_new (4, 2, FALSE);
      gtk_table_set_col_spacing (GTK_TABLE (ptable), 0, 4);
      gtk_table_set_row_spacing (GTK_TABLE (ptable), 1, 4);
      gtk_box_pack_start (GTK_BOX (pbox), ptable, FALSE, FALSE, 0);

      attach (ptable, right_label (_("New Width:")), 0, 0);
      attach (ptable, right_label (_("Height:")), 0, 1);
      p->printsize_se = vesk_size_entry_new (1, unit, "%a", FALSE, FALSE, FALSE, 75, REFVAL_SIZE);
      // Built by hand and not with two_field_entry because the spin button goes into the outer
      // table, one row above the entry, and not into the entry's own grid.
      GtkWidget *spin = field_spinbutton (nullptr);
      vesk_size_entry_add_field (SE (p->printsize_se), GTK_SPIN_BUTTON (spin), nullptr);
      GtkWidget *salign = gtk_alignment_new (0.0, 0.5, 0.0, 0.0);
      gtk_container_add (GTK_CONTAINER (salign), spin);
      attach (ptable, salign, 1, 0);
      GtkWidget *ealign = gtk_alignment_new (0.0, 0.5, 0.0, 0.0);
      gtk_container_add (GTK_CONTAINER (ealign), p->printsize_se);
      attach (ptable, ealign, 1, 1);
      VeskSizeEntry *pse = SE (p->printsize_se);
      // Set whatever dot_for_dot says, since a print size is a length and this entry offers
      // neither pixels nor percent.
      set_resolutions (pse, resolution_x, resolution_y, FALSE);
      // Limits in pixels, as for the size entry; the lower one also protects the division in
      // printsize_changed.
      set_boundaries (pse, 1, max_size);
      set_refvals (pse, width, height);
      g_signal_connect (p->printsize_se, "value_changed", G_CALLBACK (printsize_changed), resize);
      g_signal_connect (p->printsize_se, "unit_changed", G_CALLBACK (unit_changed), resize);

      attach (ptable, right_label (_("Resolution X:")), 0, 2);
      attach (ptable, right_label (_("Y:")), 0, 3);
      p->resolution_se = vesk_size_entry_new (1, default_resolution_units, _("pixels/%a"), FALSE,
                                              FALSE, FALSE, 75, REFVAL_RESOLUTION);
      GtkTable *rgrid = GTK_TABLE (p->resolution_se);
      gtk_table_set_col_spacing (rgrid, 1, 2);
      gtk_table_set_col_spacing (rgrid, 2, 2);
      GtkWidget *rspin = field_spinbutton (nullptr);
      vesk_size_entry_add_field (SE (p->resolution_se), GTK_SPIN_BUTTON (rspin), nullptr);
      gtk_table_attach_defaults (rgrid, rspin, 1, 2, 0, 1);
      VeskSizeEntry *rse = SE (p->resolution_se);
      set_boundaries (rse, min_resolution, max_resolution);
      set_refvals (rse, resolution_x, resolution_y);
      g_signal_connect (p->resolution_se, "value_changed", G_CALLBACK (resolution_changed), resize);
      p->equal_res = vesk_chain_button_new (SIDE_RIGHT);
      // The chain starts closed only if the resolutions already agree. An image with 300 x 150
      // starts with it open, so editing one resolution does not overwrite the other.
      vesk_chain_button_set_active (VESK_CHAIN_BUTTON (p->equal_res),
                                    std::fabs (resolution_x - resolution_y) < 0.00001);
      gtk_table_attach_defaults (rgrid, p->equal_res, 2, 3, 0, 2);
      attach (ptable, p->resolution_se, 1, 2, 2);
    }

  // Shows the contents only; the shell stays hidden until the caller shows it.
  gtk_widget_show_all (vbox);
  vesk_size_entry_grab_focus (size_se);
  return resize;
}

// Accepts null. Afterwards the record and its widgets are gone, so the caller must drop its
// pointer.
void resize_widget_free (ResizeWidget *resize)
{
  if (!resize)
    return;
  ResizeWidgetPrivate *p = resize->private_part;
  // Null here means that no object was given or that it has already gone, and its handler with it.
  if (p->object)
    {
      g_signal_handler_disconnect (p->object, p->object_destroy_handler);
      // Without this, the object's later end would write null into the private record after it had
      // been deleted.
      g_object_remove_weak_pointer (G_OBJECT (p->object),
                                    reinterpret_cast<gpointer *> (&p->object));
    }
  // The widgets go before the records because their handlers hold the record as data and could
  // still run while the window is being destroyed.
  gtk_widget_destroy (resize->shell);
  delete p;
  delete resize;
}
