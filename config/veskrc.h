#pragma once

// Reader of the common resource-file grammar.  Every configuration file of
// the editor ("veskrc", "unitrc", "sessionrc", "pluginrc", "devicerc",
// "parasiterc") is a sequence of parenthesised statements:
//
//   file      := statement* end-of-file
//   statement := "(" keyword value* ")"
//   value     := symbol | string | number | "(" symbol value* ")"
//
// A character-level tokenizer with one token of look-ahead feeds the
// statement parser, which looks the keyword up in the keyword table
// (config/veskrc_keywords.h) and hands the values to the row's handler; a
// keyword the table lacks defines an unknown token (config/veskrc_tokens.h).
// The state is process-wide: one file is read at a time, and a statement
// handler must never start the parse of another file.
//
// Statement handlers follow one pattern: peek_next_token, check the kind,
// consume_token, read the value from the token globals, and finally peek and
// consume the closing ")".  On a token of the wrong kind a handler returns
// PARSE_ERROR and leaves that token unconsumed.

#include <glib.h>

#include <cstdio>

enum RcToken
{
  TOKEN_EOF = 0,
  TOKEN_LEFT_PAREN = 1,
  TOKEN_RIGHT_PAREN = 2,
  TOKEN_SYMBOL = 3,
  TOKEN_STRING = 4,
  TOKEN_NUMBER = 5,
  // A symbol, number or string longer than the token buffer holds.  No
  // handler accepts it, so the statement fails with the usual report;
  // token_sym holds the first VESKRC_TOKENBUF_SIZE - 1 bytes of it.
  TOKEN_TOO_LONG = 6
};

// Results of parse_statement and of every statement handler.
enum
{
  PARSE_ERROR = 0,
  PARSE_DONE = 1,   // end of the file where a statement would begin
  PARSE_OK = 2
};

inline constexpr int VESKRC_BUFFER_SIZE = 2048;
inline constexpr int VESKRC_TOKENBUF_SIZE = 2048;

// The one parse state of the process.  The file is read in loads of up to
// buffer_size - 1 bytes, each followed by a NUL; a NUL byte in the file
// therefore ends its load.  linenum and charnum count the character examined
// last, one step late (a delimiter that ends a symbol or number is examined,
// and counted, twice); CR and LF each end a line.
struct ParseInfo
{
  FILE *fp;
  char *buffer;               // buffer_size bytes
  char *tokenbuf;             // tokenbuf_size bytes: the token text, NUL-terminated
  int linenum;                // starts at 1
  int charnum;                // starts at 1
  int position;               // next character in buffer; -1: refill
  int buffer_size;
  int tokenbuf_size;
  unsigned int inc_linenum : 1;   // advances pending from the character examined last
  unsigned int inc_charnum : 1;
};

extern ParseInfo parse_info;

// Look-ahead slots: the token consumed last and the token scanned but not
// yet consumed; -1 means empty.
extern int cur_token;
extern int next_token;

// Token values, read by handlers after consuming a token.  The texts point
// into the token buffer and are valid only until the next token is scanned.
extern char *token_sym;     // text of the last symbol, number or string
extern char *token_str;     // text of the last string
extern double token_num;    // last number, converted in the C locale
extern int token_int;       // last number as an int (saturated); after a
                            // string, its length in bytes (NULs counted)

// Sets up the read and token buffers (once; later calls do nothing).  Both
// start empty.
void veskrc_init_parse_buffers ();

// Scans the next token of info->fp.
RcToken get_token (ParseInfo *info);
// Answers the next token without consuming it.
RcToken peek_next_token ();
// Consumes the next token (scanning it when none was peeked) and answers it.
RcToken consume_token ();

// Reads and applies one statement: PARSE_ERROR, PARSE_DONE or PARSE_OK.
int parse_statement ();

// Reads a whole file of the grammar.  A relative name is taken against the
// home directory.  TRUE when every statement was read or skipped; FALSE
// when the file could not be opened ("error opening", on standard output)
// or a statement failed (the three-line "error parsing" report).
// Statements before a failing one stay applied.  How the reading went is
// noted for the safe writer (rc_file_note_reading): a file read only in
// part is kept when it is first rewritten.
gboolean parse_veskrc_file (const char *filename);

// The same on a stream that is already open, read to its end (not closed);
// name is the one the error report shows.
gboolean parse_veskrc_stream (FILE *fp, const char *name);

// Points the parser at fp, whose reports show name, and resets the
// look-ahead slots, the position and the counters.  The buffers and the
// token globals are kept.
void veskrc_reset_parse_state (FILE *fp, const char *name = nullptr);
// For a handler that meets a statement it cannot take but the rest of the
// file can do without: reports the statement like a failing one, passes
// over the rest of it (to its closing ")") and lets the file be read on.
// PARSE_OK, or PARSE_DONE when the file ends inside it.
int veskrc_skip_statement ();
// Prints the three-line "error parsing" report for the current position.
void veskrc_print_parse_error (const char *name);
