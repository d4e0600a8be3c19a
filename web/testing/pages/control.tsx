import '../sheet';
import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { coreSubsystem } from '../../core/coreSubsystem';
import { FrameHarness, voiceButtons } from '../frame';
import { registerSubsystem } from '../../core/registry';
import { patchSlice } from '../../core/store';
import { controlSubsystem, screenSubsystem } from '../../screen';

/* The page of remote control's screenshots, built at test time only: the real frame with the
   real control and screen components in a voice room with bob, ?view=request (bob asks while
   the screen is shared) or banner (bob controls it). */

const view = new URLSearchParams(window.location.search).get('view');

function arrange(): void {
  patchSlice('room', { roomPeers: [{ id: 'u2', username: 'bob', device: 'web' }] as never });
  patchSlice('screen', { sharing: true });
  if (view === 'request') patchSlice('control', { controlRequest: 'u2' });
  if (view === 'banner') patchSlice('control', { grantedControl: { peer: 'u2', session: '0f6c2a7e-5d1b-4c3a-9e8f-1a2b3c4d5e6f' } });
}

registerSubsystem(coreSubsystem);
registerSubsystem(voiceButtons);
registerSubsystem(controlSubsystem);
registerSubsystem(screenSubsystem);

/** The harness fills the store as it first renders; the control state is put in after that. */
function ControlPage() {
  useEffect(arrange, []);
  return <FrameHarness initial={{ voiceRoomId: 'v1', micOn: true, networkStatus: 'online', textRoom: { id: 'v1', name: 'голос', kind: 'voice' } }} />;
}

createRoot(document.getElementById('root')!).render(<ControlPage />);
