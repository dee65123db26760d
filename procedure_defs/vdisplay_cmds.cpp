// The "VDisplay procedures" group: image windows.

#include "procedure_defs/vdisplay_cmds.h"

#include "display/vdisplay.h"
#include "model/veskimage.h"
#include "procedure_defs/procedure_support.h"

#include <gtk/gtk.h>

// Three records expose opening, closing and refreshing of image windows to procedure callers. The
// invokers translate between the IDs callers hold and the image or display objects, and leave the
// work to the display code and GTK. A display ID returned by the first procedure is what the
// second one expects. Flushing stands apart: it takes no argument and covers the displays as a
// whole.
#define AUTHOR "Vesk team"
#define DATE "2026"

// 1:1 in the displays' scale encoding (256 × destination + source).
static constexpr unsigned int SCALE_ONE_TO_ONE = 0x0101;

static Argument *display_new_invoker (Argument *args);
static Argument *display_delete_invoker (Argument *args);
static Argument *displays_flush_invoker (Argument *args);

static ProcArg display_new_args[] = { { PDB_IMAGE, "image", "The image" } };
static ProcArg display_out[] = { { PDB_DISPLAY, "display", "The new display" } };
static ProcArg display_arg[] = { { PDB_DISPLAY, "display", "The display to delete" } };

static ProcRecord display_new_proc = {
  "vesk_display_new", "Create a new display for the specified image.",
  "Creates a new display for the specified image. If the image already has a display, another "
  "is added. Multiple displays are handled transparently by the editor. The newly created "
  "display is returned and can be subsequently destroyed with a call to 'vesk_display_delete'. "
  "This procedure only makes sense for use with the editor's user interface.",
  AUTHOR, AUTHOR, DATE, INTERNAL, 1, display_new_args, 1, display_out, { { display_new_invoker } }
};

static ProcRecord display_delete_proc = {
  "vesk_display_delete", "Delete the specified display.",
  "This procedure removes the specified display. If this is the last remaining display for the "
  "underlying image, then the image is deleted also.",
  AUTHOR, AUTHOR, DATE, INTERNAL, 1, display_arg, 0, nullptr, { { display_delete_invoker } }
};

static ProcRecord displays_flush_proc = {
  "vesk_displays_flush", "Flush all internal changes to the user interface",
  "This procedure takes no arguments and returns nothing except a success status. Its purpose "
  "is to flush all pending updates of image manipulations to the user interface. It should be "
  "called whenever appropriate.",
  AUTHOR, AUTHOR, DATE, INTERNAL, 0, nullptr, 0, nullptr, { { displays_flush_invoker } }
};

static Argument *display_new_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // success is tested first, so the layer list is not touched after a failed image lookup. An
  // image without layers is refused a window.
  if (success && !image->layers)
    success = FALSE;
  VDisplay *display = nullptr;
  if (success)
    {
      // The displays share the image's one reference, counted by the image.
      display = vdisplay_new (image, SCALE_ONE_TO_ONE);
      // A display that could not be created becomes a failed call, which also keeps the ID below
      // from being read through a null pointer.
      success = display != nullptr;
    }
  Argument *ret = pdb_return (&display_new_proc, success);
  // The caller gets the numeric ID, not a pointer; vesk_display_delete turns that ID back into the
  // display.
  if (success)
    pdb_return_int (ret, 1, display->ID);
  return ret;
}

static Argument *display_delete_invoker (Argument *args)
{
  gboolean success = TRUE;
  // The canvas is only one widget inside the window, so the code below climbs to the top level and
  // destroys that, taking the whole window with it.
  VDisplay *display = pdb_arg_display (args, 0, success);
  // Closing the window closes the display.
  if (success && display->canvas)
    gtk_widget_destroy (gtk_widget_get_toplevel (display->canvas));
  return pdb_return (&display_delete_proc, success);
}

static Argument *displays_flush_invoker (Argument *)
{
  // There is no argument that could be wrong and no result to inspect, so the reply is
  // unconditionally a success.
  vdisplays_flush ();
  return pdb_return (&displays_flush_proc, TRUE);
}

void register_vdisplay_procedures ()
{
  procedural_db_register (&display_new_proc);
  procedural_db_register (&display_delete_proc);
  procedural_db_register (&displays_flush_proc);
}
