// Remote control's state on the controlled side: the request the dialog shows and the grant.
import type { ControlLink } from '../../core/state';
import type { SliceSpec } from '../../core/store';

export interface ControlSlice {
  /** The peer whose request the dialog shows; a newer request replaces it. */
  controlRequest: string | null;
  /** The link this client granted; the banner shows while it is set. */
  grantedControl: ControlLink | null;
}

declare module '../../core/store' {
  interface SubsystemSlices {
    control: ControlSlice;
  }
}

declare module '../../core/sessionEvents' {
  interface SubsystemEvents {
    'control.request': { from: string };
    'control.granted': { from: string; session: string };
    'control.revoked': { from: string };
    'control.input': { from: string; session: string; event: unknown };
  }
}

declare module '../../core/entries' {
  interface Entries {
    control: {
      /** Ends the remote control this client granted; `notify` false keeps it silent. */
      revokeControl(notify: boolean): Promise<void>;
      /** Drops the waiting control request; nothing goes to the requester. */
      dismissControlRequest(): void;
      /** Records a request sent to the peer: only an asked peer's grant counts. */
      noteControlRequest(peer: string): void;
      /** The conversation panel's remote help: gives control of the contact back, else asks for it. */
      remoteHelp(contactId: string): void;
      /** The bar's give-up button: control of the peer ends. */
      giveUpControl(): void;
    };
  }
}

export const controlSlice: SliceSpec<'control'> = {
  key: 'control',
  initial: () => ({ controlRequest: null, grantedControl: null }),
};
