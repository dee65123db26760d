// Runs a byte-coded sequence of undoable edits on a small image (layers
// added, removed, moved, painted, masked, scaled, resized, merged and
// renamed; channels, the selection and its mask operations, floating
// selections, cut pixels, quick mask, guides, parasites, image resize and
// scale; groups, undo and redo), then checks what the history promises: undoing
// everything gives back the image as it was before the first edit, and
// redoing everything the image as it was after the last.

#include "app/app_procs.h"
#include "config/settings.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Reads parameters from the input; past its end every read gives 0.
struct Input
{
  // The buffer belongs to the caller and is only read; at moves forward and never passes size.
  const uint8_t *data;
  size_t size, at = 0;

  bool more () const { return at < size; }
  // A read past the end does not move the position, so a step cut short by the end of the input
  // still runs, with zeros for its missing parameters.
  int byte () { return at < size ? data[at++] : 0; }
  // -range .. range
  int signed_small (int range) { return byte () % (2 * range + 1) - range; }
};

// Copies a whole plane into one packed buffer, rows top to bottom with no padding, so that two
// planes can be compared with a plain vector comparison whatever their tile layout.
std::vector<guchar> plane_bytes (TileManager *tm)
{
  std::vector<guchar> out (size_t (tm->width) * tm->height * tm->bpp);
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, tm->width, tm->height, FALSE);
  for (int y = 0; y < tm->height; y++)
    pixel_region_get_row (&pr, 0, y, tm->width, out.data () + size_t (y) * tm->width * tm->bpp,
                          1);
  return out;
}

// Fills a rectangle with a pattern that depends on column, row and seed. The rectangle is clipped
// to the plane first, so callers may pass positions and sizes that run over the edge; if nothing
// is left, nothing is written.
void paint (TileManager *tm, int x, int y, int w, int h, int seed)
{
  x = std::clamp (x, 0, tm->width);
  y = std::clamp (y, 0, tm->height);
  // The position is already clamped, so the remaining width cannot be negative: x 60 on a plane 48
  // wide becomes 48, w becomes 0, and the function returns.
  w = std::min (w, tm->width - x);
  h = std::min (h, tm->height - y);
  if (w <= 0 || h <= 0)
    return;
  PixelRegion pr;
  pixel_region_init (&pr, tm, x, y, w, h, TRUE);
  std::vector<guchar> row (size_t (w) * tm->bpp);
  for (int j = 0; j < h; j++)
    {
      // The sum is cut to a byte: i 1, j 2, seed 3 gives 37 + 22 + 303 = 362, stored as 106. As
      // 101 is odd, two seeds less than 256 apart differ in every byte they write to the same
      // rectangle.
      for (size_t i = 0; i < row.size (); i++)
        row[i] = guchar (i * 37 + size_t (j) * 11 + size_t (seed) * 101);
      pixel_region_set_row (&pr, x, y + j, w, row.data ());
    }
}

// Everything the edits change that undo must give back.
struct Drawable
{
  // The ID is compared too, so undo has to bring back a drawable with the same identity, not just
  // one that looks the same.
  int ID, width, height, offset_x, offset_y, type, visible;
  std::string name;
  std::vector<guchar> pixels;
  // Ties references to the members, so no pixels are copied. The pixels come last because tuple
  // equality stops at the first difference, which leaves the long comparison until the cheap
  // fields agree.
  auto key () const
  {
    return std::tie (ID, width, height, offset_x, offset_y, type, visible, name, pixels);
  }
  bool operator== (const Drawable &o) const { return key () == o.key (); }
};

Drawable drawable_state (VeskDrawable *d)
{
  // A null name is stored as an empty string, since a std::string cannot be built from null.
  return { d->ID, d->width, d->height, d->offset_x, d->offset_y, d->type, d->visible,
           d->name ? d->name : "", plane_bytes (d->tiles) };
}

