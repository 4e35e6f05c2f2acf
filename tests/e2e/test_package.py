"""The Debian package: built, installed with apt-get, started from its installed place, upgraded to a newer build
with the user's data kept, and removed or purged again with the user's folders left alone."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import CONFIG, html, wait_until
from window_session import WindowSessionTestCase

APT_ENV = {**os.environ, "DEBIAN_FRONTEND": "noninteractive"}
# This build's package, and the other toolkit's, which installs the same files.
PACKAGE = CONFIG["package"]
OTHER_PACKAGE = CONFIG["other_package"]

# Keeps a persistent cookie, saves a one-file report to the Desktop and says what it did.
KEEPING_PAGE = html("""
<script>
document.cookie = 'kept=1; max-age=86400; path=/; secure';
(async () => {
  const bridge = window.__ORVANTO_BRIDGE__, id = '00112233445566', title = 'before the upgrade';
  const steps = [];
  for (const [command, args] of [['begin_report_export', {id, title}],
                                 ['write_report_piece', {id, file: 'a.txt', bytes: [104, 105], first: true}],
                                 ['finish_report_export', {id, cancel: false}]]) {
    try { steps.push({ok: await bridge.invoke(command, args)}); } catch (error) { steps.push({error: String(error)}); }
  }
  await report({loaded: true, steps, cookies: document.cookie});
})();
</script>""")
READING_PAGE = html("<script>report({loaded: true, cookies: document.cookie});</script>")


def installed_version(package=PACKAGE):
    """The installed version of a package, or None when it is not installed (removed, or only its configuration
    left)."""
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", package], capture_output=True,
                            text=True)
    status, _, version = result.stdout.rpartition(" ")
    return version if status == "install ok installed" else None


def apt_get(*arguments):
    return subprocess.run(["apt-get", "-y", "-q", *arguments], capture_output=True, text=True, timeout=600,
                          env=APT_ENV)


def newer_build(package, folder):
    """The same package with a higher version (its patch number raised, the release suffix kept), repacked with
    dpkg-deb into `folder`: what a later build of the same release looks like to dpkg."""
    tree = os.path.join(folder, "tree")
    subprocess.run(["dpkg-deb", "--raw-extract", package, tree], check=True, capture_output=True)
    control_file = os.path.join(tree, "DEBIAN", "control")
    with open(control_file, encoding="utf-8") as file:
        control = file.read()
    version = re.search(r"^Version: (\S+)$", control, re.MULTILINE).group(1)
    newer = re.sub(r"^(\d+\.\d+\.)(\d+)", lambda m: m.group(1) + str(int(m.group(2)) + 1), version)
    with open(control_file, "w", encoding="utf-8") as file:
        file.write(control.replace(f"Version: {version}\n", f"Version: {newer}\n"))
    built = os.path.join(folder, f"{PACKAGE}_{newer}.deb")
    subprocess.run(["dpkg-deb", "-Zgzip", "-z1", "--root-owner-group", "--build", tree, built], check=True,
                   capture_output=True)
    return built, version, newer


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("apt-get") and shutil.which("cpack"),
                     "installing a package needs root and apt-get")
@unittest.skipIf(installed_version() is not None or installed_version(OTHER_PACKAGE) is not None,
                 "a package of the program is installed already; it is left alone")
class Package(WindowSessionTestCase):
    @classmethod
    def setUpClass(cls):
        # One package build serves every test here.
        build = CONFIG["build_dir"]
        for old in glob.glob(os.path.join(build, f"{PACKAGE}_*.deb")):
            os.remove(old)
        subprocess.run(["cpack", "-G", "DEB"], cwd=build, check=True, capture_output=True, timeout=300)
        # The version names the release that the package is for: 0.1.4+deb12, 0.1.4+deb13.
        cls.packages = glob.glob(os.path.join(build, f"{PACKAGE}_0.1.4+*_*.deb"))
        super().setUpClass()

    def install(self, package):
        self.addCleanup(apt_get, "purge", PACKAGE)
        install = apt_get("install", "--no-install-recommends", package)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)

    def stop_all(self):
        for program in self.programs:
            program.stop()

    def test_the_installed_program_starts_against_the_studio(self):
        self.assertEqual(len(self.packages), 1, self.packages)
        self.install(self.packages[0])
        for path in ("/usr/bin/orvanto-studio", "/usr/share/applications/orvanto-studio.desktop",
                     "/usr/share/icons/hicolor/128x128/apps/orvanto-studio.png",
                     "/usr/share/metainfo/com.orvanto.studio.metainfo.xml",
                     "/usr/share/man/man1/orvanto-studio.1.gz", f"/usr/share/doc/{PACKAGE}/copyright",
                     f"/usr/share/doc/{PACKAGE}/changelog.gz"):
            self.assertTrue(os.path.exists(path), path)

        self.studio.page("/my-studio/", html("<script>report({shell: window.__ORVANTO_SHELL__ === true});</script>"))
        self.launch(binary="/usr/bin/orvanto-studio")
        self.assertEqual(self.studio.wait_reports(1)[0], {"shell": True})

        self.stop_all()
        remove = apt_get("remove", PACKAGE)
        self.assertEqual(remove.returncode, 0, remove.stderr)
        self.assertFalse(os.path.exists("/usr/bin/orvanto-studio"))

    def test_an_upgrade_keeps_the_users_data_and_a_purge_leaves_it(self):
        self.assertEqual(len(self.packages), 1, self.packages)
        folder = tempfile.mkdtemp(prefix="orvanto-newer-package-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        newer_package, version, newer = newer_build(self.packages[0], folder)
        self.assertEqual(subprocess.run(["dpkg", "--compare-versions", newer, "gt", version]).returncode, 0)

        self.install(self.packages[0])
        self.studio.page("/my-studio/", KEEPING_PAGE)
        program = self.launch(binary="/usr/bin/orvanto-studio")
        kept = self.studio.wait_reports(1, timeout=60)[0]
        self.assertEqual(kept["steps"], [{"ok": True}, {"ok": None}, {"ok": None}])
        self.assertEqual(kept["cookies"], "kept=1")
        window = self.window_id()
        self.display.run("xdotool", "windowsize", "--sync", window, "1000", "700")
        self.assertTrue(wait_until(lambda: (self.saved_state() or {}).get("width") == 1000, timeout=5),
                        self.saved_state())
        self.stop_and_read(program)
        reports = os.path.join(self.home, "Desktop", "Orvanto Studio")
        saved = os.listdir(reports)
        self.assertEqual(len(saved), 1, saved)
        report_file = os.path.join(reports, saved[0], "a.txt")

        # The newer build replaces the installed one in place, as an update from a repository would.
        self.install(newer_package)
        self.assertEqual(installed_version(), newer)
        self.studio.clear()
        self.studio.page("/my-studio/", READING_PAGE)
        self.launch(binary="/usr/bin/orvanto-studio")
        self.assertEqual(self.studio.wait_reports(1)[0]["cookies"], "kept=1")
        self.assertEqual(self.geometry(self.window_id()), (1000, 700))
        with open(report_file, encoding="utf-8") as file:
            self.assertEqual(file.read(), "hi")
        self.stop_all()

        # Purging the package takes the program's files only: what the user's copy kept stays. A purge runs every
        # step that a removal runs and more, so what it leaves a removal leaves too.
        purge = apt_get("purge", PACKAGE)
        self.assertEqual(purge.returncode, 0, purge.stdout + purge.stderr)
        self.assertIsNone(installed_version())
        self.assertFalse(os.path.exists("/usr/bin/orvanto-studio"))
        for path in (os.path.join(self.home, ".local", "share", "orvanto-studio", "cookies.sqlite"),
                     self.state_file(), report_file):
            self.assertTrue(os.path.exists(path), path)

if __name__ == "__main__":
    unittest.main()
