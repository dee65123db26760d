#pragma once

// Loading an image file through its load handler, as opening, reverting
// and the open dialog's thumbnail preview do.

struct VeskImage;

// The first argument of load and save handlers.
enum RunModeType
{
  RUN_INTERACTIVE = 0,
  RUN_NONINTERACTIVE = 1,
  RUN_WITH_LAST_VALS = 2
};

// The image the load handler made of the file, or none.  The handler is
// the one chosen in the open dialog, else the one that matches the full
// name; it receives the run mode, the full name and the raw name as typed.
// The caller owns the image's one reference; it is a member of the open
// images.
VeskImage *file_open_image (const char *filename, const char *raw_filename, int run_mode);
