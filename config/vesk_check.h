#pragma once

// Precondition checks.  A failed check logs the system's own assertion text
// (GLib 2's g_return_if_fail prints another one) and returns a neutral value.

#include <glib.h>

void vesk_check_failed (const char *file, int line, const char *function,
                        const char *expression);
void vesk_assertion_failed (const char *file, int line, const char *function,
                            const char *expression);

// "file %s: line %d (%s): assertion `%s' failed."
#define vesk_return_if_fail(expr)                                            \
  do {                                                                       \
    if (G_LIKELY (expr)) { }                                                 \
    else { vesk_check_failed (__FILE__, __LINE__, __func__, #expr); return; } \
  } while (0)

#define vesk_return_val_if_fail(expr, val)                                   \
  do {                                                                       \
    if (G_LIKELY (expr)) { }                                                 \
    else                                                                     \
      {                                                                      \
        vesk_check_failed (__FILE__, __LINE__, __func__, #expr);             \
        return (val);                                                        \
      }                                                                      \
  } while (0)

// "file %s: line %d (%s): assertion failed: (%s)"
#define vesk_assert_or_return(expr)                                          \
  do {                                                                       \
    if (G_LIKELY (expr)) { }                                                 \
    else { vesk_assertion_failed (__FILE__, __LINE__, __func__, #expr); return; } \
  } while (0)

#define vesk_assert_or_return_val(expr, val)                                 \
  do {                                                                       \
    if (G_LIKELY (expr)) { }                                                 \
    else                                                                     \
      {                                                                      \
        vesk_assertion_failed (__FILE__, __LINE__, __func__, #expr);         \
        return (val);                                                        \
      }                                                                      \
  } while (0)

// Internal impossibilities: the message is logged at the error level, which
// ends the program.
[[noreturn]] void vesk_fatal_assertion_failed (const char *file, int line,
                                               const char *function,
                                               const char *expression);
[[noreturn]] void vesk_not_reached_at (const char *file, int line, const char *function);

// "file %s: line %d (%s): assertion failed: (%s)", then the program ends.
#define vesk_assert_fatal(expr)                                              \
  do {                                                                       \
    if (G_LIKELY (expr)) { }                                                 \
    else vesk_fatal_assertion_failed (__FILE__, __LINE__, __func__, #expr);  \
  } while (0)

// "file %s: line %d (%s): should not be reached", then the program ends.
#define vesk_not_reached() vesk_not_reached_at (__FILE__, __LINE__, __func__)
