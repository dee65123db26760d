#pragma once

// The previews a drawable has already built, larger ones toward the front,
// so that a repeated request is answered at once and a smaller one is
// reduced from a larger preview instead of reading the drawable again.  The
// cache owns its previews; callers never free what it answers.

#include "pixels/temp_buf.h"

#include <glib.h>

// The most previews a cache keeps.
inline constexpr int PREVIEW_CACHE_SIZE = 6;

// One entry of the list.
struct PreviewCache
{
  TempBuf *preview;   // owned
  int width, height;  // the preview's size
};

// Takes the preview over.  A full cache first drops its entry of smallest
// area (of equal areas, the one nearest the end).  The preview goes before
// the first entry it is strictly wider and taller than, else last.
void vesk_preview_cache_add (GSList **plist, TempBuf *preview);
// A preview of exactly that size: a cached one, or one reduced (nearest
// pixel) from the best larger entry and cached too; none when no entry is
// at least that large.
TempBuf *vesk_preview_cache_get (GSList **plist, int width, int height);
// Frees every entry and its preview.
void vesk_preview_cache_invalidate (GSList **plist);
