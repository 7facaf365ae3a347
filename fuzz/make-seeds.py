#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small, well-formed input (or a near miss) that takes the fuzzer straight to the
interesting branches: accepted and refused property lists, legacy descriptions at their size
limits, saved-state blobs of each field length, tile requests inside, across and outside the
image. Run it again after changing a format; it rewrites the seeds it owns and leaves others.
"""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))


def fourcc(code: str) -> bytes:
    # Stored as a 32-bit little-endian number whose value is the characters read big-endian.
    return struct.pack("<I", struct.unpack(">I", code.encode("latin-1"))[0])


def prop(key: str, data: bytes, length=None, vendor="8BIM") -> bytes:
    announced = len(data) if length is None else length
    return fourcc(vendor) + fourcc(key) + struct.pack("<ii", 0, announced) + data + b"\0" * (-len(data) % 4)


def pipl(props, version=0, count=None) -> bytes:
    n = len(props) if count is None else count
    return struct.pack("<hii", 1, version, n) + b"".join(props)


def name(text: bytes, lenbyte=None) -> bytes:
    return prop("name", bytes([len(text) if lenbyte is None else lenbyte]) + text)


KIND = prop("kind", fourcc("8BFM"))
VERS = prop("vers", struct.pack("<hh", 0, 4))
ENTRY = prop("wx86", b"PluginMain\0")

PIPL_SEEDS = {
    "accepted": pipl([KIND, VERS, name(b"Invert"), prop("catg", b"\x06Colour"), ENTRY]),
    "no-properties": pipl([]),
    "default-entry": pipl([KIND, name(b"Plain")]),
    "host-refuses": pipl([KIND, prop("host", fourcc("POOM")), name(b"X"), ENTRY]),
    "host-any": pipl([KIND, prop("host", fourcc("8BIM")), name(b"X"), ENTRY]),
    "version-5": pipl([prop("vers", struct.pack("<hh", 0, 5)), name(b"X")]),
    "minor-negative": pipl([prop("vers", struct.pack("<hh", -1, 4))]),
    "other-kind": pipl([prop("kind", fourcc("8BIF")), name(b"X")]),
    "list-version-1": pipl([KIND], version=1),
    "two-names": pipl([name(b"First"), name(b"Second"), ENTRY]),
    "name-with-zero": pipl([name(b"ab\0cd")]),
    "count-too-large": pipl([KIND, name(b"X")], count=1000),
    "count-negative": pipl([KIND], count=-1),
    "length-past-end": pipl([prop("prty", b"\0\0\0\1", length=0x7FFFFFF0)]),
    "length-negative": pipl([prop("prty", b"\0\0\0\1", length=-8), KIND]),
    "lenbyte-past-end": pipl([name(b"ab", lenbyte=200)]),
    "wx86-unterminated": pipl([KIND, prop("wx86", b"Main")]),  # four bytes, no zero among them
    "truncated-header": pipl([KIND])[:7],
    "truncated-property": pipl([KIND, name(b"Cut")])[:30],
    "name-255": pipl([name(b"n" * 255), ENTRY]),
}

def pimi(text: bytes, code=b"    ", terminated=True, truncate=None) -> bytes:
    if not terminated:
        return b"\0\0" + text
    out = b"\0\0" + text + b"\0" + b"\0" * 11 + code
    return out if truncate is None else out[:truncate]


PIMI_SEEDS = {
    "accepted": pimi(b"Old Filter"),
    "empty-name": pimi(b""),
    "other-code": pimi(b"Old Filter", code=b"abcd"),
    "unterminated": pimi(b"No End", terminated=False),
    "short-by-one": pimi(b"Short", truncate=18 + 5 - 1),
    "exact-size": pimi(b"Exact", truncate=18 + 5),
    "only-header": b"\0\0",
    "empty": b"",
    "long-name": pimi(b"L" * 400),
}


def blob(params: bytes, path: bytes, filter_name: bytes, saved_id=0, total=None,
         plen=None, mlen=None, nlen=None) -> bytes:
    P = len(params) if plen is None else plen
    M = len(path) if mlen is None else mlen
    N = len(filter_name) if nlen is None else nlen
    size = 20 + len(params) + len(path) + len(filter_name) if total is None else total
    return (struct.pack("<ii", size, P) + params + struct.pack("<i", M) + path +
            struct.pack("<i", N) + filter_name + struct.pack("<i", saved_id))


def item(key: str, kind: int, payload: bytes) -> bytes:
    return struct.pack("<I", struct.unpack(">I", key.encode("latin-1"))[0]) + bytes([kind]) + payload


def descriptor(items) -> bytes:
    return struct.pack("<I", len(items)) + b"".join(items)


def counted(data: bytes) -> bytes:
    return struct.pack("<I", len(data)) + data


# One value of each kind that Filter Foundry and the fixtures write, and a nested object.
INNER = descriptor([item("txt1", 5, counted(b"inner")), item("int1", 1, struct.pack("<i", -7))])
DESCRIPTOR = descriptor([
    item("xprR", 5, counted(b"255-r")), item("cTl0", 1, struct.pack("<i", 42)),
    item("flt1", 2, struct.pack("<d", 0.5)), item("unt1", 3, struct.pack("<Id", 0x23506E74, 72.0)),
    item("bool", 4, b"\x01"), item("alis", 6, counted(b"\0\1\2")),
    item("enum", 7, struct.pack("<II", 1, 2)), item("clss", 8, struct.pack("<I", 3)),
    item("objc", 9, struct.pack("<I", 4) + counted(INNER)), item("cnt1", 10, struct.pack("<I", 9)),
    item("str1", 11, counted(b"pascal")), item("refr", 12, counted(bytes(276))),
])


def extended(base: bytes, body: bytes, tag=b"fhxt", version=1, length=None) -> bytes:
    D = len(body) if length is None else length
    tail = tag + struct.pack("<ii", version, D) + body
    return struct.pack("<i", len(base) + len(tail)) + base[4:] + tail


PATH = b"C:\\filters\\invert.8bf\0"
BLOB_SEEDS = {
    "saved-100": blob(bytes(range(100)), PATH, b"Invert\0", saved_id=3),
    "saved-50": blob(bytes(50), PATH, b"Invert\0"),
    "empty-parameters": blob(b"", b"\0", b"x\0"),
    "name-256": blob(bytes(100), PATH, b"n" * 255 + b"\0"),
    "name-257": blob(bytes(100), PATH, b"n" * 256 + b"\0"),
    "name-unterminated": blob(bytes(4), PATH, b"abcd"),
    "negative-parameters": blob(bytes(8), PATH, b"x\0", plen=-4),
    "negative-path": blob(bytes(8), PATH, b"x\0", mlen=-1),
    "negative-name": blob(bytes(8), PATH, b"x\0", nlen=-2),
    "name-past-end": blob(bytes(8), PATH, b"x\0", nlen=0x7FFFFFFF),
    "parameters-past-total": blob(bytes(8), PATH, b"x\0", plen=0x7FFFFFF8),
    "total-too-small": blob(bytes(8), PATH, b"x\0", total=12),
    "total-negative": blob(bytes(8), PATH, b"x\0", total=-1),
    "truncated": blob(bytes(100), PATH, b"Invert\0")[:60],
    "header-only": struct.pack("<i", 4),
    "descriptor": extended(blob(bytes(16), PATH, b"Filter Foundry...\0"), DESCRIPTOR),
    "descriptor-empty": extended(blob(b"", b"\0", b"x\0"), descriptor([])),
    "extension-version-2": extended(blob(b"", b"\0", b"x\0"), descriptor([]), version=2),
    "extension-length-past-end": extended(blob(b"", b"\0", b"x\0"), descriptor([]), length=99),
}


def write(target: str, seeds: dict):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for stem, data in seeds.items():
        with open(os.path.join(folder, stem), "wb") as f:
            f.write(data)


def main():
    write("pipl", PIPL_SEEDS)
    write("pimi", PIMI_SEEDS)
    write("blob", BLOB_SEEDS)
    write("descriptor", {"every-kind": DESCRIPTOR, "inner": INNER, "empty": descriptor([]),
                         "count-too-large": struct.pack("<I", 1000) + INNER[4:]})
    try:
        import tile_seeds  # the tile requests' own encoding lives beside the target
    except ImportError:
        tile_seeds = None
    if tile_seeds is not None:
        write("tiles", tile_seeds.SEEDS)
    import channel_port_seeds  # channel-port requests and sampled tiles
    write("channel_ports", channel_port_seeds.SEEDS)
    import module_seeds  # module files, built from the seeds above
    write("module", module_seeds.seeds())
    write("cache", module_seeds.cache_seeds())
    import image_seeds  # the tool's image readers
    write("image_reader", image_seeds.seeds())
    folder = os.path.join(here, "regressions", "image_reader")
    os.makedirs(folder, exist_ok=True)
    for stem, data in image_seeds.regressions().items():
        with open(os.path.join(folder, stem), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.path.insert(0, here)
    sys.exit(main())
