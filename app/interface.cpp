// The toolbox window.

#include "app/interface.h"

#include "app/app_procs.h"
#include "app/fileops.h"
#include "app/indicator_area.h"
#include "app/menus.h"
#include "widgets/shared_tooltips.h"
#include "platform/intl.h"
#include "config/session.h"
#include "config/settings.h"
#include "dialogs/color_area.h"
#include "dialogs/devices.h"
#include "display/vdisplay.h"
#include "model/context.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/channel.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile_manager.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/dialog_handler.h"
#include "widgets/vesk_dnd.h"
#include "widgets/gtkhwrapbox.h"
#include "widgets/gtkvwrapbox.h"

#include <cstring>

// Builds the toolbox window, draws the icons in it, and turns drops on it into opened files or new
// images. toolbox_create realizes the window, allocates the icon colours from its style, then adds
// the menu bar, tool buttons, colour area and, if wanted, the indicators. Icon drawing relies on a
// static colour table that is filled once and then kept. toolbox_shell is the shared state: it is
// null while there is no window, and toolbox_free takes the window down without the exit steps
// that its destruction otherwise starts.
static GtkWidget *toolbox_shell = nullptr;
// Buttons of the rows without icon: never packed, so held here.
static GSList *hidden_buttons = nullptr;

// The toolbox colours by icon character; '.' is the window's background.
static constexpr char colour_keys[] = ".abcdefghijkl";
// One entry per character of colour_keys. The -1 drops the string's terminating null, which leaves
// 13 entries, from index 0 for '.' to 12 for 'l'.
static GdkColor colour_table[sizeof colour_keys - 1];
static gboolean colours_allocated = FALSE;

// The colour area's corner icons.
static const char *const default_colors_icon[13] = {
  "aaaaaaa......", "ahhhhha......", "ahhhhha......", "ahhhhha......",
  "ahhhhhaaaaaa.", "ahhhhhaaaaaa.", "aaaaaaaaaaaa.", "......aaaaaa.",
  "......aaaaaa.", "......aaaaaa.", "......aaaaaa.", "......aaaaaa.",
  ".............",
};
static const char *const swap_colors_icon[13] = {
  "......a......", "......aa.....", "aaaaaaaaa....", "......aa..a..",
  "......a...a..", "..........a..", "..........a..", "..........a..",
  "........aaaaa", ".........aaa.", "..........a..", ".............",
  ".............",
};

// The VESK_ targets are limited to this application because the drop reads a pointer from the
// source widget, which means nothing in another process.
static constexpr GtkTargetEntry toolbox_target_table[] = {
  { const_cast<gchar *> ("text/uri-list"), 0, 0 },
  { const_cast<gchar *> ("text/plain"), 0, 1 },
  { const_cast<gchar *> ("_NETSCAPE_URL"), 0, 2 },
  { const_cast<gchar *> ("VESK_LAYER"), GTK_TARGET_SAME_APP, 4 },
  { const_cast<gchar *> ("VESK_CHANNEL"), GTK_TARGET_SAME_APP, 5 },
  { const_cast<gchar *> ("VESK_LAYER_MASK"), GTK_TARGET_SAME_APP, 6 },
};

static void
allocate_colors (GtkWidget *window)
{
  if (colours_allocated)
    return;
  GdkColormap *colormap = gtk_widget_get_colormap (window);
  GtkStyle *style = gtk_widget_get_style (window);
  // Index 0 and index 9 hold the same background colour, but they are not interchangeable: a pixel
  // of 'i' is set in an icon's mask, one of '.' is not.
  colour_table[0] = style->bg[GTK_STATE_NORMAL];
  for (int i = 0; i < 8; i++)
    {
      // Colour channels have 16 bits, so the 8-bit grey is multiplied by 256. For i = 1 the grey
      // is 36 and the channel 9216; for i = 7 they are 255 and 65280. So 'a' is black and 'h' the
      // lightest.
      guint16 value = guint16 ((i * 255 / 7) * 256);  // 0, 36, 73 ... 255
      colour_table[1 + i].red = colour_table[1 + i].green = colour_table[1 + i].blue = value;
    }
  colour_table[9] = style->bg[GTK_STATE_NORMAL];
  colour_table[10] = style->bg[GTK_STATE_ACTIVE];
  colour_table[11] = style->bg[GTK_STATE_PRELIGHT];
  colour_table[12].red = 61669;
  colour_table[12].green = 59113;
  colour_table[12].blue = 35979;
  // The colours are shared and a near match is accepted. The call also fills in the pixel field,
  // which drawing uses later, so it must precede the first icon.
  for (GdkColor &colour : colour_table)
    gdk_colormap_alloc_color (colormap, &colour, FALSE, TRUE);
  colours_allocated = TRUE;
}

