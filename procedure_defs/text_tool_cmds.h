#pragma once

// The "Text procedures" group: text layers from X core fonts.

#include <optional>
#include <string>

void register_text_procedures ();

// Size types of the text procedures.
enum SizeType
{
  PIXELS = 0,
  POINTS = 1
};

// "-foundry-family-weight-slant-set_width-*-*-*-*-*-spacing-*-registry-encoding".
std::string text_xlfd_from_parts (const char *foundry, const char *family, const char *weight,
                                  const char *slant, const char *set_width, const char *spacing,
                                  const char *registry, const char *encoding);
// The name with its pixel-size (PIXELS) or point-size (POINTS) field set
// to the truncated size, three times larger when antialiased; none for a
// size that is not positive or too large to name.  Names with fewer fields
// come back unchanged.
std::optional<std::string> text_xlfd_with_size (const char *fontname, double size, int size_type,
                                                int antialias);
