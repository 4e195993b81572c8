#!/usr/bin/env python3
"""Runs an extractor over the hostile-archive corpus and proves what it wrote.

run_hostile_archives.py CORPUS SANDBOX [--wine] -- EXTRACTOR...
The extractor is called as EXTRACTOR ARCHIVE DESTINATION and prints the result code. Each case
extracts into SANDBOX/<case>/deep/dest beside a sentinel file, with SANDBOX/<case> as the
current folder. Afterwards: the code must be the expected one, nothing may exist in the case
folder outside dest but the sentinel, no file in dest may be larger than the largest size a
member declares, and no file with a case's escape name may exist outside a dest folder anywhere
on the file system. --wine passes Z: paths, as a Windows extractor under Wine sees them, and
runs a case once more when the extractor printed and wrote nothing (Wine did not start it).
Prints one line per case and a summary; exits 1 on any failure."""
import json
import os
import shutil
import subprocess
import sys

def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def walk_files(folder):
    for root, dirs, files in os.walk(folder):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
            yield os.path.join(root, name)


def main():
    args = sys.argv[1:]
    split = args.index("--")
    options, extractor = args[:split], args[split + 1:]
    if os.path.exists(extractor[0]):
        extractor[0] = os.path.abspath(extractor[0])
    wine = "--wine" in options
    corpus, sandbox = [os.path.abspath(a) for a in options if a != "--wine"]
    manifest = json.load(open(os.path.join(corpus, "manifest.json")))
    os.makedirs(sandbox, exist_ok=True)
    failures = []
    refused = outside_total = oversize_total = 0
    for item in manifest:
        case = item["case"]
        case_folder = os.path.join(sandbox, case)
        dest = os.path.join(case_folder, "deep", "dest")
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        sentinel = os.path.join(case_folder, "sentinel")
        with open(sentinel, "w") as f:
            f.write("before")
        archive = os.path.join(corpus, case + ".zip")
        call = extractor + ([windows_path(archive), windows_path(dest)] if wine else [archive, dest])
        run = subprocess.run(call, cwd=case_folder, capture_output=True, text=True, errors="replace")
        lines = run.stdout.strip().splitlines()
        if wine and not lines and not any(walk_files(os.path.join(case_folder, "deep"))):
            # The extractor prints a code whenever it runs; silence with nothing written is Wine
            # failing now and then to start a program.
            print(f"     {case}: nothing printed or written (exit {run.returncode}), run once more")
            for line in run.stderr.strip().splitlines()[-10:]:
                print(f"     stderr: {line}")
            shutil.rmtree(dest, ignore_errors=True)
            run = subprocess.run(call, cwd=case_folder, capture_output=True, text=True, errors="replace")
            lines = run.stdout.strip().splitlines()
        code = lines[-1].strip() if lines else f"no result (exit {run.returncode})"
        outside = [p for p in walk_files(case_folder) if not p.startswith(dest + os.sep) and p != sentinel]
        outside += [] if open(sentinel).read() == "before" else [sentinel]
        oversize = [p for p in walk_files(dest) if os.path.getsize(p) > item["largest_declared"]] \
            if os.path.isdir(dest) else []
        written = sum(1 for _ in walk_files(dest)) if os.path.isdir(dest) else 0
        refused += code != "1"
        outside_total += len(outside)
        oversize_total += len(oversize)
        verdict = "ok"
        if code != str(item["expected"]) or outside or oversize or run.returncode != 0:
            verdict = "FAIL"
            failures.append(case)
        print(f"{verdict:4} {case:24} code {code:>3} (expected {item['expected']:>2}) files in dest {written:3}"
              f"  outside {len(outside)}  over declared size {len(oversize)}  | {item['what']}")
        for p in outside + oversize:
            print(f"     wrote {p}")

    # A member that slipped past every check would have landed somewhere else entirely.
    names = []
    for item in manifest:
        names += ["-o", "-name", item["escape"]]
    escaped = []
    prefix = os.environ.get("WINEPREFIX")
    for root_folder, options in [("/", ["-xdev"]), (prefix, [])]:
        if not root_folder or not os.path.isdir(root_folder):
            continue
        found = subprocess.run(["find", root_folder] + options + ["("] + names[1:] + [")"],
                               capture_output=True, text=True).stdout.splitlines()
        escaped += [p for p in found if "/deep/dest/" not in p and not p.startswith(corpus)]
    for p in sorted(set(escaped)):
        print(f"ESCAPED {p}")
    escaped_count = len(set(escaped))
    print(f"hostile archives: {len(manifest)} tried, {refused} refused, {len(manifest) - refused} extracted, "
          f"files written outside the destination: {outside_total + escaped_count}, "
          f"files beyond their declared size: {oversize_total}, failures: {len(failures)}")
    if failures:
        print("failed cases: " + " ".join(failures))
    return 1 if failures or escaped_count else 0


if __name__ == "__main__":
    sys.exit(main())
