// The indexed colour palette dialog.

#include "dialogs/colormap_dialog.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "display/image_render.h"
#include "model/image_enums.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"
#include "widgets/button_row.h"

#include <gdk/gdkkeysyms.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Shows one indexed image's colormap as a grid of colour cells and lets the user pick, edit and
// append entries. The image menu, rebuilt from the context set, settles which image is shown
// through ipal_set_image; ipal_draw then computes the grid and stores columns, rows and cell_size,
// which single-cell drawing and click handling reuse. Edits write straight into the image's cmap
// and announce the change, and ipal_colormap_changed does the repainting. The selection is shared
// by the grid, both entries and the colour selector, and has to lie below num_cols whenever a
// colour is read.
enum { SELECTED, LAST_SIGNAL };
guint colormap_dialog_signals[LAST_SIGNAL] = { 0 };

constexpr int PALETTE_MIN_HEIGHT = 60;

void ipal_refresh_image_menu (VeskColormapDialog *ipal);
void ipal_set_image (VeskColormapDialog *ipal, VeskImage *vimage);
void ipal_draw (VeskColormapDialog *ipal);
void ipal_clear (VeskColormapDialog *ipal);

// The two greys of the transparency checks in use.
void check_greys (guchar *dark, guchar *light)
{
  // Each pair is dark then light, indexed by transparency_type; equal values give a plain area
  // without visible checks.
  static constexpr guchar pairs[6][2] = {
    { 204, 255 }, { 102, 153 }, { 0, 51 }, { 255, 255 }, { 127, 127 }, { 0, 0 },
  };
  // The first byte of each blend table is used only when both tables exist, so the two greys come
  // from the same source.
  if (blend_dark_check && blend_light_check)
    {
      *dark = blend_dark_check[0];
      *light = blend_light_check[0];
      return;
    }
  // An out-of-range type falls back to pair 1, greys 102 and 153, instead of indexing past the
  // table.
  int type = transparency_type >= 0 && transparency_type < 6 ? transparency_type : 1;
  *dark = pairs[type][0];
  *light = pairs[type][1];
}

// Paints one grey pixel of a pattern of 4-pixel squares. Bit 2 of a coordinate flips every four
// pixels, so at (5, 2) the bits are 4 and 0, they differ, and with light_when_equal TRUE the pixel
// is dark. ipal_draw passes TRUE and ipal_clear FALSE, which makes their patterns opposite in
// phase.
void put_check (guchar *p, int x, int y, gboolean light_when_equal, guchar dark, guchar light)
{
  gboolean equal = (x & 4) == (y & 4);
  guchar v = (equal == light_when_equal) ? light : dark;
  p[0] = p[1] = p[2] = v;
}

// Gives 0 without an image, so a test such as index < num_cols (ipal) also rules out a missing
// image.
int num_cols (const VeskColormapDialog *ipal)
{
  return ipal->image ? ipal->image->num_cols : 0;
}

// Points into the image's own cmap, three bytes per entry: index 2 starts at byte 6. Nothing is
// checked here, so the caller must have an image and an index below num_cols.
const guchar *entry_color (const VeskColormapDialog *ipal, int index)
{
  return ipal->image->cmap + index * 3;
}

// Repaints one cell with the layout of the last ipal_draw, without computing the grid again. Call
// it after selected_index has been updated, since that decides whether the cell gets a border.
void ipal_draw_cell (VeskColormapDialog *ipal, int index)
{
  vesk_return_if_fail (ipal->image != NULL);
  vesk_return_if_fail (index >= 0 && index < num_cols (ipal));
  int c = ipal->cell_size;
  // Before the first ipal_draw there is no layout; returning here also avoids a modulo by zero
  // columns.
  if (ipal->columns <= 0 || c <= 0)
    return;
  int x0 = (index % ipal->columns) * c;
  int y0 = (index / ipal->columns) * c;
  const guchar *col = entry_color (ipal, index);
  gboolean selected = index == ipal->selected_index;

  std::vector<guchar> row (gsize (c) * 3);
  for (int r = 0; r < c; r++)
    {
      for (int k = 0; k < c; k++)
        {
          guchar *p = row.data () + k * 3;
          // The outermost pixels of the selected cell alternate between black and white, so the
          // border stands out on dark and light colours alike. Pixel (0, 0) has an even sum and is
          // black, its neighbour is white.
          if (selected && (r == 0 || r == c - 1 || k == 0 || k == c - 1))
            p[0] = p[1] = p[2] = ((k + r) & 1) ? 255 : 0;
          else
            p[0] = col[0], p[1] = col[1], p[2] = col[2];
        }
      gtk_preview_draw_row (GTK_PREVIEW (ipal->palette_preview), row.data (), x0, y0 + r, c);
    }
  gtk_widget_queue_draw_area (ipal->palette_preview, x0, y0, c, c);
}

