#!/usr/bin/env python3
"""Makes the help page from its source and the two tables: the line
<!-- settings --> in res/help/index.htm becomes the list of every setting the
program keeps, taken from src/store/settings_table.inc, and the line
<!-- policies --> the list of every policy an organisation can set, taken from
src/store/policy_table.inc, so the page cannot drift from the program.
Usage: make_help.py SETTINGS_TABLE POLICY_TABLE PAGE OUTPUT"""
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


STRING = r'"((?:[^"\\]|\\.)*)"'
POLICY = re.compile(
    r'ZEMLA_POLICY\(\s*(\w+)\s*,\s*(\w+)\s*,\s*(\w+)\s*,\s*((?:' + STRING + r'\s*)+),\s*((?:' +
    STRING + r'\s*)+)\)', re.S)


def c_text(literals):
    """The text of adjacent C string literals, escapes undone."""
    parts = re.findall(STRING, literals)
    return "".join(bytes(p, "utf-8").decode("unicode_escape") for p in parts)


def policies_list(table_text):
    kinds = {"PatternList": "a key of patterns, values 1, 2, &hellip;",
             "Choice": "DWORD 1, 2 or 3", "Flag": "DWORD 1 or 0"}
    rows = []
    for m in POLICY.finditer(table_text):
        name, kind, caption, explain = m.group(1), m.group(2), c_text(m.group(4)), c_text(m.group(6))
        if kind not in kinds:
            raise SystemExit(f"make_help.py: policy {name} has an unknown kind {kind}")
        rows.append(
            f"  <tr><td><code>{html.escape(name)}</code></td><td>{kinds[kind]}</td>"
            f"<td><b>{html.escape(caption)}</b><br>{html.escape(explain)}</td></tr>")
    if not rows or len(rows) != len(re.findall(r"^ZEMLA_POLICY\(", table_text, re.M)):
        raise SystemExit("make_help.py: a row of the policy table does not read as a policy")
    head = "  <tr><th>Name</th><th>Holds</th><th>What it does</th></tr>"
    return "<table class=\"settings\">\n" + head + "\n" + "\n".join(rows) + "\n</table>"


def fill(text, page, marker, made):
    if marker not in text:
        raise SystemExit(f"make_help.py: {page} has no {marker} line")
    return text.replace(marker, made)


def main():
    settings, policies, page, output = (Path(p) for p in sys.argv[1:5])
    text = page.read_text(encoding="utf-8")
    text = fill(text, page, "<!-- settings -->", settings_list(settings.read_text(encoding="utf-8")))
    text = fill(text, page, "<!-- policies -->", policies_list(policies.read_text(encoding="utf-8")))
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
