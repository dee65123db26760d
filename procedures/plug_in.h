#pragma once

// The plug-in manager's part of the resource files: the statements of
// "pluginrc" and the plug-in menu entries of "veskrc".

// Handler of (plug-in-def "program" mtime (proc-def ...) ...), the record
// of one plug-in program in "pluginrc".  Until the plug-in manager is built
// it reads nothing and fails the statement, which ends the file with the
// usual error report.
int parse_plug_in_def (void *val1p, void *val2p);

// Handler of (plug-in "procedure" ["menu path" ["accelerator"]]), a menu
// entry for a plug-in procedure.  Fails the statement until the plug-in
// manager is built.
int parse_plug_in (void *val1p, void *val2p);
