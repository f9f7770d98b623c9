#!/usr/bin/env python3
"""Makes the help page from its source and the settings table: the line
<!-- settings --> in res/help/index.htm becomes the list of every setting the
program keeps, taken from src/store/settings_table.inc, so the page cannot
drift from the program. Usage: make_help.py TABLE PAGE OUTPUT"""
import html
import re
import sys
from pathlib import Path

ROW = re.compile(
    r'ZEMLA_SETTING\(\s*(\w+)\s*,\s*(\w+)\s*,\s*"((?:[^"\\]|\\.)*)"\s*,\s*'
    r'"((?:[^"\\]|\\.)*)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*\)', re.S)


def settings_list(table_text):
    rows = []
    for name, kind, default, _read_by, meaning in ROW.findall(table_text):
        shown = {"Flag": "1 or 0", "Text": "text"}[kind]
        default = default if default else "(empty)"
        rows.append(
            f"  <tr><td><code>{html.escape(name)}</code></td><td>{shown}</td>"
            f"<td><code>{html.escape(default)}</code></td><td>{html.escape(meaning)}</td></tr>")
    if not rows:
        raise SystemExit("make_help.py: no settings found in the table")
    head = "  <tr><th>Name</th><th>Holds</th><th>Default</th><th>What it does</th></tr>"
    return "<table class=\"settings\">\n" + head + "\n" + "\n".join(rows) + "\n</table>"


def main():
    table, page, output = (Path(p) for p in sys.argv[1:4])
    text = page.read_text(encoding="utf-8")
    marker = "<!-- settings -->"
    if marker not in text:
        raise SystemExit(f"make_help.py: {page} has no {marker} line")
    text = text.replace(marker, settings_list(table.read_text(encoding="utf-8")))
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
