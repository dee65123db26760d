#pragma once

// The picture beside the tips, kept in the program as text: four printable
// characters per pixel, row by row from the top.  Each character minus 33
// gives six bits c0 to c3 of a pixel whose red is c0 · 4 + c1 div 16, green
// (c1 mod 16) · 16 + c2 div 4 and blue (c2 mod 4) · 64 + c3.

inline constexpr int TIPS_PICTURE_WIDTH = 76;
inline constexpr int TIPS_PICTURE_HEIGHT = 59;

extern const char tips_picture_data[];