// The room the frame offers its preview.
void palette_room (VeskColormapDialog *ipal, int *width, int *height)
{
  // Border width and style thickness are taken off both sides. Before the box has a real
  // allocation the result can be zero or negative, which ipal_grid_layout treats as no area.
  GtkWidget *frame = ipal->palette_frame;
  int inset = 2 * int (gtk_container_get_border_width (GTK_CONTAINER (frame)));
  *width = ipal->palette_box->allocation.width - inset - 2 * frame->style->xthickness;
  *height = ipal->palette_box->allocation.height - inset - 2 * frame->style->ythickness;
}

// Rebuilds the whole grid: limits the selection, fits the cells to the available room, resizes the
// preview and paints it row by row. It needs an image; an empty colormap is shown as checks
// through ipal_clear, leaving the stored layout as it was.
void ipal_draw (VeskColormapDialog *ipal)
{
  vesk_return_if_fail (ipal != NULL);
  vesk_return_if_fail (ipal->image != NULL);

  int n = num_cols (ipal);
  if (n <= 0)
    {
      ipal_clear (ipal);
      return;
    }
  // A colormap that shrank under the selection keeps its last entry selected.
  if (ipal->selected_index >= n)
    ipal->selected_index = n - 1;

  int width, height;
  palette_room (ipal, &width, &height);
  int columns, rows, c;
  ipal_grid_layout (width, height, n, &columns, &rows, &c);
  // These three fields must match what is painted, because ipal_area_events turns pixels back into
  // indices with them.
  ipal->columns = columns;
  ipal->rows = rows;
  ipal->cell_size = c;
  int pw = columns * c, ph = rows * c;
  // The preview takes the exact size of the grid, so no partial cells appear at its right or
  // bottom edge. The size has to be set before the rows are drawn.
  gtk_preview_size (GTK_PREVIEW (ipal->palette_preview), pw, ph);

  guchar dark, light;
  check_greys (&dark, &light);
  std::vector<guchar> row (gsize (pw) * 3);
  for (int i = 0; i < rows; i++)
    for (int r = 0; r < c; r++)
      {
        int y = i * c + r;
        for (int x = 0; x < pw; x++)
          {
            // Cells run left to right, then down. With 15 columns of 13 pixels, x = 27 in grid row
            // 1 gives 15 + 2 = 17.
            int index = i * columns + x / c;
            guchar *p = row.data () + x * 3;
            // The last grid row may have cells beyond the final colour; they get checks so that
            // they don't look like entries.
            if (index < n)
              {
                const guchar *col = entry_color (ipal, index);
                p[0] = col[0], p[1] = col[1], p[2] = col[2];
              }
            else
              put_check (p, x, y, TRUE, dark, light);
          }
        gtk_preview_draw_row (GTK_PREVIEW (ipal->palette_preview), row.data (), 0, y, pw);
      }
  // Drawn after the plain cells, which would otherwise cover the selection border.
  ipal_draw_cell (ipal, ipal->selected_index);
  gtk_widget_queue_draw (ipal->palette_preview);
}

// Fills the preview with checks at its current allocated size, at least one pixel each way. It
// reads no image, so it also serves when none is shown.
void ipal_clear (VeskColormapDialog *ipal)
{
  GtkWidget *preview = ipal->palette_preview;
  int width = std::max (preview->allocation.width, 1);
  int height = std::max (preview->allocation.height, 1);
  gtk_preview_size (GTK_PREVIEW (preview), width, height);
  guchar dark, light;
  check_greys (&dark, &light);
  std::vector<guchar> row (gsize (width) * 3);
  for (int y = 0; y < height; y++)
    {
      for (int x = 0; x < width; x++)
        put_check (row.data () + x * 3, x, y, FALSE, dark, light);
      gtk_preview_draw_row (GTK_PREVIEW (preview), row.data (), 0, y, width);
    }
  gtk_widget_queue_draw (preview);
}

// Copies the selection and its colour into the two entries, or empties and disables them when
// there is no entry to show. Setting the text does not emit "activate", so the entry callbacks can
// call this without recursing.
void ipal_show_entries (VeskColormapDialog *ipal)
{
  if (!ipal->image || num_cols (ipal) <= 0)
    {
      gtk_entry_set_text (GTK_ENTRY (ipal->index_field), "");
      gtk_entry_set_text (GTK_ENTRY (ipal->hex_field), "");
      gtk_widget_set_sensitive (ipal->index_field, FALSE);
      gtk_widget_set_sensitive (ipal->hex_field, FALSE);
      return;
    }
  char text[16];
  std::snprintf (text, sizeof text, "%d", ipal->selected_index);
  gtk_entry_set_text (GTK_ENTRY (ipal->index_field), text);
  const guchar *col = entry_color (ipal, ipal->selected_index);
  std::snprintf (text, sizeof text, "#%02x%02x%02x", col[0], col[1], col[2]);
  gtk_entry_set_text (GTK_ENTRY (ipal->hex_field), text);
  gtk_widget_set_sensitive (ipal->index_field, TRUE);
  gtk_widget_set_sensitive (ipal->hex_field, TRUE);
}

