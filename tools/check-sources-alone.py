#!/usr/bin/env python3
"""Checks that each source of a build's unity batches compiles on its own.

A source compiled sixteen to a unit sees what its batch neighbours included
before it; one that forgot an include builds until a file comes or goes and
the batches are grouped anew (or the corpus's tests are absent), and then
breaks someone else's build. This compiles each batched source alone, with
its batch's own flags and -fsyntax-only, after the build.

Only what changed is compiled. A source is known by a digest of the
compiler's version, its flags (folders made relative, so a clone elsewhere
gives the same, and the corpus's folder left out, which only the corpus's
own tests read, so a clone with the corpus or without gives the same), the
text of the source and of every header of the project it includes, directly
or not, and the system headers it reaches: each by the name and version of
the Debian package that installed it (by its text when no package did).
The includes are found by reading the #include lines, each one counted
whether or not a condition leaves it out; a system header that a macro
names is not seen, but it comes with the package of the header naming it.

tools/sources-alone.verified lists the digests of sources seen compiling
alone; a source whose digest is listed is not compiled again. A passing run
with --record adds the digests of this build's sources to that list, beside
those there (another build's, with or without the corpus, or of an older
text still in someone's branch), so that the commit that changes a source
carries its check and a fresh clone compiles only what changed since.

    check-sources-alone.py BUILD_DIR [--jobs N] [--record] [--all]

Exits 1 and names each source that does not compile alone, with its first
errors.
"""

import argparse
import concurrent.futures
import glob
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

UNITY = re.compile(r"/Unity/unity_[0-9]+_[a-z]+\.([a-z]+)$")
INCLUDED = re.compile(r'^#include "([^"]+)"', re.M)
INCLUDE_LINE = re.compile(r'^[ \t]*#[ \t]*include(_next)?[ \t]*([<"])([^>"\n]+)[>"]', re.M)
RECORD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sources-alone.verified")
# The corpus's folder, where it lies if anywhere: only its own tests read it.
CORPUS_DEFINE = "-DSTAGE2D_CORPUS_DIR="
DPKG = "/var/lib/dpkg"


