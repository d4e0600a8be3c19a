// What the direct panel's call block shows, from the panel's props alone.
import { linkDown, statusOfText } from '../core/connection';
import type { LocalCallState } from '../calls';
import type { User } from '../core/protocol';

export function isLinkUp(networkStatus: string): boolean {
  return !linkDown(statusOfText(networkStatus));
}

/** The current call when its peer is this conversation's user; a call with anyone else shows no block. */
export function contactCall(session: LocalCallState | null, user: User): LocalCallState | null {
  return session?.peer.id === user.id ? session : null;
}

export function isGroupCall(call: LocalCallState): boolean {
  return (call.members?.length ?? 0) > 2;
}

/** A group call's members in their order; otherwise the own user, then the contact. */
export function callMembers(call: LocalCallState, me: User, user: User): User[] {
  return isGroupCall(call) ? call.members ?? [] : [me, user];
}

export function callStatusLine(call: LocalCallState, linkUp: boolean, connected: boolean): string {
  if (!linkUp) return 'Ожидаем соединения · переподключаемся…';
  if (call.state === 'ringing') return 'Вызываем…';
  return connected ? 'В разговоре' : 'Ожидаем подключения собеседника…';
}

export function callHint(call: LocalCallState, mic: boolean, mode: string): string {
  if (call.state === 'ringing') return 'Ожидаем ответа. Микрофон включится после принятия.';
  if (!mic) return 'Микрофон выключен';
  if (mode === 'ptt') return 'Push-to-Talk: удерживайте клавишу или кнопку разговора';
  if (mode === 'vad') return 'Микрофон включён · активация голосом';
  return 'Микрофон включён';
}

/** A volume of 0..1 as a whole percent. */
export function volumePercent(volume: number): number {
  return Math.round(volume * 100);
}