// Moves the selection and repaints just the two cells concerned. The index must be valid, which
// both callers check first. It does not emit "selected"; of the two callers, only a click with
// button 1 does that.
void ipal_select_index (VeskColormapDialog *ipal, int index)
{
  if (index == ipal->selected_index)
    return;
  int previous = ipal->selected_index;
  // Stored before the redraws so that the previous cell loses its border and the new one gains it.
  ipal->selected_index = index;
  if (previous < num_cols (ipal))
    ipal_draw_cell (ipal, previous);
  ipal_draw_cell (ipal, index);
  ipal_show_entries (ipal);
}

// A colormap holds at most 256 entries, so adding is possible up to a count of 255. This is the
// menu-side counterpart of the check in ipal_add_callback.
void ipal_update_add_sensitivity (VeskColormapDialog *ipal)
{
  gtk_widget_set_sensitive (ipal->add_menu_item, ipal->image && num_cols (ipal) <= 255);
}

void ipal_select_callback (int r, int g, int b, ColorResultState state, gpointer data)
{
  auto *ipal = static_cast<VeskColormapDialog *> (data);
  vesk_return_if_fail (ipal->image != NULL);
  vesk_return_if_fail (ipal->color_select != NULL);
  switch (state)
    {
    case COLOR_RESULT_OK:
      // The selection is read when the answer arrives, not when the selector opened, so the colour
      // goes to the entry selected at that moment.
      if (ipal->selected_index < num_cols (ipal))
        {
          guchar *col = ipal->image->cmap + ipal->selected_index * 3;
          col[0] = guchar (r);
          col[1] = guchar (g);
          col[2] = guchar (b);
          vesk_image_colormap_changed (ipal->image, ipal->selected_index);
        }
      break;
    case COLOR_RESULT_CANCEL:
      color_select_hide (ipal->color_select);
      break;
    // The selector is created with wants_updates FALSE, so live updates have no effect here.
    case COLOR_RESULT_UPDATE:
      break;
    }
}

// Opens the colour selector on the selected entry. The first use creates it and later uses show
// the same one again; it is hidden when the dialog has no image left and freed in dispose.
void ipal_edit_entry (VeskColormapDialog *ipal)
{
  if (!ipal->image || ipal->selected_index >= num_cols (ipal))
    return;
  const guchar *col = entry_color (ipal, ipal->selected_index);
  if (!ipal->color_select)
    ipal->color_select = color_select_new (col[0], col[1], col[2], ipal_select_callback, ipal,
                                           FALSE);
  else
    {
      color_select_show (ipal->color_select);
      // Passing TRUE replaces the current colour as well as the old one, so nothing remains from
      // the entry edited before.
      color_select_set_color (ipal->color_select, col[0], col[1], col[2], TRUE);
    }
}

// Turns a press on the preview into an index. Buttons 1 to 3 all select the cell; button 1 also
// emits "selected", and button 3 opens the colour selector.
gboolean ipal_area_events (GtkWidget *, GdkEventButton *event, gpointer data)
{
  auto *ipal = static_cast<VeskColormapDialog *> (data);
  vesk_return_val_if_fail (ipal != NULL, FALSE);
  vesk_return_val_if_fail (ipal->image != NULL, FALSE);
  // Double and triple clicks arrive as event types of their own besides the plain presses, so each
  // press is handled once.
  if (event->type != GDK_BUTTON_PRESS || event->button < 1 || event->button > 3)
    return FALSE;
  int c = ipal->cell_size;
  int x = int (event->x), y = int (event->y);
  // A zero cell size would divide by zero below, and points outside the grid belong to no cell.
  if (c <= 0 || x < 0 || y < 0 || y >= ipal->rows * c || x >= ipal->columns * c)
    return FALSE;
  // With cells of 13 pixels and 15 columns, a press at (40, 30) gives row 2, column 3 and index
  // 33.
  int index = (y / c) * ipal->columns + x / c;
  // The checked cells after the last colour are inside the grid but have no entry.
  if (index >= num_cols (ipal))
    return FALSE;

  ipal_select_index (ipal, index);
  if (event->button == 1)
    vesk_colormap_dialog_selected (ipal);
  else if (event->button == 3)
    ipal_edit_entry (ipal);
  return FALSE;
}

void index_entry_change_cb (GtkWidget *, gpointer data)
{
  auto *ipal = static_cast<VeskColormapDialog *> (data);
  vesk_return_if_fail (ipal->image != NULL);
  int index = 0;
  // Text that is not a number, or a number outside the colormap, changes nothing; the call below
  // then puts the current index back in the field.
  if (std::sscanf (gtk_entry_get_text (GTK_ENTRY (ipal->index_field)), "%d", &index) == 1
      && index >= 0 && index < num_cols (ipal))
    ipal_select_index (ipal, index);
  ipal_show_entries (ipal);
}

