"""A plain model of one complete run, written from the file formats, for inputs too big to check
by hand: it reads qxvorn.cfg and the log as the program must, and lays out both bulletins.

It checks itself against the hand-written golden pair before it is trusted. Number texts after a
marker are modelled for digits (and an empty or digitless text) only; anything else makes it give
up with ModelLimit, so a fixture that needs more says so instead of passing by accident.

    qx_model.py expect BOARD OUT [DATE TIME]   writes OUT/areas.bbs and OUT/ranked.bbs, or prints
                                               the error number the run must end with
    qx_model.py prefix ACTUAL EXPECTED         exit 0 when ACTUAL is EXPECTED cut after one of
                                               its line ends (the empty file included)
"""
import fractions
import math
import os
import re
import sys

CREDIT = b"Download statistics by file area, compiled for the callers of this BBS"
TITLE = b"Q X      V O R N      v 1.0"
LONGEST_LINE = 32766


class RunError(Exception):
    def __init__(self, number):
        super().__init__(number)
        self.number = number


class ModelLimit(Exception):
    pass


def read_lines(data):
    """The lines a channel delivers from `data`: CR ends a line and takes one LF after it; a CR
    right after an LF of the line stays; NULs vanish (and are invisible to that rule); byte 26
    ends the data."""
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    lines, at, size = [], 0, len(data)
    while at < size:
        line = bytearray()
        while at < size:
            byte = data[at]
            at += 1
            if byte == 0:
                continue
            if byte == 13 and not (line and line[-1] == 10):
                if at < size and data[at] == 10:
                    at += 1
                break
            line.append(byte)
            if len(line) > LONGEST_LINE:
                raise RunError(5)
        lines.append(bytes(line))
    return lines


def area_number(text):
    signed = text[:1] in (b"-", b"+")
    digits = int(signed)
    while digits < len(text) and text[digits:digits + 1].isdigit():
        digits += 1
    if not any(c in b"0123456789&.%!#" for c in text):
        return 0  # no number at all
    if digits > int(signed) and (digits == len(text) or text[digits:digits + 1] == b")"):
        number = int(text[:digits])
        if not -32768 <= number <= 32767:
            raise RunError(6)  # a text of digits that ran on past three
        return number
    raise ModelLimit("number text %r" % text)


def extended(value):
    """`value` (a Fraction) rounded to a 64-bit significand, ties to even."""
    if value == 0:
        return value
    exponent = math.floor(math.log2(abs(value)))
    while fractions.Fraction(2) ** exponent > abs(value):
        exponent -= 1
    while fractions.Fraction(2) ** (exponent + 1) <= abs(value):
        exponent += 1
    unit = fractions.Fraction(2) ** (exponent - 63)
    return round(value / unit) * unit  # round() on a Fraction is ties to even


def share(downloads, total):
    if total == 0:
        return 0
    quotient = extended(fractions.Fraction(downloads, total))
    return math.floor(extended(quotient * 100))


def load(board):
    with open(os.path.join(board, "qxvorn.cfg"), "rb") as f:
        lines = read_lines(f.read())
    if len(lines) < 4:
        raise RunError(62)
    paths = [line.strip(b" ") for line in lines[:3]]
    names = [line[:24] for line in lines[3:] if line != b""]
    return paths, names


MARKER = re.compile(rb"\((?i:AREA) ")


def log_markers(data, run_on=False):
    """The number texts of every marker of the log `data`, in order; RunError when the run must
    fail on the log's lines. Exact for any log of a few megabytes and for any log without NULs
    and without a CR right after an LF (its line ends are then its CRs); for a bigger log beyond
    that it holds only when there are no markers at all, and says so otherwise. With `run_on` (a
    board of more than 999 areas) a text of three digits takes the digits right after it."""
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    if b"\0" not in data and b"\n\r" not in data:
        lines = re.split(rb"\r\n?", data)
        if lines and lines[-1] == b"" and len(data) > 0:
            lines.pop()
        if len(data) == 0:
            lines = []
    elif len(data) <= 4 << 20:
        lines = read_lines(data)
    else:
        # NULs vanish and a CR after an LF stays in the line; only where a NUL stands between a
        # line-ending CR and an LF could a line differ from this cut by that one LF.
        stripped = data.replace(b"\0", b"")
        lines = re.split(rb"(?<!\n)\r", stripped)
        if (len(lines) < 4 or any(len(line) > LONGEST_LINE - 2 for line in lines) or
                MARKER.search(stripped)):
            raise ModelLimit("a big log with NULs needs its markers, long lines or end modelled")
        return []
    for line in lines:
        if len(line) > LONGEST_LINE:
            raise RunError(5)
    if len(lines) < 3:
        raise RunError(62)
    texts = []
    for line in lines:  # every line counts, the last one too
        for m in MARKER.finditer(line):
            text = line[m.end():m.end() + 3]
            if run_on and len(text) == 3 and text.isdigit():
                text = re.match(rb"[0-9]*", line[m.end():]).group()
            texts.append(text)
    return texts


