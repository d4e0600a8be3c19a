// @ts-check
// The walk over every control a user reaches by Tab, read in the page at one size: each button,
// field, slider, link and focusable picture is brought into view as far as the boxes the user can
// scroll allow, and then held to the checks below. Shared by the browser's walk and the host's,
// which hands it over as text, so it has no imports and its checks use nothing but the page.

/** The sizes of the browser's walk; the host's window goes down to 850 × 560, not to 700 px. */
export const WALK_SIZES = /** @type {const} */ ([[1150, 760], [850, 760], [700, 760], [1150, 600], [850, 560]]);

/**
 * What the walk saw of one control: whether it lies whole in the window and in every box that
 * clips it once it is brought into view as Tab brings it (`box`, `clip`), and what stands at its
 * centre there (`cover`, none when it is the control) or, within the box that scrolls it, where
 * that box lets it stand at the start or the end of its view (`edge` names which).
 * @typedef {{ name: string, whole: boolean, box: string, clip: string, cover: string | null, edge: string }} Seen
 */

/**
 * The checks, one row each. `control` runs on every control as it stands in view, `page` once per
 * state and size; `when` names the states a check belongs to (a view's `marks`), none for all.
 * Each answers what breaks its rule, as lines.
 * @type {{ name: string, when?: string, control?: (seen: Seen) => string[], page?: () => string[] }[]}
 */
