// Remote control's state: on the controlled side the request the dialog shows and the grant,
// on the controlling side the link to the peer this client controls.
import type { Overlay } from '../../core/registry';
import type { AppState, SliceSpec } from '../../core/store';

/** Who controls whose screen: this client controls `peer` under the grant's `session`. */
export interface ControlLink {
  peer: string;
  session: string;
}

export interface ControlSlice {
  /** The peer whose request the dialog shows; a newer request replaces it. */
  controlRequest: string | null;
  /** The link this client granted; the banner shows while it is set. */
  grantedControl: ControlLink | null;
  /** The peer this client controls; a switch to another voice room ends it. */
  controllingLink: ControlLink | null;
}

declare module '../../core/store' {
  interface SubsystemSlices {
    control: ControlSlice;
  }
}

/** One input of the controlling side, as the host injects it: its kind and that kind's fields. */
export interface ControlInput {
  readonly kind: string;
  readonly [field: string]: unknown;
}

/** What the control route tells remote control's handlers of a peer's messages. */
export type ControlEvent =
  | { type: 'control.request'; from: string }
  | { type: 'control.granted'; from: string; session: string }
  | { type: 'control.denied'; from: string }
  | { type: 'control.revoked'; from: string }
  | { type: 'control.input'; from: string; session: string; event: ControlInput };

declare module '../../core/registry' {
  interface Regions {
    /** The topmost dialog (130). */
    controlRequestDialog: Overlay;
  }
}

declare module '../../core/entries' {
  interface Entries {
    control: {
      /** Ends the remote control this client granted; `notify` false keeps it silent. */
      revokeControl(notify: boolean): Promise<void>;
      /** Records a request sent to the peer: only an asked peer's grant counts. */
      noteControlRequest(peer: string): void;
      /** The conversation panel's remote help: gives control of the contact back, else asks for it. */
      remoteHelp(contactId: string): void;
      /** Whether the bottom bar shows the give-up button (the bar makes room for it). */
      giveUpShown(state: AppState): boolean;
    };
  }
}

export const controlSlice: SliceSpec<'control'> = {
  key: 'control',
  initial: () => ({ controlRequest: null, grantedControl: null, controllingLink: null }),
};
