// The undo and redo stacks of images: pushing records and groups, keeping
// the number of steps to the "undo-levels" setting, undoing and redoing one
// step, and the names of the steps.

#include "model/undo.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "model/display_hooks.h"
#include "model/veskimage.h"
#include "platform/intl.h"

// A dirty count that no sequence of undos or redos can bring back to 0: the
// saved state is gone from the history.
static constexpr int UNREACHABLE_CLEAN = 10000;

// Set by the pop of a size change, consumed at the end of the step.
static gboolean shrink_wrap = FALSE;

static const char *const undo_names[] = {
  N_("<<invalid>>"),      // 0
  N_("image"),
  N_("image mod"),
  N_("mask"),
  N_("layer move"),
  N_("transform"),        // 5
  N_("paint"),
  N_("layer"),
  N_("layer mod"),
  N_("layer mask"),
  N_("layer change"),     // 10
  N_("layer position"),
  N_("channel"),
  N_("channel mod"),
  N_("FS to layer"),
  N_("vimage"),           // 15
  N_("FS rigor"),
  N_("FS relax"),
  N_("guide"),
  nullptr,                // 19 does not exist
  N_("float selection"),  // 20
  N_("paste"),
  N_("cut"),
  N_("transform core"),
  N_("paint core"),
  N_("floating layer"),   // 25
  N_("linked layer"),
  N_("apply layer mask"),
  N_("layer merge"),
  N_("FS anchor"),
  N_("vimage mod"),       // 30
  N_("crop"),
  N_("layer scale"),
  N_("layer resize"),
  N_("quickmask"),        // 34
};

// ---------------------------------------------------------------------------
// Freeing.

static void undo_free_list (VeskImage *image, int state, GSList *list)
{
  for (GSList *l = list; l; l = l->next)
    {
      auto *undo = static_cast<Undo *> (l->data);
      if (!undo)
        continue;
      if (undo->free_func)
        undo->free_func (state, undo->data);
      image->undo_bytes -= undo->bytes;
      g_free (undo);
    }
  g_slist_free (list);
}

// was_negative: the dirty count before the change that discards the redo
// history was negative, so the saved state lay in that history.
static void undo_free_redo (VeskImage *image, gboolean was_negative)
{
  if (!image->redo_stack)
    return;
  GSList *redo = image->redo_stack;
  image->redo_stack = nullptr;
  undo_free_list (image, REDO, redo);
  if (was_negative || image->dirty < 0)
    image->dirty = UNREACHABLE_CLEAN;
}

// Drops the oldest step: everything below the last entry that starts a step
// (a record outside any group, or a group's opening mark) above the bottom.
static void undo_drop_oldest (VeskImage *image)
{
  GSList *last = nullptr;
  gboolean in_group = FALSE;

  for (GSList *l = image->undo_stack; l && l->next; l = l->next)
    {
      if (!l->data)
        in_group = !in_group;
      if (!in_group)
        last = l;
    }

  if (last)
    {
      GSList *oldest = last->next;
      last->next = nullptr;
      undo_free_list (image, UNDO, oldest);
    }
  else
    {
      GSList *all = image->undo_stack;
      image->undo_stack = nullptr;
      undo_free_list (image, UNDO, all);
    }

  image->undo_levels--;
  vesk_image_undo_event (image, UNDO_EXPIRED);
}

