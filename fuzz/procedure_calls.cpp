// Runs a byte-coded sequence of built-in procedure calls, with argument
// cells of the declared types but any values, on a small image with layers,
// a layer mask, a channel and guides: whatever a plug-in sends, an invoker
// answers a status and never crashes or leaks.

#include "fuzz_support.h"

#include "app/app_procs.h"
#include "config/veskunit.h"
#include "model/channel.h"
#include "model/context_manager.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "pixels/combine_regions.h"
#include "pixels/paint_funcs.h"
#include "procedure_defs/internal_procs.h"
#include "procedures/procedural_db.h"
#include "resources/brushes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Input = fuzz_support::ByteReader;

// Everything but the procedures that write files or make units for good.
const char *const procedures[] = {
  "vesk_list_images", "vesk_image_new", "vesk_image_resize", "vesk_image_scale",
  "vesk_image_delete", "vesk_image_free_shadow", "vesk_image_get_layers",
  "vesk_image_get_channels", "vesk_image_unset_active_channel",
  "vesk_image_pick_correlate_layer", "vesk_image_raise_layer", "vesk_image_lower_layer",
  "vesk_image_raise_layer_to_top", "vesk_image_lower_layer_to_bottom",
  "vesk_image_merge_visible_layers", "vesk_image_merge_down", "vesk_image_flatten",
  "vesk_image_add_layer", "vesk_image_remove_layer", "vesk_image_add_layer_mask",
  "vesk_image_remove_layer_mask", "vesk_image_raise_channel", "vesk_image_lower_channel",
  "vesk_image_add_channel", "vesk_image_remove_channel", "vesk_image_active_drawable",
  "vesk_image_base_type", "vesk_image_get_cmap", "vesk_image_set_cmap",
  "vesk_image_enable_undo", "vesk_image_disable_undo", "vesk_image_freeze_undo",
  "vesk_image_thaw_undo", "vesk_image_clean_all", "vesk_image_floating_selection",
  "vesk_image_floating_sel_attached_to", "vesk_image_thumbnail", "vesk_image_width",
  "vesk_image_height", "vesk_image_get_active_layer", "vesk_image_set_active_layer",
  "vesk_image_get_active_channel", "vesk_image_set_active_channel", "vesk_image_get_selection",
  "vesk_image_get_component_active", "vesk_image_set_component_active",
  "vesk_image_get_component_visible", "vesk_image_set_component_visible",
  "vesk_image_get_filename", "vesk_image_set_filename", "vesk_image_get_resolution",
  "vesk_image_set_resolution", "vesk_image_get_unit", "vesk_image_set_unit",
  "vesk_image_get_layer_by_tattoo", "vesk_image_get_channel_by_tattoo",
  "vesk_image_add_hguide", "vesk_image_add_vguide", "vesk_image_delete_guide",
  "vesk_image_find_next_guide", "vesk_image_get_guide_orientation",
  "vesk_image_get_guide_position", "vesk_undo_push_group_start", "vesk_undo_push_group_end",
  "vesk_unit_get_number_of_units", "vesk_unit_get_deletion_flag", "vesk_unit_set_deletion_flag",
  "vesk_unit_get_identifier", "vesk_unit_get_factor", "vesk_unit_get_digits",
  "vesk_unit_get_symbol", "vesk_unit_get_abbreviation", "vesk_unit_get_singular",
  "vesk_unit_get_plural", "vesk_veskrc_query", "vesk_get_monitor_resolution",
  "vesk_display_new", "vesk_display_delete", "vesk_displays_flush", "vesk_convert_rgb",
  "vesk_convert_grayscale", "vesk_convert_indexed", "vesk_airbrush", "vesk_airbrush_default",
  "vesk_clone", "vesk_clone_default", "vesk_convolve", "vesk_convolve_default", "vesk_dodgeburn",
  "vesk_dodgeburn_default", "vesk_eraser", "vesk_eraser_default", "vesk_paintbrush",
  "vesk_paintbrush_default", "vesk_pencil", "vesk_smudge", "vesk_smudge_default",
  "vesk_rect_select", "vesk_ellipse_select", "vesk_brightness_contrast", "vesk_levels",
  "vesk_posterize", "vesk_desaturate", "vesk_equalize", "vesk_invert", "vesk_curves_spline",
  "vesk_curves_explicit", "vesk_color_balance", "vesk_histogram", "vesk_hue_saturation",
  "vesk_threshold", "vesk_crop", "vesk_flip",
  "vesk_perspective", "vesk_rotate", "vesk_scale", "vesk_shear", "vesk_color_picker",
  "vesk_free_select", "vesk_fuzzy_select",
  "vesk_by_color_select", "vesk_blend", "vesk_bucket_fill",
};

