// The page's side of files: each session's transfers, the send-file dialog, the answer to an
// offer, and what the transfers' events do to the dialogs and the status line.
import { addActivity, newActivityEntry, notify } from '../../core/activity';
import { errorText } from '../../core/api';
import { runByType, type EventTable } from '../../core/eventTable';
import { CHANNEL_NOT_OPEN } from '../../core/channelRoute';
import type { RealtimeSession } from '../../core/session';
import { appStore, patchSlice } from '../../core/store';
import { mediaOf } from '../media';
import { ABORTED } from './constants';
import { downloadBlob } from './download';
import type { FileEvent, FileEventOf } from './filesSlice';
import { openHostSink, pickSavePath } from './hostSink';
import { createFileTransfers, type FileTransfers } from './transfers';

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
      emit: (event) => (event.type === 'error' ? session.emit(event) : handleFileEvent(event)),
    });
    transfers.set(session, files);
  }
  return files;
}

function setStatus(transferStatus: string): void {
  patchSlice('files', { transferStatus });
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
  patchSlice('files', { fileToSend: null });
  setStatus(`Подключаем передачу: ${file.name}`);
  try {
    if (!session) throw new Error(CHANNEL_NOT_OPEN);
    await filesOf(session).offerFile(fileRecipient, file);
    setStatus(`Ожидаем принятия: ${file.name}`);
  } catch (failure) {
    notify(errorText(failure));
    setStatus('Передача не началась');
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
          // The offer went while the dialog was open: its temporary goes, the picked path stays as it was.
          await sink.abort().catch(() => undefined);
          notify(ABORTED);
        }
      }
    } else {
      files.acceptFile(offer.from, offer.id);
    }
  } catch (failure) {
    declineQuietly(offer.from, offer.id);
    notify(errorText(failure));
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
  try {
    downloadBlob(event.blob, event.name);
    setStatus('Файл получен');
  } catch (failure) {
    notify(`Не удалось сохранить файл: ${errorText(failure)}`);
  }
}

const fileEventHandlers: EventTable<FileEvent> = {
  'file.offer': onFileOffer,
  'file.progress': (event) => setStatus(`${event.name}: ${event.percent}%`),
  'file.saved': (event) => setStatus(`Сохранён файл: ${event.name}`),
  'file.sent': (event) => setStatus(`Передача завершена: ${event.name}`),
  'file.complete': onFileComplete,
  'file.failed': (event) => setStatus(event.text),
};

export function handleFileEvent(event: FileEvent): void {
  runByType(fileEventHandlers, event);
}

export function clearStatus(): void {
  setStatus('');
}
