"""The support switch end to end: the pages' console on standard error and the inspector key, only with it."""

import signal
import time
import unittest

from harness import html, wait_until, web_processes
from window_session import LOADED_PAGE, WindowSessionTestCase


class SupportSwitch(WindowSessionTestCase):
    CONSOLE_PAGE = html("<script>console.log('console-marker-' + 42); report({logged: true});</script>")

    def test_console_messages_reach_standard_error_only_with_the_switch(self):
        for switch, shown in (({}, False), ({"ORVANTO_STUDIO_INSPECTOR": "1"}, True),
                              ({"ORVANTO_STUDIO_INSPECTOR": "yes"}, False)):
            with self.subTest(switch):
                self.studio.clear()
                self.studio.page("/my-studio/", self.CONSOLE_PAGE)
                program = self.launch(env=switch)
                self.studio.wait_reports(1)
                time.sleep(0.5)
                program.process.send_signal(signal.SIGTERM)
                _, out, err = program.wait(30)
                self.assertEqual("console-marker-42" in err, shown, err)
                self.assertNotIn("console-marker-42", out)

    def test_ctrl_shift_i_opens_the_inspector_only_with_the_switch(self):
        for switch, opens in (({}, False), ({"ORVANTO_STUDIO_INSPECTOR": "1"}, True)):
            with self.subTest(switch):
                self.studio.clear()
                self.studio.page("/my-studio/", LOADED_PAGE)
                program = self.launch(env=switch)
                self.assertTrue(self.wait_loads(1))
                # The inspector opens docked in the window, with a web process of its own.
                before = len(web_processes(program.process.pid))
                self.press(self.window_id(), "ctrl+shift+i")
                opened = wait_until(lambda: len(web_processes(program.process.pid)) > before,
                                    timeout=8 if opens else 3)
                self.assertEqual(opened, opens)
                # Without the switch the key is the page's.
                page_keys = [r["key"].lower() for r in self.studio.reports if "key" in r]
                self.assertEqual("i" in page_keys, not opens, page_keys)
                self.stop_and_read(program)


if __name__ == "__main__":
    unittest.main()
