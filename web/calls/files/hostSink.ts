// Saving a received file inside the desktop host: the save dialog, then one handle on the
// picked path that each chunk is written through. A transfer that does not finish leaves no
// file behind, so nothing partial looks complete under the chosen name.
import { invokeHost } from '../../core/host';
import type { FileSink } from './transfers';

export const SAVE_TITLE = 'Куда сохранить файл?';
export const WRITE_FAILED = 'Не удалось записать файл';

/** The path the user picked for the offered name, or null when the dialog was cancelled. */
export async function pickSavePath(name: string): Promise<string | null> {
  const picked = await invokeHost('plugin:dialog|save', { options: { defaultPath: name, title: SAVE_TITLE } });
  return typeof picked === 'string' && picked !== '' ? picked : null;
}

/** A new or emptied file at the picked path; the bridge carries each chunk as compact bytes. */
export async function openHostSink(path: string): Promise<FileSink> {
  const rid = await invokeHost('plugin:fs|open', { path, options: { write: true, create: true, truncate: true } });
  let closed = false;
  const close = async (): Promise<void> => {
    if (closed) return;
    closed = true;
    await invokeHost('plugin:resources|close', { rid });
  };
  return {
    async write(bytes) {
      for (let at = 0; at < bytes.length;) {
        const written = await invokeHost('plugin:fs|write', { rid, data: bytes.subarray(at) });
        if (typeof written !== 'number' || written <= 0) throw new Error(WRITE_FAILED);
        at += written;
      }
    },
    close,
    async abort() {
      try {
        await close();
      } finally {
        await invokeHost('plugin:fs|remove', { path });
      }
    },
  };
}