static int
colour_index (char key)
{
  // strchr also finds the terminating null, which would give index 13, one past the table, so a
  // null key is stopped first. Unknown characters get index 0, the background.
  const char *found = key ? std::strchr (colour_keys, key) : nullptr;
  return found ? int (found - colour_keys) : 0;
}

static void
tool_button_toggled (GtkWidget *widget, gpointer data)
{
  // Choosing another button of a radio group toggles two of them, the old and the new. Reacting to
  // the active one alone selects the tool once.
  if (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget)))
    tools_select (GPOINTER_TO_INT (data));
}

static gboolean
tool_button_press (GtkWidget *, GdkEventButton *event, gpointer)
{
  // FALSE is returned after a double click too, so the button's own press handling goes on and the
  // click still selects the tool.
  if (event->type == GDK_2BUTTON_PRESS && event->button == 1)
    tools_options_dialog_show ();
  return FALSE;
}

static void
create_tools (GtkWidget *parent)
{
  GtkWidget *wbox = gtk_hwrap_box_new (FALSE);
  gtk_wrap_box_set_aspect_ratio (GTK_WRAP_BOX (wbox), 0.36f);
  gtk_container_set_border_width (GTK_CONTAINER (wbox), 0);
  gtk_wrap_box_pack (GTK_WRAP_BOX (parent), wbox, TRUE, TRUE, TRUE, TRUE);
  gtk_widget_show (wbox);

  // The buttons share one radio group. Its list changes with each button added, so it is fetched
  // again before the next one is made.
  GSList *group = nullptr;
  for (int i = 0; i < num_tools; i++)
    {
      ToolInfo &row = tool_info[i];
      GtkWidget *button = gtk_radio_button_new (group);
      group = gtk_radio_button_get_group (GTK_RADIO_BUTTON (button));
      row.button = button;
      // The tool table refers to the button from outside the widget tree. The weak pointer sets
      // row.button to null when the button goes away.
      g_object_add_weak_pointer (G_OBJECT (button), reinterpret_cast<gpointer *> (&row.button));
      if (!row.icon_data)
        {
          // A button that is not packed has no parent to own it, so sinking its floating reference
          // makes this code the owner until toolbox_free. Being in the group, it still releases
          // the visible button when it becomes active.
          g_object_ref_sink (button);
          hidden_buttons = g_slist_prepend (hidden_buttons, button);
          g_signal_connect (button, "clicked", G_CALLBACK (tool_button_toggled),
                            GINT_TO_POINTER (row.id));
          continue;
        }

      gtk_toggle_button_set_mode (GTK_TOGGLE_BUTTON (button), FALSE);
      gtk_container_set_border_width (GTK_CONTAINER (button), 0);
      gtk_wrap_box_pack (GTK_WRAP_BOX (wbox), button, FALSE, TRUE, FALSE, TRUE);

      GtkWidget *alignment = gtk_alignment_new (0.5, 0.5, 0, 0);
      gtk_container_set_border_width (GTK_CONTAINER (alignment), 0);
      gtk_container_add (GTK_CONTAINER (button), alignment);
      GdkBitmap *mask = nullptr;
      // The pixmap is made for the toolbox's GdkWindow, so the toolbox must be realized before
      // this function runs.
      GdkPixmap *pixmap =
        create_pixmap_from_icon (toolbox_shell->window, &mask, row.icon_data, 22, 22);
      GtkWidget *image = gtk_pixmap_new (pixmap, mask);
      // The image widget holds its own references to pixmap and mask, so the local ones are
      // dropped here.
      g_object_unref (pixmap);
      g_object_unref (mask);
      gtk_container_add (GTK_CONTAINER (alignment), image);

      g_signal_connect (button, "toggled", G_CALLBACK (tool_button_toggled),
                        GINT_TO_POINTER (row.id));
      g_signal_connect (button, "button_press_event", G_CALLBACK (tool_button_press), nullptr);
      gtk_tooltips_set_tip (shared_tooltips, button, row.tooltip ? _(row.tooltip) : nullptr,
                            row.help_page);
      gtk_widget_show_all (button);
    }
}