export const CHECKS = [
  {
    name: 'in view or in a box the user can scroll to it',
    control: (seen) => (seen.whole ? [] : [`${seen.name} at ${seen.box}, outside ${seen.clip}`]),
  },
  {
    name: 'the element at its centre is the control or inside it',
    control: (seen) => (!seen.whole || seen.cover === null ? [] : [`${seen.name} under ${seen.cover}${seen.edge}`]),
  },
  {
    name: 'no sideways overflow',
    page: () => {
      const describe = (element) => `${element.tagName.toLowerCase()}${element.className ? `.${String(element.className).trim().split(/\s+/).join('.')}` : ''}`;
      // The document and the frame, which hides what runs past it; every box the user can
      // scroll, which shows a bar for it.
      const frame = /** @type {Element[]} */ ([document.scrollingElement, document.querySelector('.app')].filter(Boolean));
      const boxes = [...document.querySelectorAll('body *')].filter((element) => {
        const { overflowX } = getComputedStyle(element);
        return overflowX === 'auto' || overflowX === 'scroll';
      });
      return [...frame, ...boxes].filter((element) => element.scrollWidth > element.clientWidth + 1)
        .map((element) => `${describe(element)}: ${element.scrollWidth} px of content in ${element.clientWidth}`);
    },
  },
  {
    name: 'no avatar or picture squashed (aspect within 20 %)',
    page: () => {
      const found = [];
      for (const element of document.querySelectorAll('img, video, [class*="avatar"]')) {
        const box = element.getBoundingClientRect();
        if (box.width < 1 || box.height < 1) continue;
        const fit = getComputedStyle(element).objectFit;
        let meant = /** @type {number | null} */ (null);
        // A drawing (SVG) keeps its proportions inside its box; a raster picture stretches with it.
        if (element instanceof HTMLImageElement) {
          const raster = !/\.svg([?#]|$)/.test(element.currentSrc);
          meant = raster && fit === 'fill' && element.naturalHeight > 0 ? element.naturalWidth / element.naturalHeight : null;
        }
        else if (element instanceof HTMLVideoElement) meant = fit === 'fill' && element.videoHeight > 0 ? element.videoWidth / element.videoHeight : null;
        else if ([...element.classList].some((name) => /(^|-)avatar$/.test(name))) meant = 1;
        if (meant === null) continue;
        const drawn = box.width / box.height;
        if (Math.max(drawn / meant, meant / drawn) > 1.2) {
          found.push(`${element.tagName.toLowerCase()} in ${element.closest('[class]')?.className} drawn ${Math.round(box.width)} × ${Math.round(box.height)}`);
        }
      }
      return found;
    },
  },
  {
    name: 'nothing shows cut above a row held at the top of its box',
    page: () => {
      const found = [];
      for (const row of document.querySelectorAll('body *')) {
        const style = getComputedStyle(row);
        if (style.position !== 'sticky' || style.top === 'auto') continue;
        let box = row.parentElement;
        while (box && !['auto', 'scroll'].includes(getComputedStyle(box).overflowY)) box = box.parentElement;
        if (!box || box.scrollTop <= 0) continue;
        const outer = box.getBoundingClientRect();
        const top = outer.top + box.clientTop;
        const rect = row.getBoundingClientRect();
        // Held: it stands where its offset holds it, the box scrolled beneath it.
        const held = rect.top <= top + parseFloat(getComputedStyle(box).paddingTop) + parseFloat(style.top) + 1;
        if (!held || rect.top - top < 2) continue;
        const hit = document.elementFromPoint(rect.left + rect.width / 2, top + (rect.top - top) / 2);
        if (hit && hit !== box && box.contains(hit) && !row.contains(hit)) {
          found.push(`${Math.round(rect.top - top)} px of «${(hit.textContent ?? '').trim().slice(0, 30)}» above ${row.className}`);
        }
      }
      return found;
    },
  },
  {
    name: 'the focus stays on the page',
    when: 'keyboard',
    page: () => (document.activeElement === null || document.activeElement === document.body ? ['the focus is on the body'] : []),
  },
];

/**
 * Runs in the page: waits two frames for the layout to follow a resize, then walks the controls
 * (only those inside `within`, when given) and answers each check's findings by its name, with
 * the number of controls seen.
 * @param {{ name: string, control: ((seen: Seen) => string[]) | null, page: (() => string[]) | null }[]} checks
 * @param {string | null} within
 */
export async function walkControls(checks, within) {
  // A passing notice goes as the user sends it off, by a click.
  /** @type {HTMLElement | null} */ (document.querySelector('.toast'))?.click();
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const named = (element) => {
    const label = element.getAttribute('aria-label') ?? element.getAttribute('title') ?? element.getAttribute('placeholder')
      ?? element.labels?.[0]?.textContent ?? element.textContent ?? '';
    return `${element.tagName.toLowerCase()} «${label.trim().replace(/\s+/g, ' ').slice(0, 40)}»`;
  };
  const rect = (box) => `${Math.round(box.left)},${Math.round(box.top)} to ${Math.round(box.right)},${Math.round(box.bottom)}`;
  const scrolls = (value) => value === 'auto' || value === 'scroll';

  // The controls Tab reaches: focusable, enabled, drawn, visible and not inert.
  const controls = [...document.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')].filter((element) => {
    if (!(element instanceof HTMLElement) || element.tabIndex < 0 || element.matches(':disabled') || element.closest('[inert]') !== null) return false;
    if (element instanceof HTMLInputElement && element.type === 'hidden') return false;
    if (within !== null && element.closest(within) === null) return false;
    return element.getClientRects().length > 0 && getComputedStyle(element).visibility === 'visible';
  });

  /** The boxes that clip an element, innermost first: those it sits in, as its positioning goes. */
  const clippers = (element) => {
    const list = [];
    let position = getComputedStyle(element).position;
    for (let node = element.parentElement; node && node !== document.body && position !== 'fixed'; node = node.parentElement) {
      const style = getComputedStyle(node);
      // An absolutely placed box is clipped only from its containing block outwards.
      if (position === 'absolute' && style.position === 'static' && style.transform === 'none') continue;
      if (style.overflowX !== 'visible' || style.overflowY !== 'visible') list.push(node);
      if (style.position !== 'static') position = style.position;
    }
    return list;
  };
  /**
   * The part of a box that shows its content: inside its borders and bars; where scrolling sets
   * a control (`placing`), less its scroll padding too, which keeps a sticky row's place free.
   */
  const port = (node, placing = false) => {
    const box = node.getBoundingClientRect();
    const style = getComputedStyle(node);
    const pad = (side) => (placing && parseFloat(style.getPropertyValue(`scroll-padding-${side}`))) || 0;
    const left = box.left + node.clientLeft;
    const top = box.top + node.clientTop;
    return { left: left + pad('left'), top: top + pad('top'), right: left + node.clientWidth - pad('right'), bottom: top + node.clientHeight - pad('bottom') };
  };
  const scrollsDown = (node) => scrolls(getComputedStyle(node).overflowY) && node.scrollHeight > node.clientHeight;
  const scrollsAcross = (node) => scrolls(getComputedStyle(node).overflowX) && node.scrollWidth > node.clientWidth;

  /** @type {Map<Element, [number, number]>} */
  const moved = new Map();
  const scrollBy = (node, down, across) => {
    if (down === 0 && across === 0) return;
    if (!moved.has(node)) moved.set(node, [node.scrollTop, node.scrollLeft]);
    node.scrollTop += down;
    node.scrollLeft += across;
  };
  /** Whole in the window and in the boxes that clip it, and what stands at its centre if not itself. */
  const look = (control, boxes) => {
    const box = control.getBoundingClientRect();
    const clip = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    for (const node of boxes) {
      const limits = port(node);
      clip.left = Math.max(clip.left, limits.left);
      clip.top = Math.max(clip.top, limits.top);
      clip.right = Math.min(clip.right, limits.right);
      clip.bottom = Math.min(clip.bottom, limits.bottom);
    }
    const whole = box.width > 0 && box.height > 0 && box.left >= clip.left - 0.5 && box.top >= clip.top - 0.5
      && box.right <= clip.right + 0.5 && box.bottom <= clip.bottom + 0.5;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    const cover = hit !== null && control.contains(hit) ? null
      : hit === null ? 'nothing' : `${named(hit)} in ${hit.closest('[class]')?.getAttribute('class') ?? 'the page'}`;
    // A box that skips drawing its content while out of view (content-visibility: auto) draws it,
    // and lets the pointer reach it, only from the next frame after it came into view.
    const pending = hit !== null && hit !== control && hit.contains(control) && getComputedStyle(hit).contentVisibility === 'auto';
    return { whole, cover, box: rect(box), clip: rect(clip), pending };
  };
  /** As look, once the boxes that came into view draw their content. */
  const lookDrawn = async (control, boxes) => {
    const first = look(control, boxes);
    if (!first.pending) return first;
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return look(control, boxes);
  };

  /** @type {Record<string, string[]>} */
  const findings = {};
  const found = (check, lines) => { findings[check.name] = [...(findings[check.name] ?? []), ...lines]; };
  for (const control of controls) {
    const boxes = clippers(control);
    // As Tab brings it: to the middle of each box the user can scroll that does not show it
    // whole, innermost first, as far as the box goes.
    for (const node of boxes) {
      const box = port(node, true);
      const at = control.getBoundingClientRect();
      const shift = (low, high, start, end) => (at[low] >= box[start] - 0.5 && at[high] <= box[end] + 0.5 ? 0
        : (at[low] + at[high]) / 2 - (box[start] + box[end]) / 2);
      scrollBy(node, scrollsDown(node) ? shift('top', 'bottom', 'top', 'bottom') : 0, scrollsAcross(node) ? shift('left', 'right', 'left', 'right') : 0);
    }
    const seen = await lookDrawn(control, boxes);
    let edge = '';
    // Then wherever the box that scrolls it lets it stand: at the start and at the end of its view.
    const scroller = boxes.find(scrollsDown);
    if (seen.whole && seen.cover === null && scroller) {
      for (const [end, side] of /** @type {const} */ ([['start', 'top'], ['end', 'bottom']])) {
        scrollBy(scroller, control.getBoundingClientRect()[side] - port(scroller, true)[side], 0);
        const there = await lookDrawn(control, boxes);
        if (there.whole && there.cover !== null) {
          seen.cover = there.cover;
          edge = ` at the ${end} of its box`;
          break;
        }
      }
    }
    /** @type {Seen} */
    const result = { name: named(control), whole: seen.whole, box: seen.box, clip: seen.clip, cover: seen.cover, edge };
    for (const check of checks) if (check.control) found(check, check.control(result));
  }
  for (const [node, [top, left]] of moved) {
    node.scrollTop = top;
    node.scrollLeft = left;
  }
  for (const check of checks) if (check.page) found(check, check.page());
  return { controls: controls.length, findings };
}

/**
 * The walk as one expression for the page (both engines take it as text), with the checks of
 * every state and those of the given marks, over the controls inside `within` (all when null).
 * @param {string[]} [marks]
 * @param {string | null} [within]
 */
export function walkExpression(marks = [], within = null) {
  const rows = CHECKS.filter((check) => check.when === undefined || marks.includes(check.when))
    .map((check) => `{ name: ${JSON.stringify(check.name)}, control: ${check.control ?? 'null'}, page: ${check.page ?? 'null'} }`);
  return `(${walkControls})([${rows.join(', ')}], ${JSON.stringify(within)})`;
}

/**
 * The findings of a walk as lines, each led by the state, the size and the check.
 * @param {string} where
 * @param {{ findings: Record<string, string[]> }} walked
 */
export function findingLines(where, walked) {
  return Object.entries(walked.findings).flatMap(([check, found]) => found.map((line) => `${where}: ${check}: ${line}`));
}
