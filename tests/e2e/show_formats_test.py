"""`qxvorn --show FILE --format=ansi|html|text|terminal`, looked at as a person would: the example
board's bulletins, a bulletin of every colour and one of awkward bytes. The HTML page opened in
headless Chromium and screenshotted, the screenshot's pixels read at known cells (the frame, a
row's text, the background, each of the 16 colours) and found in the palette's values; the page's
text (tags out, references read) equal to --format=text row for row, each character in the
colours the codes give it and the style holding exactly those colours; no script, nothing
fetched, its one style allowed by the hash of its policy. The ANSI file replayed in pyte (decoded
from code page 437, up to its byte 26) giving the cells and colours of --show on a terminal,
drawn by ansilove pixel for pixel as ansilove draws the bulletin itself, and ending in its SAUCE
record. An unknown format exits 2."""

import base64
import hashlib
import html.parser
import os
import re
import shutil
import subprocess
import tempfile

import pyte
from PIL import Image

from pyte_lib import (BINARY, LIBFAKETIME, Screen, check, environment, finish, record, replay)

SOURCE = os.environ["QX_SOURCE"]
PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
           "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"]
CODE = re.compile(rb"@([0-9A-Fa-f])([0-9A-Fa-f])@")
PADDING = 8  # the page's margin around the grid, in pixels
ROW_HEIGHT = 16


def rgb(value):
    return tuple(int(value[k:k + 2], 16) for k in (1, 3, 5))


def show(board, name, form, **settings):
    result = subprocess.run([BINARY, "--show", name, "--format=" + form], cwd=board,
                            env=environment(**settings), stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60)
    check("%s --format=%s: exits 0" % (name, form), result.returncode == 0, result.stderr[:200])
    return result.stdout


def model_cells(data):
    """What each shown character of a bulletin is, by a plain reading of its markup: rows of
    (character, foreground, background), the terminal's own colours as None."""
    rows, row = [], []
    colours = (None, None)
    at = 0
    data = data.split(b"\x1a")[0]
    while at < len(data):
        if data.startswith(b"@CLS@", at):
            at += 5
            continue
        code = CODE.match(data, at)
        if code:
            colours = (int(code.group(2), 16), int(code.group(1), 16))
            at += 4
            continue
        if data[at] == 13:
            rows.append(row)
            row = []
            at += 2 if data.startswith(b"\r\n", at) else 1
            continue
        row.append((data[at:at + 1].decode("cp437"), colours))
        at += 1
    if row:
        rows.append(row)
    return rows


