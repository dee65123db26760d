// The wire layer: typed values to bytes and back, and framed messages.

#include "procedures/wire.h"

#include "config/errors.h"

#include <algorithm>
#include <cstring>

// Moves typed values and whole messages over a channel, finding the codec of each message type in
// a registry. A message read goes through wire_read_type to wire_read_body, whose registered
// handler calls the typed readers; these end in wire_read, which uses the installed reader or else
// GLib's channel calls. Writing runs down to wire_write in the same way. The registry, the byte
// functions, the error flag and the count of charged bytes are shared by all channels, so a
// failure on one stops messages on the others until wire_clear_error. A type must be registered
// before its messages are moved.
struct WireHandler
{
  guint32 type;
  WireReadFunc read_func;
  WireWriteFunc write_func;
  WireDestroyFunc destroy_func;
};

// Longest text of a double: "%0.50e" needs at most 58 characters.
static constexpr gint32 WIRE_MAX_NUMBER_TEXT = 128;
// Strings and arrays from a peer are read in pieces, so that a length the
// peer does not back with bytes costs no more than one piece.
static constexpr gsize WIRE_READ_PIECE = 64 * 1024;

// Created by the first registration. It owns the handlers and frees them with g_free; the array
// below only borrows the pointers.
static GHashTable *wire_ht = nullptr;
// The handlers of the protocol's own types, looked up for every message
// without hashing.
static WireHandler *wire_small_types[32] = {};
// While the reader and writer are null, wire_read and wire_write work on the channel directly.
static WireReadBytesFunc wire_read_func = nullptr;
static WireWriteBytesFunc wire_write_func = nullptr;
static WireFlushFunc wire_flush_func = nullptr;
static gboolean wire_error_val = FALSE;
// Bytes charged so far by the body being decoded, zeroed before and after each handler runs. It
// never exceeds WIRE_MAX_MESSAGE, which wire_charge relies on.
static gsize wire_message_bytes = 0;

static guint wire_hash (gconstpointer key)
{
  // Keys are type numbers packed into pointers, so they are compared as integers and must not be
  // dereferenced.
  return GPOINTER_TO_UINT (key);
}

static gboolean wire_compare (gconstpointer a, gconstpointer b)
{
  return GPOINTER_TO_UINT (a) == GPOINTER_TO_UINT (b);
}

static void wire_init ()
{
  if (!wire_ht)
    wire_ht = g_hash_table_new_full (wire_hash, wire_compare, nullptr, g_free);
}

// Types 0 to 31 are answered from the array alone, even when the slot is empty; only 32 and above
// reach the hash table. A handler for a small type that was put in the table but not in the array
// would not be found.
static WireHandler *wire_lookup (guint32 type)
{
  if (type < G_N_ELEMENTS (wire_small_types))
    return wire_small_types[type];
  if (!wire_ht)
    return nullptr;
  return static_cast<WireHandler *> (g_hash_table_lookup (wire_ht, GUINT_TO_POINTER (type)));
}

static void wire_wait (GIOChannel *channel, GIOCondition condition)
{
  // Blocks with no time limit. The result is ignored because both callers retry their transfer
  // afterwards, so a wait cut short by a signal only costs another round.
  GPollFD fd = { g_io_channel_unix_get_fd (channel), static_cast<gushort> (condition), 0 };
  g_poll (&fd, 1, -1);
}

static gboolean wire_read_failed (const char *message)
{
  g_warning ("%s", message);
  wire_error_val = TRUE;
  return FALSE;
}

// Reads len bytes of a peer's block into a buffer that grows with the bytes
// that actually arrive.
static guint8 *wire_read_block (GIOChannel *channel, gsize len)
{
  gsize have = 0;
  // The buffer starts at one piece at most and doubles only once it is full. For 200000 bytes the
  // capacity goes 65536, 131072, 200000, and the reads are 65536 three times, then 3392. A len of
  // 0 would give nullptr, which callers take for failure, so len must be positive.
  gsize capacity = std::min (len, WIRE_READ_PIECE);
  guint8 *buf = static_cast<guint8 *> (g_malloc (capacity));
  while (have < len)
    {
      if (have == capacity)
        {
          capacity = std::min (len, capacity * 2);
          buf = static_cast<guint8 *> (g_realloc (buf, capacity));
        }
      gsize piece = std::min (capacity - have, WIRE_READ_PIECE);
      if (!wire_read (channel, buf + have, piece))
        {
          g_free (buf);
          return nullptr;
        }
      have += piece;
    }
  return buf;
}

