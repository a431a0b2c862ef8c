#!/usr/bin/python3
"""The Windows resource script, compiled with the MinGW resource compiler and
read back from the compiled resources (.res): the version record's strings and
numbers, the icon and the manifest.

Then each of a table of small changes to the script is compiled in turn, and
the same reading must find a fault in every one: the reading sees what is wrong.

With --exe, the same reading is done on the resources of a built executable,
taken out of it with wrestool; it must hold one manifest, not two.

Usage: rc_test.py WINDRES PROJECT1.RC ICON MANIFEST WEB-HOST
       rc_test.py --exe PROJECT1.EXE ICON MANIFEST WEB-HOST
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

exe_mode = sys.argv[1] == "--exe"
if exe_mode:
    exe_file, icon_file, manifest_file, host = sys.argv[2:6]
else:
    windres, rc_file, icon_file, manifest_file, host = sys.argv[1:6]

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
VS_FFI_SIGNATURE = 0xFEEF04BD
VFT_APP = 0x1
VOS__WINDOWS32 = 0x4

PRODUCT = "Morrowick软件版"
EXPECTED_STRINGS = {
    "CompanyName": "Larkspindle",
    "FileDescription": PRODUCT,
    "FileVersion": "1.0.0.0",
    "InternalName": host,
    "LegalCopyright": PRODUCT,
    "LegalTrademarks": "Larkspindle",
    "OriginalFilename": PRODUCT,
    "ProductName": PRODUCT,
    "ProductVersion": "1.0.0.0",
}


def compile_rc(rc_path, res_path):
    # The system's C preprocessor: the script needs no Windows headers here.
    return subprocess.run([windres, "--preprocessor=cpp", "-O", "res", rc_path, "-o", res_path],
                          capture_output=True, text=True)


def utf16z(data, offset):
    """A NUL-terminated UTF-16LE string at offset, and the offset after it."""
    end = offset
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def align4(offset):
    return (offset + 3) & ~3


def resources(data):
    """The entries of a .res file as {(type, name): (language, bytes)}."""
    out = {}
    offset = 0
    while offset + 8 <= len(data):
        size, header_size = struct.unpack_from("<II", data, offset)
        fields = []
        p = offset + 8
        for _ in range(2):  # type, then name: a number after 0xFFFF, or a string
            if struct.unpack_from("<H", data, p)[0] == 0xFFFF:
                fields.append(struct.unpack_from("<H", data, p + 2)[0])
                p += 4
            else:
                text, p = utf16z(data, p)
                fields.append(text)
        p = align4(p)
        _, _, language = struct.unpack_from("<IHH", data, p)
        body = data[offset + header_size:offset + header_size + size]
        if size:  # the file starts with an empty entry
            out[(fields[0], fields[1])] = (language, body)
        offset = align4(offset + header_size + size)
    return out


def version_node(data, offset):
    """One node of the version record: (key, value, children), and the offset after it."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    key, p = utf16z(data, offset + 6)
    p = align4(p)
    if value_type == 1:  # text, length in characters with the NUL
        value = data[p:p + value_length * 2].decode("utf-16-le").rstrip("\0")
        p += value_length * 2
    else:
        value = data[p:p + value_length]
        p += value_length
    end = offset + length
    children = []
    p = align4(p)
    while p < end:
        child, p = version_node(data, p)
        children.append(child)
        p = align4(p)
    return (key, value, children), end


def exe_resources(path):
    """The resources of a Windows executable as {(type, name): (language, bytes)}, the
    form resources() gives, taken out one by one with wrestool."""
    listing = subprocess.run(["wrestool", "--list", path], capture_output=True, text=True, check=True).stdout
    out = {}
    for line in listing.splitlines():
        m = re.match(r"--type=(\d+) --name=('([^']*)'|(\d+)) --language=(\d+)", line)
        if not m:
            continue
        kind, text_name, number_name, language = int(m[1]), m[3], m[4], int(m[5])
        name = text_name if text_name is not None else int(number_name)
        name_arg = f"+{name}" if text_name is not None else f"-{name}"
        body = subprocess.run(["wrestool", "--extract", "--raw", f"--type=-{kind}", f"--name={name_arg}",
                               f"--language={language}", path], capture_output=True, check=True).stdout
        if (kind, name) in out:
            raise ValueError(f"resource type {kind} name {name!r} is there twice")
        out[(kind, name)] = (language, body)
    return out


def faults(res_path):
    """What is wrong in a compiled .res, as a list of sentences; empty when all is right."""
    with open(res_path, "rb") as f:
        return faults_in(resources(f.read()))


