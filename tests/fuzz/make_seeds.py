#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into tests/fuzz/corpus/<target>/.

The seeds are small, valid inputs of each kind (the fuzzer mutates them);
run this again after changing an input layout. Crash reproducers that the
fuzzer found live beside the seeds as regression-*.
"""
import io
import os
import struct
import subprocess
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def seed(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def tar_bytes(members, fmt=tarfile.PAX_FORMAT):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=fmt) as tar:
        for name, kind, content in members:
            info = tarfile.TarInfo(name)
            info.mtime = 1_700_000_000
            if kind == "file":
                info.size = len(content)
                tar.addfile(info, io.BytesIO(content))
                continue
            info.type = {"dir": tarfile.DIRTYPE, "sym": tarfile.SYMTYPE,
                         "hard": tarfile.LNKTYPE, "chr": tarfile.CHRTYPE}[kind]
            info.linkname = content.decode() if kind in ("sym", "hard") else ""
            tar.addfile(info)
    data = out.getvalue()
    # Without the padding to a 10 KiB record: the end marker (two zero blocks) is enough.
    end = len(data.rstrip(b"\0"))
    return data[:(end + 511) // 512 * 512 + 1024]


MANIFEST = ('{"app_name": "Tessel", "app_version": {"major": 1, "minor": 2, "patch": %s}, '
            '"archive_file": "payload.tar.xz", "archive_type": %s, "binaries": {%s}}')
ENTRY = '"%s": {"size": %d, "hash": "0123456789abcdef", "mtime": "%s"}'
seed("manifest", "plain", MANIFEST % ("null", '"lzma"', ENTRY % ("bin/a.dll", 5, "2024-03-05 14:07:09+01:00")))
seed("manifest", "entries", MANIFEST % ('"beta"', '"7zip"', ", ".join([
    ENTRY % ("bin/a.dll", 0, "2024-03-05T14:07:09.120000Z"),
    ENTRY % ("caf\\u00e9/\\ud83d\\ude00.txt", 9223372036854775807, "0001-01-01 00:00:00"),
    ENTRY % ("x/../y", 1, "9999-12-31 23:59:59.999999-23:59")])))
seed("manifest", "installer", '{"parent_app": "Tessel", "app_version": {"major": 1, "minor": 0, '
     '"patch": ""}, "binaries": {%s}}' % (ENTRY % ("a", 1, "2024-03-05")))

seed("json", "object", b"\x00" + b'{"a": [1, 2.50, -3e4, true, null], "b": {"c": "\\u00e9\\n"}}')
seed("json", "doubles", b"\x03" + b'[1.5, 1e308, -0.0, {"k": 1, "k": 2}]')
seed("json", "nested", b"\x04" + b"[" * 40 + b"{}" + b"]" * 40)

plain = tar_bytes([("dir", "dir", b""), ("dir/a.txt", "file", b"hello"), ("b.bin", "file", bytes(range(256)) * 2)])
seed("tar_xz", "plain", b"\x00" + plain)
seed("tar_xz", "links", b"\x02" + tar_bytes([("l", "sym", b"/etc"), ("h", "hard", b"l"), ("d", "chr", b""),
                                            ("../up", "file", b"x"), ("l/through", "file", b"x")]))
seed("tar_xz", "long-names", b"\x04" + tar_bytes([("d/" + "n" * 150 + "/caf\u00e9", "file", b"long")]))
seed("tar_xz", "gnu", b"\x00" + tar_bytes([("g/" + "m" * 120, "file", b"gnu long name")], tarfile.GNU_FORMAT))

trailer = b"VLDXBNDL" + struct.pack("<IIQQ", 1, 0, 0, 0) + b"0" * 32
payload = tar_bytes([("_velnor", "dir", b""), ("_velnor/manifest.json", "file", b"{}")], tarfile.USTAR_FORMAT)
seed("bundle_trailer", "unpack", bytes([0x0f]) + struct.pack("<Q", 64) + trailer + payload)
seed("bundle_trailer", "fits", bytes([0x07]) + struct.pack("<Q", 1000) + b"VLDXBNDL" +
     struct.pack("<IIQQ", 1, 0, 900, 36) + b"0" * 32)

def member_table(files):
    body = b"VLDXRSRC" + struct.pack("<I", len(files))
    for name, flags, offset, size in files:
        body += struct.pack("<I", len(name)) + name + struct.pack("<IQQ", flags, offset, size)
        body += b"0123456789abcdef"
    out = subprocess.run(["xxhsum", "-H1", "-"], input=body, capture_output=True, check=True)
    return body + out.stdout.split()[0][-16:]


seed("bundle_trailer", "table", bytes([0x10]) + struct.pack("<Q", 4096) + b"\0" * 64 +
     member_table([(b"_velnor/manifest.json", 0, 512, 2), (b"_velnor/tools/run.sh", 1, 1536, 10)]))

for name, text in [("tags", "[bold red on white]x[/] [link=https://example.org]a[/link]"),
                   ("escapes", "\\[b] \\\\[i]y[/i] [1, 2] [#ff0000]c[/#ff0000] [@x]"),
                   ("words", "a long line of words " * 6 + "[error]e[/error]")]:
    seed("markup", name, b"\x05" + text.encode())

for name, args in [("help", ["--help"]), ("extract", ["-v", "--level", "4", "extract", "dir", "--force"]),
                   ("copy", ["--tag", "a", "--tag", "b", "copy", "a", "--mode", "x"]),
                   ("nested", ["--no-debug", "sub", "-q", "deep", "--x", "y"]),
                   ("bad", ["--level", "x", "nope", "--dir", ""])]:
    seed("cmdline", name, b"\x00" + "\0".join(args).encode())

for name, text in [("block", "name: 'abc'  # note\nnested:\n    key: 1\n    when: 2024-03-05\nlist:\n"
                             "    - p\n    - {a: [1, 2.5, .inf, ~]}\n    - |\n        line\n"),
                   ("flow", "{a: 1, 'b': [true, null, 0x1F, 0o17, -.5e3], \"c\\u00e9\": \"x\\ty\"}"),
                   ("refused", "a: &x 1\nb: *x\nc: !tag 2\n")]:
    seed("yaml", name, b"\x05" + text.encode())

for name, data in [("utf8-xml", b"\x01" + '<?xml version="1.0"?>\n<a>caf\u00e9</a>\n'.encode()),
                   ("xml-declared", b"\x01" + b'<?xml version="1.0" encoding="iso-8859-2"?>\r\n<a>\xb1</a>\r\n'),
                   ("utf16-bom", b"\x00" + "\ufeffza\u017c\u00f3\u0142\u0107\n".encode("utf-16-le")),
                   ("cp1250", b"\x80" + "gęś\r\njaźń\r\n".encode("cp1250")),
                   ("asked-koi8", b"\x34" + "привет\n".encode("koi8-r"))]:
    seed("textfile", name, data)

def index_body(archive_size, starts, members):
    body = struct.pack("<QQ", archive_size, len(starts))
    for start in starts:
        body += struct.pack("<QQ", *start)
    body += struct.pack("<Q", len(members))
    for offset, size, name in members:
        body += struct.pack("<QQQ", offset, size, len(name)) + name
    return body


seed("member_index", "xz", index_body(4096, [], [(0, 5, b"bin/a.dll"), (1024, 0, b"empty")]))
seed("member_index", "zstd", index_body(9000, [(0, 0), (4000, 16 << 20)],
                                        [(0, 300, b"a"), (16 << 20, 7, "caf\u00e9".encode())]))

with tempfile.TemporaryDirectory() as tmp:
    tree = os.path.join(tmp, "tree")
    os.makedirs(os.path.join(tree, "d"))
    for rel, content in [("d/a.txt", b"hello"), ("b.bin", bytes(200)), ("empty", b"")]:
        with open(os.path.join(tree, rel), "wb") as f:
            f.write(content)
    os.symlink("/etc", os.path.join(tree, "link"))
    for name, options in [("plain", ["-m0=lzma2", "-snl"]), ("copy-links", ["-m0=copy", "-snl"])]:
        archive = os.path.join(tmp, name + ".7z")
        subprocess.run(["7zz", "a", "-bso0", "-bsp0", *options, archive, "d", "b.bin", "empty", "link"],
                       cwd=tree, check=True)
        with open(archive, "rb") as f:
            seed("sevenzip", name, f.read())
