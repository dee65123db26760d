// Pixmap and pipe brushes: the ".kpb" and ".kih" readers and what they
// refuse, the parameter string, and the cell each selection mode picks at
// the edges of its range.

#include "brush_test_support.h"

#include "paint/paint_core.h"

#include <cmath>

using brush_test::BrushRecord;
using brush_test::BrushTest;
using brush_test::PatternRecord;
using brush_test::discard;
using brush_test::pipe_file;
using brush_test::pixmap_cell;
using namespace std::string_literals;

namespace {

class PipeTest : public BrushTest
{
protected:
  // Each call overwrites the same file and leaves its path in the fixture. The floating reference
  // is sunk, so the caller must unref a pipe that is not null.
  VeskBrushPipe *load_pipe (const std::string &bytes)
  {
    path = dir.write ("test.kih", bytes);
    VeskBrush *brush = vesk_brush_pipe_load (path.c_str ());
    return brush ? VESK_BRUSH_PIPE (g_object_ref_sink (brush)) : nullptr;
  }
  // Kept because some log messages quote the file name, which is known only when the test runs.
  std::string path;
};

// A stroke state for the cell choice: the last point at the origin.
PaintCore stroke (VeskBrushPipe *pipe, double dx, double dy, double pressure = 0.5,
                  double xtilt = 0, double ytilt = 0)
{
  // Everything not set below is zero, the last point included, so dx and dy are also the direction
  // of the stroke. The state borrows the pipe and takes no reference.
  PaintCore core {};
  core.brush = VESK_BRUSH (pipe);
  core.cur_x = dx;
  core.cur_y = dy;
  core.cur_pressure = pressure;
  core.cur_xtilt = xtilt;
  core.cur_ytilt = ytilt;
  return core;
}

// The state is passed by value, so changes the brush makes to it are lost; what lasts between
// calls is the position kept in the pipe. The result is found by comparing pointers, and -1 means
// the brush returned is none of the pipe's cells.
int chosen_cell (VeskBrushPipe *pipe, PaintCore core)
{
  VeskBrush *cell = VESK_BRUSH_GET_CLASS (core.brush)->choose_brush (&core);
  for (int k = 0; k < pipe->nbrushes; k++)
    if (VESK_BRUSH (pipe->brushes[k]) == cell)
      return k;
  return -1;
}

} // namespace

TEST_F (PipeTest, PixmapBrushIsAPipeOfOneCell)
{
  BrushRecord brush;
  brush.width = 2, brush.height = 1, brush.spacing = 40, brush.name = "Dot";
  brush.mask = "\x10\x20";
  PatternRecord colours;
  colours.width = 2, colours.height = 1, colours.name = "Dot";
  // The s suffix keeps the zero bytes; a plain literal would end after the first byte. Two pixels
  // of three bytes make six.
  colours.pixels = "\xff\x00\x00\x00\x00\xff"s;
  std::string file = dir.write ("dot.kpb", brush_record (brush) + pattern_record (colours));

  VeskBrush *loaded = vesk_brush_pixmap_load (file.c_str ());
  ASSERT_NE (loaded, nullptr);
  ASSERT_TRUE (VESK_IS_BRUSH_PIPE (loaded));
  VeskBrushPipe *pipe = VESK_BRUSH_PIPE (loaded);
  EXPECT_STREQ (loaded->name, "Dot");
  EXPECT_EQ (loaded->spacing, 40);
  EXPECT_EQ (loaded->filename, nullptr) << "pixmap brushes keep no file name";
  EXPECT_EQ (pipe->nbrushes, 1);
  // Cell 0 is the pipe object itself, not a separate brush, and so shares its reference count. The
  // pipe pointer in that cell leads back to the same object.
  EXPECT_EQ (pipe->brushes[0], VESK_BRUSH_PIXMAP (pipe));
  EXPECT_EQ (pipe->pixmap.pipe, pipe);
  TempBuf *pixmap = vesk_brush_pixmap_pixmap (VESK_BRUSH_PIXMAP (pipe));
  ASSERT_NE (pixmap, nullptr);
  // The length is given because the data holds zero bytes.
  EXPECT_EQ (std::string (reinterpret_cast<char *> (temp_buf_data (pixmap)), 6), colours.pixels);

  PaintCore core = stroke (pipe, 1, 0);
  EXPECT_EQ (chosen_cell (pipe, core), 0);
  EXPECT_TRUE (VESK_BRUSH_GET_CLASS (loaded)->want_null_motion (&core));
  discard (loaded);

  // Colours that do not fit the mask, grey colours, a missing pattern.
  PatternRecord small = colours;
  // One pixel of colour against a mask two pixels wide.
  small.width = 1, small.pixels = "\xff\x00\x00"s;
  PatternRecord grey = colours;
  // The size fits the mask here, so the single byte per pixel is the only reason to refuse it.
  grey.bytes = 1, grey.pixels = "\x01\x02";
  for (const std::string &bytes : { brush_record (brush) + pattern_record (small),
                                    brush_record (brush) + pattern_record (grey),
                                    brush_record (brush),
                                    brush_record (brush).substr (0, 20) })
    {
      log.clear ();
      std::string bad = dir.write ("bad.kpb", bytes);
      EXPECT_EQ (vesk_brush_pixmap_load (bad.c_str ()), nullptr);
      ASSERT_FALSE (log.messages ().empty ());
      // Only the last message is compared, since a reader may log a more exact reason before it.
      EXPECT_EQ (log.messages ().back (), "failed to load pixmap brush");
    }
  log.clear ();
  EXPECT_EQ (vesk_brush_pixmap_load (dir.file ("missing.kpb").c_str ()), nullptr);
  // A file that cannot be found gives null without a message, unlike one that is found but broken.
  EXPECT_TRUE (log.messages ().empty ());
}

