// The page script of the shell's script bridge, in the page's own script world: defines
// window.__ORVANTO_BRIDGE__.invoke(command, args), which sends each call as one JSON text through a DOM event on
// the document and settles its promise with the shell's reply.
//
// It keeps its own references to everything it uses, taken before any page script runs, so that a page that
// replaces JSON, CustomEvent or dispatchEvent later cannot break or observe other pages' calls. A well-formed byte
// array in `args.bytes` travels beside the arguments as Base64 (strings cross the engine's message channel
// quickly, long arrays do not); anything else travels inside them as the page gave it, and the shell reports its
// argument errors. The bytes are checked and copied into a Uint8Array in one pass and encoded by the engine's own
// Uint8Array.prototype.toBase64, the fastest way measured; engines without it take btoa.
//
// A request longer than the longest that the shell reads (LONGEST_REQUEST, put in when the window is made), in
// bytes of UTF-8 as the shell counts, fails here, with the reason, before it leaves the page.
//
// Request: {"id":ID,"command":COMMAND,"bytes":BASE64,"args":ARGS}, in this order, `bytes` only when sent apart.
// Reply, written by the shell: "ID\n1\nJSON" on success, "ID\n0\nTEXT" on failure.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__ORVANTO_BRIDGE__')) return;
  const doc = document;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const CustomEventCtor = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const call = Function.prototype.call.bind(Function.prototype.call);
  const PromiseCtor = Promise;
  const isArray = Array.isArray;
  const isInteger = Number.isInteger;
  const keys = Object.keys;
  const fromCharCode = String.fromCharCode;
  const apply = Reflect.apply;
  const toBase64 = window.btoa;
  const Uint8ArrayCtor = Uint8Array;
  const typedToBase64 = Uint8Array.prototype.toBase64;
  const subarray = Uint8Array.prototype.subarray;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const charCodeAt = String.prototype.charCodeAt;
  const longest = LONGEST_REQUEST;
  const pending = Object.create(null);
  let next = 0;

  const base64Bytes = (bytes) => {
    if (!isArray(bytes)) return null;
    const n = bytes.length;
    const view = new Uint8ArrayCtor(n);
    for (let i = 0; i < n; i++) {
      const b = bytes[i];
      if (!isInteger(b) || b < 0 || b > 255) return null;
      view[i] = b;
    }
    if (typeof typedToBase64 === 'function') return call(typedToBase64, view);
    let binary = '';
    for (let i = 0; i < n; i += 8192) binary += apply(fromCharCode, null, call(subarray, view, i, i + 8192));
    return call(toBase64, window, binary);
  };

  // The bytes of UTF-8 that `text` takes as the shell receives it: a lone surrogate becomes U+FFFD, three bytes.
  const utf8Bytes = (text) => {
    let bytes = 0;
    for (let i = 0; i < text.length; i++) {
      const c = call(charCodeAt, text, i);
      if (c < 0x80) {
        bytes += 1;
      } else if (c < 0x800) {
        bytes += 2;
      } else if ((c & 0xfc00) === 0xd800 && i + 1 < text.length && (call(charCodeAt, text, i + 1) & 0xfc00) === 0xdc00) {
        bytes += 4;
        i++;
      } else {
        bytes += 3;
      }
    }
    return bytes;
  };
  // The request's length in bytes when it may be longer than the shell reads, otherwise 0: no character takes
  // fewer bytes than units, nor more than three bytes a unit, so most requests need no counting.
  const excess = (request) => {
    if (request.length * 3 <= longest) return 0;
    const bytes = request.length > longest ? request.length : utf8Bytes(request);
    return bytes > longest ? bytes : 0;
  };

  // The request's text: the arguments are stringified once, inside it.
  const encodeRequest = (id, command, args) => {
    let head = '{"id":"' + id + '","command":' + stringify(command);
    let rest = args;
    if (args !== null && typeof args === 'object' && !isArray(args) && 'bytes' in args) {
      const encoded = base64Bytes(args.bytes);
      if (encoded !== null) {
        rest = {};
        const names = keys(args);
        for (let i = 0; i < names.length; i++) if (names[i] !== 'bytes') rest[names[i]] = args[names[i]];
        head += ',"bytes":"' + encoded + '"';
      }
    }
    const text = stringify(rest);
    return head + ',"args":' + (text === undefined ? 'null' : text) + '}';
  };

  call(listen, doc, 'orvanto-bridge-reply', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const first = call(indexOf, detail, '\n');
    const id = call(slice, detail, 0, first);
    const entry = pending[id];
    if (entry === undefined) return;
    delete pending[id];
    const ok = call(slice, detail, first + 1, first + 2) === '1';
    const payload = call(slice, detail, first + 3);
    if (!ok) {
      entry.reject(payload);
      return;
    }
    try {
      entry.resolve(parse(payload));
    } catch (error) {
      entry.reject('invalid reply from the shell');
    }
  });

  const invoke = (command, args) => new PromiseCtor((resolve, reject) => {
    try {
      if (typeof command !== 'string') {
        reject('command name must be a string');
        return;
      }
      const id = String(++next);
      const request = encodeRequest(id, command, args);
      const bytes = excess(request);
      if (bytes !== 0) {
        // Counted no further than it takes to know.
        const atLeast = request.length > longest ? 'at least ' : '';
        reject('invalid args for command `' + command + '`: the request of ' + atLeast + bytes +
               ' bytes is longer than the limit of ' + longest + ' bytes');
        return;
      }
      pending[id] = { resolve, reject };
      call(dispatch, doc, new CustomEventCtor('orvanto-bridge-request', { detail: request }));
    } catch (error) {
      reject('invalid args for command `' + command + '`: ' + String(error));
    }
  });

  Object.defineProperty(window, '__ORVANTO_BRIDGE__', {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
