// Pixmap and pipe brushes: their readers, the parameter string and the
// choice of the cell for each dab.

#include "resources/veskbrushpipe.h"

#include "config/vesk_check.h"
#include "platform/intl.h"
#include "platform/regular_file.h"
#include "resources/paint_core_record.h"
#include "resources/patterns.h"
#include "resources/resource_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

// Reads pixmap and pipe brushes from files and picks the cell that paints each dab. Both loaders
// build a VeskBrushPipe that is its own cell 0, fill its cells through read_cell, and return it
// floating or destroy it on failure. During a stroke the core's brush leads through its pipe field
// to the shared pipe, where the selection updates index and current, so one choice can depend on
// the one before. The pipe field must be set before a brush is used for selection or asked about
// null motion.
static void vesk_brush_pixmap_class_init (VeskBrushPixmapClass *klass);
static void vesk_brush_pixmap_init (VeskBrushPixmap *brush);
static void vesk_brush_pipe_class_init (VeskBrushPipeClass *klass);
static void vesk_brush_pipe_init (VeskBrushPipe *pipe);

// Each macro defines the get_type function and the parent_class pointer through which the destroy
// handlers below chain up.
G_DEFINE_TYPE (VeskBrushPixmap, vesk_brush_pixmap, VESK_TYPE_BRUSH)
G_DEFINE_TYPE (VeskBrushPipe, vesk_brush_pipe, VESK_TYPE_BRUSH_PIXMAP)

