#!/usr/bin/env python3
"""Reads a station-log folder as the end-to-end tests see it, independently of
the project's own reader: every month file (station-log-YYYY-MM.csv) in the
order of its year and month, its header row checked, each record parsed as
RFC 4180 CSV.

usage: station_log_entries.py FOLDER [--after SEQUENCE] [--torn] [--markdown N]

Prints one line per whole entry with a sequence above SEQUENCE (default 0):
    sequence|event|bytes|details
with backslash, CR and LF of the details written as \\\\, \\r, \\n (the details
come last: a "|" in them is theirs).
--torn prints instead, for each file whose last record is unfinished, the
file, the line it starts on and its text (escaped alike); nothing when none is.
--markdown N prints the first N entries after SEQUENCE as a Markdown table,
the chain values cut short.

A record that is not the last of its file and does not have the twelve
fields, or a header row that is not the log's, is an error: exit status 1.
"""
import csv
import io
import os
import re
import sys

FIELDS = ["sequence", "local_time", "utc_offset", "zone", "daylight_saving", "utc_time",
          "host", "user", "event", "details", "bytes", "chain"]
MONTH_FILE = re.compile(r"^station-log-(\d{4})-(\d{2})\.csv$")


def escaped(text):
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def month_files(folder):
    """The month files in order; none while the folder is not made yet."""
    if not os.path.exists(folder):
        return []
    named = []
    for name in os.listdir(folder):
        match = MONTH_FILE.match(name)
        if match:
            named.append((int(match.group(1)), int(match.group(2)), name))
    return [os.path.join(folder, name) for _, _, name in sorted(named)]


def records(data):
    """(line the record starts on, fields, whole) for each record of the
    file's text; whole is False for a last record the file does not end."""
    text = data.decode("utf-8")
    found = []
    reader = csv.reader(io.StringIO(text, newline=""), strict=True)
    while True:
        line = reader.line_num + 1
        try:
            fields = next(reader)
        except StopIteration:
            break
        except csv.Error:  # a quote never closed: the end came inside a field
            found.append((line, None, False))
            break
        found.append((line, fields, True))
    if found and found[-1][2] and not text.endswith("\r\n"):
        last_line, fields, _ = found[-1]
        found[-1] = (last_line, fields, False)
    return found


def torn_text(data, line):
    text = data.decode("utf-8", errors="replace")
    return "".join(text.splitlines(keepends=True)[line - 1:])


class LogProblem(Exception):
    pass


def read_folder(folder):
    """The whole entries of the folder as dicts, and the torn tails as
    (file, line, text)."""
    entries, torn = [], []
    for path in month_files(folder):
        with open(path, "rb") as file:
            data = file.read()
        found = records(data)
        if not found or found[0][1] != FIELDS:
            raise LogProblem(f"{path}: the first line is not the header row")
        for index, (line, fields, whole) in enumerate(found[1:], start=1):
            last = index == len(found) - 1
            if not whole or fields is None or len(fields) != len(FIELDS):
                if last:
                    torn.append((path, line, torn_text(data, line)))
                    continue
                raise LogProblem(f"{path}: line {line} is not a whole entry: {fields!r}")
            entry = dict(zip(FIELDS, fields))
            entry["file"], entry["line"] = path, line
            entries.append(entry)
    return entries, torn


def markdown(entries):
    columns = FIELDS
    rows = ["| " + " | ".join(columns) + " |", "|" + "---|" * len(columns)]
    for entry in entries:
        cells = []
        for column in columns:
            value = entry[column]
            if column == "chain":
                value = value[:12] + "…"
            cells.append(value.replace("|", "\\|").replace("\r\n", " ").replace("\n", " "))
        rows.append("| " + " | ".join(cells) + " |")
    return "\n".join(rows)


def main(arguments):
    if not arguments or arguments[0].startswith("-"):
        sys.stderr.write(__doc__)
        return 2
    folder, after, mode, count = arguments[0], 0, "entries", 0
    rest = arguments[1:]
    while rest:
        option = rest.pop(0)
        if option == "--after" and rest:
            after = int(rest.pop(0))
        elif option == "--torn":
            mode = "torn"
        elif option == "--markdown" and rest:
            mode, count = "markdown", int(rest.pop(0))
        else:
            sys.stderr.write(__doc__)
            return 2
    try:
        entries, torn = read_folder(folder)
    except (LogProblem, OSError, UnicodeDecodeError) as problem:
        sys.stderr.write(f"station_log_entries.py: {problem}\n")
        return 1
    if mode == "torn":
        for path, line, text in torn:
            print(f"{path}|{line}|{escaped(text)}")
        return 0
    chosen = [entry for entry in entries if int(entry["sequence"]) > after]
    if mode == "markdown":
        print(markdown(chosen[:count]))
        return 0
    for entry in chosen:
        print("|".join([entry["sequence"], entry["event"], entry["bytes"], escaped(entry["details"])]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
