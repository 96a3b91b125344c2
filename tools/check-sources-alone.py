#!/usr/bin/env python3
"""Checks that each source of a build's unity batches compiles on its own.

A source compiled sixteen to a unit sees what its batch neighbours included
before it; one that forgot an include builds until a file comes or goes and
the batches are grouped anew (or the corpus's tests are absent), and then
breaks someone else's build. This compiles each batched source alone, with
its batch's own flags and -fsyntax-only, after the build.

Only what changed is compiled: a source is known by a digest of the compiler,
its flags (folders made relative, so a clone elsewhere gives the same) and
the text of the source and of every header of the project it includes,
directly or not (found by reading the #include lines, each one counted
whether or not a condition leaves it out). tools/sources-alone.verified lists
the digests of sources seen compiling alone; a source whose digest is listed
is not compiled again. A passing run with --record writes that list anew, so
that the commit that changes a source carries its check and a fresh clone
compiles only what changed since.

    check-sources-alone.py BUILD_DIR [--jobs N] [--record] [--all]

Exits 1 and names each source that does not compile alone, with its first
errors.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

UNITY = re.compile(r"/Unity/unity_[0-9]+_[a-z]+\.[a-z]+$")
INCLUDED = re.compile(r'^#include "([^"]+)"', re.M)
INCLUDE_LINE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.M)
RECORD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sources-alone.verified")


def cache_entry(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    sys.exit(f"check-sources-alone: {name} not in {build_dir}/CMakeCache.txt")


class Project:
    """The project's own headers: what a source includes, and their texts."""

    def __init__(self, root, build_dir):
        self.root = root
        self.build_dir = build_dir
        self.lines = {}
        self.digests = {}
        self.resolved = {}

    def own(self, path):
        return path.startswith(self.root + os.sep) or path.startswith(self.build_dir + os.sep)

    def name(self, path):
        # The build folder first: it may lie inside the source folder.
        if path.startswith(self.build_dir + os.sep):
            return "@build/" + os.path.relpath(path, self.build_dir)
        return "@/" + os.path.relpath(path, self.root)

    def digest(self, path):
        if path not in self.digests:
            with open(path, "rb") as f:
                self.digests[path] = hashlib.sha256(f.read()).hexdigest()
        return self.digests[path]

    def includes(self, path, dirs):
        """The project files the file names in its #include lines."""
        key = (path, dirs)
        if key not in self.resolved:
            if path not in self.lines:
                with open(path, encoding="utf-8", errors="replace") as f:
                    self.lines[path] = INCLUDE_LINE.findall(f.read())
            found = []
            for kind, name in self.lines[path]:
                places = ((os.path.dirname(path),) if kind == '"' else ()) + dirs
                for place in places:
                    candidate = os.path.normpath(os.path.join(place, name))
                    if os.path.isfile(candidate):
                        found.append(candidate)
                        break
                # Not found among the project's folders: a system header.
            self.resolved[key] = found
        return self.resolved[key]

    def closure(self, sources, dirs):
        seen = set()
        stack = list(sources)
        while stack:
            path = stack.pop()
            if path in seen:
                continue
            seen.add(path)
            stack.extend(p for p in self.includes(path, dirs) if p not in seen)
        return seen


def batched_sources(build_dir, project):
    """(source, directory, arguments, digest) for each source of a unity batch."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    compilers = {}
    checks = []
    for entry in entries:
        unity = entry["file"]
        if not UNITY.search(unity):
            continue
        with open(unity, encoding="utf-8") as f:
            sources = INCLUDED.findall(f.read())
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        directory = entry["directory"]
        kept, dirs, forced = [], [], []
        i = 0
        while i < len(args):
            arg = args[i]
            if arg == "-o":
                i += 2
                continue
            if arg != "-c" and arg != unity:
                kept.append(arg)
            if arg.startswith("-I") or arg.startswith("-iquote"):
                path = arg[2:] if arg.startswith("-I") else arg[len("-iquote"):]
                if not path and i + 1 < len(args):
                    path = args[i + 1]
                if path:
                    path = os.path.normpath(os.path.join(directory, path))
                    if project.own(path):
                        dirs.append(path)
            elif arg == "-include" and i + 1 < len(args):
                forced.append(os.path.normpath(os.path.join(directory, args[i + 1])))
            i += 1
        compiler = kept[0]
        if compiler not in compilers:
            version = subprocess.run([compiler, "--version"], stdout=subprocess.PIPE, text=True).stdout
            compilers[compiler] = version.splitlines()[0] if version else compiler
        flags = [compilers[compiler]]
        for arg in kept[1:]:
            if arg == "-Werror":
                continue  # a check recorded from a build without it still stands
            flags.append(arg.replace(project.build_dir, "@build").replace(project.root, "@"))
        dirs = tuple(dirs)
        for source in sources:
            source = os.path.normpath(source)
            digest = hashlib.sha256("\0".join(flags).encode())
            for path in sorted(project.closure([source] + forced, dirs)):
                digest.update(f"\0{project.name(path)}\0{project.digest(path)}".encode())
            checks.append((source, directory, kept + ["-fsyntax-only", source], digest.hexdigest()))
    return checks


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--record", action="store_true",
                        help="after a passing run, write the digests of every batched source to " + RECORD)
    parser.add_argument("--all", action="store_true", help="compile every batched source, listed or not")
    options = parser.parse_args()
    build_dir = os.path.abspath(options.build_dir)
    project = Project(os.path.abspath(cache_entry(build_dir, "CMAKE_HOME_DIRECTORY")), build_dir)
    checks = batched_sources(build_dir, project)

    verified = set()
    if os.path.exists(RECORD) and not options.all:
        with open(RECORD, encoding="utf-8") as f:
            verified = {line.strip() for line in f if line.strip() and not line.startswith("#")}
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
        digests = sorted({c[3] for c in checks})
        text = ("# Digests of the unity-batched sources seen compiling alone, written by\n"
                "# tools/check-sources-alone.py --record (the test command writes it).\n"
                + "".join(d + "\n" for d in digests))
        old = open(RECORD, encoding="utf-8").read() if os.path.exists(RECORD) else None
        if text != old:
            with open(RECORD + ".tmp", "w", encoding="utf-8") as f:
                f.write(text)
            os.replace(RECORD + ".tmp", RECORD)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
