// The relay script of the shell's script bridge. It runs in an isolated script world: its location and its
// message handler belong to that world alone, and page scripts cannot reach them. It passes each request of the
// page script to the shell as it is, without reading it, stamped with the address that this document was loaded
// from, read before any of the document's own scripts runs (a page can rewrite its address later with the history
// API, but not this one), and with the top document's, which the top document's relay leaves on its global of
// this world: the relays of same-origin frames read it there, and page scripts cannot reach it. Page scripts
// therefore cannot forge the addresses by which the permission table judges a call. The shell's reply, already
// framed for the page script, goes back as it is; a request that the page script did not write gets none.
(() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvanto;
  if (!handler) return;
  const url = location.href;
  let top = '';
  if (window.top === window) {
    top = url;
    Object.defineProperty(window, '__orvantoTopUrl', { value: url });
  } else {
    try {
      const value = window.top.__orvantoTopUrl;
      if (typeof value === 'string') top = value;
    } catch (error) {
      // A top document of another origin stays unknown, and no grant allows an unknown page.
    }
  }
  const deliver = (answer) => {
    if (typeof answer === 'string') document.dispatchEvent(new CustomEvent('orvanto-bridge-reply', { detail: answer }));
  };
  document.addEventListener('orvanto-bridge-request', (event) => {
    const request = event.detail;
    if (typeof request !== 'string') return;
    // The shell answers every message; the promise fails only when the page is going away, and nobody waits then.
    handler.postMessage({ url, top, request }).then(deliver, () => {});
  });
})();
