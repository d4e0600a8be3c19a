import '../sheet';
import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { coreSubsystem } from '../../core/coreSubsystem';
import { FrameHarness, voiceButtons } from '../frame';
import { registerSubsystem } from '../../core/registry';
import { patchSlice } from '../../core/store';
import { controlSubsystem, screenSubsystem } from '../../screen';

/* The page of the screen subsystem's screenshots, built at test time only: the real frame with
   the real screen components, in a voice room with bob and eve, ?view=dialog, watching or
   preview. The pictures are painted canvases standing in for captured screens. */

const view = new URLSearchParams(window.location.search).get('view');

function picture(title: string, color: string): MediaStream {
  const canvas = Object.assign(document.createElement('canvas'), { width: 1280, height: 720 });
  const context = canvas.getContext('2d')!;
  const paint = () => {
    context.fillStyle = color;
    context.fillRect(0, 0, 1280, 720);
    context.fillStyle = '#f4f4f8';
    context.fillRect(80, 80, 1120, 560);
    context.fillStyle = '#30343f';
    context.font = '48px sans-serif';
    context.fillText(title, 130, 200);
    for (let line = 0; line < 6; line += 1) context.fillRect(130, 260 + line * 56, 700 - line * 60, 22);
  };
  paint();
  setInterval(paint, 200);
  return canvas.captureStream(5);
}

const peers = [{ id: 'u2', username: 'bob', device: 'web' }, { id: 'u3', username: 'eve', device: 'desktop' }];

function arrange(): void {
  patchSlice('room', { roomPeers: peers as never });
  if (view === 'dialog') patchSlice('screen', { shareDialogOpen: true });
  if (view === 'watching') {
    patchSlice('screen', { screenAvailable: new Map([['u2', true], ['u3', true]]) });
    patchSlice('screen', { screenStreams: new Map([['u2', picture('Экран bob', '#3a6ea5')]]) });
    patchSlice('files', { selectedPeer: 'u2' });
  }
  if (view === 'preview') {
    patchSlice('screen', { sharing: true });
    patchSlice('screen', { ownPreview: picture('Мой рабочий стол', '#4d7d62') });
  }
}

registerSubsystem(coreSubsystem);
registerSubsystem(voiceButtons);
// The screen panel reads the link to a controlled peer, remote control's.
registerSubsystem({ name: 'control-slices', slices: controlSubsystem.slices });
registerSubsystem(screenSubsystem);

/** The harness fills the store as it first renders; the screens are put in after that. */
function ScreenPage() {
  useEffect(arrange, []);
  return <FrameHarness initial={{ voiceRoomId: 'v1', micOn: true, networkStatus: 'online', textRoom: { id: 'v1', name: 'голос', kind: 'voice' } }} />;
}

createRoot(document.getElementById('root')!).render(<ScreenPage />);
