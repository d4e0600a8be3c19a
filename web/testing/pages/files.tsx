import '../sheet';
import { createRoot } from 'react-dom/client';
import { registerSubsystem } from '../../core/registry';
import { patchSlice } from '../../core/store';
import { calls } from '../../calls';
import { IncomingFileDialog } from '../../calls/files/IncomingFileDialog';
import { SendFileDialog } from '../../calls/files/SendFileDialog';
import { TransferProgress } from '../../calls/files/TransferProgress';

/* The file dialogs and the status line on their own, built at screenshot time only:
   ?show=send, ?show=incoming or ?show=status. */

const shown = new URLSearchParams(window.location.search).get('show');
registerSubsystem(calls);
patchSlice('room', { voiceRoomId: 'v1', roomPeers: [{ id: 'u2', username: 'bob' }, { id: 'u3', username: 'carol' }] });
if (shown === 'send') {
  patchSlice('files', { fileToSend: new File([new Uint8Array(3_460_000)], 'отчёт-квартал.pdf'), fileRecipient: 'u2' });
}
if (shown === 'incoming') {
  patchSlice('files', { incomingFile: { from: 'u2', id: 'i1', name: 'макет-главной.fig', size: 12_884_901 } });
}
if (shown === 'status') {
  patchSlice('files', {
    transferLines: [{ key: 's1', direction: 'in', peerId: 'u2', id: 'i1', peer: 'bob', name: 'макет-главной.fig', state: '42%', end: null }],
  });
}

createRoot(document.getElementById('root')!).render(
  <div className="app">
    <main className="main" style={{ marginTop: 'auto', width: '100%' }}>
      <TransferProgress />
    </main>
    <SendFileDialog />
    <IncomingFileDialog />
  </div>,
);
