// The chain button.

#include "widgets/vesk_chain_button.h"

#include "config/vesk_check.h"

#include <utility>

// The pictures: closed and broken chain, for the row and the column layout.
static const char *chain_hor_xpm[] = {
  "24 9 9 1",
  "  c None",
  ". c #E0E0E0",
  "+ c #C8C8C8",
  "@ c #B0B0B0",
  "# c #989898",
  "$ c #808080",
  "% c #686868",
  "& c #505050",
  "* c #383838",
  "  ........    ........  ",
  " ..      ..  ..      .. ",
  " +       ++++++       + ",
  " @     @@ @  @ @@     @ ",
  "##     ## #### ##     ##",
  " $     $$ $  $ $$     $ ",
  " %       %%%%%%       % ",
  " &&      &&  &&      && ",
  "  ********    ********  "
};

// Has the size of the closed picture, 24 by 9, so toggling does not change the space the button
// asks for.
static const char *broken_hor_xpm[] = {
  "24 9 9 1",
  "  c None",
  ". c #E0E0E0",
  "+ c #C8C8C8",
  "@ c #B0B0B0",
  "# c #989898",
  "$ c #808080",
  "% c #686868",
  "& c #505050",
  "* c #383838",
  "  .......      .......  ",
  " ..     ..    ..     .. ",
  " +       +    +       + ",
  " @       @    @       @ ",
  "##       ##  ##       ##",
  " $       $    $       $ ",
  " %       %    %       % ",
  " &&     &&    &&     && ",
  "  *******      *******  "
};

// The first string gives width, height, number of colours and characters per pixel: 9 wide, 24
// high, 9 colours, 1 character. Colour lines and pixel rows must keep matching it when the picture
// is edited.
static const char *chain_ver_xpm[] = {
  "9 24 9 1",
  "  c None",
  ". c #E0E0E0",
  "+ c #C8C8C8",
  "@ c #B0B0B0",
  "# c #989898",
  "$ c #808080",
  "% c #686868",
  "& c #505050",
  "* c #383838",
  "    #    ",
  " .+@#$%& ",
  "..     &*",
  ".       *",
  ".       *",
  ".       *",
  ".       *",
  ".  @#$  *",
  ".  @#$  *",
  "..+   %&*",
  " .+@#$%& ",
  "  + # %  ",
  "  + # %  ",
  " .+@#$%& ",
  "..+   %&*",
  ".  @#$  *",
  ".  @#$  *",
  ".       *",
  ".       *",
  ".       *",
  ".       *",
  "..     &*",
  " .+@#$%& ",
  "    #    "
};

static const char *broken_ver_xpm[] = {
  "9 24 9 1",
  "  c None",
  ". c #E0E0E0",
  "+ c #C8C8C8",
  "@ c #B0B0B0",
  "# c #989898",
  "$ c #808080",
  "% c #686868",
  "& c #505050",
  "* c #383838",
  "    #    ",
  " .+@#$%& ",
  "..     &*",
  ".       *",
  ".       *",
  ".       *",
  ".       *",
  ".       *",
  "..     &*",
  " .+@#$%& ",
  "    #    ",
  "         ",
  "         ",
  "    #    ",
  " .+@#$%& ",
  "..     &*",
  ".       *",
  ".       *",
  ".       *",
  ".       *",
  ".       *",
  "..     &*",
  " .+@#$%& ",
  "    #    "
};

// Relies on the numbering of VeskChainSide: left (1) and right (3) are odd and give a column, top
// (0) and bottom (2) give a row.
static bool
is_vertical (const VeskChainButton *gcb)
{
  return gcb->side % 2 == 1;
}

// Swaps the picture in the existing image widget. Before the realize handler has made that widget
// there is nothing to swap, and the handler itself starts from the active flag.
static void
show_state (VeskChainButton *gcb)
{
  if (gcb->pixmap)
    gtk_image_set_from_pixbuf (GTK_IMAGE (gcb->pixmap), gcb->active ? gcb->chain : gcb->broken);
}

// The state flips even when nothing can be drawn yet. The signal comes from the inner button, so
// the chain button arrives as data.
static void
vesk_chain_button_clicked_callback (GtkWidget *, gpointer data)
{
  VeskChainButton *gcb = VESK_CHAIN_BUTTON (data);
  gcb->active = !gcb->active;
  if (gtk_widget_get_realized (GTK_WIDGET (gcb)))
    show_state (gcb);
}

