// The procedures of the gradient list, the current gradient and sampling
// its colours.

#include "procedure_defs/gradients_cmds.h"

#include "procedure_defs/cmd_cells.h"
#include "resources/gradient.h"

#include <climits>

namespace {

// Answers questions about the shared gradient_list and active_gradient, and turns positions along
// the active gradient into colours. Both sampling procedures get their buffer from samples_new,
// fill four doubles per sample through grad_get_color_at and hand the buffer over in the answer;
// if there is no buffer, they fail. gradient_sample_uniform is also open to other groups of
// procedures, so it relies on its caller for the room. Registration fills the records first.
ProcRecord gradients_get_list_proc;
ProcRecord gradients_get_active_proc;
ProcRecord gradients_set_active_proc;
ProcRecord gradients_sample_uniform_proc;
ProcRecord gradients_sample_custom_proc;

Argument *gradients_get_list_invoker (Argument *)
{
  gint32 n = static_cast<gint32> (gradient_list.size ());
  // An empty list is reported as a failure, not as a list of length 0.
  Argument *ret = pdb_return (&gradients_get_list_proc, n > 0);
  if (n > 0)
    {
      // The array has no closing null entry, so the count in cell 1 is the only sign of its
      // length. The names are duplicated, which keeps the answer independent of later changes to
      // the gradients.
      char **names = g_new (char *, n);
      for (gint32 i = 0; i < n; i++)
        names[i] = g_strdup (gradient_list[i]->name.c_str ());
      pdb_return_int (ret, 1, n);
      cell_set_pointer (ret, 2, names);
    }
  return ret;
}

Argument *gradients_get_active_invoker (Argument *)
{
  Argument *ret = pdb_return (&gradients_get_active_proc, active_gradient != nullptr);
  if (active_gradient)
    pdb_return_string (ret, 1, active_gradient->name.c_str ());
  return ret;
}

Argument *gradients_set_active_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  // A null name fails at once; otherwise the result of the search by name decides.
  bool success = name && grad_set_active_by_name (name);
  return pdb_return (&gradients_set_active_proc, success);
}

// Room for 4 × n doubles, or none when n is too large to count in a cell
// or to allocate.
double *samples_new (gint32 n)
{
  // The length is answered as a 32-bit int: n = 536870911 gives 2147483644 and still fits, one
  // more would give 2147483648 and overflow.
  if (n <= 0 || n > INT_MAX / 4)
    return nullptr;
  // The cast widens n before the multiplication. g_try_new answers null when memory runs out,
  // where g_new would end the program; n comes from the caller and may be huge.
  return g_try_new (double, 4 * static_cast<gsize> (n));
}

Argument *gradients_sample_uniform_invoker (Argument *args)
{
  gint32 n = pdb_arg_int (args, 0);
  // Fewer than 2 samples are refused, as evenly spaced positions need both ends, 0 and 1.
  double *samples = n >= 2 ? samples_new (n) : nullptr;
  Argument *ret = pdb_return (&gradients_sample_uniform_proc, samples != nullptr);
  if (samples)
    {
      gradient_sample_uniform (n, samples);
      pdb_return_int (ret, 1, 4 * n);
      cell_set_pointer (ret, 2, samples);
    }
  return ret;
}

Argument *gradients_sample_custom_invoker (Argument *args)
{
  gint32 n = pdb_arg_int (args, 0);
  const double *positions = static_cast<const double *> (pdb_arg_pointer (args, 1));
  // One sample is enough here because no spacing has to be worked out. The array carries no length
  // of its own, so positions must hold at least n doubles.
  double *samples = n >= 1 && positions ? samples_new (n) : nullptr;
  Argument *ret = pdb_return (&gradients_sample_custom_proc, samples != nullptr);
  if (samples)
    {
      double *p = samples;
      for (gint32 i = 0; i < n; i++, p += 4)
        {
          // Cleared first, so a lookup that sets nothing leaves zeros and not whatever the memory
          // held.
          p[0] = p[1] = p[2] = p[3] = 0.0;
          grad_get_color_at (positions[i], &p[0], &p[1], &p[2], &p[3]);
        }
      pdb_return_int (ret, 1, 4 * n);
      cell_set_pointer (ret, 2, samples);
    }
  return ret;
}

