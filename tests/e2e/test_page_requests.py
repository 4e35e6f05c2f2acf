"""What the studio page asks of the desktop end to end: permission requests refused at once, and a download
that lands in the Downloads folder and nowhere else."""

import os
import unittest

from harness import STUDIO_PAGE, html, wait_until
from window_session import WindowSessionTestCase


class PageRequests(WindowSessionTestCase):
    def test_permission_requests_are_refused_at_once(self):
        self.studio.page("/my-studio/", html("""
<script>
const within = (promise) => Promise.race([promise, new Promise((done) => setTimeout(() => done('pending'), 5000))]);
(async () => {
  const geolocation = await within(new Promise((done) => navigator.geolocation.getCurrentPosition(
      () => done('granted'), (error) => done(error.code === error.PERMISSION_DENIED ? 'denied' : 'error'))));
  const notification = await within(Notification.requestPermission());
  const media = await within(navigator.mediaDevices.getUserMedia({audio: true, video: true})
      .then(() => 'granted', (error) => 'refused:' + error.name));
  const display = await within(navigator.mediaDevices.getDisplayMedia ?
      navigator.mediaDevices.getDisplayMedia().then(() => 'granted', (error) => 'refused:' + error.name) :
      Promise.resolve('refused:absent'));
  await report({geolocation, notification, media, display});
})();
</script>"""))
        self.launch()
        answers = self.studio.wait_reports(1, timeout=40)[0]
        self.assertEqual(answers["geolocation"], "denied")
        self.assertEqual(answers["notification"], "denied")
        for kind in ("media", "display"):
            self.assertTrue(answers[kind].startswith("refused:"), answers)

    def test_a_studio_download_lands_in_downloads_and_nowhere_else(self):
        self.studio.page("/report.bin", "secret bytes", "application/octet-stream")
        self.studio.page("/my-studio/", html("""
<a id=get href="/report.bin" download="report.bin">get</a>
<script>
(async () => {
  document.getElementById('get').click();
  await new Promise((done) => setTimeout(done, 1500));
  await report({still: location.href});
})();
</script>"""))
        program = self.launch()
        self.assertEqual(self.studio.wait_reports(1)[0], {"still": STUDIO_PAGE})
        saved = os.path.join(self.home, "Downloads", "report.bin")
        self.assertTrue(wait_until(lambda: os.path.exists(saved)), program.said())
        self.stop_and_read(program)
        landed = [os.path.join(folder, name) for folder, _, names in os.walk(self.home) for name in names
                  if name.startswith("report")]
        self.assertEqual(landed, [saved])
        with open(saved, encoding="utf-8") as file:
            self.assertEqual(file.read(), "secret bytes")


if __name__ == "__main__":
    unittest.main()
