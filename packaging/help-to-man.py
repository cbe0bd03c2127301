#!/usr/bin/env python3
"""Writes kestro-render's manual page from its own --help and --version texts, so that the page
never disagrees with the tool, and adds the parts --help leaves out (NAME, DESCRIPTION, EXAMPLES,
SEE ALSO) from a roff include file whose sections start with [NAME] lines.

The --help text's layout is read as it is written: "Usage:" then the command forms; headings
(a line ending with ':' followed by indented options); indented items, whose term and text are
parted by two or more spaces and whose longer text continues on deeper-indented lines; and plain
paragraphs.

Usage: help-to-man.py TOOL INCLUDE OUTPUT
"""
import re
import subprocess
import sys
from datetime import datetime, timezone
import os


def roff_text(text):
    """Text as roff shows it literally: backslashes, hyphens (typed as options are) and a leading dot."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def read_include(path):
    sections, name = {}, None
    with open(path, encoding="utf-8") as include:
        for line in include:
            heading = re.fullmatch(r"\[(.+)\]\n?", line)
            if heading:
                name = heading.group(1)
                sections[name] = ""
            elif name is not None:
                sections[name] += line
    return {name: body.strip("\n") for name, body in sections.items()}


def blocks_of(text):
    """The help text's blank-line separated blocks, as lists of lines."""
    blocks, current = [], []
    for line in text.splitlines():
        if line.strip():
            current.append(line.rstrip())
        elif current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)
    return blocks


def indent_of(line):
    return len(line) - len(line.lstrip(" "))


def text_column(lines):
    """Where the items' texts start: the column most '  term   text' lines put them at."""
    columns = [len(m.group(1)) for m in (re.match(r"(\s+\S.*?\s{2,})\S", line) for line in lines) if m]
    return max(set(columns), key=columns.count) if columns else None


def split_item(line, column):
    """(term, text) of an item line, or None for a line of prose."""
    stripped = line.strip()
    parts = re.split(r"\s{2,}", stripped, maxsplit=1)
    if len(parts) == 2:
        return parts[0], parts[1]
    if column and len(line) > column and line[column - 1] == " " and line[column] != " ":
        return line[:column].strip(), line[column:].strip()  # a term that fills its column
    if stripped.startswith("-") or stripped.startswith("kestro-render"):
        return stripped, ""
    labelled = re.match(r"(.{1,40}?): (.*)", stripped)
    if labelled and column and indent_of(line) < column:
        return labelled.group(1), labelled.group(2)  # "Name: text" in a table of names
    return None


def items_of(lines):
    """Indented items: (term, text) for '  term   text' lines with their continuation lines, and
    (None, text) for indented prose."""
    items = []
    column = text_column(lines)
    for line in lines:
        stripped = line.strip()
        if items and indent_of(line) > 2:
            term, text = items[-1]
            items[-1] = (term, (text + " " + stripped).strip())
            continue
        item = split_item(line, column)
        if item:
            items.append(item)
        elif items and items[-1][0] is None:
            items[-1] = (None, items[-1][1] + " " + stripped)
        else:
            items.append((None, stripped))
    return items


def roff_items(items):
    out = []
    for term, text in items:
        if term is None:
            out += [".PP", roff_text(text)]
        else:
            out += [".TP", ".B " + roff_text(term), roff_text(text)]
    return out


def roff_paragraph(lines):
    """A paragraph; one that opens with a label ("Output files: ...") shows the label in bold."""
    text = " ".join(line.strip() for line in lines)
    label = re.match(r"([A-Z][a-z ]+:) (.*)", text)
    if label:
        return [".PP", ".B " + roff_text(label.group(1)), roff_text(label.group(2))]
    return [".PP", roff_text(text)]


def render_help(help_text):
    """The SYNOPSIS, DESCRIPTION additions and OPTIONS sections from the --help text."""
    synopsis, description, options, notes = [], [], [], []
    for block in blocks_of(help_text):
        if block[0] == "Usage:":
            usage = items_of(block[1:])
            synopsis += [line for term, _ in usage for line in (".B " + roff_text(term), ".br")]
            description += roff_items(usage)
            continue
        target = notes or options or description
        i = 0
        while i < len(block):
            line = block[i]
            if indent_of(line) == 0:
                following = block[i + 1] if i + 1 < len(block) else ""
                if line.endswith(":") and following.lstrip().startswith("-"):
                    target = options
                    options += [".SS " + roff_text(line[:-1])]
                    i += 1
                    continue
                paragraph = [line]
                i += 1
                while i < len(block) and indent_of(block[i]) == 0:
                    paragraph.append(block[i])
                    i += 1
                if target is options and not notes:
                    notes = [".SH NOTES"]  # the prose after the options: files, summary, status
                    target = notes
                target += roff_paragraph(paragraph)
            else:
                indented = []
                while i < len(block) and indent_of(block[i]) > 0:
                    indented.append(block[i])
                    i += 1
                target += roff_items(items_of(indented))
    return synopsis, description, options + notes


def main():
    tool, include_path, output = sys.argv[1:4]
    run = lambda option: subprocess.run([tool, option], check=True, capture_output=True, text=True).stdout
    version_lines = run("--version").splitlines()
    synopsis, description, options = render_help(run("--help"))
    include = read_include(include_path)

    # SOURCE_DATE_EPOCH keeps the page's date reproducible in package builds.
    when = datetime.fromtimestamp(int(os.environ.get("SOURCE_DATE_EPOCH", "0")) or datetime.now().timestamp(),
                                  timezone.utc)
    name, version = version_lines[0].split(" ")[:2]
    page = [
        '.\\" Made by help-to-man.py from "%s --help" and "--version"; edit those, not this.' % name,
        '.TH %s 1 "%s" "%s %s" "User Commands"' % (name.upper(), when.strftime("%B %Y"), name, version),
        ".SH NAME", include["NAME"],
        ".SH SYNOPSIS", *synopsis,
        ".SH DESCRIPTION", include["DESCRIPTION"], *description,
        ".SH OPTIONS", *options,
    ]
    if "EXAMPLES" in include:
        page += [".SH EXAMPLES", include["EXAMPLES"]]
    page += [".SH VERSION", ".nf", *[roff_text(line) for line in version_lines], ".fi"]
    if "SEE ALSO" in include:
        page += [".SH SEE ALSO", include["SEE ALSO"]]
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
