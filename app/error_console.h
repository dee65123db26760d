#pragma once

// The error console window, which collects routed messages.

// Adds a message to the console, opening or raising it; NULL only opens it.
// Until the console is built the message goes to standard error.
void error_console_add (const char *message);
