// The page's own navigation: which workspace, view and overlay are shown.
import type { MouseEvent } from 'react';
import { menuAnchor } from './contextMenu';
import type { Room } from './protocol';
import { entries, runEventHandlers } from './registry';
import { storeWorkspace } from './state';
import { appStore, patchSlice } from './store';
import { clearVoiceRoom } from './workspace';

const LAST_ROOM_KEY = 'orvenix.room';

/** The voice room to join again at the next connect, if one was left joined. */
export function readLastRoom(): string | null {
  try {
    return localStorage.getItem(LAST_ROOM_KEY);
  } catch {
    return null;
  }
}

function writeLastRoom(id: string | null): void {
  try {
    if (id === null) localStorage.removeItem(LAST_ROOM_KEY);
    else localStorage.setItem(LAST_ROOM_KEY, id);
  } catch {
    // Without storage the room is simply not rejoined after a restart.
  }
}

/** Shows another workspace: its text room is left and the overlay closes. */
export function selectWorkspace(id: string): void {
  patchSlice('account', { workspace: id });
  storeWorkspace(id);
  patchSlice('chat', { shownTextRoomId: '' });
  runEventHandlers({ type: 'chat.shown', roomId: '' });
  appStore.getState().link.session?.unsubscribeText();
  patchSlice('ui', { navigationOpen: false });
}

/**
 * Opens a text channel, or joins a voice room. A voice room while the session sits in
 * another one only asks first (the switch dialog); the joined room again just shows its chat.
 */
export function selectChannel(room: Room): void {
  const session = appStore.getState().link.session;
  patchSlice('ui', { navigationOpen: false });
  if (room.kind === 'text') {
    patchSlice('chat', { shownTextRoomId: room.id });
    runEventHandlers({ type: 'chat.shown', roomId: room.id });
    session?.subscribeText(room.id);
    return;
  }
  // The session's room, not voiceRoomId: the session is what a new join would replace.
  if (session && session.roomId !== '' && session.roomId !== room.id) {
    entries().calls?.askRoomSwitch?.(room);
    return;
  }
  const shownBefore = appStore.getState().chat.shownTextRoomId;
  patchSlice('chat', { shownTextRoomId: room.id });
  session?.unsubscribeText();
  if (appStore.getState().room.voiceRoomId === room.id) {
    // Back in the joined room's chat from a text channel: that one's messages give way to its own.
    if (shownBefore !== room.id) runEventHandlers({ type: 'chat.shown', roomId: room.id });
    return;
  }
  patchSlice('room', { voiceRoomId: room.id });
  writeLastRoom(room.id);
  patchSlice('room', { roomPeers: [] });
  runEventHandlers({ type: 'chat.shown', roomId: room.id });
  runEventHandlers({ type: 'voice.joining' });
  session?.joinRoom(room.id);
}

/** Leaves the voice room (its owners end the microphone, the share and granted control) and shows the workspace. */
export function leaveVoice(workspaceId: string): void {
  const session = appStore.getState().link.session;
  patchSlice('chat', { shownTextRoomId: '' });
  session?.unsubscribeText();
  patchSlice('account', { workspace: workspaceId });
  storeWorkspace(workspaceId);
  patchSlice('ui', { navigationOpen: false });
  runEventHandlers({ type: 'voice.leaving' });
  session?.leaveRoom();
  writeLastRoom(null);
  clearVoiceRoom();
}

/** Asks the community navigation to open a community's menu, at the pointer or below the element. */
export function openServerMenu(event: MouseEvent<HTMLElement>, communityId: string): void {
  const anchor = menuAnchor(event);
  if (anchor) entries().communities?.openServerMenu?.(communityId, anchor);
}

export function showHome(): void {
  patchSlice('ui', { directContact: null, homeView: true, settingsOpen: false, navigationOpen: false });
}

export function leaveHome(): void {
  patchSlice('ui', { homeView: false, settingsOpen: false });
}

export function askCreateWorkspace(): void {
  patchSlice('ui', { homeView: false, navigationOpen: true });
  entries().communities?.openCreateDialog?.();
}

export function flipSettings(): void {
  patchSlice('ui', (ui) => ({ settingsOpen: !ui.settingsOpen }));
}

export function flipNavigation(): void {
  patchSlice('ui', (ui) => ({ navigationOpen: !ui.navigationOpen }));
}

export function closeNavigation(): void {
  patchSlice('ui', { navigationOpen: false });
}

export function flipActivity(): void {
  patchSlice('ui', (ui) => ({ activityOpen: !ui.activityOpen }));
}
