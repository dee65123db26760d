// The table through which the image model reaches the displays.

#include "model/display_hooks.h"

DisplayHooks display_hooks = {};