TEST_F (PipeTest, PipeFilesAndWhatIsRefused)
{
  // One cell and no parameters: like a pixmap brush.
  VeskBrushPipe *one = load_pipe (pipe_file ("Single", "1", 1));
  ASSERT_NE (one, nullptr);
  EXPECT_STREQ (one->pixmap.brush.name, "Single") << "line 1 names the pipe";
  EXPECT_EQ (one->nbrushes, 1);
  EXPECT_EQ (chosen_cell (one, stroke (one, 1, 0)), 0);
  g_object_unref (one);

  VeskBrushPipe *pipe = load_pipe (pipe_file ("Many", "3 ", 3));
  ASSERT_NE (pipe, nullptr);
  EXPECT_EQ (pipe->dimension, 1);
  EXPECT_EQ (pipe->rank[0], 3);
  // Without parameters the pipe has one dimension whose rank is the cell count, and the cells are
  // used in turn.
  EXPECT_EQ (pipe->select[0], PIPE_SELECT_INCREMENTAL);
  EXPECT_EQ (pipe->stride[0], 1);
  EXPECT_STREQ (pipe->brushes[1]->brush.name, "cell1") << "the other cells keep their names";
  EXPECT_EQ (pipe->brushes[2]->pipe, pipe);
  // The mask byte written for each cell is its index, which shows that the cells are stored in
  // file order.
  EXPECT_EQ (temp_buf_data (pipe->brushes[2]->brush.mask)[0], 2);
  g_object_unref (pipe);

  const std::string cell_failed = "failed to load one of the pixmap brushes in the pipe";
  // The first cell is good and the second is not, so the refusal comes when part of the pipe is
  // already loaded.
  std::string mismatched = "Bad\n2\n" + pixmap_cell ("a", 1, 1, 1);
  BrushRecord wide;
  wide.width = 2, wide.mask = "\x01\x01";
  PatternRecord narrow;
  mismatched += brush_record (wide) + pattern_record (narrow) + "\x00\x00\x00"s;
  struct Case
  {
    const char *what;
    std::string bytes;
    std::vector<std::string> messages;
  };
  // The "@" stands for the path of the file. A huge count is refused in the same way as one
  // missing cell. With ranks of 99999 the product of two is already about 10^10, past the range of
  // int. A file that ends before its second line is refused without a message.
  const Case cases[] = {
    { "no cells", pipe_file ("P", "0", 1), { "pixmap brush pipe should have at least one brush" } },
    { "a negative count", pipe_file ("P", "-3", 1),
      { "pixmap brush pipe should have at least one brush" } },
    { "more cells than the file holds", pipe_file ("P", "2000000000", 2), { cell_failed } },
    { "a cell missing", pipe_file ("P", "3", 2), { cell_failed } },
    { "colours that do not fit the mask", mismatched, { cell_failed } },
    { "five dimensions", pipe_file ("P", "2 dim:5", 2),
      { "Bad dimensions or ranks in pixmap brush pipe \"@\"" } },
    { "no dimension", pipe_file ("P", "2 dim:0", 2),
      { "Bad dimensions or ranks in pixmap brush pipe \"@\"" } },
    { "a rank of 0", pipe_file ("P", "2 dim:2 rank0:2 rank1:0", 2),
      { "Bad dimensions or ranks in pixmap brush pipe \"@\"" } },
    { "ranks beyond int", pipe_file ("P", "2 dim:3 rank0:99999 rank1:99999 rank2:99999", 2),
      { "Bad dimensions or ranks in pixmap brush pipe \"@\"" } },
    { "no second line", "P\n", {} },
    { "empty file", "", {} },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      log.clear ();
      EXPECT_EQ (load_pipe (c.bytes), nullptr);
      std::vector<std::string> messages;
      for (std::string m : c.messages)
        {
          // One replacement is enough, as no expected message has more than one "@".
          if (size_t at = m.find ('@'); at != std::string::npos)
            m.replace (at, 1, path);
          messages.push_back (m);
        }
      // The whole log is compared, so an extra message fails the case too.
      EXPECT_EQ (log.messages (), messages);
    }
}

