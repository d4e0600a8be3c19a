// The channel compose field's text, kept in the store so it outlives the view.
import type { SliceSpec } from '../core/store';

export interface ComposeSlice {
  draft: string;
}

declare module '../core/store' {
  interface SubsystemSlices {
    compose: ComposeSlice;
  }
}

declare module '../core/entries' {
  interface Entries {
    messages: {
      /** Shows the stored chat of the voice room just joined, if the session is still in it then. */
      showRoomHistory(roomId: string): void;
    };
  }
}

export const composeSlice: SliceSpec<'compose'> = { key: 'compose', initial: () => ({ draft: '' }) };
