#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz harnesses: small files that reach each part of the
readers (tags of the three versions, unsynchronisation, extended headers, footers, SEEK
chains, appended tags, MPEG frames with VBR headers). Run from any folder."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def f22(fid, body):
    return fid.encode() + struct.pack(">I", len(body))[1:] + body


def f23(fid, body, flags=0):
    return fid.encode() + struct.pack(">I", len(body)) + bytes([0, flags]) + body


def f24(fid, body, flags=0):
    return fid.encode() + syncsafe(len(body)) + bytes([0, flags]) + body


def tag(version, flags, body):
    return b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body)) + body


def with_footer(body):
    return b"ID3\x04\x00\x10" + syncsafe(len(body)) + body + b"3DI\x04\x00\x10" + syncsafe(len(body))


def text(s):
    return b"\0" + s.encode("latin-1")


def utf16(s):
    return b"\xFF\xFE" + s.encode("utf-16-le")


def unsync(data):
    out = bytearray()
    for b in data:
        out.append(b)
        if b == 0xFF:
            out.append(0)
    return bytes(out)


def mpeg_frame(extra=b""):
    # MPEG-1 layer III, 128 kbit/s, 44100 Hz, joint stereo: 417 bytes.
    header = bytes([0xFF, 0xFB, 0x90, 0x64])
    body = bytearray(413)
    body[32:32 + len(extra)] = extra
    return header + bytes(body)


def xing():
    return b"Xing" + struct.pack(">IIII", 0x0F, 1000, 417000, 0) + bytes(100)


def vbri():
    return b"VBRI" + struct.pack(">HHH", 1, 0, 50) + struct.pack(">II", 417000, 1000)


def v1(title="Title", track=7, genre=17):
    t = bytearray(128)
    t[0:3] = b"TAG"
    t[3:3 + len(title)] = title.encode()
    t[125] = 0
    t[126] = track
    t[127] = genre
    return bytes(t)


PIC = b"\0JPG\x03cover\0\xFF\xD8\xFF\xE0"
COMM = b"\0eng" + b"desc\0" + b"comment"
COMM16 = b"\x01eng" + b"\xFF\xFEd\0\0\0" + b"\xFF\xFEo\0k\0\0\0"


def id3v2_seeds():
    audio = mpeg_frame() * 2
    seeds = {}
    seeds["v22"] = tag(2, 0, f22("TT2", text("Title")) + f22("TP1", text("Artist")) + f22("PIC", PIC)
                       + f22("LNK", b"TT2http://x") + f22("COM", COMM) + f22("CRM", b"x") + f22("TCO", text("(17)"))
                       + bytes(20)) + audio
    seeds["v23"] = tag(3, 0, f23("TIT2", text("Title")) + f23("TPE1", text("Artist")) + f23("COMM", COMM16)
                       + f23("TXXX", text("d\0v")) + f23("WXXX", b"\0desc\0http://u") + f23("TYER", text("1999"))
                       + f23("TPE2", text("zip"), 0x80) + f23("TPE3", b"\x01" + text("grp"), 0x20) + bytes(30)) + audio
    seeds["v23_unsync_ext"] = tag(3, 0xC0, unsync(struct.pack(">IHI", 6, 0, 0) + f23("TIT2", text("a\xFFb"))
                                                 + f23("APIC", b"\0image/png\0\x03\0\xFF\xE0\xFF\x00")))
    seeds["v24_flags"] = tag(4, 0x40, syncsafe(6) + b"\x01\x40"
                             + f24("TDRC", text("2004-05-06")) + f24("TDOR", text("1970-01-01")) + f24("TIPL", text("p"))
                             + f24("TPE1", b"\x07" + b"\0\0\0\x04" + text("dli"), 0x41)
                             + f24("TIT2", text("a\xFF") + b"\0b", 0x02) + f24("TALB", text("c"), 0x08)
                             + bytes(10)) + audio
    seeds["v24_plain_sizes"] = tag(4, 0, b"TPE1" + struct.pack(">I", 301) + b"\0\0" + text("a" * 300)
                                   + f24("TIT2", text("after"))) + audio
    seeds["v24_footer"] = with_footer(f24("TPE1", text("footer!!!")) + bytes(4)) + audio
    second = tag(4, 0x40, syncsafe(6) + b"\x01\x40" + f24("TPE1", text("second")))
    first = tag(3, 0, f23("TPE1", text("first")) + f23("SEEK", struct.pack(">I", 5)))
    seeds["seek_chain"] = first + b"\xFF" * 5 + second + audio
    appended = with_footer(f24("TIT2", text("append")))
    seeds["appended_v1"] = audio + appended + v1()
    seeds["huge_claim"] = b"ID3\x03\x00\x00\x7F\x7F\x7F\x7F" + f23("TPE1", text("small")) + b"APIC\x0C\x80\x00\x00\0\0"
    # Text in the three Unicode encodings: both byte orders, surrogate pairs and lone
    # surrogates, ill-formed UTF-8, and descriptions in front of a comment and an address.
    seeds["v24_unicode"] = tag(4, 0, f24("TIT2", b"\x01\xFE\xFF\x00M\x00y\x20\xAC")
                               + f24("TPE1", b"\x02\x4E\x2D\xD8\x34\xDD\x1E\xDC\x00\x00\x41")
                               + f24("TALB", b"\x03Caf\xC3\xA9 \xE2\x82A\xF0\x9D\x84\x9E\xED\xA0\x80\xF4\x90\x80\x80\xC0\xAF")
                               + f24("TCOM", b"\x01\xFF\xFE\x34\xD8\x41\x00\x0D\x00\x0A\x00\x00\x01")
                               + f24("COMM", b"\x03eng" + "dé".encode() + b"\0" + "commentaire €".encode())
                               + f24("WXXX", b"\x01\xFF\xFE\x68\x00\x00\x00http://x/\xE9")
                               + bytes(10)) + audio
    seeds["v23_utf16"] = tag(3, 0, f23("TIT2", b"\x01" + utf16("Titre €")) + f23("TPE1", b"\x01" + utf16("中文"))
                             + f23("COMM", b"\x01eng" + utf16("d") + b"\0\0" + utf16("ok\n"))
                             + f23("WXXX", b"\x01" + utf16("desc") + b"\0\0http://u")
                             + bytes(10)) + audio
    # Text frames on both sides of a picture larger than a read block.
    seeds["picture_between"] = tag(3, 0, f23("TPE1", text("before")) + f23("APIC", b"\0image/png\0\x03\0" + bytes(range(256)) * 36)
                                   + f23("TIT2", text("after")) + bytes(16)) + audio
    return seeds


