#pragma once

// The "File Operations" procedure group: loading and saving through the
// registered handlers, temporary file names and handler registration.
void register_fileops_procedures ();
