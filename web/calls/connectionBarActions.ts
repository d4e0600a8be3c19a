// What the connection bar and the switch dialog do: back to the connection, disconnect, switch.
import { entries } from '../core/registry';
import { leaveVoice, selectChannel, selectWorkspace } from '../core/navigation';
import type { Room, User } from '../core/protocol';
import type { LatencyReport } from '../core/sessionEvents';
import { roomWorkspace } from '../core/protocol';
import { appStore, patchSlice } from '../core/store';
import { reconnecting, statusText, type ConnectionStatus } from '../core/connection';

const state = () => appStore.getState();

export function callTitle(peer: User | undefined, room: Room | undefined): string {
  return peer?.username ?? room?.name ?? 'Голосовой канал';
}


/** A replaced page waits for nothing: it says its own state. */
export function statusLine(status: ConnectionStatus): string {
  if (status === 'replaced') return statusText(status);
  return reconnecting(status) ? 'Ожидание связи' : 'Голосовое подключение';
}

export function pingLine(status: ConnectionStatus, latency: LatencyReport): string {
  if (reconnecting(status)) return 'Переподключение…';
  const server = latency.server === null ? '—' : `${latency.server} мс`;
  const peers = Object.values(latency.peers);
  return peers.length === 0 ? `Сервер: ${server}` : `Сервер: ${server} · Собеседник: ${Math.max(...peers)} мс`;
}

/** Back to the running call's conversation, or to the joined voice room's workspace and chat. */
export function returnToConnection(): void {
  const { account, voice, room: joined } = state();
  if (voice.currentCall) {
    entries().calls?.openDirect?.(voice.currentCall.peer);
    return;
  }
  const room = account.bootstrap?.rooms.find((known) => known.id === joined.voiceRoomId);
  if (!room) return;
  selectWorkspace(roomWorkspace(room));
  // Through navigation, so the room's chat is shown as on any other road: its messages, its draft.
  selectChannel(room);
  patchSlice('ui', { homeView: false });
}

export function disconnect(): Promise<void> {
  if (state().voice.currentCall) return entries().calls?.hangUp?.() ?? Promise.resolve();
  leaveVoice(state().account.workspace);
  return Promise.resolve();
}

/** Ends the current connection (the call with its end delivered) and joins the waiting room. */
export async function confirmSwitch(): Promise<void> {
  const target = state().voice.switchTarget;
  if (!target) return;
  await disconnect();
  patchSlice('voice', { switchTarget: null });
  selectWorkspace(roomWorkspace(target));
  selectChannel(target);
}
