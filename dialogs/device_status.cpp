// The Device Status dialog: its rows, their refresh from the device
// records, and the drops that give a device a colour, brush or pattern.

#include "dialogs/device_status.h"

#include "config/session.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "dialogs/devices.h"
#include "platform/intl.h"
#include "resources/brushes.h"
#include "resources/palette.h"
#include "resources/patterns.h"
#include "resources/veskbrush.h"
#include "resources/veskbrushlist.h"
#include "tools/tools.h"
#include "widgets/button_row.h"
#include "widgets/dialog_handler.h"
#include "widgets/vesk_context_preview.h"
#include "widgets/vesk_dnd.h"

// Shows each input device that was present when the dialog was built as one table row, held in
// parallel arrays that share a row index and are found through the device id. device_status_create
// builds the rows, and device_status_update then fills each from its DeviceInfo record. Drops on
// another device's row change its record and refresh the row, while those on the current device's
// row go to the live palette, brush or pattern. A null deviceD means there is no dialog, and the
// functions that other code calls test for it before touching a row.
DeviceStatusDialog *deviceD = nullptr;
DeviceStatusHooks device_status_hooks = {};

namespace {

constexpr int CELL_SIZE = 20;

// The same-application flag is needed because drop_data reads a pointer out of the source widget,
// which has a meaning only inside this process. The kind of drop is told by the handler's user
// data, not by the number in the entry.
const GtkTargetEntry brush_target = { const_cast<gchar *> ("VESK_BRUSH"),
                                      GTK_TARGET_SAME_APP, 10 };
const GtkTargetEntry pattern_target = { const_cast<gchar *> ("VESK_PATTERN"),
                                        GTK_TARGET_SAME_APP, 11 };

// The -1 answer covers both a missing dialog and a device that has no row, so callers must test it
// before they index an array.
int row_of (guint32 device)
{
  if (!deviceD)
    return -1;
  for (int i = 0; i < deviceD->num_devices; i++)
    if (deviceD->ids[i] == device)
      return i;
  return -1;
}

// Widgets carry the device id and not a pointer to the record, so each drag or drop looks the
// record up afresh and must cope with finding none.
guint32 device_of_widget (GtkWidget *widget)
{
  return GPOINTER_TO_UINT (g_object_get_data (G_OBJECT (widget), "device"));
}

// The image takes its own reference to the pixmap, so the one that the hook handed over is dropped
// here. Without a hook the pixmap is null, which clears the image. Needs deviceD, as its table is
// the parent given to the hook.
void set_tool_pixmap (GtkWidget *image, int tool)
{
  GdkPixmap *pixmap = device_status_hooks.create_tool_pixmap
                        ? device_status_hooks.create_tool_pixmap (deviceD->table, tool)
                        : nullptr;
  gtk_image_set_from_pixmap (GTK_IMAGE (image), pixmap, nullptr);
  if (pixmap)
    g_object_unref (pixmap);
}

// Builds one line of 20 RGB pixels, 60 bytes, and draws it 20 times. This only fills the preview's
// buffer, so the caller must queue a redraw to make the colour visible.
void fill_color_preview (GtkWidget *preview, const guchar color[3])
{
  guchar row[CELL_SIZE * 3];
  for (int i = 0; i < CELL_SIZE; i++)
    for (int c = 0; c < 3; c++)
      row[i * 3 + c] = color[c];
  for (int y = 0; y < CELL_SIZE; y++)
    gtk_preview_draw_row (GTK_PREVIEW (preview), row, 0, y, CELL_SIZE);
}

void drag_color (GtkWidget *widget, guchar *r, guchar *g, guchar *b, gpointer)
{
  // A device without a record drags black, since the three outputs have to be set in any case.
  DeviceInfo *info = devices_info_get_by_id (device_of_widget (widget));
  *r = info ? info->foreground[0] : 0;
  *g = info ? info->foreground[1] : 0;
  *b = info ? info->foreground[2] : 0;
}

void drop_color (GtkWidget *widget, guchar r, guchar g, guchar b, gpointer)
{
  DeviceInfo *info = devices_info_get_by_id (device_of_widget (widget));
  if (!info || !info->is_present)
    return;
  // The current device's colour lives in the palette. Writing only its record would not last,
  // because device_status_update first copies the live context over the record of the current
  // device.
  if (info->device == current_device)
    palette_set_foreground (r, g, b);
  else
    {
      // Marks the record as holding a context. Otherwise device_status_update would return before
      // drawing the swatch, and device_info_apply would ignore the colour on a switch to this
      // device.
      info->is_init = TRUE;
      info->foreground[0] = r;
      info->foreground[1] = g;
      info->foreground[2] = b;
      device_status_update (info->device);
    }
}

// A brush or pattern dragged from a preview that shows one.
gboolean drop_data (GtkWidget *widget, GdkDragContext *context, gint, gint, guint time,
                    gpointer kind)
{
  // Null when the drag did not start from a widget of this application; the drop is then refused.
  GtkWidget *source = gtk_drag_get_source_widget (context);
  DeviceInfo *info = devices_info_get_by_id (device_of_widget (widget));
  gboolean accepted = FALSE;
  if (source && VESK_IS_CONTEXT_PREVIEW (source) && info && info->is_present)
    {
      VeskContextPreview *gcp = VESK_CONTEXT_PREVIEW (source);
      // Brush and pattern previews are the same widget type, so the kind must match the row's cell
      // before data is cast to one or the other.
      if (gcp->data && gcp->type == GPOINTER_TO_INT (kind))
        {
          accepted = TRUE;
          if (gcp->type == GCP_TYPE_BRUSH)
            {
              VeskBrush *brush = static_cast<VeskBrush *> (gcp->data);
              // The record owns a copy of the name and not the brush itself; the brush is looked
              // up again by that name whenever it is shown or applied.
              g_free (info->brush_name);
              info->brush_name = g_strdup (brush->name);
              info->is_init = TRUE;
              // For the current device the brush is made the active one, so that the next
              // devices_save_current_info finds the same brush there and keeps it.
              if (info->device == current_device)
                select_brush (brush);
              else
                device_status_update (info->device);
            }
          else
            {
              VPattern *pattern = static_cast<VPattern *> (gcp->data);
              g_free (info->pattern_name);
              info->pattern_name = g_strdup (pattern->name.c_str ());
              info->is_init = TRUE;
              if (info->device == current_device)
                select_pattern (pattern);
              else
                device_status_update (info->device);
            }
        }
    }
  // Every path ends the drag, accepted or not. The delete flag is FALSE because the source keeps
  // its brush or pattern.
  gtk_drag_finish (context, accepted, FALSE, time);
  return TRUE;
}

void refresh_indicators ()
{
  if (show_indicators)
    {
      if (device_status_hooks.indicator_area_brush_update)
        device_status_hooks.indicator_area_brush_update ();
      if (device_status_hooks.indicator_area_pattern_update)
        device_status_hooks.indicator_area_pattern_update ();
    }
}

void dialog_destroyed (GtkWidget *, gpointer)
{
  // Runs from the shell's destroy signal and directly from device_status_free. Whichever comes
  // first clears deviceD, so a second run returns here. Only the arrays and the struct are freed,
  // as the widgets belong to their containers.
  if (!deviceD)
    return;
  for (GtkWidget **array : { deviceD->frames, deviceD->tools, deviceD->tool_pixmaps,
                             deviceD->colors, deviceD->brushes, deviceD->patterns })
    g_free (array);
  g_free (deviceD->ids);
  g_free (deviceD);
  deviceD = nullptr;
}

void close_callback (GtkWidget *, gpointer)
{
  // Hiding keeps the rows and arrays, so device_status_create can show the same dialog again.
  if (deviceD)
    gtk_widget_hide (deviceD->shell);
}

void save_callback (GtkWidget *, gpointer)
{
  devices_write_rc ();
}

GtkWidget *context_preview_cell (int kind, const GtkTargetEntry *target, guint32 device)
{
  // The kind goes both to the preview and to the drop handler, so a cell accepts only what it can
  // display. The preview is returned hidden; device_status_update shows it once it has a brush or
  // pattern for it.
  GtkWidget *preview
    = vesk_context_preview_new (kind, CELL_SIZE, CELL_SIZE, FALSE, TRUE, TRUE);
  g_object_set_data (G_OBJECT (preview), "device", GUINT_TO_POINTER (device));
  gtk_drag_dest_set (preview, GTK_DEST_DEFAULT_ALL, target, 1, GDK_ACTION_COPY);
  g_signal_connect (preview, "drag_drop", G_CALLBACK (drop_data), GINT_TO_POINTER (kind));
  return preview;
}

} // namespace

