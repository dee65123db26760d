"""The editor's plug-in wire protocol, for plug-in programs written in Python.

A message is a big-endian uint32 type followed by its body.  Integers are
big-endian; a double travels as a string holding its "%0.50e" text; a string
is an int32 length that counts the terminating NUL, then the bytes with the
NUL, and a missing string is the length 0 alone.

Texts are Python str (bytes that are not UTF-8 survive through
surrogateescape); a missing text is None.  Parameters are Param(type, value)
with these values:

    INT32, INT16, INT8, the IDs, STATUS   int
    FLOAT                                 float
    STRING                                str or None
    INT32ARRAY, INT16ARRAY, FLOATARRAY    list of numbers
    INT8ARRAY                             bytes
    STRINGARRAY                           list of str or None
    COLOR                                 (red, green, blue)
    PARASITE                              Parasite
    REGION, END and unknown types         None (nothing on the wire)

An array carries no length of its own: the INT32 parameter just before it
holds the number of elements.

    wire = Wire(read_fd, write_fd)
    msg = wire.recv()
    wire.send(Message(PROC_RETURN, ProcRun(name, [Param(STATUS, SUCCESS)])))
"""

import os
import struct
from dataclasses import dataclass, field
from typing import List, Optional

# Message types.
QUIT = 0
CONFIG = 1
TILE_REQ = 2
TILE_ACK = 3
TILE_DATA = 4
PROC_RUN = 5
PROC_RETURN = 6
TEMP_PROC_RUN = 7
TEMP_PROC_RETURN = 8
PROC_INSTALL = 9
PROC_UNINSTALL = 10
EXTENSION_ACK = 11
TYPE_12 = 12

# Parameter types.
INT32 = 0
INT16 = 1
INT8 = 2
FLOAT = 3
STRING = 4
INT32ARRAY = 5
INT16ARRAY = 6
INT8ARRAY = 7
FLOATARRAY = 8
STRINGARRAY = 9
COLOR = 10
REGION = 11
DISPLAY = 12
IMAGE = 13
LAYER = 14
CHANNEL = 15
DRAWABLE = 16
SELECTION = 17
BOUNDARY = 18
PATH = 19
PARASITE = 20
STATUS = 21
END = 22

# Procedure kinds and statuses.
INTERNAL, PLUGIN, EXTENSION, TEMPORARY = 0, 1, 2, 3
EXECUTION_ERROR, CALLING_ERROR, PASS_THROUGH, SUCCESS = 0, 1, 2, 3

# Run modes of the first argument of a plug-in procedure.
RUN_INTERACTIVE, RUN_NONINTERACTIVE, RUN_WITH_LAST_VALS = 0, 1, 2

_INT32_VALUED = {INT32, DISPLAY, IMAGE, LAYER, CHANNEL, DRAWABLE, SELECTION,
                 BOUNDARY, PATH, STATUS}
_ARRAYS = {INT32ARRAY, INT16ARRAY, INT8ARRAY, FLOATARRAY, STRINGARRAY}

# Most a peer may make this side read in one go.
MAX_STRING = 16 << 20
MAX_COUNT = 1 << 24


class WireError(Exception):
    """The bytes are not a message of the protocol, or the peer went away."""


@dataclass
class Parasite:
    name: Optional[str]
    flags: int = 0
    data: bytes = b""


@dataclass
class Param:
    type: int
    value: object = None


@dataclass
class ParamDef:
    type: int
    name: Optional[str]
    description: Optional[str]


@dataclass
class Config:
    version: int
    tile_width: int
    tile_height: int
    shm_id: int
    gamma: float
    install_cmap: int
    color_cube: tuple   # three values; a fourth never travels
    display_id: int


@dataclass
class TileReq:
    drawable_id: int
    tile_num: int
    shadow: int


@dataclass
class TileData:
    drawable_id: int
    tile_num: int
    shadow: int
    bpp: int
    width: int
    height: int
    use_shm: int
    data: Optional[bytes] = None   # bpp*width*height bytes when use_shm is 0


@dataclass
class ProcRun:
    """Body of PROC_RUN, PROC_RETURN, TEMP_PROC_RUN and TEMP_PROC_RETURN."""
    name: Optional[str]
    params: List[Param] = field(default_factory=list)


@dataclass
class ProcInstall:
    name: Optional[str]
    blurb: Optional[str]
    help: Optional[str]
    author: Optional[str]
    copyright: Optional[str]
    date: Optional[str]
    menu_path: Optional[str]
    image_types: Optional[str]
    type: int
    params: List[ParamDef] = field(default_factory=list)
    return_vals: List[ParamDef] = field(default_factory=list)


@dataclass
class ProcUninstall:
    name: Optional[str]


@dataclass
class Message:
    type: int
    body: object = None


# Encoding ------------------------------------------------------------------

