// The calls from the resources to the windows above them.

#include "resources/resource_hooks.h"

// Forwards each request through one global table of function pointers; having static storage, the
// table starts out all null, so the wrappers, which test their entry on every call, can run even
// before anything has been filled in.
ResourceWindowHooks resource_window_hooks;

void resource_brush_dialog_select (VeskBrush *brush)
{
  if (resource_window_hooks.brush_dialog_select)
    resource_window_hooks.brush_dialog_select (brush);
}

void resource_device_status_update ()
{
  if (resource_window_hooks.device_status_update)
    resource_window_hooks.device_status_update ();
}

void resource_color_area_update ()
{
  if (resource_window_hooks.color_area_update)
    resource_window_hooks.color_area_update ();
}

gulong resource_color_pixel (int red, int green, int blue)
{
  return resource_window_hooks.color_pixel ? resource_window_hooks.color_pixel (red, green, blue)
                                           : 0;
}
