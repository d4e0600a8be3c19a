// The files code that loads with the peer mesh: the transfers, the actions, the dialogs, the
// status line and the route.
export { answerIncomingFile, openSendFile } from './fileActions';
export { fileRoute } from './fileRoute';
export { IncomingFileDialog } from './IncomingFileDialog';
export { SendFileDialog } from './SendFileDialog';
export { TransferProgress } from './TransferProgress';
