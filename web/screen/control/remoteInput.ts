// The controlling side: the pointer's place in the shown picture, the panel video's input
// handlers, and the input sent to the controlled peer.
import type { KeyboardEvent, MouseEvent, WheelEvent } from 'react';
import { shownScreenPeer } from '../shownScreen';
import { appStore, patchSlice } from '../../core/store';
import { sendToPeer } from './granting';

export type RemoteInput =
  | { kind: 'move'; x: number; y: number }
  | { kind: 'click'; x: number; y: number; button: 'left' | 'right' }
  | { kind: 'scroll'; delta: 2 | -2 | 0 }
  | { kind: 'key'; key: string };

export const MOVE_GAP_MS = 35;

// The named keys the host injects; any other key sent would be refused and end the grant.
const NAMED_KEYS = new Set(['Enter', 'Backspace', 'Tab', 'Escape', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Delete']);

/** The screen panel's video, which the pointer is measured against; none on Android. */
export const remoteVideoRef: { current: HTMLVideoElement | null } = { current: null };

// Monotonic, so a step of the wall clock cannot hold moves back.
let lastPointerMove = Number.NEGATIVE_INFINITY;

const state = () => appStore.getState();

/**
 * A key the host accepts: the space, the named keys, or one character of the basic multilingual
 * plane other than the controls (one UTF-16 unit; a lone surrogate is no key value).
 */
export function sendableKey(key: string): boolean {
  if (key === ' ' || NAMED_KEYS.has(key)) return true;
  const code = key.length === 1 ? key.charCodeAt(0) : 0;
  return code > 0x20 && (code < 0x7f || code > 0x9f);
}

/** The pointer as fractions of the picture that `object-fit: contain` centres; null on the bars. */
export function toVideoFraction(event: { clientX: number; clientY: number }): { x: number; y: number } | null {
  const video = remoteVideoRef.current;
  if (!video || video.videoWidth === 0 || video.videoHeight === 0) return null;
  const rect = video.getBoundingClientRect();
  const scale = Math.min(rect.width / video.videoWidth, rect.height / video.videoHeight);
  const width = video.videoWidth * scale;
  const height = video.videoHeight * scale;
  const x = (event.clientX - rect.left - (rect.width - width) / 2) / width;
  const y = (event.clientY - rect.top - (rect.height - height) / 2) / height;
  return x < 0 || x > 1 || y < 0 || y > 1 ? null : { x, y };
}

/** Sends one input over the link, only while it names the screen the input was measured on. */
export function sendRemoteInput(event: RemoteInput): void {
  const { files, control, screen } = state();
  const link = control.controllingLink;
  if (!link || link.peer !== shownScreenPeer(screen.screenStreams, screen.hiddenScreens, files.selectedPeer)) return;
  try {
    sendToPeer(link.peer, { kind: 'control.input', session: link.session, event });
  } catch {
    patchSlice('control', { controllingLink: null });
  }
}

export function handleRemotePointerMove(event: MouseEvent): void {
  if (!state().control.controllingLink) return;
  const now = performance.now();
  if (now - lastPointerMove < MOVE_GAP_MS) return;
  lastPointerMove = now;
  const point = toVideoFraction(event);
  if (point) sendRemoteInput({ kind: 'move', ...point });
}

/** Click and auxiliary click: one event, the host moves there and presses and releases. */
export function handleRemoteClick(event: MouseEvent): void {
  const point = toVideoFraction(event);
  if (!point) return;
  event.preventDefault();
  sendRemoteInput({ kind: 'click', ...point, button: event.button === 2 ? 'right' : 'left' });
}

export function handleRemoteWheel(event: WheelEvent): void {
  if (!state().control.controllingLink) return;
  sendRemoteInput({ kind: 'scroll', delta: event.deltaY > 0 ? 2 : event.deltaY < 0 ? -2 : 0 });
}

/** Key down; keys the host would refuse (function keys, characters beyond the plane) pass through untouched. */
export function handleRemoteKey(event: KeyboardEvent): void {
  if (!state().control.controllingLink || event.ctrlKey || event.altKey || event.metaKey) return;
  if (!sendableKey(event.key)) return;
  event.preventDefault();
  sendRemoteInput({ kind: 'key', key: event.key });
}
