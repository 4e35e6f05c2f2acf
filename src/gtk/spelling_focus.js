// Runs in every document, in a script world of its own that the page cannot reach: says once to the shell's
// orvantoSpelling handler when an editable element (a text field, a text area, editable content) first takes the
// focus, and then listens no more.
(() => {
  const TEXT_TYPES = ['', 'text', 'search', 'email', 'url', 'tel'];
  const editable = (element) => element instanceof Element && (element.isContentEditable ||
      element.localName === 'textarea' ||
      (element.localName === 'input' && TEXT_TYPES.includes((element.getAttribute('type') || '').toLowerCase())));
  const focused = (event) => {
    if (!editable(event.target)) return;
    removeEventListener('focusin', focused, true);
    window.webkit.messageHandlers.orvantoSpelling.postMessage(0);
  };
  addEventListener('focusin', focused, true);
})();
