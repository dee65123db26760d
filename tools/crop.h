#pragma once

// The crop tool: a box dragged on the canvas, adjusted by its handles, the
// keyboard or shrunk to the content, then cropped to or made the canvas.

#include "tools/tool_options.h"

struct DrawCore;
struct Tool;
struct VDisplay;
struct VeskImage;
typedef struct _GdkEventKey GdkEventKey;

enum CropFunction
{
  CROP_NEW_BOX = 0,
  CROP_MOVE = 1,
  CROP_RESIZE_TOP_LEFT = 2,
  CROP_RESIZE_BOTTOM_RIGHT = 3,
  CROP_APPLY = 4
};

enum
{
  CROP_CROP = 0,
  CROP_RESIZE = 1
};

struct CropOptions
{
  ToolOptions tool_options;

  int layer_only;
  int layer_only_d;
  GtkWidget *layer_only_w;

  int allow_enlarge;
  int allow_enlarge_d;
  GtkWidget *allow_enlarge_w;

  int type;                 // CROP_CROP or CROP_RESIZE
  int type_d;
  GtkWidget *type_w[2];
};

struct Crop
{
  DrawCore *core;           // draws crop_draw
  int startx, starty;       // image position where the current drag step started
  int lastx, lasty;         // image position of the previous motion
  int sx1, sy1, sx2, sy2;   // canvas position of the box corners
  int handle_w, handle_h;   // size of the corner handles on the canvas
  int x1, y1, x2, y2;       // the box, image coordinates, x2 and y2 exclusive
  int function;             // a CropFunction
  unsigned int context_id;  // status-bar context "crop"
};

// None until the first crop tool is made.
extern CropOptions *crop_options;

Tool *tools_new_crop ();
void tools_free_crop (Tool *tool);

// Crops the image (or with layer_only its active layer) to the box, or
// with crop_layers FALSE makes the box the canvas keeping every layer
// whole.  One undo group; nothing happens for a box of no area.
void crop_image (VeskImage *image, int x1, int y1, int x2, int y2, gboolean layer_only,
                 gboolean crop_layers);

// The content box of the area (x1, y1)-(x2, y2) of the image composite, or
// with layer_only of the active drawable: the box without the rows and
// columns of the background guessed from the area's corners.  FALSE, box
// unchanged, without a guess or when the whole area is background.
gboolean crop_shrink_box (VeskImage *image, gboolean layer_only, int *x1, int *y1, int *x2,
                          int *y2);

void crop_crop_callback (GtkWidget *widget, gpointer data);
void crop_resize_callback (GtkWidget *widget, gpointer data);
void crop_close_callback (GtkWidget *widget, gpointer data);
void crop_selection_callback (GtkWidget *widget, gpointer data);
void crop_auto_shrink (GtkWidget *widget, gpointer data);
