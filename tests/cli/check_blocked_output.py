#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Signals and blocked output: vorlan-scan (and the desktop program's --help) on a
# standard output that fails (/dev/full) and on a pipe whose reader stopped
# reading, run inside the test network (tests/netns/run-in-testnet). A failing
# write is told once and is a system failure; a quit signal ends a program that
# waits for its reader, and leaves no worker behind. This process is the
# subreaper of everything the program starts.
# usage: check_blocked_output.py VORLAN-SCAN QUELLIX306 VORLAN
import os
import signal
import subprocess
import sys
import time
import unittest

from subreaper import become_subreaper, children

PROGRAM = sys.argv[1]
WORKER = sys.argv[2]
DESKTOP = sys.argv[3]
NO_SPACE = "cannot write to standard output: No space left on device\n"


def fill(read_end):
    """Fills the pipe of `read_end` up to its last byte, through a write end of its
    own that does not block (the program's end stays as it is)."""
    writer = os.open(f"/proc/self/fd/{read_end}", os.O_WRONLY | os.O_NONBLOCK)
    try:
        while True:
            os.write(writer, b"x" * 4096)
    except BlockingIOError:
        try:
            while True:
                os.write(writer, b"x")
        except BlockingIOError:
            pass
    finally:
        os.close(writer)


class SignalsAndBlockedOutput(unittest.TestCase):
    def tearDown(self):
        self.assertEqual(children(), [], "processes left behind")

    def test_a_standard_output_that_fails(self):
        scan = [PROGRAM, "--worker", WORKER]
        rows = [
            ("scan records", scan + ["127.0.0.1-127.0.0.3"], 4, "vorlan-scan: " + NO_SPACE),
            ("scan records as JSON lines", scan + ["--format", "jsonl", "127.0.0.1"], 4, "vorlan-scan: " + NO_SPACE),
            ("ping lines", [PROGRAM, "--ping", "127.0.0.1", "-c", "2"], 4, "vorlan-scan: " + NO_SPACE),
            ("ping records as CSV", [PROGRAM, "--ping", "127.0.0.1", "-c", "1", "--format", "csv"], 4,
             "vorlan-scan: " + NO_SPACE),
            ("--help", [PROGRAM, "--help"], 4, "vorlan-scan: " + NO_SPACE),
            ("--version", [PROGRAM, "--version"], 4, "vorlan-scan: " + NO_SPACE),
            ("the desktop program's --help", [DESKTOP, "--help"], 1, "vorlan: " + NO_SPACE),
            ("the desktop program's --version", [DESKTOP, "--version"], 1, "vorlan: " + NO_SPACE),
        ]
        for name, args, status, err in rows:
            with self.subTest(name):
                with open("/dev/full", "wb") as full:
                    done = subprocess.run(args, stdout=full, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((done.returncode, done.stderr.decode()), (status, err))

    def test_a_quit_signal_while_the_reader_does_not_read(self):
        # The scan's 1,022 records, or the ping's next line, find the pipe full.
        scan = [PROGRAM, "--worker", WORKER, "127.0.1.0/22"]
        ping = [PROGRAM, "--ping", "127.0.0.1"]
        interrupted = r"^vorlan-scan: interrupted: \d+ of 1022 addresses not scanned\n$"
        rows = [
            ("scan, SIGTERM", scan, signal.SIGTERM, 1, interrupted),
            ("scan, SIGINT", scan, signal.SIGINT, 1, interrupted),
            ("scan as JSON lines, SIGHUP", scan + ["--format", "jsonl"], signal.SIGHUP, 1, interrupted),
            ("ping, SIGTERM", ping, signal.SIGTERM, 0, r"^$"),
            ("ping as CSV, SIGINT", ping + ["--format", "csv"], signal.SIGINT, 0, r"Host:"),  # its summary
        ]
        for name, args, quit, status, err in rows:
            with self.subTest(name):
                read_end, write_end = os.pipe()
                p = subprocess.Popen(args, stdout=write_end, stderr=subprocess.PIPE)
                os.close(write_end)
                try:
                    # Its first line shows that the program is past its start; then
                    # nothing more is read.
                    with os.fdopen(os.dup(read_end), "rb", buffering=0) as out:
                        while not out.read(1).endswith(b"\n"):
                            pass
                    fill(read_end)
                    time.sleep(1)  # the next record meets the full pipe
                    p.send_signal(quit)
                    # Ends within a second; five allow for a loaded machine.
                    returncode = p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
                    raise
                finally:
                    os.close(read_end)
                    err_text = p.stderr.read().decode()
                    p.stderr.close()
                self.assertEqual(returncode, status, err_text)
                self.assertRegex(err_text, err)


if __name__ == "__main__":
    become_subreaper()
    unittest.main(argv=sys.argv[:1], verbosity=2)