// An area of the toolbox beside the tool buttons: a raised frame in the
// wrap box with a centred alignment in it for the contents.
static GtkWidget *
toolbox_area_frame (GtkWidget *parent)
{
  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_OUT);
  gtk_wrap_box_pack (GTK_WRAP_BOX (parent), frame, FALSE, TRUE, FALSE, TRUE);
  GtkWidget *alignment = gtk_alignment_new (0.5, 0.5, 0, 0);
  gtk_container_set_border_width (GTK_CONTAINER (alignment), 3);
  gtk_container_add (GTK_CONTAINER (frame), alignment);
  return frame;
}

static void
create_color_area (GtkWidget *parent)
{
  GtkWidget *frame = toolbox_area_frame (parent);
  GtkWidget *alignment = gtk_bin_get_child (GTK_BIN (frame));

  // No mask is asked for, so the '.' pixels are painted in the background colour and the icons are
  // full 13 x 13 squares.
  GdkPixmap *default_pixmap =
    create_pixmap_from_icon (toolbox_shell->window, nullptr, default_colors_icon, 13, 13);
  GdkPixmap *swap_pixmap =
    create_pixmap_from_icon (toolbox_shell->window, nullptr, swap_colors_icon, 13, 13);
  GtkWidget *area = color_area_create (54, 42, default_pixmap, swap_pixmap);
  g_object_unref (default_pixmap);
  g_object_unref (swap_pixmap);
  gtk_container_add (GTK_CONTAINER (alignment), area);
  gtk_tooltips_set_tip (shared_tooltips, area,
                        _("Foreground & background colors.  The black and white squares "
                          "reset colors.  The arrows swap colors. Double click to select "
                          "a color from a colorrequester."),
                        nullptr);
  gtk_widget_show_all (frame);
}

static void
create_indicator_area (GtkWidget *parent)
{
  GtkWidget *frame = toolbox_area_frame (parent);
  gtk_container_add (GTK_CONTAINER (gtk_bin_get_child (GTK_BIN (frame))),
                     indicator_area_create ());
  gtk_widget_show_all (frame);
}

static gboolean
toolbox_delete (GtkWidget *, GdkEvent *, gpointer)
{
  // TRUE stops GTK's default answer to the delete event, which is to destroy the window. Whether
  // the window goes is left to app_exit.
  app_exit (FALSE);
  return TRUE;
}

static void
toolbox_destroy (GtkWidget *, gpointer)
{
  // Cleared first, so that toolbox_free or toolbox_raise, if reached from the exit work, finds no
  // window rather than one already being destroyed.
  toolbox_shell = nullptr;
  app_exit_finish ();
}

static gboolean
toolbox_check_device (GtkWidget *, GdkEvent *event, gpointer)
{
  devices_check_change (event);
  return FALSE;
}

static gboolean
all_devices_have_cursors ()
{
  // One device without a cursor is enough for FALSE, and toolbox_create then leaves out the motion
  // handler. The list belongs to GDK and is not freed.
  for (GList *list = gdk_devices_list (); list; list = list->next)
    if (!GDK_DEVICE (list->data)->has_cursor)
      return FALSE;
  return TRUE;
}

static void
toolbox_drag_data_received (GtkWidget *, GdkDragContext *context, gint, gint,
                            GtkSelectionData *data, guint, guint time, gpointer)
{
  // GTK reports a failed transfer with a negative length, so the sign is tested before the
  // conversion to size_t would turn it into a huge number.
  if (data->length > 0 && data->data)
    toolbox_open_dropped_files (reinterpret_cast<const char *> (data->data),
                                size_t (data->length));
  gtk_drag_finish (context, TRUE, FALSE, time);
}

static gboolean
toolbox_drag_drop (GtkWidget *widget, GdkDragContext *context, gint, gint, guint time,
                   gpointer)
{
  GdkAtom target = gtk_drag_dest_find_target (widget, context, nullptr);
  if (target == GDK_NONE)
    {
      gtk_drag_finish (context, FALSE, FALSE, time);
      return TRUE;
    }
  char *name = gdk_atom_name (target);
  // The first five characters decide: VESK_LAYER_MASK is a drawable, while text/uri-list and
  // _NETSCAPE_URL go the text way.
  const gboolean text = std::strncmp (name, "VESK_", 5) != 0;
  g_free (name);
  if (text)
    {
      // The data arrives later in toolbox_drag_data_received, which finishes the drag, so it must
      // not be finished here.
      gtk_drag_get_data (widget, context, target, time);
      return TRUE;
    }
  GtkWidget *source = gtk_drag_get_source_widget (context);
  gtk_drag_finish (context, source && toolbox_drop_drawable (source), FALSE, time);
  return TRUE;
}

