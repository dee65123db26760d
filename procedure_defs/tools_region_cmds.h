#pragma once

// Tool procedures of the free, fuzzy and by-colour selections, blend and bucket fill.

void register_region_tools_procedures ();
