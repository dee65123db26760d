// The layer selector popup (Alt+Tab, Control+Tab on an image window).

#include "dialogs/layer_select.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "dialogs/render_preview.h"
#include "display/vdisplay.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/temp_buf.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

// Runs a single popup that is built once and then hidden and shown again. layer_select_init points
// it at an image, steps the chosen layer and grabs the keyboard; further Tab presses step again,
// and letting go of the modifiers or pressing a mouse button ends it. Stepping only changes
// current_layer and sets dirty, while the picture and the name are produced at the next expose.
// The image's active layer changes in layer_select_end, not before.
LayerSelect *layer_select = nullptr;

// Modifiers still held, as seen by the popup's key releases.
static gboolean control_held = FALSE, alt_held = FALSE;
// The Tab key is down: its auto-repeated presses do not step.
static gboolean tab_down = FALSE;

static void layer_select_set_image (LayerSelect *ls, VeskImage *image)
{
  ls->image = image;
  ls->current_layer = vesk_image_get_active_layer (image);
  ls->dirty = TRUE;
  const int iw = std::max (image->width, 1), ih = std::max (image->height, 1);
  // The longer side is scaled to preview_size: a 256 x 128 image with a preview_size of 64 has
  // ratio 0.25 and a 64 x 32 picture. With previews off the ratio and both sides are 0.
  ls->ratio = double (preview_size) / std::max (iw, ih);
  // A thin image still gets a picture of one row or column.
  int width = int (ls->ratio * iw), height = int (ls->ratio * ih);
  if (preview_size)
    {
      width = std::max (width, 1);
      height = std::max (height, 1);
    }
  // A new size makes the old pixmap unusable, and layer_select_render allocates the next one. The
  // preview widget does not exist yet when layer_select_build calls this.
  if (width != ls->width || height != ls->height)
    {
      ls->width = width;
      ls->height = height;
      if (ls->preview)
        gtk_widget_set_size_request (ls->preview, width, height);
      if (ls->layer_pixmap)
        g_object_unref (ls->layer_pixmap);
      ls->layer_pixmap = nullptr;
    }
}

static void layer_select_advance (LayerSelect *ls, int move)
{
  if (vesk_image_floating_sel (ls->image))
    return;
  GSList *stack = ls->image->layer_history;
  const int count = g_slist_length (stack);
  if (count == 0)
    return;
  // A layer that is not in the history counts as index 0. The step wraps at both ends: of 3
  // layers, +1 from index 2 gives 0, and -1 from index 0 gives (0 + 2) % 3 = 2. Any move other
  // than 1 steps back.
  int index = std::max (g_slist_index (stack, ls->current_layer), 0);
  index = move == 1 ? (index + 1) % count : (index + count - 1) % count;
  ls->current_layer = VESK_LAYER (g_slist_nth_data (stack, index));
}

static void layer_select_render (LayerSelect *ls)
{
  VeskLayer *layer = ls->current_layer;
  if (!layer || !ls->preview->window || ls->width < 1 || ls->height < 1)
    return;
  if (!ls->layer_pixmap)
    ls->layer_pixmap = gdk_pixmap_new (ls->preview->window, ls->width, ls->height, -1);
  if (layer_is_floating_sel (layer))
    {
      render_fs_preview (ls->preview, ls->layer_pixmap);
      return;
    }
  // The width was derived from preview_size, so a larger one means the setting has shrunk since
  // and the scratch preview may no longer match.
  if (!ls->scratch_preview || ls->width > preview_size + 4)
    return;
  VeskDrawable *d = &layer->drawable;
  const int w = std::max (int (ls->ratio * d->width), 1);
  const int h = std::max (int (ls->ratio * d->height), 1);
  TempBuf *buf = layer_preview (layer, w, h);
  if (!buf)
    return;
  // The layer's place inside the image's picture, at the same ratio: an offset of 40 at 0.25
  // becomes 10.
  buf->x = int (ls->ratio * d->offset_x);
  buf->y = int (ls->ratio * d->offset_y);
  render_preview (buf, ls->scratch_preview, ls->width, ls->height, -1);
  gtk_preview_put (GTK_PREVIEW (ls->scratch_preview), ls->layer_pixmap,
                   ls->preview->style->black_gc, 0, 0, 0, 0, ls->width, ls->height);
  gdk_flush ();
}