static void
toolbox_set_drag_dest (GtkWidget *window)
{
  // The drop itself is ours: text targets ask for their data, drawables
  // are taken from the source widget.
  gtk_drag_dest_set (window, GtkDestDefaults (GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_HIGHLIGHT),
                     toolbox_target_table, G_N_ELEMENTS (toolbox_target_table), GDK_ACTION_COPY);
  g_signal_connect (window, "drag_data_received", G_CALLBACK (toolbox_drag_data_received),
                    nullptr);
  g_signal_connect (window, "drag_drop", G_CALLBACK (toolbox_drag_drop), nullptr);
}

void toolbox_create ()
{
  if (toolbox_shell)
    return;
  GtkWidget *window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
  // Set this early because create_tools and create_color_area draw their icons on toolbox_shell
  // rather than on a parameter.
  toolbox_shell = window;
  dialog_registry_set_toolbox (window);
  gtk_window_set_wmclass (GTK_WINDOW (window), "toolbox", "Vesk");
  gtk_window_set_title (GTK_WINDOW (window), _("The VESK"));
  gtk_window_set_policy (GTK_WINDOW (window), TRUE, TRUE, FALSE);
  session_place_window (window, &toolbox_session_info, FALSE);
  g_signal_connect (window, "delete_event", G_CALLBACK (toolbox_delete), nullptr);
  g_signal_connect (window, "destroy", G_CALLBACK (toolbox_destroy), nullptr);

  if (all_devices_have_cursors ())
    {
      // Motion events are not delivered to a window unless its mask asks for them, and
      // toolbox_check_device depends on them.
      gtk_widget_add_events (window, GDK_POINTER_MOTION_MASK);
      gtk_widget_set_extension_events (window, GDK_EXTENSION_EVENTS_CURSOR);
      g_signal_connect (window, "motion_notify_event", G_CALLBACK (toolbox_check_device),
                        nullptr);
    }

  GtkWidget *main_vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (main_vbox), 1);
  gtk_container_add (GTK_CONTAINER (window), main_vbox);
  gtk_widget_show (main_vbox);

  // The icons are drawn in the window's colours, on its window.
  gtk_widget_realize (window);
  allocate_colors (window);

  // The tooltips object starts with a floating reference; sinking it gives this code one that
  // toolbox_free drops. It must exist before the tool buttons, which register their tips with it.
  if (!shared_tooltips)
    {
      shared_tooltips = gtk_tooltips_new ();
      g_object_ref_sink (shared_tooltips);
    }
  // The object is disabled rather than left out, so tips are still registered and can be turned on
  // later without rebuilding the toolbox.
  if (!show_tool_tips)
    gtk_tooltips_disable (shared_tooltips);

  GtkWidget *menubar = nullptr;
  GtkAccelGroup *accel_group = nullptr;
  menus_get_toolbox_menubar (&menubar, &accel_group);
  if (menubar)
    {
      gtk_box_pack_start (GTK_BOX (main_vbox), menubar, FALSE, TRUE, 0);
      gtk_widget_show (menubar);
    }
  if (accel_group)
    gtk_window_add_accel_group (GTK_WINDOW (window), accel_group);

  GtkWidget *vwrap = gtk_vwrap_box_new (FALSE);
  gtk_wrap_box_set_justify (GTK_WRAP_BOX (vwrap), GTK_JUSTIFY_FILL);
  gtk_container_set_border_width (GTK_CONTAINER (vwrap), 0);
  gtk_box_pack_start (GTK_BOX (main_vbox), vwrap, TRUE, TRUE, 0);
  gtk_widget_show (vwrap);

  create_tools (vwrap);
  create_color_area (vwrap);
  // Without data files the brush and pattern previews would stay unfilled, so skip_data_files
  // overrides the preference.
  if (show_indicators && !skip_data_files)
    create_indicator_area (vwrap);

  gtk_widget_show (window);
  toolbox_set_drag_dest (window);
}

