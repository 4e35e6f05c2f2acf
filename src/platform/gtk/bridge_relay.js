// The relay script of the shell's script bridge. It runs in an isolated world: its JSON, its location and its
// message handler belong to that world alone. Each request is stamped with the address that this document was
// loaded from, read before any of the document's own scripts runs (a page can rewrite its address later with the
// history API, but not this one), and with the top document's, which the top document's relay leaves on its
// global of this world: the relays of same-origin frames read it there, and page scripts cannot reach it. Every
// request gets exactly one reply, which the shell has framed already.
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
  const deliver = (detail) => {
    document.dispatchEvent(new CustomEvent('orvanto-bridge-reply', { detail }));
  };
  document.addEventListener('orvanto-bridge-request', (event) => {
    let request;
    try {
      request = JSON.parse(event.detail);
    } catch (error) {
      return;
    }
    if (!Array.isArray(request) || request.length !== 4 || !request.every((part) => typeof part === 'string')) return;
    const [id, command, encoding, args] = request;
    handler.postMessage({ id, url, top, command, encoding, args }).then(
      (answer) => deliver(typeof answer === 'string' ? answer : id + '\n0\ninvalid reply from the shell'),
      (error) => deliver(id + '\n0\n' + String(error && error.message ? error.message : error)));
  });
})();