static gboolean preview_events (GtkWidget *widget, GdkEvent *event, gpointer)
{
  LayerSelect *ls = layer_select;
  if (!ls || event->type != GDK_EXPOSE)
    return FALSE;
  // Several steps between two exposes cost one rendering. The name is updated here as well, even
  // when previews are off, and an expose that finds dirty unset just copies the pixmap again.
  if (ls->dirty)
    {
      if (preview_size)
        layer_select_render (ls);
      if (ls->current_layer)
        gtk_label_set_text (GTK_LABEL (ls->label), layer_is_floating_sel (ls->current_layer)
                                                     ? _("Floating Selection")
                                                     : layer_get_name (ls->current_layer));
      ls->dirty = FALSE;
    }
  if (preview_size && ls->layer_pixmap)
    gdk_draw_drawable (widget->window, widget->style->black_gc, ls->layer_pixmap, 0, 0, 0, 0,
                       ls->width, ls->height);
  return FALSE;
}

static gboolean layer_select_events (GtkWidget *, GdkEvent *event, gpointer)
{
  LayerSelect *ls = layer_select;
  if (!ls)
    return FALSE;
  switch (event->type)
    {
    case GDK_KEY_PRESS:
      {
        const guint key = event->key.keyval;
        const guint state = event->key.state;
        if (key == GDK_Tab || key == GDK_ISO_Left_Tab)
          {
            // Only the first press of a held Tab steps. Alt is tested first, so with both
            // modifiers down the step goes forward.
            if (!tab_down)
              {
                if (state & GDK_MOD1_MASK)
                  layer_select_advance (ls, 1);
                else if (state & GDK_CONTROL_MASK)
                  layer_select_advance (ls, -1);
              }
            tab_down = TRUE;
            ls->dirty = TRUE;
            gtk_widget_queue_draw (ls->preview);
          }
        else if (key == GDK_Control_L || key == GDK_Control_R)
          control_held = TRUE;
        else if (key == GDK_Alt_L || key == GDK_Alt_R || key == GDK_Meta_L || key == GDK_Meta_R)
          alt_held = TRUE;
        return TRUE;
      }
    case GDK_BUTTON_PRESS:
      layer_select_end (ls, event->button.time);
      return FALSE;
    case GDK_KEY_RELEASE:
      {
        const guint key = event->key.keyval;
        if (key == GDK_Tab || key == GDK_ISO_Left_Tab)
          tab_down = FALSE;
        if (key == GDK_Control_L || key == GDK_Control_R)
          control_held = FALSE;
        if (key == GDK_Alt_L || key == GDK_Alt_R || key == GDK_Meta_L || key == GDK_Meta_R)
          alt_held = FALSE;
        // The popup stays while either modifier is down. After Alt+Tab, pressing Control and then
        // releasing Alt keeps it open; releasing Control as well ends it and activates the shown
        // layer.
        if (!control_held && !alt_held)
          layer_select_end (ls, event->key.time);
        return TRUE;
      }
    default:
      return FALSE;
    }
}

static void layer_select_build (VeskImage *image, int move)
{
  LayerSelect *ls = g_new0 (LayerSelect, 1);
  layer_select = ls;
  // The image comes first because it determines the picture size that the drawing area requests
  // below.
  layer_select_set_image (ls, image);
  layer_select_advance (ls, move);
  if (preview_size)
    {
      ls->scratch_preview = gtk_preview_new (GTK_PREVIEW_COLOR);
      // The scratch preview is never put into a container, so this reference is what keeps it
      // alive.
      g_object_ref_sink (ls->scratch_preview);
      gtk_preview_size (GTK_PREVIEW (ls->scratch_preview), preview_size, preview_size);
    }

  ls->shell = gtk_window_new (GTK_WINDOW_POPUP);
  gtk_window_set_wmclass (GTK_WINDOW (ls->shell), "layer_select", "Vesk");
  gtk_window_set_title (GTK_WINDOW (ls->shell), _("Layer Select"));
  gtk_window_set_position (GTK_WINDOW (ls->shell), GTK_WIN_POS_MOUSE);
  gtk_widget_add_events (ls->shell,
                         GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect (ls->shell, "event", G_CALLBACK (layer_select_events), nullptr);

  GtkWidget *outer = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (outer), GTK_SHADOW_OUT);
  gtk_container_add (GTK_CONTAINER (ls->shell), outer);
  GtkWidget *inner = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (inner), GTK_SHADOW_IN);
  gtk_container_add (GTK_CONTAINER (outer), inner);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 1);
  gtk_container_add (GTK_CONTAINER (inner), hbox);

  GtkWidget *alignment = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start (GTK_BOX (hbox), alignment, FALSE, FALSE, 0);
  ls->preview = gtk_drawing_area_new ();
  gtk_widget_set_size_request (ls->preview, ls->width, ls->height);
  gtk_widget_set_events (ls->preview, GDK_EXPOSURE_MASK | GDK_ENTER_NOTIFY_MASK);
  g_signal_connect (ls->preview, "event", G_CALLBACK (preview_events), nullptr);
  gtk_container_add (GTK_CONTAINER (alignment), ls->preview);

  ls->label = gtk_label_new (_("Layer"));
  gtk_box_pack_start (GTK_BOX (hbox), ls->label, FALSE, FALSE, 2);
  gtk_widget_show_all (ls->shell);
}

