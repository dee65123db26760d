// Progress reports.  No image window or progress dialog exists yet, so no
// progress is ever shown.

#include "display/progress.h"

ProgressRecord *progress_start (VDisplay *, const char *, gboolean, ProgressCancelCallback,
                                gpointer)
{
  return nullptr;
}

ProgressRecord *progress_restart (ProgressRecord *progress, const char *, ProgressCancelCallback,
                                  gpointer)
{
  return progress;
}

void progress_update (ProgressRecord *, double)
{
}

void progress_end (ProgressRecord *)
{
}
