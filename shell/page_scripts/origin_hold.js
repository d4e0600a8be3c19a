// @ts-check
// Cancels top-frame navigations to about: and data: addresses before they start: they never
// reach the web view's navigation check, which refuses every other address off the origin.
(function () {
  'use strict';
  if (window.top !== window || window.location.origin !== 'quorvane://localhost') return;
  if (typeof navigation !== 'object' || !navigation) return;
  navigation.addEventListener('navigate', (event) => {
    // Every other address goes through the host's own check, which hands links to the opener.
    /** @type {string | null} */
    let scheme = null;
    try { scheme = new URL(event.destination.url).protocol; } catch { scheme = null; }
    if (scheme !== null && scheme !== 'about:' && scheme !== 'data:') return;
    if (!event.cancelable) return;
    event.preventDefault();
    console.warn('refused a navigation of the page to ' + String(event.destination.url).slice(0, 200));
  });
})();
