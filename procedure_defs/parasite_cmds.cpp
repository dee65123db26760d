// The procedures of the parasites of the application, of images and of
// drawables.

#include "procedure_defs/parasite_cmds.h"

#include "model/parasite.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "procedure_defs/cmd_cells.h"

#include <cstring>

namespace {

// Serves the procedure database calls that create parasites and that find, attach, detach and list
// them on the application, a drawable or an image. An invoker reads its argument cells, calls the
// back-end of its parent when they are usable, and answers with a row that pdb_return makes for
// its own record, where values start at index 1. The finds and the lists share found_value and
// names_value, which also settle who owns what goes into the cells. The records are shared state:
// init_records must fill them before they are registered or an invoker runs.
ProcRecord parasite_new_proc;
ProcRecord find_parasite_proc;
ProcRecord attach_parasite_proc;
ProcRecord detach_parasite_proc;
ProcRecord parasite_list_proc;
ProcRecord drawable_find_parasite_proc;
ProcRecord drawable_attach_parasite_proc;
ProcRecord drawable_detach_parasite_proc;
ProcRecord drawable_parasite_list_proc;
ProcRecord image_find_parasite_proc;
ProcRecord image_attach_parasite_proc;
ProcRecord image_detach_parasite_proc;
ProcRecord image_parasite_list_proc;

// A copy that keeps every flag bit: the attaches may shift the parent's
// flags down, and the caller's parasite stays as it was.
Parasite *parasite_copy_all (const Parasite *p)
{
  // The copy is the caller's to release; both attach invokers that use it call parasite_free after
  // the attach.
  Parasite *copy = g_new0 (Parasite, 1);
  copy->name = g_strdup (p->name);
  copy->flags = p->flags;
  // Without data the size becomes 0 whatever the source says: size 12 with null data is copied as
  // size 0 and null, so the copy never claims bytes it does not hold.
  copy->size = p->data ? p->size : 0;
  copy->data = copy->size ? g_memdup2 (p->data, copy->size) : nullptr;
  return copy;
}

// Builds the reply of the three find procedures. A null found gives a failed reply with its value
// left unset; otherwise the cell gets what parasite_copy returns, so the caller is not handed the
// very parasite that the lookup found on its parent.
Argument *found_value (ProcRecord *record, const Parasite *found)
{
  Argument *ret = pdb_return (record, found != nullptr);
  if (found)
    cell_set_pointer (ret, 1, parasite_copy (found));
  return ret;
}

// Builds the reply of the three list procedures and takes over names in every case: the vector
// either goes into cell 2 or is freed here, so an invoker must not use it afterwards. It has to be
// a null-terminated GLib string vector, because g_strfreev walks it to the end; a null vector is
// accepted too.
Argument *names_value (ProcRecord *record, gboolean success, char **names, gint count)
{
  Argument *ret = pdb_return (record, success);
  if (success)
    {
      pdb_return_int (ret, 1, count);
      // An empty list is a success with count 0 and a null pointer. Its vector, which may hold
      // just the terminator, is freed below, so the cell must not point to it; with count 2 the
      // cell gets the vector itself and nothing is freed.
      cell_set_pointer (ret, 2, count > 0 ? names : nullptr);
      if (count == 0)
        g_strfreev (names);
    }
  else
    g_strfreev (names);
  return ret;
}

// Makes a parasite that is attached to nothing yet. The size check counts the string's terminating
// null as readable: for "abc", sizes 0 to 4 pass and 5 fails, and null data passes with size 0
// alone.
Argument *parasite_new_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  gint32 flags = pdb_arg_int (args, 1);
  gint32 size = pdb_arg_int (args, 2);
  const char *data = pdb_arg_string (args, 3);
  // The bytes come from a string cell: reading more than the string holds
  // would copy memory past it into the parasite.
  bool success = size >= 0 && (size == 0 || (data && static_cast<gsize> (size) <= std::strlen (data) + 1));
  Parasite *parasite = nullptr;
  if (success)
    {
      // With size 0 the data pointer is dropped even if a string was given. A null result from
      // parasite_new also turns the call into a failure.
      parasite = parasite_new (name, flags, size, size ? data : nullptr);
      success = parasite != nullptr;
    }
  // The reply is made this late because success can still change in the block above. The new
  // parasite goes into the cell without a copy, unlike in found_value, since nothing else here
  // holds it.
  Argument *ret = pdb_return (&parasite_new_proc, success);
  if (success)
    cell_set_pointer (ret, 1, parasite);
  return ret;
}