// The pictures need a realised parent (in the toolkit this code grew up
// with they were server pixmaps on its window); the button and its picture
// appear with them.
static void
vesk_chain_button_realize_callback (GtkWidget *widget, gpointer)
{
  VeskChainButton *gcb = VESK_CHAIN_BUTTON (widget);
  GtkWidget *parent = gtk_widget_get_parent (widget);
  // The pixmap test makes this a one-time step: a widget that is unrealised and realised again
  // keeps its picture, and the button, which holds a single child, is not given a second one.
  if (!parent || !gtk_widget_get_realized (parent) || gcb->pixmap)
    return;

  const bool vertical = is_vertical (gcb);
  // Both pictures are loaded at once and their references kept until finalize, so a toggle only
  // has to choose between them.
  gcb->chain = gdk_pixbuf_new_from_xpm_data (vertical ? chain_ver_xpm : chain_hor_xpm);
  gcb->broken = gdk_pixbuf_new_from_xpm_data (vertical ? broken_ver_xpm : broken_hor_xpm);
  gcb->pixmap = gtk_image_new_from_pixbuf (gcb->active ? gcb->chain : gcb->broken);
  gtk_container_add (GTK_CONTAINER (gcb->button), gcb->pixmap);
  gtk_widget_show (gcb->pixmap);
  gtk_widget_show (gcb->button);
}

// Each bracket is a 4-pixel stub that points from the middle of its area
// towards the linked input, then a line to the edge that faces the button.
static gboolean
vesk_chain_button_draw_lines (GtkWidget *widget, GdkEventExpose *event, gpointer data)
{
  VeskChainButton *gcb = VESK_CHAIN_BUTTON (data);
  // One handler serves both drawing areas; the widget that was exposed tells which bracket to
  // draw.
  const bool first = widget == gcb->first_line;
  const gint w = widget->allocation.width, h = widget->allocation.height;

  gdk_window_clear (widget->window);

  GdkPoint points[3];
  // The corner of the bracket; the cases below add the stub's end as point 0 and the edge facing
  // the button as point 2.
  points[1] = { w / 2, h / 2 };
  GtkShadowType shadow;
  switch (gcb->side)
    {
    case SIDE_LEFT:
    case SIDE_RIGHT:
      // For SIDE_LEFT, an area of 20 by 40 has its corner at (10,20) and its stub end at (14,20).
      // The first line runs down to (10,39), the second up to (10,0).
      points[0] = { gcb->side == SIDE_LEFT ? w / 2 + 4 : w / 2 - 4, h / 2 };
      points[2] = { w / 2, first ? h - 1 : 0 };
      shadow = GTK_SHADOW_ETCHED_IN;
      break;
    case SIDE_TOP:
    // Sharing this branch gives points and shadow a value for any side; one outside the enum gets
    // the stub of SIDE_BOTTOM.
    case SIDE_BOTTOM:
    default:
      points[0] = { w / 2, gcb->side == SIDE_TOP ? h / 2 + 4 : h / 2 - 4 };
      points[2] = { first ? w - 1 : 0, h / 2 };
      shadow = GTK_SHADOW_ETCHED_OUT;
      break;
    }

  // Drawn in the same direction on both lines, so the etching lies on the
  // same side.
  if (is_vertical (gcb) == first)
    std::swap (points[0], points[2]);

  // After the swap both lines of a column are drawn upwards and both lines of a row from left to
  // right. In the 20 by 40 example the first line goes (10,39), (10,20), (14,20) and the second
  // (14,20), (10,20), (10,0).
  gtk_paint_polygon (widget->style, widget->window, GTK_STATE_NORMAL, shadow, &event->area,
                     widget, "chainbutton", points, 3, FALSE);
  // The area is fully handled, so no further expose handler runs.
  return TRUE;
}

// Generates vesk_chain_button_get_type and the parent class pointer used in finalize. It finds the
// init and class_init functions by name, so they must keep this prefix.
G_DEFINE_TYPE (VeskChainButton, vesk_chain_button, GTK_TYPE_TABLE)