void device_status_create ()
{
  // An existing dialog is reused as it stands: its rows are not counted or built again.
  if (deviceD)
    {
      if (gtk_widget_get_mapped (deviceD->shell))
        gdk_window_raise (gtk_widget_get_window (deviceD->shell));
      else
        gtk_widget_show (deviceD->shell);
      return;
    }

  deviceD = g_new0 (DeviceStatusDialog, 1);
  deviceD->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (deviceD->shell), "device_status", "Vesk");
  gtk_window_set_title (GTK_WINDOW (deviceD->shell), _("Device Status"));
  gtk_window_set_resizable (GTK_WINDOW (deviceD->shell), FALSE);
  dialog_registry_add (deviceD->shell);
  session_place_window (deviceD->shell, &device_status_session_info, FALSE);

  // Counted first because the arrays are allocated once at this size. The loop that fills them
  // applies the same is_present test, so its index stays below n.
  int n = 0;
  for (GList *l = device_info_list; l; l = l->next)
    if (static_cast<DeviceInfo *> (l->data)->is_present)
      n++;
  deviceD->num_devices = n;
  // No row carries this id, so the first device_status_update_current finds no old frame to
  // release.
  deviceD->current = guint32 (-1);
  // At least one element is asked for, so that the arrays are real allocations even with no
  // present device. num_devices stays 0 in that case, and no loop reads the spare element.
  deviceD->ids = g_new0 (guint32, gsize (MAX (n, 1)));
  deviceD->frames = g_new0 (GtkWidget *, gsize (MAX (n, 1)));
  deviceD->tools = g_new0 (GtkWidget *, gsize (MAX (n, 1)));
  deviceD->tool_pixmaps = g_new0 (GtkWidget *, gsize (MAX (n, 1)));
  deviceD->colors = g_new0 (GtkWidget *, gsize (MAX (n, 1)));
  deviceD->brushes = g_new0 (GtkWidget *, gsize (MAX (n, 1)));
  deviceD->patterns = g_new0 (GtkWidget *, gsize (MAX (n, 1)));

  deviceD->table = gtk_table_new (guint (MAX (n, 1)), 5, FALSE);
  gtk_container_set_border_width (GTK_CONTAINER (deviceD->table), 3);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (deviceD->shell)->vbox), deviceD->table, TRUE,
                      TRUE, 0);
  // Realizing the table also realizes the shell above it, so the table has a window by the time
  // set_tool_pixmap passes it to the hook as parent.
  gtk_widget_realize (deviceD->table);
  gtk_widget_show (deviceD->table);

  // Counts rows, not list positions: with a present, an absent and a present record in the list,
  // the third one gets row 1.
  int i = 0;
  for (GList *l = device_info_list; l; l = l->next)
    {
      DeviceInfo *info = static_cast<DeviceInfo *> (l->data);
      if (!info->is_present)
        continue;
      const guint row = guint (i);
      // Must be set before device_status_update runs for this device, because the row is found
      // through this id.
      deviceD->ids[i] = info->device;

      GtkWidget *frame = gtk_frame_new (nullptr);
      gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_OUT);
      gtk_table_attach (GTK_TABLE (deviceD->table), frame, 0, 1, row, row + 1,
                        GtkAttachOptions (GTK_FILL | GTK_EXPAND),
                        GtkAttachOptions (GTK_FILL | GTK_EXPAND), 2, 0);
      GtkWidget *label = gtk_label_new (info->name);
      gtk_misc_set_padding (GTK_MISC (label), 2, 0);
      gtk_container_add (GTK_CONTAINER (frame), label);
      gtk_widget_show (label);
      deviceD->frames[i] = frame;

      // A GtkImage has no window of its own. The event box supplies one and carries the tool's
      // tooltip.
      GtkWidget *event_box = gtk_event_box_new ();
      gtk_table_attach (GTK_TABLE (deviceD->table), event_box, 1, 2, row, row + 1,
                        GTK_FILL, GTK_FILL, 2, 2);
      GtkWidget *pixmap = gtk_image_new ();
      deviceD->tool_pixmaps[i] = pixmap;
      // Tool 0 is a starting picture; the update at the end of this pass replaces it unless the
      // device is disabled.
      set_tool_pixmap (pixmap, 0);
      gtk_container_add (GTK_CONTAINER (event_box), pixmap);
      deviceD->tools[i] = event_box;

      GtkWidget *color = gtk_preview_new (GTK_PREVIEW_COLOR);
      gtk_preview_size (GTK_PREVIEW (color), CELL_SIZE, CELL_SIZE);
      // The swatch is both a source and a target of colour drags, and the drag source needs the
      // button events selected here.
      gtk_widget_set_events (color, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK
                                      | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
      g_object_set_data (G_OBJECT (color), "device", GUINT_TO_POINTER (info->device));
      gtk_drag_source_set (color, GDK_BUTTON1_MASK, &vesk_dnd_color_target, 1,
                           GDK_ACTION_COPY);
      vesk_dnd_make_color_source (color, drag_color, nullptr);
      gtk_drag_dest_set (color, GTK_DEST_DEFAULT_ALL, &vesk_dnd_color_target, 1,
                         GDK_ACTION_COPY);
      vesk_dnd_make_color_target (color, drop_color, nullptr);
      gtk_table_attach (GTK_TABLE (deviceD->table), color, 2, 3, row, row + 1, GTK_FILL,
                        GTK_FILL, 2, 2);
      deviceD->colors[i] = color;

      deviceD->brushes[i] = context_preview_cell (GCP_TYPE_BRUSH, &brush_target, info->device);
      gtk_table_attach (GTK_TABLE (deviceD->table), deviceD->brushes[i], 3, 4, row, row + 1,
                        GTK_FILL, GTK_FILL, 2, 2);
      deviceD->patterns[i]
        = context_preview_cell (GCP_TYPE_PATTERN, &pattern_target, info->device);
      gtk_table_attach (GTK_TABLE (deviceD->table), deviceD->patterns[i], 4, 5, row, row + 1,
                        GTK_FILL, GTK_FILL, 2, 2);

      i++;
      // Comes after all six arrays are filled for the row, since the update touches every one of
      // them. It also decides which cells become visible, as most were not shown above.
      device_status_update (info->device);
    }

  ButtonRowItem rows[] = { { N_("Save"), save_callback, nullptr, nullptr },
                           { N_("Close"), close_callback, nullptr, nullptr } };
  make_button_row (deviceD->shell, rows, 2, 1);

  // Has to follow the loop, because the frame to press in is found through the finished ids.
  device_status_update_current ();
  g_signal_connect (deviceD->shell, "destroy", G_CALLBACK (dialog_destroyed), nullptr);
  gtk_widget_show (deviceD->shell);
}

