// Batch mode: commands through the evaluator procedure, the server form,
// standard input and the quit command.

#include "app_child.h"

#include "app/app_procs.h"
#include "app/batch.h"
#include "config/errors.h"
#include "config/settings.h"
#include "procedures/procedural_db.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

using app_test::run_in_child;

// The stand-in evaluator prints what it was given; a command that starts
// with "(fail" fails.
ProcArg eval_args[] = {
  { PDB_INT32, "run_mode", "" },
  { PDB_STRING, "command", "" },
};
// The database is given the address of this record and eval_marshal refers to it as well, so it
// has to be a global and be filled in before it is registered.
ProcRecord eval_proc;

// Reads the cells in the order eval_args declares, without checking their types: cell 0 as an
// integer, cell 1 as a pointer to text. Declaring the arguments in another order would make the
// cast wrong.
Argument *eval_marshal (Argument *args)
{
  const char *text = static_cast<const char *> (args[1].value.pdb_pointer);
  g_print ("eval[%d %s]\n", args[0].value.pdb_int, text);
  // The comparison covers the first five characters, and its result becomes the success flag:
  // "(fail here)" compares equal and gives FALSE, "(a)" differs and gives TRUE.
  return procedural_db_return_args (&eval_proc, std::strncmp (text, "(fail", 5) != 0);
}

ProcArg server_args[] = {
  { PDB_INT32, "port", "" },
  { PDB_INT32, "log", "" },
  { PDB_INT32, "flags", "" },
};
ProcRecord server_proc;

Argument *server_marshal (Argument *args)
{
  // The values are printed in decimal, so the output also shows how the command's numbers were
  // read: 0x10 comes out as 16 and 010 as 8.
  g_print ("server[%d %d %d]\n", args[0].value.pdb_int, args[1].value.pdb_int,
           args[2].value.pdb_int);
  return procedural_db_return_args (&server_proc, TRUE);
}

// The braces zero the fields that are not set here. The record keeps the pointers to the name and
// to the argument array, not copies, so both must outlive it; the callers pass literals and static
// arrays.
ProcRecord make_proc (const char *name, ProcArg *args, int n_args, ArgMarshal marshal)
{
  ProcRecord proc {};
  proc.name = name;
  proc.proc_type = INTERNAL;
  proc.num_args = n_args;
  proc.args = args;
  proc.exec_method.internal.marshal_func = marshal;
  return proc;
}

void register_evaluator ()
{
  eval_proc = make_proc ("extension_pellix_eval", eval_args, 2, eval_marshal);
  procedural_db_register (&eval_proc);
}

// The name is registered with underscores, while the commands may write it with hyphens. Matching
// the two is left to the batch code under test.
void register_server ()
{
  server_proc = make_proc ("extension_vantry_server", server_args, 3, server_marshal);
  procedural_db_register (&server_proc);
}

void route_messages_to_console ()
{
  // Without the flag, the current message handler would decide where a message goes; with it, the
  // text reaches standard error, which the tests compare.
  force_console_messages = TRUE;
  g_log_set_handler (nullptr, G_LOG_LEVEL_MESSAGE, message_log_handler, nullptr);
}

const char ok_line[] = "batch command: executed successfully.\n";
const char error_line[] = "batch command: experienced an execution error.\n";

TEST (Batch, CommandsRunInOrderAndTheFirstServerFormStartsTheServer)
{
  if (vesk_test::rerun_alone ())
    return;
  vesk_test::TempDir personal;
  auto result = run_in_child (personal.path (), [] {
    register_evaluator ();
    register_server ();
    // The third command is the first server form: it matches despite the doubled, mixed
    // separators. The fourth is a server form too, but one server has been started, so it prints
    // nothing and is not evaluated either. The upper-case one does not count as a server form and
    // goes to the evaluator like ordinary text.
    static const char *commands[] = {
      "(a)",
      "(fail here)",
      "(extension_vantry-_server 0x10 010 3)",
      "(extension-vantry-server 1 2 3)",
      "(EXTENSION-VANTRY-SERVER 4 5 6)",
      "(b)",
      nullptr,
    };
    batch_commands = commands;
    // Reads the list through batch_commands, which therefore has to be set first. The procedures
    // must be registered by now as well, since they are looked up while the commands run.
    batch_init ();
    return std::string ();
  });
  ASSERT_EQ (result.status, 0) << result.err;
  // The whole output is compared, so order and count are checked too. The failed second command is
  // followed by its error line and does not stop the ones after it.
  EXPECT_EQ (result.out, std::string ("eval[1 (a)]\n") + ok_line
                           + "eval[1 (fail here)]\n" + error_line
                           + "server[16 8 3]\n"
                             "vantry server: executed successfully.\n"
                             "eval[1 (EXTENSION-VANTRY-SERVER 4 5 6)]\n" + ok_line
                           + "eval[1 (b)]\n" + ok_line);
}

