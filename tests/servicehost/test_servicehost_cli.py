#!/usr/bin/env python3
"""The service host driven as a person drives it: started, signalled, scripted, misused.

Needs SERVICEHOST (the executable), SERVICEHOST_DEMO (the demo build with --script),
SERVICEHOST_BUNDLE (the built module) and SERVICEHOST_INSTALLED_BUNDLE (the module's installed
path relative to the executable's folder) in the environment; CTest sets them. Every wait is
bounded.
"""

import ctypes
import os
import queue
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

SERVICEHOST = os.environ.get("SERVICEHOST", "")
# The same host with --script, which gives the common library stand-in's results.
SERVICEHOST_DEMO = os.environ.get("SERVICEHOST_DEMO", "")
BUNDLE = os.environ.get("SERVICEHOST_BUNDLE", "")
# The installed module's path relative to the installed executable's folder.
INSTALLED_BUNDLE = os.environ.get("SERVICEHOST_INSTALLED_BUNDLE", "")
# Where an installed host finds Declarative Services and Configuration Admin: relative to its
# folder, or absolute (an installed CppMicroServices).
INSTALLED_DS = os.environ.get("SERVICEHOST_INSTALLED_DS", "")
INSTALLED_CM = os.environ.get("SERVICEHOST_INSTALLED_CM", "")
# "address" or "thread" in a sanitizer build, empty otherwise.
SANITIZER = os.environ.get("SERVICEHOST_SANITIZER", "")
# Sanitizer builds are slower; nothing here measures time, the limits only stop a hang.
WAIT = float(os.environ.get("SERVICEHOST_TEST_WAIT", "60"))
# What a group whose every test was skipped exits with (CTest's SKIP_RETURN_CODE).
SKIPPED_STATUS = 77

PID = "tarvexservicehost::rcf::vela"


def realm(name):
    """A realm name of this test process only: realms are per user, and other test programs of
    the same user may run at the same time."""
    return "%s-%d" % (name, os.getpid())


_scriptable = {}


def scriptable(operation):
    """The --script name of a host call, from the calls the demo build's --help lists (the one
    table of names the build has): "configureStorageRoots" gives "NexaCommon::configureStorageRoots".
    A name the demo does not list fails the test instead of never matching."""
    if not _scriptable:
        usage = subprocess.run([SERVICEHOST_DEMO, "--help"], capture_output=True, text=True,
                               check=True, timeout=WAIT).stdout
        listed = usage.split("CALL is one of:\n", 1)[1]
        for line in listed.splitlines():
            name = line.strip()
            if not line.startswith("    ") or "::" not in name:
                break
            _scriptable[name.rsplit("::", 1)[1]] = name
    if operation not in _scriptable:
        raise AssertionError("the demo build scripts no call %r (it lists %s)"
                             % (operation, ", ".join(sorted(_scriptable.values()))))
    return _scriptable[operation]


def lock_name(realm_name, uid=None):
    return "vela/realm/%d/%s" % (os.geteuid() if uid is None else uid, realm_name)


def lock_is_bound(realm_name):
    with open("/proc/net/unix") as table:
        return any(line.rstrip("\n").endswith(" @" + lock_name(realm_name)) for line in table)


def wait_until(condition, timeout=WAIT):
    """Polls `condition` until it holds; False when it did not within `timeout`."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def other_user_unavailable():
    """Why the host cannot be run as another user here, or None when it can."""
    if os.geteuid() != 0:
        return "needs root, to run the host as another user"
    for tool in ("setpriv", "prlimit"):
        if shutil.which(tool) is None:
            return tool + " is not installed"
    return None


def uids_in_use():
    used = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/status" % entry) as status:
                for line in status:
                    if line.startswith("Uid:"):
                        used.add(int(line.split()[1]))
                        break
        except OSError:
            pass
    return used


_next_uid = [3000000 + (os.getpid() % 10000) * 100]


def fresh_uid():
    """A uid without an account and without a process: RLIMIT_NPROC counts every process and
    thread of a real uid, so each limited host needs one of its own."""
    used = uids_in_use()
    while _next_uid[0] in used:
        _next_uid[0] += 1
    _next_uid[0] += 1
    return _next_uid[0] - 1


def as_user(uid, *limits):
    """A prefix that runs the host as `uid`, under prlimit's `limits` (e.g. "--nproc=3")."""
    return ("setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups",
            "prlimit", *limits)


