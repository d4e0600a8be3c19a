import '../sheet';
import { createRoot } from 'react-dom/client';
import { registerSubsystem } from '../../core/registry';
import { patchSlice } from '../../core/store';
import { calls } from '../../calls';
import { AddParticipantsDialog } from '../../calls/call/AddParticipantsDialog';

/* The add-participants dialog over an empty page, for its screenshot; built at test time only.
   The contacts and the ticks come from the query's state (JSON). */

const fixture = JSON.parse(new URLSearchParams(window.location.search).get('state') ?? '{}') as {
  contacts?: { id: string; username: string; status: string }[];
  peer?: { id: string; username: string };
  ticked?: string[];
};

registerSubsystem(calls);
patchSlice('account', { contacts: (fixture.contacts ?? []).map((contact) => ({ ...contact, requested_by: contact.id })) });
if (fixture.peer) patchSlice('voice', { currentCall: { callId: 'c', sessionId: 's', peer: fixture.peer, state: 'active' } });
patchSlice('calls', { addDialogOpen: true, addParticipantIds: fixture.ticked ?? [] });

createRoot(document.getElementById('root')!).render(
  <div className="app">
    <AddParticipantsDialog />
  </div>,
);
