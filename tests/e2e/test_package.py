"""The Debian package: built, installed with apt-get, started from its installed place, and removed again."""

import glob
import os
import shutil
import subprocess
import unittest

from harness import CONFIG, StudioTestCase, html


def package_installed():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "orvanto-studio"], capture_output=True, text=True)
    return "install ok installed" in result.stdout


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("apt-get") and shutil.which("cpack"),
                     "installing a package needs root and apt-get")
@unittest.skipIf(package_installed(), "a package of the program is installed already; it is left alone")
class Package(StudioTestCase):
    def test_the_installed_program_starts_against_the_studio(self):
        build = CONFIG["build_dir"]
        subprocess.run(["cpack", "-G", "DEB"], cwd=build, check=True, capture_output=True, timeout=300)
        # The version names the release that the package is for: 0.1.4+deb12, 0.1.4+deb13.
        packages = glob.glob(os.path.join(build, "orvanto-studio_0.1.4+*_*.deb"))
        self.assertEqual(len(packages), 1, packages)
        install = subprocess.run(["apt-get", "install", "-y", "-q", "--no-install-recommends", packages[0]],
                                 capture_output=True, text=True, timeout=600,
                                 env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
        self.addCleanup(subprocess.run, ["apt-get", "remove", "-y", "-q", "orvanto-studio"], capture_output=True,
                        timeout=300, env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        for path in ("/usr/bin/orvanto-studio", "/usr/share/applications/orvanto-studio.desktop",
                     "/usr/share/icons/hicolor/128x128/apps/orvanto-studio.png",
                     "/usr/share/metainfo/com.orvanto.studio.metainfo.xml"):
            self.assertTrue(os.path.exists(path), path)

        self.studio.page("/my-studio/", html("<script>report({shell: window.__ORVANTO_SHELL__ === true});</script>"))
        self.launch(binary="/usr/bin/orvanto-studio")
        self.assertEqual(self.studio.wait_reports(1)[0], {"shell": True})

        for program in self.programs:
            program.stop()
        remove = subprocess.run(["apt-get", "remove", "-y", "-q", "orvanto-studio"], capture_output=True, text=True,
                                timeout=300, env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
        self.assertEqual(remove.returncode, 0, remove.stderr)
        self.assertFalse(os.path.exists("/usr/bin/orvanto-studio"))


if __name__ == "__main__":
    unittest.main()
