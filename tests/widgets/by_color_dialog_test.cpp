// The By Color Selection dialog: the image it shows, the by-colour flag it
// moves between images, and the size of its selection preview.

#include "widget_test_support.h"

#include "app/app_procs.h"
#include "model/channel_mask.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"
#include "tools/by_color_select.h"
#include "tools/tools.h"

#include <gtest/gtest.h>

TEST (ByColorDialog, PreviewSizeKeepsTheAspectWithinTheSquare)
{
  struct Case
  {
    int w, h, pw, ph;
  };
  const Case cases[] = {
    { 600, 300, 256, 128 }, { 300, 600, 128, 256 }, { 256, 256, 256, 256 },
    { 100, 20, 100, 20 },   { 1000, 1, 256, 1 },    { 257, 256, 256, 255 },
  };
  for (const Case &c : cases)
    {
      int w = 0, h = 0;
      by_color_select_preview_size (c.w, c.h, &w, &h);
      EXPECT_EQ (w, c.pw) << c.w << " x " << c.h;
      EXPECT_EQ (h, c.ph) << c.w << " x " << c.h;
    }
}

TEST (ByColorDialog, FollowsOneImageAtATime)
{
  run_without_interface = TRUE;
  vimage_init ();
  VeskImage *a = vimage_new (600, 300, RGB);
  VeskImage *b = vimage_new (40, 30, RGB);
  for (VeskImage *image : { a, b })
    vesk_image_add_layer (image, layer_new (image, image->width, image->height, RGB_IMAGE,
                                            "l", 255, NORMAL_MODE), 0);
  channel_combine_rect (vesk_image_get_mask (a), REPLACE, 0, 0, 300, 300);

  Tool *tool = tools_new_by_color_select ();
  by_color_select_set_image (a);
  EXPECT_EQ (by_color_select_dialog_image_ID (), pdb_image_to_id (a));
  EXPECT_TRUE (a->colour_select_dialog_open);
  GtkPreview *preview = GTK_PREVIEW (by_color_select_dialog_preview ());
  EXPECT_EQ (preview->buffer_width, 256);
  EXPECT_EQ (preview->buffer_height, 128);

  // Showing another image takes the flag from the first, so that an undo
  // there no longer retargets the dialog.
  by_color_select_set_image (b);
  EXPECT_FALSE (a->colour_select_dialog_open);
  EXPECT_TRUE (b->colour_select_dialog_open);
  EXPECT_EQ (preview->buffer_width, 40);

  // Halting the tool closes the dialog and frees the image.
  tool->control_func (tool, HALT, nullptr);
  EXPECT_FALSE (b->colour_select_dialog_open);
  EXPECT_EQ (by_color_select_dialog_image_ID (), -1);

  // A closed image is not shown again.
  by_color_select_set_image (a);
  g_object_unref (a);
  EXPECT_EQ (vimage_get_by_ID (by_color_select_dialog_image_ID ()), nullptr);

  tools_free_by_color_select (tool);
  g_free (tool);
  g_object_unref (b);
}
