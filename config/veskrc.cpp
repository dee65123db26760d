// Tokenizer and statement parser of the resource-file grammar.

#include "config/veskrc.h"

#include "config/rc_file_writer.h"
#include "config/startup.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "config/veskrc_keywords.h"
#include "config/veskrc_tokens.h"
#include "platform/intl.h"
#include "platform/regular_file.h"

#include <errno.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

ParseInfo parse_info;
int cur_token = -1;
int next_token = -1;

char *token_sym = nullptr;
char *token_str = nullptr;
double token_num = 0.0;
int token_int = 0;

namespace {

// One block for both buffers; static storage, so nothing is allocated.
char parse_buffers[VESKRC_BUFFER_SIZE + VESKRC_TOKENBUF_SIZE];

// The name the reports of the file being read show, and whether a
// statement of it was skipped.
const char *reading_name = nullptr;
bool statement_skipped = false;

enum CharClass : uint8_t
{
  C_OTHER,
  C_NUL,
  C_BLANK,        // blank, tab
  C_LINE,         // LF, CR
  C_QUOTE,
  C_LEFT,
  C_RIGHT,
  C_HASH,
  C_DIGIT,
  C_MINUS,
  C_DOT,
  C_BACKSLASH
};

constexpr std::array<uint8_t, 256> char_classes = [] {
  std::array<uint8_t, 256> t{};
  t['\0'] = C_NUL;
  t[' '] = C_BLANK;
  t['\t'] = C_BLANK;
  t['\n'] = C_LINE;
  t['\r'] = C_LINE;
  t['"'] = C_QUOTE;
  t['('] = C_LEFT;
  t[')'] = C_RIGHT;
  t['#'] = C_HASH;
  for (int c = '0'; c <= '9'; c++)
    t[c] = C_DIGIT;
  t['-'] = C_MINUS;
  t['.'] = C_DOT;
  t['\\'] = C_BACKSLASH;
  return t;
} ();

inline CharClass class_of (unsigned char c) { return CharClass (char_classes[c]); }

// Ends a symbol or a number (and is not consumed by it).
inline bool is_delimiter (CharClass k)
{
  return k == C_BLANK || k == C_LINE || k == C_QUOTE || k == C_LEFT || k == C_RIGHT;
}

enum ScanState { BETWEEN, IN_STRING, IN_SYMBOL, IN_NUMBER, IN_COMMENT };

inline int saturated_add (int value, long long delta)
{
  long long sum = value + delta;
  return sum > INT_MAX ? INT_MAX : int (sum);
}

// "as by atof", in the C locale.  The text is a number token: a minus sign
// or digit followed by digits and dots.
double number_value (const char *text, int length)
{
  double value = 0.0;
  auto [end, ec] = std::from_chars (text, text + length, value);
  (void) end;
  if (ec == std::errc ())
    return value;
  if (ec == std::errc::result_out_of_range)
    return g_ascii_strtod (text, nullptr);   // infinity or an underflow
  return 0.0;                                // "-" alone, "-."
}

// "as by atoi", saturated to the int range instead of undefined.
int number_int (const char *text)
{
  const char *p = text;
  bool negative = false;
  if (*p == '-')
    {
      negative = true;
      p++;
    }
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    {
      value = value * 10 + (*p - '0');
      if (value > (long long) INT_MAX + 1)
        value = (long long) INT_MAX + 1;
    }
  if (negative)
    return int (-value);
  return value > INT_MAX ? INT_MAX : int (value);
}

} // namespace

void veskrc_init_parse_buffers ()
{
  if (parse_info.buffer)
    return;
  parse_info.buffer = parse_buffers;
  parse_info.tokenbuf = parse_buffers + VESKRC_BUFFER_SIZE;
  parse_info.buffer_size = VESKRC_BUFFER_SIZE;
  parse_info.tokenbuf_size = VESKRC_TOKENBUF_SIZE;
  parse_info.buffer[0] = '\0';
  parse_info.tokenbuf[0] = '\0';
}

