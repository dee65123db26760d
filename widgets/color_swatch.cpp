// The colour swatch.

#include "widgets/color_swatch.h"

#include "config/vesk_check.h"
#include "widgets/color_pixel.h"
#include "widgets/vesk_dnd.h"

// A notebook exists only once open made one, and the table is filled
// whole: the calls on a notebook need no check.
ColorSwatchNotebookHooks color_swatch_notebook_hooks = {};

// Keeps one RGB colour in a record and ties the drawn panel, drag and drop, and a colour notebook
// to it. Panel events reach color_swatch_events, which draws or, after a full click, opens the
// notebook; the notebook answers through color_swatch_notebook_callback. Colours from the program
// or a drop go through color_swatch_take_color. The notebook is made once and then hidden and
// shown again until color_swatch_free, with notebook_active telling which of the two it is.
static void
color_swatch_draw (ColorSwatch *swatch)
{
  GtkWidget *area = swatch->priv->drawing_area;
  GdkGC *gc = swatch->priv->gc;
  // Before the first exposure there is no graphics context, and after the panel is destroyed there
  // is no area. The colour is then merely stored, and a later exposure paints it.
  if (!area || !gc || !gtk_widget_is_drawable (area))
    return;

  GdkColor fg {};
  // GDK reads only the pixel field when it sets a foreground, so the red, green and blue fields
  // can stay zero.
  fg.pixel = get_color_pixel (swatch->color[0], swatch->color[1], swatch->color[2]);
  gdk_gc_set_foreground (gc, &fg);
  gdk_draw_rectangle (area->window, gc, TRUE, 0, 0, area->allocation.width,
                      area->allocation.height);
}

// Takes a colour from outside (the program, a drop): an open notebook
// follows it as its current colour.
static void
color_swatch_take_color (ColorSwatch *swatch, guchar r, guchar g, guchar b)
{
  swatch->color[0] = r;
  swatch->color[1] = g;
  swatch->color[2] = b;
  if (swatch->priv->notebook && swatch->priv->notebook_active)
    color_swatch_notebook_hooks.set_color (swatch->priv->notebook, r, g, b, TRUE);
  color_swatch_draw (swatch);
}

// Only OK changes the swatch. Cancel ignores the reported colour because the swatch still holds
// its own, and both hide the notebook instead of freeing it, so the next click can reuse it.
static void
color_swatch_notebook_callback (int r, int g, int b, ColorResultState state, gpointer client_data)
{
  auto *swatch = static_cast<ColorSwatch *> (client_data);
  switch (state)
    {
    case COLOR_RESULT_OK:
      swatch->color[0] = guchar (r);
      swatch->color[1] = guchar (g);
      swatch->color[2] = guchar (b);
      color_swatch_draw (swatch);
      color_swatch_notebook_hooks.hide (swatch->priv->notebook);
      swatch->priv->notebook_active = FALSE;
      break;
    case COLOR_RESULT_CANCEL:
      color_swatch_notebook_hooks.hide (swatch->priv->notebook);
      swatch->priv->notebook_active = FALSE;
      break;
    // The notebook is opened with wants_updates FALSE; an update would leave the swatch as it is.
    case COLOR_RESULT_UPDATE:
      break;
    }
}

static void
color_swatch_open_notebook (ColorSwatch *swatch)
{
  ColorSwatchPrivate *priv = swatch->priv;
  if (!priv->notebook)
    {
      // None while no colour selector exists: the click then does nothing.
      if (color_swatch_notebook_hooks.open)
        priv->notebook = color_swatch_notebook_hooks.open (swatch->color[0], swatch->color[1],
                                                           swatch->color[2],
                                                           color_swatch_notebook_callback,
                                                           swatch, FALSE);
      // A new notebook is already shown on the right colour, so nothing more is needed. If none
      // was made, the flag stays false and the next click tries again.
      priv->notebook_active = priv->notebook != nullptr;
      return;
    }
  if (!priv->notebook_active)
    {
      color_swatch_notebook_hooks.show (priv->notebook);
      priv->notebook_active = TRUE;
    }
  // This also runs for a notebook that has just been shown again: while hidden it was skipped by
  // color_swatch_take_color and may hold an old colour.
  color_swatch_notebook_hooks.set_color (priv->notebook, swatch->color[0], swatch->color[1],
                                         swatch->color[2], TRUE);
}

