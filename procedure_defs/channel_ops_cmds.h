#pragma once

// The "Channel Ops" group of built-in procedures.

// Hands the group's records to the procedure database.
void register_channel_ops_procedures ();
