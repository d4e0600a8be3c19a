// @ts-check
// The declaration walk of the style sheet: the sheet's own parse of each file against what an
// engine keeps of it. Runs in Debian's Chromium (browser tests) and in the host's Chromium 102
// over DevTools (host tests), so it has no imports.

/**
 * Splits a style sheet's text into its rules: at-rules with their inner rules, style rules and
 * keyframes with their declarations. Throws on anything else (a nested rule, an unclosed block).
 */
export function parseSheet(text) {
  const source = text.replace(/\/\*[\s\S]*?\*\//g, '');
  let at = 0;
  const readUntil = (stops) => {
    let depth = 0;
    let quote = null;
    const start = at;
    for (; at < source.length; at += 1) {
      const ch = source[at];
      if (quote !== null) { if (ch === quote) quote = null; continue; }
      if (ch === '"' || ch === "'") quote = ch;
      else if (ch === '(') depth += 1;
      else if (ch === ')') depth -= 1;
      else if (depth === 0 && stops.includes(ch)) break;
    }
    return source.slice(start, at).trim();
  };
  const declarations = (block) => {
    const list = [];
    for (const part of block.split(/;(?![^(]*\))/)) {
      const text = part.trim();
      if (text === '') continue;
      if (text.includes('{') || text.includes('}')) throw new Error(`nested block in: ${text}`);
      const colon = text.indexOf(':');
      if (colon < 0) throw new Error(`not a declaration: ${text}`);
      list.push({ property: text.slice(0, colon).trim(), value: text.slice(colon + 1).trim() });
    }
    return list;
  };
  const rules = (closing) => {
    const list = [];
    for (;;) {
      while (at < source.length && /\s/.test(source[at])) at += 1;
      if (at >= source.length) { if (closing) throw new Error('unclosed block'); return list; }
      if (source[at] === '}') { if (!closing) throw new Error('stray }'); at += 1; return list; }
      const prelude = readUntil(['{', ';']);
      if (source[at] === ';') { at += 1; list.push({ kind: 'statement', prelude }); continue; }
      at += 1;
      if (/^@(media|supports)\b/.test(prelude)) {
        list.push({ kind: 'group', prelude, rules: rules(true) });
      } else if (/^@keyframes\b/.test(prelude)) {
        list.push({ kind: 'keyframes', prelude, rules: rules(true).map((rule) => ({ ...rule, kind: 'keyframe' })) });
      } else {
        const body = readUntil(['}']);
        if (source[at] !== '}') throw new Error(`unclosed rule ${prelude}`);
        at += 1;
        list.push({ kind: prelude.startsWith('@font-face') ? 'font-face' : 'style', prelude, declarations: declarations(body) });
      }
    }
  };
  return rules(false);
}

/**
 * Runs in the page: adds the sheet's text as a style element and lists every rule the engine
 * dropped and every declaration it does not support. With `exemptDvh`, a dvh declaration that
 * follows the same property in vh in its rule is not counted (an engine without dvh keeps the
 * vh one).
 */
export function walkSheetInPage({ text, tree, exemptDvh }) {
  const style = document.createElement('style');
  style.textContent = text;
  document.head.append(style);
  const problems = [];
  const strip = (value) => value.replace(/\s*!important$/, '');
  const hasVhFallback = (declarations, index) => /\bdvh\b|\ddvh/.test(declarations[index].value)
    && declarations.slice(0, index).some(({ property, value }) => property === declarations[index].property && /\dvh\b/.test(value));
  const walk = (source, cssom, where) => {
    if (source.length !== cssom.length) problems.push(`${where}: ${source.length} rules written, ${cssom.length} kept`);
    source.forEach((rule, index) => {
      const kept = cssom[index];
      if (kept === undefined) return;
      if (rule.rules) { walk(rule.rules, [...kept.cssRules], `${where} > ${rule.prelude}`); return; }
      const declarations = rule.declarations ?? [];
      declarations.forEach(({ property, value }, at) => {
        const ok = rule.kind === 'font-face'
          ? kept.style.getPropertyValue(property) !== ''
          : CSS.supports(property, strip(value));
        if (!ok && !(exemptDvh && hasVhFallback(declarations, at))) problems.push(`${where} > ${rule.prelude} { ${property}: ${value} }`);
      });
    });
  };
  walk(tree, [.../** @type {CSSStyleSheet} */ (style.sheet).cssRules], '');
  style.remove();
  return problems;
}
