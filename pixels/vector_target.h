#pragma once

// Builds the functions between VESK_TARGET_PUSH ("isa,...") and
// VESK_TARGET_POP for the named instruction sets, with GCC and Clang alike,
// without raising them for the rest of the program.  Nothing is included
// between the two: headers would be built for the sets as well.

#define VESK_TARGET_STRING(x) #x

#if defined(__clang__)
#define VESK_TARGET_PUSH(isa)                                                                   \
  _Pragma (VESK_TARGET_STRING (clang attribute push (__attribute__ ((target (isa))),          \
                                                     apply_to = function)))
#define VESK_TARGET_POP _Pragma ("clang attribute pop")
#else
#define VESK_TARGET_PUSH(isa)                                                                   \
  _Pragma ("GCC push_options") _Pragma (VESK_TARGET_STRING (GCC target (isa)))
#define VESK_TARGET_POP _Pragma ("GCC pop_options")
#endif