GIOChannel *wire_channel_new (int fd)
{
  GIOChannel *channel = g_io_channel_unix_new (fd);
  // A null encoding makes the channel binary, and GLib allows buffering to be turned off only once
  // that is set, so these two calls must stay in this order.
  g_io_channel_set_encoding (channel, nullptr, nullptr);
  g_io_channel_set_buffered (channel, FALSE);
  g_io_channel_set_close_on_unref (channel, FALSE);
  return channel;
}

void wire_register (guint32 type, WireReadFunc read_func, WireWriteFunc write_func,
                    WireDestroyFunc destroy_func)
{
  wire_init ();
  WireHandler *handler = wire_lookup (type);
  // Registering a type again replaces the functions in its existing handler. The table entry is
  // never swapped, so the pointer in the small array stays valid.
  if (!handler)
    {
      handler = g_new0 (WireHandler, 1);
      handler->type = type;
      g_hash_table_insert (wire_ht, GUINT_TO_POINTER (type), handler);
      if (type < G_N_ELEMENTS (wire_small_types))
        wire_small_types[type] = handler;
    }
  handler->read_func = read_func;
  handler->write_func = write_func;
  handler->destroy_func = destroy_func;
}

void wire_set_reader (WireReadBytesFunc reader)
{
  wire_read_func = reader;
}

void wire_set_writer (WireWriteBytesFunc writer)
{
  wire_write_func = writer;
}

void wire_set_flusher (WireFlushFunc flusher)
{
  wire_flush_func = flusher;
}

gboolean wire_read (GIOChannel *channel, guint8 *buf, gulong count)
{
  // An installed reader must deliver all count bytes or answer FALSE; there is no retry for a
  // short read here.
  if (wire_read_func)
    {
      if (!wire_read_func (channel, buf, count))
        return wire_read_failed ("wire_read: error");
      return TRUE;
    }

  while (count > 0)
    {
      gsize bytes = 0;
      GError *error = nullptr;
      GIOStatus status = g_io_channel_read_chars (channel, reinterpret_cast<gchar *> (buf),
                                                  count, &bytes, &error);
      // Only the status decides what happens next; the error object is freed at once so that no
      // path leaks it.
      if (error)
        g_error_free (error);
      if (status == G_IO_STATUS_AGAIN)
        {
          wire_wait (channel, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR));
          continue;
        }
      if (status == G_IO_STATUS_ERROR)
        return wire_read_failed ("wire_read: error");
      // End of file in the middle of a value is a failure, since the loop still needs count bytes.
      if (bytes == 0)
        return wire_read_failed ("wire_read: unexpected EOF (plug-in crashed?)");
      buf += bytes;
      count -= bytes;
    }
  return TRUE;
}

gboolean wire_write (GIOChannel *channel, const guint8 *buf, gulong count)
{
  if (wire_write_func)
    {
      if (!wire_write_func (channel, buf, count))
        {
          g_warning ("wire_write: error");
          wire_error_val = TRUE;
          return FALSE;
        }
      return TRUE;
    }

  while (count > 0)
    {
      gsize bytes = 0;
      GError *error = nullptr;
      GIOStatus status = g_io_channel_write_chars (channel, reinterpret_cast<const gchar *> (buf),
                                                   count, &bytes, &error);
      if (error)
        g_error_free (error);
      // A write may take some bytes and still report AGAIN. Those bytes must be counted below, or
      // they would be sent twice; waiting is right only when nothing was taken.
      if (status == G_IO_STATUS_AGAIN && bytes == 0)
        {
          wire_wait (channel, static_cast<GIOCondition> (G_IO_OUT | G_IO_HUP | G_IO_ERR));
          continue;
        }
      if (status == G_IO_STATUS_ERROR || (status != G_IO_STATUS_AGAIN && bytes == 0))
        {
          g_warning ("wire_write: error");
          wire_error_val = TRUE;
          return FALSE;
        }
      buf += bytes;
      count -= bytes;
    }
  return TRUE;
}

gboolean wire_flush (GIOChannel *channel)
{
  // The flusher's failure is only returned; it does not set the error flag here.
  if (wire_flush_func)
    return wire_flush_func (channel);
  return FALSE;
}

gboolean wire_error ()
{
  return wire_error_val;
}

void wire_clear_error ()
{
  wire_error_val = FALSE;
}

void wire_set_error ()
{
  wire_error_val = TRUE;
}

