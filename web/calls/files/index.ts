// Peer-to-peer files: the dialogs, the status line and the file events, plugged into the calls
// subsystem; `attachFiles` plugs each new session's transfers into its peer mesh.
import type { Subsystem } from '../../core/registry';
import { answerIncomingFile, fileEventHandlers, openSendFile } from './fileActions';
import { filesSlice } from './filesSlice';
import { IncomingFileDialog } from './IncomingFileDialog';
import { SendFileDialog } from './SendFileDialog';
import { TransferProgress } from './TransferProgress';

export { attachFiles, filesOf } from './sessionFiles';
export type { FileChannel, FileSink } from './transfers';

export const filesPart = {
  slices: [filesSlice],
  events: fileEventHandlers,
  regions: { sendFileDialog: SendFileDialog, incomingFileDialog: IncomingFileDialog, transferProgress: TransferProgress },
  entries: { files: { offerFile: openSendFile, answerIncomingFile } },
} satisfies Pick<Subsystem, 'slices' | 'events' | 'regions' | 'entries'>;
