// Runs in every main-frame document while the first look is up, in a script world of its own that the page cannot
// reach: once the document's content is parsed, the second animation frame after it comes after a painted one,
// and the script says so to the shell's orvantoFirstLook handler.
(() => {
  const painted = () => requestAnimationFrame(() => requestAnimationFrame(
      () => window.webkit.messageHandlers.orvantoFirstLook.postMessage(0)));
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', painted, {once: true});
  else painted();
})();
