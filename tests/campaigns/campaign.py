#!/usr/bin/env python3
"""Fault campaigns on the update run: torvane-cli updating a simulated card from the devserver
over loopback while downloads are cut, the card is taken away, or the run is stopped.

  tests/campaigns/campaign.py downloads [--runs 100]
  tests/campaigns/campaign.py install   [--runs 50]
  tests/campaigns/campaign.py stop      [--runs 50]
  tests/campaigns/campaign.py kill      [--runs 50]
  tests/campaigns/campaign.py powercut  [--runs 200]

Needs torvane-cli, torvane-devserver and torvane-cardbuilder of one build (--build, default
build/campaign), and torvane-powercut for the power-cut campaign. Every run starts from the same demo card and an empty Update folder. After a
run the script checks, whatever the run reported:
  * an archive of a package the run reports installed is byte-identical to the mirror's file;
  * every package the inventory lists is either complete in the new version (each file of its
    archives on the card as in the archive) or untouched in its old version;
  * nothing outside the updated packages' folders changed on the card;
  * (install, stop) a second run without faults completes the card.
Figures are printed at the end; the exit code is 1 when any check failed.
"""
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zipfile

SERIAL = "MX80800654321"
DRIVE = "T"
# Older versions than the catalogue's, so that every named package is offered.
CARD = """device MX80800654321 MX808
system V9.00 EN
language EN DE
make Make\\EOBD V10.00 EN
make Make\\BENZ V11.50 EN
make Make\\TOYOTA V9.00 EN
"""
# The packages each campaign names (the operating software is always updated with them). Runs
# are kept small: EOBD is quick to install; with the operating software's two archives (81 KiB
# each) a run downloads three archives of two packages. The other campaigns also take TOYOTA,
# whose archive is encrypted and so goes through the password extractor.
PACKAGES = {"downloads": ["EOBD"], "install": ["EOBD", "TOYOTA"], "stop": ["EOBD", "TOYOTA"],
            "kill": ["EOBD", "TOYOTA"], "powercut": ["EOBD", "TOYOTA"]}
RUN_TIMEOUT = 180


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            h.update(block)
    return h.hexdigest()


def snapshot(folder):
    """relative path -> sha256 (files) or 'dir'."""
    tree = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            tree[os.path.relpath(os.path.join(root, d), folder)] = "dir"
        for f in files:
            p = os.path.join(root, f)
            tree[os.path.relpath(p, folder)] = sha256(p)
    return tree


