// What the bar's recipient list, the file dialogs and the transfer status line show.
import { patchSlice, type SliceSpec } from '../../core/store';

/** An offer waiting for the user's answer: the fields of its "file.offer" event. */
export interface FileOffer {
  from: string;
  id: string;
  name: string;
  size: number;
}

export interface FilesSlice {
  /** The bar's chosen recipient; also the peer whose screen the screen panel shows first. */
  selectedPeer: string;
  /** The file of the open send-file dialog; null closes it. */
  fileToSend: File | null;
  fileRecipient: string;
  incomingFile: FileOffer | null;
  transferStatus: string;
}

declare module '../../core/store' {
  interface SubsystemSlices {
    files: FilesSlice;
  }
}

/** What a session's transfers tell the files' handlers. */
export type FileEvent =
  | ({ type: 'file.offer' } & FileOffer)
  | { type: 'file.progress'; peerId: string; name: string; percent: number }
  | { type: 'file.sent'; name: string }
  | { type: 'file.saved'; from: string; name: string }
  | { type: 'file.complete'; from: string; name: string; blob: Blob }
  /** A sent or accepted transfer ended without its file; `text` tells how. */
  | { type: 'file.failed'; name: string; text: string };

export type FileEventOf<K extends FileEvent['type']> = Extract<FileEvent, { type: K }>;

export interface FileEntries {
  /** Makes the peer the chosen recipient (and the screen shown first); "" for none. */
  selectPeer(peerId: string): void;
  /** Filled by messages: dropped and pasted pictures go to the chat, other files to `offerFile`. */
  routeFiles(files: File[]): void;
  /** Opens the send-file dialog for one file: a picked one of any type, a dropped one that is no chat picture. */
  offerFile(file: File): void;
}

declare module '../../core/entries' {
  interface Entries {
    files: FileEntries;
  }
}

export const filesSlice: SliceSpec<'files'> = {
  key: 'files',
  initial: () => ({ selectedPeer: '', fileToSend: null, fileRecipient: '', incomingFile: null, transferStatus: '' }),
};

export function selectPeer(peerId: string): void {
  patchSlice('files', { selectedPeer: peerId });
}