TEST_F (PipeTest, ParameterWords)
{
  PixmapPipeParams params;
  // Parsing changes only what the words name, so the defaults have to be in place first.
  pixmap_pipe_params_init (&params);
  EXPECT_EQ (params.step, 100);
  EXPECT_EQ (params.dim, 1);
  EXPECT_EQ (params.placement, "constant");
  EXPECT_EQ (params.rank[0], 1);
  EXPECT_EQ (params.rank[1], 0);
  EXPECT_EQ (params.selection[3], "random");

  // Words are taken from left to right, and a dimension's words count only once dim covers it. At
  // "rank1:7" dim is still 1, so the 7 is dropped; after "dim:2" the 3 is taken. "rank5:8" is out
  // of range, and a word without a colon is passed over. Digits are read up to the first other
  // character, so "3junk" gives 3.
  pixmap_pipe_params_parse ("rank1:7 ncells:12\r\nstep:x cellwidth:9 placement:random "
                            "nocolon dim:2 rank1:3 sel1:pressure sel2:angular rank0:4 rank5:8 "
                            "cols:3junk",
                            &params);
  EXPECT_EQ (params.ncells, 12);
  EXPECT_EQ (params.step, 0) << "no digits give 0";
  EXPECT_EQ (params.cellwidth, 9);
  EXPECT_EQ (params.cols, 3);
  EXPECT_EQ (params.placement, "random");
  EXPECT_EQ (params.dim, 2);
  EXPECT_EQ (params.rank[0], 4);
  EXPECT_EQ (params.rank[1], 3) << "the rank1 before dim:2 did not count";
  EXPECT_EQ (params.rank[2], 0);
  EXPECT_EQ (params.selection[1], "pressure");
  EXPECT_EQ (params.selection[2], "random") << "dimension 2 is beyond dim";
}

