#!/usr/bin/env python3
"""The layers' include views: a source file of each layer's targets,
compiled as the build compiles it (its command in compile_commands.json),
can include a header of every folder that layer stands on and of no other:
a higher layer's header is "No such file or directory". A view widened so
that a layer reaches up fails here, as does an include folder that gives a
layer the whole source tree.

Usage: layer_includes_test.py <source folder> <build folder>
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile

source, build = sys.argv[1:3]

# Each layer and what it may include: whole folders, or single headers.
LAYERS = {
    "platform": ["platform"],
    "ui": ["platform", "ui"],
    "ti85_vars": ["ti85_vars", "platform/byte_fields.h"],
    "link": ["platform", "link"],
    "transfer": ["platform", "ti85_vars", "link", "transfer"],
    "capture": ["platform", "link", "capture"],
    "shell": ["platform", "ui", "ti85_vars", "link", "transfer", "capture", "shell"],
    "tools/virtual_ti85": ["platform", "ti85_vars", "tools/virtual_ti85"],
}
# The headers tried: one of each folder, and the single header that the
# variable files may take from the machine layer.
HEADERS = [
    "platform/machine.h",
    "platform/byte_fields.h",
    "ui/kit.h",
    "ti85_vars/var_file.h",
    "link/packet.h",
    "transfer/receive.h",
    "capture/capture.h",
    "shell/ui_objects.h",
    "tools/virtual_ti85/calculator.h",
]


def allowed(layer, header):
    # A header the layer names, or one in a folder it names.
    return any(header == seen or header.startswith(seen + "/") for seen in LAYERS[layer])


def layer_of(entry):
    # The layer whose CMakeLists.txt made the target: its build folder. (A
    # test may compile a layer's file again, with the whole tree in view.)
    folder = os.path.relpath(entry["directory"], build)
    return folder if folder in LAYERS else None


def probe_command(entry):
    # The build's own command, preprocessing a probe from stdin instead of
    # compiling the file.
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-MD", "-MMD"):
            out.append(word)
    return out + ["-E", "-x", "c++", "-", "-o", os.devnull]


with open(os.path.join(build, "compile_commands.json")) as f:
    entries = json.load(f)

# Every distinct include setting a layer's files are compiled with.
commands = {layer: {} for layer in LAYERS}
for entry in entries:
    layer = layer_of(entry)
    if layer:
        command = probe_command(entry)
        includes = tuple(word for word in command if word.startswith(("-I", "-isystem", "-iquote")))
        commands[layer].setdefault(includes, command)

failures = [f"{layer}: no file of it is compiled" for layer, found in commands.items() if not found]
cases = [(layer, command, header) for layer, found in commands.items() for command in found.values()
         for header in HEADERS]


def run(case):
    layer, command, header = case
    with tempfile.TemporaryDirectory() as empty:
        done = subprocess.run(command, input=f'#include "{header}"\n', capture_output=True, text=True,
                              cwd=empty, timeout=60)
    if allowed(layer, header):
        if done.returncode != 0:
            return f"{layer} cannot include {header}:\n{done.stderr}"
    elif done.returncode == 0:
        return f"{layer} includes {header}, a header it must not see"
    elif "No such file or directory" not in done.stderr or header not in done.stderr:
        return f"{layer} fails on {header} for another reason than a missing file:\n{done.stderr}"
    return None


with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    failures += [failure for failure in pool.map(run, cases) if failure]

for failure in failures:
    print("FAIL:", failure)
print(f"{len(cases)} includes tried from {sum(len(found) for found in commands.values())} include settings")
sys.exit(1 if failures else 0)
