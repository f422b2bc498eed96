#!/usr/bin/env python3
"""What an installed Tessaro tells its user: the documents in share/doc/tessaro
(of a DESTDIR install) and the help speak of the commands on the PATH. A path
of a source folder (build/..., scripts/..., packaging/..., tools/..., tests/...)
stands only in a passage that says it is about a source folder; a document
named in a link or in backquotes is installed under that name, and a link
within a document leads to one of its headings. The source README still opens
with the two set-up commands of a source folder, and both exist.

Usage: installed_docs_test.py <source folder> <build folder>
"""
import os
import re
import subprocess
import sys
import tempfile

source, build = sys.argv[1:3]
failures = []


def fail(text):
    failures.append(text)


SOURCE_PATH = re.compile(r"(?<![\w./~-])(build|scripts|packaging|tools|tests)/")


def passages(lines, verbatim):
    """Blocks of lines between blank lines; a block of verbatim lines (a
    command, a table row) belongs with the text before it, which introduces
    it. Yields (first line number, text)."""
    blocks, current, start = [], [], 0
    for number, line in enumerate(lines + [""], 1):
        if line.strip():
            if not current:
                start = number
            current.append(line)
        elif current:
            blocks.append((start, current))
            current = []
    merged = []
    for start, block in blocks:
        if merged and all(verbatim(line) for line in block):
            merged[-1] = (merged[-1][0], merged[-1][1] + block)
        else:
            merged.append((start, block))
    return [(start, " ".join(line.strip() for line in block)) for start, block in merged]


def check_source_paths(name, lines, verbatim):
    for start, text in passages(lines, verbatim):
        found = SOURCE_PATH.search(text)
        if found and "source folder" not in text:
            fail(f"{name}:{start}: names {found.group(0)}... without saying it is a source folder's")


def slug(heading):
    """The anchor a Markdown viewer gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


with tempfile.TemporaryDirectory() as destdir:
    done = subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], capture_output=True,
                          text=True, env=dict(os.environ, DESTDIR=destdir))
    if done.returncode != 0:
        fail(f"cmake --install failed: {done.stderr.strip()}")
    docs = os.path.join(destdir, "usr/share/doc/tessaro")
    installed = set(os.listdir(docs)) if os.path.isdir(docs) else set()
    for doc in sorted(name for name in installed if name.endswith(".md")):
        with open(os.path.join(docs, doc), encoding="utf-8") as f:
            text = f.read()
        lines = text.split("\n")
        check_source_paths(doc, lines, lambda line: line.startswith("    "))
        if "<!--" in text:
            fail(f"{doc} holds a comment meant for the source")
        anchors = {slug(line.lstrip("#")) for line in lines if line.startswith("#")}
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if target.startswith("#"):
                if target[1:] not in anchors:
                    fail(f"{doc} links to {target}, which is none of its headings")
            elif "://" not in target and target not in installed:
                fail(f"{doc} links to {target}, which is not installed beside it")
        for named in re.findall(r"`([\w.-]+\.md|LICENSE|copyright|changelog[\w.]*)`", text):
            if named not in installed:
                fail(f"{doc} names `{named}`, which is not installed beside it")

# The help: comments left out, "|" lines kept as written.
with open(os.path.join(source, "help", "tessaro-help.txt"), encoding="utf-8") as f:
    help_lines = ["" if line.startswith(("#", "@")) else line for line in f.read().split("\n")]
check_source_paths("help/tessaro-help.txt", help_lines, lambda line: line.startswith("|"))

# The source README's first commands: a source folder's two scripts.
with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
    readme = f.read()
first_block = re.search(r"((?:^    .*\n)+)", readme, re.M)
commands = [line.split()[0] for line in first_block.group(1).splitlines()] if first_block else []
if commands != ["scripts/run.sh", "scripts/test.sh"]:
    fail(f"the source README's first commands are {commands}, not scripts/run.sh and scripts/test.sh")
for command in commands:
    if not os.access(os.path.join(source, command), os.X_OK):
        fail(f"the source README's {command} is not an executable script")

for text in failures:
    print("FAIL:", text)
if failures:
    sys.exit(1)
print("PASS")
