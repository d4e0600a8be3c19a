// What the bar's recipient list, the file dialogs and the transfer status line show.
import { patchSlice, type SliceSpec } from '../../core/store';

/** An offer waiting for the user's answer: the fields of its "file.offer" event. */
export interface FileOffer {
  from: string;
  id: string;
  name: string;
  size: number;
}

/** Which way a transfer goes: a file this page receives, or one it sends. */
export type Direction = 'in' | 'out';

/** How a transfer's line ended: its file got through, or not (the line stays until dismissed). */
export type LineEnd = 'done' | 'failed';

/** One transfer's line: its file, its peer and its state. */
export interface TransferLine {
  key: string;
  direction: Direction;
  peerId: string;
  /** The transfer's id; null while an offer is still being made. */
  id: string | null;
  /** The peer's name when the line began: it stays once the peer has left. */
  peer: string;
  name: string;
  state: string;
  /** Null while the transfer runs; once over, later events of another transfer make a line of their own. */
  end: LineEnd | null;
}

export interface FilesSlice {
  /** The bar's chosen recipient; also the peer whose screen the screen panel shows first. */
  selectedPeer: string;
  /** The file of the open send-file dialog; null closes it. */
  fileToSend: File | null;
  fileRecipient: string;
  incomingFile: FileOffer | null;
  /** The shown offer's answer is under way («Принять» pressed, the save dialog open): it is answered to the end. */
  answering: boolean;
  /** An offer that came while the shown one was being answered: it shows once that answer ends. */
  nextOffer: FileOffer | null;
  /** The transfers' lines, the oldest first. */
  transferLines: readonly TransferLine[];
}

declare module '../../core/store' {
  interface SubsystemSlices {
    files: FilesSlice;
  }
}

/** What a session's transfers tell the files' handlers; each names its transfer by peer and id. */
export type FileEvent =
  | ({ type: 'file.offer' } & FileOffer)
  | { type: 'file.progress'; direction: Direction; peerId: string; id: string; name: string; percent: number }
  | { type: 'file.sent'; peerId: string; id: string; name: string }
  | { type: 'file.saved'; from: string; id: string; name: string }
  | { type: 'file.complete'; from: string; id: string; name: string; blob: Blob }
  /** A sent or accepted transfer ended without its file; `text` tells how. */
  | { type: 'file.failed'; direction: Direction; peerId: string; id: string; name: string; text: string }
  /** An offer not yet answered is gone (its sender aborted or left); `text` tells how. */
  | { type: 'file.withdrawn'; from: string; id: string; name: string; text: string };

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
  initial: () => ({
    selectedPeer: '', fileToSend: null, fileRecipient: '', incomingFile: null, answering: false, nextOffer: null, transferLines: [],
  }),
};

export function selectPeer(peerId: string): void {
  patchSlice('files', { selectedPeer: peerId });
}
