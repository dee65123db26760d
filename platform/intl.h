#pragma once

// Every user-visible text goes through the message catalogue.

#include <libintl.h>

#define VESK_TEXT_DOMAIN "vesk"

#define _(String) gettext (String)
#define N_(String) (String)
