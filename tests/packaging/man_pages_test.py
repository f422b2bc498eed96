#!/usr/bin/env python3
"""The manual pages against the programs: each renders with man --warnings
and not one warning, its header names the project's version, and every
option, command and control command that the program's --help lists is
written in it (in bold, for the commands). A program that gains an option
fails here until its page documents it.

Usage: man_pages_test.py <source folder> <build folder> <project version>
"""
import os
import re
import shutil
import subprocess
import sys

source, build, version = sys.argv[1:4]
pages = os.path.join(source, "packaging", "man")
failures = []


def fail(text):
    failures.append(text)


def help_text(program):
    # --help never reaches a port; the empty map makes sure.
    env = dict(os.environ, TESSARO_PORTS="")
    done = subprocess.run([os.path.join(build, program), "--help"], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, env=env, timeout=30)
    if done.returncode != 0:
        fail(f"{program} --help exited with {done.returncode}")
    return done.stdout


def page_words(text):
    """The page's source as plain text, and as text that keeps the bold."""
    text = text.replace("\\-", "-").replace("\\&", "").replace("\\%", "")
    plain = re.sub(r"\\f(\(..|\[[^]]*\]|.)", "", text)
    return plain, text


# What --help lists. Options: words that begin with - or -- and a letter.
OPTION = re.compile(r"(?:^|(?<=[\s\[|,(]))(--?[A-Za-z][A-Za-z0-9-]*)")


def options_of(text):
    return sorted(set(OPTION.findall(text)))


def section(text, heading):
    """The indented lines under a heading line, up to the next blank or unindented line."""
    lines, inside = [], False
    for line in text.splitlines():
        if line.startswith(heading):
            inside = True
            continue
        if inside:
            if not line.startswith(" "):
                break
            lines.append(line)
    return lines


def first_words(lines):
    """The word each entry begins with: entries are indented by two spaces, their
    continuation lines by more."""
    words = []
    for line in lines:
        match = re.match(r"  ([a-z][a-z0-9-]*)\b", line)
        if match:
            words.append(match.group(1))
    return words


def commands_of(program, text):
    if program == "ti85-link":
        return first_words(section(text, "Commands:"))
    if program == "ti85-files":
        return sorted(set(re.findall(r"ti85-files ([a-z][a-z0-9-]*)", text)))
    if program == "virtual-ti85":
        return first_words(section(text, "Commands ("))
    return []


def bold(word, text):
    """Whether the page sets the word in bold: \\fBword, or a .B/.BR/.BI/.RB/.IB line holding it."""
    escaped = re.escape(word)
    if re.search(r"\\fB" + escaped + r"(?![A-Za-z0-9-])", text):
        return True
    for line in text.splitlines():
        if re.match(r"\.(B|BR|BI|RB|IB) ", line):
            tokens = re.findall(r'"[^"]*"|\S+', line[line.index(" "):])
            if any(token.strip('"').strip() == word for token in tokens):
                return True
    return False


if not shutil.which("man"):
    print("SKIP: man is not installed")
    sys.exit(77)

for program in ["tessaro", "ti85-link", "ti85-files", "virtual-ti85"]:
    path = os.path.join(pages, program + ".1")
    if not os.path.exists(path):
        fail(f"no manual page {path}")
        continue
    with open(path, encoding="utf-8") as f:
        source_text = f.read()

    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_DISABLE_SECCOMP="1")
    rendered = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, env=env, timeout=60)
    if rendered.returncode != 0 or rendered.stderr.strip():
        fail(f"{program}.1 renders with warnings:\n{rendered.stderr.strip()}")
    for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS",
                    "EXAMPLES", "SEE ALSO"]:
        if not re.search(r"^\.SH \"?" + heading + r"\"?$", source_text, re.M):
            fail(f"{program}.1 has no {heading} section")

    header = re.search(r'^\.TH .*"Tessaro ([^"]*)"', source_text, re.M)
    if not header or header.group(1) != version:
        fail(f"{program}.1's header does not say \"Tessaro {version}\"")

    plain, with_fonts = page_words(source_text)
    listed = help_text(program)
    for option in options_of(listed):
        if not re.search(r"(?<![A-Za-z0-9-])" + re.escape(option) + r"(?![A-Za-z0-9-])", plain):
            fail(f"{program}.1 does not document the option {option}, which {program} --help lists")
    for command in commands_of(program, listed):
        if not bold(command, with_fonts):
            fail(f"{program}.1 does not document the command {command}, which {program} --help lists")

for text in failures:
    print("FAIL:", text)
if failures:
    sys.exit(1)
print("PASS")
