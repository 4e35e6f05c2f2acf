"""The engine's sandbox around the page processes: on where it can start, and where it cannot (a launcher that
fails as it does without user namespaces), the studio still shows and standard error says why, once."""

import os
import stat
import unittest

from harness import BINARY, StudioTestCase, descendants, html, wait_until

LOADED = html("<script>report({loaded: true, shell: window.__ORVANTO_SHELL__ === true});</script>")
SANDBOX_OFF = "web sandbox: off"
LAUNCHER = "/usr/bin/bwrap"
# What the launcher says where the kernel lets no unprivileged program make a user namespace.
NO_NAMESPACES = ("bwrap: No permissions to creating new namespace, likely because the kernel does not allow "
                 "non-privileged user namespaces.")


def namespace(pid, kind):
    return os.readlink(f"/proc/{pid}/ns/{kind}")


class Sandbox(StudioTestCase):
    def web_processes(self, program):
        return wait_until(lambda: [p for p in descendants(program.process.pid)
                                   if p[1].startswith("WebKitWebProces")])

    def test_the_page_process_runs_in_the_engines_sandbox(self):
        if not os.access(LAUNCHER, os.X_OK):
            self.skipTest(f"{LAUNCHER} is not installed (the package bubblewrap)")
        self.studio.page("/my-studio/", LOADED)
        program = self.launch()
        self.assertEqual(self.studio.wait_reports(1)[0], {"loaded": True, "shell": True})
        pages = self.web_processes(program)
        self.assertTrue(pages)
        shell = program.process.pid
        by_pid = {pid: (name, parent) for pid, name, parent in descendants(shell)}
        for pid, _, parent in pages:
            with self.subTest(pid=pid):
                # Its own view of the file system and of the processes, made by the launcher between them.
                self.assertNotEqual(namespace(pid, "mnt"), namespace(shell, "mnt"))
                self.assertNotEqual(namespace(pid, "pid"), namespace(shell, "pid"))
                self.assertNotEqual(namespace(pid, "net"), namespace(shell, "net"))
                if os.getuid() != 0:
                    self.assertNotEqual(namespace(pid, "user"), namespace(shell, "user"))
                chain = []
                while parent != shell and parent in by_pid:
                    chain.append(by_pid[parent][0])
                    parent = by_pid[parent][1]
                self.assertIn("bwrap", chain)
        self.assertNotIn(SANDBOX_OFF, program.said())

    def test_where_the_sandbox_cannot_start_the_studio_shows_without_it(self):
        if os.getuid() != 0:
            self.skipTest("replaces the launcher in a mount namespace of its own, which needs root")
        stub = os.path.join(self.home, "failing-launcher")
        with open(stub, "w", encoding="utf-8") as file:
            file.write(f"#!/bin/sh\necho '{NO_NAMESPACES}' >&2\nexit 1\n")
        os.chmod(stub, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        self.studio.page("/my-studio/", LOADED)
        # The launcher is replaced for this program only: in a private mount namespace, where the stub is bound
        # over it. Without a fallback the engine would start its page process through the stub, which fails, and
        # end the program.
        program = self.launch(binary="unshare", arguments=[
            "--mount", "--propagation", "private", "--", "sh", "-c",
            f'mount --bind "$0" {LAUNCHER} && exec "$1"', stub, BINARY])
        self.assertEqual(self.studio.wait_reports(1)[0], {"loaded": True, "shell": True})
        pages = self.web_processes(program)
        self.assertTrue(pages)
        for pid, _, parent in pages:
            self.assertEqual(parent, program.process.pid)  # started directly, no launcher between
        lines = [line for line in program.said().splitlines() if SANDBOX_OFF in line]
        self.assertEqual(len(lines), 1, program.said())
        self.assertIn(NO_NAMESPACES, lines[0])


if __name__ == "__main__":
    unittest.main()
