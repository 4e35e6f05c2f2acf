// The relay script of the shell's script bridge. It runs in an isolated script world: its location and its
// message handler belong to that world alone, and page scripts cannot reach them. It passes each request of the
// page script to the shell as it is, without reading it, stamped with the address that this document was loaded
// from, read before any of the document's own scripts runs (a page can rewrite its address later with the history
// API, but not this one), and with the top document's, which the top document's relay leaves on its global of
// this world: the relays of same-origin frames read it there, and page scripts cannot reach it. Page scripts
// therefore cannot forge the addresses by which the permission table judges a call. The shell's reply, already
// framed for the page script, goes back as it is; a request that the page script did not write gets none.
//
// The addresses go as the permission decision needs them, never longer than ADDRESS_BYTES: a longer one (a data:
// address can be megabytes) goes as its start, "… (" and its whole length in bytes, which the shell allows no
// command. A request longer than the longest that the shell reads (LONGEST_REQUEST, put in when the window is
// made), in bytes of UTF-8 as the shell counts, can only fail and is dropped here, unposted. At its document's
// first request the relay asks the shell whether the
// permission table allows this document and its top document any command at all; a document that can never call
// posts nothing more: the shell's answer holds the refusal of every command it knows, and the relay answers each
// call with the one of its command, as the shell would have. So no frame can make the shell copy large texts or
// judge a flood of calls on the main thread, and every call still gets its answer.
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
  const longest = LONGEST_REQUEST;
  const ADDRESS_BYTES = 8192;
  // The bytes of UTF-8 that `text` takes as the shell receives it (a lone surrogate becomes U+FFFD, three bytes),
  // and how many of its UTF-16 units fit, in whole characters, within `most` bytes.
  const measure = (text, most) => {
    let bytes = 0;
    let fits = text.length;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      let width = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
      const start = i;
      if ((c & 0xfc00) === 0xd800 && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        width = 4;
        i++;
      }
      if (bytes + width > most && fits === text.length) fits = start;
      bytes += width;
    }
    return { bytes, fits };
  };
  // No character takes fewer bytes than units, nor more than three bytes a unit.
  const tooLong = (text) => text.length > longest ||
                            (text.length * 3 > longest && measure(text, longest).bytes > longest);
  const bounded = (address) => {
    if (address.length * 3 <= ADDRESS_BYTES) return address;
    const { bytes, fits } = measure(address, ADDRESS_BYTES);
    if (bytes <= ADDRESS_BYTES) return address;
    return address.slice(0, fits) + '\u2026 (' + bytes + ' bytes)';
  };
  // Cut once, at the first request: a document that never calls costs nothing.
  let sent = null;
  const addresses = () => sent || (sent = { url: bounded(url), top: bounded(top) });
  const deliver = (answer) => {
    if (typeof answer === 'string') document.dispatchEvent(new CustomEvent('orvanto-bridge-reply', { detail: answer }));
  };
  // Whether this document may call at all: unknown (null) until the shell said so, asked once. The refusals of a
  // document that can never call, by command name (the shell's answer).
  let admitted = null;
  let refusals = Object.create(null);
  let asked = null;
  // The page script writes the id and the command first; a command name is short.
  const head = /^\{"id":"([A-Za-z0-9_-]{1,64})","command":("(?:[^"\\]|\\.)*")/;
  const refuse = (request) => {
    const found = head.exec(request.slice(0, 4096));
    if (found === null) return;
    let command;
    try {
      command = JSON.parse(found[2]);
    } catch (error) {
      return;
    }
    // The shell's own texts for a command that it refuses and for one that it does not know.
    const text = Object.prototype.hasOwnProperty.call(refusals, command) ? refusals[command] :
                 'command ' + command + ' not found';
    deliver(found[1] + '\n0\n' + text);
  };
  document.addEventListener('orvanto-bridge-request', (event) => {
    const request = event.detail;
    if (typeof request !== 'string' || tooLong(request)) return;
    if (admitted === false) {
      refuse(request);
      return;
    }
    // The shell answers every message; the promise fails only when the page is going away, and nobody waits then.
    const post = () => handler.postMessage({ ...addresses(), request }).then(deliver, () => {});
    if (admitted === true) {
      post();
      return;
    }
    if (asked === null) {
      asked = handler.postMessage(addresses()).then((answer) => {
        admitted = answer === true;
        if (typeof answer === 'string') refusals = JSON.parse(answer);
      }, () => {
        admitted = false;
      });
    }
    // In the order of the requests: the callbacks of one promise run in the order in which they were added.
    asked.then(() => {
      if (admitted === true) post();
      else refuse(request);
    });
  });
})();