void device_status_update (guint32 device)
{
  // While device_info_apply is setting a context, an update that got past this test could save a
  // half-applied mix of old and new values into the record.
  if (!deviceD || devices_suppress_update)
    return;
  // The current device's latest values are in the tools, palette and active brush and pattern, so
  // they are copied into the record before the row is drawn from it.
  if (device == current_device)
    devices_save_current_info ();

  // The record, which must be of a device that the toolkit lists.
  GList *tmp_list = device_info_list;
  while (tmp_list && static_cast<DeviceInfo *> (tmp_list->data)->device != device)
    tmp_list = tmp_list->next;
  // Records of absent devices have no gdk_device. They count as not found, since the mode is read
  // from the toolkit's device below.
  if (tmp_list && !static_cast<DeviceInfo *> (tmp_list->data)->gdk_device)
    tmp_list = nullptr;
  vesk_return_if_fail (tmp_list != NULL);
  DeviceInfo *info = static_cast<DeviceInfo *> (tmp_list->data);
  GdkDevice *gdk_device = info->gdk_device;

  int i = row_of (device);
  // A missing row comes back as -1, which would pass the upper-bound test. Turning it into
  // num_devices makes that test stop it.
  if (i < 0)
    i = deviceD->num_devices;
  vesk_return_if_fail (i<deviceD->num_devices);

  // A disabled device keeps its row and widgets and is merely hidden, so enabling it again brings
  // the row back through the other branch.
  if (gdk_device_get_mode (gdk_device) == GDK_MODE_DISABLED)
    {
      for (GtkWidget *w : { deviceD->frames[i], deviceD->tool_pixmaps[i], deviceD->tools[i],
                            deviceD->colors[i], deviceD->brushes[i], deviceD->patterns[i] })
        gtk_widget_hide (w);
    }
  else
    {
      gtk_widget_show (deviceD->frames[i]);
      // An index outside the tool table falls back to 0, which keeps the tool_info lookup below
      // within range.
      const int tool = info->tool >= 0 && info->tool < num_tools ? info->tool : 0;
      set_tool_pixmap (deviceD->tool_pixmaps[i], tool);
      gtk_widget_queue_draw (deviceD->tool_pixmaps[i]);
      gtk_widget_show (deviceD->tool_pixmaps[i]);
      gtk_widget_show (deviceD->tools[i]);
      const char *tip = tool_info[tool].tooltip;
      gtk_widget_set_tooltip_text (deviceD->tools[i], tip ? _(tip) : nullptr);

      // Without a stored context only the name and tool are shown, and the function returns before
      // the indicators are refreshed.
      if (info->is_init)
        {
          fill_color_preview (deviceD->colors[i], info->foreground);
          gtk_widget_queue_draw (deviceD->colors[i]);
          gtk_widget_show (deviceD->colors[i]);
          char text[32];
          // Each number is padded to three places, so 255, 0, 7 reads "[255,  0,  7]". The text is
          // always 13 characters, well within the buffer.
          g_snprintf (text, sizeof text, "[%3d,%3d,%3d]", info->foreground[0],
                      info->foreground[1], info->foreground[2]);
          gtk_widget_set_tooltip_text (deviceD->colors[i], text);

          // The name may refer to a brush that is not loaded; the preview is then left as it was.
          VeskBrush *brush = info->brush_name && brush_list
                               ? vesk_brush_list_get_brush (brush_list, info->brush_name)
                               : nullptr;
          if (brush)
            {
              vesk_context_preview_update (VESK_CONTEXT_PREVIEW (deviceD->brushes[i]), brush);
              gtk_widget_show (deviceD->brushes[i]);
            }
          VPattern *pattern = info->pattern_name
                                ? pattern_list_get_pattern (loaded_patterns, info->pattern_name)
                                : nullptr;
          if (pattern)
            {
              vesk_context_preview_update (VESK_CONTEXT_PREVIEW (deviceD->patterns[i]),
                                           pattern);
              gtk_widget_show (deviceD->patterns[i]);
            }
        }
      else
        return;
    }
  refresh_indicators ();
}

void device_status_update_current ()
{
  if (!deviceD)
    return;
  // The old frame is released before the new one is pressed. If both are the same device, the
  // frame therefore still ends up pressed in.
  const int old_row = row_of (deviceD->current);
  if (old_row >= 0)
    gtk_frame_set_shadow_type (GTK_FRAME (deviceD->frames[old_row]), GTK_SHADOW_OUT);
  const int row = row_of (current_device);
  if (row >= 0)
    gtk_frame_set_shadow_type (GTK_FRAME (deviceD->frames[row]), GTK_SHADOW_IN);
  // Stored even when the device has no row; the next call then finds no old row and releases
  // nothing.
  deviceD->current = current_device;
}

void device_status_free ()
{
  // Does not depend on the dialog: the device file is written at exit even if the dialog was never
  // opened.
  if (save_device_status)
    devices_write_rc ();
  if (deviceD)
    {
      // The shell pointer is needed here, so the place is recorded before dialog_destroyed frees
      // the struct that holds it.
      session_record_window (deviceD->shell, &device_status_session_info);
      dialog_destroyed (nullptr, nullptr);
    }
}
