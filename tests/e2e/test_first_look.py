"""The first look: from the window's first frame until the studio has painted, the window shows the boot page's
loading state, also while the studio is slow to answer, and nothing of it is left once the studio is up."""

import time
import unittest

from harness import StudioTestCase, html, wait_until, x11_only
from window_pixels import WindowPixels

# The boot page's background runs from this warm near-white in the middle to its background colour at the edges.
GRADIENT_CENTRE = (0xFF, 0xFA, 0xF2)
BACKGROUND = (0xF4, 0xED, 0xE3)
# Under a dark theme: the same gradient at night.
DARK_GLOW = (0x2E, 0x29, 0x30)
DARK_BACKGROUND = (0x1E, 0x1B, 0x22)
STUDIO_COLOUR = (0x1D, 0x40, 0x60)
PICTURES = 4


def warm(pixel, ends=(BACKGROUND, GRADIENT_CENTRE)):
    """Whether a pixel is on the boot page's background gradient (each channel between its two ends)."""
    return all(low - 2 <= value <= high + 2 for value, low, high in zip(pixel, *ends))


class Picture:
    """What the test looks at in one window: a grid of single pixels and the middle, where the title is."""

    def __init__(self, pixels, window):
        width, height = pixels.geometry(window) or (0, 0)
        self.grid = {(x, y): pixels.read(window, x, y, 1, 1)
                     for x in range(4, width, max(1, width // 9)) for y in range(4, height, max(1, height // 7))}
        self.middle = pixels.read(window, width // 2 - 200, height // 2 - 80, 400, 160) if width else None

    def complete(self):
        return self.middle is not None and all(value is not None for value in self.grid.values())

    def points(self):
        return {point: tuple(value) for point, value in self.grid.items()}

    def title_drawn(self, dark=False):
        """Whether the middle holds the loading state's title: dark text, or light text on a dark look."""
        if dark:
            return sum(1 for i in range(0, len(self.middle), 3) if min(self.middle[i:i + 3]) > 0xC0) > 20
        return sum(1 for i in range(0, len(self.middle), 3) if max(self.middle[i:i + 3]) < 0x60) > 20


@x11_only
class FirstLook(StudioTestCase):
    window_manager = True

    def test_a_slow_studio_shows_the_boot_look_until_it_paints(self):
        self.studio.page("/my-studio/", html(
            f"<style>html, body {{ margin: 0; height: 100%; background: rgb{STUDIO_COLOUR}; }}</style>"
            "<script>report({loaded: true});</script>"))
        # The studio answers only once the test has seen the window for a while: slow, as when it is busy.
        self.studio.hold("/my-studio/")
        program = self.launch()
        ids = wait_until(lambda: self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                                  "^Orvanto Studio$", check=False).split(), timeout=10)
        self.assertTrue(ids, "a window appears")
        window = ids[0]
        pixels = WindowPixels(self.display.name)
        self.addCleanup(pixels.close)

        # While the studio has not answered, from the window's first picture on: the boot page's background at
        # the edges (never black, white or grey), and once GTK has drawn its first frame the loading state in the
        # middle, the dark title among it.
        pictures = []
        while sum(p.title_drawn() for p in pictures) < PICTURES and len(pictures) < PICTURES * 10:
            picture = Picture(pixels, window)
            if picture.complete():
                pictures.append(picture)
            time.sleep(0.2)  # the program draws at its own pace, as it would with a person looking
        self.assertEqual(self.studio.reports, [], "the studio has not answered yet")
        for index, picture in enumerate(pictures):
            with self.subTest(picture=index):
                points = picture.points()
                self.assertTrue(all(warm(p) for p in points.values()), points)
        self.assertGreaterEqual(sum(p.title_drawn() for p in pictures), PICTURES, "the loading state")

        # The studio answers and paints: it fills the window, with nothing of the boot look left above it.
        self.studio.release("/my-studio/")
        self.assertTrue(self.studio.wait_reports(1, timeout=30))

        def studio_shown():
            picture = Picture(pixels, window)
            other = {point: value for point, value in picture.points().items() if value != STUDIO_COLOUR}
            return not other or other

        # Looked at every few seconds: reading a window's pixels while the engine brings its first frame to the
        # screen can hold that frame up for good under Xvfb (with or without the first look), which no person
        # looking at the window does.
        time.sleep(2)
        self.assertIs(wait_until(studio_shown, timeout=20, interval=2), True, program.said())


    def test_a_dark_theme_gives_a_dark_look(self):
        self.studio.page("/my-studio/", html("<script>report({loaded: true});</script>"))
        self.studio.hold("/my-studio/")
        program = self.launch(env={"GTK_THEME": "Adwaita:dark"})
        ids = wait_until(lambda: self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                                  "^Orvanto Studio$", check=False).split(), timeout=10)
        self.assertTrue(ids, "a window appears")
        pixels = WindowPixels(self.display.name)
        self.addCleanup(pixels.close)
        picture = wait_until(lambda: (lambda p: p if p.complete() and p.title_drawn(dark=True) else None)(
            Picture(pixels, ids[0])), timeout=20, interval=0.3)
        self.assertIsNotNone(picture, "light text on the look")
        points = picture.points()
        self.assertTrue(all(warm(p, (DARK_BACKGROUND, DARK_GLOW)) for p in points.values()), points)
        self.studio.release("/my-studio/")
        self.assertTrue(self.studio.wait_reports(1, timeout=30), program.said())


if __name__ == "__main__":
    unittest.main()