void hex_entry_change_cb (GtkWidget *, gpointer data)
{
  auto *ipal = static_cast<VeskColormapDialog *> (data);
  vesk_return_if_fail (ipal->image != NULL);
  unsigned int hex = 0;
  // The leading # is required. Input that does not parse leaves the colour alone, and the field is
  // rewritten from the colormap.
  if (std::sscanf (gtk_entry_get_text (GTK_ENTRY (ipal->hex_field)), "#%x", &hex) == 1
      && ipal->selected_index < num_cols (ipal))
    {
      guchar *col = ipal->image->cmap + ipal->selected_index * 3;
      // The number is split from the top byte down: #ff8000 gives red 255, green 128 and blue 0.
      col[0] = guchar ((hex >> 16) & 0xff);
      col[1] = guchar ((hex >> 8) & 0xff);
      col[2] = guchar (hex & 0xff);
      // The cell is not repainted here; that is left to ipal_colormap_changed.
      vesk_image_colormap_changed (ipal->image, ipal->selected_index);
    }
  ipal_show_entries (ipal);
}

// Appends a copy of the selected entry to the colormap. The cmap is written in place and not
// enlarged, so it must already have room for the new entry.
void ipal_add_callback (GtkWidget *, gpointer data)
{
  auto *ipal = static_cast<VeskColormapDialog *> (data);
  vesk_return_if_fail (ipal->image != NULL);
  vesk_return_if_fail (ipal->image->num_cols < 256);
  guchar *cmap = ipal->image->cmap;
  int n = ipal->image->num_cols;
  // With 16 colours and entry 5 selected, bytes 15 to 17 are copied to 48 to 50. A selection
  // outside the colormap falls back to entry 0.
  int from = ipal->selected_index < n ? ipal->selected_index : 0;
  for (int i = 0; i < 3; i++)
    cmap[n * 3 + i] = cmap[from * 3 + i];
  // The count goes up before the change is announced, so that handlers lay out the grid with the
  // new entry. The index -1 stands for the whole colormap.
  ipal->image->num_cols++;
  vesk_image_colormap_changed (ipal->image, -1);
}

void ipal_edit_callback (GtkWidget *, gpointer data)
{
  ipal_edit_entry (static_cast<VeskColormapDialog *> (data));
}

void ipal_close_callback (GtkWidget *, gpointer data)
{
  gtk_widget_hide (GTK_WIDGET (data));
}

// Returning TRUE stops GTK from destroying the window, so closing it keeps the dialog and its
// state for the next showing.
gboolean ipal_delete (GtkWidget *widget, GdkEvent *, gpointer)
{
  gtk_widget_hide (widget);
  return TRUE;
}

// Handles colormap changes of the images in the context. A negative index redraws the whole grid,
// since the number of entries may differ; a valid index repaints one cell, and the entries only if
// that cell is selected.
void ipal_colormap_changed (VeskImage *vimage, int index, gpointer data)
{
  auto *ipal = static_cast<VeskColormapDialog *> (data);
  // A change on another image, or a shown image that is not indexed, can mean that the list of
  // indexed images is out of date, so the menu is rebuilt and picks the image again.
  if (vimage != ipal->image || vesk_image_base_type (vimage) != INDEXED)
    {
      ipal_refresh_image_menu (ipal);
      return;
    }
  if (index < 0)
    {
      // Must come before ipal_show_entries, because ipal_draw brings the selection back into range
      // after a shrink and the entries read the colour at that index.
      ipal_draw (ipal);
      gtk_widget_queue_resize (GTK_WIDGET (ipal));
      ipal_show_entries (ipal);
    }
  else if (index < num_cols (ipal))
    {
      ipal_draw_cell (ipal, index);
      if (index == ipal->selected_index)
        ipal_show_entries (ipal);
    }
  ipal_update_add_sensitivity (ipal);
}

void ipal_image_rename_handler (VeskImage *, gpointer data)
{
  ipal_refresh_image_menu (static_cast<VeskColormapDialog *> (data));
}

void ipal_image_set_changed (VeskSet *, gpointer, gpointer data)
{
  ipal_refresh_image_menu (static_cast<VeskColormapDialog *> (data));
}

void image_menu_callback (GtkWidget *item, gpointer data)
{
  auto *ipal = static_cast<VeskColormapDialog *> (
    g_object_get_data (G_OBJECT (item), "colormap_dialog"));
  vesk_return_if_fail (ipal != NULL);
  // Choosing the image already shown is ignored, which keeps its selection; ipal_set_image would
  // reset it to 0.
  if (static_cast<VeskImage *> (data) != ipal->image)
    ipal_set_image (ipal, static_cast<VeskImage *> (data));
}

// Carries the state of one menu rebuild through vesk_set_foreach. The images are in the same order
// as their menu items, so a position in the vector is also a position in the menu.
struct MenuBuild
{
  VeskColormapDialog *ipal;
  GtkWidget *menu;
  std::vector<VeskImage *> images;
};

