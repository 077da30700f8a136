#!/usr/bin/env python3
"""Writes Qt Designer .ui files one element a line.

An element holding other elements opens and closes on lines of its own, its
children indented by one space; an element holding only text (or nothing) is
one line, its text kept byte for byte. The whitespace between elements is all
that changes, and uic ignores it, so the generated widgets stay the same.

Usage: scripts/format-ui.py [--check] FILE...
  --check  change nothing; list the files not so written and exit 1
"""
import re
import sys

# A tag, comment, processing instruction or CDATA section, or the text between.
TOKEN = re.compile(r"<!--.*?-->|<!\[CDATA\[.*?\]\]>|<\?.*?\?>|<[^>]*>|[^<]+", re.S)


def tokens(text):
    pos = 0
    for match in TOKEN.finditer(text):
        if match.start() != pos:
            raise ValueError(f"unreadable XML at byte {pos}")
        pos = match.end()
        yield match.group(0)
    if pos != len(text):
        raise ValueError(f"unreadable XML at byte {pos}")


def kind(token):
    if token.startswith("</"):
        return "close"
    if token.startswith("<!--") or token.startswith("<?") or token.startswith("<!"):
        return "other"
    if token.startswith("<"):
        return "empty" if token.endswith("/>") else "open"
    return "text"


def format_ui(text):
    items = list(tokens(text))
    lines = []
    depth = 0
    i = 0
    while i < len(items):
        token = items[i]
        what = kind(token)
        if what == "text":
            if token.strip():
                raise ValueError(f"text outside a leaf element: {token.strip()[:40]!r}")
            i += 1
            continue
        if what == "open":
            # A leaf: the open tag, its text (if any) and its close tag.
            j = i + 1
            body = ""
            if j < len(items) and kind(items[j]) == "text":
                body = items[j]
                j += 1
            if j < len(items) and kind(items[j]) == "close":
                lines.append(" " * depth + token + body + items[j])
                i = j + 1
                continue
            if body.strip():
                raise ValueError(f"mixed text and elements in {token}")
            lines.append(" " * depth + token)
            depth += 1
            i += 1
            continue
        if what == "close":
            depth -= 1
            if depth < 0:
                raise ValueError(f"{token} closes nothing")
        lines.append(" " * depth + token)
        i += 1
    if depth != 0:
        raise ValueError("an element is not closed")
    return "\n".join(lines) + "\n"


def main(argv):
    check = False
    if argv and argv[0] == "--check":
        check = True
        argv = argv[1:]
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    unformatted = []
    for path in argv:
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        try:
            formatted = format_ui(text)
        except ValueError as error:
            print(f"format-ui.py: {path}: {error}", file=sys.stderr)
            return 2
        if formatted == text:
            continue
        if check:
            unformatted.append(path)
        else:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(formatted)
            print(f"formatted {path}")
    for path in unformatted:
        print(f"  {path}", file=sys.stderr)
    return 1 if unformatted else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