// Small sizes keep each run fast (a few scalings of an image tens of
// thousands of pixels high outlast the fuzzer's time limit); the edges are
// where the checks are.
const gint32 integers[] = { -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 31, 64, 100, 128, 129,
                            255, 256, 257, 767, 768, 769, 1 << 20, INT_MIN, INT_MAX };
const gdouble floats[] = { 0.0, -1.0, 0.5, 50.0, 100.0, 100.5, 72.0, 1e300, -1e300 };
const char *const strings[] = { nullptr, "", "Untitled", "undo-levels", "x", "Background" };

struct Ids
{
  std::vector<gint32> images, drawables;
};

gint32 pick (Input &in, const std::vector<gint32> &known)
{
  uint8_t b = in.byte ();
  if (b < 200 && !known.empty ())
    return known[b % known.size ()];
  return integers[b % G_N_ELEMENTS (integers)];
}

// The wire delivers as many elements of the array in cell i as the count
// cell before it says; the count is held at max and at 0 from below, and
// the cell is set to what is delivered.
size_t array_length (Argument *cells, int i, gint32 max)
{
  const gint32 count = cells[i - 1].value.pdb_int;
  const size_t n = count > 0 ? size_t (MIN (count, max)) : 0;
  cells[i - 1].value.pdb_int = gint32 (n);
  return n;
}

void fill_cell (Input &in, const ProcArg &row, Argument *cells, int i, const Ids &ids,
                std::vector<void *> &owned)
{
  Argument &cell = cells[i];
  cell.arg_type = row.arg_type;
  switch (row.arg_type)
    {
    case PDB_FLOAT:
      cell.value.pdb_float = floats[in.byte () % G_N_ELEMENTS (floats)];
      break;
    case PDB_STRING:
      cell.value.pdb_pointer = const_cast<char *> (strings[in.byte () % G_N_ELEMENTS (strings)]);
      break;
    case PDB_INT8ARRAY:
      {
        const size_t n = array_length (cells, i, 1024);
        guchar *bytes = n ? g_new (guchar, n) : nullptr;
        for (size_t k = 0; k < n; k++)
          bytes[k] = in.byte ();
        owned.push_back (bytes);
        cell.value.pdb_pointer = bytes;
      }
      break;
    case PDB_FLOATARRAY:
      {
        const size_t n = array_length (cells, i, 64);
        gdouble *values = n ? g_new (gdouble, n) : nullptr;
        for (size_t k = 0; k < n; k++)
          {
            const uint8_t b = in.byte ();
            values[k] = b == 255 ? NAN : b < 128 ? b * 0.25 - 4.0 : floats[b % G_N_ELEMENTS (floats)];
          }
        owned.push_back (values);
        cell.value.pdb_pointer = values;
      }
      break;
    case PDB_COLOR:
      {
        guchar *rgb = g_new (guchar, 3);
        for (int k = 0; k < 3; k++)
          rgb[k] = in.byte ();
        owned.push_back (rgb);
        cell.value.pdb_pointer = rgb;
      }
      break;
    case PDB_IMAGE:
      cell.value.pdb_int = pick (in, ids.images);
      break;
    case PDB_LAYER:
    case PDB_CHANNEL:
    case PDB_DRAWABLE:
      cell.value.pdb_int = pick (in, ids.drawables);
      break;
    default:
      cell.value.pdb_int = integers[in.byte () % G_N_ELEMENTS (integers)];
      break;
    }
}