void add_image_item (gpointer member, gpointer data)
{
  auto *build = static_cast<MenuBuild *> (data);
  auto *vimage = static_cast<VeskImage *> (member);
  // Images of other types get neither an item nor a place in the vector, which keeps the two in
  // step.
  if (vesk_image_base_type (vimage) != INDEXED)
    return;
  char *base = g_path_get_basename (vesk_image_filename (vimage));
  // The id tells apart images whose files have the same base name.
  char *label = g_strdup_printf ("%s-%d", base, pdb_image_to_id (vimage));
  GtkWidget *item = gtk_menu_item_new_with_label (label);
  g_free (label);
  g_free (base);
  // The handler's data argument carries the image, so the dialog has to travel with the item
  // itself.
  g_object_set_data (G_OBJECT (item), "colormap_dialog", build->ipal);
  g_signal_connect (item, "activate", G_CALLBACK (image_menu_callback), vimage);
  gtk_menu_shell_append (GTK_MENU_SHELL (build->menu), item);
  gtk_widget_show (item);
  build->images.push_back (vimage);
}

// Builds a new image menu and chooses the image to show: the present one if it is still listed,
// otherwise the first indexed one, otherwise none. It ends in ipal_set_image in every case, so
// even a rebuild that keeps the image puts the selection back to entry 0.
void ipal_refresh_image_menu (VeskColormapDialog *ipal)
{
  MenuBuild build{ ipal, gtk_menu_new (), {} };
  if (ipal->context)
    vesk_set_foreach (ipal->context, add_image_item, &build);
  // The placeholder has no handler, and history stays 0, so it is what the option menu displays.
  if (build.images.empty ())
    {
      GtkWidget *item = gtk_menu_item_new_with_label (_("none"));
      gtk_menu_shell_append (GTK_MENU_SHELL (build.menu), item);
      gtk_widget_show (item);
    }

  VeskImage *shown = nullptr;
  guint history = 0;
  // If the context holds an RGB image and then indexed images A and B, with B shown, the vector is
  // A, B and history becomes 1.
  for (guint i = 0; i < build.images.size (); i++)
    if (build.images[i] == ipal->image)
      shown = ipal->image, history = i;
  if (!shown && !build.images.empty ())
    shown = build.images[0];

  ipal->image_list_menu = build.menu;
  gtk_option_menu_set_menu (GTK_OPTION_MENU (ipal->image_option_menu), build.menu);
  gtk_option_menu_set_history (GTK_OPTION_MENU (ipal->image_option_menu), history);
  gtk_widget_set_sensitive (ipal->main_box, shown != nullptr);
  ipal_set_image (ipal, shown);
}

// Switches the dialog to an image, or to none with NULL. The click handler is blocked exactly
// while there is no image: it is blocked on going to none and unblocked on leaving it. GObject
// counts blocks, so switching between two images must touch neither.
void ipal_set_image (VeskColormapDialog *ipal, VeskImage *vimage)
{
  if (ipal->image && !vimage)
    {
      g_signal_handler_block (ipal->palette_preview, ipal->click_handler);
      if (gtk_widget_get_mapped (GTK_WIDGET (ipal)))
        ipal_clear (ipal);
    }
  if (vimage)
    {
      vesk_return_if_fail (vesk_set_have (ipal->context, vimage));
      vesk_return_if_fail (vesk_image_base_type (vimage) == INDEXED);
      // Tested before ipal->image is overwritten, since the old value tells whether the handler is
      // blocked. The first image undoes the block set at creation.
      if (!ipal->image)
        g_signal_handler_unblock (ipal->palette_preview, ipal->click_handler);
      ipal->image = vimage;
      // Reset before drawing, so that the border appears on entry 0 and not on the index used in
      // the previous image.
      ipal->selected_index = 0;
      ipal_draw (ipal);
      gtk_widget_queue_resize (GTK_WIDGET (ipal));
    }
  else
    {
      ipal->image = nullptr;
      // Without an image there is no entry to edit. The selector is only hidden, so
      // ipal_edit_entry can show it again later.
      if (ipal->color_select)
        color_select_hide (ipal->color_select);
    }
  ipal->selected_index = 0;
  ipal_update_add_sensitivity (ipal);
  ipal_show_entries (ipal);
}

// The event box asks for exactly the room it has, so a large palette never
// grows the dialog and a small one never shrinks it.
void ipal_palette_request (GtkWidget *widget, GtkRequisition *requisition, gpointer)
{
  requisition->width = std::max (widget->allocation.width, 1);
  requisition->height = std::max (widget->allocation.height, PALETTE_MIN_HEIGHT);
}