namespace {

// ".kih" lines are read in a buffer of this size.
constexpr int LINE_SIZE = 1024;
// The fewest bytes that a cell can take in a file: a version 1 brush
// header and a pattern header.
constexpr long long MIN_CELL_BYTES = 20 + 24;
// The most cells of a pipe read from a stream that cannot tell its size.
constexpr long long MAX_CELLS_UNSEEKABLE = 1 << 16;

// Closes the file on every early return of the loaders; unique_ptr does not call it for a null
// pointer, so a failed open needs no special case.
struct FileCloser
{
  void operator() (FILE *fp) const { std::fclose (fp); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct SelectionWord
{
  const char *word;
  int mode;
};

constexpr SelectionWord selection_words[] = {
  { "incremental", PIPE_SELECT_INCREMENTAL }, { "angular", PIPE_SELECT_ANGULAR },
  { "velocity", PIPE_SELECT_VELOCITY },       { "random", PIPE_SELECT_RANDOM },
  { "pressure", PIPE_SELECT_PRESSURE },       { "xtilt", PIPE_SELECT_TILT_X },
  { "ytilt", PIPE_SELECT_TILT_Y },
};

// Compares whole words with case, so "Angular" or an empty word gives PIPE_SELECT_CONSTANT and not
// an error.
int selection_mode (const std::string &word)
{
  for (const SelectionWord &w : selection_words)
    if (word == w.word)
      return w.mode;
  return PIPE_SELECT_CONSTANT;
}

// Takes the floating reference of a new object over.
template <typename T> T *owned (T *object)
{
  g_object_ref_sink (object);
  return object;
}

void release (gpointer object)
{
  if (object)
    g_object_unref (object);
}

// Destroys a new object that nobody has taken over.
void discard (gpointer object)
{
  // Sinking turns the floating reference into an ordinary one, which the unref then drops, so the
  // destroy handlers free whatever was loaded so far.
  g_object_ref_sink (object);
  g_object_unref (object);
}

// A pipe of one cell, itself, chosen in turn.
VeskBrushPipe *new_single_cell_pipe ()
{
  // nbrushes stays 0 and stride null here. The loader sets nbrushes to 1 once the cell is read,
  // and with one cell the selection returns before it needs stride. brushes[0] takes no reference,
  // since a pipe that held one on itself would never be freed.
  VeskBrushPipe *pipe = VESK_BRUSH_PIPE (g_object_new (VESK_TYPE_BRUSH_PIPE, nullptr));
  pipe->dimension = 1;
  pipe->rank = g_new (int, 1);
  pipe->rank[0] = 1;
  pipe->select = g_new (int, 1);
  pipe->select[0] = PIPE_SELECT_INCREMENTAL;
  pipe->index = g_new0 (int, 1);
  pipe->brushes = g_new0 (VeskBrushPixmap *, 1);
  pipe->brushes[0] = VESK_BRUSH_PIXMAP (pipe);
  pipe->current = VESK_BRUSH_PIXMAP (pipe);
  pipe->pixmap.pipe = pipe;
  return pipe;
}

// Reads a brush record and the pattern record of its colours into the
// cell.  The colours must be RGB and of the mask's size.
bool read_cell (VeskBrushPixmap *cell, FILE *fp, const char *filename)
{
  // The brush record has to be read first: it comes first in the file and supplies the mask that
  // the pattern's size is checked against.
  if (!vesk_brush_load_brush (VESK_BRUSH (cell), fp, filename))
    return false;
  VPattern pattern;
  if (!pattern_read_record (&pattern, fp, filename))
    {
      temp_buf_free (pattern.pixels);
      return false;
    }
  const TempBuf *mask = cell->brush.mask;
  TempBuf *pixels = pattern.pixels;
  if (pixels->bytes != 3 || pixels->width != mask->width || pixels->height != mask->height)
    {
      temp_buf_free (pixels);
      return false;
    }
  // The cell owns the pixels from here on. They replace the old ones only after the checks, so a
  // refused pattern leaves pixmap as it was.
  temp_buf_free (cell->pixmap);
  cell->pixmap = pixels;
  return true;
}

// The position of one dimension for the next dab, before clamping.
double candidate_position (const VeskBrushPipe *pipe, int i, const PaintCore *core)
{
  const int rank = pipe->rank[i];
  switch (pipe->select[i])
    {
    case PIPE_SELECT_INCREMENTAL:
      // With rank 4 the positions run 1, 2, 3, 0: index starts at 0, so the first dab of a new
      // pipe already moves on to 1. Several incremental dimensions advance together, without a
      // carry from one to the next.
      return (pipe->index[i] + 1) % rank;
    case PIPE_SELECT_ANGULAR:
      {
        // The quarter turn makes movement towards smaller y angle 0 and movement towards larger x
        // a quarter of the circle. With rank 4 the latter gives rint (0.25 * 4), position 1.
        double angle = std::atan2 (core->cur_y - core->last_y, core->cur_x - core->last_x) + G_PI / 2;
        if (angle < 0)
          angle += 2 * G_PI;
        else if (angle > 2 * G_PI)
          angle -= 2 * G_PI;
        return std::rint (angle / (2 * G_PI) * rank);
      }
    case PIPE_SELECT_RANDOM:
      return std::rand () % rank;
    case PIPE_SELECT_PRESSURE:
      // Pressure 0 gives the first position and 1 the last; with rank 5, pressure 0.5 gives rint
      // (0.5 * 4), position 2.
      return std::rint (core->cur_pressure * (rank - 1));
    case PIPE_SELECT_TILT_X:
      // Zero tilt lands in the middle: with rank 5, tilt 0 gives 0 + 2 and tilt -1 gives -2 + 2.
      // With rank 4, tilt 1 gives 2 + 2 = 4, one past the end, which the caller clamps to 3.
      return std::rint (core->cur_xtilt * rank / 2) + rank / 2;
    case PIPE_SELECT_TILT_Y:
      return std::rint (core->cur_ytilt * rank / 2) + rank / 2;
    case PIPE_SELECT_CONSTANT:
    case PIPE_SELECT_VELOCITY:
    default:
      return pipe->index[i];
    }
}

} // namespace

static void vesk_brush_pixmap_destroy (GtkObject *object)
{
  VeskBrushPixmap *brush = VESK_BRUSH_PIXMAP (object);
  temp_buf_free (brush->pixmap);
  // Cleared because a GtkObject's destroy handler can run more than once; a second run must not
  // free the same pixels again.
  brush->pixmap = nullptr;

  GTK_OBJECT_CLASS (vesk_brush_pixmap_parent_class)->destroy (object);
}

static void vesk_brush_pixmap_class_init (VeskBrushPixmapClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  object_class->destroy = vesk_brush_pixmap_destroy;

  VeskBrushClass *brush_class = reinterpret_cast<VeskBrushClass *> (klass);
  // The pipe class sets neither operation itself: GObject starts a derived class as a copy of its
  // parent's, so pipes use these two as well.
  brush_class->choose_brush = vesk_brush_pixmap_select_brush;
  brush_class->want_null_motion = vesk_brush_pixmap_want_null_motion;
}

static void vesk_brush_pixmap_init (VeskBrushPixmap *brush)
{
  brush->pixmap = nullptr;
  brush->pipe = nullptr;
}

static void vesk_brush_pipe_destroy (GtkObject *object)
{
  VeskBrushPipe *pipe = VESK_BRUSH_PIPE (object);

  g_free (pipe->rank);
  pipe->rank = nullptr;
  g_free (pipe->stride);
  pipe->stride = nullptr;
  // Starts at 1 because brushes[0] is the pipe itself, held without a reference. nbrushes counts
  // only the cells stored so far, so a pipe whose loading stopped halfway is released correctly
  // too.
  if (pipe->brushes)
    for (int k = 1; k < pipe->nbrushes; k++)
      release (pipe->brushes[k]);
  g_free (pipe->brushes);
  pipe->brushes = nullptr;
  pipe->nbrushes = 0;
  pipe->current = nullptr;
  g_free (pipe->select);
  pipe->select = nullptr;
  g_free (pipe->index);
  pipe->index = nullptr;

  GTK_OBJECT_CLASS (vesk_brush_pipe_parent_class)->destroy (object);
}

static void vesk_brush_pipe_class_init (VeskBrushPipeClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  object_class->destroy = vesk_brush_pipe_destroy;
}

static void vesk_brush_pipe_init (VeskBrushPipe *pipe)
{
  pipe->current = nullptr;
  pipe->dimension = 0;
  pipe->rank = nullptr;
  pipe->stride = nullptr;
  pipe->nbrushes = 0;
  pipe->brushes = nullptr;
  pipe->select = nullptr;
  pipe->index = nullptr;
}

void pixmap_pipe_params_init (PixmapPipeParams *params)
{
  params->step = 100;
  params->ncells = 1;
  params->dim = 1;
  params->cols = 1;
  params->rows = 1;
  params->cellwidth = 1;
  params->cellheight = 1;
  params->placement = "constant";
  // Only dimension 0 has a usable default rank. A string with "dim:2" but no "rank1" leaves
  // rank[1] at 0, and vesk_brush_pipe_load then refuses the file.
  params->rank[0] = 1;
  for (int i = 1; i < 4; i++)
    params->rank[i] = 0;
  for (std::string &selection : params->selection)
    selection = "random";
}

void pixmap_pipe_params_parse (const char *string, PixmapPipeParams *params)
{
  vesk_return_if_fail (string != nullptr);
  vesk_return_if_fail (params != nullptr);

  struct IntKey
  {
    const char *key;
    int PixmapPipeParams::*field;
  };
  // Maps each plain integer key to its field. Keys that are neither here nor handled below are
  // ignored, as are words without a colon.
  static const IntKey int_keys[] = {
    { "ncells", &PixmapPipeParams::ncells },       { "step", &PixmapPipeParams::step },
    { "dim", &PixmapPipeParams::dim },             { "cols", &PixmapPipeParams::cols },
    { "rows", &PixmapPipeParams::rows },           { "cellwidth", &PixmapPipeParams::cellwidth },
    { "cellheight", &PixmapPipeParams::cellheight },
  };

  const char *p = string;
  while (*p)
    {
      // Blanks at the end of the string leave a word of length 0, which ends the loop.
      p += std::strspn (p, " \r\n");
      const size_t length = std::strcspn (p, " \r\n");
      if (length == 0)
        break;
      const std::string word (p, length);
      p += length;

      const size_t colon = word.find (':');
      if (colon == std::string::npos)
        continue;
      const std::string key = word.substr (0, colon);
      const std::string value = word.substr (colon + 1);

      bool done = false;
      for (const IntKey &k : int_keys)
        if (key == k.key)
          {
            params->*k.field = resource_atoi (value.c_str ());
            done = true;
          }
      if (done)
        continue;
      if (key == "placement")
        params->placement = value;
      else if (key.compare (0, 4, "rank") == 0)
        {
          const int n = resource_atoi (key.c_str () + 4);
          // dim is whatever has been parsed up to this word, so "rank1:3 dim:2" drops the rank
          // while "dim:2 rank1:3" keeps it. The test against 4 protects the array when dim itself
          // is larger.
          if (n >= 0 && n < params->dim && n < 4)
            params->rank[n] = resource_atoi (value.c_str ());
        }
      else if (key.compare (0, 3, "sel") == 0)
        {
          const int n = resource_atoi (key.c_str () + 3);
          if (n >= 0 && n < params->dim && n < 4)
            params->selection[n] = value;
        }
    }
}

VeskBrush *vesk_brush_pixmap_load (const char *filename)
{
  vesk_return_val_if_fail (filename != nullptr, nullptr);

  File fp (regular_file_open (filename, "rb"));
  if (!fp)
    return nullptr;

  VeskBrushPipe *pipe = new_single_cell_pipe ();
  if (!read_cell (VESK_BRUSH_PIXMAP (pipe), fp.get (), filename))
    {
      g_message ("%s", _("failed to load pixmap brush"));
      discard (pipe);
      return nullptr;
    }
  pipe->nbrushes = 1;
  return VESK_BRUSH (pipe);
}

VeskBrush *vesk_brush_pipe_load (const char *filename)
{
  vesk_return_val_if_fail (filename != nullptr, nullptr);

  File fp (regular_file_open (filename, "rb"));
  if (!fp)
    return nullptr;

  char line[LINE_SIZE];
  if (!std::fgets (line, sizeof line, fp.get ()))
    return nullptr;
  // The line feed goes; a line that begins with a zero byte has no text.
  if (const size_t length = std::strlen (line))
    line[length - 1] = '\0';
  const std::string name = line;

  if (!std::fgets (line, sizeof line, fp.get ()))
    return nullptr;
  char *params_text;
  const long parsed = std::strtol (line, &params_text, 10);
  // Clamped before narrowing: where long has 64 bits, a plain cast would turn 4294967297 into a
  // count of 1.
  const int count = int (std::clamp (parsed, long (INT_MIN), long (INT_MAX)));
  if (count < 1)
    {
      g_message ("%s", _("pixmap brush pipe should have at least one brush"));
      return nullptr;
    }
  // Every cell takes some bytes of the file: the count cannot be larger.
  const long long left = resource_file_bytes_left (fp.get ());
  // Checked before the array of cells is allocated, so that a huge count in a short file cannot
  // ask for huge memory. With 440 bytes left the limit is 440 / 44 + 1 = 11 cells.
  if (count > (left >= 0 ? left / MIN_CELL_BYTES + 1 : MAX_CELLS_UNSEEKABLE))
    {
      g_message ("%s", _("failed to load one of the pixmap brushes in the pipe"));
      return nullptr;
    }

  int dimension = 1;
  int rank[4] = { count, 0, 0, 0 };
  int select[4] = { PIPE_SELECT_INCREMENTAL, 0, 0, 0 };
  while (g_ascii_isspace (*params_text))
    params_text++;
  if (*params_text)
    {
      PixmapPipeParams params;
      pixmap_pipe_params_init (&params);
      pixmap_pipe_params_parse (params_text, &params);
      dimension = params.dim;
      bool sound = dimension >= 1 && dimension <= 4;
      long long total = 1;
      for (int i = 0; sound && i < dimension; i++)
        {
          rank[i] = params.rank[i];
          select[i] = selection_mode (params.selection[i]);
          // Stopping at the first bad rank keeps the product in range: total is at most INT_MAX
          // before each step, so the long long cannot overflow, and the int total computed below
          // holds the same value.
          sound = rank[i] >= 1 && (total *= rank[i]) <= INT_MAX;
        }
      if (!sound)
        {
          g_message (_("Bad dimensions or ranks in pixmap brush pipe \"%s\""), filename);
          return nullptr;
        }
    }

  VeskBrushPipe *pipe = VESK_BRUSH_PIPE (g_object_new (VESK_TYPE_BRUSH_PIPE, nullptr));
  pipe->dimension = dimension;
  pipe->rank = g_new (int, dimension);
  pipe->stride = g_new (int, dimension);
  pipe->select = g_new (int, dimension);
  pipe->index = g_new0 (int, dimension);
  int total = 1;
  for (int i = 0; i < dimension; i++)
    {
      pipe->rank[i] = rank[i];
      pipe->select[i] = select[i];
      total *= rank[i];
    }
  // The last dimension varies fastest. Ranks 4 and 3 give a total of 12 and strides 12 / 4 = 3 and
  // 3 / 3 = 1.
  pipe->stride[0] = total / pipe->rank[0];
  for (int i = 1; i < dimension; i++)
    pipe->stride[i] = pipe->stride[i - 1] / pipe->rank[i];

  pipe->brushes = g_new0 (VeskBrushPixmap *, count);
  pipe->brushes[0] = VESK_BRUSH_PIXMAP (pipe);
  pipe->current = VESK_BRUSH_PIXMAP (pipe);
  pipe->pixmap.pipe = pipe;

  for (int k = 0; k < count; k++)
    {
      VeskBrushPixmap *cell =
        k == 0 ? VESK_BRUSH_PIXMAP (pipe)
               : owned (VESK_BRUSH_PIXMAP (g_object_new (VESK_TYPE_BRUSH_PIXMAP, nullptr)));
      cell->pipe = pipe;
      if (!read_cell (cell, fp.get (), filename))
        {
          g_message ("%s", _("failed to load one of the pixmap brushes in the pipe"));
          // The failed cell is not in brushes yet, so discarding the pipe would not release it.
          // Cell 0 is the pipe itself and is left to discard.
          if (k > 0)
            g_object_unref (cell);
          discard (pipe);
          return nullptr;
        }
      if (k == 0)
        {
          g_free (pipe->pixmap.brush.name);
          pipe->pixmap.brush.name = g_strdup (name.c_str ());
        }
      pipe->brushes[k] = cell;
      pipe->nbrushes = k + 1;
    }
  return VESK_BRUSH (pipe);
}

TempBuf *vesk_brush_pixmap_pixmap (VeskBrushPixmap *brush)
{
  vesk_return_val_if_fail (VESK_IS_BRUSH_PIXMAP (brush), nullptr);
  return brush->pixmap;
}

VeskBrush *vesk_brush_pixmap_select_brush (PaintCore *paint_core)
{
  vesk_return_val_if_fail (paint_core != nullptr, nullptr);
  vesk_return_val_if_fail (VESK_IS_BRUSH_PIXMAP (paint_core->brush), nullptr);

  VeskBrushPipe *pipe = VESK_BRUSH_PIXMAP (paint_core->brush)->pipe;
  if (pipe->nbrushes == 1)
    return VESK_BRUSH (pipe->current);

  long long cell = 0;
  for (int i = 0; i < pipe->dimension; i++)
    {
      const double position = candidate_position (pipe, i, paint_core);
      // Clamped as a real number: NaN and far-off values stay defined.
      const double last = pipe->rank[i] - 1;
      // The comparison is false for NaN, which therefore gives 0, and the upper bound is applied
      // before the conversion because an out-of-range double to int is undefined.
      pipe->index[i] = position > 0 ? int (std::min (position, last)) : 0;
      cell += (long long) pipe->stride[i] * pipe->index[i];
    }
  // The product of the ranks need not equal the number of cells. With ranks 4 and 3 but 10 cells,
  // positions 3 and 2 give 3 * 3 + 2 = 11, which becomes 9, the last cell.
  cell = std::clamp (cell, 0ll, (long long) pipe->nbrushes - 1);
  pipe->current = pipe->brushes[cell];
  return VESK_BRUSH (pipe->current);
}

gboolean vesk_brush_pixmap_want_null_motion (PaintCore *paint_core)
{
  vesk_return_val_if_fail (paint_core != nullptr, TRUE);
  vesk_return_val_if_fail (VESK_IS_BRUSH_PIXMAP (paint_core->brush), TRUE);

  VeskBrushPipe *pipe = VESK_BRUSH_PIXMAP (paint_core->brush)->pipe;
  if (pipe->nbrushes == 1)
    return TRUE;
  // A dab without movement has no direction: atan2 (0, 0) is 0, so an angular dimension would turn
  // to a fixed position whatever the stroke did.
  for (int i = 0; i < pipe->dimension; i++)
    if (pipe->select[i] == PIPE_SELECT_ANGULAR)
      return FALSE;
  return TRUE;
}
