#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk) starts, one NAME=VALUE a line: target (the program's path),
arguments, working_dir, icon and description, read where the shell link format keeps them: a header of
0x4C bytes, the optional item list, the link information (the target's local path) and the counted strings.

    read_shortcut.py SHORTCUT.lnk
"""
import struct
import sys

HAS_ITEM_LIST, HAS_LINK_INFO, IS_UNICODE = 0x1, 0x2, 0x80
# The counted strings, in the order they follow each other, each with its flag.
STRINGS = ((0x04, "description"), (0x08, "relative_path"), (0x10, "working_dir"), (0x20, "arguments"),
           (0x40, "icon"))


def terminated(data, start, unicode):
    """The string at start up to its terminating zero."""
    if unicode:
        end = start
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[start:end].decode("utf-16-le")
    return data[start:data.index(b"\0", start)].decode("cp1252")


def read(path):
    data = open(path, "rb").read()
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        sys.exit(f"{path}: not a shortcut")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = 0x4C
    fields = {}
    if flags & HAS_ITEM_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    if flags & HAS_LINK_INFO:
        size, header_size, info_flags, _, base, _, suffix = struct.unpack_from("<7I", data, offset)
        if info_flags & 1:  # a local path: its base and the common suffix, in Unicode when the header has them
            if header_size >= 0x24:
                base, suffix = struct.unpack_from("<2I", data, offset + 0x1C)
                fields["target"] = terminated(data, offset + base, True) + terminated(data, offset + suffix, True)
            else:
                fields["target"] = terminated(data, offset + base, False) + terminated(data, offset + suffix, False)
        offset += size
    # Counted strings hold no terminating zero; some writers count one in, which is not part of the value.
    for flag, name in STRINGS:
        if flags & flag:
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2
            if flags & IS_UNICODE:
                fields[name] = data[offset:offset + 2 * count].decode("utf-16-le")
                offset += 2 * count
            else:
                fields[name] = data[offset:offset + count].decode("cp1252")
                offset += count
            fields[name] = fields[name].rstrip("\0")
    return fields


if __name__ == "__main__":
    for name, value in read(sys.argv[1]).items():
        print(f"{name}={value}")