gboolean wire_read_msg (GIOChannel *channel, WireMessage *msg)
{
  msg->type = 0;
  msg->data = nullptr;
  guint32 type;
  // The body is read only if the type arrived, so type is never used unset.
  return wire_read_type (channel, &type) && wire_read_body (channel, type, msg);
}

gboolean wire_read_type (GIOChannel *channel, guint32 *type)
{
  if (wire_error_val)
    return FALSE;
  return wire_read_int32 (channel, type, 1);
}

gboolean wire_read_body (GIOChannel *channel, guint32 type, WireMessage *msg)
{
  // An unknown type leaves the message as type 0 with no data. Its body cannot be skipped, because
  // only a handler knows how long it is.
  msg->type = 0;
  msg->data = nullptr;
  WireHandler *handler = wire_lookup (type);
  if (!handler)
    {
      g_warning ("could not find handler for message: %d", static_cast<gint> (type));
      wire_error_val = TRUE;
      return FALSE;
    }

  msg->type = type;
  wire_message_bytes = 0;
  gboolean ok = handler->read_func (channel, msg);
  wire_message_bytes = 0;
  // The flag is tested as well as the handler's answer, so a failed read that a handler overlooked
  // still fails the message. A flag already set on entry has the same effect, but only after the
  // body was read.
  if (!ok || wire_error_val)
    {
      // A codec that fails keeps nothing of what it read.
      msg->data = nullptr;
      wire_error_val = TRUE;
      return FALSE;
    }
  return TRUE;
}

gboolean wire_write_msg (GIOChannel *channel, WireMessage *msg)
{
  if (wire_error_val)
    return FALSE;

  WireHandler *handler = wire_lookup (msg->type);
  // An unknown type fails a read but is fatal here, where the type comes from this program. The
  // call must not return, because handler is used below.
  if (!handler)
    vesk_fatal_error ("could not find handler for message: %d", static_cast<gint> (msg->type));

  // The type goes out before the body, so a failure in the handler leaves a partial message on the
  // channel.
  if (!wire_write_int32 (channel, &msg->type, 1))
    return FALSE;
  return handler->write_func (channel, msg);
}

void wire_destroy (WireMessage *msg)
{
  WireHandler *handler = wire_lookup (msg->type);
  if (!handler)
    vesk_fatal_error ("could not find handler for message: %d\n", static_cast<gint> (msg->type));
  handler->destroy_func (msg);
  msg->data = nullptr;
}

gboolean wire_charge (gsize bytes)
{
  // Subtracting from the limit, rather than adding to the count, keeps a huge bytes value from
  // wrapping round and passing the test.
  if (bytes > WIRE_MAX_MESSAGE - wire_message_bytes)
    return wire_read_failed ("wire_read: message too large");
  wire_message_bytes += bytes;
  return TRUE;
}

gboolean wire_read_int32 (GIOChannel *channel, guint32 *data, gint count)
{
  if (count <= 0)
    return TRUE;
  // The count is widened before multiplying, since 536870912 values times 4 would overflow a gint.
  // The values are then converted to host order in place.
  if (!wire_read (channel, reinterpret_cast<guint8 *> (data), gulong (count) * 4))
    return FALSE;
  for (gint i = 0; i < count; i++)
    data[i] = g_ntohl (data[i]);
  return TRUE;
}

gboolean wire_read_int16 (GIOChannel *channel, guint16 *data, gint count)
{
  if (count <= 0)
    return TRUE;
  if (!wire_read (channel, reinterpret_cast<guint8 *> (data), gulong (count) * 2))
    return FALSE;
  for (gint i = 0; i < count; i++)
    data[i] = g_ntohs (data[i]);
  return TRUE;
}

gboolean wire_read_int8 (GIOChannel *channel, guint8 *data, gint count)
{
  if (count <= 0)
    return TRUE;
  return wire_read (channel, data, gulong (count));
}

gboolean wire_read_double (GIOChannel *channel, gdouble *data, gint count)
{
  for (gint i = 0; i < count; i++)
    {
      guint32 len;
      if (!wire_read_int32 (channel, &len, 1))
        return FALSE;
      // Read as signed, a length such as 0xFFFFFFFF becomes -1 and is refused. The length counts
      // the NUL: 1.0 is sent as 56 characters and so announces 57.
      gint32 length = static_cast<gint32> (len);
      if (length <= 0 || length > WIRE_MAX_NUMBER_TEXT)
        return wire_read_failed ("wire_read: bad number");

      char text[WIRE_MAX_NUMBER_TEXT];
      if (!wire_read (channel, reinterpret_cast<guint8 *> (text), gulong (length)))
        return FALSE;
      // The last byte is overwritten whatever the peer sent, so the parse below cannot run past
      // the buffer. A length of 1 leaves an empty text, which is refused as no number.
      text[length - 1] = '\0';

      char *end = nullptr;
      data[i] = g_ascii_strtod (text, &end);
      if (end == text)
        return wire_read_failed ("wire_read: bad number");
    }
  return TRUE;
}

