#pragma once

// Fast paths of pixel kernels sit in front of a plain reference kernel and
// must give the same bytes.  The environment variable
// VESK_DISABLE_FAST_PATHS turns them off: "all", or a comma-separated list
// of names; an unknown name is an error that ends the program, so a typo
// cannot silently test the fast path twice.

// Every fast path's name, registered here so unknown names can be detected.
inline constexpr const char *vesk_fast_path_names[] = {
  "all",
  "layer_mode_matching_bytes",   // mode kernels on equal byte counts, 16 bytes at a time
  "layer_mode_fixed_bytes",      // mode kernels specialised per byte-count pair
  "dissolve_jump",               // dissolve rows skip to x in O(log x) steps
  "region_keep_tile",          // a walk keeps a tile locked across its portions
  "boundary_word_skip",        // outline scans pass over 8 bytes of equal mask state at once
  "lut_words",                 // tables applied a 64-bit word at a time
  "lut_avx512",                // tables applied 64 bytes at a time by byte permutes
  "lut_avx2",                  // tables applied 32 bytes at a time by sixteen byte shuffles
  "lut_ssse3",                 // ... 16 bytes at a time, where the processor lacks AVX2
  "combine_inten_a_vector",    // the general combination on RGBA rows, in vector lanes
  "combine_opaque_lanes",      // ... over opaque pixels in 16-bit lanes, exact division by 255
  "vector_ssse3",              // vector kernels built for SSSE3, where the processor has it
  "vector_sse41",              // ... for SSE4.1
  "vector_avx2",               // ... for AVX2
  "vector_avx512",             // ... for AVX-512
  "combine_fixed_bytes",       // combination kernels specialised per byte count
  "combine_transparent_rows",  // in-place combination skips rows the layer leaves untouched
  "initial_intensity_rows",    // the lowest layer copied a word or a row at a time
  "color_pixels_vector",       // fills sixteen bytes at a time
  "region_stream_stores",      // large fills and copies write past the cache
  "region_stream_lines",       // ... a whole cache line per store, where the processor has AVX-512
  "region_stream_avx2",        // ... 32 bytes per store, where the processor has AVX2
  "blur_direct",               // mask blur weighs every offset where runs are short
  "undo_tile_exchange",        // undo exchanges whole tiles of a tile-aligned area
  "render_opaque_transparent", // display rendering shows opaque pixels and bare checks without the blend
  "render_row_spans",          // display rendering copies 1:1 source rows a tile span at a time
  "render_check_lanes",        // display rendering blends spans over checks in vector lanes, from the tiles
  "transform_keep_tile",       // the resampler reads blocks from the tile of the previous pixel
  "transform_row_spans",       // ... maps runs of a row inside one tile, channels in vector lanes
  "transform_tile_slots",      // ... keeps the tiles of recent rows locked, blocks across tiles put together from them
  "row_steps_vector",          // coordinates stepped along a row four at a time where that is exact
};

// TRUE unless the named fast path is turned off.  The name must be one of
// vesk_fast_path_names.  Read once, on first use.
bool fast_path_enabled (const char *name);

// What the processor running us can execute, read once.  Vector paths are
// chosen from this at run time, never from the machine that built them.
struct VeskCpuFeatures
{
  bool ssse3;
  bool sse41;
  bool avx2;
  bool avx512f;
  bool avx512bw;
  bool avx512vl;
  bool avx512vbmi;
};

const VeskCpuFeatures &vesk_cpu_features ();
