// Logging of failed precondition checks.

#include "config/vesk_check.h"

#include <cstdlib>

// Logs the failures caught by the check macros. The first two functions log at the critical level,
// which normally returns, so the macro can then leave its caller; the last two log at the error
// level and never return.
void vesk_check_failed (const char *file, int line, const char *function,
                        const char *expression)
{
  g_log (G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL,
         "file %s: line %d (%s): assertion `%s' failed.",
         file, line, function, expression);
}

void vesk_assertion_failed (const char *file, int line, const char *function,
                            const char *expression)
{
  g_log (G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL,
         "file %s: line %d (%s): assertion failed: (%s)",
         file, line, function, expression);
}

void vesk_fatal_assertion_failed (const char *file, int line, const char *function,
                                  const char *expression)
{
  g_log (G_LOG_DOMAIN, G_LOG_LEVEL_ERROR, "file %s: line %d (%s): assertion failed: (%s)",
         file, line, function, expression);
  // GLib treats error-level messages as fatal, so this is normally not reached; it keeps the
  // [[noreturn]] promise if g_log does return.
  abort ();
}

void vesk_not_reached_at (const char *file, int line, const char *function)
{
  g_log (G_LOG_DOMAIN, G_LOG_LEVEL_ERROR, "file %s: line %d (%s): should not be reached",
         file, line, function);
  abort ();
}