class Env:
    def __init__(self, build, work, packages):
        self.packages = packages
        self.build = os.path.abspath(build)
        self.work = work
        self.home = os.path.join(work, "home")
        self.card = os.path.join(work, "card")
        self.away = os.path.join(work, "card.away")
        self.data = os.path.join(work, "devserver")
        program = os.path.join(self.build, "program")
        tools = os.path.join(self.build, "tools")
        self.cli_program = os.path.join(program, "torvane-cli")
        self.cardbuilder = os.path.join(tools, "torvane-cardbuilder")
        os.makedirs(self.home)
        shutil.copytree(os.path.join(program, "language"), os.path.join(self.home, "language"))
        for cfg in ("Dovalink.cfg", "link.cfg", "upload.cfg"):
            shutil.copy(os.path.join(program, cfg), self.home)
            os.chmod(os.path.join(self.home, cfg), 0o644)
        self.out = open(os.path.join(work, "devserver.out"), "w+")
        self.log = open(os.path.join(work, "devserver.log"), "w")
        self.server = subprocess.Popen(
            [os.path.join(tools, "torvane-devserver"), "--data", self.data, "--port", "0"],
            stdout=self.out, stderr=self.log)
        values = {}
        deadline = time.time() + 60
        while "ready" not in values and time.time() < deadline:
            time.sleep(0.1)
            self.out.seek(0)
            for line in self.out.read().splitlines():
                key, _, value = line.partition("=")
                values[key] = value
        if "ready" not in values:
            raise RuntimeError("devserver did not start; see " + self.log.name)
        self.admin_base = values["admin"]
        self.set_ini("Dovalink.cfg", "Endpoint", values["endpoint"])
        self.set_ini("link.cfg", "accelerate", "")
        self.set_ini("link.cfg", "Server", values["mirror"])
        self.set_ini("upload.cfg", "DownloadLink", values["download"])
        self.catalogue = json.loads(self.admin("GET", "catalogue"))
        run = self.cli(["login", "demo"], stdin=b"demo123\n")
        if run.returncode != 0:
            raise RuntimeError("login failed: " + run.stdout.decode() + run.stderr.decode())

    def close(self):
        self.server.send_signal(signal.SIGTERM)
        try:
            self.server.wait(20)
        except subprocess.TimeoutExpired:
            self.server.kill()

    def set_ini(self, name, key, value):
        path = os.path.join(self.home, name)
        text = open(path, encoding="utf-8", errors="surrogateescape").read()
        text = re.sub(r"(?m)^%s=.*$" % re.escape(key), lambda _: "%s=%s" % (key, value), text)
        open(path, "w", encoding="utf-8", errors="surrogateescape").write(text)

    def admin(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.admin_base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            return answer.read()

    def cli(self, args, stdin=b"", timeout=RUN_TIMEOUT):
        return subprocess.run([self.cli_program, "--home", self.home] + args, input=stdin,
                              capture_output=True, timeout=timeout)

    def cards_cfg(self, present):
        path = os.path.join(self.home, "cards.cfg")
        with open(path, "w") as f:
            f.write("[Cards]\n")
            if present:
                f.write("%s=%s\n" % (DRIVE, self.card))

    def fresh_card(self):
        for folder in (self.card, self.away):
            if os.path.exists(folder):
                os.chmod(folder, 0o755)
                shutil.rmtree(folder)
        shutil.rmtree(os.path.join(self.home, "Update"), ignore_errors=True)
        done = subprocess.run([self.cardbuilder, "--cards-file",
                               os.path.join(self.home, "cards.cfg"), "--letter", DRIVE, "-",
                               self.card], input=CARD.encode(), capture_output=True)
        if done.returncode != 0:
            raise RuntimeError("cardbuilder: " + done.stderr.decode())

    def update_command(self):
        return [self.cli_program, "--home", self.home, "update", SERIAL, "--drive", DRIVE,
                "--json", "--yes"] + self.packages

    def inventory(self):
        run = self.cli(["inventory", DRIVE, "--json"])
        if run.returncode != 0:
            return None
        return {p["name"]: p for p in json.loads(run.stdout)}


def parse_json(text):
    try:
        return json.loads(text)
    except ValueError:
        return None


class Expected:
    """What a complete update writes, from the mirror's archives."""

    def __init__(self, env, outcome):
        self.versions = {p["name"]: p["version"] for p in outcome["packages"]}
        self.folders = {}   # package -> card-relative folder
        self.files = {}     # package -> {card-relative path: sha256}
        self.archives = {}  # archive file name -> (package, sha256 of the mirror's file)
        for name, version in self.versions.items():
            entries = [e for e in env.catalogue
                       if e["software"] == name and e["version"] == version]
            files = {}
            for e in entries:
                sd_path = e["sd_path"]
                self.folders[name] = sd_path
                base = sd_path[:sd_path.rfind("/") + 1] if sd_path else ""
                source = os.path.join(env.data, "mirror", e["file_path"])
                self.archives[os.path.basename(e["file_path"])] = (name, sha256(source))
                with zipfile.ZipFile(source) as z:
                    for info in z.infolist():
                        if info.is_dir():
                            continue
                        data = z.read(info, pwd=b"quillbrookx_Arc$%^")
                        files[base + info.filename] = hashlib.sha256(data).hexdigest()
            self.files[name] = files

    def owns(self, name, path):
        """Whether path (card-relative) belongs to package name: below its folder, or for the
        operating software (whose folder is Scan itself) a file of its archives or a folder
        holding one."""
        path = path.replace(os.sep, "/").upper()
        folder = self.folders.get(name, "").upper()
        if folder:
            return path == folder or path.startswith(folder + "/")
        return any(f.upper() == path or f.upper().startswith(path + "/") for f in self.files[name])

    def allowed_change(self, path):
        """Inside a package of the run, or a folder on the way to one."""
        upper = path.replace(os.sep, "/").upper()
        # The operating software's undo flag lives on the card root.
        if upper == "KS_UNDO_FLAG.TXT" and "OS-SOFTWARE" in self.versions:
            return True
        if any(self.owns(name, path) for name in self.versions):
            return True
        return any(f.upper().startswith(upper + "/") for f in self.folders.values() if f)

    def complete(self, name, after, card):
        for path, digest in self.files[name].items():
            if after.get(path) == digest:
                continue
            # The job writes the installed system version into Scan/version.txt afterwards.
            if not self.folders.get(name) and path.upper() == "SCAN/VERSION.TXT":
                try:
                    text = open(os.path.join(card, path), "rb").read().strip().decode("latin-1")
                except OSError:
                    return False
                if text.upper() == self.versions[name].upper():
                    continue
            return False
        return True


def check_card(env, expected, before, problems, complete=False):
    """Applies the card rules; appends what breaks them to problems."""
    after = snapshot(env.card)
    for path in set(before) | set(after):
        if before.get(path) != after.get(path) and not expected.allowed_change(path):
            problems.append("changed outside the package folders: " + path)
    inventory = env.inventory()
    if inventory is None:
        problems.append("inventory failed")
        return
    for name in expected.versions:
        listed = inventory.get(name)
        if name == "OS-SOFTWARE" and listed and listed.get("version") == "V0.90":
            listed = None  # what the inventory says of a system it takes as not installed
        untouched = all(before.get(p) == after.get(p) for p in set(before) | set(after)
                        if expected.owns(name, p))
        if expected.complete(name, after, env.card):
            if listed is None and complete:
                problems.append("%s not listed after the second run" % name)
            continue
        if complete:
            problems.append("%s incomplete after the second run" % name)
        if listed is None:
            continue
        if untouched:
            continue
        problems.append("%s listed (as %s) while incomplete" % (name, listed.get("version")))
    if complete:
        for path in after:
            if os.path.basename(path).lower() == "ks_undo_flag.txt":
                problems.append("undo flag left: " + path)


def check_archives(env, expected, outcome, problems, figures):
    installed = expected.installed_status
    statuses = {p["name"]: p["status"] for p in (outcome or {}).get("packages", [])}
    update = os.path.join(env.home, "Update")
    for archive, (name, digest) in expected.archives.items():
        path = os.path.join(update, archive)
        same = os.path.isfile(path) and sha256(path) == digest
        if statuses.get(name) == installed:
            if not same:
                problems.append("%s reported installed but %s differs from the mirror" % (name, archive))
            else:
                figures["archives identical"] += 1
        elif not same:
            figures["archives left incomplete with the failure reported"] += 1
        else:
            figures["archives identical"] += 1


def run_update(env, action=None):
    """Runs one update; action(process, started) is called on a thread while it runs."""
    started = time.time()
    process = subprocess.Popen(env.update_command(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    worker = None
    if action:
        worker = threading.Thread(target=action, args=(process, started), daemon=True)
        worker.start()
    try:
        out, err = process.communicate(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        return None, -999, time.time() - started, err
    if worker:
        worker.join()
    return parse_json(out), process.returncode, time.time() - started, err


def baseline(env):
    env.fresh_card()
    outcome, code, seconds, err = run_update(env)
    if code != 0 or not outcome:
        raise RuntimeError("the clean run failed (%s): %s" % (code, err.decode()))
    expected = Expected(env, outcome)
    statuses = {p["status"] for p in outcome["packages"]}
    if len(statuses) != 1:
        raise RuntimeError("the clean run did not install every package: %s" % outcome)
    expected.installed_status = statuses.pop()
    problems = []
    env.fresh_card()
    before = snapshot(env.card)
    outcome, code, _, _ = run_update(env)
    check_card(env, expected, before, problems, complete=True)
    if problems:
        raise RuntimeError("the clean run breaks the checks: %s" % problems)
    return expected, seconds


DEADLINE = [None]


def out_of_time(figures):
    if DEADLINE[0] is not None and time.time() > DEADLINE[0]:
        figures["runs left out (time budget)"] += 0
        return True
    return False


def counted(figures, key, amount=1):
    figures[key] = figures.get(key, 0) + amount


class Figures(dict):
    def __missing__(self, key):
        return 0


def each_run(env, runs, figures):
    """Yields (run, card snapshot) for every run the time budget allows, each on a fresh card."""
    for run in range(runs):
        if out_of_time(figures):
            figures["runs left out (time budget)"] = runs - run
            return
        figures["runs"] += 1
        env.fresh_card()
        yield run, snapshot(env.card)


def campaign_downloads(env, expected, runs, rng, figures, problems_out, clean_seconds):
    for run, before in each_run(env, runs, figures):
        rule = {"path": "/mirror/"}
        if rng.random() < 0.6:
            rule["cut"] = rng.randint(1, 90000)
            rule["cut_times"] = rng.randint(1, 4)
        if rng.random() < 0.5:
            rule["ignore_range"] = 1
        if rng.random() < 0.5 or len(rule) == 1:
            rule["refuse"] = rng.randint(1, 9)
        for key in ("cut", "ignore_range", "refuse"):
            if key in rule:
                counted(figures, "fault: " + key)
        env.admin("DELETE", "faults")
        env.admin("POST", "faults", rule)
        outcome, code, seconds, err = run_update(env)
        env.admin("DELETE", "faults")
        problems = []
        if code == -999:
            problems.append("run did not end within %d s" % RUN_TIMEOUT)
        counted(figures, "exit code %d" % code)
        figures["seconds"] += seconds
        check_archives(env, expected, outcome, problems, figures)
        check_card(env, expected, before, problems)
        report(run, rule, code, problems, problems_out)


def take_card_away(env):
    env.cards_cfg(False)
    os.rename(env.card, env.away)
    os.chmod(env.away, 0)


def put_card_back(env):
    """Puts the card back; answers what the run wrote at the card's place while it was away."""
    written = []
    if os.path.exists(env.away) and os.path.exists(env.card):
        for root, dirs, files in os.walk(env.card):
            written += [os.path.relpath(os.path.join(root, n), env.card) for n in dirs + files]
        shutil.rmtree(env.card)
    if os.path.exists(env.away):
        os.chmod(env.away, 0o755)
        os.rename(env.away, env.card)
    env.cards_cfg(True)
    return written


def new_files(env, since):
    count = 0
    for root, _, files in os.walk(env.card):
        for f in files:
            try:
                # Extraction sets the archive's modification times; the change time is now.
                if os.stat(os.path.join(root, f)).st_ctime >= since:
                    count += 1
            except OSError:
                pass
    return count


def second_run(env, expected, problems):
    """Updates again, without faults, whatever of the run's packages is still offered."""
    env.admin("DELETE", "faults")
    before = snapshot(env.card)
    check = env.cli(["check", SERIAL, "--drive", DRIVE, "--json"])
    offered = {row.get("name") for row in (parse_json(check.stdout) or [])}
    names = [n for n in env.packages if n in offered]
    if names:
        saved = env.packages
        env.packages = names
        try:
            outcome, code, _, err = run_update(env)
        finally:
            env.packages = saved
        if code != 0:
            problems.append("second run ended with %d: %s" % (code, err.decode()[-300:]))
    check_card(env, expected, before, problems, complete=True)


def campaign_install(env, expected, runs, rng, figures, problems_out, clean_seconds):
    total = sum(len(f) for f in expected.files.values())
    for run, before in each_run(env, runs, figures):
        target = rng.randint(1, total)
        state = {"at": None}

        def remove_at_entry(process, started, target=target, state=state):
            since = started
            while process.poll() is None:
                written = new_files(env, since)
                if written >= target:
                    take_card_away(env)
                    state["at"] = written
                    return
                time.sleep(0.002)

        outcome, code, seconds, err = run_update(env, remove_at_entry)
        figures["seconds"] += seconds
        counted(figures, "exit code %d" % code)
        counted(figures, "card taken away" if state["at"] is not None else "run ended before the entry")
        problems = []
        if code == -999:
            problems.append("run did not end within %d s" % RUN_TIMEOUT)
        written = put_card_back(env)
        if written:
            counted(figures, "runs writing where the card had been")
            problems.append("written where the card had been, after it was taken away: "
                            + ", ".join(sorted(written)[:6]))
        check_card(env, expected, before, problems)
        second_run(env, expected, problems)
        report(run, {"entry": target, "removed after": state["at"]}, code, problems, problems_out)


def signal_later(sig, delay, poll):
    """An action for run_update that sends sig once delay seconds have passed, unless the run
    ended first; state["sent"] tells whether it was sent."""
    state = {"sent": False}

    def action(process, started):
        while process.poll() is None and time.time() - started < delay:
            time.sleep(poll)
        if process.poll() is None:
            process.send_signal(sig)
            state["sent"] = True

    return action, state


def campaign_stop(env, expected, runs, rng, figures, problems_out, clean_seconds):
    for run, before in each_run(env, runs, figures):
        delay = rng.uniform(0, clean_seconds)
        stop_later, state = signal_later(signal.SIGINT, delay, 0.005)
        outcome, code, seconds, err = run_update(env, stop_later)
        figures["seconds"] += seconds
        counted(figures, "exit code %d" % code)
        counted(figures, "stopped" if state["sent"] else "run ended before the stop")
        problems = []
        if code == -999:
            problems.append("run did not end within %d s" % RUN_TIMEOUT)
        check_card(env, expected, before, problems)
        second_run(env, expected, problems)
        report(run, {"stop after s": round(delay, 3)}, code, problems, problems_out)


def campaign_kill(env, expected, runs, rng, figures, problems_out, clean_seconds):
    """SIGKILL at a random moment: the process goes, the page cache keeps what it wrote."""
    for run, before in each_run(env, runs, figures):
        delay = rng.uniform(0, clean_seconds)
        kill_later, state = signal_later(signal.SIGKILL, delay, 0.002)
        outcome, code, seconds, err = run_update(env, kill_later)
        figures["seconds"] += seconds
        counted(figures, "killed" if state["sent"] else "run ended before the kill")
        problems = []
        check_card(env, expected, before, problems)
        second_run(env, expected, problems)
        report(run, {"kill after s": round(delay, 3)}, code, problems, problems_out)


def powercut_packages(env, expected):
    """The torvane-powercut arguments installing the clean run's packages, system first."""
    names = sorted(expected.versions, key=lambda n: (n != "OS-SOFTWARE", n))
    arguments = []
    for name in names:
        entries = [e for e in env.catalogue
                   if e["software"] == name and e["version"] == expected.versions[name]]
        folder = DRIVE + ":\\" + expected.folders.get(name, "").replace("/", "\\")
        arguments.append("|".join([folder] + [os.path.join(env.data, "mirror", e["file_path"])
                                              for e in entries]))
    return arguments


def campaign_powercut(env, expected, runs, rng, figures, problems_out, clean_seconds):
    """The installation on a card that keeps unflushed writes apart and loses them at a random
    operation (names reach the medium in order, file data in any order, at random moments)."""
    tool = os.path.join(env.build, "tools", "torvane-powercut")
    packages = powercut_packages(env, expected)
    env.fresh_card()
    clean = subprocess.run([tool, "--card", env.card, "--letter", DRIVE] + packages,
                           capture_output=True)
    found = re.search(rb"ops=(\d+)", clean.stdout)
    if clean.returncode != 0 or not found:
        raise RuntimeError("torvane-powercut without a cut failed: %s" % clean.stderr.decode())
    total = int(found.group(1))
    problems = []
    check_card(env, expected, snapshot(env.card), problems, complete=True)
    if problems:
        raise RuntimeError("the installation without a cut breaks the checks: %s" % problems)
    print("installation without a cut: %d card operations" % total, flush=True)
    for run, before in each_run(env, runs, figures):
        cut = rng.randint(1, total)
        seed = rng.randrange(1 << 30)
        started = time.time()
        done = subprocess.run([tool, "--card", env.card, "--letter", DRIVE, "--cut-at", str(cut),
                               "--seed", str(seed)] + packages, capture_output=True)
        figures["seconds"] += time.time() - started
        counted(figures, "power cut" if done.returncode == 3 else "exit code %d" % done.returncode)
        problems = []
        if done.returncode != 3:
            problems.append("no cut at operation %d: %s" % (cut, done.stderr.decode()[-300:]))
        flags = [p for p in snapshot(env.card) if os.path.basename(p) == "ks_undo_flag.txt"]
        counted(figures, "cuts leaving an undo flag" if flags else "cuts leaving no undo flag")
        check_card(env, expected, before, problems)
        second_run(env, expected, problems)
        report(run, {"cut at operation": cut, "of": total, "seed": seed}, done.returncode,
               problems, problems_out)


def report(run, what, code, problems, problems_out):
    mark = "FAIL" if problems else "ok"
    print("run %3d %-4s exit %4d %s" % (run + 1, mark, code, json.dumps(what)), flush=True)
    for p in problems:
        print("         " + p, flush=True)
    problems_out.extend("run %d: %s" % (run + 1, p) for p in problems)


CAMPAIGNS = {"downloads": (campaign_downloads, 100), "install": (campaign_install, 50),
             "stop": (campaign_stop, 50), "kill": (campaign_kill, 50),
             "powercut": (campaign_powercut, 200)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("campaign", choices=sorted(CAMPAIGNS))
    parser.add_argument("--runs", type=int)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--build", default="build/campaign")
    parser.add_argument("--packages", help="comma-separated package names to update")
    parser.add_argument("--budget", type=float, default=None,
                        help="start no run after this many minutes (the figures say how many ran)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    function, default_runs = CAMPAIGNS[args.campaign]
    runs = args.runs or default_runs
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    if args.budget:
        DEADLINE[0] = time.time() + args.budget * 60
    work = tempfile.mkdtemp(prefix="torvane-campaign-")
    print("campaign %s: %d runs, seed %d, work folder %s" % (args.campaign, runs, seed, work),
          flush=True)
    packages = args.packages.split(",") if args.packages else PACKAGES[args.campaign]
    env = Env(args.build, work, packages)
    started = time.time()
    problems = []
    figures = Figures()
    try:
        expected, clean_seconds = baseline(env)
        print("clean run: %.1f s, %d packages, %d archives, %d files" % (
            clean_seconds, len(expected.versions), len(expected.archives),
            sum(len(f) for f in expected.files.values())), flush=True)
        figures["runs"] += 0
        function(env, expected, runs, rng, figures, problems, clean_seconds)
    finally:
        env.close()
    print()
    print("== %s: %d runs asked, %d ran, in %.0f s (seed %d; packages %s)" % (
        args.campaign, runs, figures["runs"], time.time() - started, seed, ",".join(packages)))
    for key in sorted(figures):
        value = figures[key]
        print("  %-55s %s" % (key, round(value, 1) if isinstance(value, float) else value))
    print("  %-55s %d" % ("runs breaking a check", len({p.split(":")[0] for p in problems})))
    if not args.keep and not problems:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
