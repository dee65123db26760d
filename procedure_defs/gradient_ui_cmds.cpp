// The procedures that open, set and close gradient popups for a plug-in,
// and the sampled colours of any gradient.

#include "procedure_defs/gradient_ui_cmds.h"

#include "dialogs/gradient_select.h"
#include "procedure_defs/cmd_cells.h"
#include "procedure_defs/gradients_cmds.h"
#include "resources/gradient.h"

#include <cstring>

namespace {

// Connects plug-ins to the gradient selection dialog and samples a gradient chosen by name. A
// popup is known by the name of its callback procedure: opening, setting and closing all take that
// name and check it with popup_callback_ok before the dialog code is called. Sampling borrows the
// global active_gradient for a moment, because the shared sampler takes no gradient of its own.
// The records are filled by init_records just before they are registered.
constexpr int default_sample_size = 40;
// Also bounds the memory for sampling: 10000 samples take 40000 doubles, so 4 * n stays far inside
// an int.
constexpr int max_sample_size = 10000;

ProcRecord gradients_popup_proc;
ProcRecord gradients_close_popup_proc;
ProcRecord gradients_set_popup_proc;
ProcRecord gradients_get_gradient_data_proc;

// A size out of range is replaced by the default, not moved to the nearest limit: 0 and 10001 both
// give 40, while 1 and 10000 are kept.
int sample_size_of (gint32 value)
{
  return value >= 1 && value <= max_sample_size ? value : default_sample_size;
}

Argument *gradients_popup_invoker (Argument *args)
{
  const char *callback = pdb_arg_string (args, 0);
  const char *title = pdb_arg_string (args, 1);
  const char *initial = pdb_arg_string (args, 2);
  int sample_size = sample_size_of (pdb_arg_int (args, 3));
  // The tests run from left to right, so no window is opened without a title or with a callback
  // that fails its check.
  bool success = title && popup_callback_ok (callback)
                 && gradient_select_popup_open (callback, title,
                                                initial && *initial ? initial : nullptr,
                                                sample_size) != nullptr;
  return pdb_return (&gradients_popup_proc, success);
}

Argument *gradients_close_popup_invoker (Argument *args)
{
  const char *callback = pdb_arg_string (args, 0);
  // The callback is the only key to the popup; a close that finds nothing to close is answered as
  // a failure.
  bool success = popup_callback_ok (callback) && gradient_select_popup_close (callback);
  return pdb_return (&gradients_close_popup_proc, success);
}

Argument *gradients_set_popup_invoker (Argument *args)
{
  const char *callback = pdb_arg_string (args, 0);
  const char *name = pdb_arg_string (args, 1);
  // A null gradient name is refused here, while an empty one goes on to the dialog code like any
  // other.
  bool success = name && popup_callback_ok (callback) && gradient_select_popup_set (callback, name);
  return pdb_return (&gradients_set_popup_proc, success);
}

// Compares the exact name in list order, so the first of several gradients with the same name
// wins. The name must not be null; the caller tests that.
Gradient *gradient_named (const char *name)
{
  for (Gradient *grad : gradient_list)
    if (grad->name == name)
      return grad;
  return nullptr;
}

Argument *gradients_get_gradient_data_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  int n = sample_size_of (pdb_arg_int (args, 1));
  Gradient *grad = nullptr;
  // A null name leaves grad null and fails. An empty name takes the active gradient, which fails
  // too when none is active.
  if (name)
    grad = *name ? gradient_named (name) : active_gradient;
  Argument *ret = pdb_return (&gradients_get_gradient_data_proc, grad != nullptr);
  if (grad)
    {
      // The size has been through sample_size_of, so n is at least 1 and the request stays small
      // enough for g_new, which ends the program if it cannot allocate.
      double *samples = g_new (double, 4 * n);
      // gradient_sample_uniform reads the active gradient, so the wanted one is put in its place
      // and the old pointer, which may be null, is put back right after. No return may be added in
      // between, or the user's choice would stay changed.
      Gradient *previous = active_gradient;
      active_gradient = grad;
      gradient_sample_uniform (n, samples);
      active_gradient = previous;
      // The gradient's own name is answered, which tells a caller who passed "" which one was
      // sampled.
      pdb_return_string (ret, 1, grad->name.c_str ());
      // Counts doubles, not colours: the default of 40 samples gives 160.
      pdb_return_int (ret, 2, 4 * n);
      // The array is handed over in the answer and therefore not freed here.
      cell_set_pointer (ret, 3, samples);
    }
  return ret;
}

ProcArg popup_args[] = {
  { PDB_STRING, "gradients_callback", "Temporary procedure of the plug-in that receives each choice" },
  { PDB_STRING, "popup_title", "Title of the popup window" },
  { PDB_STRING, "initial_gradient", "Gradient shown first (NULL or empty: the active one)" },
  { PDB_INT32, "sample_size", "Number of colours sampled, 1 to 10000 (others: 40)" },
};

ProcArg close_args[] = {
  { PDB_STRING, "gradients_callback", "The callback the popup was opened with" },
};

ProcArg set_args[] = {
  { PDB_STRING, "gradients_callback", "The callback the popup was opened with" },
  { PDB_STRING, "gradient_name", "The gradient to select" },
};

ProcArg data_args[] = {
  { PDB_STRING, "name", "The gradient (\"\": the active one)" },
  { PDB_INT32, "sample_size", "Number of colours sampled, 1 to 10000 (others: 40)" },
};

// The order must match cells 1 to 3 as the invoker fills them; cell 0 is the status and is not
// listed.
ProcArg data_values[] = {
  { PDB_STRING, "name", "The gradient name" },
  { PDB_INT32, "width", "Number of doubles: four per sample" },
  { PDB_FLOATARRAY, "grad_data", "Red, green, blue and alpha of each sample" },
};

// The counts passed here describe the tables above and must change with them, for example 4 for
// popup_args and 3 for data_values.
void init_records ()
{
  gradients_popup_proc = cmd_record ("vesk_gradients_popup", "Opens a gradient selection popup",
    "Opens a gradient selection dialog that reports each choice, sampled, to the callback, a "
    "temporary procedure of the calling plug-in.", 4, popup_args, 0, nullptr,
    gradients_popup_invoker);
  gradients_close_popup_proc = cmd_record ("vesk_gradients_close_popup", "Closes a gradient popup",
    "Closes the first gradient popup opened with that callback.", 1, close_args, 0, nullptr,
    gradients_close_popup_invoker);
  gradients_set_popup_proc = cmd_record ("vesk_gradients_set_popup",
    "Sets the gradient of a gradient popup",
    "Selects the named gradient in the first gradient popup opened with that callback.", 2,
    set_args, 0, nullptr, gradients_set_popup_invoker);
  gradients_get_gradient_data_proc = cmd_record ("vesk_gradients_get_gradient_data",
    "Samples a gradient", "sample_size colours of the named gradient (the active one for \"\") "
    "from position 0 to 1, each as red, green, blue and alpha in 0..1.", 2, data_args, 3,
    data_values, gradients_get_gradient_data_invoker);
}

} // namespace

void register_gradient_ui_procedures ()
{
  // The records are blank until this has run, so it must precede the registrations.
  init_records ();
  procedural_db_register (&gradients_popup_proc);
  procedural_db_register (&gradients_close_popup_proc);
  procedural_db_register (&gradients_set_popup_proc);
  procedural_db_register (&gradients_get_gradient_data_proc);
}
