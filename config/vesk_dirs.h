#pragma once

// The personal directory (per-user files) and the data directory (shipped
// data), derived from the environment once per process, and the paths of
// the resource files inside them.
//
//   VESK_DIRECTORY  personal directory; absolute, or relative to the home
//                   directory (to the data directory when there is no home)
//   VESK_DATADIR    data directory; must be absolute (a relative value ends
//                   the program); passed through the root redirection
//   neither         VESK_DEFAULT_DIRECTORY, passed through the root
//                   redirection, for both
//
// Later changes of the environment have no effect in the same process.

// Built-in default of both directories, before root redirection.
inline constexpr const char VESK_DEFAULT_DIRECTORY[] = "/XFree86/lib/X11/.vesk-1.1/data";

// The personal directory; cached, not to be freed.
const char *vesk_directory ();
// The data directory; cached, not to be freed.
const char *vesk_data_directory ();
// A new string (g_free it): the personal directory, "/" and the name; an
// absolute name is joined all the same.
char *vesk_personal_rc_file (const char *name);
// The personal toolkit resource file "gtkrc"; cached, not to be freed.
const char *vesk_gtkrc ();
// The system resource file "veskrc" of the data directory; cached, not to be
// freed.
const char *vesk_system_rc_file ();

// The home directory when one is known (not empty), else NULL.
const char *vesk_home_directory ();
