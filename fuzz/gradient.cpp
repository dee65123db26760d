// Arbitrary bytes as a gradient file: the gradient is read, sampled across
// and outside 0..1, written out, exported, and edited.

#include "fuzz_support.h"

#include "resources/gradient.h"
#include "resources/gradient_segments.h"

#include <glib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool quiet = (fuzz_support::silence (), true);
  (void) quiet;
  // Lookups in gradients with gaps dump the gradient on standard error:
  // keep the gradients small.
  if (size > 4 * 1024)
    return 0;

  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "r");
  if (!fp)
    return 0;
  Gradient *grad = grad_read_gradient (fp, "fuzz/gradient");
  std::fclose (fp);
  if (!grad)
    return 0;

  const double positions[] = { -1.0, 0.0, 0.25, 0.5, 0.999, 1.0, 2.0,
                               std::numeric_limits<double>::quiet_NaN () };
  for (double pos : positions)
    {
      double r, g, b, a;
      grad_get_gradient_color_at (grad, pos, &r, &g, &b, &a);
    }
  std::string text = grad_file_text (grad);
  std::string pov = grad_pov_color_map (grad);

  // The editing operations on the whole gradient, which look colours up
  // (and so dump gradients with gaps) once per segment.
  int count = 0;
  for (GradSegment *seg = grad->segments; seg; seg = seg->next)
    count++;
  if (count > 32)
    {
      grad_free_gradient (grad);
      return 0;
    }
  SegmentSelection all = { grad->segments, seg_last_in_chain (grad->segments) };
  gradient_segments_split_midpoint (grad, &all);
  gradient_segments_flip (grad, &all);
  gradient_segments_blend_colors (grad, all);
  gradient_segments_redistribute (grad, all);
  SegmentSelection first = segment_selection_single (grad->segments);
  gradient_segments_replicate (grad, &first, 2);
  control_move (grad, first, 0.1, true);
  if (first.right->next)
    control_compress_left (grad, first, first.right->next, 0.5);
  gradient_segments_delete (grad, &first);
  grad_free_gradient (grad);
  return 0;
}