Argument *find_parasite_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  // A missing name skips the lookup and reads as not found, so the caller gets the same failed
  // reply in both cases.
  return found_value (&find_parasite_proc, name ? vesk_find_parasite (name) : nullptr);
}

Argument *attach_parasite_invoker (Argument *args)
{
  // The application's attach takes a const parasite, so the caller's own one is passed directly,
  // without the parasite_copy_all step of the drawable and image attaches. A parasite needs a name
  // because that is the key it is found and replaced by.
  const Parasite *parasite = static_cast<const Parasite *> (pdb_arg_pointer (args, 0));
  bool success = parasite && parasite->name;
  if (success)
    vesk_attach_parasite (parasite);
  return pdb_return (&attach_parasite_proc, success);
}

Argument *detach_parasite_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  if (name)
    vesk_detach_parasite (name);
  // Success means that a name was given, not that a parasite was removed: detaching a name that is
  // not attached is no error.
  return pdb_return (&detach_parasite_proc, name != nullptr);
}

// Takes no arguments and cannot fail; an application without parasites answers with count 0 and a
// null array.
Argument *parasite_list_invoker (Argument *)
{
  gint count = 0;
  // A statement of its own, so that count is written before names_value gets it as an argument.
  char **names = vesk_parasite_list (&count);
  return names_value (&parasite_list_proc, TRUE, names, count);
}

// Both argument readers share success, and each can clear it. The lookup therefore waits until
// both have run, and is skipped if either the drawable or the name is unusable.
Argument *drawable_find_parasite_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const char *name = pdb_arg_string_needed (args, 1, success);
  return found_value (&drawable_find_parasite_proc,
                      success ? vesk_drawable_find_parasite (drawable, name) : nullptr);
}

Argument *drawable_attach_parasite_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const Parasite *parasite = static_cast<const Parasite *> (pdb_arg_pointer (args, 1));
  // Clears success instead of assigning the test's result, which would wipe out a failure already
  // found while reading the drawable.
  if (!parasite || !parasite->name)
    success = FALSE;
  if (success)
    {
      // The attach works on a private copy that is freed straight after it, so the back-end must
      // not keep this pointer. Passing the caller's parasite instead would let a change of flags
      // show up on the caller's side.
      Parasite *copy = parasite_copy_all (parasite);
      vesk_drawable_attach_parasite (drawable, copy);
      parasite_free (copy);
    }
  return pdb_return (&drawable_attach_parasite_proc, success);
}

// As with the application, the result tells whether the arguments were usable; whether the
// drawable had such a parasite is not reported.
Argument *drawable_detach_parasite_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  const char *name = pdb_arg_string_needed (args, 1, success);
  if (success)
    vesk_drawable_detach_parasite (drawable, name);
  return pdb_return (&drawable_detach_parasite_proc, success);
}

Argument *drawable_parasite_list_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskDrawable *drawable = pdb_arg_drawable (args, 0, success);
  gint count = 0;
  // For an unusable drawable names stays null and count 0, which names_value accepts and answers
  // with a bare failure.
  char **names = success ? vesk_drawable_parasite_list (drawable, &count) : nullptr;
  return names_value (&drawable_parasite_list_proc, success, names, count);
}

