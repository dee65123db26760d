#pragma once

// The wire layer between the editor and a plug-in: typed values to bytes
// and back (big-endian integers, doubles as C-locale text, length-prefixed
// strings), and messages framed as a 32-bit type and a body whose codec is
// registered per type.  Everything a peer sends is bounded: a length or
// count out of range, or a message that would allocate more than
// WIRE_MAX_MESSAGE bytes, fails the read.

#include <glib.h>

struct WireMessage
{
  guint32 type;
  gpointer data;
};

typedef gboolean (*WireReadFunc) (GIOChannel *channel, WireMessage *msg);
typedef gboolean (*WireWriteFunc) (GIOChannel *channel, WireMessage *msg);
typedef void (*WireDestroyFunc) (WireMessage *msg);
typedef gboolean (*WireReadBytesFunc) (GIOChannel *channel, guint8 *buf, gulong count);
typedef gboolean (*WireWriteBytesFunc) (GIOChannel *channel, const guint8 *buf, gulong count);
typedef gboolean (*WireFlushFunc) (GIOChannel *channel);

// Longest string a peer may send, its NUL included.
inline constexpr gint32 WIRE_MAX_STRING = 16 << 20;
// Most bytes the decoding of one message may allocate.
inline constexpr gsize WIRE_MAX_MESSAGE = gsize (256) << 20;

// A binary, unbuffered channel on a pipe end; the descriptor stays the
// caller's to close.
GIOChannel *wire_channel_new (int fd);

void wire_register (guint32 type, WireReadFunc read_func, WireWriteFunc write_func,
                    WireDestroyFunc destroy_func);
void wire_set_reader (WireReadBytesFunc reader);
void wire_set_writer (WireWriteBytesFunc writer);
void wire_set_flusher (WireFlushFunc flusher);

gboolean wire_read (GIOChannel *channel, guint8 *buf, gulong count);
gboolean wire_write (GIOChannel *channel, const guint8 *buf, gulong count);
// The flusher's answer; FALSE when none is set.
gboolean wire_flush (GIOChannel *channel);

// Set by any failed read or write; every later message read or write fails
// until it is cleared.
gboolean wire_error ();
void wire_clear_error ();
// Sets the error flag after a decoding failure of a codec's own.
void wire_set_error ();

// A read message owns its body until wire_destroy.
gboolean wire_read_msg (GIOChannel *channel, WireMessage *msg);
// wire_read_msg in two steps, for a reader that must see the type before
// it decides where the body goes: the type (failing at once while the error
// flag is set), then the body of a message of that type, read by its
// handler.
gboolean wire_read_type (GIOChannel *channel, guint32 *type);
gboolean wire_read_body (GIOChannel *channel, guint32 type, WireMessage *msg);
gboolean wire_write_msg (GIOChannel *channel, WireMessage *msg);
void wire_destroy (WireMessage *msg);

// Charges bytes that decoding the current message allocates; FALSE (error
// flag set) once the message would pass WIRE_MAX_MESSAGE.
gboolean wire_charge (gsize bytes);

// Each moves count values; a count of 0 or less succeeds at once.  A string
// read fails for a length out of 0..WIRE_MAX_STRING, and frees what it read
// when it fails; a received string always ends with a NUL.  A double is
// written as "%0.50e" text and read back as a number.
gboolean wire_read_int32 (GIOChannel *channel, guint32 *data, gint count);
gboolean wire_read_int16 (GIOChannel *channel, guint16 *data, gint count);
gboolean wire_read_int8 (GIOChannel *channel, guint8 *data, gint count);
gboolean wire_read_double (GIOChannel *channel, gdouble *data, gint count);
gboolean wire_read_string (GIOChannel *channel, gchar **data, gint count);
gboolean wire_write_int32 (GIOChannel *channel, const guint32 *data, gint count);
gboolean wire_write_int16 (GIOChannel *channel, const guint16 *data, gint count);
gboolean wire_write_int8 (GIOChannel *channel, const guint8 *data, gint count);
gboolean wire_write_double (GIOChannel *channel, const gdouble *data, gint count);
gboolean wire_write_string (GIOChannel *channel, gchar *const *data, gint count);
