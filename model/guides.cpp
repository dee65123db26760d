// Guides of images.

#include "model/guides.h"

#include "config/errors.h"
#include "config/vesk_check.h"
#include "model/undo.h"
#include "model/veskimage.h"

#include <cstdint>

// Creates, discards and moves the guides on an image's list. A guide may be held by the list and
// by undo records, which undo_refs counts, so code that discards one frees it only at a count of
// zero and otherwise sets its position to -1. Resizing and scaling push an undo record before they
// change a guide, while it still has its old position.
static int next_guide_id = 1;

static Guide *vesk_image_add_new_guide (VeskImage *image, int orientation)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  Guide *guide = g_new (Guide, 1);
  guide->undo_refs = 0;
  guide->position = -1;
  guide->orientation = orientation;
  guide->guide_id = next_guide_id++;
  image->guides = g_list_prepend (image->guides, guide);
  return guide;
}

Guide *vesk_image_add_hguide (VeskImage *image)
{
  return vesk_image_add_new_guide (image, GUIDE_HORIZONTAL);
}

Guide *vesk_image_add_vguide (VeskImage *image)
{
  return vesk_image_add_new_guide (image, GUIDE_VERTICAL);
}

void vesk_image_add_guide (VeskImage *image, Guide *guide)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (guide != NULL);
  image->guides = g_list_prepend (image->guides, guide);
}

void vesk_image_remove_guide (VeskImage *image, Guide *guide)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  image->guides = g_list_remove (image->guides, guide);
}

void vesk_image_delete_guide (VeskImage *image, Guide *guide)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (guide != NULL);

  // Unlinking comes first, so the list never holds a pointer to freed memory.
  image->guides = g_list_remove (image->guides, guide);
  // A record that still refers to the guide frees it when it goes.
  if (guide->undo_refs > 0)
    guide->position = -1;
  else
    g_free (guide);
}

void vesk_image_free_guides (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  for (GList *l = image->guides; l; l = l->next)
    {
      Guide *guide = static_cast<Guide *> (l->data);
      if (guide->undo_refs > 0)
        guide->position = -1;
      else
        g_free (guide);
    }
  g_list_free (image->guides);
  image->guides = nullptr;
}

void vesk_image_resize_guides (VeskImage *image, int new_width, int new_height, int offset_x,
                               int offset_y)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  GList *l = image->guides;
  while (l)
    {
      Guide *guide = static_cast<Guide *> (l->data);
      // Step on now, because g_list_remove below frees the link this guide sits in.
      l = l->next;

      std::int64_t position;
      int limit;
      switch (guide->orientation)
        {
        case GUIDE_HORIZONTAL:
          // The sum is taken in 64 bits so that a large offset cannot wrap before the range test.
          position = std::int64_t (guide->position) + offset_y;
          limit = new_height;
          break;
        case GUIDE_VERTICAL:
          position = std::int64_t (guide->position) + offset_x;
          limit = new_width;
          break;
        default:
          vesk_fatal_error ("Unknown guide orientation I.\n");
        }

      undo_push_guide (image, guide);
      // The far edge itself is allowed: with a new height of 100, a horizontal guide at 90 moved
      // by 10 stays at 100, while one moved by 11 reaches 101 and is removed.
      if (position < 0 || position > limit)
        {
          image->guides = g_list_remove (image->guides, guide);
          guide->position = -1;
          if (guide->undo_refs <= 0)
            g_free (guide);
        }
      else
        guide->position = int (position);
    }
}

void vesk_image_scale_guides (VeskImage *image, int old_width, int old_height)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (old_width > 0 && old_height > 0);

  for (GList *l = image->guides; l; l = l->next)
    {
      Guide *guide = static_cast<Guide *> (l->data);
      undo_push_guide (image, guide);
      switch (guide->orientation)
        {
        case GUIDE_HORIZONTAL:
          // The image must already have its new height. The product is formed in 64 bits before
          // the division, which drops the fraction: from height 100 to 50, a guide at 33 goes to
          // 50 * 33 / 100 = 16.
          guide->position =
            int (std::int64_t (image->height) * guide->position / old_height);
          break;
        case GUIDE_VERTICAL:
          guide->position = int (std::int64_t (image->width) * guide->position / old_width);
          break;
        default:
          vesk_fatal_error ("Unknown guide orientation II.\n");
        }
    }
}
