// Reading resource files: 1 MB of plug-in-definition-sized statements of
// strings and numbers, tokenized by our reader and by GLib's GScanner on the
// same bytes, and parsed whole by our statement parser.
//
// Counters: bytes_per_second (MB/s), tokens, allocs_per_token (calls of
// malloc, calloc and realloc inside the timed loop, per token) and, for the
// tokenizer, vs_gscanner (our throughput over GScanner's on the same text,
// measured in the same run; GScanner runs first).  Once per text the two
// tokenizers must see the same tokens: the same kinds in the same order.
// The whole parser does more than tokenize (it builds every unit), so it
// is shown as what it is, without a ratio.

#include "bench/bench_support.h"
#include "config/veskrc.h"
#include "config/veskunit.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Allocation counting: every allocation of the process goes through these
// while `counting` is set.
extern "C" void *__libc_malloc (size_t size);
extern "C" void *__libc_calloc (size_t count, size_t size);
extern "C" void *__libc_realloc (void *block, size_t size);

// Raised only around the token loops of the two tokenizer benchmarks, so making a scanner or
// opening a stream adds nothing to the count. BM_VeskrcParse leaves it down.
static bool counting = false;
// Set back to zero at the start of each pass, so after the loop it holds the last pass's calls,
// which are divided by that same pass's tokens.
static long long allocations = 0;

// This definition takes the place of the C library's for the whole program. It has to forward to
// __libc_malloc, since calling malloc here would recurse. The blocks still come from the C
// library's heap, so its own free releases them.
extern "C" void *malloc (size_t size)
{
  if (counting)
    allocations++;
  return __libc_malloc (size);
}

extern "C" void *calloc (size_t count, size_t size)
{
  if (counting)
    allocations++;
  return __libc_calloc (count, size);
}

// Counts one per call, whether the block grows in place or moves, so a buffer enlarged three times
// adds three.
extern "C" void *realloc (void *block, size_t size)
{
  if (counting)
    allocations++;
  return __libc_realloc (block, size);
}

