#!/usr/bin/env python3
"""A whole update as the user runs it, against what the user would do by hand.

  bench/whole_run.py [--build build/release] [--packages 8] [--mib 32] [--runs 5] [--work DIR]

Starts the devserver on a free loopback port, adds N packages of M MiB each to its catalogue (one
archive per package: 1 MiB files, half noise and half text, deflated), signs in, and then times in
turns, each on a fresh card folder and an empty Update folder, after a `sync`:
  A  torvane-cli update <serial> --drive T --yes PKG1 .. PKGN   (read-back check on)
  B  for each archive in turn: curl -s -o; unzip -o -q; sync
  C  the same with one sync at the end
Prints the medians and the ratios A/B and A/C (median of the pair-by-pair ratios as well).
Standard library only; needs curl and unzip.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "campaigns"))
import campaign  # noqa: E402  (the devserver, program folder and card set-up)

CARD = """device MX80800654321 MX808
system V10.20 EN
language EN
"""


def content(index, size):
    noise = os.urandom(4096)
    line = (b"DTC P%04d sensor circuit range/performance\r\n" % (index % 9000 + 1000)) * 100
    out = bytearray()
    while len(out) < size:
        out += noise if (len(out) // 4096) % 2 == 0 else line[:4096]
    return bytes(out[:size])


def build_archive(path, name, mib):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr(name + "/version.txt", "V1.00\r\n")
        z.writestr(name + "/car.bmp", b"BM" + os.urandom(2000))
        z.writestr(name + "/EN.cfg", "english\r\n")
        for i in range(mib):
            z.writestr("%s/Data/d%03d.bin" % (name, i), content(i, 1 << 20))


def timed(command, **kwargs):
    subprocess.run(["sync"], check=True)
    started = time.monotonic()
    done = subprocess.run(command, capture_output=True, **kwargs)
    seconds = time.monotonic() - started
    if done.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (command[0], done.returncode,
                                                    done.stderr.decode()[-2000:]))
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--packages", type=int, default=8)
    parser.add_argument("--mib", type=int, default=32)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="torvane-whole-run-", dir=args.work)
    campaign.CARD = CARD
    names = ["PKG%d" % (i + 1) for i in range(args.packages)]
    env = campaign.Env(args.build, work, names)
    try:
        urls = []
        for name in names:
            relative = "Make/%s/%s_V1.00_20260101_EN.zip" % (name, name)
            build_archive(os.path.join(env.data, "mirror", relative), name, args.mib)
            env.admin("POST", "catalogue", {"software": name, "version": "V1.00",
                                            "language": "EN", "file_path": relative,
                                            "sd_path": "Scan/Make/" + name, "model": "MX808"})
            urls.append(env.admin_base.replace("/admin/", "/mirror/") + relative)
        by_hand = os.path.join(work, "by_hand.sh")
        with open(by_hand, "w") as script:
            script.write("set -e\ncd \"$1\"\nmkdir -p Update\n")
            for url in urls:
                archive = "Update/" + url.rsplit("/", 1)[1]
                script.write("curl -s -f -o %s %s\nunzip -o -q %s -d card/Scan/Make\n"
                             "[ -n \"$2\" ] || sync\n" % (archive, url, archive))
            script.write("[ -z \"$2\" ] || sync\n")

        def fresh():
            env.fresh_card()
            shutil.rmtree(os.path.join(work, "Update"), ignore_errors=True)

        times = {"A": [], "B": [], "C": []}
        kinds = {
            "A": lambda: timed(env.update_command()),
            "B": lambda: timed(["sh", by_hand, work]),
            "C": lambda: timed(["sh", by_hand, work, "once"]),
        }
        fresh()
        kinds["A"]()  # warm-up, and a check that the run installs everything
        listed = env.inventory() or {}
        missing = [n for n in names if n not in listed]
        if missing:
            raise RuntimeError("not installed after the warm-up run: %s" % missing)
        for run in range(args.runs):
            order = "ABC"[run % 3:] + "ABC"[:run % 3]
            for kind in order:
                fresh()
                times[kind].append(kinds[kind]())
            print("run %d: A %.3f s  B %.3f s  C %.3f s" % (
                run + 1, times["A"][-1], times["B"][-1], times["C"][-1]), flush=True)
        med = {k: statistics.median(v) for k, v in times.items()}
        print("%d packages x %d MiB, median of %d runs" % (args.packages, args.mib, args.runs))
        print("torvane-cli update          %.3f s" % med["A"])
        print("curl+unzip+sync per archive %.3f s   ratio %.2f (pairwise median %.2f)" % (
            med["B"], med["A"] / med["B"],
            statistics.median(a / b for a, b in zip(times["A"], times["B"]))))
        print("curl+unzip, one sync at end %.3f s   ratio %.2f (pairwise median %.2f)" % (
            med["C"], med["A"] / med["C"],
            statistics.median(a / c for a, c in zip(times["A"], times["C"]))))
    finally:
        env.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
