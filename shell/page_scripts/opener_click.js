// @ts-check
// Hands link clicks that would open a new window (target "_blank", Ctrl or Shift) to the
// opener's open_url command instead of the page.
(function () {
  'use strict';
  if (window.top !== window || window.location.origin !== 'quorvane://localhost') return;
  const SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(link.href); } catch { return; }
    if (!SCHEMES.includes(url.protocol)) return;
    event.preventDefault();
    if (window.quorvaneHost) {
      window.quorvaneHost.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
    }
  });
})();