def scan(board, log_path, area_count):
    with open(os.path.join(board, os.fsdecode(log_path)), "rb") as f:
        texts = log_markers(f.read(), area_count > 999)
    downloads = [0] * (area_count + 1)
    for text in texts:
        number = area_number(text)
        if 1 <= number <= area_count:
            downloads[number] += 1
    return len(texts), downloads[1:]


def render(value):
    return (b" " if value >= 0 else b"-") + str(abs(value)).encode()


def fill(width, so_far):
    return b" " * max(0, width - so_far)


def entry(name, downloads, share_value, close):
    count = render(downloads)
    return (name + fill(25, len(name)) + count + fill(5, len(count)) + b"(" +
            str(share_value).encode() + close)


def bulletin(rows, total, date, time):
    summary = b"Total downloads logged: " + render(total) + b"   Log processed " + date + b" at " + time
    length, half = len(summary), len(summary) // 2
    out = [b"@CLS@@1F@\xc9" + b"\xcd" * 77 + b"\xbb",
           b"@1F@\xba" + b" " * 77 + b"\xba",
           b"@1F@\xba@1E@" + b" " * 25 + TITLE + b" " * 25 + b"@1F@\xba",
           b"@1F@\xba@1E@    " + CREDIT + b"   @1F@\xba",
           b"\xba    @10@" + b"\xc4" * 70 + b"   @1F@\xba",
           b"\xba" + b" " * max(0, 38 - half) + b"@17@" + summary +
           b" " * max(0, half - length + 39) + b"@1F@\xba",
           b"\xba" + b" " * 77 + b"\xba",
           b"\xc8" + b"\xcd" * 77 + b"\xbc",
           b"@01@\xda" + b"\xc4" * 77 + b"\xbf"]
    table = (len(rows) + 1) // 2
    for t in range(table):
        line = b"@01@\xb3  @07@" + entry(*rows[t], b"%)")
        line += fill(46, len(line)) + b" @01@\xb3  @07@"
        if table + t < len(rows):
            line += entry(*rows[table + t], b"%)  ")
        else:
            line += fill(94, len(line))
        out.append(line + b"@01@\xb3")
    out.append(b"@01@\xc0" + b"\xc4" * 77 + b"\xd9")
    return b"".join(line + b"\r\n" for line in out)


def expect(board, date=b"12-09-2026", time=b"14:05:07"):
    """The two bulletins of a complete run in `board`, or RunError."""
    paths, names = load(board)
    total, downloads = scan(board, paths[0], len(names))
    rows = [(name, count, share(count, total)) for name, count in zip(names, downloads)]
    ranked = sorted(rows, key=lambda row: -row[1])  # stable: ties keep configuration order
    return bulletin(rows, total, date, time), bulletin(ranked, total, date, time)


def self_check():
    golden = os.path.join(os.environ["QX_SOURCE"], "tests", "golden", "five_areas")
    areas, ranked = expect(golden)
    for name, made in (("areas.bbs.expected", areas), ("ranked.bbs.expected", ranked)):
        with open(os.path.join(golden, name), "rb") as f:
            if f.read() != made:
                sys.exit("qx_model.py: the model no longer gives the golden " + name)
    assert share(53, 100) == 52 and share(59, 100) == 58 and share(29, 100) == 29


def is_line_prefix(actual, expected):
    return expected.startswith(actual) and (actual == b"" or actual.endswith(b"\r\n"))


def main(argv):
    if argv[1] == "expect":
        self_check()
        stamp = [a.encode() for a in argv[4:6]] or [b"12-09-2026", b"14:05:07"]
        try:
            areas, ranked = expect(argv[2], *stamp)
        except RunError as error:
            print(error.number)
            return 0
        for name, made in (("areas.bbs", areas), ("ranked.bbs", ranked)):
            with open(os.path.join(argv[3], name), "wb") as f:
                f.write(made)
        print(0)
        return 0
    if argv[1] == "prefix":
        with open(argv[2], "rb") as a, open(argv[3], "rb") as e:
            return 0 if is_line_prefix(a.read(), e.read()) else 1
    sys.exit("usage: qx_model.py expect BOARD OUT [DATE TIME] | prefix ACTUAL EXPECTED")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