// Runs after the event box has taken its new size, so palette_room reads current numbers. It lays
// the palette out afresh and then places the frame in the middle of the box.
void ipal_palette_allocate (GtkWidget *widget, GtkAllocation *allocation, gpointer data)
{
  auto *ipal = static_cast<VeskColormapDialog *> (data);
  if (ipal->image)
    ipal_draw (ipal);
  else
    ipal_clear (ipal);

  GtkWidget *child = gtk_bin_get_child (GTK_BIN (widget));
  if (!child)
    return;
  GtkRequisition req;
  gtk_widget_get_child_requisition (child, &req);
  GtkAllocation a;
  // The frame gets what it requested, but never more than the box has. A request of 256 in a box
  // 300 wide leaves 44 pixels, so x is 22.
  a.width = std::min (req.width, allocation->width);
  a.height = std::min (req.height, allocation->height);
  a.x = std::max ((allocation->width - a.width) / 2, 0);
  a.y = std::max ((allocation->height - a.height) / 2, 0);
  // Child positions are relative to the parent's window. A box with a window of its own starts at
  // 0, 0; without one, the box's own offset has to be added.
  if (!gtk_widget_get_has_window (widget))
    a.x += allocation->x, a.y += allocation->y;
  gtk_widget_size_allocate (child, &a);
}

// Builds the Operations menu and its Ctrl shortcuts in the given accelerator group. It also stores
// the Add item, which ipal_update_add_sensitivity needs, so it must run before the first menu
// refresh.
GtkWidget *operations_menu_bar (VeskColormapDialog *ipal, GtkAccelGroup *accel)
{
  GtkWidget *bar = gtk_menu_bar_new ();
  GtkWidget *top = gtk_menu_item_new ();
  GtkWidget *align = gtk_alignment_new (0.5, 0.5, 0, 0);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 1);
  gtk_box_pack_start (GTK_BOX (hbox), gtk_arrow_new (GTK_ARROW_DOWN, GTK_SHADOW_OUT), FALSE,
                      FALSE, 0);
  gtk_box_pack_start (GTK_BOX (hbox), gtk_label_new (_("Operations")), FALSE, FALSE, 0);
  gtk_container_add (GTK_CONTAINER (align), hbox);
  gtk_container_add (GTK_CONTAINER (top), align);
  gtk_menu_shell_append (GTK_MENU_SHELL (bar), top);

  GtkWidget *menu = gtk_menu_new ();
  gtk_menu_set_accel_group (GTK_MENU (menu), accel);
  struct { const char *label; guint key; GCallback callback; } rows[] = {
    { N_("Add"), GDK_n, G_CALLBACK (ipal_add_callback) },
    { N_("Edit"), GDK_e, G_CALLBACK (ipal_edit_callback) },
    { N_("Close"), GDK_w, G_CALLBACK (ipal_close_callback) },
  };
  for (const auto &row : rows)
    {
      GtkWidget *item = gtk_menu_item_new_with_label (_(row.label));
      gtk_widget_add_accelerator (item, "activate", accel, row.key, GDK_CONTROL_MASK,
                                  GTK_ACCEL_VISIBLE);
      g_signal_connect (item, "activate", row.callback, ipal);
      gtk_menu_shell_append (GTK_MENU_SHELL (menu), item);
      if (row.callback == G_CALLBACK (ipal_add_callback))
        ipal->add_menu_item = item;
    }
  gtk_menu_item_set_submenu (GTK_MENU_ITEM (top), menu);
  gtk_widget_show_all (bar);
  return bar;
}

// Detaches the dialog from the context and releases what it holds. GObject may run dispose more
// than once, so each pointer is cleared after its release and tested before use.
void vesk_colormap_dialog_dispose (GObject *object)
{
  auto *ipal = VESK_COLORMAP_DIALOG (object);
  if (ipal->context)
    {
      // The handlers are removed while the dialog still holds its reference to the set; afterwards
      // no image or set change can call back into this dialog.
      vesk_set_remove_handler (ipal->context, ipal->colormap_slot);
      vesk_set_remove_handler (ipal->context, ipal->rename_slot);
      // The same function and data serve both "add" and "remove", so this one call disconnects
      // both.
      g_signal_handlers_disconnect_by_func (ipal->context,
                                            reinterpret_cast<gpointer> (ipal_image_set_changed),
                                            ipal);
      g_object_unref (ipal->context);
      ipal->context = nullptr;
    }
  if (ipal->color_select)
    {
      color_select_free (ipal->color_select);
      ipal->color_select = nullptr;
    }
  ipal->image = nullptr;
  G_OBJECT_CLASS (g_type_class_peek_parent (G_OBJECT_GET_CLASS (object)))->dispose (object);
}

