#pragma once

// Menus: the "menu-path" statement, which lets toolkit menu files pass the
// resource-file parser.

// Handler of (menu-path "path" "accelerator").  Fails the statement until
// the menus are built.
int parse_menu_path (void *val1p, void *val2p);