ProcArg list_values[] = {
  { PDB_INT32, "num_gradients", "The number of loaded gradients" },
  { PDB_STRINGARRAY, "gradient_names", "The list of gradient names" },
};

// Used in both directions: as the value of vesk_gradients_get_active and as the argument of
// vesk_gradients_set_active.
ProcArg active_row[] = {
  { PDB_STRING, "name", "The name of the active gradient" },
};

ProcArg uniform_args[] = {
  { PDB_INT32, "num_samples", "The number of samples to take" },
};

ProcArg custom_args[] = {
  { PDB_INT32, "num_samples", "The number of samples to take" },
  { PDB_FLOATARRAY, "positions", "Positions to sample, 0 to 1" },
};

// Shared by both sampling procedures, which therefore have to fill cells 1 and 2 in the same way.
ProcArg sample_values[] = {
  { PDB_INT32, "array_length", "Number of doubles: four per sample" },
  { PDB_FLOATARRAY, "color_samples", "Red, green, blue and alpha of each sample" },
};

void init_records ()
{
  gradients_get_list_proc = cmd_record ("vesk_gradients_get_list", "Lists the gradients",
    "The names of every loaded gradient, in list order.", 0, nullptr, 2, list_values,
    gradients_get_list_invoker);
  gradients_get_active_proc = cmd_record ("vesk_gradients_get_active",
    "Returns the name of the active gradient", "The name of the gradient the blend tool uses.",
    0, nullptr, 1, active_row, gradients_get_active_invoker);
  gradients_set_active_proc = cmd_record ("vesk_gradients_set_active", "Makes a gradient active",
    "Makes the gradient of that name active; an error when no gradient has the name.", 1,
    active_row, 0, nullptr, gradients_set_active_invoker);
  gradients_sample_uniform_proc = cmd_record ("vesk_gradients_sample_uniform",
    "Samples the active gradient at evenly spaced positions",
    "num_samples (at least 2) colours of the active gradient from position 0 to 1, each as "
    "red, green, blue and alpha in 0..1.", 1, uniform_args, 2, sample_values,
    gradients_sample_uniform_invoker);
  gradients_sample_custom_proc = cmd_record ("vesk_gradients_sample_custom",
    "Samples the active gradient at the given positions",
    "The colour of the active gradient at each position (clamped to 0..1), as red, green, blue "
    "and alpha in 0..1.", 2, custom_args, 2, sample_values, gradients_sample_custom_invoker);
}

} // namespace

// Writes n colours of the active gradient from position 0 onwards. The caller provides room for 4
// * n doubles; with n of 0 or less nothing is written.
void gradient_sample_uniform (int n, double *samples)
{
  double pos = 0.0;
  // There is one gap fewer than there are samples: n = 5 gives 0.25 and the positions 0, 0.25,
  // 0.5, 0.75 and 1. A single sample would divide by zero, so its step is 0 and it is taken at
  // position 0.
  double delta = n > 1 ? 1.0 / (n - 1) : 0.0;
  for (int i = 0; i < n; i++, samples += 4)
    {
      samples[0] = samples[1] = samples[2] = samples[3] = 0.0;
      grad_get_color_at (pos, &samples[0], &samples[1], &samples[2], &samples[3]);
      pos += delta;
    }
}

void register_gradients_procedures ()
{
  // Gives the records their names and invokers, which the registrations below depend on.
  init_records ();
  procedural_db_register (&gradients_get_list_proc);
  procedural_db_register (&gradients_get_active_proc);
  procedural_db_register (&gradients_set_active_proc);
  procedural_db_register (&gradients_sample_uniform_proc);
  procedural_db_register (&gradients_sample_custom_proc);
}