// Scaling an image scales its layers by the same ratio, and a few
// scalings of a tiny image make layers of millions of pixels whose
// resampling alone outlasts the time limit; such calls are skipped.
bool too_costly (const char *name, const Argument *cells)
{
  constexpr double max_pixels = 1 << 18;
  if (std::strcmp (name, "vesk_image_new") == 0)
    return double (cells[0].value.pdb_int) * cells[1].value.pdb_int > max_pixels;
  // A thumbnail scales every layer by the thumbnail's ratio to the image,
  // also the parts of layers that lie outside a shrunk canvas.
  const bool scale = std::strcmp (name, "vesk_image_scale") == 0;
  if (!scale && std::strcmp (name, "vesk_image_thumbnail") != 0)
    return false;
  GObject *object = pdb_id_to_image (cells[0].value.pdb_int);
  VeskImage *image = object ? VESK_IMAGE (object) : nullptr;
  if (!image || cells[1].value.pdb_int <= 0 || cells[2].value.pdb_int <= 0)
    return false;
  double fx = double (cells[1].value.pdb_int) / image->width;
  double fy = double (cells[2].value.pdb_int) / image->height;
  if (!scale)
    fx = fy = std::max (fx, fy);
  double pixels = double (image->width) * image->height * fx * fy;
  for (GSList *l = image->layers; l; l = l->next)
    {
      const VeskDrawable *d = static_cast<VeskDrawable *> (l->data);
      pixels += d->width * fx * d->height * fy;
    }
  return pixels > max_pixels;
}

void collect_image (gpointer image, gpointer data)
{
  static_cast<std::vector<VeskImage *> *> (data)->push_back (VESK_IMAGE (image));
}

void setup ()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  fuzz_support::private_root ();
  fuzz_support::silence ();
  run_without_interface = TRUE;
  vimage_init ();
  context_manager_init ();
  brushes_create_default_brush ();
  procedural_db_init ();
  internal_procs_init ();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  setup ();
  if (size > 4096)
    return 0;
  Input in { data, size };

  VeskImage *image = vimage_new (24, 16, RGB);
  VeskLayer *base = layer_new (image, 24, 16, RGB_IMAGE, "Background", 255, NORMAL_MODE);
  vesk_image_add_layer (image, base, 0);
  VeskLayer *top = layer_new (image, 12, 12, RGBA_IMAGE, "top", 128, NORMAL_MODE);
  vesk_image_add_layer (image, top, -1);
  static const guchar red[3] = { 255, 0, 0 };
  VeskLayerMask *mask = layer_mask_new (image, 12, 12, "mask", 255, red);
  vesk_image_add_layer_mask (image, top, mask);
  VeskChannel *channel = channel_new (image, 24, 16, "channel", 128, red);
  vesk_image_add_channel (image, channel, 0);
  // A floating layer and channel that belong to no image.
  VeskLayer *loose = layer_new (image, 4, 4, GRAYA_IMAGE, "loose", 255, NORMAL_MODE);
  g_object_ref_sink (loose);

  Ids ids;
  ids.images = { pdb_image_to_id (image) };
  for (void *d : { (void *) base, (void *) top, (void *) mask, (void *) channel, (void *) loose,
                   (void *) vesk_image_get_mask (image) })
    ids.drawables.push_back (drawable_ID (static_cast<VeskDrawable *> (d)));

  int before = vesk_unit_get_number_of_units ();
  for (int calls = 0; calls < 32 && !in.done (); calls++)
    {
      const char *name = procedures[in.byte () % G_N_ELEMENTS (procedures)];
      ProcRecord *record = procedural_db_lookup (name);
      if (!record)
        continue;
      std::vector<Argument> cells (size_t (record->num_args) + 1);
      std::vector<void *> owned;
      for (int i = 0; i < record->num_args; i++)
        fill_cell (in, record->args[i], cells.data (), i, ids, owned);
      if (too_costly (name, cells.data ()))
        {
          for (void *p : owned)
            g_free (p);
          continue;
        }
      gint n = 0;
      Argument *ret = procedural_db_execute (name, cells.data (), record->num_args, &n);
      // New images and layers join the IDs later calls may name.
      if (ret[0].value.pdb_int == PDB_SUCCESS)
        for (int k = 0; k < n; k++)
          {
            if (record->values[k].arg_type == PDB_IMAGE)
              ids.images.push_back (ret[k + 1].value.pdb_int);
            else if (record->values[k].arg_type == PDB_LAYER
                     || record->values[k].arg_type == PDB_DRAWABLE)
              ids.drawables.push_back (ret[k + 1].value.pdb_int);
          }
      procedural_db_destroy_args (ret, n + 1);
      for (void *p : owned)
        g_free (p);
    }

  // Every open image goes, also those the calls made.
  std::vector<VeskImage *> open;
  vesk_set_foreach (open_images, collect_image, &open);
  for (VeskImage *img : open)
    {
      while (img->group_count > 0 && undo_push_group_end (img))
        ;
      g_object_unref (img);
    }
  g_object_unref (loose);
  if (vesk_unit_get_number_of_units () != before)
    vesk_unit_free_user_units ();
  return 0;
}