void vesk_colormap_dialog_class_init (gpointer klass, gpointer)
{
  G_OBJECT_CLASS (klass)->dispose = vesk_colormap_dialog_dispose;
  static_cast<VeskColormapDialogClass *> (klass)->selected = nullptr;
  // The signal has no arguments besides the instance; listeners read the index and image through
  // the accessors.
  colormap_dialog_signals[SELECTED] =
    g_signal_new ("selected", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_FIRST,
                  G_STRUCT_OFFSET (VeskColormapDialogClass, selected), nullptr, nullptr,
                  g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

} // namespace

GType vesk_colormap_dialog_get_type ()
{
  // Registers the type on the first call and returns the stored id afterwards, as a type name can
  // be registered only once.
  static GType type = 0;
  if (!type)
    {
      const GTypeInfo info = {
        sizeof (VeskColormapDialogClass), nullptr, nullptr, vesk_colormap_dialog_class_init,
        nullptr, nullptr, sizeof (VeskColormapDialog), 0, nullptr, nullptr,
      };
      type = g_type_register_static (GTK_TYPE_DIALOG, "VeskColormapDialog", &info, GTypeFlags (0));
    }
  return type;
}

// Finds the largest square cell, from an upper bound downwards, with which n cells fit the area.
// For 200 by 100 pixels and 100 colours, 200 pixels per cell give a start of 14; 14 columns by 7
// rows hold only 98, so 13 is tried, and 15 by 7 holds 105. The result is 15 columns, 7 rows and
// cell size 13.
void ipal_grid_layout (int width, int height, int n, int *columns, int *rows, int *cell_size)
{
  // At least one cell is assumed, which avoids a division by zero for an empty colormap.
  n = std::max (n, 1);
  int area = width > 0 && height > 0 ? width * height : 0;
  int c = int (std::sqrt (double (area / n)));
  int cols = 0;
  while (c > 3)
    {
      cols = width / c;
      if (cols * (height / c) >= n)
        break;
      c--;
    }
  // Cells never get smaller than 4 pixels. When they don't fit even so, a roughly square grid is
  // used whatever the room: 256 colours become 16 by 16 cells, 64 pixels each way.
  if (c <= 3)
    {
      c = 4;
      cols = int (std::ceil (std::sqrt (double (n))));
    }
  *columns = cols;
  *rows = (n + cols - 1) / cols;
  *cell_size = c;
}

// Builds the dialog around a set of images and does not show its window. The context may be NULL,
// in which case the menu reads "none" and the contents are insensitive.
GtkWidget *vesk_colormap_dialog_create (VeskSet *context)
{
  vesk_return_val_if_fail (!context || VESK_IS_SET (context), nullptr);

  auto *ipal = VESK_COLORMAP_DIALOG (g_object_new (VESK_TYPE_COLORMAP_DIALOG, nullptr));
  ipal->context = context;
  if (context)
    {
      // This reference keeps the set alive as long as the handlers are attached; dispose gives it
      // back.
      g_object_ref (context);
      ipal->colormap_slot = vesk_set_add_handler (context, "colormap_changed",
                                                  G_CALLBACK (ipal_colormap_changed), ipal);
      ipal->rename_slot = vesk_set_add_handler (context, "rename",
                                                G_CALLBACK (ipal_image_rename_handler), ipal);
    }

  GtkWindow *window = GTK_WINDOW (ipal);
  gtk_window_set_wmclass (window, "indexed_color_palette", "Vesk");
  gtk_window_set_policy (window, TRUE, TRUE, TRUE);
  gtk_window_set_title (window, _("Indexed Color Palette"));
  GtkAccelGroup *accel = gtk_accel_group_new ();
  gtk_window_add_accel_group (window, accel);
  g_signal_connect (ipal, "delete_event", G_CALLBACK (ipal_delete), nullptr);

  ipal->main_box = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (ipal->main_box), 1);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (ipal)->vbox), ipal->main_box, TRUE, TRUE, 0);

  GtkWidget *top = gtk_hbox_new (FALSE, 4);
  gtk_box_pack_start (GTK_BOX (ipal->main_box), top, FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (top), gtk_label_new (_("Image:")), FALSE, FALSE, 0);
  ipal->image_option_menu = gtk_option_menu_new ();
  gtk_box_pack_start (GTK_BOX (top), ipal->image_option_menu, TRUE, TRUE, 0);
  gtk_box_pack_start (GTK_BOX (top), operations_menu_bar (ipal, accel), FALSE, FALSE, 0);
  // The window keeps its own reference to the group, so the one from its creation can go once the
  // menu is built.
  g_object_unref (accel);

  GtkWidget *middle = gtk_hbox_new (FALSE, 0);
  gtk_box_pack_start (GTK_BOX (ipal->main_box), middle, TRUE, TRUE, 4);
  ipal->palette_box = gtk_event_box_new ();
  gtk_box_pack_start (GTK_BOX (middle), ipal->palette_box, TRUE, TRUE, 0);
  // Connected after the default handler so that its figures replace the request computed from the
  // child.
  g_signal_connect_after (ipal->palette_box, "size_request", G_CALLBACK (ipal_palette_request),
                          ipal);
  g_signal_connect_after (ipal->palette_box, "size_allocate",
                          G_CALLBACK (ipal_palette_allocate), ipal);
  ipal->palette_frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (ipal->palette_frame), GTK_SHADOW_IN);
  gtk_container_add (GTK_CONTAINER (ipal->palette_box), ipal->palette_frame);
  ipal->palette_preview = gtk_preview_new (GTK_PREVIEW_COLOR);
  gtk_preview_size (GTK_PREVIEW (ipal->palette_preview), 256, 256);
  // The preview needs button presses added to its event mask, and GTK expects that before the
  // widget is realized.
  gtk_widget_set_events (ipal->palette_preview, GDK_BUTTON_PRESS_MASK);
  ipal->click_handler = g_signal_connect (ipal->palette_preview, "button_press_event",
                                          G_CALLBACK (ipal_area_events), ipal);
  // Creation starts without an image, so the handler starts blocked; ipal_set_image relies on this
  // for its first unblock.
  g_signal_handler_block (ipal->palette_preview, ipal->click_handler);
  gtk_container_add (GTK_CONTAINER (ipal->palette_frame), ipal->palette_preview);

  GtkWidget *bottom = gtk_hbox_new (FALSE, 4);
  gtk_box_pack_start (GTK_BOX (ipal->main_box), bottom, FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (bottom), gtk_label_new (_("Index:")), FALSE, FALSE, 0);
  ipal->index_field = gtk_entry_new ();
  // Three characters are enough for the highest index, 255; seven in the next entry hold # and six
  // digits.
  gtk_entry_set_max_length (GTK_ENTRY (ipal->index_field), 3);
  gtk_widget_set_size_request (ipal->index_field, 40, -1);
  gtk_box_pack_start (GTK_BOX (bottom), ipal->index_field, FALSE, FALSE, 0);
  g_signal_connect (ipal->index_field, "activate", G_CALLBACK (index_entry_change_cb), ipal);
  gtk_box_pack_start (GTK_BOX (bottom), gtk_label_new (_("Hex Triplet:")), FALSE, FALSE, 0);
  ipal->hex_field = gtk_entry_new ();
  gtk_entry_set_max_length (GTK_ENTRY (ipal->hex_field), 7);
  gtk_widget_set_size_request (ipal->hex_field, 75, -1);
  gtk_box_pack_start (GTK_BOX (bottom), ipal->hex_field, FALSE, FALSE, 0);
  g_signal_connect (ipal->hex_field, "activate", G_CALLBACK (hex_entry_change_cb), ipal);

  static ButtonRowItem rows[] = { { N_("Close"), ipal_close_callback, nullptr, nullptr } };
  rows[0].user_data = ipal;
  make_button_row (GTK_WIDGET (ipal), rows, 1, 0);

  gtk_widget_show_all (ipal->main_box);
  // Needs all the widgets above, since it sets the menu, the sensitivity, the palette and both
  // entries. It also selects the first indexed image, if there is one.
  ipal_refresh_image_menu (ipal);
  if (context)
    {
      g_signal_connect (context, "add", G_CALLBACK (ipal_image_set_changed), ipal);
      g_signal_connect (context, "remove", G_CALLBACK (ipal_image_set_changed), ipal);
    }
  return GTK_WIDGET (ipal);
}

