#pragma once

// Unit procedures: the unit database.

void register_unit_procedures ();