namespace {

// 1,048,576 bytes. The generators test the size before adding a record, so a text ends with a
// whole record and passes this size by less than one record.
constexpr size_t TARGET_SIZE = 1 << 20;

// The records of plug-in programs as "pluginrc" holds them.
std::string plug_in_defs ()
{
  std::string text;
  for (int i = 0; text.size () < TARGET_SIZE; i++)
    {
      std::string n = std::to_string (i);
      // The added 1000000000 keeps this number at ten digits from the first record on. The doubled
      // backslash puts a backslash and an n into the text, an escape within the quoted string
      // rather than a line break.
      text += "(plug-in-def \"/usr/lib/vesk/plug-ins/filter" + n + "\" " + std::to_string (1000000000 + i) + "\n"
              "  (proc-def \"plug_in_filter" + n + "\" 1\n"
              "    \"Apply a 3x3 convolution kernel to the specified drawable.\"\n"
              "    \"This plug-in blurs the drawable with a kernel of weight 0.25 around\\n"
              "the centre pixel.\"\n"
              "    \"A. Author <author@example.org>\"\n"
              "    \"A. Author\"\n"
              "    \"1997-1999\"\n"
              "    \"<Image>/Filters/Blur/Filter " + n + "...\"\n"
              "    \"RGB*, GRAY*\"\n"
              "    3 0\n"
              "    (0 \"run_mode\" \"Interactive, non-interactive\")\n"
              "    (13 \"image\" \"Input image (unused)\")\n"
              "    (16 \"drawable\" \"Input drawable\")))\n";
    }
  return text;
}

// Statements of the same shape that the parser reads completely today:
// nested lists of strings and numbers.
std::string unit_infos ()
{
  std::string text;
  for (int i = 0; text.size () < TARGET_SIZE; i++)
    {
      std::string n = std::to_string (i);
      // The factor is (i % 997) * 0.125 above 1: i = 10 gives 2.250000, and the largest is
      // 125.500000. Digits cycle through 0 to 3. The names carry i, so no two statements define
      // the same unit.
      text += "(unit-info \"unit" + n + "\"\n"
              "   (factor " + std::to_string (1.0 + i % 997 * 0.125) + ")\n"
              "   (digits " + std::to_string (i % 4) + ")\n"
              "   (symbol \"u" + n + "\")\n"
              "   (abbreviation \"un" + n + "\")\n"
              "   (singular \"unit number " + n + " of the long benchmark list\")\n"
              "   (plural \"units number " + n + " of the long benchmark list\"))\n\n";
    }
  return text;
}

// Both texts are built on the first call and live until the program ends, so the references stay
// valid. The benchmarks call this before starting their clocks, which keeps the building out of
// the times.
const std::string &text_of (int which)
{
  static const std::string defs = plug_in_defs ();
  static const std::string units = unit_infos ();
  return which == 0 ? defs : units;
}

const char *name_of (int which)
{
  return which == 0 ? "plug-in-def" : "unit-info";
}

// Bytes per second by text index, written by BM_GScannerTokenize and read by report. A repeated
// run of the same text overwrites its entry.
std::map<int, double> gscanner_bytes_per_second;

GScanner *make_scanner ()
{
  GScanner *scanner = g_scanner_new (nullptr);
  scanner->config->cset_skip_characters = const_cast<gchar *> (" \t\n\r");
  // Digits are left out here but allowed in the later characters, so 3 starts a number while
  // plug-in-def, hyphens included, stays one identifier.
  scanner->config->cset_identifier_first =
    const_cast<gchar *> (G_CSET_a_2_z G_CSET_A_2_Z "_-/<>*.%");
  scanner->config->cset_identifier_nth =
    const_cast<gchar *> (G_CSET_a_2_z G_CSET_A_2_Z G_CSET_DIGITS "_-/<>*.%");
  scanner->config->cpair_comment_single = const_cast<gchar *> ("#\n");
  scanner->config->scan_comment_multi = FALSE;
  scanner->config->scan_identifier_1char = TRUE;
  scanner->config->scan_string_sq = FALSE;
  scanner->config->scan_string_dq = TRUE;
  // Folds octal, hexadecimal and binary tokens into G_TOKEN_INT. A bare 0 is scanned as octal, so
  // without this the "3 0" of a record would not count as a NUMBER.
  scanner->config->numbers_2_int = TRUE;
  scanner->config->scan_float = TRUE;
  // With no symbol lookup, words come back as G_TOKEN_IDENTIFIER, the kind gscanner_kinds expects.
  scanner->config->scan_symbols = FALSE;
  return scanner;
}

// The kinds of the tokens of both tokenizers, in one alphabet.
enum Kind { OPEN, CLOSE, SYMBOL, STRING, NUMBER, OTHER };

std::vector<Kind> gscanner_kinds (const std::string &text)
{
  GScanner *scanner = make_scanner ();
  g_scanner_input_text (scanner, text.data (), guint (text.size ()));
  std::vector<Kind> kinds;
  // The end token is not stored. Kinds without a match here, scanner errors among them, become
  // OTHER, which check_same_tokens rejects.
  for (GTokenType t; (t = g_scanner_get_next_token (scanner)) != G_TOKEN_EOF;)
    kinds.push_back (t == G_TOKEN_LEFT_PAREN    ? OPEN
                     : t == G_TOKEN_RIGHT_PAREN ? CLOSE
                     : t == G_TOKEN_IDENTIFIER  ? SYMBOL
                     : t == G_TOKEN_STRING      ? STRING
                     : t == G_TOKEN_INT || t == G_TOKEN_FLOAT ? NUMBER
                                                              : OTHER);
  g_scanner_destroy (scanner);
  return kinds;
}

std::vector<Kind> veskrc_kinds (const std::string &text)
{
  veskrc_init_parse_buffers ();
  // The stream is opened for reading only, so the text is not written through the const_cast.
  FILE *fp = fmemopen (const_cast<char *> (text.data ()), text.size (), "r");
  // get_token works on the shared parse_info, so the state must be pointed at the new stream
  // before the first token is asked for.
  veskrc_reset_parse_state (fp);
  std::vector<Kind> kinds;
  for (RcToken t; (t = get_token (&parse_info)) != TOKEN_EOF;)
    kinds.push_back (t == TOKEN_LEFT_PAREN    ? OPEN
                     : t == TOKEN_RIGHT_PAREN ? CLOSE
                     : t == TOKEN_SYMBOL      ? SYMBOL
                     : t == TOKEN_STRING      ? STRING
                     : t == TOKEN_NUMBER      ? NUMBER
                                              : OTHER);
  std::fclose (fp);
  return kinds;
}

void check_same_tokens (int which)
{
  // Indexed by text, 0 or 1. The library may call a benchmark function several times while
  // settling the iteration count; these flags keep the comparison to the first call.
  static bool checked[2];
  if (checked[which])
    return;
  checked[which] = true;
  const std::vector<Kind> ours = veskrc_kinds (text_of (which));
  // Vector equality covers the length as well as the order. The search for OTHER is needed too: if
  // both tokenizers failed at the same place, their lists would still be equal.
  bench_expect (ours == gscanner_kinds (text_of (which))
                  && std::find (ours.begin (), ours.end (), OTHER) == ours.end (),
                std::string ("the tokenizers see different tokens in the ") + name_of (which)
                  + " text");
}

void BM_GScannerTokenize (benchmark::State &state)
{
  const int which = int (state.range (0));
  const std::string &text = text_of (which);
  check_same_tokens (which);
  long long tokens = 0;
  auto start = std::chrono::steady_clock::now ();
  for (auto _ : state)
    {
      GScanner *scanner = make_scanner ();
      g_scanner_input_text (scanner, text.data (), guint (text.size ()));
      tokens = 0;
      counting = true;
      allocations = 0;
      while (g_scanner_get_next_token (scanner) != G_TOKEN_EOF)
        tokens++;
      counting = false;
      g_scanner_destroy (scanner);
    }
  // The clock spans the whole loop, including making and destroying the scanner; BM_VeskrcTokenize
  // likewise includes opening and closing its stream.
  double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
  // For example, 1,048,576 bytes read 100 times in 0.5 s give 209,715,200.
  gscanner_bytes_per_second[which] = double (text.size ()) * double (state.iterations ()) / seconds;
  state.SetBytesProcessed (int64_t (state.iterations ()) * int64_t (text.size ()));
  state.counters["tokens"] = double (tokens);
  state.counters["allocs_per_token"] = double (allocations) / double (tokens ? tokens : 1);
  state.SetLabel (name_of (which));
}

void report (benchmark::State &state, int which, double seconds, long long tokens)
{
  const std::string &text = text_of (which);
  double ours = double (text.size ()) * double (state.iterations ()) / seconds;
  state.SetBytesProcessed (int64_t (state.iterations ()) * int64_t (text.size ()));
  state.counters["tokens"] = double (tokens);
  state.counters["allocs_per_token"] = double (allocations) / double (tokens ? tokens : 1);
  // When the GScanner benchmark was filtered out there is no entry, and the ratio is left out.
  // Indexing without this test would insert a zero and divide by it.
  if (gscanner_bytes_per_second.count (which))
    state.counters["vs_gscanner"] = ours / gscanner_bytes_per_second[which];
  state.SetLabel (name_of (which));
}

void BM_VeskrcTokenize (benchmark::State &state)
{
  const int which = int (state.range (0));
  const std::string &text = text_of (which);
  // Done once, ahead of the clock and the counting, so only the reading itself is measured.
  veskrc_init_parse_buffers ();
  long long tokens = 0;
  auto start = std::chrono::steady_clock::now ();
  for (auto _ : state)
    {
      FILE *fp = fmemopen (const_cast<char *> (text.data ()), text.size (), "r");
      veskrc_reset_parse_state (fp);
      tokens = 0;
      counting = true;
      allocations = 0;
      while (get_token (&parse_info) != TOKEN_EOF)
        tokens++;
      counting = false;
      std::fclose (fp);
    }
  double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
  report (state, which, seconds, tokens);
}

// The whole statement parser on statements it reads completely.
void BM_VeskrcParse (benchmark::State &state)
{
  // The unit-info text.
  const int which = 1;
  const std::string &text = text_of (which);
  veskrc_init_parse_buffers ();
  long long statements = 0;
  double seconds = 0;
  for (auto _ : state)
    {
      FILE *fp = fmemopen (const_cast<char *> (text.data ()), text.size (), "r");
      // Restarted for each pass, so the sum covers the parse alone, without opening the stream or
      // freeing the units.
      auto start = std::chrono::steady_clock::now ();
      bench_expect (parse_veskrc_stream (fp, "bench"), "the unit statements do not parse");
      seconds += std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
      std::fclose (fp);
      // Units beyond the built-in ones, one for each statement. This must be read before the units
      // are freed below.
      statements = vesk_unit_get_number_of_units () - vesk_unit_get_number_of_built_in_units ();
      state.PauseTiming ();
      // Without this the units would pile up from pass to pass, and the next pass would define the
      // same names again.
      vesk_unit_free_user_units ();
      state.ResumeTiming ();
    }
  // Uses the parse-only seconds, so parse_MBps can differ from bytes_per_second, which rests on
  // the library's own timing and includes opening and closing the stream.
  double ours = double (text.size ()) * double (state.iterations ()) / seconds;
  state.SetBytesProcessed (int64_t (state.iterations ()) * int64_t (text.size ()));
  state.counters["statements"] = double (statements);
  state.counters["parse_MBps"] = ours / 1e6;
  state.SetLabel ("unit-info, with each unit created");
}

} // namespace

// Registered ahead of BM_VeskrcTokenize so that its rates are stored by the time report looks for
// them. Argument 0 is the plug-in-def text, 1 the unit-info text.
BENCHMARK (BM_GScannerTokenize)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Apply (bench_min_max);
BENCHMARK (BM_VeskrcTokenize)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Apply (bench_min_max);
BENCHMARK (BM_VeskrcParse)->Unit (benchmark::kMillisecond)->Apply (bench_min_max);