void toolbox_free ()
{
  if (toolbox_shell)
    {
      // The geometry has to be read while the window still exists, so this comes before the
      // destroy.
      session_record_window (toolbox_shell, &toolbox_session_info);
      GtkWidget *window = toolbox_shell;
      // Destroying the window from here is not a request to quit.
      g_signal_handlers_disconnect_by_func (window, reinterpret_cast<gpointer> (toolbox_destroy),
                                            nullptr);
      toolbox_shell = nullptr;
      gtk_widget_destroy (window);
    }
  for (GSList *list = hidden_buttons; list; list = list->next)
    {
      // Destroying the button takes it out of its radio group; the unref then drops the reference
      // taken in create_tools.
      gtk_widget_destroy (GTK_WIDGET (list->data));
      g_object_unref (list->data);
    }
  g_slist_free (hidden_buttons);
  hidden_buttons = nullptr;
  if (shared_tooltips)
    {
      gtk_object_destroy (GTK_OBJECT (shared_tooltips));
      g_object_unref (shared_tooltips);
      shared_tooltips = nullptr;
    }
}

void toolbox_raise (GtkWidget *, gpointer, guint)
{
  if (toolbox_shell && toolbox_shell->window)
    gdk_window_raise (toolbox_shell->window);
}

GtkWidget *toolbox_window ()
{
  return toolbox_shell;
}

GdkPixmap *create_tool_pixmap (GtkWidget *parent, int tool_type)
{
  if (tool_type == SCALE || tool_type == SHEAR || tool_type == PERSPECTIVE)
    tool_type = ROTATE;
  if (tool_type < 0 || tool_type >= num_tools || !parent)
    return nullptr;
  // A missing icon is drawn blank: rows that are absent read as background.
  static const char *const blank_rows[22] = {};
  const char *const *icon = tool_info[tool_type].icon_data;
  if (!icon)
    icon = blank_rows;
  // A widget has a GdkWindow only once it is realized, and the drawing below needs one.
  gtk_widget_realize (parent);
  if (!colours_allocated)
    allocate_colors (parent);
  return create_pixmap_from_icon (parent->window, nullptr, icon, 22, 22);
}

GdkPixmap *create_pixmap_from_icon (GdkWindow *window, GdkBitmap **mask,
                                    const char *const *icon, int width, int height)
{
  GdkPixmap *pixmap = gdk_pixmap_new (window, width, height, -1);
  GdkGC *gc = gdk_gc_new (pixmap);
  GdkGC *mask_gc = nullptr;
  if (mask)
    {
      *mask = gdk_pixmap_new (window, width, height, 1);
      // A graphics context fits one depth, so the 1-bit mask needs its own. A new pixmap has
      // undefined contents, hence the clearing before single pixels are set.
      mask_gc = gdk_gc_new (*mask);
      GdkColor clear = { 0, 0, 0, 0 };
      gdk_gc_set_foreground (mask_gc, &clear);
      gdk_draw_rectangle (*mask, mask_gc, TRUE, 0, 0, width, height);
      GdkColor set = { 1, 0, 0, 0 };
      gdk_gc_set_foreground (mask_gc, &set);
    }
  if (!colours_allocated)
    {
      // GTK stores the owning widget as the window's user data, which leads from the bare
      // GdkWindow to a style and colormap.
      gpointer owner = nullptr;
      gdk_window_get_user_data (window, &owner);
      if (owner && GTK_IS_WIDGET (owner))
        allocate_colors (GTK_WIDGET (owner));
    }
  for (int y = 0; y < height; y++)
    {
      const char *row = icon[y];
      const size_t length = row ? std::strlen (row) : 0;
      for (int x = 0; x < width; x++)
        {
          // A row of 20 characters at width 22 reads as '.' at x = 20 and 21: both are drawn as
          // background and left out of the mask.
          const char key = size_t (x) < length ? row[x] : '.';
          gdk_gc_set_foreground (gc, &colour_table[colour_index (key)]);
          gdk_draw_point (pixmap, gc, x, y);
          if (mask_gc && key != '.')
            gdk_draw_point (*mask, mask_gc, x, y);
        }
    }
  g_object_unref (gc);
  if (mask_gc)
    g_object_unref (mask_gc);
  return pixmap;
}