// The image counterpart of the drawable lookup: cell 0 selects the parent, cell 1 the name, and a
// bad value in either gives the same reply as a name that is not found.
Argument *image_find_parasite_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  const char *name = pdb_arg_string_needed (args, 1, success);
  return found_value (&image_find_parasite_proc,
                      success ? vesk_image_find_parasite (image, name) : nullptr);
}

Argument *image_attach_parasite_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  const Parasite *parasite = static_cast<const Parasite *> (pdb_arg_pointer (args, 1));
  // Tested apart from the image, so one bad argument is enough to stop the attach and a good
  // parasite cannot hide a bad image.
  if (!parasite || !parasite->name)
    success = FALSE;
  if (success)
    {
      // Copied with all flag bits for the same reason as on a drawable, and released once the
      // image has taken what it needs.
      Parasite *copy = parasite_copy_all (parasite);
      vesk_image_attach_parasite (image, copy);
      parasite_free (copy);
    }
  return pdb_return (&image_attach_parasite_proc, success);
}

Argument *image_detach_parasite_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  const char *name = pdb_arg_string_needed (args, 1, success);
  // Runs only with both an image and a name; the back-end is never called with half of its
  // arguments.
  if (success)
    vesk_image_detach_parasite (image, name);
  return pdb_return (&image_detach_parasite_proc, success);
}

Argument *image_parasite_list_invoker (Argument *args)
{
  gboolean success = TRUE;
  VeskImage *image = pdb_arg_image (args, 0, success);
  gint count = 0;
  // The count is read only after this call has filled it in, and the vector passes to names_value
  // whether or not the call succeeded.
  char **names = success ? vesk_image_parasite_list (image, &count) : nullptr;
  return names_value (&image_parasite_list_proc, success, names, count);
}

// The order of the rows is the order of the cells the invoker reads: name is 0, flags 1, size 2
// and data 3. Reordering them means changing those indexes too.
ProcArg new_args[] = {
  { PDB_STRING, "name", "The name of the parasite to create" },
  { PDB_INT32, "flags", "The flags (persistent = 1, undoable = 2)" },
  { PDB_INT32, "size", "The size of the data in bytes" },
  { PDB_STRING, "data", "The data" },
};

// Used in both directions: as the argument row of the application's attach it describes cell 0,
// and as the value row of the create and find procedures it describes cell 1 of the reply.
ProcArg parasite_row[] = {
  { PDB_PARASITE, "parasite", "The parasite" },
};

ProcArg name_row[] = {
  { PDB_STRING, "name", "The name of the parasite" },
};

// Shared by the three list procedures. The order must match names_value, which puts the count in
// cell 1 and the names in cell 2.
ProcArg list_values[] = {
  { PDB_INT32, "num_parasites", "The number of parasites" },
  { PDB_STRINGARRAY, "parasites", "The names of the attached parasites" },
};

// The parent comes first here and in the other drawable and image rows, so their invokers read it
// from cell 0 and the name or parasite from cell 1.
ProcArg drawable_name_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
  { PDB_STRING, "name", "The name of the parasite" },
};

ProcArg drawable_parasite_args[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
  { PDB_PARASITE, "parasite", "The parasite" },
};

ProcArg drawable_row[] = {
  { PDB_DRAWABLE, "drawable", "The drawable" },
};

ProcArg image_name_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_STRING, "name", "The name of the parasite" },
};

ProcArg image_parasite_args[] = {
  { PDB_IMAGE, "image", "The image" },
  { PDB_PARASITE, "parasite", "The parasite" },
};

ProcArg image_row[] = {
  { PDB_IMAGE, "image", "The image" },
};

