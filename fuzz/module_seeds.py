"""Seeds of the module target: small module files (PE32+ and PE32) with an export table and a
resource tree holding a property list and a legacy description, and a few near misses. The
layout is fixed: headers in 0x200 bytes, one section at address 0x1000, file offset 0x200.
"""
import importlib
import struct

SECTION_RVA = 0x1000
SECTION_RAW = 0x200


def export_table(names, module=b"seed.8bf", forwards=None):
    forwards = forwards or {}
    items = sorted(names + list(forwards))
    n = len(items)
    functions = SECTION_RVA + 40
    name_ptrs = functions + 4 * n
    ordinals = name_ptrs + 4 * n
    cursor = ordinals + 2 * n
    own = cursor
    cursor += len(module) + 1
    name_rvas = []
    for item in items:
        name_rvas.append(cursor)
        cursor += len(item) + 1
    addresses, tail = [], b""
    for item in items:
        if item in forwards:
            addresses.append(cursor + len(tail))
            tail += forwards[item] + b"\0"
        else:
            addresses.append(SECTION_RVA + 0x800)  # inside the section, past the tables
    out = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, own, 1, n, n, functions, name_ptrs, ordinals)
    out += b"".join(struct.pack("<I", a) for a in addresses)
    out += b"".join(struct.pack("<I", r) for r in name_rvas)
    out += b"".join(struct.pack("<H", i) for i in range(n))
    out += module + b"\0" + b"".join(i + b"\0" for i in items) + tail
    return out


def resource_tree(resources, base):
    """resources: [(type text, name (int or bytes), data)], one language each; base: the
    tree's address. Types and names are given in the order the tree lists them."""
    types = []
    for rtype, name, data in resources:
        if not types or types[-1][0] != rtype:
            types.append((rtype, []))
        types[-1][1].append((name, data))
    dirs = 16 + 8 * len(types) + sum(16 + 8 * len(names) for _, names in types)
    dirs += sum(16 + 8 for _, names in types for _ in names)
    leaves = dirs
    texts = leaves + 16 * len(resources)
    text_bytes = b""

    def text_id(t):
        nonlocal text_bytes
        at = texts + len(text_bytes)
        text_bytes += struct.pack("<H", len(t)) + t.decode("latin-1").encode("utf-16-le")
        return 0x80000000 | at

    def header(named, numbered):
        return struct.pack("<IIHHHH", 0, 0, 4, 0, named, numbered)

    root = header(len(types), 0)
    level2, level3, leaf_bytes, data_bytes = b"", b"", b"", b""
    next_dir = 16 + 8 * len(types)
    type_dirs = []
    for rtype, names in types:
        root += struct.pack("<II", text_id(rtype), 0x80000000 | next_dir)
        type_dirs.append(next_dir)
        next_dir += 16 + 8 * len(names)
    leaf_index = 0
    pending = []
    for rtype, names in types:
        named = sum(1 for n, _ in names if isinstance(n, bytes))
        level2 += header(named, len(names) - named)
        for name, data in names:
            ident = text_id(name) if isinstance(name, bytes) else name
            level2 += struct.pack("<II", ident, 0x80000000 | next_dir)
            next_dir += 16 + 8
            pending.append(data)
    data_at = (texts + 0x100 + 7) // 8 * 8  # room for the id texts
    for data in pending:
        level3 += header(0, 1) + struct.pack("<II", 0, leaves + 16 * leaf_index)
        leaf_bytes += struct.pack("<IIII", base + data_at + len(data_bytes), len(data), 0, 0)
        data_bytes += data + b"\0" * (-len(data) % 8)
        leaf_index += 1
    out = root + level2 + level3 + leaf_bytes + text_bytes
    assert len(out) <= data_at
    return out + b"\0" * (data_at - len(out)) + data_bytes


