#pragma once

// The "Image" procedures: images, their layer and channel stacks, colormap,
// undo switches, thumbnails, components, file name, resolution and unit.

void register_image_procedures ();