TEST_F (PipeTest, EachSelectionModeAtItsEdges)
{
  // Twelve cells in 4 × 3: moving right is position 1 of dimension 0.
  VeskBrushPipe *grid =
    load_pipe (pipe_file ("Grid", "12 dim:2 rank0:4 rank1:3 sel0:angular sel1:random", 12));
  ASSERT_NE (grid, nullptr);
  // The last dimension runs fastest: its stride is 1, and that of dimension 0 is the rank of
  // dimension 1. The cell is index0 * 3 + index1.
  EXPECT_EQ (grid->stride[0], 3);
  EXPECT_EQ (grid->stride[1], 1);
  std::srand (1);
  for (int i = 0; i < 20; i++)
    {
      // Position 1 of dimension 0 gives 1 * 3, and the random dimension adds 0 to 2, hence cells 3
      // to 5.
      int cell = chosen_cell (grid, stroke (grid, 5, 0));
      EXPECT_GE (cell, 3);
      EXPECT_LE (cell, 5);
    }
  PaintCore core = stroke (grid, 0, 0);
  // An angle needs movement, so a pipe with an angular dimension does not want a step of zero
  // length.
  EXPECT_FALSE (VESK_BRUSH_GET_CLASS (grid)->want_null_motion (&core)) << "angular";
  g_object_unref (grid);

  // Line 2 without parameters: in turn, starting with a step.
  VeskBrushPipe *turn = load_pipe (pipe_file ("Turn", "6", 6));
  ASSERT_NE (turn, nullptr);
  std::vector<int> cells;
  for (int i = 0; i < 7; i++)
    cells.push_back (chosen_cell (turn, stroke (turn, 1, 1)));
  // The position moves on before the cell is chosen, so the first is 1 and cell 0 comes only after
  // the wrap. Each call has a fresh stroke state, so the count is kept in the pipe.
  EXPECT_EQ (cells, (std::vector<int>{ 1, 2, 3, 4, 5, 0, 1 }));
  core = stroke (turn, 0, 0);
  EXPECT_TRUE (VESK_BRUSH_GET_CLASS (turn)->want_null_motion (&core));
  g_object_unref (turn);

  struct Case
  {
    const char *mode;
    int rank;
    double dx, dy, pressure, xtilt, ytilt;
    int position;
  };
  // The pressure rows agree with rounding pressure * (rank - 1): 0.374 * 4 is 1.496, so 1. Values
  // above the range give the last cell and NaN gives 0. The tilt rows agree with tilt * rank / 2,
  // rounded, plus half the rank: 0.3 at rank 4 is 0.6, so 1 + 2 = 3, and 1.0 would give 4 but is
  // held at 3. Angles count from (0,-1) through (1,0), so at rank 8 the direction (1,1) is the
  // third step. "RANDOM" gives 0 because case matters in mode names.
  const Case cases[] = {
    { "pressure", 5, 0, 0, 0.0, 0, 0, 0 },     { "pressure", 5, 0, 0, 1.0, 0, 0, 4 },
    { "pressure", 5, 0, 0, 0.5, 0, 0, 2 },     { "pressure", 5, 0, 0, 0.374, 0, 0, 1 },
    { "pressure", 5, 0, 0, 2.0, 0, 0, 4 },     { "pressure", 5, 0, 0, NAN, 0, 0, 0 },
    { "xtilt", 4, 0, 0, 0, -1.0, 0, 0 },       { "xtilt", 4, 0, 0, 0, 0.0, 0, 2 },
    { "xtilt", 4, 0, 0, 0, 1.0, 0, 3 },        { "xtilt", 5, 0, 0, 0, -1.0, 0, 0 },
    { "xtilt", 5, 0, 0, 0, 0.3, 0, 3 },        { "ytilt", 4, 0, 0, 0, 1.0, -1.0, 0 },
    { "ytilt", 4, 0, 0, 0, 0, 0.3, 3 },        { "angular", 4, 1, 0, 0, 0, 0, 1 },
    { "angular", 4, 0, 1, 0, 0, 0, 2 },        { "angular", 4, -1, 0, 0, 0, 0, 3 },
    { "angular", 4, 0, -1, 0, 0, 0, 0 },       { "angular", 4, -1, -1e-9, 0, 0, 0, 3 },
    { "angular", 8, 1, 1, 0, 0, 0, 3 },        { "constant", 4, 1, 0, 1, 1, 1, 0 },
    { "velocity", 4, 1, 0, 1, 1, 1, 0 },       { "RANDOM", 4, 1, 0, 1, 1, 1, 0 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.mode << " rank " << c.rank << " pressure "
                                        << c.pressure << " tilt " << c.xtilt << "," << c.ytilt
                                        << " direction " << c.dx << "," << c.dy);
      // The rank equals the number of cells, so the position and the cell index are the same
      // number and can be checked against one expected value.
      VeskBrushPipe *pipe =
        load_pipe (pipe_file ("P", std::to_string (c.rank) + " sel0:" + c.mode + " rank0:"
                                     + std::to_string (c.rank),
                              c.rank));
      ASSERT_NE (pipe, nullptr);
      EXPECT_EQ (chosen_cell (pipe, stroke (pipe, c.dx, c.dy, c.pressure, c.xtilt, c.ytilt)),
                 c.position);
      EXPECT_EQ (pipe->index[0], c.position);
      g_object_unref (pipe);
    }

  // Ranks that multiply to more cells than there are: the last cell.
  VeskBrushPipe *short_pipe = load_pipe (pipe_file ("Short", "3 dim:2 rank0:2 rank1:3 "
                                                                "sel0:pressure sel1:pressure", 3));
  ASSERT_NE (short_pipe, nullptr);
  // Full pressure puts both dimensions at their last position, 1 and 2, which gives 1 * 3 + 2 = 5.
  // Only three cells exist, so cell 2 is used, while the stored positions keep their values.
  EXPECT_EQ (chosen_cell (short_pipe, stroke (short_pipe, 0, 0, 1.0)), 2);
  EXPECT_EQ (short_pipe->index[0], 1);
  EXPECT_EQ (short_pipe->index[1], 2);
  g_object_unref (short_pipe);
}
