// What the file dialogs and the transfer status line show.
import type { SliceSpec } from '../../core/store';

/** An offer waiting for the user's answer: the fields of its "file.offer" event. */
export interface FileOffer {
  from: string;
  id: string;
  name: string;
  size: number;
}

export interface FilesSlice {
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

export const filesSlice: SliceSpec<'files'> = {
  key: 'files',
  initial: () => ({ fileToSend: null, fileRecipient: '', incomingFile: null, transferStatus: '' }),
};
