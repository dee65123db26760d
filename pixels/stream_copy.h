#pragma once

// Copies of rows for fills and copies far larger than any cache: their
// stores write past it ("region_stream_stores"), so that a destination line
// is not read in only to be overwritten.  Thirty-two bytes a store where
// the processor has AVX2 ("region_stream_avx2"), a whole cache line a store
// where it has AVX-512 ("region_stream_lines").

#include <glib.h>

#include <cstddef>

// Whether an operation writing total_bytes should stream its stores.
bool stream_copy_wanted (std::size_t total_bytes);

// Makes the streamed stores visible; once, after an operation's last
// streamed copy.
void stream_copy_fence ();

// n bytes from src to dest, streamed when `stream`.
void stream_copy_bytes (guchar *dest, const guchar *src, std::size_t n, bool stream);

// `rows` rows, each the bytes a[0..la) then b[0..lb) of its row of a and
// of b (b unused when lb is 0), to its row of dest.  a_lo..a_hi and
// b_lo..b_hi are the blocks holding a's and b's rows (a source tile each);
// reads stay inside them.
struct StreamCopyPart
{
  guchar *dest;
  std::size_t dest_stride;
  const guchar *a, *a_lo, *a_hi;
  std::size_t a_stride;
  const guchar *b, *b_lo, *b_hi;
  std::size_t b_stride;
  int rows;
};

// The parts one after the other, streamed, every row la + lb bytes.  The
// source rows are fetched a few rows ahead, across the parts: la bytes of
// a's and b_fetch (at least lb) of b's, so that a block whose rows the
// next copy along reads the rest of comes in whole rows.
void stream_copy_parts (const StreamCopyPart *parts, int nparts, std::size_t la, std::size_t lb,
                        std::size_t b_fetch);
