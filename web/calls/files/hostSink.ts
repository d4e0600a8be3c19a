// Saving a received file inside the desktop host: the save dialog, then one handle on a
// temporary beside the picked path that each chunk is written through. Only a whole file is
// renamed over the picked path; a transfer that does not finish removes its temporary and
// leaves whatever the picked path held before.
import { invokeHost } from '../../core/host';
import type { FileSink } from './transfers';

export const SAVE_TITLE = 'Куда сохранить файл?';
export const WRITE_FAILED = 'Не удалось записать файл';
/** The host admits exactly this sibling of a picked path and sweeps such leftovers at its start. */
export const PARTIAL_PREFIX = '.quorvane-part-';

/** The path the user picked for the offered name, or null when the dialog was cancelled. */
export async function pickSavePath(name: string): Promise<string | null> {
  const picked = await invokeHost('plugin:dialog|save', { options: { defaultPath: name, title: SAVE_TITLE } });
  return typeof picked === 'string' && picked !== '' ? picked : null;
}

/** The temporary a file received for `path` is written to: same folder, the prefix before its name. */
export function partialPath(path: string): string {
  const cut = path.lastIndexOf('/') + 1;
  return path.slice(0, cut) + PARTIAL_PREFIX + path.slice(cut);
}

/** A sink for a file of `size` bytes; the bridge carries each chunk as compact bytes. */
export async function openHostSink(path: string, size: number): Promise<FileSink> {
  const partial = partialPath(path);
  // A new file only: a temporary another transfer still writes is never shared.
  const rid = await invokeHost('plugin:fs|open', { path: partial, options: { write: true, createNew: true } });
  let open = true;
  let ended = false;
  const release = async (): Promise<void> => {
    if (!open) return;
    open = false;
    await invokeHost('plugin:resources|close', { rid });
  };
  const discard = async (): Promise<void> => {
    if (ended) return;
    ended = true;
    try {
      await release();
    } finally {
      await invokeHost('plugin:fs|remove', { path: partial });
    }
  };
  return {
    async write(bytes) {
      for (let at = 0; at < bytes.length;) {
        const written = await invokeHost('plugin:fs|write', { rid, data: bytes.subarray(at) });
        if (typeof written !== 'number' || written <= 0) throw new Error(WRITE_FAILED);
        at += written;
      }
    },
    async close() {
      if (ended) return;
      try {
        const info = await invokeHost('plugin:fs|fstat', { rid }) as { size?: unknown } | null;
        if (info?.size !== size) throw new Error(WRITE_FAILED);
        // Renamed while its handle still holds it: a sweep at another program's start takes only
        // a temporary nobody holds.
        await invokeHost('plugin:fs|rename', { oldPath: partial, newPath: path });
        ended = true;
        // The file is whole where it belongs; a handle left open goes with the page.
        await release().catch(() => undefined);
      } catch (failure) {
        await discard().catch(() => undefined);
        throw failure;
      }
    },
    abort: discard,
  };
}
