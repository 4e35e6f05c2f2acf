"""Website data end to end: cookies kept across restarts as a browser keeps them, and the data and cache
folders private to the user."""

import os
import shutil
import tempfile
import unittest

from harness import html
from window_session import WindowSessionTestCase


def reachable_by_others(home, path):
    """Whether an account other than the owner can read the file `path` below `home`, all folders on the way
    between them passable by others."""
    if not os.stat(path).st_mode & 0o004:
        return False
    folder = os.path.dirname(path)
    while folder != home:
        if not os.stat(folder).st_mode & 0o001:
            return False
        folder = os.path.dirname(folder)
    return True


class WebsiteData(WindowSessionTestCase):
    def test_persistent_cookies_survive_a_restart_and_session_cookies_do_not(self):
        self.studio.page("/my-studio/", html("""
<script>
document.cookie = 'script=1; max-age=86400; path=/; secure';
document.cookie = 'scriptsession=1; path=/; secure';
report({cookies: document.cookie.split('; ').sort()});
</script>"""))
        self.studio.headers["/my-studio/"] = [("Set-Cookie", "header=1; Max-Age=86400; Path=/; Secure"),
                                             ("Set-Cookie", "headersession=1; Path=/; Secure")]
        program = self.launch()
        first = self.studio.wait_reports(1)[0]
        self.assertEqual(first["cookies"], ["header=1", "headersession=1", "script=1", "scriptsession=1"])
        self.stop_and_read(program)

        self.studio.clear()
        self.studio.page("/my-studio/", html("<script>report({cookies: document.cookie.split('; ').sort()});"
                                             "</script>"))
        self.launch()
        second = self.studio.wait_reports(1)[0]
        self.assertEqual(second["cookies"], ["header=1", "script=1"])
        self.assertTrue(os.path.exists(os.path.join(self.home, ".local", "share", "orvanto-studio",
                                                    "cookies.sqlite")))

    def test_website_data_and_cache_are_private(self):
        data = os.path.join(self.home, ".local", "share", "orvanto-studio")
        cache = os.path.join(self.home, ".cache", "orvanto-studio")
        # A data folder from an earlier version, open to everyone, with a file in it.
        os.makedirs(data, mode=0o755)
        os.chmod(data, 0o755)
        with open(os.path.join(data, "earlier"), "w", encoding="utf-8") as file:
            file.write("x")
        self.studio.page("/my-studio/", html("""
<script>
document.cookie = 'login=secret; max-age=86400; path=/; secure';
localStorage.setItem('kept', 'secret');
const open = indexedDB.open('kept', 1);
open.onupgradeneeded = () => open.result.createObjectStore('s');
open.onsuccess = () => {
  const put = open.result.transaction('s', 'readwrite').objectStore('s').put('secret', 'k');
  put.onsuccess = () => report({stored: true});
};
</script>"""))
        program = self.launch()
        self.assertEqual(self.studio.wait_reports(1)[0], {"stored": True})
        self.stop_and_read(program)
        self.assertTrue(os.path.exists(os.path.join(data, "cookies.sqlite")))
        for folder in (data, cache):
            with self.subTest(folder):
                self.assertEqual(oct(os.stat(folder).st_mode & 0o777), oct(0o700))
        # No file that holds the secrets is within reach of another account, taking the home folder itself as
        # open (as many are): one of the folders on the way to it must be closed to others.
        for root, folders, files in os.walk(self.home):
            for name in files:
                path = os.path.join(root, name)
                if not reachable_by_others(self.home, path):
                    continue
                with open(path, "rb") as file:
                    content = file.read()
                self.assertNotIn(b"secret", content, path)
                self.assertNotIn("secret".encode("utf-16-le"), content, path)

    def test_relative_xdg_folders_leave_the_working_folder_alone(self):
        # Started from a folder of its own with relative base folders, as a careless launcher may do: neither the
        # program nor the engine's processes nor the graphics libraries may write below the working folder.
        working = tempfile.mkdtemp(prefix="orvanto-e2e-working-")
        self.addCleanup(shutil.rmtree, working, True)
        self.studio.page("/my-studio/", html("<script>localStorage.setItem('k', 'v'); report({loaded: true});"
                                             "</script>"))
        program = self.launch(env={"XDG_CACHE_HOME": "cache", "XDG_DATA_HOME": "", "XDG_STATE_HOME": "state",
                                   "XDG_CONFIG_HOME": "config", "XDG_DATA_DIRS": "share:/usr/share"},
                              cwd=working)
        self.assertTrue(self.wait_loads(1))
        self.stop_and_read(program)
        self.assertEqual(sorted(os.listdir(working)), [])
        self.assertTrue(os.path.isdir(os.path.join(self.home, ".cache", "orvanto-studio")))


if __name__ == "__main__":
    unittest.main()
