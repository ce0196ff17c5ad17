#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/ from the test
fixtures: the sample exports, the preview tool's test export and small cases of the unit tests.

Run it from anywhere after changing a fixture or a target's input layout; the result is
committed. The targets read their settings with FuzzedDataProvider, which takes numbers from the
end of the input and the text from its front: each seed is text + settings, the settings written
in reverse order of their use.
"""

import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"

EXPORTS = {
    "sample-export": ROOT / "samples" / "sample-export.txt",
    "worked-example": ROOT / "samples" / "worked-example.txt",
    "preview-warnings": ROOT / "tools" / "preview" / "testdata" / "warnings.txt",
    # The export saved in other encodings: marks, UTF-8, Western letters that are not UTF-8.
    **{f"encoding-{path.stem}": path for path in sorted((ROOT / "tests" / "encodings").glob("*.txt"))},
}

# Small cases of the unit tests: texts for the pre-pass (fold_test) and the line reader
# (line_reader_test).
FOLD_CASES = {
    "line-ends-outside": b"a\r\nb\rc\nd",
    "crlf-inside": b'"a\r\nb"',
    "lone-cr-inside": b'"a\rb"',
    "lone-lf-inside": b'"a\nb"',
    "cr-lf-lf-inside": b'"a\r\n\nb"',
    "doubled-quote": b'"a""b\r\n"',
    "odd-quote": b'1,"a"b",0\r\n1,"c"\r\n',
    "ends-inside": b'"abc\r\n',
    "ctrl-z-both-states": b'\x1a"\x1a"',
    "marker-and-nul": b'\xfe\x00"\xfe\x00"',
    "record-with-header": b'h1,h2\r\n1,"x\r\ny",0\r\n',
}
LINE_CASES = {
    "crlf": b"a\r\nb\r\n",
    "lone-cr": b"a\rb\r",
    "lone-lf-stays": b"a\nb\r\n",
    "cr-cr": b"a\r\rb",
    "cr-lf-lf": b"a\r\n\nb\r\n",
    "no-last-line-end": b"a\r\nlast",
    "only-line-end": b"\r\n",
    "ctrl-z-mid-line": b"ab\x1acd\r\nef\r\n",
    "ctrl-z-after-cr": b"a\r\x1a\n",
    "marker-nul-lf": b"\xfe\x00\n\r\n",
}
# Lines for the parser (fields_test), besides the folded lines of the exports.
FIELD_LINES = {
    "empty-columns": b'0,"","","","","","",1',
    "quote-shifts-columns": b'1,"a"b","2001-06-04 14:00","2001-06-04 15:30","s","t6","t7",1',
    "markers": b'1,"a\xfeb","","","x\xfey","be\xfeta","\xfe",1',
    "nul-bytes": b'1,"a\x00b","","","c\x00d","","",1',
    "one-quote": b'1,"ABCDEFGHIJKLMNOPQRSTUV',
    "ends-after-column-7": b'1,"a","b","c","d","e","f"',
    "after-column-8": b'1,"","","","","","",0,extra',
}
# Names of intermediate_path_test, with the syntax and the lead-byte table of the fuzzer
# (0 none, 1 Shift-JIS).
PATH_NAMES = [
    (True, 0, b"C:\\Data\\export.txt"),
    (True, 0, b"C:\\export.txt"),
    (True, 0, b"\\\\Server\\Share\\export.txt"),
    (True, 0, b"Data\\export.txt"),
    (True, 0, b"export.txt"),
    (True, 0, b"C:export.txt"),
    (True, 0, b"\\export.txt"),
    (True, 0, b""),
    (True, 0, b"C:\\Data\\"),
    (True, 0, b"C:\\Data\\\\e.txt"),
    (True, 0, b"C:\\a:b"),
    (True, 0, b"C:/Data/e.txt"),
    (False, 0, b"/tmp/x/e.txt"),
    (False, 0, b"/e.txt"),
    (False, 0, b"//e.txt"),
    (False, 0, b"C:e.txt"),
    (False, 0, b"a\\b.txt"),
    (True, 1, b"C:\\\x95\x5c\\e.txt"),
    (True, 1, b"\x95\x5ce.txt"),
    (True, 1, b"C:\\d\x95\x5c"),
    (True, 1, b"C:\\d\\\x95"),
    (True, 1, b"C:\\d\\\x95\\"),
    (True, 0, b"C:\\\x95\x5c\\e.txt"),
]
# Ledgers for ledger_fuzzer: the head, entries (fingerprint, time, XXH3-64 checksum of the 44
# bytes before it; made by make_entry, checked with xxhsum -H3) and the faults the tests show.
LEDGER_HEAD = b"Agendra 5 Converter ledger 1\r\n"
LEDGER_ENTRIES = [
    b"d1f9e0db0f12e6917ed64d408fb78017 1765823039 04fecc1fb3586377\r\n",
    b"94fd2298a3e11910b04859b19481d612 0000000000 fca65a278c00a35e\r\n",
]
LEDGER_CASES = {
    "empty": b"",
    "head-cut-short": LEDGER_HEAD[:12],
    "only-the-head": LEDGER_HEAD,
    "two-entries": LEDGER_HEAD + b"".join(LEDGER_ENTRIES),
    "same-entry-twice": LEDGER_HEAD + LEDGER_ENTRIES[0] * 2 + LEDGER_ENTRIES[1],
    "torn-last-entry": LEDGER_HEAD + LEDGER_ENTRIES[0] + LEDGER_ENTRIES[1][:25],
    "torn-into-nuls": LEDGER_HEAD + LEDGER_ENTRIES[0] + LEDGER_ENTRIES[1][:25] + b"\0" * 37,
    "bad-middle-checksum": LEDGER_HEAD + LEDGER_ENTRIES[0][:50] + b"0" + LEDGER_ENTRIES[0][51:]
    + LEDGER_ENTRIES[1],
    "text-appended": LEDGER_HEAD + LEDGER_ENTRIES[0] + b"converted on Monday\r\n",
    "another-version": b"Agendra 5 Converter ledger 2\r\n" + LEDGER_ENTRIES[0],
    # Appended through memory: the NULs a killed run leaves, and a hole a power cut leaves.
    "nuls-after-entries": LEDGER_HEAD + b"".join(LEDGER_ENTRIES) + b"\0" * 300,
    "nuls-then-an-entry": LEDGER_HEAD + LEDGER_ENTRIES[0] + b"\0" * 124 + LEDGER_ENTRIES[1],
    "nuls-where-the-head-is": b"\0" * 200,
}


class Settings:
    """The settings a target consumes, in the order it consumes them."""

    def __init__(self):
        self.consumed = []

    def byte(self, value):
        self.consumed.append(value & 0xFF)
        return self

    def uint16(self, value):
        return self.byte(value >> 8).byte(value)

    def uint32(self, value):
        return self.uint16(value >> 16).uint16(value)

    def after(self, text):
        return text + bytes(reversed(self.consumed))


def fold(data):
    """The pre-pass as the tests' reference model does it."""
    out = bytearray()
    inside = False
    for byte in data:
        if byte == 0x22:
            out.append(byte)
            inside = not inside
        elif inside and byte == 0x0D:
            out.append(0xFE)
        elif not (inside and byte == 0x0A):
            out.append(byte)
    return bytes(out)


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def main():
    shutil.rmtree(CORPUS, ignore_errors=True)
    exports = {name: path.read_bytes() for name, path in EXPORTS.items()}

    # fold_fuzzer: starts inside quotes (a bool), a block-split seed (uint32), the text.
    texts = {**exports, **FOLD_CASES}
    for name, text in texts.items():
        write("fold_fuzzer", name, Settings().byte(0).uint32(0x2545F491).after(text))
    write("fold_fuzzer", "state-carried-in", Settings().byte(1).uint32(7).after(b'a\r\n"b\r\n'))

    # fold_kernels_fuzzer: starts inside quotes, folds in place (two bools), a read-split seed
    # (uint32), the longest read (1..300, two bytes), the text.
    texts = {**exports, **FOLD_CASES}
    for name, text in texts.items():
        write("fold_kernels_fuzzer", name,
              Settings().byte(0).byte(0).uint32(0x2545F491).uint16(129).after(text))
    write("fold_kernels_fuzzer", "in-place-state-carried-in",
          Settings().byte(1).byte(1).uint32(7).uint16(63).after(b'a\r\n"b\r\n' * 20))

    # line_reader_fuzzer: block size (1..70), up to 4 read sizes (1..80), whether a read fails
    # and where (uint16), the text. Its texts are folded ones.
    texts = {name: fold(data) for name, data in exports.items()}
    texts.update(LINE_CASES)
    for name, text in texts.items():
        write("line_reader_fuzzer", name, Settings().byte(63).byte(0).byte(0).uint16(0).after(text))
    sample = texts["sample-export"]
    write("line_reader_fuzzer", "sample-export-short-reads",
          Settings().byte(6).byte(2).byte(2).byte(12).byte(0).uint16(0).after(sample))
    write("line_reader_fuzzer", "sample-export-read-fails",
          Settings().byte(15).byte(0).byte(1).uint16(200).after(sample))

    # fields_fuzzer: one line of the intermediate file.
    for name, data in exports.items():
        for number, line in enumerate(fold(data).split(b"\r\n")[1:], start=2):
            if len(line) > 20:
                write("fields_fuzzer", f"{name}-line-{number}", line)
    for name, line in FIELD_LINES.items():
        write("fields_fuzzer", name, line)

    # export_check_fuzzer: the piece size (1..70), read as ANSI (a bool), the export.
    texts = {**exports, **FOLD_CASES,
             "no-column-names": b'1,"a","2026-01-12 09:30","2026-01-12 10:00","t","","",0\r\n' * 2,
             "own-marker-in-text": b'h\r\n1,"a","2026-01-12 09:30","2026-01-12 10:00","x\xfey\r\nz",'
                                   b'"","",0\r\n',
             "odd-dates": b'h\r\n1,"a","2001-6-4 9:05","","t","","",0\r\n',
             "lone-lf-inside": b'h\r\n1,"a","","","t\nu","","",0\r\n'}
    for name, text in texts.items():
        write("export_check_fuzzer", name, Settings().byte(6).byte(1).after(text))
    write("export_check_fuzzer", "utf8-marked-no-column-names",
          Settings().byte(0).byte(0).after(b"\xef\xbb\xbf" + texts["no-column-names"]))

    # utf8_check_fuzzer: a block-split seed (uint32), the text.
    texts = {**exports, "overlong-surrogate-beyond": b"\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80",
             "cut-off": b"M\xc3\xbcnchen \xe2\x82"}
    for name, text in texts.items():
        write("utf8_check_fuzzer", name, Settings().uint32(0x2545F491).after(text))

    # intermediate_path_fuzzer: Windows or POSIX (a bool), the lead-byte table (0..4), a
    # repeat count (a byte; 250 and up repeats the name), the name.
    for number, (windows, table, name) in enumerate(PATH_NAMES, start=1):
        settings = Settings().byte(1 if windows else 0).byte(table).byte(0)
        write("intermediate_path_fuzzer", f"name-{number:02}", settings.after(name))
    write("intermediate_path_fuzzer", "long-name",
          Settings().byte(1).byte(1).byte(255).after(b"C:\\\x95\x5c\\Data\\"))

    # ledger_fuzzer: the largest read (1..200, a byte), the ledger's bytes.
    for name, ledger in LEDGER_CASES.items():
        write("ledger_fuzzer", name, Settings().byte(61).after(ledger))
    write("ledger_fuzzer", "two-entries-in-reads-of-7",
          Settings().byte(6).after(LEDGER_CASES["two-entries"]))


if __name__ == "__main__":
    main()