class _Out:
    def __init__(self):
        self.parts = []

    def i32(self, value):
        self.parts.append(struct.pack(">i", value))

    def i16(self, value):
        self.parts.append(struct.pack(">h", value))

    def i8(self, value):
        self.parts.append(struct.pack(">b", value))

    def u8(self, value):
        self.parts.append(struct.pack(">B", value))

    def raw(self, data):
        self.parts.append(bytes(data))

    def text(self, value):
        if value is None:
            self.i32(0)
            return
        data = value.encode("utf-8", "surrogateescape") + b"\0"
        self.i32(len(data))
        self.raw(data)

    def number(self, value):
        self.text("%0.50e" % value)

    def bytes(self):
        return b"".join(self.parts)


def _array_length(params, index, array):
    if index == 0 or params[index - 1].type != INT32:
        raise WireError("array parameter %d does not follow an INT32" % index)
    if params[index - 1].value != len(array):
        raise WireError("array parameter %d has %d elements, the INT32 before it says %d"
                        % (index, len(array), params[index - 1].value))


def _put_params(out, params):
    out.i32(len(params))
    for index, param in enumerate(params):
        t, v = param.type, param.value
        out.i32(t)
        if t in _INT32_VALUED:
            out.i32(v)
        elif t == INT16:
            out.i16(v)
        elif t == INT8:
            out.i8(v)
        elif t == FLOAT:
            out.number(v)
        elif t == STRING:
            out.text(v)
        elif t in _ARRAYS:
            _array_length(params, index, v)
            if t == INT32ARRAY:
                for x in v:
                    out.i32(x)
            elif t == INT16ARRAY:
                for x in v:
                    out.i16(x)
            elif t == INT8ARRAY:
                out.raw(v)
            elif t == FLOATARRAY:
                for x in v:
                    out.number(x)
            else:
                for x in v:
                    out.text(x)
        elif t == COLOR:
            for c in v:
                out.u8(c)
        elif t == PARASITE:
            out.text(v.name)
            if v.name is not None:
                out.i32(v.flags)
                out.i32(len(v.data))
                out.raw(v.data)
        # REGION, END and unknown types carry nothing.


def _put_defs(out, defs):
    for d in defs:
        out.i32(d.type)
        out.text(d.name)
        out.text(d.description)


def encode(msg):
    """The bytes of one message, its type first."""
    out = _Out()
    out.i32(msg.type)
    body = msg.body
    if msg.type == CONFIG:
        for v in (body.version, body.tile_width, body.tile_height, body.shm_id):
            out.i32(v)
        out.number(body.gamma)
        out.i8(body.install_cmap)
        for c in body.color_cube[:3]:
            out.u8(c)
        out.i32(body.display_id)
    elif msg.type == TILE_REQ:
        for v in (body.drawable_id, body.tile_num, body.shadow):
            out.i32(v)
    elif msg.type == TILE_DATA:
        for v in (body.drawable_id, body.tile_num, body.shadow, body.bpp,
                  body.width, body.height, body.use_shm):
            out.i32(v)
        if body.use_shm == 0:
            data = body.data or b""
            if len(data) != body.bpp * body.width * body.height:
                raise WireError("tile data of %d bytes for %d×%d pixels of %d bytes"
                                % (len(data), body.width, body.height, body.bpp))
            out.raw(data)
    elif msg.type in (PROC_RUN, PROC_RETURN, TEMP_PROC_RUN, TEMP_PROC_RETURN):
        out.text(body.name)
        _put_params(out, body.params)
    elif msg.type == PROC_INSTALL:
        for s in (body.name, body.blurb, body.help, body.author, body.copyright,
                  body.date, body.menu_path, body.image_types):
            out.text(s)
        out.i32(body.type)
        out.i32(len(body.params))
        out.i32(len(body.return_vals))
        _put_defs(out, body.params)
        _put_defs(out, body.return_vals)
    elif msg.type == PROC_UNINSTALL:
        out.text(body.name)
    elif msg.type not in (QUIT, TILE_ACK, EXTENSION_ACK, TYPE_12):
        raise WireError("no message type %d" % msg.type)
    return out.bytes()


# Decoding ------------------------------------------------------------------

class _In:
    """Pulls values from read(n), which answers exactly n bytes or raises."""

    def __init__(self, read):
        self.read = read

    def _unpack(self, fmt, size):
        return struct.unpack(fmt, self.read(size))[0]

    def i32(self):
        return self._unpack(">i", 4)

    def u32(self):
        return self._unpack(">I", 4)

    def i16(self):
        return self._unpack(">h", 2)

    def i8(self):
        return self._unpack(">b", 1)

    def u8(self):
        return self._unpack(">B", 1)

    def count(self, limit=MAX_COUNT):
        n = self.i32()
        if n < 0 or n > limit:
            raise WireError("count %d out of range" % n)
        return n

    def text(self):
        n = self.i32()
        if n < 0 or n > MAX_STRING:
            raise WireError("string length %d out of range" % n)
        if n == 0:
            return None
        data = self.read(n)
        return data[:-1].decode("utf-8", "surrogateescape")

    def number(self):
        text = self.text()
        if text is None:
            raise WireError("a number without text")
        try:
            return float(text)
        except ValueError:
            raise WireError("not a number: %r" % text) from None


