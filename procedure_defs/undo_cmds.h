#pragma once

// Undo procedures: bracketing changes into one undo step.

void register_undo_procedures ();
