// The table through which the image model reaches the editor's windows.

#include "model/dialog_hooks.h"

DialogHooks dialog_hooks = {};
