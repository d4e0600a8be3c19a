// Names cut by what the reader sees as one character: a joined emoji, a flag or a letter with
// its marks is one grapheme.
const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

function oneGrapheme(text: string): boolean {
  const graphemes = segmenter.segment(text)[Symbol.iterator]();
  return graphemes.next().done !== true && graphemes.next().done === true;
}

/** A grapheme upper-cased, unless its capital is more than one ("ß" stays, never "SS"). */
function capital(grapheme: string): string {
  const upper = grapheme.toUpperCase();
  return oneGrapheme(upper) ? upper : grapheme;
}

/** The text's first `count` graphemes, each upper-cased. */
export function leadingCapitals(text: string, count: number): string {
  let kept = '';
  let taken = 0;
  for (const { segment } of segmenter.segment(text)) {
    if (taken === count) break;
    kept += capital(segment);
    taken += 1;
  }
  return kept;
}
