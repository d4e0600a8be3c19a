// @ts-check
// What a user in a direct call can reach, read in the page: the call's buttons, the watched
// screen's buttons and the message field that are not whole in the window or not on top at their
// centres, and the lines of messages the history shows below its sticky tools at its end. Shared
// by the fixture rows, the real client's and the host's.

/**
 * Runs in the page (the host's rows hand it over as text).
 * @returns {{ covered: { name: string | null, call: boolean, preview: boolean }[], lines: number,
 *   picture: { left: number, top: number, width: number, height: number } | null, content: number }}
 *   `call`: the button is the call's; `preview`: it is whole but under the own preview;
 *   `picture`: where the watched screen's picture is drawn, whole and letterboxed in its video
 *   (none before its first frame); `content`: the height of the main column below its top bar.
 */
export function readCallLayout() {
  const named = (element) => element.getAttribute('title') ?? element.getAttribute('aria-label') ?? element.textContent;
  const reachable = [...document.querySelectorAll('.direct-call button, .screen-panel .viewer-toolbar button, .direct-panel .compose input')];
  const covered = reachable.flatMap((element) => {
    const rect = element.getBoundingClientRect();
    const top = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
    const whole = rect.top >= 0 && rect.left >= 0 && rect.bottom <= innerHeight && rect.right <= innerWidth && rect.height > 0;
    if (whole && top !== null && element.contains(top)) return [];
    return [{ name: named(element), call: element.closest('.direct-call') !== null, preview: whole && top?.closest('.self-preview') != null }];
  });
  const history = /** @type {HTMLElement} */ (document.querySelector('.direct-history'));
  history.scrollTop = history.scrollHeight;
  const tools = /** @type {Element} */ (history.querySelector('.chat-tools')).getBoundingClientRect();
  const end = history.getBoundingClientRect().bottom - parseFloat(getComputedStyle(history).paddingBottom);
  const video = /** @type {HTMLVideoElement | null} */ (document.querySelector('.screen-panel video'));
  /** @type {{ left: number, top: number, width: number, height: number } | null} */
  let picture = null;
  if (video && video.videoWidth > 0) {
    const box = video.getBoundingClientRect();
    const scale = Math.min(video.clientWidth / video.videoWidth, video.clientHeight / video.videoHeight);
    const [width, height] = [video.videoWidth * scale, video.videoHeight * scale];
    const left = box.left + video.clientLeft + (video.clientWidth - width) / 2;
    picture = { left, top: box.top + video.clientTop + (video.clientHeight - height) / 2, width, height };
  }
  const topbar = /** @type {Element} */ (document.querySelector('.content > .topbar')).getBoundingClientRect();
  const content = /** @type {Element} */ (document.querySelector('.content')).getBoundingClientRect().bottom - topbar.bottom;
  return { covered, lines: Math.floor((end - tools.bottom) / 20), picture, content };
}

/**
 * Reads the layout once a watched screen's picture has its first frame: a busy machine may take a
 * while to draw it again after a change of the layout (within 30 s, else the picture reads none).
 * @param {import('playwright-core').Page} page
 */
export async function callLayout(page) {
  await page.waitForFunction(() => {
    const video = /** @type {HTMLVideoElement | null} */ (document.querySelector('.screen-panel video'));
    return video === null || video.videoWidth > 0;
  }, null, { timeout: 30_000 }).catch(() => {});
  return page.evaluate(readCallLayout);
}
