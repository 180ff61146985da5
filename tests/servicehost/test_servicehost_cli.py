#!/usr/bin/env python3
"""The service host driven as a person drives it: started, signalled, scripted, misused.

Needs SERVICEHOST (the executable) and SERVICEHOST_BUNDLE (the built module) in the
environment; CTest sets both. Every wait is bounded.
"""

import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SERVICEHOST = os.environ.get("SERVICEHOST", "")
BUNDLE = os.environ.get("SERVICEHOST_BUNDLE", "")
# Sanitizer builds are slower; nothing here measures time, the limits only stop a hang.
WAIT = float(os.environ.get("SERVICEHOST_TEST_WAIT", "60"))

PID = "tarvexservicehost::rcf::vela"


class Host:
    """One servicehost process with its stderr read line by line on a thread of its own."""

    def __init__(self, args, runtime_dir, extra_env=None, executable=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("TX_")}
        env["VELA_RUNTIME_DIR"] = runtime_dir
        env.update(extra_env or {})
        self.proc = subprocess.Popen(
            [executable or SERVICEHOST, *args],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env,
            text=True,
        )
        self.lines = []
        self._lock = threading.Lock()
        self._new = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.stdout = ""

    def _read(self):
        for line in self.proc.stderr:
            line = line.rstrip("\n")
            with self._lock:
                self.lines.append(line)
            self._new.put(line)
        self._new.put(None)

    def wait_for_line(self, fragment, timeout=WAIT):
        """True once a line containing `fragment` was printed; False at EOF or timeout."""
        with self._lock:
            if any(fragment in line for line in self.lines):
                return True
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            try:
                line = self._new.get(timeout=left)
            except queue.Empty:
                return False
            if line is None:
                self._new.put(None)
                return False
            if fragment in line:
                return True

    def send(self, sig):
        self.proc.send_signal(sig)

    def finish(self, timeout=WAIT):
        """The exit status; kills the process and raises if it does not end in time."""
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("servicehost did not end in time; stderr:\n" + self.text())
        # stdout carries only the usage text, far below a pipe's capacity.
        self.stdout = self.proc.stdout.read()
        self._reader.join(timeout)
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._reader.join(WAIT)
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()

    def text(self):
        with self._lock:
            return "\n".join(self.lines)

    def index(self, fragment):
        with self._lock:
            for i, line in enumerate(self.lines):
                if fragment in line:
                    return i
        return -1


class HostTestCase(unittest.TestCase):
    def setUp(self):
        self.assertTrue(SERVICEHOST and os.access(SERVICEHOST, os.X_OK), "SERVICEHOST not set")
        self.assertTrue(BUNDLE and os.path.isfile(BUNDLE), "SERVICEHOST_BUNDLE not set")
        self._tmp = tempfile.TemporaryDirectory(prefix="servicehost-test-")
        self.tmp = self._tmp.name
        self.runtime = os.path.join(self.tmp, "runtime")
        self.hosts = []

    def tearDown(self):
        for host in self.hosts:
            host.kill()
        self._tmp.cleanup()

    def start(self, *args, extra_env=None, with_bundle=True, executable=None):
        argv = list(args)
        if with_bundle:
            argv += ["--bundle", BUNDLE]
        host = Host(argv, self.runtime, extra_env, executable)
        self.hosts.append(host)
        return host

    def assert_reports_only(self, host):
        """Every line on stderr is one of the host's own reports: the bundle writes nothing."""
        for line in host.text().splitlines():
            self.assertTrue(line.startswith("servicehost: "), "stray output: " + repr(line))

    def assert_single_error(self, host, *fragments):
        errors = [l for l in host.text().splitlines() if l.startswith("servicehost: error: ")]
        self.assertEqual(len(errors), 1, host.text())
        for fragment in fragments:
            self.assertIn(fragment, errors[0])
        self.assert_reports_only(host)


