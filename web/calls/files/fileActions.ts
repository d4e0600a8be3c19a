// The page's side of files: each session's transfers, the send-file dialog, the answer to an
// offer, and what the transfers' events do to the dialogs and the transfer lines.
import { addActivity, newActivityEntry, notify } from '../../core/activity';
import { runByType, type EventTable } from '../../core/eventTable';
import { CHANNEL_NOT_OPEN } from '../../core/channelRoute';
import { memberBudgetOf, type MemberBudget } from '../../core/memberBudget';
import { roomPeerName } from '../../core/roomPeers';
import type { RealtimeSession } from '../../core/session';
import { appStore, patchSlice } from '../../core/store';
import { mediaOf } from '../media';
import { downloadBlob } from './download';
import type { FileEvent, FileEventOf, FileOffer, LineEnd, TransferLine } from './filesSlice';
import { FAILED, REPLACED, type RejectReason } from './fileMessages';
import { openHostSink, pickSavePath } from './hostSink';
import { createProgressPace } from './progressPace';
import { changedLine, isLine, isLineOf, lineKey, lineText, withoutLine, type TransferRef } from './transferLines';
import { createFileTransfers, failureText, type FileTransfers } from './transfers';

export const DND_DECLINED = 'Файл отклонён в режиме «Не беспокоить»';
/** The member's budget step that shows its offer. */
const OFFER_STEP = 'file.offer';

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

/** Sets a transfer's state on its live line, or on a new one (it had none, or it left the view); answers the line's text. */
function showState(ref: TransferRef, name: string, state: string, end: LineEnd | null = null): string {
  const live = appStore.getState().files.transferLines.find(isLineOf(ref));
  if (live) {
    changeLine(isLine(live.key), { state, end });
    return lineText({ ...live, state });
  }
  const line: TransferLine = { ...ref, key: lineKey(), peer: peerName(ref.peerId), name, state, end };
  patchSlice('files', (slice) => ({ transferLines: [...slice.transferLines, line] }));
  return lineText(line);
}

const progress = createProgressPace();
const paceKey = (ref: TransferRef): string => `${ref.direction} ${ref.peerId} ${ref.id}`;

/** A transfer's end on its line; no percentage waiting to be shown follows it. */
function showEnd(ref: TransferRef, name: string, state: string, end: LineEnd): string {
  progress.cancel(paceKey(ref));
  return showState(ref, name, state, end);
}

/** A transfer ended without its file: its line says how, and so does a notice naming it. */
function showFailure(ref: TransferRef, name: string, text: string): void {
  notify(showEnd(ref, name, text, 'failed'));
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
    state: 'Подключаем передачу', end: null,
  };
  patchSlice('files', (slice) => ({ fileToSend: null, transferLines: [...slice.transferLines, line] }));
  try {
    if (!session) throw new Error(CHANNEL_NOT_OPEN);
    const id = await filesOf(session).offerFile(fileRecipient, file);
    changeLine(isLine(line.key), { id, state: 'Ожидаем принятия' });
  } catch (failure) {
    changeLine(isLine(line.key), { state: 'Передача не началась', end: 'failed' });
    notify(lineText({ ...line, state: failureText(failure) }));
  }
}

function declineQuietly(from: string, id: string, reason?: RejectReason): void {
  const session = appStore.getState().link.session;
  try {
    if (session) filesOf(session).rejectFile(from, id, reason);
  } catch {
    // The sender is gone or its channel closed; it forgets the offer with the peer.
  }
}

/** The current session's budget of its members; none without a session (nothing reaches the page then). */
function budget(): MemberBudget | null {
  const session = appStore.getState().link.session;
  return session ? memberBudgetOf(session) : null;
}

/** Whether the current session still holds this offer of the peer. */
function heldOffer(offer: FileOffer | null): offer is FileOffer {
  const session = appStore.getState().link.session;
  return offer !== null && session !== null && filesOf(session).incoming.get(offer.from)?.id === offer.id;
}

/**
 * Answers the shown offer. From «Принять» on, the offer is answered to the end (the save dialog,
 * the file, the consent): a newer offer waits for it and shows after it.
 */
export async function answerIncomingFile(accept: boolean): Promise<void> {
  const { incomingFile: offer, answering } = appStore.getState().files;
  if (!offer || answering) return;
  patchSlice('files', { answering: true });
  // An offer the user answers was wanted: its sender's token comes back.
  budget()?.giveBack(offer.from);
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
    declineQuietly(offer.from, offer.id, accept ? FAILED : undefined);
    offerFailure(offer, failureText(failure));
  }
  showNextOffer();
}

