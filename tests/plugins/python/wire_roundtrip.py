#!/usr/bin/env python3
"""Second reading of the wire protocol, for the editor's codec tests.

    wire_roundtrip.py emit FD          writes every fixture message to FD
    wire_roundtrip.py check IN OUT     reads the fixtures from IN, compares each
                                       with its own, writes it back encoded to OUT
    wire_roundtrip.py seeds DIR        writes each fixture into its own file

The fixtures are the same messages, in the same order, as the editor's test
builds on its side.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vesk_wire as w  # noqa: E402


def p(t, v=None):
    return w.Param(t, v)


def every_type():
    return [
        p(w.INT32, 3), p(w.INT16, -2), p(w.INT8, -5),
        p(w.FLOAT, 0.5), p(w.FLOAT, -1234.5678e100), p(w.FLOAT, 1e-300),
        p(w.STRING, "h\u00e9llo"), p(w.STRING, None), p(w.STRING, ""),
        p(w.INT32, 3), p(w.INT32ARRAY, [1, -1, 2147483647]),
        p(w.INT32, 2), p(w.INT16ARRAY, [-32768, 32767]),
        p(w.INT32, 4), p(w.INT8ARRAY, bytes([0, 127, 128, 255])),
        p(w.INT32, 0), p(w.INT8ARRAY, b""),
        p(w.INT32, 3), p(w.FLOATARRAY, [3.25, -0.0, 6.02214076e23]),
        p(w.INT32, 3), p(w.STRINGARRAY, ["a", None, ""]),
        p(w.COLOR, (255, 128, 0)),
        p(w.REGION),
    ] + [p(t, t * 100 - 1) for t in range(w.DISPLAY, w.PATH + 1)] + [
        p(w.PARASITE, w.Parasite("vesk-comment", 1, b"hi\0x")),
        p(w.PARASITE, w.Parasite(None)),
        p(w.PARASITE, w.Parasite("empty", 0x8000, b"")),
        p(w.STATUS, w.SUCCESS),
        p(w.END),
        p(99),
    ]


FIXTURES = [
    ("quit", w.Message(w.QUIT)),
    ("config", w.Message(w.CONFIG, w.Config(3, 64, 64, -1, 2.2, 1, (6, 7, 4), 5))),
    ("tile_req", w.Message(w.TILE_REQ, w.TileReq(7, 12, 1))),
    ("tile_req_put", w.Message(w.TILE_REQ, w.TileReq(-1, 0, 0))),
    ("tile_ack", w.Message(w.TILE_ACK)),
    ("tile_data", w.Message(w.TILE_DATA, w.TileData(
        7, 3, 0, 3, 2, 2, 0, bytes((i * 21) & 0xff for i in range(12))))),
    ("tile_data_announce", w.Message(w.TILE_DATA, w.TileData(-1, 0, 0, 0, 0, 0, 0))),
    ("tile_data_shm", w.Message(w.TILE_DATA, w.TileData(5, 1, 1, 4, 64, 64, 1))),
    ("proc_run_empty", w.Message(w.PROC_RUN, w.ProcRun("foo"))),
    ("proc_run_every_type", w.Message(w.PROC_RUN, w.ProcRun("vesk_every_type", every_type()))),
    ("proc_return", w.Message(w.PROC_RETURN, w.ProcRun(
        "vesk_every_type", [p(w.STATUS, w.SUCCESS), p(w.INT32, 1), p(w.STRINGARRAY, ["only"])]))),
    ("temp_proc_run", w.Message(w.TEMP_PROC_RUN, w.ProcRun(
        "temp_plugin_number_0", [p(w.INT32, 0), p(w.IMAGE, 1), p(w.DRAWABLE, 2)]))),
    ("temp_proc_return", w.Message(w.TEMP_PROC_RETURN, w.ProcRun(
        "temp_plugin_number_0", [p(w.STATUS, w.EXECUTION_ERROR)]))),
    ("proc_install", w.Message(w.PROC_INSTALL, w.ProcInstall(
        "plug_in_test", "Tests", "Help\ntext", "A. Author", "A. Author", "2024",
        "<Image>/Filters/Test", "RGB*, GRAY*", w.PLUGIN,
        [w.ParamDef(w.INT32, "run_mode", "Interactive, non-interactive"),
         w.ParamDef(w.IMAGE, "image", "Input image"),
         w.ParamDef(w.DRAWABLE, "drawable", "Input drawable")],
        [w.ParamDef(w.STRING, "result", None)]))),
    ("proc_install_bare", w.Message(w.PROC_INSTALL, w.ProcInstall(
        "extension_bare", None, None, None, None, None, None, None, w.EXTENSION))),
    ("proc_uninstall", w.Message(w.PROC_UNINSTALL, w.ProcUninstall("temp_plugin_number_0"))),
    ("extension_ack", w.Message(w.EXTENSION_ACK)),
    ("type_12", w.Message(w.TYPE_12)),
]


def same(a, b):
    # -0.0 == 0.0 in Python; the sign is part of the bytes, so compare those too.
    return a == b and w.encode(a) == w.encode(b)


def emit(fd):
    wire = w.Wire(-1, fd)
    for _, msg in FIXTURES:
        wire.send(msg)
    return 0


def check(in_fd, out_fd):
    wire = w.Wire(in_fd, out_fd)
    status = 0
    for name, expected in FIXTURES:
        try:
            got = wire.recv()
        except w.WireError as e:
            print("%s: %s" % (name, e), file=sys.stderr)
            return 1
        if not same(got, expected):
            print("%s: decoded %r\n  expected %r" % (name, got, expected), file=sys.stderr)
            status = 1
        wire.send(got)
    return status


def seeds(folder):
    os.makedirs(folder, exist_ok=True)
    for name, msg in FIXTURES:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(w.encode(msg))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "emit":
        return emit(int(argv[2]))
    if len(argv) == 4 and argv[1] == "check":
        return check(int(argv[2]), int(argv[3]))
    if len(argv) == 3 and argv[1] == "seeds":
        return seeds(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
