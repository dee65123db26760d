// Batch commands read from standard input, on arbitrary bytes: pieces of at
// most 31 bytes, as the input watch reads them, become commands for a
// stand-in evaluator, which must receive exactly the bytes of each command.

#include "app/batch.h"
#include "fuzz_support.h"
#include "procedures/procedural_db.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

ProcArg eval_args[] = {
  { PDB_INT32, "run_mode", "" },
  { PDB_STRING, "command", "" },
};
ProcRecord eval_proc;
size_t evaluated_bytes;

Argument *eval_marshal (Argument *args)
{
  const char *text = static_cast<const char *> (args[1].value.pdb_pointer);
  // A NUL byte ends the text the evaluator sees, so it may be empty.
  if (args[0].value.pdb_int != 1 || !text)
    std::abort ();
  evaluated_bytes += std::strlen (text);
  return procedural_db_return_args (&eval_proc, TRUE);
}

void setup ()
{
  fuzz_support::silence ();
  eval_proc.name = "extension_pellix_eval";
  eval_proc.proc_type = INTERNAL;
  eval_proc.num_args = 2;
  eval_proc.args = eval_args;
  eval_proc.exec_method.internal.marshal_func = eval_marshal;
  procedural_db_register (&eval_proc);
}

// The quit command would end the run.
bool names_quit (const uint8_t *data, size_t size)
{
  static const char word[] = "vesk-quit";
  const size_t n = sizeof word - 1;
  for (size_t i = 0; i + n <= size; i++)
    if (g_ascii_strncasecmp (reinterpret_cast<const char *> (data) + i, word, n) == 0)
      return true;
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = (setup (), true);
  (void) ready;
  if (size > 65536 || names_quit (data, size))
    return 0;

  evaluated_bytes = 0;
  for (size_t at = 0; at < size; at += 31)
    batch_take_input (reinterpret_cast<const char *> (data) + at, std::min<size_t> (31, size - at));
  // A last line end runs whatever is left, so no state leaks into the next
  // input.
  batch_take_input ("\n", 1);
  if (evaluated_bytes > size + 1)
    std::abort ();
  return 0;
}
