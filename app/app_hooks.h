#pragma once

// The lower folders reach the windows and the shutdown of the application
// through hooks they declare; this fills them all.  app_init runs it first;
// a host that uses the core without starting the editor (the programs, the
// tests) runs it before anything else.  Running it again changes nothing.

void app_install_hooks ();