void layer_select_init (VeskImage *image, int move, guint32 time)
{
  vesk_return_if_fail (image != nullptr);
  if (!layer_select)
    layer_select_build (image, move);
  else
    {
      layer_select_set_image (layer_select, image);
      layer_select_advance (layer_select, move);
      // Showing a hidden popup brings its own expose; one that is already visible has to be asked
      // to redraw.
      if (!GTK_WIDGET_VISIBLE (layer_select->shell))
        gtk_widget_show (layer_select->shell);
      else
        gtk_widget_queue_draw (layer_select->preview);
    }

  // The popup opens from a Tab press with the modifier held; the server's
  // auto-repeat is left alone, repeated Tabs are ignored instead.
  tab_down = TRUE;
  // The modifier went down before the popup had the keyboard, so its press was not seen here. The
  // one implied by move is taken as held, and the pointer query adds the other if it is down too.
  // Without this the first key release would end the selection.
  GdkModifierType mods = GdkModifierType (0);
  gdk_window_get_pointer (nullptr, nullptr, nullptr, &mods);
  control_held = move != 1 || (mods & GDK_CONTROL_MASK);
  alt_held = move == 1 || (mods & GDK_MOD1_MASK);
  // The grab needs the shell's window, so it follows the showing. If it fails the popup closes at
  // once, yet the step already taken still becomes the active layer.
  const GdkGrabStatus status = gdk_keyboard_grab (layer_select->shell->window, FALSE, time);
  if (status != GDK_GRAB_SUCCESS)
    layer_select_end (layer_select, time);
}

void layer_select_end (LayerSelect *ls, guint32 time)
{
  vesk_return_if_fail (ls != nullptr);
  gdk_display_keyboard_ungrab (gtk_widget_get_display (ls->shell), time);
  gtk_widget_hide (ls->shell);
  // The release of Tab may come after the popup has let go of the keyboard, so the flag is cleared
  // here.
  tab_down = FALSE;
  if (ls->image && ls->current_layer
      && ls->current_layer != vesk_image_get_active_layer (ls->image))
    {
      vesk_image_set_active_layer (ls->image, ls->current_layer);
      vdisplays_flush ();
    }
}

void layer_select_update_preview_size ()
{
  LayerSelect *ls = layer_select;
  if (!ls)
    return;
  if (!ls->scratch_preview && preview_size)
    {
      ls->scratch_preview = gtk_preview_new (GTK_PREVIEW_COLOR);
      g_object_ref_sink (ls->scratch_preview);
    }
  if (ls->scratch_preview)
    gtk_preview_size (GTK_PREVIEW (ls->scratch_preview), preview_size, preview_size);
  if (ls->image)
    {
      // layer_select_set_image resets the choice to the active layer, so the layer being shown is
      // saved and put back.
      VeskLayer *shown = ls->current_layer;
      layer_select_set_image (ls, ls->image);
      ls->current_layer = shown;
    }
  if (GTK_WIDGET_VISIBLE (ls->shell))
    {
      ls->dirty = TRUE;
      gtk_widget_queue_draw (ls->preview);
    }
}
