#pragma once

// Gradients: named colour ramps over the positions 0..1, made of
// consecutive segments that each blend one endpoint colour (with opacity)
// into another along their own blending curve and colour model.  They are
// read from the gradient folders into one list sorted by name, exactly one
// of them is active, and changed ones are written back.  The colour lookup
// of the active gradient is what the blend tool, the previews and the
// procedures use.
//
// Gradient file (binary, lines end in a line feed):
//   VESK Gradient
//   <number of segments>
//   left middle right r0 g0 b0 a0 r1 g1 b1 a1 type color     (one per segment)

#include <gdk/gdk.h>
#include <glib.h>

#include <cstdio>
#include <string>
#include <vector>

enum SegmentBlendType
{
  SEGMENT_LINEAR = 0,
  SEGMENT_CURVED = 1,
  SEGMENT_SINE = 2,
  SEGMENT_SPHERE_INCREASING = 3,
  SEGMENT_SPHERE_DECREASING = 4
};

enum SegmentColorType
{
  SEGMENT_RGB = 0,
  SEGMENT_HSV_CCW = 1,
  SEGMENT_HSV_CW = 2
};

// Menu labels, untranslated (N_): indexed by the enumerations above.
extern const char *const segment_blend_labels[5];
extern const char *const segment_color_labels[3];

// One segment; owned by its gradient.  Positions and colours are 0..1 with
// left <= middle <= right, but a file may hold anything.
struct GradSegment
{
  double left, middle, right;
  double r0, g0, b0, a0;      // colour and opacity at the left end
  double r1, g1, b1, a1;      // at the right end
  int type;                   // SegmentBlendType (any value from a file)
  int color;                  // SegmentColorType (any value from a file)
  GradSegment *prev, *next;
};

struct Gradient
{
  std::string name;                     // for a loaded gradient its file's base name
  GradSegment *segments = nullptr;      // first of the chain, in position order
  GradSegment *last_visited = nullptr;  // where the next segment search starts
  int dirty = FALSE;                    // changed since it was read or saved
  std::string filename;                 // its file; empty when it has none
  // The file name was made for this gradient and nothing is written there
  // yet: the first save must not replace a file that appeared meanwhile.
  bool new_file = false;
  GdkPixmap *pixmap = nullptr;          // the editor's list preview; released with the gradient
};

// Every gradient, sorted by name in byte order (equal names: the later
// insertion first).  The list owns them.
extern std::vector<Gradient *> gradient_list;
extern int num_gradients;
extern Gradient *active_gradient;          // or NULL
// The gradient read last whose name is the "default-gradient" setting.
extern Gradient *default_gradient_match;

// Set by the gradient editor while it exists: selects row `row` of its list
// and scrolls it to the middle, which makes that gradient active through
// the editor's own row handler.  NULL while there is no editor.
extern void (*gradient_editor_select_row_hook) (int row);

// Start-up (and the editor's reload): unless skip_data_load, reads every
// file of "gradient-path"; then makes active the default-gradient match,
// else the first gradient, else a new clean gradient named "Default"
// (translated) whose file would be in the first gradient folder.
void gradients_init (int skip_data_load);
// Exit: grad_free_all.
void gradients_free ();
// Writes the changed gradients, then frees every gradient and empties the
// list, the count, the active gradient and the default match.
void grad_free_all ();
// Writes every changed gradient, in list order; with free_them also frees
// them and empties the list.  A gradient whose file lies outside the
// personal (first) gradient folder is written to a new file there instead,
// which becomes its file: the shared folders are never written.
void grad_save_dirty (int free_them);

// The per-file loader of the folder scan: reads the file and inserts the
// gradient, or reports what is wrong and skips it.
void grad_load_gradient (const char *filename);
// Reads one gradient from an open stream; `filename` gives its name and
// file name.  NULL when the stream holds no gradient (a wrong first line is
// refused silently, a bad count with its message).  The caller owns the
// result, which is not in the list yet.
Gradient *grad_read_gradient (FILE *fp, const char *filename);
// Writes the gradient as a gradient file, through a temporary file renamed
// over the old one (a new file never replaces another one), and clears
// `dirty`.  Failures are reported and leave the gradient dirty; FALSE then.
gboolean grad_save_gradient (Gradient *grad, const char *filename);
// The bytes grad_save_gradient writes.
std::string grad_file_text (const Gradient *grad);

// Inserts the gradient in name order, counts it, answers its row.
int grad_list_insert (Gradient *grad);
// Takes the gradient out of the list (it is not freed) and answers the row
// it had, or -1.  The active gradient and the default match let go of it.
int grad_list_remove (Gradient *grad);

// The colour and opacity of the active gradient at pos (clamped to 0..1;
// NaN counts as 0).  Writes nothing when no gradient is active.
void grad_get_color_at (double pos, double *r, double *g, double *b, double *a);
// The same lookup on any gradient, which need not be the active one.
void grad_get_gradient_color_at (Gradient *grad, double pos, double *r, double *g,
                                 double *b, double *a);

// Makes the gradient of that exact name active, through the editor when it
// exists.  FALSE (nothing changes) when no gradient has the name.
gboolean grad_set_active_by_name (const char *name);

// A gradient of one new segment, no name, no file.
Gradient *grad_new_gradient ();
// Left 0, middle 0.5, right 1, opaque black to opaque white, linear, RGB.
GradSegment *seg_new_segment ();
// Frees the segments, the names and the record, and lets go of the pixmap.
void grad_free_gradient (Gradient *grad);
void seg_free_segment (GradSegment *seg);
// Frees the chain from `seg` along `next`.
void seg_free_segments (GradSegment *seg);

// The segment holding pos, searched from the one found last.  A position
// that no segment holds (gaps, a chain that misses 0 or 1) is reported with
// a dump of the gradient on standard error, and answers the segment nearest
// to it.  NULL only for a gradient without segments.
GradSegment *seg_get_segment_at (Gradient *grad, double pos);
// The last segment of the chain `seg` is in; NULL for NULL.
GradSegment *seg_last_in_chain (GradSegment *seg);

// The file name for a gradient that has no file yet: in the first folder of
// path_list ("~" standing for the home directory), the name made safe as a
// file name, and made unique against the files there and the file names of
// the listed gradients.  Empty when there is no such folder.
std::string build_user_filename (const char *name, const char *path_list);

// Deletes the gradient's file from disk (the editor's Delete and Rename).
// Only a file that was written and lies in the personal (first) gradient
// folder goes: the shared folders are never changed.  FALSE when nothing
// was deleted.
gboolean grad_remove_file (Gradient *grad);

// Diagnostic description of the gradient on the stream.
void grad_dump (Gradient *grad, FILE *stream);

// The blending curves: the factor at local position p for local midpoint m,
// both relative to the segment.
double segment_factor_linear (double middle, double pos);
double segment_factor_curved (double middle, double pos);
double segment_factor_sine (double middle, double pos);
double segment_factor_sphere_increasing (double middle, double pos);
double segment_factor_sphere_decreasing (double middle, double pos);

// In place: red, green and blue (0..1) become hue, saturation and value in
// the same places, and back.
void segment_rgb_to_hsv (double *r, double *g, double *b);
void segment_hsv_to_rgb (double *h, double *s, double *v);

// The gradient as a POV-Ray colour map: three entries per segment, at its
// left end, its midpoint (the plain average of the ends) and its right end,
// with transmit = 1 - opacity.
std::string grad_pov_color_map (const Gradient *grad);
// Writes the colour map to the file (through a temporary file).  FALSE with
// errno when it could not be written; the caller reports it.
gboolean grad_save_pov (const Gradient *grad, const char *filename);
