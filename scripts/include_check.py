#!/usr/bin/env python3
"""Compiles every program source taken into a batch (a unity source) on its own once more, the
syntax only, so that a source missing an include fails although the files before it in its batch
included what it needs. The first source of a batch has nothing before it: the build checked it.

Usage: include_check.py <build folder> [jobs]

The build folder is one built with RIMBO_UNITY (CI's plain build): its compile_commands.json names
the batches, and each batch names its sources. A source goes through the command of its batch with
the compile replaced by a syntax check (-fsyntax-only): what it takes in is read and every template
it uses instantiated, as in a build of the file alone, without the code made for it (about two
thirds of a plain build's time for a source). The window toolkit's sources take the toolkit's
precompiled header, as in their build.
Prints each source that fails with the compiler's errors; exits 1 if any failed.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

def split_command(entry):
    """The batch's command as a list, without its output, its input and its dependency file."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    kept = []
    skip = 0
    for word in words:
        if skip:
            skip -= 1
            continue
        if word in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = 1
            continue
        if word in ("-MD", "-MMD") or word.endswith(os.path.basename(entry["file"])):
            continue
        kept.append(word)
    return kept


def batch_sources(unity_file):
    """The sources a unity source takes in, by their full paths."""
    folder = os.path.dirname(unity_file)
    with open(unity_file, encoding="utf-8") as text:
        for line in text:
            m = re.match(r'#include "(.+)"', line)
            if m:
                yield os.path.normpath(os.path.join(folder, m.group(1)))


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else len(os.sched_getaffinity(0))
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as text:
        entries = json.load(text)

    checks = []  # (source, command words)
    for entry in entries:
        unity = os.path.join(entry.get("directory", build), entry["file"])
        if "/Unity/unity_" not in unity:
            continue  # compiled on its own already
        # The programs' and their libraries' batches; a test program's or a benchmark's own
        # sources are batched in every build and never checked alone.
        if not os.path.relpath(unity, build).startswith(("src" + os.sep, "apps" + os.sep)):
            continue
        sources = list(batch_sources(unity))
        words = split_command(entry)
        compiler, options = words[0], words[1:]
        # Warnings are the build's business; only what does not compile fails here.
        options = [w for w in options if not w.startswith("-W")] + ["-w", "-fsyntax-only"]
        # The first source of a batch is compiled with nothing before it by the build itself.
        for source in sources[1:]:
            checks.append((source, [compiler] + options))

    def check(item):
        source, words = item
        done = subprocess.run(words + [source], capture_output=True, text=True, cwd=build)
        return source, done.returncode, done.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, errors in pool.map(check, checks):
            if code != 0:
                failed.append(source)
                print(f"{source} does not compile on its own:\n{errors}")
    print(f"include check: {len(checks)} program sources compiled on their own, "
          f"{len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