def faults_in(entries):
    """What is wrong in a set of resources, as a list of sentences; empty when all is right."""
    found = []

    def expect(what, actual, expected):
        if actual != expected:
            found.append(f"{what}: {actual!r}, expected {expected!r}")

    # The version record: the fixed part, then the strings and the translation.
    version = entries.get((RT_VERSION, 1))
    if version is None:
        return found + ["no version record"]
    (key, fixed, blocks), _ = version_node(version[1], 0)
    expect("version record key", key, "VS_VERSION_INFO")
    (signature, _, file_ms, file_ls, product_ms, product_ls, flags_mask, flags, os_, type_, subtype,
     _, _) = struct.unpack("<13I", fixed)
    expect("fixed part signature", signature, VS_FFI_SIGNATURE)
    expect("file version", (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF), (1, 0, 0, 0))
    expect("product version", (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF),
           (1, 0, 0, 0))
    expect("file flags", flags & flags_mask, 0)
    expect("file OS", os_, VOS__WINDOWS32)
    expect("file type", type_, VFT_APP)
    expect("file subtype", subtype, 0)
    blocks = {b[0]: b for b in blocks}
    tables = blocks.get("StringFileInfo", (None, None, []))[2]
    expect("string tables", [t[0] for t in tables], ["040904E4"])
    strings = {s[0]: s[1] for t in tables for s in t[2]}
    for name in sorted(EXPECTED_STRINGS.keys() | strings.keys()):
        expect(f"string {name}", strings.get(name), EXPECTED_STRINGS.get(name))
    translations = [v[1] for v in blocks.get("VarFileInfo", (None, None, []))[2] if v[0] == "Translation"]
    expect("translations", [f"{lang:#06x} {cp:#06x}" for lang, cp in (struct.unpack("<HH", t) for t in translations)],
           ["0x0409 0x04e4"])

    # The icon: one 97 x 97 image of 32 bits a pixel, stored as a bitmap, as in the .ico file.
    group = entries.get((RT_GROUP_ICON, "MAINICON"))
    if group is None:
        found.append("no icon named MAINICON")
    else:
        _, kind, count = struct.unpack_from("<HHH", group[1], 0)
        expect("icon group", (kind, count), (1, 1))
        width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group[1], 6)
        expect("icon entry size and depth", (width, height, bits), (97, 97, 32))
        image = entries.get((RT_ICON, icon_id), (None, b""))[1]
        expect("icon image length", len(image), size)
        if image[:8] == b"\x89PNG\r\n\x1a\n":
            found.append("the icon image is PNG, not a bitmap")
        elif len(image) >= 40:
            header_size, bmp_width, bmp_height, _, bmp_bits = struct.unpack_from("<IiiHH", image, 0)
            expect("icon bitmap header", (header_size, bmp_width, bmp_height, bmp_bits), (40, 97, 194, 32))
        with open(icon_file, "rb") as f:
            ico = f.read()
        image_size, image_offset = struct.unpack_from("<II", ico, 6 + 8)
        expect("icon image same as the .ico file's", image == ico[image_offset:image_offset + image_size], True)

    # The manifest, as resource 1 of type 24, byte for byte.
    manifest = entries.get((RT_MANIFEST, 1))
    with open(manifest_file, "rb") as f:
        if manifest is None:
            found.append("no manifest")
        else:
            expect("manifest same as the file", manifest[1] == f.read(), True)
    return found


def png_icon(path, size):
    """An .ico file whose one image is a PNG of size x size, the form the script must not use."""
    raw = b"".join(b"\0" + b"\x40\x80\x70\xff" * size for _ in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(struct.pack("<HHHBBBBHHII", 0, 1, 1, size, size, 0, 0, 1, 32, len(png), 22) + png)


if exe_mode:
    entries = exe_resources(exe_file)
    problems = faults_in(entries)
    manifests = [name for kind, name in entries if kind == RT_MANIFEST]
    if manifests != [1]:
        problems.append(f"manifests: {manifests!r}, expected [1]")
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   the executable holds the version record, the icon and the manifest")
    sys.exit(1 if problems else 0)

failed = False
with tempfile.TemporaryDirectory() as work:
    res = os.path.join(work, "Project1.res")
    result = compile_rc(rc_file, res)
    if result.returncode != 0:
        print("FAIL: windres: " + result.stderr, file=sys.stderr)
        sys.exit(1)
    problems = faults(res)
    for p in problems:
        print("FAIL " + p)
    failed = bool(problems)
    if not problems:
        print("ok   the compiled resources hold the version record, the icon and the manifest")

    with open(rc_file, encoding="utf-8") as f:
        script = f.read()
    # Each change must be caught.
    changes = [
        ("another company name", '"CompanyName", "Larkspindle"', '"CompanyName", "Larkspindl"'),
        ("another product name", '"ProductName", "Morrowick软件版"', '"ProductName", "Morrowick软件"'),
        ("another internal name", f'"InternalName", "{host}"', '"InternalName", "www.example.org"'),
        ("a string left out", '            VALUE "LegalTrademarks", "Larkspindle"\n', ""),
        ("another file version", "FILEVERSION 1,0,0,0", "FILEVERSION 1,0,0,1"),
        ("another product version", "PRODUCTVERSION 1,0,0,0", "PRODUCTVERSION 1,0,1,0"),
        ("a debug flag", "FILEFLAGS 0x0L", "FILEFLAGS 0x1L"),
        ("another OS", "FILEOS VOS__WINDOWS32", "FILEOS 0x40004L"),
        ("a library's file type", "FILETYPE VFT_APP", "FILETYPE 0x2L"),
        ("another string table", 'BLOCK "040904E4"', 'BLOCK "080404B0"'),
        ("another translation", "0x0409, 0x04E4", "0x0804, 0x04B0"),
        ("UTF-8 read as code page 1252", "#pragma code_page(65001)", "#pragma code_page(1252)"),
        ("no manifest", f'1 24 "{manifest_file}"', ""),
        ("another icon name", "MAINICON ICON", "APPICON ICON"),
        ("an icon stored as PNG", f'ICON "{icon_file}"', f'ICON "{work}/png.ico"'),
    ]
    png_icon(os.path.join(work, "png.ico"), 97)
    for what, old, new in changes:
        if script.count(old) != 1:
            print(f"FAIL the script has no single '{old}' to change")
            failed = True
            continue
        changed = os.path.join(work, "changed.rc")
        with open(changed, "w", encoding="utf-8") as f:
            f.write(script.replace(old, new))
        os.remove(res)
        result = compile_rc(changed, res)
        if result.returncode != 0:
            print(f"FAIL the script with {what} does not compile: {result.stderr}")
            failed = True
        elif found := faults(res):
            print(f"ok   {what} is caught: {found[0]}")
        else:
            print(f"FAIL {what} is not caught")
            failed = True

sys.exit(1 if failed else 0)