def module(resources, exports, machine=0x8664, pe64=True, forwards=None):
    exp = export_table(exports, forwards=forwards)
    exp_size = len(exp)
    res_at = (exp_size + 0x0F) // 0x10 * 0x10 + 0x10
    res = resource_tree(resources, SECTION_RVA + res_at)
    body = exp + b"\0" * (res_at - exp_size) + res
    body += b"\0" * (-len(body) % 0x200)
    if len(body) < 0x900:
        body += b"\0" * (0x900 - len(body))  # the code address lies inside the section
    optional_size = 240 if pe64 else 224
    mz = b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40)
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, optional_size, 0x2022)
    opt = bytearray(optional_size)
    struct.pack_into("<H", opt, 0, 0x20B if pe64 else 0x10B)
    struct.pack_into("<II", opt, 0x20, 0x1000, 0x200)
    struct.pack_into("<II", opt, 0x38, SECTION_RVA + len(body), 0x200)
    dirs_at = 0x70 if pe64 else 0x60
    struct.pack_into("<I", opt, dirs_at - 4, 16)
    struct.pack_into("<II", opt, dirs_at, SECTION_RVA, exp_size)
    struct.pack_into("<II", opt, dirs_at + 16, SECTION_RVA + res_at, len(res))
    section = b".rdata\0\0" + struct.pack("<IIIIIIHHI", len(body), SECTION_RVA, len(body), SECTION_RAW,
                                          0, 0, 0, 0, 0x40000040)
    headers = mz + coff + bytes(opt) + section
    return headers + b"\0" * (SECTION_RAW - len(headers)) + body


def seeds():
    make = importlib.import_module("make-seeds")
    pipl = make.PIPL_SEEDS["accepted"]
    plain = make.pipl([make.KIND, make.name(b"Plain"), make.prop("8664", b"PluginMain\0")])
    legacy = make.pimi(b"Old Filter")
    return {
        "listed": module([(b"PIPL", 16000, plain)], [b"PluginMain"]),
        "two-lists": module([(b"PIPL", b"ALPHA", pipl), (b"PIPL", 16000, plain)], [b"PluginMain"]),
        "legacy": module([(b"PIMI", b"1", legacy), (b"_8BFM", b"1", b"\0\0\0\0")], [b"ENTRYPOINT1"]),
        "not-exported": module([(b"PIPL", 16000, plain)], [b"Other"]),
        "forwarded": module([(b"PIPL", 16000, plain)], [b"Real"],
                            forwards={b"PluginMain": b"seed.Real", b"Loop": b"seed.Loop"}),
        "pe32": module([(b"PIPL", 16000, pipl)], [b"PluginMain"], machine=0x14C, pe64=False),
        "no-resources": module([], [b"PluginMain"]),
    }



def cache(modules, machine=0x8664):
    """The catalog cache's bytes: modules as (path, size, time, [(name, entry, category)], refusal),
    each of 64-bit modules but the ones whose path ends in "32.8bf"; every filter takes 8-bit RGB
    (modes bit 3) and no transparency."""
    def text(t):
        return struct.pack("<I", len(t)) + t
    payload = b""
    for path, size, time, filters, refusal in modules:
        bits = 32 if path.endswith(b"32.8bf") else 64
        payload += text(path) + struct.pack("<QQBI", size, time, bits, len(filters))
        for name, entry, category in filters:
            payload += text(name) + text(entry) + text(category) + struct.pack("<IB", 1 << 3, 0)
        payload += text(refusal)
    h = 0xcbf29ce484222325
    for b in payload:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return b"FHSC" + struct.pack("<HHIIQQ", 3, machine, 0, len(modules), len(payload), h) + payload


def cache_seeds():
    listed = (b"C:\\Filters\\blur.8bf", 123456, 0x01D900001234, [(b"Blur", b"PluginMain", b"Soft")], b"")
    refused = (b"C:\\Filters\\old.8bf", 4096, 1, [], b"32-bit")
    return {
        "two-modules": cache([listed, refused]),
        "empty": cache([]),
        "other-machine": cache([listed], machine=0x14C),
        "thirty-two-bit": cache([(b"C:\\\\Filters\\\\old32.8bf", 9, 9, [(b"Old", b"PluginMain", b"")], b"")]),
        "many-filters": cache([(b"C:\\m.8bf", 1, 2, [(b"n%d" % i, b"E", b"") for i in range(20)], b"")]),
    }