struct Snapshot
{
  int width, height, base_type;
  // Layers and channels stay in list order, so a wrong stacking order counts as a difference.
  // Masks hold entries just for layers that have one; the mask flag in layer_state tells which
  // layers those are.
  std::vector<Drawable> layers, masks, channels;
  std::vector<std::vector<int>> layer_state;   // mode, opacity, mask and float flags
  Drawable selection;
  std::vector<std::vector<int>> guides;
  std::vector<std::string> parasites;
  // The floating selection is kept as its layer's ID, with 0 for none.
  int floating_sel, quick_mask;

  bool operator== (const Snapshot &o) const
  {
    return std::tie (width, height, base_type, layers, masks, channels, layer_state, selection,
                     guides, parasites, floating_sel, quick_mask)
           == std::tie (o.width, o.height, o.base_type, o.layers, o.masks, o.channels,
                        o.layer_state, o.selection, o.guides, o.parasites, o.floating_sel,
                        o.quick_mask);
  }
};

// Callback for parasite_list_foreach; data is the vector to append to. The value is taken by its
// size and not as a C string, because the payloads are raw bytes and may hold zeros.
void note_parasite (const char *name, Parasite *p, gpointer data)
{
  static_cast<std::vector<std::string> *> (data)->push_back (
    std::string (name) + "=" + std::string (static_cast<const char *> (p->data), p->size));
}

std::vector<std::string> parasites_of (ParasiteList *list)
{
  std::vector<std::string> out;
  parasite_list_foreach (list, note_parasite, &out);
  // Sorted so that the order in which the list is walked does not matter: a parasite that is
  // removed and put back may land in another place.
  std::sort (out.begin (), out.end ());
  return out;
}

// Copies the image's state into plain values that hold no pointers into the model, so a snapshot
// stays valid while later undo and redo steps free or replace layers, channels and tiles.
Snapshot snapshot (VeskImage *img)
{
  Snapshot s;
  s.width = img->width;
  s.height = img->height;
  s.base_type = img->base_type;
  for (GSList *l = img->layers; l; l = l->next)
    {
      VeskLayer *layer = VESK_LAYER (l->data);
      s.layers.push_back (drawable_state (&layer->drawable));
      // The order of these values is free, but it is the same for each layer, and a mismatch in
      // one of them makes the whole snapshot differ.
      s.layer_state.push_back ({ layer->mode, layer->opacity, layer->mask != nullptr,
                                 layer->apply_mask, layer->edit_mask, layer->show_mask,
                                 layer->preserve_trans,
                                 layer->fs.drawable ? layer->fs.drawable->ID : 0 });
      if (layer->mask)
        s.masks.push_back (drawable_state (&layer->mask->channel.drawable));
      // The layer's ID goes in front of the text, so a parasite that comes back on the wrong layer
      // is noticed.
      for (std::string &p : parasites_of (layer->drawable.parasites))
        s.parasites.push_back ("layer " + std::to_string (layer->drawable.ID) + " " + p);
    }
  for (GSList *l = img->channels; l; l = l->next)
    s.channels.push_back (drawable_state (&VESK_CHANNEL (l->data)->drawable));
  s.selection = drawable_state (&img->selection->drawable);
  for (GList *l = img->guides; l; l = l->next)
    {
      auto *g = static_cast<Guide *> (l->data);
      s.guides.push_back ({ g->guide_id, g->position, g->orientation });
    }
  // Guides are compared as a set, by ID first, because undo may put one back at another place in
  // the list.
  std::sort (s.guides.begin (), s.guides.end ());
  for (std::string &p : parasites_of (img->parasites))
    s.parasites.push_back ("image " + p);
  s.floating_sel = img->floating_sel ? img->floating_sel->drawable.ID : 0;
  s.quick_mask = img->quick_mask_on;
  return s;
}

// Aborting is what makes the fuzzing engine record the input as a failure; stderr tells which
// promise was broken.
void check (bool ok, const char *what)
{
  if (!ok)
    {
      std::fprintf (stderr, "undo history check failed: %s\n", what);
      std::abort ();
    }
}

// Precondition failures mean a fault in the model; messages are refusals.
void on_log (const gchar *, GLogLevelFlags level, const gchar *message, gpointer)
{
  // The other levels, such as plain messages, return without output, so an edit that the model
  // turns down with a message does not end the run.
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR))
    {
      std::fprintf (stderr, "unexpected log: %s\n", message);
      std::abort ();
    }
}

