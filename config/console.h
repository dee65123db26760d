#pragma once

// Console output of the core.  Progress lines, reports and the parser's
// error messages are printed with g_print.  GLib 2's default print handler
// converts to the locale's character set and rewrites bytes that are not
// valid UTF-8, which would alter the paths and file excerpts the reports
// show; a host installs the raw handler below so that every byte reaches
// standard output unchanged, as it does with the original toolkit.

// Makes g_print write its text unchanged to standard output and flush it.
void console_use_raw_output ();