TEST (Batch, WithoutAUsableEvaluatorNothingButTheServerRuns)
{
  if (vesk_test::rerun_alone ())
    return;
  vesk_test::TempDir personal;
  // First no evaluator at all, then one with the right name and number of arguments but the wrong
  // types. Each round has its own child, so what one registers is unknown to the other.
  for (bool wrong_types : { false, true })
    {
      auto result = run_in_child (personal.path (), [wrong_types] {
        route_messages_to_console ();
        register_server ();
        if (wrong_types)
          {
            // The text first: the cells would not be what it declares.
            static ProcArg swapped[] = { eval_args[1], eval_args[0] };
            eval_proc = make_proc ("extension_pellix_eval", swapped, 2, eval_marshal);
            procedural_db_register (&eval_proc);
          }
        // The server form needs no evaluator and still runs. The other two do need one, and "-" is
        // refused like a command: the output has no line about reading standard input.
        static const char *commands[] = { "(extension-vantry-server 1 2 3)", "(a)", "-",
                                          nullptr };
        batch_commands = commands;
        batch_init ();
        return std::string ();
      });
      ASSERT_EQ (result.status, 0) << result.err;
      EXPECT_EQ (result.out, "server[1 2 3]\nvantry server: executed successfully.\n");
      // One message stands for both refused entries. It ends in two line ends because the text
      // brings its own and the handler adds another.
      EXPECT_EQ (result.err, "vesk: pellix not available: batch mode disabled\n\n");
    }
}

TEST (Batch, AMissingServerIsReportedAndTheCommandsGoOn)
{
  if (vesk_test::rerun_alone ())
    return;
  vesk_test::TempDir personal;
  auto result = run_in_child (personal.path (), [] {
    route_messages_to_console ();
    // The evaluator is registered and the server is not, the reverse of the test before, so the
    // first command fails on its own and the second must still run.
    register_evaluator ();
    static const char *commands[] = { "(extension-vantry-server 1 2 3)", "(a)", nullptr };
    batch_commands = commands;
    batch_init ();
    return std::string ();
  });
  ASSERT_EQ (result.status, 0) << result.err;
  EXPECT_EQ (result.err, "vesk: extension_vantry_server not available: unable to start the "
                         "vantry server\n\n");
  EXPECT_EQ (result.out, std::string ("eval[1 (a)]\n") + ok_line);
}

TEST (Batch, InputPiecesBecomeCommandsAtLineEnds)
{
  // This test runs in the test process itself, not in a child, so the registration remains after
  // it.
  register_evaluator ();
  // A case lists the pieces as they arrive and the texts that should be evaluated. Leading blanks
  // go, and blank lines give nothing. A piece with a line end anywhere in it completes the command
  // with its whole text: "(d)\nleft" is evaluated as it stands, and "over\n" becomes a command of
  // its own.
  struct Case
  {
    std::vector<std::string> pieces;
    std::vector<std::string> evaluated;
  } cases[] = {
    { { "  (a)\n" }, { "(a)\n" } },
    { { "(lo", "ng", ")\r" }, { "(long)\r" } },
    { { "(a)\n(b)\n" }, { "(a)\n(b)\n" } },
    { { "\n", " \t", "\r\n", "(c)\n" }, { "(c)\n" } },
    { { "(d)\nleft", "over\n" }, { "(d)\nleft", "over\n" } },
  };
  // Unfinished input is kept between calls, and so between cases too. This works because the last
  // piece of every case has a line end and leaves nothing pending.
  for (const Case &c : cases)
    {
      vesk_test::PrintCapture print;
      for (const std::string &piece : c.pieces)
        batch_take_input (piece.data (), piece.size ());
      std::string expected;
      for (const std::string &text : c.evaluated)
        expected += "eval[1 " + text + "]\n" + ok_line;
      EXPECT_EQ (print.text (), expected) << c.pieces[0];
    }

  // An endless line is dropped, up to its end, and the next one runs.
  vesk_test::PrintCapture print;
  // With the "(" that is already pending, this makes one character more than batch_command_max.
  const std::string huge (batch_command_max, 'x');
  batch_take_input ("(", 1);
  batch_take_input (huge.data (), huge.size ());
  // Still part of the line being dropped, so it must neither start a new command nor bring a
  // second message. The line end that follows finishes the dropping, and "(e)" is evaluated as
  // usual.
  batch_take_input ("more", 4);
  batch_take_input ("\n", 1);
  batch_take_input ("(e)\n", 4);
  EXPECT_EQ (print.text (), "batch command: too long, discarded.\n"
                            "eval[1 (e)\n]\n" + std::string (ok_line));
}

