#!/usr/bin/env python3
"""pe_resources.py EXE: resources of a Windows executable. The images of its first icon group,
one line each as WIDTHxHEIGHT and the image's format (png or bmp), in the group's order; then
"version" when it has a version resource; then "dialog N" for each dialog resource; then "level L"
with the execution level its manifest requests, when it says. Exit 1 when it has no icon group."""
import re
import struct
import sys

RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 5, 14, 16, 24


def resources(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    dirs = pe + 24 + (96 if magic == 0x10B else 112)
    rva = struct.unpack_from("<I", data, dirs + 2 * 8)[0]  # the resource directory
    table = pe + 24 + optional

    def offset(addr):
        for i in range(sections):
            s = table + 40 * i
            vsize, vaddr, rawsize, raw = struct.unpack_from("<IIII", data, s + 8)
            if vaddr <= addr < vaddr + max(vsize, rawsize):
                return addr - vaddr + raw
        raise ValueError("address %#x in no section" % addr)

    base = offset(rva)

    def entries(at):
        named, ids = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            yield name, target

    found = {}
    for type_id, t in entries(0):
        for name_id, n in entries(t & 0x7FFFFFFF):
            for _, leaf in entries(n & 0x7FFFFFFF):
                addr, size = struct.unpack_from("<II", data, base + leaf)
                found.setdefault(type_id, {})[name_id] = data[offset(addr):offset(addr) + size]
    return found


def main():
    data = open(sys.argv[1], "rb").read()
    res = resources(data)
    groups = res.get(RT_GROUP_ICON, {})
    if not groups:
        print("no icon group")
        return 1
    group = groups[min(groups)]
    for i in range(struct.unpack_from("<H", group, 4)[0]):
        w, h, _, _, _, _, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        image = res.get(RT_ICON, {}).get(icon_id, b"")
        print("%dx%d %s" % (w or 256, h or 256, "png" if image[:4] == b"\x89PNG" else "bmp"))
    if RT_VERSION in res:
        print("version")
    for dialog in sorted(res.get(RT_DIALOG, {})):
        print("dialog %d" % dialog)
    for manifest in res.get(RT_MANIFEST, {}).values():
        level = re.search(rb'requestedExecutionLevel[^>]*\blevel="([^"]*)"', manifest)
        if level:
            print("level %s" % level.group(1).decode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
