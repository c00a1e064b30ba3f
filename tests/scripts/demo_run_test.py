#!/usr/bin/python3
"""The demo of `scripts/dev run` stays on this machine: its favicons come from
the demo back end on 127.0.0.1, its folder (with the test CA's private key)
goes when it ends, however it ends, and a second `scripts/dev run` while the
program runs starts no second demo back end."""
import os
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEMO = os.path.join(REPO, "scripts", "demo_backend.py")


def start_demo():
    demo = subprocess.Popen([sys.executable, DEMO], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    line = demo.stdout.readline()
    settings = dict(kv.split("=", 1) for kv in line.split())
    return demo, settings


class DemoBackendTest(unittest.TestCase):
    def test_favicons_come_from_the_demo_back_end(self):
        demo, settings = start_demo()
        try:
            base = settings["VORMILEX_FAVICON_URL"]
            self.assertEqual(urllib.parse.urlsplit(base).hostname, "127.0.0.1")
            for key in ("VORMILEX_BACKEND_URL", "VORMILEX_IP_ECHO_URL"):
                self.assertEqual(urllib.parse.urlsplit(settings[key]).hostname, "127.0.0.1")
            context = ssl.create_default_context(cafile=settings["VORMILEX_CA_BUNDLE"])
            with urllib.request.urlopen(base + "/s2/favicons?sz=64&domain=mail.example.com",
                                        context=context, timeout=10) as reply:
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.headers["Content-Type"], "image/png")
                png = reply.read()
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", png[16:24]), (64, 64))
        finally:
            demo.stdin.close()
            demo.wait(timeout=20)

    def test_its_folder_goes_when_it_ends(self):
        for how in ("stdin closed", "Ctrl+C", "SIGTERM"):
            demo, settings = start_demo()
            folder = os.path.dirname(settings["VORMILEX_CA_BUNDLE"])
            self.assertTrue(os.path.isdir(folder), how)
            if how == "stdin closed":
                demo.stdin.close()
            else:
                demo.send_signal(signal.SIGINT if how == "Ctrl+C" else signal.SIGTERM)
            demo.wait(timeout=20)
            self.assertFalse(os.path.exists(folder), how)
            if demo.stdin and not demo.stdin.closed:
                demo.stdin.close()
            demo.stdout.close()
            demo.stderr.close()


class SecondRunTest(unittest.TestCase):
    def test_a_second_run_shows_the_running_program_and_starts_no_demo(self):
        if not shutil.which("dbus-daemon"):
            self.fail("dbus-daemon is missing") if os.environ.get("CI") else self.skipTest("no dbus-daemon")
        import dbus  # python3-dbus

        root = tempfile.mkdtemp(prefix="vx-dev-run-")
        bus = subprocess.Popen(["dbus-daemon", "--config-file=" + os.path.join(REPO, "tests", "session-bus.conf"),
                                "--nofork", "--print-address=1"], stdout=subprocess.PIPE, text=True)
        try:
            address = bus.stdout.readline().strip()
            # The running program, as the bus sees it: its application id is owned.
            owner = dbus.bus.BusConnection(address)
            owner.request_name("com.kastorvin.vormilex", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)

            os.makedirs(os.path.join(root, "scripts"))
            shutil.copy(os.path.join(REPO, "scripts", "dev"), os.path.join(root, "scripts", "dev"))
            shutil.copy(DEMO, os.path.join(root, "scripts", "demo_backend.py"))
            program = os.path.join(root, "build", "release", "app", "vormilex-desktop")
            os.makedirs(os.path.dirname(program))
            with open(program, "w") as f:
                f.write("#!/bin/sh\necho \"second instance started with: $*\"\n")
            os.chmod(program, 0o755)

            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, TMPDIR=root)
            env.pop("VORMILEX_BACKEND_URL", None)
            run = subprocess.run(["bash", os.path.join(root, "scripts", "dev"), "run", "--x"], env=env,
                                 capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn("Vormilex Desktop is already running", run.stdout)
            self.assertIn("second instance started with: --x", run.stdout)
            self.assertNotIn("Demo back end", run.stderr)
            self.assertEqual([n for n in os.listdir(root) if n.startswith("vormilex-demo")], [])
            owner.close()
        finally:
            bus.terminate()
            bus.wait()
            bus.stdout.close()
            shutil.rmtree(root)


if __name__ == "__main__":
    unittest.main(verbosity=2)