static void
vesk_chain_button_finalize (GObject *object)
{
  VeskChainButton *gcb = VESK_CHAIN_BUTTON (object);
  // The pictures exist only if the realize handler got as far as loading them.
  if (gcb->chain)
    g_object_unref (gcb->chain);
  if (gcb->broken)
    g_object_unref (gcb->broken);
  // Comes last, because the parent's finalize ends the life of the instance.
  G_OBJECT_CLASS (vesk_chain_button_parent_class)->finalize (object);
}

static void
vesk_chain_button_class_init (VeskChainButtonClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = vesk_chain_button_finalize;
}

// Creates the children and connects them, but does not place them: the layout depends on the side,
// which vesk_chain_button_new sets only afterwards.
static void
vesk_chain_button_init (VeskChainButton *gcb)
{
  gcb->side = SIDE_TOP;
  gcb->active = FALSE;
  gcb->pixmap = nullptr;
  gcb->chain = nullptr;
  gcb->broken = nullptr;
  gcb->button = gtk_button_new ();
  gcb->first_line = gtk_drawing_area_new ();
  gcb->second_line = gtk_drawing_area_new ();

  g_signal_connect (gcb->button, "clicked", G_CALLBACK (vesk_chain_button_clicked_callback), gcb);
  g_signal_connect (gcb, "realize", G_CALLBACK (vesk_chain_button_realize_callback), nullptr);
  g_signal_connect (gcb->first_line, "expose_event", G_CALLBACK (vesk_chain_button_draw_lines),
                    gcb);
  g_signal_connect (gcb->second_line, "expose_event", G_CALLBACK (vesk_chain_button_draw_lines),
                    gcb);
}

// Stores the side before laying out, since is_vertical reads it. The button sits in the middle
// cell and shrinks to its picture, while the two lines expand into the remaining space.
GtkWidget *
vesk_chain_button_new (VeskChainSide side)
{
  VeskChainButton *gcb = VESK_CHAIN_BUTTON (g_object_new (VESK_TYPE_CHAIN_BUTTON, nullptr));
  GtkTable *table = GTK_TABLE (gcb);
  gcb->side = side;

  if (is_vertical (gcb))
    {
      // The size is given as rows, then columns, but cells as left, right, top, bottom: 0, 1, 1, 2
      // is the middle row of the only column.
      gtk_table_resize (table, 3, 1);
      gtk_table_attach (table, gcb->button, 0, 1, 1, 2, GTK_SHRINK, GTK_SHRINK, 0, 0);
      gtk_table_attach_defaults (table, gcb->first_line, 0, 1, 0, 1);
      gtk_table_attach_defaults (table, gcb->second_line, 0, 1, 2, 3);
    }
  else
    {
      gtk_table_resize (table, 1, 3);
      gtk_table_attach (table, gcb->button, 1, 2, 0, 1, GTK_SHRINK, GTK_SHRINK, 0, 0);
      gtk_table_attach_defaults (table, gcb->first_line, 0, 1, 0, 1);
      gtk_table_attach_defaults (table, gcb->second_line, 2, 3, 0, 1);
    }
  // Only the lines are shown here; the button waits for the realize handler, and the chain button
  // itself is left for the caller to show.
  gtk_widget_show (gcb->first_line);
  gtk_widget_show (gcb->second_line);
  gtk_button_set_relief (GTK_BUTTON (gcb->button), GTK_RELIEF_NONE);

  return GTK_WIDGET (gcb);
}

void
vesk_chain_button_set_active (VeskChainButton *gcb, gboolean is_active)
{
  vesk_return_if_fail (VESK_IS_CHAIN_BUTTON (gcb));

  // Reduced to 0 or 1 to compare with the stored flag; otherwise setting 5 on a linked button
  // would look like a change.
  is_active = is_active != FALSE;
  if (gcb->active != is_active)
    {
      gcb->active = is_active;
      // Before realisation the flag alone is enough, as the first picture is chosen from it.
      if (gtk_widget_get_realized (GTK_WIDGET (gcb)))
        show_state (gcb);
    }
}

gboolean
vesk_chain_button_get_active (VeskChainButton *gcb)
{
  vesk_return_val_if_fail (VESK_IS_CHAIN_BUTTON (gcb), FALSE);
  return gcb->active;
}