// The tokenizer walks the buffer one character per step.  Each step first
// applies the counter advances left pending by the previous character, then
// refills the buffer when it is used up, examines the character (leaving its
// own advances pending) and acts on it by state.  Runs of characters that
// need no decision (the inside of a symbol, a string, a comment, blanks) are
// taken in tight loops that do exactly what the single steps would: a
// non-NUL byte at `position` always lies inside the current load, so such a
// step can neither reset the position nor refill.
RcToken get_token (ParseInfo *info)
{
  char *const buffer = info->buffer;
  char *const tokenbuf = info->tokenbuf;
  const int buffer_size = info->buffer_size;
  const int token_limit = info->tokenbuf_size - 1;

  int position = info->position;
  int linenum = info->linenum;
  int charnum = info->charnum;
  bool inc_line = info->inc_linenum;
  bool inc_char = info->inc_charnum;

  ScanState state = BETWEEN;
  bool escaped = false;
  int length = 0;
  RcToken result = TOKEN_TOO_LONG;

  auto save = [&] {
    info->position = position;
    info->linenum = linenum;
    info->charnum = charnum;
    info->inc_linenum = inc_line;
    info->inc_charnum = inc_char;
  };

  // The pending advances of one step.
  auto advance = [&] {
    if (inc_char && charnum != 0)
      charnum = saturated_add (charnum, 1);
    if (inc_line && linenum != 0)
      {
        linenum = saturated_add (linenum, 1);
        charnum = 1;
      }
  };

  // Takes, in steps of the current state, the characters that `more`
  // accepts, appending them when `keep` (false when the text would outgrow
  // the token buffer; the step that meets the limit then reports it).
  auto take_run = [&] (auto more, bool keep) {
    for (;;)
      {
        unsigned char d = (unsigned char) buffer[position];
        if (d == '\0' || !more (d))
          return;
        if (keep && length >= token_limit)
          return;
        advance ();
        inc_char = true;
        inc_line = (d == '\n' || d == '\r');
        if (keep)
          tokenbuf[length++] = char (d);
        position++;
      }
  };

  for (;;)
    {
      // 1. Pending advances.
      advance ();
      inc_char = inc_line = false;

      // 2, 3. Refill when the load is used up.
      if (position >= buffer_size - 1)
        position = -1;
      if (position == -1 || buffer[position] == '\0')
        {
          size_t n = info->fp ? std::fread (buffer, 1, size_t (buffer_size - 1), info->fp) : 0;
          // No bytes: the end of the file, or a read error, which ends the
          // file just the same.  A token scanned so far is dropped.
          if (n == 0)
            {
              save ();
              return TOKEN_EOF;
            }
          buffer[n] = '\0';
          position = 0;
        }

      // 4. Examine.
      const unsigned char c = (unsigned char) buffer[position];
      const CharClass k = class_of (c);
      inc_char = true;
      if (k == C_LINE)
        inc_line = true;

      // 5. Act.
      if (state != BETWEEN && state != IN_COMMENT && length >= token_limit
          && !(state == IN_STRING && !escaped && (k == C_BACKSLASH || k == C_QUOTE))
          && !((state == IN_SYMBOL || state == IN_NUMBER) && is_delimiter (k)))
        {
          // The character would be appended past the token buffer.
          tokenbuf[length] = '\0';
          token_sym = tokenbuf;
          break;
        }

      switch (state)
        {
        case BETWEEN:
          switch (k)
            {
            case C_HASH:
              position++;
              state = IN_COMMENT;
              take_run ([] (unsigned char d) { return d != '\n'; }, false);
              break;
            case C_LEFT:
              position++;
              save ();
              return TOKEN_LEFT_PAREN;
            case C_RIGHT:
              position++;
              save ();
              return TOKEN_RIGHT_PAREN;
            case C_QUOTE:
              position++;
              escaped = false;
              state = IN_STRING;
              take_run ([] (unsigned char d) { return d != '\\' && d != '"'; }, true);
              tokenbuf[length] = '\0';
              break;
            case C_MINUS:
            case C_DIGIT:
              tokenbuf[length++] = char (c);
              position++;
              state = IN_NUMBER;
              take_run ([] (unsigned char d) {
                          CharClass dk = class_of (d);
                          return dk == C_DIGIT || dk == C_DOT;
                        }, true);
              tokenbuf[length] = '\0';
              break;
            case C_BLANK:
            case C_LINE:
              position++;
              take_run ([] (unsigned char d) {
                          CharClass dk = class_of (d);
                          return dk == C_BLANK || dk == C_LINE;
                        }, false);
              break;
            default:
              tokenbuf[length++] = char (c);
              tokenbuf[length] = '\0';
              position++;
              state = IN_SYMBOL;
              break;
            }
          break;

        case IN_STRING:
          if (escaped)
            {
              char byte;
              switch (c)
                {
                case 'n': byte = '\n'; break;
                case 'r': byte = '\r'; break;
                case 'z': byte = 26; break;
                case '0': byte = '\0'; break;
                default: byte = char (c); break;
                }
              tokenbuf[length++] = byte;
              position++;
              escaped = false;
            }
          else if (k == C_BACKSLASH)
            {
              position++;
              escaped = true;
              continue;
            }
          else if (k == C_QUOTE)
            {
              tokenbuf[length] = '\0';
              token_sym = token_str = tokenbuf;
              token_int = length;
              position++;
              save ();
              return TOKEN_STRING;
            }
          else
            {
              tokenbuf[length++] = char (c);
              position++;
            }
          take_run ([] (unsigned char d) { return d != '\\' && d != '"'; }, true);
          tokenbuf[length] = '\0';
          break;

        case IN_SYMBOL:
          if (is_delimiter (k))
            {
              tokenbuf[length] = '\0';
              token_sym = tokenbuf;
              save ();
              return TOKEN_SYMBOL;
            }
          tokenbuf[length++] = char (c);
          position++;
          take_run ([] (unsigned char d) { return !is_delimiter (class_of (d)); }, true);
          tokenbuf[length] = '\0';
          break;

        case IN_NUMBER:
          if (k == C_DIGIT || k == C_DOT)
            {
              tokenbuf[length++] = char (c);
              position++;
              take_run ([] (unsigned char d) {
                          CharClass dk = class_of (d);
                          return dk == C_DIGIT || dk == C_DOT;
                        }, true);
              tokenbuf[length] = '\0';
            }
          else if (is_delimiter (k))
            {
              tokenbuf[length] = '\0';
              token_sym = tokenbuf;
              token_num = number_value (tokenbuf, length);
              token_int = number_int (tokenbuf);
              save ();
              return TOKEN_NUMBER;
            }
          else
            {
              tokenbuf[length++] = char (c);
              tokenbuf[length] = '\0';
              position++;
              state = IN_SYMBOL;
            }
          break;

        case IN_COMMENT:
          position++;
          if (c == '\n')
            state = BETWEEN;
          else
            take_run ([] (unsigned char d) { return d != '\n'; }, false);
          break;
        }
    }

  save ();
  return result;
}

