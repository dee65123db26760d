// The values behind the New Image command and the creation of new images.

#include "dialogs/image_new.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "model/context.h"
#include "model/edit_buffer.h"
#include "model/image_enums.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/combine_regions.h"
#include "pixels/paint_funcs.h"
#include "pixels/tile_manager.h"

// Turns a set of image values into an image with one filled layer and a display, and remembers
// those values for the next time. image_new works on a private copy: the remembered or passed
// values first, then those of a template image, then the edit buffer's size, and it hands the
// result to the dialog. image_new_create_image stores the values it is given before it makes the
// image, which also ends the edit buffer's turn at setting the size. The list getters and
// image_new_values_new run image_new_init themselves, so their callers need no setup call.
gboolean image_new_cut_buffer_size_pending = FALSE;
NewImageValues image_new_last_values;

static GSList *image_types = nullptr;
static GSList *fill_types = nullptr;
static gboolean image_new_ready = FALSE;

static GSList *choices_append (GSList *list, int value, const char *label)
{
  NewImageChoice *choice = g_new (NewImageChoice, 1);
  choice->value = value;
  choice->label = _(label);
  return g_slist_append (list, choice);
}

void image_new_init ()
{
  // A second pass would append each choice again and overwrite the remembered values with the
  // settings.
  if (image_new_ready)
    return;
  image_new_ready = TRUE;

  image_types = choices_append (image_types, RGB, N_("RGB"));
  image_types = choices_append (image_types, GRAY, N_("Grayscale"));

  fill_types = choices_append (fill_types, FG_IMAGE_FILL, N_("Foreground"));
  fill_types = choices_append (fill_types, BG_IMAGE_FILL, N_("Background"));
  fill_types = choices_append (fill_types, WHITE_IMAGE_FILL, N_("White"));
  fill_types = choices_append (fill_types, TRANS_IMAGE_FILL, N_("Transparent"));

  image_new_last_values.width = default_width;
  image_new_last_values.height = default_height;
  image_new_last_values.unit = default_units;
  image_new_last_values.xresolution = default_xresolution;
  image_new_last_values.yresolution = default_yresolution;
  image_new_last_values.res_unit = default_resolution_units;
  image_new_last_values.type = default_type;
  image_new_last_values.fill_type = BG_IMAGE_FILL;
}

void file_new_cmd_callback (GtkWidget *, gpointer, guint action)
{
  VeskImage *template_image = nullptr;
  if (action)
    {
      VDisplay *display = vdisplay_active ();
      if (display)
        template_image = display->image;
    }
  image_new (nullptr, template_image);
}

void image_new (const NewImageValues *template_values, VeskImage *template_image)
{
  image_new_init ();
  NewImageValues *values = image_new_values_new (template_values);

  if (template_image)
    {
      values->width = vesk_image_get_width (template_image);
      values->height = vesk_image_get_height (template_image);
      values->unit = vesk_image_get_unit (template_image);
      vesk_image_get_resolution (template_image, &values->xresolution, &values->yresolution);
      // The dialog offers only RGB and grey, so an indexed template becomes RGB.
      int base_type = vesk_image_base_type (template_image);
      values->type = base_type == INDEXED ? RGB : base_type;
    }

  // Comes after the template so that the edit buffer's size wins, while unit, resolution and type
  // stay the template's. A 640 x 480 template with a 100 x 50 buffer opens the dialog at 100 x 50.
  if (image_new_cut_buffer_size_pending && edit_buffer)
    {
      values->width = edit_buffer->width;
      values->height = edit_buffer->height;
    }

  file_new_dialog_create (values);
  // The dialog has made its own copy, so this one can go at once.
  image_new_values_free (values);
}

const GSList *image_new_get_image_types ()
{
  image_new_init ();
  return image_types;
}

const GSList *image_new_get_fill_types ()
{
  image_new_init ();
  return fill_types;
}

NewImageValues *image_new_values_new (const NewImageValues *src)
{
  image_new_init ();
  // The copy is the caller's, to be released with image_new_values_free.
  NewImageValues *values = g_new (NewImageValues, 1);
  *values = src ? *src : image_new_last_values;
  return values;
}

void image_new_values_free (NewImageValues *values)
{
  vesk_return_if_fail (values != NULL);
  g_free (values);
}

void image_new_set_default_values (const NewImageValues *values)
{
  vesk_return_if_fail (values != NULL);
  image_new_init ();
  image_new_last_values = *values;
  image_new_cut_buffer_size_pending = FALSE;
}

VeskImage *image_new_create_image (const NewImageValues *values)
{
  vesk_return_val_if_fail (values != NULL, nullptr);

  // Copied first: the caller's record may be the remembered one.
  const NewImageValues v = *values;
  // Remembered even when the image cannot be made afterwards.
  image_new_set_default_values (&v);

  // Any type but RGB is made as grey. Only the transparent fill gives the layer an alpha channel.
  const bool grey = v.type != RGB;
  const int layer_type = v.fill_type == TRANS_IMAGE_FILL ? (grey ? GRAYA_IMAGE : RGBA_IMAGE)
                                                          : (grey ? GRAY_IMAGE : RGB_IMAGE);

  VeskImage *image = vimage_new (v.width, v.height, grey ? GRAY : RGB);
  if (!image)
    return nullptr;
  vesk_image_set_resolution (image, v.xresolution, v.yresolution);
  vesk_image_set_unit (image, v.unit);

  VeskLayer *layer = layer_new (image, vesk_image_get_width (image),
                                vesk_image_get_height (image), layer_type, _("Background"),
                                255, NORMAL_MODE);
  if (!layer)
    return image;

  vesk_image_disable_undo (image);
  vesk_image_add_layer (image, layer, 0);
  vesk_image_enable_undo (image);

  drawable_fill (VESK_DRAWABLE (layer), v.fill_type);
  vesk_image_clean_all (image);

  VDisplay *display = vdisplay_new (image, 0x0101);
  // Without a display the user's context keeps the one it had.
  if (display)
    vesk_context_set_display (vesk_context_get_user (), display);
  return image;
}

// Counts one byte per channel: three for RGB or one for grey, plus one for alpha with a
// transparent fill. 256 x 256 in transparent RGB gives 65536 * 4 = 262144. The product is taken in
// doubles because large sides would overflow an int.
double image_new_calculate_size (const NewImageValues *values)
{
  vesk_return_val_if_fail (values != NULL, 0.0);
  double bytes = values->type == RGB ? 3.0 : 1.0;
  if (values->fill_type == TRANS_IMAGE_FILL)
    bytes += 1.0;
  return double (values->width) * double (values->height) * bytes;
}

// The number of decimals falls as the value grows within each unit: 5000 gives "4.88 KB" and
// 262144 gives "256 KB". Megabytes are the largest unit, so 1073741824 reads "1024.0 MB". The
// caller frees the string.
gchar *image_new_get_size_string (double size)
{
  if (size < 4096)
    return g_strdup_printf (_("%d Bytes"), int (size));
  if (size < 1024 * 10)
    return g_strdup_printf (_("%.2f KB"), size / 1024);
  if (size < 1024 * 100)
    return g_strdup_printf (_("%.1f KB"), size / 1024);
  if (size < 1024 * 1024)
    return g_strdup_printf (_("%d KB"), int (size) / 1024);
  if (size < 1024 * 1024 * 10)
    return g_strdup_printf (_("%.2f MB"), size / 1024 / 1024);
  return g_strdup_printf (_("%.1f MB"), size / 1024 / 1024);
}

void image_new_use_cut_buffer_size ()
{
  image_new_cut_buffer_size_pending = TRUE;
}
