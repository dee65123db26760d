// The "Veskrc procedures" group: entries of the personal resource file and
// the monitor resolution.

#include "procedure_defs/veskrc_cmds.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "config/veskrc_tokens.h"
#include "config/veskrc_writer.h"
#include "procedure_defs/procedure_support.h"

// Callers can read and store string entries of the resource file and ask for the monitor
// resolution. A query looks among the entries without a known meaning first and then among the
// editor's own settings. A store passes through two checks on the token, its form and then its
// meaning, and reaches the file only if both allow it. The resolution is read straight from the
// settings variables, so it reflects their values at the time of the call.
#define AUTHOR "Vesk team"
#define DATE "2026"

static Argument *veskrc_query_invoker (Argument *args);
static Argument *veskrc_set_invoker (Argument *args);
static Argument *get_monitor_resolution_invoker (Argument *args);

static ProcArg query_args[] = { { PDB_STRING, "token", "The token to query for" } };
static ProcArg query_out[] = { { PDB_STRING, "value", "The value associated with the queried token" } };
static ProcArg set_args[] = {
  { PDB_STRING, "token", "The token to modify" },
  { PDB_STRING, "value", "The value to set the token to" },
};
static ProcArg resolution_out[] = {
  { PDB_FLOAT, "xres", "X resolution" },
  { PDB_FLOAT, "yres", "Y resolution" },
};

static ProcRecord veskrc_query_proc = {
  "vesk_veskrc_query", "Queries the veskrc file parser for information on a specified token.",
  "This procedure is used to locate additional information contained in the veskrc file "
  "considered extraneous to the operation of the editor. Plug-ins that need configuration "
  "information can expect it will be stored in the user's veskrc file and can use this "
  "procedure to retrieve it. This query procedure will return the value associated with the "
  "specified token. This corresponds _only_ to entries with the format: (<token> <value>). "
  "The value must be a string.",
  AUTHOR, AUTHOR, DATE, INTERNAL, 1, query_args, 1, query_out, { { veskrc_query_invoker } }
};

static ProcRecord veskrc_set_proc = {
  "vesk_veskrc_set", "Sets a veskrc token to a value and saves it in the veskrc.",
  "This procedure is used to add or change additional information in the veskrc file that is "
  "considered extraneous to the operation of the editor. Plug-ins that need configuration "
  "information can use this function to store it, and vesk_veskrc_query to retrieve it. This "
  "will accept _only_ parameters in the format of (<token> <value>), where <token> and <value> "
  "must be strings. Entries not corresponding to this format will be eaten and no action will "
  "be performed.",
  AUTHOR, AUTHOR, DATE, INTERNAL, 2, set_args, 0, nullptr, { { veskrc_set_invoker } }
};

static ProcRecord get_monitor_resolution_proc = {
  "vesk_get_monitor_resolution", "Get the monitor resolution as specified in the Preferences.",
  "Returns the resolution of the monitor in pixels/inch. This value is taken from the "
  "Preferences (or the windowing system if this is set in the Preferences) and there's no "
  "guarantee for the value to be reasonable.",
  AUTHOR, AUTHOR, DATE, INTERNAL, 0, nullptr, 2, resolution_out, { { get_monitor_resolution_invoker } }
};

static Argument *veskrc_query_invoker (Argument *args)
{
  gboolean success = TRUE;
  const char *token = pdb_arg_string_needed (args, 0, success);
  char *value = nullptr;
  if (success)
    {
      // Entries without a meaning of their own come before known settings.
      const char *unknown = veskrc_unknown_token_get (token);
      // Both branches must yield a string this function owns, because the reply takes ownership of
      // it. The stored entry is therefore duplicated, while the result of veskrc_query is passed
      // on as it is.
      value = unknown ? g_strdup (unknown) : veskrc_query (token);
      // A token found in neither place gives a null value, and the caller sees a failed call
      // rather than an empty string.
      success = value != nullptr;
    }
  Argument *ret = pdb_return (&veskrc_query_proc, success);
  if (success)
    pdb_return_string_owned (ret, 1, value);
  return ret;
}

// The token is written into the resource file as it stands, so it must read
// back as one symbol: text that ends a symbol would let a caller add
// statements of its own to the file.
static gboolean token_is_symbol (const char *token)
{
  // The loop below would let an empty token through, as it has no character to object to.
  if (!*token)
    return FALSE;
  for (const char *p = token; *p; p++)
    {
      // With a signed char, a byte such as 0xC3 would be -61 and count as a control character
      // below. As unsigned it is 195, so non-ASCII letters are accepted.
      unsigned char c = static_cast<unsigned char> (*p);
      // The first test covers the space and all control characters, including tab and newline. The
      // rest are characters with a meaning in the file's syntax: "my token" is refused at the
      // space and "a(b" at the parenthesis.
      if (c <= ' ' || c == 0x7f || c == '"' || c == '(' || c == ')' || c == '#')
        return FALSE;
    }
  return TRUE;
}

// Where programs are run and modules loaded from is the user's to say, in
// the file itself: a caller that set it would choose the code of every
// later start.
static gboolean token_loads_code (const char *token)
{
  // The comparison ignores ASCII case but needs the whole word, so "Plug-In-Path" is refused just
  // like "plug-in-path". A new setting that names code to load belongs in this list.
  for (const char *keyword : { "plug-in-path", "module-path", "module-load-inhibit" })
    if (!g_ascii_strcasecmp (token, keyword))
      return TRUE;
  return FALSE;
}

static Argument *veskrc_set_invoker (Argument *args)
{
  gboolean success = TRUE;
  const char *token = pdb_arg_string_needed (args, 0, success);
  const char *value = pdb_arg_string_needed (args, 1, success);
  // The form is checked before the meaning, so a token that gets as far as the message below
  // contains no blanks, quotes or control characters.
  if (success && !token_is_symbol (token))
    success = FALSE;
  if (success && token_loads_code (token))
    {
      // This refusal is explained to the user, because the token is well formed and the failed
      // status alone would not show why it was turned down.
      g_message (_("\"%s\" says where code is loaded from and cannot be set by a procedure"),
                 token);
      success = FALSE;
    }
  // Nothing is written until both strings are present and both token checks have passed.
  if (success)
    save_veskrc_strings (token, value);
  return pdb_return (&veskrc_set_proc, success);
}

static Argument *get_monitor_resolution_invoker (Argument *)
{
  Argument *ret = pdb_return (&get_monitor_resolution_proc, TRUE);
  // The order has to match resolution_out: horizontal first, vertical second.
  pdb_return_float (ret, 1, monitor_xres);
  pdb_return_float (ret, 2, monitor_yres);
  return ret;
}

void register_veskrc_procedures ()
{
  procedural_db_register (&veskrc_query_proc);
  procedural_db_register (&veskrc_set_proc);
  procedural_db_register (&get_monitor_resolution_proc);
}
