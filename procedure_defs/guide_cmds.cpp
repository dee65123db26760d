// The "Guide procedures" group.

#include "procedure_defs/guide_cmds.h"

#include "model/guides.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "procedure_defs/procedure_support.h"

#include <cstring>

// Answers plug-in calls that add, delete, step through and query the guides of an image.
// register_guide_procedures hands the records in guide_procs to the procedural database, and each
// record names the invoker that serves it. An invoker reads its arguments, works on image->guides
// and builds a reply from its own record, which guide_proc finds by name. Deleting a guide sets
// its position to -1 and leaves it in the list, so each walk over the list here skips negative
// positions. Arguments count from 0 and returned values from 1.
#define AUTHOR "Vesk team"
#define DATE "2026"

static Argument *add_hguide_invoker (Argument *args);
static Argument *add_vguide_invoker (Argument *args);
static Argument *delete_guide_invoker (Argument *args);
static Argument *find_next_guide_invoker (Argument *args);
static Argument *get_guide_orientation_invoker (Argument *args);
static Argument *get_guide_position_invoker (Argument *args);

static ProcArg add_hguide_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "yposition", "The guide's y-offset from top of image" },
};
static ProcArg add_vguide_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "xposition", "The guide's x-offset from left of image" },
};
static ProcArg guide_id_out[] = { { PDB_INT32, "guide_id", "The new guide" } };
static ProcArg guide_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_INT32, "guide", "The ID of the guide" },
};
static ProcArg next_guide_out[] = { { PDB_INT32, "next_guide", "The next guide's ID" } };
static ProcArg orientation_out[] = {
  { PDB_INT32, "orientation", "The guide's orientation: { HORIZONTAL (0), VERTICAL (1) }" },
};
static ProcArg position_out[] = { { PDB_INT32, "position", "The guide's position relative to top or left of image" } };

#define ROWS(a) G_N_ELEMENTS (a), a
#define NONE 0, nullptr
// ROWS and NONE each pass through as a single macro argument and expand to two initialisers, a
// count and a pointer, so one RECORD argument fills two neighbouring fields of the record.
#define RECORD(name, blurb, help, args, values, invoker) \
  { name, blurb, help, AUTHOR, AUTHOR, DATE, INTERNAL, args, values, { { invoker } } }

// The order of entries is free, since guide_proc goes by name, but each name must equal the string
// its invoker passes to guide_proc.
static ProcRecord guide_procs[] = {
  RECORD ("vesk_image_add_hguide", "Add a horizontal guide to an image.",
          "This procedure adds a horizontal guide to an image. It takes the input image and the "
          "y-position of the new guide as parameters. It returns the guide ID of the new guide.",
          ROWS (add_hguide_args), ROWS (guide_id_out), add_hguide_invoker),
  RECORD ("vesk_image_add_vguide", "Add a vertical guide to an image.",
          "This procedure adds a vertical guide to an image. It takes the input image and the "
          "x-position of the new guide as parameters. It returns the guide ID of the new guide.",
          ROWS (add_vguide_args), ROWS (guide_id_out), add_vguide_invoker),
  RECORD ("vesk_image_delete_guide", "Deletes a guide from an image.",
          "This procedure takes an image and a guide ID as input and removes the specified guide "
          "from the specified image.",
          ROWS (guide_args), NONE, delete_guide_invoker),
  RECORD ("vesk_image_find_next_guide", "Find next guide on an image.",
          "This procedure takes an image and a guide ID as input and finds the guide ID of the "
          "successor of the given guide ID in the image's guide list. If the supplied guide ID "
          "is 0, the procedure will return the first guide. The procedure will return 0 if the "
          "given guide ID is the last guide in the image's guide list.",
          ROWS (guide_args), ROWS (next_guide_out), find_next_guide_invoker),
  RECORD ("vesk_image_get_guide_orientation", "Get orientation of a guide on an image.",
          "This procedure takes an image and a guide ID as input and returns the orientation of "
          "the guide: HORIZONTAL (0) or VERTICAL (1).",
          ROWS (guide_args), ROWS (orientation_out), get_guide_orientation_invoker),
  RECORD ("vesk_image_get_guide_position", "Get position of a guide on an image.",
          "This procedure takes an image and a guide ID as input and returns the position of the "
          "guide relative to the top or left of the image.",
          ROWS (guide_args), ROWS (position_out), get_guide_position_invoker),
};

// Compares whole names, one record after another. A name missing from the table is a programming
// error and stops at the assertion; the null return matters when GLib assertions are compiled out.
static ProcRecord *guide_proc (const char *name)
{
  for (ProcRecord &record : guide_procs)
    if (std::strcmp (record.name, name) == 0)
      return &record;
  g_assert_not_reached ();
  return nullptr;
}