/** The answer ended: the offer that waited for it shows, unless "Не беспокоить" came meanwhile or it is gone. */
function showNextOffer(): void {
  const next = appStore.getState().files.nextOffer;
  const shown = heldOffer(next) && appStore.getState().account.presence !== 'dnd';
  if (!shown && heldOffer(next)) declineQuietly(next.from, next.id);
  patchSlice('files', { answering: false, nextOffer: null, incomingFile: shown ? next : null });
}

/**
 * Shows a member's offer. One nobody answers gives way to the newer one, and its sender is told
 * that it was not answered; while the shown one is being answered the newer one waits. An offer
 * the session forgot (its sender dropped) is declined no more: a refusal forgets the sender's
 * transfer whatever its id, and that may now be this new offer.
 */
function presentOffer(offer: FileOffer): void {
  if (!heldOffer(offer)) return;
  const { answering, incomingFile, nextOffer } = appStore.getState().files;
  const replaced = answering ? nextOffer : incomingFile;
  if (heldOffer(replaced)) declineQuietly(replaced.from, replaced.id, REPLACED);
  patchSlice('files', answering ? { nextOffer: offer } : { incomingFile: offer });
}

/** How long an offer stays before it goes to its member's budget to show. */
export const OFFER_SETTLE_MS = 100;

/**
 * Each member's offer that came less than OFFER_SETTLE_MS ago (a member has one offer at a
 * time): one withdrawn meanwhile never shows and takes no token, so a flood of offers and
 * aborts opens no dialog and takes no focus.
 */
const arriving = new Map<string, { id: string; timer: ReturnType<typeof setTimeout> }>();

/**
 * A member's offer: once it stayed OFFER_SETTLE_MS, shown on one of the member's tokens, else
 * its latest offer waits for the next token. In "Не беспокоить" it is declined, and its entry in
 * the activity list takes a token.
 */
export function onFileOffer(event: FileEventOf<'file.offer'>): void {
  const { from, id, name, size } = event;
  if (appStore.getState().account.presence === 'dnd') {
    declineQuietly(from, id);
    if (budget()?.spend(from)) addActivity(newActivityEntry(DND_DECLINED));
    return;
  }
  clearTimeout(arriving.get(from)?.timer);
  const offer: FileOffer = { from, id, name, size };
  arriving.set(from, {
    id,
    timer: setTimeout(() => {
      arriving.delete(from);
      if (heldOffer(offer)) budget()?.whenAllowed(from, OFFER_STEP, () => presentOffer(offer));
    }, OFFER_SETTLE_MS),
  });
}

export function onFileComplete(event: FileEventOf<'file.complete'>): void {
  const ref: TransferRef = { direction: 'in', peerId: event.from, id: event.id };
  try {
    downloadBlob(event.blob, event.name);
    showEnd(ref, event.name, 'Файл получен', 'done');
  } catch (failure) {
    showFailure(ref, event.name, `Не удалось сохранить файл: ${failureText(failure)}`);
  }
}

/**
 * An offer gone before its answer: one waiting for its token or for the answer before it goes
 * unseen; a shown one's dialog closes, and its notice takes one of the member's tokens.
 */
function onFileWithdrawn(event: FileEventOf<'file.withdrawn'>): void {
  const { from, id } = event;
  const settling = arriving.get(from);
  if (settling?.id === id) {
    clearTimeout(settling.timer);
    arriving.delete(from);
  }
  budget()?.drop(from, OFFER_STEP);
  const { incomingFile: shown, nextOffer } = appStore.getState().files;
  const withdrawn = (offer: FileOffer | null): boolean => offer?.from === from && offer.id === id;
  if (withdrawn(nextOffer)) patchSlice('files', { nextOffer: null });
  if (!withdrawn(shown)) return;
  patchSlice('files', { incomingFile: null });
  if (budget()?.spend(from)) offerFailure(shown!, event.text);
}

const fileEventHandlers: EventTable<FileEvent> = {
  'file.offer': onFileOffer,
  // A file moves by 16 KiB chunks, a thousand a second and more: the view takes ten of them.
  'file.progress': (event) => progress.show(paceKey(event), () => void showState(event, event.name, `${event.percent}%`)),
  'file.saved': (event) => void showEnd({ direction: 'in', peerId: event.from, id: event.id }, event.name, 'Сохранён файл', 'done'),
  'file.sent': (event) => void showEnd({ direction: 'out', peerId: event.peerId, id: event.id }, event.name, 'Передача завершена', 'done'),
  'file.complete': onFileComplete,
  'file.failed': (event) => showFailure(event, event.name, event.text),
  'file.withdrawn': onFileWithdrawn,
};

export function handleFileEvent(event: FileEvent): void {
  runByType(fileEventHandlers, event);
}

/** The user has seen the line, or it ended well a while ago: it goes. */
export function dismissLine(key: string): void {
  patchSlice('files', (slice) => ({ transferLines: withoutLine(slice.transferLines, key) }));
}
