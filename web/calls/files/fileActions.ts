// The page's side of files: each session's transfers, the send-file dialog, the answer to an
// offer, and what the transfers' events do to the dialogs and the transfer lines.
import { addActivity, newActivityEntry, notify } from '../../core/activity';
import { runByType, type EventTable } from '../../core/eventTable';
import { CHANNEL_NOT_OPEN } from '../../core/channelRoute';
import { roomPeerName } from '../../core/roomPeers';
import type { RealtimeSession } from '../../core/session';
import { appStore, patchSlice } from '../../core/store';
import { mediaOf } from '../media';
import { downloadBlob } from './download';
import type { FileEvent, FileEventOf, FileOffer, TransferLine } from './filesSlice';
import { openHostSink, pickSavePath } from './hostSink';
import { changedLine, isLine, isLineOf, lineKey, lineText, withoutLine, type TransferRef } from './transferLines';
import { createFileTransfers, failureText, type FileTransfers } from './transfers';

export const DND_DECLINED = 'Файл отклонён в режиме «Не беспокоить»';

const transfers = new WeakMap<RealtimeSession, FileTransfers>();

/** The session's transfers, on the open channels of its media; their failures are the session's to report. */
export function filesOf(session: RealtimeSession): FileTransfers {
  let files = transfers.get(session);
  if (!files) {
    files = createFileTransfers({
      channel: (peerId) => {
        const media = mediaOf(session);
        if (!media) throw new Error(CHANNEL_NOT_OPEN);
        return media.channel(peerId);
      },
      roomId: () => session.roomId,
      emit: handleFileEvent,
    });
    transfers.set(session, files);
  }
  return files;
}

function peerName(peerId: string): string {
  return roomPeerName(appStore.getState().room.roomPeers, peerId);
}

function changeLine(matches: (line: TransferLine) => boolean, change: Partial<TransferLine>): void {
  patchSlice('files', (slice) => {
    const lines = changedLine(slice.transferLines, matches, change);
    return lines === slice.transferLines ? {} : { transferLines: lines };
  });
}

/** Sets a transfer's state on its live line, or on a new one (it had none, or the user dismissed it); answers the line's text. */
function showState(ref: TransferRef, name: string, state: string, ended = false): string {
  const live = appStore.getState().files.transferLines.find(isLineOf(ref));
  if (live) {
    changeLine(isLine(live.key), { state, ended });
    return lineText({ ...live, state });
  }
  const line: TransferLine = { ...ref, key: lineKey(), peer: peerName(ref.peerId), name, state, ended };
  patchSlice('files', (slice) => ({ transferLines: [...slice.transferLines, line] }));
  return lineText(line);
}

/** A transfer ended without its file: its line says how, and so does a notice naming it. */
function showFailure(ref: TransferRef, name: string, text: string): void {
  notify(showState(ref, name, text, true));
}

/** A failure about an offer: the notice names its file and sender. */
function offerFailure(offer: FileOffer, text: string): void {
  notify(lineText({ direction: 'in', peer: peerName(offer.from), name: offer.name, state: text }));
}

/** Opens the send-file dialog, its recipient preset to the shown conversation or the chosen peer. */
export function openSendFile(file: File): void {
  const state = appStore.getState();
  const { directContact, homeView } = state.ui;
  const recipient = homeView && directContact ? directContact.id : state.files.selectedPeer;
  patchSlice('files', { fileToSend: file, fileRecipient: recipient });
}

export async function sendChosenFile(): Promise<void> {
  const { fileToSend: file, fileRecipient } = appStore.getState().files;
  const session = appStore.getState().link.session;
  if (!file) return;
  const line: TransferLine = {
    key: lineKey(), direction: 'out', peerId: fileRecipient, id: null, peer: peerName(fileRecipient), name: file.name,
    state: 'Подключаем передачу', ended: false,
  };
  patchSlice('files', (slice) => ({ fileToSend: null, transferLines: [...slice.transferLines, line] }));
  try {
    if (!session) throw new Error(CHANNEL_NOT_OPEN);
    const id = await filesOf(session).offerFile(fileRecipient, file);
    changeLine(isLine(line.key), { id, state: 'Ожидаем принятия' });
  } catch (failure) {
    changeLine(isLine(line.key), { state: 'Передача не началась', ended: true });
    notify(lineText({ ...line, state: failureText(failure) }));
  }
}

