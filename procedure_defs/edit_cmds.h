#pragma once

// The "Edit" group of built-in procedures.

// Hands the group's records to the procedure database.
void register_edit_procedures ();
