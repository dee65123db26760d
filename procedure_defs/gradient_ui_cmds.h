#pragma once

// The "Gradient UI" procedure group: gradient popups driven by a plug-in,
// and the sampled colours of any gradient.
void register_gradient_ui_procedures ();