static gboolean undo_make_room (VeskImage *image)
{
  if (levels_of_undo == 0)
    return FALSE;
  while (image->undo_levels >= levels_of_undo && image->undo_stack)
    undo_drop_oldest (image);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Undoing and redoing.

static void undo_step_done (VeskImage *image, int state)
{
  // Undo can shrink what the border around the canvas surrounds.
  if (display_hooks.expose_border)
    display_hooks.expose_border (image);
  if (display_hooks.flush)
    display_hooks.flush ();
  if (shrink_wrap)
    {
      if (display_hooks.shrink_wrap)
        display_hooks.shrink_wrap (image);
      shrink_wrap = FALSE;
    }
  vesk_image_undo_event (image, state == UNDO ? UNDO_POPPED : UNDO_REDO);
}

// Moves entries from *from to *to until one step has been undone (state
// UNDO) or redone (REDO).  A step whose records all answer FALSE (a layer
// deleted since, an empty group) is passed over and the next one taken.
static gboolean undo_pop_stack (VeskImage *image, GSList **from, GSList **to, int state)
{
  const int level_change = (state == UNDO) ? -1 : 1;
  gboolean in_group = FALSE;
  gboolean group_result = FALSE;

  while (*from)
    {
      GSList *entry = *from;
      *from = entry->next;
      entry->next = *to;
      *to = entry;

      auto *undo = static_cast<Undo *> (entry->data);
      if (!undo)
        {
          in_group = !in_group;
          if (in_group)
            {
              image->undo_levels += level_change;
              group_result = FALSE;
            }
          else if (group_result)
            {
              undo_step_done (image, state);
              return TRUE;
            }
          continue;
        }

      gboolean result = undo->pop_func (image, state, undo->type, undo->data);
      if (undo->dirties_image)
        {
          if (state == UNDO)
            vesk_image_clean (image);
          else
            vesk_image_dirty (image);
        }

      if (in_group)
        {
          // One record that did its work makes the group a step, whatever
          // the others answered.
          group_result = group_result || result;
          continue;
        }

      image->undo_levels += level_change;
      if (result)
        {
          undo_step_done (image, state);
          return TRUE;
        }
    }
  return FALSE;
}

// ---------------------------------------------------------------------------
// Names.

static const char *undo_get_topitem_name (GSList *stack)
{
  if (!stack)
    return nullptr;

  auto *top = static_cast<Undo *> (stack->data);
  if (top)
    return undo_type_to_name (top->type);

  // A group: its records carry the group's type.
  stack = stack->next;
  vesk_return_val_if_fail (stack != NULL, nullptr);
  auto *undo = static_cast<Undo *> (stack->data);
  vesk_return_val_if_fail (undo != NULL, nullptr);
  return undo_type_to_name (undo->type);
}

static void undo_map_over_stack (GSList *stack, UndoMapFunc fn, void *data)
{
  gboolean in_group = FALSE;
  gboolean reported = FALSE;

  for (; stack; stack = stack->next)
    {
      auto *undo = static_cast<Undo *> (stack->data);
      if (!undo)
        {
          in_group = !in_group;
          reported = FALSE;
          continue;
        }
      if (in_group && reported)
        continue;
      reported = TRUE;
      if (fn (undo_type_to_name (undo->type), data))
        return;
    }
}

// ---------------------------------------------------------------------------
// Core.

Undo *undo_push (VeskImage *image, std::int64_t size, int type, gboolean dirties_image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  // Counted before this change dirties the image: from one step before the
  // saved state, the change itself would bring the count to 0.
  const gboolean was_negative = image->dirty < 0;
  if (dirties_image)
    vesk_image_dirty (image);

  if (!image->undo_on)
    return nullptr;

  size += std::int64_t (sizeof (Undo));

  undo_free_redo (image, was_negative);

  const gboolean in_group = image->pushing_undo_group != 0;
  if (!in_group && !undo_make_room (image))
    return nullptr;

  Undo *undo = g_new0 (Undo, 1);
  undo->type = in_group ? image->pushing_undo_group : type;
  undo->bytes = size;
  undo->dirties_image = dirties_image;
  image->undo_bytes += size;
  if (!in_group)
    image->undo_levels++;

  image->undo_stack = g_slist_prepend (image->undo_stack, undo);

  if (!in_group)
    vesk_image_undo_event (image, UNDO_PUSHED);
  return undo;
}

gboolean undo_push_group_start (VeskImage *image, int type)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (type != 0, FALSE);

  image->group_count++;
  if (!image->undo_on)
    return FALSE;
  if (image->group_count > 1)
    return TRUE;

  undo_free_redo (image, image->dirty < 0);
  if (!undo_make_room (image))
    return FALSE;

  image->pushing_undo_group = type;
  image->undo_stack = g_slist_prepend (image->undo_stack, nullptr);
  image->undo_levels++;
  return TRUE;
}

gboolean undo_push_group_end (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);

  if (image->group_count == 0)
    return FALSE;

  image->group_count--;
  if (image->group_count == 0 && image->pushing_undo_group)
    {
      // Closed even with undo off: an open group would refuse every undo.
      image->pushing_undo_group = 0;
      image->undo_stack = g_slist_prepend (image->undo_stack, nullptr);
      vesk_image_undo_event (image, UNDO_PUSHED);
    }
  return image->undo_on;
}

gboolean undo_pop (VeskImage *vimage)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (vimage), FALSE);
  vesk_return_val_if_fail (vimage->pushing_undo_group == 0, FALSE);
  return undo_pop_stack (vimage, &vimage->undo_stack, &vimage->redo_stack, UNDO);
}

gboolean undo_redo (VeskImage *vimage)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (vimage), FALSE);
  vesk_return_val_if_fail (vimage->pushing_undo_group == 0, FALSE);
  return undo_pop_stack (vimage, &vimage->redo_stack, &vimage->undo_stack, REDO);
}

const char *undo_get_undo_name (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  if (image->pushing_undo_group)
    return nullptr;
  return undo_get_topitem_name (image->undo_stack);
}

const char *undo_get_redo_name (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  if (image->pushing_undo_group)
    return nullptr;
  return undo_get_topitem_name (image->redo_stack);
}

void undo_map_over_undo_stack (VeskImage *image, UndoMapFunc fn, void *data)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (fn != NULL);
  undo_map_over_stack (image->undo_stack, fn, data);
}

void undo_map_over_redo_stack (VeskImage *image, UndoMapFunc fn, void *data)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (fn != NULL);
  undo_map_over_stack (image->redo_stack, fn, data);
}

void undo_free (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  GSList *undo = image->undo_stack;
  GSList *redo = image->redo_stack;
  image->undo_stack = nullptr;
  image->redo_stack = nullptr;
  undo_free_list (image, UNDO, undo);
  undo_free_list (image, REDO, redo);

  image->undo_bytes = 0;
  image->undo_levels = 0;
  // A group still open has lost its opening mark: what is pushed until it
  // closes goes in as single steps, and closing it puts no mark.
  image->pushing_undo_group = 0;
  if (image->dirty < 0)
    image->dirty = UNREACHABLE_CLEAN;

  vesk_image_undo_event (image, UNDO_FREE);
}

const char *undo_type_to_name (int type)
{
  if (type == MISC_UNDO)
    return _("misc");
  if (type < 0 || type >= int (G_N_ELEMENTS (undo_names)) || !undo_names[type])
    return "";
  return _(undo_names[type]);
}

void undo_request_shrink_wrap ()
{
  shrink_wrap = TRUE;
}