// Ties each invoker to its texts and cell rows. The number before a table must equal its length,
// as nothing derives it: new_args has four rows and is passed with 4, list_values with 2. A
// procedure without arguments or values passes 0 and nullptr.
void init_records ()
{
  parasite_new_proc = cmd_record ("vesk_parasite_new", "Creates a new parasite",
    "A parasite of that name and flags holding the first size bytes of data.", 4, new_args, 1,
    parasite_row, parasite_new_invoker);
  find_parasite_proc = cmd_record ("vesk_find_parasite", "Finds an application parasite",
    "A copy of the application's parasite of that name.", 1, name_row, 1, parasite_row,
    find_parasite_invoker);
  attach_parasite_proc = cmd_record ("vesk_attach_parasite", "Attaches a parasite to the application",
    "Stores a copy, replacing the parasite of the same name.", 1, parasite_row, 0, nullptr,
    attach_parasite_invoker);
  detach_parasite_proc = cmd_record ("vesk_detach_parasite", "Detaches an application parasite",
    "Removes the application's parasite of that name, if there is one.", 1, name_row, 0,
    nullptr, detach_parasite_invoker);
  parasite_list_proc = cmd_record ("vesk_parasite_list", "Lists the application's parasites",
    "The names of the parasites attached to the application.", 0, nullptr, 2, list_values,
    parasite_list_invoker);
  drawable_find_parasite_proc = cmd_record ("vesk_drawable_find_parasite",
    "Finds a parasite of a drawable", "A copy of the drawable's parasite of that name.", 2,
    drawable_name_args, 1, parasite_row, drawable_find_parasite_invoker);
  drawable_attach_parasite_proc = cmd_record ("vesk_drawable_attach_parasite",
    "Attaches a parasite to a drawable",
    "Stores a copy on the drawable, replacing the parasite of the same name; undoable when its "
    "flags say so.", 2, drawable_parasite_args, 0, nullptr, drawable_attach_parasite_invoker);
  drawable_detach_parasite_proc = cmd_record ("vesk_drawable_detach_parasite",
    "Detaches a parasite from a drawable", "Removes the drawable's parasite of that name.", 2,
    drawable_name_args, 0, nullptr, drawable_detach_parasite_invoker);
  drawable_parasite_list_proc = cmd_record ("vesk_drawable_parasite_list",
    "Lists the parasites of a drawable", "The names of the drawable's parasites.", 1,
    drawable_row, 2, list_values, drawable_parasite_list_invoker);
  image_find_parasite_proc = cmd_record ("vesk_image_find_parasite",
    "Finds a parasite of an image", "A copy of the image's parasite of that name.", 2,
    image_name_args, 1, parasite_row, image_find_parasite_invoker);
  image_attach_parasite_proc = cmd_record ("vesk_image_attach_parasite",
    "Attaches a parasite to an image",
    "Stores a copy on the image, replacing the parasite of the same name; undoable when its "
    "flags say so.", 2, image_parasite_args, 0, nullptr, image_attach_parasite_invoker);
  image_detach_parasite_proc = cmd_record ("vesk_image_detach_parasite",
    "Detaches a parasite from an image", "Removes the image's parasite of that name.", 2,
    image_name_args, 0, nullptr, image_detach_parasite_invoker);
  image_parasite_list_proc = cmd_record ("vesk_image_parasite_list",
    "Lists the parasites of an image", "The names of the image's parasites.", 1, image_row, 2,
    list_values, image_parasite_list_invoker);
}

} // namespace

void register_parasite_procedures ()
{
  // Comes first because the calls below hand out the addresses of the records, which hold nothing
  // useful until they are filled. The records have static storage, so those addresses stay valid
  // for the whole run.
  init_records ();
  procedural_db_register (&parasite_new_proc);
  procedural_db_register (&find_parasite_proc);
  procedural_db_register (&attach_parasite_proc);
  procedural_db_register (&detach_parasite_proc);
  procedural_db_register (&parasite_list_proc);
  procedural_db_register (&drawable_find_parasite_proc);
  procedural_db_register (&drawable_attach_parasite_proc);
  procedural_db_register (&drawable_detach_parasite_proc);
  procedural_db_register (&drawable_parasite_list_proc);
  procedural_db_register (&image_find_parasite_proc);
  procedural_db_register (&image_attach_parasite_proc);
  procedural_db_register (&image_detach_parasite_proc);
  procedural_db_register (&image_parasite_list_proc);
}
