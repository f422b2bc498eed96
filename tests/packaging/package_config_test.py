#!/usr/bin/env python3
"""What the Debian package will hold, without building it (scripts/package.sh
does, slowly): CPack's configuration makes a DEB of this build under /usr,
with its dependencies from the shared libraries and the maintainer scripts
that reload the udev rules, recommending bash-completion; the install it
packs puts exactly the programs, the help, the manual pages, the completion
(one file, linked under the other commands' names), the udev rule and the
documents in place, and nothing of the tests; the changelog names the
project's version, the description the groups lp and dialout, and the
copyright the MIT licence with the text of the source's LICENSE.

Usage: package_config_test.py <source folder> <build folder> <project version>
"""
import gzip
import os
import re
import subprocess
import sys
import tempfile

source, build, version = sys.argv[1:4]
failures = []


def fail(text):
    failures.append(text)


settings = {}
with open(os.path.join(build, "CPackConfig.cmake"), encoding="utf-8") as f:
    for name, value in re.findall(r'^set\((\w+) "((?:[^"\\]|\\.)*)"\)', f.read(), re.M):
        settings[name] = value

for name, want in [("CPACK_GENERATOR", "DEB"), ("CPACK_PACKAGE_NAME", "tessaro"),
                   ("CPACK_PACKAGE_VERSION", version), ("CPACK_PACKAGING_INSTALL_PREFIX", "/usr"),
                   ("CPACK_DEBIAN_PACKAGE_SHLIBDEPS", "ON"), ("CPACK_DEBIAN_FILE_NAME", "DEB-DEFAULT"),
                   ("CPACK_STRIP_FILES", "TRUE"),
                   ("CPACK_DEBIAN_PACKAGE_RECOMMENDS", "bash-completion")]:
    if settings.get(name) != want:
        fail(f"{name} is {settings.get(name)!r}, not {want!r}")
if not settings.get("CPACK_INSTALL_CMAKE_PROJECTS", "").startswith(build + ";"):
    fail("CPack does not pack this build's install")

# A library that a program loads only when a run needs it is named in the
# program but is none of its NEEDED entries, so dpkg-shlibdeps cannot see it:
# the package must depend on it by name.
depends = [entry.split()[0] for entry in settings.get("CPACK_DEBIAN_PACKAGE_DEPENDS", "").split(",")
           if entry.strip()]
for program in ["tessaro", "ti85-link", "ti85-files", "virtual-ti85"]:
    path = os.path.join(build, program)
    with open(path, "rb") as f:
        named = {name.decode() for name in re.findall(rb"lib[\w.+-]+\.so\.\d+", f.read())}
    dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
    needed = set(re.findall(r"Shared library: \[([^\]]+)\]", dynamic))
    for library in sorted(named - needed):
        owner = subprocess.run(["dpkg", "-S", library], capture_output=True, text=True).stdout
        package = owner.split(":", 1)[0] if owner else None
        if not package:
            fail(f"{program} loads {library}, which no installed package holds")
        elif package not in depends:
            fail(f"{program} loads {library} when it needs it, but the package does not depend on {package}")

scripts = dict((os.path.basename(path), path)
               for path in settings.get("CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA", "").split(";") if path)
for script in ["postinst", "postrm"]:
    path = scripts.get(script)
    if not path:
        fail(f"the package has no {script}")
        continue
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if not text.startswith("#!/bin/sh\n") or "\nset -e\n" not in text:
        fail(f"{script} is not a /bin/sh script with set -e")
    if "udevadm control --reload-rules" not in text:
        fail(f"{script} does not reload the udev rules")
    if not os.access(path, os.X_OK):
        fail(f"{script} is not executable")
    done = subprocess.run(["sh", "-n", path], capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"{script} does not parse: {done.stderr.strip()}")

with open(settings.get("CPACK_PACKAGE_DESCRIPTION_FILE", "/dev/null"), encoding="utf-8") as f:
    description = f.read()
for group in ["lp", "dialout"]:
    if not re.search(r"\b" + group + r"\b", description):
        fail(f"the package description does not name the group {group}")
if "'" in description:
    fail("the package description holds an apostrophe, which CPack writes as &apos;")

with tempfile.TemporaryDirectory() as destdir:
    env = dict(os.environ, DESTDIR=destdir)
    done = subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], capture_output=True,
                          text=True, env=env)
    if done.returncode != 0:
        fail(f"cmake --install failed: {done.stderr.strip()}")
    installed = sorted(os.path.relpath(os.path.join(folder, name), destdir)
                       for folder, _, names in os.walk(destdir) for name in names)
    expected = sorted(
        [f"usr/bin/{p}" for p in ["tessaro", "ti85-link", "ti85-files", "virtual-ti85"]]
        + ["usr/share/tessaro/tessaro.hlp"]
        + [f"usr/share/man/man1/{p}.1.gz" for p in ["tessaro", "ti85-link", "ti85-files", "virtual-ti85"]]
        + [f"usr/share/bash-completion/completions/{p}" for p in ["tessaro", "ti85-link", "ti85-files", "virtual-ti85"]]
        + ["usr/lib/udev/rules.d/60-tessaro-silverlink.rules"]
        + [f"usr/share/doc/tessaro/{d}" for d in
           ["README.md", "README.virtual-ti85.md", "copyright", "changelog.gz"]])
    for path in sorted(set(expected) - set(installed)):
        fail(f"the install lacks {path}")
    for path in sorted(set(installed) - set(expected)):
        fail(f"the install holds {path}, which is not meant to be packaged")
    completions = os.path.join(destdir, "usr/share/bash-completion/completions")
    for name in ["tessaro", "ti85-files", "virtual-ti85"]:
        path = os.path.join(completions, name)
        if os.path.lexists(path) and (not os.path.islink(path) or os.readlink(path) != "ti85-link"):
            fail(f"the completion {name} is not a link to ti85-link beside it")
    copyright = os.path.join(destdir, "usr/share/doc/tessaro/copyright")
    if os.path.exists(copyright):
        with open(copyright, encoding="utf-8") as f:
            paragraphs = f.read().split("\n\n")
        licences = [p for p in paragraphs if p.startswith("License: Expat\n")]
        if not any(p.startswith("Files: *\n") and "\nLicense: Expat\n" in p for p in paragraphs):
            fail("the copyright does not put every file under the Expat (MIT) licence")
        with open(os.path.join(source, "LICENSE"), encoding="utf-8") as f:
            terms = f.read().split("\n\n", 2)[2].split()
        if not licences or licences[0].replace("\n .\n", "\n").split()[2:] != terms:
            fail("the copyright's Expat licence is not the text of LICENSE")
    changelog = os.path.join(destdir, "usr/share/doc/tessaro/changelog.gz")
    if os.path.exists(changelog):
        with gzip.open(changelog, "rt", encoding="utf-8") as f:
            first = f.readline()
        if not first.startswith(f"tessaro ({version}) "):
            fail(f"the changelog's latest entry is not version {version}: {first.strip()}")

for text in failures:
    print("FAIL:", text)
if failures:
    sys.exit(1)
print("PASS")
