// Reports the key presses with Alt that the engine keeps for itself (the arrows and Home scroll the page) once the
// page let them go by; shell/page_keys.cpp reads the reports. It runs in a world of its own, which the page cannot
// reach. In the capture phase on the window it hears every key press first, even one whose propagation the page
// stops; whether the page took it (preventDefault) is known once the dispatch is over. Keys that a page's script
// made up are not the user's.
(() => {
  const KEYS = ['ArrowLeft', 'ArrowRight', 'Home'];
  addEventListener('keydown', (event) => {
    if (!event.isTrusted || !event.altKey || !KEYS.includes(event.key)) return;
    setTimeout(() => {
      if (event.defaultPrevented) return;
      window.webkit.messageHandlers.orvantoPageKey.postMessage({
        key: event.key, ctrl: event.ctrlKey, shift: event.shiftKey, alt: event.altKey, meta: event.metaKey,
      });
    });
  }, true);
})();