// Scaling the image and merging far-apart layers can make layers much
// larger than the image; past this the sequence stops growing them, so that
// one input stays small and quick.
bool roomy (VeskImage *img)
{
  for (GSList *l = img->layers; l; l = l->next)
    {
      const VeskDrawable *d = &VESK_LAYER (l->data)->drawable;
      if (d->width > 160 || d->height > 160 || std::abs (d->offset_x) > 200
          || std::abs (d->offset_y) > 200)
        return false;
    }
  return true;
}

// Maps a number from the input to a layer by wrapping round the count: 7 with three layers picks
// index 1. Gives null when the image has no layers, so that no modulo by zero happens and callers
// must test the result.
VeskLayer *nth_layer (VeskImage *img, int n)
{
  const guint count = g_slist_length (img->layers);
  return count ? VESK_LAYER (g_slist_nth_data (img->layers, guint (n) % count)) : nullptr;
}

// Each turn reads a layer byte and an operation byte, then whatever parameters the chosen case
// takes. It returns with every undo group closed, which the caller's undo and redo loops rely on.
void run (VeskImage *img, Input &in)
{
  static const int types[] = { RGBA_IMAGE, RGBA_IMAGE, RGB_IMAGE, GRAYA_IMAGE };
  int seed = 0;
  while (in.more ())
    {
      // The seed grows by one per step, so each step paints a pattern of its own and a record
      // restored in the wrong place shows up in the pixels.
      seed++;
      VeskLayer *layer = nth_layer (img, in.byte ());
      // For example, a byte of 50 gives 18, the undo and redo case.
      const int op = in.byte () % 32;
      // Edits relax a floating selection first and rigor it after, as the
      // editor's commands and tools do; the float operations, undo and
      // groups take it as it is.
      VeskLayer *floating = img->floating_sel;
      const bool takes_float_as_is = op == 18 || op == 19 || (op >= 23 && op <= 26) || op == 30;
      const bool relaxed = floating && !takes_float_as_is;
      if (relaxed)
        {
          // The outer group ties relax, edit and rigor together, so one undo takes back all three
          // and never stops with the float half relaxed.
          undo_push_group_start (img, MISC_UNDO);
          floating_sel_relax (floating, TRUE);
        }
      switch (op)
        {
        case 0:
          {
            const int w = 1 + in.byte () % 40, h = 1 + in.byte () % 40;
            VeskLayer *fresh =
              layer_new (img, w, h, types[in.byte () % 4], "layer", 255, NORMAL_MODE);
            paint (fresh->drawable.tiles, 0, 0, w, h, seed);
            // The layer is not in the image yet, so its pixels and offset are set without undo
            // records; adding it is the step that gets recorded.
            layer_translate_no_undo (fresh, in.signed_small (20), in.signed_small (20));
            fresh->mode = in.byte () % 16;
            fresh->opacity = in.byte ();
            // Positions run from -1 to 3. If the image refuses the layer, nobody else owns it:
            // sinking its initial reference and dropping that frees it.
            if (!vesk_image_add_layer (img, fresh, in.byte () % 5 - 1))
              g_object_unref (g_object_ref_sink (fresh));
          }
          break;
        case 1:
          if (layer)
            vesk_image_remove_layer (img, layer);
          break;
        case 2:
          if (layer)
            layer_translate (layer, in.signed_small (10), in.signed_small (10));
          break;
        case 3:
          if (VeskDrawable *d = vesk_image_active_drawable (img))
            {
              const int x = in.byte () % 70, y = in.byte () % 70;
              const int w = in.byte () % 70, h = in.byte () % 70;
              // The record needs the pixels from before the stroke, so it is pushed first. It
              // takes two corners where paint takes a size, hence x + w and y + h.
              undo_push_image (img, d, x, y, x + w, y + h);
              paint (d->tiles, x, y, w, h, seed);
            }
          break;
        case 4:
          // A mask is tried just on a layer that has alpha, is not indexed and has none yet; in
          // other cases the mode byte is not read.
          if (layer && !layer->mask && layer_has_alpha (layer)
              && !vesk_drawable_indexed (&layer->drawable))
            {
              VeskLayerMask *mask = layer_create_mask (layer, in.byte () % 3);
              // Painted before the mask is attached, so these pixels are part of the mask when it
              // is recorded. On a layer smaller than 8 by 8, paint clips the square.
              paint (mask->channel.drawable.tiles, 0, 0, 8, 8, seed);
              vesk_image_add_layer_mask (img, layer, mask);
            }
          break;
        case 5:
          if (layer)
            vesk_image_remove_layer_mask (img, layer, in.byte () % 2);
          break;
        case 6:
          if (layer)
            {
              // The group turns whatever layer_scale records into a single undo step.
              undo_push_group_start (img, LAYER_SCALE_UNDO);
              layer_scale (layer, 1 + in.byte () % 50, 1 + in.byte () % 50, in.byte () & 1);
              undo_push_group_end (img);
            }
          break;
        case 7:
          if (layer)
            {
              undo_push_group_start (img, LAYER_RESIZE_UNDO);
              layer_resize (layer, 1 + in.byte () % 50, 1 + in.byte () % 50,
                            in.signed_small (20), in.signed_small (20));
              undo_push_group_end (img);
            }
          break;
        case 8:
          vesk_image_resize (img, 8 + in.byte () % 60, 8 + in.byte () % 60, in.signed_small (16),
                             in.signed_small (16));
          break;
        case 9:
          if (roomy (img))
            vesk_image_scale (img, 8 + in.byte () % 60, 8 + in.byte () % 60);
          break;
        case 10:
          {
            static const guchar red[3] = { 255, 0, 0 };
            // The channel takes the image's present size, which earlier resize or scale steps may
            // have changed.
            VeskChannel *channel = channel_new (img, img->width, img->height, "channel", 50, red);
            paint (channel->drawable.tiles, 0, 0, img->width, img->height, seed);
            vesk_image_add_channel (img, channel, 0);
          }
          break;
        case 11:
          // The test for an empty list comes first because the index is taken modulo the list's
          // length.
          if (img->channels)
            vesk_image_remove_channel (
              img, VESK_CHANNEL (g_slist_nth_data (
                     img->channels, guint (in.byte ()) % g_slist_length (img->channels))));
          break;
        case 12:
          if (roomy (img))
            vesk_image_merge_visible_layers (img, in.byte () % 3);
          break;
        case 13:
          if (layer && roomy (img))
            vesk_image_merge_down (img, layer, in.byte () % 3);
          break;
        case 14:
          vesk_image_flatten (img);
          break;
        case 15:
          {
            // Just three names are in use, a to c, so that attaching often replaces an earlier
            // parasite and detaching often finds one.
            const char name[2] = { char ('a' + in.byte () % 3), 0 };
            const int what = in.byte () % 4;
            Parasite *p = parasite_new (name, PARASITE_UNDOABLE, 2, &seed);
            if (what == 0)
              vesk_image_attach_parasite (img, p);
            else if (what == 1)
              vesk_image_detach_parasite (img, name);
            else if (layer && what == 2)
              vesk_drawable_attach_parasite (&layer->drawable, p);
            else if (layer)
              vesk_drawable_detach_parasite (&layer->drawable, name);
            // Freed on every path, also after an attach, so the attach calls must not hold on to
            // this pointer.
            parasite_free (p);
          }
          break;
        case 16:
          {
            VeskChannel *mask = img->selection;
            // As with a brush stroke, the mask is recorded before it changes.
            channel_push_undo (mask);
            paint (mask->drawable.tiles, in.byte () % 60, in.byte () % 60, in.byte () % 30,
                   in.byte () % 30, seed);
            // paint writes the tiles directly and knows nothing of the channel's caches, so bounds
            // worked out for the old pixels have to be dropped by hand.
            channel_invalidate_bounds (mask);
          }
          break;
        case 17:
          {
            Guide *guide =
              (in.byte () & 1) ? vesk_image_add_hguide (img) : vesk_image_add_vguide (img);
            // The position is written after the push, so the final redo check also covers a value
            // that the push itself could not have seen.
            undo_push_guide (img, guide);
            guide->position = in.byte () % 70;
          }
          break;
        case 18:
          // Stepping through the history waits until no group is open, since an open group is an
          // unfinished step.
          if (img->group_count == 0)
            (in.byte () & 1) ? undo_redo (img) : undo_pop (img);
          break;
        case 19:
          // A group opened here may stay open over many later steps, which then undo as one. Until
          // it closes, operation 18 does nothing.
          if (in.byte () & 1)
            undo_push_group_start (img, MISC_UNDO);
          else
            undo_push_group_end (img);
          break;
        case 20:
          {
            // A selection tool: the mask recorded, then a shape combined.
            const int op = in.byte () % 4;
            // Gives -20 to 60, so shapes can start left of or above the image and can also lie
            // beyond its far edges.
            const int x = in.signed_small (40) + 20, y = in.signed_small (40) + 20;
            const int w = in.byte () % 50, h = in.byte () % 50;
            const int shape = in.byte () % 3;
            vimage_mask_undo (img);
            if (shape == 0)
              channel_combine_rect (img->selection, op, x, y, w, h);
            else
              channel_combine_ellipse (img->selection, op, x, y, w, h, shape == 2);
          }
          break;
        case 21:
          {
            // Radii run from -4 to 4 and are passed on with their sign to border, grow and shrink;
            // just feather takes the absolute value, so -3 becomes a radius of 4.5.
            const int rx = in.signed_small (4), ry = in.signed_small (4);
            switch (in.byte () % 10)
              {
              case 0: vimage_mask_clear (img); break;
              case 1: vimage_mask_all (img); break;
              case 2: vimage_mask_invert (img); break;
              case 3: vimage_mask_sharpen (img); break;
              case 4: vimage_mask_feather (img, std::abs (rx) * 1.5, std::abs (ry) * 1.5); break;
              case 5: vimage_mask_border (img, rx, ry); break;
              case 6: vimage_mask_grow (img, rx, ry); break;
              case 7: vimage_mask_shrink (img, rx, ry, in.byte () & 1); break;
              case 8: vimage_mask_translate (img, rx * 7, ry * 7); break;
              default:
                if (layer)
                  vimage_mask_layer_alpha (img, layer);
                break;
              }
          }
          break;
        case 22:
          // With no channels the second test is skipped and no byte is read, so the next step
          // starts one byte earlier in the input.
          if (img->channels && (in.byte () & 1))
            vimage_mask_load (img, VESK_CHANNEL (img->channels->data));
          else
            vimage_mask_save (img);
          break;
        case 23:
          // Limited by roomy, like scaling and merging, because the float becomes another layer of
          // the image.
          if (VeskDrawable *d = vesk_image_active_drawable (img); d && roomy (img))
            vimage_mask_float (img, d, in.signed_small (10), in.signed_small (10));
          break;
        case 24:
          if (img->floating_sel)
            floating_sel_anchor (img->floating_sel);
          else if (layer)
            floating_sel_anchor (layer);   // refused: not floating
          break;
        case 25:
          if (img->floating_sel)
            floating_sel_to_layer (img->floating_sel);
          break;
        case 26:
          if (VeskLayer *floating = img->floating_sel)
            {
              // Moving a float, as the move tool does.
              undo_push_group_start (img, LINKED_LAYER_UNDO);
              // This case is left out of the general relax above, so it does its own: the float is
              // relaxed before its offset changes and rigored at the new place, all in one group.
              floating_sel_relax (floating, TRUE);
              layer_translate (floating, in.signed_small (10), in.signed_small (10));
              floating_sel_rigor (floating, TRUE);
              undo_push_group_end (img);
            }
          break;
        case 27:
          if (VeskDrawable *d = vesk_image_active_drawable (img))
            {
              const gboolean cut = in.byte () & 1;
              // The group is opened for a plain copy too, when cut is 0, so a group with little or
              // nothing in it is also put through undo.
              undo_push_group_start (img, EDIT_CUT_UNDO);
              TileManager *buffer = vimage_mask_extract (img, d, cut, in.byte () & 1);
              undo_push_group_end (img);
              // The extracted pixels belong to the caller and are of no further use here.
              tile_manager_destroy (buffer);
            }
          break;
        case 28:
          // The old flag is recorded before it is flipped; the other way round, undo would restore
          // the new value.
          undo_push_qmask (img, img->quick_mask_on);
          img->quick_mask_on = !img->quick_mask_on;
          break;
        case 29:
          if (layer)
            {
              const char name[2] = { char ('p' + in.byte () % 3), 0 };
              // Recorded while the layer still has its old name.
              undo_push_layer_rename (img, layer);
              layer_set_name (layer, name);
            }
          break;
        case 30:
          if (img->floating_sel)
            floating_sel_remove (img->floating_sel);
          break;
        case 31:
          // Mask operations on a saved channel belong to that channel.
          if (img->channels)
            {
              VeskChannel *channel = VESK_CHANNEL (img->channels->data);
              if (in.byte () & 1)
                channel_invert (channel);
              else
                channel_grow (channel, 1 + in.byte () % 3, 1 + in.byte () % 3);
            }
          break;
        }
      if (relaxed)
        {
          // The edit may have removed, merged or anchored the float. The saved pointer is then
          // compared but not followed, and rigor runs just when it is still the image's floating
          // selection.
          if (img->floating_sel == floating)
            floating_sel_rigor (floating, TRUE);
          // Closed even if the float is gone, since the group was opened before the edit;
          // otherwise the count would stay up and block the undo case.
          undo_push_group_end (img);
        }
    }
  // Closes groups that operation 19 left open.
  while (img->group_count > 0)
    undo_push_group_end (img);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  // Each step takes at least two bytes while they last, so 400 bytes bound a run to 200 steps and
  // the history to a size that can be replayed quickly.
  if (size > 400)
    return 0;
  // Process-wide settings, made on the first call alone through the initialiser of a static.
  static bool once = [] {
    run_without_interface = TRUE;
    num_processors = 1;
    // The depth is set high because dropping old steps would leave the final undo loop short of
    // the first image.
    levels_of_undo = 1000;
    // No swap file here: the history stays in memory.
    tile_cache_set_size (std::size_t (1) << 30);
    g_log_set_default_handler (on_log, nullptr);
    return true;
  }();
  (void) once;

  // The starting image has an opaque background and a smaller layer with alpha above it, so
  // operations that need alpha and ones that meet its absence both have something to work on from
  // the first step.
  VeskImage *img = vesk_image_new (48, 40, RGB);
  VeskLayer *bg = layer_new (img, 48, 40, RGB_IMAGE, "bg", 255, NORMAL_MODE);
  paint (bg->drawable.tiles, 0, 0, 48, 40, 1);
  vesk_image_add_layer (img, bg, 0);
  VeskLayer *top = layer_new (img, 20, 30, RGBA_IMAGE, "top", 200, MULTIPLY_MODE);
  paint (top->drawable.tiles, 0, 0, 20, 30, 2);
  vesk_image_add_layer (img, top, 0);
  vesk_image_add_hguide (img)->position = 10;
  vesk_image_add_vguide (img)->position = 30;
  // Drops the records made while building the image. Without this, undoing everything would go on
  // past the starting state and take the layers away again.
  undo_free (img);

  const Snapshot before = snapshot (img);
  Input in{ data, size };
  run (img, in);
  // Steps the sequence undid itself count as done.
  while (undo_redo (img))
    ;
  // Taken at the newest end of the history, which is where the last redo loop stops as well.
  const Snapshot after = snapshot (img);

  // Each call takes back one step and gives false when none is left, so the empty loop runs to the
  // oldest state.
  while (undo_pop (img))
    ;
  check (snapshot (img) == before, "undoing everything gives back the first image");
  // Runs on the image that has just been undone completely, so each step is redone from the state
  // its undo left behind.
  while (undo_redo (img))
    ;
  check (snapshot (img) == after, "redoing everything gives back the last image");

  g_object_unref (img);
  return 0;
}