# Where the system's own libraries are: readable by every user wherever the build is.
SYSTEM_LIBRARY_FOLDERS = ("/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/")


def libraries_outside_the_system(files):
    """{name: path} of every library the dynamic loader resolves for `files` outside the system's
    folders, under the name the loader looks for (the versioned one, not the build's link)."""
    found = {}
    for file in files:
        listing = subprocess.run(["ldd", file], capture_output=True, text=True, check=True)
        for line in listing.stdout.splitlines():
            name, arrow, resolved = line.strip().partition(" => ")
            path = resolved.split(" (")[0]
            if arrow and path.startswith("/") and not path.startswith(SYSTEM_LIBRARY_FOLDERS):
                found[name] = path
    return found


def readable_copy(folder):
    """The executable, the module, the bundles of Declarative Services and Configuration Admin
    and every library they need from outside the system, copied to a folder that any user can
    read: the build folder may be private (a clone in a home folder). Returns the copy's
    executable and module, and the environment that finds its libraries."""
    os.chmod(folder, 0o755)
    target = os.path.join(folder, "bin")
    os.mkdir(target)
    source = os.path.dirname(SERVICEHOST)
    # A copy is no longer the build's own host: it takes Declarative Services and Configuration
    # Admin from where an installation puts them, relative to its folder, or from an installed
    # CppMicroServices (an absolute path), whose libraries are copied all the same.
    bundles = {}
    loaded = [SERVICEHOST, BUNDLE]
    for installed in filter(None, (INSTALLED_DS, INSTALLED_CM)):
        if os.path.isabs(installed):
            loaded.append(installed)
        else:
            built = os.path.join(source, os.path.basename(installed))
            bundles[os.path.normpath(os.path.join(target, installed))] = built
            loaded.append(built)
    needed = libraries_outside_the_system(loaded)
    for name, path in needed.items():
        shutil.copy2(path, os.path.join(target, name))
    shutil.copy2(SERVICEHOST, target)
    shutil.copy2(BUNDLE, target)
    for place, built in bundles.items():
        os.makedirs(os.path.dirname(place), mode=0o755, exist_ok=True)
        shutil.copy2(built, place)
    os.chmod(target, 0o755)
    # LeakSanitizer needs a thread of its own at exit, which a limited host may not get.
    asan = ",".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    env = {"LD_LIBRARY_PATH": target, "ASAN_OPTIONS": asan}
    return (os.path.join(target, os.path.basename(SERVICEHOST)),
            os.path.join(target, os.path.basename(BUNDLE)), env)