void toolbox_open_dropped_files (const char *text, size_t length)
{
  for (const std::string &name : vesk_dnd_file_names (text, length))
    file_open (name.c_str (), name.c_str ());
}

// The pixels of a one-byte channel or mask with an opaque alpha byte.
static TileManager *
gray_with_alpha (VeskDrawable *drawable)
{
  // Two bytes per pixel, the value and its alpha. The caller owns the result and has to destroy
  // it.
  TileManager *tiles = tile_manager_new (drawable->width, drawable->height, 2);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, drawable->tiles, 0, 0, drawable->width, drawable->height, FALSE);
  pixel_region_init (&destPR, tiles, 0, 0, drawable->width, drawable->height, TRUE);
  add_alpha_region (&srcPR, &destPR);
  return tiles;
}

VeskImage *toolbox_drop_drawable (GtkWidget *source)
{
  if (!source)
    return nullptr;
  VeskDrawable *drawable = nullptr;
  gboolean is_layer = FALSE;
  // The keys are tried in this order and the first one set wins. Layers are marked because they
  // keep their own type and may bring a mask.
  if (gpointer layer = g_object_get_data (G_OBJECT (source), "vesk_layer"))
    {
      drawable = VESK_DRAWABLE (layer);
      is_layer = TRUE;
    }
  else if (gpointer channel = g_object_get_data (G_OBJECT (source), "vesk_channel"))
    drawable = VESK_DRAWABLE (channel);
  else if (gpointer mask = g_object_get_data (G_OBJECT (source), "vesk_layer_mask"))
    drawable = VESK_DRAWABLE (mask);
  // A drawable without an image is refused, since resolution, unit and colormap are taken from
  // that image.
  if (!drawable || !drawable->image)
    return nullptr;

  VeskImage *source_image = drawable->image;
  const int base_type = !is_layer || vesk_drawable_gray (drawable) ? GRAY
                        : vesk_drawable_indexed (drawable)          ? INDEXED
                                                                    : RGB;
  VeskImage *image = vimage_new (drawable->width, drawable->height, base_type);
  if (!image)
    return nullptr;
  // Undo is off while the image is being filled. Both ways out below, failure and success, turn it
  // on again.
  vesk_image_disable_undo (image);
  vesk_image_set_resolution (image, source_image->xresolution, source_image->yresolution);
  vesk_image_set_unit (image, source_image->unit);
  // Indexed pixels mean nothing without their colormap, so the table and its count of colours are
  // copied together.
  if (base_type == INDEXED && source_image->cmap && image->cmap)
    {
      std::memcpy (image->cmap, source_image->cmap, COLORMAP_SIZE);
      image->num_cols = source_image->num_cols;
    }

  VeskLayer *new_layer;
  if (is_layer)
    new_layer = layer_copy (VESK_LAYER (drawable), FALSE);
  else
    {
      TileManager *tiles = gray_with_alpha (drawable);
      new_layer = layer_from_tiles (image, drawable, tiles, "", 255, NORMAL_MODE);
      tile_manager_destroy (tiles);
    }
  if (!new_layer)
    {
      vesk_image_enable_undo (image);
      g_object_unref (image);
      return nullptr;
    }

  // The mask is a drawable of its own, so it has to be given the new image and its name separately
  // from the layer.
  vesk_drawable_set_vimage (&new_layer->drawable, image);
  vesk_drawable_set_name (&new_layer->drawable, vesk_drawable_get_name (drawable));
  if (is_layer && new_layer->mask && VESK_LAYER (drawable)->mask)
    {
      vesk_drawable_set_vimage (VESK_DRAWABLE (new_layer->mask), image);
      vesk_drawable_set_name (VESK_DRAWABLE (new_layer->mask),
                              vesk_drawable_get_name (VESK_DRAWABLE (VESK_LAYER (drawable)->mask)));
    }
  // The image is just as large as the drawable, so the layer must sit at its origin. A layer at
  // (30, -5) is moved by (-30, 5).
  layer_translate_no_undo (new_layer, -new_layer->drawable.offset_x,
                           -new_layer->drawable.offset_y);
  vesk_image_add_layer (image, new_layer, 0);

  // Without a display the new image is still returned, and the user context keeps the display it
  // had.
  if (VDisplay *display = vdisplay_new (image, 0x0101))
    vesk_context_set_display (vesk_context_get_user (), display);
  vesk_image_enable_undo (image);
  return image;
}
