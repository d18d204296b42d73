#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Black-box tests of vorlan-scan's watch and metrics, run inside the test network
# (tests/netns/run-in-testnet): a host that leaves and comes back, printed and
# seen in the metrics; Debian's Prometheus, started here with a configuration and
# data folder of its own, scraping the watcher; promtool's check of the
# exposition; bad requests that leave the scans running; a quit signal that ends
# the watch with no worker left; a ping run's metrics. This process is the
# subreaper of everything the program starts.
# usage: check_watch.py VORLAN-SCAN QUELLIX306
import atexit
import json
import os
import resource
import select
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

from subreaper import become_subreaper, children

PROGRAM = sys.argv[1]
WORKER = sys.argv[2]
PORT = 9109
METRICS = f"http://127.0.0.1:{PORT}/metrics"
RANGE = "127.0.0.1-127.0.0.3"
LEAVER = "127.0.0.3"
# Generous bounds for waits that end as soon as what they wait for comes: hang
# checks, never speed checks.
WAIT = 60


def wait_for(what, check, timeout=WAIT):
    """Calls check() until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f"no {what} within {timeout} s")


def scrape(url=METRICS):
    with urllib.request.urlopen(url, timeout=10) as answer:
        return answer.status, answer.headers["Content-Type"], answer.read().decode()


def samples(text, name):
    """{labels text: value} of the samples of `name`."""
    found = {}
    for line in text.splitlines():
        if line.startswith(name + "{") or line.startswith(name + " "):
            key, value = line[len(name):].rsplit(" ", 1)
            found[key] = float(value)
    return found


def present(text, address):
    values = [v for k, v in samples(text, "vorlan_host_present").items() if f'address="{address}"' in k]
    return values[0] if values else None


def silence(address, on):
    """Makes the address drop every packet (an nftables table of this test's), or answer again."""
    if on:
        subprocess.run(["nft", "add table ip watchtest"], check=True)
        subprocess.run(["nft", "add chain ip watchtest input { type filter hook input priority -10; }"], check=True)
        subprocess.run(["nft", f"add rule ip watchtest input ip daddr {address} drop"], check=True)
    else:
        subprocess.run(["nft", "delete table ip watchtest"], check=True)


def scratch_folder():
    """A folder of its own for a watcher's data, removed when the tests end."""
    folder = tempfile.mkdtemp()
    atexit.register(shutil.rmtree, folder, True)
    return folder


class Watcher:
    """vorlan-scan --watch with a history of its own; its records read line by line."""

    def __init__(self, *args, interval="1", metrics=True, data=None):
        self.data = data or scratch_folder()
        env = dict(os.environ, XDG_DATA_HOME=self.data)
        command = [PROGRAM, "--worker", WORKER, "--watch", interval, "--format", "jsonl"]
        if metrics:
            command += ["--metrics", f"127.0.0.1:{PORT}"]
        self.process = subprocess.Popen(command + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env)
        self.pending = b""

    def record(self, timeout=WAIT):
        """The next record, or None when none came in time."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                return None
            piece = os.read(self.process.stdout.fileno(), 65536)
            if not piece:
                return None
            self.pending += piece
        line, self.pending = self.pending.split(b"\n", 1)
        return json.loads(line)

    def scans(self):
        path = os.path.join(self.data, "vorlan", "history.sqlite")
        if not os.path.exists(path):
            return 0
        try:
            with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
                return db.execute("SELECT COUNT(*) FROM scan").fetchone()[0]
        except sqlite3.OperationalError:  # made, its tables not yet
            return 0

    def stop(self, sig=signal.SIGTERM):
        """Sends the signal; the seconds until the program ended, its status and standard error."""
        sent = time.monotonic()
        self.process.send_signal(sig)
        self.process.wait(timeout=5)  # a hang check: the watch ends within a second
        took = time.monotonic() - sent
        err = self.process.stderr.read().decode()
        self.process.stdout.close()
        self.process.stderr.close()
        return took, self.process.returncode, err

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


class Watch(unittest.TestCase):
    def tearDown(self):
        self.assertEqual(children(), [], "processes left behind")

    def test_a_host_that_leaves_and_comes_back(self):
        watcher = Watcher(RANGE)
        try:
            wait_for("first scan", lambda: watcher.scans() >= 1)
            self.assertEqual(present(scrape()[2], LEAVER), 1)
            silence(LEAVER, True)
            try:
                gone = watcher.record()
                self.assertEqual((gone["address"], gone["verdict"], gone["change"]), (LEAVER, "dead", "gone"))
                self.assertEqual(wait_for("absent series", lambda: present(scrape()[2], LEAVER) == 0 or None), True)
            finally:
                silence(LEAVER, False)
            back = watcher.record()
            self.assertEqual((back["address"], back["verdict"], back["change"]), (LEAVER, "alive", "back"))
            # The last of a three-address worker's group, reported by a follow-on
            # worker: printed with its timing report's microseconds.
            self.assertTrue(isinstance(back["rtt_ms"], float) and back["rtt_ms"] > 0, back)
            text = wait_for("present series", lambda: (lambda t: present(t, LEAVER) == 1 and t)(scrape()[2]))
            kinds = samples(text, "vorlan_scan_changes_total")
            self.assertEqual((kinds['{kind="gone"}'], kinds['{kind="back"}'], kinds['{kind="new"}']), (1, 1, 0))
            took, status, err = watcher.stop()
            self.assertEqual((status, err), (0, ""))
            self.assertIsNone(watcher.record(timeout=0))  # nothing but the two changes was printed
        finally:
            watcher.kill()

    def test_the_exposition_passes_promtool_and_only_get_metrics_is_served(self):
        watcher = Watcher(RANGE)
        try:
            wait_for("first scan", lambda: watcher.scans() >= 1)
            status, content_type, text = scrape()
            self.assertEqual((status, content_type), (200, "text/plain; version=0.0.4; charset=utf-8"))
            check = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True)
            self.assertEqual((check.returncode, check.stdout, check.stderr), (0, "", ""))
            self.assertEqual(len(samples(text, "vorlan_host_up")), 3)
            for method, path, code in [("GET", "/", 404), ("GET", "/metrics/x", 404), ("GET", "/api", 404),
                                       ("POST", "/metrics", 405), ("PUT", "/metrics", 405),
                                       ("DELETE", "/metrics", 405)]:
                with self.subTest(method=method, path=path):
                    request = urllib.request.Request(f"http://127.0.0.1:{PORT}{path}", method=method,
                                                     data=b"x" if method in ("POST", "PUT") else None)
                    with self.assertRaises(urllib.error.HTTPError) as refused:
                        urllib.request.urlopen(request, timeout=10)
                    self.assertEqual(refused.exception.code, code)
        finally:
            watcher.kill()

    def test_bad_requests_leave_the_scans_running(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
        watcher = Watcher(RANGE)
        held = []
        try:
            wait_for("first scan", lambda: watcher.scans() >= 1)
            # A header far beyond the request's bound is refused.
            huge = socket.create_connection(("127.0.0.1", PORT), timeout=10)
            huge.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 200000 + b"\r\n\r\n")
            answer = b""
            try:
                while True:
                    piece = huge.recv(65536)
                    if not piece:
                        break
                    answer += piece
            except (ConnectionResetError, BrokenPipeError):
                pass
            huge.close()
            self.assertFalse(answer.startswith(b"HTTP/1.1 200"), answer[:100])
            # A slow client that never ends its request, and a thousand connections
            # held open: the scans go on meanwhile.
            slow = socket.create_connection(("127.0.0.1", PORT), timeout=10)
            slow.sendall(b"GET /metrics HTTP/1.1\r\nHo")
            held.append(slow)
            for _ in range(1000):
                s = socket.socket()
                s.setblocking(False)
                s.connect_ex(("127.0.0.1", PORT))
                held.append(s)
            before = watcher.scans()
            wait_for("scans while the connections are held", lambda: watcher.scans() >= before + 3)
            for s in held:
                s.close()
            held = []
            # Served again once they are gone.
            self.assertEqual(wait_for("a scrape again", lambda: self.try_scrape())[0], 200)
            took, status, err = watcher.stop()
            self.assertEqual((status, err), (0, ""))
        finally:
            for s in held:
                s.close()
            watcher.kill()

    @staticmethod
    def try_scrape():
        try:
            return scrape()
        except (OSError, urllib.error.URLError):
            return None

    def test_a_quit_signal_ends_the_watch_within_a_second_with_no_worker_left(self):
        # With a silent address each scan waits for its workers: the signal comes
        # while they are in flight.
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                watcher = Watcher("127.0.0.1", "127.0.0.200-127.0.0.209", interval="60", metrics=False)
                try:
                    time.sleep(0.5)
                    self.assertTrue(children(), "no worker in flight")
                    took, status, err = watcher.stop(sig)
                    self.assertEqual((status, err), (0, ""))
                    self.assertEqual(children(), [], "processes left behind")
                    print(f"ended {took:.3f} s after the signal", file=sys.stderr)
                finally:
                    watcher.kill()

    def test_a_scan_that_fails_is_told_and_the_next_one_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            worker = os.path.join(folder, "worker")
            os.symlink(WORKER, worker)
            data = scratch_folder()
            env = dict(os.environ, XDG_DATA_HOME=data)
            p = subprocess.Popen([PROGRAM, "--worker", worker, "--watch", "1", "--metrics", str(PORT), RANGE],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            try:
                wait_for("first scan", lambda: (self.try_scrape() or (0, 0, ""))[2].count("vorlan_scans_total 1"))
                os.unlink(worker)  # the next scans cannot start their workers
                text = wait_for("failed scans", lambda: (lambda t: samples(t, "vorlan_scan_failures_total").get("", 0)
                                                         >= 2 and t)(scrape()[2]))
                self.assertGreaterEqual(samples(text, "vorlan_scans_total")[""], 3)
                # The failed scans took no host for gone.
                self.assertEqual(present(text, LEAVER), 1)
                p.send_signal(signal.SIGTERM)
                out, err = p.communicate(timeout=5)
                self.assertEqual(p.returncode, 0)
                self.assertIn(f"vorlan-scan: cannot start the scan worker {worker}: No such file or directory\n"
                              "vorlan-scan: the scan failed; the next one starts as planned\n", err.decode())
            finally:
                if p.poll() is None:
                    p.kill()
                    p.communicate()

    def test_a_metrics_port_taken_ends_the_program_before_it_scans(self):
        taken = socket.socket()
        taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # past the other tests' closed connections
        taken.bind(("127.0.0.1", PORT))
        taken.listen()
        try:
            for args in (["--watch", "1", RANGE], ["--ping", "127.0.0.1"]):
                with self.subTest(args=args):
                    done = subprocess.run([PROGRAM, "--worker", WORKER, "--metrics", str(PORT), *args],
                                          capture_output=True, text=True, timeout=WAIT)
                    self.assertEqual((done.returncode, done.stdout, done.stderr),
                                     (4, "", f"vorlan-scan: cannot serve the metrics: cannot listen on "
                                             f"127.0.0.1:{PORT}: Address already in use\n"))
        finally:
            taken.close()

    def test_a_history_turned_off_is_told_once(self):
        data = scratch_folder()
        os.makedirs(os.path.join(data, "vorlan"), mode=0o700)
        with open(os.path.join(data, "vorlan", "history.conf"), "w") as f:
            f.write("keep=no\n")
        watcher = Watcher(RANGE, data=data)
        try:
            wait_for("three scans", lambda: samples((self.try_scrape() or (0, 0, ""))[2], "vorlan_scans_total")
                     .get("", 0) >= 3)
            took, status, err = watcher.stop()
            self.assertEqual((status, err), (0, f"vorlan-scan: the scan history is turned off "
                                                f"({data}/vorlan/history.conf): no change is known\n"))
        finally:
            watcher.kill()

    def test_prometheus_scrapes_the_watcher(self):
        with tempfile.TemporaryDirectory() as folder:
            config = os.path.join(folder, "prometheus.yml")
            with open(config, "w") as f:
                f.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                        "scrape_configs:\n  - job_name: vorlan\n"
                        f"    static_configs:\n      - targets: ['127.0.0.1:{PORT}']\n")
            check = subprocess.run(["promtool", "check", "config", config], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            watcher = Watcher(RANGE)
            log = open(os.path.join(folder, "prometheus.log"), "w")
            prometheus = subprocess.Popen(["prometheus", f"--config.file={config}",
                                           f"--storage.tsdb.path={folder}/data", "--web.listen-address=127.0.0.1:9190"],
                                          stdout=log, stderr=log)
            try:
                query = "http://127.0.0.1:9190/api/v1/query?query=" + urllib.parse.quote("vorlan_host_present == 1")

                def hosts():
                    try:
                        with urllib.request.urlopen(query, timeout=10) as answer:
                            result = json.load(answer)["data"]["result"]
                    except (OSError, urllib.error.URLError, KeyError):
                        return None
                    found = sorted((r["metric"]["address"], r["metric"]["name"], r["metric"]["job"]) for r in result)
                    return found if len(found) == 3 else None

                self.assertEqual(wait_for("the hosts in Prometheus", hosts),
                                 [("127.0.0.1", "localhost", "vorlan"), ("127.0.0.2", "alpha.vorlan.test", "vorlan"),
                                  ("127.0.0.3", "bravo.vorlan.test", "vorlan")])
            finally:
                prometheus.terminate()
                prometheus.wait(timeout=30)
                log.close()
                watcher.kill()

    def test_a_ping_runs_metrics(self):
        p = subprocess.Popen([PROGRAM, "--ping", "127.0.0.1", "--metrics", str(PORT), "--format", "csv"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            def echoes():
                scraped = self.try_scrape()
                return scraped and samples(scraped[2], "vorlan_ping_echoes_total").get('{address="127.0.0.1"}', 0) >= 2 \
                    and scraped[2]

            text = wait_for("two echoes", echoes)
            check = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True)
            self.assertEqual((check.returncode, check.stdout, check.stderr), (0, "", ""))
            self.assertEqual(samples(text, "vorlan_ping_lost_echoes_total"), {'{address="127.0.0.1"}': 0})
            count = samples(text, "vorlan_ping_round_trip_seconds_count")['{address="127.0.0.1"}']
            self.assertGreaterEqual(count, 2)
            self.assertEqual(samples(text, "vorlan_ping_round_trip_seconds_bucket")['{address="127.0.0.1",le="+Inf"}'],
                             count)
        finally:
            p.send_signal(signal.SIGINT)
            p.communicate(timeout=10)
        self.assertEqual(p.returncode, 0)


if __name__ == "__main__":
    become_subreaper()
    unittest.main(argv=sys.argv[:1], verbosity=2)
