#!/usr/bin/env python3
"""Reads a PE module with the standard library only: its machine and its resources.

  pe_resources.py MODULE machine              prints the machine field, e.g. 0x014c
  pe_resources.py MODULE resource TYPE ID LANG writes the bytes of that resource to stdout
  pe_resources.py MODULE string ID LANG        prints string table entry ID (UTF-8)

TYPE is a name ("PIPL") or a number (6 = string table); LANG is a number (1033).
Exit code 1 when the module cannot be read or the resource does not exist.
"""
import struct
import sys


class PEError(Exception):
    pass


def u16(b, at):
    if at < 0 or at + 2 > len(b):
        raise PEError("read past the end at %d" % at)
    return struct.unpack_from("<H", b, at)[0]


def u32(b, at):
    if at < 0 or at + 4 > len(b):
        raise PEError("read past the end at %d" % at)
    return struct.unpack_from("<I", b, at)[0]


def headers(b):
    if b[:2] != b"MZ":
        raise PEError("no MZ header")
    pe = u32(b, 0x3C)
    if b[pe:pe + 4] != b"PE\0\0":
        raise PEError("no PE signature")
    machine = u16(b, pe + 4)
    sections = u16(b, pe + 6)
    optional_size = u16(b, pe + 20)
    opt = pe + 24
    magic = u16(b, opt)
    directories = opt + (96 if magic == 0x10B else 112)
    resource_rva = u32(b, directories + 2 * 8)
    table = []
    for i in range(sections):
        s = opt + optional_size + 40 * i
        table.append((u32(b, s + 12), max(u32(b, s + 8), u32(b, s + 16)), u32(b, s + 20)))
    return machine, resource_rva, table


def rva_to_offset(table, rva):
    for virtual, size, raw in table:
        if virtual <= rva < virtual + size:
            return raw + rva - virtual
    raise PEError("RVA 0x%x is in no section" % rva)


def entry_key(b, base, name):
    if name & 0x80000000:
        at = base + (name & 0x7FFFFFFF)
        n = u16(b, at)
        return b[at + 2:at + 2 + 2 * n].decode("utf-16-le").upper()
    return name


def find_entry(b, base, directory, key):
    named = u16(b, directory + 12)
    ids = u16(b, directory + 14)
    for i in range(named + ids):
        e = directory + 16 + 8 * i
        if entry_key(b, base, u32(b, e)) == key:
            return u32(b, e + 4)
    return None


def resource(b, rtype, rid, lang):
    _, resource_rva, table = headers(b)
    if resource_rva == 0:
        raise PEError("no resource directory")
    base = rva_to_offset(table, resource_rva)
    at = base
    for key in (rtype, rid, lang):
        found = find_entry(b, base, at, key)
        if found is None:
            raise PEError("resource %r/%r/%r not found (missing %r)" % (rtype, rid, lang, key))
        at = base + (found & 0x7FFFFFFF)
        if key is lang:
            if found & 0x80000000:
                raise PEError("language entry is a directory")
            data = rva_to_offset(table, u32(b, at))
            size = u32(b, at + 4)
            if data + size > len(b):
                raise PEError("resource data past the end of the file")
            return b[data:data + size]
        if not found & 0x80000000:
            raise PEError("expected a directory at %r" % key)
    raise PEError("unreachable")


def key_of(text):
    return int(text, 0) if text[:1].isdigit() else text.upper()


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        b = f.read()
    try:
        if argv[2] == "machine":
            print("0x%04x" % headers(b)[0])
        elif argv[2] == "resource" and len(argv) == 6:
            sys.stdout.buffer.write(resource(b, key_of(argv[3]), key_of(argv[4]), int(argv[5], 0)))
        elif argv[2] == "string" and len(argv) == 5:
            sid = int(argv[3], 0)
            block = resource(b, 6, sid // 16 + 1, int(argv[4], 0))
            at = 0
            for i in range(16):
                n = u16(block, at)
                if i == sid % 16:
                    print(block[at + 2:at + 2 + 2 * n].decode("utf-16-le"))
                    return 0 if n else 1
                at += 2 + 2 * n
        else:
            sys.stderr.write(__doc__)
            return 2
    except PEError as e:
        sys.stderr.write("%s: %s\n" % (argv[1], e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