function declineQuietly(from: string, id: string): void {
  const session = appStore.getState().link.session;
  try {
    if (session) filesOf(session).rejectFile(from, id);
  } catch {
    // The sender is gone or its channel closed; it forgets the offer with the peer.
  }
}

export async function answerIncomingFile(accept: boolean): Promise<void> {
  const offer = appStore.getState().files.incomingFile;
  if (!offer) return;
  const session = appStore.getState().link.session;
  try {
    if (!session) throw new Error(CHANNEL_NOT_OPEN);
    const files = filesOf(session);
    if (!accept) {
      files.rejectFile(offer.from, offer.id);
    } else if (appStore.getState().host.shell) {
      const path = await pickSavePath(offer.name);
      if (path === null) {
        files.rejectFile(offer.from, offer.id);
      } else {
        const sink = await openHostSink(path, offer.size);
        if (!files.acceptFile(offer.from, offer.id, sink)) {
          // The offer went while the dialog was open, and its withdrawal said so: its temporary
          // goes, the picked path stays as it was.
          await sink.abort().catch(() => undefined);
        }
      }
    } else {
      files.acceptFile(offer.from, offer.id);
    }
  } catch (failure) {
    declineQuietly(offer.from, offer.id);
    offerFailure(offer, failureText(failure));
  }
  patchSlice('files', (slice) => (slice.incomingFile === offer ? { incomingFile: null } : {}));
}

/** Whether the current session still holds this offer of the peer. */
function heldOffer(from: string, id: string): boolean {
  const session = appStore.getState().link.session;
  return session !== null && filesOf(session).incoming.get(from)?.id === id;
}

/** A member's offers declined in do-not-disturb leave one entry a minute, so none fills the list. */
const DND_ENTRY_MS = 60_000;
const dndNoted = new Map<string, number>();

function noteDeclined(from: string): void {
  const now = Date.now();
  const since = now - (dndNoted.get(from) ?? -Infinity);
  if (since >= 0 && since < DND_ENTRY_MS) return;
  dndNoted.set(from, now);
  addActivity(newActivityEntry(DND_DECLINED));
}

export function onFileOffer(event: FileEventOf<'file.offer'>): void {
  const { from, id, name, size } = event;
  if (appStore.getState().account.presence === 'dnd') {
    declineQuietly(from, id);
    noteDeclined(from);
    return;
  }
  // The shown offer gives way to the newer one; its sender is told rather than left waiting.
  // An offer the session forgot (its sender dropped) is declined no more: a refusal forgets
  // the sender's transfer whatever its id, and that may now be this new offer.
  const shown = appStore.getState().files.incomingFile;
  if (shown && heldOffer(shown.from, shown.id)) declineQuietly(shown.from, shown.id);
  patchSlice('files', { incomingFile: { from, id, name, size } });
}

export function onFileComplete(event: FileEventOf<'file.complete'>): void {
  const ref: TransferRef = { direction: 'in', peerId: event.from, id: event.id };
  try {
    downloadBlob(event.blob, event.name);
    showState(ref, event.name, 'Файл получен', true);
  } catch (failure) {
    showFailure(ref, event.name, `Не удалось сохранить файл: ${failureText(failure)}`);
  }
}

/** An offer gone before its answer: its dialog closes and says why. */
function onFileWithdrawn(event: FileEventOf<'file.withdrawn'>): void {
  const shown = appStore.getState().files.incomingFile;
  if (shown?.from !== event.from || shown.id !== event.id) return;
  patchSlice('files', { incomingFile: null });
  offerFailure(shown, event.text);
}

const fileEventHandlers: EventTable<FileEvent> = {
  'file.offer': onFileOffer,
  'file.progress': (event) => void showState(event, event.name, `${event.percent}%`),
  'file.saved': (event) => void showState({ direction: 'in', peerId: event.from, id: event.id }, event.name, 'Сохранён файл', true),
  'file.sent': (event) => void showState({ direction: 'out', peerId: event.peerId, id: event.id }, event.name, 'Передача завершена', true),
  'file.complete': onFileComplete,
  'file.failed': (event) => showFailure(event, event.name, event.text),
  'file.withdrawn': onFileWithdrawn,
};

export function handleFileEvent(event: FileEvent): void {
  runByType(fileEventHandlers, event);
}

/** The user has seen the line: it goes. */
export function dismissLine(key: string): void {
  patchSlice('files', (slice) => ({ transferLines: withoutLine(slice.transferLines, key) }));
}