def cache_entry(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    sys.exit(f"check-sources-alone: {name} not in {build_dir}/CMakeCache.txt")


def default_include_dirs(compiler, language):
    """The folders the compiler searches for <...> after those of the flags."""
    done = subprocess.run([compiler, "-x", language, "-E", "-v", "-"], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    dirs, inside = [], False
    for line in done.stderr.splitlines():
        if line.startswith("#include <...> search starts here:"):
            inside = True
        elif line.startswith("End of search list."):
            break
        elif inside:
            dirs.append(os.path.normpath(line.strip()))
    return dirs


class Packages:
    """The Debian packages that installed the system's files, with versions."""

    def __init__(self):
        self.owners = None

    def load(self):
        self.owners = {}
        versions, fields = {}, {}
        try:
            with open(os.path.join(DPKG, "status"), encoding="utf-8", errors="replace") as status:
                for line in list(status) + ["\n"]:
                    if line.strip():
                        key, _, value = line.partition(":")
                        fields[key] = value.strip()
                        continue
                    if fields.get("Status", "").endswith(" installed") and "Package" in fields:
                        version = fields.get("Version", "")
                        versions[fields["Package"]] = version
                        versions[fields["Package"] + ":" + fields.get("Architecture", "")] = version
                    fields = {}
        except OSError:
            return  # not a Debian system: each system header counts by its text
        for listing in sorted(glob.glob(os.path.join(DPKG, "info", "*.list"))):
            package = os.path.basename(listing)[: -len(".list")]
            label = f"{package}={versions.get(package, '?')}"
            with open(listing, encoding="utf-8", errors="replace") as f:
                for path in f.read().splitlines():
                    if path in self.owners:
                        self.owners[path] += "\0" + label
                    else:
                        self.owners[path] = label

    def of(self, path):
        if self.owners is None:
            self.load()
        return self.owners.get(path)


class Project:
    """What a source includes: the project's files by their texts, the
    system's headers by their packages."""

    def __init__(self, root, build_dir):
        self.root = root
        self.build_dir = build_dir
        self.packages = Packages()
        self.lines = {}
        self.found = {}
        self.files = {}
        self.named = {}
        self.reached = {}
        self.system_search = {}

    def own(self, path):
        return path.startswith(self.root + os.sep) or path.startswith(self.build_dir + os.sep)

    def name(self, path):
        # The build folder first: it may lie inside the source folder.
        if path.startswith(self.build_dir + os.sep):
            return "@build/" + os.path.relpath(path, self.build_dir)
        return "@/" + os.path.relpath(path, self.root)

    def label(self, path):
        """A file of the project by its name and text; a system header by
        the packages that installed it, else by its path and text."""
        if path not in self.named:
            owners = None if self.own(path) else self.packages.of(path)
            if owners and os.path.islink(path):
                # the package of the file it names may be another's
                owners = self.packages.of(os.path.realpath(path))
            if owners:
                self.named[path] = "<" + owners + ">"
            else:
                with open(path, "rb") as f:
                    text = hashlib.sha256(f.read()).hexdigest()
                where = self.name(path) if self.own(path) else path
                self.named[path] = f"{where}\0{text}"
        return self.named[path]

    def includes(self, path, search):
        """The files the file names in its #include lines; an #include_next
        counts every later match."""
        key = (path, search)
        if key in self.found:
            return self.found[key]
        if path not in self.lines:
            with open(path, encoding="utf-8", errors="replace") as f:
                self.lines[path] = INCLUDE_LINE.findall(f.read())
        quote, angle = search
        found = []
        for later, kind, name in self.lines[path]:
            places = ((os.path.dirname(path),) + quote + angle) if kind == '"' else angle
            for place in places:
                if (place, name) not in self.files:
                    candidate = os.path.normpath(os.path.join(place, name))
                    self.files[(place, name)] = candidate if os.path.isfile(candidate) else None
                candidate = self.files[(place, name)]
                if candidate and candidate != path:
                    found.append(candidate)
                    if not later:
                        break
        self.found[key] = found
        return found

    def key(self, path, search):
        """A file's place in the memo: a system header reaches the same from
        any source, since its includes are looked for among the system's
        folders only (a project header of a system header's name would break
        that header anyway)."""
        if self.own(path):
            return (path, search)
        if search not in self.system_search:
            quote, angle = search
            self.system_search[search] = (tuple(d for d in quote if not self.own(d)),
                                          tuple(d for d in angle if not self.own(d)))
        return (path, self.system_search[search])

    def reach(self, start, search):
        """The labels of the file and of every file it includes, directly or
        not. Files that include each other (a strongly connected set, found
        as Tarjan does) share one set."""
        memo = self.reached
        start_key = self.key(start, search)
        if start_key in memo:
            return memo[start_key]
        search = start_key[1]
        index, low, stack, on_stack = {start: 0}, {start: 0}, [start], {start}
        work = [(start, iter(self.includes(start, search)))]
        while work:
            node, successors = work[-1]
            for following in successors:
                key = self.key(following, search)
                if key[1] != search:
                    self.reach(following, search)  # a system header, from the project
                if key in memo:
                    continue
                if following not in index:
                    index[following] = low[following] = len(index)
                    stack.append(following)
                    on_stack.add(following)
                    work.append((following, iter(self.includes(following, search))))
                    break
                if following in on_stack:
                    low[node] = min(low[node], index[following])
            else:
                work.pop()
                if work:
                    parent = work[-1][0]
                    low[parent] = min(low[parent], low[node])
                if low[node] == index[node]:
                    members = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        members.append(member)
                        if member == node:
                            break
                    labels = {self.label(m) for m in members}
                    for member in members:
                        for following in self.includes(member, search):
                            labels |= memo.get(self.key(following, search), frozenset())
                    labels = frozenset(labels)
                    for member in members:
                        memo[(member, search)] = labels
        return memo[start_key]


def batched_sources(build_dir, project):
    """(source, directory, arguments, digest) for each source of a unity batch."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    compilers = {}
    defaults = {}
    checks = []
    for entry in entries:
        unity = entry["file"]
        batch = UNITY.search(unity)
        if not batch:
            continue
        language = "c" if batch.group(1) == "c" else "c++"
        with open(unity, encoding="utf-8") as f:
            sources = INCLUDED.findall(f.read())
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        directory = entry["directory"]
        kept, quote, angle, system, forced = [], [], [], [], []
        i = 0
        while i < len(args):
            arg = args[i]
            if arg == "-o":
                i += 2
                continue
            if arg != "-c" and arg != unity:
                kept.append(arg)
            for option, dirs in (("-I", angle), ("-iquote", quote), ("-isystem", system)):
                if arg.startswith(option):
                    path = arg[len(option):]
                    if not path and i + 1 < len(args):
                        path = args[i + 1]
                    if path:
                        dirs.append(os.path.normpath(os.path.join(directory, path)))
                    break
            else:
                if arg == "-include" and i + 1 < len(args):
                    forced.append(os.path.normpath(os.path.join(directory, args[i + 1])))
            i += 1
        compiler = kept[0]
        if compiler not in compilers:
            version = subprocess.run([compiler, "--version"], stdout=subprocess.PIPE, text=True).stdout
            compilers[compiler] = version.splitlines()[0] if version else compiler
        if (compiler, language) not in defaults:
            defaults[(compiler, language)] = default_include_dirs(compiler, language)
        search = (tuple(quote), tuple(angle + system + defaults[(compiler, language)]))
        flags = [compilers[compiler]]
        for arg in kept[1:]:
            if arg == "-Werror" or arg.startswith(CORPUS_DEFINE):
                continue  # a check recorded from a build without it still stands
            flags.append(arg.replace(project.build_dir, "@build").replace(project.root, "@"))
        for source in sources:
            source = os.path.normpath(source)
            digest = hashlib.sha256("\0".join(flags).encode())
            labels = set()
            for path in [source] + forced:
                labels |= project.reach(path, search)
            for label in sorted(labels):
                digest.update(f"\0{label}".encode())
            checks.append((source, directory, kept + ["-fsyntax-only", source], digest.hexdigest()))
    return checks


def read_record():
    if not os.path.exists(RECORD):
        return set()
    with open(RECORD, encoding="utf-8") as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--record", action="store_true",
                        help="after a passing run, add the digests of every batched source to " + RECORD)
    parser.add_argument("--all", action="store_true", help="compile every batched source, listed or not")
    options = parser.parse_args()
    build_dir = os.path.abspath(options.build_dir)
    project = Project(os.path.abspath(cache_entry(build_dir, "CMAKE_HOME_DIRECTORY")), build_dir)
    checks = batched_sources(build_dir, project)

    recorded = read_record()
    verified = set() if options.all else recorded
    todo = [c for c in checks if c[3] not in verified]

    def compile_alone(check):
        source, directory, args, _ = check
        done = subprocess.run(args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return source, done.returncode, done.stdout

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for source, code, output in pool.map(compile_alone, todo):
            if code != 0:
                failed.append((source, output))

    for source, output in failed:
        errors = [line for line in output.splitlines() if "error" in line][:5]
        print(f"does not compile on its own: {os.path.relpath(source, project.root)}")
        for line in errors or output.splitlines()[:5]:
            print(f"    {line}")
    print(f"check-sources-alone: {len(todo)} of {len(checks)} batched sources compiled alone "
          f"(the rest unchanged since they were), {len(failed)} failed")
    if options.record and not failed:
        digests = recorded | {c[3] for c in checks}
        if digests != recorded:
            text = ("# Digests of the unity-batched sources seen compiling alone, added to by\n"
                    "# tools/check-sources-alone.py --record (the test command runs it).\n"
                    + "".join(d + "\n" for d in sorted(digests)))
            with open(RECORD + ".tmp", "w", encoding="utf-8") as f:
                f.write(text)
            os.replace(RECORD + ".tmp", RECORD)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
