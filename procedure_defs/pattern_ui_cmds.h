#pragma once

// The "Pattern UI" procedure group: pattern popups driven by a plug-in.
void register_pattern_ui_procedures ();