RcToken peek_next_token ()
{
  if (next_token == -1)
    next_token = get_token (&parse_info);
  return RcToken (next_token);
}

RcToken consume_token ()
{
  if (next_token != -1)
    {
      cur_token = next_token;
      next_token = -1;
    }
  else
    cur_token = get_token (&parse_info);
  return RcToken (cur_token);
}

int parse_statement ()
{
  RcToken token = peek_next_token ();
  if (token == TOKEN_EOF)
    return PARSE_DONE;
  if (token != TOKEN_LEFT_PAREN)
    return PARSE_ERROR;
  consume_token ();

  if (peek_next_token () != TOKEN_SYMBOL)
    return PARSE_ERROR;
  consume_token ();

  // The keyword lives in the token buffer only until the handler peeks.
  if (const RcKeyword *row = veskrc_find_keyword (token_sym))
    return veskrc_parse_keyword_value (row);
  return parse_unknown (token_sym);
}

int veskrc_skip_statement ()
{
  veskrc_print_parse_error (reading_name);
  statement_skipped = true;
  // The statement's "(" is behind; its values may nest.
  for (int depth = 1; depth > 0;)
    switch (consume_token ())
      {
      case TOKEN_EOF:
        return PARSE_DONE;   // reported above already
      case TOKEN_LEFT_PAREN:
        depth++;
        break;
      case TOKEN_RIGHT_PAREN:
        depth--;
        break;
      default:
        break;
      }
  return PARSE_OK;
}

void veskrc_reset_parse_state (FILE *fp, const char *name)
{
  veskrc_init_parse_buffers ();
  reading_name = name;
  statement_skipped = false;
  cur_token = -1;
  next_token = -1;
  parse_info.fp = fp;
  parse_info.position = -1;
  parse_info.linenum = 1;
  parse_info.charnum = 1;
  parse_info.inc_linenum = 0;
  parse_info.inc_charnum = 0;
}

void veskrc_print_parse_error (const char *name)
{
  g_print (_("error parsing: \"%s\"\n"), name ? name : "");
  g_print (_("  at line %d column %d\n"), parse_info.linenum, parse_info.charnum);
  g_print (_("  unexpected token: %s\n"), token_sym ? token_sym : "(null)");
}

gboolean parse_veskrc_stream (FILE *fp, const char *name)
{
  veskrc_reset_parse_state (fp, name);

  int status;
  do
    status = parse_statement ();
  while (status == PARSE_OK);

  parse_info.fp = nullptr;
  reading_name = nullptr;
  if (status == PARSE_DONE)
    return TRUE;
  veskrc_print_parse_error (name);
  return FALSE;
}

gboolean parse_veskrc_file (const char *filename)
{
  vesk_return_val_if_fail (filename != nullptr, FALSE);

  // The name is built whole: a fixed buffer would cut a long name and open
  // another file.
  char *name = nullptr;
  const char *home = vesk_home_directory ();
  if (!g_path_is_absolute (filename) && home)
    name = g_strconcat (home, "/", filename, nullptr);
  else
    name = g_strdup (filename);

  FILE *fp = regular_file_open (name, "r");
  if (!fp)
    {
      // A file that is there but cannot be read is not to be replaced
      // unseen; a missing one holds nothing to lose.
      rc_file_note_reading (name, errno == ENOENT || errno == ENOTDIR);
      g_print (_("error opening: \"%s\"\n"), name);
      g_free (name);
      return FALSE;
    }

  if (verbose_startup || skip_startup_window)
    g_print (_("parsing \"%s\"\n"), name);

  gboolean done = parse_veskrc_stream (fp, name);
  std::fclose (fp);
  rc_file_note_reading (name, done && !statement_skipped);
  g_free (name);
  return done;
}
