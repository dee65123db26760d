#pragma once

// Input devices: the "device" statement of "devicerc" and "veskrc".

// Handler of (device "name" (mode ...) (axes ...) (keys ...) (brush ...)
// (pattern ...) (tool ...) (foreground ...)).  Fails the statement until the
// input devices are built.
int parse_device (void *val1p, void *val2p);
