// @ts-check
// A throw-away page that runs the real session with the peer mesh and the file transfers, their
// dialogs' actions and the page's store, against the development server, on its origin.
import { join } from 'node:path';
import { repoRoot } from './harness.mjs';
import { buildModulePage } from './module-page.mjs';

const page = `<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>files</title></head>
<body><script type="module">
import * as f from './files.js';

f.registerSubsystem({ name: 'core', frames: f.coreFrames });
// A session's mesh starts from the audio settings in force, the audio subsystem's.
f.registerSubsystem({ name: 'audio-settings', slices: [f.audioSlice] });
f.registerSubsystem(f.calls);

// Joins the room as the account behind the token, as the page's own connect does.
window.startVoice = async (token, roomId) => {
  const response = await fetch('/api/bootstrap', { headers: { authorization: 'Bearer ' + token } });
  const bootstrap = await response.json();
  window.events = [];
  window.receivedFrames = [];
  const session = new f.RealtimeSession(location.origin, token, bootstrap, (event) => {
    window.events.push(event.type === 'error' ? event : { type: event.type });
    f.handleSessionEvent(event);
  }, (frame, from) => {
    window.receivedFrames.push(frame.type);
    f.runFrameHandlers(frame, from);
  });
  for (const attach of f.sessionAttachers()) attach(session);
  window.media = f.mediaOf(session);
  f.patchSlice('link', { session });
  f.patchSlice('room', { voiceRoomId: roomId });
  session.joinRoom(roomId);
  session.connect();
  window.session = session;
};

window.errors = () => window.events.filter((event) => event.type === 'error').map((event) => event.message);
window.files = () => f.appStore.getState().files;
// Every toast the page shows, in order (the page is never in "Не беспокоить"), and the texts of
// its transfer lines, the oldest first.
window.notices = [];
let toast = '';
f.appStore.subscribe(() => {
  const next = f.appStore.getState().notice.toast;
  if (next !== toast && next !== '') window.notices.push(next);
  toast = next;
});
window.lines = () => f.appStore.getState().files.transferLines.map(f.lineText);
window.lastLine = () => window.lines().at(-1) ?? '';

// Opens the send-file dialog for a file of the given size, filled with a fixed pattern, as a
// picked file does; answers its SHA-256.
window.pickFile = async (size) => {
  const bytes = new Uint8Array(size);
  let x = 2463534242;
  for (let i = 0; i < size; i += 1) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; bytes[i] = x & 255; }
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  f.openSendFile(new File([bytes], 'pattern.bin'));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
};

// Offers such a file to the peer; answers its SHA-256.
window.sendFile = async (peerId, size) => {
  const digest = await window.pickFile(size);
  f.patchSlice('files', { fileRecipient: peerId });
  await f.sendChosenFile();
  return digest;
};

window.sendChosen = () => f.sendChosenFile();
// The navigation a user goes through: a direct chat, the rail's community button, the bottom bar's peer.
window.openDirect = (person) => f.openDirect(person);
window.leaveHome = () => f.leaveHome();
window.selectPeer = (peerId) => f.selectPeer(peerId);

window.answer = (accept) => f.answerIncomingFile(accept);

// Accepts the shown offer into a store that takes a task per write, as the host's bridge does.
window.acceptSlowly = () => {
  const offer = window.files().incomingFile;
  // Each write takes longer than the whole flood takes to arrive, so the chain fills past the window.
  const tick = () => new Promise((resolve) => setTimeout(resolve, 25));
  f.filesOf(window.session).acceptFile(offer.from, offer.id, { write: tick, close: tick, abort: tick });
  f.patchSlice('files', { incomingFile: null });
};
window.held = () => f.filesOf(window.session).incoming.size;
</script></body></html>
`;

const entry = `
export { RealtimeSession } from ${JSON.stringify(join(repoRoot, 'web/core/session.ts'))};
export { registerSubsystem, runFrameHandlers, sessionAttachers } from ${JSON.stringify(join(repoRoot, 'web/core/registry.ts'))};
export { coreFrames, handleSessionEvent } from ${JSON.stringify(join(repoRoot, 'web/core/dispatch.ts'))};
export { appStore, patchSlice } from ${JSON.stringify(join(repoRoot, 'web/core/store.ts'))};
export { calls } from ${JSON.stringify(join(repoRoot, 'web/calls/index.ts'))};
export { audioSlice } from ${JSON.stringify(join(repoRoot, 'web/audio/audioSettings.ts'))};
export { mediaOf } from ${JSON.stringify(join(repoRoot, 'web/calls/media.ts'))};
export { answerIncomingFile, filesOf, openSendFile, sendChosenFile } from ${JSON.stringify(join(repoRoot, 'web/calls/files/fileActions.ts'))};
export { openDirect } from ${JSON.stringify(join(repoRoot, 'web/communities/openDirect.ts'))};
export { leaveHome } from ${JSON.stringify(join(repoRoot, 'web/core/navigation.ts'))};
export { selectPeer } from ${JSON.stringify(join(repoRoot, 'web/calls/files/filesSlice.ts'))};
export { lineText } from ${JSON.stringify(join(repoRoot, 'web/calls/files/transferLines.ts'))};
`;

/** Builds the page into a folder and answers it; the caller removes it. */
export function buildFilesPage() {
  return buildModulePage({ name: 'files', source: entry, html: page });
}
