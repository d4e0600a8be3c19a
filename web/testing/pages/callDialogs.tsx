import '../sheet';
import { createRoot } from 'react-dom/client';
import { registerSubsystem } from '../../core/registry';
import { patchSlice } from '../../core/store';
import { calls } from '../../calls';
import { ActiveConnection } from '../../calls/ActiveConnection';
import { AddParticipantsDialog } from '../../calls/call/AddParticipantsDialog';
import { VoiceSwitchDialog } from '../../calls/VoiceSwitchDialog';

/* A call dialog over an empty page, for its screenshot; built at test time only. ?dialog=add (the
   default): the add-participants dialog, its contacts and ticks from the query's state (JSON);
   ?dialog=switch: the voice-switch dialog over the joined room's connection bar. */

const params = new URLSearchParams(window.location.search);
const fixture = JSON.parse(params.get('state') ?? '{}') as {
  contacts?: { id: string; username: string; status: string }[];
  peer?: { id: string; username: string };
  ticked?: string[];
};
const switching = params.get('dialog') === 'switch';

registerSubsystem(calls);
patchSlice('account', { contacts: (fixture.contacts ?? []).map((contact) => ({ ...contact, requested_by: contact.id })) });
if (fixture.peer) patchSlice('voice', { currentCall: { callId: 'c', sessionId: 's', peer: fixture.peer, state: 'active' } });
if (switching) {
  const rooms = [{ id: 'v1', name: 'Общий голос', kind: 'voice', community_id: 'k' }, { id: 'v2', name: 'Переговорная', kind: 'voice', community_id: 'k' }];
  patchSlice('account', { bootstrap: { user: { id: 'me', username: 'Тимофей' }, iceServers: [], contacts: [], rooms, communities: [], calls: [] } });
  patchSlice('link', { status: 'online', latency: { server: 24, peers: {} } });
  patchSlice('room', { voiceRoomId: 'v1' });
  patchSlice('voice', { switchTarget: rooms[1]! });
} else {
  patchSlice('calls', { addDialogOpen: true, addParticipantIds: fixture.ticked ?? [] });
}

createRoot(document.getElementById('root')!).render(
  <div className="app">
    {switching ? <><ActiveConnection /><VoiceSwitchDialog /></> : <AddParticipantsDialog />}
  </div>,
);