gboolean wire_read_string (GIOChannel *channel, gchar **data, gint count)
{
  for (gint i = 0; i < count; i++)
    {
      guint32 len;
      gboolean ok = wire_read_int32 (channel, &len, 1);
      gint32 length = static_cast<gint32> (len);
      if (ok && (length < 0 || length > WIRE_MAX_STRING))
        ok = wire_read_failed ("wire_read: bad string length");
      // Length 0 stands for a null string and stays nullptr, while an empty string has length 1
      // for its NUL.
      data[i] = nullptr;
      if (ok && length > 0)
        {
          // The whole length is charged before the first allocation, so several long strings in
          // one message count together against its limit.
          ok = wire_charge (gsize (length));
          guint8 *buf = ok ? wire_read_block (channel, gsize (length)) : nullptr;
          if (buf)
            {
              buf[length - 1] = '\0';
              data[i] = reinterpret_cast<gchar *> (buf);
            }
          else
            ok = FALSE;
        }
      if (!ok)
        {
          // Entry i is already null here, so only the earlier ones need freeing; entries after i
          // are left untouched.
          for (gint j = 0; j < i; j++)
            {
              g_free (data[j]);
              data[j] = nullptr;
            }
          return FALSE;
        }
    }
  return TRUE;
}

// Integers go out big-endian, converted in small batches.
template <typename T, typename Swap>
static gboolean wire_write_ints (GIOChannel *channel, const T *data, gint count, Swap swap)
{
  T batch[256];
  // Converting into a batch leaves the caller's values unchanged. A count of 600 is written as
  // 256, 256 and 88 values, and a count of 0 or less writes nothing.
  for (gint done = 0; done < count;)
    {
      gint n = std::min<gint> (count - done, G_N_ELEMENTS (batch));
      for (gint i = 0; i < n; i++)
        batch[i] = swap (data[done + i]);
      if (!wire_write (channel, reinterpret_cast<const guint8 *> (batch), gulong (n) * sizeof (T)))
        return FALSE;
      done += n;
    }
  return TRUE;
}

gboolean wire_write_int32 (GIOChannel *channel, const guint32 *data, gint count)
{
  return wire_write_ints (channel, data, count, [] (guint32 v) { return g_htonl (v); });
}

gboolean wire_write_int16 (GIOChannel *channel, const guint16 *data, gint count)
{
  return wire_write_ints (channel, data, count,
                          [] (guint16 v) { return static_cast<guint16> (g_htons (v)); });
}

gboolean wire_write_int8 (GIOChannel *channel, const guint8 *data, gint count)
{
  if (count <= 0)
    return TRUE;
  return wire_write (channel, data, gulong (count));
}

gboolean wire_write_double (GIOChannel *channel, const gdouble *data, gint count)
{
  for (gint i = 0; i < count; i++)
    {
      char text[128];
      // Formatting with the C locale's decimal point lets the text be parsed under any locale. It
      // travels as a string, so wire_read_double finds a length, the text and its NUL.
      g_ascii_formatd (text, sizeof text, "%0.50e", data[i]);
      gchar *t = text;
      if (!wire_write_string (channel, &t, 1))
        return FALSE;
    }
  return TRUE;
}

gboolean wire_write_string (GIOChannel *channel, gchar *const *data, gint count)
{
  for (gint i = 0; i < count; i++)
    {
      gsize size = data[i] ? std::strlen (data[i]) + 1 : 0;
      // The reader takes the length as a signed 32-bit number, so a larger size would arrive as
      // negative or cut short.
      if (size > gsize (G_MAXINT32))
        {
          g_warning ("wire_write: error");
          wire_error_val = TRUE;
          return FALSE;
        }
      guint32 len = static_cast<guint32> (size);
      if (!wire_write_int32 (channel, &len, 1))
        return FALSE;
      if (len > 0 && !wire_write (channel, reinterpret_cast<const guint8 *> (data[i]), len))
        return FALSE;
    }
  return TRUE;
}
