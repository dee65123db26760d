#pragma once

// Messages to and from memory, and one fixture message of every kind (the
// Python peer builds the same set on its own).

#include "procedures/proto.h"

#include <string>
#include <vector>

namespace wire_test {

// Routes the wire layer through memory while it lives.
class MemoryWire
{
public:
  MemoryWire ();
  ~MemoryWire ();
  MemoryWire (const MemoryWire &) = delete;
  MemoryWire &operator= (const MemoryWire &) = delete;

  // The bytes of one message as the editor writes it (the writer is left
  // pointing at memory).
  std::string encode (WireMessage *msg);
  // Reads one message from the front of bytes; consumed tells how many
  // bytes it took.  The error flag is cleared first (the reader is left
  // pointing at memory).
  bool decode (const std::string &bytes, WireMessage *msg, size_t *consumed = nullptr);

  std::string written;
  std::string input;
  size_t pos = 0;
  int flushes = 0;
};

struct Fixture
{
  std::string name;
  WireMessage msg;
};

// Every message type, with parameters of every type; free with free_fixtures.
std::vector<Fixture> make_fixtures ();
void free_fixtures (std::vector<Fixture> &fixtures);

std::string hex (const std::string &bytes);

} // namespace wire_test
