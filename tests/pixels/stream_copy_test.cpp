// Streamed row copies: rows put together from two blocks at every split,
// length and alignment give the bytes of the plain copy, touch nothing
// else and read nothing outside their blocks (the blocks are allocations
// of their own, so a read past them shows under the address sanitizer).

#include "pixels/stream_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<guchar>;

Bytes random_bytes (std::mt19937 &rng, std::size_t n)
{
  Bytes b (n);
  for (guchar &v : b)
    v = guchar (rng ());
  return b;
}

// One row of every width 1..70 pixels of 1 to 4 bytes, split between the
// two blocks at every pixel, written at every offset 0..63 from a 64-byte
// boundary; a's bytes end its block and b's start theirs (a tile's last
// and first rows), or both have bytes around them.
TEST (StreamCopy, RowsOfEveryWidthSplitAndOffset)
{
  std::mt19937 rng (16);
  for (int bpp = 1; bpp <= 4; bpp++)
    for (int width = 1; width <= 70; width++)
      for (int split = 0; split <= width; split++)
        for (bool at_ends : { true, false })
          {
            const std::size_t la = std::size_t (split) * bpp, lb = std::size_t (width - split) * bpp;
            const std::size_t around = at_ends ? 0 : 40;
            const Bytes a_block = random_bytes (rng, la + 2 * around + 1);
            const Bytes b_block = random_bytes (rng, lb + 2 * around + 1);
            const guchar *a = a_block.data () + (at_ends ? a_block.size () - la : around);
            const guchar *b = b_block.data () + (at_ends ? 0 : around);
            Bytes expected (a, a + la);
            expected.insert (expected.end (), b, b + lb);
            alignas (64) guchar dest[64 + 70 * 4 + 64];
            for (int offset = 0; offset < 64; offset++)
              {
                std::memset (dest, 0x5a, sizeof dest);
                StreamCopyPart part { dest + offset, 0,
                                      a, a_block.data (), a_block.data () + a_block.size (), 0,
                                      b, b_block.data (), b_block.data () + b_block.size (), 0,
                                      1 };
                stream_copy_parts (&part, 1, la, lb, lb);
                stream_copy_fence ();
                ASSERT_TRUE (std::equal (expected.begin (), expected.end (), dest + offset))
                  << bpp << " bytes, width " << width << ", split " << split << ", offset "
                  << offset << (at_ends ? ", at the blocks' ends" : "");
                auto untouched = [] (const guchar *from, const guchar *to) {
                  return std::all_of (from, to, [] (guchar v) { return v == 0x5a; });
                };
                ASSERT_TRUE (untouched (dest, dest + offset)
                             && untouched (dest + offset + la + lb, dest + sizeof dest))
                  << "bytes beside the row changed";
              }
          }
}

// A cell of rows from two pairs of blocks (the upper and the lower source
// tiles), each row where its stride puts it, fetched ahead across the two.
TEST (StreamCopy, PartsOfSeveralRowsInTurn)
{
  std::mt19937 rng (7);
  constexpr int stride = 256, rows[2] = { 17, 47 };
  for (std::size_t la : { 68, 188, 252, 256 })
    {
      const std::size_t lb = 256 - la;
      Bytes blocks[2][2];
      for (auto &pair : blocks)
        for (Bytes &block : pair)
          block = random_bytes (rng, 64 * stride);
      Bytes dest (2 * 64 * stride + 64, 0);
      guchar *d0 = dest.data () + (64 - reinterpret_cast<std::uintptr_t> (dest.data ()) % 64);
      StreamCopyPart parts[2];
      for (int p = 0; p < 2; p++)
        {
          const Bytes &a = blocks[p][0], &b = blocks[p][1];
          const int first = p ? 0 : 64 - rows[0];   // the upper part's last rows
          parts[p] = { d0 + p * rows[0] * stride, stride,
                       a.data () + first * stride + (256 - la), a.data (), a.data () + a.size (), stride,
                       b.data () + first * stride, b.data (), b.data () + b.size (), stride,
                       rows[p] };
        }
      stream_copy_parts (parts, 2, la, lb, 256);
      stream_copy_fence ();
      for (int j = 0; j < rows[0] + rows[1]; j++)
        {
          const StreamCopyPart &p = parts[j < rows[0] ? 0 : 1];
          const int r = j < rows[0] ? j : j - rows[0];
          Bytes expected (p.a + r * stride, p.a + r * stride + la);
          expected.insert (expected.end (), p.b + r * stride, p.b + r * stride + lb);
          ASSERT_TRUE (std::equal (expected.begin (), expected.end (), d0 + j * stride))
            << "split " << la << ", row " << j;
        }
    }
}

// Unsplit copies of every length from every alignment.
TEST (StreamCopy, BytesOfEveryLengthAndOffset)
{
  std::mt19937 rng (3);
  const Bytes src = random_bytes (rng, 600);
  alignas (64) guchar dest[700];
  for (std::size_t n = 0; n <= 300; n++)
    for (int offset = 0; offset < 64; offset++)
      {
        std::memset (dest, 0x33, sizeof dest);
        stream_copy_bytes (dest + offset, src.data () + (n + offset) % 64, n, true);
        stream_copy_fence ();
        ASSERT_TRUE (std::equal (dest + offset, dest + offset + n, src.data () + (n + offset) % 64))
          << n << " bytes at " << offset;
        ASSERT_EQ (dest[offset + n], 0x33);
        if (offset)
          {
            ASSERT_EQ (dest[offset - 1], 0x33);
          }
      }
}

} // namespace
