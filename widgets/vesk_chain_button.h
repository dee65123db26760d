#pragma once

// A flat button between two neighbouring inputs (a width and a height, two
// resolutions) that shows whether they are linked: a closed or a broken
// chain, with bracket lines towards the two inputs.  Clicking toggles the
// state; the widget only keeps it, and callers read it when one of the
// linked inputs changes.

#include <gtk/gtk.h>

#define VESK_TYPE_CHAIN_BUTTON            (vesk_chain_button_get_type ())
#define VESK_CHAIN_BUTTON(obj)            (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_CHAIN_BUTTON, VeskChainButton))
#define VESK_CHAIN_BUTTON_CLASS(klass)    (G_TYPE_CHECK_CLASS_CAST ((klass), VESK_TYPE_CHAIN_BUTTON, VeskChainButtonClass))
#define VESK_IS_CHAIN_BUTTON(obj)         (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_CHAIN_BUTTON))
#define VESK_IS_CHAIN_BUTTON_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), VESK_TYPE_CHAIN_BUTTON))

// Where the chain stands beside the linked inputs.  Left and right give a
// column (line, button, line), top and bottom a row.
enum VeskChainSide
{
  SIDE_TOP = 0,
  SIDE_LEFT = 1,
  SIDE_BOTTOM = 2,
  SIDE_RIGHT = 3
};

struct VeskChainButton
{
  GtkTable table;

  VeskChainSide side;
  GtkWidget *button;        // flat button holding the picture
  GtkWidget *first_line;    // bracket above or left of the button
  GtkWidget *second_line;   // bracket below or right of it
  GtkWidget *pixmap;        // the picture inside the button, from realisation on
  GdkPixbuf *broken;        // broken-chain picture of the layout
  GdkPixbuf *chain;         // closed-chain picture of the layout
  gboolean active;          // linked
};

struct VeskChainButtonClass
{
  GtkTableClass parent_class;
};

GType vesk_chain_button_get_type ();

GtkWidget *vesk_chain_button_new (VeskChainSide side);
// Any non-zero value counts as linked.  Emits nothing.
void vesk_chain_button_set_active (VeskChainButton *gcb, gboolean is_active);
gboolean vesk_chain_button_get_active (VeskChainButton *gcb);