class SignalStopsTheHost(HostTestCase):
    def test_signal_after_ready_tears_down_and_exits_0(self):
        for sig, kind in ((signal.SIGTERM, "terminate"), (signal.SIGINT, "stop")):
            with self.subTest(signal=sig.name):
                host = self.start("--realm-id", "demo-" + kind,
                                  extra_env={"TX_NEXA_CONNECTOR_SECURE_PORT": "8443"})
                self.assertTrue(host.wait_for_line("servicehost: ready"), host.text())
                text = host.text()
                self.assertIn("installed bundle com_tarvex_nexarcfvela", text)
                self.assertIn(BUNDLE, text)
                self.assertIn("configuration " + PID + " created", text)
                self.assertIn("obtained rcf::ApplicationService (mode=vela)", text)
                self.assertIn("connector setting securePort = 8443", text)
                self.assertIn("connector setting certificateLocation = ", text)
                self.assertIn("VELA_Certs/VELACert.pem", text)
                self.assertIn("VELA_Certs/VELAPkey.p12", text)
                self.assertIn("connector start", text)
                self.assertNotIn("connector stop", text)

                host.send(sig)
                self.assertEqual(host.finish(), 0, host.text())
                order = [
                    sig.name + " received: requesting " + kind,
                    "shutdown request delivered: " + kind,
                    "connector stop, step 1 of 2 (stopAsync)",
                    "connector stop, step 2 of 2 (shutdownAsync)",
                    "run returned 0, exit status 0",
                    "configuration " + PID + " removed",
                    "framework stopped",
                ]
                positions = [host.index(fragment) for fragment in order]
                self.assertNotIn(-1, positions, host.text())
                self.assertEqual(positions, sorted(positions), host.text())
                self.assert_reports_only(host)

    def test_signal_during_start_up_is_held_until_the_handle_exists(self):
        # Sent as soon as the signals are blocked: most often before run has published its
        # handle. Whenever it lands, the host must end normally rather than hang or die.
        host = self.start("--realm-id", "early")
        self.assertTrue(host.wait_for_line("framework started"), host.text())
        host.send(signal.SIGTERM)
        self.assertEqual(host.finish(), 0, host.text())
        self.assertIn("shutdown request delivered: terminate", host.text())
        self.assertIn("run returned 0, exit status 0", host.text())

    def test_connector_settings_follow_the_environment(self):
        host = self.start("--realm-id", "env",
                          extra_env={"TX_CERTFILE": "", "TX_PKEYFILE": "/elsewhere"})
        self.assertTrue(host.wait_for_line("servicehost: ready"), host.text())
        host.send(signal.SIGTERM)
        self.assertEqual(host.finish(), 0, host.text())
        self.assertNotIn("connector setting", host.text())


class ConflictingHosts(HostTestCase):
    def test_second_host_for_a_held_realm_exits_0_at_once(self):
        first = self.start("--realm-id", "shared")
        self.assertTrue(first.wait_for_line("servicehost: ready"), first.text())

        second = self.start("--realm-id", "shared")
        self.assertEqual(second.finish(), 0, second.text())
        self.assertIn('another service host holds realm "shared"', second.text())
        self.assertNotIn("ready", second.text())
        self.assertNotIn("connector", second.text())

        # Another realm is not in conflict.
        other = self.start("--realm-id", "other")
        self.assertTrue(other.wait_for_line("servicehost: ready"), other.text())
        other.send(signal.SIGTERM)
        self.assertEqual(other.finish(), 0, other.text())

        self.assertIsNone(first.proc.poll(), "the first host must still run")
        first.send(signal.SIGTERM)
        self.assertEqual(first.finish(), 0, first.text())

        # The lock went with the first host: the realm can be joined again.
        again = self.start("--realm-id", "shared")
        self.assertTrue(again.wait_for_line("servicehost: ready"), again.text())
        again.send(signal.SIGINT)
        self.assertEqual(again.finish(), 0, again.text())


