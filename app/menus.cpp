// The menu-path statement; not built yet, so it fails the statement.

#include "app/menus.h"

#include "config/veskrc.h"

int parse_menu_path (void *, void *)
{
  return PARSE_ERROR;
}
