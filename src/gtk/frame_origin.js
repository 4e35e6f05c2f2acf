// Runs in every frame, in the same world as pressed_frame.js: tells the shell's orvantoFrame handler that its
// document is in the page, with the document's origin and a name chosen at random, before any of the document's
// own scripts runs, and that it left the page when it is hidden (unloaded or put into the back-forward cache), or
// came back. The page's scripts can neither reach the handler nor remove these listeners, which belong to this
// world and come before any of the page's. The page shares the DOM, though, and can dispatch a "pagehide" of its
// own making to leave the count while it stays: only the events that the engine made count (a dispatched event
// is never trusted, and this world's view of the flag is out of the page's reach).
(() => {
  const handler = window.webkit.messageHandlers.orvantoFrame;
  const name = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16)).join('-');
  const origin = String(self.origin);
  const tell = (shown) => handler.postMessage({document: name, origin, shown});
  tell(true);
  window.addEventListener('pagehide', (event) => { if (event.isTrusted) tell(false); }, true);
  window.addEventListener('pageshow', (event) => { if (event.isTrusted && event.persisted) tell(true); }, true);
})();
