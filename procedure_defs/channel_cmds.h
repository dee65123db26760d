#pragma once

// The "Channel" group of built-in procedures.

// Hands the group's records to the procedure database.
void register_channel_procedures ();
