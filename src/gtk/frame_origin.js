// Runs in every frame, in the same world as pressed_frame.js: tells the shell's orvantoFrame handler that its
// document is in the page, with the document's origin and a name chosen at random, before any of the document's
// own scripts runs, and that it left the page when it is hidden (unloaded or put into the back-forward cache), or
// came back. The page's scripts can neither reach the handler nor remove these listeners, which belong to this
// world.
(() => {
  const handler = window.webkit.messageHandlers.orvantoFrame;
  const name = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16)).join('-');
  const origin = String(self.origin);
  const tell = (shown) => handler.postMessage({document: name, origin, shown});
  tell(true);
  window.addEventListener('pagehide', () => tell(false), true);
  window.addEventListener('pageshow', (event) => { if (event.persisted) tell(true); }, true);
})();