def _get_params(inp):
    params = []
    for index in range(inp.count()):
        t = inp.i32()
        if t in _INT32_VALUED:
            v = inp.i32()
        elif t == INT16:
            v = inp.i16()
        elif t == INT8:
            v = inp.i8()
        elif t == FLOAT:
            v = inp.number()
        elif t == STRING:
            v = inp.text()
        elif t in _ARRAYS:
            if index == 0 or params[-1].type != INT32:
                raise WireError("array parameter %d does not follow an INT32" % index)
            n = params[-1].value
            if n < 0 or n > MAX_COUNT:
                raise WireError("array length %d out of range" % n)
            if t == INT32ARRAY:
                v = [inp.i32() for _ in range(n)]
            elif t == INT16ARRAY:
                v = [inp.i16() for _ in range(n)]
            elif t == INT8ARRAY:
                v = inp.read(n)
            elif t == FLOATARRAY:
                v = [inp.number() for _ in range(n)]
            else:
                v = [inp.text() for _ in range(n)]
        elif t == COLOR:
            v = (inp.u8(), inp.u8(), inp.u8())
        elif t == PARASITE:
            name = inp.text()
            if name is None:
                v = Parasite(None)
            else:
                flags = inp.i32()
                size = inp.count(MAX_STRING)
                v = Parasite(name, flags, inp.read(size))
        else:
            v = None
        params.append(Param(t, v))
    return params


def _get_defs(inp, n):
    return [ParamDef(inp.i32(), inp.text(), inp.text()) for _ in range(n)]


def read_message(read):
    """One message from read(n), a function answering exactly n bytes."""
    inp = _In(read)
    kind = inp.u32()
    if kind == CONFIG:
        head = [inp.i32() for _ in range(4)]
        gamma = inp.number()
        install_cmap = inp.i8()
        cube = (inp.u8(), inp.u8(), inp.u8())
        body = Config(*head, gamma, install_cmap, cube, inp.i32())
    elif kind == TILE_REQ:
        body = TileReq(inp.i32(), inp.i32(), inp.i32())
    elif kind == TILE_DATA:
        body = TileData(*[inp.i32() for _ in range(7)])
        if body.use_shm == 0:
            if not (0 <= body.bpp <= 4 and 0 <= body.width <= 64 and 0 <= body.height <= 64):
                raise WireError("tile of %d×%d pixels of %d bytes"
                                % (body.width, body.height, body.bpp))
            size = body.bpp * body.width * body.height
            body.data = inp.read(size) if size else None
    elif kind in (PROC_RUN, PROC_RETURN, TEMP_PROC_RUN, TEMP_PROC_RETURN):
        body = ProcRun(inp.text(), _get_params(inp))
    elif kind == PROC_INSTALL:
        texts = [inp.text() for _ in range(8)]
        proc_type = inp.i32()
        nparams = inp.count()
        nreturn = inp.count()
        body = ProcInstall(*texts, proc_type, _get_defs(inp, nparams), _get_defs(inp, nreturn))
    elif kind == PROC_UNINSTALL:
        body = ProcUninstall(inp.text())
    elif kind in (QUIT, TILE_ACK, EXTENSION_ACK, TYPE_12):
        body = None
    else:
        raise WireError("no message type %d" % kind)
    return Message(kind, body)


def decode(data):
    """The first message in data and the number of bytes it took."""
    pos = 0

    def read(n):
        nonlocal pos
        if len(data) - pos < n:
            raise WireError("message cut short")
        chunk = data[pos:pos + n]
        pos += n
        return bytes(chunk)

    msg = read_message(read)
    return msg, pos


class Wire:
    """Messages over a pipe pair: the plug-in's side of the editor's pipes."""

    def __init__(self, read_fd, write_fd):
        self.read_fd = read_fd
        self.write_fd = write_fd

    def _read_exact(self, n):
        parts = []
        while n > 0:
            chunk = os.read(self.read_fd, min(n, 1 << 16))
            if not chunk:
                raise WireError("unexpected end of the pipe")
            parts.append(chunk)
            n -= len(chunk)
        return b"".join(parts)

    def recv(self):
        return read_message(self._read_exact)

    def send_bytes(self, data):
        view = memoryview(data)
        while view:
            written = os.write(self.write_fd, view)
            view = view[written:]

    def send(self, msg):
        self.send_bytes(encode(msg))