// Returns the image without adding a reference, or NULL while no indexed image is shown.
VeskImage *vesk_colormap_dialog_image (const VeskColormapDialog *colormap_dialog)
{
  vesk_return_val_if_fail (colormap_dialog, nullptr);
  vesk_return_val_if_fail (VESK_IS_COLORMAP_DIALOG (colormap_dialog), nullptr);
  return colormap_dialog->image;
}

// The result is 0 both for the first entry and when no image is shown, so check the image first.
int vesk_colormap_dialog_col_index (const VeskColormapDialog *colormap_dialog)
{
  vesk_return_val_if_fail (colormap_dialog, 0);
  vesk_return_val_if_fail (VESK_IS_COLORMAP_DIALOG (colormap_dialog), 0);
  return colormap_dialog->selected_index;
}

// The callback receives the dialog first and then data, with no index; it can be read with
// vesk_colormap_dialog_col_index.
void vesk_colormap_dialog_connect_selected (GCallback callback, gpointer data,
                                            VeskColormapDialog *colormap_dialog)
{
  vesk_return_if_fail (colormap_dialog);
  vesk_return_if_fail (VESK_IS_COLORMAP_DIALOG (colormap_dialog));
  g_signal_connect (colormap_dialog, "selected", callback, data);
}

// Emits "selected" for the present selection without changing it. A press of button 1 calls this
// even on the cell already selected, so listeners can be told of the same index repeatedly.
void vesk_colormap_dialog_selected (VeskColormapDialog *colormap_dialog)
{
  vesk_return_if_fail (colormap_dialog);
  vesk_return_if_fail (VESK_IS_COLORMAP_DIALOG (colormap_dialog));
  g_signal_emit (colormap_dialog, colormap_dialog_signals[SELECTED], 0);
}
