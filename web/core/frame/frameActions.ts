// The App's actions the frame calls, handed down once through a context so that the frame's
// test stand-in can record them.
import { createContext, useContext, type ChangeEvent, type MouseEvent } from 'react';
import { logout } from '../connect';
import { invokeHost } from '../host';
import { openServerMenu, selectWorkspace } from '../navigation';
import { entries } from '../registry';

export interface FrameActions {
  selectWorkspace(id: string): void;
  openServerMenu(event: MouseEvent<HTMLElement>, communityId: string): void;
  logout(): void;
  routeFiles(files: File[]): void;
  handleFileInput(event: ChangeEvent<HTMLInputElement>): void;
  /** Sends the host command "android_open_settings"; its answer and failure are ignored. */
  openAndroidSettings(): Promise<unknown>;
}

export const appFrameActions: FrameActions = {
  selectWorkspace,
  openServerMenu,
  logout: () => { void logout(); },
  routeFiles: (files) => entries().files?.routeFiles?.(files),
  // The picker serves the file buttons: its file is offered to the chosen peer, a picture too.
  handleFileInput: (event) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (file) entries().files?.offerFile?.(file);
  },
  openAndroidSettings: () => invokeHost('android_open_settings').catch(() => undefined),
};

export const FrameActionsContext = createContext<FrameActions>(appFrameActions);

export function useFrameActions(): FrameActions {
  return useContext(FrameActionsContext);
}
