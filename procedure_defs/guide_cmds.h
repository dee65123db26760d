#pragma once

// Guide procedures: an image's guide lines.

void register_guide_procedures ();