static gboolean
color_swatch_events (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  auto *swatch = static_cast<ColorSwatch *> (data);
  ColorSwatchPrivate *priv = swatch->priv;

  switch (event->type)
    {
    case GDK_EXPOSE:
      // The context needs a realized window, which is certain to exist once an exposure arrives.
      if (!priv->gc)
        priv->gc = gdk_gc_new (widget->window);
      color_swatch_draw (swatch);
      break;

    case GDK_BUTTON_PRESS:
      if (event->button.button == 1)
        priv->button_pressed = TRUE;
      break;

    case GDK_BUTTON_RELEASE:
      if (event->button.button == 1 && priv->button_pressed)
        {
          color_swatch_open_notebook (swatch);
          priv->button_pressed = FALSE;
        }
      break;

    // Leaving the panel cancels the click: press, leave, come back and release opens nothing.
    case GDK_LEAVE_NOTIFY:
      priv->button_pressed = FALSE;
      break;

    default:
      break;
    }

  // FALSE lets GTK go on to the specific event signals, on which its drag source handling depends.
  return FALSE;
}

static void
color_swatch_get_color (GtkWidget *, guchar *r, guchar *g, guchar *b, gpointer data)
{
  auto *swatch = static_cast<ColorSwatch *> (data);
  *r = swatch->color[0];
  *g = swatch->color[1];
  *b = swatch->color[2];
}

// A drop takes the same path as color_swatch_set_color, so an open notebook follows it too.
static void
color_swatch_drop_color (GtkWidget *, guchar r, guchar g, guchar b, gpointer data)
{
  color_swatch_take_color (static_cast<ColorSwatch *> (data), r, g, b);
}

ColorSwatch *
color_swatch_new (const guchar *color, int width, int height)
{
  auto *swatch = new ColorSwatch {};
  swatch->priv = new ColorSwatchPrivate {};
  if (color)
    for (int i = 0; i < 3; i++)
      swatch->color[i] = color[i];

  swatch->widget = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (swatch->widget), GTK_SHADOW_IN);

  GtkWidget *area = gtk_drawing_area_new ();
  swatch->priv->drawing_area = area;
  // GObject sets drawing_area to null when the panel goes away, which is what the checks in
  // color_swatch_draw and color_swatch_free rely on. It holds the address of the field, so priv
  // must stay in place until the weak pointer is removed.
  g_object_add_weak_pointer (G_OBJECT (area),
                             reinterpret_cast<gpointer *> (&swatch->priv->drawing_area));
  gtk_widget_set_size_request (area, width, height);
  // The event mask has to be set before the widget is realized.
  gtk_widget_set_events (area, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK
                                 | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK
                                 | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect (area, "event", G_CALLBACK (color_swatch_events), swatch);
  g_object_set_data (G_OBJECT (area), "user_data", swatch);

  gtk_drag_source_set (area, GdkModifierType (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK),
                       &vesk_dnd_color_target, 1,
                       GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
  vesk_dnd_make_color_source (area, color_swatch_get_color, swatch);
  gtk_drag_dest_set (area, GTK_DEST_DEFAULT_ALL, &vesk_dnd_color_target, 1, GDK_ACTION_COPY);
  vesk_dnd_make_color_target (area, color_swatch_drop_color, swatch);

  gtk_container_add (GTK_CONTAINER (swatch->widget), area);
  gtk_widget_show (area);
  return swatch;
}

void
color_swatch_set_color (ColorSwatch *swatch, const guchar *color)
{
  vesk_return_if_fail (swatch != NULL);
  vesk_return_if_fail (color != NULL);

  color_swatch_take_color (swatch, color[0], color[1], color[2]);
}

void
color_swatch_free (ColorSwatch *swatch)
{
  vesk_return_if_fail (swatch != NULL);
  ColorSwatchPrivate *priv = swatch->priv;

  // The notebook goes first, while the record that its callback uses as client data still exists.
  if (priv->notebook)
    {
      color_swatch_notebook_hooks.hide (priv->notebook);
      color_swatch_notebook_hooks.free (priv->notebook);
    }
  if (priv->gc)
    g_object_unref (priv->gc);

  // The panel may outlive the record until its owner destroys it: it must
  // not reach the record any more.
  if (GtkWidget *area = priv->drawing_area)
    {
      // Matching on the data alone removes each handler connected with this swatch, whichever
      // function it calls.
      g_signal_handlers_disconnect_matched (area, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                            swatch);
      g_object_set_data (G_OBJECT (area), "user_data", nullptr);
      // Otherwise destroying the panel later would write null into the deleted priv.
      g_object_remove_weak_pointer (G_OBJECT (area),
                                    reinterpret_cast<gpointer *> (&priv->drawing_area));
    }

  delete priv;
  delete swatch;
}