// Removed guides stay in the list at -1 and are not seen here.
static Guide *placed_guide (VeskImage *image, int guide_id)
{
  for (GList *l = image->guides; l; l = l->next)
    {
      Guide *guide = static_cast<Guide *> (l->data);
      if (guide->position >= 0 && guide->guide_id == guide_id)
        return guide;
    }
  return nullptr;
}

static Argument *add_guide (Argument *args, const char *name, bool horizontal)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int position = pdb_arg_int (args, 1);
  if (success)
    {
      int size = horizontal ? image->height : image->width;
      // Both edges are refused: in an image 100 high, 1 to 99 pass while 0 and 100 fail. Negative
      // values must stay out in any case, since they mark a removed guide.
      if (position <= 0 || position >= size)
        success = FALSE;
    }
  Guide *guide = nullptr;
  if (success)
    {
      guide = horizontal ? vesk_image_add_hguide (image) : vesk_image_add_vguide (image);
      success = guide != nullptr;
    }
  // The model call above takes no position, so the new guide gets its place here, before its ID is
  // reported.
  if (success)
    guide->position = position;
  Argument *ret = pdb_return (guide_proc (name), success);
  if (success)
    pdb_return_int (ret, 1, guide->guide_id);
  return ret;
}

static Argument *add_hguide_invoker (Argument *args)
{
  return add_guide (args, "vesk_image_add_hguide", true);
}

static Argument *add_vguide_invoker (Argument *args)
{
  return add_guide (args, "vesk_image_add_vguide", false);
}

static Argument *delete_guide_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int guide_id = pdb_arg_int (args, 1);
  if (success)
    {
      bool found = false;
      for (GList *l = image->guides; l; l = l->next)
        {
          Guide *guide = static_cast<Guide *> (l->data);
          // Removed guides are passed over, so deleting the same ID a second time finds nothing
          // and fails.
          if (guide->position < 0 || guide->guide_id != guide_id)
            continue;
          // The undo step is pushed while the guide still holds its old position, because the next
          // line overwrites it.
          undo_push_guide (image, guide);
          guide->position = -1;
          found = true;
        }
      success = found;
    }
  return pdb_return (guide_proc ("vesk_image_delete_guide"), success);
}

// Finds the given guide, then the next placed one after it. With guides 1, 2 and 3 listed in that
// order and 2 removed, 0 gives 1, 1 gives 3, 3 gives 0, and 2 fails because a removed guide is no
// starting point.
static Argument *find_next_guide_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  int guide_id = pdb_arg_int (args, 1);
  int next = 0;
  if (success && image->guides)
    {
      GList *l = image->guides;
      if (guide_id != 0)
        {
          for (; l; l = l->next)
            {
              Guide *guide = static_cast<Guide *> (l->data);
              if (guide->position >= 0 && guide->guide_id == guide_id)
                break;
            }
          if (l)
            l = l->next;
          else
            success = FALSE;
        }
      // Passes over removed guides; if no placed one is left, next keeps its 0, which tells the
      // caller that the list has ended.
      for (; success && l; l = l->next)
        {
          Guide *guide = static_cast<Guide *> (l->data);
          if (guide->position >= 0)
            {
              next = guide->guide_id;
              break;
            }
        }
    }
  Argument *ret = pdb_return (guide_proc ("vesk_image_find_next_guide"), success);
  if (success)
    pdb_return_int (ret, 1, next);
  return ret;
}

static Argument *get_guide_orientation_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  // The ID is looked up only once the image is known to be valid. A null guide, from either cause,
  // becomes a failed reply, so the field read below is not reached with a null pointer.
  Guide *guide = success ? placed_guide (image, pdb_arg_int (args, 1)) : nullptr;
  if (!guide)
    success = FALSE;
  Argument *ret = pdb_return (guide_proc ("vesk_image_get_guide_orientation"), success);
  // Plug-ins count orientations from 0.
  if (success)
    pdb_return_int (ret, 1, guide->orientation - 1);
  return ret;
}

static Argument *get_guide_position_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  Guide *guide = success ? placed_guide (image, pdb_arg_int (args, 1)) : nullptr;
  if (!guide)
    success = FALSE;
  Argument *ret = pdb_return (guide_proc ("vesk_image_get_guide_position"), success);
  if (success)
    pdb_return_int (ret, 1, guide->position);
  return ret;
}

// The database receives the addresses of the static records, the same ones the invokers use for
// their replies.
void register_guide_procedures ()
{
  for (ProcRecord &record : guide_procs)
    procedural_db_register (&record);
}
