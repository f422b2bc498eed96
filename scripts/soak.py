#!/usr/bin/env python3
"""Soak: many rounds of receive, send and LCD capture between the real
binaries and the virtual TI-85 over a Unix socket, with random faults from
the calculator through its control socket: bad checksums, resend requests,
another machine id, refusals, stalls given up by a time-out, a key or a
signal, and the calculator vanishing mid-transfer.

ti85-link runs once per round; Tessaro runs for the whole soak in a private
tmux server. After every round: nothing crashed (an exit status of its own,
no sanitizer report) or hung (each step has a deadline), every saved file
passes `ti85-files check`, no temporary file is left, and the next clean
transfer works (the lines were left idle). At the end the memory of the
long-running program must be flat across rounds; the figures are printed.

Usage: scripts/soak.py [--rounds N] [--seed S] [--build DIR] [--no-memory-check]
Every port is virtual; no device of this machine is opened.
"""

import argparse
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

STEP_SECONDS = 20  # longer than any one step takes: a hang


class SoakFailure(Exception):
    pass


def wait_until(check, what, seconds=STEP_SECONDS):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.02)
    raise SoakFailure("timed out: " + what)


def control(path, line):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(STEP_SECONDS)
        s.connect(path)
        s.sendall((line + "\n").encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(256)
            if not chunk:
                break
            answer += chunk
    return answer.decode(errors="replace").strip()


def has_exited(pid):
    """Whether the child has ended, leaving it to be reaped with its usage."""
    return os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Calculator:
    """The virtual TI-85 on the soak's socket; started again after a round
    whose faults it may still hold, or after it vanished."""

    def __init__(self, build, work):
        self.build, self.work = build, work
        self.sock = os.path.join(work, "ti85.sock")
        self.ctl = os.path.join(work, "ctl.sock")
        self.store = os.path.join(work, "store")
        self.log = open(os.path.join(work, "calc.log"), "ab")
        self.process = None

    def start(self):
        self.stop()
        for path in (self.sock, self.ctl):
            if os.path.exists(path):
                os.unlink(path)
        self.process = subprocess.Popen(
            [os.path.join(self.build, "virtual-ti85"), "--listen", self.sock, "--control", self.ctl,
             "--no-offer", "--fast", "--timeout", "2000", "--store", self.store],
            stdout=self.log, stderr=self.log)
        wait_until(lambda: os.path.exists(self.ctl) and self.command("status").startswith("ok"),
                   "the virtual TI-85 to start")

    def command(self, line):
        try:
            return control(self.ctl, line)
        except OSError as error:
            return "error: " + str(error)

    def must(self, line):
        answer = self.command(line)
        if not answer.startswith("ok"):
            raise SoakFailure(f"the calculator refused {line!r}: {answer}")

    def vanish(self):
        self.process.kill()
        self.process.wait()
        self.process = None

    def stop(self):
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None


def sanitizer_report(text):
    return any(mark in text for mark in ("Sanitizer", "runtime error:", "LeakSanitizer"))


class Soak:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.random = random.Random(args.seed)
        self.work = tempfile.mkdtemp(prefix="tessaro-soak-")
        self.calc = Calculator(self.build, self.work)
        # No settings file (TESSARO_CONFIG set to nothing): the soak's
        # programs run the same whatever the user's own file says.
        self.env = dict(os.environ, TESSARO_PORTS="LPT1=virtual:" + self.calc.sock, TESSARO_CONFIG="")
        self.link_rss = []
        self.program_rss = []
        self.counts = {}
        self.tmux = ["tmux", "-L", f"tessaro-soak-{os.getpid()}", "-f", "/dev/null"]
        self.program_pid = None
        self.files = os.path.join(self.work, "files")
        os.makedirs(self.files)
        os.makedirs(os.path.join(self.work, "out"))

    def count(self, what):
        self.counts[what] = self.counts.get(what, 0) + 1

    # ---- checks shared by both front ends ----

    def check_saved(self, folder):
        names = sorted(os.listdir(folder))
        left = [n for n in names if n.startswith(".")]
        if left:
            raise SoakFailure(f"temporary files left in {folder}: {left}")
        for name in names:
            path = os.path.join(folder, name)
            if name.endswith(".png") or not os.path.isfile(path):
                continue
            check = subprocess.run([os.path.join(self.build, "ti85-files"), "check", path],
                                   capture_output=True, text=True, timeout=STEP_SECONDS)
            if check.returncode != 0:
                raise SoakFailure(f"a saved file fails the reader: {check.stdout}{check.stderr}")
        return names

    def fresh_calculator(self):
        self.calc.start()

    # ---- ti85-link ----

    def link(self, args, folder, during=None):
        """Runs ti85-link in folder; `during(process)` acts while it runs.
        Gives the exit status and what it wrote on stderr."""
        err_path = os.path.join(self.work, "link.err")
        with open(err_path, "wb") as err:
            process = subprocess.Popen([os.path.join(self.build, "ti85-link")] + args, cwd=folder,
                                       env=self.env, stdout=subprocess.DEVNULL, stderr=err)
            if during:
                during(process, err_path)
            end = time.monotonic() + STEP_SECONDS
            while True:
                pid, status, usage = os.wait4(process.pid, os.WNOHANG)
                if pid:
                    break
                if time.monotonic() > end:
                    process.kill()
                    process.wait()
                    raise SoakFailure(f"ti85-link {' '.join(args)} hung")
                time.sleep(0.01)
        process.returncode = os.waitstatus_to_exitcode(status)
        self.link_rss.append(usage.ru_maxrss)
        text = open(err_path, errors="replace").read()
        code = process.returncode
        if code < 0 or sanitizer_report(text):
            raise SoakFailure(f"ti85-link {' '.join(args)} crashed ({code}):\n{text}")
        return code, text

    def wait_stderr(self, process, err_path, text):
        """True once ti85-link said the text; false when it ended first."""
        said = wait_until(lambda: "said" if text in open(err_path, errors="replace").read()
                          else "ended" if has_exited(process.pid) else None, f"ti85-link to say {text!r}")
        return said == "said"

    def link_round(self, n):
        folder = os.path.join(self.work, f"link-{n}")
        os.makedirs(folder)
        job = self.random.choice(["receive", "send", "screen"])
        fault = self.random.choice(["none", "none", "bad-checksum", "resend", "machine-id", "refuse",
                                    "stall-timeout", "stall-ctrl-c", "stall-sigterm", "vanish"])
        if job != "send" and fault == "refuse":
            fault = "none"
        self.count(f"ti85-link {job}, {fault}")
        self.fresh_calculator()
        args = {"receive": ["receive", "--timeout", "2"],
                "send": ["send", "--timeout", "2", os.path.join(self.files, self.random.choice(
                    sorted(os.listdir(self.files))))],
                "screen": ["screen", "--timeout", "2", "-o", "lcd.png"]}[job]
        waiting = {"receive": "Waiting for data...", "send": "Sending", "screen": "Recieving LCD"}[job]

        if fault == "bad-checksum":
            self.calc.must(f"bad-checksum {self.random.randint(1, 3)}")
        elif fault == "resend":
            self.calc.must(f"resend {self.random.randint(1, 3)}")
        elif fault == "machine-id":
            self.calc.must(self.random.choice(["machine-id 86", "machine-id 05", "machine-id 82"]))
        elif fault == "refuse":
            self.calc.must(self.random.choice(["refuse skip", "refuse exit", "refuse memory"]))
        elif fault.startswith("stall"):
            self.calc.must(f"stall {self.random.randint(1, 300)}")

        def during(process, err_path):
            if job == "receive":
                if not self.wait_stderr(process, err_path, "Waiting for data..."):
                    raise SoakFailure("ti85-link receive ended before it waited")
                self.calc.must(self.random.choice(["send-var X", "send-var Z V L1", "send-var HELLO",
                                                   "send-backup", "send-var PIC1 S"]))
            if fault in ("stall-ctrl-c", "stall-sigterm", "vanish"):
                if not self.wait_stderr(process, err_path, waiting):
                    return
                time.sleep(self.random.uniform(0, 0.2))
                if fault == "vanish":
                    self.calc.vanish()
                else:
                    process.send_signal(signal.SIGINT if fault == "stall-ctrl-c" else signal.SIGTERM)

        code, text = self.link(args, folder, during)
        allowed = {0, 1, 130, 143}
        if code not in allowed:
            raise SoakFailure(f"ti85-link {job} with {fault} ended with {code}:\n{text}")
        if fault == "none" and code != 0:
            raise SoakFailure(f"a clean ti85-link {job} failed ({code}):\n{text}")
        names = self.check_saved(folder)
        if job == "receive" and code == 0:
            for name in names:
                shutil.copy(os.path.join(folder, name), self.files)
        if code != 0:
            # The lines were left idle: a clean transfer goes through at once.
            self.fresh_calculator()
            check_folder = folder + "-check"
            os.makedirs(check_folder)

            def offer(process, err_path):
                if self.wait_stderr(process, err_path, "Waiting for data..."):
                    self.calc.must("send-var X")

            again, text = self.link(["receive", "--timeout", "2"], check_folder, offer)
            if again != 0:
                raise SoakFailure(f"after {job} with {fault}, a clean receive failed ({again}):\n{text}")
            self.check_saved(check_folder)

    # ---- Tessaro in tmux ----

    def tm(self, *args):
        return subprocess.run(self.tmux + list(args), capture_output=True, text=True, timeout=STEP_SECONDS)

    def screen(self):
        return self.tm("capture-pane", "-p", "-t", "t").stdout

    def shows(self, text):
        return text in self.screen()

    def wait_screen(self, *texts, seconds=STEP_SECONDS):
        return wait_until(lambda: next((t for t in texts if self.shows(t)), None),
                          "the screen to show one of " + repr(texts), seconds)

    def start_program(self):
        pid_file = os.path.join(self.work, "program.pid")
        out = os.path.join(self.work, "out")
        command = (f"TERM=tmux-256color TESSARO_CONFIG= TESSARO_PORTS=LPT1=virtual:{self.calc.sock} "
                   f"sh -c 'echo $$ >{pid_file}; exec {self.build}/tessaro 2>{self.work}/program.err'; "
                   "echo EXIT=$?; sleep 600")
        self.tm("new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "-c", out, command)
        self.tm("set-option", "-t", "t", "-g", "escape-time", "0")
        self.wait_screen("Recieve a file from the calculator.")
        self.program_pid = int(wait_until(lambda: open(pid_file).read().strip() if os.path.exists(pid_file)
                                          else None, "the program's pid"))

    def program_alive(self):
        try:
            os.kill(self.program_pid, 0)
        except ProcessLookupError:
            text = open(os.path.join(self.work, "program.err"), errors="replace").read()
            raise SoakFailure(f"the program ended:\n{self.screen()}\n{text}")

    def back_at_main(self):
        self.wait_screen("Recieve a file from the calculator.")
        wait_until(lambda: not self.shows("Transfer Status") and not self.shows("Error!"),
                   "the main window alone")

    def give_up_with_keys(self, endings):
        """A calculator gone quiet or away leaves the program waiting, as a
        real cable does; its user gives up with a key. A key that comes
        while the program sends one of its replies ends only that reply, so
        the user may have to press again."""
        for presses in range(1, 6):
            self.tm("send-keys", "-t", "t", "Space")
            try:
                outcome = self.wait_screen(*endings, seconds=2)
            except SoakFailure:
                continue
            self.count("program given up with a key" if presses == 1 else "program given up with more keys")
            return outcome
        raise SoakFailure("five keys did not end the program's transfer")

    def program_round(self, n, job=None, fault=None):
        job = job or self.random.choice(["receive", "receive", "capture"])
        fault = fault or self.random.choice(["none", "none", "bad-checksum", "machine-id", "stall-key", "vanish"])
        self.count(f"program {job}, {fault}")
        self.fresh_calculator()
        if fault == "bad-checksum":
            self.calc.must(f"bad-checksum {self.random.randint(1, 3)}")
        elif fault == "machine-id":
            self.calc.must("machine-id 86")
        elif fault.startswith("stall"):
            self.calc.must(f"stall {self.random.randint(1, 300)}")

        if job == "receive":
            self.tm("send-keys", "-t", "t", "M-r")
            self.wait_screen("Waiting for data...")
            self.calc.must(self.random.choice(["send-var X", "send-var Z V", "send-backup", "send-var HELLO"]))
        else:
            self.tm("send-keys", "-t", "t", "C-l")
        if fault in ("stall-key", "vanish"):
            time.sleep(self.random.uniform(0.05, 0.3))
            if fault == "vanish":
                self.calc.vanish()
        endings = ("Save As", "Error!", "⠀⠀⠀⠀⠀⠀⠀⠀")
        try:
            outcome = self.wait_screen(*endings, seconds=3 if fault != "none" else STEP_SECONDS)
        except SoakFailure:
            if fault == "none":
                raise
            outcome = self.give_up_with_keys(endings)
        if outcome == "Save As":
            self.tm("send-keys", "-t", "t", f"round{n + 1}", "Enter")
            self.count("program saved a file")
        elif outcome == "Error!":
            self.tm("send-keys", "-t", "t", "Enter")
        else:
            self.tm("send-keys", "-t", "t", "q")
        self.back_at_main()
        if fault == "none" and outcome == "Error!":
            raise SoakFailure(f"a clean {job} failed in the program:\n{self.screen()}")
        self.program_alive()
        self.check_saved(os.path.join(self.work, "out"))
        self.program_rss.append(rss_kib(self.program_pid))

    # ----

    def run(self):
        files = os.path.join(self.build, "ti85-files")
        program = os.path.join(self.work, "prog.txt")
        with open(program, "w") as f:
            f.write('Disp "SOAK"\nFor(I,1,50)\nOutpt(2,1,I)\nEnd\n')
        subprocess.run([files, "program", program, "-o", os.path.join(self.files, "SOAK.85p")], check=True,
                       capture_output=True)
        self.fresh_calculator()
        self.start_program()
        # Warm-up: every kind of job once, so that what the program keeps
        # from the first of each (the viewer's picture, say) is in the
        # memory the rounds are compared with.
        for job in ("receive", "capture"):
            self.program_round(-1, job, "none")
        self.program_rss.clear()
        for n in range(self.args.rounds):
            self.link_round(n)
            if n % 2 == 0:
                self.program_round(n)
        self.program_alive()
        self.report()

    def report(self):
        print(f"{self.args.rounds} rounds, seed {self.args.seed}")
        for what in sorted(self.counts):
            print(f"  {self.counts[what]:4}  {what}")
        print(f"ti85-link peak RSS per run: first {self.link_rss[0]} KiB, max {max(self.link_rss)} KiB, "
              f"last {self.link_rss[-1]} KiB")
        rss = self.program_rss
        print(f"Tessaro RSS over {len(rss)} rounds: first {rss[0]} KiB, max {max(rss)} KiB, last {rss[-1]} KiB")
        if self.args.memory_check and len(rss) >= 4:
            # After the warm-up the program must not grow with the rounds.
            if rss[-1] > rss[0] * 1.1 + 1024:
                raise SoakFailure(f"the program's memory grew from {rss[0]} KiB to {rss[-1]} KiB: {rss}")
            if max(self.link_rss) > min(self.link_rss) * 1.5 + 2048:
                raise SoakFailure("ti85-link's peak memory differs widely between runs")

    def close(self):
        self.tm("kill-server")
        self.calc.stop()
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--no-memory-check", dest="memory_check", action="store_false")
    args = parser.parse_args()
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        return 77
    # Stopped from outside, the soak still ends its programs and tmux server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    soak = Soak(args)
    try:
        soak.run()
    except SoakFailure as failure:
        print(f"FAIL: {failure}")
        print("---- screen ----")
        print(soak.screen())
        print("---- counts so far ----")
        for what in sorted(soak.counts):
            print(f"  {soak.counts[what]:4}  {what}")
        print("---- calculator log (end) ----")
        print(open(os.path.join(soak.work, "calc.log"), errors="replace").read()[-3000:])
        return 1
    finally:
        soak.close()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