class ScriptedFailures(HostTestCase):
    CASES = (
        ("NexaCommon::configureStorageRoots=1", 252),
        ("NexaCommon::configureStorageRoots=2", 253),
        ("NexaCommon::configureStorageRoots=3", 247),
        ("NexaCommon::waitForInProcessDiscoveryAndRegisterAgent=1", 254),
        ("NexaCommon::waitForInProcessDiscoveryAndRegisterAgent=2", 249),
        ("NexaCommon::waitForServiceDependencies=0", 254),
        ("NexaCommon::waitForConfigurations=0", 254),
        ("NexaCommon::publishAgentRegistration=0", 248),
        ("SPFConfiguration::waitForAllServices=0", 240),
    )

    def test_each_failure_gives_its_status(self):
        for script, status in self.CASES:
            with self.subTest(script=script):
                host = self.start("--realm-id", "scripted", "--script", script)
                self.assertEqual(host.finish(), status, host.text())
                code = status - 256
                self.assertIn("run returned %d, exit status %d" % (code, status), host.text())
                self.assertNotIn("servicehost: ready", host.text())
                self.assertIn("configuration " + PID + " removed", host.text())
                self.assertIn("framework stopped", host.text())
                self.assert_reports_only(host)

    def test_both_long_forms_of_the_host_options_pass_the_realm_option(self):
        for argv in (
            ["--realm-id", "forms", "--script", "NexaCommon::configureStorageRoots=1",
             "--bundle", BUNDLE],
            ["--script=NexaCommon::configureStorageRoots=1", "--bundle=" + BUNDLE,
             "--realm-id=forms"],
        ):
            with self.subTest(argv=argv):
                host = self.start(*argv, with_bundle=False)
                self.assertEqual(host.finish(), 252, host.text())


class Misuse(HostTestCase):
    def test_no_realm_option_is_one_error_line_and_status_1(self):
        host = self.start()
        self.assertEqual(host.finish(), 1, host.text())
        self.assert_single_error(host, "realm-id")
        self.assertIn("framework stopped", host.text())

    def test_option_named_after_a_message_placeholder_is_one_error_line(self):
        # The option library's message for it never finishes building; the host must still end.
        host = self.start("--realm-id", "demo", "--%canonical_option%=")
        self.assertEqual(host.finish(), 1, host.text())
        self.assert_single_error(host, "not a plain name")

    def test_realm_name_that_is_not_a_plain_name_is_refused(self):
        for realm in ("../x", "a/b", "..", os.path.join(self.tmp, "abs"), ""):
            with self.subTest(realm=realm):
                host = self.start("--realm-id", realm)
                self.assertEqual(host.finish(), 1, host.text())
                self.assert_single_error(host)
                # Nothing beside the runtime folder, and nothing in it for a refused name.
                self.assertLessEqual(set(os.listdir(self.tmp)), {"runtime"})
                if os.path.isdir(self.runtime):
                    self.assertEqual(os.listdir(self.runtime), [])

    def test_bundle_faults_are_one_error_line_and_status_1(self):
        not_a_module = os.path.join(self.tmp, "not-a-module.so")
        with open(not_a_module, "w") as f:
            f.write("plain text\n")
        missing = os.path.join(self.tmp, "missing", "libtxnexarcfvela.so")
        for path in (missing, not_a_module, self.tmp):
            with self.subTest(path=path):
                host = self.start("--realm-id", "demo", "--bundle", path, with_bundle=False)
                self.assertEqual(host.finish(), 1, host.text())
                self.assert_single_error(host, path)

    def test_default_bundle_is_looked_for_beside_the_executable(self):
        # A copy of the executable in a folder without the module.
        lonely = os.path.join(self.tmp, "servicehost")
        with open(SERVICEHOST, "rb") as src, open(lonely, "wb") as dst:
            dst.write(src.read())
        os.chmod(lonely, 0o755)
        host = self.start("--realm-id", "demo", with_bundle=False, executable=lonely)
        self.assertEqual(host.finish(), 1, host.text())
        self.assert_single_error(host, os.path.join(self.tmp, "libtxnexarcfvela.so"))

    def test_host_options_given_wrongly_give_status_2(self):
        for argv, fragment in (
            (["--script", "NexaCommon::configureStorageRoots"], "CALL=VALUE"),
            (["--script", "NexaCommon::noSuchCall=1"], "NexaCommon::noSuchCall"),
            (["--script", "NexaCommon::configureStorageRoots=one"], '"one"'),
            (["--bundle"], "--bundle"),
            (["--bundle", BUNDLE, "--bundle", BUNDLE], "more than once"),
        ):
            with self.subTest(argv=argv):
                host = self.start("--realm-id", "demo", *argv, with_bundle=False)
                self.assertEqual(host.finish(), 2, host.text())
                self.assert_single_error(host, fragment)

    def test_help_prints_usage_and_starts_nothing(self):
        host = self.start("--help", with_bundle=False)
        self.assertEqual(host.finish(), 0, host.text())
        self.assertIn("--realm-id", host.stdout)
        self.assertIn("--script CALL=VALUE", host.stdout)
        self.assertEqual(host.text(), "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