TEST (Batch, StandardInputIsWatchedOnceAndItsEndQuits)
{
  if (vesk_test::rerun_alone ())
    return;
  // Standard input is read in pieces of 31 bytes: the first command spans
  // two of them; the second has no line end when the input ends.
  const std::string long_command = "(" + std::string (40, 'x') + ")";
  // The first input has 45 bytes: two blanks, the 42 of the command and the line end. It arrives
  // as 31 and then 14, and must still be evaluated in one piece, without the blanks.
  struct Case
  {
    std::string input;
    std::string evaluated;
  } cases[] = {
    { "  " + long_command + "\n", long_command + "\n" },
    { "(two)", "(two)" },
  };
  for (const Case &c : cases)
    {
      vesk_test::TempDir personal;
      auto result = run_in_child (personal.path (), [&c] {
        run_without_interface = TRUE;
        register_evaluator ();
        int fds[2];
        if (pipe (fds) != 0)
          return std::string ("pipe\n");
        // Descriptor 0 becomes the reading end of the pipe. This has to happen before batch_init,
        // which starts watching standard input.
        dup2 (fds[0], 0);
        close (fds[0]);
        // Nobody reads yet, but these few bytes fit into the pipe's buffer, so the write does not
        // block.
        if (write (fds[1], c.input.data (), c.input.size ()) < 0)
          return std::string ("write\n");
        // The end of input is seen once no writing end is open. If this one stayed open, the loop
        // below would wait for ever.
        close (fds[1]);
        // The dash is given twice, while the expected output has the "reading" line once: the
        // second must not add another watch.
        static const char *commands[] = { "-", "-", nullptr };
        batch_commands = commands;
        batch_init ();
        // Each turn blocks until a source is ready. There is no main loop to quit, so the exit
        // flag, set when the input ends, is what stops the turning.
        while (!app_is_exiting ())
          g_main_context_iteration (nullptr, TRUE);
        return std::string ();
      });
      ASSERT_EQ (result.status, 0) << result.err;
      EXPECT_EQ (result.failures, "");
      // In the second case the pending text is evaluated because the input has ended, and no line
      // end is added to it.
      EXPECT_EQ (result.out, "reading batch commands from stdin\neval[1 " + c.evaluated + "]\n"
                               + ok_line);
    }
}

TEST (Batch, TheQuitCommandInAnyCaseShutsDownAndEnds)
{
  if (vesk_test::rerun_alone ())
    return;
  vesk_test::TempDir personal;
  personal.write ("unitrc", "# units of the test\n");
  auto result = run_in_child (personal.path (), [] () -> std::string {
    run_without_interface = TRUE;
    skip_data_files = TRUE;
    app_init ();
    register_evaluator ();
    // The 17 bytes are two blanks, the 13 of the command and the two line-end characters.
    batch_take_input ("  (Vesk-QUIT 0)\r\n", 17);
    // Reached just when the quit command fails to end the process. Status 0 alone would not tell
    // the two apart, so the parent checks that this text did not arrive.
    return "still running\n";
  });
  EXPECT_EQ (result.status, 0);
  EXPECT_EQ (result.failures, "");
  // An evaluator is registered, so its silence shows that the command was handled before any
  // evaluation.
  EXPECT_EQ (result.out.find ("eval["), std::string::npos) << result.out;
  EXPECT_NE (vesk_test::read_file (personal.file ("unitrc")), "# units of the test\n")
    << "the shutdown ran";
}

} // namespace
