// The files code that loads with the peer mesh: the actions, the dialogs and the status line.
export { answerIncomingFile, fileEventHandlers, openSendFile } from './fileActions';
export { IncomingFileDialog } from './IncomingFileDialog';
export { SendFileDialog } from './SendFileDialog';
export { TransferProgress } from './TransferProgress';
export { fileRoute } from './sessionFiles';
