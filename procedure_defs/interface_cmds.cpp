// The procedures of messages and of the message sink.

#include "procedure_defs/interface_cmds.h"

#include "config/errors.h"
#include "procedure_defs/cmd_cells.h"

namespace {

// Lets plug-ins send a message to the user and read or change where messages are shown. The
// invokers share current_message_handler, which is defined elsewhere: one reports it and another
// replaces it after a range check. The records start out empty, so they must be filled by
// init_records before they are registered.
constexpr const char *author = "VESK developers";
constexpr const char *date = "2026";

ProcRecord message_proc;
ProcRecord message_get_handler_proc;
ProcRecord message_set_handler_proc;

Argument *message_invoker (Argument *args)
{
  const char *message = pdb_arg_string (args, 0);
  // The plug-in's text is data, never a format.
  if (message)
    g_message ("%s", message);
  return pdb_return (&message_proc, message != nullptr);
}

Argument *message_get_handler_invoker (Argument *)
{
  Argument *ret = pdb_return (&message_get_handler_proc, true);
  pdb_return_int (ret, 1, current_message_handler);
  return ret;
}

// With a limit of 3, the accepted handlers are the listed 0, 1 and 2. Any other number gives a
// failure reply and leaves the current sink in place.
Argument *message_set_handler_invoker (Argument *args)
{
  gint32 handler = pdb_arg_int (args, 0);
  bool success = cell_enum_ok (handler, 3);
  if (success)
    current_message_handler = static_cast<MessageHandlerType> (handler);
  return pdb_return (&message_set_handler_proc, success);
}

ProcArg message_args[] = {
  { PDB_STRING, "message", "The text to show" },
};

// Serves as the output row of the getter and the input row of the setter, so both always describe
// the same list.
ProcArg handler_row[] = {
  { PDB_INT32, "handler",
    "The current handler type: { MESSAGE_BOX (0), CONSOLE (1), ERROR_CONSOLE (2) }" },
};

// Assigning the records here, after the invokers, lets the invokers name them without extern
// declarations.
void init_records ()
{
  message_proc = {
    "vesk_message", "Shows a message to the user",
    "The text goes to the message sink the user chose: a message box, the console or the error "
    "console.",
    author, author, date, INTERNAL, 1, message_args, 0, nullptr, { { message_invoker } } };
  message_get_handler_proc = {
    "vesk_message_get_handler", "Returns where messages are shown",
    "The current message sink: { MESSAGE_BOX (0), CONSOLE (1), ERROR_CONSOLE (2) }.",
    author, author, date, INTERNAL, 0, nullptr, 1, handler_row,
    { { message_get_handler_invoker } } };
  message_set_handler_proc = {
    "vesk_message_set_handler", "Chooses where messages are shown",
    "Sets the message sink: { MESSAGE_BOX (0), CONSOLE (1), ERROR_CONSOLE (2) }.",
    author, author, date, INTERNAL, 1, handler_row, 0, nullptr,
    { { message_set_handler_invoker } } };
}

} // namespace

void register_interface_procedures ()
{
  // Has to run first: registering before it would hand over records without a name or an invoker.
  init_records ();
  procedural_db_register (&message_proc);
  procedural_db_register (&message_get_handler_proc);
  procedural_db_register (&message_set_handler_proc);
}
