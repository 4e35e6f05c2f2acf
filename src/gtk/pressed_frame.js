// Runs in every frame, beside the page's scripts but out of their reach. Reports the frame's origin ("null" for
// an opaque one) to the shell's orvantoPressedFrame handler at each press of a pointer button or a key that the
// user made (a page cannot make a trusted event; a focus event it can, through focus()), before the page's own
// handlers of that press run: the report reaches the shell before any request that the press lets the frame make.
// A short message per press, none per frame of the 3D view.
(() => {
  const handler = window.webkit.messageHandlers.orvantoPressedFrame;
  const tell = (event) => { if (event.isTrusted && !event.repeat) handler.postMessage(String(self.origin)); };
  window.addEventListener('pointerdown', tell, true);
  window.addEventListener('keydown', tell, true);
})();
