// The page's own navigation: which workspace, view and overlay are shown.
import type { MouseEvent } from 'react';
import { shouldHandleContextMenu } from './contextMenu';
import { storeWorkspace } from './state';
import { appStore, patchSlice } from './store';
import { SERVER_MENU_EVENT, WORKSPACE_CREATE_EVENT, emitWindowEvent } from './windowEvents';

/** Shows another workspace: its text room is left and the overlay closes. */
export function selectWorkspace(id: string): void {
  patchSlice('account', { workspace: id });
  storeWorkspace(id);
  patchSlice('chat', { shownTextRoomId: '', shownMessages: [] });
  appStore.getState().link.session?.unsubscribeText();
  patchSlice('ui', { navigationOpen: false });
}

/** Asks the community navigation to open a community's menu, at the pointer or below the element. */
export function openServerMenu(event: MouseEvent<HTMLElement>, communityId: string): void {
  let x: number;
  let y: number;
  if (event.type === 'contextmenu') {
    if (!shouldHandleContextMenu(event)) return;
    x = event.clientX;
    y = event.clientY;
  } else {
    const box = event.currentTarget.getBoundingClientRect();
    x = box.left;
    y = box.bottom;
  }
  emitWindowEvent(SERVER_MENU_EVENT, { id: communityId, x, y });
}

export function showHome(): void {
  patchSlice('ui', { directContact: null, homeView: true, settingsOpen: false, navigationOpen: false });
}

export function leaveHome(): void {
  patchSlice('ui', { homeView: false, settingsOpen: false });
}

export function askCreateWorkspace(): void {
  patchSlice('ui', { homeView: false, navigationOpen: true });
  emitWindowEvent(WORKSPACE_CREATE_EVENT, null);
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