def mp3_seeds():
    return {
        "plain": mpeg_frame() * 3,
        "xing": mpeg_frame(xing()) + mpeg_frame() * 2,
        "info_v1": mpeg_frame(b"Info" + struct.pack(">II", 3, 1000) + bytes(8)) + mpeg_frame() + v1(),
        "vbri": mpeg_frame(vbri()) + mpeg_frame(),
        "id3v2_then_frame": tag(3, 0, f23("TIT2", text("t")) + bytes(16)) + b"\0\0" + mpeg_frame(xing()),
        "mpeg2_mono": bytes([0xFF, 0xF3, 0x48, 0xC4]) + bytes(200) + bytes([0xFF, 0xF3, 0x48, 0xC4]) + bytes(200),
        "v11": b"junk" * 10 + v1("Song", 3, 255),
        # Tags stacked one behind the other, each with a false frame header inside.
        "stacked_tags": tag(3, 0, b"\0\xFF\xFB\x98\x64" + bytes(20)) + with_footer(b"\xFF\xFB\x98\x64" + bytes(12))
        + tag(2, 0, b"\xFF\xFB\x98\x64" + bytes(4)) + mpeg_frame(xing()) + mpeg_frame(),
    }


def write_options(selector, discard, buffer_kind, fields, as_characters=False):
    # FuzzedDataProvider: strings from the front ("\\" then any byte ends one), the
    # integral choices from the back. Fields are UTF-8; with as_characters the harness turns
    # each byte of 0x80 or more into a character of its table.
    head = b"".join((f if isinstance(f, bytes) else f.encode("utf-8")) + b"\\|" for f in fields)
    return head, bytes([1 if as_characters else 0, buffer_kind, 1 if discard else 0, selector])


def main():
    out = {"fuzz_id3v2_read": id3v2_seeds(), "fuzz_mp3info": mp3_seeds(), "fuzz_id3v2_write": {}}
    fields = ["Artist", "Album", "Title", "2001", "Rock", "Comment", "3/9", "Enc", "http://u", "(C)", "Comp", "Orig"]
    # Text of other scripts, in both ways the harness takes it.
    unicode_fields = ["Καλημέρα", "東京の夜", "Don’t “quote”", "2001", "Ελληνικά", "€ 5… 😀", "3/9",
                      "Enc ✓", "http://u", "© Fábrica", "Ωmega 東京", "🎵"]
    char_fields = [bytes([0x41, 0x80 + i, 0xC0 + i, 0x20, 0xE0 + i]) for i in range(12)]
    for i, (name, data) in enumerate(sorted(id3v2_seeds().items())):
        head, tail = write_options(i % 3, i % 4 == 1, i % 3, fields if i % 2 == 0 else [""] * 3 + ["x" * 60])
        out["fuzz_id3v2_write"][name] = head + data + tail
        head, tail = write_options(i % 2, i % 2 == 0, 0, unicode_fields)
        out["fuzz_id3v2_write"][name + "_utf8_fields"] = head + data + tail
        head, tail = write_options((i + 1) % 2, True, 2, char_fields, as_characters=True)
        out["fuzz_id3v2_write"][name + "_mapped_fields"] = head + data + tail
    for harness, seeds in out.items():
        folder = os.path.join(HERE, "corpus", harness)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
