// The plug-in message decoder on arbitrary bytes: every message either
// decodes or fails cleanly, and whatever decodes encodes to bytes that
// decode to the same message.

#include "procedures/proto.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The codec's callbacks take no user pointer, so the read position and the output buffer live
// here. The GIOChannel passed along is null and is not used.
const uint8_t *input;
size_t input_size;
size_t input_pos;
std::string output;

gboolean read_input (GIOChannel *, guint8 *buf, gulong count)
{
  // input_pos never exceeds input_size, so the subtraction cannot wrap, while adding count to the
  // position could. With 10 bytes, position 7 and count 4, 3 is too few: it fails and consumes
  // nothing.
  if (input_size - input_pos < count)
    return FALSE;
  std::memcpy (buf, input + input_pos, count);
  input_pos += count;
  return TRUE;
}

gboolean write_output (GIOChannel *, const guint8 *buf, gulong count)
{
  output.append (reinterpret_cast<const char *> (buf), count);
  return TRUE;
}

void quiet (const gchar *, GLogLevelFlags, const gchar *, gpointer)
{
}

// Returns a copy, so an earlier result survives the next call, which clears the shared buffer.
std::string encode (WireMessage *msg)
{
  output.clear ();
  if (!wire_write_msg (nullptr, msg))
    std::abort ();
  return output;
}

// Decodes bytes that this codec wrote: must succeed and use them all.
void decode_own (const std::string &bytes, WireMessage *msg)
{
  // The outer message stream is still being read, so its position is saved and put back
  // afterwards.
  const uint8_t *saved = input;
  size_t saved_size = input_size, saved_pos = input_pos;
  input = reinterpret_cast<const uint8_t *> (bytes.data ());
  input_size = bytes.size ();
  input_pos = 0;
  if (!wire_read_msg (nullptr, msg) || input_pos != input_size)
    std::abort ();
  input = saved;
  input_size = saved_size;
  input_pos = saved_pos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready)
    {
      proto_init ();
      wire_set_reader (read_input);
      wire_set_writer (write_output);
      g_log_set_default_handler (quiet, nullptr);
      ready = true;
    }
  if (size > (1u << 20))
    return 0;

  input = data;
  input_size = size;
  input_pos = 0;
  wire_clear_error ();

  for (int messages = 0; messages < 64; messages++)
    {
      WireMessage msg;
      if (!wire_read_msg (nullptr, &msg))
        break;

      std::string first = encode (&msg);
      WireMessage again;
      decode_own (first, &again);
      // Comparing encodings avoids comparing messages field by field.
      if (again.type != msg.type || encode (&again) != first)
        std::abort ();
      wire_destroy (&again);
      wire_destroy (&msg);
    }
  wire_clear_error ();
  return 0;
}