class Page(html.parser.HTMLParser):
    """The grid's text, the colours of each of its characters by the page's style, the style,
    the policy, and every tag and attribute met."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.in_pre = self.in_style = False
        self.classes = []
        self.text = []  # (character, the classes it stands in)
        self.style = ""
        self.policy = None
        self.tags = []

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        self.tags.append((tag, attributes))
        if tag == "pre":
            self.in_pre = True
        elif tag == "style":
            self.in_style = True
        elif tag == "span":
            self.classes.append(attributes.get("class", ""))
        elif tag == "meta" and attributes.get("http-equiv") == "Content-Security-Policy":
            self.policy = attributes["content"]

    def handle_endtag(self, tag):
        if tag == "pre":
            self.in_pre = False
        elif tag == "style":
            self.in_style = False
        elif tag == "span":
            self.classes.pop()

    def handle_data(self, data):
        if self.in_style:
            self.style += data
        elif self.in_pre:
            classes = self.classes[-1] if self.classes else None
            self.text += [(c, classes) for c in data]


def parse_page(data):
    page = Page()
    page.feed(data.decode("utf-8"))
    page.close()
    # A reader of the page drops the line feed right after <pre>.
    if page.text and page.text[0][0] == "\n":
        page.text = page.text[1:]
    rules = dict(re.findall(r"\.([fb]\d+)\{(?:color|background):(#[0-9A-F]{6})\}", page.style))
    return page, rules


def check_page(board, name, label):
    with open(os.path.join(board, name), "rb") as f:
        bulletin = f.read()
    data = show(board, name, "html")
    plain = show(board, name, "text").decode("utf-8")
    page, rules = parse_page(data)
    text = "".join(c for c, _ in page.text)
    check(label + ": the page's text is --format=text row for row",
          text.split("\n") == plain.split("\n"),
          "first row that differs: %r" % next(((a, b) for a, b in
                                               zip(text.split("\n"), plain.split("\n")) if a != b),
                                              None))
    # Each character in the colours its code gives it: its classes' values in the style.
    expected = [cell for row in model_cells(bulletin) for cell in row]
    got = [(c, k) for c, k in page.text if c != "\n"]
    wrong = []
    for (_, colours), (shown, classes) in zip(expected, got):
        fg, bg = colours
        want = None if fg is None else (PALETTE[fg], PALETTE[bg & 7])
        have = None
        if classes:
            f, b = classes.split()
            have = (rules.get(f), rules.get(b))
        if want != have:
            wrong.append((shown, want, have))
    check(label + ": every character in the colours of its code",
          not wrong and len(expected) == len(got), "%r" % wrong[:3])
    used = {PALETTE[c[1][0]] for c in expected if c[1][0] is not None}
    used |= {PALETTE[c[1][1] & 7] for c in expected if c[1][1] is not None}
    check(label + ": the style gives the colours of the codes, no others",
          set(rules.values()) == used, "%s and %s" % (sorted(set(rules.values())), sorted(used)))
    check(label + ": nothing else but the page's black and the screen's own grey",
          set(re.findall(r"#[0-9A-Fa-f]{6}", data.decode("utf-8"))) - used <= {"#000000",
                                                                               "#AAAAAA"})
    names = {tag for tag, _ in page.tags}
    check(label + ": no script, nothing fetched",
          names <= {"html", "head", "meta", "title", "style", "body", "pre", "span"} and
          not any(k in ("src", "href", "style") for _, a in page.tags for k in a) and
          "url(" not in page.style and "@import" not in page.style, repr(sorted(names)))
    digest = base64.b64encode(hashlib.sha256(page.style.encode("utf-8")).digest()).decode()
    check(label + ": the policy allows its style by hash and nothing else",
          page.policy == "default-src 'none'; style-src 'sha256-%s'" % digest, repr(page.policy))
    return data


def screenshot(page_path, image_path, rows):
    profile = tempfile.mkdtemp()
    command = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--hide-scrollbars", "--force-device-scale-factor=1",
               "--window-size=1000,%d" % (2 * PADDING + ROW_HEIGHT * rows + 40),
               "--screenshot=" + image_path, "file://" + page_path]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    try:
        subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return Image.open(image_path).convert("RGB")


class Cells:
    """The screenshot's pixels by cell of the grid, the cell's width found from a row of
    `columns` cells that starts at column 1 in `colour` (row `row`)."""

    def __init__(self, image, row, colour, columns):
        self.pixels = image.load()
        y = PADDING + (row - 1) * ROW_HEIGHT + ROW_HEIGHT // 2
        xs = [x for x in range(image.size[0]) if self.pixels[x, y] == rgb(colour)]
        self.left = PADDING
        self.width = (xs[-1] + 1 - PADDING) / columns if xs else 0

    def colours(self, row, column, middle=False):
        """The colours of the pixels of a cell (its middle alone, where a glyph that fills its
        cell cannot bleed from the next one), most frequent first."""
        counts = {}
        x0 = self.left + (column - 1) * self.width
        y0 = PADDING + (row - 1) * ROW_HEIGHT
        inset = (self.width / 4, 3) if middle else (1, 1)
        for x in range(int(x0 + inset[0]), int(x0 + self.width - inset[0])):
            for y in range(y0 + inset[1], y0 + ROW_HEIGHT - inset[1]):
                counts[self.pixels[x, y]] = counts.get(self.pixels[x, y], 0) + 1
        return sorted(counts, key=counts.get, reverse=True)


def check_screenshot_of_ranked(board, page):
    path = os.path.join(board, "ranked.html")
    with open(path, "wb") as f:
        f.write(page)
    image = screenshot(path, os.path.join(board, "ranked.png"), 17)
    cells = Cells(image, 1, "#0000AA", 79)
    check("screenshot: the header's blue row is 79 cells of a monospace grid",
          8 < cells.width < 12, "cell width %s" % cells.width)
    frame = cells.colours(2, 1)
    check("screenshot: the frame's cell is bright white on blue",
          frame[0] == rgb("#0000AA") and rgb("#FFFFFF") in frame, repr(frame[:4]))
    games = cells.colours(10, 4)  # the "G" of Games
    check("screenshot: a row's text is light grey on black",
          games[0] == rgb("#000000") and rgb("#AAAAAA") in games, repr(games[:4]))
    title = cells.colours(3, 27)  # the "Q" of the title
    check("screenshot: the title is yellow on blue",
          title[0] == rgb("#0000AA") and rgb("#FFFF55") in title, repr(title[:4]))
    check("screenshot: the background beside the grid is black",
          cells.colours(10, 81) == [rgb("#000000")] and cells.colours(19, 10) == [rgb("#000000")])


def check_screenshot_of_palette(board):
    """Every foreground on every background as full blocks: each cell of one colour."""
    lines = []
    for background in range(8):
        line = b""
        for foreground in range(16):
            line += b"@%X%X@\xdb\xdb " % (background, foreground)
        lines.append(line)
    with open(os.path.join(board, "palette.bbs"), "wb") as f:
        f.write(b"@CLS@" + b"\r\n".join(lines) + b"\r\n")
    page = check_page(board, "palette.bbs", "palette.bbs")
    path = os.path.join(board, "palette.html")
    with open(path, "wb") as f:
        f.write(page)
    image = screenshot(path, os.path.join(board, "palette.png"), 8)
    # Row 1 is on black: its first 48 columns end where the black of the page goes on, so the
    # cell's width comes from row 2, on blue.
    cells = Cells(image, 2, "#0000AA", 48)
    wrong = []
    for background in range(8):
        for foreground in range(16):
            block = cells.colours(background + 1, 3 * foreground + 1, middle=True)
            blank = cells.colours(background + 1, 3 * foreground + 3, middle=True)
            if block != [rgb(PALETTE[foreground])] or blank != [rgb(PALETTE[background])]:
                wrong.append((foreground, background, block[:2], blank[:2]))
    check("screenshot: each of the 16 colours on each of the 8 backgrounds, exactly",
          not wrong, "%r" % wrong[:3])


def ansi_body(data):
    return data[:data.rindex(b"\x1a")]


def check_ansi(board, name, label, rows=25, glyphs=""):
    """`glyphs`: the characters --show gives control bytes, which the ANSI file sends as "?"."""
    with open(os.path.join(board, name), "rb") as f:
        bulletin = f.read()
    data = show(board, name, "ansi")
    body = ansi_body(data)
    sauce = data[len(body) + 1:]
    check(label + ": a byte 26 and a SAUCE record of 128 bytes end it",
          len(sauce) == 128 and sauce.startswith(b"SAUCE00"), repr(sauce[:16]))
    check(label + ": SAUCE: the title names the bulletin",
          sauce[7:42] == name.encode().ljust(35)[:35], repr(sauce[7:42]))
    check(label + ": SAUCE: character data, ANSI, 80 columns, its size",
          sauce[94] == 1 and sauce[95] == 1 and int.from_bytes(sauce[96:98], "little") == 80 and
          int.from_bytes(sauce[90:94], "little") == len(body))
    check(label + ": CR LF line ends, no control byte of the text sent",
          re.sub(rb"\x1b\[[0-9;]*[mJH]|\r\n", b"", body).translate(None, bytes(range(32, 256)))
          in (b"",), repr(body[:60]))
    check(label + ": the code page 437 bytes kept",
          re.sub(rb"\x1b\[[0-9;]*[mJH]|\r\n", b"", body).count(b"\xcd") ==
          CODE.sub(b"", bulletin).count(b"\xcd"))
    # Replayed in a terminal model: the same cells as --show on a terminal.
    ansi_screen = Screen(80, rows)
    pyte.Stream(ansi_screen).feed(body.decode("cp437"))
    terminal = replay(record("'%s' --show '%s'" % (BINARY, name), board, rows=rows), rows=rows)
    def same(ansi, shown):
        return ansi == shown or (ansi[0] == "?" and shown[0] in glyphs and ansi[1:] == shown[1:])
    differ = [(r, c, ansi_screen.cell(r, c), terminal.cell(r, c))
              for r in range(1, rows + 1) for c in range(1, 81)
              if not same(ansi_screen.cell(r, c), terminal.cell(r, c))]
    check(label + ": replayed in pyte, the cells and colours of --show on a terminal",
          not differ, "%r" % differ[:3])
    if glyphs:
        return  # ansilove draws control bytes of its own accord
    # Drawn by ansilove: the same picture as the bulletin itself read as @X colour codes.
    ansi_path = os.path.join(board, name + ".ans")
    with open(ansi_path, "wb") as f:
        f.write(data)
    codes_path = os.path.join(board, name + ".pcb")
    with open(codes_path, "wb") as f:
        f.write(CODE.sub(rb"@X\1\2", bulletin))
    pictures = []
    for source, kind in ((ansi_path, "ans"), (codes_path, "pcb")):
        picture = source + ".png"
        subprocess.run(["ansilove", "-q", "-t", kind, "-f", "80x25", "-o", picture, source],
                       check=True, stdout=subprocess.DEVNULL, timeout=60)
        pictures.append(Image.open(picture).convert("RGB"))
    check(label + ": ansilove draws the ANSI file as it draws the bulletin, pixel for pixel",
          pictures[0].size == pictures[1].size and
          pictures[0].tobytes() == pictures[1].tobytes(),
          "%s and %s" % (pictures[0].size, pictures[1].size))


def write_bulletins(board):
    for name in ("qxvorn.cfg", "downloads.log"):
        shutil.copy(os.path.join(SOURCE, "examples", "board", name), board)
    env = environment(FAKETIME="2026-12-09 14:05:07", LD_PRELOAD=LIBFAKETIME)
    subprocess.run([BINARY], cwd=board, env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, timeout=60)


def main():
    with tempfile.TemporaryDirectory() as board:
        os.chmod(board, 0o755)
        write_bulletins(board)
        for name in ("areas.bbs", "ranked.bbs"):
            check_page(board, name, name)
            check_ansi(board, name, name)
        check_screenshot_of_ranked(board, check_page(board, "ranked.bbs", "ranked.bbs"))
        check_screenshot_of_palette(board)
        check_ansi(board, "palette.bbs", "palette.bbs")

        # Awkward bytes: markup characters of HTML, control bytes in a name, a clear, text in
        # the terminal's own colours, a code cut short, a bright background.
        with open(os.path.join(board, "odd.bbs"), "wb") as f:
            f.write(b"plain <b>&amp;</b> \"q\"\r\n@1F@Esc\x1b[2J here\x07 and \x7f del\r\n"
                    b"@CLS@@F4@bright bg@1\r\n\r\n\xb0\xb1\xb2 \x00 @4E@lone\nfeed\r\n")
        check_page(board, "odd.bbs", "odd.bbs")
        with open(os.path.join(board, "controls.bbs"), "wb") as f:
            f.write(bytes(range(1, 13)) + bytes(range(14, 26)) + bytes(range(27, 32)) + b"\x7f\n\0")
        glyphs = show(board, "controls.bbs", "text").decode("utf-8")
        check_ansi(board, "odd.bbs", "odd.bbs", glyphs=glyphs)
        data = show(board, "odd.bbs", "ansi")
        check("odd.bbs: the name's ESC, BEL and DEL are \"?\" in the ANSI file",
              b"Esc?[2J here? and ? del" in data)

        # --format=text is the plain form; terminal the terminal's form into a pipe too.
        text = show(board, "ranked.bbs", "text")
        with open(os.path.join(SOURCE, "tests", "golden", "example_board",
                               "ranked.show.expected"), "rb") as f:
            check("--format=text: the golden plain text", text == f.read())
        coloured = show(board, "ranked.bbs", "terminal", TERM="xterm", LC_ALL="C.UTF-8")
        check("--format=terminal into a pipe: colours sent", b"\x1b[" in coloured)
        plain = show(board, "ranked.bbs", "terminal", TERM="xterm", LC_ALL="C.UTF-8",
                     NO_COLOR="1")
        check("--format=terminal with NO_COLOR: no colours", b"\x1b[4" not in plain)

        # Standard input: the page gives every colour; the same text.
        with open(os.path.join(board, "ranked.bbs"), "rb") as f:
            piped = subprocess.run([BINARY, "--show", "-", "--format=html"], stdin=f,
                                   capture_output=True, env=environment(), timeout=60)
        page, rules = parse_page(piped.stdout)
        check("--show - --format=html: every colour in the style",
              set(rules.values()) == set(PALETTE), repr(sorted(set(rules.values()))))
        check("--show - --format=html: titled \"bulletin\"", b"<title>bulletin</title>" in piped.stdout)

        for arguments in (["--show", "ranked.bbs", "--format=pdf"], ["--format=html"],
                          ["--check", "--format=ansi"], ["--show", "ranked.bbs", "--format=json"]):
            result = subprocess.run([BINARY, *arguments], cwd=board, env=environment(),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            check("%s: a usage error, exit 2, nothing written" % " ".join(arguments),
                  result.returncode == 2 and result.stdout == b"" and
                  result.stderr.endswith(b"Try 'qxvorn --help' for more information.\n"),
                  repr((result.returncode, result.stderr)))
    finish()


main()