class Host:
    """One servicehost process with its stderr read line by line on a thread of its own.

    `prefix` is a command that runs the host (prlimit, setpriv, a shell that closes a
    descriptor); it must exec the host, so that the process is the host itself."""

    def __init__(self, args, extra_env=None, executable=None, prefix=()):
        env = {k: v for k, v in os.environ.items() if not k.startswith("TX_")}
        env.update(extra_env or {})
        self.proc = subprocess.Popen(
            [*prefix, executable or SERVICEHOST, *args],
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
        self.assertTrue(SERVICEHOST_DEMO and os.access(SERVICEHOST_DEMO, os.X_OK),
                        "SERVICEHOST_DEMO not set")
        self.assertTrue(BUNDLE and os.path.isfile(BUNDLE), "SERVICEHOST_BUNDLE not set")
        self._tmp = tempfile.TemporaryDirectory(prefix="servicehost-test-")
        self.tmp = self._tmp.name
        self.hosts = []
        self.holders = []

    def tearDown(self):
        for host in self.hosts:
            host.kill()
        for holder in self.holders:
            holder.kill()
            holder.wait()
        self._tmp.cleanup()

    def start(self, *args, extra_env=None, with_bundle=True, executable=None, prefix=(),
              bundle=None):
        argv = list(args)
        if with_bundle:
            argv += ["--bundle", bundle or BUNDLE]
        host = Host(argv, extra_env, executable, prefix)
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
    STOPS = (
        (signal.SIGTERM, "terminate"),
        (signal.SIGINT, "stop"),
        # A closed terminal is a request like SIGTERM, not an end without a stop.
        (signal.SIGHUP, "terminate"),
    )

    def test_signal_after_ready_tears_down_and_exits_0(self):
        for sig, kind in self.STOPS:
            with self.subTest(signal=sig.name):
                host = self.start("--realm-id", realm("demo-" + sig.name),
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

    def test_sighup_stays_ignored_under_nohup(self):
        # Pending signals come lowest number first, so a SIGHUP taken as a request would show
        # before the SIGTERM that ends the host.
        host = self.start("--realm-id", realm("nohup"), prefix=("nohup",))
        self.assertTrue(host.wait_for_line("servicehost: ready"), host.text())
        host.send(signal.SIGHUP)
        host.send(signal.SIGTERM)
        self.assertEqual(host.finish(), 0, host.text())
        self.assertNotIn("SIGHUP received", host.text())
        self.assertIn("SIGTERM received: requesting terminate", host.text())

    def test_sigquit_keeps_its_default(self):
        # No core file: the limit is 0.
        host = self.start("--realm-id", realm("quit"), prefix=("prlimit", "--core=0"))
        self.assertTrue(host.wait_for_line("servicehost: ready"), host.text())
        host.send(signal.SIGQUIT)
        self.assertEqual(host.finish(), -signal.SIGQUIT, host.text())
        self.assertNotIn("connector stop", host.text())

    def test_signal_during_start_up_is_held_until_the_handle_exists(self):
        # Sent as soon as the signals are blocked: most often before run has published its
        # handle. Whenever it lands, the host must end normally rather than hang or die.
        host = self.start("--realm-id", realm("early"))
        self.assertTrue(host.wait_for_line("framework started"), host.text())
        host.send(signal.SIGTERM)
        self.assertEqual(host.finish(), 0, host.text())
        self.assertIn("shutdown request delivered: terminate", host.text())
        self.assertIn("run returned 0, exit status 0", host.text())

    def test_connector_settings_follow_the_environment(self):
        host = self.start("--realm-id", realm("env"),
                          extra_env={"TX_CERTFILE": "", "TX_PKEYFILE": "/elsewhere"})
        self.assertTrue(host.wait_for_line("servicehost: ready"), host.text())
        host.send(signal.SIGTERM)
        self.assertEqual(host.finish(), 0, host.text())
        self.assertNotIn("connector setting", host.text())


class ConflictingHosts(HostTestCase):
    def assert_held(self, host, realm_name):
        self.assertEqual(host.finish(), 0, host.text())
        self.assertIn('another service host holds realm "%s"' % realm_name, host.text())
        self.assertNotIn("ready", host.text())
        self.assertNotIn("connector", host.text())

    def test_second_host_for_a_held_realm_exits_0_at_once(self):
        shared = realm("shared")
        first = self.start("--realm-id", shared)
        self.assertTrue(first.wait_for_line("servicehost: ready"), first.text())

        self.assert_held(self.start("--realm-id", shared), shared)

        # Another realm is not in conflict.
        other = self.start("--realm-id", realm("other"))
        self.assertTrue(other.wait_for_line("servicehost: ready"), other.text())
        other.send(signal.SIGTERM)
        self.assertEqual(other.finish(), 0, other.text())

        self.assertIsNone(first.proc.poll(), "the first host must still run")
        first.send(signal.SIGTERM)
        self.assertEqual(first.finish(), 0, first.text())

        # The lock went with the first host: the realm can be joined again.
        again = self.start("--realm-id", shared)
        self.assertTrue(again.wait_for_line("servicehost: ready"), again.text())
        again.send(signal.SIGINT)
        self.assertEqual(again.finish(), 0, again.text())

    def test_neither_the_environment_nor_a_cleaner_splits_a_realm(self):
        shared = realm("shared")
        folders = [os.path.join(self.tmp, name) for name in ("xdg", "own")]
        for folder in folders:
            os.mkdir(folder)
        first = self.start("--realm-id", shared, extra_env={"XDG_RUNTIME_DIR": folders[0]})
        self.assertTrue(first.wait_for_line("servicehost: ready"), first.text())
        # What a cleaner of temporary files does to every folder a lock file could be in.
        for folder in folders:
            shutil.rmtree(folder)
        for env in ({"XDG_RUNTIME_DIR": ""}, {"VELA_RUNTIME_DIR": folders[1]},
                    {"XDG_RUNTIME_DIR": folders[0], "TMPDIR": self.tmp}):
            with self.subTest(env=env):
                self.assert_held(self.start("--realm-id", shared, extra_env=env), shared)
        self.assertIsNone(first.proc.poll(), "the first host must still run")
        first.send(signal.SIGTERM)
        self.assertEqual(first.finish(), 0, first.text())

    def test_another_users_socket_under_the_name_is_an_error(self):
        reason = other_user_unavailable()
        if reason:
            self.skipTest(reason)
        squatted = realm("squatted")
        uid = fresh_uid()
        # Another user binds the name a host of this user would take, and holds it until its
        # standard input closes (perl is part of every Debian system).
        holder = subprocess.Popen(
            [*as_user(uid), "perl", "-e",
             'use Socket; socket(my $s, AF_UNIX, SOCK_STREAM, 0) or die "socket: $!";'
             ' bind($s, pack_sockaddr_un("\\0" . $ARGV[0])) or die "bind: $!";'
             ' $| = 1; print "bound\\n"; <STDIN>;',
             lock_name(squatted)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.holders.append(holder)
        self.assertEqual(holder.stdout.readline().strip(), "bound")

        host = self.start("--realm-id", squatted)
        self.assertEqual(host.finish(), 1, host.text())
        self.assert_single_error(host, "held by uid %d" % uid, squatted)
        self.assertNotIn("another service host holds", host.text())


def script(operation, value):
    """A --script argument for the demo build: CALL=VALUE."""
    return "%s=%s" % (scriptable(operation), value)


class ScriptedFailures(HostTestCase):
    """Through the demo build, which gives the common library stand-in's results."""

    CASES = (
        ("configureStorageRoots", 1, 252),
        ("configureStorageRoots", 2, 253),
        ("configureStorageRoots", 3, 247),
        ("waitForInProcessDiscoveryAndRegisterAgent", 1, 254),
        ("waitForInProcessDiscoveryAndRegisterAgent", 2, 249),
        ("waitForServiceDependencies", 0, 254),
        ("waitForConfigurations", 0, 254),
        ("publishAgentRegistration", 0, 248),
        ("waitForAllServices", 0, 240),
    )

    def test_each_failure_gives_its_status(self):
        for operation, value, status in self.CASES:
            with self.subTest(script=script(operation, value)):
                host = self.start("--realm-id", realm("scripted"),
                                  "--script", script(operation, value), executable=SERVICEHOST_DEMO)
                self.assertEqual(host.finish(), status, host.text())
                code = status - 256
                self.assertIn("run returned %d, exit status %d" % (code, status), host.text())
                self.assertNotIn("servicehost: ready", host.text())
                self.assertIn("configuration " + PID + " removed", host.text())
                self.assertIn("framework stopped", host.text())
                self.assert_reports_only(host)

    def test_both_long_forms_of_the_host_options_pass_the_realm_option(self):
        forms = realm("forms")
        storage = script("configureStorageRoots", 1)
        for argv in (
            ["--realm-id", forms, "--script", storage, "--bundle", BUNDLE],
            ["--script=" + storage, "--bundle=" + BUNDLE, "--realm-id=" + forms],
        ):
            with self.subTest(argv=argv):
                host = self.start(*argv, with_bundle=False, executable=SERVICEHOST_DEMO)
                self.assertEqual(host.finish(), 252, host.text())


class Misuse(HostTestCase):
    def test_no_realm_option_is_one_error_line_and_status_1(self):
        host = self.start()
        self.assertEqual(host.finish(), 1, host.text())
        self.assert_single_error(host, "realm-id")
        self.assertIn("framework stopped", host.text())

    def test_option_named_after_a_message_placeholder_is_one_error_line(self):
        # The option library's message for it never finishes building; the host must still end.
        host = self.start("--realm-id", realm("demo"), "--%canonical_option%=")
        self.assertEqual(host.finish(), 1, host.text())
        self.assert_single_error(host, "not a plain name")

    def test_realm_name_that_is_not_a_plain_name_is_refused(self):
        for name in ("../x", "a/b", "..", os.path.join(self.tmp, "abs"), ""):
            with self.subTest(realm=name):
                host = self.start("--realm-id", name)
                self.assertEqual(host.finish(), 1, host.text())
                self.assert_single_error(host)
                # Nothing made anywhere for a refused name.
                self.assertEqual(os.listdir(self.tmp), [])

    def test_bundle_faults_are_one_error_line_and_status_1(self):
        not_a_module = os.path.join(self.tmp, "not-a-module.so")
        with open(not_a_module, "w") as f:
            f.write("plain text\n")
        missing = os.path.join(self.tmp, "missing", "libtxnexarcfvela.so")
        for path in (missing, not_a_module, self.tmp):
            with self.subTest(path=path):
                host = self.start("--realm-id", realm("demo"), "--bundle", path,
                                  with_bundle=False)
                self.assertEqual(host.finish(), 1, host.text())
                self.assert_single_error(host, path)

    def test_a_copy_outside_the_build_looks_for_its_bundles_where_an_installation_puts_them(self):
        # A copy of the executable is not the build's own: it takes the installed paths of the
        # bundles it needs relative to its folder, which here holds none of them. (With an
        # installed CppMicroServices, Declarative Services and Configuration Admin are found in
        # that package, and the module is the first that is missing.)
        self.assertTrue(INSTALLED_BUNDLE, "SERVICEHOST_INSTALLED_BUNDLE not set")
        lonely = os.path.join(self.tmp, "bin", "servicehost")
        os.makedirs(os.path.dirname(lonely))
        with open(SERVICEHOST, "rb") as src, open(lonely, "wb") as dst:
            dst.write(src.read())
        os.chmod(lonely, 0o755)
        host = self.start("--realm-id", realm("demo"), with_bundle=False, executable=lonely)
        self.assertEqual(host.finish(), 1, host.text())
        self.assert_single_error(host, 'no bundle file at "' + os.path.normpath(self.tmp) + "/")

    def test_host_options_given_wrongly_give_status_2(self):
        storage = scriptable("configureStorageRoots")
        for executable, argv, fragment in (
            (SERVICEHOST_DEMO, ["--script", storage], "CALL=VALUE"),
            (SERVICEHOST_DEMO, ["--script", "noSuchCall=1"], '"noSuchCall"'),
            (SERVICEHOST_DEMO, ["--script", storage + "=one"], '"one"'),
            (SERVICEHOST, ["--bundle"], "--bundle"),
            (SERVICEHOST, ["--bundle", BUNDLE, "--bundle", BUNDLE], "more than once"),
        ):
            with self.subTest(argv=argv):
                host = self.start("--realm-id", realm("demo"), *argv, with_bundle=False,
                                  executable=executable)
                self.assertEqual(host.finish(), 2, host.text())
                self.assert_single_error(host, fragment)

    def test_argument_list_beyond_any_real_use_is_a_usage_error(self):
        # The realm option's parser takes time with the square of the list; a stop request
        # must not wait for it, so such a list never reaches run.
        for extra, fragment in (
            (["x"] * 5000, "at most 4096"),
            (["y" * 120000] * 9, "at most 1048576"),
        ):
            with self.subTest(fragment=fragment):
                host = self.start("--realm-id", realm("long"), *extra)
                self.assertEqual(host.finish(), 2, host.text())
                self.assert_single_error(host, fragment)
                self.assertNotIn("framework started", host.text())

    def test_argument_list_at_the_limit_runs(self):
        # 4096 elements in all: the executable, "--realm-id NAME", "--bundle PATH" and these.
        host = self.start("--realm-id", realm("limit"), *(["x"] * 4091))
        self.assertTrue(host.wait_for_line("servicehost: ready"), host.text())
        host.send(signal.SIGTERM)
        self.assertEqual(host.finish(), 0, host.text())

    def test_module_the_loader_refuses_gives_the_loaders_reason(self):
        with open(BUNDLE, "rb") as f:
            module = bytes(f.read())
        machine = struct.unpack_from("<H", module, 18)[0]
        other_machine = bytearray(module)
        struct.pack_into("<H", other_machine, 18, 62 if machine == 183 else 183)
        other_class = bytearray(module)
        other_class[4] = 1 if module[4] == 2 else 2
        # The archive that ends the module, without the module: the framework installs it.
        with zipfile.ZipFile(BUNDLE) as archive:
            start = min(info.header_offset for info in archive.infolist())
        for name, content in (("other-machine", other_machine), ("other-class", other_class),
                              ("archive-alone", module[start:])):
            with self.subTest(module=name):
                path = os.path.join(self.tmp, name + ".so")
                with open(path, "wb") as f:
                    f.write(content)
                # The loader's own words, as this process gets them.
                with self.assertRaises(OSError) as refused:
                    ctypes.CDLL(path)
                host = self.start("--realm-id", realm("loader"), bundle=path)
                self.assertEqual(host.finish(), 1, host.text())
                self.assert_single_error(host, "the loader refuses", str(refused.exception))
                # The loader's words end the line: no error code's text is tacked on.
                error = [l for l in host.text().splitlines() if " error: " in l][0]
                self.assertTrue(error.endswith(str(refused.exception)), error)

    def test_long_input_is_quoted_cut_in_the_error_line(self):
        for executable, argv, status in (
            (SERVICEHOST, ["--realm-id", "r" * 100000], 1),
            (SERVICEHOST_DEMO, ["--realm-id", realm("digits"),
                                "--script", script("configureStorageRoots", "9" * 5000)], 2),
        ):
            with self.subTest(argument=argv[-1][:40]):
                host = self.start(*argv, executable=executable)
                self.assertEqual(host.finish(), status, host.text()[:2000])
                self.assert_single_error(host, "(cut to the first 200 of ")
                self.assertLess(len(host.text()), 2000, host.text()[:2000])

    def test_help_prints_usage_and_starts_nothing(self):
        # The installed host carries no scripting; the demo build lists what it can script.
        for executable, scripting in ((SERVICEHOST, False), (SERVICEHOST_DEMO, True)):
            with self.subTest(executable=os.path.basename(executable)):
                host = self.start("--help", with_bundle=False, executable=executable)
                self.assertEqual(host.finish(), 0, host.text())
                self.assertIn("--realm-id", host.stdout)
                self.assertEqual("--script" in host.stdout, scripting, host.stdout)
                self.assertEqual(host.text(), "")

    def test_the_host_links_no_scripting(self):
        # Only the typed side of the host's libraries: no scenario library, no journal.
        libraries = subprocess.run(["ldd", SERVICEHOST], capture_output=True, text=True,
                                   check=True, timeout=WAIT).stdout
        self.assertNotIn("scenario", libraries)
        symbols = subprocess.run(["nm", "-DC", SERVICEHOST], capture_output=True, text=True,
                                 check=True, timeout=WAIT).stdout
        for scripting in ("hoststub::Scenario", "hoststub::Journal", "hoststub::CallHooks",
                          "installCallHooks"):
            self.assertNotIn(scripting, symbols)
        self.assertIn("hoststub::deliverShutdown", symbols)

    def test_help_to_a_full_standard_output_is_an_error(self):
        # /dev/full takes no byte, for any user.
        host = self.start("--help", with_bundle=False,
                          prefix=("sh", "-c", 'exec "$0" "$@" >/dev/full'))
        self.assertEqual(host.finish(), 1, host.text())
        self.assert_single_error(host, "cannot write the usage text to standard output",
                                 "No space left on device")


class HostileEnvironment(HostTestCase):
    def test_closed_standard_descriptors_are_opened_on_dev_null(self):
        for closed, numbers in (("0<&- 1>&-", (0, 1)), ("2>&-", (2,))):
            with self.subTest(closed=closed):
                name = realm("closed%d" % numbers[0])
                host = self.start("--realm-id", name,
                                  prefix=("sh", "-c", 'exec "$0" "$@" ' + closed))
                # Ready, whatever stderr shows: the realm's lock is bound.
                self.assertTrue(wait_until(lambda: lock_is_bound(name)), host.text())
                for number in numbers:
                    self.assertEqual(os.readlink("/proc/%d/fd/%d" % (host.proc.pid, number)),
                                     "/dev/null")
                host.send(signal.SIGTERM)
                self.assertEqual(host.finish(), 0, host.text())

    def test_reports_lost_to_a_full_standard_error_make_a_clean_stop_exit_1(self):
        # Every report is lost, yet the host runs and stops in order: only the status can tell.
        name = realm("fullstderr")
        host = self.start("--realm-id", name, prefix=("sh", "-c", 'exec "$0" "$@" 2>/dev/full'))
        self.assertTrue(wait_until(lambda: lock_is_bound(name)), host.text())
        host.send(signal.SIGTERM)
        self.assertEqual(host.finish(), 1, host.text())


class ResourceExhaustion(HostTestCase):
    """No thread, or no memory for one, at each point of the host's life: every case ends
    with an orderly stop (0) or one error line (1), and never with an abort or a hang."""

    def end_of(self, host, loader_may_fail=False):
        """Stops the host once ready, if it gets there, and checks how it ended: (whether it was
        ready, its status), or None when the dynamic loader failed before main."""
        ready = host.wait_for_line("servicehost: ready")
        if ready:
            host.send(signal.SIGTERM)
        status = host.finish()
        reports = [l for l in host.text().splitlines() if l.startswith("servicehost: ")]
        if loader_may_fail and not reports:
            self.assertNotEqual(status, 0, host.text())
            return None
        self.assertIn(status, (0, 1), host.text())
        if status == 1:
            self.assert_single_error(host)
        else:
            self.assertIn("run returned 0, exit status 0", host.text())
            self.assert_reports_only(host)
        return ready, status

    def test_no_thread_to_be_had_at_any_step(self):
        reason = other_user_unavailable()
        if reason:
            self.skipTest(reason)
        executable, bundle, env = readable_copy(self.tmp)
        ends = set()
        # From no thread beside main's up to more than the host ever needs.
        for threads in range(1, 9):
            with self.subTest(threads=threads):
                host = self.start("--realm-id", realm("threads%d" % threads),
                                  executable=executable, bundle=bundle, extra_env=env,
                                  prefix=as_user(fresh_uid(), "--nproc=%d" % threads))
                ends.add(self.end_of(host))
        # The limits reach every kind of end: refused before ready, a failing and a clean stop.
        self.assertLessEqual({(False, 1), (True, 1), (True, 0)}, ends)

    def test_no_memory_for_a_thread_at_any_step(self):
        if SANITIZER:
            self.skipTest("a sanitizer build reserves far more address space than these limits")
        ends = set()
        for megabytes in range(16, 68, 4):
            with self.subTest(megabytes=megabytes):
                host = self.start("--realm-id", realm("memory%d" % megabytes),
                                  prefix=("prlimit", "--as=%d" % (megabytes << 20)))
                ends.add(self.end_of(host, loader_may_fail=True))
        self.assertLessEqual({(False, 1), (True, 0)}, ends)


def main():
    program = unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2, exit=False)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIPPED_STATUS)
    sys.exit(0)


if __name__ == "__main__":
    main()
