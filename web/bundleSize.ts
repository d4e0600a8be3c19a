// Prints the Brotli-compressed size of each script and style sheet of the production build.
import { brotliCompressSync, constants } from 'node:zlib';
import { join } from 'node:path';
import type { Plugin } from 'vite';

/** The size of the reference build's main script, Brotli-compressed. */
const MAIN_SCRIPT_GOAL = 112_506;
/** The size of the reference build's whole style sheet, Brotli-compressed. */
const STYLE_SHEET_GOAL = 9_866;

/**
 * Code that loads with a session's first room or call, each a chunk of its own: the build fails
 * when the main script takes any of it in again.
 */
export const LATER_CODE: readonly RegExp[] = [
  /\/web\/calls\/mesh\//, /\/web\/screen\/(screenShare|shareRoute)\.ts$/, /\/web\/calls\/files\/(?!index|filesSlice|FileRecipient)/,
  /\/web\/calls\/call\/(lifecycle|IncomingCallModal|AddParticipantsDialog|ringEffect)\.tsx?$/,
  /\/web\/screen\/(ScreenRegions|ScreenViewer|SelfPreview|ShareDialog|fullscreen)\.tsx?$/, /\/web\/screen\/control\/(remoteInput|controlRoute)\.ts$/,
];

/** The modules of the main script that belong to code loaded later. */
export function laterCodeIn(moduleIds: readonly string[]): string[] {
  // A sheet an index imports belongs to the one first sheet, whatever folder it sits in.
  return moduleIds.filter((id) => !id.endsWith('.css') && LATER_CODE.some((pattern) => pattern.test(id.replaceAll('\\', '/'))));
}

function brotliSize(data: string | Uint8Array): number {
  return brotliCompressSync(Buffer.from(data), {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 22 },
  }).length;
}

export function bundleSize(): Plugin {
  let failure = '';
  // The page's own first script; other builds of the configuration (test pages) bundle what they test.
  let pageEntry = '';
  return {
    name: 'quorvane-bundle-size',
    apply: 'build',
    configResolved(config) {
      pageEntry = join(config.root, 'index.html');
    },
    generateBundle(_options, bundle) {
      failure = '';
      // A sheet imported by code that loads later would be split off into a sheet of its own,
      // drawn only once that code is in: every sheet comes in through an index, into the first.
      const sheets = Object.values(bundle).filter((file) => file.fileName.endsWith('.css')).map((file) => file.fileName);
      if (sheets.length > 1) failure = `the build emits ${sheets.length} style sheets, not one: ${sheets.join(', ')}`;
      for (const file of Object.values(bundle)) {
        if (file.type === 'chunk' && file.isEntry && file.facadeModuleId === pageEntry) {
          const misplaced = laterCodeIn(Object.keys(file.modules));
          if (misplaced.length > 0) failure = `${file.fileName} holds code that loads later: ${misplaced.join(', ')}`;
        }
        if (file.type === 'chunk') {
          const goal = file.isEntry ? ` (goal for the finished client: at most ${MAIN_SCRIPT_GOAL} bytes)` : '';
          console.log(`${file.fileName}: ${brotliSize(file.code)} bytes Brotli${goal}`);
        } else if (file.fileName.endsWith('.css')) {
          console.log(`${file.fileName}: ${brotliSize(file.source)} bytes Brotli (goal for the whole sheet: at most ${STYLE_SHEET_GOAL} bytes)`);
        }
      }
    },
    // After the files are written, so the other plugins' steps do not fail on a missing output.
    writeBundle() {
      if (failure !== '') this.error(failure);
    },
  };
}
