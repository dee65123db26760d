#pragma once

// Convert procedures: changing an image's base type.

void register_convert_procedures ();
